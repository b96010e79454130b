#include "DeviceTestSupport.h"

#include "foundation/Buffer.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceProgramsD3DTests {

using namespace Tovarin::EngineCore::DeviceTest;
namespace DX9 = Platform::D3D9;
namespace DX11 = Platform::D3D11;
using Ctx = GFXDeviceContext;
using Driver = GFXDevice::Driver;

// Which creator a case runs.
enum Creator
{
    // The values index the name table in CreatorName, so a new creator needs its name added at the
    // same position.
    kGenericVertex,
    kSpecialVertex,
    kGenericFragment,
    kSpecialFragment
};

char const *CreatorName(Creator c)
{
    // Indexed directly by the enumerator without a range check, so the order must match Creator:
    // kGenericFragment is 2 and gives "generic fragment".
    static char const *const names[] = {"generic vertex", "special vertex", "generic fragment", "special fragment"};
    return names[c];
}

// Code the Direct3D 9 stand-in takes, written out by hand: version token
// (vs or ps 3.0), a comment of two words, the end token.
void DX9Code(Buffer &code, bool pixel)
{
    // The comment token carries its length in the upper half: 0x0002FFFE announces the two words 7
    // and 9. With the version and end tokens that makes 5 words, or 20 bytes, the length the tests
    // expect of kept vertex code.
    uint32_t const words[] = {pixel ? 0xFFFF0300u : 0xFFFE0300u, 0x0002FFFEu, 7u, 9u, 0x0000FFFFu};
    code.AddData(sizeof(words), words);
}

// Code the Direct3D 11 stand-in takes: the tag "VSC1" / "PSC1", two words,
// the target.
void DX11Code(Buffer &code, bool pixel)
{
    // The size is 4 bytes of tag, two little-endian words (7 and 9) and the 7 bytes of "vs_4_0"
    // with its terminator, 19 in all. The target stays "vs_4_0" for pixel code too, so only the
    // first byte tells the two kinds apart.
    unsigned char const bytes[19] = {uint8_t(pixel ? 'P' : 'V'), 'S', 'C', '1', 7, 0, 0, 0, 9, 0, 0, 0,
                                     'v', 's', '_', '4', '_', '0', 0};
    code.AddData(sizeof(bytes), bytes);
}

// One device started on a Direct3D stand-in, with the helpers the tests of
// both back ends share.
class ProgramsD3DFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        DX9::Reset();
        DX11::Reset();
    }

    void TearDown() override
    {
        // The base class must tear down first, since the live counts are expected to reach zero
        // only once the device is gone. The resets come last so that they cannot hide a leaked
        // shader from the two checks.
        DeviceFixture::TearDown();
        EXPECT_EQ(DX9::LiveObjectCount(), 0u) << "every shader goes with the device";
        EXPECT_EQ(DX11::LiveObjectCount(), 0u) << "every shader goes with the device";
        DX9::Reset();
        DX11::Reset();
    }

    bool Start(Driver kind)
    {
        eKind = kind;
        if (kind == GFXDevice::kDriverDirect3D9) {
            DX9::GetSettings().bInstalled = true;
            DX9::GetSettings().iUtilityVersion = 43;
            // A successful Init is not enough: the device must also report the driver that was
            // asked for, or the test would go on to exercise the wrong back end. The Direct3D 11
            // call below differs in the eighth and twelfth arguments.
            return oDevice.Init(0, 0, 64, 48, false, true, 0, true, nullptr, true, false, false, false) &&
                   oDevice.GetDriver() == kind;
        }
        DX11::GetSettings().bInstalled = true;
        DX11::GetSettings().iCompilerVersion = 47;
        return oDevice.Init(0, 0, 64, 48, false, true, 0, false, nullptr, true, false, true, false) &&
               oDevice.GetDriver() == kind;
    }

    // Routes to one of the four creators. With a null code the creator has only its own text to
    // work from; otherwise the preloaded code is offered first.
    bool Create(Creator c, uint64_t id, Buffer const *code = nullptr)
    {
        switch (c) {
        case kGenericVertex:
            return oDevice.CreateGenericVertexProgram(id, code);
        case kSpecialVertex:
            return oDevice.CreateSpecialVertexProgram(id, code);
        case kGenericFragment:
            return oDevice.CreateGenericFragmentProgram(id, code);
        // The default branch stands for kSpecialFragment and keeps a return on every path.
        default:
            return oDevice.CreateSpecialFragmentProgram(id, code);
        }
    }

    // Reads the device's table for the same creator that Create used. The result can be a live
    // shader handle or the kProgramFailed marker, so callers compare it or pass it to
    // IsProgramHandleLive.
    GFXHandle Handle(Creator c, uint64_t id) const
    {
        switch (c) {
        case kGenericVertex:
            return oDevice.GetGenericVertexProgramDeviceID(id);
        case kSpecialVertex:
            return oDevice.GetSpecialVertexProgramDeviceID(id);
        case kGenericFragment:
            return oDevice.GetGenericFragmentProgramDeviceID(id);
        default:
            return oDevice.GetSpecialFragmentProgramDeviceID(id);
        }
    }

    GFXDevice::VertexProgram const *Vertex(Creator c, uint64_t id) const
    {
        // Any creator other than kSpecialVertex selects the generic table, fragment creators
        // included, so callers check for a vertex creator first.
        return oDevice.FindVertexProgram(c == kSpecialVertex ? GFXDevice::kProgramSpecial : GFXDevice::kProgramGeneric,
                                         id);
    }

    // Program texts handed to the stand-in's compiler so far.
    size_t Texts() const
    {
        // The count grows over the whole test. Callers save it before a creation and look at the
        // difference: one more means a text was compiled, no change means the cache, preloaded
        // code or an early refusal answered.
        return eKind == GFXDevice::kDriverDirect3D9 ? DX9::Programs().size() : DX11::Programs().size();
    }
    std::string LastText() const
    {
        auto const &texts = eKind == GFXDevice::kDriverDirect3D9 ? DX9::Programs() : DX11::Programs();
        // Returns a copy, so the text stays valid when later compilations add to the list. With
        // nothing compiled yet it is empty.
        return texts.empty() ? std::string() : texts.back();
    }

    void Code(Buffer &code, bool pixel) const
    {
        eKind == GFXDevice::kDriverDirect3D9 ? DX9Code(code, pixel) : DX11Code(code, pixel);
    }

    uint32_t Live() const
    {
        return eKind == GFXDevice::kDriverDirect3D9 ? DX9::LiveObjectCount() : DX11::LiveObjectCount();
    }

    // The warnings logged from line `from` on.
    std::vector<std::string> WarningsFrom(size_t from) const
    {
        std::vector<std::string> out;
        // Callers pass the line count taken just before the step under test, so older warnings are
        // left out. If nothing was logged since, the loop does not run and the result is empty.
        for (size_t i = from; i < Lines().size(); ++i)
            if (Lines()[i].level == 'W')
                out.push_back(Lines()[i].text);
        return out;
    }

    // The first special fragment number with (or without) a text of its own
    // in HLSL and with an ARB text.
    uint64_t SpecialFragmentWithHLSL(bool hlsl)
    {
        // With hlsl true the first number with its own HLSL text wins and the ARB text is not
        // looked at. With hlsl false the number must lack HLSL text and have a non-empty ARB text,
        // which is the case where the creator has to translate.
        for (uint64_t id = 0; id <= 101; ++id) {
            char const *own = oDevice.GenSpecialFragmentProgramString_HLSL(id);
            bool const hasOwn = own != nullptr && *own != '\0';
            char const *arb = oDevice.GenSpecialFragmentProgramString_ARBFP(id);
            if (hasOwn == hlsl && (hlsl || (arb != nullptr && *arb != '\0')))
                return id;
        }
        // The largest 64-bit value means no such number was found. It fails the upper-bound
        // assertions the callers make before using the result.
        return ~uint64_t(0);
    }

    Driver eKind = GFXDevice::kDriverNone;
};

