// The native cache, debug, log, input, light, group, microphone, music and
// network packages, called through the test plug-in by API id.

#include "tests/scriptapi/lua/RecordingCacheHost.h"
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/attributes/ObjectLightAttributes.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace AINativeAPI_HostServicesTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using CacheHost = CacheTestSupport::RecordingCacheHost;

// One line captured from the engine log, stored by the callbacks that the fixture's SetUp
// installs.
struct LogLine
{
    // 'M', 'W' or 'E', set by the callback that delivered the line, so a test can tell a message
    // from a warning or an error with the same text.
    char cLevel;
    // The category the engine log passes with the line. The tests expect 5 for lines written by
    // the log functions and 0 for the network warning.
    int iCategory;
    std::string sText;
};

// The log callbacks are lambdas without captures and cannot reach the fixture object, so the lines
// go into a function-local static. It outlives a single test, which is why SetUp empties it.
std::vector<LogLine> &LogLines()
{
    static std::vector<LogLine> lines;
    return lines;
}

// Captures the engine log for the length of a test, on top of the objects, stack and call helpers
// of the base fixture. Tests that look at the lines of one particular call clear the list just
// before it.
class NativeHostServicesTest : public NativeObjectFixture
{
protected:
    // The list is emptied before the callbacks go in, so a test starts without lines left over
    // from the one before.
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        LogLines().clear();
        // The enabled flag is state of the engine log and not of the fixture. A test that switches
        // logging off would otherwise silence the ones after it.
        Log::Enable(true);
        Log::SetMessageCallback([](int c, char const *t) { LogLines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { LogLines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { LogLines().push_back({'E', c, t}); });
    }

    // Logging is switched back on even if the test stopped early while it was off. The callbacks
    // come out before the base teardown, so nothing logged there lands in the list.
    void TearDown() override
    {
        Log::Enable(true);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        NativeObjectFixture::TearDown();
    }

    // Wraps a C string in a record, to keep argument lists short. A record holding a null string
    // has to be built by hand, as LogJoinsValuesIntoOneBoundedLine does.
    static Record S(char const *text)
    {
        Record record;
        record.SetStringValue(text);
        return record;
    }

    // Counts captured lines whose level and whole text both match. A partial match does not count,
    // and the category is not compared.
    static int CountLines(char level, std::string const &text)
    {
        int count = 0;
        for (LogLine const &line : LogLines())
            count += line.cLevel == level && line.sText == text ? 1 : 0;
        return count;
    }

    // Turns a null string pointer into "", since building a std::string from null is undefined. An
    // empty answer therefore does not prove that the result is a string; tests that care also
    // check GetType.
    std::string Text(int i) const
    {
        char const *text = aResults[i].GetStringValue();
        return text != nullptr ? text : "";
    }
};

// ---------------------------------------------------------------------------
// cache

namespace CacheId {
// The value is what selects the function in Call and pCall. The name is there for the reader, so a
// changed value would make the test exercise something else.
constexpr unsigned int addFile = 0xAC10CECAu;
constexpr unsigned int addStreamFile = 0x8D35DCF2u;
constexpr unsigned int getFileStatus = 0x8F37AFA0u;
constexpr unsigned int pauseFileReceiving = 0xC52B6093u;
constexpr unsigned int resumeFileReceiving = 0xC68799E8u;
constexpr unsigned int cancelFileReceiving = 0xD809AB6Eu;
constexpr unsigned int sendFile = 0x39ECE510u;
constexpr unsigned int getFileSendStatus = 0x7EBDFD75u;
constexpr unsigned int removeFile = 0x4BBEFA7Cu;
constexpr unsigned int getFileProperty = 0xB83322F3u;
constexpr unsigned int getFileContentAsString = 0x78F451FBu;
constexpr unsigned int empty = 0x8DF0CADBu;
} // namespace CacheId

// Puts a recording cache host on the kernel, so the tests can compare the exact requests that
// reach it, in order, without any real transfer.
class NativeCacheTest : public NativeHostServicesTest
{
protected:
    void SetUp() override
    {
        NativeHostServicesTest::SetUp();
        CacheHost::Install(pKernel);
    }
    // Undoes SetUp in reverse: the host comes off the kernel before the base fixture is torn down.
    void TearDown() override
    {
        CacheHost::Remove(pKernel);
        NativeHostServicesTest::TearDown();
    }
    // Returns the host's own list by reference, so clearing it here resets what the host has
    // recorded.
    static std::vector<std::string> &Calls() { return CacheHost::Get().aCalls; }
};

// Runs a table of single calls and compares both the number of results and the host's record. The
// third argument of addFile becomes the header, with the number 12 written as "12", while
// addStreamFile drops its third argument and puts Resources/Movies/ before the name.
TEST_F(NativeCacheTest, CallbacksReachTheHostWithHeadersAndCancelRules)
{
    struct Case
    {
        unsigned int iID;
        std::vector<Record> aArguments;
        // How many results the call must report: 1 for the functions that answer, 0 for those that
        // just act.
        int iResults;
        // The host calls expected, in order. It needs at least one entry, because the failure
        // message below reads the first.
        std::vector<std::string> aCalls;
    } const cases[] = {
        {CacheId::addFile, {S("note.txt"), S("http://x/n")}, 0, {"add note.txt http://x/n []"}},
        {CacheId::addFile, {S("note.txt"), S("http://x/n"), S("Accept: */*")}, 0,
         {"add note.txt http://x/n [Accept: */*]"}},
        {CacheId::addFile, {S("note.txt"), S("http://x/n"), Record(12.0f)}, 0, {"add note.txt http://x/n [12]"}},
        {CacheId::addStreamFile, {S("intro.ogg"), S("http://x/i"), S("ignored")}, 0,
         {"add Resources/Movies/intro.ogg http://x/i [] stream"}},
        {CacheId::getFileStatus, {S("note.txt")}, 1, {"status note.txt"}},
        {CacheId::pauseFileReceiving, {S("a.kpx")}, 0, {"pause a.kpx"}},
        {CacheId::resumeFileReceiving, {S("a.kpx")}, 0, {"resume a.kpx"}},
        {CacheId::sendFile, {S("note.txt"), S("http://y/")}, 1, {"send note.txt http://y/"}},
        {CacheId::getFileSendStatus, {S("note.txt")}, 1, {"send status note.txt"}},
        {CacheId::removeFile, {S("done.txt")}, 0, {"delete done.txt"}},
        // A file still receiving is deleted; a whole one stays.
        {CacheId::cancelFileReceiving, {S("note.txt")}, 0, {"status note.txt", "delete note.txt"}},
        {CacheId::cancelFileReceiving, {S("done.txt")}, 0, {"status done.txt"}},
    };
    // A status of 1 means the file is whole, so cancelling done.txt ends after the status query.
    // No status is set here for note.txt, which answers 0.5 below and is therefore deleted when
    // cancelled.
    CacheHost::Get().hStatuses["done.txt"] = 1.0f;
    for (Case const &c : cases) {
        Calls().clear();
        aArguments = c.aArguments;
        for (Record &result : aResults)
            result.SetNil();
        // Uses pCall directly, so the argument count is exactly the size of the case's list. That
        // count is what separates addFile with a header from addFile without one.
        EXPECT_EQ(pCall(c.iID, int(aArguments.size()), aArguments.data(), aResults), c.iResults) << c.aCalls[0];
        EXPECT_EQ(Calls(), c.aCalls);
    }
    // The table checks just the number of results; these calls check the values that come back
    // from the host.
    Call(CacheId::getFileStatus, {S("note.txt")});
    EXPECT_EQ(N(0), 0.5f);
    Call(CacheId::getFileSendStatus, {S("note.txt")});
    EXPECT_EQ(N(0), 0.25f);
    Call(CacheId::sendFile, {S("note.txt"), S("http://y/")});
    EXPECT_TRUE(aResults[0].GetBooleanValue());

    // Emptying the cache goes through a callback of its own on the kernel. Without it the call is
    // accepted and the host sees nothing; once it is installed, the same call reaches it exactly
    // once.
    Calls().clear();
    Call(CacheId::empty, {});
    EXPECT_TRUE(Calls().empty()) << "no clear callback installed";
    pKernel->SetCacheClearCallback([](void *) { CacheHost::Note("clear"); }, &CacheHost::Get());
    Call(CacheId::empty, {});
    EXPECT_EQ(Calls(), std::vector<std::string>{"clear"});
}

// A name with a path component never reaches the host and answers as an
// invalid name.
TEST_F(NativeCacheTest, NamesWithAPathComponentAreRefused)
{
    // Covers parent folders, both kinds of slash, an absolute path, a drive prefix and two dots
    // inside a plain name. The last shows that ".." is refused anywhere, not just as a whole path
    // component.
    for (char const *name : {"../up.kpx", "a/b.kpx", "/etc/pwd.txt", "a\\b.txt", "c:boot.ini", "x..y.txt"}) {
        SCOPED_TRACE(name);
        Calls().clear();
        LogLines().clear();
        // Plants readable content under the refused name: a length of 3 and then "abc", 7 bytes in
        // all. If the name were looked up, the content call below would answer "abc" instead of
        // "". The explicit size is needed because the literal holds zero bytes.
        CacheHost::Get().hCachedContents[name] = std::string("\x03\0\0\0abc", 7);
        Call(CacheId::addFile, {S(name), S("http://x/")});
        Call(CacheId::removeFile, {S(name)});
        Call(CacheId::cancelFileReceiving, {S(name)});
        EXPECT_EQ(Call(CacheId::getFileStatus, {S(name)}), 1);
        // A refused name answers -1, which keeps it apart from a real progress value such as 0.5
        // or 1.
        EXPECT_EQ(N(0), -1.0f);
        EXPECT_EQ(Call(CacheId::sendFile, {S(name), S("http://x/")}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        EXPECT_EQ(Call(CacheId::getFileProperty, {S(name), Record(6.0f)}), 1);
        EXPECT_TRUE(aResults[0].IsNil());
        EXPECT_EQ(Call(CacheId::getFileContentAsString, {S(name)}), 1);
        EXPECT_EQ(Text(0), "");
        // The message is built only when the expectation fails, and then the list has an entry, so
        // front() is valid there.
        EXPECT_TRUE(Calls().empty()) << Calls().front();
        // Seven calls above use the same bad name, so the warning may appear several times; the
        // test asks for at least one with exactly this text.
        EXPECT_GE(CountLines('W', std::string("Cache : invalid file name ( '") + name +
                                      "' ) : it must stay in its folder"),
                  1);
    }
}

// The content is the one string stored at the start of the cached file; a
// stored length beyond the file's bytes reads as "".
TEST_F(NativeCacheTest, ContentIsOneStoredStringReadWithinTheFile)
{
    // The first four bytes hold the length, lowest byte first: 5 selects "hello", and the
    // remaining " and more" is ignored. The size of 18 is 4 length bytes plus 14 characters.
    CacheHost::Get().hCachedContents["fetched.txt"] = std::string("\x05\0\0\0hello and more", 18);
    // The length says 255 but 5 bytes follow it. The answer is empty and not the shortened text
    // "short".
    CacheHost::Get().hCachedContents["long.txt"] = std::string("\xff\0\0\0short", 9);
    // A stored length of zero is a valid empty string, and it gives the same answer as a bad
    // length or a missing file.
    CacheHost::Get().hCachedContents["blank.txt"] = std::string("\0\0\0\0", 4);
    struct Case
    {
        char const *pName;
        char const *pContent;
    } const cases[] = {
        {"fetched.txt", "hello"}, {"long.txt", ""}, {"blank.txt", ""}, {"missing.txt", ""}};
    for (Case const &c : cases) {
        EXPECT_EQ(Call(CacheId::getFileContentAsString, {S(c.pName)}), 1) << c.pName;
        // Checked apart from the text because Text also turns a null string into "". Even a
        // missing file must answer with a string and not with nil.
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeString) << c.pName;
        EXPECT_EQ(Text(0), c.pContent) << c.pName;
    }
    // A property the kernel cannot answer gives exactly one nil.
    aResults[1].SetNumberValue(9.0f);
    EXPECT_EQ(Call(CacheId::getFileProperty, {S("missing.txt"), Record(3.0f)}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
}

// ---------------------------------------------------------------------------
// log and debug

namespace LogId {
constexpr unsigned int message = 0x7347F97Eu;
constexpr unsigned int warning = 0x85B455C7u;
constexpr unsigned int error = 0x7069629Bu;
constexpr unsigned int enable = 0xB352778Au;
constexpr unsigned int isEnabled = 0xCD9D66EBu;
} // namespace LogId

namespace DebugId {
constexpr unsigned int getTotalMemoryUsed = 0xDDECC97Bu;
constexpr unsigned int getLastFrameTotalTriangles = 0xDA8558E9u;
constexpr unsigned int getFailedToCompileShaderList = 0x531ECC43u;
constexpr unsigned int getLastFrameTotalShaderCompileTime = 0x7ADDEEDAu;
constexpr unsigned int setDisplayFilter = 0xAA61CB5Bu;
constexpr unsigned int drawLine = 0x393077CBu;
} // namespace DebugId

// Runs each case through one log call and expects exactly one line, with the arguments written one
// after another and no separator between them.
TEST_F(NativeHostServicesTest, LogJoinsValuesIntoOneBoundedLine)
{
    Object *object = AddObject();
    // An object handle is written as its ID in eight hexadecimal digits: 255 gives 0x000000ff. An
    // ID of 0 gives 00000000 without the prefix, as printf's # flag does for zero.
    object->SetID(255);
    Object *zero = AddObject();
    zero->SetID(0);
    Record const o = H(object);
    Record const z = H(zero);
    Record const scene = H(pScene, AIStack::eHandleScene);
    // A string record whose pointer is null adds nothing to the line, so joined with "a" it gives
    // just "a" and not the word nil.
    Record nullString;
    nullString.SetStringValue(nullptr);
    // Longer than the 512 characters a value may add when several are joined. Passed alone it
    // comes out whole, but followed by "!" it is cut to 512 characters before the "!" is added.
    std::string const long600(600, 'x');
    // Five of these are joined. Each is cut to 512 characters, which makes 2560, more than the
    // buffer holds, so the line ends after 2047 characters and leaves one byte for the terminator.
    std::string const long3000(3000, 'y');
    struct Case
    {
        unsigned int iID;
        std::vector<Record> aArguments;
        char cLevel;
        std::string sLine;
    } const cases[] = {
        {LogId::message, {S("Score: "), Record(12.5f), Record(true), Record()}, 'M', "Score: 12.5truenil"},
        {LogId::warning, {Record(3.0f)}, 'W', "3"},
        {LogId::error, {Record(false)}, 'E', "false"},
        {LogId::message, {o}, 'M', "0x000000ff"},
        {LogId::message, {z, S("|"), scene}, 'M', "00000000|Objects"},
        {LogId::message, {HandleRecord(999)}, 'M', "(nil)"},
        {LogId::message, {nullString, S("a")}, 'M', "a"},
        {LogId::message, {S(long600.c_str())}, 'M', long600},
        {LogId::message, {S(long600.c_str()), S("!")}, 'M', std::string(512, 'x') + "!"},
        // Joined lines are cut at the end of the 2048-byte buffer.
        {LogId::message, {S(long3000.c_str()), S(long3000.c_str()), S(long3000.c_str()), S(long3000.c_str()),
                          S(long3000.c_str())}, 'M', std::string(2047, 'y')},
    };
    for (Case const &c : cases) {
        LogLines().clear();
        aArguments = c.aArguments;
        EXPECT_EQ(pCall(c.iID, int(aArguments.size()), aArguments.data(), aResults), 0);
        // Stops the test if the line is missing, because the checks below index the first entry.
        ASSERT_EQ(LogLines().size(), 1u) << c.sLine.substr(0, 40);
        EXPECT_EQ(LogLines()[0].cLevel, c.cLevel) << c.sLine;
        EXPECT_EQ(LogLines()[0].iCategory, 5) << c.sLine;
        EXPECT_EQ(LogLines()[0].sText, c.sLine);
    }
    // No values make an empty line, which the engine log does not write.
    LogLines().clear();
    EXPECT_EQ(Call(LogId::message, {}), 0);
    EXPECT_TRUE(LogLines().empty());
}

// Switching the log off must silence messages, warnings and errors alike, while isEnabled goes on
// answering so that a script can find out.
TEST_F(NativeHostServicesTest, DisabledLogWritesNothing)
{
    Call(LogId::enable, {Record(false)});
    EXPECT_EQ(Call(LogId::isEnabled, {}), 1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    // Cleared after the switch, so the check below covers just the three calls that follow.
    LogLines().clear();
    Call(LogId::message, {S("a")});
    Call(LogId::warning, {S("b"), Record(1.0f)});
    Call(LogId::error, {});
    EXPECT_TRUE(LogLines().empty());
    // The flag is given as the number 1 here, not as a boolean, and must still switch the log on.
    Call(LogId::enable, {Record(1.0f)});
    Call(LogId::isEnabled, {});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
}

// The debug functions must answer with their usual types before a frame has been drawn: the
// triangle count is 0, while memory use is already above 0.
TEST_F(NativeHostServicesTest, DebugAnswersWithoutADrawnFrame)
{
    EXPECT_EQ(Call(DebugId::getTotalMemoryUsed, {}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNumber);
    EXPECT_GT(N(0), 0.0f);
    EXPECT_EQ(Call(DebugId::getLastFrameTotalTriangles, {}), 1);
    EXPECT_EQ(N(0), 0.0f);
    // A marker in the second slot. It must still read 7 after the call, which proves that no
    // second result was written.
    aResults[1].SetNumberValue(7.0f);
    // Passes no argument array at all, so a function without arguments must not read through the
    // pointer.
    EXPECT_EQ(pCall(DebugId::getLastFrameTotalShaderCompileTime, 0, nullptr, aResults), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNumber);
    EXPECT_EQ(N(1), 7.0f) << "one result only";
    EXPECT_EQ(Call(DebugId::getFailedToCompileShaderList, {}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeString);
    EXPECT_EQ(Call(DebugId::setDisplayFilter, {Record(2.0f), Record(true)}), 0);
    EXPECT_EQ(Call(DebugId::drawLine, {Record(1.0f)}), 0);
}

// ---------------------------------------------------------------------------
// light and group

namespace LightId {
constexpr unsigned int getType = 0x4E235895u;
constexpr unsigned int isDynamic = 0x1DEA611Du;
constexpr unsigned int isActive = 0xB9B17637u;
constexpr unsigned int setActive = 0x62FDD1A7u;
constexpr unsigned int setColor = 0x5CB27590u;
constexpr unsigned int getColor = 0xA4434A41u;
constexpr unsigned int setClipMaskBit = 0x14EF8B6Du;
constexpr unsigned int getClipMaskBit = 0x6BF1381Au;
constexpr unsigned int setDynamic = 0xED3EBEFEu;
constexpr unsigned int setClipRectangle = 0xF0F8E888u;
constexpr unsigned int getClipRectangle = 0x221B6F7Bu;
} // namespace LightId

constexpr unsigned int kGroupGetSubObjectAt = 0x89D1AEB6u;
constexpr unsigned int kObjectGetChildAt = 0x76093EA3u;

// Sets values through the script calls and reads them back both from the light's own attributes
// and through the getters, then repeats the getters on handles that are not lights.
TEST_F(NativeHostServicesTest, LightAttributesOfALightObjectOnly)
{
    Object *lamp = AddObject(Object::kTypeLight);
    Object *dummy = AddObject();
    Record const l = H(lamp);
    ObjectLightAttributes *light = lamp->GetLightAttributes();
    // Everything below writes through this pointer or reads from it, so the test stops here if the
    // object has no light attributes.
    ASSERT_NE(light, nullptr);

    // Components are clamped to 0..1 and then truncated to bytes: 0.5 * 255 = 127.5 becomes 127,
    // 1.2 becomes 255 and -0.1 becomes 0.
    Call(LightId::setColor, {l, Record(0.5f), Record(1.2f), Record(-0.1f)});
    // Red 127, green 255, blue 0, alpha 255.
    EXPECT_EQ(light->GetColor().GetR8G8B8A8(), 0x7FFF00FFu);
    EXPECT_EQ(Call(LightId::getColor, {l}), 3);
    // The getter reads the stored byte, so 0.5 comes back as 127/255, about 0.498.
    EXPECT_NEAR(N(0), 127.0f / 255.0f, 1e-6f);
    EXPECT_EQ(N(1), 1.0f);
    EXPECT_EQ(N(2), 0.0f);

    Call(LightId::setActive, {l, Record(true)});
    Call(LightId::setDynamic, {l, Record(false)});
    Call(LightId::isActive, {l});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(LightId::isDynamic, {l});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    // Nil counts as false, so this switches the light off. The end of the test relies on it
    // staying off.
    Call(LightId::setActive, {l, Record()});
    EXPECT_FALSE(light->IsActive());

    // Bit 33 is bit 1; bits 16 to 31 name no bit of the mask.
    uint16_t const before = uint16_t(light->GetClipMask().GetBits());
    // Bit 20 would be bit 4 if the index wrapped at 16. The value written is the opposite of the
    // present bit 4, so any such wrap would change the mask and be seen.
    Call(LightId::setClipMaskBit, {l, Record(20.0f), Record(!(before & (1u << 4)))});
    EXPECT_EQ(uint16_t(light->GetClipMask().GetBits()), before);
    // The fraction is dropped, 33.9 to 33, and 33 modulo 32 is 1. The result is therefore read
    // back through bit 1.
    Call(LightId::setClipMaskBit, {l, Record(33.9f), Record(false)});
    Call(LightId::getClipMaskBit, {l, Record(1.0f)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(LightId::setClipMaskBit, {l, Record(33.0f), Record(true)});
    Call(LightId::getClipMaskBit, {l, Record(1.0f)});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // Bit 1 was just set, so a true answer here would mean that 17 had wrapped to 1. Bits above 15
    // must read as false.
    Call(LightId::getClipMaskBit, {l, Record(17.0f)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());

    Call(LightId::setClipRectangle, {l, Record(-0.5f), Record(-0.25f), Record(0.25f), Record(0.5f)});
    EXPECT_EQ(Call(LightId::getClipRectangle, {l}), 4);
    EXPECT_EQ((std::vector<float>{N(0), N(1), N(2), N(3)}), (std::vector<float>{-0.5f, -0.25f, 0.25f, 0.5f}));

    // Not a light: nil type, false flags, black, the whole view.
    for (Record const &none : {H(dummy), HandleRecord(999), H(lamp, AIStack::eHandleScene)}) {
        // The loop covers an ordinary object, a handle that resolves to nothing, and the lamp
        // itself marked as a scene. The last shows that the kind of the handle must match, not
        // just the pointer.
        EXPECT_EQ(Call(LightId::getType, {none}), 1);
        EXPECT_TRUE(aResults[0].IsNil());
        Call(LightId::isActive, {none});
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        EXPECT_EQ(Call(LightId::getColor, {none}), 3);
        EXPECT_EQ((std::vector<float>{N(0), N(1), N(2)}), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(Call(LightId::getClipRectangle, {none}), 4);
        EXPECT_EQ((std::vector<float>{N(0), N(1), N(2), N(3)}), (std::vector<float>{-1, -1, 1, 1}));
        // Must have no effect, even for the handle that points at the lamp under the wrong kind.
        // The check after the loop finds the lamp still off.
        Call(LightId::setActive, {none, Record(true)});
    }
    EXPECT_FALSE(light->IsActive());
    EXPECT_EQ(Call(LightId::getType, {l}), 1);
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNumber);
    EXPECT_EQ(N(0), float(uint16_t(light->GetType())));
}

// Parents one object to a group and reads it back by index through the group call and the object
// call, which must agree.
TEST_F(NativeHostServicesTest, GroupSubObjectsByIndex)
{
    Object *group = AddObject(Object::kTypeGroup);
    Object *child = AddObject();
    Record const g = H(group);
    Call(ObjectId::setParent, {H(child), g, Record(true)});
    EXPECT_EQ(Call(kGroupGetSubObjectAt, {g, Record(0.0f)}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    // The result record carries a temporary handle and not the object, so the stack has to resolve
    // it before kind and pointer can be compared.
    Handle const *entry = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), uint32_t(AIStack::eHandleObject));
    EXPECT_EQ(entry->GetObject(), child);
    for (Record const &index : {Record(1.0f), Record(-1.0f)}) {
        // With a single child, index 1 is just past the end and -1 lies before the start. Both
        // still report one result, which is nil.
        EXPECT_EQ(Call(kGroupGetSubObjectAt, {g, index}), 1);
        EXPECT_TRUE(aResults[0].IsNil());
    }
    EXPECT_EQ(Call(kGroupGetSubObjectAt, {H(child), Record(0.0f)}), 1);
    EXPECT_TRUE(aResults[0].IsNil()) << "not a group";
    // object.getChildAt answers the same.
    EXPECT_EQ(Call(kObjectGetChildAt, {g, Record(0.0f)}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    EXPECT_EQ(pStack->GetTemporaryHandle(HandleOf(aResults[0]))->GetObject(), child);
    EXPECT_EQ(Call(kObjectGetChildAt, {g, Record(1.0f)}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
}

// ---------------------------------------------------------------------------
// microphone and music

namespace MicrophoneId {
constexpr unsigned int setSpectrumWidth = 0x395AC68Au;
constexpr unsigned int getSpectrumWidth = 0x0B4CB493u;
constexpr unsigned int getDiffusionListUserIDAt = 0xFC952E9Du;
constexpr unsigned int getDiffusionListUserCount = 0xA5E4A776u;
} // namespace MicrophoneId

namespace MusicId {
constexpr unsigned int getPlaybackProgress = 0xD3540E59u;
constexpr unsigned int playAdditional = 0x0ADED058u;
} // namespace MusicId

// Sets a width and reads back what was kept. A tie goes to the lower power: 48 lies 16 from both
// 32 and 64 and gives 32, 192 gives 128, but 193 gives 256. Large and negative numbers end at 256,
// and 0 gives 2.
TEST_F(NativeHostServicesTest, SpectrumWidthsTakeTheNearestPowerOfTwo)
{
    ASSERT_NE(pKernel->GetSNDDevice(), nullptr);
    std::pair<float, float> const cases[] = {{64, 64}, {48, 32},  {1000, 256}, {-5, 256}, {0, 2},
                                             {3, 2},   {6, 4},    {7, 8},      {100, 128}, {300, 256},
                                             {1, 1},   {2.9f, 2}, {192, 128},  {193, 256}};
    for (auto const &[width, expected] : cases) {
        Call(MicrophoneId::setSpectrumWidth, {Record(width)});
        EXPECT_EQ(Call(MicrophoneId::getSpectrumWidth, {}), 1);
        EXPECT_EQ(N(0), expected) << width;
    }
    // With nobody in the diffusion list the count is 0, and asking for the first user gives nil
    // rather than a user ID of 0.
    EXPECT_EQ(Call(MicrophoneId::getDiffusionListUserCount, {}), 1);
    EXPECT_EQ(N(0), 0.0f);
    EXPECT_EQ(Call(MicrophoneId::getDiffusionListUserIDAt, {Record(0.0f)}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
}

// Separates a bad scene handle from a bad music name. With a valid scene, the empty name succeeds
// and an unknown name fails; with an invalid scene, even the empty name answers false.
TEST_F(NativeHostServicesTest, MusicOfAnInvalidSceneDoesNothing)
{
    // Preset to a value other than the expected one, so the 0 checked below must have been written
    // by the call.
    aResults[0].SetNumberValue(5.0f);
    EXPECT_EQ(Call(MusicId::getPlaybackProgress, {HandleRecord(999)}), 1);
    EXPECT_EQ(N(0), 0.0f);
    EXPECT_EQ(Call(MusicId::playAdditional, {HandleRecord(999), S(""), Record(1.0f)}), 1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    EXPECT_EQ(Call(MusicId::playAdditional, {H(pScene, AIStack::eHandleScene), S(""), Record(1.0f)}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue()) << "the empty name stops the music";
    EXPECT_EQ(Call(MusicId::playAdditional, {H(pScene, AIStack::eHandleScene), S("NoSuchMusic"), Record(1.0f)}),
              1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
}

// ---------------------------------------------------------------------------
// network

namespace NetworkId {
constexpr unsigned int authenticate = 0x25A464A7u;
constexpr unsigned int disconnect = 0xECB0977Bu;
constexpr unsigned int getStatus = 0x7A67AF6Cu;
constexpr unsigned int getServerCount = 0x261C68D4u;
constexpr unsigned int getServerNameAt = 0x3C95AF95u;
constexpr unsigned int setCurrentServer = 0x8E441880u;
constexpr unsigned int getCurrentServer = 0xBC526A99u;
constexpr unsigned int createServer = 0xC8E22D2Eu;
constexpr unsigned int searchForServers = 0x2F9BB08Eu;
} // namespace NetworkId

// Filled by the network callbacks, which have no captures and so cannot reach the fixture. Being
// static it keeps its entries, and the test clears it before making its calls.
std::vector<std::string> &NetworkCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Gives the same three strings to four functions that need a host. None reports a result, and each
// call must leave exactly one warning, not one per argument or per step.
TEST_F(NativeHostServicesTest, NetworkWithoutAHostWarnsOncePerCall)
{
    for (unsigned int id : {NetworkId::authenticate, NetworkId::disconnect, NetworkId::createServer,
                            NetworkId::searchForServers}) {
        LogLines().clear();
        EXPECT_EQ(Call(id, {S("a"), S("b"), S("c")}), 0);
        EXPECT_EQ(CountLines('W', "Networking system not available..."), 1) << std::hex << id;
        EXPECT_EQ(LogLines()[0].iCategory, 0);
    }
    Call(NetworkId::getStatus, {});
    EXPECT_EQ(N(0), 0.0f);
}

// Installs callbacks that write down what they receive, then follows the network status, the
// server list and the current server through one sequence of calls. Later checks depend on the
// state left by earlier ones.
TEST_F(NativeHostServicesTest, NetworkStatusServersAndKeys)
{
    pKernel->SetNetworkAuthenticateCallback(
        [](String const &url, String const &login, String const &password, void *) {
            // Reads the kernel's status from inside the callback. The expected "status 1" shows
            // that the status is changed before the callback runs and not after it returns.
            NetworkCalls().push_back(std::string("authenticate ") + url.GetBuffer() + " " + login.GetBuffer() +
                                     " " + password.GetBuffer() + " status " +
                                     std::to_string(Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus));
        },
        nullptr);
    pKernel->SetNetworkCreateHostCallback(
        [](unsigned short port, void *) { NetworkCalls().push_back("host " + std::to_string(port)); }, nullptr);
    NetworkCalls().clear();
    Call(NetworkId::authenticate, {S("https://n/"), Record(12.0f), S("pw")});
    // The port is cut to 16 bits: 70000 - 65536 = 4464. The numeric login in the call above
    // reaches the callback as the text "12".
    Call(NetworkId::createServer, {Record(70000.0f)});
    EXPECT_EQ(NetworkCalls(), (std::vector<std::string>{"authenticate https://n/ 12 pw status 1", "host 4464"}));
    Call(NetworkId::getStatus, {});
    EXPECT_EQ(N(0), 1.0f);

    // The key is the CRC-32 of the name; the same name twice is one record.
    Call(NetworkId::setCurrentServer, {S("123456789")});
    Call(NetworkId::setCurrentServer, {S("123456789")});
    Call(NetworkId::getServerCount, {});
    EXPECT_EQ(N(0), 1.0f);
    Call(NetworkId::getServerNameAt, {Record(0.0f)});
    EXPECT_EQ(Text(0), "123456789");
    // Past the end of the list the name is an empty string, not nil, hence the type check before
    // the text.
    Call(NetworkId::getServerNameAt, {Record(1.0f)});
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeString);
    EXPECT_EQ(Text(0), "");
    EXPECT_EQ(Call(NetworkId::getCurrentServer, {}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    Handle const *entry = pStack->GetTemporaryHandle(HandleOf(aResults[0]));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), uint32_t(AIStack::eHandleServerInfos));
    // This entry holds the 32-bit key in its pointer field and not an address, so it may be
    // compared but must not be dereferenced. 0xCBF43926 is the well-known CRC-32 check value for
    // "123456789".
    EXPECT_EQ(uintptr_t(entry->GetObject()), uintptr_t(0xCBF43926u));

    // An empty name leaves no current server, so the getter gives nil, but the server's record
    // stays in the list and the count is still 1.
    Call(NetworkId::setCurrentServer, {S("")});
    Call(NetworkId::getCurrentServer, {});
    EXPECT_TRUE(aResults[0].IsNil());
    Call(NetworkId::getServerCount, {});
    EXPECT_EQ(N(0), 1.0f);
    // Set by this test and not by the fixture, so they are taken off the kernel here.
    pKernel->SetNetworkAuthenticateCallback(nullptr, nullptr);
    pKernel->SetNetworkCreateHostCallback(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// input

namespace InputId {
constexpr unsigned int enableJoypadMotionSensors = 0x4AA54853u;
constexpr unsigned int enableJoypadIRMotionSensors = 0xF373F185u;
constexpr unsigned int scanDevices = 0x60792516u;
constexpr unsigned int setJoypadVibrationsMagnitude = 0x7BB71948u;
constexpr unsigned int getJoypadType = 0x552514F7u;
constexpr unsigned int enableMultiTouch = 0xDCFA5AAAu;
constexpr unsigned int enableVirtualMouse = 0xDFE69328u;
constexpr unsigned int setVirtualMousePosition = 0x5EC6AC3Fu;
constexpr unsigned int setVirtualMouseButtonDown = 0xB7AA2BC5u;
constexpr unsigned int getJoypadBatteryLevel = 0xB31712DDu;
constexpr unsigned int isJoypadExtensionAttached = 0xDC2879EBu;
} // namespace InputId

// A window for the input device and SDL virtual joysticks that can rumble,
// all released when the test ends.
class NativeInputTest : public NativeHostServicesTest
{
protected:
    void SetUp() override
    {
        NativeHostServicesTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone. Without this
        // check the lines below would go on with a kernel that may not be there.
        if (HasFatalFailure())
            return;
        pDevice = pKernel->GetINPDevice();
        ASSERT_NE(pDevice, nullptr);
        pLocal = pGame->CreatePlayer(5, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        pRemote = pGame->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(pLocal, nullptr);
        ASSERT_NE(pRemote, nullptr);
        // The functions under test must tell a local player from a remote one, so one of each is
        // kept. Nothing else in the setup sets the two apart except their IDs.
        pRemote->SetLocal(false);
    }

    // Releases things in dependency order: the device stops handling joypads before the sticks are
    // closed and detached, and it forgets the window before the window is destroyed. It also has
    // to cope with a SetUp that stopped early, hence the null checks.
    void TearDown() override
    {
        if (pDevice != nullptr)
            pDevice->DisableJoypadHandling();
        for (SDL_Joystick *stick : aSticks) {
            // Read while the stick is still open, since the pointer is invalid after closing.
            // Detaching needs a device index, and those shift as devices come and go, so the index
            // is looked up again from this stable ID.
            SDL_JoystickID const id = SDL_JoystickInstanceID(stick);
            SDL_JoystickClose(stick);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
        }
        INPDevice::SetWindow(nullptr);
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        // Balances the successful SDL_InitSubSystem in OpenWindow; tests that opened no window
        // skip it.
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        NativeHostServicesTest::TearDown();
    }

    // Opens a small hidden window and hands it to the input device. It returns false where there
    // is no video, which lets the caller skip the test. bVideo is kept apart from pWindow so that
    // TearDown still shuts video down when just the window failed.
    bool OpenWindow()
    {
        bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        pWindow = bVideo ? SDL_CreateWindow("native input", 0, 0, 64, 64, SDL_WINDOW_HIDDEN) : nullptr;
        if (pWindow != nullptr)
            INPDevice::SetWindow(pWindow);
        return pWindow != nullptr;
    }

    // Attaches a virtual stick whose rumble requests are recorded instead of moving a motor.
    // Returns false if SDL cannot attach or open it.
    bool AttachRumblingStick()
    {
        SDL_VirtualJoystickDesc desc;
        // Zeroed first so that the callbacks not set below are null.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = "native rumble";
        // SDL hands this pointer back to the rumble callback, which is how a lambda without
        // captures finds the fixture. The stick must therefore be detached before the fixture goes
        // away.
        desc.userdata = this;
        desc.Rumble = [](void *user, Uint16 low, Uint16 high) {
            static_cast<NativeInputTest *>(user)->aRumbles.emplace_back(low, high);
            // Zero tells SDL that the rumble request succeeded.
            return 0;
        };
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0)
            return false;
        aSticks.push_back(SDL_JoystickOpen(index));
        return aSticks.back() != nullptr;
    }

    INPDevice *pDevice = nullptr;
    GamePlayer *pLocal = nullptr;
    GamePlayer *pRemote = nullptr;
    SDL_Window *pWindow = nullptr;
    bool bVideo = false;
    // Sticks opened by the test, kept so that TearDown can close and detach them.
    std::vector<SDL_Joystick *> aSticks;
    // The low and high motor strengths of each rumble request that reached a stick, in order. The
    // size is thus the number of requests so far.
    std::vector<std::pair<Uint16, Uint16>> aRumbles;
};

TEST_F(NativeInputTest, ARemoteOrInvalidUserGetsNeutralAnswers)
{
    // A remote player, a handle that resolves to nothing, nil, and the local player wrapped
    // without the user kind. The last must be refused although it points at the right player.
    for (Record const &user : {H(pRemote, AIStack::eHandleUser), HandleRecord(999), Record(), H(pLocal)}) {
        EXPECT_EQ(Call(InputId::getJoypadType, {user, Record(0.0f)}), 1);
        EXPECT_EQ(N(0), 0.0f);
        EXPECT_EQ(Call(InputId::getJoypadBatteryLevel, {user, Record(0.0f)}), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeNumber);
        EXPECT_EQ(N(0), 0.0f);
        EXPECT_EQ(Call(InputId::isJoypadExtensionAttached, {user, Record(0.0f)}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        // Both directions answer false for these users. For the local user below, disabling
        // answers true, so false here means refused and not merely unchanged.
        for (bool enable : {true, false}) {
            EXPECT_EQ(Call(InputId::enableMultiTouch, {user, Record(enable)}), 1);
            EXPECT_FALSE(aResults[0].GetBooleanValue());
        }
        EXPECT_EQ(Call(InputId::enableVirtualMouse, {user, Record(true)}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        Call(InputId::setVirtualMouseButtonDown, {user, Record(0.0f), Record(true)});
    }
    // None of the enabling calls above may have reached the shared input device.
    EXPECT_FALSE(pDevice->IsVirtualMouseHandled());

    // The local user: multi-touch cannot be enabled, only disabled.
    Record const me = H(pLocal, AIStack::eHandleUser);
    Call(InputId::enableMultiTouch, {me, Record(true)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(InputId::enableMultiTouch, {me, Record(false)});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(InputId::enableVirtualMouse, {me, Record(true)});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_TRUE(pDevice->IsVirtualMouseHandled());
    // The second coordinate is a numeric string and is converted to -1.5. Neither coordinate is
    // clamped, since -1.5 lies beyond -1 and is kept.
    Call(InputId::setVirtualMousePosition, {me, Record(0.25f), S("-1.5")});
    EXPECT_EQ(pDevice->GetMousePos().x, 0.25f);
    EXPECT_EQ(pDevice->GetMousePos().y, -1.5f);

    // Buttons are bits of an 8-bit mask: the number is read as a byte, then
    // taken modulo 32; 8 to 31 change nothing.
    std::pair<std::pair<float, bool>, uint32_t> const buttons[] = {
        {{2, true}, 0x04},  {{2, false}, 0x00}, {{7, true}, 0x80},   {{8, true}, 0x80},
        {{33, true}, 0x82}, {{257, false}, 0x80}, {{-1, true}, 0x80},
    };
    // The steps build on one another. 33 modulo 32 is 1, so 0x80 becomes 0x82; 257 read as a byte
    // is 1, so releasing it clears that bit again; -1 read as a byte is 255, which modulo 32 is 31
    // and changes nothing.
    for (auto const &[press, expected] : buttons) {
        Call(InputId::setVirtualMouseButtonDown, {me, Record(press.first), Record(press.second)});
        uint32_t mask = 0;
        // The device is asked about one button at a time, so the mask is put together here from
        // its eight answers.
        for (uint8_t b = 0; b < 8; ++b)
            mask |= pDevice->IsMouseButtonDown(b) ? 1u << b : 0u;
        EXPECT_EQ(mask, expected) << press.first << " " << press.second;
    }
    Call(InputId::enableVirtualMouse, {me, Record(false)});
    EXPECT_FALSE(pDevice->IsVirtualMouseHandled());

    // The setters write no results.
    for (unsigned int id : {InputId::setJoypadVibrationsMagnitude, InputId::enableJoypadMotionSensors,
                            InputId::enableJoypadIRMotionSensors, InputId::setVirtualMousePosition,
                            InputId::setVirtualMouseButtonDown, InputId::scanDevices})
        EXPECT_EQ(Call(id, {me, Record(0.0f), Record(false)}), 0) << std::hex << id;
}

// Through an SDL virtual joystick: the magnitude is clamped to -1..1 and
// reaches the stick as its strength; a remote user's call changes nothing.
TEST_F(NativeInputTest, VibrationsAreClampedOnAVirtualJoypad)
{
    if (!OpenWindow())
        GTEST_SKIP() << "no window: " << SDL_GetError();
    ASSERT_TRUE(AttachRumblingStick()) << SDL_GetError();
    ASSERT_TRUE(pDevice->EnableJoypadHandling());
    Record const me = H(pLocal, AIStack::eHandleUser);
    Record const remote = H(pRemote, AIStack::eHandleUser);
    Call(InputId::getJoypadType, {me, Record(0.0f)});
    EXPECT_EQ(N(0), float(INPDevice::kJoypadTypeStandard));
    Call(InputId::getJoypadType, {me, Record(256.0f)});
    EXPECT_EQ(N(0), float(INPDevice::kJoypadTypeStandard)) << "joypad 256 is joypad 0";
    // No joypad is attached under this number, so the type is 0, the same answer a remote user
    // gets for the joypad that does exist.
    Call(InputId::getJoypadType, {me, Record(9.0f)});
    EXPECT_EQ(N(0), 0.0f);
    Call(InputId::getJoypadType, {remote, Record(0.0f)});
    EXPECT_EQ(N(0), 0.0f);

    // One vibration call and the state expected after it. The steps run in order and the counts
    // add up across them.
    struct Step
    {
        Record oUser;
        float fMagnitude;
        // Total requests since the stick was attached. The second step asks for 1.0 after 2.5 was
        // clamped to 1.0, so the strength is unchanged and no new request is sent; the remote
        // user's step adds none either.
        size_t iRumbles;
        // The strength last sent: 0.5 * 65535 = 32767.5 is cut to 32767, while -3 is clamped to -1
        // and gives full strength, as the sign does not matter.
        Uint16 iStrength;
    } const steps[] = {
        {me, 2.5f, 1, 65535},   {me, 1.0f, 1, 65535}, {me, 0.5f, 2, 32767},
        {remote, 1.0f, 2, 32767}, {me, -3.0f, 3, 65535}, {me, 0.0f, 4, 0},
    };
    for (Step const &s : steps) {
        Call(InputId::setJoypadVibrationsMagnitude, {s.oUser, Record(0.0f), Record(s.fMagnitude)});
        // The stick's record is compared after both the device and SDL have been updated, not
        // straight after the script call.
        pDevice->Update();
        SDL_JoystickUpdate();
        // Stops the test on a wrong count. The first step expects one request, so back() below has
        // an entry to read.
        ASSERT_EQ(aRumbles.size(), s.iRumbles) << s.fMagnitude;
        EXPECT_EQ(aRumbles.back().first, s.iStrength) << s.fMagnitude;
    }
}

} // namespace AINativeAPI_HostServicesTests
