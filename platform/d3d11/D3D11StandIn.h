#pragma once

// A headless stand-in for the Direct3D 11 interface, its swap chain and the
// program compiler, which do not exist on Linux. It offers only the calls
// the engine's Direct3D 11 back end makes, in our own declarations: it
// keeps what it is given (buffers, textures, views, state objects, input
// layouts, programs and the bindings of the immediate context), refuses
// arguments the real interface refuses (a view over a resource without the
// matching bind flag, a map of a buffer that is not dynamic, an immutable
// resource without data...), records every draw with what was bound for it,
// writes each call into a journal and presents nothing. It is "installed"
// (found under the library names the back end loads) only when someone
// asks for it.

#include "platform/standin/StandInRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tovarin::Platform::D3D11 {

using Result = int32_t;

constexpr Result kOK = 0;
constexpr Result kFalse = 1;
constexpr Result kErrorFail = int32_t(0x80004005u);
constexpr Result kErrorInvalidArg = int32_t(0x80070057u);
constexpr Result kErrorOutOfMemory = int32_t(0x8007000Eu);
constexpr Result kErrorUnsupported = int32_t(0x887A0004u);

constexpr uint32_t kSDKVersion = 7;

enum Format : uint32_t
{
    kFormatUnknown = 0,
    kFormatR32G32B32A32Float = 2,
    kFormatR32G32B32Float = 6,
    kFormatR32G32Float = 16,
    kFormatR8G8B8A8Unorm = 28,
    kFormatR8G8B8A8Uint = 30,
    kFormatR32Uint = 42,
    kFormatR24G8Typeless = 44,
    kFormatD24UnormS8Uint = 45,
    kFormatR24UnormX8Typeless = 46,
    kFormatR16Uint = 57,
    kFormatR8Unorm = 61,
    kFormatA8Unorm = 65,
    kFormatBC1Unorm = 71,
    kFormatBC2Unorm = 74,
    kFormatBC3Unorm = 77,
};

enum Usage : uint32_t
{
    kUsageDefault = 0,
    kUsageImmutable = 1,
    kUsageDynamic = 2,
    kUsageStaging = 3
};

constexpr uint32_t kBindVertexBuffer = 0x1;
constexpr uint32_t kBindIndexBuffer = 0x2;
constexpr uint32_t kBindConstantBuffer = 0x4;
constexpr uint32_t kBindShaderResource = 0x8;
constexpr uint32_t kBindRenderTarget = 0x20;
constexpr uint32_t kBindDepthStencil = 0x40;

constexpr uint32_t kCPUAccessWrite = 0x10000;
constexpr uint32_t kCPUAccessRead = 0x20000;

enum MapType : uint32_t
{
    kMapRead = 1,
    kMapWrite = 2,
    kMapReadWrite = 3,
    kMapWriteDiscard = 4,
    kMapWriteNoOverwrite = 5
};

enum DriverType : uint32_t
{
    kDriverTypeHardware = 1,
    kDriverTypeReference = 2,
    kDriverTypeWarp = 5
};

constexpr uint32_t kFeatureLevel10_0 = 0xA000;
constexpr uint32_t kFeatureLevel10_1 = 0xA100;
constexpr uint32_t kFeatureLevel11_0 = 0xB000;

constexpr uint32_t kDimensionTexture2D = 4;      // shader-resource views
constexpr uint32_t kRTVDimensionTexture2D = 4;   // render-target views
constexpr uint32_t kDSVDimensionTexture2D = 3;   // depth-stencil views

constexpr uint32_t kClearDepth = 0x1;
constexpr uint32_t kClearStencil = 0x2;

constexpr uint32_t kComparisonNever = 1;
constexpr uint32_t kComparisonLess = 2;
constexpr uint32_t kComparisonEqual = 3;
constexpr uint32_t kComparisonLessEqual = 4;
constexpr uint32_t kComparisonGreater = 5;
constexpr uint32_t kComparisonAlways = 8;

constexpr uint32_t kStencilOpKeep = 1;
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullFront = 2;
constexpr uint32_t kCullBack = 3;

constexpr uint32_t kFilterMinMagMipLinear = 0x15;
constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressMirror = 2;
constexpr uint32_t kAddressClamp = 3;
constexpr uint32_t kAddressBorder = 4;

enum Blend : uint32_t
{
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSourceColor = 3,
    kBlendInverseSourceColor = 4,
    kBlendSourceAlpha = 5,
    kBlendInverseSourceAlpha = 6,
    kBlendDestinationColor = 9
};
constexpr uint32_t kBlendOpAdd = 1;

