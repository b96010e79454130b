/*
 * Builds and tears down the renderer with its managers, and runs the frame at two levels. The
 * outer Draw checks the render target, updates the scene, prepares offscreen work, and then draws
 * the active camera, the HUD, the mask and the fade between BeginScene and EndScene. The inner
 * Draw runs one camera through a fixed sequence of passes. It reads the scene from pScene, which
 * the outer Draw stores first, and relies on SetupCamera succeeding before anything else.
 */
#include "renderer/Renderer.h"

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// The two black bands of each mask mode, as (min, max) corners in
// normalised screen coordinates.
struct RendererMaskBand
{
    float aMin[2];
    float aMax[2];
};
// Screen coordinates run from -1 to 1, so a band 0.2 deep covers a tenth of the screen; the two
// together leave the middle 80 percent visible.
constexpr RendererMaskBand kRendererHorizontalBands[2] = {{{-1.0f, 0.8f}, {1.0f, 1.0f}},
                                                          {{-1.0f, -1.0f}, {1.0f, -0.8f}}};
constexpr RendererMaskBand kRendererVerticalBands[2] = {{{-1.0f, -1.0f}, {-0.8f, 1.0f}},
                                                        {{0.8f, -1.0f}, {1.0f, 1.0f}}};

template <class T, class... Args> void RendererCreateManager(T *&pointer, Args &&...args)
{
    Memory::New(pointer, std::forward<Args>(args)...);
}

template <class T> void RendererFreeManager(T *&pointer)
{
    if (pointer != nullptr)
        Memory::Delete(pointer);
    // The pointer is a reference to the member, so clearing it here leaves the member null and a
    // second call does nothing.
    pointer = nullptr;
}

} // namespace

bool Renderer::Create(Renderer *&slot)
{
    Memory::New(slot, Kernel::GetInstance()->GetGFXDevice());
    return slot != nullptr;
}

Renderer::Renderer(GFXDevice *device) : pDevice(device)
{
    // The member starts out true, so this driver has to switch it off before any resources are
    // created.
    if (pDevice != nullptr && pDevice->GetDriver() == GFXDevice::kDriverDirect3D11)
        bUseBatching = false;
    ResetPassState();
    CreateInternalResources();
    // The managers receive this renderer while its constructor is still running; the device, pass
    // state and internal resources are already set up by now, but managers created further down
    // are still null.
    RendererCreateManager(pEffectManager, this);
    RendererCreateManager(pShadowManager, this);
    RendererCreateManager(pHUDManager, this);
    RendererCreateManager(pOcclusionManager, this);
    RendererCreateManager(pReflectionManager, this);
}

Renderer::~Renderer()
{
    DestroyInternalResources();
    RendererFreeManager(pEffectManager);
    RendererFreeManager(pShadowManager);
    // Reset and EmptyQueries are calls on the manager itself, so they have to come before it is
    // freed.
    if (pHUDManager != nullptr) {
        pHUDManager->Reset();
        pHUDManager->EmptyQueries();
    }
    RendererFreeManager(pHUDManager);
    RendererFreeManager(pOcclusionManager);
    RendererFreeManager(pReflectionManager);
    ClearDisplayListStorage();
}

void Renderer::ClearDisplayListStorage()
{
    aVisibleShapeObjects.RemoveAll(true);
    aVisibleSfxObjects.RemoveAll(true);
    aVisibleLightObjects.RemoveAll(true);
    aLightRecords.RemoveAll(true);
    aVisibleProjectorObjects.RemoveAll(true);
    aProjectorOpacities.RemoveAll(true);
    aOpaqueShapes.RemoveAll(true);
    aTransparentShapes.RemoveAll(true);
    aParticlesBeforeOcean.RemoveAll(true);
    aParticlesAfterOcean.RemoveAll(true);
    aTrailsBeforeOcean.RemoveAll(true);
    aTrailsAfterOcean.RemoveAll(true);
    aCurves.RemoveAll(true);
}

void Renderer::SetUseBatching(bool use)
{
    bUseBatching = use;
    // Applied after the request is stored, so asking for batching on this driver still ends with
    // false; without a device the request stands.
    if (pDevice != nullptr && pDevice->GetDriver() == GFXDevice::kDriverDirect3D11)
        bUseBatching = false;
}

void Renderer::HandleGraphicContextLoss()
{
    if (pShadowManager != nullptr)
        pShadowManager->DestroyShadowBuffers();
}

