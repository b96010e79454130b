/*
 * Exercises the device from driver detection through start, frame operations and shutdown, mostly
 * on the null driver, and then its view matrix and material override state. Detection is steered
 * by scripted probes that answer from one shared object and count their calls, so a test can check
 * which driver wins and which probes were asked at all. Start and shutdown are judged by the
 * captured log lines as well as by the device's getters. Tests that use the scripted probes have
 * to install them and reset the shared object before the device call they examine.
 */
#include "DeviceTestSupport.h"

#include "foundation/Quaternion.h"

#include <cmath>
#include <cstring>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

// Scripted availability probes: what each answers and how often it is asked.
struct ScriptedProbes
{
    // The answers default to no, so a freshly reset object describes a machine without any usable
    // driver.
    bool bDirect3D11 = false;
    bool bHardwareOpenGL = false;
    bool bDirect3D9 = false;
    int iDirect3D11Calls = 0;
    int iOpenGLCalls = 0;
    int iDirect3D9Calls = 0;
    // Holds the argument of the latest OpenGL probe, and therefore means something only when
    // iOpenGLCalls is not zero.
    bool bLastStrict = false;
};

// The probes capture nothing, so their answers and counts travel through this one object. It keeps
// its values from test to test until it is assigned anew.
ScriptedProbes oScripted;

// The entries are matched by position: Direct3D 11, Direct3D 9, then OpenGL. That differs from the
// order in ScriptedProbes and in the choice table, and swapping the first two would still compile
// because they have the same signature.
GFXDevice::DriverProbes const kScriptedProbes = {[] {
                                                     ++oScripted.iDirect3D11Calls;
                                                     return oScripted.bDirect3D11;
                                                 },
                                                 [] {
                                                     ++oScripted.iDirect3D9Calls;
                                                     return oScripted.bDirect3D9;
                                                 },
                                                 [](bool strict) {
                                                     ++oScripted.iOpenGLCalls;
                                                     oScripted.bLastStrict = strict;
                                                     return oScripted.bHardwareOpenGL;
                                                 }};

// Compares with an absolute tolerance, because a rotation by a rounded quarter turn leaves tiny
// remainders where exact zeros are expected. A component that is not a number fails the
// comparison.
bool Near(Vector3 const &a, float x, float y, float z)
{
    return std::fabs(a.x - x) < 1e-5f && std::fabs(a.y - y) < 1e-5f && std::fabs(a.z - z) < 1e-5f;
}

} // namespace

