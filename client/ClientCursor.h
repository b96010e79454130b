#pragma once

#include <cstdint>

namespace Tovarin::ClientCore {

// One user of the game as the cursor update sees it this frame.
struct CursorUser
{
    bool bPresent = true;
    bool bRemote = false;
    bool bViewportHasArea = true;
    bool bHUDControlsCursor = false;
    bool bHUDCursorVisible = false;
    uint8_t iHUDCursorKind = 0;
};

// What the client, its game and the input device tell the cursor update
// this frame.
struct CursorFrame
{
    static constexpr int kClientTypeOptions = 2;
    static constexpr int kClientTypeAbout = 3;
    static constexpr int kStateRunning = 5;

    int iClientType = 1;
    int iState = 0;
    bool bStopOrFinished = false;
    bool bHasSession = false;
    bool bHasGame = false;
    bool bHasCurrentPlayer = false;
    bool bInputHasFocus = false;
    CursorUser const *pUsers = nullptr;
    uint32_t iUserCount = 0;
};

// The client's system cursor: the five standard cursors and whether the
// cursor is wanted and shown. Each frame the users' HUDs decide whether the
// system cursor shows and which one; show and hide calls are made only on
// changes, so the window system's state always matches bCursorShown.
class ClientCursor
{
public:
    enum Shape : uint8_t
    {
        kShapeArrow,
        kShapeHand,
        kShapeIBeam,
        kShapeCross,
        kShapeWait,
        kShapeCount,
    };

    // HUD cursor kinds: 2 hand, 5 cross, 6 wait, 7 I-beam, others the arrow.
    static Shape GetShapeForHUDCursorKind(uint8_t kind);

    ClientCursor() = default;
    ClientCursor(ClientCursor const &) = delete;
    ClientCursor &operator=(ClientCursor const &) = delete;
    virtual ~ClientCursor();

    // Creates the five standard cursors of the window system; a cursor it
    // cannot make (no window system running) stays the system's default.
    void LoadSystemCursors();
    // Shows, hides and sets the system cursor for this frame; false when
    // there is no session or no game to ask.
    bool Update(CursorFrame const &frame);

    bool IsCursorWanted() const { return bCursorWanted; }
    bool IsCursorShown() const { return bCursorShown; }
    // The window system's cursor made for a shape (SDL_Cursor), or null.
    void *GetSystemCursor(Shape shape) const { return aCursors[shape]; }

protected:
    virtual void ShowSystemCursor(bool show);
    virtual void SetSystemCursor(Shape shape);

private:
    void FreeSystemCursors();

    void *aCursors[kShapeCount] = {};
    bool bCursorWanted = true;
    bool bCursorShown = true;
};

} // namespace Tovarin::ClientCore
