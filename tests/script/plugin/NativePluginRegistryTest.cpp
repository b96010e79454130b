/*
 * Exercises NativePluginRegistry from manifest parsing to unregistering, with shared libraries
 * copied into a temporary plug-ins folder. The tests fill that folder, let the registry work on
 * it, and then check the return value, the captured log lines and what FakeHost was handed. Tests
 * that need to see or set the plug-in's side open the same library file through PluginHooks; those
 * that check unloading hold no such handle, since it would keep the library loaded. The log
 * callbacks, the unsigned-plugins switch, the trusted roots and the list of statically linked
 * plug-ins are reached through static functions and outlive a test, so the fixture or the test
 * resets them.
 */
#include "script/plugin/NativePluginRegistry.h"
#include "files/CodeSigning.h"
#include "files/TestCertificates.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace NativePluginRegistryTests {

using namespace PluginTestSupport;
using PluginTestSupport::LogLine;
using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::CodeSigning;
using Tovarin::EngineCore::NativePluginRegistry;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;

namespace {

// Plays the game's side of a registration: it keeps the pointers it is handed, in call order, and
// answers with flags that a test sets beforehand. One instance serves a whole test, so a test that
// loops over cases has to set the flags again, or clear the vector it counts, in each round.
class FakeHost : public NativePluginRegistry::Host
{
public:
    bool RegisterWithAIStack(KVRX::Plugin *plugin) override
    {
        // The pointer is recorded before the throw, so a failed attempt shows up in aStacked too.
        // An empty vector therefore proves that no plug-in got this far.
        aStacked.push_back(plugin);
        if (bThrow)
            throw std::runtime_error("plug-in failure");
        return bStackResult;
    }
    bool RegisterWithSoundDevice(KVRX::Plugin *plugin) override
    {
        aSounded.push_back(plugin);
        return bSoundResult;
    }
    void UnregisterAllFromSoundDevice() override { aUnregistered.push_back("sound"); }
    void UnregisterAllFromAIStack() override { aUnregistered.push_back("stack"); }
    // Both unregister calls append to one vector because their relative order is checked: sound
    // first, then stack.
    std::vector<std::string> aUnregistered;
    std::vector<KVRX::Plugin *> aStacked;
    std::vector<KVRX::Plugin *> aSounded;
    bool bStackResult = true;
    bool bSoundResult = true;
    bool bThrow = false;
};

// gtest builds a new fixture for each test, so the folder and the host's records start out empty.
// The state behind the static setters does not, which is why SetUp and TearDown deal with it.
class NativePluginRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLogCapture();
        // Most manifests in these tests carry no certificate and would be refused without this
        // switch. ManifestRules sets it anew for each case.
        PakFile::EnableUnsignedPlugins(true);
    }
    void TearDown() override
    {
        PakFile::EnableUnsignedPlugins(false);
        CodeSigning::SetTrustedRootsPath("");
        StopLogCapture();
    }

    String Dir() const { return String(oFolder.Directory().c_str()); }

    PluginsFolder oFolder;
    FakeHost oHost;
};

// Cuts the first and last lines off the PEM text, leaving the base64 lines that go between the
// certificate tags. It relies on ToPEM returning text without a final newline, because rfind must
// find the break before the END line. The breaks between the base64 lines stay in the result.
std::string CertificateBody(X509 *certificate)
{
    std::string pem = TestCertificates::ToPEM(certificate);
    size_t begin = pem.find('\n') + 1;
    size_t end = pem.rfind('\n');
    return pem.substr(begin, end - begin);
}

