/*
 * Maps a resource's name to the paths it is loaded from and saved to, and opens those files with
 * their signature and version checked or written. The name is split at its last "/" into a pack
 * prefix and a short name, and the factory supplies the root, the kind's folder and the extension.
 * Loading goes from path to open file to header, and each step stops the ones after it when it
 * fails. The signature kind found by a load is kept in the resource and written back by a later
 * save.
 */
#include "files/Resource.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"

namespace Tovarin::EngineCore {

namespace {

// Saves reserve this much buffer up front: resource files are written whole.
constexpr uint32_t kSaveBufferSize = 0x100000;

// Any value other than the NcP and NcI kinds gives "NcX", so a save always has a signature that
// CheckHeader accepts.
char const *GetSignature(unsigned char headerKind)
{
    switch (headerKind) {
    case Resource::kHeaderNcP:
        return "NcP";
    case Resource::kHeaderNcI:
        return "NcI";
    default:
        return "NcX";
    }
}

} // namespace

Resource::~Resource()
{
    // Script handles name resources without holding a reference.
    AIStack::ForgetTemporaryHandlesOnDestroyed(this);
    ResourceFactory *factory = GetFactory();
    if (factory != nullptr) {
        // The flag chooses which of the factory's two removals runs, so it must still match the
        // way the resource is registered when it is destroyed.
        if (IsPersistant())
            factory->RemovePersistantResourceIfSame(this);
        else
            factory->RemoveTemporaryResource(this);
    }
}

ResourceFactory *Resource::GetFactory() { return Kernel::GetInstance()->GetResourceFactory(); }

String const &Resource::GetDataProfileName() const
{
    return Kernel::GetInstance()->GetStartupDataProfileName();
}

// The base kind refers to no other resources, so it appends nothing and answers false.
bool Resource::SearchReferencedResources(Type, ResourceRefList &, bool, bool) const { return false; }

String Resource::ExtractPackName(bool noSlash) const
{
    int slash = sName.FindLast('/');
    if (slash < 0)
        return String();
    // For "A/B/wall" the last slash is at index 3: the result is "A/B/", or "A/B" with noSlash.
    return sName.Left(uint32_t(slash) + (noSlash ? 0 : 1));
}

String Resource::GetNameForSaveInPack() const
{
    return Kernel::GetInstance()->StripPackName(GetNameForSave());
}

String Resource::GetNameForSaveIn(Resource const &owner) const
{
    String const pack = owner.ExtractPackName(false);
    // With an owner named "A/m", "A/wall" becomes "wall" and "A/B/wall" becomes "B/wall", while
    // "C/wall" keeps its whole name because the owner's prefix is not its own.
    if (pack.IsEmpty() || !sName.BeginsBy(pack))
        return sName;
    return sName.Mid(pack.GetLength(), sName.GetLength() - pack.GetLength());
}

String Resource::ExtractRealName() const
{
    int slash = sName.FindLast('/');
    if (slash < 0)
        return sName;
    return sName.Mid(uint32_t(slash) + 1, sName.GetLength() - uint32_t(slash) - 1);
}

void Resource::GetKindFolderAndExtension(char const *extension, String &folder, String &ext) const
{
    ResourceFactory *factory = GetFactory();
    folder = factory->GetDirectory(eType);
    // Only null selects the kind's default. An empty extension is taken as given, and the load
    // path then ends in a bare dot.
    if (extension != nullptr)
        ext = extension;
    else
        ext = factory->GetExtension(eType, 0);
}

String Resource::GetFilePathForLoad(char const *extension, bool ignoreAlternativeWorkPath)
{
    Kernel *kernel = Kernel::GetInstance();
    String pack = ExtractPackName(false);
    String shortName = ExtractRealName();
    // A name ending in "/" has nothing after the slash, so the whole name stands in.
    if (shortName.IsEmpty())
        shortName = sName;

    String folder, ext;
    GetKindFolderAndExtension(extension, folder, ext);

    // The root and kind folder go between the pack prefix and the short name: "A/wall" becomes
    // "A/", root, folder, then "wall" and the extension.
    String tail = pack;
    tail += GetFactory()->GetRootDirectory();
    tail += folder;
    tail += shortName;
    tail += '.';
    tail += ext;

    if (kernel->HasAlternativeWorkPath() && !ignoreAlternativeWorkPath) {
        String candidate = kernel->GetAlternativeWorkPath();
        candidate += tail;
        // The alternative path wins only if the file exists or its CRC is nonzero. Otherwise the
        // work path is returned without an existence test, and a missing file shows up when it is
        // opened.
        if (FileUtils::FileExists(candidate) || File::GetCRC(candidate) != 0)
            return candidate;
    }
    String path = kernel->GetWorkPath();
    path += tail;
    return path;
}

String Resource::GetFilePathForSave()
{
    String folder, ext;
    GetKindFolderAndExtension(nullptr, folder, ext);
    String path = Kernel::GetInstance()->GetWorkPath();
    path += GetFactory()->GetRootDirectory();
    path += folder;
    path += GetNameForSave();
    path += '.';
    path += ext;
    return path;
}

bool Resource::OpenForLoad(File &file, bool binary, char const *extension, bool ignoreAlternativeWorkPath)
{
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    String path = GetFilePathForLoad(extension, ignoreAlternativeWorkPath);
    bool stream = eType == kTypeMovie;
    if (!file.OpenForLoad(path.GetBuffer(), binary, "", false, nullptr, stream)) {
        Log::WarningF(LogCategory::kLoadSave, "Cannot open resource file '%s' for load", path.GetBuffer());
        return false;
    }
    // An empty file has no header to read, so it counts as a failed load. It is closed here,
    // without a warning.
    if (file.GetLength() == 0) {
        file.Close();
        return false;
    }
    return true;
}

bool Resource::CheckHeader(File &file, unsigned char &version, unsigned char maxVersion)
{
    String signature;
    file.GetSecureString(signature, 0xFFFFFFFF);
    // The kind is stored before the version is tested, so a file refused as too new has still
    // changed it.
    if (signature == "NcX")
        iHeaderKind = kHeaderNcX;
    else if (signature == "NcI")
        iHeaderKind = kHeaderNcI;
    else if (signature == "NcP")
        iHeaderKind = kHeaderNcP;
    else {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load corrupted resource file '%s'",
                      sName.GetBuffer());
        return false;
    }
    file >> version;
    // A newer body would be read with older rules and come out wrong: the
    // load stops here instead.
    if (version > maxVersion) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Trying to load resource file '%s' which has been saved in a more recent format",
                      sName.GetBuffer());
        return false;
    }
    return true;
}

bool Resource::OpenForLoadAndCheckHeader(File &file, unsigned char &version, unsigned char maxVersion)
{
    if (!OpenForLoad(file, true, nullptr, false))
        return false;
    return CheckHeader(file, version, maxVersion);
}

bool Resource::OpenForSave(File &file, bool binary, String const &path)
{
    if (sName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if (!CanBeSaved()) {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    String target = path.IsEmpty() ? GetFilePathForSave() : path;
    return file.OpenForSave(target.GetBuffer(), binary, kSaveBufferSize);
}

bool Resource::OpenForSaveAndSaveHeader(File &file, unsigned char version, String const &path)
{
    if (!OpenForSave(file, true, path))
        return false;
    // The order must match what CheckHeader reads: signature, then version. The body follows from
    // the caller, in the file left open.
    file << String(GetSignature(iHeaderKind)) << version;
    return true;
}

} // namespace Tovarin::EngineCore
