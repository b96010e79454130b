#pragma once

#include "foundation/Array.h"
#include "foundation/Frustum.h"
#include "foundation/GFXColor.h"
#include "foundation/Plane.h"
#include "foundation/Vector2.h"
#include "foundation/Vector4.h"
#include "graphics/device/GFXLight.h"
#include "renderer/RenderInfo.h"
#include "renderer/RendererHUDManager.h"
#include "renderer/RendererOcclusionManager.h"
#include "renderer/RendererReflectionManager.h"
#include "renderer/RendererShadowManager.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Box;
class GFXDevice;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;
class MOVMovie;
class Object;
class Renderer;
class Scene;
class Transform;

// Fades the whole frame towards a colour and lays black bands over it.
class RendererEffectManager
{
public:
    enum FadeMode : uint32_t
    {
        kFadeModeNone = 0,
        kFadeModeColor = 1
    };
    enum MaskMode : uint32_t
    {
        kMaskModeNone = 0,
        kMaskModeHorizontalBands = 1,
        kMaskModeVerticalBands = 2
    };

    explicit RendererEffectManager(Renderer *owner) : pRenderer(owner) {}

    Renderer *GetRenderer() const { return pRenderer; }
    bool SetFadeMode(FadeMode mode)
    {
        eFadeMode = mode;
        return true;
    }
    bool SetFadeFactor(float factor)
    {
        fFadeFactor = factor;
        return true;
    }
    bool SetFadeColor(GFXColor color)
    {
        oFadeColor = color;
        return true;
    }
    bool SetMaskMode(MaskMode mode)
    {
        eMaskMode = mode;
        return true;
    }
    // Accepted and ignored.
    bool SetFadeCamera(Object *) { return true; }
    bool SetFadeScene(Scene *) { return true; }
    bool SetFadeTexture(GFXTexture *) { return true; }
    bool SetMaskFactor(float) { return true; }
    FadeMode GetFadeMode() const { return eFadeMode; }
    MaskMode GetMaskMode() const { return eMaskMode; }
    GFXColor GetFadeColor() const { return oFadeColor; }
    float GetFadeFactor() const { return fFadeFactor; }

private:
    Renderer *pRenderer;
    FadeMode eFadeMode = kFadeModeNone;
    MaskMode eMaskMode = kMaskModeNone;
    GFXColor oFadeColor;
    // 0 until the first SetFadeFactor.
    float fFadeFactor = 0.0f;
};

// Turns one running scene into one frame: gathers what each camera sees
// into sorted display lists and draws them through the graphics device, then
// the HUD, the mask and the fade. The kernel owns the main renderer.
class Renderer
{
public:
    using DisplayMode = uint32_t;

    static constexpr uint32_t kDefaultMaxLightsPerMaterial = 128;
    static constexpr uint32_t kBatchMaxVertexCount = 32;
    static constexpr uint32_t kBatchIndexLimit = 32;

    // Makes a renderer on the kernel's graphics device into the slot; true
    // when the slot holds one afterwards.
    static bool Create(Renderer *&slot);

    explicit Renderer(GFXDevice *device);
    ~Renderer();
    // The managers hold device resources that cannot be shared: a renderer
    // is never copied.
    Renderer(Renderer const &) = delete;
    Renderer &operator=(Renderer const &) = delete;

    // ---- Settings ------------------------------------------------------
    void SetDefaultClearColor(GFXColor color) { oDefaultClearColor = color; }
    GFXColor GetDefaultClearColor() const { return oDefaultClearColor; }
    void SetMaxLightsPerMaterial(uint32_t count) { iMaxLightsPerMaterial = count; }
    uint32_t GetMaxLightsPerMaterial() const { return iMaxLightsPerMaterial; }
    void SetUseSoftParticles(bool use) { bUseSoftParticles = use; }
    bool GetUseSoftParticles() const { return bUseSoftParticles; }
    void SetUseLowResolutionParticles(bool use) { bUseLowResolutionParticles = use; }
    bool GetUseLowResolutionParticles() const { return bUseLowResolutionParticles; }
    // Batching stays off on the Direct3D 11 driver.
    void SetUseBatching(bool use);
    bool GetUseBatching() const { return bUseBatching; }
    void SetDisplayMode(DisplayMode mode) { iDisplayMode = mode; }
    DisplayMode GetDisplayMode() const { return iDisplayMode; }
    uint32_t GetStereoMode() const { return iStereoMode; }

