/*
 * Readies the device for drawing: camera matrices and culling frustum, lights, projectors and fog.
 * SetupCamera derives the matrices from the camera and the current target and leaves the frustum
 * in oFrustum for later visibility tests. Lights and projectors each have one call for an object
 * and one for a box of terrain, which filter the visible lists and hand the rest to the device.
 * Those lists run in parallel: the same index in aLightRecords and aVisibleLightObjects, or in
 * aVisibleProjectorObjects and aProjectorOpacities, must mean the same item.
 */
#include "renderer/Renderer.h"

#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Viewports narrower or lower than this (as fractions of the target) draw
// nothing.
constexpr float kRendererSetupMinViewport = 0.001f;
// The driver kind whose projections take no oblique clip plane.
constexpr uint8_t kRendererSetupNoObliqueDriver = 6;
// The projection element negated under a vertical flip (row 2, column 1).
constexpr int kRendererSetupFlipElement = 6;

// The mask drops the low byte, which holds alpha: 0x000000FF counts as black, 0x00000100 does not.
bool RendererSetupIsBlack(GFXColor color) { return (color.GetR8G8B8A8() & 0xFFFFFF00u) == 0; }

// The scope tests shared by lights and projectors: parent only, group only,
// or either.
bool RendererSetupInScope(Object const *owner, Object const *object, bool parentOnly, bool groupOnly)
{
    bool const isParent = owner->GetParent() == object;
    Object const *group = owner->GetParent();
    // The group is whatever hangs below the owner's parent, so a sibling of the light is in it. An
    // owner without a parent has no group.
    bool const inGroup = group != nullptr && group->IsAncestorOf(object);
    if (parentOnly && groupOnly)
        return isParent || inGroup;
    if (parentOnly)
        return isParent;
    if (groupOnly)
        return inGroup;
    return true;
}

// Whether a point light of the range reaches the subset's box, taken as an
// oriented box through the object's transform: its signed distance to each
// face plane, outward from +X to -Z, is at most the range.
bool RendererSetupReachesOrientedBox(Vector3 const &light, float range, Object const *object,
                                     GFXMeshSubset const *subset)
{
    Transform const &transform = object->GetTransform();
    // Two corners are enough for six planes: the high one lies on the three positive faces and the
    // low one on the three negative faces.
    Vector3 low = subset->GetBoundingBox().GetMin();
    Vector3 high = subset->GetBoundingBox().GetMax();
    transform.LocalToGlobal(low, true, true, true, true);
    transform.LocalToGlobal(high, true, true, true, true);
    Vector3 axes[3] = {transform.GetXAxis(Transform::kSpaceGlobal),
                       transform.GetYAxis(Transform::kSpaceGlobal),
                       transform.GetZAxis(Transform::kSpaceGlobal)};
    for (Vector3 &axis : axes) {
        // Unit axes take the object's scale out of the plane normals, so the distances compare
        // with the range in world units.
        axis.Normalize();
        // For a box from -1 to 1 and a light at x = 4, the +X face is 3 away: a range of 2 fails,
        // a range of 3 passes. The test leans towards keeping lights: at (4, 4, 0) a range of 3
        // passes too, though the nearest edge is about 4.24 away.
        if (Plane(axis, high).ComputePointDistance(light) > range)
            return false;
        if (Plane(-axis, low).ComputePointDistance(light) > range)
            return false;
    }
    return true;
}

} // namespace