TEST_F(DeviceFixture, DetectBestDriverFollowsTheChoiceTable)
{
    // The columns are three options, three probe answers, the expected driver and three call
    // counts. The counts pin down the order of asking: for hardware GL before Direct3D 9, the
    // Direct3D 11 probe says no (1 call), OpenGL says yes (1), and Direct3D 9 is not asked (0),
    // although it would have said yes.
    struct Case
    {
        char const *sName;
        bool bSkipGLProbe, bForceSoftwareGL, bAllowDirect3D11;
        bool bDirect3D11, bHardwareOpenGL, bDirect3D9;
        GFXDevice::Driver eExpected;
        int iDirect3D11Calls, iOpenGLCalls, iDirect3D9Calls;
    } const cases[] = {
        {"software GL asks no probe", true, true, true, true, true, true, GFXDevice::kDriverOpenGL, 0, 0, 0},
        {"Direct3D 11 when allowed", false, false, true, true, true, true, GFXDevice::kDriverDirect3D11, 1, 0,
         0},
        {"Direct3D 11 not allowed", false, false, false, true, true, true, GFXDevice::kDriverOpenGL, 0, 1, 0},
        {"hardware GL before Direct3D 9", false, false, true, false, true, true, GFXDevice::kDriverOpenGL, 1,
         1, 0},
        {"skipped GL probe falls to Direct3D 9", true, false, false, false, true, true,
         GFXDevice::kDriverDirect3D9, 0, 0, 1},
        {"no hardware GL, Direct3D 9", false, false, false, false, false, true, GFXDevice::kDriverDirect3D9,
         0, 1, 1},
        {"nothing found ends on OpenGL", false, false, true, false, false, false, GFXDevice::kDriverOpenGL, 1,
         1, 1},
    };
    GFXDevice::SetDriverProbes(&kScriptedProbes);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Starting from a fresh object sets the counts back to zero, so each case sees only its
        // own calls.
        oScripted = ScriptedProbes();
        oScripted.bDirect3D11 = c.bDirect3D11;
        oScripted.bHardwareOpenGL = c.bHardwareOpenGL;
        oScripted.bDirect3D9 = c.bDirect3D9;
        EXPECT_EQ(oDevice.DetectBestDriver(c.bSkipGLProbe, c.bForceSoftwareGL, c.bAllowDirect3D11),
                  c.eExpected);
        EXPECT_EQ(oScripted.iDirect3D11Calls, c.iDirect3D11Calls);
        EXPECT_EQ(oScripted.iOpenGLCalls, c.iOpenGLCalls);
        EXPECT_EQ(oScripted.iDirect3D9Calls, c.iDirect3D9Calls);
        if (c.iOpenGLCalls != 0) {
            EXPECT_TRUE(oScripted.bLastStrict) << "the player's kernel mode makes the probe strict";
        }
    }
    // Detection only returns its choice. Even after all the cases above the device has no driver,
    // since storing one is left to start-up.
    EXPECT_EQ(oDevice.GetDriver(), GFXDevice::kDriverNone) << "detection does not change the device";
}

