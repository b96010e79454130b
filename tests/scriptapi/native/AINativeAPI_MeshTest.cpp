#include "tests/scriptapi/native/NativeMeshFixture.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/scriptapi/ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace AINativeAPI_MeshTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;

namespace Id {
constexpr unsigned int getSubsetCount = 0x173F69C0u;
constexpr unsigned int getSubsetVertexCount = 0x6052CBEEu;
constexpr unsigned int getSubsetIndexCount = 0x041A3CB1u;
constexpr unsigned int getSubsetLODCount = 0xF5692F32u;
constexpr unsigned int addSubset = 0x170A22F8u;
constexpr unsigned int removeSubset = 0xCDAAF3C7u;
constexpr unsigned int createSubsetVertexBuffer = 0xFC73B640u;
constexpr unsigned int createSubsetIndexBuffer = 0x35CA1E9Du;
constexpr unsigned int destroySubsetIndexBuffer = 0x607B9598u;
constexpr unsigned int lockSubsetVertexBuffer = 0x4B6B4F74u;
constexpr unsigned int unlockSubsetVertexBuffer = 0xDAE9AA84u;
constexpr unsigned int lockSubsetIndexBuffer = 0x906F11E3u;
constexpr unsigned int unlockSubsetIndexBuffer = 0x76E676ADu;
constexpr unsigned int setSubsetVertexPosition = 0x695CFF07u;
constexpr unsigned int getSubsetVertexPosition = 0x6872D8D8u;
constexpr unsigned int setSubsetVertexNormal = 0x9C733A37u;
constexpr unsigned int getSubsetVertexNormal = 0xC56E2C60u;
constexpr unsigned int setSubsetVertexTexCoord = 0x34FC40FBu;
constexpr unsigned int getSubsetVertexTexCoord = 0x35D26724u;
constexpr unsigned int setSubsetIndexValue = 0x669E160Fu;
constexpr unsigned int getSubsetIndexValue = 0x9CB420E7u;
constexpr unsigned int getResourceHandle = 0xC1022106u;
constexpr unsigned int setSubsetVertexBufferDynamic = 0xAB50CAF1u;
constexpr unsigned int isSubsetVertexBufferDynamic = 0x49F18979u;
constexpr unsigned int isSubsetIndexBufferDynamic = 0x32B20F3Du;
constexpr unsigned int setSubsetIndexBufferDynamic = 0x2B8B93F4u;
constexpr unsigned int updateBoundingVolumes = 0xD39C8E06u;
constexpr unsigned int morphSubsetVertexPositions = 0x4C42D138u;
constexpr unsigned int setSubsetBoundingBox = 0xEDFF7B97u;
constexpr unsigned int morphSubsetVertexNormals = 0xE6A7325Eu;
constexpr unsigned int morphSubsetVertexTangents = 0xD77C4DCBu;
constexpr unsigned int computeSubsetVertexTangents = 0x59807A23u;
} // namespace Id

constexpr float kLockWrite = 2.0f;
constexpr float kLockReadWrite = 3.0f;

// The shared mesh fixture; the tests use their own full id list.
class NativeMeshTest : public NativeMeshFixture
{
};

