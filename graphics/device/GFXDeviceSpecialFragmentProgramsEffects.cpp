/*
 * Builds the source text of the full-screen effect programs and files it, by program number, in a
 * table its caller has already sized. Most programs come as an ARB assembly pattern with an HLSL
 * counterpart, pasted together from shared macros or made by the builder functions. The patterns
 * still hold @0, ?0 and !0 marks for the texture target;
 * GFXDevice::GenSpecialFragmentProgramString_ARBFP resolves those and checks the variant and need
 * flags stored beside them. Parameters arrive in uFPCustom registers whose meaning differs from
 * program to program.
 */
#include "graphics/device/GFXSpecialFragmentPrograms.h"

#include <string>
#include <vector>

// Full-screen effect programs: copies, colour changes, blurs, bright passes,
// depth effects, anti-aliasing and lens warp.

#define SPECIALFX_ARB_HEADER                                                                                 \
    "!!ARBfp1.0\n"                                                                                           \
    "PARAM uFPCustom0 = program.local[0];\n"                                                                 \
    "PARAM uFPCustom1 = program.local[1];\n"                                                                 \
    "PARAM uFPCustom2 = program.local[2];\n"                                                                 \
    "PARAM uFPLuma = { 0.299, 0.587, 0.114, 0.0 };\n"                                                        \
    "PARAM uFPConstant0 = { 0.0, 1.0, 0.5, 0.25 };\n"
// Declares rT0 and samples unit 0 into it, so a program that uses this must not declare rT0 again.
// @0 is left for the expansion to replace with 2D or RECT.
#define SPECIALFX_ARB_T0                                                                                     \
    "TEMP rT0;\n"                                                                                            \
    "TEX rT0, fragment.texcoord[0], texture[0], @0;\n"
// Bright pass of `src` into rBright.xyz.
#define SPECIALFX_ARB_BRIGHT(src)                                                                            \
    "TEMP rBrightL, rBright, rBrightM;\n"                                                                    \
    "DP3 rBrightL.x, " src ", uFPCustom1;\n"                                                                 \
    "LRP rBright.xyz, uFPCustom1.w, " src ", rBrightL.x;\n"                                                  \
    "SGE rBrightM.xyz, rBright, uFPCustom0.x;\n"                                                             \
    "MUL rBright.xyz, rBright, rBrightM;\n"
// Mean of unit 0 at coordinates 0 to 3 into rMean.
#define SPECIALFX_ARB_MEAN                                                                                   \
    "TEMP rMean, rTap;\n"                                                                                    \
    "TEX rMean, fragment.texcoord[0], texture[0], @0;\n"                                                     \
    "TEX rTap, fragment.texcoord[1], texture[0], @0;\n"                                                      \
    "ADD rMean, rMean, rTap;\n"                                                                              \
    "TEX rTap, fragment.texcoord[2], texture[0], @0;\n"                                                      \
    "ADD rMean, rMean, rTap;\n"                                                                              \
    "TEX rTap, fragment.texcoord[3], texture[0], @0;\n"                                                      \
    "ADD rMean, rMean, rTap;\n"                                                                              \
    "MUL rMean, rMean, uFPConstant0.w;\n"

// Bright is the HLSL twin of SPECIALFX_ARB_BRIGHT. uFPCustom1.w slides from grey (0) to the full
// colour (1), then a channel under the threshold uFPCustom0.x drops to 0: with 0.5, (0.6, 0.4,
// 0.5) becomes (0.6, 0, 0.5), since step lets equality through.
#define SPECIALFX_HLSL_HEADER                                                                                \
    GFX_SPECIAL_FP_HLSL_CUSTOMS                                                                              \
    "static const float3 kLuma = float3(0.299, 0.587, 0.114);\n"                                             \
    "float3 Bright(float3 c)\n"                                                                              \
    "{\n"                                                                                                    \
    "    float l = dot(c, uFPCustom1.rgb);\n"                                                                \
    "    float3 s = lerp(float3(l, l, l), c, uFPCustom1.w);\n"                                               \
    "    return s * step(uFPCustom0.x, s);\n"                                                                \
    "}\n"
#define SPECIALFX_HLSL_T0 "sampler2D uFPTexture0 : register(s0);\n"
#define SPECIALFX_HLSL_T01 "sampler2D uFPTexture0 : register(s0);\nsampler2D uFPTexture1 : register(s1);\n"
// Opens main, samples t0 and closes the brace after `body`, so the body has to supply its own
// return and line break.
#define SPECIALFX_HLSL_MAIN1(body)                                                                           \
    "float4 main(float2 uv : TEXCOORD0) : COLOR0\n"                                                          \
    "{\n"                                                                                                    \
    "    float4 t0 = tex2D(uFPTexture0, uv);\n" body "}\n"
// The mean of four taps; the form with a fifth input serves the program
// whose vertex program also writes TEXCOORD4 (the stages must match).
#define SPECIALFX_HLSL_MEAN_BODY                                                                             \
    "{\n"                                                                                                    \
    "    float4 m = (tex2D(uFPTexture0, uv0) + tex2D(uFPTexture0, uv1) + tex2D(uFPTexture0, uv2) + "         \
    "tex2D(uFPTexture0, uv3)) * 0.25;\n"
// Ends inside main with the mean in m: whoever uses it, or the five-input form, must append the
// return and the closing brace.
#define SPECIALFX_HLSL_MEAN                                                                                  \
    "float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, float2 uv3 : "      \
    "TEXCOORD3) : COLOR0\n" SPECIALFX_HLSL_MEAN_BODY
#define SPECIALFX_HLSL_MEAN5                                                                                 \
    "float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, float2 uv3 : "      \
    "TEXCOORD3, float2 uv4 : TEXCOORD4) : COLOR0\n" SPECIALFX_HLSL_MEAN_BODY

