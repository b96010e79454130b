/*
 * Drives Direct3D 11 for the engine: it creates the window's device and swap chain, keeps their
 * pointers in numbered words of a GFXDeviceContext, and turns the engine's requested states into
 * Direct3D objects and shader constants. A draw first flushes the states, then binds shaders,
 * constants, textures and vertex streams, issues the call and unbinds again. State objects come
 * from process-wide caches that do not record which device made them, so shutdown has to empty
 * them before a second device is used. The library entry points must be loaded before the window
 * target can create a device.
 */
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "foundation/Array.h"
#include "foundation/Crc32.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXTexture.h"

#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace Tovarin::EngineCore {

namespace DX11 = Platform::D3D11;

namespace {

constexpr char const *kDeviceDX11Rule = "--------------------------------------------";
// Back-end words of a Direct3D 11 context.
constexpr uint32_t kDeviceDX11WordDevice = 0;
// The immediate context, through which the functions below bind, clear, copy and draw.
constexpr uint32_t kDeviceDX11WordImmediate = 1;
constexpr uint32_t kDeviceDX11WordSwapChain = 2;
// The feature level and driver type are plain numbers, not objects, so the destroy path leaves
// these two words out of its release list.
constexpr uint32_t kDeviceDX11WordFeatureLevel = 3;
constexpr uint32_t kDeviceDX11WordDriverType = 4;
// The window's own views, made by Resize_DX11 for the back buffer and the depth surface. They
// persist while another target is being drawn to.
constexpr uint32_t kDeviceDX11WordWindowColor = 5;
constexpr uint32_t kDeviceDX11WordWindowDepth = 6;
// The views currently bound for drawing. They may be the same objects as the window views, and
// then each word holds its own counted reference.
constexpr uint32_t kDeviceDX11WordColor = 7;
constexpr uint32_t kDeviceDX11WordDepth = 8;

constexpr uint32_t kDeviceDX11NewestLibrary = 64;
constexpr uint32_t kDeviceDX11OldestLibrary = 24;
// A register is four floats, so 16 bytes. The byte count covers the whole register file because an
// update replaces the buffer's full contents.
constexpr uint32_t kDeviceDX11ConstantBytes = GFXDeviceContext::kProgramConstantCount * 16;

struct DeviceDX11DriverType
{
    uint32_t eType;
    char const *sName;
};
// The order is the order of attempts: the graphics hardware first, then the two software drivers.
// The first one that yields a device ends the search.
constexpr DeviceDX11DriverType kDeviceDX11DriverTypes[] = {
    {DX11::kDriverTypeHardware, "D3D_DRIVER_TYPE_HARDWARE"},
    {DX11::kDriverTypeWarp, "D3D_DRIVER_TYPE_WARP"},
    {DX11::kDriverTypeReference, "D3D_DRIVER_TYPE_REFERENCE"},
};
// Direct3D takes the first level in this list that the driver supports, so the highest has to come
// first.
constexpr uint32_t kDeviceDX11FeatureLevels[] = {DX11::kFeatureLevel11_0, DX11::kFeatureLevel10_1,
                                                 DX11::kFeatureLevel10_0};


// ---------------------------------------------------------------------------
// State-object caches. Each distinct description is kept with the words it
// was made from: the table finds the entries of a CRC-32 and the words
// decide, so two descriptions whose checksums meet still get their own
// objects. The last request is remembered for repeated identical asks.

constexpr uint32_t kDeviceDX11CacheWords = 24;
// Marks the end of a chain of entries. It is a value no real index reaches, because index 0 is a
// valid entry and cannot serve as the end.
constexpr uint32_t kDeviceDX11CacheEnd = 0xFFFFFFFFu;

// One cached object with the full description it was made from. Entries whose descriptions share a
// checksum form a singly linked chain through iNext.
struct DeviceDX11CacheEntry
{
    uint32_t aWords[kDeviceDX11CacheWords];
    uint32_t iWordCount;
    // The cache owns this reference and gives it up in Empty. Lookups hand the pointer out without
    // adding a reference, so callers must not release it.
    DX11::Object *pObject;
    // An index rather than a pointer, so the chain survives the array moving its storage when it
    // grows.
    uint32_t iNext;
};

// A hash table in front of an array. The table maps a checksum to the newest entry with that
// checksum, and older ones are reached through iNext.
struct DeviceDX11Cache
{
    IntegerHashTable<uint32_t> oFirst;
    Array<DeviceDX11CacheEntry> aEntries;
    // Tells whether the last-request fields hold anything. It is needed because a null pLast is a
    // meaningful answer: the last request failed.
    bool bHasLast = false;
    uint32_t aLastWords[kDeviceDX11CacheWords] = {};
    uint32_t iLastCount = 0;
    // Not a reference of its own: the object belongs to its entry, so Empty clears this pointer
    // without releasing it.
    DX11::Object *pLast = nullptr;

