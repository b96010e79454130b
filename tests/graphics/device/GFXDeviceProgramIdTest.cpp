/*
 * Checks how generic program configurations become 64-bit identifiers, and how identifiers become
 * program text. The first tests pack configuration bytes into identifiers and unpack them again,
 * both for hand-computed values and for sampled configurations, and check that the field tables
 * tile the low bits without overlap. The later tests feed identifiers straight to a GFXDevice's
 * text generators and compare the result line by line, as a whole, or through an HLSL front end.
 * Tests that need a device build their own and set its capabilities before asking for identifiers
 * or text, because both depend on them.
 */
#include "HLSLCompileTestSupport.h"
#include "ProgramTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Tovarin::EngineCore::DeviceTest {
namespace {

// One configuration byte to set: its index first, then its value. The case tables rely on this
// order in their brace lists, so {5, 3} sets byte 5 to 3.
struct ByteValue
{
    uint32_t iByte;
    uint8_t iValue;
};

// Starts from a default configuration and writes the listed bytes in order, so a repeated index
// keeps its last value. The index goes to the configuration as it is, without a range check here.
GFXVPUConfig VertexConfig(std::vector<ByteValue> const &bytes)
{
    GFXVPUConfig c;
    for (ByteValue const &b : bytes)
        c[b.iByte] = b.iValue;
    return c;
}

// Presets no byte, so a case that wants byte 6 set must list it, as the cases with identifier 257
// do.
GFXFPUConfig FragmentConfig(std::vector<ByteValue> const &bytes)
{
    GFXFPUConfig c;
    for (ByteValue const &b : bytes)
        c[b.iByte] = b.iValue;
    return c;
}

TEST(GenericProgramIdentifiers, PackTheConfigurationBytesIntoTheirBits)
{
    // Pairs a list of bytes with the identifier worked out by hand, once for the vertex and once
    // for the fragment layout. The two halves of a case are independent of each other.
    struct Case
    {
        char const *sName;
        std::vector<ByteValue> aVertex;
        uint64_t iVertexId;
        std::vector<ByteValue> aFragment;
        uint64_t iFragmentId;
    };
    // In the second case fragment bytes 0 = 2, 1 = 3, 5 = 1 and 6 = 1 give 2 << 32, 3 << 35, bit 0
    // and bit 8, together 0x1A00000101. Fields at bit 32 or above need the uint64_t cast before
    // the shift, since shifting a 32-bit value that far is undefined.
    Case const cases[] = {
        {"base texture only", {}, 0, {{5, 1}, {6, 1}}, 257},
        {"per-pixel, 2 directional and 3 point lights",
         {{8, 1}},
         0x100,
         {{0, 2}, {1, 3}, {5, 1}, {6, 1}},
         (uint64_t(2) << 32) | (uint64_t(3) << 35) | 257},
        {"vertex fields at the top of the layout",
         {{18, 1}, {3, 2}, {4, 1}, {5, 3}},
         (uint64_t(1) << 31) | (uint64_t(2) << 32) | (uint64_t(1) << 34) | (uint64_t(3) << 36),
         {{9, 1}, {26, 1}, {27, 1}, {40, 1}},
         (uint64_t(1) << 30) | (uint64_t(1) << 31) | (uint64_t(1) << 7) | (uint64_t(1) << 51)},
        {"texture units",
         {{20, 1}, {28, 1}, {23, 3}, {31, 1}},
         (1u << 9) | (1u << 11) | (3u << 18) | (1u << 20),
         {{2, 15}, {4, 15}},
         (uint64_t(15) << 39) | (uint64_t(15) << 47)},
    };
    GFXDevice device;
    // Both capabilities must be on before the loop, because the device returns identifier 0 for a
    // program kind it does not have.
    device.GetCaps().vertexPrograms = 1;
    device.GetCaps().fragmentPrograms = 1;
    for (Case const &c : cases) {
        GFXVPUConfig const vertex = VertexConfig(c.aVertex);
        GFXFPUConfig const fragment = FragmentConfig(c.aFragment);
        EXPECT_EQ(device.GetGenericVertexProgramID(vertex), c.iVertexId) << c.sName;
        EXPECT_EQ(device.GetGenericFragmentProgramID(fragment), c.iFragmentId) << c.sName;
        // And back: each field reads the byte it was given.
        GFXVPUConfig const v = GFXGenericProgramID::UnpackVertex(c.iVertexId);
        // Unpacking starts from the expected identifier, not from the one just computed, so
        // matching mistakes in packing and unpacking cannot cancel each other out.
        GFXFPUConfig const f = GFXGenericProgramID::UnpackFragment(c.iFragmentId);
        // Looks only at the bytes the case lists; bytes that should have stayed unset are covered
        // by the comparison of the whole identifier above.
        for (ByteValue const &b : c.aVertex)
            EXPECT_EQ(v[b.iByte], b.iValue) << c.sName << ", vertex byte " << b.iByte;
        for (ByteValue const &b : c.aFragment)
            EXPECT_EQ(f[b.iByte], b.iValue) << c.sName << ", fragment byte " << b.iByte;
    }
    // Bits 32-34 and 35-38 of the per-pixel case hold the light counts.
    EXPECT_EQ((cases[1].iFragmentId >> 32) & 7u, 2u);
    EXPECT_EQ((cases[1].iFragmentId >> 35) & 15u, 3u);

    // Without the program kind the identifier is 0, whatever the configuration.
    device.GetCaps().vertexPrograms = 0;
    device.GetCaps().fragmentPrograms = 0;
    // The third case serves here because both its identifiers are nonzero when the capabilities
    // are on, so a 0 can only come from the missing capability.
    EXPECT_EQ(device.GetGenericVertexProgramID(VertexConfig(cases[2].aVertex)), 0u);
    EXPECT_EQ(device.GetGenericFragmentProgramID(FragmentConfig(cases[2].aFragment)), 0u);
}

TEST(GenericProgramIdentifiers, UnpackingAPackedConfigurationGivesItBack)
{
    // The constant seed makes each run draw the same configurations, so the sample number in a
    // failure message can be reproduced.
    ProgramIdSampler sample(7);
    for (int i = 0; i < 500; ++i) {
        GFXVPUConfig const v = sample.Vertex();
        GFXFPUConfig const f = sample.Fragment();
        GFXVPUConfig const v2 = GFXGenericProgramID::UnpackVertex(GFXGenericProgramID::PackVertex(v));
        GFXFPUConfig const f2 = GFXGenericProgramID::UnpackFragment(GFXGenericProgramID::PackFragment(f));
        // Compares only the bytes named in the field table, as these are the ones an identifier
        // has bits for. ASSERT ends the test at the first mismatch instead of repeating it over
        // the remaining samples.
        for (GFXProgramIDField const &field : GFXGenericProgramID::aVertexFields)
            ASSERT_EQ(v2[field.iByte], v[field.iByte])
                << "vertex byte " << int(field.iByte) << ", sample " << i;
        for (GFXProgramIDField const &field : GFXGenericProgramID::aFragmentFields)
            ASSERT_EQ(f2[field.iByte], f[field.iByte])
                << "fragment byte " << int(field.iByte) << ", sample " << i;
    }
    // No two fields share a bit.
    uint64_t vertexBits = 0, fragmentBits = 0;
    for (GFXProgramIDField const &field : GFXGenericProgramID::aVertexFields) {
        // A field's mask is iWidth ones moved up to iShift: width 3 at shift 32 gives 7 << 32. The
        // 64-bit one keeps fields above bit 31 intact.
        uint64_t const mask = ((uint64_t(1) << field.iWidth) - 1) << field.iShift;
        EXPECT_EQ(vertexBits & mask, 0u) << "vertex byte " << int(field.iByte);
        vertexBits |= mask;
    }
    for (GFXProgramIDField const &field : GFXGenericProgramID::aFragmentFields) {
        uint64_t const mask = ((uint64_t(1) << field.iWidth) - 1) << field.iShift;
        EXPECT_EQ(fragmentBits & mask, 0u) << "fragment byte " << int(field.iByte);
        fragmentBits |= mask;
    }
    // With no overlap, this equality also rules out gaps: the vertex fields fill bits 0 to 37
    // exactly, and the fragment fields bits 0 to 51. A new or widened field changes these totals.
    EXPECT_EQ(vertexBits, (uint64_t(1) << 38) - 1);
    EXPECT_EQ(fragmentBits, (uint64_t(1) << 52) - 1);
}

// ---------------------------------------------------------------------------
// Program text

struct TextCase
{
    char const *sName;
    bool bFragment;
    uint64_t iId;
    // Passed unchanged to the generator; the same identifier can yield different statements under
    // different options.
    uint32_t iOptions;
    // Becomes the device's maxTextureUnits, which limits the texture coordinates a vertex program
    // writes.
    uint32_t iUnits;
    // Complete lines without their newline, spacing included, as HasLine matches them. Entries in
    // aAbsent must be spelled just as the generator would write them, or their check proves
    // nothing.
    std::vector<char const *> aPresent;
    std::vector<char const *> aAbsent;
};

// Matches a whole line, not a substring: the line must end in a newline and either open the text
// or follow another newline. Thus "END" is not found inside a longer statement, and the program
// header on the first line is still found.
bool HasLine(std::string const &text, char const *line)
{
    std::string const wanted = std::string(line) + "\n";
    return text.rfind(wanted, 0) == 0 || text.find("\n" + wanted) != std::string::npos;
}

TEST(GenericProgramText, EachFeatureWritesItsStatements)
{
    // Vertex identifiers with a single feature set, so that the expected statements can be traced
    // to that feature alone. The skin weight count sits in the lowest bits, hence the plain values
    // 1 and 2.
    uint64_t const mode0Matrix = (1u << 11);
    uint64_t const oneWeight = 1, twoWeights = 2;
    uint64_t const tangents = 1u << 21, eyeNormal = 1u << 29;
    // Several cases repeat an identifier and vary only the options: (1u << 30) | 1u gives no KIL
    // with options 0, a KIL with 0x40, and DSC in place of KIL with 0x41. The palette range 2..193
    // is 192 parameters, three rows for each of 64 matrices.
    TextCase const cases[] = {
        {"vertex 0, OpenGL options",
         false,
         0,
         0x100,
         8,
         {"!!ARBvp1.0", "MOV vColor, uVPEmissive;", "MOV vColor.w, uVPConstant0.z;",
          "MOV vTexCoord0, aTexCoord0;", "MOV vTexCoord3, aTexCoord0;", "MOV result.position, rTmp1;", "END"},
         {"OUTPUT vTexCoord4 = result.texcoord[4];", "ADDRESS  a0;"}},
        {"vertex 0, two units, no options",
         false,
         0,
         0,
         2,
         {"MOV vTexCoord0.xy, aTexCoord0;", "MOV vTexCoord1.xy, aTexCoord0;"},
         {"OUTPUT vTexCoord2 = result.texcoord[2];"}},
        {"one skin weight applies its matrix unweighted",
         false,
         oneWeight,
         0x100,
         4,
         {"ARL a0.x, rTmp1.x;", "DP4 rObjPos.x, aPosition, uVPSkinMatrices[a0.x];",
          "PARAM uVPSkinMatrices[] = { program.local[2..193] };"},
         {"MUL rObjPos.xyz, rObjPos, aWeight.x;"}},
        {"two skin weights",
         false,
         twoWeights,
         0x100,
         4,
         {"MUL rObjPos.xyz, rObjPos, aWeight.x;", "ARL a0.x, rTmp1.y;",
          "MAD rObjPos.xyz, rTmp3, aWeight.y, rObjPos;"},
         {}},
        {"texture matrix on (s, t, 0, 1)",
         false,
         mode0Matrix,
         0x200,
         1,
         {"MOV rTmp1, uVPConstant0.wwwz;", "MOV rTmp1.xy, aTexCoord0;",
          "DP4 vTexCoord0.x, rTmp1, uVPTexMod0Row0;", "DP4 vTexCoord0.y, rTmp1, uVPTexMod0Row1;"},
         {}},
        {"tangent space normal uses the model-view rows",
         false,
         tangents,
         0x100,
         4,
         {"DP3 vNormal.x, rTmp4, uVPModelViewRow0;", "MOV vTangent.w, aTangent.w;"},
         {"MOV vNormal, rTmp3;"}},
        {"eye-space normal output is the normalised normal",
         false,
         eyeNormal,
         0x100,
         4,
         {"DP3 rTmp3.x, rTmp4, uVPModelViewITRow0;", "RSQ rTmp3.w, rTmp3.w;", "MOV vNormal, rTmp3;"},
         {}},
        {"fragment 0",
         true,
         0,
         0,
         4,
         {"!!ARBfp1.0", "MOV rOut0, uFPConstant1.w;", "MUL rOut0.w, rOut0.w, uFPAlphaParams.w;",
          "MUL rOut0.xyz, rOut0, uFPConstant1.x;", "MOV result.color, rOut0;", "END"},
         {"TEMP rBaseUV;"}},
        {"light map moves the base map to unit 1",
         true,
         (1u << 21) | 1u | 0x100,
         0,
         4,
         {"TEX  rLightMap, fragment.texcoord[0], texture[0], 2D;", "MOV rBaseUV, fragment.texcoord[1];",
          "TEX  rOut0, rBaseUV, texture[1], 2D;"},
         {}},
        {"alpha test is left to the fixed pipeline on OpenGL",
         true,
         (1u << 30) | 1u,
         0,
         4,
         {},
         {"KIL  rTmpAT.w;"}},
        {"alpha test in the program", true, (1u << 30) | 1u, 0x40, 4, {"KIL  rTmpAT.w;"}, {}},
        {"alpha test by DSC",
         true,
         (1u << 30) | 1u,
         0x41,
         4,
         {"DSC rOut0.w, uFPAlphaParams.x;"},
         {"KIL  rTmpAT.w;"}},
        {"two targets with packed depth still write the colour",
         true,
         (1u << 11) | (1u << 12) | 1u,
         0,
         4,
         {"MOV result.color, rOut0;"},
         {}},
        {"explicit fog", true, (1u << 9) | 1u, 0x20, 4, {"EX2 rTmp0.x, -rTmp0.x;"}, {"OPTION ARB_fog_exp;"}},
        {"fog by the fixed pipeline",
         true,
         (1u << 9) | 1u,
         0,
         4,
         {"OPTION ARB_fog_exp;"},
         {"EX2 rTmp0.x, -rTmp0.x;"}},
    };
    for (TextCase const &c : cases) {
        // A fresh device for each case keeps one case's limits from reaching the next.
        GFXDevice device;
        device.GetCaps().maxTextureUnits = c.iUnits;
        // Enough locals for the full skin palette; a smaller budget would shorten the range the
        // one-weight case expects.
        device.GetCaps().maxVertexProgramLocalParameters = 256;
        std::string const text = c.bFragment
                                     ? device.GenGenericFragmentProgramString_ARBFP(c.iId, c.iOptions)
                                     : device.GenGenericVertexProgramString_ARBVP(c.iId, nullptr, c.iOptions);
        for (char const *line : c.aPresent)
            EXPECT_TRUE(HasLine(text, line)) << c.sName << ": no line \"" << line << "\" in\n" << text;
        for (char const *line : c.aAbsent)
            EXPECT_FALSE(HasLine(text, line)) << c.sName << ": unexpected line \"" << line << "\" in\n"
                                              << text;
    }
}

TEST(GenericProgramText, EffectModesAboveTenReadAsModeZero)
{
    GFXDevice device;
    device.GetCaps().maxTextureUnits = 4;
    // Whole texts are compared, so the generator must not write the identifier into the text. 11
    // is the first mode past the range and 63 sets all six low bits, while 0x100 stays the same
    // throughout.
    std::string const mode0 = device.GenGenericFragmentProgramString_ARBFP(0x100, 0);
    EXPECT_EQ(std::string(device.GenGenericFragmentProgramString_ARBFP(0x100 | 11, 0)), mode0);
    EXPECT_EQ(std::string(device.GenGenericFragmentProgramString_ARBFP(0x100 | 63, 0)), mode0);
}

TEST(GenericProgramText, SkinPaletteTakesWhatTheParameterBudgetLeaves)
{
    struct Case
    {
        uint32_t iLocals;
        uint16_t iMatrices;
    };
    // One weight, nothing else: the budget loses 5 (projection, constant)
    // and 1 (emissive).
    Case const cases[] = {{256, 64}, {96, 30}, {9, 1}, {8, 0}, {0, 0}};
    // After the 6 reserved locals each matrix takes three: 96 leaves 90, so 30 matrices; 9 leaves
    // 3, so one; 8 leaves 2, too few for any. 256 would leave room for 83, but the palette stops
    // at 64. With 0 locals the subtraction must not wrap around to a large count.
    for (Case const &c : cases) {
        GFXDevice device;
        device.GetCaps().maxTextureUnits = 1;
        device.GetCaps().maxVertexProgramLocalParameters = c.iLocals;
        // No case expects 99, so a generator that leaves the count unwritten is noticed.
        uint16_t matrices = 99;
        std::string const text = device.GenGenericVertexProgramString_ARBVP(1, &matrices, 0x100);
        EXPECT_EQ(matrices, c.iMatrices) << c.iLocals << " locals";
        // The palette is declared exactly when at least one matrix fits.
        EXPECT_EQ(text.find("PARAM uVPSkinMatrices[]") != std::string::npos, c.iMatrices > 0) << c.iLocals;
    }
    GFXDevice device;
    uint16_t matrices = 99;
    // Identifier 0 has no skin weights, and the count must still be written, as 0.
    device.GenGenericVertexProgramString_ARBVP(0, &matrices, 0x100);
    EXPECT_EQ(matrices, 0u);
}

// The fixed Direct3D texts are checked by the HLSL front end of
// glslangValidator (the Direct3D compiler is not on this system).
TEST(GenericProgramText, FixedDirect3DFragmentProgramsCompileAsHLSL)
{
    // Three pairs differ only in bit 30, the bit the alpha test cases set: 0x100108, 0x100109 and
    // 0x100309, each with and without 0x40000000.
    uint64_t const fixed[] = {0x100,    0x20100,    0x1100,   0x100108,   0x40100108,
                              0x100109, 0x40100109, 0x100309, 0x40100309, 0x40001101};
    GFXDevice device;
    DeviceTest::HLSLTexts texts;
    for (uint64_t id : fixed) {
        std::string const text = device.GenGenericFragmentProgramString_HLSL(id);
        ASSERT_FALSE(text.empty()) << std::hex << id;
        // The label carries the identifier in decimal, so 0x100 appears as frag_256. Texts are
        // gathered first and then compiled in one call.
        texts.push_back({"frag_" + std::to_string(id), text});
    }
    EXPECT_EQ(DeviceTest::HLSLTextsThatDoNotCompile(texts, "generic_hlsl"), "");

    // Every other identifier goes through the ARB text, also one whose low
    // word is listed but whose high word is not 0.
    for (uint64_t id : {uint64_t(0), uint64_t(0x101), (uint64_t(1) << 32) | 0x100})
        EXPECT_STREQ(device.GenGenericFragmentProgramString_HLSL(id), "") << std::hex << id;
    EXPECT_STREQ(device.GenGenericVertexProgramString_HLSL(0), "");
}

} // namespace
} // namespace Tovarin::EngineCore::DeviceTest
