/*
 * Imitates a part of Direct3D 11 in plain memory, so that a renderer can run without a graphics
 * driver: nothing is drawn, but calls are checked and many are written to a journal. OpenLibrary
 * and LookUpEntryPoint hand out the entry points, and the device made through them creates counted
 * objects whose bytes lie in vectors. The immediate context holds what is bound and copies a
 * summary of it into a DrawRecord at each draw. Settings, journal and program texts sit in one
 * shared state, so settings must be in place before the calls they affect.
 */
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/programs/StandInProgramCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tovarin::Platform::D3D11 {

namespace {

// One instance serves the whole process: the settings steer which calls fail, and the record takes
// the journal lines, the program texts and the count of live objects.
struct StandInState
{
    Settings oSettings;
    StandIn::Record oRecord;
};

StandInState &State()
{
    // Built at the first call, so it is ready whichever static object asks for it first.
    static StandInState state;
    return state;
}

void Note(std::string line) { State().oRecord.Note(std::move(line)); }

using StandIn::Hex;

std::string Num(uint64_t v) { return std::to_string(v); }

// A resource creation the settings make fail; counts down otherwise.
bool ResourceCreationFails() { return StandIn::CreationFails(State().oSettings.iResourcesBeforeFailure); }

// These formats are stored as blocks of 4 x 4 texels, so the sizes and offsets worked out below
// count blocks for them, not texels.
bool IsBlockFormat(uint32_t format)
{
    return format == kFormatBC1Unorm || format == kFormatBC2Unorm || format == kFormatBC3Unorm;
}

// Bytes of one texel, or of one 4 x 4 block for the block formats; 0 for
// formats a texture cannot have.
uint32_t ElementBytes(uint32_t format)
{
    switch (format) {
    case kFormatR8G8B8A8Unorm:
    case kFormatR8G8B8A8Uint:
    case kFormatR24G8Typeless:
    case kFormatD24UnormS8Uint:
    case kFormatR32Uint:
        return 4;
    case kFormatR8Unorm:
    case kFormatA8Unorm:
        return 1;
    case kFormatBC1Unorm:
        return 8;
    case kFormatBC2Unorm:
    case kFormatBC3Unorm:
        return 16;
    // This 0 is what makes CreateTexture2D refuse a format; a format added to the switch becomes
    // one that textures can have.
    default:
        return 0;
    }
}

// Pitch and row count of a level: block rows for block formats.
void LevelShape(uint32_t format, uint32_t width, uint32_t height, uint32_t &pitch, uint32_t &rows)
{
    // A 10 x 10 BC1 level is 3 x 3 blocks: pitch 3 * 8 = 24 bytes, 3 rows, no padding. A 5-texel
    // row of a 4-byte format takes 20 bytes and is padded to 32.
    if (IsBlockFormat(format)) {
        pitch = ((width + 3) / 4) * ElementBytes(format);
        rows = (height + 3) / 4;
    } else {
        // Rows are padded to 16 bytes so that callers must honour the pitch.
        pitch = ((width * ElementBytes(format)) + 15u) & ~15u;
        rows = height;
    }
}

// Puts an object into a binding slot that owns one reference. The new object gains its reference
// before the old one loses its own, so binding again what the slot already holds cannot destroy it
// in between. A null object empties the slot.
template <class T> void Hold(T *&slot, T *object)
{
    if (object != nullptr)
        object->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

// A library handle is the address of one of the constants below; OpenLibrary returns it and
// LookUpEntryPoint compares it, so each library needs an object of its own.
struct Library
{
    char const *sKind;
};
Library const kCoreLibrary = {"d3d11"};
Library const kDXGILibrary = {"dxgi"};
Library const kCompilerLibrary = {"d3dcompiler"};
Library const kUtilityLibrary = {"d3dx11"};

} // namespace

// Gives the live settings, not a copy: a change counts from the next call that reads them.
Settings &GetSettings() { return State().oSettings; }

void Reset()
{
    // Assigned in place, so a reference taken from GetSettings earlier stays valid and then reads
    // the defaults.
    State().oSettings = Settings();
    State().oRecord.Clear();
}

std::vector<std::string> &Journal() { return State().oRecord.aJournal; }
std::vector<std::string> &Programs() { return State().oRecord.aPrograms; }
uint32_t LiveObjectCount() { return State().oRecord.iLive; }

// ---------------------------------------------------------------------------
// Objects

Object::Object(char const *kind) : StandIn::CountedObject(State().oRecord, kind) {}

Resource::Resource(char const *kind, uint32_t usage, uint32_t bind, uint32_t cpu)
    : Object(kind), eUsage(usage), iBindFlags(bind), iCPUAccess(cpu)
{
}

uint32_t Resource::GetRowPitch(uint32_t subresource) const
{
    // Past the last subresource the pitch is 0, as it is for a buffer, which has no rows.
    return subresource < aRowPitches.size() ? aRowPitches[subresource] : 0;
}

Buffer::Buffer(BufferDescription const &description)
    : Resource("Buffer", description.eUsage, description.iBindFlags, description.iCPUAccessFlags),
      oDescription(description)
{
    // A buffer is one subresource, zeroed at first, with a pitch entry beside it so that both
    // lists have the same length.
    aSubresources.emplace_back(description.iByteWidth, uint8_t(0));
    aRowPitches.push_back(0);
}

Texture2D::Texture2D(Texture2DDescription const &description)
    : Resource("Texture2D", description.eUsage, description.iBindFlags, description.iCPUAccessFlags),
      oDescription(description)
{
    // One subresource for each mip level, index equal to level. The level count must be settled by
    // now: a 0, which CreateTexture2D takes to mean the full chain, would leave the texture
    // without any bytes.
    for (uint32_t level = 0; level < description.iMipLevels; ++level) {
        uint32_t pitch = 0, rows = 0;
        LevelShape(description.eFormat, GetLevelWidth(level), GetLevelHeight(level), pitch, rows);
        aSubresources.emplace_back(size_t(pitch) * rows, uint8_t(0));
        aRowPitches.push_back(pitch);
    }
}

// Each level halves the size, rounding down, and stops at 1: a 10 x 2 texture has 5 x 1 at level 1
// and 2 x 1 at level 2.
uint32_t Texture2D::GetLevelWidth(uint32_t level) const { return std::max(1u, oDescription.iWidth >> level); }
uint32_t Texture2D::GetLevelHeight(uint32_t level) const { return std::max(1u, oDescription.iHeight >> level); }

View::View(char const *kind, Resource *resource, ViewDescription const &description)
    : Object(kind), pResource(resource), oDescription(description)
{
    // The view keeps its resource alive. There is no null test, so the resource must exist; the
    // device's view calls make sure of it through CheckView.
    pResource->AddRef();
}

View::~View() { pResource->Release(); }

void View::GetResource(Resource *&out) const
{
    // The reference added here belongs to the caller, who must release it.
    pResource->AddRef();
    out = pResource;
}

ShaderResourceView::ShaderResourceView(Resource *resource, ViewDescription const &description)
    : View("ShaderResourceView", resource, description)
{
}
RenderTargetView::RenderTargetView(Resource *resource, ViewDescription const &description)
    : View("RenderTargetView", resource, description)
{
}
DepthStencilView::DepthStencilView(Resource *resource, ViewDescription const &description)
    : View("DepthStencilView", resource, description)
{
}

// The code is copied, so the caller may release the blob it came from once the shader exists.
Shader::Shader(char const *kind, void const *code, size_t length)
    : Object(kind), aCode(static_cast<uint8_t const *>(code), static_cast<uint8_t const *>(code) + length)
{
}

// The bytes are copied here too, which lets RefuseProgram and KeepProgram pass in literals and
// local data.
Blob::Blob(void const *data, size_t size)
    : Object("Blob"), aBytes(static_cast<uint8_t const *>(data), static_cast<uint8_t const *>(data) + size)
{
}

// ---------------------------------------------------------------------------
// Immediate context

DeviceContext::DeviceContext(Device *device) : Object("DeviceContext"), pDevice(device) {}

DeviceContext::~DeviceContext()
{
    // Gives back the references of whatever is still bound, which would otherwise outlive the
    // context. The casts are needed because the template cannot deduce its type from a bare
    // nullptr.
    Hold(pRenderTarget, static_cast<RenderTargetView *>(nullptr));
    Hold(pDepthStencil, static_cast<DepthStencilView *>(nullptr));
    Hold(pRasterizer, static_cast<RasterizerState *>(nullptr));
    Hold(pDepthState, static_cast<DepthStencilState *>(nullptr));
    Hold(pBlend, static_cast<BlendState *>(nullptr));
    Hold(pLayout, static_cast<InputLayout *>(nullptr));
    Hold(pVertexShader, static_cast<Shader *>(nullptr));
    Hold(pPixelShader, static_cast<Shader *>(nullptr));
    Hold(pIndexBuffer, static_cast<Buffer *>(nullptr));
    for (Buffer *&buffer : aVertexBuffers)
        Hold(buffer, static_cast<Buffer *>(nullptr));
}

// Keeps the first colour view and ignores further ones. Both slots are replaced on each call, so a
// count of 0 with a null depth view unbinds everything; a renderer needs that before
// ResizeBuffers, since a bound view holds the back buffer.
void DeviceContext::OMSetRenderTargets(uint32_t count, RenderTargetView *const *views, DepthStencilView *depth)
{
    RenderTargetView *color = count > 0 && views != nullptr ? views[0] : nullptr;
    Note(GetName() + ".OMSetRenderTargets " + (color ? color->GetName() : "none") + " " +
         (depth ? depth->GetName() : "none"));
    Hold(pRenderTarget, color);
    Hold(pDepthStencil, depth);
}

void DeviceContext::RSSetViewports(uint32_t count, Viewport const *viewports)
{
    // An empty call leaves the former viewport in place and writes no journal line.
    if (count == 0 || viewports == nullptr)
        return;
    oViewport = viewports[0];
    // The journal cuts off fractions: a width of 12.75 is written as 12, while oViewport keeps the
    // full value.
    Note(GetName() + ".RSSetViewports " + Num(uint32_t(oViewport.fTopLeftX)) + " " +
         Num(uint32_t(oViewport.fTopLeftY)) + " " + Num(uint32_t(oViewport.fWidth)) + " " +
         Num(uint32_t(oViewport.fHeight)));
}

// Keeps the first rectangle only; an empty call changes nothing, and the journal has no line for
// either.
void DeviceContext::RSSetScissorRects(uint32_t count, Rect const *rects)
{
    if (count > 0 && rects != nullptr)
        oScissor = rects[0];
}

void DeviceContext::RSSetState(RasterizerState *state) { Hold(pRasterizer, state); }

void DeviceContext::OMSetDepthStencilState(DepthStencilState *state, uint32_t stencilReference)
{
    // State bindings are not journalled; the journal shows the creation of states instead.
    Hold(pDepthState, state);
    iStencilReference = stencilReference;
}

// The blend factor and the sample mask are ignored; only the state object is held.
void DeviceContext::OMSetBlendState(BlendState *state, float const *, uint32_t) { Hold(pBlend, state); }

// Leaves a journal line but does not touch the texture's bytes, so the colour can be checked in
// the journal and not in the texture. Three decimals are written: 0.12345 becomes 0.123.
void DeviceContext::ClearRenderTargetView(RenderTargetView *view, float const color[4])
{
    if (view == nullptr)
        return;
    char text[96];
    std::snprintf(text, sizeof(text), " %.3f %.3f %.3f %.3f", double(color[0]), double(color[1]),
                  double(color[2]), double(color[3]));
    Note(GetName() + ".ClearRenderTargetView " + view->GetName() + text);
}

// Like the colour clear, this only writes a line. Depth has one decimal there, so 0.98 and 1 read
// the same.
void DeviceContext::ClearDepthStencilView(DepthStencilView *view, uint32_t flags, float depth, uint8_t stencil)
{
    if (view == nullptr)
        return;
    char text[64];
    std::snprintf(text, sizeof(text), " flags=%u depth=%.1f stencil=%u", flags, double(depth), unsigned(stencil));
    Note(GetName() + ".ClearDepthStencilView " + view->GetName() + text);
}

void DeviceContext::Flush() { Note(GetName() + ".Flush"); }

Result DeviceContext::Map(Resource *resource, uint32_t subresource, uint32_t type, uint32_t flags,
                          MappedSubresource *out)
{
    // The one flag a map takes: return at once rather than wait for the
    // device.
    constexpr uint32_t kMapFlagDoNotWait = 0x100000;
    if (resource == nullptr || out == nullptr || subresource >= resource->GetSubresourceCount() ||
        (flags & ~kMapFlagDoNotWait) != 0)
        return kErrorInvalidArg;
    // Written before the usage rules are applied: a map they refuse is still in the journal, while
    // one with bad arguments is not.
    Note(GetName() + ".Map " + resource->GetName() + " type=" + Num(type));
    // Only dynamic resources take the write-discard and no-overwrite maps,
    // and only with processor write access; default and immutable
    // resources cannot be mapped at all.
    bool const dynamic = resource->GetUsage() == kUsageDynamic;
    bool const writes = type == kMapWriteDiscard || type == kMapWriteNoOverwrite;
    // The mapped mark belongs to the whole resource, so a second map before Unmap fails even for
    // another subresource.
    if (!dynamic || !writes || (resource->GetCPUAccessFlags() & kCPUAccessWrite) == 0 || resource->IsMapped())
        return kErrorInvalidArg;
    // No-overwrite is for vertex and index buffers only.
    if (type == kMapWriteNoOverwrite &&
        (resource->GetBindFlags() & (kBindVertexBuffer | kBindIndexBuffer)) == 0)
        return kErrorInvalidArg;
    // Only granted maps are counted.
    resource->CountMap(type);
    std::vector<uint8_t> &bytes = resource->GetBytes(subresource);
    if (type == kMapWriteDiscard)
        // The old contents are gone: the stand-in shows it with a pattern.
        std::fill(bytes.begin(), bytes.end(), uint8_t(0xCD));
    resource->SetMapped(true);
    // The caller writes straight into the resource's own bytes, so there is nothing to copy back
    // at Unmap. After a no-overwrite map the old contents are still there.
    out->pData = bytes.data();
    // Padded for textures: a writer that steps by its own row size instead of this pitch shears
    // the picture. For buffers it is 0.
    out->iRowPitch = resource->GetRowPitch(subresource);
    out->iDepthPitch = uint32_t(bytes.size());
    return kOK;
}

// Takes the mark off the whole resource, whichever subresource is named, and writes no journal
// line.
void DeviceContext::Unmap(Resource *resource, uint32_t)
{
    if (resource != nullptr)
        resource->SetMapped(false);
}

void DeviceContext::UpdateSubresource(Resource *resource, uint32_t subresource, Box const *box, void const *data,
                                      uint32_t rowPitch, uint32_t)
{
    // Only default-usage resources take region updates; the call has no
    // result, so a refused one changes nothing.
    if (resource == nullptr || data == nullptr || subresource >= resource->GetSubresourceCount() ||
        resource->GetUsage() != kUsageDefault)
        return;
    std::vector<uint8_t> &bytes = resource->GetBytes(subresource);
    auto const *source = static_cast<uint8_t const *>(data);
    if (dynamic_cast<Buffer *>(resource) != nullptr) {
        // For a buffer the box's left and right are byte offsets: 16 and 48 replace 32 bytes. The
        // source is read from its start, not from offset 16.
        uint32_t const from = box != nullptr ? box->iLeft : 0;
        uint32_t const to = box != nullptr ? box->iRight : uint32_t(bytes.size());
        if (from > to || to > bytes.size())
            return;
        Note(GetName() + ".UpdateSubresource " + resource->GetName() + " " + Num(from) + ".." + Num(to));
        std::memcpy(bytes.data() + from, source, to - from);
        return;
    }
    // A resource that is no Buffer is taken as a Texture2D without a test, so a third kind of
    // resource would need its own branch before this line.
    auto *texture = static_cast<Texture2D *>(resource);
    uint32_t const width = texture->GetLevelWidth(subresource), height = texture->GetLevelHeight(subresource);
    Box const whole = {0, 0, 0, width, height, 1};
    // Without a box the whole level is replaced. The box counts texels, also for block formats,
    // and is tested against the size of this level rather than that of level 0.
    Box const b = box != nullptr ? *box : whole;
    if (b.iLeft > b.iRight || b.iTop > b.iBottom || b.iRight > width || b.iBottom > height)
        return;
    uint32_t const format = texture->GetDescription().eFormat;
    uint32_t const element = ElementBytes(format);
    // Sizes round up to whole blocks and offsets are counted in blocks. On a BC1 level 10 texels
    // wide, a box from 8 to 10 gives 1 block of 8 bytes at byte offset 8 / 4 * 8 = 16, which ends
    // at 24, the level's pitch.
    uint32_t const rows = IsBlockFormat(format) ? (b.iBottom - b.iTop + 3) / 4 : b.iBottom - b.iTop;
    uint32_t const rowBytes = IsBlockFormat(format) ? (b.iRight - b.iLeft + 3) / 4 * element
                                                    : (b.iRight - b.iLeft) * element;
    uint32_t const top = IsBlockFormat(format) ? b.iTop / 4 : b.iTop;
    uint32_t const left = IsBlockFormat(format) ? b.iLeft / 4 * element : b.iLeft * element;
    uint32_t const pitch = texture->GetRowPitch(subresource);
    Note(GetName() + ".UpdateSubresource " + resource->GetName() + " level=" + Num(subresource) + " pitch=" +
         Num(rowPitch));
    // Source and destination step by different pitches: the caller's for reading, the padded one
    // of the level for writing. The padding bytes are left as they are.
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(bytes.data() + size_t(top + r) * pitch + left, source + size_t(r) * rowPitch, rowBytes);
}

void DeviceContext::CopyResource(Resource *destination, Resource *source)
{
    // The real call has no result either, so a refused copy just returns; the missing journal line
    // is the only sign of it.
    if (destination == nullptr || source == nullptr || destination == source ||
        destination->GetUsage() == kUsageImmutable ||
        destination->GetSubresourceCount() != source->GetSubresourceCount())
        return;
    Note(GetName() + ".CopyResource " + destination->GetName() + " " + source->GetName());
    // Subresources are paired by index and compared by byte count, not by format or shape. A pair
    // of different sizes is skipped, although the journal line is already written.
    for (uint32_t i = 0; i < source->GetSubresourceCount(); ++i)
        if (destination->GetBytes(i).size() == source->GetBytes(i).size())
            destination->GetBytes(i) = source->GetBytes(i);
}

void DeviceContext::CopySubresourceRegion(Resource *destination, uint32_t subresource, uint32_t x, uint32_t y,
                                          uint32_t, Resource *source, uint32_t sourceSubresource, Box const *box)
{
    // Works between textures only; a buffer or a null pointer ends as null here and the call is
    // refused. A box is required as well, unlike in UpdateSubresource.
    auto *to = dynamic_cast<Texture2D *>(destination);
    auto *from = dynamic_cast<Texture2D *>(source);
    if (to == nullptr || from == nullptr || box == nullptr || to->GetUsage() == kUsageImmutable ||
        subresource >= to->GetSubresourceCount() || sourceSubresource >= from->GetSubresourceCount() ||
        to->GetDescription().eFormat != from->GetDescription().eFormat || IsBlockFormat(to->GetDescription().eFormat))
        return;
    // With an inverted box these differences wrap around to huge values, but the first two tests
    // below then return before either is used.
    uint32_t const w = box->iRight - box->iLeft, h = box->iBottom - box->iTop;
    // The box must fit the source level and its copy the target level: 4 texels placed at x = 62
    // of a 64-texel level reach 66 and are refused.
    if (box->iLeft > box->iRight || box->iTop > box->iBottom || box->iRight > from->GetLevelWidth(sourceSubresource) ||
        box->iBottom > from->GetLevelHeight(sourceSubresource) || x + w > to->GetLevelWidth(subresource) ||
        y + h > to->GetLevelHeight(subresource))
        return;
    Note(GetName() + ".CopySubresourceRegion " + destination->GetName() + " " + source->GetName() + " " + Num(w) +
         "x" + Num(h));
    uint32_t const element = ElementBytes(to->GetDescription().eFormat);
    // Rows are found with each texture's own pitch. In a 4-byte format x = 3 starts 12 bytes into
    // the row, and w texels take w * 4 bytes.
    for (uint32_t r = 0; r < h; ++r)
        std::memcpy(to->GetBytes(subresource).data() + size_t(y + r) * to->GetRowPitch(subresource) + x * element,
                    from->GetBytes(sourceSubresource).data() +
                        size_t(box->iTop + r) * from->GetRowPitch(sourceSubresource) + box->iLeft * element,
                    size_t(w) * element);
}

void DeviceContext::VSSetShader(Shader *shader) { Hold(pVertexShader, shader); }
void DeviceContext::PSSetShader(Shader *shader) { Hold(pPixelShader, shader); }

// Constant buffer bindings leave no trace, in the journal or in a DrawRecord, and add no
// reference, so the context does not keep such a buffer alive.
void DeviceContext::VSSetConstantBuffers(uint32_t, uint32_t, Buffer *const *) {}
void DeviceContext::PSSetConstantBuffers(uint32_t, uint32_t, Buffer *const *) {}

void DeviceContext::PSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView *const *views)
{
    // Counting stops at the first null view: {a, null, b} binds one. A null array binds none.
    uint32_t bound = 0;
    for (uint32_t i = 0; i < count && views != nullptr && views[i] != nullptr; ++i)
        ++bound;
    // The call sets the total, it does not add to it. Two views from slot 2 give 4, and slots 0
    // and 1 keep their names or read "none"; one view at slot 0 afterwards brings the total down
    // to 1.
    iShaderViews = slot + bound;
    aViewResources.resize(iShaderViews, "none");
    for (uint32_t i = 0; i < bound; ++i) {
        Resource const *resource = views[i]->GetResource();
        // The resource's name is kept instead of a reference, so a bound shader view may be
        // released without the context noticing.
        aViewResources[slot + i] = resource != nullptr ? resource->GetName() : "none";
    }
}

void DeviceContext::PSSetSamplers(uint32_t slot, uint32_t count, SamplerState *const *samplers)
{
    // Samplers are counted as shader views are, up to the first null, but only the total is kept.
    uint32_t bound = 0;
    for (uint32_t i = 0; i < count && samplers != nullptr && samplers[i] != nullptr; ++i)
        ++bound;
    iSamplers = slot + bound;
}

void DeviceContext::IASetInputLayout(InputLayout *layout) { Hold(pLayout, layout); }

void DeviceContext::IASetVertexBuffers(uint32_t slot, uint32_t count, Buffer *const *buffers,
                                       uint32_t const *strides, uint32_t const *offsets)
{
    // The three lists share one index and must grow together. New buffer slots start as null
    // because Hold releases whatever it finds in a slot.
    if (slot + count > aVertexBuffers.size()) {
        aVertexBuffers.resize(slot + count, nullptr);
        aStrides.resize(slot + count, 0);
        aOffsets.resize(slot + count, 0);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Hold takes a reference for the context, so a buffer released by its owner stays alive
        // while it is bound. A null array empties the slots.
        Hold(aVertexBuffers[slot + i], buffers != nullptr ? buffers[i] : nullptr);
        aStrides[slot + i] = strides != nullptr ? strides[i] : 0;
        aOffsets[slot + i] = offsets != nullptr ? offsets[i] : 0;
    }
    // Empty slots at the end are cut off so that a DrawRecord lists strides only up to the last
    // bound buffer. With slots 0 to 2 bound, emptying slot 2 leaves two entries; emptying slot 0
    // leaves three. Only null slots are popped, so no reference is lost.
    while (!aVertexBuffers.empty() && aVertexBuffers.back() == nullptr) {
        aVertexBuffers.pop_back();
        aStrides.pop_back();
        aOffsets.pop_back();
    }
}

void DeviceContext::IASetIndexBuffer(Buffer *buffer, uint32_t format, uint32_t offset)
{
    // Format and offset are stored even with a null buffer, and DrawIndexed copies them as they
    // stand.
    Hold(pIndexBuffer, buffer);
    eIndexFormat = format;
    iIndexOffset = offset;
}

void DeviceContext::IASetPrimitiveTopology(uint32_t topology) { eTopology = topology; }

// Copies the bindings as they are at this moment, so that later binding calls do not change
// earlier records. Resources appear by name and shaders as present or not, which keeps the record
// free of references that would hold objects alive.
DrawRecord DeviceContext::RecordBindings() const
{
    DrawRecord record;
    record.eTopology = eTopology;
    if (pLayout != nullptr)
        record.aLayout = pLayout->GetElements();
    record.aStrides = aStrides;
    record.aOffsets = aOffsets;
    record.bVertexShader = pVertexShader != nullptr;
    record.bPixelShader = pPixelShader != nullptr;
    record.iShaderViews = iShaderViews;
    record.aViewResources = aViewResources;
    record.iSamplers = iSamplers;
    // Here the name is that of the texture behind the view, while the journal line of
    // OMSetRenderTargets names the view itself.
    if (pRenderTarget != nullptr && pRenderTarget->GetResource() != nullptr)
        record.sRenderTarget = pRenderTarget->GetResource()->GetName();
    if (pDepthStencil != nullptr && pDepthStencil->GetResource() != nullptr)
        record.sDepthStencil = pDepthStencil->GetResource()->GetName();
    return record;
}

// Nothing is fetched or checked: the draw is recorded even with no index buffer or shader bound,
// and a test judges it by the record.
void DeviceContext::DrawIndexed(uint32_t count, uint32_t start, int32_t baseVertex)
{
    DrawRecord record = RecordBindings();
    record.bIndexed = true;
    record.iCount = count;
    record.iStart = start;
    record.iBaseVertex = baseVertex;
    record.eIndexFormat = eIndexFormat;
    record.iIndexOffset = iIndexOffset;
    Note(GetName() + ".DrawIndexed " + Num(count) + " " + Num(start) + " " + std::to_string(baseVertex));
    // Records collect in the context, not in the shared state, so Reset does not remove them.
    aDraws.push_back(std::move(record));
}

void DeviceContext::Draw(uint32_t count, uint32_t start)
{
    // The index fields keep their defaults, since RecordBindings leaves them to DrawIndexed.
    DrawRecord record = RecordBindings();
    record.iCount = count;
    record.iStart = start;
    Note(GetName() + ".Draw " + Num(count) + " " + Num(start));
    aDraws.push_back(std::move(record));
}

// ---------------------------------------------------------------------------
// Device

Device::Device(uint32_t featureLevel) : Object("Device"), iFeatureLevel(featureLevel)
{
    // The device owns the context, and the context takes no reference in return; a counted pointer
    // back would keep both alive for good.
    pImmediate = new DeviceContext(this);
}

// Gives up the device's own reference only; a context that a caller still holds lives on.
Device::~Device() { pImmediate->Release(); }

void Device::GetImmediateContext(DeviceContext *&out)
{
    // The caller gets a reference of its own and must release it.
    pImmediate->AddRef();
    out = pImmediate;
}

Result Device::CreateBuffer(BufferDescription const *description, SubresourceData const *data, Buffer **out)
{
    // Cleared before anything can fail, so that a caller who ignores the result finds null and not
    // an old pointer. The other creation calls do the same.
    if (out != nullptr)
        *out = nullptr;
    if (description == nullptr || out == nullptr)
        return kErrorInvalidArg;
    BufferDescription const &d = *description;
    // Written before the checks, so refused descriptions are in the journal too.
    Note(GetName() + ".CreateBuffer size=" + Num(d.iByteWidth) + " usage=" + Num(d.eUsage) + " bind=" +
         Hex(d.iBindFlags) + " cpu=" + Hex(d.iCPUAccessFlags));
    // Staging usage passes this range test, but no case of the switch below takes it, so staging
    // buffers are refused.
    bool valid = d.iByteWidth > 0 && d.iBindFlags != 0 && d.eUsage <= kUsageStaging;
    // Constant buffers are whole registers and bound as nothing else.
    if ((d.iBindFlags & kBindConstantBuffer) != 0)
        valid = valid && d.iByteWidth % 16 == 0 && d.iBindFlags == kBindConstantBuffer;
    // Texture-only bind flags are refused on a buffer.
    valid = valid && (d.iBindFlags & kBindDepthStencil) == 0;
    switch (d.eUsage) {
    case kUsageImmutable:
        // An immutable buffer cannot be written later, so it must bring its contents along.
        valid = valid && data != nullptr && data->pSystemMemory != nullptr && d.iCPUAccessFlags == 0;
        break;
    case kUsageDynamic:
        valid = valid && d.iCPUAccessFlags == kCPUAccessWrite;
        break;
    case kUsageDefault:
        valid = valid && d.iCPUAccessFlags == 0;
        break;
    default:
        valid = false;
        break;
    }
    if (!valid)
        return kErrorInvalidArg;
    // Asked only once the description has passed, so that invalid requests do not use up the
    // creations the settings still allow.
    if (ResourceCreationFails())
        return kErrorOutOfMemory;
    auto *buffer = new Buffer(d);
    // Copies the full width, so the caller's memory must hold at least that many bytes. Without
    // initial data the buffer stays zeroed.
    if (data != nullptr && data->pSystemMemory != nullptr)
        std::memcpy(buffer->GetBytes().data(), data->pSystemMemory, d.iByteWidth);
    *out = buffer;
    return kOK;
}

Result Device::CreateTexture2D(Texture2DDescription const *description, SubresourceData const *data,
                               Texture2D **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (description == nullptr || out == nullptr)
        return kErrorInvalidArg;
    // A copy, because a level count of 0 is replaced further down and the caller's description
    // must stay as it was.
    Texture2DDescription d = *description;
    Note(GetName() + ".CreateTexture2D " + Num(d.iWidth) + "x" + Num(d.iHeight) + " levels=" + Num(d.iMipLevels) +
         " format=" + Num(d.eFormat) + " usage=" + Num(d.eUsage) + " bind=" + Hex(d.iBindFlags) + " cpu=" +
         Hex(d.iCPUAccessFlags));
    // Counts the levels down to a size of 1 by the longer side: 10 x 3 gives 10, 5, 2, 1 and so 4
    // levels.
    uint32_t fullLevels = 1;
    while ((std::max(d.iWidth, d.iHeight) >> fullLevels) != 0)
        ++fullLevels;
    // A level count of 0 passes here and asks for the full chain; one above the full chain is
    // refused. Arrays and multisampling are not offered.
    bool valid = d.iWidth > 0 && d.iHeight > 0 && d.iWidth <= 16384 && d.iHeight <= 16384 && d.iArraySize == 1 &&
                 d.iSampleCount == 1 && ElementBytes(d.eFormat) != 0 && d.iMipLevels <= fullLevels &&
                 (d.iBindFlags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) == 0;
    // Depth-stencil binding needs a depth or typeless depth format, and a
    // depth format cannot also be read as a shader resource.
    bool const depthFormat = d.eFormat == kFormatD24UnormS8Uint || d.eFormat == kFormatR24G8Typeless;
    if ((d.iBindFlags & kBindDepthStencil) != 0)
        valid = valid && depthFormat && (d.iBindFlags & kBindRenderTarget) == 0;
    if ((d.iBindFlags & kBindRenderTarget) != 0)
        valid = valid && !depthFormat && !IsBlockFormat(d.eFormat);
    // A depth buffer that shaders also read must therefore be created as R24G8 typeless and be
    // given two views with different formats, as CheckView expects.
    if (d.eFormat == kFormatD24UnormS8Uint)
        valid = valid && (d.iBindFlags & kBindShaderResource) == 0;
    switch (d.eUsage) {
    case kUsageImmutable:
        // Only the array is tested here; the memory pointer of each level is tested while the
        // levels are filled.
        valid = valid && data != nullptr && d.iCPUAccessFlags == 0;
        break;
    case kUsageDynamic:
        // A dynamic texture has one level, processor write access and is
        // read by shaders only.
        valid = valid && d.iMipLevels == 1 && d.iCPUAccessFlags == kCPUAccessWrite &&
                d.iBindFlags == kBindShaderResource;
        break;
    case kUsageDefault:
        valid = valid && d.iCPUAccessFlags == 0;
        break;
    default:
        valid = false;
        break;
    }
    if (!valid)
        return kErrorInvalidArg;
    if (ResourceCreationFails())
        return kErrorOutOfMemory;
    // Settled before the texture is made, since the constructor allocates one subresource for each
    // level counted here.
    if (d.iMipLevels == 0)
        d.iMipLevels = fullLevels;
    auto *texture = new Texture2D(d);
    if (data != nullptr) {
        // Initial data needs an entry for each level. When the caller asked for 0 levels, that
        // means the full chain: 4 entries for 10 x 3.
        for (uint32_t level = 0; level < d.iMipLevels; ++level) {
            SubresourceData const &s = data[level];
            if (s.pSystemMemory == nullptr) {
                // Drops the half-filled texture; the caller's pointer is still null from the start
                // of the call.
                texture->Release();
                return kErrorInvalidArg;
            }
            uint32_t pitch = 0, rows = 0;
            LevelShape(d.eFormat, texture->GetLevelWidth(level), texture->GetLevelHeight(level), pitch, rows);
            uint32_t const element = ElementBytes(d.eFormat);
            // The bytes that carry texels, without the padding: 20 of the 32 in a row of 5 texels
            // at 4 bytes each. Copying the padded pitch could read past the end of the caller's
            // last row.
            uint32_t const rowBytes = IsBlockFormat(d.eFormat) ? (texture->GetLevelWidth(level) + 3) / 4 * element
                                                               : texture->GetLevelWidth(level) * element;
            // One line for each level filled, with the caller's pitch, so a test can see a wrong
            // pitch at its level.
            Note(GetName() + ".CreateTexture2D level=" + Num(level) + " pitch=" + Num(s.iSystemMemoryPitch));
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(texture->GetBytes(level).data() + size_t(r) * pitch,
                            static_cast<uint8_t const *>(s.pSystemMemory) + size_t(r) * s.iSystemMemoryPitch,
                            rowBytes);
        }
    }
    *out = texture;
    return kOK;
}

namespace {

// A view's resource must be a texture bound for the view's kind, with a
// format the kind accepts for the resource's format.
Result CheckView(Resource *resource, ViewDescription const *description, uint32_t bind, uint32_t dimension)
{
    // A null resource and a buffer both end as null here, so the callers can pass on what they
    // were given without testing it.
    auto *texture = dynamic_cast<Texture2D *>(resource);
    if (texture == nullptr || description == nullptr || (texture->GetBindFlags() & bind) == 0 ||
        description->eDimension != dimension)
        return kErrorInvalidArg;
    uint32_t const resourceFormat = texture->GetDescription().eFormat;
    uint32_t const viewFormat = description->eFormat;
    // A view normally repeats the resource's format. For R24G8 typeless, equality is not enough:
    // the depth view must say D24S8 and a shader view R24 with X8, and the typeless format itself
    // is refused.
    bool formatFits = viewFormat == resourceFormat;
    if (resourceFormat == kFormatR24G8Typeless)
        formatFits = bind == kBindDepthStencil ? viewFormat == kFormatD24UnormS8Uint
                                               : viewFormat == kFormatR24UnormX8Typeless;
    if (!formatFits)
        return kErrorInvalidArg;
    // Levels count from 0, so a texture of 4 levels accepts 0 to 3.
    if (description->iMostDetailedMip >= texture->GetDescription().iMipLevels)
        return kErrorInvalidArg;
    return kOK;
}

} // namespace

Result Device::CreateShaderResourceView(Resource *resource, ViewDescription const *description,
                                        ShaderResourceView **out)
{
    if (out != nullptr)
        *out = nullptr;
    Result const checked = CheckView(resource, description, kBindShaderResource, kDimensionTexture2D);
    // The check has run already but its result is used only below, so that refused views are
    // journalled as well.
    Note(GetName() + ".CreateShaderResourceView " + (resource ? resource->GetName() : "none") + " format=" +
         Num(description ? description->eFormat : 0));
    if (checked != kOK || out == nullptr)
        return kErrorInvalidArg;
    *out = new ShaderResourceView(resource, *description);
    return kOK;
}

Result Device::CreateRenderTargetView(Resource *resource, ViewDescription const *description,
                                      RenderTargetView **out)
{
    if (out != nullptr)
        *out = nullptr;
    // A null description views the resource as it is.
    ViewDescription whole;
    // Filled in from the texture, after which the description is no longer null and the journal
    // line can read it. A resource that is no texture keeps the default format and fails in
    // CheckView.
    if (description == nullptr) {
        if (auto *texture = dynamic_cast<Texture2D *>(resource))
            whole.eFormat = texture->GetDescription().eFormat;
        whole.eDimension = kRTVDimensionTexture2D;
        description = &whole;
    }
    Result const checked = CheckView(resource, description, kBindRenderTarget, kRTVDimensionTexture2D);
    Note(GetName() + ".CreateRenderTargetView " + (resource ? resource->GetName() : "none") + " format=" +
         Num(description->eFormat));
    if (checked != kOK || out == nullptr)
        return kErrorInvalidArg;
    *out = new RenderTargetView(resource, *description);
    return kOK;
}

Result Device::CreateDepthStencilView(Resource *resource, ViewDescription const *description,
                                      DepthStencilView **out)
{
    if (out != nullptr)
        *out = nullptr;
    // On a typeless texture this needs the D24S8 view format, the counterpart of the R24 one that
    // shaders read through.
    Result const checked = CheckView(resource, description, kBindDepthStencil, kDSVDimensionTexture2D);
    Note(GetName() + ".CreateDepthStencilView " + (resource ? resource->GetName() : "none") + " format=" +
         Num(description ? description->eFormat : 0));
    if (checked != kOK || out == nullptr)
        return kErrorInvalidArg;
    *out = new DepthStencilView(resource, *description);
    return kOK;
}

namespace {

// A state description as the journal writes it, field by field, so that
// two creations of the same state read alike.
std::string Fields(std::initializer_list<double> values)
{
    std::string text;
    for (double v : values) {
        char number[32];
        // Nine significant digits tell any two floats apart: 0.1 as a float is written
        // 0.100000001, and 1 stays 1. The leading space lets the text follow the call's name
        // directly.
        snprintf(number, sizeof(number), " %.9g", v);
        text += number;
    }
    return text;
}
// Six numbers for the depth and stencil switches, then four for the front face and four for the
// back, 14 in all. The order is part of the journal's text, so moving a field changes the lines.
std::string DescriptionText(DepthStencilDescription const &d)
{
    auto op = [](DepthStencilOperation const &o) { return Fields({double(o.eFail), double(o.eDepthFail), double(o.ePass), double(o.eFunction)}); };
    return Fields({double(d.bDepthEnable), double(d.iDepthWriteMask), double(d.eDepthFunction),
                   double(d.bStencilEnable), double(d.iStencilReadMask), double(d.iStencilWriteMask)}) +
           op(d.oFrontFace) + op(d.oBackFace);
}
std::string DescriptionText(RasterizerDescription const &d)
{
    return Fields({double(d.eFillMode), double(d.eCullMode), double(d.bFrontCounterClockwise), double(d.iDepthBias),
                   d.fDepthBiasClamp, d.fSlopeScaledDepthBias, double(d.bDepthClipEnable), double(d.bScissorEnable),
                   double(d.bMultisampleEnable), double(d.bAntialiasedLineEnable)});
}
std::string DescriptionText(SamplerDescription const &d)
{
    return Fields({double(d.eFilter), double(d.eAddressU), double(d.eAddressV), double(d.eAddressW), d.fMipLODBias,
                   double(d.iMaxAnisotropy), double(d.eComparisonFunction), d.aBorderColor[0], d.aBorderColor[1],
                   d.aBorderColor[2], d.aBorderColor[3], d.fMinLOD, d.fMaxLOD});
}
std::string DescriptionText(BlendDescription const &d)
{
    std::string text = Fields({double(d.bAlphaToCoverageEnable), double(d.bIndependentBlendEnable)});
    // Each target is written, also when independent blending is off, so two descriptions that
    // differ only in an otherwise idle target still read differently.
    for (RenderTargetBlendDescription const &t : d.aRenderTarget)
        text += Fields({double(t.bBlendEnable), double(t.eSourceBlend), double(t.eDestinationBlend), double(t.eBlendOp),
                        double(t.eSourceBlendAlpha), double(t.eDestinationBlendAlpha), double(t.eBlendOpAlpha),
                        double(t.iRenderTargetWriteMask)});
    return text;
}

// The common path of the four state calls. The caller judges the description and passes the
// verdict as `valid`; this writes the line first, then refuses bad arguments, then applies the
// failure setting. The overload of DescriptionText follows from the description's type.
template <class State, class Description>
Result CreateState(Device &device, char const *call, Description const *description, State **out, bool valid)
{
    if (out != nullptr)
        *out = nullptr;
    Note(device.GetName() + "." + call + (description != nullptr ? DescriptionText(*description) : std::string()));
    if (description == nullptr || out == nullptr || !valid)
        return kErrorInvalidArg;
    // Comes after the validity test, so an invalid description gives the argument error even while
    // creations are set to fail.
    if (GetSettings().bStateCreationFails)
        return kErrorOutOfMemory;
    *out = new State(*description);
    return kOK;
}

// Direct3D numbers the comparisons from 1 (never) to 8 (always), so a field left at 0 is refused.
bool IsComparison(uint32_t value) { return value >= kComparisonNever && value <= kComparisonAlways; }

} // namespace

Result Device::CreateDepthStencilState(DepthStencilDescription const *d, DepthStencilState **out)
{
    // The functions must be valid even when the depth or stencil test is switched off, so a
    // description with zeroed stencil faces fails.
    bool const valid = d != nullptr && d->iDepthWriteMask <= 1 && IsComparison(d->eDepthFunction) &&
                       IsComparison(d->oFrontFace.eFunction) && IsComparison(d->oBackFace.eFunction);
    return CreateState(*this, "CreateDepthStencilState", d, out, valid);
}

Result Device::CreateRasterizerState(RasterizerDescription const *d, RasterizerState **out)
{
    // Fill and cull mode are checked; the other fields, such as the depth biases, reach the
    // journal unchecked.
    bool const valid = d != nullptr && (d->eFillMode == 2 || d->eFillMode == kFillSolid) &&
                       d->eCullMode >= kCullNone && d->eCullMode <= kCullBack;
    return CreateState(*this, "CreateRasterizerState", d, out, valid);
}

Result Device::CreateSamplerState(SamplerDescription const *d, SamplerState **out)
{
    auto address = [](uint32_t a) { return a >= kAddressWrap && a <= 5; };
    // The three address modes, the anisotropy and the order of the level limits are checked; equal
    // limits pass. The filter and the comparison function are only journalled.
    bool const valid = d != nullptr && address(d->eAddressU) && address(d->eAddressV) && address(d->eAddressW) &&
                       d->iMaxAnisotropy <= 16 && d->fMinLOD <= d->fMaxLOD;
    return CreateState(*this, "CreateSamplerState", d, out, valid);
}

Result Device::CreateBlendState(BlendDescription const *d, BlendState **out)
{
    // Each target is checked whether or not it blends. Direct3D's blend factors start at 1, so a
    // target entry left zeroed makes the whole description fail.
    bool valid = d != nullptr;
    if (valid)
        for (RenderTargetBlendDescription const &t : d->aRenderTarget)
            valid = valid && t.eSourceBlend >= kBlendZero && t.eSourceBlend <= 19 && t.eDestinationBlend >= kBlendZero &&
                    t.eDestinationBlend <= 19 && t.eSourceBlendAlpha >= kBlendZero &&
                    t.eDestinationBlendAlpha >= kBlendZero && t.eBlendOp >= kBlendOpAdd && t.eBlendOpAlpha >= kBlendOpAdd &&
                    t.iRenderTargetWriteMask <= 0xF;
    return CreateState(*this, "CreateBlendState", d, out, valid);
}

Result Device::CreateInputLayout(InputElementDescription const *elements, uint32_t count, void const *code,
                                 size_t length, InputLayout **out)
{
    if (out != nullptr)
        *out = nullptr;
    std::string line = GetName() + ".CreateInputLayout";
    std::vector<InputElement> kept;
    bool valid = elements != nullptr && count > 0 && count <= 32 && code != nullptr && length > 0 && out != nullptr;
    // Stops at the first bad element, so the journal line ends with the elements read up to there.
    for (uint32_t i = 0; valid && i < count; ++i) {
        InputElementDescription const &e = elements[i];
        valid = e.sSemanticName != nullptr && e.iInputSlot < 16 && e.eFormat != kFormatUnknown;
        if (!valid)
            break;
        // One semantic name and index appears once.
        for (InputElement const &k : kept)
            valid = valid && !(k.sSemanticName == e.sSemanticName && k.iSemanticIndex == e.iSemanticIndex);
        kept.push_back({e.sSemanticName, e.iSemanticIndex, e.eFormat, e.iInputSlot, e.iAlignedByteOffset});
        line += ' ';
        line += e.sSemanticName;
        // Written as name, index, slot and offset: TEXCOORD with index 1 in slot 0 at byte 12
        // reads "TEXCOORD1@0+12". The offset appears as given, without being worked out from the
        // formats.
        line += Num(e.iSemanticIndex) + "@" + Num(e.iInputSlot) + "+" + Num(e.iAlignedByteOffset);
    }
    // The vertex code the layout is checked against, by a hash of its bytes.
    uint64_t hash = 14695981039346656037ull;
    // This is 64-bit FNV-1a: xor the byte in, then multiply, with the overflow meant to wrap.
    // Layouts made against the same vertex code show the same number; the elements are not
    // compared with the code's inputs.
    for (size_t i = 0; code != nullptr && i < length; ++i)
        hash = (hash ^ static_cast<unsigned char const *>(code)[i]) * 1099511628211ull;
    Note(line + " code=" + Num(hash));
    if (!valid)
        return kErrorInvalidArg;
    if (GetSettings().bStateCreationFails)
        return kErrorOutOfMemory;
    *out = new InputLayout(std::move(kept));
    return kOK;
}

namespace {

// Code the compiler wrote for that kind of program.
bool CodeOfKind(void const *code, size_t length, uint32_t tag)
{
    uint32_t first = 0;
    // KeepProgram starts its code with 12 bytes of header, so anything shorter cannot have come
    // from it.
    if (code == nullptr || length < 12)
        return false;
    // Copied out rather than read through a cast, since the caller's bytes need not be aligned for
    // a 32-bit value.
    std::memcpy(&first, code, sizeof(first));
    return first == tag;
}

} // namespace

Result Device::CreateVertexShader(void const *code, size_t length, void const *, Shader **out)
{
    if (out != nullptr)
        *out = nullptr;
    Note(GetName() + ".CreateVertexShader " + Num(length));
    // The tag in the first word keeps the kinds apart: code compiled for a pixel target is refused
    // here. The failure settings for resources and states do not apply to shaders.
    if (!CodeOfKind(code, length, kVertexCodeTag) || out == nullptr)
        return kErrorInvalidArg;
    *out = new Shader("VertexShader", code, length);
    return kOK;
}

Result Device::CreatePixelShader(void const *code, size_t length, void const *, Shader **out)
{
    if (out != nullptr)
        *out = nullptr;
    Note(GetName() + ".CreatePixelShader " + Num(length));
    if (!CodeOfKind(code, length, kPixelCodeTag) || out == nullptr)
        return kErrorInvalidArg;
    *out = new Shader("PixelShader", code, length);
    return kOK;
}

// ---------------------------------------------------------------------------
// Swap chain

SwapChain::SwapChain(Device *device, SwapChainDescription const &description)
    : Object("SwapChain"), pDevice(device), oDescription(description)
{
    // The swap chain keeps the device alive until its own end, even after the caller has released
    // the device.
    pDevice->AddRef();
    MakeBackBuffer();
}

SwapChain::~SwapChain()
{
    if (pBackBuffer != nullptr)
        pBackBuffer->Release();
    pDevice->Release();
}

// Makes the texture directly rather than through CreateTexture2D, so it adds no creation line to
// the journal and does not use up an allowed resource creation. Size and format come from
// oDescription, which must be up to date before the call.
void SwapChain::MakeBackBuffer()
{
    Texture2DDescription d;
    d.iWidth = oDescription.iWidth;
    d.iHeight = oDescription.iHeight;
    d.iMipLevels = 1;
    d.iArraySize = 1;
    d.eFormat = oDescription.eFormat;
    d.iSampleCount = 1;
    d.iBindFlags = kBindRenderTarget;
    pBackBuffer = new Texture2D(d);
}

Result SwapChain::GetDesc(SwapChainDescription *out) const
{
    if (out == nullptr)
        return kErrorInvalidArg;
    *out = oDescription;
    return kOK;
}

// The swap chain's own reference is the one that may remain. A view adds another, and a view bound
// in the context survives its owner's release, so the renderer must unbind and release before it
// resizes. A refused call leaves the old buffer and description in place.
Result SwapChain::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags)
{
    Note(GetName() + ".ResizeBuffers " + Num(count) + " " + Num(width) + "x" + Num(height));
    // Every reference to the back buffer (views included) must be gone.
    if (pBackBuffer->GetRefCount() > 1 || width == 0 || height == 0)
        return kErrorInvalidArg;
    pBackBuffer->Release();
    // A count of 0 and an unknown format mean "keep the present one"; a size of 0 has been refused
    // above.
    oDescription.iBufferCount = count != 0 ? count : oDescription.iBufferCount;
    oDescription.iWidth = width;
    oDescription.iHeight = height;
    oDescription.eFormat = format != kFormatUnknown ? format : oDescription.eFormat;
    oDescription.iFlags = flags;
    MakeBackBuffer();
    return kOK;
}

