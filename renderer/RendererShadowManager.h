#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/Box.h"
#include "foundation/Clipper.h"
#include "foundation/Frustum.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "graphics/device/GFXDeviceContext.h"
#include "renderer/RenderInfo.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;
class GFXMaterial;
class GFXTexture;
class Object;
class Renderer;

// Draws the renderer's dynamic shadows: shadow maps rendered from the lights
// that project shadows, projected onto the receiving objects and, with soft
// shadows, blurred in screen space. Settings exist twice where the device
// may refuse them: the requested value, set at any time, and the effective
// value, brought in line with the device once per shadow frame.
class RendererShadowManager
{
public:
    // Shadow maps of one source: one for a point-light face, up to four
    // cascades for a directional light.
    static constexpr uint32_t kMaxMapCount = 4;
    // Corners of the cascades' view slices, eight per cascade.
    static constexpr uint32_t kViewFrustumCornerCount = 8 * kMaxMapCount;
    // A point light is one source per cube face.
    static constexpr uint32_t kPointLightFaceCount = 6;
    // A map without a shadow buffer yet.
    static constexpr int32_t kNoBuffer = -1;

    // Light kinds of the light attributes.
    static constexpr uint8_t kLightPoint = 1;
    static constexpr uint8_t kLightDirectional = 2;

    // How a source's shadow maps are made.
    static constexpr uint8_t kMethodSingleMap = 1;
    static constexpr uint8_t kMethodCascaded = 2;

    // One shadow map's render target. A depth map has a depth texture that
    // is both rendered into and sampled; otherwise the colour texture holds
    // the depth the caster program packed into it.
    struct ShadowBuffer
    {
        GFXTexture *pColorTexture = nullptr;
        GFXTexture *pDepthTexture = nullptr;
        GFXHandle hRenderToTexture = 0;
    };

    // One object of the frame that may cast a shadow.
    struct ShadowCaster
    {
        Object *pObject = nullptr;
        float fScreenSize = 0.0f;
        BitField16 oLightMask;
        bool bTerrain = false;
    };

    // One light, or one face of a point light, for which shadow maps are
    // rendered. Every frustum plane starts as normal (0, 1, 0), distance 0.
    struct ShadowSource
    {
        Object *pLight = nullptr;
        uint8_t iMethod = 0;
        uint8_t iMapCount = 0;
        float fRange = 0.0f;
        Vector3 vPosition = Vector3(0.0f, 0.0f, 0.0f);
        Vector3 vViewPosition = Vector3(0.0f, 0.0f, 0.0f);
        Quaternion qRotation = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        Vector3 vDirection = Vector3(0.0f, 0.0f, 0.0f);
        Vector3 vViewDirection = Vector3(0.0f, 0.0f, 0.0f);
        // Min x, min y, max x, max y of the light on screen, from -1 to 1.
        Vector4 vClipRect = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        Frustum oClipFrustum;
        Matrix44 aLightViewMatrices[kMaxMapCount];
        Matrix44 aLightProjectionMatrices[kMaxMapCount];
        // World to shadow-map texture space.
        Matrix44 aTextureMatrices[kMaxMapCount];
        Matrix44 aTrapezoidMatrices[kMaxMapCount];
        Frustum aLightFrustums[kMaxMapCount];
        Frustum aCascadeViewFrustums[kMaxMapCount];
        Vector3 aViewFrustumCorners[kViewFrustumCornerCount];
        Box aCascadeBoxes[kMaxMapCount];
        int32_t aBufferIndices[kMaxMapCount] = {};
        // Far end of each cascade, as a distance from the camera.
        float aSplitDistances[kMaxMapCount] = {};
        float fNear = 0.0f;
        float fFar = 0.0f;
        Frustum oCascadesFrustum;
        // (receiver index << 16) | subset index.
        Array<uint32_t> aReceiverKeys;
        Array<Object *> aCasters;

        ShadowSource();
    };

    RendererShadowManager();
    explicit RendererShadowManager(Renderer *renderer);
    ~RendererShadowManager();
    // The manager owns device objects that cannot be shared.
    RendererShadowManager(RendererShadowManager const &) = delete;
    RendererShadowManager &operator=(RendererShadowManager const &) = delete;