    // The shadow buffers are freed; they are made again when next needed.
    void HandleGraphicContextLoss();
    void HandleApplicationGoingBackground() { HandleGraphicContextLoss(); }
    void HandleApplicationGoingForeground() { HandleGraphicContextLoss(); }

    GFXDevice *GetDevice() const { return pDevice; }
    Scene *GetCurrentScene() const { return pScene; }
    RendererEffectManager *GetEffectManager() const { return pEffectManager; }
    RendererShadowManager *GetShadowManager() const { return pShadowManager; }
    RendererReflectionManager *GetReflectionManager() const { return pReflectionManager; }
    RendererOcclusionManager *GetOcclusionManager() const { return pOcclusionManager; }
    RendererHUDManager *GetHUDManager() const { return pHUDManager; }

    // ---- Frames ----------------------------------------------------------
    // Draws the scene (or none) into the device's current render target.
    bool Draw(Scene *scene, bool clear);
    // Draws the current scene through one camera object; the planes, when
    // given, clip what lies behind them.
    bool Draw(Object *camera, Plane const *clipPlane, Plane const *secondClipPlane);
    bool DrawStereo(Scene *scene, float separation, float convergence, Vector2 const &distortionCenterOffset,
                    Vector4 const &distortionCoefficients, Vector2 const &distortionScale,
                    unsigned char stereoMode, bool clear);
    bool DrawOverlayMovie(MOVMovie *movie);
    bool DrawOverlayMovieTexture(GFXTexture *texture);
    bool DrawMask();

    // ---- Camera, lighting, projectors and fog ------------------------------
    bool SetupCamera(Object *camera, Plane const *clipPlane, Plane const *secondClipPlane);
    bool SetupLighting(Object *object, GFXMeshSubset *subset, unsigned short lightMask);
    bool SetupLighting(Box const &box);
    bool SetupProjectors(Object *object, GFXMeshSubset *subset, unsigned short projectorMask);
    bool SetupProjectors(Box const &box);
    bool SetupFog(Object *camera);
    // The light records (their indices, in order) that reach a subset of an
    // object under the light mask, up to the per-material maximum.
    uint32_t CollectLights(Object *object, GFXMeshSubset const *subset, unsigned short lightMask,
                           Array<uint32_t> &out) const;
    // The alpha the box form of SetupProjectors hands the device: the
    // colour's alpha times the opacity, truncated.
    static uint8_t ProjectorTerrainAlpha(float opacity, GFXColor color);
    Frustum const &GetFrustum() const { return oFrustum; }

    // ---- Display lists -------------------------------------------------------
    bool SetupDisplayLists(Object *camera, bool mainView);
    void SortShapeObjects(Object *camera);
    void SortSfxObjects(Object *camera);
    void SortLightObjects(Object *camera);
    bool IsInFrustum(Object const *object) const;
    bool IsInFrustum(GFXMeshSubset const *subset, Transform const &transform) const;
    // Whether the object or an ancestor is faded out by distance clipping.
    static bool IsDistanceClipped(Object const *object);

