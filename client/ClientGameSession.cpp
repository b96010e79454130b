/*
 * Connects a running game with its save files, the environment server, the other players of a
 * session and the HUD. The callbacks given to a game in SetGame lead back here, where a load or
 * save becomes an HTTP request when a server with a host is known, or works on a file in the saves
 * folder. Host events, server calls and HUD action calls wait in queues until RunOneFrame hands
 * them over. Network code reaches the game through the host methods near the end, and oLock guards
 * the game pointer they share with the frame.
 */
#include "client/ClientGameSession.h"

#include "client/SystemInformation.h"
#include "client/network/ClientNetLink.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINFrame.h"
#include "client/network/QMBINRequest.h"
#include "files/FileManager.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDTree.h"
#include "kernel/AIMessageRecord.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"

#include <cstdlib>
#include <cstring>

namespace Tovarin::ClientCore {

using EngineCore::AIMessageArgument;
using EngineCore::AIMessageRecordReader;
using EngineCore::Crc32;
using EngineCore::FileUtils;
using EngineCore::HUDAction;
using EngineCore::HUDTree;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::Memory;
using EngineCore::MessageManager;

namespace {

constexpr int kCategory = PlayerEnvironment::kLogCategory;
// The length field of an event record is a 16-bit word, so 65535 is the longest record it can
// describe. SendEventToCurrentUser refuses anything beyond it.
constexpr uint32_t kMaxRecordSize = 0xFFFF;
// The bytes of a user handler record after its length field, besides the
// model name's characters and the staged arguments: kind, user ID, the
// name's length word and terminator, the argument count.
constexpr uint32_t kUserRecordFixedSize = 1 + 4 + 4 + 1 + 1;
// Room asked for with the first form field of a save request. Posting a whole environment adds a
// share for each variable on top of it.
constexpr uint32_t kFormFirstFieldReserve = 50;

// Installing, removing and looking up an event hook must build the same key, so all three come
// here. The key is the model name directly followed by the handler name: "Menu" and "onOpen" give
// "MenuonOpen". A null part counts as empty text.
String HookKey(char const *model, char const *handler)
{
    String key(model != nullptr ? model : "");
    if (handler != nullptr)
        key += handler;
    return key;
}

// The per-user data folder the older layouts lived under: APPDATA when set,
// else the XDG data folder, followed by "/Quillmere/".
String GetLegacyDataFolder()
{
    // APPDATA wins whenever it holds text, since nothing here asks which system is running. A
    // trailing slash is cut before the folder name is added, so "/data/" and "/data" lead to the
    // same folder.
    char const *appData = getenv("APPDATA");
    if (appData != nullptr && appData[0] != '\0') {
        String folder(appData);
        folder.TrimRight("/");
        folder += "/Quillmere/";
        return folder;
    }
    // A variable that is set but empty counts as unset. With no XDG_DATA_HOME and a HOME of
    // "/home/user", the base is "/home/user/.local/share".
    char const *xdg = getenv("XDG_DATA_HOME");
    String folder;
    if (xdg != nullptr && xdg[0] != '\0') {
        folder = xdg;
    } else {
        char const *home = getenv("HOME");
        // Without HOME there is no folder to name. The empty string tells
        // GetEnvironmentSearchPaths and FindNewestLegacyEnvironment to leave the older places out.
        if (home == nullptr || home[0] == '\0')
            return String();
        folder = home;
        folder += "/.local/share";
    }
    folder.TrimRight("/");
    folder += "/Quillmere/";
    return folder;
}

} // namespace

// A request sent to the environment or data server whose reply this
// session waits for.
struct ClientGameSession::ServerOperation
{
    enum Kind : uint8_t
    {
        kLoadEnvironment,
        kLoadVariable,
        kSaveEnvironment,
        kSaveVariable,
        kSaveFile,
    };

    // Null marks an operation whose session has gone, so OnServerReply has to test it before it
    // calls into the session.
    ClientGameSession *pSession = nullptr;
    // Decides what FinishServerOperation does with the reply: a load is parsed and imported, a
    // variable save updates statuses, and the two whole-environment kinds give back the persistent
    // pool.
    Kind eKind = kLoadEnvironment;
    // The user is kept by ID and not by pointer, because the player may be destroyed before the
    // reply arrives. The lookup then finds nothing and the reply is not applied to it.
    uint32_t iUserID = 0;
    String sEnvironment;
    // Selects the variables of a single-variable transfer and is empty for a whole environment.
    // FinishServerOperation needs it to find the variables whose status waits for the result of a
    // save.
    String sPattern;
    Buffer oReply;
};

ClientGameSession::ClientGameSession() {}

// Detaches the session first from the QMBIN manager and the link, then from the game, whose
// callbacks hold this object's address. Remote players are removed while pGame is still set,
// because RemoveRemotePlayers works through it.
ClientGameSession::~ClientGameSession()
{
    if (pLink != nullptr) {
        if (QMBINConnectionManager *manager = GetQMBINManager())
            manager->SetHost(static_cast<QMBINSessionHost *>(nullptr));
        // The link may already serve another session, and then its pointer is left alone.
        if (pLink->GetSession() == this)
            pLink->SetSession(nullptr);
        pLink = nullptr;
    }
    if (pGame != nullptr) {
        RemoveGameCallbacks(pGame);
        RemoveRemotePlayers();
    }
    ReleaseVoiceStreams();
    // The busy mark is kept by FileUtils, outside this object. If a whole-environment transfer of
    // this session set it, it has to be cleared here or it would outlast the session.
    if (bHoldsPersistentPool) {
        FileUtils::SetPersistentPoolBusy(false);
        bHoldsPersistentPool = false;
    }
    HTTPConnectionManager *manager = GetHTTPManager();
    for (uint32_t i = 0; i < aServerOperations.GetCount(); ++i) {
        ServerOperation *operation = aServerOperations[i];
        operation->pSession = nullptr;
        bool inFlight = false;
        if (manager != nullptr) {
            manager->CancelRequestsForEntry(operation);
            // A cancelled transfer on a channel still reports to its
            // callback, which then frees the orphaned operation.
            for (uint32_t c = 0; c < HTTPConnectionManager::kChannelCount; ++c) {
                HTTPRequest const *request = manager->GetChannelRequest(c);
                inFlight =
                    inFlight || (request != nullptr && request->GetCallbacks().pReceiveUser1 == operation);
            }
        }
        if (!inFlight)
            Memory::Delete(operation);
    }
    aServerOperations.RemoveAll(true);
}

// GetServer asks this callback whenever an address is needed and hands the owner back to it
// unchanged. Without a callback no server is found, and environments are kept in local files.
void ClientGameSession::SetServerLookupCallback(ServerLookupCallback callback, void *owner)
{
    pServerLookupCallback = callback;
    pServerLookupOwner = owner;
}

uint32_t ClientGameSession::ComputeGameKey(uint32_t networkID, String const &gameName)
{
    // A nonzero network ID is the key as it stands. Otherwise the key comes from the CRC-32 of the
    // name, so two games with the same name and no network ID share a key, and with it the
    // ".saves" folders named after it.
    if (networkID != 0)
        return networkID;
    Crc32::Init();
    return Crc32::Compute(gameName.GetLength(), gameName.GetBuffer(), 0) ^ kGameKeyConstant;
}

// ---------------------------------------------------------------------------
// Host calls and events

bool ClientGameSession::QueueHUDActionCall(char const *tag, uint16_t count, char const *const *arguments)
{
    // A call needs a tag, since ProcessActionCalls finds the action by it. A count above 0 without
    // an argument array is refused here instead of being queued with texts nobody gave.
    if (tag == nullptr || tag[0] == '\0' || (count > 0 && arguments == nullptr))
        return false;
    ClientHUDActionCall call;
    call.sTag = tag;
    call.iArgumentCount = count;
    // The call keeps the full count but at most kStoredArgumentCount texts. Arguments past that
    // limit are dropped, and the functions that later read the call apply the same limit. A null
    // text is stored as an empty one, so the others keep their positions.
    uint32_t stored =
        count < ClientHUDActionCall::kStoredArgumentCount ? count : ClientHUDActionCall::kStoredArgumentCount;
    for (uint32_t i = 0; arguments != nullptr && i < stored; ++i)
        call.aArguments[i] = arguments[i] != nullptr ? arguments[i] : "";
    return aHUDActionCalls.Add(call) != Array<ClientHUDActionCall>::kInvalidIndex;
}

bool ClientGameSession::InstallCurrentUserEventHook(char const *model, char const *handler,
                                                    CurrentUserEventHook hook, void *user)
{
    // A second hook for the same pair is refused, so the first one stays in force until it is
    // uninstalled.
    String key = HookKey(model, handler);
    if (hEventHooks.Contains(key) || !hEventHooks.Add(key, hook))
        return false;
    // The hook and its user pointer sit in two tables under one key. An old pointer is cleared
    // first, and if the new one cannot be stored the hook is taken out again, so that no hook
    // stays installed without its pointer entry.
    hEventHookUserData.Remove(key);
    if (!hEventHookUserData.Add(key, user)) {
        hEventHooks.Remove(key);
        return false;
    }
    return true;
}

void ClientGameSession::UninstallCurrentUserEventHook(char const *model, char const *handler)
{
    String key = HookKey(model, handler);
    // Both tables are cleared together, because OnAIMessageFlush looks the hook and its user
    // pointer up separately.
    hEventHooks.Remove(key);
    hEventHookUserData.Remove(key);
}

void ClientGameSession::AppendCounted(CommandBuffer &buffer, char const *text)
{
    buffer.Write_string(text != nullptr ? text : "");
}

// Builds one user handler record and appends it to an event buffer that FlushHostEvents sends
// later. The arguments are staged in oEventArguments first, because the record begins with its
// length and that is known only once they are encoded.
bool ClientGameSession::SendEventToCurrentUser(uint32_t userID, char const *model, char const *handler,
                                               uint8_t count, KVRX::AIVariable const *arguments)
{
    // The staged arguments: the handler name, then the host's values. A
    // value of another kind is staged as nil, so that the record's count
    // still matches the arguments that follow.
    oEventArguments.Empty(false);
    oEventArguments.Write_uint8(MessageManager::eTagString);
    AppendCounted(oEventArguments, handler);
    for (uint32_t i = 0; i < count; ++i) {
        // A null argument array with a count above 0 does not fail: the record then carries a nil
        // for each promised value.
        KVRX::AIVariable const *argument = arguments != nullptr ? &arguments[i] : nullptr;
        if (argument != nullptr && argument->IsNumber()) {
            oEventArguments.Write_uint8(MessageManager::eTagFloat);
            oEventArguments.Write_float(argument->GetNumberValue());
        } else if (argument != nullptr && argument->IsString()) {
            oEventArguments.Write_uint8(MessageManager::eTagString);
            AppendCounted(oEventArguments, argument->GetStringValue());
        } else if (argument != nullptr && argument->IsBoolean()) {
            oEventArguments.Write_uint8(MessageManager::eTagBoolean);
            oEventArguments.Write_uint8(argument->GetBooleanValue() ? 1 : 0);
        } else {
            oEventArguments.Write_uint8(MessageManager::eTagNil);
        }
    }
    uint32_t modelLength = model != nullptr ? uint32_t(strlen(model)) : 0;
    // For the model "Menu", the handler "open" and no values, the staged part is a tag byte, a
    // 4-byte length, 4 characters and a terminator: 10 bytes. The record is then 10 + 4 + 11 = 25
    // bytes, and takes 27 in the buffer together with its 2-byte length.
    uint32_t recordSize = oEventArguments.GetSize() + modelLength + kUserRecordFixedSize;
    // The length field is 16 bits wide: a longer record would be misread.
    if (recordSize > kMaxRecordSize || count == 0xFF) {
        Log::WarningF(kCategory, "Event %s of AI model %s is too large to be sent.",
                      handler != nullptr ? handler : "", model != nullptr ? model : "");
        return false;
    }
    CommandBuffer &events = aEventBuffers[iEventToggle != 0 ? 1 : 0];
    // Room for the whole record is reserved before its first byte is written, so a failure here
    // leaves no half-written record behind the earlier events.
    if (!events.Reserve(events.GetSize() + 2 + recordSize))
        return false;
    events.Write_uint16(recordSize);
    events.Write_uint8(MessageManager::eAIMessageTypeUserHandler);
    events.Write_uint32(userID);
    AppendCounted(events, model);
    // The handler name leads the staged arguments and is counted with them: three values from the
    // host give a count of 4.
    events.Write_uint8(uint32_t(count) + 1);
    events.AddData(oEventArguments.GetSize(), oEventArguments.GetData());
    return true;
}

namespace {

// Converts the arguments of a record after its handler name into a
// plug-in's values; objects and values the record does not hold stay nil.
class ClientGameSessionHookArguments : public AIMessageRecordReader::Visitor
{
public:
    // The session uses the same array for one hook after another. Without this reset, a nil or
    // object argument would show the value left in its slot by an earlier call.
    ClientGameSessionHookArguments(KVRX::AIVariable *arguments, uint32_t count)
        : pArguments(arguments), iCount(count)
    {
        for (uint32_t i = 0; i < count; ++i)
            arguments[i].SetNil();
    }

