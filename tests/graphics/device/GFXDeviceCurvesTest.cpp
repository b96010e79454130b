/*
 * Checks how the device turns curves into vertices: the colour along a curve, the number of
 * vertices per curve type, the placement of each draw in a shared vertex buffer, and control
 * points drawn as dots. The fixture registers a back end whose draw hook reads the range just
 * written back out of that buffer, so the tests compare what a draw would really use. Curve draws
 * go between DrawCurveBegin and DrawCurveEnd. A call that has nothing to draw still returns true,
 * so the tests recognise it by the missing record.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/device/Device2DTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore {

namespace {

// One curve draw as the back end saw it: the primitive and the vertices of
// the curve buffer's range, with their colours as stored.
struct CurveDrawRecord
{
    GFXDevice::PrimitiveType eType;
    // The range within the whole curve buffer. The vertex lists below start at 0, so entry i
    // belongs to buffer vertex iFirst + i.
    uint32_t iFirst, iCount;
    std::vector<Vector3> aPositions;
    std::vector<uint32_t> aColors;
};

// The device on the null back end, recording the curve buffer's range at
// each draw.
class CurveDeviceFixture : public Device2DSupport::Device2DFixture
{
protected:
    static std::vector<CurveDrawRecord> &CurveDraws()
    {
        static std::vector<CurveDrawRecord> draws;
        return draws;
    }
    // The hook is a plain function pointer, so it is static and finds the device through the
    // fixture's Device(). It copies the vertices at draw time because a later curve may reuse the
    // same part of the buffer.
    static void RecordCurve(GFXDeviceContext &, uint32_t, uint32_t, uint32_t)
    {
        GFXDevice *device = Device();
        CurveDrawRecord r{device->GetPrimitiveType(),
                          device->GetCurveRangeStart(),
                          device->GetCurveRangeEnd() - device->GetCurveRangeStart(),
                          {},
                          {}};
        GFXVertexBuffer *buffer = device->GetDynamicBuffer(GFXDevice::kDynamicBufferCurve);
        // Only the drawn range is locked, and vertices are then read by index from 0, not from
        // iFirst. If the lock fails, the record is still added, with its range but without
        // vertices.
        if (buffer->Lock(GFXVertexBuffer::kLockRead, r.iFirst, r.iCount, GFXVertexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < r.iCount; ++i) {
                r.aPositions.push_back(buffer->GetPosition(i));
                r.aColors.push_back(buffer->GetColorRGBA(i).GetR8G8B8A8());
            }
            buffer->Unlock();
        }
        CurveDraws().push_back(r);
    }
    void SetUp() override
    {
        Device2DFixture::SetUp();
        // The list is static and still holds the draws of the previous test.
        CurveDraws().clear();
        // Only the last entry, the draw hook, is filled in. It is registered after the base SetUp,
        // so this table is the one in force for the driver during the test.
        static GFXDeviceContext::BackEnd const table = {nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, RecordCurve};
        GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
    }

    // Colours are packed with red in the highest byte and alpha in the lowest, so 0xFF0000FF is
    // opaque red.
    static GFXCurve MakeCurve(Curve3::Type type, std::vector<Vector3> const &points, uint32_t start,
                              uint32_t end)
    {
        GFXCurve curve;
        curve.SetType(type);
        for (Vector3 const &p : points)
            curve.AddPoint(p);
        curve.SetStartColor(GFXColor().SetR8G8B8A8(start));
        curve.SetEndColor(GFXColor().SetR8G8B8A8(end));
        return curve;
    }
};

} // namespace

TEST(GFXCurveColour, AlongTheCurveWithOpacityScalingOnlyTheAlphaChange)
{
    struct Case
    {
        char const *sName;
        uint32_t iStart, iEnd;
        float fT, fOpacity;
        uint32_t iExpected;
    };
    // Channels are blended one by one and fractions are cut off: half way from red 255 to 0 is
    // 127.5, stored as 127 (0x7F). Opacity scales only the alpha step: from 0 to 255 at the end of
    // the curve with opacity 0.5 is again 127.5, so 0x7F.
    Case const cases[] = {
        {"start", 0xFF000080u, 0x0000FFFFu, 0.0f, 1.0f, 0xFF000080u},
        {"end", 0xFF000080u, 0x0000FFFFu, 1.0f, 1.0f, 0x0000FFFFu},
        {"half way", 0xFF0000FFu, 0x0000FFFFu, 0.5f, 1.0f, 0x7F007FFFu},
        {"opacity 0 keeps the start alpha", 0xFFFFFF20u, 0xFFFFFFFFu, 1.0f, 0.0f, 0xFFFFFF20u},
        {"opacity halves the alpha change", 0xFFFFFF00u, 0xFFFFFFFFu, 1.0f, 0.5f, 0xFFFFFF7Fu},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(GFXDevice::GetCurveColorAt(GFXColor().SetR8G8B8A8(c.iStart), GFXColor().SetR8G8B8A8(c.iEnd),
                                             c.fT, c.fOpacity)
                      .GetR8G8B8A8(),
                  c.iExpected);
    }
}

TEST_F(CurveDeviceFixture, VertexCountsAndColoursOfEachKind)
{
    std::vector<Vector3> const two = {Vector3(0, 0, 0), Vector3(1, 0, 0)};
    std::vector<Vector3> const three = {Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 0, 0)};
    struct Case
    {
        char const *sName;
        GFXCurve oCurve;
        uint32_t iSubdivisions;
        float fOpacity;
        // 0: nothing drawn.
        uint32_t iVertices;
        uint32_t iFirstColor, iLastColor;
    };
    // A polyline has one vertex per point and ignores the subdivisions. With two points the colour
    // positions are 0 and 1/2, hence the half-way colour at the end. Smooth types give (3 - 1) x 4
    // + 1 = 9 vertices for three points and 4 subdivisions, and (3 - 1) x 2 + 1 = 5 for 2.
    Case cases[] = {
        {"polyline: steps of 1/N, the last one short of the end colour",
         MakeCurve(Curve3::Polyline, two, 0xFF0000FFu, 0x0000FFFFu), 4, 1.0f, 2, 0xFF0000FFu, 0x7F007FFFu},
        {"smooth: (N - 1) x subdivisions + 1, the last with the end colour",
         MakeCurve(Curve3::CatmullRom, three, 0xFF0000FFu, 0x0000FFFFu), 4, 1.0f, 9, 0xFF0000FFu,
         0x0000FFFFu},
        {"opacity 0 keeps the start alpha", MakeCurve(Curve3::BSpline, three, 0xFFFFFF40u, 0xFFFFFFFFu), 2,
         0.0f, 5, 0xFFFFFF40u, 0xFFFFFF40u},
        {"one point", MakeCurve(Curve3::Polyline, {Vector3(0, 0, 0)}, 0xFFFFFFFFu, 0xFFFFFFFFu), 4, 1.0f, 0,
         0, 0},
        {"both ends transparent", MakeCurve(Curve3::Polyline, two, 0xFFFFFF00u, 0x00FF0000u), 4, 1.0f, 0, 0,
         0},
        {"unknown kind", MakeCurve(Curve3::Type(7), two, 0xFFFFFFFFu, 0xFFFFFFFFu), 4, 1.0f, 0, 0, 0},
    };
    ASSERT_TRUE(device->DrawCurveBegin());
    for (Case &c : cases) {
        SCOPED_TRACE(c.sName);
        CurveDraws().clear();
        EXPECT_TRUE(device->DrawCurve(c.oCurve, c.iSubdivisions, c.fOpacity));
        // Skips the checks below, which read the first record and its first and last colour and
        // need at least one draw.
        if (c.iVertices == 0) {
            EXPECT_TRUE(CurveDraws().empty());
            continue;
        }
        ASSERT_EQ(CurveDraws().size(), 1u);
        CurveDrawRecord const &r = CurveDraws()[0];
        EXPECT_EQ(r.eType, GFXDevice::kPrimitiveLineStrip);
        ASSERT_EQ(r.iCount, c.iVertices);
        EXPECT_EQ(r.aColors.front(), c.iFirstColor);
        EXPECT_EQ(r.aColors.back(), c.iLastColor);
        // The curve has to start on its first control point, for the B-spline as well, although a
        // plain uniform B-spline would not pass through it.
        EXPECT_NEAR((r.aPositions.front() - c.oCurve.GetPointAt(0)).Length(), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(device->DrawCurveEnd());
    EXPECT_FALSE(device->IsCurvePass());
}

TEST_F(CurveDeviceFixture, TheBufferIsARingThatGrowsInStepsOf256)
{
    ASSERT_TRUE(device->DrawCurveBegin());
    // Fetched once and used for all steps: growing the ring changes the vertex count of this same
    // buffer object.
    GFXVertexBuffer *buffer = device->GetDynamicBuffer(GFXDevice::kDynamicBufferCurve);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 1024u);
    EXPECT_TRUE(device->IsCurvePass());

    // No colours are set, so the test relies on default colours that are not both transparent;
    // otherwise nothing would be drawn. Each point's x is its index, which lets the last vertex
    // identify the curve.
    auto polyline = [](uint32_t points) {
        GFXCurve curve;
        for (uint32_t i = 0; i < points; ++i)
            curve.AddPoint(Vector3(float(i), 0.0f, 0.0f));
        return curve;
    };
    struct Step
    {
        uint32_t iPoints;
        uint32_t iStart, iCapacity;
    };
    // The order matters, since each step starts where the one before ended. The second fits
    // because 500 + 500 = 1000 is below 1024. The last is appended at 1100, because 1100 + 100 =
    // 1200 is below the new size of 1280.
    Step const steps[] = {
        {500, 0, 1024},   // from the empty ring
        {500, 500, 1024}, // appended
        {1000, 0, 1024},  // 1000 + 1000 reach the end: restarts at 0
        {1100, 0, 1280},  // grows by one step of 256 and starts over
        {100, 1100, 1280},
    };
    for (Step const &s : steps) {
        SCOPED_TRACE(s.iPoints);
        GFXCurve curve = polyline(s.iPoints);
        // With one subdivision there is one vertex per point under the smooth rule too, (N - 1) x
        // 1 + 1 = N, so the range length equals the number of points.
        ASSERT_TRUE(device->DrawCurve(curve, 1, 1.0f));
        EXPECT_EQ(device->GetCurveRangeStart(), s.iStart);
        EXPECT_EQ(device->GetCurveRangeEnd(), s.iStart + s.iPoints);
        EXPECT_EQ(buffer->GetVertexCount(), s.iCapacity);
        ASSERT_FALSE(CurveDraws().empty());
        EXPECT_NEAR(CurveDraws().back().aPositions.back().x, float(s.iPoints - 1), 1e-5f);
    }
    device->DrawCurveEnd();
}

TEST_F(CurveDeviceFixture, ControlPointsAsDotsOfOneColour)
{
    ASSERT_TRUE(device->DrawCurveBegin());
    GFXCurve curve = MakeCurve(Curve3::CatmullRom, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)},
                               0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_TRUE(device->DrawCurvePoints(curve, GFXColor().SetR8G8B8A8(0x00FF00FFu), 0));
    ASSERT_EQ(CurveDraws().size(), 1u);
    EXPECT_EQ(CurveDraws()[0].eType, GFXDevice::kPrimitivePointList);
    // Three control points give three vertices, without subdivision even for a smooth curve, and
    // the colour passed in replaces the curve's own white.
    EXPECT_EQ(CurveDraws()[0].aColors, std::vector<uint32_t>(3, 0x00FF00FFu));
    // A transparent colour or a curve without points draws nothing.
    EXPECT_TRUE(device->DrawCurvePoints(curve, GFXColor().SetR8G8B8A8(0x00FF0000u), 0));
    EXPECT_TRUE(device->DrawCurvePoints(GFXCurve(), GFXColor().SetR8G8B8A8(0x00FF00FFu), 0));
    // The list was not cleared, so a count of 1 means that neither of the last two calls reached
    // the back end.
    EXPECT_EQ(CurveDraws().size(), 1u);
    device->DrawCurveEnd();
}

} // namespace Tovarin::EngineCore