TEST_F(DeviceFixture, DirectXIsAbsentOnThisPlatformWithItsWarnings)
{
    // Skipping the GL probe while allowing Direct3D 11 makes detection look for both DirectX
    // versions before it ends on OpenGL, so both warnings are due.
    EXPECT_EQ(oDevice.DetectBestDriver(true, false, true), GFXDevice::kDriverOpenGL);
    EXPECT_TRUE(Logged('W', "DirectX 11 may not be installed (d3d11.dll not found)"));
    EXPECT_TRUE(Logged('W', "DirectX 9 may not be installed (d3d9.dll not found)"));

    // Software GL needs no library at all.
    Lines().clear();
    EXPECT_EQ(oDevice.DetectBestDriver(false, true, true), GFXDevice::kDriverOpenGL);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DeviceFixture, ForcedNullDriverStartsWithItsReportAndShutsDownOnce)
{
    // Counting probes are installed only to show that a forced null driver bypasses detection: the
    // sum of their calls checked below has to stay zero.
    GFXDevice::SetDriverProbes(&kScriptedProbes);
    oScripted = ScriptedProbes();
    ASSERT_TRUE(oDevice.Init(10, 20, 640, 480, false, true, 4, true, nullptr, false, true, true, true));
    EXPECT_EQ(oDevice.GetDriver(), GFXDevice::kDriverNull);
    EXPECT_EQ(oScripted.iDirect3D11Calls + oScripted.iOpenGLCalls + oScripted.iDirect3D9Calls, 0);

    // The report in order, then the null back end's lines.
    std::string const rule(44, '-');
    char const *const ordered[] = {"Size of bool    : 1",
                                   "Size of float   : 4",
                                   "Size of uint16  : 2",
                                   "Size of uint64  : 8",
                                   "Size of uintptr : 8",
                                   "Support VFP     : 0",
                                   "Support NEON    : 0",
                                   "Desired display mode : 640 x 480",
                                   "Desired multisampling taps : 4",
                                   "Window created : 640x480",
                                   "Using NULL device driver",
                                   "Graphic device initialized !"};
    // Each search begins at the line found last, which is what enforces the order. A missing line
    // leaves the position where it was, so it is reported once and does not drag the lines after
    // it into failure.
    int at = 0;
    for (char const *line : ordered) {
        int found = IndexOf(line, at);
        EXPECT_GE(found, at) << line;
        if (found >= 0)
            at = found;
    }
    int const nullLine = IndexOf("Using NULL device driver");
    // Has to be fatal: the line before this one is read next, so an index that is missing or zero
    // would reach outside the captured lines.
    ASSERT_GT(nullLine, 0);
    EXPECT_EQ(Lines()[size_t(nullLine) - 1].text, rule);
    EXPECT_EQ(Lines()[size_t(nullLine) + 1].text, rule);
    EXPECT_EQ(Lines()[size_t(nullLine)].category, 2);

    GFXRenderTarget *target = oDevice.GetDefaultRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetRefCount(), 2u) << "held as the default and the current target";
    EXPECT_EQ(target->GetContextCount(), 1u);
    // The target has one context, so index 1 is out of range. Asking for it gives null, and making
    // it current is refused further down.
    EXPECT_EQ(target->GetContextAt(1), nullptr);
    EXPECT_EQ(target->GetWidth(), 640);
    EXPECT_EQ(target->GetX(), 10);
    // The device, the target and the context class each know the current context, and all three
    // have to name the same object.
    EXPECT_EQ(oDevice.GetCurrentRenderingContext(), target->GetContextAt(0));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), target->GetContextAt(0));
    EXPECT_TRUE(target->SetCurrentContext(0, true));
    EXPECT_FALSE(target->SetCurrentContext(1, true));
    EXPECT_EQ(oDevice.GetGPUCount(), 1u);
    EXPECT_EQ(oDevice.GetDirect3DDevice(), nullptr);
    // False here means that nothing changed, not that the target broke; the next call with a new
    // size succeeds on the same target.
    EXPECT_FALSE(target->Resize(640, 480)) << "same size";
    EXPECT_TRUE(target->Resize(800, 600));
    EXPECT_EQ(target->GetHeight(), 600);
    EXPECT_FALSE(target->CopyToPixelBuffer(nullptr, 0, 0, 1, 1));

    // Emptying the log makes index 0 below mean the first line written by the shutdown itself.
    Lines().clear();
    // The device held both references counted above and gives them up here, so the target pointer
    // is not used again after this call.
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_EQ(IndexOf("Graphic device shutting down..."), 0);
    EXPECT_GT(IndexOf("Graphic device shut down..."), 0);
    EXPECT_FALSE(oDevice.IsInitialized());
    EXPECT_EQ(oDevice.GetDefaultRenderTarget(), nullptr);
    EXPECT_EQ(oDevice.GetCurrentRenderingContext(), nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(oDevice.GetGPUCount(), 0u);

    // Shutting down a device that is already down counts as success and does nothing, which the
    // empty log confirms.
    Lines().clear();
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DeviceFixture, StartFailsWithoutABackEndForTheChosenDriver)
{
    // Software GL is chosen, but the OpenGL back end cannot make a surface
    // without size.
    EXPECT_FALSE(oDevice.Init(0, 0, 0, 240, false, true, 0, false, nullptr, false, true, false, false));
    EXPECT_TRUE(Logged('W', "Could not create 3D window"));
    EXPECT_FALSE(Logged('M', "Graphic device initialized !"));
    // A chosen driver is therefore no sign of a running device; only IsInitialized tells the two
    // apart.
    EXPECT_EQ(oDevice.GetDriver(), GFXDevice::kDriverOpenGL) << "the kind stays chosen";
    EXPECT_FALSE(oDevice.IsInitialized());
    EXPECT_EQ(oDevice.GetCurrentRenderingContext(), nullptr);
}