// Adds the driver as a test parameter, so each TEST_P on this fixture runs once per back end and
// passes GetParam() to Start.
class ProgramsD3DBothFixture : public ProgramsD3DFixture, public ::testing::WithParamInterface<Driver>
{
};

std::string DriverName(::testing::TestParamInfo<Driver> const &info)
{
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    return info.param == GFXDevice::kDriverDirect3D9 ? "Direct3D9" : "Direct3D11";
}

// Each creator compiles its text once, keeps the shader (and the vertex
// code), counts the compilation and answers from the cache afterwards.
TEST_P(ProgramsD3DBothFixture, CreatorsCompileTheirTextOnceAndKeepTheShader)
{
    ASSERT_TRUE(Start(GetParam()));
    bool const dx9 = GetParam() == GFXDevice::kDriverDirect3D9;
    // The two numbers are looked up rather than fixed, so the table below covers both paths of the
    // special fragment creator: a text written in HLSL and one translated from ARB.
    uint64_t const ownHLSL = SpecialFragmentWithHLSL(true);
    uint64_t const arbOnly = SpecialFragmentWithHLSL(false);
    ASSERT_LE(ownHLSL, 101u);
    ASSERT_LE(arbOnly, 101u);
    struct Case
    {
        Creator eCreator;
        uint64_t iId;
        // Something in the text compiled: the translator's attribute line
        // shows a translated ARB text.
        char const *sMark;
    } const cases[] = {
        {kGenericVertex, 0, "[optimizeAutoZ(true)]"},
        {kSpecialVertex, 1, nullptr},
        {kGenericFragment, 0x100, nullptr},
        {kGenericFragment, 0, "[removeUnusedInputs]"},
        {kSpecialFragment, ownHLSL, nullptr},
        {kSpecialFragment, arbOnly, "[removeUnusedInputs]"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(CreatorName(c.eCreator)) + " " + std::to_string(c.iId));
        // All counters are read before the creation, so each case checks its own change and does
        // not depend on the cases before it.
        size_t const texts = Texts();
        uint32_t const compiled = oDevice.GetFrameStatistics().iCompiledShaders;
        uint32_t const live = Live();
        size_t const lines = Lines().size();
        ASSERT_TRUE(Create(c.eCreator, c.iId));
        EXPECT_EQ(Texts(), texts + 1);
        std::string const text = LastText();
        EXPECT_NE(text.find("main"), std::string::npos);
        if (c.sMark != nullptr)
            EXPECT_NE(text.find(c.sMark), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("[optimizeAutoZ(true)]") == std::string::npos &&
                          text.find("[removeUnusedInputs]") == std::string::npos,
                      true)
                << "its own HLSL text, not a translation:\n"
                << text;
        // A live handle is neither empty nor the failure marker, so this tells a real shader from
        // a remembered failure.
        EXPECT_TRUE(GFXDevice::IsProgramHandleLive(Handle(c.eCreator, c.iId)));
        EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, compiled + 1);
        EXPECT_EQ(Live(), live + 1) << "one shader object";
        EXPECT_EQ(WarningsFrom(lines), std::vector<std::string>());
        if (c.eCreator == kGenericVertex || c.eCreator == kSpecialVertex) {
            GFXDevice::VertexProgram const *p = Vertex(c.eCreator, c.iId);
            ASSERT_NE(p, nullptr);
            ASSERT_NE(p->pCode, nullptr);
            uint32_t first = 0;
            // Copied out with memcpy so the first word can be read whatever the type and alignment
            // of the kept code. On Direct3D 11 the bytes V, S, C, 1 are 0x56, 0x53, 0x43, 0x31,
            // which read as a little-endian word give 0x31435356.
            std::memcpy(&first, p->pCode, 4);
            // vs 3.0 (the adapter's version) on Direct3D 9; "VSC1" on 11.
            EXPECT_EQ(first, dx9 ? 0xFFFE0300u : 0x31435356u);
            EXPECT_EQ(p->iCodeLength, dx9 ? 20u : 12u + 7u) << "5 words; 3 words and \"vs_4_0\"";
        }
        // Again: from the cache.
        EXPECT_TRUE(Create(c.eCreator, c.iId));
        EXPECT_EQ(Texts(), texts + 1);
        EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, compiled + 1);
    }
}