void Renderer::ResetPassState()
{
    bReflectionPass = false;
    bRefractionPass = false;
    bOffscreenPass = false;
    // No fog of any kind, with the density factor at its neutral 1 rather than 0.
    SetPassFog(false, false, false, 0.0f, 1.0f, 0.0f);
}

void Renderer::SetPassFog(bool distance, bool height, bool modulated, float level, float densityFactor,
                          float start)
{
    bDistanceFog = distance;
    bHeightFog = height;
    bModulatedFog = modulated;
    fHeightFogLevel = level;
    fHeightFogDensityFactor = densityFactor;
    fDistanceFogStart = start;
}

// ---------------------------------------------------------------------------
// The outer frame

bool Renderer::Draw(Scene *scene, bool clear)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->WillShutdown())
        return false;
    // A missing device gives a null target and leaves through the same exit, so the code below can
    // use pDevice without testing it.
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0) {
        if (pHUDManager != nullptr)
            pHUDManager->EmptyQueries();
        return false;
    }
    if (scene != nullptr)
        scene->UpdateAllObjects();
    ResetPassState();
    if (scene != nullptr && scene->GetTerrain() != nullptr) {
        // The terrain is updated for a list of cameras; when no local player has supplied one, the
        // active camera stands in so the list is not empty.
        if (scene->GetLocalPlayersActiveCameras().IsEmpty() && scene->GetActiveCamera() != nullptr)
            scene->AddLocalPlayersActiveCamera(scene->GetActiveCamera());
        scene->GetTerrain()->Update(scene->GetLocalPlayersActiveCameras());
    }
    // The camera pass takes no scene argument and reads this member, so it must be set before any
    // pass runs.
    pScene = scene;

    RendererEffectManager::FadeMode const fade =
        pEffectManager != nullptr ? pEffectManager->GetFadeMode() : RendererEffectManager::kFadeModeNone;
    // Only no fade and the colour fade are drawn; with any other mode value the frame ends here,
    // reported as a success but with nothing drawn.
    if (fade != RendererEffectManager::kFadeModeNone && fade != RendererEffectManager::kFadeModeColor)
        return true;

    GFXColor const clearColor = scene != nullptr ? scene->GetBackgroundColor() : oDefaultClearColor;
    pDevice->SetClearColor(clearColor);
    PrepareRenderMaps();
    if (pHUDManager != nullptr)
        pHUDManager->DrawOffscreenOutputs();
    if (pReflectionManager != nullptr)
        pReflectionManager->Update();
    // Set a second time so the main clear uses the scene's colour whatever the offscreen work
    // above has left on the device.
    pDevice->SetClearColor(clearColor);

    // When the device does not begin the scene, EndScene must not be reached; the frame is skipped
    // without being reported as a failure.
    if (!pDevice->BeginScene(clear, clear, clear))
        return true;
    // A HUD that covers the whole screen saves the camera pass; the HUD, mask and fade are still
    // drawn.
    bool const drawScene = pHUDManager == nullptr || !pHUDManager->IsEntireScreenCovered();
    if (scene != nullptr && drawScene && scene->GetActiveCamera() != nullptr)
        Draw(scene->GetActiveCamera(), nullptr, nullptr);
    if (pHUDManager != nullptr)
        pHUDManager->Draw(pDevice->GetOutputRoute() == 0);
    if (pEffectManager != nullptr && pEffectManager->GetMaskMode() != RendererEffectManager::kMaskModeNone)
        DrawMask();
    // The fade comes last so it also tints the HUD and the mask. A colour fade implies an effect
    // manager, because without one the mode was read as none.
    if (fade == RendererEffectManager::kFadeModeColor)
        pDevice->BlendColor(pEffectManager->GetFadeColor(), pEffectManager->GetFadeFactor());
    pDevice->EndScene();
    return true;
}

// ---------------------------------------------------------------------------
// One camera pass

