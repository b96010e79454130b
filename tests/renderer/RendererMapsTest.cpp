/*
 * Checks what the renderer asks of the device rather than what appears on screen. The fixture
 * installs a table of recording callbacks as the device's back end; while the renderer draws, they
 * log clears, scene ends and indexed draws together with the viewport, camera and output route in
 * force at that moment. Tests then compare the log with the expected passes and check that the
 * camera, viewport and device were put back afterwards. The logs are static and shared, so they
 * must be emptied before a drawing is measured.
 */
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/Device2DTestSupport.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// What the frame looked like when a scene ended or a mesh was drawn.
struct MapsFrameRecord
{
    // Tells the two kinds of record apart; Draws() and SceneEnds() filter on it.
    bool bSceneEnd;
    GFXViewport oViewport;
    // These and the translation stay zero when no camera is registered with Camera().
    float fAspect, fEyeOffset;
    Vector3 vCameraTranslation;
    uint8_t iOutputRoute;
    // Null when the device had no material, or its material no such texture.
    GFXTexture *pEffectMap0;
};

// The renderer on the kernel's null device (64 x 64), recording clears,
// scene ends and indexed draws with the state of the frame at that moment.
class RendererMapsFixture : public Device2DSupport::Device2DFixture
{
protected:
    // The callbacks are plain static functions without access to the fixture object, so what they
    // write to has to be static too. The log outlives a test, which is why SetUp empties it.
    static std::vector<MapsFrameRecord> &Frames()
    {
        static std::vector<MapsFrameRecord> frames;
        return frames;
    }
    // One entry per clear, holding whether colour was cleared; a clear of depth or stencil alone
    // would be logged as false.
    static std::vector<bool> &ColorClears()
    {
        static std::vector<bool> clears;
        return clears;
    }
    // Hands out the pointer by reference so that SetUp and TearDown can assign it. Note reads its
    // camera from here.
    static Object *&Camera()
    {
        static Object *camera = nullptr;
        return camera;
    }
    // Copies the state at the moment of the call. The renderer changes viewport, aspect and camera
    // position for a pass and restores them later, so reading them after the drawing would show
    // nothing of the pass.
    static void Note(bool sceneEnd)
    {
        GFXDevice *device = Device();
        MapsFrameRecord r{sceneEnd, device->GetCurrentRenderTarget()->GetViewport(), 0, 0, {}, 0, nullptr};
        if (Object *camera = Camera()) {
            r.fAspect = camera->GetCameraAttributes()->GetAspect();
            r.fEyeOffset = camera->GetCameraAttributes()->GetEyeOffset();
            r.vCameraTranslation = camera->GetTransform().GetTranslation(Transform::kSpaceParent);
        }
        r.iOutputRoute = device->GetOutputRoute();
        if (GFXMaterial *material = device->GetMaterial())
            r.pEffectMap0 = material->GetEffectMap0Texture(0.0f);
        Frames().push_back(r);
    }
    static bool EndScene(GFXDeviceContext &)
    {
        // Taken at the end of the scene, while the pass still has its own viewport and camera in
        // place.
        Note(true);
        return true;
    }
    static bool Clear(GFXDeviceContext &, bool color, bool, bool, GFXColor, bool, bool, bool, bool)
    {
        ColorClears().push_back(color);
        return true;
    }
    // Logged the same way as draws from memory below, so tests need not care which of the two
    // paths a mesh takes.
    static void DrawIndexed(GFXDeviceContext &, uint32_t, uint32_t, uint32_t, uint8_t, GFXHandle, uint32_t,
                            uint32_t)
    {
        Note(false);
    }
    static void DrawIndexedFromMemory(GFXDeviceContext &, uint32_t, void const *, uint32_t, uint8_t, uint32_t,
                                      uint32_t)
    {
        Note(false);
    }

