/*
 * Runs the command stream of a HUD action, one frame step at a time. ContinueStep reads a code
 * byte at the read cursor, RunCommand hands it to a handler, and the handler reads its arguments
 * in stream order up to the end mark. The outcome decides whether the next command follows in the
 * same frame, the cursor goes back so the command is read again next frame, or another action must
 * finish first. Between frames a timed command keeps just fElapsedTime, and a waiting call keeps
 * bCallPending. Pointers from the stream are checked against the tree or the game before use.
 */
#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "scene/Scene.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace ActionSteps {

constexpr int kLog = LogCategory::kScripting;
// Sizes run to 2 for 100 percent, so 50 percent becomes 1.0. Position uses the same scale and then
// shifts it by -1.
constexpr float kPercent = 0.02f;
constexpr float kMillisecond = 0.001f;
constexpr float kDegree = 0.017453292f;
// One part in 255: a sound volume argument of 255 becomes 1.0 and 51 becomes 0.2.
constexpr float kVolumeStep = 0.003921569f;
// A remainder below a millionth of a second counts as elapsed, so float rounding in the summed
// frame times cannot cost one more frame of waiting.
constexpr float kTimeEpsilon = 0.000001f;
// Springs settle as 10^(-5 s) and swing with 10, 20 ... 60 radians over
// the duration.
constexpr float kSpringDecay = -5.0f;
// Radians swung by the first spring over the whole duration; Curve multiplies it by 1 to 6 for the
// six springs.
constexpr float kSpringSwing = 10.0f;
// Indexed by the distance from kInterpolatorTypeRoot2, so the order must stay square, cube, fourth
// root.
constexpr float kRootExponents[] = {0.5f, 0.33333334f, 0.25f};

// The engine is built position-independent, where the compiler calls
// rather than inlines a function that is not marked inline. The steps below
// run for every waiting command of every frame, so they are marked inline.
//
// A number as a whole count: truncated toward zero; NaN and values out of
// range give 0.
inline int64_t Truncate(float value)
{
    // The limit lies just below 2^63, about 9.22e18. Casting a larger float to int64_t is
    // undefined in C++, and NaN fails the comparison, so neither reaches the cast.
    constexpr float kLimit = 9.0e18f;
    return std::fabs(value) < kLimit ? int64_t(value) : 0;
}

// Keeps the low eight bits of the whole number and does not clamp: 255.9 gives 255, 256 gives 0,
// and -1 gives 255.
inline uint8_t ToByte(float value) { return uint8_t(Truncate(value)); }

inline float Seconds(float milliseconds) { return milliseconds * kMillisecond; }

// Maps 0 to 100 percent onto -1 to 1: 0 gives -1, 25 gives -0.5, 50 gives 0 and 100 gives 1.
inline float Position(float percent) { return percent * kPercent - 1.0f; }

// Red goes in the highest byte and alpha in the lowest, so 255, 128, 0, 255 gives 0xFF8000FF.
// Channel and StepColor take the word apart by the same shifts.
inline uint32_t ColorWord(float r, float g, float b, float a)
{
    return uint32_t(ToByte(r)) << 24 | uint32_t(ToByte(g)) << 16 | uint32_t(ToByte(b)) << 8 | ToByte(a);
}

inline uint8_t Channel(uint32_t word, int shift) { return uint8_t(word >> shift); }

// The result is truncated, so a small upward step may not show: from 10 to 11 with f = 0.5 gives
// 10.5, stored as 10. Interpolate makes up for this by setting the exact target at the end.
inline uint8_t StepByte(uint8_t current, uint8_t target, float f)
{
    return ToByte(float(current) + f * (float(target) - float(current)));
}

// Each channel moves by itself. Interpolating the word as one number would carry from one channel
// into the next.
inline uint32_t StepColor(uint32_t current, uint32_t target, float f)
{
    uint32_t word = 0;
    // The shift must be signed: the loop ends when it goes from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        word |= uint32_t(StepByte(Channel(current, shift), Channel(target, shift), f)) << shift;
    return word;
}

inline Vector2 StepVector(Vector2 const &current, Vector2 const &target, float f)
{
    return Vector2(current.x + f * (target.x - current.x), current.y + f * (target.y - current.y));
}

// Turns the elapsed share s of the duration, 0 to 1, into the share of the way covered.
// ComputeDeltaFactor calls it for both ends of a frame.
inline float Curve(unsigned interpolator, float s)
{
    if (interpolator == HUDAction::kInterpolatorTypeLinear)
        return s;
    // The interpolator code itself is the exponent here, so the numeric values of these constants
    // shape the curve and cannot be renumbered freely.
    if (interpolator >= HUDAction::kInterpolatorTypePower2 &&
        interpolator <= HUDAction::kInterpolatorTypePower4)
        return powf(s, float(interpolator));
    if (interpolator >= HUDAction::kInterpolatorTypeRoot2 &&
        interpolator <= HUDAction::kInterpolatorTypeRoot4)
        return powf(s, kRootExponents[interpolator - HUDAction::kInterpolatorTypeRoot2]);
    if (interpolator >= HUDAction::kInterpolatorTypeSpring1 &&
        interpolator <= HUDAction::kInterpolatorTypeSpring6) {
        // Spring1 gives w = 10 and Spring6 gives w = 60, which needs the six codes to be
        // consecutive.
        float const w = kSpringSwing * float(interpolator - HUDAction::kInterpolatorTypeSpring1 + 1);
        // At s = 0 the swing is 1 and the curve 0; at s = 1 the decay is 0.00001 and the curve is
        // practically 1. In between it may pass 1, which is the overshoot of the spring.
        float const swing = powf(10.0f, kSpringDecay * s) * (cosf(w * s) + sinf(w * s));
        // Clamping keeps the curve within 0 to 2. From Spring2 on, the swing first rises above 1,
        // and without the clamp the value would start by moving away from its target.
        return 1.0f - (swing < -1.0f ? -1.0f : swing > 1.0f ? 1.0f : swing);
    }
    // A code outside the known groups stays at 0 for the whole duration, so the factor is 0 and
    // the value holds still until Interpolate sets the target.
    return 0.0f;
}

