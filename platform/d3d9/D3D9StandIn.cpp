/*
 * Imitates the Direct3D 9 and D3DX libraries in memory, without a window or GPU. A caller gets a
 * handle from OpenLibrary, asks LookUpEntryPoint for Direct3DCreate9, and goes from the Direct3D
 * object to a device and its resources. Resource contents are plain byte vectors that locks point
 * into, and arguments are checked before anything is made. One process-wide state holds the
 * settings, which decide capabilities and forced failures, and the record of journal lines and
 * shader texts. Reset puts the settings back to their defaults and clears the record.
 */
#include "platform/d3d9/D3D9StandIn.h"
#include "platform/programs/StandInProgramCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Tovarin::Platform::D3D9 {

namespace {

// The one state behind every object and free function here. Nothing in this code locks it, so
// calls from several threads at once need their own ordering.
struct StandInState
{
    Settings oSettings;
    StandIn::Record oRecord;
    // The storage of the device released last, kept for the next one.
    void *pReleasedDevice = nullptr;
};

// Declared ahead of State(), whose initialiser calls it.
void DefaultSettings(Settings &s);

StandInState &State()
{
    // Built on first use, so objects made during static initialisation elsewhere still find it
    // ready. The lambda fills a local copy through DefaultSettings, which must not call State() or
    // GetSettings(): that would re-enter this initialisation before it has finished.
    static StandInState state = [] {
        StandInState fresh;
        DefaultSettings(fresh.oSettings);
        return fresh;
    }();
    return state;
}

void DefaultSettings(Settings &s)
{
    // Assigning a fresh Settings first also restores the fields not named below, so Reset leaves
    // no value from earlier use behind.
    s = Settings();
    s.oDisplayMode = {800, 600, 60, kFormatX8R8G8B8};
    std::snprintf(s.oIdentifier.sDriver, sizeof(s.oIdentifier.sDriver), "%s", "standin.dll");
    std::snprintf(s.oIdentifier.sDescription, sizeof(s.oIdentifier.sDescription), "%s",
                  "Headless Direct3D 9 stand-in");
    Caps &c = s.oCaps;
    c.iTextureAddressCaps = kTextureAddressClamp | kTextureAddressBorder | kTextureAddressMirror;
    c.iTextureCaps = kTextureCapsMipMap | kTextureCapsVolumeMap | kTextureCapsCubeMap;
    c.iRasterCaps = kRasterCapsMipMapLodBias | kRasterCapsAnisotropy;
    c.iTextureOpCaps = kTextureOpModulate2x | kTextureOpAdd | kTextureOpBumpEnvMap;
    c.iVertexProcessingCaps = kVertexProcessingTexGenSphereMap;
    c.iPrimitiveMiscCaps = kMiscSeparateAlphaBlend;
    c.iMaxSimultaneousTextures = 8;
    c.iMaxTextureWidth = 4096;
    c.iMaxTextureHeight = 4096;
    c.iMaxVolumeExtent = 256;
    c.iMaxAnisotropy = 16;
    c.iMaxActiveLights = 8;
    c.fMaxPointSize = 64.0f;
    c.iMaxStreams = 16;
    c.iMaxVertexShaderConsts = 256;
    // The low two bytes are major and minor version. StandInProfile reads 0xFFFE0300 as major 3,
    // minor 0 and answers "vs_3_0".
    c.iVertexShaderVersion = 0xFFFE0300;
    c.iPixelShaderVersion = 0xFFFF0300;
    c.iMaxVertexShaderInstructionsExecuted = 65535;
    c.iMaxPixelShaderInstructionsExecuted = 65535;
}

void Note(std::string line) { State().oRecord.Note(std::move(line)); }

using StandIn::Hex;

// A resource creation the settings make fail; counts down otherwise.
bool ResourceCreationFails() { return StandIn::CreationFails(State().oSettings.iResourcesBeforeFailure); }

bool IsDXT(uint32_t format) { return format == kFormatDXT1 || format == kFormatDXT3 || format == kFormatDXT5; }

bool IsDepthFormat(uint32_t format)
{
    return format == kFormatD16 || format == kFormatD24S8 || format == kFormatD24X8 || format == kFormatD32;
}

// Bytes of one texel; 0 for block-compressed formats and unknown ones.
uint32_t TexelBytes(uint32_t format)
{
    switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
    case kFormatA8B8G8R8:
    case kFormatX8B8G8R8:
    case kFormatD32:
    case kFormatD24S8:
    case kFormatD24X8:
        return 4;
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5:
    case kFormatA4R4G4B4:
    case kFormatA8L8:
    case kFormatD16:
        return 2;
    default:
        return 0;
    }
}

// TexelBytes gives 0 both for DXT and for unknown formats, so DXT has to be asked about
// separately. Code that needs addressable single texels tests TexelBytes alone instead.
bool IsKnownFormat(uint32_t format) { return TexelBytes(format) != 0 || IsDXT(format); }

// Pitch and row count of a level: block rows for compressed formats.
void LevelShape(uint32_t format, uint32_t width, uint32_t height, uint32_t &pitch, uint32_t &rows)
{
    // Compressed example: a 10x10 DXT1 level has (10 + 3) / 4 = 3 blocks per row, so a pitch of 24
    // bytes and 3 rows; DXT5 gives 48. A 1x1 level still takes a whole block. Uncompressed
    // example: 5 texels of X8R8G8B8 are 20 bytes and are padded to a pitch of 32.
    if (IsDXT(format)) {
        pitch = ((width + 3) / 4) * (format == kFormatDXT1 ? 8u : 16u);
        rows = (height + 3) / 4;
    } else {
        // Rows are padded to 16 bytes so that callers must honour the pitch.
        pitch = ((width * TexelBytes(format)) + 15u) & ~15u;
        rows = height;
    }
}

