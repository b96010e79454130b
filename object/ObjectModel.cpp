/*
 * Implements named, reference-counted models, each around one default object read from and written
 * to a model file, and the factory that lists them. GetObjectModel returns a listed model of that
 * name or has LoadObjectModel list a new one and then read it: header, reference list, default
 * object. Listing alone takes no reference, so the last Release takes the model off the list. A
 * listed model stores its slot and its links to models of the same name, which is why renaming
 * goes through the factory. Load and Save run with the model's pack name pushed on the kernel.
 */
#include "object/ObjectModel.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectModelList.h"
#include "object/ObjectRecord.h"
#include "object/attributes/ObjectGroupAttributes.h"

namespace Tovarin::EngineCore {

namespace {

// The position in this table is the kind a model remembers: LoadHeader stores it and Save uses it
// to write the same magic back. The order must therefore stay, and the bound of 3 in
// ObjectModelMagicKind and Save must follow the table's length.
constexpr char const *kObjectModelMagics[] = {"NcP", "NcI", "NcX"};
// Model files list their referenced resources from this version on; older
// ones stored a reference count, a name and four values.
constexpr unsigned char kObjectModelFirstVersionWithReferences = 6;
constexpr uint32_t kObjectModelSaveBufferSize = 0x100000;
constexpr char kObjectModelExtension[] = ".mdo";

// The index of a known magic, or -1.
int ObjectModelMagicKind(String const &magic)
{
    for (int i = 0; i < 3; ++i)
        if (magic == kObjectModelMagics[i])
            return i;
    return -1;
}

// Counted per thread, so a caller can compare two readings around a step without seeing the work
// of other threads.
thread_local uint64_t tDefaultObjectsMade = 0;

Object *ObjectModelNewDefaultObject(uint32_t kinds)
{
    // Raised before the allocation, so a try that fails for lack of memory counts too.
    ++tDefaultObjectsMade;
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
    if (object == nullptr)
        return nullptr;
    object->SetID(0);
    return object;
}

} // namespace

// ---------------------------------------------------------------------------
// ObjectModel

ObjectModel::ObjectModel() = default;

// A model made this way is not listed by the factory. Without memory for the default object it
// still comes into being, with none.
ObjectModel::ObjectModel(String const &name, uint32_t type) : bReady(true), sName(name)
{
    CreateDefaultObject(type);
}

ObjectModel::~ObjectModel() { DestroyDefaultObject(); }

// Null when no kernel exists; the callers here test for that and then act as for a model that is
// not listed, or fail.
ObjectModelFactory *ObjectModel::GetFactory()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetObjectModelFactory() : nullptr;
}

void ObjectModel::Release()
{
    if (--iRefCount != 0)
        return;
    // The factory's list and name links are plain pointers, so the model must be off them before
    // it is deleted. For a model that is not listed the call does nothing.
    if (ObjectModelFactory *factory = GetFactory())
        factory->RemoveObjectModel(this);
    ObjectModel *self = this;
    Memory::Delete(self);
}

void ObjectModel::SetName(String const &name)
{
    // A listed model is found through the entry of its name. Writing sName directly would leave it
    // under the old one, so the factory moves it; an unlisted model has no entry to move.
    ObjectModelFactory *factory = GetFactory();
    if (factory != nullptr && factory->IsListed(this))
        factory->RenameObjectModel(this, name);
    else
        sName = name;
}

String ObjectModel::ExtractPackName(bool noSlash) const { return sName.TrimAfterLastSlash(noSlash, true); }

uint64_t ObjectModel::GetDefaultObjectsMade() { return tDefaultObjectsMade; }

// Only notes the kinds, and the object is made when it is first asked for. A default object that
// already exists stays, and nothing is deferred.
void ObjectModel::DeferDefaultObject(uint32_t kinds)
{
    if (pDefaultObject != nullptr)
        return;
    bDefaultObjectDeferred = true;
    iDeferredKinds = kinds;
}

