/*
 * Reads and writes a scene's file: a magic, a version byte, then a fixed run of sections with the
 * objects and the active camera's ID among them. Load(bool) opens the file or goes on with the one
 * left open by preloading, lets Load(File &) read the run, then does the work that needs the whole
 * scene. Save writes the same run in the same order, and that order is the format, so each loader
 * and its saver must change together. Version tests let old files be read, while saving writes the
 * newest layout.
 */
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSoundManager.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// All three are accepted when reading, but Save writes the one at index 2, so the order of this
// list matters.
constexpr char const *kSceneFileMagics[] = {"NcP", "NcI", "NcX"};
constexpr char kSceneFileFolder[] = "Scenes/";
constexpr char kSceneFileExtension[] = ".scn";
// Below this version objects were stored in seven lists, one per kind.
constexpr unsigned char kSceneFileFirstSingleObjectListVersion = 7;
constexpr uint32_t kSceneFileOldObjectListCount = 7;
constexpr uint32_t kSceneFileSaveBufferSize = 0x100000;
// Stored in place of the camera's ID, which is why the ID is written and read as a signed number.
constexpr int32_t kSceneFileNoActiveCamera = -1;
// The sky box faces as the file lists them, by their place in the scene.
constexpr uint32_t kSceneFileSkyBoxOrder[6] = {1, 3, 5, 0, 2, 4};

bool SceneFileIsMagic(String const &magic)
{
    for (char const *known : kSceneFileMagics)
        if (magic == known)
            return true;
    return false;
}

// A texture named by a stored name, prefixed with the current pack name;
// null for an empty name or one that cannot be got.
GFXTexture *SceneFileGetTexture(String const &name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    if (name.IsEmpty() || factory == nullptr)
        return nullptr;
    // The pack name is the one Load pushed, so names must be resolved before it is popped again.
    String fullName = kernel->GetPackName();
    fullName += name;
    return static_cast<GFXTexture *>(factory->GetResource(Resource::kTypeTexture, fullName));
}

String SceneFileTextureName(GFXTexture const *texture)
{
    // A missing texture is saved as an empty name, and the loaders pass over empty names, so
    // having no texture survives a save and a load.
    return texture != nullptr ? ObjectRecord::NameForSave(texture->GetName()) : String();
}

// Reads a section that files have from version `first` on: an older file
// has none and nothing is read. False when the section cannot be begun or
// its reader went past its end.
template <class Read>
bool SceneFileReadSection(File &file, unsigned char version, unsigned char first, Read read)
{
    if (version < first)
        return true;
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    read(section);
    // Closing also moves past what was not read, so a reader may stop early. Loaders rely on this
    // to ignore values they have no use for.
    return section.Close();
}

// No sectors, or a root box flat along an axis.
bool SceneFileNeedsSectorizing(SceneSectorManager const &sectors)
{
    if (sectors.GetSectorCount() == 0)
        return true;
    // Sector 0 is the root. A root from (0, 0, 0) to (100, 0, 100) has no height, so the scene
    // counts as not sectorized.
    Box const &root = sectors.GetSectorBoundingBox(0);
    for (int axis = 0; axis < 3; ++axis)
        if (root.GetMax()[axis] - root.GetMin()[axis] == 0.0f)
            return true;
    return false;
}

void SceneFileWriteEmptySection(File &file)
{
    // Keeps the section's place in the file with a size of zero, so the reader's sequence still
    // matches.
    file.BeginWriteSection();
    file.EndWriteSection();
}

} // namespace

// ---------------------------------------------------------------------------
// Opening, loading and saving

String Scene::GetFilePath() const
{
    return ObjectRecord::FilePathOf(sName, String(kSceneFileFolder), kSceneFileExtension);
}

bool Scene::OpenForLoadAndCheckHeader(File &file, unsigned char &version, unsigned char)
{
    // A scene's name never leads out of the game's folders.
    if (sName.IsEmpty() || !ResourceFactory::IsSafeResourceName(sName))
        return false;
    String const path = GetFilePath();
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return false;
    String magic;
    // Each known magic is three characters long, hence the 3.
    file.GetSecureString(magic, 3);
    if (!SceneFileIsMagic(magic)) {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load scene file '%s' with a bad magic number",
                      path.GetBuffer());
        file.Close();
        return false;
    }
    file >> version;
    // A newer version only draws a warning and reading goes on, with the version tests of the
    // loaders all passing.
    if (version > kFileVersion)
        Log::WarningF(LogCategory::kLoadSave,
                      "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
    // Checked after the version is read, so a file that ends inside the header is refused here.
    // Each failure after opening closes the file, so the caller gets an open file only together
    // with true.
    if (file.HasError()) {
        file.Close();
        return false;
    }
    return true;
}

