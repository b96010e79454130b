/*
 * Binds the HUD to Lua as the hud package: two tables name the functions and constants, and
 * GetPackage joins them. A call reads its arguments by stack position, resolves its handle to a
 * tree, component, action or timer, lets the object itself or HUDOps, HUDListOps or HUDActionOps
 * do the work, then pushes its results and returns how many there are. Shared helpers take member
 * pointers, so many entries only choose a getter or setter. No HUD state is kept here; objects are
 * looked up through the current game on each call.
 */
#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "devices/MOVMovie.h"
#include "devices/SoundBank.h"
#include "files/Resource.h"
#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/HUDActionOps.h"
#include "scriptapi/ops/HUDListOps.h"
#include "scriptapi/ops/HUDOps.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Each row holds the script name, the function, its results and its parameters as text, a note and
// a closing 0 or 1. The functions read the stack by position and not by these texts, so a change
// of argument order in a function has to be repeated here by hand. Several names may run one
// function: getEditText, getCheckText and getButtonText all run getLabelText, so a change there
// reaches four script calls. The ranges in the section comments count rows from 0.
ScriptAPIFunction const aHUDFunctions[] = {
    // 0 to 24: validity, templates, creation, counting, lookup, initial action, defaults, focus.
    {"checkValidity", AIScriptAPI_HUD::checkValidity, "bOK", "hUser", "", 1},
    {"newTemplateInstance", AIScriptAPI_HUD::newTemplateInstance, "bOK", "hUser, sTemplate, sPrefix", "", 0},
    {"destroyTemplateInstance", AIScriptAPI_HUD::destroyTemplateInstance, "", "hUser, sPrefix", "", 0},
    {"newComponent", AIScriptAPI_HUD::newComponent, "hComponent", "hUser, kType, sOptionalTag", "", 0},
    {"newAction", AIScriptAPI_HUD::newAction, "hAction", "hUser, sOptionalTag", "", 0},
    {"newTimer", AIScriptAPI_HUD::newTimer, "hTimer", "hUser, sOptionalTag", "", 0},
    {"destroyComponent", AIScriptAPI_HUD::destroyComponent, "", "hComponent", "", 0},
    {"destroyAction", AIScriptAPI_HUD::destroyAction, "", "hAction", "", 0},
    {"destroyTimer", AIScriptAPI_HUD::destroyTimer, "", "hTimer", "", 0},
    {"getComponentCount", AIScriptAPI_HUD::getComponentCount, "nCount", "hUser", "", 0},
    {"getActionCount", AIScriptAPI_HUD::getActionCount, "nCount", "hUser", "", 0},
    {"getTimerCount", AIScriptAPI_HUD::getTimerCount, "nCount", "hUser", "", 0},
    {"getComponentAt", AIScriptAPI_HUD::getComponentAt, "hComponent", "hUser, nIndex", "", 0},
    {"getActionAt", AIScriptAPI_HUD::getActionAt, "hAction", "hUser, nIndex", "", 0},
    {"getTimerAt", AIScriptAPI_HUD::getTimerAt, "hTimer", "hUser, nIndex", "", 0},
    {"setInitialAction", AIScriptAPI_HUD::setInitialAction, "", "hUser, hAction", "", 1},
    {"setDefaultFont", AIScriptAPI_HUD::setDefaultFont, "bOK", "hUser, sFont", "", 0},
    {"getDefaultFontName", AIScriptAPI_HUD::getDefaultFontName, "sFont", "hUser", "", 0},
    {"setDefaultTextShadowColor", AIScriptAPI_HUD::setDefaultTextShadowColor, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getDefaultTextShadowColor", AIScriptAPI_HUD::getDefaultTextShadowColor, "nRed, nGreen, nBlue, nAlpha",
     "hUser", "", 0},
    {"getComponent", AIScriptAPI_HUD::getComponent, "hComponent", "hUser, sTag", "", 0},
    {"getAction", AIScriptAPI_HUD::getAction, "hAction", "hUser, sTag", "", 0},
    {"getTimer", AIScriptAPI_HUD::getTimer, "hTimer", "hUser, sTag", "", 0},
    {"setFocus", AIScriptAPI_HUD::setFocus, "bOK", "hComponent", "", 0},
    {"killFocus", AIScriptAPI_HUD::killFocus, "bOK", "hUser", "", 0},
    // 25 to 40: HUD sounds and cursor.
    {"setSoundBank", AIScriptAPI_HUD::setSoundBank, "bOK", "hUser, sSoundBank", "", 0},
    {"getSoundBankName", AIScriptAPI_HUD::getSoundBankName, "sSoundBank", "hUser", "", 0},
    {"playSound", AIScriptAPI_HUD::playSound, "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", "", 0},
    {"pauseSound", AIScriptAPI_HUD::pauseSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"resumeSound", AIScriptAPI_HUD::resumeSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopSound", AIScriptAPI_HUD::stopSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopAllSounds", AIScriptAPI_HUD::stopAllSounds, "", "hUser, nFadeTime = 0", "", 0},
    {"setSoundVolume", AIScriptAPI_HUD::setSoundVolume, "", "hUser, nSoundIndex, nVolume, nFadeTime = 0", "",
     0},
    {"getSoundPlaybackProgress", AIScriptAPI_HUD::getSoundPlaybackProgress, "nProgress", "hUser, nSoundIndex",
     "", 0},
    {"isSoundPlaying", AIScriptAPI_HUD::isSoundPlaying, "bPlaying", "hUser, nSoundIndex", "", 0},
    {"isSoundPaused", AIScriptAPI_HUD::isSoundPaused, "bPaused", "hUser, nSoundIndex", "", 0},
    {"getSoundName", AIScriptAPI_HUD::getSoundName, "sName", "hUser, nSoundIndex", "", 0},
    {"setCursorVisible", AIScriptAPI_HUD::setCursorVisible, "", "hUser, bVisible", "", 0},
    {"setCursorPosition", AIScriptAPI_HUD::setCursorPosition, "", "hUser, nPosX, nPosY", "", 0},
    {"getCursorPosition", AIScriptAPI_HUD::getCursorPosition, "nPosX, nPosY", "hUser", "", 0},
    {"forceCursorShape", AIScriptAPI_HUD::forceCursorShape, "", "hUser, kCursorShape", "", 0},
    // 41 to 106: component properties.
    {"getComponentType", AIScriptAPI_HUD::getComponentType, "kType", "hComponent", "", 0},
    {"setComponentZOrder", AIScriptAPI_HUD::setComponentZOrder, "", "hComponent, nZOrder", "", 0},
    {"getComponentZOrder", AIScriptAPI_HUD::getComponentZOrder, "nZOrder", "hComponent", "", 0},
    {"setComponentContainer", AIScriptAPI_HUD::setComponentContainer, "bOK", "hComponent, hContainer", "", 0},
    {"getComponentContainer", AIScriptAPI_HUD::getComponentContainer, "hContainer", "hComponent", "", 0},
    {"setComponentOrigin", AIScriptAPI_HUD::setComponentOrigin, "", "hComponent, kOrigin", "", 0},
    {"getComponentOrigin", AIScriptAPI_HUD::getComponentOrigin, "kOrigin", "hComponent", "", 0},
    {"setComponentOffscreenOutput", AIScriptAPI_HUD::setComponentOffscreenOutput, "bOK",
     "hComponent, sRenderMap", "", 0},
    {"setComponentPosition", AIScriptAPI_HUD::setComponentPosition, "", "hComponent, nPosX, nPosY", "", 0},
    {"getComponentPosition", AIScriptAPI_HUD::getComponentPosition, "nPosX, nPosY", "hComponent", "", 0},
    {"setComponentSize", AIScriptAPI_HUD::setComponentSize, "", "hComponent, nSizeX, nSizeY", "", 0},
    {"getComponentSize", AIScriptAPI_HUD::getComponentSize, "nSizeX, nSizeY", "hComponent", "", 0},
    {"setComponentRotation", AIScriptAPI_HUD::setComponentRotation, "", "hComponent, nAngle", "", 0},
    {"getComponentRotation", AIScriptAPI_HUD::getComponentRotation, "nAngle", "hComponent", "", 0},
    {"setComponentOpacity", AIScriptAPI_HUD::setComponentOpacity, "", "hComponent, nOpacity", "", 0},
    {"getComponentOpacity", AIScriptAPI_HUD::getComponentOpacity, "nOpacity", "hComponent", "", 0},
    {"setComponentVisible", AIScriptAPI_HUD::setComponentVisible, "", "hComponent, bVisible", "", 0},
    {"setComponentActive", AIScriptAPI_HUD::setComponentActive, "", "hComponent, bActive", "", 0},
    {"setComponentBackgroundImage", AIScriptAPI_HUD::setComponentBackgroundImage, "bOK",
     "hComponent, sImageName", "", 0},
    {"getComponentBackgroundImageName", AIScriptAPI_HUD::getComponentBackgroundImageName, "sImageName",
     "hComponent", "", 0},
    {"setComponentBackgroundColor", AIScriptAPI_HUD::setComponentBackgroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBackgroundColor", AIScriptAPI_HUD::getComponentBackgroundColor,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentForegroundColor", AIScriptAPI_HUD::setComponentForegroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentForegroundColor", AIScriptAPI_HUD::getComponentForegroundColor,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentBorderColor", AIScriptAPI_HUD::setComponentBorderColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBorderColor", AIScriptAPI_HUD::getComponentBorderColor, "nRed, nGreen, nBlue, nAlpha",
     "hComponent", "", 0},
    {"setComponentFillMode", AIScriptAPI_HUD::setComponentFillMode, "", "hComponent, kFillMode", "", 0},
    {"getComponentFillMode", AIScriptAPI_HUD::getComponentFillMode, "kFillMode", "hComponent", "", 0},
    {"setComponentBlendMode", AIScriptAPI_HUD::setComponentBlendMode, "", "hComponent, kBlendMode", "", 0},
    {"getComponentBlendMode", AIScriptAPI_HUD::getComponentBlendMode, "kBlendMode", "hComponent", "", 0},
    {"setComponentShapeType", AIScriptAPI_HUD::setComponentShapeType, "", "hComponent, kShapeType", "", 0},
    {"getComponentShapeType", AIScriptAPI_HUD::getComponentShapeType, "kShapeType", "hComponent", "", 0},
    {"setComponentShapeRoundRectangleCornerRadius",
     AIScriptAPI_HUD::setComponentShapeRoundRectangleCornerRadius, "", "hComponent, nRadius", "", 0},
    {"getComponentShapeRoundRectangleCornerRadius",
     AIScriptAPI_HUD::getComponentShapeRoundRectangleCornerRadius, "nRadius", "hComponent", "", 0},
    {"setComponentShapeEllipseMinAngle", AIScriptAPI_HUD::setComponentShapeEllipseMinAngle, "",
     "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMinAngle", AIScriptAPI_HUD::getComponentShapeEllipseMinAngle, "nAngle",
     "hComponent", "", 0},
    {"setComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::setComponentShapeEllipseMaxAngle, "",
     "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::getComponentShapeEllipseMaxAngle, "nAngle",
     "hComponent", "", 0},
    {"setComponentOpacityWaveModifier", AIScriptAPI_HUD::setComponentOpacityWaveModifier, "",
     "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", 0},
    {"setComponentAspectInvariant", AIScriptAPI_HUD::setComponentAspectInvariant, "",
     "hComponent, bInvariant", "", 0},
    {"isComponentAspectInvariant", AIScriptAPI_HUD::isComponentAspectInvariant, "bInvariant", "hComponent",
     "", 0},
    {"setComponentIgnoredByMouse", AIScriptAPI_HUD::setComponentIgnoredByMouse, "", "hComponent, bIgnored",
     "", 0},
    {"isComponentIgnoredByMouse", AIScriptAPI_HUD::isComponentIgnoredByMouse, "bIgnored", "hComponent", "",
     0},
    {"setComponentAdjustedToNearestPixels", AIScriptAPI_HUD::setComponentAdjustedToNearestPixels, "",
     "hComponent, bAdjusted", "", 0},
    {"addComponentEventHandler", AIScriptAPI_HUD::addComponentEventHandler, "",
     "hComponent, kEventType, hAction", "", 0},
    {"removeComponentEventHandler", AIScriptAPI_HUD::removeComponentEventHandler, "",
     "hComponent, kEventType", "", 0},
    {"getComponentScreenSpaceCenter", AIScriptAPI_HUD::getComponentScreenSpaceCenter, "x, y", "hComponent",
     "", 0},
    {"getComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::getComponentScreenSpaceBottomLeftCorner,
     "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::getComponentScreenSpaceTopLeftCorner, "x, y",
     "hComponent", "", 0},
    {"getComponentScreenSpaceBottomRightCorner", AIScriptAPI_HUD::getComponentScreenSpaceBottomRightCorner,
     "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::getComponentScreenSpaceTopRightCorner, "x, y",
     "hComponent", "", 0},
    {"matchComponentScreenSpaceCenter", AIScriptAPI_HUD::matchComponentScreenSpaceCenter, "",
     "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::matchComponentScreenSpaceBottomLeftCorner,
     "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::matchComponentScreenSpaceTopLeftCorner, "",
     "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomRightCorner",
     AIScriptAPI_HUD::matchComponentScreenSpaceBottomRightCorner, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::matchComponentScreenSpaceTopRightCorner, "",
     "hComponent, hOtherComponent", "", 0},
    {"setComponentBackgroundImageUVOffset", AIScriptAPI_HUD::setComponentBackgroundImageUVOffset, "",
     "hComponent, nOffsetU, nOffsetV", "", 0},
    {"getComponentBackgroundImageUVOffset", AIScriptAPI_HUD::getComponentBackgroundImageUVOffset,
     "nOffsetU, nOffsetV", "hComponent", "", 0},
    {"setComponentBackgroundImageUVScale", AIScriptAPI_HUD::setComponentBackgroundImageUVScale, "",
     "hComponent, nScaleU, nScaleV", "", 0},
    {"getComponentBackgroundImageUVScale", AIScriptAPI_HUD::getComponentBackgroundImageUVScale,
     "nScaleU, nScaleV", "hComponent", "", 0},
    {"setComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::setComponentBackgroundImageAddressingMode,
     "", "hComponent, kAddressingModeU, kAddressingModeV", "", 0},
    {"getComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::getComponentBackgroundImageAddressingMode,
     "kAddressingModeU, kAddressingModeV", "hComponent", "", 0},
    {"setComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::setComponentBackgroundImageFilteringMode,
     "", "hComponent, kFilteringMode", "", 0},
    {"getComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::getComponentBackgroundImageFilteringMode,
     "kFilteringMode", "hComponent", "", 0},
    {"isComponentVisible", AIScriptAPI_HUD::isComponentVisible, "bVisible", "hComponent", "", 0},
    {"isComponentActive", AIScriptAPI_HUD::isComponentActive, "bActive", "hComponent", "", 0},
    // 107 to 109: tags.
    {"getComponentTag", AIScriptAPI_HUD::getComponentTag, "sTag", "hComponent", "", 0},
    {"getActionTag", AIScriptAPI_HUD::getActionTag, "sTag", "hAction", "", 0},
    {"getTimerTag", AIScriptAPI_HUD::getTimerTag, "sTag", "hTimer", "", 0},
    // 110 to 114: offscreen output switch, container children and clipping.
    {"enableOffscreenOutput", AIScriptAPI_HUD::enableOffscreenOutput, "bOK", "hUser, sRenderMap, bEnabled",
     "", 0},
    {"getContainerChildCount", AIScriptAPI_HUD::getContainerChildCount, "nCount", "hComponent", "", 0},
    {"getContainerChildAt", AIScriptAPI_HUD::getContainerChildAt, "hComponent", "hComponent, nIndex", "", 0},
    {"setContainerClipChildren", AIScriptAPI_HUD::setContainerClipChildren, "", "hComponent, bClip", "", 0},
    {"getContainerClipChildren", AIScriptAPI_HUD::getContainerClipChildren, "bClip", "hComponent", "", 0},
    // 115 to 221: labels, edits, checks and buttons; one function serves each text property
    // under every kind's name.
    {"setLabelText", AIScriptAPI_HUD::setLabelText, "", "hComponent, sText", "", 0},
    {"getLabelText", AIScriptAPI_HUD::getLabelText, "sText", "hComponent", "", 0},
    {"setLabelTextHeight", AIScriptAPI_HUD::setLabelTextHeight, "", "hComponent, nTextHeight", "", 0},
    {"getLabelTextHeight", AIScriptAPI_HUD::getLabelTextHeight, "nTextHeight", "hComponent", "", 0},
    {"setLabelTextLetterSpacing", AIScriptAPI_HUD::setLabelTextLetterSpacing, "", "hComponent, nSpacing", "",
     0},
    {"getLabelTextLetterSpacing", AIScriptAPI_HUD::getLabelTextLetterSpacing, "nSpacing", "hComponent", "",
     0},
    {"setLabelTextLineSpacing", AIScriptAPI_HUD::setLabelTextLineSpacing, "", "hComponent, nSpacing", "", 0},
    {"getLabelTextLineSpacing", AIScriptAPI_HUD::getLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},
    {"setLabelTextAlignment", AIScriptAPI_HUD::setLabelTextAlignment, "",
     "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getLabelTextAlignment", AIScriptAPI_HUD::getLabelTextAlignment, "kHAlignment, kVAlignment",
     "hComponent", "", 0},
    {"setLabelTextCase", AIScriptAPI_HUD::setLabelTextCase, "", "hComponent, kCase", "", 0},
    {"getLabelTextCase", AIScriptAPI_HUD::getLabelTextCase, "kCase", "hComponent", "", 0},
    {"setLabelTextEncoding", AIScriptAPI_HUD::setLabelTextEncoding, "", "hComponent, kEncoding", "", 0},
    {"getLabelTextEncoding", AIScriptAPI_HUD::getLabelTextEncoding, "kEncoding", "hComponent", "", 0},
    {"setLabelTextDirection", AIScriptAPI_HUD::setLabelTextDirection, "", "hComponent, kDirection", "", 0},
    {"getLabelTextDirection", AIScriptAPI_HUD::getLabelTextDirection, "kDirection", "hComponent", "", 0},
    {"setLabelTextDisplayRange", AIScriptAPI_HUD::setLabelTextDisplayRange, "",
     "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getLabelTextDisplayRange", AIScriptAPI_HUD::getLabelTextDisplayRange, "nRangeMin, nRangeMax",
     "hComponent", "", 0},
    {"setLabelIcon", AIScriptAPI_HUD::setLabelIcon, "bOK", "hComponent, sIconName", "", 1},
    {"setLabelFont", AIScriptAPI_HUD::setLabelFont, "bOK", "hComponent, sFontName", "", 0},
    {"getLabelFontName", AIScriptAPI_HUD::getLabelFontName, "sFontName", "hComponent", "", 0},
    {"enableLabelTextAntialiasing", AIScriptAPI_HUD::enableLabelTextAntialiasing, "", "hComponent, bEnable",
     "", 0},
    {"isLabelTextAntialiasingEnabled", AIScriptAPI_HUD::isLabelTextAntialiasingEnabled, "bEnabled",
     "hComponent", "", 0},
    {"getLabelTextTotalLineCount", AIScriptAPI_HUD::getLabelTextTotalLineCount, "nCount", "hComponent", "",
     0},
    {"setEditText", AIScriptAPI_HUD::setEditText, "", "hComponent, sText", "", 0},
    {"getEditText", AIScriptAPI_HUD::getLabelText, "sText", "hComponent", "", 0},
    {"setEditTextHeight", AIScriptAPI_HUD::setLabelTextHeight, "", "hComponent, nHeight", "", 0},
    {"getEditTextHeight", AIScriptAPI_HUD::getLabelTextHeight, "nTextHeight", "hComponent", "", 0},
    {"setEditTextLetterSpacing", AIScriptAPI_HUD::setLabelTextLetterSpacing, "", "hComponent, nSpacing", "",
     0},
    {"getEditTextLetterSpacing", AIScriptAPI_HUD::getLabelTextLetterSpacing, "nSpacing", "hComponent", "", 0},
    {"setEditTextLineSpacing", AIScriptAPI_HUD::setLabelTextLineSpacing, "", "hComponent, nSpacing", "", 0},
    {"getEditTextLineSpacing", AIScriptAPI_HUD::getLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},
    {"setEditTextAlignment", AIScriptAPI_HUD::setLabelTextAlignment, "",
     "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getEditTextAlignment", AIScriptAPI_HUD::getLabelTextAlignment, "kHAlignment, kVAlignment", "hComponent",
     "", 0},
    {"setEditTextCase", AIScriptAPI_HUD::setLabelTextCase, "", "hComponent, kCase", "", 0},
    {"getEditTextCase", AIScriptAPI_HUD::getLabelTextCase, "kCase", "hComponent", "", 0},
    {"setEditTextEncoding", AIScriptAPI_HUD::setLabelTextEncoding, "", "hComponent, kEncoding", "", 0},
    {"getEditTextEncoding", AIScriptAPI_HUD::getLabelTextEncoding, "kEncoding", "hComponent", "", 0},
    {"setEditTextDirection", AIScriptAPI_HUD::setLabelTextDirection, "", "hComponent, kDirection", "", 0},
    {"getEditTextDirection", AIScriptAPI_HUD::getLabelTextDirection, "kDirection", "hComponent", "", 0},
    {"setEditTextDisplayRange", AIScriptAPI_HUD::setLabelTextDisplayRange, "",
     "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getEditTextDisplayRange", AIScriptAPI_HUD::getLabelTextDisplayRange, "nRangeMin, nRangeMax",
     "hComponent", "", 0},
    {"setEditTextMaxLength", AIScriptAPI_HUD::setEditTextMaxLength, "", "hComponent, nLength", "", 0},
    {"getEditTextMaxLength", AIScriptAPI_HUD::getEditTextMaxLength, "nLength", "hComponent", "", 0},
    {"setEditFont", AIScriptAPI_HUD::setLabelFont, "bOK", "hComponent, sFontName", "", 0},
    {"getEditFontName", AIScriptAPI_HUD::getLabelFontName, "sFontName", "hComponent", "", 0},
    {"setEditOnChangedAction", AIScriptAPI_HUD::setButtonOnClickedAction, "", "hComponent, hAction", "", 0},
    {"setEditSecure", AIScriptAPI_HUD::setEditSecure, "", "hComponent, bSecure", "", 0},
    {"isEditSecure", AIScriptAPI_HUD::getContainerClipChildren, "bSecure", "hComponent", "", 0},
    {"enableEditTextAntialiasing", AIScriptAPI_HUD::enableLabelTextAntialiasing, "", "hComponent, bEnable",
     "", 0},
    {"isEditTextAntialiasingEnabled", AIScriptAPI_HUD::isLabelTextAntialiasingEnabled, "bEnabled",
     "hComponent", "", 0},
    {"getEditTextTotalLineCount", AIScriptAPI_HUD::getLabelTextTotalLineCount, "nCount", "hComponent", "", 0},
    {"setEditCursorPosition", AIScriptAPI_HUD::setEditCursorPosition, "", "hComponent, nPosition", "", 0},
    {"getEditCursorPosition", AIScriptAPI_HUD::getEditCursorPosition, "nPosition", "hComponent", "", 0},
    {"getEditTextBeforeCursor", AIScriptAPI_HUD::getEditTextBeforeCursor, "sText", "hComponent", "", 0},
    {"getEditTextAfterCursor", AIScriptAPI_HUD::getEditTextAfterCursor, "sText", "hComponent", "", 0},
    {"setCheckText", AIScriptAPI_HUD::setLabelText, "", "hComponent, sText", "", 0},
    {"getCheckText", AIScriptAPI_HUD::getLabelText, "sText", "hComponent", "", 0},
    {"setCheckTextHeight", AIScriptAPI_HUD::setLabelTextHeight, "", "hComponent, nTextHeight", "", 0},
    {"getCheckTextHeight", AIScriptAPI_HUD::getLabelTextHeight, "nTextHeight", "hComponent", "", 0},
    {"setCheckTextLetterSpacing", AIScriptAPI_HUD::setLabelTextLetterSpacing, "", "hComponent, nSpacing", "",
     0},
    {"getCheckTextLetterSpacing", AIScriptAPI_HUD::getLabelTextLetterSpacing, "nSpacing", "hComponent", "",
     0},
    {"setCheckTextLineSpacing", AIScriptAPI_HUD::setLabelTextLineSpacing, "", "hComponent, nSpacing", "", 0},
    {"getCheckTextLineSpacing", AIScriptAPI_HUD::getLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},
    {"setCheckTextAlignment", AIScriptAPI_HUD::setLabelTextAlignment, "",
     "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getCheckTextAlignment", AIScriptAPI_HUD::getLabelTextAlignment, "kHAlignment, kVAlignment",
     "hComponent", "", 0},
    {"setCheckTextCase", AIScriptAPI_HUD::setLabelTextCase, "", "hComponent, kCase", "", 0},
    {"getCheckTextCase", AIScriptAPI_HUD::getLabelTextCase, "kCase", "hComponent", "", 0},
    {"setCheckTextEncoding", AIScriptAPI_HUD::setLabelTextEncoding, "", "hComponent, kEncoding", "", 0},
    {"getCheckTextEncoding", AIScriptAPI_HUD::getLabelTextEncoding, "kEncoding", "hComponent", "", 0},
    {"setCheckTextDirection", AIScriptAPI_HUD::setLabelTextDirection, "", "hComponent, kDirection", "", 0},
    {"getCheckTextDirection", AIScriptAPI_HUD::getLabelTextDirection, "kDirection", "hComponent", "", 0},
    {"setCheckIcons", AIScriptAPI_HUD::setCheckIcons, "bOK",
     "hComponent, sCheckedIconName, sUncheckedIconName", "", 0},
    {"setCheckFont", AIScriptAPI_HUD::setLabelFont, "bOK", "hComponent, sFontName", "", 0},
    {"getCheckFontName", AIScriptAPI_HUD::getLabelFontName, "sFontName", "hComponent", "", 0},
    {"setCheckOnCheckedAction", AIScriptAPI_HUD::setButtonOnClickAction, "", "hComponent, hAction", "", 0},
    {"setCheckOnUncheckedAction", AIScriptAPI_HUD::setButtonOnClickedAction, "", "hComponent, hAction", "",
     0},
    {"getCheckState", AIScriptAPI_HUD::getContainerClipChildren, "bChecked", "hComponent", "", 0},
    {"setCheckState", AIScriptAPI_HUD::setContainerClipChildren, "", "hComponent, bChecked", "", 0},
    {"enableCheckTextAntialiasing", AIScriptAPI_HUD::enableLabelTextAntialiasing, "", "hComponent, bEnable",
     "", 0},
    {"isCheckTextAntialiasingEnabled", AIScriptAPI_HUD::isLabelTextAntialiasingEnabled, "bEnabled",
     "hComponent", "", 0},
    {"getCheckTextTotalLineCount", AIScriptAPI_HUD::getLabelTextTotalLineCount, "nCount", "hComponent", "",
     0},
    {"setButtonText", AIScriptAPI_HUD::setLabelText, "", "hComponent, sText", "", 0},
    {"getButtonText", AIScriptAPI_HUD::getLabelText, "sText", "hComponent", "", 0},
    {"setButtonTextHeight", AIScriptAPI_HUD::setLabelTextHeight, "", "hComponent, nTextHeight", "", 0},
    {"getButtonTextHeight", AIScriptAPI_HUD::getLabelTextHeight, "nTextHeight", "hComponent", "", 0},
    {"setButtonTextLetterSpacing", AIScriptAPI_HUD::setLabelTextLetterSpacing, "", "hComponent, nSpacing", "",
     0},
    {"getButtonTextLetterSpacing", AIScriptAPI_HUD::getLabelTextLetterSpacing, "nSpacing", "hComponent", "",
     0},
    {"setButtonTextLineSpacing", AIScriptAPI_HUD::setLabelTextLineSpacing, "", "hComponent, nSpacing", "", 0},
    {"getButtonTextLineSpacing", AIScriptAPI_HUD::getLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},
    {"setButtonTextAlignment", AIScriptAPI_HUD::setLabelTextAlignment, "",
     "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getButtonTextAlignment", AIScriptAPI_HUD::getLabelTextAlignment, "kHAlignment, kVAlignment",
     "hComponent", "", 0},
    {"setButtonTextCase", AIScriptAPI_HUD::setLabelTextCase, "", "hComponent, kCase", "", 0},
    {"getButtonTextCase", AIScriptAPI_HUD::getLabelTextCase, "kCase", "hComponent", "", 0},
    {"setButtonTextEncoding", AIScriptAPI_HUD::setLabelTextEncoding, "", "hComponent, kEncoding", "", 0},
    {"getButtonTextEncoding", AIScriptAPI_HUD::getLabelTextEncoding, "kEncoding", "hComponent", "", 0},
    {"setButtonTextDirection", AIScriptAPI_HUD::setLabelTextDirection, "", "hComponent, kDirection", "", 0},
    {"getButtonTextDirection", AIScriptAPI_HUD::getLabelTextDirection, "kDirection", "hComponent", "", 0},
    {"setButtonFont", AIScriptAPI_HUD::setLabelFont, "bOK", "hComponent, sFontName", "", 0},
    {"getButtonFontName", AIScriptAPI_HUD::getLabelFontName, "sFontName", "hComponent", "", 0},
    {"setButtonOnClickAction", AIScriptAPI_HUD::setButtonOnClickAction, "", "hComponent, hAction", "", 0},
    {"setButtonOnClickedAction", AIScriptAPI_HUD::setButtonOnClickedAction, "", "hComponent, hAction", "", 0},
    {"getButtonOnClickAction", AIScriptAPI_HUD::getButtonOnClickAction, "hAction", "hComponent", "", 0},
    {"getButtonOnClickedAction", AIScriptAPI_HUD::getButtonOnClickedAction, "hAction", "hComponent", "", 0},
    {"enableButtonTextAntialiasing", AIScriptAPI_HUD::enableLabelTextAntialiasing, "", "hComponent, bEnable",
     "", 0},
    {"isButtonTextAntialiasingEnabled", AIScriptAPI_HUD::isLabelTextAntialiasingEnabled, "bEnabled",
     "hComponent", "", 0},
    {"getButtonTextTotalLineCount", AIScriptAPI_HUD::getLabelTextTotalLineCount, "nCount", "hComponent", "",
     0},
    // 222 to 240: movies, render maps, pixel maps and progress bars.
    {"setMovieClip", AIScriptAPI_HUD::setMovieClip, "bOK", "hComponent, sMovieName", "", 0},
    {"setMovieExternalClip", AIScriptAPI_HUD::setMovieExternalClip, "bOK", "hComponent, sMoviePath", "", 0},
    {"setMovieOnStopAction", AIScriptAPI_HUD::setMovieOnStopAction, "", "hComponent, hAction", "", 1},
    {"getMovieBufferingProgress", AIScriptAPI_HUD::getMovieBufferingProgress, "nProgress", "hComponent", "",
     0},
    {"getMoviePlaybackProgress", AIScriptAPI_HUD::getMoviePlaybackProgress, "nProgress", "hComponent", "", 0},
    {"getMoviePlaybackCursor", AIScriptAPI_HUD::getMoviePlaybackCursor, "nCursor", "hComponent", "", 0},
    {"setMovieTransparentColor", AIScriptAPI_HUD::setMovieTransparentColor, "",
     "hComponent, nRed, nGreen, nBlue, nTolerance", "", 0},
    {"playMovie", AIScriptAPI_HUD::playMovie, "", "hComponent", "", 0},
    {"pauseMovie", AIScriptAPI_HUD::pauseMovie, "", "hComponent", "", 0},
    {"stopMovie", AIScriptAPI_HUD::stopMovie, "", "hComponent", "", 0},
    {"setRenderMap", AIScriptAPI_HUD::setRenderMap, "bOK", "hComponent, sRenderMap", "", 0},
    {"getRenderMapName", AIScriptAPI_HUD::getRenderMapName, "sRenderMap", "hComponent", "", 0},
    {"setPixelMap", AIScriptAPI_HUD::setPixelMap, "bOK", "hComponent, sPixelMap", "", 0},
    {"getPixelMapName", AIScriptAPI_HUD::getPixelMapName, "sPixelMap", "hComponent", "", 0},
    {"getPixelMap", AIScriptAPI_HUD::getPixelMap, "hPixelMap", "hComponent", "", 0},
    {"setProgressValue", AIScriptAPI_HUD::setProgressValue, "", "hComponent, nValue", "", 0},
    {"getProgressValue", AIScriptAPI_HUD::getProgressValue, "nValue", "hComponent", "", 0},
    {"setProgressType", AIScriptAPI_HUD::setProgressType, "", "hComponent, kType", "", 0},
    {"getProgressType", AIScriptAPI_HUD::getProgressType, "kType", "hComponent", "", 0},
    // 241 to 351: lists, sliders, action commands, timers, action control, cursor, modal mode.
    {"getListItemCount", AIScriptAPI_HUD::getListItemCount, "nCount", "hComponent", "", 0},
    {"addListItem", AIScriptAPI_HUD::addListItem, "nIndex", "hComponent, sText", "", 0},
    {"removeListItemAt", AIScriptAPI_HUD::removeListItemAt, "", "hComponent, nItem", "", 0},
    {"selectListItemAt", AIScriptAPI_HUD::selectListItemAt, "", "hComponent, nItem, bSelect", "", 0},
    {"enableListItemSelectionAt", AIScriptAPI_HUD::enableListItemSelectionAt, "",
     "hComponent, nItem, bEnable", "", 0},
    {"removeListAllItems", AIScriptAPI_HUD::removeListAllItems, "", "hComponent", "", 0},
    {"selectListAllItems", AIScriptAPI_HUD::selectListAllItems, "", "hComponent, bSelect", "", 0},
    {"getListItemTextAt", AIScriptAPI_HUD::getListItemTextAt, "sText", "hComponent, nItem, nColumn", "", 0},
    {"getListItemIconAt", AIScriptAPI_HUD::getListItemIconAt, "sIcon", "hComponent, nItem, nColumn", "", 0},
    {"getListItemChildAt", AIScriptAPI_HUD::getListItemChildAt, "hChild", "hComponent, nItem, nColumn", "",
     1},
    {"setListItemTextAt", AIScriptAPI_HUD::setListItemTextAt, "", "hComponent, nItem, nColumn, sText", "", 0},
    {"setListItemIconAt", AIScriptAPI_HUD::setListItemIconAt, "bOK", "hComponent, nItem, nColumn, sIcon", "",
     0},
    {"setListItemChildAt", AIScriptAPI_HUD::setListItemChildAt, "bOK", "hComponent, nItem, nColumn, hChild",
     "", 0},
    {"setListItemsHeight", AIScriptAPI_HUD::setListItemsHeight, "", "hComponent, nHeight", "", 0},
    {"getListItemsHeight", AIScriptAPI_HUD::getListItemsHeight, "nHeight", "hComponent", "", 0},
    {"setListItemsBackgroundImage", AIScriptAPI_HUD::setListItemsBackgroundImage, "bOK", "hComponent, sImage",
     "", 0},
    {"getListItemsBackgroundImageName", AIScriptAPI_HUD::getListItemsBackgroundImageName, "sImage",
     "hComponent", "", 0},
    {"setListItemsBackgroundColor", AIScriptAPI_HUD::setListItemsBackgroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListItemsBackgroundColorOdd", AIScriptAPI_HUD::setListItemsBackgroundColorOdd, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorOdd", AIScriptAPI_HUD::getListItemsBackgroundColorOdd,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundColorEven", AIScriptAPI_HUD::setListItemsBackgroundColorEven, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorEven", AIScriptAPI_HUD::getListItemsBackgroundColorEven,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundImageSelected", AIScriptAPI_HUD::setListItemsBackgroundImageSelected, "bOK",
     "hComponent, sImage", "", 0},
    {"getListItemsBackgroundImageSelectedName", AIScriptAPI_HUD::getListItemsBackgroundImageSelectedName,
     "sImage", "hComponent", "", 0},
    {"setListItemsBackgroundColorSelected", AIScriptAPI_HUD::setListItemsBackgroundColorSelected, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorSelected", AIScriptAPI_HUD::getListItemsBackgroundColorSelected,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsForegroundColorSelected", AIScriptAPI_HUD::setListItemsForegroundColorSelected, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsForegroundColorSelected", AIScriptAPI_HUD::getListItemsForegroundColorSelected,
     "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListTextLeftMargin", AIScriptAPI_HUD::setListTextLeftMargin, "", "hComponent, nMargin", "", 0},
    {"getListTextLeftMargin", AIScriptAPI_HUD::getListTextLeftMargin, "nMargin", "hComponent", "", 0},
    {"setListTextRightMargin", AIScriptAPI_HUD::setListTextRightMargin, "", "hComponent, nMargin", "", 0},
    {"getListTextRightMargin", AIScriptAPI_HUD::getListTextRightMargin, "nMargin", "hComponent", "", 0},
    {"setListTextHeight", AIScriptAPI_HUD::setListTextHeight, "", "hComponent, nHeight", "", 0},
    {"getListTextHeight", AIScriptAPI_HUD::getLabelTextHeight, "nHeight", "hComponent", "", 0},
    {"setListTextLetterSpacing", AIScriptAPI_HUD::setListTextLetterSpacing, "", "hComponent, nSpacing", "",
     0},
    {"getListTextLetterSpacing", AIScriptAPI_HUD::getLabelTextLetterSpacing, "nSpacing", "hComponent", "", 0},
    {"setListTextLineSpacing", AIScriptAPI_HUD::setListTextLineSpacing, "", "hComponent, nSpacing", "", 0},
    {"getListTextLineSpacing", AIScriptAPI_HUD::getLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},
    {"setListTextFont", AIScriptAPI_HUD::setLabelFont, "bOK", "hComponent, sFont", "", 0},
    {"getListTextFontName", AIScriptAPI_HUD::getLabelFontName, "sFont", "hComponent", "", 0},
    {"setListTextCase", AIScriptAPI_HUD::setListTextCase, "", "hComponent, kCase", "", 0},
    {"getListTextCase", AIScriptAPI_HUD::getLabelTextCase, "kCase", "hComponent", "", 0},
    {"setListTextEncoding", AIScriptAPI_HUD::setListTextEncoding, "", "hComponent, kEncoding", "", 0},
    {"getListTextEncoding", AIScriptAPI_HUD::getLabelTextEncoding, "kEncoding", "hComponent", "", 0},
    {"setListTextDirection", AIScriptAPI_HUD::setListTextDirection, "", "hComponent, kDirection", "", 0},
    {"getListTextDirection", AIScriptAPI_HUD::getLabelTextDirection, "kDirection", "hComponent", "", 0},
    {"enableListTextAntialiasing", AIScriptAPI_HUD::enableLabelTextAntialiasing, "", "hComponent, bEnable",
     "", 0},
    {"isListTextAntialiasingEnabled", AIScriptAPI_HUD::isLabelTextAntialiasingEnabled, "bEnabled",
     "hComponent", "", 0},
    {"setListIconsHeight", AIScriptAPI_HUD::setListIconsHeight, "", "hComponent, nHeight", "", 1},
    {"getListColumnCount", AIScriptAPI_HUD::getListColumnCount, "nCount", "hComponent", "", 0},
    {"addListColumn", AIScriptAPI_HUD::addListColumn, "nIndex", "hComponent", "", 0},
    {"removeListColumnAt", AIScriptAPI_HUD::removeListColumnAt, "", "hComponent, nColumn", "", 1},
    {"setListColumnTextAlignmentAt", AIScriptAPI_HUD::setListColumnTextAlignmentAt, "",
     "hComponent, nColumn, kHAlignment, kVAlignment", "", 0},
    {"setListColumnWidthAt", AIScriptAPI_HUD::setListColumnWidthAt, "", "hComponent, nColumn, nWidth", "", 0},
    {"getListColumnWidthAt", AIScriptAPI_HUD::getListColumnWidthAt, "nWidth", "hComponent, nColumn", "", 0},
    {"enableListSelection", AIScriptAPI_HUD::enableListSelection, "", "hComponent, bEnable", "", 0},
    {"enableListSingleSelection", AIScriptAPI_HUD::setContainerClipChildren, "", "hComponent, bEnable", "",
     0},
    {"enableListSingleSelectionToggling", AIScriptAPI_HUD::enableListSingleSelectionToggling, "",
     "hComponent, bEnable", "", 0},
    {"enableListSmoothScrolling", AIScriptAPI_HUD::enableListSmoothScrolling, "", "hComponent, bEnable", "",
     0},
    {"enableListFingerScrolling", AIScriptAPI_HUD::enableListFingerScrolling, "", "hComponent, bEnable", "",
     0},
    {"enableListMouseWheelHandling", AIScriptAPI_HUD::enableListMouseWheelHandling, "", "hComponent, bEnable",
     "", 0},
    {"getListSelectedItemCount", AIScriptAPI_HUD::getListSelectedItemCount, "nCount", "hComponent", "", 0},
    {"getListSelectedItemAt", AIScriptAPI_HUD::getListSelectedItemAt, "nItem", "hComponent, nIndex", "", 0},
    {"setListFingerScrollingInertia", AIScriptAPI_HUD::setListFingerScrollingInertia, "",
     "hComponent, nInertia", "", 0},
    {"getListFingerScrollingInertia", AIScriptAPI_HUD::getListFingerScrollingInertia, "nInertia",
     "hComponent", "", 0},
    {"setListVerticalScrollPos", AIScriptAPI_HUD::setListVerticalScrollPos, "", "hComponent, nValue", "", 0},
    {"getListVerticalScrollPos", AIScriptAPI_HUD::getListVerticalScrollPos, "nValue", "hComponent", "", 0},
    {"setListVerticalScrollBarWidth", AIScriptAPI_HUD::setListVerticalScrollBarWidth, "",
     "hComponent, nWidth", "", 0},
    {"setListVerticalScrollBarArrowHeight", AIScriptAPI_HUD::setListVerticalScrollBarArrowHeight, "",
     "hComponent, nHeight", "", 0},
    {"setListScrollBarBackgroundColor", AIScriptAPI_HUD::setListScrollBarBackgroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarForegroundColor", AIScriptAPI_HUD::setListScrollBarForegroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarArrowColor", AIScriptAPI_HUD::setListScrollBarArrowColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarBackgroundImages", AIScriptAPI_HUD::setListScrollBarBackgroundImages, "bOK",
     "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarForegroundImages", AIScriptAPI_HUD::setListScrollBarForegroundImages, "bOK",
     "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarArrowImages", AIScriptAPI_HUD::setListScrollBarArrowImages, "bOK",
     "hComponent, sTop, sBottom", "", 0},
    {"setListOnSelectionChangedAction", AIScriptAPI_HUD::setListOnSelectionChangedAction, "",
     "hComponent, hAction", "", 0},
    // 317 to 351: sliders, action commands, action and timer control, cursor, focus, modal mode.
    {"setSliderType", AIScriptAPI_HUD::setSliderType, "", "hComponent, kType", "", 0},
    {"getSliderType", AIScriptAPI_HUD::getSliderType, "kType", "hComponent", "", 0},
    {"setSliderRange", AIScriptAPI_HUD::setSliderRange, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getSliderRange", AIScriptAPI_HUD::getSliderRange, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setSliderValue", AIScriptAPI_HUD::setSliderValue, "", "hComponent, nValue", "", 0},
    {"getSliderValue", AIScriptAPI_HUD::getSliderValue, "nValue", "hComponent", "", 0},
    {"setSliderThumbImage", AIScriptAPI_HUD::setSliderThumbImage, "bOK", "hComponent, sImageName", "", 0},
    {"setSliderOnChangedAction", AIScriptAPI_HUD::setSliderOnChangedAction, "", "hComponent, hAction", "", 0},
    {"beginActionCommand", AIScriptAPI_HUD::beginActionCommand, "", "hAction, kCommandType", "", 0},
    {"pushActionCommandArgument", AIScriptAPI_HUD::pushActionCommandArgument, "", "hAction, vArgument", "",
     0},
    {"pushActionCommandRuntimeArgument", AIScriptAPI_HUD::pushActionCommandRuntimeArgument, "",
     "hAction, kRuntimeArgument", "", 0},
    {"endActionCommand", AIScriptAPI_HUD::endActionCommand, "", "hAction", "", 0},
    {"setTimerOnTickAction", AIScriptAPI_HUD::setTimerOnTickAction, "", "hTimer, hAction", "", 0},
    {"setTimerTickTime", AIScriptAPI_HUD::setTimerTickTime, "", "hTimer, nTime", "", 0},
    {"startTimer", AIScriptAPI_HUD::startTimer, "", "hTimer", "", 0},
    {"stopTimer", AIScriptAPI_HUD::stopTimer, "", "hTimer", "", 0},
    {"callAction", AIScriptAPI_HUD::callAction, "bOK", "hUser, sActionTag, ...", "", 0},
    {"stopAction", AIScriptAPI_HUD::stopAction, "", "hUser, sActionTag", "", 0},
    {"pauseAction", AIScriptAPI_HUD::pauseAction, "", "hUser, sActionTag", "", 0},
    {"resumeAction", AIScriptAPI_HUD::resumeAction, "", "hUser, sActionTag", "", 0},
    {"finishAction", AIScriptAPI_HUD::finishAction, "", "hUser, sActionTag", "", 0},
    {"isActionRunning", AIScriptAPI_HUD::isActionRunning, "bRunning", "hUser, sActionTag", "", 0},
    {"isActionPaused", AIScriptAPI_HUD::isActionPaused, "bPaused", "hUser, sActionTag", "", 0},
    {"stopAllActions", AIScriptAPI_HUD::stopAllActions, "", "hUser", "", 0},
    {"pauseAllActions", AIScriptAPI_HUD::pauseAllActions, "", "hUser", "", 0},
    {"resumeAllActions", AIScriptAPI_HUD::resumeAllActions, "", "hUser", "", 0},
    {"finishAllActions", AIScriptAPI_HUD::finishAllActions, "", "hUser", "", 0},
    {"getUnderCursorComponent", AIScriptAPI_HUD::getUnderCursorComponent, "hComponent", "hUser", "", 0},
    {"getUnderCursorListItem", AIScriptAPI_HUD::getUnderCursorListItem, "nIndex", "hUser", "", 0},
    {"getFocusedComponent", AIScriptAPI_HUD::getFocusedComponent, "hComponent", "hUser", "", 0},
    {"enterModalMode", AIScriptAPI_HUD::enterModalMode, "bOK", "hComponent", "", 0},
    {"leaveModalMode", AIScriptAPI_HUD::leaveModalMode, "", "hComponent", "", 0},
    {"getComponentAtPoint", AIScriptAPI_HUD::getComponentAtPoint, "hComponent", "hUser, nPointX, nPointY", "",
     0},
    {"setDefaultOnClickAction", AIScriptAPI_HUD::setDefaultOnClickAction, "", "", "Deprecated", 1},
    {"setDefaultOnClickedAction", AIScriptAPI_HUD::setDefaultOnClickedAction, "", "", "Deprecated", 1},
    // 352 to 364: entries kept for old scripts, without effect.
    {"setDefaultOnKeyUpAction", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "", "", "Deprecated", 1},
    {"setDefaultOnKeyDownAction", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "", "", "Deprecated", 1},
    {"setDefaultHilightedBackgroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedForegroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedBorderColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBackgroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedForegroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBorderColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBackgroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedForegroundColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBorderColor", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "",
     "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setComponentPositionUnits", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "", "", "Not already available",
     1},
    {"setComponentSizeUnits", AIScriptAPI_HUD::setDefaultOnKeyUpAction, "", "", "Not already available", 1},
};
// Catches a row lost or doubled while editing, which would also shift the row numbers in the
// section comments. With rows 0 to 364 the count is 365; a deliberate change of the table has to
// change this number too.
static_assert(sizeof(aHUDFunctions) / sizeof(aHUDFunctions[0]) == 365, "the hud table has 365 rows");

