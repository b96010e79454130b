/*
 * Checks a camera's projection, view, frustum, screen size and depth against values worked out
 * apart from the engine, and its settings against clamping, change marks and saved records. The
 * geometry tests make a CameraObject, call setters, then ComputeMatrices with a height-over-width
 * ratio and a screen rotation, and only then read results: setters mark the camera dirty, and
 * ComputeMatrices brings it up to date and clears the marks. Each test makes its own objects, so
 * none depends on another.
 */
#include "object/attributes/ObjectCameraAttributes.h"
#include "ObjectAttributesTestSupport.h"
#include "foundation/Math.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tovarin::EngineCore {
namespace {

// The frustum-form projection, element (row r, column c) at m[4c + r],
// built from the window edges without the engine's builders.
Matrix44 CameraTestFrustumMatrix(float l, float r, float b, float t, float n, float f)
{
    Matrix44 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = 0.0f;
    m.m[0] = 2.0f * n / (r - l);
    m.m[8] = (r + l) / (r - l);
    m.m[5] = 2.0f * n / (t - b);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[14] = -2.0f * f * n / (f - n);
    // Row 3, column 2: clip w is -z, the distance ahead of a camera looking down -z. A point at z
    // = -n gets depth -1, one at z = -f gets +1.
    m.m[11] = -1.0f;
    return m;
}

// Allows 1e-4 plus 1e-4 of the expected size: an element of 0 may be off by 0.0001, one of -400 by
// about 0.04.
void CameraTestExpectNear(Matrix44 const &a, Matrix44 const &b, char const *what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f * (1.0f + std::fabs(b.m[i]))) << what << " element " << i;
}

// Holds the reference that creation gives and drops it at the end of the scope, also when an
// ASSERT leaves the test early.
struct CameraObject
{
    CameraObject() : object(ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 1)) {}
    ~CameraObject() { object->Release(); }
    ObjectCameraAttributes &Camera() { return *object->GetCameraAttributes(); }
    Object *object;
};

