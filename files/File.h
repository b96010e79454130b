#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/Buffer.h"
#include "foundation/FileUtils.h"
#include "foundation/String.h"
#include "foundation/Thread.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXColor;
class Quaternion;
class Vector2;
class Vector3;
class Vector4;
class Wave;

// The engine's one file object. A file is read or written as a whole block
// of memory (the inherited buffer): opening for load brings its bytes in
// (for a streamed file, the first chunk of them), typed reads and writes work
// on the buffer at a cursor, and opening for save starts an empty buffer that
// Close writes to disk in one piece.
//
// The binary encoding: little-endian numbers, IEEE-754 single floats,
// strings as a u32 length and their characters, nested sections of a u32
// size and that many bytes, and zlib blocks. The text encoding writes numbers
// as decimal text and strings as their characters.
//
// Errors are sticky: a read that finds fewer bytes than it needs gives zeros
// (never other bytes of the file), a stored length that runs past the end is
// refused, and the file remembers it (HasError) until it is opened again. A
// write that cannot be kept (no memory, a block that cannot be compressed)
// is remembered as well, and Close then refuses to write the file.
class File : public Buffer
{
public:
    // One open section: the offset of its size field, and the size read (or
    // 0 while it is being written).
    struct Section
    {
        uint32_t iStart = 0;
        uint32_t iSize = 0;
    };

    // The client's download cache. `progress` holds on entry the least
    // download progress the caller accepts (1.0 for a whole load, 0.0 for a
    // streamed one) and on return the progress of the cached file. Without
    // a buffer the cache only tells whether an open would take the file
    // from it, and gives no bytes.
    using OpenCacheFileCallback = bool (*)(String &path, Buffer *buffer, float *progress,
                                           uint32_t &streamOffset, uint32_t &fileSize, void *owner);
    using CloseCacheFileCallback = bool (*)(String const &path, void *owner);

    // The size of a streamed file's first chunk when there is no file
    // manager to say otherwise.
    static constexpr uint32_t kDefaultStreamChunkSize = 0x400000;

    File();
    ~File() override;
    File(File const &) = delete;
    File &operator=(File const &) = delete;

    // Looks for the file in the file manager's preloaded files, the open
    // packs, the client's cache and on disk (the path as given, then under
    // the kernel's work path); `reserved` is not used. A file already open
    // for streaming stays as it is and the call succeeds.
    bool OpenForLoad(char const *path, bool binary, char const *separators = " ",
                     bool skipLeadingSeparators = true, char **reserved = nullptr, bool stream = false);
    // As OpenForLoad, but only from the preloaded files, the open packs and
    // the client's cache: a name from outside input never reaches the disk.
    bool OpenForLoadFromPacksAndCache(char const *path, bool binary);
    // Starts an empty buffer, reserving `sizeHint` bytes. Nothing on disk
    // changes before Close; false when the path cannot be written.
    bool OpenForSave(char const *path, bool binary, uint32_t sizeHint = 0);
    // A file opened for save is written to a temporary file beside its path,
    // which then replaces the old file. False when that write fails or when
    // an earlier write could not be kept; the old file then stays.
    bool Close();
    // Readers of a streamed file hold the lock while they take bytes.
    bool LockStream(bool lock);

    // The checksum that the open packs record for the contents of a name;
    // 0 when unknown.
    static uint32_t GetCRC(String const &name);

    // Looks at the disk that finding names on it made on this thread, since
    // it started: whether a path is there, whether it is a file, and whether
    // a folder is as it was when its listing was read.
    static uint64_t GetDiskProbeCount();
    // Paths looked for on disk on this thread since it started, each path
    // an open tries and each base asked about by FindsNoneOnDisk.
    static uint64_t GetDiskSearchCount();
    // Whether something is on disk at the path, with that name as written
    // (a file or a folder). A name that the folder listings kept show
    // missing, in any letter case, costs one look at the folder's stamp
    // (none more within a SingleLookPerFolder); any other one look at it.
    static bool ExistsOnDisk(String const &path);
    // Whether an open of the path, made now on this thread, would find
    // nothing: the outermost SingleLookPerFolder alive knows it absent from
    // the disk (FindsNoneOnDisk), and no preloaded copy, pack or download
    // cache gives it. Each of them is asked as an open asks, without a
    // file; false without such a scope.
    static bool FindsNothingToOpen(String const &path);
    // Opens for load tried on this thread since it started.
    static uint64_t GetLoadOpenCount();
    // Folders read to find a name in another letter case, since the start.
    static uint32_t GetFolderListingReadCount();
    // How long after a folder's last change a listing of it is reused: the
    // first time for folders whose times fall on whole steps of 10 ms (file
    // systems that keep times to two seconds), the second for the others.
    static constexpr int64_t kFolderSettleTime = 2000000000;
    static constexpr int64_t kFineFolderSettleTime = 100000000;
    static void SetFolderListingSettleTime(int64_t nanoseconds, int64_t fineNanoseconds);

