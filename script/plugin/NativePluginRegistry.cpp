/*
 * Loads native plug-ins from their folders, connects them to the game and unloads them again. A
 * folder name passes a name check, its manifest is read and put through the certificate check, and
 * only then is the library opened and asked for its plug-in object. That object receives the
 * services its SDK version allows before the host registers it. The table of entries is the shared
 * state: lookups, events and closing all work from it. On unloading, the host has to forget the
 * plug-ins before their libraries close, because its pointers lead into library code and data.
 */
#include "script/plugin/NativePluginRegistry.h"

#include "files/CodeSigning.h"
#include "files/File.h"
#include "files/PakFile.h"
#include "files/XMLDoc.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/SystemUtils.h"

namespace Tovarin::EngineCore {

namespace {

using GetPluginFunction = KVRX::Plugin *(*)();

// Filter for SendEvent. A new event code has to be added here as well as to the enum, or SendEvent
// drops it silently.
bool IsEngineEvent(unsigned int code)
{
    switch (code) {
    case NativePluginRegistry::eEventGameStarted:
    case NativePluginRegistry::eEventGameStopping:
    case NativePluginRegistry::eEventGamePausing:
    case NativePluginRegistry::eEventGameResuming:
    case NativePluginRegistry::eEventFrameBegin:
    case NativePluginRegistry::eEventFrameEnd:
    case NativePluginRegistry::eEventRenderBegin:
    case NativePluginRegistry::eEventRenderEnd:
        return true;
    default:
        return false;
    }
}

bool LoadManifestDocument(String const &path, XMLDoc &document)
{
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), false))
        return false;
    String text;
    // Parse is given no length, so the file's bytes are first copied into a String, whose buffer
    // serves as C text.
    text.AddData(file.GetDataSize(), reinterpret_cast<char const *>(file.GetData()));
    return document.Parse(text.GetBuffer(), nullptr) != nullptr && !document.Error();
}

// The first `platform` of this platform's type without a `toolset`.
XMLNode *FindPlatform(XMLNode const *files)
{
    for (XMLNode *p = files->FirstChildElement("platform"); p != nullptr;
         p = p->NextSiblingElement("platform")) {
        char const *type = p->Attribute("type");
        // The null test comes first because an element may lack the attribute.
        if (type != nullptr && String(type) == NativePluginRegistry::kPlatformName &&
            p->Attribute("toolset") == nullptr)
            return p;
    }
    return nullptr;
}

// Searches only the one platform element that FindPlatform chose. If that element has no matching
// arch, the manifest is refused, even if a later platform element has one.
XMLNode *FindArchitecture(XMLNode const *platform)
{
    for (XMLNode *a = platform->FirstChildElement("arch"); a != nullptr; a = a->NextSiblingElement("arch")) {
        char const *type = a->Attribute("type");
        if (type != nullptr && String(type) == NativePluginRegistry::kArchitectureName)
            return a;
    }
    return nullptr;
}

// The certificate's base64 body, spaces removed, between the PEM marker
// lines.
String CertificateToPEM(String const &body)
{
    String pem(CodeSigning::kPEMBeginLine);
    pem += '\n';
    // Only the space character is dropped, so line breaks in the body are kept. A body of "AB CD"
    // becomes the line "ABCD" between the two markers.
    for (uint32_t i = 0; i < body.GetLength(); ++i)
        if (body.GetAt(i) != ' ')
            pem += body.GetAt(i);
    pem += '\n';
    pem += CodeSigning::kPEMEndLine;
    return pem;
}

// A plug-in without a certificate from a trusted root runs only when the
// player's configuration allows unsigned plug-ins, and the log says so.
bool AcceptUnsigned(String const &path)
{
    if (PakFile::UnsignedPluginsEnabled()) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Native plugin is not signed by a trusted certificate; it is loaded because unsigned "
                      "plugins are allowed : %s",
                      path.GetBuffer());
        return true;
    }
    Log::WarningF(LogCategory::kLoadSave,
                  "Refused native plugin that is not signed by a trusted certificate : %s", path.GetBuffer());
    return false;
}

