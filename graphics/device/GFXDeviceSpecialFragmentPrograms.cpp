/*
 * Turns a program id into the source text of a fixed fragment program, in ARB assembly or HLSL. A
 * table indexed by program number is built on first use; the ARB path checks the variant and the
 * device's capabilities against the record, then expands its pattern into sProgramText, which the
 * next expansion overwrites. The HLSL path returns the table's own text. For a table program, an
 * empty string means there is no such text, and null that the device's capabilities fall short.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXSpecialFragmentPrograms.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore {

char const *const kGFXSpecialFragmentMagentaHLSL = "float4 main() : COLOR0\n"
                                                   "{\n"
                                                   "    return float4(1.0, 0.0, 1.0, 1.0);\n"
                                                   "}\n";

bool GFXSpecialFragmentHasLimits(GFXDeviceCaps const &caps)
{
    return caps.maxFragmentProgramAluInstructions >= 128 && caps.maxFragmentProgramTexInstructions >= 16 &&
           caps.apiVersion >= 14;
}

namespace {

// Bits 16 and 17: bit 16 says unit 0 is a rectangle texture, bit 17 that unit 1 is. Id 0x10003 is
// program 3 with a rectangle on unit 0.
constexpr uint64_t kSpecialFPVariantBits = 0x30000;

// The records of every program number, made once.
std::vector<GFXSpecialFragmentForm> const &SpecialFPForms()
{
    static std::vector<GFXSpecialFragmentForm> const forms = [] {
        // Sized before the fillers run, since they assign by index; a number that none of them
        // sets keeps empty texts.
        std::vector<GFXSpecialFragmentForm> all(kGFXSpecialFragmentLastNumber + 1);
        GFXSpecialFragmentAddFullScreen(all);
        GFXSpecialFragmentAddShadowReceivers(all);
        GFXSpecialFragmentAddScene(all);
        return all;
    }();
    return forms;
}

bool SpecialFPMeets(GFXDeviceCaps const &caps, uint8_t needs)
{
    if ((needs & GFXSpecialFragmentForm::kNeedRectangle) && !caps.rectangleTextures)
        return false;
    if ((needs & GFXSpecialFragmentForm::kNeed3D) && !caps.volumeTextures)
        return false;
    if ((needs & GFXSpecialFragmentForm::kNeedLimits) && !GFXSpecialFragmentHasLimits(caps))
        return false;
    if ((needs & GFXSpecialFragmentForm::kNeedTexture9) && caps.maxFragmentProgramTexInstructions < 9)
        return false;
    return true;
}

// Writes a pattern out for the texture targets of units 0 and 1.
void SpecialFPExpand(std::string const &pattern, bool rect0, bool rect1, std::string &out)
{
    out.clear();
    size_t at = 0;
    while (at < pattern.size()) {
        size_t end = pattern.find('\n', at);
        end = end == std::string::npos ? pattern.size() : end + 1;
        size_t from = at;
        bool keep = true;
        if (end - at >= 2 && (pattern[at] == '?' || pattern[at] == '!') &&
            (pattern[at + 1] == '0' || pattern[at + 1] == '1')) {
            // ?0 keeps a line when unit 0 is a rectangle, !0 when it isn't; the two marker
            // characters are dropped from the output.
            bool const rect = pattern[at + 1] == '0' ? rect0 : rect1;
            keep = pattern[at] == '?' ? rect : !rect;
            from = at + 2;
        }
        if (keep) {
            for (size_t i = from; i < end; ++i) {
                // @0 becomes RECT or 2D by unit 0's target, and the digit is skipped with it.
                if (pattern[i] == '@' && i + 1 < end && (pattern[i + 1] == '0' || pattern[i + 1] == '1')) {
                    out += (pattern[i + 1] == '0' ? rect0 : rect1) ? "RECT" : "2D";
                    ++i;
                } else {
                    out += pattern[i];
                }
            }
        }
        at = end;
    }
}

} // namespace

char const *GFXDevice::GenSpecialFragmentProgramString_ARBFP(uint64_t id)
{
    if ((id >> 16) > 3)
        return "";
    uint32_t const number = uint32_t(id & 0xffff);
    uint32_t const variant = uint32_t((id & kSpecialFPVariantBits) >> 16);
    if (number > kGFXSpecialFragmentLastNumber)
        return "";
    bool const ambientOcclusion = number == 35 || number == 73 || number == 74 || number == 75;
    // These have no bare form, so the answer tells whether the device meets the limits: empty if
    // so, null if not.
    if (variant == 0 && (ambientOcclusion || number == 37))
        return GFXSpecialFragmentHasLimits(oCaps) ? "" : nullptr;
    if (ambientOcclusion) {
        if (variant != 1)
            return "";
        uint32_t const samples = number == 35 ? 8 : number == 73 ? 16 : number == 74 ? 24 : 32;
        return GFXSpecialFragmentAmbientOcclusion(oCaps, samples, sProgramText) ? sProgramText.c_str()
                                                                                : nullptr;
    }
    // The bare lens warp is a lone END, which no driver takes.
    if (number == 101 && variant == 0)
        return "END";
    GFXSpecialFragmentForm const &form = SpecialFPForms()[number];
    if ((form.iVariants & (1u << variant)) == 0 || form.sArb.empty())
        return "";
    // Checked before expanding, so sProgramText keeps its earlier text when this returns null.
    if (!SpecialFPMeets(oCaps, variant == 0 ? form.iBareNeeds : form.iRectNeeds))
        return nullptr;
    SpecialFPExpand(form.sArb, (variant & 1) != 0, (variant & 2) != 0, sProgramText);
    return sProgramText.c_str();
}

char const *GFXDevice::GenSpecialFragmentProgramString_HLSL(uint64_t id)
{
    // The id is the plain number here: HLSL text has no texture-target variants, so no bits are
    // masked off.
    if (id > kGFXSpecialFragmentLastNumber)
        return "";
    return SpecialFPForms()[size_t(id)].sHlsl.c_str();
}

} // namespace Tovarin::EngineCore
