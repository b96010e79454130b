/*
 * Checks the shader texts that GFXDevice hands out for its numbered special vertex and fragment
 * programs, in ARB assembly and in HLSL. Most tests follow one path: create a GFXDevice, fill its
 * capabilities by hand, ask for the text of an identifier and search the returned string. An
 * identifier carries the program number in its low bits and, for fragment programs, two variant
 * bits from bit 16 up. Two kinds of refusal are kept apart: an empty string where an identifier
 * has no text, and null where the capabilities are too low for it. Apart from one failing creation
 * and the HLSL compile run at the end, nothing here goes beyond string comparison, so no window or
 * GL context is needed.
 */
#include "DeviceTestSupport.h"
#include "HLSLCompileTestSupport.h"
#include "graphics/device/GFXDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace Tovarin::EngineCore::DeviceTest {
namespace {

// Finding this statement in an HLSL text is what marks it as a placeholder; a change to the
// placeholder's wording or spacing has to be repeated here, or such texts would count as real
// ones.
constexpr char const *kSpecialTestMagenta = "return float4(1.0, 0.0, 1.0, 1.0);";

// A device with every capability the special texts can ask for.
void SpecialTestFullCaps(GFXDevice &device)
{
    // GetCaps returns a reference, so these writes change the device itself. The values must stay
    // above the limits that single tests lower again, for example 64 texture instructions against
    // the 35 that the largest ambient-occlusion program needs.
    GFXDeviceCaps &caps = device.GetCaps();
    caps.rectangleTextures = 1;
    caps.volumeTextures = 1;
    caps.maxFragmentProgramAluInstructions = 1024;
    caps.maxFragmentProgramTexInstructions = 64;
    caps.apiVersion = 21;
}

// Building a std::string from null is undefined, so null becomes a visible marker. The marker is
// not empty, so a caller that tests only for emptiness would take it for a text.
std::string SpecialTestText(char const *text) { return text == nullptr ? "<null>" : text; }

// Which special vertex identifiers have a text in each language.
TEST(SpecialProgramText, VertexIdentifiersHaveTheirTextsInEachLanguage)
{
    // Identifiers 50, 51, 56 and 57 are in neither set. HLSL has everything ARB has, plus 10 to 49
    // and 52.
    std::set<uint32_t> arb = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 53, 54, 55, 58, 59, 60, 61};
    std::set<uint32_t> hlsl = arb;
    for (uint32_t id = 10; id <= 49; ++id)
        hlsl.insert(id);
    hlsl.insert(52);
    GFXDevice device;
    // Running on to 70 also covers identifiers past 61, the last one with a text.
    for (uint32_t id = 0; id <= 70; ++id) {
        std::string const a = SpecialTestText(device.GenSpecialVertexProgramString_ARBVP(id));
        std::string const h = SpecialTestText(device.GenSpecialVertexProgramString_HLSL(id));
        EXPECT_EQ(!a.empty(), arb.count(id) == 1) << "ARB, id " << id << ": " << a;
        EXPECT_EQ(!h.empty(), hlsl.count(id) == 1) << "HLSL, id " << id;
        if (!a.empty()) {
            // With a start position of 0, rfind can match only at the beginning, which makes this
            // a prefix test.
            EXPECT_EQ(a.rfind("!!ARBvp1.0\n", 0), 0u) << id;
        }
    }
    struct Case
    {
        uint64_t iId;
        char const *sWhy;
    };
    // Two of these hide a valid number in their low bits: cutting the first to 32 bits would give
    // 1, and masking the last to 16 bits would give 5, both of which have texts. The whole 64-bit
    // identifier must therefore be examined.
    Case const none[] = {{(uint64_t(1) << 32) | 1, "high word 1"},
                         {62, "above 61"},
                         {56, "no program"},
                         {57, "no program"},
                         {uint64_t(0x10000) | 5, "variant bits"}};
    for (Case const &c : none) {
        EXPECT_STREQ(device.GenSpecialVertexProgramString_ARBVP(c.iId), "") << c.sWhy;
        EXPECT_STREQ(device.GenSpecialVertexProgramString_HLSL(c.iId), "") << c.sWhy;
    }
    EXPECT_STREQ(device.GenSpecialVertexProgramString_ARBVP(53),
                 device.GenSpecialVertexProgramString_ARBVP(58));
    // 53 and 58 share one ARB text but not their HLSL, where only 53 uses half2.
    std::string const h53 = device.GenSpecialVertexProgramString_HLSL(53);
    std::string const h58 = device.GenSpecialVertexProgramString_HLSL(58);
    EXPECT_NE(h53.find("half2"), std::string::npos);
    EXPECT_EQ(h58.find("half2"), std::string::npos);
}

