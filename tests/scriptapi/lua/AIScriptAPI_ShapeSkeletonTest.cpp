/*
 * Runs short Lua snippets that call the shape package and compares the lines they record with
 * expected texts, then reads the skinning data, curves and bounding-volume state directly in C++.
 * Objects are created first and scripts reach them by creation order as obj(0), obj(1) and so on.
 * The skeleton tests share one mesh with a two-joint skeleton, while poses belong to the single
 * objects; the curve tests start from plain objects without a mesh. Lua globals, overrides and
 * curves last from one Run to the next within a test, so many checks depend on the calls before
 * them.
 */
#include "tests/scriptapi/lua/ShapePackageFixture.h"
#include "tests/scriptapi/ShapeTestSupport.h"

#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "scriptapi/ops/ObjectOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AIScriptAPI_ShapeSkeletonTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// Objects showing a mesh whose skeleton is a root "hips" with a child
// "leg" one unit below it.
class ShapeSkeleton : public ShapePackageFixture
{
protected:
    // The base set-up goes first because the mesh and the kernel used below come from it. One mesh
    // serves the whole test: objects made later share its skeleton, yet posing one of them leaves
    // the others at rest.
    void SetUp() override
    {
        ShapePackageFixture::SetUp();
        iMesh = NewMesh();
        auto *skeleton = static_cast<GFXSkeleton *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeSkeleton));
        // A fatal failure inside SetUp makes googletest skip the test body, so no test runs on a
        // mesh without a skeleton.
        ASSERT_NE(skeleton, nullptr);
        ShapeTestSupport::MakeHipsAndLeg(skeleton);
        aMeshes[iMesh]->SetSkeleton(skeleton);
        // Gives back the reference received from the factory, after the mesh has been handed the
        // skeleton. Releasing it earlier could destroy the skeleton before anything else held it.
        skeleton->Release();
    }

    // A shape object showing the skinned mesh; its index for obj(i).
    size_t NewSkinnedObject()
    {
        size_t const o = NewObject(Object::kTypeShape);
        EXPECT_TRUE(aObjects[o]->GetShapeAttributes()->CreateMeshInstance(aMeshes[iMesh]));
        // The tests dereference Data(o) without looking, so the check sits here. It is an EXPECT
        // because the ASSERT macros return without a value and can't be used in a function that
        // returns one.
        EXPECT_NE(Data(o), nullptr);
        return o;
    }
    GFXSkinningData *Data(size_t o) const { return ShapeSkeletonOps::GetSkinningData(aObjects[o]); }
    unsigned char JointIndex(size_t o, char const *name) const
    {
        // Zero is also the index of a real joint, so a name that isn't found would quietly point
        // at the first joint; the expectation below is what reports it.
        unsigned char index = 0;
        EXPECT_TRUE(Data(o)->GetSkeleton()->GetJointIndex(String(name), index));
        return index;
    }

    size_t iMesh = 0;
};

using ShapeSkeletonClones = ShapeSkeleton;

// Seven significant digits hide the last bits of float rounding, so a sum such as -1 + 2 can be
// compared as the text "1". A negative zero would still print as "-0".
std::string SkeletonText(Vector3 const &v)
{
    char text[96];
    // A float printed this way takes at most 13 characters, as in -1.234567e-38, so three of them
    // with two spaces and the terminator need 42 of the 96 bytes.
    std::snprintf(text, sizeof(text), "%.7g %.7g %.7g", double(v.x), double(v.y), double(v.z));
    return text;
}
using ShapeCurve = ShapePackageFixture;

} // namespace

// The rows of the joint and curve entries, at their places after the
// mesh entries; the older joint setters carry flag 1.
TEST_F(ShapeSkeleton, RowsSitAtTheirPlaces)
{
    ScriptAPIPackage &package = AIScriptAPI_Shape::GetPackage();
    // Fatal, because the lookups below use fixed indexes up to 122 and must not run on a shorter
    // table.
    ASSERT_EQ(package.GetFunctionCount(), 129u);
    struct Row
    {
        uint32_t iIndex;
        char const *sName;
        uint32_t iFlags;
    };
    // A sample from several stretches of the table. Inserting or removing an entry ahead of one of
    // these moves it off its index, so a changed order shows up even when the total stays at 129.
    Row const rows[] = {{91, "overrideSkeletonJointTranslation", 0},
                        {100, "getSkeletonJointParentJointName", 0},
                        {102, "addSkeletonCloneModifier", 0},
                        {103, "addCurve", 0},
                        {117, "evaluateCurve", 0},
                        {118, "getCurveLength", 0},
                        {119, "setSkeletonJointTranslation", 1},
                        {122, "setSkeletonJointScale", 1}};
    for (Row const &row : rows) {
        EXPECT_STREQ(package.GetFunctionAt(row.iIndex)->pName, row.sName);
        EXPECT_EQ(package.GetFunctionAt(row.iIndex)->iFlags, row.iFlags) << row.sName;
    }
    // Two entries lead to the same native function: the older name at 122 and the entry at 94. A
    // change to that function therefore reaches scripts through both.
    EXPECT_EQ(package.GetFunctionAt(122)->pFunction, package.GetFunctionAt(94)->pFunction);
    EXPECT_STREQ(
        package.GetFunctionAt(102)->pNote,
        "Call this function to link the transformations of the skeleton attached to the object with the "
        "ones of the specified master object.");
}