// Without memory for it, the next ask tries again.
Object *ObjectModel::MakeDeferredDefaultObject()
{
    // The flag is not cleared here, whatever the outcome; DestroyDefaultObject does that. A
    // repeated call after success returns the same object, because CreateDefaultObject leaves an
    // existing one alone.
    if (!bDefaultObjectDeferred)
        return nullptr;
    CreateDefaultObject(iDeferredKinds);
    return pDefaultObject;
}

// An existing default object counts as success whatever its kinds, so asking for a shape on a
// model with a dummy keeps the dummy. Callers that need the content of another object copy it in
// afterwards.
bool ObjectModel::CreateDefaultObject(uint32_t kinds)
{
    if (pDefaultObject != nullptr)
        return true;
    pDefaultObject = ObjectModelNewDefaultObject(kinds);
    if (pDefaultObject == nullptr)
        return false;
    // A link back without ownership. If the object held a reference to its model, the two would
    // keep each other alive.
    pDefaultObject->SetModel(this);
    return true;
}

void ObjectModel::DestroyDefaultObject()
{
    // Cleared even when there is no object yet, so that a later ask does not make one for a model
    // that has dropped it.
    bDefaultObjectDeferred = false;
    if (pDefaultObject == nullptr)
        return;
    // The member is emptied before the release, so code that runs during the release cannot reach
    // the object through the model.
    Object *object = pDefaultObject;
    pDefaultObject = nullptr;
    // The default object never held its model; dropping the link here keeps
    // it from asking a model that is going.
    object->pModel = nullptr;
    object->Release();
}

// Looks at the member directly: a deferred default object is not made just to be searched, and the
// answer is then false.
bool ObjectModel::SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                            bool) const
{
    return pDefaultObject != nullptr &&
           pDefaultObject->SearchReferencedResources(type, out, onlyModified, false);
}

bool ObjectModel::SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const
{
    return pDefaultObject != nullptr && pDefaultObject->SearchReferencedObjectModels(kinds, out);
}

bool ObjectModel::Load(File &file, bool)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->PushPackName(ExtractPackName(false));
    FileHeader header;
    // Both steps form one expression with no return between push and pop, so the pack name is
    // taken off again on failure too. The version from the header decides how the rest is read.
    bool const loaded = LoadHeader(file, header) && Load(file, header.iVersion);
    kernel->PopPackName();
    return loaded;
}