    // ---- Settings ------------------------------------------------------
    void SetRenderer(Renderer *renderer);
    Renderer *GetRenderer() const { return pRenderer; }
    // Switching off empties the frame's lists and frees the shadow buffers.
    void Enable(bool enable);
    void EnableSoftShadows(bool enable) { bSoftShadowsRequested = enable; }
    void EnableFixedResolution(bool enable) { bFixedResolution = enable; }
    void EnableNormalAttenuation(bool enable) { bNormalAttenuation = enable; }
    void SetShadowMapSize(unsigned short size);
    void SetShadowCascadeCount(unsigned short count);
    void SetShadowPCFSampleCount(unsigned short count);
    void SetShadowDepthBias(float bias) { fDepthBias = bias; }
    void SetShadowScreenSpaceBlurPassCount(unsigned char count);
    void SetShadowScreenSpaceBlurBufferDownScaleU(unsigned char factor);
    void SetShadowScreenSpaceBlurBufferDownScaleV(unsigned char factor);
    void SetClipScreenSize(float size) { fClipScreenSize = size; }
    void SetClipDistance(float distance) { fClipDistance = distance; }
    void SetFadeDistance(float distance) { fFadeDistance = distance; }

    // The effective settings.
    uint16_t GetShadowMapSize() const { return iMapSize; }
    uint8_t GetShadowCascadeCount() const { return iCascadeCount; }
    uint8_t GetShadowPCFSampleCount() const { return iPCFSampleCount; }
    uint8_t GetShadowScreenSpaceBlurPassCount() const { return iBlurPassCount; }
    uint8_t GetShadowScreenSpaceBlurBufferDownScaleU() const { return iBlurDownScaleU; }
    uint8_t GetShadowScreenSpaceBlurBufferDownScaleV() const { return iBlurDownScaleV; }
    // The requested settings, as the setters stored them.
    uint16_t GetRequestedShadowMapSize() const { return iRequestedMapSize; }
    uint8_t GetRequestedShadowCascadeCount() const { return iRequestedCascadeCount; }
    uint8_t GetRequestedShadowPCFSampleCount() const { return iRequestedPCFSampleCount; }
    uint8_t GetRequestedShadowScreenSpaceBlurPassCount() const { return iRequestedBlurPassCount; }
    uint8_t GetRequestedShadowScreenSpaceBlurBufferDownScaleU() const { return iRequestedBlurDownScaleU; }
    uint8_t GetRequestedShadowScreenSpaceBlurBufferDownScaleV() const { return iRequestedBlurDownScaleV; }
    bool IsSoftShadowsRequested() const { return bSoftShadowsRequested; }

    float GetShadowDepthBias() const { return fDepthBias; }
    bool IsEnabled() const { return bEnabled; }
    // Soft shadows in effect.
    bool IsSoftShadowsEnabled() const { return bSoftShadows; }
    bool IsFixedResolutionEnabled() const { return bFixedResolution; }
    bool IsNormalAttenuationEnabled() const { return bNormalAttenuation; }
    bool SupportDepthShadows() const { return bSupportDepthShadows; }
    bool SupportSoftShadows() const { return bSupportSoftShadows; }
    float GetClipScreenSize() const { return fClipScreenSize; }
    float GetClipDistance() const { return fClipDistance; }
    float GetFadeDistance() const { return fFadeDistance; }
    uint8_t GetMaxCascadeCount() const { return iMaxCascadeCount; }
    uint8_t GetMaxPCFSampleCount() const { return iMaxPCFSampleCount; }
    // Set for drivers whose clip-space depth runs from 0 to 1.
    bool HasZeroToOneDepthRange() const { return bZeroToOneDepth; }
    Matrix44 const &GetTextureBiasMatrix() const { return oTextureBias; }

    // ---- Frame ----------------------------------------------------------------
    // Empties the frame's lights, casters, receivers and sources.
    void Reset();
    void HandleGraphicContextLoss() { DestroyShadowBuffers(); }
    void HandleApplicationGoingBackground() { DestroyShadowBuffers(); }
    void HandleApplicationGoingForeground() {}
    // The frame's shadow casters, receivers and lights, gathered with the
    // display lists; nothing is added while the manager is disabled.
    void AddShadowCaster(Object *object, unsigned short lightMask, bool terrain);
    void AddShadowReceiver(Object *object);
    void AddShadowLight(Object *light);
    // The shadow frame: sources from the lights, casters into their maps,
    // maps onto the receivers. True when every step succeeded.
    bool Draw(Object *camera);

