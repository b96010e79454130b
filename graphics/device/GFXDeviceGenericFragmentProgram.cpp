/*
 * Turns a packed 64-bit program identifier into shader source text, as ARB assembly or as HLSL.
 * The ARB path unpacks the identifier into flags and counts, then emits declarations, map
 * sampling, normal, lighting, Fresnel, alpha, fog and output in that order, with rOut0 carrying
 * the running colour from stage to stage. Order matters because later stages read registers that
 * earlier ones declare and fill, and scratch registers such as rTmp0 are reused. The HLSL path
 * handles a short list of exact identifiers by joining a common header to a small body. Both paths
 * build their result in sProgramText, so text from one call does not outlive the next one that
 * rebuilds it.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXProgramText.h"

namespace Tovarin::EngineCore {

namespace {

// These bits are tested against the options argument, not the identifier. Fog and alpha test need
// both: the identifier asks for the feature and the option bit decides whether the program text
// does the work.
constexpr uint32_t kGenericFPOptionDSC = 0x1;
constexpr uint32_t kGenericFPOptionNRM = 0x2;
constexpr uint32_t kGenericFPOptionFog = 0x20;
constexpr uint32_t kGenericFPOptionAlphaTest = 0x40;

// The identifier's fields under the names the generator works with.
struct GenericFPFields
{
    // Unpacks once so that the generator never indexes the raw array. Flags treat any nonzero
    // field as true, while the light fields stay as counts.
    explicit GenericFPFields(uint64_t id)
    {
        GFXFPUConfig const c = GFXGenericProgramID::UnpackFragment(id);
        directional = c[0];
        lit = c[1];
        attenuated = c[2];
        litFormA = c[3];
        attenuatedFormA = c[4];
        // Values above 10 fall back to mode 0, which is why the default label of the mode switch
        // can only mean 10.
        mode = c[5] > 10 ? 0u : c[5];
        vertexColor = c[6] != 0;
        vertexAlpha = c[7] != 0;
        fog = c[8] != 0;
        alphaTest = c[9] != 0;
        specularMap = c[10] != 0;
        normalMap = c[11] != 0;
        normalMapHD = c[12] != 0;
        lightMap = c[13] != 0;
        stepped = c[14] != 0;
        specular = c[15] != 0;
        normalAtBase = c[16] != 0;
        specularAtBase = c[17] != 0;
        baseAlphaWeights = c[18] != 0;
        fresnelOpacity = c[19] != 0;
        fresnelInverse = c[21] != 0;
        // Any of four fields turns the Fresnel term on, but only c[19] and c[21] also change
        // alpha. With c[20] or c[22] alone, just the colour blend is emitted.
        fresnel = c[19] || c[20] || c[21] || c[22];
        effectFactor = c[23] != 0;
        normalStrength = c[24] != 0;
        baseProjective = c[25] != 0;
        effectProjective = c[26] != 0;
        rectangle = c[27] != 0;
        constantAlpha = c[28] != 0;
        normalOnly = c[29] != 0;
        twoTargets = c[30] != 0;
        packedDepth = c[31] != 0;
        ambientOcclusion = c[40] != 0;
    }

    // The first three are light counts. litFormA and attenuatedFormA say how many lights, from the
    // start of the lit and attenuated groups, use the first falloff formula; the rest of each
    // group uses the second.
    uint32_t directional, lit, attenuated, litFormA, attenuatedFormA, mode;
    bool vertexColor, vertexAlpha, fog, alphaTest, specularMap, normalMap, normalMapHD, lightMap, stepped;
    bool specular, normalAtBase, specularAtBase, baseAlphaWeights, fresnelOpacity, fresnelInverse, fresnel;
    bool effectFactor, normalStrength, baseProjective, effectProjective, rectangle, constantAlpha;
    bool normalOnly, twoTargets, packedDepth, ambientOcclusion;
};

} // namespace

// The returned pointer refers to sProgramText's own buffer, so use or copy it before generating
// another program.
char const *GFXDevice::GenGenericFragmentProgramString_ARBFP(uint64_t id, uint32_t options)
{
    GenericFPFields const f(id);
    GFXProgramText t(sProgramText);
    bool const nrm = (options & kGenericFPOptionNRM) != 0;
    bool const explicitFog = f.fog && (options & kGenericFPOptionFog) != 0;
    bool const anyLightMap = f.lightMap || f.ambientOcclusion;
    // A light map or occlusion map takes unit 0 and pushes the base and effect maps up by one.
    uint32_t const first = anyLightMap ? 1 : 0;
    // Next free unit after the light, base and effect maps. With a light map and mode 2, first is
    // 1, the base uses 1, the effect uses 2 and unit starts at 3. Modes 0 and 1 have no effect
    // map, and mode 0 has no base map either.
    uint32_t unit = f.mode == 0 ? first : f.mode == 1 ? first + 1 : first + 2;
    char const *baseWord = f.baseProjective ? "TXP" : "TEX";
    char const *effectWord = f.effectProjective ? "TXP" : "TEX";
    char const *baseTarget = f.rectangle ? "RECT" : "2D";
    // The base coordinates need a register when they are altered (modes 5 and 10) or when the
    // light map owns texcoord 0. Otherwise the base set is texcoord 0, which sampleSecondary
    // relies on.
    bool const baseInTemp = anyLightMap || f.mode == 5 || f.mode == 10;
    bool const tangentFrame = f.normalMap || f.mode == 10;
    uint32_t const pixelLights = f.directional + f.lit + f.attenuated;
    uint32_t const positionals = f.lit + f.attenuated;

    t.Line("!!ARBfp1.0");
    t.Line("OPTION ARB_precision_hint_fastest;");
    // OPTION lines must precede every other statement in an ARB program, so new ones belong in
    // this block.
    if (f.twoTargets)
        t.Line("OPTION ARB_draw_buffers;");
    // With this option the GL applies exponential fog after the program ends. It is left out when
    // the program computes fog itself, or the colour would be fogged twice.
    if (f.fog && !explicitFog)
        t.Line("OPTION ARB_fog_exp;");
    // Serves as the eye-space z axis for the Fresnel term and as the flat tangent-space normal
    // that normalStrength fades towards.
    if (f.fresnel || f.normalStrength)
        t.Line("PARAM  uFPConstant0 = { 0.0, 0.0, 1.0, 0.0 };");
    // x expands 0..1 to -1..1 and doubles the final colour, y does the reverse packing, z is the
    // step threshold and the low end of Fresnel alpha, and w is plain one.
    t.Line("PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };");
    // x is the alpha test reference, z the starting light level when there is no vertex colour,
    // and w the material alpha.
    t.Line("PARAM  uFPAlphaParams  = program.local[0];");
    t.Line("PARAM  uFPEffectParams = program.local[1];");
    if (explicitFog) {
        t.Line("ATTRIB vFogCoord = fragment.fogcoord;");
        t.Line("PARAM uFPFogParams = program.local[2];");
    }
    t.Line("TEMP rOut0;");
    t.Line("TEMP rTmp0;");
    if (baseInTemp)
        t.Line("TEMP rBaseUV;");
    t.Line("ATTRIB vColor = fragment.color;");
    // The condition must cover each later use of vEyePos: depth packing, parallax and lights with
    // a position. An undeclared name makes the program fail to assemble.
    if (f.packedDepth || f.mode == 10 || positionals > 0)
        t.Line("ATTRIB vEyePos = fragment.texcoord[7];");
    if (f.lit > 0 && f.specular) {
        t.Line("TEMP rNormalizedEyePos;");
        t.Normalize("rNormalizedEyePos", "vEyePos", nrm);
    }
    if (tangentFrame) {
        t.Line("TEMP   rNormal;");
        t.Line("TEMP   rBitangent;");
        t.Line("TEMP   rTangent;");
        t.Line("ATTRIB vNormal    = fragment.texcoord[4];");
        t.Line("ATTRIB vTangent   = fragment.texcoord[6];");
        t.Normalize("rNormal", "vNormal", nrm);
        t.Normalize("rTangent", "vTangent", nrm);
        // The bitangent is the cross product of tangent and normal, and the tangent's w then
        // scales it, so a w of -1 flips it for mirrored texture mapping. The w is read from the
        // attribute, not from the normalized copy.
        t.Line("XPD rBitangent.xyz, rTangent,   rNormal;");
        t.Line("MUL rBitangent.xyz, rBitangent, vTangent.w;");
    }
    if (f.directional + f.lit > 0)
        t.Line("TEMP   rHalf;");
    if (anyLightMap) {
        t.Line("TEMP rLightMap;");
        t.Line("TEX  rLightMap, fragment.texcoord[%d], texture[%d], 2D;", 0, 0);
    }
    // Modes 7 and 9 use their effect map only after lighting. It gets its own register because
    // rTmp0 is overwritten in between.
    if (f.mode == 7)
        t.Line("TEMP rBurstMap;");
    if (f.mode == 9)
        t.Line("TEMP rOverlayMap;");

    // Base and effect maps.
    auto sampleBase = [&](uint32_t u) {
        if (baseInTemp) {
            t.Line("MOV rBaseUV, fragment.texcoord[%u];", u);
            t.Line("%s  rOut0, rBaseUV, texture[%u], %s;", baseWord, u, baseTarget);
        } else {
            t.Line("%s  rOut0, fragment.texcoord[%u], texture[%u], %s;", baseWord, u, u, baseTarget);
        }
    };
    uint32_t const e = first + 1;
    switch (f.mode) {
    case 0:
        // There is no base map here, but a normal or specular map may still ask for the base
        // coordinates.
        if (baseInTemp)
            t.Line("MOV rBaseUV, fragment.texcoord[%u];", first);
        // The scalar spreads to all four components, giving opaque white, so later multiplications
        // pass light and vertex colour through unchanged.
        t.Line("MOV rOut0, uFPConstant1.w;");
        break;
    case 1:
        sampleBase(first);
        break;
    case 2:
        sampleBase(first);
        t.Line("%s  rTmp0.xyz, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        // LRP a, x, y yields a*x + (1-a)*y, so the effect fades towards 1, which is neutral for
        // the multiply below. Base alpha 0.25 and effect 0.2 give 0.05 + 0.75 = 0.8. Both weights
        // may apply in turn.
        if (f.baseAlphaWeights)
            t.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, uFPConstant1.w;");
        if (f.effectFactor)
            t.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, uFPConstant1.w;");
        t.Line("MUL rOut0.xyz, rOut0, rTmp0;");
        break;
    case 3:
        sampleBase(first);
        t.Line("%s  rTmp0.xyz, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        // Fading goes towards the base colour here, so at weight 0 the vertex alpha blend below
        // mixes the base with itself.
        if (f.baseAlphaWeights)
            t.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, rOut0;");
        if (f.effectFactor)
            t.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, rOut0;");
        t.Line("LRP rOut0.xyz, vColor.w, rOut0, rTmp0;");
        break;
    case 4:
        sampleBase(first);
        t.Line("%s  rTmp0, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        // Only the blend weight is scaled. The blend writes xyz alone, so the base map's alpha
        // survives for the alpha stage.
        if (f.baseAlphaWeights)
            t.Line("MUL rTmp0.w, rTmp0.w, rOut0.w;");
        if (f.effectFactor)
            t.Line("MUL rTmp0.w, rTmp0.w, uFPEffectParams.x;");
        t.Line("LRP rOut0.xyz, rTmp0.w, rTmp0, rOut0;");
        break;
    case 5:
        // Units are swapped against the earlier modes: the effect map is read first, at the lower
        // unit, because it shifts the coordinates of the base map.
        t.Line("%s  rOut0, fragment.texcoord[%u], texture[%u], 2D;", effectWord, first, first);
        // The swizzle gives (x-y, y-x, 0, 0). A sample of 0.75, 0.25 becomes 0.5, -0.5, and with
        // both scales at 0.1 the coordinates move by 0.05 and -0.05. The zeros leave z and w
        // untouched, so projective lookup still works.
        t.Line("SUB rBaseUV, rOut0.xyzw, rOut0.yxzw;");
        t.Line("MAD rBaseUV, rBaseUV, uFPEffectParams.xyzz, fragment.texcoord[%u];", e);
        t.Line("%s  rOut0, rBaseUV, texture[%u], %s;", baseWord, e, baseTarget);
        break;
    case 6:
        sampleBase(first);
        t.Line("%s  rTmp0.xyz, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        if (f.baseAlphaWeights) {
            // Overwriting the base alpha is harmless: when baseAlphaWeights is set, the alpha
            // stage replaces rOut0.w entirely.
            if (f.effectFactor)
                t.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
            t.Line("MAD rOut0.xyz, rOut0.w, rTmp0, rOut0;");
        } else if (f.effectFactor) {
            t.Line("MAD rOut0.xyz, rTmp0, uFPEffectParams.x, rOut0;");
        } else {
            t.Line("ADD rOut0.xyz, rOut0, rTmp0;");
        }
        break;
    case 7:
        sampleBase(first);
        t.Line("%s  rBurstMap, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        break;
    case 8:
        sampleBase(first);
        t.Line("%s  rTmp0.w, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        // Works on alpha only, fading the factor towards 1 so that a weight of 0 leaves the base
        // alpha unchanged.
        if (f.baseAlphaWeights)
            t.Line("LRP rTmp0.w, rOut0.w, rTmp0, uFPConstant1.w;");
        if (f.effectFactor)
            t.Line("LRP rTmp0.w, uFPEffectParams.x, rTmp0, uFPConstant1.w;");
        t.Line("MUL rOut0.w, rOut0.w, rTmp0.w;");
        break;
    case 9:
        sampleBase(first);
        t.Line("%s  rOverlayMap, fragment.texcoord[%u], texture[%u], 2D;", effectWord, e, e);
        // The combined alpha becomes the weight for blending over rOverlayMap near the end, after
        // the material and vertex alpha have scaled it too.
        t.Line("MUL rOut0.w, rOut0.w, rOverlayMap.w;");
        break;
    default: // 10: parallax
        // Expresses the eye-space position in the tangent frame to get the direction of the
        // coordinate shift.
        t.Line("DP3 rTmp0.x, rTangent, -vEyePos;");
        t.Line("DP3 rTmp0.y, rBitangent, vEyePos;");
        t.Line("DP3 rTmp0.z, rNormal, vEyePos;");
        t.Normalize("rTmp0", "rTmp0", nrm);
        t.Line("%s  rOut0, fragment.texcoord[%u], texture[%u], 2D;", effectWord, first, first);
        // Turns the height sample into a signed offset by scale and bias. Height 0.5 with scale
        // 0.04 and bias -0.02 gives 0, so mid height does not move the base map.
        t.Line("MAD rOut0, rOut0.x, uFPEffectParams.x, uFPEffectParams.y;");
        t.Line("MAD rBaseUV, rOut0, rTmp0, fragment.texcoord[%u];", e);
        t.Line("%s  rOut0, rBaseUV, texture[%u], %s;", baseWord, e, baseTarget);
        break;
    }

    // A secondary map at its own unit, or at the base map's coordinates.
    auto sampleSecondary = [&](char const *reg, bool atBase) {
        if (atBase)
            t.Line("%s  %s, %s, texture[%u], 2D;", baseWord, reg,
                   baseInTemp ? "rBaseUV" : "fragment.texcoord[0]", unit);
        else
            t.Line("TEX  %s, fragment.texcoord[%u], texture[%u], 2D;", reg, unit, unit);
    };

    // Eye-space normal and Fresnel term.
    if (f.fresnel || f.mode == 10 || pixelLights > 0 || f.normalOnly || f.twoTargets) {
        t.Line("TEMP rEyeSpaceNormal;");
        bool const useNormalMap = f.directional + f.lit > 0 && f.normalMap;
        if (useNormalMap) {
            if (f.normalMapHD) {
                t.Line("TEMP rNormalMapHD;");
                sampleSecondary("rNormalMapHD", f.normalAtBase);
                // The swizzle takes x from alpha and y from green; the z written here is only a
                // placeholder for the lines below.
                t.Line("MAD rEyeSpaceNormal, rNormalMapHD.wyzx, uFPConstant1.x, -uFPConstant1.w;");
                // Rebuilds z as sqrt(1 - x*x - y*y), using RSQ then RCP as the square root. For x
                // = 0.6 and y = 0 the sum is 0.64, RSQ gives 1.25 and RCP gives 0.8.
                t.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.x, rEyeSpaceNormal.x, uFPConstant1.w;");
                t.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.y, rEyeSpaceNormal.y, rEyeSpaceNormal.z;");
                t.Line("RSQ rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
                t.Line("RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
            } else {
                t.Line("TEMP rNormalMap;");
                sampleSecondary("rNormalMap", f.normalAtBase);
                t.Line("MAD rEyeSpaceNormal, rNormalMap, uFPConstant1.x, -uFPConstant1.w;");
            }
            // Strength 1 keeps the mapped normal and 0 gives a flat one. This must come before the
            // rotation into eye space, since uFPConstant0 is flat only in tangent space.
            if (f.normalStrength)
                t.Line("LRP rEyeSpaceNormal, uFPEffectParams.w, rEyeSpaceNormal, uFPConstant0;");
        } else {
            // The tangent frame block has already declared vNormal, and declaring a name twice is
            // an error.
            if (!tangentFrame)
                t.Line("ATTRIB vNormal = fragment.texcoord[4];");
            t.Line("MOV rEyeSpaceNormal, vNormal;");
        }
        if (tangentFrame || useNormalMap) {
            t.Line("MUL rTmp0.xyz, rTangent, rEyeSpaceNormal.x;");
            t.Line("MAD rTmp0.xyz, rBitangent, rEyeSpaceNormal.y, rTmp0;");
            t.Line("MAD rEyeSpaceNormal.xyz, rNormal, rEyeSpaceNormal.z, rTmp0;");
        }
        t.Normalize("rEyeSpaceNormal", "rEyeSpaceNormal", nrm);
        if (f.fresnel) {
            t.Line("TEMP rFresnelTerm;");
            // The term is (1 - n.z) squared: 0 where the surface faces the viewer, rising to 1 at
            // the silhouette. A z of 0.5 gives 0.25.
            t.Line("DP3_SAT rFresnelTerm.x, rEyeSpaceNormal, uFPConstant0;");
            t.Line("SUB rFresnelTerm.x, uFPConstant1.w, rFresnelTerm.x;");
            t.Line("MUL rFresnelTerm.x, rFresnelTerm.x, rFresnelTerm.x;");
        }
    }
    // The normal map holds its unit whether or not this program reads it.
    if (f.normalMap)
        ++unit;

    // Per-pixel lighting.
    if (pixelLights > 0) {
        t.Line("TEMP   rTmp1;");
        t.Line("TEMP   rTmp2;");
        if (f.specular)
            t.Line("PARAM  uFPSpecular  = program.local[3];");
        if (positionals > 0)
            t.Line("TEMP   rTmp4;");
        if (f.specularMap) {
            t.Line("TEMP rSpecularMap;");
            sampleSecondary("rSpecularMap", f.specularAtBase);
        }
        // rTmp2 accumulates the light sum. Vertex colour counts as light already received, so it
        // is not multiplied in again afterwards.
        t.Line("MOV rTmp2.xyz, %s;", f.vertexColor ? "vColor" : "uFPAlphaParams.z");
        // Locals 0 to 4 hold the alpha, effect, fog, specular and Fresnel parameters. Directional
        // lights then take three slots and the others two, so one directional and two positional
        // lights use 5-7, 8-9 and 10-11. Whoever uploads the lights must follow the same packing
        // and order.
        uint32_t local = 5;
        for (uint32_t i = 0; i < pixelLights; ++i) {
            bool const directional = i < f.directional;
            // Lights come as directional, lit, then attenuated. The last group ignores the surface
            // normal and lights by distance alone.
            bool const withNormal = directional || i - f.directional < f.lit;
            if (directional) {
                t.Line("PARAM uFPLight%uDir = program.local[%u];", i, local);
                t.Line("PARAM uFPLight%uHalf = program.local[%u];", i, local + 1);
                t.Line("PARAM uFPLight%uColor = program.local[%u];", i, local + 2);
                local += 3;
                t.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;", i);
                if (f.specular) {
                    t.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, uFPLight%uHalf;", i);
                    t.Line("POW rTmp0.z, rTmp0.z, uFPSpecular.w;");
                }
            } else {
                uint32_t const j = i - f.directional;
                bool const formA = withNormal ? j < f.litFormA : j - f.lit < f.attenuatedFormA;
                t.Line("PARAM uFPLight%uPos = program.local[%u];", i, local);
                t.Line("PARAM uFPLight%uColor = program.local[%u];", i, local + 1);
                local += 2;
                t.Line("SUB rTmp4.xyz, uFPLight%uPos, vEyePos;", i);
                t.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
                // w now holds 1/distance, which normalizes the light vector below. The later RCP
                // turns it into the distance itself, so it must stay after that normalization.
                t.Line("RSQ rTmp4.w, rTmp4.w;");
                if (withNormal) {
                    t.Line("MUL rTmp1.xyz, rTmp4, rTmp4.w;");
                    if (f.specular) {
                        // The eye-space position points from the viewer to the surface, so
                        // subtracting it adds the direction back to the viewer.
                        t.Line("SUB rHalf.xyz, rTmp1, rNormalizedEyePos;");
                        t.Normalize("rHalf", "rHalf", nrm);
                        t.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
                        t.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, rHalf;");
                        t.Line("POW rTmp0.z, rTmp0.z, uFPSpecular.w;");
                    } else {
                        t.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
                    }
                }
                t.Line("RCP rTmp4.w, rTmp4.w;");
                if (formA) {
                    // Form A is (1 - d*k) squared, with k in the position's w. At d = 5 and k =
                    // 0.1 it gives 0.25. The MAX comes before the squaring, since squaring a
                    // negative value beyond the range would make the light grow again.
                    t.Line("MAD rTmp4.w, -rTmp4.w, uFPLight%uPos.w, uFPConstant1.w;", i);
                    t.Line("MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;");
                    t.Line("MUL rTmp4.w, rTmp4.w, rTmp4.w;");
                } else {
                    // Form B is 1 - (d*k) squared, with d*k clamped to 1 so the result stops at 0.
                    // The same d = 5 and k = 0.1 give 0.75, a fuller falloff than form A.
                    t.Line("MUL_SAT rTmp4.w, rTmp4.w, uFPLight%uPos.w;", i);
                    t.Line("MAD rTmp4.w, -rTmp4.w, rTmp4.w, uFPConstant1.w;");
                }
                if (withNormal) {
                    t.Line("MUL rTmp0.y, rTmp0.y, rTmp4.w;");
                    if (f.specular)
                        t.Line("MUL rTmp0.z, rTmp0.z, rTmp4.w;");
                } else {
                    t.Line("MOV rTmp0.y, rTmp4.w;");
                    if (f.specular)
                        t.Line("MOV rTmp0.z, rTmp4.w;");
                }
            }
            // Replaces smooth shading with on or off at 0.01: 0.3 becomes 1 and 0.005 becomes 0.
            // For positional lights the falloff is already included, so the lit area ends in a
            // hard edge.
            if (f.stepped) {
                t.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
                if (f.specular && withNormal)
                    t.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
            }
            t.Line("MUL rTmp1, uFPLight%uColor, rTmp0.y;", i);
            if (!f.specular || !withNormal) {
                t.Line("ADD rTmp2.xyz, rTmp2, rTmp1;");
            } else if (!f.specularMap) {
                // rTmp0.z is read before the same instruction overwrites it. The highlight takes
                // its colour from uFPSpecular, not from the light.
                t.Line("MAD rTmp0.xyz, rTmp0.z, uFPSpecular, rTmp1;");
                t.Line("ADD rTmp2.xyz, rTmp2, rTmp0;");
            } else {
                // The diffuse part must be added first, because the next line reuses rTmp1 for the
                // mapped specular colour.
                t.Line("ADD_SAT rTmp2.xyz, rTmp1, rTmp2;");
                t.Line("MUL rTmp1.xyz, rSpecularMap, uFPSpecular;");
                t.Line("MAD rTmp2.xyz, rTmp0.z, rTmp1, rTmp2;");
            }
        }
        // Occlusion wins when both flags are set: the map at unit 0 then scales the light sum
        // instead of adding to it. The path without pixel lights makes the same choice.
        if (f.ambientOcclusion)
            t.Line("MUL rTmp2.xyz, rTmp2, rLightMap;");
        else if (f.lightMap)
            t.Line("ADD rTmp2.xyz, rTmp2, rLightMap;");
        t.Line("MIN rTmp2.xyz, rTmp2, uFPConstant1.w;");
        t.Line("MUL_SAT rOut0.xyz, rOut0, rTmp2;");
    } else if (f.vertexColor) {
        if (f.ambientOcclusion) {
            t.Line("MUL rTmp0.xyz, vColor, rLightMap;");
            t.Line("MUL rOut0.xyz, rOut0, rTmp0;");
        } else if (f.lightMap) {
            t.Line("ADD_SAT rTmp0.xyz, vColor, rLightMap;");
            t.Line("MUL rOut0.xyz, rOut0, rTmp0;");
        } else {
            t.Line("MUL rOut0.xyz, rOut0, vColor;");
        }
    } else if (anyLightMap) {
        t.Line("MUL rOut0.xyz, rOut0, rLightMap;");
    }

    // Fresnel colour and burst.
    if (f.fresnel) {
        t.Line("PARAM uFPFresnel = program.local[4];");
        // uFPFresnel holds the rim colour in xyz and its strength in w.
        t.Line("MUL rTmp0.x, rFresnelTerm.x, uFPFresnel.w;");
        t.Line("LRP rOut0.xyz, rTmp0.x, uFPFresnel, rOut0;");
    }
    // The burst is added after lighting and Fresnel, so neither can darken or tint it.
    if (f.mode == 7) {
        if (f.baseAlphaWeights) {
            if (f.effectFactor)
                t.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
            t.Line("MAD_SAT rOut0.xyz, rOut0.w, rBurstMap, rOut0;");
        } else if (f.effectFactor) {
            t.Line("MAD_SAT rOut0.xyz, uFPEffectParams.x, rBurstMap, rOut0;");
        } else {
            t.Line("ADD_SAT rOut0.xyz, rBurstMap, rOut0;");
        }
    }

    // Alpha and alpha test.
    if (!f.constantAlpha && !f.baseAlphaWeights) {
        t.Line("MUL rOut0.w, rOut0.w, uFPAlphaParams.w;");
        // Inverse fades out towards the silhouette, opacity towards the centre, and inverse wins
        // if both are set. With alpha 1 and a term of 0.25, inverse gives 0.7525 and opacity
        // 0.2575.
        if (f.fresnelInverse)
            t.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, rOut0.w;");
        else if (f.fresnelOpacity)
            t.Line("LRP rOut0.w, rFresnelTerm.x, rOut0.w, uFPConstant1.z;");
    } else if (f.fresnelInverse) {
        t.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, uFPAlphaParams.w;");
    } else if (f.fresnelOpacity) {
        t.Line("LRP rOut0.w, rFresnelTerm.x, uFPAlphaParams.w, uFPConstant1.z;");
    } else {
        t.Line("MOV rOut0.w, uFPAlphaParams.w;");
    }
    if (f.vertexAlpha)
        t.Line("MUL rOut0.w, rOut0.w, vColor.w;");
    // Stands after the last change to alpha, so the test sees the final value. Without the option
    // bit no test is emitted.
    if (f.alphaTest && (options & kGenericFPOptionAlphaTest)) {
        if (options & kGenericFPOptionDSC) {
            t.Line("DSC rOut0.w, uFPAlphaParams.x;");
        } else {
            t.Line("TEMP rTmpAT;");
            // KIL discards on a negative value: alpha 0.4 against a reference of 0.5 gives -0.1
            // and is dropped, while an equal alpha is kept.
            t.Line("SUB  rTmpAT.w, rOut0.w, uFPAlphaParams.x;");
            t.Line("KIL  rTmpAT.w;");
        }
    }

    // Colour scale, overlay and fog.
    auto applyFog = [&]() {
        // The visible share is 2 to the power of -(coordinate * density). A coordinate of 10 with
        // density 0.1 leaves half of the surface colour, and the rest is fog colour from xyz.
        t.Line("MUL rTmp0.x, vFogCoord.x, uFPFogParams.w;");
        t.Line("EX2 rTmp0.x, -rTmp0.x;");
        t.Line("LRP rOut0.xyz, rTmp0.x, rOut0, uFPFogParams;");
    };
    if (f.mode == 9) {
        // Doubling and clamping come before the overlay and fog blends, so neither of those
        // colours is doubled, and 0.8 enters the blend as 1 rather than 1.6.
        t.Line("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;");
        t.Line("LRP rOut0.xyz, rOut0.w, rOut0, rOverlayMap;");
        if (explicitFog)
            applyFog();
    } else if (explicitFog) {
        t.Line("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;");
        applyFog();
    } else {
        t.Line("MUL rOut0.xyz, rOut0, uFPConstant1.x;");
    }

    // Outputs. Two render targets with packed depth has no layout of its
    // own; it writes the colour rather than nothing.
    if (f.twoTargets && f.packedDepth) {
        t.Line("MOV result.color, rOut0;");
    } else if (f.normalOnly) {
        // Maps components from -1..1 to 0..1, as a colour target would otherwise lose the negative
        // half.
        t.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        t.Line("MOV result.color,    rEyeSpaceNormal;");
    } else if (f.twoTargets) {
        t.Line("MOV result.color[0], rOut0;");
        t.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        t.Line("MOV result.color[1], rEyeSpaceNormal;");
    } else if (f.packedDepth) {
        t.Line("PARAM uFPConstant2 = { 1.0, 255.0, 65025.0, 16581375.0 };");
        t.Line("PARAM uFPConstant3 = { 0.003921568627451, 0.003921568627451, 0.003921568627451, 0.0 };");
        // Moves z from -1..1 to 0..1 before it is spread over four channels.
        t.Line("MAD rOut0.z, vEyePos.z, uFPConstant1.y, uFPConstant1.y;");
        t.Line("MUL rOut0, uFPConstant2, rOut0.z;");
        t.Line("FRC rOut0, rOut0;");
        // Takes out of each channel the part that the next one stores in finer steps. For a depth
        // of 0.5 all four fractions are 0.5, and the first three become 0.5 - 0.5/255 = 127/255,
        // an exact 8-bit value.
        t.Line("MAD rOut0, -rOut0.yzww, uFPConstant3, rOut0;");
        t.Line("MOV result.color, rOut0;");
    } else {
        t.Line("MOV result.color, rOut0;");
    }
    t.Line("END");
    return sProgramText.c_str();
}

namespace {

// Ends inside main, so a body must return a value and the generator adds the closing brace.
// Registers differ from the ARB text: fog is c1 and alpha c2 here, against locals 2 and 0 there.
constexpr char const *kGenericFPHLSLHeader = "sampler2D uFPTexture0 : register(s0);\n"
                                             "sampler2D uFPTexture1 : register(s1);\n"
                                             "float4 uFPFogParams : register(c1);\n"
                                             "float4 uFPAlphaParams : register(c2);\n"
                                             "struct PS_INPUT\n"
                                             "{\n"
                                             "    float4 vColor : COLOR0;\n"
                                             "    float4 vTexCoord0 : TEXCOORD0;\n"
                                             "    float4 vTexCoord1 : TEXCOORD1;\n"
                                             "    float4 vEyePos : TEXCOORD7;\n"
                                             "    float vFogCoord : FOG;\n"
                                             "};\n"
                                             "float4 main(PS_INPUT i) : COLOR\n"
                                             "{\n";

// Expects a float named z declared just before it, and returns, so it must end the body. The
// bodies pass vEyePos.z unchanged, without the 0.5 scale and offset of the ARB text.
constexpr char const *kGenericFPHLSLDepthPacking =
    "    float4 r = frac(float4(1.0, 255.0, 65025.0, 16581375.0) * z);\n"
    "    return r - r.yzww * float4(0.003921568627451, 0.003921568627451, 0.003921568627451, 0.0);\n";

// Leaves colour c and alpha a in scope for the lines appended after it. The base is doubled and
// clamped before the blend, as in mode 9 of the ARB text.
constexpr char const *kGenericFPHLSLDecal =
    "    float4 t0 = tex2Dproj(uFPTexture0, i.vTexCoord0);\n"
    "    float4 t1 = tex2D(uFPTexture1, i.vTexCoord1.xy);\n"
    "    float a = t1.w * t0.w * uFPAlphaParams.w;\n"
    "    clip(a);\n"
    "    float3 c = lerp(t1.xyz, min(i.vColor.xyz * t0.xyz * 2.0, 1.0), a);\n";

} // namespace

// Matches whole identifiers, so one differing bit leads to the default case. Callers must treat an
// empty string as no program for that identifier; sProgramText is then left as it was.
char const *GFXDevice::GenGenericFragmentProgramString_HLSL(uint64_t id)
{
    std::string body;
    switch (id) {
    case 0x100:
    case 0x20100:
        body = "    return float4(i.vColor.xyz * 2.0, uFPAlphaParams.w);\n";
        break;
    case 0x1100:
        body = std::string("    float z = i.vEyePos.z;\n") + kGenericFPHLSLDepthPacking;
        break;
    case 0x100108:
    case 0x40100108:
        // Only the x channel of the second map is read, as an extra factor on alpha.
        body = "    float4 t0 = tex2Dproj(uFPTexture0, i.vTexCoord0);\n"
               "    float a = tex2D(uFPTexture1, i.vTexCoord1.xy).x;\n"
               "    return float4(i.vColor.xyz * t0.xyz * 2.0, a * t0.w * uFPAlphaParams.w);\n";
        break;
    case 0x100109:
    case 0x40100109:
        body = std::string(kGenericFPHLSLDecal) + "    return float4(c, a);\n";
        break;
    case 0x100309:
    case 0x40100309:
        body = std::string(kGenericFPHLSLDecal) +
               "    c = lerp(uFPFogParams.xyz, c, exp2(-i.vFogCoord * uFPFogParams.w));\n"
               "    return float4(c, a);\n";
        break;
    case 0x40001101:
        // The alpha test comes first because the packing code returns. As with KIL, only a
        // negative difference discards the pixel.
        body = std::string("    clip(tex2D(uFPTexture0, i.vTexCoord0.xy).w - uFPAlphaParams.x);\n"
                           "    float z = i.vEyePos.z;\n") +
               kGenericFPHLSLDepthPacking;
        break;
    default:
        return "";
    }
    sProgramText = std::string(kGenericFPHLSLHeader) + body + "}\n";
    return sProgramText.c_str();
}

} // namespace Tovarin::EngineCore