bool Scene::Load(bool)
{
    // A repeated call costs nothing and counts as success. Reload drops the loaded flag first to
    // get past this test.
    if (IsLoaded()) {
        Log::Warning(LogCategory::kLoadSave, "Scene already loaded...");
        return true;
    }
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->WillShutdown() || kernel->IsShuttingDown()) {
        Log::Warning(LogCategory::kLoadSave, "Cancelled scene loading because engine will shutdown");
        return false;
    }
    Timer timer;
    // An old file lacks some sections, and a setting whose section is absent keeps what it held.
    // Clearing first keeps values of an earlier load from showing through.
    Clear();
    File ownFile;
    // A file left open by preloading has had its header read already, with the version kept in
    // iPreloadFileVersion. Otherwise a local file is opened and its header check fills in the
    // version.
    File *file = pSceneFile;
    unsigned char version = iPreloadFileVersion;
    if (file == nullptr || !file->IsOpen()) {
        file = &ownFile;
        if (!OpenForLoadAndCheckHeader(ownFile, version, kFileVersion))
            return false;
    }
    bool const loaded = Load(*file, version) && !file->HasError();
    String const path = file->GetFilePath();
    file->Close();
    if (!loaded) {
        // Nothing half read stays.
        Clear();
        Log::WarningF(LogCategory::kLoadSave, "Scene '%s' could not be loaded", path.GetBuffer());
        StopPreloading(true);
        return false;
    }
    UpdateAllObjects();
    // Files before version 22 have no sector section, and newer ones may hold an empty one; the
    // sectors are then built here. A failure is only logged and the scene still counts as loaded.
    if (pSectorManager != nullptr && SceneFileNeedsSectorizing(*pSectorManager)) {
        Log::MessageF(LogCategory::kLoadSave, "Sectorizing scene '%s'", sName.GetBuffer());
        if (!pSectorManager->Sectorize())
            Log::WarningF(LogCategory::kLoadSave, "Scene '%s' sectorization failed", sName.GetBuffer());
    }
    if (pTerrain != nullptr)
        SceneGeometryAccess::Get().UpdateTerrainNodesSectors(*this);
    // Models asked for by name are fetched now and their pointers kept in aKeptModels; a name that
    // yields no model is passed over.
    if (ObjectModelFactory *models = kernel->GetObjectModelFactory())
        for (uint32_t i = 0; i < aModelsToKeep.GetCount(); ++i)
            if (ObjectModel *model = models->GetObjectModel(aModelsToKeep[i], String()))
                aKeptModels.Add(model);
    timer.Update();
    // Temporary objects are left out of the logged count, as SaveObjects leaves them out of the
    // file, so the counts logged by loading and saving can be compared.
    uint32_t temporary = 0;
    for (uint32_t i = 0; i < GetObjectCount(); ++i)
        if (GetObjectAt(i)->IsTemporary())
            ++temporary;
    // Shifting by 10 divides by 1024, so an allocated size of 5242880 is shown as 5120.
    Log::MessageF(LogCategory::kLoadSave,
                  "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  sName.GetBuffer(), double(timer.GetElapsed()), int(GetObjectCount() - temporary),
                  int(Memory::GetAllocSize() >> 10), int(Memory::GetAllocCount()));
    if (ResourceFactory *resources = kernel->GetResourceFactory()) {
        Log::MessageF(LogCategory::kLoadSave, "Total persistent resources loaded: %d",
                      int(resources->GetLoadedPersistantResourceCount()));
        uint32_t temporaryResources = 0;
        for (uint32_t type = 1; type < PreloadStatistics::kTypeCount; ++type)
            temporaryResources += resources->GetLoadedTemporaryResourceCount(Resource::Type(type));
        Log::MessageF(LogCategory::kLoadSave, "Total temporary  resources loaded: %d",
                      int(temporaryResources));
    }
    if (ObjectModelFactory *models = kernel->GetObjectModelFactory())
        Log::MessageF(LogCategory::kLoadSave, "Total models loaded: %d",
                      int(models->GetLoadedObjectModelCount()));
    if (bPreloadResourcesSorted)
        LogPreloadingStatistics();
    Reinit();
    // Set only after all steps are done. The failure paths return earlier, so a scene that failed
    // to load can be tried again.
    iState |= kStateLoaded;
    // Files of old versions are upgraded in memory only: loading never
    // writes the game's files.
    StopPreloading(false);
    return true;
}

