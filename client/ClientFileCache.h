#pragma once

#include "client/CacheFileEntry.h"
#include "client/CacheTable.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {
class Kernel;
}

namespace Tovarin::ClientCore {

class ClientNetLink;
class HTTPConnectionManager;

// The player client's cache of files fetched by URL: downloads over HTTP and
// HTTPS, files named by "file://" URLs, temporary files made in memory and
// streamed downloads. One named cache (a table of entries) is current at a
// time; downloads are kept in the cache folder, each behind a header that
// lets a later run reuse the copy, and finished downloads are made usable: a
// pack is opened and added to the file manager's packs under its URL, any
// other file is preloaded.
//
// The engine reaches the cache only through the hooks installed into the
// kernel and into File. All work runs on the window thread, except the
// receive callbacks (the HTTP thread) and OnOpenCacheFile (also the file
// manager's thread while it streams from the cache).
//
// Confinement: a "file://" URL or a relative path is read only when it lies
// in the work path, the cache folder, the maker data folder or the folder of
// the running game's pack; files are
// written only in the cache folder or the work path, and deleted only in the
// cache folder, where only files named as cache files are ever cleared.
//
// Lock order: the cache lock, then an entry lock, then the file manager's
// locks. The receive callbacks take only entry locks.
class ClientFileCache
{
public:
    // A download's bytes are written once this many have gathered.
    static constexpr uint32_t kWriteThreshold = 0x40000;
    // A streamed reader is fed only when its buffer has more room than this.
    static constexpr uint32_t kStreamRoomThreshold = 0x8000;
    // The form field under which a temporary file is posted.
    static constexpr char const kContentFieldName[] = "QMContent";
    // Cache file names: sixteen hexadecimal digits and "1".
    static constexpr uint32_t kCacheFileNameLength = 17;

    ClientFileCache();
    // Removes every hook that points here, stops the HTTP transfers (so that
    // none calls back into an entry) and destroys the current table. The
    // network link and its HTTP connection manager must outlive the cache.
    ~ClientFileCache();
    ClientFileCache(ClientFileCache const &) = delete;
    ClientFileCache &operator=(ClientFileCache const &) = delete;

    // Stores both and installs the kernel's ten cache hooks and File's two.
    void InstallCallbacks(EngineCore::Kernel *kernel, ClientNetLink *netLink);
    void SetCacheDirectory(String const &folder);
    // Stops the HTTP transfers, then replaces the current table by an empty
    // one of that name (emptying the old named cache first when asked).
    void SetCacheName(String const &name);
    void OpenCache(String const &name);

    // Fetches `url` into the entry of `name` (of the URL when the name is
    // empty); a non-empty body makes it a POST.
    void RequestFile(String const &name, String const &url, String const &body, bool stream, bool noName);
    CacheFileEntry *CreateEntry(String const &url);
    float GetFileStatus(String const &name, bool forEngine);
    float GetSendStatus(String const &name);
    String GetFileHeader(String const &name);
    void PauseReceive(String const &name);
    void ResumeReceive(String const &name);
    String GetLocalFileName(String const &url) const;
    void ClearCache();
    void DeleteCacheFiles();
    bool DeleteFile(String const &name);
    bool SendFile(String const &destination, String const &key);
    bool CreateFileFromBuffer(String const &name, Buffer const &buffer);
    bool OpenCacheFile(String &path, Buffer *buffer, float *progress, uint32_t &offset, uint32_t &size);
    bool CloseCacheFile(String const &path);

    // A positive option value turns revalidation on, any other off.
    void SetRevalidateOption(int value) { bRevalidate.store(value > 0); }
    void SetRevalidate(bool revalidate) { bRevalidate.store(revalidate); }
    bool GetRevalidate() const { return bRevalidate.load(); }
    void SetEmptyOnQuit(bool empty) { bEmptyOnQuit = empty; }
    bool GetEmptyOnQuit() const { return bEmptyOnQuit; }
    // The settings the client keeps in the cache: whether files may be
    // fetched over the network at all (the game's network stream count is
    // not 0), whether the packs of the current table stay listed when it is
    // replaced (not while the loading pack is fetched), and the mark of a
    // pack being fetched, which the client clears when loading starts.
    void SetNetworkStreams(bool enabled) { bNetworkStreams = enabled; }
    bool GetNetworkStreams() const { return bNetworkStreams; }
    void SetKeepPacksInTable(bool keep) { bKeepPacksInTable = keep; }
    bool GetKeepPacksInTable() const { return bKeepPacksInTable; }
    void SetPackInProgress(bool inProgress) { bPackInProgress = inProgress; }
    bool IsPackInProgress() const { return bPackInProgress; }
    void SetFinishOnStatus(bool finish) { bFinishOnStatus = finish; }
    // Used instead of any computed cache folder when not empty.
    void SetFolderOverride(String const &folder) { sFolderOverride = folder; }
    String const &GetCacheFolder() const { return sCacheFolder; }
    String const &GetCacheName() const { return sCacheName; }
    uint32_t GetDayStamp() const { return iDayStamp; }
    // The entry of a key of the current table, or null.
    CacheFileEntry *GetEntry(String const &key);
    CacheTable *GetCurrentTable() const { return pCurrentTable; }
    EngineCore::Kernel *GetKernel() const { return pKernel; }
    ClientNetLink *GetNetLink() const { return pNetLink; }