// One step of an interpolation, with `elapsed` the command's own time: while
// the component is live, its value differs from the target and the duration
// has not passed, the value moves by the curve and the command waits (false).
// Otherwise the target is set exactly and the step goes on (true).
template <class Step, class Land>
bool Interpolate(float &elapsed, bool live, bool differs, float seconds, unsigned interpolator,
                 float duration, Step step, Land land)
{
    // A value already at its target ends the command at once instead of waiting out the duration,
    // and so does a missing component or a duration of zero.
    if (live && elapsed + kTimeEpsilon < duration && differs) {
        // The last step is cut off at the duration. With a duration of 1.0 and frames of 0.4, the
        // time runs 0.4, 0.8, 1.0, and the frame after that lands on the target.
        float const t1 = elapsed + seconds < duration ? elapsed + seconds : duration;
        // The factor needs the old time as its start, so elapsed may be advanced only after this
        // call.
        step(HUDAction::ComputeDeltaFactor(interpolator, elapsed, t1, duration));
        elapsed = t1;
        return false;
    }
    // The caller passes in fElapsedTime, which the next timed command of the stream uses too and
    // expects to find at zero.
    elapsed = 0.0f;
    // Without a live component the callback would work on a null element, so the step goes on
    // without it.
    if (live)
        land();
    return true;
}

// Whether the pointer is one of the game's objects: runtime objects and
// those of its loaded scenes. Nothing is read through the pointer itself.
bool IsLiveObject(Game const *game, void const *pointer)
{
    if (game == nullptr || pointer == nullptr)
        return false;
    // The address is compared with each entry in turn, so the cost grows with the number of
    // objects; a match among the runtime objects saves the walk through the scenes.
    for (uint32_t i = 0; i < game->GetRuntimeObjectCount(); ++i)
        if (game->GetRuntimeObjectAt(i) == pointer)
            return true;
    for (uint32_t i = 0; i < game->GetReferencedScenesCount(); ++i) {
        Scene const *scene = game->GetReferencedSceneAt(i);
        // Objects of a scene that is referenced but not loaded count as not live.
        if (scene == nullptr || !scene->IsLoaded())
            continue;
        for (uint32_t j = 0; j < scene->GetObjectCount(); ++j)
            if (scene->GetObjectAt(j) == pointer)
                return true;
    }
    return false;
}

// The counterpart of IsLiveObject for users: the address must be that of a current player, and it
// is compared without being read through.
bool IsLiveUser(Game const *game, void const *pointer)
{
    if (game == nullptr || pointer == nullptr)
        return false;
    for (uint32_t i = 0; i < game->GetPlayerCount(); ++i)
        if (game->GetPlayerAt(i) == pointer)
            return true;
    return false;
}

// Gives null when there is no kernel or no resource factory. The caller must release a texture it
// gets, as SetElementText does.
GFXTexture *GetPackTexture(char const *name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return nullptr;
    String fullName = kernel->GetPackName();
    // The two parts are joined as they are; no separator is put between the pack name and the
    // texture name.
    fullName += name;
    return static_cast<GFXTexture *>(factory->GetResource(Resource::kTypeTexture, fullName));
}

} // namespace ActionSteps

// The frame step -----------------------------------------------------------------

bool HUDAction::RunOneFrame(float seconds, bool &finished)
{
    // A false answer means that a finish command left the step open, with pFinishing naming the
    // other action. RunFinishes then takes over and reports through finished.
    if (!BeginStep(seconds, finished))
        RunFinishes(FinishLevel{this, seconds, 1, false}, false, finished);
    return true;
}

// Returns true when the step is over and false when it was left open by a finish command; finished
// tells separately whether the stream has reached its end.
bool HUDAction::BeginStep(float seconds, bool &finished)
{
    if (IsEmpty()) {
        finished = true;
        return true;
    }
    // An action already inside its own step is not entered again, because a nested run would move
    // the read cursor under the command being executed.
    if (bPaused || bInStep) {
        finished = false;
        return true;
    }
    bInStep = true;
    return ContinueStep(seconds, finished);
}

