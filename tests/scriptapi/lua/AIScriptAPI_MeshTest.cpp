#include "tests/scriptapi/lua/MeshPackageFixture.h"

#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/MeshOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace AIScriptAPI_MeshTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using MeshPackage = MeshPackageFixture;

} // namespace

// The table's order and constants are what scripts and the native face
// count on.
TEST_F(MeshPackage, TableHasItsEntriesInOrderAndTheLockConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Mesh::GetPackage();
    ASSERT_EQ(package.GetFunctionCount(), 37u);
    EXPECT_STREQ(package.GetFunctionAt(0)->pName, "getSubsetCount");
    EXPECT_STREQ(package.GetFunctionAt(18)->pName, "isSubsetIndexBufferDynamic");
    EXPECT_STREQ(package.GetFunctionAt(19)->pName, "setSubsetVertexPosition");
    EXPECT_STREQ(package.GetFunctionAt(35)->pName, "sortSubsetIndexBuffersFromAxis");
    EXPECT_STREQ(package.GetFunctionAt(36)->pName, "getResourceHandle");
    EXPECT_EQ(
        Run("record(mesh.kLockModeRead, mesh.kLockModeWrite, mesh.kLockModeReadWrite, mesh.kLockReadWrite)"),
        Texts({"1 2 3 3"}));
}

// Subsets are appended and removed with the list closing up; a nil handle
// answers the neutral values; empty buffers cannot be locked.
TEST_F(MeshPackage, SubsetsAreAddedAndRemovedAndEmptyBuffersRefuseLocks)
{
    NewMesh();
    EXPECT_EQ(
        Run(R"(
        local h = mh(0)
        record(mesh.addSubset(h), mesh.addSubset(h), mesh.getSubsetCount(h))
        record(mesh.getSubsetVertexCount(h, 1), mesh.createSubsetVertexBuffer(h, 1, 24),
               mesh.getSubsetVertexCount(h, 1))
        mesh.removeSubset(h, 0)
        record(mesh.getSubsetCount(h), mesh.getSubsetVertexCount(h, 0))
        mesh.removeSubset(h, 1)
        mesh.removeSubset(h, -1)
        record(mesh.getSubsetCount(h), mesh.createSubsetVertexBuffer(h, 1, 4))
        record(mesh.getSubsetCount(nil), mesh.addSubset(nil), mesh.getSubsetVertexCount(nil, 0))
        record(mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite))
        record(mesh.createSubsetVertexBuffer(h, 0, 0), mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite))
        mesh.destroySubsetVertexBuffer(h, 0)
        record(mesh.getSubsetVertexCount(h, 0), mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead))
    )"),
        Texts({"true true 2", "0 true 24", "1 24", "1 false", "0 false 0", "true", "true false", "0 false"}));
    EXPECT_EQ(CountLines('W', "Locking an empty vertex buffer"), 1);
    EXPECT_EQ(aMeshes[0]->GetSubsetAt(0)->GetVB(), nullptr);
}

// A vertex buffer made by the package holds a position, a normal and one
// texture coordinate set, 32 bytes a vertex, zeroed, static.
TEST_F(MeshPackage, NewVertexBuffersHaveTheFixedLayout)
{
    NewMesh();
    Run("local h = mh(0) mesh.addSubset(h) mesh.createSubsetVertexBuffer(h, 0, 3)");
    GFXVertexBuffer *vb = Subset(0, 0)->GetVB();
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetVertexSize(), 32u);
    EXPECT_EQ(vb->GetPositionOffset(), 0);
    EXPECT_EQ(vb->GetNormalOffset(), 12);
    EXPECT_EQ(vb->GetTexCoordOffset(0), 24);
    EXPECT_EQ(vb->GetTexCoordOffset(1), -1);
    EXPECT_EQ(vb->GetUsage(), GFXVertexBuffer::kUsageStatic);
    unsigned char const *bytes = vb->GetSystemData();
    for (uint32_t i = 0; i < 96; ++i)
        ASSERT_EQ(bytes[i], 0u) << i;
}

