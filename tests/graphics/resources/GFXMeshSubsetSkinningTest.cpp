/*
 * Tests how a mesh subset handles the data that skinning and morphing need: its list of
 * influencing joints and the blending of its vertices between two other subsets. The fixture
 * builds small subsets whose normals equal their positions, so a blended result can be worked out
 * by hand. The joint tests add ids, then resolve them against a skeleton or prune them, and check
 * that the indices stored in the vertices still lead to the same joints. The morph tests write
 * into one subset from a source and a target, then read its buffers back under a read lock. The
 * upload check relies on the call and upload lists of the recording hardware, which are shared and
 * therefore cleared just before the step they measure.
 */
#include "MeshTestSupport.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "tests/graphics/resources/SkinningTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using BufferTest::RecordingHardware;
using MeshTest::MakeVB;
using MeshTest::ReadPositions;
using VB = GFXVertexBuffer;

// Subsets come from GFXMeshSubset::New and have to go back through GFXMeshSubset::Delete, so a
// plain unique_ptr with its default delete would not do.
struct SkinSubsetDeleter
{
    void operator()(GFXMeshSubset *s) const { GFXMeshSubset::Delete(s); }
};
using SkinSubsetPtr = std::unique_ptr<GFXMeshSubset, SkinSubsetDeleter>;

class SubsetSkinningTest : public BufferTest::BufferFixture
{
protected:
    // A subset of the given positions; normals are the positions too, so
    // that blending them is easy to follow.
    SkinSubsetPtr Make(std::vector<Vector3> const &positions, VB::VertexFormat format = VB::kFormatPNT)
    {
        SkinSubsetPtr s(GFXMeshSubset::New());
        VB *vb = MakeVB(positions, format);
        if (vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone)) {
            for (uint32_t i = 0; i < positions.size(); ++i)
                vb->SetNormal(i, positions[i].x, positions[i].y, positions[i].z);
            vb->Unlock();
        }
        // The subset keeps its own reference, so the one held here is given up straight after; the
        // tests then reach the buffer through GetVB.
        s->SetVB(vb);
        vb->Release();
        return s;
    }
    static std::vector<Vector3> Row(uint32_t n, Vector3 const &p) { return std::vector<Vector3>(n, p); }
    // Returns void because the ASSERT macros need it; a failed one leaves this helper only, not
    // the calling test. Pass an n no smaller than the subset's vertex count, since shorter tangent
    // buffers are not kept.
    static void SetTangents(GFXMeshSubset &s, uint32_t n, Vector4 const &t)
    {
        VB *vb = nullptr;
        ASSERT_TRUE(VB::Create(VB::kFormatTangent, VB::kUsageStatic, 0, n, &vb));
        ASSERT_TRUE(vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
        for (uint32_t i = 0; i < n; ++i)
            vb->SetTangent(i, t.x, t.y, t.z, t.w);
        vb->Unlock();
        s.SetTangentSpaceVB(vb);
        vb->Release();
    }
    // Gives (0, 0, 0) when the lock fails, so expect a different normal wherever the read itself
    // should be proved.
    static Vector3 NormalAt(GFXMeshSubset &s, uint32_t i)
    {
        Vector3 n(0, 0, 0);
        if (s.GetVB()->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone)) {
            n = s.GetVB()->GetNormal(i);
            s.GetVB()->Unlock();
        }
        return n;
    }
};

TEST_F(SubsetSkinningTest, JointsAreNamedByCrcAndResolvedAgainstTheSkeleton)
{
    GFXSkeleton *skeleton = SkinningTest::MakeChain({"hips", "spine"}, {Vector3(0, 0, 0), Vector3(0, 1, 0)});
    SkinSubsetPtr s = Make({Vector3(0, 0, 0)});
    EXPECT_TRUE(s->AddInfluencingJoint(String("spine")));
    EXPECT_TRUE(s->AddInfluencingJoint(Crc32::Compute("spine", 0)));
    // Adding a joint consults no skeleton, so a name that will never resolve still takes a slot
    // and keeps the later slots in step.
    EXPECT_TRUE(s->AddInfluencingJoint(String("tail")));
    EXPECT_TRUE(s->AddInfluencingJoint(String("")));
    ASSERT_EQ(s->GetInfluencingJointsCount(), 4);
    EXPECT_EQ(s->GetInfluencingJointAt(0), s->GetInfluencingJointAt(1));
    EXPECT_EQ(s->GetInfluencingJointAt(3), 0u);
    // 255 stands both for a slot not yet resolved and, after the call below, for a joint the
    // skeleton lacks.
    EXPECT_EQ(s->GetInfluencingJointIndexAt(0), 255);

    s->ComputeInfluencingJointsIndices(skeleton);
    unsigned char const spine = SkinningTest::JointIndex(skeleton, "spine");
    EXPECT_EQ(s->GetInfluencingJointIndexAt(0), spine);
    EXPECT_EQ(s->GetInfluencingJointIndexAt(1), spine);
    EXPECT_EQ(s->GetInfluencingJointIndexAt(2), 255); // not in the skeleton
    EXPECT_EQ(s->GetInfluencingJointIndexAt(3), 255);

    s->RemoveAllInfluencingJoints();
    EXPECT_FALSE(s->HasInfluencingJoints());
    EXPECT_EQ(s->GetInfluencingJointsCount(), 0);
    skeleton->Release();
}

