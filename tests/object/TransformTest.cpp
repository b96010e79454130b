#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace Tovarin::EngineCore::TransformTests {
namespace {

constexpr float kTolerance = 1e-5f;
constexpr auto kGlobal = Transform::kSpaceGlobal;
constexpr auto kParent = Transform::kSpaceParent;
constexpr auto kLocal = Transform::kSpaceLocal;

using Map = std::function<Vector3(Vector3 const &)>;

// One level's values, applied point by point: scale, shear, the rotation's
// turn, translation. Nothing here goes through Matrix44.
struct Level
{
    Vector3 t{0.0f, 0.0f, 0.0f};
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 s{1.0f, 1.0f, 1.0f};
    Vector3 h{0.0f, 0.0f, 0.0f};

    Vector3 Turn(Vector3 const &v) const { return Quaternion(q.x, q.y, q.z, -q.w).TransformVector(v); }
    // The matrix [[1, a, b + a c], [0, 1, c], [0, 0, 1]] of the shear (a, b, c).
    Vector3 Shear(Vector3 const &v) const
    {
        return Vector3(v.x + h.x * v.y + (h.y + h.x * h.z) * v.z, v.y + h.z * v.z, v.z);
    }
    Vector3 Linear(Vector3 const &v, bool r, bool sc) const
    {
        Vector3 w = Shear(sc ? v * s : v);
        return r ? Turn(w) : w;
    }
    Vector3 Apply(Vector3 const &v) const { return Linear(v, true, true) + t; }
    // One level's steps, each only when asked for.
    Vector3 Steps(Vector3 const &v, bool r, bool sc, bool sh) const
    {
        Vector3 w = sc ? v * s : v;
        w = sh ? Shear(w) : w;
        return r ? Turn(w) : w;
    }
    // The steps back, without the shear: off the translation, the turn undone
    // (the turn by the opposite rotation), divided by the scale.
    Vector3 StepsBack(Vector3 const &v, bool tr, bool r, bool sc) const
    {
        Vector3 w = tr ? v - t : v;
        w = r ? q.TransformVector(w) : w;
        return sc ? Vector3(w.x / s.x, w.y / s.y, w.z / s.z) : w;
    }
};

::testing::AssertionResult Near(Vector3 const &a, Vector3 const &b, float tolerance = kTolerance)
{
    float const scale = std::max(1.0f, std::max(b.Length(), a.Length()));
    if ((a - b).Length() <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Objects in a chain root -> middle -> leaf, each a group so that the next
// one can hang under it; the transforms are the objects' own.
class TransformChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (Object *&object : aObjects) {
            object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
            ASSERT_NE(object, nullptr);
        }
        ASSERT_TRUE(aObjects[0]->GetGroupAttributes()->AddSubObject(aObjects[1], false));
        ASSERT_TRUE(aObjects[1]->GetGroupAttributes()->AddSubObject(aObjects[2], false));
    }
    void TearDown() override
    {
        for (int i = 2; i >= 0; --i)
            aObjects[i]->Release();
    }

    Transform &At(int i) { return aObjects[i]->GetTransform(); }

    Level RandomLevel(bool withShear)
    {
        std::uniform_real_distribution<float> position(-5.0f, 5.0f), size(0.5f, 2.0f), slant(-0.3f, 0.3f),
            unit(-1.0f, 1.0f);
        Level level;
        level.t.Set(position(oRandom), position(oRandom), position(oRandom));
        level.q.Set(unit(oRandom), unit(oRandom), unit(oRandom), unit(oRandom)).Normalize();
        level.s.Set(size(oRandom), size(oRandom), size(oRandom));
        if (withShear)
            level.h.Set(slant(oRandom), slant(oRandom), slant(oRandom));
        return level;
    }

    void Assign(int i, Level const &level)
    {
        At(i).SetTranslation(level.t, kParent);
        At(i).SetRotation(level.q, kParent);
        At(i).SetScale(level.s);
        At(i).SetShear(level.h);
    }

    Vector3 RandomPoint()
    {
        std::uniform_real_distribution<float> position(-3.0f, 3.0f);
        return Vector3(position(oRandom), position(oRandom), position(oRandom));
    }

    std::mt19937 oRandom{20261213};
    Object *aObjects[3] = {};
};

// The leaf's five inheritance options in every combination, under a root and
// a middle level that inherit everything, against products of the levels'
// own values.
TEST_F(TransformChain, GlobalValuesMatchProductsOfTheLevelsForEveryInheritanceCombination)
{
    for (uint32_t combination = 0; combination < 32; ++combination) {
        bool const inhT = combination & 1, inhR = combination & 2, inhS = combination & 4;
        bool const affR = combination & 8, affS = combination & 16;
        for (int round = 0; round < 4; ++round) {
            Level const levels[3] = {RandomLevel(true), RandomLevel(true), RandomLevel(true)};
            for (int i = 0; i < 3; ++i)
                Assign(i, levels[i]);
            Transform &leaf = At(2);
            leaf.SetInheritsTranslation(inhT);
            leaf.SetInheritsRotation(inhR);
            leaf.SetInheritsScale(inhS);
            leaf.SetTranslationAffectedByParentRotation(affR);
            leaf.SetTranslationAffectedByParentScale(affS);

            Map const parentPoint = [&](Vector3 const &v) { return levels[0].Apply(levels[1].Apply(v)); };
            auto parentLinear = [&](Vector3 const &v, bool r, bool s) {
                return levels[0].Linear(levels[1].Linear(v, r, s), r, s);
            };
            Map const turn = [&](Vector3 const &v) {
                Vector3 w = levels[2].Turn(v);
                return inhR ? levels[0].Turn(levels[1].Turn(w)) : w;
            };
            Vector3 const position =
                inhT ? parentPoint(Vector3(0.0f, 0.0f, 0.0f)) + parentLinear(levels[2].t, affR, affS)
                     : levels[2].t;
            Map const global = [&](Vector3 const &v) {
                if (!inhS)
                    return position + turn(levels[2].Shear(v * levels[2].s));
                if (inhT && affR && affS)
                    return parentPoint(levels[2].Apply(v));
                return parentLinear(levels[2].Linear(v, true, true), true, true) + position;
            };

            SCOPED_TRACE(::testing::Message() << "combination " << combination << " round " << round);
            // Out of date: the getters compute from the values.
            EXPECT_TRUE(Near(leaf.GetTranslation(kGlobal), position));
            Quaternion rotation = leaf.GetRotation(kGlobal);
            EXPECT_TRUE(Near(Quaternion(rotation.x, rotation.y, rotation.z, -rotation.w)
                                 .TransformVector(Vector3(0.3f, -0.5f, 0.8f)),
                             turn(Vector3(0.3f, -0.5f, 0.8f))));

            leaf.Update();
            EXPECT_TRUE(Near(leaf.GetTranslation(kGlobal), position));
            rotation = leaf.GetRotation(kGlobal);
            Matrix44 const &matrix = leaf.GetGlobalMatrix();
            Matrix44 const &inverse = leaf.GetGlobalMatrixInv();
            for (int k = 0; k < 3; ++k) {
                Vector3 const v = RandomPoint();
                EXPECT_TRUE(Near(matrix.TransformVector34(v), global(v)));
                EXPECT_TRUE(Near(inverse.TransformVector34(matrix.TransformVector34(v)), v, 1e-4f));
                Vector3 converted = v;
                leaf.LocalToGlobal(converted, true, true, true, true);
                EXPECT_TRUE(Near(converted, global(v)));
                EXPECT_TRUE(Near(
                    Quaternion(rotation.x, rotation.y, rotation.z, -rotation.w).TransformVector(v), turn(v)));
            }
            EXPECT_TRUE(Near(leaf.GetXAxis(kGlobal), turn(Vector3(1.0f, 0.0f, 0.0f))));
            EXPECT_TRUE(Near(leaf.GetZAxis(kGlobal), turn(Vector3(0.0f, 0.0f, 1.0f))));
        }
    }
}

// With every option on, the step-by-step conversions of an out-of-date chain
// and the cached matrices agree with the product, and going back to local
// space (no shear, which is not undone) returns the point.
TEST_F(TransformChain, ConversionsOfAnOutOfDateChainMatchTheProductAndInvert)
{
    for (int round = 0; round < 20; ++round) {
        bool const shear = round % 2 == 0;
        Level const levels[3] = {RandomLevel(shear), RandomLevel(shear), RandomLevel(shear)};
        for (int i = 0; i < 3; ++i)
            Assign(i, levels[i]);
        Vector3 const v = RandomPoint();
        Vector3 const expected = levels[0].Apply(levels[1].Apply(levels[2].Apply(v)));
        Transform &leaf = At(2);
        ASSERT_FALSE(leaf.IsUpToDate());
        Vector3 converted = v;
        leaf.LocalToGlobal(converted, true, true, true, true);
        EXPECT_TRUE(Near(converted, expected)) << "round " << round;
        Vector3 direction = v;
        leaf.LocalToGlobal(direction, false, true, true, true);
        EXPECT_TRUE(
            Near(direction, levels[0].Linear(levels[1].Linear(levels[2].Linear(v, true, true), true, true),
                                             true, true)));
        if (!shear) {
            leaf.GlobalToLocal(converted, true, true, true, true);
            EXPECT_TRUE(Near(converted, v, 1e-4f)) << "round " << round;
            Sphere sphere(v, 0.0f);
            leaf.LocalToGlobal(sphere);
            EXPECT_TRUE(Near(sphere.GetCenter(), expected));
        }
    }
}

// Conversions asked for only some of the steps leave the others out at
// every level, whether the levels above hold their matrices up to date or
// not: all of them out of date, the two above the leaf up to date, all up to
// date.
TEST_F(TransformChain, ConversionsOfSomeStepsLeaveTheOthersOutAtEveryLevel)
{
    for (int state = 0; state < 3; ++state) {
        for (uint32_t steps = 0; steps < 16; ++steps) {
            bool const t = steps & 1, r = steps & 2, s = steps & 4, h = steps & 8;
            Level const levels[3] = {RandomLevel(true), RandomLevel(true), RandomLevel(true)};
            for (int i = 0; i < 3; ++i)
                Assign(i, levels[i]);
            if (state == 1) {
                At(1).Update();
                Assign(2, levels[2]);
                ASSERT_TRUE(At(1).IsUpToDate());
                ASSERT_FALSE(At(2).IsUpToDate());
            } else if (state == 2)
                At(2).Update();
            SCOPED_TRACE(::testing::Message() << "state " << state << " steps " << steps);

            Vector3 const v = RandomPoint();
            Vector3 const position = levels[0].Apply(levels[1].Apply(levels[2].t));
            Vector3 expected =
                levels[0].Steps(levels[1].Steps(levels[2].Steps(v, r, s, h), r, s, h), r, s, h);
            if (t)
                expected += position;
            Vector3 converted = v;
            At(2).LocalToGlobal(converted, t, r, s, h);
            EXPECT_TRUE(Near(converted, expected));

            Vector3 back = v;
            At(2).GlobalToLocal(back, t, r, s, h);
            Vector3 const undone =
                levels[2].StepsBack(levels[1].StepsBack(levels[0].StepsBack(v, t, r, s), t, r, s), t, r, s);
            EXPECT_TRUE(Near(back, undone, 1e-4f));

            // An axis worked out through the chain while the leaf is out of
            // date: turned and sheared at every level, never scaled.
            if (state < 2) {
                Vector3 const unit(1.0f, 0.0f, 0.0f);
                EXPECT_TRUE(Near(At(2).GetXAxis(kGlobal),
                                 levels[0].Steps(levels[1].Steps(levels[2].Steps(unit, true, false, true),
                                                                 true, false, true),
                                                 true, false, true)));
            }
        }
    }

    // Back to the local space of a leaf that keeps its own scale: off its
    // global position, the turns above it undone, never the scales above it.
    for (uint32_t steps = 0; steps < 8; ++steps) {
        bool const t = steps & 1, r = steps & 2, s = steps & 4;
        Level const levels[3] = {RandomLevel(false), RandomLevel(false), RandomLevel(false)};
        for (int i = 0; i < 3; ++i)
            Assign(i, levels[i]);
        At(2).SetInheritsScale(false);
        SCOPED_TRACE(::testing::Message() << "own scale, steps " << steps);
        Vector3 const v = RandomPoint();
        Vector3 const position = levels[0].Apply(levels[1].Apply(levels[2].t));
        Vector3 expected = t ? v - position : v;
        expected = levels[1].StepsBack(levels[0].StepsBack(expected, false, r, false), false, r, false);
        // On its own translation and off it again: only its turn and scale.
        expected = levels[2].StepsBack(expected, false, r, s);
        Vector3 back = v;
        At(2).GlobalToLocal(back, t, r, s, true);
        EXPECT_TRUE(Near(back, expected, 1e-4f));
        At(2).SetInheritsScale(true);
    }
}

// A level that does not inherit its parent's rotation ends the conversion
// of a direction: nothing above it turns, scales or shears it.
TEST_F(TransformChain, DirectionsStopAtALevelThatKeepsItsOwnRotation)
{
    for (int round = 0; round < 4; ++round) {
        Level const levels[3] = {RandomLevel(true), RandomLevel(true), RandomLevel(true)};
        for (int i = 0; i < 3; ++i)
            Assign(i, levels[i]);
        At(1).SetInheritsRotation(false);
        ASSERT_FALSE(At(2).IsUpToDate());
        Vector3 const v = RandomPoint();
        Vector3 direction = v;
        At(2).LocalToGlobal(direction, false, true, true, true);
        EXPECT_TRUE(Near(direction, levels[1].Linear(levels[2].Linear(v, true, true), true, true))) << round;
    }
}

TEST_F(TransformChain, GoingBackToLocalSpaceUndoesAChildThatKeepsItsOwnScale)
{
    for (bool inheritsRotation : {true, false}) {
        Level const levels[3] = {RandomLevel(false), RandomLevel(false), RandomLevel(false)};
        for (int i = 0; i < 3; ++i)
            Assign(i, levels[i]);
        At(2).SetInheritsScale(false);
        At(2).SetInheritsRotation(inheritsRotation);
        At(2).Update();
        Vector3 const v = RandomPoint();
        Vector3 converted = v;
        At(2).LocalToGlobal(converted, true, true, true, true);
        At(2).GlobalToLocal(converted, true, true, true, true);
        EXPECT_TRUE(Near(converted, v, 1e-4f)) << inheritsRotation;
    }
}

TEST_F(TransformChain, GlobalSettersLandOnTheGlobalValuesAskedFor)
{
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i)
            Assign(i, RandomLevel(false));
        Transform &leaf = At(2);
        Vector3 const target = RandomPoint();
        leaf.SetTranslation(target, kGlobal);
        EXPECT_TRUE(Near(leaf.GetTranslation(kGlobal), target));