TEST(ObjectCameraAttributes, ProjectionsMatchWindowsBuiltByHand)
{
    float const fov = 0.5f, aspect = 1.25f, n = 0.5f, f = 200.0f;
    // The fov is the half angle from the axis to the top edge, so the window's top at the near
    // plane is 0.5 * tan(0.5), about 0.273.
    float const t = n * std::tan(fov);
    struct Case
    {
        char const *name;
        float ratio;
        int16_t rotation;
        Vector2 tileMin, tileMax;
        float eye, focal;
        Vector2 centre;
    } const cases[] = {
        {"plain", 0.75f, 0, {0, 0}, {1, 1}, 0.0f, 0.0f, {0, 0}},
        {"plain, centre offset without eye offset", 0.75f, 0, {0, 0}, {1, 1}, 0.0f, 0.0f, {0.3f, 0.1f}},
        {"tiled", 0.75f, 0, {0.25f, 0.5f}, {0.75f, 1.0f}, 0.0f, 0.0f, {0, 0}},
        {"stereo, far focal", 0.75f, 0, {0, 0}, {1, 1}, 0.1f, 5.0f, {0, 0}},
        {"stereo, near focal, centre offset", 0.75f, 0, {0, 0}, {1, 1}, 0.1f, 0.2f, {0.3f, -0.2f}},
        {"turned 90", 0.75f, 90, {0, 0}, {1, 1}, 0.0f, 0.0f, {0, 0}},
        {"turned -90", 0.75f, -90, {0, 0}, {1, 1}, 0.0f, 0.0f, {0, 0}},
        {"turned 180", 0.75f, 180, {0, 0}, {1, 1}, 0.0f, 0.0f, {0, 0}},
    };
    for (Case const &c : cases) {
        CameraObject o;
        ObjectCameraAttributes &camera = o.Camera();
        camera.SetFov(fov);
        camera.SetAspect(aspect);
        camera.SetClipMin(n);
        camera.SetClipMax(f);
        camera.SetTileMin(c.tileMin);
        camera.SetTileMax(c.tileMax);
        camera.SetEyeOffset(c.eye);
        camera.SetFocalPlaneOffset(c.focal);
        camera.SetProjectionCenterOffset(c.centre);
        camera.ComputeMatrices(c.ratio, c.rotation);

        // Half width: the half height over the aspect and the viewport's
        // height over width (the turned screen swaps them).
        float const heightOverWidth = (c.rotation == 90 || c.rotation == -90) ? 1.0f / c.ratio : c.ratio;
        // Unturned this is 0.273 / (1.25 * 0.75), about 0.291; turned by 90 either way, 0.273 /
        // (1.25 * 1.333), about 0.164. The height stays t.
        float const right = t / (aspect * heightOverWidth);
        float l = -right, r = right, b = -t, top = t;
        // Tiles are fractions of the window from its left and bottom edges: in the tiled case x
        // runs from -right / 2 to right / 2, y from 0 to t.
        if (c.tileMin.x != 0.0f || c.tileMin.y != 0.0f || c.tileMax.x != 1.0f || c.tileMax.y != 1.0f) {
            float const w = r - l, h = top - b;
            l = -right + w * c.tileMin.x;
            r = -right + w * c.tileMax.x;
            b = -t + h * c.tileMin.y;
            top = -t + h * c.tileMax.y;
        } else if (c.eye != 0.0f) {
            // The eye's shift at the focal plane is scaled back to the near plane: 0.1 * 0.5 / 5 =
            // 0.01 for the far focal. A focal plane nearer than the near plane, as with 0.2,
            // leaves the full 0.1 instead of enlarging it to 0.25.
            float const shift = n > c.focal ? c.eye : c.eye * n / c.focal;
            l -= shift;
            r -= shift;
        }
        Matrix44 expected = CameraTestFrustumMatrix(l, r, b, top, n, f);
        // The skybox shares the window and has twice the far distance, so only elements 10 and 14
        // differ.
        Matrix44 skybox = CameraTestFrustumMatrix(l, r, b, top, n, 2.0f * f);
        // Without an eye offset the centre offset must have no effect: the second case expects the
        // same matrix as the plain one.
        if (c.eye != 0.0f && (c.centre.x != 0.0f || c.centre.y != 0.0f)) {
            // The offset moves clip x and y by offset times w.
            for (Matrix44 *m : {&expected, &skybox}) {
                for (int col = 0; col < 4; ++col) {
                    m->m[4 * col + 0] += c.centre.x * m->m[4 * col + 3];
                    m->m[4 * col + 1] += c.centre.y * m->m[4 * col + 3];
                }
            }
        }
        if (c.rotation != 0) {
            // The screen turn mixes clip x and y.
            float const angle = c.rotation == 180 ? Math::kPi : (c.rotation == 90 ? 0.5f : -0.5f) * Math::kPi;
            Matrix44 turn;
            turn.CreateRotation(Quaternion().SetAngles(0.0f, 0.0f, angle));
            EXPECT_NEAR(std::fabs(turn.m[1]), std::fabs(std::sin(angle)), 1e-5f) << c.name;
            // On the left, the turn acts on clip coordinates after the projection; on the right, a
            // quarter turn would mix x and y before their unequal scales are applied.
            expected = turn * expected;
            skybox = turn * skybox;
        }
        CameraTestExpectNear(camera.GetProjMatrix(), expected, c.name);
        CameraTestExpectNear(camera.GetSkyboxProjMatrix(), skybox, c.name);
        EXPECT_EQ(camera.GetDirtyFlags(), 0u) << c.name;
        EXPECT_NEAR(camera.GetCoef2dTo3d(), 2.0f * std::tan(fov), 1e-5f) << c.name;
    }
}