bool ObjectModel::LoadHeader(File &file, FileHeader &header)
{
    String magic;
    // The magic is read as exactly three characters, without which the file is refused before its
    // version is looked at.
    file.GetSecureString(magic, 3);
    int const kind = ObjectModelMagicKind(magic);
    if (kind < 0) {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    // Kept so that saving the model writes the magic it was loaded with.
    header.iMagicKind = static_cast<unsigned char>(kind);
    iMagicKind = header.iMagicKind;
    // The order of these fields is shared with Save and ReadReferencedResources and has to change
    // in all three together.
    file >> header.iReserved32 >> header.iVersion >> header.iReserved8 >> header.iReserved16;
    return !file.HasError();
}

bool ObjectModel::Load(File &file, unsigned char version)
{
    if (version == 0) {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    // The version tests step over what older files stored, so that the next read starts at the
    // right field. A version 3 file gives a count, the model word, a name and four floats; version
    // 4 has no name; version 5 goes from the word straight to the default object; version 6 has a
    // section of references in place of the count.
    if (version < kObjectModelFirstVersionWithReferences) {
        uint32_t oldReferenceCount = 0;
        file >> oldReferenceCount;
    } else if (!SkipReferencedResources(file, version)) {
        return false;
    }
    file >> iModelWord;
    if (version < 4) {
        String oldName;
        file >> oldName;
    }
    if (version < 5) {
        float oldValues[4];
        file >> oldValues[0] >> oldValues[1] >> oldValues[2] >> oldValues[3];
    }
    if (file.HasError() || !LoadDefaultObject(file))
        return false;
    // A sub-object that uses this very model would make it contain itself without end. Such links
    // are cut before the model is handed out.
    CheckObjectIntegrityRecursive(true, pDefaultObject);
    // Files of the oldest versions are upgraded in memory only: loading
    // never writes the game's files.
    return true;
}

bool ObjectModel::LoadDefaultObject(File &file)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    // An empty section is valid: the model then gets no default object from the file, and loading
    // goes on.
    if (section.GetSize() != 0) {
        // The object starts as a dummy because its record has not been read yet. On a reload the
        // existing object is kept and read into.
        if (!CreateDefaultObject(Object::kTypeDummy))
            return false;
        pDefaultObject->Load(file);
        // Done after the read, so that an ID or model link left by the record does not stay.
        pDefaultObject->SetID(0);
        pDefaultObject->SetModel(this);
    }
    return section.Close();
}

// The list can be passed over because saving gathers it afresh from the default object. Opening
// the section and closing it unread moves the file past it; files up to version 5 have no such
// section.
bool ObjectModel::SkipReferencedResources(File &file, unsigned char version)
{
    if (version <= 5)
        return true;
    ObjectRecord::ReadSection section(file);
    return section.Close();
}

// Reads the list of references without loading the model. The file is put back where it stood on
// both ways out, so this can be called in the middle of other reading.
bool ObjectModel::ReadReferencedResources(File &file, Array<ResourceRef> &references)
{
    uint32_t const position = file.GetOffset();
    file.Goto(0);
    String magic;
    file.GetSecureString(magic, 3);
    if (ObjectModelMagicKind(magic) < 0) {
        file.Goto(position);
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    uint32_t reserved32 = 0;
    unsigned char version = 0;
    unsigned char reserved8 = 0;
    uint16_t reserved16 = 0;
    file >> reserved32 >> version >> reserved8 >> reserved16;
    // The array may come with entries from other files, so success is judged by growth. A readable
    // file that lists nothing, or one too old to have a list, also gives false.
    uint32_t const before = references.GetCount();
    if (version >= kObjectModelFirstVersionWithReferences && !file.HasError())
        ObjectRecord::ReadResourceList(file, references);
    file.Goto(position);
    return references.GetCount() > before;
}

bool ObjectModel::SaveToDisk(String const &path)
{
    String target = path;
    // An empty path means the model's usual place, which only the factory can work out.
    if (target.IsEmpty()) {
        ObjectModelFactory *factory = GetFactory();
        if (factory == nullptr)
            return false;
        target = factory->GetObjectModelFilePath(sName);
    }
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kObjectModelSaveBufferSize))
        return false;
    bool const saved = Save(file);
    // Close stands first so that it runs even when saving failed; the other way round a failed
    // save would skip it.
    return file.Close() && saved;
}

bool ObjectModel::Save(File &file)
{
    // A kind outside the table would index past its end, so it is written as kMagicX.
    unsigned char const kind = iMagicKind < 3 ? iMagicKind : kMagicX;
    file << String(kObjectModelMagics[kind]) << static_cast<uint32_t>(0) << kFileVersion
         << static_cast<unsigned char>(0) << static_cast<uint16_t>(0);
    // Looping links are cut before the references are gathered, so that both the list and the
    // object record are written from the repaired hierarchy.
    CheckObjectIntegrityRecursive(true, pDefaultObject);
    // Names are written as the loader resolves them: relative to the
    // model's own pack.
    Kernel *kernel = Kernel::GetInstance();
    kernel->PushPackName(ExtractPackName(false));
    // References, word, default object: the order in which Load reads a file of version 6 or
    // later.
    SaveReferencedResources(file);
    file << iModelWord;
    bool const saved = SaveDefaultObject(file);
    kernel->PopPackName();
    return saved;
}

