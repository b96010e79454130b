#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXColor;
class Scene;
class String;

// The operations of the script scene package on a scene's environment,
// shared by its faces: background, sky box, the ocean and its look, the
// post-processing values scripts may only set within their limits, the
// sound reverb, activation zones and sectors. Every one takes the scene a
// handle resolved to and does nothing (or answers its neutral value)
// without one. Plain values go straight to the scene's own accessors.
class SceneEnvironmentOps
{
public:
    // Sky box faces as scripts number them.
    enum SkyBoxFace : uint8_t
    {
        kSkyBoxFaceFront = 0,
        kSkyBoxFaceRight = 1,
        kSkyBoxFaceBack = 2,
        kSkyBoxFaceLeft = 3,
        kSkyBoxFaceTop = 4,
        kSkyBoxFaceBottom = 5,
    };

    // Limits that the scene's own setters do not apply.
    static constexpr float kOceanDepthAttenuationMax = 32.0f;

    // Red, green and blue of a colour from numbers on the 0..1 scale; its
    // alpha kept.
    static void SetRGB(GFXColor &colour, float r, float g, float b);

    // The background colour's red, green and blue, its opacity (the alpha
    // byte) kept; and its opacity alone. The opacity reads 1 without a
    // scene.
    static void SetBackgroundColor(Scene *scene, float r, float g, float b);
    static void SetBackgroundOpacity(Scene *scene, float opacity);
    static float GetBackgroundOpacity(Scene const *scene);
    // A named texture (pixel map) for the background: an empty name
    // removes it, a name that cannot be loaded keeps the one in place.
    static void SetBackgroundTexture(Scene *scene, String const &name);
    static void SetBackgroundPixelMap(Scene *scene, String const &name);
    // One face's texture: an empty name or one that cannot be loaded
    // leaves the face without texture; a face past the bottom one changes
    // nothing.
    static void SetSkyBoxFaceMap(Scene *scene, uint8_t face, String const &name);

    // The ocean (its foam map kept from an ocean before); false without a
    // scene or when it cannot be made.
    static bool CreateOcean(Scene *scene, uint16_t gridSize, float unitSize, float wavesTiling);
    // The ocean with its reflector, normal map and foam map.
    static void DestroyOcean(Scene *scene);
    // The surface's height and normal under a point: 0 and straight up
    // without a scene or an ocean.
    static float GetOceanHeight(Scene const *scene, float x, float z);
    static Vector3 GetOceanNormal(Scene const *scene, float x, float z);
    // The surface colour lives with the ocean's reflector: without it the
    // setters change nothing and the getters answer black and 0.
    static void SetOceanSurfaceColor(Scene *scene, float r, float g, float b);
    static GFXColor GetOceanSurfaceColor(Scene const *scene);
    // The alpha byte of the surface colour from a factor limited to 0..1.
    static void SetOceanSurfaceColorFactor(Scene *scene, float factor);
    static float GetOceanSurfaceColorFactor(Scene const *scene);
    // Only while the scene has an ocean surface; 0 without one.
    static void SetOceanSurfaceColorMaxDistance(Scene *scene, float distance);
    static float GetOceanSurfaceColorMaxDistance(Scene const *scene);
    // An empty name, or one that cannot be loaded, leaves no foam map.
    static void SetOceanFoamMap(Scene *scene, String const &name);
    // Limited to 0..kOceanDepthAttenuationMax.
    static void SetOceanDepthAttenuationFactor(Scene *scene, float factor);

    // The count read as an unsigned integer: below 12 gives 8, below 20
    // 16, below 28 24, anything else 32.
    static void SetAmbientOcclusionSampleCount(Scene *scene, uint32_t count);
    // Fades from the current colour grading texture to the named volume
    // texture, or to none for an empty name. A name that cannot be loaded
    // changes nothing; a flat texture is refused by the scene.
    static void SetColorGradingTexture(Scene *scene, String const &name);

    // Asks the sound device for the preset unless it is the one in force;
    // the preset is kept only when the device takes it. False without a
    // scene.
    static bool SetSoundReverbPreset(Scene *scene, uint32_t preset);
    static void SetSoundReverbLevel(Scene *scene, float level);

    // The scene's key for a zone name a script gives: no name (null) and the
    // empty text are two names. The engine's strings hold both as one empty
    // string, so the empty text is kept as a single zero byte, which no
    // script text holds (texts end at their first zero byte) and which sorts
    // where the empty text belongs: after no name, before every other name
    // of one character.
    static String ActivationZoneKey(char const *name);
    // False without a scene or when a zone has the name already.
    static bool CreateActivationZone(Scene *scene, String const &name, Vector3 const &min,
                                     Vector3 const &max);
    static void SetActivationZoneExtents(Scene *scene, String const &name, Vector3 const &min,
                                         Vector3 const &max);
    // The zone's name at an index as scripts see it (no name and the empty
    // text both read as ""); false past the last zone.
    static bool GetActivationZoneNameAt(Scene const *scene, uint32_t index, String &name);
    // Rebuilds the scene's sectors from its bounds.
    static void Sectorize(Scene *scene);

    // A colour from red, green and blue on the 0..1 scale, alpha 255: the
    // sky box, ambient, fog and underwater fog colours.
    static GFXColor OpaqueColor(float r, float g, float b);
};

} // namespace Tovarin::EngineCore