TEST(ObjectCameraAttributes, ViewUndoesTheOwnersWorldPose)
{
    CameraObject o;
    Object *parent = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 2);
    parent->GetTransform().SetTranslation(1.0f, -2.0f, 3.0f, Transform::kSpaceGlobal);
    parent->GetTransform().SetRotation(Quaternion().SetAngles(0.3f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(o.object, false));
    o.object->GetTransform().SetTranslation(4.0f, 5.0f, -6.0f, Transform::kSpaceParent);
    o.object->GetTransform().SetRotation(Quaternion().SetAngles(0.1f, 0.7f, -0.4f), Transform::kSpaceParent);
    o.object->GetTransform().Update();
    ObjectCameraAttributes &camera = o.Camera();
    camera.ComputeMatrices(1.0f, 0);

    Matrix44 identity;
    identity.SetIdentity();
    CameraTestExpectNear(camera.GetViewMatrix() * o.object->GetTransform().GetGlobalMatrix(), identity,
                         "view");
    CameraTestExpectNear(camera.GetViewInvMatrix() * camera.GetViewMatrix(), identity, "view inverse");
    CameraTestExpectNear(camera.GetViewProjMatrix(), camera.GetProjMatrix() * camera.GetViewMatrix(),
                         "view-proj");

    // A point straight ahead projects to the centre of the screen.
    Vector3 ahead = o.object->GetTransform().GetTranslation(Transform::kSpaceGlobal) +
                    o.object->GetTransform().GetDirection(Transform::kSpaceGlobal) * 10.0f;
    Vector3 projected;
    camera.ProjectPoint(projected, ahead);
    EXPECT_NEAR(projected.x, 0.0f, 1e-4f);
    EXPECT_NEAR(projected.y, 0.0f, 1e-4f);
    Vector3 back;
    // Only the projected point is passed back, so its z has to carry the depth for the point 10
    // units ahead to be found again.
    camera.UnProjectPoint(back, projected);
    EXPECT_NEAR((back - ahead).Length(), 0.0f, 1e-2f);
    // The group lets go of the camera before the test gives up the group; o still holds its own
    // reference until the scope ends.
    parent->GetGroupAttributes()->RemoveSubObject(o.object, false);
    parent->Release();
}

TEST(ObjectCameraAttributes, FrustumMarginsWidenTheirOwnSide)
{
    // A camera at the origin looking down -z with a 45 degree half angle:
    // the side planes pass through x = +-10 and y = +-10 at depth 10.
    struct Case
    {
        char const *name;
        float margins[4]; // left, right, top, bottom
        Vector3 min, max;
        bool inside;
    } const cases[] = {
        {"inside", {0, 0, 0, 0}, {-1, -1, -11}, {1, 1, -9}, true},
        {"left of the view", {0, 0, 0, 0}, {-13, -1, -11}, {-11.5f, 1, -9}, false},
        {"left of the view, left margin", {3, 0, 0, 0}, {-13, -1, -11}, {-11.5f, 1, -9}, true},
        {"left of the view, right margin", {0, 3, 0, 0}, {-13, -1, -11}, {-11.5f, 1, -9}, false},
        {"above the view, top margin", {0, 0, 3, 0}, {-1, 11.5f, -11}, {1, 13, -9}, true},
        {"above the view, bottom margin", {0, 0, 0, 3}, {-1, 11.5f, -11}, {1, 13, -9}, false},
        {"behind", {3, 3, 3, 3}, {-1, -1, 1}, {1, 1, 2}, false},
        {"beyond the far plane", {0, 0, 0, 0}, {-1, -1, -120}, {1, 1, -110}, false},
    };
    // The box on the left reaches x = -11.5 at depth 11, where the plain plane stands at x = -11,
    // so it misses by half a unit and a left margin of 3 takes it in. Side margins leave the near
    // and far planes alone: the box behind stays out with all four set.
    for (Case const &c : cases) {
        CameraObject o;
        ObjectCameraAttributes &camera = o.Camera();
        camera.SetFov(Math::kPi / 4.0f);
        camera.SetClipMax(100.0f);
        camera.SetFrustumMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        camera.ComputeMatrices(1.0f, 0);
        Box box;
        box.Set(c.min, c.max);
        EXPECT_EQ(camera.GetFrustum().IntersectFast(box), c.inside) << c.name;
    }
}

