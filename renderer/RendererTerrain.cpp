/*
 * Draws the scene's terrain chunks, its grass and mesh vegetation and its ocean surface through
 * the graphics device. Device state carries over from one draw call to the next, so a pass first
 * sets buffer access, fog and matrices, and its loops then replace what differs per chunk, subset
 * or placement. The terrain and ocean materials belong to the renderer and are rewritten on each
 * pass, so values given to them elsewhere do not last. Optional inputs are tested before use, and
 * the passes return true even when there is nothing to draw.
 */
#include "renderer/Renderer.h"

#include "foundation/Box.h"
#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "foundation/Sphere.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Tolerance for comparing a chunk's U scale with 1, and the threshold below which the ocean's fog
// density and depth attenuation count as zero.
constexpr float kRendererTerrainEpsilon = 0.000001f;
// These two values are matched against the terrain's vegetation layer type; a layer of another
// type is skipped.
constexpr uint8_t kRendererTerrainGrassLayer = 0;
constexpr uint8_t kRendererTerrainMeshLayer = 1;
// Every channel of a texture-mapping modifier: offset U and V, scale U
// and V.
constexpr uint8_t kRendererTerrainAllModifierChannels = 15;

GFXColor RendererTerrainColor(uint32_t rgba) { return GFXColor().SetR8G8B8A8(rgba); }

// The display modes that draw the scene with its own materials and lights.
bool RendererTerrainIsShadedMode(Renderer::DisplayMode mode) { return mode == 0 || mode == 3; }

// The fog switches of one terrain chunk from the pass's fog. Height fog
// alone covers the chunk only when its level lies above the chunk's lowest
// point; the terrain material's own fog flag is not read.
void RendererTerrainChunkFog(Renderer const &renderer, GFXDevice *device, Box const &box)
{
    bool const height = renderer.UseHeightFog();
    bool const distance = renderer.UseDistanceFog();
    if (height && !distance) {
        // The comparison is strict. With a fog level of 10, a chunk whose lowest point is at 4
        // gets fog, while one whose lowest point is at 10 or 12 gets none.
        bool const covered = renderer.GetHeightFogLevel() > box.GetMin().y;
        device->EnableFog(covered);
        device->EnableHeightFog(covered);
        device->EnableDistanceFog(false);
        device->EnableModulatedFog(false);
        return;
    }
    // Reached when distance fog is on or when there is no fog at all. The chunk's box plays no
    // part here, because distance fog can touch a chunk at any height. Modulated fog needs both
    // kinds at once.
    device->EnableFog(height || distance);
    device->EnableHeightFog(height);
    device->EnableDistanceFog(distance);
    device->EnableModulatedFog(renderer.UseModulatedFog() && height && distance);
}

// The switches of the passes drawn in world space (roads, vegetation):
// fog unless the pass has height fog, height fog as the pass has it.
void RendererTerrainWorldSpaceState(Renderer const &renderer, GFXDevice *device)
{
    Matrix44 identity;
    identity.SetIdentity();
    // The geometry is already in world coordinates, so the model matrix is the identity, which is
    // also its own inverse.
    device->SetModelMatrix(identity, &identity);
    device->SetColorBufferAcces(true);
    device->EnableFog(!renderer.UseHeightFog());
    device->EnableHeightFog(renderer.UseHeightFog());
}

// Whether the device can hand the ocean a copy of the scene's depth.
bool RendererTerrainCanCopyDepth(GFXDevice const *device)
{
    GFXDeviceCaps const &caps = device->GetCaps();
    return caps.depthTextures != 0 && caps.depthEffects != 0;
}

GFXTexture *RendererTerrainMapTexture(GFXRenderMap const *map)
{
    return map != nullptr ? map->GetColorTexture() : nullptr;
}