// Scripts pass these numbers to the setters and compare them with what the getters return, and the
// bindings hand them on without any mapping, so a value changed here changes its meaning for the
// HUD. Names may share a value: SendMetaEvent, SendMetaEventToObject and SendEventToObject are all
// command 3, and both ToUser events are 23. Numbering may have gaps, as component type 8 is
// followed by 11. Rows without a fifth value leave that field at its default.
ScriptAPIConstant const aHUDConstants[] = {
    {"kComponentTypeContainer", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kComponentTypeButton", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kComponentTypeList", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kComponentTypeLabel", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kComponentTypePicture", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kComponentTypeEdit", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kComponentTypeMovie", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kComponentTypeProgress", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kComponentTypeSlider", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kComponentTypeRenderMap", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kComponentTypePixelMap", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kComponentTypeCheck", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kAddressingModeClamp", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kAddressingModeRepeat", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kFilteringModeNearestNoMipmaps", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kFilteringModeBilinearNoMipmaps", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kEventTypeKeyUp", ScriptAPIConstant::eKindNumber, 1.0f, nullptr, 1},
    {"kEventTypeKeyDown", ScriptAPIConstant::eKindNumber, 2.0f, nullptr, 1},
    {"kEventTypeKeyRight", ScriptAPIConstant::eKindNumber, 3.0f, nullptr, 1},
    {"kEventTypeKeyLeft", ScriptAPIConstant::eKindNumber, 4.0f, nullptr, 1},
    {"kEventTypeMouseEnter", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kEventTypeMouseLeave", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kEventTypeGainFocus", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kEventTypeLooseFocus", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kCommandTypeSetViewMode", ScriptAPIConstant::eKindNumber, 1.0f, nullptr, 1},
    {"kCommandTypeCallAction", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kCommandTypeSendMetaEvent", ScriptAPIConstant::eKindNumber, 3.0f, nullptr, 1},
    {"kCommandTypeSendMetaEventToObject", ScriptAPIConstant::eKindNumber, 3.0f, nullptr, 1},
    {"kCommandTypeSendEventToObject", ScriptAPIConstant::eKindNumber, 3.0f, nullptr, 1},
    {"kCommandTypeSetVisible", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kCommandTypeSetActive", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kCommandTypeSetFocus", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kCommandTypeSetPosition", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kCommandTypeSetSize", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kCommandTypeSetOpacity", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kCommandTypeInterpolatePosition", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kCommandTypeInterpolateSize", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kCommandTypeInterpolateOpacity", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kCommandTypeSleep", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kCommandTypeSetCursorVisible", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kCommandTypeStartTimer", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kCommandTypePauseTimer", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kCommandTypeStopTimer", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kCommandTypeSetCursorPosition", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kCommandTypePlayMovie", ScriptAPIConstant::eKindNumber, 19.0f, nullptr},
    {"kCommandTypePauseMovie", ScriptAPIConstant::eKindNumber, 20.0f, nullptr},
    {"kCommandTypeStopMovie", ScriptAPIConstant::eKindNumber, 21.0f, nullptr},
    {"kCommandTypeInterpolateProgressValue", ScriptAPIConstant::eKindNumber, 22.0f, nullptr},
    {"kCommandTypeSendMetaEventToUser", ScriptAPIConstant::eKindNumber, 23.0f, nullptr, 1},
    {"kCommandTypeSendEventToUser", ScriptAPIConstant::eKindNumber, 23.0f, nullptr},
    {"kCommandTypeStopAction", ScriptAPIConstant::eKindNumber, 24.0f, nullptr},
    {"kCommandTypePlaySound", ScriptAPIConstant::eKindNumber, 25.0f, nullptr},
    {"kCommandTypeSetBackgroundColor", ScriptAPIConstant::eKindNumber, 26.0f, nullptr},
    {"kCommandTypeSetForegroundColor", ScriptAPIConstant::eKindNumber, 27.0f, nullptr},
    {"kCommandTypeSetBorderColor", ScriptAPIConstant::eKindNumber, 28.0f, nullptr},
    {"kCommandTypeSetLabelText", ScriptAPIConstant::eKindNumber, 29.0f, nullptr},
    {"kCommandTypeSetBackgroundImage", ScriptAPIConstant::eKindNumber, 30.0f, nullptr},
    {"kCommandTypeInterpolateBackgroundColor", ScriptAPIConstant::eKindNumber, 31.0f, nullptr},
    {"kCommandTypeInterpolateForegroundColor", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kCommandTypeInterpolateBorderColor", ScriptAPIConstant::eKindNumber, 33.0f, nullptr},
    {"kCommandTypeSetButtonText", ScriptAPIConstant::eKindNumber, 34.0f, nullptr},
    {"kCommandTypeSetEditText", ScriptAPIConstant::eKindNumber, 35.0f, nullptr},
    {"kCommandTypeEnterModalMode", ScriptAPIConstant::eKindNumber, 36.0f, nullptr},
    {"kCommandTypeLeaveModalMode", ScriptAPIConstant::eKindNumber, 37.0f, nullptr},
    {"kCommandTypeSetCheckText", ScriptAPIConstant::eKindNumber, 38.0f, nullptr},
    {"kCommandTypeSetCheckState", ScriptAPIConstant::eKindNumber, 39.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceCenter", ScriptAPIConstant::eKindNumber, 40.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceBottomLeftCorner", ScriptAPIConstant::eKindNumber, 41.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceTopLeftCorner", ScriptAPIConstant::eKindNumber, 42.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceBottomRightCorner", ScriptAPIConstant::eKindNumber, 43.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceTopRightCorner", ScriptAPIConstant::eKindNumber, 44.0f, nullptr},
    {"kCommandTypeInterpolateWidth", ScriptAPIConstant::eKindNumber, 45.0f, nullptr},
    {"kCommandTypeInterpolateHeight", ScriptAPIConstant::eKindNumber, 46.0f, nullptr},
    {"kCommandTypeSetWidth", ScriptAPIConstant::eKindNumber, 47.0f, nullptr},
    {"kCommandTypeSetHeight", ScriptAPIConstant::eKindNumber, 48.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceWidth", ScriptAPIConstant::eKindNumber, 49.0f, nullptr},
    {"kCommandTypeMatchScreenSpaceHeight", ScriptAPIConstant::eKindNumber, 50.0f, nullptr},
    {"kCommandTypeCopyEditTextToRegister", ScriptAPIConstant::eKindNumber, 51.0f, nullptr},
    {"kCommandTypeCopyTagToRegister", ScriptAPIConstant::eKindNumber, 52.0f, nullptr},
    {"kCommandTypeCopyCheckStateToRegister", ScriptAPIConstant::eKindNumber, 53.0f, nullptr},
    {"kCommandTypeCopyListItemTextToRegister", ScriptAPIConstant::eKindNumber, 54.0f, nullptr},
    {"kCommandTypeCopyListLastSelectedItemToRegister", ScriptAPIConstant::eKindNumber, 55.0f, nullptr},
    {"kCommandTypeCopyProgressValueToRegister", ScriptAPIConstant::eKindNumber, 56.0f, nullptr},
    {"kCommandTypeCopySliderValueToRegister", ScriptAPIConstant::eKindNumber, 57.0f, nullptr},
    {"kCommandTypeSetRotation", ScriptAPIConstant::eKindNumber, 58.0f, nullptr},
    {"kCommandTypeInterpolateRotation", ScriptAPIConstant::eKindNumber, 59.0f, nullptr},
    {"kCommandTypeSetBackgroundImageUVOffset", ScriptAPIConstant::eKindNumber, 60.0f, nullptr},
    {"kCommandTypeSetBackgroundImageUVScale", ScriptAPIConstant::eKindNumber, 61.0f, nullptr},
    {"kCommandTypeStopSound", ScriptAPIConstant::eKindNumber, 62.0f, nullptr},
    {"kCommandTypePauseSound", ScriptAPIConstant::eKindNumber, 63.0f, nullptr},
    {"kCommandTypeResumeSound", ScriptAPIConstant::eKindNumber, 64.0f, nullptr},
    {"kCommandTypePlaySoundLoop", ScriptAPIConstant::eKindNumber, 65.0f, nullptr},
    {"kCommandTypeRotate", ScriptAPIConstant::eKindNumber, 66.0f, nullptr},
    {"kCommandTypeRestart", ScriptAPIConstant::eKindNumber, 67.0f, nullptr},
    {"kCommandTypeFinishAction", ScriptAPIConstant::eKindNumber, 68.0f, nullptr},
    {"kInterpolatorTypeLinear", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kInterpolatorTypePower2", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kInterpolatorTypePower3", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kInterpolatorTypePower4", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kInterpolatorTypeRoot2", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kInterpolatorTypeRoot3", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kInterpolatorTypeRoot4", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kInterpolatorTypeSpring1", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kInterpolatorTypeSpring2", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kInterpolatorTypeSpring3", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kInterpolatorTypeSpring4", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kInterpolatorTypeSpring5", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kInterpolatorTypeSpring6", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kRuntimeValueLastClickedZoneObject", ScriptAPIConstant::eKindNumber, 1.0f, nullptr, 1},
    {"kRuntimeValueLastClickedZoneID", ScriptAPIConstant::eKindNumber, 2.0f, nullptr, 1},
    {"kRuntimeValueLastClickedScreenPointX", ScriptAPIConstant::eKindNumber, 3.0f, nullptr, 1},
    {"kRuntimeValueLastClickedScreenPointY", ScriptAPIConstant::eKindNumber, 4.0f, nullptr, 1},
    {"kRuntimeValueCurrentUserMainObject", ScriptAPIConstant::eKindNumber, 5.0f, nullptr, 1},
    {"kRuntimeValueCurrentUserMainCamera", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kRuntimeValueCallArgument0", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kRuntimeValueCallArgument1", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kRuntimeValueCallArgument2", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kRuntimeValueCallArgument3", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kRuntimeValueCurrentCursorScreenPointX", ScriptAPIConstant::eKindNumber, 11.0f, nullptr, 1},
    {"kRuntimeValueCurrentCursorScreenPointY", ScriptAPIConstant::eKindNumber, 12.0f, nullptr, 1},
    {"kRuntimeValueCurrentUser", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kRuntimeValueRegister0", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kRuntimeValueRegister1", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kRuntimeValueRegister2", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kRuntimeValueRegister3", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kFillModeSolid", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kFillModeHorizontalGradient", ScriptAPIConstant::eKindNumber, 1.0f, nullptr, 1},
    {"kFillModeVerticalGradient", ScriptAPIConstant::eKindNumber, 2.0f, nullptr, 1},
    {"kBlendModeDefault", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kBlendModeModulate", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kBlendModeAdd", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kShapeTypeRectangle", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kShapeTypeRoundRectangle", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kShapeTypeEllipsoid", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kUnitTypePercents", ScriptAPIConstant::eKindNumber, 0.0f, nullptr, 1},
    {"kUnitTypePixels", ScriptAPIConstant::eKindNumber, 1.0f, nullptr, 1},
    {"kKeyUp", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kKeyDown", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kKeyRight", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kKeyLeft", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kAlignCenter", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kAlignLeft", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kAlignRight", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kAlignJustify", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kAlignTop", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kCaseVariable", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kCaseFixed", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kEncodingASCII", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kEncodingUTF8", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kDirectionLeftToRight", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kDirectionRightToLeft", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kOriginCenter", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kOriginLeft", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kOriginRight", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kOriginTop", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kOriginBottom", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kOriginTopLeft", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kOriginTopRight", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kOriginBottomLeft", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kOriginBottomRight", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kProgressTypeLeftToRight", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kProgressTypeRightToLeft", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kProgressTypeBottomToTop", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kProgressTypeTopToBottom", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kSliderTypeLeftToRight", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kSliderTypeRightToLeft", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kSliderTypeBottomToTop", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kSliderTypeTopToBottom", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kWaveTypeConstant", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kWaveTypeSinus", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kWaveTypeTriangle", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kWaveTypeSquare", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kWaveTypeSawtooth", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kWaveTypeSawtoothInv", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kWaveTypeSinusNoise", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kCursorShapeNone", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kCursorShapeDefault", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kCursorShapeHandPointing", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kCursorShapeWaiting", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kCursorShapeCross", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kCursorShapeIBeam", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
};
// Names that share a value count separately: kCommandTypeSendMetaEventToUser and
// kCommandTypeSendEventToUser are two of the 181 rows, though both stand for 23.
static_assert(sizeof(aHUDConstants) / sizeof(aHUDConstants[0]) == 181, "the hud package has 181 constants");

// Argument reading --------------------------------------------------------------

Game *HUDGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// The user the handle names, else the current user (`orCurrent`); local
// users only.
HUDTree *HUDUserTree(lua_State *state, int index, bool orCurrent)
{
    // The caller chooses the fallback. Entries that create objects or look them up by tag pass
    // true, so a script may leave the user out; counts, lookups by index, sound playback and the
    // cursor pass false and have no effect, or answer with an empty value, when no user is named.
    return HUDOps::FindUserTree(
        HUDGame(), ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindUser), orCurrent);
}

HUDElement *ComponentArgument(lua_State *state, int index)
{
    // The handle's target is looked up through the current game instead of being cast to an
    // element. Callers have to expect null and either test for it or hand it to an operation that
    // takes null.
    return HUDOps::FindComponent(
        HUDGame(), ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindComponent));
}

HUDAction *ActionArgument(lua_State *state, int index)
{
    // Callers read a null action in two ways. Event handlers, the slider's change action and the
    // list's selection action take it as a request to clear the slot; button slots, timers, the
    // initial action and the default click actions keep what they have.
    return HUDOps::FindAction(HUDGame(),
                              ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindAction));
}

HUDTimer *TimerArgument(lua_State *state, int index)
{
    // Timers have a handle kind of their own, which must be the same one that newTimer, getTimer
    // and getTimerAt push, or their handles would not resolve here.
    return HUDOps::FindTimer(HUDGame(),
                             ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindTimer));
}

GFXColor ColorArgument(lua_State *state, int first)
{
    // Reads four neighbouring arguments as red, green, blue and alpha, a byte each. With first at
    // 2 these are arguments 2 to 5, right after the handle. Each index is written out, so the
    // order in which C++ evaluates the four reads, which is unspecified, makes no difference.
    return HUDOps::ColorFromBytes(ScriptAPILua::ToByte(state, first), ScriptAPILua::ToByte(state, first + 1),
                                  ScriptAPILua::ToByte(state, first + 2),
                                  ScriptAPILua::ToByte(state, first + 3));
}

// Result pushing --------------------------------------------------------------------

// A text, or nil for none.
int PushHUDText(lua_State *state, char const *text)
{
    // lua_pushstring makes its own copy, so the text need not outlive the call. The branch keeps
    // an untagged object, which reads as nil, apart from one whose tag is an empty text.
    if (text != nullptr)
        lua_pushstring(state, text);
    else
        lua_pushnil(state);
    // Either branch pushes exactly one value, so the count holds for nil as well.
    return 1;
}

int PushHUDColor(lua_State *state, GFXColor const &color)
{
    // The colour leaves as four numbers from 0 to 255, in the order that ColorArgument reads them,
    // so a script can feed a getter's results straight into a setter. The array size, the loop and
    // the returned 4 have to agree.
    uint8_t bytes[4];
    HUDOps::ColorToBytes(color, bytes);
    for (uint8_t byte : bytes)
        ScriptAPILua::PushUnsigned(state, byte);
    return 4;
}

int PushHUDPair(lua_State *state, float x, float y)
{
    // Lua hands results over in the order they were pushed, so x has to go first for an assignment
    // to x, y to come out right.
    ScriptAPILua::PushNumber(state, x);
    ScriptAPILua::PushNumber(state, y);
    return 2;
}

// Component setters and getters of one kind -------------------------------------------

int SetComponentByte(lua_State *state, void (HUDElement::*set)(uint8_t))
{
    // The byte is read only once the component has resolved; otherwise the call changes nothing.
    // The setters of this family push no value, so a script cannot tell the two outcomes apart.
    if (HUDElement *e = ComponentArgument(state, 1))
        (e->*set)(ScriptAPILua::ToByte(state, 2));
    return 0;
}

// A byte, or the missing value when the component does not resolve (a
// negative one pushes nil).
int GetComponentByte(lua_State *state, uint8_t (HUDElement::*get)() const, int missing)
{
    // The sign of the missing value selects the answer for an unresolved component.
    // getComponentType passes -1 and the script reads nil; getComponentOpacity passes 0 and the
    // script reads 0. The parameter is an int because a uint8_t could not carry the -1.
    HUDElement *e = ComponentArgument(state, 1);
    if (e != nullptr)
        ScriptAPILua::PushUnsigned(state, (e->*get)());
    else if (missing >= 0)
        ScriptAPILua::PushUnsigned(state, uint32_t(missing));
    else
        lua_pushnil(state);
    // All three branches push one value, so the result count does not depend on which was taken.
    return 1;
}

int SetComponentFlag(lua_State *state, void (HUDElement::*set)(bool))
{
    // Flags follow the same pattern as bytes: the handle in argument 1, the value in argument 2,
    // and no answer. The table also uses this path for check states and single selection, by way
    // of setContainerClipChildren.
    if (HUDElement *e = ComponentArgument(state, 1))
        (e->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int GetComponentFlag(lua_State *state, bool (HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The null test stands first, so the getter runs only on a real component. An unresolved
    // handle therefore reads as false, the same as a flag that is switched off.
    ScriptAPILua::PushBoolean(state, e != nullptr && (e->*get)());
    return 1;
}

int SetComponentColor(lua_State *state, void (HUDElement::*set)(GFXColor const &))
{
    // The handle takes argument 1, so the four colour bytes begin at argument 2.
    if (HUDElement *e = ComponentArgument(state, 1))
        (e->*set)(ColorArgument(state, 2));
    return 0;
}

int GetComponentColor(lua_State *state, GFXColor const &(HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // One arm of the conditional is a reference and the other a fresh GFXColor, so the result is a
    // temporary copy. It lives until PushHUDColor has returned, which is as long as the reference
    // parameter needs it. Without a component the script gets the default colour, still as four
    // numbers.
    return PushHUDColor(state, e != nullptr ? (e->*get)() : GFXColor());
}

// An angle in degrees, or the missing value.
int GetComponentAngle(lua_State *state, float (HUDElement::*get)() const, float missing)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Only a real angle is converted, since the missing value is given in degrees already.
    // getComponentShapeEllipseMaxAngle passes 360, and exactly 360 is what a script reads when the
    // component is gone.
    ScriptAPILua::PushNumber(state, e != nullptr ? HUDOps::RadiansToDegrees((e->*get)()) : missing);
    return 1;
}

int GetComponentVector(lua_State *state, Vector2 const &(HUDElement::*get)() const, float missing)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Held as a copy, because one arm of the conditional is a temporary. The missing value fills
    // both axes: 0 for an image offset and 1 for an image scale, each being the value that leaves
    // an image as it is.
    Vector2 const v = e != nullptr ? (e->*get)() : Vector2(missing, missing);
    return PushHUDPair(state, v.x, v.y);
}

// A point of the component's frame in HUD percent; nil, nil without one.
int GetComponentScreenSpacePoint(lua_State *state, float x, float y)
{
    HUDElement *e = ComponentArgument(state, 1);
    if (e == nullptr) {
        // Two nils keep the result count at two, so a script can assign to x, y in either case and
        // test just one of them.
        lua_pushnil(state);
        lua_pushnil(state);
        return 2;
    }
    // The point is given in the component's frame, where each axis runs from -1 to 1: (0, 0) is
    // the centre, (-1, -1) the bottom-left corner and (1, 1) the top-right one. The five
    // screen-space getters differ only in the pair they pass.
    Vector2 const p = HUDOps::GetScreenSpacePoint(e, Vector2(x, y));
    return PushHUDPair(state, p.x, p.y);
}

int MatchComponent(lua_State *state, void (HUDElement::*match)(HUDElement const *))
{
    HUDElement *e = ComponentArgument(state, 1);
    HUDElement *other = ComponentArgument(state, 2);
    // The component of argument 1 is the one adjusted; the other goes in as const and serves as
    // the model. Both must resolve, or nothing happens.
    if (e != nullptr && other != nullptr)
        (e->*match)(other);
    return 0;
}

// The tree's objects by tag, count and index ------------------------------------------------

template <class T> int PushHUDObject(lua_State *state, uint32_t kind, T *object)
{
    // The object may be null here, as callers pass the outcome of a failed lookup straight on and
    // leave it to PushHandle what the script receives. Nothing ties the kind to T, so each caller
    // has to name the kind that belongs to the pointer.
    ScriptAPILua::PushHandle(state, kind, object);
    return 1;
}

// An index used unsigned against the count: -1 is past every count.
template <class T>
int GetObjectAt(lua_State *state, uint32_t kind, uint32_t (HUDTree::*count)() const,
                T *(HUDTree::*at)(uint32_t) const)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    uint32_t const index = ScriptAPILua::ToInteger(state, 2);
    // The count is compared before the accessor runs, so the accessor sees valid positions only.
    // With three timers, indexes 0 to 2 reach it, while 3 gives the null object. Both member
    // pointers have to describe the same collection, or the wrong bound is checked.
    return PushHUDObject<T>(state, kind,
                            tree != nullptr && index < (tree->*count)() ? (tree->*at)(index) : nullptr);
}

int GetObjectCount(lua_State *state, uint32_t (HUDTree::*count)() const)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // No tree counts as zero objects, so a script loop over the count makes no pass for a user
    // that does not resolve.
    ScriptAPILua::PushUnsigned(state, tree != nullptr ? (tree->*count)() : 0);
    return 1;
}

template <class T>
int GetObjectFromTag(lua_State *state, uint32_t kind, T *(HUDTree::*find)(char const *) const)
{
    // Lookups by tag fall back to the current user, while lookups by index do not. A missing tag
    // is caught before the search, so the find method gets a real text.
    HUDTree *tree = HUDUserTree(state, 1, true);
    char const *tag = ScriptAPILua::ToString(state, 2);
    return PushHUDObject<T>(state, kind, tree != nullptr && tag != nullptr ? (tree->*find)(tag) : nullptr);
}

// The optional tag of a new object: a missing one leaves it untagged.
template <class T> int NewObject(lua_State *state, uint32_t kind, T *(HUDTree::*create)(char const *))
{
    // New objects go to the current user's tree when argument 1 names nobody. The create method
    // has to accept a null tag, since a missing one is passed on as it is.
    HUDTree *tree = HUDUserTree(state, 1, true);
    char const *tag = ScriptAPILua::ToString(state, 2);
    return PushHUDObject<T>(state, kind, tree != nullptr ? (tree->*create)(tag) : nullptr);
}

} // namespace

ScriptAPIPackage &AIScriptAPI_HUD::GetPackage()
{
    // A local static is constructed once, on the first call, and later calls return the same
    // package. The two tables are passed as whole arrays, and this is the single place where they
    // meet.
    static ScriptAPIPackage package("hud", "", aHUDFunctions, aHUDConstants);
    return package;
}

// The tree ----------------------------------------------------------------------------

int AIScriptAPI_HUD::checkValidity(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // False covers two cases, no tree for the handle and a tree that fails its own check. There is
    // no fallback, so a check for a user who is gone is not answered with the current user's tree.
    ScriptAPILua::PushBoolean(state, tree != nullptr && tree->CheckValidity());
    return 1;
}

int AIScriptAPI_HUD::newTemplateInstance(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    char const *name = ScriptAPILua::ToString(state, 2);
    char const *prefix = ScriptAPILua::ToString(state, 3);
    // Tree, template name and prefix are passed on as read, null included. NewTemplateInstance has
    // to cope with that, and its result is the script's bOK.
    ScriptAPILua::PushBoolean(state, HUDOps::NewTemplateInstance(tree, name, prefix));
    return 1;
}

int AIScriptAPI_HUD::destroyTemplateInstance(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    char const *prefix = ScriptAPILua::ToString(state, 2);
    // Both the user and the prefix have to be given. newTemplateInstance works for an unnamed user
    // through the fallback, but taking an instance away again requires the user's handle.
    if (tree != nullptr && prefix != nullptr)
        tree->DestroyTemplateInstance(prefix);
    return 0;
}

int AIScriptAPI_HUD::newComponent(lua_State *state)
{
    // newAction and newTimer share NewObject; components cannot, because CreateElement needs a
    // type as well. The type takes argument 2 and pushes the optional tag back to argument 3.
    HUDTree *tree = HUDUserTree(state, 1, true);
    uint8_t const type = ScriptAPILua::ToByte(state, 2);
    char const *tag = ScriptAPILua::ToString(state, 3);
    return PushHUDObject(state, kHandleKindComponent,
                         tree != nullptr ? tree->CreateElement(type, tag) : nullptr);
}

int AIScriptAPI_HUD::newAction(lua_State *state)
{
    // The object type follows from the member pointer's return type, which leaves the handle kind
    // as the one thing to keep in step with it.
    return NewObject(state, kHandleKindAction, &HUDTree::CreateAction);
}

int AIScriptAPI_HUD::newTimer(lua_State *state)
{
    // The tag stays at argument 2, as for actions; a timer made here has neither a tick action nor
    // a tick time from this call, and scripts give it both through setTimerOnTickAction and
    // setTimerTickTime.
    return NewObject(state, kHandleKindTimer, &HUDTree::CreateTimer);
}

int AIScriptAPI_HUD::destroyComponent(lua_State *state)
{
    // The element knows its tree, so the script need not name the user. The pointer has to be
    // treated as dead once DestroyElement returns, and nothing here touches it afterwards.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->GetTree()->DestroyElement(e);
    return 0;
}

int AIScriptAPI_HUD::destroyAction(lua_State *state)
{
    // The tree is fetched from the action before the call that ends the action's life, so the
    // order inside this expression matters.
    if (HUDAction *a = ActionArgument(state, 1))
        a->GetTree()->DestroyAction(a);
    return 0;
}

int AIScriptAPI_HUD::destroyTimer(lua_State *state)
{
    // As with components and actions, a handle that no longer resolves makes the call do nothing,
    // so destroying the same timer twice from a script has no second effect.
    if (HUDTimer *t = TimerArgument(state, 1))
        t->GetTree()->DestroyTimer(t);
    return 0;
}

int AIScriptAPI_HUD::getComponentCount(lua_State *state)
{
    // What scripts call a component is an element in the tree. The count is the upper bound for
    // getComponentAt, whose indexes run from 0 to one less.
    return GetObjectCount(state, &HUDTree::GetElementCount);
}

int AIScriptAPI_HUD::getActionCount(lua_State *state)
{
    return GetObjectCount(state, &HUDTree::GetActionCount);
}

int AIScriptAPI_HUD::getTimerCount(lua_State *state)
{
    return GetObjectCount(state, &HUDTree::GetTimerCount);
}

int AIScriptAPI_HUD::getComponentAt(lua_State *state)
{
    // GetObjectAt does its range check with the count passed here. A pair taken from two different
    // collections would still compile, as all the count methods have the same type.
    return GetObjectAt(state, kHandleKindComponent, &HUDTree::GetElementCount, &HUDTree::GetElementAt);
}

int AIScriptAPI_HUD::getActionAt(lua_State *state)
{
    return GetObjectAt(state, kHandleKindAction, &HUDTree::GetActionCount, &HUDTree::GetActionAt);
}

int AIScriptAPI_HUD::getTimerAt(lua_State *state)
{
    return GetObjectAt(state, kHandleKindTimer, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt);
}

int AIScriptAPI_HUD::setInitialAction(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    HUDAction *action = ActionArgument(state, 2);
    // An action handle that resolves to nothing keeps the earlier initial action, so this entry
    // can replace it but not clear it.
    if (tree != nullptr && action != nullptr)
        tree->SetInitialAction(action);
    return 0;
}

// The one entry that also reaches a remote user's tree.
int AIScriptAPI_HUD::setDefaultFont(lua_State *state)
{
    // Calls FindUserTree directly, because HUDUserTree has no parameter for the last argument. The
    // first true allows the fallback to the current user, the second admits remote users.
    HUDTree *tree =
        HUDOps::FindUserTree(HUDGame(), ScriptAPILua::ToHandleTarget(state, 1, kHandleKindUser), true, true);
    ScriptAPILua::PushBoolean(state, HUDOps::SetDefaultFont(tree, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::getDefaultFontName(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // Null goes to GetResourceName both when there is no tree and when the tree has no default
    // font, so a script cannot tell these two apart by the name.
    ScriptAPILua::PushString(state,
                             HUDOps::GetResourceName(tree != nullptr ? tree->GetDefaultFont() : nullptr));
    return 1;
}

int AIScriptAPI_HUD::setDefaultTextShadowColor(lua_State *state)
{
    // The colour belongs to the whole tree, so argument 1 is a user and not a component; the
    // colour bytes still start at argument 2.
    if (HUDTree *tree = HUDUserTree(state, 1, true))
        tree->SetDefaultTextShadowColor(ColorArgument(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getDefaultTextShadowColor(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // A missing tree gives the four bytes of a default GFXColor, so the script gets four numbers
    // in any case. As with the setter, no named user means the current one.
    return PushHUDColor(state, tree != nullptr ? tree->GetDefaultTextShadowColor() : GFXColor());
}

int AIScriptAPI_HUD::getComponent(lua_State *state)
{
    // Tags are looked up within one tree, which is why argument 1 is a user. The answer can go
    // straight into the entries that take a component handle.
    return GetObjectFromTag(state, kHandleKindComponent, &HUDTree::GetElementFromTag);
}

int AIScriptAPI_HUD::getAction(lua_State *state)
{
    return GetObjectFromTag(state, kHandleKindAction, &HUDTree::GetActionFromTag);
}

int AIScriptAPI_HUD::getTimer(lua_State *state)
{
    return GetObjectFromTag(state, kHandleKindTimer, &HUDTree::GetTimerFromTag);
}

int AIScriptAPI_HUD::setFocus(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Focus belongs to a tree, so the component's own tree is asked. False means either that the
    // handle named no component or that the tree turned the request down.
    ScriptAPILua::PushBoolean(state, e != nullptr && e->GetTree()->SetFocusedElement(e));
    return 1;
}

int AIScriptAPI_HUD::killFocus(lua_State *state)
{
    // The tree may be null at this point. KillFocus has to accept that, and its result is the
    // answer in this case too.
    ScriptAPILua::PushBoolean(state, HUDOps::KillFocus(HUDUserTree(state, 1, false)));
    return 1;
}

// Component properties -------------------------------------------------------------------

int AIScriptAPI_HUD::getComponentType(lua_State *state)
{
    // -1 asks for nil when the component is gone. Scripts compare the result with the
    // kComponentType numbers, and nil equals none of them.
    return GetComponentByte(state, &HUDElement::GetType, -1);
}

int AIScriptAPI_HUD::setComponentZOrder(lua_State *state)
{
    // The order is a byte, so the values that can be told apart are 0 to 255.
    return SetComponentByte(state, &HUDElement::SetZOrder);
}

int AIScriptAPI_HUD::getComponentZOrder(lua_State *state)
{
    // Nil stands for no component here as well, because 0 is an order that a component may really
    // have.
    return GetComponentByte(state, &HUDElement::GetZOrder, -1);
}

int AIScriptAPI_HUD::setComponentContainer(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // A container that does not resolve does not cancel the call: it arrives as a null second
    // argument, and SetComponentContainer decides what that and a null component mean.
    ScriptAPILua::PushBoolean(state, HUDOps::SetComponentContainer(e, ComponentArgument(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::getComponentContainer(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // A component without a parent and a handle that names nothing both end as a null object, so
    // the script sees the same result for the two.
    return PushHUDObject(state, kHandleKindComponent, e != nullptr ? e->GetParent() : nullptr);
}

int AIScriptAPI_HUD::setComponentOrigin(lua_State *state)
{
    // The kOrigin constants run from 0 for the centre to 8 for the bottom-right corner.
    return SetComponentByte(state, &HUDElement::SetOrigin);
}

int AIScriptAPI_HUD::getComponentOrigin(lua_State *state)
{
    // 0 is the answer for a missing component and also kOriginCenter, so this result alone does
    // not show that the component exists.
    return GetComponentByte(state, &HUDElement::GetOrigin, 0);
}

int AIScriptAPI_HUD::setComponentOffscreenOutput(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Component and name may both be null when they are passed on; the operation settles these
    // cases and its outcome becomes bOK.
    ScriptAPILua::PushBoolean(state,
                              HUDOps::SetComponentOffscreenOutput(e, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::setComponentPosition(lua_State *state)
{
    // Positions and sizes have separate conversions, so the pair goes through PositionFromPercent
    // and not through SizeFromPercent. getComponentPosition has to use the matching way back, or a
    // position read by a script could not be set again unchanged.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetPosition(
            HUDOps::PositionFromPercent(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3)));
    return 0;
}

int AIScriptAPI_HUD::getComponentPosition(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The zero vector is in the HUD's internal units and is converted like a real position
    // afterwards. For a missing component a script therefore reads the percent that belongs to
    // internal 0, which need not be 0.
    Vector2 const p = e != nullptr ? e->GetPosition() : Vector2(0.0f, 0.0f);
    return PushHUDPair(state, HUDOps::PositionToPercent(p.x), HUDOps::PositionToPercent(p.y));
}

int AIScriptAPI_HUD::setComponentSize(lua_State *state)
{
    // Each axis is converted by itself, and the numbers are read only after the component has
    // resolved.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetSize(Vector2(HUDOps::SizeFromPercent(ScriptAPILua::ToNumber(state, 2)),
                           HUDOps::SizeFromPercent(ScriptAPILua::ToNumber(state, 3))));
    return 0;
}

int AIScriptAPI_HUD::getComponentSize(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // As with positions, the fallback is an internal size that still passes through SizeToPercent
    // on its way out.
    Vector2 const s = e != nullptr ? e->GetSize() : Vector2(0.0f, 0.0f);
    return PushHUDPair(state, HUDOps::SizeToPercent(s.x), HUDOps::SizeToPercent(s.y));
}

int AIScriptAPI_HUD::setComponentRotation(lua_State *state)
{
    // Scripts work in degrees and the element in radians. GetComponentAngle makes the return trip
    // for getComponentRotation, so a change of unit has to be made in both.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetRotation(HUDOps::DegreesToRadians(ScriptAPILua::ToNumber(state, 2)));
    return 0;
}

int AIScriptAPI_HUD::getComponentRotation(lua_State *state)
{
    return GetComponentAngle(state, &HUDElement::GetRotation, 0.0f);
}

// A zero opacity takes the focus away from the component (without a
// handler), as the component's own setter does.
int AIScriptAPI_HUD::setComponentOpacity(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetOpacity);
}

int AIScriptAPI_HUD::getComponentOpacity(lua_State *state)
{
    // A missing component reads as 0, the same number as one that has been made fully transparent.
    return GetComponentByte(state, &HUDElement::GetOpacity, 0);
}

int AIScriptAPI_HUD::setComponentVisible(lua_State *state)
{
    // Visibility and activity are separate flags with separate setters; changing one here does not
    // write the other through this call.
    return SetComponentFlag(state, &HUDElement::SetVisible);
}

int AIScriptAPI_HUD::setComponentActive(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::SetActive);
}

int AIScriptAPI_HUD::setComponentBackgroundImage(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The outcome is reported to the script, unlike in the list image setters, which answer
    // nothing.
    ScriptAPILua::PushBoolean(state,
                              HUDOps::SetComponentBackgroundImage(e, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::getComponentBackgroundImageName(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The name is taken from the image the component holds, not from what was last asked for, so a
    // script can use it to see what a setter left in place.
    ScriptAPILua::PushString(state,
                             HUDOps::GetResourceName(e != nullptr ? e->GetBackgroundImage() : nullptr));
    return 1;
}

int AIScriptAPI_HUD::setComponentBackgroundColor(lua_State *state)
{
    // Background, foreground and border colours differ only in the member pointer handed over.
    // Another colour of this kind needs a setter and getter on HUDElement, two lines like this one
    // and two table rows.
    return SetComponentColor(state, &HUDElement::SetBackgroundColor);
}

int AIScriptAPI_HUD::getComponentBackgroundColor(lua_State *state)
{
    return GetComponentColor(state, &HUDElement::GetBackgroundColor);
}

int AIScriptAPI_HUD::setComponentForegroundColor(lua_State *state)
{
    return SetComponentColor(state, &HUDElement::SetForegroundColor);
}

int AIScriptAPI_HUD::getComponentForegroundColor(lua_State *state)
{
    return GetComponentColor(state, &HUDElement::GetForegroundColor);
}

int AIScriptAPI_HUD::setComponentBorderColor(lua_State *state)
{
    return SetComponentColor(state, &HUDElement::SetBorderColor);
}

int AIScriptAPI_HUD::getComponentBorderColor(lua_State *state)
{
    return GetComponentColor(state, &HUDElement::GetBorderColor);
}

int AIScriptAPI_HUD::setComponentFillMode(lua_State *state)
{
    // Goes in as a byte without a check against the known constants here, so the accepted range is
    // a matter for SetFillMode.
    return SetComponentByte(state, &HUDElement::SetFillMode);
}

int AIScriptAPI_HUD::getComponentFillMode(lua_State *state)
{
    // The 0 for a missing component reads as kFillModeSolid. Blend mode and shape type fall back
    // to 0 in the same way, which is kBlendModeDefault and kShapeTypeRectangle.
    return GetComponentByte(state, &HUDElement::GetFillMode, 0);
}

int AIScriptAPI_HUD::setComponentBlendMode(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetBlendMode);
}

int AIScriptAPI_HUD::getComponentBlendMode(lua_State *state)
{
    return GetComponentByte(state, &HUDElement::GetBlendMode, 0);
}

int AIScriptAPI_HUD::setComponentShapeType(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetShapeType);
}

int AIScriptAPI_HUD::getComponentShapeType(lua_State *state)
{
    return GetComponentByte(state, &HUDElement::GetShapeType, 0);
}

int AIScriptAPI_HUD::setComponentShapeRoundRectangleCornerRadius(lua_State *state)
{
    // The percent is read as a byte, so fractions are lost before the conversion: 12.5 cannot
    // reach the element as 12.5.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetShapeRoundRectangleCornerRadius(
            HUDOps::CornerRadiusFromPercent(ScriptAPILua::ToByte(state, 2)));
    return 0;
}

int AIScriptAPI_HUD::getComponentShapeRoundRectangleCornerRadius(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Pushed as a float, since the stored radius turned back into percent need not be a whole
    // number. The 0 for a missing component is a percent already and skips the conversion.
    ScriptAPILua::PushNumber(
        state, e != nullptr ? HUDOps::CornerRadiusToPercent(e->GetShapeRoundRectangleCornerRadius()) : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::setComponentShapeEllipseMinAngle(lua_State *state)
{
    // The flag selects the end of the arc, false for the minimum and true for the maximum. The
    // angle is passed on as the script gave it, without the conversion that setComponentRotation
    // makes on the spot, so the change of unit is up to the operation, as is a null component.
    HUDOps::SetComponentEllipseAngle(ComponentArgument(state, 1), false, ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getComponentShapeEllipseMinAngle(lua_State *state)
{
    return GetComponentAngle(state, &HUDElement::GetShapeEllipsoidMinAngle, 0.0f);
}

int AIScriptAPI_HUD::setComponentShapeEllipseMaxAngle(lua_State *state)
{
    HUDOps::SetComponentEllipseAngle(ComponentArgument(state, 1), true, ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getComponentShapeEllipseMaxAngle(lua_State *state)
{
    // With 0 as the fallback of the minimum angle and 360 here, a missing component reads as a
    // full ellipse. Both numbers are in degrees.
    return GetComponentAngle(state, &HUDElement::GetShapeEllipsoidMaxAngle, 360.0f);
}

int AIScriptAPI_HUD::setComponentOpacityWaveModifier(lua_State *state)
{
    // Arguments 2 to 6 are wave type, base, amplitude, phase and frequency, in the order of the
    // table row. The type byte is cast to Wave::ShapeType as it is, so the kWaveType constants, 0
    // to 6, have to keep the values of that enum.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetOpacityWaveMod(Wave::ShapeType(ScriptAPILua::ToByte(state, 2)),
                             ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4),
                             ScriptAPILua::ToNumber(state, 5), ScriptAPILua::ToNumber(state, 6));
    return 0;
}

int AIScriptAPI_HUD::setComponentAspectInvariant(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::SetAspectInvariant);
}

int AIScriptAPI_HUD::isComponentAspectInvariant(lua_State *state)
{
    return GetComponentFlag(state, &HUDElement::IsAspectInvariant);
}

int AIScriptAPI_HUD::setComponentIgnoredByMouse(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::SetIgnoredByMouse);
}

int AIScriptAPI_HUD::isComponentIgnoredByMouse(lua_State *state)
{
    return GetComponentFlag(state, &HUDElement::IsIgnoredByMouse);
}

int AIScriptAPI_HUD::setComponentAdjustedToNearestPixels(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::SetAdjustedToNearestPixels);
}

// An action that does not resolve clears the slot.
int AIScriptAPI_HUD::addComponentEventHandler(lua_State *state)
{
    // The event type is one of the kEventType constants, 1 to 8. Adding and removing use the same
    // operation on the same slot, so adding again for an event sets the slot anew.
    HUDOps::SetComponentEventHandler(ComponentArgument(state, 1), ScriptAPILua::ToInteger(state, 2),
                                     ActionArgument(state, 3));
    return 0;
}

int AIScriptAPI_HUD::removeComponentEventHandler(lua_State *state)
{
    // Null is the request to clear. addComponentEventHandler reaches the same result when its
    // action handle names nothing, so the two calls differ only in argument 3.
    HUDOps::SetComponentEventHandler(ComponentArgument(state, 1), ScriptAPILua::ToInteger(state, 2), nullptr);
    return 0;
}

int AIScriptAPI_HUD::getComponentScreenSpaceCenter(lua_State *state)
{
    // The frame's origin is its middle, so no size or origin setting has to be read here to find
    // the centre.
    return GetComponentScreenSpacePoint(state, 0.0f, 0.0f);
}

int AIScriptAPI_HUD::getComponentScreenSpaceBottomLeftCorner(lua_State *state)
{
    // Frame y grows upward: -1 is the bottom edge and 1 the top edge, while -1 in x is the left
    // edge. The four corner getters differ in these signs alone.
    return GetComponentScreenSpacePoint(state, -1.0f, -1.0f);
}

int AIScriptAPI_HUD::getComponentScreenSpaceTopLeftCorner(lua_State *state)
{
    return GetComponentScreenSpacePoint(state, -1.0f, 1.0f);
}

int AIScriptAPI_HUD::getComponentScreenSpaceBottomRightCorner(lua_State *state)
{
    return GetComponentScreenSpacePoint(state, 1.0f, -1.0f);
}

int AIScriptAPI_HUD::getComponentScreenSpaceTopRightCorner(lua_State *state)
{
    return GetComponentScreenSpacePoint(state, 1.0f, 1.0f);
}

int AIScriptAPI_HUD::matchComponentScreenSpaceCenter(lua_State *state)
{
    // The geometry is worked out in HUDElement. Doing the same in a script, with a screen-space
    // getter followed by setComponentPosition, is not the same thing, because one speaks of the
    // screen and the other sets the component's own position.
    return MatchComponent(state, &HUDElement::MatchElementScreenSpaceCenter);
}

int AIScriptAPI_HUD::matchComponentScreenSpaceBottomLeftCorner(lua_State *state)
{
    return MatchComponent(state, &HUDElement::MatchElementScreenSpaceBottomLeftCorner);
}

int AIScriptAPI_HUD::matchComponentScreenSpaceTopLeftCorner(lua_State *state)
{
    return MatchComponent(state, &HUDElement::MatchElementScreenSpaceTopLeftCorner);
}

int AIScriptAPI_HUD::matchComponentScreenSpaceBottomRightCorner(lua_State *state)
{
    return MatchComponent(state, &HUDElement::MatchElementScreenSpaceBottomRightCorner);
}

int AIScriptAPI_HUD::matchComponentScreenSpaceTopRightCorner(lua_State *state)
{
    return MatchComponent(state, &HUDElement::MatchElementScreenSpaceTopRightCorner);
}

// The offset replaces the one before.
int AIScriptAPI_HUD::setComponentBackgroundImageUVOffset(lua_State *state)
{
    // Offsets and scales go in as the script gives them, with no percent conversion, and the
    // getters return them the same way. A value that was read can therefore be set again
    // unchanged.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetBackgroundImageOffset(
            Vector2(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3)), false);
    return 0;
}

int AIScriptAPI_HUD::getComponentBackgroundImageUVOffset(lua_State *state)
{
    return GetComponentVector(state, &HUDElement::GetBackgroundImageOffset, 0.0f);
}

int AIScriptAPI_HUD::setComponentBackgroundImageUVScale(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SetBackgroundImageScale(
            Vector2(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3)));
    return 0;
}

int AIScriptAPI_HUD::getComponentBackgroundImageUVScale(lua_State *state)
{
    return GetComponentVector(state, &HUDElement::GetBackgroundImageScale, 1.0f);
}

int AIScriptAPI_HUD::setComponentBackgroundImageAddressingMode(lua_State *state)
{
    // Both axes are set together; no entry sets just one. If a script leaves out argument 3, the V
    // mode is still overwritten, with whatever ToByte makes of a missing argument.
    if (HUDElement *e = ComponentArgument(state, 1)) {
        e->SetBackgroundImageWrapU(ScriptAPILua::ToByte(state, 2));
        e->SetBackgroundImageWrapV(ScriptAPILua::ToByte(state, 3));
    }
    return 0;
}

int AIScriptAPI_HUD::getComponentBackgroundImageAddressingMode(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // A missing component reads as clamped on both axes. A bare 0 would not do as the fallback,
    // because 0 is kAddressingModeRepeat in the constants table.
    uint8_t const clamp = HUDElement::kAddressingModeClamp;
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->GetBackgroundImageWrapU() : clamp);
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->GetBackgroundImageWrapV() : clamp);
    return 2;
}

int AIScriptAPI_HUD::setComponentBackgroundImageFilteringMode(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetBackgroundImageFilter);
}

int AIScriptAPI_HUD::getComponentBackgroundImageFilteringMode(lua_State *state)
{
    // The fallback has to be a named filter: the two filtering constants for scripts are 3 and 4,
    // so the 0 used by other byte getters would match neither.
    return GetComponentByte(state, &HUDElement::GetBackgroundImageFilter,
                            HUDElement::kFilteringModeBilinearNoMipmaps);
}

int AIScriptAPI_HUD::isComponentVisible(lua_State *state)
{
    // False is given for a hidden component and for a handle that resolves to nothing, so a script
    // that must know which it is needs another getter, such as getComponentType, which answers
    // nil.
    return GetComponentFlag(state, &HUDElement::IsVisible);
}

int AIScriptAPI_HUD::isComponentActive(lua_State *state)
{
    return GetComponentFlag(state, &HUDElement::IsActive);
}

// Tags: nil when untagged -------------------------------------------------------------------

int AIScriptAPI_HUD::getComponentTag(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The tree keeps the tags and not the element, hence the way back through GetTree. PushHUDText
    // is used in place of PushString so that a null tag becomes nil.
    return PushHUDText(state, e != nullptr ? e->GetTree()->GetElementTag(e) : nullptr);
}

int AIScriptAPI_HUD::getActionTag(lua_State *state)
{
    HUDAction *a = ActionArgument(state, 1);
    // Nil has two possible reasons, an action without a tag or a handle that names no action any
    // more.
    return PushHUDText(state, a != nullptr ? a->GetTree()->GetActionTag(a) : nullptr);
}

int AIScriptAPI_HUD::getTimerTag(lua_State *state)
{
    HUDTimer *t = TimerArgument(state, 1);
    return PushHUDText(state, t != nullptr ? t->GetTree()->GetTimerTag(t) : nullptr);
}

// Offscreen outputs and containers ------------------------------------------------------------

// The output's name is taken as given, without qualification.
int AIScriptAPI_HUD::enableOffscreenOutput(lua_State *state)
{
    // Only a named user will do here: without one the answer is false, even if a current user
    // exists.
    HUDTree *tree = HUDUserTree(state, 1, false);
    char const *name = ScriptAPILua::ToString(state, 2);
    bool const enable = ScriptAPILua::ToBoolean(state, 3);
    ScriptAPILua::PushBoolean(state, tree != nullptr && tree->EnableOffscreenOutput(String(name), enable));
    return 1;
}

int AIScriptAPI_HUD::getContainerChildCount(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Zero for a missing component lets a script run the same loop over children without a
    // separate test.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->ContainerGetChildCount() : 0);
    return 1;
}

int AIScriptAPI_HUD::getContainerChildAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    uint32_t const index = ScriptAPILua::ToInteger(state, 2);
    // The index is handed over unsigned, so a negative number from a script arrives as a very
    // large one. Judging it is left to ContainerGetChildAt; the tree's own collections are checked
    // in GetObjectAt instead.
    return PushHUDObject(state, kHandleKindComponent, e != nullptr ? e->ContainerGetChildAt(index) : nullptr);
}

int AIScriptAPI_HUD::setContainerClipChildren(lua_State *state)
{
    // The rows setCheckState and enableListSingleSelection run this function too, so
    // ContainerSetClipChildren has to go on serving checks and lists as well as containers.
    return SetComponentFlag(state, &HUDElement::ContainerSetClipChildren);
}

int AIScriptAPI_HUD::getContainerClipChildren(lua_State *state)
{
    // Also runs for isEditSecure and getCheckState. The secure flag is written through
    // EditSetSecure, so that setter and this getter have to keep working on the same flag.
    return GetComponentFlag(state, &HUDElement::ContainerGetClipChildren);
}

// Texts, edits, buttons and checks; HUD sounds and the cursor; movies, maps and progress bars ---

namespace {

// Text heights and spacings: the script's percent in hundredths.
int SetHUDTextPercent(lua_State *state, void (HUDElement::*set)(float))
{
    // Uses the conversion that the lists use, so a percent means the same for a label's text and a
    // list's. The rows depend on this: getListTextHeight is answered by getLabelTextHeight, though
    // a list sets its height through SetListPercent.
    if (HUDElement *e = ComponentArgument(state, 1))
        (e->*set)(HUDListOps::FromPercent(ScriptAPILua::ToNumber(state, 2)));
    return 0;
}

int GetHUDTextPercent(lua_State *state, float (HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The 0 for a missing component is pushed as it stands and does not pass through ToPercent.
    ScriptAPILua::PushNumber(state, e != nullptr ? HUDListOps::ToPercent((e->*get)()) : 0.0f);
    return 1;
}

int PushHUDTextPair(lua_State *state, uint32_t first, uint32_t second)
{
    // The whole-number counterpart of PushHUDPair, used for alignments and display ranges. The
    // value pushed first is the script's first result.
    ScriptAPILua::PushUnsigned(state, first);
    ScriptAPILua::PushUnsigned(state, second);
    return 2;
}

// The component when it is an edit; null for any other.
HUDElement *HUDTextEditArgument(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Narrows the lookup for the entries that deal with the edit cursor, so they see any other
    // component as missing. setEditText and setEditTextMaxLength do not use it and pass on
    // whatever component resolves.
    return e != nullptr && e->IsEdit() ? e : nullptr;
}

// Both the component and the action must resolve: a nil action leaves the
// slot as it was.
int SetHUDTextActionSlot(lua_State *state, void (HUDElement::*set)(HUDAction *))
{
    HUDElement *e = ComponentArgument(state, 1);
    HUDAction *action = ActionArgument(state, 2);
    // The slider and list counterparts, setSliderOnChangedAction and
    // setListOnSelectionChangedAction, do pass a null action on and so can clear theirs. Moving an
    // entry from one way to the other changes what nil means to scripts.
    if (e != nullptr && action != nullptr)
        (e->*set)(action);
    return 0;
}

int GetHUDTextActionSlot(lua_State *state, HUDAction *(HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // An empty slot and a missing component both give a null object, so the script gets the same
    // answer for each.
    return PushHUDObject(state, AIScriptAPI_HUD::kHandleKindAction, e != nullptr ? (e->*get)() : nullptr);
}

// A resource's name, or the empty text without a component.
template <class R> int PushHUDMediaName(lua_State *state, R *(HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The resource type R comes from the getter, which lets fonts, render maps and pixel maps
    // share this code. GetResourceName has to accept each of them, and a null pointer for a
    // component that is missing or holds no resource.
    ScriptAPILua::PushString(state, HUDOps::GetResourceName(e != nullptr ? (e->*get)() : nullptr));
    return 1;
}

// A sound's fade time in milliseconds at `position`, read only when the
// call passes that many arguments; otherwise no fade.
float HUDSoundFadeArgument(lua_State *state, int position)
{
    // lua_gettop counts what the script really passed. For stopSound with a user and a number it
    // is 2, below position 3, so the fade is 0; with 500 as a third argument it is 3 and the 500
    // is read as milliseconds. An explicit nil in that place counts as passed and goes through
    // ToNumber.
    return lua_gettop(state) >= position
               ? HUDOps::SecondsFromMilliseconds(ScriptAPILua::ToNumber(state, position))
               : 0.0f;
}

// In each call that concerns a single sound the number follows the user, so one reader serves them
// all. stopAllSounds has no number and takes its optional fade from this place instead.
uint32_t HUDSoundIndexArgument(lua_State *state) { return ScriptAPILua::ToInteger(state, 2); }

// A sound operation of the user's tree with the sound number and a fade.
int HUDSoundFadeOperation(lua_State *state, void (HUDTree::*operation)(uint32_t, float))
{
    // Pause, resume and stop have the same arguments, with the optional fade third. setSoundVolume
    // and playSound carry more before it and read it at 4 and 5, so they do without this helper.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        (tree->*operation)(HUDSoundIndexArgument(state), HUDSoundFadeArgument(state, 3));
    return 0;
}

int GetHUDSoundFlag(lua_State *state, bool (HUDTree::*get)(uint32_t) const)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // Without a user both sound flags read false. A sound that is neither playing nor paused gives
    // the same pair of answers.
    ScriptAPILua::PushBoolean(state, tree != nullptr && (tree->*get)(HUDSoundIndexArgument(state)));
    return 1;
}

// An operation of a movie component's clip.
int HUDMovieOperation(lua_State *state, void (*operation)(MOVMovie &))
{
    // The operation is a plain function pointer, so the lambdas passed in cannot capture anything.
    // The component goes to GetMovieClip even when it is null; no clip means that nothing is done.
    if (MOVMovie *movie = HUDOps::GetMovieClip(ComponentArgument(state, 1)))
        operation(*movie);
    return 0;
}

// A value of a movie component's clip, scaled; 0 without one.
int GetHUDMovieValue(lua_State *state, float (*get)(MOVMovie &), float scale)
{
    MOVMovie *movie = HUDOps::GetMovieClip(ComponentArgument(state, 1));
    // Scaling happens here so that the lambdas can return the clip's own values. A progress of 0.5
    // with a scale of 255 gives 127.5, and a cursor of 2.5 seconds with a scale of 1000 gives
    // 2500.
    ScriptAPILua::PushNumber(state, movie != nullptr ? get(*movie) * scale : 0.0f);
    return 1;
}

int SetHUDProgressByte(lua_State *state, void (HUDElement::*set)(uint8_t))
{
    HUDElement *e = ComponentArgument(state, 1);
    // The type is tested before the setter is called, so a value meant for a progress bar does not
    // reach a component of another kind.
    if (e != nullptr && e->GetType() == HUDElement::kTypeProgress)
        (e->*set)(ScriptAPILua::ToByte(state, 2));
    return 0;
}

} // namespace

// A number becomes its text; nil empties the text.
int AIScriptAPI_HUD::setLabelText(lua_State *state)
{
    // Missing text is read as a null pointer, which the next step replaces by an empty text before
    // a String is built from it. The rows for check and button texts run this function as well;
    // edits have setEditText.
    char const *text = ScriptAPILua::ToString(state, 2);
    if (HUDElement *e = ComponentArgument(state, 1))
        e->LabelSetText(String(text != nullptr ? text : ""));
    return 0;
}

// Lists: items, columns, selection, appearance and scrolling ----------------------------

namespace {

// A list size, margin or spacing given in percent.
int SetListPercent(lua_State *state, void (HUDElement::*set)(float))
{
    // Serves heights, margins, spacings and the scroll bar's measures, which all use one percent
    // scale. A column width needs its index as argument 2 and its width as argument 3, so
    // setListColumnWidthAt does the same conversion by itself.
    if (HUDElement *e = ComponentArgument(state, 1))
        (e->*set)(HUDListOps::FromPercent(ScriptAPILua::ToNumber(state, 2)));
    return 0;
}

int GetListPercent(lua_State *state, float (HUDElement::*get)() const)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Item height and text margins are read this way. The text height and spacings of a list are
    // answered by the label getters, so they pass through GetHUDTextPercent instead.
    ScriptAPILua::PushNumber(state, e != nullptr ? HUDListOps::ToPercent((e->*get)()) : 0.0f);
    return 1;
}

int SetListColor(lua_State *state, uint8_t which)
{
    // The which value is one of the kListColor numbers and picks the colour to change. Nothing is
    // pushed and the arguments stay in place, so setListItemsBackgroundColor can call this twice
    // within one script call.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSetColor(which, ColorArgument(state, 2));
    return 0;
}

int GetListColor(lua_State *state, uint8_t which)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The same number that selected the colour on writing selects it on reading; a missing
    // component gives the default colour.
    return PushHUDColor(state, e != nullptr ? e->ListGetColor(which) : GFXColor());
}

// The single image setters answer nothing, whatever becomes of the name.
int SetListImage(lua_State *state, uint8_t which)
{
    // Component and name go over as they were read, null included, so SetImage has to deal with
    // both.
    HUDListOps::SetImage(ComponentArgument(state, 1), which, ScriptAPILua::ToString(state, 2));
    return 0;
}

int GetListImageName(lua_State *state, uint8_t which)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Null reaches GetResourceName for a missing component as well as for an image that was not
    // set, so the script gets the same name for both.
    ScriptAPILua::PushString(state, HUDOps::GetResourceName(e != nullptr ? e->ListGetImage(which) : nullptr));
    return 1;
}

// The scroll bar's images from the second argument on, one name each.
template <uint32_t kCount> int SetListImageSet(lua_State *state, uint8_t const (&which)[kCount])
{
    HUDElement *e = ComponentArgument(state, 1);
    // The size comes from the array passed in, so there is one name for each image slot. Argument
    // i + 2 belongs to which[i]: three images read arguments 2, 3 and 4, while the two arrows read
    // 2 and 3.
    char const *names[kCount];
    for (uint32_t i = 0; i < kCount; ++i)
        names[i] = ScriptAPILua::ToString(state, int(i) + 2);
    // The names go over as one group, with null for a missing one, and the script gets a single
    // answer for the whole set. A missing component answers false without calling SetImages.
    ScriptAPILua::PushBoolean(state, e != nullptr && HUDListOps::SetImages(e, which, names, kCount));
    return 1;
}

// An item and a column index from the second argument on.
struct ListCell
{
    // Unsigned, as the list methods take them. A negative number from a script thus becomes a very
    // large index and not one just before the first.
    uint32_t iItem;
    uint32_t iColumn;
};

ListCell ListCellArguments(lua_State *state)
{
    // Items come before columns both in the struct and on the Lua stack. Braces do not allow a
    // narrowing conversion, so this compiles only while the type that ToInteger returns fits into
    // uint32_t.
    return {ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToInteger(state, 3)};
}

} // namespace

int AIScriptAPI_HUD::getListItemCount(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The count is 0 for an empty list and for a missing component alike.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->ListGetItemCount() : 0);
    return 1;
}

int AIScriptAPI_HUD::addListItem(lua_State *state)
{
    uint32_t const item = HUDListOps::AddItem(ComponentArgument(state, 1), ScriptAPILua::ToString(state, 2));
    // kNoIndex marks an item that was not added and is turned into nil. Index 0 is pushed as a
    // number, and since Lua treats 0 as true, a script can test the result with a plain if.
    // addListColumn passes its own no-index value on as a number instead.
    if (item == HUDListOps::kNoIndex)
        lua_pushnil(state);
    else
        ScriptAPILua::PushUnsigned(state, item);
    return 1;
}

int AIScriptAPI_HUD::removeListItemAt(lua_State *state)
{
    // The index is converted to unsigned on the way; whether such an item exists is for
    // ListRemoveItemAt to decide, and the script gets no answer either way.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListRemoveItemAt(ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_HUD::selectListItemAt(lua_State *state)
{
    // Argument 2 goes over twice, once as the number the script wrote and once as an unsigned
    // index. The conversion hides a negative sign, so SelectItem needs the first form to see it.
    HUDListOps::SelectItem(ComponentArgument(state, 1), ScriptAPILua::ToNumber(state, 2),
                           ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_HUD::enableListItemSelectionAt(lua_State *state)
{
    // The element records the opposite sense, so the flag is turned round: a bEnable of true calls
    // the setter with false. Dropping the negation would lock the items that scripts want to open.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSetItemSelectionDisabledAt(ScriptAPILua::ToInteger(state, 2),
                                          !ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_HUD::removeListAllItems(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListRemoveAllItems();
    return 0;
}

int AIScriptAPI_HUD::selectListAllItems(lua_State *state)
{
    // A single entry serves both directions, and its flag tells whether the items are to be
    // selected or deselected.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSelectAllItems(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getListItemTextAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ListCell const cell = ListCellArguments(state);
    // Both arms give a String, so a missing component reads as an empty text and not as nil. A
    // cell whose text is empty gives the same answer.
    ScriptAPILua::PushString(state, e != nullptr ? e->ListGetItemTextAt(cell.iItem, cell.iColumn) : String());
    return 1;
}

int AIScriptAPI_HUD::getListItemIconAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ListCell const cell = ListCellArguments(state);
    // No null test is made on this side; GetItemIconName takes the component as it is and supplies
    // the name for that case.
    ScriptAPILua::PushString(state, HUDListOps::GetItemIconName(e, cell.iItem, cell.iColumn));
    return 1;
}

// Kept for old scripts: it reads its arguments and answers nothing.
int AIScriptAPI_HUD::getListItemChildAt(lua_State *state)
{
    ComponentArgument(state, 1);
    ListCellArguments(state);
    return 0;
}

// No text (nil, a table) sets an empty text.
int AIScriptAPI_HUD::setListItemTextAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ListCell const cell = ListCellArguments(state);
    // The value to store comes fourth, after list, item and column. The icon name and the child
    // handle sit in the same place in the two entries that follow.
    char const *text = ScriptAPILua::ToString(state, 4);
    if (e != nullptr)
        e->ListSetItemTextAt(cell.iItem, cell.iColumn, String(text != nullptr ? text : ""));
    return 0;
}

int AIScriptAPI_HUD::setListItemIconAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ListCell const cell = ListCellArguments(state);
    char const *name = ScriptAPILua::ToString(state, 4);
    // Null may stand for the component or for the name; SetItemIcon sorts these out and its
    // outcome is what the script reads.
    ScriptAPILua::PushBoolean(state, HUDListOps::SetItemIcon(e, cell.iItem, cell.iColumn, name));
    return 1;
}

// A child handle that names nothing empties the cell.
int AIScriptAPI_HUD::setListItemChildAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ListCell const cell = ListCellArguments(state);
    HUDElement *child = ComponentArgument(state, 4);
    // The child is passed on untested, since null is a request in its own right here. The list and
    // the child are both looked up as components, but only a missing child has a meaning of its
    // own.
    ScriptAPILua::PushBoolean(state, HUDListOps::SetItemChild(e, cell.iItem, cell.iColumn, child));
    return 1;
}

int AIScriptAPI_HUD::setListItemsHeight(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetItemsHeight);
}

int AIScriptAPI_HUD::getListItemsHeight(lua_State *state)
{
    return GetListPercent(state, &HUDElement::ListGetItemsHeight);
}

int AIScriptAPI_HUD::setListItemsBackgroundImage(lua_State *state)
{
    // Two list images have single setters, the items' background and the background of selected
    // items; the scroll bar's images are set in groups by SetListImageSet.
    return SetListImage(state, HUDElement::kListImageItemsBackground);
}

int AIScriptAPI_HUD::getListItemsBackgroundImageName(lua_State *state)
{
    return GetListImageName(state, HUDElement::kListImageItemsBackground);
}

int AIScriptAPI_HUD::setListItemsBackgroundColor(lua_State *state)
{
    // Both calls read the same arguments 2 to 5, as the first one leaves the stack untouched. Its
    // return value can be dropped because it is 0 like the second. There is no getter for the
    // pair, since odd and even colours can be set apart and may differ.
    SetListColor(state, HUDElement::kListColorOdd);
    return SetListColor(state, HUDElement::kListColorEven);
}

int AIScriptAPI_HUD::setListItemsBackgroundColorOdd(lua_State *state)
{
    return SetListColor(state, HUDElement::kListColorOdd);
}

int AIScriptAPI_HUD::getListItemsBackgroundColorOdd(lua_State *state)
{
    return GetListColor(state, HUDElement::kListColorOdd);
}

int AIScriptAPI_HUD::setListItemsBackgroundColorEven(lua_State *state)
{
    return SetListColor(state, HUDElement::kListColorEven);
}

int AIScriptAPI_HUD::getListItemsBackgroundColorEven(lua_State *state)
{
    return GetListColor(state, HUDElement::kListColorEven);
}

int AIScriptAPI_HUD::setListItemsBackgroundImageSelected(lua_State *state)
{
    return SetListImage(state, HUDElement::kListImageItemsBackgroundSelected);
}

int AIScriptAPI_HUD::getListItemsBackgroundImageSelectedName(lua_State *state)
{
    return GetListImageName(state, HUDElement::kListImageItemsBackgroundSelected);
}

int AIScriptAPI_HUD::setListItemsBackgroundColorSelected(lua_State *state)
{
    // Selected items have a background and a foreground colour of their own. Both are stored under
    // separate kListColor numbers, so setting the odd and even colours does not write them.
    return SetListColor(state, HUDElement::kListColorSelectedBackground);
}

int AIScriptAPI_HUD::getListItemsBackgroundColorSelected(lua_State *state)
{
    return GetListColor(state, HUDElement::kListColorSelectedBackground);
}

int AIScriptAPI_HUD::setListItemsForegroundColorSelected(lua_State *state)
{
    return SetListColor(state, HUDElement::kListColorSelectedForeground);
}

int AIScriptAPI_HUD::getListItemsForegroundColorSelected(lua_State *state)
{
    return GetListColor(state, HUDElement::kListColorSelectedForeground);
}

int AIScriptAPI_HUD::setListTextLeftMargin(lua_State *state)
{
    // Left and right margins are set one at a time, so changing one does not require a script to
    // read the other first.
    return SetListPercent(state, &HUDElement::ListSetTextLeftMargin);
}

int AIScriptAPI_HUD::getListTextLeftMargin(lua_State *state)
{
    return GetListPercent(state, &HUDElement::ListGetTextLeftMargin);
}

int AIScriptAPI_HUD::setListTextRightMargin(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetTextRightMargin);
}