TEST_F(NativeMeshTest, VerticesAndIndicesGoThroughTheLock)
{
    Record const mesh = NewMesh();
    // A new subset has no buffers and refuses locks.
    EXPECT_TRUE(Flag(Id::addSubset, {mesh}));
    EXPECT_EQ(Number(Id::getSubsetVertexCount, {mesh, 0.0f}), 0.0f);
    EXPECT_EQ(Number(Id::getSubsetLODCount, {mesh, 0.0f}), 0.0f);
    EXPECT_FALSE(Flag(Id::lockSubsetVertexBuffer, {mesh, 0.0f, kLockReadWrite}));

    BuildQuad(mesh, 0.0f);
    EXPECT_EQ(Number(Id::getSubsetCount, {mesh}), 1.0f);
    EXPECT_EQ(Number(Id::getSubsetVertexCount, {mesh, 0.0f}), 4.0f);
    EXPECT_EQ(Number(Id::getSubsetIndexCount, {mesh, 0.0f, 0.0f}), 6.0f);
    EXPECT_EQ(Number(Id::getSubsetLODCount, {mesh, 0.0f}), 1.0f);

    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 0.0f, 1.0f}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {mesh, 0.0f, 2.0f}, 3), (Values{1, 1, 0}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexNormal, {mesh, 0.0f, 3.0f}, 3), (Values{0, 0, 1}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexTexCoord, {mesh, 0.0f, 1.0f, 0.0f}, 2), (Values{1, 0}));
    Call(Id::unlockSubsetVertexBuffer, {mesh, 0.0f});
    ASSERT_TRUE(Flag(Id::lockSubsetIndexBuffer, {mesh, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Number(Id::getSubsetIndexValue, {mesh, 0.0f, 0.0f, 5.0f}), 3.0f);
    // 16-bit indices keep the low 16 bits: 70000 - 65536 = 4464.
    ASSERT_TRUE(Flag(Id::lockSubsetIndexBuffer, {mesh, 0.0f, 0.0f, kLockReadWrite}));
    Call(Id::setSubsetIndexValue, {mesh, 0.0f, 0.0f, 1.0f, 70000.0f});
    EXPECT_EQ(Number(Id::getSubsetIndexValue, {mesh, 0.0f, 0.0f, 1.0f}), 4464.0f);
    // An index at the count fails with nil, not 0.
    EXPECT_EQ(Call(Id::getSubsetIndexValue, {mesh, 0.0f, 0.0f, 6.0f}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
    Call(Id::unlockSubsetIndexBuffer, {mesh, 0.0f, 0.0f});
    // Unlocked, the index values cannot be reached.
    EXPECT_EQ(Call(Id::getSubsetIndexValue, {mesh, 0.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
}

// Calls outside a locked buffer, past its vertices, for a subset or a mesh
// that is not there, or for a component the format lacks, touch nothing and
// answer zeros.
TEST_F(NativeMeshTest, OutOfRangePerVertexCallsAreHarmless)
{
    Record const mesh = NewMesh();
    Call(Id::addSubset, {mesh});
    BuildQuad(mesh, 0.0f);
    GFXVertexBuffer *vb = aMeshes[0]->GetSubsetAt(0)->GetVB();
    ASSERT_NE(vb, nullptr);

    // Not locked: nothing is read or written.
    Call(Id::setSubsetVertexPosition, {mesh, 0.0f, 0.0f, 9.0f, 9.0f, 9.0f});
    EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {mesh, 0.0f, 0.0f}, 3), (Values{0, 0, 0}));

    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 0.0f, kLockReadWrite}));
    struct Case
    {
        char const *sWhat;
        Record oMesh;
        float fSubset;
        float fVertex;
    } const cases[] = {
        {"vertex at the count", mesh, 0, 4},
        {"vertex far past", mesh, 0, 4000000},
        {"negative vertex", mesh, 0, -1},
        {"subset past", mesh, 1, 0},
        {"no mesh", HandleRecord(0), 0, 0},
        {"handle past the array", HandleRecord(999), 0, 0},
        {"number, not a handle", Record(1.0f), 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        EXPECT_EQ(Call(Id::setSubsetVertexPosition, {c.oMesh, c.fSubset, c.fVertex, 9.0f, 9.0f, 9.0f}), 0);
        EXPECT_EQ(Call(Id::setSubsetVertexNormal, {c.oMesh, c.fSubset, c.fVertex, 9.0f, 9.0f, 9.0f}), 0);
        EXPECT_EQ(Call(Id::setSubsetVertexTexCoord, {c.oMesh, c.fSubset, c.fVertex, 0.0f, 9.0f, 9.0f}), 0);
        EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {c.oMesh, c.fSubset, c.fVertex}, 3),
                  (Values{0, 0, 0}));
        EXPECT_EQ(Numbers(Id::getSubsetVertexNormal, {c.oMesh, c.fSubset, c.fVertex}, 3), (Values{0, 0, 0}));
        EXPECT_EQ(Numbers(Id::getSubsetVertexTexCoord, {c.oMesh, c.fSubset, c.fVertex, 0.0f}, 2),
                  (Values{0, 0}));
        EXPECT_EQ(Call(Id::setSubsetIndexValue, {c.oMesh, c.fSubset, 0.0f, c.fVertex + 6, 1.0f}), 0);
    }
    // The format has one texture coordinate set: set 1 (and 257, its byte
    // being 1) cannot be reached.
    Call(Id::setSubsetVertexTexCoord, {mesh, 0.0f, 2.0f, 257.0f, 9.0f, 9.0f});
    EXPECT_EQ(Numbers(Id::getSubsetVertexTexCoord, {mesh, 0.0f, 2.0f, 1.0f}, 2), (Values{0, 0}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexTexCoord, {mesh, 0.0f, 2.0f, 256.0f}, 2), (Values{1, 1}));
    // The quad itself is unchanged.
    float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {mesh, 0.0f, float(v)}, 3),
                  (Values{corners[v][0], corners[v][1], 0}))
            << v;
        EXPECT_EQ(Numbers(Id::getSubsetVertexNormal, {mesh, 0.0f, float(v)}, 3), (Values{0, 0, 1})) << v;
    }
    Call(Id::unlockSubsetVertexBuffer, {mesh, 0.0f});
    // A failing index read writes nil over whatever the caller's array held.
    aArguments = {mesh, Record(0.0f), Record(0.0f), Record(6.0f)};
    aResults[0] = Record(7.0f);
    EXPECT_EQ(pCall(Id::getSubsetIndexValue, int(aArguments.size()), aArguments.data(), aResults), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
}

