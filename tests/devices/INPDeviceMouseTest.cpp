/*
 * Checks the mouse half of INPDevice by driving it from two sources and reading back its position,
 * buttons, wheel and inside flag. One fixture moves the real cursor over the shared SDL window.
 * The other turns mouse handling off and pushes host events, which wait in a queue until Update
 * takes them. Positions run from -1 to 1 across the client area with y pointing up, and are turned
 * by the viewport rotation before a getter returns them.
 */
#include "devices/INPDevice.h"

#include "InputTestWindow.h"

#include <gtest/gtest.h>

using Tovarin::EngineCore::INPDevice;
using Tovarin::EngineCore::Vector2;

namespace {

using Window = InputTest::InputTestWindow;

class INPDeviceMouse : public InputTest::InputDeviceTest
{
protected:
    void SetUp() override
    {
        InputDeviceTest::SetUp();
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(oWindow.pWindow, &left, &top);
        // The tests below use absolute screen pixels, so a window placed elsewhere would shift
        // every expected position. A fatal failure here keeps the test body from running.
        ASSERT_EQ(left, Window::kLeft);
        ASSERT_EQ(top, Window::kTop);
    }

    // The cursor at a pixel of the screen, then one update.
    void PollAt(int x, int y)
    {
        SDL_WarpMouseGlobal(x, y);
        pDevice->Update();
    }
};

// The window is 200 x 100 pixels at (40, 30).
TEST_F(INPDeviceMouse, PolledCursorMapsTheClientAreaWithItsEdgesInside)
{
    struct Case
    {
        int iX, iY;
        float fX, fY;
        bool bInside;
    };
    // x is (pixel - 40) / 100 - 1 and y is 1 - (pixel - 30) / 50. Pixel 241 gives 201 / 100 - 1 =
    // 1.01, just outside. Pixel 240 is one past the last client column, yet it maps to exactly 1.0
    // and counts as inside.
    Case const cases[] = {
        {40, 30, -1.0f, 1.0f, true},   // top left corner
        {240, 130, 1.0f, -1.0f, true}, // bottom right edge
        {140, 80, 0.0f, 0.0f, true},   {90, 55, -0.5f, 0.5f, true},     {241, 80, 1.01f, 0.0f, false},
        {39, 80, -1.01f, 0.0f, false}, {140, 131, 0.0f, -1.02f, false}, {140, 29, 0.0f, 1.02f, false},
    };
    for (Case const &c : cases) {
        PollAt(c.iX, c.iY);
        Vector2 const position = pDevice->GetMousePos();
        EXPECT_NEAR(position.x, c.fX, 1e-5f) << c.iX << "," << c.iY;
        EXPECT_NEAR(position.y, c.fY, 1e-5f) << c.iX << "," << c.iY;
        EXPECT_EQ(pDevice->IsMousePosInsideWindow(), c.bInside) << c.iX << "," << c.iY;
    }
}

TEST_F(INPDeviceMouse, PolledCursorTurnsWithTheViewportButNotFor270)
{
    // (190, 40) is (0.5, 0.8) in the viewport.
    struct Case
    {
        int16_t iDegrees;
        float fX, fY;
    };
    // A turn by 90 takes (x, y) to (-y, x), and -90 takes it to (y, -x). The polled path leaves
    // 270 unturned, unlike the host path, where 270 equals -90.
    Case const cases[] = {
        {0, 0.5f, 0.8f}, {-90, 0.8f, -0.5f}, {90, -0.8f, 0.5f}, {180, -0.5f, -0.8f}, {270, 0.5f, 0.8f},
    };
    for (Case const &c : cases) {
        pDevice->SetViewportRotation(c.iDegrees);
        PollAt(190, 40);
        EXPECT_NEAR(pDevice->GetMousePos().x, c.fX, 1e-5f) << c.iDegrees;
        EXPECT_NEAR(pDevice->GetMousePos().y, c.fY, 1e-5f) << c.iDegrees;
    }
}

TEST_F(INPDeviceMouse, SetMousePosPutsTheCursorOnThePixelOfThePosition)
{
    struct Case
    {
        int16_t iDegrees;
        float fX, fY;
        int iScreenX, iScreenY;
    };
    // Client pixel (trunc((x / 2 + 1 / 2) * 200), trunc((1 - (y / 2 + 1 / 2)) * 100))
    // of the turned position, plus the window's corner.
    Case const cases[] = {
        {0, 0.5f, 0.75f, 40 + 150, 30 + 12},
        {-90, 0.5f, 0.75f, 40 + 175, 30 + 75}, // turned to (0.75, -0.5)
        {0, -1.0f, 1.0f, 40, 30},
    };
    // The order of the cases matters: the last one leaves the cursor at (40, 30) with no rotation,
    // which the check after the loop relies on.
    for (Case const &c : cases) {
        pDevice->SetViewportRotation(c.iDegrees);
        pDevice->SetMousePos(Vector2(c.fX, c.fY));
        int x = 0;
        int y = 0;
        // SDL is asked directly because the subject is the real cursor, not the position the
        // device remembers.
        SDL_GetGlobalMouseState(&x, &y);
        EXPECT_EQ(x, c.iScreenX) << c.iDegrees;
        EXPECT_EQ(y, c.iScreenY) << c.iDegrees;
    }
    // Without the mouse handled the cursor stays.
    pDevice->DisableMouseHandling();
    // This would land on pixel (240, 130) if the cursor still followed.
    pDevice->SetMousePos(Vector2(1.0f, -1.0f));
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
}

TEST_F(INPDeviceMouse, WheelOfTheWindowLastsOneFrame)
{
    oWindow.Wheel(1);
    pDevice->Update();
    EXPECT_TRUE(pDevice->IsMouseWheelUp());
    EXPECT_FALSE(pDevice->IsMouseWheelDown());
    // No wheel event is queued for this frame, so the reading has to fall back by itself.
    pDevice->Update();
    EXPECT_FALSE(pDevice->IsMouseWheelUp());
    oWindow.Wheel(-2);
    pDevice->Update();
    EXPECT_TRUE(pDevice->IsMouseWheelDown());
    EXPECT_FALSE(pDevice->IsMouseWheelUp());
}

// The base SetUp switches mouse handling on, so it has to run before this one switches it off.
// Afterwards Update takes its positions from the pushed events instead of the cursor.
class INPDeviceHostMouse : public INPDeviceMouse
{
protected:
    void SetUp() override
    {
        INPDeviceMouse::SetUp();
        // The host drives the mouse: nothing is polled.
        pDevice->DisableMouseHandling();
    }
};

TEST_F(INPDeviceHostMouse, HostPositionsTurnWithTheViewport)
{
    struct Case
    {
        int16_t iDegrees;
        float fX, fY;
    };
    // The host's point (0.5, 0.8).
    Case const cases[] = {
        {0, 0.5f, 0.8f},      {45, 0.5f, 0.8f},    {360, 0.5f, 0.8f},   {90, -0.8f, 0.5f},
        {450, -0.8f, 0.5f},   {-270, -0.8f, 0.5f}, {180, -0.5f, -0.8f}, {540, -0.5f, -0.8f},
        {-180, -0.5f, -0.8f}, {270, 0.8f, -0.5f},  {-90, 0.8f, -0.5f},  {-450, 0.8f, -0.5f},
    };
    // Whole turns drop out, so 450 and -270 both act as 90, while 45 is no quarter turn and leaves
    // the point alone. Exact comparison works because a quarter turn only swaps and negates the
    // coordinates.
    for (Case const &c : cases) {
        pDevice->SetViewportRotation(c.iDegrees);
        pDevice->ExternalSetMousePos(Vector2(0.5f, 0.8f));
        pDevice->Update();
        EXPECT_EQ(pDevice->GetMousePos().x, c.fX) << c.iDegrees;
        EXPECT_EQ(pDevice->GetMousePos().y, c.fY) << c.iDegrees;
    }

    pDevice->SetViewportRotation(0);
    // No Update follows these calls: the inside flag changes when the position is pushed, not when
    // the event is taken from the queue.
    pDevice->ExternalSetMousePos(Vector2(1.0f, -1.0f));
    EXPECT_TRUE(pDevice->IsMousePosInsideWindow());
    pDevice->ExternalSetMousePos(Vector2(1.01f, 0.0f));
    EXPECT_FALSE(pDevice->IsMousePosInsideWindow());
    pDevice->ExternalSetMousePos(Vector2(0.0f, -1.01f));
    EXPECT_FALSE(pDevice->IsMousePosInsideWindow());
    // The last position was outside, so only the explicit flag can make this true.
    pDevice->ExternalSetMouseInsideWindow(true);
    EXPECT_TRUE(pDevice->IsMousePosInsideWindow());
}

TEST_F(INPDeviceHostMouse, EachFrameTakesHostEventsUpToTheFirstButtonChange)
{
    pDevice->ExternalSetMousePos(Vector2(0.25f, 0.25f));
    pDevice->ExternalSetMouseButtonState(0, true);
    pDevice->ExternalSetMousePos(Vector2(-0.5f, 0.5f));
    pDevice->ExternalSetMouseButtonState(0, false);
    // This frame takes the first move and the press, then stops. The second move and the release
    // wait for the next Update, so a quick click is not lost and is seen at the position where it
    // happened.
    pDevice->Update();
    EXPECT_TRUE(pDevice->IsMouseButtonDown(0));
    EXPECT_EQ(pDevice->GetMousePos().x, 0.25f);
    pDevice->Update();
    EXPECT_FALSE(pDevice->IsMouseButtonDown(0));
    EXPECT_EQ(pDevice->GetMousePos().x, -0.5f);

    // A host wheel reads only where the window's mouse has a wheel.
    pDevice->ExternalSetMouseWheelDelta(0.0f, 1.0f);
    pDevice->Update();
    EXPECT_TRUE(pDevice->IsMouseWheelUp());
    // SetWindow is static, so pDevice loses the window too; it is not used again in this test.
    INPDevice::SetWindow(nullptr);
    INPDevice bare;
    bare.EnableMouseHandling();
    bare.ExternalSetMouseWheelDelta(0.0f, 1.0f);
    bare.Update();
    EXPECT_FALSE(bare.IsMouseWheelUp());
}

TEST_F(INPDeviceHostMouse, FullMouseQueueDropsNewEvents)
{
    for (int i = 0; i < 64; ++i)
        pDevice->ExternalSetMousePos(Vector2(0.5f, 0.5f));
    // The 65th move is refused whole: it does not even change the inside flag.
    pDevice->ExternalSetMousePos(Vector2(3.0f, 0.0f));
    // An accepted move to x = 3 would have cleared the flag at once.
    EXPECT_TRUE(pDevice->IsMousePosInsideWindow());
    // Button changes share the full queue with moves, so this press is lost as well.
    pDevice->ExternalSetMouseButtonState(2, true);
    pDevice->Update();
    EXPECT_EQ(pDevice->GetMousePos().x, 0.5f);
    EXPECT_FALSE(pDevice->IsMouseButtonDown(2));
}

TEST_F(INPDeviceHostMouse, VirtualMouseAndTouchesAnswerTheirOwnValues)
{
    pDevice->ExternalSetMousePos(Vector2(0.25f, 0.25f));
    pDevice->ExternalSetMouseButtonState(1, true);
    pDevice->Update();
    // The real flag is now false, so the true answer below must come from the virtual mouse.
    // Virtual values also read back without an Update.
    pDevice->ExternalSetMouseInsideWindow(false);
    EXPECT_TRUE(pDevice->EnableVirtualMouseHandling());
    pDevice->SetVirtualMousePos(Vector2(-0.75f, 0.5f));
    pDevice->SetVirtualMouseButtonState(3, true);
    // Button 9 is not kept: it still reads as up below.
    pDevice->SetVirtualMouseButtonState(9, true);
    EXPECT_TRUE(pDevice->IsMousePosInsideWindow());
    EXPECT_EQ(pDevice->GetMousePos().x, -0.75f);
    EXPECT_TRUE(pDevice->IsMouseButtonDown(3));
    EXPECT_FALSE(pDevice->IsMouseButtonDown(1));
    EXPECT_FALSE(pDevice->IsMouseButtonDown(9));
    pDevice->DisableVirtualMouseHandling();
    // The host's values were held unchanged while the virtual mouse answered.
    EXPECT_EQ(pDevice->GetMousePos().x, 0.25f);
    EXPECT_TRUE(pDevice->IsMouseButtonDown(1));
    EXPECT_FALSE(pDevice->IsMouseButtonDown(8));
    // Reset lets the real buttons up, not the virtual ones.
    pDevice->Reset();
    EXPECT_FALSE(pDevice->IsMouseButtonDown(1));
    pDevice->EnableVirtualMouseHandling();
    EXPECT_TRUE(pDevice->IsMouseButtonDown(3));

    pDevice->SetViewportRotation(90);
    // The third argument comes back as iFirst and the second as iSecond. The rotation by 90 turns
    // (0.5, 0.25) into (-0.25, 0.5). Index 15 is accepted, while 16 is refused and reads back as
    // null.
    pDevice->ExternalSetTouchState(15, 2, 1, Vector2(0.5f, 0.25f));
    pDevice->ExternalSetTouchState(16, 2, 1, Vector2(0.5f, 0.25f));
    ASSERT_NE(pDevice->GetTouchAt(15), nullptr);
    EXPECT_EQ(pDevice->GetTouchAt(15)->iFirst, 1);
    EXPECT_EQ(pDevice->GetTouchAt(15)->iSecond, 2);
    EXPECT_EQ(pDevice->GetTouchAt(15)->vPosition.x, -0.25f);
    EXPECT_EQ(pDevice->GetTouchAt(15)->vPosition.y, 0.5f);
    EXPECT_EQ(pDevice->GetTouchAt(16), nullptr);
    EXPECT_FALSE(pDevice->EnableMultiTouchHandling());
}

} // namespace