    bool OnArgument(uint32_t index, AIMessageArgument const &argument) override
    {
        // Argument 0 is the handler name, which the hook is not given, so argument 1 lands in slot
        // 0. With a count of 2, argument 3 has no slot left and ends the conversion.
        if (index == 0)
            return true;
        if (index > iCount)
            return false;
        KVRX::AIVariable &value = pArguments[index - 1];
        switch (argument.iTag) {
        case MessageManager::eTagNil:
        case MessageManager::eTagObject:
            break;
        case MessageManager::eTagBoolean:
            value.SetBooleanValue(argument.bBoolean);
            break;
        case MessageManager::eTagString:
            value.SetStringValue(argument.pText);
            break;
        // Tags not named above are read as numbers through fNumber, so a new tag that is not
        // numeric needs a case of its own.
        default:
            value.SetNumberValue(argument.fNumber);
            break;
        }
        return true;
    }

private:
    KVRX::AIVariable *pArguments;
    uint32_t iCount;
};

} // namespace

// Strings of the hook's arguments point into the record.
void ClientGameSession::ConvertHookArguments(AIMessageRecordReader &reader, uint32_t count)
{
    ClientGameSessionHookArguments converter(aHookArguments, count);
    reader.VisitArguments(converter);
}

// The result is true only when SendToRemoteUsers sent the record away. A hook just watches: after
// it has run the result is still false, the same as if no hook were installed.
bool ClientGameSession::OnAIMessageFlush(CommandBuffer *records)
{
    if (records == nullptr || records->GetReadableSize() == 0)
        return false;
    if (SendToRemoteUsers(*records))
        return true;
    if (hEventHooks.IsEmpty())
        return false;

    AIMessageRecordReader reader;
    AIMessageArgument handler;
    // The tests depend on their order. The record must be open before its kind can be asked for,
    // and its first argument has to be a string because it is taken as the handler name for the
    // key.
    bool const read = reader.Open(records->GetData(), records->GetSize(), records->GetReadCursorPosition()) &&
                      reader.GetKind() == MessageManager::eAIMessageTypeUserHandler &&
                      reader.ReadArgument(handler) && handler.iTag == MessageManager::eTagString;
    if (!read)
        return false;
    String key = HookKey(reader.GetModel(), handler.pText);
    CurrentUserEventHook const *hook = hEventHooks.Get(key);
    // Both tests are needed: the key may be absent, or it may have been installed with a null
    // hook, which InstallCurrentUserEventHook accepts.
    if (hook != nullptr && *hook != nullptr) {
        void *const *user = hEventHookUserData.Get(key);
        // The count cannot be 0 here, since ReadArgument has just delivered the handler name, so
        // taking one off does not wrap around. A count of 3 gives the hook 2 values, or fewer if
        // kMaxHookArguments is lower.
        uint32_t const values = reader.GetArgumentCount() - 1u;
        uint32_t n = values < kMaxHookArguments ? values : kMaxHookArguments;
        ConvertHookArguments(reader, n);
        (*hook)(uint8_t(n), aHookArguments, user != nullptr ? *user : nullptr);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Saves folder and environment files

void ClientGameSession::SetSavesFolder(String const &folder)
{
    // The trailing slash is cut because GetEnvironmentPath and SavePlayerFile add their own.
    // SetGame replaces this folder with one below the kernel's work path, so a caller who wants
    // another folder has to set it after the game.
    sSavesFolder = folder;
    sSavesFolder.TrimRight("/");
    bSavesFolderCreated = 0;
}

bool ClientGameSession::CreateSavesFolder()
{
    // The flag spares later saves a look at the disk. SetSavesFolder and SetGame reset it when
    // they change the folder, and new code that changes sSavesFolder must do the same, or the new
    // folder would never be created.
    if (bSavesFolderCreated != 0)
        return true;
    if (sSavesFolder.IsEmpty())
        return false;
    if (!FileUtils::DirectoryExists(sSavesFolder) && !FileUtils::CreateDirectoryA(sSavesFolder)) {
        Log::WarningF(kCategory, "Failed to create the saves folder %s.", sSavesFolder.GetBuffer());
        return false;
    }
    bSavesFolderCreated = 1;
    return true;
}

String ClientGameSession::GetEnvironmentPath(String const &name) const
{
    String path(sSavesFolder);
    path += "/";
    path += name;
    path += PlayerEnvironment::kFileExtension;
    return path;
}

bool ClientGameSession::IsExtendedClient() const
{
    // The HTTP manager's client type decides whenever there is a manager, even if the kernel would
    // answer differently. The kernel is asked only when no manager can be reached.
    HTTPConnectionManager *manager = GetHTTPManager();
    if (manager != nullptr)
        return manager->GetClientType() != 0;
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr && kernel->GetClientType() != 0;
}

// Older layouts kept one folder per pack cache name under ".save"; the
// newest file of the name among this game's folders is taken. Folders of
// other games are never searched.
String ClientGameSession::FindNewestLegacyEnvironment(String const &name) const
{
    String legacy = GetLegacyDataFolder();
    // The pack cache name picks the folders below by their beginning, so without one there is
    // nothing to tell this game's folders by.
    if (legacy.IsEmpty() || sPackCacheName.IsEmpty())
        return String();
    String root = legacy + ".save";
    Array<String> folders;
    if (!FileUtils::FindDirectories(root, folders))
        return String();
    String best;
    FileUtils::FileTime bestTime;
    for (uint32_t i = 0; i < folders.GetCount(); ++i) {
        // The test below needs the bare folder name, so what stands before the last slash is cut
        // off and the path is put together again from the root.
        String folder = folders[i].TrimBeforeLastSlash(false, false);
        // Only the beginning is compared, because the folder names go on after the cache name. The
        // cache name "pack" matches "pack0", the folder GetEnvironmentSearchPaths names directly,
        // and also "pack1".
        if (!folder.BeginsBy(sPackCacheName))
            continue;
        String path = root + "/" + folder + "/" + name + PlayerEnvironment::kFileExtension;
        FileUtils::FileTime time;
        if (!FileUtils::FileExists(path) || !FileUtils::GetFileLastWriteTime(path, time))
            continue;
        // The first file found is taken without a comparison, as bestTime holds no time yet. After
        // that only a strictly newer file replaces it, so of two files with equal times the one
        // found first stays.
        if (best.IsEmpty() || FileUtils::CompareFileTime(time, bestTime) > 0) {
            best = path;
            bestTime = time;
        }
    }
    return best;
}

void ClientGameSession::GetEnvironmentSearchPaths(String const &name, Array<String> &paths) const
{
    // The order of the list is the order of preference, since LoadLocalEnvironmentFile stops at
    // the first file it can read. The current saves folder leads, so once a save has been written
    // there the copies in older places no longer count.
    paths.RemoveAll(false);
    String file = name + PlayerEnvironment::kFileExtension;
    paths.Add(GetEnvironmentPath(name));
    Kernel *kernel = Kernel::GetInstance();
    String workPath = kernel != nullptr ? kernel->GetWorkPath() : String();
    paths.Add(workPath + "/.saves/" + sGameKeyText + "/" + file);
    String legacy = GetLegacyDataFolder();
    if (legacy.IsEmpty())
        return;
    paths.Add(legacy + ".saves/" + sGameKeyText + "/" + file);
    paths.Add(legacy + ".save/" + sPackCacheName + "0/" + file);
    String user;
    // The ID is written in hexadecimal without leading zeros: user 26 has the folder "1a".
    user.Format("%x", GetCurrentUserID());
    paths.Add(legacy + ".save/" + sPackCacheName + "0/" + user + "/" + file);
    // The scan through the older folders is made for an extended client only. Its result goes
    // last, so it counts only when none of the fixed places has a readable file.
    if (IsExtendedClient()) {
        String newest = FindNewestLegacyEnvironment(name);
        if (!newest.IsEmpty())
            paths.Add(newest);
    }
}

bool ClientGameSession::LoadLocalEnvironmentFile(String const &name)
{
    // The table is emptied even before the name is checked, so a refused name or a missing file
    // cannot leave the variables of an earlier load in it.
    hLoadedVariables.RemoveAll(false);
    if (!PlayerEnvironment::IsSafeFileName(name, "environment"))
        return false;
    // The result is not tested: without a saves folder the file may still lie in one of the older
    // places.
    CreateSavesFolder();
    Array<String> paths;
    GetEnvironmentSearchPaths(name, paths);
    Buffer image;
    String path;
    bool read = false;
    // The first file that can be read ends the search. If that file turns out to be damaged the
    // load fails with a warning, and the places after it are not tried.
    for (uint32_t i = 0; i < paths.GetCount() && !read; ++i) {
        path = paths[i];
        read = FileUtils::LoadFileBuffer(2, path, image);
    }
    if (!read) {
        Log::WarningF(kCategory, "Failed to load local player environment %s.", path.GetBuffer());
        return false;
    }
    uint8_t kind = 0;
    Buffer payload;
    // The image is the file as stored. Unpacking it gives the payload and its kind, and
    // ReadPayload needs that kind to read the variables into hLoadedVariables.
    if (!PlayerEnvironment::DecompressFileImage(image, kind, payload)) {
        Log::WarningF(kCategory, "Corrupted local player environment %s.", path.GetBuffer());
        return false;
    }
    if (!PlayerEnvironment::ReadPayload(kind, payload, hLoadedVariables, path))
        return false;
    Log::MessageF(kCategory, "Loaded local player environment %s.", path.GetBuffer());
    return true;
}

bool ClientGameSession::WriteLocalEnvironmentFile(Buffer const &payload, String const &name)
{
    if (!PlayerEnvironment::IsSafeFileName(name, "environment"))
        return false;
    // The result is not tested here either. If the folder cannot be made, the write below fails
    // and is reported there.
    CreateSavesFolder();
    String path = GetEnvironmentPath(name);
    // An empty payload stands for an environment without variables and removes the file instead of
    // writing an empty one. It counts as a success even if there was no file.
    if (payload.IsEmpty()) {
        if (FileUtils::FileExists(path))
            FileUtils::DeleteFileA(path);
        return true;
    }
    Buffer image;
    if (!PlayerEnvironment::CompressFileImage(payload, image)) {
        Log::WarningF(kCategory, "Failed to compress local player environment %s.", path.GetBuffer());
        return false;
    }
    // Written beside the old file and renamed over it: a crash or a full
    // disk leaves the previous save whole.
    if (!FileUtils::SaveFileBuffer(2, path, image)) {
        Log::WarningF(kCategory, "Failed to write local player environment %s.", path.GetBuffer());
        return false;
    }
    Log::MessageF(kCategory, "Wrote local player environment %s.", path.GetBuffer());
    return true;
}

bool ClientGameSession::SaveLocalEnvironment(VariableTable const &variables, String const &name)
{
    Buffer payload;
    // An empty table skips the encoding and leaves the payload empty, which makes
    // WriteLocalEnvironmentFile delete the stored file.
    if (!variables.IsEmpty() && !PlayerEnvironment::WriteBinaryPayload(variables, nullptr, payload))
        return false;
    return WriteLocalEnvironmentFile(payload, name);
}

bool ClientGameSession::SaveLocalEnvironmentVariables(VariableTable const &variables, String const &name,
                                                      String const &pattern)
{
    // The stored file is read first so that its other variables are kept.
    // A file that exists but cannot be read is left alone rather than
    // replaced by the few variables being saved.
    bool exists = false;
    Array<String> paths;
    // The search covers the older places too. A file found only there is merged with the new
    // values and then written to the current saves folder, where later loads look first.
    GetEnvironmentSearchPaths(name, paths);
    for (uint32_t i = 0; i < paths.GetCount() && !exists; ++i)
        exists = FileUtils::FileExists(paths[i]);
    if (!LoadLocalEnvironmentFile(name)) {
        if (exists) {
            Log::WarningF(kCategory, "Kept unreadable local player environment %s: variables not saved.",
                          name.GetBuffer());
            hLoadedVariables.RemoveAll(false);
            return false;
        }
        // No stored file was found, so the merge starts from an empty table and the new file will
        // hold just the matching variables.
        hLoadedVariables.RemoveAll(false);
    }
    for (uint32_t i = 0; i < variables.GetCount(); ++i) {
        String const &variable = *variables.GetKeyAt(i);
        if (!PlayerEnvironment::MatchesPattern(variable, pattern))
            continue;
        // A variable that found no room, or whose text was kept short, is
        // not saved as if it were whole.
        AIVariable const &value = *variables.GetAt(i);
        AIVariable *stored = hLoadedVariables.Get(variable);
        if (stored != nullptr)
            *stored = value;
        else if (hLoadedVariables.Add(variable, value))
            stored = hLoadedVariables.Get(variable);
        // Giving up here leaves the stored file as it was, because nothing is written until all
        // matching variables are in the table.
        if (stored == nullptr || !PlayerEnvironment::HoldsWholeText(*stored, value))
            return false;
    }
    Buffer payload;
    if (!PlayerEnvironment::WriteBinaryPayload(hLoadedVariables, nullptr, payload))
        return false;
    return WriteLocalEnvironmentFile(payload, name);
}

// ---------------------------------------------------------------------------
// Servers

bool ClientGameSession::GetServer(ServerRole role, ClientServerAddress &address) const
{
    // The address is reset first, so a caller without a link or a lookup callback gets an empty
    // one and not what the variable held before.
    address = ClientServerAddress();
    return pLink != nullptr && pServerLookupCallback != nullptr &&
           pServerLookupCallback(role, address, pServerLookupOwner);
}

// A lookup can succeed and still give an empty host. Callers of this method treat that as having
// no server, while LoadPlayerEnvironment handles it as a case of its own.
bool ClientGameSession::HasUsableServer(ServerRole role, ClientServerAddress &address) const
{
    return GetServer(role, address) && !address.sHost.IsEmpty();
}

HTTPConnectionManager *ClientGameSession::GetHTTPManager() const
{
    return pLink != nullptr ? pLink->GetHTTPManager() : nullptr;
}

bool ClientGameSession::DeletePlayerEnvironment(String const &name)
{
    ClientServerAddress address;
    // When a data server with a host is known, the local file is not touched and the game is told
    // that nothing was deleted.
    if (GetServer(kDataServer, address) && !address.sHost.IsEmpty())
        return false;
    if (!PlayerEnvironment::IsSafeFileName(name, "environment"))
        return false;
    String path = GetEnvironmentPath(name);
    if (!FileUtils::DeleteFileA(path))
        return false;
    Log::MessageF(kCategory, "Deleted local player environment %s.", path.GetBuffer());
    return true;
}

bool ClientGameSession::SavePlayerFile(String const &fileName, Buffer const &data)
{
    if (!PlayerEnvironment::IsSafeFileName(fileName, "player file"))
        return false;
    ClientServerAddress address;
    HTTPConnectionManager *manager = GetHTTPManager();
    if (HasUsableServer(kDataServer, address) && manager != nullptr) {
        // The request counts as accepted when the queue has grown, for example from 3 entries to
        // 4. True therefore means queued, not stored: the empty callbacks bring no news of the
        // reply.
        uint32_t queued = manager->GetQueuedCount();
        manager->SendFilePostRequest(&data, fileName, HTTPCallbacks(), address.sHost,
                                     address.sDefaultSession);
        return manager->GetQueuedCount() > queued;
    }
    if (!CreateSavesFolder())
        return false;
    String path = sSavesFolder + "/" + fileName;
    if (!FileUtils::SaveFileBuffer(2, path, data)) {
        Log::WarningF(kCategory, "Failed to write local GamePlayerFile %s.", path.GetBuffer());
        return false;
    }
    Log::MessageF(kCategory, "Write local GamePlayerFile %s.", path.GetBuffer());
    return true;
}

// ---------------------------------------------------------------------------
// Game

namespace {

// The pointer must be the one InstallGameCallbacks passed, a ClientGameSession turned straight
// into void. A pointer to one of its base classes could hold another address, and this cast would
// not correct it.
ClientGameSession *Owner(void *owner) { return static_cast<ClientGameSession *>(owner); }

// The functions from here on turn the game's plain callbacks into calls on the session given as
// owner. With a null owner those that return a result report failure, and the two that return
// nothing do nothing.
bool OnEnvironmentSave(GamePlayer *user, String const &name, void *owner)
{
    return owner != nullptr && Owner(owner)->SavePlayerEnvironment(user, name);
}
bool OnEnvironmentLoad(GamePlayer *user, String const &name, void *owner)
{
    return owner != nullptr && Owner(owner)->LoadPlayerEnvironment(user, name);
}
bool OnEnvironmentDelete(GamePlayer *, String const &name, void *owner)
{
    return owner != nullptr && Owner(owner)->DeletePlayerEnvironment(name);
}
bool OnEnvironmentVariableSave(GamePlayer *user, String const &name, String const &variable, void *owner)
{
    return owner != nullptr && Owner(owner)->SavePlayerEnvironmentVariable(user, name, variable);
}
bool OnEnvironmentVariableLoad(GamePlayer *user, String const &name, String const &variable, void *owner)
{
    return owner != nullptr && Owner(owner)->LoadPlayerEnvironmentVariable(user, name, variable);
}
bool OnPlayerFileSave(GamePlayer *, String const &fileName, Buffer const &data, void *owner)
{
    return owner != nullptr && Owner(owner)->SavePlayerFile(fileName, data);
}
bool OnMessageFlush(CommandBuffer *records, void *owner)
{
    return owner != nullptr && Owner(owner)->OnAIMessageFlush(records);
}
void OnSceneChanged(GamePlayer *user, void *owner)
{
    if (owner != nullptr)
        Owner(owner)->OnPlayerSceneChanged(user);
}
void OnDestroy(GamePlayer *user, void *owner)
{
    if (owner != nullptr)
        Owner(owner)->OnPlayerDestroy(user);
}

} // namespace

// The game keeps this session's address in its callbacks until RemoveGameCallbacks takes them off,
// so that has to happen before the session goes away. A callback added here needs its counterpart
// there.
void ClientGameSession::InstallGameCallbacks(Game *game)
{
    game->SetPlayerEnvironmentSaveCallback(OnEnvironmentSave, this);
    game->SetPlayerEnvironmentLoadCallback(OnEnvironmentLoad, this);
    game->SetPlayerEnvironmentDeleteCallback(OnEnvironmentDelete, this);
    game->SetPlayerEnvironmentVariableSaveCallback(OnEnvironmentVariableSave, this);
    game->SetPlayerEnvironmentVariableLoadCallback(OnEnvironmentVariableLoad, this);
    game->SetPlayerFileSaveCallback(OnPlayerFileSave, this);
    game->SetPlayerSceneChangedCallback(OnSceneChanged, this);
    game->SetPlayerDestroyCallback(OnDestroy, this);
    if (MessageManager *messages = game->GetMessageManager())
        messages->SetAIMessageFlushCallback(OnMessageFlush, this);
}

void ClientGameSession::RemoveGameCallbacks(Game *game)
{
    game->SetPlayerEnvironmentSaveCallback(nullptr, nullptr);
    game->SetPlayerEnvironmentLoadCallback(nullptr, nullptr);
    game->SetPlayerEnvironmentDeleteCallback(nullptr, nullptr);
    game->SetPlayerEnvironmentVariableSaveCallback(nullptr, nullptr);
    game->SetPlayerEnvironmentVariableLoadCallback(nullptr, nullptr);
    game->SetPlayerFileSaveCallback(nullptr, nullptr);
    game->SetPlayerSceneChangedCallback(nullptr, nullptr);
    game->SetPlayerDestroyCallback(nullptr, nullptr);
    if (MessageManager *messages = game->GetMessageManager())
        messages->SetAIMessageFlushCallback(nullptr, nullptr);
}

void ClientGameSession::SetGame(Game *game, String const &packPath)
{
    // The old game loses its callbacks while pGame still names it. Setting the same game again
    // skips this, as the callbacks are simply installed anew below.
    if (pGame != nullptr && pGame != game)
        RemoveGameCallbacks(pGame);
    if (game == nullptr) {
        {
            // The lock covers just the change of the pointer, which is what the host methods read
            // under it. The rest of the cleanup runs without it.
            std::lock_guard<std::recursive_mutex> guard(oLock);
            pGame = nullptr;
        }
        iGameKey = 0;
        ReleaseVoiceStreams();
        // Queued calls and the notes on failed loads and sent registrations belong to the users of
        // the game that is leaving. They are dropped so that they cannot act on the next game,
        // where the same IDs may mean other users.
        aHUDActionCalls.RemoveAll(true);
        aServerCalls.RemoveAll(true);
        hFailedLoads.RemoveAll();
        hRegistrationsSent.RemoveAll();
        if (QMBINConnectionManager *manager = GetQMBINManager())
            manager->Restart();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(oLock);
        pGame = game;
    }
    iGameKey = ComputeGameKey(game->GetNetworkID(), game->GetName());
    // The key is padded to eight hexadecimal digits, so 0x1a2b becomes "00001a2b".
    // GetEnvironmentSearchPaths uses this text as a folder name, so a change of format would hide
    // the saves stored under it.
    sGameKeyText.Format("%.8x", iGameKey);
    sPackCacheName = BuildCacheFileName(packPath);
    Kernel *kernel = Kernel::GetInstance();
    sSavesFolder = (kernel != nullptr ? kernel->GetWorkPath() : String()) + kSavesFolderName;
    bSavesFolderCreated = 0;
    hFailedLoads.RemoveAll();
    hRegistrationsSent.RemoveAll();
    // The callbacks are in place before the game is stopped and run again, so that what it asks
    // for while it starts already reaches this session.
    InstallGameCallbacks(game);
    game->Stop();
    game->Run();
    if (QMBINConnectionManager *manager = GetQMBINManager())
        manager->Restart();
}

void ClientGameSession::RemoveRemotePlayers()
{
    // The index stays put after a removal, because the next player moves into the freed place.
    // With a local player 1 and remote players 7 and 9, index 0 is passed over and index 1 is used
    // twice. If a removal does not shorten the list, the index moves on, so the loop still ends.
    for (uint32_t i = 0; i < GetPlayerCount();) {
        GamePlayer *user = GetPlayerAt(i);
        if (user != nullptr && !user->IsLocal() && GetPlayerCount() > 0) {
            uint32_t before = GetPlayerCount();
            RemovePlayer(user->GetID());
            if (GetPlayerCount() < before)
                continue;
        }
        ++i;
    }
}

void ClientGameSession::Reset(bool keepLinkStopped)
{
    if (pLink != nullptr)
        pLink->Reset(keepLinkStopped);
    // With the notes gone, RegisterFurtherUsers announces the further local users again when a
    // session is next joined.
    hRegistrationsSent.RemoveAll();
    RemoveRemotePlayers();
    Kernel *kernel = Kernel::GetInstance();
    if (kernel != nullptr && kernel->GetFileManager() != nullptr)
        kernel->GetFileManager()->RemoveAllPakFile();
}

void ClientGameSession::RunOneFrame()
{
    if (pGame == nullptr)
        return;
    // A document waiting in oDocument is imported once and then emptied. While no game is set it
    // stays where it is, because the return above comes first. The "VE" element may be the root
    // itself or a child of it.
    if (XMLNode *root = oDocument.RootElement()) {
        XMLNode const *environment = root->GetName() == "VE" ? root : root->FirstChildElement("VE");
        if (environment != nullptr)
            ImportEnvironmentXML(environment, pGame);
        oDocument.Empty();
    }
    RegisterFurtherUsers();
    FlushHostEvents();
    ProcessServerCalls();
    ProcessHUDActionCalls();
    SendVoiceStreams();
}

uint32_t ClientGameSession::GetPlayerCount()
{
    // oLock is recursive, so a method that already holds it can call another that takes it on the
    // same thread.
    std::lock_guard<std::recursive_mutex> guard(oLock);
    return pGame != nullptr ? pGame->GetPlayerCount() : 0;
}

GamePlayer *ClientGameSession::GetPlayer(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    return pGame != nullptr ? pGame->GetPlayer(id) : nullptr;
}

GamePlayer *ClientGameSession::GetPlayerAt(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    return pGame != nullptr && index < pGame->GetPlayerCount() ? pGame->GetPlayerAt(index) : nullptr;
}

bool ClientGameSession::IsLocalPlayer(uint32_t id)
{
    GamePlayer *user = GetPlayer(id);
    return user != nullptr && user->IsLocal();
}

void ClientGameSession::AddRemotePlayer(uint32_t id, uint32_t sceneID)
{
    if (pGame == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(oLock);
    GamePlayer *user = pGame->GetPlayer(id);
    // An ID the game already knows is not created again; a repeated call just updates the scene.
    // If the ID belongs to a local user nothing changes at all, so this path cannot move a player
    // of this machine.
    if (user == nullptr) {
        constexpr uint32_t kGameChoosesID = 0x80000000;
        user = pGame->CreatePlayer(id, kGameChoosesID, kGameChoosesID);
        // The new user must not count as local. Otherwise the scene below would not be set, and
        // RemoveRemotePlayers would pass the user over.
        if (user != nullptr && user->IsLocal())
            user->SetLocal(false);
    }
    if (user != nullptr && !user->IsLocal())
        user->SetSceneID(sceneID);
}

void ClientGameSession::RemovePlayer(uint32_t id)
{
    // A remote user is destroyed here and its voice stream released. A local user stays in the
    // game and just sends a leave-session frame on its own control connection. The stream and the
    // frame are handled after the lock has been let go. An unknown ID ends the method early.
    bool local = false;
    {
        std::lock_guard<std::recursive_mutex> guard(oLock);
        GamePlayer *user = pGame != nullptr ? pGame->GetPlayer(id) : nullptr;
        if (user == nullptr)
            return;
        local = user->IsLocal();
        if (!local)
            pGame->DestroyPlayer(id);
    }
    if (!local)
        ReleaseVoiceStream(id);
    // A local user leaves the session it is in.
    QMBINConnectionManager *manager = local ? GetQMBINManager() : nullptr;
    if (QMBINRequest *connection = manager != nullptr ? manager->FindControlConnection(id) : nullptr)
        connection->Send(false, 0, QMBINFrame::eCodeLeaveSession, id);
}

void ClientGameSession::ChangePlayerID(uint32_t oldID, uint32_t newID)
{
    // The manager drops the old ID first, even if there is no game or the two IDs turn out to be
    // equal.
    if (QMBINConnectionManager *manager = GetQMBINManager())
        manager->UnmapUser(oldID);
    if (pGame == nullptr || oldID == newID)
        return;
    std::lock_guard<std::recursive_mutex> guard(oLock);
    pGame->SetPlayerID(oldID, newID);
    bSavesFolderCreated = 0;
}

uint32_t ClientGameSession::GetCurrentUserID() const
{
    if (pGame == nullptr)
        return 0;
    // When no player is current the game's default ID is used instead. With no game at all the
    // answer is 0.
    GamePlayer *user = pGame->GetCurrentPlayer();
    return user != nullptr ? user->GetID() : pGame->GetDefaultPlayerID();
}

bool ClientGameSession::FlushHostEvents()
{
    // While the game is not running nothing is sent, and queued events stay in their buffers until
    // it runs.
    if (pGame == nullptr || !pGame->IsRunning())
        return false;
    return FlushHostEvents(pGame->GetMessageManager());
}

bool ClientGameSession::FlushHostEvents(MessageManager *manager)
{
    if (manager == nullptr)
        return false;
    // Writing and sending use two buffers in turn. With the toggle at 0, new events go to buffer 0
    // while buffer 1 is sent. The toggle becomes 1, new events go to buffer 1, and the next flush
    // sends buffer 0, which holds the older ones. If buffer 0 is empty at that point, buffer 1 is
    // sent without waiting for another flush.
    CommandBuffer &events = aEventBuffers[iEventToggle != 0 && !aEventBuffers[0].IsEmpty() ? 0 : 1];
    if (!events.IsEmpty()) {
        manager->SendAIMessageBuffer(&events);
        events.Empty(false);
    }
    iEventToggle = iEventToggle != 0 ? 0 : 1;
    return true;
}

// ---------------------------------------------------------------------------
// Environments of users

void ClientGameSession::ApplyLoadedVariables(GamePlayer *user, String const *pattern)
{
    for (uint32_t i = 0; i < hLoadedVariables.GetCount(); ++i) {
        String const &name = *hLoadedVariables.GetKeyAt(i);
        if (pattern != nullptr && !PlayerEnvironment::MatchesPattern(name, *pattern))
            continue;
        user->SetEnvironmentVariable(name, *hLoadedVariables.GetAt(i));
        user->SetEnvironmentVariableStatus(name, PlayerEnvironment::kVariableReady);
    }
}

bool ClientGameSession::LoadPlayerEnvironment(GamePlayer *user, String const &name)
{
    if (user == nullptr)
        return false;
    ClientServerAddress address;
    // Three cases follow. A server with a host gets a request. A server without a host ends the
    // call with true and leaves the user's variables as they are. With no server the local file is
    // read.
    bool configured = GetServer(kEnvironmentServer, address);
    if (configured && !address.sHost.IsEmpty()) {
        // The variables are replaced when the reply is imported, not now: a
        // reply that never comes must not leave the user with nothing,
        // which a later save would store.
        ServerOperation *operation =
            NewServerOperation(ServerOperation::kLoadEnvironment, user, name, String());
        HTTPConnectionManager *manager = GetHTTPManager();
        if (operation == nullptr || manager == nullptr)
            return false;
        // The fields collect in the manager until PostToServer sends them. That is why the
        // operation is created and tested first: a refused one must not leave fields behind for
        // some later request.
        manager->AddPostValue(String("ENVNAME"), 0, name);
        manager->AddPostValue(String("PLAYER"), 0, String(unsigned(user->GetID())));
        return PostToServer(operation, address);
    }
    if (configured)
        return true;
    // The local file is read at once, so the old variables can go first. If the load fails the
    // environment is left empty, and the note in hFailedLoads lets SavePlayerEnvironment tell that
    // state from one the player emptied.
    user->RemoveAllEnvironmentVariables();
    if (!LoadLocalEnvironmentFile(name)) {
        hFailedLoads.Remove(user->GetID());
        hFailedLoads.Add(user->GetID(), name);
        return false;
    }
    // There is one note per user, so a successful load clears it even if it was about an
    // environment of another name.
    hFailedLoads.Remove(user->GetID());
    user->SetEnvironmentName(name);
    ApplyLoadedVariables(user, nullptr);
    if (hLoadedVariables.IsEmpty())
        user->SetEnvironmentVariable(String(PlayerEnvironment::kDummyVariable), AIVariable());
    return true;
}

bool ClientGameSession::LoadPlayerEnvironmentVariable(GamePlayer *user, String const &name,
                                                      String const &pattern)
{
    if (user == nullptr)
        return false;
    // Matching variables are marked as loading before the source is chosen. Importing a server
    // reply turns those it contains to ready, and the local path below settles them before it
    // returns.
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        String const &variable = user->GetEnvironmentVariableNameAt(i);
        if (PlayerEnvironment::MatchesPattern(variable, pattern))
            user->SetEnvironmentVariableStatus(variable, PlayerEnvironment::kVariableLoading);
    }
    ClientServerAddress address;
    if (HasUsableServer(kEnvironmentServer, address)) {
        ServerOperation *operation = NewServerOperation(ServerOperation::kLoadVariable, user, name, pattern);
        HTTPConnectionManager *manager = GetHTTPManager();
        if (operation == nullptr || manager == nullptr)
            return false;
        manager->AddPostValue(String("ENVNAME"), 0, name);
        manager->AddPostValue(String("PLAYER"), 0, String(unsigned(user->GetID())));
        manager->AddPostValue(String("VAR"), 0, pattern);
        return PostToServer(operation, address);
    }
    bool loaded = LoadLocalEnvironmentFile(name);
    if (loaded) {
        user->SetEnvironmentName(name);
        ApplyLoadedVariables(user, &pattern);
    }
    // What is still marked as loading was not in the file, or the file could not be read. If the
    // pattern matches "a" and "b" and the file holds just "a", then "a" ends as ready and "b" as
    // none.
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        String const &variable = user->GetEnvironmentVariableNameAt(i);
        if (PlayerEnvironment::MatchesPattern(variable, pattern) &&
            user->GetEnvironmentVariableStatus(variable) == PlayerEnvironment::kVariableLoading)
            user->SetEnvironmentVariableStatus(variable, PlayerEnvironment::kVariableNone);
    }
    return loaded;
}

bool ClientGameSession::SavePlayerEnvironment(GamePlayer *user, String const &name)
{
    if (user == nullptr)
        return false;
    VariableTable const &variables = user->GetEnvironmentVariables();
    ClientServerAddress address;
    if (HasUsableServer(kEnvironmentServer, address)) {
        HTTPConnectionManager *manager = GetHTTPManager();
        ServerOperation *operation =
            NewServerOperation(ServerOperation::kSaveEnvironment, user, name, String());
        if (operation == nullptr || manager == nullptr)
            return false;
        // Without a game, or with a nonzero option, the variables travel as separate form fields.
        // An option of 0 packs them into one XML text sent as the field "qmm".
        bool valueMethod = pGame == nullptr || pGame->GetOption(kOptionDistantEnvironmentSendMethod) != 0;
        if (valueMethod) {
            // The first field asks for the room of the whole form, and the fields after it pass 0.
            // For 10 variables the request is 50 + 10 * kTextBytesPerVariable.
            manager->AddPostValue(String("SAVE_ENVNAME"),
                                  kFormFirstFieldReserve +
                                      variables.GetCount() * PlayerEnvironment::kTextBytesPerVariable,
                                  name);
            manager->AddPostValue(String("SAVE_PLAYER"), 0, String(unsigned(user->GetID())));
            for (uint32_t i = 0; i < variables.GetCount(); ++i)
                manager->AddPostValue(*variables.GetKeyAt(i), 0,
                                      PlayerEnvironment::GetFormValueText(*variables.GetAt(i)));
        } else {
            Buffer xml;
            if (!PlayerEnvironment::WriteEnvironmentXML(name, user->GetID(), variables, nullptr, xml)) {
                Log::Warning(kCategory, "fail to build XML Player Environment");
                return false;
            }
            manager->AddPostValue(String("qmm"), xml.GetDataSize(), xml);
        }
        return PostToServer(operation, address);
    }
    // An environment that a failed load emptied is not stored over the file
    // that could not be read: that would delete the player's save.
    String const *failed = hFailedLoads.Get(user->GetID());
    // The save is held back only if the environment is empty, the last load of this very name
    // failed for this user, and the file exists. After a successful load the note is gone, and
    // saving an empty environment deletes the file as usual.
    if (variables.IsEmpty() && failed != nullptr && *failed == name &&
        FileUtils::FileExists(GetEnvironmentPath(name))) {
        Log::WarningF(kCategory,
                      "Kept local player environment %s: it failed to load and the environment is empty.",
                      GetEnvironmentPath(name).GetBuffer());
        return false;
    }
    return SaveLocalEnvironment(variables, name);
}

bool ClientGameSession::SavePlayerEnvironmentVariable(GamePlayer *user, String const &name,
                                                      String const &pattern)
{
    if (user == nullptr)
        return false;
    VariableTable const &variables = user->GetEnvironmentVariables();
    // The variables count as being saved from here on. With a server, FinishServerOperation sets
    // the final status when the reply is in; the local path marks them ready once the file has
    // been written.
    for (uint32_t i = 0; i < variables.GetCount(); ++i) {
        String const &variable = *variables.GetKeyAt(i);
        if (PlayerEnvironment::MatchesPattern(variable, pattern))
            user->SetEnvironmentVariableStatus(variable, PlayerEnvironment::kVariableSaving);
    }
    ClientServerAddress address;
    if (HasUsableServer(kEnvironmentServer, address)) {
        HTTPConnectionManager *manager = GetHTTPManager();
        ServerOperation *operation = NewServerOperation(ServerOperation::kSaveVariable, user, name, pattern);
        if (operation == nullptr || manager == nullptr)
            return false;
        bool valueMethod = pGame == nullptr || pGame->GetOption(kOptionDistantEnvironmentSendMethod) != 0;
        if (valueMethod) {
            manager->AddPostValue(String("SAVE_ENVNAME"), kFormFirstFieldReserve, name);
            manager->AddPostValue(String("SAVE_PLAYER"), 0, String(unsigned(user->GetID())));
            for (uint32_t i = 0; i < variables.GetCount(); ++i) {
                if (PlayerEnvironment::MatchesPattern(*variables.GetKeyAt(i), pattern))
                    manager->AddPostValue(*variables.GetKeyAt(i), 0,
                                          PlayerEnvironment::GetFormValueText(*variables.GetAt(i)));
            }
        } else {
            Buffer xml;
            if (!PlayerEnvironment::WriteEnvironmentXML(name, user->GetID(), variables, &pattern, xml)) {
                Log::Warning(kCategory, "fail to build XML Player Environment");
                return false;
            }
            manager->AddPostValue(String("qmm"), xml.GetDataSize(), xml);
        }
        return PostToServer(operation, address);
    }
    // Only the matching variables are handed on to the file. The method reads the stored ones
    // first and merges, so this does not cut the save down to the pattern.
    if (!SaveLocalEnvironmentVariables(variables, name, pattern))
        return false;
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        String const &variable = user->GetEnvironmentVariableNameAt(i);
        if (PlayerEnvironment::MatchesPattern(variable, pattern))
            user->SetEnvironmentVariableStatus(variable, PlayerEnvironment::kVariableReady);
    }
    return true;
}

bool ClientGameSession::ImportEnvironmentXML(XMLNode const *element, Game *game)
{
    if (element == nullptr || game == nullptr)
        return false;
    // Short and long attribute names are both accepted, and the short one wins: "i" before
    // "userId", and "n" before "name" further down.
    char const *id = element->Attribute("i");
    if (id == nullptr)
        id = element->Attribute("userId");
    unsigned int userID = 0;
    // The ID has to be an unsigned number and must belong to a user already in the game, since an
    // import creates no users. Until both are certain nothing has been changed.
    if (id == nullptr || !String(id).IsUint(&userID))
        return false;
    GamePlayer *user = game->GetPlayer(userID);
    if (user == nullptr)
        return false;
    char const *name = element->Attribute("n");
    if (name == nullptr)
        name = element->Attribute("name");
    user->SetEnvironmentName(String(name != nullptr ? name : ""));
    bool any = false;
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        XMLNode const *child = element->GetChild(i);
        if (child->GetType() != XMLNode::kElement)
            continue;
        // Set before the value is looked at, so an element with a nil value counts too. The dummy
        // variable is added only when there were no child elements at all.
        any = true;
        AIVariable value;
        String variable = PlayerEnvironment::ReadEnvironmentVariableXML(value, child);
        // A nil value is passed over and not stored, so a variable of that name the user already
        // has keeps its value.
        if (value.IsNil())
            continue;
        user->SetEnvironmentVariable(variable, value);
        user->SetEnvironmentVariableStatus(variable, PlayerEnvironment::kVariableReady);
    }
    if (!any)
        user->SetEnvironmentVariable(String(PlayerEnvironment::kDummyVariable), AIVariable());
    return true;
}

