/*
 * Builds shader source as text, in ARB assembly and in HLSL, and stores it in a table of forms
 * indexed by program number. GFXSpecialFragmentAddScene does the storing: it calls the ocean
 * builders for their three combinations and puts the smaller programs together from shared string
 * pieces. GFXSpecialFragmentAmbientOcclusion stands apart, because its text depends on the sample
 * count and is written on request into the caller's string. The two languages of one effect must
 * stay in step, since each pair is meant to shade alike, though the depth constants they read
 * differ.
 */
#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXProgramText.h"
#include "graphics/device/GFXSpecialFragmentPrograms.h"

#include <string>
#include <vector>

// Programs that draw scene elements: the ocean surface, 2D shapes and text,
// trails, particles, curves, grass, the stereo stencil, and the screen-space
// ambient occlusion made for the number of samples asked for.

#define SPECIALSCENE_ARB_CUSTOMS(n)                                                                          \
    "!!ARBfp1.0\n"                                                                                           \
    "PARAM uFPCustom0 = program.local[0];\n"                                                                 \
    "PARAM uFPCustom1 = program.local[1];\n"                                                                 \
    "PARAM uFPCustom2 = program.local[2];\n"                                                                 \
    "PARAM uFPCustom3 = program.local[3];\n"                                                                 \
    "PARAM uFPCustom4 = program.local[4];\n"                                                                 \
    "PARAM uFPCustom5 = program.local[5];\n"                                                                 \
    "PARAM uFPCustom6 = program.local[6];\n"                                                                 \
    "PARAM uFPCustom7 = program.local[7];\n"                                                                 \
    "PARAM uFPCustom8 = program.local[8];\n"                                                                 \
    "PARAM uFPConstant0 = { 0.0, 1.0, 2.0, -1.0 };\n"

#define SPECIALSCENE_HLSL_HEADER GFX_SPECIAL_FP_HLSL_CUSTOMS

