/*
 * Turns a camera's lens settings and its owner's pose into projection, view and combined matrices
 * and a frustum, rebuilding them when something they depend on has changed. Setters invalidate the
 * projection or the combined matrices; ComputeMatrices rebuilds the projection and then runs
 * OnObjectUpdate, which refreshes the view and, from both, the product, the frustum and the
 * coefficients used for screen sizes. Those derived values therefore lag behind a setter until the
 * next rebuild. The class also owns references to a render map and distortion resources, keeps
 * occlusion query data, and reads, writes and copies the camera's settings.
 */
#include "object/attributes/ObjectCameraAttributes.h"

#include <algorithm>

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// One tolerance for viewport ratio, tile bounds, eye offset, owner pose and frustum margins;
// smaller differences count as none.
constexpr float kCameraAttributesEps = 1e-6f;
// Record versions from which each group of fields is present. Load tests them with >=, so a
// version 30 record has the planes and the render map but neither effects nor velocity blur.
constexpr unsigned char kCameraAttributesFirstPlanesVersion = 19;
constexpr unsigned char kCameraAttributesFirstRenderMapVersion = 27;
constexpr unsigned char kCameraAttributesFirstEffectsVersion = 36;
constexpr unsigned char kCameraAttributesFirstVelocityBlurVersion = 39;

// Holds `next` in `held` with its own reference, releasing the old one.
template <class T> void CameraAttributesHold(T *&held, T *next)
{
    // Needed for more than speed: if this were the last reference, releasing first would destroy
    // the very object about to be held.
    if (held == next)
        return;
    if (held != nullptr)
        held->Release();
    held = next;
    if (held != nullptr)
        held->AddRef();
}

} // namespace

ObjectCameraAttributes::ObjectCameraAttributes()
{
    mProj.SetIdentity();
    mView.SetIdentity();
    mViewInv.SetIdentity();
    mViewProj.SetIdentity();
    mViewProjInv.SetIdentity();
    mSkyboxProj.SetIdentity();
}

// Gives back each reference the camera took, and has the device drop the occlusion queries while
// the data they belong to still exists.
ObjectCameraAttributes::~ObjectCameraAttributes()
{
    CameraAttributesHold<GFXRenderMap>(pRenderMap, nullptr);
    ReleaseDistortionMap();
    CameraAttributesHold<GFXMesh>(pDistortionMesh, nullptr);
    ClearOcclusionData();
}

// The comparison is exact, without tolerance, so the smallest change takes effect while setting
// the same value every frame costs no rebuild.
void ObjectCameraAttributes::SetFloatAndInvalidate(float &field, float v)
{
    if (field == v)
        return;
    field = v;
    InvalidateProjMatrix();
}

void ObjectCameraAttributes::SetVectorAndInvalidate(Vector2 &field, Vector2 const &v)
{
    if (field.x == v.x && field.y == v.y)
        return;
    field = v;
    InvalidateProjMatrix();
}

void ObjectCameraAttributes::SetFov(float v) { SetFloatAndInvalidate(fFov, v); }
void ObjectCameraAttributes::SetAspect(float v) { SetFloatAndInvalidate(fAspect, v); }
void ObjectCameraAttributes::SetClipMin(float v) { SetFloatAndInvalidate(fClipMin, v); }
void ObjectCameraAttributes::SetClipMax(float v) { SetFloatAndInvalidate(fClipMax, v); }
void ObjectCameraAttributes::SetEyeOffset(float v) { SetFloatAndInvalidate(fEyeOffset, v); }
void ObjectCameraAttributes::SetFocalPlaneOffset(float v) { SetFloatAndInvalidate(fFocalPlaneOffset, v); }
void ObjectCameraAttributes::SetTileMin(Vector2 const &v) { SetVectorAndInvalidate(vTileMin, v); }
void ObjectCameraAttributes::SetTileMax(Vector2 const &v) { SetVectorAndInvalidate(vTileMax, v); }
void ObjectCameraAttributes::SetProjectionCenterOffset(Vector2 const &v)
{
    SetVectorAndInvalidate(vProjectionCenterOffset, v);
}

// t outside 0..1 stops at the nearer end. From 0.8 to 1.2, t = 0.25 gives 0.9 and t = 3 gives 1.2.
void ObjectCameraAttributes::InterpolateFov(float a, float b, float t)
{
    // Marked so that the new angle is used by the next rebuild.
    SetFov(a + (b - a) * Math::Clamp(t, 0.0f, 1.0f));
}