    // The order matters: the base fixture provides the device, the recording table goes in before
    // the renderer is made, and the camera is registered once it exists.
    void SetUp() override
    {
        Device2DFixture::SetUp();
        Frames().clear();
        ColorClears().clear();
        // Static because its address is handed to the device context and has to stay valid after
        // SetUp returns. Record is the callback for 2D draws, whose log is read through
        // Device2DFixture::Draws().
        static GFXDeviceContext::BackEnd const table = {
            nullptr, nullptr, Clear, EndScene, nullptr, DrawIndexed, DrawIndexedFromMemory, Record};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        // Meshes are submitted as on OpenGL, to the recording table.
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("Maps")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(pCamera, nullptr);
        pScene->SetActiveCamera(pCamera);
        Camera() = pCamera;
    }
    // The camera is unregistered first, so a callback that runs during the teardown cannot reach
    // an object about to go. The renderer, textures and scene follow while the base fixture's
    // device still exists.
    void TearDown() override
    {
        Camera() = nullptr;
        pRenderer.reset();
        for (GFXTexture *t : aTextures)
            t->Release();
        if (pScene != nullptr)
            pScene->Release();
        Device2DFixture::TearDown();
    }

    // The fixture keeps the reference until TearDown; callers must not release the texture.
    GFXTexture *Texture(uint32_t rgba)
    {
        aTextures.push_back(DeviceTest::PlainTexture(rgba));
        return aTextures.back();
    }
    // Returns the indexed draws of the log. It hides the base function of the same name, so tests
    // that want the 2D draws must write Device2DFixture::Draws().
    std::vector<MapsFrameRecord> Draws() const
    {
        std::vector<MapsFrameRecord> draws;
        for (MapsFrameRecord const &r : Frames())
            if (!r.bSceneEnd)
                draws.push_back(r);
        return draws;
    }
    // One record per finished pass, in drawing order; the stereo and panorama tests read eyes and
    // quarters from it by index.
    std::vector<MapsFrameRecord> SceneEnds() const
    {
        std::vector<MapsFrameRecord> ends;
        for (MapsFrameRecord const &r : Frames())
            if (r.bSceneEnd)
                ends.push_back(r);
        return ends;
    }
    // Compares exactly, without a tolerance, since a restored viewport should be the very value
    // that was saved.
    static bool SameViewport(GFXViewport const &a, GFXViewport const &b)
    {
        return a.fX == b.fX && a.fY == b.fY && a.fWidth == b.fWidth && a.fHeight == b.fHeight;
    }

    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    std::vector<GFXTexture *> aTextures;
};

} // namespace

TEST_F(RendererMapsFixture, InternalResourcesAreMadeWithTheRendererAndFreedWithIt)
{
    GFXMaterial *defaults = pRenderer->GetDefaultMaterial();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetEmissive().GetR8G8B8A8(), 0xFF00FFFFu);
    ASSERT_NE(pRenderer->GetOutlineMaterial(), nullptr);
    EXPECT_EQ(pRenderer->GetOutlineMaterial()->GetAmbient().GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(pRenderer->GetOutlineMaterial()->GetDiffuse().GetR8G8B8A8(), 0x000000FFu);
    for (GFXMaterial *m :
         {pRenderer->GetGeometryMaterial(), pRenderer->GetTerrainMaterial(), pRenderer->GetOceanMaterial()})
        EXPECT_NE(m, nullptr);
    GFXMaterial *sky = pRenderer->GetSkyBoxMaterial();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetEmissive().GetR8G8B8A8(), 0x7F7F7FFFu);
    EXPECT_EQ(sky->GetSpecular().GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(sky->GetTextureAddressingMode(), 1);
    EXPECT_EQ(sky->GetTextureFilteringMode(), 4);
    EXPECT_EQ(sky->GetTextureEffectType(), 1);
    EXPECT_FALSE(sky->UseDepthWrite());
    EXPECT_FALSE(sky->UseFog());
    EXPECT_TRUE(sky->IsDoubleSided());
    ASSERT_NE(pRenderer->GetSkyBoxMesh(), nullptr);
    // The sky box has one subset per face, which lets each face be drawn with its own texture.
    EXPECT_EQ(pRenderer->GetSkyBoxMesh()->GetSubsetCount(), 6u);

    // A second renderer gives back every allocation it made.
    uint32_t const before = Memory::GetAllocCount();
    {
        // The inner scope makes the destructor run before the final count. Calling the release
        // twice by hand shows that a repeated call changes nothing, and the destructor then comes
        // on top of both.
        Renderer other(device);
        EXPECT_GT(Memory::GetAllocCount(), before);
        other.DestroyInternalResources();
        other.DestroyInternalResources();
        EXPECT_EQ(other.GetDefaultMaterial(), nullptr);
    }
    EXPECT_EQ(Memory::GetAllocCount(), before);
}

