#pragma once

#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Translated texts by language, category and key. Keys and category names
// are kept only as their CRC-32. Language 0 holds the language-independent
// texts, among them two descriptions per language ("Short_Language_
// Description_%i", "Long_Language_Description_%i"), so the number of
// languages is half their count; languages 1..n each have a table of
// categories of texts. A lookup that finds nothing gives the key back, so a
// key is always a usable default text.
class Localization
{
public:
    using TextTable = IntegerHashTable<String>;
    using CategoryTable = IntegerHashTable<TextTable>;

    Localization() = default;
    Localization(Localization const &) = default;
    Localization &operator=(Localization const &) = default;
    ~Localization() = default;

    // Language 0 stores a common text (category unused), replacing an
    // earlier one. A language 1..n stores under (category, key); an existing
    // text is replaced only by a non-empty one. "\t" and "\n" in key or text
    // are also stored unescaped, under the unescaped key. Other languages
    // store nothing.
    void SetTranslationFor(unsigned language, String const &category, String key, String text);

    // The text, or `key` itself when there is none. The reference stays
    // valid until the tables change.
    String const &GetTranslationFor(unsigned language, String const &category, String const &key) const;
    // The same in the language FindLanguage gives.
    String const &GetTranslationFor(String const &category, String const &key) const;

    // The language whose short description matches the system language: 1
    // when fewer than three common texts exist; without a match 1 when any
    // language table exists, else 0.
    unsigned FindLanguage() const;
    unsigned GetLanguageFromShortDescription(String const &description) const;
    unsigned GetLanguageCount() const { return hCommonTexts.GetCount() / 2; }

    // The short description of a system language value ("FR", "US", ...,
    // "Unknown" for none).
    static char const *GetSystemLanguageShortDescription(uint32_t language);

private:
    void Store(unsigned language, String const &category, String const &key, String const &text);
    static bool Unescape(String &text);

    IntegerHashTable<String> hCommonTexts;
    Array<CategoryTable> aLanguageTables;
};

} // namespace Tovarin::EngineCore
