/*
 * Keeps the render state the engine wants next to the state last applied, and hands the difference
 * to a back end chosen at run time. Setters write the requested block and mark dirty bits;
 * FlushStates lets the back end read both, then makes them equal. Texture stages carry their own
 * dirty bits, and program constants a written range plus a mask. Clears, draws and flushes go
 * through a function table picked by the static driver kind, so kind and table must be set first.
 * A context also needs its device before ResetStates can give the stages their defaults.
 */
#include "graphics/device/GFXDeviceContext.h"

#include "graphics/device/GFXDevice.h"

#include <cstring>
#include <limits>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kContextAllOnes = 0xFFFFFFFFu;
// Lower end of an empty written range. Being the largest value, it loses to whichever index is
// written first; the upper end of an empty range is 0.
constexpr uint32_t kContextNoneWritten = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kContextMaxBackEnds = 16;
// Words 0 to 31 live in the first dirty mask and the rest in the second, so word 45 is bit 13 of
// the second.
constexpr uint32_t kContextRequestedWordsPerMask = 32;

// Copies the bytes because reading a float through an integer pointer breaks the aliasing rules.
// 1.0f gives 0x3F800000.
uint32_t ContextFloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The words a reset leaves alone: the constant vertex colour and the two fog
// words that follow the device's fog triple.
bool IsContextWordKeptByReset(uint32_t word)
{
    return word == GFXDeviceContext::kStateVertexColor || word == GFXDeviceContext::kStateFogParameter2 ||
           word == GFXDeviceContext::kStateFogParameter3;
}

// Reset values of the requested block (the kept words' entries are unused).
uint32_t const kContextResetWords[GFXDeviceContext::kStateWordCount] = {
    0,
    GFXDeviceContext::kBlendSourceAlpha,
    GFXDeviceContext::kBlendOneMinusSourceAlpha,
    0,
    GFXDeviceContext::kCompareGreater,
    0,
    0,
    15,
    0,
    0,
    0,
    0,
    0x000000FFu,
    0,
    0,
    0,
    0,
    0,
    kContextAllOnes,
    GFXDeviceContext::kCompareAlways,
    0,
    kContextAllOnes,
    GFXDeviceContext::kStencilKeep,
    GFXDeviceContext::kStencilKeep,
    GFXDeviceContext::kStencilKeep,
    GFXDeviceContext::kShadeFlat,
    GFXDeviceContext::kCullBack,
    GFXDeviceContext::kFillSolid,
    GFXDeviceContext::kCompareLessOrEqual,
    0,
    0,
    0x3F800000u, // line width 1.0
    0,
    0,
    0x000000FFu,
    0,
    64,
    0x000000FFu,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    GFXDeviceContext::kBlendOne,
    GFXDeviceContext::kBlendZero,
    1,
    0,
    0,
    0,
    0,
};

// Indexed by StageValue; entries 0, 5, 6 and 11 have no name there. Both operations select
// argument 0 and the arguments are the previous result, so a reset stage passes its input through.
// The rest means no generated coordinates, repeat wrapping, nearest filters and an anisotropy of
// 1.
uint32_t const kContextResetStageValues[GFXDeviceContext::kStageValueCount] = {
    15, 4, 7, 7, 7, 7, 15, 4, 7, 7, 7, 7, 31, 19, 19, 23, 29, 1, 0, 0, 0, 0};

// Shared by every context and holding only pointers, so an installed table must stay alive until
// it is replaced or removed.
GFXDeviceContext::BackEnd const *aContextBackEnds[kContextMaxBackEnds] = {};

void ContextStoreConstant(GFXDeviceContext::ProgramConstant &constant, float x, float y, float z, float w)
{
    constant.aValues[0] = x;
    constant.aValues[1] = y;
    constant.aValues[2] = z;
    constant.aValues[3] = w;
}

// Widens a written range [lowest, highest) to include the index.
void ContextWidenRange(uint32_t &lowest, uint32_t &highest, uint32_t index)
{
    // Two separate tests, because the first index has to move both ends. From empty, index 5 gives
    // [5, 6), and index 2 then gives [2, 6).
    if (index < lowest)
        lowest = index;
    if (index + 1 > highest)
        highest = index + 1;
}

} // namespace

GFXDeviceContext::GFXDeviceContext()
{
    oVertexConstantMask.SetAll(false);
    oFragmentConstantMask.SetAll(false);
    // No device is attached yet, so the stage count comes out as 0 and no stage gets its defaults.
    // Call ResetStates again after SetDevice for that.
    ResetStates();
}

