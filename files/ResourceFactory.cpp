/*
 * Turns a resource kind and a name into an object. A request looks in the kind's persistent table,
 * then in the name index of temporary resources, and on a miss creates an empty object, names it,
 * loads it and registers it. Fixed tables supply the folders, extensions and priorities, and the
 * constructor copies the folders and extensions into the instance, where folders can be changed
 * later. Temporary resources live in two structures that must change together, a slot list per
 * kind and one name index across kinds. Resources with slow work wait in two further lists, which
 * the flush methods poll.
 */
#include "files/ResourceFactory.h"

#include "devices/MOVMovie.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "files/File.h"
#include "files/XMLTemplate.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/GFXTextureCube.h"
#include "hud/HUDCursor.h"
#include "hud/HUDTemplate.h"
#include "kernel/Kernel.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "scene/TerrainHeightMap.h"
#include "script/AIModel.h"
#include "script/Script.h"

namespace Tovarin::EngineCore {

namespace {

// The largest value the type can hold, so a kind without a priority sorts after the real ones,
// which run from 0 to 22.
constexpr unsigned char kNoPriority = 255;
// A minimum, not a limit: a longer label is not cut.
constexpr uint32_t kDumpLabelWidth = 16;
constexpr char const *kRuleLine = "========================================================";

// A row's position is its type number, so rows cannot be reordered or dropped; the two rows
// without a folder keep their numbers occupied.
struct Kind
{
    // Ends with a slash because paths are built by appending the resource name directly.
    char const *sFolder;
    // Unused entries are null and end the list early. Textures fill all nine, so a reader must
    // also stop at the array's end, and a tenth extension needs a larger array.
    char const *aExtensions[9];
    unsigned char iLoadPriority;
    bool bCanHaveReferences;
};

// Indexed by type number; the first extension is the save and default load
// extension. Loaders that order references by kind load the lowest
// priority first.
Kind const kKinds[ResourceFactory::kTypeCount] = {
    {"", {}, kNoPriority, false},
    {"Textures/", {"tga", "jpg", "dds", "ddz", "pvr", "etc", "atc", "tpl", "gxt"}, 22, false},
    {"Meshes/", {"msh"}, 4, true},
    {"Materials/", {"mat"}, 1, true},
    {"Fonts/", {"fnt"}, 5, true},
    {"Scripts/", {"lua", "lub"}, 11, false},
    {"XML/", {"xml"}, 12, false},
    {"", {}, kNoPriority, true},
    {"AIModels/", {"aim"}, 8, true},
    {"AnimClips/", {"ani"}, 13, false},
    {"AnimBanks/", {"anb"}, 9, true},
    {"Skeletons/", {"ske"}, 14, false},
    {"Sounds/", {"snd"}, 20, false},
    {"Musics/", {"mus"}, 21, false},
    {"Particles/", {"par"}, 6, true},
    {"Cursors/", {"cur"}, 15, false},
    {"Movies/", {"ogg"}, 16, false},
    {"TextureClips/", {"txc"}, 7, true},
    {"SoundBanks/", {"snb"}, 10, true},
    {"HUD/", {"hud"}, 0, true},
    {"Trails/", {"tra"}, 2, true},
    {"TextureCubes/", {"tcm"}, 3, true},
    {"RenderMaps/", {"rmp"}, 17, false},
    {"HeightMaps/", {"hmp"}, 18, false},
    {"PixelMaps/", {"pmp"}, 19, false},
};

// The extensions recognised in file names, in the order they are tried.
// The ninth texture extension is not recognised.
struct ExtensionType
{
    // Lower case and three characters long. Lookups by file name lower the case first, while an
    // extension passed in directly is compared as given.
    char const *sExtension;
    Resource::Type eType;
};

ExtensionType const kExtensionTypes[] = {
    {"tga", Resource::kTypeTexture},      {"jpg", Resource::kTypeTexture},
    {"dds", Resource::kTypeTexture},      {"ddz", Resource::kTypeTexture},
    {"pvr", Resource::kTypeTexture},      {"etc", Resource::kTypeTexture},
    {"atc", Resource::kTypeTexture},      {"tpl", Resource::kTypeTexture},
    {"msh", Resource::kTypeMesh},         {"mat", Resource::kTypeMaterial},
    {"fnt", Resource::kTypeFont},         {"lua", Resource::kTypeScript},
    {"lub", Resource::kTypeScript},       {"ske", Resource::kTypeSkeleton},
    {"aim", Resource::kTypeAIModel},      {"ani", Resource::kTypeAnimClip},
    {"anb", Resource::kTypeAnimBank},     {"snd", Resource::kTypeSound},
    {"mus", Resource::kTypeMusic},        {"par", Resource::kTypeParticleSystem},
    {"cur", Resource::kTypeHUDCursor},    {"ogg", Resource::kTypeMovie},
    {"txc", Resource::kTypeTextureClip},  {"snb", Resource::kTypeSoundBank},
    {"hud", Resource::kTypeHUDTemplate},  {"xml", Resource::kTypeXMLTemplate},
    {"tra", Resource::kTypePolygonTrail}, {"tcm", Resource::kTypeTextureCube},
    {"rmp", Resource::kTypeRenderMap},    {"hmp", Resource::kTypeTerrainHeightMap},
    {"pmp", Resource::kTypePixelMap},
};

// Shared by the folder and extension accessors, which carry on with a fallback or do nothing after
// it.
void WarnUnknownType() { Log::Warning(LogCategory::kNone, "Unknown resource type"); }

// Adapts the creation functions that fill an out-parameter to a plain pointer result. The returned
// status decides, so a pointer that a failed Create may have written is not passed on.
template <class T> Resource *CreateOf()
{
    T *resource = nullptr;
    return T::Create(&resource) ? resource : nullptr;
}

} // namespace

// The fallback strings are members because GetDirectory and GetExtension return references, which
// must stay valid after the call.
ResourceFactory::ResourceFactory()
    : sRootDirectory("Resources/"), sFallbackDirectory("Unknown/"), sFallbackExtension("xxx")
{
    // Table order is kept, since index 0 is the extension that duplicates use and that existence
    // checks try first.
    for (uint32_t type = 0; type < kTypeCount; ++type) {
        aDirectories[type] = kKinds[type].sFolder;
        for (char const *extension : kKinds[type].aExtensions) {
            if (extension == nullptr)
                break;
            // The count serves as the write position too: for scripts "lua" goes to index 0, "lub"
            // to index 1, and the count ends at 2. This relies on the counts starting at zero.
            aExtensions[type][aExtensionCounts[type]++] = extension;
        }
    }
}

// Resources still registered stay alive: the registry never held them.
ResourceFactory::~ResourceFactory() = default;

// ---------------------------------------------------------------------------
// Names

bool ResourceFactory::IsSafeResourceName(String const &name)
{
    // An empty name passes, because its first character is the terminator; callers that need a
    // name test for emptiness themselves.
    char const *text = name.GetBuffer();
    if (text[0] == '/' || name.Contains('\\'))
        return false;
    // A ".." component: between slashes, or at either end.
    for (char const *at = text; *at != '\0';) {
        // Finds the end of the component that starts at this position. "a/../b" is split into "a",
        // ".." and "b" and refused at the second, while "a..b" and "..." pass because their
        // lengths are 4 and 3.
        char const *end = at;
        while (*end != '\0' && *end != '/')
            ++end;
        if (end - at == 2 && at[0] == '.' && at[1] == '.')
            return false;
        // Steps over the slash, or stops on the terminator, which ends the loop. A trailing slash
        // therefore adds no further component to test.
        at = *end == '/' ? end + 1 : end;
    }
    return true;
}

bool ResourceFactory::CheckSafeName(String const &name)
{
    if (IsSafeResourceName(name))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Refused resource name '%s' : it leaves the resource folders",
                  name.GetBuffer());
    return false;
}

