/*
 * Holds the camera inputs of an object, the matrices and frustum derived from them, and the
 * settings and resources of its screen effects. Projection inputs enter through setters and leave
 * marks in a dirty mask; ComputeMatrices then takes the viewport ratio and rotation and rebuilds
 * what is marked. The inline matrix getters and the point projection read the stored results
 * without looking at the mask, so ComputeMatrices has to run after a change and before they are
 * used. The inline effect setters only store values, some of them clamped, and leave the mask
 * alone. The occlusion state is handed out by reference and is cleared when the owner changes
 * scene.
 */
#pragma once

#include "foundation/Frustum.h"
#include "foundation/IntegerHashTable64.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "foundation/Sphere.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Only pointers to these four types appear below, so forward declarations are enough; code that
// works through the pointers has to include the full types itself.
class GFXMesh;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;

// The camera kind of an object: a perspective projection (optionally tiled,
// stereo or turned with the screen), the view matrices taken from the
// owner's world pose, a frustum with margins, screen-size and depth helpers,
// an optional render map and the settings of the full-screen effects.
class ObjectCameraAttributes : public ObjectAttributes
{
public:
    static constexpr uint32_t kDirtyProjection = 0x1;
    static constexpr uint32_t kDirtyViewProjection = 0x2;
    // The distortion map kinds tag what the one pDistortionMap pointer holds. Their values are not
    // consecutive, so they cannot serve as an array index or a count.
    static constexpr unsigned char kDistortionMapNone = 0;
    static constexpr unsigned char kDistortionMapTexture = 1;
    static constexpr unsigned char kDistortionMapPixelMap = 5;

