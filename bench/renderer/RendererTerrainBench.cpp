/*
 * Times whole terrain frames on a real OpenGL device, from clearing the statistics to the end of
 * the device's work. TerrainBenchScene does the building in its constructor: device, camera,
 * chunks with heights, then optional grass and ocean, and it takes the renderer last. Its
 * destructor releases what was made and shuts the kernel down. RendererTerrainFrame skips the run
 * if building stopped early, draws a few untimed frames, then measures and reports counts from the
 * last frame.
 */
#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "platform/gl/GLEntryPoints.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Tovarin::EngineCore;
using Tovarin::Platform::GLEntryPoints;

namespace {

constexpr uint16_t kTerrainBenchWidth = 640;
constexpr uint16_t kTerrainBenchHeight = 360;
// Chunks along one side, so the terrain has 256 of them and spans 256 units in x and z.
constexpr uint32_t kTerrainBenchChunks = 16;
constexpr float kTerrainBenchChunkSize = 16.0f;
constexpr uint8_t kTerrainBenchCells = 16;

// Heights run from -1 to 5. The height maps and the grass anchors both use this function, which is
// what puts the tufts on the ground.
float TerrainBenchHeight(float x, float z) { return 3.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + 2.0f; }

// A scene on the kernel's OpenGL device (Mesa under Xvfb on CI): a terrain
// of 16 x 16 chunks of 16 cells with rolling hills, a grass layer of
// `plants` tufts a chunk, an ocean, and a camera looking over it all from
// one corner.
struct TerrainBenchScene
{
    // An early return leaves the later members null, and the object still counts as built, so the
    // destructor runs and has to cope with that.
    TerrainBenchScene(uint32_t plants, bool ocean)
    {
        kernel = Kernel::GetInstance();
        kernel->Init(Kernel::kModeRuntime);
        device = kernel->GetGFXDevice();
        // The driver is checked as well, since a device may open on something other than OpenGL.
        opened = device->Init(0, 0, kTerrainBenchWidth, kTerrainBenchHeight, false, false, 0, false, nullptr,
                              false, false, false, false) &&
                 device->GetDriver() == GFXDevice::kDriverOpenGL;
        if (!opened)
            return;
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        Memory::New(scene, String("TerrainBench"));
        scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x203040FFu));
        Object *camera = scene->CreateObject(Object::kTypeCamera);
        // Turned towards the terrain's middle and tilted down; rotations
        // about world axes turn the place too, so it is set last.
        camera->GetTransform().Rotate(Vector3(0.0f, 1.0f, 0.0f), 0.77f, Transform::kSpaceGlobal);
        // Local space tilts the camera about its own side axis after the turn; the world x axis
        // would add a roll.
        camera->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), 0.19f, Transform::kSpaceLocal);
        // The terrain's middle is (128, 128) in x and z. From here it lies 148 along x and 152
        // along z, an angle of about 0.77 radians, which is the turn used above.
        camera->GetTransform().SetTranslation(Vector3(-20.0f, 40.0f, 280.0f), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        if (!scene->CreateTerrain())
            return;
        Terrain *terrain = scene->GetTerrain();
        terrain->SetChunkSize(kTerrainBenchCells);
        // Sixteen cells need 17 samples a side. The last sample of one chunk falls on the first of
        // its neighbour, with equal height, so the edges meet.
        uint8_t const side = kTerrainBenchCells + 1;
        float const spacing = kTerrainBenchChunkSize / float(kTerrainBenchCells);
        for (uint32_t row = 0; row < kTerrainBenchChunks; ++row)
            for (uint32_t column = 0; column < kTerrainBenchChunks; ++column) {
                uint32_t index = 0;
                if (!terrain->AddChunk(index))
                    return;
                float const x0 = float(column) * kTerrainBenchChunkSize,
                            z0 = float(row) * kTerrainBenchChunkSize;
                TerrainGeometryMap &map = *terrain->GetChunkGeometryMapAt(index);
                map.SetSize(side);
                // The unit size is a whole number of at most 255, so chunk size over cells has to
                // be one too; here it is 16 / 16 = 1.
                map.SetUnitSize(uint8_t(spacing));
                for (uint8_t b = 0; b < side; ++b)
                    for (uint8_t a = 0; a < side; ++a) {
                        // The first index runs along z and the second along x: in column 1, row 0,
                        // a = 2 and b = 3 sample the height at x = 19, z = 2.
                        map.SetHeight(a, b,
                                      TerrainBenchHeight(x0 + spacing * float(b), z0 + spacing * float(a)));
                        map.SetNormal(a, b, Vector3(0.0f, 1.0f, 0.0f));
                    }
                // The box is passed flat, with just the ground extents. The update comes after the
                // heights are in the map.
                terrain->SetChunkBoundingBoxAt(
                    index, Box(Vector3(x0, 0.0f, z0),
                               Vector3(x0 + kTerrainBenchChunkSize, 0.0f, z0 + kTerrainBenchChunkSize)));
                terrain->UpdateChunkBoundingBoxAt(index);
                // The position is the chunk's centre, for example x = 24 for column 1, and the
                // anchors below are offsets from it.
                terrain->SetChunkPositionAt(index, Vector3(x0 + kTerrainBenchChunkSize * 0.5f, 0.0f,
                                                           z0 + kTerrainBenchChunkSize * 0.5f));
            }
        terrain->RebuildChunkTree();

        ResourceFactory *factory = kernel->GetResourceFactory();
        grass = static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture));
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (uint32_t p = 0; p < 16 * 16; ++p) {
            pixels[p * 4 + 0] = 0x40;
            pixels[p * 4 + 1] = 0xA0;
            pixels[p * 4 + 2] = 0x30;
            // Columns 0, 3, 6, 9, 12 and 15 of each row are transparent, giving upright stripes
            // that the alpha reference of 0.5 can cut out.
            pixels[p * 4 + 3] = (p % 16) % 3 == 0 ? 0x00 : 0xFF;
        }
        grass->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 16, 16, 1,
                                pixels.data(), 1, 0);
        uint32_t layer = 0;
        // With no plants the layer is never added, which the plants counter has to allow for.
        if (plants > 0 && terrain->AddVegetationLayer(layer)) {
            terrain->SetVegetationLayerTypeAt(layer, 0);
            terrain->SetVegetationLayerGrassTextureAt(layer, grass);
            terrain->SetVegetationLayerGrassSizeAt(layer, Vector2(1.0f, 1.0f));
            // Beyond the farthest corner of the terrain, which is about 395 units from the camera.
            terrain->SetVegetationLayerGrassViewDistanceAt(layer, 400.0f);
            terrain->SetVegetationLayerGrassAlphaRefAt(layer, 0.5f);
            terrain->SetVegetationLayerGrassWindAmplitudeAt(layer, 0.1f);
            terrain->SetVegetationLayerGrassWindSpeedAt(layer, 1.0f);
            // Above the 256 x 64 = 16,384 anchors of the fullest case, so the limit does not cut
            // the count.
            terrain->SetVegetationLayerMaxVisibleAnchors(layer, 65536);
            for (uint32_t c = 0; c < terrain->GetChunkCount(); ++c) {
                terrain->AddChunkVegetationLayerInfluence(c, layer);
                for (uint32_t p = 0; p < plants; ++p) {
                    // Eight tufts a row, shifted by chunk number to break up the grid. The largest
                    // value is 0.375 + 0.12 = 0.495, still inside the chunk.
                    float const u = float(p % 8) / 8.0f - 0.5f + 0.03f * float(c % 5);
                    // The row count is rounded up, so 10 plants make two rows and the offset stays
                    // below 0.5.
                    float const v = float(p / 8) / float((plants + 7) / 8) - 0.5f;
                    Vector3 const centre = terrain->GetChunkPositionAt(c);
                    float const x = u * kTerrainBenchChunkSize, z = v * kTerrainBenchChunkSize;
                    // The height is sampled at the world place, centre plus offset, while x and z
                    // are stored relative to the centre.
                    terrain->AddChunkVegetationAnchor(
                        c, layer, Vector3(x, TerrainBenchHeight(centre.x + x, centre.z + z), z),
                        Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), 1.0f,
                        GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
                }
            }
        }
        if (ocean) {
            scene->CreateOcean(64, 4.0f, 64.0f);
            // A level of 1 lies within the terrain's range of heights, so the hollows are under
            // water and the hills stand out.
            scene->SetOceanWavesMeanHeight(1.0f);
        }
        // Taken last, so a renderer that is not null also tells the benchmark that the building
        // was not cut short.
        renderer = kernel->GetMainRenderer();
    }
    ~TerrainBenchScene()
    {
        // The scene goes before the texture its grass layer was given, and the kernel goes last.
        if (scene != nullptr)
            scene->Release();
        if (grass != nullptr)
            grass->Release();
        kernel->Shutdown();
    }

    Kernel *kernel = nullptr;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    Scene *scene = nullptr;
    GFXTexture *grass = nullptr;
    // Tells only that the OpenGL device opened; it stays true when terrain building stops later.
    bool opened = false;
};

