#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The constants every HLSL special fragment text declares, at the
// registers of the common convention (custom k at c(5 + k)).
#define GFX_SPECIAL_FP_HLSL_CUSTOMS                                                                          \
    "float4 uFPAlphaParams : register(c2);\n"                                                                \
    "float4 uFPCustom0 : register(c5);\n"                                                                    \
    "float4 uFPCustom1 : register(c6);\n"                                                                    \
    "float4 uFPCustom2 : register(c7);\n"                                                                    \
    "float4 uFPCustom3 : register(c8);\n"                                                                    \
    "float4 uFPCustom4 : register(c9);\n"                                                                    \
    "float4 uFPCustom5 : register(c10);\n"                                                                   \
    "float4 uFPCustom6 : register(c11);\n"                                                                   \
    "float4 uFPCustom7 : register(c12);\n"                                                                   \
    "float4 uFPCustom8 : register(c13);\n"                                                                   \
    "float4 uFPCustom9 : register(c14);\n"

namespace Tovarin::EngineCore {

struct GFXDeviceCaps;

// The special fragment programs, one record per program number, as the
// texts' generators of the graphics device read them.
struct GFXSpecialFragmentForm
{
    // What a device must offer for an ARB text.
    enum Need : uint8_t
    {
        kNeedNothing = 0,
        kNeedRectangle = 1,
        kNeed3D = 2,
        // 128 ALU and 16 texture instructions, OpenGL 1.4.
        kNeedLimits = 4,
        // At least 9 texture instructions.
        kNeedTexture9 = 8
    };
    // Which identifier variants have an ARB text: bit k for the variant
    // bits k << 16 (0 bare, 1 unit 0 rectangle, 2 unit 1, 3 both).
    enum Variant : uint8_t
    {
        kBare = 1,
        kRect0 = 2,
        kRect1 = 4,
        kRectBoth = 8,
        kBareAndRect0 = kBare | kRect0,
        kAnyVariant = kBare | kRect0 | kRect1 | kRectBoth
    };

    uint8_t iVariants = 0;
    uint8_t iBareNeeds = kNeedNothing;
    uint8_t iRectNeeds = kNeedNothing;
    // ARB text pattern: "@0" and "@1" stand for the target of texture unit
    // 0 and 1 (RECT or 2D); a line that begins with "?0" ("?1") is kept
    // only when that unit is a rectangle, "!0" ("!1") only when it is not.
    std::string sArb;
    std::string sHlsl;
};

// Highest special fragment program number.
constexpr uint32_t kGFXSpecialFragmentLastNumber = 101;

// Fill the records of the programs of each family (index = number).
void GFXSpecialFragmentAddFullScreen(std::vector<GFXSpecialFragmentForm> &forms);
void GFXSpecialFragmentAddShadowReceivers(std::vector<GFXSpecialFragmentForm> &forms);
void GFXSpecialFragmentAddScene(std::vector<GFXSpecialFragmentForm> &forms);

// The HLSL text of the programs that draw magenta on every pixel.
extern char const *const kGFXSpecialFragmentMagentaHLSL;

// Whether the device meets the limits the longer ARB texts need.
bool GFXSpecialFragmentHasLimits(GFXDeviceCaps const &caps);

// Writes the ambient-occlusion program of `samples` samples (8 to 32) into
// `text`; false, with nothing written, when the device cannot run it.
bool GFXSpecialFragmentAmbientOcclusion(GFXDeviceCaps const &caps, uint32_t samples, std::string &text);

} // namespace Tovarin::EngineCore