GFXMesh *RendererTerrainShapeMesh(Object const *object, GFXMeshInstance *&instance)
{
    // The instance is written on every path, null included. A non-null mesh implies a non-null
    // instance, so callers need to test the mesh alone; the reverse does not hold, since an
    // instance may have no mesh.
    ObjectShapeAttributes const *shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Terrain chunks

bool Renderer::DrawTerrainBase(Object *camera, bool mainView)
{
    return DrawTerrainBase_BakedLayers(camera, mainView);
}

bool Renderer::DrawTerrainBase_TiledLayers(Object *, bool) { return true; }

bool Renderer::DrawNormalAndDepthPrepass(Object *, bool) { return true; }

bool Renderer::DrawOccludersDepth(Object *, bool) { return true; }

// Draws the active chunks that survive the visibility tests, all with the one terrain material,
// whose maps are swapped from chunk to chunk. If the scene, terrain, device, material or camera
// attributes are missing, it returns before touching any device state.
bool Renderer::DrawTerrainBase_BakedLayers(Object *camera, bool mainView)
{
    Terrain *terrain = pScene != nullptr ? pScene->GetTerrain() : nullptr;
    GFXMaterial *material = pTerrainMaterial;
    ObjectCameraAttributes *eye = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (terrain == nullptr || pDevice == nullptr || material == nullptr || eye == nullptr)
        return true;
    pDevice->SetColorBufferAcces(true);
    pDevice->SetDepthBufferAcces(true, true);
    // Chunks are placed by a model matrix alone, so bone matrices from an earlier skinned mesh
    // must not stay active.
    pDevice->RemoveAllSkinMatrices();

    Transform const &view = camera->GetTransform();
    bool const shaded = RendererTerrainIsShadedMode(iDisplayMode);
    if (!shaded) {
        // Debug views: a plain grey surface under one light from behind the
        // viewer's shoulder.
        pDevice->RemoveAllLights();
        pDevice->RemoveAllProjectors();
        pDevice->EnableProjectors(false);
        // With unrotated camera axes this sum is (-0.5, -0.5, -1), which normalizes to about
        // (-0.41, -0.41, -0.82). The light turns with the camera, so surfaces keep some shading
        // from any viewpoint.
        Vector3 direction = -view.GetZAxis(Transform::kSpaceGlobal) -
                            view.GetXAxis(Transform::kSpaceGlobal) * 0.5f -
                            view.GetYAxis(Transform::kSpaceGlobal) * 0.5f;
        direction.Normalize();
        // Assigning a fresh light clears whatever an earlier frame left in it. AddLight takes its
        // address and the draws come after this block, so the light is a member and not a local
        // that would be gone by then.
        oTerrainDisplayLight = GFXLight();
        oTerrainDisplayLight.iType = GFXLight::kTypeDirectional;
        oTerrainDisplayLight.vPosition = direction;
        oTerrainDisplayLight.oColor = RendererTerrainColor(0x808080FFu);
        pDevice->AddLight(&oTerrainDisplayLight);
        pDevice->SetGlobalAmbient(RendererTerrainColor(0x404044FFu));
        material->SetUsePerPixelDynLighting(false);
        material->SetPreLightingReceiver(false);
        material->SetEmissive(RendererTerrainColor(0x000000FFu));
        material->SetAmbient(RendererTerrainColor(0x000000FFu));
        material->SetDiffuse(RendererTerrainColor(0x444444FFu));
        material->SetSpecular(RendererTerrainColor(0x000000FFu));
        material->SetTextureEffectType(0);
    } else {
        material->SetUsePerPixelDynLighting(true);
        material->SetPreLightingReceiver(true);
        material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
        // The normal map shares the coordinates of effect map 0, so the per-chunk modifier set on
        // that map further down has to suit both textures.
        material->SetNormalMapUseEffectMap0UVs(true);
        material->SetEmissive(terrain->GetMaterialEmissive());
        material->SetAmbient(terrain->GetMaterialAmbient());
        material->SetDiffuse(terrain->GetMaterialDiffuse());
        material->SetSpecular(terrain->GetMaterialSpecular());
        material->SetShininess(0.5f);
        material->SetTextureEffectType(1);
        material->SetTextureAddressingMode(1);
        material->SetTextureFilteringMode(terrain->GetTextureFilteringMode());
    }
    // The material is bound once, yet its maps and lighting flag change for each chunk below. The
    // pass therefore counts on the device reading the material when it draws, not when it is
    // bound.
    pDevice->SetMaterial(material);

    // The sector the camera stands in, when the scene is divided.
    Vector3 const position = view.GetTranslation(Transform::kSpaceGlobal);
    SceneSectorManager const *sectors = pScene->GetSectorManager();
    SceneSectorPVS const *visibleSet = nullptr;
    // The visible set stays null, which turns sector culling off, unless the camera is inside both
    // the overall area and the box of sector 0, where the search starts.
    if (sectors != nullptr && sectors->GetSectorCount() > 0 && sectors->GetMaxArea().IsInside(position) &&
        sectors->GetSectorAt(0).oBox.IsInside(position)) {
        // The result is checked against the sector count before it is used as an index. An empty
        // visible set is taken as no information, not as nothing visible, so it culls nothing. A
        // chunk that belongs to no sector is likewise left to the frustum test.
        uint32_t const sector = sectors->RecursivelyFindSector(0, position);
        if (sector < sectors->GetSectorCount() && !sectors->GetSectorAt(sector).oPVS.IsEmpty())
            visibleSet = &sectors->GetSectorAt(sector).oPVS;
    }

    bool const staticLighting = terrain->IsStaticLightingReceiver();
    TerrainChunkTree const &tree = terrain->GetChunkTree();
    for (uint32_t c = 0; c < tree.GetActiveNodeCount(); ++c) {
        Object *object = tree.GetActiveNodeObjectAt(c);
        if (object == nullptr)
            continue;
        // Cheapest rejections first: the camera sector's visible set, then
        // the view volume.
        if (visibleSet != nullptr && object->GetSector() != Object::kNoSector &&
            !visibleSet->IsSectorVisible(object->GetSector()))
            continue;
        if (!IsInFrustum(object))
            continue;
        Box const &box = object->GetBoundingBox();
        // One screen size per chunk serves all its subsets, and ChooseIB uses it to pick the index
        // buffer.
        float const screenSize = eye->ComputeScreenSize(box);
        GFXMeshInstance *instance = nullptr;
        GFXMesh *mesh = RendererTerrainShapeMesh(object, instance);
        if (mesh == nullptr)
            continue;
        // With an occlusion manager the chunk is registered as an occluder for this camera.
        // Without one, the camera is merely flagged as having occluders, and that flag is left
        // alone while earlier results are still pending.
        if (pOcclusionManager != nullptr)
            pOcclusionManager->AddOccluder(eye, object);
        else if (!eye->GetOcclusionData().bResultsPending)
            eye->GetOcclusionData().bHasOccluders = true;

        Vector3 const origin = object->GetTransform().GetTranslation(Transform::kSpaceGlobal);
        Matrix44 model, inverse;
        // Only the chunk's translation is used, so the inverse is the negated translation and no
        // matrix inversion is needed: an origin of (64, 0, 128) gives (-64, 0, -128).
        model.CreateTranslation(origin);
        inverse.CreateTranslation(-origin);
        pDevice->SetModelMatrix(model, &inverse);
        RendererTerrainChunkFog(*this, pDevice, box);

        GFXTexture *lightMap = tree.GetActiveNodeLightMapAt(c);
        if (shaded) {
            // Lights and projectors are gathered anew for each chunk's box; without the removal,
            // those of earlier chunks would pile up. Debug views skip this block and so keep their
            // single light.
            pDevice->RemoveAllLights();
            if (terrain->IsDynamicLightingReceiver())
                SetupLighting(box);
            pDevice->RemoveAllProjectors();
            // SetupProjectors runs after the old projectors are removed, and its result doubles as
            // the switch, so projection is off for a chunk when it returns false.
            pDevice->EnableProjectors(SetupProjectors(box));
            material->SetEffectMap0Texture(tree.GetActiveNodeAlbedoMapAt(c));
            material->SetNormalMapTexture(tree.GetActiveNodeNormalMapAt(c));
            if (material->CreateEffectMap0Modifier()) {
                TextureMappingModifier *modifier = material->GetEffectMap0Modifier();
                Vector2 const &offset = tree.GetActiveNodeUVOffsetAt(c);
                Vector2 const &scale = tree.GetActiveNodeUVScaleAt(c);
                // A chunk drawn with its own maps has a U scale of exactly 1:
                // that alone decides, the other values are not looked at.
                if (Math::Abs(scale.x - 1.0f) <= kRendererTerrainEpsilon)
                    modifier->iAnimatedMask = 0;
                else {
                    // For example, a U scale of 0.25 differs from 1 by 0.75, far above the
                    // tolerance, so all four channels are switched on (15 is binary 1111) and fed
                    // constant waves that hold this chunk's scale and offset.
                    modifier->iAnimatedMask = kRendererTerrainAllModifierChannels;
                    modifier->oScaleU = Wave::Constant(scale.x);
                    modifier->oScaleV = Wave::Constant(scale.y);
                    modifier->oOffsetU = Wave::Constant(offset.x);
                    modifier->oOffsetV = Wave::Constant(offset.y);
                    // The light map gets the same offset and scale as the other maps. This mapping
                    // is device state, not material state, so it has to be undone separately after
                    // the chunk is drawn.
                    if (staticLighting && lightMap != nullptr)
                        pDevice->SetLightMapMappingModifier(offset, scale);
                }
            }
        }
        // Set again for each chunk, in shaded and debug modes alike, so it overrides the value
        // chosen before the loop. Views other than the main one do without per-pixel dynamic
        // lighting.
        material->SetUsePerPixelDynLighting(mainView && terrain->UsePerPixelDynamicLighting());

        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
            GFXMeshSubset *subset = mesh->GetSubsetAt(i);
            if (subset == nullptr)
                continue;
            // Tangents are built the first time a subset meets a normal map, and later frames
            // reuse them. This must come before the tangent buffer is bound below.
            if (material->HasNormalMap() && !subset->HasTangentSpace())
                subset->BuildTangentSpace();
            pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
            pDevice->SetVertexSource(subset->GetVB());
            pDevice->SetIndexSource(subset->ChooseIB(screenSize));
            pDevice->SetColorSource(nullptr);
            pDevice->SetTangentSource(subset->GetTangentSpaceVB());
            // The light map coordinates come from the subset's own vertex buffer. Without a light
            // map both the source and the map are set to null, which clears those of the previous
            // chunk.
            pDevice->SetLightMapSource(lightMap != nullptr ? subset->GetVB() : nullptr);
            pDevice->SetLightMap(lightMap);
            pDevice->Draw(iDisplayMode == 1, false, iDisplayMode == 5, 1.0f, 0.0f, 1.0f);
        }
        // Back to offset 0 and scale 1. A chunk with a U scale of 1 does not set this mapping
        // itself and would otherwise inherit the one from the chunk before it.
        if (staticLighting)
            pDevice->SetLightMapMappingModifier(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    }
    // The material outlives the pass and would otherwise hold on to the last chunk's textures.
    // Debug views set no maps of their own, so they also rely on finding these cleared.
    material->SetEffectMap0Texture(nullptr);
    material->SetNormalMapTexture(nullptr);
    return true;
}

bool Renderer::DrawTerrainRoads(Object *, bool)
{
    if (pDevice != nullptr)
        RendererTerrainWorldSpaceState(*this, pDevice);
    return true;
}

// ---------------------------------------------------------------------------
// Vegetation

bool Renderer::DrawTerrainVegetation(Object *camera, bool)
{
    if (pDevice == nullptr)
        return true;
    // Done before the terrain is tested, so these switches are set even for a scene without
    // vegetation.
    RendererTerrainWorldSpaceState(*this, pDevice);
    Terrain *terrain = pScene != nullptr ? pScene->GetTerrain() : nullptr;
    if (terrain == nullptr || terrain->GetVegetationLayerCount() == 0)
        return true;
    pDevice->SetGlobalAmbient(pScene->GetAmbientColor());
    ObjectCameraAttributes const *eye = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    bool const interleaved = pDevice->GetCaps().interleavedMeshBuffers != 0;
    Matrix44 identity;
    identity.SetIdentity();
    bool meshDrawn = false;

    for (uint32_t l = 0; l < terrain->GetVegetationLayerCount(); ++l) {
        // A layer must be enabled, and during a reflection or refraction pass it must also be
        // marked for that pass.
        if (!terrain->IsVegetationLayerEnabledAt(l) ||
            (bReflectionPass && !terrain->IsVegetationLayerReflectableAt(l)) ||
            (bRefractionPass && !terrain->IsVegetationLayerRefractableAt(l)))
            continue;
        Array<GFXEntityAnchor> const &anchors = terrain->GetVegetationLayerVisibleAnchors(l);
        uint32_t const count = anchors.GetCount();
        // The layer's limit caps the count, and n may be 0.
        uint32_t const n = std::min(count, terrain->GetVegetationLayerMaxVisibleAnchors(l));
        // Only the last n anchors are drawn: the list runs from far to near.
        uint8_t const type = terrain->GetVegetationLayerTypeAt(l);
        if (type == kRendererTerrainGrassLayer) {
            pDevice->SetDepthBufferAcces(true, true);
            // The identity is set again for each grass layer, because a mesh layer drawn before it
            // leaves the matrix of its last placement behind.
            pDevice->SetModelMatrix(identity, &identity);
            if (pDevice->DrawGrassBegin()) {
                // With 100 anchors and a limit of 30, the pointer starts at anchor 70 and 30 are
                // drawn in list order. When n is 0 the draw is skipped, but the begin call is
                // still matched by its end call.
                if (n > 0)
                    pDevice->DrawGrass(anchors.GetData() + (count - n), n,
                                       terrain->GetVegetationLayerGrassTextureAt(l),
                                       terrain->GetVegetationLayerGrassAlphaRefAt(l),
                                       terrain->GetVegetationLayerGrassWindAmplitudeAt(l),
                                       terrain->GetVegetationLayerGrassWindSpeedAt(l),
                                       terrain->GetVegetationLayerGrassTextureFilteringModeAt(l));
                pDevice->DrawGrassEnd();
            }
            continue;
        }
        if (type != kRendererTerrainMeshLayer)
            continue;
        pDevice->SetDepthBufferAcces(true, true);
        ObjectModel *model = terrain->GetVegetationLayerMeshModelAt(l);
        GFXMeshInstance *instance = nullptr;
        // A mesh layer has one model, and its default object supplies the single mesh instance
        // shared by all placements; what varies between them is the matrix, the lighting and the
        // index buffer.
        GFXMesh *mesh =
            RendererTerrainShapeMesh(model != nullptr ? model->GetDefaultObject() : nullptr, instance);
        if (mesh == nullptr)
            continue;
        Sphere const &bounds = mesh->GetBoundingSphere();
        float const radius = bounds.GetRadius();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
            GFXMeshSubset *subset = mesh->GetSubsetAt(i);
            if (subset == nullptr)
                continue;
            // A subset without a material falls back to the default one. That may be null as well,
            // hence the null tests before the material is used below.
            GFXMaterial *material = instance->GetMaterial(i);
            if (material == nullptr)
                material = pDefaultMaterial;
            // Skinning is set up once per subset, outside the placement loop, so all placements
            // show the same pose.
            SetupSkinning(mesh, instance, subset);
            if (material != nullptr && material->HasNormalMap() && !subset->HasTangentSpace())
                subset->BuildTangentSpace();
            pDevice->SetMaterial(material);
            // On devices with interleaved mesh buffers the vertices come from the instance's
            // runtime buffer for this subset index, so the index must match the subset being
            // drawn.
            pDevice->SetVertexSource(interleaved ? instance->GetRuntimeInterleavedVB(i) : subset->GetVB());
            pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
            pDevice->SetColorSource(nullptr);
            pDevice->SetTangentSource(nullptr);
            pDevice->SetLightMapSource(nullptr);
            pDevice->SetLightMap(nullptr);
            for (uint32_t k = 0; k < n; ++k) {
                // Walks the same last n anchors backwards, nearest first: with 100 anchors and n
                // at 30, k = 0 takes anchor 99 and k = 29 takes anchor 70.
                Matrix44 const &placement = anchors[count - 1 - k].mTransform;
                // The bounding sphere's centre is moved, not turned (the
                // translation is already divided by w, 0 giving the origin).
                Vector3 const centre = placement.GetTranslation() + bounds.GetCenter();
                // Without a camera the screen size is 0, and that value then goes to ChooseIB.
                float const screenSize =
                    eye != nullptr ? eye->ComputeScreenSize(Sphere(centre, radius)) : 0.0f;
                // A placement is a full transform that may rotate or scale, so unlike a terrain
                // chunk it needs a real matrix inversion.
                Matrix44 inverse = placement;
                inverse.Invert();
                pDevice->SetModelMatrix(placement, &inverse);
                Vector3 const halfDepth(0.0f, 0.0f, radius * 0.5f);
                Box const box(centre - halfDepth, centre + halfDepth);
                // Each placement gets its own lights. The old ones are removed even when the
                // material takes no dynamic light, so it is not lit by those of the previous
                // placement.
                pDevice->RemoveAllLights();
                if (material != nullptr && material->IsDynLightingReceiver())
                    SetupLighting(box);
                pDevice->RemoveAllProjectors();
                pDevice->EnableProjectors(SetupProjectors(box));
                // Chosen per placement, because the screen size changes with the distance to the
                // camera; the vertex buffer stays bound for the whole subset.
                pDevice->SetIndexSource(subset->ChooseIB(screenSize));
                pDevice->Draw(false, false, false, instance->GetOpacity(), 0.0f, 1.0f);
                meshDrawn = true;
            }
        }
    }
    // The last pass of the frame that uses the shape buffers: the device
    // keeps no reference to a vegetation mesh past it.
    if (meshDrawn)
        CleanUpShapeDrawing();
    return true;
}

