/*
 * Reads and writes a game's description file. Load by name builds the path, checks the magic and
 * the version, then hands the open file to the versioned Load, which calls one reader per block in
 * a fixed order. Save writes the newest layout only, so each writer has to match its reader field
 * for field. Blocks carry no tags: a reader that takes too much or too little shifts what follows
 * it. Read errors stay in the file object, where the loops test them and Load reports them at the
 * end.
 */
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"
#include "script/AIModel.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kGameSaveBufferSize = 0x100000;
constexpr char const kFileExtension[] = "gam";
constexpr char const kFileMagic[] = "NcX";

// The options stored in a game file, in their order; the last two only from
// version 14 on.
constexpr uint32_t kStoredOptions[] = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};
// Files before version 14 hold the first 13 values of the table, up to option 21, so options 23
// and 24 keep the values they had.
constexpr uint32_t kStoredOptionsBeforeVersion14 = 13;

// Three magics are accepted on load, but Save writes only kFileMagic, so a loaded file of another
// kind changes its magic when saved.
bool IsKnownMagic(String const &magic) { return magic == "NcP" || magic == "NcI" || magic == "NcX"; }

// Counts come from the file: a damaged one must not make a reader spin
// over billions of empty reads.
bool CanRead(File &file) { return !file.HasError(); }

} // namespace

// Joins work path, root directory, name and extension without adding separators, so both folders
// must end with their own. For example "Work/", "Games/" and "Demo" give "Work/Games/Demo.gam".
// Without a factory the root directory is left out.
String Game::GetFilePath() const
{
    Kernel *kernel = Kernel::GetInstance();
    String path = kernel->GetWorkPath();
    if (GameFactory *factory = kernel->GetGameFactory())
        path += factory->GetRootDirectory();
    path += sName;
    path += ".";
    path += kFileExtension;
    return path;
}

// Returns false only when the name is empty, the file can't be opened or the magic is unknown.
// Damage found after that is logged and still counts as loaded, so true doesn't mean that the
// content is complete.
bool Game::Load()
{
    Timer timer;
    timer.Reset();
    Log::MessageF(LogCategory::kLoadSave, "Loading game '%s'", sName.GetBuffer());
    // An empty name would otherwise lead to a path ending in just ".gam".
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a game file an empty file name");
        return false;
    }
    String path = GetFilePath();
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true)) {
        Log::WarningF(LogCategory::kLoadSave, "Cannot open %s", path.GetBuffer());
        return false;
    }
    String magic;
    file >> magic;
    if (!IsKnownMagic(magic)) {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load game file '%s' with a bad magic number",
                      path.GetBuffer());
        file.Close();
        return false;
    }
    unsigned char version = 0;
    file >> version;
    // A newer file is read with the newest layout known here, after a warning, instead of being
    // refused.
    if (version > kFileVersion) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
        version = kFileVersion;
    }
    Load(file, version);
    if (file.HasError())
        Log::WarningF(LogCategory::kLoadSave, "Game file '%s' is damaged; what could be read was kept",
                      path.GetBuffer());
    file.Close();
    timer.Update();
    Log::MessageF(LogCategory::kLoadSave, "Loaded game '%s' in %.1fs (memory used: %d)", sName.GetBuffer(),
                  double(timer.GetElapsed()), int(Memory::GetAllocSize()));
    return true;
}

// The version tests decide which blocks exist and where they stand. A version 12 file, for
// example, gives AI models, main models, scenes, resources, object models, environment, options,
// an empty section and then the general options, with no plugins or shaders. A new block needs its
// own test here, and a writer at the same place in Save.
bool Game::Load(File &file, unsigned char version)
{
    if (version > 15)
        LoadGeneralOptions(file, version);
    LoadDefaultPlayerAIModels(file, version);
    if (version > 2)
        LoadDefaultPlayerMainModels(file, version);
    LoadReferencedScenes(file, version);
    if (version > 4)
        LoadAdditionalResourcesReferences(file, version);
    if (version > 6)
        LoadAdditionalModelsReferences(file, version);
    if (version > 8)
        LoadPlayerInitialEnvironment(file, version);
    if (version > 11)
        LoadOptionsData(file, version);
    // Nothing in this section is used, but it has to be passed for the next block to start at the
    // right place. Save writes an empty one to match.
    if (version > 5) {
        file.BeginReadSection();
        file.EndReadSection();
    }
    // Up to version 15 the general options come after the sections; later files have them first.
    // The two tests exclude each other, so the block is read exactly once.
    if (version <= 15)
        LoadGeneralOptions(file, version);
    if (version > 14)
        LoadReferencedNativePlugins(file, version);
    if (version > 16)
        LoadReferencedShaders(file, version);
    return true;
}

