/*
 * Checks how the device skins vertices: on the processor, which writes moved vertices into a
 * dynamic buffer, and for a vertex program, which gets the matrices as constants. The fixture
 * registers three matrices, builds source buffers and reads results back through the start of the
 * last skinned range. A test sets a vertex source, calls the setup function, then compares the
 * output with values worked out by hand. The matrix list, the caps and the buffer's fill position
 * live in the device and carry over from one setup call to the next, so the order of calls within
 * a test matters.
 */
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/LogLineRecorder.h"
#include "tests/graphics/resources/BufferTestSupport.h"
#include "tests/graphics/resources/SkinningTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;
using Tovarin::EngineCore::DeviceTest::RecordingHardware;
using VB = GFXVertexBuffer;
using SkinningTest::Near;

// One input vertex. Weights are bytes where 255 means full influence, and each index picks a
// matrix by the order in which it was added to the device.
struct SkinVertex
{
    Vector3 vPosition;
    Vector3 vNormal;
    uint8_t aWeights[4];
    uint8_t aIndices[4];
};

// The kernel's device on the null back end with the recording hardware
// table, with three skin matrices: 0 moves by (10, 0, 0), 1 is a quarter
// turn about z (x goes to -y, y to x), 2 has every element nonzero (rows of
// the linear part (1 4 7), (2 5 8), (3 6 9), moving by (10, 11, 12)).
class SkinningDeviceTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below already use the device.
        BufferFixture::SetUp();
        mMove.CreateTranslation(10.0f, 0.0f, 0.0f);
        mTurn.CreateTransfo(Vector3(0, 0, 0), SkinningTest::QuarterTurnZ());
        // The x result takes elements 0, 4, 8 and 12, here 1, 4, 7 and the move 10. With all of
        // them different, a swapped row and column would change the result.
        float const full[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
        std::memcpy(mFull.m, full, sizeof(full));
        // Matrix indices count from the start of the list, so it is emptied first to make mMove
        // index 0, mTurn 1 and mFull 2.
        device->RemoveAllSkinMatrices();
        device->AddSkinMatrix(&mMove);
        device->AddSkinMatrix(&mTurn);
        device->AddSkinMatrix(&mFull);
        device->SetSkinningState(true, false);
        GFXVPUConfig &config = device->GetVPUConfig();
        config = GFXVPUConfig();
        config[1] = 1; // one directional light: normals are skinned too
    }
    void TearDown() override
    {
        // The source is detached before the buffers are released, and the base fixture is torn
        // down last because these calls still need the device.
        device->SetVertexSource(nullptr);
        device->RemoveAllSkinMatrices();
        device->SetSkinningState(false, false);
        device->GetVPUConfig() = GFXVPUConfig();
        for (VB *b : aBuffers)
            b->Release();
        TestSupport::LogLineRecorder::Stop();
        BufferFixture::TearDown();
    }

    // A skinned source (positions, normals, colours, one coordinate set,
    // four weights) holding the vertices, each with colour 0x11223344
    // (bytes in that order) and texture coordinates (v, 2v).
    VB *Source(std::vector<SkinVertex> const &vertices)
    {
        // The fixture keeps the reference and releases it in TearDown, so callers just borrow the
        // pointer. A test that releases a buffer early must also take it out of aBuffers.
        VB *vb = nullptr;
        EXPECT_TRUE(VB::Create(VB::kFormatPNCTWI, VB::kUsageStatic, 0, uint32_t(vertices.size()), &vb));
        if (vb == nullptr)
            return nullptr;
        aBuffers.push_back(vb);
        // An empty source is not locked here, so the warning about locking an empty buffer that a
        // later test looks for comes from the skinning call and not from this helper.
        if (!vertices.empty() && vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone)) {
            for (uint32_t i = 0; i < vertices.size(); ++i) {
                SkinVertex const &v = vertices[i];
                vb->SetPosition(i, v.vPosition.x, v.vPosition.y, v.vPosition.z);
                vb->SetNormal(i, v.vNormal.x, v.vNormal.y, v.vNormal.z);
                vb->SetTexCoord(i, 0, float(i), float(2 * i));
                unsigned char *p = vb->GetLockedData(i);
                unsigned char const color[4] = {0x11, 0x22, 0x33, 0x44};
                std::memcpy(p + vb->GetColorOffset(), color, 4);
                std::memcpy(p + vb->GetWeightOffset(), v.aWeights, 4);
                std::memcpy(p + vb->GetMatrixOffset(), v.aIndices, 4);
            }
            vb->Unlock();
        }
        return vb;
    }
    VB *Skinned() const { return device->GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning); }

    // Reads vertex i of the last skinned range.
    void Read(uint32_t i, Vector3 &position, Vector3 &normal, Vector2 &uv, unsigned char (&color)[4])
    {
        // A failed assertion here leaves Read but not the calling test, which would then go on
        // with outputs that were not filled in.
        VB *target = Skinned();
        ASSERT_NE(target, nullptr);
        // The lock covers one vertex, counted from the start of the last skinned range, so the
        // accessors below use index 0 whatever i is.
        ASSERT_TRUE(target->Lock(VB::kLockRead, device->GetSkinningRangeFirst() + i, 1, VB::kLockOptionNone));
        position = target->GetPosition(0);
        normal = target->GetNormal(0);
        uv = target->GetTexCoord(0, 0);
        std::memcpy(color, target->GetLockedData(0) + target->GetColorOffset(), 4);
        target->Unlock();
    }

    // The matrices are members because the device is given their addresses; they outlast the test
    // body and are still there when TearDown empties the list.
    Matrix44 mMove;
    Matrix44 mTurn;
    Matrix44 mFull;
    std::vector<VB *> aBuffers;
};