int AIScriptAPI_HUD::getListTextRightMargin(lua_State *state)
{
    return GetListPercent(state, &HUDElement::ListGetTextRightMargin);
}

int AIScriptAPI_HUD::setListTextHeight(lua_State *state)
{
    // Lists have their own text setters, but the matching rows read through the label getters.
    // ListSetTextHeight therefore has to store the height where GetTextHeight finds it, and the
    // letter and line spacings are under the same rule.
    return SetListPercent(state, &HUDElement::ListSetTextHeight);
}

int AIScriptAPI_HUD::setListTextLetterSpacing(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetTextLetterSpacing);
}

int AIScriptAPI_HUD::setListTextLineSpacing(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetTextLineSpacing);
}

int AIScriptAPI_HUD::setListTextCase(lua_State *state)
{
    // Case, encoding and direction arrive as bytes, and each has just the constants 0 and 1.
    // Scripts read them back through the label getters, as they do the text height.
    return SetComponentByte(state, &HUDElement::ListSetTextCase);
}

int AIScriptAPI_HUD::setListTextEncoding(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::ListSetTextEncoding);
}

int AIScriptAPI_HUD::setListTextDirection(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::ListSetTextDirection);
}

int AIScriptAPI_HUD::setListIconsHeight(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetIconsHeight);
}