    // Releases the kept objects and forgets the last request too. Without that reset, a repeat of
    // the last description would return an object that has just been released.
    void Empty()
    {
        for (uint32_t i = 0; i < aEntries.GetCount(); ++i)
            aEntries[i].pObject->Release();
        aEntries.RemoveAll();
        oFirst.RemoveAll();
        bHasLast = false;
        pLast = nullptr;
    }
};

enum DeviceDX11CacheKind : uint32_t
{
    kDeviceDX11CacheDepthStencil = 0,
    kDeviceDX11CacheRasterizer,
    kDeviceDX11CacheSampler,
    kDeviceDX11CacheBlend,
    kDeviceDX11CacheInputLayout,
    kDeviceDX11CacheCount
};

// The caches are built on first use and shared by all contexts of the process. The kind must be
// below kDeviceDX11CacheCount, since it indexes the array directly.
DeviceDX11Cache &DeviceDX11CacheOf(uint32_t kind)
{
    static DeviceDX11Cache caches[kDeviceDX11CacheCount];
    return caches[kind];
}

// The counts are compared first, so memcmp never reads past the shorter description.
bool DeviceDX11SameWords(uint32_t const *a, uint32_t aCount, uint32_t const *b, uint32_t bCount)
{
    return aCount == bCount && std::memcmp(a, b, aCount * sizeof(uint32_t)) == 0;
}

// The object for the words: the remembered one, a kept one, or one made by
// `make` (null when it fails, which is remembered and not kept).
template <class Make> DX11::Object *DeviceDX11Lookup(uint32_t kind, uint32_t const *words, uint32_t count, Make make)
{
    // The count must not exceed kDeviceDX11CacheWords, because the byte buffer, the entry and the
    // remembered request are all sized by it. The longest caller is the input layout with 4 + 2 x
    // kStreamSlotCount words, so 24 words leave room for at most 10 stream slots.
    DeviceDX11Cache &cache = DeviceDX11CacheOf(kind);
    if (cache.bHasLast && DeviceDX11SameWords(cache.aLastWords, cache.iLastCount, words, count))
        return cache.pLast;
    // The words are written out low byte first, so the checksum does not depend on the byte order
    // of the processor. The word 0x00000102 becomes 02 01 00 00.
    uint8_t bytes[kDeviceDX11CacheWords * 4];
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    uint32_t const key = Crc32::Compute(count * 4, bytes, 0);
    DX11::Object *found = nullptr;
    // Points at the chain head inside the table. It is used again after make() has run, so make
    // must not add to this same cache, which could move the table's storage.
    uint32_t *link = cache.oFirst.Get(key);
    for (uint32_t i = link != nullptr ? *link : kDeviceDX11CacheEnd; i != kDeviceDX11CacheEnd;
         i = cache.aEntries[i].iNext)
        if (DeviceDX11SameWords(cache.aEntries[i].aWords, cache.aEntries[i].iWordCount, words, count)) {
            found = cache.aEntries[i].pObject;
            break;
        }
    if (found == nullptr) {
        // Nothing in the cache matched, so the object is created now. A failure leaves no entry:
        // the null is repeated for identical requests in a row, and creation is tried again once a
        // different description has come in between.
        found = make();
        if (found != nullptr) {
            DeviceDX11CacheEntry entry = {};
            std::memcpy(entry.aWords, words, count * sizeof(uint32_t));
            entry.iWordCount = count;
            entry.pObject = found;
            // The new entry goes to the front of its chain. If the table pointed at entry 3 and
            // the new one becomes entry 7, then entry 7 links to 3 and the table points at 7. A
            // first entry links to the end marker.
            entry.iNext = link != nullptr ? *link : kDeviceDX11CacheEnd;
            uint32_t const index = cache.aEntries.Add(entry);
            if (link != nullptr)
                *link = index;
            else
                cache.oFirst.Add(key, index);
        }
    }
    // Remembered after a hit as well as after a creation, so a run of draws with unchanged state
    // skips both the checksum and the table.
    cache.bHasLast = true;
    std::memcpy(cache.aLastWords, words, count * sizeof(uint32_t));
    cache.iLastCount = count;
    cache.pLast = found;
    return found;
}

// Translates the engine's depth comparison into Direct3D's. Three comparisons have a match of
// their own and the rest share one result, so a caller cannot assume that two different inputs
// give two different tests.
uint32_t DeviceDX11Comparison(uint32_t function)
{
    switch (function) {
    case GFXDeviceContext::kCompareGreater:
        return DX11::kComparisonGreater;
    case GFXDeviceContext::kCompareNever:
        return DX11::kComparisonNever;
    case GFXDeviceContext::kCompareAlways:
        return DX11::kComparisonAlways;
    default:
        // Less, less-or-equal and every other comparison.
        return DX11::kComparisonLessEqual;
    }
}

// Translates a texture wrap mode. A value not listed here clamps to the edge.
uint32_t DeviceDX11Address(uint32_t wrap)
{
    switch (wrap) {
    case GFXDeviceContext::kAddressRepeat:
        return DX11::kAddressWrap;
    case GFXDeviceContext::kAddressMirroredRepeat:
        return DX11::kAddressMirror;
    case GFXDeviceContext::kAddressClampToBorder:
        return DX11::kAddressBorder;
    default:
        return DX11::kAddressClamp;
    }
}

// Translates the factor applied to the source colour. A factor not listed here acts as one, which
// leaves the source unscaled. The destination version below accepts a different set and has a
// different fallback.
uint32_t DeviceDX11SourceBlend(uint32_t factor)
{
    switch (factor) {
    case GFXDeviceContext::kBlendZero:
        return DX11::kBlendZero;
    case GFXDeviceContext::kBlendDestinationColor:
        return DX11::kBlendDestinationColor;
    case GFXDeviceContext::kBlendSourceAlpha:
        return DX11::kBlendSourceAlpha;
    case GFXDeviceContext::kBlendOneMinusSourceAlpha:
        return DX11::kBlendInverseSourceAlpha;
    default:
        return DX11::kBlendOne;
    }
}

// Translates the factor applied to what is already in the target. A factor not listed here acts as
// zero, so the old contents are dropped. Together with the source fallback of one, unknown factors
// amount to plain overwriting.
uint32_t DeviceDX11DestinationBlend(uint32_t factor)
{
    switch (factor) {
    case GFXDeviceContext::kBlendOne:
        return DX11::kBlendOne;
    case GFXDeviceContext::kBlendSourceColor:
        return DX11::kBlendSourceColor;
    case GFXDeviceContext::kBlendSourceAlpha:
        return DX11::kBlendSourceAlpha;
    case GFXDeviceContext::kBlendOneMinusSourceAlpha:
        return DX11::kBlendInverseSourceAlpha;
    case GFXDeviceContext::kBlendOneMinusSourceColor:
        return DX11::kBlendInverseSourceColor;
    default:
        return DX11::kBlendZero;
    }
}

// Splits a packed colour into floats from 0 to 1, red in the top byte and alpha in the lowest. For
// 0xFF8000FF the shifts 24, 16, 8 and 0 give 1.0, about 0.502, 0.0 and 1.0.
void DeviceDX11UnpackColor(uint32_t rgba, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = float((rgba >> (24 - 8 * i)) & 0xFFu) / 255.0f;
}

// The two constant buffers of the process.
DX11::Buffer *&DeviceDX11ConstantBuffer(bool fragment)
{
    static DX11::Buffer *buffers[2] = {};
    return buffers[fragment ? 1 : 0];
}

// Copies the context's program constants for one stage into that stage's buffer, creating the
// buffer on first use. Returns null without a device or when creation fails. If only the mapping
// fails, the buffer is still returned with the contents it had.
DX11::Buffer *DeviceDX11UpdateConstants(GFXDeviceContext const &context, bool fragment)
{
    DX11::Device *device = GetContextDevice_DX11(&context);
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (device == nullptr || immediate == nullptr)
        return nullptr;
    DX11::Buffer *&buffer = DeviceDX11ConstantBuffer(fragment);
    if (buffer == nullptr) {
        // Dynamic usage with processor write access is what allows the write-discard mapping
        // below. No initial data is given, because the mapping that follows fills the buffer.
        DX11::BufferDescription description;
        description.iByteWidth = kDeviceDX11ConstantBytes;
        description.eUsage = DX11::kUsageDynamic;
        description.iBindFlags = DX11::kBindConstantBuffer;
        description.iCPUAccessFlags = DX11::kCPUAccessWrite;
        if (device->CreateBuffer(&description, nullptr, &buffer) != DX11::kOK)
            return nullptr;
    }
    DX11::MappedSubresource mapped;
    // Discarding gives the buffer fresh memory, so draws already queued keep reading their own
    // constants. The old contents are lost with it, which is why the full register file is copied
    // even if one register changed.
    if (immediate->Map(buffer, 0, DX11::kMapWriteDiscard, 0, &mapped) == DX11::kOK) {
        auto const &first =
            fragment ? context.GetFragmentProgramConstant(0) : context.GetVertexProgramConstant(0);
        // Starts at register 0 and runs over all the others, which relies on the context storing
        // its registers one after another without gaps.
        std::memcpy(mapped.pData, first.aValues, kDeviceDX11ConstantBytes);
        immediate->Unmap(buffer, 0);
    }
    return buffer;
}

// Builds the viewport from the requested states rather than from states already applied, so it is
// correct in the middle of a flush. The depth range is fixed at the full 0 to 1.
void DeviceDX11SetViewport(DX11::DeviceContext &immediate, GFXDeviceContext const &context)
{
    DX11::Viewport viewport;
    viewport.fTopLeftX = float(context.GetRequestedState(GFXDeviceContext::kStateViewportX));
    viewport.fTopLeftY = float(context.GetRequestedState(GFXDeviceContext::kStateViewportY));
    viewport.fWidth = float(context.GetRequestedState(GFXDeviceContext::kStateViewportWidth));
    viewport.fHeight = float(context.GetRequestedState(GFXDeviceContext::kStateViewportHeight));
    viewport.fMinDepth = 0.0f;
    viewport.fMaxDepth = 1.0f;
    immediate.RSSetViewports(1, &viewport);
}

// The engine keeps a corner and a size while Direct3D wants edges: x = 10 with width 100 becomes
// left 10, right 110. The values are read as signed, so a corner left of or above the target stays
// negative.
void DeviceDX11SetScissor(DX11::DeviceContext &immediate, GFXDeviceContext const &context)
{
    int32_t const x = int32_t(context.GetRequestedState(GFXDeviceContext::kStateScissorX));
    int32_t const y = int32_t(context.GetRequestedState(GFXDeviceContext::kStateScissorY));
    DX11::Rect rect;
    rect.iLeft = x;
    rect.iTop = y;
    rect.iRight = x + int32_t(context.GetRequestedState(GFXDeviceContext::kStateScissorWidth));
    rect.iBottom = y + int32_t(context.GetRequestedState(GFXDeviceContext::kStateScissorHeight));
    immediate.RSSetScissorRects(1, &rect);
}


// Frees a context made by this back end: its views and device objects,
// then the record.
void DeviceDX11DestroyContext(GFXDeviceContext *&context)
{
    // Accepts null and does nothing then, so a window target that never got a context can use the
    // same path.
    if (context == nullptr)
        return;
    // The global current pointer is dropped first, so that nothing can reach the record through it
    // after the delete.
    if (GFXDeviceContext::GetCurrent() == context)
        GFXDeviceContext::RecordCurrent(nullptr);
    // The pipeline holds references to bound views. Unbinding them first lets the releases below
    // really free them.
    if (DX11::DeviceContext *immediate = GetContextImmediate_DX11(context))
        immediate->OMSetRenderTargets(0, nullptr, nullptr);
    // The order runs from dependents to what they depend on: views, then the swap chain, then the
    // immediate context, and the device last.
    for (uint32_t word : {kDeviceDX11WordColor, kDeviceDX11WordDepth, kDeviceDX11WordWindowDepth,
                          kDeviceDX11WordWindowColor, kDeviceDX11WordSwapChain, kDeviceDX11WordImmediate,
                          kDeviceDX11WordDevice})
        context->ReleaseBackEndObject<DX11::Object>(word);
    Memory::Delete(context);
    // The parameter is a reference, so this clears the caller's pointer as well.
    context = nullptr;
}

// Takes a counted reference for a view word.
template <class View> void DeviceDX11HoldView(GFXDeviceContext &context, uint32_t word, View *view)
{
    // The new reference is taken before the old one is given up. If the same view is set again and
    // the word holds its last reference, the opposite order would destroy the view just before
    // storing it.
    if (view != nullptr)
        view->AddRef();
    context.ReleaseBackEndObject<DX11::Object>(word);
    context.SetBackEndWord(word, reinterpret_cast<uintptr_t>(view));
}

} // namespace

// ---------------------------------------------------------------------------
// Context words

DX11::Device *GetContextDevice_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::Device>(context, kDeviceDX11WordDevice);
}

DX11::DeviceContext *GetContextImmediate_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::DeviceContext>(context, kDeviceDX11WordImmediate);
}

DX11::SwapChain *GetContextSwapChain_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::SwapChain>(context, kDeviceDX11WordSwapChain);
}

// A null context gives 0, which is also what a caller should treat as no device.
uint32_t GetContextFeatureLevel_DX11(GFXDeviceContext const *context)
{
    return context != nullptr ? uint32_t(context->GetBackEndWord(kDeviceDX11WordFeatureLevel)) : 0;
}

uint32_t GetContextDriverType_DX11(GFXDeviceContext const *context)
{
    return context != nullptr ? uint32_t(context->GetBackEndWord(kDeviceDX11WordDriverType)) : 0;
}

DX11::RenderTargetView *GetContextWindowColorView_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::RenderTargetView>(context, kDeviceDX11WordWindowColor);
}

DX11::DepthStencilView *GetContextWindowDepthView_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::DepthStencilView>(context, kDeviceDX11WordWindowDepth);
}

DX11::RenderTargetView *GetContextColorView_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::RenderTargetView>(context, kDeviceDX11WordColor);
}