TEST_F(NativePluginRegistryTest, ManifestRules)
{
    using TestCertificates::Authority;
    std::string const roots = (oFolder.Root() / "roots.pem").string();
    TestCertificates::WriteFile(roots, TestCertificates::ToPEM(Authority::Get().root.get()) + "\n");
    // The roots must be set before a manifest is parsed: the first case refuses unsigned plug-ins,
    // so its certificate has to be accepted through this file.
    ASSERT_TRUE(CodeSigning::SetTrustedRootsPath(roots.c_str()));
    std::string const trusted =
        "<certificate>" + CertificateBody(Authority::Get().leaf.get()) + "</certificate>";
    std::string const selfSigned =
        "<certificate>" + CertificateBody(Authority::Get().selfSigned.get()) + "</certificate>";
    // Type and arch both match, yet the toolset attribute makes the parser pass this platform
    // over. Alone it yields no library; followed by a Linux platform without a toolset, the answer
    // is plain.so and not tool.so.
    std::string const platformFirst =
        "<platform type=\"Linux\" toolset=\"clang\"><arch type=\"x86_64\">tool.so</arch>"
        "</platform>";

    struct Case
    {
        char const *what;
        std::string manifest; // empty: no manifest file
        bool unsignedAllowed;
        bool ok;
        // Compared only when ok is true, so the refused cases hold null here.
        char const *library;
        char const *warning; // "%s" stands for the path; null: no warning at all
    };
    // Cases with a platform list of their own go between these two, because Manifest() brings its
    // own Windows and Linux platforms. No certificate is included, so such a case needs
    // unsignedAllowed to get a library accepted.
    std::string const wrap = "<manifest><plugin name=\"P\"><files>";
    std::string const unwrap = "</files></plugin></manifest>";
    // Among several matching arch entries the first wins: with a.so for x86_32, then b.so and c.so
    // for x86_64, the expected library is b.so. That row and "no certificate, unsigned allowed"
    // describe the same signing situation but name different warnings. This works because a row
    // names one warning and Logged searches the whole capture for it.
    Case const cases[] = {
        {"valid certificate", Manifest("P", "p.so", trusted), false, true, "p.so", nullptr},
        {"no certificate, unsigned refused", Manifest("P", "p.so"), false, false, nullptr,
         "Refused native plugin that is not signed by a trusted certificate : %s"},
        {"no certificate, unsigned allowed", Manifest("P", "p.so"), true, true, "p.so",
         "No certificate found in native plugin manifest file : %s"},
        {"empty certificate, unsigned refused", Manifest("P", "p.so", "<certificate></certificate>"), false,
         false, nullptr, "Refused native plugin that is not signed by a trusted certificate : %s"},
        {"self-signed certificate, unsigned refused", Manifest("P", "p.so", selfSigned), false, false,
         nullptr, "Refused native plugin that is not signed by a trusted certificate : %s"},
        {"self-signed certificate, unsigned allowed", Manifest("P", "p.so", selfSigned), true, true, "p.so",
         "CodeSigning : accepting a self-signed certificate"},
        {"garbage certificate", Manifest("P", "p.so", "<certificate>bm90IGEgY2VydA==</certificate>"), false,
         false, nullptr, "Refused native plugin that is not signed by a trusted certificate : %s"},
        {"other platforms only",
         wrap + "<platform type=\"Windows\"><arch type=\"x86_32\">p.dll</arch></platform>" + unwrap, true,
         false, nullptr,
         "No native library file found for this platform in native plugin manifest file : %s"},
        {"only platform has a toolset", wrap + platformFirst + unwrap, true, false, nullptr,
         "No native library file found for this platform in native plugin manifest file : %s"},
        {"first platform without toolset is used",
         wrap + platformFirst + "<platform type=\"Linux\"><arch type=\"x86_64\">plain.so</arch></platform>" +
             unwrap,
         true, true, "plain.so", "No certificate found in native plugin manifest file : %s"},
        {"second arch matches",
         wrap +
             "<platform type=\"Linux\"><arch type=\"x86_32\">a.so</arch><arch type=\"x86_64\">b.so</arch>"
             "<arch type=\"x86_64\">c.so</arch></platform>" +
             unwrap,
         true, true, "b.so",
         "Native plugin is not signed by a trusted certificate; it is loaded because unsigned plugins are "
         "allowed : %s"},
        {"no arch for this architecture",
         wrap + "<platform type=\"Linux\"><arch type=\"x86_32\">a.so</arch></platform>" + unwrap, true, false,
         nullptr, "No native library file found for this architecture in native plugin manifest file : %s"},
        {"empty library name",
         wrap + "<platform type=\"Linux\"><arch type=\"x86_64\"></arch></platform>" + unwrap, true, false,
         nullptr,
         "Empty library file name for this platform/architecture in native plugin manifest file : %s"},
        {"library outside its folder", Manifest("P", "../../evil.so"), true, false, nullptr,
         "Refused library file name that leaves its folder in native plugin manifest file : %s"},
        {"no name", "<manifest><plugin><files/></plugin></manifest>", true, false, nullptr,
         "Malformed native plugin manifest file : %s"},
        {"no files", "<manifest><plugin name=\"P\"/></manifest>", true, false, nullptr,
         "Malformed native plugin manifest file : %s"},
        {"no manifest element", "<other><plugin name=\"P\"><files/></plugin></other>", true, false, nullptr,
         "Malformed native plugin manifest file : %s"},
        {"not XML", "<manifest><plugin name=", true, false, nullptr,
         "Could not open or parse native plugin manifest file : %s"},
        {"no manifest file", "", true, false, nullptr,
         "Could not open or parse native plugin manifest file : %s"},
    };
    int n = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        PakFile::EnableUnsignedPlugins(c.unsignedAllowed);
        // A new number for each case keeps the manifests apart. The last case writes nothing, and
        // its path, ending in M18.xml, was not used by an earlier case, so the file is really
        // absent.
        std::string const path = oFolder.Directory() + "M" + std::to_string(n++) + ".xml";
        if (!c.manifest.empty())
            std::ofstream(path) << c.manifest;
        String name, library;
        bool const ok = NativePluginRegistry::ParseAndValidateManifest(String(path.c_str()), name, library);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_STREQ(library.GetBuffer(), c.library);
            EXPECT_STREQ(name.GetBuffer(), "P");
        }
        if (c.warning != nullptr) {
            std::string warning = c.warning;
            size_t at = warning.find("%s");
            // The self-signed warning has no "%s" and is compared as it stands.
            if (at != std::string::npos)
                warning.replace(at, 2, path);
            EXPECT_TRUE(Logged('W', warning)) << (Lines().empty() ? "" : Lines()[0].text);
        } else {
            // With no expected warning, a single captured 'W' line fails the case.
            for (LogLine const &line : Lines())
                EXPECT_NE(line.level, 'W') << line.text;
        }
        // Applies to accepted and refused manifests alike: a bad manifest may cause warnings, but
        // an 'E' line fails the case.
        for (LogLine const &line : Lines())
            EXPECT_TRUE(line.level == 'W' || line.level == 'M') << line.text;
    }
}