int AIScriptAPI_HUD::getListColumnCount(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The number of columns bounds the column index used by the cell, alignment and width entries.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->ListGetColumnCount() : 0);
    return 1;
}

// No column added answers the all-ones index, 4294967296 in a script.
int AIScriptAPI_HUD::addListColumn(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, HUDListOps::AddColumn(ComponentArgument(state, 1)));
    return 1;
}

int AIScriptAPI_HUD::removeListColumnAt(lua_State *state)
{
    HUDListOps::RemoveColumn(ComponentArgument(state, 1));
    return 0;
}

int AIScriptAPI_HUD::setListColumnTextAlignmentAt(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1)) {
        // The column is read once and used for both settings, horizontal from argument 3 and
        // vertical from argument 4. The two share one set of constants: kAlignCenter, 0, fits
        // either direction, while kAlignTop, 4, belongs to the vertical one.
        uint32_t const column = ScriptAPILua::ToInteger(state, 2);
        e->ListSetColumnTextHorizontalAlignmentAt(column, ScriptAPILua::ToByte(state, 3));
        e->ListSetColumnTextVerticalAlignmentAt(column, ScriptAPILua::ToByte(state, 4));
    }
    return 0;
}

int AIScriptAPI_HUD::setListColumnWidthAt(lua_State *state)
{
    // The index goes over as it is and only the width is converted from percent, so the two
    // numbers must not be swapped in a script call.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSetColumnWidth(ScriptAPILua::ToInteger(state, 2),
                              HUDListOps::FromPercent(ScriptAPILua::ToNumber(state, 3)));
    return 0;
}

