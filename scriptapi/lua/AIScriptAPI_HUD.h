/*
 * Declares the functions behind the scripts' "hud" table, grouped from the HUD tree down to
 * component properties, texts, sounds, movies, lists and sliders, and then action and timer
 * control. The class holds no data, so nothing is remembered here between two calls: a function
 * works from the Lua state it is given, takes its arguments from the Lua stack and returns the
 * number of results it pushed. HUD objects are named by handles, whose kinds are the four
 * constants at the top. GetPackage stands apart from the rest, as it serves the C++ side and hands
 * out the package itself.
 */
#pragma once

#include <cstdint>

// Pointers to the Lua state are the sole use of it below, so this declaration spares including
// files the Lua headers. It has to stay at global scope: declared inside the namespace it would
// name another type, and the functions would no longer fit Lua's C function type.
struct lua_State;

namespace Tovarin::EngineCore {

// An incomplete type is enough for the reference that GetPackage returns. A source file that uses
// the package's members has to include ScriptAPIPackage.h itself.
class ScriptAPIPackage;

// The scripts' "hud" package: the user's HUD tree with its components,
// actions and timers. The package's table has its final length and order;
// the rows of the families not written yet (lists, sliders, action
// commands and control) are open: they have no name and no function, so
// scripts do not see them, and they are filled in place.
class AIScriptAPI_HUD
{
public:
    // Handle kinds of the package's targets.
    static constexpr uint32_t kHandleKindUser = 3;
    // One kind covers components of every type, so a handle of kind 5 does not tell a label from a
    // list or an edit. A function that depends on the type has to ask the component itself.
    static constexpr uint32_t kHandleKindComponent = 5;
    // Actions and timers have kinds of their own, so a timer handle (7) passed where an action
    // handle (6) is due can be told apart by number, before the target pointer is cast to a type.
    static constexpr uint32_t kHandleKindAction = 6;
    // The kinds are not one unbroken run: the user's is 3 and the other three are 5 to 7. A range
    // test from 3 to 7 would also let in 4, which this class does not name.
    static constexpr uint32_t kHandleKindTimer = 7;

    // The one function here that is not a Lua entry: it takes no state, so it cannot stand in a
    // function row. It returns a reference, so the caller has no null to test for and does not own
    // the package.
    static ScriptAPIPackage &GetPackage();

    // The tree: templates, creation, counting, lookup, defaults and focus.
    static int checkValidity(lua_State *state);
    // The int functions follow Lua's rule for C functions: arguments start at stack index 1, and
    // the return value says how many of the topmost stack values are results. Returning 0 after a
    // push loses the value; returning more than was pushed hands the script slots that were not
    // meant as results, such as its own arguments.
    static int newTemplateInstance(lua_State *state);
    static int destroyTemplateInstance(lua_State *state);
    static int newComponent(lua_State *state);
    static int newAction(lua_State *state);
    static int newTimer(lua_State *state);
    // A script can keep a handle in a variable after the thing it names has been destroyed. The
    // target therefore has to be looked up again in each call, and a lookup that finds nothing has
    // to be expected.
    static int destroyComponent(lua_State *state);
    static int destroyAction(lua_State *state);
    static int destroyTimer(lua_State *state);
    static int getComponentCount(lua_State *state);
    static int getActionCount(lua_State *state);
    static int getTimerCount(lua_State *state);
    // An index is good for the moment, not as a lasting name: a script can create or destroy
    // components, actions or timers between asking for the count and asking for the entry at an
    // index.
    static int getComponentAt(lua_State *state);
    static int getActionAt(lua_State *state);
    static int getTimerAt(lua_State *state);
    static int setInitialAction(lua_State *state);
    static int setDefaultFont(lua_State *state);
    static int getDefaultFontName(lua_State *state);
    static int setDefaultTextShadowColor(lua_State *state);
    static int getDefaultTextShadowColor(lua_State *state);
    static int getComponent(lua_State *state);
    static int getAction(lua_State *state);
    static int getTimer(lua_State *state);
    static int setFocus(lua_State *state);
    static int killFocus(lua_State *state);

