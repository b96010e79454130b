/*
 * Exercises skeletons through editing, saving, loading and damaged input. Joints are identified by
 * the CRC of their name and kept in ascending key order, so an index holds only until a joint is
 * added or renamed, and the tests look indices up by name each time. Files are either saved by the
 * skeleton itself or written field by field, then loaded as resources. Relative values are what
 * gets edited; absolute ones follow from them along the chain of parents.
 */
#include "graphics/resources/GFXSkeleton.h"
#include "MeshTestSupport.h"
#include "foundation/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXSkeletonTests {
namespace {

using MeshTest::ResourceFixture;

// Must use the same hash and seed as the skeleton, since tests compare the result directly with
// stored joint and parent keys.
uint32_t Key(char const *name) { return Crc32::Compute(name, 0); }

Quaternion AboutZ(float degrees)
{
    Quaternion q;
    q.SetAxisAngle(Vector3(0, 0, 1), degrees * 3.14159265f / 180.0f);
    return q;
}

void ExpectNear(Vector3 const &actual, Vector3 const &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// One joint as an old file stores it.
struct OldJoint
{
    std::string sName;
    // Empty for a root: version 1 then stores an empty name and version 2 a key of 0.
    std::string sParent;
    Vector3 vTranslation;
};

class SkeletonTest : public ResourceFixture
{
protected:
    GFXSkeleton *Make() { return ResourceFixture::Make<GFXSkeleton>(Resource::kTypeSkeleton); }
    unsigned char Index(GFXSkeleton const *s, char const *name)
    {
        // Starts at 255, so a failed lookup is reported with the joint's name and the caller goes
        // on with an index that none of these small skeletons has.
        unsigned char i = 255;
        EXPECT_TRUE(s->GetJointIndex(String(name), i)) << name;
        return i;
    }
    // A file of version 1 (joints named) or 2 (joints keyed).
    void WriteOld(char const *name, unsigned char version, std::vector<OldJoint> const &joints)
    {
        Write(Path("Skeletons/", std::string(name) + ".ske"), [&](File &f) {
            f << String("NcX") << version << uint32_t(7) << uint32_t(joints.size());
            for (OldJoint const &j : joints) {
                // Each joint sits in its own section, which lets a reader reach the next joint
                // whatever follows the fields it knows.
                f.BeginWriteSection();
                if (version == 1)
                    f << String(j.sName.c_str());
                else
                    f << Key(j.sName.c_str());
                // The scale of 3 is there to be dropped: the loaded joints are expected to have a
                // scale of 1.
                f << j.vTranslation << Quaternion(0, 0, 0, 1) << Quaternion(0, 0, 0, 1) << Vector3(3, 3, 3);
                if (version == 1)
                    f << String(j.sParent.c_str());
                else
                    f << (j.sParent.empty() ? 0u : Key(j.sParent.c_str()));
                f << uint32_t(0xDEADBEEF); // trailing bytes the reader skips
                f.EndWriteSection();
            }
        });
    }
};

TEST_F(SkeletonTest, JointsComeInKeyOrderAndAbsoluteValuesFollowTheirParents)
{
    GFXSkeleton *s = Make();
    for (char const *name : {"root", "arm", "hand"})
        ASSERT_TRUE(s->AddEmptyJoint(String(name)));
    // A second joint of the same name would have the same key, so it is refused and the count
    // stays at 3.
    EXPECT_FALSE(s->AddEmptyJoint(String("arm")));
    ASSERT_EQ(s->GetJointsCount(), 3);
    // The strict comparison proves both the order and that no key occurs twice.
    for (unsigned char i = 0; i + 1 < s->GetJointsCount(); ++i)
        EXPECT_LT(s->GetJointAt(i), s->GetJointAt(i + 1));
    EXPECT_EQ(s->GetJointAt(Index(s, "hand")), Key("hand"));

    // root turned 90 degrees about Z by its orientation, at (1, 0, 0);
    // arm at (0, 2, 0) under root; hand at (1, 0, 0) under arm.
    s->SetJointRelativeTranslationAt(Index(s, "root"), Vector3(1, 0, 0));
    s->SetJointRelativeOrientationAt(Index(s, "root"), AboutZ(90));
    s->SetJointRelativeTranslationAt(Index(s, "arm"), Vector3(0, 2, 0));
    s->SetJointParent(Index(s, "arm"), String("root"));
    s->SetJointRelativeTranslationAt(Index(s, "hand"), Vector3(1, 0, 0));
    s->SetJointParent(Index(s, "hand"), String("arm"));
    // Set only to show that it is lost: the loaded joint is compared with a scale of 1.
    s->SetJointRelativeScaleAt(Index(s, "hand"), Vector3(2, 2, 2));
    std::string const path = Path("Skeletons/", "body.ske");
    ASSERT_TRUE(s->Save(String(path.c_str())));

    // Nothing here calls ComputeAbsoluteValues on the loaded skeleton, so the absolute values
    // checked below have to come from loading.
    GFXSkeleton *loaded = Get<GFXSkeleton>(Resource::kTypeSkeleton, "body");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetJointsCount(), 3);
    EXPECT_STREQ(loaded->GetJointNameAt(Index(loaded, "hand")).GetBuffer(), "hand");
    EXPECT_EQ(loaded->GetJointParentAt(Index(loaded, "hand")), Key("arm"));
    // Children are moved by the parent's local rotation with its w negated:
    // (0, 2, 0) turned by -90 degrees is (2, 0, 0); the hand's (1, 2, 0)
    // in root space becomes (2, -1, 0).
    ExpectNear(loaded->GetJointAbsoluteTranslationAt(Index(loaded, "root")), Vector3(1, 0, 0));
    // The root's (1, 0, 0) plus the turned offset (2, 0, 0).
    ExpectNear(loaded->GetJointAbsoluteTranslationAt(Index(loaded, "arm")), Vector3(3, 0, 0));
    // The root's (1, 0, 0) plus (2, -1, 0).
    ExpectNear(loaded->GetJointAbsoluteTranslationAt(Index(loaded, "hand")), Vector3(3, -1, 0));
    // The hand has no turn of its own; the 90 degrees come down from the root through the arm,
    // with the sign as set, unlike the turn applied to the offsets.
    EXPECT_TRUE(loaded->GetJointAbsoluteRotationAt(Index(loaded, "hand")).IsEqualTo(AboutZ(90), 1e-5f));
    // Stored scales are not kept.
    ExpectNear(loaded->GetJointRelativeScaleAt(Index(loaded, "hand")), Vector3(1, 1, 1));
}

TEST_F(SkeletonTest, RenamingMovesTheJointAndKeepsItsChildren)
{
    GFXSkeleton *s = Make();
    for (char const *name : {"a", "b", "c"})
        ASSERT_TRUE(s->AddEmptyJoint(String(name)));
    s->SetJointParent(Index(s, "b"), String("a"));
    s->SetJointParent(Index(s, "c"), String("a"));
    s->SetJointRelativeTranslationAt(Index(s, "a"), Vector3(4, 5, 6));

    // Both renames must fail: "b" is taken, and index 3 is one past the last of three joints.
    EXPECT_FALSE(s->SetJointName(Index(s, "a"), String("b")));
    EXPECT_FALSE(s->SetJointName(3, String("z")));
    // The refused renames must not have touched the children's parent keys.
    EXPECT_EQ(s->GetJointParentAt(Index(s, "b")), Key("a"));

    ASSERT_TRUE(s->SetJointName(Index(s, "a"), String("pelvis")));
    unsigned char gone = 0;
    EXPECT_FALSE(s->GetJointIndex(String("a"), gone));
    // The new name has a new key, so the joint may have moved to another index and has to be
    // looked up again.
    unsigned char const pelvis = Index(s, "pelvis");
    EXPECT_EQ(s->GetJointAt(pelvis), Key("pelvis"));
    ExpectNear(s->GetJointRelativeTranslationAt(pelvis), Vector3(4, 5, 6));
    // Children refer to their parent by key, so the rename has to rewrite that key in each child;
    // otherwise they would point to a joint that is gone and become roots.
    EXPECT_EQ(s->GetJointParentAt(Index(s, "b")), Key("pelvis"));
    EXPECT_EQ(s->GetJointParentAt(Index(s, "c")), Key("pelvis"));
    for (unsigned char i = 0; i + 1 < s->GetJointsCount(); ++i)
        EXPECT_LT(s->GetJointAt(i), s->GetJointAt(i + 1));
}

TEST_F(SkeletonTest, OldFilesKeyJointsByTheirNames)
{
    std::vector<OldJoint> const joints = {{"spine", "", Vector3(0, 1, 0)},
                                          {"neck", "spine", Vector3(0, 2, 0)}};
    WriteOld("old1", 1, joints);
    WriteOld("old2", 2, joints);
    for (char const *name : {"old1", "old2"}) {
        SCOPED_TRACE(name);
        GFXSkeleton *s = Get<GFXSkeleton>(Resource::kTypeSkeleton, name);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->GetJointsCount(), 2);
        EXPECT_EQ(s->GetFlags(), 7u);
        unsigned char const neck = Index(s, "neck");
        // Names are not kept from either version, even though version 1 stores them; the joint is
        // still found because the lookup hashes the name given.
        EXPECT_TRUE(s->GetJointNameAt(neck).IsEmpty());
        EXPECT_EQ(s->GetJointParentAt(neck), Key("spine"));
        // The spine's height of 1 plus the neck's own 2.
        ExpectNear(s->GetJointAbsoluteTranslationAt(neck), Vector3(0, 3, 0));
        ExpectNear(s->GetJointRelativeScaleAt(neck), Vector3(1, 1, 1));
    }
}