enum Topology : uint32_t
{
    kTopologyUndefined = 0,
    kTopologyLineList = 2,
    kTopologyLineStrip = 3,
    kTopologyTriangleList = 4,
    kTopologyTriangleStrip = 5
};

constexpr uint32_t kInputPerVertexData = 0;
constexpr uint32_t kUsageRenderTargetOutput = 0x20;
constexpr uint32_t kSwapEffectDiscard = 0;

struct BufferDescription
{
    uint32_t iByteWidth = 0;
    uint32_t eUsage = kUsageDefault;
    uint32_t iBindFlags = 0;
    uint32_t iCPUAccessFlags = 0;
    uint32_t iMiscFlags = 0;
    uint32_t iStructureByteStride = 0;
};

struct Texture2DDescription
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iMipLevels = 0;
    uint32_t iArraySize = 0;
    uint32_t eFormat = kFormatUnknown;
    uint32_t iSampleCount = 0;
    uint32_t iSampleQuality = 0;
    uint32_t eUsage = kUsageDefault;
    uint32_t iBindFlags = 0;
    uint32_t iCPUAccessFlags = 0;
    uint32_t iMiscFlags = 0;
};

struct SubresourceData
{
    void const *pSystemMemory = nullptr;
    uint32_t iSystemMemoryPitch = 0;
    uint32_t iSystemMemorySlicePitch = 0;
};

struct MappedSubresource
{
    void *pData = nullptr;
    uint32_t iRowPitch = 0;
    uint32_t iDepthPitch = 0;
};

struct Box
{
    uint32_t iLeft = 0;
    uint32_t iTop = 0;
    uint32_t iFront = 0;
    uint32_t iRight = 0;
    uint32_t iBottom = 0;
    uint32_t iBack = 0;
};

// One description serves the three view kinds (the back end fills what
// its kind reads).
struct ViewDescription
{
    uint32_t eFormat = kFormatUnknown;
    uint32_t eDimension = 0;
    uint32_t iMostDetailedMip = 0;
    uint32_t iMipLevels = 0;
};

struct DepthStencilOperation
{
    uint32_t eFail = kStencilOpKeep;
    uint32_t eDepthFail = kStencilOpKeep;
    uint32_t ePass = kStencilOpKeep;
    uint32_t eFunction = kComparisonAlways;
};

struct DepthStencilDescription
{
    bool bDepthEnable = false;
    uint32_t iDepthWriteMask = 0; // 0 zero, 1 all
    uint32_t eDepthFunction = kComparisonLess;
    bool bStencilEnable = false;
    uint8_t iStencilReadMask = 0xFF;
    uint8_t iStencilWriteMask = 0xFF;
    DepthStencilOperation oFrontFace;
    DepthStencilOperation oBackFace;
};

struct RasterizerDescription
{
    uint32_t eFillMode = kFillSolid;
    uint32_t eCullMode = kCullBack;
    bool bFrontCounterClockwise = false;
    int32_t iDepthBias = 0;
    float fDepthBiasClamp = 0.0f;
    float fSlopeScaledDepthBias = 0.0f;
    bool bDepthClipEnable = true;
    bool bScissorEnable = false;
    bool bMultisampleEnable = false;
    bool bAntialiasedLineEnable = false;
};

struct SamplerDescription
{
    uint32_t eFilter = kFilterMinMagMipLinear;
    uint32_t eAddressU = kAddressClamp;
    uint32_t eAddressV = kAddressClamp;
    uint32_t eAddressW = kAddressClamp;
    float fMipLODBias = 0.0f;
    uint32_t iMaxAnisotropy = 1;
    uint32_t eComparisonFunction = kComparisonNever;
    float aBorderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fMinLOD = 0.0f;
    float fMaxLOD = 0.0f;
};

struct RenderTargetBlendDescription
{
    bool bBlendEnable = false;
    uint32_t eSourceBlend = kBlendOne;
    uint32_t eDestinationBlend = kBlendZero;
    uint32_t eBlendOp = kBlendOpAdd;
    uint32_t eSourceBlendAlpha = kBlendOne;
    uint32_t eDestinationBlendAlpha = kBlendZero;
    uint32_t eBlendOpAlpha = kBlendOpAdd;
    uint8_t iRenderTargetWriteMask = 0xF;
};