// A missing certificate, an empty one and one that fails validation all end in AcceptUnsigned, so
// in these three cases the player's setting decides. Only the missing one gets a log line of its
// own here.
bool CheckCertificate(XMLNode const *plugin, String const &path)
{
    XMLNode const *certificate = plugin->FirstChildElement("certificate");
    if (certificate == nullptr) {
        Log::WarningF(LogCategory::kLoadSave, "No certificate found in native plugin manifest file : %s",
                      path.GetBuffer());
        return AcceptUnsigned(path);
    }
    String const &body = certificate->GetValue();
    if (body.IsEmpty())
        return AcceptUnsigned(path);
    if (!CodeSigning::ValidateCertificate(CertificateToPEM(body), true, PakFile::UnsignedPluginsEnabled()))
        return AcceptUnsigned(path);
    Log::MessageF(LogCategory::kLoadSave, "Valid certificate found in native plugin manifest file : %s",
                  path.GetBuffer());
    return true;
}

} // namespace

// Shared by all registries in the process. Both statics are constant-initialised, so
// AddStaticallyLinkedPlugin can already be called from another file's static initialisers.
NativePluginRegistry::StaticallyLinkedPlugin
    NativePluginRegistry::aStaticallyLinked[NativePluginRegistry::kMaxStaticallyLinkedPlugins] = {};
uint32_t NativePluginRegistry::iStaticallyLinkedCount = 0;

// No host is called here, so whatever still holds pointers to the plug-ins must have dropped them
// before the registry is destroyed.
NativePluginRegistry::~NativePluginRegistry() { CloseAll(false); }

bool NativePluginRegistry::RegisterAll(Array<String> const &folders, String const &pluginsDirectory,
                                       Host &host)
{
    Log::MessageF(LogCategory::kLoadSave, "Found %d statically linked native plugin",
                  int(iStaticallyLinkedCount));
    bool all = true;
    // The call stands to the left of && so that it still runs after an earlier failure: one bad
    // plug-in lowers the result but does not stop the others. Statically linked plug-ins go first,
    // so a folder whose name equals a registered identifier is then taken as registered already.
    for (uint32_t i = 0; i < iStaticallyLinkedCount; ++i)
        all = RegisterStaticallyLinkedAt(i, pluginsDirectory, host) && all;
    for (uint32_t i = 0; i < folders.GetCount(); ++i)
        all = Register(folders[i], pluginsDirectory, host) && all;
    return all;
}

bool NativePluginRegistry::Register(String const &folder, String const &pluginsDirectory, Host &host)
{
    if (hPlugins.Contains(folder))
        return true;
    // The name becomes part of a path below, so it is checked before the path is built.
    if (!IsSimpleName(folder)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Refused native plugin folder name that leaves the plugins folder : %s",
                      folder.GetBuffer());
        return false;
    }
    PluginInfo *info = nullptr;
    if (Memory::New(info) == nullptr)
        return false;
    // The entry goes into the table before anything is loaded into it. From here on, each failure
    // must leave through RemoveEntry, or IsRegistered would report a plug-in that never loaded.
    if (!hPlugins.Add(folder, info)) {
        Memory::Delete(info);
        return false;
    }

    // The folder name is appended directly, so pluginsDirectory must end in a separator. With
    // "/game/plugins/", folder "Foo" and library "libfoo.so", the paths are
    // "/game/plugins/Foo/Manifest.xml" and "/game/plugins/Foo/Contents/Linux/libfoo.so".
    String const root = pluginsDirectory + folder + "/";
    String const contents = root + kContentsFolderName;
    String library;
    // The order matters twice: the manifest check fills in `library`, which the second operand
    // needs, and opening a shared library runs its initialisers, so a refused manifest must stop
    // before that.
    if (!ParseAndValidateManifest(root + kManifestFileName, info->sName, library) ||
        !OpenLibrary(*info, contents + "/" + kPlatformName + "/" + library)) {
        RemoveEntry(folder);
        return false;
    }

    // The plug-in gets its contents directory and devices first, so they are in place when the
    // host registers it.
    HandOverServices(info->pPlugin, contents, host);
    if (!RegisterWithHost(info->pPlugin, info->sName, host)) {
        RemoveEntry(folder);
        return false;
    }
    Log::MessageF(LogCategory::kLoadSave, "Registered native plugin : %s", info->sName.GetBuffer());
    return true;
}