// Silences all three log levels until the matching PopMute. The levels are pushed and popped as a
// set, so a method must not return between the two calls.
void ResourceFactory::PushMute()
{
    Log::PushDisableMessages();
    Log::PushDisableWarnings();
    Log::PushDisableErrors();
}

void ResourceFactory::PopMute()
{
    Log::PopDisableMessages();
    Log::PopDisableWarnings();
    Log::PopDisableErrors();
}

// ---------------------------------------------------------------------------
// Finding and loading

Resource *ResourceFactory::GetResource(Resource::Type type, String const &name, String const &profile,
                                       bool silent)
{
    // The name checks come before the muting, so a refused name is logged even for a silent
    // request, and these early returns leave no mute behind.
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return nullptr;
    }
    if (!CheckSafeName(name))
        return nullptr;
    // Should the conditional produce a temporary string, binding it to a const reference keeps it
    // alive to the end of the method.
    String const &usedProfile = profile.IsEmpty() ? Kernel::GetInstance()->GetDataProfileName() : profile;
    if (silent)
        PushMute();
    Resource *resource = SearchResource(type, name, usedProfile);
    if (resource != nullptr && resource->GetType() != type) {
        // Temporary names are found under every type, and callers take what
        // they get for the type they asked for: another kind is refused.
        Log::WarningF(LogCategory::kLoadSave, "Resource '%s' is not of the type asked for", name.GetBuffer());
        // The search took no reference, so clearing the pointer is enough. No load is tried after
        // a mismatch, and the caller gets null.
        resource = nullptr;
    } else if (resource != nullptr) {
        // A found resource needs a new reference for the caller. A freshly loaded one does not, as
        // its creation reference is handed over.
        resource->AddRef();
    } else {
        resource = LoadResource(type, name, usedProfile);
        if (resource == nullptr)
            Log::WarningF(LogCategory::kLoadSave, "Could not load resource '%s'", name.GetBuffer());
    }
    if (silent)
        PopMute();
    return resource;
}