void ObjectCameraAttributes::SetFrustumMargins(float left, float right, float top, float bottom)
{
    float const margins[4] = {left, right, top, bottom};
    if (std::equal(margins, margins + 4, aFrustumMargins))
        return;
    std::copy(margins, margins + 4, aFrustumMargins);
    // The frustum is rebuilt with them at the next update, also when nothing
    // else about the camera changes.
    InvalidateViewProjMatrix();
}

// Works in two stages: the projection is rebuilt if the ratio, the screen rotation or a setter
// made it stale, then OnObjectUpdate brings everything that follows from it up to date.
void ObjectCameraAttributes::ComputeMatrices(float ratio, int16_t rotation)
{
    if (rotation != iScreenRotation) {
        iScreenRotation = rotation;
        InvalidateProjMatrix();
    }
    // The stored ratio moves only when the tolerance is reached, so a slow drift adds up and still
    // triggers a rebuild.
    if (std::fabs(fLastViewportRatio - ratio) >= kCameraAttributesEps) {
        fLastViewportRatio = ratio;
        InvalidateProjMatrix();
    }
    if ((iDirty & kDirtyProjection) != 0) {
        float r = fLastViewportRatio;
        // A quarter turn swaps the sides of the screen, so the ratio is inverted: 2 becomes 0.5.
        // Zero stays zero rather than being divided by.
        if (iScreenRotation == 90 || iScreenRotation == -90)
            r = r != 0.0f ? 1.0f / r : 0.0f;
        // The horizontal value scales fFov itself, not its tangent: fFov 0.5, aspect 1 and ratio
        // 1.5 give 0.75.
        float const h = fAspect * fFov * r;
        float const v = fFov;
        // The tile (0, 0) to (1, 1) is the whole image. Any other tile takes precedence over
        // stereo, so the eye offset has no effect on a tiled projection.
        bool const tiled = !vTileMin.IsEqualTo(Vector2(0.0f, 0.0f), kCameraAttributesEps) ||
                           !vTileMax.IsEqualTo(Vector2(1.0f, 1.0f), kCameraAttributesEps);
        if (tiled) {
            mProj.CreatePerspTile(h, v, fClipMin, fClipMax, vTileMin.x, vTileMin.y, vTileMax.x, vTileMax.y);
            // The skybox projection differs only in its far distance, which is doubled: with
            // fClipMax 1000 it reaches 2000.
            mSkyboxProj.CreatePerspTile(h, v, fClipMin, 2.0f * fClipMax, vTileMin.x, vTileMin.y, vTileMax.x,
                                        vTileMax.y);
        } else if (std::fabs(fEyeOffset) <= kCameraAttributesEps) {
            mProj.CreatePersp(h, v, fClipMin, fClipMax, false);
            mSkyboxProj.CreatePersp(h, v, fClipMin, 2.0f * fClipMax, false);
        } else {
            mProj.CreatePerspStereo(h, v, fClipMin, fClipMax, fEyeOffset, fFocalPlaneOffset);
            mSkyboxProj.CreatePerspStereo(h, v, fClipMin, 2.0f * fClipMax, fEyeOffset, fFocalPlaneOffset);
            // The centre offset applies to the stereo projection alone. Multiplying from the left
            // makes the shift act after the projection.
            if (!vProjectionCenterOffset.IsNullEps()) {
                Matrix44 shift;
                shift.CreateTranslation(vProjectionCenterOffset.x, vProjectionCenterOffset.y, 0.0f);
                mProj = shift * mProj;
                mSkyboxProj = shift * mSkyboxProj;
            }
        }
        // Only -90, 90 and 180 turn the image; any other value, 270 included, leaves the angle at
        // zero.
        float angle = 0.0f;
        if (iScreenRotation == -90)
            angle = -Math::kPi * 0.5f;
        else if (iScreenRotation == 90)
            angle = Math::kPi * 0.5f;
        else if (iScreenRotation == 180)
            angle = Math::kPi;
        if (angle != 0.0f) {
            Matrix44 turn;
            turn.CreateRotation(Quaternion().SetAngles(0.0f, 0.0f, angle));
            mProj = turn * mProj;
            mSkyboxProj = turn * mSkyboxProj;
        }
        // The product depends on the projection, so it is marked stale here; otherwise the call
        // below would keep the old one for a camera that has not moved.
        iDirty = (iDirty & ~kDirtyProjection) | kDirtyViewProjection;
    }
    // Runs even when the projection was current, since the owner may have moved.
    OnObjectUpdate();
}

