/*
 * Carries out application-level requests from scripts and plug-ins on the game, its users and the
 * kernel's factories. Game and user operations check the pointers they are given, while residency
 * and viewport queries fetch the kernel's managers on each call and fall back to a neutral answer
 * when one is absent. Scene changes and preloading share one name lookup, which registers scenes
 * named with a folder before looking them up. Names that end up as files or plug-in folders are
 * checked before the game sees them, and numbers are clamped before they are narrowed. Nothing is
 * cached here between calls.
 */
#include "scriptapi/ops/ApplicationOps.h"

#include "files/FileManager.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "foundation/IndexedArray.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "script/AIInstance.h"
#include "script/AIVariable.h"
#include "script/plugin/NativePluginRegistry.h"

#include <bit>
#include <cmath>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

// The one option that GetOption reads back as a signed number.
constexpr uint32_t kAppOpsOptionNetworkStreams = 10;
constexpr uint32_t kAppOpsOptionFullscreenWidth = 14;
constexpr uint32_t kAppOpsOptionFullscreenHeight = 15;
constexpr uint32_t kAppOpsOptionOffscreenRenderingBufferWidth = 47;
constexpr uint32_t kAppOpsOptionOffscreenRenderingBufferHeight = 48;
constexpr uint32_t kAppOpsOptionNativeStringPoolSize = 54;
// The scene's registration flags when a script names a scene by path.
constexpr uint32_t kAppOpsScriptSceneFlags = 3;
// Script type numbers are tested against these bounds before they are cast to Resource::Type.
constexpr uint32_t kAppOpsFirstResourceType = 1;
constexpr uint32_t kAppOpsLastResourceType = 24;
// Beyond this a float has no fraction and no 64-bit integer holds it.
constexpr float kAppOpsLargestTruncatable = 9.2e18f;

// Only these exact values swap the axes; 0 and 180 leave width and height in place.
bool AppOpsQuarterTurn(int16_t rotation) { return rotation == 90 || rotation == -90; }

int16_t AppOpsViewportRotation()
{
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    return device != nullptr ? device->GetViewportRotation() : 0;
}

// A render target's size and its viewport fractions, with the device's
// stretch and rotation.
struct AppOpsViewport
{
    float fTargetWidth = 0.0f;
    float fTargetHeight = 0.0f;
    float fWidthFraction = 0.0f;
    float fHeightFraction = 0.0f;
    float fStretch = 1.0f;
    int16_t iRotation = 0;
};

// Without a device or target the defaults come back: sizes of 0, no rotation and a stretch of 1.
// The width and height readers then give 0, and the ratio reader gives 1.
AppOpsViewport AppOpsReadViewport(ApplicationOps::ViewportTarget which)
{
    AppOpsViewport frame;
    Kernel const *kernel = Kernel::GetInstance();
    GFXDevice const *device = kernel->GetGFXDevice();
    if (device == nullptr)
        return frame;
    GFXRenderTarget const *target = which == ApplicationOps::kViewportOfMainTarget
                                        ? kernel->GetMainRenderTarget()
                                        : device->GetCurrentRenderTarget();
    if (target == nullptr)
        return frame;
    frame.fTargetWidth = float(target->GetWidth());
    frame.fTargetHeight = float(target->GetHeight());
    frame.fWidthFraction = target->GetViewport().fWidth;
    frame.fHeightFraction = target->GetViewport().fHeight;
    frame.fStretch = device->GetDisplayHorizontalStretchFactor();
    frame.iRotation = device->GetViewportRotation();
    return frame;
}

// The name's folder part (up to and including its last "/") and the rest.
void AppOpsSplitFolder(String const &name, String &folder, String &rest)
{
    // The rest is cut by the folder's length, so the two parts joined give the name again:
    // "maps/Hill" splits into "maps/" and "Hill".
    folder = name.TrimAfterLastSlash(false, true);
    rest = name.Mid(folder.GetLength(), name.GetLength() - folder.GetLength());
}

bool AppOpsInOpenPack(String const &path)
{
    // A CRC of 0 is taken to mean that no open pack holds the path.
    FileManager *files = Kernel::GetInstance()->GetFileManager();
    return files != nullptr && files->GetCRCInPackFile(path) != 0;
}

