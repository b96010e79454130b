// The effect objects' queues of a camera pass: polygon trails and particle
// emitters before and after the ocean, particles drawn soft or into a
// reduced-size offscreen buffer composited over the frame, and the named
// frame steps that forward to the shadow manager and the full-screen
// effects.
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Each queue is a list of RenderInfo entries drawn in list order: common device state is set once,
// then matrices and opacity follow per entry. The particle queue keeps one device pass open and
// closes and reopens it when the destination changes or, offscreen, when the blend mode changes;
// each offscreen batch is composited before the next begins. vParticlesOffscreenRect is state
// shared across that loop: it grows with the entries of the current batch and then tells the
// composite which screen area to cover. The effect steps work on whichever render target is
// current when they are called.
constexpr float kEffectQueuesRectReset = 999999.0f;
// Speeds at or below this do not turn rotation on by themselves; a random initial orientation
// still does.
constexpr float kEffectQueuesRotationSpeedEpsilon = 0.000001f;
// Driver kinds whose render-to-texture the offscreen particles use.
constexpr uint8_t kEffectQueuesLowResolutionDriver = 8;

// The corners are inverted, minimum at +999999 and maximum at -999999, so the first min/max merge
// replaces all four values. Merging (10, 20, 30, 40) into it gives exactly (10, 20, 30, 40).
Vector4 EffectQueuesEmptyRect()
{
    return Vector4(kEffectQueuesRectReset, kEffectQueuesRectReset, -kEffectQueuesRectReset,
                   -kEffectQueuesRectReset);
}

// The state both queues start from: colour written, depth tested but not
// written, no fog, no material, no lights or projectors.
void EffectQueuesPrepareDevice(GFXDevice *device)
{
    device->SetColorBufferAcces(true);
    device->SetDepthBufferAcces(true, false);
    device->EnableFog(false);
    device->SetMaterial(nullptr);
    device->RemoveAllLights();
    device->RemoveAllProjectors();
}

// Starts drawing into the offscreen buffer, cleared to opaque black.
void EffectQueuesBeginOffscreen(GFXDevice *device, GFXHandle renderToTexture)
{
    // The target is switched first so that the clear hits the offscreen buffer and not the frame.
    // Clearing for every batch keeps particles of an already composited batch from being added a
    // second time.
    device->EnableRenderToTexture(renderToTexture);
    device->SetupViewport(1.0f, nullptr);
    device->Clear(true, false, false, false, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true);
}

} // namespace

// ---------------------------------------------------------------------------
// Named steps of the camera pass

bool Renderer::DrawSfxObjectsBeforeOcean(Object *camera, bool mainView)
{
    // Both queue methods return true on every path, even when they draw nothing, so the particles
    // follow the trails despite the short-circuit.
    return DrawTrailsRenderQueue(aTrailsBeforeOcean, camera, mainView) &&
           DrawParticlesRenderQueue(aParticlesBeforeOcean, camera, mainView);
}

bool Renderer::DrawSfxObjectsAfterOcean(Object *camera, bool mainView)
{
    return DrawTrailsRenderQueue(aTrailsAfterOcean, camera, mainView) &&
           DrawParticlesRenderQueue(aParticlesAfterOcean, camera, mainView);
}

bool Renderer::DrawShadows(Object *camera, bool mainView)
{
    // Other views and a missing shadow manager count as success, not as a failed step.
    if (!mainView || pShadowManager == nullptr)
        return true;
    // Set before every Draw, so a changed shadow mode takes effect in the same call. Without a
    // scene the flag is false.
    pShadowManager->EnableNormalAttenuation(pScene != nullptr && pScene->GetShadowMode() == 1);
    pShadowManager->Draw(camera);
    return true;
}

bool Renderer::DrawDepthBasedPostRenders(Object *, bool mainView)
{
    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    // PrepareFSFX writes its switches and parameters to the device's current target, and this step
    // performs them on the current target, so the same one has to be current both times. Skipping
    // the effects still returns true.
    if (mainView && (iDisplayMode == 0 || iDisplayMode == 3) && target != nullptr)
        target->PerformDepthBasedFSFX();
    return true;
}

bool Renderer::DrawColorBasedPostRenders(Object *, bool mainView)
{
    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    if (mainView && (iDisplayMode == 0 || iDisplayMode == 3) && target != nullptr)
        target->PerformColorBasedFSFX();
    return true;
}

// ---------------------------------------------------------------------------
// Trails