// Subset 2 is morphed between subset 0 (the quad) and subset 1 (the quad
// three times as large): a factor of 0.5 gives twice the quad, a factor of
// 2 is taken as 1. A missing mesh handle makes the morph do nothing.
TEST_F(NativeMeshTest, MorphsBlendBetweenTwoSubsets)
{
    Record const mesh = NewMesh();
    for (float subset : {0.0f, 1.0f, 2.0f}) {
        ASSERT_TRUE(Flag(Id::addSubset, {mesh}));
        BuildQuad(mesh, subset);
    }
    float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 1.0f, kLockReadWrite}));
    for (int v = 0; v < 4; ++v)
        Call(Id::setSubsetVertexPosition, {mesh, 1.0f, float(v), 3 * corners[v][0], 3 * corners[v][1], 0.0f});
    EXPECT_EQ(Call(Id::unlockSubsetVertexBuffer, {mesh, 1.0f}), 0);

    struct Case
    {
        Record oBase;
        float fFactor;
        float fScale;
    } const cases[] = {{mesh, 0.5f, 2.0f}, {mesh, 2.0f, 3.0f}, {HandleRecord(0), 0.0f, 3.0f}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fFactor);
        EXPECT_EQ(Call(Id::morphSubsetVertexPositions, {mesh, 2.0f, c.oBase, 0.0f, mesh, 1.0f, c.fFactor}),
                  0);
        ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 2.0f, 1.0f}));
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {mesh, 2.0f, float(v)}, 3),
                      (Values{c.fScale * corners[v][0], c.fScale * corners[v][1], 0}))
                << v;
        Call(Id::unlockSubsetVertexBuffer, {mesh, 2.0f});
    }
}