bool ObjectModel::SaveReferencedResources(File &file)
{
    ResourceRefList list;
    if (pDefaultObject != nullptr)
        pDefaultObject->SearchReferencedResources(Resource::kTypeAny, list, false, false);
    // Written even when the list is empty, because the loader expects a section here.
    ObjectRecord::WriteResourceList(file, list.GetItems());
    return true;
}

bool ObjectModel::SaveDefaultObject(File &file)
{
    file.BeginWriteSection();
    // The getter is used rather than the member so that a deferred default object is made now. If
    // there is none, the section is still closed, which keeps the file's sections paired.
    if (GetDefaultObject() == nullptr) {
        Log::WarningF(LogCategory::kLoadSave, "Trying to save model '%s' without default object",
                      sName.GetBuffer());
        file.EndWriteSection();
        return false;
    }
    Object *object = pDefaultObject;
    object->SetID(0);
    // The extra reference keeps the object alive while it is saved without its model link.
    object->AddRef();
    // The record of a default object names no model.
    object->pModel = nullptr;
    bool const saved = object->Save(file);
    // Put back whether or not the save worked, since the object goes on serving as this model's
    // default object.
    object->pModel = this;
    object->Release();
    file.EndWriteSection();
    return saved;
}

// Reads the file into this same model, so those who hold it keep a valid pointer. The default
// object is likewise reused, not replaced.
bool ObjectModel::Reload()
{
    ObjectModelFactory *factory = GetFactory();
    if (factory == nullptr)
        return false;
    File file;
    if (!file.OpenForLoad(factory->GetObjectModelFilePath(sName).GetBuffer(), true))
        return false;
    return Load(file, true);
}

// The ready flag, the word and the name are taken over even when the source has no default object
// and the result is false. For a listed model the new name goes through the factory, where two
// models may share one name.
bool ObjectModel::Copy(ObjectModel const &other)
{
    bReady = other.bReady;
    iModelWord = other.iModelWord;
    SetName(other.sName);
    Object const *source = other.GetDefaultObject();
    // A deferred default object is made first: the copy lands on it.
    GetDefaultObject();
    // The source's type matters only when this model has no default object yet; one that exists is
    // kept and overwritten by the copy.
    if (source == nullptr || !CreateDefaultObject(source->GetType()))
        return false;
    return pDefaultObject->Copy(*source, false);
}

bool ObjectModel::UpdateDefaultObject(Object const *object)
{
    // A deferred default object is made first: the copy lands on it.
    GetDefaultObject();
    if (object == nullptr || !CreateDefaultObject(object->GetType()) || !pDefaultObject->Copy(*object, false))
        return false;
    // The object may have been copied from somewhere in a scene, but a default object sits
    // unturned at the origin. Its scale is kept. The temporary mark and the ID are reset for the
    // same reason: they belong to the source, not to the model.
    Transform &transform = pDefaultObject->GetTransform();
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    transform.SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Transform::kSpaceGlobal);
    pDefaultObject->SetTemporary(false);
    pDefaultObject->SetID(0);
    return true;
}

