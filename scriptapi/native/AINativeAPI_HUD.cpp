// The native hud package: the user's HUD tree (components, actions, timers,
// defaults and focus), one component's layout, visibility, event handlers
// and look, and the text properties of labels, edits, checks and buttons.
// Each callback reads its records, resolves users, components, actions and
// timers through HUDOps (which checks them against the live trees, so a
// handle to a destroyed object names nothing), does the engine work the Lua
// face does too, and writes its results with the package's failure values.
// Lists, movies, maps, progress bars, sliders, sounds, the cursor and action
// control are in AINativeAPI_HUDList.cpp and AINativeAPI_HUDMedia.cpp.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/HUDListOps.h"
#include "scriptapi/ops/HUDOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// These four kinds are used in both directions: the finders below pass one to Args::HandleTarget
// to read a handle record, and NativeHUDHandle passes one to Results::Handle to write it. A type
// must use the same kind on both sides, or a handle answered by getComponent could not be given
// back to setComponentVisible. They are taken from AIStack so that this package has no numbering
// of its own.
constexpr uint32_t kNativeHUDUser = AIStack::eHandleUser;
constexpr uint32_t kNativeHUDComponent = AIStack::eHandleHUDComponent;
constexpr uint32_t kNativeHUDAction = AIStack::eHandleHUDAction;
constexpr uint32_t kNativeHUDTimer = AIStack::eHandleHUDTimer;

// Asked for at every lookup and kept nowhere, so each callback works on the game the kernel holds
// at that moment. There is no null test here: the pointer goes straight to the HUDOps finders.
Game *NativeHUDGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// The tree of the user the record names; with `orCurrent` the current user
// stands in for a missing or invalid handle. Remote users give none unless
// `remoteToo`.
HUDTree *NativeHUDTree(int count, Record const *arguments, int index, bool orCurrent, bool remoteToo = false)
{
    // Callers differ on purpose in `orCurrent`. Creating objects, finding them by tag, running an
    // action and the text defaults pass true and fall back to the current user. Counting, access
    // by index, the validity test, templates, killing the focus and offscreen outputs pass false,
    // so a bad handle there gives the failure value instead of silently acting on someone else's
    // tree.
    return HUDOps::FindUserTree(NativeHUDGame(), Args::HandleTarget(count, arguments, index, kNativeHUDUser),
                                orCurrent, remoteToo);
}

// The first step of nearly every component callback. Null stands for a handle that does not
// resolve, and a caller must either test it before calling a member or hand it to a HUDOps
// function that takes the pointer as it is. The pointer is looked up again on each call and must
// not be kept, since a script can destroy the component between two calls.
HUDElement *NativeHUDComponent(int count, Record const *arguments, int index)
{
    return HUDOps::FindComponent(NativeHUDGame(), Args::HandleTarget(count, arguments, index, kNativeHUDComponent));
}

// Works as the component finder does, but for actions. What null means is left to the caller:
// NativeHUDSetActionSlot then changes nothing, while addComponentEventHandler passes the null on
// and so clears the slot.
HUDAction *NativeHUDAction(int count, Record const *arguments, int index)
{
    return HUDOps::FindAction(NativeHUDGame(), Args::HandleTarget(count, arguments, index, kNativeHUDAction));
}

// Only destroyTimer and getTimerTag start from a timer handle here; the creating and finding
// callbacks start from a user and answer one.
HUDTimer *NativeHUDTimer(int count, Record const *arguments, int index)
{
    return HUDOps::FindTimer(NativeHUDGame(), Args::HandleTarget(count, arguments, index, kNativeHUDTimer));
}

// Four bytes from `first` on, packed red first.
GFXColor NativeHUDColor(int count, Record const *arguments, int first)
{
    // The callers here pass 1 for `first`, because record 0 holds the component or user; the color
    // then takes records 1, 2, 3 and 4. A different start would shift all four channels together.
    return HUDOps::ColorFromBytes(Args::Byte(count, arguments, first), Args::Byte(count, arguments, first + 1),
                                  Args::Byte(count, arguments, first + 2), Args::Byte(count, arguments, first + 3));
}

// Results ---------------------------------------------------------------------

int NativeHUDNumber(Record *results, float value)
{
    // Like the other result helpers it returns how many records it wrote, and the callback returns
    // that number as its own. A helper that fills more records has to return the larger count as
    // well, and callbacks that answer nothing return 0.
    Results::Number(results[0], value);
    return 1;
}

int NativeHUDBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Writes results[0] and results[1], so the caller's result array needs room for two. Position,
// size, alignment, display range and addressing mode all end here, which keeps their result count
// at 2 with or without a component.
int NativeHUDPair(Record *results, float first, float second)
{
    Results::Number(results[0], first);
    Results::Number(results[1], second);
    return 2;
}

