#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/GFXColor.h"
#include "foundation/Matrix44.h"
#include "foundation/Thread.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;

// A device object as its owner knows it; its meaning belongs to the back
// end. Wide enough for an address on this build; 0 is none.
using GFXHandle = uintptr_t;

// The rendering context of one render target: the back end's handles and a
// cache of every render state the engine sets. Callers write the states they
// want into the requested block, which marks the words that differ from the
// applied block as dirty; FlushStates hands the marked words to the back end
// and makes the requested block the applied one. Window thread only.
class GFXDeviceContext
{
public:
    static constexpr uint32_t kStateWordCount = 53;
    static constexpr uint32_t kStageCount = 8;
    static constexpr uint32_t kStageValueCount = 22;
    static constexpr uint32_t kProgramConstantCount = 256;
    static constexpr uint32_t kStreamSlotCount = 9;
    static constexpr uint32_t kBackEndWordCount = 16;

    // The words of the requested and applied blocks.
    enum StateWord : uint32_t
    {
        kStateBlending = 0,
        kStateBlendSourceColor = 1,
        kStateBlendDestinationColor = 2,
        kStateAlphaTest = 3,
        kStateAlphaFunction = 4,
        kStateAlphaReference = 5,
        kStateColorMaterial = 6,
        kStateColorWriteMask = 7,
        kStateCulling = 8,
        kStateDepthTest = 9,
        kStateDepthWrite = 10,
        kStateFog = 11,
        kStateFogColor = 12,
        kStateFogDensity = 13,
        kStateLighting = 14,
        kStateNormalize = 15,
        kStateDepthBias = 16,
        kStateStencilTest = 17,
        kStateStencilWriteMask = 18,
        kStateStencilFunction = 19,
        kStateStencilReference = 20,
        kStateStencilReadMask = 21,
        kStateStencilFailOperation = 22,
        kStateDepthPassOperation = 23,
        kStateDepthFailOperation = 24,
        kStateShadeModel = 25,
        kStateCulledFace = 26,
        kStateFillMode = 27,
        kStateDepthFunction = 28,
        kStateDepthBiasValue = 29,
        kStateVertexColor = 30,
        kStateLineWidth = 31,
        kStateMaterialEmissive = 32,
        kStateMaterialAmbient = 33,
        kStateMaterialDiffuse = 34,
        kStateMaterialSpecular = 35,
        kStateMaterialShininess = 36,
        kStateStageConstantColor = 37,
        kStateLineSmoothing = 38,
        kStateFogParameter2 = 39,
        kStateFogParameter3 = 40,
        kStateViewportX = 41,
        kStateViewportY = 42,
        kStateViewportWidth = 43,
        kStateViewportHeight = 44,
        kStateSeparateAlphaBlending = 45,
        kStateBlendSourceAlpha = 46,
        kStateBlendDestinationAlpha = 47,
        kStateSlopeScaleDepthBias = 48,
        kStateScissorX = 49,
        kStateScissorY = 50,
        kStateScissorWidth = 51,
        kStateScissorHeight = 52
    };

    // One-bit value codes shared by every back end.
    enum BlendFactor : uint32_t
    {
        kBlendZero = 16,
        kBlendOne = 32,
        kBlendSourceColor = 64,
        kBlendDestinationColor = 128,
        kBlendSourceAlpha = 256,
        kBlendOneMinusSourceAlpha = 512,
        kBlendOneMinusSourceColor = 1024
    };
    enum Comparison : uint32_t
    {
        kCompareLess = 1024,
        kCompareLessOrEqual = 2048,
        kCompareGreater = 4096,
        kCompareGreaterOrEqual = 8192,
        kCompareNever = 16384,
        kCompareAlways = 32768,
        kCompareEqual = 65536,
        kCompareNotEqual = 131072
    };
    enum StencilOperation : uint32_t
    {
        kStencilKeep = 262144,
        kStencilZero = 524288,
        kStencilReplace = 1048576,
        kStencilIncrement = 2097152,
        kStencilDecrement = 4194304,
        kStencilInvert = 8388608
    };
    enum ShadeModel : uint32_t
    {
        kShadeFlat = 67108864,
        kShadeSmooth = 134217728
    };
    enum CulledFace : uint32_t
    {
        kCullFront = 16777216,
        kCullBack = 33554432
    };
    enum FillMode : uint32_t
    {
        kFillSolid = 256,
        kFillWireframe = 512,
        kFillPoints = 2048
    };
    enum BlendMode : uint32_t
    {
        kBlendModeAlpha = 0,
        kBlendModeModulate = 1,
        kBlendModeAdd = 2
    };

