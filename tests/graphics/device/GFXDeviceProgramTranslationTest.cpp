/*
 * Feeds ARB assembly texts to GFXDevice::TranslateProgramString_ARB_to_HLSL and compares the HLSL
 * that comes back, or the warning logged when a text is refused. The table-driven tests wrap a
 * statement in a program header and END, translate it with a chosen identifier, and cut out the
 * part under test: the body, the parameter list of main or the leading declarations. A fixture
 * records log lines around each of these tests, so a test can demand silence or one exact warning.
 * The closing test works without the fixture: it sets capabilities on a device, has it generate
 * programs over a range of identifiers, translates each distinct text and hands the results to a
 * compile check.
 */
#include "HLSLCompileTestSupport.h"
#include "LogLineRecorder.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXPipelineConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceProgramTranslationTests {

using DeviceTest::HLSLTexts;
using TestSupport::LogLine;
using TestSupport::LogLineRecorder;

// The translator's result is copied into a std::string, so a test owns its text and can search and
// cut it. Building a std::string needs a non-null pointer, so this relies on a refusal being
// returned as "". A null program cannot pass through here either, because the parameter is a
// std::string; the refusal test calls the translator directly for that case.
std::string Translate(uint64_t id, std::string const &text)
{
    return GFXDevice::TranslateProgramString_ARB_to_HLSL(id, text.c_str());
}

// The statements of the body of main, between "{" and "}".
std::string Body(std::string const &hlsl)
{
    // The declarations above main contain no brace, since constants are written with half4( ... ),
    // so the first brace followed by a newline opens the body.
    size_t const open = hlsl.find("{\n");
    size_t const close = hlsl.rfind("}\n");
    // A refused program gives "", which has no braces and yields "<no body>". That differs from
    // the "" of a program with an empty body, so a row that expects no statements cannot pass on a
    // refusal.
    if (open == std::string::npos || close == std::string::npos)
        return "<no body>";
    // Skips the brace and its newline, then stops before the closing brace. In "{\nhalf4 r0;\n}\n"
    // open is 0 and close is 12, so 10 characters from position 2 are returned: "half4 r0;\n". For
    // "{\n}\n" the length is 2 - 0 - 2 = 0.
    return hlsl.substr(open + 2, close - open - 2);
}

// The parameter list of main.
std::string Parameters(std::string const &hlsl)
{
    // The search includes the opening parenthesis, so the text returned starts directly at the
    // first parameter.
    size_t const open = hlsl.find("void main(");
    if (open == std::string::npos)
        return "<no main>";
    size_t const from = open + std::string("void main(").size();
    // The first closing parenthesis ends the list, which holds as long as no parameter contains
    // parentheses itself. Semantics here are written as plain words such as TEXCOORD2, so none do.
    return hlsl.substr(from, hlsl.find(')', from) - from);
}

// Brackets each test with the recorder, which is reached through static calls and is therefore
// shared state. GoogleTest runs TearDown even after a fatal assertion has left the test body, so
// recording stops on that path too. Lines gathered within one test stay until that test clears
// them.
class ProgramTranslationTest : public ::testing::Test
{
protected:
    void SetUp() override { LogLineRecorder::Start(); }
    void TearDown() override { LogLineRecorder::Stop(); }
};

