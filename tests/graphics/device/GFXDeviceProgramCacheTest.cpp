/*
 * Checks how a graphics device creates, remembers, binds, lists, reloads, dumps and preloads
 * shader programs, and which fog constants it sets, without needing a display. Most tests swap the
 * OpenGL back end for one whose compile step only counts calls and hands out invented handles,
 * then compare those counters with the device's own lists of compiled and failed names. The
 * preloading test registers a different table that records each creation request it receives. Both
 * tables are registered through a static call on the device class and both recorders keep static
 * state, so each test has to start from cleared values and unregister its table afterwards.
 */
#include "ProgramTestSupport.h"
#include "files/FileManager.h"
#include "files/PackTestSupport.h"
#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "kernel/Kernel.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {
namespace {

// The OpenGL back end's creators over a compiler that does no GL: every
// text compiles except skinned vertex programs (they use the address
// register), so the cache's own rules are seen without a display.
struct FakeCompiler
{
    // These are static because the lambdas in the table capture nothing and can reach only static
    // state. SetUp zeroes the two counters, but not the handle, so handles keep rising from test
    // to test. Starting at 0x1000 keeps a real handle apart from 0, which the tests read as "no
    // program".
    static inline uint32_t iCompiles = 0;
    static inline uint32_t iDestroyed = 0;
    static inline GFXHandle iNextHandle = 0x1000;

    static bool Compile(GFXHandle &handle, char const *text)
    {
        // Counted before the text is examined, so iCompiles is the number of attempts, failures
        // included. The tests rely on this to see whether a failed program is tried again.
        ++iCompiles;
        if (std::strstr(text, "ARL a0.x") != nullptr)
            return false;
        handle = iNextHandle++;
        return true;
    }

    // Starts from a copy of the real OpenGL table and replaces three entries, so the other entries
    // still do their usual work, such as generating the text that is passed to the compile step.
    // The function-local static is built once and lives until the program ends, so the pointer
    // given to SetProgramBackEnd stays valid.
    static GFXDevice::ProgramBackEnd const &Table()
    {
        static GFXDevice::ProgramBackEnd const table = [] {
            GFXDevice::ProgramBackEnd t = GFXDevice::GetProgramBackEnd_GL();
            t.CompileVertexProgram = [](GFXDevice &, GFXDevice::VertexProgram &p, char const *text,
                                        Buffer const *) {
                // The record is reset first because Compile leaves the handle untouched on
                // failure; a refused program therefore ends with a default record and not with an
                // earlier handle.
                p = GFXDevice::VertexProgram();
                return Compile(p.iHandle, text);
            };
            t.CompileFragmentProgram = [](GFXDevice &, GFXDevice::FragmentProgram &p, char const *text,
                                          Buffer const *) {
                p = GFXDevice::FragmentProgram();
                return Compile(p.iHandle, text);
            };
            t.DestroyProgram = [](GFXDevice &, GFXHandle) {
                ++iDestroyed;
                return true;
            };
            return t;
        }();
        return table;
    }
};

// Gives each test an initialised null device that builds OpenGL programs through FakeCompiler,
// with counters at zero.
class ProgramCacheFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        FakeCompiler::iCompiles = 0;
        FakeCompiler::iDestroyed = 0;
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, &FakeCompiler::Table());
        ASSERT_TRUE(InitNull());
        // The capabilities are filled in by hand after InitNull, so the tests see fixed limits
        // whatever the machine offers. The dump test repeats the limits 4 and 256 on a second
        // device to get the same text.
        GFXDeviceCaps &caps = oDevice.GetCaps();
        caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.maxTextureUnits = 4;
        caps.maxVertexProgramLocalParameters = 256;
        oDevice.SetUseVertexPrograms(true);
        oDevice.SetUseFragmentPrograms(true);
        oDevice.UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
    }

    void TearDown() override
    {
        // The base tear-down runs while the fake table is still registered, so a program destroyed
        // during it would still go to the fake DestroyProgram. The registration is static and
        // would outlive oDevice, which is why it is removed afterwards.
        DeviceFixture::TearDown();
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    }

    std::string Compiled(bool reduced)
    {
        // Returning a std::string makes EXPECT_EQ compare characters, not pointers.
        return oDevice.GetShadersThatDidCompileAsString(reduced).GetBuffer();
    }
    std::string Failed() { return oDevice.GetShadersThatFailedToCompileAsString().GetBuffer(); }
};