// Carries on from wherever the read cursor stands and skips the bInStep test of BeginStep, so a
// step left open by a finish command can be taken up again here.
bool HUDAction::ContinueStep(float seconds, bool &finished)
{
    finished = false;
    while (GetReadableSize() > 0) {
        // Remembers the place of the code byte itself. If a command starts at 12 and its arguments
        // end at 30, waiting moves the cursor back by 18 to 12, while a restart moves it back by
        // 30 to 0.
        uint32_t const start = GetReadCursorPosition();
        uint8_t const code = PeekByte(0);
        // Moving past the code before testing it keeps the loop advancing even when the byte is no
        // command.
        IncReadCursorPosition(1);
        // A byte outside the command range is skipped alone, and the next byte is tried as a code.
        if (code < kCommandTypeCallAction || code > kCommandTypeFinishAction)
            continue;
        Outcome const outcome = RunCommand(code, seconds);
        if (outcome == kOutcomeGoOn)
            continue;
        // The step goes on once the other action has finished.
        if (outcome == kOutcomeFinishOther)
            return false;
        // A waiting command is read again in the next step; a restart
        // begins the stream again in it.
        DecReadCursorPosition(GetReadCursorPosition() - (outcome == kOutcomeWait ? start : 0));
        // A waiting command keeps fElapsedTime, since that is its progress; a restarted stream
        // must begin with none.
        if (outcome == kOutcomeRestart)
            fElapsedTime = 0.0f;
        bInStep = false;
        return true;
    }
    // At the end of the stream, cursor, time and step flag go back to their starting state, so the
    // action can run again from its first command.
    finished = true;
    DecReadCursorPosition(GetReadCursorPosition());
    fElapsedTime = 0.0f;
    bInStep = false;
    return true;
}

// Gives the share of the remaining distance to cover in this frame, so no start value needs
// storing. Linear over 1 second from 0.5 to 0.75 gives 0.25 / 0.5 = 0.5: a value at 50 on its way
// to 100 moves to 75.
float HUDAction::ComputeDeltaFactor(unsigned interpolator, float t0, float t1, float duration)
{
    float const inverse = Math::InvIfNotNull(duration);
    float const c0 = ActionSteps::Curve(interpolator, t0 * inverse);
    float const c1 = ActionSteps::Curve(interpolator, t1 * inverse);
    return (c1 - c0) * Math::InvIfNotNull(1.0f - c0);
}

// Arguments ------------------------------------------------------------------------

HUDElement *HUDAction::ReadElement()
{
    // The pointer is consumed from the stream even when it turns out invalid. Callers read their
    // remaining arguments before they test for null, so the cursor still ends up at the next
    // command.
    auto *element = static_cast<HUDElement *>(CommandRead_Pointer());
    return pTree != nullptr && pTree->IsElementValid(element) ? element : nullptr;
}

// Null for an action the tree does not know. A result other than null also proves that pTree is
// set, which the stop and finish commands rely on.
HUDAction *HUDAction::ReadAction()
{
    auto *action = static_cast<HUDAction *>(CommandRead_Pointer());
    return pTree != nullptr && pTree->IsActionValid(action) ? action : nullptr;
}

// A timer the tree does not know reads as null, and the timer commands then do nothing.
HUDTimer *HUDAction::ReadTimer()
{
    auto *timer = static_cast<HUDTimer *>(CommandRead_Pointer());
    return pTree != nullptr && pTree->IsTimerValid(timer) ? timer : nullptr;
}

// A trailing argument that may be left out.
float HUDAction::ReadOptionalNumber(float fallback)
{
    // This looks at the end mark without using it up; the caller still has to read it.
    return CommandCheck_EndMark() ? fallback : CommandRead_Number();
}

// Commands -------------------------------------------------------------------------

HUDAction::Outcome HUDAction::RunCommand(uint8_t code, float seconds)
{
    switch (code) {
    case kCommandTypeCallAction:
        return RunCallAction();
    case kCommandTypeSendEventToObject:
        return RunSendEvent(false);
    case kCommandTypeSendEventToUser:
        return RunSendEvent(true);
    case kCommandTypeSleep: {
        float const duration = ActionSteps::Seconds(CommandRead_Number());
        CommandRead_EndMark();
        // With 1000 ms and frames of 0.4 s, three steps wait at 0.4, 0.8 and 1.0, and the fourth
        // goes on. A sleep of zero goes on within the same step.
        if (fElapsedTime + ActionSteps::kTimeEpsilon < duration) {
            fElapsedTime = fElapsedTime + seconds < duration ? fElapsedTime + seconds : duration;
            return kOutcomeWait;
        }
        fElapsedTime = 0.0f;
        return kOutcomeGoOn;
    }
    case kCommandTypeRestart:
        CommandRead_EndMark();
        // Ends the step as well, so a stream that restarts itself runs at most once per frame
        // instead of looping here.
        return kOutcomeRestart;
    case kCommandTypeFinishAction:
        return RunFinishAction();
    case kCommandTypeInterpolatePosition:
    case kCommandTypeInterpolateSize:
    case kCommandTypeInterpolateOpacity:
    case kCommandTypeInterpolateProgressValue:
    case kCommandTypeInterpolateBackgroundColor:
    case kCommandTypeInterpolateForegroundColor:
    case kCommandTypeInterpolateBorderColor:
    case kCommandTypeInterpolateWidth:
    case kCommandTypeInterpolateHeight:
    case kCommandTypeInterpolateRotation:
        return RunInterpolation(code, seconds) ? kOutcomeGoOn : kOutcomeWait;
    default:
        // The order works because the first two return false before reading anything, which leaves
        // the cursor on the first argument. RunTreeCommand takes what remains and skips the
        // arguments of codes it does not know.
        if (!RunElementCommand(code) && !RunCopyCommand(code))
            RunTreeCommand(code);
        return kOutcomeGoOn;
    }
}

