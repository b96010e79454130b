#include "graphics/device/GFXSpecialFragmentPrograms.h"

#include <string>
#include <vector>

// Shadow receivers: the fragment's depth in the light's view against one or
// more shadow maps, written as a shadow colour the shadow pass blends over
// the scene. A neutral fragment writes (1, 1, 1, 0); the ARB texts discard
// it instead.
//
// ARB inputs: shadow map coordinates at texture coordinates 0 to 3, the
// eye-space normal at 4, the eye-space position at 7. The light direction
// of the lit texts is program-local 3 where custom 3 holds nothing else
// (single-tap one-map texts), else program-local 8.

namespace Tovarin::EngineCore {

namespace {

struct ShadowFPShape
{
    uint32_t iMaps = 1;
    // 1 single tap, 4 or 8 taps.
    uint32_t iTaps = 1;
    bool bFade = true;
    bool bLit = false;
    bool bPacked = false;
    // The perspective map of a point-light face.
    bool bPointFace = false;
};

std::string ShadowFPIndex(uint32_t n) { return std::to_string(n); }

// ---------------------------------------------------------------------------
// ARB texts

std::string ShadowFPArb(ShadowFPShape const &s)
{
    bool const cascades = s.iMaps > 1;
    // The constant whose w is the tap weight and x the fade's 1.
    std::string t = "!!ARBfp1.0\nOPTION ARB_fog_exp;\n";
    uint32_t const customs = cascades ? (s.iTaps == 8 ? 8 : s.iTaps == 4 ? 6 : 4) : (s.iTaps == 8 ? 7 : 5);
    for (uint32_t k = 0; k < customs; ++k)
        t += "PARAM uFPCustom" + ShadowFPIndex(k) + " = program.local[" + ShadowFPIndex(k) + "];\n";
    // The shadow pass writes the negated light direction right after the
    // last register the form uses: after the offsets of a PCF form, after
    // the fade constants of a single tap (c3 with one map, c4 with
    // cascades). The point-light face derives it from the light position.
    uint32_t const lightRegister = !cascades && s.iTaps == 1 ? 3u : customs;
    if (s.bLit && !s.bPointFace)
        t += "PARAM uFPLight0Dir = program.local[" + ShadowFPIndex(lightRegister) + "];\n";
    t += "PARAM uFPWhite = { 1.0, 1.0, 1.0, 0.0 };\n";
    if (s.iTaps > 1)
        t += std::string("PARAM uFPTapWeight = { 1.0, ") + (cascades ? "1.0" : "0.5") + ", 0.1, " +
             (s.iTaps == 4 ? "0.25" : "0.125") + " };\n";
    // A packed map holds the depth in four 8-bit channels, most
    // significant first.
    if (s.bPacked)
        t += "PARAM uFPDepthDecode = { 1.0, 0.00392156862745098, 0.0000153787004998, 0.0000000603086294 };\n";
    t += "TEMP rS, rT, rF, rN, rL, rUV, rD, rSel, rAcc;\n";
    // Fade and discard offsets live in custom 2 for one map, custom 3 for
    // cascades; the cascades' fade start and scale move to custom 2.
    std::string const fadeStart = cascades ? "uFPCustom2.x" : "uFPCustom1.x";
    std::string const fadeScale = cascades ? "uFPCustom2.y" : "uFPCustom1.y";
    std::string const one = cascades ? "uFPCustom3.x" : "uFPCustom2.x";
    std::string const discard = cascades ? "uFPCustom3.w" : "uFPCustom2.w";
    std::string const bias = cascades ? "uFPCustom2.w" : "uFPCustom1.w";
    std::string const offsetScale = cascades ? "uFPCustom3.x" : "uFPCustom2.x";
    uint32_t const firstOffset = cascades ? 4 : 3;

    if (s.bPointFace) {
        t += "ADD rUV.w, fragment.texcoord[0].w, uFPCustom3.y;\n"
             "RCP rUV.w, rUV.w;\n"
             "MUL rUV.xyz, fragment.texcoord[0], rUV.w;\n"
             "TEX rS, rUV, texture[0], 2D;\n"
             "SLT rT.x, rS.x, rUV.z;\n"
             "SGE rT.y, fragment.texcoord[0].w, uFPCustom3.y;\n"
             "MUL rT.x, rT.x, rT.y;\n"
             "ADD rT.z, rT.x, uFPCustom3.w;\n"
             "KIL rT.z;\n"
             "ADD rF.x, -fragment.texcoord[7].z, -uFPCustom1.x;\n"
             "MUL_SAT rF.x, rF.x, uFPCustom1.y;\n"
             "ADD rF.x, uFPCustom3.x, -rF.x;\n"
             "ADD rD.xyz, fragment.texcoord[7], -uFPCustom2;\n"
             "DP3 rD.w, rD, rD;\n"
             "RSQ rD.w, rD.w;\n"
             "RCP rT.w, rD.w;\n"
             "RCP rT.y, uFPCustom2.w;\n"
             "MUL_SAT rT.w, rT.w, rT.y;\n"
             "MUL rT.w, rT.w, rT.w;\n"
             "ADD rT.w, uFPCustom3.x, -rT.w;\n"
             "MUL rF.x, rF.x, rT.w;\n";
        if (s.bLit) {
            t += "DP3 rN.w, fragment.texcoord[4], fragment.texcoord[4];\n"
                 "RSQ rN.w, rN.w;\n"
                 "MUL rN.xyz, fragment.texcoord[4], rN.w;\n"
                 "MUL rD.xyz, rD, rD.w;\n"
                 "DP3 rL.x, rN, -rD;\n"
                 "MAX rL.x, rL.x, uFPWhite.w;\n"
                 "MUL rF.x, rF.x, rL.x;\n";
        }
        return t + "LRP result.color, rF.x, uFPCustom0, uFPWhite;\nEND\n";
    }

    // The stored depth of the texel just read into rS.x.
    std::string const decode = s.bPacked ? "DP4 rS.x, rS, uFPDepthDecode;\n" : "";
    // The test of one map into rT.<comp>: 1 shadowed, 0 not (PCF: the
    // shadowed share of the taps).
    auto test = [&](uint32_t m, char comp) {
        std::string const coord = "fragment.texcoord[" + ShadowFPIndex(m) + "]";
        std::string const unit = "texture[" + ShadowFPIndex(m) + "]";
        std::string out;
        if (s.iTaps == 1) {
            out += "TEX rS, " + coord + ", " + unit + ", 2D;\n" + decode;
            out += std::string("ADD rD.x, ") + coord + ".z, -" + bias + ";\n";
            out += std::string("SLT rT.") + comp + ", rS.x, rD.x;\n";
            return out;
        }
        // Packed maps compare the biased depth, depth maps the depth itself.
        std::string reference = coord + ".z";
        if (s.bPacked) {
            out += std::string("ADD rD.z, ") + coord + ".z, -" + bias + ";\n";
            reference = "rD.z";
        }
        out += "MUL rAcc.x, uFPWhite.w, uFPWhite.w;\n";
        for (uint32_t k = 0; k < s.iTaps; ++k) {
            uint32_t const offset = firstOffset + (k % (s.iTaps / 2)) % 2 + (k >= 4 ? 2 : 0);
            char const *sign = (k % 4) < 2 ? "" : "-";
            out += "MOV rUV, " + coord + ";\n";
            out += std::string("MAD rUV.xy, ") + sign + "uFPCustom" + ShadowFPIndex(offset) + ", " +
                   offsetScale + ", rUV;\n";
            out += "TEX rS, rUV, " + unit + ", 2D;\n" + decode;
            out += "SLT rS.x, rS.x, " + reference + ";\n";
            out += "ADD rAcc.x, rAcc.x, rS.x;\n";
        }
        out += std::string("MUL rT.") + comp + ", rAcc.x, uFPTapWeight.w;\n";
        return out;
    };

    char const comps[] = "xyzw";
    if (!cascades) {
        t += test(0, 'x');
    } else {
        for (uint32_t m = 0; m < s.iMaps; ++m)
            t += test(m, comps[m]);
        t += "ADD rSel.x, -fragment.texcoord[7].z, uFPWhite.w;\n"
             "SLT rSel.xyz, rSel.x, uFPCustom1;\n";
        // From the last map back: a distance below split m takes map m.
        std::string const last = std::string("rT.") + comps[s.iMaps - 1];
        t += "MOV rD.y, " + last + ";\n";
        for (int m = int(s.iMaps) - 2; m >= 0; --m)
            t += std::string("LRP rD.y, rSel.") + comps[m] + ", rT." + comps[m] + ", rD.y;\n";
        t += "MOV rT.x, rD.y;\n";
    }
    t += "ADD rT.y, rT.x, " + discard + ";\n";
    t += "KIL rT.y;\n";
    if (s.bFade) {
        t += "ADD rF.x, -fragment.texcoord[7].z, -" + fadeStart + ";\n";
        t += "MUL_SAT rF.x, rF.x, " + fadeScale + ";\n";
        t += "ADD rF.x, " + (s.iTaps > 1 ? std::string("uFPTapWeight.x") : one) + ", -rF.x;\n";
    } else {
        t += "MOV rF.x, uFPWhite.x;\n";
    }
    if (s.iTaps > 1 || cascades)
        t += "MUL rF.x, rF.x, rT.x;\n";
    if (s.bLit) {
        t += "DP3 rN.w, fragment.texcoord[4], fragment.texcoord[4];\n"
             "RSQ rN.w, rN.w;\n"
             "MUL rN.xyz, fragment.texcoord[4], rN.w;\n"
             "DP3 rL.x, rN, uFPLight0Dir;\n"
             "MAX rL.x, rL.x, uFPWhite.w;\n"
             "MUL rF.x, rF.x, rL.x;\n";
    }
    return t + "LRP result.color, rF.x, uFPCustom0, uFPWhite;\nEND\n";
}

// ---------------------------------------------------------------------------
// HLSL texts

std::string ShadowFPHlsl(ShadowFPShape const &s)
{
    bool const cascades = s.iMaps > 1;
    std::string t;
    for (uint32_t k = 0; k <= 6; ++k)
        t += "float4 uFPCustom" + ShadowFPIndex(k) + " : register(c" + ShadowFPIndex(5 + k) + ");\n";
    t += "float4 uFPLight0Dir : register(c15);\n";
    for (uint32_t m = 0; m < s.iMaps; ++m)
        t += "sampler2D uFPTexture" + ShadowFPIndex(m) + " : register(s" + ShadowFPIndex(m) + ");\n";
    t += "static const float4 kWhite = float4(1.0, 1.0, 1.0, 0.0);\n"
         "float Depth(float4 t)\n{\n";
    t += s.bPacked ? "    return dot(t, float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));\n"
                   : "    return t.x;\n";
    t += "}\nfloat4 main(";
    for (uint32_t m = 0; m < s.iMaps; ++m)
        t += "float4 s" + ShadowFPIndex(m) + " : TEXCOORD" + ShadowFPIndex(m) + ", ";
    t += "float4 e : TEXCOORD" + ShadowFPIndex(s.iMaps);
    if (s.bLit)
        t += ", float3 n : TEXCOORD" + ShadowFPIndex(s.iMaps + 1);
    t += ") : COLOR0\n{\n";
    if (s.bLit)
        t += "    float l = max(dot(normalize(n), uFPLight0Dir.xyz), 0.0);\n";
    t += "    float d = -e.z;\n";
    if (cascades) {
        t += "    float4 s = s" + ShadowFPIndex(s.iMaps - 1) + ";\n";
        t += "    float S = Depth(tex2D(uFPTexture" + ShadowFPIndex(s.iMaps - 1) + ", s.xy));\n";
        char const splits[] = "xyz";
        for (int m = int(s.iMaps) - 2; m >= 0; --m) {
            std::string const k = ShadowFPIndex(uint32_t(m));
            t += std::string("    if (d < uFPCustom1.") + splits[m] + ") {\n        s = s" + k +
                 ";\n        S = Depth(tex2D(uFPTexture" + k + ", s.xy));\n    }\n";
        }
        t += "    clip(s.z - S - uFPCustom2.w);\n"
             "    float f = max((d - uFPCustom2.x) * uFPCustom2.y, 0.0);\n";
        t += s.bLit ? "    return lerp(kWhite, uFPCustom0, (1.0 - f) * l);\n"
                    : "    return lerp(uFPCustom0, kWhite, f);\n";
        return t + "}\n";
    }
    if (s.iTaps == 1) {
        t += "    bool shadowed = s0.z - uFPCustom1.w > Depth(tex2D(uFPTexture0, s0.xy));\n";
        if (!s.bFade) {
            t += s.bLit ? "    return shadowed ? lerp(kWhite, uFPCustom0, l) : kWhite;\n"
                        : "    return shadowed ? uFPCustom0 : kWhite;\n";
            return t + "}\n";
        }
        t += "    float f = saturate((d - uFPCustom1.x) * uFPCustom1.y);\n";
        t += s.bLit ? "    return shadowed ? lerp(kWhite, uFPCustom0, (1.0 - f) * l) : kWhite;\n"
                    : "    return shadowed ? lerp(uFPCustom0, kWhite, f) : kWhite;\n";
        return t + "}\n";
    }
    t += s.bPacked ? "    float z = s0.z - uFPCustom1.w;\n" : "    float z = s0.z;\n";
    t += "    float acc = 0.0;\n";
    char const *const offsets[8] = {"uFPCustom3.xy", "uFPCustom4.xy", "-uFPCustom3.xy", "-uFPCustom4.xy",
                                    "uFPCustom5.xy", "uFPCustom6.xy", "-uFPCustom5.xy", "-uFPCustom6.xy"};
    for (uint32_t k = 0; k < s.iTaps; ++k) {
        std::string const at = std::string("s0.xy + ") + offsets[k];
        t += s.bPacked ? "    acc += Depth(tex2D(uFPTexture0, " + at + ")) < z ? 1.0 : 0.0;\n"
                       : "    acc += tex2Dgrad(uFPTexture0, " + at +
                             ", float2(0.0, 0.0), float2(0.0, 0.0)).x < z ? 1.0 : 0.0;\n";
    }
    t += "    acc /= " + ShadowFPIndex(s.iTaps) + ".0;\n";
    std::string amount = "acc";
    if (s.bFade) {
        t += "    float f = max((d - uFPCustom1.x) * uFPCustom1.y, 0.0);\n";
        amount += " * (1.0 - f)";
    }
    if (s.bLit)
        amount += " * l";
    return t + "    return lerp(kWhite, uFPCustom0, " + amount + ");\n}\n";
}

void ShadowFPSet(std::vector<GFXSpecialFragmentForm> &forms, uint32_t number, ShadowFPShape const &shape,
                 bool arb, bool arbNeedsLimits)
{
    GFXSpecialFragmentForm &f = forms[number];
    f.iVariants = arb ? GFXSpecialFragmentForm::kBare : 0;
    f.iBareNeeds =
        arbNeedsLimits ? GFXSpecialFragmentForm::kNeedLimits : GFXSpecialFragmentForm::kNeedNothing;
    f.sArb = arb ? ShadowFPArb(shape) : std::string();
    f.sHlsl = shape.bPointFace ? std::string(kGFXSpecialFragmentMagentaHLSL) : ShadowFPHlsl(shape);
}

} // namespace

void GFXSpecialFragmentAddShadowReceivers(std::vector<GFXSpecialFragmentForm> &forms)
{
    // One map, depth stored, single tap with fade; the point-light face.
    for (bool lit : {false, true}) {
        ShadowFPShape one;
        one.bLit = lit;
        ShadowFPSet(forms, lit ? 24 : 13, one, true, false);
        ShadowFPShape face = one;
        face.bPointFace = true;
        ShadowFPSet(forms, lit ? 25 : 14, face, true, false);
    }
    // Cascades: 2 maps 15..17, 3 maps 18..20, 4 maps 21..23, lit from 26.
    // Direct3D filters none of them; ARB has the single tap, and the four
    // map PCF forms.
    for (bool lit : {false, true}) {
        for (uint32_t maps = 2; maps <= 4; ++maps) {
            uint32_t const first = (lit ? 26 : 15) + 3 * (maps - 2);
            ShadowFPShape shape;
            shape.iMaps = maps;
            shape.bLit = lit;
            ShadowFPSet(forms, first, shape, true, false);
            for (uint32_t taps : {4u, 8u}) {
                uint32_t const number = first + (taps == 4 ? 1 : 2);
                ShadowFPSet(forms, number, shape, false, false);
                if (maps == 4) {
                    ShadowFPShape filtered = shape;
                    filtered.iTaps = taps;
                    forms[number].iVariants = GFXSpecialFragmentForm::kBare;
                    forms[number].iBareNeeds = GFXSpecialFragmentForm::kNeedLimits;
                    forms[number].sArb = ShadowFPArb(filtered);
                }
            }
        }
    }
    // One map with filters, with and without fade, depth or packed storage;
    // OpenGL reads packed maps too, where depth textures are missing.
    struct OneMap
    {
        uint32_t iNumber;
        uint32_t iTaps;
        bool bFade, bLit, bPacked;
    };
    OneMap const oneMaps[] = {
        {47, 4, true, false, false},  {48, 8, true, false, false},  {49, 4, true, true, false},
        {50, 8, true, true, false},   {67, 1, true, false, true},   {68, 1, true, true, true},
        {69, 4, true, false, true},   {70, 8, true, false, true},   {71, 4, true, true, true},
        {72, 8, true, true, true},    {81, 1, false, false, false}, {82, 1, false, true, false},
        {83, 4, false, false, false}, {84, 8, false, false, false}, {85, 4, false, true, false},
        {86, 8, false, true, false},  {87, 1, false, false, true},  {88, 1, false, true, true},
        {89, 4, false, false, true},  {90, 8, false, false, true},  {91, 4, false, true, true},
        {92, 8, false, true, true},
    };
    for (OneMap const &o : oneMaps) {
        ShadowFPShape shape;
        shape.iTaps = o.iTaps;
        shape.bFade = o.bFade;
        shape.bLit = o.bLit;
        shape.bPacked = o.bPacked;
        ShadowFPSet(forms, o.iNumber, shape, true, false);
    }
}

} // namespace Tovarin::EngineCore