int AIScriptAPI_HUD::getListColumnWidthAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    uint32_t const column = ScriptAPILua::ToInteger(state, 2);
    // ToPercent is applied to a real width only; for a missing component a plain 0 is pushed.
    ScriptAPILua::PushNumber(state,
                             e != nullptr ? HUDListOps::ToPercent(e->ListGetColumnWidth(column)) : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::enableListSelection(lua_State *state)
{
    // The neighbouring script call enableListSingleSelection has no function of its own, as its
    // row runs setContainerClipChildren.
    return SetComponentFlag(state, &HUDElement::ListEnableSelection);
}

int AIScriptAPI_HUD::enableListSingleSelectionToggling(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::ListEnableSingleSelectionToggling);
}

int AIScriptAPI_HUD::enableListSmoothScrolling(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::ListEnableSmoothScrolling);
}

int AIScriptAPI_HUD::enableListFingerScrolling(lua_State *state)
{
    return SetComponentFlag(state, &HUDElement::ListEnableFingerScrolling);
}

int AIScriptAPI_HUD::enableListMouseWheelHandling(lua_State *state)
{
    // The three scrolling switches, smooth, finger and wheel, are separate flags, so a script can
    // turn one off and keep the others.
    return SetComponentFlag(state, &HUDElement::ListEnableMouseScrollWheel);
}