// `text` is often a temporary, such as the empty String() used when no component resolves. It
// lives until the caller's return statement has finished, which covers the whole of this call.
int NativeHUDString(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// A tag, or nil for none.
int NativeHUDTag(Record *results, char const *tag)
{
    // Null comes both from a handle that does not resolve and from an object for which the tree
    // gives no tag, so a script reads nil in both cases and cannot tell them apart.
    if (tag != nullptr)
        Results::String(results[0], tag);
    else
        Results::Nil(results[0]);
    return 1;
}

// A null target is still written as a handle record of the given kind, not as nil, so a failed
// lookup or creation and an empty action slot all answer in this one form. NativeHUDTag is
// different: it chooses nil itself.
int NativeHUDHandle(Record *results, uint32_t kind, void *target)
{
    Results::Handle(results[0], kind, target);
    return 1;
}

int NativeHUDColorResults(Record *results, GFXColor const &color)
{
    // ColorToBytes fills this local array, and each byte is then widened to a number from 0 to
    // 255, which a float holds exactly. All four records are written on every path, so a color
    // getter always answers 4.
    uint8_t bytes[4];
    HUDOps::ColorToBytes(color, bytes);
    for (int i = 0; i < 4; ++i)
        Results::Number(results[i], float(bytes[i]));
    return 4;
}

// Tree objects by count, index and tag ------------------------------------------

int NativeHUDCount(int count, Record const *arguments, Record *results, uint32_t (HUDTree::*get)() const)
{
    // The member pointer chooses the list to count. Without a tree the answer is 0, the same as
    // for an empty tree, so a script that loops up to the count does nothing in either case. The
    // count travels as a float, which is exact up to 16777216.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, false);
    return NativeHUDNumber(results, tree != nullptr ? float((tree->*get)()) : 0.0f);
}

// The index is compared unsigned with the count: -1 is past every count.
template <class T>
int NativeHUDObjectAt(int count, Record const *arguments, Record *results, uint32_t kind,
                      uint32_t (HUDTree::*size)() const, T *(HUDTree::*at)(uint32_t) const)
{
    // `size` and `at` must describe the same list. The compiler cannot check this: all the count
    // methods have one signature, and `kind` is a plain number, so pairing GetActionCount with
    // GetElementAt would build and then test the index against the wrong bound.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, false);
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    // The order of the tests matters: the tree is checked before its count is asked for, and the
    // count before `at` is called. With three components, indices 0 to 2 reach `at`, while 3
    // answers the null handle.
    return NativeHUDHandle(results, kind, tree != nullptr && index < (tree->*size)() ? (tree->*at)(index) : nullptr);
}

// T is deduced from `find` alone, so `kind` has to be matched to it by hand. Unlike access by
// index, a tag lookup falls back to the current user, so a script can find its own components
// without a valid user handle.
template <class T>
int NativeHUDObjectFromTag(int count, Record const *arguments, Record *results, uint32_t kind,
                           T *(HUDTree::*find)(char const *) const)
{
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    char const *tag = Args::String(count, arguments, 1);
    return NativeHUDHandle(results, kind, tree != nullptr ? (tree->*find)(tag) : nullptr);
}

// The optional tag: an empty text leaves the object untagged.
char const *NativeHUDOptionalTag(int count, Record const *arguments, int index, bool read)
{
    // `read` is worked out by the caller from the argument count, because the rule is not the same
    // for all: components take a tag from three arguments on, actions and timers with exactly two.
    // When it is false the record is not touched at all.
    if (!read)
        return nullptr;
    // Reading tag[0] relies on Args::String giving a text and not a null pointer for whatever
    // record it finds. Null is kept as the sign for "untagged", so that the create methods are not
    // handed an empty tag.
    char const *tag = Args::String(count, arguments, index);
    return tag[0] != '\0' ? tag : nullptr;
}

// Actions and timers are tagged only when exactly two arguments come.
template <class T>
int NativeHUDNewObject(int count, Record const *arguments, Record *results, uint32_t kind,
                       T *(HUDTree::*create)(char const *))
{
    // The object is made in the tree of the named or current user. T comes from the create method,
    // so the handle kind must be passed to match it, as in NativeHUDObjectFromTag.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    // With a count of 3, `read` is false and the tag is null even if record 1 holds a text; the
    // object is still created, only untagged.
    char const *tag = NativeHUDOptionalTag(count, arguments, 1, count == 2);
    return NativeHUDHandle(results, kind, tree != nullptr ? (tree->*create)(tag) : nullptr);
}

// Component fields of one kind ------------------------------------------------------

int NativeHUDSetByte(int count, Record const *arguments, void (HUDElement::*set)(uint8_t))
{
    // The shared form of the component setters: the value is read only once the component has
    // resolved, a bad handle changes nothing, and the result count is 0 either way, so a script
    // gets no sign that the call had no effect. The byte is passed on without a range test here,
    // whatever mode or type the setter stands for.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        (e->*set)(Args::Byte(count, arguments, 1));
    return 0;
}

int NativeHUDGetByte(int count, Record const *arguments, Record *results, uint8_t (HUDElement::*get)() const,
                     float missing)
{
    // `missing` is the number answered without a component, chosen by each caller to suit the
    // property. Where it is 0, a script cannot tell a lost component from one whose byte really is
    // 0.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDNumber(results, e != nullptr ? float((e->*get)()) : missing);
}

// A byte, or nil without a component.
int NativeHUDGetByteOrNil(int count, Record const *arguments, Record *results, uint8_t (HUDElement::*get)() const)
{
    // Used for the component's type and Z order. Nil differs from every byte value, so here a
    // script can tell a component that is gone from one that answers 0, which NativeHUDGetByte
    // does not allow when its missing value is 0.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    if (e == nullptr) {
        Results::Nil(results[0]);
        return 1;
    }
    return NativeHUDNumber(results, float((e->*get)()));
}

int NativeHUDSetFlag(int count, Record const *arguments, void (HUDElement::*set)(bool))
{
    // Visibility, activity, the layout switches, text antialiasing, the secure mark, the check
    // state and child clipping all pass through here. Only the member pointer differs, and the
    // component's type is not looked at.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        (e->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

int NativeHUDGetFlag(int count, Record const *arguments, Record *results, bool (HUDElement::*get)() const)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The && keeps the getter from being called on null and makes a missing component read as
    // false. For isComponentVisible this means that hidden and destroyed look the same to the
    // script.
    return NativeHUDBoolean(results, e != nullptr && (e->*get)());
}

int NativeHUDSetColor(int count, Record const *arguments, void (HUDElement::*set)(GFXColor const &))
{
    // The four color bytes follow the component handle, so they start at record 1; they are read
    // only when the component resolves.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        (e->*set)(NativeHUDColor(count, arguments, 1));
    return 0;
}

int NativeHUDGetColor(int count, Record const *arguments, Record *results,
                      GFXColor const &(HUDElement::*get)() const)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // Without a component the four numbers are those of a default-built GFXColor, so a change to
    // that constructor would change the failure value of every color getter here. The conditional
    // makes a temporary color, which lives until the result helper has returned.
    return NativeHUDColorResults(results, e != nullptr ? (e->*get)() : GFXColor());
}

// An angle in degrees, or the missing value.
int NativeHUDGetAngle(int count, Record const *arguments, Record *results, float (HUDElement::*get)() const,
                      float missing)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // `missing` is already in degrees and skips the conversion: the maximum ellipse angle passes
    // 360 and a script reads 360. Giving it in radians would answer the wrong number, since only
    // the stored angle goes through RadiansToDegrees.
    return NativeHUDNumber(results, e != nullptr ? HUDOps::RadiansToDegrees((e->*get)()) : missing);
}

int NativeHUDGetPair(int count, Record const *arguments, Record *results, Vector2 const &(HUDElement::*get)() const,
                     float missing)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The getter returns a reference into the component, and the conditional copies it, so both
    // cases give a plain local vector. Without a component both coordinates take the same
    // `missing` value.
    Vector2 const v = e != nullptr ? (e->*get)() : Vector2(missing, missing);
    return NativeHUDPair(results, v.x, v.y);
}

// A point of the component's frame in HUD percent; nil, nil without one.
int NativeHUDScreenPoint(int count, Record const *arguments, Record *results, float x, float y)
{
    // `x` and `y` are fractions of the frame running from -1 to 1, with y pointing up: (0, 0) is
    // the center, (-1, -1) the bottom left corner and (1, 1) the top right one. The five screen
    // space callbacks below differ only in these two numbers.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    if (e == nullptr) {
        // Two nils are written, not one, so that a script unpacking two values gets the same
        // result count as on success. Nil is used because any pair of numbers could be a real
        // point.
        Results::Nil(results[0]);
        Results::Nil(results[1]);
        return 2;
    }
    Vector2 const p = HUDOps::GetScreenSpacePoint(e, Vector2(x, y));
    return NativeHUDPair(results, p.x, p.y);
}

int NativeHUDMatch(int count, Record const *arguments, void (HUDElement::*match)(HUDElement const *))
{
    // Both handles must resolve before anything is done. The first component is the one the match
    // method is called on; the second is passed as const and only gives the reference point, so
    // swapping the two arguments would act on the other component.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    HUDElement *other = NativeHUDComponent(count, arguments, 1);
    if (e != nullptr && other != nullptr)
        (e->*match)(other);
    return 0;
}

// Texts ------------------------------------------------------------------------------

// Heights and spacings: the plug-in's percent in hundredths.
int NativeHUDSetTextPercent(int count, Record const *arguments, void (HUDElement::*set)(float))
{
    // Text heights, letter spacing and line spacing share the HUDListOps conversion, and
    // NativeHUDGetTextPercent undoes it with ToPercent. Change both sides together, or a value
    // read and written back would drift. Component positions and sizes use other conversions, from
    // HUDOps.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        (e->*set)(HUDListOps::FromPercent(Args::Number(count, arguments, 1)));
    return 0;
}

