/*
 * Stores texts by language, category and key in a Localization table and checks what lookups and
 * the language search give back. The fixture describes three languages through ordinary entries of
 * language 0, and those descriptions decide both which language is found and which languages can
 * store texts. Crc32::Init runs before any table is touched, in the fixture and in the test
 * without it.
 */
#include "foundation/Localization.h"
#include "foundation/Crc32.h"
#include "foundation/SystemUtils.h"

#include <gtest/gtest.h>

#include <string>

using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Localization;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::SystemUtils;

namespace {

std::string Get(Localization const &l, unsigned language, char const *category, char const *key)
{
    // The characters are copied into a std::string before the temporary Strings are destroyed, and
    // EXPECT_EQ then compares contents, not pointers.
    return l.GetTranslationFor(language, String(category), String(key)).GetBuffer();
}

// Three described languages, as the client registers them.
class LocalizationTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Crc32::Init();
        char const *const shortNames[] = {"FR", "US", "Unknown"};
        for (unsigned n = 1; n <= 3; ++n) {
            String key;
            key.Format("Short_Language_Description_%u", n);
            // The number in the key is the language number: "FR" under
            // Short_Language_Description_1 makes French language 1.
            oTables.SetTranslationFor(0, String("_Localization"), key, String(shortNames[n - 1]));
            key.Format("Long_Language_Description_%u", n);
            oTables.SetTranslationFor(0, String("_Localization"), key, String("name"));
        }
    }
    // The system language is static state that outlives the fixture, so the last case's German
    // would otherwise carry over into later tests.
    void TearDown() override { SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown); }
    Localization oTables;
};

// British English and Brazilian Portuguese are expected at 3, the entry described as "Unknown",
// while German is expected at 1.
TEST_F(LocalizationTables, LanguageFollowsTheShortDescriptionOfTheSystemLanguage)
{
    struct Case
    {
        SystemUtils::Language system;
        unsigned language;
    } const cases[] = {
        {SystemUtils::kLanguageFrench, 1},
        {SystemUtils::kLanguageEnglish, 2},
        {SystemUtils::kLanguageBrazilianPortuguese, 3},
        {SystemUtils::kLanguageBritishEnglish, 3},
        {SystemUtils::kLanguageGerman, 1},
    };
    EXPECT_EQ(oTables.GetLanguageCount(), 3u);
    for (auto const &c : cases) {
        SystemUtils::SetLanguage(c.system);
        EXPECT_EQ(oTables.FindLanguage(), c.language) << int(c.system);
    }
}

TEST_F(LocalizationTables, StoringKeepsTextsAndUnescapes)
{
    oTables.SetTranslationFor(1, String("C"), String("k"), String("old"));
    oTables.SetTranslationFor(1, String("C"), String("k"), String(""));
    EXPECT_EQ(Get(oTables, 1, "C", "k"), "old");
    oTables.SetTranslationFor(1, String("C"), String("k"), String("new"));
    EXPECT_EQ(Get(oTables, 1, "C", "k"), "new");
    oTables.SetTranslationFor(1, String("C"), String("empty"), String(""));
    EXPECT_EQ(Get(oTables, 1, "C", "empty"), "");

    // The literal holds a backslash and an n as two characters; the stored text reads back with
    // one newline.
    oTables.SetTranslationFor(2, String("C"), String("line"), String("a\\nb"));
    EXPECT_EQ(Get(oTables, 2, "C", "line"), "a\nb");
    oTables.SetTranslationFor(2, String("C"), String("x\\ty"), String("tab"));
    // A key stored with an escape is found in both spellings, escaped and unescaped.
    EXPECT_EQ(Get(oTables, 2, "C", "x\\ty"), "tab");
    EXPECT_EQ(Get(oTables, 2, "C", "x\ty"), "tab");

    // Languages beyond the described ones store nothing.
    oTables.SetTranslationFor(4, String("C"), String("k"), String("four"));
    // With three languages described, the store to language 4 is dropped, so the lookup returns
    // the key itself.
    EXPECT_EQ(Get(oTables, 4, "C", "k"), "k");
    EXPECT_EQ(Get(oTables, 1, "Other", "k"), "k");

    Localization copy(oTables);
    EXPECT_EQ(Get(copy, 1, "C", "k"), "new");
    EXPECT_EQ(Get(copy, 0, "", "Short_Language_Description_2"), "US");
}

TEST(Localization, EmptyTablesGiveLanguageOneAndEveryKeyBack)
{
    Crc32::Init();
    Localization empty;
    EXPECT_EQ(empty.FindLanguage(), 1u);
    EXPECT_EQ(Get(empty, 1, "C", "key"), "key");
    EXPECT_EQ(std::string(empty.GetTranslationFor(String("C"), String("key")).GetBuffer()), "key");
    // No language is described here, so even language 1 stores nothing, although FindLanguage
    // returns 1.
    empty.SetTranslationFor(1, String("C"), String("key"), String("text"));
    EXPECT_EQ(Get(empty, 1, "C", "key"), "key");
}

} // namespace