DX11::DepthStencilView *GetContextDepthView_DX11(GFXDeviceContext const *context)
{
    return GFXDeviceContext::GetBackEndObject<DX11::DepthStencilView>(context, kDeviceDX11WordDepth);
}

// Makes a pair of views the current target: binds them to the pipeline and records them in the
// context. Either one may be null. The context takes references of its own, so the caller keeps
// the ones it had.
void SetContextViews_DX11(GFXDeviceContext &context, DX11::RenderTargetView *color, DX11::DepthStencilView *depth)
{
    // With no colour view the count is 0 and the array pointer null, which is how a depth-only
    // target is bound.
    if (DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context))
        immediate->OMSetRenderTargets(color != nullptr ? 1 : 0, color != nullptr ? &color : nullptr, depth);
    DeviceDX11HoldView(context, kDeviceDX11WordColor, color);
    DeviceDX11HoldView(context, kDeviceDX11WordDepth, depth);
}

// ---------------------------------------------------------------------------
// Libraries

D3D11EntryPoints &GetEntryPoints_DX11()
{
    static D3D11EntryPoints entries;
    return entries;
}

// Loads the Direct3D and DXGI libraries and looks up their entry points. Success depends on the
// device creation function alone. A missing DXGI library is only logged, since the swap chain is
// created together with the device.
bool LoadDirect3D11()
{
    D3D11EntryPoints &entries = GetEntryPoints_DX11();
    // Cleared first, so that a failed load does not leave a pointer from an earlier one in place.
    entries.CreateDeviceAndSwapChain = nullptr;
    void const *core = DX11::OpenLibrary("d3d11.dll");
    if (core == nullptr) {
        Log::Warning(LogCategory::kRendering, "DirectX 11 may not be installed (d3d11.dll not found)");
        return false;
    }
    entries.CreateDeviceAndSwapChain = reinterpret_cast<DX11::CreateDeviceAndSwapChainFunction>(
        DX11::LookUpEntryPoint(core, "D3D11CreateDeviceAndSwapChain"));
    void const *dxgi = DX11::OpenLibrary("dxgi.dll");
    if (dxgi == nullptr)
        Log::Warning(LogCategory::kRendering, "DXGI may not be installed (dxgi.dll not found)");
    entries.CreateDXGIFactory =
        reinterpret_cast<DX11::CreateFactoryFunction>(DX11::LookUpEntryPoint(dxgi, "CreateDXGIFactory"));
    entries.CreateDXGIFactory1 =
        reinterpret_cast<DX11::CreateFactoryFunction>(DX11::LookUpEntryPoint(dxgi, "CreateDXGIFactory1"));
    return entries.CreateDeviceAndSwapChain != nullptr;
}

namespace {

// The highest-numbered library of a family that loads, 64 down to 24.
void const *DeviceDX11OpenNewest(char const *pattern)
{
    // Version 64 is tried first and version 24 last, at most 41 names. The pattern must hold
    // exactly one %u: "d3dcompiler_%u.dll" with 47 gives "d3dcompiler_47.dll". The lower bound is
    // well above zero, so the unsigned counter cannot wrap.
    for (uint32_t version = kDeviceDX11NewestLibrary; version >= kDeviceDX11OldestLibrary; --version) {
        char name[32];
        std::snprintf(name, sizeof(name), pattern, version);
        if (void const *library = DX11::OpenLibrary(name))
            return library;
    }
    return nullptr;
}

} // namespace

bool LoadD3DCompiler11()
{
    // Finds a shader compiler. D3DCompile from the compiler library is preferred, and the older
    // utility library is searched only when that function is not there. At most one of the two
    // pointers is therefore set after a call.
    D3D11EntryPoints &entries = GetEntryPoints_DX11();
    entries.Compile = nullptr;
    entries.CompileFromMemory = nullptr;
    if (void const *compiler = DeviceDX11OpenNewest("d3dcompiler_%u.dll"))
        entries.Compile = reinterpret_cast<DX11::CompileFunction>(DX11::LookUpEntryPoint(compiler, "D3DCompile"));
    else
        Log::Warning(LogCategory::kRendering,
                     "Direct3D compiler may not be installed (d3dcompiler_??.dll not found)");
    if (entries.Compile != nullptr)
        return true;
    void const *utility = DeviceDX11OpenNewest("d3dx11_%u.dll");
    if (utility == nullptr)
        Log::Warning(LogCategory::kRendering, "DirectX 11 utilities may not be installed (d3dx11_??.dll not found)");
    entries.CompileFromMemory = reinterpret_cast<DX11::CompileFromMemoryFunction>(
        DX11::LookUpEntryPoint(utility, "D3DX11CompileFromMemory"));
    return true;
}

// A probe only: it looks for the library and its device creation function without creating a
// device or changing the entry point table.
bool GFXDevice::IsDirect3D11Available()
{
    void const *core = DX11::OpenLibrary("d3d11.dll");
    if (core == nullptr) {
        Log::Warning(LogCategory::kRendering, "DirectX 11 may not be installed (d3d11.dll not found)");
        return false;
    }
    return DX11::LookUpEntryPoint(core, "D3D11CreateDeviceAndSwapChain") != nullptr;
}

// ---------------------------------------------------------------------------
// Window target

GFXRenderTarget *GFXDevice::CreateWindowRenderTarget_DX11(uint16_t x, uint16_t y, uint16_t width,
                                                          uint16_t height, bool fullscreen, bool visible, uint8_t,
                                                          SDL_Window *window, bool)
{
    // Filled in by NewWindowTarget_DX together with the target. From then on it belongs to the
    // target, and the failure path below deals with both through the target.
    GFXDeviceContext *context = nullptr;
    GFXRenderTarget *target = NewWindowTarget_DX(kDriverDirect3D11, &GetContextBackEnd_DX11(), x, y, width, height,
                                                 0, 0, fullscreen, visible, window, context);
    if (target == nullptr)
        return nullptr;
    // Once the target exists, a failure has to go through this so that the target is dropped and
    // the warning is logged. A plain return would leak it.
    auto fail = [&](char const *warning) { return DropWindowTarget_DX(target, warning); };
    if (!LoadDirect3D11())
        return fail("Could not initialize driver core");
    if (!LoadD3DCompiler11())
        Log::Warning(LogCategory::kRendering, "Could not initialize driver extensions");

    // Two 8-bit-per-channel buffers without multisampling. The chain is created windowed even when
    // fullscreen was asked for: that request is passed to NewWindowTarget_DX above and does not
    // reach this description.
    DX11::SwapChainDescription description;
    description.iWidth = width;
    description.iHeight = height;
    description.iRefreshNumerator = 60;
    description.iRefreshDenominator = 1;
    description.eFormat = DX11::kFormatR8G8B8A8Unorm;
    description.iSampleCount = 1;
    description.iSampleQuality = 0;
    description.iBufferUsage = DX11::kUsageRenderTargetOutput;
    description.iBufferCount = 2;
    description.pOutputWindow = window;
    description.bWindowed = true;
    description.eSwapEffect = DX11::kSwapEffectDiscard;
    description.iFlags = 0;

    D3D11EntryPoints const &entries = GetEntryPoints_DX11();
    bool created = false;
    // Tries the driver types in table order until one gives a device. A machine without usable
    // graphics hardware ends up on a software driver this way instead of failing.
    for (DeviceDX11DriverType const &type : kDeviceDX11DriverTypes) {
        // Written before the attempt, so after success it names the type that worked. If none
        // works it holds the last one tried, and the context is dropped anyway.
        context->SetBackEndWord(kDeviceDX11WordDriverType, type.eType);
        DX11::SwapChain *swapChain = nullptr;
        DX11::Device *device = nullptr;
        DX11::DeviceContext *immediate = nullptr;
        uint32_t level = 0;
        if (entries.CreateDeviceAndSwapChain(nullptr, type.eType, nullptr, 0, kDeviceDX11FeatureLevels,
                                             uint32_t(std::size(kDeviceDX11FeatureLevels)), DX11::kSDKVersion,
                                             &description, &swapChain, &device, &level, &immediate) != DX11::kOK)
            continue;
        // Three levels were requested, so whatever is neither 11.0 nor 10.1 must be 10.0.
        char const *levelName = level == DX11::kFeatureLevel11_0   ? "11.0"
                                : level == DX11::kFeatureLevel10_1 ? "10.1"
                                                                  : "10.0";
        Log::MessageF(LogCategory::kRendering, "Using DX11 driver %s with feature level %s", type.sName, levelName);
        // The four results go into the context. Creation already gave one reference for each
        // object and the context takes that one over, so no AddRef is made here.
        context->SetBackEndWord(kDeviceDX11WordSwapChain, reinterpret_cast<uintptr_t>(swapChain));
        context->SetBackEndWord(kDeviceDX11WordDevice, reinterpret_cast<uintptr_t>(device));
        context->SetBackEndWord(kDeviceDX11WordFeatureLevel, level);
        context->SetBackEndWord(kDeviceDX11WordImmediate, reinterpret_cast<uintptr_t>(immediate));
        created = true;
        break;
    }
    if (!created)
        return fail("Could not initialize D3D");
    // Called although the swap chain already has this size, because it is also what creates the
    // window's colour and depth views. Before this call there is nothing to clear or draw to.
    if (!target->Resize(width, height))
        return fail("Could not get initialize DX11 swap chain buffers");

    DX11::DeviceContext *immediate = GetContextImmediate_DX11(context);
    DX11::Viewport viewport;
    viewport.fWidth = float(context->GetSurfaceWidth());
    viewport.fHeight = float(context->GetSurfaceHeight());
    viewport.fMaxDepth = 1.0f;
    immediate->RSSetViewports(1, &viewport);
    // Clears the back buffer to opaque black and presents it before the window is shown, so that
    // the first thing on screen is not undefined memory. The interval of 0 does not wait for the
    // display.
    float const black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    immediate->ClearRenderTargetView(GetContextWindowColorView_DX11(context), black);
    GetContextSwapChain_DX11(context)->Present(0, 0);

    if (!GFXDeviceContext::SetCurrent(context, true))
        return fail("Could not set D3D context");
    // Last on purpose: the window appears only after the device works and a first image has been
    // presented.
    target->ShowDeviceWindow(visible);
    return target;
}

