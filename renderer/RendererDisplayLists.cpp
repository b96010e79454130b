/*
 * For each view, the scene's objects are filtered by visibility, sector, frustum, distance fade
 * and occlusion into lists of shapes, effects, lights and projectors; shapes and effects are then
 * broken down into sorted drawing lists. SetupDisplayLists does the gathering and calls the three
 * Sort steps itself, since they work from the lists it has just filled. Lights and their records,
 * like projectors and their opacities, are arrays matched by index and must change together. The
 * main view alone feeds the occlusion manager and adds shadow casters and receivers. oFrustum is
 * read but not computed here, so it has to match the camera beforehand.
 */
#include "renderer/Renderer.h"

#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"

#include <algorithm>

namespace Tovarin::EngineCore {

// ---------------------------------------------------------------------------
// Sort orders

namespace RenderInfoOrder {

namespace {

// -1 when a's key comes first, 1 when b's does, 0 when they tie.
template <class T> int RenderInfoAscending(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }
template <class T> int RenderInfoDescending(T a, T b) { return RenderInfoAscending(b, a); }

int RenderInfoObjectThenSubset(RenderInfo const &a, RenderInfo const &b)
{
    // Subsets of one object share their distance, so ties are common. The object's address keeps
    // them together and the subset index then puts them in mesh order.
    if (int c = RenderInfoAscending(a.pObject, b.pObject))
        return c;
    return RenderInfoAscending(a.iSubset, b.iSubset);
}

} // namespace

// With material ahead of distance, subsets of one material end up side by side within a priority,
// and only among themselves do they run from near to far.
bool OpaqueByMaterial(RenderInfo const &a, RenderInfo const &b)
{
    int c = RenderInfoDescending(a.iPriority, b.iPriority);
    if (c == 0)
        c = RenderInfoAscending(a.pMaterial, b.pMaterial);
    if (c == 0)
        c = RenderInfoAscending(a.fDistance, b.fDistance);
    if (c == 0)
        c = RenderInfoObjectThenSubset(a, b);
    return c < 0;
}

// Nearest first within a priority, the usual order for letting the depth test reject what lies
// behind.
bool Opaque(RenderInfo const &a, RenderInfo const &b)
{
    int c = RenderInfoDescending(a.iPriority, b.iPriority);
    if (c == 0)
        c = RenderInfoAscending(a.fDistance, b.fDistance);
    if (c == 0)
        c = RenderInfoObjectThenSubset(a, b);
    return c < 0;
}

// Farthest first, because blending needs what lies behind to be there already. Priority still
// outranks distance: a near surface of priority 5 comes before a far one of priority 3.
bool Transparent(RenderInfo const &a, RenderInfo const &b)
{
    int c = RenderInfoDescending(a.iPriority, b.iPriority);
    if (c == 0)
        c = RenderInfoDescending(a.fDistance, b.fDistance);
    if (c == 0)
        c = RenderInfoObjectThenSubset(a, b);
    return c < 0;
}

// Farthest first, as for transparent shapes, but without a subset to break the last tie. Two
// emitters of one object with the same priority compare as equal, which std::sort allows.
bool Particles(RenderInfo const &a, RenderInfo const &b)
{
    int c = RenderInfoDescending(a.iPriority, b.iPriority);
    if (c == 0)
        c = RenderInfoDescending(a.fDistance, b.fDistance);
    if (c == 0)
        c = RenderInfoAscending(a.pObject, b.pObject);
    return c < 0;
}

// Trail records are made without a distance, so none is compared. SortSfxObjects gives each trail
// the same priority, which leaves the object's address to decide and keeps an object's trails
// together.
bool Trails(RenderInfo const &a, RenderInfo const &b)
{
    int c = RenderInfoDescending(a.iPriority, b.iPriority);
    if (c == 0)
        c = RenderInfoAscending(a.pObject, b.pObject);
    return c < 0;
}

} // namespace RenderInfoOrder

namespace {

// Opacities and fade factors this close to zero count as invisible.
constexpr float kRendererListsEpsilon = 1e-6f;
// Just short of 1, so that rounding in a product such as opacity times clip factor does not turn
// an opaque shape into a transparent one.
constexpr float kRendererListsAlmostOne = 0.999999f;
// Overrides that still let a subset join a batch: the base map's UV offset
// and scale.
constexpr uint16_t kRendererListsBatchableOverrides =
    GFXMeshInstance::kOverrideBaseMapUVOffset | GFXMeshInstance::kOverrideBaseMapUVScale;
// The material's texture effect that needs its own tangent space.
constexpr uint8_t kRendererListsTangentEffect = 10;
// The sortable lights at most.
constexpr uint32_t kRendererListsMaxSortedLights = 128;

// Visible itself and, with a parent, its parent too; a model, when any,
// is ready.
bool RendererListsIsShown(Object const *object)
{
    if (!object->IsVisible())
        return false;
    Object const *parent = object->GetParent();
    if (parent != nullptr && !parent->IsVisible())
        return false;
    return object->IsReady();
}

// The first factor up the parent chain of an object that uses distance
// clipping; 1 without any.
float RendererListsClipFactor(Object const *object)
{
    // The nearest factor wins and nothing is multiplied: if the object has no clipping, its parent
    // fades to 0.5 and its grandparent to 0.2, the result is 0.5.
    for (Object const *o = object; o != nullptr; o = o->GetParent())
        if (o->UseDistanceClipping())
            return o->GetDistanceClippingFadeOpacity();
    return 1.0f;
}

// The record the device lights with: the type, the attenuation flags at
// their own bit positions, the direction or position, 1 / range and the
// colour faded by the clip factor.
GFXLight RendererListsLightRecord(ObjectLightAttributes const &light, Vector3 const &vector, float clipFactor)
{
    constexpr uint32_t kFlags = ObjectLightAttributes::kFlagOnlyAttenuation |
                                ObjectLightAttributes::kFlagStrongerAttenuation |
                                ObjectLightAttributes::kFlagForcePerVertex;
    GFXLight record;
    record.iType = light.IsDirectional() ? GFXLight::kTypeDirectional : GFXLight::kTypePoint;
    record.iFlags = uint16_t(light.GetFlags() & kFlags);
    // For a directional light this field carries the direction; iType tells which reading applies.
    record.vPosition = vector;
    record.fInverseRange = Math::InvIfNotNull(light.GetRange());
    record.oColor = light.GetColor() * clipFactor;
    return record;
}

Vector3 RendererListsCameraPosition(Object const *camera)
{
    return camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
}

} // namespace

// ---------------------------------------------------------------------------
// Frustum tests

bool Renderer::IsDistanceClipped(Object const *object)
{
    // Unlike RendererListsClipFactor, this looks at the whole chain: one ancestor faded to zero
    // hides the object, even when a nearer one is still at 0.5.
    for (Object const *o = object; o != nullptr; o = o->GetParent())
        if (o->UseDistanceClipping() && o->GetDistanceClippingFadeOpacity() < kRendererListsEpsilon)
            return true;
    return false;
}

bool Renderer::IsInFrustum(Object const *object) const
{
    // The sector test is a quick way out before the object's own test. It is passed over for an
    // object without a sector or a scene without a sector manager.
    SceneSectorManager const *sectors = pScene != nullptr ? pScene->GetSectorManager() : nullptr;
    if (object->GetSector() != Object::kNoSector && sectors != nullptr &&
        !sectors->IsSectorMarkedInFrustum(object->GetSector()))
        return false;
    return object->IsInFrustum(oFrustum);
}

bool Renderer::IsInFrustum(GFXMeshSubset const *subset, Transform const &transform) const
{
    // A centre inside the frustum settles the matter with one transformed point. Only otherwise
    // are the eight corners worked out.
    Box const &box = subset->GetBoundingBox();
    Vector3 center = (box.GetMin() + box.GetMax()) * 0.5f;
    transform.LocalToGlobal(center, true, true, true, true);
    if (oFrustum.IsInside(center))
        return true;
    Box global;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the minimum or maximum on one axis: i = 5 has bits 1 and 4 set,
        // which gives maximum x, minimum y and maximum z.
        Vector3 corner((i & 1) != 0 ? box.GetMax().x : box.GetMin().x,
                       (i & 2) != 0 ? box.GetMax().y : box.GetMin().y,
                       (i & 4) != 0 ? box.GetMax().z : box.GetMin().z);
        transform.LocalToGlobal(corner, true, true, true, true);
        // The first corner starts the box, so that whatever a default Box holds does not widen it.
        if (i == 0)
            global = Box(corner, corner);
        else
            global.AddPoint(corner);
    }
    // The global box encloses the turned local one and may be larger, so a subset slightly outside
    // can still pass; that costs a draw but loses nothing visible.
    return oFrustum.IntersectFast(global);
}

