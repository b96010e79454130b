#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/SlotList.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The engine's registry of resources: the one place where resources are
// created, found by kind and name, loaded from their files and counted. It
// owns the table of resource kinds (folder under the root "Resources/",
// extensions, load priority, whether a kind refers to other resources or
// streams) and the two lists of resources whose loading or processing
// finishes over several frames.
//
// The registry holds no reference to the resources in its temporary lists
// and persistent tables: the creator's reference keeps a resource alive,
// and the resource unregisters itself when it is destroyed. Only the two
// deferred lists hold references. Used on the main thread only.
class ResourceFactory
{
public:
    using Callback = void (*)(Resource::Type type, String const &name, void *userData);

    static constexpr uint32_t kTypeCount = 25;
    static constexpr uint32_t kMaxExtensionCount = 16;

    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(ResourceFactory const &) = delete;
    ResourceFactory &operator=(ResourceFactory const &) = delete;

    // The caller owns one reference of a non-null result. `profile` names a
    // data profile; it does not change the search or the path.
    Resource *GetResource(Resource::Type type, String const &name, String const &profile = String(),
                          bool silent = false);
    bool IsResourceLoaded(Resource::Type type, String const &name, String const &profile = String());
    // Whether a file for the resource exists on disk (pack entries are not
    // looked at).
    bool ResourceExists(Resource::Type type, String const &name, String const &profile = String(),
                        bool silent = false);

    Resource *CreateTemporaryResource(Resource::Type type);
    Resource *DuplicatePersistantResource(Resource::Type type, String const &source, String const &target);

    void AddLoadPendingResource(Resource *resource);
    void RemoveLoadPendingResource(Resource *resource);
    void AddProcessingResource(Resource *resource);
    void RemoveProcessingResource(Resource *resource);
    // Completes at most one pending load; gives the number still pending.
    uint32_t FlushLoadPendingResources();
    // Gives up the loads still pending: each leaves the list and loses the
    // list's reference. Gives the number cancelled.
    uint32_t CancelLoadPendingResources();
    uint32_t FlushProcessingResources();
    void ReleaseAllResources();

    Resource::Type GetResourceTypeFromExtension(String const &extension);
    Resource::Type GetResourceTypeFromFileName(String const &fileName);
    bool CheckFileName(String const &name) const { return !name.IsEmpty(); }
    // Names that would leave the resource folders: a ".." component, a
    // leading "/" or a backslash anywhere.
    static bool IsSafeResourceName(String const &name);
    bool CanResourceTypeHaveReferences(Resource::Type type) const;
    unsigned char GetResourceTypeLoadingPriority(Resource::Type type) const;
    bool CanResourceTypeBeStreamed(Resource::Type type) const { return type == Resource::kTypeMovie; }
    bool CanResourceTypeBeSkippedForLoading(Resource::Type) const { return true; }

    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }
    String const &GetDirectory(Resource::Type type) const;
    void SetDirectory(Resource::Type type, String const &directory);
    String const &GetExtension(Resource::Type type, uint32_t index) const;
    uint32_t GetExtensionCount(Resource::Type type) const;

    uint32_t GetLoadedPersistantResourceCount() const;
    uint32_t GetLoadedTemporaryResourceCount() const;
    uint32_t GetLoadedPersistantResourceCount(Resource::Type type) const;
    uint32_t GetLoadedTemporaryResourceCount(Resource::Type type) const;
    uint32_t GetLoadPendingResourceCount() const { return aLoadPending.GetCount(); }
    uint32_t GetProcessingResourceCount() const { return aProcessing.GetCount(); }

    // Stored for the authoring tools; nothing in the player calls them.
    void SetResourceLoadedCallback(Callback callback, void *userData);
    void SetResourceUnloadedCallback(Callback callback, void *userData);
    void SetResourceModifiedCallback(Callback callback, void *userData);
    void SetResourceReloadedCallback(Callback callback, void *userData);
    void SetResourceSavedCallback(Callback callback, void *userData);
    void SetResourceWillSaveCallback(Callback callback, void *userData);

    // Logs every registered resource with its reference count, then the
    // totals per kind (category 1).
    void DumpContent() const;

    // Temporary resources looked at one by one by the lookups by name and by
    // the removals on this thread so far: the work those cost, for tests
    // that bound it.
    static uint64_t GetTemporaryResourcesVisited() { return iTemporaryVisited; }

protected:
    friend class Resource;
    // Editing tools create the scripts of new model elements.
    friend class AIModel;
    // Combining a group's geometry makes a named mesh of its own.
    friend class Object;

    Resource *SearchResource(Resource::Type type, String const &name, String const &profile);
    Resource *LoadResource(Resource::Type type, String const &name, String const &profile);
    Resource *CreateGenericResource(Resource::Type type);
    Resource *CreatePersistantResource(Resource::Type type, String const &name, String const &profile,
                                       bool registerIt = true);

    void AddTemporaryResource(Resource *resource);
    void RemoveTemporaryResource(Resource *resource);
    void AddPersistantResource(Resource *resource);
    void RemovePersistantResource(Resource *resource);

private:
    struct CallbackSlot
    {
        Callback pCallback = nullptr;
        void *pUserData = nullptr;
    };

    enum CallbackKind
    {
        kCallbackLoaded,
        kCallbackUnloaded,
        kCallbackModified,
        kCallbackReloaded,
        kCallbackSaved,
        kCallbackWillSave,
        kCallbackCount
    };

    static bool IsKnownType(Resource::Type type) { return type >= 1 && type < kTypeCount; }
    // Refuses (with a warning) a name that would leave the resource folders.
    static bool CheckSafeName(String const &name);
    // Removes the persistent entry under the resource's name only when that
    // entry is this resource.
    void RemovePersistantResourceIfSame(Resource *resource);
    bool DuplicateFile(Resource::Type type, String const &source, String const &target);
    String GetDuplicatePath(Resource::Type type, String const &name) const;
    String GetDumpLabel(uint32_t type) const;
    static void PushMute();
    static void PopMute();

    struct TemporarySlot
    {
        static uint32_t Get(Resource const *resource) { return resource->iTemporarySlot; }
        static void Set(Resource *resource, uint32_t slot) { resource->iTemporarySlot = slot; }
    };
    // The temporary resources listed under one name: the resource itself
    // while it is the only one, else null, and the lookup walks the lists.
    struct TemporaryName
    {
        Resource *pOnly = nullptr;
        uint32_t iCount = 0;
    };

    // Takes a temporary resource's name out of the name index.
    void UnindexTemporaryName(Resource *resource);
    Resource *WalkTemporaryResources(String const &name);

    // Each kind's temporary resources in creation order; a resource knows
    // its slot, so that taking it out needs no search.
    SlotList<Resource, TemporarySlot> aTemporary[kTypeCount];
    // Every listed temporary resource by name, so that a lookup of a name
    // walks no list.
    BlockedStringHashTable<TemporaryName> hTemporaryNames;
    BlockedStringHashTable<Resource *> hPersistant[kTypeCount];
    Array<Resource *> aLoadPending;
    Array<Resource *> aProcessing;
    String sRootDirectory;
    String aDirectories[kTypeCount];
    uint32_t aExtensionCounts[kTypeCount] = {};
    String aExtensions[kTypeCount][kMaxExtensionCount];
    String sFallbackDirectory;
    String sFallbackExtension;
    uint32_t iTemporaryCounter = 0;
    CallbackSlot aCallbacks[kCallbackCount];
    static thread_local inline uint64_t iTemporaryVisited = 0;
};

} // namespace Tovarin::EngineCore