// A preloaded program is tried first: good code is cached without any text
// compiled; code the device refuses leaves the creator to its text.
TEST_P(ProgramsD3DBothFixture, PreloadedCodeComesBeforeTheText)
{
    ASSERT_TRUE(Start(GetParam()));
    // The last three cases hand code of the wrong kind to a creator, pixel code to a vertex
    // creator or the reverse, so the device refuses it and one text is compiled instead. Each
    // creator uses a different identifier per case, because a repeated one would be answered from
    // the cache and prove nothing.
    struct Case
    {
        Creator eCreator;
        uint64_t iId;
        bool bPixelCode;
        size_t iTextsCompiled;
    } const cases[] = {
        {kGenericVertex, 0, false, 0},   {kSpecialVertex, 1, false, 0},  {kGenericFragment, 0x100, true, 0},
        {kSpecialFragment, 0, true, 0},  {kGenericVertex, 8, true, 1},   {kSpecialVertex, 2, true, 1},
        {kGenericFragment, 0x20100, false, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(CreatorName(c.eCreator)) + " " + std::to_string(c.iId));
        bool const fragment = c.eCreator == kGenericFragment || c.eCreator == kSpecialFragment;
        Buffer code;
        Code(code, c.bPixelCode);
        size_t const texts = Texts();
        // Creation succeeds in both situations; only the number of compiled texts shows whether
        // the preloaded code was used.
        EXPECT_TRUE(Create(c.eCreator, c.iId, &code));
        EXPECT_EQ(Texts(), texts + c.iTextsCompiled);
        EXPECT_TRUE(GFXDevice::IsProgramHandleLive(Handle(c.eCreator, c.iId)));
        // Only vertex programs keep their code, and it equals the preloaded bytes only when those
        // were accepted. After a fallback it is the compiled text's code instead.
        if (!fragment && c.iTextsCompiled == 0) {
            GFXDevice::VertexProgram const *p = Vertex(c.eCreator, c.iId);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->iCodeLength, code.GetDataSize());
            EXPECT_EQ(std::memcmp(p->pCode, code.GetData(), code.GetDataSize()), 0) << "a copy of the code";
        }
    }
}