// An empty path means the game's own file. The name must be set even when a path is given, because
// the check comes first.
bool Game::Save(String const &path)
{
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a Game file an empty file name");
        return false;
    }
    String target = path.IsEmpty() ? GetFilePath() : path;
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kGameSaveBufferSize))
        return false;
    file << String(kFileMagic) << static_cast<unsigned char>(kFileVersion);
    Save(file);
    // A write that fails keeps the old file, and is reported.
    return file.Close();
}

// Writes each block without version tests, in the order that Load follows for versions above 17.
// Changing the order or a field here calls for a new file version and a matching test in the
// readers.
bool Game::Save(File &file)
{
    SaveGeneralOptions(file);
    SaveDefaultPlayerAIModels(file);
    SaveDefaultPlayerMainModels(file);
    SaveReferencedScenes(file);
    SaveAdditionalResourcesReferences(file);
    SaveAdditionalModelsReferences(file);
    SavePlayerInitialEnvironment(file);
    SaveOptionsData(file);
    file.BeginWriteSection();
    file.EndWriteSection();
    SaveReferencedNativePlugins(file);
    SaveReferencedShaders(file);
    return true;
}

// Tears down players, runtime objects, models, resources, scenes and plugins before reading the
// file again. If Load then fails, the old content is already gone and the game stays emptied.
bool Game::Reload()
{
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    RemoveAllObjectModelsForcedToBeLoaded();
    RemoveAllResourcesForcedToBeLoaded();
    // The AI model reader adds to the list without clearing it, so without this call the old
    // models would still be there after the reload.
    RemoveAllDefaultPlayerAIModels();
    ReleaseDefaultPlayerModels();
    SetGlobalAudioListenerObject(nullptr);
    RemoveAllReferencedScenes();
    UnregisterAllNativePlugins();
    return Load();
}

// ---------------------------------------------------------------------------
// Items

bool Game::LoadGeneralOptions(File &file, unsigned char version)
{
    // Fields that a version lacks keep their current values: a version 11 or 12 file sets the
    // network ID but leaves the product ID and parental level alone.
    if (version > 10)
        file >> iNetworkID;
    if (version > 12)
        file >> sProductID >> iParentalLevel;
    return true;
}

bool Game::SaveGeneralOptions(File &file)
{
    file << iNetworkID << sProductID << iParentalLevel;
    return true;
}

bool Game::LoadDefaultPlayerAIModels(File &file, unsigned char version)
{
    // Files up to version 7 store no count, just a single name, so the loop runs once for them.
    uint32_t count = 1;
    if (version > 7)
        file >> count;
    Kernel *kernel = Kernel::GetInstance();
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        String name;
        file >> name;
        if (name.IsEmpty())
            continue;
        Resource *model = kernel->GetResourceFactory()->GetResource(Resource::kTypeAIModel, name,
                                                                    kernel->GetDataProfileName());
        if (model == nullptr)
            continue;
        AddDefaultPlayerAIModel(static_cast<AIModel *>(model));
        // Gives back the reference that came with GetResource, once the model has been added to
        // the game's list.
        model->Release();
    }
    // Files before version 4 have one more string here. It is read only to move past it; otherwise
    // a version 3 file would take it for the main object model's name.
    if (version < 4) {
        String ignored;
        file >> ignored;
    }
    return true;
}

bool Game::SaveDefaultPlayerAIModels(File &file)
{
    file << aDefaultPlayerAIModels.GetCount();
    for (uint32_t i = 0; i < aDefaultPlayerAIModels.GetCount(); ++i)
        file << aDefaultPlayerAIModels[i]->GetName();
    return true;
}

bool Game::LoadDefaultPlayerMainModels(File &file, unsigned char)
{
    String objectName;
    String cameraName;
    // Both names are read before the factory is checked, so that returning early still leaves the
    // file at the next block.
    file >> objectName >> cameraName;
    Kernel *kernel = Kernel::GetInstance();
    ObjectModelFactory *factory = kernel->GetObjectModelFactory();
    if (factory == nullptr)
        return true;
    if (!objectName.IsEmpty()) {
        // The file stores names without a pack, so the current pack name is put in front for the
        // lookup. A model that isn't found leaves the default as it was.
        String fullName = kernel->GetPackName();
        fullName += objectName;
        if (ObjectModel *model = factory->GetObjectModel(fullName, String())) {
            SetDefaultPlayerMainObjectModel(model);
            Log::Warning(LogCategory::kLoadSave,
                         "Detected use of a user main object model : this is a deprecated "
                         "feature, please recreate your game");
            model->Release();
        }
    }
    if (!cameraName.IsEmpty()) {
        String fullName = kernel->GetPackName();
        fullName += cameraName;
        if (ObjectModel *model = factory->GetObjectModel(fullName, String())) {
            SetDefaultPlayerMainCameraModel(model);
            model->Release();
        }
    }
    return true;
}

