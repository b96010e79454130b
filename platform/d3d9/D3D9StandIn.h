#pragma once

// A headless stand-in for the Direct3D 9 interface and its utility library,
// which do not exist on Linux. It offers only the calls the engine's
// Direct3D 9 back end makes, in our own declarations: it keeps what it is
// given (devices, buffers, textures, surfaces, queries and their contents),
// refuses arguments the real interface refuses, writes each call into a
// journal and presents nothing. It is "installed" (found under the
// library names the back end loads) only when someone asks for it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tovarin::Platform::D3D9 {

using Result = int32_t;

constexpr Result kOK = 0;
constexpr Result kFalse = 1;
constexpr Result kErrorDeviceLost = int32_t(0x88760868u);
constexpr Result kErrorDeviceNotReset = int32_t(0x88760869u);
constexpr Result kErrorNotAvailable = int32_t(0x8876086Au);
constexpr Result kErrorInvalidCall = int32_t(0x8876086Cu);
constexpr Result kErrorOutOfVideoMemory = int32_t(0x8876017Cu);

constexpr uint32_t kSDKVersion = 32;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

enum Format : uint32_t
{
    kFormatUnknown = 0,
    kFormatA8R8G8B8 = 21,
    kFormatX8R8G8B8 = 22,
    kFormatR5G6B5 = 23,
    kFormatX1R5G5B5 = 24,
    kFormatA1R5G5B5 = 25,
    kFormatA4R4G4B4 = 26,
    kFormatA8B8G8R8 = 32,
    kFormatX8B8G8R8 = 33,
    kFormatA8L8 = 51,
    kFormatD32 = 71,
    kFormatD24S8 = 75,
    kFormatD24X8 = 77,
    kFormatD16 = 80,
    kFormatIndex16 = 101,
    kFormatIndex32 = 102,
    kFormatDXT1 = FourCC('D', 'X', 'T', '1'),
    kFormatDXT3 = FourCC('D', 'X', 'T', '3'),
    kFormatDXT5 = FourCC('D', 'X', 'T', '5'),
};

enum Pool : uint32_t
{
    kPoolDefault = 0,
    kPoolManaged = 1,
    kPoolSystemMemory = 2
};

// Usage flags of resources.
constexpr uint32_t kUsageRenderTarget = 0x1;
constexpr uint32_t kUsageDepthStencil = 0x2;
constexpr uint32_t kUsageWriteOnly = 0x8;
constexpr uint32_t kUsageDynamic = 0x200;

// Lock flags.
constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;

// Device creation flags.
constexpr uint32_t kCreateFPUPreserve = 0x2;
constexpr uint32_t kCreatePureDevice = 0x10;
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

constexpr uint32_t kDeviceTypeHardware = 1;
constexpr uint32_t kSwapEffectCopy = 3;
constexpr uint32_t kResourceTypeSurface = 1;
constexpr uint32_t kResourceTypeTexture = 3;
constexpr uint32_t kQueryTypeOcclusion = 9;
constexpr uint32_t kIssueEnd = 0x1;
constexpr uint32_t kIssueBegin = 0x2;
constexpr uint32_t kGetDataFlush = 0x1;
constexpr uint32_t kTextureFilterNone = 0;

// Capability bits the back end reads.
constexpr uint32_t kTextureAddressMirror = 0x2;
constexpr uint32_t kTextureAddressClamp = 0x4;
constexpr uint32_t kTextureAddressBorder = 0x8;
constexpr uint32_t kTextureCapsMipMap = 0x4000;
constexpr uint32_t kTextureCapsVolumeMap = 0x2000;
constexpr uint32_t kTextureCapsCubeMap = 0x800;
constexpr uint32_t kRasterCapsMipMapLodBias = 0x2000;
constexpr uint32_t kRasterCapsAnisotropy = 0x20000;
constexpr uint32_t kTextureOpModulate2x = 0x10;
constexpr uint32_t kTextureOpAdd = 0x40;
constexpr uint32_t kTextureOpBumpEnvMap = 0x200000;
constexpr uint32_t kVertexProcessingTexGenSphereMap = 0x100;
constexpr uint32_t kMiscSeparateAlphaBlend = 0x20000;

