#include "renderer/Renderer.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"

namespace Tovarin::EngineCore {

namespace {

// Viewports narrower or lower than this (as fractions of the target) draw
// nothing.
constexpr float kRendererSetupMinViewport = 0.001f;
// The driver kind whose projections take no oblique clip plane.
constexpr uint8_t kRendererSetupNoObliqueDriver = 6;
// The projection element negated under a vertical flip (row 2, column 1).
constexpr int kRendererSetupFlipElement = 6;

} // namespace

bool Renderer::SetupCamera(Object *camera, Plane const *clipPlane, Plane const *secondClipPlane)
{
    if (camera == nullptr)
        return false;
    ObjectCameraAttributes *attributes = camera->GetCameraAttributes();
    if (attributes == nullptr)
        return false;

    SceneSectorManager *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    if (sectors != nullptr && sectors->GetSectorCount() > 0)
        sectors->UpdateObject(camera);

    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    if (target == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0)
        return false;
    GFXViewport const &viewport = target->GetViewport();
    if (viewport.fWidth < kRendererSetupMinViewport || viewport.fHeight < kRendererSetupMinViewport)
        return false;

    float aspect =
        (float(target->GetHeight()) * viewport.fHeight) / (float(target->GetWidth()) * viewport.fWidth);
    aspect /= pDevice->GetDisplayHorizontalStretchFactor();

    int16_t rotation = pDevice->GetViewportRotation();
    if (!bReflectionPass && !bRefractionPass &&
        (pDevice->IsRenderingToTexture() || attributes->GetRenderMap() != nullptr))
        rotation = 0;
    if (bReflectionPass && pDevice->IsRenderingToTexture() && (rotation == 90 || rotation == -90))
        rotation = int16_t(-rotation);

    attributes->ComputeMatrices(aspect, rotation);

    Matrix44 projection = attributes->GetProjMatrix();
    if (clipPlane != nullptr && pDevice->GetDriver() != kRendererSetupNoObliqueDriver) {
        Matrix44 oblique;
        oblique.CreateOblique(attributes->GetViewProjMatrix(), *clipPlane,
                              pDevice->GetCaps().clipDepthZeroToOne != 0);
        if (pDevice->UseVerticalFlip())
            oblique.m[kRendererSetupFlipElement] = -oblique.m[kRendererSetupFlipElement];
        projection = oblique * attributes->GetProjMatrix();
    }
    pDevice->SetViewMatrix(attributes->GetViewMatrix(), &attributes->GetViewInvMatrix());
    pDevice->SetProjMatrix(projection);

    oFrustum = attributes->GetFrustum();
    if (clipPlane != nullptr)
        oFrustum.SetPlane(Frustum::Near, *clipPlane);
    if (secondClipPlane != nullptr)
        oFrustum.SetPlane(Frustum::Far, *secondClipPlane);
    return true;
}

bool Renderer::SetupFog(Object *camera)
{
    if (bOffscreenPass)
        return true;
    if (pScene == nullptr || camera == nullptr || camera->GetCameraAttributes() == nullptr)
        return true;
    ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
    pDevice->SetFogDensity(pScene->GetFogDensity(), attributes->GetClipMin(), attributes->GetClipMax());
    pDevice->SetFogColor(pScene->GetFogColor());
    pDevice->SetHeightFogLevel(pScene->GetHeightFogLevel());
    pDevice->SetHeightFogDensityFactor(pScene->GetHeightFogDensityFactor());
    pDevice->SetDistanceFogStart(pScene->GetDistanceFogStart());
    SetPassFog(pScene->UseDistanceFog(), pScene->UseHeightFog(), pScene->UseModulatedDistanceAndHeightFog(),
               pScene->GetHeightFogLevel(), pScene->GetHeightFogDensityFactor(),
               pScene->GetDistanceFogStart());
    return true;
}

} // namespace Tovarin::EngineCore