bool Renderer::Draw(Object *camera, Plane const *clipPlane, Plane const *secondClipPlane)
{
    if (!SetupCamera(camera, clipPlane, secondClipPlane))
        return false;
    // A camera with a render map draws into that map, not the screen, so it goes without shadows,
    // full screen effects and the stereo stencil.
    bool const mainView = camera->GetCameraAttributes()->GetRenderMap() == nullptr;
    bool const fullScreenEffects = mainView && (iDisplayMode == 0 || iDisplayMode == 3);
    bool const stereoStencil = mainView && (iStereoMode == 3 || iStereoMode == 4);

    SceneSectorManager *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    if (sectors != nullptr && sectors->GetSectorCount() > 0)
        sectors->MarkSectorsInFrustum(oFrustum);
    if (mainView)
        PrepareShadows(camera);
    if (fullScreenEffects)
        PrepareFSFX(camera);
    // Draws only where the lowest stencil bit equals this output's reference: 1 for route 2, 0 for
    // the others. Every operation is keep, so drawing never alters the stencil pattern the two
    // views share.
    if (stereoStencil) {
        if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent()) {
            using Ctx = GFXDeviceContext;
            context->SetState(Ctx::kStateStencilTest, 1);
            context->SetState(Ctx::kStateStencilFunction, Ctx::kCompareEqual);
            context->SetState(Ctx::kStateStencilReference, pDevice->GetOutputRoute() == 2 ? 1 : 0);
            context->SetState(Ctx::kStateStencilReadMask, 1);
            context->SetState(Ctx::kStateStencilFailOperation, Ctx::kStencilKeep);
            context->SetState(Ctx::kStateDepthFailOperation, Ctx::kStencilKeep);
            context->SetState(Ctx::kStateDepthPassOperation, Ctx::kStencilKeep);
        }
    }
    // The lists are rebuilt for this camera, so this must come before the passes below that draw
    // from them.
    SetupDisplayLists(camera, mainView);
    if (pScene != nullptr)
        pDevice->SetGlobalAmbient(pScene->GetAmbientColor());
    SetupFog(camera);
    DrawBackgroundTexture(camera, mainView);
    DrawTerrainBase_BakedLayers(camera, mainView);
    DrawTerrainRoads(camera, mainView);
    DrawOpaqueShapeObjects(camera, mainView);
    // The target is looked up again here and before the colour based effects, since the passes in
    // between could have changed it.
    if (fullScreenEffects && pDevice->GetCurrentRenderTarget() != nullptr)
        DrawDepthBasedPostRenders(camera, mainView);
    // Drawn after the opaque shapes, so that depth testing can reject sky pixels they already
    // cover.
    DrawSkyBox(camera);
    if (mainView)
        DrawShadows(camera, mainView);
    DrawCurves(camera, mainView);
    // Particles and trails are split around the ocean: this half is drawn before the water and the
    // transparent shapes, the other half after both.
    DrawSfxObjectsBeforeOcean(camera, mainView);
    DrawOcean(camera, mainView);
    DrawTransparentShapeObjects(camera, mainView);
    DrawTerrainVegetation(camera, mainView);
    DrawSfxObjectsAfterOcean(camera, mainView);
    if (fullScreenEffects && pDevice->GetCurrentRenderTarget() != nullptr)
        DrawColorBasedPostRenders(camera, mainView);
    // Puts back the default ambient so the scene's colour does not carry over into what is drawn
    // next, such as the HUD.
    pDevice->SetGlobalAmbient(GFXColor());
    return true;
}

bool Renderer::DrawMask()
{
    // Draw2DEnd is skipped here because no 2D drawing was begun; a mask that cannot be drawn does
    // not count as a failure.
    if (!pDevice->Draw2DBegin(false, 1.0f))
        return true;
    RendererMaskBand const *bands = nullptr;
    switch (pEffectManager != nullptr ? pEffectManager->GetMaskMode()
                                      : RendererEffectManager::kMaskModeNone) {
    case RendererEffectManager::kMaskModeHorizontalBands:
        bands = kRendererHorizontalBands;
        break;
    case RendererEffectManager::kMaskModeVerticalBands:
        bands = kRendererVerticalBands;
        break;
    // Leaves bands null, so no rectangle is drawn but the 2D drawing is still ended below.
    default:
        break;
    }
    if (bands != nullptr) {
        GFXColor const black = GFXColor().SetR8G8B8A8(0x000000FFu);
        for (int i = 0; i < 2; ++i)
            pDevice->Draw2DRectangle(Vector2(bands[i].aMin[0], bands[i].aMin[1]),
                                     Vector2(bands[i].aMax[0], bands[i].aMax[1]), 0.0f, true, black, 0,
                                     nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1, 1, 0);
    }
    pDevice->Draw2DEnd();
    return true;
}

} // namespace Tovarin::EngineCore