    // The values of a texture stage.
    enum StageValue : uint32_t
    {
        kStageColorOperation = 1,
        kStageColorArgument0 = 2,
        kStageColorArgument1 = 3,
        kStageColorArgument2 = 4,
        kStageAlphaOperation = 7,
        kStageAlphaArgument0 = 8,
        kStageAlphaArgument1 = 9,
        kStageAlphaArgument2 = 10,
        kStageTexCoordGeneration = 12,
        kStageWrapU = 13,
        kStageWrapV = 14,
        kStageMinFilter = 15,
        kStageMagFilter = 16,
        kStageMaxAnisotropy = 17,
        kStageMipmapBias = 18,
        kStageTextureMatrix = 19,
        kStageDepthComparison = 20,
        kStageBorderColor = 21
    };
    enum StageCode : uint32_t
    {
        kOpModulate = 0,
        kOpModulate2x = 1,
        kOpAdd = 2,
        kOpInterpolate = 3,
        kOpSelectArgument0 = 4,
        kOpBumpEnvMap = 5,
        kArgVertexColor = 6,
        kArgPrevious = 7,
        kArgConstant = 8,
        kArgTexture = 9,
        kArgTexture0 = 10,
        kArgTexture1 = 11,
        kAddressRepeat = 19,
        kAddressMirroredRepeat = 20,
        kAddressClampToEdge = 21,
        kAddressClampToBorder = 22,
        kMinNearest = 23,
        kMinNearestMipNearest = 24,
        kMinNearestMipLinear = 25,
        kMinLinear = 26,
        kMinLinearMipNearest = 27,
        kMinLinearMipLinear = 28,
        kMagNearest = 29,
        kMagLinear = 30,
        kTexGenNone = 31,
        kTexGenSphereMap = 32,
        kTexGenObjectLinear = 35,
        kTexGenEyeLinear = 36
    };
    // Bits of a stage's texture kind byte; none is a 2D texture.
    enum TextureKind : uint8_t
    {
        kTextureKind2D = 0,
        kTextureKindRectangle = 1,
        kTextureKindVolume = 2,
        kTextureKindCube = 4
    };
    static constexpr uint32_t kSceneFlagInScene = 1;

    struct Stage
    {
        GFXHandle const *pTexture;
        uint8_t iTextureKind;
        Matrix44 oTexGenPlanes;
        Matrix44 oTextureMatrix;
        float aBumpMatrix[4];
        uint32_t iDirty;
        uint32_t aValues[kStageValueCount];
    };

    struct ProgramConstant
    {
        float aValues[4];
    };

    // Lights of the fixed-function path.
    struct DirLight
    {
        GFXColor oColor;
        Vector3 vDirection;
    };
    struct PntLight
    {
        GFXColor oColor;
        Vector3 vPosition;
        float fInverseRange;
    };

    // What a back end does for the contexts of its driver kind. Kinds with
    // no table (and null entries) do nothing, as the null device does.
    struct BackEnd
    {
        bool (*SetCurrent)(GFXDeviceContext *context, bool reset);
        // Applies the requested words whose dirty bits are set and the
        // stages below the stage count; FlushStates copies the blocks after.
        void (*FlushStates)(GFXDeviceContext &context);
        bool (*Clear)(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor,
                      bool red, bool green, bool blue, bool alpha);
        // True when the back end left the scene.
        bool (*EndScene)(GFXDeviceContext &context);
        void (*Flush)(GFXDeviceContext &context, bool finish);
        // Draws from the bound streams: `mode` is the back end's primitive
        // mode, `indexSize` 2 or 4 bytes, min and max the range of indices.
        void (*DrawIndexedPrimitives)(GFXDeviceContext &context, uint32_t mode, uint32_t start,
                                      uint32_t count, uint8_t indexSize, GFXHandle indexBuffer, uint32_t min,
                                      uint32_t max);
        void (*DrawIndexedPrimitivesFromMemory)(GFXDeviceContext &context, uint32_t mode, void const *indices,
                                                uint32_t count, uint8_t indexSize, uint32_t min,
                                                uint32_t max);
        void (*DrawPrimitives)(GFXDeviceContext &context, uint32_t mode, uint32_t first, uint32_t count);
    };