// Fills the capability record. The numbers are fixed values for this back end and are not queried;
// only the three flags derived from the feature level depend on the device. A null device is
// accepted and leaves those three at 0.
bool ReportD3D11Device(GFXDeviceCaps &caps, DX11::Device *device)
{
    // Zeroing the record first means that a capability not mentioned below is reported as absent.
    std::memset(&caps, 0, sizeof(caps));
    int const log = LogCategory::kRendering;
    Log::Message(log, kDeviceDX11Rule);
    Log::Message(log, "D3D Vendor : Microsoft");
    caps.revision = 1;
    caps.vendor = GFXDeviceCaps::kVendorMicrosoft;
    caps.apiVersion = 110;
    caps.maxTextureUnits = 8;
    caps.maxTextureSize = 4096;
    caps.maxRectangleTextureSize = 0;
    caps.maxVolumeTextureSize = 0;
    caps.maxCubeTextureSize = 256;
    caps.maxPointSize = 1;
    caps.minLineWidth = 1.0f;
    caps.maxLineWidth = 1.0f;
    caps.maxHardwareLights = 0;
    caps.maxDrawBuffers = 4;
    caps.maxVertexStreams = 16;
    caps.maxVertexProgramParameters = 256;
    caps.maxVertexProgramLocalParameters = 256;
    caps.maxVertexProgramAttributes = 16;
    caps.maxFragmentProgramParameters = 256;
    caps.maxFragmentProgramLocalParameters = 256;
    caps.maxFragmentProgramImageUnits = 8;
    caps.maxAnisotropy = 16;
    caps.colorFormat16 = 0;
    caps.colorFormat24 = 4;
    caps.colorFormat32 = 3;
    std::snprintf(caps.driverName, sizeof(caps.driverName), "%s", "Microsoft DirectX 11.0");
    // Lists the flags by address so that one loop can set them. A capability added to the record
    // stays 0 until it is added to this list or to the one further down.
    for (uint8_t *flag :
         {&caps.multitexture, &caps.staticVertexBuffers, &caps.staticIndexBuffers, &caps.dynamicVertexBuffers,
          &caps.dynamicIndexBuffers, &caps.dxtTextures, &caps.edgeClamp, &caps.mirroredRepeat, &caps.mipmaps,
          &caps.mipmapLodBias, &caps.projectors, &caps.anisotropicFiltering, &caps.sphereMapTexgen,
          &caps.cubeTextures, &caps.npotTextures, &caps.shadowCompare, &caps.swapControl, &caps.vertexPrograms,
          &caps.fragmentPrograms, &caps.framebufferObjects, &caps.lines2D, &caps.blendFuncSeparate,
          &caps.hardwareRendering, &caps.fullScreenModeChange, &caps.managedPool, &caps.linkedPrograms,
          &caps.programConstantsBySecondIndex})
        *flag = 1;
    // Level 9_3 is encoded as 0x9300 and 10_0 as 0xA000, so the comparison holds for the three
    // levels this back end requests.
    uint8_t const above93 = device != nullptr && device->GetFeatureLevel() > 0x9300 ? 1 : 0;
    caps.borderClamp = above93;
    caps.depthTextures = above93;
    caps.depthEffects = above93;
    // What this back end wants of the engine's alternative paths: depth in
    // 0..1, rows from the top, shadow maps drawn whole from a depth texture
    // alone, appends behind the skinning buffer's write position.
    caps.shadowDepthBias = 0.00001f;
    for (uint8_t *flag : {&caps.fullShadowViewport, &caps.depthOnlyRenderTargets, &caps.dynamicSkinningBufferAppend,
                          &caps.clipDepthZeroToOne, &caps.windowRowsFromTop, &caps.colorOnlyRenderTargets})
        *flag = 1;
    // Render maps are drawn straight into their textures through
    // render-to-texture objects.
    caps.renderMaps = 1;
    return true;
}

bool GFXDevice::Init_DX11(uint16_t, uint16_t, uint16_t, uint16_t, bool, bool, uint8_t, bool, SDL_Window *, bool,
                          bool)
{
    // The report always succeeds.
    ReportD3D11Device(oCaps, GetContextDevice_DX11(BeginInit_DX()));
    return FinishInit_DX(kDriverDirect3D11, &GetHardwareBackEnd_DX11());
}

bool GFXDevice::Shutdown_DX11()
{
    bool const done = CompleteBackEndShutdown(kDriverDirect3D11, false);
    // The state objects, input layouts and constant buffers belong to this
    // device: a later device must not be handed them. (Leaving the context
    // above flushes its states once more.)
    ReleaseStateObjects_DX11();
    return done;
}

// Gives up everything that was created by the device but is kept outside the context. Safe to
// repeat: emptied caches and null buffers are passed over, and later requests create the objects
// again.
void GFXDevice::ReleaseStateObjects_DX11()
{
    for (uint32_t kind = 0; kind < kDeviceDX11CacheCount; ++kind)
        DeviceDX11CacheOf(kind).Empty();
    for (bool fragment : {false, true}) {
        DX11::Buffer *&buffer = DeviceDX11ConstantBuffer(fragment);
        if (buffer != nullptr)
            buffer->Release();
        // The slot must go back to null, because DeviceDX11UpdateConstants creates a buffer only
        // when it finds null there.
        buffer = nullptr;
    }
}

// Shows the finished frame and waits for one vertical blank, unlike the first present during
// window creation. A context without a swap chain has nothing to show and counts as success.
int32_t GFXDevice::Present_DX11(GFXDeviceContext *context)
{
    DX11::SwapChain *swapChain = GetContextSwapChain_DX11(context);
    return swapChain != nullptr ? swapChain->Present(1, 0) : DX11::kOK;
}

// ---------------------------------------------------------------------------
// State objects

DX11::DepthStencilState *GetDepthStencilState_DX11(DX11::Device *device, uint32_t test, uint32_t function,
                                                  uint32_t write)
{
    // The engine's own values form the key, not the translated ones. Two comparisons that
    // translate alike therefore get separate entries with equal contents. The device is not in the
    // key, so the caches serve one device at a time.
    uint32_t const words[] = {test, function, write};
    return static_cast<DX11::DepthStencilState *>(
        DeviceDX11Lookup(kDeviceDX11CacheDepthStencil, words, 3, [&]() -> DX11::Object * {
            DX11::DepthStencilDescription d;
            d.bDepthEnable = test != 0;
            // Depth writing is all or nothing: the mask is 1 or 0.
            d.iDepthWriteMask = write != 0 ? 1 : 0;
            d.eDepthFunction = DeviceDX11Comparison(function);
            d.bStencilEnable = false;
            d.iStencilReadMask = 0xFF;
            d.iStencilWriteMask = 0xFF;
            DX11::DepthStencilState *state = nullptr;
            return device != nullptr && device->CreateDepthStencilState(&d, &state) == DX11::kOK ? state : nullptr;
        }));
}

// The bias argument carries the bit pattern of a float, which lets it be part of the integer key.
// It is applied as the slope-scaled bias, while the constant bias stays 0.
DX11::RasterizerState *GetRasterizerState_DX11(DX11::Device *device, uint32_t culling, uint32_t face, uint32_t bias)
{
    uint32_t const words[] = {culling, face, bias};
    return static_cast<DX11::RasterizerState *>(
        DeviceDX11Lookup(kDeviceDX11CacheRasterizer, words, 3, [&]() -> DX11::Object * {
            DX11::RasterizerDescription d;
            d.eFillMode = DX11::kFillSolid;
            // Culling that is off, or a face that is neither front nor back, leaves both sides
            // drawn.
            d.eCullMode = DX11::kCullNone;
            if (culling != 0 && face == GFXDeviceContext::kCullFront)
                d.eCullMode = DX11::kCullFront;
            else if (culling != 0 && face == GFXDeviceContext::kCullBack)
                d.eCullMode = DX11::kCullBack;
            // Triangles wound counter-clockwise count as front faces. Direct3D's default is the
            // opposite, so changing this would swap the two culling modes.
            d.bFrontCounterClockwise = true;
            d.iDepthBias = 0;
            d.fDepthBiasClamp = 0.0f;
            float slope = 0.0f;
            // Reads the bits back as a float: 0x3F800000 becomes 1.0. A numeric conversion would
            // give about a billion instead.
            std::memcpy(&slope, &bias, sizeof(slope));
            d.fSlopeScaledDepthBias = slope;
            d.bDepthClipEnable = true;
            // The scissor test is on in every state made here, so a valid scissor rectangle has to
            // be set before drawing. FlushStates_DX11 sets it together with this state.
            d.bScissorEnable = true;
            d.bMultisampleEnable = false;
            d.bAntialiasedLineEnable = false;
            DX11::RasterizerState *state = nullptr;
            return device != nullptr && device->CreateRasterizerState(&d, &state) == DX11::kOK ? state : nullptr;
        }));
}