// ---------------------------------------------------------------------------
// Server transfers

ClientGameSession::ServerOperation *ClientGameSession::NewServerOperation(uint8_t kind, GamePlayer *user,
                                                                          String const &name,
                                                                          String const &pattern)
{
    // A whole-environment transfer holds the game's storage until its reply;
    // a second one cannot start meanwhile.
    bool whole = kind == ServerOperation::kLoadEnvironment || kind == ServerOperation::kSaveEnvironment;
    // PostToServer raises this flag only after its request was accepted, so a transfer that could
    // not be sent does not block the next one. Transfers of single variables are not held up by
    // it.
    if (whole && bHoldsPersistentPool)
        return nullptr;
    ServerOperation *operation = nullptr;
    if (Memory::New(operation) == nullptr)
        return nullptr;
    operation->pSession = this;
    operation->eKind = ServerOperation::Kind(kind);
    operation->iUserID = user->GetID();
    operation->sEnvironment = name;
    operation->sPattern = pattern;
    // The destructor reaches open operations only through this list, so one that cannot be listed
    // is given up at once.
    if (aServerOperations.Add(operation) == Array<ServerOperation *>::kInvalidIndex) {
        Memory::Delete(operation);
        return nullptr;
    }
    return operation;
}

bool ClientGameSession::PostToServer(ServerOperation *operation, ClientServerAddress const &address)
{
    // The manager is used without a test because the callers have checked it and have already
    // added their form fields to it.
    HTTPConnectionManager *manager = GetHTTPManager();
    HTTPCallbacks callbacks;
    callbacks.pReceive = OnServerReply;
    callbacks.pReceiveUser1 = operation;
    uint32_t queued = manager->GetQueuedCount();
    manager->SendPostRequest(callbacks, address.sHost, address.sDefaultSession);
    // If the queue did not grow, the request was not taken and no reply will come to free the
    // operation. It is unlisted and freed here, so callers must not use it after a false result.
    if (manager->GetQueuedCount() <= queued) {
        Log::WarningF(kCategory, "Failed to send player environment %s to %s.",
                      operation->sEnvironment.GetBuffer(), address.sHost.GetBuffer());
        aServerOperations.Remove(operation);
        Memory::Delete(operation);
        return false;
    }
    bool whole = operation->eKind == ServerOperation::kLoadEnvironment ||
                 operation->eKind == ServerOperation::kSaveEnvironment;
    if (whole) {
        // The flag records that the busy mark was set by this session, so FinishServerOperation
        // and the destructor clear the mark only if it is theirs.
        bHoldsPersistentPool = true;
        FileUtils::SetPersistentPoolBusy(true);
    }
    return true;
}

