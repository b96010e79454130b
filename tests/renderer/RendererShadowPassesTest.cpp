#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// One submission: the draw's depth bias as the device recorded it, the
// model matrix's translation and whether the device flipped it.
struct ShadowPassesDraw
{
    float fDepthBias;
    Vector3 vAt;
    uint32_t iAlphaTest;
    float fAlphaReference;
    bool bFlipped = false;
    // The caster material's texture effect at the draw.
    uint8_t iCasterEffectType = 0;
};

// One clear: what it clears and the current target's viewport then.
struct ShadowPassesClear
{
    bool bColor, bDepth, bStencil;
    uint32_t iColor;
    GFXViewport oViewport;
};

// The shadow manager of a renderer on the kernel's null device, whose draws
// are recorded as the OpenGL back end would submit them; unit boxes as shape
// objects and one shadow source filled in by hand.
class ShadowPassesFixture : public MeshTest::ResourceFixture
{
protected:
    static std::vector<ShadowPassesDraw> &Draws()
    {
        static std::vector<ShadowPassesDraw> draws;
        return draws;
    }
    static GFXDevice *&Device()
    {
        static GFXDevice *d = nullptr;
        return d;
    }
    static RendererShadowManager *&Manager()
    {
        static RendererShadowManager *m = nullptr;
        return m;
    }
    static std::vector<ShadowPassesClear> &Clears()
    {
        static std::vector<ShadowPassesClear> clears;
        return clears;
    }
    static bool RecordClear(GFXDeviceContext &, bool color, bool depth, bool stencil, GFXColor clearColor, bool,
                            bool, bool, bool)
    {
        GFXRenderTarget *target = Device()->GetCurrentRenderTarget();
        Clears().push_back({color, depth, stencil, clearColor.GetR8G8B8A8(),
                            target != nullptr ? target->GetViewport() : GFXViewport()});
        return true;
    }
    static void Record(GFXDeviceContext &context, uint32_t, uint32_t, uint32_t)
    {
        Matrix44 model;
        Device()->GetModelMatrix(model);
        uint32_t const bits = context.GetRequestedState(GFXDeviceContext::kStateAlphaReference);
        float reference = 0.0f;
        std::memcpy(&reference, &bits, sizeof reference);
        Draws().push_back({Device()->GetDrawDepthBias(), model.GetTranslation(),
                           context.GetRequestedState(GFXDeviceContext::kStateAlphaTest), reference,
                           Device()->UseVerticalFlip(),
                           Manager()->GetShadowCasterMaterial()->GetTextureEffectType()});
    }

    void SetUp() override
    {
        ResourceFixture::SetUp();
        Draws().clear();
        Device() = device;
        Clears().clear();
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, RecordClear, nullptr,
                                                        nullptr, nullptr, nullptr, Record};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        renderer = std::make_unique<Renderer>(device);
        manager = renderer->GetShadowManager();
        Manager() = manager;
        ASSERT_NE(Memory::New(scene, String("Shadows")), nullptr);
        mesh = Make<GFXMesh>(Resource::kTypeMesh);
        GFXMeshSubset *subset = mesh->CreateSubset();
        GFXVertexBuffer *vb = MeshTest::MakeVB({Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0)});
        subset->SetVB(vb);
        vb->Release();
        subset->SetBoundingBox(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
        mesh->ComputeBoundingVolumes();
        ASSERT_TRUE(GFXMaterial::Create(&casting));
        casting->SetDynLightingShadowCaster(true);
        ASSERT_TRUE(manager->CreateShadowCasterMaterial());
        // A light frustum around the origin: a box from -10 to 10.
        Matrix44 box;
        box.CreateScale(0.1f, 0.1f, 0.1f);
        manager->GetShadowSources().AddEmpty(1, true);
        RendererShadowManager::ShadowSource &source = manager->GetShadowSources()[0];
        source.iMapCount = 1;
        source.aLightFrustums[0].Setup(box);
        source.aBufferIndices[0] = 0;
        manager->GetShadowBuffers().AddEmpty(1, true);
    }
    void TearDown() override
    {
        manager->GetShadowBuffers().RemoveAll(false);
        manager = nullptr;
        renderer.reset();
        if (scene != nullptr)
            scene->Release();
        if (casting != nullptr)
            casting->Release();
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        ResourceFixture::TearDown();
    }

    Object *AddBox(Vector3 const &at, GFXMaterial *material)
    {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        object->GetTransform().Update();
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }
    RendererShadowManager::ShadowSource &Source() { return manager->GetShadowSources()[0]; }

    std::unique_ptr<Renderer> renderer;
    RendererShadowManager *manager = nullptr;
    Scene *scene = nullptr;
    GFXMesh *mesh = nullptr;
    GFXMaterial *casting = nullptr;
};

} // namespace