// Reads the component, one, two or four target values, the interpolator and the duration in
// milliseconds. While it waits, all of them are read again each frame, and the current value is
// taken from the component.
bool HUDAction::RunInterpolation(uint8_t code, float seconds)
{
    HUDElement *element = ReadElement();
    float values[4] = {};
    uint32_t count = 1;
    // Two values for x and y, four for the channels of a color, one for the rest. The color test
    // needs the three color codes to be consecutive.
    if (code == kCommandTypeInterpolatePosition || code == kCommandTypeInterpolateSize)
        count = 2;
    else if (code >= kCommandTypeInterpolateBackgroundColor && code <= kCommandTypeInterpolateBorderColor)
        count = 4;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = CommandRead_Number();
    unsigned const interpolator = ActionSteps::ToByte(CommandRead_Number());
    float const duration = ActionSteps::Seconds(CommandRead_Number());
    CommandRead_EndMark();
    bool const live = element != nullptr;
    // Binds what the cases have in common. Interpolate calls step and land only when the component
    // is live, so the lambdas may use element without a test of their own.
    auto run = [&](bool differs, auto step, auto land) {
        return ActionSteps::Interpolate(fElapsedTime, live, differs, seconds, interpolator, duration, step,
                                        land);
    };
    switch (code) {
    case kCommandTypeInterpolatePosition: {
        Vector2 const target(ActionSteps::Position(values[0]), ActionSteps::Position(values[1]));
        // With no component the target doubles as the current value, which avoids reading through
        // null and leaves no difference to interpolate.
        Vector2 const current = live ? element->GetPosition() : target;
        return run(
            current.x != target.x || current.y != target.y,
            [&](float f) { element->SetPosition(ActionSteps::StepVector(current, target, f)); },
            [&] { element->SetPosition(target); });
    }
    case kCommandTypeInterpolateSize:
    case kCommandTypeInterpolateWidth:
    case kCommandTypeInterpolateHeight: {
        Vector2 const current = live ? element->GetSize() : Vector2(0.0f, 0.0f);
        // Starting from the current size leaves the other axis unchanged when only width or height
        // is interpolated.
        Vector2 target = current;
        if (code == kCommandTypeInterpolateSize)
            target = Vector2(values[0] * ActionSteps::kPercent, values[1] * ActionSteps::kPercent);
        else if (code == kCommandTypeInterpolateWidth)
            target.x = values[0] * ActionSteps::kPercent;
        else
            target.y = values[0] * ActionSteps::kPercent;
        return run(
            current.x != target.x || current.y != target.y,
            [&](float f) { element->SetSize(ActionSteps::StepVector(current, target, f)); },
            [&] { element->SetSize(target); });
    }
    case kCommandTypeInterpolateOpacity: {
        // Target and current value are compared as whole bytes, so an argument of 127.6 is reached
        // at 127.
        uint8_t const target = ActionSteps::ToByte(values[0]);
        uint8_t const current = live ? element->GetOpacity() : target;
        return run(
            current != target,
            [&](float f) { element->SetOpacity(ActionSteps::StepByte(current, target, f)); },
            [&] { element->SetOpacity(target); });
    }
    case kCommandTypeInterpolateProgressValue: {
        uint8_t const target = ActionSteps::ToByte(values[0]);
        uint8_t const current = live ? element->ProgressGetValue() : target;
        return run(
            current != target,
            [&](float f) { element->ProgressSetValue(ActionSteps::StepByte(current, target, f)); },
            [&] { element->ProgressSetValue(target); });
    }
    case kCommandTypeInterpolateRotation: {
        // Degrees in the stream become radians on the component: 90 gives about 1.5708.
        float const target = values[0] * ActionSteps::kDegree;
        float const current = live ? element->GetRotation() : target;
        return run(
            current != target, [&](float f) { element->SetRotation(current + f * (target - current)); },
            [&] { element->SetRotation(target); });
    }
    // Only the three color codes arrive here, and code goes on to tell which of the colors is read
    // and written.
    default: {
        uint32_t const target = ActionSteps::ColorWord(values[0], values[1], values[2], values[3]);
        uint32_t const current = live ? ElementColor(element, code).GetR8G8B8A8() : target;
        return run(
            current != target,
            [&](float f) { SetElementColor(element, code, ActionSteps::StepColor(current, target, f)); },
            [&] { SetElementColor(element, code, target); });
    }
    }
}

GFXColor const &HUDAction::ElementColor(HUDElement const *element, uint8_t code)
{
    if (code == kCommandTypeInterpolateBackgroundColor || code == kCommandTypeSetBackgroundColor)
        return element->GetBackgroundColor();
    if (code == kCommandTypeInterpolateForegroundColor || code == kCommandTypeSetForegroundColor)
        return element->GetForegroundColor();
    return element->GetBorderColor();
}