bool Game::SaveDefaultPlayerMainModels(File &file)
{
    static String const none;
    // A missing model is written as an empty name, which the reader skips. Both strings have to be
    // written, as the reader always takes two.
    file << (pDefaultPlayerMainObjectModel != nullptr ? pDefaultPlayerMainObjectModel->GetName() : none);
    file << (pDefaultPlayerMainCameraModel != nullptr ? pDefaultPlayerMainCameraModel->GetName() : none);
    return true;
}

bool Game::LoadReferencedScenes(File &file, unsigned char version)
{
    RemoveAllReferencedScenes();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        String name;
        uint32_t flags = 0;
        file >> name;
        // Before version 10 scenes have no flags in the file, and the initial 0 is used.
        if (version > 9)
            file >> flags;
        if (name.IsEmpty())
            Log::Message(LogCategory::kLoadSave, "Invalid Scene reference, discarding it");
        else
            AddReferencedScene(name, flags);
    }
    return true;
}

bool Game::SaveReferencedScenes(File &file)
{
    // Scenes added at run time aren't saved. The count comes before the entries, so they are
    // counted in a first pass, and both passes must use the same test or the count would not match
    // what follows.
    uint32_t count = 0;
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
        if (!IsReferencedSceneRuntimeAt(i))
            ++count;
    file << count;
    for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i) {
        if (IsReferencedSceneRuntimeAt(i))
            continue;
        Scene const *scene = GetReferencedSceneAt(i);
        // A null scene was counted too, so it still needs its entry: an empty name and its flags.
        // The reader takes both and discards the reference.
        file << (scene != nullptr ? scene->GetName() : String()) << GetReferencedSceneFlagsAt(i);
    }
    return true;
}

bool Game::LoadAdditionalResourcesReferences(File &file, unsigned char)
{
    // Cleared first, so that loading replaces the list instead of adding to it.
    aAdditionalResourceReferences.RemoveAll();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        unsigned char type = 0;
        String name;
        // The type takes one byte in the file, so resource types must stay below 256, and their
        // values can't be renumbered without changing the meaning of existing files.
        file >> type >> name;
        if (name.IsEmpty())
            Log::Message(LogCategory::kLoadSave, "Invalid file reference, discarding it");
        else
            AddAdditionalResourceReference(Resource::Type(type), name);
    }
    return true;
}

bool Game::SaveAdditionalResourcesReferences(File &file)
{
    file << aAdditionalResourceReferences.GetCount();
    for (uint32_t i = 0; i < aAdditionalResourceReferences.GetCount(); ++i)
        file << static_cast<unsigned char>(aAdditionalResourceReferences[i].GetType())
             << aAdditionalResourceReferences[i].GetName();
    return true;
}

bool Game::LoadAdditionalModelsReferences(File &file, unsigned char)
{
    aAdditionalObjectModelReferences.RemoveAll();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        String name;
        file >> name;
        if (name.IsEmpty())
            Log::Message(LogCategory::kLoadSave, "Invalid file reference, discarding it");
        else
            AddAdditionalObjectModelReference(name);
    }
    return true;
}

bool Game::SaveAdditionalModelsReferences(File &file)
{
    file << aAdditionalObjectModelReferences.GetCount();
    for (uint32_t i = 0; i < aAdditionalObjectModelReferences.GetCount(); ++i)
        file << aAdditionalObjectModelReferences[i];
    return true;
}

bool Game::LoadPlayerInitialEnvironment(File &file, unsigned char)
{
    file.BeginReadSection();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        String name;
        file >> name;
        AIVariable *variable = AddPlayerInitialEnvironmentVariable(name);
        // Takes the value when no variable could be added for the name, because the value's length
        // is known only by loading it.
        AIVariable ignored;
        // A value that cannot be kept is still read past.
        if (!(variable != nullptr ? variable : &ignored)->Load(file))
            break;
    }
    file.EndReadSection();
    return true;
}

bool Game::SavePlayerInitialEnvironment(File &file)
{
    file.BeginWriteSection();
    file << hPlayerInitialEnvironment.GetCount();
    for (uint32_t i = 0; i < hPlayerInitialEnvironment.GetCount(); ++i) {
        // The name comes first and the variable writes its own value after it, the same order in
        // which the reader takes them.
        file << *hPlayerInitialEnvironment.GetKeyAt(i);
        hPlayerInitialEnvironment.GetAt(i)->Save(file);
    }
    file.EndWriteSection();
    return true;
}