// Two names are in play: the folder name, TestPlugin, is the key for Register, Get and
// IsRegistered, while the manifest's name, Test Plugin, appears in the log and comes back from
// GetNameAt.
TEST_F(NativePluginRegistryTest, RegistersAPluginOnceAndHandsItItsContentsFolder)
{
    std::string const library =
        oFolder.Add("TestPlugin", Manifest("Test Plugin", "TestPlugin.so"), "TestPlugin.so");
    // This handle and the registry's refer to one loaded image, since dlopen does not load the
    // same file twice. That is why GetPlugin returns the very pointer the registry holds, and why
    // Record shows what the registry passed in. The handle also keeps the image loaded after
    // UnregisterAll, so unloading is not checked in this test.
    PluginHooks hooks(library);
    ASSERT_NE(hooks.pHandle, nullptr) << dlerror();
    NativePluginRegistry registry;
    Array<String> folders;
    folders.Add(String("TestPlugin"));

    ASSERT_TRUE(registry.RegisterAll(folders, Dir(), oHost));
    EXPECT_TRUE(Logged('M', "Found 0 statically linked native plugin"));
    EXPECT_TRUE(Logged('M', "Registered native plugin : Test Plugin"));
    ASSERT_TRUE(registry.IsRegistered(String("TestPlugin")));
    KVRX::Plugin *plugin = registry.Get(String("TestPlugin"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin, hooks.Get<KVRX::Plugin *(*)()>("GetPlugin")());
    EXPECT_STREQ(registry.GetNameAt(0).GetBuffer(), "Test Plugin");
    EXPECT_EQ(oHost.aStacked, std::vector<KVRX::Plugin *>{plugin});
    EXPECT_NE(hooks.Record().find("contents " + oFolder.Directory() + "TestPlugin/Contents\n"),
              std::string::npos);

    // Registering a known folder again counts as success, not as an error, and the host is not
    // asked a second time.
    EXPECT_TRUE(registry.Register(String("TestPlugin"), Dir(), oHost));
    EXPECT_EQ(oHost.aStacked.size(), size_t(1)) << "a registered folder is not loaded again";
    EXPECT_EQ(registry.Get(String("Other")), nullptr);

    registry.UnregisterAll(oHost);
    EXPECT_TRUE(Logged('M', "Unregistered native plugin file : Test Plugin"));
    EXPECT_EQ(oHost.aUnregistered, (std::vector<std::string>{"sound", "stack"}));
    EXPECT_EQ(registry.GetCount(), 0u);
    EXPECT_EQ(registry.Get(String("TestPlugin")), nullptr);
}

// Among the tested versions, javavm first appears at 0x01090008, d3d, xaudio and events at
// 0x01090009, nacl at 0x01090100 and the sound device at 0x01090200. 0x01090202 adds nothing but
// the warning about a more recent SDK. A plug-in with an older version still registers; it just
// receives less.
TEST_F(NativePluginRegistryTest, SdkVersionDecidesWhatThePluginReceives)
{
    struct Case
    {
        unsigned int version;
        char const *record; // what the plug-in was handed, in order
        bool soundDevice;
        bool events;
        bool newerWarning;
    };
    Case const cases[] = {
        {0x01090005, "", false, false, false},
        {0x01090008, "javavm null\n", false, false, false},
        {0x01090009, "javavm null\nd3d null\nxaudio null\n", false, true, false},
        {0x01090100, "javavm null\nd3d null\nxaudio null\nnacl null\n", false, true, false},
        {0x01090200, "javavm null\nd3d null\nxaudio null\nnacl null\n", true, true, false},
        {0x01090202, "javavm null\nd3d null\nxaudio null\nnacl null\n", true, true, true},
    };
    int n = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.version);
        std::string const folder = "V" + std::to_string(n++);
        // A folder per version means a separate copy of the library, and so a separate image with
        // its own version, record and event list. The plug-ins in V0 to V5 do not see each other's
        // calls.
        std::string const library = oFolder.Add(folder, Manifest(folder, "TestPlugin.so"), "TestPlugin.so");
        PluginHooks hooks(library);
        ASSERT_NE(hooks.pHandle, nullptr);
        // Must come before Register, which decides what to hand over by the version the plug-in
        // reports at that moment.
        hooks.SetSDKVersion(c.version);
        Lines().clear();
        // The host outlives the rounds. Without this, the last round would count the sound
        // registrations of V4 and V5 together and find 2 instead of 1.
        oHost.aSounded.clear();
        NativePluginRegistry registry;
        ASSERT_TRUE(registry.Register(String(folder.c_str()), Dir(), oHost));

        std::string const contents = "contents " + oFolder.Directory() + folder + "/Contents\n";
        // The whole record is compared, so the contents folder has to be handed over first, and a
        // call that the row does not list fails the case.
        EXPECT_EQ(hooks.Record(), contents + c.record);
        EXPECT_EQ(oHost.aSounded.size(), c.soundDevice ? 1u : 0u);
        EXPECT_EQ(
            Logged('W', "Native plugin file has been compiled with a more recent SDK version : " + library),
            c.newerWarning);
        registry.SendEvent(NativePluginRegistry::eEventFrameBegin);
        EXPECT_EQ(hooks.Events().size(), c.events ? 1u : 0u);
    }
}