    // Component properties.
    static int getComponentType(lua_State *state);
    static int setComponentZOrder(lua_State *state);
    static int getComponentZOrder(lua_State *state);
    static int setComponentContainer(lua_State *state);
    static int getComponentContainer(lua_State *state);
    static int setComponentOrigin(lua_State *state);
    static int getComponentOrigin(lua_State *state);
    // Not each setter in this group has a getter: the offscreen output, the opacity wave modifier
    // and the adjustment to the nearest pixels can be set but not read back, so a script that
    // needs the value later has to keep it.
    static int setComponentOffscreenOutput(lua_State *state);
    static int setComponentPosition(lua_State *state);
    // A property made of several numbers crosses the Lua stack as separate values, pushed in the
    // order in which the script assigns them. With two values pushed and 2 returned, "local x, y =
    // ..." receives both; with 1 returned, x would get the value pushed last and y would be nil.
    static int getComponentPosition(lua_State *state);
    static int setComponentSize(lua_State *state);
    static int getComponentSize(lua_State *state);
    static int setComponentRotation(lua_State *state);
    static int getComponentRotation(lua_State *state);
    static int setComponentOpacity(lua_State *state);
    static int getComponentOpacity(lua_State *state);
    // The tests that go with this setter and the next, isComponentVisible and isComponentActive,
    // are declared at the end of the component group, not beside their setters.
    static int setComponentVisible(lua_State *state);
    static int setComponentActive(lua_State *state);
    static int setComponentBackgroundImage(lua_State *state);
    static int getComponentBackgroundImageName(lua_State *state);
    static int setComponentBackgroundColor(lua_State *state);
    static int getComponentBackgroundColor(lua_State *state);
    static int setComponentForegroundColor(lua_State *state);
    static int getComponentForegroundColor(lua_State *state);
    static int setComponentBorderColor(lua_State *state);
    static int getComponentBorderColor(lua_State *state);
    static int setComponentFillMode(lua_State *state);
    static int getComponentFillMode(lua_State *state);
    static int setComponentBlendMode(lua_State *state);
    static int getComponentBlendMode(lua_State *state);
    static int setComponentShapeType(lua_State *state);
    static int getComponentShapeType(lua_State *state);
    static int setComponentShapeRoundRectangleCornerRadius(lua_State *state);
    static int getComponentShapeRoundRectangleCornerRadius(lua_State *state);
    // The two ellipse angles are set by separate calls, so a component passes through a mixed
    // state. Going from 0..90 to 180..270 with the minimum first gives 180..90 until the second
    // call; neither setter can count on finding the minimum below the maximum.
    static int setComponentShapeEllipseMinAngle(lua_State *state);
    static int getComponentShapeEllipseMinAngle(lua_State *state);
    static int setComponentShapeEllipseMaxAngle(lua_State *state);
    static int getComponentShapeEllipseMaxAngle(lua_State *state);
    static int setComponentOpacityWaveModifier(lua_State *state);
    static int setComponentAspectInvariant(lua_State *state);
    // A yes or no answer has to be pushed as a Lua boolean and not as a number, because Lua takes
    // the number 0 as true and a script's "if" would then pass in both cases.
    static int isComponentAspectInvariant(lua_State *state);
    static int setComponentIgnoredByMouse(lua_State *state);
    static int isComponentIgnoredByMouse(lua_State *state);
    static int setComponentAdjustedToNearestPixels(lua_State *state);
    static int addComponentEventHandler(lua_State *state);
    static int removeComponentEventHandler(lua_State *state);
    static int getComponentScreenSpaceCenter(lua_State *state);
    static int getComponentScreenSpaceBottomLeftCorner(lua_State *state);
    static int getComponentScreenSpaceTopLeftCorner(lua_State *state);
    static int getComponentScreenSpaceBottomRightCorner(lua_State *state);
    static int getComponentScreenSpaceTopRightCorner(lua_State *state);
    // The match entries cover the same five points as the getters above, in the same order: the
    // center, then bottom left, top left, bottom right and top right. A point added to one set
    // needs its partner in the other.
    static int matchComponentScreenSpaceCenter(lua_State *state);
    static int matchComponentScreenSpaceBottomLeftCorner(lua_State *state);
    static int matchComponentScreenSpaceTopLeftCorner(lua_State *state);
    static int matchComponentScreenSpaceBottomRightCorner(lua_State *state);
    static int matchComponentScreenSpaceTopRightCorner(lua_State *state);
    static int setComponentBackgroundImageUVOffset(lua_State *state);
    static int getComponentBackgroundImageUVOffset(lua_State *state);
    static int setComponentBackgroundImageUVScale(lua_State *state);
    static int getComponentBackgroundImageUVScale(lua_State *state);
    static int setComponentBackgroundImageAddressingMode(lua_State *state);
    static int getComponentBackgroundImageAddressingMode(lua_State *state);
    static int setComponentBackgroundImageFilteringMode(lua_State *state);
    static int getComponentBackgroundImageFilteringMode(lua_State *state);
    static int isComponentVisible(lua_State *state);
    static int isComponentActive(lua_State *state);