bool Scene::Reload()
{
    // Without this, Load would return at once. Load clears the scene itself, so if the new load
    // fails the scene is left empty and not the way it was.
    iState &= ~kStateLoaded;
    return Load(true);
}

bool Scene::Load(File &file, unsigned char v)
{
    Kernel *kernel = Kernel::GetInstance();
    // Texture names in the file are relative to the scene's pack, so it stays current for the
    // whole run. Push and pop must balance: a return added between them would leave the pack name
    // in place for later lookups.
    kernel->PushPackName(ExtractPackName(false));
    // The list serves preloading, which reads it through LoadReferencedResources and then goes
    // back to its start. Here it only has to be stepped over.
    SkipReferencedResources(file, v);
    LoadVisibilitySettings(file, v);
    LoadFogSettings(file, v);
    LoadLevelsSettings(file, v);
    LoadSaturationSettings(file, v);
    LoadContrastSettings(file, v);
    LoadGammaSettings(file, v);
    LoadBloomSettings(file, v);
    LoadMonochromeSettings(file, v);
    LoadSSAOSettings(file, v);
    LoadDepthOutlineSettings(file, v);
    LoadAmbientSettings(file, v);
    LoadBackgroundSettings(file, v);
    LoadSkyBoxSettings(file, v);
    // Tested here because the ocean settings came with version 31; an older file goes straight on
    // to the shadow settings.
    if (v >= 31)
        LoadOceanSettings(file, v);
    LoadShadowSettings(file, v);
    LoadObjects(file, v);
    if (v >= 6) {
        int32_t cameraID = kSceneFileNoActiveCamera;
        file >> cameraID;
        // The camera is looked up by ID, so this has to follow LoadObjects. An unknown ID, or an
        // object without camera attributes, leaves the scene with no active camera.
        SetActiveCamera(nullptr);
        Object *camera = cameraID != kSceneFileNoActiveCamera ? GetObjectWithID(uint32_t(cameraID)) : nullptr;
        if (camera != nullptr && camera->GetCameraAttributes() != nullptr)
            SetActiveCamera(camera);
    }
    // Tags refer to objects by ID, so they too come after the objects.
    LoadObjectTags(file, v);
    // Cleared outside the section reader, so that a file without navigation data, or with an empty
    // section, leaves no old data behind.
    pNavigationManager->Clear();
    SceneFileReadSection(file, v, 8, [&](ObjectRecord::ReadSection &section) {
        if (section.GetSize() != 0)
            pNavigationManager->Load(file);
    });
    LoadSoundData(file, v);
    SceneFileReadSection(file, v, 16, [&](ObjectRecord::ReadSection &section) {
        if (section.GetSize() != 0)
            pLightmapManager->Load(file);
    });
    // A terrain section that holds anything makes the scene's terrain.
    SceneFileReadSection(file, v, 18, [&](ObjectRecord::ReadSection &section) {
        // Save leaves this section empty when there is no terrain, so the size alone tells whether
        // to make one. CreateTerrain must succeed before pTerrain is used.
        if (section.GetSize() != 0 && CreateTerrain())
            pTerrain->Load(file);
    });
    SceneFileReadSection(file, v, 22, [&](ObjectRecord::ReadSection &section) {
        // With nothing read here the scene has no sectors, and Load(bool) builds them afterwards.
        if (section.GetSize() != 0)
            pSectorManager->Load(file, v);
    });
    LoadEditionData(file, v);
    kernel->PopPackName();
    return !file.HasError();
}