// No PluginHooks is opened here: its handle would keep the library loaded, and IsLoaded would
// return true even after the registry had let go. The cases fail at stages from the missing
// manifest to the sound device, and after each one the registry must hold neither an entry nor the
// library.
TEST_F(NativePluginRegistryTest, FailedRegistrationsLeaveNoEntryAndUnloadTheLibrary)
{
    struct Case
    {
        char const *what;
        std::string manifest;
        char const *source; // library copied into the folder; empty: none
        bool stackResult;
        bool soundResult;
        bool throws;
        // Null skips the log check in this test, whereas in ManifestRules it demands that no
        // warning be logged.
        char const *warning; // a "%s" is replaced by the library path
    };
    // The exception is thrown by FakeHost::RegisterWithAIStack, so Register has to catch it and
    // undo the load. The sound device row needs a test plug-in whose default version gets the
    // device asked at all; in the version test that happens from 0x01090200 on. The refusals are
    // logged under the manifest's name, such as Refused, not under the folder's, F0.
    Case const cases[] = {
        {"AI stack refuses", Manifest("Refused", "TestPlugin.so"), VANTILE_TEST_PLUGIN, false, true, false,
         "Could not register native plugin : Refused"},
        {"sound device refuses", Manifest("NoSound", "TestPlugin.so"), VANTILE_TEST_PLUGIN, true, false,
         false, "Could not register native plugin : NoSound"},
        {"plug-in code throws", Manifest("Thrower", "TestPlugin.so"), VANTILE_TEST_PLUGIN, true, true, true,
         "Could not register native plugin : Thrower"},
        {"no entry point", Manifest("NoEntry", "TestPlugin.so"), VANTILE_SHAREDLIB_FIXTURE, true, true, false,
         "Could not find valid entry point in native plugin file : %s"},
        {"no library", Manifest("Missing", "TestPlugin.so"), "", true, true, false,
         "Could not open native plugin file : %s"},
        {"no manifest", "", VANTILE_TEST_PLUGIN, true, true, false, nullptr},
    };
    int n = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::string const folder = "F" + std::to_string(n++);
        std::string const library = oFolder.Add(folder, c.manifest, "TestPlugin.so", c.source);
        // Add writes a manifest file even for an empty text, so the file has to be deleted for the
        // manifest to be missing and not just empty.
        if (c.manifest.empty())
            std::filesystem::remove(oFolder.Root() / "Plugins" / folder / "Manifest.xml");
        // All three flags are set in each round, because the shared host still has those of the
        // case before.
        oHost.bStackResult = c.stackResult;
        oHost.bSoundResult = c.soundResult;
        oHost.bThrow = c.throws;
        Lines().clear();
        NativePluginRegistry registry;
        EXPECT_FALSE(registry.Register(String(folder.c_str()), Dir(), oHost));
        EXPECT_FALSE(registry.IsRegistered(String(folder.c_str())));
        EXPECT_EQ(registry.GetCount(), 0u);
        EXPECT_FALSE(IsLoaded(library)) << "the library stays loaded";
        if (c.warning != nullptr) {
            std::string warning = c.warning;
            size_t at = warning.find("%s");
            if (at != std::string::npos)
                warning.replace(at, 2, library);
            EXPECT_TRUE(Logged('W', warning)) << (Lines().empty() ? "" : Lines().back().text);
        }
    }
}