// Must choose the color by the same codes as ElementColor. Otherwise an interpolation would read
// one color and write another, and not see its own progress.
void HUDAction::SetElementColor(HUDElement *element, uint8_t code, uint32_t word)
{
    GFXColor color;
    color.SetR8G8B8A8(word);
    if (code == kCommandTypeInterpolateBackgroundColor || code == kCommandTypeSetBackgroundColor)
        element->SetBackgroundColor(color);
    else if (code == kCommandTypeInterpolateForegroundColor || code == kCommandTypeSetForegroundColor)
        element->SetForegroundColor(color);
    else
        element->SetBorderColor(color);
}

// Commands whose first argument is the component they set; false for any
// other code, with nothing read.
bool HUDAction::RunElementCommand(uint8_t code)
{
    switch (code) {
    case kCommandTypeSetVisible:
    case kCommandTypeSetActive:
    case kCommandTypeSetCheckState: {
        HUDElement *element = ReadElement();
        bool const value = CommandRead_Boolean();
        CommandRead_EndMark();
        // True even though nothing was set: the arguments are used up, and false would make the
        // next handler read on from the following command.
        if (element == nullptr)
            return true;
        // Visibility and activity apply to a component of any type, the check state only to a
        // check.
        if (code == kCommandTypeSetVisible)
            element->SetVisible(value);
        else if (code == kCommandTypeSetActive)
            element->SetActive(value);
        else if (element->GetType() == HUDElement::kTypeCheck)
            element->CheckSetChecked(value);
        return true;
    }
    case kCommandTypeSetPosition:
    case kCommandTypeSetSize:
    case kCommandTypeSetBackgroundImageUVScale: {
        HUDElement *element = ReadElement();
        float const x = CommandRead_Number();
        float const y = CommandRead_Number();
        CommandRead_EndMark();
        if (element == nullptr)
            return true;
        // Position and size are given in percent and converted; the image scale is used as
        // written.
        if (code == kCommandTypeSetPosition)
            element->SetPosition(Vector2(ActionSteps::Position(x), ActionSteps::Position(y)));
        else if (code == kCommandTypeSetSize)
            element->SetSize(Vector2(x * ActionSteps::kPercent, y * ActionSteps::kPercent));
        else
            element->SetBackgroundImageScale(Vector2(x, y));
        return true;
    }
    case kCommandTypeSetBackgroundImageUVOffset: {
        HUDElement *element = ReadElement();
        float const u = CommandRead_Number();
        float const v = CommandRead_Number();
        // The flag may be left out and then counts as false. Testing for the end mark first keeps
        // the mark from being read as a boolean.
        bool const relative = !CommandCheck_EndMark() && CommandRead_Boolean();
        CommandRead_EndMark();
        if (element != nullptr)
            element->SetBackgroundImageOffset(Vector2(u, v), relative);
        return true;
    }
    case kCommandTypeSetOpacity:
    case kCommandTypeSetWidth:
    case kCommandTypeSetHeight:
    case kCommandTypeSetRotation:
    case kCommandTypeRotate: {
        HUDElement *element = ReadElement();
        float const value = CommandRead_Number();
        CommandRead_EndMark();
        if (element == nullptr)
            return true;
        // Setting width or height passes the other axis back as it is. Rotate adds to the present
        // angle, whereas setting the rotation replaces it.
        if (code == kCommandTypeSetOpacity)
            element->SetOpacity(ActionSteps::ToByte(value));
        else if (code == kCommandTypeSetWidth)
            element->SetSize(Vector2(value * ActionSteps::kPercent, element->GetSize().y));
        else if (code == kCommandTypeSetHeight)
            element->SetSize(Vector2(element->GetSize().x, value * ActionSteps::kPercent));
        else if (code == kCommandTypeSetRotation)
            element->SetRotation(value * ActionSteps::kDegree);
        else
            element->SetRotation(element->GetRotation() + value * ActionSteps::kDegree);
        return true;
    }
    case kCommandTypeSetBackgroundColor:
    case kCommandTypeSetForegroundColor:
    case kCommandTypeSetBorderColor: {
        HUDElement *element = ReadElement();
        float channels[4];
        for (float &channel : channels)
            channel = CommandRead_Number();
        CommandRead_EndMark();
        if (element != nullptr)
            SetElementColor(element, code,
                            ActionSteps::ColorWord(channels[0], channels[1], channels[2], channels[3]));
        return true;
    }
    case kCommandTypeSetLabelText:
    case kCommandTypeSetButtonText:
    case kCommandTypeSetEditText:
    case kCommandTypeSetCheckText:
    case kCommandTypeSetBackgroundImage: {
        HUDElement *element = ReadElement();
        char const *text = CommandRead_String();
        CommandRead_EndMark();
        // A null string is turned into an empty one here, so SetElementText may read its first
        // character without a test.
        if (element != nullptr)
            SetElementText(element, code, text != nullptr ? text : "");
        return true;
    }
    case kCommandTypePlayMovie:
    case kCommandTypePauseMovie:
    case kCommandTypeStopMovie: {
        HUDElement *element = ReadElement();
        CommandRead_EndMark();
        // The clip is null for a missing component and may be null for an existing one, so a
        // single test covers both.
        MOVMovie *movie = element != nullptr ? element->MovieGetClip() : nullptr;
        if (movie == nullptr)
            return true;
        if (code == kCommandTypePlayMovie)
            movie->Play();
        else if (code == kCommandTypePauseMovie)
            movie->Pause();
        else
            movie->Stop();
        return true;
    }
    default:
        return false;
    }
}