        Quaternion wanted = RandomLevel(false).q;
        leaf.SetRotation(wanted, kGlobal);
        leaf.Update();
        EXPECT_TRUE(Near(leaf.GetXAxis(kGlobal), Level{{}, wanted}.Turn(Vector3(1.0f, 0.0f, 0.0f))));

        // A global turn composes in front of the global rotation.
        Quaternion const before = leaf.GetRotation(kGlobal);
        Quaternion const turn = RandomLevel(false).q;
        leaf.Rotate(turn, kGlobal);
        leaf.Update();
        Quaternion const expected = turn * before;
        Vector3 const probe(0.2f, 0.7f, -0.4f);
        EXPECT_TRUE(Near(Level{{}, leaf.GetRotation(kGlobal)}.Turn(probe), Level{{}, expected}.Turn(probe)));
    }
}

TEST_F(TransformChain, TargetingPointsTheForwardAxisAtThePointWithUpInPlace)
{
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i)
            Assign(i, RandomLevel(false));
        Transform &leaf = At(2);
        Vector3 const point = RandomPoint() * 4.0f;
        Vector3 const up(0.0f, 1.0f, 0.0f);
        leaf.Target(point, up, 1.0f, kGlobal);
        leaf.Update();
        Vector3 const d = (point - leaf.GetTranslation(kGlobal)).Normalized();
        EXPECT_TRUE(Near(leaf.GetDirection(kGlobal), d));
        EXPECT_NEAR(leaf.GetXAxis(kGlobal).DotProduct(up), 0.0f, kTolerance);
        EXPECT_GT(leaf.GetYAxis(kGlobal).DotProduct(up), 0.0f);
    }
    // The cases that change nothing, and an up vector along the view.
    Transform &leaf = At(2);
    leaf.Update();
    Quaternion const kept = leaf.GetRotation(kParent);
    Vector3 const here = leaf.GetTranslation(kGlobal);
    leaf.Target(here, Vector3(0.0f, 1.0f, 0.0f), 1.0f, kGlobal);
    leaf.Target(here + Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 1.0f, kGlobal);
    leaf.Target(here + Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), -0.5f, kGlobal);
    EXPECT_TRUE(leaf.GetRotation(kParent).IsEqualTo(kept, 0.0f + 1e-9f));
    leaf.Target(here + Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 1.0f, kGlobal);
    leaf.Update();
    EXPECT_TRUE(Near(leaf.GetDirection(kGlobal), Vector3(0.0f, 1.0f, 0.0f)));
}