int32_t ClientGameSession::OnServerReply(char const *data, int32_t length, int32_t, uint8_t done,
                                         char const *, void *user1, void *)
{
    auto *operation = static_cast<ServerOperation *>(user1);
    if (operation->pSession == nullptr) {
        // The session is gone; only the record is left to free.
        Memory::Delete(operation);
        return HTTPRequest::kResultFinished;
    }
    // A failed transfer still has to be finished, or the operation would stay listed and a
    // whole-environment transfer would keep the pool busy.
    if (length == HTTPRequest::kLengthFailed) {
        operation->pSession->FinishServerOperation(operation, false, nullptr, 0);
        return HTTPRequest::kResultFinished;
    }
    // Nothing is parsed before the transfer is done. Earlier calls ask for the data to be
    // collected further.
    if (!done)
        return HTTPRequest::kResultKeepCollecting;
    operation->pSession->FinishServerOperation(operation, true, data, length > 0 ? uint32_t(length) : 0);
    return HTTPRequest::kResultFinished;
}

void ClientGameSession::FinishServerOperation(ServerOperation *operation, bool succeeded, char const *reply,
                                              uint32_t size)
{
    GamePlayer *user = GetPlayer(operation->iUserID);
    bool imported = true;
    if (succeeded && (operation->eKind == ServerOperation::kLoadEnvironment ||
                      operation->eKind == ServerOperation::kLoadVariable)) {
        // Parse is given no length, so the reply is first copied into a String that holds exactly
        // size characters.
        String text;
        text.AddData(size, reply);
        XMLDoc document;
        imported = document.Parse(text.GetBuffer(), nullptr) != nullptr && !document.Error();
        XMLNode const *environment =
            imported ? PlayerEnvironment::FindEnvironmentElement(document.RootElement()) : nullptr;
        if (environment != nullptr && user != nullptr && pGame != nullptr) {
            // The old variables go only now, after the reply has been parsed and an environment
            // found in it, so a reply that cannot be read leaves them untouched. Loading a single
            // variable removes nothing and keeps the others.
            if (operation->eKind == ServerOperation::kLoadEnvironment)
                user->RemoveAllEnvironmentVariables();
            imported = ImportEnvironmentXML(environment, pGame);
        }
    }
    if (user != nullptr && operation->eKind == ServerOperation::kSaveVariable) {
        // After a failed save the matching variables are marked none and not ready, so that a
        // script can tell them from stored ones.
        uint32_t status = succeeded ? PlayerEnvironment::kVariableReady : PlayerEnvironment::kVariableNone;
        for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
            String const &variable = user->GetEnvironmentVariableNameAt(i);
            if (PlayerEnvironment::MatchesPattern(variable, operation->sPattern))
                user->SetEnvironmentVariableStatus(variable, status);
        }
    }
    if (!succeeded)
        Log::WarningF(kCategory, "The environment server did not store or send player environment %s.",
                      operation->sEnvironment.GetBuffer());
    bool whole = operation->eKind == ServerOperation::kLoadEnvironment ||
                 operation->eKind == ServerOperation::kSaveEnvironment;
    if (whole && bHoldsPersistentPool) {
        // The result is set before the busy mark is cleared, so code that waits for the pool to
        // become free finds the result in place. For a save, imported is still true and the
        // transfer alone decides.
        FileUtils::SetPersistentPoolLastOperationResult(succeeded && imported ? 1 : -1);
        FileUtils::SetPersistentPoolBusy(false);
        bHoldsPersistentPool = false;
    }
    // Freed last, because the log text and the pattern above are read from it. OnServerReply does
    // not touch the operation after this call.
    aServerOperations.Remove(operation);
    Memory::Delete(operation);
}

} // namespace Tovarin::ClientCore