// Takes the single lock a storage has and returns a pointer straight into its bytes, so writes
// land at once and unlocking copies nothing back. A second lock fails and leaves out as it was.
// The callers check the range before passing offset; it is not checked here.
Result LockStorage(Storage &storage, uint32_t offset, void *&out)
{
    if (storage.bLocked)
        return kErrorInvalidCall;
    storage.bLocked = true;
    out = storage.aBytes.data() + offset;
    return kOK;
}

// A library handle is the address of one of the two constants below. LookUpEntryPoint compares
// addresses, so these objects must stay unique and a handle needs no release.
struct Library
{
    char const *sKind;
};
Library const kDirect3DLibrary = {"d3d9"};
Library const kUtilityLibrary = {"d3dx9"};

} // namespace

// Returns the live settings, not a copy. A change takes effect at the next call that reads the
// field, also for devices that already exist, and the reference stays valid across Reset because
// the state is assigned in place.
Settings &GetSettings() { return State().oSettings; }

// The kept device storage is raw memory whose destructor has already run, so it goes to the global
// operator delete and not through a delete expression. Null is fine there. Objects that are still
// referenced are not released by this call.
void Reset()
{
    DefaultSettings(State().oSettings);
    State().oRecord.Clear();
    ::operator delete(State().pReleasedDevice);
    // Without this the next Device would be built in the memory just freed.
    State().pReleasedDevice = nullptr;
}

// These two return the record's own vectors, so a caller may clear them between steps; references
// to single entries break when a later call appends.
std::vector<std::string> &Journal() { return State().oRecord.aJournal; }
std::vector<std::string> &Programs() { return State().oRecord.aPrograms; }
uint32_t LiveObjectCount() { return State().oRecord.iLive; }

// ---------------------------------------------------------------------------
// Objects

Object::Object(char const *kind) : StandIn::CountedObject(State().oRecord, kind) {}

// Allocates the whole surface zero-filled. For 800x600 in X8R8G8B8 the pitch is 3200 and the
// storage 1,920,000 bytes; the product is taken in size_t so that it does not wrap at 32 bits on
// 64-bit builds.
Surface::Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool)
    : Object("Surface")
{
    oDesc = {format, usage, pool, width, height};
    uint32_t rows = 0;
    LevelShape(format, width, height, oStorage.iPitch, rows);
    oStorage.aBytes.assign(size_t(oStorage.iPitch) * rows, 0);
}

Result Surface::GetDesc(SurfaceDescription &out) const
{
    out = oDesc;
    return kOK;
}

// The journal line is written before any check, so refused locks show up there too. A rectangle
// only moves the returned pointer: the lock itself covers the whole surface, and a second
// rectangle is refused until UnlockRect.
Result Surface::LockRect(LockedRect &out, Rect const *rect, uint32_t flags)
{
    Note(GetName() + ".LockRect flags=" + Hex(flags));
    // Render targets and depth buffers of the default pool cannot be locked.
    if (oDesc.ePool == kPoolDefault && (oDesc.iUsage & (kUsageRenderTarget | kUsageDepthStencil)) != 0)
        return kErrorInvalidCall;
    uint32_t offset = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive, so they may equal the width and height, and an empty
        // rectangle is refused. A negative right or bottom turns into a huge unsigned number and
        // fails the same comparison.
        if (rect->iLeft < 0 || rect->iTop < 0 || uint32_t(rect->iRight) > oDesc.iWidth ||
            uint32_t(rect->iBottom) > oDesc.iHeight || rect->iLeft >= rect->iRight || rect->iTop >= rect->iBottom)
            return kErrorInvalidCall;
        // Example for 800-wide X8R8G8B8: left 2, top 3 gives 3 * 3200 + 2 * 4 = 9608.
        offset = uint32_t(rect->iTop) * oStorage.iPitch + uint32_t(rect->iLeft) * TexelBytes(oDesc.eFormat);
    }
    void *bits = nullptr;
    Result const r = LockStorage(oStorage, offset, bits);
    // The caller's structure is filled only when the lock was taken.
    if (r == kOK) {
        out.iPitch = int32_t(oStorage.iPitch);
        out.pBits = bits;
    }
    return r;
}

// Fails when no lock is held, so an unpaired or repeated unlock is reported and not swallowed.
Result Surface::UnlockRect()
{
    Note(GetName() + ".UnlockRect");
    if (!oStorage.bLocked)
        return kErrorInvalidCall;
    oStorage.bLocked = false;
    return kOK;
}

