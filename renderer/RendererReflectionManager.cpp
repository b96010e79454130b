/*
 * Gives each planar reflector in view up to two offscreen draws of the scene, one from a mirrored
 * camera and one from the active camera's own pose. Update puts the renderer on the active camera,
 * gathers the reflectors against that view and has each one drawn. DrawReflector describes its two
 * passes as data, and DrawPass runs both through the same code, posing the shared camera with
 * PlaceCamera before drawing. The pass flags, the viewport and the camera's render map are shared
 * state, which DrawPass puts back once a pass has been drawn.
 */
#include "renderer/RendererReflectionManager.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// The device fog of a pass and the renderer's pass fog that goes with it:
// height fog or distance fog, never modulated, starting at 0.
void ReflectionSetPassFog(Renderer &renderer, GFXDevice &device, Object const *camera, float density,
                          GFXColor fogColor, float heightFogLevel, bool useHeightFog)
{
    // The density goes to the device along with the camera's clip range, so the camera must
    // already carry the clip max of this pass; DrawPass calls PlaceCamera first for that reason.
    ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
    device.SetFogDensity(density, attributes->GetClipMin(), attributes->GetClipMax());
    device.SetFogColor(fogColor);
    device.SetHeightFogLevel(heightFogLevel);
    device.SetDistanceFogStart(0.0f);
    // Exactly one of the two fog kinds is on. The last two values are the height density factor
    // and the distance start, in the order Renderer::SetupFog passes them.
    renderer.SetPassFog(!useHeightFog, useHeightFog, false, heightFogLevel, 1.0f, 0.0f);
}

} // namespace

RendererReflectionManager::RendererReflectionManager(Renderer *owner) : pRenderer(owner)
{
    // The manager holds this reference until its destructor releases it. Update checks the pointer
    // and the camera attributes before it uses either.
    pReflectionCamera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
}

RendererReflectionManager::~RendererReflectionManager()
{
    if (pReflectionCamera != nullptr)
        pReflectionCamera->Release();
}

void RendererReflectionManager::ComputeMirrorPose(Plane const &plane, Vector3 const &position,
                                                  Vector3 const &xAxis, Vector3 const &yAxis,
                                                  Vector3 const &forward, Vector3 &mirrorPosition,
                                                  Quaternion &mirrorRotation)
{
    Vector3 const &n = plane.GetNormal();
    // A point at signed distance d from the plane moves by -2d along the unit normal and ends at
    // -d: over the plane y = 0, (3, 5, 2) has distance 5 and goes to (3, -5, 2).
    mirrorPosition = position - n * (2.0f * plane.ComputePointDistance(position));
    // Reflecting turns the frame inside out; negating Y and the forward
    // direction keeps the image upright and the rotation proper.
    Vector3 const x = xAxis.Reflect(n).Normalized();
    Vector3 const y = -yAxis.Reflect(n).Normalized();
    // Z is the opposite of the viewing direction. A level camera over y = 0 with X (1, 0, 0), Y
    // (0, 1, 0) and forward (0, 0, -1) gets Z (0, 0, 1) and keeps X and Y, so X cross Y is still
    // Z.
    Vector3 const z = -forward.Reflect(n).Normalized();
    mirrorRotation.SetAxis(x, y, z);
}

bool RendererReflectionManager::Update()
{
    GFXDevice *device = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
    Scene *scene = pRenderer != nullptr ? pRenderer->GetCurrentScene() : nullptr;
    // The passes draw into render maps: a device without them has none.
    if (device == nullptr || scene == nullptr || !device->IsInitialized() ||
        device->GetCaps().renderMaps == 0 || pReflectionCamera == nullptr ||
        pReflectionCamera->GetCameraAttributes() == nullptr)
        return true;
    Object *activeCamera = scene->GetActiveCamera();
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    if (activeCamera == nullptr || activeCamera->GetCameraAttributes() == nullptr || target == nullptr)
        return true;
    // The renderer's frustum and matrices become the active camera's, for
    // the frustum tests of the reflectors.
    if (!pRenderer->SetupCamera(activeCamera, nullptr, nullptr))
        return true;

    // Taken by value, because the passes change the target's viewport and the restore at the end
    // needs the frame's own.
    GFXViewport const viewport = target->GetViewport();
    TargetView view{};
    view.iWidth = target->GetWidth();
    view.iHeight = target->GetHeight();
    view.fViewportAspect = viewport.fWidth > 0.0f ? (float(view.iHeight) * viewport.fHeight) /
                                                        (float(view.iWidth) * viewport.fWidth)
                                                  : 1.0f;
    // The ratio of the viewport's fractions alone, without the target's pixels: a full viewport
    // gives 1 here, while on a 1280 by 720 target fViewportAspect is 0.5625.
    view.fFractionRatio = viewport.fWidth > 0.0f ? viewport.fHeight / viewport.fWidth : 0.0f;

    // Must follow SetupCamera, as the frustum test inside uses whatever frustum the renderer
    // holds.
    CollectReflectors(activeCamera);
    if (aReflectors.IsEmpty())
        return true;
    // On devices that lose the framebuffer when rendering to a texture, a partial viewport means
    // that the rest of the target may hold an image worth keeping, so the colours are saved before
    // the first pass.
    GFXTexture *preserved = nullptr;
    if (device->GetCaps().renderToTextureLosesFramebuffer != 0 && !viewport.HasFullArea())
        preserved = target->GetFSFXColorCopyTexture(true);

    for (uint32_t i = 0; i < aReflectors.GetCount(); ++i) {
        DrawReflector(aReflectors[i], activeCamera, view);
        // The passes draw through the reflection camera, so the active camera is set up again
        // after each reflector, the last included, and Update ends with the renderer back on it.
        pRenderer->SetupCamera(activeCamera, nullptr, nullptr);
    }

    if (preserved != nullptr) {
        // The default viewport stands in while the colours are put back, so that the frame's
        // partial one does not confine the copy.
        target->SetViewport(GFXViewport());
        target->RestoreFramebufferColorFromCopyTexture();
        target->SetViewport(viewport);
    }
    return true;
}