namespace Tovarin::ClientCore {

// ---------------------------------------------------------------------------
// QMBIN host

QMBINConnectionManager *ClientGameSession::GetQMBINManager() const
{
    return pLink != nullptr ? pLink->GetQMBINManager() : nullptr;
}

bool ClientGameSession::HasGame() const
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    return pGame != nullptr;
}

void ClientGameSession::GetLocalUsers(Array<LocalUser> &users) const
{
    // IDs and scenes are copied while the lock is held, so the caller can go through its list
    // after the lock is gone.
    users.RemoveAll(false);
    std::lock_guard<std::recursive_mutex> guard(oLock);
    if (pGame == nullptr)
        return;
    for (uint32_t i = 0; i < pGame->GetLocalPlayerCount(); ++i) {
        GamePlayer const *user = pGame->GetLocalPlayerAt(i);
        LocalUser local;
        local.iUserID = user->GetID();
        local.iSceneID = user->GetSceneID();
        users.Add(local);
    }
}

bool ClientGameSession::IsLocalUser(uint32_t userID) const
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    GamePlayer const *user = pGame != nullptr ? pGame->GetPlayer(userID) : nullptr;
    return user != nullptr && user->IsLocal();
}

bool ClientGameSession::IsRemoteUser(uint32_t userID) const
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    GamePlayer const *user = pGame != nullptr ? pGame->GetPlayer(userID) : nullptr;
    // An ID the game does not know is neither local nor remote, and both tests return false for
    // it.
    return user != nullptr && !user->IsLocal();
}