// Also serves as the hook for updates of the owner, so it may run while the projection is still
// stale; it then uses the previous mProj, and ComputeMatrices rebuilds the product later. Without
// an owner the view matrix stays as it is.
void ObjectCameraAttributes::OnObjectUpdate()
{
    if (Object const *owner = GetObjectA()) {
        Transform const &transform = owner->GetTransform();
        Vector3 const translation = transform.GetTranslation(Transform::kSpaceGlobal);
        Quaternion const rotation = transform.GetRotation(Transform::kSpaceGlobal);
        // Translation and rotation are global, but this is the owner's own scale, without that of
        // its ancestors.
        Vector3 const &scale = transform.GetScale();
        if (!translation.IsEqualTo(vCachedTranslation, kCameraAttributesEps) ||
            !rotation.IsEqualTo(qCachedRotation, kCameraAttributesEps) ||
            !scale.IsEqualTo(vCachedScale, kCameraAttributesEps)) {
            Quaternion inverse = rotation;
            // For a unit quaternion, flipping w gives the conjugate with all four signs reversed.
            // As q and -q are the same rotation, this is the inverse.
            inverse.w = -inverse.w;
            mView.CreateTransfo(-rotation.TransformVector(translation), inverse);
            mView.Scale(scale);
            // Inverted after the scale is applied, so that the inverse undoes the scale too.
            mViewInv = mView;
            mViewInv.Invert();
            // The pose is stored only on a rebuild, so movements below the tolerance add up
            // against the pose last used instead of being lost.
            vCachedTranslation = translation;
            qCachedRotation = rotation;
            vCachedScale = scale;
            InvalidateViewProjMatrix();
        }
    }
    if ((iDirty & kDirtyViewProjection) == 0)
        return;
    mViewProj = mProj * mView;
    mViewProjInv = mViewProj;
    mViewProjInv.Invert();
    // fFov acts as a half angle here: at distance d the view spans 2 * d * tan(fFov). With a
    // tangent of 0.5, a size of 5 at distance 10 fills half of it.
    float const t = std::tan(fFov);
    fCoef2dTo3d = 2.0f * t;
    fCoef3dTo2d = t != 0.0f ? 1.0f / (2.0f * t) : 0.0f;
    // The planes are set from the matrix before the margins go on, so margins do not pile up from
    // one rebuild to the next.
    oFrustum.Setup(mViewProj);
    // Margins move their plane outwards: left, right, top, bottom.
    static constexpr uint8_t kPlanes[4] = {Frustum::Left, Frustum::Right, Frustum::Top, Frustum::Bottom};
    // Only margins above the tolerance count; a negative one does not pull its plane inwards.
    for (int i = 0; i < 4; ++i) {
        if (aFrustumMargins[i] > kCameraAttributesEps) {
            Plane const &plane = oFrustum.GetPlane(kPlanes[i]);
            oFrustum.SetPlane(kPlanes[i],
                              Plane(plane.GetNormal(), plane.GetDistToOrigin() + aFrustumMargins[i]));
        }
    }
    // Clears this bit alone, so a projection still waiting to be rebuilt stays marked for
    // ComputeMatrices.
    iDirty &= ~kDirtyViewProjection;
}

// Estimates the share of the view the box fills, from its diagonal and the straight distance to
// its centre; turning the camera does not change the result. A diagonal of 2 at distance 10 with
// fCoef3dTo2d 1 gives 0.2. Without an owner the eye is at the origin.
float ObjectCameraAttributes::ComputeScreenSize(Box const &box) const
{
    Object const *owner = GetObjectA();
    Vector3 const eye = owner != nullptr ? owner->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                         : Vector3(0.0f, 0.0f, 0.0f);
    Vector3 const centre = box.GetCenter();
    float const distance = (centre - eye).Length();
    float const s = (box.GetMax() - box.GetMin()).Length() * Math::InvIfNotNull(distance) * fCoef3dTo2d;
    return Math::Clamp(s, 0.0f, 1.0f);
}

float ObjectCameraAttributes::ComputeScreenSize(Sphere const &sphere) const
{
    Object const *owner = GetObjectA();
    Vector3 const eye = owner != nullptr ? owner->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                         : Vector3(0.0f, 0.0f, 0.0f);
    float const distance = (sphere.GetCenter() - eye).Length();
    return Math::Clamp(2.0f * sphere.GetRadius() * Math::InvIfNotNull(distance) * fCoef3dTo2d, 0.0f, 1.0f);
}

float ObjectCameraAttributes::ComputeScreenSize(Object const *object) const
{
    return object != nullptr ? ComputeScreenSize(object->GetBoundingBox()) : 0.0f;
}

