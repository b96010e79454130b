/*
 * Draws the renderer's sorted shape lists, opaque or transparent, and can also draw one object in
 * a single colour. Both lists go through the same loop, which sets the model matrix, skinning,
 * lights, projectors, fog and buffers of an entry before drawing it. With batching on,
 * neighbouring entries that match are gathered into one shared batch, which is drawn by the entry
 * that closes it, so the batch members carry state from one entry to the next. The opaque list of
 * the main view also submits the occlusion queries, once its occluders are drawn. A list ends with
 * a clean-up that drops any leftover batch and clears the device's sources, so the next list
 * starts from a known state.
 */
#include "renderer/Renderer.h"

#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Transparent neighbours join a batch only when their opacities differ by no more than about this,
// because a batch is drawn with a single opacity.
constexpr float kRendererShapesOpacityEpsilon = 0.000001f;
// From this factor upwards the specular override goes to the device unchanged; below it the
// highlight is faded.
constexpr float kRendererShapesSpecularFull = 0.999999f;
// Wanted outline width, still subject to the line widths the device supports.
constexpr float kRendererShapesOutlineWidth = 4.0f;
// A transparent subset needs more vertices than this for a depth-only
// pre-pass.
constexpr uint32_t kRendererShapesZShellMinVertices = 7;
// The texture effect type that works in tangent space.
constexpr uint8_t kRendererShapesTangentEffect = 10;
// The driver kind that draws no outline.
constexpr uint8_t kRendererShapesNoOutlineDriver = 2;

// The buffers and texture one draw of a shape subset hands the device.
struct RendererShapeSources
{
    // With interleaved mesh buffers, the colour, tangent and light-map slots that are in use point
    // at this same buffer.
    GFXVertexBuffer *pVB = nullptr;
    // Null when the vertices are drawn in their own order, as with a subset written out one vertex
    // per index.
    GFXIndexBuffer *pIB = nullptr;
    GFXVertexBuffer *pColorVB = nullptr;
    GFXVertexBuffer *pTangentVB = nullptr;
    GFXVertexBuffer *pLightMapVB = nullptr;
    GFXTexture *pLightMap = nullptr;
};

// Sets all six sources every time, null ones included, so that no buffer of the previous draw
// stays bound for a subset that lacks it.
void RendererShapesSetSources(GFXDevice *device, RendererShapeSources const &s)
{
    device->SetVertexSource(s.pVB);
    device->SetIndexSource(s.pIB);
    device->SetColorSource(s.pColorVB);
    device->SetTangentSource(s.pTangentVB);
    device->SetLightMapSource(s.pLightMapVB);
    device->SetLightMap(s.pLightMap);
}

// Billboard matrices are built from position, axis and scale instead of the global matrix, so the
// parent's scale has to be worked in here. A scale of (1, 2, 1) under a parent with a global
// uniform scale of 3 gives (3, 6, 3).
Vector3 RendererShapesBillboardScale(Transform const &transform)
{
    Vector3 scale = transform.GetScale();
    if (transform.GetParent() != nullptr && transform.InheritsScale())
        scale *= transform.GetParent()->GetGlobalUniformScale();
    return scale;
}