    // The vertex stream slots and what each reads.
    enum StreamSlot : uint32_t
    {
        kStreamPosition = 0,
        kStreamNormal = 1,
        kStreamColor = 2,
        kStreamTexCoord0 = 3,
        kStreamTexCoord1 = 4,
        kStreamLightMap = 5,
        kStreamSkinWeights = 6,
        kStreamSkinIndices = 7,
        kStreamTangent = 8
    };
    // One slot: a system-memory pointer or a hardware buffer handle, the
    // vertex stride and the component's byte offset inside a vertex.
    struct Stream
    {
        void const *pPointer;
        GFXHandle hBuffer;
        uint32_t iStride;
        uint32_t iOffset;
    };

    GFXDeviceContext();
    ~GFXDeviceContext();
    GFXDeviceContext(GFXDeviceContext const &) = delete;
    GFXDeviceContext &operator=(GFXDeviceContext const &) = delete;

    // The context every setter, flush, clear and draw acts on; null until a
    // back end makes one current.
    static GFXDeviceContext *GetCurrent() { return pCurrent; }
    // The copy of the device's driver kind that per-context dispatch reads.
    static uint8_t GetDriverKind() { return iDriverKind; }
    static void SetDriverKind(uint8_t kind) { iDriverKind = kind; }
    // Installs the table of a driver kind (null removes it).
    static void SetBackEnd(uint8_t kind, BackEnd const *backEnd);

    static bool SetCurrent(GFXDeviceContext *context, bool reset);
    // For back ends: the given context (or none) is the current one now.
    static bool RecordCurrent(GFXDeviceContext *context)
    {
        pCurrent = context;
        return true;
    }

    void ResetStates();
    void FlushStates();

    // Writes a requested word and marks it dirty when it differs from the
    // applied word; an equal value leaves the bit as it was.
    void SetState(StateWord word, uint32_t value);
    void SetStateFloat(StateWord word, float value);
    uint32_t GetRequestedState(StateWord word) const { return aRequested[word]; }
    uint32_t GetAppliedState(StateWord word) const { return aApplied[word]; }
    bool IsStateDirty(StateWord word) const;
    uint32_t GetDirtyMask1() const { return iDirtyMask1; }
    uint32_t GetDirtyMask2() const { return iDirtyMask2; }

    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void SetScissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void SetBlendMode(uint32_t kind);

    void SetTexture(uint32_t stage, GFXHandle const *handles, uint8_t kind);
    void SetTextureMatrix(uint32_t stage, Matrix44 const &matrix);
    void SetTexGenPlanes(uint32_t stage, Matrix44 const &planes);
    void SetTextureStageState(uint32_t stage, uint32_t index, uint32_t value);
    Stage const &GetStage(uint32_t stage) const { return aStages[stage]; }
    Stage &GetStage(uint32_t stage) { return aStages[stage]; }
    uint32_t GetStageCount() const { return iStageCount; }
    void SetStageCount(uint32_t count) { iStageCount = count; }

    void SetVertexProgramConstant(uint32_t reg, uint8_t secondIndex, float x, float y, float z, float w);
    void SetFragmentProgramConstant(uint32_t reg, uint8_t secondIndex, float x, float y, float z, float w);
    ProgramConstant const &GetVertexProgramConstant(uint32_t reg) const { return aVertexConstants[reg]; }
    ProgramConstant const &GetFragmentProgramConstant(uint32_t reg) const { return aFragmentConstants[reg]; }
    BitField256 const &GetVertexConstantMask() const { return oVertexConstantMask; }
    BitField256 const &GetFragmentConstantMask() const { return oFragmentConstantMask; }
    uint32_t GetVertexConstantLowest() const { return iVertexRegisterLowest; }
    uint32_t GetVertexConstantHighest() const { return iVertexRegisterHighest; }
    uint32_t GetFragmentConstantLowest() const { return iFragmentRegisterLowest; }
    uint32_t GetFragmentConstantHighest() const { return iFragmentRegisterHighest; }
    // Forgets which constants were written (after a back end uploaded them).
    void ForgetWrittenVertexConstants();
    void ForgetWrittenFragmentConstants();