struct BlendDescription
{
    bool bAlphaToCoverageEnable = false;
    bool bIndependentBlendEnable = false;
    RenderTargetBlendDescription aRenderTarget[8];
};

struct InputElementDescription
{
    char const *sSemanticName = nullptr;
    uint32_t iSemanticIndex = 0;
    uint32_t eFormat = kFormatUnknown;
    uint32_t iInputSlot = 0;
    uint32_t iAlignedByteOffset = 0;
    uint32_t eInputSlotClass = kInputPerVertexData;
    uint32_t iInstanceDataStepRate = 0;
};

struct Viewport
{
    float fTopLeftX = 0.0f;
    float fTopLeftY = 0.0f;
    float fWidth = 0.0f;
    float fHeight = 0.0f;
    float fMinDepth = 0.0f;
    float fMaxDepth = 0.0f;
};

struct Rect
{
    int32_t iLeft = 0;
    int32_t iTop = 0;
    int32_t iRight = 0;
    int32_t iBottom = 0;
};

struct SwapChainDescription
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iRefreshNumerator = 0;
    uint32_t iRefreshDenominator = 0;
    uint32_t eFormat = kFormatUnknown;
    uint32_t iSampleCount = 0;
    uint32_t iSampleQuality = 0;
    uint32_t iBufferUsage = 0;
    uint32_t iBufferCount = 0;
    void *pOutputWindow = nullptr;
    bool bWindowed = false;
    uint32_t eSwapEffect = kSwapEffectDiscard;
    uint32_t iFlags = 0;
};

// Every object is counted: it goes when its count falls to zero.
class Object : public StandIn::CountedObject
{
protected:
    // Counted among this stand-in's objects, named "<kind>#<serial>".
    explicit Object(char const *kind);
};

// Buffers and textures: their bytes, one vector per subresource.
class Resource : public Object
{
public:
    uint32_t GetUsage() const { return eUsage; }
    uint32_t GetBindFlags() const { return iBindFlags; }
    uint32_t GetCPUAccessFlags() const { return iCPUAccess; }
    uint32_t GetSubresourceCount() const { return uint32_t(aSubresources.size()); }
    std::vector<uint8_t> &GetBytes(uint32_t subresource = 0) { return aSubresources[subresource]; }
    std::vector<uint8_t> const &GetBytes(uint32_t subresource = 0) const { return aSubresources[subresource]; }
    // The row pitch a subresource is kept at (0 for buffers).
    uint32_t GetRowPitch(uint32_t subresource) const;
    bool IsMapped() const { return bMapped; }
    void SetMapped(bool mapped) { bMapped = mapped; }
    // How many times each map type was asked (for the tests).
    uint32_t GetMapCount(uint32_t type) const { return type < 6 ? aMapCounts[type] : 0; }
    void CountMap(uint32_t type) { if (type < 6) ++aMapCounts[type]; }

protected:
    Resource(char const *kind, uint32_t usage, uint32_t bind, uint32_t cpu);

    uint32_t eUsage = kUsageDefault;
    uint32_t iBindFlags = 0;
    uint32_t iCPUAccess = 0;
    std::vector<std::vector<uint8_t>> aSubresources;
    std::vector<uint32_t> aRowPitches;
    bool bMapped = false;
    uint32_t aMapCounts[6] = {};
};

class Buffer : public Resource
{
public:
    explicit Buffer(BufferDescription const &description);
    void GetDesc(BufferDescription &out) const { out = oDescription; }
    BufferDescription const &GetDescription() const { return oDescription; }

private:
    BufferDescription oDescription;
};

class Texture2D : public Resource
{
public:
    explicit Texture2D(Texture2DDescription const &description);
    void GetDesc(Texture2DDescription &out) const { out = oDescription; }
    Texture2DDescription const &GetDescription() const { return oDescription; }
    // Width and height of a level (at least one texel).
    uint32_t GetLevelWidth(uint32_t level) const;
    uint32_t GetLevelHeight(uint32_t level) const;

private:
    Texture2DDescription oDescription;
};

// A view keeps a reference on its resource.
class View : public Object
{
public:
    ~View() override;
    Resource *GetResource() const { return pResource; }
    void GetResource(Resource *&out) const;
    ViewDescription const &GetDescription() const { return oDescription; }

protected:
    View(char const *kind, Resource *resource, ViewDescription const &description);

private:
    Resource *pResource = nullptr;
    ViewDescription oDescription;
};

