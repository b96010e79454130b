/*
 * Looks up vertex program source by number, as ARB assembly through one GFXDevice member and as
 * HLSL through the other. Macros paste shared string literals into whole programs at compile time,
 * so each macro relies on names that the text before it has declared. HLSL numbers 10 to 49 go a
 * different way: the number is decoded into a small shape, a builder turns the shape into text,
 * and a static table keeps the result. The pointers handed out refer to static storage, so callers
 * neither free them nor copy them to keep them. A number without a text yields an empty string,
 * and the two languages do not cover the same numbers.
 */
#include "graphics/device/GFXDevice.h"

#include <array>
#include <string>

// Texts of the fixed-purpose vertex programs the device passes bind by
// number. Each text is a constant; the skinned shadow receivers of the
// Direct3D back ends are made once, on first request, from one pattern.

// Lines shared by the ARB texts.
#define SPECIALVP_ARB_MVP                                                                                    \
    "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"                                                \
    "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"                                                \
    "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"                                                \
    "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
// Needs aPosition and the four rows of SPECIALVP_ARB_MVP declared earlier in the text. It writes
// straight to result.position, which an ARB vertex program cannot read back, so it suits only
// programs that have no later use for the clip position.
#define SPECIALVP_ARB_CLIP                                                                                   \
    "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"                                              \
    "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"                                              \
    "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"                                              \
    "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
// Same transform, but through rClip, so that later lines can still read the clip position, for
// instance its w for fog. The program using it must list rClip in a TEMP statement first.
#define SPECIALVP_ARB_CLIP_TEMP                                                                              \
    "DP4 rClip.x, uVPModelViewProjRow0, aPosition;\n"                                                        \
    "DP4 rClip.y, uVPModelViewProjRow1, aPosition;\n"                                                        \
    "DP4 rClip.z, uVPModelViewProjRow2, aPosition;\n"                                                        \
    "DP4 rClip.w, uVPModelViewProjRow3, aPosition;\n"                                                        \
    "MOV result.position, rClip;\n"
// Has to open the text, since an ARB program string must begin with its !!ARBvp1.0 header.
// Programs that also read a colour or a normal spell out their own opening instead.
#define SPECIALVP_ARB_POSITION_UV                                                                            \
    "!!ARBvp1.0\n"                                                                                           \
    "ATTRIB aPosition = vertex.position;\n"                                                                  \
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n" SPECIALVP_ARB_MVP

// Declarations shared by the HLSL texts: the registers of the common
// convention and the vertex inputs.
#define SPECIALVP_HLSL_HEADER                                                                                \
    "float4 uVPModelViewRow[4] : register(c0);\n"                                                            \
    "float4 uVPModelViewITRow[3] : register(c4);\n"                                                          \
    "float4 uVPModelViewProjRow[4] : register(c7);\n"                                                        \
    "float4 uVPTexGenRow[16] : register(c12);\n"                                                             \
    "float4 uVPEmissive : register(c37);\n"                                                                  \
    "float4 uVPCustom[8] : register(c64);\n"                                                                 \
    "struct VS_INPUT\n"                                                                                      \
    "{\n"                                                                                                    \
    "    float4 aPosition : POSITION;\n"                                                                     \
    "    float4 aColor : COLOR0;\n"                                                                          \
    "    float2 aTexCoord0 : TEXCOORD0;\n"                                                                   \
    "    float3 aNormal : NORMAL;\n"                                                                         \
    "};\n"                                                                                                   \
    "float4 Clip(float4 p)\n"                                                                                \
    "{\n"                                                                                                    \
    "    return float4(dot(uVPModelViewProjRow[0], p), dot(uVPModelViewProjRow[1], p),\n"                    \
    "                  dot(uVPModelViewProjRow[2], p), dot(uVPModelViewProjRow[3], p));\n"                   \
    "}\n"