// Gives a borrowed pointer, without adding a reference. A persistent resource of the kind asked
// for wins over a temporary one of the same name; the temporary index knows nothing of kinds, so
// GetResource checks the type of what it gets.
Resource *ResourceFactory::SearchResource(Resource::Type type, String const &name, String const &)
{
    // An out-of-range type must not index the tables, but the temporary names are still searched.
    if (type < kTypeCount) {
        Resource *const *found = hPersistant[type].Get(name);
        if (found != nullptr)
            return *found;
    }
    TemporaryName *named = hTemporaryNames.Get(name);
    if (named == nullptr)
        return nullptr;
    if (named->pOnly != nullptr)
        return named->pOnly;
    Resource *found = WalkTemporaryResources(name);
    // Restores the shortcut once duplicates have gone. With two resources of one name the count is
    // 2 and the pointer null; after one is removed the count is 1, this walk finds the survivor,
    // and later lookups need no walk.
    if (named->iCount == 1)
        named->pOnly = found;
    return found;
}

// A name that more than one temporary resource has had at once: the first
// in kind order, each kind in creation order.
Resource *ResourceFactory::WalkTemporaryResources(String const &name)
{
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        SlotList<Resource, TemporarySlot> const &list = aTemporary[t];
        for (uint32_t s = 0; s < list.GetSlotCount(); ++s) {
            Resource *resource = list.GetSlot(s);
            // Slots can be empty, which is why the loop runs to the slot count and not to the
            // number of resources.
            if (resource == nullptr)
                continue;
            // Counts only the resources whose names are compared, not the empty slots passed over.
            ++iTemporaryVisited;
            if (resource->GetName() == name)
                return resource;
        }
    }
    return nullptr;
}

// Creates, names, loads and then registers, in that order. The result carries the creation
// reference, which passes to the caller.
Resource *ResourceFactory::LoadResource(Resource::Type type, String const &name, String const &)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->IsShuttingDown()) {
        Log::Warning(LogCategory::kLoadSave, "Cancelled resource loading because engine will shutdown");
        return nullptr;
    }
    if (type == Resource::kTypeNone) {
        Log::Warning(LogCategory::kLoadSave, "Could not load resource : unknown file extension");
        return nullptr;
    }
    // GetResource has made these name checks already, but friend classes can call this method
    // directly.
    if (name.IsEmpty()) {
        Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", name.GetBuffer());
        return nullptr;
    }
    if (!CheckSafeName(name))
        return nullptr;
    Resource *resource = CreateGenericResource(type);
    if (resource == nullptr)
        return nullptr;
    // The name must be set before the pack name is extracted, before loading and before
    // registration, since the table entry is keyed by it.
    resource->SetName(name);
    resource->SetFlag(Resource::kFlagPersistant, true);

    // Resources that this one loads while it loads resolve against its pack.
    kernel->PushPackName(resource->ExtractPackName(false));
    // Registration waits for a successful load, so a resource that failed is not left in the table
    // by this method.
    if (resource->Load()) {
        resource->SetFlag(Resource::kFlagReady, true);
        AddPersistantResource(resource);
    } else {
        // Gives up the creation reference, the only one this method has.
        resource->Release();
        resource = nullptr;
    }
    // Reached on success and failure alike. A missing pop would leave later loads resolving
    // against this resource's pack.
    kernel->PopPackName();
    return resource;
}

// Asks the registry alone: nothing is loaded, and no reference is taken that the caller would have
// to release.
bool ResourceFactory::IsResourceLoaded(Resource::Type type, String const &name, String const &profile)
{
    String const &usedProfile = profile.IsEmpty() ? Kernel::GetInstance()->GetDataProfileName() : profile;
    return SearchResource(type, name, usedProfile) != nullptr;
}

