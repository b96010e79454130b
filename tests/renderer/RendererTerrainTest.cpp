#include "renderer/Renderer.h"

#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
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
#include "tests/graphics/resources/MeshTestSupport.h"
#include "tests/renderer/RendererTerrainSupport.h"
#include "tests/scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

// Chooses the chunk tree's active nodes and builds their meshes, so that a
// test decides which chunks the terrain pass is handed and with which maps.
class TerrainChunkTreeTestAccess
{
public:
    static void SetActive(TerrainChunkTree &tree, std::vector<TerrainChunkTree::ActiveNode> const &nodes)
    {
        tree.aActiveNodes.RemoveAll(false);
        for (TerrainChunkTree::ActiveNode const &node : nodes) {
            tree.BuildNodeMesh(node.iNode);
            tree.aActiveNodes.Add(node);
        }
    }
};

namespace {

using Ctx = GFXDeviceContext;

// What the device held when one draw reached the back end.
struct TerrainDraw
{
    Vector3 vModelTranslation;
    bool bFog;
    bool bWireframe;
    uint32_t iLights;
    GFXMaterial *pMaterial;
    // The terrain material's mapping modifier channels, or -1 without one.
    int iModifierMask;
    float fModifierScaleV;
    float fModifierOffsetU;
    uint8_t iLightMapModifierFlags;
    GFXTexture *pAlbedo;
    // Vertices of an unindexed draw, the fill mode and the stage textures.
    uint32_t iCount;
    uint32_t iFillMode;
    std::vector<GFXHandle> aStageTextures;
    // Each bound stage's U wrap mode, in the order of aStageTextures.
    std::vector<uint32_t> aStageWrapU;
    // The opacity handed to the draw, the alpha reference and stage 0's
    // texture and filters.
    float fOpacity;
    float fAlphaReference;
    GFXHandle const *pStage0Texture;
    uint32_t iMinFilter0, iMagFilter0;
};

// A scene on the kernel's null device whose draws are submitted as the
// OpenGL back end submits them and recorded one by one. The terrain is a
// column of four flat chunks, 16 units wide, at height 2, along +z from the
// origin; the camera stands at (8, 3, 40) over the third one and looks down
// -z, so that the fourth lies behind it.
class RendererTerrain : public MeshTest::ResourceFixture
{
protected:
    static std::vector<TerrainDraw> &Draws()
    {
        static std::vector<TerrainDraw> draws;
        return draws;
    }
    static RendererTerrain *&Current()
    {
        static RendererTerrain *current = nullptr;
        return current;
    }
    static void Record(Ctx &context, uint32_t count)
    {
        RendererTerrain *self = Current();
        GFXDevice *d = self->device;
        TerrainDraw draw{};
        Matrix44 model;
        d->GetModelMatrix(model);
        draw.vModelTranslation = model.GetTranslation();
        draw.bFog = d->IsFogEnabled();
        draw.bWireframe = d->IsDrawWireframe();
        draw.iLights = d->GetPassLightCount();
        draw.pMaterial = d->GetMaterial();
        GFXMaterial const *terrain = self->pRenderer->GetTerrainMaterial();
        TextureMappingModifier const *modifier = terrain->GetEffectMap0Modifier();
        draw.iModifierMask = modifier != nullptr ? modifier->iAnimatedMask : -1;
        draw.fModifierScaleV = modifier != nullptr ? modifier->oScaleV.Evaluate(0.0f) : 0.0f;
        draw.fModifierOffsetU = modifier != nullptr ? modifier->oOffsetU.Evaluate(0.0f) : 0.0f;
        draw.iLightMapModifierFlags = d->GetLightMapModifierFlags();
        draw.pAlbedo = terrain->GetEffectMap0RawTexture();
        draw.iCount = count;
        draw.iFillMode = context.GetAppliedState(Ctx::kStateFillMode);
        for (uint32_t stage = 0; stage < 8; ++stage)
            if (GFXHandle const *texture = context.GetStage(stage).pTexture) {
                draw.aStageTextures.push_back(*texture);
                draw.aStageWrapU.push_back(context.GetStage(stage).aValues[Ctx::kStageWrapU]);
            }
        draw.fOpacity = d->GetDrawOpacity();
        draw.fAlphaReference = std::bit_cast<float>(context.GetRequestedState(Ctx::kStateAlphaReference));
        draw.pStage0Texture = context.GetStage(0).pTexture;
        draw.iMinFilter0 = context.GetStage(0).aValues[Ctx::kStageMinFilter];
        draw.iMagFilter0 = context.GetStage(0).aValues[Ctx::kStageMagFilter];
        Draws().push_back(draw);
    }
    static void RecordArrays(Ctx &context, uint32_t, uint32_t, uint32_t count) { Record(context, count); }
    static void RecordIndexed(Ctx &context, uint32_t, uint32_t, uint32_t, uint8_t, GFXHandle, uint32_t,
                              uint32_t)
    {
        Record(context, 0);
    }
    static bool EndScene(Ctx &) { return true; }

    void SetUp() override
    {
        ResourceFixture::SetUp();
        static Ctx::BackEnd const table = {nullptr, nullptr,       nullptr, EndScene,
                                           nullptr, RecordIndexed, nullptr, RecordArrays};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        device->GetCaps().fixedFunction = 1;
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        Current() = this;
        Draws().clear();
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("Terrain")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        pCamera->GetTransform().SetTranslation(Vector3(8.0f, 3.0f, 40.0f), Transform::kSpaceGlobal);
        pCamera->Update(true);
        pScene->SetActiveCamera(pCamera);
        ASSERT_TRUE(pScene->CreateTerrain());
        pTerrain = pScene->GetTerrain();
        // Four cells of 4 units a chunk.
        pTerrain->SetChunkSize(4);
        TerrainTest::BuildGrid(*pTerrain, 1, 4, 16.0f, 5, [](float, float) { return 2.0f; });
        // One frame, so that the renderer takes the scene as its current one.
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Current() = nullptr;
        ResourceFixture::TearDown();
    }