    // ---- The frame's data, for the passes and for inspection ---------------
    Array<ShadowCaster> &GetShadowCasters() { return aCasters; }
    Array<Object *> &GetShadowReceivers() { return aReceivers; }
    Array<Object *> &GetShadowLights() { return aLights; }
    IntegerHashTable<RenderInfo> &GetReceiverRenderInfos() { return hReceiverRenderInfos; }
    Array<ShadowSource> &GetShadowSources() { return aSources; }
    uint32_t GetShadowSourceCount() const { return iSourceCount; }
    void SetShadowSourceCount(uint32_t count) { iSourceCount = count; }
    Array<ShadowBuffer> &GetShadowBuffers() { return aBuffers; }
    GFXMaterial *GetShadowCasterMaterial() const { return pCasterMaterial; }
    GFXTexture *GetSoftShadowTextureA() const { return pSoftTextureA; }
    GFXTexture *GetSoftShadowTextureB() const { return pSoftTextureB; }
    GFXTexture *GetSoftShadowDepthTexture() const { return pSoftDepthTexture; }
    GFXHandle GetSoftShadowRenderToTextureA() const { return hSoftRenderToTextureA; }
    GFXHandle GetSoftShadowRenderToTextureB() const { return hSoftRenderToTextureB; }
    Object *GetCamera() const { return pCamera; }
    Vector3 const &GetCameraPosition() const { return vCameraPosition; }
    Vector3 const &GetCameraDirection() const { return vCameraDirection; }
    Frustum &GetCameraFrustum() { return oCameraFrustum; }
    Frustum &GetShadowViewFrustum() { return oShadowViewFrustum; }
    Box &GetCastersBoundingBox() { return oCastersBox; }
    Box &GetReceiversBoundingBox() { return oReceiversBox; }
    bool IsRenderingToTexture() const { return bRenderingToTexture; }

    // ---- Steps of the shadow frame ---------------------------------------------
    // Device capabilities and the effective settings they allow.
    bool CheckCapabilities();
    bool SetupBestShadowingMethod();
    // Shadow buffers: one per map index the frame's sources use, shared by
    // the sources, which are drawn one after the other.
    bool SetupShadowBuffers() { return CreateShadowBuffers(); }
    bool CreateShadowBuffers();
    bool CreateShadowBuffer();
    bool DestroyShadowBuffer(uint32_t index);
    bool DestroyShadowBuffers();
    bool CreateShadowCasterMaterial();
    bool DestroyShadowCasterMaterial();
    bool SetupSoftShadowTextures();
    bool CreateSoftShadowTextures();
    bool AdjustSoftShadowTextureSize();
    bool DestroySoftShadowTextures();

    // Lights, casters, receivers and sources.
    bool BuildShadowLightList();
    bool PrepareShadowCasters();
    bool PrepareShadowSources();
    bool BuildShadowCasterList(uint32_t source);
    bool IsShadowInsideFrustum(uint32_t source, Object *object);
    bool ComputeShadowCastersBoundingBox(uint32_t source);
    bool ComputeShadowReceiversBoundingBox();
    bool BuildShadowReceiversRenderInfos();

    // Cascaded maps of a directional light.
    bool CSM_Prepare(uint32_t source);
    bool CSM_Draw(uint32_t source);
    void CSM_ComputeViewFrustumNearFar(uint32_t source);
    void CSM_ComputeSplitDistances(uint32_t source);
    void CSM_ComputeViewFrustum(uint32_t source, uint8_t cascade);
    void CSM_ComputeViewFrustumPoints(uint32_t source, uint8_t cascade);
    void ComputeViewFrustumBoundingBox(uint32_t source, uint8_t cascade);
    bool CSM_ComputeLightMatrices(uint32_t source, uint8_t cascade);
    // A single perspective map.
    bool PSM_Prepare(uint32_t source);
    bool PSM_Draw(uint32_t source);
    bool TSM_Prepare(uint32_t source);
    bool TSM_Draw(uint32_t source);
    bool TSM_ComputeLightMatrices(uint32_t source);
    // The trapezoid fitted to the camera's view in the light's
    // post-perspective space, and the matrix onto the unit square.
    void TSM_ComputeViewFrustumPoints(uint32_t source);
    void TSM_ComputeLightPostPerspectiveTrapezoidal(uint32_t source, Object *light, Vector3 &t0, Vector3 &t1,
                                                    Vector3 &t2, Vector3 &t3);
    bool TSM_ComputeLightTrapezoidalMatrix(uint32_t source, Object *light);
    static Vector3 TSM_IntersectLines(Vector3 const &p1, Vector3 const &p2, Vector3 const &p3,
                                      Vector3 const &p4);
    static void TSM_IntersectLinesBySlope(Vector3 const &a, Vector3 const &b, Vector3 const &p,
                                          Vector3 const &q, Vector3 &moved);