TEST_F(SkeletonTest, ParentsThatNameNoJointOrGoRoundAreRoots)
{
    GFXSkeleton *s = Make();
    for (char const *name : {"x", "y", "lost"})
        ASSERT_TRUE(s->AddEmptyJoint(String(name)));
    s->SetJointRelativeTranslationAt(Index(s, "x"), Vector3(1, 0, 0));
    s->SetJointRelativeTranslationAt(Index(s, "y"), Vector3(0, 1, 0));
    s->SetJointRelativeTranslationAt(Index(s, "lost"), Vector3(0, 0, 1));
    s->SetJointParent(Index(s, "x"), String("y"));
    s->SetJointParent(Index(s, "y"), String("x"));
    s->SetJointParent(Index(s, "lost"), String("nobody"));
    s->ComputeAbsoluteValues(); // returns despite the cycle
    ExpectNear(s->GetJointAbsoluteTranslationAt(Index(s, "lost")), Vector3(0, 0, 1));
    // With the cycle cut, x stands at its own relative translation, as a root would; y's (0, 1, 0)
    // is not added.
    ExpectNear(s->GetJointAbsoluteTranslationAt(Index(s, "x")), Vector3(1, 0, 0));
    EXPECT_TRUE(Logged('W', "cycle of parents"));
}