// Levels of detail: counts, the thresholds a level gets, index sizes, and
// the removal of one level and then of all of them.
TEST_F(MeshPackage, LevelsOfDetailCountThresholdsAndRemoval)
{
    NewMesh();
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 12)
        record(mesh.getSubsetLODCount(h, 0), mesh.getSubsetIndexCount(h, 0, 0))
        record(mesh.createSubsetIndexBuffer(h, 0, 0, 36), mesh.getSubsetLODCount(h, 0))
        record(mesh.createSubsetIndexBuffer(h, 0, 1, 18), mesh.getSubsetLODCount(h, 0))
        record(mesh.createSubsetIndexBuffer(h, 0, 3, 9), mesh.getSubsetLODCount(h, 0))
        record(mesh.getSubsetIndexCount(h, 0, 0), mesh.getSubsetIndexCount(h, 0, 1),
               mesh.getSubsetIndexCount(h, 0, 2), mesh.getSubsetIndexCount(h, 0, -1))
    )"),
              Texts({"0 0", "true 1", "true 2", "false 2", "36 18 0 0"}));
    GFXMeshSubset *subset = Subset(0, 0);
    EXPECT_FLOAT_EQ(subset->GetLODScreenSize(0), 0.5f);
    EXPECT_EQ(subset->GetIB(1)->GetIndexSize(), 2u);

    // Replacing level 1: an explicit threshold, then an explicit nil (0);
    // a true fifth argument gives 4-byte indices. A new level 2 without a
    // threshold gets 1/3.
    struct Case
    {
        char const *sCall;
        float fThreshold;
        uint8_t iIndexSize;
    };
    Case const cases[] = {
        {"mesh.createSubsetIndexBuffer(mh(0), 0, 1, 18, false, 0.25)", 0.25f, 2},
        {"mesh.createSubsetIndexBuffer(mh(0), 0, 1, 18, true, nil)", 0.0f, 4},
        {"mesh.createSubsetIndexBuffer(mh(0), 0, 1, 18, nil)", 0.5f, 2},
        {"mesh.createSubsetIndexBuffer(mh(0), 0, 1, 18, 0)", 0.5f, 4},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCall);
        EXPECT_EQ(Run((std::string("record(") + c.sCall + ")").c_str()), Texts({"true"}));
        EXPECT_FLOAT_EQ(subset->GetLODScreenSize(0), c.fThreshold);
        EXPECT_EQ(subset->GetIB(1)->GetIndexSize(), c.iIndexSize);
        EXPECT_EQ(subset->GetLODCount(), 1u);
    }
    EXPECT_EQ(Run("record(mesh.createSubsetIndexBuffer(mh(0), 0, 2, 6), mesh.getSubsetLODCount(mh(0), 0))"),
              Texts({"true 3"}));
    EXPECT_FLOAT_EQ(subset->GetLODScreenSize(1), float(1.0 / 3.0));

    // Destroying level 1 keeps its entry, empty, with the threshold 0; the
    // removal of every index buffer then passes over that empty entry.
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.destroySubsetIndexBuffer(h, 0, 1)
        record(mesh.getSubsetLODCount(h, 0), mesh.getSubsetIndexCount(h, 0, 1), mesh.getSubsetIndexCount(h, 0, 2))
        record(mesh.lockSubsetIndexBuffer(h, 0, 1, mesh.kLockModeRead), mesh.isSubsetIndexBufferDynamic(h, 0, 1))
        mesh.destroySubsetIndexBuffer(h, 0, 3)
        record(mesh.getSubsetLODCount(h, 0))
    )"),
              Texts({"3 0 6", "false false", "3"}));
    EXPECT_FLOAT_EQ(subset->GetLODScreenSize(0), 0.0f);
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.destroySubsetIndexBuffers(h, 0, false)
        record(mesh.getSubsetLODCount(h, 0), mesh.getSubsetIndexCount(h, 0, 0), mesh.getSubsetVertexCount(h, 0))
    )"),
              Texts({"0 0 12"}));
    EXPECT_FALSE(subset->HasIB());
    EXPECT_EQ(subset->GetLODCount(), 0u);

    // Level 0 destroyed alone leaves the entries, which the count then
    // ignores.
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.createSubsetIndexBuffer(h, 0, 0, 6)
        mesh.createSubsetIndexBuffer(h, 0, 1, 3)
        mesh.destroySubsetIndexBuffer(h, 0, 0)
        record(mesh.getSubsetLODCount(h, 0), mesh.getSubsetIndexCount(h, 0, 1))
    )"),
              Texts({"0 3"}));
}

// Removing the indices with the vertex buffer rebuilt writes out one vertex
// per index, in index order, and drops every level with them.
TEST_F(MeshPackage, RemovingTheIndicesCanExpandTheVertices)
{
    NewMesh();
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 4)
        mesh.createSubsetIndexBuffer(h, 0, 0, 6)
        mesh.createSubsetIndexBuffer(h, 0, 1, 3)
        mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite)
        for v = 0, 3 do mesh.setSubsetVertexPosition(h, 0, v, v, 10 * v, 0) end
        mesh.unlockSubsetVertexBuffer(h, 0)
        mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite)
        local order = {0, 1, 2, 0, 2, 3}
        for i = 1, 6 do mesh.setSubsetIndexValue(h, 0, 0, i - 1, order[i]) end
        mesh.unlockSubsetIndexBuffer(h, 0, 0)
        mesh.destroySubsetIndexBuffers(h, 0, true)
        record(mesh.getSubsetVertexCount(h, 0), mesh.getSubsetLODCount(h, 0), mesh.getSubsetIndexCount(h, 0, 0))
        mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead)
        for v = 0, 5 do record(mesh.getSubsetVertexPosition(h, 0, v)) end
        mesh.unlockSubsetVertexBuffer(h, 0)
    )"),
              Texts({"6 0 0", "0 0 0", "1 10 0", "2 20 0", "0 0 0", "2 20 0", "3 30 0"}));
    EXPECT_FALSE(Subset(0, 0)->HasIB());
}

// Counts beyond what the devices draw are refused with a warning before
// anything is allocated (16777218 vertices would take 512 MiB); the
// buffers the subset had stay. Counts are read as floats, so 16777217
// would be 16777216, the largest allowed.
TEST_F(MeshPackage, BuffersLargerThanADeviceDrawsAreRefused)
{
    NewMesh();
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 24)
        mesh.createSubsetIndexBuffer(h, 0, 0, 36)
        record(mesh.createSubsetVertexBuffer(h, 0, 16777218), mesh.createSubsetVertexBuffer(h, 0, -1),
               mesh.getSubsetVertexCount(h, 0))
        record(mesh.createSubsetIndexBuffer(h, 0, 0, 50331652), mesh.createSubsetIndexBuffer(h, 0, 1, -1, true),
               mesh.getSubsetIndexCount(h, 0, 0), mesh.getSubsetLODCount(h, 0))
    )"),
              Texts({"false false 24", "false false 36 1"}));
    EXPECT_EQ(CountLines('W', "Refused a buffer of 16777218 vertices : at most 16777216"), 1);
    EXPECT_EQ(CountLines('W', "Refused a buffer of 4294967295 vertices : at most 16777216"), 1);
    EXPECT_EQ(CountLines('W', "Refused a buffer of 50331652 indices : at most 50331648"), 1);
    EXPECT_EQ(CountLines('W', "Refused a buffer of 4294967295 indices : at most 50331648"), 1);
}

