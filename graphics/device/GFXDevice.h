#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/GFXColor.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Matrix44.h"
#include "foundation/PointerHashTable.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/GFXLight.h"
#include "graphics/device/GFXPipelineConfig.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXMaterial.h"

#include "foundation/IntegerHashTable128.h"
#include "foundation/IntegerHashTable64.h"
#include "foundation/uint128.h"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Tovarin::EngineCore {

class Buffer;
class GFXCurve;
class GFXFont;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXPolygonTrailInstance;
class GFXTexture;
class GFXVertexBuffer;
class PakFile;
struct GFXParticle;
struct GFXEntityAnchor;
class Resource;
struct TextureMappingModifier;

// The single graphics device of the engine. The kernel creates it with no
// back end open; the player client starts it on its window when it starts a
// pack. It chooses a back end (the driver kind), keeps the render target in
// force and the state callers set between draws, and presents frames.
// Everything runs on the window thread.
class GFXDevice
{
public:
    enum Driver : uint8_t
    {
        kDriverNone = 0,
        kDriverOpenGL = 1,
        kDriverDirect3D9 = 4,
        kDriverDirect3D11 = 5,
        kDriverNull = 12
    };

    enum PrimitiveType : uint8_t
    {
        kPrimitiveTriangleList = 0,
        kPrimitiveTriangleStrip = 1,
        kPrimitiveTriangleFan = 2,
        kPrimitiveLineList = 3,
        kPrimitiveLineStrip = 4,
        kPrimitiveQuadList = 5,
        kPrimitivePointList = 6
    };

    using OutputRoute = uint8_t;

    struct DisplayMode
    {
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
        uint16_t iPixelDensity = 0;

        bool operator==(DisplayMode const &other) const
        {
            return iWidth == other.iWidth && iHeight == other.iHeight && iPixelDensity == other.iPixelDensity;
        }
    };

    // The availability probes behind DetectBestDriver. The OpenGL probe
    // takes the strict flag that narrows the accepted vendors.
    struct DriverProbes
    {
        bool (*IsDirect3D11Available)();
        bool (*IsDirect3D9Available)();
        bool (*ProbeHardwareOpenGL)(bool strict);
    };

    static constexpr uint32_t kShadowCount = 4;
    static constexpr uint32_t kLightMapModifierCount = 4;
    static constexpr uint16_t kDisplayPixelDensity = 96;
    static constexpr uint32_t kDefaultDeviceSetting = 255;

    GFXDevice();
    ~GFXDevice();
    GFXDevice(GFXDevice const &) = delete;
    GFXDevice &operator=(GFXDevice const &) = delete;

    // ------------------------------------------------------------------
    // Start-up and shutdown

    bool Init(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
              uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
              bool forceSoftwareGL, bool allowDirect3D11, bool forceNullDriver);
    Driver DetectBestDriver(bool skipGLProbe, bool forceSoftwareGL, bool allowDirect3D11) const;
    bool Shutdown();

    static bool IsDirect3D11Available();
    static bool IsDirect3D9Available();
    // Accepts the hardware OpenGL driver (the system's OpenGL through SDL)
    // unless it is the system's generic one or OpenGL 1.0; strict accepts
    // only the drivers known to run the engine well.
    static bool ProbeHardwareOpenGL(bool strict);
    // Replaces the probes DetectBestDriver asks; null restores the system's.
    static void SetDriverProbes(DriverProbes const *probes);

    bool IsInitialized() const { return bInitialized; }
    Driver GetDriver() const { return eDriver; }
    // Changes only the kind the device reports, not the back end in force:
    // the rules that branch on the kind run on any back end in tests. The
    // programs made for the kind reported so far are destroyed first, by the
    // program back end that made them.
    void SetReportedDriver(Driver driver);
    GFXDeviceCaps &GetCaps() { return oCaps; }
    GFXDeviceCaps const &GetCaps() const { return oCaps; }
    bool GetFullScreenState() const;
    void *GetDirect3DDevice() const;
    GFXDeviceContext *GetCurrentRenderingContext() const;
    // One per context of the default render target; 0 before Init.
    uint32_t GetGPUCount() const;

    // A value handed over by the client before Init.
    void SetDeviceSetting(uint32_t setting) { iDeviceSetting = setting; }
    uint32_t GetDeviceSetting() const { return iDeviceSetting; }

