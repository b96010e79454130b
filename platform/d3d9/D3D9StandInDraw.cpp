/*
 * Takes a device's state, texture, shader, geometry and draw calls without rendering anything,
 * keeping what was asked for so it can be read back. A public setter, creator or draw call first
 * writes a line to the shared journal, then checks its arguments, then stores; a refused call
 * therefore still shows in the journal but leaves the stored value as it was. Getters look for a
 * stored value first and work out a default when there is none. The four public draw calls check
 * their own geometry, start a DrawRecord and hand it to Device::Draw, which applies the common
 * rules, adds the bound state and appends it to aDraws.
 */
#include "platform/d3d9/D3D9StandIn.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

// The device's state, texture, shader, geometry and draw calls.

namespace Tovarin::Platform::D3D9 {

namespace {

// Appends to the one journal, so lines stand in call order; callers put the device's name in front
// to tell whose call it was.
void StandInDrawNote(std::string line) { Journal().push_back(std::move(line)); }

// Lower-case and unpadded: 255 gives "0xff". The longest result, "0xffffffff", takes 11 bytes with
// its terminator, so 16 are enough.
std::string StandInDrawHex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", v);
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1" and 0.5f gives "0.5".
// Values that differ only beyond the sixth digit read the same in the journal.
std::string StandInDrawFloat(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

std::string StandInDrawColor(ColorValue const &c)
{
    return "(" + StandInDrawFloat(c.r) + "," + StandInDrawFloat(c.g) + "," + StandInDrawFloat(c.b) + "," +
           StandInDrawFloat(c.a) + ")";
}

// The states a new device starts with (those the back end sets); any other
// state starts at 0.
struct StandInDrawDefault
{
    uint32_t iState;
    uint32_t iValue;
};
// GetRenderState searches this table only after the stored states. kRSZEnable is not here because
// its default depends on the device's parameters. Render states are 32-bit words, so a float state
// holds the float's bits: 0x3F800000 is 1.0f.
constexpr StandInDrawDefault kStandInRenderDefaults[] = {
    {kRSFillMode, kFillSolid},       {kRSShadeMode, kShadeGouraud},      {kRSZWriteEnable, 1},
    {kRSSourceBlend, kBlendOne},     {kRSDestinationBlend, kBlendZero},  {kRSCullMode, kCullCounterClockwise},
    {kRSZFunction, kCompareLessEqual}, {kRSAlphaFunction, kCompareAlways}, {kRSFogTableMode, 0},
    {kRSLighting, 1},                {kRSColorVertex, 1},                {kRSLocalViewer, 1},
    {kRSDiffuseMaterialSource, kMaterialSourceColor1},                   {kRSSpecularMaterialSource, 2},
    {kRSColorWriteEnable, 0xF},      {kRSFogDensity, 0x3F800000u},
};

// Vertices a primitive count reads.
uint64_t StandInDrawVertices(uint32_t type, uint32_t count)
{
    // Lists use separate vertices for each primitive, while strips and fans share them: 4
    // triangles take 12 vertices as a list but 6 as a strip or fan. The sums are widened first so
    // that a large count does not wrap at 32 bits. Indexed draws use the same figure as their
    // number of indices.
    switch (type) {
    case kPrimitiveLineList:
        return uint64_t(count) * 2;
    case kPrimitiveLineStrip:
        return uint64_t(count) + 1;
    case kPrimitiveTriangleList:
        return uint64_t(count) * 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
        return uint64_t(count) + 2;
    default:
        // Points take one vertex each. An unknown type also lands here, and Device::Draw refuses
        // it later.
        return count;
    }
}

std::string StandInDrawName(Object const *object) { return object != nullptr ? object->GetName() : "none"; }

// Puts an object in a binding slot and moves the slot's reference to it; null on either side is
// allowed, so passing null unbinds.
template <class T> void StandInDrawHold(T *&slot, T *object)
{
    // The new reference is taken before the old one is dropped. When the same object is bound
    // again and the slot holds its last reference, the count goes 1, 2, 1; in the other order it
    // would reach 0 and the slot would keep a dead object.
    if (object != nullptr)
        object->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

} // namespace

Shader::Shader(bool pixel, std::vector<uint32_t> code)
    : Object(pixel ? "PixelShader" : "VertexShader"), bPixel(pixel), aCode(std::move(code))
{
}

// Only the state's number is checked, not the value. A stored 0 differs from a state never set,
// since the getter returns it in place of the default.
Result Device::SetRenderState(uint32_t state, uint32_t value)
{
    StandInDrawNote(GetName() + ".SetRenderState " + std::to_string(state) + "=" + StandInDrawHex(value));
    if (state >= kRenderStateCount)
        return kErrorInvalidCall;
    hRenderStates[state] = value;
    return kOK;
}

// Looks in order at the stored states, the depth-buffer parameter, the default table and finally
// 0. Defaults are worked out on reading, so clearing hRenderStates is enough to bring them back.
uint32_t Device::GetRenderState(uint32_t state) const
{
    auto const found = hRenderStates.find(state);
    if (found != hRenderStates.end())
        return found->second;
    if (state == kRSZEnable)
        return oParameters.bEnableAutoDepthStencil ? 1u : 0u;
    for (StandInDrawDefault const &d : kStandInRenderDefaults)
        if (d.iState == state)
            return d.iValue;
    return 0;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    StandInDrawNote(GetName() + ".SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) +
                    "=" + StandInDrawHex(value));
    // Type 0 is refused along with types past the end, and the stage is checked before it is used
    // as an array index below.
    if (stage >= kStageCount || type == 0 || type >= kStageStateCount)
        return kErrorInvalidCall;
    hStageStates[stage][type] = value;
    return kOK;
}

// An out-of-range stage reads as 0 rather than as an error, since the return value has no room for
// a result code.
uint32_t Device::GetTextureStageState(uint32_t stage, uint32_t type) const
{
    if (stage >= kStageCount)
        return 0;
    auto const found = hStageStates[stage].find(type);
    if (found != hStageStates[stage].end())
        return found->second;
    // Stage 0 modulates texture and diffuse colour and selects the texture's
    // alpha; the other stages are disabled. Stage i reads coordinate set i.
    switch (type) {
    case kTSSColorOperation:
        return stage == 0 ? kOpModulate : kOpDisable;
    case kTSSAlphaOperation:
        return stage == 0 ? kOpSelectArgument1 : kOpDisable;
    case kTSSColorArgument1:
    case kTSSAlphaArgument1:
        return kArgTexture;
    case kTSSColorArgument2:
    case kTSSAlphaArgument2:
        return kArgCurrent;
    case kTSSTexCoordIndex:
        return stage;
    default:
        return 0;
    }
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    StandInDrawNote(GetName() + ".SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + "=" +
                    StandInDrawHex(value));
    if (sampler >= kStageCount || type == 0 || type >= kSamplerStateCount)
        return kErrorInvalidCall;
    hSamplerStates[sampler][type] = value;
    return kOK;
}

// Falls back in the same way as the stage states: a stored value, then wrapped addressing, point
// filtering and an anisotropy of 1, with 0 for other types or a sampler out of range.
uint32_t Device::GetSamplerState(uint32_t sampler, uint32_t type) const
{
    if (sampler >= kStageCount)
        return 0;
    auto const found = hSamplerStates[sampler].find(type);
    if (found != hSamplerStates[sampler].end())
        return found->second;
    switch (type) {
    case kSampAddressU:
    case kSampAddressV:
        return kAddressWrap;
    case kSampMagFilter:
    case kSampMinFilter:
        return kFilterPoint;
    case kSampMaxAnisotropy:
        return 1;
    default:
        return 0;
    }
}

Result Device::SetTransform(uint32_t kind, Matrix const &matrix)
{
    StandInDrawNote(GetName() + ".SetTransform " + std::to_string(kind));
    // Texture transforms take one kind per stage, running from kTransformTexture0 up to but not
    // including kTransformTexture0 + kStageCount.
    bool const known = kind == kTransformView || kind == kTransformProjection || kind == kTransformWorld ||
                       (kind >= kTransformTexture0 && kind < kTransformTexture0 + kStageCount);
    if (!known)
        return kErrorInvalidCall;
    hTransforms[kind] = matrix;
    return kOK;
}

// The reference leads either to the stored entry or to the shared identity. One to a stored entry
// must not be kept across ForgetStates, which clears the map.
Matrix const &Device::GetTransform(uint32_t kind) const
{
    // Static, so that the returned reference stays valid after the call; elements 0, 5, 10 and 15
    // are the diagonal of the 4x4 matrix.
    static Matrix const identity = [] {
        Matrix m;
        m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
        return m;
    }();
    auto const found = hTransforms.find(kind);
    return found != hTransforms.end() ? found->second : identity;
}

// The range test is written as a negated >= so that a NaN is refused as well as a negative number;
// a range of 0 passes. Only point lights have their range checked.
Result Device::SetLight(uint32_t index, Light const &light)
{
    StandInDrawNote(GetName() + ".SetLight " + std::to_string(index) + " type=" + std::to_string(light.eType) +
                    " diffuse=" + StandInDrawColor(light.oDiffuse));
    if (index >= kMaxLights || (light.eType != kLightPoint && light.eType != 2 && light.eType != kLightDirectional))
        return kErrorInvalidCall;
    // A point light needs a range the interface accepts.
    if (light.eType == kLightPoint && !(light.fRange >= 0.0f))
        return kErrorInvalidCall;
    aLights[index] = light;
    return kOK;
}

// The switch is kept apart from the light's data, so a light may be enabled before or after
// SetLight fills its slot.
Result Device::LightEnable(uint32_t index, bool enable)
{
    StandInDrawNote(GetName() + ".LightEnable " + std::to_string(index) + "=" + (enable ? "1" : "0"));
    if (index >= kMaxLights)
        return kErrorInvalidCall;
    aLightEnabled[index] = enable;
    return kOK;
}

Result Device::SetMaterial(Material const &material)
{
    StandInDrawNote(GetName() + ".SetMaterial diffuse=" + StandInDrawColor(material.oDiffuse) +
                    " emissive=" + StandInDrawColor(material.oEmissive));
    oMaterial = material;
    return kOK;
}

// Position and size are added in 64 bits, so a huge iX cannot wrap round to a small sum. On a
// target 640 wide, iX 540 with width 100 just fits and iX 600 with width 100 is refused. Equal
// fMinZ and fMaxZ are accepted.
Result Device::SetViewport(Viewport const &viewport)
{
    StandInDrawNote(GetName() + ".SetViewport " + std::to_string(viewport.iX) + "," + std::to_string(viewport.iY) +
                    "," + std::to_string(viewport.iWidth) + "x" + std::to_string(viewport.iHeight));
    // With a temporary as one arm, the whole expression yields a temporary, and the const
    // reference keeps it alive until the function returns.
    SurfaceDescription const &target = pRenderTarget0 != nullptr ? pRenderTarget0->GetDescription()
                                                                  : SurfaceDescription();
    // The viewport lies inside the render target.
    if (uint64_t(viewport.iX) + viewport.iWidth > target.iWidth ||
        uint64_t(viewport.iY) + viewport.iHeight > target.iHeight || viewport.fMinZ > viewport.fMaxZ)
        return kErrorInvalidCall;
    oViewport = viewport;
    return kOK;
}

// Checks and journals only; no surface contents change. Asking for colour and depth together
// without a depth surface refuses the whole call, not just the depth part.
Result Device::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    StandInDrawNote(GetName() + ".Clear flags=" + StandInDrawHex(flags) + " color=" + StandInDrawHex(color) +
                    " z=" + StandInDrawFloat(z) + " stencil=" + std::to_string(stencil));
    // Depth and stencil need a depth surface to clear.
    if (flags == 0 || ((flags & (kClearZBuffer | kClearStencil)) != 0 && pBoundDepthStencil == nullptr))
        return kErrorInvalidCall;
    return kOK;
}

Result Device::SetTexture(uint32_t stage, Object *texture)
{
    StandInDrawNote(GetName() + ".SetTexture " + std::to_string(stage) + " " + StandInDrawName(texture));
    // Checked before the slot is touched, so a refused call changes no reference count.
    if (stage >= kStageCount)
        return kErrorInvalidCall;
    StandInDrawHold(aTextures[stage], texture);
    return kOK;
}

TextBuffer::TextBuffer(uint32_t size) : Object("Buffer"), aBytes(size) {}

namespace {

// Code of the kind asked: its version token, then an end token last.
bool StandInDrawCodeOfKind(uint32_t const *code, uint32_t words, bool pixel)
{
    return code != nullptr && words >= 2 &&
           (code[0] & 0xFFFF0000u) == (pixel ? kPixelVersionToken : kVertexVersionToken) &&
           code[words - 1] == kEndToken;
}

} // namespace

Result Device::CreateVertexShader(uint32_t const *code, uint32_t words, Shader *&out)
{
    StandInDrawNote(GetName() + ".CreateVertexShader words=" + std::to_string(words));
    // Cleared before the check, so the caller gets null on failure and not a stale pointer.
    out = nullptr;
    if (!StandInDrawCodeOfKind(code, words, false))
        return kErrorInvalidCall;
    // The words are copied into the shader, so the caller's array may go away after this call.
    // Binding the shader later takes a separate reference.
    out = new Shader(false, std::vector<uint32_t>(code, code + words));
    return kOK;
}

Result Device::CreatePixelShader(uint32_t const *code, uint32_t words, Shader *&out)
{
    StandInDrawNote(GetName() + ".CreatePixelShader words=" + std::to_string(words));
    out = nullptr;
    if (!StandInDrawCodeOfKind(code, words, true))
        return kErrorInvalidCall;
    out = new Shader(true, std::vector<uint32_t>(code, code + words));
    return kOK;
}

Result Device::SetVertexShaderConstantF(uint32_t first, float const *values, uint32_t count)
{
    StandInDrawNote(GetName() + ".SetVertexShaderConstantF " + std::to_string(first) + " count=" +
                    std::to_string(count));
    // Subtracting first from the limit cannot wrap, because first is already known to be below it.
    // Adding could: first 10 with count 0xFFFFFFFF would sum to 9 and pass. A count of 0 is
    // accepted and copies nothing.
    if (values == nullptr || first >= kVertexConstantCount || count > kVertexConstantCount - first)
        return kErrorInvalidCall;
    // A register is four floats and the rows lie one after another, so a count of 3 copies 12
    // floats across three rows.
    std::copy(values, values + 4 * count, &aVertexConstants[first][0]);
    return kOK;
}

Result Device::SetPixelShaderConstantF(uint32_t first, float const *values, uint32_t count)
{
    StandInDrawNote(GetName() + ".SetPixelShaderConstantF " + std::to_string(first) + " count=" +
                    std::to_string(count));
    // The same wrap-free test as for vertex constants, against the pixel shader's own limit.
    if (values == nullptr || first >= kPixelConstantCount || count > kPixelConstantCount - first)
        return kErrorInvalidCall;
    std::copy(values, values + 4 * count, &aPixelConstants[first][0]);
    return kOK;
}

Result Device::SetVertexShader(Shader *shader)
{
    StandInDrawNote(GetName() + ".SetVertexShader " + StandInDrawName(shader));
    // A shader of the wrong kind is refused and the earlier one stays bound; null passes and
    // unbinds.
    if (shader != nullptr && shader->IsPixelShader())
        return kErrorInvalidCall;
    StandInDrawHold(pVertexShader, shader);
    return kOK;
}

Result Device::SetPixelShader(Shader *shader)
{
    StandInDrawNote(GetName() + ".SetPixelShader " + StandInDrawName(shader));
    if (shader != nullptr && !shader->IsPixelShader())
        return kErrorInvalidCall;
    StandInDrawHold(pPixelShader, shader);
    return kOK;
}

Result Device::SetFVF(uint32_t fvf)
{
    StandInDrawNote(GetName() + ".SetFVF " + StandInDrawHex(fvf));
    // Kept as given. A value of 0 means no vertex format, and Draw then insists on a vertex
    // shader.
    iFVF = fvf;
    return kOK;
}

// Only stream 0 exists here. A bound buffer must have a nonzero stride, which the draw calls rely
// on when they work out byte ranges; when unbinding, stride and offset do not matter. An offset
// equal to the buffer's size is accepted, but draws from it then fail their range check.
Result Device::SetStreamSource(uint32_t stream, Buffer *buffer, uint32_t offset, uint32_t stride)
{
    StandInDrawNote(GetName() + ".SetStreamSource " + std::to_string(stream) + " " + StandInDrawName(buffer) +
                    " offset=" + std::to_string(offset) + " stride=" + std::to_string(stride));
    if (stream != 0 || (buffer != nullptr && (stride == 0 || offset > buffer->GetSize())))
        return kErrorInvalidCall;
    StandInDrawHold(pStream0, buffer);
    iStream0Offset = offset;
    iStream0Stride = stride;
    return kOK;
}

Result Device::SetIndices(Buffer *buffer)
{
    StandInDrawNote(GetName() + ".SetIndices " + StandInDrawName(buffer));
    StandInDrawHold(pIndices, buffer);
    return kOK;
}

// Gives back the references the device holds on textures, shaders and buffers, leaving the other
// states alone. The casts are needed because the template cannot deduce its type from a bare
// nullptr.
void Device::DropBindings()
{
    for (Object *&texture : aTextures)
        StandInDrawHold(texture, static_cast<Object *>(nullptr));
    StandInDrawHold(pVertexShader, static_cast<Shader *>(nullptr));
    StandInDrawHold(pPixelShader, static_cast<Shader *>(nullptr));
    StandInDrawHold(pStream0, static_cast<Buffer *>(nullptr));
    StandInDrawHold(pIndices, static_cast<Buffer *>(nullptr));
}

// Returns the device to its starting states. Emptying the maps is enough for render, stage,
// sampler and transform states, whose getters then supply defaults; the plain members are reset by
// hand, so a new one must be added here too. The scene flag and the recorded draws are not
// touched.
void Device::ForgetStates()
{
    DropBindings();
    hRenderStates.clear();
    for (uint32_t i = 0; i < kStageCount; ++i) {
        hStageStates[i].clear();
        hSamplerStates[i].clear();
    }
    hTransforms.clear();
    std::fill(std::begin(aLights), std::end(aLights), Light());
    std::fill(std::begin(aLightEnabled), std::end(aLightEnabled), false);
    oMaterial = Material();
    oViewport = Viewport();
    iFVF = 0;
    // Treats the rows of four floats as one flat run.
    std::fill(&aVertexConstants[0][0], &aVertexConstants[0][0] + 4 * kVertexConstantCount, 0.0f);
    std::fill(&aPixelConstants[0][0], &aPixelConstants[0][0] + 4 * kPixelConstantCount, 0.0f);
}

// Draws happen inside a scene, with a known primitive type, at least one
// primitive and a vertex format or a vertex shader.
Result Device::Draw(DrawRecord record, uint32_t type, uint32_t primitiveCount)
{
    if (!bInScene || type < kPrimitivePointList || type > kPrimitiveTriangleFan || primitiveCount == 0 ||
        (iFVF == 0 && pVertexShader == nullptr))
        return kErrorInvalidCall;
    record.ePrimitive = type;
    record.iPrimitiveCount = primitiveCount;
    record.iFVF = iFVF;
    // Bound objects are recorded by name, not by pointer, so a record can still be read after they
    // are released. An empty name marks an empty slot.
    for (uint32_t i = 0; i < kStageCount; ++i)
        record.aTextures[i] = aTextures[i] != nullptr ? aTextures[i]->GetName() : "";
    record.sVertexShader = pVertexShader != nullptr ? pVertexShader->GetName() : "";
    record.sPixelShader = pPixelShader != nullptr ? pPixelShader->GetName() : "";
    record.oWorld = GetTransform(kTransformWorld);
    aDraws.push_back(std::move(record));
    return kOK;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    StandInDrawNote(GetName() + ".DrawPrimitive type=" + std::to_string(type) + " start=" +
                    std::to_string(startVertex) + " count=" + std::to_string(primitiveCount));
    if (pStream0 == nullptr)
        return kErrorInvalidCall;
    // One past the last byte read. With offset 0, start 4, two listed triangles and stride 20 this
    // is (4 + 6) * 20 = 200, so a buffer of 200 bytes passes and one of 199 does not.
    uint64_t const end = uint64_t(iStream0Offset) +
                         (uint64_t(startVertex) + StandInDrawVertices(type, primitiveCount)) * iStream0Stride;
    if (end > pStream0->GetSize())
        return kErrorInvalidCall;
    DrawRecord r;
    r.sCall = "DrawPrimitive";
    r.sVertices = pStream0->GetName();
    r.iStride = iStream0Stride;
    // For this call the field holds the first vertex, as there are no indices.
    r.iStartIndex = startVertex;
    r.iVertexCount = uint32_t(StandInDrawVertices(type, primitiveCount));
    return Draw(std::move(r), type, primitiveCount);
}

Result Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                    uint32_t startIndex, uint32_t primitiveCount)
{
    StandInDrawNote(GetName() + ".DrawIndexedPrimitive type=" + std::to_string(type) + " base=" +
                    std::to_string(baseVertex) + " min=" + std::to_string(minIndex) + " vertices=" +
                    std::to_string(vertexCount) + " start=" + std::to_string(startIndex) +
                    " count=" + std::to_string(primitiveCount));
    // A negative base is refused here, which the unsigned cast in the vertex range below depends
    // on.
    if (pStream0 == nullptr || pIndices == nullptr || vertexCount == 0 || baseVertex < 0)
        return kErrorInvalidCall;
    uint32_t const indexBytes = pIndices->GetFormat() == kFormatIndex32 ? 4u : 2u;
    // Both ends are one past the last element. Start 6 with two listed triangles ends at index 12,
    // or 24 bytes of 16-bit indices. Base 10, lowest index 2 and 4 vertices at stride 20 and
    // offset 0 end at byte 320. The indices themselves are not read; the caller's lowest index and
    // vertex count are taken as their range.
    uint64_t const lastIndex = uint64_t(startIndex) + StandInDrawVertices(type, primitiveCount);
    uint64_t const lastVertex =
        uint64_t(iStream0Offset) + (uint64_t(baseVertex) + minIndex + vertexCount) * iStream0Stride;
    if (lastIndex * indexBytes > pIndices->GetSize() || lastVertex > pStream0->GetSize())
        return kErrorInvalidCall;
    DrawRecord r;
    r.sCall = "DrawIndexedPrimitive";
    r.sVertices = pStream0->GetName();
    r.iStride = iStream0Stride;
    r.iBaseVertex = baseVertex;
    r.iMinIndex = minIndex;
    r.iVertexCount = vertexCount;
    r.iStartIndex = startIndex;
    r.sIndices = pIndices->GetName();
    r.eIndexFormat = pIndices->GetFormat();
    return Draw(std::move(r), type, primitiveCount);
}

Result Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, void const *vertices, uint32_t stride)
{
    StandInDrawNote(GetName() + ".DrawPrimitiveUP type=" + std::to_string(type) + " count=" +
                    std::to_string(primitiveCount) + " stride=" + std::to_string(stride));
    // The caller's memory comes without a size, so only null and a zero stride can be checked; the
    // vertices are not read.
    if (vertices == nullptr || stride == 0)
        return kErrorInvalidCall;
    // System-memory draws leave stream 0 unbound, as the interface does.
    StandInDrawHold(pStream0, static_cast<Buffer *>(nullptr));
    DrawRecord r;
    r.sCall = "DrawPrimitiveUP";
    // Stands where a buffer's name would be, as the vertices came straight from the caller.
    r.sVertices = "user";
    r.iStride = stride;
    r.iVertexCount = uint32_t(StandInDrawVertices(type, primitiveCount));
    return Draw(std::move(r), type, primitiveCount);
}