// ---------------------------------------------------------------------------
// Gathering

bool Renderer::SetupDisplayLists(Object *camera, bool mainView)
{
    // All gathering lists are emptied before the early return below, so a pass without a scene or
    // camera ends with empty lists instead of the last pass's objects.
    aVisibleShapeObjects.RemoveAll(false);
    aVisibleSfxObjects.RemoveAll(false);
    aVisibleLightObjects.RemoveAll(false);
    aLightRecords.RemoveAll(false);
    aVisibleProjectorObjects.RemoveAll(false);
    aProjectorOpacities.RemoveAll(false);
    if (pScene == nullptr || camera == nullptr) {
        // The sorting steps empty the drawing lists, so nothing of an
        // earlier pass (maybe of a scene since released) is drawn.
        SortShapeObjects(nullptr);
        SortSfxObjects(nullptr);
        SortLightObjects(nullptr);
        return true;
    }
    ObjectCameraAttributes *cameraAttributes = camera->GetCameraAttributes();
    RendererOcclusionManager *occlusion = pOcclusionManager;
    // Results are collected before the loop starts to add new queries and to ask which objects are
    // occluded.
    if (mainView && occlusion != nullptr)
        occlusion->CollectResults(cameraAttributes);

    Vector3 const cameraPosition = RendererListsCameraPosition(camera);
    SceneSectorManager const *sectors = pScene->GetSectorManager();
    // The camera's sector stays kNoSector when there are no sectors or the camera is outside the
    // area they cover. The count is tested first because sector 0 is read right after.
    uint32_t cameraSector = SceneSectorManager::kNoSector;
    if (sectors != nullptr && sectors->GetSectorCount() > 0 &&
        sectors->GetMaxArea().IsInside(cameraPosition) &&
        sectors->GetSectorBoundingBox(0).IsInside(cameraPosition))
        cameraSector = sectors->RecursivelyFindSector(0, cameraPosition);
    bool const hasSectors = sectors != nullptr && sectors->GetSectorCount() > 0;

    // Outside the reflection and refraction passes both flags are off and nothing is excluded.
    auto excluded = [this](Object const *object) {
        return (bReflectionPass && !object->IsReflectable()) || (bRefractionPass && !object->IsRefractable());
    };
    // An object whose box holds the camera gets no new query, though the occluded test below may
    // still ask the manager about it.
    auto query = [&](Object *object) {
        if (occlusion != nullptr && !object->GetBoundingBox().IsInside(cameraPosition))
            occlusion->AddQuery(cameraAttributes, object);
    };
    // This test applies in each view, not just the main one, so other views also use what the
    // manager knows for their camera attributes.
    auto occluded = [&](Object *object) {
        return object->IsOccludable() && occlusion != nullptr &&
               occlusion->IsOccluded(cameraAttributes, object);
    };

    uint32_t const count = pScene->GetObjectCount();
    for (uint32_t i = 0; i < count; ++i) {
        Object *object = pScene->GetObjectAt(i);
        if (object == nullptr || !RendererListsIsShown(object))
            continue;

        // A reflector as such enters no list here; the main view only issues its occlusion query.
        // The kind tests that follow are independent of each other, so one object can pass several
        // of them.
        if (mainView && object->IsKindOf(Object::kTypeReflector) && object->IsOccludable() &&
            !IsDistanceClipped(object) && IsInFrustum(object))
            query(object);

        if (object->IsKindOf(Object::kTypeShape) && !excluded(object)) {
            // The block is a lambda called on the spot, so that a return drops the object as a
            // shape only and the loop goes on to test its other kinds.
            [&] {
                // Sectors can rule a shape out only when both the camera and the shape have one.
                // Otherwise the shape goes on to the distance and frustum tests.
                if (object->IsOccludable() && hasSectors && cameraSector != SceneSectorManager::kNoSector &&
                    object->GetSector() != Object::kNoSector &&
                    !sectors->AreSectorsMutuallyVisible(cameraSector, object->GetSector()))
                    return;
                if (IsDistanceClipped(object))
                    return;
                ObjectShapeAttributes const *shape = object->GetShapeAttributes();
                GFXMeshInstance *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
                bool const hasMesh = instance != nullptr && instance->GetMesh() != nullptr;
                // This is true only with a mesh, so the tests after it can use instance without a
                // null check of their own. Opacity bars a shape from shadow work, not from the
                // visible list.
                bool const visibleOpacity = hasMesh && instance->GetOpacity() > kRendererListsEpsilon;
                bool const inFrustum = IsInFrustum(object);
                bool hidden = false;
                if (inFrustum) {
                    // A dynamic occluder is registered as something that hides others and gets no
                    // query here; the remaining occludable shapes get one.
                    if (mainView && hasMesh && instance->IsDynamicOccluder()) {
                        if (occlusion != nullptr)
                            occlusion->AddOccluder(cameraAttributes, object);
                    } else if (mainView && object->IsOccludable())
                        query(object);
                    hidden = occluded(object);
                    if (!hidden) {
                        // A shape without a mesh is listed as well, because it may have curves to
                        // draw.
                        aVisibleShapeObjects.Add(object);
                        if (mainView && pShadowManager != nullptr && visibleOpacity &&
                            instance->GetDynShadowReceiverCount() > 0)
                            pShadowManager->AddShadowReceiver(object);
                    }
                }
                // Casters are considered even outside the frustum or behind an occluder, since
                // their shadows may still fall into view. The instance's two ignore flags turn
                // this off case by case.
                if (mainView && pShadowManager != nullptr && visibleOpacity &&
                    instance->GetDynShadowCasterCount() > 0) {
                    bool const skip = (!inFrustum && instance->IgnoreShadowsWhenOutOfFrustum()) ||
                                      (inFrustum && hidden && instance->IgnoreShadowsWhenOccluded());
                    if (!skip)
                        pShadowManager->AddShadowCaster(object, instance->GetLightMask().GetBits(), false);
                }
            }();
        }

        if (object->IsKindOf(Object::kTypeSfx) && !excluded(object)) {
            [&] {
                ObjectSfxAttributes const *sfx = object->GetSfxAttributes();
                if (sfx == nullptr || !sfx->SomethingToActuallyDraw())
                    return;
                if (object->IsOccludable() && hasSectors &&
                    !sectors->AreSectorsMutuallyVisible(object->GetSector(), cameraSector))
                    return;
                if (IsDistanceClipped(object) || !IsInFrustum(object))
                    return;
                if (mainView && object->IsOccludable())
                    query(object);
                // Without an occlusion manager, or for an object that is not occludable, this test
                // lets the effect through.
                if (!occluded(object))
                    aVisibleSfxObjects.Add(object);
            }();
        }

        if (object->IsKindOf(Object::kTypeLight) && !excluded(object)) {
            [&] {
                ObjectLightAttributes const *light = object->GetLightAttributes();
                if (light == nullptr || !light->IsDynamic() || !light->IsActive() ||
                    IsDistanceClipped(object))
                    return;
                // A directional light has no place that could be in or out of view, so it skips
                // this test and the occlusion test below.
                if (!light->IsDirectional() && !IsInFrustum(object))
                    return;
                float const clipFactor = RendererListsClipFactor(object);
                // Written as a negation, so that a factor that is not a number is dropped along
                // with zero.
                if (!(clipFactor > 0.0f))
                    return;
                if (mainView && object->IsOccludable())
                    query(object);
                Vector3 vector;
                if (light->IsDirectional())
                    vector = object->GetTransform().GetDirection(Transform::kSpaceGlobal);
                else {
                    if (occluded(object))
                        return;
                    vector = object->GetTransform().GetTranslation(Transform::kSpaceGlobal);
                }
                // Object and record are added as a pair, with no way out between them, because
                // SortLightObjects reads both arrays with one index.
                aVisibleLightObjects.Add(object);
                aLightRecords.Add(RendererListsLightRecord(*light, vector, clipFactor));
                if (light->DoProjectShadows() && pShadowManager != nullptr)
                    pShadowManager->AddShadowLight(object);
            }();
        }

        if (object->IsKindOf(Object::kTypeProjector) && pDevice->GetCaps().projectors != 0 &&
            !excluded(object)) {
            ObjectProjectorAttributes const *projector = object->GetProjectorAttributes();
            float const clipFactor = RendererListsClipFactor(object);
            // A projector with no fade left, a colour whose packed value is zero or no map would
            // add nothing, so it is dropped before the costlier frustum test.
            if (projector != nullptr && clipFactor > 0.0f && projector->GetColor().GetR8G8B8A8() != 0 &&
                projector->GetMapType() != 0 && IsInFrustum(object)) {
                if (mainView && object->IsOccludable())
                    query(object);
                if (!occluded(object)) {
                    aVisibleProjectorObjects.Add(object);
                    // The fade is kept at the same index as its projector.
                    aProjectorOpacities.Add(clipFactor);
                }
            }
        }
    }

    // The sorting comes last, as these steps read the visible lists filled above.
    SortShapeObjects(camera);
    SortSfxObjects(camera);
    SortLightObjects(camera);
    return true;
}

