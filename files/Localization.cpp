/*
 * Texts live in memory under the CRC-32 of their keys: one table for language 0, and for every
 * later language a table of categories with their own texts. Load walks the XML tree and fills
 * both through helpers that SetTranslationFor uses too. A lookup hashes its category and key again
 * and falls back to the key. Language n sits at index n - 1 of the array, whose tables this object
 * creates and deletes.
 */
#include "files/Localization.h"

#include "files/XMLObject.h"
#include "foundation/Crc32.h"
#include "foundation/Memory.h"
#include "foundation/SystemUtils.h"

namespace Tovarin::EngineCore {

namespace {

// The index is the number of the system language, so the order must follow the values that
// SystemUtils::GetLanguage returns. Index 12 gives "FR"; "CHI" stands at both 6 and 34, so two
// system languages lead to one description.
char const *const kShortDescriptions[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};
constexpr uint32_t kKnownLanguageCount = sizeof(kShortDescriptions) / sizeof(kShortDescriptions[0]);
// Below three language-independent texts, not even one language is fully
// described.
constexpr uint32_t kMinDescribedTexts = 3;

} // namespace

// Keys are CRC-32s, so the checksum table must be ready.
Localization::Localization() { Crc32::Init(); }

Localization::~Localization() { ResetAllCategory(); }

char const *Localization::GetShortDescriptionOf(uint32_t systemLanguage)
{
    // A number past the table gets the entry at index 0, so FindLanguage can build a String from
    // the result without a test.
    return systemLanguage < kKnownLanguageCount ? kShortDescriptions[systemLanguage] : kShortDescriptions[0];
}

uint32_t Localization::Key(String const &text) { return Crc32::Compute(text.GetBuffer(), 0); }

// One pass builds the new text, and the argument is left alone when no pair is found. The four
// characters a, backslash, n, b become three: a, line feed, b. A doubled backslash has no meaning
// of its own: of backslash, backslash, n, the first is copied and the other two become a line
// feed.
bool Localization::Unescape(String &text)
{
    if (!text.Contains('\\'))
        return false;
    String result;
    bool changed = false;
    uint32_t length = text.GetLength();
    for (uint32_t i = 0; i < length; ++i) {
        char c = text.GetAt(i);
        char next = text.GetAt(i + 1);
        if (c == '\\' && (next == 't' || next == 'n')) {
            result += next == 't' ? '\t' : '\n';
            ++i;
            changed = true;
        } else
            result += c;
    }
    if (changed)
        text = result;
    return changed;
}

// Adds tables at the end and removes none. When memory runs out it stops early without an error,
// so callers must compare a language with the real number of tables, as GetOrAddCategory does.
void Localization::EnsureLanguageTables(uint32_t count)
{
    while (aLanguages.GetCount() < count) {
        LanguageTable *table = nullptr;
        if (Memory::New(table) == nullptr)
            return;
        // The array did not take the pointer, so nothing else would free the table.
        if (aLanguages.Add(table) == Array<LanguageTable *>::kInvalidIndex) {
            Memory::Delete(table);
            return;
        }
    }
}

void Localization::SetCommonText(String const &key, String const &text)
{
    uint32_t crc = Key(key);
    String *existing = hCommon.Get(crc);
    if (existing != nullptr) {
        *existing = text;
        return;
    }
    // A new text can raise the language count, which is half the number of these texts. Starting
    // empty, the second text gives 2 / 2 = 1 language and the first table, the fourth gives the
    // second table.
    if (hCommon.Add(crc, text) && GetLanguageCount() > aLanguages.GetCount())
        EnsureLanguageTables(aLanguages.GetCount() + 1);
}

Localization::Category *Localization::GetOrAddCategory(unsigned language, String const &category)
{
    if (language == 0 || language > aLanguages.GetCount())
        return nullptr;
    LanguageTable &table = *aLanguages[language - 1];
    uint32_t crc = Key(category);
    Category *found = table.Get(crc);
    if (found == nullptr && table.AddEmpty(crc))
        found = table.Get(crc);
    return found;
}

// A new key is stored even with an empty text. For a known key the flag decides: SetTranslationFor
// passes false, so an empty text leaves the stored one, while Load passes true and lets the file
// blank it.
void Localization::StoreText(Category &table, String const &key, String const &text, bool replaceWithEmpty)
{
    uint32_t crc = Key(key);
    String *existing = table.Get(crc);
    if (existing == nullptr)
        table.Add(crc, text);
    else if (replaceWithEmpty || !text.IsEmpty())
        *existing = text;
}

void Localization::SetTranslationFor(unsigned language, String const &category, String key, String text)
{
    if (language == 0)
        SetCommonText(key, text);
    else if (language <= GetLanguageCount() && !aLanguages.IsEmpty()) {
        Category *table = GetOrAddCategory(language, category);
        if (table != nullptr)
            StoreText(*table, key, text, false);
    } else
        return;

    // Escaped texts are found under both forms of their key.
    bool keyChanged = Unescape(key);
    bool textChanged = Unescape(text);
    // The second call stores the unescaped form and goes no deeper: Unescape leaves no backslash
    // in front of a t or an n, so it finds nothing more to change.
    if (keyChanged || textChanged)
        SetTranslationFor(language, category, key, text);
}

// A miss on language, category or key returns the caller's own key by reference, so that argument
// must live as long as the result is used.
String const &Localization::GetTranslationFor(unsigned language, String const &category,
                                              String const &key) const
{
    uint32_t crc = Key(key);
    if (language == 0) {
        String const *text = hCommon.Get(crc);
        return text != nullptr ? *text : key;
    }
    if (language > aLanguages.GetCount())
        return key;
    Category const *table = aLanguages[language - 1]->Get(Key(category));
    if (table == nullptr)
        return key;
    String const *text = table->Get(crc);
    return text != nullptr ? *text : key;
}

String const &Localization::GetTranslationFor(String const &category, String const &key) const
{
    return GetTranslationFor(FindLanguage(), category, key);
}

unsigned Localization::FindLanguage() const
{
    if (hCommon.GetCount() < kMinDescribedTexts)
        return 1;
    return GetLanguageFromShortDescription(String(GetShortDescriptionOf(SystemUtils::GetLanguage())));
}

// Builds the key of each language from 1 up; the format must hold one %i. With 4
// language-independent texts the count is 2, so the keys ending in 1 and 2 are tried. Without a
// match the answer is 1 if there is any language table and 0 if there is none.
unsigned Localization::GetLanguageFromDescription(char const *format, String const &description) const
{
    uint32_t count = GetLanguageCount();
    for (uint32_t language = 1; language <= count; ++language) {
        String key;
        key.Format(format, int(language));
        String const *text = hCommon.Get(Key(key));
        if (text != nullptr && *text == description)
            return language;
    }
    return aLanguages.IsEmpty() ? 0 : 1;
}

unsigned Localization::GetLanguageFromShortDescription(String const &description) const
{
    return GetLanguageFromDescription("Short_Language_Description_%i", description);
}

unsigned Localization::GetLanguageFromLongDescription(String const &description) const
{
    return GetLanguageFromDescription("Long_Language_Description_%i", description);
}

// GetLanguageCount does not change, as it counts the texts that stay. Until tables are made again,
// languages from 1 answer with the key.
void Localization::ResetAllCategory()
{
    for (uint32_t i = 0; i < aLanguages.GetCount(); ++i)
        Memory::Delete(aLanguages[i]);
    aLanguages.RemoveAll(true, true);
}

void Localization::ResetCategory(String const &category)
{
    uint32_t crc = Key(category);
    for (uint32_t i = 0; i < aLanguages.GetCount(); ++i)
        aLanguages[i]->Remove(crc);
}

bool Localization::Load(String const &path)
{
    // The path is kept even when the load then fails. Earlier texts are not cleared, so a second
    // file adds to the first and replaces the keys they share.
    sFile = path;
    if (path.IsEmpty())
        return false;
    XMLObject xml;
    if (!xml.CreateFromFile(path.GetBuffer()))
        return false;
    XMLNode const *root = xml.GetDocument().RootElement();
    if (root == nullptr)
        return false;

    uint32_t languageNumber = 0;
    for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
        XMLNode const *node = root->GetChild(i);
        if (node->GetType() != XMLNode::kElement)
            continue;
        if (node->GetName() == "S") {
            SetCommonText(String(node->Attribute("Ref")), node->GetValue());
        } else if (node->GetName() == "L") {
            ++languageNumber;
            EnsureLanguageTables(languageNumber);
            for (uint32_t c = 0; c < node->GetChildCount(); ++c) {
                XMLNode const *categoryNode = node->GetChild(c);
                if (categoryNode->GetType() != XMLNode::kElement || categoryNode->GetName() != "C")
                    continue;
                Category *table = GetOrAddCategory(languageNumber, String(categoryNode->Attribute("Cat")));
                if (table == nullptr)
                    continue;
                for (uint32_t s = 0; s < categoryNode->GetChildCount(); ++s) {
                    XMLNode const *textNode = categoryNode->GetChild(s);
                    if (textNode->GetType() != XMLNode::kElement || textNode->GetName() != "S")
                        continue;
                    String key(textNode->Attribute("Ref"));
                    // A text without a value stands for its own key.
                    String text = textNode->HasValue() ? textNode->GetValue() : key;
                    StoreText(*table, key, text, true);
                    bool keyChanged = Unescape(key);
                    bool textChanged = Unescape(text);
                    if (keyChanged || textChanged)
                        StoreText(*table, key, text, true);
                }
            }
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
