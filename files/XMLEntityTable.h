#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// One character reference: the character and its reference text.
struct XmlEntity
{
    static constexpr uint32_t kMaxReferenceLength = 10;

    char cCharacter;
    char aReference[kMaxReferenceLength + 1];
    uint32_t iLength;
};

// The five character references shared by the XML reader and writer.
// Other named references are not recognised. Numeric references ("&#N;",
// "&#xH;") of the characters 1 to 127 are read; the writer uses them for the
// few characters that the reader would otherwise drop or take as an escape,
// so that any text written comes back unchanged.
class XMLEntityTable
{
public:
    static constexpr uint32_t kEntityCount = 5;

    // Takes an array of kEntityCount entries, which it does not own.
    explicit XMLEntityTable(XmlEntity *entities);

    // The engine's table: & " ' < > in that order.
    static XMLEntityTable *GetEngineTable();

    XmlEntity const *GetEntityAt(uint32_t index) const;
    XmlEntity const *GetEntity(int character) const;
    // For a text starting with "&", the entry whose whole reference begins it.
    XmlEntity const *GetReference(char const *text) const;
    // How many characters of the text have an entry.
    uint32_t GetEntityCount(char const *text) const;

    // Whether the character at `index` of a text must be written as a
    // numeric reference: a tab, CR or LF at either end (the reader strips
    // them), a backslash at the end (it would shield the terminator that
    // follows) and the first character of a text made only of blanks (the
    // reader keeps no such text).
    static bool NeedsNumericReference(char const *text, uint32_t length, uint32_t index);
    // The character of a numeric reference at the start of `text`, with the
    // reference's length; 0 when the text does not start with one.
    static char ReadNumericReference(char const *text, uint32_t &length);

    // References to characters, and characters to references; `in` and
    // `out` may be the same string.
    void Ref2Entity(String const &in, String *out) const;
    void Entity2Ref(String const &in, String *out) const;

private:
    // Texts shorter than this are decoded without a heap allocation.
    static constexpr uint32_t kShortTextSize = 256;
    template <class Emit> void DecodeReferences(char const *chars, Emit &&emit) const;

    XmlEntity *pEntities;
    uint32_t iEntityCount;
};

} // namespace Tovarin::EngineCore
