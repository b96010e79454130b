#pragma once

#include "client/PlayerEnvironment.h"
#include "client/network/QMBINSessionHost.h"
#include "files/XMLDoc.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "kernel/CommandBuffer.h"
#include "script/AIVariable.h"
#include "script/plugin/KVRX.h"

#include <cstdint>
#include <mutex>

namespace Tovarin::EngineCore {
class AIMessageRecordReader;
class Game;
class GamePlayer;
class MessageManager;
class SNDStream;
} // namespace Tovarin::EngineCore

namespace Tovarin::ClientCore {

using EngineCore::AIMessageRecordReader;
using EngineCore::Array;
using EngineCore::CommandBuffer;
using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::XMLDoc;

class ClientNetLink;
class HTTPConnectionManager;
class QMBINConnectionManager;

// A HUD action call queued by the host, run by the next frame step.
struct ClientHUDActionCall
{
    static constexpr uint32_t kStoredArgumentCount = 4;

    String sTag;
    uint32_t iArgumentCount = 0;
    String aArguments[kStoredArgumentCount];
};

// A script call received from the server: a HUD action's tag and its
// arguments in one text, separated by ','.
struct ClientServerCall
{
    static constexpr uint32_t kMaxArgumentCount = 4;

    String sTag;
    uint32_t iArgumentCount = 0;
    String sArguments;
};

// Where the network configuration says a server is: its URL and the
// session text sent with every request as the cookie.
struct ClientServerAddress
{
    String sHost;
    String sDefaultSession;
};

// The player client's view of the running game. It installs the client's
// environment, player-file and message callbacks into the game, keeps the
// user table in step for the network layer, queues the host's HUD action
// calls and double-buffers the AI events the host sends to the current
// user, lets the host observe handler messages sent to the current user's
// AI models, and stores users' environments: in ".qms" files of its saves
// folder, or on the environment server when the network configuration
// names one.
//
// Saves never lose the previous file: a file is written beside its final
// name and renamed over it. Names given by scripts or servers that would
// leave the saves folder are refused.
//
// For a networked game it is the QMBIN layer's view of the game: it adds,
// renumbers and removes remote users, hands received AI messages to the
// game and sends messages meant for remote users over their connections.
class ClientGameSession : public QMBINSessionHost
{
public:
    using VariableTable = PlayerEnvironment::VariableTable;

    // A host observer of handler messages: argument count, arguments, the
    // value given when it was installed.
    using CurrentUserEventHook = void (*)(uint8_t count, KVRX::AIVariable const *arguments, void *user);

    enum ServerRole : uint32_t
    {
        kEnvironmentServer = 0,
        kDataServer = 1,
    };
    // Gives false when the network configuration has no entry for the role;
    // an entry with an empty host is "configured but unusable".
    using ServerLookupCallback = bool (*)(ServerRole role, ClientServerAddress &address, void *owner);

    static constexpr uint32_t kFirstLastUserID = 5;
    static constexpr uint32_t kMaxHookArguments = 64;
    // XORed into the CRC-32 of a game's name to form its network key when
    // the game has no network identifier; servers and clients of one
    // installation must agree on it.
    static constexpr uint32_t kGameKeyConstant = 0x5a17;
    // Game option: how environments are sent to the server (0 XML text,
    // else one form field per variable).
    static constexpr uint32_t kOptionDistantEnvironmentSendMethod = 57;
    static constexpr char const *kSavesFolderName = "Saves";

    ClientGameSession();
    ~ClientGameSession() override;
    ClientGameSession(ClientGameSession const &) = delete;
    ClientGameSession &operator=(ClientGameSession const &) = delete;

    // The document the client and the network layer fill; the frame step
    // imports the environment record found there.
    XMLDoc &GetDocument() { return oDocument; }

    void SetLink(ClientNetLink *link) { pLink = link; }
    // The link's QMBIN manager, null without one.
    QMBINConnectionManager *GetQMBINManager() const;
    ClientNetLink *GetLink() const { return pLink; }
    void SetServerLookupCallback(ServerLookupCallback callback, void *owner);

    // ---- Game ---------------------------------------------------------

    // Starts a game (installs the callbacks, restarts it), or forgets the
    // game when null.
    void SetGame(Game *game, String const &packPath);
    Game *GetGame() const { return pGame; }
    void Reset(bool keepLinkStopped);
    void RunOneFrame();

    // Fetches a network configuration into the document: an address with
    // "file:/" is read from disk, any other is requested over the link's
    // HTTP manager (relative addresses against the page the client came
    // from). False for an empty address, a file that cannot be read or is
    // not a whole document, or without a link to send the request.
    bool LoadNetworkEnvironment(String const &url);