// The scene a script names: a name with a folder is a scene the game did
// not list, registered first.
Scene *AppOpsScriptScene(Game *game, String const &name)
{
    // Registration has to precede the lookup below, which searches the game's referenced scenes. A
    // name without a folder is only looked up, so it finds nothing unless the game already lists
    // it.
    if (name.Contains('/'))
        game->AddReferencedScene(name, kAppOpsScriptSceneFlags);
    return game->GetReferencedScene(name);
}

// One entry of a folder (not empty, no separator, not "." or ".."); any
// other name is logged with the warning, which shows it.
bool AppOpsIsPlainName(String const &name, char const *warning)
{
    // The warning is a printf-style format and must contain exactly one %s, which receives the
    // refused name.
    if (NativePluginRegistry::IsSimpleName(name))
        return true;
    Log::WarningF(LogCategory::kScripting, warning, name.GetBuffer());
    return false;
}

constexpr char kAppOpsRefusedFileName[] =
    "Refused screenshot name '%s' : only a file name without a folder is accepted";

// A texture picture's name: a file of the cache, perhaps in a sub-folder.
bool AppOpsIsCacheName(String const &name)
{
    if (!name.IsEmpty() && ResourceFactory::IsSafeResourceName(name))
        return true;
    Log::WarningF(LogCategory::kScripting, "Refused screenshot name '%s' : it leaves the cache folder",
                  name.GetBuffer());
    return false;
}

uint32_t AppOpsTruncate(float value)
{
    // Written as a negated "less than" so that NaN, for which every ordered comparison is false,
    // also ends up here with the infinities and gives 0.
    if (!(std::fabs(value) < kAppOpsLargestTruncatable))
        return 0;
    return uint32_t(uint64_t(int64_t(value)));
}

// The largest value a buffer-sizing option may hold; 0 for options without
// a cap.
uint32_t AppOpsOptionCap(uint32_t option)
{
    switch (option) {
    case kAppOpsOptionFullscreenWidth:
    case kAppOpsOptionFullscreenHeight:
    case kAppOpsOptionOffscreenRenderingBufferWidth:
    case kAppOpsOptionOffscreenRenderingBufferHeight:
        return ApplicationOps::kMaxScreenBufferSide;
    case kAppOpsOptionNativeStringPoolSize:
        return ApplicationOps::kMaxNativeStringPoolSize;
    // 0 stands for "no cap" in SetOption, so it cannot be used as a real limit.
    default:
        return 0;
    }
}

} // namespace

String ApplicationOps::GetPackDirectory(Game const *game)
{
    if (game == nullptr)
        return String();
    String directory = game->GetPackDirectory();
    // Backslashes are replaced first so that the loop below strips trailing ones as well:
    // "data\packs\" becomes "data/packs/" and then "data/packs". A path made only of separators
    // ends up empty.
    directory.Replace('\\', '/');
    uint32_t length = directory.GetLength();
    while (length > 0 && directory.GetBuffer()[length - 1] == '/')
        --length;
    return directory.Left(length);
}

GamePlayer *ApplicationOps::GetUserAt(Game const *game, uint32_t index)
{
    return game != nullptr && index < game->GetPlayerCount() ? game->GetPlayerAt(index) : nullptr;
}

GamePlayer *ApplicationOps::FindUser(Game const *game, void const *user)
{
    if (game == nullptr || user == nullptr)
        return nullptr;
    // The given pointer is only compared, not dereferenced, which is why it may refer to a user
    // already destroyed. The match is returned from the game's own table, already typed.
    for (uint32_t i = 0; i < game->GetPlayerCount(); ++i)
        if (game->GetPlayerAt(i) == user)
            return game->GetPlayerAt(i);
    return nullptr;
}