// Needs no fixture, as both functions under test are static and work on plain numbers.
TEST(RendererMaps, CurveSegmentsAndOverlayExtents)
{
    struct SegmentCase
    {
        float fScreenSize;
        uint32_t iSegments;
    };
    // The expected counts are 32 times the size, rounded to the nearest whole number: 0.52 gives
    // 16.64 and so 17, while 0.515625 gives exactly 16.5 and goes down to 16. A size of zero gives
    // no segments.
    SegmentCase const segments[] = {{0.5f, 16}, {0.515625f, 16}, {0.53125f, 17}, {0.52f, 17}, {0.0f, 0}};
    for (SegmentCase const &c : segments)
        EXPECT_EQ(Renderer::GetCurveSegmentCount(c.fScreenSize), c.iSegments) << c.fScreenSize;

    struct ExtentCase
    {
        char const *sName;
        float fMovie, fScreen, fStretch;
        float fX, fY;
    };
    // An extent of 1 fills that direction of the screen. A 4:3 movie on a 16:9 screen fills the
    // height and takes 1.3333 / 1.7778 = 0.75 of the width; a 2:1 movie on a square screen fills
    // the width and takes 1 / 2 of the height, which a stretch of 0.5 halves again to 0.25.
    ExtentCase const extents[] = {
        {"640 x 480 on 1280 x 720", 640.0f / 480.0f, 1280.0f / 720.0f, 1.0f, 0.75f, 1.0f},
        {"wide movie on a square screen", 2.0f, 1.0f, 1.0f, 1.0f, 0.5f},
        {"stretched display", 2.0f, 1.0f, 0.5f, 1.0f, 0.25f},
        {"same aspect", 1.5f, 1.5f, 1.0f, 1.0f, 1.0f},
    };
    for (ExtentCase const &c : extents) {
        SCOPED_TRACE(c.sName);
        Vector2 const half = Renderer::GetOverlayHalfExtents(c.fMovie, c.fScreen, c.fStretch);
        EXPECT_NEAR(half.x, c.fX, 1e-6f);
        EXPECT_NEAR(half.y, c.fY, 1e-6f);
    }
}

TEST_F(RendererMapsFixture, AnOverlayMovieWithoutFramesDrawsOnlyBlack)
{
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    // A viewport on one half of the target, so that drawing over the whole target and restoring
    // the old value can be told apart.
    GFXViewport const player{0.5f, 0.0f, 0.5f, 1.0f};
    target->SetViewport(player);
    // Leaves just the draws of the call under test in the base fixture's log.
    Device2DFixture::Draws().clear();
    EXPECT_TRUE(pRenderer->DrawOverlayMovie(nullptr));
    ASSERT_EQ(Device2DFixture::Draws().size(), 1u);
    Device2DSupport::Draw2DRecord const &black = Device2DFixture::Draws()[0];
    EXPECT_EQ(black.iVertexColor, 0x000000FFu);
    // The model matrix takes corner (0, 0) of the quad to x = -1 and corner (1, 1) to y = 1, so
    // the black quad reaches the edges of the screen.
    EXPECT_NEAR(Apply(black.oModel, 0.0f, 0.0f).x, -1.0f, 1e-6f);
    EXPECT_NEAR(Apply(black.oModel, 1.0f, 1.0f).y, 1.0f, 1e-6f);
    // Drawn over the whole target, whatever the player's viewport.
    ASSERT_EQ(SceneEnds().size(), 1u);
    EXPECT_TRUE(SameViewport(SceneEnds()[0].oViewport, GFXViewport()));
    EXPECT_TRUE(SameViewport(target->GetViewport(), player));
}