    ObjectCameraAttributes();
    ~ObjectCameraAttributes() override;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &refs, bool onlyModified,
                                   bool skipModels) const override;

    // Projection: each setter stores a changed value and marks the matrices.
    void SetFov(float v);
    void SetAspect(float v);
    void SetClipMin(float v);
    void SetClipMax(float v);
    void SetEyeOffset(float v);
    void SetFocalPlaneOffset(float v);
    void SetTileMin(Vector2 const &v);
    void SetTileMax(Vector2 const &v);
    void SetProjectionCenterOffset(Vector2 const &v);
    float GetFov() const { return fFov; }
    float GetAspect() const { return fAspect; }
    float GetClipMin() const { return fClipMin; }
    float GetClipMax() const { return fClipMax; }
    float GetEyeOffset() const { return fEyeOffset; }
    float GetFocalPlaneOffset() const { return fFocalPlaneOffset; }
    Vector2 const &GetTileMin() const { return vTileMin; }
    Vector2 const &GetTileMax() const { return vTileMax; }
    Vector2 const &GetProjectionCenterOffset() const { return vProjectionCenterOffset; }
    void InterpolateFov(float a, float b, float t);
    void SetFrustumMargins(float left, float right, float top, float bottom);
    // Sets both bits because the view-projection matrix is a product of the projection: a mask of
    // 0 becomes 0x3. Marking the projection alone would leave mViewProj and its inverse built from
    // the old one.
    void InvalidateProjMatrix() { iDirty |= kDirtyProjection | kDirtyViewProjection; }
    // Enough when only the view side changed, as the projection itself is still good: a mask of 0
    // becomes 0x2. The bits are or-ed in, so a projection mark that is already pending survives.
    void InvalidateViewProjMatrix() { iDirty |= kDirtyViewProjection; }
    // Zero means no rebuild is pending; the two bits can be tested separately with the constants
    // above.
    uint32_t GetDirtyFlags() const { return iDirty; }

    // Rebuilds what changed for a viewport of height/width `ratio` shown
    // turned by `rotation` degrees (0, 90, -90 or 180).
    void ComputeMatrices(float ratio, int16_t rotation);

    Frustum const &GetFrustum() const { return oFrustum; }
    // Replaces the frustum until the next view-projection rebuild.
    void SetFrustum(Frustum const &frustum) { oFrustum = frustum; }
    // This and the matrix getters below return references to the camera's own members, so a held
    // reference changes with the next rebuild. Code that compares two frames has to copy the
    // matrix first.
    Matrix44 const &GetProjMatrix() const { return mProj; }
    Matrix44 const &GetViewMatrix() const { return mView; }
    Matrix44 const &GetViewInvMatrix() const { return mViewInv; }
    Matrix44 const &GetViewProjMatrix() const { return mViewProj; }
    Matrix44 const &GetViewProjInvMatrix() const { return mViewProjInv; }
    Matrix44 const &GetSkyboxProjMatrix() const { return mSkyboxProj; }
    float GetCoef2dTo3d() const { return fCoef2dTo3d; }
    float GetCoef3dTo2d() const { return fCoef3dTo2d; }

    // Goes through mViewProj as it stands: a point projected after a setter but before
    // ComputeMatrices still uses the old camera.
    void ProjectPoint(Vector3 &out, Vector3 const &in) const { out = mViewProj.TransformVector44(in); }
    // The way back from ProjectPoint, which holds only while mViewProjInv belongs to the same
    // rebuild as mViewProj.
    void UnProjectPoint(Vector3 &out, Vector3 const &in) const { out = mViewProjInv.TransformVector44(in); }
    float ComputeScreenSize(Sphere const &sphere) const;
    float ComputeScreenSize(Box const &box) const;
    float ComputeScreenSize(Object const *object) const;
    float ComputeDepthBufferValue(float z) const;
    float ComputeLinearDepthValue(float d) const;

    // Full-screen effect settings.
    void SetVelocityBlurAmount(float v) { fVelocityBlurAmount = ClampUnit(v); }
    // Out-of-range amounts are pulled to the nearer end rather than refused: 1.5 is stored as 1
    // and -0.2 as 0.
    void SetMotionBlurAmount(float v) { fMotionBlurAmount = ClampUnit(v); }
    void SetDepthBlurAmount(float v) { fDepthBlurAmount = ClampUnit(v); }
    // Only the lower end is bounded, so -3 becomes 0 while 50000 is kept. Minimum and maximum are
    // stored independently and are not compared here; keeping them in order is up to the caller.
    void SetDepthBlurFocusMin(float v) { fDepthBlurFocusMin = v > 0.0f ? v : 0.0f; }
    void SetDepthBlurFocusMax(float v) { fDepthBlurFocusMax = v > 0.0f ? v : 0.0f; }
    void SetDistortionAmount(float v) { fDistortionAmount = ClampUnit(v); }
    void SetDistortionAmplitude(float v) { fDistortionAmplitude = ClampUnit(v); }
    // Frequency and tiling are kept exactly as given, unlike the amounts and amplitudes, so
    // negative and large values pass through.
    void SetDistortionFrequency(float v) { fDistortionFrequency = v; }
    void SetDistortionTiling(float v) { fDistortionTiling = v; }
    void SetDistortionMapAmount(float v) { fDistortionMapAmount = ClampUnit(v); }
    void SetDistortionMapAmplitude(float v) { fDistortionMapAmplitude = ClampUnit(v); }
    // Offsets may have either sign, within 64 on both sides: 100 is stored as 64 and -100 as -64.
    void SetDistortionMapOffsetX(float v) { vDistortionMapOffset.x = ClampRange(v, -64.0f, 64.0f); }
    void SetDistortionMapOffsetY(float v) { vDistortionMapOffset.y = ClampRange(v, -64.0f, 64.0f); }
    // The lower end is 0 here, so a negative scale is stored as 0 and not as its absolute value.
    void SetDistortionMapScaleX(float v) { vDistortionMapScale.x = ClampRange(v, 0.0f, 64.0f); }
    void SetDistortionMapScaleY(float v) { vDistortionMapScale.y = ClampRange(v, 0.0f, 64.0f); }
    void SetDistortionMapWrapU(unsigned char v) { iDistortionMapWrapU = v; }
    void SetDistortionMapWrapV(unsigned char v) { iDistortionMapWrapV = v; }
    void SetDistortionMeshEnabled(bool v) { bDistortionMeshEnabled = v; }
    void SetDistortionMeshClearBefore(bool v) { bDistortionMeshClearBefore = v; }
    // The clear colour is three separate bytes, with red, green and blue at indices 0, 1 and 2;
    // the getters rely on the same order.
    void SetDistortionMeshClearRed(unsigned char v) { aDistortionMeshClear[0] = v; }
    void SetDistortionMeshClearGreen(unsigned char v) { aDistortionMeshClear[1] = v; }
    void SetDistortionMeshClearBlue(unsigned char v) { aDistortionMeshClear[2] = v; }
    void SetHMDWarpDistortionParams(Vector4 const &v) { vHMDWarpDistortionParams = v; }
    void SetHMDWarpScreenCenter(Vector2 const &v) { vHMDWarpScreenCenter = v; }
    void SetHMDWarpLensCenter(Vector2 const &v) { vHMDWarpLensCenter = v; }
    void SetHMDWarpScaleIn(Vector2 const &v) { vHMDWarpScaleIn = v; }
    void SetHMDWarpScaleOut(Vector2 const &v) { vHMDWarpScaleOut = v; }
    float GetVelocityBlurAmount() const { return fVelocityBlurAmount; }
    float GetMotionBlurAmount() const { return fMotionBlurAmount; }
    float GetDepthBlurAmount() const { return fDepthBlurAmount; }
    float GetDepthBlurFocusMin() const { return fDepthBlurFocusMin; }
    float GetDepthBlurFocusMax() const { return fDepthBlurFocusMax; }
    float GetDistortionAmount() const { return fDistortionAmount; }
    float GetDistortionAmplitude() const { return fDistortionAmplitude; }
    float GetDistortionFrequency() const { return fDistortionFrequency; }
    float GetDistortionTiling() const { return fDistortionTiling; }
    float GetDistortionMapAmount() const { return fDistortionMapAmount; }
    float GetDistortionMapAmplitude() const { return fDistortionMapAmplitude; }
    float GetDistortionMapOffsetX() const { return vDistortionMapOffset.x; }
    float GetDistortionMapOffsetY() const { return vDistortionMapOffset.y; }
    float GetDistortionMapScaleX() const { return vDistortionMapScale.x; }
    float GetDistortionMapScaleY() const { return vDistortionMapScale.y; }
    unsigned char GetDistortionMapWrapU() const { return iDistortionMapWrapU; }
    unsigned char GetDistortionMapWrapV() const { return iDistortionMapWrapV; }
    bool GetDistortionMeshEnabled() const { return bDistortionMeshEnabled; }
    bool GetDistortionMeshClearBefore() const { return bDistortionMeshClearBefore; }
    unsigned char GetDistortionMeshClearRed() const { return aDistortionMeshClear[0]; }
    unsigned char GetDistortionMeshClearGreen() const { return aDistortionMeshClear[1]; }
    unsigned char GetDistortionMeshClearBlue() const { return aDistortionMeshClear[2]; }
    Vector4 const &GetHMDWarpDistortionParams() const { return vHMDWarpDistortionParams; }
    Vector2 const &GetHMDWarpScreenCenter() const { return vHMDWarpScreenCenter; }
    Vector2 const &GetHMDWarpLensCenter() const { return vHMDWarpLensCenter; }
    Vector2 const &GetHMDWarpScaleIn() const { return vHMDWarpScaleIn; }
    Vector2 const &GetHMDWarpScaleOut() const { return vHMDWarpScaleOut; }

    // Counted resources.
    void SetRenderMap(GFXRenderMap *map);
    // The caller gets the plain pointer with no reference added, and null while no map is set. To
    // keep it longer than the camera does, the caller needs a reference of its own.
    GFXRenderMap *GetRenderMap() const { return pRenderMap; }
    void SetDistortionMapTexture(GFXTexture *texture);
    void SetDistortionMapPixelMap(GFXPixelMap *pixelMap);
    // Looks at the kind tag and not at the pointer, so the answer is right only while the two are
    // changed together.
    bool HasDistortionMapTexture() const { return iDistortionMapKind == kDistortionMapTexture; }
    bool HasDistortionMapPixelMap() const { return iDistortionMapKind == kDistortionMapPixelMap; }
    GFXTexture *GetDistortionMapTexture() const;
    GFXPixelMap *GetDistortionMapPixelMap() const;
    unsigned char GetDistortionMapKind() const { return iDistortionMapKind; }
    void SetDistortionMesh(GFXMesh *mesh);
    // Tells only whether a mesh is set. The enabled switch is separate and starts as true, so it
    // says nothing about a mesh being there.
    bool HasDistortionMesh() const { return pDistortionMesh != nullptr; }
    GFXMesh *GetDistortionMesh() const { return pDistortionMesh; }

    // The renderer's occlusion-query state of this camera. Objects are keyed
    // by their serial number (Object::GetSerial), never by address, so an
    // object made where a freed one lived does not inherit its counters.
    // Clearing forgets every query, object and counter.
    struct OcclusionData
    {
        // An occluder was drawn for the camera this frame.
        bool bHasOccluders = false;
        // Queries of the camera still wait for their results.
        bool bResultsPending = false;
        // The first submitted query whose result has not been read.
        uint32_t iResumeIndex = 0;
        // Consecutive results in which the object showed no pixel.
        IntegerHashTable64<uint32_t> hOccludedCounters;
        // The query each object was submitted under, in key order.
        IntegerHashTable64<uintptr_t> hSubmittedQueries;
        // Objects to test this frame.
        Array<Object *> aCandidates;
        // Query ids made so far for the camera, reused in order.
        Array<uintptr_t> aQueryPool;
    };
    // Gives access to the live state, so counters and queries written through the reference carry
    // over to the next frame until ClearOcclusionData runs.
    OcclusionData &GetOcclusionData() { return oOcclusionData; }
    OcclusionData const &GetOcclusionData() const { return oOcclusionData; }
    void ClearOcclusionData();