bool Scene::Save(String const &fileName)
{
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a scene file an empty file name");
        return false;
    }
    // Checked before the file is opened, so a scene that fails the check leaves an existing file
    // untouched.
    if (!CheckIntegrity(true)) {
        Log::ErrorF(LogCategory::kLoadSave, "Integrity check failed on scene '%s'", sName.GetBuffer());
        return false;
    }
    // A given file name means a silent save to that path, with messages, warnings and errors
    // turned off. An empty name saves to the scene's own path and logs the result. The two checks
    // above still log in both cases.
    bool const quiet = !fileName.IsEmpty();
    if (quiet) {
        Log::PushDisableMessages();
        Log::PushDisableWarnings();
        Log::PushDisableErrors();
    }
    String const path = quiet ? fileName : GetFilePath();
    File file;
    bool saved = file.OpenForSave(path.GetBuffer(), true, kSceneFileSaveBufferSize);
    if (saved) {
        // Magic first, then version, as OpenForLoadAndCheckHeader reads them.
        file << String(kSceneFileMagics[2]) << kFileVersion;
        saved = Save(file);
        // Close stands first so that it runs even when writing failed; a failing Close also makes
        // the save fail.
        saved = file.Close() && saved;
    }
    // Each push above needs its pop, so no return may be placed between the two blocks.
    if (quiet) {
        Log::PopDisableMessages();
        Log::PopDisableWarnings();
        Log::PopDisableErrors();
    }
    if (!saved)
        return false;
    if (!quiet) {
        uint32_t temporary = 0;
        for (uint32_t i = 0; i < GetObjectCount(); ++i)
            if (GetObjectAt(i)->IsTemporary())
                ++temporary;
        Log::MessageF(LogCategory::kLoadSave, "Saved scene '%s' ( %d objects )", sName.GetBuffer(),
                      int(GetObjectCount() - temporary));
    }
    return true;
}

bool Scene::Save(File &file)
{
    // Names are written as the loader resolves them: relative to the
    // scene's own pack.
    Kernel *kernel = Kernel::GetInstance();
    kernel->PushPackName(ExtractPackName(false));
    SaveReferencedResources(file);
    SaveVisibilitySettings(file);
    SaveFogSettings(file);
    SaveLevelsSettings(file);
    SaveSaturationSettings(file);
    SaveContrastSettings(file);
    SaveGammaSettings(file);
    SaveBloomSettings(file);
    SaveMonochromeSettings(file);
    SaveSSAOSettings(file);
    SaveDepthOutlineSettings(file);
    SaveAmbientSettings(file);
    SaveBackgroundSettings(file);
    SaveSkyBoxSettings(file);
    SaveOceanSettings(file);
    SaveShadowSettings(file);
    SaveObjects(file);
    // The ID is written bare, without a section around it, and Load reads it the same way right
    // after the objects.
    file << (pActiveCamera != nullptr ? int32_t(pActiveCamera->GetID()) : kSceneFileNoActiveCamera);
    SaveObjectTags(file);
    // The managers write no length themselves; the section around them gives the loader a size to
    // test and a way to step over the data.
    file.BeginWriteSection();
    pNavigationManager->Save(file);
    file.EndWriteSection();
    SaveSoundData(file);
    file.BeginWriteSection();
    pLightmapManager->Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    // Without a terrain the section is still written, but empty. Leaving it out would make the
    // loader take the sector data for terrain.
    if (pTerrain != nullptr)
        pTerrain->Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    pSectorManager->Save(file);
    file.EndWriteSection();
    // Holds the place of the edition data, which LoadEditionData opens and closes without reading.
    SceneFileWriteEmptySection(file);
    kernel->PopPackName();
    return !file.HasError();
}

// ---------------------------------------------------------------------------
// Sections

bool Scene::SkipReferencedResources(File &file, unsigned char version)
{
    if (version < 24)
        return true;
    // Opening and closing without reading is enough to step over the list.
    ObjectRecord::ReadSection section(file);
    return section.Close();
}

bool Scene::LoadReferencedResources(File &file, unsigned char version)
{
    if (version < 24)
        return true;
    // Starts a new preload from nothing. The preloaded resources are held by reference, so each
    // one is released before its list is emptied.
    aPendingResources.RemoveAll(true);
    aInFlightResources.RemoveAll(true);
    for (uint32_t i = 0; i < aPreloadedResources.GetCount(); ++i)
        aPreloadedResources[i]->Release();
    aPreloadedResources.RemoveAll(true);
    // The offset is restored after reading, because Load starts at this list again and expects to
    // skip it as a section.
    uint32_t const position = file.GetOffset();
    bool const read = ObjectRecord::ReadResourceList(file, aPendingResources);
    file.Goto(position);
    return read;
}