int AIScriptAPI_HUD::getListSelectedItemCount(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // This bounds the argument of getListSelectedItemAt, which counts through the selected items
    // and not through all items of the list.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->ListGetSelectedItemCount() : 0);
    return 1;
}

// -1 when there is no such selected item; 0 without a list.
int AIScriptAPI_HUD::getListSelectedItemAt(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    uint32_t const n = ScriptAPILua::ToInteger(state, 2);
    // Goes out as a float, because PushUnsigned could not carry the -1. The argument is a position
    // among the selected items and the answer is an item index: with items 2 and 5 selected, the
    // positions are 0 and 1.
    ScriptAPILua::PushNumber(state, e != nullptr ? float(e->ListGetSelectedItemAt(n)) : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::setListFingerScrollingInertia(lua_State *state)
{
    // Inertia is passed as the raw number, unlike the sizes around it, and the getter returns it
    // raw too. Adding a percent conversion to one alone would make the two disagree.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSetFingerScrollingInertia(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getListFingerScrollingInertia(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ScriptAPILua::PushNumber(state, e != nullptr ? e->ListGetFingerScrollingInertia() : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::setListVerticalScrollPos(lua_State *state)
{
    // The list itself goes along with the percent, so the conversion to a scroll position is made
    // in HUDListOps, where the list can be looked at. A null list is passed on as well.
    HUDListOps::SetVerticalScrollPercent(ComponentArgument(state, 1), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getListVerticalScrollPos(lua_State *state)
{
    // The value for a missing list is chosen by GetVerticalScrollPercent, as no test is made here.
    ScriptAPILua::PushNumber(state, HUDListOps::GetVerticalScrollPercent(ComponentArgument(state, 1)));
    return 1;
}

int AIScriptAPI_HUD::setListVerticalScrollBarWidth(lua_State *state)
{
    return SetListPercent(state, &HUDElement::ListSetVScrollBarWidth);
}

int AIScriptAPI_HUD::setListVerticalScrollBarArrowHeight(lua_State *state)
{
    // The bar's width and the height of its arrows are on the same percent scale as the list's
    // other measures, but the table has setters only for them.
    return SetListPercent(state, &HUDElement::ListSetVScrollBarArrowsHeight);
}

int AIScriptAPI_HUD::setListScrollBarBackgroundColor(lua_State *state)
{
    // Scroll bar colours are reached by number like the item colours. The table offers no getters
    // for them, so a script that needs the value later has to remember it.
    return SetListColor(state, HUDElement::kListColorScrollBarBackground);
}

int AIScriptAPI_HUD::setListScrollBarForegroundColor(lua_State *state)
{
    return SetListColor(state, HUDElement::kListColorScrollBarForeground);
}

int AIScriptAPI_HUD::setListScrollBarArrowColor(lua_State *state)
{
    return SetListColor(state, HUDElement::kListColorScrollBarArrow);
}

int AIScriptAPI_HUD::setListScrollBarBackgroundImages(lua_State *state)
{
    // The array's order is the order of the script's arguments: top, middle, bottom. Rearranging
    // one without the other would put images in the wrong slots without any error.
    static uint8_t const kImages[] = {HUDElement::kListImageBackgroundTop,
                                      HUDElement::kListImageBackgroundMiddle,
                                      HUDElement::kListImageBackgroundBottom};
    return SetListImageSet(state, kImages);
}

int AIScriptAPI_HUD::setListScrollBarForegroundImages(lua_State *state)
{
    static uint8_t const kImages[] = {HUDElement::kListImageForegroundTop,
                                      HUDElement::kListImageForegroundMiddle,
                                      HUDElement::kListImageForegroundBottom};
    // The size 3 is deduced from the array, so the helper reads exactly the three names that the
    // table row lists.
    return SetListImageSet(state, kImages);
}

int AIScriptAPI_HUD::setListScrollBarArrowImages(lua_State *state)
{
    // Arrows have no middle part, so the helper works with two images and reads arguments 2 and 3
    // only.
    static uint8_t const kImages[] = {HUDElement::kListImageArrowTop, HUDElement::kListImageArrowBottom};
    return SetListImageSet(state, kImages);
}

// An action handle that names nothing clears the action.
int AIScriptAPI_HUD::setListOnSelectionChangedAction(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1))
        e->ListSetOnSelectionChangedAction(ActionArgument(state, 2));
    return 0;
}


// An edit in secure mode gives its real text.
int AIScriptAPI_HUD::getLabelText(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Edits, checks and buttons have their text read here as well, hence the general GetText. A
    // missing component gives an empty text and not nil.
    ScriptAPILua::PushString(state, e != nullptr ? e->GetText() : String());
    return 1;
}

int AIScriptAPI_HUD::setLabelTextHeight(lua_State *state)
{
    // The edit, check and button rows lead here too. Lists have setListTextHeight, which goes to a
    // setter of its own.
    return SetHUDTextPercent(state, &HUDElement::SetTextHeight);
}

int AIScriptAPI_HUD::getLabelTextHeight(lua_State *state)
{
    // This answers for labels, edits, checks, buttons and lists alike, so its unit cannot be
    // changed for one of them alone.
    return GetHUDTextPercent(state, &HUDElement::GetTextHeight);
}

int AIScriptAPI_HUD::setLabelTextLetterSpacing(lua_State *state)
{
    // Spacing uses the same percent conversion as the text height; a negative number is passed
    // through it without a test here.
    return SetHUDTextPercent(state, &HUDElement::SetTextLetterSpacing);
}

int AIScriptAPI_HUD::getLabelTextLetterSpacing(lua_State *state)
{
    return GetHUDTextPercent(state, &HUDElement::GetTextLetterSpacing);
}

int AIScriptAPI_HUD::setLabelTextLineSpacing(lua_State *state)
{
    return SetHUDTextPercent(state, &HUDElement::SetTextLineSpacing);
}

int AIScriptAPI_HUD::getLabelTextLineSpacing(lua_State *state)
{
    return GetHUDTextPercent(state, &HUDElement::GetTextLineSpacing);
}

int AIScriptAPI_HUD::setLabelTextAlignment(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1)) {
        // Both alignments are written in one call, horizontal first. A script that means to change
        // only one has to read the pair and pass the other back.
        e->SetTextHorizontalAlignment(ScriptAPILua::ToByte(state, 2));
        e->SetTextVerticalAlignment(ScriptAPILua::ToByte(state, 3));
    }
    return 0;
}

int AIScriptAPI_HUD::getLabelTextAlignment(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // For a missing component the script reads 0, 0, which is kAlignCenter in both directions. Two
    // values are pushed on this path as on the other, so the count of results stays the same.
    if (e == nullptr)
        return PushHUDTextPair(state, 0, 0);
    return PushHUDTextPair(state, e->GetTextHorizontalAlignment(), e->GetTextVerticalAlignment());
}

int AIScriptAPI_HUD::setLabelTextCase(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetTextCase);
}