    uint32_t GetGameKey() const { return iGameKey; }
    String const &GetGameKeyText() const { return sGameKeyText; }
    String const &GetPackCacheName() const { return sPackCacheName; }
    uint32_t GetLastUserID() const { return iLastUserID; }
    void SetLastUserID(uint32_t id) { iLastUserID = id; }
    // The network key of a game: its network identifier, or the CRC-32 of
    // its name XORed with kGameKeyConstant.
    static uint32_t ComputeGameKey(uint32_t networkID, String const &gameName);

    // ---- Users (any thread: under the lock) ----------------------------

    uint32_t GetPlayerCount();
    GamePlayer *GetPlayer(uint32_t id);
    GamePlayer *GetPlayerAt(uint32_t index);
    bool IsLocalPlayer(uint32_t id);
    void AddRemotePlayer(uint32_t id, uint32_t sceneID);
    void RemovePlayer(uint32_t id);
    void ChangePlayerID(uint32_t oldID, uint32_t newID);

    // ---- QMBIN host (window thread) --------------------------------------

    bool HasGame() const override;
    uint32_t GetGameNetworkKey() const override { return iGameKey; }
    uint32_t GetCurrentUserID() const override;
    void GetLocalUsers(Array<LocalUser> &users) const override;
    bool IsLocalUser(uint32_t userID) const override;
    bool IsRemoteUser(uint32_t userID) const override;
    void AddOrUpdateRemoteUser(uint32_t userID, uint32_t sceneID) override;
    void RemoveRemoteUser(uint32_t userID) override;
    void RemoveAllRemoteUsers() override;
    void ChangeLocalUserID(uint32_t oldID, uint32_t newID) override;
    uint32_t NextSessionUserID() override;
    void SetUserDiffusionList(uint32_t userID, Array<uint32_t> const &users) override;
    bool GetUserDiffusionList(uint32_t userID, Array<uint32_t> &users) const override;
    void PlayVoice(uint32_t userID, uint32_t format, unsigned char const *samples, uint32_t count) override;
    void DeliverAIMessages(CommandBuffer const &records) override;
    String GetCurrentSessionName() const override;
    bool HasCurrentServer() const override;
    bool HasCurrentSession() const override;
    int32_t GetSessionStatus() const override;
    void SetServerStatus(int32_t status) override;
    void SetSessionStatus(int32_t status) override;
    void SetCurrentServer(String const &address, uint32_t serverKey, uint32_t sessionKey) override;
    void SetSessionList(Array<String> const &names, Array<uint32_t> const &userCounts) override;
    void SetPing(float seconds) override;
    void SetSearchStatus(int32_t status) override;
    void AddKnownServer(String const &address, int32_t port, uint32_t serverKey) override;

    // The game's user callbacks: a local user's new scene, or its removal,
    // is told to the server.
    void OnPlayerSceneChanged(GamePlayer *player);
    void OnPlayerDestroy(GamePlayer *player);

    // ---- Host calls and events ------------------------------------------

    bool QueueHUDActionCall(char const *tag, uint16_t count, char const *const *arguments);
    Array<ClientHUDActionCall> const &GetHUDActionCalls() const { return aHUDActionCalls; }
    // A script call from the server: the arguments in one text separated by
    // ','. False for a null tag.
    bool QueueServerCall(char const *tag, uint32_t count, char const *arguments);
    Array<ClientServerCall> const &GetServerCalls() const { return aServerCalls; }
    // Run the queued calls as HUD actions of the current user; a call whose
    // action is running waits for a later frame.
    void ProcessServerCalls();
    void ProcessHUDActionCalls();
    // Sends each local user's captured voice to its diffusion list.
    void SendVoiceStreams();
    bool InstallCurrentUserEventHook(char const *model, char const *handler, CurrentUserEventHook hook,
                                     void *user);
    void UninstallCurrentUserEventHook(char const *model, char const *handler);
    bool SendEventToCurrentUser(uint32_t userID, char const *model, char const *handler, uint8_t count,
                                KVRX::AIVariable const *arguments);
    CommandBuffer const &GetEventBuffer(uint32_t index) const { return aEventBuffers[index & 1]; }
    bool GetEventToggle() const { return iEventToggle != 0; }
    // Hands one of the two event buffers to the game's message manager;
    // two calls send both. False without a running game.
    bool FlushHostEvents();
    // The same into a given message manager (the game's, above).
    bool FlushHostEvents(EngineCore::MessageManager *manager);
    // The message manager's flush callback, for the record at the read
    // position: true when the record went to the network instead.
    bool OnAIMessageFlush(CommandBuffer *records);

    // ---- Environments ---------------------------------------------------

    // The game's callbacks.
    bool SavePlayerEnvironment(GamePlayer *user, String const &name);
    bool LoadPlayerEnvironment(GamePlayer *user, String const &name);
    bool DeletePlayerEnvironment(String const &name);
    bool SavePlayerEnvironmentVariable(GamePlayer *user, String const &name, String const &pattern);
    bool LoadPlayerEnvironmentVariable(GamePlayer *user, String const &name, String const &pattern);
    bool SavePlayerFile(String const &fileName, Buffer const &data);