    // Tags.
    static int getComponentTag(lua_State *state);
    // Tags have getters for the three kinds of object but no setter, so a script cannot rename an
    // existing object through this class.
    static int getActionTag(lua_State *state);
    static int getTimerTag(lua_State *state);

    // Offscreen outputs and containers. The clip-children pair is also the
    // check state, the edit's secure option and the list's single
    // selection: one bit of every component.
    static int enableOffscreenOutput(lua_State *state);
    static int getContainerChildCount(lua_State *state);
    static int getContainerChildAt(lua_State *state);
    // Since the bit is shared, this call is not harmless on other types: on a check it changes the
    // checked state, and on a list the selection mode. A further meaning given to the bit would
    // clash with these.
    static int setContainerClipChildren(lua_State *state);
    static int getContainerClipChildren(lua_State *state);

    // Texts, edits, buttons and checks. One function serves a text
    // property under the names of every kind (a label setter on a button
    // sets the button's text); only the edit cursor entries check the kind.
    static int setLabelText(lua_State *state);
    // Because the text functions are shared between the kinds, a change made here for labels
    // reaches the other kinds too. This is also why no getEditText or setButtonText is declared.
    static int getLabelText(lua_State *state);
    static int setLabelTextHeight(lua_State *state);
    static int getLabelTextHeight(lua_State *state);
    static int setLabelTextLetterSpacing(lua_State *state);
    static int getLabelTextLetterSpacing(lua_State *state);
    static int setLabelTextLineSpacing(lua_State *state);
    static int getLabelTextLineSpacing(lua_State *state);
    static int setLabelTextAlignment(lua_State *state);
    static int getLabelTextAlignment(lua_State *state);
    static int setLabelTextCase(lua_State *state);
    static int getLabelTextCase(lua_State *state);
    static int setLabelTextEncoding(lua_State *state);
    static int getLabelTextEncoding(lua_State *state);
    static int setLabelTextDirection(lua_State *state);
    static int getLabelTextDirection(lua_State *state);
    static int setLabelTextDisplayRange(lua_State *state);
    static int getLabelTextDisplayRange(lua_State *state);
    static int setLabelIcon(lua_State *state);
    static int setLabelFont(lua_State *state);
    static int getLabelFontName(lua_State *state);
    static int enableLabelTextAntialiasing(lua_State *state);
    static int isLabelTextAntialiasingEnabled(lua_State *state);
    static int getLabelTextTotalLineCount(lua_State *state);
    // Edits have a text setter of their own, while reading goes through getLabelText. Both have to
    // agree on where the text is kept.
    static int setEditText(lua_State *state);
    static int setEditTextMaxLength(lua_State *state);
    static int getEditTextMaxLength(lua_State *state);
    static int setEditSecure(lua_State *state);
    // The four cursor entries need the kind check because the handle cannot give it: an edit and a
    // label both come in as kind 5.
    static int setEditCursorPosition(lua_State *state);
    static int getEditCursorPosition(lua_State *state);
    static int getEditTextBeforeCursor(lua_State *state);
    static int getEditTextAfterCursor(lua_State *state);
    static int setCheckIcons(lua_State *state);
    // Action slot A (a button's click, a check's checked) and slot B (a
    // button's clicked, a check's unchecked, an edit's change).
    static int setButtonOnClickAction(lua_State *state);
    // The names for slot A and slot B differ by two letters and the functions have the same type,
    // so a mix-up in a function row would compile without complaint and wire the wrong action.
    static int setButtonOnClickedAction(lua_State *state);
    static int getButtonOnClickAction(lua_State *state);
    static int getButtonOnClickedAction(lua_State *state);

