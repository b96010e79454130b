/*
 * Pins the script package named hud against two hand-written tables, one of functions and one of
 * constants, so that a moved, renamed or reflagged entry makes a test fail. Both tests fetch the
 * package through AIScriptAPI_HUD::GetPackage and only read it, so neither depends on the other
 * having run. Functions are looked up by an explicit index because the table has gaps, and rows
 * missing from the expected list must be empty. Constants have no gaps and are compared position
 * by position. No script is run here: function pointers are tested for presence and for sharing,
 * never called.
 */
#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "scriptapi/lua/ScriptAPIPackage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace AIScriptAPI_HUDTableTests {

using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::ScriptAPIConstant;
using Tovarin::EngineCore::ScriptAPIFunction;
using Tovarin::EngineCore::ScriptAPIPackage;

namespace {

// One filled row of the function table. The entries are initialised by position, and four of the
// members are plain strings, so swapping two texts, such as parameters and results, still compiles
// and only shows up as a failing comparison.
struct ExpectedFunction
{
    // The row's place in the package, written out because the list skips open rows: it jumps from
    // 24 to 41, and from 115 to 163. It serves as the lookup key, so the order of the entries in
    // the list does not matter.
    uint32_t iIndex;
    char const *pName;
    // Compared as exact text, including the comma and space between names, so even a change of
    // spelling in the parameter list fails the test. A function without parameters has an empty
    // string here, not null.
    char const *pParameters;
    // Several results are listed in one string, as in "nPosX, nPosY" for row 50. A function that
    // returns nothing has an empty string.
    char const *pResults;
    // Is 1 for rows 0, 15 and 350 to 364, and 0 for the rest of the list.
    uint32_t iFlags;
    // Independent of iFlags: rows 354 to 362 carry flag 1 with an empty note, while 350 to 353
    // carry the same flag with "Deprecated".
    char const *pNote;
};

// The rows the package fills so far, as scripts and the documentation know
// them; every other row of the 365 is open.
ExpectedFunction const kFunctions[] = {
    {0, "checkValidity", "hUser", "bOK", 1, ""},
    {1, "newTemplateInstance", "hUser, sTemplate, sPrefix", "bOK", 0, ""},
    {2, "destroyTemplateInstance", "hUser, sPrefix", "", 0, ""},
    {3, "newComponent", "hUser, kType, sOptionalTag", "hComponent", 0, ""},
    {4, "newAction", "hUser, sOptionalTag", "hAction", 0, ""},
    {5, "newTimer", "hUser, sOptionalTag", "hTimer", 0, ""},
    {6, "destroyComponent", "hComponent", "", 0, ""},
    {7, "destroyAction", "hAction", "", 0, ""},
    {8, "destroyTimer", "hTimer", "", 0, ""},
    {9, "getComponentCount", "hUser", "nCount", 0, ""},
    {10, "getActionCount", "hUser", "nCount", 0, ""},
    {11, "getTimerCount", "hUser", "nCount", 0, ""},
    {12, "getComponentAt", "hUser, nIndex", "hComponent", 0, ""},
    {13, "getActionAt", "hUser, nIndex", "hAction", 0, ""},
    {14, "getTimerAt", "hUser, nIndex", "hTimer", 0, ""},
    {15, "setInitialAction", "hUser, hAction", "", 1, ""},
    {16, "setDefaultFont", "hUser, sFont", "bOK", 0, ""},
    {17, "getDefaultFontName", "hUser", "sFont", 0, ""},
    {18, "setDefaultTextShadowColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 0, ""},
    {19, "getDefaultTextShadowColor", "hUser", "nRed, nGreen, nBlue, nAlpha", 0, ""},
    {20, "getComponent", "hUser, sTag", "hComponent", 0, ""},
    {21, "getAction", "hUser, sTag", "hAction", 0, ""},
    {22, "getTimer", "hUser, sTag", "hTimer", 0, ""},
    {23, "setFocus", "hComponent", "bOK", 0, ""},
    {24, "killFocus", "hUser", "bOK", 0, ""},
    {41, "getComponentType", "hComponent", "kType", 0, ""},
    {42, "setComponentZOrder", "hComponent, nZOrder", "", 0, ""},
    {43, "getComponentZOrder", "hComponent", "nZOrder", 0, ""},
    {44, "setComponentContainer", "hComponent, hContainer", "bOK", 0, ""},
    {45, "getComponentContainer", "hComponent", "hContainer", 0, ""},
    {46, "setComponentOrigin", "hComponent, kOrigin", "", 0, ""},
    {47, "getComponentOrigin", "hComponent", "kOrigin", 0, ""},
    {48, "setComponentOffscreenOutput", "hComponent, sRenderMap", "bOK", 0, ""},
    {49, "setComponentPosition", "hComponent, nPosX, nPosY", "", 0, ""},
    {50, "getComponentPosition", "hComponent", "nPosX, nPosY", 0, ""},
    {51, "setComponentSize", "hComponent, nSizeX, nSizeY", "", 0, ""},
    {52, "getComponentSize", "hComponent", "nSizeX, nSizeY", 0, ""},
    {53, "setComponentRotation", "hComponent, nAngle", "", 0, ""},
    {54, "getComponentRotation", "hComponent", "nAngle", 0, ""},
    {55, "setComponentOpacity", "hComponent, nOpacity", "", 0, ""},
    {56, "getComponentOpacity", "hComponent", "nOpacity", 0, ""},
    {57, "setComponentVisible", "hComponent, bVisible", "", 0, ""},
    {58, "setComponentActive", "hComponent, bActive", "", 0, ""},
    {59, "setComponentBackgroundImage", "hComponent, sImageName", "bOK", 0, ""},
    {60, "getComponentBackgroundImageName", "hComponent", "sImageName", 0, ""},
    {61, "setComponentBackgroundColor", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0, ""},
    {62, "getComponentBackgroundColor", "hComponent", "nRed, nGreen, nBlue, nAlpha", 0, ""},
    {63, "setComponentForegroundColor", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0, ""},
    {64, "getComponentForegroundColor", "hComponent", "nRed, nGreen, nBlue, nAlpha", 0, ""},
    {65, "setComponentBorderColor", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0, ""},
    {66, "getComponentBorderColor", "hComponent", "nRed, nGreen, nBlue, nAlpha", 0, ""},
    {67, "setComponentFillMode", "hComponent, kFillMode", "", 0, ""},
    {68, "getComponentFillMode", "hComponent", "kFillMode", 0, ""},
    {69, "setComponentBlendMode", "hComponent, kBlendMode", "", 0, ""},
    {70, "getComponentBlendMode", "hComponent", "kBlendMode", 0, ""},
    {71, "setComponentShapeType", "hComponent, kShapeType", "", 0, ""},
    {72, "getComponentShapeType", "hComponent", "kShapeType", 0, ""},
    {73, "setComponentShapeRoundRectangleCornerRadius", "hComponent, nRadius", "", 0, ""},
    {74, "getComponentShapeRoundRectangleCornerRadius", "hComponent", "nRadius", 0, ""},
    {75, "setComponentShapeEllipseMinAngle", "hComponent, nAngle", "", 0, ""},
    {76, "getComponentShapeEllipseMinAngle", "hComponent", "nAngle", 0, ""},
    {77, "setComponentShapeEllipseMaxAngle", "hComponent, nAngle", "", 0, ""},
    {78, "getComponentShapeEllipseMaxAngle", "hComponent", "nAngle", 0, ""},
    {79, "setComponentOpacityWaveModifier",
     "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", 0, ""},
    {80, "setComponentAspectInvariant", "hComponent, bInvariant", "", 0, ""},
    {81, "isComponentAspectInvariant", "hComponent", "bInvariant", 0, ""},
    {82, "setComponentIgnoredByMouse", "hComponent, bIgnored", "", 0, ""},
    {83, "isComponentIgnoredByMouse", "hComponent", "bIgnored", 0, ""},
    {84, "setComponentAdjustedToNearestPixels", "hComponent, bAdjusted", "", 0, ""},
    {85, "addComponentEventHandler", "hComponent, kEventType, hAction", "", 0, ""},
    {86, "removeComponentEventHandler", "hComponent, kEventType", "", 0, ""},
    {87, "getComponentScreenSpaceCenter", "hComponent", "x, y", 0, ""},
    {88, "getComponentScreenSpaceBottomLeftCorner", "hComponent", "x, y", 0, ""},
    {89, "getComponentScreenSpaceTopLeftCorner", "hComponent", "x, y", 0, ""},
    {90, "getComponentScreenSpaceBottomRightCorner", "hComponent", "x, y", 0, ""},
    {91, "getComponentScreenSpaceTopRightCorner", "hComponent", "x, y", 0, ""},
    {92, "matchComponentScreenSpaceCenter", "hComponent, hOtherComponent", "", 0, ""},
    {93, "matchComponentScreenSpaceBottomLeftCorner", "hComponent, hOtherComponent", "", 0, ""},
    {94, "matchComponentScreenSpaceTopLeftCorner", "hComponent, hOtherComponent", "", 0, ""},
    {95, "matchComponentScreenSpaceBottomRightCorner", "hComponent, hOtherComponent", "", 0, ""},
    {96, "matchComponentScreenSpaceTopRightCorner", "hComponent, hOtherComponent", "", 0, ""},
    {97, "setComponentBackgroundImageUVOffset", "hComponent, nOffsetU, nOffsetV", "", 0, ""},
    {98, "getComponentBackgroundImageUVOffset", "hComponent", "nOffsetU, nOffsetV", 0, ""},
    {99, "setComponentBackgroundImageUVScale", "hComponent, nScaleU, nScaleV", "", 0, ""},
    {100, "getComponentBackgroundImageUVScale", "hComponent", "nScaleU, nScaleV", 0, ""},
    {101, "setComponentBackgroundImageAddressingMode", "hComponent, kAddressingModeU, kAddressingModeV", "",
     0, ""},
    {102, "getComponentBackgroundImageAddressingMode", "hComponent", "kAddressingModeU, kAddressingModeV", 0,
     ""},
    {103, "setComponentBackgroundImageFilteringMode", "hComponent, kFilteringMode", "", 0, ""},
    {104, "getComponentBackgroundImageFilteringMode", "hComponent", "kFilteringMode", 0, ""},
    {105, "isComponentVisible", "hComponent", "bVisible", 0, ""},
    {106, "isComponentActive", "hComponent", "bActive", 0, ""},
    {107, "getComponentTag", "hComponent", "sTag", 0, ""},
    {108, "getActionTag", "hAction", "sTag", 0, ""},
    {109, "getTimerTag", "hTimer", "sTag", 0, ""},
    {110, "enableOffscreenOutput", "hUser, sRenderMap, bEnabled", "bOK", 0, ""},
    {111, "getContainerChildCount", "hComponent", "nCount", 0, ""},
    {112, "getContainerChildAt", "hComponent, nIndex", "hComponent", 0, ""},
    {113, "setContainerClipChildren", "hComponent, bClip", "", 0, ""},
    {114, "getContainerClipChildren", "hComponent", "bClip", 0, ""},
    {115, "setLabelText", "hComponent, sText", "", 0, ""},
    {163, "isEditSecure", "hComponent", "bSecure", 0, ""},
    {192, "getCheckState", "hComponent", "bChecked", 0, ""},
    {193, "setCheckState", "hComponent, bChecked", "", 0, ""},
    {297, "enableListSingleSelection", "hComponent, bEnable", "", 0, ""},
    {317, "setSliderType", "hComponent, kType", "", 0, ""},
    {318, "getSliderType", "hComponent", "kType", 0, ""},
    {319, "setSliderRange", "hComponent, nRangeMin, nRangeMax", "", 0, ""},
    {320, "getSliderRange", "hComponent", "nRangeMin, nRangeMax", 0, ""},
    {321, "setSliderValue", "hComponent, nValue", "", 0, ""},
    {322, "getSliderValue", "hComponent", "nValue", 0, ""},
    {323, "setSliderThumbImage", "hComponent, sImageName", "bOK", 0, ""},
    {324, "setSliderOnChangedAction", "hComponent, hAction", "", 0, ""},
    {325, "beginActionCommand", "hAction, kCommandType", "", 0, ""},
    {326, "pushActionCommandArgument", "hAction, vArgument", "", 0, ""},
    {327, "pushActionCommandRuntimeArgument", "hAction, kRuntimeArgument", "", 0, ""},
    {328, "endActionCommand", "hAction", "", 0, ""},
    {329, "setTimerOnTickAction", "hTimer, hAction", "", 0, ""},
    {330, "setTimerTickTime", "hTimer, nTime", "", 0, ""},
    {331, "startTimer", "hTimer", "", 0, ""},
    {332, "stopTimer", "hTimer", "", 0, ""},
    {333, "callAction", "hUser, sActionTag, ...", "bOK", 0, ""},
    {334, "stopAction", "hUser, sActionTag", "", 0, ""},
    {335, "pauseAction", "hUser, sActionTag", "", 0, ""},
    {336, "resumeAction", "hUser, sActionTag", "", 0, ""},
    {337, "finishAction", "hUser, sActionTag", "", 0, ""},
    {338, "isActionRunning", "hUser, sActionTag", "bRunning", 0, ""},
    {339, "isActionPaused", "hUser, sActionTag", "bPaused", 0, ""},
    {340, "stopAllActions", "hUser", "", 0, ""},
    {341, "pauseAllActions", "hUser", "", 0, ""},
    {342, "resumeAllActions", "hUser", "", 0, ""},
    {343, "finishAllActions", "hUser", "", 0, ""},
    {344, "getUnderCursorComponent", "hUser", "hComponent", 0, ""},
    {345, "getUnderCursorListItem", "hUser", "nIndex", 0, ""},
    {346, "getFocusedComponent", "hUser", "hComponent", 0, ""},
    {347, "enterModalMode", "hComponent", "bOK", 0, ""},
    {348, "leaveModalMode", "hComponent", "", 0, ""},
    {349, "getComponentAtPoint", "hUser, nPointX, nPointY", "hComponent", 0, ""},
    {350, "setDefaultOnClickAction", "", "", 1, "Deprecated"},
    {351, "setDefaultOnClickedAction", "", "", 1, "Deprecated"},
    {352, "setDefaultOnKeyUpAction", "", "", 1, "Deprecated"},
    {353, "setDefaultOnKeyDownAction", "", "", 1, "Deprecated"},
    {354, "setDefaultHilightedBackgroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {355, "setDefaultHilightedForegroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {356, "setDefaultHilightedBorderColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {357, "setDefaultFocusedBackgroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {358, "setDefaultFocusedForegroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {359, "setDefaultFocusedBorderColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {360, "setDefaultClickedBackgroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {361, "setDefaultClickedForegroundColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {362, "setDefaultClickedBorderColor", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1, ""},
    {363, "setComponentPositionUnits", "", "", 1, "Not already available"},
    {364, "setComponentSizeUnits", "", "", 1, "Not already available"},
};

// One constant of the package. Unlike ExpectedFunction it holds no index: its position in
// kConstants is the position it must have in the package.
struct ExpectedConstant
{
    char const *pName;
    // Not a unique key. Three names share the value 3 among the command types, two share 23, and
    // separate families such as kAlign and kOrigin both start at 0. A check by value alone could
    // therefore not tell the entries apart.
    int iValue;
    // Belongs to the name and not to the value: kCommandTypeSendMetaEventToUser and
    // kCommandTypeSendEventToUser are both 23, yet the first has flag 1 and the second 0.
    uint32_t iFlags;
};

// The order is part of what is tested, and it does not follow the values: kAddressingModeClamp (1)
// stands before kAddressingModeRepeat (0), and kCursorShapeNone (1) before kCursorShapeDefault
// (0). Values also skip, as the component types go from 8 to 11 and from 12 to 14. Sorting the
// list or closing such a gap would make the comparison fail. A constant inserted in the middle
// shifts all later ones, so it must go in at the same place here and in the package, and both
// expected counts of 181 must grow with it.
ExpectedConstant const kConstants[] = {
    {"kComponentTypeContainer", 1, 0},
    {"kComponentTypeButton", 2, 0},
    {"kComponentTypeList", 3, 0},
    {"kComponentTypeLabel", 4, 0},
    {"kComponentTypePicture", 5, 0},
    {"kComponentTypeEdit", 6, 0},
    {"kComponentTypeMovie", 7, 0},
    {"kComponentTypeProgress", 8, 0},
    {"kComponentTypeSlider", 11, 0},
    {"kComponentTypeRenderMap", 12, 0},
    {"kComponentTypePixelMap", 14, 0},
    {"kComponentTypeCheck", 15, 0},
    {"kAddressingModeClamp", 1, 0},
    {"kAddressingModeRepeat", 0, 0},
    {"kFilteringModeNearestNoMipmaps", 3, 0},
    {"kFilteringModeBilinearNoMipmaps", 4, 0},
    {"kEventTypeKeyUp", 1, 1},
    {"kEventTypeKeyDown", 2, 1},
    {"kEventTypeKeyRight", 3, 1},
    {"kEventTypeKeyLeft", 4, 1},
    {"kEventTypeMouseEnter", 5, 0},
    {"kEventTypeMouseLeave", 6, 0},
    {"kEventTypeGainFocus", 7, 0},
    {"kEventTypeLooseFocus", 8, 0},
    {"kCommandTypeSetViewMode", 1, 1},
    {"kCommandTypeCallAction", 2, 0},
    {"kCommandTypeSendMetaEvent", 3, 1},
    {"kCommandTypeSendMetaEventToObject", 3, 1},
    {"kCommandTypeSendEventToObject", 3, 1},
    {"kCommandTypeSetVisible", 4, 0},
    {"kCommandTypeSetActive", 5, 0},
    {"kCommandTypeSetFocus", 6, 0},
    {"kCommandTypeSetPosition", 7, 0},
    {"kCommandTypeSetSize", 8, 0},
    {"kCommandTypeSetOpacity", 9, 0},
    {"kCommandTypeInterpolatePosition", 10, 0},
    {"kCommandTypeInterpolateSize", 11, 0},
    {"kCommandTypeInterpolateOpacity", 12, 0},
    {"kCommandTypeSleep", 13, 0},
    {"kCommandTypeSetCursorVisible", 14, 0},
    {"kCommandTypeStartTimer", 15, 0},
    {"kCommandTypePauseTimer", 16, 0},
    {"kCommandTypeStopTimer", 17, 0},
    {"kCommandTypeSetCursorPosition", 18, 0},
    {"kCommandTypePlayMovie", 19, 0},
    {"kCommandTypePauseMovie", 20, 0},
    {"kCommandTypeStopMovie", 21, 0},
    {"kCommandTypeInterpolateProgressValue", 22, 0},
    {"kCommandTypeSendMetaEventToUser", 23, 1},
    {"kCommandTypeSendEventToUser", 23, 0},
    {"kCommandTypeStopAction", 24, 0},
    {"kCommandTypePlaySound", 25, 0},
    {"kCommandTypeSetBackgroundColor", 26, 0},
    {"kCommandTypeSetForegroundColor", 27, 0},
    {"kCommandTypeSetBorderColor", 28, 0},
    {"kCommandTypeSetLabelText", 29, 0},
    {"kCommandTypeSetBackgroundImage", 30, 0},
    {"kCommandTypeInterpolateBackgroundColor", 31, 0},
    {"kCommandTypeInterpolateForegroundColor", 32, 0},
    {"kCommandTypeInterpolateBorderColor", 33, 0},
    {"kCommandTypeSetButtonText", 34, 0},
    {"kCommandTypeSetEditText", 35, 0},
    {"kCommandTypeEnterModalMode", 36, 0},
    {"kCommandTypeLeaveModalMode", 37, 0},
    {"kCommandTypeSetCheckText", 38, 0},
    {"kCommandTypeSetCheckState", 39, 0},
    {"kCommandTypeMatchScreenSpaceCenter", 40, 0},
    {"kCommandTypeMatchScreenSpaceBottomLeftCorner", 41, 0},
    {"kCommandTypeMatchScreenSpaceTopLeftCorner", 42, 0},
    {"kCommandTypeMatchScreenSpaceBottomRightCorner", 43, 0},
    {"kCommandTypeMatchScreenSpaceTopRightCorner", 44, 0},
    {"kCommandTypeInterpolateWidth", 45, 0},
    {"kCommandTypeInterpolateHeight", 46, 0},
    {"kCommandTypeSetWidth", 47, 0},
    {"kCommandTypeSetHeight", 48, 0},
    {"kCommandTypeMatchScreenSpaceWidth", 49, 0},
    {"kCommandTypeMatchScreenSpaceHeight", 50, 0},
    {"kCommandTypeCopyEditTextToRegister", 51, 0},
    {"kCommandTypeCopyTagToRegister", 52, 0},
    {"kCommandTypeCopyCheckStateToRegister", 53, 0},
    {"kCommandTypeCopyListItemTextToRegister", 54, 0},
    {"kCommandTypeCopyListLastSelectedItemToRegister", 55, 0},
    {"kCommandTypeCopyProgressValueToRegister", 56, 0},
    {"kCommandTypeCopySliderValueToRegister", 57, 0},
    {"kCommandTypeSetRotation", 58, 0},
    {"kCommandTypeInterpolateRotation", 59, 0},
    {"kCommandTypeSetBackgroundImageUVOffset", 60, 0},
    {"kCommandTypeSetBackgroundImageUVScale", 61, 0},
    {"kCommandTypeStopSound", 62, 0},
    {"kCommandTypePauseSound", 63, 0},
    {"kCommandTypeResumeSound", 64, 0},
    {"kCommandTypePlaySoundLoop", 65, 0},
    {"kCommandTypeRotate", 66, 0},
    {"kCommandTypeRestart", 67, 0},
    {"kCommandTypeFinishAction", 68, 0},
    {"kInterpolatorTypeLinear", 1, 0},
    {"kInterpolatorTypePower2", 2, 0},
    {"kInterpolatorTypePower3", 3, 0},
    {"kInterpolatorTypePower4", 4, 0},
    {"kInterpolatorTypeRoot2", 5, 0},
    {"kInterpolatorTypeRoot3", 6, 0},
    {"kInterpolatorTypeRoot4", 7, 0},
    {"kInterpolatorTypeSpring1", 8, 0},
    {"kInterpolatorTypeSpring2", 9, 0},
    {"kInterpolatorTypeSpring3", 10, 0},
    {"kInterpolatorTypeSpring4", 11, 0},
    {"kInterpolatorTypeSpring5", 12, 0},
    {"kInterpolatorTypeSpring6", 13, 0},
    {"kRuntimeValueLastClickedZoneObject", 1, 1},
    {"kRuntimeValueLastClickedZoneID", 2, 1},
    {"kRuntimeValueLastClickedScreenPointX", 3, 1},
    {"kRuntimeValueLastClickedScreenPointY", 4, 1},
    {"kRuntimeValueCurrentUserMainObject", 5, 1},
    {"kRuntimeValueCurrentUserMainCamera", 6, 0},
    {"kRuntimeValueCallArgument0", 7, 0},
    {"kRuntimeValueCallArgument1", 8, 0},
    {"kRuntimeValueCallArgument2", 9, 0},
    {"kRuntimeValueCallArgument3", 10, 0},
    {"kRuntimeValueCurrentCursorScreenPointX", 11, 1},
    {"kRuntimeValueCurrentCursorScreenPointY", 12, 1},
    {"kRuntimeValueCurrentUser", 13, 0},
    {"kRuntimeValueRegister0", 14, 0},
    {"kRuntimeValueRegister1", 15, 0},
    {"kRuntimeValueRegister2", 16, 0},
    {"kRuntimeValueRegister3", 17, 0},
    {"kFillModeSolid", 0, 0},
    {"kFillModeHorizontalGradient", 1, 1},
    {"kFillModeVerticalGradient", 2, 1},
    {"kBlendModeDefault", 0, 0},
    {"kBlendModeModulate", 1, 0},
    {"kBlendModeAdd", 2, 0},
    {"kShapeTypeRectangle", 0, 0},
    {"kShapeTypeRoundRectangle", 1, 0},
    {"kShapeTypeEllipsoid", 2, 0},
    {"kUnitTypePercents", 0, 1},
    {"kUnitTypePixels", 1, 1},
    {"kKeyUp", 0, 0},
    {"kKeyDown", 1, 0},
    {"kKeyRight", 2, 0},
    {"kKeyLeft", 3, 0},
    {"kAlignCenter", 0, 0},
    {"kAlignLeft", 1, 0},
    {"kAlignRight", 2, 0},
    {"kAlignJustify", 3, 0},
    {"kAlignTop", 4, 0},
    {"kCaseVariable", 0, 0},
    {"kCaseFixed", 1, 0},
    {"kEncodingASCII", 0, 0},
    {"kEncodingUTF8", 1, 0},
    {"kDirectionLeftToRight", 0, 0},
    {"kDirectionRightToLeft", 1, 0},
    {"kOriginCenter", 0, 0},
    {"kOriginLeft", 1, 0},
    {"kOriginRight", 2, 0},
    {"kOriginTop", 3, 0},
    {"kOriginBottom", 4, 0},
    {"kOriginTopLeft", 5, 0},
    {"kOriginTopRight", 6, 0},
    {"kOriginBottomLeft", 7, 0},
    {"kOriginBottomRight", 8, 0},
    {"kProgressTypeLeftToRight", 0, 0},
    {"kProgressTypeRightToLeft", 1, 0},
    {"kProgressTypeBottomToTop", 2, 0},
    {"kProgressTypeTopToBottom", 3, 0},
    {"kSliderTypeLeftToRight", 0, 0},
    {"kSliderTypeRightToLeft", 1, 0},
    {"kSliderTypeBottomToTop", 2, 0},
    {"kSliderTypeTopToBottom", 3, 0},
    {"kWaveTypeConstant", 0, 0},
    {"kWaveTypeSinus", 1, 0},
    {"kWaveTypeTriangle", 2, 0},
    {"kWaveTypeSquare", 3, 0},
    {"kWaveTypeSawtooth", 4, 0},
    {"kWaveTypeSawtoothInv", 5, 0},
    {"kWaveTypeSinusNoise", 6, 0},
    {"kCursorShapeNone", 1, 0},
    {"kCursorShapeDefault", 0, 0},
    {"kCursorShapeHandPointing", 2, 0},
    {"kCursorShapeWaiting", 6, 0},
    {"kCursorShapeCross", 5, 0},
    {"kCursorShapeIBeam", 7, 0},
};

} // namespace

// Works in three passes: the expected rows are compared field by field, then the rows not listed
// are required to be empty, and finally function pointers are compared with each other to fix
// which rows share an implementation. Filling an open row in the package therefore needs a new
// entry in kFunctions, or the second pass fails.
TEST(HUDPackageTable, RowsKeepTheirPlacesNamesTextsAndFlags)
{
    ScriptAPIPackage &package = AIScriptAPI_HUD::GetPackage();
    EXPECT_STREQ(package.GetName(), "hud");
    // The count covers open rows too, so filling one leaves it at 365. It is an ASSERT because the
    // lookups below rely on it: the highest expected index is 364, the last row of a table of this
    // size.
    ASSERT_EQ(package.GetFunctionCount(), 365u);

    // Collects the indices seen in the first pass so that the second can tell listed rows from
    // open ones.
    std::set<uint32_t> filled;
    for (ExpectedFunction const &e : kFunctions) {
        filled.insert(e.iIndex);
        // Looks the row up by its stated index and not by a running counter, which would go wrong
        // at the first gap: the entry after row 24 is row 41, not 25.
        ScriptAPIFunction const *row = package.GetFunctionAt(e.iIndex);
        ASSERT_NE(row, nullptr);
        // An open row exists but has a null name, so a listed function that the package has not
        // filled is caught here. The ASSERT ends the test at that row instead of going on to the
        // field checks below. The index is printed because there is no actual name to show.
        ASSERT_NE(row->pName, nullptr) << e.iIndex;
        EXPECT_STREQ(row->pName, e.pName) << e.iIndex;
        // Only presence is checked for each row. Which function it is matters just for the shared
        // rows, compared at the end of the test.
        EXPECT_NE(row->pFunction, nullptr) << e.pName;
        // EXPECT_STREQ treats a null pointer and an empty string as different. A row without
        // parameters, results or note must therefore hold "" in the package, as row 350 does for
        // its parameters and results; leaving the pointer null would fail.
        EXPECT_STREQ(row->pParameters, e.pParameters) << e.pName;
        EXPECT_STREQ(row->pResults, e.pResults) << e.pName;
        EXPECT_STREQ(row->pNote, e.pNote) << e.pName;
        // Compares the whole value, so an additional bit set in the package fails as well as a
        // missing one.
        EXPECT_EQ(row->iFlags, e.iFlags) << e.pName;
    }
    // Walks the whole table, so a function added to the package without an expected entry cannot
    // pass unnoticed. With the present list this checks the ranges 25 to 40, 116 to 162, 164 to
    // 191, 194 to 296 and 298 to 316.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        if (filled.count(i) != 0)
            continue;
        // Both pointers of an open row must be null, which catches a half-filled row: a name
        // without a function, or a function without a name. GetFunctionAt must still return a row
        // here, since the result is dereferenced directly.
        EXPECT_EQ(package.GetFunctionAt(i)->pName, nullptr) << i;
        EXPECT_EQ(package.GetFunctionAt(i)->pFunction, nullptr) << i;
    }

    // One bit of every component: clipping, a check's state, an edit's
    // secure entry and a list's single selection share their functions; the
    // entries without effect share one.
    auto function = [&](uint32_t index) { return package.GetFunctionAt(index)->pFunction; };
    // Row 114, getContainerClipChildren, is the reference for the readers: isEditSecure (163) and
    // getCheckState (192) must hold the very same pointer. A change to that one function therefore
    // changes all three script calls.
    EXPECT_EQ(function(163), function(114));
    EXPECT_EQ(function(192), function(114));
    // Row 113, setContainerClipChildren, is the reference for the writers, shared with
    // setCheckState (193) and enableListSingleSelection (297). Giving one of them behaviour of its
    // own means a separate function, and then its line here has to change too.
    EXPECT_EQ(function(193), function(113));
    EXPECT_EQ(function(297), function(113));
    // Starts at 353 because 352 is the row compared against. The rows share a function although
    // their texts differ: 353 lists no parameters, while 354 to 362 list a user and four colour
    // values.
    for (uint32_t i = 353; i <= 364; ++i)
        EXPECT_EQ(function(i), function(352)) << i;
    // Keeps the two groups apart. If the reader and the writer were the same function, all the
    // equalities above would still hold, so only this line would notice.
    EXPECT_NE(function(113), function(114));
}

// Compares the two lists index by index. A constant that is missing or out of place shows up as a
// run of name mismatches from that index on, and the first one reported marks the spot.
TEST(HUDPackageTable, ConstantsInOrderWithTheirValuesAndFlags)
{
    ScriptAPIPackage &package = AIScriptAPI_HUD::GetPackage();
    // Must stop the test on failure, since this count bounds the loop that also indexes
    // kConstants. A package with 182 constants would otherwise read past the end of the expected
    // array.
    ASSERT_EQ(package.GetConstantCount(), 181u);
    // Checks the expected list itself, the other half of the bound: an entry dropped from
    // kConstants would leave the last index, 180, outside the array.
    ASSERT_EQ(sizeof(kConstants) / sizeof(kConstants[0]), 181u);
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        ScriptAPIConstant const *c = package.GetConstantAt(i);
        // Prints the index, because the name is the very thing in doubt here; the checks below
        // print the package's own name for the constant.
        EXPECT_STREQ(c->pName, kConstants[i].pName) << i;
        // A constant carries a kind besides its value, and fNumber is the field that goes with the
        // number kind, so the kind is checked as well as the value.
        EXPECT_EQ(c->iKind, ScriptAPIConstant::eKindNumber) << c->pName;
        // The package keeps the value as a float, so the expected int is converted first. Exact
        // equality is fine: the values here run from 0 to 68, and a float holds such small whole
        // numbers without rounding.
        EXPECT_EQ(c->fNumber, float(kConstants[i].iValue)) << c->pName;
        EXPECT_EQ(c->iFlags, kConstants[i].iFlags) << c->pName;
    }
}

}  // namespace AIScriptAPI_HUDTableTests