    // The chunk tree of this terrain has one root per chunk: node i holds
    // chunk i.
    static TerrainChunkTree::ActiveNode Node(uint32_t n, Vector2 const &scale = Vector2(1.0f, 1.0f),
                                             Vector2 const &offset = Vector2(0.0f, 0.0f))
    {
        TerrainChunkTree::ActiveNode node;
        node.iNode = n;
        node.vUVScale = scale;
        node.vUVOffset = offset;
        return node;
    }
    void Activate(std::vector<TerrainChunkTree::ActiveNode> const &nodes)
    {
        TerrainChunkTreeTestAccess::SetActive(pTerrain->GetChunkTree(), nodes);
    }

    // Runs one of the renderer's passes through the active camera.
    template <class Pass> std::vector<TerrainDraw> Run(Pass pass)
    {
        EXPECT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        Draws().clear();
        EXPECT_TRUE(((*pRenderer).*pass)(pCamera, true));
        return Draws();
    }
    std::vector<TerrainDraw> DrawChunks() { return Run(&Renderer::DrawTerrainBase_BakedLayers); }

    // A vegetation layer of the type with ten plants in a row in front of
    // the camera, on chunk 1, and a maximum of 4 drawn; the terrain's update
    // lists them all as visible.
    uint32_t AddPlantedLayer(uint8_t type, ObjectModel *model)
    {
        uint32_t layer = 0;
        EXPECT_TRUE(pTerrain->AddVegetationLayer(layer));
        pTerrain->SetVegetationLayerTypeAt(layer, type);
        pTerrain->SetVegetationLayerMeshModelAt(layer, model);
        pTerrain->SetVegetationLayerGrassSizeAt(layer, Vector2(1.0f, 1.0f));
        pTerrain->SetVegetationLayerGrassViewDistanceAt(layer, 500.0f);
        pTerrain->SetVegetationLayerMaxVisibleAnchors(layer, 4);
        EXPECT_TRUE(pTerrain->AddChunkVegetationLayerInfluence(1, layer));
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(pTerrain->AddChunkVegetationAnchor(
                1, layer, Vector3(-4.0f + float(i), 2.0f, 0.0f), Vector3(1, 0, 0), Vector3(0, 1, 0),
                Vector3(0, 0, 1), 1.0f, GFXColor().SetR8G8B8A8(0xFFFFFFFFu)));
        Array<Object *> cameras;
        cameras.Add(pCamera);
        pTerrain->Update(cameras);
        return layer;
    }

    // A shape model whose mesh is one upright triangle, 1 unit high; the
    // caller releases it.
    ObjectModel *MakeBushModel()
    {
        GFXMesh *bush = Make<GFXMesh>(Resource::kTypeMesh);
        GFXMeshSubset *subset = bush->CreateSubset();
        GFXVertexBuffer *vb = MeshTest::MakeVB({Vector3(-0.5f, 0, 0), Vector3(0.5f, 0, 0), Vector3(0, 1, 0)});
        subset->SetVB(vb);
        vb->Release();
        subset->SetBoundingBox(Box(Vector3(-0.5f, 0, 0), Vector3(0.5f, 1, 0)));
        bush->ComputeBoundingVolumes();
        ObjectModel *model = nullptr;
        if (Memory::New(model, String("Bush"), uint32_t(Object::kTypeShape)) == nullptr)
            return nullptr;
        EXPECT_TRUE(model->GetDefaultObject()->GetShapeAttributes()->CreateMeshInstance(bush));
        return model;
    }

    // The chunk a draw belongs to, from its model matrix: chunk i stands at
    // z = 16 i + 8.
    static std::vector<int> Chunks(std::vector<TerrainDraw> const &draws)
    {
        std::vector<int> out;
        for (TerrainDraw const &d : draws)
            out.push_back(int((d.vModelTranslation.z - 8.0f) / 16.0f + 0.5f));
        return out;
    }

    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    Terrain *pTerrain = nullptr;
};

} // namespace