int AIScriptAPI_HUD::getLabelTextCase(lua_State *state)
{
    // The fallback 0 is also kCaseVariable. Encoding and direction use 0 too, which reads as
    // kEncodingASCII and kDirectionLeftToRight.
    return GetComponentByte(state, &HUDElement::GetTextCase, 0);
}

int AIScriptAPI_HUD::setLabelTextEncoding(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetTextEncoding);
}

int AIScriptAPI_HUD::getLabelTextEncoding(lua_State *state)
{
    return GetComponentByte(state, &HUDElement::GetTextEncoding, 0);
}

int AIScriptAPI_HUD::setLabelTextDirection(lua_State *state)
{
    return SetComponentByte(state, &HUDElement::SetTextDirection);
}

int AIScriptAPI_HUD::getLabelTextDirection(lua_State *state)
{
    return GetComponentByte(state, &HUDElement::GetTextDirection, 0);
}

// Each bound keeps the low 16 bits of its integer.
int AIScriptAPI_HUD::setLabelTextDisplayRange(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1)) {
        // A bound of 65541 is stored as 5, since 65541 less 65536 is 5. The minimum is set before
        // the maximum, and the two are not compared here.
        e->LabelSetTextDisplayRangeMin(ScriptAPILua::ToUInt16(state, 2));
        e->LabelSetTextDisplayRangeMax(ScriptAPILua::ToUInt16(state, 3));
    }
    return 0;
}

int AIScriptAPI_HUD::getLabelTextDisplayRange(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // 0 to 65535 is the widest range that two 16-bit bounds can express, so a missing component
    // reads as one that shows its whole text.
    if (e == nullptr)
        return PushHUDTextPair(state, 0, 65535);
    return PushHUDTextPair(state, e->GetTextDisplayRangeMin(), e->GetTextDisplayRangeMax());
}

