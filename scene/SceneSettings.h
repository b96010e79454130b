/*
 * Holds the scene's value settings as macro lists, in which one row carries a setting's name, its
 * starting value and, depending on the list, its type, cleared value, range and copy flag. Code
 * that needs something per setting passes its own macro as X and gets it expanded once for each
 * row; SceneSettings declares its data members this way. Rows call SceneSettingColor ahead of its
 * declaration, which works because macro text is compiled only where it is expanded, so that
 * function must be declared before an expansion that uses a colour value. SceneClampSetting takes
 * the lowest and highest columns of a clamped row.
 */
#pragma once

#include "foundation/GFXColor.h"
#include "foundation/Vector2.h"

#include <cstdint>

// The value settings a scene is drawn with, one line each. Plain settings
// store what they are given; clamped ones pass it through their range.
// Columns: type, name, value at construction, value after Clear, copied by
// Scene::Copy.
#define VANTILE_SCENE_PLAIN_SETTINGS(X)                                                                      \
    X(float, FogDensity, 0.0f, 0.0f, true)                                                                   \
    X(GFXColor, FogColor, SceneSettingColor(0x7F7F7FFFu), SceneSettingColor(0x808080FFu), true)              \
    X(float, HeightFogLevel, 0.0f, 0.0f, true)                                                               \
    X(float, HeightFogDensityFactor, 1.0f, 1.0f, true)                                                       \
    X(float, DistanceFogStart, 0.0f, 0.0f, true)                                                             \
    X(uint8_t, ColorGradingLUTFilteringMode, 1, 1, true)                                                     \
    X(GFXColor, SkyBoxColor, SceneSettingColor(0x7F7F7FFFu), SceneSettingColor(0x7F7F7FFFu), true)           \
    X(GFXColor, AmbientColor, SceneSettingColor(0x808080FFu), SceneSettingColor(0x808080FFu), true)          \
    X(GFXColor, ShadowAmbientColor, SceneSettingColor(0x7F7F7FFFu), SceneSettingColor(0x808080FFu), true)    \
    X(GFXColor, BackgroundColor, SceneSettingColor(0x303030FFu), SceneSettingColor(0x8C808CFFu), true)       \
    X(Vector2, BackgroundTextureUVOffset, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), true)                    \
    X(Vector2, BackgroundTextureUVScale, Vector2(1.0f, 1.0f), Vector2(1.0f, 1.0f), true)                     \
    X(uint8_t, BackgroundTextureWrapU, 1, 1, true)                                                           \
    X(uint8_t, BackgroundTextureWrapV, 1, 1, true)                                                           \
    X(uint8_t, BackgroundTextureFilteringMode, 1, 1, true)                                                   \
    X(uint8_t, ShadowMode, 0, 0, true)                                                                       \
    X(float, FadeShadowScreenSize, 0.2f, 0.2f, true)                                                         \
    X(float, ClipShadowScreenSize, 0.05f, 0.05f, true)                                                       \
    X(float, FadeVisibilityScreenSize, 0.05f, 0.05f, true)                                                   \
    X(float, ClipVisibilityScreenSize, 0.025f, 0.025f, true)                                                 \
    X(float, ClipPerPixelLightingScreenSize, 0.03f, 0.03f, true)                                             \
    X(float, FadeSpecularLightingScreenSize, 0.05f, 0.05f, true)                                             \
    X(float, ClipSpecularLightingScreenSize, 0.02f, 0.02f, true)                                             \
    X(float, FadeNormalMappingScreenSize, 0.05f, 0.05f, true)                                                \
    X(float, ClipNormalMappingScreenSize, 0.03f, 0.03f, true)                                                \
    X(float, ShadowFadeDistance, 900.0f, 900.0f, true)                                                       \
    X(float, ShadowClipDistance, 1000.0f, 1000.0f, true)                                                     \
    X(float, PotentiallyOccludedObjectMaxSize, 9999.0f, 9999.0f, false)                                      \
    X(float, DynamicsFrameTimeFactor, 1.0f, 1.0f, false)                                                     \
    X(float, AnimationsFrameTimeFactor, 1.0f, 1.0f, false)                                                   \
    X(float, ParticlesFrameTimeFactor, 1.0f, 1.0f, false)                                                    \
    X(float, TrailsFrameTimeFactor, 1.0f, 1.0f, false)