    // Loads the compiled programs a pack carries for the back end in force.
    bool PreloadShadersFromPackFile(PakFile const *pack);
    void EnableShadersDumping(bool enable) { bProgramDump = enable; }
    bool IsShadersDumpingEnabled() const { return bProgramDump; }
    // Rebuilds every listed object after the back end lost its context.
    bool HandleGraphicContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer *const *vertexBuffers,
                                  uint32_t indexBufferCount, GFXIndexBuffer *const *indexBuffers,
                                  uint32_t textureCount, GFXTexture *const *textures);

    // ------------------------------------------------------------------
    // Display modes and full-screen switching

    bool DetectCurrentDisplayMode(DisplayMode &mode) const;
    bool DetectValidDisplayModes(Array<DisplayMode> &modes) const;
    String DetectPrimaryDisplayAdapter() const;
    uint32_t GetSupportedDisplayModeCount() const { return aDisplayModes.GetCount(); }
    DisplayMode const &GetSupportedDisplayModeAt(uint32_t index) const { return aDisplayModes[index]; }
    uint16_t GetDisplayPixelDensity() const { return iDisplayPixelDensity; }
    float GetDisplayHorizontalStretchFactor() const { return fHorizontalStretchFactor; }
    bool SwitchToFullScreen(uint16_t width, uint16_t height);
    bool SwitchToWindowed();

    // ------------------------------------------------------------------
    // Frame operations

    bool BeginScene(bool clearColor, bool clearDepth, bool clearStencil);
    bool EndScene();
    // Blends the whole frame towards the colour by the factor.
    bool BlendColor(GFXColor color, float factor);
    bool Swap();
    bool Clear(bool color, bool depth, bool stencil, bool setupViewport, GFXColor clearColor, bool red,
               bool green, bool blue, bool alpha);
    bool Clear(bool color, bool depth, bool stencil, bool setupViewport);
    void Flush(bool finish);
    bool Reset();
    void Suspend(bool suspend);
    bool IsSuspended() const { return bSuspended; }
    bool SetRenderTarget(GFXRenderTarget *target);
    bool SetDefaultRenderTarget() { return SetRenderTarget(pDefaultRenderTarget); }
    bool GetDefaultRenderTarget(GFXRenderTarget *&target) const
    {
        target = pDefaultRenderTarget;
        return true;
    }
    GFXRenderTarget *GetDefaultRenderTarget() const { return pDefaultRenderTarget; }
    GFXRenderTarget *GetCurrentRenderTarget() const { return pCurrentRenderTarget; }
    bool SetOutputRoute(OutputRoute route)
    {
        iOutputRoute = route;
        return true;
    }
    OutputRoute GetOutputRoute() const { return iOutputRoute; }
    bool SetSwapInterval(int interval);
    uint8_t GetSwapInterval() const { return iSwapInterval; }
    // Sets the context's viewport from the current render target's
    // viewport over the surface drawn into, the scissor to it or to a
    // sub-rectangle of it (-1..1, bottom-left then top-right), and the
    // aspect value: viewport height x aspect scale / width.
    void SetupViewport(float aspectScale, Vector4 const *subRect);
    float GetViewportAspect() const { return fViewportAspect; }

    // ------------------------------------------------------------------
    // Transforms

    bool SetModelMatrix(Matrix44 const &model, Matrix44 const *inverse);
    bool SetViewMatrix(Matrix44 const &view, Matrix44 const *inverse);
    bool SetProjMatrix(Matrix44 const &projection);
    void GetProjMatrix(Matrix44 &out) const { out = oProjection; }
    void GetModelMatrix(Matrix44 &out) const { out = oModel; }
    void GetViewMatrix(Matrix44 &out) const { out = oView; }
    void GetViewMatrixInv(Matrix44 &out) const { out = oViewInverse; }
    bool SetShadowMatrix(uint8_t index, Matrix44 const &matrix);
    void GetShadowMatrix(uint8_t index, Matrix44 &out) const { out = aShadowMatrices[index]; }
    bool SetTileOffsetAndScale(Vector2 const &offset, Vector2 const &scale);
    bool SetLightMapMappingModifier(Vector2 const &offset, Vector2 const &scale);
    uint8_t GetLightMapModifierFlags() const { return iLightMapModifierFlags; }
    Wave const &GetLightMapModifier(uint32_t i) const { return aLightMapModifiers[i]; }
    bool AddSkinMatrix(Matrix44 const *matrix);
    bool RemoveAllSkinMatrices();
    uint32_t GetSkinMatrixCount() const { return aSkinMatrices.GetCount(); }
    Vector3 const &GetCameraPosition() const { return vCameraPosition; }
    Vector3 const &GetCameraAxis(uint32_t i) const { return aCameraAxes[i]; }
    Quaternion const &GetCameraRotation() const { return qCameraRotation; }
    Vector3 const &GetCameraScale() const { return vCameraScale; }
    bool SetPrimitiveType(PrimitiveType type)
    {
        ePrimitiveType = type;
        return true;
    }
    PrimitiveType GetPrimitiveType() const { return ePrimitiveType; }

    // ------------------------------------------------------------------
    // Sources and material (counted references)

    bool SetVertexSource(GFXVertexBuffer *buffer);
    bool SetColorSource(GFXVertexBuffer *buffer);
    bool SetTangentSource(GFXVertexBuffer *buffer);
    bool SetLightMapSource(GFXVertexBuffer *buffer);
    bool SetIndexSource(GFXIndexBuffer *buffer);
    void GetVertexSource(GFXVertexBuffer *&out) const { out = pVertexSource; }
    void GetColorSource(GFXVertexBuffer *&out) const { out = pColorSource; }
    void GetTangentSource(GFXVertexBuffer *&out) const { out = pTangentSource; }
    void GetLightMapSource(GFXVertexBuffer *&out) const { out = pLightMapSource; }
    void GetIndexSource(GFXIndexBuffer *&out) const { out = pIndexSource; }
    bool SetLightMap(GFXTexture *texture);
    bool SetMaterial(GFXMaterial *material);
    GFXMaterial *GetMaterial() const { return pMaterial; }

    bool SetMaterialOverriddenBaseMap(Resource *map, uint8_t channel);
    bool SetMaterialOverriddenEffectMap(Resource *map, uint8_t channel);
    bool SetMaterialOverriddenNormalMap(Resource *map, uint8_t channel);
    bool SetMaterialOverriddenSpecularMap(Resource *map, uint8_t channel);
    bool SetMaterialOverriddenEmissive(GFXColor color);
    bool SetMaterialOverriddenAmbient(GFXColor color);
    bool SetMaterialOverriddenDiffuse(GFXColor color);
    bool SetMaterialOverriddenSpecular(GFXColor color);
    bool SetMaterialOverriddenFresnel(GFXColor color, float factor);
    bool SetMaterialOverriddenShininess(float value, float weight);
    bool SetMaterialOverriddenEffectIntensity(float value, float weight);
    bool SetMaterialOverriddenNormalMapIntensity(float value, float weight);
    bool SetMaterialOverriddenOpacity(float value, float weight);
    bool SetMaterialOverriddenAlphaRef(float value, float weight);
    bool SetMaterialAdditionalBaseMapUVOffset(Vector2 const &offset);
    bool SetMaterialAdditionalEffectMapUVOffset(Vector2 const &offset);
    bool SetMaterialAdditionalBaseMapUVScale(Vector2 const &scale);
    bool SetMaterialAdditionalEffectMapUVScale(Vector2 const &scale);
    bool SetMaterialAdditionalBaseMapUVRotation(Vector3 const &rotation);
    bool SetMaterialAdditionalEffectMapUVRotation(Vector3 const &rotation);
    bool ResetMaterialOverrides();
    // Clears the overriding colours and releases the overriding maps; the
    // other overrides (opacity, alpha reference, UVs) stay.
    void ResetMaterialOverrideColorsAndMaps();
    // Whether each additional UV transform of the base map (0) and effect
    // map (1) is in use: offset, scale, rotation.
    bool HasMaterialAdditionalUVOffset(uint32_t map) const { return aAdditionalUV[map].bOffset; }
    bool HasMaterialAdditionalUVScale(uint32_t map) const { return aAdditionalUV[map].bScale; }
    bool HasMaterialAdditionalUVRotation(uint32_t map) const { return aAdditionalUV[map].bRotation; }
    Resource *GetMaterialOverriddenMap(uint32_t i) const { return aOverrideMaps[i].pMap; }
    uint8_t GetMaterialOverriddenMapChannel(uint32_t i) const { return aOverrideMaps[i].iChannel; }

    // ------------------------------------------------------------------
    // Colours, fog, shadows, lighting and output options

    bool SetGlobalAmbient(GFXColor color);
    bool SetShadowAmbient(GFXColor color);
    bool SetFogColor(GFXColor color);
    void SetClearColor(GFXColor color) { oClearColor = color; }
    void GetClearColor(GFXColor &out) const { out = oClearColor; }
    bool EnableFog(bool enable);
    bool EnableDistanceFog(bool enable);
    bool EnableHeightFog(bool enable);
    bool EnableModulatedFog(bool enable);
    bool IsFogEnabled() const { return bFog; }
    bool SetFogDensity(float density, float second, float third);
    bool SetHeightFogLevel(float level);
    bool SetHeightFogDensityFactor(float factor);
    bool SetDistanceFogStart(float start);
    bool SetShadowDepthTexture(uint8_t index, GFXTexture *texture);
    bool SetShadowColorTexture(uint8_t index, GFXTexture *texture);
    void GetShadowDepthTexture(uint8_t index, GFXTexture *&out) const { out = aShadowDepthTextures[index]; }
    void GetShadowColorTexture(uint8_t index, GFXTexture *&out) const { out = aShadowColorTextures[index]; }
    bool SetShadowSplitDistance(uint8_t index, float distance);
    bool SetShadowFadeDistance(float distance);
    bool SetShadowClipDistance(float distance);
    bool SetShadowPCFScale(float scale);
    bool SetShadowPCFSamples(uint8_t samples);
    bool SetShadowNormalAttenuation(bool enable);
    bool EnableProjectors(bool enable);
    bool EnablePerPixelLighting(bool enable);
    bool EnablePackedDepthOutput(bool enable);
    bool EnableEyeSpaceNormalOutputToRT0(bool enable);
    bool EnableEyeSpaceNormalOutputToRT1(bool enable);
    bool EnableLightmapNearestFiltering(bool enable);
    bool EnableVerticalFlip(bool enable);
    bool UseMultiSampling() const { return bMultiSampling; }
    // Full-screen effects: whether the window surface is multisampled.
    void SetUseMultiSampling(bool use) { bMultiSampling = use; }
    // Whether frames drawn into offscreen targets need the vertical flip:
    // the back end's render-target flip capability (the same one render-map
    // cameras use), so that their images are read alike on every back end.
    bool UseRenderTargetVerticalFlip() const { return oCaps.renderMapVerticalFlip != 0; }
    bool UseVertexPrograms() const { return bUseVertexPrograms; }
    bool UseFragmentPrograms() const { return bUseFragmentPrograms; }
    bool UseVerticalFlip() const { return bVerticalFlip; }
    bool UseBlending() const { return bBlending; }
    bool UseLightmapNearestFiltering() const { return bLightmapNearestFiltering; }
    bool UseSlopeScaleDepthBias() const { return bSlopeScaleDepthBias; }
    bool UsePerPixelLighting() const { return bPerPixelLighting; }
    void SetUseVertexPrograms(bool use) { bUseVertexPrograms = use; }
    void SetUseFragmentPrograms(bool use) { bUseFragmentPrograms = use; }
    // Programs are used only where supported; switching them off leaves
    // them on when the device has no fixed-function path.
    void EnableVertexPrograms(bool enable)
    {
        bUseVertexPrograms = (enable && oCaps.vertexPrograms != 0) || oCaps.fixedFunction == 0;
    }
    void EnableFragmentPrograms(bool enable)
    {
        bUseFragmentPrograms = (enable && oCaps.fragmentPrograms != 0) || oCaps.fixedFunction == 0;
    }
    // Whether the frame buffer can serve as the ocean's refraction map.
    bool CanRefractFromFramebuffer() const { return bRefractFromFramebuffer; }
    void SetCanRefractFromFramebuffer(bool can) { bRefractFromFramebuffer = can; }
    void EnableSlopeScaleDepthBias(bool enable) { bSlopeScaleDepthBias = enable; }
    void EnableBlending(bool enable) { bBlending = enable; }
    bool SetColorBufferAcces(bool red, bool green, bool blue, bool alpha);
    bool SetColorBufferAcces(bool enable) { return SetColorBufferAcces(enable, enable, enable, enable); }
    bool SetDepthBufferAcces(bool test, bool write);
    bool SetDefaultFont(GFXFont *font);
    bool GetDefaultFont(GFXFont *&out) const
    {
        out = pDefaultFont;
        return true;
    }
    bool GetDummyTexture(GFXTexture *&out) const
    {
        out = pDummyTexture;
        return out != nullptr;
    }
    // ------------------------------------------------------------------
    // Device-owned textures, materials, sample kernel and fake index
    // buffers (made lazily, released at shutdown).
    bool CreateDummyTexture();
    bool CreateDummyMaterial();
    void ReleaseDummyTexture();
    void ReleaseDummyMaterial();
    GFXMaterial *GetDummyMaterial() const { return pDummyMaterial; }
    bool CheckProjectorMaterial() { return pProjectorMaterial != nullptr || CreateProjectorMaterial(); }
    bool CreateProjectorMaterial();
    void ReleaseProjectorMaterial();
    GFXMaterial *GetProjectorMaterial() const { return pProjectorMaterial; }
    GFXTexture *GetProjectorAttenuationTexture() const { return pProjectorAttenuationTexture; }
    GFXTexture *GetHalfAttenuationTexture() const { return pHalfAttenuationTexture; }
    bool CheckNoiseTexture() { return pNoiseTexture != nullptr || CreateNoiseTexture(); }
    bool CreateNoiseTexture();
    void ReleaseNoiseTexture();
    GFXTexture *GetNoiseTexture() const { return pNoiseTexture; }
    bool CheckExponentialTexture() { return pExponentialTexture != nullptr || CreateExponentialTexture(); }
    bool CreateExponentialTexture();
    void ReleaseExponentialTexture();
    GFXTexture *GetExponentialTexture() const { return pExponentialTexture; }
    void CreateRandomHemisphereKernel();
    static constexpr uint32_t kRandomHemisphereKernelSize = 32;
    Vector4 const *GetRandomHemisphereKernel() const { return aRandomHemisphereKernel; }
    GFXIndexBuffer *GetFakeTriangleListBuffer(uint32_t indexCount);
    GFXIndexBuffer *GetFakeTriangleFanBuffer(uint32_t indexCount);
    GFXIndexBuffer *GetFakeTriangleStripBuffer(uint32_t indexCount);
    void DestroyFakeTriangleListBuffers();
    void DestroyFakeTriangleFanBuffers();
    void DestroyFakeTriangleStripBuffers();
    // Growable dynamic vertex buffers written every frame.
    enum DynamicBuffer : uint8_t
    {
        kDynamicBuffer2DRendering,
        kDynamicBufferSkinning,
        kDynamicBufferParticle,
        kDynamicBufferParticleSheet,
        kDynamicBufferTrail,
        kDynamicBufferGrass,
        kDynamicBufferCurve,
        kDynamicBufferCount
    };
    // Creates the buffer or grows it by its rule so that it holds at least
    // `count` vertices, initialising the vertices added.
    bool CheckDynamicBuffer(DynamicBuffer kind, uint32_t count);
    bool CreateDynamicBuffer(DynamicBuffer kind, uint32_t count);
    bool InitDynamicBufferRange(DynamicBuffer kind, uint32_t first, uint32_t count);
    void DestroyDynamicBuffer(DynamicBuffer kind);
    GFXVertexBuffer *GetDynamicBuffer(DynamicBuffer kind) const { return aDynamicBuffers[kind]; }
    bool Check2DRenderingBuffer(uint32_t count)
    {
        return CheckDynamicBuffer(kDynamicBuffer2DRendering, count);
    }
    bool Create2DRenderingBuffer(uint32_t count)
    {
        return CreateDynamicBuffer(kDynamicBuffer2DRendering, count);
    }
    bool Init2DRenderingBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBuffer2DRendering, first, count);
    }
    void Destroy2DRenderingBuffer() { DestroyDynamicBuffer(kDynamicBuffer2DRendering); }
    bool CheckSkinningBuffer(uint32_t count) { return CheckDynamicBuffer(kDynamicBufferSkinning, count); }
    bool CreateSkinningBuffer(uint32_t count) { return CreateDynamicBuffer(kDynamicBufferSkinning, count); }
    bool InitSkinningBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBufferSkinning, first, count);
    }
    void DestroySkinningBuffer() { DestroyDynamicBuffer(kDynamicBufferSkinning); }
    bool CheckParticleBuffer(uint32_t count) { return CheckDynamicBuffer(kDynamicBufferParticle, count); }
    bool CreateParticleBuffer(uint32_t count) { return CreateDynamicBuffer(kDynamicBufferParticle, count); }
    bool InitParticleBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBufferParticle, first, count);
    }
    void DestroyParticleBuffer() { DestroyDynamicBuffer(kDynamicBufferParticle); }
    bool CheckParticleSheetBuffer(uint32_t count)
    {
        return CheckDynamicBuffer(kDynamicBufferParticleSheet, count);
    }
    bool CreateParticleSheetBuffer(uint32_t count)
    {
        return CreateDynamicBuffer(kDynamicBufferParticleSheet, count);
    }
    bool InitParticleSheetBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBufferParticleSheet, first, count);
    }
    void DestroyParticleSheetBuffer() { DestroyDynamicBuffer(kDynamicBufferParticleSheet); }
    bool CheckTrailBuffer(uint32_t count) { return CheckDynamicBuffer(kDynamicBufferTrail, count); }
    bool CreateTrailBuffer(uint32_t count) { return CreateDynamicBuffer(kDynamicBufferTrail, count); }
    bool InitTrailBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBufferTrail, first, count);
    }
    void DestroyTrailBuffer() { DestroyDynamicBuffer(kDynamicBufferTrail); }
    bool CheckGrassBuffer(uint32_t count) { return CheckDynamicBuffer(kDynamicBufferGrass, count); }
    bool CreateGrassBuffer(uint32_t count) { return CreateDynamicBuffer(kDynamicBufferGrass, count); }
    bool InitGrassBufferRange(uint32_t first, uint32_t count)
    {
        return InitDynamicBufferRange(kDynamicBufferGrass, first, count);
    }
    void DestroyGrassBuffer() { DestroyDynamicBuffer(kDynamicBufferGrass); }
    bool CheckCurveBuffer(uint32_t count) { return CheckDynamicBuffer(kDynamicBufferCurve, count); }
    bool CreateCurveBuffer(uint32_t count) { return CreateDynamicBuffer(kDynamicBufferCurve, count); }
    void DestroyCurveBuffer() { DestroyDynamicBuffer(kDynamicBufferCurve); }
    // Releases all of the above in shutdown order.
    void ReleaseDeviceOwnedResources();

    void SetTextureAnisotropy(uint32_t level) { iTextureAnisotropy = level; }
    uint32_t GetTextureAnisotropy() const { return iTextureAnisotropy; }
    void SetTextureMipmapBias(float bias) { fTextureMipmapBias = bias; }
    float GetTextureMipmapBias() const { return fTextureMipmapBias; }
    void SetViewportRotation(int16_t degrees) { iViewportRotation = degrees; }
    int16_t GetViewportRotation() const { return iViewportRotation; }
    // Lights per pass, all kinds, of the per-vertex (at most 6) and per-pixel
    // (at most 12) paths; at least 1.
    void SetMaxVertexLightPerPass(uint8_t count);
    uint32_t GetMaxVertexLightPerPass() const { return aLightLimits[kLightLimitAllVertex]; }
    void SetMaxPixelLightPerPass(uint8_t count);
    uint32_t GetMaxPixelLightPerPass() const { return aLightLimits[kLightLimitAllPixel]; }
    Vector2 const &GetViewportPixelSize() const { return vViewportPixelSize; }
    Vector2 const &GetViewportPixelSizeInv() const { return vViewportPixelSizeInv; }
    uint16_t GetCurrentRenderingSurfaceWidth() const { return iSurfaceWidth; }
    uint16_t GetCurrentRenderingSurfaceHeight() const { return iSurfaceHeight; }
    float GetAnimTime() const { return fAnimTime; }
    bool IsRenderingToTexture() const { return pEnabledRenderToTexture != nullptr; }
    bool IsRenderingToFramebuffer() const { return pEnabledRenderToTexture == nullptr; }
    bool IsInScene() const { return bInScene; }

    // ------------------------------------------------------------------
    // Frame statistics

    struct FrameStatistics
    {
        uint32_t iDrawCalls = 0;
        uint32_t iTriangles = 0;
        uint32_t iVertices = 0;
        uint32_t iLights = 0;
        uint32_t iMaxSimultaneousLights = 0;
        uint32_t iCompiledShaders = 0;
        uint32_t iLinkedShaders = 0;
        float fShaderCompileTime = 0.0f;
        float fShaderLinkTime = 0.0f;
    };
    // This frame's counters, which the drawing code adds to.
    FrameStatistics &GetFrameStatistics() { return oFrameStatistics; }
    uint32_t GetLastFrameTotalDrawCalls() const { return oLastFrameStatistics.iDrawCalls; }
    uint32_t GetLastFrameTotalTriangles() const { return oLastFrameStatistics.iTriangles; }
    uint32_t GetLastFrameTotalVertices() const { return oLastFrameStatistics.iVertices; }
    uint32_t GetLastFrameTotalLights() const { return oLastFrameStatistics.iLights; }
    uint32_t GetLastFrameMaxSimultaneousLights() const { return oLastFrameStatistics.iMaxSimultaneousLights; }
    uint32_t GetLastFrameTotalCompiledShaders() const { return oLastFrameStatistics.iCompiledShaders; }
    uint32_t GetLastFrameTotalLinkedShaders() const { return oLastFrameStatistics.iLinkedShaders; }
    float GetLastFrameTotalShaderCompileTime() const { return oLastFrameStatistics.fShaderCompileTime; }
    float GetLastFrameTotalShaderLinkTime() const { return oLastFrameStatistics.fShaderLinkTime; }

    // ------------------------------------------------------------------
    // Full-screen passes (GFXDeviceSfx*.cpp): a run is DrawSfxBegin, one or
    // more DrawSfx passes, DrawSfxEnd. Each pass draws one screen-filling
    // quad through a pair of special programs reading its textures, and
    // returns true when it drew; a pass that fails draws nothing and logs
    // nothing. Custom constant k of a special program is register k with
    // tag 64 + k (vertex) or 5 + k (fragment).

    // How a pass combines its output with the target. For the first two
    // the factor decides: below 1 blending is on, at 1 or above it is off.
    // Any other value leaves the blend state as it is.
    enum SfxBlendType : uint8_t
    {
        kSfxBlendTypeReplace = 0,
        kSfxBlendTypeAlpha = 1,
        kSfxBlendTypeModulate = 2,
        kSfxBlendTypeModulate2X = 3,
        kSfxBlendTypeAdditiveAlpha = 4,
        kSfxBlendTypeAddScaledDest = 5,
        kSfxBlendTypeAdditive = 6
    };

    // Prepares the device for a run of passes on the current render target;
    // false only when the device's 2D quad cannot be had (then no pass and
    // no DrawSfxEnd follow).
    bool DrawSfxBegin();
    // Releases the run's streams and cleans up after drawing; always true.
    bool DrawSfxEnd();
    // Writes the blend state of the type into the context's requested state.
    bool SetupSfxBlendType(SfxBlendType type, float factor);

    // Copy, colour and composite passes.
    bool DrawSfxByPass(GFXTexture *texture, SfxBlendType type, float factor);
    bool DrawSfxColorCopy(GFXTexture *texture, bool blend);
    bool DrawSfxAlphaReplicate(GFXTexture *texture);
    bool DrawSfxDepthCopy(GFXTexture *depth);
    bool DrawSfxColorAndDepthCopy(GFXTexture *color, GFXTexture *depth);
    bool DrawSfxMonochrome(GFXTexture *texture, SfxBlendType type, float master, float red, float green,
                           float blue);
    bool DrawSfxMonochrome(GFXTexture *texture, float master, float red, float green, float blue);
    bool DrawSfxContrast(GFXTexture *texture, SfxBlendType type, float contrast);
    bool DrawSfxLuminance(GFXTexture *texture, SfxBlendType type, float factor);
    bool DrawSfxSaturation(GFXTexture *texture, SfxBlendType type, float factor, GFXTexture *texture2,
                           float factor2);
    bool DrawSfxGamma(GFXTexture *texture, float gamma);
    // Grades through one 3D look-up table, or crossfades from the previous
    // table to the current one. Filtering 0 or 3 samples the tables nearest.
    bool DrawSfxColorGrading(GFXTexture *texture, float master, GFXTexture *lut, GFXTexture *previousLut,
                             float crossfade, unsigned char filtering);
    bool DrawSfxColor(GFXColor color, SfxBlendType type, float factor);
    bool DrawSfxApplySoftShadows(GFXTexture *shadows);
    // `rect` is (x0, y0, x1, y1) in -1..1 of the viewport: the draw is
    // scissored to it.
    bool DrawSfxApplyOffscreenSoftParticles(GFXTexture *particles, bool additive, Vector4 const &rect);

    // Blur and bloom passes.
    bool DrawSfxBlurU(GFXTexture *texture, SfxBlendType type, float factor, float offset);
    bool DrawSfxBlurV(GFXTexture *texture, SfxBlendType type, float factor, float offset);
    bool DrawSfxSmartBlurU(GFXTexture *texture, SfxBlendType type, float factor, float offset,
                           GFXTexture *packedDepth, float nearPlane, float farPlane, float distance);
    bool DrawSfxSmartBlurV(GFXTexture *texture, SfxBlendType type, float factor, float offset,
                           GFXTexture *packedDepth, float nearPlane, float farPlane, float distance);
    bool DrawSfxColorDownsample(GFXTexture *texture);
    bool DrawSfxHiPass(GFXTexture *texture, SfxBlendType type, float factor, float threshold, float coloring);
    bool DrawSfxHiPass2(GFXTexture *texture, GFXTexture *previous, float feedback, float threshold,
                        float coloring);
    bool DrawSfxDownsampleHiPass(GFXTexture *texture, SfxBlendType type, float factor, float threshold,
                                 float coloring);
    bool DrawSfxDownsampleHiPass2(GFXTexture *texture, GFXTexture *previous, float feedback, float threshold,
                                  float coloring);
    bool DrawSfxBloomComposite(GFXTexture *texture, float factor, GFXTexture *texture2, float factor2);
    bool DrawSfxMotionBlur(GFXTexture *texture, GFXTexture *history, float factor);

    // Depth-based passes.
    bool DrawSfxDepthLinearizeAndPack(GFXTexture *depth, float nearPlane, float farPlane);
    bool DrawSfxDepthBlend(GFXTexture *texture, SfxBlendType type, float factor, GFXTexture *depth,
                           float nearPlane, float farPlane, float focusMin, float focusMax);
    bool DrawSfxVelocityBlur(GFXTexture *texture, SfxBlendType type, float amount, GFXTexture *depth,
                             Matrix44 const &previousViewProjection, Matrix44 const &inverseViewProjection);
    bool DrawSfxSSAO(GFXColor color, SfxBlendType type, float factor, float distance, float master,
                     float bias, float fade, float clip, unsigned int samples, GFXTexture *packedDepth,
                     GFXTexture *normals, float nearPlane, float farPlane, Matrix44 const &projection);
    bool DrawSfxDepthOutline(GFXColor color, SfxBlendType type, float master, float threshold,
                             float thickness, float fade, float clip, GFXTexture *depth, float nearPlane,
                             float farPlane);

    // Distortion and head-mounted display passes.
    bool DrawSfxDistortion(GFXTexture *texture, SfxBlendType type, float factor, float amplitude,
                           float frequency, float tiling);
    bool DrawSfxDistortionMap(GFXTexture *texture, SfxBlendType type, float factor, float amplitude,
                              GFXTexture *map, float offsetX, float offsetY, float scaleX, float scaleY,
                              unsigned char wrapU, unsigned char wrapV);
    bool DrawSfxDistortionGrid(GFXTexture *texture, GFXVertexBuffer *grid);
    bool DrawSfxDistortionMesh(GFXTexture *texture, GFXMesh *mesh);
    bool DrawSfxHMDWarp(GFXTexture *texture, Vector2 const &lensCenter, Vector2 const &screenCenter,
                        Vector2 const &scaleIn, Vector2 const &scaleOut, Vector4 const &distortionParams);

    // Anti-aliasing passes.
    bool DrawSfxLumaInAlpha(GFXTexture *texture);
    bool DrawSfxFXAA(GFXTexture *texture);
    bool DrawSfxMLAAColorEdgeDetection(GFXTexture *color, float threshold);
    bool DrawSfxMLAABlendWeightCalculation(GFXTexture *edges, GFXTexture *area);
    bool DrawSfxMLAANeighborhoodBlending(GFXTexture *color, GFXTexture *weights);
    bool DrawSfxSobelU(GFXTexture *texture, SfxBlendType type, float factor);
    bool DrawSfxSobelV(GFXTexture *texture, SfxBlendType type, float factor);