// Usage switches between static and dynamic; any value but nil and false
// is true.
TEST_F(MeshPackage, BuffersSwitchBetweenStaticAndDynamic)
{
    NewMesh();
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        record(mesh.isSubsetVertexBufferDynamic(h, 0), mesh.isSubsetIndexBufferDynamic(h, 0, 0))
        mesh.createSubsetVertexBuffer(h, 0, 4)
        mesh.createSubsetIndexBuffer(h, 0, 0, 6)
        record(mesh.isSubsetVertexBufferDynamic(h, 0), mesh.isSubsetIndexBufferDynamic(h, 0, 0))
        mesh.setSubsetVertexBufferDynamic(h, 0, true)
        mesh.setSubsetIndexBufferDynamic(h, 0, 0, 0)
        record(mesh.isSubsetVertexBufferDynamic(h, 0), mesh.isSubsetIndexBufferDynamic(h, 0, 0))
        mesh.setSubsetVertexBufferDynamic(h, 0, nil)
        mesh.setSubsetIndexBufferDynamic(h, 0, 0, false)
        record(mesh.isSubsetVertexBufferDynamic(h, 0), mesh.isSubsetIndexBufferDynamic(h, 0, 0))
        mesh.setSubsetIndexBufferDynamic(h, 0, 1, true)
        record(mesh.isSubsetIndexBufferDynamic(h, 0, 1))
    )"),
              Texts({"false false", "false false", "true true", "false false", "false"}));
}

// Single vertices and indices go through the lock: written values read
// back as stored; the set number counts by its low 8 bits; indices keep
// what their size holds.
TEST_F(MeshPackage, VerticesAndIndicesAreReadAndWrittenThroughTheLock)
{
    NewMesh();
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 5)
        mesh.createSubsetIndexBuffer(h, 0, 0, 3)
        mesh.createSubsetIndexBuffer(h, 0, 1, 3, true)
        record(mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeReadWrite))
        mesh.setSubsetVertexPosition(h, 0, 3, 1, 2, 3)
        mesh.setSubsetVertexNormal(h, 0, 3, 0, 2, 0)
        mesh.setSubsetVertexTexCoord(h, 0, 3, 256, 0.25, 0.75)
        record(mesh.getSubsetVertexPosition(h, 0, 3))
        record(mesh.getSubsetVertexNormal(h, 0, 3))
        record(mesh.getSubsetVertexTexCoord(h, 0, 3, 0))
        record(mesh.getSubsetVertexPosition(h, 0, 2))
        mesh.unlockSubsetVertexBuffer(h, 0)
        mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeReadWrite)
        mesh.lockSubsetIndexBuffer(h, 0, 1, mesh.kLockModeReadWrite)
        mesh.setSubsetIndexValue(h, 0, 0, 1, 70000)
        mesh.setSubsetIndexValue(h, 0, 1, 1, 70000)
        record(mesh.getSubsetIndexValue(h, 0, 0, 1), mesh.getSubsetIndexValue(h, 0, 1, 1),
               mesh.getSubsetIndexValue(h, 0, 0, 0))
        record(mesh.getSubsetIndexValue(h, 0, 0, 3), mesh.getSubsetIndexValue(h, 0, 2, 0),
               mesh.getSubsetIndexValue(h, 1, 0, 0))
        mesh.setSubsetIndexValue(h, 0, 0, 3, 9)
        mesh.unlockSubsetIndexBuffer(h, 0, 0)
        mesh.unlockSubsetIndexBuffer(h, 0, 1)
    )"),
              Texts({"true", "1 2 3", "0 2 0", "0.25 0.75", "0 0 0", "4464 70000 0", "nil nil nil"}));
    GFXVertexBuffer *vb = Subset(0, 0)->GetVB();
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    EXPECT_FLOAT_EQ(vb->GetPosition(3).z, 3.0f);
    EXPECT_FLOAT_EQ(vb->GetTexCoord(3, 0).y, 0.75f);
    vb->Unlock();
    // The unlock of a written static buffer recomputed its index range.
    EXPECT_EQ(Subset(0, 0)->GetIB(0)->GetIndexMax(), 4464u);
}