// The shadow receivers' layout: maps, normal and bones from the number.
TEST(SpecialProgramText, ShadowReceiverVertexProgramsFollowTheirLayout)
{
    struct Case
    {
        uint32_t iId;
        uint32_t iMaps;
        bool bNormal;
        uint32_t iBones;
    };
    // Without bones the number is 10 + 2 * (maps - 1) + normal, so 17 is four maps with a normal.
    // With bones it is 18 + 8 * (maps - 1) + 4 * normal + (bones - 1): 41 = 18 + 16 + 4 + 3 gives
    // three maps, a normal and four bones.
    Case const cases[] = {{10, 1, false, 0}, {11, 1, true, 0},  {16, 4, false, 0}, {17, 4, true, 0},
                          {18, 1, false, 1}, {21, 1, false, 4}, {22, 1, true, 1},  {26, 2, false, 1},
                          {41, 3, true, 4},  {42, 4, false, 1}, {49, 4, true, 4}};
    GFXDevice device;
    for (Case const &c : cases) {
        std::string const text = device.GenSpecialVertexProgramString_HLSL(c.iId);
        // All four possible maps are tried, so a map too many fails just as a missing one does.
        for (uint32_t m = 0; m < 4; ++m)
            EXPECT_EQ(text.find("vShadow" + std::to_string(m) + " : TEXCOORD" + std::to_string(m)) !=
                          std::string::npos,
                      m < c.iMaps)
                << c.iId << " map " << m;
        // The eye position takes the first coordinate set after the maps and the normal the one
        // after that. For 41 the maps use TEXCOORD0 to 2, the position 3 and the normal 4.
        EXPECT_NE(text.find("vEyePos : TEXCOORD" + std::to_string(c.iMaps)), std::string::npos) << c.iId;
        EXPECT_EQ(text.find("vEyeNormal : TEXCOORD" + std::to_string(c.iMaps + 1)) != std::string::npos,
                  c.bNormal)
            << c.iId;
        // Bones fill the matrix slots in the order x, y, z, w. In the character set w comes before
        // x, so slot - 'x' would be -1 for it and wrap to a huge unsigned value; hence the
        // separate case giving 3.
        for (char slot : std::string("xyzw"))
            EXPECT_EQ(text.find(std::string("i.aMatrix.") + slot) != std::string::npos,
                      uint32_t(slot == 'w' ? 3 : slot - 'x') < c.iBones)
                << c.iId << " bone slot " << slot;
        EXPECT_STREQ(device.GenSpecialVertexProgramString_ARBVP(c.iId), "") << c.iId;
    }
}

// A special vertex program that failed to compile (here: no GL context to
// compile on) is remembered, and asking again fails at once instead of
// reporting the remembered failure as a program.
TEST(SpecialProgramText, AFailedSpecialVertexProgramStaysFailed)
{
    GFXDevice device;
    // The device is never initialised in this test, so the capability has to be switched on by
    // hand.
    device.GetCaps().vertexPrograms = 1;
    // The second pass meets the state left by the first; a stored failure mistaken for a finished
    // program would make it return true.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(device.CreateSpecialVertexProgram_GL(5, nullptr)) << "attempt " << attempt;
        EXPECT_EQ(device.GetSpecialVertexProgramDeviceID(5), GFXDevice::kProgramFailed)
            << "attempt " << attempt;
    }
    // An identifier without text is not created and not remembered.
    EXPECT_FALSE(device.CreateSpecialVertexProgram_GL(52, nullptr));
    // 52 has an HLSL text but no ARB one, and its slot stays 0 rather than kProgramFailed.
    EXPECT_EQ(device.GetSpecialVertexProgramDeviceID(52), 0u);
}