// Leaves cleanup to the caller: on failure the library may already be open in `info`, and Register
// then removes the whole entry. A missing entry point and one that returns null are treated alike.
bool NativePluginRegistry::OpenLibrary(PluginInfo &info, String const &libraryPath)
{
    if (!info.oLibrary.Open(libraryPath)) {
        Log::WarningF(LogCategory::kLoadSave, "Could not open native plugin file : %s",
                      libraryPath.GetBuffer());
        return false;
    }
    auto getPlugin = reinterpret_cast<GetPluginFunction>(info.oLibrary.GetSymbol(String(kEntryPointName)));
    info.pPlugin = getPlugin != nullptr ? getPlugin() : nullptr;
    if (info.pPlugin == nullptr) {
        Log::WarningF(LogCategory::kLoadSave, "Could not find valid entry point in native plugin file : %s",
                      libraryPath.GetBuffer());
        return false;
    }
    // A newer SDK version is only logged; the plug-in is still used.
    if (info.pPlugin->GetSDKVersion() > kSDKVersionNewest)
        Log::WarningF(LogCategory::kLoadSave,
                      "Native plugin file has been compiled with a more recent SDK version : %s",
                      libraryPath.GetBuffer());
    return true;
}

// Each setter is called only above its threshold, the threshold itself being excluded. Version
// 0x01090008 gets the Java VM but no device calls, 0x01090009 also gets the Direct3D and XAudio2
// calls, and 0x01090100 gets the NaCl instance too. The contents directory goes to every version.
void NativePluginRegistry::HandOverServices(KVRX::Plugin *plugin, String const &contents, Host &host)
{
    plugin->SetContentsDirectory(contents.GetBuffer());
    unsigned int const version = plugin->GetSDKVersion();
    if (version > kSDKVersionJavaVM)
        plugin->SetJavaVM(SystemUtils::GetJavaVM());
    if (version > kSDKVersionEngineEvents) {
        plugin->SetDirect3DDevice(host.GetDirect3DDevice());
        plugin->SetXAudio2(nullptr);
    }
    if (version > kSDKVersionNaCl)
        plugin->SetNaClModuleInstance(SystemUtils::GetNaClModuleInstance());
}

// Plug-in code runs here, so anything it throws is caught and counts as a
// failed registration.
bool NativePluginRegistry::RegisterWithHost(KVRX::Plugin *plugin, String const &name, Host &host)
{
    try {
        // The AI stack's answer is kept for later, so a plug-in above the sound threshold is
        // offered to the sound device even when the AI stack refused it. Success needs both.
        bool const registered = host.RegisterWithAIStack(plugin);
        if (plugin->GetSDKVersion() > kSDKVersionSoundDevice && !host.RegisterWithSoundDevice(plugin)) {
            Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s", name.GetBuffer());
            return false;
        }
        if (registered)
            return true;
    } catch (...) {
    }
    // Reached when the AI stack refused the plug-in and after a caught exception, so both log the
    // same warning.
    Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s", name.GetBuffer());
    return false;
}

