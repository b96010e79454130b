/*
 * Checks the device's 2D shape calls by what they submit: primitive type, vertex positions,
 * matrices, colours and blend state, read back from the records in Draws(). The fixture opens a 2D
 * bracket before the test body and closes it afterwards, so a body can call shapes straight away.
 * Draws() grows with each submission, so a test clears it before a new shape whose record it reads
 * at index 0. Capabilities, rotation and flip changed in a body act on the shapes that follow in
 * it, which makes the order of the steps matter.
 */
#include "Device2DTestSupport.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tovarin::EngineCore {
namespace {

using Device2DSupport::Draw2DRecord;

// Keeps an open 2D bracket around the test body. A body that calls Draw2DEnd itself has to begin a
// new bracket if it goes on drawing.
class Device2DTest : public Device2DSupport::Device2DFixture
{
protected:
    void SetUp() override
    {
        Device2DFixture::SetUp();
        // A fatal failure here makes the framework skip the body, but TearDown still runs.
        ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    }
    void TearDown() override
    {
        // The result is not checked: a body that stops between its own Draw2DEnd and the next
        // Draw2DBegin arrives here with the bracket already closed.
        device->Draw2DEnd();
        Device2DFixture::TearDown();
    }
};

// Ends the bracket SetUp opened to see the states go back, then begins a second one, which is left
// for TearDown to close.
TEST_F(Device2DTest, TheBracketSetsTheFrameAndStates)
{
    EXPECT_TRUE(device->IsIn2DDrawing());
    EXPECT_FLOAT_EQ(device->Get2DAspect(), 1.0f); // a square viewport
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateDepthTest), 0u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateBlending), 1u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateLineSmoothing), 1u);
    // The first stage doubles its product here. The last test covers the pipeline without
    // combiners, where the vertex colour is doubled instead.
    EXPECT_EQ(context->GetStage(0).aValues[GFXDeviceContext::kStageColorOperation],
              GFXDeviceContext::kOpModulate2x);
    Matrix44 projection;
    device->GetProjMatrix(projection);
    // With aspect 1 the frame's top-right corner (1, 1) has to come out as (1, 1), so the frame
    // fills the viewport without stretching.
    Vector3 const corner = projection.TransformVector44(Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
    EXPECT_TRUE(device->Draw2DEnd());
    EXPECT_FALSE(device->IsIn2DDrawing());
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateLineSmoothing), 0u);

    // Turned viewports turn the frame.
    device->SetViewportRotation(90);
    // The projection is read again only after this call, since the rotation was set while no
    // bracket was open.
    ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    device->GetProjMatrix(projection);
    Vector3 const turned = projection.TransformVector44(Vector3(1.0f, 0.0f, 0.0f));
    // The right edge point (1, 0) must land on the vertical axis. The absolute value accepts a
    // turn in either direction.
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    device->SetViewportRotation(0);
}

// Shapes take their matrices through the render-state set-up of every
// pass: a vertical flip turns the 2D frame upside down as it does meshes.
TEST_F(Device2DTest, AVerticalFlipTurnsTheFrameOver)
{
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        Draws().clear();
        // The flip changes inside a bracket that is already open, so the test passes only if the
        // flip is picked up at the draw and not just at Draw2DBegin.
        device->EnableVerticalFlip(flip);
        ASSERT_TRUE(Rectangle(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f), true, 0xFFFFFFFFu));
        ASSERT_EQ(Draws().size(), 1u);
        // The top of the frame, (0, 1), stays at y = 1 when upright and goes to y = -1 when
        // flipped.
        Vector3 const top = Draws()[0].oProjection.TransformVector44(Vector3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(top.y, flip ? -1.0f : 1.0f, 1e-6f);
    }
    device->EnableVerticalFlip(false);
}

