#include "files/File.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

namespace {

constexpr float kScenePreloadLeastProgress = 0.01f;
constexpr float kScenePreloadMostProgress = 0.99f;
// The folder name column of the statistics.
constexpr uint32_t kScenePreloadFolderWidth = 16;

// Textures, sounds and musics take long to turn into resources: a step
// finishes at most one of them.
bool ScenePreloadIsHeavy(Resource::Type type)
{
    return type == Resource::kTypeTexture || type == Resource::kTypeSound || type == Resource::kTypeMusic;
}

// A reference that gives no resource, whose file the ready check found
// missing, or a texture that loads empty for want of any file of its name,
// read no file: it is no load of the step's budget, nor a heavy one. A step gives up at most this many of
// them, a bound on the lookups a frame spends on a list of missing
// resources.
constexpr uint32_t kScenePreloadMostMissesPerStep = 256;
// Files that turn out missing leave the file thread idle: the files started
// ahead grow by twice the misses of the step, up to this many more, within
// the file manager's queue.
constexpr uint32_t kScenePreloadMostExtraInFlight = 96;

// By loading priority, ascending, equal ones kept in their order: each
// reference is counted under its priority, then placed after the ones of
// lower priorities and of its own met before it. Without memory for the
// placing the list keeps its order.
void SortByLoadingPriority(Array<ResourceRef> &references, ResourceFactory const &resources)
{
    constexpr uint32_t kPriorities = 256;
    uint32_t const count = references.GetCount();
    Array<unsigned char> priorities;
    Array<ResourceRef> sorted;
    if (count < 2 || !priorities.Reserve(count) || !sorted.Reserve(count) ||
        sorted.AddEmpty(count, true) == Array<ResourceRef>::kInvalidIndex)
        return;
    uint32_t place[kPriorities] = {};
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char const priority = resources.GetResourceTypeLoadingPriority(references[i].GetType());
        priorities.Add(priority);
        ++place[priority];
    }
    uint32_t next = 0;
    for (uint32_t &p : place) {
        uint32_t const here = p;
        p = next;
        next += here;
    }
    for (uint32_t i = 0; i < count; ++i)
        sorted[place[priorities[i]]++] = references[i];
    references.TakeAll(sorted);
}

// A texture that came back empty although a file of its name is there (one
// that could not be read) took its read all the same. One whose load found
// the disk without any name of its candidates' beginning is not asked about
// again.
bool ScenePreloadIsEmptyWithoutFile(Resource *resource, String const &fullName, ResourceFactory &resources)
{
    if (resource == nullptr || resource->GetType() != Resource::kTypeTexture)
        return false;
    GFXTexture const *texture = static_cast<GFXTexture *>(resource);
    if (!texture->IsFileMissing())
        return false;
    return texture->IsFileMissingFromDisk() ||
           !resources.ResourceExists(Resource::kTypeTexture, fullName, String(), true);
}

} // namespace

bool Scene::StartPreloading(Array<String> const &modelNames, unsigned char perStep)
{
    if (IsLoaded()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene that is already loaded");
        return false;
    }
    if (!sPendingSceneFile.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene that is already preloading");
        return false;
    }
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to preload a scene with an empty file name");
        return false;
    }
    if (pSceneFile == nullptr && Memory::New(pSceneFile) == nullptr)
        return false;
    FileManager *files = Kernel::GetInstance()->GetFileManager();
    bool result = false;
    sPendingSceneFile = GetFilePath();
    if (files != nullptr && ResourceFactory::IsSafeResourceName(sName) &&
        files->PreloadFile(sPendingSceneFile)) {
        result = true;
    } else {
        sPendingSceneFile.Empty();
        result = OpenForLoadAndCheckHeader(*pSceneFile, iPreloadFileVersion, kFileVersion) &&
                 LoadReferencedResources(*pSceneFile, iPreloadFileVersion);
    }
    aModelsToScan.Copy(modelNames);
    aModelsToKeep.Copy(modelNames);
    bPreloadResourcesSorted = false;
    iPreloadPerStep = perStep == 0 ? 1 : perStep;
    oPreloadStatistics = PreloadStatistics();
    return result;
}