// All cases go through one draw, so a vertex's place in the source must match its place in the
// output. The expected position is the sum of weight / 255 times the transformed point, without
// scaling up when weights are missing, while a nonzero normal is brought back to unit length.
TEST_F(SkinningDeviceTest, ProcessorSkinningWeighsTheMatricesOfEachVertex)
{
    struct Case
    {
        char const *name;
        SkinVertex vertex;
        Vector3 position;
        Vector3 normal;
    };
    // In the two-influence case the move keeps the normal at (0, 1, 0) with weight 128 and the
    // turn makes it (1, 0, 0) with weight 127. The sum points along (127, 128, 0), and n scales
    // that to length one.
    float const n = 1.0f / std::sqrt(127.0f * 127.0f + 128.0f * 128.0f);
    Case const cases[] = {
        {"one full influence",
         {Vector3(1, 2, 3), Vector3(0, 1, 0), {255, 0, 0, 0}, {0, 0, 0, 0}},
         Vector3(11, 2, 3),
         Vector3(0, 1, 0)},
        {"the list ends at the first zero weight",
         {Vector3(1, 2, 3), Vector3(0, 1, 0), {255, 0, 128, 0}, {1, 0, 0, 0}},
         Vector3(2, -1, 3),
         Vector3(1, 0, 0)},
        {"two influences summing to 255",
         {Vector3(1, 2, 3), Vector3(0, 1, 0), {128, 127, 0, 0}, {0, 1, 0, 0}},
         Vector3((128.0f * 11 + 127.0f * 2) / 255, (128.0f * 2 - 127.0f) / 255, 3),
         Vector3(127 * n, 128 * n, 0)},
        {"a first weight of zero lands at the origin",
         {Vector3(1, 2, 3), Vector3(0, 1, 0), {0, 255, 0, 0}, {0, 1, 0, 0}},
         Vector3(0, 0, 0),
         Vector3(0, 0, 0)},
        {"every element of the matrix counts",
         {Vector3(1, 2, 3), Vector3(1, 1, 1), {255, 0, 0, 0}, {2, 0, 0, 0}},
         Vector3(1 + 8 + 21 + 10, 2 + 10 + 24 + 11, 3 + 12 + 27 + 12),
         Vector3(12, 15, 18) / std::sqrt(12.0f * 12 + 15 * 15 + 18 * 18)},
        {"an index past the matrices adds nothing",
         {Vector3(1, 2, 3), Vector3(0, 1, 0), {200, 55, 0, 0}, {7, 0, 0, 0}},
         Vector3(55.0f * 11 / 255, 55.0f * 2 / 255, 55.0f * 3 / 255),
         Vector3(0, 1, 0)},
    };
    std::vector<SkinVertex> vertices;
    for (Case const &c : cases)
        vertices.push_back(c.vertex);
    VB *source = Source(vertices);
    device->SetVertexSource(source);
    // The program flag is set on purpose, so that the check after the call shows the processor
    // path clearing it.
    device->SetSkinningState(true, true);
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    EXPECT_FALSE(device->IsSkinningInVertexProgram());
    EXPECT_EQ(device->GetSkinningRangeCount(), uint32_t(vertices.size()));
    // Six vertices still get a buffer of 65,536, the smallest size it is created with.
    EXPECT_EQ(Skinned()->GetVertexCount(), 65536u);
    for (uint32_t i = 0; i < vertices.size(); ++i) {
        Vector3 p, nrm;
        Vector2 uv;
        unsigned char color[4];
        Read(i, p, nrm, uv, color);
        EXPECT_TRUE(Near(p, cases[i].position, 1e-4f)) << cases[i].name;
        EXPECT_TRUE(Near(nrm, cases[i].normal, 1e-4f)) << cases[i].name;
        EXPECT_EQ(uv.x, float(i)) << cases[i].name;
        EXPECT_EQ(uv.y, float(2 * i)) << cases[i].name;
        EXPECT_EQ(color[0], 0x11) << cases[i].name;
        // Bytes 0 and 2 are the pair that a change of colour order would swap, so checking them
        // shows that the order was kept.
        EXPECT_EQ(color[2], 0x33) << cases[i].name;
    }
}