// ---------------------------------------------------------------------------
// Ocean

bool Renderer::DrawOcean(Object *camera, bool)
{
    GFXMeshInstance *instance = pScene != nullptr ? pScene->GetOceanMeshInstance() : nullptr;
    // The ocean samples the reflection and refraction maps, so it is left out of the passes that
    // render reflections and refractions.
    if (instance == nullptr || pDevice == nullptr || bReflectionPass || bRefractionPass)
        return true;
    float const time = pDevice->GetAnimTime();
    pDevice->SetColorBufferAcces(true);
    pDevice->SetDepthBufferAcces(true, true);
    pDevice->RemoveAllSkinMatrices();

    bool const receivesFog = pScene->GetOceanReceiveFog();
    // Only this first switch looks at the ocean's own fog setting; the three below follow the
    // pass. The height fog level is not compared with the ocean's position, as it is for terrain
    // chunks.
    pDevice->EnableFog(receivesFog && (bHeightFog || bDistanceFog));
    pDevice->EnableHeightFog(bHeightFog);
    pDevice->EnableDistanceFog(bDistanceFog);
    pDevice->EnableModulatedFog(bModulatedFog && bHeightFog && bDistanceFog);

    Vector3 const &origin = pScene->GetOceanOrigin();
    Matrix44 model, inverse;
    model.CreateTranslation(origin);
    inverse.CreateTranslation(-origin);
    pDevice->SetModelMatrix(model, &inverse);
    // The offset grows with the animation time and is not wrapped here: a speed of 0.02 at time 50
    // gives an offset of 1.
    Vector2 const normalScroll = pScene->GetOceanNormalMapScrollingSpeed() * time;
    Vector2 const foamScroll = pScene->GetOceanFoamMapScrollingSpeed() * time;

    pDevice->RemoveAllLights();
    pDevice->RemoveAllProjectors();
    pDevice->EnableProjectors(false);
    // The ocean material is optional. When it is null this set-up is skipped and the null is
    // passed on to the device.
    if (GFXMaterial *material = pOceanMaterial) {
        material->SetTextureEffectType(0);
        material->SetEmissive(RendererTerrainColor(0x000000FFu));
        material->SetAmbient(RendererTerrainColor(0x000000FFu));
        material->SetDiffuse(RendererTerrainColor(0x808080FFu));
        material->SetSpecular(RendererTerrainColor(0x808080FFu));
        material->SetUseDepthWrite(true);
        material->SetPreLightingReceiver(true);
        // Baked lighting is read from vertex colours, which is why the subset loop binds the
        // vertex buffer as a colour source when it holds colours.
        material->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
        material->SetEffectMap0AlphaMode(3);
        // Fog on the material needs both the ocean's own setting and a scene fog density above the
        // tolerance.
        material->SetUseFog(receivesFog && pScene->GetFogDensity() > kRendererTerrainEpsilon);
    }
    pDevice->SetMaterial(pOceanMaterial);

    Object *reflector = pScene->GetOceanReflector();
    // Without a reflector, or without one of its render maps, the matching texture stays null and
    // the ocean is still drawn.
    ObjectReflectorAttributes const *maps =
        reflector != nullptr ? reflector->GetReflectorAttributes() : nullptr;
    GFXTexture *reflection =
        maps != nullptr ? RendererTerrainMapTexture(maps->GetReflectionRenderMap()) : nullptr;
    GFXTexture *refraction =
        maps != nullptr ? RendererTerrainMapTexture(maps->GetRefractionRenderMap()) : nullptr;
    GFXTexture *depth = nullptr;
    bool framebufferRefraction = false;
    float const depthAttenuation = pScene->GetOceanDepthAttenuationFactor();
    bool const useFramebuffer = pScene->GetOceanUseFramebufferForRefraction();
    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    // The depth copy is requested only if something will use it. With an attenuation of 0 and
    // framebuffer refraction off, no copy is asked for and the depth texture stays null.
    if (target != nullptr && RendererTerrainCanCopyDepth(pDevice) &&
        (depthAttenuation > kRendererTerrainEpsilon || useFramebuffer)) {
        depth = target->GetFSFXDepthCopyTexture(false);
        // Framebuffer refraction also depends on the depth copy. If there is none, the reflector's
        // own refraction map is kept and the flag stays false.
        if (depth != nullptr && useFramebuffer) {
            refraction = target->GetFSFXColorCopyTexture(true);
            framebufferRefraction = refraction != nullptr;
        }
    }

    GFXMesh *mesh = instance->GetMesh();
    if (mesh == nullptr)
        return true;
    ObjectCameraAttributes const *eye = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // Without a camera both clip distances are passed on as 0.
    float const nearClip = eye != nullptr ? eye->GetClipMin() : 0.0f;
    float const farClip = eye != nullptr ? eye->GetClipMax() : 0.0f;
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset *subset = mesh->GetSubsetAt(i);
        if (subset == nullptr)
            continue;
        SetupSkinning(mesh, instance, subset);
        GFXVertexBuffer *vb = subset->GetVB();
        pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
        pDevice->SetVertexSource(vb);
        // A fixed screen size of 1 keeps the choice of index buffer independent of the camera,
        // unlike for chunks and vegetation.
        pDevice->SetIndexSource(subset->ChooseIB(1.0f));
        // The vertex buffer doubles as the colour source only if it contains colours; otherwise
        // null clears any source bound earlier.
        pDevice->SetColorSource(vb != nullptr && vb->HasColorInfos() ? vb : nullptr);
        pDevice->SetTangentSource(nullptr);
        pDevice->SetLightMapSource(nullptr);
        pDevice->SetLightMap(nullptr);
        pDevice->DrawOcean(depth, depthAttenuation, nearClip, farClip, framebufferRefraction,
                           pScene->GetOceanUnderwaterFogColor(), pScene->GetOceanUnderwaterFogDensity(),
                           pScene->GetOceanReflectionColor(), reflection, refraction,
                           pScene->GetOceanNormalMap(), normalScroll, pScene->GetOceanNormalMapTiling(),
                           pScene->GetOceanFoamMap(), foamScroll, pScene->GetOceanFoamMapTiling(),
                           pScene->GetOceanWavesAmplitude(), pScene->GetOceanReflectionNoiseScale(),
                           pScene->GetOceanRefractionNoiseScale(), pScene->GetOceanFresnelPower(),
                           pScene->GetOceanFresnelBias(), pScene->GetOceanFullReflectionDistance(),
                           iDisplayMode == 1);
    }
    // Runs once per drawn frame of the ocean, after all subsets; the early returns above leave the
    // instance's rendering time unchanged.
    instance->UpdateRenderingTime();
    return true;
}

} // namespace Tovarin::EngineCore