// Each text command works only on its own component type and is otherwise ignored; the background
// image, the default case, goes on any type.
void HUDAction::SetElementText(HUDElement *element, uint8_t code, char const *text)
{
    uint8_t const type = element->GetType();
    switch (code) {
    case kCommandTypeSetLabelText:
        if (type == HUDElement::kTypeLabel)
            element->LabelSetText(String(text));
        break;
    case kCommandTypeSetButtonText:
        if (type == HUDElement::kTypeButton)
            element->ButtonSetText(String(text));
        break;
    case kCommandTypeSetEditText:
        if (type == HUDElement::kTypeEdit)
            element->EditSetText(String(text));
        break;
    case kCommandTypeSetCheckText:
        if (type == HUDElement::kTypeCheck)
            element->CheckSetText(String(text));
        break;
    default:
        // An empty name removes the image. A name for which no texture is found leaves the present
        // image in place.
        if (text[0] == '\0') {
            element->SetBackgroundImage(nullptr);
        } else if (GFXTexture *texture = ActionSteps::GetPackTexture(text)) {
            element->SetBackgroundImage(texture);
            // Gives up the reference obtained by GetPackTexture, and only after the component has
            // received the texture.
            texture->Release();
        }
        break;
    }
}

// The copy commands: a component, the register index last. False for any
// other code, with nothing read.
bool HUDAction::RunCopyCommand(uint8_t code)
{
    // Works as a range test, so the copy codes must stay consecutive between these two.
    if (code < kCommandTypeCopyEditTextToRegister || code > kCommandTypeCopySliderValueToRegister)
        return false;
    HUDElement *element = ReadElement();
    int64_t row = 0;
    int64_t column = 0;
    // Only the list item command carries a row and a column between the component and the register
    // index.
    if (code == kCommandTypeCopyListItemTextToRegister) {
        row = ActionSteps::Truncate(CommandRead_Number());
        column = ActionSteps::Truncate(CommandRead_Number());
    }
    uint32_t const index = ActionSteps::ToByte(CommandRead_Number());
    CommandRead_EndMark();
    // A missing component gets type 0, so the type tests below also stand in for null tests. That
    // requires 0 to match none of the types tested.
    uint8_t const type = element != nullptr ? element->GetType() : 0;
    // The register is written even when the component is missing or of another type, with an empty
    // string, false, 0 or -1, so it does not keep an older value.
    switch (code) {
    case kCommandTypeCopyEditTextToRegister:
        RegisterSet_String(index, type == HUDElement::kTypeEdit ? element->GetText().GetBuffer() : "");
        break;
    case kCommandTypeCopyTagToRegister: {
        // A component that is not null has passed the check in ReadElement, so pTree is set here.
        char const *tag = element != nullptr ? pTree->GetElementTag(element) : nullptr;
        RegisterSet_String(index, tag != nullptr ? tag : "");
        break;
    }
    case kCommandTypeCopyCheckStateToRegister:
        RegisterSet_Boolean(index, type == HUDElement::kTypeCheck && element->CheckIsChecked());
        break;
    case kCommandTypeCopyListItemTextToRegister: {
        // Row and column are tested as 64-bit numbers before they are narrowed. A row of
        // 4294967296 would otherwise turn into 0 and read the first item.
        bool const has = type == HUDElement::kTypeList && row >= 0 &&
                         row < int64_t(element->ListGetItemCount()) && column >= 0 &&
                         column <= int64_t(UINT32_MAX);
        // The local string keeps its buffer alive while the register is set from it.
        String const text = has ? element->ListGetItemTextAt(uint32_t(row), uint32_t(column)) : String();
        RegisterSet_String(index, text.GetBuffer() != nullptr ? text.GetBuffer() : "");
        break;
    }
    case kCommandTypeCopyListLastSelectedItemToRegister: {
        // With three items selected, entry 2 of the selection is copied. With none, the register
        // gets -1, which cannot be mistaken for item 0.
        uint32_t const selected = type == HUDElement::kTypeList ? element->ListGetSelectedItemCount() : 0;
        RegisterSet_Number(index, selected > 0 ? float(element->ListGetSelectedItemAt(selected - 1)) : -1.0f);
        break;
    }
    case kCommandTypeCopyProgressValueToRegister:
        RegisterSet_Number(index,
                           type == HUDElement::kTypeProgress ? float(element->ProgressGetValue()) : 0.0f);
        break;
    default:
        RegisterSet_Number(index, type == HUDElement::kTypeSlider ? float(element->SliderGetValue()) : 0.0f);
        break;
    }
    return true;
}