TEST_F(ProgramCacheFixture, AFailedVertexProgramFailsEveryLaterBindingWithoutRecompiling)
{
    // Id 2 yields a vertex text that uses the address register, which FakeCompiler::Compile
    // refuses.
    uint64_t const skinned = 2;
    EXPECT_FALSE(oDevice.SetupGenericLinkedProgram(skinned, 0x100));
    EXPECT_EQ(FakeCompiler::iCompiles, 1u);
    // Five more draws with the same pair must each fail while the counter stays at 1: the failure
    // is remembered and the text is not compiled again.
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_FALSE(oDevice.SetupGenericLinkedProgram(skinned, 0x100));
    EXPECT_EQ(FakeCompiler::iCompiles, 1u);
    // The cache keeps a marker in place of a handle, so "tried and refused" differs from "never
    // asked", which reads as 0 in the fragment check below.
    EXPECT_EQ(oDevice.GetGenericVertexProgramDeviceID(skinned), GFXDevice::kProgramFailed);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetBoundVertexProgram(), 0u);
    // The fragment program of the pair was never asked for.
    EXPECT_EQ(oDevice.GetGenericFragmentProgramDeviceID(0x100), 0u);
    // True here means only that the id already has an entry, even a failed one. The first request
    // for a failing id returns false, as the reload test shows.
    EXPECT_TRUE(oDevice.CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramVertex, skinned));
    EXPECT_EQ(FakeCompiler::iCompiles, 1u);

    // A good pair binds; without linked programs the linked table stays empty.
    EXPECT_TRUE(oDevice.SetupGenericLinkedProgram(0, 0x100));
    EXPECT_EQ(oDevice.GetGenericLinkedProgramDeviceID(oDevice.GetLinkedProgramID(0, 0x100)), 0u);
    EXPECT_FALSE(oDevice.LinkShaders(GFXDevice::kProgramGeneric, oDevice.GetLinkedProgramID(0, 0x100)));
    EXPECT_EQ(Failed(), "G0000000000000002.vps");
    // A name is G, the id as 16 hex digits, then .vps or .fps. Vertex programs are listed before
    // fragment programs, separated by single spaces.
    EXPECT_EQ(Compiled(false), "G0000000000000000.vps G0000000000000100.fps");

    // The compile counters move to the last frame on Swap.
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 0u) << "the fake compiler counts nothing itself";
}

TEST_F(ProgramCacheFixture, ReducedListsNameEachLightCountOnce)
{
    // Directional counts 1, 2 and 3 (bits 3-4) reduce to one name; the
    // fragment's per-pixel counts likewise.
    for (uint64_t id : {uint64_t(1) << 3, uint64_t(2) << 3, uint64_t(3) << 3})
        ASSERT_TRUE(oDevice.CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramVertex, id));
    // The two ids hold their counts in different fields: 2 starting at bit 32 and 5 starting at
    // bit 35, giving 0x200000101 and 0x2800000101.
    for (uint64_t id : {(uint64_t(2) << 32) | 0x101, (uint64_t(5) << 35) | 0x101})
        ASSERT_TRUE(oDevice.CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramFragment, id));
    EXPECT_EQ(Compiled(false), "G0000000000000008.vps G0000000000000010.vps G0000000000000018.vps "
                               "G0000000200000101.fps G0000002800000101.fps");
    // Each nonzero count is replaced by 1 in its own field. Vertex ids 0x8, 0x10 and 0x18 all
    // become 0x8, while the fragments become 0x100000101 and 0x800000101. Those stay two names
    // because their counts sit in different fields.
    EXPECT_EQ(Compiled(true), "G0000000000000008.vps G0000000100000101.fps G0000000800000101.fps");
}

