/*
 * Stores and finds translated texts by the CRC-32 of their category and key. Common texts have to
 * come first: their number decides how many language tables exist, and a text for a language
 * without a table is dropped. Writing runs from SetTranslationFor through Store to SetOrAdd.
 * Reading without a given language first matches the system's short description against the common
 * texts, then looks up category and key.
 */
#include "foundation/Localization.h"

#include "foundation/Crc32.h"
#include "foundation/SystemUtils.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned kMinCommonTextsForChoice = 3;

// Indexed by the system language value; values past the end are unknown.
constexpr char const *kShortDescriptions[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};

// Two strings with the same CRC-32 share one entry, since the string itself is not kept to tell
// them apart.
uint32_t KeyOf(String const &text) { return Crc32::Compute(text.GetLength(), text.GetBuffer(), 0); }

void SetOrAdd(Localization::TextTable &table, uint32_t key, String const &text, bool keepOnEmpty)
{
    // keepOnEmpty protects an existing text only: a new key is added even with an empty text, and
    // a lookup then gives that empty text, not the key.
    if (String *existing = table.Get(key)) {
        if (!keepOnEmpty || !text.IsEmpty())
            *existing = text;
        return;
    }
    table.Add(key, text);
}

} // namespace

char const *Localization::GetSystemLanguageShortDescription(uint32_t language)
{
    return language < sizeof(kShortDescriptions) / sizeof(kShortDescriptions[0])
               ? kShortDescriptions[language]
               : "Unknown";
}

void Localization::SetTranslationFor(unsigned language, String const &category, String key, String text)
{
    Store(language, category, key, text);
    // Both calls run before the test, so a backslash in the key does not keep the text from being
    // unescaped. Under an unchanged key the second store replaces the raw text.
    bool keyEscaped = Unescape(key);
    bool textEscaped = Unescape(text);
    if (keyEscaped || textEscaped)
        Store(language, category, key, text);
}

void Localization::Store(unsigned language, String const &category, String const &key, String const &text)
{
    if (language == 0) {
        // The fourth distinct common text gives 4 / 2 = 2 languages, so the loop below adds the
        // second table.
        SetOrAdd(hCommonTexts, KeyOf(key), text, false);
        // Every two common texts describe one more language.
        while (GetLanguageCount() > aLanguageTables.GetCount()) {
            // Without this exit a failed add would repeat the loop with the same count.
            if (aLanguageTables.AddEmpty(1, true) == Array<CategoryTable>::kInvalidIndex)
                break;
        }
        return;
    }
    if (language > GetLanguageCount() || language > aLanguageTables.GetCount())
        return;
    CategoryTable &categories = aLanguageTables[language - 1];
    uint32_t categoryKey = KeyOf(category);
    TextTable *texts = categories.Get(categoryKey);
    if (texts == nullptr) {
        if (!categories.AddEmpty(categoryKey))
            return;
        texts = categories.Get(categoryKey);
    }
    SetOrAdd(*texts, KeyOf(key), text, true);
}

// Turns the two-character sequences "\t" and "\n" into a tab and a line
// feed; true when the text held a backslash.
bool Localization::Unescape(String &text)
{
    char const *source = text.GetBuffer();
    if (strchr(source, '\\') == nullptr)
        return false;
    String result;
    for (char const *c = source; *c != '\0'; ++c) {
        // At the last character c[1] is the terminating zero, so a trailing backslash is copied
        // unchanged, as is one before any other character.
        if (c[0] == '\\' && c[1] == 't') {
            result += '\t';
            ++c;
        } else if (c[0] == '\\' && c[1] == 'n') {
            result += '\n';
            ++c;
        } else {
            result += *c;
        }
    }
    text = result;
    return true;
}

String const &Localization::GetTranslationFor(unsigned language, String const &category,
                                              String const &key) const
{
    if (language == 0) {
        String const *text = hCommonTexts.Get(KeyOf(key));
        // Without a text the result refers to the caller's key and lasts only as long as that
        // argument.
        return text != nullptr ? *text : key;
    }
    if (language > aLanguageTables.GetCount())
        return key;
    TextTable const *texts = aLanguageTables[language - 1].Get(KeyOf(category));
    if (texts == nullptr)
        return key;
    String const *text = texts->Get(KeyOf(key));
    return text != nullptr ? *text : key;
}

String const &Localization::GetTranslationFor(String const &category, String const &key) const
{
    // FindLanguage may give 0, which searches the common texts and ignores the category.
    return GetTranslationFor(FindLanguage(), category, key);
}

unsigned Localization::FindLanguage() const
{
    if (hCommonTexts.GetCount() < kMinCommonTextsForChoice)
        return 1;
    return GetLanguageFromShortDescription(GetSystemLanguageShortDescription(SystemUtils::GetLanguage()));
}

unsigned Localization::GetLanguageFromShortDescription(String const &description) const
{
    unsigned count = GetLanguageCount();
    for (unsigned n = 1; n <= count; ++n) {
        String name;
        name.Format("Short_Language_Description_%u", n);
        String const *text = hCommonTexts.Get(KeyOf(name));
        if (text != nullptr && *text == description)
            return n;
    }
    return aLanguageTables.IsEmpty() ? 0 : 1;
}

} // namespace Tovarin::EngineCore