// Hands a subset's material overrides to the device; a subset without an
// override record gives the neutral values. The specular colour and the
// normal-map fade are the caller's.
void RendererShapesApplyOverrides(GFXDevice *device, GFXMeshInstance const *instance, uint32_t i,
                                  GFXColor specular, float normalMapFade)
{
    using MI = GFXMeshInstance;
    device->SetMaterialOverriddenEmissive(instance->GetOverriddenEmissive(i));
    device->SetMaterialOverriddenAmbient(instance->GetOverriddenAmbient(i));
    device->SetMaterialOverriddenDiffuse(instance->GetOverriddenDiffuse(i));
    // Comes from the caller because it may already be faded for the entry's screen size, unlike
    // the other overrides, which are read straight from the instance.
    device->SetMaterialOverriddenSpecular(specular);
    device->SetMaterialOverriddenFresnel(instance->GetOverriddenFresnel(i),
                                         instance->GetOverriddenFresnelFactor(i));
    device->SetMaterialOverriddenShininess(instance->GetOverriddenShininess(i),
                                           instance->GetOverriddenShininessFactor(i));
    device->SetMaterialOverriddenBaseMap(instance->GetOverriddenMap(i, MI::kMapBase),
                                         uint8_t(instance->GetOverriddenMapType(i, MI::kMapBase)));
    device->SetMaterialOverriddenEffectMap(instance->GetOverriddenMap(i, MI::kMapEffect),
                                           uint8_t(instance->GetOverriddenMapType(i, MI::kMapEffect)));
    device->SetMaterialOverriddenNormalMap(instance->GetOverriddenMap(i, MI::kMapNormal),
                                           uint8_t(instance->GetOverriddenMapType(i, MI::kMapNormal)));
    device->SetMaterialOverriddenSpecularMap(instance->GetOverriddenMap(i, MI::kMapSpecular),
                                             uint8_t(instance->GetOverriddenMapType(i, MI::kMapSpecular)));
    device->SetMaterialOverriddenEffectIntensity(instance->GetOverriddenEffectIntensity(i),
                                                 instance->GetOverriddenEffectIntensityFactor(i));
    // The fade takes the factor's place beside a value of 0, so a larger fade weakens the normal
    // map: 0 leaves it whole and 1 removes it.
    device->SetMaterialOverriddenNormalMapIntensity(0.0f, normalMapFade);
    device->SetMaterialOverriddenOpacity(instance->GetOverriddenOpacity(i),
                                         instance->GetOverriddenOpacityFactor(i));
    device->SetMaterialOverriddenAlphaRef(instance->GetOverriddenAlphaRef(i),
                                          instance->GetOverriddenAlphaRefFactor(i));
    device->SetMaterialAdditionalBaseMapUVOffset(instance->GetAdditionalBaseMapUVOffset(i));
    device->SetMaterialAdditionalBaseMapUVScale(instance->GetAdditionalBaseMapUVScale(i));
    device->SetMaterialAdditionalBaseMapUVRotation(instance->GetAdditionalBaseMapUVRotation(i));
    device->SetMaterialAdditionalEffectMapUVOffset(instance->GetAdditionalEffectMapUVOffset(i));
    device->SetMaterialAdditionalEffectMapUVScale(instance->GetAdditionalEffectMapUVScale(i));
    device->SetMaterialAdditionalEffectMapUVRotation(instance->GetAdditionalEffectMapUVRotation(i));
}

} // namespace

// ---------------------------------------------------------------------------
// Model matrix and skinning

void Renderer::SetupModelMatrix(Object *camera, Object *object, GFXMeshInstance *instance)
{
    // Billboards get a matrix built to face the camera; other objects, and billboards drawn
    // without a camera, use their global matrix. The instance may be null and then counts as no
    // billboard.
    Transform const &transform = object->GetTransform();
    bool const axis = instance != nullptr && instance->IsYAxisBillboard();
    bool const point = instance != nullptr && instance->IsPointBillboard();
    if ((axis || point) && camera != nullptr) {
        Transform const &eye = camera->GetTransform();
        Vector3 const position = transform.GetTranslation(Transform::kSpaceGlobal);
        Vector3 const eyePosition = eye.GetTranslation(Transform::kSpaceGlobal);
        Vector3 const scale = RendererShapesBillboardScale(transform);
        Matrix44 model;
        // The Y-axis kind wins when an instance is flagged as both. It turns about the object's
        // own global Y axis, while the point kind takes its up direction from the camera.
        if (axis)
            model.CreateAxisBillboardTransfo(position, eyePosition,
                                             transform.GetYAxis(Transform::kSpaceGlobal), scale);
        else
            model.CreatePointBillboardTransfo(position, eyePosition, eye.GetYAxis(Transform::kSpaceGlobal),
                                              scale);
        // The transform's stored inverse belongs to its global matrix and not to the billboard
        // one, so the inverse is computed from the matrix just built.
        Matrix44 inverse = model;
        inverse.Invert();
        pDevice->SetModelMatrix(model, &inverse);
        return;
    }
    pDevice->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetGlobalMatrixInv());
}