// The file holds bare values, and the position in kStoredOptions tells which option each one
// belongs to: the fourth value goes to option 10. New options can therefore only go at the end of
// the table, with a version test for the count.
bool Game::LoadOptionsData(File &file, unsigned char version)
{
    file.BeginReadSection();
    uint32_t count = version > 13 ? uint32_t(std::size(kStoredOptions)) : kStoredOptionsBeforeVersion14;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        uint32_t value = 0;
        file >> value;
        // Tested again after the read, so that a value cut off by the end of a damaged file isn't
        // stored as an option.
        if (CanRead(file))
            SetOption(kStoredOptions[i], value, true);
    }
    file.EndReadSection();
    return false;
}

bool Game::SaveOptionsData(File &file)
{
    file.BeginWriteSection();
    for (uint32_t option : kStoredOptions)
        file << aOptions[option];
    file.EndWriteSection();
    return true;
}

bool Game::LoadEditionData(File &file, unsigned char)
{
    file.BeginReadSection();
    file.EndReadSection();
    return false;
}

bool Game::SaveEditionData(File &file)
{
    file.BeginWriteSection();
    file.EndWriteSection();
    return false;
}

bool Game::LoadReferencedNativePlugins(File &file, unsigned char)
{
    aNativePluginReferences.RemoveAll();
    file.BeginReadSection();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        String name;
        file >> name;
        if (name.IsEmpty())
            Log::Message(LogCategory::kLoadSave, "Invalid native plugin reference, discarding it");
        else
            aNativePluginReferences.AddIfNotPresent(name);
    }
    file.EndReadSection();
    return true;
}

bool Game::SaveReferencedNativePlugins(File &file)
{
    file.BeginWriteSection();
    file << aNativePluginReferences.GetCount();
    for (uint32_t i = 0; i < aNativePluginReferences.GetCount(); ++i)
        file << aNativePluginReferences[i];
    file.EndWriteSection();
    return true;
}

bool Game::LoadReferencedShaders(File &file, unsigned char version)
{
    RemoveAllReferencedShaders();
    file.BeginReadSection();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && CanRead(file); ++i) {
        unsigned char category = 0;
        unsigned char type = 0;
        uint32_t high = 0;
        uint32_t low = 0;
        file >> category >> type >> high >> low;
        // A 64-bit ID is stored as two 32-bit words, high word first: 1 then 2 give
        // 0x0000000100000002. The high word is widened before the shift, since shifting a 32-bit
        // value by 32 is undefined. An entry that was only partly read is dropped.
        if (CanRead(file))
            AddReferencedShader(category, type, (uint64_t(high) << 32) | low);
    }
    // Shader links came with version 18 and share the section with the shaders. Older files have
    // no link count here, so reading one would run past their data.
    if (version > 17) {
        uint32_t links = 0;
        file >> links;
        for (uint32_t i = 0; i < links && CanRead(file); ++i) {
            unsigned char category = 0;
            uint32_t words[4] = {};
            file >> category >> words[0] >> words[1] >> words[2] >> words[3];
            if (CanRead(file))
                AddReferencedShaderLink(category, uint128((uint64_t(words[0]) << 32) | words[1],
                                                          (uint64_t(words[2]) << 32) | words[3]));
        }
    }
    file.EndReadSection();
    return true;
}

bool Game::SaveReferencedShaders(File &file)
{
    file.BeginWriteSection();
    file << aReferencedShaders.GetCount();
    for (uint32_t i = 0; i < aReferencedShaders.GetCount(); ++i) {
        ShaderInfo const &info = aReferencedShaders[i];
        // The second cast keeps only the low 32 bits, so the two words together hold the whole ID
        // in the order the reader expects.
        file << info.iCategory << info.iType << uint32_t(info.iID >> 32) << uint32_t(info.iID);
    }
    file << aReferencedShaderLinks.GetCount();
    for (uint32_t i = 0; i < aReferencedShaderLinks.GetCount(); ++i) {
        ShaderLink const &link = aReferencedShaderLinks[i];
        // Four words, the iLow half before iHigh, each with its high word first. An iLow of
        // 0x0000000500000006 and an iHigh of 7 are written as 5, 6, 0, 7. The reader passes the
        // first pair to uint128 as its first argument and the second pair as its second.
        file << link.iCategory << uint32_t(link.iKey.iLow >> 32) << uint32_t(link.iKey.iLow)
             << uint32_t(link.iKey.iHigh >> 32) << uint32_t(link.iKey.iHigh);
    }
    file.EndWriteSection();
    return true;
}

} // namespace Tovarin::EngineCore
