/*
 * Checks which lights, casters and receivers RendererShadowManager takes into its shadow sources,
 * and with what settings. The tests share one small scene, a ground and a box, and extend it with
 * lights, further boxes or terrain chunks. Most of them change the scene or a setting, run
 * DrawFrame and then read the manager's lists, so the results belong to the last frame drawn. The
 * tests for dropped lights and chosen casters fill the lists by hand and call the building steps
 * directly. Turning a clip rectangle needs no scene state and is checked on its own.
 */
#include "renderer/RendererShadowManager.h"

#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/terrain/Terrain.h"
#include "tests/renderer/ShadowTestSupport.h"
#include "tests/scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Source = RendererShadowManager::ShadowSource;

// A ground that receives, a box above it that casts and receives, in front
// of the camera, which looks down -Z from the origin.
class ShadowSources : public ShadowTest::ShadowScene
{
protected:
    // The base scene has to be set up before AddBox can be used. The ground goes in before the
    // box, which makes it receiver 0 and the box receiver 1.
    void SetUp() override
    {
        ShadowScene::SetUp();
        pGround = AddBox(Vector3(0, -3, -20), Vector3(20, 0.5f, 20), ShadowMaterial(false, true));
        pCaster = AddBox(Vector3(0, 0, -15));
    }

    // Takes the first GetShadowSourceCount entries, the ones in use. The pointers lead into the
    // manager's own array, so the tests fetch them again after each frame.
    std::vector<Source const *> SourcesInUse()
    {
        std::vector<Source const *> out;
        for (uint32_t i = 0; i < pShadows->GetShadowSourceCount(); ++i)
            out.push_back(&pShadows->GetShadowSources()[i]);
        return out;
    }

    // Both are null until SetUp has run; the fixture keeps plain pointers and does not delete the
    // objects.
    Object *pGround = nullptr;
    Object *pCaster = nullptr;
};

} // namespace

// A point light becomes six single-map sources, one for each cube face, under drivers 1 and 8, and
// none under drivers 4 and 5. DrawFrame still succeeds when no source is made.
TEST_F(ShadowSources, PointLightsCastOnlyUnderTheKindsThatAllowIt)
{
    struct Case
    {
        char const *sName;
        uint8_t iDriver;
        uint32_t iSources;
    };
    Case const cases[] = {{"OpenGL", 1, 6}, {"driver 8", 8, 6}, {"Direct3D 9", 4, 0}, {"Direct3D 11", 5, 0}};
    Object *light = AddLight(ObjectLightAttributes::kLightTypePoint, Vector3(0, 5, -15), Vector3(0, 0, -15));
    // This range must turn up unchanged as fRange on each face.
    light->GetLightAttributes()->SetBaseRange(50.0f);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The driver has to be reported before DrawFrame, because the sources are built during the
        // frame and their number depends on it.
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        EXPECT_EQ(DrawFrame(), true);
        std::vector<Source const *> const sources = SourcesInUse();
        // Where no sources are expected, the loop below has nothing to visit, so those cases check
        // only the frame's result and the count.
        ASSERT_EQ(sources.size(), c.iSources);
        // Whether the passes draw is the caster and receiver passes' business.
        pShadows->Draw(pCamera);
        for (size_t f = 0; f < sources.size(); ++f) {
            Source const &s = *sources[f];
            EXPECT_EQ(s.iMethod, RendererShadowManager::kMethodSingleMap);
            EXPECT_EQ(s.iMapCount, 1);
            EXPECT_EQ(s.fRange, 50.0f);
            // Each face names buffer 0, so the six faces share one buffer instead of holding six.
            EXPECT_EQ(s.aBufferIndices[0], 0);
            // The faces share the light's position and differ in rotation.
            EXPECT_NEAR(s.vPosition.y, 5.0f, 1e-5f);
            // Compares each face with those before it, 15 pairs for six faces. The four component
            // differences are summed, so two faces with the same quaternion would give 0 and fail.
            for (size_t g = 0; g < f; ++g) {
                Quaternion const &a = s.qRotation;
                Quaternion const &b = sources[g]->qRotation;
                EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) +
                              std::fabs(a.w - b.w),
                          1e-3f)
                    << f << " and " << g;
            }
            // Each face's camera sits on the light.
            Vector3 const eye = s.aLightViewMatrices[0].TransformVector34(s.vPosition);
            // A view matrix carries its camera's position to the origin, so the light's position
            // must come out with length 0.
            EXPECT_NEAR(eye.Length(), 0.0f, 1e-4f);
        }
    }
}