bool Scene::SaveReferencedResources(File &file)
{
    ResourceRefList list;
    // Gathers what the scene refers to at the moment of saving, so the list in the file matches
    // the objects and settings written after it.
    SearchReferencedResources(Object::kTypeAny, Resource::kTypeAny, list, false, true, true);
    ObjectRecord::WriteResourceList(file, list.GetItems());
    return true;
}

bool Scene::LoadVisibilitySettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 10, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        SceneSettings &s = oSettings;
        // The section grew at its end over the versions. A version 26 file holds 2 + 2 + 4 = 8
        // values, so the last three settings keep what they had; a version 28 file holds all 11.
        file >> s.ClipVisibilityScreenSize >> s.FadeVisibilityScreenSize;
        if (v >= 14)
            file >> s.ClipShadowScreenSize >> s.FadeShadowScreenSize;
        if (v >= 26)
            file >> s.ClipPerPixelLightingScreenSize >> s.ClipSpecularLightingScreenSize >>
                s.FadeSpecularLightingScreenSize >> s.ClipNormalMappingScreenSize;
        if (v >= 27)
            file >> s.FadeNormalMappingScreenSize;
        if (v >= 28)
            file >> s.ShadowFadeDistance >> s.ShadowClipDistance;
    });
}

bool Scene::SaveVisibilitySettings(File &file)
{
    SceneSettings const &s = oSettings;
    file.BeginWriteSection();
    // The order must match the loader's. A new value belongs at the end, with a higher
    // kFileVersion and a version test in the loader, or older files would be misread.
    file << s.ClipVisibilityScreenSize << s.FadeVisibilityScreenSize << s.ClipShadowScreenSize
         << s.FadeShadowScreenSize << s.ClipPerPixelLightingScreenSize << s.ClipSpecularLightingScreenSize
         << s.FadeSpecularLightingScreenSize << s.ClipNormalMappingScreenSize << s.FadeNormalMappingScreenSize
         << s.ShadowFadeDistance << s.ShadowClipDistance;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadFogSettings(File &file, unsigned char v)
{
    // A first version of 0 means that files of each version have this section; the size test
    // covers those where it is empty.
    return SceneFileReadSection(file, v, 0, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        SceneSettings &s = oSettings;
        if (section.GetSize() != 0) {
            file >> s.FogDensity >> s.FogColor;
            // A version 20 file gives only density and colour, version 21 adds the flags and the
            // height level, and version 38 the last two.
            if (v >= 21)
                file >> s.FogFlags >> s.HeightFogLevel;
            if (v >= 38)
                file >> s.HeightFogDensityFactor >> s.DistanceFogStart;
        }
    });
}

bool Scene::SaveFogSettings(File &file)
{
    SceneSettings const &s = oSettings;
    file.BeginWriteSection();
    file << s.FogDensity << s.FogColor << s.FogFlags << s.HeightFogLevel << s.HeightFogDensityFactor
         << s.DistanceFogStart;
    file.EndWriteSection();
    return true;
}

// Sections holding four values read whole or not at all.
#define VANTILE_SCENE_FILE_FOUR_VALUES(Section, firstVersion, A, B, C, D)                                    \
    bool Scene::Load##Section##Settings(File &file, unsigned char v)                                         \
    {                                                                                                        \
        return SceneFileReadSection(file, v, firstVersion, [&](ObjectRecord::ReadSection &section) {         \
            if (section.GetSize() != 0)                                                                      \
                file >> oSettings.A >> oSettings.B >> oSettings.C >> oSettings.D;                            \
        });                                                                                                  \
    }                                                                                                        \
    bool Scene::Save##Section##Settings(File &file)                                                          \
    {                                                                                                        \
        file.BeginWriteSection();                                                                            \
        file << oSettings.A << oSettings.B << oSettings.C << oSettings.D;                                    \
        file.EndWriteSection();                                                                              \
        return true;                                                                                         \
    }
// Each use defines a loader and a saver, here LoadLevelsSettings and SaveLevelsSettings; the
// number is the first version with that section. A version 18 file has levels and saturation but
// no monochrome. Their place in the file is set by the calls in Load and Save, not by the order
// here.
VANTILE_SCENE_FILE_FOUR_VALUES(Levels, 17, LevelsMaster, LevelsRed, LevelsGreen, LevelsBlue)
VANTILE_SCENE_FILE_FOUR_VALUES(Saturation, 17, SaturationMaster, SaturationRed, SaturationGreen,
                               SaturationBlue)