int NativeHUDGetTextPercent(int count, Record const *arguments, Record *results, float (HUDElement::*get)() const)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The failure value 0 is given directly as the answer and does not pass through ToPercent.
    return NativeHUDNumber(results, e != nullptr ? HUDListOps::ToPercent((e->*get)()) : 0.0f);
}

int NativeHUDSetText(int count, Record const *arguments, void (HUDElement::*set)(String const &))
{
    // The text is taken from the record as a C string, and an engine String is built from it only
    // when there is a component to receive it. `set` differs by kind because each kind has its own
    // setter; an edit's, for example, also limits the length and moves the cursor.
    char const *text = Args::String(count, arguments, 1);
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        (e->*set)(String(text));
    return 0;
}

int NativeHUDGetText(int count, Record const *arguments, Record *results)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // All kinds are read with the same GetText, although they are written through setters of their
    // own. A missing component reads as the empty text, which a component without text answers
    // too.
    return NativeHUDString(results, e != nullptr ? e->GetText() : String());
}

int NativeHUDSetAlignment(int count, Record const *arguments)
{
    // Horizontal comes first and vertical second, in the arguments here as in the results of
    // NativeHUDGetAlignment. Both are plain bytes, so the compiler would not notice if they were
    // exchanged.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0)) {
        e->SetTextHorizontalAlignment(Args::Byte(count, arguments, 1));
        e->SetTextVerticalAlignment(Args::Byte(count, arguments, 2));
    }
    return 0;
}

int NativeHUDGetAlignment(int count, Record const *arguments, Record *results)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // Tested once for both values, so that the pair comes either wholly from the component or
    // wholly from the failure value.
    if (e == nullptr)
        return NativeHUDPair(results, 0.0f, 0.0f);
    return NativeHUDPair(results, float(e->GetTextHorizontalAlignment()), float(e->GetTextVerticalAlignment()));
}

// Each bound keeps the low 16 bits of its integer; the pair is not ordered.
int NativeHUDSetDisplayRange(int count, Record const *arguments)
{
    // For example, a bound of 70000 is stored as 70000 - 65536 = 4464. Minimum and maximum are set
    // one after the other and neither is compared with the other, so a script that gives them in
    // reverse order reads them back in reverse order.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0)) {
        e->SetTextDisplayRangeMin(Args::Word(count, arguments, 1));
        e->SetTextDisplayRangeMax(Args::Word(count, arguments, 2));
    }
    return 0;
}

int NativeHUDGetDisplayRange(int count, Record const *arguments, Record *results)
{
    // Without a component the answer is 0 and 65535, the widest range two 16-bit bounds can hold,
    // and not 0 and 0. Both limits fit a float exactly.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    if (e == nullptr)
        return NativeHUDPair(results, 0.0f, 65535.0f);
    return NativeHUDPair(results, float(e->GetTextDisplayRangeMin()), float(e->GetTextDisplayRangeMax()));
}

int NativeHUDSetFont(int count, Record const *arguments, Record *results)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    char const *name = Args::String(count, arguments, 1);
    // False covers both a handle that does not resolve and a font that SetComponentFont refuses.
    // The && keeps a null component from reaching that function.
    return NativeHUDBoolean(results, e != nullptr && HUDOps::SetComponentFont(e, name));
}

int NativeHUDGetFontName(int count, Record const *arguments, Record *results)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // A missing component and a component without a font both reach GetResourceName as null, so
    // they give a script the same name.
    return NativeHUDString(results, HUDOps::GetResourceName(e != nullptr ? e->GetFont() : nullptr));
}

int NativeHUDGetLineCount(int count, Record const *arguments, Record *results)
{
    // The number comes from ComputeTextTotalLineCount at the time of the call; nothing is stored
    // here. Without a component the answer is 0.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDNumber(results, e != nullptr ? float(e->ComputeTextTotalLineCount()) : 0.0f);
}

// Both the component and the action must resolve: an invalid action leaves
// the slot as it was.
int NativeHUDSetActionSlot(int count, Record const *arguments, void (HUDElement::*set)(HUDAction *))
{
    // The setter is never called with null, so no callback built on this helper can empty a slot
    // once it is filled. That is the opposite of addComponentEventHandler, where an action that
    // does not resolve clears the handler.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    HUDAction *action = NativeHUDAction(count, arguments, 1);
    if (e != nullptr && action != nullptr)
        (e->*set)(action);
    return 0;
}

int NativeHUDGetActionSlot(int count, Record const *arguments, Record *results, HUDAction *(HUDElement::*get)() const)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // An empty slot and a missing component both give a handle with a null target.
    return NativeHUDHandle(results, kNativeHUDAction, e != nullptr ? (e->*get)() : nullptr);
}

// The component when it is an edit.
HUDElement *NativeHUDEdit(int count, Record const *arguments)
{
    // The cursor callbacks use this in place of NativeHUDComponent, so that EditSetCursorPos and
    // its companions are never called on another kind of component. The null test has to come
    // before IsEdit. Other edit callbacks, such as those for the maximum length and the secure
    // flag, use the plain lookup.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return e != nullptr && e->IsEdit() ? e : nullptr;
}

} // namespace

// The macro pastes the name after hud_ and fixes the parameter names `count`, `arguments` and
// `results` that the bodies rely on. Both macros give the same signature; the setter form leaves
// the last parameter unnamed, so a body that tried to write a result there would not compile. A
// new callback also needs its declaration in the AINativeAPI class.
#define NATIVE_HUD_CALLBACK(function)                                                                        \
    int AINativeAPI::hud_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

// The callbacks that answer nothing take no result array.
#define NATIVE_HUD_SETTER(function)                                                                          \
    int AINativeAPI::hud_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)

// ---------------------------------------------------------------------------
// The tree

NATIVE_HUD_CALLBACK(checkValidity)
{
    // False means either that no local tree resolves for the handle or that the tree itself
    // reports it is not valid. The current user does not stand in, as that would answer for a
    // different tree than the one asked about.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, false);
    return NativeHUDBoolean(results, tree != nullptr && tree->CheckValidity());
}

NATIVE_HUD_CALLBACK(newTemplateInstance)
{
    // The tree may be null here and is passed on as it is; NewTemplateInstance gives the single
    // true or false. Record 1 is the template's name and record 2 the prefix for the instance.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, false);
    char const *name = Args::String(count, arguments, 1);
    char const *prefix = Args::String(count, arguments, 2);
    return NativeHUDBoolean(results, HUDOps::NewTemplateInstance(tree, name, prefix));
}

NATIVE_HUD_SETTER(destroyTemplateInstance)
{
    // The one text it takes, record 1, names the instance to destroy. A user that does not resolve
    // and a finished call both answer nothing.
    if (HUDTree *tree = NativeHUDTree(count, arguments, 0, false))
        tree->DestroyTemplateInstance(Args::String(count, arguments, 1));
    return 0;
}