TEST_F(TransformChain, RotatingAboutAPivotTurnsOnlyTheTranslation)
{
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.2f);
    for (int i = 0; i < 3; ++i)
        Assign(i, RandomLevel(false));
    Transform &leaf = At(2);
    Vector3 const pivot(1.0f, 2.0f, -1.0f);
    Quaternion const rotation = leaf.GetRotation(kParent);

    Vector3 const before = leaf.GetTranslation(kParent);
    leaf.RotateAround(pivot, turn, kParent);
    EXPECT_TRUE(Near(leaf.GetTranslation(kParent), pivot + turn.TransformVector(before - pivot)));
    EXPECT_NEAR(leaf.GetTranslation(kParent).DistTo(pivot), before.DistTo(pivot), kTolerance);

    // Global: the same turn about the parent's axes carried to global space.
    Vector3 const start = leaf.GetTranslation(kParent);
    leaf.RotateAround(pivot, turn, kGlobal);
    Quaternion const g = At(1).GetRotation(kGlobal);
    Quaternion const carried = g * turn * Quaternion(g.x, g.y, g.z, -g.w);
    EXPECT_TRUE(Near(leaf.GetTranslation(kParent), pivot + carried.TransformVector(start - pivot)));
    EXPECT_TRUE(leaf.GetRotation(kParent).IsEqualTo(rotation, 1e-9f));
}

