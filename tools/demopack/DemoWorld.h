#pragma once

#include <filesystem>

namespace Tovarin::EngineCore {
class Scene;
}

// The ground of the demo's scene: its height in metres at (x, z), the same
// function the terrain's height field is sampled from, so that what is
// placed on the ground can be placed at its height.
float DemoGroundHeight(float x, float z);

// A terrain of one chunk, 160 m square around the origin, sampled from
// DemoGroundHeight: grassy hills crossed by two roads, which go down into
// the sea on the far side (-z). Its albedo texture is written as
// <content>/Resources/Textures/DemoGround.tga. The terrain collides.
bool WriteDemoTerrain(Tovarin::EngineCore::Scene &scene, std::filesystem::path const &content);

// The six faces of a sky box, "DemoSkyFront" ... "DemoSkyBottom", as
// textures: a blue sky that pales towards the horizon.
bool WriteDemoSky(std::filesystem::path const &content);

// "DemoLand" (Sounds/DemoLand.snd, a WAV thud) and "DemoMusic"
// (Musics/DemoMusic.mus, an Ogg Vorbis loop of a few chords), both made
// here sample by sample.
bool WriteDemoSounds(std::filesystem::path const &content);