    // A relative URL joined to `base` (or to the link's source page); one
    // containing "://" is kept as it is.
    static String ResolveURL(String const &url, ClientNetLink *link, String const &base);

    // Kernel hooks.
    static void OnAddFile(String const &name, String const &url, String const &body, bool stream,
                          void *owner);
    static float OnGetFileStatus(String const &name, void *owner);
    static void OnPauseFileReceive(String const &name, void *owner);
    static void OnResumeFileReceive(String const &name, void *owner);
    static float OnGetFileSendStatus(String const &name, void *owner);
    static String OnGetFileHeader(String const &name, void *owner);
    static bool OnCreateFile(String const &name, Buffer const &data, void *owner);
    static bool OnDeleteFile(String const &name, void *owner);
    static bool OnSendFile(String const &name, String const &destination, void *owner);
    static void OnClear(void *owner);
    // File hooks.
    static bool OnOpenCacheFile(String &path, Buffer *buffer, float *progress, uint32_t &offset,
                                uint32_t &size, void *owner);
    static bool OnCloseCacheFile(String const &path, void *owner);

    // HTTP callbacks: (bytes, count, expected, ended, response header,
    // entry, cache). A count of -2 reports a failed transfer. The result:
    // 0 stop, -256 pause, -2 failure, -16 no memory, else continue.
    static int32_t OnReceiveData(char const *data, int32_t count, int32_t expected, uint8_t ended,
                                 char const *header, void *entry, void *cache);
    static int32_t OnReceivePackData(char const *data, int32_t count, int32_t expected, uint8_t ended,
                                     char const *header, void *entry, void *cache);
    static int32_t OnSendProgress(char const *data, int32_t count, int32_t expected, uint8_t ended,
                                  char const *header, void *entry, void *cache);
    static int32_t IsReceivePaused(void *entry, void *cache);
    static int32_t IsEntryDeleted(void *entry, void *cache);

private:
    static ClientFileCache *FromOwner(void *owner) { return static_cast<ClientFileCache *>(owner); }
    HTTPConnectionManager *GetHTTPManager() const;
    String const &GetWorkPath() const;
    String WithoutWorkPath(String const &name) const;
    // The entry of a File path: the path without the work path, then with
    // its leading folders dropped one by one.
    CacheFileEntry *FindEntryForPath(String const &path);
    void UseFolder(String const &folder);
    void CreateFolderOnce();
    void RemoveFromFileManager(String const &path);
    // Closes the pack opened from the entry, if the file manager lists it.
    void UnmountPack(CacheFileEntry &entry);
    // Marks the entry deleted and forgets its bytes; deletes the local copy
    // when the cache owns it.
    void ForgetEntry(CacheFileEntry &entry);

    // Confinement of paths.
    bool IsReadablePath(String const &path) const;
    // The folder of the current game's pack; empty without a game.
    String GetGamePackFolder() const;
    bool IsWritablePath(String const &path) const;
    bool IsInCacheFolder(String const &path) const;
    bool IsCacheFileName(String const &name) const;

    // CreateEntry steps.
    void ClassifyLocalCopy(CacheFileEntry &entry, bool &complete);
    // RequestFile steps.
    void RequestLocal(CacheFileEntry &entry, String const &url);
    void RequestRemote(CacheFileEntry &entry, String const &url, String const &body, bool stream,
                       bool packReceive);

    // Receiving.
    static int32_t Receive(bool packReceive, char const *data, int32_t count, int32_t expected, uint8_t ended,
                           char const *header, CacheFileEntry *entry, ClientFileCache *cache);
    bool CheckResponse(CacheFileEntry &entry, String const &header, bool packReceive, int32_t &result);
    static Buffer *AppendReceived(CacheFileEntry &entry, char const *data, uint32_t count);
    void WriteReceived(CacheFileEntry &entry, bool ended);

    // SendFile steps.
    bool LoadEntryBytes(CacheFileEntry &entry, Buffer &bytes);
    bool CopyToFile(CacheFileEntry &entry, String const &destination, Buffer const &bytes);
    bool Upload(CacheFileEntry &entry, String const &destination, String const &key, Buffer const &bytes,
                bool asForm);
    bool MoveStreamedBytes(CacheFileEntry &entry, Buffer &buffer);

    ClientNetLink *pNetLink = nullptr;
    EngineCore::Kernel *pKernel = nullptr;
    CacheTable *pCurrentTable = nullptr;
    String sCacheFolder;
    String sCacheName;
    String sFolderOverride;
    bool bFolderCreated = false;
    std::atomic<bool> bRevalidate{true};
    bool bEmptyOnQuit = false;
    bool bNetworkStreams = true;
    bool bKeepPacksInTable = false;
    bool bPackInProgress = false;
    Thread::Mutex oLock;
    uint32_t iDayStamp = 0;
    bool bFinishOnStatus = true;
    // The thread that made the cache: only it may finish entries.
    unsigned int iWindowThreadID = 0;
};

} // namespace Tovarin::ClientCore