// Good is a complete plug-in folder, so "../Plugins/Good" and "Good/../Good" both lead to
// something that exists. Their refusal must therefore come from the form of the name and not from
// a missing folder.
TEST_F(NativePluginRegistryTest, RefusesFolderNamesThatLeaveThePluginsFolder)
{
    oFolder.Add("Good", Manifest("Good", "TestPlugin.so"), "TestPlugin.so");
    NativePluginRegistry registry;
    for (char const *name : {"../Plugins/Good", "..", ".", "Good/../Good", "a\\b", "/tmp/Good", ""}) {
        Lines().clear();
        EXPECT_FALSE(registry.Register(String(name), Dir(), oHost)) << name;
        EXPECT_TRUE(Logged(
            'W', std::string("Refused native plugin folder name that leaves the plugins folder : ") + name))
            << name;
    }
    // aStacked is not cleared inside the loop, so this one check covers all seven names.
    EXPECT_TRUE(oHost.aStacked.empty());
    EXPECT_EQ(registry.GetCount(), 0u);
}

TEST_F(NativePluginRegistryTest, EventsReachOnlyPluginsThatTakeThemInFrameOrder)
{
    std::string const oldLibrary = oFolder.Add("Old", Manifest("Old", "TestPlugin.so"), "TestPlugin.so");
    std::string const newLibrary = oFolder.Add("New", Manifest("New", "TestPlugin.so"), "TestPlugin.so");
    PluginHooks oldHooks(oldLibrary), newHooks(newLibrary);
    // The two versions lie on either side of the point where events start: 0x01090008 gets none,
    // 0x01090009 gets all eight. Each is set on its own copy of the library and before
    // registration.
    oldHooks.SetSDKVersion(0x01090008);
    newHooks.SetSDKVersion(0x01090009);
    NativePluginRegistry registry;
    Array<String> folders;
    folders.Add(String("Old"));
    folders.Add(String("New"));
    ASSERT_TRUE(registry.RegisterAll(folders, Dir(), oHost));

    std::vector<unsigned int> const sent = {
        NativePluginRegistry::eEventGameStarted,  NativePluginRegistry::eEventFrameBegin,
        NativePluginRegistry::eEventFrameEnd,     NativePluginRegistry::eEventRenderBegin,
        NativePluginRegistry::eEventRenderEnd,    NativePluginRegistry::eEventGamePausing,
        NativePluginRegistry::eEventGameResuming, NativePluginRegistry::eEventGameStopping,
    };
    for (unsigned int code : sent) {
        registry.SendEvent(code);
        // An unknown code follows each known one. New must end up with exactly the list in sent,
        // so none of these may be passed on.
        registry.SendEvent(0x12345678);
    }
    EXPECT_EQ(newHooks.Events(), sent);
    EXPECT_TRUE(oldHooks.Events().empty());
    // The check above uses the enumerators on both sides and would pass whatever their values.
    // This one ties all eight codes, in the order sent, to fixed numbers, so a changed enumerator
    // value shows up.
    EXPECT_EQ(std::vector<unsigned int>(sent.begin(), sent.begin() + 8),
              (std::vector<unsigned int>{0x7cbb0aef, 0x9791c035, 0x6a05f39a, 0x7d99beb9, 0x5eccbef5,
                                         0x3458cd8d, 0x2d9073a7, 0x1802643e}));
}