bool NativePluginRegistry::RegisterStaticallyLinkedAt(uint32_t index, String const &pluginsDirectory,
                                                      Host &host)
{
    if (index >= iStaticallyLinkedCount)
        return false;
    StaticallyLinkedPlugin const &entry = aStaticallyLinked[index];
    // Gives the log calls below a printable string when the identifier is null.
    char const *identifier = entry.pIdentifier != nullptr ? entry.pIdentifier : "";
    if (entry.pIdentifier == nullptr) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Failed to register statically linked native plugin %d : no identifier found.",
                      int(index));
    } else if (entry.pPlugin == nullptr) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Failed to register statically linked native plugin %d (%s) : no instance found.",
                      int(index), identifier);
    }
    bool registered = false;
    // An incomplete entry skips this block and ends in the general warning at the bottom, after
    // the specific one above.
    if (entry.pIdentifier != nullptr && entry.pPlugin != nullptr) {
        try {
            if (entry.pPlugin->GetSDKVersion() > kSDKVersionNewest)
                Log::WarningF(LogCategory::kLoadSave,
                              "Statically linked native plugin file %d (%s) has been compiled with a more "
                              "recent SDK version",
                              int(index), identifier);
            HandOverServices(entry.pPlugin, pluginsDirectory + identifier + "/" + kContentsFolderName, host);
            registered = host.RegisterWithAIStack(entry.pPlugin);
        } catch (...) {
            registered = false;
        }
    }
    if (registered) {
        // The identifier takes the place of a folder name as the table key. Unlike Register, this
        // path adds the entry only after the host has accepted the plug-in.
        AddObject(String(identifier), entry.pPlugin);
        Log::MessageF(LogCategory::kLoadSave, "Registered statically linked native plugin %d (%s)",
                      int(index), identifier);
        return true;
    }
    Log::WarningF(LogCategory::kLoadSave, "Could not register statically linked native plugin %d (%s)",
                  int(index), identifier);
    return false;
}

// Makes an entry for a plug-in whose code is part of the program, so its oLibrary is never opened.
// An empty or already used name is refused, and a failed insertion frees the new entry.
bool NativePluginRegistry::AddObject(String const &name, KVRX::Plugin *plugin)
{
    if (name.IsEmpty() || hPlugins.Contains(name))
        return false;
    PluginInfo *info = nullptr;
    if (Memory::New(info) == nullptr)
        return false;
    info->pPlugin = plugin;
    info->sName = name;
    if (hPlugins.Add(name, info))
        return true;
    Memory::Delete(info);
    return false;
}

void NativePluginRegistry::UnregisterAll(Host &host)
{
    // While loading is forced the call does nothing, so the plug-ins outlive a game reset or stop.
    if (bForceAllLoaded)
        return;
    // The host lets go of the plug-ins before CloseAll, since closing a library can unmap the code
    // and objects it still points to.
    host.UnregisterAllFromSoundDevice();
    host.UnregisterAllFromAIStack();
    CloseAll(true);
}

bool NativePluginRegistry::ForceAllToBeLoaded(bool force, bool gameActive, Array<String> const &folders,
                                              String const &pluginsDirectory, Host &host)
{
    if (force == bForceAllLoaded)
        return bForceAllLoaded;
    if (force) {
        // If one registration fails the flag stays false, yet the plug-ins that did register
        // remain loaded. A later forced call then tries again, and Register returns at once for
        // the folders already present.
        bForceAllLoaded = RegisterAll(folders, pluginsDirectory, host);
    } else {
        // The flag must be cleared first, because UnregisterAll returns early while it is set.
        bForceAllLoaded = false;
        if (!gameActive)
            UnregisterAll(host);
    }
    return bForceAllLoaded;
}

void NativePluginRegistry::CloseAll(bool log)
{
    while (hPlugins.GetCount() != 0) {
        // The pointer is copied out before RemoveAt discards its slot. The name is logged before
        // the entry holding it is deleted.
        PluginInfo *info = *hPlugins.GetAt(0);
        hPlugins.RemoveAt(0);
        info->oLibrary.Close();
        if (log)
            Log::MessageF(LogCategory::kLoadSave, "Unregistered native plugin file : %s",
                          info->sName.GetBuffer());
        Memory::Delete(info);
    }
}

void NativePluginRegistry::SendEvent(unsigned int code) const
{
    // Codes outside the enum stop here, so a plug-in's OnEngineEvent sees only the known ones.
    if (!IsEngineEvent(code))
        return;
    for (uint32_t i = 0; i < hPlugins.GetCount(); ++i) {
        KVRX::Plugin *plugin = GetAt(i);
        // The threshold is exclusive: version 0x01090008 gets no events, 0x01090009 does.
        if (plugin != nullptr && plugin->GetSDKVersion() > kSDKVersionEngineEvents)
            plugin->OnEngineEvent(code, 0, nullptr);
    }
}

KVRX::Plugin *NativePluginRegistry::Get(String const &folder) const
{
    // The table returns the address of the stored pointer, or null for an unknown folder, hence
    // the double indirection.
    PluginInfo *const *info = hPlugins.Get(folder);
    return info != nullptr ? (*info)->pPlugin : nullptr;
}