bool ResourceFactory::ResourceExists(Resource::Type type, String const &name, String const &, bool silent)
{
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return false;
    }
    if (!CheckSafeName(name))
        return false;
    if (silent)
        PushMute();
    bool exists = false;
    // The probe exists because a resource builds its own file path. It is named but neither loaded
    // nor registered, and is released again below.
    Resource *probe = CreateGenericResource(type);
    if (probe != nullptr) {
        probe->SetName(name);
        // The paths differ by their extensions only: their folder is looked
        // at once.
        File::SingleLookPerFolder const looks;
        // Tries the extensions in table order and stops at the first file found. A texture may
        // take nine looks, starting with "tga"; a kind without extensions takes none and does not
        // exist.
        for (uint32_t i = 0; i < GetExtensionCount(type) && !exists; ++i) {
            String path = probe->GetFilePathForLoad(GetExtension(type, i).GetBuffer(), false);
            exists = File::ExistsOnDisk(path);
        }
        probe->Release();
    }
    if (silent)
        PopMute();
    return exists;
}

// ---------------------------------------------------------------------------
// Creating

Resource *ResourceFactory::CreateGenericResource(Resource::Type type)
{
    // The object returned has no name and is in no list; naming, flags and registration are left
    // to the caller.
    Resource *resource = nullptr;
    switch (type) {
    case Resource::kTypeTexture: {
        // A pointer of the exact class is needed, because the address of a Resource pointer cannot
        // be passed where the address of a derived pointer is expected.
        GFXTexture *texture = nullptr;
        resource = GFXTexture::CreateEmpty(&texture) ? texture : nullptr;
        break;
    }
    case Resource::kTypeFont: {
        // Font creation takes a font type as well, so it cannot go through CreateOf.
        GFXFont *font = nullptr;
        resource = GFXFont::Create(GFXFont::kFontTypeTexture, &font) ? font : nullptr;
        break;
    }
    case Resource::kTypeMesh:
        resource = CreateOf<GFXMesh>();
        break;
    case Resource::kTypeMaterial:
        resource = CreateOf<GFXMaterial>();
        break;
    case Resource::kTypeScript:
        resource = CreateOf<Script>();
        break;
    case Resource::kTypeXMLTemplate:
        resource = CreateOf<XMLTemplate>();
        break;
    case Resource::kTypeAIModel:
        resource = CreateOf<AIModel>();
        break;
    case Resource::kTypeAnimClip:
        resource = CreateOf<AnimClip>();
        break;
    case Resource::kTypeAnimBank:
        resource = CreateOf<AnimBank>();
        break;
    case Resource::kTypeSkeleton:
        resource = CreateOf<GFXSkeleton>();
        break;
    case Resource::kTypeSound:
        resource = CreateOf<SNDSound>();
        break;
    case Resource::kTypeMusic:
        resource = CreateOf<SNDMusic>();
        break;
    case Resource::kTypeParticleSystem:
        resource = CreateOf<GFXParticleSystem>();
        break;
    case Resource::kTypeHUDCursor:
        resource = CreateOf<HUDCursor>();
        break;
    case Resource::kTypeMovie:
        resource = CreateOf<MOVMovie>();
        break;
    case Resource::kTypeTextureClip:
        resource = CreateOf<GFXTextureClip>();
        break;
    case Resource::kTypeSoundBank:
        resource = CreateOf<SoundBank>();
        break;
    case Resource::kTypeHUDTemplate:
        resource = CreateOf<HUDTemplate>();
        break;
    case Resource::kTypePolygonTrail:
        resource = CreateOf<GFXPolygonTrail>();
        break;
    case Resource::kTypeTextureCube:
        resource = CreateOf<GFXTextureCube>();
        break;
    case Resource::kTypeRenderMap:
        resource = CreateOf<GFXRenderMap>();
        break;
    case Resource::kTypeTerrainHeightMap:
        resource = CreateOf<TerrainHeightMap>();
        break;
    case Resource::kTypePixelMap:
        resource = CreateOf<GFXPixelMap>();
        break;
    // Type numbers without a case end up here and give null, with the same warning as a failed
    // creation. A new kind needs a case above as well as a table row.
    default:
        break;
    }
    if (resource == nullptr)
        Log::Warning(LogCategory::kNone, "Cannot allocate memory for a resource");
    return resource;
}