TEST_F(ProgramCacheFixture, EstimatedVariationsWidenTheLightCounts)
{
    struct Case
    {
        char const *sList;
        char const *sExpected;
    };
    // A generic name is followed by the same name with every smaller light count, from zero
    // upwards. A fragment with count 2 at bit 32 gives itself, then count 0, then count 1. A name
    // that cannot be parsed adds nothing.
    Case const cases[] = {
        {"", ""},
        {"G0000000100000000.vps", "G0000000100000000.vps G0000000000000000.vps"},
        {"G0000000000000008.vps", "G0000000000000008.vps G0000000000000000.vps"},
        {"G0000000200000101.fps", "G0000000200000101.fps G0000000000000101.fps G0000000100000101.fps"},
        // Special names are copied as they are, even twice; generic ones once.
        {"S0000000000000001.fps S0000000000000001.fps G0000000000000000.vps G0000000000000000.vps",
         "S0000000000000001.fps S0000000000000001.fps G0000000000000000.vps"},
        {"Gnothex.vps", ""},
    };
    for (Case const &c : cases)
        EXPECT_EQ(std::string(oDevice.GetShadersEstimatedVariationsAsString(String(c.sList)).GetBuffer()),
                  c.sExpected)
            << c.sList;

    // A name with every light count at its largest asks for far more names
    // than anyone can use; the list stops growing at 10000.
    std::string const list =
        oDevice.GetShadersEstimatedVariationsAsString(String("G0007ffff00000101.fps")).GetBuffer();
    // Names are separated by one space with none at the end, so the number of names is the number
    // of spaces plus one.
    EXPECT_EQ(std::count(list.begin(), list.end(), ' ') + 1, 10000);
}

TEST_F(ProgramCacheFixture, CompileShadersListCreatesNamesAndBindsPairs)
{
    // A vertex and a fragment name joined by a dot form a pair that is created and also bound; a
    // name ending in .vps or .fps is only created. The lone name ending in F and the word junk
    // create nothing, and the call still returns true.
    EXPECT_TRUE(
        oDevice.CompileShadersList(String("G0000000000000000V.G0000000000000101F G0000000000000008.vps "
                                          "G0000000000000100.fps G0000000000000200F junk")));
    EXPECT_EQ(Compiled(false), "G0000000000000000.vps G0000000000000008.vps G0000000000000100.fps "
                               "G0000000000000101.fps");
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    // The pair comes first in the list, yet its two programs are still the bound ones at the end,
    // so the single names after it do not disturb the binding.
    EXPECT_EQ(context->GetBoundVertexProgram(), oDevice.GetGenericVertexProgramDeviceID(0));
    EXPECT_EQ(context->GetBoundFragmentProgram(), oDevice.GetGenericFragmentProgramDeviceID(0x101));
    // Ids 0 and 0x101 from the pair, plus 0x8 and 0x100 from the single names.
    EXPECT_EQ(FakeCompiler::iCompiles, 4u);
}

// Programs made for the kind a device reports go, through the back end that
// made them, when it reports another: two vertex and two fragment programs.
TEST_F(ProgramCacheFixture, ReportingAnotherDriverDestroysTheProgramsOfTheOneBefore)
{
    // SetUp selected the OpenGL programs directly; that choice is cleared first so that
    // SetReportedDriver is what selects them here.
    oDevice.UseProgramsOfDriver(GFXDevice::kDriverNone);
    oDevice.SetReportedDriver(GFXDevice::kDriverOpenGL);
    EXPECT_TRUE(
        oDevice.CompileShadersList(String("G0000000000000000V.G0000000000000101F G0000000000000008.vps "
                                          "G0000000000000100.fps")));
    EXPECT_EQ(FakeCompiler::iCompiles, 4u);
    oDevice.SetReportedDriver(GFXDevice::kDriverOpenGL);
    EXPECT_EQ(FakeCompiler::iDestroyed, 0u) << "the same kind keeps them";
    oDevice.SetReportedDriver(GFXDevice::kDriverNull);
    // Two vertex and two fragment programs go at once, and the empty list below shows that their
    // cache entries go with them.
    EXPECT_EQ(FakeCompiler::iDestroyed, 4u);
    EXPECT_EQ(Compiled(false), "");
}

