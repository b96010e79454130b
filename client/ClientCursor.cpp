/*
 * Decides for each frame whether the system cursor shows and in which shape, and passes that to
 * SDL. Update settles special client states first, then merges the wishes of the local users' HUDs
 * into one result. It acts through two virtual methods, which a subclass can replace, and
 * remembers visibility between frames in bCursorShown. Cursors have to be loaded while SDL video
 * runs; until then shape changes do nothing.
 */
#include "client/ClientCursor.h"

#include <SDL.h>

namespace Tovarin::ClientCore {

namespace {

constexpr uint8_t kHUDCursorHand = 2;
constexpr uint8_t kHUDCursorCross = 5;
constexpr uint8_t kHUDCursorWait = 6;
constexpr uint8_t kHUDCursorIBeam = 7;

// Indexed by Shape, so the order must follow that enum.
constexpr SDL_SystemCursor kSystemCursors[ClientCursor::kShapeCount] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_WAIT,
};

bool IsVideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

ClientCursor::Shape ClientCursor::GetShapeForHUDCursorKind(uint8_t kind)
{
    switch (kind) {
    case kHUDCursorHand:
        return kShapeHand;
    case kHUDCursorCross:
        return kShapeCross;
    case kHUDCursorWait:
        return kShapeWait;
    case kHUDCursorIBeam:
        return kShapeIBeam;
    default:
        return kShapeArrow;
    }
}

ClientCursor::~ClientCursor() { FreeSystemCursors(); }

void ClientCursor::FreeSystemCursors()
{
    for (void *&cursor : aCursors) {
        if (cursor != nullptr)
            SDL_FreeCursor(static_cast<SDL_Cursor *>(cursor));
        // Cleared so that a later reload or the destructor does not free the same cursor twice.
        cursor = nullptr;
    }
}

void ClientCursor::LoadSystemCursors()
{
    // Frees the earlier set first, so loading again does not leak. Without video the slots stay
    // null.
    FreeSystemCursors();
    if (!IsVideoRunning())
        return;
    for (int shape = 0; shape < kShapeCount; ++shape)
        aCursors[shape] = SDL_CreateSystemCursor(kSystemCursors[shape]);
}

void ClientCursor::ShowSystemCursor(bool show)
{
    if (IsVideoRunning())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void ClientCursor::SetSystemCursor(Shape shape)
{
    if (IsVideoRunning() && aCursors[shape] != nullptr)
        SDL_SetCursor(static_cast<SDL_Cursor *>(aCursors[shape]));
}

bool ClientCursor::Update(CursorFrame const &frame)
{
    bool optionsOrAbout = frame.iClientType == CursorFrame::kClientTypeOptions ||
                          frame.iClientType == CursorFrame::kClientTypeAbout;
    // Changes the shape alone; visibility stays as the last frame left it.
    if (optionsOrAbout && frame.bHasGame && frame.bHasCurrentPlayer) {
        SetSystemCursor(kShapeArrow);
        return true;
    }
    if (frame.bStopOrFinished && frame.iState == CursorFrame::kStateRunning) {
        SetSystemCursor(kShapeArrow);
        ShowSystemCursor(true);
        bCursorShown = true;
        return true;
    }
    if (!frame.bHasSession || !frame.bHasGame)
        return false;

    // Which HUDs control the cursor, whether one shows it and which kind:
    // the first showing user's kind, replaced by any later non-zero one.
    bCursorWanted = false;
    bool controlled = false;
    uint8_t kind = 0;
    // Without input focus the loop does not run, so no HUD counts as controlling and the last
    // branch brings the cursor back.
    for (uint32_t i = 0; frame.bInputHasFocus && i < frame.iUserCount; ++i) {
        CursorUser const &user = frame.pUsers[i];
        if (!user.bPresent || user.bRemote || !user.bViewportHasArea || !user.bHUDControlsCursor)
            continue;
        controlled = true;
        if (!user.bHUDCursorVisible)
            continue;
        // Kinds 0, 5, 0 from three showing users end as 5, and 5 followed by 7 ends as 7.
        if (!bCursorWanted || user.iHUDCursorKind != 0)
            kind = user.iHUDCursorKind;
        bCursorWanted = true;
    }

    if (bCursorWanted) {
        if (bCursorWanted != bCursorShown) {
            ShowSystemCursor(bCursorWanted);
            bCursorShown = bCursorWanted;
        }
        // The shape is set again each frame that a HUD wants the cursor, even when its visibility
        // did not change.
        SetSystemCursor(GetShapeForHUDCursorKind(kind));
    } else if (controlled) {
        // A HUD controls the cursor but none shows it, so it is hidden.
        if (bCursorShown) {
            ShowSystemCursor(false);
            bCursorShown = false;
        }
    } else {
        bCursorWanted = true;
        if (!bCursorShown) {
            ShowSystemCursor(true);
            bCursorShown = true;
        }
    }
    return true;
}

} // namespace Tovarin::ClientCore