VANTILE_SCENE_FILE_FOUR_VALUES(Monochrome, 20, MonochromeMaster, MonochromeRed, MonochromeGreen,
                               MonochromeBlue)
#undef VANTILE_SCENE_FILE_FOUR_VALUES

bool Scene::LoadContrastSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 32, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        file >> oSettings.ContrastMaster;
    });
}

bool Scene::SaveContrastSettings(File &file)
{
    file.BeginWriteSection();
    // Two more values of 1 follow the master. The loader reads only the first, and closing the
    // section steps over the rest.
    file << oSettings.ContrastMaster << 1.0f << 1.0f;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadGammaSettings(File &file, unsigned char v)
{
    // ResetSettingsForClear carries gamma over, so loading a file older than version 42 leaves the
    // scene's gamma as it was.
    return SceneFileReadSection(file, v, 42, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        file >> oSettings.GammaMaster;
    });
}

bool Scene::SaveGammaSettings(File &file)
{
    file.BeginWriteSection();
    file << oSettings.GammaMaster;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadBloomSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 13, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        SceneSettings &s = oSettings;
        if (section.GetSize() != 0) {
            file >> s.BloomExposure >> s.BloomThreshold >> s.BloomBlurPasses;
            if (v >= 15)
                file >> s.BloomColoring;
            if (v >= 25) {
                file >> s.BloomMotionBlur;
                // The value is read straight into the field, past any setter, so the range is
                // enforced here: 1.5 becomes 1 and -0.2 becomes 0.
                s.BloomMotionBlur = SceneClampSetting(s.BloomMotionBlur, 0.0f, 1.0f);
            }
        }
    });
}

bool Scene::SaveBloomSettings(File &file)
{
    SceneSettings const &s = oSettings;
    file.BeginWriteSection();
    file << s.BloomExposure << s.BloomThreshold << s.BloomBlurPasses << s.BloomColoring << s.BloomMotionBlur;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadSSAOSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 29, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        // Versions 29 to 40 have the section too, but its content is passed over and the settings
        // stay as they were.
        if (section.GetSize() != 0 && v >= 41) {
            float values[9] = {};
            for (float &value : values)
                file >> value;
            // The values go through the setters instead of straight into the fields, so a stored
            // sample count of 10 ends up as 8.
            SetSSAOMaster(values[0]);
            SetSSAODistance(values[1]);
            SetSSAOSamples(values[2]);
            SetSSAODepthBias(values[3]);
            SetSSAORed(values[4]);
            SetSSAOGreen(values[5]);
            SetSSAOBlue(values[6]);
            SetSSAOFadeDistance(values[7]);
            SetSSAOClipDistance(values[8]);
        }
    });
}

bool Scene::SaveSSAOSettings(File &file)
{
    SceneSettings const &s = oSettings;
    file.BeginWriteSection();
    file << s.SSAOMaster << s.SSAODistance << s.SSAOSamples << s.SSAODepthBias << s.SSAORed << s.SSAOGreen
         << s.SSAOBlue << s.SSAOFadeDistance << s.SSAOClipDistance;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadDepthOutlineSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 29, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        SceneSettings &s = oSettings;
        if (section.GetSize() != 0) {
            file >> s.DepthOutlineMaster >> s.DepthOutlineRed >> s.DepthOutlineGreen >> s.DepthOutlineBlue >>
                s.DepthOutlineThreshold;
            // Before version 37 the section ends at the threshold; thickness and the two distances
            // then keep their values.
            if (v >= 37)
                file >> s.DepthOutlineThickness >> s.DepthOutlineFadeDistance >> s.DepthOutlineClipDistance;
        }
    });
}

bool Scene::SaveDepthOutlineSettings(File &file)
{
    SceneSettings const &s = oSettings;
    file.BeginWriteSection();
    file << s.DepthOutlineMaster << s.DepthOutlineRed << s.DepthOutlineGreen << s.DepthOutlineBlue
         << s.DepthOutlineThreshold << s.DepthOutlineThickness << s.DepthOutlineFadeDistance
         << s.DepthOutlineClipDistance;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadAmbientSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 2, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        // An empty section leaves the ambient colour unchanged.
        if (section.GetSize() != 0)
            file >> oSettings.AmbientColor;
    });
}

