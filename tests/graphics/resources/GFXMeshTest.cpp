/*
 * Checks that meshes survive saving and loading, that files of older versions still load, and that
 * damaged ones are refused with a warning. Files come either from GFXMesh::Save or from WriteMesh,
 * which lays out a MeshFile field by field; each is then loaded by name through Get and compared
 * with what went in. The hand-written route can produce old versions and false counts. The field
 * order and version limits in WriteMesh must stay in step with what GFXMesh reads, or a refusal
 * may come from the layout instead of the field under test. The last test needs no file and builds
 * its meshes in memory.
 */
#include "graphics/resources/GFXMesh.h"
#include "MeshTestSupport.h"
#include "foundation/Crc32.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using MeshTest::MakeIB;
using MeshTest::MakeVB;
using MeshTest::ReadIndices;
using MeshTest::ReadPositions;
using MeshTest::ResourceFixture;

void ExpectNear(Vector3 const &actual, Vector3 const &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Vertices on one side of the origin, at most 5 from it.
std::vector<Vector3> const kFarSide = {Vector3(3, 4, 0), Vector3(0, 3, 4), Vector3(4, 0, 3),
                                       Vector3(1, 1, 1)};

// The fields of a hand-written mesh file with one subset; each writer puts
// only what its version carries.
struct MeshFile
{
    unsigned char iVersion = 10;
    uint32_t iMeshFlags = 0;
    // Only the number claimed in the file: WriteMesh puts exactly one subset record whatever this
    // says.
    uint32_t iSubsetCount = 1;
    uint32_t iSubsetFlags = GFXMeshSubset::kFlagIndexBuffer;
    std::vector<uint32_t> aIndices = {0, 1, 2, 0, 2, 3};
    uint32_t iLODCount = 0;
    uint32_t iJointCount = 0;
    // Written only when iMeshFlags has kFlagHasSkeleton.
    std::string sSkeleton;
    uint32_t iCutAt = 0; // bytes kept, 0 for all
    GFXVertexBuffer::VertexFormat eFormat = GFXVertexBuffer::kFormatPNT;
};

class MeshFixture : public ResourceFixture
{
protected:
    void WriteMesh(char const *name, MeshFile const &m)
    {
        std::string const path = Path("Meshes/", std::string(name) + ".msh");
        Write(path, [&](File &f) {
            unsigned char const v = m.iVersion;
            f << String("NcX") << v << m.iMeshFlags;
            if (v > 2)
                f << Vector3(100, 100, 100) << 1.0f; // a stale sphere
            // This box differs from both the vertices' bounds and the subset's box below, so a
            // test can tell which of the three a loaded mesh took.
            if (v > 8)
                f << Vector3(-1, -1, -1) << Vector3(1, 1, 1);
            f << m.iSubsetCount;
            f << m.iSubsetFlags << uint32_t(GFXMeshSubset::kPrimitiveTriangleList);
            GFXVertexBuffer *vb = MakeVB(kFarSide, m.eFormat);
            vb->Save(f);
            vb->Release();
            if ((m.iSubsetFlags & GFXMeshSubset::kFlagIndexBuffer) != 0) {
                GFXIndexBuffer *ib = MakeIB(m.aIndices);
                ib->Save(f);
                ib->Release();
            }
            // Only the count is written, with no records behind it, so any value but 0 promises
            // data the file lacks.
            if ((m.iSubsetFlags & GFXMeshSubset::kFlagLOD) != 0)
                f << m.iLODCount;
            if ((m.iSubsetFlags & GFXMeshSubset::kFlagInfluencingJoints) != 0 && v >= 6) {
                f << m.iJointCount;
                // At most four ids follow, however large the count: a count of 300 leaves 296 of
                // them absent.
                for (uint32_t j = 0; j < m.iJointCount && j < 4; ++j)
                    f << uint32_t(j + 1);
            }
            if (v >= 9)
                f << Vector3(-7, -7, -7) << Vector3(7, 7, 7);
            if ((m.iMeshFlags & GFXMesh::kFlagHasSkeleton) != 0)
                f << String(m.sSkeleton.c_str());
        });
        // Cuts the tail off the finished file, leaving every field before the cut as it was.
        if (m.iCutAt != 0)
            std::filesystem::resize_file(path, m.iCutAt);
    }
};

TEST_F(MeshFixture, ACurrentFileKeepsTwoSubsetsAndItsSkeleton)
{
    GFXSkeleton *skeleton = Make<GFXSkeleton>(Resource::kTypeSkeleton);
    for (char const *joint : {"hip", "knee"})
        skeleton->AddEmptyJoint(String(joint));
    ASSERT_TRUE(skeleton->Save(String(Path("Skeletons/", "leg.ske").c_str())));
    // The mesh file refers to its skeleton by name, so the saved skeleton is fetched by that name
    // first. Loading the mesh must then find this same object, which the pointer comparison below
    // relies on.
    skeleton = Get<GFXSkeleton>(Resource::kTypeSkeleton, "leg");
    ASSERT_NE(skeleton, nullptr);

    GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
    GFXMeshSubset *indexed = mesh->CreateSubset();
    GFXVertexBuffer *vb = MakeVB(kFarSide);
    GFXIndexBuffer *ib = MakeIB({0, 1, 2, 2, 1, 3});
    indexed->SetVB(vb);
    indexed->SetIB(ib);
    indexed->AddInfluencingJoint(Crc32::Compute("knee", 0));
    // No joint has this name. The id must survive the round trip and resolve to index 255 instead
    // of being dropped, which would shift the joints after it.
    indexed->AddInfluencingJoint(Crc32::Compute("nowhere", 0));
    vb->Release();
    ib->Release();
    GFXMeshSubset *plain = mesh->CreateSubset();
    vb = MakeVB({Vector3(-2, 0, 0), Vector3(0, -2, 0), Vector3(0, 0, -2)});
    plain->SetVB(vb);
    vb->Release();
    mesh->SetSkeleton(skeleton);
    ASSERT_TRUE(mesh->Save(String(Path("Meshes/", "leg.msh").c_str())));

    GFXMesh *loaded = Get<GFXMesh>(Resource::kTypeMesh, "leg");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSubsetCount(), 2u);
    // Two subsets make index 2 the first one past the end.
    EXPECT_EQ(loaded->GetSubsetAt(2), nullptr);
    EXPECT_EQ(loaded->GetSkeleton(), skeleton);
    EXPECT_TRUE(loaded->HasSkeleton());
    GFXMeshSubset *first = loaded->GetSubsetAt(0);
    EXPECT_EQ(ReadIndices(first->GetIB()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(ReadPositions(first->GetVB()).size(), 4u);
    ExpectNear(ReadPositions(first->GetVB())[1], kFarSide[1]);
    ASSERT_EQ(first->GetInfluencingJointsCount(), 2);
    unsigned char knee = 0;
    ASSERT_TRUE(skeleton->GetJointIndex(String("knee"), knee));
    EXPECT_EQ(first->GetInfluencingJointIndexAt(0), knee);
    EXPECT_EQ(first->GetInfluencingJointIndexAt(1), 255);
    GFXMeshSubset *second = loaded->GetSubsetAt(1);
    EXPECT_EQ(second->GetIB(), nullptr);
    EXPECT_EQ(ReadPositions(second->GetVB()).size(), 3u);
    // The bounds were written from the vertices.
    ExpectNear(loaded->GetBoundingBox().GetMin(), Vector3(-2, -2, -2));
    // The box spans both subsets: -2 comes from the second one's vertices and 4 from kFarSide.
    ExpectNear(loaded->GetBoundingBox().GetMax(), Vector3(4, 4, 4));
    ExpectNear(loaded->GetBoundingSphere().GetCenter(), Vector3(0, 0, 0));
    // The sphere is centred on the origin, not on the box's centre (1, 1, 1). Its radius is the
    // farthest vertex: (3, 4, 0) is at sqrt(9 + 16) = 5.
    EXPECT_NEAR(loaded->GetBoundingSphere().GetRadius(), 5.0f, 1e-5f);
    // Two bytes for each of the 6 indices and 32 for each of the 4 + 3 vertices: 12 + 128 + 96 =
    // 236.
    EXPECT_EQ(loaded->ComputeDeviceMemoryUsed(), 6u * 2 + 4u * 32 + 3u * 32);
}

TEST_F(MeshFixture, OldFilesGetTheirBoundsComputed)
{
    struct Case
    {
        unsigned char version;
        Vector3 boxMin;
        Vector3 boxMax;
        float radius;
    };
    // Versions 2 and 8 compute both bounds (the sphere at the origin); 10
    // keeps what the file says.
    for (Case const &c : {Case{2, Vector3(0, 0, 0), Vector3(4, 4, 4), 5.0f},
                          Case{8, Vector3(0, 0, 0), Vector3(4, 4, 4), 5.0f},
                          Case{10, Vector3(-1, -1, -1), Vector3(1, 1, 1), 1.0f}}) {
        SCOPED_TRACE(int(c.version));
        MeshFile m;
        m.iVersion = c.version;
        // Each version gets its own name, so that no case can be handed a mesh loaded for an
        // earlier one.
        std::string const name = "old" + std::to_string(c.version);
        WriteMesh(name.c_str(), m);
        GFXMesh *mesh = Get<GFXMesh>(Resource::kTypeMesh, name.c_str());
        ASSERT_NE(mesh, nullptr);
        ExpectNear(mesh->GetBoundingBox().GetMin(), c.boxMin);
        ExpectNear(mesh->GetBoundingBox().GetMax(), c.boxMax);
        EXPECT_NEAR(mesh->GetBoundingSphere().GetRadius(), c.radius, 1e-5f);
        // The version 8 file does carry a sphere at (100, 100, 100), but no box; its sphere must
        // be recomputed all the same.
        ExpectNear(mesh->GetBoundingSphere().GetCenter(),
                   c.version == 10 ? Vector3(100, 100, 100) : Vector3(0, 0, 0));
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        // The indices come after the version-dependent fields, so finding all six shows that the
        // reader skipped none and took none too many.
        EXPECT_EQ(ReadIndices(mesh->GetSubsetAt(0)->GetIB()).size(), 6u);
    }
}

TEST_F(MeshFixture, RecordsWhoseCountsOrSizesLieAreRefused)
{
    struct Case
    {
        char const *name;
        MeshFile file;
        char const *warning;
    };
    // The previous test loads these same defaults as version 10, so each refusal below is due to
    // the one thing its case changes.
    MeshFile base;
    std::vector<Case> cases;
    cases.push_back({"subsets", base, "is damaged"});
    // One record follows this count, and the expected warning differs from that of a bad subset
    // record.
    cases.back().file.iSubsetCount = 100000;
    cases.push_back({"index", base, "could not be read"});
    cases.back().file.aIndices = {0, 1, 9};
    // A lone index is measured as a list of them is: 4 is one past the four
    // vertices.
    cases.push_back({"one index", base, "could not be read"});
    cases.back().file.aIndices = {4};
    cases.push_back({"joints", base, "could not be read"});
    cases.back().file.iSubsetFlags |= GFXMeshSubset::kFlagInfluencingJoints;
    cases.back().file.iJointCount = 300;
    cases.push_back({"lods", base, "could not be read"});
    cases.back().file.iSubsetFlags |= GFXMeshSubset::kFlagLOD;
    cases.back().file.iLODCount = 0x10000000;
    cases.push_back({"cut", base, "could not be read"});
    // The fields ahead of the vertices and the four positions alone need more than 100 bytes, so
    // the file ends before its vertex data is complete.
    cases.back().file.iCutAt = 100;
    // Every use of a subset reads its vertices' positions.
    cases.push_back({"colours only", base, "could not be read"});
    cases.back().file.eFormat = GFXVertexBuffer::kFormatC;
    cases.push_back({"coordinates only", base, "could not be read"});
    cases.back().file.eFormat = GFXVertexBuffer::kFormatT;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        WriteMesh(c.name, c.file);
        // Most cases expect the same text, so a line left from an earlier case would let a silent
        // refusal pass.
        Lines().clear();
        EXPECT_EQ(Get<GFXMesh>(Resource::kTypeMesh, c.name), nullptr);
        EXPECT_TRUE(Logged('W', c.warning));
    }
}

TEST_F(MeshFixture, AMissingSkeletonOrNoSubsetsOnlyWarn)
{
    MeshFile m;
    // The flag makes WriteMesh append the name. After the failed lookup the mesh still loads, but
    // must no longer report a skeleton.
    m.iMeshFlags = GFXMesh::kFlagHasSkeleton;
    m.sSkeleton = "absent";
    WriteMesh("noskeleton", m);
    GFXMesh *mesh = Get<GFXMesh>(Resource::kTypeMesh, "noskeleton");
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->HasSkeleton());
    EXPECT_TRUE(Logged('W', "Could not load skeleton"));

    // Written by hand because WriteMesh always adds a subset record. The sphere and box are not
    // zero in the file, so the zero bounds expected below show that they were reset.
    Write(Path("Meshes/", "empty.msh"), [](File &f) {
        f << String("NcX") << uint8_t(10) << uint32_t(0) << Vector3(1, 2, 3) << 4.0f << Vector3(1, 1, 1)
          << Vector3(2, 2, 2) << uint32_t(0);
    });
    mesh = Get<GFXMesh>(Resource::kTypeMesh, "empty");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(Logged('W', "Mesh 'empty' has no subsets"));
    EXPECT_TRUE(mesh->GetBoundingBox().IsZero());
    EXPECT_EQ(mesh->GetBoundingSphere().GetRadius(), 0.0f);
}