// Chunks behind the camera or in a sector the camera's sector cannot see
// are not drawn; the others are drawn in the order of the tree's list, each
// at its object's position.
TEST_F(RendererTerrain, ChunksAreFilteredBySectorAndView)
{
    // A tall box where the camera stands, so that the sector tree's root
    // holds the camera.
    GFXMesh *box = Make<GFXMesh>(Resource::kTypeMesh);
    GFXMeshSubset *subset = box->CreateSubset();
    GFXVertexBuffer *vb = MeshTest::MakeVB({Vector3(-1, -4, -1), Vector3(1, 4, 1)});
    subset->SetVB(vb);
    vb->Release();
    subset->SetBoundingBox(Box(Vector3(-1, -4, -1), Vector3(1, 4, 1)));
    box->ComputeBoundingVolumes();
    Object *pillar = pScene->CreateObject(Object::kTypeShape);
    ASSERT_TRUE(pillar->GetShapeAttributes()->CreateMeshInstance(box));
    pillar->GetTransform().SetTranslation(Vector3(8.0f, 4.0f, 40.0f), Transform::kSpaceGlobal);
    pillar->InvalidateBoundingVolumes(true);
    pillar->UpdateBoundingVolumes();

    Activate({Node(3), Node(2), Node(0), Node(1)});
    EXPECT_EQ(Chunks(DrawChunks()), (std::vector<int>{2, 0, 1}));

    SceneSectorManager *sectors = pScene->GetSectorManager();
    sectors->SetMinLeafSize(Vector3(2.0f, 2.0f, 2.0f));
    ASSERT_TRUE(sectors->Sectorize());
    ASSERT_GE(sectors->GetSectorCount(), 8u);
    uint32_t const cameraSector = sectors->RecursivelyFindSector(0, Vector3(8.0f, 3.0f, 40.0f));
    ASSERT_LT(cameraSector, sectors->GetSectorCount());
    // Each chunk object filed under the leaf at its centre.
    TerrainChunkTree &tree = pTerrain->GetChunkTree();
    std::vector<uint32_t> chunkSectors;
    for (uint32_t n = 0; n < 4; ++n) {
        Object *object = tree.GetNodeObjectAt(n);
        Vector3 const centre(8.0f, 2.0f, 16.0f * float(n) + 8.0f);
        Box const spot(centre - Vector3(0.1f, 0.1f, 0.1f), centre + Vector3(0.1f, 0.1f, 0.1f));
        sectors->UpdateObject(object, &spot);
        chunkSectors.push_back(object->GetSector());
    }
    ASSERT_NE(chunkSectors[0], chunkSectors[1]);
    ASSERT_NE(chunkSectors[1], chunkSectors[2]);
    // The camera's sector sees the sectors of chunks 0 and 2 only.
    auto &visible = const_cast<SceneSectorPVS &>(sectors->GetSectorAt(cameraSector).oPVS);
    ASSERT_TRUE(visible.Create(sectors->GetSectorCount()));
    visible.SetSectorVisible(chunkSectors[0], true);
    visible.SetSectorVisible(chunkSectors[2], true);

    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
    sectors->MarkSectorsInFrustum(pRenderer->GetFrustum());
    Draws().clear();
    pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
    EXPECT_EQ(Chunks(Draws()), (std::vector<int>{2, 0}));

    // An object filed under no sector passes the sector test.
    Box const away(Vector3(9000, 9000, 9000), Vector3(9001, 9001, 9001));
    sectors->UpdateObject(tree.GetNodeObjectAt(1), &away);
    ASSERT_EQ(tree.GetNodeObjectAt(1)->GetSector(), Object::kNoSector);
    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
    sectors->MarkSectorsInFrustum(pRenderer->GetFrustum());
    Draws().clear();
    pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
    EXPECT_EQ(Chunks(Draws()), (std::vector<int>{2, 0, 1}));

    // Chunk 1 filed under its own sector again: the visible set hides it
    // only while the camera stands in a sector that has one.
    Vector3 const centre1(8.0f, 2.0f, 24.0f);
    Box const spot1(centre1 - Vector3(0.1f, 0.1f, 0.1f), centre1 + Vector3(0.1f, 0.1f, 0.1f));
    sectors->UpdateObject(tree.GetNodeObjectAt(1), &spot1);
    ASSERT_EQ(tree.GetNodeObjectAt(1)->GetSector(), chunkSectors[1]);
    struct Case
    {
        char const *sName;
        Vector3 vCamera;
        bool bVisibleSet;
        std::vector<int> aChunks;
    };
    // Beside the terrain the camera is outside the root sector's box.
    Vector3 const beside(-1.0f, 3.0f, 40.0f);
    ASSERT_FALSE(sectors->GetSectorAt(0).oBox.IsInside(beside));
    Case const cases[] = {
        {"in a sector with a visible set", Vector3(8.0f, 3.0f, 40.0f), true, {2, 0}},
        {"outside the root sector", beside, true, {2, 0, 1}},
        {"in a sector without a visible set", Vector3(8.0f, 3.0f, 40.0f), false, {2, 0, 1}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        if (!c.bVisibleSet)
            visible.Destroy();
        pCamera->GetTransform().SetTranslation(c.vCamera, Transform::kSpaceGlobal);
        pCamera->Update(true);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        sectors->MarkSectorsInFrustum(pRenderer->GetFrustum());
        Draws().clear();
        pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
        EXPECT_EQ(Chunks(Draws()), c.aChunks);
    }
}

// A chunk drawing its own maps (a U scale of 1) switches the modifier off,
// whatever its V scale; a chunk borrowing an ancestor's maps turns all four
// channels on, and hands the light map the same mapping when the terrain is
// lit statically and the chunk has a light map.
TEST_F(RendererTerrain, TextureMappingModifierFollowsTheUScale)
{
    GFXTexture *albedo = Make<GFXTexture>(Resource::kTypeTexture);
    GFXTexture *light = Make<GFXTexture>(Resource::kTypeTexture);
    pTerrain->SetStaticLightingReceiver(true);
    TerrainChunkTree::ActiveNode own = Node(0, Vector2(1.0f, 2.0f));
    own.aTextures[TerrainChunkTree::kMapAlbedo] = albedo;
    own.aTextures[TerrainChunkTree::kMapLight] = light;
    TerrainChunkTree::ActiveNode borrowed = Node(1, Vector2(0.5f, 0.25f), Vector2(0.5f, 0.75f));
    borrowed.aTextures[TerrainChunkTree::kMapLight] = light;
    TerrainChunkTree::ActiveNode unlit = Node(2, Vector2(0.5f, 0.5f), Vector2(0.5f, 0.0f));
    Activate({own, borrowed, unlit});
    std::vector<TerrainDraw> const draws = DrawChunks();
    ASSERT_EQ(Chunks(draws), (std::vector<int>{0, 1, 2}));

    EXPECT_EQ(draws[0].iModifierMask, 0);
    EXPECT_EQ(draws[0].iLightMapModifierFlags, 0u);
    EXPECT_EQ(draws[0].pAlbedo, albedo);
    EXPECT_EQ(draws[1].iModifierMask, 15);
    EXPECT_FLOAT_EQ(draws[1].fModifierScaleV, 0.25f);
    EXPECT_FLOAT_EQ(draws[1].fModifierOffsetU, 0.5f);
    EXPECT_EQ(draws[1].iLightMapModifierFlags, 15u);
    EXPECT_EQ(draws[1].pAlbedo, nullptr);
    EXPECT_EQ(draws[2].iModifierMask, 15);
    // No light map: the light map keeps its plain mapping.
    EXPECT_EQ(draws[2].iLightMapModifierFlags, 0u);
    // The pass leaves the terrain material without maps.
    EXPECT_EQ(pRenderer->GetTerrainMaterial()->GetEffectMap0RawTexture(), nullptr);
    EXPECT_FALSE(pRenderer->GetTerrainMaterial()->HasNormalMap());
}

// Height fog alone covers a chunk only when its level lies above the
// chunk's lowest point (y = 2 here); otherwise the pass's fog applies.
TEST_F(RendererTerrain, ChunkFogFollowsThePassAndTheChunkBox)
{
    struct Case
    {
        char const *sName;
        bool bHeight, bDistance;
        float fLevel;
        bool bFog;
    };
    Case const cases[] = {
        {"height fog above the lowest point", true, false, 2.5f, true},
        {"height fog exactly at the lowest point", true, false, 2.0f, false},
        {"height fog below", true, false, 1.0f, false},
        {"distance fog", false, true, 1.0f, true},
        {"height and distance fog", true, true, 1.0f, true},
        {"no fog", false, false, 5.0f, false},
    };
    Activate({Node(0)});
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->SetPassFog(c.bDistance, c.bHeight, false, c.fLevel, 1.0f, 0.0f);
        Draws().clear();
        pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].bFog, c.bFog);
    }
}