// Maps distance to depth, 0 at fClipMin and 1 at fClipMax, which must differ. The curve is steep
// near the camera: with planes 1 and 5, z = 2 already gives 0.625.
float ObjectCameraAttributes::ComputeDepthBufferValue(float z) const
{
    float const n = fClipMin;
    float const f = fClipMax;
    return Math::InvIfNotNull(z) * (f * n / (n - f)) + f / (f - n);
}

// The inverse of ComputeDepthBufferValue: with planes 1 and 5, depth 0.625 gives 5 / (5 - 4 *
// 0.625) = 2.
float ObjectCameraAttributes::ComputeLinearDepthValue(float d) const
{
    float const n = fClipMin;
    float const f = fClipMax;
    return f * n * Math::InvIfNotNull(f - (f - n) * d);
}

// The camera takes its own reference, so the caller keeps and must still release the one it has.
void ObjectCameraAttributes::SetRenderMap(GFXRenderMap *map) { CameraAttributesHold(pRenderMap, map); }

// One pointer serves both kinds of map, and iDistortionMapKind tells which it holds; the two must
// change together.
void ObjectCameraAttributes::ReleaseDistortionMap()
{
    if (pDistortionMap != nullptr)
        pDistortionMap->Release();
    pDistortionMap = nullptr;
    iDistortionMapKind = kDistortionMapNone;
}

void ObjectCameraAttributes::SetDistortionMapTexture(GFXTexture *texture)
{
    // Setting the same texture again must stop here, because the release below could drop its last
    // reference.
    if (iDistortionMapKind == kDistortionMapTexture && pDistortionMap == texture)
        return;
    ReleaseDistortionMap();
    if (texture == nullptr)
        return;
    texture->AddRef();
    pDistortionMap = texture;
    iDistortionMapKind = kDistortionMapTexture;
}

// Mirrors SetDistortionMapTexture. The camera has one distortion map at a time, so this replaces a
// texture set earlier, and null just clears the slot.
void ObjectCameraAttributes::SetDistortionMapPixelMap(GFXPixelMap *pixelMap)
{
    if (iDistortionMapKind == kDistortionMapPixelMap && pDistortionMap == pixelMap)
        return;
    ReleaseDistortionMap();
    if (pixelMap == nullptr)
        return;
    pixelMap->AddRef();
    pDistortionMap = pixelMap;
    iDistortionMapKind = kDistortionMapPixelMap;
}

GFXTexture *ObjectCameraAttributes::GetDistortionMapTexture() const
{
    // The downcast relies on the kind having been set along with the pointer.
    return HasDistortionMapTexture() ? static_cast<GFXTexture *>(pDistortionMap) : nullptr;
}

GFXPixelMap *ObjectCameraAttributes::GetDistortionMapPixelMap() const
{
    return HasDistortionMapPixelMap() ? static_cast<GFXPixelMap *>(pDistortionMap) : nullptr;
}

void ObjectCameraAttributes::SetDistortionMesh(GFXMesh *mesh) { CameraAttributesHold(pDistortionMesh, mesh); }

void ObjectCameraAttributes::ClearOcclusionData()
{
    // The device destroys the queries it still lists for this camera; those
    // it dropped with its context or with the manager that made them are
    // only forgotten.
    if (Kernel *kernel = Kernel::GetInstance(); kernel != nullptr && kernel->GetGFXDevice() != nullptr)
        kernel->GetGFXDevice()->DestroyOcclusionQueries(&oOcclusionData, nullptr);
    // The bookkeeping is emptied after the device call, which is handed this same data, and also
    // when there is no kernel or device left to ask.
    oOcclusionData.bHasOccluders = false;
    oOcclusionData.bResultsPending = false;
    oOcclusionData.iResumeIndex = 0;
    oOcclusionData.hOccludedCounters.RemoveAll(true);
    oOcclusionData.hSubmittedQueries.RemoveAll(true);
    oOcclusionData.aCandidates.RemoveAll(true, true);
    oOcclusionData.aQueryPool.RemoveAll(true, true);
}