TEST_F(ProgramCacheFixture, PlatformValidIdentifiers)
{
    struct Case
    {
        uint8_t iKind;
        uint8_t iType;
        uint64_t iId;
        uint64_t iValid;
    };
    // Only fragment ids are altered. The special one loses bits 16 and 17, so 0x30045 becomes
    // 0x45, and the generic one loses bit 7, so 128 becomes 0. The vertex id 0x300c5 has all of
    // those bits set and comes back unchanged for both kinds.
    Case const cases[] = {
        {GFXDevice::kProgramSpecial, GFXDevice::kProgramFragment, 0x30045, 0x45},
        {GFXDevice::kProgramGeneric, GFXDevice::kProgramFragment, 128, 0},
        {GFXDevice::kProgramGeneric, GFXDevice::kProgramVertex, 0x300c5, 0x300c5},
        {GFXDevice::kProgramSpecial, GFXDevice::kProgramVertex, 0x300c5, 0x300c5},
    };
    for (Case const &c : cases)
        EXPECT_EQ(oDevice.GetPlatformValidShaderID(3, c.iKind, c.iType, c.iId), c.iValid)
            << std::hex << c.iId;

    GFXDeviceCaps &caps = oDevice.GetCaps();
    // With drawBuffers at 0, bit 0x800 is refused only for kind 0 with type 1, a generic fragment
    // program; the next two checks pass the same bit with another kind and another type. Bit 0x80
    // follows rectangleTextures, accepted at 1 and refused at 0.
    caps.drawBuffers = 0;
    caps.rectangleTextures = 1;
    caps.alphaTest = 0;
    EXPECT_FALSE(oDevice.IsShaderValidForCurrentPlatform(0, 1, 0x800));
    EXPECT_TRUE(oDevice.IsShaderValidForCurrentPlatform(1, 1, 0x800));
    EXPECT_TRUE(oDevice.IsShaderValidForCurrentPlatform(0, 0, 0x800));
    EXPECT_TRUE(oDevice.IsShaderValidForCurrentPlatform(0, 1, 0x80));
    caps.rectangleTextures = 0;
    EXPECT_FALSE(oDevice.IsShaderValidForCurrentPlatform(0, 1, 0x80));
    caps.alphaTest = 1;
    EXPECT_FALSE(oDevice.IsShaderValidForCurrentPlatform(0, 1, 0x40000000));
    // An id that is not valid for the platform is turned down before any text reaches the
    // compiler, so the counter is still 0.
    EXPECT_FALSE(oDevice.CompileShader(0, 1, 0x40000000));
    EXPECT_EQ(FakeCompiler::iCompiles, 0u);
    EXPECT_FALSE(oDevice.CompileShader(2, 0, 0));
}

TEST_F(ProgramCacheFixture, ReloadRecreatesEverythingAndRetriesFailures)
{
    ASSERT_TRUE(oDevice.CompileShader(0, 0, 0));
    ASSERT_TRUE(oDevice.CompileShader(0, 1, 0x101));
    ASSERT_FALSE(oDevice.CompileShader(0, 0, 2));
    EXPECT_EQ(FakeCompiler::iCompiles, 3u);

    // The budget is large enough for all three known ids to be compiled again, the failed one
    // included, so the counter goes from 3 to 6. The call returns true although id 2 fails once
    // more.
    EXPECT_TRUE(oDevice.ReloadShaders(60.0f));
    EXPECT_TRUE(Logged('M', "Reloading shaders..."));
    EXPECT_EQ(FakeCompiler::iCompiles, 6u);
    EXPECT_EQ(FakeCompiler::iDestroyed, 2u) << "only real programs are destroyed";
    EXPECT_EQ(Compiled(false), "G0000000000000000.vps G0000000000000101.fps");
    EXPECT_EQ(Failed(), "G0000000000000002.vps");

    // No budget: every table is emptied and programs come back when bound.
    // Nothing more was asked, so that is a success.
    EXPECT_TRUE(oDevice.ReloadShaders(0.0f));
    EXPECT_EQ(Compiled(false), "");
    EXPECT_EQ(Failed(), "");
    EXPECT_EQ(FakeCompiler::iCompiles, 6u);
}