GamePlayer *ApplicationOps::CreateUser(Game *game)
{
    if (game == nullptr)
        return nullptr;
    return game->CreatePlayer(Game::kAnyPlayerID, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
}

void ApplicationOps::DestroyUser(Game *game, GamePlayer *user)
{
    // Remote users and the current user are left alone without any message; a caller gets no sign
    // that nothing was destroyed.
    if (game == nullptr || user == nullptr || !user->IsLocal() || user == game->GetCurrentPlayer())
        return;
    game->DestroyPlayer(user->GetID());
}

bool ApplicationOps::SetCurrentUserScene(Game *game, String const &name, String const *terrainURL)
{
    GamePlayer *user = game != nullptr ? game->GetCurrentPlayer() : nullptr;
    if (user == nullptr)
        return false;
    Scene *scene = FindScriptScene(game, name);
    // A user already in the scene keeps it without a reload, and the terrain URL is not applied in
    // that case.
    if (scene == user->GetScene())
        return true;
    Log::MessageF(LogCategory::kScripting, "Changing current user scene to : '%s'", name.GetBuffer());
    // An unknown name arrives here as a null scene when the user has one: the user is then taken
    // out of its scene and the result is false.
    return MoveUserToScene(game, user, scene, terrainURL);
}

Scene *ApplicationOps::FindScriptScene(Game *game, String const &name)
{
    return game != nullptr ? AppOpsScriptScene(game, name) : nullptr;
}

bool ApplicationOps::MoveUserToScene(Game *game, GamePlayer *user, Scene *scene, String const *terrainURL)
{
    if (game == nullptr || user == nullptr)
        return false;
    // The old scene is given up before the new one is tried, so a failed load does not bring it
    // back. Its ID must be read while the user still has the scene.
    if (user->GetScene() != nullptr)
        game->UnloadReferencedScene(user->GetSceneID());
    // Loading comes before the assignment, so the user is not given a scene that failed to load.
    if (scene != nullptr && scene->Load()) {
        user->SetScene(scene);
        if (terrainURL != nullptr && scene->GetTerrain() != nullptr)
            scene->GetTerrain()->SetDatasURL(*terrainURL);
        return true;
    }
    // Reached for a null scene and for a failed load; either way the user ends up with no scene.
    user->SetScene(nullptr);
    return false;
}

bool ApplicationOps::StartCurrentUserScenePreloading(Game *game, String const &name,
                                                     Array<String> const &models, uint32_t maxFilesPerFrame)
{
    GamePlayer *user = game != nullptr ? game->GetCurrentPlayer() : nullptr;
    if (user == nullptr)
        return false;
    Scene *scene = AppOpsScriptScene(game, name);
    // Unlike a scene change, an unknown name here leaves the user in its present scene.
    if (scene == nullptr)
        return false;
    // Nothing needs preloading when the user is already there, so this reports success without
    // starting anything.
    if (scene == user->GetScene())
        return true;
    if (!StartUserScenePreloading(user, scene, models, maxFilesPerFrame))
        return false;
    Log::MessageF(LogCategory::kScripting, "Preloading current user scene : '%s'", name.GetBuffer());
    return true;
}

bool ApplicationOps::StartUserScenePreloading(GamePlayer *user, Scene *scene, Array<String> const &models,
                                              uint32_t maxFilesPerFrame)
{
    // The limit must be applied before the cast to uint8_t below, which keeps only the low 8 bits:
    // 256 would become 0 and 300 would become 44. The user is dereferenced without a test, so
    // callers must pass one.
    uint32_t const files = maxFilesPerFrame < 1                          ? 1
                           : maxFilesPerFrame > kMaxPreloadFilesPerFrame ? kMaxPreloadFilesPerFrame
                                                                         : maxFilesPerFrame;
    return user->StartScenePreloading(scene, models, uint8_t(files));
}

void ApplicationOps::CollectModelNames(void const *table, Array<String> &names)
{
    // The names gathered keep their first place; a set of what is held
    // spares a walk of the names so far for each one.
    auto const *values = static_cast<AIVariable::Table const *>(table);
    StringSet gathered;
    // Names already in the array count as held, so an entry of the table that repeats one of them
    // is not added again.
    gathered.TakeFrom(names);
    // A null table skips the loop but still reaches GiveTo, which hands the gathered names back to
    // the caller's array.
    for (uint32_t i = 0; values != nullptr && i < values->GetCount(); ++i) {
        AIVariable const &element = (*values)[i];
        // Only string elements are read as text; the type test has to come before GetStringValue
        // is dereferenced.
        if (element.GetType() == AIVariable::eTypeString)
            gathered.AddIfNotPresent(*element.GetStringValue());
    }
    gathered.GiveTo(names);
}

uint32_t ApplicationOps::PreloadFilesPerFrame(float number)
{
    // The negated comparison also sends NaN to 1, along with zero, negative numbers and fractions
    // below 1.
    if (!(number > 1.0f))
        return 1;
    // The cap is tested on the float, before the conversion, because converting a float too large
    // for the integer type is undefined. So 12.7 gives 12, while 300 and infinity give 255.
    return number >= float(kMaxPreloadFilesPerFrame) ? kMaxPreloadFilesPerFrame : uint32_t(number);
}

bool ApplicationOps::IsModelReferenced(Game const *game, String const &name)
{
    if (game == nullptr)
        return false;
    // The game's own references are asked first; the pack lookup is needed only when they do not
    // name the model.
    if (game->HasAdditionalObjectModelReference(name))
        return true;
    ObjectModelFactory const *models = Kernel::GetInstance()->GetObjectModelFactory();
    return models != nullptr && AppOpsInOpenPack(models->GetObjectModelFilePath(name));
}

bool ApplicationOps::IsResourceReferenced(Game const *game, uint32_t type, String const &name)
{
    if (game == nullptr || type < kAppOpsFirstResourceType || type > kAppOpsLastResourceType)
        return false;
    Resource::Type const kind = Resource::Type(type);
    if (game->HasAdditionalResourceReference(kind, name, false))
        return true;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr)
        return false;
    String folder, rest;
    AppOpsSplitFolder(name, folder, rest);
    // Builds the path a pack would list the resource under. The name's folder goes in front of the
    // resource directories, not behind them: "pack/Stone" becomes the work path, "pack/", the root
    // directory, the type's directory, then "Stone." and an extension.
    String base = Kernel::GetInstance()->GetWorkPath();
    base += folder;
    base += factory->GetRootDirectory();
    base += factory->GetDirectory(kind);
    base += rest;
    base += '.';
    for (uint32_t i = 0; i < factory->GetExtensionCount(kind); ++i) {
        // Each extension is added to a fresh copy, because base has to stay without one for the
        // next turn. The first path found in a pack settles the answer.
        String path = base;
        path += factory->GetExtension(kind, i);
        if (AppOpsInOpenPack(path))
            return true;
    }
    return false;
}

