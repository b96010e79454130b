// The hud package's callbacks for HUD sounds and the cursor; action
// commands, action and timer control and the user's HUD queries; movies,
// render and pixel maps, progress bars and sliders. Each callback reads its
// records, calls the operation the Lua face calls too (HUDOps, HUDActionOps
// or the tree, component or movie itself) and writes its results with the
// package's failure values.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/MOVMovie.h"
#include "devices/SoundBank.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/HUDActionOps.h"
#include "scriptapi/ops/HUDOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The game is asked for on each use instead of being kept, so a lookup always runs against the
// game that is current at the time of the call.
Game *NativeHUDMediaGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// The local user's tree a handle names; with `orCurrent`, the current
// user's when the handle names no user.
HUDTree *NativeHUDMediaTree(int count, Record const *arguments, bool orCurrent)
{
    // The sound bank callbacks and those that name an action by its tag pass true and so work with
    // a nil user. Playing sounds, the cursor, the HUD queries and the operations on all actions
    // pass false, so without a named user they do nothing or give their failure value.
    return HUDOps::FindUserTree(NativeHUDMediaGame(),
                                Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser), orCurrent);
}

// The default index suits the callbacks here, which take their component as the first argument.
// Null stands for a handle that finds no component in the current game.
HUDElement *NativeHUDMediaComponent(int count, Record const *arguments, int index = 0)
{
    return HUDOps::FindComponent(NativeHUDMediaGame(),
                                 Args::HandleTarget(count, arguments, index, AIStack::eHandleHUDComponent));
}

// The action is at position 0 in the command callbacks and at position 1 where it is being
// assigned to a timer or a slider, hence the explicit index.
HUDAction *NativeHUDMediaAction(int count, Record const *arguments, int index)
{
    return HUDOps::FindAction(NativeHUDMediaGame(),
                              Args::HandleTarget(count, arguments, index, AIStack::eHandleHUDAction));
}

HUDTimer *NativeHUDMediaTimer(int count, Record const *arguments)
{
    return HUDOps::FindTimer(NativeHUDMediaGame(),
                             Args::HandleTarget(count, arguments, 0, AIStack::eHandleHUDTimer));
}

// The argument kind at a position (0-based); nil past the count.
int NativeHUDMediaKind(int count, Record const *arguments, int index)
{
    // The indices here start at 0 while GetNativeArgumentKind counts positions from 1, so index 0
    // asks for position 1. The count is checked first so that a record the caller did not pass is
    // never examined.
    return index < count ? GetNativeArgumentKind(arguments, index + 1) : kNativeArgumentNil;
}

int NativeHUDMediaNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

int NativeHUDMediaBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Takes the String by reference, so a temporary passed in by a callback lives until this call has
// returned and its buffer stays valid while it is written.
int NativeHUDMediaText(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// A null component is passed on as it is, with the handle kind still given, so callers need no
// branch of their own for finding nothing.
int NativeHUDMediaComponentResult(Record *results, HUDElement *component)
{
    Results::Handle(results[0], AIStack::eHandleHUDComponent, component);
    return 1;
}

// Sounds ------------------------------------------------------------------------------------

// A fade time in milliseconds at the position, read only when the call
// passes it; otherwise none.
float NativeHUDMediaFade(int count, Record const *arguments, int index)
{
    // An index of 2 needs at least three arguments, the user included, before the record is read.
    // A call that leaves the time out gets 0 seconds; 500 passed by a script becomes half a
    // second.
    return count > index ? HUDOps::SecondsFromMilliseconds(Args::Number(count, arguments, index)) : 0.0f;
}

// A sound operation of the user's tree (no fallback) with the sound number
// and a fade at the third position.
int NativeHUDMediaSoundFade(int count, Record const *arguments, void (HUDTree::*operation)(uint32_t, float))
{
    // Pausing, resuming and stopping differ only in the tree method passed in. The sound number is
    // at position 1 and the optional fade at position 2.
    if (HUDTree *tree = NativeHUDMediaTree(count, arguments, false))
        (tree->*operation)(Args::Unsigned(count, arguments, 1), NativeHUDMediaFade(count, arguments, 2));
    return 0;
}

int NativeHUDMediaSoundFlag(int count, Record const *arguments, Record *results,
                            bool (HUDTree::*get)(uint32_t) const)
{
    // The tree is tested before the member pointer is used, so a missing user reads as false, the
    // same answer as for a sound that is not in the state asked about.
    HUDTree const *tree = NativeHUDMediaTree(count, arguments, false);
    return NativeHUDMediaBoolean(results,
                                 tree != nullptr && (tree->*get)(Args::Unsigned(count, arguments, 1)));
}

// Actions ---------------------------------------------------------------------------------------

// The object a handle argument names when a command may name its kind.
void const *NativeHUDMediaCommandObject(int count, Record const *arguments, int index)
{
    // A value of 0 means there is no handle, so the stack is not even fetched. Each later step
    // allows for null as well: no current stack, then no handle behind the value.
    uint32_t const value = Args::HandleValue(count, arguments, index);
    AIStack *stack = value != 0 ? AIStack::GetCurrentGameAIStack() : nullptr;
    Handle const *handle = stack != nullptr ? stack->GetTemporaryHandle(value) : nullptr;
    // Unlike Args::HandleTarget, which is given one expected kind, this accepts several and lets
    // HUDActionOps decide. The kind is tested before the object is taken, so an object of an
    // unsuitable kind never reaches the command.
    return handle != nullptr && HUDActionOps::IsCommandObjectKind(handle->GetKind()) ? handle->GetObject()
                                                                                     : nullptr;
}

// The tree of the user (the current user's for none) and the tag; then the
// control on the running action.
int NativeHUDMediaControl(int count, Record const *arguments, HUDActionOps::Control control,
                          char const *function)
{
    // The tree may be null here and is passed on untested, so ControlTaggedAction must accept
    // that. The function name passed along is the one the script called, without its package
    // prefix.
    HUDActionOps::ControlTaggedAction(NativeHUDMediaTree(count, arguments, true),
                                      Args::String(count, arguments, 1), control, function);
    return 0;
}

// A flag of a tagged action: no result for no user, false for no action.
int NativeHUDMediaActionFlag(int count, Record const *arguments, Record *results,
                             bool (*flag)(HUDAction const *), char const *function)
{
    HUDTree const *tree = NativeHUDMediaTree(count, arguments, true);
    // Returning 0 leaves the results untouched, so the script receives no value at all. That
    // differs from false, which means that there was a user but the action is missing or its flag
    // is not set.
    if (tree == nullptr)
        return 0;
    HUDAction const *action =
        HUDActionOps::FindTaggedAction(tree, Args::String(count, arguments, 1), function);
    // The short circuit keeps a null action away from the flag function, so the functions passed
    // in may dereference their argument without a test.
    return NativeHUDMediaBoolean(results, action != nullptr && flag(action));
}

// The tree operation of the named user (no fallback).
int NativeHUDMediaAllActions(int count, Record const *arguments, void (*control)(HUDTree *))
{
    // The control function is called with a tree that is known to be there, which is why the
    // lambdas passed in below do not test it.
    if (HUDTree *tree = NativeHUDMediaTree(count, arguments, false))
        control(tree);
    return 0;
}

// Movies, progress bars and sliders -------------------------------------------------------------

int NativeHUDMediaMovieOperation(int count, Record const *arguments, void (*operation)(MOVMovie &))
{
    // GetMovieClip is given the component untested, so it must accept null. The operation takes a
    // reference and runs only when there is a clip, so it needs no test of its own.
    if (MOVMovie *movie = HUDOps::GetMovieClip(NativeHUDMediaComponent(count, arguments)))
        operation(*movie);
    return 0;
}

// A value of a movie component's clip, scaled; 0 without one.
int NativeHUDMediaMovieValue(int count, Record const *arguments, Record *results, float (*get)(MOVMovie &),
                             float scale)
{
    // The scale turns the movie's own unit into the script's. With 255, a progress of 0.5 reads as
    // 127.5; with 1000, a cursor at 2.5 seconds reads as 2500 milliseconds. The product is not
    // rounded.
    MOVMovie *movie = HUDOps::GetMovieClip(NativeHUDMediaComponent(count, arguments));
    return NativeHUDMediaNumber(results, movie != nullptr ? get(*movie) * scale : 0.0f);
}

// The resource type is deduced from the getter, so the same body serves render maps and pixel
// maps. A missing component and one without a map both give GetResourceName a null pointer.
template <class R>
int NativeHUDMediaMapName(int count, Record const *arguments, Record *results, R *(HUDElement::*get)() const)
{
    HUDElement const *e = NativeHUDMediaComponent(count, arguments);
    return NativeHUDMediaText(results, HUDOps::GetResourceName(e != nullptr ? (e->*get)() : nullptr));
}

int NativeHUDMediaSetProgressByte(int count, Record const *arguments, void (HUDElement::*set)(uint8_t))
{
    HUDElement *e = NativeHUDMediaComponent(count, arguments);
    // The type is checked before the byte is written, so a handle to another kind of component
    // leaves that component unchanged. The script is not told.
    if (e != nullptr && e->GetType() == HUDElement::kTypeProgress)
        (e->*set)(Args::Byte(count, arguments, 1));
    return 0;
}

int NativeHUDMediaGetProgressByte(int count, Record const *arguments, Record *results,
                                  uint8_t (HUDElement::*get)() const)
{
    HUDElement const *e = NativeHUDMediaComponent(count, arguments);
    return NativeHUDMediaNumber(results, e != nullptr ? float((e->*get)()) : 0.0f);
}

// Null covers both a handle that finds nothing and a component of another kind, so the slider
// callbacks need a single test for the two cases.
HUDElement *NativeHUDMediaSlider(int count, Record const *arguments)
{
    return HUDActionOps::AsSlider(NativeHUDMediaComponent(count, arguments));
}

// A 16-bit value, sign-extended, so that the slider compares it signed.
uint32_t NativeHUDMediaSliderNumber(int count, Record const *arguments, int index)
{
    // Each cast matters: a word of 65535 becomes -1 as a signed 16-bit number, stays -1 when
    // widened, and ends as the 32-bit pattern of -1. Widening the word directly would leave 65535,
    // a large positive value. Numbers up to 32767 pass unchanged.
    return uint32_t(int32_t(int16_t(Args::Word(count, arguments, index))));
}

} // namespace