// A number that names no component type makes nothing.
NATIVE_HUD_CALLBACK(newComponent)
{
    // The tree is that of the named user or, failing that, of the current one, so a script may
    // create components without a valid user handle.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    uint32_t const type = Args::Unsigned(count, arguments, 1);
    // Any count from three up reads the tag, so extra arguments do no harm here;
    // NativeHUDNewObject is stricter and wants an exact count.
    char const *tag = NativeHUDOptionalTag(count, arguments, 2, count >= 3);
    HUDElement *component = nullptr;
    // The type is tested at its full 32 bits and narrowed only afterwards. Narrowing first would
    // turn 257 into 1, and a number that names no type could then pass as one that does.
    if (tree != nullptr && HUDOps::IsComponentType(type))
        component = tree->CreateElement(uint8_t(type), tag);
    return NativeHUDHandle(results, kNativeHUDComponent, component);
}

NATIVE_HUD_CALLBACK(newAction)
{
    return NativeHUDNewObject(count, arguments, results, kNativeHUDAction, &HUDTree::CreateAction);
}

NATIVE_HUD_CALLBACK(newTimer)
{
    return NativeHUDNewObject(count, arguments, results, kNativeHUDTimer, &HUDTree::CreateTimer);
}

NATIVE_HUD_SETTER(destroyComponent)
{
    // No user argument is needed, because the component knows the tree that owns it, and only that
    // tree can be asked to destroy it. `e` must not be used after this call. Destroying an action
    // or a timer follows the same pattern.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->GetTree()->DestroyElement(e);
    return 0;
}

NATIVE_HUD_SETTER(destroyAction)
{
    // A handle whose action has already been destroyed does not resolve, so a second call does
    // nothing.
    if (HUDAction *a = NativeHUDAction(count, arguments, 0))
        a->GetTree()->DestroyAction(a);
    return 0;
}

NATIVE_HUD_SETTER(destroyTimer)
{
    if (HUDTimer *t = NativeHUDTimer(count, arguments, 0))
        t->GetTree()->DestroyTimer(t);
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentCount)
{
    // This count method is also the bound used by getComponentAt, so indices from 0 to count - 1
    // are the ones that answer a component, as long as the tree does not change in between.
    return NativeHUDCount(count, arguments, results, &HUDTree::GetElementCount);
}

NATIVE_HUD_CALLBACK(getActionCount) { return NativeHUDCount(count, arguments, results, &HUDTree::GetActionCount); }

NATIVE_HUD_CALLBACK(getTimerCount) { return NativeHUDCount(count, arguments, results, &HUDTree::GetTimerCount); }

NATIVE_HUD_CALLBACK(getComponentAt)
{
    return NativeHUDObjectAt(count, arguments, results, kNativeHUDComponent, &HUDTree::GetElementCount,
                             &HUDTree::GetElementAt);
}

NATIVE_HUD_CALLBACK(getActionAt)
{
    return NativeHUDObjectAt(count, arguments, results, kNativeHUDAction, &HUDTree::GetActionCount,
                             &HUDTree::GetActionAt);
}

NATIVE_HUD_CALLBACK(getTimerAt)
{
    return NativeHUDObjectAt(count, arguments, results, kNativeHUDTimer, &HUDTree::GetTimerCount,
                             &HUDTree::GetTimerAt);
}

// Runs the action at once in the user's tree.
NATIVE_HUD_SETTER(setInitialAction)
{
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    // The action is resolved from its own handle and not looked up in `tree`. Both must be
    // present, or nothing runs and the script is not told.
    HUDAction *action = NativeHUDAction(count, arguments, 1);
    if (tree != nullptr && action != nullptr)
        tree->CallAction(action);
    return 0;
}

// The one callback that also reaches a remote user's tree.
NATIVE_HUD_CALLBACK(setDefaultFont)
{
    // The first true lets the current user stand in, the second lets a remote user's tree through.
    // Both are needed: with the default for `remoteToo`, a remote user's handle would give no tree
    // and the font could not be set there.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true, true);
    return NativeHUDBoolean(results, HUDOps::SetDefaultFont(tree, Args::String(count, arguments, 1)));
}

NATIVE_HUD_CALLBACK(getDefaultFontName)
{
    // `remoteToo` is left at false, so this getter does not reach the remote trees that
    // setDefaultFont can change. Without a tree, or with no default font set, GetResourceName
    // receives null.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    return NativeHUDString(results, HUDOps::GetResourceName(tree != nullptr ? tree->GetDefaultFont() : nullptr));
}

NATIVE_HUD_SETTER(setDefaultTextShadowColor)
{
    // Record 0 is the user, so the color bytes are records 1 to 4, the same places as in the
    // component color setters.
    if (HUDTree *tree = NativeHUDTree(count, arguments, 0, true))
        tree->SetDefaultTextShadowColor(NativeHUDColor(count, arguments, 1));
    return 0;
}

NATIVE_HUD_CALLBACK(getDefaultTextShadowColor)
{
    HUDTree *tree = NativeHUDTree(count, arguments, 0, true);
    // A missing tree answers the default-built GFXColor, which a script cannot tell from a tree
    // that has that same color as its default.
    return NativeHUDColorResults(results, tree != nullptr ? tree->GetDefaultTextShadowColor() : GFXColor());
}

NATIVE_HUD_CALLBACK(getComponent)
{
    return NativeHUDObjectFromTag(count, arguments, results, kNativeHUDComponent, &HUDTree::GetElementFromTag);
}

NATIVE_HUD_CALLBACK(getAction)
{
    return NativeHUDObjectFromTag(count, arguments, results, kNativeHUDAction, &HUDTree::GetActionFromTag);
}

NATIVE_HUD_CALLBACK(getTimer)
{
    return NativeHUDObjectFromTag(count, arguments, results, kNativeHUDTimer, &HUDTree::GetTimerFromTag);
}

NATIVE_HUD_CALLBACK(setFocus)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The focus belongs to the tree, so it is set through the component's own tree and no user is
    // passed. False stands both for a missing component and for a tree that refuses the focus.
    return NativeHUDBoolean(results, e != nullptr && e->GetTree()->SetFocusedElement(e));
}

NATIVE_HUD_CALLBACK(killFocus)
{
    // The tree is handed over untested, and the current user does not stand in, so a bad handle
    // cannot take the focus away from the local player's HUD.
    return NativeHUDBoolean(results, HUDOps::KillFocus(NativeHUDTree(count, arguments, 0, false)));
}

NATIVE_HUD_CALLBACK(getComponentTag)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // Tags are kept by the tree and not by the object, which is why the component's own tree is
    // asked. Actions and timers are looked up the same way.
    return NativeHUDTag(results, e != nullptr ? e->GetTree()->GetElementTag(e) : nullptr);
}

NATIVE_HUD_CALLBACK(getActionTag)
{
    HUDAction *a = NativeHUDAction(count, arguments, 0);
    return NativeHUDTag(results, a != nullptr ? a->GetTree()->GetActionTag(a) : nullptr);
}

NATIVE_HUD_CALLBACK(getTimerTag)
{
    HUDTimer *t = NativeHUDTimer(count, arguments, 0);
    return NativeHUDTag(results, t != nullptr ? t->GetTree()->GetTimerTag(t) : nullptr);
}