// Makes a named persistent resource without reading a file; unlike LoadResource it does not set
// the ready flag. With registerIt false the resource cannot be found by name until someone lists
// it.
Resource *ResourceFactory::CreatePersistantResource(Resource::Type type, String const &name, String const &,
                                                    bool registerIt)
{
    if (name.IsEmpty()) {
        Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", name.GetBuffer());
        return nullptr;
    }
    if (!CheckSafeName(name))
        return nullptr;
    Resource *resource = CreateGenericResource(type);
    if (resource == nullptr)
        return nullptr;
    resource->SetName(name);
    resource->SetFlag(Resource::kFlagPersistant, true);
    if (registerIt)
        AddPersistantResource(resource);
    return resource;
}

Resource *ResourceFactory::CreateTemporaryResource(Resource::Type type)
{
    Resource *resource = CreateGenericResource(type);
    if (resource == nullptr)
        return nullptr;
    String name;
    // One counter serves all kinds, so the first name is "Temporary resource 0" whatever its type.
    // Should the counter wrap around, a repeated name is still handled, as the index counts
    // holders per name.
    name.Format("Temporary resource %u", iTemporaryCounter++);
    // The name must be in place before the resource is listed, because listing also enters it in
    // the name index.
    resource->SetName(name);
    AddTemporaryResource(resource);
    return resource;
}

// With the default folders a mesh "crate" gives the work path followed by
// "Resources/Meshes/crate.msh". Folders changed through the setters are honoured, and the first
// extension of the kind is always used.
String ResourceFactory::GetDuplicatePath(Resource::Type type, String const &name) const
{
    String path = Kernel::GetInstance()->GetWorkPath();
    path += sRootDirectory;
    path += GetDirectory(type);
    path += name;
    path += ".";
    path += GetExtension(type, 0);
    return path;
}

// An existing target is never overwritten: a duplicate that would replace
// another resource's file fails instead of losing it.
bool ResourceFactory::DuplicateFile(Resource::Type type, String const &source, String const &target)
{
    return FileUtils::CopyFileA(GetDuplicatePath(type, source), GetDuplicatePath(type, target), true);
}

Resource *ResourceFactory::DuplicatePersistantResource(Resource::Type type, String const &source,
                                                       String const &target)
{
    // Duplicating a resource onto itself is refused without a warning.
    if (source == target)
        return nullptr;
    if (!CheckSafeName(source) || !CheckSafeName(target))
        return nullptr;
    // Tested up front because the AI model branch below does not go through DuplicateFile and its
    // refusal to overwrite.
    if (FileUtils::FileExists(GetDuplicatePath(type, target))) {
        Log::WarningF(LogCategory::kLoadSave, "Cannot duplicate resource '%s' as '%s': '%s' already exists",
                      source.GetBuffer(), target.GetBuffer(), GetDuplicatePath(type, target).GetBuffer());
        return nullptr;
    }
    // An AI model is loaded and duplicates itself. If it cannot be loaded, or its duplication
    // fails, control falls through to the plain file copy.
    if (type == Resource::kTypeAIModel) {
        Resource *original = GetResource(Resource::kTypeAIModel, source, String(), false);
        if (original != nullptr) {
            bool duplicated = original->Duplicate(target);
            // Balances the reference from GetResource, whether or not the duplication worked.
            original->Release();
            if (duplicated)
                return GetResource(Resource::kTypeAIModel, target, String(), false);
        }
    }
    if (!DuplicateFile(type, source, target))
        return nullptr;
    return GetResource(type, target, String(), false);
}

// ---------------------------------------------------------------------------
// Registering

void ResourceFactory::AddTemporaryResource(Resource *resource)
{
    // If the list does not take the resource, the name index is left alone, so the two stay in
    // step.
    if (resource->GetType() >= kTypeCount || !aTemporary[resource->GetType()].Append(resource))
        return;
    TemporaryName *named = hTemporaryNames.Get(resource->GetName());
    if (named != nullptr) {
        // With a second holder of the name the single pointer no longer answers a lookup, which
        // must now follow kind and creation order.
        named->pOnly = nullptr;
        ++named->iCount;
        return;
    }
    // A resource that cannot be found by its name is not listed either.
    if (!hTemporaryNames.Add(resource->GetName(), TemporaryName{resource, 1}))
        aTemporary[resource->GetType()].Remove(resource);
}

// The name count drops only when the list really held the resource. Removing an unlisted one
// therefore leaves the count of others with the same name intact.
void ResourceFactory::RemoveTemporaryResource(Resource *resource)
{
    if (resource->GetType() < kTypeCount && aTemporary[resource->GetType()].Remove(resource))
        UnindexTemporaryName(resource);
}