private:
    // Steps shared by the full-screen passes.
    bool SfxUsesPrograms() const;
    // A rectangle texture read with texel coordinates: the device cannot
    // sample textures of other sizes with normalised ones.
    bool SfxUsesTexelAddressing(GFXTexture const *texture) const;
    // (1 / width, 1 / height) of the texture, or (1, 1) under texel
    // addressing.
    Vector2 SfxTexelStep(GFXTexture const *texture) const;
    // A special fragment program number with 0x10000 for a first and
    // 0x20000 for a second texture under texel addressing.
    uint64_t SfxFragmentProgram(uint32_t number, GFXTexture const *first,
                                GFXTexture const *second = nullptr) const;
    // Binds the program pair when programs are in use (`programs` tells);
    // without them only a pass whose programs are optional goes on.
    bool SfxSetupPrograms(uint64_t vertex, uint64_t fragment, bool optional, bool &programs);
    void SetSfxVertexConstant(uint32_t k, float x, float y, float z, float w);
    void SetSfxFragmentConstant(uint32_t k, float x, float y, float z, float w);
    // Four customs from k on: the matrix's elements (m0, m4, m8, m12),
    // (m1, m5, m9, m13) and so on.
    void SetSfxVertexMatrix(uint32_t k, Matrix44 const &m);
    void SetSfxFragmentMatrix(uint32_t k, Matrix44 const &m);
    // Vertex custom 0 = 0 and custom 1 = the first texture's scale.
    void SetSfxStandardVertexConstants(GFXTexture const *first);
    // (width, height, 1, 1) of `texture` when `addressing` is read with
    // texel coordinates, else (1, 1, 1, 1).
    void SetSfxTextureScale(uint32_t k, GFXTexture const *texture, GFXTexture const *addressing);
    // Vertex customs 0 to 4 of the four-tap downsample.
    void SetSfxDownsampleConstants(GFXTexture const *texture);
    // (1 / near, -(far - near) / (far x near), 1 / (far - near), 0).
    void SetSfxDepthRangeConstant(uint32_t k, float nearPlane, float farPlane);
    // The first three terms above; a near plane at 0 or a far plane on the
    // near one would divide by zero: those terms become 0.
    static Vector4 ComputeDepthRangeTerms(float nearPlane, float farPlane);
    void BindSfxTexture(uint32_t stage, GFXTexture const *texture, bool nearest);
    void SetSfxStageFiltering(uint32_t stage, bool nearest);
    // The common end of a pass on stage 0: bind, blend, draw, and linear
    // filtering again after a nearest draw.
    bool FinishSfxPass(GFXTexture const *texture, bool nearest, SfxBlendType type, float factor);
    void SubmitSfxQuad();
    // Draws a vertex source other than the run's quad as a triangle list,
    // then puts the quad back.
    bool DrawSfxThrough(GFXTexture *texture, GFXVertexBuffer *vertices, GFXIndexBuffer *indices,
                        bool textureMatrix);
    bool DrawSfxAxisBlur(GFXTexture *texture, SfxBlendType type, float factor, float offset, bool alongV,
                         GFXTexture *packedDepth, float farPlane, float distance);
    bool DrawSfxTwoTextureMix(uint32_t fragment, GFXTexture *texture, GFXTexture *second,
                              Vector4 const &custom0, Vector4 const *custom1);
    // The stencil state of the edge-restricted anti-aliasing passes.
    void SetSfxStencil(uint32_t writeMask, uint32_t function, uint32_t operation);
    void EndSfxStencil();