// ---------------------------------------------------------------------------
// Sorting

void Renderer::SortShapeObjects(Object *camera)
{
    // The drawing lists are emptied before the camera test, so that a call with null serves to
    // clear them.
    aOpaqueShapes.RemoveAll(false);
    aTransparentShapes.RemoveAll(false);
    aCurves.RemoveAll(false);
    if (camera == nullptr)
        return;
    ObjectCameraAttributes const *cameraAttributes = camera->GetCameraAttributes();
    Vector3 const cameraPosition = RendererListsCameraPosition(camera);
    bool const interleaved = pDevice->GetCaps().interleavedMeshBuffers != 0;

    for (uint32_t k = 0; k < aVisibleShapeObjects.GetCount(); ++k) {
        Object *object = aVisibleShapeObjects[k];
        ObjectShapeAttributes const *shape = object->GetShapeAttributes();
        GFXMeshInstance *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        // Past this test shape is never null, because both a mesh and curves can only come from
        // one.
        if (mesh == nullptr && (shape == nullptr || !shape->HasCurves()))
            continue;
        // The distance is squared, which leaves the order unchanged, and measured to the object's
        // centre, so all its subsets share one value.
        float const distance = object->GetBoundingSphere().GetCenter().SqrDistTo(cameraPosition);
        // Without camera attributes the size is 0, which also keeps the dynamic index buffers
        // below from being updated.
        float const screenSize = cameraAttributes != nullptr
                                     ? cameraAttributes->ComputeScreenSize(object->GetBoundingBox())
                                     : 0.0f;
        float const clipFactor = RendererListsClipFactor(object);
        bool const skinned = mesh != nullptr && instance->HasSkinningData();
        bool const billboard =
            mesh != nullptr && (instance->IsPointBillboard() || instance->IsYAxisBillboard());
        Transform const &transform = object->GetTransform();

        // The shape's curves, drawn by their own pass.
        for (uint32_t c = 0; c < shape->GetCurveCount(); ++c)
            aCurves.Add(RenderInfo(object, shape->GetCurveAt(c), screenSize, clipFactor));

        for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i) {
            GFXMeshSubset *subset = mesh->GetSubsetAt(i);
            if (subset == nullptr)
                continue;
            GFXMaterial *material = instance->GetMaterial(i);
            GFXTexture *baseMap = instance->GetOverriddenBaseMapTexture(i, pDevice->GetAnimTime());
            GFXVertexBuffer *vb = interleaved ? instance->GetRuntimeInterleavedVB(i) : subset->GetVB();
            if (vb == nullptr || vb->GetVertexCount() == 0)
                continue;
            // Skinning and billboarding move vertices away from where the subset's stored box and
            // the object's transform would put them, so such subsets are not tested against that
            // box.
            if (!skinned && !billboard && !IsInFrustum(subset, transform))
                continue;
            // The default material may itself be null, which is why the tests below still check
            // for it.
            if (material == nullptr)
                material = pDefaultMaterial;
            // From a screen size of 1 up, the index buffer is rebuilt for the current frustum, and
            // a subset left without indices is dropped. Smaller shapes skip the update and stay in
            // the list.
            if (instance->HasRuntimeDynamicIBs() && instance->HasRuntimeDynamicIB(i) && screenSize >= 1.0f) {
                if (!instance->UpdateRuntimeDynamicIB(i, oFrustum, &transform.GetGlobalMatrixInv(),
                                                      &transform.GetGlobalMatrix()) ||
                    instance->GetRuntimeDynamicIB(i) == nullptr ||
                    instance->GetRuntimeDynamicIB(i)->GetIndexCount() == 0)
                    continue;
            }
            uint16_t const overrides = instance->GetOverriddenMaterialParameterFlags(i);
            uint8_t const format = uint8_t(vb->GetVertexFormat());
            // The vertex limit is the one AddToCurrentBatch counts on for its headroom. A fading
            // object stays out, and so does a subset with a separate light map vertex buffer.
            bool batchable = vb->GetVertexCount() <= iBatchMaxVertexCount &&
                             (format == 1 || format == 15 || format == 17 || format == 18) && !skinned &&
                             !(clipFactor <= kRendererListsAlmostOne) &&
                             !(instance->HasLightMap(i) && instance->GetLightMapVB(i) != nullptr);
            // AddToCurrentBatch copies only position, normal, colour and the first UV set, and
            // moves the geometry out of local space, so materials that need more than that cannot
            // join. Base map offset and scale overrides may join because that method works them
            // into the UVs.
            if (batchable && material != nullptr)
                batchable = !material->HasNormalMap() && !material->HasNormalMapTextureClip() &&
                            !material->IsDynLightingReceiver() &&
                            material->GetTextureEffectType() != kRendererListsTangentEffect &&
                            !material->UseLocalSpaceTexGen() &&
                            (overrides == 0 || ((overrides & ~kRendererListsBatchableOverrides) == 0 &&
                                                !material->HasEffectMap0Modifier()));
            // Any one cause is enough. Opacity 1 with a clip factor of 0.5 makes the subset
            // transparent, while an overridden opacity of 0.4 counts only if its factor is above
            // zero.
            bool transparent =
                instance->GetOpacity() * clipFactor < kRendererListsAlmostOne ||
                (material != nullptr && material->UseColorOrAlphaBlending()) ||
                (baseMap != nullptr && baseMap->HasAlphaChannel()) ||
                (overrides != 0 && instance->GetOverriddenOpacityFactor(i) > kRendererListsEpsilon &&
                 instance->GetOverriddenOpacity(i) < kRendererListsAlmostOne);
            uint16_t const materialPriority = material != nullptr ? material->GetPriority() : 0;
            bool const hasColorVB = instance->HasColorVB(i);
            // The added 256 moves dynamic occluders forward among opaque shapes: one with material
            // priority 10 sorts as 266, ahead of an ordinary shape with priority 200. Transparent
            // shapes get no such lift.
            if (transparent)
                aTransparentShapes.Add(RenderInfo(object, instance, format, i, material, materialPriority,
                                                  distance, screenSize, clipFactor, batchable, hasColorVB));
            else
                aOpaqueShapes.Add(
                    RenderInfo(object, instance, format, i, material,
                               uint16_t((instance->IsDynamicOccluder() ? 256 : 0) + materialPriority),
                               distance, screenSize, clipFactor, batchable, hasColorVB));
        }
    }
    // Both orders start with priority; the device's capability decides whether material or
    // distance comes next.
    std::sort(aOpaqueShapes.GetData(), aOpaqueShapes.GetData() + aOpaqueShapes.GetCount(),
              pDevice->GetCaps().alternateShapeSort != 0 ? RenderInfoOrder::OpaqueByMaterial
                                                         : RenderInfoOrder::Opaque);
    std::sort(aTransparentShapes.GetData(), aTransparentShapes.GetData() + aTransparentShapes.GetCount(),
              RenderInfoOrder::Transparent);
}