// Whole programs, output worked out by hand from the rewriting rules.
TEST_F(ProgramTranslationTest, WholeProgramsGiveTheirExactText)
{
    struct Case
    {
        // Printed when the comparison fails, because the program texts alone do not show which
        // variation was meant.
        char const *sWhy;
        // The program identifier. The same ARB text can translate differently under another
        // identifier, which is why two of the texts below appear twice.
        uint64_t iId;
        char const *sArb;
        char const *sHlsl;
    };
    // Declares no OUTPUT for the position, so main must gain "out float4 oPosition" by itself. The
    // last MOV writes two components from a source without a swizzle, which must come out as
    // aPosition.xy.
    char const *const vertex = "!!ARBvp1.0\n"
                               "ATTRIB aPosition = vertex.position;\n"
                               "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                               "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                               "TEMP r0;\n"
                               "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                               "MOV r0.xy, aPosition;\n"
                               "END\n";
    // The two parameters take different paths: numbers in braces become a static const, while
    // program.local[1] becomes a uniform. Its register c6 follows from the name uFPCustom1 (c5
    // plus 1), not from the local index. The OPTION line must leave no trace, and the texture
    // coordinate, never declared in the source, must become an input of main.
    char const *const fragment = "!!ARBfp1.0\n"
                                 "OPTION ARB_precision_hint_fastest;\n"
                                 "PARAM uFPConstant0 = { 0.299, 0.587, 0.114, 1.0 };\n"
                                 "PARAM uFPCustom1 = program.local[1];\n"
                                 "TEMP t0; TEMP t1;\n"
                                 "TEX t0, fragment.texcoord[0], texture[0], RECT;\n"
                                 "LRP t1, uFPCustom1.w, t0, t1;\n"
                                 "SLT t0, t1, uFPConstant0;\n"
                                 "MOV result.color, t0;\n"
                                 "END\n";
    // The inputs appear as fog, color, coordinate 1, coordinate 4, yet main must list color,
    // coordinate 4, fog, coordinate 1. The outputs are reordered as well: oColor1 is written first
    // but follows oColor in the list. The fog coordinate is a scalar in the result, so vFogCoord.x
    // must lose its swizzle.
    char const *const reordered = "!!ARBfp1.0\n"
                                  "ATTRIB vFogCoord = fragment.fogcoord;\n"
                                  "ATTRIB vColor = fragment.color.primary;\n"
                                  "TEMP rBaseUV;\n"
                                  "MOV rBaseUV, fragment.texcoord[1];\n"
                                  "TEX result.color[1], fragment.texcoord[4], texture[1], 2D;\n"
                                  "MUL_SAT result.color.rgb, vColor, vFogCoord.x;\n"
                                  "END\n";
    // Declares the position itself, so no second oPosition may be added, and the declared one is
    // half4 where the automatic one is float4. The fog output is declared after the coordinate but
    // must precede it in main.
    char const *const outputs = "!!ARBvp1.0\n"
                                "ATTRIB aPosition = vertex.position;\n"
                                "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                                "OUTPUT vTexCoord2 = result.texcoord[2];\n"
                                "OUTPUT vFogCoord = result.fogcoord;\n"
                                "OUTPUT oPosition = result.position;\n"
                                "TEMP rBaseUV;\n"
                                "MOV rBaseUV, aTexCoord0;\n"
                                "MOV vTexCoord2, rBaseUV;\n"
                                "MOV vFogCoord, aPosition.z;\n"
                                "END\n";
    // The rows that repeat a text isolate the effect of the identifier. With bit 20 set, the
    // fragment coordinates and rBaseUV grow from half2 to half4, and the MOV between them no
    // longer needs .xy, while tex2D still receives .xy. For the vertex text the identifier 3 << 15
    // = 0x18000 does the same to vTexCoord2 and rBaseUV.
    Case const cases[] = {
        {"vertex program without outputs", 0, vertex,
         "uniform float4 uVPModelViewProjRow0 :register(c7);\n"
         "uniform float4 uVPModelViewProjRow1 :register(c8);\n"
         "[optimizeAutoZ(true)]\n"
         "void main(float4 aPosition : POSITION, out float4 oPosition : POSITION)\n"
         "{\n"
         "half4 r0;\n"
         "oPosition.x = dot(uVPModelViewProjRow0, aPosition);\n"
         "r0.xy = aPosition.xy;\n"
         "}\n"},
        {"fragment program with a constant and a rectangle texture", 0, fragment,
         "static const half4 uFPConstant0 = half4( 0.299, 0.587, 0.114, 1.0 );\n"
         "uniform half4 uFPCustom1 :register(c6);\n"
         "uniform samplerRECT uFPTexture0 :register(s0);\n"
         "[removeUnusedInputs]\n"
         "void main(half2 vTexCoord0 : TEXCOORD0, out half4 oColor : COLOR0)\n"
         "{\n"
         "half4 t0;\n"
         "half4 t1;\n"
         "t0 = texRECT(uFPTexture0, vTexCoord0.xy);\n"
         "t1 = lerp(t1, t0, uFPCustom1.w);\n"
         "t0 = (t1<uFPConstant0)?1.0:0.0;\n"
         "oColor = t0;\n"
         "}\n"},
        {"fragment parameters reordered, narrow coordinates", 0, reordered,
         "uniform sampler2D uFPTexture1 :register(s1);\n"
         "[removeUnusedInputs]\n"
         "void main(half4 vColor : COLOR0, half2 vTexCoord4 : TEXCOORD4, float vFogCoord : FOG, "
         "half2 vTexCoord1 : TEXCOORD1, out half4 oColor : COLOR0, out half4 oColor1 : COLOR1)\n"
         "{\n"
         "half2 rBaseUV;\n"
         "rBaseUV = vTexCoord1.xy;\n"
         "oColor1 = tex2D(uFPTexture1, vTexCoord4.xy);\n"
         "oColor.rgb = min(vColor * vFogCoord, 1.0);\n"
         "}\n"},
        {"fragment parameters reordered, wide coordinates by bit 20", uint64_t(1) << 20, reordered,
         "uniform sampler2D uFPTexture1 :register(s1);\n"
         "[removeUnusedInputs]\n"
         "void main(half4 vColor : COLOR0, half4 vTexCoord4 : TEXCOORD4, float vFogCoord : FOG, "
         "half4 vTexCoord1 : TEXCOORD1, out half4 oColor : COLOR0, out half4 oColor1 : COLOR1)\n"
         "{\n"
         "half4 rBaseUV;\n"
         "rBaseUV = vTexCoord1;\n"
         "oColor1 = tex2D(uFPTexture1, vTexCoord4.xy);\n"
         "oColor.rgb = min(vColor * vFogCoord, 1.0);\n"
         "}\n"},
        {"vertex outputs, narrow coordinates", 0, outputs,
         "[optimizeAutoZ(true)]\n"
         "void main(float4 aPosition : POSITION, half2 aTexCoord0 : TEXCOORD0, out half vFogCoord : FOG, "
         "out half2 vTexCoord2 : TEXCOORD2, out half4 oPosition : POSITION)\n"
         "{\n"
         "half2 rBaseUV;\n"
         "rBaseUV = aTexCoord0.xy;\n"
         "vTexCoord2 = rBaseUV.xy;\n"
         "vFogCoord = aPosition.z;\n"
         "}\n"},
        {"vertex outputs, unit 2 generated in mode 3", uint64_t(3) << 15, outputs,
         "[optimizeAutoZ(true)]\n"
         "void main(float4 aPosition : POSITION, half2 aTexCoord0 : TEXCOORD0, out half vFogCoord : FOG, "
         "out half4 vTexCoord2 : TEXCOORD2, out half4 oPosition : POSITION)\n"
         "{\n"
         "half4 rBaseUV;\n"
         "rBaseUV = aTexCoord0;\n"
         "vTexCoord2 = rBaseUV;\n"
         "vFogCoord = aPosition.z;\n"
         "}\n"},
    };
    // Compares the entire text, so a change in line order, spacing or attributes such as
    // [removeUnusedInputs] shows up here even when the program would mean the same.
    for (Case const &c : cases)
        EXPECT_EQ(Translate(c.iId, c.sArb), c.sHlsl) << c.sWhy;
    // Checked once after the loop: the recorder has collected the lines of every case, and a
    // program that translates must log nothing.
    EXPECT_TRUE(LogLineRecorder::Lines().empty());
}