public:
    // ------------------------------------------------------------------
    // Hardware resources, render-to-texture and occlusion queries
    // (GFXDeviceHardware.cpp). Each call forwards to the hardware table of
    // the driver kind in force and answers for kinds that lack the feature;
    // destroys do nothing while the device is not initialised.

    // A render-to-texture or render-to-framebuffer object, keyed in its
    // table by the handle value given to its owner.
    struct FBOData
    {
        GFXTexture *pColor = nullptr;
        GFXTexture *pDepth = nullptr;
        GFXTexture *pSecondColor = nullptr;
        GFXHandle *pOwnerHandle = nullptr;
    };
    enum HardwareList : uint32_t
    {
        kHardwareVertexBuffers = 0,
        kHardwareIndexBuffers,
        kHardwareRenderBuffers,
        kHardwareTextures2D,
        kHardwareTextures3D,
        kHardwareTexturesCube,
        kHardwareListCount
    };

    // Installs the hardware table of a driver kind (null removes it).
    static void SetHardwareBackEnd(Driver kind, GFXHardwareBackEnd const *backEnd);

    bool CreateHardwareVertexBuffer(GFXHandle &handle, uint32_t stride, uint32_t size, uint8_t usage,
                                    uint32_t creationValue, uint8_t vertexFormat);
    bool UpdateHardwareVertexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                    uint8_t lockOption);
    void DestroyHardwareVertexBuffer(GFXHandle &handle);
    bool CreateHardwareIndexBuffer(GFXHandle &handle, uint8_t indexSize, uint32_t size, uint8_t usage,
                                   uint32_t creationValue);
    bool UpdateHardwareIndexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                   uint8_t lockOption);
    void DestroyHardwareIndexBuffer(GFXHandle &handle);
    bool CreateHardwareRenderBuffer(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                    GFXHandle &second);
    void DestroyHardwareRenderBuffer(GFXHandle &handle, GFXHandle &second);
    bool CreateHardwareTexture2D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                 uint32_t mipCount, uint8_t usage, uint32_t flags, void const *data,
                                 uint32_t dataFormat, GFXHandle &second, GFXHandle &third,
                                 uint32_t borderColor);
    bool UpdateHardwareTexture2D(GFXHandle handle, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                                 uint32_t height, uint32_t rowLength, void const *data, uint32_t dataFormat,
                                 GFXHandle second, uint32_t last = 0);
    void DestroyHardwareTexture2D(GFXHandle &handle, GFXHandle &second, GFXHandle &third);
    bool CreateHardwareTexture3D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                 uint32_t depth, uint32_t mipCount, uint8_t usage, uint32_t flags,
                                 void const *data, uint32_t dataFormat, GFXHandle &second, GFXHandle &third,
                                 uint32_t borderColor);
    void DestroyHardwareTexture3D(GFXHandle &handle, GFXHandle &second, GFXHandle &third);
    bool CreateHardwareTextureCUBE(GFXHandle &handle, uint32_t format, uint32_t edge, uint32_t levelCount,
                                   void const *const *faces, uint32_t dataSize);
    // `values` holds the six values of the update.
    bool UpdateHardwareTextureCUBE(GFXHandle handle, uint32_t const *values, void const *const *faces,
                                   uint32_t dataSize);
    void DestroyHardwareTextureCUBE(GFXHandle &handle);
    bool CreateRenderToFramebufferObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                         GFXHandle &handle);
    void DestroyRenderToFramebufferObject(GFXHandle &handle);
    bool EnableRenderToFramebuffer(GFXHandle handle);
    bool DisableRenderToFramebuffer();
    bool CreateRenderToTextureObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                     GFXHandle &handle);
    void DestroyRenderToTextureObject(GFXHandle &handle);
    bool EnableRenderToTexture(GFXHandle handle);
    bool DisableRenderToTexture();
    // Occlusion queries live until destroyed here, by one handle, by the
    // state that keeps them (owner) or the object that made them (maker), or
    // at shutdown; the device lists every live one with both. Destroying
    // acts only on listed queries, so a handle destroyed before is never
    // handed to the back end again.
    bool CreateOcclusionQuery(GFXHandle &handle, void const *owner = nullptr, void const *maker = nullptr);
    void DestroyOcclusionQuery(GFXHandle handle);
    // Destroys the listed queries of the owner and of the maker; a null
    // owner or maker stands for any.
    void DestroyOcclusionQueries(void const *owner, void const *maker);
    // Whether the query is live and kept by the owner.
    bool HasOcclusionQuery(GFXHandle handle, void const *owner) const;
    uint32_t GetOcclusionQueryCount() const { return hOcclusionQueries.GetCount(); }
    bool BeginOcclusionQuery(GFXHandle handle);
    void EndOcclusionQuery(GFXHandle handle);
    bool CheckOcclusionQuery(GFXHandle handle, uint32_t &pixelCount);
    // Draws the current sources once per instance, each with its own model
    // matrix and inside its own occlusion query, in one draw. False for no
    // instances or no current context.
    bool SubmitInstancedOcclusionQueries(uint32_t count, Matrix44 const *models, GFXHandle const *queries);
    // Logs the counts of live hardware objects (debug category).
    void DumpContent() const;

    // The lists of live hardware objects, kept by the back ends: a handle
    // is added once when its object is made and removed when it goes.
    Array<GFXHandle> const &GetHardwareObjects(HardwareList list) const { return aHardwareObjects[list]; }
    void AddHardwareObject(HardwareList list, GFXHandle handle)
    {
        aHardwareObjects[list].AddIfNotPresent(handle);
    }
    void RemoveHardwareObject(HardwareList list, GFXHandle handle) { aHardwareObjects[list].Remove(handle); }
    PointerHashTable<FBOData> &GetRenderToFramebufferObjects() { return hRenderToFramebufferObjects; }
    PointerHashTable<FBOData> &GetRenderToTextureObjects() { return hRenderToTextureObjects; }
    // The render-to-framebuffer and render-to-texture objects in force with
    // their textures, and the framebuffer object a render-to-texture object
    // returns to when it ends.
    struct RenderToState
    {
        GFXHandle hFramebuffer = 0;
        FBOData oFramebuffer;
        GFXHandle hTexture = 0;
        FBOData oTexture;
        GFXHandle hReturnFramebuffer = 0;
    };
    RenderToState &GetRenderToState() { return oRenderTo; }
    void SetEnabledRenderToTexture(void *object) { pEnabledRenderToTexture = object; }
    // Keeps an object a back end made in its table (render-to-texture or
    // render-to-framebuffer), under the handle given to its owner.
    static void RegisterRenderToObject(PointerHashTable<FBOData> &table, GFXHandle &handle, GFXTexture *color,
                                       GFXTexture *depth, GFXTexture *secondColor);
    // The Direct3D back ends number their objects of both kinds from one
    // counter of the process, from 1 up; numbers are never reused.
    static GFXHandle TakeRenderToObjectNumber();
    // A Direct3D render-to-texture object: it needs framebuffer objects, a
    // depth texture, and a colour texture when `colorRequired` (else the
    // colour may be none); each texture given must have its device object
    // and the view or surface drawn into (its third handle), and the colour
    // texture must not be wider or taller than the depth texture. Takes the
    // next number and registers the object; false with the handle 0 when a
    // check fails.
    bool CreateRenderToTextureObject_DX(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                        GFXHandle &handle, bool colorRequired);

    // Submits the current primitive type from the bound streams and the
    // index source through the back end in force.
    void DrawPrimitives();
    void DrawPrimitives_GL();
    void DrawPrimitives_DX9();

    // ------------------------------------------------------------------
    // Program cache, generic pipeline programs and their text

    // A program's device handle: 0 none, kProgramFailed when creating it
    // failed (kept so the program is not compiled again), else the back
    // end's program object.
    static constexpr GFXHandle kProgramFailed = ~GFXHandle(0);
    // A cache entry whose program exists: a failed build stays in the cache
    // (so it is not retried every frame) but must never be bound.
    static bool IsProgramHandleLive(GFXHandle handle) { return handle != 0 && handle != kProgramFailed; }
    enum ProgramKind : uint8_t
    {
        kProgramGeneric = 0,
        kProgramSpecial = 1
    };
    enum ProgramType : uint8_t
    {
        kProgramVertex = 0,
        kProgramFragment = 1
    };
    // Program text options of the generic generators, per back end.
    static constexpr uint32_t kGenericVertexOptionsGL = 0x100;
    static constexpr uint32_t kGenericVertexOptionsDX9 = 0x83;
    static constexpr uint32_t kGenericVertexOptionsDX11 = 0x483;
    static constexpr uint32_t kGenericFragmentOptionsGL = 0;
    static constexpr uint32_t kGenericFragmentOptionsDX9 = 0x23;
    static constexpr uint32_t kGenericFragmentOptionsDX11 = 0x63;

    using VPUConfig = GFXVPUConfig;
    using FPUConfig = GFXFPUConfig;

    struct VertexProgram
    {
        GFXHandle iHandle = 0;
        // Owned copy of the compiled code (Direct3D back ends only).
        unsigned char *pCode = nullptr;
        uint32_t iCodeLength = 0;
        uint16_t iInstructions = 0;
        uint16_t iParameters = 0;
        uint16_t iAttributes = 0;
        uint16_t iTemporaries = 0;
        // Skin matrices of a generic program's palette.
        uint16_t iMatrices = 0;
        // Bytes counted as device memory while the program exists.
        uint16_t iSize = 0;
    };
    struct FragmentProgram
    {
        GFXHandle iHandle = 0;
        uint32_t iWord = 0;
        uint16_t iAluInstructions = 0;
        uint16_t iTexInstructions = 0;
        uint16_t iTexIndirections = 0;
        uint16_t iParameters = 0;
        uint16_t iAttributes = 0;
        uint16_t iTemporaries = 0;
        uint16_t iSize = 0;
    };
    struct LinkedProgram
    {
        GFXHandle iHandle = 0;
        uint16_t iParameterCount = 0;
        unsigned char aTable0[384] = {};
        unsigned char aTable1[768] = {};
        unsigned char aTable2[32] = {};
    };

    // What a back end does to create, compile and destroy programs. The
    // device dispatches on its driver kind; kinds without a table (and
    // null entries) fail.
    struct ProgramBackEnd
    {
        bool (*CreateGenericVertexProgram)(GFXDevice &device, uint64_t id, Buffer const *code);
        bool (*CreateSpecialVertexProgram)(GFXDevice &device, uint64_t id, Buffer const *code);
        bool (*CreateGenericFragmentProgram)(GFXDevice &device, uint64_t id, Buffer const *code);
        bool (*CreateSpecialFragmentProgram)(GFXDevice &device, uint64_t id, Buffer const *code);
        bool (*CompileVertexProgram)(GFXDevice &device, VertexProgram &program, char const *text,
                                     Buffer const *code);
        bool (*CompileFragmentProgram)(GFXDevice &device, FragmentProgram &program, char const *text,
                                       Buffer const *code);
        bool (*CreateGenericLinkedProgram)(GFXDevice &device, uint128 const &pair);
        bool (*CreateSpecialLinkedProgram)(GFXDevice &device, uint128 const &pair);
        bool (*DestroyProgram)(GFXDevice &device, GFXHandle handle);
        bool (*DestroyLinkedProgram)(GFXDevice &device, GFXHandle handle);
    };
    // Installs the program table of a driver kind; null restores the
    // built-in one (OpenGL and both Direct3D back ends have one, other
    // kinds none).
    static void SetProgramBackEnd(Driver kind, ProgramBackEnd const *backEnd);
    // The OpenGL back end's table.
    static ProgramBackEnd const &GetProgramBackEnd_GL();
    // Makes the device create programs as the given back end does, on a
    // context the caller made current: tests drive a back end's program
    // paths on a device opened with the null back end.
    void UseProgramsOfDriver(Driver kind) { eProgramDriver = kind; }

    uint128 GetLinkedProgramID(uint64_t vertexId, uint64_t fragmentId) const
    {
        return uint128(vertexId, fragmentId);
    }
    GFXHandle GetGenericVertexProgramDeviceID(uint64_t id) const;
    GFXHandle GetSpecialVertexProgramDeviceID(uint64_t id) const;
    GFXHandle GetGenericFragmentProgramDeviceID(uint64_t id) const;
    GFXHandle GetSpecialFragmentProgramDeviceID(uint64_t id) const;
    GFXHandle GetGenericLinkedProgramDeviceID(uint128 const &pair) const;
    GFXHandle GetSpecialLinkedProgramDeviceID(uint128 const &pair) const;
    uint64_t GetDowngradedGenericVertexProgramID(uint64_t id) const { return id; }
    uint64_t GetDowngradedGenericFragmentProgramID(uint64_t id) const { return id; }
    VertexProgram const *FindVertexProgram(ProgramKind kind, uint64_t vertexId) const;
    FragmentProgram const *FindFragmentProgram(ProgramKind kind, uint64_t fragmentId) const;

    bool CreateGenericVertexProgram(uint64_t id, Buffer const *code);
    bool CreateSpecialVertexProgram(uint64_t id, Buffer const *code);
    bool CreateGenericFragmentProgram(uint64_t id, Buffer const *code);
    bool CreateSpecialFragmentProgram(uint64_t id, Buffer const *code);
    bool CompileVertexProgram(VertexProgram &program, char const *text, Buffer const *code);
    bool CompileFragmentProgram(FragmentProgram &program, char const *text, Buffer const *code);
    bool CreateGenericLinkedProgram(uint128 const &pair);
    bool CreateSpecialLinkedProgram(uint128 const &pair);
    bool DestroyVertexProgram(GFXHandle handle);
    bool DestroyFragmentProgram(GFXHandle handle) { return DestroyVertexProgram(handle); }
    bool DestroyLinkedProgram(GFXHandle handle);
    void DestroyVertexPrograms();
    void DestroyFragmentPrograms();
    void DestroyLinkedPrograms();

    bool SetupGenericLinkedProgram(uint64_t vertexId, uint64_t fragmentId);
    bool SetupSpecialLinkedProgram(uint64_t vertexId, uint64_t fragmentId);
    void SetCurrentLinkedProgramState(GFXDeviceContext *context, GFXHandle handle, uint16_t count,
                                      void const *first, void const *second, void const *third);

    bool CompileShader(uint8_t kind, uint8_t type, uint64_t id);
    bool LinkShaders(uint8_t kind, uint128 const &pair);
    uint64_t GetPlatformValidShaderID(uint32_t platform, uint8_t kind, uint8_t type, uint64_t id) const;
    bool IsShaderValidForCurrentPlatform(uint8_t kind, uint8_t type, uint64_t id) const;
    bool ReloadShaders(float maxSeconds);
    void DumpProgramToFile(uint64_t id, char const *text, bool special, bool fragment);
    String GetShadersThatFailedToCompileAsString() const;
    String GetShadersThatDidCompileAsString(bool reduced) const;
    String GetShadersEstimatedVariationsAsString(String const &list);
    bool CompileShadersList(String const &list);

    // The pipeline configuration of the draw being set up, and its
    // identifiers (0 without the program kind).
    VPUConfig &GetVPUConfig() { return oVPUConfig; }
    FPUConfig &GetFPUConfig() { return oFPUConfig; }
    uint64_t GetGenericVertexProgramID(VPUConfig const &config) const;
    uint64_t GetGenericFragmentProgramID(FPUConfig const &config) const;
    // Vertex program constants of the configuration in force.
    bool SetupVPU_PFP();
    bool SetupVPU2();
    bool SetupVPU2_PFP();

    // Program text. The returned text stays valid until the next call.
    char const *GenGenericVertexProgramString_ARBVP(uint64_t id, uint16_t *matrixCount, uint32_t options);
    char const *GenGenericVertexProgramString_HLSL(uint64_t id);
    char const *GenGenericFragmentProgramString_ARBFP(uint64_t id, uint32_t options);
    char const *GenGenericFragmentProgramString_HLSL(uint64_t id);
    // HLSL source with a `main` entry point for the Direct3D back ends,
    // from an ARB vertex or fragment text; "" (with a warning) when the
    // text holds what has no HLSL form. The returned text stays valid
    // until the next translation on the same thread.
    static char const *TranslateProgramString_ARB_to_HLSL(uint64_t id, char const *text);
    // ------------------------------------------------------------------
    // Special programs: the fixed-purpose programs the passes bind by
    // number. Vertex identifiers 0 to 61; fragment identifiers are a number
    // 0 to 101 with bit 16 (17) set when texture unit 0 (1) is a rectangle
    // texture. "" where the identifier has no text in that language; the
    // ARB fragment generator gives null where the device lacks what the
    // text needs. A returned text stays valid until the next call.
    char const *GenSpecialVertexProgramString_ARBVP(uint64_t id);
    char const *GenSpecialVertexProgramString_HLSL(uint64_t id);
    char const *GenSpecialFragmentProgramString_ARBFP(uint64_t id);
    char const *GenSpecialFragmentProgramString_HLSL(uint64_t id);
    // ------------------------------------------------------------------

    // The OpenGL back end's program creators, compilers and destroyer.
    bool CreateGenericVertexProgram_GL(uint64_t id, Buffer const *code);
    bool CreateSpecialVertexProgram_GL(uint64_t id, Buffer const *code);
    bool CreateGenericFragmentProgram_GL(uint64_t id, Buffer const *code);
    bool CreateSpecialFragmentProgram_GL(uint64_t id, Buffer const *code);
    bool CompileVertexProgram_GL(VertexProgram &program, char const *text, Buffer const *code);
    bool CompileFragmentProgram_GL(FragmentProgram &program, char const *text, Buffer const *code);
    bool DestroyVertexProgram_GL(GFXHandle handle);
    // The GL program name an OpenGL program handle stands for (0 for none
    // and for a failed program).
    static uint32_t GetProgramName_GL(GFXHandle handle);

    // The Direct3D 9 and 11 back ends' program creators, compilers, linked
    // programs and destroyers, and their tables. Program handles are the
    // interfaces' shader objects; a vertex program keeps a copy of its code.
    bool CreateGenericVertexProgram_DX9(uint64_t id, Buffer const *code);
    bool CreateSpecialVertexProgram_DX9(uint64_t id, Buffer const *code);
    bool CreateGenericFragmentProgram_DX9(uint64_t id, Buffer const *code);
    bool CreateSpecialFragmentProgram_DX9(uint64_t id, Buffer const *code);
    bool CompileVertexProgram_DX9(VertexProgram &program, char const *text, Buffer const *code);
    bool CompileFragmentProgram_DX9(FragmentProgram &program, char const *text, Buffer const *code);
    bool CreateGenericLinkedProgram_DX9(uint128 const &pair);
    bool CreateSpecialLinkedProgram_DX9(uint128 const &pair);
    bool DestroyVertexProgram_DX9(GFXHandle handle);
    static ProgramBackEnd const &GetProgramBackEnd_DX9();
    bool CreateGenericVertexProgram_DX11(uint64_t id, Buffer const *code);
    bool CreateSpecialVertexProgram_DX11(uint64_t id, Buffer const *code);
    bool CreateGenericFragmentProgram_DX11(uint64_t id, Buffer const *code);
    bool CreateSpecialFragmentProgram_DX11(uint64_t id, Buffer const *code);
    bool CompileVertexProgram_DX11(VertexProgram &program, char const *text, Buffer const *code);
    bool CompileFragmentProgram_DX11(FragmentProgram &program, char const *text, Buffer const *code);
    bool CreateGenericLinkedProgram_DX11(uint128 const &pair);
    bool CreateSpecialLinkedProgram_DX11(uint128 const &pair);
    bool DestroyVertexProgram_DX11(GFXHandle handle);
    static ProgramBackEnd const &GetProgramBackEnd_DX11();