// Walks the groups depth first in search of sub-objects that use this model. With `fix` the links
// are cut, the walk goes on and the result is true; without it the first such link ends the walk
// with false. An object that is null or has no group attributes has nothing to check.
bool ObjectModel::CheckObjectIntegrityRecursive(bool fix, Object *object)
{
    ObjectGroupAttributes *group = object != nullptr ? object->GetGroupAttributes() : nullptr;
    if (group == nullptr)
        return true;
    for (uint32_t i = 0; i < group->GetSubObjectCount(); ++i) {
        Object *child = group->GetSubObjectAt(i);
        if (child->GetModel() == this) {
            if (!fix)
                return false;
            Log::WarningF(LogCategory::kLoadSave,
                          "Model '%s' had an integrity problem (looping references): fixed.",
                          sName.GetBuffer());
            child->SetModel(nullptr);
        }
        if (child->GetGroupAttributes() != nullptr && !CheckObjectIntegrityRecursive(fix, child))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// ObjectModelFactory

ObjectModelFactory::~ObjectModelFactory()
{
    // AddObjectModel took one reference for each of these. The entry leaves the array before the
    // release, since a last release can call back into RemoveObjectModel while the lists are still
    // in place.
    while (!aHeldModels.IsEmpty()) {
        ObjectModel *model = aHeldModels.GetLast();
        aHeldModels.RemoveLast();
        model->Release();
    }
    // Models their users still hold outlive the list: they forget it.
    for (uint32_t i = 0; i < aModels.GetCount(); ++i)
        if (ObjectModel *model = aModels[i]) {
            model->iListSlot = ObjectModel::kNotListed;
            model->pPrevOfName = nullptr;
            model->pNextOfName = nullptr;
        }
}

String ObjectModelFactory::GetObjectModelFilePath(String const &name) const
{
    return ObjectRecord::FilePathOf(name, sRootDirectory, kObjectModelExtension);
}

// Gives the first model of the name in list order and adds no reference; GetObjectModel does that
// for its callers. The visit counter changes even in this const method, hence the cast.
ObjectModel *ObjectModelFactory::SearchObjectModel(String const &name) const
{
    Named const *named = hNames.Get(name);
    if (named == nullptr)
        return nullptr;
    ++const_cast<ObjectModelFactory *>(this)->iModelsVisited;
    return named->pFirst;
}

bool ObjectModelFactory::LinkName(ObjectModel *model)
{
    Named *named = hNames.Get(model->sName);
    if (named == nullptr) {
        // The first model of a name is both ends of its chain.
        if (!hNames.Add(model->sName, Named{model, model}))
            return false;
        model->pPrevOfName = nullptr;
        model->pNextOfName = nullptr;
        return true;
    }
    // In list order: a model just listed, or just named, goes last; one
    // listed earlier and named again goes back past the later ones.
    ObjectModel *before = named->pLast;
    // The chain is kept sorted by slot. With slots 2, 5 and 9 in it, a model of slot 4 passes 9
    // and 5 and goes in after 2. With no smaller slot, `before` ends as null and the model becomes
    // the first.
    while (before != nullptr && before->iListSlot > model->iListSlot) {
        ++iModelsVisited;
        before = before->pPrevOfName;
    }
    model->pPrevOfName = before;
    model->pNextOfName = before != nullptr ? before->pNextOfName : named->pFirst;
    (before != nullptr ? before->pNextOfName : named->pFirst) = model;
    (model->pNextOfName != nullptr ? model->pNextOfName->pPrevOfName : named->pLast) = model;
    return true;
}

// Finds the entry by the current sName, so it must run before the name changes.
void ObjectModelFactory::UnlinkName(ObjectModel *model)
{
    Named *named = hNames.Get(model->sName);
    // A model renamed without memory for its new name's entry is in no
    // name's list, though others of that name may be.
    if (named == nullptr || (model->pPrevOfName == nullptr && named->pFirst != model))
        return;
    // The last model of a name takes the entry with it, so an entry in hNames always has a first
    // model for SearchObjectModel to return.
    if (named->pFirst == model && named->pLast == model) {
        hNames.Remove(model->sName);
    } else {
        (model->pPrevOfName != nullptr ? model->pPrevOfName->pNextOfName : named->pFirst) =
            model->pNextOfName;
        (model->pNextOfName != nullptr ? model->pNextOfName->pPrevOfName : named->pLast) = model->pPrevOfName;
    }
    // Null links are what the test above goes by to recognise a model that is in no chain.
    model->pPrevOfName = nullptr;
    model->pNextOfName = nullptr;
}

void ObjectModelFactory::Compact() const
{
    if (iHoles == 0)
        return;
    uint32_t kept = 0;
    // Moves models down in their old order, so the name chains, which are sorted by slot, stay
    // right. From A, empty, B the model B goes to slot 1 and one entry is cut off the end. `kept`
    // never passes i, so no unread entry is overwritten.
    for (uint32_t i = 0; i < aModels.GetCount(); ++i)
        if (ObjectModel *model = aModels[i]) {
            model->iListSlot = kept;
            aModels[kept++] = model;
        }
    aModels.RemoveAt(kept, aModels.GetCount() - kept);
    iHoles = 0;
}

ObjectModel *ObjectModelFactory::GetObjectModel(String const &name, String const &profile)
{
    if (name.IsEmpty())
        return nullptr;
    // A found model gets one more reference and a loaded one arrives with its first, so the caller
    // owes one Release either way.
    if (ObjectModel *model = SearchObjectModel(name)) {
        model->AddRef();
        return model;
    }
    ObjectModel *model = LoadObjectModel(name, profile);
    if (model == nullptr)
        Log::WarningF(LogCategory::kNone, "Cannot load object model '%s'", name.GetBuffer());
    return model;
}

ObjectModel *ObjectModelFactory::LoadObjectModel(String const &name, String const &)
{
    Kernel *kernel = Kernel::GetInstance();
    // A running kernel is a precondition here: the pointer is used without a null test.
    if (kernel->WillShutdown() || kernel->IsShuttingDown()) {
        Log::Warning(LogCategory::kLoadSave, "Cancelled model loading because engine will shutdown");
        return nullptr;
    }
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::kNone, "Trying to load a model with an empty name");
        return nullptr;
    }
    // A stored name never leads out of the game's folders.
    if (!ResourceFactory::IsSafeResourceName(name))
        return nullptr;
    String const path = GetObjectModelFilePath(name);
    // Its records would be refused: the file is not even opened.
    if (ObjectRecord::IsAtNestedFileBound()) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Model file '%s' not read: files of object records read inside one another too deep",
                      path.GetBuffer());
        return nullptr;
    }
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return nullptr;
    // The model is listed under its name before its content is read. A lookup of the same name
    // during the read then finds it instead of opening the file again.
    ObjectModel *model = CreateObjectModel(Object::kTypeDummy, name);
    if (model == nullptr)
        return nullptr;
    bool const loaded = model->Load(file, false);
    file.Close();
    // A model that fails to read is not kept as if it had been read.
    if (!loaded) {
        Log::WarningF(LogCategory::kLoadSave, "Model file '%s' could not be read",
                      file.GetFilePath().GetBuffer());
        // Takes the half-read model off the list again, so the next request for the name tries the
        // file anew.
        model->Release();
        return nullptr;
    }
    return model;
}