TEST_F(ProgramCacheFixture, DumpedProgramsCarryTheirNameAndExactlyTheirText)
{
    PackTestSupport::TempFolder folder;
    // The trailing slash matters to the path: the dumps are expected in a Shaders folder directly
    // beneath this one.
    Kernel::GetInstance()->SetWorkPath(String((folder.GetPath().string() + "/").c_str()));
    std::string const dumpFolder = folder.GetPath().string() + "/Shaders/";

    ASSERT_TRUE(oDevice.CompileShader(0, 1, 0x101));
    EXPECT_FALSE(std::filesystem::exists(dumpFolder + "G0000000000000101.fps")) << "dumping is off";

    oDevice.EnableShadersDumping(true);
    ASSERT_TRUE(oDevice.CompileShader(0, 0, uint64_t(1) << 32));
    ASSERT_TRUE(oDevice.CompileShader(0, 1, 0x20100));
    EXPECT_FALSE(oDevice.CompileShader(0, 0, 2));
    // Done before the checks below, because their ASSERT_TRUE can leave the test early and the
    // kernel would keep pointing at the temporary folder.
    Kernel::GetInstance()->SetWorkPath(String(""));

    struct Case
    {
        char const *sFile;
        bool bFragment;
        uint64_t iId;
    };
    Case const cases[] = {{"G0000000100000000.vps", false, uint64_t(1) << 32},
                          {"G0000000000020100.fps", true, 0x20100}};
    for (Case const &c : cases) {
        // Binary mode keeps line endings as they were written, so the comparison is byte for byte
        // on every platform.
        std::ifstream in(dumpFolder + c.sFile, std::ios::binary);
        ASSERT_TRUE(in.good()) << c.sFile;
        std::stringstream bytes;
        bytes << in.rdbuf();
        // A separate device generates the expected text, so nothing cached in oDevice can
        // influence it. It needs the same two limits that SetUp gave oDevice.
        GFXDevice generator;
        generator.GetCaps().maxTextureUnits = 4;
        generator.GetCaps().maxVertexProgramLocalParameters = 256;
        std::string const text = c.bFragment
                                     ? generator.GenGenericFragmentProgramString_ARBFP(c.iId, 0)
                                     : generator.GenGenericVertexProgramString_ARBVP(c.iId, nullptr, 0x100);
        EXPECT_EQ(bytes.str(), text) << c.sFile;
    }
    // Failed programs are not dumped on OpenGL, which dumps after a success.
    EXPECT_FALSE(std::filesystem::exists(dumpFolder + "G0000000000000002.vps"));
    // The distance to the end iterator counts the entries in the folder. Exactly two means that
    // neither the program compiled before dumping was enabled nor the failed one left a file.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dumpFolder), std::filesystem::directory_iterator()),
        2);
}

// ---------------------------------------------------------------------------
// Preloading compiled programs from a pack

struct RecordedCreation
{
    std::string sWhat;
    uint64_t iId;
    std::string sCode;

    // The defaulted operator compares all three fields, which lets std::find match a whole record.
    bool operator==(RecordedCreation const &other) const = default;
};

// The list lives as long as the process, so a test must clear it before recording.
std::vector<RecordedCreation> &Creations()
{
    static std::vector<RecordedCreation> creations;
    return creations;
}

// Each label produces its own plain function with the signature a creator slot expects, so the
// record shows which slot was called. The creators need no state of their own beyond the shared
// list.
template <char const *What> bool RecordCreation(GFXDevice &, uint64_t id, Buffer const *code)
{
    Creations().push_back(
        {What, id,
         code != nullptr ? std::string(reinterpret_cast<char const *>(code->GetData()), code->GetDataSize())
                         : std::string("<none>")});
    return true;
}

// Named arrays are needed because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kGenericVertex[] = "generic vertex";
constexpr char kSpecialVertex[] = "special vertex";
constexpr char kGenericFragment[] = "generic fragment";
constexpr char kSpecialFragment[] = "special fragment";

