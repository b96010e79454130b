/*
 * Builds the text of an ARB vertex program from a packed 64-bit identifier and a set of option
 * bits. GenericVPFields unpacks the identifier once; the generator then declares just the inputs,
 * state and temporaries that those fields call for, and emits the instructions in a fixed order:
 * skinning, transforms, fog, normals, colour, texture coordinates. Later steps reuse the registers
 * of earlier ones, so that order matters. While declaring parameters it also keeps count of them,
 * and what remains decides how many skinning matrices fit. The text lives in sProgramText, shared
 * by successive calls.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXProgramText.h"

namespace Tovarin::EngineCore {

namespace {

// Bits of the options argument. They choose between forms of the emitted text, such as one NRM
// instruction in place of several, or how many components of a texture coordinate get written.
constexpr uint32_t kGenericVPOptionNRM = 0x2;
constexpr uint32_t kGenericVPOptionM33 = 0x4;
constexpr uint32_t kGenericVPOptionM34 = 0x8;
constexpr uint32_t kGenericVPOptionDIV = 0x10;
constexpr uint32_t kGenericVPOptionWriteW = 0x80;
constexpr uint32_t kGenericVPOptionCopy4 = 0x100;
constexpr uint32_t kGenericVPOptionTexMatrixST01 = 0x200;
constexpr uint32_t kGenericVPOptionAllST01 = 0x400;
// Bounds the mode and matrix arrays as well as the texture coordinate outputs 0 to 3. Outputs 4, 6
// and 7 carry the normal, tangent and position, so a higher limit would collide with them.
constexpr uint32_t kGenericVPMaxUnits = 4;
constexpr uint32_t kGenericVPMaxMatrices = 64;
// Turns an index into a register component: row r of a matrix writes component r, and weight k,
// counted from 1, reads component k - 1.
constexpr char const kGenericVPWeightComponents[] = "xyzw";

// The identifier's fields under the names the generator works with.
struct GenericVPFields
{
    // Weights are capped at 4 because aWeight and aMatrix supply four components. Per-unit entries
    // sit in two runs, modes from index 20 and matrix flags from index 28, so unit 2 reads c[22]
    // and c[30].
    explicit GenericVPFields(uint64_t id)
    {
        GFXVPUConfig const c = GFXGenericProgramID::UnpackVertex(id);
        weights = c[0] > 4 ? 4u : c[0];
        directional = c[1];
        lit = c[2];
        attenuated = c[3];
        litFormA = c[4];
        attenuatedFormA = c[5];
        vertexColor = c[6] != 0;
        vertexAlpha = c[7] != 0;
        perPixel = c[8] != 0;
        tangents = c[9] != 0;
        lightMap = c[10] != 0;
        distanceFog = c[11] != 0;
        heightFog = c[12] != 0;
        fogByMinimum = c[13] != 0;
        secondSet = c[14] != 0;
        eyePosition = c[15] != 0;
        eyeNormal = c[16] != 0;
        specular = c[17] != 0;
        clipPosition = c[18] != 0;
        for (uint32_t u = 0; u < kGenericVPMaxUnits; ++u) {
            mode[u] = c[20 + u];
            matrix[u] = c[28 + u] != 0;
        }
    }

    uint32_t weights, directional, lit, attenuated, litFormA, attenuatedFormA;
    bool vertexColor, vertexAlpha, perPixel, tangents, lightMap, distanceFog, heightFog, fogByMinimum;
    bool secondSet, eyePosition, eyeNormal, specular, clipPosition;
    // Source of a unit's coordinates: 0 takes a vertex set, 1 computes a sphere map, 2 uses
    // object-space planes and 3 eye-space planes.
    uint32_t mode[kGenericVPMaxUnits];
    bool matrix[kGenericVPMaxUnits];
};

// One matrix of the palette at a0.x applied to a source: three rows.
void GenericVPSkinRows(GFXProgramText &t, char const *dest, char const *source, bool full, bool single)
{
    // DP4 includes the fourth column, so positions are translated, while DP3 leaves it out for
    // normals and tangents. Both forms write xyz alone, so the caller must supply w. The source
    // must not be the destination register, since x is written before the y row reads the source.
    if (single) {
        t.Line("%s %s.xyz, %s, uVPSkinMatrices[a0.x];", full ? "M34" : "M33", dest, source);
        return;
    }
    char const *op = full ? "DP4" : "DP3";
    t.Line("%s %s.x, %s, uVPSkinMatrices[a0.x];", op, dest, source);
    t.Line("%s %s.y, %s, uVPSkinMatrices[a0.x+1];", op, dest, source);
    t.Line("%s %s.z, %s, uVPSkinMatrices[a0.x+2];", op, dest, source);
}

} // namespace

char const *GFXDevice::GenGenericVertexProgramString_HLSL(uint64_t)
{
    // Generic vertex programs always come from the ARB text.
    return "";
}

// Returns a pointer into sProgramText, which holds only until that string changes; copy the text
// to keep it. matrixCount may be null; otherwise it receives the number of palette matrices that
// fit, or 0 without skinning.
char const *GFXDevice::GenGenericVertexProgramString_ARBVP(uint64_t id, uint16_t *matrixCount,
                                                           uint32_t options)
{
    GenericVPFields const f(id);
    GFXProgramText t(sProgramText);
    bool const nrm = (options & kGenericVPOptionNRM) != 0;
    uint32_t const units =
        oCaps.maxTextureUnits < kGenericVPMaxUnits ? oCaps.maxTextureUnits : kGenericVPMaxUnits;

    // Only units the device has are examined, so a mode set on a unit beyond the limit neither
    // declares nor computes anything.
    bool anyMode = false, sphere = false, eyeLinear = false;
    for (uint32_t u = 0; u < units; ++u) {
        anyMode = anyMode || f.mode[u] != 0;
        sphere = sphere || f.mode[u] == 1;
        eyeLinear = eyeLinear || f.mode[u] == 3;
    }
    bool const skinning = f.weights > 0;
    bool const lights = f.directional + f.lit + f.attenuated > 0;
    // Tangents need the eye group because their outputs are rotated by the model-view rows
    // declared with it. Attenuated lights need the eye position but are absent from the normal
    // test below, as they add light without regard to the surface direction.
    bool const eye = f.eyePosition || f.lit > 0 || f.attenuated > 0 || sphere || eyeLinear || f.tangents;
    bool const normal = f.directional > 0 || f.lit > 0 || sphere || f.eyeNormal || f.perPixel;
    bool const fog = f.distanceFog || f.heightFog;
    bool const lightParams = lights && !f.perPixel;
    // Counts the parameters left for the matrix palette. It is signed because the subtractions
    // below may take it under zero, as they do without skinning, where it starts at 0. A new PARAM
    // below needs a matching subtraction, or the palette is sized too large.
    int budget = skinning ? int(oCaps.maxVertexProgramLocalParameters) : 0;

    t.Line("!!ARBvp1.0");
    t.Line("ATTRIB aPosition = vertex.position;");
    t.Line("ATTRIB aNormal = vertex.normal;");
    // With a light map, vertex set 0 holds the light map coordinates and the other sets move up by
    // one. The texture coordinate step at the end relies on these names and not on set numbers.
    if (f.lightMap) {
        t.Line("ATTRIB aTexCoord0 = vertex.texcoord[1];");
        t.Line("ATTRIB aLmpCoord = vertex.texcoord[0];");
        if (f.secondSet)
            t.Line("ATTRIB aTexCoord1 = vertex.texcoord[2];");
    } else {
        t.Line("ATTRIB aTexCoord0 = vertex.texcoord[0];");
        if (f.secondSet)
            t.Line("ATTRIB aTexCoord1 = vertex.texcoord[1];");
    }
    if (f.vertexColor || f.vertexAlpha)
        t.Line("ATTRIB aColor = vertex.color;");
    if (skinning) {
        t.Line("ATTRIB aWeight = vertex.attrib[1];");
        t.Line("ATTRIB aMatrix = vertex.attrib[5];");
    }
    if (f.tangents)
        t.Line("ATTRIB aTangent = vertex.attrib[6];");
    if (eye || (f.perPixel && f.tangents)) {
        for (int r = 0; r < 4; ++r)
            t.Line("PARAM uVPModelViewRow%d = state.matrix.modelview.row[%d];", r, r);
        budget -= 4;
    }
    if (normal) {
        for (int r = 0; r < 3; ++r)
            t.Line("PARAM uVPModelViewITRow%d = state.matrix.modelview.invtrans.row[%d];", r, r);
        budget -= 3;
    }
    for (int r = 0; r < 4; ++r)
        t.Line("PARAM uVPModelViewProjRow%d = state.matrix.mvp.row[%d];", r, r);
    // The components serve as literals: x is the number of rows per matrix, y is 2, z is 1 and w
    // is 0. The swizzle wwwz therefore gives (0, 0, 0, 1). The budget drops by 5 for this constant
    // and the four rows above.
    t.Line("PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };");
    budget -= 5;
    // Local parameters 0 and 1 are reserved for fog even when it is off, which is why the palette
    // always starts at local 2.
    if (f.heightFog) {
        t.Line("PARAM uVPModelMatrixRow1 = program.local[0];");
        budget -= 1;
    }
    if (fog) {
        t.Line("PARAM uVPHeightFogParams = program.local[1];");
        budget -= 1;
    }
    for (uint32_t u = 0; u < units; ++u) {
        if (f.mode[u] == 2) {
            t.Line("PARAM uVPTexGen%uRow0 = state.texgen[%u].object.s ;", u, u);
            t.Line("PARAM uVPTexGen%uRow1 = state.texgen[%u].object.t ;", u, u);
            budget -= 2;
        } else if (f.mode[u] == 3) {
            t.Line("PARAM uVPTexGen%uRow0 = state.texgen[%u].eye.s ;", u, u);
            t.Line("PARAM uVPTexGen%uRow1 = state.texgen[%u].eye.t ;", u, u);
            t.Line("PARAM uVPTexGen%uRow2 = state.texgen[%u].eye.r ;", u, u);
            t.Line("PARAM uVPTexGen%uRow3 = state.texgen[%u].eye.q ;", u, u);
            budget -= 4;
        }
        if (f.matrix[u]) {
            t.Line("PARAM uVPTexMod%uRow0 = state.matrix.texture[%u].row[0] ;", u, u);
            t.Line("PARAM uVPTexMod%uRow1 = state.matrix.texture[%u].row[1] ;", u, u);
            budget -= 2;
        }
    }
    t.Line("PARAM uVPEmissive = state.material.emission;");
    budget -= 1;
    if (lightParams && f.specular) {
        t.Line("PARAM uVPShininess = state.material.shininess;");
        t.Line("PARAM uVPSpecular = state.material.specular;");
        budget -= 2;
    }
    uint32_t const positionals = f.lit + f.attenuated;
    if (lightParams) {
        // Light numbers run on without a gap: directional first, then lit, then attenuated. The
        // colour step counts in the same order, so both loops must change together.
        uint32_t light = 0;
        for (uint32_t i = 0; i < f.directional; ++i, ++light) {
            t.Line("PARAM uVPLight%uDir = state.light[%u].position;", light, light);
            t.Line("PARAM uVPLight%uColor = state.light[%u].diffuse;", light, light);
            budget -= 2;
            if (f.specular) {
                t.Line("PARAM uVPLight%uHalf = state.light[%u].half;", light, light);
                budget -= 1;
            }
        }
        for (uint32_t j = 0; j < positionals; ++j, ++light) {
            t.Line("PARAM uVPLight%uPos = state.light[%u].position;", light, light);
            t.Line("PARAM uVPLight%uColor = state.light[%u].diffuse;", light, light);
            budget -= 2;
        }
    }
    // Each matrix takes three rows. With 96 local parameters and just an eye-space normal output,
    // 3 + 5 + 1 are used, leaving 87: 29 matrices in program.local[2..88]. With 256, 247 remain,
    // enough for 82, but the cap holds it to 64.
    uint32_t matrices = 0;
    if (budget >= 3)
        matrices =
            uint32_t(budget / 3) < kGenericVPMaxMatrices ? uint32_t(budget / 3) : kGenericVPMaxMatrices;
    if (skinning && matrices > 0)
        t.Line("PARAM uVPSkinMatrices[] = { program.local[2..%u] };", 3 * matrices + 1);
    if (matrixCount != nullptr)
        *matrixCount = uint16_t(skinning ? matrices : 0);

    t.Line("OUTPUT vColor = result.color;");
    if (fog)
        t.Line("OUTPUT vFogCoord = result.fogcoord;");
    if (f.tangents) {
        t.Line("OUTPUT vNormal    = result.texcoord[4];");
        t.Line("OUTPUT vTangent   = result.texcoord[6];");
    } else if (f.perPixel || f.eyeNormal) {
        t.Line("OUTPUT vNormal =  result.texcoord[4];");
    }
    for (uint32_t u = 0; u < units; ++u)
        t.Line("OUTPUT vTexCoord%u = result.texcoord[%u];", u, u);
    // One output serves both positions; where both flags are set, the clip-space position wins.
    if (f.eyePosition || f.clipPosition)
        t.Line("OUTPUT vEyePos = result.texcoord[7];");
    t.Line("TEMP rTmp1;");
    t.Line("TEMP rTmp2;");
    t.Line("TEMP rTmp3;");
    t.Line("TEMP rTmp4;");
    t.Line("TEMP rObjPos;");
    if (f.tangents)
        t.Line("TEMP rTmp5;");
    if (eye)
        t.Line("TEMP rEyePos;");
    if (f.lit > 0 && !f.perPixel && f.specular)
        t.Line("TEMP rHalf;");
    if (skinning)
        t.Line("ADDRESS  a0;");

    // 1-2. Object-space position, normal and tangent.
    if (!skinning) {
        t.Line("MOV rObjPos, aPosition;");
        t.Line("MOV rTmp4, aNormal;");
        if (f.tangents)
            t.Line("MOV rTmp5, aTangent;");
    } else {
        bool const m34 = (options & kGenericVPOptionM34) != 0;
        bool const m33 = (options & kGenericVPOptionM33) != 0;
        // A single weight is not multiplied in: the one matrix applies in full. From two weights
        // up the result is a plain weighted sum, and as nothing rescales it, the weights must add
        // up to 1, such as 0.75 and 0.25.
        bool const weighted = f.weights >= 2;
        // The palette is addressed by row, so matrix 5 starts at row 15. rTmp1 keeps all four
        // scaled indices and must stay untouched until the loop below has loaded the last of them
        // into a0, the one address register.
        t.Line("MUL rTmp1, aMatrix, uVPConstant0.x;");
        t.Line("ARL a0.x, rTmp1.x;");
        GenericVPSkinRows(t, "rObjPos", "aPosition", true, m34);
        if (weighted)
            t.Line("MUL rObjPos.xyz, rObjPos, aWeight.x;");
        if (normal || f.tangents) {
            GenericVPSkinRows(t, "rTmp4", "aNormal", false, m33);
            if (weighted)
                t.Line("MUL rTmp4.xyz, rTmp4, aWeight.x;");
        }
        if (f.tangents) {
            GenericVPSkinRows(t, "rTmp5", "aTangent", false, m33);
            if (weighted)
                t.Line("MUL rTmp5.xyz, rTmp5, aWeight.x;");
        }
        // The first matrix was handled above, so k = 2 reads component y and k = 4 reads w. rTmp3
        // holds one matrix's result at a time before it is added to the sum.
        for (uint32_t k = 2; k <= f.weights; ++k) {
            char const c = kGenericVPWeightComponents[k - 1];
            t.Line("ARL a0.x, rTmp1.%c;", c);
            GenericVPSkinRows(t, "rTmp3", "aPosition", true, m34);
            t.Line("MAD rObjPos.xyz, rTmp3, aWeight.%c, rObjPos;", c);
            if (normal || f.tangents) {
                GenericVPSkinRows(t, "rTmp3", "aNormal", false, m33);
                t.Line("MAD rTmp4.xyz, rTmp3, aWeight.%c, rTmp4;", c);
            }
            if (f.tangents) {
                GenericVPSkinRows(t, "rTmp3", "aTangent", false, m33);
                t.Line("MAD rTmp5.xyz, rTmp3, aWeight.%c, rTmp5;", c);
            }
        }
        // Skinning wrote xyz only. The position's w is needed by the four-component products that
        // follow.
        t.Line("MOV rObjPos.w, aPosition.w;");
        t.Line("MOV rTmp4.w, aNormal.w;");
    }

    // 3-7. Clip-space and eye-space positions, eye-space normal.
    for (int r = 0; r < 4; ++r)
        t.Line("DP4 rTmp1.%c, rObjPos, uVPModelViewProjRow%d;", kGenericVPWeightComponents[r], r);
    // rTmp1 holds the clip-space position here. The steps up to the result.position move write
    // other registers, and the fog step still reads its w afterwards.
    if (f.clipPosition)
        t.Line("MOV vEyePos, rTmp1;");
    if (eye) {
        for (int r = 0; r < 4; ++r)
            t.Line("DP4 rEyePos.%c, rObjPos, uVPModelViewRow%d;", kGenericVPWeightComponents[r], r);
        if (f.eyePosition && !f.clipPosition)
            t.Line("MOV vEyePos, rEyePos;");
    }
    // Rows of the inverse transpose keep normals perpendicular under uneven scaling. rTmp3 then
    // stays the unit eye-space normal to the end of the program, for lighting and sphere mapping,
    // so no later step may write it.
    if (normal) {
        for (int r = 0; r < 3; ++r)
            t.Line("DP3 rTmp3.%c, rTmp4, uVPModelViewITRow%d;", kGenericVPWeightComponents[r], r);
        t.Normalize("rTmp3", "rTmp3", nrm);
        // Set after normalising, so that w is 1 whatever that step leaves there.
        if (options & kGenericVPOptionWriteW)
            t.Line("MOV rTmp3.w, uVPConstant0.z;");
    }
    t.Line("MOV result.position, rTmp1;");

    // 8. Fog coordinate.
    if (f.distanceFog && !f.heightFog) {
        t.Line("ADD rTmp1.x, rTmp1.w, uVPHeightFogParams.z;");
        t.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (f.heightFog && !f.distanceFog) {
        // Fog grows below a reference height: with x = 10 and y = 0.5, height 4 gives (10 - 4) *
        // 0.5 = 3, and height 12 gives -1, raised to 0.
        t.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        t.Line("SUB rTmp1.x, uVPHeightFogParams.x, rTmp1.y;");
        t.Line("MUL rTmp1.x, rTmp1.x, uVPHeightFogParams.y;");
        t.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (f.heightFog && f.distanceFog) {
        t.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        t.Line("SUB rTmp1.y, uVPHeightFogParams.x, rTmp1.y;");
        t.Line("MUL rTmp1.y, rTmp1.y, uVPHeightFogParams.y;");
        t.Line("MAX rTmp1.y, rTmp1.y, uVPConstant0.w;");
        t.Line("ADD rTmp1.x, rTmp1.w, uVPHeightFogParams.z;");
        // The minimum needs both terms clamped: with height fog 3 and a distance term of -5 it
        // would otherwise turn negative. The maximum needs no second clamp, as the height term is
        // already at least 0.
        if (f.fogByMinimum) {
            t.Line("MAX rTmp1.x, rTmp1.x, uVPConstant0.w;");
            t.Line("MIN vFogCoord.x, rTmp1.y, rTmp1.x;");
        } else {
            t.Line("MAX vFogCoord.x, rTmp1.y, rTmp1.x;");
        }
    }

    // 9. Normal outputs.
    if (f.tangents) {
        for (int r = 0; r < 3; ++r)
            t.Line("DP3 vNormal.%c, rTmp4, uVPModelViewRow%d;", kGenericVPWeightComponents[r], r);
        if (options & kGenericVPOptionWriteW)
            t.Line("MOV vNormal.w, uVPConstant0.z;");
        for (int r = 0; r < 3; ++r)
            t.Line("DP3 vTangent.%c, rTmp5, uVPModelViewRow%d;", kGenericVPWeightComponents[r], r);
        t.Line("MOV vTangent.w, aTangent.w;");
    } else if (f.perPixel || f.eyeNormal) {
        t.Line("MOV vNormal, rTmp3;");
    }

    // 10-11. Colour, lit per vertex.
    char const *base = f.vertexColor ? "aColor" : "uVPEmissive";
    char const *alpha = f.vertexAlpha ? "aColor.w" : "uVPConstant0.z";
    if (!lights) {
        t.Line("MOV vColor, %s;", base);
        t.Line("MOV vColor.w, %s;", alpha);
    } else {
        // Light is summed in rTmp1 because a program cannot read its outputs back. The sums also
        // alter w, so alpha is put in place only after the last light. With perPixel set, just the
        // base colour goes out.
        t.Line("MOV rTmp1, %s;", base);
        if (!f.perPixel) {
            uint32_t light = 0;
            for (uint32_t i = 0; i < f.directional; ++i, ++light) {
                // rTmp4.y carries the diffuse term and rTmp4.z the specular one. Both are clamped
                // at 0 before POW, whose base must not be negative.
                if (f.specular) {
                    t.Line("DP3 rTmp4.y, rTmp3, uVPLight%uDir;", light);
                    t.Line("DP3 rTmp4.z, rTmp3, uVPLight%uHalf;", light);
                    t.Line("MAX rTmp4, rTmp4, uVPConstant0.w;");
                    t.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
                    t.Line("MUL rTmp2, rTmp4.y, uVPLight%uColor;", light);
                    t.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
                    t.Line("ADD rTmp1, rTmp1, rTmp4;");
                } else {
                    t.Line("DP3 rTmp4.w, rTmp3, uVPLight%uDir;", light);
                    t.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
                    t.Line("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", light);
                }
            }
            for (uint32_t j = 0; j < positionals; ++j, ++light) {
                // Within each group the lights of form A come first. With 2 lit, 3 attenuated,
                // litFormA 1 and attenuatedFormA 2, the five lights use forms A, B, A, A, B.
                bool const withNormal = j < f.lit;
                bool const formA = withNormal ? j < f.litFormA : (j - f.lit) < f.attenuatedFormA;
                t.Line("SUB rTmp4, uVPLight%uPos, rEyePos;", light);
                // rTmp2.w becomes the inverse distance, which scales the light vector to unit
                // length, and is then inverted into the distance itself. The scaling has to come
                // before that RCP.
                t.Line("DP3 rTmp2.w, rTmp4, rTmp4;");
                t.Line("RSQ rTmp2.w, rTmp2.w;");
                if (withNormal)
                    t.Line("MUL rTmp4.xyz, rTmp4, rTmp2.w;");
                t.Line("RCP rTmp2.w, rTmp2.w;");
                // The colour's w acts as an inverse range k. Form A is (1 - dk) squared, form B is
                // 1 - (dk) squared, both clamped at 0. For k = 0.1 and d = 5 they give 0.25 and
                // 0.75; at d = 10 both reach 0. Form A clamps before squaring, or light would
                // return beyond the range.
                if (formA) {
                    t.Line("MAD rTmp2.z, rTmp2.w, -uVPLight%uColor.w, uVPConstant0.z;", light);
                    t.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
                    t.Line("MUL rTmp2.z, rTmp2.z, rTmp2.z;");
                } else {
                    t.Line("MUL rTmp2.z, rTmp2.w, uVPLight%uColor.w;", light);
                    t.Line("MAD rTmp2.z, -rTmp2.z, rTmp2.z, uVPConstant0.z;");
                    t.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
                }
                if (!withNormal) {
                    t.Line("MAD rTmp1, rTmp2.z, uVPLight%uColor, rTmp1;", light);
                } else if (f.specular) {
                    // The viewer is at the eye-space origin, so the half vector is the light
                    // direction minus the normalised eye position, normalised again. Both branches
                    // compute this.
                    if (nrm) {
                        t.Line("NRM rHalf.xyz, rEyePos.xyz;");
                        t.Line("SUB rHalf.xyz, rTmp4, rHalf;");
                        t.Line("NRM rHalf.xyz, rHalf.xyz;");
                    } else {
                        t.Line("DP3 rHalf.w, rEyePos, rEyePos;");
                        t.Line("RSQ rHalf.w, rHalf.w;");
                        t.Line("MAD rHalf, -rEyePos, rHalf.w, rTmp4;");
                        t.Normalize("rHalf", "rHalf", false);
                    }
                    t.Line("DP3 rTmp4.y, rTmp3, rTmp4;");
                    t.Line("DP3 rTmp4.z, rTmp3, rHalf;");
                    t.Line("MAX rTmp4, rTmp4, uVPConstant0.w;");
                    t.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
                    // Falloff is applied after POW, so the shininess exponent does not act on it.
                    t.Line("MUL rTmp4, rTmp4, rTmp2.z;");
                    t.Line("MUL rTmp2, rTmp4.y, uVPLight%uColor;", light);
                    t.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
                    t.Line("ADD rTmp1, rTmp1, rTmp4;");
                } else {
                    t.Line("DP3 rTmp4.w, rTmp3, rTmp4;");
                    t.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
                    t.Line("MUL rTmp4, rTmp4, rTmp2.z;");
                    t.Line("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", light);
                }
            }
        }
        t.Line("MOV rTmp1.w, %s;", alpha);
        t.Line("MOV vColor, rTmp1;");
    }

    // 12. Texture coordinates.
    for (uint32_t u = 0; u < units; ++u) {
        // With a light map, unit 0 takes its coordinates, unit 2 the second set and the rest set
        // 0. Without one, the second set goes to unit 1.
        bool const lightMapSet = u == 0 && f.lightMap;
        char const *source = "aTexCoord0";
        if (lightMapSet)
            source = "aLmpCoord";
        else if (f.secondSet && ((f.lightMap && u == 2) || (!f.lightMap && u == 1)))
            source = "aTexCoord1";
        if (f.mode[u] == 0) {
            if (!f.matrix[u]) {
                // The first form writes (0, 0, 0, 1) and then s and t over it, so the order
                // counts. The last form leaves z and w of the output unwritten.
                if (options & kGenericVPOptionAllST01) {
                    t.Line("MOV vTexCoord%u, uVPConstant0.wwwz;", u);
                    t.Line("MOV vTexCoord%u.xy, %s;", u, source);
                } else if (options & kGenericVPOptionCopy4) {
                    t.Line("MOV vTexCoord%u, %s;", u, source);
                } else {
                    t.Line("MOV vTexCoord%u.xy, %s;", u, source);
                }
                continue;
            }
            if ((options & kGenericVPOptionCopy4) || ((options & kGenericVPOptionWriteW) && anyMode))
                t.Line("MOV vTexCoord%u, uVPConstant0.wwwz;", u);
            // Forcing the input to (s, t, 0, 1) makes the fourth column of the texture matrix a
            // plain offset: scale 2 and offset 0.25 take s = 0.5 to 1.25. The light map unit does
            // this only under the AllST01 bit.
            bool const st01 =
                lightMapSet ? (options & kGenericVPOptionAllST01) != 0
                            : (options & (kGenericVPOptionTexMatrixST01 | kGenericVPOptionAllST01)) != 0;
            char const *input = source;
            if (st01) {
                t.Line("MOV rTmp1, uVPConstant0.wwwz;");
                t.Line("MOV rTmp1.xy, %s;", source);
                input = "rTmp1";
            }
            t.Line("DP4 vTexCoord%u.x, %s, uVPTexMod%uRow0;", u, input, u);
            t.Line("DP4 vTexCoord%u.y, %s, uVPTexMod%uRow1;", u, input, u);
            continue;
        }
        if (f.mode[u] == 1) {
            // Reflects the eye vector about the normal, adds 1 to z, divides x and y by the
            // resulting length and maps them from -1..1 to 0..1. A surface facing the viewer, eye
            // vector (0, 0, -1) and normal (0, 0, 1), reflects to (0, 0, 1) and lands at the
            // centre, (0.5, 0.5).
            t.Normalize("rTmp4", "rEyePos", nrm);
            t.Line("DP3 rTmp4.w, -rTmp4, rTmp3;");
            t.Line("MUL rTmp4.w, rTmp4.w, uVPConstant0.y;");
            t.Line("MAD rTmp4.xyz, rTmp4.w, rTmp3, rTmp4;");
            t.Line("ADD rTmp4.z, rTmp4.z, uVPConstant0.z;");
            t.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
            t.Line("RSQ rTmp4.w, rTmp4.w;");
            if (options & kGenericVPOptionDIV) {
                t.Line("MAD rTmp4.xy, rTmp4, rTmp4.w, uVPConstant0.z;");
                t.Line("DIV rTmp4.xy, rTmp4, uVPConstant0.y;");
            } else {
                t.Line("RCP rTmp2.w, uVPConstant0.y;");
                t.Line("MUL rTmp4.xy, rTmp4, rTmp4.w;");
                t.Line("MAD rTmp4.xy, rTmp4, rTmp2.w, rTmp2.w;");
            }
            t.Line("MOV rTmp4.zw, uVPConstant0.wwwz;");
        } else if (f.mode[u] == 2) {
            t.Line("MOV rTmp4, uVPConstant0.wwwz;");
            t.Line("DP4 rTmp4.x, rObjPos, uVPTexGen%uRow0;", u);
            t.Line("DP4 rTmp4.y, rObjPos, uVPTexGen%uRow1;", u);
        } else {
            for (int r = 0; r < 4; ++r)
                t.Line("DP4 rTmp4.%c, rEyePos, uVPTexGen%uRow%d;", kGenericVPWeightComponents[r], u, r);
        }
        t.Line("MOV vTexCoord%u, rTmp4;", u);
        // The matrix rows read rTmp4, not the output just written, and replace x and y only; z and
        // w stay as generated.
        if (f.matrix[u]) {
            t.Line("DP4 vTexCoord%u.x, rTmp4, uVPTexMod%uRow0;", u, u);
            t.Line("DP4 vTexCoord%u.y, rTmp4, uVPTexMod%uRow1;", u, u);
        }
    }
    t.Line("END");
    return sProgramText.c_str();
}

} // namespace Tovarin::EngineCore
