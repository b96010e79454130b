/*
 * Measures whole frames rendered through OpenGL with one of four shadow modes. ShadowBenchScene
 * owns the kernel session, renderer, scene and meshes; its constructor may stop early, so IsReady
 * has to be checked before Setup, and Setup has to succeed before Frame. Frame drives the device
 * and the shadow manager directly, in the order ground, casters, receivers, soft shadows. The
 * benchmark builds a fresh scene for each run, so no mode inherits the settings of another.
 */
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"

#include "tests/renderer/ShadowSourceFill.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kShadowBenchWidth = 640;
constexpr uint16_t kShadowBenchHeight = 360;
constexpr uint32_t kShadowBenchBoxesPerSide = 6;

// A ground plane under a grid of 36 boxes on the kernel's OpenGL device
// (Mesa under xvfb-run -a), one directional light shining straight down
// filled in as the shadow frame would, and a camera looking down with
// identity matrices.
class ShadowBenchScene
{
public:
    ShadowBenchScene()
    {
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pDevice = pKernel->GetGFXDevice();
        // On any of these failures the constructor returns with bReady false and with the
        // renderer, scene and materials still null, which the destructor allows for.
        if (!pDevice->Init(0, 0, kShadowBenchWidth, kShadowBenchHeight, false, false, 0, false, nullptr,
                           false, false, false, false) ||
            pDevice->GetDriver() != GFXDevice::kDriverOpenGL || !pDevice->GetCaps().fragmentPrograms)
            return;
        // Reported as present whatever the device found, and before the renderer and its shadow
        // manager are made.
        pDevice->GetCaps().shadowCompare = 1;
        pDevice->SetUseVertexPrograms(true);
        pDevice->SetUseFragmentPrograms(true);
        pRenderer = std::make_unique<Renderer>(pDevice);
        pManager = pRenderer->GetShadowManager();
        Memory::New(pScene, String("Shadows"));
        GFXMaterial::Create(&pCasting);
        pCasting->SetDynLightingShadowCaster(true);
        GFXMaterial::Create(&pPlain);
        // AddQuadObject compares against pPlain and creates objects in pScene, so both must exist
        // by now.
        pGround = AddQuadObject(Box(Vector3(-1, -1, 0), Vector3(1, 1, 0)), pPlain);
        float const step = 2.0f / float(kShadowBenchBoxesPerSide);
        for (uint32_t i = 0; i < kShadowBenchBoxesPerSide; ++i)
            for (uint32_t j = 0; j < kShadowBenchBoxesPerSide; ++j) {
                // Each box takes the middle half of its cell. With a step of 1/3, the first runs
                // from about -0.917 to -0.75 and the last from 0.75 to about 0.917, so the grid is
                // centred on the ground.
                Vector3 const lo(-1.0f + step * (float(i) + 0.25f), -1.0f + step * (float(j) + 0.25f), 0.3f);
                Vector3 const hi(lo.x + step * 0.5f, lo.y + step * 0.5f, 0.6f);
                aBoxes.push_back(AddQuadObject(Box(lo, hi), pCasting));
            }
        bReady = true;
    }
    ~ShadowBenchScene()
    {
        // The manager belongs to the renderer, so the pointer is dropped before the renderer goes.
        // The renderer in turn goes before the scene, meshes and materials it draws.
        pManager = nullptr;
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        for (GFXMesh *mesh : aMeshes)
            mesh->Release();
        for (GFXMaterial *material : {pCasting, pPlain})
            if (material != nullptr)
                material->Release();
        // Frame leaves the ground's buffer set as the vertex source, so the device has to let go
        // of it before the kernel shuts down.
        pDevice->SetVertexSource(nullptr);
        pKernel->Shutdown();
    }
    bool IsReady() const { return bReady; }
    // The manager is null when the constructor stopped early.
    bool IsSoft() const { return pManager != nullptr && pManager->IsSoftShadowsEnabled(); }

    // The shadow settings of a mode: 0 off, 1 one hard map, 2 four filtered
    // cascades, 3 soft shadows over one map.
    bool Setup(int mode)
    {
        // Mode 0 leaves the manager untouched, and Frame skips the shadow passes for it.
        if (mode == 0)
            return true;
        uint32_t const maps = mode == 2 ? 4 : 1;
        pManager->EnableSoftShadows(mode == 3);
        pManager->SetShadowMapSize(512);
        pManager->SetShadowCascadeCount(uint16_t(maps));
        pManager->SetShadowPCFSampleCount(mode == 2 ? 8 : 0);
        // The method is picked from the settings made above, so it comes after them. A false
        // return makes the benchmark skip the run.
        if (!pManager->SetupBestShadowingMethod() || !pManager->CreateShadowCasterMaterial())
            return false;
        // Old buffers go first, so that there are exactly as many as maps: four in mode 2,
        // otherwise one.
        pManager->DestroyShadowBuffers();
        for (uint32_t m = 0; m < maps; ++m)
            if (!pManager->CreateShadowBuffer())
                return false;
        ShadowTest::FillCascadedSource(*pManager, maps, aBoxes, pGround);
        return true;
    }