// Whatever a script passes, per-vertex and per-index access stays inside
// the locked buffer: setters change nothing, getters answer nils.
TEST_F(MeshPackage, AccessOutsideTheLockedBufferTouchesNothing)
{
    NewMesh();
    Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.addSubset(h)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 4)
        mesh.createSubsetIndexBuffer(h, 0, 0, 6)
        mesh.createSubsetVertexBuffer(h, 1, 4)
    )");
    // Subset 2 gets a colour-only buffer: no position, normal or texture
    // coordinates.
    GFXVertexBuffer *colours = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatC, GFXVertexBuffer::kUsageStatic, 0, 4, &colours));
    Subset(0, 2)->SetVB(colours);
    colours->Release();

    struct Case
    {
        char const *sWhat;
        char const *sSetup;
        char const *sAccess;
    };
    Case const cases[] = {
        {"vertex at the count", "mesh.lockSubsetVertexBuffer(h, 0, 3)", "0, 4"},
        {"vertex far out", "mesh.lockSubsetVertexBuffer(h, 0, 3)", "0, 100000"},
        {"negative vertex", "mesh.lockSubsetVertexBuffer(h, 0, 3)", "0, -1"},
        {"unlocked buffer", "", "0, 0"},
        {"unlocked after a lock", "mesh.lockSubsetVertexBuffer(h, 0, 3) mesh.unlockSubsetVertexBuffer(h, 0)",
         "0, 1"},
        {"no attributes", "mesh.lockSubsetVertexBuffer(h, 2, 3)", "2, 0"},
        {"no subset", "", "3, 0"},
        {"no mesh", "", "nil, 0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::string const a = c.sAccess;
        std::string const code = std::string("local h = mh(0) ") + c.sSetup +
                                 " local m = " + (a.rfind("nil", 0) == 0 ? "nil" : "h") +
                                 " local s, v = " + (a.rfind("nil", 0) == 0 ? "0" + a.substr(3) : a) + R"(
            mesh.setSubsetVertexPosition(m, s, v, 9, 9, 9)
            mesh.setSubsetVertexNormal(m, s, v, 9, 9, 9)
            mesh.setSubsetVertexTexCoord(m, s, v, 0, 9, 9)
            record(mesh.getSubsetVertexPosition(m, s, v))
            record(mesh.getSubsetVertexNormal(m, s, v))
            record(mesh.getSubsetVertexTexCoord(m, s, v, 0))
            mesh.unlockSubsetVertexBuffer(h, 0)
            mesh.unlockSubsetVertexBuffer(h, 2)
        )";
        EXPECT_EQ(Run(code.c_str()), Texts({"nil nil nil", "nil nil nil", "nil nil"}));
    }
    // The locked buffer in range, but texture coordinate sets the format
    // lacks.
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeReadWrite)
        mesh.setSubsetVertexTexCoord(h, 0, 3, 1, 9, 9)
        record(mesh.getSubsetVertexTexCoord(h, 0, 3, 1), mesh.getSubsetVertexTexCoord(h, 0, 3, 2))
        record(mesh.getSubsetVertexTexCoord(h, 0, 3, 255))
        mesh.unlockSubsetVertexBuffer(h, 0)
        record(mesh.getSubsetIndexValue(h, 0, 0, 0))
        mesh.setSubsetIndexValue(h, 0, 0, 0, 7)
        mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeRead)
        record(mesh.getSubsetIndexValue(h, 0, 0, 0), mesh.getSubsetIndexValue(h, 0, 0, 6),
               mesh.getSubsetIndexValue(h, 0, 0, -1))
        mesh.unlockSubsetIndexBuffer(h, 0, 0)
    )"),
              Texts({"nil nil nil", "nil nil", "nil", "0 nil nil"}));
    // The operations the native face shares tell whether they reached the
    // vertex.
    GFXVertexBuffer *vb = Subset(0, 0)->GetVB();
    EXPECT_FALSE(MeshOps::SetVertexPosition(aMeshes[0], 0, 0, Vector3(0, 0, 0)));
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    EXPECT_TRUE(MeshOps::SetVertexNormal(aMeshes[0], 0, 3, Vector3(0, 0, 0)));
    EXPECT_TRUE(MeshOps::SetVertexTexCoord(aMeshes[0], 0, 3, 0, 0.0f, 0.0f));
    EXPECT_FALSE(MeshOps::SetVertexPosition(aMeshes[0], 0, 4, Vector3(0, 0, 0)));
    EXPECT_FALSE(MeshOps::SetVertexTexCoord(aMeshes[0], 0, 3, 1, 0.0f, 0.0f));
    vb->Unlock();
    unsigned char const *bytes = vb->GetSystemData();
    for (uint32_t i = 0; i < 4 * 32; ++i)
        ASSERT_EQ(bytes[i], 0u) << i;
    unsigned char const *colourBytes = Subset(0, 2)->GetVB()->GetSystemData();
    for (uint32_t i = 0; i < 4 * 4; ++i)
        ASSERT_EQ(colourBytes[i], 0u) << i;
}

// A subset's box is stored as given and the mesh's volumes follow the
// boxes; recomputing the volumes reads the vertices.
TEST_F(MeshPackage, BoundingVolumesFollowBoxesOrVertices)
{
    NewMesh();
    Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.addSubset(h)
        mesh.setSubsetBoundingBox(h, 0, 1, 2, 3, -1, -2, -3)
        mesh.setSubsetBoundingBox(h, 1, 0, 0, 0, 2, 4, 6)
        mesh.setSubsetBoundingBox(h, 2, 0, 0, 0, 9, 9, 9)
    )");
    Box const stored = Subset(0, 0)->GetBoundingBox();
    EXPECT_EQ(stored.GetMin(), Vector3(1, 2, 3));
    EXPECT_EQ(stored.GetMax(), Vector3(-1, -2, -3));
    EXPECT_EQ(Subset(0, 1)->GetBoundingBox().GetMax(), Vector3(2, 4, 6));

    Run((std::string(kQuadScript) + R"(
        local h = mh(0)
        mesh.removeSubset(h, 0)
        quad(h, 0)
        mesh.updateBoundingVolumes(h)
        mesh.updateBoundingVolumes(nil)
    )")
            .c_str());
    // The square's corners (-1, -1, 0) and (1, 1, 0).
    EXPECT_EQ(aMeshes[0]->GetBoundingBox().GetMin(), Vector3(-1, -1, 0));
    EXPECT_EQ(aMeshes[0]->GetBoundingBox().GetMax(), Vector3(1, 1, 0));
    EXPECT_NEAR(aMeshes[0]->GetBoundingSphere().GetRadius(), std::sqrt(2.0f), 1e-4f);
}