int AIScriptAPI_HUD::setLabelIcon(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // An unresolved component or a missing name is passed on as null, and false or true comes from
    // SetComponentIcon.
    ScriptAPILua::PushBoolean(state, HUDOps::SetComponentIcon(e, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::setLabelFont(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // Font changes for edits, checks, buttons and lists arrive here too, since their rows name
    // this function. Each sets the font of one component; the font for the whole tree is set with
    // setDefaultFont.
    ScriptAPILua::PushBoolean(state, HUDOps::SetComponentFont(e, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::getLabelFontName(lua_State *state)
{
    // For a component without a font of its own the answer depends on GetFont; a null from it is
    // treated like a missing component.
    return PushHUDMediaName(state, &HUDElement::GetFont);
}

int AIScriptAPI_HUD::enableLabelTextAntialiasing(lua_State *state)
{
    // All five kinds with text, from labels to lists, switch antialiasing through this one flag.
    return SetComponentFlag(state, &HUDElement::SetTextAntialiased);
}

int AIScriptAPI_HUD::isLabelTextAntialiasingEnabled(lua_State *state)
{
    return GetComponentFlag(state, &HUDElement::IsTextAntialiased);
}

int AIScriptAPI_HUD::getLabelTextTotalLineCount(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The maximum is not limited by the display range in this function; the number is passed on
    // just as the component computes it.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->ComputeTextTotalLineCount() : 0);
    return 1;
}

// The text is cut to the maximum length and the cursor put at its end.
int AIScriptAPI_HUD::setEditText(lua_State *state)
{
    char const *text = ScriptAPILua::ToString(state, 2);
    // Edits need EditSetText in place of LabelSetText because the length limit and the cursor have
    // to follow the new text. Reading has no such needs, so getEditText runs the label getter. Nil
    // is turned into an empty text first, as a String is built from it.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->EditSetText(String(text != nullptr ? text : ""));
    return 0;
}

// The current text is not cut.
int AIScriptAPI_HUD::setEditTextMaxLength(lua_State *state)
{
    // The limit is reduced to 16 bits as well, so 65536 would arrive as 0 and 65535 is the largest
    // that can be asked for.
    if (HUDElement *e = ComponentArgument(state, 1))
        e->EditSetMaxLength(ScriptAPILua::ToUInt16(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getEditTextMaxLength(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // A missing component also reads as 0, the same as an edit whose limit was set to 0.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->EditGetMaxLength() : 0);
    return 1;
}

int AIScriptAPI_HUD::setEditSecure(lua_State *state)
{
    // Getting the flag back takes another road: the isEditSecure row runs
    // getContainerClipChildren.
    return SetComponentFlag(state, &HUDElement::EditSetSecure);
}

// In characters for a UTF-8 edit, in bytes otherwise.
int AIScriptAPI_HUD::setEditCursorPosition(lua_State *state)
{
    // The getter passes the same true, so both use one unit and a position that was read can be
    // set again. A component that is not an edit is left alone.
    if (HUDElement *e = HUDTextEditArgument(state))
        e->EditSetCursorPos(ScriptAPILua::ToUInt16(state, 2), true);
    return 0;
}

int AIScriptAPI_HUD::getEditCursorPosition(lua_State *state)
{
    HUDElement *e = HUDTextEditArgument(state);
    // A component of another kind reads as 0, which is also the position in front of the first
    // character.
    ScriptAPILua::PushUnsigned(state, e != nullptr ? e->EditGetCursorPos(true) : 0);
    return 1;
}

int AIScriptAPI_HUD::getEditTextBeforeCursor(lua_State *state)
{
    HUDElement *e = HUDTextEditArgument(state);
    // For anything but an edit the result is an empty text, as it is for an edit whose cursor
    // stands at the start.
    ScriptAPILua::PushString(state, e != nullptr ? e->EditGetTextBeforeCursor() : String());
    return 1;
}

int AIScriptAPI_HUD::getEditTextAfterCursor(lua_State *state)
{
    HUDElement *e = HUDTextEditArgument(state);
    ScriptAPILua::PushString(state, e != nullptr ? e->EditGetTextAfterCursor() : String());
    return 1;
}

int AIScriptAPI_HUD::setCheckIcons(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The checked icon is named first and the unchecked one second. Both go over in one call, so
    // the single bOK speaks for the pair.
    ScriptAPILua::PushBoolean(
        state, HUDOps::SetCheckIcons(e, ScriptAPILua::ToString(state, 2), ScriptAPILua::ToString(state, 3)));
    return 1;
}

int AIScriptAPI_HUD::setButtonOnClickAction(lua_State *state)
{
    // Checks use the button slots: setCheckOnCheckedAction runs this function and
    // setCheckOnUncheckedAction the next one. Giving the two slots a new meaning for buttons would
    // change checks as well.
    return SetHUDTextActionSlot(state, &HUDElement::ButtonSetOnClickAction);
}

int AIScriptAPI_HUD::setButtonOnClickedAction(lua_State *state)
{
    // The row setEditOnChangedAction leads here too, so the action for a changed edit is kept in
    // the slot that buttons use for the finished click.
    return SetHUDTextActionSlot(state, &HUDElement::ButtonSetOnClickedAction);
}

int AIScriptAPI_HUD::getButtonOnClickAction(lua_State *state)
{
    // The table gives only buttons a way to read these slots back; the names for edits and checks
    // are setters alone.
    return GetHUDTextActionSlot(state, &HUDElement::ButtonGetOnClickAction);
}

int AIScriptAPI_HUD::getButtonOnClickedAction(lua_State *state)
{
    return GetHUDTextActionSlot(state, &HUDElement::ButtonGetOnClickedAction);
}

// The sound bank falls back to the current user.
int AIScriptAPI_HUD::setSoundBank(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // Playing does not have this fallback. A script may set the bank without naming a user, but
    // playSound and its neighbours need the user's handle to have an effect.
    ScriptAPILua::PushBoolean(state, HUDOps::SetSoundBank(tree, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_HUD::getSoundBankName(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // No bank and no tree are both passed as null to GetResourceName, so they give the same name.
    ScriptAPILua::PushString(state,
                             HUDOps::GetResourceName(tree != nullptr ? tree->GetSoundBank() : nullptr));
    return 1;
}

int AIScriptAPI_HUD::playSound(lua_State *state)
{
    // Sound number, volume and loop flag are arguments 2 to 4 and the fade is an optional fifth,
    // so a call with four arguments starts the sound without a fade. The volume passes through the
    // same conversion as in setSoundVolume, which keeps the two scales equal.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->PlayASound(HUDSoundIndexArgument(state),
                         HUDOps::SoundVolumeFromScript(ScriptAPILua::ToNumber(state, 3)),
                         ScriptAPILua::ToBoolean(state, 4), HUDSoundFadeArgument(state, 5));
    return 0;
}

int AIScriptAPI_HUD::pauseSound(lua_State *state)
{
    // A paused sound is continued with resumeSound, which takes the same arguments and goes
    // through the same helper.
    return HUDSoundFadeOperation(state, &HUDTree::PauseSound);
}

int AIScriptAPI_HUD::resumeSound(lua_State *state)
{
    return HUDSoundFadeOperation(state, &HUDTree::ResumeSound);
}

int AIScriptAPI_HUD::stopSound(lua_State *state) { return HUDSoundFadeOperation(state, &HUDTree::StopSound); }

int AIScriptAPI_HUD::stopAllSounds(lua_State *state)
{
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->StopAllSounds(HUDSoundFadeArgument(state, 2));
    return 0;
}

int AIScriptAPI_HUD::setSoundVolume(lua_State *state)
{
    // The volume stands third, which makes the fade the fourth argument; left out, a fade time of
    // 0 is passed.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->SetSoundVolume(HUDSoundIndexArgument(state),
                             HUDOps::SoundVolumeFromScript(ScriptAPILua::ToNumber(state, 3)),
                             HUDSoundFadeArgument(state, 4));
    return 0;
}

int AIScriptAPI_HUD::getSoundPlaybackProgress(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // The tree gives a fraction and scripts read it on a scale of 255, as they do for movies: 0.5
    // becomes 127.5. Without a tree the answer is 0, the same as at the start of a sound.
    ScriptAPILua::PushNumber(
        state,
        tree != nullptr ? tree->GetSoundPlaybackProgress(HUDSoundIndexArgument(state)) * 255.0f : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::isSoundPlaying(lua_State *state)
{
    return GetHUDSoundFlag(state, &HUDTree::IsSoundPlaying);
}

int AIScriptAPI_HUD::isSoundPaused(lua_State *state)
{
    return GetHUDSoundFlag(state, &HUDTree::IsSoundPaused);
}

int AIScriptAPI_HUD::getSoundName(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // GetSoundName receives a null tree when no user is named and has to supply the answer for
    // that case.
    ScriptAPILua::PushString(state, HUDOps::GetSoundName(tree, HUDSoundIndexArgument(state)));
    return 1;
}

int AIScriptAPI_HUD::setCursorVisible(lua_State *state)
{
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->SetCursorVisible(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// Percent of the HUD from its bottom-left corner; the system mouse follows
// when the input device runs.
int AIScriptAPI_HUD::setCursorPosition(lua_State *state)
{
    // Uses the conversion of component positions, so getCursorPosition has to keep using
    // PositionToPercent for a read position to be accepted back unchanged.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->SetCursorPosition(
            HUDOps::PositionFromPercent(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3)));
    return 0;
}

int AIScriptAPI_HUD::getCursorPosition(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, false);
    // The fallback is the internal point 0, 0, converted afterwards, so a missing user reads as
    // that point in percent.
    Vector2 const p = tree != nullptr ? tree->GetCursorPosition() : Vector2(0.0f, 0.0f);
    return PushHUDPair(state, HUDOps::PositionToPercent(p.x), HUDOps::PositionToPercent(p.y));
}

// kCursorShapeNone hands the shape back to the HUD.
int AIScriptAPI_HUD::forceCursorShape(lua_State *state)
{
    // The byte is one of the kCursorShape constants. They are not in the order of their names in
    // the table: None is 1 while Default is 0, so 0 asks for a definite shape and not for none.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        tree->ForceCursorShape(ScriptAPILua::ToByte(state, 2));
    return 0;
}

// The name is the movie's as given, without qualification.
int AIScriptAPI_HUD::setMovieClip(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The final flag tells the two kinds of clip apart: false here for a movie given by name, true
    // in setMovieExternalClip for one given by path. Everything else about the two calls is the
    // same.
    ScriptAPILua::PushBoolean(state, HUDOps::SetMovieClip(e, ScriptAPILua::ToString(state, 2), false));
    return 1;
}

int AIScriptAPI_HUD::setMovieExternalClip(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    ScriptAPILua::PushBoolean(state, HUDOps::SetMovieClip(e, ScriptAPILua::ToString(state, 2), true));
    return 1;
}

// Kept for old scripts: reads its arguments and does nothing.
int AIScriptAPI_HUD::setMovieOnStopAction(lua_State *state)
{
    ComponentArgument(state, 1);
    ActionArgument(state, 2);
    return 0;
}

int AIScriptAPI_HUD::getMovieBufferingProgress(lua_State *state)
{
    // Zero can mean that nothing has been buffered, that the component has no clip or that there
    // is no component.
    return GetHUDMovieValue(
        state, [](MOVMovie &movie) { return movie.GetBufferringProgress(); }, 255.0f);
}

int AIScriptAPI_HUD::getMoviePlaybackProgress(lua_State *state)
{
    return GetHUDMovieValue(
        state, [](MOVMovie &movie) { return movie.GetPlaybackProgress(); }, 255.0f);
}

int AIScriptAPI_HUD::getMoviePlaybackCursor(lua_State *state)
{
    // The clip counts in seconds and scripts read milliseconds, hence the factor of 1000 in place
    // of the 255 used for progress.
    return GetHUDMovieValue(
        state, [](MOVMovie &movie) { return movie.GetPlaybackCursorInSeconds(); }, 1000.0f);
}

// The tolerance is a signed 16-bit value: negative switches the key off.
int AIScriptAPI_HUD::setMovieTransparentColor(lua_State *state)
{
    // Arguments 2 to 4 are colour bytes and argument 5 the tolerance. A script's -1 first becomes
    // its low 16 bits, 65535, and the cast to int16_t makes it -1 again. Without the cast a
    // negative tolerance would arrive as a large positive one, and the key could not be switched
    // off.
    HUDOps::SetMovieTransparentColor(ComponentArgument(state, 1), ScriptAPILua::ToByte(state, 2),
                                     ScriptAPILua::ToByte(state, 3), ScriptAPILua::ToByte(state, 4),
                                     int16_t(ScriptAPILua::ToUInt16(state, 5)));
    return 0;
}

int AIScriptAPI_HUD::playMovie(lua_State *state)
{
    // Without a clip the call has no effect and no answer. A script can check
    // getMoviePlaybackCursor to follow what the movie does.
    return HUDMovieOperation(state, [](MOVMovie &movie) { movie.Play(); });
}

int AIScriptAPI_HUD::pauseMovie(lua_State *state)
{
    return HUDMovieOperation(state, [](MOVMovie &movie) { movie.Pause(); });
}

int AIScriptAPI_HUD::stopMovie(lua_State *state)
{
    return HUDMovieOperation(state, [](MOVMovie &movie) { movie.Stop(); });
}

// Pushes nothing, whatever the outcome: scripts have always read nil here.
int AIScriptAPI_HUD::setRenderMap(lua_State *state)
{
    HUDOps::SetComponentRenderMap(ComponentArgument(state, 1), ScriptAPILua::ToString(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getRenderMapName(lua_State *state)
{
    // The name is read from the map that the component holds, so it also serves to find out
    // whether setRenderMap had an effect, as that call gives no result.
    return PushHUDMediaName(state, &HUDElement::RenderMapGetRenderMap);
}

// Pushes nothing, as setRenderMap.
int AIScriptAPI_HUD::setPixelMap(lua_State *state)
{
    HUDOps::SetComponentPixelMap(ComponentArgument(state, 1), ScriptAPILua::ToString(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getPixelMapName(lua_State *state)
{
    return PushHUDMediaName(state, &HUDElement::PixelMapGetPixelMap);
}

int AIScriptAPI_HUD::getPixelMap(lua_State *state)
{
    HUDElement *e = ComponentArgument(state, 1);
    // The handle has the general pixel map kind from AIStack and not one of this class's HUD
    // kinds, so the script gets the pixel map itself rather than a HUD object.
    ScriptAPILua::PushHandle(state, AIStack::eHandlePixelMap,
                             e != nullptr ? e->PixelMapGetPixelMap() : nullptr);
    return 1;
}

// Progress setters act on progress components only; the getters read any.
int AIScriptAPI_HUD::setProgressValue(lua_State *state)
{
    return SetHUDProgressByte(state, &HUDElement::ProgressSetValue);
}

int AIScriptAPI_HUD::getProgressValue(lua_State *state)
{
    // Progress is a byte, so it is read back from 0 to 255 in whole steps. A missing component
    // reads as 0, like an empty bar.
    return GetComponentByte(state, &HUDElement::ProgressGetValue, 0);
}

int AIScriptAPI_HUD::setProgressType(lua_State *state)
{
    return SetHUDProgressByte(state, &HUDElement::ProgressSetType);
}

int AIScriptAPI_HUD::getProgressType(lua_State *state)
{
    // The 0 for a missing component is kProgressTypeLeftToRight as well.
    return GetComponentByte(state, &HUDElement::ProgressGetType, 0);
}

// Thirteen rows end here, each under its own script name, so the function has to go on ignoring
// its arguments, of which the colour rows list five. The unnamed parameter shows that the stack is
// not read, and returning 0 leaves the script without a value.
int AIScriptAPI_HUD::setDefaultOnKeyUpAction(lua_State *) { return 0; }

// Sliders, action commands, action and timer control, cursor, focus, modal mode ---------------

namespace {

// The component of argument 1 when it is a slider.
HUDElement *SliderArgument(lua_State *state) { return HUDActionOps::AsSlider(ComponentArgument(state, 1)); }

// The object a value names as a command argument: the object of a handle of
// a kind a command may name, else none.
void const *CommandObjectArgument(lua_State *state, int index)
{
    // Two tests have to pass before an object is taken: the value must be a handle at all, and its
    // kind must be one that commands accept. In any other case the command gets null.
    Handle const *handle = ScriptAPILua::ToHandle(state, index);
    return handle != nullptr && HUDActionOps::IsCommandObjectKind(handle->GetKind()) ? handle->GetObject()
                                                                                     : nullptr;
}

// The user's tree for a tagged action (the current user's for no user) and
// the tag; then the control.
int ControlTaggedHUDAction(lua_State *state, HUDActionOps::Control control, char const *function)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    char const *tag = ScriptAPILua::ToString(state, 2);
    // Tree and tag may be null when they are passed on, and ControlTaggedAction has to deal with
    // both. The function text is the script name of the calling entry and has to be kept equal to
    // its table row by hand.
    HUDActionOps::ControlTaggedAction(tree, tag, control, function);
    return 0;
}

// A flag of a tagged action: nothing for no user, false for no such action.
int GetTaggedHUDActionFlag(lua_State *state, bool (*flag)(HUDAction const *), char const *function)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // Returning 0 gives the script no value at all, which an assignment reads as nil. That sets a
    // missing user apart from an action that is just not running, for which false is pushed.
    if (tree == nullptr)
        return 0;
    HUDAction const *action =
        HUDActionOps::FindTaggedAction(tree, ScriptAPILua::ToString(state, 2), function);
    // The flag function is reached only for an action that was found, so it need not test for
    // null.
    ScriptAPILua::PushBoolean(state, action != nullptr && flag(action));
    return 1;
}

// The tree operation on all running actions of the named user (no fallback).
int ControlAllHUDActions(lua_State *state, void (*control)(HUDTree *))
{
    // Leaving out the fallback matters here: a nil user does not stop or finish all the actions of
    // the current one.
    if (HUDTree *tree = HUDUserTree(state, 1, false))
        control(tree);
    return 0;
}

// The named user's default action (the current user's for no user); a
// missing action changes nothing.
int SetDefaultClickHUDAction(lua_State *state, void (HUDTree::*set)(HUDAction *))
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    HUDAction *action = ActionArgument(state, 2);
    // Tree and action are looked up independently, and both have to be there before the tree is
    // changed.
    if (tree != nullptr && action != nullptr)
        (tree->*set)(action);
    return 0;
}

// Call arguments from argument 3 on; a value of no call-argument kind is
// left out with a warning.
void PushHUDCallArguments(lua_State *state, HUDAction *action)
{
    // Argument 1 is the user and argument 2 the tag. In a call with a user, a tag, 5 and true, the
    // loop therefore handles positions 3 and 4, and without extra arguments it does not run at
    // all. Order is kept, so the first extra value becomes the action's first argument.
    for (int i = 3; i <= lua_gettop(state); ++i) {
        int const kind = ScriptAPILua::GetLuaArgumentKind(state, i);
        // The kind tells PushCallValue which of the three values to use. Number and text are read
        // only when the kind matches and are otherwise 0 and null, so a value is not forced into a
        // type it does not have.
        HUDActionOps::PushCallValue(action, kind, ScriptAPILua::ToBoolean(state, i),
                                    kind == kNativeArgumentNumber ? ScriptAPILua::ToNumber(state, i) : 0.0f,
                                    kind == kNativeArgumentString ? ScriptAPILua::ToString(state, i)
                                                                  : nullptr);
    }
}

} // namespace

int AIScriptAPI_HUD::setSliderType(lua_State *state)
{
    // SliderArgument has already tested the type, so a component of another kind is left unchanged
    // here.
    if (HUDElement *slider = SliderArgument(state))
        slider->SliderSetType(ScriptAPILua::ToByte(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getSliderType(lua_State *state)
{
    HUDElement const *slider = SliderArgument(state);
    // The 0 for a component that is no slider is also kSliderTypeLeftToRight; getSliderRange,
    // which answers nil, is the better test for a slider.
    ScriptAPILua::PushUnsigned(state, slider != nullptr ? slider->SliderGetType() : 0);
    return 1;
}

int AIScriptAPI_HUD::setSliderRange(lua_State *state)
{
    // The bounds go through HUDActionOps together and not straight to the element. Rules that
    // concern the range and the value belong there, where setSliderValue passes as well.
    if (HUDElement *slider = SliderArgument(state))
        HUDActionOps::SetSliderRange(slider, ScriptAPILua::ToInteger(state, 2),
                                     ScriptAPILua::ToInteger(state, 3));
    return 0;
}

int AIScriptAPI_HUD::getSliderRange(lua_State *state)
{
    HUDElement const *slider = SliderArgument(state);
    if (slider == nullptr) {
        // Nil in both places tells a missing slider from a range of 0 to 0. getSliderValue has no
        // such sign and gives a plain 0.
        lua_pushnil(state);
        lua_pushnil(state);
        return 2;
    }
    return PushHUDPair(state, slider->SliderGetRangeMin(), slider->SliderGetRangeMax());
}

int AIScriptAPI_HUD::setSliderValue(lua_State *state)
{
    // The value is read as an integer, so a fraction from a script does not reach the slider.
    if (HUDElement *slider = SliderArgument(state))
        HUDActionOps::SetSliderValue(slider, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_HUD::getSliderValue(lua_State *state)
{
    HUDElement const *slider = SliderArgument(state);
    ScriptAPILua::PushNumber(state, slider != nullptr ? slider->SliderGetValue() : 0);
    return 1;
}

int AIScriptAPI_HUD::setSliderThumbImage(lua_State *state)
{
    HUDElement *slider = SliderArgument(state);
    char const *name = ScriptAPILua::ToString(state, 2);
    // The slider is tested first, so a component of another kind answers false without the image
    // name being used.
    ScriptAPILua::PushBoolean(state, slider != nullptr && HUDActionOps::SetSliderThumbImage(slider, name));
    return 1;
}

// Whatever the component's type; an action handle that names nothing clears
// the action.
int AIScriptAPI_HUD::setSliderOnChangedAction(lua_State *state)
{
    if (HUDElement *e = ComponentArgument(state, 1))
        e->SliderSetOnChangedAction(ActionArgument(state, 2));
    return 0;
}

int AIScriptAPI_HUD::beginActionCommand(lua_State *state)
{
    // Opens a command on the action. Its arguments follow through the two push entries, in order,
    // and endActionCommand closes it. Nothing is kept on this side between these calls: each gets
    // only the action handle, so the unfinished command belongs to the action, and two actions can
    // be built side by side. The type is one of the kCommandType constants.
    if (HUDAction *action = ActionArgument(state, 1))
        HUDActionOps::BeginCommand(action, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

// The argument's kind follows its Lua type; a string that looks like a
// number stays a string, and anything that is not a boolean, number or
// string goes in as an object (none unless a handle names one).
int AIScriptAPI_HUD::pushActionCommandArgument(lua_State *state)
{
    HUDAction *action = ActionArgument(state, 1);
    // Leaves early, so argument 2 is not examined when there is no action to receive it.
    if (action == nullptr)
        return 0;
    // lua_type reports the type a value really has, while lua_isnumber and lua_isstring also
    // accept values that could be converted. The text 12 is therefore LUA_TSTRING and is pushed as
    // a string, and the number 12 is pushed as a number.
    int const type = lua_type(state, 2);
    int const kind = type == LUA_TBOOLEAN  ? kNativeArgumentBoolean
                     : type == LUA_TNUMBER ? kNativeArgumentNumber
                     : type == LUA_TSTRING ? kNativeArgumentString
                                           : kNativeArgumentOther;
    // Number, text and object are filled in only for their own kind and are neutral otherwise. The
    // guard on lua_tostring matters because that call turns a number on the stack into a string in
    // place. A nil argument falls under the other kind and goes in as a null object, so it still
    // takes up an argument position in the command.
    HUDActionOps::PushCommandValue(action, kind, lua_toboolean(state, 2) != 0,
                                   kind == kNativeArgumentNumber ? ScriptAPILua::ToNumber(state, 2) : 0.0f,
                                   kind == kNativeArgumentString ? lua_tostring(state, 2) : nullptr,
                                   kind == kNativeArgumentOther ? CommandObjectArgument(state, 2) : nullptr);
    return 0;
}

int AIScriptAPI_HUD::pushActionCommandRuntimeArgument(lua_State *state)
{
    // The number is a selector from the kRuntimeValue constants and not a value: 7, for example,
    // is kRuntimeValueCallArgument0. A value known while the command is being built goes through
    // pushActionCommandArgument instead.
    if (HUDAction *action = ActionArgument(state, 1))
        HUDActionOps::PushCommandRuntimeArgument(action, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_HUD::endActionCommand(lua_State *state)
{
    // Has to follow beginActionCommand and the pushes on the same action, as it completes the
    // command they describe.
    if (HUDAction *action = ActionArgument(state, 1))
        action->EndCommand();
    return 0;
}

// A missing action keeps the timer's action.
int AIScriptAPI_HUD::setTimerOnTickAction(lua_State *state)
{
    HUDTimer *timer = TimerArgument(state, 1);
    HUDAction *action = ActionArgument(state, 2);
    // A timer can thus be given another action but not be left without one through this call;
    // stopTimer is the way to silence it.
    if (timer != nullptr && action != nullptr)
        timer->SetOnTickAction(action);
    return 0;
}

int AIScriptAPI_HUD::setTimerTickTime(lua_State *state)
{
    // The time reaches the timer as the script gave it. Sound fades differ in this, as they are
    // turned from milliseconds into seconds before they are passed on.
    if (HUDTimer *timer = TimerArgument(state, 1))
        timer->SetTickTime(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_HUD::startTimer(lua_State *state)
{
    // Starting neither sets nor checks the action and the tick time, so a script has to have given
    // both to the timer for its ticks to do something.
    if (HUDTimer *timer = TimerArgument(state, 1))
        timer->Start();
    return 0;
}

int AIScriptAPI_HUD::stopTimer(lua_State *state)
{
    if (HUDTimer *timer = TimerArgument(state, 1))
        timer->Stop();
    return 0;
}

// Four call arguments at most: the action drops further ones with a warning.
int AIScriptAPI_HUD::callAction(lua_State *state)
{
    HUDTree *tree = HUDUserTree(state, 1, true);
    // The order of the three steps matters, because the call arguments are collected on the action
    // itself: PrepareTaggedCall finds it by its tag, PushHUDCallArguments fills in the arguments,
    // and CallAction starts it. Calling before the arguments are pushed would start the action
    // without them.
    HUDAction *action = HUDActionOps::PrepareTaggedCall(tree, ScriptAPILua::ToString(state, 2));
    if (action != nullptr)
        PushHUDCallArguments(state, action);
    // The tree is used only after the action has been found, so PrepareTaggedCall has to return
    // null when there is no tree. False means that no action was prepared or that CallAction did
    // not accept it.
    ScriptAPILua::PushBoolean(state, action != nullptr && tree->CallAction(action));
    return 1;
}

int AIScriptAPI_HUD::stopAction(lua_State *state)
{
    // Stop, pause, resume and finish differ only in the control value and the name they pass. The
    // action is found by its tag, as in callAction, while the entries that build commands take an
    // action handle.
    return ControlTaggedHUDAction(state, HUDActionOps::kControlStop, "stopAction");
}

int AIScriptAPI_HUD::pauseAction(lua_State *state)
{
    return ControlTaggedHUDAction(state, HUDActionOps::kControlPause, "pauseAction");
}

int AIScriptAPI_HUD::resumeAction(lua_State *state)
{
    return ControlTaggedHUDAction(state, HUDActionOps::kControlResume, "resumeAction");
}

int AIScriptAPI_HUD::finishAction(lua_State *state)
{
    return ControlTaggedHUDAction(state, HUDActionOps::kControlFinish, "finishAction");
}

int AIScriptAPI_HUD::isActionRunning(lua_State *state)
{
    // IsRunning is a member function and the helper takes a plain function pointer, so a lambda
    // stands between them. HUDActionOps::IsActionPaused has the right form and is passed directly.
    return GetTaggedHUDActionFlag(
        state, [](HUDAction const *a) { return a->IsRunning(); }, "isActionRunning");
}

int AIScriptAPI_HUD::isActionPaused(lua_State *state)
{
    return GetTaggedHUDActionFlag(state, HUDActionOps::IsActionPaused, "isActionPaused");
}

int AIScriptAPI_HUD::stopAllActions(lua_State *state)
{
    // The lambda gives the helper the one-parameter form it expects and supplies the false that
    // StopAllActions takes. finishAllActions does the same; the pause and resume calls need no
    // argument.
    return ControlAllHUDActions(state, [](HUDTree *tree) { tree->StopAllActions(false); });
}

int AIScriptAPI_HUD::pauseAllActions(lua_State *state)
{
    return ControlAllHUDActions(state, [](HUDTree *tree) { tree->PauseAllActions(); });
}

int AIScriptAPI_HUD::resumeAllActions(lua_State *state)
{
    return ControlAllHUDActions(state, [](HUDTree *tree) { tree->ResumeAllActions(); });
}

int AIScriptAPI_HUD::finishAllActions(lua_State *state)
{
    return ControlAllHUDActions(state, [](HUDTree *tree) { tree->FinishAllActions(false); });
}

int AIScriptAPI_HUD::getUnderCursorComponent(lua_State *state)
{
    HUDTree const *tree = HUDUserTree(state, 1, false);
    // No user and no component under the cursor both give a null object.
    return PushHUDObject(state, kHandleKindComponent,
                         tree != nullptr ? tree->GetUnderCursorElement() : nullptr);
}

int AIScriptAPI_HUD::getUnderCursorListItem(lua_State *state)
{
    int32_t const item = HUDActionOps::GetUnderCursorListItem(HUDUserTree(state, 1, false));
    // A negative number means that there is no item and is turned into nil. Item 0 is a real
    // answer and stays a number, and as Lua counts 0 as true, a plain if on the result works for
    // the first item too.
    if (item >= 0)
        ScriptAPILua::PushUnsigned(state, uint32_t(item));
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_HUD::getFocusedComponent(lua_State *state)
{
    HUDTree const *tree = HUDUserTree(state, 1, false);
    // Complements setFocus and killFocus: it reads the focused element of the named user's tree,
    // without falling back to the current user.
    return PushHUDObject(state, kHandleKindComponent, tree != nullptr ? tree->GetFocusedElement() : nullptr);
}

int AIScriptAPI_HUD::enterModalMode(lua_State *state)
{
    // Entering reports whether it worked, and leaveModalMode, its counterpart for the same
    // component, gives no answer. A null component is passed on in both.
    ScriptAPILua::PushBoolean(state, HUDActionOps::EnterModalMode(ComponentArgument(state, 1)));
    return 1;
}

int AIScriptAPI_HUD::leaveModalMode(lua_State *state)
{
    HUDActionOps::LeaveModalMode(ComponentArgument(state, 1));
    return 0;
}

int AIScriptAPI_HUD::getComponentAtPoint(lua_State *state)
{
    HUDTree const *tree = HUDUserTree(state, 1, false);
    float const y = ScriptAPILua::ToNumber(state, 3);
    float const x = ScriptAPILua::ToNumber(state, 2);
    // The point is passed on as the script gave it, so any conversion belongs to
    // FindComponentAtPoint, as does the case of a null tree. Reading y before x has no influence,
    // since both are named before they are used.
    return PushHUDObject(state, kHandleKindComponent, HUDActionOps::FindComponentAtPoint(tree, x, y));
}

int AIScriptAPI_HUD::setDefaultOnClickAction(lua_State *state)
{
    // Marked Deprecated in the table but still working: the action is stored in the tree, unlike
    // in the rows that end in setDefaultOnKeyUpAction.
    return SetDefaultClickHUDAction(state, &HUDTree::SetDefaultOnClickAction);
}

int AIScriptAPI_HUD::setDefaultOnClickedAction(lua_State *state)
{
    // Sets the second of the two tree-wide click actions, so a script that wants both has to make
    // both calls.
    return SetDefaultClickHUDAction(state, &HUDTree::SetDefaultOnClickedAction);
}

} // namespace Tovarin::EngineCore
