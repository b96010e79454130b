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
// Numeric references and other named references are not recognised.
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

    // References to characters, and characters to references; `in` and
    // `out` may be the same string.
    void Ref2Entity(String const &in, String *out) const;
    void Entity2Ref(String const &in, String *out) const;

private:
    XmlEntity *pEntities;
    uint32_t iEntityCount;
};

} // namespace Tovarin::EngineCore
