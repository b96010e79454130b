#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/device/SfxTestSupport.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Ctx = GFXDeviceContext;
using BufferTest::RecordingHardware;

// What the back end was handed at one draw of the stencil pattern.
struct StereoDraw
{
    bool bIn2D;
    GFXDevice::PrimitiveType eType;
    uint32_t iFirst, iCount;
    std::vector<Vector3> aPositions;
    uint32_t aWords[Ctx::kStateWordCount];
    GFXHandle hVertexProgram, hFragmentProgram;
};

// The kernel's device on the null back end with the recording hardware, a
// context back end that records each draw with the 2D range it drew, and a
// program back end whose compiles succeed unless told to fail.
class StereoStencilTest : public BufferTest::BufferFixture, protected SfxTest::AcceptingPrograms
{
protected:
    static StereoStencilTest *&Current()
    {
        static StereoStencilTest *fixture = nullptr;
        return fixture;
    }
    static void Record(Ctx &context, uint32_t, uint32_t, uint32_t)
    {
        GFXDevice &d = *Current()->device;
        StereoDraw r{};
        r.bIn2D = d.IsIn2DDrawing();
        r.eType = d.GetPrimitiveType();
        r.iFirst = d.Get2DDrawFirstVertex();
        r.iCount = d.Get2DDrawVertexCount();
        GFXVertexBuffer *buffer = d.GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering);
        if (buffer != nullptr &&
            buffer->Lock(GFXVertexBuffer::kLockRead, r.iFirst, r.iCount, GFXVertexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < r.iCount; ++i)
                r.aPositions.push_back(buffer->GetPosition(i));
            buffer->Unlock();
        }
        for (uint32_t w = 0; w < Ctx::kStateWordCount; ++w)
            r.aWords[w] = context.GetAppliedState(Ctx::StateWord(w));
        r.hVertexProgram = context.GetBoundVertexProgram();
        r.hFragmentProgram = context.GetBoundFragmentProgram();
        Current()->aDraws.push_back(r);
    }
    void SetUp() override
    {
        BufferFixture::SetUp();
        Current() = this;
        static Ctx::BackEnd const table = {nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, Record};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, &Programs());
        device->UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.fixedFunction = 1;
        caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.linkedPrograms = 0;
        caps.maxVertexProgramLocalParameters = 256;
        caps.maxFragmentProgramAluInstructions = 1024;
        caps.maxFragmentProgramTexInstructions = 64;
        caps.apiVersion = 20;
    }
    void TearDown() override
    {
        FailVertexCompiles() = FailFragmentCompiles() = false;
        Memory::FailAllocations(0);
        if (context != nullptr)
            context->SetSurfaceSize(64, 64);
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
        device->UseProgramsOfDriver(GFXDevice::kDriverNone);
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Current() = nullptr;
        BufferFixture::TearDown();
    }

    // Lays the pattern on a surface of the size.
    bool Prepare(bool rows, uint16_t width, uint16_t height)
    {
        context->SetSurfaceSize(width, height);
        return device->PrepareStencilForStereoRendering(rows);
    }
    // The lock option of the last upload into the 2D buffer, or -1.
    int Last2DLockOption() const
    {
        GFXHandle const handle =
            device->GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering)->GetDeviceObject();
        for (auto u = RecordingHardware::aUploads.rbegin(); u != RecordingHardware::aUploads.rend(); ++u)
            if (u->sKind == "vertex" && u->hHandle == handle)
                return int(u->iLockOption);
        return -1;
    }

    Ctx *context = nullptr;
    std::vector<StereoDraw> aDraws;
};

