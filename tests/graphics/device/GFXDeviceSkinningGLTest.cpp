#include "DeviceTestSupport.h"

#include "foundation/Matrix44.h"
#include "graphics/device/GFXPipelineConfig.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

using Ctx = GFXDeviceContext;
using VB = GFXVertexBuffer;

constexpr uint16_t kSkinGLWidth = 64;
constexpr uint16_t kSkinGLHeight = 48;

// The pixels of a skinned quad drawn on Mesa, skinned once by the generic
// vertex program from the palette constants and once on the processor into
// the skinning buffer. The quad covers the left half of the view in its
// bind pose; each vertex weighs matrix 0 (a move of two units to the right)
// by 128 and matrix 1 (identity) by 127, which takes it to the right half.
class SkinningGLTest : public DeviceFixture
{
protected:
    std::vector<uint32_t> Draw(bool inProgram)
    {
        std::vector<uint32_t> pixels;
        GFXDevice device;
        if (!device.Init(0, 0, kSkinGLWidth, kSkinGLHeight, false, false, 0, false, nullptr, false, false,
                         false, false)) {
            ADD_FAILURE() << "no OpenGL device";
            return pixels;
        }
        GFXRenderTarget *target = device.GetDefaultRenderTarget();
        Ctx *context = Ctx::GetCurrent();
        context->SetViewport(0, 0, context->GetSurfaceWidth(), context->GetSurfaceHeight());
        context->FlushStates();
        EXPECT_TRUE(
            context->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true));
        context->SetState(Ctx::kStateMaterialEmissive, 0xFFFFFFFFu);

        VB *quad = nullptr;
        EXPECT_TRUE(VB::Create(VB::kFormatPNTWI, VB::kUsageSystemMemory, 0, 4, &quad));
        float const corners[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
        EXPECT_TRUE(quad->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
        for (uint32_t i = 0; i < 4; ++i) {
            quad->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
            quad->SetNormal(i, 0.0f, 0.0f, 1.0f);
            unsigned char *p = quad->GetLockedData(i);
            unsigned char const weights[4] = {128, 127, 0, 0}, indices[4] = {0, 1, 0, 0};
            for (uint32_t k = 0; k < 4; ++k) {
                p[quad->GetWeightOffset() + k] = weights[k];
                p[quad->GetMatrixOffset() + k] = indices[k];
            }
        }
        quad->Unlock();
        quad->SetSkinningMaxWeights(2);

        Matrix44 move, identity;
        move.CreateTranslation(2.0f, 0.0f, 0.0f);
        identity.SetIdentity();
        device.AddSkinMatrix(&move);
        device.AddSkinMatrix(&identity);
        device.SetVertexSource(quad);
        device.SetSkinningState(true, inProgram);
        EXPECT_TRUE(inProgram ? device.SetupVPU_SkinningVP() : device.SetupVPU_SkinningC());
        EXPECT_TRUE(device.SetupVPU_Streams());

        GFXVPUConfig vertex;
        vertex[0] = inProgram ? 2 : 0;
        GFXFPUConfig fragment;
        fragment[6] = 1;
        EXPECT_TRUE(device.SetupGenericLinkedProgram(GFXGenericProgramID::PackVertex(vertex),
                                                     GFXGenericProgramID::PackFragment(fragment)));
        context->FlushStates();
        context->DrawPrimitives(GL_QUADS, 0, 4);
        for (uint16_t y = 2; y < kSkinGLHeight; y += 4)
            for (uint16_t x = 2; x < kSkinGLWidth; x += 4)
                pixels.push_back(DeviceTest::ReadTargetPixel(target, x, y));

        context->ClearStreams();
        context->ClearBoundPrograms();
        device.SetVertexSource(nullptr);
        device.RemoveAllSkinMatrices();
        quad->Release();
        device.Shutdown();
        return pixels;
    }
};

TEST_F(SkinningGLTest, TheProgramAndTheProcessorDrawTheSamePixels)
{
    std::vector<uint32_t> const program = Draw(true);
    std::vector<uint32_t> const processor = Draw(false);
    ASSERT_EQ(program.size(), processor.size());
    ASSERT_FALSE(program.empty());
    uint32_t const columns = kSkinGLWidth / 4;
    for (size_t i = 0; i < program.size(); ++i) {
        // Left half empty, right half covered, on both paths (colour
        // channels; the window's alpha is not part of the test).
        uint32_t const expected = (i % columns) < columns / 2 ? 0x00000000u : 0xFFFFFF00u;
        EXPECT_EQ(processor[i] & 0xFFFFFF00u, expected) << "sample " << i;
        EXPECT_EQ(program[i], processor[i]) << "sample " << i;
    }
}

} // namespace