GFXDeviceContext::~GFXDeviceContext()
{
    // Keeps GetCurrent from returning a destroyed context. The back end is not told.
    if (pCurrent == this)
        pCurrent = nullptr;
    aDirLights.RemoveAll();
    aPntLights.RemoveAll();
}

void GFXDeviceContext::SetBackEnd(uint8_t kind, BackEnd const *backEnd)
{
    if (kind < kContextMaxBackEnds)
        aContextBackEnds[kind] = backEnd;
}

// Looks the table up on each call, so changing the driver kind redirects existing contexts at
// once. Callers must handle null.
GFXDeviceContext::BackEnd const *GFXDeviceContext::GetBackEnd()
{
    return iDriverKind < kContextMaxBackEnds ? aContextBackEnds[iDriverKind] : nullptr;
}

// Does not touch pCurrent itself; a back end reports the switch through RecordCurrent. False also
// means that the driver kind has no way to switch.
bool GFXDeviceContext::SetCurrent(GFXDeviceContext *context, bool reset)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd == nullptr || backEnd->SetCurrent == nullptr)
        return false;
    return backEnd->SetCurrent(context, reset);
}

// The cap keeps loops over the result inside aStages.
uint32_t GFXDeviceContext::GetMaxStageCount() const
{
    if (pDevice == nullptr)
        return 0;
    GFXDeviceCaps const &caps = pDevice->GetCaps();
    uint32_t units = caps.maxTextureUnits > caps.maxFragmentProgramImageUnits
                         ? caps.maxTextureUnits
                         : caps.maxFragmentProgramImageUnits;
    return units < kStageCount ? units : kStageCount;
}

// The texture kind, both matrices and the bump matrix keep their old contents.
void GFXDeviceContext::ResetStage(uint32_t stage)
{
    Stage &s = aStages[stage];
    s.pTexture = nullptr;
    memcpy(s.aValues, kContextResetStageValues, sizeof(s.aValues));
    s.iDirty = kContextAllOnes;
}

void GFXDeviceContext::ResetStates()
{
    oProjection.SetIdentity();
    oView.SetIdentity();
    oModel.SetIdentity();
    ClearBoundPrograms();
    iLinkedProgram = 0;
    iLinkedProgramParameterCount = 0;
    aLinkedProgramTables[0] = aLinkedProgramTables[1] = aLinkedProgramTables[2] = nullptr;
    iVertexSecondIndexLowest = iVertexRegisterLowest = iFragmentRegisterLowest = kContextNoneWritten;
    iVertexSecondIndexHighest = iVertexRegisterHighest = iFragmentRegisterHighest = 0;
    oVertexConstantMask.SetAll(false);
    oFragmentConstantMask.SetAll(false);
    iStageCount = GetMaxStageCount();
    SetInstancing(nullptr, nullptr, 0);
    ClearStreams();
    for (uint32_t i = 0; i < kStateWordCount; ++i)
        if (!IsContextWordKeptByReset(i))
            aRequested[i] = kContextResetWords[i];
    // Marks every word, including those the reset kept, so the next flush applies them even where
    // they equal the applied block. The applied block is left as it was.
    iDirtyMask1 = iDirtyMask2 = kContextAllOnes;
    for (uint32_t stage = 0; stage < iStageCount; ++stage)
        ResetStage(stage);
    memset(aScratch, 0, sizeof(aScratch));
    aDirLights.RemoveAll(false);
    aPntLights.RemoveAll(false);
}

void GFXDeviceContext::FlushStates()
{
    BackEnd const *backEnd = GetBackEnd();
    // Runs before the copy because the back end needs the dirty masks and may compare against the
    // old applied words. Without a back end the words still count as applied. Stage dirty bits are
    // not cleared here.
    if (backEnd != nullptr && backEnd->FlushStates != nullptr)
        backEnd->FlushStates(*this);
    memcpy(aApplied, aRequested, sizeof(aApplied));
    iDirtyMask1 = iDirtyMask2 = 0;
}

void GFXDeviceContext::SetState(StateWord word, uint32_t value)
{
    aRequested[word] = value;
    // The requested word is stored first so that going back to the applied value takes effect. The
    // bit is not cleared in that case: after a reset it may be set on purpose for an equal value,
    // and an extra apply costs little.
    if (value == aApplied[word])
        return;
    if (word < kContextRequestedWordsPerMask)
        iDirtyMask1 |= 1u << word;
    else
        iDirtyMask2 |= 1u << (word - kContextRequestedWordsPerMask);
}