void RendererReflectionManager::CollectReflectors(Object *activeCamera)
{
    Scene *scene = pRenderer->GetCurrentScene();
    RendererOcclusionManager const *occlusion = pRenderer->GetOcclusionManager();
    ObjectCameraAttributes *cameraAttributes = activeCamera->GetCameraAttributes();
    // The list is rebuilt on each call, so a reflector added from outside between frames is
    // dropped here.
    aReflectors.RemoveAll(false);
    // The ocean's reflector skips the visibility, frustum and occlusion tests below. If it is also
    // one of the scene's objects, AddReflector still keeps it only once.
    if (scene->HasOcean() && scene->GetOceanReflector() != nullptr)
        AddReflector(scene->GetOceanReflector());
    uint32_t const count = scene->GetObjectCount();
    for (uint32_t i = 0; i < count; ++i) {
        Object *object = scene->GetObjectAt(i);
        if (object == nullptr || object->GetReflectorAttributes() == nullptr || !object->IsVisible() ||
            Renderer::IsDistanceClipped(object) || !pRenderer->IsInFrustum(object))
            continue;
        if (occlusion != nullptr && occlusion->IsOccluded(cameraAttributes, object))
            continue;
        AddReflector(object);
    }
}

void RendererReflectionManager::DrawReflector(Object *reflector, Object *activeCamera, TargetView const &view)
{
    ObjectReflectorAttributes const *attributes = reflector->GetReflectorAttributes();
    // Needed for the ocean's reflector, which is collected without a look at its attributes.
    if (attributes == nullptr)
        return;
    Plane const plane = attributes->GetPlane();
    Vector3 const eye = activeCamera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    // Neither image is needed from behind the plane.
    if (plane.ComputePointSide(eye) != Plane::InFront)
        return;

    // With a plane at y = 0 and a maximum distance of 50, this one lies at y = 50 and faces down,
    // so the two enclose what stands up to 50 units above the surface. The pass keeps only a
    // pointer to it, so it must live until DrawPass returns.
    Plane far = plane;
    far.TranslateAlongNormal(attributes->GetReflectionPlaneDistanceMax());
    far.InvertNormal();
    // The values follow the field order of PassSettings; a field inserted there shifts the meaning
    // of those after it.
    PassSettings reflection{attributes->GetReflectionRenderMap(),
                            plane,
                            &far,
                            true,
                            attributes->GetReflectionClipMax(),
                            attributes->GetReflectionClearColor(),
                            attributes->GetReflectionFogColor(),
                            attributes->GetReflectionFogDensity(),
                            attributes->GetReflectionHeightFogLevel(),
                            attributes->GetReflectionUseHeightFog(),
                            true};
    DrawPass(reflection, activeCamera, view);

    // The flipped plane keeps what lies beyond the surface. There is no second plane here, so
    // depth is limited by the refraction clip max alone.
    Plane below = plane;
    below.InvertNormal();
    PassSettings refraction{attributes->GetRefractionRenderMap(),
                            below,
                            nullptr,
                            false,
                            attributes->GetRefractionClipMax(),
                            attributes->GetRefractionClearColor(),
                            attributes->GetRefractionFogColor(),
                            attributes->GetRefractionFogDensity(),
                            attributes->GetRefractionHeightFogLevel(),
                            attributes->GetRefractionUseHeightFog(),
                            false};
    DrawPass(refraction, activeCamera, view);
}