void Renderer::SetupSkinning(GFXMesh const *mesh, GFXMeshInstance const *instance,
                             GFXMeshSubset const *subset)
{
    // Clearing comes before the early return, so a subset without skinning does not inherit the
    // matrices of the subset drawn before it.
    pDevice->RemoveAllSkinMatrices();
    GFXSkinningData *data = instance != nullptr ? instance->GetSkinningData() : nullptr;
    if (mesh == nullptr || mesh->GetSkeleton() == nullptr || data == nullptr || subset == nullptr ||
        !subset->HasInfluencingJoints())
        return;
    // The joint count and the matrices are read under one lock. Nothing returns between here and
    // the unlock, and any new exit from the loop must keep it so.
    data->Lock(GFXSkinningData::kLockModeRead);
    uint32_t const joints = data->GetJointsCount();
    for (uint32_t i = 0; i < subset->GetInfluencingJointsCount(); ++i) {
        uint8_t const index = subset->GetInfluencingJointIndexAt(i);
        // A slot the skinning data has no joint for (unresolved, or past a
        // skeleton that shrank) gives no matrix, like an unresolved one.
        if (index == 255 || index >= joints)
            continue;
        pDevice->AddSkinMatrix(&data->GetJointBlendingMatrixAt(index));
    }
    data->Unlock();
}

// ---------------------------------------------------------------------------
// The shape lists

bool Renderer::DrawOpaqueShapeObjects(Object *camera, bool mainView)
{
    return DrawShapeList(camera, mainView, false);
}

bool Renderer::DrawTransparentShapeObjects(Object *camera, bool mainView)
{
    return DrawShapeList(camera, mainView, true);
}

void Renderer::SubmitShapeOcclusionQueries(Object *camera)
{
    if (pOcclusionManager == nullptr || camera == nullptr)
        return;
    bool const debug = pOcclusionManager->IsDebugDrawEnabled();
    // Query shapes stay out of the colour and depth buffers unless debug drawing is on, in which
    // case both are written.
    pDevice->SetColorBufferAcces(debug);
    pDevice->SetDepthBufferAcces(true, debug);
    if (pScene != nullptr)
        pOcclusionManager->SetOccludeeMaxSize(pScene->GetPotentiallyOccludedObjectMaxSize());
    pOcclusionManager->SubmitQueries(camera->GetCameraAttributes());
    // Puts back the colour and depth writes the opaque list works with, since this can run in the
    // middle of that list. The early return above changes no device state.
    pDevice->SetColorBufferAcces(true);
    pDevice->SetDepthBufferAcces(true, true);
}