// Compares bit patterns, so 0.0 and -0.0 count as different values.
void GFXDeviceContext::SetStateFloat(StateWord word, float value) { SetState(word, ContextFloatBits(value)); }

bool GFXDeviceContext::IsStateDirty(StateWord word) const
{
    if (word < kContextRequestedWordsPerMask)
        return (iDirtyMask1 >> word) & 1u;
    return (iDirtyMask2 >> (word - kContextRequestedWordsPerMask)) & 1u;
}

void GFXDeviceContext::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    SetState(kStateViewportX, x);
    SetState(kStateViewportY, y);
    SetState(kStateViewportWidth, width);
    SetState(kStateViewportHeight, height);
}

void GFXDeviceContext::SetScissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    SetState(kStateScissorX, x);
    SetState(kStateScissorY, y);
    SetState(kStateScissorWidth, width);
    SetState(kStateScissorHeight, height);
}

// The kind indexes the table in BlendMode order, and an unknown kind changes nothing. Only the two
// colour factors are set; the blending switch and the separate alpha factors stay as they are.
void GFXDeviceContext::SetBlendMode(uint32_t kind)
{
    static uint32_t const kFactors[][2] = {{kBlendSourceAlpha, kBlendOneMinusSourceAlpha},
                                           {kBlendZero, kBlendSourceColor},
                                           {kBlendSourceAlpha, kBlendOne}};
    if (kind >= sizeof(kFactors) / sizeof(kFactors[0]))
        return;
    SetState(kStateBlendSourceColor, kFactors[kind][0]);
    SetState(kStateBlendDestinationColor, kFactors[kind][1]);
}

// Only ever raises the count, since back ends apply just the stages below it. Using stage 3 with a
// count of 2 makes it 4.
void GFXDeviceContext::RaiseStageCount(uint32_t stage)
{
    if (iStageCount < stage + 1)
        iStageCount = stage + 1;
}

void GFXDeviceContext::SetTexture(uint32_t stage, GFXHandle const *handles, uint8_t kind)
{
    Stage &s = aStages[stage];
    // Compares the address of the handles, not their contents, and returns before the kind is
    // stored. A new binding sets no bit in the stage's dirty mask.
    if (s.pTexture == handles)
        return;
    s.pTexture = handles;
    s.iTextureKind = kind;
    RaiseStageCount(stage);
}

// Neither marks the stage dirty nor raises the stage count.
void GFXDeviceContext::SetTextureMatrix(uint32_t stage, Matrix44 const &matrix)
{
    aStages[stage].oTextureMatrix = matrix;
}

void GFXDeviceContext::SetTexGenPlanes(uint32_t stage, Matrix44 const &planes)
{
    aStages[stage].oTexGenPlanes = planes;
}

void GFXDeviceContext::SetTextureStageState(uint32_t stage, uint32_t index, uint32_t value)
{
    Stage &s = aStages[stage];
    // A stage has no applied copy, so the test is against the last value set. Changing a value and
    // changing it back therefore still leaves its bit dirty.
    if (s.aValues[index] == value)
        return;
    s.aValues[index] = value;
    s.iDirty |= 1u << index;
    RaiseStageCount(stage);
}

void GFXDeviceContext::SetVertexProgramConstant(uint32_t reg, uint8_t secondIndex, float x, float y, float z,
                                                float w)
{
    // Replaced before anything is stored so that the array, the range and the mask agree on the
    // slot. With the flag on, register 12 with second index 3 lands in slot 3 and widens the range
    // to include [3, 4). The slot must be below kProgramConstantCount.
    if (pDevice != nullptr && pDevice->GetCaps().programConstantsBySecondIndex)
        reg = secondIndex;
    ContextStoreConstant(aVertexConstants[reg], x, y, z, w);
    aVertexSecondIndices[reg] = secondIndex;
    ContextWidenRange(iVertexRegisterLowest, iVertexRegisterHighest, reg);
    ContextWidenRange(iVertexSecondIndexLowest, iVertexSecondIndexHighest, secondIndex);
    oVertexConstantMask.Set(reg, true);
}

// Works like the vertex version but tracks no range of second indices.
void GFXDeviceContext::SetFragmentProgramConstant(uint32_t reg, uint8_t secondIndex, float x, float y,
                                                  float z, float w)
{
    if (pDevice != nullptr && pDevice->GetCaps().programConstantsBySecondIndex)
        reg = secondIndex;
    ContextStoreConstant(aFragmentConstants[reg], x, y, z, w);
    aFragmentSecondIndices[reg] = secondIndex;
    ContextWidenRange(iFragmentRegisterLowest, iFragmentRegisterHighest, reg);
    oFragmentConstantMask.Set(reg, true);
}