// Every false return comes before the device matrices and oFrustum change, so those of the
// previous camera stay in force.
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

    // Height over width in pixels: the left half of a 1920 by 1080 target gives 1080 / 960 =
    // 1.125. The checks above keep the divisor from being zero.
    float aspect =
        (float(target->GetHeight()) * viewport.fHeight) / (float(target->GetWidth()) * viewport.fWidth);
    aspect /= pDevice->GetDisplayHorizontalStretchFactor();

    int16_t rotation = pDevice->GetViewportRotation();
    // An image bound for a texture is not turned with the display, except in reflection and
    // refraction passes, which keep the viewport rotation.
    if (!bReflectionPass && !bRefractionPass &&
        (pDevice->IsRenderingToTexture() || attributes->GetRenderMap() != nullptr))
        rotation = 0;
    // A mirrored image turns the other way, so 90 becomes -90 and the reverse. Other rotations and
    // the refraction pass are left as they are.
    if (bReflectionPass && pDevice->IsRenderingToTexture() && (rotation == 90 || rotation == -90))
        rotation = int16_t(-rotation);

    attributes->ComputeMatrices(aspect, rotation);

    Matrix44 projection = attributes->GetProjMatrix();
    // The clip plane is worked into the projection, so geometry behind it is cut without a
    // separate device clip plane. On the excluded driver kind the projection stays plain and the
    // plane acts through the frustum below only.
    if (clipPlane != nullptr && pDevice->GetDriver() != kRendererSetupNoObliqueDriver) {
        Matrix44 oblique;
        oblique.CreateOblique(attributes->GetViewProjMatrix(), *clipPlane,
                              pDevice->GetCaps().clipDepthZeroToOne != 0);
        // This element feeds clip-space y into depth, so it must change sign together with y.
        if (pDevice->UseVerticalFlip())
            oblique.m[kRendererSetupFlipElement] = -oblique.m[kRendererSetupFlipElement];
        // The oblique matrix applies after the plain projection. The result goes to the device
        // alone; the camera's own projection matrix is not altered.
        projection = oblique * attributes->GetProjMatrix();
    }
    pDevice->SetViewMatrix(attributes->GetViewMatrix(), &attributes->GetViewInvMatrix());
    pDevice->SetProjMatrix(projection);

    oFrustum = attributes->GetFrustum();
    // Replacing the near plane makes the later frustum tests reject objects wholly behind the clip
    // plane.
    if (clipPlane != nullptr)
        oFrustum.SetPlane(Frustum::Near, *clipPlane);
    // The second plane narrows this frustum only and never enters the projection, so an object
    // that straddles it is still drawn whole.
    if (secondClipPlane != nullptr)
        oFrustum.SetPlane(Frustum::Far, *secondClipPlane);
    return true;
}

// Fills the list with indexes into aLightRecords, in record order. Collection stops at
// iMaxLightsPerMaterial, so when more lights reach an object the later records lose out.
uint32_t Renderer::CollectLights(Object *object, GFXMeshSubset const *subset, unsigned short lightMask,
                                 Array<uint32_t> &out) const
{
    out.RemoveAll(false);
    SceneSectorManager const *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    Sphere const &sphere = object->GetBoundingSphere();
    for (uint32_t i = 0; i < aLightRecords.GetCount() && out.GetCount() < iMaxLightsPerMaterial; ++i) {
        GFXLight const &record = aLightRecords[i];
        Object const *owner = aVisibleLightObjects[i];
        ObjectLightAttributes const *light = owner->GetLightAttributes();
        if (light == nullptr || RendererSetupIsBlack(record.oColor) || !light->DoAffectObjects() ||
            (light->GetClipMask().GetBits() & lightMask) == 0)
            continue;
        // The combined flag raises both scopes, which the scope test reads as parent or group.
        // Setting the two separate flags has the same result.
        bool const parentScope = light->DoAffectParentOnly() || light->DoAffectGroupAndParentOnly();
        bool const groupScope = light->DoAffectGroupOnly() || light->DoAffectGroupAndParentOnly();
        if (!RendererSetupInScope(owner, object, parentScope, groupScope))
            continue;
        // A directional light reaches everything, so it skips the sector and range tests.
        if (record.iType == GFXLight::kTypeDirectional) {
            out.Add(i);
            continue;
        }
        if (record.iType != GFXLight::kTypePoint)
            continue;
        if (sectors != nullptr && !sectors->AreSectorsOverlapping(object->GetSector(), owner->GetSector()))
            continue;
        float const range = Math::InvIfNotNull(record.fInverseRange);
        float const d2 = sphere.GetCenter().SqrDistTo(record.vPosition);
        float const reach = sphere.GetRadius() + range;
        // Comparing squares avoids a root for lights that are out of reach: radius 2 and range 3
        // reach 5, so a light at distance 6 fails with 25 < 36.
        if (reach * reach < d2)
            continue;
        // A light whose range covers the object's centre is taken at once. Others must reach the
        // box of this subset, a finer test than the sphere of the whole object.
        if (std::sqrt(d2) <= range ||
            RendererSetupReachesOrientedBox(record.vPosition, range, object, subset))
            out.Add(i);
    }
    return out.GetCount();
}

bool Renderer::SetupLighting(Object *object, GFXMeshSubset *subset, unsigned short lightMask)
{
    Array<uint32_t> chosen;
    CollectLights(object, subset, lightMask, chosen);
    for (uint32_t k = 0; k < chosen.GetCount(); ++k)
        pDevice->AddLight(&aLightRecords[chosen[k]]);
    return true;
}