// Normals are skinned when some part of the vertex configuration needs them; otherwise the output
// normal stays zero and is not copied from the source. The colour swap exchanges bytes 0 and 2, so
// 11 22 33 44 becomes 33 22 11 44.
TEST_F(SkinningDeviceTest, NormalsAndColourBytesFollowTheDrawState)
{
    struct Case
    {
        char const *name;
        uint32_t configByte;
        bool swapColors;
        bool normalsSkinned;
    };
    Case const cases[] = {
        {"no light and no normal output", 0, false, false},
        {"directional light", 1, false, true},
        {"positional light lit by the normal", 2, false, true},
        {"per-pixel lighting passes the normal on", 8, false, true},
        {"eye-space normal output", 16, true, true},
    };
    for (Case const &c : cases) {
        // Start from a buffer whose normals are known.
        device->DestroySkinningBuffer();
        // The configuration is cleared for each case, which also removes the directional light
        // that SetUp turned on; otherwise the first case would still skin its normals.
        device->GetVPUConfig() = GFXVPUConfig();
        if (c.configByte != 0)
            device->GetVPUConfig()[c.configByte] = 1;
        device->GetCaps().bgraVertexColors = c.swapColors ? 1 : 0;
        VB *source = Source({{Vector3(0, 1, 0), Vector3(0, 1, 0), {255, 0, 0, 0}, {1, 0, 0, 0}}});
        device->SetVertexSource(source);
        EXPECT_TRUE(device->SetupVPU_SkinningC()) << c.name;
        Vector3 p, nrm;
        Vector2 uv;
        unsigned char color[4];
        Read(0, p, nrm, uv, color);
        // The quarter turn takes y to x, so (0, 1, 0) becomes (1, 0, 0) for the position and, when
        // skinned, for the normal.
        EXPECT_TRUE(Near(p, Vector3(1, 0, 0))) << c.name;
        EXPECT_TRUE(Near(nrm, c.normalsSkinned ? Vector3(1, 0, 0) : Vector3(0, 0, 0))) << c.name;
        EXPECT_EQ(color[0], c.swapColors ? 0x33 : 0x11) << c.name;
        EXPECT_EQ(color[1], 0x22) << c.name;
        EXPECT_EQ(color[2], c.swapColors ? 0x11 : 0x33) << c.name;
        EXPECT_EQ(color[3], 0x44) << c.name;
    }
    device->GetCaps().bgraVertexColors = 0;
}

