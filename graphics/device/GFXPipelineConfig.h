#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The vertex pipeline configuration of one draw: one byte per field, filled
// for every pass and packed into the generic vertex program identifier.
struct GFXVPUConfig
{
    static constexpr uint32_t kByteCount = 32;

    uint8_t aBytes[kByteCount] = {};

    uint8_t &operator[](uint32_t i) { return aBytes[i]; }
    uint8_t operator[](uint32_t i) const { return aBytes[i]; }
};

// The fragment pipeline configuration of one draw: bytes 0 to 31, the
// effect and normal-map intensities, and byte 40 (which sits right after the
// two floats, so every byte keeps its number as its offset).
struct GFXFPUConfig
{
    static constexpr uint32_t kByteCount = 32;
    static constexpr uint32_t kAmbientOcclusionByte = 40;

    uint8_t aBytes[kByteCount] = {};
    float fEffectIntensity = 0.0f;
    float fNormalMapIntensity = 0.0f;
    uint8_t iAmbientOcclusion = 0;

    uint8_t &operator[](uint32_t i) { return i == kAmbientOcclusionByte ? iAmbientOcclusion : aBytes[i]; }
    uint8_t operator[](uint32_t i) const
    {
        return i == kAmbientOcclusionByte ? iAmbientOcclusion : aBytes[i];
    }
};

// Where one configuration byte lives in a generic program identifier. The
// builders and the program text generators read the same tables, so a field
// always means to the text what the builder put there.
struct GFXProgramIDField
{
    uint8_t iByte;
    uint8_t iShift;
    uint8_t iWidth;
};

struct GFXGenericProgramID
{
    static constexpr uint32_t kVertexFieldCount = 27;
    static constexpr uint32_t kFragmentFieldCount = 33;

    static GFXProgramIDField const aVertexFields[kVertexFieldCount];
    static GFXProgramIDField const aFragmentFields[kFragmentFieldCount];

    // Each byte shifted to its place and OR-ed in, unmasked: every value the
    // configuration holds fits its width.
    static uint64_t PackVertex(GFXVPUConfig const &config);
    static uint64_t PackFragment(GFXFPUConfig const &config);
    // The configuration an identifier names, each field read at its width.
    static GFXVPUConfig UnpackVertex(uint64_t id);
    static GFXFPUConfig UnpackFragment(uint64_t id);
};

} // namespace Tovarin::EngineCore
