/*
 * Checks the texts that RegisterBuiltInTranslations puts into a Localization: which language a
 * system locale selects, and what a language gives for a category and key. The fixture registers
 * the rows into a new Localization for each test. Lookups either go through Lookup, which relies
 * on the current system language, or name a language number and so do not depend on the locale.
 * SystemLocale alters process-wide state, the LC_ALL variable and the language held by
 * SystemUtils, so its object must outlive the lookups that need it.
 */
#include "client/BuiltInTranslations.h"
#include "foundation/Crc32.h"
#include "files/Localization.h"
#include "foundation/SystemUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Tovarin::ClientCore::RegisterBuiltInTranslations;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Localization;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::SystemUtils;

namespace {

// Runs with the system language taken from a given locale, as the player
// sees it at start-up, and restores the environment afterwards.
class SystemLocale
{
public:
    explicit SystemLocale(char const *locale)
    {
        // The old value is copied at once, because the pointer from getenv may no longer hold
        // after the setenv below.
        if (char const *old = getenv("LC_ALL")) {
            sOld = old;
            bHadOld = true;
        }
        setenv("LC_ALL", locale, 1);
        // Drops the language settled for an earlier locale, so that the next query works it out
        // from the new LC_ALL.
        SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
    }
    ~SystemLocale()
    {
        if (bHadOld)
            setenv("LC_ALL", sOld.c_str(), 1);
        else
            unsetenv("LC_ALL");
        SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
    }

private:
    std::string sOld;
    // Tells an LC_ALL that was unset from one set to an empty text; the destructor removes the
    // variable in the first case.
    bool bHadOld = false;
};

class BuiltInTranslations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the rows are registered, since this fixture starts no kernel that would make
        // the checksum table.
        Crc32::Init();
        RegisterBuiltInTranslations(oLocalization);
    }
    std::string Lookup(char const *category, char const *key) const
    {
        return oLocalization.GetTranslationFor(String(category), String(key)).GetBuffer();
    }
    Localization oLocalization;
};

// A system language without texts of its own gets French: de_DE gives 1, as fr_FR does. The C
// locale, which names no language, gives 3, whose error text begins like the English one.
TEST_F(BuiltInTranslations, LanguageIsChosenFromTheSystemLanguage)
{
    struct Case
    {
        char const *locale;
        unsigned language;
        char const *errorText;
    } const cases[] = {
        {"fr_FR.UTF-8", 1, "Votre matériel ne permet pas"},
        {"en_US.UTF-8", 2, "Sorry, but your hardware is too old"},
        {"C", 3, "Sorry, but your hardware is too old"},
        {"de_DE.UTF-8", 1, "Votre matériel ne permet pas"},
    };
    EXPECT_EQ(oLocalization.GetLanguageCount(), 3u);
    for (auto const &c : cases) {
        SCOPED_TRACE(c.locale);
        SystemLocale locale(c.locale);
        EXPECT_EQ(oLocalization.FindLanguage(), c.language);
        // rfind from position 0 can match only at the start, so a result of 0 means that the
        // translation begins with the expected words.
        EXPECT_EQ(Lookup("ClientCore_Error", "Cannot create Graphics Device").rfind(c.errorText, 0), 0u);
    }
}

// A lookup that finds no row gives the key back, as "Not a key" shows for an unknown category and
// for a known one. Spelling counts: in language 1 "Copy to Clipbloard" has a French text, while
// "Copy to Clipboard" comes back unchanged. Number 0 holds the rows that describe the languages
// themselves.
TEST_F(BuiltInTranslations, RowsAreFoundInEachLanguage)
{
    struct Case
    {
        unsigned language;
        char const *category;
        char const *key;
        char const *text;
    } const cases[] = {
        {0, "_Localization", "Short_Language_Description_2", "US"},
        {0, "_Localization", "Long_Language_Description_1", "Français"},
        {0, "_Localization", "Long_Language_Description_3", "Unknown"},
        {1, "Console", "Copy to Clipbloard", "Copier vers le presse-papier"},
        {1, "Console", "Copy to Clipboard", "Copy to Clipboard"},
        {1, "Console", "Hide", "Cacher"},
        {1, "TavekLauncher", "Back", "Retour"},
        {1, "Menu_Options", "FullScreen", "Plein écran"},
        {1, "Menu_Options", "About Quillmere...", "A propos de Ulvarn Player..."},
        {1, "ClientCore_Error", "Quillmere Engine Error", "Erreur Quillmere"},
        {1, "ClientCore_Error", "An application is already running",
         "Ce plugin est dejà en cours d'utilisation."},
        {1, "ClientCore_Error", "Cannot load Application", "Impossible de charger l'application"},
        {1, "ClientCore_Error", "Cannot connect to server", "Impossible de se connecter au serveur"},
        {1, "ClientCore_Message", "Some changes will be effective at next use of this plugin",
         "Certains changements ne seront effectifs qu'au prochain démarrage du plugin."},
        {1, "About", "Version", "Version"},
        {2, "Console", "Copy to Clipboard", "Copy to Clipboard"},
        {2, "About", "Version", "ver. 2.2.0.3"},
        {2, "TavekLauncher", "Demo", "Applications"},
        {2, "TavekLauncher", "Quitter", "Quit"},
        {2, "Menu_Options", "About Quillmere...", "About Ulvarn Player..."},
        {2, "Menu_Options", "Mute", "Mute"},
        {2, "Menu_Options", "Options", "Options"},
        {2, "ClientCore_Error", "Unexpected Error occured",
         "An unexpected error occured. if the problem persists, contact your system administrator."},
        {2, "ClientCore_Error", "server declaration missing", "Server declaration missing"},
        {2, "ClientCore_Error", "server type missing", "Server type missing"},
        {2, "ClientCore_Error", "Disconnect by server", "Disconnect by server"},
        {3, "About", "Version", "ver. 2.2.0.3"},
        {3, "Menu_Options", "About Quillmere...", "About  Ulvarn Player..."},
        {3, "Menu_Options", "Options", "Ulvarn Web Player Options"},
        {3, "Menu_Options", "Online support", "Online support"},
        {3, "ClientCore_Error", "server type missing", "Server type missing"},
        {3, "TavekLauncher", "Quitter", "Quit"},
        {3, "Nowhere", "Not a key", "Not a key"},
        {2, "ClientCore_Error", "Not a key", "Not a key"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.key);
        EXPECT_STREQ(
            oLocalization.GetTranslationFor(c.language, String(c.category), String(c.key)).GetBuffer(),
            c.text);
    }
    // The about box's address lines exist in English.
    EXPECT_NE(
        std::string(oLocalization.GetTranslationFor(2, String("About"), String("Web Site")).GetBuffer()),
        "Web Site");
    EXPECT_NE(std::string(oLocalization.GetTranslationFor(2, String("About"), String("Contact")).GetBuffer()),
              "Contact");
}

TEST_F(BuiltInTranslations, FrenchSystemFindsNoEnglishOnlyKey)
{
    SystemLocale locale("fr_FR.UTF-8");
    EXPECT_EQ(Lookup("Console", "Copy to Clipboard"), "Copy to Clipboard");
    EXPECT_EQ(Lookup("Console", "Copy to Clipbloard"), "Copier vers le presse-papier");
}

} // namespace