TEST_F(SkinningDeviceTest, DrawsAppendToTheSkinningBufferUntilItIsFull)
{
    // Searches the recorded uploads from the newest back and returns the lock option of the latest
    // vertex upload. The result -1 matches none of the expected options, so a draw without an
    // upload fails.
    auto const lastOption = [] {
        for (auto u = RecordingHardware::aUploads.rbegin(); u != RecordingHardware::aUploads.rend(); ++u)
            if (u->sKind == "vertex")
                return int(u->iLockOption);
        return -1;
    };
    // The cases depend on their order, as each one starts from the fill position the last one
    // left. Option 2 goes with appending, even at position 0, and option 1 with starting over. In
    // the third case 60000 + 5536 is exactly 65,536 and still starts over: an appended range has
    // to end below the capacity.
    struct Case
    {
        char const *name;
        bool append;
        uint32_t vertices;
        uint32_t start;
        int option;
        uint32_t fill;
    };
    // The buffer holds 65,536 vertices.
    Case const cases[] = {
        {"first draw appends at 0", true, 30000, 0, 2, 30000},
        {"second draw follows it", true, 30000, 30000, 2, 60000},
        {"a draw that does not fit starts over", true, 5536, 0, 1, 5536},
        {"without appending every draw starts over", false, 100, 0, 1, 100},
        {"appending again follows the last draw", true, 100, 100, 2, 200},
        {"a larger source grows the buffer and starts over", true, 70000, 0, 1, 70000},
    };
    for (Case const &c : cases) {
        device->GetCaps().dynamicSkinningBufferAppend = c.append ? 1 : 0;
        VB *source = Source(std::vector<SkinVertex>(
            c.vertices, {Vector3(0, 1, 0), Vector3(0, 1, 0), {255, 0, 0, 0}, {0, 0, 0, 0}}));
        device->SetVertexSource(source);
        // Cleared after the source has been filled, so that the upload found below belongs to the
        // skinning call.
        RecordingHardware::aUploads.clear();
        EXPECT_TRUE(device->SetupVPU_SkinningC()) << c.name;
        EXPECT_EQ(device->GetSkinningRangeFirst(), c.start) << c.name;
        EXPECT_EQ(device->GetSkinningBufferFillPosition(), c.fill) << c.name;
        EXPECT_EQ(lastOption(), c.option) << c.name;
        EXPECT_GE(Skinned()->GetVertexCount(), std::max(c.vertices, 65536u)) << c.name;
        Vector3 p, nrm;
        Vector2 uv;
        unsigned char color[4];
        // Reading the last vertex shows that the range was written to its end; the move by 10
        // turns (0, 1, 0) into (10, 1, 0).
        Read(c.vertices - 1, p, nrm, uv, color);
        EXPECT_TRUE(Near(p, Vector3(10, 1, 0))) << c.name;
        device->SetVertexSource(nullptr);
        source->Release();
        // Source put this buffer at the back of the list, so removing the last entry keeps
        // TearDown from releasing it a second time.
        aBuffers.pop_back();
    }
    device->GetCaps().dynamicSkinningBufferAppend = 0;
}