struct DisplayMode
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iRefreshRate = 0;
    uint32_t eFormat = kFormatUnknown;
};

struct AdapterIdentifier
{
    char sDriver[512] = {};
    char sDescription[512] = {};
};

struct Caps
{
    uint32_t iTextureAddressCaps = 0;
    uint32_t iTextureCaps = 0;
    uint32_t iRasterCaps = 0;
    uint32_t iTextureOpCaps = 0;
    uint32_t iVertexProcessingCaps = 0;
    uint32_t iPrimitiveMiscCaps = 0;
    uint32_t iMaxSimultaneousTextures = 0;
    uint32_t iMaxTextureWidth = 0;
    uint32_t iMaxTextureHeight = 0;
    uint32_t iMaxVolumeExtent = 0;
    uint32_t iMaxAnisotropy = 0;
    uint32_t iMaxActiveLights = 0;
    float fMaxPointSize = 0.0f;
    uint32_t iMaxStreams = 0;
    uint32_t iMaxVertexShaderConsts = 0;
    // Versions as 0xFFFE/0xFFFF in the high half, major.minor below.
    uint32_t iVertexShaderVersion = 0;
    uint32_t iPixelShaderVersion = 0;
    uint32_t iMaxVertexShaderInstructionsExecuted = 0;
    uint32_t iMaxPixelShaderInstructionsExecuted = 0;
};

struct PresentParameters
{
    uint32_t iBackBufferWidth = 0;
    uint32_t iBackBufferHeight = 0;
    uint32_t eBackBufferFormat = kFormatUnknown;
    uint32_t iBackBufferCount = 0;
    uint32_t iMultiSampleType = 0;
    uint32_t iMultiSampleQuality = 0;
    uint32_t eSwapEffect = 0;
    void *pDeviceWindow = nullptr;
    bool bWindowed = false;
    bool bEnableAutoDepthStencil = false;
    uint32_t eAutoDepthStencilFormat = kFormatUnknown;
    uint32_t iFlags = 0;
    uint32_t iFullScreenRefreshRate = 0;
    uint32_t iPresentationInterval = 0;
};

struct Rect
{
    int32_t iLeft = 0;
    int32_t iTop = 0;
    int32_t iRight = 0;
    int32_t iBottom = 0;
};

struct LockedRect
{
    int32_t iPitch = 0;
    void *pBits = nullptr;
};

struct LockedBox
{
    int32_t iRowPitch = 0;
    int32_t iSlicePitch = 0;
    void *pBits = nullptr;
};

struct SurfaceDescription
{
    uint32_t eFormat = kFormatUnknown;
    uint32_t iUsage = 0;
    uint32_t ePool = kPoolDefault;
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
};

class Device;

// Every object is counted: it goes when its count falls to zero.
class Object
{
public:
    virtual ~Object() = default;
    uint32_t AddRef();
    uint32_t Release();
    uint32_t GetRefCount() const { return iRefCount; }
    // A name for the journal: "<kind>#<serial>".
    std::string const &GetName() const { return sName; }

protected:
    explicit Object(char const *kind);

private:
    uint32_t iRefCount = 1;
    std::string sName;
};

// Bytes of one level (or of a buffer) with the pitch rows are kept at.
struct Storage
{
    std::vector<uint8_t> aBytes;
    uint32_t iPitch = 0;
    uint32_t iSlicePitch = 0;
    bool bLocked = false;
};