// A directional light yields a single source with three maps, where a point light yields six
// sources with one map each.
TEST_F(ShadowSources, DirectionalLightBecomesOneCascadedSource)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    ASSERT_TRUE(DrawFrame());
    std::vector<Source const *> const sources = SourcesInUse();
    ASSERT_EQ(sources.size(), 1u);
    Source const &s = *sources[0];
    EXPECT_EQ(s.iMethod, RendererShadowManager::kMethodCascaded);
    EXPECT_EQ(s.iMapCount, 3);
    // The three maps of the one source need three shadow buffers.
    EXPECT_EQ(pShadows->GetShadowBuffers().GetCount(), 3u);
    // The ground and the box receive: both subsets are keyed, receivers 0
    // and 1 in the order they were gathered.
    EXPECT_EQ(s.aReceiverKeys.GetCount(), 2u);
    EXPECT_EQ(pShadows->GetReceiverRenderInfos().GetCount(), 2u);
    // The ground's material does not cast, which leaves the box as the only caster.
    EXPECT_EQ(s.aCasters.GetCount(), 1u);
    // The view direction is the light's direction seen from the camera.
    EXPECT_NEAR(s.vViewDirection.Length(), 1.0f, 1e-5f);
}

// Each camera pass takes the scene's shadow clip screen size, clip distance
// and fade distance, as the scene holds them at that frame.
TEST_F(ShadowSources, EachFrameTakesTheScenesShadowDistances)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    struct Case
    {
        float fScreenSize;
        float fClip;
        // The second case changes all three values, so a value kept over from the first frame
        // would fail.
        float fFade;
    } const cases[] = {{0.2f, 50.0f, 40.0f}, {0.01f, 300.0f, 250.0f}};
    for (Case const &c : cases) {
        pScene->SetClipShadowScreenSize(c.fScreenSize);
        pScene->SetShadowClipDistance(c.fClip);
        pScene->SetShadowFadeDistance(c.fFade);
        // The setters act on the scene alone. The manager takes the values over during the frame,
        // so they can be read from it only after DrawFrame.
        DrawFrame();
        EXPECT_EQ(pShadows->GetClipScreenSize(), c.fScreenSize);
        EXPECT_EQ(pShadows->GetClipDistance(), c.fClip);
        EXPECT_EQ(pShadows->GetFadeDistance(), c.fFade);
    }
}

// Goes from white shadows to coloured ones and then to a scene without receivers, each step
// building on the state the last one left. DrawFrame succeeds throughout; the source count, the
// receiver list and Draw's result tell the steps apart.
TEST_F(ShadowSources, WhiteShadowsAndMissingListsDrawNothing)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    // The lowest byte is alpha, so this is white with alpha 0. The light is present and the boxes
    // could be shadowed, yet no source is made.
    pScene->SetShadowAmbientColor(GFXColor().SetR8G8B8A8(0xFFFFFF00u));
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(pShadows->GetShadowSourceCount(), 0u);
    EXPECT_FALSE(pShadows->Draw(pCamera));
    // A shadow colour that is not white is drawn, whatever its alpha.
    pScene->SetShadowAmbientColor(GFXColor().SetR8G8B8A8(0xFFFFFEFFu));
    // The blue byte is now 0xFE, one step below full, so a colour just short of white already
    // brings the source back.
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(pShadows->GetShadowSourceCount(), 1u);
    // Without receivers there is nothing to shadow.
    pGround->SetVisible(false);
    // The box goes on casting but stops receiving, and the ground is hidden, so a caster remains
    // while the receiver list runs empty.
    pCaster->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, ShadowMaterial(true, false));
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(pShadows->GetShadowReceivers().IsEmpty());
    EXPECT_FALSE(pShadows->Draw(pCamera));
}