// A box set on a subset makes the mesh's box the union of its subsets'
// boxes and its sphere the one around that box, also when no game is
// current (no shape is then told). Boxes (0, 0, 0)-(2, 4, 6) and
// (-2, -1, 0)-(1, 1, 2) give (-2, -1, 0)-(2, 4, 6): centre (0, 1.5, 3),
// radius half of |(4, 5, 6)| = sqrt(77) / 2.
TEST_F(MeshPackage, SetBoxesMakeTheMeshVolumesFromTheirUnion)
{
    size_t const m = NewMesh();
    Run(R"(
        local h = mh(0)
        mesh.addSubset(h) mesh.addSubset(h)
        mesh.setSubsetBoundingBox(h, 0, 0, 0, 0, 2, 4, 6)
        mesh.setSubsetBoundingBox(h, 1, -2, -1, 0, 1, 1, 2)
    )");
    auto expectVolumes = [&](char const *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(aMeshes[m]->GetBoundingBox().GetMin(), Vector3(-2, -1, 0));
        EXPECT_EQ(aMeshes[m]->GetBoundingBox().GetMax(), Vector3(2, 4, 6));
        EXPECT_EQ(aMeshes[m]->GetBoundingSphere().GetCenter(), Vector3(0, 1.5f, 3));
        EXPECT_NEAR(aMeshes[m]->GetBoundingSphere().GetRadius(), std::sqrt(77.0f) / 2.0f, 1e-5f);
    };
    expectVolumes("script");
    aMeshes[m]->GetSubsetAt(1)->SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    pKernel->SetCurrentGame(nullptr);
    MeshOps::SetSubsetBoundingBox(aMeshes[m], 1, Box(Vector3(-2, -1, 0), Vector3(1, 1, 2)));
    pKernel->SetCurrentGame(pGame);
    expectVolumes("no current game");
}

// Below 179 degrees, normals at one position are smoothed together only
// within the angle: two faces folded 90 degrees along the y axis keep
// their own normals at 30 degrees and share (1, 0, 1) / sqrt(2) at 100.
TEST_F(MeshPackage, NormalsAreSmoothedOnlyWithinTheAngle)
{
    struct Case
    {
        char const *sAngle;
        char const *sShared;
    };
    Case const cases[] = {{"30", "0 0 1 1 0 0 0 0 1"}, {"100", "0.7071 0 0.7071 0.7071 0 0.7071 0 0 1"}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sAngle);
        size_t const m = NewMesh();
        // Triangle 0 1 2 in z = 0 faces +z; triangle 0 2 3 in x = 0 faces
        // +x; they share the edge from (0, 0, 0) to (0, 1, 0).
        std::string const code = "local h = mh(" + std::to_string(m) + R"()
            mesh.addSubset(h)
            mesh.createSubsetVertexBuffer(h, 0, 4)
            mesh.createSubsetIndexBuffer(h, 0, 0, 6)
            mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite)
            mesh.setSubsetVertexPosition(h, 0, 1, 1, 0, 0)
            mesh.setSubsetVertexPosition(h, 0, 2, 0, 1, 0)
            mesh.setSubsetVertexPosition(h, 0, 3, 0, 0, 1)
            mesh.unlockSubsetVertexBuffer(h, 0)
            mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite)
            for i, v in ipairs({0, 1, 2, 0, 2, 3}) do mesh.setSubsetIndexValue(h, 0, 0, i - 1, v) end
            mesh.unlockSubsetIndexBuffer(h, 0, 0)
            mesh.computeSubsetVertexNormals(h, 0, )" +
                                 c.sAngle + R"()
            mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead)
            local function one(v)
                local k = v * 10000 + 0.5
                return (k - k % 1) / 10000 + 0
            end
            local function n(v)
                local i, j, k = mesh.getSubsetVertexNormal(h, 0, v)
                return one(i), one(j), one(k)
            end
            local a, b, c = n(0)
            local d, e, f = n(3)
            record(a, b, c, d, e, f, n(1))
            mesh.unlockSubsetVertexBuffer(h, 0)
        )";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sShared}));
    }
}

// Normals: from 179 whole degrees they are averaged with the indices kept;
// below (and for NaN) the subset is unindexed and given face normals.
TEST_F(MeshPackage, NormalsAreAveragedOrMadePerFaceByAngle)
{
    struct Case
    {
        char const *sAngle;
        char const *sExpected;
    };
    // The square faces +z; its stored normals are (0, 0, 2). The last
    // value tells whether vertex 1's normal is (0, 0, 1) within 1e-5.
    Case const cases[] = {
        {"180", "1 4 true"}, {"178.6", "1 4 true"}, {"179", "1 4 true"}, {"178.5", "0 6 true"},
        {"30", "0 6 true"},  {"1", "0 6 true"},     {"0", "0 6 true"},   {"0/0", "0 6 true"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sAngle);
        size_t const m = NewMesh();
        std::string const code = std::string(kQuadScript) + "local h = mh(" + std::to_string(m) +
                                 ") mesh.addSubset(h) quad(h, 0) mesh.computeSubsetVertexNormals(h, 0, " +
                                 c.sAngle +
                                 R"()
            mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead)
            local i, j, k = mesh.getSubsetVertexNormal(h, 0, 1)
            mesh.unlockSubsetVertexBuffer(h, 0)
            record(mesh.getSubsetLODCount(h, 0), mesh.getSubsetVertexCount(h, 0),
                   i * i + j * j < 1e-10 and k > 0.99999 and k < 1.00001)
        )";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sExpected}));
    }
}