// Commands on the tree: focus, modal mode, matches, cursor, timers,
// actions and sounds.
void HUDAction::RunTreeCommand(uint8_t code)
{
    switch (code) {
    case kCommandTypeSetFocus:
    case kCommandTypeEnterModalMode:
    case kCommandTypeLeaveModalMode: {
        HUDElement *element = ReadElement();
        CommandRead_EndMark();
        if (pTree == nullptr)
            return;
        // Focus accepts a null component and passes it to the tree, while entering or leaving
        // modal mode needs a valid one.
        if (code == kCommandTypeSetFocus)
            pTree->SetFocusedElement(element);
        else if (element != nullptr && code == kCommandTypeEnterModalMode)
            pTree->EnterModalLoop(element);
        else if (element != nullptr)
            pTree->LeaveModalLoop(element);
        return;
    }
    case kCommandTypeMatchScreenSpaceCenter:
    case kCommandTypeMatchScreenSpaceBottomLeftCorner:
    case kCommandTypeMatchScreenSpaceTopLeftCorner:
    case kCommandTypeMatchScreenSpaceBottomRightCorner:
    case kCommandTypeMatchScreenSpaceTopRightCorner:
    case kCommandTypeMatchScreenSpaceWidth:
    case kCommandTypeMatchScreenSpaceHeight: {
        // The first component is the one that changes, the second only the reference, and both
        // must be valid for anything to happen.
        HUDElement *moved = ReadElement();
        HUDElement *other = ReadElement();
        CommandRead_EndMark();
        if (moved != nullptr && other != nullptr)
            MatchElements(moved, other, code);
        return;
    }
    case kCommandTypeSetCursorVisible: {
        bool const visible = CommandRead_Boolean();
        CommandRead_EndMark();
        if (pTree != nullptr)
            pTree->SetCursorVisible(visible);
        return;
    }
    case kCommandTypeSetCursorPosition: {
        // The cursor position is passed on as written, without the percent conversion used for
        // components.
        float const x = CommandRead_Number();
        float const y = CommandRead_Number();
        CommandRead_EndMark();
        if (pTree != nullptr)
            pTree->SetCursorPosition(Vector2(x, y));
        return;
    }
    case kCommandTypeStartTimer:
    case kCommandTypePauseTimer:
    case kCommandTypeStopTimer: {
        HUDTimer *timer = ReadTimer();
        CommandRead_EndMark();
        if (timer == nullptr)
            return;
        if (code == kCommandTypeStartTimer)
            timer->Start();
        else if (code == kCommandTypePauseTimer)
            timer->Pause();
        else
            timer->Stop();
        return;
    }
    case kCommandTypeStopAction: {
        HUDAction *action = ReadAction();
        CommandRead_EndMark();
        if (action != nullptr)
            pTree->StopAction(action, true);
        return;
    }
    // Sound commands and codes unknown so far end up here, and RunSoundCommand reads their
    // arguments up to the end mark.
    default:
        RunSoundCommand(code);
        return;
    }
}

void HUDAction::MatchElements(HUDElement *moved, HUDElement const *other, uint8_t code)
{
    switch (code) {
    case kCommandTypeMatchScreenSpaceCenter:
        moved->MatchElementScreenSpaceCenter(other);
        break;
    case kCommandTypeMatchScreenSpaceBottomLeftCorner:
        moved->MatchElementScreenSpaceBottomLeftCorner(other);
        break;
    case kCommandTypeMatchScreenSpaceTopLeftCorner:
        moved->MatchElementScreenSpaceTopLeftCorner(other);
        break;
    case kCommandTypeMatchScreenSpaceBottomRightCorner:
        moved->MatchElementScreenSpaceBottomRightCorner(other);
        break;
    case kCommandTypeMatchScreenSpaceTopRightCorner:
        moved->MatchElementScreenSpaceTopRightCorner(other);
        break;
    case kCommandTypeMatchScreenSpaceWidth:
        moved->MatchElementScreenSpaceWidth(other);
        break;
    default:
        moved->MatchElementScreenSpaceHeight(other);
        break;
    }
}

void HUDAction::RunSoundCommand(uint8_t code)
{
    switch (code) {
    case kCommandTypePlaySound:
    case kCommandTypePlaySoundLoop: {
        // Going through a 64-bit whole number keeps the conversion defined for negative input,
        // which a direct cast from float to an unsigned type would not be.
        int64_t const index = ActionSteps::Truncate(CommandRead_Number());
        float const volume = CommandRead_Number() * ActionSteps::kVolumeStep;
        // The fade is given in milliseconds and may be left out, which means 0 seconds.
        float const fade = ActionSteps::Seconds(ReadOptionalNumber(0.0f));
        CommandRead_EndMark();
        if (pTree != nullptr)
            pTree->PlayASound(uint32_t(index), volume, code == kCommandTypePlaySoundLoop, fade);
        return;
    }
    case kCommandTypeStopSound:
    case kCommandTypePauseSound:
    case kCommandTypeResumeSound: {
        int64_t const index = ActionSteps::Truncate(CommandRead_Number());
        float const fade = ActionSteps::Seconds(ReadOptionalNumber(0.0f));
        CommandRead_EndMark();
        if (pTree == nullptr)
            return;
        if (code == kCommandTypeStopSound)
            pTree->StopSound(uint32_t(index), fade);
        else if (code == kCommandTypePauseSound)
            pTree->PauseSound(uint32_t(index), fade);
        else
            pTree->ResumeSound(uint32_t(index), fade);
        return;
    }
    default:
        // A code with no command of its own here: its arguments are skipped.
        CommandRead_EndMark();
        return;
    }
}

// Calls and messages -------------------------------------------------------------

