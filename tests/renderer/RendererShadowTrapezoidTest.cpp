/*
 * Checks the trapezoid fit behind the shadow maps by calling the TSM_ steps of
 * RendererShadowManager one by one on a source filled in by hand, with no frame drawn. The steps
 * hand their results on through that source: first the light matrices, then the view frustum's
 * corners, then the trapezoid and the matrix that maps it onto a square. Two tests replace the
 * first steps with identity matrices and corners of their own, so the expected numbers can be
 * worked out by eye. Line intersections and the light cameras are tested separately.
 */
#include "renderer/RendererShadowManager.h"

#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "tests/renderer/ShadowTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace Tovarin::EngineCore {

namespace {

using Source = RendererShadowManager::ShadowSource;

// Keeps one shadow source at index 0, with helpers that feed it and read the fitted trapezoid
// back.
class ShadowTrapezoid : public ShadowTest::ShadowScene
{
protected:
    void SetUp() override
    {
        ShadowScene::SetUp();
        // The TSM_ steps take a source index, and no frame is drawn here to create a source, so
        // one is added directly.
        pShadows->GetShadowSources().AddEmpty(1, true);
    }

    Source &TheSource() { return pShadows->GetShadowSources()[0]; }

    // Light matrices that leave points where they are, so that corners are
    // given in the light's post-perspective space directly.
    void UsePostPerspectiveCorners(std::initializer_list<Vector3> corners, Box const &casters)
    {
        TheSource().aLightViewMatrices[0].SetIdentity();
        TheSource().aLightProjectionMatrices[0].SetIdentity();
        // Callers list eight corners, the four of the near plane before the four of the far plane.
        uint32_t k = 0;
        for (Vector3 const &c : corners)
            TheSource().aViewFrustumCorners[k++] = c;
        // Under the identity matrices this box is in the light's space too, on the same scale as
        // the corners.
        pShadows->GetCastersBoundingBox() = casters;
    }

    // t[0] and t[1] are the ends of the base line on the far side, t[2] and t[3] those of the top
    // line on the near side. fTop and fBase are half the lengths of these lines.
    struct Fit
    {
        Vector3 t[4];
        float fTop;
        float fBase;
    };
    // Reads the light matrices, the frustum corners and the casters' box, so
    // UsePostPerspectiveCorners has to run first.
    Fit ComputeFit()
    {
        Fit fit;
        pShadows->TSM_ComputeLightPostPerspectiveTrapezoidal(0, nullptr, fit.t[0], fit.t[1], fit.t[2],
                                                             fit.t[3]);
        fit.fTop = (fit.t[3] - fit.t[2]).Length() * 0.5f;
        fit.fBase = (fit.t[0] - fit.t[1]).Length() * 0.5f;
        return fit;
    }
};

} // namespace