    Array<Object *> const &GetVisibleShapeObjects() const { return aVisibleShapeObjects; }
    Array<Object *> const &GetVisibleSfxObjects() const { return aVisibleSfxObjects; }
    Array<Object *> const &GetVisibleLightObjects() const { return aVisibleLightObjects; }
    Array<GFXLight> const &GetLightRecords() const { return aLightRecords; }
    Array<Object *> const &GetVisibleProjectorObjects() const { return aVisibleProjectorObjects; }
    Array<float> const &GetProjectorOpacities() const { return aProjectorOpacities; }
    Array<RenderInfo> const &GetOpaqueShapes() const { return aOpaqueShapes; }
    Array<RenderInfo> const &GetTransparentShapes() const { return aTransparentShapes; }
    Array<RenderInfo> const &GetParticlesBeforeOcean() const { return aParticlesBeforeOcean; }
    Array<RenderInfo> const &GetParticlesAfterOcean() const { return aParticlesAfterOcean; }
    Array<RenderInfo> const &GetTrailsBeforeOcean() const { return aTrailsBeforeOcean; }
    Array<RenderInfo> const &GetTrailsAfterOcean() const { return aTrailsAfterOcean; }
    Array<RenderInfo> const &GetCurves() const { return aCurves; }

    // ---- Pass state ----------------------------------------------------------
    void SetReflectionPass(bool on) { bReflectionPass = on; }
    bool IsReflectionPass() const { return bReflectionPass; }
    void SetRefractionPass(bool on) { bRefractionPass = on; }
    bool IsRefractionPass() const { return bRefractionPass; }
    void SetOffscreenPass(bool on) { bOffscreenPass = on; }
    bool IsOffscreenPass() const { return bOffscreenPass; }
    bool UseDistanceFog() const { return bDistanceFog; }
    bool UseHeightFog() const { return bHeightFog; }
    bool UseModulatedFog() const { return bModulatedFog; }
    float GetHeightFogLevel() const { return fHeightFogLevel; }
    float GetHeightFogDensityFactor() const { return fHeightFogDensityFactor; }
    float GetDistanceFogStart() const { return fDistanceFogStart; }
    void SetPassFog(bool distance, bool height, bool modulated, float level, float densityFactor,
                    float start);

    // ---- Passes of the camera pass (drawing built elsewhere) ---------------------
    bool PrepareRenderMaps();
    bool PrepareShadows(Object *camera);
    bool PrepareFSFX(Object *camera);
    bool DrawBackgroundTexture(Object *camera, bool mainView);
    bool DrawTerrainBase_BakedLayers(Object *camera, bool mainView);
    bool DrawTerrainRoads(Object *camera, bool mainView);
    bool DrawOpaqueShapeObjects(Object *camera, bool mainView);
    bool DrawSkyBox(Object *camera);
    bool DrawCurves(Object *camera, bool mainView);
    bool DrawOcean(Object *camera, bool mainView);
    bool DrawTransparentShapeObjects(Object *camera, bool mainView);
    bool DrawTerrainVegetation(Object *camera, bool mainView);
    // Terrain passes (RendererTerrain.cpp): the chunk pass under its general
    // name, and the passes this player keeps empty.
    bool DrawTerrainBase(Object *camera, bool mainView);
    bool DrawTerrainBase_TiledLayers(Object *camera, bool mainView);
    bool DrawNormalAndDepthPrepass(Object *camera, bool mainView);
    bool DrawOccludersDepth(Object *camera, bool mainView);
    bool CreateInternalResources();
    void DestroyInternalResources();
    // The named forms of the camera pass's steps.
    bool DrawSfxObjectsBeforeOcean(Object *camera, bool mainView);
    bool DrawSfxObjectsAfterOcean(Object *camera, bool mainView);
    bool DrawShadows(Object *camera, bool mainView);
    bool DrawDepthBasedPostRenders(Object *camera, bool mainView);
    bool DrawColorBasedPostRenders(Object *camera, bool mainView);

    GFXMaterial *GetDefaultMaterial() const { return pDefaultMaterial; }