    // HUD sounds and the cursor.
    static int setSoundBank(lua_State *state);
    static int getSoundBankName(lua_State *state);
    static int playSound(lua_State *state);
    static int pauseSound(lua_State *state);
    static int resumeSound(lua_State *state);
    static int stopSound(lua_State *state);
    static int stopAllSounds(lua_State *state);
    static int setSoundVolume(lua_State *state);
    static int getSoundPlaybackProgress(lua_State *state);
    static int isSoundPlaying(lua_State *state);
    static int isSoundPaused(lua_State *state);
    static int getSoundName(lua_State *state);
    static int setCursorVisible(lua_State *state);
    static int setCursorPosition(lua_State *state);
    static int getCursorPosition(lua_State *state);
    static int forceCursorShape(lua_State *state);

    // Movies, render maps, pixel maps and progress bars.
    static int setMovieClip(lua_State *state);
    static int setMovieExternalClip(lua_State *state);
    static int setMovieOnStopAction(lua_State *state);
    static int getMovieBufferingProgress(lua_State *state);
    static int getMoviePlaybackProgress(lua_State *state);
    static int getMoviePlaybackCursor(lua_State *state);
    static int setMovieTransparentColor(lua_State *state);
    static int playMovie(lua_State *state);
    static int pauseMovie(lua_State *state);
    static int stopMovie(lua_State *state);
    static int setRenderMap(lua_State *state);
    static int getRenderMapName(lua_State *state);
    static int setPixelMap(lua_State *state);
    static int getPixelMapName(lua_State *state);
    // The pixel map has two getters, this one and getPixelMapName, where the render map has the
    // name alone.
    static int getPixelMap(lua_State *state);
    static int setProgressValue(lua_State *state);
    static int getProgressValue(lua_State *state);
    static int setProgressType(lua_State *state);
    static int getProgressType(lua_State *state);