// The caster pass draws each caster inside the map's light frustum whose
// material casts shadows and that is visible: single maps pull their
// casters back by one, cascades by two; an invisible caster (overridden
// opacity 0 at full weight), a material that casts no shadow and an object
// outside the light's frustum draw nothing.
TEST_F(ShadowPassesFixture, CasterPassDrawsTheVisibleCastersWithTheMethodsBias)
{
    GFXMaterial *plain = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&plain));
    Object *cast = AddBox(Vector3(1.0f, 0.0f, 0.0f), casting);
    Object *invisible = AddBox(Vector3(2.0f, 0.0f, 0.0f), casting);
    invisible->GetShapeAttributes()->GetMeshInstance()->SetOverriddenOpacity(0, 0.0f, 1.0f);
    Object *faint = AddBox(Vector3(3.0f, 0.0f, 0.0f), casting);
    faint->GetShapeAttributes()->GetMeshInstance()->SetOverriddenOpacity(0, 0.0f, 0.5f);
    Object *notCasting = AddBox(Vector3(4.0f, 0.0f, 0.0f), plain);
    Object *outside = AddBox(Vector3(50.0f, 0.0f, 0.0f), casting);
    for (Object *o : {cast, invisible, faint, notCasting, outside})
        Source().aCasters.Add(o);

    struct Case
    {
        char const *sName;
        uint8_t iMethod;
        float fRecordedBias;
    } const cases[] = {{"single map", RendererShadowManager::kMethodSingleMap, 1.0f},
                       {"cascades", RendererShadowManager::kMethodCascaded, 2.0f}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Draws().clear();
        Source().iMethod = c.iMethod;
        EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
        ASSERT_EQ(Draws().size(), 2u) << "the visible casters only";
        EXPECT_FLOAT_EQ(Draws()[0].vAt.x, 1.0f);
        EXPECT_FLOAT_EQ(Draws()[1].vAt.x, 3.0f);
        for (ShadowPassesDraw const &d : Draws())
            EXPECT_FLOAT_EQ(d.fDepthBias, c.fRecordedBias);
    }
    EXPECT_FALSE(manager->IsRenderingToTexture());
    plain->Release();
}

// Casters are drawn flipped when the device flips what it draws into render
// targets, and the flip is off again afterwards.
TEST_F(ShadowPassesFixture, CastersFollowTheDevicesRenderTargetFlip)
{
    Source().aCasters.Add(AddBox(Vector3(1.0f, 0.0f, 0.0f), casting));
    for (uint8_t flip : {0, 1}) {
        SCOPED_TRACE(int(flip));
        device->GetCaps().renderMapVerticalFlip = flip;
        Draws().clear();
        EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].bFlipped, flip != 0);
        EXPECT_FALSE(device->UseVerticalFlip());
    }
    device->GetCaps().renderMapVerticalFlip = 0;
}