bool Renderer::DrawShapeList(Object *camera, bool mainView, bool transparent)
{
    if (pDevice == nullptr)
        return true;
    // Other display modes draw nothing from the lists, yet the device is still cleaned up as if a
    // list had ended.
    if (iDisplayMode != 0 && iDisplayMode != 3 && iDisplayMode != 5) {
        CleanUpShapeDrawing();
        return true;
    }
    GFXDeviceCaps const &caps = pDevice->GetCaps();
    // Depth writes start off for transparent shapes; each draw below turns them on again if its
    // material asks for it.
    if (transparent)
        pDevice->SetDepthBufferAcces(true, false);
    else {
        pDevice->SetColorBufferAcces(true);
        pDevice->SetDepthBufferAcces(true, true);
    }
    // The depth-only pre-pass needs colour writes masked and depth written
    // alone, which every back end of this player offers.
    bool const zShellAllowed = true;
    bool const interleaved = caps.interleavedMeshBuffers != 0;
    // Display mode 5 alone sets this flag, which is passed to each draw of the list, pre-pass and
    // outline included.
    bool const reserved = iDisplayMode == 5;
    Array<RenderInfo> const &list = transparent ? aTransparentShapes : aOpaqueShapes;
    // Starting as true means no queries: only the opaque list of the main view submits them.
    bool queriesSubmitted = transparent || !mainView;

    for (uint32_t e = 0; e < list.GetCount(); ++e) {
        RenderInfo const &entry = list[e];
        Object *object = entry.pObject;
        GFXMeshInstance *instance = entry.GetMeshInstance();
        GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        GFXMeshSubset *subset = mesh != nullptr ? mesh->GetSubsetAt(entry.iSubset) : nullptr;
        // A null instance, mesh or subset ends up here too, as each lookup above passes null
        // along. Past this line the instance, mesh and subset are not null, but the material still
        // may be.
        if (object == nullptr || subset == nullptr)
            continue;
        uint32_t const i = entry.iSubset;
        GFXMaterial *material = entry.pMaterial;
        bool const hasOverrides = instance->HasOverriddenMaterialParameters();
        Vector2 const uvOffset = instance->GetAdditionalBaseMapUVOffset(i);
        Vector2 const uvScale = instance->GetAdditionalBaseMapUVScale(i);

        // Occluders sort first: the queries go once they are all drawn.
        if (!queriesSubmitted && !instance->IsDynamicOccluder()) {
            SubmitShapeOcclusionQueries(camera);
            queriesSubmitted = true;
        }
        instance->UpdateRenderingTime();
        SetupModelMatrix(camera, object, instance);
        SetupSkinning(mesh, instance, subset);

        // Lights are cleared for each entry, so a material that receives no dynamic lighting is
        // drawn with none left over from its neighbour.
        pDevice->RemoveAllLights();
        if (material != nullptr && material->IsDynLightingReceiver())
            SetupLighting(object, subset, instance->GetLightMask().GetBits());
        pDevice->RemoveAllProjectors();
        // The result is kept because it also bars this entry from starting or extending a batch
        // towards the next one, and because the depth pre-pass has to restore it.
        bool const projectors = SetupProjectors(object, subset, instance->GetProjectorMask().GetBits());
        pDevice->EnableProjectors(projectors);

        bool fog = false, heightFog = false, distanceFog = false, modulatedFog = false;
        if (material != nullptr && material->UseFog()) {
            // With height fog alone, a subset whose box starts at or above the fog level needs no
            // fog at all. At level 10, a box with a minimum y of 3 is fogged and one with 12 is
            // not. Once distance fog is on, this shortcut no longer applies.
            if (bHeightFog && !bDistanceFog)
                fog = heightFog = fHeightFogLevel > subset->GetBoundingBox().GetMin().y;
            else {
                fog = bHeightFog || bDistanceFog;
                heightFog = bHeightFog;
                distanceFog = bDistanceFog;
                // Modulation combines the two fogs, so it needs both of them on.
                modulatedFog = bModulatedFog && bHeightFog && bDistanceFog;
            }
        }
        // Set even when all four are false, which turns fog off after a fogged entry.
        pDevice->EnableFog(fog);
        pDevice->EnableHeightFog(heightFog);
        pDevice->EnableDistanceFog(distanceFog);
        pDevice->EnableModulatedFog(modulatedFog);

        bool const tangents =
            (material != nullptr && (material->HasNormalMap() || material->HasNormalMapTextureClip() ||
                                     material->GetTextureEffectType() == kRendererShapesTangentEffect)) ||
            (hasOverrides && instance->GetOverriddenNormalMap(i) != nullptr);
        // Tangents are built the first time a draw needs them, before the tangent buffer is
        // fetched below.
        if (tangents && !subset->HasTangentSpace())
            subset->BuildTangentSpace();

        RendererShapeSources sources;
        sources.pVB = interleaved ? instance->GetRuntimeInterleavedVB(i) : subset->GetVB();
        // The choice depends on the entry's screen size, so one subset can be drawn with different
        // index buffers at different distances.
        sources.pIB = instance->ChooseIB(i, entry.fScreenSize);
        sources.pColorVB = instance->GetColorVB(i);
        sources.pTangentVB = tangents ? subset->GetTangentSpaceVB() : nullptr;
        sources.pLightMapVB = instance->GetLightMapVB(i);
        sources.pLightMap = instance->GetLightMapTexture();
        if (interleaved) {
            // These data live inside the interleaved buffer, so each slot in use is redirected to
            // it. Null slots stay null, since null tells the device that the subset has no such
            // data.
            for (GFXVertexBuffer **slot : {&sources.pColorVB, &sources.pTangentVB, &sources.pLightMapVB})
                if (*slot != nullptr)
                    *slot = sources.pVB;
        }
        // A light map laid over other vertices than the subset's is drawn
        // over the subset written out one vertex per index.
        if (sources.pLightMap != nullptr && sources.pLightMapVB != nullptr && sources.pVB != nullptr &&
            sources.pLightMapVB->GetVertexCount() != sources.pVB->GetVertexCount() &&
            (subset->HasRuntimeUnindexedData() || subset->BuildRuntimeUnindexedData())) {
            // A subset of 4 vertices and 6 indices becomes 6 vertices here, matching a light-map
            // buffer of 6. The tangents and colours must switch to the same layout, and the index
            // buffer goes away because the vertices already stand in index order. Interleaved
            // buffers do not come this way: there the light-map slot is the vertex buffer itself,
            // so the counts agree.
            sources.pVB = subset->GetRuntimeUnindexedVB();
            if (sources.pTangentVB != nullptr)
                sources.pTangentVB = subset->GetRuntimeUnindexedTangentSpaceVB();
            sources.pIB = nullptr;
            // Stays null when there are no colours or their unindexed copy cannot be built; the
            // indexed colours would no longer line up with the vertices.
            GFXVertexBuffer *colours = nullptr;
            if (instance->HasColorVB(i) &&
                (instance->HasRuntimeUnindexedColorVB(i) || instance->BuildRuntimeUnindexedColorVB(i)))
                colours = instance->GetRuntimeUnindexedColorVB(i);
            sources.pColorVB = colours;
        }

        // Batching. A batch is drawn when this entry closes it; an entry
        // the batch could not take is then drawn on its own as well.
        bool drawBatch = false;
        // Without batching, or for an entry that neither continues nor starts a batch, this stays
        // true and the entry is simply drawn by itself.
        bool drawEntry = true;
        if (bUseBatching) {
            // Only the direct successor is looked at, so a batch is a run of neighbours in the
            // list and the drawing order is kept.
            RenderInfo const *next = e + 1 < list.GetCount() ? &list[e + 1] : nullptr;
            bool canJoin = !projectors && next != nullptr && entry.IsBatchable() && next->IsBatchable() &&
                           entry.pMaterial == next->pMaterial && entry.iVertexFormat == next->iVertexFormat &&
                           entry.HasColorVertexBuffer() == next->HasColorVertexBuffer();
            // Opaque entries skip this test; for transparent ones, joining entries of unequal
            // opacity would draw some of them with the wrong one.
            if (canJoin && transparent)
                canJoin = next->GetMeshInstance() != nullptr &&
                          Math::IsEqualEps(instance->GetOpacity(), next->GetMeshInstance()->GetOpacity(),
                                           kRendererShapesOpacityEpsilon);
            // An open batch brings in even an entry that cannot join its successor: the previous
            // entry already matched this one and left the batch open for it.
            if (bBatchOpen || canJoin) {
                // The buffer and its vertex count are noted before the call, to tell afterwards
                // whether the entry really went in.
                GFXVertexBuffer const *heldVB = pCurrentBatchVB;
                uint32_t const heldCount = heldVB != nullptr ? heldVB->GetUsableVertexCount() : 0;
                bool const more =
                    AddToCurrentBatch(sources.pVB, sources.pIB, sources.pColorVB, uvOffset, uvScale);
                // A new buffer or a changed count means the vertices were added. A batch that goes
                // from 100 to 124 vertices took the entry; one still at 100 did not, and the entry
                // must then be drawn separately.
                bool const taken =
                    pCurrentBatchVB != nullptr &&
                    (pCurrentBatchVB != heldVB || pCurrentBatchVB->GetUsableVertexCount() != heldCount);
                // Take three matching entries that all fit. The first two leave the batch open and
                // draw nothing; the third has no matching successor, so it closes the batch and
                // the three are drawn in one go.
                bBatchOpen = canJoin && more;
                drawBatch = !bBatchOpen && pCurrentBatchVB != nullptr;
                drawEntry = !taken;
                if (bBatchOpen)
                    drawEntry = false;
            }
        }

        float const screenSize = entry.fScreenSize;
        // Stays 0 without a tangent buffer or a scene. Otherwise it is 1 for shapes smaller on
        // screen than the clip size, and above that the complement of the scene's factor: 0.75
        // gives a fade of 0.25.
        float normalMapFade = 0.0f;
        if (sources.pTangentVB != nullptr && pScene != nullptr)
            normalMapFade = pScene->GetClipNormalMappingScreenSize() > screenSize
                                ? 1.0f
                                : 1.0f - pScene->GetNormalMappingFactorFromScreenSize(screenSize);
        GFXColor specular = instance->GetOverriddenSpecular(i);
        float const specularFactor =
            pScene != nullptr ? pScene->GetSpecularLightingFactorFromScreenSize(screenSize) : 1.0f;
        // Fades the highlight of shapes that are small on screen. The override's alpha weighs it
        // against the material's own specular, so the fade has to be expressed through that same
        // pair.
        if (specularFactor < kRendererShapesSpecularFull && material != nullptr) {
            uint32_t const alpha = specular.GetR8G8B8A8() & 0xFFu;
            if (alpha != 0) {
                // Mixes the override into the material's specular first, then fades the result: at
                // a factor of 0.25 it goes three quarters of the way to the default colour. Alpha
                // becomes 255 because the material's share is already in the mix and must not be
                // blended in again.
                GFXColor faded = material->GetSpecular();
                faded.FadeToColor(specular, float(alpha) / 255.0f);
                faded.FadeToColor(GFXColor(), 1.0f - specularFactor);
                faded.SetA8(255);
                specular = faded;
            } else
                specular = GFXColor().SetAF(1.0f - specularFactor);
        }
        // Decided for each entry, so shapes at or below the clip size fall back to cheaper
        // lighting. The clean-up sets it back to what the device supports.
        pDevice->EnablePerPixelLighting(pScene != nullptr &&
                                        screenSize > pScene->GetClipPerPixelLightingScreenSize() &&
                                        caps.fragmentPrograms != 0);

        // For transparent shapes the entry's clip factor thins the instance's opacity further: 0.8
        // with a factor of 0.5 draws at 0.4.
        float opacity = instance->GetOpacity();
        if (transparent)
            opacity *= entry.fClipFactor;
        float const depthBias = material != nullptr ? material->GetDepthBias() : 0.0f;

        // One pass over the batch (identity model, its buffers, no
        // overrides), then the entry itself when it still has to be drawn.
        for (int pass = 0; pass < 2; ++pass) {
            bool const batchPass = pass == 0;
            // Both passes run when this entry closed a batch that could not take it; neither runs
            // while the batch stays open.
            if (batchPass ? !drawBatch : !drawEntry)
                continue;
            // Works on a copy, so the batch's buffers do not replace the entry's own if the second
            // pass follows.
            RendererShapeSources drawn = sources;
            if (batchPass) {
                // The identity is its own inverse, so one matrix serves as both. This overwrites
                // the entry's model matrix, which is why the second pass sets it up again after a
                // batch.
                Matrix44 identity;
                identity.SetIdentity();
                pDevice->SetModelMatrix(identity, &identity);
                drawn.pVB = pCurrentBatchVB;
                drawn.pIB = pCurrentBatchIB;
                // Batched entries agree on having vertex colours or not, so this entry's buffer
                // speaks for the whole batch.
                drawn.pColorVB = sources.pColorVB != nullptr ? pCurrentBatchVB : nullptr;
                drawn.pTangentVB = nullptr;
                drawn.pLightMapVB = nullptr;
            } else if (drawBatch)
                SetupModelMatrix(camera, object, instance);
            RendererShapesSetSources(pDevice, drawn);
            pDevice->SetMaterial(material);
            pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
            if (batchPass)
                pDevice->ResetMaterialOverrides();
            else
                RendererShapesApplyOverrides(pDevice, instance, i, specular, normalMapFade);

            // Shapes with at least 8 usable vertices may first be drawn into depth alone. The
            // colour draw that follows then meets the shape's own depth, which limits blending
            // between its overlapping faces.
            bool zShell = false;
            if (transparent && material != nullptr && material->UseDepthWrite() && zShellAllowed &&
                drawn.pVB != nullptr &&
                drawn.pVB->GetUsableVertexCount() > kRendererShapesZShellMinVertices &&
                material->UseZShellForTransparency()) {
                pDevice->SetColorBufferAcces(false);
                pDevice->SetDepthBufferAcces(true, true);
                // Projectors add nothing to a draw that writes only depth; their state comes back
                // before the colour draw.
                pDevice->EnableProjectors(false);
                pDevice->Draw(false, false, reserved, opacity, depthBias, 1.0f);
                pDevice->SetColorBufferAcces(true);
                pDevice->EnableProjectors(projectors);
                zShell = true;
            }
            // After a pre-pass the depth is already in place, so the colour draw leaves it alone.
            // Without one, the material decides.
            if (transparent)
                pDevice->SetDepthBufferAcces(true,
                                             material != nullptr && material->UseDepthWrite() && !zShell);
            pDevice->Draw(false, false, reserved, opacity, depthBias, 1.0f);

            // Outlined materials: the back faces again as wide lines.
            if (material != nullptr && material->UseOutline() && pOutlineMaterial != nullptr &&
                pDevice->GetDriver() != kRendererShapesNoOutlineDriver) {
                pDevice->SetMaterial(pOutlineMaterial);
                // The instance's opacity override still weighs on the outline.
                pDevice->ResetMaterialOverrideColorsAndMaps();
                // Aims for 4 within the device's limits: a range of 1 to 10 gives 4, a maximum of
                // 2 gives 2, and a minimum of 6 gives 6.
                float const width = caps.minLineWidth >= kRendererShapesOutlineWidth
                                        ? caps.minLineWidth
                                        : std::min(caps.maxLineWidth, kRendererShapesOutlineWidth);
                pDevice->SetupViewport(1.0f, nullptr);
                // The bias is one less than that of the shape, setting the outline apart from it
                // in depth. The outline material stays bound afterwards, so each pass must set its
                // own material again.
                pDevice->Draw(true, true, reserved, instance->GetOpacity(), depthBias - 1.0f, width);
            }
        }
        // Waits until both passes are over, because the first one draws from the batch's buffers.
        if (drawBatch)
            ClearCurrentBatch();
    }
    // Reached when the list was empty or held nothing but occluders, so that no entry triggered
    // the queries inside the loop.
    if (!queriesSubmitted)
        SubmitShapeOcclusionQueries(camera);
    CleanUpShapeDrawing();
    return true;
}