// Looks the entry up by the resource's current name, so a listed resource has to be taken out
// before it is renamed and added again afterwards.
void ResourceFactory::UnindexTemporaryName(Resource *resource)
{
    TemporaryName *named = hTemporaryNames.Get(resource->GetName());
    if (named == nullptr)
        return;
    // Going from two holders to one leaves the pointer null, as the survivor is not known here;
    // the next search finds it by walking and stores it.
    if (--named->iCount == 0)
        hTemporaryNames.Remove(resource->GetName());
    else if (named->pOnly == resource)
        named->pOnly = nullptr;
}

void ResourceFactory::AddPersistantResource(Resource *resource)
{
    if (resource->GetType() < kTypeCount)
        hPersistant[resource->GetType()].Add(resource->GetName(), resource);
}

// Goes by kind and name alone: whichever resource is listed there is removed, without a comparison
// of pointers.
void ResourceFactory::RemovePersistantResource(Resource *resource)
{
    if (resource->GetType() < kTypeCount)
        hPersistant[resource->GetType()].Remove(resource->GetName());
}

// Matters for a resource that was never listed, for instance one created with registerIt false,
// while another of the same kind and name is: the other one's entry must stay.
void ResourceFactory::RemovePersistantResourceIfSame(Resource *resource)
{
    if (resource->GetType() >= kTypeCount)
        return;
    Resource *const *found = hPersistant[resource->GetType()].Get(resource->GetName());
    if (found != nullptr && *found == resource)
        hPersistant[resource->GetType()].Remove(resource->GetName());
}

// A second add is ignored, so the list holds exactly one reference per resource and one removal
// balances it.
void ResourceFactory::AddLoadPendingResource(Resource *resource)
{
    if (aLoadPending.Contains(resource))
        return;
    aLoadPending.Add(resource);
    resource->AddRef();
}

void ResourceFactory::RemoveLoadPendingResource(Resource *resource)
{
    // The reference is dropped only if the resource was listed, and after it has left the list,
    // since the release may destroy it.
    if (aLoadPending.Remove(resource))
        resource->Release();
}

// Same contract as the pending list, but with a reference of its own: a resource waiting in both
// lists is held twice.
void ResourceFactory::AddProcessingResource(Resource *resource)
{
    if (aProcessing.Contains(resource))
        return;
    aProcessing.Add(resource);
    resource->AddRef();
}

void ResourceFactory::RemoveProcessingResource(Resource *resource)
{
    if (aProcessing.Remove(resource))
        resource->Release();
}

uint32_t ResourceFactory::FlushLoadPendingResources()
{
    // Polls from the front until one load finishes. With A, B and C pending and only B done, A and
    // B are asked, B leaves, C is not asked and the result is 2.
    for (uint32_t i = 0; i < aLoadPending.GetCount(); ++i) {
        Resource *resource = aLoadPending[i];
        if (resource->FinishLoading()) {
            // Taken off the list before the release, which may destroy the resource. The break
            // also means the shifted index is not used again.
            aLoadPending.RemoveAt(i, 1);
            resource->Release();
            break;
        }
    }
    return aLoadPending.GetCount();
}

uint32_t ResourceFactory::CancelLoadPendingResources()
{
    // The list is taken out first: a release may destroy a resource, whose
    // destructor must find the list in a settled state.
    Array<Resource *> pending;
    pending.TakeAll(aLoadPending);
    for (uint32_t i = 0; i < pending.GetCount(); ++i)
        pending[i]->Release();
    // The local list keeps its length through the releases, so this is the number cancelled.
    return pending.GetCount();
}

// Asks every listed resource on each call, where the load flush stops after one success.
uint32_t ResourceFactory::FlushProcessingResources()
{
    for (uint32_t i = 0; i < aProcessing.GetCount();) {
        Resource *resource = aProcessing[i];
        // After a removal the index stays put, because the element now at that position has not
        // been asked yet.
        if (resource->FinishProcessing()) {
            aProcessing.RemoveAt(i, 1);
            resource->Release();
        } else
            ++i;
    }
    return aProcessing.GetCount();
}