// Display mode 1 draws every chunk in wireframe with the grey material
// under one light; the shaded modes take the terrain's colours and the
// scene's lights.
TEST_F(RendererTerrain, DisplayModeOneIsGreyUnderOneLight)
{
    pTerrain->SetMaterialDiffuse(GFXColor().SetR8G8B8A8(0x20406080u));
    Activate({Node(0), Node(1)});
    for (Renderer::DisplayMode mode : {0u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        pRenderer->SetDisplayMode(mode);
        std::vector<TerrainDraw> const draws = DrawChunks();
        ASSERT_EQ(draws.size(), 2u);
        for (TerrainDraw const &d : draws) {
            EXPECT_EQ(d.bWireframe, mode == 1);
            EXPECT_EQ(d.iLights, mode == 1 ? 1u : 0u);
            EXPECT_EQ(d.pMaterial, pRenderer->GetTerrainMaterial());
        }
        EXPECT_EQ(pRenderer->GetTerrainMaterial()->GetDiffuse().GetR8G8B8A8(),
                  mode == 1 ? 0x444444FFu : 0x20406080u);
    }
    // The light comes from behind the viewer's left shoulder, from above:
    // the camera is not turned, so its direction is (-0.5, -0.5, -1)
    // normalised.
    pRenderer->SetDisplayMode(1);
    ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
    pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
    Array<GFXLight *> const &lights =
        device->GetQueuedLights(GFXDevice::kLightSetPixel, GFXDevice::kLightKindDirectional);
    ASSERT_EQ(lights.GetCount(), 1u);
    float const k = 1.0f / std::sqrt(1.5f);
    EXPECT_NEAR(lights[0]->vPosition.x, -0.5f * k, 1e-5f);
    EXPECT_NEAR(lights[0]->vPosition.y, -0.5f * k, 1e-5f);
    EXPECT_NEAR(lights[0]->vPosition.z, -k, 1e-5f);
    EXPECT_EQ(lights[0]->oColor.GetR8G8B8A8(), 0x808080FFu);
}

// Roads draw nothing and leave world-space state: identity model, fog
// unless the pass has height fog.
TEST_F(RendererTerrain, RoadsOnlySetTheWorldSpaceState)
{
    for (bool height : {false, true}) {
        SCOPED_TRACE(height);
        pRenderer->SetPassFog(false, height, false, 0.0f, 1.0f, 0.0f);
        Matrix44 moved;
        moved.CreateTranslation(Vector3(1.0f, 2.0f, 3.0f));
        device->SetModelMatrix(moved, &moved);
        Draws().clear();
        EXPECT_TRUE(pRenderer->DrawTerrainRoads(pCamera, true));
        EXPECT_TRUE(Draws().empty());
        Matrix44 model;
        device->GetModelMatrix(model);
        EXPECT_TRUE(model.IsIdentity44());
        EXPECT_EQ(device->IsFogEnabled(), !height);
    }
}

// A mesh vegetation layer draws only the last anchors of its visible list,
// from the last backwards, up to its maximum; reflection and refraction
// passes skip the layers that do not take part in them.
TEST_F(RendererTerrain, MeshVegetationDrawsTheLastAnchorsBackwards)
{
    ObjectModel *model = MakeBushModel();
    ASSERT_NE(model, nullptr);

    uint32_t const layer = AddPlantedLayer(1, model);
    model->Release();
    Array<GFXEntityAnchor> const &anchors = pTerrain->GetVegetationLayerVisibleAnchors(layer);
    ASSERT_EQ(anchors.GetCount(), 10u);

    struct Case
    {
        char const *sName;
        bool bReflection, bRefraction, bReflectable, bRefractable;
        uint32_t iMax;
        std::vector<uint32_t> aAnchors;
    };
    Case const cases[] = {
        {"the last four of ten, backwards", false, false, false, false, 4, {9, 8, 7, 6}},
        {"a maximum above the count", false, false, false, false, 12, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"a maximum of 0", false, false, false, false, 0, {}},
        {"reflection pass, layer not reflectable", true, false, false, true, 4, {}},
        {"reflection pass, reflectable layer", true, false, true, false, 4, {9, 8, 7, 6}},
        {"refraction pass, layer not refractable", false, true, true, false, 4, {}},
        {"refraction pass, refractable layer", false, true, false, true, 4, {9, 8, 7, 6}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pRenderer->SetReflectionPass(c.bReflection);
        pRenderer->SetRefractionPass(c.bRefraction);
        pTerrain->SetVegetationLayerReflectableAt(layer, c.bReflectable);
        pTerrain->SetVegetationLayerRefractableAt(layer, c.bRefractable);
        pTerrain->SetVegetationLayerMaxVisibleAnchors(layer, c.iMax);
        std::vector<TerrainDraw> const draws = Run(&Renderer::DrawTerrainVegetation);
        ASSERT_EQ(draws.size(), c.aAnchors.size());
        for (size_t k = 0; k < draws.size(); ++k) {
            Vector3 const expected = anchors[c.aAnchors[k]].mTransform.GetTranslation();
            // The plants stand 2 units up on chunk 1, whose centre is z = 24.
            EXPECT_FLOAT_EQ(expected.y, 2.0f);
            EXPECT_FLOAT_EQ(expected.z, 24.0f);
            EXPECT_NEAR(draws[k].vModelTranslation.x, expected.x, 1e-4f) << k;
            EXPECT_NEAR(draws[k].vModelTranslation.z, expected.z, 1e-4f) << k;
            // Without a material of its own a subset takes the default one.
            EXPECT_EQ(draws[k].pMaterial, pRenderer->GetDefaultMaterial());
        }
    }
    // A disabled layer draws nothing.
    pRenderer->SetReflectionPass(false);
    pRenderer->SetRefractionPass(false);
    pTerrain->SetVegetationLayerMaxVisibleAnchors(layer, 4);
    pTerrain->SetVegetationLayerEnabledAt(layer, false);
    EXPECT_TRUE(Run(&Renderer::DrawTerrainVegetation).empty());
    // The pass leaves the device holding none of the plant's buffers.
    GFXVertexBuffer *held = nullptr;
    device->GetVertexSource(held);
    EXPECT_EQ(held, nullptr);
}

// The ocean is drawn at its origin in the camera passes only; reflection
// and refraction passes leave it out.
TEST_F(RendererTerrain, OceanIsLeftOutOfReflectionAndRefractionPasses)
{
    ASSERT_TRUE(pScene->CreateOcean(16, 1.0f, 4.0f));
    pScene->SetOceanWavesMeanHeight(3.0f);
    struct Case
    {
        char const *sName;
        bool bReflection, bRefraction, bDrawn;
    };
    Case const cases[] = {
        {"camera pass", false, false, true},
        {"reflection pass", true, false, false},
        {"refraction pass", false, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pRenderer->SetReflectionPass(c.bReflection);
        pRenderer->SetRefractionPass(c.bRefraction);
        Matrix44 identity;
        identity.SetIdentity();
        device->SetModelMatrix(identity, &identity);
        EXPECT_TRUE(pRenderer->DrawOcean(pCamera, true));
        Matrix44 model;
        device->GetModelMatrix(model);
        EXPECT_FLOAT_EQ(model.GetTranslation().y, c.bDrawn ? 3.0f : 0.0f);
        EXPECT_EQ(device->GetMaterial() == pRenderer->GetOceanMaterial(), c.bDrawn);
        device->SetMaterial(nullptr);
    }
}

// A grass layer hands the device its last anchors in list order, in one
// draw of one quad each; with a maximum of 0 the device still begins and
// ends the grass pass, drawing nothing.
TEST_F(RendererTerrain, GrassLayersHandTheLastAnchorsToTheDevice)
{
    uint32_t const layer = AddPlantedLayer(0, nullptr);
    Array<GFXEntityAnchor> const &anchors = pTerrain->GetVegetationLayerVisibleAnchors(layer);
    ASSERT_EQ(anchors.GetCount(), 10u);
    device->DestroyGrassBuffer();
    std::vector<TerrainDraw> const draws = Run(&Renderer::DrawTerrainVegetation);
    ASSERT_EQ(draws.size(), 1u);
    GFXVertexBuffer *grass = device->GetDynamicBuffer(GFXDevice::kDynamicBufferGrass);
    ASSERT_NE(grass, nullptr);
    uint32_t const first = device->GetDynamicBufferRangeStart(GFXDevice::kDynamicBufferGrass);
    uint32_t const vertices = draws[0].iCount;
    ASSERT_TRUE(vertices == 16u || vertices == 24u) << vertices;
    uint32_t const perQuad = vertices / 4;
    ASSERT_TRUE(grass->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    for (uint32_t k = 0; k < 4; ++k) {
        // The bottom edge's middle is the anchor's place.
        Vector3 const a = grass->GetPosition(first + k * perQuad);
        Vector3 const b = grass->GetPosition(first + k * perQuad + 1);
        Vector3 const expected = anchors[6 + k].mTransform.GetTranslation();
        EXPECT_FLOAT_EQ(expected.z, 24.0f);
        EXPECT_NEAR(a.y, 2.0f, 1e-4f) << k;
        EXPECT_NEAR((a.x + b.x) * 0.5f, expected.x, 1e-4f) << k;
        EXPECT_NEAR((a.z + b.z) * 0.5f, expected.z, 1e-4f) << k;
    }
    grass->Unlock();

    pTerrain->SetVegetationLayerMaxVisibleAnchors(layer, 0);
    device->DestroyGrassBuffer();
    EXPECT_TRUE(Run(&Renderer::DrawTerrainVegetation).empty());
    // Begin made the grass buffer; End released it as the vertex source.
    EXPECT_NE(device->GetDynamicBuffer(GFXDevice::kDynamicBufferGrass), nullptr);
    GFXVertexBuffer *source = nullptr;
    device->GetVertexSource(source);
    EXPECT_EQ(source, nullptr);
    // A disabled layer does not begin the pass at all.
    pTerrain->SetVegetationLayerEnabledAt(layer, false);
    device->DestroyGrassBuffer();
    EXPECT_TRUE(Run(&Renderer::DrawTerrainVegetation).empty());
    EXPECT_EQ(device->GetDynamicBuffer(GFXDevice::kDynamicBufferGrass), nullptr);
}

// The ocean is drawn with its reflector's reflection texture when the
// reflector has one, with none when it has no maps, and as wireframe in
// display mode 1.
TEST_F(RendererTerrain, OceanTakesItsReflectorsTextures)
{
    ASSERT_TRUE(pScene->CreateOcean(16, 1.0f, 4.0f));
    ObjectReflectorAttributes *reflector = pScene->GetOceanReflector()->GetReflectorAttributes();
    ASSERT_NE(reflector->GetReflectionRenderMap(), nullptr);
    // The map's texture is made at its first size.
    ASSERT_TRUE(reflector->GetReflectionRenderMap()->AdjustSizeToFrameBuffer(64, 64));
    GFXTexture *reflection = reflector->GetReflectionRenderMap()->GetColorTexture();
    ASSERT_NE(reflection, nullptr);
    GFXHandle const handle = reflection->GetDeviceHandle();
    ASSERT_NE(handle, 0u);
    auto shows = [handle](TerrainDraw const &d) {
        return std::find(d.aStageTextures.begin(), d.aStageTextures.end(), handle) != d.aStageTextures.end();
    };
    struct Case
    {
        char const *sName;
        Renderer::DisplayMode iMode;
        bool bMaps;
        bool bReflection;
        uint32_t iFill;
    };
    Case const cases[] = {
        {"a reflector with its maps", 0, true, true, Ctx::kFillSolid},
        {"display mode 1", 1, true, true, Ctx::kFillWireframe},
        {"a reflector without maps", 0, false, false, Ctx::kFillSolid},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pRenderer->SetDisplayMode(c.iMode);
        if (!c.bMaps) {
            reflector->SetReflectionRenderMap(nullptr);
            reflector->SetRefractionRenderMap(nullptr);
        }
        std::vector<TerrainDraw> const draws = Run(&Renderer::DrawOcean);
        ASSERT_FALSE(draws.empty());
        for (TerrainDraw const &d : draws) {
            EXPECT_EQ(shows(d), c.bReflection);
            EXPECT_EQ(d.iFillMode, c.iFill);
        }
    }
}

// The shaded modes take the terrain's colours and filtering and light the
// chunks from their light maps; the debug modes use the plain grey set-up.
// Whatever was left on the material before is overwritten. Per-pixel
// lighting is used in the main view only, and only when the terrain asks.
TEST_F(RendererTerrain, ChunkMaterialFollowsTheModeAndTheTerrain)
{
    GFXColor const emissive = GFXColor().SetR8G8B8A8(0x10203040u);
    GFXColor const ambient = GFXColor().SetR8G8B8A8(0x50607080u);
    GFXColor const diffuse = GFXColor().SetR8G8B8A8(0x90A0B0C0u);
    GFXColor const specular = GFXColor().SetR8G8B8A8(0xD0E0F0FFu);
    pTerrain->SetMaterialEmissive(emissive);
    pTerrain->SetMaterialAmbient(ambient);
    pTerrain->SetMaterialDiffuse(diffuse);
    pTerrain->SetMaterialSpecular(specular);
    pTerrain->SetTextureFilteringMode(3);
    Activate({Node(0)});
    struct Case
    {
        char const *sName;
        Renderer::DisplayMode iMode;
        bool bMainView, bTerrainPerPixel, bPerPixel;
    };
    Case const cases[] = {
        {"mode 0, main view, per-pixel terrain", 0, true, true, true},
        {"mode 0, another view", 0, false, true, false},
        {"mode 0, terrain lit per vertex", 0, true, false, false},
        {"mode 3, main view, per-pixel terrain", 3, true, true, true},
        {"mode 1, another view", 1, false, true, false},
        {"mode 2, main view, terrain lit per vertex", 2, true, false, false},
    };
    GFXMaterial *material = pRenderer->GetTerrainMaterial();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // What an earlier pass might have left.
        material->SetShininess(0.1f);
        material->SetTextureEffectType(2);
        material->SetTextureAddressingMode(0);
        material->SetTextureFilteringMode(0);
        material->SetPreLightingReceiver(true);
        material->SetPreLightingType(GFXMaterial::kPreLightingVertexColorsAndOcclusion);
        material->SetNormalMapUseEffectMap0UVs(false);
        material->SetUsePerPixelDynLighting(!c.bPerPixel);
        pTerrain->SetUsePerPixelDynamicLighting(c.bTerrainPerPixel);
        pRenderer->SetDisplayMode(c.iMode);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        Draws().clear();
        EXPECT_TRUE(pRenderer->DrawTerrainBase_BakedLayers(pCamera, c.bMainView));
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].pMaterial, material);
        EXPECT_EQ(material->UsePerPixelDynLighting(), c.bPerPixel);
        if (c.iMode == 0 || c.iMode == 3) {
            EXPECT_TRUE(material->UseLightMap());
            EXPECT_FALSE(material->UseVertexColor());
            EXPECT_FALSE(material->UseAmbientOcclusionMap());
            EXPECT_TRUE(material->NormalMapUseEffectMap0UVs());
            EXPECT_NEAR(material->GetShininess(), 0.5f, 1.0f / 255.0f);
            EXPECT_EQ(material->GetTextureEffectType(), 1u);
            EXPECT_EQ(material->GetTextureAddressingMode(), 1u);
            EXPECT_EQ(material->GetTextureFilteringMode(), 3u);
            EXPECT_EQ(material->GetEmissive().GetR8G8B8A8(), emissive.GetR8G8B8A8());
            EXPECT_EQ(material->GetAmbient().GetR8G8B8A8(), ambient.GetR8G8B8A8());
            EXPECT_EQ(material->GetDiffuse().GetR8G8B8A8(), diffuse.GetR8G8B8A8());
            EXPECT_EQ(material->GetSpecular().GetR8G8B8A8(), specular.GetR8G8B8A8());
        } else {
            EXPECT_FALSE(material->IsPreLightingReceiver());
            EXPECT_EQ(material->GetTextureEffectType(), 0u);
            EXPECT_EQ(material->GetEmissive().GetR8G8B8A8(), 0x000000FFu);
            EXPECT_EQ(material->GetAmbient().GetR8G8B8A8(), 0x000000FFu);
            EXPECT_EQ(material->GetDiffuse().GetR8G8B8A8(), 0x444444FFu);
            EXPECT_EQ(material->GetSpecular().GetR8G8B8A8(), 0x000000FFu);
        }
    }
}

// In the shaded modes the scene's lights reach a chunk only when the
// terrain takes dynamic light.
TEST_F(RendererTerrain, ChunksTakeSceneLightsOnlyAsDynamicReceivers)
{
    ASSERT_NE(TerrainRenderTest::AddWhiteTerrainLight(pScene), nullptr);
    Activate({Node(0), Node(1)});
    struct Case
    {
        char const *sName;
        bool bReceiver;
        uint32_t iLights;
    };
    Case const cases[] = {
        {"a dynamic-lighting receiver", true, 1},
        {"a terrain lit only statically", false, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pTerrain->SetDynamicLightingReceiver(c.bReceiver);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        ASSERT_TRUE(pRenderer->SetupDisplayLists(pCamera, true));
        Draws().clear();
        pRenderer->DrawTerrainBase_BakedLayers(pCamera, true);
        ASSERT_EQ(Draws().size(), 2u);
        for (TerrainDraw const &d : Draws())
            EXPECT_EQ(d.iLights, c.iLights);
    }
}

// The ocean's fog switch needs both the ocean's wish and a pass fog; the
// ocean material fogs only with a scene fog density. The material's other
// values are set afresh whatever was left on it.
TEST_F(RendererTerrain, OceanFogAndMaterialFollowTheScene)
{
    ASSERT_TRUE(pScene->CreateOcean(16, 1.0f, 4.0f));
    struct Case
    {
        char const *sName;
        bool bReceives, bHeight, bDistance;
        float fDensity;
        bool bFog, bMaterialFog;
    };
    Case const cases[] = {
        {"receiving, distance fog", true, false, true, 0.01f, true, true},
        {"receiving, height fog", true, true, false, 0.01f, true, true},
        {"receiving, no pass fog", true, false, false, 0.01f, false, true},
        {"not receiving", false, true, true, 0.01f, false, false},
        {"receiving, density at the threshold", true, false, true, 0.000001f, true, false},
        {"receiving, no density", true, false, true, 0.0f, true, false},
    };
    GFXMaterial *material = pRenderer->GetOceanMaterial();
    ASSERT_NE(material, nullptr);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        material->SetTextureEffectType(1);
        material->SetEmissive(GFXColor().SetR8G8B8A8(0x11111111u));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x22222222u));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0x33333333u));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x44444444u));
        material->SetUseDepthWrite(false);
        material->SetPreLightingType(GFXMaterial::kPreLightingLightMapAndOcclusion);
        material->SetEffectMap0AlphaMode(1);
        material->SetUseFog(!c.bMaterialFog);
        pScene->SetOceanReceiveFog(c.bReceives);
        pScene->SetFogDensity(c.fDensity);
        pRenderer->SetPassFog(c.bDistance, c.bHeight, false, 10.0f, 1.0f, 0.0f);
        device->EnableFog(!c.bFog);
        std::vector<TerrainDraw> const draws = Run(&Renderer::DrawOcean);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(device->IsFogEnabled(), c.bFog);
        EXPECT_EQ(material->UseFog(), c.bMaterialFog);
        EXPECT_EQ(material->GetTextureEffectType(), 0u);
        EXPECT_EQ(material->GetEmissive().GetR8G8B8A8(), 0x000000FFu);
        EXPECT_EQ(material->GetAmbient().GetR8G8B8A8(), 0x000000FFu);
        EXPECT_EQ(material->GetDiffuse().GetR8G8B8A8(), 0x808080FFu);
        EXPECT_EQ(material->GetSpecular().GetR8G8B8A8(), 0x808080FFu);
        EXPECT_TRUE(material->UseDepthWrite());
        EXPECT_TRUE(material->UseVertexColor());
        EXPECT_FALSE(material->UseLightMap());
        EXPECT_FALSE(material->UseAmbientOcclusionMap());
        EXPECT_EQ(material->GetEffectMap0AlphaMode(), 3u);
    }
}