namespace Tovarin::EngineCore {

namespace {

using SpecialFXForm = GFXSpecialFragmentForm;

// Overwrites the record at `number` with no range check, so the table must already reach past it.
// bareNeeds applies to variant 0 and rectNeeds to the others. An empty arb or hlsl makes the
// matching getter return an empty string.
void SpecialFXSet(std::vector<SpecialFXForm> &forms, uint32_t number, uint8_t variants, uint8_t bareNeeds,
                  uint8_t rectNeeds, std::string arb, std::string hlsl)
{
    SpecialFXForm &f = forms[number];
    f.iVariants = variants;
    f.iBareNeeds = bareNeeds;
    f.iRectNeeds = rectNeeds;
    f.sArb = std::move(arb);
    f.sHlsl = std::move(hlsl);
}

// The seven-tap blur, plain or weighed by depth differences.
std::string SpecialFXBlurArb(bool depthAware)
{
    // Seven taps with mirrored weights: x is the centre (tap 3) and w the two ends. The plain form
    // does not divide by the sum, so x + 2 * (y + z + w) should be 1 to keep brightness, as with
    // 0.4, 0.15, 0.1 and 0.05: 0.4 + 2 * 0.3 = 1.
    static char const *const kWeights[7] = {"w", "z", "y", "x", "y", "z", "w"};
    std::string s = SPECIALFX_ARB_HEADER "TEMP rSum, rTap, rDepth, rWeight, rCentre;\n";
    if (!depthAware) {
        // uFPConstant0.x is 0, so this clears the sum before the MADs add to it.
        s += "MUL rSum, uFPConstant0.x, uFPConstant0.x;\n";
        for (int k = 0; k < 7; ++k) {
            s += "TEX rTap, fragment.texcoord[" + std::to_string(k) + "], texture[0], @0;\n";
            s += std::string("MAD rSum, rTap, uFPCustom0.") + kWeights[k] + ", rSum;\n";
        }
        return s + "MOV result.color.xyz, rSum;\nMOV result.color.w, uFPCustom1.w;\nEND\n";
    }
    // The centre goes first because the other taps are compared with its depth. The DP4 folds the
    // four channels of unit 1 into one depth, which uFPCustom1.x scales. rSum.w holds the running
    // total of weights, so it is set after the MUL, which writes all four components.
    s += "TEX rDepth, fragment.texcoord[3], texture[1], @1;\n"
         "DP4 rCentre.x, rDepth, uFPCustom2;\n"
         "MUL rCentre.x, rCentre.x, uFPCustom1.x;\n"
         "TEX rTap, fragment.texcoord[3], texture[0], @0;\n"
         "MUL rSum, rTap, uFPCustom0.x;\n"
         "MOV rSum.w, uFPCustom0.x;\n";
    for (int k = 0; k < 7; ++k) {
        if (k == 3)
            continue;
        std::string const coord = "fragment.texcoord[" + std::to_string(k) + "]";
        s += "TEX rDepth, " + coord + ", texture[1], @1;\n";
        // The tap's share falls off with its distance in depth from the centre. With scaled depths
        // 10.2 and 10.0 and uFPCustom1.y = 2 the factor is 1 - 0.4 = 0.6; from a difference of 0.5
        // on it is 0, so colour doesn't bleed across a depth edge.
        s += "DP4 rDepth.x, rDepth, uFPCustom2;\n"
             "MAD rDepth.x, rDepth.x, uFPCustom1.x, -rCentre.x;\n"
             "ABS rDepth.x, rDepth.x;\n"
             "MUL rDepth.x, rDepth.x, uFPCustom1.y;\n"
             "MIN rDepth.x, rDepth.x, uFPConstant0.y;\n"
             "ADD rDepth.x, uFPConstant0.y, -rDepth.x;\n";
        s += std::string("MUL rWeight.x, rDepth.x, uFPCustom0.") + kWeights[k] + ";\n";
        s += "TEX rTap, " + coord + ", texture[0], @0;\n";
        s += "MAD rSum.xyz, rTap, rWeight.x, rSum;\n"
             "ADD rSum.w, rSum.w, rWeight.x;\n";
    }
    // Dividing by the weights really used keeps brightness where taps were rejected: if the centre
    // alone counts, with weight 0.4, its colour times 0.4 is divided by 0.4 again.
    return s + "RCP rSum.w, rSum.w;\n"
               "MUL result.color.xyz, rSum, rSum.w;\n"
               "MOV result.color.w, uFPCustom1.w;\n"
               "END\n";
}

// Camera motion blur from the depth and the two view-projections; both
// units are rectangles, their sizes in custom 0.
std::string SpecialFXVelocityBlurArb()
{
    // Declares its own ten constants, as the shared header stops at uFPCustom2.
    std::string s = "!!ARBfp1.0\n";
    for (int k = 0; k <= 9; ++k)
        s += "PARAM uFPCustom" + std::to_string(k) + " = program.local[" + std::to_string(k) + "];\n";
    // The eight weights add up to 1. Coordinates run from 0 to 1 and are multiplied by a texture
    // size before a rectangle lookup. rP rebuilds the clip position from screen position and
    // depth; with uFPCustom1.z = 1 and .w = 2, coordinate 0 becomes -1 and 0.5 becomes 0.
    // Constants 6 to 9 carry it through one matrix into rW, 2 and 3 through the other into rQ. rP
    // - rQ, scaled by uFPCustom1.x and by the size of unit 0, is the step between taps in texels.
    s += "PARAM uFPWeights0 = { 0.285, 0.213, 0.160, 0.120 };\n"
         "PARAM uFPWeights1 = { 0.089, 0.067, 0.044, 0.022 };\n"
         "PARAM uFPConstant0 = { 0.0, 1.0, 0.5, 0.25 };\n"
         "TEMP rP, rW, rQ, rV, rUV, rTap, rSum;\n"
         "MUL rUV, fragment.texcoord[0], uFPCustom0.zwzw;\n"
         "TEX rTap, rUV, texture[1], RECT;\n"
         "MAD rP.xy, fragment.texcoord[0], uFPCustom1.w, -uFPCustom1.z;\n"
         "MOV rP.z, rTap.x;\n"
         "MOV rP.w, uFPCustom1.z;\n"
         "DP4 rW.x, uFPCustom6, rP;\n"
         "DP4 rW.y, uFPCustom7, rP;\n"
         "DP4 rW.z, uFPCustom8, rP;\n"
         "DP4 rW.w, uFPCustom9, rP;\n"
         "DP4 rQ.x, uFPCustom2, rW;\n"
         "DP4 rQ.y, uFPCustom3, rW;\n"
         "ADD rV.xy, rP, -rQ;\n"
         "MUL rV.xy, rV, uFPCustom1.x;\n"
         "MUL rV.xy, rV, uFPCustom0;\n"
         "MUL rUV, fragment.texcoord[0], uFPCustom0.xyxy;\n"
         "MUL rSum, rUV, uFPConstant0.x;\n";
    static char const *const kWeights[8] = {"uFPWeights0.x", "uFPWeights0.y", "uFPWeights0.z",
                                            "uFPWeights0.w", "uFPWeights1.x", "uFPWeights1.y",
                                            "uFPWeights1.z", "uFPWeights1.w"};
    for (int k = 0; k < 8; ++k) {
        // The first tap stays at the pixel and the rest walk on in one direction. With no motion
        // the eight taps read the same texel, and weights adding up to 1 return it unchanged.
        if (k > 0)
            s += "ADD rUV.xy, rUV, rV;\n";
        s += "TEX rTap, rUV, texture[0], RECT;\n";
        s += std::string("MAD rSum, rTap, ") + kWeights[k] + ", rSum;\n";
    }
    return s + "MOV result.color.xyz, rSum;\nMOV result.color.w, uFPConstant0.y;\nEND\n";
}

// Outline where the depth's second difference jumps (rectangle depth).
std::string SpecialFXDepthOutlineArb()
{
    std::string s = "!!ARBfp1.0\n";
    for (int k = 0; k <= 5; ++k)
        s += "PARAM uFPCustom" + std::to_string(k) + " = program.local[" + std::to_string(k) + "];\n";
    // Here uFPConstant0.z is 4, the centre's factor in the second difference, not the 0.5 of the
    // shared header.
    s += "PARAM uFPConstant0 = { 0.0, 1.0, 4.0, 0.0 };\n"
         "TEMP rD, rL, rUV, rEdge;\n";
    struct Tap
    {
        char const *sign;
        char const *offset;
        char const *dest;
    };
    // The centre and its neighbours on either side along two offsets. rL has room for four
    // results, so the fifth goes into rEdge.w, which the final arithmetic must read before
    // anything writes over it.
    Tap const taps[] = {{"", "", "rL.x"},
                        {"", "uFPCustom3", "rL.y"},
                        {"", "uFPCustom5", "rL.z"},
                        {"-", "uFPCustom3", "rL.w"},
                        {"-", "uFPCustom5", "rEdge.w"}};
    for (Tap const &t : taps) {
        // ADD needs an operand, so the centre, with its empty offset, is sampled directly.
        if (*t.offset == '\0') {
            s += "TEX rD, fragment.texcoord[0], texture[0], RECT;\n";
        } else {
            s += std::string("ADD rUV, fragment.texcoord[0], ") + t.sign + t.offset + ";\n";
            s += "TEX rD, rUV, texture[0], RECT;\n";
        }
        // Turns stored depth into distance, 1 / (d * y + x). With x = 1 and y = -0.99, depth 0
        // gives 1 and depth 1 gives 100; the differences below are taken on that scale.
        s += "MAD rD.x, rD.x, uFPCustom0.y, uFPCustom0.x;\n";
        s += std::string("RCP ") + t.dest + ", rD.x;\n";
    }
    // rEdge.x is four times the centre's distance less its neighbours'. A pixel is marked when the
    // neighbours lie farther by at least uFPCustom2.w times its own distance: centre 10,
    // neighbours 10, 10, 10 and 14 give 40 - 44 = -4, and 4 passes a limit of 0.1 * 10 = 1. With a
    // positive limit the opposite sign fails, so the line is drawn on the nearer side. Alpha then
    // fades with distance from uFPCustom2.x on, at the rate uFPCustom2.y.
    return s + "MUL rEdge.x, rL.x, uFPConstant0.z;\n"
               "ADD rEdge.x, rEdge.x, -rL.y;\n"
               "ADD rEdge.x, rEdge.x, -rL.z;\n"
               "ADD rEdge.x, rEdge.x, -rL.w;\n"
               "ADD rEdge.x, rEdge.x, -rEdge.w;\n"
               "MUL rEdge.y, rL.x, uFPCustom2.w;\n"
               "SGE rEdge.x, -rEdge.x, rEdge.y;\n"
               "ADD rEdge.z, rL.x, -uFPCustom2.x;\n"
               "MUL_SAT rEdge.z, rEdge.z, uFPCustom2.y;\n"
               "ADD rEdge.z, uFPCustom2.z, -rEdge.z;\n"
               "MUL rEdge.z, rEdge.z, uFPCustom1.w;\n"
               "MUL result.color.w, rEdge.z, rEdge.x;\n"
               "MOV result.color.xyz, uFPCustom1;\n"
               "END\n";
}

// Edge smoothing that reads brightness from alpha, where programs 62 and 63 write it. texcoord[1]
// packs two opposite corners, so xy, zy, xw and zw address the four corner taps. The 0.0026 added
// to the NE corner gives even brightness a direction, and z = 0.0001 keeps RSQ off zero. rDir runs
// along the edge; rA averages two taps on it, and rB mixes in two more, at up to 2 times
// uFPCustom0.xy. Where rB's brightness falls below the corners' range or reaches its top, rA takes
// its place.
constexpr char const kSpecialFXFXAAArb[] =
    "!!ARBfp1.0\n"
    "PARAM uFPCustom0 = program.local[0];\n"
    "PARAM uFPDirX = { -1.0, -1.0, 1.0, 1.0 };\n"
    "PARAM uFPDirY = { 1.0, -1.0, 1.0, -1.0 };\n"
    "PARAM uFPConstant0 = { 0.0026, 0.0001, 8.0, 2.0 };\n"
    "PARAM uFPConstant1 = { 0.5, 0.25, 0.125, 0.05 };\n"
    "TEMP rNW, rNE, rSW, rSE, rM, rL, rMinMax, rDir, rDir2, rT, rO, rUV, rA, rB, rC;\n"
    "TEX rNW, fragment.texcoord[1].xyyy, texture[0], RECT;\n"
    "TEX rNE, fragment.texcoord[1].zyyy, texture[0], RECT;\n"
    "TEX rSW, fragment.texcoord[1].xwww, texture[0], RECT;\n"
    "TEX rSE, fragment.texcoord[1].zwww, texture[0], RECT;\n"
    "TEX rM, fragment.texcoord[0], texture[0], RECT;\n"
    "MOV rL.x, rNW.w;\n"
    "ADD rL.y, rNE.w, uFPConstant0.x;\n"
    "MOV rL.z, rSW.w;\n"
    "MOV rL.w, rSE.w;\n"
    "MIN rMinMax.x, rL.x, rL.y;\n"
    "MIN rMinMax.x, rMinMax.x, rL.z;\n"
    "MIN rMinMax.x, rMinMax.x, rL.w;\n"
    "MAX rMinMax.y, rL.x, rL.y;\n"
    "MAX rMinMax.y, rMinMax.y, rL.z;\n"
    "MAX rMinMax.y, rMinMax.y, rL.w;\n"
    "DP4 rDir.x, rL, uFPDirX;\n"
    "DP4 rDir.y, rL, uFPDirY;\n"
    "MOV rDir.z, uFPConstant0.y;\n"
    "DP3 rDir.w, rDir, rDir;\n"
    "RSQ rDir.w, rDir.w;\n"
    "MUL rDir.xyz, rDir, rDir.w;\n"
    "ABS rT.xy, rDir;\n"
    "MIN rT.x, rT.x, rT.y;\n"
    "MUL rT.x, rT.x, uFPConstant0.z;\n"
    "RCP rT.x, rT.x;\n"
    "MUL rDir2.xy, rDir, rT.x;\n"
    "MAX rDir2.xy, rDir2, -uFPConstant0.w;\n"
    "MIN rDir2.xy, rDir2, uFPConstant0.w;\n"
    "MOV rUV, fragment.texcoord[0];\n"
    "MUL rO.xy, rDir, uFPCustom0.zwzw;\n"
    "ADD rUV.xy, fragment.texcoord[0], -rO;\n"
    "TEX rA, rUV, texture[0], RECT;\n"
    "ADD rUV.xy, fragment.texcoord[0], rO;\n"
    "TEX rC, rUV, texture[0], RECT;\n"
    "ADD rA, rA, rC;\n"
    "MUL rA, rA, uFPConstant1.x;\n"
    "MUL rO.xy, rDir2, uFPCustom0;\n"
    "ADD rUV.xy, fragment.texcoord[0], -rO;\n"
    "TEX rB, rUV, texture[0], RECT;\n"
    "ADD rUV.xy, fragment.texcoord[0], rO;\n"
    "TEX rC, rUV, texture[0], RECT;\n"
    "ADD rB, rB, rC;\n"
    "MUL rB, rB, uFPConstant1.y;\n"
    "MAD rB, rA, uFPConstant1.x, rB;\n"
    "SLT rT.x, rB.w, rMinMax.x;\n"
    "SGE rT.y, rB.w, rMinMax.y;\n"
    "ADD_SAT rT.x, rT.x, rT.y;\n"
    "LRP rB, rT.x, rA, rB;\n"
    "MAX rT.z, rMinMax.y, rM.w;\n"
    "MIN rT.w, rMinMax.x, rM.w;\n"
    "ADD rT.z, rT.z, -rT.w;\n"
    "MUL rT.w, rMinMax.y, uFPConstant1.z;\n"
    "MAX rT.w, rT.w, uFPConstant1.w;\n"
    "SLT rT.z, rT.z, rT.w;\n"
    "LRP result.color, rT.z, rA, rB;\n"
    "END\n";

// Returns the centre untouched when contrast is low: with a corner maximum of 0.8 the limit is
// max(0.05, 0.1) = 0.1. Dividing by the smaller component of dir1 lengthens the second pair of
// taps on nearly horizontal or vertical edges: (0.6, 0.8) gives x = 0.6 / 4.8 = 0.125, while (1,
// 0.01) gives 1 / 0.08 = 12.5, clamped to 2.
constexpr char const kSpecialFXFXAAHlsl[] = SPECIALFX_HLSL_HEADER SPECIALFX_HLSL_T0
    "float4 main(float2 uv : TEXCOORD0, float4 corners : TEXCOORD1) : COLOR0\n"
    "{\n"
    "    float nw = tex2D(uFPTexture0, corners.xy).a;\n"
    "    float ne = tex2D(uFPTexture0, corners.zy).a + 1.0 / 384.0;\n"
    "    float sw = tex2D(uFPTexture0, corners.xw).a;\n"
    "    float se = tex2D(uFPTexture0, corners.zw).a;\n"
    "    float4 m = tex2D(uFPTexture0, uv);\n"
    "    float lumaMin = min(min(nw, ne), min(sw, se));\n"
    "    float lumaMax = max(max(nw, ne), max(sw, se));\n"
    "    if (max(lumaMax, m.a) - min(lumaMin, m.a) < max(0.05, lumaMax * 0.125))\n"
    "        return m;\n"
    "    float2 dir1 = normalize(float2(-nw - ne + sw + se, nw - ne + sw - se));\n"
    "    float2 dir2 = clamp(dir1 / (min(abs(dir1.x), abs(dir1.y)) * 8.0), -2.0, 2.0);\n"
    "    float4 a = 0.5 * (tex2D(uFPTexture0, uv - dir1 * uFPCustom0.zw) + tex2D(uFPTexture0, uv + dir1 * "
    "uFPCustom0.zw));\n"
    "    float4 b = 0.25 * (tex2D(uFPTexture0, uv - dir2 * uFPCustom0.xy) + tex2D(uFPTexture0, uv + dir2 * "
    "uFPCustom0.xy)) + 0.5 * a;\n"
    "    if (b.a < lumaMin || b.a > lumaMax)\n"
    "        b.rgb = a.rgb;\n"
    "    return b;\n"
    "}\n";

constexpr char const kSpecialFXLensWarpArb[] = "!!ARBfp1.0\n"
                                               "PARAM uFPCustom0 = program.local[0];\n"
                                               "PARAM uFPCustom1 = program.local[1];\n"
                                               "PARAM uFPCustom2 = program.local[2];\n"
                                               "PARAM uFPCustom3 = program.local[3];\n"
                                               "PARAM uFPCustom4 = program.local[4];\n"
                                               "PARAM uFPCustom5 = program.local[5];\n"
                                               "TEMP rTh, rR, rK, rTc, rIn, rT0;\n"
                                               "ADD rTh.xy, fragment.texcoord[0], -uFPCustom1;\n"
                                               "MUL rTh.xy, rTh, uFPCustom5;\n"
                                               "MUL rR.x, rTh.x, rTh.x;\n"
                                               "MAD rR.x, rTh.y, rTh.y, rR.x;\n"
                                               "MAD rK.x, rR.x, uFPCustom0.w, uFPCustom0.z;\n"
                                               "MAD rK.x, rK.x, rR.x, uFPCustom0.y;\n"
                                               "MAD rK.x, rK.x, rR.x, uFPCustom0.x;\n"
                                               "MOV rTc, fragment.texcoord[0];\n"
                                               "MUL rTc.xy, rTh, rK.x;\n"
                                               "MAD rTc.xy, rTc, uFPCustom4, uFPCustom1;\n"
                                               "MAX rIn.xy, rTc, uFPCustom2;\n"
                                               "MIN rIn.xy, rIn, uFPCustom3;\n"
                                               "ADD rIn.xy, rIn, -rTc;\n"
                                               "ABS rIn.xy, rIn;\n"
                                               "SLT rIn.xy, rIn, uFPCustom2.w;\n"
                                               "MUL rIn.x, rIn.x, rIn.y;\n"
                                               "TEX rT0, rTc, texture[0], @0;\n"
                                               "MUL result.color.xyz, rT0, rIn.x;\n"
                                               "MOV result.color.w, uFPCustom2.z;\n"
                                               "END\n";

} // namespace

// Called while the table is first built. The highest number written here is 101, so `forms` needs
// at least 102 entries. Numbers not set here are left alone for the other fillers.
void GFXSpecialFragmentAddFullScreen(std::vector<GFXSpecialFragmentForm> &forms)
{
    using F = GFXSpecialFragmentForm;
    // The variant set has to agree with the marks in the pattern: kOne goes to programs whose text
    // has no mark for unit 1, kAll to those that mark both units. A variant whose unit has no mark
    // would expand to the same text as without it.
    constexpr uint8_t kAll = F::kAnyVariant, kOne = F::kBareAndRect0, kRect = F::kRect0;
    constexpr uint8_t kNone = F::kNeedNothing, kR = F::kNeedRectangle;
    // Being a std::string, H makes the + below legal; adjacent literals after the + are joined at
    // compile time.
    std::string const H = SPECIALFX_HLSL_HEADER;

    SpecialFXSet(forms, 0, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "DP3 result.color.xyz, rT0, uFPCustom0;\n"
                                                       "MOV result.color.w, uFPCustom0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return float4(dot(t0.rgb, uFPCustom0.rgb).xxx, uFPCustom0.a);\n"));
    // The luma weights add up to 1, so white comes out as uFPCustom0 itself and darker pixels as a
    // dimmer tint.
    SpecialFXSet(forms, 1, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rL;\n"
                                                       "DP3 rL.x, rT0, uFPLuma;\n"
                                                       "MUL result.color.xyz, rL.x, uFPCustom0;\n"
                                                       "MOV result.color.w, uFPCustom0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return float4(dot(t0.rgb, kLuma) * uFPCustom0.rgb, uFPCustom0.a);\n"));
    // Pushes channels away from the pivot uFPCustom0: with pivot 0.5 and strength 1, 0.7 becomes
    // 0.2 + 0.7 = 0.9 and 0.3 becomes 0.1. Strength 0 leaves the colour alone.
    SpecialFXSet(forms, 2, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rD;\n"
                                                       "ADD rD, rT0, -uFPCustom0;\n"
                                                       "MAD_SAT result.color.xyz, rD, uFPCustom1, rT0;\n"
                                                       "MOV result.color.w, uFPConstant0.y;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return float4((t0.rgb - uFPCustom0.rgb) * uFPCustom1.rgb + t0.rgb, 1.0);\n"));
    SpecialFXSet(
        forms, 3, kOne, kNone, kR, SpecialFXBlurArb(false),
        H + SPECIALFX_HLSL_T0
            "float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, "
            "float2 uv3 : TEXCOORD3, float2 uv4 : TEXCOORD4, float2 uv5 : TEXCOORD5, float2 uv6 : "
            "TEXCOORD6) : COLOR0\n"
            "{\n"
            "    float4 w = uFPCustom0;\n"
            "    float3 c = tex2D(uFPTexture0, uv0).rgb * w.w + tex2D(uFPTexture0, uv1).rgb * w.z +\n"
            "               tex2D(uFPTexture0, uv2).rgb * w.y + tex2D(uFPTexture0, uv3).rgb * w.x +\n"
            "               tex2D(uFPTexture0, uv4).rgb * w.y + tex2D(uFPTexture0, uv5).rgb * w.z +\n"
            "               tex2D(uFPTexture0, uv6).rgb * w.w;\n"
            "    return float4(c, uFPCustom1.a);\n"
            "}\n");
    // Programs 4 and 5 differ in the axis of their offset alone. They combine three textures: unit
    // 0 at the pixel, unit 1 one offset before it and unit 2 one offset after. The @0 mark serves
    // all three, so units 1 and 2 need the same texture target as unit 0.
    for (uint32_t number : {4u, 5u}) {
        char const *const axis = number == 4 ? "x" : "y";
        std::string arb = SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rT1, rT2, rUV, rE;\n"
                                                                "MOV rUV, fragment.texcoord[0];\n";
        arb += std::string("ADD rUV.") + axis + ", rUV, -uFPCustom1." + axis + ";\n";
        arb += "TEX rT1, rUV, texture[1], @0;\n";
        // Starts again from the fragment's coordinate; going on from rUV would cancel the earlier
        // subtraction and land on the centre.
        arb += std::string("ADD rUV.") + axis + ", fragment.texcoord[0], uFPCustom1." + axis + ";\n";
        // With weights (-2, 1, 1) an even area sums to 0 and stays black; ABS lets edges of either
        // direction show, tinted by uFPCustom2.
        arb += "TEX rT2, rUV, texture[2], @0;\n"
               "MUL rE, rT0, uFPCustom0.x;\n"
               "MAD rE, rT1, uFPCustom0.y, rE;\n"
               "MAD rE, rT2, uFPCustom0.z, rE;\n"
               "DP3 rE.x, rE, uFPLuma;\n"
               "ABS rE.x, rE.x;\n"
               "MUL_SAT result.color.xyz, uFPCustom2, rE.x;\n"
               "MOV result.color.w, uFPCustom2.w;\nEND\n";
        // No HLSL text, so GenSpecialFragmentProgramString_HLSL answers with an empty string for
        // these two.
        SpecialFXSet(forms, number, kOne, kNone, kR, arb, "");
    }
    SpecialFXSet(forms, 6, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "MOV result.color.xyz, rT0;\n"
                                                       "MOV result.color.w, uFPCustom0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    return float4(t0.rgb, uFPCustom0.a);\n"));
    SpecialFXSet(
        forms, 7, kOne, kNone, kR,
        SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 SPECIALFX_ARB_BRIGHT("rT0") "MOV result.color.xyz, "
                                                                          "rBright;\n"
                                                                          "MOV result.color.w, "
                                                                          "uFPCustom0.w;\nEND\n",
        H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    return float4(Bright(t0.rgb), uFPCustom0.a);\n"));
    // Adds unit 1, tinted, to unit 0. One 0-to-1 coordinate serves both textures, so a rectangle
    // needs it multiplied by that texture's size, uFPCustom1.xy or .zw: 0.5 on a width of 640
    // becomes 320. The ? and ! lines pair up so that a single lookup per unit survives: variant 1
    // keeps ?0 and !1.
    SpecialFXSet(forms, 8, kAll, kNone, kR,
                 SPECIALFX_ARB_HEADER "TEMP rT0, rT1, rUV;\n"
                                      "?0MUL rUV, fragment.texcoord[0], uFPCustom1.xyxy;\n"
                                      "?0TEX rT0, rUV, texture[0], RECT;\n"
                                      "!0TEX rT0, fragment.texcoord[0], texture[0], 2D;\n"
                                      "?1MUL rUV, fragment.texcoord[0], uFPCustom1.zwzw;\n"
                                      "?1TEX rT1, rUV, texture[1], RECT;\n"
                                      "!1TEX rT1, fragment.texcoord[0], texture[1], 2D;\n"
                                      "MAD result.color.xyz, uFPCustom0, rT1, rT0;\n"
                                      "MOV result.color.w, uFPCustom0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T01 SPECIALFX_HLSL_MAIN1(
                         "    float4 t1 = tex2D(uFPTexture1, uv);\n"
                         "    return float4(t0.rgb + uFPCustom0.rgb * t1.rgb, uFPCustom0.a);\n"));
    // Writes into alpha how far the pixel lies outside a range of distances. The far part grows by
    // uFPCustom1.x beyond uFPCustom1.y, the near part shrinks as d * uFPCustom0.x nears 1. With
    // uFPCustom0.x = 0.5, uFPCustom1 = (0.1, 10, 1) and uFPCustom0.w = 1, d = 1 gives 0.5, d = 5
    // gives 0 and d = 15 gives 0.5. The shared header lacks uFPCustom3, hence the extra PARAM.
    SpecialFXSet(forms, 9, kAll, kNone, kR,
                 SPECIALFX_ARB_HEADER "PARAM uFPCustom3 = program.local[3];\n"
                                      "TEMP rT0, rT1, rUV, rD;\n"
                                      "?0MUL rUV, fragment.texcoord[0], uFPCustom2.xyxy;\n"
                                      "?0TEX rT0, rUV, texture[0], RECT;\n"
                                      "!0TEX rT0, fragment.texcoord[0], texture[0], 2D;\n"
                                      "?1MUL rUV, fragment.texcoord[0], uFPCustom2.zwzw;\n"
                                      "?1TEX rT1, rUV, texture[1], RECT;\n"
                                      "!1TEX rT1, fragment.texcoord[0], texture[1], 2D;\n"
                                      "MAD rD.x, rT1.x, uFPCustom3.y, uFPCustom3.x;\n"
                                      "RCP rD.x, rD.x;\n"
                                      "MUL rD.x, rD.x, uFPCustom3.z;\n"
                                      "ADD rD.y, rD.x, -uFPCustom1.y;\n"
                                      "MAX rD.y, rD.y, uFPConstant0.x;\n"
                                      "MUL_SAT rD.y, rD.y, uFPCustom1.x;\n"
                                      "MUL rD.z, rD.x, uFPCustom0.x;\n"
                                      "MIN rD.z, rD.z, uFPConstant0.y;\n"
                                      "ADD_SAT rD.z, uFPCustom1.z, -rD.z;\n"
                                      "ADD rD.w, rD.y, rD.z;\n"
                                      "MIN rD.w, rD.w, uFPConstant0.y;\n"
                                      "MUL result.color.w, rD.w, uFPCustom0.w;\n"
                                      "MOV result.color.xyz, rT0;\nEND\n",
                 H + SPECIALFX_HLSL_T01 SPECIALFX_HLSL_MAIN1(
                         "    float depth = tex2D(uFPTexture1, uv).x * 0.5 + 0.5;\n"
                         "    float d = uFPCustom3.z / (depth * uFPCustom3.y + uFPCustom3.x);\n"
                         "    float fa = max(d - uFPCustom1.y, 0.0) * uFPCustom1.x;\n"
                         "    float ne = 1.0 - min(d * uFPCustom0.x, 1.0);\n"
                         "    return float4(t0.rgb, uFPCustom0.w * min(ne + fa, 1.0));\n"));
    // The pattern names RECT outright, so variant 3 is the one it suits. The HLSL text samples
    // with 0-to-1 coordinates and therefore leaves out the multiplications by uFPCustom0 that the
    // ARB text needs to reach texels.
    SpecialFXSet(forms, 10, F::kRectBoth, kNone, kR | F::kNeedLimits, SpecialFXVelocityBlurArb(),
                 H + SPECIALFX_HLSL_T01
                     "float4 main(float2 uv : TEXCOORD0) : COLOR0\n"
                     "{\n"
                     "    float4 p = float4(uv * uFPCustom1.w - uFPCustom1.z, tex2D(uFPTexture1, uv).x, "
                     "uFPCustom1.z);\n"
                     "    float4 w = float4(dot(uFPCustom6, p), dot(uFPCustom7, p), dot(uFPCustom8, p), "
                     "dot(uFPCustom9, p));\n"
                     "    float2 q = float2(dot(uFPCustom2, w), dot(uFPCustom3, w));\n"
                     "    float2 v = (p.xy - q) * uFPCustom1.x;\n"
                     "    static const float k[8] = { 0.285, 0.213, 0.160, 0.120, 0.089, 0.067, 0.044, 0.022 "
                     "};\n"
                     "    float3 c = float3(0.0, 0.0, 0.0);\n"
                     "    float2 at = uv;\n"
                     "    for (int i = 0; i < 8; ++i) {\n"
                     "        c += tex2D(uFPTexture0, at).rgb * k[i];\n"
                     "        at += v;\n"
                     "    }\n"
                     "    return float4(c, 1.0);\n"
                     "}\n");
    // Shifts the lookup by sine waves across the picture, with phase uFPCustom0.z and amplitude
    // uFPCustom0.w. The fade can keep the border still: with uFPCustom1 = (2, -1, 1), coordinate
    // 0.5 gives 1 - 0 = 1, while 0 and 1 give 1 - 1 = 0.
    SpecialFXSet(forms, 11, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER "TEMP rT, rS, rW, rF, rUV;\n"
                                      "MAD rT.xy, fragment.texcoord[0], uFPCustom0, uFPCustom0.z;\n"
                                      "COS rS.x, rT.x;\n"
                                      "SIN rS.y, rT.y;\n"
                                      "SIN rS.z, rT.x;\n"
                                      "COS rS.w, rT.y;\n"
                                      "ADD rW.x, rS.x, rS.y;\n"
                                      "ADD rW.y, rS.z, rS.w;\n"
                                      "MAD rF.xy, fragment.texcoord[0], uFPCustom1.x, uFPCustom1.y;\n"
                                      "ABS rF.xy, rF;\n"
                                      "MIN rF.xy, rF, uFPConstant0.y;\n"
                                      "ADD rF.xy, uFPCustom1.z, -rF;\n"
                                      "MUL rW.xy, rW, rF;\n"
                                      "MOV rUV, fragment.texcoord[0];\n"
                                      "MAD rUV.xy, rW, uFPCustom0.w, rUV;\n"
                                      "TEX result.color, rUV, texture[0], @0;\nEND\n",
                 H + SPECIALFX_HLSL_T0
                     "float4 main(float2 uv : TEXCOORD0) : COLOR0\n"
                     "{\n"
                     "    float2 t = uv * uFPCustom0.xy + uFPCustom0.z;\n"
                     "    float2 w = float2(cos(t.x) + sin(t.y), sin(t.x) + cos(t.y));\n"
                     "    float2 fade = uFPCustom1.z - min(abs(uv * uFPCustom1.x + uFPCustom1.y), 1.0);\n"
                     "    return tex2D(uFPTexture0, uv + w * fade * uFPCustom0.w);\n"
                     "}\n");
    // Unit 1 holds offsets, decoded by uFPCustom1: with x = 2 and y = -1 a stored 0.5 means no
    // shift and 1 a full one of uFPCustom0.z. Unit 1 has a coordinate set of its own, so its
    // pattern can be scaled apart from the picture.
    SpecialFXSet(forms, 12, kAll, kNone, kR,
                 SPECIALFX_ARB_HEADER "TEMP rT1, rO, rUV;\n"
                                      "TEX rT1, fragment.texcoord[1], texture[1], @1;\n"
                                      "MAD rO.xy, rT1, uFPCustom1.x, uFPCustom1.y;\n"
                                      "MOV rUV, fragment.texcoord[0];\n"
                                      "MAD rUV.xy, rO, uFPCustom0.z, rUV;\n"
                                      "TEX result.color, rUV, texture[0], @0;\nEND\n",
                 H + SPECIALFX_HLSL_T01
                     "float4 main(float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1) : COLOR0\n"
                     "{\n"
                     "    float2 o = tex2D(uFPTexture1, uv1).xy * uFPCustom1.x + uFPCustom1.y;\n"
                     "    return tex2D(uFPTexture0, uv + o * uFPCustom0.z);\n"
                     "}\n");
    // The HLSL text first maps the sampled depth by * 0.5 + 0.5, so -1 becomes 0 and 1 stays 1,
    // while the ARB text uses it as read. A request for variant 0 never gets to this record; the
    // ARB getter answers it earlier.
    SpecialFXSet(
        forms, 37, kRect, kNone, kR | F::kNeedLimits, SpecialFXDepthOutlineArb(),
        H + SPECIALFX_HLSL_T0
            "float L(float2 at)\n"
            "{\n"
            "    float d = tex2D(uFPTexture0, at).x * 0.5 + 0.5;\n"
            "    return 1.0 / (d * uFPCustom0.y + uFPCustom0.x);\n"
            "}\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR0\n"
            "{\n"
            "    float c = L(uv);\n"
            "    float dA = 4.0 * c - L(uv + uFPCustom3.xy) - L(uv + uFPCustom5.xy) - L(uv - "
            "uFPCustom3.xy) - L(uv - uFPCustom5.xy);\n"
            "    float a = -dA >= c * uFPCustom2.w ? uFPCustom1.a * (1.0 - saturate((c - uFPCustom2.x) "
            "* uFPCustom2.y)) : 0.0;\n"
            "    return float4(uFPCustom1.rgb, a);\n"
            "}\n");
    // With no variant bits and no ARB text, the ARB getter returns an empty string for this
    // number. The program writes depth through the DEPTH output, with black as its colour.
    SpecialFXSet(forms, 46, 0, kNone, kNone, "",
                 H + SPECIALFX_HLSL_T0
                     "float4 main(float2 uv : TEXCOORD0, out float depth : DEPTH) : COLOR0\n"
                     "{\n"
                     "    depth = tex2D(uFPTexture0, uv).x;\n"
                     "    return float4(0.0, 0.0, 0.0, 1.0);\n"
                     "}\n");
    // As 46, but the colour comes from unit 0 and the depth from unit 1, in one draw.
    SpecialFXSet(forms, 51, 0, kNone, kNone, "",
                 H + SPECIALFX_HLSL_T01
                     "float4 main(float2 uv : TEXCOORD0, out float depth : DEPTH) : COLOR0\n"
                     "{\n"
                     "    depth = tex2D(uFPTexture1, uv).x;\n"
                     "    return tex2D(uFPTexture0, uv);\n"
                     "}\n");
    SpecialFXSet(forms, 57, kOne, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "MOV result.color, rT0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    return t0.aaaa;\n"));
    // Fades from white at 0 to uFPCustom0 at 1, which suits multiplying onto a frame since white
    // changes nothing. A red of 0.25 with a colour of 0.2 gives 0.05 + 0.75 = 0.8.
    SpecialFXSet(forms, 58, kOne, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0
                 "LRP result.color, rT0.x, uFPCustom0, uFPConstant0.y;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return lerp(float4(1.0, 1.0, 1.0, 1.0), uFPCustom0, t0.r);\n"));
    // The limits are needed with either texture target: the ARB text makes fourteen lookups, seven
    // for depth and seven for colour. The HLSL loop takes the centre too and exempts it from the
    // depth test, where the ARB text adds it ahead of its loop.
    SpecialFXSet(
        forms, 59, kAll, F::kNeedLimits, kR | F::kNeedLimits, SpecialFXBlurArb(true),
        H + SPECIALFX_HLSL_T01
            "float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, "
            "float2 uv3 : TEXCOORD3, float2 uv4 : TEXCOORD4, float2 uv5 : TEXCOORD5, float2 uv6 : "
            "TEXCOORD6) : COLOR0\n"
            "{\n"
            "    float2 uv[7] = { uv0, uv1, uv2, uv3, uv4, uv5, uv6 };\n"
            "    float w[7] = { uFPCustom0.w, uFPCustom0.z, uFPCustom0.y, uFPCustom0.x, uFPCustom0.y, "
            "uFPCustom0.z, uFPCustom0.w };\n"
            "    float centre = dot(tex2D(uFPTexture1, uv3), uFPCustom2) * uFPCustom1.x;\n"
            "    float3 sum = float3(0.0, 0.0, 0.0);\n"
            "    float total = 0.0;\n"
            "    for (int k = 0; k < 7; ++k) {\n"
            "        float d = dot(tex2D(uFPTexture1, uv[k]), uFPCustom2) * uFPCustom1.x;\n"
            "        float weight = k == 3 ? w[k] : w[k] * (1.0 - min(abs(d - centre) * uFPCustom1.y, "
            "1.0));\n"
            "        sum += tex2D(uFPTexture0, uv[k]).rgb * weight;\n"
            "        total += weight;\n"
            "    }\n"
            "    return float4(sum / total, uFPCustom1.a);\n"
            "}\n");
    SpecialFXSet(forms, 60, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER "TEX result.color, fragment.texcoord[0], texture[0], @0;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    return t0;\n"));
    // The ARB text raises all three channels to uFPCustom0.x; the HLSL text takes one exponent per
    // channel from xyz, so a caller wanting equal results fills all three alike. An exponent of
    // 0.5 lifts 0.25 to 0.5.
    SpecialFXSet(forms, 61, kOne, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "POW result.color.x, rT0.x, uFPCustom0.x;\n"
                                                       "POW result.color.y, rT0.y, uFPCustom0.x;\n"
                                                       "POW result.color.z, rT0.z, uFPCustom0.x;\n"
                                                       "MOV result.color.w, rT0.w;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return float4(pow(t0.rgb, uFPCustom0.xyz), t0.a);\n"));
    // Stores square roots of the colour and their luma in alpha, ready for program 64, which reads
    // brightness from there. POW with 0.5 serves as the square root.
    SpecialFXSet(forms, 62, kRect, kNone, kR,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rS;\n"
                                                       "POW rS.x, rT0.x, uFPConstant0.z;\n"
                                                       "POW rS.y, rT0.y, uFPConstant0.z;\n"
                                                       "POW rS.z, rT0.z, uFPConstant0.z;\n"
                                                       "MOV result.color.xyz, rS;\n"
                                                       "DP3 result.color.w, rS, uFPLuma;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    float3 s = sqrt(t0.rgb);\n"
                                                            "    return float4(s, dot(s, kLuma));\n"));
    // Leaves the colour as it is and takes the root after the luma, so alpha differs from program
    // 62's: pure red gives sqrt(0.299) = 0.547 here and 0.299 there.
    SpecialFXSet(
        forms, 63, kRect, kNone, kR,
        SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rL;\n"
                                              "DP3 rL.x, rT0, uFPLuma;\n"
                                              "POW result.color.w, rL.x, uFPConstant0.z;\n"
                                              "MOV result.color.xyz, rT0;\nEND\n",
        H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1("    return float4(t0.rgb, sqrt(dot(t0.rgb, kLuma)));\n"));
    // kNeedTexture9 matches the ARB text: five taps for the corners and the centre and four along
    // the edge make nine. Adding a lookup means raising that limit too.
    SpecialFXSet(forms, 64, kRect, kNone, kR | F::kNeedTexture9, kSpecialFXFXAAArb, kSpecialFXFXAAHlsl);
    SpecialFXSet(forms, 66, kOne, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rL;\n"
                                                       "DP3 rL.x, rT0, uFPLuma;\n"
                                                       "MUL rL.xyz, rL.x, uFPCustom0;\n"
                                                       "LRP result.color.xyz, uFPCustom0.w, rL, rT0;\n"
                                                       "MOV result.color.w, uFPConstant0.y;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MAIN1(
                         "    return float4(lerp(t0.rgb, dot(t0.rgb, kLuma) * uFPCustom0.rgb, uFPCustom0.w), "
                         "1.0);\n"));
    // Spreads one distance over four channels. FRC keeps ever finer fractions, and the first three
    // channels then give up what the next one holds: for 0.3 with uFPCustom1.xy = (1, 255) and
    // uFPCustom2.x = 1/255, the fractions are 0.3 and 0.5, and x becomes 0.3 - 0.5/255 = 76/255,
    // which eight bits store exactly. With those factors a value of 1 wraps round to 0, so the
    // scaled distance must stay below 1. Program 59's DP4 is the matching kind of decoding.
    SpecialFXSet(forms, 76, kOne, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rD, rP, rQ;\n"
                                                       "MAD rD.x, rT0.x, uFPCustom0.z, uFPCustom0.w;\n"
                                                       "MAD rD.x, rD.x, uFPCustom0.y, uFPCustom0.x;\n"
                                                       "RCP rD.x, rD.x;\n"
                                                       "MUL rP, uFPCustom1, rD.x;\n"
                                                       "FRC rP, rP;\n"
                                                       "MUL rQ, rP.yzww, uFPCustom2;\n"
                                                       "ADD result.color, rP, -rQ;\nEND\n",
                 "");
    // Uses the colour as a coordinate into a 3D table. Scale and offset can aim at texel centres:
    // for 16 entries, 15/16 and 1/32 send 0 to 0.03125 and 1 to 0.96875, so the ends aren't mixed
    // with what lies beyond the edge. Volume textures are needed in both variants.
    SpecialFXSet(forms, 77, kOne, F::kNeed3D, kR | F::kNeed3D,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rC, rT1;\n"
                                                       "MAD rC, rT0, uFPCustom0.x, uFPCustom0.y;\n"
                                                       "TEX rT1, rC, texture[1], 3D;\n"
                                                       "MOV result.color.xyz, rT1;\n"
                                                       "MOV result.color.w, uFPCustom0.z;\nEND\n",
                 H + "sampler2D uFPTexture0 : register(s0);\nsampler3D uFPTexture1 : register(s1);\n" +
                     SPECIALFX_HLSL_MAIN1(
                         "    return float4(tex3D(uFPTexture1, t0.rgb * uFPCustom0.x + uFPCustom0.y).rgb, "
                         "uFPCustom0.z);\n"));
    // Blends two tables: uFPCustom1.z = 1 shows unit 1, 0 shows unit 2. Their scale and offset are
    // separate, so the tables may differ in size.
    SpecialFXSet(forms, 78, kOne, F::kNeed3D, kR | F::kNeed3D,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rC, rT1, rT2;\n"
                                                       "MAD rC, rT0, uFPCustom0.x, uFPCustom0.y;\n"
                                                       "TEX rT1, rC, texture[1], 3D;\n"
                                                       "MAD rC, rT0, uFPCustom1.x, uFPCustom1.y;\n"
                                                       "TEX rT2, rC, texture[2], 3D;\n"
                                                       "LRP result.color.xyz, uFPCustom1.z, rT1, rT2;\n"
                                                       "MOV result.color.w, uFPCustom0.z;\nEND\n",
                 H +
                     "sampler2D uFPTexture0 : register(s0);\nsampler3D uFPTexture1 : register(s1);\n"
                     "sampler3D uFPTexture2 : register(s2);\n" +
                     SPECIALFX_HLSL_MAIN1(
                         "    float3 a = tex3D(uFPTexture2, t0.rgb * uFPCustom1.x + uFPCustom1.y).rgb;\n"
                         "    float3 b = tex3D(uFPTexture1, t0.rgb * uFPCustom0.x + uFPCustom0.y).rgb;\n"
                         "    return float4(lerp(a, b, uFPCustom1.z), uFPCustom0.z);\n"));
    // Takes the larger of the new bright pass and unit 1 dimmed by uFPCustom0.w. If unit 1 holds
    // the previous result, highlights leave a trail: at 0.9, 0.8 falls to 0.72 and then 0.648.
    SpecialFXSet(
        forms, 80, kAll, kNone, kNone,
        SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 SPECIALFX_ARB_BRIGHT("rT0") "TEMP rT1;\n"
                                                                          "TEX rT1, fragment.texcoord[1], "
                                                                          "texture[1], @1;\n"
                                                                          "MUL rT1, rT1, uFPCustom0.w;\n"
                                                                          "MAX result.color.xyz, rBright, "
                                                                          "rT1;\n"
                                                                          "MOV result.color.w, "
                                                                          "uFPCustom0.z;\nEND\n",
        H + SPECIALFX_HLSL_T01 "float4 main(float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1) : COLOR0\n"
                               "{\n"
                               "    float3 b = Bright(tex2D(uFPTexture0, uv).rgb);\n"
                               "    return float4(max(b, tex2D(uFPTexture1, uv1).rgb * uFPCustom0.w), 1.0);\n"
                               "}\n");
    // At a factor of 1, LRP yields the operand right after the factor and lerp its second
    // argument, hence the swapped order: at uFPCustom0.w = 1 both texts show unit 0.
    SpecialFXSet(forms, 93, kAll, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rT1;\n"
                                                       "TEX rT1, fragment.texcoord[1], texture[1], @1;\n"
                                                       "LRP result.color.xyz, uFPCustom0.w, rT0, rT1;\n"
                                                       "MOV result.color.w, uFPCustom0.z;\nEND\n",
                 H + SPECIALFX_HLSL_T01
                     "float4 main(float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1) : COLOR0\n"
                     "{\n"
                     "    return float4(lerp(tex2D(uFPTexture1, uv1).rgb, tex2D(uFPTexture0, uv).rgb, "
                     "uFPCustom0.w), 1.0);\n"
                     "}\n");
    // The two factors are independent and may add up to more than 1, unlike the blend in 93.
    SpecialFXSet(forms, 94, kAll, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_T0 "TEMP rT1;\n"
                                                       "TEX rT1, fragment.texcoord[1], texture[1], @1;\n"
                                                       "MUL rT0, rT0, uFPCustom0.x;\n"
                                                       "MAD result.color.xyz, rT1, uFPCustom0.y, rT0;\n"
                                                       "MOV result.color.w, uFPCustom0.z;\nEND\n",
                 H + SPECIALFX_HLSL_T01
                     "float4 main(float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1) : COLOR0\n"
                     "{\n"
                     "    return float4(tex2D(uFPTexture0, uv).rgb * uFPCustom0.x + tex2D(uFPTexture1, "
                     "uv1).rgb * uFPCustom0.y, 1.0);\n"
                     "}\n");
    SpecialFXSet(forms, 95, kOne, kNone, kNone,
                 SPECIALFX_ARB_HEADER SPECIALFX_ARB_MEAN "MOV result.color, rMean;\nEND\n",
                 H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MEAN "    return m;\n}\n");
    // Averages before the bright pass, so a lone bright pixel can fail it: taps 1, 0, 0, 0 average
    // 0.25 and fall under a threshold of 0.5. Unit 1 uses coordinate 4, which is why the HLSL text
    // takes the five-input main.
    SpecialFXSet(
        forms, 96, kAll, kNone, kNone,
        SPECIALFX_ARB_HEADER SPECIALFX_ARB_MEAN SPECIALFX_ARB_BRIGHT("rMean") "TEMP rT1;\n"
                                                                              "TEX rT1, "
                                                                              "fragment.texcoord[4], "
                                                                              "texture[1], @1;\n"
                                                                              "MUL rT1, rT1, "
                                                                              "uFPCustom0.w;\n"
                                                                              "MAX result.color.xyz, "
                                                                              "rBright, rT1;\n"
                                                                              "MOV result.color.w, "
                                                                              "uFPCustom0.z;\nEND\n",
        H + SPECIALFX_HLSL_T01 SPECIALFX_HLSL_MEAN5
            "    return float4(max(Bright(m.rgb), tex2D(uFPTexture1, uv4).rgb * uFPCustom0.w), 1.0);\n"
            "}\n");
    // As 96 without unit 1, so the four-input main fits.
    SpecialFXSet(
        forms, 97, kOne, kNone, kNone,
        SPECIALFX_ARB_HEADER SPECIALFX_ARB_MEAN SPECIALFX_ARB_BRIGHT("rMean") "MOV result.color.xyz, "
                                                                              "rBright;\n"
                                                                              "MOV result.color.w, "
                                                                              "uFPCustom0.w;\nEND\n",
        H + SPECIALFX_HLSL_T0 SPECIALFX_HLSL_MEAN "    return float4(Bright(m.rgb), 1.0);\n}\n");
    // Variant 0 is answered by the ARB getter itself, before it looks at this record. The HLSL
    // slot holds the plain magenta program, not a warp; that pointer is initialised from a
    // literal, so it is set before the table can be built.
    SpecialFXSet(forms, 101, kRect, kNone, kR, kSpecialFXLensWarpArb, kGFXSpecialFragmentMagentaHLSL);
}

} // namespace Tovarin::EngineCore

#undef SPECIALFX_ARB_HEADER
#undef SPECIALFX_ARB_T0
#undef SPECIALFX_ARB_BRIGHT
#undef SPECIALFX_ARB_MEAN
#undef SPECIALFX_HLSL_HEADER
#undef SPECIALFX_HLSL_T0
#undef SPECIALFX_HLSL_T01
#undef SPECIALFX_HLSL_MAIN1
#undef SPECIALFX_HLSL_MEAN
#undef SPECIALFX_HLSL_MEAN5
#undef SPECIALFX_HLSL_MEAN_BODY