Texture::Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage,
                 uint32_t pool)
    : Object("Texture")
{
    oDesc = {format, usage, pool, width, height};
    // Each level halves both sides, but not below 1: 8x2 with four levels gives 8x2, 4x1, 2x1 and
    // 1x1. Asking for more levels than that repeats 1x1.
    for (uint32_t i = 0; i < levels; ++i) {
        // The reference a new surface starts with belongs to the texture and is given back in the
        // destructor.
        aLevels.push_back(new Surface(width, height, format, usage, pool));
        aLevels.back()->SetLevelOf(GetName() + "[" + std::to_string(i) + "]");
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
}

Texture::~Texture()
{
    // Releases instead of deleting, since a caller may still hold a level it got from
    // GetSurfaceLevel.
    for (Surface *s : aLevels)
        s->Release();
}

// Locks the storage of the level's surface, not one of the texture's own. Locking a level here and
// locking the surface from GetSurfaceLevel therefore exclude each other, and either side's unlock
// ends the lock.
Result Texture::LockRect(uint32_t level, LockedRect &out, Rect const *rect, uint32_t flags)
{
    Note(GetName() + ".LockRect level=" + std::to_string(level) + " flags=" + Hex(flags));
    // Depth formats are refused whatever the usage says, so a depth texture made without the depth
    // usage cannot be locked here either.
    if (level >= aLevels.size() || (oDesc.iUsage & kUsageRenderTarget) != 0 || IsDepthFormat(oDesc.eFormat))
        return kErrorInvalidCall;
    Storage &s = aLevels[level]->GetStorage();
    uint32_t offset = 0;
    if (rect != nullptr)
        offset = uint32_t(rect->iTop) * s.iPitch + uint32_t(rect->iLeft) * TexelBytes(oDesc.eFormat);
    void *bits = nullptr;
    Result const r = LockStorage(s, offset, bits);
    if (r == kOK) {
        out.iPitch = int32_t(s.iPitch);
        out.pBits = bits;
    }
    return r;
}

Result Texture::UnlockRect(uint32_t level)
{
    Note(GetName() + ".UnlockRect level=" + std::to_string(level));
    // The range test has to come first, as the second half indexes aLevels.
    if (level >= aLevels.size() || !aLevels[level]->GetStorage().bLocked)
        return kErrorInvalidCall;
    aLevels[level]->GetStorage().bLocked = false;
    return kOK;
}

// Adds a reference for the caller, who must release it. On a bad level out is null, not left as it
// was.
Result Texture::GetSurfaceLevel(uint32_t level, Surface *&out)
{
    out = nullptr;
    if (level >= aLevels.size())
        return kErrorInvalidCall;
    out = aLevels[level];
    out->AddRef();
    return kOK;
}

// Levels are bare Storage blocks here, not Surface objects, so they have no reference counts and
// can be reached only through LockBox. iDepth is taken from the parameter before the loop halves
// it and so keeps the depth of level 0.
VolumeTexture::VolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                             uint32_t format, uint32_t usage, uint32_t pool)
    : Object("VolumeTexture"), iDepth(depth)
{
    oDesc = {format, usage, pool, width, height};
    for (uint32_t i = 0; i < levels; ++i) {
        Storage s;
        uint32_t rows = 0;
        LevelShape(format, width, height, s.iPitch, rows);
        // A slice is all rows of one depth layer. For 8x8x4 in DXT1 the pitch is 16 with 2 block
        // rows, so a slice is 32 bytes and the level 128.
        s.iSlicePitch = s.iPitch * rows;
        s.aBytes.assign(size_t(s.iSlicePitch) * depth, 0);
        aLevels.push_back(std::move(s));
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
    }
}

// Always locks the whole level. Row y of slice z starts at z * iSlicePitch + y * iRowPitch; for
// DXT formats y counts block rows.
Result VolumeTexture::LockBox(uint32_t level, LockedBox &out, uint32_t flags)
{
    Note(GetName() + ".LockBox level=" + std::to_string(level) + " flags=" + Hex(flags));
    if (level >= aLevels.size())
        return kErrorInvalidCall;
    void *bits = nullptr;
    Result const r = LockStorage(aLevels[level], 0, bits);
    if (r == kOK) {
        out.iRowPitch = int32_t(aLevels[level].iPitch);
        out.iSlicePitch = int32_t(aLevels[level].iSlicePitch);
        out.pBits = bits;
    }
    return r;
}

Result VolumeTexture::UnlockBox(uint32_t level)
{
    Note(GetName() + ".UnlockBox level=" + std::to_string(level));
    if (level >= aLevels.size() || !aLevels[level].bLocked)
        return kErrorInvalidCall;
    aLevels[level].bLocked = false;
    return kOK;
}

// Serves vertex and index buffers alike: kind only names the object, and iFormat holds the FVF for
// the first and the index format for the second.
Buffer::Buffer(char const *kind, uint32_t size, uint32_t usage, uint32_t formatOrFVF, uint32_t pool)
    : Object(kind), iUsage(usage), iFormat(formatOrFVF), ePool(pool)
{
    oStorage.aBytes.assign(size, 0);
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void *&out, uint32_t flags)
{
    Note(GetName() + ".Lock offset=" + std::to_string(offset) + " size=" + std::to_string(size) +
         " flags=" + Hex(flags));
    out = nullptr;
    // Discard and no-overwrite are for dynamic buffers only.
    if ((flags & (kLockDiscard | kLockNoOverwrite)) != 0 && (iUsage & kUsageDynamic) == 0)
        return kErrorInvalidCall;
    // The sum is made in 64 bits. With offset 0xFFFFFFF0 and size 0x20 a 32-bit sum would wrap to
    // 0x10 and pass. Size 0 passes as long as offset is within the buffer, and does not widen the
    // range.
    if (uint64_t(offset) + size > oStorage.aBytes.size())
        return kErrorInvalidCall;
    // One flag covers the whole buffer, so even two ranges that do not overlap cannot be locked at
    // the same time.
    return LockStorage(oStorage, offset, out);
}

Result Buffer::Unlock()
{
    Note(GetName() + ".Unlock");
    if (!oStorage.bLocked)
        return kErrorInvalidCall;
    oStorage.bLocked = false;
    return kOK;
}

Query::Query(uint32_t type) : Object("Query"), eType(type) {}