class Surface : public Object
{
public:
    Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool);
    Result GetDesc(SurfaceDescription &out) const;
    Result LockRect(LockedRect &out, Rect const *rect, uint32_t flags);
    Result UnlockRect();
    SurfaceDescription const &GetDescription() const { return oDesc; }
    Storage &GetStorage() { return oStorage; }

private:
    SurfaceDescription oDesc;
    Storage oStorage;
};

class Texture : public Object
{
public:
    Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage, uint32_t pool);
    ~Texture() override;
    Result LockRect(uint32_t level, LockedRect &out, Rect const *rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
    Result GetSurfaceLevel(uint32_t level, Surface *&out);
    uint32_t GetLevelCount() const { return uint32_t(aLevels.size()); }
    SurfaceDescription const &GetDescription() const { return oDesc; }
    std::vector<uint8_t> const &GetLevelBytes(uint32_t level) const { return aLevels[level]->GetStorage().aBytes; }

private:
    SurfaceDescription oDesc;
    std::vector<Surface *> aLevels;
};

class VolumeTexture : public Object
{
public:
    VolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t format,
                  uint32_t usage, uint32_t pool);
    Result LockBox(uint32_t level, LockedBox &out, uint32_t flags);
    Result UnlockBox(uint32_t level);
    uint32_t GetLevelCount() const { return uint32_t(aLevels.size()); }
    SurfaceDescription const &GetDescription() const { return oDesc; }
    uint32_t GetDepth() const { return iDepth; }
    std::vector<uint8_t> const &GetLevelBytes(uint32_t level) const { return aLevels[level].aBytes; }

private:
    SurfaceDescription oDesc;
    uint32_t iDepth = 0;
    std::vector<Storage> aLevels;
};

// Vertex and index buffers share their keeping.
class Buffer : public Object
{
public:
    Buffer(char const *kind, uint32_t size, uint32_t usage, uint32_t formatOrFVF, uint32_t pool);
    Result Lock(uint32_t offset, uint32_t size, void *&out, uint32_t flags);
    Result Unlock();
    uint32_t GetSize() const { return uint32_t(oStorage.aBytes.size()); }
    uint32_t GetUsage() const { return iUsage; }
    uint32_t GetPool() const { return ePool; }
    // The index format, or the vertex buffer's FVF code.
    uint32_t GetFormat() const { return iFormat; }
    std::vector<uint8_t> const &GetBytes() const { return oStorage.aBytes; }

private:
    Storage oStorage;
    uint32_t iUsage = 0;
    uint32_t iFormat = 0;
    uint32_t ePool = kPoolDefault;
};

class Query : public Object
{
public:
    explicit Query(uint32_t type);
    Result Issue(uint32_t flags);
    Result GetData(void *out, uint32_t size, uint32_t flags);
    uint32_t GetType() const { return eType; }

private:
    uint32_t eType = 0;
    bool bBegun = false;
    bool bEnded = false;
};

class Direct3D;

class Device : public Object
{
public:
    Device(Direct3D *owner, uint32_t flags, PresentParameters const &parameters);
    ~Device() override;
    uint32_t GetCreationFlags() const { return iCreationFlags; }
    PresentParameters const &GetPresentParameters() const { return oParameters; }

    Result GetDirect3D(Direct3D *&out);
    Result GetDeviceCaps(Caps &out) const;
    Result TestCooperativeLevel() const;
    Result Reset(PresentParameters &parameters);
    Result Present(Rect const *source, Rect const *destination);
    Result BeginScene();
    Result EndScene();

