/*
 * Checks how a cursor update turns the session state and the users' HUD wishes into calls on the
 * window system. A recording subclass replaces the two system hooks and appends each call to a
 * string, so a test compares both which calls were made and their order. Small builders make the
 * users, a frame carries them into Update, and the shown and wanted flags are read afterwards. The
 * cursor keeps its state between updates, so the table of users starts each row with a new one.
 */
#include "client/ClientCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tovarin::ClientCore::ClientCursor;
using Tovarin::ClientCore::CursorFrame;
using Tovarin::ClientCore::CursorUser;

namespace {

// Records the calls the update makes to the window system.
class RecordingCursor : public ClientCursor
{
public:
    std::string sCalls;

protected:
    void ShowSystemCursor(bool show) override { sCalls += show ? "show;" : "hide;"; }
    void SetSystemCursor(Shape shape) override
    {
        // Indexed by the Shape value itself, so the order here must stay that of the enum; a shape
        // added there needs a name here or the lookup runs past the five entries.
        static char const *const kNames[] = {"arrow", "hand", "ibeam", "cross", "wait"};
        sCalls += std::string("set ") + kNames[shape] + ";";
    }
};

CursorUser Showing(uint8_t kind)
{
    CursorUser user;
    user.bHUDControlsCursor = true;
    user.bHUDCursorVisible = true;
    user.iHUDCursorKind = kind;
    return user;
}

CursorUser Hiding()
{
    // Takes control but leaves the visible flag at its default, which the tables rely on being
    // false.
    CursorUser user;
    user.bHUDControlsCursor = true;
    return user;
}

CursorUser Remote(CursorUser user)
{
    user.bRemote = true;
    return user;
}

CursorUser NoArea(CursorUser user)
{
    user.bViewportHasArea = false;
    return user;
}

TEST(ClientCursor, HUDCursorKindsMapToSystemCursors)
{
    // Kinds 0, 1, 8 and 255 all give the arrow: the mapping needs a fallback for values past the
    // last known kind.
    struct Case
    {
        uint8_t kind;
        ClientCursor::Shape shape;
    } const cases[] = {
        {0, ClientCursor::kShapeArrow}, {1, ClientCursor::kShapeArrow},   {2, ClientCursor::kShapeHand},
        {5, ClientCursor::kShapeCross}, {6, ClientCursor::kShapeWait},    {7, ClientCursor::kShapeIBeam},
        {8, ClientCursor::kShapeArrow}, {255, ClientCursor::kShapeArrow},
    };
    for (auto const &c : cases)
        EXPECT_EQ(ClientCursor::GetShapeForHUDCursorKind(c.kind), c.shape) << int(c.kind);
}

struct UpdateCase
{
    char const *name;
    std::vector<CursorUser> users;
    bool shownBefore;
    char const *calls;
    bool shownAfter;
    bool wantedAfter;
};

TEST(ClientCursor, UsersHUDsDecideTheCursorAndCallsBalance)
{
    std::vector<UpdateCase> const cases = {
        {"first kind kept when the later is zero", {Showing(2), Showing(0)}, true, "set hand;", true, true},
        {"later non-zero kind replaces", {Showing(2), Showing(7)}, true, "set ibeam;", true, true},
        {"shown again after being hidden", {Showing(5)}, false, "show;set cross;", true, true},
        {"a controlling HUD that hides the cursor", {Hiding()}, true, "hide;", false, false},
        {"already hidden stays without a call", {Hiding()}, false, "", false, false},
        {"hiding and showing users: shown", {Hiding(), Showing(6)}, true, "set wait;", true, true},
        {"no HUD controls: shown", {CursorUser()}, false, "show;", true, true},
        {"no HUD controls and shown: no call", {}, true, "", true, true},
        {"remote users do not count", {Remote(Hiding())}, false, "show;", true, true},
        {"users without a viewport area do not count", {NoArea(Showing(2))}, true, "", true, true},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCursor cursor;
        CursorFrame frame;
        frame.bHasSession = frame.bHasGame = frame.bInputHasFocus = true;
        // The frame borrows the vector's storage; for the row without users the count of 0 goes
        // with a pointer that must not be read.
        frame.pUsers = c.users.data();
        frame.iUserCount = uint32_t(c.users.size());
        // A new cursor counts as shown, so the hidden start is reached by one update with a hiding
        // user. Its "hide;" is then cleared, leaving only the calls of the update under test.
        if (!c.shownBefore) {
            CursorUser hider = Hiding();
            CursorFrame hide = frame;
            hide.pUsers = &hider;
            hide.iUserCount = 1;
            ASSERT_TRUE(cursor.Update(hide));
            cursor.sCalls.clear();
        }
        EXPECT_TRUE(cursor.Update(frame));
        EXPECT_EQ(cursor.sCalls, c.calls);
        EXPECT_EQ(cursor.IsCursorShown(), c.shownAfter);
        EXPECT_EQ(cursor.IsCursorWanted(), c.wantedAfter);
    }
}

TEST(ClientCursor, ClientStateComesBeforeTheUsers)
{
    CursorUser hider = Hiding();
    RecordingCursor cursor;
    CursorFrame frame;
    frame.pUsers = &hider;
    frame.iUserCount = 1;

    // Without a session or a game nothing is asked.
    frame.bHasGame = true;
    EXPECT_FALSE(cursor.Update(frame));
    EXPECT_EQ(cursor.sCalls, "");

    // Without the keyboard focus no HUD counts: the cursor is shown.
    frame.bHasSession = true;
    EXPECT_TRUE(cursor.Update(frame));
    // The cursor was already shown, so showing it again makes no call.
    EXPECT_EQ(cursor.sCalls, "");
    EXPECT_TRUE(cursor.IsCursorShown());

    frame.bInputHasFocus = true;
    EXPECT_TRUE(cursor.Update(frame));
    EXPECT_EQ(cursor.sCalls, "hide;");

    // An options client with a current player keeps the arrow.
    frame.iClientType = CursorFrame::kClientTypeOptions;
    frame.bHasCurrentPlayer = true;
    cursor.sCalls.clear();
    EXPECT_TRUE(cursor.Update(frame));
    EXPECT_EQ(cursor.sCalls, "set arrow;");
    // The arrow is set while the cursor stays hidden from the step before: this state changes the
    // shape, not the visibility.
    EXPECT_FALSE(cursor.IsCursorShown());

    // A finished game in the running state gets its cursor back.
    frame.iClientType = 1;
    frame.bStopOrFinished = true;
    frame.iState = CursorFrame::kStateRunning;
    cursor.sCalls.clear();
    EXPECT_TRUE(cursor.Update(frame));
    EXPECT_EQ(cursor.sCalls, "set arrow;show;");
    EXPECT_TRUE(cursor.IsCursorShown());
}

TEST(ClientCursor, LoadingWithoutAWindowSystemKeepsDefaults)
{
    // The base class is used directly here, so its own hooks run instead of the recording ones.
    ClientCursor cursor;
    cursor.LoadSystemCursors();
    CursorFrame frame;
    frame.bHasSession = frame.bHasGame = true;
    EXPECT_TRUE(cursor.Update(frame));
}

} // namespace