// The reflection texture is wrapped as a mirror and a refraction texture
// whose size is not a power of two is clamped: each reaches the device in
// its own place.
TEST_F(RendererTerrain, OceanHandsReflectionAndRefractionApart)
{
    ASSERT_TRUE(pScene->CreateOcean(16, 1.0f, 4.0f));
    ObjectReflectorAttributes *reflector = pScene->GetOceanReflector()->GetReflectorAttributes();
    GFXRenderMap *reflectionMap = reflector->GetReflectionRenderMap();
    ASSERT_NE(reflectionMap, nullptr);
    ASSERT_TRUE(reflectionMap->AdjustSizeToFrameBuffer(64, 64));
    device->GetCaps().npotTextures = 1;
    GFXRenderMap *refractionMap = Make<GFXRenderMap>(Resource::kTypeRenderMap);
    refractionMap->SetDesiredWidth(48);
    refractionMap->SetDesiredHeight(40);
    ASSERT_TRUE(refractionMap->AdjustSizeToFrameBuffer(64, 64));
    reflector->SetRefractionRenderMap(refractionMap);
    GFXTexture *reflection = reflectionMap->GetColorTexture();
    GFXTexture *refraction = refractionMap->GetColorTexture();
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(refraction, nullptr);
    ASSERT_TRUE(GFXTexture::IsPowerOfTwoSize(reflection->GetWidth(), reflection->GetHeight()));
    ASSERT_FALSE(GFXTexture::IsPowerOfTwoSize(refraction->GetWidth(), refraction->GetHeight()));
    std::vector<TerrainDraw> const draws = Run(&Renderer::DrawOcean);
    ASSERT_FALSE(draws.empty());
    struct Case
    {
        char const *sName;
        GFXHandle hTexture;
        uint32_t iWrap;
    };
    Case const cases[] = {
        {"reflection", reflection->GetDeviceHandle(), Ctx::kAddressMirroredRepeat},
        {"refraction", refraction->GetDeviceHandle(), Ctx::kAddressClampToEdge},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_NE(c.hTexture, 0u);
        for (TerrainDraw const &d : draws) {
            auto const at = std::find(d.aStageTextures.begin(), d.aStageTextures.end(), c.hTexture);
            ASSERT_NE(at, d.aStageTextures.end());
            EXPECT_EQ(d.aStageWrapU[size_t(at - d.aStageTextures.begin())], c.iWrap);
        }
    }
}