// The near corners lie at y = 0 and the far ones at y = 1, so the axis runs along y and the
// corners' x values are the half widths before clamping.
TEST_F(ShadowTrapezoid, HalfWidthsAreClamped)
{
    // Casters that reach behind the near centre leave the top line there.
    Box const behind(Vector3(-1, -1, -1), Vector3(1, 2, 1));
    struct Case
    {
        char const *sName;
        float fNear;
        float fFar;
        float fTop;
        float fBase;
    };
    // The top is held between 0.075 and 0.3. The base is kept at least 0.01 beyond the top: 0.075
    // + 0.01 = 0.085, and 0.35 + 0.01 = 0.36 although that top itself ends at 0.3. A far half
    // width of 2 is cut to 0.51.
    Case const cases[] = {
        {"narrow frustum: smallest top and a base beyond it", 0.01f, 0.02f, 0.075f, 0.085f},
        {"wide near corners: the top is capped, the base follows the uncapped top", 0.35f, 0.33f, 0.3f,
         0.36f},
        {"wide far plane: the base is capped", 0.1f, 2.0f, 0.1f, 0.51f},
        {"within the limits", 0.1f, 0.2f, 0.1f, 0.2f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        float const n = c.fNear;
        float const f = c.fFar;
        UsePostPerspectiveCorners({Vector3(-n, 0, 0), Vector3(n, 0, 0), Vector3(n, 0, 0), Vector3(-n, 0, 0),
                                   Vector3(-f, 1, 0), Vector3(f, 1, 0), Vector3(f, 1, 0), Vector3(-f, 1, 0)},
                                  behind);
        Fit const fit = ComputeFit();
        EXPECT_NEAR(fit.fTop, c.fTop, 1e-5f);
        EXPECT_NEAR(fit.fBase, c.fBase, 1e-5f);
        // The top line stays at the near centre, the base at the far one.
        EXPECT_NEAR(fit.t[2].y, 0.0f, 1e-6f);
        EXPECT_NEAR(fit.t[0].y, 1.0f, 1e-6f);
    }
}

// The top line moves forward to the nearest caster but not back behind the near centre. The base
// line goes through the farthest of the far corners, whatever the casters do: in the second case
// they end at y = 0.9 and the base stays at 1.
TEST_F(ShadowTrapezoid, TopAndBaseLinesFollowTheCastersAndTheFarCorners)
{
    struct Case
    {
        char const *sName;
        float aFarY[4];
        Box oCasters;
        float fTopY;
        float fBaseY;
    };
    Case const cases[] = {
        {"casters reaching behind the near centre",
         {1, 1, 1, 1},
         Box(Vector3(-1, -0.5f, 0), Vector3(1, 2, 0)),
         0.0f,
         1.0f},
        {"casters wholly in front: the top moves to their nearest corner",
         {1, 1, 1, 1},
         Box(Vector3(-1, 0.3f, 0), Vector3(1, 0.9f, 0)),
         0.3f,
         1.0f},
        {"far corners at 0.6 and 1.0 around a centre at 0.8",
         {0.6f, 0.6f, 1.0f, 1.0f},
         Box(Vector3(-1, -0.5f, 0), Vector3(1, 2, 0)),
         0.0f,
         1.0f},
        {"far corners at 0.7 and 0.9 around a centre at 0.8",
         {0.7f, 0.9f, 0.7f, 0.9f},
         Box(Vector3(-1, -0.5f, 0), Vector3(1, 2, 0)),
         0.0f,
         0.9f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The corners of both planes are centred on x = 0, so the axis stays along y and each line
        // can be described by a single y.
        UsePostPerspectiveCorners({Vector3(-0.2f, 0, 0), Vector3(0.2f, 0, 0), Vector3(0.2f, 0, 0),
                                   Vector3(-0.2f, 0, 0), Vector3(-0.3f, c.aFarY[0], 0),
                                   Vector3(0.3f, c.aFarY[1], 0), Vector3(0.3f, c.aFarY[2], 0),
                                   Vector3(-0.3f, c.aFarY[3], 0)},
                                  c.oCasters);
        Fit const fit = ComputeFit();
        // Both ends of each line are checked, so a tilted line would fail too.
        EXPECT_NEAR(fit.t[2].y, c.fTopY, 1e-5f);
        EXPECT_NEAR(fit.t[3].y, c.fTopY, 1e-5f);
        EXPECT_NEAR(fit.t[0].y, c.fBaseY, 1e-5f);
        EXPECT_NEAR(fit.t[1].y, c.fBaseY, 1e-5f);
    }
}

// Runs the whole chain on random casters, lights and cameras. The base must land on the square's
// lower edge and the top on its upper edge.
TEST_F(ShadowTrapezoid, TheMatrixMapsTheTrapezoidOntoTheSquareForAnyView)
{
    // A fixed seed repeats the same sequence on each run, so a failing trial can be found again by
    // its number.
    std::mt19937 random(60);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int fitted = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        // Casters somewhere near the origin, lit from above at an angle.
        Vector3 const centre(unit(random) * 10.0f, unit(random) * 2.0f, unit(random) * 10.0f);
        // The absolute values keep the half sizes positive: 1 to 5 in x and z, 1 to 3 in y.
        Vector3 const half(1.0f + 4.0f * std::fabs(unit(random)), 1.0f + 2.0f * std::fabs(unit(random)),
                           1.0f + 4.0f * std::fabs(unit(random)));
        pShadows->GetCastersBoundingBox() = Box(centre - half, centre + half);
        Source &s = TheSource();
        s.iMethod = RendererShadowManager::kMethodCascaded;
        s.qRotation.SetAngles(-0.6f - 0.5f * std::fabs(unit(random)), unit(random) * Math::kPi, 0.0f);
        // qRotation turns world directions into the light's space, so its inverse takes the
        // light's forward axis, -Z, back into the world.
        s.vDirection = s.qRotation.GetInverse().TransformVector(Vector3(0, 0, -1));
        ASSERT_TRUE(pShadows->TSM_ComputeLightMatrices(0));

        // A camera 15 to 40 units from the casters, looking at them from a
        // random side.
        Quaternion look;
        look.SetAngles(unit(random) * 0.8f, unit(random) * Math::kPi, unit(random) * 0.5f);
        Vector3 const forward = look.TransformVector(Vector3(0, 0, -1));
        Vector3 const eye = centre - forward * (27.5f + 12.5f * unit(random));
        Matrix44 view;
        // Unlike the light's rotation, look turns camera axes into the world, so the view is given
        // its inverse.
        view.CreateTransfoInv(eye, look.GetInverse(), 1.0f);
        Matrix44 projection;
        projection.CreatePersp(0.6f, 0.45f, 0.5f, 100.0f, false);
        // The corner step that follows reads this frustum, so it has to be set up first.
        pShadows->GetCameraFrustum().Setup(projection * view);

        pShadows->TSM_ComputeViewFrustumPoints(0);
        Vector3 t[4];
        pShadows->TSM_ComputeLightPostPerspectiveTrapezoidal(0, nullptr, t[0], t[1], t[2], t[3]);
        ASSERT_TRUE(pShadows->TSM_ComputeLightTrapezoidalMatrix(0, nullptr));
        Matrix44 const &n = s.aTrapezoidMatrices[0];
        Vector3 const square[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0),
                                   Vector3(-1, 1, 0)};
        for (int k = 0; k < 4; ++k) {
            // TransformVector44 divides by w. Without that division, a matrix could not bring a
            // base and a top of different lengths to the same width.
            Vector3 const p = n.TransformVector44(Vector3(t[k].x, t[k].y, 0.0f));
            EXPECT_NEAR(p.x, square[k].x, 1e-3f) << k;
            EXPECT_NEAR(p.y, square[k].y, 1e-3f) << k;
        }
        // A failed ASSERT leaves the test at once, so this counts the trials that ran to their
        // end.
        ++fitted;
    }
    EXPECT_EQ(fitted, 200);
}