// Moves the query between idle, begun and ended. An end without a begin is refused, and flags must
// equal one of the two constants exactly.
Result Query::Issue(uint32_t flags)
{
    Note(GetName() + ".Issue " + (flags == kIssueBegin ? "begin" : flags == kIssueEnd ? "end" : Hex(flags)));
    // Beginning again is allowed at any time and drops an earlier result, so GetData reports not
    // ready until the next end.
    if (flags == kIssueBegin) {
        bBegun = true;
        bEnded = false;
        return kOK;
    }
    if (flags == kIssueEnd) {
        if (!bBegun)
            return kErrorInvalidCall;
        bBegun = false;
        bEnded = true;
        return kOK;
    }
    return kErrorInvalidCall;
}

Result Query::GetData(void *out, uint32_t size, uint32_t flags)
{
    Note(GetName() + ".GetData size=" + std::to_string(size) + " flags=" + Hex(flags));
    // Tested before the arguments: until the query has ended, even a null out or a wrong size gets
    // kFalse. A caller that polls without having issued an end would wait forever.
    if (!bEnded)
        return kFalse;
    if (out == nullptr || size != sizeof(uint32_t))
        return kErrorInvalidCall;
    // The count is not measured. It is read from the settings at this moment, so changing the
    // setting after the end still changes the answer.
    uint32_t const passed = GetSettings().iOcclusionSamplesPassed;
    std::memcpy(out, &passed, sizeof(passed));
    return kOK;
}

// ---------------------------------------------------------------------------
// Device

Device::Device(Direct3D *owner, uint32_t flags, PresentParameters const &parameters)
    : Object("Device"), pOwner(owner), iCreationFlags(flags), oParameters(parameters)
{
    // Keeps the Direct3D object alive for as long as the device exists, even if the caller
    // releases its own reference first.
    pOwner->AddRef();
    MakeBackBuffer();
}

Device::~Device()
{
    // The owner's reference goes last, after everything the device holds has been let go.
    DropBindings();
    DropTargets();
    pOwner->Release();
}

// Hands out the storage kept from a released device, so the new device gets the old one's address.
// The size is not compared with the kept block; this relies on Device being the only type
// allocated here, with no larger class derived from it.
void *Device::operator new(std::size_t size)
{
    StandInState &state = State();
    if (state.pReleasedDevice == nullptr)
        return ::operator new(size);
    void *storage = state.pReleasedDevice;
    state.pReleasedDevice = nullptr;
    return storage;
}

// Runs after the destructor, when only raw memory is left. At most one block is kept, and only if
// the setting is on at this moment; a further released device goes back to the heap.
void Device::operator delete(void *storage, std::size_t)
{
    StandInState &state = State();
    if (state.oSettings.bReuseReleasedDeviceStorage && state.pReleasedDevice == nullptr)
        state.pReleasedDevice = storage;
    else
        ::operator delete(storage);
}

// Creates the targets from oParameters and overwrites the four pointers without releasing them, so
// they must be null on entry: fresh from construction or after DropTargets.
void Device::MakeBackBuffer()
{
    pBackBuffer = new Surface(oParameters.iBackBufferWidth, oParameters.iBackBufferHeight,
                              oParameters.eBackBufferFormat, kUsageRenderTarget, kPoolDefault);
    pRenderTarget0 = pBackBuffer;
    // The back buffer carries two references, one for pBackBuffer and one for the binding.
    // SetRenderTarget can then release the binding while the back buffer lives on. The depth
    // surface below works the same way.
    pRenderTarget0->AddRef();
    if (oParameters.bEnableAutoDepthStencil) {
        pDepthStencil = new Surface(oParameters.iBackBufferWidth, oParameters.iBackBufferHeight,
                                    oParameters.eAutoDepthStencilFormat, kUsageDepthStencil, kPoolDefault);
        pBoundDepthStencil = pDepthStencil;
        pBoundDepthStencil->AddRef();
    }
}

void Device::DropTargets()
{
    // A back buffer that is still bound is met twice in this list, which matches its two
    // references. Clearing each pointer makes a second call do nothing.
    for (Surface **s : {&pRenderTarget0, &pBoundDepthStencil, &pBackBuffer, &pDepthStencil})
        if (*s != nullptr) {
            (*s)->Release();
            *s = nullptr;
        }
}

// The caller gets its own reference and must release it.
Result Device::GetDirect3D(Direct3D *&out)
{
    out = pOwner;
    pOwner->AddRef();
    return kOK;
}

Result Device::GetDeviceCaps(Caps &out) const
{
    // Read afresh on each call, so an existing device reports changed capabilities at once.
    out = GetSettings().oCaps;
    return kOK;
}

Result Device::TestCooperativeLevel() const
{
    Note(GetName() + ".TestCooperativeLevel");
    return GetSettings().eCooperativeLevel;
}

Result Device::Reset(PresentParameters &parameters)
{
    Note(GetName() + ".Reset");
    // A forced failure returns before anything changes: the old targets, states, parameters and
    // reset count all stay.
    Result const r = GetSettings().eResetResult;
    if (r != kOK)
        return r;
    ++iResetCount;
    ForgetStates();
    // The order matters: MakeBackBuffer takes sizes and formats from oParameters, and it would
    // lose the old surfaces' references if DropTargets had not run.
    oParameters = parameters;
    DropTargets();
    MakeBackBuffer();
    // A successful reset ends a simulated device loss. This writes to the shared settings, so
    // values set there earlier for these two results are gone afterwards.
    GetSettings().eCooperativeLevel = kOK;
    GetSettings().ePresentResult = kOK;
    return kOK;
}