class ShaderResourceView : public View
{
public:
    ShaderResourceView(Resource *resource, ViewDescription const &description);
};
class RenderTargetView : public View
{
public:
    RenderTargetView(Resource *resource, ViewDescription const &description);
};
class DepthStencilView : public View
{
public:
    DepthStencilView(Resource *resource, ViewDescription const &description);
};

class DepthStencilState : public Object
{
public:
    explicit DepthStencilState(DepthStencilDescription const &d) : Object("DepthStencilState"), oDescription(d) {}
    DepthStencilDescription const &GetDescription() const { return oDescription; }

private:
    DepthStencilDescription oDescription;
};

class RasterizerState : public Object
{
public:
    explicit RasterizerState(RasterizerDescription const &d) : Object("RasterizerState"), oDescription(d) {}
    RasterizerDescription const &GetDescription() const { return oDescription; }

private:
    RasterizerDescription oDescription;
};

class SamplerState : public Object
{
public:
    explicit SamplerState(SamplerDescription const &d) : Object("SamplerState"), oDescription(d) {}
    SamplerDescription const &GetDescription() const { return oDescription; }

private:
    SamplerDescription oDescription;
};

class BlendState : public Object
{
public:
    explicit BlendState(BlendDescription const &d) : Object("BlendState"), oDescription(d) {}
    BlendDescription const &GetDescription() const { return oDescription; }

private:
    BlendDescription oDescription;
};

// An input element as kept: the semantic name copied.
struct InputElement
{
    std::string sSemanticName;
    uint32_t iSemanticIndex = 0;
    uint32_t eFormat = kFormatUnknown;
    uint32_t iInputSlot = 0;
    uint32_t iAlignedByteOffset = 0;
};

class InputLayout : public Object
{
public:
    explicit InputLayout(std::vector<InputElement> elements)
        : Object("InputLayout"), aElements(std::move(elements))
    {
    }
    std::vector<InputElement> const &GetElements() const { return aElements; }

private:
    std::vector<InputElement> aElements;
};

// Vertex and pixel programs keep the code they were made from.
class Shader : public Object
{
public:
    Shader(char const *kind, void const *code, size_t length);
    std::vector<uint8_t> const &GetCode() const { return aCode; }

private:
    std::vector<uint8_t> aCode;
};

// Code from the stand-in's compiler: a tag word ("VSC1" vertex, "PSC1"
// pixel), the text's length and a digest of it, then the target compiled
// for (NUL-terminated). Shaders are made only from code of their kind.
constexpr uint32_t kVertexCodeTag = 0x31435356u;
constexpr uint32_t kPixelCodeTag = 0x31435350u;
// The compiler flag that lets shader model 4 accept the older sampler
// syntax.
constexpr uint32_t kCompileBackwardsCompatibility = 0x1000;

// The compiler's output (code, or its messages).
class Blob : public Object
{
public:
    Blob(void const *data, size_t size);
    void *GetBufferPointer() { return aBytes.data(); }
    size_t GetBufferSize() const { return aBytes.size(); }

private:
    std::vector<uint8_t> aBytes;
};

// What the immediate context had bound when a draw was asked.
struct DrawRecord
{
    bool bIndexed = false;
    uint32_t eTopology = kTopologyUndefined;
    uint32_t iCount = 0;
    uint32_t iStart = 0;
    int32_t iBaseVertex = 0;
    uint32_t eIndexFormat = kFormatUnknown;
    uint32_t iIndexOffset = 0;
    std::vector<InputElement> aLayout;
    // Vertex buffers bound to slots 0 upwards (up to the last one bound).
    std::vector<uint32_t> aStrides;
    std::vector<uint32_t> aOffsets;
    bool bVertexShader = false;
    bool bPixelShader = false;
    uint32_t iShaderViews = 0;
    uint32_t iSamplers = 0;
    // Names of the resources behind the bound shader views, slot 0 upwards,
    // and behind the bound render-target and depth-stencil views ("none"
    // without one).
    std::vector<std::string> aViewResources;
    std::string sRenderTarget = "none";
    std::string sDepthStencil = "none";
};

class Device;

class DeviceContext : public Object
{
public:
    explicit DeviceContext(Device *device);
    ~DeviceContext() override;