// Columns: name, value at construction and after Clear, lowest, highest,
// copied by Scene::Copy.
#define VANTILE_SCENE_CLAMPED_SETTINGS(X)                                                                    \
    X(BloomExposure, 0.0f, 0.0f, 3.0f, true)                                                                 \
    X(BloomThreshold, 0.7f, 0.0f, 1.0f, true)                                                                \
    X(BloomBlurPasses, 1.0f, 0.0f, 3.0f, true)                                                               \
    X(BloomColoring, 0.5f, 0.0f, 1.0f, true)                                                                 \
    X(BloomMotionBlur, 0.25f, 0.0f, 1.0f, true)                                                              \
    X(LevelsMaster, 0.0f, 0.0f, 1.0f, true)                                                                  \
    X(LevelsRed, 1.0f, 0.0f, 2.0f, true)                                                                     \
    X(LevelsGreen, 1.0f, 0.0f, 2.0f, true)                                                                   \
    X(LevelsBlue, 1.0f, 0.0f, 2.0f, true)                                                                    \
    X(SaturationMaster, 0.0f, 0.0f, 1.0f, true)                                                              \
    X(SaturationRed, 0.0f, 0.0f, 1.0f, true)                                                                 \
    X(SaturationGreen, 0.0f, 0.0f, 1.0f, true)                                                               \
    X(SaturationBlue, 0.0f, 0.0f, 1.0f, true)                                                                \
    X(ColorGradingMaster, 0.0f, 0.0f, 1.0f, true)                                                            \
    X(ColorGradingLUTCrossfadeTime, 1.0f, 0.0f, 8.0f, true)                                                  \
    X(ColorGradingLUTCrossfadeCursor, 0.0f, 0.0f, 8.0f, false)                                               \
    X(ContrastMaster, 0.0f, -1.0f, 100.0f, true)                                                             \
    X(GammaMaster, 1.0f, 0.0f, 100.0f, true)                                                                 \
    X(MonochromeMaster, 0.0f, 0.0f, 1.0f, true)                                                              \
    X(MonochromeRed, 1.0f, 0.0f, 1.0f, true)                                                                 \
    X(MonochromeGreen, 1.0f, 0.0f, 1.0f, true)                                                               \
    X(MonochromeBlue, 1.0f, 0.0f, 1.0f, true)                                                                \
    X(SSAOMaster, 0.0f, 0.0f, 8.0f, true)                                                                    \
    X(SSAODistance, 0.75f, 0.0f, 100.0f, true)                                                               \
    X(SSAODepthBias, 0.01f, 0.0f, 1.0f, true)                                                                \
    X(SSAORed, 0.0f, 0.0f, 1.0f, true)                                                                       \
    X(SSAOGreen, 0.0f, 0.0f, 1.0f, true)                                                                     \
    X(SSAOBlue, 0.0f, 0.0f, 1.0f, true)                                                                      \
    X(SSAOFadeDistance, 900.0f, 0.0f, 9999.0f, true)                                                         \
    X(SSAOClipDistance, 1000.0f, 0.0f, 9999.0f, true)                                                        \
    X(DepthOutlineMaster, 0.0f, 0.0f, 1.0f, true)                                                            \
    X(DepthOutlineRed, 0.0f, 0.0f, 1.0f, true)                                                               \
    X(DepthOutlineGreen, 0.0f, 0.0f, 1.0f, true)                                                             \
    X(DepthOutlineBlue, 0.0f, 0.0f, 1.0f, true)                                                              \
    X(DepthOutlineThreshold, 0.1f, 0.0f, 1.0f, true)                                                         \
    X(DepthOutlineThickness, 1.0f, 0.0f, 4.0f, true)                                                         \
    X(DepthOutlineFadeDistance, 900.0f, 0.0f, 9999.0f, true)                                                 \
    X(DepthOutlineClipDistance, 1000.0f, 0.0f, 9999.0f, true)

// Ocean values the scene keeps for the ocean; readable and writable.
// Columns: type, name, value at construction.
#define VANTILE_SCENE_OCEAN_SETTINGS(X)                                                                      \
    X(float, WavesWindSpeed, 0.2f)                                                                           \
    X(float, FresnelPower, 8.0f)                                                                             \
    X(float, FresnelBias, 0.1f)                                                                              \
    X(float, ReflectionNoiseScale, 0.1f)                                                                     \
    X(float, RefractionNoiseScale, 0.1f)                                                                     \
    X(float, FullReflectionDistance, 1000.0f)                                                                \
    X(float, DepthAttenuationFactor, 0.0f)                                                                   \
    X(float, ReflectedObjectsMaxSurfaceDistance, 9999.0f)                                                    \
    X(float, ReflectorOffset, 0.0f)                                                                          \
    X(float, NormalMapTiling, 0.05f)                                                                         \
    X(Vector2, NormalMapScrollingSpeed, Vector2(0.0f, 0.0f))                                                 \
    X(float, FoamMapTiling, 0.25f)                                                                           \
    X(Vector2, FoamMapScrollingSpeed, Vector2(0.0f, 0.0f))

// Ocean values only the ocean itself changes; readable here.
#define VANTILE_SCENE_OCEAN_READ_SETTINGS(X)                                                                 \
    X(float, WavesAmplitude, 2.0f)                                                                           \
    X(float, WavesTiling, 4.0f)                                                                              \
    X(float, UnitSize, 1.0f)                                                                                 \
    X(uint16_t, GridSize, 128)                                                                               \
    X(GFXColor, ReflectionColor, SceneSettingColor(0xFFFFFF7Fu))                                             \
    X(GFXColor, UnderwaterFogColor, SceneSettingColor(0x405060FFu))                                          \
    X(float, UnderwaterFogDensity, 0.05f)