TEST_F(DeviceFixture, FrameOperationsUnderTheNullDevice)
{
    // Start-up leaves a current context, whose state words the checks below read directly.
    ASSERT_TRUE(InitNull());
    GFXDeviceContext *context = oDevice.GetCurrentRenderingContext();
    ASSERT_NE(context, nullptr);

    // The null device never enters a scene, so the renderer skips drawing.
    EXPECT_FALSE(oDevice.BeginScene(true, true, false));
    EXPECT_FALSE(oDevice.IsInScene());
    EXPECT_FALSE(oDevice.EndScene());
    // Clearing reports success even though no scene was entered, unlike the scene calls above.
    EXPECT_TRUE(oDevice.Clear(true, true, true, true));

    // Swap moves this frame's statistics to the last frame's.
    oDevice.GetFrameStatistics().iDrawCalls = 5;
    oDevice.GetFrameStatistics().iTriangles = 300;
    oDevice.GetFrameStatistics().fShaderCompileTime = 0.25f;
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_EQ(oDevice.GetLastFrameTotalDrawCalls(), 5u);
    EXPECT_EQ(oDevice.GetLastFrameTotalTriangles(), 300u);
    // Exact comparison is fine for this float: 0.25 has an exact binary form and is only moved,
    // not computed with.
    EXPECT_EQ(oDevice.GetLastFrameTotalShaderCompileTime(), 0.25f);
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
    // A state asked for after the last flush is put back to its reset value
    // and handed to the back end by Swap itself, with no scene around it.
    oDevice.SetColorBufferAcces(true, false, true, false);
    oDevice.SetDepthBufferAcces(true, true);
    // Proves that a change is really pending. Without it, the zero mask expected after Swap could
    // hold even if Swap flushed nothing.
    ASSERT_NE(context->GetDirtyMask1(), 0u);
    EXPECT_TRUE(oDevice.Swap());
    // The second frame counted no draws, so the 5 of the frame before must be replaced and not
    // added to.
    EXPECT_EQ(oDevice.GetLastFrameTotalDrawCalls(), 0u);
    EXPECT_GE(oDevice.GetAnimTime(), 0.0f);
    EXPECT_EQ(context->GetDirtyMask1(), 0u) << "states reset and flushed";
    // The mask has one bit per channel, so all four give 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateColorWriteMask), 15u) << "all four channels";
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateDepthTest), 0u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateDepthWrite), 0u);

    // Swap intervals are stored within 0..4; no back end here applies them.
    struct Case
    {
        int iAsked;
        uint8_t iStored;
    } const intervals[] = {{9, 4}, {2, 2}, {-1, 0}};
    for (Case const &c : intervals) {
        // The result tells whether a back end applied the interval, while the stored value is
        // clamped either way: 9 becomes 4, -1 becomes 0 and 2 stays.
        EXPECT_FALSE(oDevice.SetSwapInterval(c.iAsked));
        EXPECT_EQ(oDevice.GetSwapInterval(), c.iStored) << c.iAsked;
    }

    // Colour and depth access reach the current context's words.
    oDevice.SetColorBufferAcces(true, false, true, false);
    oDevice.SetDepthBufferAcces(true, false);
    // The first and third channels are on, which sets the bits 1 and 4 and gives 5.
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateColorWriteMask), 5u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateDepthTest), 1u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateDepthWrite), 0u);

    // Suspending needs a suspendable back end.
    oDevice.Suspend(true);
    EXPECT_FALSE(oDevice.IsSuspended());
    // Setting the target that is already current is accepted.
    EXPECT_TRUE(oDevice.SetRenderTarget(oDevice.GetDefaultRenderTarget()));
}