// The rectangle is given as left, bottom, right, top, with the screen running from -1 to 1 on both
// axes. One that only touches a screen edge counts as outside: a left edge at 1 gives no overlap,
// while one at 0.9 overlaps by 0.1 and the light is kept.
TEST_F(ShadowSources, LightsWhollyOffScreenAreDropped)
{
    struct Case
    {
        char const *sName;
        Vector4 vRect;
        bool bKept;
    };
    Case const cases[] = {
        {"whole screen", Vector4(-1, -1, 1, 1), true},
        {"right of the screen", Vector4(1, -1, 2, 1), false},
        {"above the screen", Vector4(-1, 1, 1, 2), false},
        {"left of the screen", Vector4(-3, -1, -1, 1), false},
        {"below the screen", Vector4(-1, -2, 1, -1), false},
        {"a corner inside", Vector4(0.9f, 0.9f, 2, 2), true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Object *light =
            AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, 0), Vector3(0, 0, 0));
        light->GetLightAttributes()->SetDynamicShadowsViewSpaceClipRect(c.vRect.x, c.vRect.y, c.vRect.z,
                                                                        c.vRect.w);
        // Lights from earlier cases are still in the scene. Reset clears the manager's list and
        // AddShadowLight enters just the new one, so the count can only be 0 or 1.
        pShadows->Reset();
        pShadows->AddShadowLight(light);
        // The result tells whether a light is left once the off-screen ones have been dropped.
        EXPECT_EQ(pShadows->BuildShadowLightList(), c.bKept);
        EXPECT_EQ(pShadows->GetShadowLights().GetCount(), c.bKept ? 1u : 0u);
    }
}

// The four edges of the rectangle all differ in size, so a swapped edge or a wrong sign shows up
// in the result.
TEST_F(ShadowSources, ClipRectanglesTurnWithTheViewport)
{
    Vector4 const r(-0.5f, -0.25f, 0.75f, 1.0f);
    struct Case
    {
        int16_t iDegrees;
        Vector4 vExpected;
    };
    // A quarter turn takes (x, y) to (y, -x). The edges -0.5, -0.25, 0.75, 1 become -0.25, -0.75,
    // 1, 0.5. Negating the x edges reverses their order, so they trade places to keep the lower
    // one first.
    Vector4 const quarter(r.y, -r.z, r.w, -r.x);
    // Both axes are negated and their edges trade places, which gives -0.75, -1, 0.5, 0.25.
    Vector4 const half(-r.z, -r.w, -r.x, -r.y);
    // Here (x, y) goes to (-y, x), which gives -1, -0.5, 0.25, 0.75.
    Vector4 const threeQuarters(-r.w, r.x, -r.y, r.z);
    // Whole turns are dropped, for negative angles too: 450 is 360 + 90 and -270 is 90 - 360, so
    // both mean a quarter. An angle off the quarter steps, such as 45, leaves the rectangle as it
    // is.
    Case const cases[] = {
        {0, r},      {90, quarter}, {450, quarter},       {-270, quarter},       {180, half},
        {540, half}, {-180, half},  {270, threeQuarters}, {-450, threeQuarters}, {-90, threeQuarters},
        {45, r},     {360, r}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iDegrees);
        Vector4 const turned = RendererShadowManager::TurnClipRect(r, c.iDegrees);
        // Exact comparison works because turning only swaps and negates the values.
        EXPECT_EQ(turned.x, c.vExpected.x);
        EXPECT_EQ(turned.y, c.vExpected.y);
        EXPECT_EQ(turned.z, c.vExpected.z);
        EXPECT_EQ(turned.w, c.vExpected.w);
    }
}