// Only the four creators are filled in and the other six entries are null, so this table suits a
// test that creates programs from ready-made code and nothing more.
GFXDevice::ProgramBackEnd const kRecordingBackEnd = {RecordCreation<kGenericVertex>,
                                                     RecordCreation<kSpecialVertex>,
                                                     RecordCreation<kGenericFragment>,
                                                     RecordCreation<kSpecialFragment>,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr};

TEST_F(DeviceFixture, PreloadingCreatesOnlyTheProgramsOfTheBackEndsFolder)
{
    ASSERT_TRUE(Kernel::GetInstance()->CreateFileManager());
    PackTestSupport::TempFolder folder;
    Kpx::PakWriter writer;
    auto bytes = [](std::string const &text) { return Kpx::Bytes(text.begin(), text.end()); };
    // Seven entries, of which three qualify: they lie in folder 2, begin with S or G, carry 16 hex
    // digits in either case and end in V or F. The others each miss one condition: another folder,
    // a wrong last letter, no program name, or a place outside Shaders. One qualifying entry is
    // stored Raw, so both ways of storing are read.
    writer.AddEntry("Resources/Shaders/2/S0000000000000001F", bytes("special fragment one"));
    writer.AddEntry("Resources/Shaders/2/G00000002000000a0V", bytes("generic vertex"), Kpx::Storage::Raw);
    writer.AddEntry("Resources/Shaders/2/SABCDEF0123456789V", bytes("upper-case digits"));
    writer.AddEntry("Resources/Shaders/1/S0000000000000002F", bytes("another back end"));
    writer.AddEntry("Resources/Shaders/2/S0000000000000003X", bytes("not a program"));
    writer.AddEntry("Resources/Shaders/2/readme", bytes("not a program either"));
    writer.AddEntry("Resources/Textures/G0000000000000004V", bytes("elsewhere"));
    std::string const path = folder.GetPath().string() + "/programs.kpx";
    std::string error;
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    // The pack is handed to the file manager below and is not deleted in this test. It is used
    // through this pointer until the file manager is destroyed at the end.
    auto *pack = new PakFile;
    ASSERT_TRUE(pack->LoadPakFile(String(path.c_str()), false, nullptr, String(""), 0, nullptr, false));
    pack->SetUsePakSystem(true);
    Kernel::GetInstance()->GetFileManager()->AddPakFile(pack);

    ASSERT_TRUE(InitNull());
    GFXDevice::SetProgramBackEnd(GFXDevice::kDriverDirect3D11, &kRecordingBackEnd);
    Creations().clear();

    // Only the Direct3D 11 back end keeps compiled programs in packs.
    for (GFXDevice::Driver driver : {GFXDevice::kDriverOpenGL, GFXDevice::kDriverDirect3D9}) {
        oDevice.UseProgramsOfDriver(driver);
        EXPECT_FALSE(oDevice.PreloadShadersFromPackFile(pack)) << int(driver);
    }
    EXPECT_TRUE(Creations().empty());

    oDevice.UseProgramsOfDriver(GFXDevice::kDriverDirect3D11);
    EXPECT_TRUE(oDevice.PreloadShadersFromPackFile(pack));
    std::vector<RecordedCreation> const expected = {
        {kSpecialFragment, 1, "special fragment one"},
        {kGenericVertex, 0x2000000a0ull, "generic vertex"},
        {kSpecialVertex, 0xabcdef0123456789ull, "upper-case digits"},
    };
    // The copy keeps the order of creation, which the test does not prescribe. Equal sizes,
    // together with finding each of the three distinct expected records, prove that both hold the
    // same set.
    std::vector<RecordedCreation> sorted = Creations();
    EXPECT_EQ(sorted.size(), expected.size());
    for (RecordedCreation const &e : expected)
        EXPECT_NE(std::find(sorted.begin(), sorted.end(), e), sorted.end())
            << e.sWhat << " " << std::hex << e.iId;
    std::string const packName =
        pack->GetPakFileName().IsEmpty() ? "main pack" : pack->GetPakFileName().GetBuffer();
    std::string const loadedLine = "Loaded 3 packed programs from " + packName + " in ";
    int loaded = -1;
    // A call to rfind with position 0 tests whether the line starts with the text, which leaves
    // out the elapsed time that varies between runs. The loop stops at the first match, and loaded
    // stays -1 if there is none.
    for (size_t i = 0; i < Lines().size() && loaded < 0; ++i)
        if (Lines()[i].text.rfind(loadedLine, 0) == 0)
            loaded = int(i);
    // The checks below read one line before and three lines after the match, so both ends are
    // tested first to keep the indices in range.
    ASSERT_GE(loaded, 1) << "no line for the loaded programs";
    ASSERT_LT(size_t(loaded + 3), Lines().size());
    EXPECT_EQ(Lines()[loaded - 1].text, "--------------------------------------------");
    EXPECT_EQ(Lines()[loaded + 1].text.rfind("Memory used for programs: ", 0), 0u);
    EXPECT_EQ(Lines()[loaded + 2].text.rfind("Time since engine startup: ", 0), 0u);
    EXPECT_EQ(Lines()[loaded + 3].text, "--------------------------------------------");

    GFXDevice::SetProgramBackEnd(GFXDevice::kDriverDirect3D11, nullptr);
    oDevice.UseProgramsOfDriver(GFXDevice::kDriverNone);
    Kernel::GetInstance()->DestroyFileManager();
}