ObjectModel *ObjectModelFactory::CreateObjectModel(uint32_t kinds, String const &name)
{
    return NewListedModel(kinds, name, false);
}

// Listed like other models, but its dummy default object is made only when someone asks for it.
ObjectModel *ObjectModelFactory::CreateStandInObjectModel(String const &name)
{
    return NewListedModel(Object::kTypeDummy, name, true);
}

ObjectModel *ObjectModelFactory::NewListedModel(uint32_t kinds, String const &name, bool deferDefaultObject)
{
    ObjectModel *model = nullptr;
    if (Memory::New(model) == nullptr) {
        Log::Warning(LogCategory::kNone, "Cannot allocate memory for a model object");
        return nullptr;
    }
    // Named before it is listed: it goes in once, under its own name.
    model->sName = name;
    if (deferDefaultObject)
        model->DeferDefaultObject(kinds);
    // A deferred object cannot fail at this point, so only the immediate kind is made and tested
    // before the model is listed.
    if ((!deferDefaultObject && !model->CreateDefaultObject(kinds)) || !RegisterObjectModel(model)) {
        model->Release();
        return nullptr;
    }
    return model;
}

// A null source gives a plain dummy model without a name. Otherwise the clone shares the source's
// name and is chained with it by slot, so a source listed earlier is still the one a search finds.
ObjectModel *ObjectModelFactory::CloneObjectModel(ObjectModel const *source)
{
    ObjectModel *model = CreateObjectModel(Object::kTypeDummy);
    if (model == nullptr || source == nullptr)
        return model;
    model->bReady = source->bReady;
    model->iModelWord = source->iModelWord;
    model->SetName(source->sName);
    // Asking the source makes its deferred default object if need be. The clone's own object
    // exists already, as CreateObjectModel would have failed without it.
    if (Object const *from = source->GetDefaultObject())
        model->pDefaultObject->Copy(*from, false);
    return model;
}