void ResourceFactory::ReleaseAllResources()
{
    // The lists are taken out first: a release that destroys a resource
    // unregisters it, which must not disturb the walk. Persistent resources
    // that memory leaves no room to list are let go from the table, last
    // first.
    for (uint32_t type = 0; type < kTypeCount; ++type) {
        // Each listed resource is about to lose one reference although the lists hold none: it is
        // the creator's that is given up, so the creator must not release it again. The two
        // deferred lists are not touched and keep their own references.
        Array<Resource *> temporary;
        temporary.TakeAll(aTemporary[type].GetDense());
        aTemporary[type].RemoveAll(true);
        // Done while the resources are still alive, since it reads their names. Their own
        // unregistering would not do it later, because they are no longer in the list by then.
        for (uint32_t i = 0; i < temporary.GetCount(); ++i)
            UnindexTemporaryName(temporary[i]);
        BlockedStringHashTable<Resource *> &table = hPersistant[type];
        Array<Resource *> persistant;
        // Reserving the full size first makes this all or nothing: without room the copy stays
        // empty, the table stays whole, and the loop at the end empties it.
        if (persistant.Reserve(table.GetCount())) {
            for (uint32_t i = 0; i < table.GetCount(); ++i)
                persistant.Add(*table.GetAt(i));
            table.RemoveAll(true);
        }
        for (uint32_t i = 0; i < temporary.GetCount(); ++i)
            temporary[i]->Release();
        for (uint32_t i = 0; i < persistant.GetCount(); ++i)
            persistant[i]->Release();
        // The count is read afresh on each turn because a release may unlist other resources too.
        // The entry goes before its release, so the destructor does not meet it and the loop
        // always advances.
        while (table.GetCount() > 0) {
            Resource *last = *table.GetAt(table.GetCount() - 1);
            table.RemoveAt(table.GetCount() - 1);
            last->Release();
        }
    }
}

// ---------------------------------------------------------------------------
// Kinds, folders and counts

Resource::Type ResourceFactory::GetResourceTypeFromExtension(String const &extension)
{
    // All known extensions have three characters, given without the dot. An unknown one of the
    // right length gives kTypeNone without a warning.
    if (extension.GetLength() != 3) {
        Log::WarningF(LogCategory::kLoadSave, "Invalid file extension ( '%s' )", extension.GetBuffer());
        return Resource::kTypeNone;
    }
    for (ExtensionType const &known : kExtensionTypes) {
        if (extension == known.sExtension)
            return known.eType;
    }
    return Resource::kTypeNone;
}

Resource::Type ResourceFactory::GetResourceTypeFromFileName(String const &fileName)
{
    uint32_t length = fileName.GetLength();
    // The shortest accepted form is like "a.msh": length 5, with the dot at index 1. Testing the
    // length first also keeps the unsigned subtraction from wrapping on very short names.
    if (length < 5 || fileName.GetAt(length - 4) != '.') {
        Log::WarningF(LogCategory::kLoadSave, "Invalid file name ( '%s' ) : format must be 'filename.ext'",
                      fileName.GetBuffer());
        return Resource::kTypeNone;
    }
    String extension = fileName.Right(3);
    // Lets "Crate.MSH" resolve like "Crate.msh"; only the extracted copy changes.
    extension.ToLower();
    return GetResourceTypeFromExtension(extension);
}

bool ResourceFactory::CanResourceTypeHaveReferences(Resource::Type type) const
{
    // A type number beyond the table answers true, whereas row 0 inside it answers false.
    return type < kTypeCount ? kKinds[type].bCanHaveReferences : true;
}

// Lower means earlier: the HUD row gives 0, textures give 22, and a number outside the table gives
// 255.
unsigned char ResourceFactory::GetResourceTypeLoadingPriority(Resource::Type type) const
{
    return type < kTypeCount ? kKinds[type].iLoadPriority : kNoPriority;
}

// Returns a reference to the stored string, so a later SetDirectory for the kind shows through it.
// Type 0 has a table row but counts as unknown here.
String const &ResourceFactory::GetDirectory(Resource::Type type) const
{
    if (IsKnownType(type))
        return aDirectories[type];
    WarnUnknownType();
    return sFallbackDirectory;
}

// The folder must end with a slash, as names are appended without a separator. Only paths built
// afterwards are affected.
void ResourceFactory::SetDirectory(Resource::Type type, String const &directory)
{
    if (IsKnownType(type))
        aDirectories[type] = directory;
    else
        WarnUnknownType();
}

String const &ResourceFactory::GetExtension(Resource::Type type, uint32_t index) const
{
    // The bound is the array size, not the kind's own count: index 1 of a mesh gives an empty
    // string without a warning. Loops should run to GetExtensionCount.
    if (IsKnownType(type) && index < kMaxExtensionCount)
        return aExtensions[type][index];
    WarnUnknownType();
    return sFallbackExtension;
}

uint32_t ResourceFactory::GetExtensionCount(Resource::Type type) const
{
    // Zero for an unknown kind makes loops over its extensions do nothing.
    return IsKnownType(type) ? aExtensionCounts[type] : 0;
}