bool Scene::SaveAmbientSettings(File &file)
{
    file.BeginWriteSection();
    file << oSettings.AmbientColor;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadBackgroundSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 3, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        if (section.GetSize() != 0) {
            file >> oSettings.BackgroundColor;
            if (v >= 11) {
                String name;
                file >> name;
                // The position is checked before the name is used, so a name read from beyond the
                // section is not looked up.
                if (!name.IsEmpty() && section.CheckInside("a background runs past its section")) {
                    GFXTexture *texture = SceneFileGetTexture(name);
                    if (texture == nullptr)
                        Log::Warning(LogCategory::kLoadSave, "Could not load texture");
                    SetBackgroundTexture(texture);
                    // SceneFileGetTexture hands over a reference and the scene takes its own, so
                    // the one held here is given back.
                    if (texture != nullptr)
                        texture->Release();
                }
            }
            // These follow the name in the file whether or not it was empty or its texture could
            // be got.
            if (v >= 23)
                file >> oSettings.BackgroundTextureUVOffset >> oSettings.BackgroundTextureUVScale;
        }
    });
}

bool Scene::SaveBackgroundSettings(File &file)
{
    file.BeginWriteSection();
    file << oSettings.BackgroundColor << SceneFileTextureName(pBackgroundTexture)
         << oSettings.BackgroundTextureUVOffset << oSettings.BackgroundTextureUVScale;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadSkyBoxSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 19, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        file >> oSettings.SkyBoxColor;
        // The order array gives the target face: the first name goes to face 1, the second to 3,
        // the third to 5 and the fourth to 0. A face without a usable texture is skipped, and the
        // names after it are still read in step.
        for (uint32_t face : kSceneFileSkyBoxOrder) {
            String name;
            file >> name;
            if (name.IsEmpty() || !section.CheckInside("a sky box runs past its section"))
                continue;
            GFXTexture *texture = SceneFileGetTexture(name);
            if (texture == nullptr) {
                Log::Warning(LogCategory::kLoadSave, "Could not load skybox texture");
                continue;
            }
            SetTexture(aSkyBoxTextures[face], texture);
            texture->Release();
        }
    });
}

bool Scene::SaveSkyBoxSettings(File &file)
{
    file.BeginWriteSection();
    file << oSettings.SkyBoxColor;
    // Walks the same order array as the loader, so each texture returns to its own face.
    for (uint32_t face : kSceneFileSkyBoxOrder)
        file << SceneFileTextureName(aSkyBoxTextures[face]);
    file.EndWriteSection();
    return true;
}

bool Scene::LoadShadowSettings(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 4, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        if (section.GetSize() != 0) {
            file >> oSettings.ShadowAmbientColor;
            // The shadow mode came with version 34; an older file sets only the colour.
            if (v >= 34)
                file >> oSettings.ShadowMode;
        }
    });
}

bool Scene::SaveShadowSettings(File &file)
{
    file.BeginWriteSection();
    file << oSettings.ShadowAmbientColor << oSettings.ShadowMode;
    file.EndWriteSection();
    return true;
}

bool Scene::LoadObjects(File &file, unsigned char v)
{
    // Old files run through the same loop seven times, once for each list; newer ones run through
    // it once.
    uint32_t const lists = v < kSceneFileFirstSingleObjectListVersion ? kSceneFileOldObjectListCount : 1;
    Array<Object *> setAside;
    for (uint32_t list = 0; list < lists && !file.HasError(); ++list) {
        uint32_t count = 0;
        file >> count;
        // Each record is at least its section's length.
        if (uint64_t(count) * sizeof(uint32_t) > file.GetLength() - file.GetOffset()) {
            // A count of 300 needs at least 1200 bytes, so with 1000 left the file is marked
            // damaged before any object is made. The product is taken in 64 bits because a count
            // of 0x40000000 times 4 would wrap to 0 in 32.
            file.MarkReadError("an object count larger than the file");
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
            ObjectRecord::ReadSection entry(file);
            if (!entry.IsOpen())
                break;
            // An empty record holds no object and is passed over.
            if (entry.GetSize() == 0)
                continue;
            Object *object = Object::CreateFromRecord(file);
            if (object == nullptr)
                continue;
            // The record's reader went past its end, so the object cannot be relied on: it is
            // dropped and the rest of this list is not read.
            if (!entry.Close()) {
                object->Release();
                break;
            }
            if (!AddObject(object, false)) {
                // The object could not be added under its stored ID. With a single list it waits
                // until the others have taken theirs; in old files it is added again at once with
                // leave to change its ID. The extra reference keeps a waiting object alive past
                // the Release below.
                if (lists == 1) {
                    object->AddRef();
                    setAside.Add(object);
                } else {
                    Log::WarningF(LogCategory::kLoadSave, "Changed ID of object '%s'", "");
                    AddObject(object, !object->IsRuntime());
                }
            }
            object->Release();
        }
    }
    // Must run before the waiting objects are added, so that new IDs are chosen with those of the
    // loaded objects taken into account.
    ComputeNextValidObjectID();
    for (uint32_t i = 0; i < setAside.GetCount(); ++i) {
        Object *object = setAside[i];
        // Only objects that are not runtime ones may get a new ID here. Release then gives up the
        // reference taken when the object was set aside, so one that was refused again does not
        // stay.
        if (AddObject(object, !object->IsRuntime()))
            Log::WarningF(LogCategory::kLoadSave, "Changed ID of object '%s' to %#.8x", "", object->GetID());
        object->Release();
    }
    return !file.HasError();
}