// What each special fragment number offers: the ARB variants with a text
// (bit k for the variant bits k << 16) and the HLSL form ('H' text, 'P'
// the magenta placeholder, '-' none).
struct SpecialFPRow
{
    // Both ends are inclusive.
    uint32_t iFirst, iLast;
    // For example, 3 means the bare number and 0x10000, 2 means 0x10000 alone, 8 means 0x30000
    // alone and 15 means all four.
    uint8_t iArbVariants;
    // Describes the bare number only; identifiers with variant bits are expected to have no HLSL
    // text.
    char cHlsl;
};

// Rows must stay in ascending order without gaps or overlaps, since the test walks them as one run
// from 0 to 101. A new program number needs a row here and a new end value in that test.
constexpr SpecialFPRow kSpecialFPRows[] = {
    {0, 3, 3, 'H'},   {4, 5, 3, '-'},    {6, 7, 3, 'H'},    {8, 9, 15, 'H'},    {10, 10, 8, 'H'},
    {11, 11, 3, 'H'}, {12, 12, 15, 'H'}, {13, 13, 1, 'H'},  {14, 14, 1, 'P'},   {15, 15, 1, 'H'},
    {16, 17, 0, 'H'}, {18, 18, 1, 'H'},  {19, 20, 0, 'H'},  {21, 24, 1, 'H'},   {25, 25, 1, 'P'},
    {26, 26, 1, 'H'}, {27, 28, 0, 'H'},  {29, 29, 1, 'H'},  {30, 31, 0, 'H'},   {32, 34, 1, 'H'},
    {35, 35, 2, 'P'}, {36, 36, 0, '-'},  {37, 37, 2, 'H'},  {38, 39, 1, 'H'},   {40, 40, 3, 'H'},
    {41, 44, 1, 'H'}, {45, 45, 2, 'H'},  {46, 46, 0, 'H'},  {47, 50, 1, 'H'},   {51, 51, 0, 'H'},
    {52, 54, 0, '-'}, {55, 55, 3, 'H'},  {56, 56, 1, 'H'},  {57, 58, 3, 'H'},   {59, 59, 15, 'H'},
    {60, 61, 3, 'H'}, {62, 64, 2, 'H'},  {65, 65, 1, 'H'},  {66, 66, 3, 'H'},   {67, 72, 1, 'H'},
    {73, 75, 2, 'P'}, {76, 76, 3, '-'},  {77, 78, 3, 'H'},  {79, 79, 0, '-'},   {80, 80, 15, 'H'},
    {81, 86, 1, 'H'}, {87, 92, 1, 'H'},  {93, 94, 15, 'H'}, {95, 95, 3, 'H'},   {96, 96, 15, 'H'},
    {97, 97, 3, 'H'}, {98, 98, 1, 'H'},  {99, 99, 3, 'H'},  {100, 100, 0, 'H'}, {101, 101, 2, 'P'},
};