// The output's name is taken as given, without qualification.
NATIVE_HUD_CALLBACK(enableOffscreenOutput)
{
    // The output's name and the switch are read whether or not the tree resolves, but used only
    // when it does. Record 2 decides between switching on and off, so the same callback serves for
    // both.
    HUDTree *tree = NativeHUDTree(count, arguments, 0, false);
    String const name(Args::String(count, arguments, 1));
    bool const enable = Args::Boolean(count, arguments, 2);
    return NativeHUDBoolean(results, tree != nullptr && tree->EnableOffscreenOutput(name, enable));
}

// ---------------------------------------------------------------------------
// Hierarchy, layout, visibility and event handlers

NATIVE_HUD_CALLBACK(getComponentType)
{
    // Nil without a component lets a script use this call to find out whether a handle still names
    // something.
    return NativeHUDGetByteOrNil(count, arguments, results, &HUDElement::GetType);
}

NATIVE_HUD_SETTER(setComponentZOrder) { return NativeHUDSetByte(count, arguments, &HUDElement::SetZOrder); }

NATIVE_HUD_CALLBACK(getComponentZOrder)
{
    return NativeHUDGetByteOrNil(count, arguments, results, &HUDElement::GetZOrder);
}

NATIVE_HUD_CALLBACK(setComponentContainer)
{
    // The first argument is the component to move, the second its new container. Neither pointer
    // is tested here: SetComponentContainer receives null for a handle that does not resolve and
    // decides the result.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDBoolean(results, HUDOps::SetComponentContainer(e, NativeHUDComponent(count, arguments, 1)));
}

NATIVE_HUD_CALLBACK(getComponentContainer)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // A component without a parent and a handle that does not resolve give the same null handle.
    return NativeHUDHandle(results, kNativeHUDComponent, e != nullptr ? e->GetParent() : nullptr);
}

NATIVE_HUD_SETTER(setComponentOrigin) { return NativeHUDSetByte(count, arguments, &HUDElement::SetOrigin); }

NATIVE_HUD_CALLBACK(getComponentOrigin)
{
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetOrigin, 0.0f);
}

NATIVE_HUD_CALLBACK(setComponentOffscreenOutput)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDBoolean(results, HUDOps::SetComponentOffscreenOutput(e, Args::String(count, arguments, 1)));
}

// Both numbers are read before the component is looked at.
NATIVE_HUD_SETTER(setComponentPosition)
{
    // The two percents are converted together by PositionFromPercent, while sizes are converted
    // one number at a time by SizeFromPercent. Positions and sizes have separate conversions in
    // both directions, and these must not be mixed.
    Vector2 const position =
        HUDOps::PositionFromPercent(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2));
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetPosition(position);
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentPosition)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The fallback is the engine's (0, 0), which still goes through PositionToPercent below. The
    // failure answer is therefore the percent that belongs to the engine's zero position, which
    // need not be 0.
    Vector2 const p = e != nullptr ? e->GetPosition() : Vector2(0.0f, 0.0f);
    return NativeHUDPair(results, HUDOps::PositionToPercent(p.x), HUDOps::PositionToPercent(p.y));
}

NATIVE_HUD_SETTER(setComponentSize)
{
    // Width is record 1 and height record 2. Each goes through SizeFromPercent on its own, and the
    // records are read only when the component resolves.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetSize(Vector2(HUDOps::SizeFromPercent(Args::Number(count, arguments, 1)),
                           HUDOps::SizeFromPercent(Args::Number(count, arguments, 2))));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentSize)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // As with the position, the engine's zero size is converted before it is answered, so the
    // failure value follows any change made to SizeToPercent.
    Vector2 const s = e != nullptr ? e->GetSize() : Vector2(0.0f, 0.0f);
    return NativeHUDPair(results, HUDOps::SizeToPercent(s.x), HUDOps::SizeToPercent(s.y));
}

NATIVE_HUD_SETTER(setComponentRotation)
{
    // Scripts work in degrees and the component stores radians; the getter converts back through
    // NativeHUDGetAngle.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetRotation(HUDOps::DegreesToRadians(Args::Number(count, arguments, 1)));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentRotation)
{
    return NativeHUDGetAngle(count, arguments, results, &HUDElement::GetRotation, 0.0f);
}

NATIVE_HUD_SETTER(setComponentVisible) { return NativeHUDSetFlag(count, arguments, &HUDElement::SetVisible); }

NATIVE_HUD_SETTER(setComponentActive) { return NativeHUDSetFlag(count, arguments, &HUDElement::SetActive); }

NATIVE_HUD_SETTER(setComponentAspectInvariant)
{
    return NativeHUDSetFlag(count, arguments, &HUDElement::SetAspectInvariant);
}

NATIVE_HUD_SETTER(setComponentIgnoredByMouse)
{
    return NativeHUDSetFlag(count, arguments, &HUDElement::SetIgnoredByMouse);
}

NATIVE_HUD_SETTER(setComponentAdjustedToNearestPixels)
{
    return NativeHUDSetFlag(count, arguments, &HUDElement::SetAdjustedToNearestPixels);
}

// An action that does not resolve clears the slot.
NATIVE_HUD_SETTER(addComponentEventHandler)
{
    // No pointer is tested here. Record 1 is the event's number, passed at full width, and
    // SetComponentEventHandler deals with a null component. The component has one handler for each
    // event number, so adding a second action for an event takes the place of the first.
    HUDOps::SetComponentEventHandler(NativeHUDComponent(count, arguments, 0), Args::Unsigned(count, arguments, 1),
                                     NativeHUDAction(count, arguments, 2));
    return 0;
}

NATIVE_HUD_SETTER(removeComponentEventHandler)
{
    // Removing is the same call with a null action, so both callbacks take one path and record 2
    // is not read.
    HUDOps::SetComponentEventHandler(NativeHUDComponent(count, arguments, 0), Args::Unsigned(count, arguments, 1),
                                     nullptr);
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentScreenSpaceCenter)
{
    return NativeHUDScreenPoint(count, arguments, results, 0.0f, 0.0f);
}

NATIVE_HUD_CALLBACK(getComponentScreenSpaceBottomLeftCorner)
{
    return NativeHUDScreenPoint(count, arguments, results, -1.0f, -1.0f);
}

NATIVE_HUD_CALLBACK(getComponentScreenSpaceTopLeftCorner)
{
    return NativeHUDScreenPoint(count, arguments, results, -1.0f, 1.0f);
}

NATIVE_HUD_CALLBACK(getComponentScreenSpaceBottomRightCorner)
{
    return NativeHUDScreenPoint(count, arguments, results, 1.0f, -1.0f);
}

NATIVE_HUD_CALLBACK(getComponentScreenSpaceTopRightCorner)
{
    return NativeHUDScreenPoint(count, arguments, results, 1.0f, 1.0f);
}

NATIVE_HUD_SETTER(matchComponentScreenSpaceCenter)
{
    return NativeHUDMatch(count, arguments, &HUDElement::MatchElementScreenSpaceCenter);
}

NATIVE_HUD_SETTER(matchComponentScreenSpaceBottomLeftCorner)
{
    return NativeHUDMatch(count, arguments, &HUDElement::MatchElementScreenSpaceBottomLeftCorner);
}

NATIVE_HUD_SETTER(matchComponentScreenSpaceTopLeftCorner)
{
    return NativeHUDMatch(count, arguments, &HUDElement::MatchElementScreenSpaceTopLeftCorner);
}

NATIVE_HUD_SETTER(matchComponentScreenSpaceBottomRightCorner)
{
    return NativeHUDMatch(count, arguments, &HUDElement::MatchElementScreenSpaceBottomRightCorner);
}

NATIVE_HUD_SETTER(matchComponentScreenSpaceTopRightCorner)
{
    return NativeHUDMatch(count, arguments, &HUDElement::MatchElementScreenSpaceTopRightCorner);
}

NATIVE_HUD_CALLBACK(isComponentVisible)
{
    return NativeHUDGetFlag(count, arguments, results, &HUDElement::IsVisible);
}

NATIVE_HUD_CALLBACK(isComponentActive) { return NativeHUDGetFlag(count, arguments, results, &HUDElement::IsActive); }

NATIVE_HUD_CALLBACK(isComponentAspectInvariant)
{
    return NativeHUDGetFlag(count, arguments, results, &HUDElement::IsAspectInvariant);
}

NATIVE_HUD_CALLBACK(isComponentIgnoredByMouse)
{
    return NativeHUDGetFlag(count, arguments, results, &HUDElement::IsIgnoredByMouse);
}

NATIVE_HUD_CALLBACK(getContainerChildCount)
{
    // A missing component counts 0 children, like an empty container, so a loop over the children
    // simply does not run.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDNumber(results, e != nullptr ? float(e->ContainerGetChildCount()) : 0.0f);
}

NATIVE_HUD_CALLBACK(getContainerChildAt)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    return NativeHUDHandle(results, kNativeHUDComponent, e != nullptr ? e->ContainerGetChildAt(index) : nullptr);
}