TEST_F(Device2DTest, OpaqueShapesDrawWithoutBlendingAndUseTheCachedQuad)
{
    Vector2 const min(-0.5f, -0.25f), max(0.5f, 0.75f);
    // The first row is the one case without blending: full alpha, blend mode 0 and filled. Each
    // further row changes one of these (alpha 0xFE, mode 2, outline), and that alone must turn
    // blending on.
    struct
    {
        uint32_t iColor;
        uint8_t iBlend;
        bool bFilled;
        uint32_t iBlending;
    } const cases[] = {{0xFFFFFFFF, 0, true, 0},
                       {0xFFFFFFFE, 0, true, 1},
                       {0xFFFFFFFF, 2, true, 1},
                       {0xFFFFFFFF, 0, false, 1}};
    for (auto const &c : cases) {
        Draws().clear();
        ASSERT_TRUE(Rectangle(min, max, c.bFilled, c.iColor, c.iBlend));
        ASSERT_EQ(Draws().size(), 1u);
        Draw2DRecord const &d = Draws()[0];
        EXPECT_EQ(d.iBlending, c.iBlending) << std::hex << c.iColor;
        // The same colour has to reach the vertex colour, the emissive colour and the stage
        // colour.
        EXPECT_EQ(d.iVertexColor, c.iColor);
        EXPECT_EQ(d.iEmissive, c.iColor);
        EXPECT_EQ(d.iStageColor, c.iColor);
        // The unit square of the cache, placed by the model matrix.
        EXPECT_EQ(d.eType, c.bFilled ? GFXDevice::kPrimitiveTriangleFan : GFXDevice::kPrimitiveLineStrip);
        // A fan closes itself with four corners, while a line strip needs the first corner again
        // as a fifth vertex. The cached quad holds five, so both forms can read it.
        EXPECT_EQ(d.iCount, c.bFilled ? 4u : 5u);
        // Asking again with the same arguments gives the same buffer, so comparing pointers shows
        // that the draw used the cache.
        EXPECT_EQ(d.pSource, device->Get2DQuadBuffer(0, 0, 1, 1));
        EXPECT_NE(d.hPositionBuffer, 0u);
        EXPECT_EQ(d.hPositionBuffer, d.pSource->GetDeviceObject()) << "the positions read the cached quad";
        // The model matrix alone gives the size and place: (0, 0) must go to min (-0.5, -0.25) and
        // (1, 1) to max (0.5, 0.75).
        Vector3 const low = Apply(d.oModel, 0.0f, 0.0f), high = Apply(d.oModel, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(low.x, min.x);
        EXPECT_FLOAT_EQ(low.y, min.y);
        EXPECT_FLOAT_EQ(high.x, max.x);
        EXPECT_FLOAT_EQ(high.y, max.y);
    }
    // After a cached draw the 2D buffer is the source again, and the next
    // shape reads it.
    GFXVertexBuffer *source = nullptr;
    device->GetVertexSource(source);
    EXPECT_EQ(source, device->GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering));
    Draws().clear();
    // The angle of 0.5 radians takes this rectangle off the cached quad, so its positions must
    // come from the 2D buffer.
    ASSERT_TRUE(device->Draw2DRectangle(min, max, 0.5f, true, GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr,
                                        0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].hPositionBuffer, source->GetDeviceObject());
}

TEST_F(Device2DTest, QuadAndDiskCachesKeepOneBufferPerRequest)
{
    GFXVertexBuffer *whole = device->Get2DQuadBuffer(0, 0, 1, 1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(device->Get2DQuadBuffer(0, 0, 1, 1), whole);
    // The arguments are an offset and a size within the unit texture square. Here 0.5 + 0.6 = 1.1
    // runs past its edge, and the next request starts below 0; both give null.
    EXPECT_EQ(device->Get2DQuadBuffer(0.5f, 0, 0.6f, 1), nullptr);
    EXPECT_EQ(device->Get2DQuadBuffer(-0.1f, 0, 0.5f, 1), nullptr);
    GFXVertexBuffer *part = device->Get2DQuadBuffer(0.25f, 0.5f, 0.5f, 0.25f);
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part, whole);
    ASSERT_TRUE(part->Lock(GFXVertexBuffer::kLockRead, 0, 5, GFXVertexBuffer::kLockOptionNone));
    // Offset (0.25, 0.5) plus size (0.5, 0.25) ends at (0.75, 0.75). Only the texture coordinates
    // follow the request; the positions stay the whole unit square, with the first corner repeated
    // at the end.
    Vector2 const uv[5] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.5f}};
    Vector3 const xy[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(part->GetTexCoord(i, 0), uv[i]) << i;
        EXPECT_EQ(part->GetPosition(i), xy[i]) << i;
    }
    part->Unlock();

    GFXVertexBuffer *disk = device->Get2DDiskBuffer(0, 0, 1, 1, 32);
    ASSERT_NE(disk, nullptr);
    // A disk of 32 segments takes 32 rim points, a centre and a closing point, 34 in all; 16
    // segments take 18.
    EXPECT_EQ(disk->GetVertexCount(), 34u);
    EXPECT_EQ(device->Get2DDiskBuffer(0, 0, 1, 1, 32), disk);
    GFXVertexBuffer *other = device->Get2DDiskBuffer(0, 0, 1, 1, 16);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, disk);
    EXPECT_EQ(other->GetVertexCount(), 18u);
    EXPECT_EQ(device->Get2DDiskBuffer(0, 0, 1.5f, 1, 32), nullptr);

    // Shutdown releases them: the device tests' leak check sees no buffer.
    device->Destroy2DQuadBuffers();
    device->Destroy2DDiskBuffers();
    // The cache fills again on demand. The new buffer is only checked for null, because the
    // pointers taken above must not be used once the caches are destroyed.
    EXPECT_NE(device->Get2DQuadBuffer(0, 0, 1, 1), nullptr);
}