// TSM_IntersectLines returns the crossing point, while TSM_IntersectLinesBySlope writes it into
// its last argument. Both must agree on lines that cross.
TEST_F(ShadowTrapezoid, LineIntersections)
{
    struct Case
    {
        char const *sName;
        Vector3 a, b, p, q;
        Vector3 vExpected;
    };
    // The slanted lines are y = 1 + 2x and y = 4 - x, which meet at x = 1, y = 3. The vertical
    // line has no finite slope, yet both functions have to handle it.
    Case const cases[] = {
        {"crossing diagonals", Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0),
         Vector3(0.5f, 0.5f, 0)},
        {"a vertical line", Vector3(1, 0, 0), Vector3(1, 5, 0), Vector3(0, 2, 0), Vector3(3, 2, 0),
         Vector3(1, 2, 0)},
        {"slanted lines", Vector3(0, 1, 0), Vector3(2, 5, 0), Vector3(0, 4, 0), Vector3(4, 0, 0),
         Vector3(1, 3, 0)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Vector3 const crossing = RendererShadowManager::TSM_IntersectLines(c.a, c.b, c.p, c.q);
        EXPECT_NEAR(crossing.x, c.vExpected.x, 1e-5f);
        EXPECT_NEAR(crossing.y, c.vExpected.y, 1e-5f);
        Vector3 moved = c.a;
        RendererShadowManager::TSM_IntersectLinesBySlope(c.a, c.b, c.p, c.q, moved);
        EXPECT_NEAR(moved.x, c.vExpected.x, 1e-4f);
        EXPECT_NEAR(moved.y, c.vExpected.y, 1e-4f);
    }

    // Parallel legs meet nowhere: the origin stands in, with a warning.
    Vector3 const none = RendererShadowManager::TSM_IntersectLines(Vector3(0, 0, 0), Vector3(1, 1, 0),
                                                                   Vector3(0, 1, 0), Vector3(1, 2, 0));
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // Counted before the slope version is called, so the one line expected here comes from
    // TSM_IntersectLines.
    EXPECT_EQ(CountLines('W', LogCategory::kDebug, "prout"), 1);
    // A corner pushed along a parallel line stays where it was.
    Vector3 kept(7, 8, 0);
    RendererShadowManager::TSM_IntersectLinesBySlope(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
                                                     Vector3(1, 2, 0), kept);
    EXPECT_EQ(kept.x, 7.0f);
    EXPECT_EQ(kept.y, 8.0f);
}