protected:
    GFXRenderTarget *CreateWindowRenderTarget(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                              bool fullscreen, bool visible, uint8_t taps, SDL_Window *window,
                                              bool forceSoftwareGL);
    GFXRenderTarget *CreateMemoryRenderTarget();
    // The first steps of a Direct3D window target: the target and its one
    // context (surface of the size given), adopted; a full-screen target
    // whose mode the display refuses logs "Could not change display
    // settings". Null when a step fails (nothing is kept).
    GFXRenderTarget *NewWindowTarget_DX(Driver kind, GFXDeviceContext::BackEnd const *backEnd, uint16_t x,
                                        uint16_t y, uint16_t width, uint16_t height, uint16_t surfaceWidth,
                                        uint16_t surfaceHeight, bool fullscreen, bool visible,
                                        SDL_Window *window, GFXDeviceContext *&context);
    // The Direct3D back ends' start-up: the banner, and the window target's
    // context whose device the report reads.
    GFXDeviceContext *BeginInit_DX();
    // Then, once their report succeeded: the kind's hardware table, the
    // program switches from the report, the window target as the default
    // target, and the common end of every back end's start-up.
    bool FinishInit_DX(Driver kind, GFXHardwareBackEnd const *hardware);
    // Logs why a window target could not be made and releases it; null.
    static GFXRenderTarget *DropWindowTarget_DX(GFXRenderTarget *target, char const *warning);
    // Gives a new window target its one context and place, records the back
    // end that made it and puts that back end in force.
    static void AdoptWindowTargetContext(GFXRenderTarget *target, Driver kind,
                                         GFXDeviceContext::BackEnd const *backEnd, GFXDeviceContext *context,
                                         uint16_t x, uint16_t y, bool fullscreen, bool visible,
                                         SDL_Window *parent);

    GFXRenderTarget *CreateWindowRenderTarget_NULL(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                   bool fullscreen, bool visible, uint8_t taps,
                                                   SDL_Window *window, bool forceSoftwareGL);
    bool Init_NULL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
                   uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
                   bool forceSoftwareGL);
    bool Shutdown_NULL();

    // OpenGL back end: the window target on the hardware path or the
    // software renderer, its start-up and shutdown, and the memory target.
    GFXRenderTarget *CreateWindowRenderTarget_GL(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                 bool fullscreen, bool visible, uint8_t taps,
                                                 SDL_Window *window, bool forceSoftwareGL);
    GFXRenderTarget *CreateMemoryRenderTarget_GL();
    bool Init_GL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
                 uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
                 bool forceSoftwareGL);
    bool Shutdown_GL();
    bool SwapBuffers_GL(GFXDeviceContext *context);
    bool SetSwapInterval_GL(int interval);
    void TearDownCurrentContext_GL();
    // What every back end's start-up ends with once its report succeeded:
    // the device is initialised and, for the kernel's device, gets its
    // dummy texture and material (whose existence is the result).
    bool CompleteBackEndInit();
    // What the OpenGL and Direct3D 9 shutdowns do: no context current, the
    // current and default targets released (their full-screen effect
    // support turned off first when asked), the kind's hardware table gone.
    bool CompleteBackEndShutdown(Driver kind, bool disableEffects);

    // Direct3D 9 back end over the window the caller gives.
    GFXRenderTarget *CreateWindowRenderTarget_DX9(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                  bool fullscreen, bool visible, uint8_t taps,
                                                  SDL_Window *window, bool forceSoftwareGL);
    bool Init_DX9(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
                  uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
                  bool forceSoftwareGL);
    bool Shutdown_DX9();
    // Presents the back buffer into the default target's window; a lost
    // device starts the kernel's context-loss handling. The present result.
    int32_t Present_DX9(GFXDeviceContext *context);
    bool SetSwapInterval_DX9(int interval);
    // Resets the window context's device with its present parameters.
    bool HandleGraphicContextLoss_DX9();

    // Direct3D 11 back end over the window the caller gives.
    GFXRenderTarget *CreateWindowRenderTarget_DX11(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                                   bool fullscreen, bool visible, uint8_t taps,
                                                   SDL_Window *window, bool forceSoftwareGL);
    bool Init_DX11(uint16_t x, uint16_t y, uint16_t width, uint16_t height, bool fullscreen, bool visible,
                   uint8_t taps, bool fullScreenEffects, SDL_Window *window, bool skipGLProbe,
                   bool forceSoftwareGL);
    bool Shutdown_DX11();
    // Releases the kept state objects, input layouts and constant buffers.
    static void ReleaseStateObjects_DX11();
    // Presents the swap chain of the context (interval 1); the result.
    int32_t Present_DX11(GFXDeviceContext *context);
    // Submits the current primitive through the Direct3D 11 context.
    void DrawPrimitives_DX11();