DX11::SamplerState *GetSamplerState_DX11(DX11::Device *device, uint32_t wrapU, uint32_t wrapV, uint32_t minFilter,
                                        uint32_t magFilter, uint32_t anisotropy, uint32_t borderColor)
{
    uint32_t const words[] = {wrapU, wrapV, minFilter, magFilter, anisotropy, borderColor};
    return static_cast<DX11::SamplerState *>(
        DeviceDX11Lookup(kDeviceDX11CacheSampler, words, 6, [&]() -> DX11::Object * {
            DX11::SamplerDescription d;
            d.eFilter = DX11::kFilterMinMagMipLinear;
            d.eAddressU = DeviceDX11Address(wrapU);
            d.eAddressV = DeviceDX11Address(wrapV);
            d.eAddressW = DX11::kAddressClamp;
            d.fMipLODBias = 0.0f;
            d.iMaxAnisotropy = anisotropy;
            d.eComparisonFunction = DX11::kComparisonNever;
            // The border colour matters only for coordinates that use the border address mode, but
            // it is part of the key in every case.
            DeviceDX11UnpackColor(borderColor, d.aBorderColor);
            d.fMinLOD = 0.0f;
            // No upper limit on the mip level, so the whole chain of a texture can be used.
            d.fMaxLOD = FLT_MAX;
            DX11::SamplerState *state = nullptr;
            return device != nullptr && device->CreateSamplerState(&d, &state) == DX11::kOK ? state : nullptr;
        }));
}

// With blending off, the factors set first remain: source times one plus destination times zero,
// which overwrites the target. The write mask applies whether or not blending is on.
DX11::BlendState *GetBlendState_DX11(DX11::Device *device, uint32_t blending, uint32_t separateAlpha,
                                    uint32_t writeMask, uint32_t source, uint32_t destination, uint32_t alphaSource,
                                    uint32_t alphaDestination)
{
    uint32_t const words[] = {blending, separateAlpha, writeMask, source, destination, alphaSource,
                              alphaDestination};
    return static_cast<DX11::BlendState *>(DeviceDX11Lookup(kDeviceDX11CacheBlend, words, 7, [&]() -> DX11::Object * {
        DX11::BlendDescription d;
        d.bAlphaToCoverageEnable = false;
        DX11::RenderTargetBlendDescription &t = d.aRenderTarget[0];
        t.bBlendEnable = blending != 0;
        t.eSourceBlend = DX11::kBlendOne;
        t.eDestinationBlend = DX11::kBlendZero;
        t.eSourceBlendAlpha = DX11::kBlendOne;
        t.eDestinationBlendAlpha = DX11::kBlendZero;
        if (blending != 0) {
            t.eSourceBlend = DeviceDX11SourceBlend(source);
            t.eDestinationBlend = DeviceDX11DestinationBlend(destination);
            // When alpha has no factors of its own, both are one, so source and target alpha add
            // up. For example 0.25 over 0.5 stores 0.75.
            t.eSourceBlendAlpha = separateAlpha != 0 ? DeviceDX11SourceBlend(alphaSource) : DX11::kBlendOne;
            t.eDestinationBlendAlpha =
                separateAlpha != 0 ? DeviceDX11DestinationBlend(alphaDestination) : DX11::kBlendOne;
        }
        t.eBlendOp = DX11::kBlendOpAdd;
        t.eBlendOpAlpha = DX11::kBlendOpAdd;
        // Only the low four bits mean something to Direct3D, one for each colour channel.
        t.iRenderTargetWriteMask = uint8_t(writeMask & 0xFu);
        DX11::BlendState *state = nullptr;
        return device != nullptr && device->CreateBlendState(&d, &state) == DX11::kOK ? state : nullptr;
    }));
}

// Returns the layout that matches the enabled streams to the inputs of the bound vertex program.
// Its slot numbering is a contract with BindVertexStreams_DX11, which must fill the same slots in
// the same order.
DX11::InputLayout *GetInputLayout_DX11(GFXDeviceContext const &context)
{
    using Context = GFXDeviceContext;
    // The stream description: enable and main-source masks, then each
    // slot's stride and component offset; then the program's code address.
    uint32_t words[2 + 2 * Context::kStreamSlotCount + 2] = {};
    uint32_t enable = 0, main = 0;
    for (uint32_t slot = 0; slot < Context::kStreamSlotCount; ++slot) {
        // Bit n of the mask stands for slot n: with slots 0, 1 and 4 enabled the value is binary
        // 10011. The two masks hold one word each, so the slot count cannot exceed 32.
        enable |= uint32_t(context.IsStreamEnabled(slot)) << slot;
        main |= uint32_t(context.IsStreamFromMainSource(slot)) << slot;
        words[2 + slot] = context.GetStream(slot).iStride;
        words[2 + Context::kStreamSlotCount + slot] = context.GetStream(slot).iOffset;
    }
    words[0] = enable;
    words[1] = main;
    // The program enters the key through the address of its code, not through the contents. A
    // 64-bit address is split over two words; on a 32-bit platform the upper word is 0.
    uint64_t const code = reinterpret_cast<uintptr_t>(context.GetBoundVertexProgramCode());
    words[2 + 2 * Context::kStreamSlotCount] = uint32_t(code);
    words[3 + 2 * Context::kStreamSlotCount] = uint32_t(code >> 32);
    DX11::Device *device = GetContextDevice_DX11(&context);
    return static_cast<DX11::InputLayout *>(DeviceDX11Lookup(
        kDeviceDX11CacheInputLayout, words, uint32_t(std::size(words)), [&]() -> DX11::Object * {
            struct Component
            {
                uint32_t iSlot;
                char const *sSemantic;
                uint32_t eFormat;
            };
            static constexpr Component kComponents[] = {
                {Context::kStreamPosition, "POSITION", DX11::kFormatR32G32B32Float},
                {Context::kStreamNormal, "NORMAL", DX11::kFormatR32G32B32Float},
                {Context::kStreamColor, "COLOR", DX11::kFormatR8G8B8A8Unorm},
                {Context::kStreamTexCoord0, "TEXCOORD", DX11::kFormatR32G32Float},
                {Context::kStreamTexCoord1, "TEXCOORD", DX11::kFormatR32G32Float},
                {Context::kStreamSkinWeights, "BLENDWEIGHT", DX11::kFormatR8G8B8A8Unorm},
                {Context::kStreamSkinIndices, "BLENDINDICES", DX11::kFormatR8G8B8A8Uint},
                {Context::kStreamTangent, "TANGENT", DX11::kFormatR32G32B32A32Float},
                {Context::kStreamLightMap, "TEXCOORD", DX11::kFormatR32G32Float},
            };
            // With a light map its coordinates take TEXCOORD0 and the ordinary sets move up by
            // one: set 0 becomes TEXCOORD1 and set 1 becomes TEXCOORD2. Without one they keep
            // indices 0 and 1.
            bool const lightMap = context.IsStreamEnabled(Context::kStreamLightMap);
            DX11::InputElementDescription elements[Context::kStreamSlotCount];
            // Input slot 0 is reserved for the main source, so separate streams start at 1. If
            // position and normal share the main source while colour and tangent have streams of
            // their own, colour gets slot 1 and tangent slot 2.
            uint32_t count = 0, nextSlot = 1;
            for (Component const &c : kComponents) {
                if (!context.IsStreamEnabled(c.iSlot))
                    continue;
                DX11::InputElementDescription &e = elements[count++];
                e.sSemanticName = c.sSemantic;
                e.iSemanticIndex = c.iSlot == Context::kStreamTexCoord0   ? (lightMap ? 1 : 0)
                                   : c.iSlot == Context::kStreamTexCoord1 ? (lightMap ? 2 : 1)
                                                                          : 0;
                e.eFormat = c.eFormat;
                // A stream of its own is bound at its component offset, so
                // its element starts at the binding.
                bool const fromMain = context.IsStreamFromMainSource(c.iSlot);
                // The counter advances only for separate streams. The binding code does not list
                // position among those, so the numbering agrees as long as position comes from the
                // main source.
                e.iInputSlot = fromMain ? 0 : nextSlot++;
                e.iAlignedByteOffset = fromMain ? context.GetStream(c.iSlot).iOffset : 0;
                e.eInputSlotClass = DX11::kInputPerVertexData;
            }
            // Direct3D checks the elements against the input signature in the program's code, so a
            // vertex program must be bound before a layout is requested.
            void const *program = context.GetBoundVertexProgramCode();
            DX11::InputLayout *layout = nullptr;
            return device != nullptr && device->CreateInputLayout(elements, count, program,
                                                                  context.GetBoundVertexProgramCodeLength(),
                                                                  &layout) == DX11::kOK
                       ? layout
                       : nullptr;
        }));
}

DX11::Buffer *UpdateVertexConstantBuffer_DX11(GFXDeviceContext const &context)
{
    return DeviceDX11UpdateConstants(context, false);
}

DX11::Buffer *UpdateFragmentConstantBuffer_DX11(GFXDeviceContext const &context)
{
    return DeviceDX11UpdateConstants(context, true);
}

// ---------------------------------------------------------------------------
// Clear and flush