namespace Tovarin::EngineCore {

// A colour written 0xRRGGBBAA.
inline GFXColor SceneSettingColor(uint32_t rgba)
{
    // A named object is needed because the packed value goes in through a member function, while
    // the lists need a single expression that can stand as a member's initialiser. Wrapping the
    // two steps in a function gives them that expression. It is inline because the header can be
    // included from several source files.
    GFXColor color;
    // Red sits in the top byte and alpha in the lowest, so 0x405060FF gives red 0x40, green 0x50,
    // blue 0x60 and alpha 0xFF, and 0xFFFFFF7F is white with alpha 127 out of 255. A value written
    // with alpha first would still compile but put each channel in the wrong place.
    color.SetR8G8B8A8(rgba);
    // Returned by value, so each setting initialised from a row owns its colour and shares nothing
    // with other settings built from the same number.
    return color;
}

// Clamps as the clamped settings do: a value not above the lowest (NaN
// included) becomes the lowest, one not below the highest the highest.
inline float SceneClampSetting(float value, float lowest, float highest)
{
    // The test is negated on purpose: a comparison with NaN is false, so NaN enters this branch,
    // while a plain value <= lowest would let it through. With ContrastMaster's range of -1 to
    // 100, both -5 and NaN give -1. Where the lowest is 0, a negative zero also comes back as
    // plain zero, since it is not greater than zero.
    if (!(value > lowest))
        return lowest;
    // NaN has already been turned into the lowest value, so this branch sees real numbers and
    // positive infinity, which becomes the highest. BloomExposure's range of 0 to 3 turns 4 into
    // 3. The lowest is checked first, so the bounds must be passed in order: with them swapped, as
    // in lowest 3 and highest 1, a value of 2 would give 3 and a value of 5 would give 1.
    if (!(value < highest))
        return highest;
    // Reached only by values strictly between the bounds, which pass unchanged: 0.7 in the range 0
    // to 1 stays 0.7.
    return value;
}

// The values above, stored together so that Clear and Copy handle them as
// one block.
struct SceneSettings
{
// Uses the first three columns and drops the other two, so a newly constructed struct holds the
// construction values, not the cleared ones. The two differ for FogColor, ShadowAmbientColor and
// BackgroundColor: FogColor starts as 0x7F7F7FFF, while its cleared column says 0x808080FF.
// Assigning a fresh struct is therefore not the same as applying the cleared column. Values such
// as Vector2(0.0f, 0.0f) pass as one macro argument because their comma is inside parentheses.
#define VANTILE_SCENE_PLAIN_MEMBER(Type, Name, construction, cleared, copied) Type Name = construction;
// Clamped settings are all float, which is why their list has no type column; even BloomBlurPasses
// is stored as one. The range is dropped here and the initial value is not passed through
// SceneClampSetting, so a row's initial value has to lie within its own range, and a direct write
// to the member is not clamped either.
#define VANTILE_SCENE_CLAMPED_MEMBER(Name, initial, lowest, highest, copied) float Name = initial;
// Pastes Ocean in front of the row's name, so GridSize becomes uint16_t OceanGridSize = 128.
// Searching the lists for the full member name finds nothing; look for the part after the prefix.
// Both ocean lists have the same three columns and share this macro, so the struct itself does not
// mark which values are read-only.
#define VANTILE_SCENE_OCEAN_MEMBER(Type, Name, construction) Type Ocean##Name = construction;
    // The order of these expansions, and of the rows within them, is the members' declaration
    // order, so moving a row changes the struct's layout. Plain and clamped names are used as
    // written and must not repeat across the two lists, or the struct will not compile. Assigning
    // the whole struct also copies rows whose copied column is false, such as
    // ColorGradingLUTCrossfadeCursor; honouring that column takes an expansion of the lists that
    // reads it.
    VANTILE_SCENE_PLAIN_SETTINGS(VANTILE_SCENE_PLAIN_MEMBER)
    VANTILE_SCENE_CLAMPED_SETTINGS(VANTILE_SCENE_CLAMPED_MEMBER)
    VANTILE_SCENE_OCEAN_SETTINGS(VANTILE_SCENE_OCEAN_MEMBER)
    VANTILE_SCENE_OCEAN_READ_SETTINGS(VANTILE_SCENE_OCEAN_MEMBER)
#undef VANTILE_SCENE_PLAIN_MEMBER
#undef VANTILE_SCENE_CLAMPED_MEMBER
#undef VANTILE_SCENE_OCEAN_MEMBER
    // 0x1 distance fog, 0x2 height fog, 0x4 modulated distance and height fog.
    uint8_t FogFlags = 0x1;
    // Declared by hand like FogFlags, so neither has a cleared value, a range or a copied column,
    // and code generated from the lists does not reach them. Code that goes through the settings
    // row by row has to name these two itself.
    float SSAOSamples = 16.0f;
};

} // namespace Tovarin::EngineCore