// Methods 1 and 2 get a light camera, while 0 and 3 are refused with false. The table holds plain
// numbers so that it can include a value without a method.
TEST_F(ShadowTrapezoid, SingleMapLightCameras)
{
    Source &s = TheSource();
    struct Case
    {
        char const *sName;
        uint8_t iMethod;
        bool bMade;
    };
    Case const cases[] = {{"point-light face", 1, true},
                          {"directional light", 2, true},
                          {"no method", 0, false},
                          {"unknown method", 3, false}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        s.iMethod = c.iMethod;
        s.vPosition = Vector3(1, 2, 3);
        s.fRange = 40.0f;
        // The identity rotation looks down -Z, so it agrees with the direction set beside it.
        s.qRotation = Quaternion(0, 0, 0, 1);
        s.vDirection = Vector3(0, 0, -1);
        pShadows->GetCastersBoundingBox() = Box(Vector3(-2, -2, -2), Vector3(2, 2, 2));
        EXPECT_EQ(pShadows->TSM_ComputeLightMatrices(0), c.bMade);
    }

    // A directional light's field of view does not depend on the casters'
    // size; its depth range grows with them.
    s.iMethod = RendererShadowManager::kMethodCascaded;
    struct Size
    {
        float fHalf;
        Matrix44 oProjection;
    };
    Size sizes[] = {{1.0f, {}}, {10.0f, {}}};
    for (Size &size : sizes) {
        pShadows->GetCastersBoundingBox() =
            Box(Vector3(-size.fHalf, -size.fHalf, -size.fHalf), Vector3(size.fHalf, size.fHalf, size.fHalf));
        ASSERT_TRUE(pShadows->TSM_ComputeLightMatrices(0));
        // Copied, because the next size overwrites the source's matrix.
        size.oProjection = s.aLightProjectionMatrices[0];
        // The casters' centre lies straight ahead, inside the depth range.
        Vector3 const centre =
            size.oProjection.TransformVector44(s.aLightViewMatrices[0].TransformVector34(Vector3(0, 0, 0)));
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        EXPECT_GT(centre.z, -1.0f);
        EXPECT_LT(centre.z, 1.0f);
    }
    // m[0] and m[5] scale x and y, so equal values mean an equal field of view. m[14] depends on
    // the near and far distances and so changes with the casters' size.
    EXPECT_NEAR(sizes[0].oProjection.m[0], sizes[1].oProjection.m[0], 1e-4f);
    EXPECT_NEAR(sizes[0].oProjection.m[5], sizes[1].oProjection.m[5], 1e-4f);
    EXPECT_NE(sizes[0].oProjection.m[14], sizes[1].oProjection.m[14]);

    // A point-light face sees from the light out to its range.
    s.iMethod = RendererShadowManager::kMethodSingleMap;
    // The position (1, 2, 3), the range of 40 and the identity rotation still stand from the first
    // loop.
    ASSERT_TRUE(pShadows->TSM_ComputeLightMatrices(0));
    Vector3 const eye = s.aLightViewMatrices[0].TransformVector34(Vector3(1, 2, 3));
    EXPECT_NEAR(eye.Length(), 0.0f, 1e-5f);
    Matrix44 const &face = s.aLightProjectionMatrices[0];
    // Depth runs from -1 at a distance of 0.01, the near plane, to 1 at the light's range of 40.
    EXPECT_NEAR(face.TransformVector44(Vector3(0, 0, -40.0f)).z, 1.0f, 1e-4f);
    EXPECT_NEAR(face.TransformVector44(Vector3(0, 0, -0.01f)).z, -1.0f, 1e-4f);
}

} // namespace Tovarin::EngineCore