void Renderer::SortSfxObjects(Object *camera)
{
    aParticlesBeforeOcean.RemoveAll(false);
    aParticlesAfterOcean.RemoveAll(false);
    aTrailsBeforeOcean.RemoveAll(false);
    aTrailsAfterOcean.RemoveAll(false);
    if (camera == nullptr)
        return;
    Vector3 const cameraPosition = RendererListsCameraPosition(camera);
    // Effects on the far side of an ocean that refracts the frame buffer
    // are drawn before it, so that they show through the water.
    bool const oceanSplit =
        pScene != nullptr && pScene->HasOcean() && pScene->GetOceanUseFramebufferForRefraction();
    float const oceanHeight = oceanSplit ? pScene->GetOceanWavesMeanHeight() : 0.0f;
    // A camera exactly at the water's height counts as below it. Without the split this value goes
    // unused and the effects all land in the lists after the ocean.
    bool const cameraAbove = cameraPosition.y > oceanHeight;

    for (uint32_t k = 0; k < aVisibleSfxObjects.GetCount(); ++k) {
        Object *object = aVisibleSfxObjects[k];
        ObjectSfxAttributes const *sfx = object->GetSfxAttributes();
        float const clipFactor = RendererListsClipFactor(object);
        if (sfx == nullptr || !(clipFactor > kRendererListsEpsilon))
            continue;
        Vector3 const center = object->GetBoundingSphere().GetCenter();
        float const distance = center.SqrDistTo(cameraPosition);
        // With the water at 10 and the camera at 15, an effect centred at 8 is on the other side
        // and one at 12 is not. An effect centred exactly at the water's height goes after the
        // ocean.
        bool const otherSide = oceanSplit && (cameraAbove ? center.y < oceanHeight : center.y > oceanHeight);
        for (uint32_t e = 0; e < sfx->GetParticleEmitterCount(); ++e) {
            GFXParticleSystemInstance *emitter = sfx->GetParticleEmitterAt(e);
            // Both tests are per emitter, so one object can have some emitters listed and others
            // left out.
            if (emitter->GetParticleAliveCount() > 0 && emitter->GetOpacity() > kRendererListsEpsilon) {
                GFXParticleSystem const *system = emitter->GetParticleSystem();
                uint16_t const priority = system != nullptr ? system->GetPriority() : 127;
                (otherSide ? aParticlesBeforeOcean : aParticlesAfterOcean)
                    .Add(RenderInfo(object, emitter, priority, distance, clipFactor));
            } else {
                // An emitter that is not listed has its rendering time updated here instead, and
                // the same goes for trails below.
                emitter->UpdateRenderingTime();
            }
        }
        for (uint32_t t = 0; t < sfx->GetPolygonTrailCount(); ++t) {
            GFXPolygonTrailInstance *trail = sfx->GetPolygonTrailAt(t);
            if (trail->GetSegmentAliveCount() > 0 && trail->GetOpacity() > kRendererListsEpsilon)
                (otherSide ? aTrailsBeforeOcean : aTrailsAfterOcean)
                    .Add(RenderInfo(object, trail, 127, clipFactor));
            else
                trail->UpdateRenderingTime();
        }
    }
    std::sort(aParticlesBeforeOcean.GetData(),
              aParticlesBeforeOcean.GetData() + aParticlesBeforeOcean.GetCount(), RenderInfoOrder::Particles);
    std::sort(aParticlesAfterOcean.GetData(),
              aParticlesAfterOcean.GetData() + aParticlesAfterOcean.GetCount(), RenderInfoOrder::Particles);
    std::sort(aTrailsBeforeOcean.GetData(), aTrailsBeforeOcean.GetData() + aTrailsBeforeOcean.GetCount(),
              RenderInfoOrder::Trails);
    std::sort(aTrailsAfterOcean.GetData(), aTrailsAfterOcean.GetData() + aTrailsAfterOcean.GetCount(),
              RenderInfoOrder::Trails);
}