// The other action's remaining commands run at once, then it is stopped at
// the next frame. One inside its own step (this action, or one further up a
// chain of finishes) is only stopped.
HUDAction::Outcome HUDAction::RunFinishAction()
{
    HUDAction *action = ReadAction();
    CommandRead_EndMark();
    if (action == nullptr)
        return kOutcomeGoOn;
    // Running an action that is inside its own step would move the cursor it is reading from, and
    // a chain of actions finishing each other would not end.
    if (action->bInStep) {
        pTree->StopAction(action, true);
        return kOutcomeGoOn;
    }
    // The other action is not run from here. pFinishing records it, and the outcome makes
    // ContinueStep return with bInStep still set and the cursor behind this command, ready for the
    // next one.
    pFinishing = action;
    return kOutcomeFinishOther;
}

// A waiting call is read again every frame. bCallPending tells the first reading, which makes the
// call, from the later ones, which only look whether the target is still running.
HUDAction::Outcome HUDAction::RunCallAction()
{
    HUDAction *target = ReadAction();
    bool const wait = CommandRead_Boolean();
    if (!bCallPending) {
        if (target != nullptr) {
            // Arguments from an earlier call would otherwise stay in front of the new ones.
            target->ClearCallArguments();
            PassCallArguments(*target);
        }
        CommandRead_EndMark();
        if (pTree != nullptr)
            pTree->CallAction(target);
        // Set only for a call that waits; one that does not wait goes on in the same step.
        bCallPending = wait;
    } else {
        CommandRead_EndMark();
    }
    if (bCallPending && wait && pTree != nullptr && pTree->IsActionRunning(target))
        return kOutcomeWait;
    // Cleared once the wait is over, so that the next call command makes its own call instead of
    // taking this one for its own.
    bCallPending = false;
    return kOutcomeGoOn;
}

// Hands the remaining arguments to the called action by kind; one of no
// known kind keeps its place as a call argument without value.
void HUDAction::PassCallArguments(HUDAction &target)
{
    // The kind is looked at without being read; each branch then reads exactly one argument, which
    // moves the loop on. The end mark is left for RunCallAction to read.
    for (uint8_t kind = CommandCheck_Type(); kind != kEndMark; kind = CommandCheck_Type()) {
        switch (kind) {
        case kArgumentTypeBoolean:
            target.PushCallArgumentBoolean(CommandRead_Boolean());
            break;
        case kArgumentTypeNumber:
            target.PushCallArgumentNumber(CommandRead_Number());
            break;
        case kArgumentTypeString:
            target.PushCallArgumentString(CommandRead_String());
            break;
        case kArgumentTypePointer:
            target.PushCallArgumentPointer(CommandRead_Pointer());
            break;
        default:
            CommandRead_Unknown();
            // The count grows only when the slot index is accepted, so surplus arguments are read
            // from the stream but not stored.
            if (CheckSlotIndex(target.iCallArgumentCount, kCallArgumentName))
                target.CallArgumentSet_Unknown(target.iCallArgumentCount++);
            break;
        }
    }
}

// Reads the target, the model and the handler name, then passes any number of further arguments
// on. The target is looked up among players or objects depending on toUser.
HUDAction::Outcome HUDAction::RunSendEvent(bool toUser)
{
    void *target = CommandRead_Pointer();
    char const *model = CommandRead_String();
    char const *handler = CommandRead_String();
    Kernel *kernel = Kernel::GetInstance();
    Game *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    MessageManager *messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // A target that is no live object (or user) of the game is never read:
    // the message and its arguments are dropped.
    bool const live =
        toUser ? ActionSteps::IsLiveUser(game, target) : ActionSteps::IsLiveObject(game, target);
    // This test comes before the first push, so a dropped message leaves no arguments behind that
    // could end up in the next one.
    if (messages == nullptr || !live) {
        Log::WarningF(ActionSteps::kLog, "Could not send message to ai : \"%s\"",
                      model != nullptr ? model : "nil");
        CommandRead_EndMark();
        return kOutcomeGoOn;
    }
    // The handler name goes in as the first argument, ahead of those from the stream.
    messages->PushMessageArgument(handler);
    for (uint8_t kind = CommandCheck_Type(); kind != kEndMark; kind = CommandCheck_Type()) {
        switch (kind) {
        case kArgumentTypeBoolean:
            messages->PushMessageArgument(CommandRead_Boolean());
            break;
        case kArgumentTypeNumber:
            messages->PushMessageArgument(CommandRead_Number());
            break;
        case kArgumentTypeString:
            messages->PushMessageArgument(CommandRead_String());
            break;
        case kArgumentTypePointer: {
            void *object = CommandRead_Pointer();
            // A pointer that is no live object is replaced by an argument without value, so the
            // arguments after it keep their places.
            if (ActionSteps::IsLiveObject(game, object))
                messages->PushMessageArgument(static_cast<Object const *>(object));
            else
                messages->PushMessageArgument();
            break;
        }
        default:
            CommandRead_Unknown();
            messages->PushMessageArgument();
            break;
        }
    }
    CommandRead_EndMark();
    // Sending comes last because the arguments have to be pushed beforehand. The type tells
    // whether target is a player or an object and must match the lookup made above.
    messages->SendAIMessage(target, model,
                            toUser ? MessageManager::eAIMessageTypeUserHandler
                                   : MessageManager::eAIMessageTypeObjectHandler);
    return kOutcomeGoOn;
}

} // namespace Tovarin::EngineCore