Result Device::Present(Rect const *source, Rect const *destination)
{
    std::string line = GetName() + ".Present";
    // Each rectangle adds its four edges or the word null, source first, as in "Present
    // 0,0,800,600 null" after the device's name.
    for (Rect const *r : {source, destination})
        line += r != nullptr ? " " + std::to_string(r->iLeft) + "," + std::to_string(r->iTop) + "," +
                                   std::to_string(r->iRight) + "," + std::to_string(r->iBottom)
                             : std::string(" null");
    Note(line);
    // A present inside an open scene is refused and not counted. Past this point the count goes up
    // even if the settings make the present return an error.
    if (bInScene)
        return kErrorInvalidCall;
    ++iPresentCount;
    return GetSettings().ePresentResult;
}

Result Device::BeginScene()
{
    Note(GetName() + ".BeginScene");
    // Scenes do not nest: a second begin is refused and the first scene stays open. Present
    // depends on the same flag.
    if (bInScene)
        return kErrorInvalidCall;
    bInScene = true;
    return kOK;
}

Result Device::EndScene()
{
    Note(GetName() + ".EndScene");
    if (!bInScene)
        return kErrorInvalidCall;
    bInScene = false;
    return kOK;
}

// Like the other buffer and texture creators, sets out to null first, so a refused or failed
// creation leaves no stale pointer. On success the caller owns the new object's first reference.
Result Device::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool, Buffer *&out)
{
    Note(GetName() + ".CreateVertexBuffer size=" + std::to_string(size) + " usage=" + Hex(usage) +
         " fvf=" + Hex(fvf) + " pool=" + std::to_string(pool));
    out = nullptr;
    if (size == 0 || ((usage & kUsageDynamic) != 0 && pool == kPoolManaged))
        return kErrorInvalidCall;
    // Comes after the argument checks, so an invalid call does not use up the countdown to the
    // forced failure. The other creators that consult it keep the same order.
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new Buffer("VertexBuffer", size, usage, fvf, pool);
    return kOK;
}

Result Device::CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool, Buffer *&out)
{
    Note(GetName() + ".CreateIndexBuffer size=" + std::to_string(size) + " usage=" + Hex(usage) +
         " format=" + std::to_string(format) + " pool=" + std::to_string(pool));
    out = nullptr;
    if (size == 0 || (format != kFormatIndex16 && format != kFormatIndex32) ||
        ((usage & kUsageDynamic) != 0 && pool == kPoolManaged))
        return kErrorInvalidCall;
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new Buffer("IndexBuffer", size, usage, format, pool);
    return kOK;
}

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Texture *&out)
{
    Note(GetName() + ".CreateTexture " + std::to_string(width) + "x" + std::to_string(height) +
         " levels=" + std::to_string(levels) + " usage=" + Hex(usage) + " format=" + Hex(format) +
         " pool=" + std::to_string(pool));
    out = nullptr;
    Caps const &caps = GetSettings().oCaps;
    // The level count must be given outright: 0, which in Direct3D 9 asks for a full mipmap chain,
    // is refused here.
    if (width == 0 || height == 0 || levels == 0 || !IsKnownFormat(format) || width > caps.iMaxTextureWidth ||
        height > caps.iMaxTextureHeight)
        return kErrorInvalidCall;
    // Render targets and dynamic textures live in the default pool only.
    if ((usage & (kUsageRenderTarget | kUsageDynamic | kUsageDepthStencil)) != 0 && pool != kPoolDefault)
        return kErrorInvalidCall;
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new Texture(width, height, levels, format, usage, pool);
    return kOK;
}

Result Device::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                   uint32_t usage, uint32_t format, uint32_t pool, VolumeTexture *&out)
{
    Note(GetName() + ".CreateVolumeTexture " + std::to_string(width) + "x" + std::to_string(height) + "x" +
         std::to_string(depth) + " levels=" + std::to_string(levels) + " usage=" + Hex(usage) +
         " format=" + Hex(format) + " pool=" + std::to_string(pool));
    out = nullptr;
    // One limit holds for all three axes. DXT volumes are accepted, depth formats are not.
    uint32_t const extent = GetSettings().oCaps.iMaxVolumeExtent;
    if (width == 0 || height == 0 || depth == 0 || levels == 0 || !IsKnownFormat(format) ||
        IsDepthFormat(format) || width > extent || height > extent || depth > extent)
        return kErrorInvalidCall;
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new VolumeTexture(width, height, depth, levels, format, usage, pool);
    return kOK;
}

Result Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                  Surface *&out)
{
    Note(GetName() + ".CreateRenderTarget " + std::to_string(width) + "x" + std::to_string(height) +
         " format=" + Hex(format) + " lockable=" + std::to_string(int(lockable)));
    out = nullptr;
    // A zero texel size rules out DXT and unknown formats in one test.
    if (width == 0 || height == 0 || TexelBytes(format) == 0 || IsDepthFormat(format))
        return kErrorInvalidCall;
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new Surface(width, height, format, kUsageRenderTarget, kPoolDefault);
    return kOK;
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, bool discard,
                                         Surface *&out)
{
    Note(GetName() + ".CreateDepthStencilSurface " + std::to_string(width) + "x" + std::to_string(height) +
         " format=" + Hex(format) + " discard=" + std::to_string(int(discard)));
    out = nullptr;
    if (width == 0 || height == 0 || !IsDepthFormat(format))
        return kErrorInvalidCall;
    if (ResourceCreationFails())
        return kErrorOutOfVideoMemory;
    out = new Surface(width, height, format, kUsageDepthStencil, kPoolDefault);
    return kOK;
}

Result Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                          Surface *&out)
{
    Note(GetName() + ".CreateOffscreenPlainSurface " + std::to_string(width) + "x" + std::to_string(height) +
         " format=" + Hex(format) + " pool=" + std::to_string(pool));
    out = nullptr;
    if (width == 0 || height == 0 || TexelBytes(format) == 0 || pool == kPoolManaged)
        return kErrorInvalidCall;
    // Made without consulting the forced-failure countdown. With no usage bits the surface can be
    // locked in each pool accepted above, and one in system memory can receive
    // GetRenderTargetData.
    out = new Surface(width, height, format, 0, pool);
    return kOK;
}