bool ApplicationOps::IsResourceLoaded(uint32_t type, String const &name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // The conditions run left to right, so the factory and the type range are checked before the
    // cast and the call.
    return factory != nullptr && type >= kAppOpsFirstResourceType && type <= kAppOpsLastResourceType &&
           factory->IsResourceLoaded(Resource::Type(type), name, kernel->GetDataProfileName());
}

uint32_t ApplicationOps::GetLoadedResourceCount(uint32_t type)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr || type < kAppOpsFirstResourceType || type > kAppOpsLastResourceType)
        return 0;
    return factory->GetLoadedPersistantResourceCount(Resource::Type(type));
}

void ApplicationOps::TouchResource(uint32_t type, String const &name)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    // Other resource types are ignored without a message.
    if (factory == nullptr || type != Resource::kTypeTexture)
        return;
    // The lookup is made for its effect alone. Its result is released at once, so this call holds
    // no reference afterwards.
    if (Resource *resource = factory->GetResource(Resource::kTypeTexture, name))
        resource->Release();
}

float ApplicationOps::GetViewportWidth(ViewportTarget target)
{
    AppOpsViewport const frame = AppOpsReadViewport(target);
    // Under a quarter turn the width on view runs along the target's height. A full viewport on a
    // 1920 by 1080 target rotated by 90 gives a width of 1080, and GetViewportHeight gives 1920.
    return AppOpsQuarterTurn(frame.iRotation) ? frame.fTargetHeight * frame.fHeightFraction
                                              : frame.fTargetWidth * frame.fWidthFraction;
}