// ---------------------------------------------------------------------------
// Appearance

// A zero opacity takes the focus away from the component.
NATIVE_HUD_SETTER(setComponentOpacity) { return NativeHUDSetByte(count, arguments, &HUDElement::SetOpacity); }

NATIVE_HUD_CALLBACK(getComponentOpacity)
{
    // The failure value 0 is also what a wholly transparent component answers.
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetOpacity, 0.0f);
}

NATIVE_HUD_CALLBACK(setComponentBackgroundImage)
{
    // The image is given by name, and true or false comes from the HUDOps call, which gets the
    // component even when it is null.
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDBoolean(results, HUDOps::SetComponentBackgroundImage(e, Args::String(count, arguments, 1)));
}

NATIVE_HUD_CALLBACK(getComponentBackgroundImageName)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDString(results, HUDOps::GetResourceName(e != nullptr ? e->GetBackgroundImage() : nullptr));
}

NATIVE_HUD_SETTER(setComponentBackgroundColor)
{
    return NativeHUDSetColor(count, arguments, &HUDElement::SetBackgroundColor);
}

NATIVE_HUD_CALLBACK(getComponentBackgroundColor)
{
    return NativeHUDGetColor(count, arguments, results, &HUDElement::GetBackgroundColor);
}

NATIVE_HUD_SETTER(setComponentForegroundColor)
{
    return NativeHUDSetColor(count, arguments, &HUDElement::SetForegroundColor);
}

NATIVE_HUD_CALLBACK(getComponentForegroundColor)
{
    return NativeHUDGetColor(count, arguments, results, &HUDElement::GetForegroundColor);
}

NATIVE_HUD_SETTER(setComponentBorderColor) { return NativeHUDSetColor(count, arguments, &HUDElement::SetBorderColor); }

NATIVE_HUD_CALLBACK(getComponentBorderColor)
{
    return NativeHUDGetColor(count, arguments, results, &HUDElement::GetBorderColor);
}

NATIVE_HUD_SETTER(setComponentFillMode) { return NativeHUDSetByte(count, arguments, &HUDElement::SetFillMode); }

NATIVE_HUD_CALLBACK(getComponentFillMode)
{
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetFillMode, 0.0f);
}

NATIVE_HUD_SETTER(setComponentBlendMode) { return NativeHUDSetByte(count, arguments, &HUDElement::SetBlendMode); }

NATIVE_HUD_CALLBACK(getComponentBlendMode)
{
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetBlendMode, 0.0f);
}

NATIVE_HUD_SETTER(setComponentShapeType) { return NativeHUDSetByte(count, arguments, &HUDElement::SetShapeType); }

NATIVE_HUD_CALLBACK(getComponentShapeType)
{
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetShapeType, 0.0f);
}

NATIVE_HUD_SETTER(setComponentShapeRoundRectangleCornerRadius)
{
    // The percent is read as a byte, so a script cannot set a fraction of a percent. The getter
    // converts back with CornerRadiusToPercent and answers 0 without a component.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetShapeRoundRectangleCornerRadius(HUDOps::CornerRadiusFromPercent(Args::Byte(count, arguments, 1)));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentShapeRoundRectangleCornerRadius)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    return NativeHUDNumber(
        results, e != nullptr ? HUDOps::CornerRadiusToPercent(e->GetShapeRoundRectangleCornerRadius()) : 0.0f);
}

// All five numbers are read; they are passed as they are.
NATIVE_HUD_SETTER(setComponentOpacityWaveModifier)
{
    // Record 1 is the shape, and records 2 to 5 are base, amplitude, phase and frequency, in the
    // order SetOpacityWaveMod takes them. The last four are all floats, so an exchange of two of
    // them would compile without complaint and give a different wave.
    uint8_t const shape = Args::Byte(count, arguments, 1);
    float const base = Args::Number(count, arguments, 2);
    float const amplitude = Args::Number(count, arguments, 3);
    float const phase = Args::Number(count, arguments, 4);
    float const frequency = Args::Number(count, arguments, 5);
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetOpacityWaveMod(Wave::ShapeType(shape), base, amplitude, phase, frequency);
    return 0;
}

// The offset replaces the one before.
NATIVE_HUD_SETTER(setComponentBackgroundImageUVOffset)
{
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetBackgroundImageOffset(Vector2(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2)),
                                    false);
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentBackgroundImageUVOffset)
{
    // Without a component the offset reads 1, 1 and not 0, 0, the same pair that the scale getter
    // below answers.
    return NativeHUDGetPair(count, arguments, results, &HUDElement::GetBackgroundImageOffset, 1.0f);
}

NATIVE_HUD_SETTER(setComponentBackgroundImageUVScale)
{
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->SetBackgroundImageScale(Vector2(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2)));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentBackgroundImageUVScale)
{
    return NativeHUDGetPair(count, arguments, results, &HUDElement::GetBackgroundImageScale, 1.0f);
}

NATIVE_HUD_SETTER(setComponentBackgroundImageAddressingMode)
{
    // U is record 1 and V is record 2, and the getter answers them in that order. Each axis has
    // its own mode, so an image can repeat in one direction only.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0)) {
        e->SetBackgroundImageWrapU(Args::Byte(count, arguments, 1));
        e->SetBackgroundImageWrapV(Args::Byte(count, arguments, 2));
    }
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentBackgroundImageAddressingMode)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // Without a component both axes answer the clamp mode. The named constant is used so that the
    // answer stays right if its number changes.
    float const clamp = float(HUDElement::kAddressingModeClamp);
    return NativeHUDPair(results, e != nullptr ? float(e->GetBackgroundImageWrapU()) : clamp,
                         e != nullptr ? float(e->GetBackgroundImageWrapV()) : clamp);
}