TEST_F(RendererMapsFixture, TheSkyBoxDrawsEachFaceThatHasATexture)
{
    // First without textures: the log has to stay empty, which also shows that the scene itself
    // adds no indexed draws to the counts below.
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_TRUE(Draws().empty()) << "no sky box texture, no sky box";

    GFXTexture *down = Texture(0x00FF00FFu);
    pScene->SetSkyBoxTextureNegativeY(down);
    // Frames still holds the scene end of the previous drawing, so it is emptied before the next
    // count.
    Frames().clear();
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].pEffectMap0, down);

    // Set in a different order from the mesh's faces, so the order of the draws below cannot come
    // from the order of these calls.
    pScene->SetSkyBoxTexturePositiveX(Texture(0xFF0000FFu));
    pScene->SetSkyBoxTextureNegativeZ(Texture(0x0000FFFFu));
    Frames().clear();
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(Draws().size(), 3u);
    // Faces in the mesh's order: -Z, +X, ..., -Y.
    EXPECT_EQ(Draws()[0].pEffectMap0, pScene->GetSkyBoxTextureNegativeZ());
    EXPECT_EQ(Draws()[1].pEffectMap0, pScene->GetSkyBoxTexturePositiveX());
    EXPECT_EQ(Draws()[2].pEffectMap0, down);
    // The shared material holds no texture of the scene once the sky is done.
    EXPECT_EQ(pRenderer->GetSkyBoxMaterial()->GetEffectMap0Texture(0.0f), nullptr);
}

TEST_F(RendererMapsFixture, HiddenRenderMapCamerasDrawNothing)
{
    // Only render-map cameras could draw: the scene has no active camera.
    pScene->SetActiveCamera(nullptr);
    pScene->SetSkyBoxTextureNegativeZ(Texture(0x0000FFFFu));
    GFXRenderMap *map = nullptr;
    ASSERT_TRUE(GFXRenderMap::Create(&map));
    ASSERT_TRUE(map->AdjustSizeToDesiredSize());
    pCamera->GetCameraAttributes()->SetRenderMap(map);
    // Reports render maps as supported, so that the missing draws come from the hidden camera and
    // not from the device's capabilities.
    device->GetCaps().renderMaps = 1;
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    GFXViewport const player{0.0f, 0.5f, 1.0f, 0.5f};
    target->SetViewport(player);

    // The camera has its map and the scene has a sky box texture; its visibility is what keeps the
    // pass from being drawn.
    pCamera->SetVisible(false);
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(SameViewport(target->GetViewport(), player));
    // Detaches the map from the camera before the test gives up its reference.
    pCamera->GetCameraAttributes()->SetRenderMap(nullptr);
    map->Release();
}