    // ---- caster, receiver and soft-shadow passes -------------------------------
    // Renders one shadow map of a source; the AND of the caster results.
    bool DrawShadowCasters(uint32_t source, uint8_t map);
    bool DrawShadowCaster(uint32_t source, uint8_t map, Object *object);
    // The receiver pass of a source.
    bool DrawShadowReceivers(uint32_t source);
    bool DrawShadows(uint32_t source) { return DrawShadowReceivers(source); }
    // Draws one receiver subset; false when the key has no display entry.
    bool DrawShadowReceiver(uint32_t source, uint32_t key, bool soft, bool second);
    bool PrepareSoftShadows();
    bool ApplySoftShadows(float clipMin, float clipMax);

private:
    GFXDevice *GetDevice() const;
    // Blur textures A and B, their depth buffer and their two render-to-
    // texture objects at the given size; nothing is left on failure.
    bool MakeSoftShadowTextures(uint16_t width, uint16_t height);

    Renderer *pRenderer = nullptr;
    GFXMaterial *pCasterMaterial = nullptr;
    Array<ShadowBuffer> aBuffers;
    GFXTexture *pSoftTextureA = nullptr;
    GFXTexture *pSoftTextureB = nullptr;
    GFXTexture *pSoftDepthTexture = nullptr;
    GFXHandle hSoftRenderToTextureA = 0;
    GFXHandle hSoftRenderToTextureB = 0;
    Object *pCamera = nullptr;
    Vector3 vCameraPosition = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 vCameraDirection = Vector3(0.0f, 0.0f, 0.0f);
    Frustum oCameraFrustum;
    Frustum oShadowViewFrustum;
    Array<ShadowCaster> aCasters;
    Array<Object *> aReceivers;
    IntegerHashTable<RenderInfo> hReceiverRenderInfos;
    Array<Object *> aLights;
    Array<ShadowSource> aSources;
    uint32_t iSourceCount = 0;
    Matrix44 oTextureBias;
    float fClipDistance = 1000.0f;
    float fFadeDistance = 700.0f;
    float fDepthBias = 0.0f;
    Box oCastersBox;
    Box oReceiversBox;
    float fClipScreenSize = 0.03f;
    Clipper oClipper;
    Array<Vector3> aClipInput;
    Array<Vector3> aClipOutput;
    bool bEnabled = true;
    bool bSupportDepthShadows = false;
    bool bSupportSoftShadows = false;
    bool bSoftShadowsRequested = true;
    bool bRenderingToTexture = false;
    bool bSoftShadows = true;
    bool bFixedResolution = false;
    bool bNormalAttenuation = false;
    uint8_t iMaxCascadeCount = 4;
    uint8_t iMaxPCFSampleCount = 8;
    uint8_t iCascadeCount = 0;
    uint8_t iPCFSampleCount = 0;
    uint16_t iMapSize = 0;
    uint8_t iRequestedCascadeCount = 3;
    uint8_t iRequestedPCFSampleCount = 4;
    uint16_t iRequestedMapSize = 1024;
    uint8_t iRequestedBlurDownScaleU = 1;
    uint8_t iRequestedBlurDownScaleV = 1;
    uint8_t iBlurDownScaleU = 0;
    uint8_t iBlurDownScaleV = 0;
    uint8_t iRequestedBlurPassCount = 1;
    uint8_t iBlurPassCount = 1;
    bool bZeroToOneDepth = false;
};

} // namespace Tovarin::EngineCore