NATIVE_HUD_SETTER(setComponentShapeEllipseMinAngle)
{
    // The bool chooses the angle: false for the minimum here, true for the maximum below. The
    // number is handed over as the script gave it, unlike in setComponentRotation, where the
    // conversion is made on the spot.
    HUDOps::SetComponentEllipseAngle(NativeHUDComponent(count, arguments, 0), false,
                                     Args::Number(count, arguments, 1));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentShapeEllipseMinAngle)
{
    return NativeHUDGetAngle(count, arguments, results, &HUDElement::GetShapeEllipsoidMinAngle, 0.0f);
}

NATIVE_HUD_SETTER(setComponentShapeEllipseMaxAngle)
{
    HUDOps::SetComponentEllipseAngle(NativeHUDComponent(count, arguments, 0), true,
                                     Args::Number(count, arguments, 1));
    return 0;
}

NATIVE_HUD_CALLBACK(getComponentShapeEllipseMaxAngle)
{
    // The failure value is 360 while the minimum's is 0, so together a missing component reads as
    // a full ellipse and not as an empty one.
    return NativeHUDGetAngle(count, arguments, results, &HUDElement::GetShapeEllipsoidMaxAngle, 360.0f);
}

NATIVE_HUD_SETTER(setComponentBackgroundImageFilteringMode)
{
    return NativeHUDSetByte(count, arguments, &HUDElement::SetBackgroundImageFilter);
}

NATIVE_HUD_CALLBACK(getComponentBackgroundImageFilteringMode)
{
    // The failure value is a named filtering mode here, not the plain 0 that most byte getters
    // answer.
    return NativeHUDGetByte(count, arguments, results, &HUDElement::GetBackgroundImageFilter,
                            float(HUDElement::kFilteringModeBilinearNoMipmaps));
}

// ---------------------------------------------------------------------------
// Text properties shared by labels, edits, checks and buttons: one body per
// property, under the name of every kind that offers it. None of them looks
// at the component's type.