bool GFXDeviceContext::Clear(bool color, bool depth, bool stencil, GFXColor clearColor, bool red, bool green,
                             bool blue, bool alpha)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd == nullptr || backEnd->Clear == nullptr)
        return false;
    return backEnd->Clear(*this, color, depth, stencil, clearColor, red, green, blue, alpha);
}

// Returns true only when a scene was open and is now closed. Without a back end entry the flag
// stays set and the result is false.
bool GFXDeviceContext::EndScene()
{
    if (!IsInScene())
        return false;
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd != nullptr && backEnd->EndScene != nullptr && backEnd->EndScene(*this))
        SetInScene(false);
    return !IsInScene();
}

void GFXDeviceContext::Flush(bool finish)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd != nullptr && backEnd->Flush != nullptr)
        backEnd->Flush(*this, finish);
}

// Does not call FlushStates itself, so pending words are still only requested when the back end
// gets the draw.
void GFXDeviceContext::DrawIndexedPrimitives(uint32_t mode, uint32_t start, uint32_t count, uint8_t indexSize,
                                             GFXHandle indexBuffer, uint32_t min, uint32_t max)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd != nullptr && backEnd->DrawIndexedPrimitives != nullptr)
        backEnd->DrawIndexedPrimitives(*this, mode, start, count, indexSize, indexBuffer, min, max);
}

void GFXDeviceContext::DrawIndexedPrimitivesFromMemory(uint32_t mode, void const *indices, uint32_t count,
                                                       uint8_t indexSize, uint32_t min, uint32_t max)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd != nullptr && backEnd->DrawIndexedPrimitivesFromMemory != nullptr)
        backEnd->DrawIndexedPrimitivesFromMemory(*this, mode, indices, count, indexSize, min, max);
}

void GFXDeviceContext::DrawPrimitives(uint32_t mode, uint32_t first, uint32_t count)
{
    BackEnd const *backEnd = GetBackEnd();
    if (backEnd != nullptr && backEnd->DrawPrimitives != nullptr)
        backEnd->DrawPrimitives(*this, mode, first, count);
}

void GFXDeviceContext::SetStream(uint32_t slot, void const *pointer, GFXHandle buffer, uint32_t offset,
                                 uint32_t stride, bool mainSource)
{
    if (slot >= kStreamSlotCount)
        return;
    Stream &stream = aStreams[slot];
    // A buffer takes precedence: when both are given, the pointer is dropped.
    stream.pPointer = buffer != 0 ? nullptr : pointer;
    stream.hBuffer = buffer;
    stream.iStride = stride;
    stream.iOffset = offset;
    // The casts undo the promotion to int; nine slots fit in 16 bits, and slot 3 is 0x0008.
    uint16_t const bit = uint16_t(1u << slot);
    if (pointer != nullptr || buffer != 0)
        iStreamEnableMask |= bit;
    else
        iStreamEnableMask &= uint16_t(~bit);
    if (mainSource)
        iStreamMainSourceMask |= bit;
    else
        iStreamMainSourceMask &= uint16_t(~bit);
}

void GFXDeviceContext::ClearStreams()
{
    memset(aStreams, 0, sizeof(aStreams));
    iStreamEnableMask = 0;
    iStreamMainSourceMask = 0;
    iStreamBaseOffset = 0;
}

// Empties the ranges and the mask only; the constant values stay readable.
void GFXDeviceContext::ForgetWrittenVertexConstants()
{
    iVertexSecondIndexLowest = iVertexRegisterLowest = kContextNoneWritten;
    iVertexSecondIndexHighest = iVertexRegisterHighest = 0;
    oVertexConstantMask.SetAll(false);
}

void GFXDeviceContext::ForgetWrittenFragmentConstants()
{
    iFragmentRegisterLowest = kContextNoneWritten;
    iFragmentRegisterHighest = 0;
    oFragmentConstantMask.SetAll(false);
}

void GFXDeviceContext::SetInScene(bool inScene)
{
    iSceneFlags = inScene ? (iSceneFlags | kSceneFlagInScene) : (iSceneFlags & ~kSceneFlagInScene);
}

// Leaves the linked program alone; ResetStates clears that one separately.
void GFXDeviceContext::ClearBoundPrograms()
{
    iVertexProgram = 0;
    pVertexProgramCode = nullptr;
    iVertexProgramCodeLength = 0;
    iFragmentProgram = 0;
    pFragmentProgramCode = nullptr;
    iFragmentProgramWord = 0;
}

} // namespace Tovarin::EngineCore