TEST(SpecialProgramText, FragmentNumbersHaveTheirTextsInEachLanguage)
{
    GFXDevice device;
    // With full capabilities a null cannot stand in for a text the table expects.
    SpecialTestFullCaps(device);
    uint32_t next = 0;
    for (SpecialFPRow const &row : kSpecialFPRows) {
        // Together with the check for 102 after the loop, this shows that each number from 0 to
        // 101 is covered exactly once.
        ASSERT_EQ(row.iFirst, next) << "the table leaves a gap";
        next = row.iLast + 1;
        for (uint32_t n = row.iFirst; n <= row.iLast; ++n) {
            for (uint32_t variant = 0; variant < 4; ++variant) {
                uint64_t const id = n | uint64_t(variant) << 16;
                std::string const arb = SpecialTestText(device.GenSpecialFragmentProgramString_ARBFP(id));
                // The shift binds tighter than the mask. Number 10 has the value 8, so 8 >>
                // variant & 1 is 1 for variant 3 only, which is identifier 0x3000A.
                bool const expected = (row.iArbVariants >> variant & 1) != 0;
                // The bare lens warp's lone END is checked below.
                if (id == 101)
                    continue;
                EXPECT_EQ(!arb.empty() && arb != "<null>", expected)
                    << "ARB 0x" << std::hex << id << ": " << arb.substr(0, 40);
                if (expected) {
                    EXPECT_EQ(arb.rfind("!!ARBfp1.0\n", 0), 0u) << std::hex << id;
                }
                if (variant != 0) {
                    EXPECT_STREQ(device.GenSpecialFragmentProgramString_HLSL(id), "") << std::hex << id;
                }
            }
            std::string const hlsl = device.GenSpecialFragmentProgramString_HLSL(n);
            // Emptiness is tested first; whatever is neither empty nor a placeholder counts as a
            // real text.
            char const kind = hlsl.empty()                                          ? '-'
                              : hlsl.find(kSpecialTestMagenta) != std::string::npos ? 'P'
                                                                                    : 'H';
            EXPECT_EQ(kind, row.cHlsl) << "HLSL of " << n;
        }
    }
    EXPECT_EQ(next, 102u);
    // One number past the end, one bit above the two variant bits, and a high word over the valid
    // number 60. None may be reduced to a number that has a text.
    for (uint64_t id : {uint64_t(102), uint64_t(0x40000), (uint64_t(1) << 32) | 60}) {
        EXPECT_STREQ(device.GenSpecialFragmentProgramString_ARBFP(id), "") << std::hex << id;
        EXPECT_STREQ(device.GenSpecialFragmentProgramString_HLSL(id), "") << std::hex << id;
    }
    // The bare lens warp is a lone END.
    EXPECT_STREQ(device.GenSpecialFragmentProgramString_ARBFP(101), "END");
}