TEST_F(SubsetSkinningTest, UnusedJointsGoAndIndicesFollowTheirJoint)
{
    // Slots 0 to 3; only 1 and 3 carry weight. Slot 2 appears with weight 0.
    SkinSubsetPtr s = Make({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)}, VB::kFormatPNTWI);
    // The ids are the slot number plus 10, so the ids left after the removal tell which slots
    // survived.
    for (uint32_t id : {10u, 11u, 12u, 13u})
        s->AddInfluencingJoint(id);
    struct Pairs
    {
        uint8_t w[4];
        uint8_t m[4];
    };
    Pairs const before[] = {
        {{255, 0, 0, 0}, {1, 2, 0, 0}}, {{128, 127, 0, 0}, {3, 1, 0, 0}}, {{255, 0, 0, 0}, {3, 0, 0, 0}}};
    // Old slot 1 becomes 0 and old slot 3 becomes 1: the second vertex goes from {3, 1} to {1, 0}
    // while its weights stay 128 and 127.
    Pairs const after[] = {
        {{255, 0, 0, 0}, {0, 1, 0, 0}}, {{128, 127, 0, 0}, {1, 0, 0, 0}}, {{255, 0, 0, 0}, {1, 0, 0, 0}}};
    VB *vb = s->GetVB();
    ASSERT_TRUE(vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t k = 0; k < 4; ++k) {
            unsigned char *p = vb->GetLockedData(v);
            p[vb->GetWeightOffset() + k] = before[v].w[k];
            p[vb->GetMatrixOffset() + k] = before[v].m[k];
        }
    vb->Unlock();

    s->RemoveUnusedInfluencingJoints();
    ASSERT_EQ(s->GetInfluencingJointsCount(), 2);
    EXPECT_EQ(s->GetInfluencingJointAt(0), 11u);
    EXPECT_EQ(s->GetInfluencingJointAt(1), 13u);
    // Reads through the pointer taken before the removal, so this expects the indices to be
    // rewritten in the same buffer.
    ASSERT_TRUE(vb->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t k = 0; k < 4; ++k)
            if (after[v].w[k] != 0) {
                // Only influences with weight are compared; an index beside weight 0 may name a
                // removed slot, as slot 2 does in the first vertex.
                EXPECT_EQ(vb->GetSkinningMatrixIndex(v, k), after[v].m[k]) << v << " " << k;
            }
    vb->Unlock();

    // Without any weight every slot goes, and the joints flag stays.
    SkinSubsetPtr bare = Make({Vector3(0, 0, 0)}, VB::kFormatPNTWI);
    bare->AddInfluencingJoint(5u);
    bare->RemoveUnusedInfluencingJoints();
    EXPECT_TRUE(bare->HasInfluencingJoints());
    EXPECT_EQ(bare->GetInfluencingJointsCount(), 0);
}

TEST_F(SubsetSkinningTest, MorphMovesTheSharedVerticesTowardTheTarget)
{
    // With distance 0 the clamped factor sets the step: 0.25 of a gap of 4 moves by 1. A positive
    // distance takes the place of the factor and is capped by the gap: 0.5 of a gap of 2 moves by
    // 0.5 although the factor is 0.9, and 5 moves by 2 although the factor is 0. Coincident points
    // have no direction to move in and must stay put.
    struct Case
    {
        char const *name;
        float factor;
        float distance;
        Vector3 from;
        Vector3 to;
        Vector3 expected;
    };
    Case const cases[] = {
        {"quarter way", 0.25f, 0.0f, Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(1, 0, 0)},
        {"factor above 1 is 1", 1.5f, 0.0f, Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(4, 0, 0)},
        {"factor below 0 is 0", -1.0f, 0.0f, Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, 0)},
        {"at most the distance", 0.9f, 0.5f, Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0.5f, 0)},
        {"distance past the target stops there", 0.0f, 5.0f, Vector3(0, 0, 0), Vector3(0, 2, 0),
         Vector3(0, 2, 0)},
        {"coincident positions stay", 1.0f, 0.5f, Vector3(3, 3, 3), Vector3(3, 3, 3), Vector3(3, 3, 3)},
    };
    for (Case const &c : cases) {
        // Three different sizes, 10, 8 and 12, show that only the smallest count is blended:
        // vertices 8 and 9 keep their (9, 9, 9).
        SkinSubsetPtr self = Make(Row(10, Vector3(9, 9, 9)));
        SkinSubsetPtr from = Make(Row(8, c.from));
        SkinSubsetPtr to = Make(Row(12, c.to));
        EXPECT_TRUE(self->Morph(from.get(), to.get(), c.factor, true, false, false, c.distance)) << c.name;
        std::vector<Vector3> const p = ReadPositions(self->GetVB());
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_TRUE(SkinningTest::Near(p[i], i < 8 ? c.expected : Vector3(9, 9, 9)))
                << c.name << " " << i;
        }
        // Normals were not asked for.
        EXPECT_EQ(NormalAt(*self, 0), Vector3(9, 9, 9)) << c.name;
    }
}

