/*
 * Builds typed argument records, hands them with a callback id to the engine, and reads the
 * answers back from a shared result array. SetUp extends the object fixture with a player and its
 * HUD tree; tests then create components in that tree, wrap engine pointers in handle records and
 * make a call. Arguments travel through aArguments and answers come back in aResults, both
 * inherited, so each call overwrites what the one before it left. Read the results that matter
 * before calling again. The id constants at the end only select the callback and carry no argument
 * types.
 */
#pragma once

// The test plug-in over a game whose current user has a HUD tree. Tests
// call the hud package's callbacks the way plug-in code does, by API id,
// on the real tree: its components, actions and timers.

#include "NativeObjectFixture.h"

#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"

#include <string>

namespace Tovarin::EngineCore::NativeHUDFixtureSupport {

using NativeObjectFixtureSupport::HandleOf;
using NativeObjectFixtureSupport::HandleRecord;

// The three setters below fix the record's type at the call site, so a test that probes type
// checks passes exactly the type it names. The functions are inline because several test sources
// may include this header.
inline KVRX::AIVariable NumberRecord(float value)
{
    KVRX::AIVariable record;
    record.SetNumberValue(value);
    return record;
}

// The helper makes no copy of the text itself, so pass a literal or a buffer that outlives the
// record.
inline KVRX::AIVariable TextRecord(char const *text)
{
    KVRX::AIVariable record;
    record.SetStringValue(text);
    return record;
}

// Makes a record typed as a boolean, which differs from NumberRecord(1.0f) even where both would
// count as true.
inline KVRX::AIVariable BooleanRecord(bool value)
{
    KVRX::AIVariable record;
    record.SetBooleanValue(value);
    return record;
}

// Relies on a default-constructed record being nil, so no setter is called. A nil record still
// counts as an argument: {C(list), NilRecord()} gives a count of 2, while {C(list)} gives 1.
inline KVRX::AIVariable NilRecord() { return KVRX::AIVariable(); }

// Adds no TearDown and releases neither pUser nor pTree. Both are borrowed pointers, so a test
// must not use them once the base TearDown has run. A derived fixture with its own SetUp has to
// call this one first and then check for a fatal failure, as is done here.
class NativeHUDFixture : public NativeObjectFixtureSupport::NativeObjectFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because pGame, used below, and the plug-in entry point pCall have to
        // be ready before a player or a call makes sense.
        NativeObjectFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, not this one. Without this
        // check the code would go on with whatever the base had left unset.
        if (HasFatalFailure())
            return;
        // The player is created under the game's default player id, and the second check below
        // requires it to be the current player. Tests can therefore treat pUser and the game's
        // current user as one object.
        pUser = pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                    Game::kRuntimeObjectIDFlag);
        // Stops here on null, since pUser is dereferenced two steps further on.
        ASSERT_NE(pUser, nullptr);
        ASSERT_EQ(pGame->GetCurrentPlayer(), pUser);
        pTree = pUser->GetHUDTree();
        // Component() uses pTree without a check, so a null tree has to end the setup here.
        ASSERT_NE(pTree, nullptr);
    }

    // A component of the kind (HUDElement::kType*) of the user's tree.
    HUDElement *Component(HUDElement::Type type, char const *tag = nullptr)
    {
        // The result is returned unchecked, and a null tag is passed on as it is when the caller
        // names none.
        return pTree->CreateElement(type, tag);
    }

    // These four wrappers exist because H takes a void pointer and cannot check that the kind fits
    // it; the typed parameter does that here. A pointer to a derived component is also converted
    // to HUDElement first, so the handle stores the base address. Every use makes a new handle,
    // which raises the count Stale() works from: with 3 handles Stale() gives 4, and one more
    // handle brings 4 inside the array. Create the real handles first and the stale one last.
    Record User() { return H(pUser, AIStack::eHandleUser); }
    Record C(HUDElement *component) { return H(component, AIStack::eHandleHUDComponent); }
    Record A(HUDAction *action) { return H(action, AIStack::eHandleHUDAction); }
    Record T(HUDTimer *timer) { return H(timer, AIStack::eHandleHUDTimer); }
    // A handle value one past the handle array: it names nothing.
    Record Stale() { return HandleRecord(pStack->GetTemporaryHandleCount() + 1); }

    // Calls with `count` records of the list (the rest lie in the array).
    int CallWithCount(unsigned int id, int count, std::initializer_list<Record> arguments)
    {
        // The whole list is stored, whatever the count says. With count 1 and the list {C(list),
        // NumberRecord(3)}, the callback is told of one argument while the second record still
        // lies behind it, so a read past the count finds a known value. Keep count between 0 and
        // the length of the list, because nothing here checks it.
        aArguments.assign(arguments.begin(), arguments.end());
        // Clears all eight slots, so a result left by an earlier call cannot pass for an answer to
        // this one.
        for (Record &result : aResults)
            result.SetNil();
        // Passes count instead of the list's size, which is the one difference from Call().
        return pCall(id, count, aArguments.data(), aResults);
    }

    std::string Text(int i) const
    {
        // Building a std::string from a null pointer is undefined, so null becomes an empty
        // string. An empty result therefore does not tell null text from empty text; use IsNil()
        // when the difference matters.
        char const *text = aResults[i].GetStringValue();
        return text != nullptr ? text : "";
    }
    // Does not look at the record's type, so check IsNil() as well where a false must be told from
    // no answer.
    bool Flag(int i) const { return aResults[i].GetBooleanValue(); }
    // Also true for a slot the callback never wrote, as the slots are set to nil before each call.
    // To tell a returned nil from no result, compare the number the call returned.
    bool IsNil(int i) const { return aResults[i].GetType() == KVRX::AIVariable::eTypeNil; }

    // Null until SetUp has created the player; not owned here.
    GamePlayer *pUser = nullptr;
    // Taken from pUser in SetUp, so it is valid no longer than the player is.
    HUDTree *pTree = nullptr;
};