// One light is reused, its rectangle overwritten before each frame. A receiver is keyed when its
// place on the screen meets the rectangle, so the corner from -1 to -0.8 reaches the ground but
// not the box in the middle.
TEST_F(ShadowSources, ClippedLightsShadowOnlyReceiversInTheirRectangle)
{
    // The ground spans the screen; the box sits in its middle.
    Object *light =
        AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    struct Case
    {
        char const *sName;
        Vector4 vRect;
        uint32_t iKeys;
    };
    Case const cases[] = {
        {"whole screen: not clipped", Vector4(-1, -1, 1, 1), 2},
        {"middle of the screen: both", Vector4(-0.2f, -0.2f, 0.2f, 0.2f), 2},
        {"bottom-left corner: the ground only", Vector4(-1, -1, -0.8f, -0.8f), 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        light->GetLightAttributes()->SetDynamicShadowsViewSpaceClipRect(c.vRect.x, c.vRect.y, c.vRect.z,
                                                                        c.vRect.w);
        ASSERT_TRUE(DrawFrame());
        ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
        EXPECT_EQ(pShadows->GetShadowSources()[0].aReceiverKeys.GetCount(), c.iKeys);
        // The display entries stay for every receiver subset.
        EXPECT_EQ(pShadows->GetReceiverRenderInfos().GetCount(), 2u);
    }
}

// Puts one candidate at a time through BuildShadowCasterList. The frame drawn first provides
// source 0 and its light, which the direct calls then work on. A candidate has to pass the size,
// kind, mask and scope checks together, so one failed check is enough to drop it.
TEST_F(ShadowSources, CastersAreChosenBySizeKindMaskAndScope)
{
    Object *light =
        AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
    ObjectLightAttributes *attributes = light->GetLightAttributes();
    // Set after DrawFrame, because each frame writes the scene's clip screen size over this value.
    pShadows->SetClipScreenSize(0.03f);

    // The light's parent heads a group holding the caster.
    Object *group = pScene->CreateObject(Object::kTypeGroup);
    // The group object becomes the light's parent. The fixture's box joins as a member, while the
    // box made in between stays outside.
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(light, true));
    Object *member = pCaster;
    Object *outsider = AddBox(Vector3(3, 0, -15));
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(member, true));

    // Which objects the light affects; the switch below turns each value into one call on the
    // light's attributes.
    enum Scope
    {
        kAll,
        kParent,
        kGroup,
        kGroupAndParent
    };
    struct Case
    {
        char const *sName;
        Object *pObject;
        float fScreenSize;
        // Marks the candidate as terrain, which makes the light's terrain setting decide instead
        // of its object setting.
        bool bTerrain;
        uint16_t iMask;
        bool bObjects;
        bool bTerrainLit;
        // The light's mask, matched against the candidate's iMask; the two need at least one bit
        // in common. 2 and 5 (binary 010 and 101) share none, 6 and 5 (110 and 101) share the
        // third.
        uint16_t iClipMask;
        Scope eScope;
        bool bKept;
    };
    // The size limit is inclusive: with a clip screen size of 0.03, a candidate at 0.03 stays and
    // one at 0.02 goes.
    Case const cases[] = {
        {"large enough", outsider, 0.5f, false, 1, true, true, 0xFFFF, kAll, true},
        {"below the clip screen size", outsider, 0.02f, false, 1, true, true, 0xFFFF, kAll, false},
        {"at the clip screen size", outsider, 0.03f, false, 1, true, true, 0xFFFF, kAll, true},
        {"shape, light without objects", outsider, 0.5f, false, 1, false, true, 0xFFFF, kAll, false},
        {"shape, light without terrain", outsider, 0.5f, false, 1, true, false, 0xFFFF, kAll, true},
        {"terrain, light without terrain", outsider, 0.5f, true, 1, true, false, 0xFFFF, kAll, false},
        {"terrain, light without objects", outsider, 0.5f, true, 1, false, true, 0xFFFF, kAll, true},
        {"masks share no bit", outsider, 0.5f, false, 2, true, true, 0x0005, kAll, false},
        {"masks share a bit", outsider, 0.5f, false, 6, true, true, 0x0005, kAll, true},
        {"parent scope, the parent", group, 0.5f, false, 1, true, true, 0xFFFF, kParent, true},
        {"parent scope, a member", member, 0.5f, false, 1, true, true, 0xFFFF, kParent, false},
        {"group scope, a member", member, 0.5f, false, 1, true, true, 0xFFFF, kGroup, true},
        {"group scope, an outsider", outsider, 0.5f, false, 1, true, true, 0xFFFF, kGroup, false},
        {"group and parent, the parent", group, 0.5f, false, 1, true, true, 0xFFFF, kGroupAndParent, true},
        {"group and parent, an outsider", outsider, 0.5f, false, 1, true, true, 0xFFFF, kGroupAndParent,
         false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The same light serves all rows, so each row sets its flags, mask and scope anew and
        // nothing carries over.
        attributes->AffectObjects(c.bObjects);
        attributes->AffectTerrain(c.bTerrainLit);
        attributes->GetClipMask() = BitField16(c.iClipMask);
        switch (c.eScope) {
        case kAll:
            attributes->AffectAllObjects();
            break;
        case kParent:
            attributes->AffectParentOnly();
            break;
        case kGroup:
            attributes->AffectGroupOnly();
            break;
        case kGroupAndParent:
            attributes->AffectGroupAndParentOnly();
            break;
        }
        // Emptying the list puts the one candidate at index 0, where its screen size is then
        // written by hand.
        pShadows->GetShadowCasters().RemoveAll(false);
        pShadows->AddShadowCaster(c.pObject, c.iMask, c.bTerrain);
        pShadows->GetShadowCasters()[0].fScreenSize = c.fScreenSize;
        // With a single candidate in the list, the result says whether that one was kept.
        EXPECT_EQ(pShadows->BuildShadowCasterList(0), c.bKept);
    }
}

