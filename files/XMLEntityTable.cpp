/*
 * Turns references in XML text into characters and back, over a small table searched entry by
 * entry. Ref2Entity stores plain text directly and otherwise runs DecodeReferences, which tries
 * the table first and a numeric reference second. Entity2Ref checks whether anything needs
 * encoding and leaves the writing to XMLTextBuilder. Both finish the converted text apart from the
 * input before storing it, so a string can be converted in place.
 */
#include "files/XMLEntityTable.h"

#include "files/XMLTextBuilder.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The length leaves out the terminator. Decoding advances by it, so it must match the text
// exactly: "&amp;" is 5.
XmlEntity aEngineEntities[XMLEntityTable::kEntityCount] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

// Compares at most n characters and stops at the text's end, however long
// the text runs on.
bool BeginsWith(char const *text, char const *reference, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] != reference[i] || text[i] == '\0')
            return false;
    }
    return true;
}

} // namespace

XMLEntityTable::XMLEntityTable(XmlEntity *entities) : pEntities(entities), iEntityCount(kEntityCount) {}

XMLEntityTable *XMLEntityTable::GetEngineTable()
{
    static XMLEntityTable oEngineTable(aEngineEntities);
    return &oEngineTable;
}

XmlEntity const *XMLEntityTable::GetEntityAt(uint32_t index) const
{
    return index < iEntityCount ? &pEntities[index] : nullptr;
}

XmlEntity const *XMLEntityTable::GetEntity(int character) const
{
    for (uint32_t i = 0; i < iEntityCount; ++i) {
        // Both sides are narrowed to a byte, so a sign-extended char such as -23 matches the entry
        // for byte 233.
        if (static_cast<unsigned char>(pEntities[i].cCharacter) == static_cast<unsigned char>(character))
            return &pEntities[i];
    }
    return nullptr;
}

XmlEntity const *XMLEntityTable::GetReference(char const *text) const
{
    if (text == nullptr || text[0] != '&')
        return nullptr;
    for (uint32_t i = 0; i < iEntityCount; ++i) {
        if (BeginsWith(text, pEntities[i].aReference, pEntities[i].iLength))
            return &pEntities[i];
    }
    return nullptr;
}

uint32_t XMLEntityTable::GetEntityCount(char const *text) const
{
    uint32_t count = 0;
    for (char const *c = text; c != nullptr && *c != '\0'; ++c) {
        if (GetEntity(static_cast<unsigned char>(*c)) != nullptr)
            ++count;
    }
    return count;
}

namespace {

bool XMLEntityTableIsReadBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Numeric references name characters of 7-bit text only: the engine's text
// is 8-bit without a declared encoding.
constexpr uint32_t kXMLEntityLargestNumericReference = 127;
// Seven digits keep the value from overflowing: the largest, hexadecimal FFFFFFF, fits 32 bits.
// Leading zeros count too, so "&#00000065;" is not accepted.
constexpr uint32_t kXMLEntityMaxNumericReferenceDigits = 7;

} // namespace

bool XMLEntityTable::NeedsNumericReference(char const *text, uint32_t length, uint32_t index)
{
    char const c = text[index];
    bool const first = index == 0;
    bool const last = index + 1 == length;
    // In "a\tb" the tab stays as it is; in "\tab" it needs a reference.
    if (c == '\t' || c == '\n' || c == '\r')
        return first || last;
    if (c == '\\')
        return last;
    if (c != ' ' || !first)
        return false;
    // This scan runs for a leading space only, so checking each index of a text in turn stays
    // linear.
    for (uint32_t i = 0; i < length; ++i) {
        if (!XMLEntityTableIsReadBlank(text[i]))
            return false;
    }
    return true;
}

char XMLEntityTable::ReadNumericReference(char const *text, uint32_t &length)
{
    // The tests go left to right and stop at the first mismatch, so nothing after the terminator
    // is read.
    if (text[0] != '&' || text[1] != '#')
        return 0;
    bool const hex = text[2] == 'x' || text[2] == 'X';
    uint32_t i = hex ? 3 : 2;
    uint32_t const digitsStart = i;
    uint32_t value = 0;
    for (; i - digitsStart < kXMLEntityMaxNumericReferenceDigits; ++i) {
        char const c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            break;
        value = value * (hex ? 16 : 10) + digit;
    }
    // Zero is the result for "no reference", so "&#0;" is refused as well. "&#65;" stops at index
    // 4 with value 65 and gives 'A' with length 5; "&#233;" is over the limit and stays text. The
    // length is set on success only.
    if (i == digitsStart || text[i] != ';' || value == 0 || value > kXMLEntityLargestNumericReference)
        return 0;
    length = i + 1;
    return char(value);
}

// Writes the text with its references replaced, in runs, through `emit`
// (called with a pointer and a count).
template <class Emit> void XMLEntityTable::DecodeReferences(char const *chars, Emit &&emit) const
{
    for (char const *c = chars; *c != '\0';) {
        if (*c != '&') {
            // Text between references goes in one piece.
            size_t const run = strcspn(c, "&");
            emit(c, uint32_t(run));
            c += run;
            continue;
        }
        XmlEntity const *entity = GetReference(c);
        uint32_t numericLength = 0;
        char const numeric = entity == nullptr ? ReadNumericReference(c, numericLength) : 0;
        if (entity != nullptr) {
            emit(&entity->cCharacter, 1);
            c += entity->iLength;
        } else if (numeric != 0) {
            emit(&numeric, 1);
            c += numericLength;
        } else {
            // An ampersand that starts no known reference is kept, and reading resumes right after
            // it: "&&lt;" gives "&<". Decoded output is not read again, so "&amp;lt;" gives
            // "&lt;".
            emit(c++, 1);
        }
    }
}

void XMLEntityTable::Ref2Entity(String const &in, String *out) const
{
    if (out == nullptr)
        return;
    if (!in.Contains('&')) {
        if (out != &in)
            *out = in;
        return;
    }
    // A reference is longer than the character it stands for, so a short
    // text is decoded on the stack and stored once.
    if (in.GetLength() < kShortTextSize) {
        char decoded[kShortTextSize];
        uint32_t length = 0;
        DecodeReferences(in.GetBuffer(), [&](char const *text, uint32_t n) {
            memcpy(decoded + length, text, n);
            length += n;
        });
        // `in` may be the very string emptied here; by now its decoded text is complete in the
        // buffer.
        out->Empty();
        out->AddData(length, decoded);
        return;
    }
    XMLTextBuilder text;
    DecodeReferences(in.GetBuffer(), [&](char const *piece, uint32_t n) { text.Append(piece, n); });
    *out = text.ToString();
}

void XMLEntityTable::Entity2Ref(String const &in, String *out) const
{
    if (out == nullptr)
        return;
    // Having no table characters is not enough: a text ending in a backslash has none, yet needs a
    // numeric reference.
    bool plain = GetEntityCount(in.GetBuffer()) == 0;
    for (uint32_t i = 0; plain && i < in.GetLength(); ++i)
        plain = !NeedsNumericReference(in.GetBuffer(), in.GetLength(), i);
    if (plain) {
        if (out != &in)
            *out = in;
        return;
    }
    XMLTextBuilder text;
    text.AppendEncoded(in, this);
    *out = text.ToString();
}

} // namespace Tovarin::EngineCore