bool Clear_DX11(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool, bool,
                bool, bool)
{
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (immediate == nullptr)
        return false;
    uint32_t const mask2 = context.GetDirtyMask2();
    // The second dirty mask holds states 32 to 63, hence the subtraction. Four ones cover x, y,
    // width and height, which relies on those four states being numbered in a row.
    constexpr uint32_t kViewportBits = 0xFu << (GFXDeviceContext::kStateViewportX - 32);
    constexpr uint32_t kScissorBits = 0xFu << (GFXDeviceContext::kStateScissorX - 32);
    if ((mask2 & kViewportBits) != 0)
        DeviceDX11SetViewport(*immediate, context);
    if ((mask2 & kScissorBits) != 0)
        DeviceDX11SetScissor(*immediate, context);
    if (color && GetContextColorView_DX11(&context) != nullptr) {
        float rgba[4];
        DeviceDX11UnpackColor(clearColor.GetR8G8B8A8(), rgba);
        immediate->ClearRenderTargetView(GetContextColorView_DX11(&context), rgba);
    }
    // Depth and stencil share one view, so one call clears either or both. Depth goes to 1.0, the
    // far end of the range, and stencil to 0.
    if ((depth || stencil) && GetContextDepthView_DX11(&context) != nullptr)
        immediate->ClearDepthStencilView(GetContextDepthView_DX11(&context),
                                         (depth ? DX11::kClearDepth : 0u) | (stencil ? DX11::kClearStencil : 0u),
                                         1.0f, 0);
    return true;
}

