#include "object/ObjectRecord.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/StringHashTable.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectAttributes.h"
#include "object/controllers/AnimController.h"
#include "object/controllers/DYNController.h"
#include "object/controllers/NAVController.h"
#include "object/controllers/SoundController.h"

namespace Tovarin::EngineCore {

// ---------------------------------------------------------------------------
// Shared helpers

String ObjectRecord::NameForSave(String const &name)
{
    uint32_t const markerLength = sizeof(kImportMarker) - 1;
    String const unmarked =
        name.BeginsBy(String(kImportMarker)) ? name.Mid(markerLength, name.GetLength() - markerLength) : name;
    return Kernel::GetInstance()->StripPackName(unmarked);
}

ObjectRecord::ReadSection::ReadSection(File &file) : rFile(file)
{
    if (file.HasError())
        return;
    uint32_t const start = file.GetOffset();
    file.BeginReadSection();
    if (file.HasError()) {
        file.EndReadSection();
        return;
    }
    iSize = file.GetCurrentSectionSize();
    iEnd = start + sizeof(uint32_t) + iSize;
    bOpen = true;
}

uint32_t ObjectRecord::ReadSection::GetBytesLeft() const
{
    uint32_t const offset = rFile.GetOffset();
    return bOpen && offset < iEnd ? iEnd - offset : 0;
}

bool ObjectRecord::ReadSection::CheckInside(char const *what)
{
    if (!bOpen || rFile.HasError())
        return false;
    if (rFile.GetOffset() > iEnd) {
        rFile.MarkReadError(what);
        return false;
    }
    return true;
}

bool ObjectRecord::ReadSection::Close()
{
    if (!bOpen)
        return false;
    bool const inside = CheckInside("a record runs past its section");
    rFile.EndReadSection();
    bOpen = false;
    return inside;
}

bool ObjectRecord::CountFits(File &file, ReadSection const &section, uint32_t count, uint32_t entrySize,
                             char const *what)
{
    if (uint64_t(count) * entrySize <= section.GetBytesLeft())
        return true;
    file.MarkReadError(what);
    return false;
}

void ObjectRecord::WriteResourceList(File &file, Array<ResourceRef> const &list)
{
    file.BeginWriteSection();
    file << list.GetCount();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        file << static_cast<unsigned char>(list[i].GetType()) << NameForSave(list[i].GetName());
    file.EndWriteSection();
}

bool ObjectRecord::ReadResourceList(File &file, Array<ResourceRef> &out)
{
    ReadSection section(file);
    if (!section.IsOpen())
        return false;
    uint32_t count = 0;
    file >> count;
    // Each entry holds at least its type byte and its name's length.
    if (!CountFits(file, section, count, 5, "a resource count larger than its list"))
        return false;
    uint32_t const before = out.GetCount();
    out.Reserve(count);
    bool inside = true;
    for (uint32_t i = 0; i < count && inside; ++i) {
        unsigned char type = 0;
        String name;
        file >> type >> name;
        inside = section.CheckInside("a resource list runs past its section");
        if (inside)
            out.Add(ResourceRef(type, name));
    }
    // An entry listed twice, or already in the list, is kept where it came
    // first.
    if (!RemoveRepeats(out, before, CompareResourceRefs, [](ResourceRef &) {})) {
        out.RemoveAt(before, out.GetCount() - before);
        file.MarkReadError("no memory for a resource list");
        return false;
    }
    return inside && section.Close();
}

int ObjectRecord::CompareResourceRefs(ResourceRef const &a, ResourceRef const &b)
{
    if (a.GetType() != b.GetType())
        return a.GetType() < b.GetType() ? -1 : 1;
    return StringKeyOrder::Compare(a.GetName(), b.GetName());
}

namespace {

thread_local uint64_t tRepeatComparisons = 0;

} // namespace

void ObjectRecord::NoteRepeatComparisons(uint64_t count) { tRepeatComparisons += count; }

uint64_t ObjectRecord::GetRepeatComparisons() { return tRepeatComparisons; }

String ObjectRecord::FilePathOf(String const &name, String const &folder, char const *extension)
{
    String path = Kernel::GetInstance()->GetWorkPath();
    path += name.TrimAfterLastSlash(false, true);
    path += folder;
    int const slash = name.FindLast('/');
    path += slash < 0 ? name : name.Mid(uint32_t(slash + 1), name.GetLength() - uint32_t(slash + 1));
    path += extension;
    return path;
}

// ---------------------------------------------------------------------------
// The object record

namespace {

// Records of this version and below stored a kind number, not kind bits.
constexpr unsigned char kObjectRecordLastKindNumberVersion = 7;
constexpr uint32_t kObjectRecordKindOfNumber[] = {Object::kTypeDummy, Object::kTypeCamera, Object::kTypeShape,
                                                  Object::kTypeGroup, Object::kTypeDummy,  Object::kTypeLight,
                                                  Object::kTypeSfx,   Object::kTypeSensor};
// Until this version the transform's "translation affected by the parent"
// options followed the inheritance options.
constexpr unsigned char kObjectRecordFirstVersionWithTranslationOptions = 20;
constexpr float kObjectRecordClippingMargin = 5.0f;
constexpr uint32_t kObjectRecordControllerBits =
    Object::kConfigHasAIController | Object::kConfigHasAnimController | Object::kConfigHasNAVController |
    Object::kConfigHasDYNController | Object::kConfigHasSoundController;

// Where the records being read or written on this thread stand: the file
// of the innermost one, how deep records nest in that file, and how many
// files are open one inside another.
struct ObjectRecordNesting
{
    File const *pFile = nullptr;
    uint32_t iDepth = 0;
    uint32_t iFiles = 0;
};

thread_local ObjectRecordNesting tObjectRecordNesting;

// One record being read or written, held for that read: a record in another
// file than the enclosing one starts that file's count afresh, and the
// enclosing count comes back when the record is done.
class ObjectRecordNestingGuard
{
public:
    explicit ObjectRecordNestingGuard(File const &file) : oOuter(tObjectRecordNesting)
    {
        if (oOuter.pFile == &file)
            ++tObjectRecordNesting.iDepth;
        else
            tObjectRecordNesting = ObjectRecordNesting{&file, 1, oOuter.iFiles + 1};
    }
    ~ObjectRecordNestingGuard() { tObjectRecordNesting = oOuter; }
    ObjectRecordNestingGuard(ObjectRecordNestingGuard const &) = delete;
    ObjectRecordNestingGuard &operator=(ObjectRecordNestingGuard const &) = delete;
    bool IsTooDeep() const { return tObjectRecordNesting.iDepth > ObjectRecord::kMaxNesting; }
    bool IsInTooManyFiles() const { return tObjectRecordNesting.iFiles > ObjectRecord::kMaxNestedFiles; }

private:
    ObjectRecordNesting const oOuter;
};

} // namespace

bool ObjectRecord::IsAtNestedFileBound() { return tObjectRecordNesting.iFiles >= kMaxNestedFiles; }

bool Object::LoadHeader(File &file, FileHeader &header)
{
    file >> header.iType >> header.iVersion >> header.iReserved8 >> header.iReserved16;
    if (header.iVersion <= kObjectRecordLastKindNumberVersion &&
        header.iType < sizeof(kObjectRecordKindOfNumber) / sizeof(kObjectRecordKindOfNumber[0]))
        header.iType = kObjectRecordKindOfNumber[header.iType];
    return !file.HasError();
}

bool Object::Load(File &file)
{
    FileHeader header;
    if (!LoadHeader(file, header))
        return false;
    DestroyAttributes(kTypeAll, false);
    CreateAttributes(header.iType, false);
    return Load(file, header.iVersion);
}

Object *Object::CreateFromRecord(File &file)
{
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(kTypeDummy, 0);
    if (object == nullptr)
        return nullptr;
    FileHeader header;
    if (object->LoadHeader(file, header)) {
        object->DestroyAttributes(kTypeAll, false);
        object->CreateAttributes(header.iType, false);
        object->Load(file, header.iVersion);
    }
    return object;
}

bool Object::Load(File &file, unsigned char version)
{
    ObjectRecordNestingGuard nesting(file);
    if (nesting.IsTooDeep()) {
        file.MarkReadError("object records nested too deep");
        return false;
    }
    if (nesting.IsInTooManyFiles()) {
        file.MarkReadError("files of object records read inside one another too deep");
        return false;
    }
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
    RemoveAllLinkedResources();

    uint32_t config = 0;
    file >> iID >> config;
    // The controller bits come back with the controllers read below; the
    // parent bit with the group that takes the object in.
    iConfig = config & ~(kConfigHasParent | kObjectRecordControllerBits);
    if (version <= 16) {
        String oldName;
        file >> oldName;
    }
    if (version >= 21) {
        file >> fDistanceAutoActivationThresholdIn;
        fDistanceAutoActivationThresholdOut = fDistanceAutoActivationThresholdIn;
    }
    if (version >= 22) {
        file >> fDistanceClippingThresholdIn;
        if (version >= 26) {
            file >> fDistanceClippingThresholdOut >> fDistanceClippingFadeTime;
            if (fDistanceClippingThresholdOut < fDistanceClippingThresholdIn)
                fDistanceClippingThresholdOut = fDistanceClippingThresholdIn + kObjectRecordClippingMargin;
        } else {
            fDistanceClippingThresholdOut = fDistanceClippingThresholdIn + kObjectRecordClippingMargin;
        }
    }
    if (version >= 10) {
        uint32_t flags = 0;
        file >> flags;
        // The parent link is made again by the group that takes the object;
        // the out-of-date bit changes only through the transform.
        uint32_t const kept = Transform::kFlagHasParent | Transform::kFlagOutOfDate;
        oTransform.iFlags = (flags & ~kept) | (oTransform.iFlags & kept);
        oTransform.Invalidate();
        if (version < kObjectRecordFirstVersionWithTranslationOptions) {
            oTransform.SetTranslationAffectedByParentRotation(oTransform.InheritsRotation());
            oTransform.SetTranslationAffectedByParentScale(oTransform.InheritsScale());
        }
    }
    file >> oTransform.vTranslation >> oTransform.qRotation >> oTransform.vScale;
    if (version >= 35)
        file >> oTransform.vShear;
    oTransform.RefreshHasFlags();

    String modelName;
    file >> modelName;
    if (file.HasError())
        return false;
    ObjectModel *model = nullptr;
    if (!modelName.IsEmpty()) {
        Kernel *kernel = Kernel::GetInstance();
        String fullName = kernel->GetPackName();
        fullName += modelName;
        ObjectModelFactory *factory = kernel->GetObjectModelFactory();
        if (factory != nullptr) {
            model = factory->GetObjectModel(fullName, String());
            if (model == nullptr && kernel->GetMode() != 0) {
                // Keeps the link, so that saving the object writes it back.
                // A model left unread for the bound on files read inside one
                // another is kept unlisted: a later read from less deep
                // finds its file, not an empty stand-in.
                if (ObjectRecord::IsAtNestedFileBound()) {
                    Memory::New(model, fullName, kTypeDummy);
                } else {
                    model = factory->CreateStandInObjectModel(fullName);
                }
            }
        }
    }
    SetModel(model);
    if (model != nullptr)
        model->Release();

    {
        ObjectRecord::ReadSection editionData(file);
        if (!editionData.Close())
            return false;
    }
    if (!LoadControllers(file, version, config)) {
        // What follows cannot be found; the enclosing section resumes after
        // the record and the object keeps what was read.
        oTransform.Invalidate();
        InvalidateChildTransforms();
        return !file.HasError();
    }
    oTransform.Invalidate();
    InvalidateChildTransforms();
    for (ObjectAttributes *attributes : aAttributes)
        if (attributes != nullptr)
            attributes->Load(file, version);
    if (file.HasError())
        return false;
    LoadLinkedResources(file, version);
    return !file.HasError();
}

bool Object::LoadControllers(File &file, unsigned char version, uint32_t storedConfig)
{
    if ((storedConfig & kConfigHasAIController) != 0) {
        if (!CreateAIController()) {
            Log::WarningF(LogCategory::kLoadSave, "Unable to create AIController when loading object '%s'",
                          "");
            return false;
        }
        if (!pAIController->Load(file))
            return false;
        if (pAIController->GetAIInstanceCount() == 0)
            DestroyAIController();
    }
    if ((storedConfig & kConfigHasAnimController) != 0) {
        if (!CreateAnimController()) {
            Log::WarningF(LogCategory::kLoadSave, "Unable to create AnimController when loading object '%s'",
                          "");
            return false;
        }
        if (!pAnimController->Load(file, version))
            return false;
        // A controller without a bank has nothing to play.
        if (pAnimController->GetAnimBank() == nullptr)
            DestroyAnimController();
    }
    if ((storedConfig & kConfigHasNAVController) != 0) {
        if (!CreateNAVController()) {
            Log::WarningF(LogCategory::kLoadSave, "Unable to create NAVController when loading object '%s'",
                          "");
            return false;
        }
        if (!pNAVController->Load(file))
            return false;
    }
    if ((storedConfig & kConfigHasDYNController) != 0) {
        if (!CreateDYNController()) {
            Log::WarningF(LogCategory::kLoadSave, "Unable to create DYNController when loading object '%s'",
                          "");
            return false;
        }
        if (!pDYNController->Load(file, version))
            return false;
    }
    if ((storedConfig & kConfigHasSoundController) != 0) {
        if (!CreateSoundController()) {
            Log::WarningF(LogCategory::kLoadSave, "Unable to create SoundController when loading object '%s'",
                          "");
            return false;
        }
        if (!pSoundController->Load(file, version))
            return false;
        if (pSoundController->GetSoundBank() == nullptr)
            DestroySoundController();
    }
    return !file.HasError();
}

bool Object::LoadLinkedResources(File &file, unsigned char version)
{
    if (version <= 43)
        return true;
    Array<ResourceRef> list;
    if (!ObjectRecord::ReadResourceList(file, list))
        return false;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    if (factory == nullptr)
        return true;
    uint32_t const before = aLinkedResources.GetCount();
    aLinkedResources.Reserve(list.GetCount());
    // The list's loads see each folder as it was at their first look at it.
    File::SingleLookPerFolder const looks;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        String name = kernel->GetPackName();
        name += list[i].GetName();
        // The factory's reference becomes the list's.
        if (Resource *resource = factory->GetResource(list[i].GetType(), name, String(), false))
            if (aLinkedResources.Add(resource) == Array<Resource *>::kInvalidIndex)
                resource->Release();
    }
    // Two names that lead to one resource, or a resource linked already,
    // leave it listed once.
    auto const byAddress = [](Resource *a, Resource *b) { return a < b ? -1 : (b < a ? 1 : 0); };
    auto const release = [](Resource *resource) { resource->Release(); };
    if (!ObjectRecord::RemoveRepeats(aLinkedResources, before, byAddress, release)) {
        // Without memory to find the repeats the new ones are left out.
        while (aLinkedResources.GetCount() > before) {
            Resource *resource = aLinkedResources.GetLast();
            aLinkedResources.RemoveLast();
            resource->Release();
        }
    }
    return true;
}