float ApplicationOps::GetViewportHeight(ViewportTarget target)
{
    AppOpsViewport const frame = AppOpsReadViewport(target);
    return AppOpsQuarterTurn(frame.iRotation) ? frame.fTargetWidth * frame.fWidthFraction
                                              : frame.fTargetHeight * frame.fHeightFraction;
}

float ApplicationOps::GetViewportAspectRatio(ViewportTarget target)
{
    AppOpsViewport const frame = AppOpsReadViewport(target);
    // Also covers a missing device or target, whose sizes read as 0, and keeps the division below
    // from having a zero target height. The stretch is not applied to this answer.
    if (frame.fTargetWidth == 0.0f || frame.fTargetHeight == 0.0f)
        return 1.0f;
    // A viewport of no height counts as square, but unlike the early return above it still goes
    // through the stretch and the turn.
    float ratio = frame.fHeightFraction > 0.0f ? (frame.fTargetWidth * frame.fWidthFraction) /
                                                     (frame.fTargetHeight * frame.fHeightFraction)
                                               : 1.0f;
    ratio *= frame.fStretch;
    // The stretch is applied before the ratio is inverted, so it scales the unrotated width. With
    // a stretch of 1, a full 1920 by 1080 target gives about 1.78, or 0.5625 after a quarter turn.
    // A ratio of 0 stays 0 instead of being divided into 1.
    if (AppOpsQuarterTurn(frame.iRotation))
        ratio = ratio != 0.0f ? 1.0f / ratio : 0.0f;
    return ratio;
}

bool ApplicationOps::TakeScreenshot(Game *game, String const &name, bool toTexture, uint16_t width,
                                    uint16_t height)
{
    if (game == nullptr || game->GetCurrentPlayer() == nullptr)
        return false;
    // The name becomes a file among the user's files, or a file of the cache
    // that the texture of that name is then read from: it must stay in that
    // folder.
    if (toTexture ? !AppOpsIsCacheName(name) : !AppOpsIsPlainName(name, kAppOpsRefusedFileName))
        return false;
    // The caller gives the size as the turned view shows it, while the game takes it unturned:
    // 1280 by 720 under a rotation of 90 is passed on as 720 by 1280.
    if (AppOpsQuarterTurn(AppOpsViewportRotation()))
        std::swap(width, height);
    return game->TakeScreenshot(name, toTexture, width, height);
}

bool ApplicationOps::RegisterNativePlugin(Game *game, String const &path)
{
    if (game == nullptr)
        return false;
    // Only a plug-in folder of the game's own plug-ins folder: its manifest
    // is then checked against the trusted roots before any code is loaded.
    if (!AppOpsIsPlainName(path, "Refused native plugin path '%s' : only a plugin folder name of the game is "
                                 "accepted"))
        return false;
    return game->RegisterNativePlugin(path);
}

bool ApplicationOps::IsModelLoaded(String const &name)
{
    ObjectModelFactory const *models = Kernel::GetInstance()->GetObjectModelFactory();
    return models != nullptr && models->IsObjectModelLoaded(name, String());
}

uint32_t ApplicationOps::GetLoadedModelCount()
{
    ObjectModelFactory const *models = Kernel::GetInstance()->GetObjectModelFactory();
    return models != nullptr ? models->GetLoadedObjectModelCount() : 0;
}

AIInstance *ApplicationOps::FindUserAIInstance(GamePlayer *user, String const &model)
{
    AIController *controller = user != nullptr ? user->GetAIController() : nullptr;
    return controller != nullptr ? controller->GetAIInstance(model) : nullptr;
}

AIVariable *ApplicationOps::FindUserAIVariable(GamePlayer *user, String const &model, String const &variable)
{
    // The lookup goes user, AI controller, instance, variable; a null at any step ends it, so
    // callers need to test only the final pointer.
    AIInstance *instance = FindUserAIInstance(user, model);
    return instance != nullptr ? instance->GetVariable(variable) : nullptr;
}