    void OMSetRenderTargets(uint32_t count, RenderTargetView *const *views, DepthStencilView *depth);
    void RSSetViewports(uint32_t count, Viewport const *viewports);
    void RSSetScissorRects(uint32_t count, Rect const *rects);
    void RSSetState(RasterizerState *state);
    void OMSetDepthStencilState(DepthStencilState *state, uint32_t stencilReference);
    void OMSetBlendState(BlendState *state, float const *factor, uint32_t sampleMask);
    void ClearRenderTargetView(RenderTargetView *view, float const color[4]);
    void ClearDepthStencilView(DepthStencilView *view, uint32_t flags, float depth, uint8_t stencil);
    void Flush();

    Result Map(Resource *resource, uint32_t subresource, uint32_t type, uint32_t flags, MappedSubresource *out);
    void Unmap(Resource *resource, uint32_t subresource);
    void UpdateSubresource(Resource *resource, uint32_t subresource, Box const *box, void const *data,
                           uint32_t rowPitch, uint32_t depthPitch);
    void CopyResource(Resource *destination, Resource *source);
    void CopySubresourceRegion(Resource *destination, uint32_t subresource, uint32_t x, uint32_t y, uint32_t z,
                               Resource *source, uint32_t sourceSubresource, Box const *box);

    void VSSetShader(Shader *shader);
    void PSSetShader(Shader *shader);
    void VSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer *const *buffers);
    void PSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer *const *buffers);
    void PSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView *const *views);
    void PSSetSamplers(uint32_t slot, uint32_t count, SamplerState *const *samplers);
    void IASetInputLayout(InputLayout *layout);
    void IASetVertexBuffers(uint32_t slot, uint32_t count, Buffer *const *buffers, uint32_t const *strides,
                            uint32_t const *offsets);
    void IASetIndexBuffer(Buffer *buffer, uint32_t format, uint32_t offset);
    void IASetPrimitiveTopology(uint32_t topology);
    void DrawIndexed(uint32_t count, uint32_t start, int32_t baseVertex);
    void Draw(uint32_t count, uint32_t start);

    // What is bound now.
    RenderTargetView *GetBoundRenderTarget() const { return pRenderTarget; }
    DepthStencilView *GetBoundDepthStencil() const { return pDepthStencil; }
    RasterizerState *GetRasterizerState() const { return pRasterizer; }
    DepthStencilState *GetDepthStencilState() const { return pDepthState; }
    uint32_t GetStencilReference() const { return iStencilReference; }
    BlendState *GetBlendState() const { return pBlend; }
    Viewport const &GetViewport() const { return oViewport; }
    Rect const &GetScissor() const { return oScissor; }
    InputLayout *GetInputLayout() const { return pLayout; }
    Shader *GetVertexShader() const { return pVertexShader; }
    Shader *GetPixelShader() const { return pPixelShader; }
    std::vector<DrawRecord> const &GetDraws() const { return aDraws; }
    void ForgetDraws() { aDraws.clear(); }

private:
    // A draw's record with what is bound now.
    DrawRecord RecordBindings() const;

    Device *pDevice = nullptr;
    RenderTargetView *pRenderTarget = nullptr;
    DepthStencilView *pDepthStencil = nullptr;
    RasterizerState *pRasterizer = nullptr;
    DepthStencilState *pDepthState = nullptr;
    uint32_t iStencilReference = 0;
    BlendState *pBlend = nullptr;
    Viewport oViewport;
    Rect oScissor;
    InputLayout *pLayout = nullptr;
    Shader *pVertexShader = nullptr;
    Shader *pPixelShader = nullptr;
    std::vector<Buffer *> aVertexBuffers;
    std::vector<uint32_t> aStrides;
    std::vector<uint32_t> aOffsets;
    Buffer *pIndexBuffer = nullptr;
    uint32_t eIndexFormat = kFormatUnknown;
    uint32_t iIndexOffset = 0;
    uint32_t eTopology = kTopologyUndefined;
    uint32_t iShaderViews = 0;
    std::vector<std::string> aViewResources;
    uint32_t iSamplers = 0;
    std::vector<DrawRecord> aDraws;
};

class Device : public Object
{
public:
    explicit Device(uint32_t featureLevel);
    ~Device() override;
    uint32_t GetFeatureLevel() const { return iFeatureLevel; }
    void GetImmediateContext(DeviceContext *&out);