// A text the device cannot run is null; the same identifier on a device
// that can gives the text.
TEST(SpecialProgramText, FragmentTextsNeedTheirCapabilities)
{
    struct Case
    {
        char const *sName;
        uint64_t iId;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // lowers a single capability.
        void (*Take)(GFXDeviceCaps &caps);
    };
    auto noRect = [](GFXDeviceCaps &c) { c.rectangleTextures = 0; };
    auto no3D = [](GFXDeviceCaps &c) { c.volumeTextures = 0; };
    auto fewAlu = [](GFXDeviceCaps &c) { c.maxFragmentProgramAluInstructions = 127; };
    auto fewTex = [](GFXDeviceCaps &c) { c.maxFragmentProgramTexInstructions = 15; };
    auto oldGL = [](GFXDeviceCaps &c) { c.apiVersion = 13; };
    auto tex8 = [](GFXDeviceCaps &c) { c.maxFragmentProgramTexInstructions = 8; };
    // The last two cases have no text in their bare form even on a full device, which answers with
    // an empty string. Null on the lesser device shows that the capability check comes before the
    // choice of variant.
    Case const cases[] = {
        {"blur, rectangle", 3 | 0x10000, noRect},
        {"saturation, both rectangles", 8 | 0x30000, noRect},
        {"velocity blur without rectangles", 10 | 0x30000, noRect},
        {"velocity blur with few ALU instructions", 10 | 0x30000, fewAlu},
        {"depth outline with old GL", 37 | 0x10000, oldGL},
        {"depth-aware blur with few texture instructions", 59, fewTex},
        {"FXAA with 8 texture instructions", 64 | 0x10000, tex8},
        {"colour grading without 3D textures", 77, no3D},
        {"two tables, rectangle, without 3D textures", 78 | 0x10000, no3D},
        {"four-map PCF with few ALU instructions", 22, fewAlu},
        {"four-map PCF with few texture instructions", 22, fewTex},
        {"four-map PCF with old GL", 22, oldGL},
        {"lit four-map PCF", 34, fewAlu},
        {"2D, rectangle", 40 | 0x10000, noRect},
        {"ambient occlusion with old GL", 35 | 0x10000, oldGL},
        {"depth outline, bare, below the limits", 37, fewAlu},
        {"ambient occlusion, bare, below the limits", 73, fewAlu},
    };
    for (Case const &c : cases) {
        // The full device is the control: it must not answer null, so a null from the second
        // device can only come from the capability taken away.
        GFXDevice able;
        SpecialTestFullCaps(able);
        char const *text = able.GenSpecialFragmentProgramString_ARBFP(c.iId);
        ASSERT_NE(text, nullptr) << c.sName;
        GFXDevice lacking;
        SpecialTestFullCaps(lacking);
        c.Take(lacking.GetCaps());
        EXPECT_EQ(lacking.GenSpecialFragmentProgramString_ARBFP(c.iId), nullptr) << c.sName;
    }
    // Rectangle variants marked as needing no check, and the ocean's and
    // soft particles' rectangle units, come without the capability.
    for (uint64_t id :
         {57u | 0x10000u, 58u | 0x10000u, 76u | 0x10000u, 80u | 0x30000u, 39u, 56u, 45u | 0x10000u}) {
        // Deliberately left without SpecialTestFullCaps, so the texts must come with the
        // capabilities of a newly constructed device.
        GFXDevice device;
        char const *text = device.GenSpecialFragmentProgramString_ARBFP(id);
        ASSERT_NE(text, nullptr) << std::hex << id;
        EXPECT_NE(std::string(text).find("RECT"), std::string::npos) << std::hex << id;
    }
}

TEST(SpecialProgramText, RectangleVariantsSampleTheirUnitsAsRectangles)
{
    struct Case
    {
        uint64_t iId;
        // Unused places are null and skipped by the loops below.
        char const *aPresent[3];
        char const *aAbsent[2];
    };
    // Bit 16 turns unit 0 into a rectangle and goes with the xyxy half of the parameter; bit 17
    // does the same for unit 1 with zwzw. So 8 | 0x20000 must sample unit 1 as RECT, keep unit 0
    // as 2D and not mention xyxy. Number 9 uses uFPCustom2 in place of uFPCustom1.
    Case const cases[] = {
        {8, {"texture[0], 2D", "texture[1], 2D", nullptr}, {"RECT", nullptr}},
        {8 | 0x10000, {"texture[0], RECT", "uFPCustom1.xyxy", "texture[1], 2D"}, {"zwzw", nullptr}},
        {8 | 0x20000, {"texture[1], RECT", "uFPCustom1.zwzw", "texture[0], 2D"}, {"xyxy", nullptr}},
        {8 | 0x30000, {"texture[0], RECT", "texture[1], RECT", "uFPCustom1.xyxy"}, {", 2D", nullptr}},
        {9 | 0x30000, {"uFPCustom2.xyxy", "uFPCustom2.zwzw", nullptr}, {", 2D", nullptr}},
        {3 | 0x10000, {"texture[0], RECT", nullptr, nullptr}, {", 2D", nullptr}},
        {60, {"texture[0], 2D", nullptr, nullptr}, {"RECT", "@"}},
    };
    GFXDevice device;
    SpecialTestFullCaps(device);
    for (Case const &c : cases) {
        std::string const text = device.GenSpecialFragmentProgramString_ARBFP(c.iId);
        for (char const *p : c.aPresent) {
            if (p != nullptr) {
                EXPECT_NE(text.find(p), std::string::npos) << std::hex << c.iId << " lacks " << p;
            }
        }
        for (char const *p : c.aAbsent) {
            if (p != nullptr) {
                EXPECT_EQ(text.find(p), std::string::npos) << std::hex << c.iId << " has " << p;
            }
        }
    }
}