float Scene::StepPreloading()
{
    Kernel *kernel = Kernel::GetInstance();
    FileManager *files = kernel->GetFileManager();
    if (!sPendingSceneFile.IsEmpty()) {
        if (files == nullptr || files->IsFileRejected(sPendingSceneFile)) {
            StopPreloading(true);
            return -1.0f;
        }
        if (files->IsFilePreloading(sPendingSceneFile))
            return 0.0f;
        if (!files->IsFilePreloaded(sPendingSceneFile)) {
            StopPreloading(true);
            return -1.0f;
        }
        if (OpenForLoadAndCheckHeader(*pSceneFile, iPreloadFileVersion, kFileVersion) &&
            !LoadReferencedResources(*pSceneFile, iPreloadFileVersion)) {
            StopPreloading(true);
            return -1.0f;
        }
        sPendingSceneFile.Empty();
        return GetPreloadingStatus();
    }
    if (!aModelsToScan.IsEmpty()) {
        String const name = aModelsToScan.GetLast();
        ObjectModelFactory *models = kernel->GetObjectModelFactory();
        String const path = models != nullptr && ResourceFactory::IsSafeResourceName(name)
                                ? models->GetObjectModelFilePath(name)
                                : String();
        if (path.IsEmpty() || files == nullptr || files->IsFileRejected(path)) {
            aModelsToScan.RemoveLast();
        } else if (files->IsFilePreloading(path)) {
            // Still coming.
        } else if (files->IsFilePreloaded(path)) {
            // Appended as they come; what another file listed already is
            // taken out once the last model is scanned.
            File file;
            if (file.OpenForLoad(path.GetBuffer(), true)) {
                Array<ResourceRef> references;
                ObjectModel::ReadReferencedResources(file, references);
                for (uint32_t i = 0; i < references.GetCount(); ++i)
                    aPendingResources.AddDoubling(references[i]);
            }
            aModelsToScan.RemoveLast();
        } else if (files->PreloadFile(path)) {
            return GetPreloadingStatus();
        } else {
            aModelsToScan.RemoveLast();
        }
        if (aModelsToScan.IsEmpty())
            ObjectRecord::RemoveRepeats(aPendingResources, 0, ObjectRecord::CompareResourceRefs,
                                        [](ResourceRef &) {});
        return GetPreloadingStatus();
    }
    if (aPendingResources.IsEmpty() && aInFlightResources.IsEmpty())
        return GetPreloadingStatus();

    ResourceFactory *resources = kernel->GetResourceFactory();
    if (!bPreloadResourcesSorted) {
        SortByLoadingPriority(aPendingResources, *resources);
        bPreloadResourcesSorted = true;
    }
    String const packName = ExtractPackName(false);
    kernel->PushPackName(packName);
    // The step's loads see each folder as it was at their first look at it.
    File::SingleLookPerFolder const looks;
    // Finishing and starting take turns until the step's loads are done, a
    // heavy one was finished, the first reference in flight is not ready or
    // the misses reach their bound; references that read no file leave room
    // for the next ones within the step.
    uint32_t loads = 0;
    uint32_t misses = 0;
    for (;;) {
        bool more = true;
        while (more && !aInFlightResources.IsEmpty()) {
            if (loads >= iPreloadPerStep || misses >= kScenePreloadMostMissesPerStep) {
                more = false;
                break;
            }
            ResourceRef const reference = aInFlightResources[0];
            bool missing = false;
            if (!IsPreloadReferenceReady(reference, packName, &missing)) {
                more = false;
                break;
            }
            if (files != nullptr)
                files->Update();
            Timer timer;
            String fullName = packName;
            fullName += reference.GetName();
            Resource *resource = resources->GetResource(reference.GetType(), fullName, String(), false);
            timer.Update();
            uint32_t const type = uint32_t(reference.GetType());
            if (resource != nullptr) {
                if (type < PreloadStatistics::kTypeCount) {
                    oPreloadStatistics.aFiles[type] += 1;
                    oPreloadStatistics.aSeconds[type] += timer.GetElapsed();
                }
                aPreloadedResources.AddDoubling(resource);
            }
            aInFlightResources.RemoveFirst();
            if (files != nullptr)
                files->Update();
            if (resource == nullptr || missing ||
                ScenePreloadIsEmptyWithoutFile(resource, fullName, *resources)) {
                ++misses;
            } else {
                ++loads;
                more = !ScenePreloadIsHeavy(reference.GetType());
            }
        }
        uint32_t const extra =
            2 * misses < kScenePreloadMostExtraInFlight ? 2 * misses : kScenePreloadMostExtraInFlight;
        uint32_t const inFlightMost = 2 * iPreloadPerStep + extra;
        bool started = false;
        while (!aPendingResources.IsEmpty() && aInFlightResources.GetCount() < inFlightMost) {
            ResourceRef const reference = aPendingResources.GetLast();
            IsPreloadReferenceReady(reference, packName);
            aInFlightResources.AddDoubling(reference);
            aPendingResources.RemoveLast();
            started = true;
            if (files != nullptr)
                files->Update();
        }
        if (!more || !started)
            break;
    }
    kernel->PopPackName();
    return GetPreloadingStatus();
}