TEST_F(NativeMeshTest, LevelsOfDetailAndBufferUsage)
{
    Record const mesh = NewMesh();
    Call(Id::addSubset, {mesh});
    BuildQuad(mesh, 0.0f);
    // No gap: level 2 cannot come before level 1.
    EXPECT_FALSE(Flag(Id::createSubsetIndexBuffer, {mesh, 0.0f, 2.0f, 6.0f}));
    EXPECT_TRUE(Flag(Id::createSubsetIndexBuffer, {mesh, 0.0f, 1.0f, 3.0f}));
    EXPECT_EQ(Number(Id::getSubsetLODCount, {mesh, 0.0f}), 2.0f);
    GFXMeshSubset *subset = aMeshes[0]->GetSubsetAt(0);
    EXPECT_EQ(subset->GetLODScreenSize(0), 0.5f);
    EXPECT_EQ(subset->GetIB(1)->GetIndexSize(), 2u);
    // A wide level with its own threshold.
    EXPECT_TRUE(Flag(Id::createSubsetIndexBuffer, {mesh, 0.0f, 2.0f, 3.0f, Record(true), 0.125f}));
    EXPECT_EQ(subset->GetLODScreenSize(1), 0.125f);
    EXPECT_EQ(subset->GetIB(2)->GetIndexSize(), 4u);
    // Destroying level 1 keeps its place.
    Call(Id::destroySubsetIndexBuffer, {mesh, 0.0f, 1.0f});
    EXPECT_EQ(Number(Id::getSubsetLODCount, {mesh, 0.0f}), 3.0f);
    EXPECT_EQ(Number(Id::getSubsetIndexCount, {mesh, 0.0f, 1.0f}), 0.0f);

    EXPECT_FALSE(Flag(Id::isSubsetVertexBufferDynamic, {mesh, 0.0f}));
    Call(Id::setSubsetVertexBufferDynamic, {mesh, 0.0f, Record(true)});
    EXPECT_TRUE(Flag(Id::isSubsetVertexBufferDynamic, {mesh, 0.0f}));
    Call(Id::setSubsetIndexBufferDynamic, {mesh, 0.0f, 0.0f, Record(true)});
    EXPECT_TRUE(Flag(Id::isSubsetIndexBufferDynamic, {mesh, 0.0f, 0.0f}));
    EXPECT_FALSE(Flag(Id::isSubsetIndexBufferDynamic, {mesh, 0.0f, 1.0f}));

    // The box is stored as given.
    Call(Id::setSubsetBoundingBox, {mesh, 0.0f, 1.0f, 2.0f, 3.0f, -1.0f, -2.0f, -3.0f});
    EXPECT_EQ(subset->GetBoundingBox().GetMin().x, 1.0f);
    EXPECT_EQ(subset->GetBoundingBox().GetMax().z, -3.0f);

    Call(Id::removeSubset, {mesh, 5.0f});
    EXPECT_EQ(Number(Id::getSubsetCount, {mesh}), 1.0f);
    Call(Id::removeSubset, {mesh, 0.0f});
    EXPECT_EQ(Number(Id::getSubsetCount, {mesh}), 0.0f);

    // A name that no loaded resource has gives nil.
    EXPECT_EQ(Call(Id::getResourceHandle, {Record("NotLoadedAnywhere")}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
}

// Counts beyond what the devices draw are refused with a warning before
// anything is allocated; the subset keeps its buffers. (16777217 is no
// float: the next one up is 16777218.)
TEST_F(NativeMeshTest, BuffersLargerThanADeviceDrawsAreRefused)
{
    Record const mesh = NewMesh();
    Call(Id::addSubset, {mesh});
    BuildQuad(mesh, 0.0f);
    EXPECT_FALSE(Flag(Id::createSubsetVertexBuffer, {mesh, 0.0f, 16777218.0f}));
    EXPECT_FALSE(Flag(Id::createSubsetVertexBuffer, {mesh, 0.0f, -1.0f}));
    EXPECT_EQ(Number(Id::getSubsetVertexCount, {mesh, 0.0f}), 4.0f);
    EXPECT_FALSE(Flag(Id::createSubsetIndexBuffer, {mesh, 0.0f, 0.0f, 50331652.0f}));
    EXPECT_FALSE(Flag(Id::createSubsetIndexBuffer, {mesh, 0.0f, 1.0f, -1.0f, Record(true)}));
    EXPECT_EQ(Number(Id::getSubsetIndexCount, {mesh, 0.0f, 0.0f}), 6.0f);
    EXPECT_EQ(Number(Id::getSubsetLODCount, {mesh, 0.0f}), 1.0f);
    std::vector<std::string> warnings;
    for (ScriptTest::LogLine const &line : Lines())
        if (line.level == 'W' && line.text.rfind("Refused", 0) == 0)
            warnings.push_back(line.text);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Refused a buffer of 16777218 vertices : at most 16777216",
                                        "Refused a buffer of 4294967295 vertices : at most 16777216",
                                        "Refused a buffer of 50331652 indices : at most 50331648",
                                        "Refused a buffer of 4294967295 indices : at most 50331648"}));
}