bool ObjectModelFactory::RegisterObjectModel(ObjectModel *model)
{
    if (model == nullptr || IsListed(model))
        return false;
    uint32_t const slot = aModels.GetCount();
    if (aModels.AddDoubling(model) == Array<ObjectModel *>::kInvalidIndex)
        return false;
    // Must be set before LinkName, which places the model in its name's chain by this slot.
    model->iListSlot = slot;
    // Without memory for the name's entry the listing is undone, so a model is not left listed by
    // a failed call.
    if (!LinkName(model)) {
        aModels.RemoveLast();
        model->iListSlot = ObjectModel::kNotListed;
        return false;
    }
    model->SetReady(true);
    return true;
}

bool ObjectModelFactory::AddObjectModel(ObjectModel *model)
{
    // Stricter than RegisterObjectModel: a name that is already taken is refused. The factory then
    // keeps a reference of its own until it is destroyed.
    if (model == nullptr || SearchObjectModel(model->GetName()) != nullptr || !RegisterObjectModel(model))
        return false;
    model->AddRef();
    aHeldModels.Add(model);
    return true;
}

void ObjectModelFactory::RemoveObjectModel(ObjectModel *model)
{
    if (model == nullptr || !IsListed(model))
        return;
    UnlinkName(model);
    // The slot is emptied rather than closed up, so that the other models keep their stored slots.
    aModels[model->iListSlot] = nullptr;
    model->iListSlot = ObjectModel::kNotListed;
    ++iHoles;
    // Holes at the end go at once; the others once they are as many as the
    // models, so that each removal moves one model at most, on average.
    while (!aModels.IsEmpty() && aModels.GetLast() == nullptr) {
        aModels.RemoveLast();
        --iHoles;
    }
    // With 10 slots and the last one in use, five holes are left alone (10 is not above 10) and
    // the sixth (12) triggers the compaction, which has four models to keep.
    if (iHoles * 2 > aModels.GetCount())
        Compact();
}

void ObjectModelFactory::RenameObjectModel(ObjectModel *model, String const &name)
{
    // The order is fixed: the chain of the old name can only be found while sName still holds it,
    // and the new one only once it has changed.
    UnlinkName(model);
    model->sName = name;
    // Without memory for the entry the model stays listed, found by no
    // name, as one that is not listed would be.
    LinkName(model);
}

void ObjectModelFactory::DumpContent() const
{
    static constexpr char kLine[] = "============================================================";
    Log::Message(LogCategory::kNone, kLine);
    Log::Message(LogCategory::kNone, "Dumping Object Model Factory :");
    Log::Message(LogCategory::kNone, kLine);
    // Closes the holes first: the loop below uses each entry without a null test, and the printed
    // numbers then run without gaps.
    Compact();
    for (uint32_t i = 0; i < aModels.GetCount(); ++i)
        Log::MessageF(LogCategory::kNone, "    [%.3d] '%s' (ref:%d)", int(i),
                      aModels[i]->GetName().IsEmpty() ? "Unknown" : aModels[i]->GetName().GetBuffer(),
                      aModels[i]->GetRefCount());
    Log::Message(LogCategory::kNone, kLine);
}

} // namespace Tovarin::EngineCore