void ClientGameSession::AddOrUpdateRemoteUser(uint32_t userID, uint32_t sceneID)
{
    AddRemotePlayer(userID, sceneID);
}

void ClientGameSession::RemoveRemoteUser(uint32_t userID)
{
    // For a local user RemovePlayer would send a leave-session frame, so this test keeps the call
    // to remote users.
    if (IsRemoteUser(userID))
        RemovePlayer(userID);
}

void ClientGameSession::RemoveAllRemoteUsers() { RemoveRemotePlayers(); }

void ClientGameSession::ChangeLocalUserID(uint32_t oldID, uint32_t newID)
{
    if (IsLocalUser(oldID))
        ChangePlayerID(oldID, newID);
}

// The counter moves before its value is returned, so successive calls give different IDs: after 7
// come 8 and 9.
uint32_t ClientGameSession::NextSessionUserID() { return ++iLastUserID; }

void ClientGameSession::SetUserDiffusionList(uint32_t userID, Array<uint32_t> const &users)
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    GamePlayer *user = pGame != nullptr ? pGame->GetPlayer(userID) : nullptr;
    // The list of a local user is not changed from here. A remote user's list is replaced as a
    // whole, so passing an empty array clears it.
    if (user == nullptr || user->IsLocal())
        return;
    user->EmptySoundDiffusionList();
    for (uint32_t i = 0; i < users.GetCount(); ++i)
        user->AddUserToSoundDiffusionList(users[i]);
}

