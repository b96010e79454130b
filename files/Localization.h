#pragma once

#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The translated texts of the engine and its client: for every language,
// texts grouped in categories and found by key. Language 0 holds the
// language-independent texts, among them two descriptions of every
// language n: "Short_Language_Description_n" (a code such as "FR") and
// "Long_Language_Description_n" (the language's own name). Keys and
// category names are kept as their CRC-32 only.
//
// Translation file: a root element of any name holding "S" elements
// (language-independent texts: attribute "Ref" the key, value the text) and
// "L" elements, the k-th of which is language k, made of "C" categories
// (attribute "Cat") of "S" texts. In keys and texts, a backslash followed by
// "t" or "n" stands for a tab or a line feed.
class Localization
{
public:
    Localization();
    ~Localization();
    Localization(Localization const &) = delete;
    Localization &operator=(Localization const &) = delete;

    void SetTranslationFor(unsigned language, String const &category, String key, String text);
    // The stored text, or the key itself when there is none. For language 0
    // the category is ignored. The result stays valid until the tables
    // change.
    String const &GetTranslationFor(unsigned language, String const &category, String const &key) const;
    // The same for the language of the user's system.
    String const &GetTranslationFor(String const &category, String const &key) const;

    unsigned FindLanguage() const;
    unsigned GetLanguageFromShortDescription(String const &description) const;
    unsigned GetLanguageFromLongDescription(String const &description) const;
    uint32_t GetLanguageCount() const { return hCommon.GetCount() / 2; }

    // Destroys every language table; the language-independent texts stay.
    void ResetAllCategory();
    void ResetCategory(String const &category);

    // Reads a translation file; one that cannot be read or parsed changes
    // nothing.
    bool Load(String const &path);
    String const &GetFile() const { return sFile; }

    // The short description of a system language (SystemUtils::Language).
    static char const *GetShortDescriptionOf(uint32_t systemLanguage);

private:
    using Category = IntegerHashTable<String>;
    using LanguageTable = IntegerHashTable<Category>;

    static uint32_t Key(String const &text);
    // Replaces backslash-t and backslash-n; true when anything changed.
    static bool Unescape(String &text);

    void SetCommonText(String const &key, String const &text);
    // The category table of a language from 1, made when missing.
    Category *GetOrAddCategory(unsigned language, String const &category);
    void StoreText(Category &table, String const &key, String const &text, bool replaceWithEmpty);
    void EnsureLanguageTables(uint32_t count);
    unsigned GetLanguageFromDescription(char const *format, String const &description) const;

    String sFile;
    IntegerHashTable<String> hCommon;
    Array<LanguageTable *> aLanguages;
};

} // namespace Tovarin::EngineCore