TEST_F(SkinningDeviceTest, NothingIsWrittenWithoutMatricesOrVertices)
{
    TestSupport::LogLineRecorder::Start();
    VB *source = Source({{Vector3(1, 1, 1), Vector3(0, 1, 0), {255, 0, 0, 0}, {0, 0, 0, 0}}});
    device->SetVertexSource(source);
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    // One skinned vertex sets a fill position of 1, which the two calls that write nothing must
    // leave as it is.
    EXPECT_EQ(device->GetSkinningBufferFillPosition(), 1u);

    // No matrices: the flag is cleared, the buffer left alone.
    device->RemoveAllSkinMatrices();
    device->SetSkinningState(true, true);
    // Clearing the record here means that an upload found afterwards can come only from the calls
    // without matrices or vertices.
    RecordingHardware::aUploads.clear();
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    EXPECT_FALSE(device->IsSkinningInVertexProgram());
    EXPECT_TRUE(RecordingHardware::aUploads.empty());
    EXPECT_EQ(device->GetSkinningBufferFillPosition(), 1u);

    // An empty source warns when it is locked and writes nothing.
    device->AddSkinMatrix(&mMove);
    device->SetVertexSource(Source({}));
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    EXPECT_TRUE(RecordingHardware::aUploads.empty());
    EXPECT_EQ(device->GetSkinningBufferFillPosition(), 1u);
    bool warned = false;
    for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
        warned = warned || (line.level == 'W' && line.text == "Locking an empty vertex buffer");
    EXPECT_TRUE(warned);
}

// A reset drops the skin matrices, and with them the skinning state: no
// later draw skins with matrices that are gone.
TEST_F(SkinningDeviceTest, ResetEndsTheSkinningWithItsMatrices)
{
    device->SetSkinningState(true, true);
    // Makes sure skinning is on beforehand, as the checks after the reset would otherwise pass
    // without it doing anything.
    ASSERT_TRUE(device->IsSkinningOn());
    ASSERT_TRUE(device->Reset());
    EXPECT_FALSE(device->IsSkinningOn());
    EXPECT_FALSE(device->IsSkinningInVertexProgram());
}

// The chain root -> mid -> tip with the root turned a quarter about z: a
// vertex tied to the tip alone moves with it, as worked out by hand.
TEST_F(SkinningDeviceTest, ATipWeightedVertexFollowsTheTurnedChain)
{
    // Offsets are relative to the parent, so the tip rests at (0, 2, 0). The root's turn about the
    // origin takes a point (x, y) to (y, -x), and the unturned joints below it follow.
    GFXSkeleton *skeleton = SkinningTest::MakeChain({"root", "mid", "tip"},
                                                    {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0)});
    GFXSkinningData *pose = GFXSkinningData::New();
    pose->SetSkeleton(skeleton);
    pose->Lock(GFXSkinningData::kLockModeWrite);
    pose->SetJointRelativeRotationAt(SkinningTest::JointIndex(skeleton, "root"),
                                     SkinningTest::QuarterTurnZ());
    pose->Unlock();
    // Slot 0 is the tip, slot 1 the root.
    device->RemoveAllSkinMatrices();
    // The blending matrices are read after Unlock, once the root's new rotation has been set.
    device->AddSkinMatrix(&pose->GetJointBlendingMatrixAt(SkinningTest::JointIndex(skeleton, "tip")));
    device->AddSkinMatrix(&pose->GetJointBlendingMatrixAt(SkinningTest::JointIndex(skeleton, "root")));
    VB *source = Source({{Vector3(0.5f, 2, 0), Vector3(1, 0, 0), {255, 0, 0, 0}, {0, 0, 0, 0}},
                         {Vector3(0, 0.5f, 0), Vector3(0, 0, 1), {255, 0, 0, 0}, {1, 0, 0, 0}}});
    device->SetVertexSource(source);
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    Vector3 p, nrm;
    Vector2 uv;
    unsigned char color[4];
    Read(0, p, nrm, uv, color);
    // The vertex (0.5, 2, 0) lies half a unit beside the resting tip. The turn takes the tip to
    // (2, 0, 0) and that offset to (0, -0.5, 0), which add up to (2, -0.5, 0).
    EXPECT_TRUE(Near(p, Vector3(2, -0.5f, 0)));
    EXPECT_TRUE(Near(nrm, Vector3(0, -1, 0)));
    Read(1, p, nrm, uv, color);
    EXPECT_TRUE(Near(p, Vector3(0.5f, 0, 0)));
    EXPECT_TRUE(Near(nrm, Vector3(0, 0, 1)));
    // The device was given addresses inside the pose, so its list is emptied before the pose and
    // skeleton are released.
    device->RemoveAllSkinMatrices();
    pose->Release();
    skeleton->Release();
}

