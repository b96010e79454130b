/*
 * Collects a frame's shadow casters, receivers and lights, turns them into shadow sources and runs
 * the frame that draws them. PrepareShadows resets the manager, takes over the scene's limits and
 * adds the terrain chunks; the Add methods fill the same lists with other objects. Draw then works
 * in a fixed order, since each step reads what the last one left in the manager's members:
 * receiver box, caster sizes, lights, sources, buffers, receiver entries. A point light can give
 * one source per face, a directional light one cascaded source. Each source has its own casters
 * and receiver keys, and its maps are drawn just before its receivers.
 */
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Receiver subsets with an effective opacity below this get no shadow drawn on them.
constexpr float kShadowSourcesEpsilon = 1e-6f;
// How far a shadow is followed from its caster along the light.
constexpr float kShadowSourcesReach = 1000.0f;
// An empty box that the first extension replaces.
constexpr float kShadowSourcesEmptyBox = 999999.0f;
constexpr uint8_t kShadowSourcesDriver8 = 8;
// Receiver keys hold the receiver index above the subset index.
constexpr uint32_t kShadowSourcesKeyShift = 16;
// Both halves of a key have 16 bits, so 65535 is the highest receiver or subset index that fits.
// Without this limit a larger subset index would spill into the receiver's half.
constexpr uint32_t kShadowSourcesMaxKeyed = 0x10000;

// The minimum lies above the maximum on purpose: the first box added replaces both. If none is
// added the box stays inverted, which is why the methods that start from it report an empty list
// as false.
Box ShadowSourcesEmptyBox()
{
    return Box(Vector3(kShadowSourcesEmptyBox, kShadowSourcesEmptyBox, kShadowSourcesEmptyBox),
               Vector3(-kShadowSourcesEmptyBox, -kShadowSourcesEmptyBox, -kShadowSourcesEmptyBox));
}

// Null at any step of the chain gives null, so callers need just one test. The sort in
// BuildShadowCasterList relies on that.
GFXMeshInstance *ShadowSourcesInstance(Object const *object)
{
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

// Prefers the shape's box, because the object's own box also holds what else it carries; that one
// is used only when there is no shape. The object must not be null, and the reference is good only
// as long as the object's box is.
Box const &ShadowSourcesShapeBox(Object const *object)
{
    ObjectShapeAttributes const *shape = object->GetShapeAttributes();
    return shape != nullptr ? shape->GetBoundingBox() : object->GetBoundingBox();
}

// Makes the same choice as for the box, so a sphere test followed by a box test looks at the same
// thing.
Sphere const &ShadowSourcesShapeSphere(Object const *object)
{
    ObjectShapeAttributes const *shape = object->GetShapeAttributes();
    return shape != nullptr ? shape->GetBoundingSphere() : object->GetBoundingSphere();
}

// Whether the light's scope reaches the caster: its parent, the group its
// parent heads, both, or everything.
bool ShadowSourcesInScope(ObjectLightAttributes const *light, Object const *lightObject, Object const *caster)
{
    // A light without a parent gives false for both, so with any of the three limits set it has no
    // casters. The limits are tried in turn and the first one set decides.
    Object const *parent = lightObject->GetParent();
    bool const isParent = parent != nullptr && parent == caster;
    bool const inGroup = parent != nullptr && parent->IsAncestorOf(caster);
    if (light->DoAffectParentOnly())
        return isParent;
    if (light->DoAffectGroupOnly())
        return inGroup;
    if (light->DoAffectGroupAndParentOnly())
        return isParent || inGroup;
    return true;
}

// The plane through the eye and the directions to two corners, facing the
// side their cross product points to.
Plane ShadowSourcesEdgePlane(Vector3 const &eye, Vector3 const &first, Vector3 const &second)
{
    Vector3 normal = (first - eye).Normalized().CrossProduct((second - eye).Normalized());
    normal.Normalize();
    // The offset makes the plane pass through the eye: for an eye at (0, 0, 5) and a normal of (0,
    // 0, 1) it is -5, and the eye itself gives 5 - 5 = 0. Swapping the two corners turns the
    // normal round and with it the side that counts as inside.
    return Plane(normal, -normal.DotProduct(eye));
}

} // namespace