TEST_F(SubsetSkinningTest, MorphBlendsNormalsAndTangentsWithoutRenormalising)
{
    SkinSubsetPtr self = Make(Row(2, Vector3(0, 0, 0)));
    SkinSubsetPtr from = Make(Row(2, Vector3(1, 0, 0)));
    SkinSubsetPtr to = Make(Row(2, Vector3(0, 1, 0)));
    SetTangents(*self, 2, Vector4(0, 0, 0, 0));
    SetTangents(*from, 2, Vector4(1, 0, 0, 1));
    SetTangents(*to, 2, Vector4(0, 0, 1, -1));
    // The three flags ask for positions, normals and tangents in that order. Halfway between (1,
    // 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0); a renormalised result would have about 0.707 in x
    // and y. The tangent's w is blended like the rest, so 1 and -1 meet at 0.
    EXPECT_TRUE(self->Morph(from.get(), to.get(), 0.5f, false, true, true, 0.0f));
    EXPECT_TRUE(SkinningTest::Near(NormalAt(*self, 1), Vector3(0.5f, 0.5f, 0)));
    EXPECT_EQ(ReadPositions(self->GetVB())[1], Vector3(0, 0, 0)); // positions not asked for
    VB *tangents = self->GetTangentSpaceVB();
    ASSERT_TRUE(tangents->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    Vector4 const t = tangents->GetTangent(1);
    tangents->Unlock();
    EXPECT_FLOAT_EQ(t.x, 0.5f);
    EXPECT_FLOAT_EQ(t.z, 0.5f);
    EXPECT_FLOAT_EQ(t.w, 0.0f);

    // Without tangents on one side the tangents are left alone.
    SkinSubsetPtr plain = Make(Row(2, Vector3(0, 1, 0)));
    // The call still succeeds, and x stays at the 0.5 of the earlier blend rather than taking the
    // source's 1.
    EXPECT_TRUE(self->Morph(from.get(), plain.get(), 1.0f, false, false, true, 0.0f));
    ASSERT_TRUE(tangents->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_FLOAT_EQ(tangents->GetTangent(1).x, 0.5f);
    tangents->Unlock();
}

TEST_F(SubsetSkinningTest, MorphRefusalsAndOwnVertices)
{
    SkinSubsetPtr self = Make(Row(3, Vector3(0, 0, 0)));
    SkinSubsetPtr target = Make(Row(3, Vector3(2, 0, 0)));
    // Has no vertex buffer, which makes Morph refuse it both as a source and as the destination.
    SkinSubsetPtr empty(GFXMeshSubset::New());
    EXPECT_FALSE(self->Morph(nullptr, target.get(), 0.5f, true, true, true, 0.0f));
    EXPECT_FALSE(self->Morph(target.get(), nullptr, 0.5f, true, true, true, 0.0f));
    EXPECT_FALSE(self->Morph(empty.get(), target.get(), 0.5f, true, true, true, 0.0f));
    EXPECT_FALSE(empty->Morph(self.get(), target.get(), 0.5f, true, true, true, 0.0f));

    // Nothing asked: nothing locked, nothing changed.
    RecordingHardware::aCalls.clear();
    // Factor 1 would carry the vertices to x = 2 if any flag were set, so the unchanged position
    // below means something.
    EXPECT_TRUE(self->Morph(target.get(), target.get(), 1.0f, false, false, false, 0.0f));
    EXPECT_TRUE(RecordingHardware::aCalls.empty());
    EXPECT_EQ(ReadPositions(self->GetVB())[0], Vector3(0, 0, 0));

    // The subset as its own source: the blended vertices reach its device
    // buffer.
    RecordingHardware::aUploads.clear();
    EXPECT_TRUE(self->Morph(self.get(), target.get(), 0.5f, true, false, false, 0.0f));
    EXPECT_EQ(ReadPositions(self->GetVB())[2], Vector3(1, 0, 0));
    bool uploaded = false;
    // Other buffers may be uploaded as well; one upload to this subset's own device buffer is
    // enough.
    for (RecordingHardware::Upload const &u : RecordingHardware::aUploads)
        uploaded = uploaded || u.hHandle == self->GetVB()->GetDeviceObject();
    EXPECT_TRUE(uploaded);
    // And as its own target.
    EXPECT_TRUE(self->Morph(target.get(), self.get(), 0.5f, true, false, false, 0.0f));
    EXPECT_EQ(ReadPositions(self->GetVB())[2], Vector3(1.5f, 0, 0));
}

} // namespace
} // namespace Tovarin::EngineCore