// The vertex constants of fog: height fog takes the model matrix column of
// world height and its parameters; distance fog alone only the parameters.
TEST_F(DeviceFixture, VertexFogConstantsFollowTheConfiguration)
{
    ASSERT_TRUE(InitNull());
    // The values 1 to 16 are all different, so a wrong row or column would show in the constants.
    float model[16];
    for (int i = 0; i < 16; ++i)
        model[i] = float(i + 1);
    oDevice.SetModelMatrix(Matrix44(model), nullptr);
    oDevice.SetHeightFogLevel(12.0f);
    oDevice.SetHeightFogDensityFactor(0.5f);
    oDevice.SetDistanceFogStart(30.0f);
    struct Case
    {
        char const *sName;
        bool bDistance;
        bool bHeight;
        bool bRegister0;
        float aRegister1[4];
    };
    // Register 1 holds the height level, the density factor, the negated distance start and 0. The
    // level 12 appears only with height fog, whereas 0.5 and -30 appear with either kind, even
    // when distance fog is off.
    Case const cases[] = {
        {"height and distance", true, true, true, {12.0f, 0.5f, -30.0f, 0.0f}},
        {"height", false, true, true, {12.0f, 0.5f, -30.0f, 0.0f}},
        {"distance", true, false, false, {0.0f, 0.5f, -30.0f, 0.0f}},
        {"none", false, false, false, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (Case const &c : cases) {
        GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        // The context and the configuration are reset for each case. Otherwise register 0, written
        // by the height cases, would still be marked when the distance case expects it unset.
        context->ResetStates();
        oDevice.GetVPUConfig() = GFXVPUConfig();
        oDevice.GetVPUConfig()[11] = c.bDistance;
        oDevice.GetVPUConfig()[12] = c.bHeight;
        EXPECT_TRUE(oDevice.SetupVPU_PFP());
        EXPECT_EQ(context->GetVertexConstantMask().Get(0), c.bRegister0) << c.sName;
        if (c.bRegister0) {
            GFXDeviceContext::ProgramConstant const &r0 = context->GetVertexProgramConstant(0);
            // These are elements 1, 5, 9 and 13 of the model array, every fourth value starting
            // from the second. Exact comparison works because they are small whole numbers that a
            // float holds exactly.
            float const column[4] = {2.0f, 6.0f, 10.0f, 14.0f};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(r0.aValues[k], column[k]) << c.sName << ", component " << k;
        }
        bool const fog = c.bDistance || c.bHeight;
        EXPECT_EQ(context->GetVertexConstantMask().Get(1), fog) << c.sName;
        // The values are read only when the mask should mark the register, so the case without fog
        // checks just that both registers are left unset.
        if (fog) {
            GFXDeviceContext::ProgramConstant const &r1 = context->GetVertexProgramConstant(1);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(r1.aValues[k], c.aRegister1[k]) << c.sName << ", component " << k;
        }
    }
}

} // namespace
} // namespace Tovarin::EngineCore::DeviceTest
