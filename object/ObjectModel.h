#pragma once

#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "object/Object.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class ObjectModelFactory;
class ObjectModelList;

// A reusable object template: one default object, with its attributes,
// controllers and sub-objects, stored in a model file (".mdo" under
// "Models/"). Objects link to a model by name and copy its default object
// when made from it. Shared by counted references; the factory lists every
// model without holding it.
class ObjectModel
{
public:
    // The model file's own header.
    struct FileHeader
    {
        unsigned char iMagicKind = 0;
        uint32_t iReserved32 = 0;
        unsigned char iVersion = 0;
        unsigned char iReserved8 = 0;
        uint16_t iReserved16 = 0;
    };
    static constexpr unsigned char kFileVersion = 6;
    // Which of the magics "NcP", "NcI" and "NcX" the file carries.
    static constexpr unsigned char kMagicP = 0;
    static constexpr unsigned char kMagicI = 1;
    static constexpr unsigned char kMagicX = 2;
    static constexpr uint32_t kModifiedFlag = 0x8;

    // An empty model: no name, no default object, not ready.
    ObjectModel();
    // A ready model of that name whose default object has the given kinds;
    // it is not listed by the factory until the factory adds it.
    explicit ObjectModel(String const &name, uint32_t type = Object::kTypeDummy);
    ~ObjectModel();
    ObjectModel(ObjectModel const &) = delete;
    ObjectModel &operator=(ObjectModel const &) = delete;

    void AddRef() { ++iRefCount; }
    // At zero the model leaves the factory's list and releases its default
    // object.
    void Release();
    int32_t GetRefCount() const { return iRefCount; }
    bool IsReady() const { return bReady; }
    bool HasBeenModified() const { return (iModificationFlags & kModifiedFlag) != 0; }
    String const &GetName() const { return sName; }
    // A listed model is found by its new name from here on.
    void SetName(String const &name);
    uint32_t GetModelWord() const { return iModelWord; }
    void SetModelWord(uint32_t word) { iModelWord = word; }
    // A stand-in's default object, an empty dummy, is made when first asked
    // for: a file naming many missing models holds no object for each.
    // Null only when there is no memory for it.
    Object *GetDefaultObject()
    {
        return pDefaultObject != nullptr ? pDefaultObject : MakeDeferredDefaultObject();
    }
    Object const *GetDefaultObject() const { return const_cast<ObjectModel *>(this)->GetDefaultObject(); }
    Object *GetObject() { return GetDefaultObject(); }
    Object const *GetObject() const { return GetDefaultObject(); }
    // Whether the object is the default object, without making a deferred one.
    bool IsDefaultObject(Object const *object) const { return object != nullptr && object == pDefaultObject; }
    // The default object as it stands: null while a stand-in's is deferred.
    Object const *PeekDefaultObject() const { return pDefaultObject; }
    // Default objects made since the start, on this thread.
    static uint64_t GetDefaultObjectsMade();
    static ObjectModelFactory *GetFactory();
    // The pack part of the name (up to its last "/"), or "".
    String ExtractPackName(bool noSlash) const;

    // Reads a whole model file. Names stored inside are taken relative to
    // the model's pack. False for a bad header or a damaged file.
    bool Load(File &file, bool);
    // Writes the model file; an empty path writes under the kernel's work
    // path, the factory's folder and the name.
    bool SaveToDisk(String const &path);
    bool LoadDefaultObject(File &file);
    bool SaveDefaultObject(File &file);
    bool SaveReferencedResources(File &file);
    bool SkipReferencedResources(File &file, unsigned char version);
    // Reads the list of resources a model file refers to and appends those
    // not listed yet; the file's read position is kept. True when anything
    // was added; false for a file that is not a model file.
    static bool ReadReferencedResources(File &file, Array<ResourceRef> &references);

    // Reads the model's file again.
    bool Reload();
    bool Copy(ObjectModel const &other);
    // Makes the default object a copy of the object, placed at the origin
    // without turn, not temporary and without ID.
    bool UpdateDefaultObject(Object const *object);
    bool CreateDefaultObject(uint32_t kinds);
    void DestroyDefaultObject();
    bool CheckIntegrity(bool fix) { return CheckObjectIntegrityRecursive(fix, pDefaultObject); }
    // A sub-object made from this very model would contain the model in
    // itself; with fix such links are dropped, with a warning.
    bool CheckObjectIntegrityRecursive(bool fix, Object *object);

    // What the default object refers to; false without one.
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified, bool) const;
    bool SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const;

protected:
    friend class ObjectModelFactory;

    bool Load(File &file, unsigned char version);
    bool LoadHeader(File &file, FileHeader &header);
    bool Save(File &file);
    void SetReady(bool ready) { bReady = ready; }
    // The default object, an empty one of these kinds, is made when asked.
    void DeferDefaultObject(uint32_t kinds);

private:
    Object *MakeDeferredDefaultObject();

    bool bReady = false;
    unsigned char iMagicKind = kMagicX;
    int32_t iRefCount = 1;
    uint32_t iModelWord = 0;
    String sName;
    Object *pDefaultObject = nullptr;
    bool bDefaultObjectDeferred = false;
    uint32_t iDeferredKinds = 0;
    uint32_t iModificationFlags = 0;
    // Where the factory lists the model, and the listed models of the same
    // name before and after it in list order (see ObjectModelFactory).
    uint32_t iListSlot = kNotListed;
    ObjectModel *pPrevOfName = nullptr;
    ObjectModel *pNextOfName = nullptr;
    static constexpr uint32_t kNotListed = 0xFFFFFFFF;
};

} // namespace Tovarin::EngineCore