private:
    enum LightLimit : uint32_t
    {
        kLightLimitDirectionalVertex = 0,
        kLightLimitDirectionalPixel,
        kLightLimitPointVertex,
        kLightLimitPointPixel,
        kLightLimitAttenuationVertex,
        kLightLimitAttenuationPixel,
        kLightLimitAllVertex,
        kLightLimitAllPixel,
        kLightLimitCount
    };

    struct OverrideMap
    {
        Resource *pMap = nullptr;
        uint8_t iChannel = 0;
    };
    struct OverrideValue
    {
        float fValue = 0.0f;
        float fWeight = 0.0f;
    };
    struct AdditionalUV
    {
        Vector2 vOffset = Vector2(0.0f, 0.0f);
        Vector2 vScale = Vector2(1.0f, 1.0f);
        Vector3 vRotation = Vector3(0.0f, 0.0f, 0.0f);
        bool bOffset = false;
        bool bScale = false;
        bool bRotation = false;
    };

    void LogReport(uint16_t width, uint16_t height, uint8_t taps);
    void ReleaseSourcesAndMaterial();
    void ReleaseOverrideMaps();
    void EmptyLightLists();
    bool SetOverrideMap(uint32_t slot, Resource *map, uint8_t channel);
    void ResetAndFlushCurrentContext();
    void PresentCurrentContext();
    static void OnFullScreenFocusLoss(SDL_Window *window, void *device);

    // 1. Kind and flags.
    Driver eDriver = kDriverNone;
    bool bInitialized = false;
    bool bSuspended = false;
    // 2. Capabilities of the back end in force.
    GFXDeviceCaps oCaps;
    // 3. Default render target, font and device-owned resources.
    GFXRenderTarget *pDefaultRenderTarget = nullptr;
    GFXFont *pDefaultFont = nullptr;
    GFXTexture *pDummyTexture = nullptr;
    // Device-owned resources.
    GFXMaterial *pDummyMaterial = nullptr;
    GFXMaterial *pProjectorMaterial = nullptr;
    GFXTexture *pProjectorAttenuationTexture = nullptr;
    GFXTexture *pHalfAttenuationTexture = nullptr;
    GFXTexture *pNoiseTexture = nullptr;
    GFXTexture *pExponentialTexture = nullptr;
    Vector4 aRandomHemisphereKernel[kRandomHemisphereKernelSize] = {};
    GFXVertexBuffer *aDynamicBuffers[kDynamicBufferCount] = {};
    IntegerHashTable<GFXIndexBuffer *> hFakeTriangleListBuffers;
    IntegerHashTable<GFXIndexBuffer *> hFakeTriangleFanBuffers;
    IntegerHashTable<GFXIndexBuffer *> hFakeTriangleStripBuffers;
    // 4. The render-to-texture object enabled now.
    void *pEnabledRenderToTexture = nullptr;
    // 8. Light limits per pass.
    uint32_t aLightLimits[kLightLimitCount] = {3, 6, 3, 12, 3, 12, 6, 12};
    // 9. Display.
    Array<DisplayMode> aDisplayModes;
    float fHorizontalStretchFactor = 1.0f;
    uint16_t iDisplayPixelDensity = 0;
    // 11. Frame state.
    Vector2 vTileOffset = Vector2(0.0f, 0.0f);
    Vector2 vTileScale = Vector2(1.0f, 1.0f);
    Matrix44 oProjection;
    Matrix44 oView;
    Matrix44 oModel;
    Matrix44 oViewInverse;
    Matrix44 oModelInverse;
    Matrix44 aShadowMatrices[kShadowCount];
    Array<Matrix44 const *> aSkinMatrices;
    Vector3 vCameraPosition = Vector3(0.0f, 0.0f, 0.0f);
    Quaternion qCameraRotation;
    Vector3 vCameraScale = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 aCameraAxes[3];
    Wave aLightMapModifiers[kLightMapModifierCount];
    uint8_t iLightMapModifierFlags = 0;
    GFXVertexBuffer *pVertexSource = nullptr;
    GFXVertexBuffer *pColorSource = nullptr;
    GFXVertexBuffer *pTangentSource = nullptr;
    GFXIndexBuffer *pIndexSource = nullptr;
    GFXVertexBuffer *pLightMapSource = nullptr;
    GFXTexture *pLightMap = nullptr;
    GFXMaterial *pMaterial = nullptr;
    GFXColor aOverrideColors[4];
    GFXColor oOverrideFresnel;
    float fOverrideFresnelFactor = 0.0f;
    OverrideValue oOverrideShininess;
    OverrideValue oOverrideEffectIntensity;
    OverrideValue oOverrideNormalMapIntensity;
    OverrideValue oOverrideOpacity;
    OverrideValue oOverrideAlphaRef;
    OverrideMap aOverrideMaps[4];
    AdditionalUV aAdditionalUV[2];
    GFXColor oGlobalAmbient = GFXColor().SetR8G8B8A8(0x000000FFu);
    GFXColor oClearColor = GFXColor().SetR8G8B8A8(0x000000FFu);
    GFXColor oShadowAmbient = GFXColor().SetR8G8B8A8(0x888888FFu);
    bool bFog = false;
    GFXColor oFogColor;
    float aFogDensity[3] = {0.0f, 0.0f, 1.0f};
    float fHeightFogLevel = 0.0f;
    float fHeightFogDensityFactor = 1.0f;
    float fDistanceFogStart = 0.0f;
    bool bHeightFog = false;
    bool bDistanceFog = false;
    bool bModulatedFog = false;
    bool bProjectors = false;
    PrimitiveType ePrimitiveType = kPrimitiveTriangleList;
    float fLineWidth = 1.0f;
    uint32_t iTextureAnisotropy = 1;
    float fTextureMipmapBias = 0.0f;
    uint8_t aColorWriteAccess[4] = {};
    uint8_t aDepthAccess[2] = {};
    int16_t iViewportRotation = 0;
    bool bMultiSampling = false;
    bool bUseVertexPrograms = false;
    bool bRefractFromFramebuffer = false;
    bool bUseFragmentPrograms = false;
    bool bVerticalFlip = false;
    bool bPerPixelLighting = false;
    bool bLightmapNearestFiltering = false;
    bool bSlopeScaleDepthBias = true;
    bool bBlending = true;
    bool bPackedDepthOutput = false;
    bool aEyeSpaceNormalOutput[2] = {};
    uint16_t iSurfaceWidth = 0;
    uint16_t iSurfaceHeight = 0;
    float aViewport[4] = {};
    Vector2 vViewportPixelSize = Vector2(0.0f, 0.0f);
    Vector2 vViewportPixelSizeInv = Vector2(0.0f, 0.0f);
    uint8_t iSwapInterval = 1;
    OutputRoute iOutputRoute = 0;
    GFXRenderTarget *pCurrentRenderTarget = nullptr;
    GFXTexture *aShadowColorTextures[kShadowCount] = {};
    GFXTexture *aShadowDepthTextures[kShadowCount] = {};
    float aShadowSplitDistances[kShadowCount];
    float fShadowClipDistance;
    float fShadowFadeDistance;
    float fShadowPCFScale = 0.5f;
    uint8_t iShadowPCFSamples = 8;
    bool bShadowNormalAttenuation = false;
    bool bInScene = false;
    // 12. Timer, animation time and statistics.
    Timer oTimer;
    float fAnimTime = 0.0f;
    FrameStatistics oFrameStatistics;
    FrameStatistics oLastFrameStatistics;
    // 13. Program dump.
    bool bProgramDump = false;
    uint32_t iDeviceSetting = kDefaultDeviceSetting;
    // 14. Hardware objects and render-to-texture tables.
    Array<GFXHandle> aHardwareObjects[kHardwareListCount];
    PointerHashTable<FBOData> hRenderToFramebufferObjects;
    PointerHashTable<FBOData> hRenderToTextureObjects;
    RenderToState oRenderTo;
    // Live occlusion queries, keyed by handle, with who keeps and who made
    // each.
    struct OcclusionQueryOwners
    {
        void const *pOwner = nullptr;
        void const *pMaker = nullptr;
    };
    PointerHashTable<OcclusionQueryOwners> hOcclusionQueries;
    // 15. Program cache, pipeline configuration and program text.
    ProgramBackEnd const *GetProgramBackEnd() const;
    bool CreateVertexProgramGL(IntegerHashTable64<VertexProgram> &table, uint64_t id, char const *text,
                               bool special, uint16_t matrices);
    bool CreateFragmentProgramGL(IntegerHashTable64<FragmentProgram> &table, uint64_t id, char const *text,
                                 bool special);
    void AddProgramCompile(float seconds);
    // What the Direct3D creators share: the cache check, the preloaded code
    // tried first, the text (HLSL, else the ARB text translated), the dump,
    // the compilation and the failure marker.
    bool CreateVertexProgramD3D(Driver kind, bool special, uint64_t id, Buffer const *code);
    bool CreateFragmentProgramD3D(Driver kind, bool special, uint64_t id, Buffer const *code);
    bool CreateLinkedProgramD3D(Driver kind, bool special, uint128 const &pair);
    char const *GetProgramTextD3D(Driver kind, bool special, bool fragment, uint64_t id, uint16_t *matrices);
    void EmptyProgramTable(IntegerHashTable64<VertexProgram> &table);
    void EmptyProgramTable(IntegerHashTable64<FragmentProgram> &table);
    IntegerHashTable64<VertexProgram> hGenericVertexPrograms;
    IntegerHashTable64<VertexProgram> hSpecialVertexPrograms;
    IntegerHashTable64<FragmentProgram> hGenericFragmentPrograms;
    IntegerHashTable64<FragmentProgram> hSpecialFragmentPrograms;
    IntegerHashTable128<LinkedProgram> hGenericLinkedPrograms;
    IntegerHashTable128<LinkedProgram> hSpecialLinkedPrograms;
    Driver eProgramDriver = kDriverNone;
    VPUConfig oVPUConfig;
    FPUConfig oFPUConfig;
    std::string sProgramText;
    // ------------------------------------------------------------------
    // 2D drawing: shapes and texts in a frame from -1 to 1 across the
    // viewport (x to the right, y up), between Draw2DBegin and Draw2DEnd.
public:
    bool Draw2DBegin(bool keepUnrotated, float aspectScale);
    bool Draw2DEnd();
    // Crops are fractions of the box cut from each side; the texture
    // rectangle runs from (u, v) at min to (u + scaleU, v + scaleV) at max.
    // Blend kind: 0 alpha, 1 multiplication, 2 additive. Filter 3 is
    // nearest, any other value linear.
    bool Draw2DRectangle(Vector2 const &min, Vector2 const &max, float rotation, bool filled, GFXColor color,
                         uint8_t blend, GFXTexture *texture, float cropLeft, float cropRight, float cropTop,
                         float cropBottom, float u, float v, float scaleU, float scaleV, uint8_t clampU,
                         uint8_t clampV, uint8_t filter);
    bool Draw2DRoundRectangle(Vector2 const &min, Vector2 const &max, float rotation, bool filled,
                              GFXColor color, uint8_t blend, GFXTexture *texture, float cropLeft,
                              float cropRight, float cropTop, float cropBottom, float u, float v,
                              float scaleU, float scaleV, uint8_t clampU, uint8_t clampV, uint8_t filter,
                              float radius);
    bool Draw2DEllipse(Vector2 const &min, Vector2 const &max, float rotation, bool filled, GFXColor color,
                       uint8_t blend, GFXTexture *texture, float cropLeft, float cropRight, float cropTop,
                       float cropBottom, float u, float v, float scaleU, float scaleV, uint8_t clampU,
                       uint8_t clampV, uint8_t filter, float startAngle, float endAngle);
    bool Draw2DLine(Vector2 const &from, Vector2 const &to, GFXColor color, uint8_t blend);
    // Lays a text out in the box and draws it, one pass per glyph page.
    // Alignments: horizontal 0 centre, 1 left, 2 right, 3 justified;
    // vertical 0 centre, else top. The cursor is a byte position of the text
    // (0xFFFF: none); glyphs whose running index is outside [first, end)
    // are not drawn. The four values after them and the last two arguments
    // are not used.
    bool Draw2DText(Vector2 const &min, Vector2 const &max, float rotation, char const *text, bool utf8,
                    bool rightToLeft, GFXFont *font, GFXColor color, uint8_t blend, float textSize,
                    uint8_t horizontalAlignment, uint8_t verticalAlignment, bool monospace,
                    float letterSpacing, float lineSpacing, uint16_t cursor, GFXColor cursorColor,
                    uint16_t firstVisibleGlyph, uint16_t endVisibleGlyphs, uint16_t, uint16_t, float, float,
                    float topClip, float bottomClip, bool mipmaps, bool = false, GFXVertexBuffer * = nullptr);
    GFXVertexBuffer *Get2DQuadBuffer(float u, float v, float scaleU, float scaleV);
    void Destroy2DQuadBuffers();
    GFXVertexBuffer *Get2DDiskBuffer(float u, float v, float scaleU, float scaleV, uint32_t segments);
    void Destroy2DDiskBuffers();
    bool IsIn2DDrawing() const { return bIn2DDrawing; }
    // Viewport height x aspect scale / viewport width, set by Draw2DBegin.
    float Get2DAspect() const { return f2DAspect; }
    // Where the next 2D vertices go in the 2D rendering buffer.
    uint32_t Get2DWritePosition() const { return i2DWritePosition; }
    // The vertex range of the last 2D draw handed to the back end.
    uint32_t Get2DDrawFirstVertex() const { return i2DDrawFirst; }
    uint32_t Get2DDrawVertexCount() const { return i2DDrawCount; }