#define NATIVE_HUD_TEXT_FAMILY(Kind)                                                                         \
    NATIVE_HUD_CALLBACK(get##Kind##Text) { return NativeHUDGetText(count, arguments, results); }             \
    NATIVE_HUD_SETTER(set##Kind##TextHeight)                                                                 \
    {                                                                                                        \
        return NativeHUDSetTextPercent(count, arguments, &HUDElement::SetTextHeight);                        \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextHeight)                                                               \
    {                                                                                                        \
        return NativeHUDGetTextPercent(count, arguments, results, &HUDElement::GetTextHeight);               \
    }                                                                                                        \
    NATIVE_HUD_SETTER(set##Kind##TextLetterSpacing)                                                          \
    {                                                                                                        \
        return NativeHUDSetTextPercent(count, arguments, &HUDElement::SetTextLetterSpacing);                 \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextLetterSpacing)                                                        \
    {                                                                                                        \
        return NativeHUDGetTextPercent(count, arguments, results, &HUDElement::GetTextLetterSpacing);        \
    }                                                                                                        \
    NATIVE_HUD_SETTER(set##Kind##TextLineSpacing)                                                            \
    {                                                                                                        \
        return NativeHUDSetTextPercent(count, arguments, &HUDElement::SetTextLineSpacing);                   \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextLineSpacing)                                                          \
    {                                                                                                        \
        return NativeHUDGetTextPercent(count, arguments, results, &HUDElement::GetTextLineSpacing);          \
    }                                                                                                        \
    NATIVE_HUD_SETTER(set##Kind##TextAlignment) { return NativeHUDSetAlignment(count, arguments); }          \
    NATIVE_HUD_CALLBACK(get##Kind##TextAlignment) { return NativeHUDGetAlignment(count, arguments, results); } \
    NATIVE_HUD_SETTER(set##Kind##TextCase) { return NativeHUDSetByte(count, arguments, &HUDElement::SetTextCase); } \
    NATIVE_HUD_CALLBACK(get##Kind##TextCase)                                                                 \
    {                                                                                                        \
        return NativeHUDGetByte(count, arguments, results, &HUDElement::GetTextCase, 0.0f);                  \
    }                                                                                                        \
    NATIVE_HUD_SETTER(set##Kind##TextEncoding)                                                               \
    {                                                                                                        \
        return NativeHUDSetByte(count, arguments, &HUDElement::SetTextEncoding);                             \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextEncoding)                                                             \
    {                                                                                                        \
        return NativeHUDGetByte(count, arguments, results, &HUDElement::GetTextEncoding, 0.0f);              \
    }                                                                                                        \
    NATIVE_HUD_SETTER(set##Kind##TextDirection)                                                              \
    {                                                                                                        \
        return NativeHUDSetByte(count, arguments, &HUDElement::SetTextDirection);                            \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextDirection)                                                            \
    {                                                                                                        \
        return NativeHUDGetByte(count, arguments, results, &HUDElement::GetTextDirection, 0.0f);             \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(set##Kind##Font) { return NativeHUDSetFont(count, arguments, results); }             \
    NATIVE_HUD_CALLBACK(get##Kind##FontName) { return NativeHUDGetFontName(count, arguments, results); }     \
    NATIVE_HUD_SETTER(enable##Kind##TextAntialiasing)                                                        \
    {                                                                                                        \
        return NativeHUDSetFlag(count, arguments, &HUDElement::SetTextAntialiased);                          \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(is##Kind##TextAntialiasingEnabled)                                                   \
    {                                                                                                        \
        return NativeHUDGetFlag(count, arguments, results, &HUDElement::IsTextAntialiased);                  \
    }                                                                                                        \
    NATIVE_HUD_CALLBACK(get##Kind##TextTotalLineCount) { return NativeHUDGetLineCount(count, arguments, results); }

// Each use defines twenty callbacks by pasting the kind into their names; Label gives
// hud_getLabelText, hud_setLabelFont and so on, all with the same bodies as for Edit. A property
// added to the macro appears for all four kinds and needs four declarations in the class. Setting
// the text is not part of it, since each kind has a setter of its own.
NATIVE_HUD_TEXT_FAMILY(Label)
NATIVE_HUD_TEXT_FAMILY(Edit)
NATIVE_HUD_TEXT_FAMILY(Check)
NATIVE_HUD_TEXT_FAMILY(Button)

#undef NATIVE_HUD_TEXT_FAMILY

// Lists read and switch these text properties as labels do.
NATIVE_HUD_CALLBACK(getListTextLetterSpacing) { return hud_getLabelTextLetterSpacing(count, arguments, results); }
// The list callbacks hand on the same records and the same result array and return the label
// callback's count, so a change to the label version changes lists too.
NATIVE_HUD_CALLBACK(getListTextLineSpacing) { return hud_getLabelTextLineSpacing(count, arguments, results); }
// The label's callback has no "Text" in its name, because the family pastes FontName straight
// after the kind.
NATIVE_HUD_CALLBACK(getListTextFontName) { return hud_getLabelFontName(count, arguments, results); }
NATIVE_HUD_CALLBACK(getListTextCase) { return hud_getLabelTextCase(count, arguments, results); }
NATIVE_HUD_CALLBACK(getListTextEncoding) { return hud_getLabelTextEncoding(count, arguments, results); }
NATIVE_HUD_CALLBACK(getListTextDirection) { return hud_getLabelTextDirection(count, arguments, results); }
// It answers nothing, yet takes the form with a named result array, because it has to pass that
// array on to the label callback, which has the same signature. The count it returns is 0.
NATIVE_HUD_CALLBACK(enableListTextAntialiasing)
{
    return hud_enableLabelTextAntialiasing(count, arguments, results);
}
NATIVE_HUD_CALLBACK(isListTextAntialiasingEnabled)
{
    return hud_isLabelTextAntialiasingEnabled(count, arguments, results);
}

// The text setters of labels, checks and buttons: nil stores the empty text.
NATIVE_HUD_SETTER(setLabelText) { return NativeHUDSetText(count, arguments, &HUDElement::LabelSetText); }
// Only the member pointer differs between these setters. Reading back goes through the shared
// GetText for every kind.
NATIVE_HUD_SETTER(setCheckText) { return NativeHUDSetText(count, arguments, &HUDElement::CheckSetText); }
NATIVE_HUD_SETTER(setButtonText) { return NativeHUDSetText(count, arguments, &HUDElement::ButtonSetText); }

NATIVE_HUD_SETTER(setLabelTextDisplayRange) { return NativeHUDSetDisplayRange(count, arguments); }
NATIVE_HUD_CALLBACK(getLabelTextDisplayRange) { return NativeHUDGetDisplayRange(count, arguments, results); }
// Labels and edits share one body for the range, so an edit's bounds are cut to 16 bits in the
// same way as a label's.
NATIVE_HUD_SETTER(setEditTextDisplayRange) { return NativeHUDSetDisplayRange(count, arguments); }
NATIVE_HUD_CALLBACK(getEditTextDisplayRange) { return NativeHUDGetDisplayRange(count, arguments, results); }

// ---------------------------------------------------------------------------
// Edits, checks, buttons and containers

// The edit keeps at most its maximum length and puts the cursor at the end.
NATIVE_HUD_SETTER(setEditText) { return NativeHUDSetText(count, arguments, &HUDElement::EditSetText); }

// The current text is not cut.
NATIVE_HUD_SETTER(setEditTextMaxLength)
{
    // The length is a 16-bit number: as with the display range, only the low 16 bits count, so
    // 65546 sets a maximum of 10.
    if (HUDElement *e = NativeHUDComponent(count, arguments, 0))
        e->EditSetMaxLength(Args::Word(count, arguments, 1));
    return 0;
}

NATIVE_HUD_CALLBACK(getEditTextMaxLength)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // The answer 0 stands for a missing component, but an edit whose maximum is 0 gives it as
    // well.
    return NativeHUDNumber(results, e != nullptr ? float(e->EditGetMaxLength()) : 0.0f);
}

NATIVE_HUD_SETTER(setEditSecure) { return NativeHUDSetFlag(count, arguments, &HUDElement::EditSetSecure); }

// The option flag of edits, checks and containers: secure, checked, clip.
NATIVE_HUD_CALLBACK(isEditSecure) { return NativeHUDGetFlag(count, arguments, results, &HUDElement::EditIsSecure); }
NATIVE_HUD_CALLBACK(getCheckState)
{
    return NativeHUDGetFlag(count, arguments, results, &HUDElement::CheckIsChecked);
}
NATIVE_HUD_CALLBACK(getContainerClipChildren)
{
    return NativeHUDGetFlag(count, arguments, results, &HUDElement::ContainerGetClipChildren);
}
NATIVE_HUD_SETTER(setCheckState) { return NativeHUDSetFlag(count, arguments, &HUDElement::CheckSetChecked); }
NATIVE_HUD_SETTER(setContainerClipChildren)
{
    return NativeHUDSetFlag(count, arguments, &HUDElement::ContainerSetClipChildren);
}

NATIVE_HUD_CALLBACK(setCheckIcons)
{
    HUDElement *e = NativeHUDComponent(count, arguments, 0);
    // Both names are read first and handed over in one call, so a single true or false answers for
    // the two icons together. The checked icon comes first.
    char const *checked = Args::String(count, arguments, 1);
    char const *unchecked = Args::String(count, arguments, 2);
    return NativeHUDBoolean(results, HUDOps::SetCheckIcons(e, checked, unchecked));
}

// The first action slot (on click, on checked) and the second (on clicked,
// on unchecked, on changed).
NATIVE_HUD_SETTER(setButtonOnClickAction)
{
    return NativeHUDSetActionSlot(count, arguments, &HUDElement::ButtonSetOnClickAction);
}
NATIVE_HUD_SETTER(setCheckOnCheckedAction)
{
    return NativeHUDSetActionSlot(count, arguments, &HUDElement::CheckSetOnCheckedAction);
}
NATIVE_HUD_SETTER(setButtonOnClickedAction)
{
    return NativeHUDSetActionSlot(count, arguments, &HUDElement::ButtonSetOnClickedAction);
}
NATIVE_HUD_SETTER(setCheckOnUncheckedAction)
{
    return NativeHUDSetActionSlot(count, arguments, &HUDElement::CheckSetOnUncheckedAction);
}
NATIVE_HUD_SETTER(setEditOnChangedAction)
{
    return NativeHUDSetActionSlot(count, arguments, &HUDElement::EditSetOnChangedAction);
}

NATIVE_HUD_CALLBACK(getButtonOnClickAction)
{
    return NativeHUDGetActionSlot(count, arguments, results, &HUDElement::ButtonGetOnClickAction);
}

NATIVE_HUD_CALLBACK(getButtonOnClickedAction)
{
    return NativeHUDGetActionSlot(count, arguments, results, &HUDElement::ButtonGetOnClickedAction);
}

// In characters for a UTF-8 edit (stopping at the end of the text), in
// bytes otherwise; other components are left alone.
NATIVE_HUD_SETTER(setEditCursorPosition)
{
    // The true must match the one in getEditCursorPosition, or a position read back would be
    // counted in another unit than the one written. In a UTF-8 edit holding "éa", position 1 lies
    // after the é, although that letter takes two bytes. The number itself is read as 16 bits.
    if (HUDElement *e = NativeHUDEdit(count, arguments))
        e->EditSetCursorPos(Args::Word(count, arguments, 1), true);
    return 0;
}

NATIVE_HUD_CALLBACK(getEditCursorPosition)
{
    HUDElement *e = NativeHUDEdit(count, arguments);
    // 0 is answered for a component that is not an edit as well as for a cursor at the very start,
    // so a script that needs the difference has to ask for the component's type.
    return NativeHUDNumber(results, e != nullptr ? float(e->EditGetCursorPos(true)) : 0.0f);
}

NATIVE_HUD_CALLBACK(getEditTextBeforeCursor)
{
    // A handle to another kind of component gives an empty text, just as an edit does whose cursor
    // stands at the start. The text after the cursor follows the same rule.
    HUDElement *e = NativeHUDEdit(count, arguments);
    return NativeHUDString(results, e != nullptr ? e->EditGetTextBeforeCursor() : String());
}

NATIVE_HUD_CALLBACK(getEditTextAfterCursor)
{
    HUDElement *e = NativeHUDEdit(count, arguments);
    return NativeHUDString(results, e != nullptr ? e->EditGetTextAfterCursor() : String());
}

#undef NATIVE_HUD_SETTER
#undef NATIVE_HUD_CALLBACK

} // namespace Tovarin::EngineCore