    // Lists: items and their cells, columns, selection, appearance and
    // scrolling. Sizes, widths and margins are in percent; the text
    // getters read the fields the label entries share.
    static int getListItemCount(lua_State *state);
    static int addListItem(lua_State *state);
    // Lua works out the limit of a numeric "for" once, before the first round. A script that loops
    // over 5 items counted from 0 and removes one on the way still asks for index 4, so the
    // functions that take an item index have to cope with one that is past the end.
    static int removeListItemAt(lua_State *state);
    static int selectListItemAt(lua_State *state);
    static int enableListItemSelectionAt(lua_State *state);
    static int removeListAllItems(lua_State *state);
    static int selectListAllItems(lua_State *state);
    static int getListItemTextAt(lua_State *state);
    static int getListItemIconAt(lua_State *state);
    static int getListItemChildAt(lua_State *state);
    static int setListItemTextAt(lua_State *state);
    static int setListItemIconAt(lua_State *state);
    static int setListItemChildAt(lua_State *state);
    static int setListItemsHeight(lua_State *state);
    static int getListItemsHeight(lua_State *state);
    static int setListItemsBackgroundImage(lua_State *state);
    static int getListItemsBackgroundImageName(lua_State *state);
    // This setter has no getter under its own name; colors are read back through the odd and even
    // getters below.
    static int setListItemsBackgroundColor(lua_State *state);
    static int setListItemsBackgroundColorOdd(lua_State *state);
    static int getListItemsBackgroundColorOdd(lua_State *state);
    static int setListItemsBackgroundColorEven(lua_State *state);
    static int getListItemsBackgroundColorEven(lua_State *state);
    static int setListItemsBackgroundImageSelected(lua_State *state);
    static int getListItemsBackgroundImageSelectedName(lua_State *state);
    static int setListItemsBackgroundColorSelected(lua_State *state);
    static int getListItemsBackgroundColorSelected(lua_State *state);
    static int setListItemsForegroundColorSelected(lua_State *state);
    static int getListItemsForegroundColorSelected(lua_State *state);
    static int setListTextLeftMargin(lua_State *state);
    static int getListTextLeftMargin(lua_State *state);
    static int setListTextRightMargin(lua_State *state);
    static int getListTextRightMargin(lua_State *state);
    // The six list text setters from here to the direction have no getters beside them, as reading
    // goes through the label functions. If a field moves on the setting side, the label getters
    // have to follow.
    static int setListTextHeight(lua_State *state);
    static int setListTextLetterSpacing(lua_State *state);
    static int setListTextLineSpacing(lua_State *state);
    static int setListTextCase(lua_State *state);
    static int setListTextEncoding(lua_State *state);
    static int setListTextDirection(lua_State *state);
    static int setListIconsHeight(lua_State *state);
    static int getListColumnCount(lua_State *state);
    static int addListColumn(lua_State *state);
    static int removeListColumnAt(lua_State *state);
    static int setListColumnTextAlignmentAt(lua_State *state);
    static int setListColumnWidthAt(lua_State *state);
    static int getListColumnWidthAt(lua_State *state);
    static int enableListSelection(lua_State *state);
    // This is a switch apart from single selection itself, which has no function of its own here
    // because it is the clip-children bit.
    static int enableListSingleSelectionToggling(lua_State *state);
    static int enableListSmoothScrolling(lua_State *state);
    static int enableListFingerScrolling(lua_State *state);
    static int enableListMouseWheelHandling(lua_State *state);
    static int getListSelectedItemCount(lua_State *state);
    // The index counts through the selected items and goes with getListSelectedItemCount. It is
    // not a position in the whole list.
    static int getListSelectedItemAt(lua_State *state);
    static int setListFingerScrollingInertia(lua_State *state);
    static int getListFingerScrollingInertia(lua_State *state);
    static int setListVerticalScrollPos(lua_State *state);
    static int getListVerticalScrollPos(lua_State *state);
    // From here to the arrow images the scroll bar's appearance can be set but not read; the
    // scroll position and the finger inertia above do have getters.
    static int setListVerticalScrollBarWidth(lua_State *state);
    static int setListVerticalScrollBarArrowHeight(lua_State *state);
    static int setListScrollBarBackgroundColor(lua_State *state);
    static int setListScrollBarForegroundColor(lua_State *state);
    static int setListScrollBarArrowColor(lua_State *state);
    static int setListScrollBarBackgroundImages(lua_State *state);
    static int setListScrollBarForegroundImages(lua_State *state);
    static int setListScrollBarArrowImages(lua_State *state);
    static int setListOnSelectionChangedAction(lua_State *state);
    // Sliders, action commands, action and timer control, the cursor, the
    // focus, modal mode and the default click actions.
    static int setSliderType(lua_State *state);
    static int getSliderType(lua_State *state);
    // Range and value are set by separate calls, so a range can be narrowed under a value already
    // there: with the value at 80, going from 0..100 to 0..50 leaves the 80 outside. Code on both
    // sides has to reckon with that.
    static int setSliderRange(lua_State *state);
    static int getSliderRange(lua_State *state);
    static int setSliderValue(lua_State *state);
    static int getSliderValue(lua_State *state);
    static int setSliderThumbImage(lua_State *state);
    static int setSliderOnChangedAction(lua_State *state);
    // A command is built over several calls: begin, one push for an argument, then end. The
    // half-built command has to live outside this class, which has no data, and a script error
    // between the calls can leave it without its end.
    static int beginActionCommand(lua_State *state);
    static int pushActionCommandArgument(lua_State *state);
    static int pushActionCommandRuntimeArgument(lua_State *state);
    static int endActionCommand(lua_State *state);
    static int setTimerOnTickAction(lua_State *state);
    static int setTimerTickTime(lua_State *state);
    static int startTimer(lua_State *state);
    static int stopTimer(lua_State *state);
    static int callAction(lua_State *state);
    static int stopAction(lua_State *state);
    static int pauseAction(lua_State *state);
    static int resumeAction(lua_State *state);
    static int finishAction(lua_State *state);
    static int isActionRunning(lua_State *state);
    static int isActionPaused(lua_State *state);
    // Stop, pause, resume and finish exist for one action and for all of them, but calling does
    // not: an action is started one at a time.
    static int stopAllActions(lua_State *state);
    static int pauseAllActions(lua_State *state);
    static int resumeAllActions(lua_State *state);
    static int finishAllActions(lua_State *state);
    // The cursor may be over nothing and the focus may be nowhere, so these lookups need an answer
    // for "none". Nil serves for that in Lua, as it fails an "if", while a bare handle number of 0
    // would pass it.
    static int getUnderCursorComponent(lua_State *state);
    static int getUnderCursorListItem(lua_State *state);
    static int getFocusedComponent(lua_State *state);
    static int enterModalMode(lua_State *state);
    static int leaveModalMode(lua_State *state);
    static int getComponentAtPoint(lua_State *state);
    static int setDefaultOnClickAction(lua_State *state);
    static int setDefaultOnClickedAction(lua_State *state);

    // The entries kept for old scripts: they do nothing and push nothing.
    static int setDefaultOnKeyUpAction(lua_State *state);
};

} // namespace Tovarin::EngineCore