    bool Clear(bool color, bool depth, bool stencil, GFXColor clearColor, bool red, bool green, bool blue,
               bool alpha);
    bool EndScene();
    void Flush(bool finish);
    void DrawIndexedPrimitives(uint32_t mode, uint32_t start, uint32_t count, uint8_t indexSize,
                               GFXHandle indexBuffer, uint32_t min, uint32_t max);
    void DrawIndexedPrimitivesFromMemory(uint32_t mode, void const *indices, uint32_t count,
                                         uint8_t indexSize, uint32_t min, uint32_t max);
    void DrawPrimitives(uint32_t mode, uint32_t first, uint32_t count);

    // Binds a slot to a system-memory pointer or a hardware buffer (the
    // other is cleared); the slot is enabled when either is set. Slots that
    // read the main vertex source add the base offset when drawn.
    void SetStream(uint32_t slot, void const *pointer, GFXHandle buffer, uint32_t offset, uint32_t stride,
                   bool mainSource);
    // Empties every slot, both masks and the base offset.
    void ClearStreams();
    Stream const &GetStream(uint32_t slot) const { return aStreams[slot]; }
    bool IsStreamEnabled(uint32_t slot) const { return (iStreamEnableMask >> slot) & 1u; }
    bool IsStreamFromMainSource(uint32_t slot) const { return (iStreamMainSourceMask >> slot) & 1u; }
    uint32_t GetStreamBaseOffset() const { return iStreamBaseOffset; }
    void SetStreamBaseOffset(uint32_t offset) { iStreamBaseOffset = offset; }

    bool IsInScene() const { return (iSceneFlags & kSceneFlagInScene) != 0; }
    void SetInScene(bool inScene);
    // Forgets the bound vertex and fragment programs.
    void ClearBoundPrograms();

    // The programs bound for the next draw (set by the device's program
    // cache): vertex handle, code and length; fragment handle and word;
    // linked handle, parameter count and parameter tables.
    void SetBoundVertexProgram(GFXHandle handle, void const *code, uint32_t length)
    {
        iVertexProgram = handle;
        pVertexProgramCode = code;
        iVertexProgramCodeLength = length;
    }
    void SetBoundFragmentProgram(GFXHandle handle, uint32_t word)
    {
        iFragmentProgram = handle;
        iFragmentProgramWord = word;
    }
    void SetBoundLinkedProgram(GFXHandle handle, uint16_t count, void const *first, void const *second,
                               void const *third)
    {
        iLinkedProgram = handle;
        iLinkedProgramParameterCount = count;
        aLinkedProgramTables[0] = first;
        aLinkedProgramTables[1] = second;
        aLinkedProgramTables[2] = third;
    }
    GFXHandle GetBoundVertexProgram() const { return iVertexProgram; }
    void const *GetBoundVertexProgramCode() const { return pVertexProgramCode; }
    uint32_t GetBoundVertexProgramCodeLength() const { return iVertexProgramCodeLength; }
    GFXHandle GetBoundFragmentProgram() const { return iFragmentProgram; }
    uint32_t GetBoundFragmentProgramWord() const { return iFragmentProgramWord; }
    GFXHandle GetBoundLinkedProgram() const { return iLinkedProgram; }
    uint16_t GetBoundLinkedProgramParameterCount() const { return iLinkedProgramParameterCount; }

    GFXDevice *GetDevice() const { return pDevice; }
    void SetDevice(GFXDevice *device) { pDevice = device; }
    uint32_t GetContextIndex() const { return iContextIndex; }
    void SetContextIndex(uint32_t index) { iContextIndex = index; }
    uint16_t GetSurfaceWidth() const { return iSurfaceWidth; }
    uint16_t GetSurfaceHeight() const { return iSurfaceHeight; }
    void SetSurfaceSize(uint16_t width, uint16_t height)
    {
        iSurfaceWidth = width;
        iSurfaceHeight = height;
    }
    // The back end's own words (context handles and the like).
    uintptr_t GetBackEndWord(uint32_t i) const { return aBackEndWords[i]; }
    void SetBackEndWord(uint32_t i, uintptr_t value) { aBackEndWords[i] = value; }
    // A back-end word read as the object it holds; null without a context.
    template <class T> static T *GetBackEndObject(GFXDeviceContext const *context, uint32_t i)
    {
        return context != nullptr ? reinterpret_cast<T *>(context->aBackEndWords[i]) : nullptr;
    }
    // Releases the counted object a back-end word holds (when it holds
    // one) and clears the word.
    template <class Counted> void ReleaseBackEndObject(uint32_t i)
    {
        if (auto *object = reinterpret_cast<Counted *>(aBackEndWords[i]))
            object->Release();
        aBackEndWords[i] = 0;
    }