    // One frame: the ground drawn, then the shadow passes of the mode.
    void Frame(int mode)
    {
        Matrix44 identity;
        identity.SetIdentity();
        pDevice->SetClearColor(GFXColor().SetR8G8B8A8(0xC08040FFu));
        pDevice->BeginScene(true, true, false);
        pDevice->SetViewMatrix(identity, nullptr);
        pDevice->SetProjMatrix(identity);
        pDevice->SetModelMatrix(identity, nullptr);
        pDevice->EnableFog(false);
        // The ground is drawn straight from its buffer with its own material, not through the
        // renderer's display lists.
        pDevice->SetVertexSource(pGroundVB);
        pDevice->SetMaterial(pGround->GetShapeAttributes()->GetMeshInstance()->GetMaterial(0));
        pDevice->SetDepthBufferAcces(true, true);
        pDevice->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
        if (mode != 0) {
            pManager->PrepareSoftShadows();
            // Source 0 is the single light. Each of its maps gets its own caster pass, and all of
            // them are done before the receivers are drawn.
            for (uint8_t m = 0; m < pManager->GetShadowSources()[0].iMapCount; ++m)
                pManager->DrawShadowCasters(0, m);
            // Distance fog is on only for the receiver and soft shadow passes, and is turned off
            // again so that the next frame's ground is drawn without it.
            pDevice->EnableDistanceFog(true);
            pDevice->SetFogDensity(0.001f, 0.0f, 100.0f);
            pDevice->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
            pDevice->SetShadowAmbient(GFXColor().SetR8G8B8A8(0x808080FFu));
            pManager->DrawShadowReceivers(0);
            pManager->ApplySoftShadows(0.0f, 100.0f);
            pDevice->EnableDistanceFog(false);
        }
        pDevice->SetMaterial(nullptr);
        pDevice->EndScene();
        // Waiting here puts the device's work inside the measured time; without it the loop could
        // time little more than the issuing of commands.
        pDevice->Flush(true);
    }

private:
    Object *AddQuadObject(Box const &extent, GFXMaterial *material)
    {
        auto *mesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        aMeshes.push_back(mesh);
        Vector3 const lo = extent.GetMin(), hi = extent.GetMax();
        // The top face: what the light and the camera see of a box.
        float const corners[6][2] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y},
                                     {lo.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
        GFXVertexBuffer *vb = nullptr;
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 6, &vb);
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < 6; ++i) {
            vb->SetPosition(i, corners[i][0], corners[i][1], hi.z);
            vb->SetNormal(i, 0.0f, 0.0f, 1.0f);
        }
        vb->Unlock();
        GFXMeshSubset *subset = mesh->CreateSubset();
        subset->SetVB(vb);
        // The ground is recognised by its material. Another object made with pPlain would replace
        // this pointer, and Frame would then draw that one as the ground.
        if (material == pPlain)
            pGroundVB = vb;
        vb->Release();
        // The bounds cover the whole box, although the buffer holds only its top face.
        subset->SetBoundingBox(extent);
        mesh->ComputeBoundingVolumes();
        Object *object = pScene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        object->GetShapeAttributes()->CreateMeshInstance(mesh);
        // The mesh has one subset, so slot 0 is its only material.
        object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    Kernel *pKernel = nullptr;
    GFXDevice *pDevice = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    // Borrowed from pRenderer; null until the device has passed its checks.
    RendererShadowManager *pManager = nullptr;
    Scene *pScene = nullptr;
    GFXMaterial *pCasting = nullptr;
    GFXMaterial *pPlain = nullptr;
    Object *pGround = nullptr;
    // Not a reference of its own: the buffer lives on through the ground's mesh in aMeshes.
    GFXVertexBuffer *pGroundVB = nullptr;
    // The casters handed to the shadow source; the scene owns them.
    std::vector<Object *> aBoxes;
    // One reference for each mesh made, released by the destructor after the scene.
    std::vector<GFXMesh *> aMeshes;
    // Set as the constructor's last step, so true means that everything above is in place.
    bool bReady = false;
};

// A whole frame on Mesa with shadows off (0), one hard map (1), four
// filtered cascades (2) and soft shadows (3), waiting for the frame to be
// finished each time; the first frame, which compiles the programs, is not
// timed.
void ShadowFrame(benchmark::State &state)
{
    ShadowBenchScene scene;
    int const mode = int(state.range(0));
    if (!scene.IsReady()) {
        state.SkipWithError("no OpenGL device with programs (run under xvfb-run -a)");
        return;
    }
    if (!scene.Setup(mode)) {
        state.SkipWithError("the shadow buffers cannot be made");
        return;
    }
    // The programs are compiled in the first frame.
    scene.Frame(mode);
    // Soft shadows fall back to hard ones for a frame without their
    // textures: that would time the wrong passes.
    if (mode == 3 && !scene.IsSoft()) {
        // PrepareSoftShadows and the passes after it have run once by now, so a fallback shows
        // here, before anything is timed.
        state.SkipWithError("soft shadows went out of effect");
        return;
    }
    for (auto _ : state)
        scene.Frame(mode);
}
BENCHMARK(ShadowFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