// Each matrix becomes three constants from register 2 on, one row of the
// 3x4 transform each; the tags start at 72 and wrap past 255, the
// registers do not.
TEST_F(SkinningDeviceTest, ProgramSkinningLoadsThePaletteAsConstants)
{
    // The vector has its full size from the start, so the element addresses handed to the device
    // below stay valid. The value 100 * i + k differs for every element, so a misplaced row cannot
    // match by chance.
    std::vector<Matrix44> matrices(64);
    device->RemoveAllSkinMatrices();
    for (uint32_t i = 0; i < matrices.size(); ++i) {
        for (uint32_t k = 0; k < 16; ++k)
            matrices[i].m[k] = float(100 * i + k);
        device->AddSkinMatrix(&matrices[i]);
    }
    Ctx *context = Ctx::GetCurrent();
    ASSERT_NE(context, nullptr);
    // Row j gathers every fourth element starting at j, with the move last. Row 0 of matrix 1 is
    // therefore 100, 104, 108, 112.
    auto const row = [&](uint32_t i, uint32_t j, Ctx::ProgramConstant const &c) {
        float const *m = matrices[i].m;
        return c.aValues[0] == m[j] && c.aValues[1] == m[4 + j] && c.aValues[2] == m[8 + j] &&
               c.aValues[3] == m[12 + j];
    };

    device->SetSkinningState(true, false);
    EXPECT_TRUE(device->SetupVPU_SkinningVP());
    EXPECT_TRUE(device->IsSkinningInVertexProgram());
    struct Place
    {
        uint32_t matrix, row, reg;
    };
    // Row j of matrix i belongs in register 2 + 3 * i + j, so matrix 61 row 1 is in 2 + 183 + 1 =
    // 186, and the last row of matrix 63 is in 193.
    for (Place const p :
         {Place{0, 0, 2}, Place{0, 2, 4}, Place{1, 0, 5}, Place{61, 1, 186}, Place{63, 2, 193}})
        EXPECT_TRUE(row(p.matrix, p.row, context->GetVertexProgramConstant(p.reg)))
            << "matrix " << p.matrix << " row " << p.row;
    EXPECT_EQ(context->GetVertexConstantHighest(), 194u); // one past the last register written

    // Where constants are placed by their tags, the wrap shows: matrix 61's
    // second row has tag 0 and the rows after it follow.
    device->GetCaps().programConstantsBySecondIndex = 1;
    EXPECT_TRUE(device->SetupVPU_SkinningVP());
    // The tag is 72 + 3 * i + j, kept to 8 bits. Matrix 61 row 0 gets 255, row 1 wraps from 256 to
    // 0, and matrix 63 row 2 goes from 263 to 7.
    for (Place const p :
         {Place{0, 0, 72}, Place{61, 0, 255}, Place{61, 1, 0}, Place{61, 2, 1}, Place{63, 2, 7}})
        EXPECT_TRUE(row(p.matrix, p.row, context->GetVertexProgramConstant(p.reg)))
            << "tag of matrix " << p.matrix << " row " << p.row;
    // The cap is put back by the test because the fixture's own TearDown code does not reset it.
    device->GetCaps().programConstantsBySecondIndex = 0;

    // The processor path clears the program flag again.
    device->SetVertexSource(Source({{Vector3(0, 0, 0), Vector3(0, 1, 0), {255, 0, 0, 0}, {0, 0, 0, 0}}}));
    EXPECT_TRUE(device->SetupVPU_SkinningC());
    EXPECT_FALSE(device->IsSkinningInVertexProgram());
    // The matrices are local to this test and are destroyed before TearDown runs, so the device's
    // list has to be emptied here.
    device->RemoveAllSkinMatrices();
}

} // namespace