// Failed compilations: the warning each creator logs (none for the
// Direct3D 9 generic creators) and the marker that makes the next creation
// of the identifier fail at once.
TEST_P(ProgramsD3DBothFixture, FailedCompilationsWarnAndAreRemembered)
{
    ASSERT_TRUE(Start(GetParam()));
    bool const dx9 = GetParam() == GFXDevice::kDriverDirect3D9;
    uint64_t const special = SpecialFragmentWithHLSL(true);
    // The messages below print fourteen fixed zeros and then two hex digits, so a number above
    // 0xFF would give more than the sixteen digits expected. The bound also stops the test if no
    // number was found.
    ASSERT_LE(special, 0xFFu);
    char dx9Special[80], dx11Special[80];
    std::snprintf(dx9Special, sizeof(dx9Special), "Created special fragment program failed : 0x00000000000000%02x",
                  unsigned(special));
    std::snprintf(dx11Special, sizeof(dx11Special),
                  "Special fragment program creation failed : 0x00000000000000%02x", unsigned(special));
    // No compiler: an adapter without shader versions gives no profile on
    // Direct3D 9; no compiler entry point on Direct3D 11.
    D3D11EntryPoints const saved = GetEntryPoints_DX11();
    if (dx9) {
        // Both versions become 0.0 after the device has started, so the failure expected here
        // depends on the profile being derived when a program is compiled, not when the device
        // starts.
        DX9::GetSettings().oCaps.iVertexShaderVersion = 0xFFFE0000u;
        DX9::GetSettings().oCaps.iPixelShaderVersion = 0xFFFF0000u;
    } else {
        // Both entry points have to go, since the older one serves when the newer is missing.
        GetEntryPoints_DX11().Compile = nullptr;
        GetEntryPoints_DX11().CompileFromMemory = nullptr;
    }
    // A null message means no warning is expected. The first identifier has bits set above the
    // lower 32, so its message also shows that the whole 64-bit number is printed.
    struct Case
    {
        Creator eCreator;
        uint64_t iId;
        char const *sDX9;
        char const *sDX11;
    } const cases[] = {
        {kGenericVertex, 0x0000000500000003ull, nullptr,
         "Generic vertex program creation failed : 0x0000000500000003"},
        {kSpecialVertex, 1, "Created special vertex program failed : 0x0000000000000001",
         "Special vertex program creation failed : 0x0000000000000001"},
        {kGenericFragment, 0x100, nullptr, "Generic fragment program creation failed : 0x0000000000000100"},
        {kSpecialFragment, special, dx9Special, dx11Special},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(CreatorName(c.eCreator)) + " " + std::to_string(c.iId));
        size_t const lines = Lines().size();
        EXPECT_FALSE(Create(c.eCreator, c.iId));
        char const *expected = dx9 ? c.sDX9 : c.sDX11;
        std::vector<std::string> const warnings = WarningsFrom(lines);
        EXPECT_EQ(warnings, expected != nullptr ? std::vector<std::string>{expected} : std::vector<std::string>());
        // The category is checked on the matching line itself, because WarningsFrom returns only
        // the texts.
        for (LogLine const &line : Lines()) {
            if (expected != nullptr && line.text == expected) {
                EXPECT_EQ(line.category, 2) << "the Rendering category";
            }
        }
        EXPECT_EQ(Handle(c.eCreator, c.iId), GFXDevice::kProgramFailed);
        // Remembered: nothing is compiled or logged again.
        size_t const texts = Texts();
        // Counts lines of every level, not only warnings, so the second attempt has to stay
        // completely silent.
        size_t const after = Lines().size();
        EXPECT_FALSE(Create(c.eCreator, c.iId));
        EXPECT_EQ(Texts(), texts);
        EXPECT_EQ(Lines().size(), after);
    }
    // Puts back the entry points removed above. On Direct3D 9 nothing was changed and this writes
    // the same values again.
    GetEntryPoints_DX11() = saved;
}