// One line per even row (or column) across the whole viewport, two
// vertices each, through pixel centres; wide viewports grow the 2D buffer
// so that no line is lost.
TEST_F(StereoStencilTest, EveryEvenLineIsDrawnAcrossTheViewport)
{
    struct Case
    {
        char const *sName;
        bool bRows;
        uint16_t iWidth, iHeight;
        uint32_t iVertices;
    };
    Case const cases[] = {
        {"rows of a square viewport", true, 64, 64, 64},
        {"columns of an odd width leave the last column out", false, 7, 3, 6},
        {"rows of an odd height above the usual buffer", true, 10, 4097, 4096},
        {"columns of a viewport wider than the usual buffer", false, 5000, 6, 5000},
        {"rows of a very tall viewport", true, 2, 9001, 9000},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aDraws.clear();
        ASSERT_TRUE(Prepare(c.bRows, c.iWidth, c.iHeight));
        ASSERT_EQ(aDraws.size(), 1u);
        StereoDraw const &d = aDraws[0];
        EXPECT_EQ(d.eType, GFXDevice::kPrimitiveLineList);
        EXPECT_EQ(d.iCount, c.iVertices);
        ASSERT_EQ(d.aPositions.size(), c.iVertices);
        EXPECT_GE(device->GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering)->GetVertexCount(),
                  c.iVertices);
        float const width = c.iWidth, height = c.iHeight;
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < c.iVertices; i += 2) {
            float const at = float(i) + 0.5f;
            Vector3 const from = c.bRows ? Vector3(0.0f, at, 0.0f) : Vector3(at, 0.0f, 0.0f);
            Vector3 const to = c.bRows ? Vector3(width, at, 0.0f) : Vector3(at, height, 0.0f);
            if (d.aPositions[i] != from || d.aPositions[i + 1] != to) {
                if (++wrong <= 3)
                    ADD_FAILURE() << "line " << i / 2 << " from (" << d.aPositions[i].x << ", "
                                  << d.aPositions[i].y << ") to (" << d.aPositions[i + 1].x << ", "
                                  << d.aPositions[i + 1].y << ")";
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Each drawn pixel fails the stencil test and inverts its value; nothing
// else is written. The device is in 2D drawing during the draw only.
TEST_F(StereoStencilTest, TheDrawInvertsStencilOnlyAndIsA2DDraw)
{
    ASSERT_TRUE(Prepare(true, 16, 8));
    ASSERT_EQ(aDraws.size(), 1u);
    StereoDraw const &d = aDraws[0];
    EXPECT_TRUE(d.bIn2D);
    EXPECT_FALSE(device->IsIn2DDrawing());
    struct Word
    {
        Ctx::StateWord eWord;
        uint32_t iValue;
    };
    Word const words[] = {
        {Ctx::kStateColorWriteMask, 0},
        {Ctx::kStateDepthTest, 0},
        {Ctx::kStateDepthWrite, 0},
        {Ctx::kStateStencilTest, 1},
        {Ctx::kStateStencilWriteMask, 0xFFFFFFFFu},
        {Ctx::kStateStencilFailOperation, Ctx::kStencilInvert},
        {Ctx::kStateDepthPassOperation, Ctx::kStencilKeep},
        {Ctx::kStateDepthFailOperation, Ctx::kStencilKeep},
        {Ctx::kStateStencilFunction, Ctx::kCompareNever},
        {Ctx::kStateStencilReference, 1},
        {Ctx::kStateStencilReadMask, 1},
    };
    for (Word const &w : words)
        EXPECT_EQ(d.aWords[w.eWord], w.iValue) << "state word " << int(w.eWord);
    // Sources and material are let go afterwards.
    GFXVertexBuffer *source = nullptr;
    device->GetVertexSource(source);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(device->GetMaterial(), nullptr);
}

// The lines go behind what the 2D buffer already holds when they fit there,
// else the buffer starts over from its first vertex; either way the write
// position ends behind them.
TEST_F(StereoStencilTest, LinesAppendBehindTheWritePositionOrStartOver)
{
    struct Case
    {
        char const *sName;
        bool bRows;
        uint16_t iWidth, iHeight;
        bool bAppend;
    };
    // The buffer holds 4096 vertices at first and grows in steps of 1024.
    Case const cases[] = {
        {"the first lines go at the write position", true, 64, 64, true},
        {"the next follow them", true, 64, 64, true},
        {"lines that grow the buffer start over", false, 5000, 4, false},
        {"small lines then follow them", true, 64, 64, true},
        {"lines that no longer fit start over", true, 64, 64, false},
    };
    uint32_t end = device->Get2DWritePosition();
    ASSERT_LE(end + 128, 4096u) << "the 2D buffer is already full";
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aDraws.clear();
        ASSERT_TRUE(Prepare(c.bRows, c.iWidth, c.iHeight));
        ASSERT_EQ(aDraws.size(), 1u);
        uint32_t const first = c.bAppend ? end : 0;
        EXPECT_EQ(aDraws[0].iFirst, first);
        EXPECT_EQ(Last2DLockOption(), c.bAppend ? 2 : int(GFXVertexBuffer::kLockOptionDiscard));
        end = first + aDraws[0].iCount;
        EXPECT_EQ(device->Get2DWritePosition(), end);
    }
}

// Without the fixed-function pipeline the pattern is drawn with the
// position-only vertex program and the black fragment program; when either
// cannot be made, nothing is drawn and the call fails.
TEST_F(StereoStencilTest, WithoutFixedFunctionItsProgramsAreBoundOrTheCallFails)
{
    struct Case
    {
        char const *sName;
        bool bFixedFunction;
        bool bFailVertex, bFailFragment;
        bool bResult;
        bool bPrograms;
    };
    Case const cases[] = {
        {"fixed function needs no program", true, true, true, true, false},
        {"both programs are made and bound", false, false, false, true, true},
        {"a vertex program that cannot be made", false, true, false, false, false},
        {"a fragment program that cannot be made", false, false, true, false, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aDraws.clear();
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
        device->GetCaps().fixedFunction = c.bFixedFunction ? 1 : 0;
        FailVertexCompiles() = c.bFailVertex;
        FailFragmentCompiles() = c.bFailFragment;
        uint32_t const before = device->Get2DWritePosition();
        EXPECT_EQ(Prepare(false, 8, 8), c.bResult);
        EXPECT_FALSE(device->IsIn2DDrawing());
        if (!c.bResult) {
            EXPECT_TRUE(aDraws.empty());
            EXPECT_EQ(device->Get2DWritePosition(), before);
            continue;
        }
        ASSERT_EQ(aDraws.size(), 1u);
        EXPECT_EQ(aDraws[0].iCount, 8u);
        GFXHandle const vertex = c.bPrograms ? device->GetSpecialVertexProgramDeviceID(9) : 0;
        GFXHandle const fragment = c.bPrograms ? device->GetSpecialFragmentProgramDeviceID(43) : 0;
        if (c.bPrograms) {
            EXPECT_NE(vertex, 0u);
            EXPECT_NE(fragment, 0u);
        }
        EXPECT_EQ(aDraws[0].hVertexProgram, vertex);
        EXPECT_EQ(aDraws[0].hFragmentProgram, fragment);
    }
}

// A 2D buffer that cannot grow to the lines a large viewport needs: the call
// draws nothing, leaves the write position and the 2D-drawing flag alone,
// and fails.
TEST_F(StereoStencilTest, ABufferThatCannotGrowFailsTheCall)
{
    ASSERT_TRUE(Prepare(true, 8, 8));
    aDraws.clear();
    uint32_t const before = device->Get2DWritePosition();
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        Memory::FailAllocations(1000);
        bool const prepared = Prepare(rows, 5000, 5000);
        Memory::FailAllocations(0);
        EXPECT_FALSE(prepared);
        EXPECT_TRUE(aDraws.empty());
        EXPECT_EQ(device->Get2DWritePosition(), before);
        EXPECT_FALSE(device->IsIn2DDrawing());
    }

    // A buffer made again works.
    device->Destroy2DRenderingBuffer();
    ASSERT_TRUE(Prepare(false, 100, 100));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].iCount, 100u);
}

// Without a context on a current render target there is nothing to draw
// into.
TEST(StereoStencilNoContext, ADeviceWithoutARenderTargetFails)
{
    GFXDevice device;
    EXPECT_FALSE(device.PrepareStencilForStereoRendering(true));
    EXPECT_FALSE(device.PrepareStencilForStereoRendering(false));
}

} // namespace
} // namespace Tovarin::EngineCore