// HUD sounds and the cursor ----------------------------------------------------------------------

int AINativeAPI::hud_setSoundBank(int argc, Record const *argv, Record *results)
{
    // The tree goes in untested, so SetSoundBank must answer for a missing one as well; its
    // boolean is the callback's whole result.
    return NativeHUDMediaBoolean(
        results, HUDOps::SetSoundBank(NativeHUDMediaTree(argc, argv, true), Args::String(argc, argv, 1)));
}

int AINativeAPI::hud_getSoundBankName(int argc, Record const *argv, Record *results)
{
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, true);
    return NativeHUDMediaText(results,
                              HUDOps::GetResourceName(tree != nullptr ? tree->GetSoundBank() : nullptr));
}

int AINativeAPI::hud_playSound(int argc, Record const *argv, Record *)
{
    // The arguments are user, sound, volume, a flag and then the fade, so the fade sits at
    // position 4 and is used only when five arguments arrive.
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->PlayASound(Args::Unsigned(argc, argv, 1),
                         HUDOps::SoundVolumeFromScript(Args::Number(argc, argv, 2)),
                         Args::Boolean(argc, argv, 3), NativeHUDMediaFade(argc, argv, 4));
    return 0;
}

int AINativeAPI::hud_pauseSound(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaSoundFade(argc, argv, &HUDTree::PauseSound);
}

int AINativeAPI::hud_resumeSound(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaSoundFade(argc, argv, &HUDTree::ResumeSound);
}

int AINativeAPI::hud_stopSound(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaSoundFade(argc, argv, &HUDTree::StopSound);
}