// API ids of the hud package's lists, sounds, cursor, actions, timers,
// movies, maps, progress bars and sliders.
namespace HUDId {
// Namespace-scope constexpr values have internal linkage, so each source that includes the header
// gets its own copy without a clash at link time. The u suffix states the unsigned type that the
// call expects: 0xbef81c10 is 3203931152, above the largest 32-bit signed value, 2147483647.
constexpr unsigned int setSoundBank = 0xbef81c10u;
constexpr unsigned int getSoundBankName = 0x799e5b94u;
constexpr unsigned int playSound = 0x2bb8e5efu;
constexpr unsigned int pauseSound = 0x664728dfu;
constexpr unsigned int resumeSound = 0x3a0047a7u;
constexpr unsigned int stopSound = 0xca5bd921u;
constexpr unsigned int stopAllSounds = 0x7e921f03u;
constexpr unsigned int setSoundVolume = 0x6957da39u;
constexpr unsigned int getSoundPlaybackProgress = 0x56b7d115u;
constexpr unsigned int isSoundPlaying = 0xf915ab9du;
constexpr unsigned int isSoundPaused = 0xc502a560u;
constexpr unsigned int setCursorVisible = 0xe3ba3709u;
constexpr unsigned int setCursorPosition = 0x2ddebfdeu;
constexpr unsigned int getCursorPosition = 0x4987016cu;
constexpr unsigned int forceCursorShape = 0xe316bcb7u;
constexpr unsigned int getSoundName = 0x37a50befu;
constexpr unsigned int beginActionCommand = 0x7ee31ccdu;
constexpr unsigned int pushActionCommandArgument = 0xdf2046b2u;
constexpr unsigned int pushActionCommandRuntimeArgument = 0xf89743c8u;
constexpr unsigned int endActionCommand = 0x6a64fa3du;
constexpr unsigned int setTimerOnTickAction = 0x36e4696bu;
constexpr unsigned int setTimerTickTime = 0xeedbece1u;
constexpr unsigned int callAction = 0x0e4a7960u;
constexpr unsigned int stopAction = 0xe1420eefu;
constexpr unsigned int pauseAction = 0xbbebcd05u;
constexpr unsigned int resumeAction = 0xe5697364u;
constexpr unsigned int stopAllActions = 0x5674d3c6u;
constexpr unsigned int pauseAllActions = 0x8824e5c9u;
constexpr unsigned int resumeAllActions = 0x4118208fu;
constexpr unsigned int isActionRunning = 0x9403e47au;
constexpr unsigned int isActionPaused = 0x6f9b582eu;
constexpr unsigned int getUnderCursorComponent = 0x7b49ce20u;
constexpr unsigned int getUnderCursorListItem = 0x8cc29bdbu;
constexpr unsigned int getFocusedComponent = 0xa58d9c44u;
constexpr unsigned int enterModalMode = 0xdd00e362u;
constexpr unsigned int leaveModalMode = 0xf2420136u;
constexpr unsigned int getComponentAtPoint = 0x9fa503e7u;
constexpr unsigned int startTimer = 0x6f756c27u;
constexpr unsigned int stopTimer = 0x5805c4bfu;
constexpr unsigned int finishAction = 0x702fcec4u;
constexpr unsigned int finishAllActions = 0xe7b3db81u;
constexpr unsigned int getListItemCount = 0x2ca7eb49u;
constexpr unsigned int addListItem = 0xfc672486u;
constexpr unsigned int removeListItemAt = 0x9c5747a8u;
constexpr unsigned int selectListItemAt = 0x6eacd08eu;
constexpr unsigned int removeListAllItems = 0x986b89d2u;
constexpr unsigned int selectListAllItems = 0x35defeeau;
constexpr unsigned int getListItemTextAt = 0x9fcf1238u;
constexpr unsigned int setListItemTextAt = 0xfb96ac8au;
constexpr unsigned int setListItemIconAt = 0x17e101efu;
constexpr unsigned int getListColumnCount = 0x06716da6u;
constexpr unsigned int addListColumn = 0xb3cc5486u;
constexpr unsigned int setListColumnTextAlignmentAt = 0xe8271f8fu;
constexpr unsigned int setListColumnWidthAt = 0xa8769104u;
constexpr unsigned int enableListSelection = 0x3dd54aa5u;
constexpr unsigned int enableListSingleSelection = 0xfab0d21du;
constexpr unsigned int enableListSingleSelectionToggling = 0x2aa1ed3fu;
constexpr unsigned int enableListSmoothScrolling = 0xfe62f075u;
constexpr unsigned int enableListFingerScrolling = 0x4cd93a47u;
constexpr unsigned int enableListMouseWheelHandling = 0xb37e05c5u;
constexpr unsigned int getListSelectedItemCount = 0x15fcfa34u;
constexpr unsigned int getListSelectedItemAt = 0x728f1e6du;
constexpr unsigned int setListVerticalScrollPos = 0x0cbe389du;
constexpr unsigned int getListVerticalScrollPos = 0x1ad3d9ffu;
constexpr unsigned int setListOnSelectionChangedAction = 0x590c0effu;
constexpr unsigned int setListItemChildAt = 0xc281905bu;
constexpr unsigned int setListFingerScrollingInertia = 0xa506b159u;
constexpr unsigned int getListFingerScrollingInertia = 0x74a05e8du;
constexpr unsigned int enableListItemSelectionAt = 0x4f311453u;
constexpr unsigned int getListColumnWidthAt = 0x065dd178u;
constexpr unsigned int setListItemsHeight = 0xd9600cbeu;
constexpr unsigned int getListItemsHeight = 0xfc6b87a0u;
constexpr unsigned int setListItemsBackgroundImage = 0xbdcf31f4u;
constexpr unsigned int getListItemsBackgroundImageName = 0xfeeff58bu;
constexpr unsigned int setListItemsBackgroundColor = 0x1ea47d42u;
constexpr unsigned int setListItemsBackgroundColorOdd = 0xf7fd21f7u;
constexpr unsigned int getListItemsBackgroundColorOdd = 0x769291d5u;
constexpr unsigned int setListItemsBackgroundColorEven = 0x32229f77u;
constexpr unsigned int getListItemsBackgroundColorEven = 0xe7c3b123u;
constexpr unsigned int setListItemsBackgroundImageSelected = 0x1c030942u;
constexpr unsigned int getListItemsBackgroundImageSelectedName = 0x2d12f27eu;
constexpr unsigned int setListItemsBackgroundColorSelected = 0xda85d3b0u;
constexpr unsigned int getListItemsBackgroundColorSelected = 0x1de5c459u;
constexpr unsigned int setListItemsForegroundColorSelected = 0xdcadd4b6u;
constexpr unsigned int getListItemsForegroundColorSelected = 0x1bcdc35fu;
constexpr unsigned int setListTextLeftMargin = 0x91721df4u;
constexpr unsigned int getListTextLeftMargin = 0xc86f0ba3u;
constexpr unsigned int setListTextRightMargin = 0x50570c50u;
constexpr unsigned int getListTextRightMargin = 0xa501d511u;
constexpr unsigned int setListTextHeight = 0x41127ddfu;
constexpr unsigned int getListTextHeight = 0x254bc36du;
constexpr unsigned int setListTextLetterSpacing = 0xebc1c490u;
constexpr unsigned int setListTextLineSpacing = 0xfd2960e5u;
constexpr unsigned int setListTextFont = 0x2824dd24u;
constexpr unsigned int setListTextCase = 0x80b84cf2u;
constexpr unsigned int setListTextEncoding = 0x17a49379u;
constexpr unsigned int setListTextDirection = 0xf18fa840u;
constexpr unsigned int setListVerticalScrollBarWidth = 0x975a5b7cu;
constexpr unsigned int setListVerticalScrollBarArrowHeight = 0x6bbe1cdcu;
constexpr unsigned int setListScrollBarBackgroundColor = 0x38d62516u;
constexpr unsigned int setListScrollBarForegroundColor = 0xf991b9b4u;
constexpr unsigned int setListScrollBarArrowColor = 0x0b9f7b9eu;
constexpr unsigned int setListScrollBarBackgroundImages = 0xcd43d18au;
constexpr unsigned int setListScrollBarForegroundImages = 0xf55a54d2u;
constexpr unsigned int setListScrollBarArrowImages = 0x2e1393c6u;
constexpr unsigned int setMovieClip = 0xbe372d7bu;
constexpr unsigned int setMovieExternalClip = 0xcf2f17ffu;
constexpr unsigned int getMovieBufferingProgress = 0x295cd13bu;
constexpr unsigned int getMoviePlaybackProgress = 0x0b4288c7u;
constexpr unsigned int getMoviePlaybackCursor = 0xc9d5a50fu;
constexpr unsigned int setMovieTransparentColor = 0x59f9952cu;
constexpr unsigned int playMovie = 0xce68d404u;
constexpr unsigned int pauseMovie = 0x83971934u;
constexpr unsigned int stopMovie = 0x2f8be8cau;
constexpr unsigned int setRenderMap = 0x0de0447fu;
constexpr unsigned int getRenderMapName = 0xa807b9a6u;
constexpr unsigned int setPixelMap = 0xee903298u;
constexpr unsigned int getPixelMapName = 0x59e796c4u;
constexpr unsigned int getPixelMap = 0xf0bf85d1u;
constexpr unsigned int setProgressValue = 0x9cfa1a97u;
constexpr unsigned int getProgressValue = 0xaeec688eu;
constexpr unsigned int setProgressType = 0xbf8a39fdu;
constexpr unsigned int getProgressType = 0x7194c3d1u;
constexpr unsigned int setSliderType = 0x59edc812u;
constexpr unsigned int getSliderType = 0x2d53045eu;
constexpr unsigned int setSliderRange = 0x225980f2u;
constexpr unsigned int getSliderRange = 0x5d473385u;
constexpr unsigned int setSliderValue = 0xaca9828fu;
constexpr unsigned int getSliderValue = 0xd3b731f8u;
constexpr unsigned int setSliderThumbImage = 0x84408136u;
// Nothing at compile time ties a name in this list to its callback. A mistyped digit or a value
// used twice still builds and shows up only when a test calls it, so copy new ids exactly.
constexpr unsigned int setSliderOnChangedAction = 0xbab65c88u;
} // namespace HUDId

} // namespace Tovarin::EngineCore::NativeHUDFixtureSupport