// Expects a device: the caller tests for null before coming here.
void Renderer::CleanUpShapeDrawing()
{
    // A list ends with no batch open; one left by a skipped last entry is
    // dropped rather than carried into the next list.
    if (bBatchOpen || pCurrentBatchVB != nullptr)
        ClearCurrentBatch();
    bBatchOpen = false;
    pDevice->RemoveAllLights();
    pDevice->RemoveAllProjectors();
    pDevice->EnableProjectors(false);
    pDevice->RemoveAllSkinMatrices();
    pDevice->ResetMaterialOverrides();
    pDevice->EnablePerPixelLighting(pDevice->GetCaps().fragmentPrograms != 0);
    // Unbinds the buffers, light map and material of the last entry, so that nothing drawn later
    // picks them up by accident.
    pDevice->SetVertexSource(nullptr);
    pDevice->SetIndexSource(nullptr);
    pDevice->SetColorSource(nullptr);
    pDevice->SetTangentSource(nullptr);
    pDevice->SetLightMapSource(nullptr);
    pDevice->SetLightMap(nullptr);
    pDevice->SetMaterial(nullptr);
}

// ---------------------------------------------------------------------------
// One object in one colour

bool Renderer::DrawShapeObjectGeometry(Object *camera, Object *object, GFXColor colour, bool lineFill,
                                       bool useColourBuffer, bool lit, bool halfScreenSize, bool depthWrite,
                                       float depthBias, GFXVertexBuffer *colourBuffer)
{
    // Any missing link in this chain counts as nothing to draw, and the result is still true.
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    GFXMeshInstance *instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXMesh *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || pDevice == nullptr)
        return true;
    SetupModelMatrix(camera, object, instance);
    ObjectCameraAttributes const *eye = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // Without a camera the size is 0, and the index buffers below are chosen for that size.
    float screenSize = eye != nullptr ? eye->ComputeScreenSize(object->GetBoundingBox()) : 0.0f;
    // Halving the size asks for the index buffer of a shape that looks half as large; the drawn
    // geometry is not scaled.
    if (halfScreenSize)
        screenSize *= 0.5f;
    pDevice->EnableFog(false);

    GFXMaterial *material = pGeometryMaterial;
    if (material != nullptr) {
        GFXColor const black = GFXColor().SetR8G8B8A8(0x000000FFu);
        // When lit, the colour goes into diffuse and responds to the lights. Otherwise it goes
        // into emissive with black diffuse, so it shows at full strength whatever the lights are.
        material->SetEmissive(lit ? black : colour);
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x808080FFu));
        material->SetDiffuse(lit ? colour : black);
        material->SetSpecular(black);
        material->SetUseDepthWrite(depthWrite);
        // The colour's alpha is the material's opacity, while the instance's own opacity is handed
        // to the draw separately.
        material->SetOpacity(colour.GetAF());
        material->SetPreLightingReceiver(useColourBuffer);
        if (useColourBuffer)
            material->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
    }
    pDevice->SetMaterial(material);
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset *subset = mesh->GetSubsetAt(i);
        if (subset == nullptr)
            continue;
        // Repeated for each subset, because each one has its own list of influencing joints.
        SetupSkinning(mesh, instance, subset);
        pDevice->SetVertexSource(subset->GetVB());
        pDevice->SetIndexSource(instance->ChooseIB(i, screenSize));
        // A buffer given by the caller takes precedence and serves every subset; otherwise each
        // subset uses the instance's own colours.
        pDevice->SetColorSource(
            useColourBuffer ? (colourBuffer != nullptr ? colourBuffer : instance->GetColorVB(i)) : nullptr);
        pDevice->SetTangentSource(nullptr);
        pDevice->SetLightMapSource(nullptr);
        pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
        pDevice->Draw(lineFill, false, false, instance->GetOpacity(), depthBias, 1.0f);
    }
    instance->UpdateRenderingTime();
    // The material is shared between calls, so vertex-colour lighting is switched off again. The
    // other settings keep their last values and are rewritten by the next call.
    if (material != nullptr)
        material->SetPreLightingReceiver(false);
    return true;
}

} // namespace Tovarin::EngineCore