bool Renderer::DrawTrailsRenderQueue(Array<RenderInfo> const &list, Object *, bool)
{
    // Tested before the device is touched, so an empty queue leaves its state as it was.
    if (list.IsEmpty())
        return true;
    EffectQueuesPrepareDevice(pDevice);
    // When the pass cannot begin, the trails are dropped without a matching end call, and true
    // still lets the particles of the same step be drawn.
    if (!pDevice->DrawTrailBegin())
        return true;
    Matrix44 identity;
    identity.SetIdentity();
    // One identity matrix serves the whole list, passed also as its own inverse: trail points are
    // used as they stand, with no object transform.
    pDevice->SetModelMatrix(identity, &identity);
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        GFXPolygonTrailInstance *trail = list[i].GetTrail();
        trail->UpdateRenderingTime();
        // The two factors multiply: a clip factor of 0.5 and a trail opacity of 0.8 draw at 0.4.
        pDevice->DrawTrail(trail, list[i].fClipFactor * trail->GetOpacity());
    }
    pDevice->DrawTrailEnd();
    return true;
}

// ---------------------------------------------------------------------------
// Particles

bool Renderer::DrawParticlesRenderQueue(Array<RenderInfo> const &list, Object *camera, bool mainView)
{
    // The empty test also protects the read of list[0] further down.
    if (!GFXParticleSystemInstance::AreParticlesEnabled() || list.IsEmpty() || camera == nullptr)
        return true;
    ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
    if (attributes == nullptr)
        return true;
    Matrix44 const viewProjection = attributes->GetViewProjMatrix();
    float const nearClip = attributes->GetClipMin();
    float const farClip = attributes->GetClipMax();
    EffectQueuesPrepareDevice(pDevice);

    // Soft particles read the frame's depth; low-resolution ones are drawn
    // into the quarter-size blur buffer and composited.
    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    GFXTexture *depthTexture = nullptr;
    GFXTexture *offscreenTexture = nullptr;
    GFXHandle offscreenObject = 0;
    // Low resolution is nested inside the soft-particle test, so switching soft particles off
    // switches the offscreen path off too.
    if (mainView && bUseSoftParticles && target != nullptr) {
        depthTexture = target->GetFSFXDepthCopyTexture(true);
        uint8_t const driver = pDevice->GetDriver();
        if (bUseLowResolutionParticles && pDevice->GetCaps().lowResolutionParticles &&
            (driver == GFXDevice::kDriverOpenGL || driver == kEffectQueuesLowResolutionDriver)) {
            target->CheckFSFXBlurTextures();
            offscreenTexture = target->GetFSFXDownsampledColorTexture();
            offscreenObject = target->GetFSFXDownsampledRenderToTextureObject();
        }
    }
    // The object is needed to draw into and the texture to composite from. If either is missing,
    // wantsOffscreen is false for every system and all particles go straight into the frame.
    bool const lowResolution = offscreenTexture != nullptr && offscreenObject != 0;

    auto const wantsOffscreen = [&](GFXParticleSystem const *system) {
        return lowResolution && !system->ForceFullResolutionRendering();
    };
    // The first entry chooses the starting destination and blend mode, which saves a restart at
    // index 0. If it has no system, the pass starts on the frame and the first usable entry may
    // switch it.
    GFXParticleSystem const *firstSystem = list[0].GetEmitter()->GetParticleSystem();
    bool offscreen = firstSystem != nullptr && wantsOffscreen(firstSystem);
    bool additive = firstSystem != nullptr && firstSystem->UseParticleAdditiveBlending();
    vParticlesOffscreenRect = EffectQueuesEmptyRect();
    if (offscreen)
        EffectQueuesBeginOffscreen(pDevice, offscreenObject);
    // On failure nothing has been drawn, so the frame's target is restored without a composite.
    if (!pDevice->DrawParticlesBegin(depthTexture, nearClip, farClip, offscreen)) {
        if (offscreen)
            pDevice->DisableRenderToTexture();
        return true;
    }

    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        RenderInfo const &entry = list[i];
        GFXParticleSystemInstance *emitter = entry.GetEmitter();
        GFXParticleSystem const *system = emitter->GetParticleSystem();
        if (system == nullptr)
            continue;
        float const opacity = entry.fClipFactor * emitter->GetOpacity();
        bool const rotate = GFXParticleSystemInstance::AreRotationsEnabled() &&
                            (system->UseRandomInitialOrientation() ||
                             system->GetParticleRotationSpeed() > kEffectQueuesRotationSpeedEpsilon);
        bool const wanted = wantsOffscreen(system);
        bool const entryAdditive = system->UseParticleAdditiveBlending();
        if (lowResolution) {
            // One composite applies one blend mode to the whole buffer, so offscreen batches
            // cannot mix modes; frame draws can, since the mode goes with each draw. Offscreen
            // entries A and B additive, C not additive, then D at full resolution give two
            // composites: A with B, then C, before D is drawn.
            if (wanted != offscreen || (wanted && offscreen && entryAdditive != additive)) {
                pDevice->DrawParticlesEnd();
                if (offscreen) {
                    pDevice->DisableRenderToTexture();
                    // Drawn into the frame before any later entry, which keeps the list order
                    // between batches. The variable additive still holds the closed batch's mode
                    // here, so it is updated only afterwards.
                    DrawParticlesRenderQueue_ApplyOffscreenRender(offscreenTexture, additive,
                                                                  vParticlesOffscreenRect);
                }
                if (wanted)
                    EffectQueuesBeginOffscreen(pDevice, offscreenObject);
                offscreen = wanted;
                additive = entryAdditive;
                vParticlesOffscreenRect = EffectQueuesEmptyRect();
                // A pass that cannot begin ends the loop; the pass is still
                // closed and an offscreen batch composited below.
                if (!pDevice->DrawParticlesBegin(depthTexture, nearClip, farClip, wanted))
                    break;
            }
            Box const &box = entry.pObject->GetBoundingBox();
            Vector3 const center = box.GetCenter();
            Vector3 const half = box.GetSize() * 0.5f;
            // The half size is made non-negative per axis, so a box size of -4 gives 2 and not an
            // inverted extent.
            Vector3 const absHalf(half.x < 0.0f ? -half.x : half.x, half.y < 0.0f ? -half.y : half.y,
                                  half.z < 0.0f ? -half.z : half.z);
            float rect[4];
            GFXDevice::GetBoxScreenRect(viewProjection, center, absHalf, rect[0], rect[1], rect[2], rect[3]);
            // The rectangle becomes the union of the boxes so far: (1, 2, 4, 5) merged with (3, 1,
            // 6, 4) gives (1, 1, 6, 5). It also grows during frame batches, where it goes unread
            // and is reset at the next switch.
            vParticlesOffscreenRect.x = std::min(vParticlesOffscreenRect.x, rect[0]);
            vParticlesOffscreenRect.y = std::min(vParticlesOffscreenRect.y, rect[1]);
            vParticlesOffscreenRect.z = std::max(vParticlesOffscreenRect.z, rect[2]);
            vParticlesOffscreenRect.w = std::max(vParticlesOffscreenRect.w, rect[3]);
        }
        emitter->UpdateRenderingTime();
        if (system->UseSystemObjectTransform()) {
            Transform const &transform = entry.pObject->GetTransform();
            pDevice->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetGlobalMatrixInv());
        } else {
            // The identity has to be set again for each such entry, or the matrix of a previous
            // entry's object would still apply.
            Matrix44 identity;
            identity.SetIdentity();
            pDevice->SetModelMatrix(identity, &identity);
        }
        pDevice->DrawParticles(
            emitter->GetParticleList(), emitter->GetParticleAliveCount(), system->GetParticleTexture(),
            system->UseSystemDepthTest(), entryAdditive, system->UseSystemObjectTransform(), opacity,
            system->UseCustomAxis(), system->GetCustomAxis(), rotate, system->UseVelocityOrientedParticles(),
            system->UseVelocityScaledParticles(), system->GetMaxVelocityScale(),
            system->GetParticleSoftness(), system->GetParticleTextureSheetColumnCount(),
            system->GetParticleTextureSheetRowCount(), system->GetParticleTextureSheetFrequency(),
            system->GetParticleTextureSheetUseLifeTime(), system->GetParticleAspectRatio());
        offscreen = wanted;
        additive = entryAdditive;
    }

    pDevice->DrawParticlesEnd();
    // No later entry triggers the composite of the last batch, so it is done here.
    if (offscreen) {
        pDevice->DisableRenderToTexture();
        DrawParticlesRenderQueue_ApplyOffscreenRender(offscreenTexture, additive, vParticlesOffscreenRect);
    }
    return true;
}

bool Renderer::DrawParticlesRenderQueue_ApplyOffscreenRender(GFXTexture *texture, bool additive,
                                                             Vector4 const &screenRect)
{
    // This can run in the middle of the particle list, so the camera's view and projection are
    // saved and put back, even when the pass does not begin. The model matrix is not restored,
    // because the loop sets it before each draw.
    Matrix44 view, viewInverse, projection;
    pDevice->GetViewMatrix(view);
    pDevice->GetViewMatrixInv(viewInverse);
    pDevice->GetProjMatrix(projection);
    if (pDevice->DrawSfxBegin()) {
        pDevice->DrawSfxApplyOffscreenSoftParticles(texture, additive, screenRect);
        pDevice->DrawSfxEnd();
    }
    pDevice->SetViewMatrix(view, &viewInverse);
    pDevice->SetProjMatrix(projection);
    return true;
}

} // namespace Tovarin::EngineCore