// A grass layer's texture, alpha reference and filtering mode reach the
// device's grass draw.
TEST_F(RendererTerrain, GrassLayerSettingsReachTheDevice)
{
    uint32_t const layer = AddPlantedLayer(0, nullptr);
    GFXTexture *blades = Make<GFXTexture>(Resource::kTypeTexture);
    pTerrain->SetVegetationLayerGrassTextureAt(layer, blades);
    struct Case
    {
        char const *sName;
        uint8_t iFilter;
        float fAlphaReference;
        uint32_t iMin, iMag;
    };
    Case const cases[] = {
        {"nearest, mip nearest", 0, 0.25f, Ctx::kMinNearestMipNearest, Ctx::kMagNearest},
        {"linear, mip nearest", 1, 0.5f, Ctx::kMinLinearMipNearest, Ctx::kMagLinear},
        {"trilinear", 2, 0.75f, Ctx::kMinLinearMipLinear, Ctx::kMagLinear},
        {"nearest", 3, 0.1f, Ctx::kMinNearest, Ctx::kMagNearest},
        {"linear", 4, 0.9f, Ctx::kMinLinear, Ctx::kMagLinear},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pTerrain->SetVegetationLayerGrassTextureFilteringModeAt(layer, c.iFilter);
        pTerrain->SetVegetationLayerGrassAlphaRefAt(layer, c.fAlphaReference);
        // The wind takes other values, so that a mixed-up argument shows.
        pTerrain->SetVegetationLayerGrassWindAmplitudeAt(layer, 0.0f);
        pTerrain->SetVegetationLayerGrassWindSpeedAt(layer, 3.0f);
        std::vector<TerrainDraw> const draws = Run(&Renderer::DrawTerrainVegetation);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].pStage0Texture, blades->GetDeviceHandleArray());
        EXPECT_FLOAT_EQ(draws[0].fAlphaReference, pTerrain->GetVegetationLayerGrassAlphaRefAt(layer));
        EXPECT_NEAR(draws[0].fAlphaReference, c.fAlphaReference, 1.0f / 255.0f);
        EXPECT_EQ(draws[0].iMinFilter0, c.iMin);
        EXPECT_EQ(draws[0].iMagFilter0, c.iMag);
    }
}