private:
    struct Draw2DShape;
    struct Disk2DEntry
    {
        uint32_t iKey;
        float aRequest[4];
        uint32_t iSegments;
        GFXVertexBuffer *pBuffer;
    };
    bool Setup2DShape(Draw2DShape const &shape);
    void Setup2DMultiplyStage(uint8_t blend);
    GFXVertexBuffer *Create2DStaticBuffer(uint32_t count);
    void Setup2DColor(GFXColor color);
    void Setup2DModelMatrix(Vector2 const &min, Vector2 const &max, float rotation);
    GFXVertexBuffer *Lock2DVertices(uint32_t count, bool appendAllowed, uint32_t &first);
    void Submit2D(PrimitiveType type, uint32_t first, uint32_t count);
    bool Draw2DCachedBuffer(GFXVertexBuffer *buffer, Vector2 const &min, Vector2 const &max, uint32_t count,
                            PrimitiveType type);
    bool Draw2DTextCursor(bool shown, Vector2 const &low, Vector2 const &high, GFXColor color);

    IntegerHashTable64<GFXVertexBuffer *> h2DQuadBuffers;
    // Disk buffers with their key and the full request they were made for.
    Array<Disk2DEntry> a2DDiskBuffers;
    Array<uint16_t> a2DGlyphList;
    float f2DAspect = 1.0f;
    uint32_t i2DWritePosition = 0;
    uint32_t i2DDrawFirst = 0;
    uint32_t i2DDrawCount = 0;
    bool bIn2DDrawing = false;

    // ------------------------------------------------------------------
    // Texture stages: the map each stage binds, with its addressing,
    // filters, coordinate generation and texture matrix, requested on the
    // current context. Each takes the stage and returns true unless said
    // otherwise.
public:
    bool SetupTextureFilteringAndAddressing(GFXMaterial const *material, uint32_t stage, bool noMipmaps,
                                            bool forceClamp);
    // Coordinate generation from the modifier's kind and the texture matrix
    // of its animated channels and the extra offset, scale and rotation
    // (pivot u, pivot v, angle); writes the unit's generation and matrix
    // bytes of the vertex configuration.
    bool SetupTextureMappingModifier(TextureMappingModifier const *modifier, Vector2 const *uvOffset,
                                     Vector2 const *uvScale, Vector3 const *rotation, uint32_t stage);
    // False without a dummy texture.
    bool SetupDummyTexture(uint32_t stage);
    bool SetupBaseTexture(uint32_t stage);
    bool SetupEffectTexture(uint32_t stage);
    bool SetupSpecularTexture(uint32_t stage);
    bool SetupNormalTexture(uint32_t stage);
    // False without a light map.
    bool SetupLightMapTexture(uint32_t stage);
    // False when the noise texture cannot be made.
    bool SetupNoiseTexture(uint32_t stage);

private:
    static GFXViewport GetRenderTargetViewport(GFXRenderTarget const *target);
    void SetupTextureUnitConfig(uint32_t stage, uint8_t generation, uint8_t matrix);
    bool BindStageTexture(uint32_t stage, GFXTexture const *texture);
    void SetStageWrapAndFilters(uint32_t stage, uint32_t wrap, uint32_t minFilter, uint32_t magFilter);
    bool SetupMaterialMapTexture(uint32_t stage, bool effectMap1);
    bool SetupSurfaceMapTexture(uint32_t stage, bool normalMap);

    float fViewportAspect = 1.0f;

    // ------------------------------------------------------------------
    // Pipeline configuration of a pass (GFXDevicePipeline.cpp): the draw
    // state reduced to the vertex and fragment configurations, the texture
    // units and fragment constants of programs or the fixed-function
    // combiners.
public:
    // Set between the shadow passes' begin and end calls.
    void SetShadowPass(bool shadowPass) { bShadowPass = shadowPass; }
    bool IsShadowPass() const { return bShadowPass; }
    // Hands over the lights and the faded colours of a pass set up outside
    // Draw's light passes.
    void SetPassLights(uint32_t kind, GFXLight *const *lights, uint32_t count)
    {
        aPassLights[kind].RemoveAll(false);
        for (uint32_t i = 0; i < count; ++i)
            aPassLights[kind].Add(lights[i]);
    }
    void SetPassColors(float effectiveOpacity, bool textureAlphaBlending, GFXColor diffuse, GFXColor specular,
                       GFXColor fresnel)
    {
        fDrawEffectiveOpacity = effectiveOpacity;
        bDrawTextureAlphaBlending = textureAlphaBlending;
        oFadedDiffuse = diffuse;
        oFadedSpecular = specular;
        oFadedFresnel = fresnel;
    }

private:
    // The conditions both configurations are built from.
    struct PipelineInputs
    {
        uint32_t nD = 0, nP = 0, nA = 0;
        bool bLit = false;
        bool bPerPixel = false;
        bool bPreLitLightMap = false;
        bool bPreLitVertexColors = false;
        bool bPreLitAmbientOcclusion = false;
        bool bVertexAlpha = false;
        bool bEffectMap0 = false;
        bool bEffectMap1 = false;
        bool bEffectMap1Usable = false;
        bool bNormalMap = false;
        bool bSpecularMap = false;
        bool bTangentEffect = false;
        bool bFresnel = false;
        bool bFresnelColor = false;
        bool bDiffuseLighting = false;
        bool bSpecularLighting = false;
        float fEffectIntensity = 1.0f;
        float fNormalMapIntensity = 1.0f;
    };
    PipelineInputs GetPipelineInputs() const;
    // Leading lights of a pass list with stronger attenuation, at most
    // `bound`.
    uint8_t CountStronglyAttenuatedPassLights(uint32_t kind, uint32_t bound) const;
    uint8_t GetEffectiveEffectType(PipelineInputs const &in) const;
    // Every unit from `first` on loses its texture.
    void ClearTextureStagesFrom(uint32_t first);
    // One fixed-function stage: colour and alpha operations with their
    // arguments (0: argument not used).
    void SetCombinerStage(uint32_t stage, uint32_t colorOp, uint32_t c0, uint32_t c1, uint32_t c2,
                          uint32_t alphaOp, uint32_t a0, uint32_t a1, uint32_t a2);

    bool bShadowPass = false;

    // ------------------------------------------------------------------
    // Vertex streams: the components of the vertex sources bound to the
    // current context's stream slots for the next draw.
public:
    // Empties the slots, then binds the main source (the vertex source, or
    // the skinning buffer at this draw's range under skinning on the
    // processor), the tangent, light-map and colour sources as the draw
    // state asks; always true.
    bool SetupVPU_Streams();
    // Whether the last set-up bound the colour source's colours.
    bool UseVertexColorStream() const { return bVertexColorStream; }
    // Whether the pass being drawn adds onto earlier ones (further light
    // passes and projector passes): set by Draw, cleared after its passes.
    void SetAdditivePass(bool additive) { bAdditivePass = additive; }
    bool IsAdditivePass() const { return bAdditivePass; }
    // The skinning state of the draw being set up.
    void SetSkinningState(bool on, bool inVertexProgram)
    {
        bSkinning = on;
        bSkinningInVertexProgram = on && inVertexProgram;
    }
    bool IsSkinningOn() const { return bSkinning; }
    bool IsSkinningInVertexProgram() const { return bSkinningInVertexProgram; }
    // The vertices of the skinning buffer written for this draw.
    void SetSkinningRange(uint32_t first, uint32_t count)
    {
        iSkinningRangeFirst = first;
        iSkinningRangeCount = count;
    }
    uint32_t GetSkinningRangeFirst() const { return iSkinningRangeFirst; }
    uint32_t GetSkinningRangeCount() const { return iSkinningRangeCount; }

private:
    bool bVertexColorStream = false;
    bool bAdditivePass = false;
    bool bSkinning = false;
    bool bSkinningInVertexProgram = false;
    uint32_t iSkinningRangeFirst = 0;
    uint32_t iSkinningRangeCount = 0;

    // ------------------------------------------------------------------
    // Skinning of the vertex source by the skin matrices: in the generic
    // vertex program from a palette of program constants, or on the
    // processor into a range of the skinning buffer.
public:
    // Three constants per matrix from register 2 on; always true.
    bool SetupVPU_SkinningVP();
    // False only when the skinning buffer cannot be had.
    bool SetupVPU_SkinningC();
    Matrix44 const *GetSkinMatrixAt(uint32_t i) const { return aSkinMatrices[i]; }
    // The skinning-buffer vertices used since the buffer was last started
    // over.
    uint32_t GetSkinningBufferFillPosition() const { return iSkinningBufferFillPosition; }

private:
    void SkinVertices(GFXVertexBuffer const &source, GFXVertexBuffer &target, uint32_t count, bool normals);

    uint32_t iSkinningBufferFillPosition = 0;

    // ------------------------------------------------------------------
    // Drawing a mesh: the lights and projectors queued for the next draw,
    // the light passes and projector passes of Draw, and the render states
    // each pass requests (GFXDeviceDraw.cpp, GFXDeviceRenderStates.cpp).
public:
    // The two light sets and the three kinds of the light lists.
    enum LightSet : uint32_t
    {
        kLightSetPixel = 0,
        kLightSetVertex = 1,
        kLightSetCount = 2
    };
    enum LightKind : uint32_t
    {
        kLightKindDirectional = 0,
        kLightKindPoint = 1,
        kLightKindAttenuation = 2,
        kLightKindCount = 3
    };
    // Projector blend kinds: alpha, multiply, add, modulate twice.
    static constexpr uint8_t kProjectorBlendKindCount = 4;

    // A projected texture queued for the next draw.
    struct GFXProjector
    {
        Box oBox;
        Matrix44 oView;
        Matrix44 oProjection;
        float fNearClip = 0.0f;
        float fFarClip = 0.0f;
        // Alpha is the projector's opacity.
        GFXColor oColor;
        uint8_t iBlendKind = 0;
        GFXMaterial::TextureMapType eMapType = GFXMaterial::kMapTypeUnknown;
        // Not referenced: the projector object keeps it.
        Resource *pMap = nullptr;
    };

    // Draws the current sources with the current material: a first pass
    // with the emissive and ambient terms and a first group of lights,
    // additive passes for the other lights, then one pass per projector.
    // The third flag is only recorded. True also when nothing was drawn.
    bool Draw(bool wireframe, bool invertCulling, bool reserved, float opacity, float depthBias,
              float lineWidth);
    // Releases the colour, tangent and light-map sources that hold fewer
    // vertices than the draw may read from the vertex source: all of its
    // vertices through an index source, its usable ones without. Draw
    // calls it first, so that every pass is configured without them.
    void ReleaseSourcesShorterThanDraw();
    // Files a light into its queue list; black lights are ignored.
    bool AddLight(GFXLight *light);
    bool AddProjector(Box const &box, Matrix44 const *view, Matrix44 const *projection, float nearClip,
                      float farClip, GFXMaterial::TextureMapType mapType, Resource *map, GFXColor color,
                      uint8_t blendKind);
    bool RemoveAllLights();
    bool RemoveAllProjectors();
    // The light passes of one light set and the projector passes of Draw.
    bool Draw_Lights(GFXDeviceContext *context, float depthBias, uint32_t lightSet, bool alreadyDrawn);
    bool Draw_Projectors(GFXDeviceContext *context, float depthBias);
    // Clears the per-submission pipeline state after a pass.
    void PostDrawCleanup();
    // The screen bounds (-1..1) of an axis-aligned box: min x, min y, max x,
    // max y; the whole viewport when a corner is not in front of the eye.
    static void GetBoxScreenRect(Matrix44 const &viewProjection, Vector3 const &center,
                                 Vector3 const &halfSize, float &minX, float &minY, float &maxX, float &maxY);

    Array<GFXLight *> const &GetQueuedLights(uint32_t lightSet, uint32_t kind) const
    {
        return aQueuedLights[lightSet][kind];
    }
    // The lights of the pass being drawn, per kind.
    Array<GFXLight *> const &GetPassLights(uint32_t kind) const { return aPassLights[kind]; }
    uint32_t GetPassLightCount() const
    {
        return aPassLights[kLightKindDirectional].GetCount() + aPassLights[kLightKindPoint].GetCount() +
               aPassLights[kLightKindAttenuation].GetCount();
    }
    uint32_t GetProjectorCount() const { return aProjectors.GetCount(); }
    GFXProjector const &GetProjectorAt(uint32_t i) const { return aProjectors[i]; }
    // A kind's lights-per-pass limit on the per-pixel or per-vertex path
    // (the kind's own limit, before the total caps it).
    uint32_t GetLightLimit(uint32_t kind, bool pixelPath) const;
    bool IsProjectorsEnabled() const { return bProjectors; }
    // The texture an overriding map shows now (slots: 0 base, 1 effect,
    // 2 normal, 3 specular map): a texture, a texture clip's current
    // texture, a render map's or a pixel map's texture; null for none.
    GFXTexture *GetMaterialOverriddenMapTexture(uint32_t slot) const;
    // Makes the passes submit as the given back end does, on a context the
    // caller made current: tests drive a back end's draw on a device opened
    // with the null back end.
    void UseDrawOfDriver(Driver kind) { eDrawDriver = kind; }

    // The per-draw fields Draw records for the render-state set-up.
    bool IsDrawWireframe() const { return bDrawWireframe; }
    bool IsDrawInvertingCulling() const { return bDrawInvertCulling; }
    bool IsDrawReserved() const { return bDrawReserved; }
    float GetDrawOpacity() const { return fDrawOpacity; }
    float GetDrawLineWidth() const { return fLineWidth; }
    float GetDrawDepthBias() const { return fDrawDepthBias; }

    // Render-state set-up: the device's drawing state written into the
    // requested block of the current context. Each step returns true.
    bool SetupRS();
    bool SetupRS_Matrices();
    bool SetupRS_FillMode();
    bool SetupRS_CullMode();
    bool SetupRS_AlphaBlending();
    bool SetupRS_Fog();
    bool SetupRS_Material();
    bool SetupRS_Lights();
    // What the alpha-blending step decided for this pass (cleared after it),
    // and the faded colours it computed (kept until the next pass).
    bool IsDrawBlended() const { return bDrawBlended; }
    bool IsDrawTextureAlphaBlending() const { return bDrawTextureAlphaBlending; }
    float GetDrawEffectiveOpacity() const { return fDrawEffectiveOpacity; }
    bool DoesDrawModelHaveScale() const { return bDrawModelHasScale; }
    GFXColor GetDrawFadedDiffuse() const { return oFadedDiffuse; }
    GFXColor GetDrawFadedSpecular() const { return oFadedSpecular; }
    GFXColor GetDrawFadedFresnel() const { return oFadedFresnel; }
    // Whether the pass being set up is lit per pixel: lights in the pass,
    // fragment programs in use, a material lit per pixel and the switch on.
    bool IsPassLitPerPixel() const;

    // The pipeline configuration of a pass (vertex and fragment sides,
    // programmable or fixed-function).
    bool SetupVPUConfig();
    bool SetupVPU();
    bool SetupVPU_FFP();
    bool SetupFPUConfig();
    bool SetupFPU();
    bool SetupFPU_PFP();
    bool SetupFPU_FFP();