void RendererReflectionManager::PlaceCamera(PassSettings const &pass, Object *activeCamera,
                                            bool renderToTexture, TargetView const &view)
{
    Transform const &source = activeCamera->GetTransform();
    Vector3 position = source.GetTranslation(Transform::kSpaceGlobal);
    Quaternion rotation = source.GetRotation(Transform::kSpaceGlobal);
    // The clip plane doubles as the mirror. Without bMirror the pose stays that of the active
    // camera.
    if (pass.bMirror) {
        Plane const &mirror = pass.oClipPlane;
        ComputeMirrorPose(mirror, source.GetTranslation(Transform::kSpaceGlobal),
                          source.GetXAxis(Transform::kSpaceGlobal), source.GetYAxis(Transform::kSpaceGlobal),
                          source.GetDirection(Transform::kSpaceGlobal), position, rotation);
    }
    Transform &transform = pReflectionCamera->GetTransform();
    transform.SetTranslation(position, Transform::kSpaceGlobal);
    transform.SetRotation(rotation, Transform::kSpaceGlobal);
    pReflectionCamera->Update(true);

    ObjectCameraAttributes const *active = activeCamera->GetCameraAttributes();
    ObjectCameraAttributes *camera = pReflectionCamera->GetCameraAttributes();
    camera->SetFov(active->GetFov());
    // With an active aspect of 1 and a full 1280 by 720 viewport, a pass into a texture gets 1 and
    // one into the framebuffer 0.5625.
    camera->SetAspect((renderToTexture ? view.fFractionRatio : view.fViewportAspect) * active->GetAspect());
    // The far limit belongs to the pass, not to the active camera. The near limit is not set here,
    // so the reflection camera keeps its own.
    camera->SetClipMax(pass.fClipMax);
    camera->SetEyeOffset(active->GetEyeOffset());
    camera->SetFocalPlaneOffset(active->GetFocalPlaneOffset());
}

void RendererReflectionManager::DrawPass(PassSettings const &pass, Object *activeCamera,
                                         TargetView const &view)
{
    GFXRenderMap *map = pass.pMap;
    if (map == nullptr || map->GetColorTexture() == nullptr)
        return;
    GFXDevice *device = pRenderer->GetDevice();
    GFXRenderTarget *target = device->GetCurrentRenderTarget();

    bool renderToTexture = false;
    if (device->GetCaps().framebufferObjects != 0) {
        map->AdjustSizeToDesiredSize();
        renderToTexture = map->GetColorTexture() != nullptr && map->GetRenderToTextureObject() != 0 &&
                          device->EnableRenderToTexture(map->GetRenderToTextureObject());
    }
    // Reached without framebuffer objects or when switching to the texture failed. The pass then
    // draws into the current target and is copied to the texture afterwards.
    if (!renderToTexture)
        map->AdjustSizeToFrameBuffer(view.iWidth, view.iHeight, true);
    // Read after the size adjustments, so that the null check and the sizes below concern the
    // texture in use now.
    GFXTexture *texture = map->GetColorTexture();
    if (texture == nullptr) {
        if (renderToTexture)
            device->DisableRenderToTexture();
        return;
    }
    GFXViewport const saved = target->GetViewport();
    GFXViewport viewport;
    if (!renderToTexture) {
        // Makes the drawn area as large in pixels as the texture: 512 by 256 on a 1280 by 720
        // target gives 0.4 by about 0.356. A larger texture is held to the full target.
        viewport.fWidth = std::min(1.0f, float(texture->GetWidth()) / float(view.iWidth));
        viewport.fHeight = std::min(1.0f, float(texture->GetHeight()) / float(view.iHeight));
    }
    target->SetViewport(viewport);

    PlaceCamera(pass, activeCamera, renderToTexture, view);

    device->SetClearColor(pass.oClearColor);
    if (device->BeginScene(true, true, true)) {
        // Set before the draw, because Renderer::SetupCamera asks the device about the flip when
        // it adapts the projection to a clip plane.
        device->EnableVerticalFlip(device->UseRenderTargetVerticalFlip());
        ReflectionSetPassFog(*pRenderer, *device, pReflectionCamera, pass.fFogDensity, pass.oFogColor,
                             pass.fHeightFogLevel, pass.bUseHeightFog);
        // Renderer::SetupFog returns at once in an offscreen pass, so the scene's fog does not
        // replace the pass fog set above. The reflection and refraction flags also steer the
        // viewport rotation in SetupCamera.
        pRenderer->SetOffscreenPass(true);
        pRenderer->SetReflectionPass(pass.bReflection);
        pRenderer->SetRefractionPass(!pass.bReflection);
        ObjectCameraAttributes *camera = pReflectionCamera->GetCameraAttributes();
        camera->SetRenderMap(map);
        pRenderer->Draw(pReflectionCamera, &pass.oClipPlane, pass.pSecondClipPlane);
        // The map is attached for the draw only, so the camera does not hold on to a reflector's
        // map between passes.
        camera->SetRenderMap(nullptr);
        pRenderer->SetReflectionPass(false);
        pRenderer->SetRefractionPass(false);
        pRenderer->SetOffscreenPass(false);
        device->EnableVerticalFlip(false);
        device->EndScene();
        // The copy must come before the viewport is restored and before the next pass draws over
        // the same area.
        if (!renderToTexture)
            target->CopyToTexture(texture);
    }
    if (renderToTexture)
        device->DisableRenderToTexture();
    target->SetViewport(saved);
}

} // namespace Tovarin::EngineCore