namespace Tovarin::EngineCore {

namespace {

// Upper bound of both lookups. They compare the full 64-bit id with it before narrowing to 32
// bits, so an id of 2^32 + 3 is turned away instead of being taken for program 3. A program added
// above 61 needs this raised as well as a new case, or the lookup returns before it reaches the
// switch.
constexpr uint32_t kSpecialVPLastNumber = 61;

// ---------------------------------------------------------------------------
// ARB texts

constexpr char const kSpecialVPArbGrass[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n"
    "ATTRIB aColor = vertex.color;\n"
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n" SPECIALVP_ARB_MVP "PARAM uVPCustom0 = program.local[0];\n"
    "PARAM uVPCustom1 = program.local[1];\n"
    "PARAM uVPCustom2 = program.local[2];\n"
    "PARAM uVPConstant0 = { 3.141592, 0.5, 6.283184, 0.159154 };\n"
    "TEMP rPos, rT, rT2, rS, rC, rTmp, rClip;\n"
    "ADD rT, aPosition, uVPCustom0.x;\n"
    "MAD rT, rT, uVPConstant0.w, uVPConstant0.y;\n"
    "FRC rT, rT;\n"
    "MAD rT, rT, uVPConstant0.z, -uVPConstant0.x;\n"
    "MUL rT2, rT, rT;\n"
    "MAD rS, rT2, uVPCustom1.w, uVPCustom1.z;\n"
    "MAD rS, rS, rT2, uVPCustom1.y;\n"
    "MUL rS, rS, rT2;\n"
    "MAD rS, rS, rT, rT;\n"
    "MAD rC, rT2, uVPCustom2.w, uVPCustom2.z;\n"
    "MAD rC, rC, rT2, uVPCustom2.y;\n"
    "MAD rC, rC, rT2, uVPCustom2.x;\n"
    "MAD rC, rC, rT2, uVPCustom1.x;\n"
    "MUL rTmp.x, rC.x, rS.z;\n"
    "MUL rTmp.y, rS.x, rC.z;\n"
    "ADD rTmp.z, uVPCustom1.x, -aTexCoord0.x;\n"
    "MUL rTmp.y, rTmp.y, rTmp.z;\n"
    "MAD rTmp.x, rTmp.x, aTexCoord0.x, rTmp.y;\n"
    "MUL rTmp.x, rTmp.x, aTexCoord0.y;\n"
    "MUL rTmp.x, rTmp.x, uVPCustom0.y;\n"
    "ADD rPos.xyz, aPosition, rTmp.x;\n"
    "MOV rPos.w, aPosition.w;\n"
    "DP4 rClip.x, uVPModelViewProjRow0, rPos;\n"
    "DP4 rClip.y, uVPModelViewProjRow1, rPos;\n"
    "DP4 rClip.z, uVPModelViewProjRow2, rPos;\n"
    "DP4 rClip.w, uVPModelViewProjRow3, rPos;\n"
    "MOV result.position, rClip;\n"
    "MOV result.color, aColor;\n"
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.fogcoord.x, rClip.w;\n"
    "END\n";

// Seven coordinates in a row, symmetric about texcoord 3. c is the component that moves, k0 the
// write mask of the three that stay, and k1 and k2 pick the second and third offset from custom 0;
// the first is fixed to its x. With c as x, a scaled coordinate of 10 and offsets 1, 2 and 3,
// texcoords 0 to 6 get x = 7, 8, 9, 10, 11, 12, 13. The arguments must be string literals, because
// they are joined to their neighbours by literal concatenation.
#define SPECIALVP_ARB_BLUR(c, k0, k1, k2)                                                                    \
    SPECIALVP_ARB_POSITION_UV "PARAM uVPCustom0 = program.local[0];\n"                                       \
                              "PARAM uVPCustom1 = program.local[1];\n"                                       \
                              "TEMP rUV;\n" SPECIALVP_ARB_CLIP "MUL rUV, aTexCoord0, uVPCustom1;\n"          \
                              "ADD result.texcoord[0]." c ", rUV, -uVPCustom0." k2 ";\n"                     \
                              "MOV result.texcoord[0]." k0 ", rUV;\n"                                        \
                              "ADD result.texcoord[1]." c ", rUV, -uVPCustom0." k1 ";\n"                     \
                              "MOV result.texcoord[1]." k0 ", rUV;\n"                                        \
                              "ADD result.texcoord[2]." c ", rUV, -uVPCustom0.x;\n"                          \
                              "MOV result.texcoord[2]." k0 ", rUV;\n"                                        \
                              "MOV result.texcoord[3], rUV;\n"                                               \
                              "ADD result.texcoord[4]." c ", rUV, uVPCustom0.x;\n"                           \
                              "MOV result.texcoord[4]." k0 ", rUV;\n"                                        \
                              "ADD result.texcoord[5]." c ", rUV, uVPCustom0." k1 ";\n"                      \
                              "MOV result.texcoord[5]." k0 ", rUV;\n"                                        \
                              "ADD result.texcoord[6]." c ", rUV, uVPCustom0." k2 ";\n"                      \
                              "MOV result.texcoord[6]." k0 ", rUV;\n"                                        \
                              "END\n"

// c and k0 must together cover x, y, z and w exactly once; a component missing from both would
// leave that part of six of the outputs unwritten.
constexpr char const kSpecialVPArbBlurU[] = SPECIALVP_ARB_BLUR("x", "yzw", "y", "z");
// Shifts y with the same three offsets, so both directions read custom 0 alike and differ only in
// the values the caller loads.
constexpr char const kSpecialVPArbBlurV[] = SPECIALVP_ARB_BLUR("y", "xzw", "y", "z");

// The two texture matrices take program locals 0 to 7, row by row, so custom 0 starts at local 8
// here and not at local 0 as in the other ARB texts. extraParams lands among the declarations and
// extraCode just before END, where rClip still holds the clip position. The fog coordinate blends
// two clamped terms, one from height and one from clip w: custom 4.w = 0 takes the larger and 1
// the smaller. Terms 0.8 and 0.2 with a blend of 0.25 give 0.8 + (0.2 - 0.8) * 0.25 = 0.65.
#define SPECIALVP_ARB_OCEAN(extraParams, extraCode)                                                          \
    "!!ARBvp1.0\n"                                                                                           \
    "ATTRIB aPosition = vertex.position;\n"                                                                  \
    "ATTRIB aNormal = vertex.normal;\n" SPECIALVP_ARB_MVP extraParams                                        \
    "PARAM uVPTexGen0Row0 = program.local[0];\n"                                                             \
    "PARAM uVPTexGen0Row1 = program.local[1];\n"                                                             \
    "PARAM uVPTexGen0Row2 = program.local[2];\n"                                                             \
    "PARAM uVPTexGen0Row3 = program.local[3];\n"                                                             \
    "PARAM uVPTexGen1Row0 = program.local[4];\n"                                                             \
    "PARAM uVPTexGen1Row1 = program.local[5];\n"                                                             \
    "PARAM uVPTexGen1Row2 = program.local[6];\n"                                                             \
    "PARAM uVPTexGen1Row3 = program.local[7];\n"                                                             \
    "PARAM uVPCustom0 = program.local[8];\n"                                                                 \
    "PARAM uVPCustom1 = program.local[9];\n"                                                                 \
    "PARAM uVPCustom2 = program.local[10];\n"                                                                \
    "PARAM uVPCustom3 = program.local[11];\n"                                                                \
    "PARAM uVPCustom4 = program.local[12];\n"                                                                \
    "PARAM uVPConstant0 = { 0.0, 1.0, 0.0, 0.0 };\n"                                                         \
    "TEMP rClip, rWorld, rTmp;\n" SPECIALVP_ARB_CLIP_TEMP                                                    \
    "DP4 result.texcoord[0].x, uVPTexGen0Row0, aPosition;\n"                                                 \
    "DP4 result.texcoord[0].y, uVPTexGen0Row1, aPosition;\n"                                                 \
    "DP4 result.texcoord[0].z, uVPTexGen0Row2, aPosition;\n"                                                 \
    "DP4 result.texcoord[0].w, uVPTexGen0Row3, aPosition;\n"                                                 \
    "MOV result.texcoord[1], aNormal;\n"                                                                     \
    "ADD rWorld.xyz, aPosition, uVPCustom0;\n"                                                               \
    "MOV rWorld.w, aPosition.w;\n"                                                                           \
    "MOV result.texcoord[2], rWorld;\n"                                                                      \
    "DP4 result.texcoord[3].x, uVPTexGen1Row0, aPosition;\n"                                                 \
    "DP4 result.texcoord[3].y, uVPTexGen1Row1, aPosition;\n"                                                 \
    "DP4 result.texcoord[3].z, uVPTexGen1Row2, aPosition;\n"                                                 \
    "DP4 result.texcoord[3].w, uVPTexGen1Row3, aPosition;\n"                                                 \
    "MAD result.texcoord[4].xy, rWorld.xzzz, uVPCustom1.x, uVPCustom2;\n"                                    \
    "MAD result.texcoord[5].xy, rWorld.xzzz, uVPCustom1.y, uVPCustom3;\n"                                    \
    "MAX rTmp.x, aPosition.y, uVPConstant0.x;\n"                                                             \
    "MUL rTmp.x, rTmp.x, uVPCustom0.w;\n"                                                                    \
    "MUL rTmp.x, rTmp.x, rTmp.x;\n"                                                                          \
    "MOV result.color, rTmp.x;\n"                                                                            \
    "ADD rTmp.y, uVPCustom4.x, -rWorld.y;\n"                                                                 \
    "MUL rTmp.y, rTmp.y, uVPCustom4.y;\n"                                                                    \
    "MAX rTmp.y, rTmp.y, uVPConstant0.x;\n"                                                                  \
    "ADD rTmp.z, rClip.w, uVPCustom4.z;\n"                                                                   \
    "MAX rTmp.z, rTmp.z, uVPConstant0.x;\n"                                                                  \
    "MAX rTmp.w, rTmp.y, rTmp.z;\n"                                                                          \
    "MIN rTmp.x, rTmp.y, rTmp.z;\n"                                                                          \
    "ADD rTmp.x, rTmp.x, -rTmp.w;\n"                                                                         \
    "MAD result.fogcoord.x, rTmp.x, uVPCustom4.w, rTmp.w;\n" extraCode "END\n"

constexpr char const kSpecialVPArbOcean[] = SPECIALVP_ARB_OCEAN("", "");
// Adds the clip position and the eye-space z of the vertex. It depends on the shared body leaving
// rClip untouched after the transform. Only the x of texcoord 7 is written, so a fragment program
// must not read its other components.
constexpr char const kSpecialVPArbOceanDepth[] =
    SPECIALVP_ARB_OCEAN("PARAM uVPModelViewRow2 = state.matrix.modelview.row[2];\n",
                        "MOV result.texcoord[6], rClip;\n"
                        "DP4 result.texcoord[7].x, uVPModelViewRow2, aPosition;\n");

// Passes colour and coordinate through without scale or offset, and writes no fog coordinate.
constexpr char const kSpecialVPArbColoredTextured[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n"
    "ATTRIB aColor = vertex.color;\n"
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n" SPECIALVP_ARB_MVP SPECIALVP_ARB_CLIP
    "MOV result.color, aColor;\n"
    "MOV result.texcoord[0], aTexCoord0;\n"
    "END\n";

// The clip position is needed twice, as the output position and again in texcoord 1, hence the
// route through rClip. The eye-space z comes from the third model-view row alone, since the other
// rows would only give x, y and w; it sits in the x of texcoord 2, the one component written
// there.
constexpr char const kSpecialVPArbSoftParticles[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n"
    "ATTRIB aColor = vertex.color;\n"
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n" SPECIALVP_ARB_MVP
    "PARAM uVPModelViewRow2 = state.matrix.modelview.row[2];\n"
    "TEMP rClip;\n" SPECIALVP_ARB_CLIP_TEMP "MOV result.color, aColor;\n"
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.texcoord[1], rClip;\n"
    "DP4 result.texcoord[2].x, uVPModelViewRow2, aPosition;\n"
    "END\n";

// The coordinate is scaled by custom 1 and then moved by custom 0, so the offset is in units of
// the scaled result: 0.5 with scale 2 and offset 0.1 gives 1.1. The colour is the material's
// emission from the OpenGL state, the same for every vertex of a draw, and the vertex colour is
// not read.
constexpr char const kSpecialVPArbEmissiveOneCoord[] =
    SPECIALVP_ARB_POSITION_UV "PARAM uVPEmissive = state.material.emission;\n"
                              "PARAM uVPCustom0 = program.local[0];\n"
                              "PARAM uVPCustom1 = program.local[1];\n" SPECIALVP_ARB_CLIP
                              "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
                              "MOV result.color, uVPEmissive;\n"
                              "END\n";

// Both outputs start from the same input coordinate. Customs 0 and 1 are offset and scale of the
// first, customs 2 and 3 those of the second, so the offset comes before its scale in each pair.
constexpr char const kSpecialVPArbEmissiveTwoCoords[] =
    SPECIALVP_ARB_POSITION_UV "PARAM uVPEmissive = state.material.emission;\n"
                              "PARAM uVPCustom0 = program.local[0];\n"
                              "PARAM uVPCustom1 = program.local[1];\n"
                              "PARAM uVPCustom2 = program.local[2];\n"
                              "PARAM uVPCustom3 = program.local[3];\n" SPECIALVP_ARB_CLIP
                              "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
                              "MAD result.texcoord[1], aTexCoord0, uVPCustom3, uVPCustom2;\n"
                              "MOV result.color, uVPEmissive;\n"
                              "END\n";

// Writes no colour and no coordinate, so a fragment program bound with it must not depend on
// interpolated inputs other than the position.
constexpr char const kSpecialVPArbPositionOnly[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n" SPECIALVP_ARB_MVP SPECIALVP_ARB_CLIP "END\n";

// Same offset and scale registers as the emissive text with one coordinate, without the colour.
// Two numbers share this text, so a change here reaches both.
constexpr char const kSpecialVPArbOneCoord[] =
    SPECIALVP_ARB_POSITION_UV "PARAM uVPCustom0 = program.local[0];\n"
                              "PARAM uVPCustom1 = program.local[1];\n" SPECIALVP_ARB_CLIP
                              "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
                              "END\n";

// Packs two opposite corners around the centre into one output: xy is the centre moved by (-x, +y)
// of custom 2, zw the centre moved by (+x, -y). The signs come from the constant, applied to
// custom2.xyxy. A centre of (0.5, 0.5) with custom 2 = (0.01, 0.02) gives (0.49, 0.52, 0.51,
// 0.48). Custom 2 is added after the scale, so it has to be given in scaled coordinates.
constexpr char const kSpecialVPArbFXAA[] = SPECIALVP_ARB_POSITION_UV
    "PARAM uVPCustom0 = program.local[0];\n"
    "PARAM uVPCustom1 = program.local[1];\n"
    "PARAM uVPCustom2 = program.local[2];\n"
    "PARAM uVPConstant0 = { -1.0, 1.0, 1.0, -1.0 };\n"
    "TEMP rC, rH;\n" SPECIALVP_ARB_CLIP "MAD rC, aTexCoord0, uVPCustom1, uVPCustom0;\n"
    "MOV result.texcoord[0], rC;\n"
    "MUL rH, uVPCustom2.xyxy, uVPConstant0;\n"
    "ADD result.texcoord[1], rC.xyxy, rH;\n"
    "END\n";

// Builds a point from the coordinate and sends it through the four rows in customs 3 to 6. The
// mapping lives in custom 0: with (2, -1, 1) a coordinate from 0 to 1 becomes -1 to 1, and the
// point is (2u - 1, 2v - 1, -1, 1), which is what the HLSL text has written in as constants.
// Custom 0.y serves both as the offset of x and y and as the point's z, so it cannot be changed
// for one alone. The three remaining coordinates are plain scales by customs 1, 2 and 7.
constexpr char const kSpecialVPArbAmbientOcclusion[] = SPECIALVP_ARB_POSITION_UV
    "PARAM uVPEmissive = state.material.emission;\n"
    "PARAM uVPCustom0 = program.local[0];\n"
    "PARAM uVPCustom1 = program.local[1];\n"
    "PARAM uVPCustom2 = program.local[2];\n"
    "PARAM uVPCustom3 = program.local[3];\n"
    "PARAM uVPCustom4 = program.local[4];\n"
    "PARAM uVPCustom5 = program.local[5];\n"
    "PARAM uVPCustom6 = program.local[6];\n"
    "PARAM uVPCustom7 = program.local[7];\n"
    "TEMP rRay;\n" SPECIALVP_ARB_CLIP "MUL result.texcoord[0], aTexCoord0, uVPCustom1;\n"
    "MAD rRay.xy, aTexCoord0, uVPCustom0.x, uVPCustom0.y;\n"
    "MOV rRay.z, uVPCustom0.y;\n"
    "MOV rRay.w, uVPCustom0.z;\n"
    "DP4 result.texcoord[1].x, uVPCustom3, rRay;\n"
    "DP4 result.texcoord[1].y, uVPCustom4, rRay;\n"
    "DP4 result.texcoord[1].z, uVPCustom5, rRay;\n"
    "DP4 result.texcoord[1].w, uVPCustom6, rRay;\n"
    "MUL result.texcoord[2], aTexCoord0, uVPCustom2;\n"
    "MUL result.texcoord[3], aTexCoord0, uVPCustom7;\n"
    "MOV result.color, uVPEmissive;\n"
    "END\n";

// One flat colour per draw, taken from the emission. It reads the position alone, so geometry
// without texture coordinates can use it.
constexpr char const kSpecialVPArbEmissive[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n" SPECIALVP_ARB_MVP
    "PARAM uVPEmissive = state.material.emission;\n" SPECIALVP_ARB_CLIP "MOV result.color, uVPEmissive;\n"
    "END\n";

// Declarations common to the two four-tap programs. Custom 4 is the scale and customs 0 to 3 are
// the offsets, unlike the one-coordinate texts, where the scale is custom 1. It ends before the
// first instruction so that a program can add parameters of its own.
#define SPECIALVP_ARB_FOUR_TAPS                                                                              \
    SPECIALVP_ARB_POSITION_UV "PARAM uVPCustom0 = program.local[0];\n"                                       \
                              "PARAM uVPCustom1 = program.local[1];\n"                                       \
                              "PARAM uVPCustom2 = program.local[2];\n"                                       \
                              "PARAM uVPCustom3 = program.local[3];\n"                                       \
                              "PARAM uVPCustom4 = program.local[4];\n"

// The four coordinates share one scale and differ only by offset. The offsets are added after
// scaling, so they are in scaled units and need not be symmetric about the centre.
constexpr char const kSpecialVPArbFourTaps[] =
    SPECIALVP_ARB_FOUR_TAPS SPECIALVP_ARB_CLIP "MAD result.texcoord[0], aTexCoord0, uVPCustom4, uVPCustom0;\n"
                                               "MAD result.texcoord[1], aTexCoord0, uVPCustom4, uVPCustom1;\n"
                                               "MAD result.texcoord[2], aTexCoord0, uVPCustom4, uVPCustom2;\n"
                                               "MAD result.texcoord[3], aTexCoord0, uVPCustom4, uVPCustom3;\n"
                                               "END\n";

// The fifth coordinate has no offset but a scale of its own in custom 5, so it can address a
// texture whose coordinates have a different range from the one the four taps read.
constexpr char const kSpecialVPArbFourTapsAndCentre[] =
    SPECIALVP_ARB_FOUR_TAPS "PARAM uVPCustom5 = program.local[5];\n" SPECIALVP_ARB_CLIP
                            "MAD result.texcoord[0], aTexCoord0, uVPCustom4, uVPCustom0;\n"
                            "MAD result.texcoord[1], aTexCoord0, uVPCustom4, uVPCustom1;\n"
                            "MAD result.texcoord[2], aTexCoord0, uVPCustom4, uVPCustom2;\n"
                            "MAD result.texcoord[3], aTexCoord0, uVPCustom4, uVPCustom3;\n"
                            "MUL result.texcoord[4], aTexCoord0, uVPCustom5;\n"
                            "END\n";

// ---------------------------------------------------------------------------
// HLSL texts

constexpr char const kSpecialVPHlslGrass[] = SPECIALVP_HLSL_HEADER
    "struct VS_OUTPUT\n"
    "{\n"
    "    float4 vPosition : POSITION;\n"
    "    float4 vColor : COLOR0;\n"
    "    float2 vTexCoord0 : TEXCOORD0;\n"
    "    float vFog : FOG;\n"
    "};\n"
    "VS_OUTPUT main(VS_INPUT i)\n"
    "{\n"
    "    VS_OUTPUT o;\n"
    "    float4 sn = uVPCustom[1];\n"
    "    float4 cs = uVPCustom[2];\n"
    "    float3 t = frac((i.aPosition.xyz + uVPCustom[0].x) * 0.159154 + 0.5) * 6.283184 - 3.141592;\n"
    "    float3 t2 = t * t;\n"
    "    float3 s = t + t * t2 * (sn.y + t2 * (sn.z + t2 * sn.w));\n"
    "    float3 c = sn.x + t2 * (cs.x + t2 * (cs.y + t2 * (cs.z + t2 * cs.w)));\n"
    "    float u = i.aTexCoord0.x;\n"
    "    float d = i.aTexCoord0.y * (c.x * s.z * u + s.x * c.z * (sn.x - u));\n"
    "    float4 p = float4(i.aPosition.xyz + d * uVPCustom[0].y, i.aPosition.w);\n"
    "    o.vPosition = Clip(p);\n"
    "    o.vColor = i.aColor;\n"
    "    o.vTexCoord0 = i.aTexCoord0;\n"
    "    o.vFog = o.vPosition.w;\n"
    "    return o;\n"
    "}\n";

// swz is a piece of HLSL that ends in a multiplication sign and is completed by the bracketed
// offset after it, as in uv - float2(1.0, 0.0) * (k.z). The product binds before the sum, so only
// the chosen axis moves. The taps come out in the order of the ARB form, from minus the third
// offset through the centre in TEXCOORD3 to plus the third, so weights assigned by index fit both.
#define SPECIALVP_HLSL_BLUR(swz)                                                                             \
    SPECIALVP_HLSL_HEADER "struct VS_OUTPUT\n"                                                               \
                          "{\n"                                                                              \
                          "    float4 vPosition : POSITION;\n"                                               \
                          "    float2 vTap0 : TEXCOORD0;\n"                                                  \
                          "    float2 vTap1 : TEXCOORD1;\n"                                                  \
                          "    float2 vTap2 : TEXCOORD2;\n"                                                  \
                          "    float2 vTap3 : TEXCOORD3;\n"                                                  \
                          "    float2 vTap4 : TEXCOORD4;\n"                                                  \
                          "    float2 vTap5 : TEXCOORD5;\n"                                                  \
                          "    float2 vTap6 : TEXCOORD6;\n"                                                  \
                          "};\n"                                                                             \
                          "VS_OUTPUT main(VS_INPUT i)\n"                                                     \
                          "{\n"                                                                              \
                          "    VS_OUTPUT o;\n"                                                               \
                          "    o.vPosition = Clip(i.aPosition);\n"                                           \
                          "    float2 uv = i.aTexCoord0 * uVPCustom[1].xy;\n"                                \
                          "    float4 k = uVPCustom[0];\n"                                                   \
                          "    o.vTap0 = uv - " swz "(k.z);\n"                                               \
                          "    o.vTap1 = uv - " swz "(k.y);\n"                                               \
                          "    o.vTap2 = uv - " swz "(k.x);\n"                                               \
                          "    o.vTap3 = uv;\n"                                                              \
                          "    o.vTap4 = uv + " swz "(k.x);\n"                                               \
                          "    o.vTap5 = uv + " swz "(k.y);\n"                                               \
                          "    o.vTap6 = uv + " swz "(k.z);\n"                                               \
                          "    return o;\n"                                                                  \
                          "}\n"

// The trailing multiplication sign belongs to the text: without it the bracketed offset that
// follows would not parse as a factor.
#define SPECIALVP_HLSL_ALONG_U "float2(1.0, 0.0) * "
#define SPECIALVP_HLSL_ALONG_V "float2(0.0, 1.0) * "
constexpr char const kSpecialVPHlslBlurU[] = SPECIALVP_HLSL_BLUR(SPECIALVP_HLSL_ALONG_U);
constexpr char const kSpecialVPHlslBlurV[] = SPECIALVP_HLSL_BLUR(SPECIALVP_HLSL_ALONG_V);

// Clip position with y negated and the projected screen position, for the
// depth tests of the fragment programs.
#define SPECIALVP_HLSL_SCREEN_CODE                                                                           \
    "    o.vClip = float4(cp.x, -cp.y, cp.z, cp.w);\n"                                                       \
    "    o.vScreen = float4(cp.xy / cp.w, cp.zw);\n"

// The texture matrices are stored interleaved: row r of unit u is uVPTexGenRow[4 * r + u], so unit
// 1 uses entries 1, 5, 9 and 13, where the ARB text has its rows one after another. extraOutputs
// goes into the output structure ahead of the fog and extraCode just before the return, where cp,
// p and o are in scope. The lerp for the fog weighs the larger and the smaller term as the ARB
// text does, so terms 0.6 and 0.2 with f.w = 0.5 give 0.4. The fog must read cp.w, the clip-space
// value, and not the w of the input position.
#define SPECIALVP_HLSL_OCEAN(extraOutputs, extraCode)                                                        \
    SPECIALVP_HLSL_HEADER "struct VS_OUTPUT\n"                                                               \
                          "{\n"                                                                              \
                          "    float4 vPosition : POSITION;\n"                                               \
                          "    float4 vColor : COLOR0;\n"                                                    \
                          "    float4 vReflection : TEXCOORD0;\n"                                            \
                          "    float3 vNormal : TEXCOORD1;\n"                                                \
                          "    float3 vWorld : TEXCOORD2;\n"                                                 \
                          "    float4 vRefraction : TEXCOORD3;\n"                                            \
                          "    float2 vNormalMap : TEXCOORD4;\n"                                             \
                          "    float2 vFoam : TEXCOORD5;\n" extraOutputs "    float vFog : FOG;\n"           \
                          "};\n"                                                                             \
                          "float4 TexGen(int u, float4 p)\n"                                                 \
                          "{\n"                                                                              \
                          "    return float4(dot(uVPTexGenRow[u], p), dot(uVPTexGenRow[4 + u], p),\n"        \
                          "                  dot(uVPTexGenRow[8 + u], p), dot(uVPTexGenRow[12 + u], p));\n"  \
                          "}\n"                                                                              \
                          "VS_OUTPUT main(VS_INPUT i)\n"                                                     \
                          "{\n"                                                                              \
                          "    VS_OUTPUT o;\n"                                                               \
                          "    float4 p = i.aPosition;\n"                                                    \
                          "    float4 cp = Clip(p);\n"                                                       \
                          "    o.vPosition = cp;\n"                                                          \
                          "    o.vReflection = TexGen(0, p);\n"                                              \
                          "    o.vNormal = i.aNormal;\n"                                                     \
                          "    float3 w = p.xyz + uVPCustom[0].xyz;\n"                                       \
                          "    o.vWorld = w;\n"                                                              \
                          "    o.vRefraction = TexGen(1, p);\n"                                              \
                          "    o.vNormalMap = w.xz * uVPCustom[1].x + uVPCustom[2].xy;\n"                    \
                          "    o.vFoam = w.xz * uVPCustom[1].y + uVPCustom[3].xy;\n"                         \
                          "    float h = max(0.0, p.y) * uVPCustom[0].w;\n"                                  \
                          "    o.vColor = h * h;\n"                                                          \
                          "    float4 f = uVPCustom[4];\n"                                                   \
                          "    float fh = max(0.0, (f.x - w.y) * f.y);\n"                                    \
                          "    float fd = max(0.0, cp.w + f.z);\n"                                           \
                          "    o.vFog = lerp(max(fh, fd), min(fh, fd), f.w);\n" extraCode "    return o;\n"  \
                          "}\n"

// With both hooks empty the interpolators stop at TEXCOORD5, which leaves 6 and 7 free for the
// depth variant below.
constexpr char const kSpecialVPHlslOcean[] = SPECIALVP_HLSL_OCEAN("", "");
// The screen code works only where the clip position is called cp and the output o, as in the body
// of this macro. It divides just x and y by w and hands on z and w undivided, so the fragment
// program gets a ready screen position beside the raw depth pair. The ARB counterpart sends the
// eye-space z in its second extra output instead, so the two are not interchangeable.
constexpr char const kSpecialVPHlslOceanDepth[] = SPECIALVP_HLSL_OCEAN("    float4 vClip : TEXCOORD6;\n"
                                                                       "    float4 vScreen : TEXCOORD7;\n",
                                                                       SPECIALVP_HLSL_SCREEN_CODE);

// Keeps the clip position in cp although the plain variant uses it once, because the code pasted
// in by the soft-particle variant refers to it by that name.
#define SPECIALVP_HLSL_COLORED(extraOutputs, extraCode)                                                      \
    SPECIALVP_HLSL_HEADER "struct VS_OUTPUT\n"                                                               \
                          "{\n"                                                                              \
                          "    float4 vPosition : POSITION;\n"                                               \
                          "    float4 vColor : COLOR0;\n"                                                    \
                          "    float2 vTexCoord0 : TEXCOORD0;\n" extraOutputs "};\n"                         \
                          "VS_OUTPUT main(VS_INPUT i)\n"                                                     \
                          "{\n"                                                                              \
                          "    VS_OUTPUT o;\n"                                                               \
                          "    float4 cp = Clip(i.aPosition);\n"                                             \
                          "    o.vPosition = cp;\n"                                                          \
                          "    o.vColor = i.aColor;\n"                                                       \
                          "    o.vTexCoord0 = i.aTexCoord0;\n" extraCode "    return o;\n"                   \
                          "}\n"

constexpr char const kSpecialVPHlslColoredTextured[] = SPECIALVP_HLSL_COLORED("", "");
// The two extra outputs take TEXCOORD1 and TEXCOORD2, as 0 already carries the texture coordinate.
// They hold the same values as TEXCOORD6 and 7 of the ocean text with depth.
constexpr char const kSpecialVPHlslSoftParticles[] =
    SPECIALVP_HLSL_COLORED("    float4 vClip : TEXCOORD1;\n"
                           "    float4 vScreen : TEXCOORD2;\n",
                           SPECIALVP_HLSL_SCREEN_CODE);

// A frame for simple programs: it writes the position and declares uv, and everything else comes
// from the arguments. Despite the name it writes no colour unless code does so. outputs adds
// members to the output structure and code must assign each of them, or the HLSL output stays
// unset. coordType is the type of uv and must accept the float2 input. Either argument may be an
// empty literal.
#define SPECIALVP_HLSL_EMISSIVE(coordType, outputs, code)                                                    \
    SPECIALVP_HLSL_HEADER "struct VS_OUTPUT\n"                                                               \
                          "{\n"                                                                              \
                          "    float4 vPosition : POSITION;\n" outputs "};\n"                                \
                          "VS_OUTPUT main(VS_INPUT i)\n"                                                     \
                          "{\n"                                                                              \
                          "    VS_OUTPUT o;\n"                                                               \
                          "    o.vPosition = Clip(i.aPosition);\n"                                           \
                          "    " coordType " uv = i.aTexCoord0;\n" code "    return o;\n"                    \
                          "}\n"

// Takes the same offset and scale registers as the ARB text, but the colour comes from register
// c37 rather than from the material state, so it has to be loaded there for the draw.
constexpr char const kSpecialVPHlslEmissiveOneCoord[] =
    SPECIALVP_HLSL_EMISSIVE("float2",
                            "    float4 vColor : COLOR0;\n"
                            "    float2 vTexCoord0 : TEXCOORD0;\n",
                            "    o.vTexCoord0 = uv * uVPCustom[1].xy + uVPCustom[0].xy;\n"
                            "    o.vColor = uVPEmissive;\n");
// The pairs keep the ARB order, customs 0 and 1 for the first coordinate, 2 and 3 for the second,
// so one set of constants serves both languages.
constexpr char const kSpecialVPHlslEmissiveTwoCoords[] =
    SPECIALVP_HLSL_EMISSIVE("float2",
                            "    float4 vColor : COLOR0;\n"
                            "    float2 vTexCoord0 : TEXCOORD0;\n"
                            "    float2 vTexCoord1 : TEXCOORD1;\n",
                            "    o.vTexCoord0 = uv * uVPCustom[1].xy + uVPCustom[0].xy;\n"
                            "    o.vTexCoord1 = uv * uVPCustom[3].xy + uVPCustom[2].xy;\n"
                            "    o.vColor = uVPEmissive;\n");
// With no outputs and no code, uv is declared but unused and only the position leaves the program.
constexpr char const kSpecialVPHlslPositionOnly[] = SPECIALVP_HLSL_EMISSIVE("float2", "", "");
// Passes on the colour of each vertex instead of the constant emission. Only the HLSL lookup
// returns a text of this kind.
constexpr char const kSpecialVPHlslVertexColored[] =
    SPECIALVP_HLSL_EMISSIVE("float2", "    float4 vColor : COLOR0;\n", "    o.vColor = i.aColor;\n");
// Half-precision variant. The constants are cast as well as the coordinate, so the whole
// expression is formed in half2 and is not promoted back to float.
constexpr char const kSpecialVPHlslOneCoordHalf[] =
    SPECIALVP_HLSL_EMISSIVE("half2", "    half2 vTexCoord0 : TEXCOORD0;\n",
                            "    o.vTexCoord0 = uv * (half2)uVPCustom[1].xy + (half2)uVPCustom[0].xy;\n");
// Same arithmetic in full precision. The HLSL lookup keeps the two precisions under separate
// numbers, while the ARB one answers both with a single text.
constexpr char const kSpecialVPHlslOneCoord[] =
    SPECIALVP_HLSL_EMISSIVE("float2", "    float2 vTexCoord0 : TEXCOORD0;\n",
                            "    o.vTexCoord0 = uv * uVPCustom[1].xy + uVPCustom[0].xy;\n");
// Writes out the corners that the ARB text forms with a sign constant: xy is (-h.x, +h.y) from the
// centre, zw is (+h.x, -h.y). The order within the float4 has to stay the same for the fragment
// side to find the same corners in either language.
constexpr char const kSpecialVPHlslFXAA[] =
    SPECIALVP_HLSL_EMISSIVE("float2",
                            "    float2 vTexCoord0 : TEXCOORD0;\n"
                            "    float4 vTexCoord1 : TEXCOORD1;\n",
                            "    float2 c = uv * uVPCustom[1].xy + uVPCustom[0].xy;\n"
                            "    float2 h = uVPCustom[2].xy;\n"
                            "    o.vTexCoord0 = c;\n"
                            "    o.vTexCoord1 = float4(c.x - h.x, c.y + h.y, c.x + h.x, c.y - h.y);\n");
// The point is built with fixed constants, so coordinates (0, 0) and (1, 1) become (-1, -1, -1, 1)
// and (1, 1, -1, 1). Customs 0 and 6, which the ARB text uses for the mapping and a fourth row,
// are not read here, and the ray has three components.
constexpr char const kSpecialVPHlslAmbientOcclusion[] =
    SPECIALVP_HLSL_EMISSIVE("float2",
                            "    float2 vDepthCoord : TEXCOORD0;\n"
                            "    float3 vViewRay : TEXCOORD1;\n"
                            "    float2 vNoiseCoord : TEXCOORD2;\n"
                            "    float2 vNormalCoord : TEXCOORD3;\n",
                            "    o.vDepthCoord = uv * uVPCustom[1].xy;\n"
                            "    float4 r = float4(2.0 * uv.x - 1.0, 2.0 * uv.y - 1.0, -1.0, 1.0);\n"
                            "    o.vViewRay = float3(dot(uVPCustom[3], r), dot(uVPCustom[4], r), "
                            "dot(uVPCustom[5], r));\n"
                            "    o.vNoiseCoord = uv * uVPCustom[2].xy;\n"
                            "    o.vNormalCoord = uv * uVPCustom[7].xy;\n");
// Differs from the position-only text by the colour alone; the input coordinate plays no part in
// the result.
constexpr char const kSpecialVPHlslEmissive[] =
    SPECIALVP_HLSL_EMISSIVE("float2", "    float4 vColor : COLOR0;\n", "    o.vColor = uVPEmissive;\n");
// Shared so that the centre variant can append its fifth coordinate at TEXCOORD4 without
// disturbing the four taps.
#define SPECIALVP_HLSL_FOUR_TAPS_OUTPUTS                                                                     \
    "    float2 vTap0 : TEXCOORD0;\n"                                                                        \
    "    float2 vTap1 : TEXCOORD1;\n"                                                                        \
    "    float2 vTap2 : TEXCOORD2;\n"                                                                        \
    "    float2 vTap3 : TEXCOORD3;\n"
// Adds the offsets to the coordinate as it comes in. No scale is applied, so values put in customs
// 4 and 5 for the ARB texts have no effect on these.
#define SPECIALVP_HLSL_FOUR_TAPS_CODE                                                                        \
    "    o.vTap0 = uv + uVPCustom[0].xy;\n"                                                                  \
    "    o.vTap1 = uv + uVPCustom[1].xy;\n"                                                                  \
    "    o.vTap2 = uv + uVPCustom[2].xy;\n"                                                                  \
    "    o.vTap3 = uv + uVPCustom[3].xy;\n"
constexpr char const kSpecialVPHlslFourTaps[] =
    SPECIALVP_HLSL_EMISSIVE("float2", SPECIALVP_HLSL_FOUR_TAPS_OUTPUTS, SPECIALVP_HLSL_FOUR_TAPS_CODE);
// Each shared piece is extended by literal concatenation inside a single macro argument; a comma
// between the pieces would make an extra argument and break the expansion.
constexpr char const kSpecialVPHlslFourTapsAndCentre[] =
    SPECIALVP_HLSL_EMISSIVE("float2", SPECIALVP_HLSL_FOUR_TAPS_OUTPUTS "    float2 vCentre : TEXCOORD4;\n",
                            SPECIALVP_HLSL_FOUR_TAPS_CODE "    o.vCentre = uv;\n");

// Shadow receivers (Direct3D only): identifiers 10 to 17 without skinning
// (two per map count, without and with the normal), 18 to 49 skinned by
// 1 to 4 bones.
struct SpecialVPShadowReceiver
{
    // From 1 to 4. The count also sets where the later outputs go, and four is the limit of
    // uVPTexGenRow, whose 16 rows hold four matrices.
    uint32_t iMaps;
    // Adds the normal to both input and output, and has it skinned along with the position when
    // there are bones.
    bool bNormal;
    // 0 means no skinning and leaves out the matrix palette and the blend inputs. Otherwise it is
    // the number of weights read, at most the four components of aWeight.
    uint32_t iBones;
};

// Turns a program number into the shape of its text. Expects 10 to 49: the subtractions are
// unsigned, so a smaller number would wrap to a huge map count.
SpecialVPShadowReceiver SpecialVPShadowReceiverOf(uint32_t number)
{
    // Two numbers per map count. As 10 is even, the parity of the number itself tells whether
    // there is a normal: 13 gives (13 - 10) / 2 + 1 = 2 maps with normal, 16 gives 4 maps without.
    if (number < 18)
        return {(number - 10) / 2 + 1, (number & 1) != 0, 0};
    // Eight numbers per map count: bones 1 to 4 without the normal, then 1 to 4 with it.
    uint32_t const k = number - 18;
    // For number 31, k is 13: 13 / 8 + 1 = 2 maps, 13 / 4 = 3 is odd and so has the normal, and 13
    // % 4 + 1 = 2 bones. The last number, 49, gives 4 maps, normal and 4 bones.
    return {k / 8 + 1, (k / 4) % 2 != 0, k % 4 + 1};
}

// Assembles the program from top to bottom: registers, input and output structures, a helper, then
// main. The skinned and the unskinned branch both leave the vertex in p and, if wanted, the normal
// in n, so everything after them is written once for both.
std::string SpecialVPShadowReceiverText(SpecialVPShadowReceiver const &r)
{
    // Repeats the register positions of the common HLSL header but not the header itself, whose
    // fixed VS_INPUT has no blend inputs and asks for a colour and a coordinate that these
    // programs do not use. If a register moves there, it has to move here too.
    std::string s = "float4 uVPModelViewRow[4] : register(c0);\n"
                    "float4 uVPModelViewITRow[3] : register(c4);\n"
                    "float4 uVPModelViewProjRow[4] : register(c7);\n"
                    "float4 uVPTexGenRow[16] : register(c12);\n";
    // 180 registers are 60 bone matrices of three rows each, filling c72 to c251. The palette
    // therefore starts just past the eight custom registers at c64 to c71.
    if (r.iBones > 0)
        s += "float4 uVPSkinMatrices[180] : register(c72);\n";
    s += "struct VS_INPUT\n{\n    float4 aPosition : POSITION;\n";
    // An input is declared only when the text reads it, so a mesh without normals still fits the
    // plain forms.
    if (r.bNormal)
        s += "    float3 aNormal : NORMAL;\n";
    // The indices are declared as integers because they are multiplied and used as array
    // subscripts further down.
    if (r.iBones > 0)
        s += "    float4 aWeight : BLENDWEIGHT;\n    int4 aMatrix : BLENDINDICES;\n";
    s += "};\nstruct VS_OUTPUT\n{\n    float4 vPosition : POSITION;\n";
    // Map m goes to TEXCOORD m, the slot from which the HLSL shadow receiver fragment text reads
    // its map m.
    for (uint32_t m = 0; m < r.iMaps; ++m)
        s += "    float4 vShadow" + std::to_string(m) + " : TEXCOORD" + std::to_string(m) + ";\n";
    // The eye position follows the last map, so its slot moves with the count: TEXCOORD1 with one
    // map, TEXCOORD4 with four. The HLSL receiver fragment text counts the same way and takes the
    // distance from the z of this value; the two must be changed together.
    s += "    float4 vEyePos : TEXCOORD" + std::to_string(r.iMaps) + ";\n";
    // Next slot after the eye position, again as the lit fragment text expects. With four maps
    // this is TEXCOORD5.
    if (r.bNormal)
        s += "    float3 vEyeNormal : TEXCOORD" + std::to_string(r.iMaps + 1) + ";\n";
    // Rows is a matrix product given row by row, needed because the matrices arrive as separate
    // registers that are not always next to each other.
    s += "};\n"
         "float4 Rows(float4 a, float4 b, float4 c, float4 d, float4 p)\n"
         "{\n"
         "    return float4(dot(a, p), dot(b, p), dot(c, p), dot(d, p));\n"
         "}\n"
         "VS_OUTPUT main(VS_INPUT i)\n{\n    VS_OUTPUT o;\n";
    // Without bones the inputs are copied to p and n under the names the skinned branch uses, so
    // the output code needs no case of its own.
    if (r.iBones == 0) {
        s += "    float4 p = i.aPosition;\n";
        if (r.bNormal)
            s += "    float3 n = i.aNormal;\n";
    } else {
        // The sums start at zero in x, y and z. w is taken from the input at once, because the
        // three-row bone matrices produce no w; starting it at zero would drop the translation of
        // every later matrix.
        s += "    float4 p = float4(0.0, 0.0, 0.0, i.aPosition.w);\n";
        if (r.bNormal)
            s += "    float3 n = float3(0.0, 0.0, 0.0);\n";
        // The loop runs here and not in the shader, giving one block of text per bone. The braces
        // around each block keep its k and w local, so the same names can be declared again in the
        // next.
        for (uint32_t j = 0; j < r.iBones; ++j) {
            // Bone j reads component j of the weights and of the indices: x for the first, w for
            // the fourth.
            std::string const slot(1, "xyzw"[j]);
            // An index counts bones and a bone is three registers, so bone 5 starts at row 15, and
            // 59 is the last that fits. The weights are used as given, not divided by their sum,
            // so they should add up to 1 over the bones in use: 0.75 and 0.25 on x values 4 and 8
            // give 5. Each bone transforms the untouched input position; using the running p would
            // chain the matrices instead of blending them.
            s += "    {\n        int k = i.aMatrix." + slot + " * 3;\n        float w = i.aWeight." + slot +
                 ";\n"
                 "        p.xyz += float3(dot(uVPSkinMatrices[k], i.aPosition), dot(uVPSkinMatrices[k + 1], "
                 "i.aPosition), dot(uVPSkinMatrices[k + 2], i.aPosition)) * w;\n";
            // Only the xyz of each row is used, because a translation must not change a direction.
            // The sum is not brought back to unit length; the lit receiver fragment text
            // normalises it.
            if (r.bNormal)
                s += "        n += float3(dot(uVPSkinMatrices[k].xyz, i.aNormal), dot(uVPSkinMatrices[k + "
                     "1].xyz, i.aNormal), dot(uVPSkinMatrices[k + 2].xyz, i.aNormal)) * w;\n";
            s += "    }\n";
        }
    }
    // From here on the position is the blended one, so the clip position, the shadow coordinates
    // and the eye position all describe the same skinned point.
    s += "    o.vPosition = Rows(uVPModelViewProjRow[0], uVPModelViewProjRow[1], uVPModelViewProjRow[2], "
         "uVPModelViewProjRow[3], p);\n";
    // Rows are interleaved by map, as in the ocean text: map 2 takes entries 2, 6, 10 and 14.
    // These subscripts are worked out here and appear as plain numbers in the text.
    for (uint32_t m = 0; m < r.iMaps; ++m) {
        std::string const u = std::to_string(m);
        s += "    o.vShadow" + u + " = Rows(uVPTexGenRow[" + u + "], uVPTexGenRow[" + std::to_string(4 + m) +
             "], uVPTexGenRow[" + std::to_string(8 + m) + "], uVPTexGenRow[" + std::to_string(12 + m) +
             "], p);\n";
    }
    // All four rows are sent although the distance needs only z, since the output is a float4 and
    // has to be written whole.
    s += "    o.vEyePos = Rows(uVPModelViewRow[0], uVPModelViewRow[1], uVPModelViewRow[2], "
         "uVPModelViewRow[3], "
         "p);\n";
    // The normal uses its own three rows at c4, not the model-view rows, which would tilt it under
    // uneven scaling.
    if (r.bNormal)
        s += "    o.vEyeNormal = float3(dot(uVPModelViewITRow[0].xyz, n), dot(uVPModelViewITRow[1].xyz, n), "
             "dot(uVPModelViewITRow[2].xyz, n));\n";
    s += "    return o;\n}\n";
    return s;
}

// Expects 10 to 49, which the HLSL lookup checks before calling; other numbers would index outside
// the table. The pointer stays valid because the strings are not modified once built.
char const *SpecialVPShadowReceiverHLSL(uint32_t number)
{
    // The first call builds all 40 texts at once, whichever number is asked for, and later calls
    // only index the table. Initialisation of a local static is guarded by the language, so
    // threads that arrive together wait for one build. The const array keeps its strings from
    // being reallocated, which would invalidate pointers already handed out.
    static std::array<std::string, 40> const texts = [] {
        std::array<std::string, 40> all;
        // The table is shifted by 10, the same shift the return below applies. The array size must
        // match the range: 49 - 10 + 1 = 40.
        for (uint32_t n = 10; n <= 49; ++n)
            all[n - 10] = SpecialVPShadowReceiverText(SpecialVPShadowReceiverOf(n));
        return all;
    }();
    return texts[number - 10].c_str();
}

} // namespace

// Returns a pointer to a constant or to an empty string, not null, so a caller tests the first
// character to see whether a program exists.
char const *GFXDevice::GenSpecialVertexProgramString_ARBVP(uint64_t id)
{
    // Tested on the 64-bit value, before the cast in the switch could cut off the upper half.
    if (id > kSpecialVPLastNumber)
        return "";
    switch (uint32_t(id)) {
    case 0:
        // The vertex position plus custom 0.x is wrapped into -pi to pi before it enters two
        // polynomials whose coefficients come from customs 1 and 2 and which fit only near zero: 4
        // becomes about -2.283, which is 4 - 2 pi. The sway is multiplied by the v coordinate, so
        // vertices with v = 0 stay in place, and by custom 0.y, then added equally to x, y and z.
        return kSpecialVPArbGrass;
    case 1:
        return kSpecialVPArbBlurU;
    case 2:
        return kSpecialVPArbBlurV;
    case 3:
        return kSpecialVPArbOcean;
    case 4:
        return kSpecialVPArbOceanDepth;
    case 5:
        return kSpecialVPArbColoredTextured;
    case 6:
        return kSpecialVPArbSoftParticles;
    case 7:
        return kSpecialVPArbEmissiveOneCoord;
    case 8:
        return kSpecialVPArbEmissiveTwoCoords;
    case 9:
        return kSpecialVPArbPositionOnly;
    // The HLSL lookup gives these two numbers different precisions; ARB has no half type to tell
    // them apart.
    case 53:
    case 58:
        return kSpecialVPArbOneCoord;
    case 54:
        return kSpecialVPArbFXAA;
    case 55:
        return kSpecialVPArbAmbientOcclusion;
    case 59:
        return kSpecialVPArbEmissive;
    case 60:
        return kSpecialVPArbFourTaps;
    case 61:
        return kSpecialVPArbFourTapsAndCentre;
    // Covers 10 to 52, 56 and 57. The shadow receivers among them exist in HLSL only.
    default:
        return "";
    }
}

// Same contract as the ARB lookup, with more numbers filled: the receivers at 10 to 49 and the
// vertex-coloured text at 52.
char const *GFXDevice::GenSpecialVertexProgramString_HLSL(uint64_t id)
{
    if (id > kSpecialVPLastNumber)
        return "";
    uint32_t const number = uint32_t(id);
    // Handled ahead of the switch, since these texts come from the generated table. Both bounds
    // are needed, as the table has no check of its own; 50 and 51 fall through to the default.
    if (number >= 10 && number <= 49)
        return SpecialVPShadowReceiverHLSL(number);
    switch (number) {
    case 0:
        return kSpecialVPHlslGrass;
    case 1:
        return kSpecialVPHlslBlurU;
    case 2:
        return kSpecialVPHlslBlurV;
    case 3:
        return kSpecialVPHlslOcean;
    case 4:
        return kSpecialVPHlslOceanDepth;
    case 5:
        return kSpecialVPHlslColoredTextured;
    case 6:
        return kSpecialVPHlslSoftParticles;
    case 7:
        return kSpecialVPHlslEmissiveOneCoord;
    case 8:
        return kSpecialVPHlslEmissiveTwoCoords;
    case 9:
        return kSpecialVPHlslPositionOnly;
    // Has no ARB counterpart; the other lookup returns an empty string for this number.
    case 52:
        return kSpecialVPHlslVertexColored;
    case 53:
        return kSpecialVPHlslOneCoordHalf;
    case 54:
        return kSpecialVPHlslFXAA;
    case 55:
        return kSpecialVPHlslAmbientOcclusion;
    case 58:
        return kSpecialVPHlslOneCoord;
    case 59:
        return kSpecialVPHlslEmissive;
    case 60:
        return kSpecialVPHlslFourTaps;
    case 61:
        return kSpecialVPHlslFourTapsAndCentre;
    // Reached by 50, 51, 56 and 57, the only numbers up to the limit without an HLSL text.
    default:
        return "";
    }
}

} // namespace Tovarin::EngineCore

#undef SPECIALVP_ARB_MVP
#undef SPECIALVP_ARB_CLIP
#undef SPECIALVP_ARB_CLIP_TEMP
#undef SPECIALVP_ARB_POSITION_UV
#undef SPECIALVP_HLSL_HEADER
#undef SPECIALVP_ARB_BLUR
#undef SPECIALVP_ARB_OCEAN
#undef SPECIALVP_ARB_FOUR_TAPS
#undef SPECIALVP_HLSL_BLUR
#undef SPECIALVP_HLSL_ALONG_U
#undef SPECIALVP_HLSL_ALONG_V
#undef SPECIALVP_HLSL_OCEAN
#undef SPECIALVP_HLSL_SCREEN_CODE
#undef SPECIALVP_HLSL_COLORED
#undef SPECIALVP_HLSL_EMISSIVE
#undef SPECIALVP_HLSL_FOUR_TAPS_OUTPUTS
#undef SPECIALVP_HLSL_FOUR_TAPS_CODE
