#pragma once

// A headless stand-in for the Direct3D 9 interface and its utility library,
// which do not exist on Linux. It offers only the calls the engine's
// Direct3D 9 back end makes, in our own declarations: it keeps what it is
// given (devices, buffers, textures, surfaces, queries and their contents),
// refuses arguments the real interface refuses, writes each call into a
// journal and presents nothing. It is "installed" (found under the
// library names the back end loads) only when someone asks for it.

#include "platform/standin/StandInRecord.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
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
constexpr Result kErrorFail = int32_t(0x80004005u);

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


// Render states the back end sets, numbered as the interface numbers them.
enum RenderState : uint32_t
{
    kRSZEnable = 7,
    kRSFillMode = 8,
    kRSShadeMode = 9,
    kRSZWriteEnable = 14,
    kRSAlphaTestEnable = 15,
    kRSSourceBlend = 19,
    kRSDestinationBlend = 20,
    kRSCullMode = 22,
    kRSZFunction = 23,
    kRSAlphaReference = 24,
    kRSAlphaFunction = 25,
    kRSAlphaBlendEnable = 27,
    kRSFogEnable = 28,
    kRSSpecularEnable = 29,
    kRSFogColor = 34,
    kRSFogTableMode = 35,
    kRSFogDensity = 38,
    kRSTextureFactor = 60,
    kRSLighting = 137,
    kRSAmbient = 139,
    kRSColorVertex = 141,
    kRSLocalViewer = 142,
    kRSNormalizeNormals = 143,
    kRSDiffuseMaterialSource = 145,
    kRSSpecularMaterialSource = 146,
    kRSAmbientMaterialSource = 147,
    kRSEmissiveMaterialSource = 148,
    kRSColorWriteEnable = 168,
    kRSAntialiasedLineEnable = 176,
    kRSDepthBias = 195,
    kRenderStateCount = 210
};
constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSourceColor = 3, kBlendInverseSourceColor = 4,
                   kBlendSourceAlpha = 5, kBlendInverseSourceAlpha = 6, kBlendDestinationColor = 9;
constexpr uint32_t kCompareNever = 1, kCompareLessEqual = 4, kCompareGreater = 5, kCompareAlways = 8;
constexpr uint32_t kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3;
constexpr uint32_t kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3;
constexpr uint32_t kShadeFlat = 1, kShadeGouraud = 2;
constexpr uint32_t kFogExponentialSquared = 2;
constexpr uint32_t kMaterialSourceMaterial = 0, kMaterialSourceColor1 = 1;

// Texture-stage states and their values.
enum StageState : uint32_t
{
    kTSSColorOperation = 1,
    kTSSColorArgument1 = 2,
    kTSSColorArgument2 = 3,
    kTSSAlphaOperation = 4,
    kTSSAlphaArgument1 = 5,
    kTSSAlphaArgument2 = 6,
    kTSSBumpMatrix00 = 7,
    kTSSBumpMatrix01 = 8,
    kTSSBumpMatrix10 = 9,
    kTSSBumpMatrix11 = 10,
    kTSSTexCoordIndex = 11,
    kTSSTextureTransformFlags = 24,
    kTSSColorArgument0 = 26,
    kTSSAlphaArgument0 = 27,
    kStageStateCount = 33
};
constexpr uint32_t kOpDisable = 1, kOpSelectArgument1 = 2, kOpModulate = 4, kOpModulate2x = 5, kOpAdd = 7,
                   kOpBumpEnvMap = 22, kOpLerp = 26;
constexpr uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgTextureFactor = 3,
                   kArgAlphaReplicate = 0x20;
constexpr uint32_t kTexCoordCameraSpaceNormal = 0x10000, kTexCoordCameraSpacePosition = 0x20000;
constexpr uint32_t kTransformFlagsCount2 = 2, kTransformFlagsCount3 = 3, kTransformFlagsProjected = 0x100;
constexpr uint32_t kStageCount = 8;

// Sampler states and their values.
enum SamplerState : uint32_t
{
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    kSampMaxAnisotropy = 10,
    kSamplerStateCount = 14
};
constexpr uint32_t kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4;
constexpr uint32_t kFilterPoint = 1, kFilterLinear = 2;

// Transforms: world, view, projection and the texture transforms of the
// stages (kTransformTexture0 + stage).
constexpr uint32_t kTransformView = 2, kTransformProjection = 3, kTransformTexture0 = 16, kTransformWorld = 256;