// ForceAllToBeLoaded takes the force switch first and then whether a game is running. While the
// switch is on, UnregisterAll leaves the plug-ins alone. Once it is off, they go at the next
// UnregisterAll if a game is running, or at once if none is. No PluginHooks is held, so IsLoaded
// reflects the registry's own hold on the library.
TEST_F(NativePluginRegistryTest, ForcedLoadingOutlivesUnregistering)
{
    std::string const library = oFolder.Add("TestPlugin", Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
    NativePluginRegistry registry;
    Array<String> folders;
    folders.Add(String("TestPlugin"));

    EXPECT_TRUE(registry.ForceAllToBeLoaded(true, false, folders, Dir(), oHost));
    // Repeating the call still succeeds, but the folder is already registered, so the host has
    // been asked just once.
    EXPECT_TRUE(registry.ForceAllToBeLoaded(true, false, folders, Dir(), oHost));
    EXPECT_EQ(oHost.aStacked.size(), 1u);
    registry.UnregisterAll(oHost);
    EXPECT_TRUE(registry.IsRegistered(String("TestPlugin"))) << "a forced plug-in stays through a reset";
    EXPECT_TRUE(IsLoaded(library));

    // False is the new state of the switch here and not a sign of failure.
    EXPECT_FALSE(registry.ForceAllToBeLoaded(false, true, folders, Dir(), oHost));
    EXPECT_TRUE(registry.IsRegistered(String("TestPlugin"))) << "a running game keeps its plug-ins";
    // With the switch off, the same call that left the plug-in in place before now unloads it.
    registry.UnregisterAll(oHost);
    EXPECT_FALSE(IsLoaded(library));

    EXPECT_TRUE(registry.ForceAllToBeLoaded(true, false, folders, Dir(), oHost));
    EXPECT_FALSE(registry.ForceAllToBeLoaded(false, false, folders, Dir(), oHost));
    EXPECT_EQ(registry.GetCount(), 0u) << "released while the game is idle: unregistered at once";
    EXPECT_FALSE(IsLoaded(library));

    // This manifest has no plugin element, so Broken cannot register. That one folder makes the
    // result false although TestPlugin is fine.
    oFolder.Add("Broken", "<manifest/>", "TestPlugin.so");
    folders.Add(String("Broken"));
    EXPECT_FALSE(registry.ForceAllToBeLoaded(true, false, folders, Dir(), oHost)) << "the flag is the result";
    registry.UnregisterAll(oHost);
}

// A plug-in linked into the program itself.
class StaticPlugin : public KVRX::Plugin
{
public:
    // Higher than 0x01090202, which already counts as more recent in the version test, so
    // registration logs that warning.
    unsigned int GetSDKVersion() override { return 0x01090300; }
    // Keeps a copy of the text, so the check after registration does not depend on how long the
    // caller's buffer lives.
    void SetContentsDirectory(char const *directory) override { sContents = directory; }
    // Without an engine API or packages there is nothing for an AI stack to take over. That is
    // enough here, because FakeHost asks for neither.
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 0; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return nullptr; }
    std::string sContents;
};