String ApplicationOps::GetEnvironmentVariableNameAt(GamePlayer *user, uint32_t index)
{
    if (user == nullptr || index >= user->GetEnvironmentVariableCount())
        return String();
    return user->GetEnvironmentVariableNameAt(index);
}

bool ApplicationOps::SetEnvironmentVariable(GamePlayer *user, String const &name, AIVariable const *value,
                                            char const *warning)
{
    if (user == nullptr)
        return false;
    // The variable is added before the value is looked at, so a null value gives false but still
    // leaves the name in the environment.
    AIVariable *variable = user->AddEnvironmentVariable(name);
    if (variable == nullptr)
        return false;
    if (value == nullptr) {
        Log::Warning(LogCategory::kScripting, warning);
        return false;
    }
    // An environment variable takes the type of the value it is given.
    *variable = *value;
    return true;
}

AIVariable const *ApplicationOps::PlainEnvironmentValue(AIVariable const *variable)
{
    if (variable == nullptr)
        return nullptr;
    // Tested as a list of accepted types, so a type added to AIVariable later is left out until it
    // is named here. The null for other kinds is what SetEnvironmentVariable answers with a
    // warning when it is passed on as the value.
    switch (variable->GetType()) {
    case AIVariable::eTypeNumber:
    case AIVariable::eTypeString:
    case AIVariable::eTypeBoolean:
        return variable;
    default:
        return nullptr;
    }
}

void ApplicationOps::RemoveEnvironmentVariables(GamePlayer *user, String const &pattern)
{
    if (user == nullptr)
        return;
    // Without a "*" the text is an exact name, and one removal is enough.
    if (!pattern.Contains('*')) {
        user->RemoveEnvironmentVariable(pattern);
        return;
    }
    // Walks from the last index down, because a removal shifts only the entries behind it; walking
    // up would skip the entry that moves into the freed place. With three variables the indices
    // are 2, 1 and 0, and with none the loop does not run.
    for (uint32_t i = user->GetEnvironmentVariableCount(); i-- > 0;)
        if (user->GetEnvironmentVariableNameAt(i).Match(pattern.GetBuffer(), 0, true))
            user->RemoveEnvironmentVariableAt(i);
}

bool ApplicationOps::IsFloatOption(uint32_t option)
{
    // SetOption and GetOption both rely on this list to know how the 32 stored bits are coded. An
    // option missing here would lose its fraction when set and be read back as an integer.
    return option == 24 || option == 31 || option == 32 || option == 36 || (option >= 63 && option <= 70);
}

void ApplicationOps::SetOption(Game *game, uint32_t option, float value)
{
    if (game == nullptr || option >= Game::kOptionCount)
        return;
    uint32_t bits = 0;
    // Float options keep their exact bit pattern, so 0.5 is stored as 0x3F000000 and comes back as
    // 0.5. They are neither truncated nor capped.
    if (IsFloatOption(option))
        bits = std::bit_cast<uint32_t>(value);
    else {
        // The cap is applied to the integer that will be stored: a fullscreen width of 20000
        // becomes 16384, while 1920.7 becomes 1920.
        bits = AppOpsTruncate(value);
        uint32_t const cap = AppOpsOptionCap(option);
        // Negative values read as very large ones and are capped too.
        if (cap != 0 && bits > cap)
            bits = cap;
    }
    game->SetOption(option, bits, true);
}

double ApplicationOps::GetOption(Game const *game, uint32_t option)
{
    if (game == nullptr || option >= Game::kOptionCount)
        return 0.0;
    // The game holds plain 32-bit values, so the option number alone decides how they are read.
    // The result is a double because it represents every 32-bit integer exactly, which a float
    // cannot do above 16777216.
    uint32_t const bits = game->GetOption(option);
    if (IsFloatOption(option))
        return double(std::bit_cast<float>(bits));
    // The same bits differ by option: 0xFFFFFFFF reads as -1 here and as 4294967295 for the other
    // integer options. A script that sets this option to -1 therefore gets -1 back, provided the
    // game stores it unchanged.
    if (option == kAppOpsOptionNetworkStreams)
        return double(int32_t(bits));
    return double(bits);
}

} // namespace Tovarin::EngineCore