Result Device::CreateQuery(uint32_t type, Query **out)
{
    Note(GetName() + ".CreateQuery type=" + std::to_string(type) + (out == nullptr ? " probe" : ""));
    // Checked before looking at out, so a probe and a real creation get the same answer. A refusal
    // leaves *out unwritten.
    if (type != kQueryTypeOcclusion || !GetSettings().bOcclusionQueries)
        return kErrorNotAvailable;
    // A null out asks only whether the type is supported.
    if (out == nullptr)
        return kOK;
    *out = new Query(type);
    return kOK;
}

Result Device::GetRenderTarget(uint32_t index, Surface *&out)
{
    out = nullptr;
    if (index != 0 || pRenderTarget0 == nullptr)
        return kErrorNotAvailable;
    out = pRenderTarget0;
    out->AddRef();
    return kOK;
}

Result Device::SetRenderTarget(uint32_t index, Surface *surface)
{
    Note(GetName() + ".SetRenderTarget " + std::to_string(index) + " " +
         (surface != nullptr ? surface->GetName() : std::string("null")));
    if (index != 0 || surface == nullptr || (surface->GetDescription().iUsage & kUsageRenderTarget) == 0)
        return kErrorInvalidCall;
    // The new reference is taken before the old one is dropped. If the surface is already bound
    // and the binding holds its last reference, the other order would destroy it before it is
    // bound again.
    surface->AddRef();
    if (pRenderTarget0 != nullptr)
        pRenderTarget0->Release();
    pRenderTarget0 = surface;
    return kOK;
}

Result Device::GetDepthStencilSurface(Surface *&out)
{
    out = pBoundDepthStencil;
    if (out == nullptr)
        return kErrorNotAvailable;
    out->AddRef();
    return kOK;
}

Result Device::SetDepthStencilSurface(Surface *surface)
{
    Note(GetName() + ".SetDepthStencilSurface " + (surface != nullptr ? surface->GetName() : std::string("null")));
    if (surface != nullptr && (surface->GetDescription().iUsage & kUsageDepthStencil) == 0)
        return kErrorInvalidCall;
    // Null is valid here and unbinds depth, unlike for render target 0. The reference order guards
    // rebinding the same surface, as in SetRenderTarget.
    if (surface != nullptr)
        surface->AddRef();
    if (pBoundDepthStencil != nullptr)
        pBoundDepthStencil->Release();
    pBoundDepthStencil = surface;
    return kOK;
}

Result Device::GetRenderTargetData(Surface *source, Surface *destination)
{
    Note(GetName() + ".GetRenderTargetData");
    if (source == nullptr || destination == nullptr)
        return kErrorInvalidCall;
    SurfaceDescription const &s = source->GetDescription();
    SurfaceDescription const &d = destination->GetDescription();
    // Equal size and format also mean equal pitch and row count, which is what lets the copy below
    // take the bytes as one block.
    if (s.iWidth != d.iWidth || s.iHeight != d.iHeight || s.eFormat != d.eFormat ||
        d.ePool != kPoolSystemMemory)
        return kErrorInvalidCall;
    destination->GetStorage().aBytes = source->GetStorage().aBytes;
    return kOK;
}

// Checks the arguments and journals the copy, but moves no texels: the destination's bytes stay as
// they were. Sizes may differ between the two sides, and filter is only recorded.
Result Device::StretchRect(Surface *source, Rect const *sourceRect, Surface *destination,
                           Rect const *destinationRect, uint32_t filter)
{
    auto text = [](Rect const *r) {
        return r == nullptr ? std::string("all")
                            : std::to_string(r->iLeft) + "," + std::to_string(r->iTop) + "," +
                                  std::to_string(r->iRight) + "," + std::to_string(r->iBottom);
    };
    auto name = [](Surface const *s) { return s == nullptr ? std::string("null") : s->GetCopyName(); };
    Note(GetName() + ".StretchRect " + name(source) + " " + text(sourceRect) + " -> " + name(destination) + " " +
         text(destinationRect) + " filter=" + std::to_string(filter));
    // The copy goes into a render target, a surface or a texture's level.
    if (source == nullptr || destination == nullptr ||
        (destination->GetDescription().iUsage & kUsageRenderTarget) == 0)
        return kErrorInvalidCall;
    // Pairs each rectangle with its own surface so that one bounds check serves both. A null
    // rectangle stands for the whole surface and needs no check.
    for (auto [r, s] : {std::pair{sourceRect, source}, std::pair{destinationRect, destination}})
        if (r != nullptr && (r->iLeft < 0 || r->iTop < 0 || r->iLeft >= r->iRight || r->iTop >= r->iBottom ||
                             uint32_t(r->iRight) > s->GetDescription().iWidth ||
                             uint32_t(r->iBottom) > s->GetDescription().iHeight))
            return kErrorInvalidCall;
    return kOK;
}

// ---------------------------------------------------------------------------
// Direct3D object

Direct3D::Direct3D() : Object("Direct3D") {}

Result Direct3D::CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t displayFormat,
                                 uint32_t backBufferFormat, bool windowed) const
{
    Note(GetName() + ".CheckDeviceType adapter=" + std::to_string(adapter) + " type=" + std::to_string(type) +
         " display=" + std::to_string(displayFormat) + " back=" + std::to_string(backBufferFormat) +
         " windowed=" + std::to_string(int(windowed)));
    if (adapter != 0 || type != kDeviceTypeHardware)
        return kErrorInvalidCall;
    // Only the display format decides. The back buffer format and windowed go into the journal and
    // do not affect the result.
    return displayFormat == kFormatX8R8G8B8 || displayFormat == kFormatR5G6B5 ? kOK : kErrorNotAvailable;
}