// Moving the leaf from the middle level to the root keeps where it is and
// how it is turned.
TEST_F(TransformChain, ReparentingThatKeepsTheGlobalPoseKeepsIt)
{
    for (int round = 0; round < 10; ++round) {
        Level levels[3] = {RandomLevel(false), RandomLevel(false), RandomLevel(false)};
        // Parents scale uniformly: a non-uniform parent scale under a turn
        // is not a scale of the child.
        for (int i = 0; i < 2; ++i)
            levels[i].s = Vector3(levels[i].s.x);
        for (int i = 0; i < 3; ++i)
            Assign(i, levels[i]);
        Object *leaf = aObjects[2];
        leaf->Update(true);
        Matrix44 const before = leaf->GetTransform().GetGlobalMatrix();
        leaf->AddRef();
        ASSERT_TRUE(aObjects[1]->GetGroupAttributes()->RemoveSubObject(leaf, true));
        ASSERT_TRUE(aObjects[0]->GetGroupAttributes()->AddSubObject(leaf, true));
        leaf->Release();
        leaf->GetTransform().Update();
        Matrix44 const &after = leaf->GetTransform().GetGlobalMatrix();
        for (int k = 0; k < 3; ++k) {
            Vector3 const v = RandomPoint();
            EXPECT_TRUE(Near(after.TransformVector34(v), before.TransformVector34(v), 1e-4f)) << round;
        }
        // Back under the middle level for the next round.
        leaf->AddRef();
        aObjects[0]->GetGroupAttributes()->RemoveSubObject(leaf, false);
        aObjects[1]->GetGroupAttributes()->AddSubObject(leaf, false);
        leaf->Release();
    }
}