TEST_F(Device2DTest, CroppedRotatedAndOutlinedRectanglesWriteTheirVertices)
{
    // Crop a quarter from the left and the top: the texture rectangle
    // follows.
    ASSERT_TRUE(device->Draw2DRectangle(Vector2(0, 0), Vector2(1, 1), 0.0f, true,
                                        GFXColor().SetR8G8B8A8(0xFF0000FF), 0, nullptr, 0.25f, 0, 0.25f, 0, 0,
                                        0, 1, 1, 1, 1, 0));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &cropped = Draws()[0];
    EXPECT_EQ(cropped.eType, GFXDevice::kPrimitiveTriangleFan);
    ASSERT_EQ(cropped.aPositions.size(), 4u);
    // Vertices 0 and 2 are opposite corners. The left crop moves x from 0 to 0.25 and the top crop
    // moves y from 1 to 0.75; on a unit box the texture coordinates get the same numbers.
    EXPECT_EQ(cropped.aPositions[0], Vector3(0.25f, 0.0f, 0.0f));
    EXPECT_EQ(cropped.aPositions[2], Vector3(1.0f, 0.75f, 0.0f));
    EXPECT_EQ(cropped.aTexCoords[0], Vector2(0.25f, 0.0f));
    EXPECT_EQ(cropped.aTexCoords[2], Vector2(1.0f, 0.75f));

    // Without line drawing an outline is four strips one pixel wide (64
    // pixels across the frame of width 2) outside the box.
    device->GetCaps().lines2D = 0;
    Draws().clear();
    ASSERT_TRUE(Rectangle(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f), false, 0xFFFFFFFF));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &frame = Draws()[0];
    EXPECT_EQ(frame.eType, GFXDevice::kPrimitiveTriangleList);
    // Four strips of two triangles with three vertices each make 24.
    ASSERT_EQ(frame.aPositions.size(), 24u);
    // The starting values lie outside the frame, so the first vertex replaces them.
    float lowX = 9, highX = -9, lowY = 9, highY = -9;
    for (Vector3 const &p : frame.aPositions) {
        lowX = std::fmin(lowX, p.x), highX = std::fmax(highX, p.x);
        lowY = std::fmin(lowY, p.y), highY = std::fmax(highY, p.y);
        // Nothing inside the box.
        EXPECT_FALSE(p.x > -0.5f && p.x < 0.5f && p.y > -0.5f && p.y < 0.5f) << p.x << " " << p.y;
    }
    // One pixel is 2 / 64 = 0.03125, so the outline reaches from -0.53125 to 0.53125.
    float const pixel = 2.0f / 64.0f;
    EXPECT_FLOAT_EQ(lowX, -0.5f - pixel);
    EXPECT_FLOAT_EQ(highX, 0.5f + pixel);
    EXPECT_FLOAT_EQ(lowY, -0.5f - pixel);
    EXPECT_FLOAT_EQ(highY, 0.5f + pixel);
    // Lines have no replacement when lines2D is 0: the call returns false and the record count
    // stays at 1.
    EXPECT_FALSE(device->Draw2DLine(Vector2(0, 0), Vector2(1, 1), GFXColor(), 0));
    EXPECT_EQ(Draws().size(), 1u);

    // A rotated rectangle turns about its centre: the model matrix keeps the
    // centre and takes a corner a quarter turn on.
    device->GetCaps().lines2D = 1;
    Draws().clear();
    ASSERT_TRUE(device->Draw2DRectangle(Vector2(0, 0), Vector2(0.5f, 0.5f), 3.14159265f / 2.0f, true,
                                        GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr, 0, 0, 0, 0, 0, 0, 1,
                                        1, 1, 1, 0));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].aPositions.size(), 4u);
    Vector3 const centre = Apply(Draws()[0].oModel, 0.25f, 0.25f);
    EXPECT_NEAR(centre.x, 0.25f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.25f, 1e-5f);
    // This point is the middle of the right edge, 0.25 from the centre. A quarter turn puts it
    // straight above or below the centre, at y = 0.5 or y = 0; either direction passes.
    Vector3 const corner = Apply(Draws()[0].oModel, 0.5f, 0.25f);
    EXPECT_NEAR(corner.x, 0.25f, 1e-5f);
    EXPECT_NEAR(std::fabs(corner.y - 0.25f), 0.25f, 1e-5f);
}