Result Device::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t primitiveCount, void const *indices, uint32_t indexFormat,
                                      void const *vertices, uint32_t stride)
{
    StandInDrawNote(GetName() + ".DrawIndexedPrimitiveUP type=" + std::to_string(type) + " min=" +
                    std::to_string(minIndex) + " vertices=" + std::to_string(vertexCount) + " count=" +
                    std::to_string(primitiveCount) + " format=" + std::to_string(indexFormat) +
                    " stride=" + std::to_string(stride));
    if (indices == nullptr || vertices == nullptr || stride == 0 || vertexCount == 0 ||
        (indexFormat != kFormatIndex16 && indexFormat != kFormatIndex32))
        return kErrorInvalidCall;
    // An indexed draw from memory unbinds the index buffer as well as stream 0. This happens
    // before Draw makes its checks, so a call refused there has already dropped both, and a later
    // buffered draw must bind them again.
    StandInDrawHold(pStream0, static_cast<Buffer *>(nullptr));
    StandInDrawHold(pIndices, static_cast<Buffer *>(nullptr));
    DrawRecord r;
    r.sCall = "DrawIndexedPrimitiveUP";
    r.sVertices = "user";
    r.iStride = stride;
    r.iMinIndex = minIndex;
    r.iVertexCount = vertexCount;
    r.sIndices = "user";
    r.eIndexFormat = indexFormat;
    return Draw(std::move(r), type, primitiveCount);
}

} // namespace Tovarin::Platform::D3D9