// The casters are gathered in the order pCaster, a, b, occluder, c, with b and c on a second mesh.
// Sorting brings the occluder from fourth place to the front and puts c next to b. The ground does
// not cast, which leaves five.
TEST_F(ShadowSources, DynamicOccludersComeFirstThenCastersOfOneMeshTogether)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    GFXMesh *other = MakeBoxMesh();
    Object *a = AddBox(Vector3(-4, 0, -15));
    Object *b = AddBox(Vector3(4, 0, -15));
    b->GetShapeAttributes()->CreateMeshInstance(other);
    // The material belongs to the mesh instance, so it is set after the instance for the second
    // mesh has been created.
    b->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, ShadowMaterial(true, true));
    Object *occluder = AddBox(Vector3(0, 4, -15));
    occluder->GetShapeAttributes()->GetMeshInstance()->SetRenderOption(
        GFXMeshInstance::kRenderOptionDynamicOccluder, true);
    Object *c = AddBox(Vector3(8, 0, -15));
    c->GetShapeAttributes()->CreateMeshInstance(other);
    c->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, ShadowMaterial(true, true));
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
    Array<Object *> const &casters = pShadows->GetShadowSources()[0].aCasters;
    ASSERT_EQ(casters.GetCount(), 5u);
    EXPECT_EQ(casters[0], occluder);
    // Then the meshes by identity, the larger address first, each mesh's
    // casters in the order they were gathered.
    bool const otherFirst = other > pMesh;
    // Mesh addresses can differ from run to run, so the expected order is chosen here instead of
    // being fixed.
    std::vector<Object *> const expected =
        otherFirst ? std::vector<Object *>{b, c, pCaster, a} : std::vector<Object *>{pCaster, a, b, c};
    EXPECT_EQ((std::vector<Object *>{casters[1], casters[2], casters[3], casters[4]}), expected);
}

// With packed maps, a receiver that also casts gets no key, so the box drops out and only the
// ground is left; with depth maps both stay.
TEST_F(ShadowSources, PackedMapsDoNotShadowTheirOwnCasters)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    struct Case
    {
        char const *sName;
        bool bDepthTextures;
        uint32_t iKeys;
    };
    // The box both casts and receives; the ground only receives.
    Case const cases[] = {{"depth maps", true, 2}, {"packed maps", false, 1}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SetCaps(c.bDepthTextures, true);
        // Buffers made under the previous capabilities have to go, so that the next frame makes
        // them to suit the new ones.
        pShadows->DestroyShadowBuffers();
        ASSERT_TRUE(DrawFrame());
        ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
        Array<uint32_t> const &keys = pShadows->GetShadowSources()[0].aReceiverKeys;
        ASSERT_EQ(keys.GetCount(), c.iKeys);
        // A key looks up an entry in the receiver render infos. The ground was gathered first, so
        // keys[0] leads to it in both cases.
        RenderInfo const *ground = pShadows->GetReceiverRenderInfos().Get(keys[0]);
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->pObject, pGround);
    }
}