// ---------------------------------------------------------------------------
// Drawing on Mesa

class NativeMeshDrawTest : public NativeMeshDrawFixture
{
};

// Morphing between subsets whose formats lack normals (position and
// texture coordinates only) leaves every byte of their vertices alone,
// while positions, which all three hold, still blend.
TEST_F(NativeMeshTest, MorphsTouchOnlyWhatAllThreeFormatsHold)
{
    Record const mesh = NewMesh();
    for (float s = 0.0f; s < 3.0f; s += 1.0f) {
        ASSERT_TRUE(Flag(Id::addSubset, {mesh}));
        ASSERT_TRUE(Flag(Id::createSubsetVertexBuffer, {mesh, s, 2.0f}));
    }
    GFXVertexBuffer *plain = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPT, GFXVertexBuffer::kUsageStatic, 0, 2, &plain));
    ASSERT_EQ(plain->GetNormalOffset(), -1);
    ASSERT_TRUE(plain->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
    plain->SetPosition(0, 4.0f, 8.0f, 0.0f);
    plain->SetPosition(1, 6.0f, 6.0f, 6.0f);
    plain->Unlock();
    ASSERT_NE(aMeshes[0]->CreateSubset(), nullptr);
    aMeshes[0]->GetSubsetAt(3)->SetVB(plain);
    plain->Release();
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 1.0f, kLockWrite}));
    Call(Id::setSubsetVertexNormal, {mesh, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f});
    Call(Id::unlockSubsetVertexBuffer, {mesh, 1.0f});
    std::vector<unsigned char> const before(plain->GetSystemData(),
                                            plain->GetSystemData() + 2 * plain->GetVertexSize());
    struct Case
    {
        float fSubset, fBase, fTarget;
    };
    Case const cases[] = {{3.0f, 1.0f, 2.0f}, {0.0f, 3.0f, 1.0f}, {0.0f, 1.0f, 3.0f}};
    for (Case const &c : cases)
        EXPECT_EQ(Call(Id::morphSubsetVertexNormals, {mesh, c.fSubset, mesh, c.fBase, mesh, c.fTarget, 0.5f}),
                  0);
    EXPECT_EQ(std::vector<unsigned char>(plain->GetSystemData(),
                                         plain->GetSystemData() + 2 * plain->GetVertexSize()),
              before);
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 0.0f, kLockReadWrite}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexNormal, {mesh, 0.0f, 0.0f}, 3), (Values{0, 0, 0}));
    Call(Id::unlockSubsetVertexBuffer, {mesh, 0.0f});
    // Positions halfway between the plain subset's and subset 0's (at the
    // origin); the normal stays.
    Call(Id::morphSubsetVertexPositions, {mesh, 1.0f, mesh, 3.0f, mesh, 0.0f, 0.5f});
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 1.0f, kLockReadWrite}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexPosition, {mesh, 1.0f, 0.0f}, 3), (Values{2, 4, 0}));
    EXPECT_EQ(Numbers(Id::getSubsetVertexNormal, {mesh, 1.0f, 0.0f}, 3), (Values{2, 0, 0}));
    Call(Id::unlockSubsetVertexBuffer, {mesh, 1.0f});
}