// Morphs blend the first vertices common to the three subsets, with the
// factor clamped, or move at most a distance; out-of-range subsets change
// nothing.
TEST_F(MeshPackage, MorphsBlendTheSharedVertices)
{
    NewMesh();
    // Subset 0 (10 vertices) is morphed between subsets 1 and 2 (8 each):
    // base vertex 0 at (0, 0, 0), target at (2, 4, 0); vertex 1 from
    // (0, 0, 0) to (0, 10, 0); subset 0's vertices start at (7, 7, 7).
    char const *setup = R"(
        local h = mh(0)
        for s = 0, 2 do
            mesh.addSubset(h)
            mesh.createSubsetVertexBuffer(h, s, s == 0 and 10 or 8)
        end
        mesh.lockSubsetVertexBuffer(h, 2, mesh.kLockModeWrite)
        mesh.setSubsetVertexPosition(h, 2, 0, 2, 4, 0)
        mesh.setSubsetVertexPosition(h, 2, 1, 0, 10, 0)
        mesh.setSubsetVertexNormal(h, 2, 0, 0, 2, 0)
        for v = 2, 7 do mesh.setSubsetVertexPosition(h, 2, v, 1, 1, 1) end
        mesh.unlockSubsetVertexBuffer(h, 2)
        mesh.lockSubsetVertexBuffer(h, 1, mesh.kLockModeWrite)
        mesh.setSubsetVertexNormal(h, 1, 0, 2, 0, 0)
        mesh.unlockSubsetVertexBuffer(h, 1)
        function reset()
            mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite)
            for v = 0, 9 do mesh.setSubsetVertexPosition(h, 0, v, 7, 7, 7) end
            mesh.unlockSubsetVertexBuffer(h, 0)
        end
        function show(v, normal)
            mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead)
            if normal then record(mesh.getSubsetVertexNormal(h, 0, v))
            else record(mesh.getSubsetVertexPosition(h, 0, v)) end
            mesh.unlockSubsetVertexBuffer(h, 0)
        end
    )";
    Run(setup);
    struct Case
    {
        char const *sMorph;
        int iVertex;
        char const *sExpected;
    };
    Case const cases[] = {
        {"morphSubsetVertexPositions(h, 0, h, 1, h, 2, 0.5)", 0, "1 2 0"},
        {"morphSubsetVertexPositions(h, 0, h, 1, h, 2, 2)", 0, "2 4 0"},
        {"morphSubsetVertexPositions(h, 0, h, 1, h, 2, -1)", 0, "0 0 0"},
        {"morphSubsetVertexPositions(h, 0, h, 1, h, 2, 0.5)", 7, "0.5 0.5 0.5"},
        {"morphSubsetVertexPositions(h, 0, h, 1, h, 2, 0.5)", 8, "7 7 7"},
        {"morphSubsetVertexPositionsAbsolute(h, 0, h, 1, h, 2, 1)", 1, "0 1 0"},
        {"morphSubsetVertexPositionsAbsolute(h, 0, h, 1, h, 2, 20)", 1, "0 10 0"},
        {"morphSubsetVertexPositions(h, 0, h, 3, h, 2, 0.5)", 0, "7 7 7"},
        {"morphSubsetVertexPositions(h, 0, h, 1, nil, 2, 0.5)", 0, "7 7 7"},
        {"morphSubsetVertexPositions(h, 0, h, 1, h, -1, 0.5)", 0, "7 7 7"},
        {"morphSubsetVertexNormals(h, 0, h, 1, h, 2, 0.5)", 0, "7 7 7"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sMorph);
        std::string const code = std::string("local h = mh(0) reset() mesh.") + c.sMorph + " show(" +
                                 std::to_string(c.iVertex) + ")";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sExpected}));
    }
    // Normals blend without renormalising: halfway between (2, 0, 0) and
    // (0, 2, 0).
    EXPECT_EQ(Run("local h = mh(0) mesh.morphSubsetVertexNormals(h, 0, h, 1, h, 2, 0.5) show(0, true)"),
              Texts({"1 1 0"}));
}

// Sorting orders the triangles of the base index buffer along the axis.
TEST_F(MeshPackage, TrianglesAreSortedAlongAnAxis)
{
    NewMesh();
    // Two triangles: the first at z = 5, the second at z = 1.
    EXPECT_EQ(Run(R"(
        local h = mh(0)
        mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 6)
        mesh.createSubsetIndexBuffer(h, 0, 0, 6)
        mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite)
        for v = 0, 5 do mesh.setSubsetVertexPosition(h, 0, v, v % 3, v % 2, v < 3 and 5 or 1) end
        mesh.unlockSubsetVertexBuffer(h, 0)
        mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite)
        for i = 0, 5 do mesh.setSubsetIndexValue(h, 0, 0, i, i) end
        mesh.unlockSubsetIndexBuffer(h, 0, 0)
        mesh.updateBoundingVolumes(h)
        mesh.sortSubsetIndexBuffersFromAxis(h, 0, 0, 0, 1)
        mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeRead)
        local line = {}
        for i = 0, 5 do line[#line + 1] = mesh.getSubsetIndexValue(h, 0, 0, i) end
        mesh.unlockSubsetIndexBuffer(h, 0, 0)
        record(unpack(line))
    )"),
              Texts({"3 4 5 0 1 2"}));
}