TEST_F(Device2DTest, RoundedCornersAreLimitedToHalfTheBox)
{
    // The radius of 1.0 asked for is cut to 0.25, half the side of 0.5, which turns the box into a
    // circle.
    ASSERT_TRUE(device->Draw2DRoundRectangle(Vector2(0, 0), Vector2(0.5f, 0.5f), 0.0f, true,
                                             GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr, 0, 0, 0, 0, 0, 0,
                                             1, 1, 1, 1, 0, 1.0f));
    ASSERT_EQ(Draws().size(), 1u);
    Draw2DRecord const &d = Draws()[0];
    EXPECT_EQ(d.eType, GFXDevice::kPrimitiveTriangleFan);
    // The centre, nine points for each of four corners and a repeat of the first outline point
    // make 1 + 36 + 1 = 38. Vertices 1 to 9 are thus the first corner, from its right end to its
    // top.
    ASSERT_EQ(d.aPositions.size(), 38u);
    // Centre, then the top-right corner about (0.25, 0.25) with radius 0.25.
    EXPECT_NEAR(d.aPositions[0].x, 0.25f, 1e-5f);
    EXPECT_NEAR(d.aPositions[1].x, 0.5f, 1e-3f);
    EXPECT_NEAR(d.aPositions[1].y, 0.25f, 1e-3f);
    EXPECT_NEAR(d.aPositions[9].x, 0.25f, 1e-3f);
    EXPECT_NEAR(d.aPositions[9].y, 0.5f, 1e-3f);
    EXPECT_EQ(d.aPositions[37], d.aPositions[1]);
    EXPECT_NEAR(d.aTexCoords[9].y, 1.0f, 1e-3f);
    // The four corners share the centre: every outline point, the lower
    // corners' included, lies on the circle.
    for (uint32_t i = 1; i <= 36; ++i)
        EXPECT_NEAR(std::hypot(d.aPositions[i].x - 0.25f, d.aPositions[i].y - 0.25f), 0.25f, 2e-3f)
            << "point " << i;

    Draws().clear();
    ASSERT_TRUE(device->Draw2DRoundRectangle(Vector2(0, 0), Vector2(0.5f, 0.5f), 0.0f, false,
                                             GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr, 0, 0, 0, 0, 0, 0,
                                             1, 1, 1, 1, 0, 0.1f));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].eType, GFXDevice::kPrimitiveLineStrip);
    // An outline has no centre vertex, so 36 points and the closing one remain.
    EXPECT_EQ(Draws()[0].aPositions.size(), 37u);
    device->GetCaps().lines2D = 0;
    Draws().clear();
    ASSERT_TRUE(device->Draw2DRoundRectangle(Vector2(0, 0), Vector2(0.5f, 0.5f), 0.0f, false,
                                             GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr, 0, 0, 0, 0, 0, 0,
                                             1, 1, 1, 1, 0, 0.1f));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].aPositions.size(), 240u);
    // A box with no height draws nothing.
    Draws().clear();
    // An empty box counts as success, so a true result does not prove that something was drawn.
    EXPECT_TRUE(device->Draw2DRoundRectangle(Vector2(0, 0), Vector2(0.5f, 0.0f), 0.0f, true, GFXColor(), 0,
                                             nullptr, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0.1f));
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Device2DTest, EllipsesCloseOnlyFullCircles)
{
    float const pi = 3.14159265f;
    // The angle starts at 0 and fEnd is where it stops. Only the filled full circle comes from the
    // disk cache. The full outline has one vertex more than the half one.
    struct
    {
        bool bFilled;
        float fEnd;
        GFXDevice::PrimitiveType eType;
        uint32_t iCount;
        bool bCached;
    } const cases[] = {
        {false, pi, GFXDevice::kPrimitiveLineStrip, 33, false},
        {false, 6.2831855f, GFXDevice::kPrimitiveLineStrip, 34, false},
        {true, 6.2831855f, GFXDevice::kPrimitiveTriangleFan, 34, true},
        {true, pi, GFXDevice::kPrimitiveTriangleFan, 34, false},
    };
    for (auto const &c : cases) {
        Draws().clear();
        ASSERT_TRUE(device->Draw2DEllipse(Vector2(-0.5f, -0.25f), Vector2(0.5f, 0.25f), 0.0f, c.bFilled,
                                          GFXColor().SetR8G8B8A8(0x80808080), 0, nullptr, 0, 0, 0, 0, 0, 0, 1,
                                          1, 1, 1, 0, 0.0f, c.fEnd));
        ASSERT_EQ(Draws().size(), 1u);
        Draw2DRecord const &d = Draws()[0];
        EXPECT_EQ(d.eType, c.eType) << c.fEnd;
        EXPECT_EQ(d.iCount, c.iCount) << c.fEnd;
        EXPECT_EQ(d.pSource == device->GetDynamicBuffer(GFXDevice::kDynamicBuffer2DRendering), !c.bCached);
        // Positions are compared only for outlines written to the 2D buffer, whose vertex 0 is the
        // start of the curve at the right end.
        if (!c.bCached && !c.bFilled) {
            EXPECT_NEAR(d.aPositions[0].x, 0.5f, 1e-5f);
            // The top: a quarter of a full circle, or half of a half.
            EXPECT_NEAR(d.aPositions[c.fEnd > 4 ? 8 : 16].y, 0.25f, 1e-5f);
            // A full circle comes back to its start at x = 0.5, while a half ends opposite at
            // -0.5. The limit of 4 merely tells pi from two pi.
            EXPECT_NEAR(d.aPositions.back().x, c.fEnd > 4 ? 0.5f : -0.5f, 1e-5f);
        }
    }
}