    // ---- Shape drawing and batching of small subsets ---------------------------
    void SetupModelMatrix(Object *camera, Object *object, GFXMeshInstance *instance);
    void SetupSkinning(GFXMesh const *mesh, GFXMeshInstance const *instance, GFXMeshSubset const *subset);
    bool DrawShapeObjectGeometry(Object *camera, Object *object, GFXColor colour, bool lineFill,
                                 bool useColourBuffer, bool lit, bool halfScreenSize, bool depthWrite,
                                 float depthBias, GFXVertexBuffer *colourBuffer);
    bool CreateBatchingBuffers();
    void DestroyBatchingBuffers();
    // Appends one subset, transformed by the device's model matrix, to the
    // batch; false when the batch must be drawn now or took nothing.
    bool AddToCurrentBatch(GFXVertexBuffer *vertexBuffer, GFXIndexBuffer *indexBuffer,
                           GFXVertexBuffer *colourBuffer, Vector2 const &uvOffset, Vector2 const &uvScale);
    void ClearCurrentBatch();
    GFXVertexBuffer *GetCurrentBatchVertexBuffer() const { return pCurrentBatchVB; }
    GFXIndexBuffer *GetCurrentBatchIndexBuffer() const { return pCurrentBatchIB; }
    GFXIndexBuffer *GetBatchIndexBuffer() const { return pBatchIB; }
    // The batch buffer of a vertex format (1, 15, 17 or 18); null for others.
    GFXVertexBuffer *GetBatchVertexBuffer(uint8_t format) const;
    uint32_t GetBatchMaxVertexCount() const { return iBatchMaxVertexCount; }
    // ---- Particle and trail queues (RendererEffectQueues.cpp) -----------------
    bool DrawTrailsRenderQueue(Array<RenderInfo> const &list, Object *camera, bool mainView);
    bool DrawParticlesRenderQueue(Array<RenderInfo> const &list, Object *camera, bool mainView);
    // Composites particles drawn into an offscreen texture over the frame,
    // within a rectangle of normalised device coordinates.
    bool DrawParticlesRenderQueue_ApplyOffscreenRender(GFXTexture *texture, bool additive,
                                                       Vector4 const &screenRect);
    // The screen rectangle (min x, min y, max x, max y) of the offscreen
    // particle batch drawn last.
    Vector4 const &GetParticlesOffscreenRect() const { return vParticlesOffscreenRect; }
    // ---- Frame variants, render maps, sky box, curves and overlays -----------
    // A strip of four views around the camera's yaw; true when one drew.
    bool DrawPanoramic(Scene *scene, bool clear);
    // One face (0 to 5) of a cube map seen from the active camera.
    bool DrawCubeFace(Scene *scene, unsigned char face, bool clear);
    // The part (x0, y0)-(x1, y1), in fractions of the picture, of a larger
    // picture drawn over the whole target.
    bool DrawTile(Scene *scene, float x0, float y0, float x1, float y1, bool clear);
    // A picture of any size, drawn in tiles when larger than the target,
    // copied into the buffer row by row from the bottom.
    bool DrawToPixelBuffer(Scene *scene, unsigned short width, unsigned short height, GFXPixelBuffer *buffer);
    // Curve subdivisions for a screen size: 32 a unit, to the nearest
    // integer (an exact half rounds down).
    static uint32_t GetCurveSegmentCount(float screenSize);
    // Half extents, in the 2D frame, of a picture of the given aspect shown
    // whole and centred on a screen of another aspect.
    static Vector2 GetOverlayHalfExtents(float movieAspect, float screenAspect, float stretch);
    GFXMaterial *GetOutlineMaterial() const { return pOutlineMaterial; }
    GFXMaterial *GetGeometryMaterial() const { return pGeometryMaterial; }
    GFXMaterial *GetTerrainMaterial() const { return pTerrainMaterial; }
    GFXMaterial *GetSkyBoxMaterial() const { return pSkyBoxMaterial; }
    GFXMaterial *GetOceanMaterial() const { return pOceanMaterial; }
    GFXMesh *GetSkyBoxMesh() const { return pSkyBoxMesh; }

private:
    Vector4 vParticlesOffscreenRect = Vector4(999999.0f, 999999.0f, -999999.0f, -999999.0f);