TEST(ObjectCameraAttributes, MarginsSetOnAStillCameraTakeEffectAtItsNextUpdate)
{
    // Same view as above: a box just left of the view comes inside once a
    // left margin of 3 is set, with no other change to the camera.
    CameraObject o;
    ObjectCameraAttributes &camera = o.Camera();
    camera.SetFov(Math::kPi / 4.0f);
    camera.SetClipMax(100.0f);
    // Computed once first, so that the margins are the only change the next ComputeMatrices can
    // find.
    camera.ComputeMatrices(1.0f, 0);
    Box box;
    box.Set(Vector3(-13, -1, -11), Vector3(-11.5f, 1, -9));
    EXPECT_FALSE(camera.GetFrustum().IntersectFast(box));
    camera.SetFrustumMargins(3, 0, 0, 0);
    camera.ComputeMatrices(1.0f, 0);
    EXPECT_TRUE(camera.GetFrustum().IntersectFast(box));
    // The same margins again leave the camera clean.
    camera.SetFrustumMargins(3, 0, 0, 0);
    EXPECT_EQ(camera.GetDirtyFlags(), 0u);
    camera.SetFrustumMargins(0, 0, 0, 0);
    camera.ComputeMatrices(1.0f, 0);
    EXPECT_FALSE(camera.GetFrustum().IntersectFast(box));
}

TEST(ObjectCameraAttributes, SettersClampAndMarkOnlyOnChange)
{
    CameraObject o;
    ObjectCameraAttributes &camera = o.Camera();
    // Clears the marks a new camera may carry, so the next check sees only what SetFov does.
    camera.ComputeMatrices(1.0f, 0);
    camera.SetFov(camera.GetFov());
    EXPECT_EQ(camera.GetDirtyFlags(), 0u);
    // The weight is clamped to 1; taken as it stands, 2 would give 0.2 + 2 * 0.4 = 1.0.
    camera.InterpolateFov(0.2f, 0.6f, 2.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.6f);
    EXPECT_EQ(camera.GetDirtyFlags(), 3u);
    // A quarter of the way from 0.2 to 0.6.
    camera.InterpolateFov(0.2f, 0.6f, 0.25f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.3f);

    camera.SetDistortionMapOffsetX(100.0f);
    camera.SetDistortionMapOffsetY(-100.0f);
    camera.SetDistortionMapScaleY(-1.0f);
    // NaN compares false with every number, so a clamp made only of comparisons could let it
    // through; it has to end as 0.
    camera.SetMotionBlurAmount(std::nanf(""));
    camera.SetDepthBlurAmount(3.0f);
    camera.SetDepthBlurFocusMin(-2.0f);
    EXPECT_EQ(camera.GetDistortionMapOffsetX(), 64.0f);
    EXPECT_EQ(camera.GetDistortionMapOffsetY(), -64.0f);
    EXPECT_EQ(camera.GetDistortionMapScaleY(), 0.0f);
    EXPECT_EQ(camera.GetMotionBlurAmount(), 0.0f);
    EXPECT_EQ(camera.GetDepthBlurAmount(), 1.0f);
    EXPECT_EQ(camera.GetDepthBlurFocusMin(), 0.0f);
}