    // While one is alive on this thread, the opens made on it see each
    // folder as it was at their first look at it: a load that tries one
    // name after another in the same folders (a name under each of its
    // extensions, and their tails under the work path) looks at each folder
    // once. Every open is one of its own; a scope inside another adds
    // nothing, so the outermost one holds.
    class SingleLookPerFolder
    {
    public:
        SingleLookPerFolder();
        ~SingleLookPerFolder();
        SingleLookPerFolder(SingleLookPerFolder const &) = delete;
        SingleLookPerFolder &operator=(SingleLookPerFolder const &) = delete;

        // The folder listings looked at so far, as the disk lookups keep
        // them; past the first few, folders are looked at each time.
        bool Holds(void const *listing) const;
        void Add(void const *listing);

        // Whether the kept listings tell that an open finds nothing on disk
        // for any path made of `base` and a name without a slash (a name
        // under each of its extensions): no name of the folder begins so,
        // in any letter case, nor does one under the work path where an
        // open looks for the path's tails. The outermost scope alive on this
        // thread keeps the last bases found so (a load's series under each
        // work path), and its opens of such paths then look at the disk no
        // more; false without a scope.
        static bool FindsNoneOnDisk(String const &base);
        // Whether the path is one that a base found so leads to.
        bool KnowsAbsent(String const &path) const;

    private:
        static constexpr uint32_t kMaxFolders = 4;
        static constexpr uint32_t kMaxAbsentBases = 2;
        void const *aListings[kMaxFolders] = {};
        uint32_t iCount = 0;
        String aAbsentBases[kMaxAbsentBases];
        uint32_t iAbsentBases = 0;
        uint32_t iOldestAbsentBase = 0;
    };

    static void SetOpenCacheFileCallback(OpenCacheFileCallback callback, void *owner);
    static void SetCloseCacheFileCallback(CloseCacheFileCallback callback, void *owner);

    bool IsOpen() const { return bOpen; }
    bool IsStreaming() const { return oFlags.Get(kFlagStreaming); }
    bool HasError() const { return oFlags.Get(kFlagReadError) || oFlags.Get(kFlagWriteError); }
    // Marks the file damaged (HasError) with a warning naming it, for a
    // reader that finds bytes it must refuse.
    void MarkReadError(char const *problem);
    String const &GetFilePath() const { return sPath; }
    String const &GetRequestedFilePath() const { return sRequestedPath; }
    uint32_t GetFileSize() const { return iFileSize; }
    uint32_t GetLength() const { return GetDataSize(); }
    uint32_t GetOffset() const { return iCursor; }
    unsigned char GetLastByteRead() const { return iLastByteRead; }
    Buffer &GetStream() { return *this; }
    uint32_t GetCurrentSectionSize() const { return aSections.IsEmpty() ? 0 : aSections.GetLast().iSize; }

    File &Goto(uint32_t offset);
    File &Forward(uint32_t n);
    File &Backward(uint32_t n);

    File &operator<<(signed char value);
    File &operator<<(unsigned char value);
    File &operator<<(short value);
    File &operator<<(unsigned short value);
    File &operator<<(int value);
    File &operator<<(unsigned int value);
    File &operator<<(float value);
    File &operator<<(String const &value);
    File &operator<<(Vector2 const &value);
    File &operator<<(Vector3 const &value);
    File &operator<<(Vector4 const &value);
    File &operator<<(Quaternion const &value);
    File &operator<<(GFXColor const &value);
    File &operator<<(Wave const &value);
    File &operator<<(FileUtils::FileTime const &value);