TEST(SpecialProgramText, SharedAndPlaceholderTexts)
{
    GFXDevice device;
    SpecialTestFullCaps(device);
    auto arb = [&device](uint64_t id) {
        return SpecialTestText(device.GenSpecialFragmentProgramString_ARBFP(id));
    };
    auto hlsl = [&device](uint64_t id) {
        return std::string(device.GenSpecialFragmentProgramString_HLSL(id));
    };
    EXPECT_EQ(arb(44), arb(65));
    EXPECT_EQ(hlsl(44), hlsl(65));
    // 98 differs from 44 in HLSL only, where it adds the alpha clip.
    EXPECT_EQ(arb(98), arb(44));
    EXPECT_NE(hlsl(98), hlsl(44));
    EXPECT_NE(hlsl(98).find("clip(t0.a - uFPAlphaParams.x)"), std::string::npos);
    for (uint64_t n : {16u, 17u})
        EXPECT_EQ(hlsl(n), hlsl(15)) << n;
    for (uint64_t n : {19u, 20u})
        EXPECT_EQ(hlsl(n), hlsl(18)) << n;
    for (uint64_t n : {22u, 23u})
        EXPECT_EQ(hlsl(n), hlsl(21)) << n;
    for (uint64_t n : {27u, 28u})
        EXPECT_EQ(hlsl(n), hlsl(26)) << n;
    // The HLSL is shared although the ARB forms of 32, 33 and 34 differ: they read the light
    // direction from registers 4, 6 and 8.
    for (uint64_t n : {33u, 34u})
        EXPECT_EQ(hlsl(n), hlsl(32)) << n;
    // The mean programs take only the inputs their vertex programs write:
    // four for 95 and 97, five for 96.
    EXPECT_EQ(hlsl(95).find("TEXCOORD4"), std::string::npos);
    EXPECT_EQ(hlsl(97).find("TEXCOORD4"), std::string::npos);
    EXPECT_NE(hlsl(96).find("TEXCOORD4"), std::string::npos);
    // Every ARB shadow text asks for exponential fog.
    for (uint64_t n : {13u, 14u, 15u, 18u, 21u, 22u, 24u, 25u, 32u, 47u, 50u, 81u, 86u})
        EXPECT_NE(arb(n).find("OPTION ARB_fog_exp;"), std::string::npos) << n;
}

// Lit shadow receivers read the negated light direction from the register
// the shadow pass writes it to: right after the registers each form uses.
TEST(SpecialProgramText, LitShadowReceiversReadTheLightWhereThePassWritesIt)
{
    GFXDevice device;
    SpecialTestFullCaps(device);
    struct Case
    {
        uint64_t iId;
        int iRegister;
    };
    // The register depends on the program: 3, 5 or 7 in the first row, 4, 6 or 8 in the second.
    // The whole declaration is compared, so 33 must contain program.local[6] under exactly this
    // name and spacing.
    Case const cases[] = {{24, 3}, {82, 3}, {49, 5}, {85, 5}, {50, 7}, {86, 7},
                          {26, 4}, {29, 4}, {32, 4}, {33, 6}, {34, 8}};
    for (Case const &c : cases) {
        std::string const text = SpecialTestText(device.GenSpecialFragmentProgramString_ARBFP(c.iId));
        std::string const expected =
            "PARAM uFPLight0Dir = program.local[" + std::to_string(c.iRegister) + "];";
        EXPECT_NE(text.find(expected), std::string::npos) << c.iId;
    }
}