// One frame of the terrain scene through the renderer, finished on the
// device: the terrain alone, with grass, and with grass and an ocean.
void RendererTerrainFrame(benchmark::State &state)
{
    TerrainBenchScene bench(uint32_t(state.range(0)), state.range(1) != 0);
    if (!bench.opened || bench.renderer == nullptr || bench.scene == nullptr) {
        state.SkipWithError("no OpenGL device (run under xvfb-run -a)");
        return;
    }
    GLEntryPoints &gl = GLEntryPoints::Get();
    // The first frames build the chunk meshes.
    for (int i = 0; i < 3; ++i)
        bench.renderer->Draw(bench.scene, true);
    for (auto _ : state) {
        // Cleared for each frame, so the draws counter holds one frame's calls and not the sum
        // over all iterations.
        bench.device->GetFrameStatistics() = GFXDevice::FrameStatistics();
        bench.renderer->Draw(bench.scene, true);
        // Waits until OpenGL has completed the frame, so that its work counts in the measured
        // time.
        gl.Finish();
    }
    Terrain const *terrain = bench.scene->GetTerrain();
    state.counters["draws"] = double(bench.device->GetFrameStatistics().iDrawCalls);
    state.counters["chunks"] = double(terrain->GetChunkTree().GetActiveNodeCount());
    state.counters["plants"] = terrain->GetVegetationLayerCount() > 0
                                   ? double(terrain->GetVegetationLayerVisibleAnchors(0).GetCount())
                                   : 0.0;
}
BENCHMARK(RendererTerrainFrame)
    ->ArgNames({"plants", "ocean"})
    ->Args({0, 0})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