Result SwapChain::GetBuffer(uint32_t index, Texture2D **out)
{
    // Only buffer 0 can be reached, whatever buffer count the description names.
    if (out == nullptr || index != 0)
        return kErrorInvalidArg;
    // The caller's reference; while it is held, ResizeBuffers refuses.
    pBackBuffer->AddRef();
    *out = pBackBuffer;
    return kOK;
}

Result SwapChain::Present(uint32_t syncInterval, uint32_t flags)
{
    Note(GetName() + ".Present " + Num(syncInterval) + " " + Num(flags));
    if (syncInterval > 4)
        return kErrorInvalidArg;
    // Counts accepted presents only, while the journal has the refused ones too. The back buffer
    // stays the same texture with the same bytes.
    ++iPresentCount;
    iLastSyncInterval = syncInterval;
    return kOK;
}

// ---------------------------------------------------------------------------
// Libraries

namespace {

char const *DriverName(uint32_t type)
{
    switch (type) {
    case kDriverTypeHardware:
        return "hardware";
    case kDriverTypeWarp:
        return "warp";
    case kDriverTypeReference:
        return "reference";
    default:
        return "unknown";
    }
}

// Reached through an untyped pointer from LookUpEntryPoint, so the parameter list must keep
// matching the type the caller casts to. Adapter, software module and flags are ignored.
Result StandInCreateDeviceAndSwapChain(void *, uint32_t driverType, void *, uint32_t, uint32_t const *levels,
                                       uint32_t levelCount, uint32_t sdkVersion,
                                       SwapChainDescription const *description, SwapChain **swapChain,
                                       Device **device, uint32_t *featureLevel, DeviceContext **context)
{
    Note(std::string("D3D11CreateDeviceAndSwapChain ") + DriverName(driverType) + " levels=" + Num(levelCount) +
         " sdk=" + Num(sdkVersion));
    // The outputs are cleared before the first check, so that each failure leaves null in those
    // the caller passed.
    if (swapChain != nullptr)
        *swapChain = nullptr;
    if (device != nullptr)
        *device = nullptr;
    if (context != nullptr)
        *context = nullptr;
    Settings const &s = GetSettings();
    // A level list is required; a null one does not stand for a default list here.
    if (sdkVersion != kSDKVersion || levels == nullptr || levelCount == 0)
        return kErrorInvalidArg;
    if (description != nullptr &&
        (description->iBufferCount == 0 || description->iSampleCount == 0 || description->iWidth == 0 ||
         description->iHeight == 0))
        return kErrorInvalidArg;
    // A caller that tries driver types in turn gets this error for each type listed in the
    // settings and can go on to the next.
    if (std::find(s.aRefusedDriverTypes.begin(), s.aRefusedDriverTypes.end(), driverType) !=
        s.aRefusedDriverTypes.end())
        return kErrorUnsupported;
    // Takes the first level in the caller's order that the settings allow, not the highest: with
    // 0xb000 and 0xa000 asked for and a limit of 0xa000, the second is chosen. A 0 at the end
    // means that none fitted.
    uint32_t level = 0;
    for (uint32_t i = 0; i < levelCount && level == 0; ++i)
        if (levels[i] <= s.iMaxFeatureLevel)
            level = levels[i];
    if (level == 0)
        return kErrorUnsupported;
    auto *made = new Device(level);
    if (featureLevel != nullptr)
        *featureLevel = level;
    // Needs both a place for the result and a description; with one of them missing the device is
    // made without a swap chain.
    if (swapChain != nullptr && description != nullptr)
        *swapChain = new SwapChain(made, *description);
    if (context != nullptr)
        made->GetImmediateContext(*context);
    // The creation reference goes to the caller or, when no device was asked for, is given up. A
    // swap chain made above then keeps the device alive through its own reference.
    if (device != nullptr)
        *device = made;
    else
        made->Release();
    return kOK;
}

// The library can be opened and this entry point found, yet the factory is refused, so a caller
// must manage without one even when dxgi is present.
Result StandInCreateFactory(void const *, void **out)
{
    if (out != nullptr)
        *out = nullptr;
    return kErrorUnsupported;
}

Result RefuseProgram(char const *message, Blob **errors)
{
    // The terminating zero is counted in, so the caller can read the blob as C text. The caller
    // owns the blob.
    if (errors != nullptr)
        *errors = new Blob(message, std::strlen(message) + 1);
    return kErrorFail;
}

// Checks the text as a compiler would at first sight and writes the code
// (see kVertexCodeTag). Targets are shader model 4 or 5 ("vs_4_0",
// "ps_4_0_level_9_1" ...). The old sampler syntax (sampler2D, tex2D) needs
// the backwards-compatibility flag.
Result KeepProgram(void const *text, size_t length, char const *entry, char const *target, uint32_t flags,
                   Blob **code, Blob **errors)
{
    if (errors != nullptr)
        *errors = nullptr;
    if (code != nullptr)
        *code = nullptr;
    if (text == nullptr || target == nullptr || code == nullptr)
        return kErrorInvalidArg;
    // Built from the length, so the text needs no terminating zero. It is kept before the checks,
    // which puts refused programs into Programs() as well.
    std::string const program(static_cast<char const *>(text), length);
    State().oRecord.aPrograms.push_back(program);
    Note(std::string("Compile ") + target);
    bool pixel = false;
    uint32_t major = 0, minor = 0;
    // The target also decides between vertex and pixel, and with it the tag written below.
    if (!StandInProgram::ParseProfile(target, pixel, major, minor) || major < 4)
        return RefuseProgram("error X3502: invalid target", errors);
    if (char const *fault = StandInProgram::Fault(program, entry))
        return RefuseProgram(fault, errors);
    // A plain text search: it also finds tex2Dlod, and a mention inside a shader comment counts.
    if ((flags & kCompileBackwardsCompatibility) == 0 &&
        (program.find("sampler2D") != std::string::npos || program.find("tex2D") != std::string::npos))
        return RefuseProgram("error X3700: old sampler syntax needs backwards compatibility", errors);
    // Three 32-bit words fill the 12 bytes: the tag CodeOfKind looks for, the length of the text
    // and its digest.
    std::vector<uint8_t> bytes(12);
    uint32_t const words[] = {pixel ? kPixelCodeTag : kVertexCodeTag, uint32_t(program.size()),
                              StandInProgram::Digest(program)};
    std::memcpy(bytes.data(), words, sizeof(words));
    // The target follows with its terminating zero: for "vs_4_0" the code is 12 + 7 = 19 bytes
    // long.
    bytes.insert(bytes.end(), target, target + std::strlen(target) + 1);
    *code = new Blob(bytes.data(), bytes.size());
    return kOK;
}

// Differs from the call below only in its parameter list; source name, macros, include handler and
// effect flags are ignored.
Result StandInCompile(void const *text, size_t length, char const *, void const *, void *, char const *entry,
                      char const *target, uint32_t flags, uint32_t, Blob **code, Blob **errors)
{
    return KeepProgram(text, length, entry, target, flags, code, errors);
}

Result StandInCompileFromMemory(char const *text, size_t length, char const *, void const *, void *,
                                char const *entry, char const *target, uint32_t flags, uint32_t, void *,
                                Blob **code, Blob **errors, Result *result)
{
    // The outcome is both returned and stored through `result`, so a caller may read either.
    Result const kept = KeepProgram(text, length, entry, target, flags, code, errors);
    if (result != nullptr)
        *result = kept;
    return kept;
}

} // namespace