// Identifiers without any text: Direct3D 11 warns; Direct3D 9 stays silent.
// Both remember the failure.
TEST_P(ProgramsD3DBothFixture, IdentifiersWithoutTextFail)
{
    ASSERT_TRUE(Start(GetParam()));
    bool const dx9 = GetParam() == GFXDevice::kDriverDirect3D9;
    // The identifiers have no text in either creator; the messages show them in hexadecimal, 200
    // as c8 and 500 as 1f4.
    struct Case
    {
        Creator eCreator;
        uint64_t iId;
        char const *sDX11;
    } const cases[] = {
        {kSpecialVertex, 200, "Special vertex program creation failed : 0x00000000000000c8"},
        {kSpecialFragment, 500, "Special fragment program creation failed : 0x00000000000001f4"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(CreatorName(c.eCreator));
        size_t const lines = Lines().size();
        size_t const texts = Texts();
        EXPECT_FALSE(Create(c.eCreator, c.iId));
        EXPECT_EQ(Texts(), texts) << "nothing to compile";
        EXPECT_EQ(WarningsFrom(lines), dx9 ? std::vector<std::string>() : std::vector<std::string>{c.sDX11});
        // The marker is stored on both back ends, even though only Direct3D 11 logs anything.
        EXPECT_EQ(Handle(c.eCreator, c.iId), GFXDevice::kProgramFailed);
    }
}

// Linked programs record the vertex program's code; both programs must be
// in the tables (a remembered failure counts).
TEST_P(ProgramsD3DBothFixture, LinkedProgramsStartWithTheVertexCode)
{
    ASSERT_TRUE(Start(GetParam()));
    // Linking does not create missing programs, so both halves of the pair must exist first. The
    // generic vertex program is made for the last refused case below, where only the fragment
    // program is to be missing.
    ASSERT_TRUE(oDevice.CreateSpecialVertexProgram(1, nullptr));
    ASSERT_TRUE(oDevice.CreateSpecialFragmentProgram(0, nullptr));
    ASSERT_TRUE(oDevice.CreateGenericVertexProgram(0, nullptr));
    // The first half of the pair is the vertex identifier and the second the fragment identifier,
    // so this links special vertex program 1 with special fragment program 0.
    uint128 const special(1, 0);
    EXPECT_TRUE(oDevice.CreateSpecialLinkedProgram(special));
    GFXDevice::VertexProgram const *vertex = oDevice.FindVertexProgram(GFXDevice::kProgramSpecial, 1);
    ASSERT_NE(vertex, nullptr);
    // The handle of a linked pair is the address of the vertex program's kept code, not a separate
    // object, so it means something only while that vertex program keeps its code.
    EXPECT_EQ(oDevice.GetSpecialLinkedProgramDeviceID(special), reinterpret_cast<GFXHandle>(vertex->pCode));
    EXPECT_TRUE(oDevice.CreateSpecialLinkedProgram(special)) << "found";
    EXPECT_EQ(oDevice.GetGenericLinkedProgramDeviceID(special), 0u) << "the generic table is another";

    struct Case
    {
        char const *sName;
        bool bSpecial;
        uint128 oPair;
        bool bExpected;
    } const cases[] = {
        {"fragment program missing", true, uint128(1, 7), false},
        {"vertex program missing", true, uint128(9, 0), false},
        {"generic pair without its fragment program", false, uint128(0, 0x100), false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(c.bSpecial ? oDevice.CreateSpecialLinkedProgram(c.oPair) : oDevice.CreateGenericLinkedProgram(c.oPair),
                  c.bExpected);
        // A refused pair leaves no entry behind, and a lookup without an entry gives 0.
        EXPECT_EQ(c.bSpecial ? oDevice.GetSpecialLinkedProgramDeviceID(c.oPair)
                             : oDevice.GetGenericLinkedProgramDeviceID(c.oPair),
                  0u);
    }
    // A remembered failure is a program here: the pair is recorded.
    EXPECT_FALSE(oDevice.CreateSpecialFragmentProgram(500, nullptr));
    ASSERT_EQ(oDevice.GetSpecialFragmentProgramDeviceID(500), GFXDevice::kProgramFailed);
    EXPECT_TRUE(oDevice.CreateSpecialLinkedProgram(uint128(1, 500)));
    EXPECT_EQ(oDevice.GetSpecialLinkedProgramDeviceID(uint128(1, 500)), reinterpret_cast<GFXHandle>(vertex->pCode));
    // A failed vertex program has no code: its pair is recorded empty, and
    // recorded again when asked again.
    EXPECT_FALSE(oDevice.CreateSpecialVertexProgram(200, nullptr));
    // A pair recorded with no code reads as 0, the same value a missing pair gives, so the lookup
    // cannot tell them apart. The second round checks that asking again still succeeds.
    for (int again = 0; again < 2; ++again) {
        EXPECT_TRUE(oDevice.CreateSpecialLinkedProgram(uint128(200, 0))) << again;
        EXPECT_EQ(oDevice.GetSpecialLinkedProgramDeviceID(uint128(200, 0)), 0u) << again;
    }
}

// The destroyer releases the shader object; nothing, and a remembered
// failure, are refused.
TEST_P(ProgramsD3DBothFixture, DestroyerReleasesTheShader)
{
    ASSERT_TRUE(Start(GetParam()));
    bool const dx9 = GetParam() == GFXDevice::kDriverDirect3D9;
    // The vertex program destroyer of each back end takes fragment handles too, as the use on a
    // fragment program below shows.
    auto destroy = [&](GFXHandle h) {
        return dx9 ? oDevice.DestroyVertexProgram_DX9(h) : oDevice.DestroyVertexProgram_DX11(h);
    };
    EXPECT_FALSE(destroy(0));
    EXPECT_FALSE(destroy(GFXDevice::kProgramFailed));
    Buffer code;
    Code(code, true);
    GFXDevice::FragmentProgram fragment;
    // Compiled straight into a local variable rather than through a creator, so the test itself is
    // responsible for the handle. The null text leaves the preloaded code as the only source.
    ASSERT_TRUE(dx9 ? oDevice.CompileFragmentProgram_DX9(fragment, nullptr, &code)
                    : oDevice.CompileFragmentProgram_DX11(fragment, nullptr, &code));
    uint32_t const live = Live();
    EXPECT_TRUE(destroy(fragment.iHandle));
    EXPECT_EQ(Live(), live - 1);
}

// Runs every TEST_P of the fixture twice, once for each driver, with DriverName supplying the
// readable suffix.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, ProgramsD3DBothFixture,
                         ::testing::Values(GFXDevice::kDriverDirect3D9, GFXDevice::kDriverDirect3D11), DriverName);

// ---------------------------------------------------------------------------
// Direct3D 9

using ProgramsD3D9Fixture = ProgramsD3DFixture;

// Texts beginning "vs_" / "ps_" are assembled; HLSL is compiled for the
// profile of the adapter's shader versions.
TEST_F(ProgramsD3D9Fixture, AssemblyIsAssembledAndHLSLCompiledForTheAdaptersProfile)
{
    // The low two bytes hold major and minor version: 0xFFFE0200 is vertex shader 2.0 and
    // 0xFFFF0104 pixel shader 1.4. They lead to the profiles vs_2_0 and ps_1_4 in the expected
    // calls.
    DX9::GetSettings().oCaps.iVertexShaderVersion = 0xFFFE0200u;
    DX9::GetSettings().oCaps.iPixelShaderVersion = 0xFFFF0104u;
    ASSERT_TRUE(Start(GFXDevice::kDriverDirect3D9));
    // Assembled code takes its version from its own first line, so "ps_2_0" yields 0xFFFF0200
    // although the adapter reports 1.4. The failing cases are an entry point not called main, an
    // unclosed body, an empty text, assembly without instructions, and vertex assembly given as a
    // pixel program, which lacks the "ps_" prefix and therefore goes to the HLSL compiler.
    struct Case
    {
        bool bPixel;
        char const *sText;
        bool bExpected;
        uint32_t iVersion;
        // The utility library call, with the entry, profile and flags.
        char const *sCall;
    } const cases[] = {
        {false, "vs_1_1\ndcl_position v0\nmov oPos, v0\n", true, 0xFFFE0101u, "D3DXAssembleShader flags=0x0"},
        {true, "ps_2_0\nmov oC0, c0\n", true, 0xFFFF0200u, "D3DXAssembleShader flags=0x0"},
        {false, "float4 main(float4 p : POSITION) : POSITION { return p; }", true, 0xFFFE0200u,
         "D3DXCompileShader main vs_2_0 flags=0x0"},
        {true, "float4 main() : COLOR0 { return 1; }", true, 0xFFFF0104u, "D3DXCompileShader main ps_1_4 flags=0x0"},
        {false, "float4 other(float4 p : POSITION) : POSITION { return p; }", false, 0,
         "D3DXCompileShader main vs_2_0 flags=0x0"},
        {false, "float4 main(float4 p : POSITION) : POSITION { return p; ", false, 0,
         "D3DXCompileShader main vs_2_0 flags=0x0"},
        {true, "", false, 0, "D3DXCompileShader main ps_1_4 flags=0x0"},
        {false, "vs_1_1\n", false, 0, "D3DXAssembleShader flags=0x0"},
        {true, "vs_1_1\nmov oPos, v0\n", false, 0, "D3DXCompileShader main ps_1_4 flags=0x0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sText);
        // Cleared for every case, as several cases expect the same journal line and an older one
        // would satisfy the search.
        DX9::Journal().clear();
        // Stays 0 when compilation fails, which is the version the failing cases list.
        uint32_t first = 0;
        bool made = false;
        if (c.bPixel) {
            GFXDevice::FragmentProgram p;
            made = oDevice.CompileFragmentProgram_DX9(p, c.sText, nullptr);
            if (made) {
                // The version token is read from the shader object itself, so this has to happen
                // before the handle is destroyed.
                first = reinterpret_cast<DX9::Shader *>(p.iHandle)->GetCode()[0];
                oDevice.DestroyVertexProgram_DX9(p.iHandle);
            }
        } else {
            GFXDevice::VertexProgram p;
            made = oDevice.CompileVertexProgram_DX9(p, c.sText, nullptr);
            if (made) {
                std::memcpy(&first, p.pCode, 4);
                oDevice.DestroyVertexProgram_DX9(p.iHandle);
                // Destroying the handle releases only the shader. The kept copy of the code is a
                // separate allocation that the caller of the compile function has to free.
                Memory::FreeArray(p.pCode);
            }
            // Success and a non-zero handle must go together. The check runs after the destroyer,
            // so it also counts on the destroyer leaving p.iHandle unchanged.
            EXPECT_EQ(made, p.iHandle != 0);
        }
        EXPECT_EQ(made, c.bExpected);
        EXPECT_EQ(first, c.iVersion);
        EXPECT_NE(std::find(DX9::Journal().begin(), DX9::Journal().end(), c.sCall), DX9::Journal().end());
    }
}

// Direct3D 9 has no rectangle textures: the rectangle variants of the
// special fragment programs are refused before anything is compiled.
TEST_F(ProgramsD3D9Fixture, RectangleVariantsOfSpecialFragmentProgramsAreRefused)
{
    ASSERT_TRUE(Start(GFXDevice::kDriverDirect3D9));
    // The identifiers carry bit 16, bit 17 or both above the program number: 0x30040 is number
    // 0x40 with both bits set.
    struct Case
    {
        uint64_t iId;
        char const *sWarning;
    } const cases[] = {
        {0x10000, "Special fragment program 0x0000000000010000 samples a rectangle texture, which Direct3D 9 "
                  "does not have"},
        {0x20003, "Special fragment program 0x0000000000020003 samples a rectangle texture, which Direct3D 9 "
                  "does not have"},
        {0x30040, "Special fragment program 0x0000000000030040 samples a rectangle texture, which Direct3D 9 "
                  "does not have"},
    };
    // This is valid pixel code, so a refusal can only come from the identifier.
    Buffer code;
    DX9Code(code, true);
    for (Case const &c : cases) {
        size_t const lines = Lines().size();
        EXPECT_FALSE(oDevice.CreateSpecialFragmentProgram(c.iId, &code)) << "not even from preloaded code";
        EXPECT_EQ(WarningsFrom(lines), std::vector<std::string>{c.sWarning});
        // The list is checked as a whole, not as a difference, because no program has been
        // compiled since the device started.
        EXPECT_TRUE(DX9::Programs().empty());
        EXPECT_EQ(oDevice.GetSpecialFragmentProgramDeviceID(c.iId), GFXDevice::kProgramFailed);
    }
    EXPECT_TRUE(oDevice.CreateSpecialFragmentProgram(0, nullptr)) << "the number without the rectangle bits";
}

// A draw with programs bound sets the shaders and their constants: the
// transform registers from the context's matrices and the constants the
// passes set.
TEST_F(ProgramsD3D9Fixture, DrawsBindTheShadersAndTheirConstants)
{
    ASSERT_TRUE(Start(GFXDevice::kDriverDirect3D9));
    // Creates both special programs if needed, links them and binds them to the current context,
    // so the handles read below exist and the bound one can be compared.
    ASSERT_TRUE(oDevice.SetupSpecialLinkedProgram(1, 0));
    Ctx *context = Ctx::GetCurrent();
    DX9::Device *d3d = GetContextDevice_DX9(context);
    ASSERT_NE(d3d, nullptr);
    auto *vertexShader = reinterpret_cast<DX9::Shader *>(oDevice.GetSpecialVertexProgramDeviceID(1));
    auto *pixelShader = reinterpret_cast<DX9::Shader *>(oDevice.GetSpecialFragmentProgramDeviceID(0));
    ASSERT_EQ(context->GetBoundVertexProgram(), reinterpret_cast<GFXHandle>(vertexShader));

    // A view moved by (1, 2, 3), a model scaled by 2, a projection that
    // doubles x.
    Matrix44 view, model, projection;
    view.CreateTranslation(1.0f, 2.0f, 3.0f);
    model.SetIdentity();
    // Elements 0, 5 and 10 are the diagonal, so the model scales x, y and z by 2 and leaves
    // translation alone.
    model.m[0] = model.m[5] = model.m[10] = 2.0f;
    projection.SetIdentity();
    projection.m[0] = 2.0f;
    context->SetViewMatrix(view);
    context->SetModelMatrix(model);
    context->SetProjectionMatrix(projection);
    context->SetVertexProgramConstant(64, 64, 0.25f, 0.5f, 0.75f, 1.0f);
    context->SetFragmentProgramConstant(5, 5, 4.0f, 3.0f, 2.0f, 1.0f);

    // Four vertices of three floats, 12 bytes each, which is the stride given to SetStream. They
    // are all zero because the test looks at bound state and constants, not at positions.
    float const positions[4 * 3] = {};
    ASSERT_EQ(d3d->BeginScene(), DX9::kOK);
    context->SetStream(Ctx::kStreamPosition, positions, 0, 0, 12, true);
    context->SetBackEndWord(kContextWordFVF_DX9, 0x2);
    // Drops earlier draw records so that the single draw below is the only one counted.
    d3d->ForgetDraws();
    context->DrawPrimitives(DX9::kPrimitiveTriangleStrip, 0, 4);
    ASSERT_EQ(d3d->GetDraws().size(), 1u);
    EXPECT_EQ(d3d->GetDraws()[0].sVertexShader, vertexShader->GetName());
    EXPECT_EQ(d3d->GetDraws()[0].sPixelShader, pixelShader->GetName());
    EXPECT_EQ(d3d->GetVertexShader(), nullptr) << "taken off after the draw";

    // Model-view = [2 0 0 1; 0 2 0 2; 0 0 2 3; 0 0 0 1]; with x doubled the
    // first row of model-view-projection is [4 0 0 2].
    float const expected[][5] = {
        {0, 2, 0, 0, 1}, {1, 0, 2, 0, 2}, {3, 0, 0, 0, 1}, {4, 0.5f, 0, 0, -0.5f},
        {7, 4, 0, 0, 2}, {8, 0, 2, 0, 2}, {64, 0.25f, 0.5f, 0.75f, 1.0f},
    };
    for (auto const &row : expected)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(d3d->GetVertexShaderConstant(uint32_t(row[0]))[i], row[1 + i]) << row[0] << " " << i;
    float const fragment[4] = {4, 3, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d3d->GetPixelShaderConstant(5)[i], fragment[i]);
    // The position stream points at a local array, so it is taken off the context before the test
    // returns.
    context->ClearStreams();
    d3d->EndScene();
}

// ---------------------------------------------------------------------------
// Direct3D 11

using ProgramsD3D11Fixture = ProgramsD3DFixture;

// The target follows the feature level; assembly is refused; the older
// compiler entry point serves when the newer is missing.
TEST_F(ProgramsD3D11Fixture, TargetsFollowTheFeatureLevel)
{
    // Start sets only the compiler version for Direct3D 11. The older compiler lives in the
    // utility library d3dx11_43.dll, which the second round opens below, so its version is chosen
    // here before the device starts.
    DX11::GetSettings().iUtilityVersion = 43;
    ASSERT_TRUE(Start(GFXDevice::kDriverDirect3D11));
    Ctx *context = Ctx::GetCurrent();
    // The HLSL the engine writes uses the older sampler syntax.
    char const *const vertexText = "float4 main(float4 p : POSITION) : POSITION { return p; }";
    char const *const pixelText =
        "sampler2D s : register(s0);\nfloat4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }";
    // Level 9_2 has no target of its own and shares the one for 9_1, while 0xB000 stays at the 4_0
    // targets of 0xA000.
    struct Case
    {
        uint32_t iLevel;
        char const *sVertex;
        char const *sPixel;
    } const cases[] = {
        {0x9100, "Compile vs_4_0_level_9_1", "Compile ps_4_0_level_9_1"},
        {0x9200, "Compile vs_4_0_level_9_1", "Compile ps_4_0_level_9_1"},
        {0x9300, "Compile vs_4_0_level_9_3", "Compile ps_4_0_level_9_3"},
        {0xA000, "Compile vs_4_0", "Compile ps_4_0"},
        {0xB000, "Compile vs_4_0", "Compile ps_4_0"},
    };
    D3D11EntryPoints const saved = GetEntryPoints_DX11();
    // The second round repeats every level with only the older entry point present and must
    // produce the same targets.
    for (bool older : {false, true}) {
        if (older) {
            GetEntryPoints_DX11().Compile = nullptr;
            GetEntryPoints_DX11().CompileFromMemory = reinterpret_cast<DX11::CompileFromMemoryFunction>(
                DX11::LookUpEntryPoint(DX11::OpenLibrary("d3dx11_43.dll"), "D3DX11CompileFromMemory"));
            ASSERT_NE(GetEntryPoints_DX11().CompileFromMemory, nullptr);
        }
        for (Case const &c : cases) {
            SCOPED_TRACE(std::to_string(c.iLevel) + (older ? " older compiler" : ""));
            // Changes the feature level in the context's back-end word instead of starting a new
            // device for each level. The assertion after it confirms that this word is the one the
            // level is read from.
            context->SetBackEndWord(3, c.iLevel);
            ASSERT_EQ(GetContextFeatureLevel_DX11(context), c.iLevel);
            DX11::Journal().clear();
            GFXDevice::VertexProgram vertex;
            GFXDevice::FragmentProgram pixel;
            EXPECT_TRUE(oDevice.CompileVertexProgram_DX11(vertex, vertexText, nullptr));
            EXPECT_TRUE(oDevice.CompileFragmentProgram_DX11(pixel, pixelText, nullptr));
            std::vector<std::string> compiles;
            // The journal can hold other calls as well. rfind with position 0 matches only at the
            // start of the line, so just the compiler calls are kept, in order: vertex, then
            // pixel.
            for (std::string const &line : DX11::Journal())
                if (line.rfind("Compile ", 0) == 0)
                    compiles.push_back(line);
            EXPECT_EQ(compiles, (std::vector<std::string>{c.sVertex, c.sPixel}));
            // Skipping the 8 characters of "Compile " leaves the target name. The code is 12 bytes
            // of tag and words plus that name and its terminator: 12 + 6 + 1 = 19 for vs_4_0, and
            // 12 + 16 + 1 = 29 for vs_4_0_level_9_1.
            EXPECT_EQ(vertex.iCodeLength, 12u + std::strlen(c.sVertex + 8) + 1) << "the code and its length kept";
            oDevice.DestroyVertexProgram_DX11(vertex.iHandle);
            oDevice.DestroyVertexProgram_DX11(pixel.iHandle);
            Memory::FreeArray(vertex.pCode);
        }
    }
    // The newer compiler is back before the assembly check, so an empty journal there means it was
    // not asked, not that it was absent.
    GetEntryPoints_DX11() = saved;

    // Assembly is refused before the compiler is asked.
    DX11::Journal().clear();
    GFXDevice::VertexProgram vertex;
    GFXDevice::FragmentProgram pixel;
    EXPECT_FALSE(oDevice.CompileVertexProgram_DX11(vertex, "vs_2_0\nmov oPos, v0\n", nullptr));
    EXPECT_FALSE(oDevice.CompileFragmentProgram_DX11(pixel, "ps_2_0\nmov oC0, c0\n", nullptr));
    EXPECT_TRUE(DX11::Journal().empty());
    EXPECT_EQ(vertex.iHandle, 0u);
}

// Programs created through the device reach the draws: the shaders are
// bound and the input layout is made from the kept vertex code.
TEST_F(ProgramsD3D11Fixture, DrawsBindTheShadersAndALayoutFromTheVertexCode)
{
    ASSERT_TRUE(Start(GFXDevice::kDriverDirect3D11));
    ASSERT_TRUE(oDevice.SetupSpecialLinkedProgram(1, 0));
    Ctx *context = Ctx::GetCurrent();
    GFXDevice::VertexProgram const *vertex = oDevice.FindVertexProgram(GFXDevice::kProgramSpecial, 1);
    ASSERT_NE(vertex, nullptr);
    // The context holds the same pointer as the program table, not a copy, so the kept code must
    // stay in place while the program is bound.
    EXPECT_EQ(context->GetBoundVertexProgramCode(), vertex->pCode);
    EXPECT_EQ(context->GetBoundVertexProgramCodeLength(), vertex->iCodeLength);
    GFXHandle buffer = 0;
    // The 48 bytes hold four vertices of 12 bytes, enough for the strip drawn below. The stream
    // then names this buffer and passes no client memory.
    ASSERT_TRUE(oDevice.CreateHardwareVertexBuffer(buffer, 12, 48, 0, 0, 0));
    context->SetStream(Ctx::kStreamPosition, nullptr, buffer, 0, 12, true);
    DX11::DeviceContext *immediate = GetContextImmediate_DX11(context);
    immediate->ForgetDraws();
    DX11::Journal().clear();
    context->DrawPrimitives(DX11::kTopologyTriangleStrip, 0, 4);
    ASSERT_EQ(immediate->GetDraws().size(), 1u);
    DX11::DrawRecord const &draw = immediate->GetDraws()[0];
    EXPECT_TRUE(draw.bVertexShader);
    EXPECT_TRUE(draw.bPixelShader);
    // Only the position stream is set, so the layout has exactly one element.
    ASSERT_EQ(draw.aLayout.size(), 1u);
    EXPECT_EQ(draw.aLayout[0].sSemanticName, "POSITION");
    // The stream still refers to the buffer, so it is cleared before the buffer is destroyed.
    context->ClearStreams();
    oDevice.DestroyHardwareVertexBuffer(buffer);
}

} // namespace Tovarin::EngineCore::GFXDeviceProgramsD3DTests