TEST_F(MeshFixture, SubsetsWithMoreThan64JointsAreSkinnedOnTheCPU)
{
    GFXSkeleton *skeleton = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&skeleton));
    for (int j = 0; j < 65; ++j)
        skeleton->AddEmptyJoint(String(j));
    // Both sides of the limit: 64 joints must give no warning, 65 must.
    for (uint32_t joints : {64u, 65u}) {
        SCOPED_TRACE(joints);
        GFXMesh *mesh = nullptr;
        ASSERT_TRUE(GFXMesh::Create(&mesh));
        GFXMeshSubset *subset = mesh->CreateSubset();
        for (uint32_t j = 0; j < joints; ++j)
            subset->AddInfluencingJoint(skeleton->GetJointAt((unsigned char)j));
        // Cleared just before SetSkeleton, so that the warning looked for can only come from that
        // call or later, not from the previous pass.
        Lines().clear();
        mesh->SetSkeleton(skeleton);
        EXPECT_EQ(Logged('W', "skinning will be performed on the CPU"), joints > 64);
        // The last joint keeps its own index, 63 or 64, so going over the limit changes where
        // skinning is done and not how joints are resolved.
        EXPECT_EQ(subset->GetInfluencingJointIndexAt(joints - 1), joints - 1);
        // The only subset is at 0; destroying one past the end must leave it alone.
        mesh->DestroySubsetAt(1);
        EXPECT_EQ(mesh->GetSubsetCount(), 1u);
        mesh->Release();
    }
    skeleton->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