private:
    // The slots of the overriding colours.
    enum OverrideColor : uint32_t
    {
        kOverrideEmissive = 0,
        kOverrideAmbient = 1,
        kOverrideDiffuse = 2,
        kOverrideSpecular = 3
    };
    // Steps of a light pass after its render states; false when the
    // pipeline cannot be set up.
    bool SubmitLightPass();
    // Stores a rectangle of the -1..1 frame as the scissor in pixels.
    void SetDrawScissor(GFXDeviceContext *context, float const (&rect)[4]);
    void NarrowScissorToPassLights(GFXDeviceContext *context);
    void SetupProjectorStages(GFXDeviceContext *context, GFXProjector const &projector);

    Array<GFXLight *> aQueuedLights[kLightSetCount][kLightKindCount];
    Array<GFXLight *> aPassLights[kLightKindCount];
    Array<GFXProjector> aProjectors;
    Driver eDrawDriver = kDriverNone;
    bool bDrawWireframe = false;
    bool bDrawInvertCulling = false;
    bool bDrawReserved = false;
    float fDrawOpacity = 1.0f;
    float fDrawDepthBias = 0.0f;
    bool bDrawBlended = false;
    bool bDrawTextureAlphaBlending = false;
    float fDrawEffectiveOpacity = 1.0f;
    bool bDrawModelHasScale = false;
    GFXColor oFadedDiffuse;
    GFXColor oFadedSpecular;
    GFXColor oFadedFresnel;

    // ------------------------------------------------------------------
    // Trail and particle drawing (GFXDeviceTrails.cpp,
    // GFXDeviceParticles.cpp): each a Begin, one draw per instance into a
    // device-owned dynamic buffer, and an End.
public:
    // False when the trail buffer cannot be had or the programs cannot be
    // bound.
    bool DrawTrailBegin();
    // Draws the live segments of a trail as strips, opacity scaling their
    // alpha; true also when nothing was drawn.
    bool DrawTrail(GFXPolygonTrailInstance const *trail, float opacity);
    bool DrawTrailEnd();
    // A depth texture makes soft particles; offscreen particles go to a
    // reduced-size buffer and test no depth. False when the programs
    // cannot be bound.
    bool DrawParticlesBegin(GFXTexture *depthTexture, float nearClip, float farClip, bool offscreen);
    // Draws the particles of one emitter in one call; false only when a
    // particle buffer cannot be had.
    bool DrawParticles(GFXParticle const *particles, uint32_t count, GFXTexture *texture, bool depthTest,
                       bool additive, bool objectSpace, float opacity, bool useCustomAxis,
                       Vector3 const &customAxis, bool rotations, bool velocityOriented, bool velocityScaled,
                       float maxVelocityScale, float softness, uint8_t sheetColumns, uint8_t sheetRows,
                       float sheetFrequency, bool sheetUsesLifeTime, float aspectRatio);
    bool DrawParticlesEnd();

    // Grass and ocean drawing (GFXDeviceGrass.cpp, GFXDeviceOcean.cpp).
    // Grass: a Begin, one draw per vegetation layer writing one upright quad
    // per anchor into the grass buffer (vertices in world space, the caller
    // sets an identity model matrix), and an End. False from Begin when the
    // buffer cannot be had or the programs cannot be bound.
    bool DrawGrassBegin();
    bool DrawGrass(GFXEntityAnchor const *anchors, uint32_t count, GFXTexture *texture, float alphaReference,
                   float swayAmplitude, float swayFrequency, uint8_t filterMode);
    bool DrawGrassEnd();
    // Draws the bound ocean subset as a triangle list with the ocean
    // programs: reflection, refraction, scrolling normal and foam maps mixed
    // by a Fresnel term, faded into the shore by the scene depth when a depth
    // texture is given. Always true.
    bool DrawOcean(GFXTexture *depthTexture, float depthAttenuation, float nearClip, float farClip,
                   bool framebufferRefraction, GFXColor const &underwaterFogColor, float underwaterFogDensity,
                   GFXColor const &reflectionColor, GFXTexture *reflectionTexture,
                   GFXTexture *refractionTexture, GFXTexture *normalMap, Vector2 const &normalMapScroll,
                   float normalMapTiling, GFXTexture *foamMap, Vector2 const &foamMapScroll,
                   float foamMapTiling, float wavesAmplitude, float reflectionNoiseScale,
                   float refractionNoiseScale, float fresnelPower, float fresnelBias,
                   float fullReflectionDistance, bool wireframe);
    // The vertices of a dynamic buffer written by its pass's last draw,
    // kept across frames.
    uint32_t GetDynamicBufferRangeStart(DynamicBuffer kind) const { return aDynamicRangeStart[kind]; }
    uint32_t GetDynamicBufferRangeEnd(DynamicBuffer kind) const { return aDynamicRangeEnd[kind]; }
    // While a buffer's pass is on and that buffer is the vertex source,
    // DrawPrimitives draws only its range.
    void SetDynamicBufferPass(DynamicBuffer kind, bool on)
    {
        iDynamicPassMask = on ? (iDynamicPassMask | (1u << kind)) : (iDynamicPassMask & ~(1u << kind));
    }
    bool IsDynamicBufferPass(DynamicBuffer kind) const { return (iDynamicPassMask >> kind) & 1u; }
    // The range DrawPrimitives draws in a pass, when one applies.
    bool GetDynamicPassDrawRange(uint32_t &first, uint32_t &count) const;
    bool IsSoftParticlesPass() const { return bSoftParticlesPass; }
    bool IsOffscreenParticlesPass() const { return bOffscreenParticlesPass; }

private:
    // Where the next write of `count` vertices goes in a ranged buffer:
    // after the last range, or at 0 (discarding) when it would reach the
    // end. Locks them for writing; null when the lock fails.
    GFXVertexBuffer *LockDynamicRange(DynamicBuffer kind, uint32_t count, uint32_t &first);
    uint32_t aDynamicRangeStart[kDynamicBufferCount] = {};
    uint32_t aDynamicRangeEnd[kDynamicBufferCount] = {};
    uint32_t iDynamicPassMask = 0;
    bool bSoftParticlesPass = false;
    bool bOffscreenParticlesPass = false;
    // Where each strip of the trail being drawn ends.
    Array<uint32_t> aTrailStripBreaks;

    // Shadow receiver passes (GFXDeviceShadow.cpp, GFXDeviceShadowSoft.cpp):
    // each receiving subset drawn once more with the shadow maps of the
    // shadow state projected onto it, or with a screen-space shadow texture
    // read at its own position on screen.
public:
    // Render states and texture stages of the receiver pass. With the soft
    // flag the receivers add their shadow amount (blend one, one), else they
    // multiply the frame by their shadow colour. Always true.
    bool DrawShadowBegin(bool soft, Vector4 const *clipRectangle);
    // Draws the current sources as a shadow receiver with the program of the
    // map layout. Direction (directional lights) or position and range
    // (point lights) in view space; the other is null (range -1). The fade
    // flag is set when the object reaches beyond the fade distance; the
    // fixed-function flag forces the texture stages. Always true.
    bool DrawShadow(bool fixedFunction, Vector3 const *direction, Vector3 const *position, float range,
                    float depthBias, bool fade);
    bool DrawShadowEnd();
    // One texture stage for a depth map or a packed colour map of a slot.
    bool SetupShadowDepthTexture(uint8_t stage, uint32_t slot);
    bool SetupShadowColorTexture(uint8_t stage, uint32_t slot);
    // The shadow map slots in use: from 0 to the first without a depth or
    // colour texture.
    uint32_t GetShadowMapCount() const;
    // The receiver pass over shadow colour texture 0 read in screen space.
    // Begin is false, changing nothing, without that texture.
    bool DrawSoftShadowBegin();
    bool DrawSoftShadow();
    bool DrawSoftShadowEnd();
    Matrix44 const &GetSoftShadowScreenMatrix() const { return oSoftShadowScreenMatrix; }

private:
    // The driver whose draw and program conventions the passes follow.
    Driver GetShadowPassDriver() const { return eDrawDriver != kDriverNone ? eDrawDriver : eDriver; }
    // The receiver states both shadow passes request.
    void SetupShadowRenderStates(GFXDeviceContext *context, bool soft);
    // Culls the other face of a mirroring model matrix.
    void SetupShadowCulling(GFXDeviceContext *context);
    // Picks, creates and fills the fragment program of a receiver; false
    // when none can be had (the texture stages shade).
    bool SetupShadowFragmentProgram(GFXDeviceContext *context, uint32_t maps, Vector3 const *direction,
                                    Vector3 const *position, float range, float depthBias, bool fade,
                                    uint64_t &programId);

    Matrix44 oSoftShadowScreenMatrix = Matrix44().SetIdentity();
    // Curve drawing (GFXDeviceCurves.cpp): curves as vertex-coloured line
    // strips, and their control points as dots, written into the curve
    // buffer as a ring between DrawCurveBegin and DrawCurveEnd.
public:
    static constexpr uint32_t kCurveBufferVertices = 1024;
    // False when the curve buffer or the program pair cannot be had.
    bool DrawCurveBegin();
    // Subdivisions: vertices per control-point interval of a smooth curve.
    // False only when the curve buffer cannot grow enough.
    bool DrawCurve(GFXCurve &curve, uint32_t subdivisions, float opacity);
    bool DrawCurvePoints(GFXCurve const &curve, GFXColor color, uint32_t unused);
    bool DrawCurveEnd();
    bool IsCurvePass() const { return bCurvePass; }
    // The vertices of the curve buffer the last curve draw used.
    uint32_t GetCurveRangeStart() const { return iCurveRangeStart; }
    uint32_t GetCurveRangeEnd() const { return iCurveRangeEnd; }
    // Lays the stencil pattern of interleaved stereo output: every other
    // pixel row (or column) is marked for the second eye.
    bool PrepareStencilForStereoRendering(bool rows);
    // The colour a curve has at t along it (see DrawCurve).
    static GFXColor GetCurveColorAt(GFXColor start, GFXColor end, float t, float opacity);

private:
    // Locks `count` vertices of the curve buffer at the end of the last
    // range, or at 0 (discarding) when they do not fit before its end.
    GFXVertexBuffer *LockCurveVertices(uint32_t count);
    void SetCurveVertexColor(GFXVertexBuffer &buffer, uint32_t i, GFXColor color) const;
    // Ends the curve buffer's write and draws its new range.
    void SubmitCurveVertices(GFXVertexBuffer &buffer, uint32_t count, PrimitiveType type);

    bool bCurvePass = false;
    uint32_t iCurveRangeStart = 0;
    uint32_t iCurveRangeEnd = 0;
};

} // namespace Tovarin::EngineCore