    Array<DirLight> &GetDirLights() { return aDirLights; }
    Array<PntLight> &GetPntLights() { return aPntLights; }
    Matrix44 const &GetProjectionMatrix() const { return oProjection; }
    Matrix44 const &GetViewMatrix() const { return oView; }
    Matrix44 const &GetModelMatrix() const { return oModel; }
    void SetProjectionMatrix(Matrix44 const &m) { oProjection = m; }
    void SetViewMatrix(Matrix44 const &m) { oView = m; }
    void SetModelMatrix(Matrix44 const &m) { oModel = m; }

    // Per-instance model matrices and queries; a count of 0 draws once.
    void SetInstancing(Matrix44 const *models, GFXHandle const *queries, uint32_t count)
    {
        pInstanceModels = models;
        pInstanceQueries = queries;
        iInstanceCount = count;
    }
    uint32_t GetInstanceCount() const { return iInstanceCount; }
    Matrix44 const *GetInstanceModels() const { return pInstanceModels; }
    GFXHandle const *GetInstanceQueries() const { return pInstanceQueries; }

private:
    static BackEnd const *GetBackEnd();
    void ResetStage(uint32_t stage);
    void RaiseStageCount(uint32_t stage);
    uint32_t GetMaxStageCount() const;

    static inline GFXDeviceContext *pCurrent = nullptr;
    static inline uint8_t iDriverKind = 0;

    GFXDevice *pDevice = nullptr;
    uintptr_t aBackEndWords[kBackEndWordCount] = {};
    uint32_t iContextIndex = 0;
    uint16_t iSurfaceWidth = 0;
    uint16_t iSurfaceHeight = 0;
    uint32_t iSceneFlags = 0;

    // Bound vertex program: device handle, code and its length.
    GFXHandle iVertexProgram = 0;
    void const *pVertexProgramCode = nullptr;
    uint32_t iVertexProgramCodeLength = 0;
    uint32_t iVertexSecondIndexLowest = 0;
    uint32_t iVertexSecondIndexHighest = 0;
    uint32_t iVertexRegisterLowest = 0;
    uint32_t iVertexRegisterHighest = 0;
    BitField256 oVertexConstantMask;
    GFXHandle iFragmentProgram = 0;
    void const *pFragmentProgramCode = nullptr;
    uint32_t iFragmentProgramWord = 0;
    uint32_t iFragmentRegisterLowest = 0;
    uint32_t iFragmentRegisterHighest = 0;
    BitField256 oFragmentConstantMask;
    // Bound linked program: handle, parameter count and parameter tables.
    GFXHandle iLinkedProgram = 0;
    uint16_t iLinkedProgramParameterCount = 0;
    void const *aLinkedProgramTables[3] = {};

    uint32_t iStageCount = 0;
    Stream aStreams[kStreamSlotCount] = {};
    uint16_t iStreamEnableMask = 0;
    uint16_t iStreamMainSourceMask = 0;
    uint32_t iStreamBaseOffset = 0;
    uint32_t iDirtyMask1 = 0;
    uint32_t iDirtyMask2 = 0;
    uint32_t aRequested[kStateWordCount] = {};
    uint32_t aApplied[kStateWordCount] = {};
    Stage aStages[kStageCount] = {};
    ProgramConstant aVertexConstants[kProgramConstantCount] = {};
    uint8_t aVertexSecondIndices[kProgramConstantCount] = {};
    ProgramConstant aFragmentConstants[kProgramConstantCount] = {};
    uint8_t aFragmentSecondIndices[kProgramConstantCount] = {};
    Array<DirLight> aDirLights;
    Array<PntLight> aPntLights;
    Matrix44 oProjection;
    Matrix44 oView;
    Matrix44 oModel;
    Matrix44 const *pInstanceModels = nullptr;
    GFXHandle const *pInstanceQueries = nullptr;
    uint32_t iInstanceCount = 0;
    uint8_t aScratch[20 + 192] = {};
    // Kept for back ends that share a context between threads; no path
    // enters it today.
    Thread::Mutex oLock;
};

} // namespace Tovarin::EngineCore
