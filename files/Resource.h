#pragma once

#include "foundation/Array.h"
#include "foundation/RefCounter.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class EditionData;
class File;
class ResourceFactory;
class ResourceRefList;

// Base of every loadable asset kind. A resource has a kind number fixed at
// construction and a name, which may start with a pack prefix (everything
// up to and including the last "/"). It builds the paths it loads from and
// saves to, and reads and writes the small header that opens every
// resource file:
//
//   u32 3, the signature "NcP", "NcI" or "NcX", and a version byte.
//
// The factory creates, registers and finds resources; a resource
// unregisters itself when its last reference goes.
class Resource : public RefCounter
{
public:
    enum Type : uint32_t
    {
        kTypeNone = 0,
        kTypeTexture = 1,
        kTypeMesh = 2,
        kTypeMaterial = 3,
        kTypeFont = 4,
        kTypeScript = 5,
        kTypeXMLTemplate = 6,
        kTypeAIModel = 8,
        kTypeAnimClip = 9,
        kTypeAnimBank = 10,
        kTypeSkeleton = 11,
        kTypeSound = 12,
        kTypeMusic = 13,
        kTypeParticleSystem = 14,
        kTypeHUDCursor = 15,
        kTypeMovie = 16,
        kTypeTextureClip = 17,
        kTypeSoundBank = 18,
        kTypeHUDTemplate = 19,
        kTypePolygonTrail = 20,
        kTypeTextureCube = 21,
        kTypeRenderMap = 22,
        kTypeTerrainHeightMap = 23,
        kTypePixelMap = 24,
        kTypeAny = 0x7FFFFFFF
    };

    // Which signature the resource's file header carries.
    enum HeaderKind : unsigned char
    {
        kHeaderNcP = 1,
        kHeaderNcI = 2,
        kHeaderNcX = 3
    };

    static constexpr uint32_t kFlagReady = 0x1;
    static constexpr uint32_t kFlagCanBeSaved = 0x2;
    static constexpr uint32_t kFlagModified = 0x4;
    static constexpr uint32_t kFlagPersistant = 0x8;

    void Release() override = 0;
    ~Resource() override;

    virtual String GetFilePathForLoad(char const *extension, bool ignoreAlternativeWorkPath);
    virtual String GetFilePathForSave();
    virtual bool HasBeenModified() const { return (iFlags & kFlagModified) != 0; }
    // A kind that uses other resources appends a reference to each of them
    // whose type matches `filter` (kTypeAny matches all) and that `refs`
    // does not hold yet, and asks them in turn; true when it appended any.
    virtual bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                           bool recursive) const;
    virtual uint32_t ComputeDeviceMemoryUsed() const { return 0; }
    virtual uint32_t ComputeSystemMemoryUsed() const { return sizeof(Resource); }
    virtual bool Load() = 0;
    virtual bool Reload() = 0;
    virtual bool Save(String const &path) = 0;
    virtual bool IsLoading() const { return false; }
    // A kind that loads in the background answers false until its data has
    // arrived.
    virtual bool FinishLoading() { return true; }
    virtual bool FinishProcessing() { return true; }
    virtual bool FinishReload() { return true; }
    virtual bool StartSave(bool) { return true; }
    virtual bool FinishSave(bool, bool) { return true; }

    Type GetType() const { return eType; }
    String const &GetName() const { return sName; }
    static ResourceFactory *GetFactory();

    bool IsReady() const { return (iFlags & kFlagReady) != 0; }
    bool CanBeSaved() const { return (iFlags & kFlagCanBeSaved) != 0; }
    bool IsPersistant() const { return (iFlags & kFlagPersistant) != 0; }
    unsigned char GetHeaderKind() const { return iHeaderKind; }

    // The pack prefix: the name up to and including its last "/" (without
    // that "/" when `noSlash`); "" when the name has none.
    String ExtractPackName(bool noSlash) const;
    // The part of the name after its last "/", or the whole name.
    String ExtractRealName() const;
    String GetNameForSave() const { return sName; }
    // The save name as a record written inside the pack on top of the
    // kernel's pack-name stack stores it: without that pack's prefix, which
    // the record's reader puts in front again.
    String GetNameForSaveInPack() const;
    // The save name as a file of `owner` stores it: without the owner's own
    // pack prefix, which the owner's loader puts in front again.
    String GetNameForSaveIn(Resource const &owner) const;

    String const &GetDataProfileName() const;
    String const &GetLoadedDataProfileName() const { return GetDataProfileName(); }
    void SetModified(bool) {}
    void BlockModified(bool) {}
    void SetDataProfileName(String const &) {}

    // Resources carry no edition data.
    EditionData *GetEditionData() const { return nullptr; }
    bool LoadEditionData() { return false; }
    bool SaveEditionData() { return false; }
    bool BuildEditionLoadPathList(Array<String> &) const { return false; }

protected:
    friend class ResourceFactory;

    explicit Resource(Type type) : eType(type) {}

    virtual void SetName(String const &name) { sName = name; }
    virtual bool CheckIntegrity(bool) { return true; }
    // The AI model kind writes a copy of itself under the new name.
    virtual bool Duplicate(String const &) const { return false; }

    bool OpenForLoad(File &file, bool binary, char const *extension, bool ignoreAlternativeWorkPath);
    bool OpenForSave(File &file, bool binary, String const &path);
    bool CheckHeader(File &file, unsigned char &version, unsigned char maxVersion);
    bool OpenForLoadAndCheckHeader(File &file, unsigned char &version, unsigned char maxVersion);
    bool OpenForSaveAndSaveHeader(File &file, unsigned char version, String const &path);

    void SetFlag(uint32_t flag, bool set) { iFlags = set ? (iFlags | flag) : (iFlags & ~flag); }

private:
    // The folder of the resource's kind under the root ("Textures/" ...) and
    // an extension: `extension` when given, else the kind's first one.
    void GetKindFolderAndExtension(char const *extension, String &folder, String &ext) const;

    Type eType;
    String sName;
    uint32_t iFlags = 0;
    // The resource's slot in the factory's list of temporary resources.
    uint32_t iTemporarySlot = 0xFFFFFFFF;
    unsigned char iHeaderKind = kHeaderNcX;
};

} // namespace Tovarin::EngineCore
