/*
 * Applies script requests to a scene's environment, checking for a null scene before touching it.
 * Colour changes read the present colour, alter some channels and store it again, so the untouched
 * channels survive. Named resources are looked up with a reference that is held across the scene's
 * setter and then released. What a failed lookup does differs: the background and colour grading
 * keep their present resource, while sky box faces and the ocean foam map are set to none.
 */
#include "scriptapi/ops/SceneEnvironmentOps.h"

#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "scene/Scene.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSettings.h"
#include "scene/SceneSoundManager.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/ops/ScriptResources.h"

namespace Tovarin::EngineCore {

namespace {

// The resource of that type the running model means by the name, with one
// reference for the caller; null for an empty name or one that cannot be
// found or loaded (the factory logs that). The factory finds temporary
// resources by name whatever their type: one of another type is not taken.
Resource *SceneEnvironmentFindResource(Resource::Type type, String const &name)
{
    // An empty name stops here, before it is qualified, so no lookup is made for it.
    if (name.IsEmpty())
        return nullptr;
    return ScriptResources::Find(type, ScriptAPILua::QualifyResourceName(name.GetBuffer()));
}

GFXTexture *SceneEnvironmentFindTexture(String const &name)
{
    // The cast relies on the lookup giving back only resources of the type asked for.
    return static_cast<GFXTexture *>(SceneEnvironmentFindResource(Resource::kTypeTexture, name));
}

void SceneEnvironmentRelease(Resource *resource)
{
    // Accepts null so that callers which pass a failed lookup on to the scene can release the
    // result without a test.
    if (resource != nullptr)
        resource->Release();
}

// A scene resource setting by name: an empty name sets none, a name that
// gives no resource leaves the setting as it is.
template <class Setter>
void SceneEnvironmentSetNamed(Scene *scene, Resource::Type type, String const &name, Setter set)
{
    // The callers' setters capture the scene pointer and use it unchecked, so this test must come
    // before either call of the setter. The setter runs before this function returns and is not
    // stored.
    if (scene == nullptr)
        return;
    if (name.IsEmpty()) {
        set(nullptr);
        return;
    }
    // A failed lookup skips the setter altogether; calling it with null would clear the setting,
    // which is reserved for the empty name.
    if (Resource *found = SceneEnvironmentFindResource(type, name)) {
        set(found);
        found->Release();
    }
}

// The sample counts the scene knows, each with the first count that no
// longer takes it.
struct SceneEnvironmentSampleStep
{
    uint32_t iBelow;
    float fSamples;
};
// The steps must stay in ascending order, because the search stops at the first limit above the
// count. A count of 19 passes over 12 and stops at 20, giving 16; with the 28 step first it would
// give 24.
constexpr SceneEnvironmentSampleStep kSceneEnvironmentSampleSteps[] = {{12, 8.0f}, {20, 16.0f}, {28, 24.0f}};
constexpr float kSceneEnvironmentMostSamples = 32.0f;

} // namespace

void SceneEnvironmentOps::SetRGB(GFXColor &colour, float r, float g, float b)
{
    // Alpha is left alone, and the callers depend on it: the background's opacity and the ocean's
    // colour factor are both stored there.
    colour.SetRF(r).SetGF(g).SetBF(b);
}

void SceneEnvironmentOps::SetBackgroundColor(Scene *scene, float r, float g, float b)
{
    if (scene == nullptr)
        return;
    // Starts from the scene's present colour so that its alpha is stored back unchanged.
    GFXColor colour = scene->GetBackgroundColor();
    SetRGB(colour, r, g, b);
    scene->SetBackgroundColor(colour);
}

void SceneEnvironmentOps::SetBackgroundOpacity(Scene *scene, float opacity)
{
    if (scene == nullptr)
        return;
    // The reverse of SetBackgroundColor: red, green and blue are carried over and only alpha is
    // replaced.
    GFXColor colour = scene->GetBackgroundColor();
    colour.SetAF(opacity);
    scene->SetBackgroundColor(colour);
}

float SceneEnvironmentOps::GetBackgroundOpacity(Scene const *scene)
{
    return scene != nullptr ? scene->GetBackgroundColor().GetAF() : 1.0f;
}

void SceneEnvironmentOps::SetBackgroundTexture(Scene *scene, String const &name)
{
    SceneEnvironmentSetNamed(scene, Resource::kTypeTexture, name, [scene](Resource *texture) {
        scene->SetBackgroundTexture(static_cast<GFXTexture *>(texture));
    });
}

void SceneEnvironmentOps::SetBackgroundPixelMap(Scene *scene, String const &name)
{
    SceneEnvironmentSetNamed(scene, Resource::kTypePixelMap, name, [scene](Resource *map) {
        scene->SetBackgroundPixelMap(static_cast<GFXPixelMap *>(map));
    });
}

void SceneEnvironmentOps::SetSkyBoxFaceMap(Scene *scene, uint8_t face, String const &name)
{
    // A face number past the last one is refused before the lookup, so it causes no texture to be
    // loaded. This also leaves the bottom face as the only value that can reach the default branch
    // below.
    if (scene == nullptr || face > kSkyBoxFaceBottom)
        return;
    // May be null, and is passed on as it is: an empty or failing name therefore clears the face,
    // unlike the background setters.
    GFXTexture *texture = SceneEnvironmentFindTexture(name);
    switch (face) {
    case kSkyBoxFaceFront:
        scene->SetSkyBoxTextureNegativeZ(texture);
        break;
    case kSkyBoxFaceRight:
        scene->SetSkyBoxTexturePositiveX(texture);
        break;
    case kSkyBoxFaceBack:
        scene->SetSkyBoxTexturePositiveZ(texture);
        break;
    case kSkyBoxFaceLeft:
        scene->SetSkyBoxTextureNegativeX(texture);
        break;
    case kSkyBoxFaceTop:
        scene->SetSkyBoxTexturePositiveY(texture);
        break;
    default:
        scene->SetSkyBoxTextureNegativeY(texture);
        break;
    }
    SceneEnvironmentRelease(texture);
}

bool SceneEnvironmentOps::CreateOcean(Scene *scene, uint16_t gridSize, float unitSize, float wavesTiling)
{
    return scene != nullptr && scene->CreateOcean(gridSize, unitSize, wavesTiling);
}

void SceneEnvironmentOps::DestroyOcean(Scene *scene)
{
    if (scene != nullptr)
        scene->DestroyOcean(false);
}

float SceneEnvironmentOps::GetOceanHeight(Scene const *scene, float x, float z)
{
    return scene != nullptr && scene->HasOcean() ? scene->GetOceanHeightAtPoint(x, z) : 0.0f;
}

Vector3 SceneEnvironmentOps::GetOceanNormal(Scene const *scene, float x, float z)
{
    // The neutral answer is a unit vector, so callers can use it as a flat surface's normal.
    return scene != nullptr && scene->HasOcean() ? scene->GetOceanNormalAtPoint(x, z)
                                                 : Vector3(0.0f, 1.0f, 0.0f);
}

void SceneEnvironmentOps::SetOceanSurfaceColor(Scene *scene, float r, float g, float b)
{
    // The guard is the reflector and not HasOcean, because the surface colour belongs to the
    // reflector.
    if (scene == nullptr || scene->GetOceanReflector() == nullptr)
        return;
    GFXColor colour = scene->GetOceanReflectionColor();
    SetRGB(colour, r, g, b);
    scene->SetOceanReflectionColor(colour);
}

GFXColor SceneEnvironmentOps::GetOceanSurfaceColor(Scene const *scene)
{
    if (scene == nullptr || scene->GetOceanReflector() == nullptr)
        return GFXColor();
    return scene->GetOceanReflectionColor();
}

void SceneEnvironmentOps::SetOceanSurfaceColorFactor(Scene *scene, float factor)
{
    if (scene == nullptr || scene->GetOceanReflector() == nullptr)
        return;
    GFXColor colour = scene->GetOceanReflectionColor();
    // The factor shares the colour's alpha, so only that channel is replaced. It is limited first:
    // 1.5 is stored as 1 and -0.2 as 0.
    colour.SetAF(SceneClampSetting(factor, 0.0f, 1.0f));
    scene->SetOceanReflectionColor(colour);
}

float SceneEnvironmentOps::GetOceanSurfaceColorFactor(Scene const *scene)
{
    // The 0 answered without a reflector is the alpha of the default colour that
    // GetOceanSurfaceColor returns.
    return GetOceanSurfaceColor(scene).GetAF();
}

void SceneEnvironmentOps::SetOceanSurfaceColorMaxDistance(Scene *scene, float distance)
{
    // Unlike the surface colour, the distance is tied to the ocean itself, so the test is
    // HasOcean.
    if (scene != nullptr && scene->HasOcean())
        scene->SetOceanFullReflectionDistance(distance);
}

float SceneEnvironmentOps::GetOceanSurfaceColorMaxDistance(Scene const *scene)
{
    return scene != nullptr && scene->HasOcean() ? scene->GetOceanFullReflectionDistance() : 0.0f;
}

void SceneEnvironmentOps::SetOceanFoamMap(Scene *scene, String const &name)
{
    if (scene == nullptr)
        return;
    // Null is handed to the scene on purpose, so an empty or failing name removes the foam map in
    // place.
    GFXTexture *texture = SceneEnvironmentFindTexture(name);
    scene->SetOceanFoamMap(texture);
    SceneEnvironmentRelease(texture);
}

void SceneEnvironmentOps::SetOceanDepthAttenuationFactor(Scene *scene, float factor)
{
    // A factor of 40 is stored as 32 and -1 as 0.
    if (scene != nullptr)
        scene->SetOceanDepthAttenuationFactor(SceneClampSetting(factor, 0.0f, kOceanDepthAttenuationMax));
}

void SceneEnvironmentOps::SetAmbientOcclusionSampleCount(Scene *scene, uint32_t count)
{
    if (scene == nullptr)
        return;
    // The value kept when no step takes the count: 27 still falls under the last step and gives
    // 24, while 28 and above give 32.
    float samples = kSceneEnvironmentMostSamples;
    for (SceneEnvironmentSampleStep const &step : kSceneEnvironmentSampleSteps) {
        if (count < step.iBelow) {
            samples = step.fSamples;
            break;
        }
    }
    scene->SetSSAOSamples(samples);
}

void SceneEnvironmentOps::SetColorGradingTexture(Scene *scene, String const &name)
{
    if (scene == nullptr)
        return;
    if (name.IsEmpty()) {
        // The scene starts the fade to none only from a texture.
        if (scene->GetColorGradingLUT() != nullptr)
            scene->SetColorGradingLUT(nullptr);
        return;
    }
    // A failed lookup must not reach the setter, since null there means a fade to no grading.
    if (GFXTexture *texture = SceneEnvironmentFindTexture(name)) {
        scene->SetColorGradingLUT(texture);
        texture->Release();
    }
}

bool SceneEnvironmentOps::SetSoundReverbPreset(Scene *scene, uint32_t preset)
{
    return scene != nullptr && scene->GetSoundManager()->SetSoundReverbPreset(preset);
}

void SceneEnvironmentOps::SetSoundReverbLevel(Scene *scene, float level)
{
    if (scene != nullptr)
        scene->GetSoundManager()->SetSoundReverbLevel(level);
}

String SceneEnvironmentOps::ActivationZoneKey(char const *name)
{
    String key(name);
    // Null and "" both build an empty String, so the original pointer is examined to tell them
    // apart. Null keeps length 0, "" becomes one zero byte, and a name such as "abc" passes
    // through unchanged. GetActivationZoneNameAt undoes this when it reads the key as text.
    if (name != nullptr && name[0] == '\0')
        key += '\0';
    return key;
}

bool SceneEnvironmentOps::CreateActivationZone(Scene *scene, String const &name, Vector3 const &min,
                                               Vector3 const &max)
{
    return scene != nullptr && scene->CreateActivationZone(name, min, max);
}

void SceneEnvironmentOps::SetActivationZoneExtents(Scene *scene, String const &name, Vector3 const &min,
                                                   Vector3 const &max)
{
    if (scene == nullptr)
        return;
    // Each corner has its own setter, so one request takes two calls with the same name.
    scene->SetActivationZoneMin(name, min);
    scene->SetActivationZoneMax(name, max);
}

bool SceneEnvironmentOps::GetActivationZoneNameAt(Scene const *scene, uint32_t index, String &name)
{
    // The index is checked before the name is fetched; with no zones even index 0 fails. On false,
    // the caller's string is left as it was.
    if (scene == nullptr || index >= scene->GetActivationZoneCount())
        return false;
    // The empty text's key reads as its buffer: "".
    name = scene->GetActivationZoneNameAt(index).GetBuffer();
    return true;
}

void SceneEnvironmentOps::Sectorize(Scene *scene)
{
    if (scene != nullptr)
        scene->GetSectorManager()->Sectorize();
}

GFXColor SceneEnvironmentOps::OpaqueColor(float r, float g, float b)
{
    GFXColor colour;
    // SetRGB does not write alpha, so it has to be set here; otherwise the colour would keep the
    // default colour's alpha of 0.
    colour.SetA8(0xFF);
    SetRGB(colour, r, g, b);
    return colour;
}

} // namespace Tovarin::EngineCore