// A mesh is found by name only when it is loaded; nothing is loaded.
TEST_F(MeshPackage, ResourceHandlesNameLoadedMeshesOnly)
{
    size_t const m = NewMesh();
    std::string const name = aMeshes[m]->GetName().GetBuffer();
    std::string const code = "local h = mesh.getResourceHandle('" + name +
                             R"(') record(h ~= nil, mesh.addSubset(h), mesh.getSubsetCount(h))
        record(mesh.getResourceHandle('NotLoadedAnywhere'), mesh.getResourceHandle(nil))
    )";
    EXPECT_EQ(Run(code.c_str()), Texts({"true true 1", "nil nil"}));
    EXPECT_EQ(aMeshes[m]->GetSubsetCount(), 1u);
    EXPECT_FALSE(
        pKernel->GetResourceFactory()->IsResourceLoaded(Resource::kTypeMesh, String("NotLoadedAnywhere")));
}

// A resource of another type named like a mesh is no mesh.
TEST_F(MeshPackage, ResourceHandlesNameMeshesOnly)
{
    Resource *texture = pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(texture, nullptr);
    std::string const code =
        std::string("record(mesh.getResourceHandle('") + texture->GetName().GetBuffer() + "'))";
    EXPECT_EQ(Run(code.c_str()), Texts({"nil"}));
    texture->Release();
}

// Morphing between subsets whose formats lack normals (position and
// texture coordinates only) leaves every byte of the vertices alone, while
// positions, which all three hold, still blend.
TEST_F(MeshPackage, MorphsTouchOnlyWhatAllThreeFormatsHold)
{
    size_t const m = NewMesh();
    Run("local h = mh(0) for s = 0, 2 do mesh.addSubset(h) mesh.createSubsetVertexBuffer(h, s, 2) end");
    // Subset 3 lacks normals: two vertices at (4, 8, 0) and (6, 6, 6).
    GFXVertexBuffer *plain = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPT, GFXVertexBuffer::kUsageStatic, 0, 2, &plain));
    ASSERT_EQ(plain->GetNormalOffset(), -1);
    ASSERT_TRUE(plain->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
    plain->SetPosition(0, 4.0f, 8.0f, 0.0f);
    plain->SetPosition(1, 6.0f, 6.0f, 6.0f);
    plain->Unlock();
    ASSERT_NE(aMeshes[m]->CreateSubset(), nullptr);
    Subset(m, 3)->SetVB(plain);
    plain->Release();
    Run(R"(
        local h = mh(0)
        mesh.lockSubsetVertexBuffer(h, 1, mesh.kLockModeWrite)
        mesh.setSubsetVertexNormal(h, 1, 0, 2, 0, 0)
        mesh.setSubsetVertexNormal(h, 1, 1, 2, 0, 0)
        mesh.unlockSubsetVertexBuffer(h, 1)
        function show(s)
            mesh.lockSubsetVertexBuffer(h, s, mesh.kLockModeRead)
            record(mesh.getSubsetVertexPosition(h, s, 0))
            record(mesh.getSubsetVertexNormal(h, s, 0))
            mesh.unlockSubsetVertexBuffer(h, s)
        end
    )");
    std::vector<unsigned char> const before(plain->GetSystemData(),
                                            plain->GetSystemData() + 2 * plain->GetVertexSize());
    EXPECT_EQ(Run("local h = mh(0) mesh.morphSubsetVertexNormals(h, 3, h, 1, h, 2, 0.5) "
                  "mesh.morphSubsetVertexNormals(h, 0, h, 3, h, 1, 0.5) "
                  "mesh.morphSubsetVertexNormals(h, 0, h, 1, h, 3, 0.5) show(0)"),
              Texts({"0 0 0", "0 0 0"}));
    EXPECT_EQ(std::vector<unsigned char>(plain->GetSystemData(),
                                         plain->GetSystemData() + 2 * plain->GetVertexSize()),
              before);
    // Positions halfway between the plain subset's and subset 1's (at the
    // origin); the normal stays.
    EXPECT_EQ(Run("local h = mh(0) mesh.morphSubsetVertexPositions(h, 1, h, 3, h, 0, 0.5) show(1)"),
              Texts({"2 4 0", "2 0 0"}));
}