    void ResetPassState();
    bool AddProjectorToDevice(Object const *owner, GFXColor color);
    void ClearDisplayListStorage();
    // Shape drawing helpers.
    bool DrawShapeList(Object *camera, bool mainView, bool transparent);
    void SubmitShapeOcclusionQueries(Object *camera);
    void CleanUpShapeDrawing();
    // The black screen of an overlay movie and its picture, when there is
    // one, centred at its aspect.
    bool DrawOverlay(GFXTexture *texture, Vector2 const &uvScale, float movieAspect, bool flipped);

    GFXDevice *pDevice;
    Scene *pScene = nullptr;
    RendererEffectManager *pEffectManager = nullptr;
    RendererShadowManager *pShadowManager = nullptr;
    RendererReflectionManager *pReflectionManager = nullptr;
    RendererHUDManager *pHUDManager = nullptr;
    RendererOcclusionManager *pOcclusionManager = nullptr;
    Frustum oFrustum;

    // Internal resources.
    GFXMaterial *pDefaultMaterial = nullptr;
    GFXMaterial *pOutlineMaterial = nullptr;
    GFXMaterial *pGeometryMaterial = nullptr;
    GFXMaterial *pTerrainMaterial = nullptr;
    GFXMesh *pSkyBoxMesh = nullptr;
    GFXMaterial *pSkyBoxMaterial = nullptr;
    GFXMaterial *pOceanMaterial = nullptr;

    // Rebuilt for every camera pass.
    Array<Object *> aVisibleShapeObjects;
    Array<Object *> aVisibleSfxObjects;
    Array<Object *> aVisibleLightObjects;
    Array<GFXLight> aLightRecords;
    Array<Object *> aVisibleProjectorObjects;
    Array<float> aProjectorOpacities;
    Array<RenderInfo> aOpaqueShapes;
    Array<RenderInfo> aTransparentShapes;
    Array<RenderInfo> aParticlesBeforeOcean;
    Array<RenderInfo> aParticlesAfterOcean;
    Array<RenderInfo> aTrailsBeforeOcean;
    Array<RenderInfo> aTrailsAfterOcean;
    Array<RenderInfo> aCurves;

    uint32_t iBatchMaxVertexCount = kBatchMaxVertexCount;
    uint32_t iBatchIndexLimit = kBatchIndexLimit;
    DisplayMode iDisplayMode = 0;
    uint32_t iStereoMode = 0;
    GFXColor oDefaultClearColor = GFXColor().SetR8G8B8A8(0x000000FFu);
    uint32_t iMaxLightsPerMaterial = kDefaultMaxLightsPerMaterial;
    bool bUseSoftParticles = false;
    bool bUseLowResolutionParticles = false;
    bool bUseBatching = true;
    bool bBatchOpen = false;
    // Batch buffers: one index buffer and one vertex buffer per batch
    // format (1, 15, 17, 18), and the pair a batch is filling.
    GFXIndexBuffer *pBatchIB = nullptr;
    GFXVertexBuffer *aBatchVBs[4] = {nullptr, nullptr, nullptr, nullptr};
    GFXVertexBuffer *pCurrentBatchVB = nullptr;
    GFXIndexBuffer *pCurrentBatchIB = nullptr;

    // Terrain passes (RendererTerrain.cpp): the single light the terrain
    // is lit by outside the normal display modes, which the device only
    // points to while it draws.
    GFXLight oTerrainDisplayLight;

    bool bReflectionPass = false;
    bool bRefractionPass = false;
    bool bOffscreenPass = false;
    bool bDistanceFog = false;
    bool bHeightFog = false;
    bool bModulatedFog = false;
    float fHeightFogLevel = 0.0f;
    float fHeightFogDensityFactor = 1.0f;
    float fDistanceFogStart = 0.0f;
};

} // namespace Tovarin::EngineCore
