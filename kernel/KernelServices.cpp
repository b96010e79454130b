// The kernel's small services: client options and functions, the objects
// rebuilt after a lost graphics context, and the hooks through which the
// host provides caching, pack installation, URLs and networking.
#include "kernel/Kernel.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/GameFactory.h"
#include "object/ObjectModelFactory.h"
#include "renderer/Renderer.h"
#include "scene/SceneFactory.h"

namespace Tovarin::EngineCore {

namespace {

// BuildCompleteFileNameForCaching returns names with this prefix exactly as given, so a temporary
// name needs no extension and gets no folder in front.
char const *const kTemporaryCacheNamePrefix = "Tovarin@@Cache@@Temp";
// Five is one character, the dot and the three characters of kCacheExtensionLength, so the two
// constants must change together.
constexpr uint32_t kMinimalCacheNameLength = 5;
constexpr uint32_t kCacheExtensionLength = 3;

char const *const kCacheNotAvailable = "Cache system not available...";
char const *const kPackInstallNotAvailable = "Pack install system not available...";
char const *const kNetworkingNotAvailable = "Networking system not available...";

// A listed object keeps its one entry. Without memory for a new entry the
// object is not listed, as an array that could not grow left it before.
template <class T> void RegisterOnce(SlotList<T, ContextLossSlot> &list, T *object)
{
    // Null pointers are dropped here, so the registration methods need no check of their own and
    // registration puts no null entry in the lists given to the device.
    if (object != nullptr && !list.Contains(object))
        list.Append(object);
}

// "name.ext": at least one character, a dot and a three-character extension.
bool HasCacheNameForm(String const &name)
{
    uint32_t length = name.GetLength();
    // The length test must come first: the index is unsigned and would wrap for a name shorter
    // than four characters. For "a.kpx" the length is 5 and the index 5 - 3 - 1 = 1, which is the
    // dot.
    return length >= kMinimalCacheNameLength && name.GetAt(length - kCacheExtensionLength - 1) == '.';
}

// Takes the last three characters without looking for a dot, so the result is an extension only if
// HasCacheNameForm accepts the name. Lower case lets callers compare directly: "Photo.TGA" gives
// "tga".
String GetLowerExtension(String const &name)
{
    String extension = name.Right(kCacheExtensionLength);
    extension.ToLower();
    return extension;
}

// Cache names come from scripts and packs and become paths on disk: a name
// must not climb out of its folder.
bool LeavesItsFolder(String const &name)
{
    // Two dots count only as a whole path segment: "x/../y.tga" is refused while "a..b.tga"
    // passes. A backslash is refused wherever it stands, so the remaining tests need to look for
    // forward slashes only.
    return name.BeginsBy("/") || name.Contains('\\') || name == ".." || name.BeginsBy("../") ||
           name.Contains(String("/../")) || name.EndsBy("/..");
}

// Values of options whose names look like credentials stay out of the log.
bool LooksSecret(String const &name)
{
    // A word matches anywhere in the name, so "tokenCount" is hidden as well as "token". A new
    // kind of credential needs its word added here to stay out of the log.
    static char const *const kWords[] = {"password", "passwd", "pwd", "secret", "token", "cookie", "session"};
    for (char const *word : kWords)
        if (name.FindFirst(word, 0, String::kDefaultEnd, false) >= 0)
            return true;
    return false;
}

bool IsWebAddress(String const &url)
{
    // The comparison with 0 demands that the scheme opens the string. A scheme found further on
    // gives a larger position, and a missing one a negative result, and both are refused.
    return url.FindFirst("http://", 0, String::kDefaultEnd, false) == 0 ||
           url.FindFirst("https://", 0, String::kDefaultEnd, false) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Client options and functions

void Kernel::SetClientOption(String name, String value)
{
    // Setting an option needs a factory with at least one loaded game; before that the value is
    // dropped, not kept for later. GetClientOption has no such condition.
    if (pGameFactory == nullptr || pGameFactory->GetGameCount() == 0) {
        Log::Warning(LogCategory::kDebug, "Kernel::SetClientOption called while no game is loaded, ignored.");
        return;
    }
    Log::MessageF(LogCategory::kNone, "Client option: %s = %s", name.GetBuffer(),
                  LooksSecret(name) ? "(hidden)" : value.GetBuffer());
    hClientOptions.Add(name, value);
}

// Passes on the pointer from the table lookup without copying the string, so a caller should take
// its own copy before the options change. The cast is there because this method is const and the
// lookup is made on a non-const table.
String const *Kernel::GetClientOption(String name) const
{
    return const_cast<StringHashTable<String> &>(hClientOptions).Get(name);
}

bool Kernel::RegisterClientFunction(String const &name, KVRX::AIFunction const *function)
{
    // The table decides whether the name can be added; if it refuses, nothing is logged and the
    // caller gets false. Only the pointer is stored, so the function object must outlive its
    // registration.
    if (!hClientFunctions.Add(name, function))
        return false;
    Log::MessageF(LogCategory::kClientSystem, "Registered client function '%s'", name.GetBuffer());
    return true;
}

void Kernel::UnregisterClientFunction(String const &name) { hClientFunctions.Remove(name); }

KVRX::AIFunction const *Kernel::GetClientFunction(String const &name) const
{
    // The table stores pointers, so the lookup yields a pointer to a pointer. It is null for an
    // unknown name and must be tested before it is followed.
    KVRX::AIFunction const *const *function =
        const_cast<StringHashTable<KVRX::AIFunction const *> &>(hClientFunctions).Get(name);
    return function != nullptr ? *function : nullptr;
}

// ---------------------------------------------------------------------------
// Graphic context loss

void Kernel::RegisterAsSensibleToGraphicContextLoss(GFXVertexBuffer *buffer)
{
    // Vertex buffers, index buffers and textures each have their own list, because the device
    // takes them as three separate arrays. The overloads choose the list by the type of the
    // argument.
    RegisterOnce(aLossVertexBuffers, buffer);
}

void Kernel::RegisterAsSensibleToGraphicContextLoss(GFXIndexBuffer *buffer)
{
    RegisterOnce(aLossIndexBuffers, buffer);
}

void Kernel::RegisterAsSensibleToGraphicContextLoss(GFXTexture *texture)
{
    RegisterOnce(aLossTextures, texture);
}

// The lists hold plain pointers and do not own the objects. One that is destroyed while still
// listed would leave HandleGraphicContextLoss with a dangling pointer to hand to the device.
void Kernel::UnregisterAsSensibleToGraphicContextLoss(GFXVertexBuffer *buffer)
{
    aLossVertexBuffers.Remove(buffer);
}

void Kernel::UnregisterAsSensibleToGraphicContextLoss(GFXIndexBuffer *buffer)
{
    aLossIndexBuffers.Remove(buffer);
}

void Kernel::UnregisterAsSensibleToGraphicContextLoss(GFXTexture *texture) { aLossTextures.Remove(texture); }

// Returns a reference to the array behind the list, not a snapshot, so it should not be held
// across calls that register or unregister buffers.
Array<GFXVertexBuffer *> const &Kernel::GetVertexBuffersSensibleToGraphicContextLoss() const
{
    return aLossVertexBuffers.GetDense();
}

Array<GFXIndexBuffer *> const &Kernel::GetIndexBuffersSensibleToGraphicContextLoss() const
{
    return aLossIndexBuffers.GetDense();
}

Array<GFXTexture *> const &Kernel::GetTexturesSensibleToGraphicContextLoss() const
{
    return aLossTextures.GetDense();
}

bool Kernel::HandleGraphicContextLoss()
{
    // Having nothing to rebuild counts as success: without a device, or when its caps do not
    // report a system copy of textures, neither the renderer nor the device is called and the
    // result is still true.
    if (pGFXDevice == nullptr || !pGFXDevice->GetCaps().keepTextureSystemCopy)
        return true;
    Log::Message(LogCategory::kDebug, "Handling graphic context loss...");
    // The renderer goes first, and the three arrays are fetched only afterwards, so whatever it
    // registers or unregisters while handling the loss is already reflected in what the device
    // receives.
    if (Renderer *renderer = GetMainRenderer())
        renderer->HandleGraphicContextLoss();
    // The lists are handed over without the holes that objects destroyed
    // since the last change left.
    Array<GFXVertexBuffer *> &vertexBuffers = aLossVertexBuffers.GetDense();
    Array<GFXIndexBuffer *> &indexBuffers = aLossIndexBuffers.GetDense();
    Array<GFXTexture *> &textures = aLossTextures.GetDense();
    // Each count is passed beside the data of the same dense array. Nothing may change the lists
    // between fetching the arrays and this call, or count and data could stop matching the
    // registered objects.
    pGFXDevice->HandleGraphicContextLoss(vertexBuffers.GetCount(), vertexBuffers.GetData(),
                                         indexBuffers.GetCount(), indexBuffers.GetData(), textures.GetCount(),
                                         textures.GetData());
    return true;
}

// ---------------------------------------------------------------------------
// Cache

String Kernel::BuildCompleteFileNameForCaching(String const &name)
{
    // The checks run in a fixed order: temporary prefix, name form, folder, then extension. The
    // form must be settled before the extension is read, since GetLowerExtension simply cuts off
    // the last three characters.
    if (name.BeginsBy(kTemporaryCacheNamePrefix))
        return name;
    if (!HasCacheNameForm(name)) {
        Log::WarningF(LogCategory::kDebug,
                      "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'", name.GetBuffer());
        // The empty string is the signal for a refused name, which BuildValidCacheName turns into
        // false.
        return String();
    }
    if (LeavesItsFolder(name)) {
        Log::WarningF(LogCategory::kDebug, "Cache : invalid file name ( '%s' ) : it must stay in its folder",
                      name.GetBuffer());
        return String();
    }

    // The factories are reached through the instance, which is used without a null test, so the
    // kernel must exist before scene, model or resource names are resolved.
    Kernel *kernel = GetInstance();
    String extension = GetLowerExtension(name);
    String complete;
    // A pack name gets no root directory and is used as it stands.
    if (extension == "kpx")
        return name;
    // Only the comparison uses the lowered extension; the name keeps its own case, so "Town.SCN"
    // becomes the scene root followed by "Town.SCN". No separator is inserted, so the root must
    // bring its own. Without the factory the bare name is returned.
    if (extension == "scn") {
        if (kernel->pSceneFactory != nullptr)
            complete = kernel->pSceneFactory->GetRootDirectory();
        complete += name;
        return complete;
    }
    if (extension == "mdo") {
        if (kernel->pObjectModelFactory != nullptr)
            complete = kernel->pObjectModelFactory->GetRootDirectory();
        complete += name;
        return complete;
    }
    return kernel->BuildResourceCacheName(name, extension);
}

// The output is written in both cases: on failure it is left empty, so callers must test the
// result before passing the name to the host.
bool Kernel::BuildValidCacheName(String const &name, String &complete)
{
    complete = BuildCompleteFileNameForCaching(name);
    return !complete.IsEmpty();
}

void Kernel::AddCacheFile(String const &name, String const &url, String const &optionalHeader, bool stream)
{
    // A missing hook is passed over silently here, unlike in the pause, resume and status calls,
    // which log a warning.
    if (!oCacheAddFile.IsSet())
        return;
    String complete;
    if (!BuildValidCacheName(name, complete))
        return;
    // Streaming is granted only to movie files; for any other type the request is lowered to a
    // plain add, not refused. The test uses the name as given, since only its extension matters.
    bool streamed = stream && IsMovieFileName(name);
    oCacheAddFile.pCallback(complete, url, optionalHeader, streamed, oCacheAddFile.pUser);
}

void Kernel::PauseCacheFileReceive(String const &name)
{
    // The hook is tested before the name, so without a cache system the only warning is about the
    // system and the name is not examined.
    if (!oCachePauseFileReceive.IsSet()) {
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
        return;
    }
    String complete;
    if (BuildValidCacheName(name, complete))
        oCachePauseFileReceive.pCallback(complete, oCachePauseFileReceive.pUser);
}

void Kernel::ResumeCacheFileReceive(String const &name)
{
    if (!oCacheResumeFileReceive.IsSet()) {
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
        return;
    }
    String complete;
    if (BuildValidCacheName(name, complete))
        oCacheResumeFileReceive.pCallback(complete, oCacheResumeFileReceive.pUser);
}

void Kernel::CancelCacheFileReceive(String const &name)
{
    // A status of 0.4 leads to deletion, while 1.0 leaves the finished file in place. The -1 that
    // stands for a missing status hook or a refused name is also below 1, so deletion is attempted
    // then too, and DeleteCacheFile makes its own checks.
    if (GetCacheFileStatus(name) < 1.0f)
        DeleteCacheFile(name);
}

// The kernel answers -1 itself when there is no hook or the name is refused; any other value comes
// straight from the host. CancelCacheFileReceive treats 1 as complete.
float Kernel::GetCacheFileStatus(String const &name)
{
    if (!oCacheGetFileStatus.IsSet()) {
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
        return -1.0f;
    }
    String complete;
    if (!BuildValidCacheName(name, complete))
        return -1.0f;
    return oCacheGetFileStatus.pCallback(complete, oCacheGetFileStatus.pUser);
}

// Sending has its own hook, separate from the receive status, but follows the same convention of
// -1 when the host could not be asked.
float Kernel::GetCacheFileSendStatus(String const &name)
{
    if (!oCacheGetFileSendStatus.IsSet()) {
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
        return -1.0f;
    }
    String complete;
    if (!BuildValidCacheName(name, complete))
        return -1.0f;
    return oCacheGetFileSendStatus.pCallback(complete, oCacheGetFileSendStatus.pUser);
}

// An empty result does not tell a missing hook or a refused name from a header the host itself
// returned empty.
String Kernel::GetCacheFileHeader(String const &name)
{
    if (!oCacheGetFileHeader.IsSet()) {
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
        return String();
    }
    String complete;
    if (!BuildValidCacheName(name, complete))
        return String();
    return oCacheGetFileHeader.pCallback(complete, oCacheGetFileHeader.pUser);
}

bool Kernel::CreateCacheFile(String const &name, Buffer const &content)
{
    String complete;
    // The hook is tested first, so without one the name is not built and no warning about its form
    // appears. False covers a missing hook, a refused name and a failure reported by the host.
    if (!oCacheCreateFile.IsSet() || !BuildValidCacheName(name, complete))
        return false;
    return oCacheCreateFile.pCallback(complete, content, oCacheCreateFile.pUser);
}

bool Kernel::DeleteCacheFile(String const &name)
{
    String complete;
    if (!oCacheDeleteFile.IsSet() || !BuildValidCacheName(name, complete))
        return false;
    // The host receives the resolved name, the same one AddCacheFile gave it, so both calls refer
    // to the same entry.
    return oCacheDeleteFile.pCallback(complete, oCacheDeleteFile.pUser);
}

bool Kernel::SendCacheFile(String const &name, String const &url)
{
    String complete;
    if (!oCacheSendFile.IsSet() || !BuildValidCacheName(name, complete))
        return false;
    return oCacheSendFile.pCallback(complete, url, oCacheSendFile.pUser);
}

void Kernel::ClearCache()
{
    if (oCacheClear.IsSet())
        oCacheClear.pCallback(oCacheClear.pUser);
}

bool Kernel::GetCacheFileProperty(String const &name, FileProperty property, float &value)
{
    // Here a temporary name must have the extension form as well, although
    // BuildCompleteFileNameForCaching would accept it without one. On every false return from this
    // method the caller's value is left untouched.
    if (!HasCacheNameForm(name)) {
        Log::WarningF(LogCategory::kDebug,
                      "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'", name.GetBuffer());
        return false;
    }
    switch (property) {
    case kFilePropertyWidth:
    case kFilePropertyHeight:
        return GetInstance()->GetCacheImageProperty(name, property, value);
    // The size comes from opening the resolved file, so it needs no cache hook, but the file must
    // already be there to be opened.
    case kFilePropertySize: {
        String complete;
        if (!BuildValidCacheName(name, complete))
            return false;
        File file;
        if (!file.OpenForLoad(complete.GetBuffer(), true))
            return false;
        // A float holds whole numbers exactly only up to 16,777,216, so the length of a larger
        // file may come back rounded.
        value = float(file.GetLength());
        file.Close();
        return true;
    }
    default:
        return false;
    }
}

// Names of resource files live under the resource root, in the folder of
// their type; names of unknown types stay as they are.
String Kernel::BuildResourceCacheName(String const &name, String const &extension) const
{
    // Without the factory there is neither a type nor a root to look up, so the name is returned
    // without a folder.
    if (pResourceFactory == nullptr)
        return name;
    Resource::Type type = pResourceFactory->GetResourceTypeFromExtension(extension);
    if (type == Resource::kTypeNone)
        return name;
    // The path is root, type folder and name joined directly, so both directories must end with
    // their own separator.
    String complete = pResourceFactory->GetRootDirectory();
    complete += pResourceFactory->GetDirectory(type);
    complete += name;
    return complete;
}

bool Kernel::IsMovieFileName(String const &name) const
{
    // The form test guards the extension lookup: a name too short or without its dot is never a
    // movie. Without a resource factory no name counts as one, so AddCacheFile then never asks for
    // streaming.
    return pResourceFactory != nullptr && HasCacheNameForm(name) &&
           pResourceFactory->GetResourceTypeFromExtension(GetLowerExtension(name)) == Resource::kTypeMovie;
}

bool Kernel::GetCacheImageProperty(String const &name, FileProperty property, float &value) const
{
    String extension = GetLowerExtension(name);
    // Only these four formats have a header reader below; any other extension, such as "png",
    // fails before a path is built.
    if (extension != "tga" && extension != "jpg" && extension != "dds" && extension != "ddz")
        return false;
    // Unlike BuildResourceCacheName, this path starts at the work path, because the image readers
    // are given a file path directly.
    String path = sWorkPath;
    path += GetTextureFolder();
    path += name;
    uint32_t width = 0;
    uint32_t height = 0;
    // Receives the extra value that the TGA, DDS and DDZ readers deliver; it is not used. The JPG
    // reader has no such output.
    uint32_t third = 0;
    bool read = false;
    if (extension == "tga")
        read = ImageUtils::ReadHeaderInfosTGA(path.GetBuffer(), width, height, third);
    else if (extension == "jpg")
        read = ImageUtils::ReadHeaderInfosJPG(path.GetBuffer(), width, height);
    else if (extension == "dds")
        read = ImageUtils::ReadHeaderInfosDDS(path.GetBuffer(), width, height, third);
    else
        read = ImageUtils::ReadHeaderInfosDDZ(path.GetBuffer(), width, height, third);
    if (!read)
        return false;
    // GetCacheFileProperty passes only width or height, so everything that is not width is
    // answered with the height. A new image property needs its own case here.
    value = float(property == kFilePropertyWidth ? width : height);
    return true;
}

String Kernel::GetTextureFolder() const
{
    // With no factory the folder is empty and GetCacheImageProperty looks directly under the work
    // path.
    if (pResourceFactory == nullptr)
        return String();
    String folder = pResourceFactory->GetRootDirectory();
    folder += pResourceFactory->GetDirectory(Resource::kTypeTexture);
    return folder;
}

// ---------------------------------------------------------------------------
// Packs

void Kernel::Install(String const &packURI)
{
    if (!oCacheAddFile.IsSet()) {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return;
    }
    // A pack goes through the same hook as cache files, with its URI in the place of the url and
    // an empty name. AddCacheFile cannot be used for this, since it would refuse the empty name.
    oCacheAddFile.pCallback(String(), packURI, String(), false, oCacheAddFile.pUser);
}

// Only a status of 1 or more counts as installed; 0.99 does not, and neither does the 0 returned
// when no hook is set.
bool Kernel::IsInstalled(String const &packURI) { return GetInstallationStatus(packURI) >= 1.0f; }

// Shares the hook of GetCacheFileStatus but hands over the URI unchanged, without the name rules.
// A missing hook gives 0 here, not -1.
float Kernel::GetInstallationStatus(String const &packURI)
{
    if (!oCacheGetFileStatus.IsSet()) {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return 0.0f;
    }
    return oCacheGetFileStatus.pCallback(packURI, oCacheGetFileStatus.pUser);
}

bool Kernel::Launch(String const &packURI, String const &configURI)
{
    if (!oPackLaunch.IsSet()) {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return false;
    }
    return oPackLaunch.pCallback(packURI, configURI, oPackLaunch.pUser);
}

// ---------------------------------------------------------------------------
// Other host services

void Kernel::OpenURL(String const &url, String const &target)
{
    // The address is judged before the hook is looked at, so a refused one is reported as such
    // even when the host cannot open URLs at all.
    if (!IsWebAddress(url)) {
        Log::WarningF(LogCategory::kNone, "OpenURL refused '%s': only http and https addresses are opened",
                      url.GetBuffer());
        return;
    }
    if (!oOpenURL.IsSet()) {
        Log::Warning(LogCategory::kNone, "OpenURL system not available or did fail...");
        return;
    }
    oOpenURL.pCallback(url, target, oOpenURL.pUser);
}

void Kernel::NetworkAuthenticate(String const &url, String const &login, String const &password)
{
    if (!oNetworkAuthenticate.IsSet()) {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // The status is set before the host is called, so a value the host writes during the callback
    // is not overwritten afterwards. Without a hook the method has already returned and the status
    // stays as it was.
    if (pNetworkInfos != nullptr)
        pNetworkInfos->iNetworkStatus = 1;
    oNetworkAuthenticate.pCallback(url, login, password, oNetworkAuthenticate.pUser);
}

void Kernel::NetworkCreateHost(unsigned short port)
{
    if (!oNetworkCreateHost.IsSet()) {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // Follows the same order as NetworkAuthenticate: status first, host second, and no change when
    // the hook is missing.
    if (pNetworkInfos != nullptr)
        pNetworkInfos->iNetworkStatus = 1;
    oNetworkCreateHost.pCallback(port, oNetworkCreateHost.pUser);
}

void Kernel::NetworkDisconnect()
{
    if (!oNetworkDisconnect.IsSet()) {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // The status returns to 0 before the host disconnects, so it is already reset while the
    // callback runs.
    if (pNetworkInfos != nullptr)
        pNetworkInfos->iNetworkStatus = 0;
    oNetworkDisconnect.pCallback(oNetworkDisconnect.pUser);
}

void Kernel::NetworkSearchLANServer(unsigned short port)
{
    // This hook also needs a user pointer: registered with a null one it is treated as absent,
    // unlike the other hooks. A search leaves the network status alone.
    if (!oNetworkSearchLANServer.IsSet() || oNetworkSearchLANServer.pUser == nullptr) {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    oNetworkSearchLANServer.pCallback(port, oNetworkSearchLANServer.pUser);
}

void Kernel::RefreshEditorUI()
{
    // The two editor hooks are bare function pointers without user data; when unset, the call does
    // nothing.
    if (pRefreshEditorUICallback != nullptr)
        pRefreshEditorUICallback();
}

void Kernel::SetEditorProgress(float progress)
{
    if (pSetEditorProgressCallback != nullptr)
        pSetEditorProgressCallback(progress);
}

void Kernel::DebugAIScript(String const &text, AIInstance const *instance)
{
    if (pDebugAIScriptCallback != nullptr)
        pDebugAIScriptCallback(text, instance, pDebugAIScriptUser);
}

// Uses the same user pointer as DebugAIScript, since both hooks are set together. Without a break
// hook the answer is false.
bool Kernel::BreakAIScript(String const &text, AIInstance const *instance)
{
    return pBreakAIScriptCallback != nullptr && pBreakAIScriptCallback(text, instance, pDebugAIScriptUser);
}

bool Kernel::HUDActionSendMessage(char const *message, HUDAction *action)
{
    // The test short-circuits, so the callback runs only when set; false therefore means either no
    // hook or a false answer from the host.
    return oHUDActionSendMessage.IsSet() &&
           oHUDActionSendMessage.pCallback(message, action, oHUDActionSendMessage.pUser);
}

bool Kernel::DisplayBind(unsigned char display)
{
    return oDisplayBind.IsSet() && oDisplayBind.pCallback(display, oDisplayBind.pUser);
}

// ---------------------------------------------------------------------------
// Hook setters

void Kernel::SetCacheAddFileCallback(CacheAddFileCallback callback, void *user)
{
    // Callback and user pointer are stored as a pair, and the pointer is handed back as the last
    // argument of each call, so what it points to must live as long as the hook is set. Install
    // uses this hook too.
    oCacheAddFile.Set(callback, user);
}
void Kernel::SetCacheGetFileStatusCallback(CacheGetFileStatusCallback callback, void *user)
{
    // Serves cache files and packs alike: the callback receives resolved file names from
    // GetCacheFileStatus and raw pack URIs from GetInstallationStatus, and must cope with both.
    oCacheGetFileStatus.Set(callback, user);
}
void Kernel::SetCachePauseFileReceiveCallback(CacheFileCallback callback, void *user)
{
    oCachePauseFileReceive.Set(callback, user);
}
void Kernel::SetCacheResumeFileReceiveCallback(CacheFileCallback callback, void *user)
{
    oCacheResumeFileReceive.Set(callback, user);
}
void Kernel::SetCacheGetFileSendStatusCallback(CacheGetFileStatusCallback callback, void *user)
{
    oCacheGetFileSendStatus.Set(callback, user);
}
void Kernel::SetCacheGetFileHeaderCallback(CacheGetFileHeaderCallback callback, void *user)
{
    oCacheGetFileHeader.Set(callback, user);
}
void Kernel::SetCacheCreateFileCallback(CacheCreateFileCallback callback, void *user)
{
    oCacheCreateFile.Set(callback, user);
}
void Kernel::SetCacheDeleteFileCallback(CacheDeleteFileCallback callback, void *user)
{
    oCacheDeleteFile.Set(callback, user);
}
void Kernel::SetCacheSendFileCallback(CacheSendFileCallback callback, void *user)
{
    oCacheSendFile.Set(callback, user);
}
void Kernel::SetCacheClearCallback(CacheClearCallback callback, void *user)
{
    oCacheClear.Set(callback, user);
}
void Kernel::SetPackLaunchCallback(PackLaunchCallback callback, void *user)
{
    oPackLaunch.Set(callback, user);
}
void Kernel::SetOpenURLCallback(OpenURLCallback callback, void *user) { oOpenURL.Set(callback, user); }
void Kernel::SetNetworkCreateHostCallback(NetworkPortCallback callback, void *user)
{
    oNetworkCreateHost.Set(callback, user);
}
void Kernel::SetNetworkSearchLANServerCallback(NetworkPortCallback callback, void *user)
{
    // The user pointer must not be null here, or NetworkSearchLANServer will report networking as
    // unavailable.
    oNetworkSearchLANServer.Set(callback, user);
}
void Kernel::SetNetworkAuthenticateCallback(NetworkAuthenticateCallback callback, void *user)
{
    oNetworkAuthenticate.Set(callback, user);
}
void Kernel::SetNetworkDisconnectCallback(NetworkDisconnectCallback callback, void *user)
{
    oNetworkDisconnect.Set(callback, user);
}
void Kernel::SetDebugAIScriptCallback(DebugAIScriptCallback debug, BreakAIScriptCallback breakHook,
                                      void *user)
{
    // Both hooks and their shared user pointer are replaced in one go. To change just one hook,
    // pass the other again, since a null argument switches that hook off.
    pDebugAIScriptCallback = debug;
    pBreakAIScriptCallback = breakHook;
    pDebugAIScriptUser = user;
}
void Kernel::SetHUDActionSendMessageCallback(HUDActionSendMessageCallback callback, void *user)
{
    oHUDActionSendMessage.Set(callback, user);
}
void Kernel::SetDisplayBindCallback(DisplayBindCallback callback, void *user)
{
    oDisplayBind.Set(callback, user);
}

} // namespace Tovarin::EngineCore