    // Reads the environment file into GetLoadedVariables(), trying the saves
    // folder first and then the folders of older layouts.
    bool LoadLocalEnvironmentFile(String const &name);
    // Compresses and writes a binary payload as the environment's file; an
    // empty payload deletes the file.
    bool WriteLocalEnvironmentFile(Buffer const &payload, String const &name);
    VariableTable &GetLoadedVariables() { return hLoadedVariables; }

    // The table forms of the local operations, which the user callbacks
    // use: save all variables (an empty table deletes the file), merge the
    // variables that match into the stored file.
    bool SaveLocalEnvironment(VariableTable const &variables, String const &name);
    bool SaveLocalEnvironmentVariables(VariableTable const &variables, String const &name,
                                       String const &pattern);

    // Imports an environment element into the game's user it names.
    bool ImportEnvironmentXML(XMLNode const *element, Game *game);

    String const &GetSavesFolder() const { return sSavesFolder; }
    void SetSavesFolder(String const &folder);
    // The paths the environment reader tries for a name, in order.
    void GetEnvironmentSearchPaths(String const &name, Array<String> &paths) const;

private:
    struct ServerOperation;

    bool CreateSavesFolder();
    String GetEnvironmentPath(String const &name) const;
    bool GetServer(ServerRole role, ClientServerAddress &address) const;
    bool HasUsableServer(ServerRole role, ClientServerAddress &address) const;
    HTTPConnectionManager *GetHTTPManager() const;
    String FindNewestLegacyEnvironment(String const &name) const;
    int32_t GetKernelSessionStatus() const;
    void RegisterFurtherUsers();
    bool SendToRemoteUsers(CommandBuffer &records);
    template <class Call> void ProcessActionCalls(Array<Call> &calls, bool fromServer);
    bool IsExtendedClient() const;
    static void AppendCounted(CommandBuffer &buffer, char const *text);
    void ConvertHookArguments(AIMessageRecordReader &reader, uint32_t count);
    void InstallGameCallbacks(Game *game);
    void RemoveGameCallbacks(Game *game);
    void RemoveRemotePlayers();
    void ApplyLoadedVariables(GamePlayer *user, String const *pattern);
    bool PostToServer(ServerOperation *operation, ClientServerAddress const &address);
    ServerOperation *NewServerOperation(uint8_t kind, GamePlayer *user, String const &name,
                                        String const &pattern);
    void FinishServerOperation(ServerOperation *operation, bool succeeded, char const *reply, uint32_t size);
    static int32_t OnServerReply(char const *data, int32_t length, int32_t contentLength, uint8_t done,
                                 char const *header, void *user1, void *user2);
    // Voice received from a remote user plays through a stream of its own.
    struct VoiceStream
    {
        uint32_t iUser = 0;
        EngineCore::SNDStream *pStream = nullptr;
    };
    EngineCore::SNDStream *GetVoiceStream(uint32_t userID);
    void ReleaseVoiceStream(uint32_t userID);
    void ReleaseVoiceStreams();
    void ComputeVoicePanning(uint32_t userID, float &left, float &right) const;
    void SendVoiceFrame(GamePlayer *user, Buffer const &frame);

    XMLDoc oDocument;
    CommandBuffer oVoiceBuffer;
    Buffer oNetworkBuffer;
    Buffer oSpareBuffer;
    ClientNetLink *pLink = nullptr;
    Game *pGame = nullptr;
    uint32_t iGameKey = 0;
    uint32_t iLastUserID = kFirstLastUserID;
    VariableTable hLoadedVariables;
    String sSavesFolder;
    String sGameKeyText;
    String sPackCacheName;
    uint8_t bSavesFolderCreated = 0;
    Array<ClientServerCall> aServerCalls;
    Array<ClientHUDActionCall> aHUDActionCalls;
    EngineCore::StringHashTable<CurrentUserEventHook> hEventHooks;
    EngineCore::StringHashTable<void *> hEventHookUserData;
    KVRX::AIVariable aHookArguments[kMaxHookArguments];
    CommandBuffer oEventArguments;
    CommandBuffer aEventBuffers[2];
    uint8_t iEventToggle = 0;
    mutable std::recursive_mutex oLock;
    // Further local users whose registration went out on the primary
    // connection (once each, until the connections are made again).
    EngineCore::IntegerHashTable<uint8_t> hRegistrationsSent;

    ServerLookupCallback pServerLookupCallback = nullptr;
    void *pServerLookupOwner = nullptr;
    Array<ServerOperation *> aServerOperations;
    // Set while a server save or load of a whole environment waits for its
    // reply: the game's environment status stays pending until then.
    bool bHoldsPersistentPool = false;
    // Users whose environment a failed local load emptied, with the name
    // that failed: an empty save of that name must not delete the file.
    EngineCore::IntegerHashTable<String> hFailedLoads;
    Array<VoiceStream> aVoiceStreams;
};

} // namespace Tovarin::ClientCore