    Result CreateBuffer(BufferDescription const *description, SubresourceData const *data, Buffer **out);
    Result CreateTexture2D(Texture2DDescription const *description, SubresourceData const *data,
                           Texture2D **out);
    Result CreateShaderResourceView(Resource *resource, ViewDescription const *description,
                                    ShaderResourceView **out);
    Result CreateRenderTargetView(Resource *resource, ViewDescription const *description, RenderTargetView **out);
    Result CreateDepthStencilView(Resource *resource, ViewDescription const *description, DepthStencilView **out);
    Result CreateDepthStencilState(DepthStencilDescription const *description, DepthStencilState **out);
    Result CreateRasterizerState(RasterizerDescription const *description, RasterizerState **out);
    Result CreateSamplerState(SamplerDescription const *description, SamplerState **out);
    Result CreateBlendState(BlendDescription const *description, BlendState **out);
    Result CreateInputLayout(InputElementDescription const *elements, uint32_t count, void const *code,
                             size_t length, InputLayout **out);
    Result CreateVertexShader(void const *code, size_t length, void const *linkage, Shader **out);
    Result CreatePixelShader(void const *code, size_t length, void const *linkage, Shader **out);

private:
    uint32_t iFeatureLevel = 0;
    DeviceContext *pImmediate = nullptr;
};

class SwapChain : public Object
{
public:
    SwapChain(Device *device, SwapChainDescription const &description);
    ~SwapChain() override;
    Result GetDesc(SwapChainDescription *out) const;
    Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags);
    Result GetBuffer(uint32_t index, Texture2D **out);
    Result Present(uint32_t syncInterval, uint32_t flags);
    uint32_t GetPresentCount() const { return iPresentCount; }
    uint32_t GetLastSyncInterval() const { return iLastSyncInterval; }

private:
    void MakeBackBuffer();

    Device *pDevice = nullptr;
    SwapChainDescription oDescription;
    Texture2D *pBackBuffer = nullptr;
    uint32_t iPresentCount = 0;
    uint32_t iLastSyncInterval = 0;
};

// The entry points of the libraries.
using CreateDeviceAndSwapChainFunction = Result (*)(void *adapter, uint32_t driverType, void *software,
                                                    uint32_t flags, uint32_t const *featureLevels,
                                                    uint32_t levelCount, uint32_t sdkVersion,
                                                    SwapChainDescription const *description, SwapChain **swapChain,
                                                    Device **device, uint32_t *featureLevel,
                                                    DeviceContext **context);
using CreateFactoryFunction = Result (*)(void const *interfaceId, void **out);
using CompileFunction = Result (*)(void const *text, size_t length, char const *name, void const *defines,
                                   void *include, char const *entry, char const *target, uint32_t flags1,
                                   uint32_t flags2, Blob **code, Blob **errors);
using CompileFromMemoryFunction = Result (*)(char const *text, size_t length, char const *name,
                                             void const *defines, void *include, char const *entry,
                                             char const *target, uint32_t flags1, uint32_t flags2, void *pump,
                                             Blob **code, Blob **errors, Result *result);

// What the stand-in answers, and the faults it plays. Reset() restores the
// defaults: not installed, no compiler, every driver type at 11.0.
struct Settings
{
    bool bInstalled = false;
    bool bDXGI = true;
    // The compiler library version ("d3dcompiler_<n>.dll"), 0 for none,
    // and the older utility library's ("d3dx11_<n>.dll"), 0 for none.
    uint32_t iCompilerVersion = 0;
    uint32_t iUtilityVersion = 0;
    // Driver types whose device creation fails.
    std::vector<uint32_t> aRefusedDriverTypes;
    // The feature level a device gets (the highest asked for, at most this).
    uint32_t iMaxFeatureLevel = kFeatureLevel11_0;
    // State objects and input layouts whose creation fails.
    bool bStateCreationFails = false;
    // Resource creations fail with out of memory once this many more have
    // succeeded (-1: never).
    int32_t iResourcesBeforeFailure = -1;
};

Settings &GetSettings();
// Restores the default settings and empties the journal and the programs.
void Reset();
// One line per call, as "<Object>.<Call> <arguments>".
std::vector<std::string> &Journal();
// Program texts handed to the compiler, in order (refused ones too).
std::vector<std::string> &Programs();
// Objects alive now.
uint32_t LiveObjectCount();

// "d3d11.dll", "dxgi.dll", "d3dcompiler_<n>.dll" and "d3dx11_<n>.dll" for
// the settings' versions. Null when the stand-in is not installed or the
// name is not one of them.
void const *OpenLibrary(char const *name);
void *LookUpEntryPoint(void const *library, char const *name);

} // namespace Tovarin::Platform::D3D11