// Tangents point where u grows (w -1 with u mirrored), and a tangent morph
// blends all four components. The square's hand-worked tangents are
// (1, 0, 0, 1), and (-1, 0, 0, -1) with u mirrored; a quarter of the way
// from the one to the other is (0.5, 0, 0, 0.5).
TEST_F(NativeMeshTest, TangentsAreComputedAndMorphed)
{
    Record const mesh = NewMesh();
    for (float s = 0.0f; s < 3.0f; s += 1.0f) {
        ASSERT_TRUE(Flag(Id::addSubset, {mesh}));
        BuildQuad(mesh, s);
    }
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 1.0f, kLockReadWrite}));
    float const mirroredU[4] = {1, 0, 0, 1};
    for (int v = 0; v < 4; ++v) {
        std::vector<float> const uv = Numbers(Id::getSubsetVertexTexCoord, {mesh, 1.0f, float(v), 0.0f}, 2);
        ASSERT_EQ(uv.size(), 2u);
        Call(Id::setSubsetVertexTexCoord, {mesh, 1.0f, float(v), 0.0f, mirroredU[v], uv[1]});
    }
    Call(Id::unlockSubsetVertexBuffer, {mesh, 1.0f});
    for (float s = 0.0f; s < 3.0f; s += 1.0f)
        EXPECT_EQ(Call(Id::computeSubsetVertexTangents, {mesh, s}), 0);
    auto tangent = [&](uint32_t subset, uint32_t vertex) {
        GFXVertexBuffer *vb = aMeshes[0]->GetSubsetAt(subset)->GetTangentSpaceVB();
        if (vb == nullptr || !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
            return Values{};
        Vector4 const t = vb->GetTangent(vertex);
        vb->Unlock();
        return Values{t.x, t.y, t.z, t.w};
    };
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(tangent(0, v), (Values{1, 0, 0, 1})) << v;
        EXPECT_EQ(tangent(1, v), (Values{-1, 0, 0, -1})) << v;
    }
    EXPECT_EQ(Call(Id::morphSubsetVertexTangents, {mesh, 2.0f, mesh, 0.0f, mesh, 1.0f, 0.25f}), 0);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(tangent(2, v), (Values{0.5f, 0, 0, 0.5f})) << v;
}

// The plug-in fills a shape's mesh with a square; it is drawn where its
// corners project, and a corner moved through the plug-in moves the drawn
// square's corner once the buffer is unlocked.
TEST_F(NativeMeshDrawTest, AQuadBuiltByThePluginIsDrawn)
{
    Record const mesh = NewMesh();
    Object *shape = AddObject(Object::kTypeShape, Vector3(-1.5f, 0, 0));
    shape->SetVisible(true);
    ASSERT_TRUE(Flag(Id::addSubset, {mesh}));
    BuildQuad(mesh, 0.0f);
    ASSERT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(aMeshes[0]));
    shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    Draw();
    Vector3 const centre(-1.5f, 0, 0);
    for (Vector3 const &d : {Vector3(0, 0, 0), Vector3(-0.8f, -0.8f, 0), Vector3(0.8f, -0.8f, 0),
                             Vector3(0.8f, 0.8f, 0), Vector3(-0.8f, 0.8f, 0)})
        EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(centre + d), kNativeMeshRed)) << d.x << ", " << d.y;
    for (Vector3 const &d :
         {Vector3(-1.2f, 0, 0), Vector3(1.2f, 0, 0), Vector3(0, 1.2f, 0), Vector3(0, -1.2f, 0)})
        EXPECT_EQ(PixelAt(centre + d), kNativeMeshBackground) << d.x << ", " << d.y;

    // Corner 2, (1, 1), pulled in to (0, 0): the upper right quarter is
    // left empty, the lower left still drawn.
    ASSERT_TRUE(Flag(Id::lockSubsetVertexBuffer, {mesh, 0.0f, kLockReadWrite}));
    Call(Id::setSubsetVertexPosition, {mesh, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f});
    Call(Id::unlockSubsetVertexBuffer, {mesh, 0.0f});
    Draw();
    EXPECT_EQ(PixelAt(centre + Vector3(0.6f, 0.6f, 0)), kNativeMeshBackground);
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(centre + Vector3(-0.6f, -0.6f, 0)), kNativeMeshRed));
}