protected:
    // The counters, submitted queries and candidate pointers concern objects met in the previous
    // scene, so none of them may carry over into the new one.
    void OnObjectSceneChanged() override { ClearOcclusionData(); }
    void OnObjectUpdate() override;
    bool ComputeBoundingBox(Box &box) override { return ComputeZeroBoundingBox(box); }

private:
    // 0.4 passes both tests and stays, 3 fails the second and gives 1, and -2 fails the first and
    // gives 0. A NaN also fails the first comparison and ends as 0, so it does not reach the
    // stored setting.
    static float ClampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
    // Needs lo to be no greater than hi. With -64 and 64, a value of 70 gives 64 and -70 gives
    // -64; a NaN fails the first comparison and gives lo.
    static float ClampRange(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
    void SetFloatAndInvalidate(float &field, float v);
    void SetVectorAndInvalidate(Vector2 &field, Vector2 const &v);
    void ReleaseDistortionMap();

    // Both bits start set, so a new camera counts as stale until its first ComputeMatrices and its
    // default matrices are not taken for results.
    uint32_t iDirty = kDirtyProjection | kDirtyViewProjection;
    Frustum oFrustum;
    float fFov = 0.38397244f;
    float fAspect = 1.0f;
    // A perspective depth mapping needs a near distance above zero. The defaults span 0.1 to 1000,
    // a ratio of 10000 to 1; raising that ratio leaves less depth precision for distant points.
    float fClipMin = 0.1f;
    float fClipMax = 1000.0f;
    Matrix44 mProj;
    Matrix44 mView;
    // The inverses are stored beside their matrices so that unprojecting a point costs one
    // transform and no inversion. Each pair has to be rebuilt together.
    Matrix44 mViewInv;
    Matrix44 mViewProj;
    Matrix44 mViewProjInv;
    Matrix44 mSkyboxProj;
    float fCoef2dTo3d = 2.0f;
    float fCoef3dTo2d = 2.0f;
    GFXRenderMap *pRenderMap = nullptr;
    OcclusionData oOcclusionData;
    float fVelocityBlurAmount = 0.0f;
    float fMotionBlurAmount = 0.0f;
    float fDepthBlurAmount = 0.0f;
    float fDepthBlurFocusMin = 0.0f;
    // The default upper focus bound lies beyond the default fClipMax of 1000.
    float fDepthBlurFocusMax = 9999.0f;
    float fDistortionAmount = 0.0f;
    float fDistortionAmplitude = 0.01f;
    float fDistortionFrequency = 0.15f;
    float fDistortionTiling = 1.0f;
    float fDistortionMapAmount = 0.0f;
    float fDistortionMapAmplitude = 0.01f;
    Vector2 vDistortionMapOffset{0.0f, 0.0f};
    Vector2 vDistortionMapScale{1.0f, 1.0f};
    unsigned char iDistortionMapWrapU = 0;
    unsigned char iDistortionMapWrapV = 0;
    // Must change in the same step as pDistortionMap, and be kDistortionMapNone when that pointer
    // is null.
    unsigned char iDistortionMapKind = kDistortionMapNone;
    bool bDistortionMeshEnabled = true;
    bool bDistortionMeshClearBefore = false;
    unsigned char aDistortionMeshClear[3] = {0, 0, 0};
    // One base-class pointer serves both map types, so it can be turned back into a texture or a
    // pixel map only after checking iDistortionMapKind.
    Resource *pDistortionMap = nullptr;
    GFXMesh *pDistortionMesh = nullptr;
    // The default tile spans the whole unit square, which amounts to no tiling; a tile from (0, 0)
    // to (0.5, 1) would span half of it in x.
    Vector2 vTileMin{0.0f, 0.0f};
    Vector2 vTileMax{1.0f, 1.0f};
    float fEyeOffset = 0.0f;
    float fFocalPlaneOffset = 0.0f;
    Vector2 vProjectionCenterOffset{0.0f, 0.0f};
    float aFrustumMargins[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // left, right, top, bottom
    float fLastViewportRatio = 1.0f;
    int16_t iScreenRotation = 0;
    // The cached rotation, translation and scale start as the identity pose: no turn, no shift and
    // a scale of one.
    Quaternion qCachedRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 vCachedTranslation{0.0f, 0.0f, 0.0f};
    Vector3 vCachedScale{1.0f, 1.0f, 1.0f};
    Vector4 vHMDWarpDistortionParams{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2 vHMDWarpScreenCenter{0.0f, 0.0f};
    Vector2 vHMDWarpLensCenter{0.0f, 0.0f};
    Vector2 vHMDWarpScaleIn{0.0f, 0.0f};
    Vector2 vHMDWarpScaleOut{0.0f, 0.0f};
};

} // namespace Tovarin::EngineCore