TEST_F(RendererMapsFixture, CurvesOfShapesAreListedAndDrawnInTheirObjectsSpace)
{
    Object *object = pScene->CreateObject(Object::kTypeShape);
    object->SetVisible(true);
    ObjectShapeAttributes *shape = object->GetShapeAttributes();
    ASSERT_EQ(shape->AddCurve(), 0u);
    GFXCurve *curve = shape->GetCurveAt(0);
    curve->AddPoint(Vector3(-1.0f, 0.0f, 0.0f));
    curve->AddPoint(Vector3(0.0f, 1.0f, 0.0f));
    curve->AddPoint(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(shape->HasCurves());
    object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -10.0f), Transform::kSpaceGlobal);
    // The bounds are recomputed after the points and the position are set, so that they describe
    // the object as it is drawn.
    object->InvalidateBoundingVolumes(true);
    object->UpdateBoundingVolumes();

    // Curves arrive as 2D draws in the base fixture's log, not among the indexed draws of this
    // one.
    Device2DFixture::Draws().clear();
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    ASSERT_EQ(pRenderer->GetCurves().GetCount(), 1u);
    EXPECT_EQ(pRenderer->GetCurves()[0].GetCurve(), curve);
    EXPECT_EQ(pRenderer->GetCurves()[0].pObject, object);
    ASSERT_EQ(Device2DFixture::Draws().size(), 1u);
    EXPECT_EQ(Device2DFixture::Draws()[0].eType, GFXDevice::kPrimitiveLineStrip);
    // Three points give a strip of three vertices.
    EXPECT_EQ(Device2DFixture::Draws()[0].iCount, 3u);
    // The origin of the curve's space lands at z = -10, the object's own position, so the object's
    // transform was used as the model matrix.
    EXPECT_NEAR(Apply(Device2DFixture::Draws()[0].oModel, 0.0f, 0.0f).z, -10.0f, 1e-5f);

    // The renderer gathers its list of curves anew when it draws, so a removed curve is gone after
    // the next Draw.
    shape->RemoveCurveAt(0);
    EXPECT_FALSE(shape->HasCurves());
    ASSERT_TRUE(pRenderer->Draw(pScene, true));
    EXPECT_TRUE(pRenderer->GetCurves().IsEmpty());
}

TEST_F(RendererMapsFixture, StereoPairsRestoreTheCameraExactly)
{
    // A stereo mode with what it should do to each eye: the factor applied to the camera's aspect,
    // and the viewports of the first and second eye.
    struct Case
    {
        unsigned char iKind;
        float fAspectFactor;
        GFXViewport aEyes[2];
    };
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    GFXViewport const player{0.1f, 0.2f, 0.7f, 0.6f};
    // Mode 0 keeps the player's viewport for both eyes. Modes 1 and 5 split the target into left
    // and right halves, but just mode 1 halves the aspect; mode 2 splits it by height and doubles
    // the aspect. From 0.7 that makes 0.35 in mode 1 and 1.4 in mode 2.
    Case const cases[] = {
        {0, 1.0f, {player, player}},
        {1, 0.5f, {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}},
        {2, 2.0f, {{0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}}},
        {5, 1.0f, {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}},
    };
    ObjectCameraAttributes *attributes = pCamera->GetCameraAttributes();
    Quaternion turn;
    // A turn about several axes makes the sideways step of the eyes touch more than one
    // coordinate, so a careless restore would show up as rounding error.
    turn.SetAngles(0.3f, 1.1f, -0.2f);
    pCamera->GetTransform().SetRotation(turn, Transform::kSpaceParent);
    Vector3 const at(1.25f, -2.5f, 3.75f);
    pCamera->GetTransform().SetTranslation(at, Transform::kSpaceParent);
    attributes->SetAspect(0.7f);
    attributes->SetProjectionCenterOffset(Vector2(0.0f, 0.0f));
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.iKind));
        // Both are set again for each mode, so one case cannot lean on what the previous one left
        // behind.
        target->SetViewport(player);
        Frames().clear();
        EXPECT_TRUE(pRenderer->DrawStereo(pScene, 0.5f, 3.0f, Vector2(0.1f, 0.2f), Vector4(1, 2, 3, 4),
                                          Vector2(1.0f, 1.0f), c.iKind, true));
        std::vector<MapsFrameRecord> const ends = SceneEnds();
        ASSERT_EQ(ends.size(), 2u);
        for (uint32_t eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(eye);
            // The first eye goes to route 1 and the second to route 2; route 0 is back in force
            // after the pair.
            EXPECT_EQ(ends[eye].iOutputRoute, eye + 1);
            EXPECT_TRUE(SameViewport(ends[eye].oViewport, c.aEyes[eye]));
            EXPECT_FLOAT_EQ(ends[eye].fAspect, 0.7f * c.fAspectFactor);
            // Half of the separation 0.5, negative for the first eye.
            EXPECT_FLOAT_EQ(ends[eye].fEyeOffset, eye == 0 ? -0.25f : 0.25f);
        }
        // The eyes sit half the separation either side of the camera.
        EXPECT_NEAR((ends[0].vCameraTranslation - at).Length(), 0.25f, 1e-5f);
        EXPECT_NEAR((ends[1].vCameraTranslation - at).Length(), 0.25f, 1e-5f);
        // The two positions add up to twice the camera's own, which places the eyes on opposite
        // sides of it and not both on one.
        EXPECT_NEAR((ends[0].vCameraTranslation + ends[1].vCameraTranslation - at * 2.0f).Length(), 0.0f,
                    1e-5f);

        // Compared with exact equality: moving the camera out and back by the same amount could
        // leave a small rounding error, while putting back a saved position does not.
        Vector3 const after = pCamera->GetTransform().GetTranslation(Transform::kSpaceParent);
        EXPECT_EQ(after.x, at.x);
        EXPECT_EQ(after.y, at.y);
        EXPECT_EQ(after.z, at.z);
        EXPECT_EQ(attributes->GetAspect(), 0.7f);
        EXPECT_EQ(attributes->GetEyeOffset(), 0.0f);
        EXPECT_EQ(attributes->GetFocalPlaneOffset(), 0.0f);
        EXPECT_EQ(attributes->GetProjectionCenterOffset().x, 0.0f);
        EXPECT_EQ(attributes->GetProjectionCenterOffset().y, 0.0f);
        EXPECT_EQ(device->GetOutputRoute(), 0);
        EXPECT_EQ(pRenderer->GetStereoMode(), 0u);
        // The HUD's aspect factor has to return to 1 as well, or later frames would draw the HUD
        // stretched.
        EXPECT_EQ(pRenderer->GetHUDManager()->GetAspectRatioFactor(), 1.0f);
        EXPECT_TRUE(SameViewport(target->GetViewport(), player));
    }
}

