/*
 * Checks how translated texts are stored, looked up by language, category and key, and loaded from
 * XML. Language 0 holds the numbered short and long descriptions, which decide how many languages
 * there are and which one the system language maps to; the texts themselves go to languages 1 and
 * up. Descriptions have to be in place before a text is set, or the text is dropped. A lookup that
 * finds nothing answers with its key, which is how the tests tell a missing text from a stored
 * one.
 */
#include "files/Localization.h"
#include "foundation/SystemUtils.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tovarin::EngineCore;

namespace {

std::string Get(Localization const &texts, unsigned language, char const *category, char const *key)
{
    return texts.GetTranslationFor(language, String(category), String(key)).GetBuffer();
}

// Three described languages: FR, US and Unknown.
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char const *const shortNames[] = {"FR", "US", "Unknown"};
        char const *const longNames[] = {"Français", "English", "Other"};
        for (int n = 1; n <= 3; ++n) {
            String key;
            key.Format("Short_Language_Description_%i", n);
            oTexts.SetTranslationFor(0, String("_Localization"), key, String(shortNames[n - 1]));
            key.Format("Long_Language_Description_%i", n);
            oTexts.SetTranslationFor(0, String("_Localization"), key, String(longNames[n - 1]));
        }
    }
    // The system language is shared by the whole process, so it is put back for the next test.
    void TearDown() override { SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown); }

    Localization oTexts;
};

TEST_F(LocalizationTest, TheSystemLanguagePicksTheMatchingDescription)
{
    EXPECT_EQ(oTexts.GetLanguageCount(), 3u);
    struct Case
    {
        SystemUtils::Language eSystem;
        unsigned iExpected;
    };
    // 35 and 36 land on the third description, "Unknown". German has no description of its own
    // here and falls back to language 1.
    Case const cases[] = {
        {SystemUtils::kLanguageFrench, 1}, {SystemUtils::kLanguageEnglish, 2}, {SystemUtils::Language(35), 3},
        {SystemUtils::Language(36), 3},    {SystemUtils::kLanguageGerman, 1},
    };
    for (Case const &c : cases) {
        SystemUtils::SetLanguage(c.eSystem);
        EXPECT_EQ(oTexts.FindLanguage(), c.iExpected) << c.eSystem;
    }
    EXPECT_STREQ(Localization::GetShortDescriptionOf(0), "Unknown");
    EXPECT_STREQ(Localization::GetShortDescriptionOf(34), "CHI");
    EXPECT_STREQ(Localization::GetShortDescriptionOf(10), "US");
    EXPECT_EQ(oTexts.GetLanguageFromLongDescription(String("English")), 2u);
    EXPECT_EQ(oTexts.GetLanguageFromLongDescription(String("Klingon")), 1u);

    // Without a language argument the lookup follows the system language: English maps to 2, where
    // the text is put.
    SystemUtils::SetLanguage(SystemUtils::kLanguageEnglish);
    oTexts.SetTranslationFor(2, String("Menu"), String("Quit"), String("Quit game"));
    EXPECT_STREQ(oTexts.GetTranslationFor(String("Menu"), String("Quit")).GetBuffer(), "Quit game");
    EXPECT_STREQ(oTexts.GetTranslationFor(String("Other"), String("Quit")).GetBuffer(), "Quit");
}

TEST(Localization, WithoutTextsEveryKeyComesBack)
{
    Localization texts;
    // The two searches differ when nothing is described: FindLanguage still answers 1, the one by
    // short description answers 0.
    EXPECT_EQ(texts.FindLanguage(), 1u);
    EXPECT_EQ(texts.GetLanguageFromShortDescription(String("FR")), 0u);
    EXPECT_EQ(Get(texts, 1, "Menu", "Quit"), "Quit");
    EXPECT_EQ(Get(texts, 0, "Menu", "Quit"), "Quit");
    // Language 1 has no description, so this text is dropped and the key still comes back.
    texts.SetTranslationFor(1, String("Menu"), String("Quit"), String("Quitter"));
    EXPECT_EQ(Get(texts, 1, "Menu", "Quit"), "Quit");
}