// A translation override pulls the joint toward its target by the factor,
// kept within [0, 1]; factor 0 ends it. Targets and readings go through the
// object's transform.
TEST_F(ShapeSkeleton, TranslationOverridesPullTheJointByTheFactor)
{
    size_t const o = NewSkinnedObject();
    struct Case
    {
        char const *sFactor;
        char const *sLeg;
    };
    // The leg sits at (0, -1, 0); the target is (3, 4, 5).
    Case const cases[] = {{"1", "3 4 5"},  {"2", "3 4 5"},   {"0.5", "1.5 1.5 2.5"},
                          {"0", "0 -1 0"}, {"-1", "0 -1 0"}, {"0/0", "0 -1 0"}};
    // The cases run on one object without a reset, which shows that an override replaces the
    // previous one and starts from the rest pose. With factor 0.5 the leg goes from (0, -1, 0)
    // halfway to (3, 4, 5): y is -1 + 0.5 x 5 = 1.5, although the case before had left it on the
    // target. The last case passes NaN (0/0), which counts as factor 0.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sFactor);
        std::string const code =
            std::string("shape.overrideSkeletonJointTranslation(obj(0), 'leg', 3, 4, 5, 2, ") + c.sFactor +
            ") record(shape.getSkeletonJointTranslation(obj(0), 'leg', 2))";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sLeg}));
    }
    // From here the spaces differ: the leg rests at (0, -1, 0) in the object's space, so space 0
    // reads (5, -1, 0). Space 1 gives the same for this object, and the unknown value 7 reads like
    // space 2. The target (5, 2, 0) given in space 0 is stored as (0, 2, 0), which the two last
    // readings show from both sides.
    ObjectOps::SetTranslation(aObjects[o], Vector3(5.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    EXPECT_EQ(Run(R"(
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 0))
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 1))
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 7))
        shape.overrideSkeletonJointTranslation(obj(0), 'leg', 5, 2, 0, 0, 1)
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 2))
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 0))
    )"),
              Texts({"5 -1 0", "5 -1 0", "0 -1 0", "0 2 0", "5 2 0"}));
}

// The same target and factor again leave the pose as it is: no
// recomputation takes in what changed meanwhile.
TEST_F(ShapeSkeleton, AnUnchangedOverrideRecomputesNothing)
{
    size_t const o = NewSkinnedObject();
    unsigned char const hips = JointIndex(o, "hips");
    Run("shape.overrideSkeletonJointTranslation(obj(0), 'leg', 3, 4, 5, 2, 0.5)");
    // A probe for recomputation: the relative value of the root is changed directly in the
    // skinning data, and its absolute translation shows 7 only after the pose has been worked out
    // again.
    Data(o)->SetJointRelativeTranslationAt(hips, Vector3(0.0f, 7.0f, 0.0f));
    Run("shape.overrideSkeletonJointTranslation(obj(0), 'leg', 3, 4, 5, 2, 0.5)");
    // Still at the origin, so the second call, with equal target and factor, stopped before
    // recomputing.
    EXPECT_EQ(Data(o)->GetJointAbsoluteTranslationAt(hips), Vector3(0.0f, 0.0f, 0.0f));
    // Nor do the getters: they read under a read lock, which never
    // recomputes, and leave the data unlocked.
    struct Case
    {
        char const *sGetter;
        char const *sRead;
    };
    Case const getters[] = {{"getSkeletonJointTranslation", "0 0 0"}, {"getSkeletonJointXAxis", "1 0 0"}};
    for (Case const &g : getters) {
        SCOPED_TRACE(g.sGetter);
        // Set again before each getter so that a pending change is there to be picked up. The
        // translation getter would then show 7; the x axis can't show a shift, which is why the
        // absolute translation is read once more after the loop.
        Data(o)->SetJointRelativeTranslationAt(hips, Vector3(0.0f, 7.0f, 0.0f));
        std::string const code = std::string("record(shape.") + g.sGetter + "(obj(0), 'hips', 2))";
        EXPECT_EQ(Run(code.c_str()), Texts({g.sRead}));
    }
    EXPECT_EQ(Data(o)->GetJointAbsoluteTranslationAt(hips), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Data(o)->GetLockMode(), GFXSkinningData::kLockModeNone);
    // A factor of 0.25 instead of 0.5 counts as a change even with the same target. The
    // recomputation it causes also takes in the pending root translation, which proves that the
    // probe was really waiting.
    Run("shape.overrideSkeletonJointTranslation(obj(0), 'leg', 3, 4, 5, 2, 0.25)");
    EXPECT_EQ(Data(o)->GetJointAbsoluteTranslationAt(hips), Vector3(0.0f, 7.0f, 0.0f));
}