// Fields that an older record lacks keep their current values. False means the section could not
// be opened; a render map that cannot be found only logs a warning.
bool ObjectCameraAttributes::Load(File &file, unsigned char version)
{
    if (!file.BeginReadSection())
        return false;
    if (version >= kCameraAttributesFirstPlanesVersion) {
        file >> fFov >> fClipMin >> fClipMax;
        // A camera loaded over a used one must not keep its old matrices.
        InvalidateProjMatrix();
    }
    if (version >= kCameraAttributesFirstRenderMapVersion) {
        String name;
        file >> name;
        GFXRenderMap *map = nullptr;
        // After a read error the name cannot be relied on, so no lookup is tried and the map stays
        // null.
        if (!name.IsEmpty() && !file.HasError()) {
            Kernel *kernel = Kernel::GetInstance();
            // The lookup needs the pack name in front of the name read from the record.
            String fullName = kernel->GetPackName();
            fullName += name;
            ResourceFactory *factory = kernel->GetResourceFactory();
            Resource *resource =
                factory != nullptr ? factory->GetResource(Resource::kTypeRenderMap, fullName) : nullptr;
            map = static_cast<GFXRenderMap *>(resource);
            if (map == nullptr)
                Log::WarningF(LogCategory::kLoadSave, "Could not load render map : '%s'", name.GetBuffer());
        }
        // Called with null as well, so that loading over a used camera drops its old map.
        // SetRenderMap adds its own reference, after which the one from the lookup is released.
        SetRenderMap(map);
        if (map != nullptr)
            map->Release();
    }
    if (version >= kCameraAttributesFirstEffectsVersion) {
        file >> fMotionBlurAmount >> fDepthBlurAmount >> fDepthBlurFocusMin >> fDepthBlurFocusMax;
        // The far focus distance is capped on loading: 20000 becomes 9999.
        if (fDepthBlurFocusMax > 9999.0f)
            fDepthBlurFocusMax = 9999.0f;
        file >> fDistortionAmount >> fDistortionAmplitude >> fDistortionFrequency >> fDistortionTiling;
    }
    if (version >= kCameraAttributesFirstVelocityBlurVersion)
        file >> fVelocityBlurAmount;
    file.EndReadSection();
    return true;
}

// Writes every group of fields without a version test, in the order Load reads them for version 39
// and later. A change of order or type here must be made in Load too.
bool ObjectCameraAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    file << fFov << fClipMin << fClipMax;
    // An empty name stands for no render map; Load then skips the lookup.
    file << (pRenderMap != nullptr ? ObjectRecord::NameForSave(pRenderMap->GetName()) : String());
    file << fMotionBlurAmount << fDepthBlurAmount << fDepthBlurFocusMin << fDepthBlurFocusMax;
    file << fDistortionAmount << fDistortionAmplitude << fDistortionFrequency << fDistortionTiling;
    file << fVelocityBlurAmount;
    return file.EndWriteSection();
}

// A source without camera attributes, or this camera itself, changes nothing and still counts as
// success. The render map is shared, not duplicated. The distortion map and mesh are not taken
// over, though the map's amounts, offset, scale and wrap modes are.
bool ObjectCameraAttributes::Copy(Object const *source)
{
    ObjectCameraAttributes const *other = source != nullptr ? source->GetCameraAttributes() : nullptr;
    if (other == nullptr || other == this)
        return true;
    fFov = other->fFov;
    fClipMin = other->fClipMin;
    fClipMax = other->fClipMax;
    // The fields above are written without their setters, so the projection has to be invalidated
    // by hand.
    InvalidateProjMatrix();
    SetRenderMap(other->pRenderMap);
    fVelocityBlurAmount = other->fVelocityBlurAmount;
    fMotionBlurAmount = other->fMotionBlurAmount;
    fDepthBlurAmount = other->fDepthBlurAmount;
    fDepthBlurFocusMin = other->fDepthBlurFocusMin;
    fDepthBlurFocusMax = other->fDepthBlurFocusMax;
    fDistortionAmount = other->fDistortionAmount;
    fDistortionAmplitude = other->fDistortionAmplitude;
    fDistortionFrequency = other->fDistortionFrequency;
    fDistortionTiling = other->fDistortionTiling;
    fDistortionMapAmount = other->fDistortionMapAmount;
    fDistortionMapAmplitude = other->fDistortionMapAmplitude;
    vDistortionMapOffset = other->vDistortionMapOffset;
    vDistortionMapScale = other->vDistortionMapScale;
    iDistortionMapWrapU = other->iDistortionMapWrapU;
    iDistortionMapWrapV = other->iDistortionMapWrapV;
    return true;
}

// The render map is the one resource reported here, and with onlyModified set it is left out
// unless it has been modified.
bool ObjectCameraAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &refs,
                                                       bool onlyModified, bool) const
{
    if (pRenderMap == nullptr || (type != Resource::kTypeRenderMap && type != Resource::kTypeAny))
        return false;
    if (onlyModified && !pRenderMap->HasBeenModified())
        return false;
    return refs.AddIfNotPresent(ResourceRef(Resource::kTypeRenderMap, pRenderMap->GetName()));
}

} // namespace Tovarin::EngineCore