TEST_F(DeviceFixture, ViewMatrixGivesTheCameraPositionAndAxes)
{
    Quaternion rotation;
    // The angle is in radians, so half of pi is the quarter turn on which the expected axes below
    // are built.
    rotation.SetAngles(0.0f, float(M_PI) * 0.5f, 0.0f);
    Matrix44 view;
    view.CreateRotation(rotation);
    view.SetTranslation(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(oDevice.SetViewMatrix(view, nullptr));

    // The same rotation is applied to a plain vector first. If this fails, the quaternion is at
    // fault and not the device's handling of the matrix.
    Vector3 const expectedX = rotation.TransformVector(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Near(expectedX, 0.0f, 0.0f, -1.0f)) << "a quarter turn about Y";
    EXPECT_TRUE(Near(oDevice.GetCameraAxis(0), 0.0f, 0.0f, -1.0f));
    EXPECT_TRUE(Near(oDevice.GetCameraAxis(1), 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Near(oDevice.GetCameraAxis(2), 1.0f, 0.0f, 0.0f));
    // The position is the negated translation measured along the camera axes: 1 times (0, 0, -1),
    // 2 times (0, 1, 0) and 3 times (1, 0, 0) add up to (3, 2, -1), which negated is (-3, -2, 1).
    EXPECT_TRUE(Near(oDevice.GetCameraPosition(), -3.0f, -2.0f, 1.0f));
    Matrix44 inverse;
    oDevice.GetViewMatrixInv(inverse);
    // Sending a point through the view and back checks rotation and translation of the inverse
    // together, without spelling out its elements.
    Vector3 const back = inverse.TransformVector34(view.TransformVector34(Vector3(4.0f, 5.0f, 6.0f)));
    EXPECT_TRUE(Near(back, 4.0f, 5.0f, 6.0f)) << "the inverse is computed when none is given";

    // A matrix that cannot be decomposed leaves the unit axes.
    Matrix44 flat;
    memset(&flat, 0, sizeof(flat));
    // The earlier view left axis 0 at (0, 0, -1), so finding (1, 0, 0) afterwards shows that the
    // axes were reset and not just kept.
    oDevice.SetViewMatrix(flat, &flat);
    EXPECT_TRUE(Near(oDevice.GetCameraAxis(0), 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Near(oDevice.GetCameraAxis(2), 0.0f, 0.0f, 1.0f));
}

TEST_F(DeviceFixture, MaterialOverrideFlagsFollowTheirValues)
{
    // Only the third component, the angle, decides the flag; the ones in the first two do not
    // raise it. An angle of 5e-7 counts as none while -2e-6 counts, so the limit lies between them
    // and ignores the sign.
    oDevice.SetMaterialAdditionalBaseMapUVRotation(Vector3(1.0f, 1.0f, 5e-7f));
    EXPECT_FALSE(oDevice.HasMaterialAdditionalUVRotation(0));
    oDevice.SetMaterialAdditionalBaseMapUVRotation(Vector3(0.0f, 0.0f, -2e-6f));
    EXPECT_TRUE(oDevice.HasMaterialAdditionalUVRotation(0));
    // A scale is neutral at one and an offset at zero. One component away from neutral is enough,
    // as the offset (0, 0.5) shows. Index 0 is the base map and index 1 the effect map.
    oDevice.SetMaterialAdditionalEffectMapUVScale(Vector2(1.0f, 1.0f));
    EXPECT_FALSE(oDevice.HasMaterialAdditionalUVScale(1));
    oDevice.SetMaterialAdditionalEffectMapUVOffset(Vector2(0.0f, 0.5f));
    EXPECT_TRUE(oDevice.HasMaterialAdditionalUVOffset(1));
    oDevice.ResetMaterialOverrides();
    EXPECT_FALSE(oDevice.HasMaterialAdditionalUVRotation(0));
    EXPECT_FALSE(oDevice.HasMaterialAdditionalUVOffset(1));

    oDevice.SetLightMapMappingModifier(Vector2(0.25f, 0.0f), Vector2(1.0f, 2.0f));
    // The four modifiers are offset x, offset y, scale x and scale y, with one bit each for a
    // value that is not neutral. Here 0.25 sets bit 0 and the scale 2 sets bit 3, so the flags are
    // 1 + 8 = 9.
    EXPECT_EQ(oDevice.GetLightMapModifierFlags(), 0x9);
    EXPECT_EQ(oDevice.GetLightMapModifier(0).GetBase(), 0.25f);
    EXPECT_EQ(oDevice.GetLightMapModifier(3).GetBase(), 2.0f);
}
