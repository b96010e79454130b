/*
 * Keeps the values and resources that set a scene's look: plain numbers in oSettings, and textures
 * and pixel maps held by counted references. A size on screen becomes a factor from 0 to 1 through
 * one shared ramp, with a pair of limits for each effect. Clearing rebuilds oSettings from a macro
 * list and carries a few values across. Copying from another scene goes mostly through the
 * setters, so that references, rounding and the ocean's reflector follow the new values.
 */
#include "scene/Scene.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"

namespace Tovarin::EngineCore {

namespace {

// A linear ramp from 0 at clip to 1 at fade. With clip 0.1 and fade 0.3, a size of 0.2 gives 0.1 /
// 0.2 = 0.5. When both limits are equal, only a size equal to them gets as far as the division,
// and the numerator is then zero.
float SceneEnvironmentFactorFromScreenSize(float size, float fade, float clip)
{
    if (size > fade)
        return 1.0f;
    if (size < clip)
        return 0.0f;
    return (size - clip) * Math::InvIfNotNull(fade - clip);
}

} // namespace

void Scene::SetTexture(GFXTexture *&held, GFXTexture *texture) { ReplaceCountedReference(held, texture); }

void Scene::SetBackgroundPixelMap(GFXPixelMap *pixelMap)
{
    ReplaceCountedReference(pBackgroundPixelMap, pixelMap);
}

void Scene::SetSSAOSamples(float samples)
{
    // Rounds to 8, 16, 24 or 32 with limits halfway between, and a halfway value goes up: 11.9
    // gives 8, 12 gives 16 and 100 gives 32.
    if (samples < 12.0f)
        oSettings.SSAOSamples = 8.0f;
    else if (samples < 20.0f)
        oSettings.SSAOSamples = 16.0f;
    else if (samples < 28.0f)
        oSettings.SSAOSamples = 24.0f;
    else
        oSettings.SSAOSamples = 32.0f;
}

void Scene::SetColorGradingLUT(GFXTexture *texture)
{
    // Setting the same table again must not restart the crossfade or push the table into the
    // previous slot.
    if (texture == pColorGradingLUT)
        return;
    // Null passes this test, since it is a valid way to remove the table.
    if (texture != nullptr && !texture->Is3D()) {
        Log::WarningF(LogCategory::kRendering,
                      "Volume texture required for color grading LUT, ignoring this one: %s",
                      texture->GetName().GetBuffer());
        return;
    }
    // The current table becomes the one the crossfade starts from; null
    // fades the look out.
    if (pColorGradingPreviousLUT != nullptr)
        pColorGradingPreviousLUT->Release();
    // The reference moves along with the pointer, so the old table needs no AddRef here; only the
    // new one gains a reference.
    pColorGradingPreviousLUT = pColorGradingLUT;
    pColorGradingLUT = texture;
    if (texture != nullptr)
        texture->AddRef();
    oSettings.ColorGradingLUTCrossfadeCursor = 0.0f;
}

float Scene::GetSpecularLightingFactorFromScreenSize(float size) const
{
    return SceneEnvironmentFactorFromScreenSize(size, oSettings.FadeSpecularLightingScreenSize,
                                                oSettings.ClipSpecularLightingScreenSize);
}

float Scene::GetNormalMappingFactorFromScreenSize(float size) const
{
    return SceneEnvironmentFactorFromScreenSize(size, oSettings.FadeNormalMappingScreenSize,
                                                oSettings.ClipNormalMappingScreenSize);
}

void Scene::ResetSettingsForClear()
{
    // Both tables are dropped directly. SetColorGradingLUT would keep the current one as the start
    // of a fade.
    SetTexture(pColorGradingLUT, nullptr);
    SetTexture(pColorGradingPreviousLUT, nullptr);
    // Contrast, gamma and the ocean's values outlive a Clear.
    SceneSettings cleared;
// Each entry of the list has a value for construction and another for clearing; this takes the
// second. Settings outside the list keep what a new SceneSettings holds, unless they are carried
// over below.
#define VANTILE_SCENE_CLEAR_PLAIN(Type, Name, construction, clearedValue, copied) cleared.Name = clearedValue;
    VANTILE_SCENE_PLAIN_SETTINGS(VANTILE_SCENE_CLEAR_PLAIN)
#undef VANTILE_SCENE_CLEAR_PLAIN
    cleared.ContrastMaster = oSettings.ContrastMaster;
    cleared.GammaMaster = oSettings.GammaMaster;
#define VANTILE_SCENE_KEEP_OCEAN(Type, Name, construction) cleared.Ocean##Name = oSettings.Ocean##Name;
    VANTILE_SCENE_OCEAN_SETTINGS(VANTILE_SCENE_KEEP_OCEAN)
    VANTILE_SCENE_OCEAN_READ_SETTINGS(VANTILE_SCENE_KEEP_OCEAN)
#undef VANTILE_SCENE_KEEP_OCEAN
    oSettings = cleared;
}

void Scene::CopySettings(Scene const &source)
{
// The last column of the list decides for each setting whether it is copied; the others keep this
// scene's value.
#define VANTILE_SCENE_COPY_PLAIN(Type, Name, construction, cleared, copied)                                  \
    if (copied)                                                                                              \
        Set##Name(source.Get##Name());
#define VANTILE_SCENE_COPY_CLAMPED(Name, initial, lowest, highest, copied)                                   \
    if (copied)                                                                                              \
        Set##Name(source.Get##Name());
    VANTILE_SCENE_PLAIN_SETTINGS(VANTILE_SCENE_COPY_PLAIN)
    VANTILE_SCENE_CLAMPED_SETTINGS(VANTILE_SCENE_COPY_CLAMPED)
#undef VANTILE_SCENE_COPY_PLAIN
#undef VANTILE_SCENE_COPY_CLAMPED
    oSettings.FogFlags = source.oSettings.FogFlags;
    SetSSAOSamples(source.GetSSAOSamples());
    // Going through the setter makes this scene fade from its own table to the source's, and does
    // nothing when both already share one.
    SetColorGradingLUT(source.pColorGradingLUT);
    for (uint32_t i = 0; i < 6; ++i)
        SetTexture(aSkyBoxTextures[i], source.aSkyBoxTextures[i]);
    SetCloudsShadowMap(source.pCloudsShadowMap);
    SetBackgroundPixelMap(source.pBackgroundPixelMap);
    SetBackgroundTexture(source.pBackgroundTexture);
}

void Scene::CopyOceanSettings(Scene const &source)
{
    // Only values are taken here; the source's reflector is not shared.
    SceneSettings const &from = source.oSettings;
    oSettings.OceanReflectorOffset = from.OceanReflectorOffset;
    oSettings.OceanNormalMapTiling = from.OceanNormalMapTiling;
    SetOceanFoamMap(source.pOceanFoamMap);
    oSettings.OceanFoamMapTiling = from.OceanFoamMapTiling;
    // These three reach the reflector when there is one.
    SetOceanReflectionColor(from.OceanReflectionColor);
    SetOceanUnderwaterFogDensity(from.OceanUnderwaterFogDensity);
    SetOceanUnderwaterFogColor(from.OceanUnderwaterFogColor);
    oSettings.OceanFullReflectionDistance = from.OceanFullReflectionDistance;
    oSettings.OceanReflectionNoiseScale = from.OceanReflectionNoiseScale;
    oSettings.OceanRefractionNoiseScale = from.OceanRefractionNoiseScale;
    oSettings.OceanFresnelPower = from.OceanFresnelPower;
    oSettings.OceanFresnelBias = from.OceanFresnelBias;
    // Only the y of the origin is copied; x and z stay this scene's own.
    vOceanOrigin.y = source.vOceanOrigin.y;
    SetOceanWavesAmplitude(from.OceanWavesAmplitude);
    oSettings.OceanWavesWindSpeed = from.OceanWavesWindSpeed;
    oSettings.OceanDepthAttenuationFactor = from.OceanDepthAttenuationFactor;
    iOceanFlags = source.iOceanFlags;
    // Comes last, when the settings and flags above already hold the source's values. A source
    // without an ocean does not remove one that this scene has.
    if (source.HasOcean())
        CreateOcean(from.OceanGridSize, from.OceanUnitSize, from.OceanWavesTiling);
}

} // namespace Tovarin::EngineCore