// Rotation overrides from angles or a script quaternion (normalised), read
// back as angles and axes.
TEST_F(ShapeSkeleton, RotationOverridesAreReadAsAnglesAndAxes)
{
    NewSkinnedObject();
    EXPECT_EQ(Run(R"(
        -- -0 reads as 0.
        function plain(x, y, z) return x + 0, y + 0, z + 0 end
        record(plain(shape.getSkeletonJointRotation(obj(0), 'leg', 2)))
        record(shape.getSkeletonJointXAxis(obj(0), 'leg', 2))
        record(shape.getSkeletonJointYAxis(obj(0), 'leg', 2))
        record(shape.getSkeletonJointZAxis(obj(0), 'leg', 2))
    )"),
              Texts({"0 0 0", "1 0 0", "0 1 0", "0 0 1"}));
    // Compares numbers instead of text because angles come back with rounding errors. The values
    // start at 1e9, so a line that doesn't parse, such as one made of nils, fails instead of
    // matching zeros. Parsing is done for three wanted values.
    auto near = [](std::string const &line, std::vector<double> const &want) {
        std::vector<double> got(want.size(), 1e9);
        if (want.size() == 3)
            std::sscanf(line.c_str(), "%lf %lf %lf", &got[0], &got[1], &got[2]);
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4) << line;
    };
    // 90 degrees about y turns x onto -z and z onto x.
    Texts lines = Run(R"(
        shape.overrideSkeletonJointRotation(obj(0), 'leg', 0, 90, 0, 2, 1)
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 2))
        record(shape.getSkeletonJointXAxis(obj(0), 'leg', 2))
        record(shape.getSkeletonJointZAxis(obj(0), 'leg', 2))
        shape.overrideSkeletonJointRotation(obj(0), 'leg', 0, 90, 0, 2, 0.5)
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 2))
    )");
    // Fatal, since the lines are indexed next and a script that stopped early would leave fewer of
    // them.
    ASSERT_EQ(lines.size(), 4u);
    near(lines[0], {0.0, 90.0, 0.0});
    near(lines[1], {0.0, 0.0, -1.0});
    near(lines[2], {1.0, 0.0, 0.0});
    // Half of the 90 degrees, measured from the rest pose: the full override already in place
    // isn't the starting point, or the reading would have stayed at 90.
    near(lines[3], {0.0, 45.0, 0.0});
    // (0, 0, 0, 2) is the identity once normalised; a doubled quarter turn
    // about x is a quarter turn.
    lines = Run(R"(
        shape.overrideSkeletonJointRotationQuaternion(obj(0), 'leg', 0, 0, 0, 2, 2, 1)
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 2))
        shape.overrideSkeletonJointRotationQuaternion(obj(0), 'leg', 1.4142136, 0, 0, 1.4142136, 2, 1)
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 2))
        record(shape.getSkeletonJointYAxis(obj(0), 'leg', 2))
    )");
    // The scalar part comes fourth. A quarter turn about x is (0.7071, 0, 0, 0.7071), and the
    // script passes twice that, a quaternion of length 2; without normalising, the result would
    // not be a pure rotation of 90 degrees.
    ASSERT_EQ(lines.size(), 3u);
    near(lines[0], {0.0, 0.0, 0.0});
    near(lines[1], {90.0, 0.0, 0.0});
    near(lines[2], {0.0, 0.0, 1.0});
}