// A panorama is four passes side by side in one target, so a clear before a later quarter would
// wipe out the earlier ones.
TEST_F(RendererMapsFixture, APanoramaClearsOnlyBeforeItsFirstQuarter)
{
    Quaternion turn;
    turn.SetAngles(0.0f, 0.4f, 0.0f);
    pCamera->GetTransform().SetRotation(turn, Transform::kSpaceParent);
    // Set to a known value so that the check below can tell whether the panorama gave it back.
    pCamera->GetCameraAttributes()->SetFov(1.0f);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    EXPECT_TRUE(pRenderer->DrawPanoramic(pScene, true));
    // Exactly one clear, with colour, for the four passes.
    EXPECT_EQ(ColorClears(), std::vector<bool>({true}));
    std::vector<MapsFrameRecord> const ends = SceneEnds();
    ASSERT_EQ(ends.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(SameViewport(ends[i].oViewport, GFXViewport{float(i) * 0.25f, 0.0f, 0.25f, 1.0f})) << i;
    Quaternion const after = pCamera->GetTransform().GetRotation(Transform::kSpaceParent);
    // The turn is about the vertical axis alone, so y and w describe it; a tolerance allows for
    // rounding in the rotation.
    EXPECT_NEAR(after.y, turn.y, 1e-6f);
    EXPECT_NEAR(after.w, turn.w, 1e-6f);
    EXPECT_EQ(pCamera->GetCameraAttributes()->GetFov(), 1.0f);
    EXPECT_TRUE(SameViewport(target->GetViewport(), GFXViewport()));

    // A cube face clears as asked and also puts the camera back.
    ColorClears().clear();
    // The last argument asks for no clear, and the log must stay empty.
    EXPECT_TRUE(pRenderer->DrawCubeFace(pScene, 4, false));
    EXPECT_TRUE(ColorClears().empty());
    EXPECT_NEAR(pCamera->GetTransform().GetRotation(Transform::kSpaceParent).y, turn.y, 1e-6f);
}

} // namespace Tovarin::EngineCore