// The ambient-occlusion program is made for its sample count: one block
// per kernel entry, and no program when the texture instructions cannot
// hold the samples plus the three fixed reads.
TEST(SpecialProgramText, AmbientOcclusionHasOneBlockPerSample)
{
    struct Case
    {
        uint64_t iNumber;
        uint32_t iTexInstructions;
        // -1 stands for a refusal, where null is expected.
        int iSamples;
    };
    // The limits sit on either side of samples + 3: 8 samples need 11 texture instructions, so 10
    // is refused and 11 accepted; likewise 18 and 19 for 16 samples, 34 and 35 for 32.
    Case const cases[] = {{35, 10, -1}, {35, 11, 8},  {73, 18, -1}, {73, 19, 16},
                          {74, 27, 24}, {75, 34, -1}, {75, 35, 32}};
    for (Case const &c : cases) {
        GFXDevice device;
        SpecialTestFullCaps(device);
        device.GetCaps().maxFragmentProgramTexInstructions = c.iTexInstructions;
        // Only the 0x10000 variant of these numbers has an ARB text.
        char const *text = device.GenSpecialFragmentProgramString_ARBFP(c.iNumber | 0x10000);
        if (c.iSamples < 0) {
            EXPECT_EQ(text, nullptr) << c.iNumber << " with " << c.iTexInstructions;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.iNumber << " with " << c.iTexInstructions;
        std::string const s = text;
        // Going one past the largest kernel shows that even the 32-sample program reads no entry
        // 32.
        for (int i = 0; i <= 32; ++i) {
            // The closing bracket keeps entry 1 from matching 10 to 19, and the dot limits the
            // count to component reads, of which each block makes three.
            std::string const entry = "uFPKernel[" + std::to_string(i) + "].";
            size_t count = 0;
            for (size_t at = s.find(entry); at != std::string::npos; at = s.find(entry, at + 1))
                ++count;
            EXPECT_EQ(count, i < c.iSamples ? 3u : 0u) << c.iNumber << ", kernel entry " << i;
        }
        // The last block is the last one before the tail.
        std::string const last = "uFPKernel[" + std::to_string(c.iSamples - 1) + "].z";
        // If the last entry were missing, rfind would give npos, the largest size_t, and the
        // comparison would fail as well.
        EXPECT_LT(s.rfind(last), s.find("MUL_SAT rOcc.x")) << c.iNumber;
        EXPECT_EQ(s.find("uFPKernel[" + std::to_string(c.iSamples) + "]."), std::string::npos);
    }
    GFXDevice device;
    SpecialTestFullCaps(device);
    // The bare form is an empty string here, not null, because the device has every capability;
    // HLSL still offers the placeholder.
    EXPECT_STREQ(device.GenSpecialFragmentProgramString_ARBFP(35), "");
    EXPECT_NE(std::string(device.GenSpecialFragmentProgramString_HLSL(35)).find(kSpecialTestMagenta),
              std::string::npos);
    EXPECT_STREQ(device.GenSpecialFragmentProgramString_ARBFP(35 | 0x20000), "");
}

// Every HLSL text goes through the HLSL front end of glslangValidator (the
// Direct3D compiler is not on this system), three files at a time.
TEST(SpecialProgramText, EveryHLSLTextCompiles)
{
    GFXDevice device;
    HLSLTexts texts;
    for (uint32_t id = 0; id <= 101; ++id) {
        // Vertex numbers end at 61 while fragment numbers run to 101, so one loop serves both.
        // Variant bits are left out because they have no HLSL text.
        std::string const vertex = id <= 61 ? device.GenSpecialVertexProgramString_HLSL(id) : "";
        // The name prefix keeps the two kinds apart, as the same number can occur in both.
        if (!vertex.empty())
            texts.push_back({"vert_" + std::to_string(id), vertex});
        std::string const fragment = device.GenSpecialFragmentProgramString_HLSL(id);
        if (!fragment.empty())
            texts.push_back({"frag_" + std::to_string(id), fragment});
    }
    // An empty result means that every text compiled; placeholders are compiled too.
    EXPECT_EQ(HLSLTextsThatDoNotCompile(texts, "special_hlsl"), "") << "HLSL texts that do not compile";
}

} // namespace
} // namespace Tovarin::EngineCore::DeviceTest