// A global target rotation is the object's own turn undone; a global
// reading adds it again.
TEST_F(ShapeSkeleton, RotationsAreConvertedThroughTheObjectsTurn)
{
    size_t const o = NewSkinnedObject();
    // Turning the object separates the spaces for rotations: the leg keeps its rest pose in the
    // object's space but faces along the object's turn in global space.
    ObjectOps::SetRotation(aObjects[o], ObjectOps::EulerRotation(Vector3(0.0f, 90.0f, 0.0f)),
                           ObjectOps::kGlobalSpace);
    Texts const lines = Run(R"(
        record(shape.getSkeletonJointXAxis(obj(0), 'leg', 0))
        shape.overrideSkeletonJointRotation(obj(0), 'leg', 0, 90, 0, 0, 1)
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 2))
        record(shape.getSkeletonJointRotation(obj(0), 'leg', 0))
    )");
    ASSERT_EQ(lines.size(), 3u);
    // The nines can't pass the first checks, so a first line that fails to parse is noticed.
    double v[3] = {9, 9, 9};
    std::sscanf(lines[0].c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    EXPECT_NEAR(v[0], 0.0, 1e-5);
    EXPECT_NEAR(v[2], -1.0, 1e-5);
    std::sscanf(lines[1].c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    // The target was 90 degrees in global space and the object supplies those 90 itself, so the
    // joint's own share is 90 - 90 = 0. The next reading adds the object's turn back and returns
    // to 90.
    EXPECT_NEAR(v[1], 0.0, 1e-3) << "no turn left in the object's space";
    std::sscanf(lines[2].c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    EXPECT_NEAR(v[1], 90.0, 1e-3);
}

// Each override argument reaches its place: the space (argument 6, or 7
// after a quaternion) and the factor after it, with the object moved to
// (5, 0, 0) and turned 90 degrees about y, so that a target read in the
// wrong space lands elsewhere. Readings go through their own space
// argument, and a missing joint gives three nils.
TEST_F(ShapeSkeleton, OverrideArgumentsReachTheirPlaces)
{
    size_t const o = NewSkinnedObject();
    ObjectOps::SetTranslation(aObjects[o], Vector3(5.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    ObjectOps::SetRotation(aObjects[o], ObjectOps::EulerRotation(Vector3(0.0f, 90.0f, 0.0f)),
                           ObjectOps::kGlobalSpace);
    // Rounds to three decimals so that the results can be compared as text: 89.99996 becomes 90,
    // and -0.00001 becomes 0. Lua's % rounds toward minus infinity, so negative values work too:
    // -1 gives k = -999.5, then -1000 / 1000. The function is a global, which is how the later Run
    // calls in the loop still find it.
    Run(R"(
        function r(x, y, z)
            local function one(v)
                local k = v * 1000 + 0.5
                return (k - k % 1) / 1000 + 0
            end
            return one(x), one(y), one(z)
        end
    )");
    struct Case
    {
        char const *sCode;
        char const *sRecorded;
    };
    // The order matters, as overrides stay in place from case to case: the x axis reading relies
    // on the 90 degree override just before it. The translation target (5, 2, 0) is given in space
    // 2; taken as global it would read back as (0, 2, 0), since the object itself stands at x = 5.
    // In the last case select('#') counts the returned values, so three nils give 3 where no
    // result at all would give 0.
    Case const cases[] = {
        // Without an override the leg's turn read in the parent's space is
        // the object's own.
        {"record(r(shape.getSkeletonJointRotation(obj(0), 'leg', 1)))", "0 90 0"},
        {"shape.overrideSkeletonJointTranslation(obj(0), 'leg', 5, 2, 0, 2, 1) "
         "record(r(shape.getSkeletonJointTranslation(obj(0), 'leg', 2)))",
         "5 2 0"},
        {"shape.overrideSkeletonJointRotation(obj(0), 'leg', 0, 90, 0, 2, 1) "
         "record(r(shape.getSkeletonJointRotation(obj(0), 'leg', 2)))",
         "0 90 0"},
        // The leg's x axis in the object's space: x turned onto -z.
        {"record(r(shape.getSkeletonJointXAxis(obj(0), 'leg', 2)))", "0 0 -1"},
        {"shape.overrideSkeletonJointRotationQuaternion(obj(0), 'leg', 0, 0, 0, 1, 2, 1) "
         "record(r(shape.getSkeletonJointRotation(obj(0), 'leg', 2)))",
         "0 0 0"},
        {"shape.overrideSkeletonJointRotationQuaternion(obj(0), 'leg', 0, 0.70710678, 0, 0.70710678, 2, 1) "
         "record(r(shape.getSkeletonJointRotation(obj(0), 'leg', 2)))",
         "0 90 0"},
        {"record(select('#', shape.getSkeletonJointRotation(obj(0), 'nope', 2)), "
         "select('#', shape.getSkeletonJointXAxis(obj(0), 'nope', 2)))",
         "3 3"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCode);
        EXPECT_EQ(Run(c.sCode), Texts({c.sRecorded}));
    }
}

// Runtime values and the inherit switch are stored in the skinning data;
// a switch set to its value leaves the volumes up to date.
TEST_F(ShapeSkeleton, RuntimeValuesAndTheInheritSwitchAreStored)
{
    size_t const o = NewSkinnedObject();
    unsigned char const hips = JointIndex(o, "hips");
    unsigned char const leg = JointIndex(o, "leg");
    struct Case
    {
        char const *sCall;
        Vector3 vScale;
    };
    // Each scale stands for the joint's own: the root's absolute scale.
    Case const cases[] = {{"shape.setSkeletonJointUniformScale(obj(0), 'hips', 2)", {2.0f, 2.0f, 2.0f}},
                          {"shape.setSkeletonJointCustomScale(obj(0), 'hips', 1, 2, 3)", {1.0f, 2.0f, 3.0f}},
                          {"shape.setSkeletonJointScale(obj(0), 'hips', 3, 2, 1)", {3.0f, 2.0f, 1.0f}},
                          {"shape.setSkeletonJointScale(obj(0), 'nobody', 5, 5, 5)", {3.0f, 2.0f, 1.0f}}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCall);
        aObjects[o]->UpdateBoundingVolumes();
        Run(c.sCall);
        EXPECT_EQ(Data(o)->GetJointAbsoluteScaleAt(hips), c.vScale);
    }
    // Back to unit scale, so that the root's scale plays no part in the leg positions checked
    // next.
    Run("shape.setSkeletonJointScale(obj(0), 'hips', 1, 1, 1)");
    // The runtime translation is an offset in the joint's own frame, after
    // its place below the parent.
    Run("shape.setSkeletonJointTranslation(obj(0), 'leg', 1, 2, 3)");
    // The rest place (0, -1, 0) plus the offset (1, 2, 3). A setter that replaced the place
    // instead of adding to it would give "1 2 3".
    EXPECT_EQ(SkeletonText(Data(o)->GetJointAbsoluteTranslationAt(leg)), "1 1 3");
    Run("shape.setSkeletonJointTranslation(obj(0), 'nobody', 5, 5, 5)");
    EXPECT_EQ(SkeletonText(Data(o)->GetJointAbsoluteTranslationAt(leg)), "1 1 3");
    Run("shape.setSkeletonJointRotation(obj(0), 'hips', 0, 90, 0)");

    // The volumes are refreshed first because the flag then tells what the next call did. Setting
    // the switch to false, its starting value, must not mark them; the change to true must.
    aObjects[o]->UpdateBoundingVolumes();
    Run("shape.setSkeletonJointInheritsParentUniformScale(obj(0), 'leg', false)");
    EXPECT_TRUE(aObjects[o]->AreBoundingVolumesUpToDate()) << "the switch already had that value";
    Run("shape.setSkeletonJointInheritsParentUniformScale(obj(0), 'leg', true)");
    EXPECT_TRUE(Data(o)->GetJointInheritsUniformScaleAt(leg));
    EXPECT_FALSE(aObjects[o]->AreBoundingVolumesUpToDate());
    // Refreshed again, as the switch has just marked the volumes; otherwise the check after the
    // override would pass whatever the override did.
    aObjects[o]->UpdateBoundingVolumes();
    Run("shape.overrideSkeletonJointTranslation(obj(0), 'leg', 0, 0, 0, 2, 1)");
    EXPECT_FALSE(aObjects[o]->AreBoundingVolumesUpToDate());
}

// Parents by name; joints the skeleton lacks and objects without a skinned
// instance give the neutral results and change nothing.
TEST_F(ShapeSkeleton, ParentsAndMissingJoints)
{
    size_t const o = NewSkinnedObject();
    // This becomes obj(1), a shape object without a mesh instance, for the calls that find no
    // skinning data.
    NewObject(Object::kTypeShape);
    // The root has no parent and gives the same empty name as an unknown joint or an object
    // without a skeleton. The function neutral first tries the setters and then reads twelve
    // values, which must be nil for an unknown joint, a nil name, an object without an instance
    // and a nil object. The last line shows that the real leg of obj(0) didn't move.
    EXPECT_EQ(Run(R"(
        record(shape.getSkeletonJointParentJointName(obj(0), 'leg'), shape.getSkeletonJointParentJointName(obj(0), 'hips'),
               shape.getSkeletonJointParentJointName(obj(0), 'arm'), shape.getSkeletonJointParentJointName(obj(1), 'leg'))
        function neutral(o, name)
            shape.overrideSkeletonJointTranslation(o, name, 3, 4, 5, 2, 1)
            shape.overrideSkeletonJointRotation(o, name, 0, 90, 0, 2, 1)
            shape.setSkeletonJointUniformScale(o, name, 2)
            shape.setSkeletonJointInheritsParentUniformScale(o, name, true)
            local a, b, c = shape.getSkeletonJointTranslation(o, name, 2)
            local d, e, f = shape.getSkeletonJointRotation(o, name, 2)
            local g, h, i = shape.getSkeletonJointXAxis(o, name, 2)
            local j, k, l = shape.getSkeletonJointZAxis(o, name, 0)
            record(a, b, c, d, e, f, g, h, i, j, k, l)
        end
        neutral(obj(0), 'arm')
        neutral(obj(0), nil)
        neutral(obj(1), 'leg')
        neutral(nil, 'leg')
        record(shape.getSkeletonJointTranslation(obj(0), 'leg', 2))
    )"),
              Texts({"'hips' '' '' ''", "nil nil nil nil nil nil nil nil nil nil nil nil",
                     "nil nil nil nil nil nil nil nil nil nil nil nil",
                     "nil nil nil nil nil nil nil nil nil nil nil nil",
                     "nil nil nil nil nil nil nil nil nil nil nil nil", "0 -1 0"}));
    // The setters in neutral asked for scale 2 and for inheriting; neither may have landed on the
    // existing leg in place of the missing joint.
    EXPECT_EQ(Data(o)->GetJointAbsoluteScaleAt(JointIndex(o, "leg")), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(Data(o)->GetJointInheritsUniformScaleAt(JointIndex(o, "leg")));
}

// The clone modifier makes the object's skeleton follow the master's from
// its next recomputation; itself, a loop and a second link are refused.
TEST_F(ShapeSkeletonClones, CloneFollowsItsMasterAndLoopsAreRefused)
{
    size_t const master = NewSkinnedObject();
    size_t const clone = NewSkinnedObject();
    size_t const third = NewSkinnedObject();
    // This is obj(3), which shows no mesh and so can be neither master nor clone.
    NewObject(Object::kTypeShape);
    // The link is requested twice and the master must still count one follower. The override is
    // set on obj(0) alone, yet the clone reads the target, while obj(2), which shows the same mesh
    // but has no link, stays at rest.
    EXPECT_EQ(Run(R"(
        shape.addSkeletonCloneModifier(obj(1), obj(0))
        shape.addSkeletonCloneModifier(obj(1), obj(0))
        shape.overrideSkeletonJointTranslation(obj(0), 'leg', 3, 4, 5, 2, 1)
        record(shape.getSkeletonJointTranslation(obj(1), 'leg', 2))
        record(shape.getSkeletonJointTranslation(obj(2), 'leg', 2))
    )"),
              Texts({"3 4 5", "0 -1 0"}));
    EXPECT_EQ(Data(master)->GetControlledInstancesCount(), 1u);
    // Of these seven calls the third alone makes a link: obj(2) follows obj(1). The first links an
    // object to itself and the second would close a loop of two. The fourth would close a longer
    // one, because obj(2) follows obj(1), which follows obj(0). The rest involve an object without
    // a skeleton or nil.
    Run(R"(
        shape.addSkeletonCloneModifier(obj(0), obj(0))
        shape.addSkeletonCloneModifier(obj(0), obj(1))
        shape.addSkeletonCloneModifier(obj(2), obj(1))
        shape.addSkeletonCloneModifier(obj(0), obj(2))
        shape.addSkeletonCloneModifier(obj(3), obj(0))
        shape.addSkeletonCloneModifier(obj(0), obj(3))
        shape.addSkeletonCloneModifier(nil, obj(0))
    )");
    EXPECT_EQ(Data(master)->GetControlledInstancesCount(), 1u)
        << "neither itself nor an object without a skeleton";
    EXPECT_EQ(Data(clone)->GetControlledInstancesCount(), 1u) << "the third follows the clone";
    EXPECT_EQ(Data(third)->GetControlledInstancesCount(), 0u) << "the master follows nothing in a loop";
}

// Curves: added to any object, typed by the low 8 bits, removed in order.
TEST_F(ShapeCurve, CurvesAreAddedTypedAndRemoved)
{
    // Made without the shape type, so it has no shape attributes until the first addCurve creates
    // them, as the check after the script confirms.
    NewObject(0);
    // The type 3.9 is cut to 3, and 259 becomes 259 - 256 = 3. Removing curves 5 and -1 does
    // nothing, so the count stays at 3. Removing curve 0 moves the others down by one: the point
    // (7, 7, 7) of curve 1 is then found at curve 0, and (8, 8, 8) at curve 1.
    EXPECT_EQ(Run(R"(
        record(shape.getCurveCount(obj(0)), shape.addCurve(obj(0), 3.9), shape.getCurveCount(obj(0)))
        record(shape.addCurve(obj(0), 259), shape.addCurve(obj(0), 1), shape.addCurve(nil, 0))
        shape.addCurvePoint(obj(0), 1, 7, 7, 7)
        shape.addCurvePoint(obj(0), 2, 8, 8, 8)
        shape.removeCurve(obj(0), 5)
        shape.removeCurve(obj(0), -1)
        record(shape.getCurveCount(obj(0)))
        shape.removeCurve(obj(0), 0)
        record(shape.getCurveCount(obj(0)), shape.getCurvePoint(obj(0), 0, 0))
        record(shape.getCurvePoint(obj(0), 1, 0))
    )"),
              Texts({"0 true 1", "true true false", "3", "2 7 7 7", "8 8 8"}));
    ASSERT_NE(aObjects[0]->GetShapeAttributes(), nullptr);
    // After the shift, curve 0 is the one added with 259 and curve 1 the one added with 1, so both
    // the masking and the new positions are checked here.
    EXPECT_EQ(ShapeSkeletonOps::GetCurve(aObjects[0], 0)->GetType(), Curve3::CatmullRom);
    EXPECT_EQ(ShapeSkeletonOps::GetCurve(aObjects[0], 1)->GetType(), Curve3::BSpline);
    aObjects[0]->UpdateBoundingVolumes();
    Run("shape.removeCurve(obj(0), 0)");
    EXPECT_TRUE(aObjects[0]->AreBoundingVolumesUpToDate()) << "removing a curve leaves the volumes";
}

// Points: added, replaced and removed within range; the volumes go out of
// date even when a removal finds no point.
TEST_F(ShapeCurve, PointsAreEditedWithinRange)
{
    NewObject(0);
    // The edits on curve 1 and on point 2 miss, as there is one curve with two points. Reading a
    // missing point gives three zeros, which can't be told from a point at the origin, so scripts
    // need the count. After point 0 is removed, the replaced point (-4, -5, -6) takes its place.
    EXPECT_EQ(Run(R"(
        shape.addCurve(obj(0), 0)
        shape.addCurvePoint(obj(0), 0, 1, 2, 3)
        shape.addCurvePoint(obj(0), 0, 4, 5, 6)
        shape.addCurvePoint(obj(0), 1, 9, 9, 9)
        shape.setCurvePoint(obj(0), 0, 1, -4, -5, -6)
        shape.setCurvePoint(obj(0), 0, 2, 9, 9, 9)
        record(shape.getCurvePointCount(obj(0), 0), shape.getCurvePointCount(obj(0), 1))
        record(shape.getCurvePoint(obj(0), 0, 1))
        record(shape.getCurvePoint(obj(0), 0, 2))
        record(shape.getCurvePoint(obj(0), 0, -1))
        shape.removeCurvePoint(obj(0), 0, 0)
        record(shape.getCurvePointCount(obj(0), 0), shape.getCurvePoint(obj(0), 0, 0))
    )"),
              Texts({"2 0", "-4 -5 -6", "0 0 0", "0 0 0", "1 -4 -5 -6"}));
    for (char const *call :
         {"shape.removeCurvePoint(obj(0), 0, 4)", "shape.addCurvePoint(obj(0), 0, 0, 0, 0)",
          "shape.setCurvePoint(obj(0), 0, 0, 1, 1, 1)"}) {
        SCOPED_TRACE(call);
        // Refreshed for each call, since the one before has left the volumes out of date and would
        // hide a call that doesn't mark them.
        aObjects[0]->UpdateBoundingVolumes();
        ASSERT_TRUE(aObjects[0]->AreBoundingVolumesUpToDate());
        Run(call);
        EXPECT_FALSE(aObjects[0]->AreBoundingVolumesUpToDate());
    }
    // One point was left; the removal at index 4 found nothing, the addition made it two, and the
    // replacement kept the count.
    EXPECT_EQ(Run("record(shape.getCurvePointCount(obj(0), 0))"), Texts({"2"}));
}

// Colours: components kept in bytes, the other channels kept; read back
// times 1/255.
TEST_F(ShapeCurve, ColoursAreKeptInBytes)
{
    NewObject(0);
    NewObject(Object::kTypeSfx);
    // A new curve starts white. Components are clamped before they are stored, so 1.5 reads as 1
    // and -1 as 0. Setting an opacity after a colour must leave the colour alone. A missing curve,
    // an object without curves and nil read as black, unlike the white of a new curve.
    EXPECT_EQ(Run(R"(
        shape.addCurve(obj(0), 0)
        record(shape.getCurveStartColor(obj(0), 0))
        shape.setCurveStartColor(obj(0), 0, 0.5, 1.5, -1)
        shape.setCurveEndColor(obj(0), 0, 0.2, 0.4, 0.6)
        shape.setCurveEndOpacity(obj(0), 0, 0.5)
        shape.setCurveStartOpacity(obj(0), 0, 0)
        record(shape.getCurveStartColor(obj(0), 0))
        record(shape.getCurveEndColor(obj(0), 0))
        shape.setCurveStartColor(obj(0), 1, 0, 0, 0)
        record(shape.getCurveStartColor(obj(0), 1))
        record(shape.getCurveEndColor(obj(1), 0))
        record(shape.getCurveStartColor(nil, 0))
    )"),
              Texts({"1 1 1", "0.4980392 1 0", "0.2 0.4 0.6", "0 0 0", "0 0 0", "0 0 0"}));
    GFXCurve const *curve = ShapeSkeletonOps::GetCurve(aObjects[0], 0);
    // 0.5 x 255 = 127.5 kept as 127; 0.2, 0.4 and 0.6 give 51, 102 and 153.
    EXPECT_EQ(curve->GetStartColor().GetR8G8B8A8(), 0x7FFF0000u);
    // Red is in the highest byte and the opacity in the lowest: 0x33, 0x66 and 0x99 are 51, 102
    // and 153, and the opacity 0.5 is stored as 127, or 0x7F.
    EXPECT_EQ(curve->GetEndColor().GetR8G8B8A8(), 0x3366997Fu);
}

// Evaluation and length, as a table of curves and factors.
TEST_F(ShapeCurve, EvaluationAndLength)
{
    NewObject(0);
    struct Case
    {
        char const *sPoints;
        char const *sFactor;
        char const *sPoint;
        char const *sLength;
    };
    // The factor runs along the length and not along the number of points: on the bent curve of
    // length 3 + 4 = 7, factor 0.5 means 3.5 units, the whole first segment and 0.5 of the second,
    // hence (3, 0.5, 0). Factors outside 0..1 stop at the ends and NaN counts as 0. A single point
    // is returned whatever the factor, with length 0.
    Case const cases[] = {
        {"", "0.5", "0 0 0", "0"},
        {"{2, 3, 4}", "0.5", "2 3 4", "0"},
        {"{0, 0, 0}, {10, 0, 0}", "0.5", "5 0 0", "10"},
        {"{0, 0, 0}, {10, 0, 0}", "2", "10 0 0", "10"},
        {"{0, 0, 0}, {10, 0, 0}", "-1", "0 0 0", "10"},
        {"{0, 0, 0}, {10, 0, 0}", "0/0", "0 0 0", "10"},
        {"{0, 0, 0}, {3, 4, 0}", "0.2", "0.6 0.8 0", "5"},
        {"{0, 0, 0}, {3, 0, 0}, {3, 4, 0}", "0.5", "3 0.5 0", "7"},
        {"{0, 0, 0}, {3, 0, 0}, {3, 4, 0}", "1", "3 4 0", "7"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.sPoints) + " at " + c.sFactor);
        // The curves of the previous case are removed first, so that the new one is curve 0 again.
        // An empty point list simply runs the loop zero times. evaluateCurve also returns colour
        // values; taking x, y and z into locals drops them.
        std::string const code = std::string(R"(
            while shape.getCurveCount(obj(0)) > 0 do shape.removeCurve(obj(0), 0) end
            shape.addCurve(obj(0), 0)
            for _, p in ipairs({)") +
                                 c.sPoints +
                                 R"(}) do shape.addCurvePoint(obj(0), 0, p[1], p[2], p[3]) end
            local x, y, z = shape.evaluateCurve(obj(0), 0, )" +
                                 c.sFactor + R"()
            record(x, y, z)
            record(shape.getCurveLength(obj(0), 0))
        )";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sPoint, c.sLength}));
    }
}

// The colour runs from the start colour to the end colour by the factor;
// without a curve everything is zero.
TEST_F(ShapeCurve, EvaluationBlendsTheColours)
{
    NewObject(0);
    NewObject(0);
    Texts const lines = Run(R"(
        shape.addCurve(obj(0), 0)
        shape.addCurvePoint(obj(0), 0, 0, 0, 0)
        shape.addCurvePoint(obj(0), 0, 10, 0, 0)
        shape.setCurveStartColor(obj(0), 0, 1, 0, 0)
        shape.setCurveStartOpacity(obj(0), 0, 1)
        shape.setCurveEndColor(obj(0), 0, 0, 0, 1)
        shape.setCurveEndOpacity(obj(0), 0, 0)
        record(shape.evaluateCurve(obj(0), 0, 0.5))
        record(shape.evaluateCurve(obj(0), 0, 0.25))
        record(shape.evaluateCurve(obj(0), 1, 0.5))
        record(shape.evaluateCurve(obj(1), 0, 0.5))
        record(shape.evaluateCurve(nil, 0, 0.5))
        record(shape.getCurveLength(obj(0), 1), shape.getCurveLength(nil, 0))
    )");
    // Fatal, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u);
    double v[7] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6]),
              7);
    // Three coordinates, then red, green, blue and opacity. Halfway, red falls from 1 to 0.5 while
    // blue rises to 0.5, and the opacity falls along with red. Colours pass through bytes, where
    // 0.5 may come back as 127 / 255 = 0.498, so one step of 1/255 is allowed.
    double const want[7] = {5, 0, 0, 0.5, 0, 0.5, 0.5};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(v[i], want[i], 1.0 / 255.0) << i;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6]),
              7);
    double const quarter[7] = {2.5, 0, 0, 0.75, 0, 0.25, 0.75};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(v[i], quarter[i], 1.0 / 255.0) << i;
    // A curve index past the end, an object without curves and nil. Each still gives seven values,
    // so a script can unpack the result without checking first.
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(lines[i], "0 0 0 0 0 0 0") << i;
    EXPECT_EQ(lines[5], "0 0");
}

} // namespace AIScriptAPI_ShapeSkeletonTests