bool ClientGameSession::GetUserDiffusionList(uint32_t userID, Array<uint32_t> &users) const
{
    std::lock_guard<std::recursive_mutex> guard(oLock);
    GamePlayer const *user = pGame != nullptr ? pGame->GetPlayer(userID) : nullptr;
    if (user == nullptr)
        return false;
    // The IDs are appended. Unlike GetLocalUsers this does not empty the array first, so the
    // caller has to pass an empty one to get this user's list alone.
    for (uint32_t i = 0; i < user->GetSoundDiffusionListUserCount(); ++i)
        users.Add(user->GetSoundDiffusionListUserIDAt(i));
    return true;
}

void ClientGameSession::DeliverAIMessages(CommandBuffer const &records)
{
    Game *game = nullptr;
    {
        // Only the pointer is read under the lock. Delivery happens without it, so handling the
        // messages does not hold up other threads that need the game.
        std::lock_guard<std::recursive_mutex> guard(oLock);
        game = pGame;
    }
    if (game != nullptr && game->GetMessageManager() != nullptr)
        game->GetMessageManager()->SendAIMessageBuffer(&records);
}

String ClientGameSession::GetCurrentSessionName() const
{
    return pLink != nullptr ? pLink->GetCurrentSessionName() : String();
}

bool ClientGameSession::HasCurrentServer() const
{
    // A key of 0 stands for no current server, and HasCurrentSession reads the session key in the
    // same way.
    return pLink != nullptr && pLink->GetNetworkEnvironment() != nullptr &&
           pLink->GetNetworkEnvironment()->iCurrentServerKey != 0;
}

bool ClientGameSession::HasCurrentSession() const
{
    return pLink != nullptr && pLink->GetNetworkEnvironment() != nullptr &&
           pLink->GetNetworkEnvironment()->iCurrentSessionKey != 0;
}

int32_t ClientGameSession::GetSessionStatus() const
{
    return pLink != nullptr ? pLink->GetSessionStatus() : 0;
}

void ClientGameSession::SetServerStatus(int32_t status)
{
    if (pLink != nullptr)
        pLink->SetServerStatus(status);
}

void ClientGameSession::SetSessionStatus(int32_t status)
{
    if (pLink != nullptr)
        pLink->SetSessionStatus(status);
}

void ClientGameSession::SetCurrentServer(String const &address, uint32_t serverKey, uint32_t sessionKey)
{
    if (pLink != nullptr)
        pLink->SetCurrentServer(address, serverKey, sessionKey);
}

void ClientGameSession::SetSessionList(Array<String> const &names, Array<uint32_t> const &userCounts)
{
    if (pLink != nullptr)
        pLink->SetSessionList(names, userCounts);
}

void ClientGameSession::SetPing(float seconds)
{
    if (pLink != nullptr)
        pLink->SetPing(seconds);
}

void ClientGameSession::SetSearchStatus(int32_t status)
{
    if (pLink != nullptr)
        pLink->SetSearchStatus(status);
}

void ClientGameSession::AddKnownServer(String const &address, int32_t port, uint32_t serverKey)
{
    if (pLink != nullptr)
        pLink->AddKnownServer(address, port, serverKey);
}

int32_t ClientGameSession::GetKernelSessionStatus() const
{
    // This is the status kept in the kernel's network information, while GetSessionStatus returns
    // the link's. Registration, remote messages and scene changes go out only when it is 2.
    // Without a link or kernel it reads as 0.
    Kernel *kernel = pLink != nullptr ? pLink->GetKernel() : nullptr;
    Kernel::NetworkInfos const *infos = kernel != nullptr ? kernel->GetNetworkInfos() : nullptr;
    return infos != nullptr ? infos->iCurrentSessionStatus : 0;
}

// Further local users of a joined game register with a level-2 server, once
// each.
void ClientGameSession::RegisterFurtherUsers()
{
    QMBINConnectionManager *manager = GetQMBINManager();
    QMBINRequest *primary = manager != nullptr ? manager->GetPrimary() : nullptr;
    if (primary == nullptr || GetKernelSessionStatus() != 2 || primary->GetClientLevel() < 2)
        return;
    uint32_t const current = GetCurrentUserID();
    Array<LocalUser> users;
    GetLocalUsers(users);
    for (uint32_t i = 0; i < users.GetCount(); ++i) {
        uint32_t const id = users[i].iUserID;
        // The current user, users already announced and users with a control connection of their
        // own are left out. With local users 5, 6 and 7, where 5 is current and 6 has a
        // connection, just 7 is registered.
        if (id == current || hRegistrationsSent.Contains(id) || manager->FindControlConnection(id) != nullptr)
            continue;
        // This method runs in each frame of a game, so without the note the same user would be
        // sent again and again until a connection for it appears.
        hRegistrationsSent.Add(id, 1);
        primary->Send(false, 0, QMBINFrame::eCodeRegisterFurtherUser, id);
    }
}

// Messages of a joined game for users of other programs leave as frames: a
// message for a remote user on that user's connection, a message for the
// users of a scene to the server (which relays it to the members in that
// scene, the sender included) or, at a server, to every client. True when
// the record went away.
bool ClientGameSession::SendToRemoteUsers(CommandBuffer &records)
{
    QMBINConnectionManager *manager = GetQMBINManager();
    if (manager == nullptr || GetKernelSessionStatus() != 2)
        return false;
    uint32_t user = 0;
    uint32_t scene = 0;
    if (!QMBINRequest::PeekUserTarget(records, user, scene))
        return false;
    // The kind is the byte right after the record's 2-byte length.
    uint8_t const kind = *records.GetData(records.GetReadCursorPosition() + 2);
    bool sent = false;
    oNetworkBuffer.Empty(false);
    if (kind == MessageManager::eAIMessageTypeSceneUsersHandler) {
        // Scene 0 is not sent, and the record stays with this program.
        if (scene != 0 &&
            QMBINRequest::BuildAIMessageFrame(oNetworkBuffer, manager, records, GetCurrentUserID(), scene)) {
            manager->SendAIMessageFrame(oNetworkBuffer);
            // The frame leaves the record in place; it is handled now.
            unsigned char const *record = records.GetData(records.GetReadCursorPosition());
            // The length is stored low byte first and does not count its own 2 bytes. The bytes
            // 0x19 0x00 mean 25, so the cursor moves on by 27 to the next record.
            records.IncReadCursorPosition(2 + (uint32_t(record[0]) | uint32_t(record[1]) << 8));
            sent = true;
        }
    } else if (!IsLocalPlayer(user)) {
        // A remote user without a control connection cannot be reached, and the result stays
        // false, just as it does for a local user.
        QMBINRequest *connection = manager->FindControlConnection(user);
        if (connection != nullptr &&
            QMBINRequest::BuildAIMessageFrame(oNetworkBuffer, manager, records, GetCurrentUserID(), user)) {
            connection->SendFrame(oNetworkBuffer.GetDataSize(), oNetworkBuffer.GetData());
            sent = true;
        }
    }
    oNetworkBuffer.Empty(false);
    return sent;
}