TEST_F(Device2DTest, ShapesAppendToThe2DBufferUntilItIsFull)
{
    // The write position is read first, not taken to be 0, and the draws are checked relative to
    // it. A line takes two vertices, so the second begins at start + 2.
    uint32_t const start = device->Get2DWritePosition();
    ASSERT_TRUE(device->Draw2DLine(Vector2(0, 0), Vector2(1, 1), GFXColor().SetR8G8B8A8(0x10203040), 2));
    ASSERT_TRUE(device->Draw2DLine(Vector2(0, 0), Vector2(-1, 1), GFXColor().SetR8G8B8A8(0x10203040), 2));
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].eType, GFXDevice::kPrimitiveLineList);
    EXPECT_EQ(Draws()[0].iFirst, start);
    EXPECT_EQ(Draws()[1].iFirst, start + 2);
    EXPECT_EQ(Draws()[1].aPositions[1], Vector3(-1, 1, 0));
    EXPECT_EQ(Draws()[1].iBlending, 1u);

    // A fixed-function pipeline without combiners doubles the colour.
    device->GetCaps().textureEnvCombine = 0;
    device->GetCaps().fragmentPrograms = 0;
    Draws().clear();
    ASSERT_TRUE(device->Draw2DLine(Vector2(0, 0), Vector2(1, 1), GFXColor().SetR8G8B8A8(0x10C04080), 0));
    ASSERT_EQ(Draws().size(), 1u);
    // Each colour channel doubles and stops at 0xFF: 0x10 gives 0x20, 0xC0 would give 0x180 and
    // becomes 0xFF, 0x40 gives 0x80. The alpha 0x80 is left as it was.
    EXPECT_EQ(Draws()[0].iVertexColor, 0x20FF8080u);
}

} // namespace
} // namespace Tovarin::EngineCore
