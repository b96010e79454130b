/*
 * Checks a curve through or near a list of points, in four types, evaluated by a parameter from 0
 * to 1 that measures the share of the curve's length. The length and its tables are kept between
 * calls, so the tests ask for the length before and after an edit to see that it is worked out
 * anew. Points and type go in first, then Evaluate and GetLength are compared with values found by
 * hand or with general properties, such as even steps. Few, coincident or missing points must
 * still give a defined result.
 */
#include "foundation/Curve3.h"
#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace Tovarin::EngineCore;

using namespace FoundationTest;

namespace {

Curve3::Type const kAllTypes[] = {Curve3::Polyline, Curve3::BSpline, Curve3::Bezier, Curve3::CatmullRom};

Curve3 MakeCurve(Curve3::Type type, std::initializer_list<Vector3> points)
{
    Curve3 curve;
    curve.SetType(type);
    for (Vector3 const &p : points) {
        EXPECT_TRUE(curve.AddPoint(p));
    }
    return curve;
}

// The array behind a namespace-scope initializer_list lives as long as the list itself, so its
// iterators can be used in the tests.
std::initializer_list<Vector3> const kWiggle = {{0, 0, 0},  {1, 2, 0}, {3, 2, 1},
                                                {4, -1, 1}, {6, 0, 3}, {7, 1, 2}};

TEST(Curve3, FewPointsEvaluateTrivially)
{
    for (Curve3::Type type : kAllTypes) {
        Curve3 none = MakeCurve(type, {});
        EXPECT_EQ(none.Evaluate(0.3f), Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(none.GetLength(), 0.0f);
        Curve3 one = MakeCurve(type, {{1, 2, 3}});
        EXPECT_EQ(one.Evaluate(0.7f), Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(one.GetLength(), 0.0f);
        Curve3 two = MakeCurve(type, {{0, 0, 0}, {4, 2, 0}});
        // Two points form a straight line in all four types: a quarter of (4, 2, 0) is (1, 0.5,
        // 0).
        ExpectNear(two.Evaluate(0.25f), Vector3(1.0f, 0.5f, 0.0f));
        EXPECT_EQ(two.Evaluate(1.0f), Vector3(4.0f, 2.0f, 0.0f));
    }
}

TEST(Curve3, EveryTypeHitsItsEndPointsAndClampsItsParameter)
{
    for (Curve3::Type type : kAllTypes) {
        // Four points make one whole Bezier piece, while 3, 5 and 6 leave the last piece short of
        // controls. The curve must end at the last point all the same.
        for (size_t count : {3u, 4u, 5u, 6u}) {
            std::vector<Vector3> points(kWiggle.begin(), kWiggle.begin() + count);
            Curve3 curve;
            curve.SetType(type);
            for (Vector3 const &p : points) {
                curve.AddPoint(p);
            }
            ExpectNear(curve.Evaluate(0.0f), points.front());
            ExpectNear(curve.Evaluate(1.0f), points.back());
            EXPECT_EQ(curve.Evaluate(-0.5f), curve.Evaluate(0.0f)) << int(type) << " " << count;
            EXPECT_EQ(curve.Evaluate(2.0f), curve.Evaluate(1.0f)) << int(type) << " " << count;
            // NaN fails every ordered comparison, so a clamp written the other way round could let
            // it through. It must act as 0.
            EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), curve.Evaluate(0.0f));
        }
    }
}

TEST(Curve3, PolylineIsEvaluatedByArcLength)
{
    Curve3 curve = MakeCurve(Curve3::Polyline, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
    EXPECT_FLOAT_EQ(curve.GetLength(), 4.0f);
    // The length is 1 + 3 = 4, so 0.5 means 2 along: the whole first segment and 1 of the second.
    // Splitting the parameter evenly by segment would give the corner (1, 0, 0) instead.
    ExpectNear(curve.Evaluate(0.5f), Vector3(1.0f, 1.0f, 0.0f));
    ExpectNear(curve.Evaluate(0.125f), Vector3(0.5f, 0.0f, 0.0f));
    ExpectNear(curve.Evaluate(0.25f), Vector3(1.0f, 0.0f, 0.0f));
}

// Evenly spaced parameters give evenly spaced points along a spline whose
// pieces differ in length (the points are unevenly spaced).
TEST(Curve3, SplinesMoveEvenlyAlongTheCurve)
{
    for (Curve3::Type type : {Curve3::BSpline, Curve3::Bezier, Curve3::CatmullRom}) {
        Curve3 curve =
            MakeCurve(type, {{0, 0, 0}, {1, 0.5f, 0}, {4, 1, 0}, {5, 1.5f, 0}, {9, 2, 1}, {15, 0, 0}});
        // Also fills the length that each step below is measured against.
        float length = curve.GetLength();
        ASSERT_GT(length, 0.0f);
        constexpr int kSteps = 50;
        float total = 0.0f;
        Vector3 prev = curve.Evaluate(0.0f);
        for (int i = 1; i <= kSteps; ++i) {
            Vector3 cur = curve.Evaluate(static_cast<float>(i) / kSteps);
            float step = prev.DistTo(cur);
            // Chords are a little shorter than arcs; within 2 % of even.
            EXPECT_NEAR(step, length / kSteps, 0.02f * length / kSteps) << int(type) << " step " << i;
            total += step;
            prev = cur;
        }
        // Even steps alone could miss part of the curve, so the chords must also add up to nearly
        // the whole length.
        EXPECT_NEAR(total, length, 0.01f * length) << int(type);
    }
}

TEST(Curve3, BSplineStartsExactlyAtTheFirstPoint)
{
    // A B-spline need not pass through its control points, so meeting the first one is checked on
    // its own, to within 1e-6.
    Curve3 curve = MakeCurve(Curve3::BSpline, {{1, 1, 1}, {3, 5, 1}, {6, 1, 2}});
    ExpectNear(curve.Evaluate(0.0f), Vector3(1.0f, 1.0f, 1.0f), 1e-6f);
}

TEST(Curve3, BezierTailPieceRepeatsItsMissingControls)
{
    Curve3 curve = MakeCurve(Curve3::Bezier, {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}, {8, 0, 0}});
    float length = curve.GetLength();
    // The tail piece, with controls 3, 4, 4, 4, is the straight segment from
    // point 3 to point 4, so it is 4 long and ends the curve.
    float joint = (length - 4.0f) / length;
    ExpectNear(curve.Evaluate(joint), Vector3(4.0f, 0.0f, 0.0f), 1e-3f);
    for (float f : {0.25f, 0.5f, 0.75f}) {
        Vector3 p = curve.Evaluate(joint + (1.0f - joint) * f);
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
        // With controls 3, 4, 4, 4 the piece slows down towards its end in its own parameter.
        // Evenly spaced x values therefore come only from going by length, and the tolerance is
        // wider than for y.
        EXPECT_NEAR(p.x, 4.0f + 4.0f * f, 0.02f);
    }
    // The full first piece bulges towards its inner controls.
    EXPECT_GT(curve.Evaluate(joint * 0.5f).y, 2.0f);
}

TEST(Curve3, EditsKeepTheBoxAndInvalidateTheLength)
{
    Curve3 curve = MakeCurve(Curve3::Polyline, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
    EXPECT_EQ(curve.GetBoundingBox().GetMin(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(curve.GetBoundingBox().GetMax(), Vector3(1.0f, 3.0f, 0.0f));
    EXPECT_FLOAT_EQ(curve.GetLength(), 4.0f);

    // The moved point raises the box's top from y = 3 to 5 and lowers its z minimum to -2.
    curve.SetPointAt(2, Vector3(1.0f, 5.0f, -2.0f));
    EXPECT_EQ(curve.GetBoundingBox().GetMax(), Vector3(1.0f, 5.0f, 0.0f));
    EXPECT_EQ(curve.GetBoundingBox().GetMin(), Vector3(0.0f, 0.0f, -2.0f));
    // The second segment now runs from (1, 0, 0) to (1, 5, -2), which is sqrt(25 + 4) long.
    EXPECT_NEAR(curve.GetLength(), 1.0f + std::sqrt(29.0f), 1e-5f);

    curve.RemovePointAt(7); // out of range: nothing removed
    EXPECT_EQ(curve.GetPointCount(), 3u);
    EXPECT_NEAR(curve.GetLength(), 1.0f + std::sqrt(29.0f), 1e-5f);

    curve.RemovePointAt(2);
    EXPECT_EQ(curve.GetPointCount(), 2u);
    // The box shrinks back to y = 0, so it must be rebuilt from the points left; growing the old
    // one could not do this.
    EXPECT_EQ(curve.GetBoundingBox().GetMax(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(curve.GetLength(), 1.0f);

    curve.RemoveAllPoints();
    EXPECT_EQ(curve.GetPointCount(), 0u);
    EXPECT_TRUE(curve.GetBoundingBox().IsZero());
    EXPECT_EQ(curve.GetLength(), 0.0f);

    curve.AddPoint(Vector3(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(curve.GetBoundingBox().GetMin(), Vector3(5.0f, 5.0f, 5.0f)); // not grown from the zero box
}

TEST(Curve3, ChangingTheTypeKeepsTheTablesUntilInvalidated)
{
    Curve3 curve = MakeCurve(Curve3::Polyline, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
    EXPECT_FLOAT_EQ(curve.GetLength(), 4.0f);
    // Changing the type alone leaves the stored length at 4. A caller that wants the new shape
    // measured must call InvalidateArcLength afterwards.
    curve.SetType(Curve3::CatmullRom);
    EXPECT_FLOAT_EQ(curve.GetLength(), 4.0f);
    curve.InvalidateArcLength();
    EXPECT_NE(curve.GetLength(), 4.0f);
}

TEST(Curve3, CoincidentPointsHaveNoLengthAndEvaluateToTheLastPoint)
{
    for (Curve3::Type type : kAllTypes) {
        Curve3 curve = MakeCurve(type, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}});
        // With a total length of 0 there is nothing to divide the parameter by, so Evaluate must
        // give the point itself and not NaN.
        EXPECT_EQ(curve.GetLength(), 0.0f);
        for (float t : {0.0f, 0.3f, 1.0f}) {
            EXPECT_EQ(curve.Evaluate(t), Vector3(2.0f, 2.0f, 2.0f));
        }
    }
}

TEST(Curve3, CopiesOwnTheirPoints)
{
    Curve3 original = MakeCurve(Curve3::CatmullRom, kWiggle);
    // Fills the original's tables before the copies are made, so the copies are taken from a curve
    // that has already been measured.
    float length = original.GetLength();
    Curve3 copy;
    copy = original;
    Curve3 constructed(original);
    EXPECT_EQ(copy.GetType(), Curve3::CatmullRom);
    EXPECT_EQ(copy.GetPointCount(), original.GetPointCount());
    EXPECT_EQ(copy.Evaluate(0.4f), original.Evaluate(0.4f));
    // Moves the last point from x = 7 to 100 in one copy only. That copy must measure itself
    // again, while the original and the other copy keep their length.
    copy.SetPointAt(5, Vector3(100.0f, 0.0f, 0.0f));
    EXPECT_GT(copy.GetLength(), length + 50.0f);
    EXPECT_FLOAT_EQ(original.GetLength(), length);
    EXPECT_FLOAT_EQ(constructed.GetLength(), length);
    EXPECT_EQ(constructed.Evaluate(0.4f), original.Evaluate(0.4f));
}

} // namespace