TEST(Transform, EdgeCasesOfTheValuesAndSpaces)
{
    Transform transform;
    EXPECT_FALSE(transform.IsUpToDate());
    EXPECT_TRUE(transform.InheritsTranslation() && transform.InheritsRotation() &&
                transform.InheritsScale() && transform.TranslationAffectedByParentRotation() &&
                transform.TranslationAffectedByParentScale());
    EXPECT_TRUE(transform.HasTranslation(kGlobal));
    EXPECT_FALSE(transform.HasTranslation(kLocal));

    transform.SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParent);
    transform.Rotate(Vector3(0.0f, 1.0f, 0.0f), 0.7f, kParent);
    EXPECT_EQ(transform.GetTranslation(kLocal), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(transform.GetRotation(kLocal).IsNeutral());

    // A point on the translation comes back as zero before any turn or scale.
    transform.SetScale(Vector3(2.0f, 3.0f, 4.0f));
    Vector3 point(1.0f, 2.0f, 3.0f);
    transform.ParentToLocal(point, true, true, true, true);
    EXPECT_EQ(point, Vector3(0.0f, 0.0f, 0.0f));

    struct Case
    {
        float t;
        Vector3 expected;
    } const cases[] = {{2.0f, {3.0f, 3.0f, 3.0f}}, {-1.0f, {1.0f, 1.0f, 1.0f}}, {0.5f, {2.0f, 2.0f, 2.0f}}};
    for (Case const &c : cases) {
        transform.InterpolateTranslation(Vector3(1.0f), Vector3(3.0f), kParent, c.t);
        EXPECT_EQ(transform.GetTranslation(kParent), c.expected) << c.t;
    }

    Ray3 ray(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f));
    transform.LocalToGlobal(ray);
    EXPECT_EQ(ray.GetOrigin(), Vector3(1.0f, 2.0f, 3.0f));
    Sphere sphere(Vector3(1.0f, 1.0f, 1.0f), 2.0f);
    transform.ParentToLocal(sphere);
    EXPECT_EQ(sphere.GetCenter(), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sphere.GetRadius(), 2.0f);

    // A space that is none of the three moves a transform without parent in
    // its parent's space (the global branch needs a parent).
    Transform lone;
    lone.Translate(Vector3(1.0f, 2.0f, 3.0f), static_cast<Transform::Space>(3));
    EXPECT_EQ(lone.GetTranslation(kParent), Vector3(1.0f, 2.0f, 3.0f));
}

} // namespace
} // namespace Tovarin::EngineCore::TransformTests