TEST_F(LocalizationTest, EmptyTextsKeepOldOnesAndEscapesAreStoredBothWays)
{
    String menu("Menu");
    oTexts.SetTranslationFor(1, menu, String("Quit"), String("Quitter"));
    // An empty text does not replace "Quitter", yet for a new key such as "Blank" it is stored and
    // read back as empty instead of as the key.
    oTexts.SetTranslationFor(1, menu, String("Quit"), String());
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Quit"), "Quitter");
    oTexts.SetTranslationFor(1, menu, String("Blank"), String());
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Blank"), "");

    oTexts.SetTranslationFor(1, menu, String("Lines"), String("one\\ntwo"));
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Lines"), "one\ntwo");
    // An escape in a key is found in both spellings, as backslash and t or as a real tab.
    oTexts.SetTranslationFor(1, menu, String("A\\tB"), String("tabbed"));
    EXPECT_EQ(Get(oTexts, 1, "Menu", "A\\tB"), "tabbed");
    EXPECT_EQ(Get(oTexts, 1, "Menu", "A\tB"), "tabbed");
    // A backslash before x is no escape and stays as it is. Of the doubled backslash the first is
    // kept and the second pairs with the n, so the stored text ends in a backslash and a line
    // break.
    oTexts.SetTranslationFor(1, menu, String("Path"), String("C:\\x\\\\n"));
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Path"), "C:\\x\\\n");

    // Three languages are described, so 4 is out of range: reading gives the key and writing has
    // no effect.
    EXPECT_EQ(Get(oTexts, 4, "Menu", "Quit"), "Quit");
    oTexts.SetTranslationFor(4, menu, String("Quit"), String("Nope"));
    EXPECT_EQ(Get(oTexts, 4, "Menu", "Quit"), "Quit");
    EXPECT_EQ(Get(oTexts, 0, "ignored", "Short_Language_Description_2"), "US");
}

TEST_F(LocalizationTest, ResetsRemoveCategoriesOrWholeLanguages)
{
    oTexts.SetTranslationFor(1, String("Menu"), String("Quit"), String("Quitter"));
    oTexts.SetTranslationFor(2, String("Menu"), String("Quit"), String("Quit game"));
    oTexts.ResetCategory(String("Nothing"));
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Quit"), "Quitter");
    oTexts.ResetCategory(String("Menu"));
    EXPECT_EQ(Get(oTexts, 2, "Menu", "Quit"), "Quit");

    // This goes further than emptying categories: a text set afterwards is dropped, although the
    // descriptions survive and still count three languages.
    oTexts.ResetAllCategory();
    oTexts.SetTranslationFor(1, String("Menu"), String("Quit"), String("Quitter"));
    EXPECT_EQ(Get(oTexts, 1, "Menu", "Quit"), "Quit");
    EXPECT_EQ(oTexts.GetLanguageCount(), 3u);
}

TEST(Localization, TranslationFilesFillLanguagesInOrder)
{
    FileTestSupport::TempFolder folder;
    // S elements directly under the root go to language 0, and each L fills the next language, the
    // first becoming 1 and the second 2. The element Other is skipped.
    std::string path =
        folder.Put("texts.xml", "<Texts>"
                                "<S Ref=\"Short_Language_Description_1\">FR</S>"
                                "<S Ref=\"Long_Language_Description_1\">Français</S>"
                                "<S Ref=\"Short_Language_Description_2\">US</S>"
                                "<S Ref=\"Long_Language_Description_2\">English</S>"
                                "<Other/>"
                                "<L><C Cat=\"Menu\"><S Ref=\"Quit\">Quitter</S><S Ref=\"Bare\"/>"
                                "<S Ref=\"Two\">un\\ndeux</S></C></L>"
                                "<L><C Cat=\"Menu\"><S Ref=\"Quit\">Quit game</S></C>"
                                "<C Cat=\"Help\"><S Ref=\"K\\tey\">v</S></C></L>"
                                "</Texts>");
    Localization texts;
    texts.SetTranslationFor(0, String(), String("Short_Language_Description_1"), String("old"));
    EXPECT_TRUE(texts.Load(String(path.c_str())));
    EXPECT_STREQ(texts.GetFile().GetBuffer(), path.c_str());
    EXPECT_EQ(texts.GetLanguageCount(), 2u);
    EXPECT_EQ(texts.GetLanguageFromShortDescription(String("US")), 2u);
    EXPECT_EQ(Get(texts, 1, "Menu", "Quit"), "Quitter");
    // An S without text reads back as its key, unlike the empty text set by hand in the test of
    // empty texts.
    EXPECT_EQ(Get(texts, 1, "Menu", "Bare"), "Bare");
    EXPECT_EQ(Get(texts, 1, "Menu", "Two"), "un\ndeux");
    EXPECT_EQ(Get(texts, 2, "Menu", "Quit"), "Quit game");
    EXPECT_EQ(Get(texts, 2, "Help", "K\tey"), "v");
    EXPECT_EQ(Get(texts, 2, "Help", "K\\tey"), "v");

    // Files that cannot be read or parsed change nothing.
    std::string broken = folder.Put("broken.xml", "<Texts><L>");
    EXPECT_FALSE(texts.Load(String(broken.c_str())));
    EXPECT_FALSE(texts.Load(String((folder / "missing.xml").c_str())));
    EXPECT_EQ(Get(texts, 1, "Menu", "Quit"), "Quitter");
    EXPECT_EQ(texts.GetLanguageCount(), 2u);
}

} // namespace