void ClientGameSession::OnPlayerSceneChanged(GamePlayer *player)
{
    QMBINConnectionManager *manager = GetQMBINManager();
    if (player == nullptr || !player->IsLocal() || manager == nullptr || GetKernelSessionStatus() != 2)
        return;
    QMBINRequest *connection = manager->FindControlConnection(player->GetID());
    if (connection == nullptr)
        return;
    // The frame reads the scene from the published users.
    manager->PublishSnapshot();
    // Scene 0 means the user is in no scene, which has a frame code of its own.
    uint32_t const scene = player->GetSceneID();
    connection->Send(false, scene,
                     scene != 0 ? QMBINFrame::eCodeUserScene : QMBINFrame::eCodeUserWithoutScene,
                     player->GetID());
}

void ClientGameSession::OnPlayerDestroy(GamePlayer *player)
{
    // Unlike a scene change, this does not ask for a session status of 2, so a destroyed local
    // user announces its leave in any status as long as its connection leads to a remote host.
    QMBINConnectionManager *manager = GetQMBINManager();
    if (player == nullptr || !player->IsLocal() || manager == nullptr)
        return;
    QMBINRequest *connection = manager->FindControlConnection(player->GetID());
    if (connection != nullptr && connection->IsRemoteHost())
        connection->Send(false, 0, QMBINFrame::eCodeLeaveSession, player->GetID());
}

// ---------------------------------------------------------------------------
// Server and HUD action calls

bool ClientGameSession::QueueServerCall(char const *tag, uint32_t count, char const *arguments)
{
    // The arguments arrive as one text, which PushCallArguments cuts apart when the call runs. An
    // empty tag is accepted here and dropped later by ProcessActionCalls.
    if (tag == nullptr)
        return false;
    ClientServerCall call;
    call.sTag = tag;
    call.iArgumentCount = count;
    call.sArguments = arguments != nullptr ? arguments : "";
    return aServerCalls.Add(call) != Array<ClientServerCall>::kInvalidIndex;
}

namespace {

// A call argument from its text: an empty text as an empty string, "true"
// and "false" as booleans, a number as a number, anything else as text.
void PushCallArgumentText(HUDAction *action, String const &text)
{
    // The type is read from the text alone, so the text 12 arrives as a number. A HUD call can
    // force a string by putting quotes around it; a server call has no such way, and its quotes
    // stay part of the text.
    bool flag = false;
    float number = 0.0f;
    if (text.IsEmpty())
        action->PushCallArgumentString("");
    else if (text.IsBoolean(&flag))
        action->PushCallArgumentBoolean(flag);
    else if (text.IsFloat(&number))
        action->PushCallArgumentNumber(number);
    else
        action->PushCallArgumentString(text.GetBuffer());
}

// A server call's arguments are one text: each is cut at the next ',', the
// last takes the rest. The log text is the tag, then the arguments joined
// by ", " in parentheses.
String PushCallArguments(HUDAction *action, ClientServerCall const &call)
{
    String log = call.sTag;
    String rest = call.sArguments;
    for (uint32_t i = 0; i < call.iArgumentCount; ++i) {
        String argument = rest;
        // The last argument is not searched for commas. With a count of 2, "a,b,c" gives "a" and
        // "b,c", and the log reads tag(a, b,c).
        int const comma = i + 1 < call.iArgumentCount ? rest.FindFirst(',') : -1;
        if (comma >= 0) {
            argument = rest.Left(uint32_t(comma));
            rest = rest.Mid(uint32_t(comma) + 1, rest.GetLength() - uint32_t(comma) - 1);
        } else {
            rest.Empty();
        }
        PushCallArgumentText(action, argument);
        log += i == 0 ? "(" : ", ";
        log += argument;
    }
    if (call.iArgumentCount > 0)
        log += ")";
    return log;
}

// A HUD call's arguments are the stored texts, at most four; one that
// begins with '"' is a string without its first and last character. The
// log text is the tag, " : " and the arguments joined by ", ".
String PushCallArguments(HUDAction *action, ClientHUDActionCall const &call)
{
    String log = call.sTag;
    uint32_t const count = call.iArgumentCount < ClientHUDActionCall::kStoredArgumentCount
                               ? call.iArgumentCount
                               : ClientHUDActionCall::kStoredArgumentCount;
    for (uint32_t i = 0; i < count; ++i) {
        String const &argument = call.aArguments[i];
        if (argument.BeginsBy(String("\""))) {
            uint32_t const length = argument.GetLength();
            // For the four characters "12" with their quotes, the two in the middle are kept and
            // passed as a string, not as a number. The log text keeps the quotes.
            String const inner = length >= 2 ? argument.Mid(1, length - 2) : String();
            action->PushCallArgumentString(inner.IsEmpty() ? "" : inner.GetBuffer());
        } else {
            PushCallArgumentText(action, argument);
        }
        log += i == 0 ? " : " : ", ";
        log += argument;
    }
    return log;
}

// A server call's text must hold its count of arguments: at least one ','
// between each two of them.
bool HasWellFormedArguments(ClientServerCall const &call)
{
    uint32_t commas = 0;
    char const *text = call.sArguments.GetBuffer();
    for (uint32_t i = 0; i < call.sArguments.GetLength(); ++i)
        commas += text[i] == ',' ? 1 : 0;
    // With a count of 3, "a,b" has one comma and so only two parts, and is refused. "a,b,c" passes
    // with a count of 2, since the last argument takes the rest. A count of 1 accepts even an
    // empty text.
    return call.iArgumentCount == 0 || commas + 1 >= call.iArgumentCount;
}

// A HUD call's quoted argument must end with its own closing quote.
bool HasWellFormedArguments(ClientHUDActionCall const &call)
{
    for (uint32_t i = 0; i < call.iArgumentCount && i < ClientHUDActionCall::kStoredArgumentCount; ++i) {
        char const *argument = call.aArguments[i].GetBuffer();
        uint32_t const length = call.aArguments[i].GetLength();
        // An argument that is one lone quote is refused, because the same character cannot both
        // open and close it.
        if (length > 0 && argument[0] == '"' && (length < 2 || argument[length - 1] != '"'))
            return false;
    }
    return true;
}

} // namespace

// Runs the head of the queue while it can: a call that cannot run is
// dropped with a line that says why; a call whose action is running waits
// at the head for a later frame. Calls find their action by tag in the
// current user's HUD tree.
template <class Call> void ClientGameSession::ProcessActionCalls(Array<Call> &calls, bool fromServer)
{
    while (!calls.IsEmpty()) {
        // This refers into the array, so it must not be used once the entry has been removed. That
        // is why the log lines below come before RemoveAt.
        Call const &call = calls[0];
        if (call.sTag.IsEmpty()) {
            calls.RemoveAt(0, 1);
            continue;
        }
        // A server call with too many arguments is dropped as a whole. A HUD call is not tested,
        // since PushCallArguments cuts it to the texts it stored.
        if (fromServer && call.iArgumentCount > ClientServerCall::kMaxArgumentCount) {
            Log::Warning(EngineCore::LogCategory::kClientNetwork, "too much LUA arguments (max = 4)");
            calls.RemoveAt(0, 1);
            continue;
        }
        if (!HasWellFormedArguments(call)) {
            Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Malformed arguments for action %s",
                          call.sTag.GetBuffer());
            calls.RemoveAt(0, 1);
            continue;
        }
        GamePlayer *user = pGame != nullptr ? pGame->GetCurrentPlayer() : nullptr;
        HUDTree *tree = user != nullptr ? user->GetHUDTree() : nullptr;
        if (tree == nullptr) {
            Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Lua call : %s ", "");
            calls.RemoveAt(0, 1);
            continue;
        }
        HUDAction *action = tree->GetActionFromTag(call.sTag.GetBuffer());
        if (action == nullptr) {
            Log::WarningF(EngineCore::LogCategory::kClientNetwork, "No Action found named %s",
                          call.sTag.GetBuffer());
            calls.RemoveAt(0, 1);
            continue;
        }
        // The method returns here and does not go on to the next entry. Calls behind this one wait
        // too, even if their own actions are idle, so the calls run in the order they were queued.
        if (action->IsRunning()) {
            Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Action %s already running",
                          call.sTag.GetBuffer());
            return;
        }
        // The action keeps its argument list between calls, so the old one is cleared before new
        // values are pushed behind it.
        action->ClearCallArguments();
        // The overload that fits the type of the call pushes the values and returns the log text.
        // The text is made before the action runs, so nothing has to be read from the call
        // afterwards.
        String const log = PushCallArguments(action, call);
        tree->CallAction(action);
        Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Lua call : %s ", log.GetBuffer());
        calls.RemoveAt(0, 1);
    }
}

void ClientGameSession::ProcessServerCalls() { ProcessActionCalls(aServerCalls, true); }

void ClientGameSession::ProcessHUDActionCalls() { ProcessActionCalls(aHUDActionCalls, false); }

} // namespace Tovarin::ClientCore