Result Direct3D::CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage,
                                   uint32_t resourceType, uint32_t format) const
{
    Note(GetName() + ".CheckDeviceFormat adapter=" + std::to_string(adapter) + " usage=" + Hex(usage) +
         " resource=" + std::to_string(resourceType) + " format=" + Hex(format));
    if (adapter != 0 || type != kDeviceTypeHardware)
        return kErrorInvalidCall;
    // The one setting answers for all three DXT formats, not just DXT1. Usage and resource type
    // are journalled but not weighed.
    if (IsDXT(format))
        return GetSettings().bDXT1 ? kOK : kErrorNotAvailable;
    return IsKnownFormat(format) ? kOK : kErrorNotAvailable;
}

Result Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayMode &out) const
{
    Note(GetName() + ".GetAdapterDisplayMode adapter=" + std::to_string(adapter));
    if (adapter != 0 || GetSettings().bDisplayModeFails)
        return kErrorInvalidCall;
    out = GetSettings().oDisplayMode;
    return kOK;
}

Result Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier &out) const
{
    if (adapter != 0)
        return kErrorInvalidCall;
    out = GetSettings().oIdentifier;
    return kOK;
}

Result Direct3D::CreateDevice(uint32_t adapter, uint32_t type, void *, uint32_t flags,
                              PresentParameters &parameters, Device *&out)
{
    Note(GetName() + ".CreateDevice adapter=" + std::to_string(adapter) + " type=" + std::to_string(type) +
         " flags=" + Hex(flags));
    out = nullptr;
    // Each comparison adds 0 or 1, so the sum is the number of processing kinds asked for.
    // Hardware together with software gives 2 and is refused, as is 0.
    int const processing = ((flags & kCreateHardwareVertexProcessing) != 0) +
                           ((flags & kCreateMixedVertexProcessing) != 0) +
                           ((flags & kCreateSoftwareVertexProcessing) != 0);
    // Exactly one vertex processing kind; a pure device needs hardware
    // processing; windowed devices need a back buffer format.
    if (adapter != 0 || type != kDeviceTypeHardware || processing != 1 ||
        ((flags & kCreatePureDevice) != 0 && (flags & kCreateHardwareVertexProcessing) == 0) ||
        parameters.iBackBufferCount > 3 ||
        !IsKnownFormat(parameters.eBackBufferFormat) ||
        (parameters.bEnableAutoDepthStencil && !IsDepthFormat(parameters.eAutoDepthStencilFormat)))
        return kErrorInvalidCall;
    // Compares the complete flag value, not single bits: refusing plain hardware processing still
    // lets hardware plus pure device through. Invalid combinations have already failed above with
    // a different error.
    std::vector<uint32_t> const &refused = GetSettings().aRefusedCreationFlags;
    if (std::find(refused.begin(), refused.end(), flags) != refused.end())
        return kErrorNotAvailable;
    out = new Device(const_cast<Direct3D *>(this), flags, parameters);
    return kOK;
}

// ---------------------------------------------------------------------------
// Libraries