// A vegetation mesh subset is drawn with the instance's own material when
// it has one, else with the default material, at the instance's opacity.
TEST_F(RendererTerrain, MeshVegetationTakesTheInstanceMaterialAndOpacity)
{
    ObjectModel *model = MakeBushModel();
    ASSERT_NE(model, nullptr);
    GFXMeshInstance *instance = model->GetDefaultObject()->GetShapeAttributes()->GetMeshInstance();
    AddPlantedLayer(1, model);
    model->Release();
    GFXMaterial *leaves = Make<GFXMaterial>(Resource::kTypeMaterial);
    struct Case
    {
        char const *sName;
        GFXMaterial *pOwn;
        float fOpacity;
    };
    Case const cases[] = {
        {"own material, opaque", leaves, 1.0f},
        {"own material, half faded", leaves, 0.5f},
        {"default material, a fifth", nullptr, 0.2f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        instance->SetMaterial(0, c.pOwn);
        instance->SetOpacity(c.fOpacity);
        std::vector<TerrainDraw> const draws = Run(&Renderer::DrawTerrainVegetation);
        ASSERT_EQ(draws.size(), 4u);
        for (TerrainDraw const &d : draws) {
            EXPECT_EQ(d.pMaterial, c.pOwn != nullptr ? c.pOwn : pRenderer->GetDefaultMaterial());
            EXPECT_NEAR(d.fOpacity, c.fOpacity, 1.0f / 255.0f);
        }
    }
}

} // namespace Tovarin::EngineCore