// Applies the requested fixed-function states to the pipeline. Shaders, constants, textures and
// streams are not touched here; they are bound at the draw itself by PrepareDraw_DX11 and
// BindVertexStreams_DX11.
void FlushStates_DX11(GFXDeviceContext &context)
{
    using Context = GFXDeviceContext;
    DX11::Device *device = GetContextDevice_DX11(&context);
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (device == nullptr || immediate == nullptr)
        return;
    // Every group is applied on every flush, whatever is marked.
    DeviceDX11SetViewport(*immediate, context);
    DeviceDX11SetScissor(*immediate, context);
    auto word = [&](Context::StateWord w) { return context.GetRequestedState(w); };
    // A disabled bias is passed as 0 whatever value is left in the state. That keeps one cached
    // object for the disabled case instead of one for each leftover value.
    immediate->RSSetState(GetRasterizerState_DX11(
        device, word(Context::kStateCulling), word(Context::kStateCulledFace),
        word(Context::kStateDepthBias) != 0 ? word(Context::kStateDepthBiasValue) : 0));
    immediate->OMSetDepthStencilState(GetDepthStencilState_DX11(device, word(Context::kStateDepthTest),
                                                                word(Context::kStateDepthFunction),
                                                                word(Context::kStateDepthWrite)),
                                      word(Context::kStateStencilReference));
    // The state getters return null when creation fails, and Direct3D then uses its default state.
    // The last argument is the sample mask with all samples on.
    immediate->OMSetBlendState(
        GetBlendState_DX11(device, word(Context::kStateBlending), word(Context::kStateSeparateAlphaBlending),
                           word(Context::kStateColorWriteMask), word(Context::kStateBlendSourceColor),
                           word(Context::kStateBlendDestinationColor), word(Context::kStateBlendSourceAlpha),
                           word(Context::kStateBlendDestinationAlpha)),
        nullptr, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// Render target side

bool GFXRenderTarget::Resize_DX11(uint16_t width, uint16_t height)
{
    GFXDeviceContext *context = pSingleContext;
    DX11::Device *device = GetContextDevice_DX11(context);
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(context);
    if (device == nullptr || immediate == nullptr)
        return false;
    // The swap chain refuses to resize while something still refers to its back buffers. So the
    // views are unbound from the pipeline first, and then the references in the four words are
    // dropped.
    immediate->OMSetRenderTargets(0, nullptr, nullptr);
    for (uint32_t word : {kDeviceDX11WordColor, kDeviceDX11WordDepth, kDeviceDX11WordWindowColor,
                          kDeviceDX11WordWindowDepth})
        context->ReleaseBackEndObject<DX11::Object>(word);
    // Direct3D 11 may put off destroying released objects until the next flush. Flushing here
    // makes the back buffer references really disappear before ResizeBuffers runs.
    immediate->Flush();
    auto fail = [](char const *warning) {
        Log::Warning(LogCategory::kRendering, warning);
        return false;
    };
    if (DX11::SwapChain *swapChain = GetContextSwapChain_DX11(context)) {
        DX11::SwapChainDescription description;
        if (swapChain->GetDesc(&description) != DX11::kOK)
            return fail("Could not get DX11 swap chain desc");
        // The buffers are reallocated only for a real change of size. The views were released
        // above in either case, so the rest of the function runs regardless.
        if (description.iWidth != width || description.iHeight != height) {
            if (swapChain->ResizeBuffers(description.iBufferCount, width, height, description.eFormat,
                                         description.iFlags) != DX11::kOK)
                return fail("Could not resize DX11 swap chain buffers");
            context->SetSurfaceSize(width, height);
        }
        DX11::Texture2D *backBuffer = nullptr;
        if (swapChain->GetBuffer(0, &backBuffer) != DX11::kOK || backBuffer == nullptr)
            return fail("Could not get DX11 back buffer");
        DX11::RenderTargetView *view = nullptr;
        DX11::Result const made = device->CreateRenderTargetView(backBuffer, nullptr, &view);
        // The view holds its own reference to the back buffer. This one must go whether or not the
        // view was made, or the next resize would fail.
        backBuffer->Release();
        if (made != DX11::kOK)
            return fail("Could not create DX11 render target view");
        // Stores the reference from the creation call. The current-view word gets a second one at
        // the end of the function.
        context->SetBackEndWord(kDeviceDX11WordWindowColor, reinterpret_cast<uintptr_t>(view));
    }
    DX11::Texture2DDescription depthDescription;
    // The depth surface takes the context's size, because Direct3D requires colour and depth views
    // bound together to have equal dimensions.
    depthDescription.iWidth = context->GetSurfaceWidth();
    depthDescription.iHeight = context->GetSurfaceHeight();
    depthDescription.iMipLevels = 1;
    depthDescription.iArraySize = 1;
    depthDescription.eFormat = DX11::kFormatD24UnormS8Uint;
    depthDescription.iSampleCount = 1;
    depthDescription.eUsage = DX11::kUsageDefault;
    depthDescription.iBindFlags = DX11::kBindDepthStencil;
    DX11::Texture2D *depth = nullptr;
    if (device->CreateTexture2D(&depthDescription, nullptr, &depth) != DX11::kOK)
        return fail("Could not create DX11 depth stencil surface");
    DX11::ViewDescription depthView;
    depthView.eFormat = DX11::kFormatD24UnormS8Uint;
    depthView.eDimension = DX11::kDSVDimensionTexture2D;
    DX11::DepthStencilView *view = nullptr;
    DX11::Result const made = device->CreateDepthStencilView(depth, &depthView, &view);
    // The view keeps the texture alive.
    depth->Release();
    if (made != DX11::kOK)
        return fail("Could not create DX11 depth stencil view");
    context->SetBackEndWord(kDeviceDX11WordWindowDepth, reinterpret_cast<uintptr_t>(view));
    // The window becomes the drawing target again even if another target was current before the
    // resize. Without a swap chain the colour view is null and only depth is bound.
    SetContextViews_DX11(*context, GetContextWindowColorView_DX11(context), view);
    return true;
}

// The shared teardown gets this back end's way of freeing a context as a callback.
void GFXRenderTarget::Destroy_DX11() { Destroy_DX(DeviceDX11DestroyContext); }

// Copies the current target into a texture: depth when the texture has a depth channel, colour
// otherwise. Returns false if the texture has no device object or format, or if there is no view
// to copy from.
bool GFXRenderTarget::CopyToTexture_DX11(GFXTexture *texture)
{
    GFXDeviceContext *context = pCurrentContext;
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(context);
    if (texture == nullptr || texture->GetDeviceHandle() == 0 || immediate == nullptr ||
        texture->GetFormat() == 0)
        return false;
    DX11::Texture2D *destination = GetTextureResource_DX11(texture->GetDeviceHandle());
    if (destination == nullptr)
        return false;
    bool const depthFormat = texture->HasDepthChannel();
    DX11::View *sourceView = depthFormat ? static_cast<DX11::View *>(GetContextDepthView_DX11(context))
                                        : static_cast<DX11::View *>(GetContextColorView_DX11(context));
    if (sourceView == nullptr)
        return false;
    // Direct3D 11 cannot copy part of a depth surface, so the whole resource is copied. This needs
    // a texture with the same dimensions and a compatible format.
    if (depthFormat) {
        immediate->CopyResource(destination, sourceView->GetResource());
        return true;
    }
    DX11::Box box;
    // The region is limited to what both sides have. A 1024 x 512 texture and an 800 x 600 surface
    // give a copy of 800 x 512 texels.
    box.iRight = std::min<uint32_t>(texture->GetWidth(), context->GetSurfaceWidth());
    box.iBottom = std::min<uint32_t>(texture->GetHeight(), context->GetSurfaceHeight());
    box.iBack = 1;
    immediate->CopySubresourceRegion(destination, 0, 0, 0, 0, sourceView->GetResource(), 0, &box);
    return true;
}

} // namespace Tovarin::EngineCore

// ---------------------------------------------------------------------------
// Drawing

namespace Tovarin::EngineCore {

namespace {

void DeviceDX11SetVertexRegister(GFXDeviceContext &context, uint32_t reg, float x, float y, float z, float w)
{
    // The register number is passed twice, the second time as a byte. The two agree only for
    // registers below 256.
    context.SetVertexProgramConstant(reg, uint8_t(reg), x, y, z, w);
}

// Row r of a matrix (element (r, c) is m[4c + r]).
void DeviceDX11SetRow(GFXDeviceContext &context, uint32_t reg, Matrix44 const &m, uint32_t r)
{
    DeviceDX11SetVertexRegister(context, reg, m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]);
}

// The colour's own alpha is discarded and w takes its place, which lets a register carry another
// value beside the colour.
void DeviceDX11SetColor(GFXDeviceContext &context, uint32_t reg, uint32_t rgba, float w)
{
    float c[4];
    DeviceDX11UnpackColor(rgba, c);
    DeviceDX11SetVertexRegister(context, reg, c[0], c[1], c[2], w);
}

} // namespace

// What every draw of this back end binds first: the programs, the
// fixed-function state turned into program constants, the two constant
// buffers, the stage textures and their samplers. Program handles of this
// back end are the interface's shader objects.
void PrepareDraw_DX11(GFXDeviceContext &context)
{
    using Context = GFXDeviceContext;
    DX11::Device *device = GetContextDevice_DX11(&context);
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    // Returning early leaves the pipeline unbound. The drawing functions test the immediate
    // context themselves before they call this.
    if (device == nullptr || immediate == nullptr)
        return;
    immediate->VSSetShader(reinterpret_cast<DX11::Shader *>(context.GetBoundVertexProgram()));
    immediate->PSSetShader(reinterpret_cast<DX11::Shader *>(context.GetBoundFragmentProgram()));

    Matrix44 const &view = context.GetViewMatrix();
    Matrix44 const modelView = view * context.GetModelMatrix();
    // Matrices act on column vectors, so the rightmost one applies first: model, then view, then
    // projection.
    Matrix44 const modelViewProjection = context.GetProjectionMatrix() * modelView;
    Matrix44 inverse = modelView;
    inverse.Invert();
    // The register layout is shared with the vertex programs: 0 to 3 hold the model-view rows and
    // 7 to 10 the rows of the full product. The gap from 4 to 6 is for the inverse.
    for (uint32_t r = 0; r < 4; ++r) {
        DeviceDX11SetRow(context, r, modelView, r);
        DeviceDX11SetRow(context, 7 + r, modelViewProjection, r);
    }
    // Three rows only. A fourth would land in register 7 and overwrite the first row of the full
    // product written just above.
    for (uint32_t r = 0; r < 3; ++r)
        DeviceDX11SetRow(context, 4 + r, inverse, r);
    for (uint32_t k = 0; k < 4; ++k) {
        Context::Stage const &stage = context.GetStage(k);
        if (stage.aValues[Context::kStageTexCoordGeneration] != Context::kTexGenNone)
            for (uint32_t plane = 0; plane < 4; ++plane) {
                float const *p = stage.oTexGenPlanes.m + 4 * plane;
                // Planes are grouped first by plane and then by stage: stage 2, plane 1 goes to
                // register 12 + 4 + 2 = 18. Four planes of four stages fill registers 12 to 27,
                // right below the texture matrices.
                DeviceDX11SetVertexRegister(context, 12 + 4 * plane + k, p[0], p[1], p[2], p[3]);
            }
        if (stage.aValues[Context::kStageTextureMatrix] != 0) {
            float const *m = stage.oTextureMatrix.m;
            // Only the first eight elements of the texture matrix are sent: the first four to
            // registers 28 to 31 by stage, the next four to 32 to 35.
            DeviceDX11SetVertexRegister(context, 28 + k, m[0], m[1], m[2], m[3]);
            DeviceDX11SetVertexRegister(context, 32 + k, m[4], m[5], m[6], m[7]);
        }
    }
    auto word = [&](Context::StateWord w) { return context.GetRequestedState(w); };
    // The emissive colour keeps its own alpha, taken from the lowest byte of the same word. It is
    // set even when lighting is off.
    DeviceDX11SetColor(context, 37, word(Context::kStateMaterialEmissive),
                       float(word(Context::kStateMaterialEmissive) & 0xFFu) / 255.0f);
    if (word(Context::kStateLighting) != 0) {
        // The word holds the exponent as a float, as the alpha reference.
        float shininess = 0.0f;
        uint32_t const shininessBits = word(Context::kStateMaterialShininess);
        std::memcpy(&shininess, &shininessBits, sizeof(shininess));
        DeviceDX11SetVertexRegister(context, 38, shininess, 0.0f, 0.0f, 0.0f);
        DeviceDX11SetColor(context, 39, word(Context::kStateMaterialSpecular), shininess);
        float diffuse[4];
        DeviceDX11UnpackColor(word(Context::kStateMaterialDiffuse), diffuse);
        Array<Context::DirLight> &directional = context.GetDirLights();
        for (uint32_t i = 0; i < directional.GetCount(); ++i) {
            // Directions are turned into view space by the 3 x 3 part of the matrix, so that the
            // camera's position does not affect them.
            Vector3 l = view.TransformVector33(directional[i].vDirection);
            float const length2 = l.x * l.x + l.y * l.y + l.z * l.z;
            // Normalised and reversed, so the vector points towards the light: (0, 0, -2) becomes
            // (0, 0, 1). A direction of nearly zero length becomes zero instead of being divided
            // by almost nothing.
            l = length2 > 1e-10f ? l * (-1.0f / std::sqrt(length2)) : Vector3(0.0f, 0.0f, 0.0f);
            // The halfway vector between the light and a viewer taken to be along +z for all
            // points. For a light at (0, 0, 1) the sum (0, 0, 2) normalises to (0, 0, 1). A light
            // from straight behind sums to zero and is left so.
            Vector3 half(l.x, l.y, l.z + 1.0f);
            float const half2 = half.x * half.x + half.y * half.y + half.z * half.z;
            if (half2 > 1e-10f)
                half = half * (1.0f / std::sqrt(half2));
            float c[4];
            DeviceDX11UnpackColor(directional[i].oColor.GetR8G8B8A8(), c);
            // Lights take four registers apiece from 40 on. A directional light fills the first
            // three: direction, halfway vector, and its colour already multiplied by the
            // material's diffuse colour.
            uint32_t const reg = 40 + 4 * i;
            DeviceDX11SetVertexRegister(context, reg, l.x, l.y, l.z, 0.0f);
            DeviceDX11SetVertexRegister(context, reg + 1, half.x, half.y, half.z, 0.0f);
            DeviceDX11SetVertexRegister(context, reg + 2, c[0] * diffuse[0], c[1] * diffuse[1], c[2] * diffuse[2],
                                        0.0f);
        }
        Array<Context::PntLight> &points = context.GetPntLights();
        uint32_t const n = directional.GetCount();
        for (uint32_t j = 0; j < points.GetCount(); ++j) {
            float c[4];
            DeviceDX11UnpackColor(points[j].oColor.GetR8G8B8A8(), c);
            Vector3 const p = view.TransformVector44(points[j].vPosition);
            // Point lights follow the directional ones and use the last two registers of their
            // block. With two directional lights the first point light gets 42 + 8 = 50 for colour
            // and 51 for position, so its colour sits at the same place in the block as a
            // directional light's.
            uint32_t const reg = 42 + 4 * (n + j);
            float const inverseRange = points[j].fInverseRange;
            DeviceDX11SetVertexRegister(context, reg, c[0] * diffuse[0], c[1] * diffuse[1], c[2] * diffuse[2],
                                        inverseRange);
            DeviceDX11SetVertexRegister(context, reg + 1, p.x, p.y, p.z, inverseRange);
        }
    }
    if (word(Context::kStateAlphaTest) != 0) {
        float reference = 0.0f;
        uint32_t const bits = word(Context::kStateAlphaReference);
        // The state word holds the bits of a float, so they are copied rather than converted. A
        // small offset is added: a reference of 0.5 reaches the fragment program as 0.501.
        std::memcpy(&reference, &bits, sizeof(reference));
        context.SetFragmentProgramConstant(2, 2, reference + 0.001f, 0.0f, 0.0f, 0.0f);
    }
    // The buffers are filled only now, after the last constant has been written. A constant set
    // later than this would miss the current draw.
    DX11::Buffer *vertexConstants = UpdateVertexConstantBuffer_DX11(context);
    DX11::Buffer *fragmentConstants = UpdateFragmentConstantBuffer_DX11(context);
    // A buffer that could not be made gives a count of 0, so no null is bound in its place.
    immediate->VSSetConstantBuffers(0, vertexConstants != nullptr ? 1 : 0, &vertexConstants);
    immediate->PSSetConstantBuffers(0, fragmentConstants != nullptr ? 1 : 0, &fragmentConstants);

    DX11::ShaderResourceView *views[Context::kStageCount] = {};
    DX11::SamplerState *samplers[Context::kStageCount] = {};
    uint32_t count = 0;
    for (; count < Context::kStageCount; ++count) {
        Context::Stage const &stage = context.GetStage(count);
        // The first stage without a texture ends the list. A texture in stage 2 is therefore not
        // bound while stage 1 is empty, so stages have to be filled from 0 upwards.
        if (stage.pTexture == nullptr || *stage.pTexture == 0)
            break;
        views[count] = GetTextureShaderView_DX11(*stage.pTexture);
        samplers[count] = GetSamplerState_DX11(
            device, stage.aValues[Context::kStageWrapU], stage.aValues[Context::kStageWrapV],
            stage.aValues[Context::kStageMinFilter], stage.aValues[Context::kStageMagFilter],
            stage.aValues[Context::kStageMaxAnisotropy], stage.aValues[Context::kStageBorderColor]);
    }
    immediate->PSSetShaderResources(0, count, views);
    immediate->PSSetSamplers(0, count, samplers);
}

// Sets the input layout and binds the vertex buffers of the enabled slots:
// input slot 0 the main source at the base offset, then each slot with a
// stream of its own at its component offset.
void BindVertexStreams_DX11(GFXDeviceContext &context)
{
    using Context = GFXDeviceContext;
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (immediate == nullptr)
        return;
    immediate->IASetInputLayout(GetInputLayout_DX11(context));
    DX11::Buffer *buffers[Context::kStreamSlotCount] = {};
    uint32_t strides[Context::kStreamSlotCount] = {};
    uint32_t offsets[Context::kStreamSlotCount] = {};
    Context::Stream const &position = context.GetStream(Context::kStreamPosition);
    // The position stream stands for the main source: its buffer and stride serve all components
    // that come from there. Their own offsets are in the input layout, and the base offset moves
    // them together.
    buffers[0] = reinterpret_cast<DX11::Buffer *>(position.hBuffer);
    strides[0] = position.iStride;
    offsets[0] = context.GetStreamBaseOffset();
    uint32_t count = 1;
    // In the order the layout lists its components.
    static constexpr uint32_t kOrder[] = {Context::kStreamNormal,      Context::kStreamColor,
                                          Context::kStreamTexCoord0,   Context::kStreamTexCoord1,
                                          Context::kStreamSkinWeights, Context::kStreamSkinIndices,
                                          Context::kStreamTangent,     Context::kStreamLightMap};
    for (uint32_t slot : kOrder) {
        // Disabled slots and main-source slots take no binding, and the layout gives them no slot
        // number either. This test has to match the one in GetInputLayout_DX11, or later streams
        // would be read from the wrong buffer.
        if (!context.IsStreamEnabled(slot) || context.IsStreamFromMainSource(slot))
            continue;
        Context::Stream const &stream = context.GetStream(slot);
        buffers[count] = reinterpret_cast<DX11::Buffer *>(stream.hBuffer);
        strides[count] = stream.iStride;
        offsets[count] = stream.iOffset;
        ++count;
    }
    immediate->IASetVertexBuffers(0, count, buffers, strides, offsets);
}

// Clears what the draw bound. In particular, a texture still bound for reading cannot be bound as
// a render target, so the stages have to be empty before a following pass draws into one of those
// textures. The next draw binds everything again.
void UnbindAfterDraw_DX11(GFXDeviceContext &context)
{
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (immediate == nullptr)
        return;
    DX11::Buffer *none[GFXDeviceContext::kStreamSlotCount] = {};
    uint32_t const zero[GFXDeviceContext::kStreamSlotCount] = {};
    immediate->IASetVertexBuffers(0, GFXDeviceContext::kStreamSlotCount, none, zero, zero);
    immediate->VSSetShader(nullptr);
    immediate->PSSetShader(nullptr);
    // Only slot 0 is cleared, because PrepareDraw_DX11 uses no other constant buffer slot. The
    // array of null vertex buffers is reused for it.
    immediate->VSSetConstantBuffers(0, 1, none);
    immediate->PSSetConstantBuffers(0, 1, none);
    DX11::SamplerState *noSamplers[GFXDeviceContext::kStageCount] = {};
    DX11::ShaderResourceView *noViews[GFXDeviceContext::kStageCount] = {};
    immediate->PSSetSamplers(0, GFXDeviceContext::kStageCount, noSamplers);
    immediate->PSSetShaderResources(0, GFXDeviceContext::kStageCount, noViews);
}

void DrawIndexedHardware_DX11(GFXDeviceContext &context, uint32_t topology, uint32_t start, uint32_t count,
                              uint8_t indexSize, GFXHandle indexBuffer, uint32_t baseVertex, uint32_t)
{
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (immediate == nullptr)
        return;
    PrepareDraw_DX11(context);
    BindVertexStreams_DX11(context);
    // The start is applied as a byte offset of the binding, which is why DrawIndexed begins at
    // index 0. Start 6 with 2-byte indices gives an offset of 12. A size other than 2 is read as
    // 32-bit indices.
    immediate->IASetIndexBuffer(reinterpret_cast<DX11::Buffer *>(indexBuffer),
                                indexSize == 2 ? DX11::kFormatR16Uint : DX11::kFormatR32Uint, indexSize * start);
    immediate->IASetPrimitiveTopology(topology);
    immediate->DrawIndexed(count, 0, int32_t(baseVertex));
    UnbindAfterDraw_DX11(context);
}

// The version without an index buffer. It binds and unbinds just as the indexed draw does, and the
// first vertex is passed to the draw call itself.
void DrawArrays_DX11(GFXDeviceContext &context, uint32_t topology, uint32_t first, uint32_t count)
{
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(&context);
    if (immediate == nullptr)
        return;
    PrepareDraw_DX11(context);
    BindVertexStreams_DX11(context);
    immediate->IASetPrimitiveTopology(topology);
    immediate->Draw(count, first);
    UnbindAfterDraw_DX11(context);
}

// The entries are matched to the members of BackEnd by position, so their order has to follow that
// type's declaration. A null entry is an operation this back end does not supply.
GFXDeviceContext::BackEnd const &GetContextBackEnd_DX11()
{
    // Direct3D 11 has no scene to leave: a frame ends when asked.
    static GFXDeviceContext::BackEnd const backEnd = {
        MakeCurrent_DX, FlushStates_DX11, Clear_DX11, [](GFXDeviceContext &) { return true; }, nullptr,
        DrawIndexedHardware_DX11, nullptr, DrawArrays_DX11};
    return backEnd;
}

// Draws the device's selected vertex and index sources through the current context and counts the
// work in the frame statistics. Without a vertex source or a context nothing is drawn or counted.
void GFXDevice::DrawPrimitives_DX11()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (pVertexSource == nullptr || context == nullptr)
        return;
    // Comes before the draws because the drawing functions do not set the rasterizer, depth,
    // blend, viewport or scissor states themselves.
    context->FlushStates();
    // Indexed by the primitive type, so the order must follow that enumeration. Direct3D 11 has no
    // fan topology: an indexed fan is refused below, and one without indices is rewritten as a
    // triangle list.
    static constexpr uint32_t kTopologies[] = {DX11::kTopologyTriangleList, DX11::kTopologyTriangleStrip,
                                               DX11::kTopologyTriangleList, DX11::kTopologyLineList,
                                               DX11::kTopologyLineStrip};
    bool const known = ePrimitiveType < std::size(kTopologies);
    FrameStatistics &stats = oFrameStatistics;
    if (pIndexSource != nullptr) {
        if (!known || ePrimitiveType == kPrimitiveTriangleFan) {
            Log::Warning(LogCategory::kRendering, "Unsupported Primitive Type");
            return;
        }
        uint32_t const count = pIndexSource->GetUsableIndexCount();
        if (pIndexSource->GetDeviceObject() != 0)
            context->DrawIndexedPrimitives(kTopologies[ePrimitiveType], 0, count, pIndexSource->GetIndexSize(),
                                           pIndexSource->GetDeviceObject(), 0, 0);
        // A count of 0 means an ordinary draw, which is one instance. The totals are multiplied by
        // it: 36 indices in 4 instances add 4 draw calls and 48 triangles.
        uint32_t const instances = std::max<uint32_t>(context->GetInstanceCount(), 1);
        stats.iDrawCalls += instances;
        stats.iTriangles += count * instances / 3;
        stats.iVertices += instances * pVertexSource->GetUsableVertexCount();
        return;
    }
    if (!known)
        return;
    uint32_t first = 0;
    uint32_t count = pVertexSource->GetUsableVertexCount();
    // An explicit 2D range takes precedence. Otherwise the dynamic pass may replace the default
    // range, which is the whole usable part of the vertex buffer.
    if (i2DDrawCount != 0) {
        first = i2DDrawFirst;
        count = i2DDrawCount;
    } else {
        GetDynamicPassDrawRange(first, count);
    }
    if (ePrimitiveType == kPrimitiveTriangleFan) {
        // A fan of n vertices is the list of its n - 2 triangles, read
        // from the fake fan index buffer; its triangles (0, t + 1, t + 2)
        // count from the fan's first vertex, the base vertex of the draw.
        uint32_t const indices = count >= 3 ? 3 * count - 6 : 0;
        // The index buffer is requested for the whole vertex buffer, not just for this draw, so
        // its size stays the same when the drawn range changes. A buffer of 6 vertices needs 12
        // indices for its 4 triangles. Fewer than 3 vertices give 0, which also keeps the unsigned
        // subtraction from wrapping.
        uint32_t const made = pVertexSource->GetVertexCount() >= 3 ? 3 * pVertexSource->GetVertexCount() - 6 : 0;
        GFXIndexBuffer *fan = indices != 0 ? GetFakeTriangleFanBuffer(made) : nullptr;
        if (fan != nullptr && fan->GetDeviceObject() != 0)
            context->DrawIndexedPrimitives(DX11::kTopologyTriangleList, 0, indices, fan->GetIndexSize(),
                                           fan->GetDeviceObject(), first, 0);
        // From here the count means indices, so a fan of 6 vertices is recorded as 12 vertices and
        // 4 triangles.
        count = indices;
    } else {
        context->DrawPrimitives(kTopologies[ePrimitiveType], first, count);
    }
    stats.iDrawCalls += 1;
    stats.iTriangles += count / 3;
    stats.iVertices += count;
}

} // namespace Tovarin::EngineCore