bool Scene::IsPreloadReferenceReady(ResourceRef const &reference, String const &packName, bool *missing)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *resources = kernel->GetResourceFactory();
    FileManager *files = kernel->GetFileManager();
    String fullName = packName;
    fullName += reference.GetName();
    if (resources->IsResourceLoaded(reference.GetType(), fullName, kernel->GetDataProfileName()))
        return true;
    // A stored name never leads out of the game's folders: the resource
    // factory refuses it when asked, and no file is preloaded for it.
    if (files == nullptr || !ResourceFactory::IsSafeResourceName(reference.GetName()))
        return true;
    uint32_t const type = uint32_t(reference.GetType());
    bool const known = type >= 1 && type < PreloadStatistics::kTypeCount;
    if (!known)
        Log::Warning(LogCategory::kNone, "Unknown resource type");
    // Only a kind of one file name, or of several in an embedded client's
    // packs, has a file asked about ahead: the others need no path.
    uint32_t const extensions = resources->GetExtensionCount(reference.GetType());
    bool const embedded = kernel->GetClientType() == Kernel::kClientTypeEmbedded;
    if (extensions == 0 || (extensions > 1 && !embedded))
        return true;
    String base = kernel->GetWorkPath();
    base += packName;
    base += resources->GetRootDirectory();
    if (known)
        base += resources->GetDirectory(reference.GetType());
    else
        base += "Unknown/";
    base += reference.GetName();
    base += ".";
    String path;
    if (extensions == 1) {
        path = base;
        path += resources->GetExtension(reference.GetType(), 0);
    } else {
        uint32_t found = 0;
        for (uint32_t i = 0; i < extensions && found < 2; ++i) {
            String candidate = base;
            candidate += resources->GetExtension(reference.GetType(), i);
            if (files->GetCRCInPackFile(candidate) != 0) {
                ++found;
                path = candidate;
            }
        }
        if (found != 1) {
            if (missing != nullptr)
                *missing = found == 0;
            return true;
        }
    }
    if (files->IsFileRejected(path)) {
        if (missing != nullptr)
            *missing = true;
        return true;
    }
    if (files->IsFilePreloading(path))
        return false;
    if (files->IsFilePreloaded(path))
        return true;
    files->PreloadFile(path);
    return false;
}

float Scene::GetPreloadingStatus() const
{
    if (IsLoaded())
        return 1.0f;
    if (!sPendingSceneFile.IsEmpty() || !aModelsToScan.IsEmpty())
        return 0.0f;
    uint32_t const loaded = aPreloadedResources.GetCount();
    uint32_t const left = aPendingResources.GetCount() + aInFlightResources.GetCount();
    if (left == 0)
        return 1.0f;
    float const progress = float(loaded) / float(loaded + left);
    return SceneClampSetting(progress, kScenePreloadLeastProgress, kScenePreloadMostProgress);
}

void Scene::StopPreloading(bool releaseKeptModels)
{
    for (uint32_t i = 0; i < aPreloadedResources.GetCount(); ++i)
        aPreloadedResources[i]->Release();
    aPreloadedResources.RemoveAll(true);
    aInFlightResources.RemoveAll(true);
    aPendingResources.RemoveAll(true);
    aModelsToScan.RemoveAll(true);
    aModelsToKeep.RemoveAll(true);
    sPendingSceneFile.Empty();
    if (pSceneFile != nullptr) {
        if (pSceneFile->IsOpen())
            pSceneFile->Close();
        Memory::Delete(pSceneFile);
    }
    if (releaseKeptModels) {
        for (uint32_t i = 0; i < aKeptModels.GetCount(); ++i)
            aKeptModels[i]->Release();
        aKeptModels.RemoveAll(true);
    }
    iPreloadPerStep = 1;
    bPreloadResourcesSorted = false;
}

void Scene::LogPreloadingStatistics() const
{
    ResourceFactory *resources = Kernel::GetInstance()->GetResourceFactory();
    Log::Message(LogCategory::kLoadSave, "Preloading statistics:");
    uint32_t totalFiles = 0;
    float totalSeconds = 0.0f;
    for (uint32_t type = 0; type < PreloadStatistics::kTypeCount; ++type) {
        uint32_t const files = oPreloadStatistics.aFiles[type];
        if (files == 0)
            continue;
        String folder;
        if (type >= 1 && resources != nullptr) {
            folder = resources->GetDirectory(Resource::Type(type));
            folder.Replace('/', ':');
        } else {
            Log::Warning(LogCategory::kNone, "Unknown resource type");
        }
        while (folder.GetLength() < kScenePreloadFolderWidth)
            folder += ' ';
        Log::MessageF(LogCategory::kLoadSave, "- %s%4d files, %.2f seconds", folder.GetBuffer(), int(files),
                      double(oPreloadStatistics.aSeconds[type]));
        totalFiles += files;
        totalSeconds += oPreloadStatistics.aSeconds[type];
    }
    if (totalFiles > 0)
        Log::MessageF(LogCategory::kLoadSave, "- Total:          %4d files, %.2f seconds", int(totalFiles),
                      double(totalSeconds));
}

} // namespace Tovarin::EngineCore
