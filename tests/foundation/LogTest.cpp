/*
 * Drives the static Log and checks what arrives at its two outputs, the callbacks for each level
 * and the output file. Log's settings are static, so the fixture attaches its own sinks before
 * each test and detaches them afterwards. Most callbacks append to global vectors, and the file is
 * a temporary one that FileText reads back from the start. A test logs something, then compares
 * the vectors, the file text or both with what it expects.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Tovarin::EngineCore::Log;

namespace {

// The text is copied into a string, so a record does not depend on how long the pointer given to
// the callback stays valid.
struct Seen
{
    int category;
    std::string text;
};
std::vector<Seen> gMessages, gWarnings, gErrors;

void OnMessage(int category, char const *text) { gMessages.push_back({category, text}); }
void OnWarning(int category, char const *text) { gWarnings.push_back({category, text}); }
void OnError(int category, char const *text) { gErrors.push_back({category, text}); }

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vectors are global and outlive each fixture object, so records from the previous
        // test have to go first.
        gMessages.clear();
        gWarnings.clear();
        gErrors.clear();
        Log::Init();
        Log::Enable(true);
        // tmpfile opens the stream for both writing and reading and removes the file once it is
        // closed.
        file = tmpfile();
        Log::SetOutputFile(file);
        Log::SetMessageCallback(OnMessage);
        Log::SetWarningCallback(OnWarning);
        Log::SetErrorCallback(OnError);
    }

    void TearDown() override
    {
        // The log has to let go of the stream before fclose, or it would keep a pointer to a
        // closed file.
        Log::SetOutputFile(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        fclose(file);
        Log::Shutdown();
    }

    std::string FileText()
    {
        std::string text;
        // Besides going back to the start, rewind is the repositioning C requires between writing
        // to an update stream and reading from it.
        rewind(file);
        char chunk[512];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
            text.append(chunk, n);
        return text;
    }

    FILE *file = nullptr;
};

TEST_F(LogTest, WritesOneLinePerLevelInTheEngineFormat)
{
    Log::Message(3, "loaded");
    Log::Warning(3, "odd");
    Log::Error(3, "broken");

    std::vector<std::string> markers, texts;
    std::istringstream lines(FileText());
    for (std::string line; std::getline(lines, line);) {
        int month, day, hour, minute, second, used = 0;
        // %3c stores three characters without a terminator, so the fourth element must already be
        // zero.
        char marker[4] = {};
        // Five numbers and the marker make six conversions. %n is not counted; it stores how many
        // characters were consumed, which is where the logged text starts.
        ASSERT_EQ(sscanf(line.c_str(), "[%2d/%2d %2d:%2d:%2d] %3c %n", &month, &day, &hour, &minute, &second,
                         marker, &used),
                  6)
            << line;
        // The stamp from "[" to "]" takes 16 characters. %2d would also accept a sign, which this
        // check rules out.
        EXPECT_EQ(line.substr(0, 16).find_first_not_of("0123456789[]/: "), std::string::npos) << line;
        EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << line;
        markers.push_back(marker);
        texts.push_back(line.substr(used));
    }
    EXPECT_EQ(markers, (std::vector<std::string>{"...", "!!!", "XXX"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"loaded", "odd", "broken"}));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].category, 3);
    EXPECT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gErrors.size(), 1u);
}

TEST_F(LogTest, CallbackSeesTheLineBeforeTheFileHasIt)
{
    // The lambda must convert to a plain function pointer and so cannot capture, hence the
    // statics.
    static FILE *observed;
    static long sizeWhenCalled;
    observed = file;
    // Starting from -1 makes the comparison with 0 fail as well if the callback is never called.
    sizeWhenCalled = -1;
    Log::SetMessageCallback([](int, char const *) {
        fflush(observed);
        sizeWhenCalled = ftell(observed);
    });
    Log::Message(1, "first");
    EXPECT_EQ(sizeWhenCalled, 0);
    EXPECT_FALSE(FileText().empty());
}

TEST_F(LogTest, EmptyOrNullTextIsDropped)
{
    Log::Warning(5, "");
    Log::Warning(5, nullptr);
    // The format is not empty but its result is, so dropping has to be decided on the formatted
    // text.
    Log::WarningF(5, "%s", "");
    Log::WarningF(5, nullptr);
    EXPECT_TRUE(gWarnings.empty());
    EXPECT_TRUE(FileText().empty());
}

TEST_F(LogTest, SilencingNestsPerLevel)
{
    // Two pushes and one pop leave one disable in force, so the warning stays hidden while the
    // other levels pass.
    Log::PushDisableWarnings();
    Log::PushDisableWarnings();
    Log::PopDisableWarnings();
    Log::Warning(1, "hidden");
    Log::Message(1, "shown");
    Log::Error(1, "shown");
    EXPECT_TRUE(gWarnings.empty());
    EXPECT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gErrors.size(), 1u);

    Log::PopDisableWarnings();
    Log::Warning(1, "back");
    // A single record shows that the hidden warning was dropped, not kept and delivered later.
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0].text, "back");
}

TEST_F(LogTest, DisabledLogWritesNothing)
{
    Log::Enable(false);
    Log::Error(1, "x");
    Log::ErrorF(1, "%d", 1);
    EXPECT_FALSE(Log::IsEnabled());
    EXPECT_TRUE(gErrors.empty());
    Log::Enable(true);
}

TEST_F(LogTest, FormattedFormsAndPrintHelpers)
{
    Log::MessageF(2, "value %d of %s", 7, "seven");
    Log::PrintInt(2, 42);
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_EQ(gMessages[0].text, "value 7 of seven");
    // PrintInt reports at message level and adds its own newline to the number.
    EXPECT_EQ(gMessages[1].text, "42\n");
    // A text ending in a newline leaves an empty line behind it in the file.
    EXPECT_NE(FileText().find("... 42\n\n"), std::string::npos);
}

TEST_F(LogTest, OverlongFormattedTextIsCutAtTheArea)
{
    // Twice the area cannot fit. One place goes to the terminator, so kFormatAreaSize - 1
    // characters remain.
    std::string const longText(Log::kFormatAreaSize * 2, 'a');
    Log::MessageF(1, "%s", longText.c_str());
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].text.size(), static_cast<size_t>(Log::kFormatAreaSize - 1));
}

// Each thread formats in its own area: every line written is exactly one
// that some thread formatted, and each appears once. A shared area would
// let one thread's text replace another's before it is written.
TEST_F(LogTest, FormattingFromSeveralThreadsKeepsEachText)
{
    // OnMessage would push into gMessages from four threads without a lock, so the file alone
    // serves as evidence here.
    Log::SetMessageCallback(nullptr);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Thread 0 pads with 'a' and thread 3 with 'd', so text mixed from two threads matches
            // no expected line.
            std::string const padding(120, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                Log::MessageF(1, "thread%d-line%d-%s", t, i, padding.c_str());
        });
    // The writers must be finished before FileText moves the position of the stream they share.
    for (auto &thread : threads)
        thread.join();

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.insert("thread" + std::to_string(t) + "-line" + std::to_string(i) + "-" +
                            std::string(120, char('a' + t)));
    // A multiset keeps duplicates: a line written twice pushes the size above the 1200 expected,
    // which a set would hide.
    std::multiset<std::string> seen;
    std::istringstream lines(FileText());
    for (std::string line; std::getline(lines, line);) {
        size_t const marker = line.find("] ... ");
        ASSERT_NE(marker, std::string::npos) << line;
        // The separator "] ... " is six characters long, and the thread's own text follows it.
        seen.insert(line.substr(marker + 6));
    }
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
}

TEST_F(LogTest, CategoriesRegisterOnceAndRefuseOutOfRange)
{
    EXPECT_STREQ(Log::GetCategoryName(0), "None");
    EXPECT_FALSE(Log::IsCategoryRegistered(1));

    Log::RegisterCategory(3, "A");
    // The second registration of a taken number is ignored; "B" gets in only after the number has
    // been unregistered.
    Log::RegisterCategory(3, "B");
    EXPECT_STREQ(Log::GetCategoryName(3), "A");
    Log::UnregisterCategory(3);
    EXPECT_FALSE(Log::IsCategoryRegistered(3));
    Log::RegisterCategory(3, "B");
    EXPECT_STREQ(Log::GetCategoryName(3), "B");

    // Refused numbers can still be looked up: the name is then an empty string, not null.
    for (int bad : {-1, 256, 100000}) {
        Log::RegisterCategory(bad, "X");
        EXPECT_FALSE(Log::IsCategoryRegistered(bad));
        EXPECT_STREQ(Log::GetCategoryName(bad), "");
    }

    std::string const longName(100, 'n');
    Log::RegisterCategory(9, longName.c_str());
    // A stored name keeps at most kCategoryNameSize - 1 characters, leaving one place for the
    // terminator.
    EXPECT_EQ(std::string(Log::GetCategoryName(9)), longName.substr(0, Log::kCategoryNameSize - 1));
}

} // namespace