// The ground is left alone and accounts for one key in each case; the box adds the second while
// its opacity is above zero.
TEST_F(ShadowSources, InvisibleOrNonReceivingSubsetsAreNotKeyed)
{
    AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(0, 10, -10), Vector3(0, 0, -15));
    GFXMeshInstance *box = pCaster->GetShapeAttributes()->GetMeshInstance();
    struct Case
    {
        char const *sName;
        float fOpacity;
        float fFactor;
        uint32_t iKeys;
    };
    // Visible opacity: factor x overridden opacity + (1 - factor) x the
    // material's.
    Case const cases[] = {{"no override", 0.0f, 0.0f, 2},
                          {"overridden to nothing", 0.0f, 1.0f, 1},
                          {"half overridden", 0.0f, 0.5f, 2}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The overridden opacity is 0 throughout. A factor of 1 leaves nothing of the material's
        // opacity and the box drops out, while 0.5 leaves half of it and the box stays keyed.
        box->SetOverriddenOpacity(0, c.fOpacity, c.fFactor);
        ASSERT_TRUE(DrawFrame());
        ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
        EXPECT_EQ(pShadows->GetShadowSources()[0].aReceiverKeys.GetCount(), c.iKeys);
    }
}

// Only the gathered receiver and caster lists are checked. The test adds no light, and DrawFrame's
// result is left unchecked.
TEST_F(ShadowSources, TerrainChunksCastAndReceiveAsTheTerrainSays)
{
    ASSERT_TRUE(pScene->CreateTerrain());
    Terrain *terrain = pScene->GetTerrain();
    // Two chunks of 10 units, ahead of the camera, which looks down -Z.
    TerrainTest::BuildGrid(*terrain, 2, 1, 10.0f, 3, [](float, float) { return 0.0f; });
    for (uint32_t i = 0; i < terrain->GetChunkCount(); ++i) {
        Object *chunk = terrain->GetChunkObjectAt(i);
        ASSERT_TRUE(chunk->GetShapeAttributes()->CreateMeshInstance(pMesh));
        // A mask with one chosen bit, read back from the gathered caster at the end to show that
        // it comes from the chunk's mesh instance.
        chunk->GetShapeAttributes()->GetMeshInstance()->GetLightMask() = BitField16(0x0004);
        chunk->SetVisible(true);
        // The mesh is new to the chunk, so its bounds are marked stale and computed again before a
        // frame uses them.
        chunk->InvalidateBoundingVolumes(true);
        chunk->UpdateBoundingVolumes();
    }
    // No plants: the chunks the terrain draws are those the shadows take.
    ASSERT_EQ(terrain->GetVegetationLayerCount(), 0u);
    pCamera->GetTransform().SetTranslation(Vector3(10, 5, 30), Transform::kSpaceGlobal);
    // The terrain sees through the camera's last frustum.
    DrawFrame();
    struct Case
    {
        char const *sName;
        bool bReceives;
        bool bCasts;
        // Expected totals, with two chunks on top of the scene's shapes: 2 + 2 = 4 receivers and 1
        // + 2 = 3 casters when the terrain takes part.
        uint32_t iReceivers;
        uint32_t iCasters;
    };
    // The scene's own shapes add two receivers and one caster.
    Case const cases[] = {{"neither", false, false, 2, 1},
                          {"receives", true, false, 4, 1},
                          {"casts", false, true, 2, 3},
                          {"both", true, true, 4, 3}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        terrain->SetDynamicShadowReceiver(c.bReceives);
        terrain->SetDynamicShadowCaster(c.bCasts);
        DrawFrame();
        ASSERT_EQ(terrain->GetChunkTree().GetActiveNodeCount(), 2u);
        EXPECT_EQ(pShadows->GetShadowReceivers().GetCount(), c.iReceivers);
        ASSERT_EQ(pShadows->GetShadowCasters().GetCount(), c.iCasters);
        if (c.bCasts) {
            // Terrain casters are listed ahead of the scene's shapes, so index 0 is a chunk.
            RendererShadowManager::ShadowCaster const &chunk = pShadows->GetShadowCasters()[0];
            EXPECT_TRUE(chunk.bTerrain);
            EXPECT_EQ(chunk.oLightMask.GetBits(), 0x0004);
        }
    }
    pScene->ClearLocalPlayersActiveCameras();
}

} // namespace Tovarin::EngineCore