namespace Tovarin::EngineCore {

namespace {

// ---------------------------------------------------------------------------
// Ocean. Textures in the plain form: 0 normal map, 1 foam, 2 reflection,
// 3 refraction; with depth, unit 0 is the scene depth and the others move up
// by one (unit 4 the scene colour in the tinted form).

std::string SceneFPOceanArb(bool depth, bool tinted)
{
    // The scene depth takes unit 0 when present, which pushes each of these up by one.
    // SceneFPOceanHlsl derives the same numbers by arithmetic, so a change to the order here has
    // to be made there too.
    std::string const normalUnit = depth ? "1" : "0";
    std::string const foamUnit = depth ? "2" : "1";
    std::string const reflectionUnit = depth ? "3" : "2";
    std::string const refractionUnit = depth ? "4" : "3";
    // Tinted needs depth as well: its block reads rD and rScreen, which only the depth block
    // writes. The combinations registered below are neither, depth alone, and both.
    std::string t = SPECIALSCENE_ARB_CUSTOMS(8) "TEMP rN, rV, rK, rUV, rR, rF, rS, rT, rFoam, rD, rScreen;\n";
    t += "TEX rN, fragment.texcoord[4], texture[" + normalUnit + "], 2D;\n";
    // The map's y and z are swapped so that its blue axis points along y, then the result is added
    // to the surface normal and normalized. RSQ leaves one over the eye distance in rV.w, and RCP
    // turns it back into the distance for rK.x. With a distance of 50, uFPCustom2.z at 200 and
    // uFPCustom1.w at 0.25, rK.x is 0.25 + 0.25 = 0.5. The final MAD shifts the projected
    // reflection coordinate by the normal's x and z, which makes the ripples.
    t += "MAD rN.xyz, rN.xzyy, uFPConstant0.z, uFPConstant0.w;\n"
         "ADD rN.xyz, rN, fragment.texcoord[1];\n"
         "DP3 rN.w, rN, rN;\n"
         "RSQ rN.w, rN.w;\n"
         "MUL rN.xyz, rN, rN.w;\n"
         "ADD rV.xyz, uFPCustom0, -fragment.texcoord[2];\n"
         "DP3 rV.w, rV, rV;\n"
         "RSQ rV.w, rV.w;\n"
         "MUL rV.xyz, rV, rV.w;\n"
         "RCP rK.x, rV.w;\n"
         "RCP rK.y, uFPCustom2.z;\n"
         "MAD_SAT rK.x, rK.x, rK.y, uFPCustom1.w;\n"
         "RCP rUV.w, fragment.texcoord[0].w;\n"
         "MUL rUV.xyz, fragment.texcoord[0], rUV.w;\n"
         "MAD rUV.xyz, rN.xzyy, uFPCustom3.x, rUV;\n";
    t += "TEX rR, rUV, texture[" + reflectionUnit + "], 2D;\n";
    // A weight of one keeps the sampled reflection and zero gives the flat colour in uFPCustom1,
    // so the reflection grows stronger with distance.
    t += "LRP rR, rK.x, rR, uFPCustom1;\n";
    // The stored depth becomes a view distance through 1 / (D * uFPCustom4.y + uFPCustom4.x).
    // Adding texcoord[7].x yields the gap between scene and water only if that coordinate holds
    // the water's distance negated. Scaled and clamped, rD.y runs from 0 where the two meet to 1
    // in deep water.
    if (depth) {
        // Screen position of the fragment, in the depth texture's texels.
        t += "RCP rScreen.w, fragment.texcoord[6].w;\n"
             "MUL rScreen.xy, fragment.texcoord[6], rScreen.w;\n"
             "MOV rScreen.zw, uFPConstant0.x;\n"
             "MAD rUV.xy, rScreen, uFPCustom6, uFPCustom5;\n"
             "MOV rUV.zw, uFPConstant0.x;\n"
             "TEX rD, rUV, texture[0], RECT;\n"
             "MAD rD.x, rD.x, uFPCustom4.y, uFPCustom4.x;\n"
             "RCP rD.x, rD.x;\n"
             "ADD rD.y, rD.x, fragment.texcoord[7].x;\n"
             "MUL_SAT rD.y, rD.y, uFPCustom4.w;\n";
    }
    if (tinted) {
        // The ripple offset is added before the scale and bias, so it is in the same units as
        // rScreen and not in texels. The scene colour then decays toward uFPCustom7 with the
        // scene's own distance rather than the gap: at distance 100 and a density of 0.01 the
        // weight is 2^-1, an even mix. Only xyz is blended, so rF keeps its sampled alpha.
        t += "MAD rUV.xy, rN.xzzz, uFPCustom3.y, rScreen;\n"
             "MAD rUV.xy, rUV, uFPCustom6, uFPCustom5;\n"
             "TEX rF, rUV, texture[4], RECT;\n"
             "MUL rT.w, rD.x, -uFPCustom7.w;\n"
             "EX2 rT.w, rT.w;\n"
             "LRP rF.xyz, rT.w, rF, uFPCustom7;\n";
    } else {
        // Without a scene copy, refraction has its own projected coordinate, which needs its own
        // divide by w before the ripple offset is added.
        t += "RCP rUV.w, fragment.texcoord[3].w;\n"
             "MUL rUV.xyz, fragment.texcoord[3], rUV.w;\n"
             "MAD rUV.xyz, rN.xzyy, uFPCustom3.y, rUV;\n";
        t += "TEX rF, rUV, texture[" + refractionUnit + "], 2D;\n";
    }
    // Fresnel term: the reflection gains weight as the view grazes the surface. ABS makes both
    // sides of the surface behave alike and keeps a negative dot product from pushing the base
    // above one. With a dot of 0.5, an exponent of 2 and a bias of 0.1, the weight is 0.25 + 0.1 =
    // 0.35. MIN is needed because the bias can lift the sum past one.
    t += "DP3 rT.x, rN, rV;\n"
         "ABS rT.x, rT.x;\n"
         "ADD rT.x, uFPConstant0.y, -rT.x;\n"
         "POW rT.x, rT.x, uFPCustom2.x;\n"
         "ADD rT.x, rT.x, uFPCustom2.y;\n"
         "MIN rT.x, rT.x, uFPConstant0.y;\n"
         "LRP rS, rT.x, rR, rF;\n";
    t += "TEX rFoam, fragment.texcoord[5], texture[" + foamUnit + "], 2D;\n";
    if (depth) {
        // Foam follows the vertex alpha or the shallowness, whichever is larger, so a shoreline
        // gets foam even where the vertices ask for little. With vertex alpha 0.2, rD.y 0.3 and
        // foam alpha 0.5, the weight is max(0.2, 0.7) * 0.5 = 0.35.
        t += "ADD rT.y, uFPConstant0.y, -rD.y;\n"
             "MAX rT.y, fragment.color.w, rT.y;\n"
             "MUL rT.y, rT.y, rFoam.w;\n";
    } else {
        t += "MUL rT.y, fragment.color.w, rFoam.w;\n";
    }
    // Foam is laid on before fog so that it fades with distance too. The fog factor is one at zero
    // fog distance, which leaves the colour unchanged, and falls toward zero, which leaves
    // uFPCustom8.
    t += "LRP rS, rT.y, rFoam, rS;\n"
         "MUL rT.z, fragment.fogcoord.x, -uFPCustom8.w;\n"
         "EX2 rT.z, rT.z;\n"
         "LRP result.color.xyz, rT.z, rS, uFPCustom8;\n";
    // With depth the alpha is the gap fade, so the water edge dissolves where it meets the ground
    // instead of cutting a hard line.
    t += depth ? "MOV result.color.w, rD.y;\n" : "MOV result.color.w, rS.w;\n";
    return t + "END\n";
}

std::string SceneFPOceanHlsl(bool depth, bool tinted)
{
    // Only uFPCustom10 is declared here; the other constants used below have to come from the
    // shared header.
    std::string t = SPECIALSCENE_HLSL_HEADER "float4 uFPCustom10 : register(c15);\n";
    char const *const names[5] = {"Depth", "Normal", "Foam", "Reflection", "Refraction"};
    // Without depth the loop skips the first name and lowers each register by one: Foam, at index
    // 2, lands on s2 with depth and on s1 without. In the tinted form the sampler named Refraction
    // holds the scene colour.
    for (int u = depth ? 0 : 1; u < 5; ++u)
        t += std::string("sampler2D uFP") + names[u] + " : register(s" + std::to_string(depth ? u : u - 1) +
             ");\n";
    t += "float4 main(float4 color : COLOR0, float4 reflection : TEXCOORD0, float3 normal : TEXCOORD1, "
         "float3 world : TEXCOORD2, float4 refraction : TEXCOORD3, float2 normalCoord : TEXCOORD4, float2 "
         "foamCoord : TEXCOORD5, ";
    // These two inputs exist only with depth, and the tinted code reads cp, which is another
    // reason it cannot be built without depth.
    if (depth)
        t += "float4 cp : TEXCOORD6, float4 screen : TEXCOORD7, ";
    t += "float fog : FOG) : COLOR0\n"
         "{\n"
         "    float3 n = tex2D(uFPNormal, normalCoord).xzy * 2.0 - 1.0;\n"
         "    float3 N = normalize(n + normal);\n"
         "    float3 toEye = uFPCustom0.xyz - world;\n"
         "    float3 V = normalize(toEye);\n"
         "    float k = min(min(length(toEye) / uFPCustom2.z, 1.0) + uFPCustom1.w, 1.0);\n"
         "    float4 R = tex2D(uFPReflection, reflection.xy / reflection.w + N.xz * uFPCustom3.x);\n"
         "    R = lerp(uFPCustom1, R, k);\n";
    if (depth) {
        // Both points share the same screen x and y and differ only in depth: q1 takes the
        // fragment's own, q2 the one sampled from the scene. The quotient of the two dot products
        // undoes the projection for each, so their difference is a distance in view space. Here
        // tex2D takes normalized coordinates, while the ARB form addresses a rectangle in texels,
        // so uFPCustom5 and uFPCustom6 need different values for each.
        t += "    float2 at = cp.xy / cp.w * uFPCustom6.xy + uFPCustom5.xy;\n"
             "    float D = tex2D(uFPDepth, at).x;\n"
             "    float4 q1 = float4(screen.xy, screen.z / screen.w, 1.0);\n"
             "    float4 q2 = float4(screen.xy, D, 1.0);\n"
             "    float d1 = dot(q1, uFPCustom9) / dot(q1, uFPCustom10);\n"
             "    float d2 = dot(q2, uFPCustom9) / dot(q2, uFPCustom10);\n"
             "    float a = saturate(uFPCustom4.w * (d1 - d2));\n";
    }
    if (tinted) {
        // The exponent has no minus sign, unlike the ARB text, so the tint deepens with distance
        // only when d2 is negative in front of the eye.
        t += "    float4 F = tex2D(uFPRefraction, (cp.xy / cp.w + N.xz * uFPCustom3.y) * uFPCustom6.xy + "
             "uFPCustom5.xy);\n"
             "    F.rgb = lerp(uFPCustom7.rgb, F.rgb, exp2(d2 * uFPCustom7.w));\n";
    } else {
        t += "    float4 F = tex2D(uFPRefraction, refraction.xy / refraction.w + N.xz * uFPCustom3.y);\n";
    }
    t += "    float f = min(pow(1.0 - abs(dot(N, V)), uFPCustom2.x) + uFPCustom2.y, 1.0);\n"
         "    float4 S = lerp(F, R, f);\n"
         "    float4 foam = tex2D(uFPFoam, foamCoord);\n";
    t += depth ? "    S = lerp(S, foam, foam.a * max(color.a, 1.0 - a));\n"
               : "    S = lerp(S, foam, color.a * foam.a);\n";
    t += "    float3 rgb = lerp(uFPCustom8.rgb, S.rgb, exp2(-fog * uFPCustom8.w));\n";
    t += depth ? "    return float4(rgb, a);\n" : "    return float4(rgb, S.a);\n";
    return t + "}\n";
}

// ---------------------------------------------------------------------------
// Ambient occlusion: one block per sample of the kernel.

void SceneFPAmbientOcclusionSample(GFXProgramText &t, uint32_t i)
{
    // Turns the kernel vector from tangent space to view space, scales it by the radius in
    // uFPCustom0.w and adds it to the fragment's position rO. rS, rP and rD are scratch that each
    // block overwrites; only rOcc carries over from one sample to the next.
    t.Line("MUL rS.xyz, rTan, uFPKernel[%u].x;", i);
    t.Line("MAD rS.xyz, rBit, uFPKernel[%u].y, rS;", i);
    t.Line("MAD rS.xyz, rNrm, uFPKernel[%u].z, rS;", i);
    t.Line("MAD rS.xyz, rS, uFPCustom0.w, rO;");
    // The DP4 lines need a w of one for the translation to count, so uFPCustom2.x has to be 1.
    // Later lines use the same component as their constant one.
    t.Line("MOV rS.w, uFPCustom2.x;");
    t.Line("DP4 rP.x, uFPCustom3, rS;");
    t.Line("DP4 rP.y, uFPCustom4, rS;");
    // This row yields the clip w, not a depth; it is inverted next for the perspective divide.
    t.Line("DP4 rP.z, uFPCustom5, rS;");
    t.Line("RCP rP.z, rP.z;");
    t.Line("MUL rP.xy, rP, rP.z;");
    // With uFPCustom1.z at 0.5 this maps -1..1 to 0..1, and the next line scales that to texels,
    // as the RECT fetch requires.
    t.Line("MAD rP.xy, rP, uFPCustom1.z, uFPCustom1.z;");
    t.Line("MUL rP.xy, rP, uFPCustom0;");
    t.Line("TEX rD, rP, texture[0], RECT;");
    t.Line("DP4 rD.x, rD, uFPCustom7;");
    t.Line("MAD rD.x, rD.x, uFPCustom1.x, uFPCustom2.y;");
    // Gives 1 when the stored scene depth is nearer than the sample, which means the sample is
    // hidden. The sample's z is negated because the view looks down negative z while the stored
    // depth is positive.
    t.Line("SLT rD.y, rD.x, -rS.z;");
    // Fades out occluders far from the fragment's own depth, so that a distant foreground object
    // casts no halo. With the fragment at 10, the scene at 9.5 and uFPCustom1.y at 1, the weight
    // is 1 - 0.5 = 0.5; a sample at depth 9.8 is hidden and adds 0.5.
    t.Line("ADD rD.z, rD.x, -rZ.x;");
    t.Line("ABS rD.z, rD.z;");
    t.Line("MUL_SAT rD.z, rD.z, uFPCustom1.y;");
    t.Line("ADD rD.z, uFPCustom2.x, -rD.z;");
    t.Line("MAD rOcc.x, rD.y, rD.z, rOcc.x;");
}

} // namespace

// Writes the ARB text for the given sample count and returns true. The checks come before the
// writer is created, so a refusal returns false with the caller's string unchanged.
bool GFXSpecialFragmentAmbientOcclusion(GFXDeviceCaps const &caps, uint32_t samples, std::string &text)
{
    // Three textures are fetched once and each sample adds one more fetch, so 16 samples need 19.
    // The ceiling of 32 is the size of the kernel array declared below.
    if (!caps.rectangleTextures || caps.maxFragmentProgramAluInstructions < 128 ||
        caps.maxFragmentProgramTexInstructions < samples + 3 || caps.apiVersion < 14 || samples == 0 ||
        samples > 32)
        return false;
    GFXProgramText t(text);
    t.Line("!!ARBfp1.0");
    for (uint32_t k = 0; k <= 8; ++k)
        t.Line("PARAM uFPCustom%u = program.local[%u];", k, k);
    // The kernel starts right after the nine constants declared by the loop, and 9..40 is exactly
    // 32 entries. Adding a constant means moving this range and the code that uploads it.
    t.Line("PARAM uFPKernel[32] = { program.local[9..40] };");
    t.Line("PARAM uFPConstantZero = { 0.0, 0.0, 0.0, 0.0 };");
    t.Line("TEMP rZ, rO, rNrm, rRnd, rTan, rBit, rS, rP, rD, rOcc;");
    t.Line("TEX rZ, fragment.texcoord[0], texture[0], RECT;");
    t.Line("DP4 rZ.x, rZ, uFPCustom7;");
    t.Line("MUL rZ.x, rZ.x, uFPCustom1.x;");
    // Computes a fade that is one up to the distance uFPCustom6.x and then drops to zero at a rate
    // set by uFPCustom6.y. It is kept in rZ.y and applied after the samples are summed.
    t.Line("ADD rZ.y, rZ.x, -uFPCustom6.x;");
    t.Line("MUL_SAT rZ.y, rZ.y, uFPCustom6.y;");
    t.Line("ADD rZ.y, uFPCustom2.x, -rZ.y;");
    // Rebuilds the view position by stretching the interpolated ray, which works only if the ray
    // is scaled to unit depth.
    t.Line("MUL rO.xyz, fragment.texcoord[1], rZ.x;");
    t.Line("TEX rNrm, fragment.texcoord[3], texture[1], RECT;");
    t.Line("MAD rNrm.xyz, rNrm, uFPCustom2.z, -uFPCustom2.x;");
    t.Line("DP3 rNrm.w, rNrm, rNrm;");
    t.Line("RSQ rNrm.w, rNrm.w;");
    t.Line("MUL rNrm.xyz, rNrm, rNrm.w;");
    t.Line("TEX rRnd, fragment.texcoord[2], texture[2], 2D;");
    t.Line("MAD rRnd.xyz, rRnd, uFPCustom2.z, -uFPCustom2.x;");
    // Gram-Schmidt step: removing the part of the random vector that lies along the normal leaves
    // a tangent turned by a random angle. For normal (0, 0, 1) and random (0.6, 0, 0.8) the dot is
    // 0.8, the rest is (0.6, 0, 0), and normalizing gives (1, 0, 0).
    t.Line("DP3 rTan.w, rNrm, rRnd;");
    t.Line("MUL rTan.xyz, rNrm, rTan.w;");
    t.Line("ADD rTan.xyz, rRnd, -rTan;");
    t.Line("DP3 rTan.w, rTan, rTan;");
    t.Line("RSQ rTan.w, rTan.w;");
    t.Line("MUL rTan.xyz, rTan, rTan.w;");
    t.Line("XPD rBit.xyz, rTan, rNrm;");
    t.Line("MOV rOcc, uFPConstantZero;");
    SceneFPAmbientOcclusionSample(t, 0);
    for (uint32_t i = 1; i < samples; ++i)
        SceneFPAmbientOcclusionSample(t, i);
    // uFPCustom1.w turns the sum into a fraction and so has to follow the sample count: 16 samples
    // summing to 8 with a factor of 1/16 give 0.5.
    t.Line("MUL_SAT rOcc.x, rOcc.x, uFPCustom1.w;");
    t.Line("MUL rOcc.x, rOcc.x, rZ.y;");
    // No occlusion gives white and full occlusion gives uFPCustom8, so the result suits being
    // multiplied over the scene.
    t.Line("LRP result.color.xyz, rOcc.x, uFPCustom8, uFPCustom2.x;");
    t.Line("MOV result.color.w, uFPCustom2.x;");
    t.Line("END");
    return true;
}

// Fills entries of a table that must already be large enough: indexing does not grow the vector,
// and the highest number written is 100, so it needs at least 101 entries. Entries not named here
// are left as they were.
void GFXSpecialFragmentAddScene(std::vector<GFXSpecialFragmentForm> &forms)
{
    using F = GFXSpecialFragmentForm;
    auto set = [&forms](uint32_t number, uint8_t variants, uint8_t rectNeeds, std::string arb,
                        std::string hlsl) {
        F &f = forms[number];
        f.iVariants = variants;
        f.iBareNeeds = F::kNeedNothing;
        f.iRectNeeds = rectNeeds;
        f.sArb = std::move(arb);
        f.sHlsl = std::move(hlsl);
    };
    std::string const H = SPECIALSCENE_HLSL_HEADER;
    std::string const T0 = "sampler2D uFPTexture0 : register(s0);\n";
    std::string const mainColor = "float4 main(float4 c : COLOR0) : COLOR0\n{\n";
    // This piece leaves the function body open, so each user has to add its return statement and
    // the closing brace.
    std::string const mainTextured = "float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR0\n{\n"
                                     "    float4 t0 = tex2D(uFPTexture0, uv);\n";
    // The @0 stands where TEX names its texture target, so the text is not valid ARB until that
    // mark is replaced. The forms built on it are the ones registered as kBareAndRect0. Their
    // doubling lets a vertex colour of 0.5 leave the texture as it is. Form 55 also blends toward
    // white as alpha falls, so that under a multiplying blend a transparent texel changes nothing.
    std::string const arbTextured = "!!ARBfp1.0\n"
                                    "PARAM uFPConstant0 = { 0.0, 1.0, 2.0, -1.0 };\n"
                                    "TEMP rT0, rC;\n"
                                    "TEX rT0, fragment.texcoord[0], texture[0], @0;\n";

    set(38, F::kBare, F::kNeedNothing, SceneFPOceanArb(false, false), SceneFPOceanHlsl(false, false));
    set(39, F::kBare, F::kNeedNothing, SceneFPOceanArb(true, false), SceneFPOceanHlsl(true, false));
    set(56, F::kBare, F::kNeedNothing, SceneFPOceanArb(true, true), SceneFPOceanHlsl(true, true));

    set(40, F::kBareAndRect0, F::kNeedRectangle,
        arbTextured + "MUL rC, rT0, fragment.color;\n"
                      "MUL result.color.xyz, rC, uFPConstant0.z;\n"
                      "MOV result.color.w, rC.w;\nEND\n",
        H + T0 + mainTextured + "    return float4(t0.rgb * c.rgb * 2.0, t0.a * c.a);\n}\n");
    set(55, F::kBareAndRect0, F::kNeedRectangle,
        arbTextured + "MUL rC, rT0, fragment.color;\n"
                      "MUL rC.xyz, rC, uFPConstant0.z;\n"
                      "LRP result.color.xyz, rC.w, rC, uFPConstant0.y;\n"
                      "MOV result.color.w, rC.w;\nEND\n",
        H + T0 + mainTextured +
            "    float a = t0.a * c.a;\n"
            "    return float4(lerp(float3(1.0, 1.0, 1.0), t0.rgb * c.rgb * 2.0, a), a);\n}\n");
    set(99, F::kBareAndRect0, F::kNeedRectangle,
        arbTextured + "MUL result.color.xyz, fragment.color, uFPConstant0.z;\n"
                      "MUL result.color.w, rT0.w, fragment.color.w;\nEND\n",
        H + T0 + mainTextured + "    return float4(c.rgb * 2.0, t0.a * c.a);\n}\n");
    set(100, 0, F::kNeedNothing, "",
        H + T0 + mainTextured +
            "    float a = t0.a * c.a;\n"
            "    return float4(lerp(float3(1.0, 1.0, 1.0), c.rgb * 2.0, a), a);\n}\n");
    set(41, F::kBare, F::kNeedNothing, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n",
        H + mainColor + "    return c;\n}\n");
    set(42, F::kBare, F::kNeedNothing,
        "!!ARBfp1.0\n"
        "PARAM uFPConstant0 = { 0.0, 1.0, 2.0, -1.0 };\n"
        "MUL_SAT result.color.xyz, fragment.color, uFPConstant0.z;\n"
        "MOV result.color.w, fragment.color.w;\nEND\n",
        H + mainColor + "    return float4(c.rgb * 2.0, c.a);\n}\n");
    set(43, F::kBare, F::kNeedNothing,
        "!!ARBfp1.0\n"
        "PARAM uFPBlack = { 0.0, 0.0, 0.0, 1.0 };\n"
        "MOV result.color, uFPBlack;\nEND\n",
        H + "float4 main() : COLOR0\n{\n    return float4(0.0, 0.0, 0.0, 1.0);\n}\n");
    // Forms 44, 65 and 98 share this text. Form 98 differs only in HLSL, where clip drops the
    // pixel if the texture's alpha, before the vertex alpha is applied, is below uFPAlphaParams.x.
    std::string const modulateArb = "!!ARBfp1.0\n"
                                    "TEMP rT0;\n"
                                    "TEX rT0, fragment.texcoord[0], texture[0], 2D;\n"
                                    "MUL result.color, rT0, fragment.color;\nEND\n";
    std::string const modulateHlsl = H + T0 + mainTextured + "    return t0 * c;\n}\n";
    set(44, F::kBare, F::kNeedNothing, modulateArb, modulateHlsl);
    set(65, F::kBare, F::kNeedNothing, modulateArb, modulateHlsl);
    set(98, F::kBare, F::kNeedNothing, modulateArb,
        H + T0 + mainTextured + "    clip(t0.a - uFPAlphaParams.x);\n    return t0 * c;\n}\n");

    set(45, F::kRect0, F::kNeedNothing,
        SPECIALSCENE_ARB_CUSTOMS(8) "TEMP rT0, rUV, rD;\n"
                                    "RCP rUV.w, fragment.texcoord[1].w;\n"
                                    "MUL rUV.xy, fragment.texcoord[1], rUV.w;\n"
                                    "MAD rUV.xy, rUV, uFPCustom3, uFPCustom2;\n"
                                    "MUL rUV.xy, rUV, uFPCustom1;\n"
                                    "MOV rUV.zw, uFPConstant0.x;\n"
                                    "TEX rD, rUV, texture[1], RECT;\n"
                                    "MAD rD.x, rD.x, uFPCustom0.y, uFPCustom0.x;\n"
                                    "RCP rD.x, rD.x;\n"
                                    "ADD rD.x, rD.x, fragment.texcoord[2].x;\n"
                                    "MUL_SAT rD.x, rD.x, uFPCustom4.x;\n"
                                    "TEX rT0, fragment.texcoord[0], texture[0], 2D;\n"
                                    "MUL rT0, rT0, fragment.color;\n"
                                    "MUL rT0.w, rT0.w, rD.x;\n"
                                    "MOV result.color, rT0;\nEND\n",
        H + T0 +
            "sampler2D uFPTexture1 : register(s1);\n"
            "float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0, float4 cp : TEXCOORD1, float4 t : "
            "TEXCOORD2) : COLOR0\n"
            "{\n"
            "    float D = tex2D(uFPTexture1, cp.xy / cp.w * uFPCustom3.xy + uFPCustom2.xy).x;\n"
            "    float4 q1 = float4(t.xy, t.z / t.w, 1.0);\n"
            "    float4 q2 = float4(t.xy, D, 1.0);\n"
            "    float d1 = dot(q1, uFPCustom5) / dot(q1, uFPCustom6);\n"
            "    float d2 = dot(q2, uFPCustom5) / dot(q2, uFPCustom6);\n"
            "    float att = saturate(uFPCustom4.x * (d1 - d2));\n"
            "    float4 color = tex2D(uFPTexture0, uv) * c;\n"
            "    return float4(color.rgb, color.a * att);\n"
            "}\n");

    // Ambient occlusion: the ARB texts are made by the generator; Direct3D
    // has only the placeholder.
    for (uint32_t number : {35u, 73u, 74u, 75u})
        set(number, 0, F::kNeedNothing, "", kGFXSpecialFragmentMagentaHLSL);
}

} // namespace Tovarin::EngineCore

#undef SPECIALSCENE_ARB_CUSTOMS
#undef SPECIALSCENE_HLSL_HEADER