// Whether a caster is inside the light's frustum is decided by its shape:
// a group whose children reach into the frustum while its own shape stays
// outside draws nothing.
TEST_F(ShadowPassesFixture, ACasterOutsideTheFrustumIsNotDrawnWhateverItCarries)
{
    Object *group = scene->CreateObject(Object::Type(Object::kTypeShape | Object::kTypeGroup));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->GetShapeAttributes()->CreateMeshInstance(mesh));
    group->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, casting);
    group->GetTransform().SetTranslation(Vector3(50.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    Object *child = scene->CreateObject(Object::kTypeDummy);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
    child->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    group->GetTransform().Update();
    child->GetTransform().Update();
    group->InvalidateBoundingVolumes(true);
    group->UpdateBoundingVolumes();
    ASSERT_LT(group->GetBoundingBox().GetMin().x, 10.0f) << "the group reaches into the frustum";
    Source().aCasters.Add(group);
    EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
    EXPECT_TRUE(Draws().empty());
}

// Without a render target of its own the map is drawn into a corner of the
// current target: it is cleared there first (colour, depth and stencil, to
// white, for a packed map), and once copied the frame's viewport comes back
// before the target is cleared again, and stays afterwards.
TEST_F(ShadowPassesFixture, TheCornerIsClearedAndTheFramesViewportComesBack)
{
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    GFXViewport frame;
    frame.fX = 0.125f;
    frame.fY = 0.25f;
    frame.fWidth = 0.5f;
    frame.fHeight = 0.625f;
    target->SetViewport(frame);
    Source().aCasters.Add(AddBox(Vector3(1.0f, 0.0f, 0.0f), casting));
    EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_EQ(Clears().size(), 2u);
    ShadowPassesClear const &map = Clears()[0];
    EXPECT_TRUE(map.bColor && map.bDepth && map.bStencil);
    EXPECT_EQ(map.iColor, 0xFFFFFFFFu);
    EXPECT_EQ(map.oViewport.fX, 0.0f);
    EXPECT_EQ(map.oViewport.fY, 0.0f);
    ShadowPassesClear const &after = Clears()[1];
    EXPECT_TRUE(after.bColor && after.bDepth && after.bStencil);
    for (GFXViewport const &v : {after.oViewport, target->GetViewport()}) {
        EXPECT_EQ(v.fX, 0.125f);
        EXPECT_EQ(v.fY, 0.25f);
        EXPECT_EQ(v.fWidth, 0.5f);
        EXPECT_EQ(v.fHeight, 0.625f);
    }
}

// A caster whose texture has alpha, shown through its effect map with
// alpha mode 0 or 1, cuts the texture's holes out of the map with the
// material's reference; any other caster draws solid.
TEST_F(ShadowPassesFixture, AlphaTestedCastersKeepTheirTexturesHoles)
{
    static unsigned char const texels[16] = {255, 255, 255, 0, 255, 255, 255, 255,
                                             255, 255, 255, 0, 255, 255, 255, 255};
    GFXTexture *withAlpha = nullptr, *withoutAlpha = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&withAlpha));
    ASSERT_TRUE(withAlpha->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 2, 2, 1,
                                            texels, 1, 0));
    ASSERT_TRUE(GFXTexture::CreateEmpty(&withoutAlpha));
    ASSERT_TRUE(withoutAlpha->CreateFromMemory(GFXTexture::kFormatRGB8, GFXTexture::kUsageStatic, 0, 2, 2, 1,
                                               texels, 1, 0));
    Object *caster = AddBox(Vector3(1.0f, 0.0f, 0.0f), casting);
    Source().aCasters.Add(caster);
    Source().iMethod = RendererShadowManager::kMethodSingleMap;
    struct Case
    {
        char const *sName;
        uint8_t iEffectType;
        GFXTexture *pTexture;
        uint8_t iAlphaMode;
        uint32_t iAlphaTest;
    } const cases[] = {
        {"alpha-tested texture", 1, withAlpha, 1, 1}, {"alpha-blended texture", 1, withAlpha, 0, 1},
        {"alpha mode 2", 1, withAlpha, 2, 0},         {"texture without alpha", 1, withoutAlpha, 1, 0},
        {"no texture effect", 0, withAlpha, 1, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        casting->SetTextureEffectType(c.iEffectType);
        casting->SetEffectMap0Texture(c.pTexture);
        casting->SetEffectMap0AlphaMode(c.iAlphaMode);
        casting->SetUseAlphaTest(true);
        casting->SetAlphaRef(0.5f);
        Draws().clear();
        EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].iAlphaTest, c.iAlphaTest);
        EXPECT_EQ(Draws()[0].iCasterEffectType, c.iAlphaTest != 0 ? 1 : 0);
        if (c.iAlphaTest != 0) {
            EXPECT_NEAR(Draws()[0].fAlphaReference, 0.5f, 0.003f);
        }
    }
    casting->SetEffectMap0Texture(nullptr);
    withAlpha->Release();
    withoutAlpha->Release();
}

// A key without a display entry is skipped: the receiver draw says so and
// the receiver pass goes on with the others.
TEST_F(ShadowPassesFixture, ReceiverKeysWithoutEntriesAreSkipped)
{
    Object *receiver = AddBox(Vector3(0.0f, 0.0f, 0.0f), casting);
    Source().iMethod = RendererShadowManager::kMethodCascaded;
    Source().aReceiverKeys.Add(7);
    Source().aReceiverKeys.Add(1 << 16);
    manager->GetReceiverRenderInfos().Add(
        1 << 16, RenderInfo(receiver, receiver->GetShapeAttributes()->GetMeshInstance(), 0, 1.0f));
    EXPECT_FALSE(manager->DrawShadowReceiver(0, 7, false, false));
    EXPECT_TRUE(manager->DrawShadowReceivers(0));
    // The device's slots are emptied after the pass.
    for (uint8_t m = 0; m < GFXDevice::kShadowCount; ++m) {
        GFXTexture *depth = nullptr, *color = nullptr;
        device->GetShadowDepthTexture(m, depth);
        device->GetShadowColorTexture(m, color);
        EXPECT_EQ(depth, nullptr);
        EXPECT_EQ(color, nullptr);
    }
}

// Without soft-shadow textures of the frame's size soft shadows go out of
// effect, and nothing else is asked of the frame.
TEST_F(ShadowPassesFixture, SoftShadowsWithoutTexturesGoOutOfEffect)
{
    ASSERT_TRUE(manager->IsSoftShadowsEnabled());
    EXPECT_TRUE(manager->PrepareSoftShadows());
    EXPECT_FALSE(manager->IsSoftShadowsEnabled());
    EXPECT_TRUE(manager->ApplySoftShadows(1.0f, 100.0f));
    EXPECT_TRUE(Draws().empty());
}