// ---------------------------------------------------------------------------
// The frame's input lists

void RendererShadowManager::AddShadowCaster(Object *object, unsigned short lightMask, bool terrain)
{
    // While shadows are disabled nothing is gathered, here or in the two methods below.
    if (!bEnabled)
        return;
    ShadowCaster caster;
    caster.pObject = object;
    // BuildShadowCasterList compares this mask with each light's clip mask. The caster's screen
    // size is not known yet; PrepareShadowCasters fills it in.
    caster.oLightMask = BitField16(lightMask);
    caster.bTerrain = terrain;
    aCasters.Add(caster);
}

void RendererShadowManager::AddShadowReceiver(Object *object)
{
    if (bEnabled)
        aReceivers.Add(object);
}

void RendererShadowManager::AddShadowLight(Object *light)
{
    if (bEnabled)
        aLights.Add(light);
}

// Starts the shadow lists of a frame. Having nothing to do, for want of an enabled manager, a
// scene, a terrain or a camera, counts as success. The reset comes first, before the limits and
// chunks of this frame go in.
bool Renderer::PrepareShadows(Object *camera)
{
    if (pShadowManager == nullptr || !pShadowManager->IsEnabled())
        return true;
    pShadowManager->Reset();
    if (pScene == nullptr)
        return true;
    // Read from the scene on each call, so a change there takes effect with the next frame. The
    // screen size drops small casters, the clip distance shortens the view in Draw, and the fade
    // distance is used when receivers are drawn.
    pShadowManager->SetClipScreenSize(pScene->GetClipShadowScreenSize());
    pShadowManager->SetClipDistance(pScene->GetShadowClipDistance());
    pShadowManager->SetFadeDistance(pScene->GetShadowFadeDistance());

    Terrain *terrain = pScene->GetTerrain();
    if (terrain == nullptr || camera == nullptr)
        return true;
    Vector3 const eye = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    SceneSectorManager const *sectors = pScene->GetSectorManager();
    // Stays at kNoSector when the scene has no sectors or the eye is outside their area.
    uint32_t cameraSector = SceneSectorManager::kNoSector;
    if (sectors != nullptr && sectors->GetSectorCount() > 0 && sectors->GetMaxArea().IsInside(eye))
        cameraSector = sectors->RecursivelyFindSector(0, eye);
    bool const receives = terrain->IsDynamicShadowReceiver();
    bool const casts = terrain->IsDynamicShadowCaster();
    if (!receives && !casts)
        return true;

    // The chunks that the terrain pass draws: the chunk tree's active nodes
    // (the terrain's own sorted chunks are only gathered for its plants).
    TerrainChunkTree const &tree = terrain->GetChunkTree();
    for (uint32_t k = 0; k < tree.GetActiveNodeCount(); ++k) {
        Object *object = tree.GetActiveNodeObjectAt(k);
        GFXMeshInstance *instance = ShadowSourcesInstance(object);
        if (instance == nullptr || instance->GetMesh() == nullptr)
            continue;
        // Only receivers have to be visible to the camera. Casters are added without this test,
        // since a chunk outside the view can still throw its shadow into it; IsShadowInsideFrustum
        // decides on that later, light by light.
        if (receives &&
            (sectors == nullptr || sectors->AreSectorsMutuallyVisible(object->GetSector(), cameraSector)) &&
            IsInFrustum(object))
            pShadowManager->AddShadowReceiver(object);
        if (casts)
            pShadowManager->AddShadowCaster(object, instance->GetLightMask().GetBits(), true);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The shadow frame

bool RendererShadowManager::Draw(Object *camera)
{
    GFXDevice *device = GetDevice();
    Scene *scene = pRenderer != nullptr ? pRenderer->GetCurrentScene() : nullptr;
    ObjectCameraAttributes const *attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // A list left empty ends the frame here, because a shadow needs a caster, a receiver and a
    // light. Nothing on the device has been changed yet, so there is nothing to put back.
    if (!bEnabled || device == nullptr || !device->GetCaps().hardwareRendering ||
        !device->GetCaps().shadowCompare || aCasters.IsEmpty() || aReceivers.IsEmpty() || aLights.IsEmpty() ||
        attributes == nullptr)
        return false;
    // A white shadow cannot be seen.
    GFXColor const ambient = scene != nullptr ? scene->GetShadowAmbientColor() : GFXColor();
    // The mask drops the alpha in the lowest byte, so white is recognised whatever its alpha is.
    if (scene == nullptr || (ambient.GetR8G8B8A8() & 0xFFFFFF00u) == 0xFFFFFF00u)
        return false;

    // Kept as members because the later steps, in the drawing passes too, read the camera from
    // here and do not get it passed.
    pCamera = camera;
    oCameraFrustum = attributes->GetFrustum();
    vCameraPosition = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    vCameraDirection = camera->GetTransform().GetDirection(Transform::kSpaceGlobal);
    float const clipMin = attributes->GetClipMin();
    float const clipMax = attributes->GetClipMax();
    // With a near distance of 0.1 and a clip distance of 100 this is 100.1, or 50 if the camera's
    // own far distance is 50.
    float const reach = std::min(clipMax, clipMin + fClipDistance);
    oShadowViewFrustum = oCameraFrustum;
    // The far plane is pulled in to that reach and faces back to the camera. Casters are tested
    // against this shortened volume, so shadows that would fall only beyond it cost nothing.
    oShadowViewFrustum.SetPlane(Frustum::Far,
                                Plane(-vCameraDirection, vCameraPosition + vCameraDirection * reach));

    if (!SetupBestShadowingMethod())
        return false;

    // Taken before the preparation, so the restore at the end fits every way the following steps
    // can go.
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    GFXViewport const viewport = target != nullptr ? target->GetViewport() : GFXViewport();
    Matrix44 view;
    Matrix44 viewInverse;
    Matrix44 projection;
    device->GetViewMatrix(view);
    device->GetViewMatrixInv(viewInverse);
    device->GetProjMatrix(projection);

    // The first false ends the chain. The order matters: the caster lists built in
    // PrepareShadowSources read the screen sizes set before, and that method uses the light
    // attributes unchecked, because BuildShadowLightList has removed lights without them.
    bool ok = ComputeShadowReceiversBoundingBox() && PrepareShadowCasters() && BuildShadowLightList() &&
              PrepareShadowSources();
    if (ok) {
        // The density never goes below 0.001, so shadows get some fog even in a scene without any.
        float const density = scene->UseDistanceFog() ? scene->GetFogDensity() : 0.001f;
        device->SetFogDensity(std::max(density, 0.001f), clipMin, clipMax);
        device->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        device->EnableFog(false);
        device->EnableHeightFog(false);
        device->EnableDistanceFog(true);
        device->EnableModulatedFog(false);
        device->RemoveAllLights();
        device->SetShadowAmbient(ambient);

        // Once for the frame and before the first source, since the amounts of all sources gather
        // in the same alpha channel.
        ok = PrepareSoftShadows();
        if (ok) {
            for (uint32_t s = 0; s < iSourceCount; ++s) {
                // A source with one map draws map 0 directly; a cascaded one leaves its maps to
                // CSM_Draw.
                bool const drawn =
                    aSources[s].iMethod == kMethodSingleMap ? DrawShadowCasters(s, 0) : CSM_Draw(s);
                // A failure is remembered without ending the loop, and the receivers are drawn
                // even if the casters failed, so one bad source does not take the others' shadows
                // away.
                ok = drawn && ok;
                ok = DrawShadowReceivers(s) && ok;
            }
            ok = ApplySoftShadows(clipMin, clipMax) && ok;
        }
        // The scene's own density without the lower limit, so what is drawn later is not fogged by
        // the shadow settings.
        device->SetFogDensity(scene->GetFogDensity(), clipMin, clipMax);
        device->SetFogColor(scene->GetFogColor());
    }

    // Reached after a failed preparation as well, so the caller gets its matrices and viewport
    // back in both cases.
    device->SetViewMatrix(view, &viewInverse);
    device->SetProjMatrix(projection);
    if (target != nullptr)
        target->SetViewport(viewport);
    return ok;
}

bool RendererShadowManager::ComputeShadowReceiversBoundingBox()
{
    oReceiversBox = ShadowSourcesEmptyBox();
    for (uint32_t i = 0; i < aReceivers.GetCount(); ++i)
        oReceiversBox.Extend(ShadowSourcesShapeBox(aReceivers[i]));
    return !aReceivers.IsEmpty();
}

bool RendererShadowManager::ComputeShadowCastersBoundingBox(uint32_t source)
{
    // There is one casters box for all sources, and it holds the one computed last. The source's
    // caster list has to be built before this call.
    oCastersBox = ShadowSourcesEmptyBox();
    Array<Object *> const &casters = aSources[source].aCasters;
    for (uint32_t i = 0; i < casters.GetCount(); ++i)
        oCastersBox.Extend(ShadowSourcesShapeBox(casters[i]));
    return !casters.IsEmpty();
}

bool RendererShadowManager::PrepareShadowCasters()
{
    ObjectCameraAttributes const *attributes = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    // The objects' own boxes are measured here, not those of their shapes. Without camera
    // attributes the size is 0, which BuildShadowCasterList drops as soon as the scene sets a
    // limit above 0.
    for (uint32_t i = 0; i < aCasters.GetCount(); ++i)
        aCasters[i].fScreenSize = attributes != nullptr
                                      ? attributes->ComputeScreenSize(aCasters[i].pObject->GetBoundingBox())
                                      : 0.0f;
    return !aCasters.IsEmpty();
}

bool RendererShadowManager::BuildShadowLightList()
{
    // Counts down, so that removing an entry only moves those already looked at.
    for (uint32_t i = aLights.GetCount(); i-- > 0;) {
        ObjectLightAttributes const *light = aLights[i]->GetLightAttributes();
        if (light == nullptr) {
            aLights.RemoveAt(i, 1);
            continue;
        }
        Vector4 const &r = light->GetDynamicShadowsViewSpaceClipRect();
        // x and y are the low edges, z and w the high ones, and the screen runs from -1 to 1. A
        // rectangle of (1.2, -0.5, 1.8, 0.5) starts right of the screen, so its light is dropped.
        if (r.x >= 1.0f || r.y >= 1.0f || r.z <= -1.0f || r.w <= -1.0f)
            aLights.RemoveAt(i, 1);
    }
    return !aLights.IsEmpty();
}

// ---------------------------------------------------------------------------
// Sources

Vector4 RendererShadowManager::TurnClipRect(Vector4 const &r, int16_t rotation)
{
    // A quarter turn takes a point (x, y) to (y, -x). Negating swaps low and high edges, so they
    // change places to keep x below z and y below w: at 90 degrees (-0.5, 0, 0.5, 1) becomes (0,
    // -0.5, 1, 0.5). The grouped cases are the same turn a full circle apart; other angles, 0
    // among them, leave the rectangle as it is.
    switch (rotation) {
    case 90:
    case 450:
    case -270:
        return Vector4(r.y, -r.z, r.w, -r.x);
    case 180:
    case 540:
    case -180:
        return Vector4(-r.z, -r.w, -r.x, -r.y);
    case 270:
    case -450:
    case -90:
        return Vector4(-r.w, r.x, -r.y, r.z);
    default:
        return r;
    }
}

void RendererShadowManager::ComputeClipFrustum(ShadowSource &source) const
{
    // Starts from the shortened view, so its near and far planes stay and only the four sides are
    // narrowed to the light's rectangle. Without camera attributes the whole view is kept.
    source.oClipFrustum = oShadowViewFrustum;
    ObjectCameraAttributes const *attributes = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    if (attributes == nullptr)
        return;
    Vector4 const &r = source.vClipRect;
    // The edge planes run through the eye, so with a perspective camera this depth only sets how
    // far out on its ray a corner lies, not the plane that results.
    float const depth = attributes->GetClipMin();
    Matrix44 const &toWorld = attributes->GetViewProjInvMatrix();
    Vector3 const x1y1 = toWorld.TransformVector44(Vector3(r.z, r.w, depth));
    Vector3 const x1y0 = toWorld.TransformVector44(Vector3(r.z, r.y, depth));
    Vector3 const x0y0 = toWorld.TransformVector44(Vector3(r.x, r.y, depth));
    Vector3 const x0y1 = toWorld.TransformVector44(Vector3(r.x, r.w, depth));
    Vector3 const &eye = vCameraPosition;
    // The order of the corners makes the normals point inward, like the far plane set in Draw. For
    // an eye at the origin looking down -z, the corners (1, 1, -1) and (1, -1, -1) give a right
    // plane with a normal along (-1, 0, -1).
    source.oClipFrustum.SetPlane(Frustum::Right, ShadowSourcesEdgePlane(eye, x1y1, x1y0));
    source.oClipFrustum.SetPlane(Frustum::Left, ShadowSourcesEdgePlane(eye, x0y0, x0y1));
    source.oClipFrustum.SetPlane(Frustum::Bottom, ShadowSourcesEdgePlane(eye, x1y0, x0y0));
    source.oClipFrustum.SetPlane(Frustum::Top, ShadowSourcesEdgePlane(eye, x0y1, x1y1));
}

void RendererShadowManager::FillShadowSource(ShadowSource &source, Object *light, uint8_t method,
                                             int16_t rotation) const
{
    ObjectLightAttributes const *attributes = light->GetLightAttributes();
    source.pLight = light;
    source.iMethod = method;
    source.iMapCount = 1;
    source.fRange = attributes->GetRange();
    source.vPosition = light->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    // Turned to the viewport's rotation first, because ComputeClipFrustum builds its planes from
    // this rectangle.
    source.vClipRect = TurnClipRect(attributes->GetDynamicShadowsViewSpaceClipRect(), rotation);
    ComputeClipFrustum(source);
    // Sources are used again from frame to frame, so an index left from an earlier one could name
    // a buffer that is not this source's.
    for (int32_t &index : source.aBufferIndices)
        index = kNoBuffer;
}

bool RendererShadowManager::PrepareShadowSources()
{
    GFXDevice *device = GetDevice();
    ObjectCameraAttributes const *camera = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    if (device == nullptr || camera == nullptr)
        return false;
    // Room for the most that can be needed, as if each light were a point light. The array grows
    // before the loop, so the references taken inside it are not moved by a later growth.
    uint32_t const wanted = aLights.GetCount() * kPointLightFaceCount;
    if (aSources.GetCount() < wanted &&
        aSources.AddEmpty(wanted - aSources.GetCount(), true) == Array<ShadowSource>::kInvalidIndex)
        return false;
    iSourceCount = 0;
    int16_t const rotation = device->GetViewportRotation();
    uint8_t const driver = uint8_t(device->GetDriver());
    // On other drivers a point light falls through both branches below and gives no source.
    bool const pointShadows = driver == GFXDevice::kDriverOpenGL || driver == kShadowSourcesDriver8;
    Matrix44 const &view = camera->GetViewMatrix();

    for (uint32_t l = 0; l < aLights.GetCount(); ++l) {
        Object *light = aLights[l];
        ObjectLightAttributes const *attributes = light->GetLightAttributes();
        Transform const &transform = light->GetTransform();
        if (attributes->IsPoint() && pointShadows) {
            Vector3 direction = transform.GetDirection(Transform::kSpaceGlobal);
            Quaternion rotationSoFar = transform.GetRotation(Transform::kSpaceGlobal);
            for (uint32_t face = 0; face < kPointLightFaceCount; ++face) {
                Quaternion const turn = PointLightFaceTurn(face);
                // Each turn builds on the face before, so direction and rotation have to be
                // updated for each face, even when that face ends up without a source.
                direction = turn.TransformVector(direction);
                rotationSoFar = rotationSoFar * turn;
                // The count moves on only when a source is complete, so a slot whose face has no
                // casters is filled again by the next one.
                ShadowSource &source = aSources[iSourceCount];
                FillShadowSource(source, light, kMethodSingleMap, rotation);
                source.vViewPosition = view.TransformVector34(source.vPosition);
                source.vDirection = direction;
                source.qRotation = rotationSoFar;
                // Each step needs the one before: the caster list reads the position and method
                // just filled in, and the box is taken from that list. An empty list stops here,
                // so no map is spent on that face.
                if (BuildShadowCasterList(iSourceCount) && ComputeShadowCastersBoundingBox(iSourceCount) &&
                    TSM_ComputeLightMatrices(iSourceCount))
                    ++iSourceCount;
            }
        } else if (attributes->IsDirectional()) {
            ShadowSource &source = aSources[iSourceCount];
            FillShadowSource(source, light, kMethodCascaded, rotation);
            source.vDirection = transform.GetDirection(Transform::kSpaceGlobal);
            // A direction is only rotated into view space, while the position above is also moved.
            source.vViewDirection = view.TransformVector33(source.vDirection).Normalized();
            source.qRotation = transform.GetRotation(Transform::kSpaceGlobal);
            if (CSM_Prepare(iSourceCount))
                ++iSourceCount;
        }
    }
    // The buffers come before the receivers, because BuildShadowReceiversRenderInfos asks whether
    // a source's buffer is a depth map.
    return iSourceCount > 0 && CreateShadowBuffers() && BuildShadowReceiversRenderInfos();
}

// Gives the turn from the previous face to this one, not from the light itself, so it is of use
// only when the faces are taken in order from 0. After face 3 the turns add up to three quarters
// of a circle. Face 0, like any number above 5, gives no turn.
Quaternion RendererShadowManager::PointLightFaceTurn(uint32_t face)
{
    Quaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
    if (face >= 1 && face <= 3)
        turn.SetAngles(0.0f, Math::kPi * 0.5f, 0.0f);
    else if (face == 4)
        turn.SetAngles(Math::kPi * 0.5f, 0.0f, 0.0f);
    else if (face == 5)
        turn.SetAngles(Math::kPi, 0.0f, 0.0f);
    return turn;
}

// ---------------------------------------------------------------------------
// Casters of a source

bool RendererShadowManager::BuildShadowCasterList(uint32_t s)
{
    ShadowSource &source = aSources[s];
    source.aCasters.RemoveAll(false);
    ObjectLightAttributes const *light = source.pLight->GetLightAttributes();
    uint16_t const clipMask = light->GetClipMask().GetBits();
    for (uint32_t i = 0; i < aCasters.GetCount(); ++i) {
        ShadowCaster const &caster = aCasters[i];
        // The plain comparisons come before the frustum test, which may have to clip up to twelve
        // polygons per caster.
        if (caster.fScreenSize < fClipScreenSize)
            continue;
        if ((caster.bTerrain && !light->DoAffectTerrain()) || (!caster.bTerrain && !light->DoAffectObjects()))
            continue;
        // One shared bit is enough: a caster mask of 0x0006 meets a clip mask of 0x0004, while
        // 0x0003 does not.
        if ((caster.oLightMask.GetBits() & clipMask) == 0)
            continue;
        if (!ShadowSourcesInScope(light, source.pLight, caster.pObject))
            continue;
        if (IsShadowInsideFrustum(s, caster.pObject))
            source.aCasters.Add(caster.pObject);
    }
    // Dynamic occluders first, then casters of one mesh side by side.
    std::stable_sort(source.aCasters.GetData(), source.aCasters.GetData() + source.aCasters.GetCount(),
                     [](Object const *a, Object const *b) {
                         GFXMeshInstance const *ia = ShadowSourcesInstance(a);
                         GFXMeshInstance const *ib = ShadowSourcesInstance(b);
                         bool const oa = ia != nullptr && ia->IsDynamicOccluder();
                         bool const ob = ib != nullptr && ib->IsDynamicOccluder();
                         if (oa != ob)
                             return oa;
                         // Compared as integers, because C++ leaves the order of unrelated
                         // pointers open. Only the grouping matters; which mesh comes first can
                         // change from run to run. Casters without an instance count as 0 and go
                         // last.
                         std::uintptr_t const ma = ia != nullptr ? std::uintptr_t(ia->GetMesh()) : 0;
                         std::uintptr_t const mb = ib != nullptr ? std::uintptr_t(ib->GetMesh()) : 0;
                         return ma > mb;
                     });
    // False makes PrepareShadowSources give up this source.
    return !source.aCasters.IsEmpty();
}

bool RendererShadowManager::IsShadowInsideFrustum(uint32_t s, Object *object)
{
    ShadowSource const &source = aSources[s];
    Box const &box = ShadowSourcesShapeBox(object);
    // Accepts the plain cases early: a caster whose centre is in the view, or one with the camera
    // inside its box. What follows is for casters outside the view whose shadow may still reach
    // it.
    if (oShadowViewFrustum.IsInside(box.GetCenter(), 0.0f) || box.IsInside(vCameraPosition))
        return true;
    if (source.iMethod == kMethodCascaded) {
        Sphere const &sphere = ShadowSourcesShapeSphere(object);
        // Under a directional light the shadow is the caster's sphere drawn out along the light,
        // which makes a capsule.
        Capsule const capsule(sphere.GetCenter(),
                              sphere.GetCenter() + source.vDirection * kShadowSourcesReach,
                              sphere.GetRadius());
        return oShadowViewFrustum.IntersectFast(capsule);
    }
    if (source.iMethod != kMethodSingleMap)
        return false;
    // Each box edge swept away from the light.
    static constexpr uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (auto const &edge : kEdges) {
        Vector3 const a = box.GetCorner(edge[0]);
        Vector3 const b = box.GetCorner(edge[1]);
        // The two polygon lists are members used again for each edge, so both have to be emptied
        // first.
        aClipInput.RemoveAll(false);
        aClipInput.Add(a);
        // For a light at the origin and a corner at (10, 0, 0) the far point is (1010, 0, 0). The
        // points go out along one corner's ray and back along the other's, so the quad does not
        // cross itself.
        aClipInput.Add(a + (a - source.vPosition).Normalized() * kShadowSourcesReach);
        aClipInput.Add(b + (b - source.vPosition).Normalized() * kShadowSourcesReach);
        aClipInput.Add(b);
        aClipOutput.RemoveAll(false);
        // One quad that leaves something inside the view is enough, and the other edges are not
        // tried.
        if (oClipper.ClipPolygon(oShadowViewFrustum, aClipInput, aClipOutput) && !aClipOutput.IsEmpty())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Receivers of the sources

float RendererShadowManager::ComputeVisibleOpacity(GFXMeshInstance const *instance, uint32_t subset,
                                                   GFXMaterial const *material)
{
    // Both start at 0, so without an override the result is the material's opacity alone. An
    // override of 0.5 with factor 0.5 over a material at 1.0 gives 0.25 + 0.5 = 0.75.
    float opacity = 0.0f;
    float factor = 0.0f;
    if (instance->HasOverriddenMaterialParameters() &&
        (instance->GetOverriddenMaterialParameterFlags(subset) & GFXMeshInstance::kOverrideOpacity) != 0) {
        opacity = instance->GetOverriddenOpacity(subset);
        factor = instance->GetOverriddenOpacityFactor(subset);
    }
    return factor * opacity + (1.0f - factor) * material->GetOpacity();
}

bool RendererShadowManager::BuildShadowReceiversRenderInfos()
{
    hReceiverRenderInfos.RemoveAll(false);
    ObjectCameraAttributes const *camera = pCamera != nullptr ? pCamera->GetCameraAttributes() : nullptr;
    // Receivers past the key's range are left out, since their index would not fit above the
    // subset's.
    uint32_t const receiverCount = std::min(aReceivers.GetCount(), kShadowSourcesMaxKeyed);
    for (uint32_t s = 0; s < iSourceCount; ++s) {
        ShadowSource &source = aSources[s];
        Vector4 const &r = source.vClipRect;
        // A rectangle covering the whole screen, (-1, -1, 1, 1), cuts nothing off, so the tests
        // against the clip frustum are spared.
        bool const clipped = r.x > -1.0f || r.y > -1.0f || r.z < 1.0f || r.w < 1.0f;
        source.aReceiverKeys.RemoveAll(false);
        // A cascaded source is tested once against the volume around its cascades, a single-map
        // source against the frustum of its one map.
        Frustum const &volume =
            source.iMethod == kMethodCascaded ? source.oCascadesFrustum : source.aLightFrustums[0];
        // A source without a valid buffer counts as packed as well, because IsDepthMap is false
        // for it.
        bool const packed = !IsDepthMap(source.aBufferIndices[0]);
        for (uint32_t j = 0; j < receiverCount; ++j) {
            Object *receiver = aReceivers[j];
            GFXMeshInstance *instance = ShadowSourcesInstance(receiver);
            GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
            Sphere const &sphere = ShadowSourcesShapeSphere(receiver);
            Box const &box = ShadowSourcesShapeBox(receiver);
            if (mesh == nullptr || !volume.IntersectFast(sphere) || !volume.IntersectFast(box))
                continue;
            // Does not drop the receiver: its entry is still stored below, and only this source's
            // key list goes without it. A source can thus end up with no keys, and
            // DrawShadowReceivers returns at once for it.
            bool const inClip = !clipped || (source.oClipFrustum.IntersectFast(sphere) &&
                                             source.oClipFrustum.IntersectFast(box));
            float const screenSize =
                camera != nullptr ? camera->ComputeScreenSize(receiver->GetBoundingBox()) : 0.0f;
            for (uint32_t i = 0; i < mesh->GetSubsetCount() && i < kShadowSourcesMaxKeyed; ++i) {
                GFXMeshSubset *subset = mesh->GetSubsetAt(i);
                GFXMaterial *material = instance->GetMaterial(i);
                // The renderer is used unchecked because Draw has fetched the scene through it and
                // ends early without one. The test is made per subset, so parts of a large
                // receiver outside the view are not drawn again.
                if (subset == nullptr || material == nullptr ||
                    !pRenderer->IsInFrustum(subset, receiver->GetTransform()))
                    continue;
                if (!material->IsDynLightingShadowReceiver() ||
                    ComputeVisibleOpacity(instance, i, material) < kShadowSourcesEpsilon)
                    continue;
                // A packed map cannot tell a surface from its own depth.
                if (packed && material->IsDynLightingShadowCaster())
                    continue;
                // Receiver 1 with subset 5 gives 65536 + 5 = 65541. Keys are good for this frame
                // only, as they follow the order of aReceivers.
                uint32_t const key = (j << kShadowSourcesKeyShift) | i;
                RenderInfo const entry(receiver, instance, i, screenSize);
                // A subset reached by several sources keeps a single entry: the add is needed only
                // when there was none to overwrite. Nothing in the entry depends on the light.
                if (!hReceiverRenderInfos.Set(key, entry))
                    hReceiverRenderInfos.Add(key, entry);
                if (inClip)
                    source.aReceiverKeys.Add(key);
            }
        }
    }
    return !hReceiverRenderInfos.IsEmpty();
}

// False for an index out of range, for a buffer without a depth texture and for a depth texture
// that cannot be rendered into. All of these are treated as packed maps when the receivers are
// chosen.
bool RendererShadowManager::IsDepthMap(int32_t buffer) const
{
    if (buffer < 0 || uint32_t(buffer) >= aBuffers.GetCount())
        return false;
    GFXTexture const *depth = aBuffers[uint32_t(buffer)].pDepthTexture;
    return depth != nullptr && depth->IsRenderTarget();
}

} // namespace Tovarin::EngineCore