// The wide flag: fragment bits 20 and 31; vertex 2-bit fields at bits 9,
// 12, 15 and 18 equal to 3 (other values of those fields stay narrow).
TEST_F(ProgramTranslationTest, WideCoordinatesFollowTheIdentifier)
{
    struct Case
    {
        bool bFragment;
        uint64_t iId;
        // Whether rBaseUV is expected as half4 (true) or half2 (false).
        bool bWide;
    };
    // Each bit that matters is tested beside neighbours that do not. For vertex programs, 3 << 10
    // sets bits 10 and 11: the field at bit 9 then holds 2, not 3, so coordinates stay narrow. 3
    // << 20 lies above the field at bit 18, which ends at bit 19, and also shows that bit 20 has
    // no effect outside fragment programs. The last row puts 2 in one field and 1 in another,
    // which must not combine into a 3.
    Case const cases[] = {
        {true, 0, false},
        {true, uint64_t(1) << 20, true},
        {true, uint64_t(1) << 31, true},
        {true, uint64_t(1) << 19, false},
        {true, uint64_t(1) << 21, false},
        {true, uint64_t(1) << 32, false},
        {false, uint64_t(3) << 9, true},
        {false, uint64_t(3) << 12, true},
        {false, uint64_t(3) << 15, true},
        {false, uint64_t(3) << 18, true},
        {false, uint64_t(2) << 9, false},
        {false, uint64_t(1) << 18, false},
        {false, uint64_t(3) << 10, false},
        {false, uint64_t(3) << 20, false},
        {false, (uint64_t(2) << 12) | (uint64_t(1) << 15), false},
    };
    for (Case const &c : cases) {
        // A lone TEMP named rBaseUV is enough to see the flag, because its declared type depends
        // on the width while an ordinary temporary is half4 either way.
        std::string const text =
            std::string(c.bFragment ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n") + "TEMP rBaseUV;\nEND\n";
        std::string const expected = c.bWide ? "half4 rBaseUV;\n" : "half2 rBaseUV;\n";
        // The identifier is printed in hexadecimal so that the bit at fault can be read off the
        // failure message.
        EXPECT_EQ(Body(Translate(c.iId, text)), expected) << c.bFragment << " " << std::hex << c.iId;
    }
}

// One statement of the body per instruction, from the template table, with
// the swizzle completion and the operand renaming.
TEST_F(ProgramTranslationTest, InstructionsBecomeTheirStatements)
{
    // A row holds one bare ARB statement and one bare HLSL statement; the loop below adds the
    // header, the terminators and END to them.
    struct Case
    {
        // Selects the header, and with it the stage whose renaming rules apply: result.color is
        // renamed in fragment rows and result.position in vertex rows.
        bool bFragment;
        char const *sArb;
        // Written without its semicolon. An empty string stands for a statement that must leave
        // the body empty, not for an unchecked row.
        char const *sHlsl;
    };
    // Some templates reorder operands. LRP d, a, b, c means a*b + (1-a)*c, and HLSL's lerp(x, y,
    // s) moves from x to y, so the arguments come out as c, b, a. SGE tests r1 >= r2, and step(y,
    // x) gives 1 when x >= y, hence step(r2, r1). DP3 must add .xyz to a source without a swizzle,
    // because dot takes its length from its arguments. Near misses matter as much as matches:
    // vTexCoord8 and texcoord[8] lie outside units 0 to 7 and stay untouched, and -uFPConstant1.w
    // keeps its name where uFPConstant1.x becomes 2.0f.
    Case const cases[] = {
        // Templates.
        {true, "MOV_SAT r0, r1", "r0 = clamp(r1, 0.0, 1.0)"},
        {true, "ADD r0, r1, -r2.x", "r0 = r1 + -r2.x"},
        {true, "ADD_SAT r0, r1, r2", "r0 = min(r1 + r2, 1.0)"},
        {true, "SUB r0, r1, r2", "r0 = r1 - r2"},
        {true, "SUB_SAT r0, r1, r2", "r0 = clamp(r1 - r2, 0.0, 1.0)"},
        {true, "MUL r0, r1, r2", "r0 = r1 * r2"},
        {true, "MUL_SAT r0, r1, r2", "r0 = min(r1 * r2, 1.0)"},
        {true, "MAD r0, r1, r2, r3", "r0 = r1 * r2 + r3"},
        {true, "MAD_SAT r0, r1, r2, r3", "r0 = min(r1 * r2 + r3, 1.0)"},
        {true, "DP3 r0.w, r1, r2", "r0.w = dot(r1.xyz, r2.xyz)"},
        {true, "DP3 r0.w, r1.xyzw, r2", "r0.w = dot(r1.xyzw, r2.xyz)"},
        {true, "DP3_SAT r0, r1, r2", "r0 = max(dot(r1.xyz, r2.xyz), 0.0)"},
        {true, "DP4 r0.x, r1, r2", "r0.x = dot(r1, r2)"},
        {true, "DP4_SAT r0, r1, r2", "r0 = clamp(dot(r1, r2), 0.0, 1.0)"},
        {true, "ABS r0, r1", "r0 = abs(r1)"},
        {true, "ABS_SAT r0, r1", "r0 = clamp(abs(r1), 0.0, 1.0)"},
        {true, "MAX r0, r1, r2", "r0 = max(r1, r2)"},
        {true, "MAX_SAT r0, r1, r2", "r0 = clamp(max(r1, r2), 0.0, 1.0)"},
        {true, "MIN r0, r1, r2", "r0 = min(r1, r2)"},
        {true, "MIN_SAT r0, r1, r2", "r0 = clamp(min(r1, r2), 0.0, 1.0)"},
        {true, "FRC r0, r1", "r0 = frac(r1)"},
        {true, "FRC_SAT r0, r1", "r0 = clamp(frac(r1), 0, 1)"},
        {true, "POW r0, r1.x, r2.y", "r0 = pow(r1.x, r2.y)"},
        {true, "POW_SAT r0, r1.x, r2.y", "r0 = min(pow(r1.x, r2.y), 1.0)"},
        {true, "RSQ r0.w, r0.w", "r0.w = rsqrt(r0.w)"},
        {true, "RSQ_SAT r0, r1.x", "r0 = min(rsqrt(r1.x), 1.0)"},
        {true, "RCP r0, r1.x", "r0 = 1.0 / r1.x"},
        {true, "RCP_SAT r0, r1.x", "r0 = clamp(1.0 / r1.x, 0.0, 1.0)"},
        {true, "XPD r0, r1, r2.zxy", "r0 = half4(cross(r1.xyz, r2.zxy), 0.0)"},
        {true, "XPD_SAT r0, r1, r2", "r0 = clamp(half4(cross(r1.xyz, r2.xyz), 0.0), 0.0, 1.0)"},
        {true, "TEX r0, r1, texture[2], 2D", "r0 = tex2D(uFPTexture2, r1.xy)"},
        {true, "TEX r0, r1.zw, texture[2], 2D", "r0 = tex2D(uFPTexture2, r1.zw)"},
        {true, "TEX_SAT r0, r1, texture[0], RECT", "r0 = clamp(texRECT(uFPTexture0, r1.xy), 0.0, 1.0)"},
        {true, "TXP r0, r1, texture[3], 2D", "r0 = tex2Dproj(uFPTexture3, r1)"},
        {true, "TXP r0, r1, texture[3], RECT", "r0 = texRECTproj(uFPTexture3, r1)"},
        {true, "TXP_SAT r0, r1, texture[3], 2D", "r0 = clamp(tex2Dproj(uFPTexture3, r1), 0.0, 1.0)"},
        {true, "LRP t1, uFPCustom1.w, t0, t1", "t1 = lerp(t1, t0, uFPCustom1.w)"},
        {true, "LRP_SAT r0, r1, r2, r3", "r0 = clamp(lerp(r3, r2, r1), 0.0, 1.0)"},
        {true, "SGE r0, r1, r2", "r0 = step(r2, r1)"},
        {true, "SGE_SAT r0, r1, r2", "r0 = step(r2, r1)"},
        {true, "SLT t0, a, b", "t0 = (a<b)?1.0:0.0"},
        {true, "SLT_SAT t0, a, b", "t0 = (a<b)?1.0:0.0"},
        {true, "EX2 r0, r1.x", "r0 = exp2(r1.x)"},
        {true, "EX2_SAT r0, r1.x", "r0 = clamp(exp2(r1.x), 0.0, 1.0)"},
        {true, "KIL -r0.x", "clip(-r0.x)"},
        {true, "DSC r0.w, uFPAlphaParams.x", "clip(r0.w - uFPAlphaParams.x)"},
        {true, "NRM r0.xyz, r1.xyz", "r0.xyz = normalize(r1.xyz)"},
        // MOV completes a source without swizzle to the destination's width.
        {true, "MOV r0.xy, r1", "r0.xy = r1.xy"},
        {true, "MOV r0.xy, r1.z", "r0.xy = r1.z"},
        {true, "MOV r0.x, r1", "r0.x = r1.x"},
        {true, "MOV r0.xyz, -r1", "r0.xyz = -r1.xyz"},
        {true, "MOV r0, r1", "r0 = r1"},
        {true, "MOV r0.xyzwx, r1", "r0.xyzwx = r1"},
        {true, "MOV rBaseUV, r1", "rBaseUV = r1.xy"},
        {false, "MOV vFogCoord, r1", "vFogCoord = r1.x"},
        {false, "MOV vTexCoord3, r1", "vTexCoord3 = r1.xy"},
        {true, "MOV r0, -uFPCustom0.zwww", "r0 = -uFPCustom0.zwww"},
        {false, "ARL a0.x, r1", "a0 = r1"},
        {false, "ARL a0.x, r1.w", "a0 = r1.w"},
        // Renamed operands.
        {false, "DP4 result.position.w, r0, r1", "oPosition.w = dot(r0, r1)"},
        {false, "MOV result.position, r0", "oPosition = r0"},
        {true, "MOV result.color[0].a, r0.w", "oColor.a = r0.w"},
        {true, "MOV result.color.rgb, r0", "oColor.rgb = r0.xyz"},
        {true, "MOV result.color[1], r0", "oColor1 = r0"},
        {true, "MUL r0, fragment.texcoord[7].w, fragment.texcoord[3]",
         "r0 = vTexCoord7.w * half4(vTexCoord3, 0.0, 1.0)"},
        // A two-component coordinate read into more components reads as
        // (s, t, 0, 1).
        {true, "MOV rUV, fragment.texcoord[0]", "rUV = half4(vTexCoord0, 0.0, 1.0)"},
        {true, "MOV r0.xyz, -rBaseUV", "r0.xyz = -half4(rBaseUV, 0.0, 1.0).xyz"},
        {true, "MOV r0.xyz, -fragment.texcoord[2]", "r0.xyz = -fragment.texcoord[2]"},
        {true, "DP3 r0.x, fragment.texcoord[1], r1", "r0.x = dot(half4(vTexCoord1, 0.0, 1.0).xyz, r1.xyz)"},
        {true, "ADD r0.x, fragment.texcoord[0], r1.x", "r0.x = vTexCoord0 + r1.x"},
        {true, "TXP r0, fragment.texcoord[0], texture[0], 2D",
         "r0 = tex2Dproj(uFPTexture0, half4(vTexCoord0, 0.0, 1.0))"},
        {true, "MUL r0, rBaseUV, vTexCoord12", "r0 = half4(rBaseUV, 0.0, 1.0) * vTexCoord12"},
        {true, "MUL r0.xy, rBaseUV, r1", "r0.xy = rBaseUV * r1"},
        {true, "MUL r0.xyz, vTexCoordX, vTexCoord8", "r0.xyz = vTexCoordX * vTexCoord8"},
        {true, "TEX r0, fragment.texcoord[6].zw, texture[7], 2D", "r0 = tex2D(uFPTexture7, vTexCoord6.zw)"},
        {true, "MOV result.color.xyz, r0", "oColor.xyz = r0.xyz"},
        {true, "MUL_SAT result.color.w, r0.x, r1", "oColor.w = min(r0.x * r1, 1.0)"},
        {false, "MOV result.position.xy, r0", "oPosition.xy = r0.xy"},
        {true, "MUL r0, r1, vFogCoord.x", "r0 = r1 * vFogCoord"},
        {true, "MAD r0, uFPConstant1.x, r1, -uFPConstant1.w", "r0 = 2.0f * r1 + -uFPConstant1.w"},
        {true, "MAD r0, uFPConstant1.y, uFPConstant1.z, uFPConstant1.w", "r0 = 0.5f * 0.01f + 1.0f"},
        {false, "DP4 r0.x, uVPSkinMatrices[a0.x+0], r1", "r0.x = dot(uVPSkinMatrices[a0+0], r1)"},
        {false, "DP4 r0.y, uVPSkinMatrices[a0.x+1], r1", "r0.y = dot(uVPSkinMatrices[a0+1], r1)"},
        {false, "DP4 r0.z, uVPSkinMatrices[a0.x+2], r1", "r0.z = dot(uVPSkinMatrices[a0+2], r1)"},
        // What has no replacement passes through as it stands.
        {false, "MOV result.fogcoord.x, r0.z", "result.fogcoord.x = r0.z"},
        {true, "MUL r0, fragment.color, r1", "r0 = fragment.color * r1"},
        {false, "MUL r0, uVPSkinMatrices[a0.x+3], r1", "r0 = uVPSkinMatrices[a0.x+3] * r1"},
        {true, "MOV r0, result.color[2]", "r0 = result.color[2]"},
        {true, "MOV r0, result.colour", "r0 = result.colour"},
        {true, "MOV r0, fragment.texcoord[1].xyzwx", "r0 = fragment.texcoord[1].xyzwx"},
        {true, "MOV r0, fragment.texcoord[1].xq", "r0 = fragment.texcoord[1].xq"},
        {true, "MOV r0, fragment.texcoord[8]", "r0 = fragment.texcoord[8]"},
        // Statements that are no instruction produce nothing.
        {true, "OPTION ARB_fog_exp2", ""},
        {true, "OPTION ARB_draw_buffers", ""},
        {true, "# a comment", ""},
        {true, "PARAM uFPCustom0 = program.local[0]", ""},
    };
    // The rows run with identifier 0, so coordinates are narrow. That is why a coordinate read
    // into four components is expected inside half4(..., 0.0, 1.0), while one read into one or two
    // components is left bare.
    for (Case const &c : cases) {
        std::string const text =
            std::string(c.bFragment ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n") + c.sArb + ";\nEND\n";
        // The empty case is kept apart because adding the terminator to it would expect a stray
        // ";\n" in the body.
        std::string const expected = *c.sHlsl == '\0' ? "" : std::string(c.sHlsl) + ";\n";
        EXPECT_EQ(Body(Translate(0, text)), expected) << c.sArb;
    }
    // Two statements on one line; a TEMP statement that lists several names
    // declares each of them.
    EXPECT_EQ(Body(Translate(0, "!!ARBvp1.0\nTEMP a; TEMP b;ADDRESS a0;\nMOV a, b; ADD b, a, a;\nEND")),
              "half4 a;\nhalf4 b;\nint a0;\na = b;\nb = a + a;\n");
    // The counterpart of the rUV row in the table: with bit 20 set the coordinate is already
    // half4, so it must be copied without the (s, t, 0, 1) wrapping.
    EXPECT_EQ(Body(Translate(uint64_t(1) << 20, "!!ARBfp1.0\nMOV rUV, fragment.texcoord[0];\nEND")),
              "rUV = vTexCoord0;\n");
    // Blanks around the commas must not end up in the names. The type is chosen per name, not per
    // statement, so rBaseUV becomes half2 between half4 neighbours, and ADDRESS registers become
    // int.
    EXPECT_EQ(Body(Translate(0, "!!ARBfp1.0\nTEMP rT0, rBaseUV,rT1 ,  rT2;\nADDRESS a0, a1;\nEND")),
              "half4 rT0;\nhalf2 rBaseUV;\nhalf4 rT1;\nhalf4 rT2;\nint a0;\nint a1;\n");
    // Covers the table and the separate programs after it; statements that pass through unchanged
    // must not be reported either.
    EXPECT_TRUE(LogLineRecorder::Lines().empty());
}

// Uniforms are declared at the register of their name; the first name of
// the table found in the statement wins.
TEST_F(ProgramTranslationTest, UniformsAreDeclaredAtTheirRegisters)
{
    struct Case
    {
        // The two stages have separate register tables. A name from the other stage, such as
        // uFPCustom0 in a vertex program, is still declared but gets no register.
        bool bFragment;
        char const *sName;
        char const *sDeclaration;
    };
    // The samples pin down the layout. Texture matrices are grouped by row, then unit:
    // uVPTexGen1Row2 is 12 + 4*2 + 1 = c21, and uVPTexMod2Row1 is 28 + 4*1 + 2 = c34. Lights take
    // four registers each, in the order Dir, Half, Color, Pos: uVPLight2Half is 40 + 4*2 + 1 =
    // c49, and uFPLight23Color is 15 + 4*23 + 2 = c109. Lights past the last slot, vertex 6 and
    // fragment 32, lose the register. uVPCustom7Scale gets c71 because it contains uVPCustom7. The
    // 180 skin vectors fill c72 to c251.
    Case const cases[] = {
        {false, "uVPModelViewRow0", "uniform float4 uVPModelViewRow0 :register(c0);"},
        {false, "uVPModelViewRow3", "uniform float4 uVPModelViewRow3 :register(c3);"},
        {false, "uVPModelViewITRow0", "uniform float4 uVPModelViewITRow0 :register(c4);"},
        {false, "uVPModelViewITRow2", "uniform float4 uVPModelViewITRow2 :register(c6);"},
        {false, "uVPModelViewProjRow3", "uniform float4 uVPModelViewProjRow3 :register(c10);"},
        {false, "uVPModelMatrixRow1", "uniform float4 uVPModelMatrixRow1 :register(c11);"},
        {false, "uVPTexGen0Row0", "uniform half4 uVPTexGen0Row0 :register(c12);"},
        {false, "uVPTexGen1Row2", "uniform half4 uVPTexGen1Row2 :register(c21);"},
        {false, "uVPTexGen2Row1", "uniform half4 uVPTexGen2Row1 :register(c18);"},
        {false, "uVPTexGen3Row3", "uniform half4 uVPTexGen3Row3 :register(c27);"},
        {false, "uVPTexMod0Row0", "uniform half4 uVPTexMod0Row0 :register(c28);"},
        {false, "uVPTexMod2Row1", "uniform half4 uVPTexMod2Row1 :register(c34);"},
        {false, "uVPTexMod3Row1", "uniform half4 uVPTexMod3Row1 :register(c35);"},
        {false, "uVPHeightFogParams", "uniform half4 uVPHeightFogParams :register(c36);"},
        {false, "uVPEmissive", "uniform half4 uVPEmissive :register(c37);"},
        {false, "uVPShininess", "uniform half4 uVPShininess :register(c38);"},
        {false, "uVPSpecular", "uniform half4 uVPSpecular :register(c39);"},
        {false, "uVPLight0Dir", "uniform half4 uVPLight0Dir :register(c40);"},
        {false, "uVPLight2Half", "uniform half4 uVPLight2Half :register(c49);"},
        {false, "uVPLight4Color", "uniform half4 uVPLight4Color :register(c58);"},
        {false, "uVPLight5Pos", "uniform half4 uVPLight5Pos :register(c63);"},
        {false, "uVPCustom0", "uniform half4 uVPCustom0 :register(c64);"},
        {false, "uVPCustom7", "uniform half4 uVPCustom7 :register(c71);"},
        {false, "uVPCustom7Scale", "uniform half4 uVPCustom7Scale :register(c71);"},
        {false, "uVPSkinMatrices", "uniform float4 uVPSkinMatrices[180] :register(c72);"},
        {false, "uVPLight6Dir", "uniform half4 uVPLight6Dir;"},
        {false, "uVPWind", "uniform half4 uVPWind;"},
        {false, "uFPCustom0", "uniform half4 uFPCustom0;"},
        {true, "uFPEffectParams", "uniform half4 uFPEffectParams :register(c0);"},
        {true, "uFPFogParams", "uniform half4 uFPFogParams :register(c1);"},
        {true, "uFPAlphaParams", "uniform half4 uFPAlphaParams :register(c2);"},
        {true, "uFPSpecular", "uniform half4 uFPSpecular :register(c3);"},
        {true, "uFPFresnel", "uniform half4 uFPFresnel :register(c4);"},
        {true, "uFPCustom0", "uniform half4 uFPCustom0 :register(c5);"},
        {true, "uFPCustom9", "uniform half4 uFPCustom9 :register(c14);"},
        {true, "uFPLight0Dir", "uniform half4 uFPLight0Dir :register(c15);"},
        {true, "uFPLight1Half", "uniform half4 uFPLight1Half :register(c20);"},
        {true, "uFPLight23Color", "uniform half4 uFPLight23Color :register(c109);"},
        {true, "uFPLight31Pos", "uniform half4 uFPLight31Pos :register(c142);"},
        {true, "uFPLight32Pos", "uniform half4 uFPLight32Pos;"},
        {true, "uVPCustom0", "uniform half4 uVPCustom0;"},
    };
    for (Case const &c : cases) {
        // The rows are bound to the same program.local[3], so a register taken from the binding
        // instead of the name would fail nearly everywhere. The skin matrices are an array and
        // need their brackets in the source.
        std::string const text = std::string(c.bFragment ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n") + "PARAM " +
                                 c.sName + (std::string(c.sName) == "uVPSkinMatrices" ? "[]" : "") +
                                 " = program.local[3];\nEND\n";
        std::string const hlsl = Translate(0, text);
        // With a single PARAM the declaration is the first line of the output. For a refused
        // program find gives npos and the substring is the empty text, which matches no row.
        EXPECT_EQ(hlsl.substr(0, hlsl.find('\n')), c.sDeclaration) << c.sName;
    }
    // Parameters bound to numbers are constants whatever their name.
    struct Literal
    {
        char const *sStatement;
        char const *sDeclaration;
    };
    // Braces alone do not make a constant; their content decides. { program.local[2] } is still a
    // uniform, at 64 + 2 = c66, and the range 20..199 spans the 180 entries of the skin array. In
    // the numeric rows one blank follows "half4(" even when the source has none, while a blank
    // before the closing brace appears only if the source has it, as uFPNeg and uFPHalf show.
    Literal const literals[] = {
        {"PARAM uFPLuma = { 0.299, 0.587, 0.114, 0.0 }",
         "static const half4 uFPLuma = half4( 0.299, 0.587, 0.114, 0.0 );"},
        {"PARAM uFPNeg={-1.0, 0, 0, 0}", "static const half4 uFPNeg = half4( -1.0, 0, 0, 0);"},
        {"PARAM uFPHalf = { .5 }", "static const half4 uFPHalf = half4( .5 );"},
        {"PARAM uVPSkinMatrices[] = { program.local[20..199] }",
         "uniform float4 uVPSkinMatrices[180] :register(c72);"},
        {"PARAM uVPCustom2 = { program.local[2] }", "uniform half4 uVPCustom2 :register(c66);"},
    };
    // A vertex header is used even for the uFP names, which shows that a numeric constant depends
    // neither on the stage nor on the register tables.
    for (Literal const &c : literals) {
        std::string const hlsl = Translate(0, std::string("!!ARBvp1.0\n") + c.sStatement + ";\nEND\n");
        EXPECT_EQ(hlsl.substr(0, hlsl.find('\n')), c.sDeclaration) << c.sStatement;
    }
    // Constants keep their literal; a sampler is declared once per unit, by
    // the first statement that names it.
    std::string const hlsl = Translate(0, "!!ARBfp1.0\n"
                                          "PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\n"
                                          "TEX r0, fragment.texcoord[0], texture[5], 2D;\n"
                                          "TEX r0, fragment.texcoord[0], texture[5], RECT;\n"
                                          "TEX r0, fragment.texcoord[0], texture[4], RECT;\n"
                                          "END");
    // Cuts the text before main's attribute, leaving the declarations. Unit 5 is sampled as 2D and
    // then as RECT and must be declared once, as sampler2D. Samplers follow the order of first
    // use, so unit 5 precedes unit 4.
    EXPECT_EQ(hlsl.substr(0, hlsl.find("[removeUnusedInputs]")),
              "static const half4 uFPConstant1 = half4( 2.0, 0.5, 0.01, 1.0 );\n"
              "uniform sampler2D uFPTexture5 :register(s5);\n"
              "uniform samplerRECT uFPTexture4 :register(s4);\n");
}

// Attributes and outputs become parameters of main with the type of their
// name and the semantic of their binding.
TEST_F(ProgramTranslationTest, AttributesAndOutputsBecomeParametersOfMain)
{
    struct Case
    {
        bool bFragment;
        char const *sStatement;
        // The full list, including the output that the translator adds on its own, so an
        // unexpected extra parameter also fails the row.
        char const *sParameters;
    };
    // The type follows the name and the semantic index follows the binding: aTexCoord1 bound to
    // texcoord[2] is half2 with TEXCOORD2, and vNormal on a texture coordinate is half4. Fog is a
    // half as a vertex output but a float as a fragment input. A vertex program that declares
    // result.position gets no second position, and writing result.color[1] adds oColor1 after the
    // standing oColor. The last row leaves an empty statement between header and END, which must
    // be accepted.
    Case const cases[] = {
        {false, "ATTRIB aNormal = vertex.normal", "half4 aNormal : NORMAL, out float4 oPosition : POSITION"},
        {false, "ATTRIB aTexCoord1 = vertex.texcoord[2]",
         "half2 aTexCoord1 : TEXCOORD2, out float4 oPosition : POSITION"},
        {false, "ATTRIB aLmpCoord = vertex.texcoord[0]",
         "half2 aLmpCoord : TEXCOORD0, out float4 oPosition : POSITION"},
        {false, "ATTRIB aColor = vertex.color", "half4 aColor : COLOR0, out float4 oPosition : POSITION"},
        {false, "ATTRIB aWeight = vertex.attrib[1]",
         "half4 aWeight : BLENDWEIGHT, out float4 oPosition : POSITION"},
        {false, "ATTRIB aMatrix = vertex.attrib[5]",
         "uint4 aMatrix : BLENDINDICES, out float4 oPosition : POSITION"},
        {false, "ATTRIB aTangent = vertex.attrib[6]",
         "half4 aTangent : TANGENT, out float4 oPosition : POSITION"},
        {false, "OUTPUT vColor = result.color", "out half4 vColor : COLOR0, out float4 oPosition : POSITION"},
        {false, "OUTPUT vColor = result.color[0]",
         "out half4 vColor : COLOR0, out float4 oPosition : POSITION"},
        {false, "OUTPUT vColor1 = result.color[1]",
         "out half4 vColor1 : COLOR1, out float4 oPosition : POSITION"},
        {false, "OUTPUT vFogCoord = result.fogcoord",
         "out half vFogCoord : FOG, out float4 oPosition : POSITION"},
        {false, "OUTPUT vNormal    = result.texcoord[4]",
         "out half4 vNormal : TEXCOORD4, out float4 oPosition : POSITION"},
        {false, "OUTPUT vTexCoord3 = result.texcoord[3]",
         "out half2 vTexCoord3 : TEXCOORD3, out float4 oPosition : POSITION"},
        {false, "OUTPUT vEyePos = result.texcoord[7]",
         "out half4 vEyePos : TEXCOORD7, out float4 oPosition : POSITION"},
        {false, "OUTPUT oPosition = result.position", "out half4 oPosition : POSITION"},
        {true, "ATTRIB vColor = fragment.color", "half4 vColor : COLOR0, out half4 oColor : COLOR0"},
        {true, "ATTRIB vFogCoord = fragment.fogcoord", "float vFogCoord : FOG, out half4 oColor : COLOR0"},
        {true, "ATTRIB vTexCoord5 = fragment.texcoord[5]",
         "half2 vTexCoord5 : TEXCOORD5, out half4 oColor : COLOR0"},
        {true, "ATTRIB vNormal = fragment.texcoord[6]",
         "half4 vNormal : TEXCOORD6, out half4 oColor : COLOR0"},
        // Instructions that read a coordinate add it once; ATTRIB, ABS, ADD
        // and ARL statements are not searched.
        {true, "MUL r0, fragment.texcoord[2], fragment.texcoord[2]; MUL r0, r0, fragment.texcoord[2]",
         "half2 vTexCoord2 : TEXCOORD2, out half4 oColor : COLOR0"},
        {true, "ADD r0, fragment.texcoord[2], r0", "out half4 oColor : COLOR0"},
        {true, "MOV result.color[1], r0", "out half4 oColor : COLOR0, out half4 oColor1 : COLOR1"},
        {true, "", "out half4 oColor : COLOR0"},
    };
    for (Case const &c : cases) {
        std::string const text =
            std::string(c.bFragment ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n") + c.sStatement + ";\nEND\n";
        // A refused program would give "<no main>" here, which no row expects.
        EXPECT_EQ(Parameters(Translate(0, text)), c.sParameters) << c.sStatement;
    }
}

// What the translator cannot rewrite is refused whole: "" and one warning
// naming the program and the statement, never a text with a hole.
TEST_F(ProgramTranslationTest, TextsItCannotRewriteAreRefused)
{
    struct Case
    {
        char const *sArb;
        // The text the warning must quote. It is usually the ARB statement as written, but
        // attributes and outputs fail after they have been partly rewritten, so those rows expect
        // HLSL fragments such as "half4 aExtra".
        char const *sStatement;
    };
    // The rows cover separate causes: opcodes without a template, texture targets other than 2D
    // and RECT, a missing, surplus or empty operand, an attribute slot or output name without a
    // mapping, a text without its header, and an empty text. MOVE shows that an opcode must match
    // as a whole word, and the leading tab shows that such whitespace counts as part of the
    // statement and is quoted back with it. In the first row the valid MOV after COS must not
    // rescue the program.
    Case const cases[] = {
        {"!!ARBfp1.0\nTEMP r0;\nCOS r0.x, r0.y;\nMOV result.color, r0;\nEND", "COS r0.x, r0.y"},
        {"!!ARBfp1.0\nCMP r0, r1, r2, r3;\nEND", "CMP r0, r1, r2, r3"},
        {"!!ARBvp1.0\nM33 r0.xyz, aNormal, uVPSkinMatrices[a0.x];\nEND",
         "M33 r0.xyz, aNormal, uVPSkinMatrices[a0.x]"},
        {"!!ARBvp1.0\nDIV rTmp4.xy, rTmp4, uVPConstant0.y;\nEND", "DIV rTmp4.xy, rTmp4, uVPConstant0.y"},
        {"!!ARBfp1.0\nTEX r0, r1, texture[1], 3D;\nEND", "TEX r0, r1, texture[1], 3D"},
        {"!!ARBfp1.0\nTXP r0, r1, texture[1], CUBE;\nEND", "TXP r0, r1, texture[1], CUBE"},
        {"!!ARBfp1.0\nADD r0, r1;\nEND", "ADD r0, r1"},
        {"!!ARBfp1.0\nMOV r0, r1, r2;\nEND", "MOV r0, r1, r2"},
        {"!!ARBfp1.0\nMAD r0, r1, , r2;\nEND", "MAD r0, r1, , r2"},
        {"!!ARBfp1.0\nMOVE r0, r1;\nEND", "MOVE r0, r1"},
        {"!!ARBfp1.0\n\tMOV r0, r1;\nEND", "\tMOV r0, r1"},
        {"!!ARBvp1.0\nATTRIB aExtra = vertex.attrib[9];\nEND", "half4 aExtra"},
        {"!!ARBvp1.0\nOUTPUT vPos = result.position;\nEND", "out half4 vPos : POSITION"},
        {"MOV r0, r1;\nEND", "MOV r0, r1"},
        {"", ""},
    };
    for (Case const &c : cases) {
        // The recorder runs for the whole test, so without clearing it the second case would
        // already see two lines and fail the count.
        LogLineRecorder::Lines().clear();
        // The identifier has bits in both 32-bit halves. If its upper half were lost on the way to
        // the message, the text would read 0x0000000000000002 and the comparison below would catch
        // it.
        EXPECT_EQ(Translate(0x0000000100000002ull, c.sArb), "") << c.sArb;
        // Fatal on purpose: the next line reads element 0, which does not exist if nothing was
        // logged.
        ASSERT_EQ(LogLineRecorder::Lines().size(), 1u) << c.sArb;
        // Refers into the recorder's own list, so it must not be used after the list is cleared at
        // the start of the next case.
        LogLine const &line = LogLineRecorder::Lines()[0];
        EXPECT_EQ(line.level, 'W');
        EXPECT_EQ(line.category, LogCategory::kRendering);
        // The identifier is expected with all 16 hexadecimal digits, leading zeros included, and
        // the statement in quotes.
        EXPECT_EQ(line.text, "Program translation to HLSL failed : 0x0000000100000002 (\"" +
                                 std::string(c.sStatement) + "\")");
    }
    LogLineRecorder::Lines().clear();
    // EXPECT_STREQ compares contents and treats a null pointer as different from "", so this also
    // requires the result to be a real empty string.
    EXPECT_STREQ(GFXDevice::TranslateProgramString_ARB_to_HLSL(7, nullptr), "");
    EXPECT_EQ(LogLineRecorder::Lines().size(), 1u);
    // A refusal leaves nothing behind for the next translation.
    EXPECT_EQ(Translate(0, "!!ARBfp1.0\nEND"),
              "[removeUnusedInputs]\nvoid main(out half4 oColor : COLOR0)\n{\n}\n");
}
// Every program the Direct3D back ends translate: generic vertex programs
// (options 0x83 and 0x483), generic fragment programs without a fixed HLSL
// text (options 0x23 and 0x63) over every value of every identifier field
// and a spread of mixed identifiers, and the special programs that have no
// HLSL text of their own. Each translates and compiles for its stage.
// Rectangle samplers have no HLSL form: the variants that sample rectangle
// textures stay out of the set.
TEST(ProgramTranslationCompile, EveryTranslatedProgramCompiles)
{
    GFXDevice device;
    // A reference, so the assignments below change the device itself. They have to come before the
    // first generator call, so that the programs are produced for this set of capabilities.
    GFXDeviceCaps &caps = device.GetCaps();
    caps.maxTextureUnits = 4;
    caps.maxVertexProgramLocalParameters = 256;
    caps.volumeTextures = 1;
    caps.rectangleTextures = 0; // Direct3D has no rectangle textures
    caps.maxFragmentProgramAluInstructions = 1024;
    caps.maxFragmentProgramTexInstructions = 64;
    caps.apiVersion = 21;

    HLSLTexts texts;
    // Holds the ARB texts already handled. Different identifiers or options can generate the same
    // text, and compiling it again would add time but no coverage; a repeated text is translated
    // with the first identifier that produced it.
    std::set<std::string> seen;
    // Refusals are gathered with their full source and reported together at the end, so one run
    // shows them all instead of stopping at the first.
    std::string refused;
    size_t translated = 0;
    auto add = [&](char const *stage, char const *kind, uint64_t id, char const *arb) {
        // The order of the tests matters: null is ruled out before the text is read or turned into
        // a std::string. The insertion doubles as the duplicate check, since its second result is
        // false for a text already present.
        if (arb == nullptr || *arb == '\0' || !seen.insert(arb).second)
            return;
        std::string const hlsl = GFXDevice::TranslateProgramString_ARB_to_HLSL(id, arb);
        ++translated;
        // Large enough: the stage, the kind, 16 digits and the separators take 30 characters, and
        // a 64-bit count adds at most 20.
        char name[64];
        // The running count keeps the names of stored texts distinct when one identifier yields
        // several texts under different options. The cast makes the argument match %llx on
        // platforms where uint64_t is unsigned long.
        std::snprintf(name, sizeof(name), "%s_%s_%016llx_%zu", stage, kind, (unsigned long long)id,
                      texts.size());
        if (hlsl.empty())
            refused += std::string("\n") + name + ":\n" + arb;
        else
            texts.push_back({name, hlsl});
    };
    // Identifiers with one field at each of its values, then mixed ones.
    auto identifiers = [](auto const &fields) {
        // Starts with the identifier whose fields are all zero, which is why the values below
        // begin at 1. A field of width 2 at shift 9 then adds 512, 1024 and 1536. Varying one
        // field at a time keeps the count at the sum of the field sizes rather than their product.
        std::vector<uint64_t> ids = {0};
        for (GFXProgramIDField const &f : fields)
            for (uint64_t v = 1; v < (uint64_t(1) << f.iWidth); ++v)
                ids.push_back(v << f.iShift);
        // A fixed seed gives the same mixed identifiers on each run, so a failure can be repeated.
        // The state is local, and each call therefore restarts the sequence.
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int n = 0; n < 24; ++n) {
            uint64_t id = 0;
            for (GFXProgramIDField const &f : fields) {
                // One step of a linear congruential generator per field; the unsigned product
                // wraps modulo 2^64, which is well defined.
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                // Takes the upper bits because the low bits of such a generator repeat after short
                // periods. The mask limits the value to the field, for example 7 for a width of 3,
                // so it cannot spill into a neighbouring field.
                id |= ((state >> 33) & ((uint64_t(1) << f.iWidth) - 1)) << f.iShift;
            }
            ids.push_back(id);
        }
        return ids;
    };
    for (uint64_t id : identifiers(GFXGenericProgramID::aVertexFields))
        for (uint32_t options : {0x83u, 0x483u}) {
            // The generator needs somewhere to write this result; it is reset for each call and
            // not examined here.
            uint16_t matrices = 0;
            add("vert", "generic", id, device.GenGenericVertexProgramString_ARBVP(id, &matrices, options));
        }
    // Bit 7 (a rectangle base map) needs rectangle textures: never set here.
    for (uint64_t id : identifiers(GFXGenericProgramID::aFragmentFields)) {
        // Changes the loop's copy, not the list. Clearing the bit can make two identifiers equal,
        // 128 becoming 0 for example; the repeated texts are then dropped by the set of seen ones.
        id &= ~(uint64_t(1) << 7);
        // A non-empty HLSL text means this identifier does not depend on the translator, so it is
        // left out.
        if (*device.GenGenericFragmentProgramString_HLSL(id) != '\0')
            continue;
        for (uint32_t options : {0x23u, 0x63u})
            add("frag", "generic", id, device.GenGenericFragmentProgramString_ARBFP(id, options));
    }
    // Both ends of the range are included. Identifiers for which the generator returns null or an
    // empty ARB text need no special care, because add skips them.
    for (uint64_t id = 0; id <= 61; ++id)
        if (*device.GenSpecialVertexProgramString_HLSL(id) == '\0')
            add("vert", "special", id, device.GenSpecialVertexProgramString_ARBVP(id));
    for (uint64_t id = 0; id <= 101; ++id) {
        char const *hlsl = device.GenSpecialFragmentProgramString_HLSL(id);
        if (hlsl == nullptr || *hlsl == '\0')
            add("frag", "special", id, device.GenSpecialFragmentProgramString_ARBFP(id));
    }
    // Without this the test would pass if the generators returned nothing, since both the list of
    // refusals and the list of texts would then be empty.
    EXPECT_GT(translated, 0u);
    EXPECT_TRUE(refused.empty()) << "ARB texts refused:" << refused;
    // Runs even when refusals were reported above, because those checks are not fatal, so compile
    // failures among the accepted texts show up in the same run.
    EXPECT_EQ(DeviceTest::HLSLTextsThatDoNotCompile(texts, "translated_hlsl"), "");
}

} // namespace Tovarin::EngineCore::GFXDeviceProgramTranslationTests