// Follows manifest, plugin, files, platform and arch down to the library name. `name` and
// `library` are written only after every check has passed, so a failure leaves the caller's
// strings untouched.
bool NativePluginRegistry::ParseAndValidateManifest(String const &path, String &name, String &library)
{
    XMLDoc document;
    if (!LoadManifestDocument(path, document)) {
        Log::WarningF(LogCategory::kLoadSave, "Could not open or parse native plugin manifest file : %s",
                      path.GetBuffer());
        return false;
    }
    XMLNode *manifest = document.FirstChildElement("manifest");
    // Each step passes null on, so a missing element at any level ends in the one
    // malformed-manifest test below.
    XMLNode *plugin = manifest != nullptr ? manifest->FirstChildElement("plugin") : nullptr;
    char const *pluginName = plugin != nullptr ? plugin->Attribute("name") : nullptr;
    XMLNode *files = plugin != nullptr ? plugin->FirstChildElement("files") : nullptr;
    if (pluginName == nullptr || files == nullptr) {
        Log::WarningF(LogCategory::kLoadSave, "Malformed native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    XMLNode *platform = FindPlatform(files);
    if (platform == nullptr) {
        Log::WarningF(LogCategory::kLoadSave,
                      "No native library file found for this platform in native plugin manifest file : %s",
                      path.GetBuffer());
        return false;
    }
    XMLNode *architecture = FindArchitecture(platform);
    if (architecture == nullptr) {
        Log::WarningF(
            LogCategory::kLoadSave,
            "No native library file found for this architecture in native plugin manifest file : %s",
            path.GetBuffer());
        return false;
    }
    String const &file = architecture->GetValue();
    if (file.IsEmpty()) {
        Log::WarningF(
            LogCategory::kLoadSave,
            "Empty library file name for this platform/architecture in native plugin manifest file : %s",
            path.GetBuffer());
        return false;
    }
    // Register appends this name to the library folder's path, so it has to meet the same rule as
    // a folder name.
    if (!IsSimpleName(file)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Refused library file name that leaves its folder in native plugin manifest file : %s",
                      path.GetBuffer());
        return false;
    }
    // Comes last, so the certificate messages appear only for manifests that name a usable library
    // entry.
    if (!CheckCertificate(plugin, path))
        return false;
    library = file;
    name = pluginName;
    return true;
}

bool NativePluginRegistry::IsSimpleName(String const &name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return false;
    // The backslash is refused too, although Linux allows it in file names. "a/b" and "a\b" fail,
    // while "..foo" passes because only the exact names "." and ".." are excluded.
    return !name.Contains('/') && !name.Contains('\\');
}

// Only the two pointers are stored, so the plug-in and the identifier text must stay alive while
// the entry is in use. The 64 slots take indices 0 to 63; a 65th call returns false.
bool NativePluginRegistry::AddStaticallyLinkedPlugin(KVRX::Plugin *plugin, char const *identifier)
{
    if (iStaticallyLinkedCount >= kMaxStaticallyLinkedPlugins)
        return false;
    aStaticallyLinked[iStaticallyLinkedCount++] = {plugin, identifier};
    return true;
}

void NativePluginRegistry::RemoveEntry(String const &folder)
{
    PluginInfo **info = hPlugins.Get(folder);
    if (info == nullptr)
        return;
    // The pointer is saved before Remove, because `info` points into the table's own storage.
    PluginInfo *doomed = *info;
    hPlugins.Remove(folder);
    Memory::Delete(doomed);
}

} // namespace Tovarin::EngineCore

// Recorded for a host; the player itself never calls it.
extern "C" __attribute__((visibility("default"))) void
SetRegisterDynamicallyLinkedPluginCallback(void *callback)
{
    // Each call replaces the pointer from the one before. The cast to void below keeps compilers
    // from warning about a variable that is set but not used.
    static void *registerDynamicallyLinkedPluginCallback = nullptr;
    registerDynamicallyLinkedPluginCallback = callback;
    (void)registerDynamicallyLinkedPluginCallback;
}