bool Object::Save(File &file)
{
    // A group's record holds its sub-objects' records: what could not be
    // read back is not written.
    ObjectRecordNestingGuard nesting(file);
    if (nesting.IsTooDeep()) {
        Log::WarningF(LogCategory::kLoadSave, "Objects nested deeper than %u levels not saved to '%s'",
                      ObjectRecord::kMaxNesting, file.GetFilePath().GetBuffer());
        // The file is marked damaged, so that the save as a whole fails.
        file.MarkReadError("object records nested too deep");
        return false;
    }
    CheckIntegrity(true);
    file << iType << kRecordVersion << static_cast<unsigned char>(0) << static_cast<uint16_t>(0);
    // Controllers whose data has no writer yet hold none; their bits are
    // left out so that the record reads back whole.
    uint32_t const written = kConfigHasAIController | kConfigHasAnimController | kConfigHasNAVController |
                             kConfigHasDYNController | kConfigHasSoundController;
    file << iID << (iConfig & ~(kObjectRecordControllerBits & ~written));
    file << fDistanceAutoActivationThresholdIn << fDistanceClippingThresholdIn
         << fDistanceClippingThresholdOut << fDistanceClippingFadeTime;
    // Whether the cached values are current is no part of the pose: the bit
    // is left out so that equal objects write equal bytes.
    file << (oTransform.iFlags & ~Transform::kFlagOutOfDate) << oTransform.vTranslation
         << oTransform.qRotation << oTransform.vScale << oTransform.vShear;
    file << (pModel != nullptr ? ObjectRecord::NameForSave(pModel->GetName()) : String());
    // Edition data: none is kept at run time.
    file.BeginWriteSection();
    file.EndWriteSection();
    SaveControllers(file);
    for (ObjectAttributes *attributes : aAttributes)
        if (attributes != nullptr)
            attributes->Save(file);
    SaveLinkedResources(file);
    return !file.HasError();
}

bool Object::SaveControllers(File &file)
{
    if (pAIController != nullptr)
        pAIController->Save(file);
    if (pAnimController != nullptr)
        pAnimController->Save(file);
    if (pNAVController != nullptr)
        pNAVController->Save(file);
    if (pDYNController != nullptr)
        pDYNController->Save(file);
    if (pSoundController != nullptr)
        pSoundController->Save(file);
    return true;
}

bool Object::SaveLinkedResources(File &file)
{
    file.BeginWriteSection();
    file << aLinkedResources.GetCount();
    for (uint32_t i = 0; i < aLinkedResources.GetCount(); ++i) {
        Resource const *resource = aLinkedResources[i];
        file << static_cast<unsigned char>(resource->GetType())
             << ObjectRecord::NameForSave(resource->GetName());
    }
    file.EndWriteSection();
    return true;
}

} // namespace Tovarin::EngineCore