void Renderer::SortLightObjects(Object *camera)
{
    uint32_t const count = aLightRecords.GetCount();
    // If a material can take all the lights, their order does not matter and the gathering order
    // stays.
    if (iMaxLightsPerMaterial >= count || camera == nullptr)
        return;
    // Only the first 128 lights are sorted, which bounds the array on the stack. Of 200 lights,
    // the last 72 stay behind them in gathering order, however near they are.
    uint32_t const sorted = std::min(count, kRendererListsMaxSortedLights);
    Vector3 const cameraPosition = RendererListsCameraPosition(camera);
    struct Entry
    {
        float fDistance;
        Object *pObject;
        GFXLight oRecord;
    };
    Entry entries[kRendererListsMaxSortedLights];
    for (uint32_t i = 0; i < sorted; ++i) {
        Object *object = aVisibleLightObjects[i];
        ObjectLightAttributes const *light = object->GetLightAttributes();
        // Directional lights get distance 0 and so come ahead of the point lights, whose distance
        // is squared.
        bool const directional = light != nullptr && light->IsDirectional();
        entries[i] = Entry{
            directional
                ? 0.0f
                : object->GetTransform().GetTranslation(Transform::kSpaceGlobal).SqrDistTo(cameraPosition),
            object, aLightRecords[i]};
    }
    // The address breaks ties, for instance among several directional lights, so that their order
    // does not change between frames while the objects live.
    std::sort(entries, entries + sorted, [](Entry const &a, Entry const &b) {
        if (a.fDistance != b.fDistance)
            return a.fDistance < b.fDistance;
        return a.pObject < b.pObject;
    });
    // Both arrays are written back from the same entry, which keeps each record at the index of
    // its light.
    for (uint32_t i = 0; i < sorted; ++i) {
        aVisibleLightObjects[i] = entries[i].pObject;
        aLightRecords[i] = entries[i].oRecord;
    }
}

} // namespace Tovarin::EngineCore