namespace {

// Any SDK version other than kSDKVersion yields null, though the attempt is journalled. The caller
// owns the reference of the object returned.
Direct3D *StandInCreate(uint32_t sdkVersion)
{
    Note("Direct3DCreate9 " + std::to_string(sdkVersion));
    return sdkVersion == kSDKVersion ? new Direct3D() : nullptr;
}

// The code of a compiled or assembled program (see kVertexVersionToken).
TextBuffer *StandInCode(bool pixel, uint32_t major, uint32_t minor, std::string const &text)
{
    // Five words, 20 bytes: version token, comment token, text length, digest, end token. The 2
    // shifted by 16 is the comment's length in words, so a reader of the token stream can skip the
    // length and digest. For version 2.0 the low half of the first word is 0x0200.
    uint32_t const words[] = {(pixel ? kPixelVersionToken : kVertexVersionToken) | major << 8 | minor,
                              2u << 16 | kCommentToken, uint32_t(text.size()), StandInProgram::Digest(text),
                              kEndToken};
    auto *code = new TextBuffer(uint32_t(sizeof(words)));
    std::memcpy(code->GetBufferPointer(), words, sizeof(words));
    return code;
}

// Always returns kErrorFail, so callers can return its result directly. The message is copied with
// its terminator into a buffer the caller must release; a null errors just drops the text.
Result StandInRefuse(char const *message, TextBuffer **errors)
{
    if (errors != nullptr) {
        *errors = new TextBuffer(uint32_t(std::strlen(message) + 1));
        std::memcpy((*errors)->GetBufferPointer(), message, std::strlen(message) + 1);
    }
    return kErrorFail;
}

Result StandInAssemble(char const *text, uint32_t length, uint32_t flags, TextBuffer **code, TextBuffer **errors)
{
    if (errors != nullptr)
        *errors = nullptr;
    if (text == nullptr || code == nullptr)
        return kErrorInvalidCall;
    *code = nullptr;
    // Built from pointer and length, so the text need not end in a null character.
    std::string const program(text, length);
    // Recorded before it is judged, so refused programs are listed too.
    State().oRecord.aPrograms.push_back(program);
    Note("D3DXAssembleShader flags=" + Hex(flags));
    bool pixel = false;
    uint32_t major = 0, minor = 0;
    // The version is parsed from the start of the program text itself, whereas StandInCompile gets
    // it as a separate profile.
    if (!StandInProgram::ParseProfile(program.c_str(), pixel, major, minor) || major > 3)
        return StandInRefuse("error X5001: unknown shader version", errors);
    // Something must follow the version line.
    size_t const line = program.find('\n');
    // "vs_1_1" followed only by blank lines is refused. Anything else after the first line break
    // is enough; the instructions themselves are not checked.
    if (line == std::string::npos || program.find_first_not_of(" \t\r\n", line) == std::string::npos)
        return StandInRefuse("error X5002: no instructions", errors);
    *code = StandInCode(pixel, major, minor, program);
    return kOK;
}

Result StandInCompile(char const *text, uint32_t length, char const *entry, char const *profile, uint32_t flags,
                      TextBuffer **code, TextBuffer **errors)
{
    if (errors != nullptr)
        *errors = nullptr;
    if (text == nullptr || code == nullptr)
        return kErrorInvalidCall;
    *code = nullptr;
    std::string const program(text, length);
    State().oRecord.aPrograms.push_back(program);
    Note(std::string("D3DXCompileShader ") + (entry != nullptr ? entry : "(none)") + " " +
         (profile != nullptr ? profile : "(none)") + " flags=" + Hex(flags));
    bool pixel = false;
    uint32_t major = 0, minor = 0;
    if (!StandInProgram::ParseProfile(profile, pixel, major, minor) || major > 3)
        return StandInRefuse("error X3502: invalid profile", errors);
    // Fault returns a message when it objects to the program or its entry point, and null
    // otherwise.
    if (char const *fault = StandInProgram::Fault(program, entry))
        return StandInRefuse(fault, errors);
    *code = StandInCode(pixel, major, minor, program);
    // The code depends on the text and the profile alone: two entry points of one source compiled
    // for the same profile give identical words, whatever the flags.
    return kOK;
}

// The newest profile the device's shader version allows; null for a device
// without shaders (or none).
char const *StandInProfile(Device *device, bool pixel)
{
    // The result outlives the call and is not for the caller to free. Each thread has one row per
    // shader kind, so a vertex and a pixel profile can be held together, but the next call for the
    // same kind overwrites its row.
    static thread_local char profiles[2][16];
    if (device == nullptr)
        return nullptr;
    Caps caps;
    device->GetDeviceCaps(caps);
    uint32_t const version = pixel ? caps.iPixelShaderVersion : caps.iVertexShaderVersion;
    // Major version 0 means no shaders. Otherwise 0xFFFF0300 gives major 3 and minor 0, written as
    // "ps_3_0".
    if (((version >> 8) & 0xFF) == 0)
        return nullptr;
    char *out = profiles[pixel ? 1 : 0];
    std::snprintf(out, sizeof(profiles[0]), "%s_%u_%u", pixel ? "ps" : "vs", (version >> 8) & 0xFF, version & 0xFF);
    return out;
}

// LookUpEntryPoint hands out plain function addresses that take only a device, hence one wrapper
// for each shader kind.
char const *StandInVertexProfile(Device *device) { return StandInProfile(device, false); }
char const *StandInPixelProfile(Device *device) { return StandInProfile(device, true); }

Result StandInCreateBuffer(uint32_t size, TextBuffer **out)
{
    if (out == nullptr)
        return kErrorInvalidCall;
    *out = size != 0 ? new TextBuffer(size) : nullptr;
    // Size 0 is an error and also sets *out to null, so the caller has nothing to release.
    return size != 0 ? kOK : kErrorInvalidCall;
}

} // namespace

// Returns null if the settings say nothing is installed or the name is unknown. Names must match
// exactly, including case and the ".dll" ending.
void const *OpenLibrary(char const *name)
{
    Settings const &s = GetSettings();
    if (!s.bInstalled || name == nullptr)
        return nullptr;
    if (std::strcmp(name, "d3d9.dll") == 0)
        return &kDirect3DLibrary;
    char utility[32];
    // Only the configured version can be opened: with 43 the name is "d3dx9_43.dll". Version 0
    // means there is no utility library, so "d3dx9_0.dll" is refused as well.
    std::snprintf(utility, sizeof(utility), "d3dx9_%u.dll", s.iUtilityVersion);
    if (s.iUtilityVersion != 0 && std::strcmp(name, utility) == 0)
        return &kUtilityLibrary;
    return nullptr;
}

void *LookUpEntryPoint(void const *library, char const *name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    // Any other non-null handle is taken for the utility library, so pass only what OpenLibrary
    // returned.
    if (library == &kDirect3DLibrary)
        return std::strcmp(name, "Direct3DCreate9") == 0 ? reinterpret_cast<void *>(&StandInCreate) : nullptr;
    // The addresses lose their types here. A caller must cast each one back to the exact signature
    // of its function before calling it.
    struct Entry
    {
        char const *sName;
        void *pFunction;
    } const entries[] = {
        {"D3DXAssembleShader", reinterpret_cast<void *>(&StandInAssemble)},
        {"D3DXCompileShader", reinterpret_cast<void *>(&StandInCompile)},
        {"D3DXGetVertexShaderProfile", reinterpret_cast<void *>(&StandInVertexProfile)},
        {"D3DXGetPixelShaderProfile", reinterpret_cast<void *>(&StandInPixelProfile)},
        {"D3DXCreateBuffer", reinterpret_cast<void *>(&StandInCreateBuffer)},
    };
    for (Entry const &e : entries)
        if (std::strcmp(name, e.sName) == 0)
            return e.pFunction;
    return nullptr;
}

} // namespace Tovarin::Platform::D3D9