namespace {

// One tangent-space vertex as "x y z w".
std::string MeshTangentAt(GFXMeshSubset const *subset, uint32_t vertex)
{
    GFXVertexBuffer *tangents = subset->GetTangentSpaceVB();
    if (tangents == nullptr ||
        !tangents->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return "none";
    Vector4 const t = tangents->GetTangent(vertex);
    tangents->Unlock();
    char text[96];
    std::snprintf(text, sizeof(text), "%.6g %.6g %.6g %.6g", double(t.x), double(t.y), double(t.z),
                  double(t.w));
    return text;
}

// Lua: tquad(h, s, nx, ny, nz, flipU, flipV) makes subset s the square of
// side 2 in z = 0 (corners (-1, -1), (1, -1), (1, 1), (-1, 1); triangles
// 0 1 2 and 0 2 3), every normal (nx, ny, nz), texture coordinates
// ((x + 1) / 2, (y + 1) / 2) mirrored as asked, and computes its tangents.
constexpr char const *kTangentQuadScript = R"(
    function tquad(h, s, nx, ny, nz, flipU, flipV)
        mesh.createSubsetVertexBuffer(h, s, 4)
        mesh.createSubsetIndexBuffer(h, s, 0, 6)
        mesh.lockSubsetVertexBuffer(h, s, mesh.kLockModeWrite)
        local c = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}
        for i = 1, 4 do
            local u, v = (c[i][1] + 1) / 2, (c[i][2] + 1) / 2
            if flipU then u = 1 - u end
            if flipV then v = 1 - v end
            mesh.setSubsetVertexPosition(h, s, i - 1, c[i][1], c[i][2], 0)
            mesh.setSubsetVertexNormal(h, s, i - 1, nx, ny, nz)
            mesh.setSubsetVertexTexCoord(h, s, i - 1, 0, u, v)
        end
        mesh.unlockSubsetVertexBuffer(h, s)
        mesh.lockSubsetIndexBuffer(h, s, 0, mesh.kLockModeWrite)
        for i, v in ipairs({0, 1, 2, 0, 2, 3}) do mesh.setSubsetIndexValue(h, s, 0, i - 1, v) end
        mesh.unlockSubsetIndexBuffer(h, s, 0)
        mesh.computeSubsetVertexTangents(h, s)
    end
)";

} // namespace

// Tangents follow the direction in which u grows, made perpendicular to
// the stored normal as given (not normalised: n (n . S) is taken off the
// summed direction S), with w -1 where the texture is mirrored. Worked by
// hand: each triangle adds (1/det) (t2 Q1 - t1 Q2) to its corners; for the
// square every corner's sum points along +x (or -x with u mirrored), and
// the normal (1, 0, 1) leaves (S.x, 0, 0) - (S.x, 0, S.x) = (0, 0, -S.x).
TEST_F(MeshPackage, TangentsFollowTheTextureAndTheStoredNormal)
{
    size_t const m = NewMesh();
    Run((std::string(kTangentQuadScript) + "for s = 0, 3 do mesh.addSubset(mh(0)) end").c_str());
    struct Case
    {
        char const *sQuad;
        char const *sTangent;
    };
    Case const cases[] = {
        {"0, 0, 2, false, false", "1 0 0 1"},
        {"0, 0, 2, true, false", "-1 0 0 -1"},
        {"0, 0, 2, false, true", "1 0 0 -1"},
        {"1, 0, 1, false, false", "0 0 -1 1"},
    };
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(cases[s].sQuad);
        Run(("tquad(mh(0), " + std::to_string(s) + ", " + cases[s].sQuad + ")").c_str());
        for (uint32_t v = 0; v < 4; ++v)
            EXPECT_EQ(MeshTangentAt(Subset(m, s), v), cases[s].sTangent) << v;
    }
    // A subset without a vertex buffer gets none; nil changes nothing.
    Run("mesh.addSubset(mh(0)) mesh.computeSubsetVertexTangents(mh(0), 4) "
        "mesh.computeSubsetVertexTangents(nil, 0)");
    EXPECT_EQ(Subset(m, 4)->GetTangentSpaceVB(), nullptr);
}

// Tangent morphs blend all four components with the factor clamped to
// [0, 1]; a subset out of range or without tangents changes nothing.
TEST_F(MeshPackage, TangentMorphsBlendAllFourComponents)
{
    size_t const m = NewMesh();
    // Tangents: subset 0 (1, 0, 0, 1), 1 (-1, 0, 0, -1), 2 (0, 0, -1, 1);
    // subset 3, (1, 0, 0, -1), is morphed; subset 4 has none.
    Run((std::string(kTangentQuadScript) + R"(
        local h = mh(0)
        for s = 0, 4 do mesh.addSubset(h) end
        tquad(h, 0, 0, 0, 2, false, false)
        tquad(h, 1, 0, 0, 2, true, false)
        tquad(h, 2, 1, 0, 1, false, false)
        tquad(h, 3, 0, 0, 2, false, true)
        mesh.createSubsetVertexBuffer(h, 4, 4)
    )")
            .c_str());
    struct Case
    {
        char const *sMorph;
        char const *sTangent;
    };
    Case const cases[] = {
        {"3, h, 0, h, 1, 0.25", "0.5 0 0 0.5"}, {"3, h, 0, h, 2, 0.5", "0.5 0 -0.5 1"},
        {"3, h, 1, h, 0, 2", "1 0 0 1"},        {"3, h, 2, h, 1, -3", "0 0 -1 1"},
        {"3, h, 0, h, 9, 0.5", "0 0 -1 1"},     {"3, h, 4, h, 1, 0.5", "0 0 -1 1"},
        {"3, h, 0, h, 1, 0.5", "0 0 0 0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sMorph);
        Run((std::string("local h = mh(0) mesh.morphSubsetVertexTangents(h, ") + c.sMorph + ")").c_str());
        for (uint32_t v = 0; v < 4; ++v)
            EXPECT_EQ(MeshTangentAt(Subset(m, 3), v), c.sTangent) << v;
    }
    // The destination without tangents stays without; the sources keep
    // theirs.
    Run("local h = mh(0) mesh.morphSubsetVertexTangents(h, 4, h, 0, h, 1, 0.5)");
    EXPECT_EQ(Subset(m, 4)->GetTangentSpaceVB(), nullptr);
    EXPECT_EQ(MeshTangentAt(Subset(m, 0), 2), "1 0 0 1");
}

} // namespace AIScriptAPI_MeshTests