enum PrimitiveType : uint32_t
{
    kPrimitivePointList = 1,
    kPrimitiveLineList = 2,
    kPrimitiveLineStrip = 3,
    kPrimitiveTriangleList = 4,
    kPrimitiveTriangleStrip = 5,
    kPrimitiveTriangleFan = 6
};

constexpr uint32_t kClearTarget = 0x1, kClearZBuffer = 0x2, kClearStencil = 0x4;
constexpr uint32_t kLightPoint = 1, kLightDirectional = 3;
constexpr uint32_t kMaxLights = 8;

struct Matrix
{
    float m[16] = {};
};

struct ColorValue
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(ColorValue const &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Light
{
    uint32_t eType = 0;
    ColorValue oDiffuse, oSpecular, oAmbient;
    Vector vPosition, vDirection;
    float fRange = 0.0f, fFalloff = 0.0f;
    float fAttenuation0 = 0.0f, fAttenuation1 = 0.0f, fAttenuation2 = 0.0f;
    float fTheta = 0.0f, fPhi = 0.0f;
};

struct Material
{
    ColorValue oDiffuse, oAmbient, oSpecular, oEmissive;
    float fPower = 0.0f;
};

struct Viewport
{
    uint32_t iX = 0, iY = 0, iWidth = 0, iHeight = 0;
    float fMinZ = 0.0f, fMaxZ = 1.0f;
};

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
class Object : public StandIn::CountedObject
{
protected:
    // Counted among this stand-in's objects, named "<kind>#<serial>".
    explicit Object(char const *kind);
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
    // A level of a texture is named "<texture>[<level>]" where a copy
    // journals it; another surface by its own name.
    std::string const &GetCopyName() const { return sLevelOf.empty() ? GetName() : sLevelOf; }
    void SetLevelOf(std::string name) { sLevelOf = std::move(name); }

private:
    SurfaceDescription oDesc;
    Storage oStorage;
    std::string sLevelOf;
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

// Compiled program code as the stand-in's compiler writes it: a version
// token (0xFFFE0000 vertex, 0xFFFF0000 pixel, with major and minor in the
// low bytes), one comment token (0xFFFE in the low half, its length in
// words above) holding the length and a digest of the text, and the end
// token 0x0000FFFF.
constexpr uint32_t kVertexVersionToken = 0xFFFE0000u;
constexpr uint32_t kPixelVersionToken = 0xFFFF0000u;
constexpr uint32_t kCommentToken = 0x0000FFFEu;
constexpr uint32_t kEndToken = 0x0000FFFFu;

// A block of bytes from the utility library (compiled code, or the
// compiler's messages).
class TextBuffer : public Object
{
public:
    explicit TextBuffer(uint32_t size);
    void *GetBufferPointer() { return aBytes.data(); }
    uint32_t GetBufferSize() const { return uint32_t(aBytes.size()); }

private:
    std::vector<uint8_t> aBytes;
};

// A vertex or pixel shader made from compiled code.
class Shader : public Object
{
public:
    Shader(bool pixel, std::vector<uint32_t> code);
    bool IsPixelShader() const { return bPixel; }
    std::vector<uint32_t> const &GetCode() const { return aCode; }

private:
    bool bPixel = false;
    std::vector<uint32_t> aCode;
};

// What one draw call was given: the primitive type and count, the vertex
// format, where vertices and indices came from (the buffers bound, or
// "user" for system-memory data) and the textures and shaders in force.
struct DrawRecord
{
    std::string sCall;
    uint32_t ePrimitive = 0;
    uint32_t iPrimitiveCount = 0;
    uint32_t iFVF = 0;
    std::string sVertices;
    uint32_t iStride = 0;
    // Indexed draws: base vertex, the vertex range and the first index;
    // non-indexed draws: the first vertex in iStartIndex.
    int32_t iBaseVertex = 0;
    uint32_t iMinIndex = 0;
    uint32_t iVertexCount = 0;
    uint32_t iStartIndex = 0;
    std::string sIndices;
    uint32_t eIndexFormat = 0;
    std::string aTextures[kStageCount];
    std::string sVertexShader;
    std::string sPixelShader;
    Matrix oWorld;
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
    // Storage reused as the settings ask.
    static void *operator new(std::size_t size);
    static void operator delete(void *storage, std::size_t size);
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

    // States, transforms, lights and the material; each call is journaled
    // and the value kept.
    Result SetRenderState(uint32_t state, uint32_t value);
    Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    Result SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    Result SetTransform(uint32_t kind, Matrix const &matrix);
    Result SetLight(uint32_t index, Light const &light);
    Result LightEnable(uint32_t index, bool enable);
    Result SetMaterial(Material const &material);
    Result SetViewport(Viewport const &viewport);
    Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
    uint32_t GetRenderState(uint32_t state) const;
    uint32_t GetTextureStageState(uint32_t stage, uint32_t type) const;
    uint32_t GetSamplerState(uint32_t sampler, uint32_t type) const;
    Matrix const &GetTransform(uint32_t kind) const;
    Light const &GetLight(uint32_t index) const { return aLights[index]; }
    bool IsLightEnabled(uint32_t index) const { return aLightEnabled[index]; }
    Material const &GetMaterial() const { return oMaterial; }
    Viewport const &GetViewport() const { return oViewport; }

    // Textures, shaders and geometry: bound objects are held (counted)
    // until replaced or until the device goes.
    Result SetTexture(uint32_t stage, Object *texture);
    Object *GetTexture(uint32_t stage) const { return stage < kStageCount ? aTextures[stage] : nullptr; }
    Result CreateVertexShader(uint32_t const *code, uint32_t words, Shader *&out);
    Result CreatePixelShader(uint32_t const *code, uint32_t words, Shader *&out);
    Result SetVertexShader(Shader *shader);
    Result SetPixelShader(Shader *shader);
    // Shader constants: float4 registers from `first` on.
    Result SetVertexShaderConstantF(uint32_t first, float const *values, uint32_t count);
    Result SetPixelShaderConstantF(uint32_t first, float const *values, uint32_t count);
    static constexpr uint32_t kVertexConstantCount = 256;
    static constexpr uint32_t kPixelConstantCount = 224;
    float const *GetVertexShaderConstant(uint32_t reg) const { return aVertexConstants[reg]; }
    float const *GetPixelShaderConstant(uint32_t reg) const { return aPixelConstants[reg]; }
    Shader *GetVertexShader() const { return pVertexShader; }
    Shader *GetPixelShader() const { return pPixelShader; }
    Result SetFVF(uint32_t fvf);
    Result SetStreamSource(uint32_t stream, Buffer *buffer, uint32_t offset, uint32_t stride);
    Result SetIndices(Buffer *buffer);
    Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitiveCount);
    Result DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, void const *vertices, uint32_t stride);
    Result DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                  void const *indices, uint32_t indexFormat, void const *vertices,
                                  uint32_t stride);
    // Every draw the device accepted, in order.
    std::vector<DrawRecord> const &GetDraws() const { return aDraws; }
    void ForgetDraws() { aDraws.clear(); }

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
    std::map<uint32_t, uint32_t> hRenderStates;
    std::map<uint32_t, uint32_t> hStageStates[kStageCount];
    std::map<uint32_t, uint32_t> hSamplerStates[kStageCount];
    std::map<uint32_t, Matrix> hTransforms;
    Light aLights[kMaxLights];
    bool aLightEnabled[kMaxLights] = {};
    Material oMaterial;
    Viewport oViewport;
    Object *aTextures[kStageCount] = {};
    Shader *pVertexShader = nullptr;
    Shader *pPixelShader = nullptr;
    float aVertexConstants[kVertexConstantCount][4] = {};
    float aPixelConstants[kPixelConstantCount][4] = {};
    uint32_t iFVF = 0;
    Buffer *pStream0 = nullptr;
    uint32_t iStream0Offset = 0;
    uint32_t iStream0Stride = 0;
    Buffer *pIndices = nullptr;
    std::vector<DrawRecord> aDraws;
    Result Draw(DrawRecord record, uint32_t type, uint32_t primitiveCount);
    void DropBindings();
    // What a reset puts back: default states, no light, material or
    // bindings.
    void ForgetStates();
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
// each program text it is handed (Programs()). Its compiler checks what a
// compiler would refuse at first sight (no text, no entry function of the
// name asked, unbalanced brackets, an unknown profile or assembly version)
// and writes the code described above; it compiles nothing.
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
    // The samples an ended occlusion query reports as passed: nothing is
    // rasterised, so by default none.
    uint32_t iOcclusionSamplesPassed = 0;
    bool bDisplayModeFails = false;
    // Answers of the device's presentation and loss calls.
    Result ePresentResult = kOK;
    Result eCooperativeLevel = kOK;
    Result eResetResult = kOK;
    // Creations of resources fail with out of video memory once this many
    // more have succeeded (-1: never).
    int32_t iResourcesBeforeFailure = -1;
    // A new device is made in the storage of the device released last, as
    // the system's allocator may do: callers must not tell devices apart
    // by their address.
    bool bReuseReleasedDeviceStorage = false;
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