uint32_t ResourceFactory::GetLoadedPersistantResourceCount() const
{
    uint32_t count = 0;
    // Starts at 1 as the dump does, so the totals agree with it; row 0 is left out.
    for (uint32_t type = 1; type < kTypeCount; ++type)
        count += hPersistant[type].GetCount();
    return count;
}

uint32_t ResourceFactory::GetLoadedTemporaryResourceCount() const
{
    uint32_t count = 0;
    for (uint32_t type = 1; type < kTypeCount; ++type)
        count += aTemporary[type].GetCount();
    return count;
}

uint32_t ResourceFactory::GetLoadedPersistantResourceCount(Resource::Type type) const
{
    return type < kTypeCount ? hPersistant[type].GetCount() : 0;
}

uint32_t ResourceFactory::GetLoadedTemporaryResourceCount(Resource::Type type) const
{
    return type < kTypeCount ? aTemporary[type].GetCount() : 0;
}

void ResourceFactory::SetResourceLoadedCallback(Callback callback, void *userData)
{
    // Each event has one slot: setting it again replaces function and user data together. The user
    // data is kept as a bare pointer and is not freed here.
    aCallbacks[kCallbackLoaded] = {callback, userData};
}

void ResourceFactory::SetResourceUnloadedCallback(Callback callback, void *userData)
{
    aCallbacks[kCallbackUnloaded] = {callback, userData};
}

void ResourceFactory::SetResourceModifiedCallback(Callback callback, void *userData)
{
    aCallbacks[kCallbackModified] = {callback, userData};
}

void ResourceFactory::SetResourceReloadedCallback(Callback callback, void *userData)
{
    aCallbacks[kCallbackReloaded] = {callback, userData};
}

void ResourceFactory::SetResourceSavedCallback(Callback callback, void *userData)
{
    aCallbacks[kCallbackSaved] = {callback, userData};
}

void ResourceFactory::SetResourceWillSaveCallback(Callback callback, void *userData)
{
    aCallbacks[kCallbackWillSave] = {callback, userData};
}

// ---------------------------------------------------------------------------
// Dump

String ResourceFactory::GetDumpLabel(uint32_t type) const
{
    // Works on a copy, so the stored folder is unchanged. "Meshes/" becomes "Meshes:" followed by
    // nine spaces, which lines up the names in the dump.
    String label = aDirectories[type];
    label.Replace('/', ':');
    while (label.GetLength() < kDumpLabelWidth)
        label += ' ';
    return label;
}

void ResourceFactory::DumpContent() const
{
    Log::Message(LogCategory::kDebug, kRuleLine);
    Log::Message(LogCategory::kDebug, "Dumping Resource Factory :");
    Log::Message(LogCategory::kDebug, kRuleLine);
    // Runs on across all kinds, through the lambda's capture by reference, so each line of the
    // dump has its own number.
    int index = 0;
    for (uint32_t type = 1; type < kTypeCount; ++type) {
        String label = GetDumpLabel(type);
        auto dump = [&](Resource const *resource) {
            char const *name = resource->GetName().IsEmpty() ? "Unknown" : resource->GetName().GetBuffer();
            // The precision pads the number with zeros to three digits, so 7 prints as 007.
            Log::MessageF(LogCategory::kDebug, "    [%.3d] %s'%s' (ref:%d)", index++, label.GetBuffer(), name,
                          int(resource->GetRefCount()));
        };
        // Within a kind the temporary resources come first, then the persistent ones. Empty slots
        // are skipped.
        for (uint32_t s = 0; s < aTemporary[type].GetSlotCount(); ++s)
            if (aTemporary[type].GetSlot(s) != nullptr)
                dump(aTemporary[type].GetSlot(s));
        for (uint32_t i = 0; i < hPersistant[type].GetCount(); ++i)
            dump(*hPersistant[type].GetAt(i));
    }
    Log::Message(LogCategory::kDebug, kRuleLine);
    // A second pass keeps the totals together below the listing; kinds with nothing registered are
    // left out.
    for (uint32_t type = 1; type < kTypeCount; ++type) {
        uint32_t count = aTemporary[type].GetCount() + hPersistant[type].GetCount();
        if (count > 0)
            Log::MessageF(LogCategory::kDebug, "Total %s%d", GetDumpLabel(type).GetBuffer(), int(count));
    }
    Log::Message(LogCategory::kDebug, kRuleLine);
}

} // namespace Tovarin::EngineCore