TEST_F(NativePluginRegistryTest, StaticallyLinkedPluginsRegisterUnderTheirIdentifier)
{
    // Declared before the registry so that it outlives it: the registry hands back this very
    // address and makes no copy.
    StaticPlugin plugin;
    ASSERT_TRUE(NativePluginRegistry::AddStaticallyLinkedPlugin(&plugin, "Builtin"));
    // A null instance is accepted into the list. The problem comes up in RegisterAll, which logs
    // it under index 1 and the identifier.
    ASSERT_TRUE(NativePluginRegistry::AddStaticallyLinkedPlugin(nullptr, "Empty"));
    NativePluginRegistry registry;
    // The folder list is empty, so the false result comes from the entry without an instance.
    // Builtin is registered all the same, as Get shows below.
    EXPECT_FALSE(registry.RegisterAll(Array<String>(), Dir(), oHost));
    // The list belongs to the class and not to this registry. Left filled, it would make a later
    // RegisterAll in the same process count these two, while another test expects "Found 0". The
    // registered entry survives the removal.
    NativePluginRegistry::RemoveAllStaticallyLinkedPlugins();

    EXPECT_TRUE(Logged('M', "Found 2 statically linked native plugin"));
    EXPECT_TRUE(
        Logged('W', "Statically linked native plugin file 0 (Builtin) has been compiled with a more recent "
                    "SDK version"));
    EXPECT_TRUE(Logged('M', "Registered statically linked native plugin 0 (Builtin)"));
    EXPECT_TRUE(
        Logged('W', "Failed to register statically linked native plugin 1 (Empty) : no instance found."));
    EXPECT_TRUE(Logged('W', "Could not register statically linked native plugin 1 (Empty)"));
    EXPECT_EQ(registry.Get(String("Builtin")), &plugin);
    // The path is put together from the plug-ins directory and the identifier; this test creates
    // no such folder.
    EXPECT_EQ(plugin.sContents, oFolder.Directory() + "Builtin/Contents");
    registry.UnregisterAll(oHost);
}

} // namespace

}  // namespace NativePluginRegistryTests