bool Scene::SaveObjects(File &file)
{
    // Objects in ID order; a group's children are inside its record.
    Array<Object *> saved;
    for (uint32_t i = 0; i < GetObjectCount(); ++i) {
        Object *object = GetObjectAt(i);
        // Of ten objects, two temporary and three inside groups, five are written here; the three
        // are saved with their parents.
        if (!object->IsTemporary() && object->GetParent() == nullptr)
            saved.Add(object);
    }
    // An insertion sort that swaps neighbours: IDs 5, 2, 9 become 2, 5, 9. It is quick when the
    // list is nearly in order, but the work grows with the square of the count when it is not.
    for (uint32_t i = 1; i < saved.GetCount(); ++i)
        for (uint32_t j = i; j > 0 && saved[j - 1]->GetID() > saved[j]->GetID(); --j) {
            Object *swap = saved[j];
            saved[j] = saved[j - 1];
            saved[j - 1] = swap;
        }
    file << saved.GetCount();
    for (uint32_t i = 0; i < saved.GetCount(); ++i) {
        // A section for each object lets the loader find where a record ends and notice one that
        // was read too far.
        file.BeginWriteSection();
        saved[i]->Save(file);
        file.EndWriteSection();
    }
    return true;
}

bool Scene::LoadObjectTags(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 12, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        // A tag is taken to need at least 8 bytes, so a count of 100 in a section of 400 bytes is
        // refused before the loop starts.
        uint32_t count = 0;
        file >> count;
        // A lying count or tag marks the file damaged, which fails the section.
        if (!ObjectRecord::CountFits(file, section, count, 8, "a tag count larger than its section"))
            return;
        for (uint32_t i = 0; i < count; ++i) {
            String tag;
            uint32_t id = 0;
            file >> tag >> id;
            // Checked before the tag is added, so a pair read from beyond the section is not used;
            // tags added before it stay.
            if (!section.CheckInside("a tag runs past its section"))
                return;
            AddObjectTag(tag, id);
        }
    });
}

bool Scene::SaveObjectTags(File &file)
{
    file.BeginWriteSection();
    // The count comes first and must equal the number of pairs that follow, because the loader
    // reads exactly that many.
    file << GetTaggedObjectCount();
    for (uint32_t i = 0; i < GetTaggedObjectCount(); ++i)
        file << GetObjectTagAt(i) << GetTaggedObjectAt(i)->GetID();
    file.EndWriteSection();
    return true;
}

bool Scene::LoadSoundData(File &file, unsigned char v)
{
    return SceneFileReadSection(file, v, 9, [&]([[maybe_unused]] ObjectRecord::ReadSection &section) {
        // Without a sound manager the data is stepped over and loading goes on.
        if (section.GetSize() != 0 && pSoundManager != nullptr)
            pSoundManager->Load(file);
    });
}

bool Scene::SaveSoundData(File &file)
{
    file.BeginWriteSection();
    // Without a sound manager the section is written empty, which the loader accepts as having no
    // sound data.
    if (pSoundManager != nullptr)
        pSoundManager->Save(file);
    file.EndWriteSection();
    return true;
}

bool Scene::LoadEditionData(File &file, unsigned char)
{
    // Opened without a version test, so a file of each version is expected to have this section.
    // Its content is stepped over, and the result tells only whether it could be closed.
    ObjectRecord::ReadSection section(file);
    return section.Close();
}

} // namespace Tovarin::EngineCore