// Names are compared exactly, including case. The core library depends on bInstalled alone; the
// others also need their own setting.
void const *OpenLibrary(char const *name)
{
    Settings const &s = GetSettings();
    if (!s.bInstalled || name == nullptr)
        return nullptr;
    if (std::strcmp(name, "d3d11.dll") == 0)
        return &kCoreLibrary;
    if (std::strcmp(name, "dxgi.dll") == 0)
        return s.bDXGI ? &kDXGILibrary : nullptr;
    char versioned[32];
    // A compiler version of 47 answers to "d3dcompiler_47.dll" and to no other number.
    std::snprintf(versioned, sizeof(versioned), "d3dcompiler_%u.dll", s.iCompilerVersion);
    // Version 0 means absent; without this test the name "d3dcompiler_0.dll" would be found.
    if (s.iCompilerVersion != 0 && std::strcmp(name, versioned) == 0)
        return &kCompilerLibrary;
    std::snprintf(versioned, sizeof(versioned), "d3dx11_%u.dll", s.iUtilityVersion);
    if (s.iUtilityVersion != 0 && std::strcmp(name, versioned) == 0)
        return &kUtilityLibrary;
    return nullptr;
}

// Hands out functions as untyped pointers, which the caller must cast back to the exact signature.
void *LookUpEntryPoint(void const *library, char const *name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    struct Entry
    {
        void const *pLibrary;
        char const *sName;
        void *pFunction;
    } const entries[] = {
        {&kCoreLibrary, "D3D11CreateDeviceAndSwapChain", reinterpret_cast<void *>(&StandInCreateDeviceAndSwapChain)},
        {&kDXGILibrary, "CreateDXGIFactory", reinterpret_cast<void *>(&StandInCreateFactory)},
        {&kDXGILibrary, "CreateDXGIFactory1", reinterpret_cast<void *>(&StandInCreateFactory)},
        {&kCompilerLibrary, "D3DCompile", reinterpret_cast<void *>(&StandInCompile)},
        {&kUtilityLibrary, "D3DX11CompileFromMemory", reinterpret_cast<void *>(&StandInCompileFromMemory)},
    };
    // Library and name must both match, so D3DCompile is not found in the d3dx11 library, and a
    // handle that did not come from OpenLibrary finds nothing.
    for (Entry const &e : entries)
        if (e.pLibrary == library && std::strcmp(name, e.sName) == 0)
            return e.pFunction;
    return nullptr;
}

} // namespace Tovarin::Platform::D3D11