TEST(ObjectCameraAttributes, ScreenSizeAndDepth)
{
    CameraObject o;
    ObjectCameraAttributes &camera = o.Camera();
    camera.SetClipMin(1.0f);
    camera.SetClipMax(101.0f);
    camera.ComputeMatrices(1.0f, 0);
    Box centred;
    centred.Set(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // The box is centred on the camera, so there is no distance to divide by, and the size is 0.
    EXPECT_EQ(camera.ComputeScreenSize(centred), 0.0f);
    Box huge;
    huge.Set(Vector3(-50, -50, -52), Vector3(50, 50, -48));
    // A width of 100 at depth 50 gives 100 / 50 / (2 tan(fov)) = 1 / tan(fov), above 1 for a half
    // angle below 45 degrees; the result stops at 1.
    EXPECT_EQ(camera.ComputeScreenSize(huge), 1.0f);
    Box small;
    small.Set(Vector3(-0.5f, 0, -20), Vector3(0.5f, 0, -20));
    // Size over distance, over the view's height at distance 1. The box is 1 wide and the sphere
    // below has diameter 1, so their sizes agree.
    EXPECT_NEAR(camera.ComputeScreenSize(small), 1.0f / 20.0f / (2.0f * std::tan(camera.GetFov())), 1e-5f);
    EXPECT_NEAR(camera.ComputeScreenSize(Sphere(Vector3(0, 0, -20), 0.5f)), camera.ComputeScreenSize(small),
                1e-6f);

    // The depth at the near and far planes, and back.
    EXPECT_NEAR(camera.ComputeDepthBufferValue(1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(camera.ComputeDepthBufferValue(101.0f), 1.0f, 1e-5f);
    // The scale between the planes is uneven: by the projection's formula, distance 30 gives 101 *
    // 29 / (30 * 100), about 0.976.
    EXPECT_NEAR(camera.ComputeLinearDepthValue(camera.ComputeDepthBufferValue(30.0f)), 30.0f, 1e-3f);
}

TEST(ObjectCameraAttributes, RecordsOfEachVersion)
{
    TestSupport::AttributeRecordFile scratch;
    CameraObject source;
    ObjectCameraAttributes &camera = source.Camera();
    camera.SetFov(0.7f);
    camera.SetClipMin(0.25f);
    camera.SetClipMax(300.0f);
    camera.SetVelocityBlurAmount(0.4f);
    camera.SetMotionBlurAmount(0.5f);
    camera.SetDepthBlurAmount(0.6f);
    camera.SetDepthBlurFocusMin(2.0f);
    camera.SetDepthBlurFocusMax(20.0f);
    camera.SetDistortionAmount(0.7f);
    camera.SetDistortionAmplitude(0.8f);
    camera.SetDistortionFrequency(3.0f);
    camera.SetDistortionTiling(4.0f);
    std::string const bytes = scratch.Save(camera);
    ASSERT_FALSE(bytes.empty());
    {
        CameraObject loaded;
        ASSERT_TRUE(scratch.Load(loaded.Camera(), bytes, 52));
        // Saving what was loaded must give the same bytes, which shows up a field that is written
        // but not read back.
        EXPECT_EQ(scratch.Save(loaded.Camera()), bytes);
    }

    // Old records built by hand: each version reads only its fields.
    auto effects = [](TestSupport::RecordBytes &r) {
        // The focus maximum of 20000 is out of range and has to load as 9999, which is also the
        // value expected when the record holds no effects.
        r.F32(0.5f).F32(0.6f).F32(2.0f).F32(20000.0f).F32(0.7f).F32(0.8f).F32(3.0f).F32(4.0f);
    };
    struct Case
    {
        unsigned char version;
        bool planes, effects, velocity;
    } const cases[] = {
        {18, false, false, false}, {30, true, false, false}, {36, true, true, false}, {39, true, true, true}};
    for (Case const &c : cases) {
        TestSupport::RecordBytes r;
        r.Begin();
        if (c.planes)
            r.F32(0.7f).F32(0.25f).F32(300.0f).Str("");
        if (c.effects)
            effects(r);
        if (c.velocity)
            r.F32(0.4f);
        r.End();
        CameraObject loaded;
        ObjectCameraAttributes &l = loaded.Camera();
        ASSERT_TRUE(scratch.Load(l, r.String(), c.version)) << int(c.version);
        // A field the record lacks keeps its default: fov 0.38397244 (22 degrees), far plane 1000,
        // distortion frequency 0.15, blur amounts 0.
        EXPECT_FLOAT_EQ(l.GetFov(), c.planes ? 0.7f : 0.38397244f) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetClipMax(), c.planes ? 300.0f : 1000.0f) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetMotionBlurAmount(), c.effects ? 0.5f : 0.0f) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetDepthBlurFocusMax(), 9999.0f) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetDistortionFrequency(), c.effects ? 3.0f : 0.15f) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetVelocityBlurAmount(), c.velocity ? 0.4f : 0.0f) << int(c.version);
    }

    // A copy takes the planes and effects and rebuilds its matrices.
    CameraObject copy;
    // Brings the copy's marks to 0 first, so the 3 below can only come from Copy.
    copy.Camera().ComputeMatrices(1.0f, 0);
    ASSERT_TRUE(copy.Camera().Copy(source.object));
    EXPECT_EQ(copy.Camera().GetDirtyFlags(), 3u);
    EXPECT_EQ(scratch.Save(copy.Camera()), bytes);
}

} // namespace
} // namespace Tovarin::EngineCore