TEST_F(SkeletonTest, CountsTheFileCannotHoldAreRefused)
{
    struct Case
    {
        char const *name;
        uint32_t count;
        uint32_t sections;
    };
    // The first file really holds its 256 joints and is refused for their number; the second
    // announces 1000 joints but holds two sections.
    for (Case const &c : {Case{"toomany", 256, 256}, Case{"short", 1000, 2}}) {
        SCOPED_TRACE(c.name);
        Write(Path("Skeletons/", std::string(c.name) + ".ske"), [&](File &f) {
            f << String("NcX") << uint8_t(3) << uint32_t(0) << c.count;
            for (uint32_t i = 0; i < c.sections; ++i) {
                f.BeginWriteSection();
                // Keys run from 1 upwards, distinct and in ascending order, and a parent key of 0
                // makes each joint a root, so the joints themselves give no cause for refusal.
                f << uint32_t(i + 1) << Vector3(0, 0, 0) << Quaternion(0, 0, 0, 1) << Quaternion(0, 0, 0, 1)
                  << Vector3(1, 1, 1) << uint32_t(0) << String("j");
                f.EndWriteSection();
            }
        });
        // Drops earlier lines so that the warning checked below belongs to this file.
        Lines().clear();
        EXPECT_EQ(Get<GFXSkeleton>(Resource::kTypeSkeleton, c.name), nullptr);
        EXPECT_TRUE(Logged('W', "is damaged"));
    }
}

} // namespace
} // namespace Tovarin::EngineCore::GFXSkeletonTests