int AINativeAPI::hud_stopAllSounds(int argc, Record const *argv, Record *)
{
    // There is no sound number in this call, so the fade moves up to position 1.
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->StopAllSounds(NativeHUDMediaFade(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_setSoundVolume(int argc, Record const *argv, Record *)
{
    // The volume takes position 2, which pushes the optional fade to position 3. The volume goes
    // through the same conversion as in hud_playSound, so one script number means the same
    // loudness in both.
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->SetSoundVolume(Args::Unsigned(argc, argv, 1),
                             HUDOps::SoundVolumeFromScript(Args::Number(argc, argv, 2)),
                             NativeHUDMediaFade(argc, argv, 3));
    return 0;
}

int AINativeAPI::hud_getSoundPlaybackProgress(int argc, Record const *argv, Record *results)
{
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, false);
    // The progress is multiplied by 255 and not rounded, so halfway through reads as 127.5. The
    // movie progress getters use the same scale, and a missing user reads as 0.
    return NativeHUDMediaNumber(
        results,
        tree != nullptr ? tree->GetSoundPlaybackProgress(Args::Unsigned(argc, argv, 1)) * 255.0f : 0.0f);
}

int AINativeAPI::hud_isSoundPlaying(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaSoundFlag(argc, argv, results, &HUDTree::IsSoundPlaying);
}

int AINativeAPI::hud_isSoundPaused(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaSoundFlag(argc, argv, results, &HUDTree::IsSoundPaused);
}

int AINativeAPI::hud_getSoundName(int argc, Record const *argv, Record *results)
{
    // Neither the tree nor the sound number is tested here; GetSoundName has to supply a text for
    // each case.
    return NativeHUDMediaText(
        results, HUDOps::GetSoundName(NativeHUDMediaTree(argc, argv, false), Args::Unsigned(argc, argv, 1)));
}

int AINativeAPI::hud_setCursorVisible(int argc, Record const *argv, Record *)
{
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->SetCursorVisible(Args::Boolean(argc, argv, 1));
    return 0;
}

// Percent of the HUD from its bottom-left corner; the system mouse follows
// when the input device runs.
int AINativeAPI::hud_setCursorPosition(int argc, Record const *argv, Record *)
{
    // Both coordinates are converted together and set in one call, so the cursor never stands at a
    // new x with an old y.
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->SetCursorPosition(
            HUDOps::PositionFromPercent(Args::Number(argc, argv, 1), Args::Number(argc, argv, 2)));
    return 0;
}

// The centre, 50 and 50, without a user.
int AINativeAPI::hud_getCursorPosition(int argc, Record const *argv, Record *results)
{
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, false);
    // The fallback is given in the tree's own coordinates, where 0 is the middle, and then takes
    // the same conversion as a real position. That is how a missing user comes out as 50 and 50.
    Vector2 const p = tree != nullptr ? tree->GetCursorPosition() : Vector2(0.0f, 0.0f);
    Results::Number(results[0], HUDOps::PositionToPercent(p.x));
    Results::Number(results[1], HUDOps::PositionToPercent(p.y));
    return 2;
}

int AINativeAPI::hud_forceCursorShape(int argc, Record const *argv, Record *)
{
    if (HUDTree *tree = NativeHUDMediaTree(argc, argv, false))
        tree->ForceCursorShape(Args::Byte(argc, argv, 1));
    return 0;
}

// Action commands ----------------------------------------------------------------------------------

int AINativeAPI::hud_beginActionCommand(int argc, Record const *argv, Record *)
{
    // A command is built over several calls: begin it, push its arguments in order, then end it.
    // Nothing is kept here between them, so the unfinished command lives in the action, and each
    // call must name the same action.
    if (HUDAction *action = NativeHUDMediaAction(argc, argv, 0))
        HUDActionOps::BeginCommand(action, Args::Unsigned(argc, argv, 1));
    return 0;
}

// A handle goes in as its object when a command may name that kind of
// object, else (like nil) as no object.
int AINativeAPI::hud_pushActionCommandArgument(int argc, Record const *argv, Record *)
{
    HUDAction *action = NativeHUDMediaAction(argc, argv, 0);
    if (action == nullptr)
        return 0;
    // The kind decides which of the values passed below counts. The boolean and the number are
    // read whatever the kind, but the string is read only for a string argument and is otherwise
    // null.
    int const kind = NativeHUDMediaKind(argc, argv, 1);
    HUDActionOps::PushCommandValue(action, kind, Args::Boolean(argc, argv, 1), Args::Number(argc, argv, 1),
                                   kind == kNativeArgumentString ? Args::String(argc, argv, 1) : nullptr,
                                   NativeHUDMediaCommandObject(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_pushActionCommandRuntimeArgument(int argc, Record const *argv, Record *)
{
    // Only an unsigned number is passed here, without the kind and values that
    // hud_pushActionCommandArgument sends along.
    if (HUDAction *action = NativeHUDMediaAction(argc, argv, 0))
        HUDActionOps::PushCommandRuntimeArgument(action, Args::Unsigned(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_endActionCommand(int argc, Record const *argv, Record *)
{
    // Closes the command that hud_beginActionCommand opened on this action, so it belongs after
    // the last argument has been pushed.
    if (HUDAction *action = NativeHUDMediaAction(argc, argv, 0))
        action->EndCommand();
    return 0;
}

// Timers ---------------------------------------------------------------------------------------------

// A missing action keeps the timer's action.
int AINativeAPI::hud_setTimerOnTickAction(int argc, Record const *argv, Record *)
{
    HUDTimer *timer = NativeHUDMediaTimer(argc, argv);
    HUDAction *action = NativeHUDMediaAction(argc, argv, 1);
    // Both handles must resolve before anything changes. The slider's on-changed action behaves
    // differently: there a null action is passed on and clears the slot.
    if (timer != nullptr && action != nullptr)
        timer->SetOnTickAction(action);
    return 0;
}

int AINativeAPI::hud_setTimerTickTime(int argc, Record const *argv, Record *)
{
    // The time is handed over as the script gave it. It is not converted from milliseconds, as the
    // sound fades are.
    if (HUDTimer *timer = NativeHUDMediaTimer(argc, argv))
        timer->SetTickTime(Args::Number(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_startTimer(int argc, Record const *argv, Record *)
{
    if (HUDTimer *timer = NativeHUDMediaTimer(argc, argv))
        timer->Start();
    return 0;
}

int AINativeAPI::hud_stopTimer(int argc, Record const *argv, Record *)
{
    if (HUDTimer *timer = NativeHUDMediaTimer(argc, argv))
        timer->Stop();
    return 0;
}

// Actions by tag ---------------------------------------------------------------------------------------

// Call arguments from the third record on; the action keeps four and drops
// further ones with a warning.
int AINativeAPI::hud_callAction(int argc, Record const *argv, Record *results)
{
    HUDTree *tree = NativeHUDMediaTree(argc, argv, true);
    // The order is fixed: the call is prepared, then its arguments are pushed, then it is made.
    // The tree is passed untested, so PrepareTaggedCall must return null for a null tree; the last
    // line relies on that when it uses the tree after testing only the action.
    HUDAction *action = HUDActionOps::PrepareTaggedCall(tree, Args::String(argc, argv, 1));
    if (action != nullptr)
        for (int i = 2; i < argc; ++i) {
            // With five arguments the loop visits indices 2, 3 and 4, which gives three call
            // arguments in the order the script wrote them. No object is looked up for a handle,
            // so PushCallValue learns no more than its kind.
            int const kind = NativeHUDMediaKind(argc, argv, i);
            HUDActionOps::PushCallValue(
                action, kind, Args::Boolean(argc, argv, i), Args::Number(argc, argv, i),
                kind == kNativeArgumentString ? Args::String(argc, argv, i) : nullptr);
        }
    // False covers both an action that could not be prepared and a call the tree turned down.
    return NativeHUDMediaBoolean(results, action != nullptr && tree->CallAction(action));
}

int AINativeAPI::hud_stopAction(int argc, Record const *argv, Record *)
{
    // The four controls by tag share one path and differ only in the control constant and the
    // name. None returns a result, so a script that needs the outcome has to ask
    // hud_isActionRunning or hud_isActionPaused.
    return NativeHUDMediaControl(argc, argv, HUDActionOps::kControlStop, "stopAction");
}

int AINativeAPI::hud_pauseAction(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaControl(argc, argv, HUDActionOps::kControlPause, "pauseAction");
}

int AINativeAPI::hud_resumeAction(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaControl(argc, argv, HUDActionOps::kControlResume, "resumeAction");
}

int AINativeAPI::hud_finishAction(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaControl(argc, argv, HUDActionOps::kControlFinish, "finishAction");
}

int AINativeAPI::hud_stopAllActions(int argc, Record const *argv, Record *)
{
    // The lambda captures nothing, so it converts to the plain function pointer the helper takes,
    // and it fixes the method's boolean argument, which the helper's signature has no place for.
    return NativeHUDMediaAllActions(argc, argv, [](HUDTree *tree) { tree->StopAllActions(false); });
}

int AINativeAPI::hud_pauseAllActions(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaAllActions(argc, argv, [](HUDTree *tree) { tree->PauseAllActions(); });
}

int AINativeAPI::hud_resumeAllActions(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaAllActions(argc, argv, [](HUDTree *tree) { tree->ResumeAllActions(); });
}

int AINativeAPI::hud_finishAllActions(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaAllActions(argc, argv, [](HUDTree *tree) { tree->FinishAllActions(false); });
}

int AINativeAPI::hud_isActionRunning(int argc, Record const *argv, Record *results)
{
    // The lambda turns the member function into the free function form that the helper expects.
    // HUDActionOps::IsActionPaused already has that form and is passed directly in the next
    // callback.
    return NativeHUDMediaActionFlag(
        argc, argv, results, [](HUDAction const *a) { return a->IsRunning(); }, "isActionRunning");
}

int AINativeAPI::hud_isActionPaused(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaActionFlag(argc, argv, results, HUDActionOps::IsActionPaused, "isActionPaused");
}

// The user's HUD: cursor, focus, modal mode and points -----------------------------------------------------

int AINativeAPI::hud_getUnderCursorComponent(int argc, Record const *argv, Record *results)
{
    // Without a named user there is no fallback to the current one. The null component then takes
    // the same route as a cursor that is over nothing.
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, false);
    return NativeHUDMediaComponentResult(results, tree != nullptr ? tree->GetUnderCursorElement() : nullptr);
}

int AINativeAPI::hud_getUnderCursorListItem(int argc, Record const *argv, Record *results)
{
    // The operation answers with a signed number, negative for no row. Row 0 is a real row, so the
    // test is for 0 or more: 0 is returned as the number 0, while -1 becomes nil.
    int32_t const item = HUDActionOps::GetUnderCursorListItem(NativeHUDMediaTree(argc, argv, false));
    if (item >= 0)
        Results::Number(results[0], float(item));
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::hud_getFocusedComponent(int argc, Record const *argv, Record *results)
{
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, false);
    return NativeHUDMediaComponentResult(results, tree != nullptr ? tree->GetFocusedElement() : nullptr);
}

int AINativeAPI::hud_enterModalMode(int argc, Record const *argv, Record *results)
{
    // The component goes in untested, so EnterModalMode has to refuse null itself; its answer is
    // what the script reads.
    return NativeHUDMediaBoolean(results, HUDActionOps::EnterModalMode(NativeHUDMediaComponent(argc, argv)));
}

int AINativeAPI::hud_leaveModalMode(int argc, Record const *argv, Record *)
{
    HUDActionOps::LeaveModalMode(NativeHUDMediaComponent(argc, argv));
    return 0;
}

int AINativeAPI::hud_getComponentAtPoint(int argc, Record const *argv, Record *results)
{
    // Both coordinates are passed as the script gave them, and the tree may be null. The
    // conversion and the test for a missing user belong to FindComponentAtPoint.
    HUDTree const *tree = NativeHUDMediaTree(argc, argv, false);
    return NativeHUDMediaComponentResult(
        results,
        HUDActionOps::FindComponentAtPoint(tree, Args::Number(argc, argv, 1), Args::Number(argc, argv, 2)));
}

// Movies ---------------------------------------------------------------------------------------------------

// The name is the movie's as given, without qualification.
int AINativeAPI::hud_setMovieClip(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaBoolean(results, HUDOps::SetMovieClip(NativeHUDMediaComponent(argc, argv),
                                                               Args::String(argc, argv, 1), false));
}

int AINativeAPI::hud_setMovieExternalClip(int argc, Record const *argv, Record *results)
{
    // The same operation as hud_setMovieClip with the last argument true, which marks the clip as
    // external.
    return NativeHUDMediaBoolean(results, HUDOps::SetMovieClip(NativeHUDMediaComponent(argc, argv),
                                                               Args::String(argc, argv, 1), true));
}

int AINativeAPI::hud_getMovieBufferingProgress(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaMovieValue(
        argc, argv, results, [](MOVMovie &movie) { return movie.GetBufferringProgress(); }, 255.0f);
}

int AINativeAPI::hud_getMoviePlaybackProgress(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaMovieValue(
        argc, argv, results, [](MOVMovie &movie) { return movie.GetPlaybackProgress(); }, 255.0f);
}

int AINativeAPI::hud_getMoviePlaybackCursor(int argc, Record const *argv, Record *results)
{
    // The movie counts in seconds and the scale of 1000 gives the script milliseconds, the unit
    // that the sound fades use too.
    return NativeHUDMediaMovieValue(
        argc, argv, results, [](MOVMovie &movie) { return movie.GetPlaybackCursorInSeconds(); }, 1000.0f);
}

// The tolerance's low 16 bits, signed: negative switches the key off.
int AINativeAPI::hud_setMovieTransparentColor(int argc, Record const *argv, Record *)
{
    // The cast from word to signed is what makes the off switch work: a word of 65535 becomes -1
    // and is negative, while 10 stays 10. The three colour bytes are read before it, at positions
    // 1 to 3.
    HUDOps::SetMovieTransparentColor(NativeHUDMediaComponent(argc, argv), Args::Byte(argc, argv, 1),
                                     Args::Byte(argc, argv, 2), Args::Byte(argc, argv, 3),
                                     int16_t(Args::Word(argc, argv, 4)));
    return 0;
}

int AINativeAPI::hud_playMovie(int argc, Record const *argv, Record *)
{
    // Play, pause and stop do nothing when the component has no clip, and the script is not told.
    return NativeHUDMediaMovieOperation(argc, argv, [](MOVMovie &movie) { movie.Play(); });
}

int AINativeAPI::hud_pauseMovie(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaMovieOperation(argc, argv, [](MOVMovie &movie) { movie.Pause(); });
}

int AINativeAPI::hud_stopMovie(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaMovieOperation(argc, argv, [](MOVMovie &movie) { movie.Stop(); });
}

// Render and pixel maps -------------------------------------------------------------------------------------

// No result, whatever becomes of the name.
int AINativeAPI::hud_setRenderMap(int argc, Record const *argv, Record *)
{
    HUDOps::SetComponentRenderMap(NativeHUDMediaComponent(argc, argv), Args::String(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_getRenderMapName(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaMapName(argc, argv, results, &HUDElement::RenderMapGetRenderMap);
}

int AINativeAPI::hud_setPixelMap(int argc, Record const *argv, Record *)
{
    // As with the render map, the operation's outcome is not passed on. A script can read the name
    // back with hud_getPixelMapName to see which map is in place.
    HUDOps::SetComponentPixelMap(NativeHUDMediaComponent(argc, argv), Args::String(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_getPixelMapName(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaMapName(argc, argv, results, &HUDElement::PixelMapGetPixelMap);
}

int AINativeAPI::hud_getPixelMap(int argc, Record const *argv, Record *results)
{
    HUDElement const *e = NativeHUDMediaComponent(argc, argv);
    // Gives a handle to the map itself, where hud_getPixelMapName gives only its name. A missing
    // component and a component without a map both pass null.
    Results::Handle(results[0], AIStack::eHandlePixelMap, e != nullptr ? e->PixelMapGetPixelMap() : nullptr);
    return 1;
}

// Progress bars: the setters act on progress components only, the getters
// read any component ---------------------------------------------------------------------------------------

int AINativeAPI::hud_setProgressValue(int argc, Record const *argv, Record *)
{
    // The value is a single byte, so it has 256 steps from 0 to 255 and no fractions, unlike the
    // progress numbers of sounds and movies.
    return NativeHUDMediaSetProgressByte(argc, argv, &HUDElement::ProgressSetValue);
}

int AINativeAPI::hud_getProgressValue(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaGetProgressByte(argc, argv, results, &HUDElement::ProgressGetValue);
}

int AINativeAPI::hud_setProgressType(int argc, Record const *argv, Record *)
{
    return NativeHUDMediaSetProgressByte(argc, argv, &HUDElement::ProgressSetType);
}

int AINativeAPI::hud_getProgressType(int argc, Record const *argv, Record *results)
{
    return NativeHUDMediaGetProgressByte(argc, argv, results, &HUDElement::ProgressGetType);
}

// Sliders ---------------------------------------------------------------------------------------------------

int AINativeAPI::hud_setSliderType(int argc, Record const *argv, Record *)
{
    if (HUDElement *slider = NativeHUDMediaSlider(argc, argv))
        slider->SliderSetType(Args::Byte(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_getSliderType(int argc, Record const *argv, Record *results)
{
    // A component that is not a slider reads as 0 here, so a type whose number is 0 looks the same
    // to a script. hud_getSliderRange is the getter that tells the two apart.
    HUDElement const *slider = NativeHUDMediaSlider(argc, argv);
    return NativeHUDMediaNumber(results, slider != nullptr ? float(slider->SliderGetType()) : 0.0f);
}

// The bounds are stored as given, unordered; the value is not clamped again.
int AINativeAPI::hud_setSliderRange(int argc, Record const *argv, Record *)
{
    // The bounds are passed as plain 16-bit words, without the sign extension that
    // hud_setSliderValue applies to its number before the call.
    if (HUDElement *slider = NativeHUDMediaSlider(argc, argv))
        HUDActionOps::SetSliderRange(slider, Args::Word(argc, argv, 1), Args::Word(argc, argv, 2));
    return 0;
}

// Two nils, not zeros, for anything but a slider.
int AINativeAPI::hud_getSliderRange(int argc, Record const *argv, Record *results)
{
    HUDElement const *slider = NativeHUDMediaSlider(argc, argv);
    // Both paths return 2, so both records must be written on each of them. A script can test the
    // first value for nil to learn whether the handle named a slider.
    if (slider == nullptr) {
        Results::Nil(results[0]);
        Results::Nil(results[1]);
    } else {
        Results::Number(results[0], float(slider->SliderGetRangeMin()));
        Results::Number(results[1], float(slider->SliderGetRangeMax()));
    }
    return 2;
}

// Clamped into the range; the minimum wins when the range is reversed.
int AINativeAPI::hud_setSliderValue(int argc, Record const *argv, Record *)
{
    // The number is sign-extended before it is clamped, so a word of 65531 meets the range as -5.
    // Unextended, it would count as larger than any signed 16-bit bound.
    if (HUDElement *slider = NativeHUDMediaSlider(argc, argv))
        HUDActionOps::SetSliderValue(slider, NativeHUDMediaSliderNumber(argc, argv, 1));
    return 0;
}

int AINativeAPI::hud_getSliderValue(int argc, Record const *argv, Record *results)
{
    HUDElement const *slider = NativeHUDMediaSlider(argc, argv);
    return NativeHUDMediaNumber(results, slider != nullptr ? float(slider->SliderGetValue()) : 0.0f);
}

int AINativeAPI::hud_setSliderThumbImage(int argc, Record const *argv, Record *results)
{
    HUDElement *slider = NativeHUDMediaSlider(argc, argv);
    // The slider is tested before the operation runs, so false stands both for a component that is
    // no slider and for an image that could not be set.
    return NativeHUDMediaBoolean(
        results, slider != nullptr && HUDActionOps::SetSliderThumbImage(slider, Args::String(argc, argv, 1)));
}

// Whatever the component's kind (a movie's on-stop action shares the slot);
// an action handle that names nothing clears it.
int AINativeAPI::hud_setSliderOnChangedAction(int argc, Record const *argv, Record *)
{
    if (HUDElement *e = NativeHUDMediaComponent(argc, argv))
        e->SliderSetOnChangedAction(NativeHUDMediaAction(argc, argv, 1));
    return 0;
}

} // namespace Tovarin::EngineCore