    Result CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool, Buffer *&out);
    Result CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool, Buffer *&out);
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t pool, Texture *&out);
    Result CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                               uint32_t usage, uint32_t format, uint32_t pool, VolumeTexture *&out);
    Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                              Surface *&out);
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, bool discard,
                                     Surface *&out);
    Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                       Surface *&out);
    Result CreateQuery(uint32_t type, Query **out);

    Result GetRenderTarget(uint32_t index, Surface *&out);
    Result SetRenderTarget(uint32_t index, Surface *surface);
    Result GetDepthStencilSurface(Surface *&out);
    Result SetDepthStencilSurface(Surface *surface);
    Result GetRenderTargetData(Surface *source, Surface *destination);
    Result StretchRect(Surface *source, Rect const *sourceRect, Surface *destination,
                       Rect const *destinationRect, uint32_t filter);

    Surface *GetBackBuffer() const { return pBackBuffer; }
    uint32_t GetPresentCount() const { return iPresentCount; }
    uint32_t GetResetCount() const { return iResetCount; }

private:
    void MakeBackBuffer();
    void DropTargets();

    Direct3D *pOwner = nullptr;
    uint32_t iCreationFlags = 0;
    PresentParameters oParameters;
    Surface *pBackBuffer = nullptr;
    Surface *pDepthStencil = nullptr;
    Surface *pRenderTarget0 = nullptr;
    Surface *pBoundDepthStencil = nullptr;
    bool bInScene = false;
    uint32_t iPresentCount = 0;
    uint32_t iResetCount = 0;
};

class Direct3D : public Object
{
public:
    Direct3D();
    Result CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t displayFormat, uint32_t backBufferFormat,
                           bool windowed) const;
    Result CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                             uint32_t resourceType, uint32_t format) const;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode &out) const;
    Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier &out) const;
    Result CreateDevice(uint32_t adapter, uint32_t type, void *window, uint32_t flags,
                        PresentParameters &parameters, Device *&out);
};

// The entry point of the Direct3D library.
using CreateFunction = Direct3D *(*)(uint32_t sdkVersion);

// The utility library's five program entry points. The stand-in keeps
// each program text it is handed (Programs()).
struct TextBuffer;
using AssembleShaderFunction = Result (*)(char const *text, uint32_t length, uint32_t flags,
                                          TextBuffer **code, TextBuffer **errors);
using CompileShaderFunction = Result (*)(char const *text, uint32_t length, char const *entry,
                                         char const *profile, uint32_t flags, TextBuffer **code,
                                         TextBuffer **errors);
using GetShaderProfileFunction = char const *(*)(Device *device);
using CreateBufferFunction = Result (*)(uint32_t size, TextBuffer **out);

// What the stand-in answers, and the faults it plays. Reset() restores
// the defaults: not installed, an 800 x 600 X8R8G8B8 display, an adapter
// with fixed-function caps, every device creation accepted.
struct Settings
{
    bool bInstalled = false;
    // The newest utility library version found; 0 for none.
    uint32_t iUtilityVersion = 0;
    DisplayMode oDisplayMode;
    AdapterIdentifier oIdentifier;
    Caps oCaps;
    // Creation flags (exact sets) the device refuses.
    std::vector<uint32_t> aRefusedCreationFlags;
    bool bDXT1 = true;
    bool bOcclusionQueries = true;
    bool bDisplayModeFails = false;
    // Answers of the device's presentation and loss calls.
    Result ePresentResult = kOK;
    Result eCooperativeLevel = kOK;
    Result eResetResult = kOK;
    // Creations of resources fail with out of video memory once this many
    // more have succeeded (-1: never).
    int32_t iResourcesBeforeFailure = -1;
};

Settings &GetSettings();
// Restores the default settings and empties the journal and the programs.
void Reset();
// One line per call, as "<Object>.<Call> <arguments>".
std::vector<std::string> &Journal();
// Program texts handed to the utility library, in order.
std::vector<std::string> &Programs();
// Objects alive now.
uint32_t LiveObjectCount();

// The libraries the back end loads by name: "d3d9.dll", and
// "d3dx9_<version>.dll" for the settings' utility version. Null when the
// stand-in is not installed or the name is not one of them.
void const *OpenLibrary(char const *name);
void *LookUpEntryPoint(void const *library, char const *name);

} // namespace Tovarin::Platform::D3D9