// Indices the plug-in writes beyond the subset's vertices never reach the
// driver: the subset is not drawn until they fit again.
TEST_F(NativeMeshDrawTest, IndicesBeyondTheVerticesAreNotDrawn)
{
    Record const mesh = NewMesh();
    Object *shape = AddObject(Object::kTypeShape, Vector3(0, 0, 0));
    shape->SetVisible(true);
    ASSERT_TRUE(Flag(Id::addSubset, {mesh}));
    BuildQuad(mesh, 0.0f);
    ASSERT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(aMeshes[0]));
    shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    // (-0.8, 0.8) lies in the triangle 0 2 3, which stays whole.
    Vector3 const inUntouched(-0.8f, 0.8f, 0);
    for (float value : {60000.0f, 4.0f, 2.0f}) {
        ASSERT_TRUE(Flag(Id::lockSubsetIndexBuffer, {mesh, 0.0f, 0.0f, kLockWrite}));
        Call(Id::setSubsetIndexValue, {mesh, 0.0f, 0.0f, 2.0f, value});
        Call(Id::unlockSubsetIndexBuffer, {mesh, 0.0f, 0.0f});
        Draw();
        bool const fits = value < 4.0f;
        EXPECT_EQ(DeviceTest::ColorNear(PixelAt(inUntouched), kNativeMeshRed), fits) << value;
        EXPECT_EQ(PixelAt(Vector3(0.8f, -0.8f, 0)) == kNativeMeshBackground, !fits) << value;
    }
}

// A mesh loaded from its file keeps its indices when the plug-in gives its
// subset a vertex buffer too small for them: the subset is not drawn (no
// index reaches the driver), and a warning says so, until a buffer they fit
// is given.
TEST_F(NativeMeshDrawTest, ALoadedSubsetGivenFewerVerticesThanItsIndicesNameIsNotDrawn)
{
    GFXMesh *loaded = ShapeTestSupport::LoadSquareMesh(sWorkPath, "Square");
    ASSERT_NE(loaded, nullptr);
    aMeshes.push_back(loaded);
    ASSERT_EQ(Call(Id::getResourceHandle, {Record("Square")}), 1);
    Record const mesh = aResults[0];
    Object *shape = AddObject(Object::kTypeShape, Vector3(0, 0, 0));
    shape->SetVisible(true);
    ASSERT_TRUE(shape->GetShapeAttributes()->CreateMeshInstance(loaded));
    shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    auto drawnTriangles = [&] {
        uint32_t const before = device->GetFrameStatistics().iTriangles;
        Draw();
        return device->GetFrameStatistics().iTriangles - before;
    };
    uint32_t const whole = drawnTriangles();
    ASSERT_GT(whole, 0u);
    EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(Vector3(0.5f, 0.5f, 0)), kNativeMeshRed));
    struct Case
    {
        float fVertices;
        bool bDrawn;
    };
    Case const cases[] = {{1, false}, {3, false}, {4, true}, {6, true}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fVertices);
        EXPECT_TRUE(Flag(Id::createSubsetVertexBuffer, {mesh, 0.0f, c.fVertices}));
        EXPECT_EQ(drawnTriangles(), c.bDrawn ? whole : 0u);
    }
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 1 vertices"), 1);
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 3 vertices"), 1);
    EXPECT_EQ(CountLines('W', "names a vertex beyond its 4 vertices"), 0);
}

} // namespace AINativeAPI_MeshTests