    File &operator>>(signed char &value);
    File &operator>>(unsigned char &value);
    File &operator>>(short &value);
    File &operator>>(unsigned short &value);
    File &operator>>(int &value);
    File &operator>>(unsigned int &value);
    File &operator>>(float &value);
    File &operator>>(String &value);
    File &operator>>(Vector2 &value);
    File &operator>>(Vector3 &value);
    File &operator>>(Vector4 &value);
    File &operator>>(Quaternion &value);
    File &operator>>(GFXColor &value);
    File &operator>>(Wave &value);
    File &operator>>(FileUtils::FileTime &value);

    // A stored length above `maxLength` gives "" and leaves the cursor just
    // after the length field.
    File &GetSecureString(String &out, uint32_t maxLength);

    File &WriteBuffer(void const *data, uint32_t elementSize, uint32_t count);
    File &ReadBuffer(void *data, uint32_t elementSize, uint32_t count);
    // A u32 compressed length, then a zlib stream; the reader knows the
    // uncompressed size.
    File &WriteCompressedBuffer(void const *data, uint32_t elementSize, uint32_t count);
    File &ReadCompressedBuffer(void *data, uint32_t elementSize, uint32_t count);

    // Sections nest as deep as the data does. One that cannot be listed for
    // want of memory marks the file as damaged or, being written, as not to
    // be written; its own End call ends it without moving the cursor, so
    // that no listed section is closed early. Begin always returns true, so
    // that every caller pairs it with its End.
    bool BeginWriteSection();
    bool EndWriteSection();
    bool BeginReadSection();
    bool EndReadSection();

    static constexpr uint8_t kFlagStreaming = 0;
    static constexpr uint8_t kFlagSourcePack = 1;
    static constexpr uint8_t kFlagSourceDisk = 2;
    static constexpr uint8_t kFlagSourceCache = 3;
    static constexpr uint8_t kFlagReadError = 4;
    static constexpr uint8_t kFlagWriteError = 5;

private:
    // Lists a section, or counts it among the unlisted ones; false then.
    bool ListSection(Section const &section);
    // True when the section ending is an unlisted one (it is then ended).
    bool UnlistedSectionEnds();

    // The file thread appends streamed chunks to the buffer.
    friend class FileManager;

    // The file on disk by that name, letter case aside (the exact name
    // first); the file manager's preload lookup uses the same rule.
    static bool FindOnDiskIgnoringCase(String const &path, String &found);

    void ResetForOpen(char const *path, bool binary);
    bool OpenForLoadFrom(char const *path, bool binary, char const *separators, bool skipLeadingSeparators,
                         char **reserved, bool stream, bool fromDisk);
    bool OpenFromFileManager(char **reserved, bool stream, uint32_t chunkSize);
    bool OpenFromCache(bool stream, uint32_t chunkSize);
    bool LoadFromDisk(String const &path, uint32_t offset, uint32_t count, String &found, uint32_t &size);
    bool OpenFromDisk(String const &path, uint32_t offset, bool stream, uint32_t chunkSize);
    bool OpenUnderWorkPath();
    void OfferCopyToFileManager();

    void MarkWriteError(char const *problem);
    void WriteBytes(void const *data, uint32_t n);
    void WriteText(char const *format, ...) __attribute__((format(printf, 2, 3)));
    bool ReadBytes(void *data, uint32_t n);
    bool MakeRoom(uint32_t end);
    void Advance(uint32_t n);
    uint32_t GetBytesLeft() const;
    bool ReadTextNumber(long &value);
    bool ReadTextFloat(float &value);
    void ReadTextToken(String &out);
    bool IsSeparator(unsigned char c) const;

    String sPath;
    String sRequestedPath;
    uint32_t iCursor = 0;
    uint32_t iStreamOffset = 0;
    uint32_t iFileSize = 0;
    bool bBinary = false;
    bool bOpen = false;
    bool bOpenedThroughCache = false;
    bool bOpenedForLoad = false;
    bool bSkipLeadingSeparators = true;
    unsigned char iLastByteRead = 0;
    String sSeparators;
    Array<Section> aSections;
    // Sections begun above the listed ones that memory left out; every
    // section begun while there are any is left out too.
    uint32_t iUnlistedSections = 0;
    Thread::Mutex oLock;
    BitField8 oFlags;

    static inline OpenCacheFileCallback pOpenCacheFileCallback = nullptr;
    static inline void *pOpenCacheFileCallbackOwner = nullptr;
    static inline CloseCacheFileCallback pCloseCacheFileCallback = nullptr;
    static inline void *pCloseCacheFileCallbackOwner = nullptr;
};

} // namespace Tovarin::EngineCore