bool Renderer::SetupLighting(Box const &box)
{
    for (uint32_t i = 0; i < aLightRecords.GetCount(); ++i) {
        GFXLight &record = aLightRecords[i];
        ObjectLightAttributes const *light = aVisibleLightObjects[i]->GetLightAttributes();
        // Terrain looks at its own flag only; clip mask, parent and group scope, sectors and the
        // light limit play no part here.
        if (light == nullptr || RendererSetupIsBlack(record.oColor) || !light->DoAffectTerrain())
            continue;
        if (record.iType == GFXLight::kTypeDirectional ||
            (record.iType == GFXLight::kTypePoint &&
             Sphere::IntersectBox(Sphere(record.vPosition, Math::InvIfNotNull(record.fInverseRange)), box)))
            pDevice->AddLight(&record);
    }
    return true;
}

// The owner must have projector attributes, which both callers check first. The colour is separate
// because they have already worked the opacity into its alpha.
bool Renderer::AddProjectorToDevice(Object const *owner, GFXColor color)
{
    ObjectProjectorAttributes const *projector = owner->GetProjectorAttributes();
    return pDevice->AddProjector(owner->GetBoundingBox(), &owner->GetTransform().GetGlobalMatrixInv(),
                                 &projector->GetProjMatrix(), projector->GetClipMin(),
                                 projector->GetClipMax(),
                                 GFXMaterial::TextureMapType(projector->GetMapType()),
                                 projector->GetMapAsUnknown(), color, projector->GetBlendMode());
}

bool Renderer::SetupProjectors(Object *object, GFXMeshSubset *, unsigned short projectorMask)
{
    bool added = false;
    for (uint32_t i = 0; i < aVisibleProjectorObjects.GetCount(); ++i) {
        Object const *owner = aVisibleProjectorObjects[i];
        ObjectProjectorAttributes const *projector = owner->GetProjectorAttributes();
        if (projector == nullptr || !projector->DoAffectObjects() ||
            (projector->GetClipMask().GetBits() & projectorMask) == 0)
            continue;
        // A projector's scope flags are tests of their own: with both set,
        // both apply (lights have a combined scope instead).
        if ((projector->DoAffectParentOnly() && !RendererSetupInScope(owner, object, true, false)) ||
            (projector->DoAffectGroupOnly() && !RendererSetupInScope(owner, object, false, true)))
            continue;
        // The box test comes first as the cheaper one; the frustum test then drops objects inside
        // the projector's box but outside its beam.
        if (!object->GetBoundingBox().Intersect(owner->GetBoundingBox()) ||
            !projector->GetFrustum().IntersectFast(object->GetBoundingBox()))
            continue;
        GFXColor color = projector->GetColor();
        // Changes a local copy, so the projector keeps its own alpha: opacity 0.5 with alpha 0.8
        // gives 0.4.
        color.SetAF(aProjectorOpacities[i] * color.GetAF());
        // The call stands left of the || so that it runs for every projector. The other way round,
        // the first success would keep the rest from being added.
        added = AddProjectorToDevice(owner, color) || added;
    }
    return added;
}

uint8_t Renderer::ProjectorTerrainAlpha(float opacity, GFXColor color)
{
    // The product is cut to a whole number, not rounded: opacity 0.5 with alpha 1 gives 127.5 and
    // so 127. The clamp keeps values outside 0 to 255 from wrapping in the byte.
    float const alpha = opacity * color.GetAF() * 255.0f;
    return uint8_t(Math::Clamp(float(int32_t(alpha)), 0.0f, 255.0f));
}

bool Renderer::SetupProjectors(Box const &box)
{
    bool added = false;
    for (uint32_t i = 0; i < aVisibleProjectorObjects.GetCount(); ++i) {
        Object const *owner = aVisibleProjectorObjects[i];
        ObjectProjectorAttributes const *projector = owner->GetProjectorAttributes();
        if (projector == nullptr || !projector->DoAffectTerrain() ||
            !owner->GetBoundingBox().Intersect(box) || !projector->GetFrustum().IntersectFast(box))
            continue;
        GFXColor color = projector->GetColor();
        color.SetA8(ProjectorTerrainAlpha(aProjectorOpacities[i], color));
        added = AddProjectorToDevice(owner, color) || added;
    }
    return added;
}

bool Renderer::SetupFog(Object *camera)
{
    // An offscreen pass brings its own fog, which ReflectionSetPassFog has set by then.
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
    // Repeats for the renderer the values just given to the device; the two sets must stay in
    // step.
    SetPassFog(pScene->UseDistanceFog(), pScene->UseHeightFog(), pScene->UseModulatedDistanceAndHeightFog(),
               pScene->GetHeightFogLevel(), pScene->GetHeightFogDensityFactor(),
               pScene->GetDistanceFogStart());
    return true;
}

} // namespace Tovarin::EngineCore
