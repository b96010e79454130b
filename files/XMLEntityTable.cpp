#include "files/XMLEntityTable.h"

#include "files/XMLTextBuilder.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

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

void XMLEntityTable::Ref2Entity(String const &in, String *out) const
{
    if (out == nullptr)
        return;
    if (!in.Contains('&')) {
        if (out != &in)
            *out = in;
        return;
    }
    XMLTextBuilder text;
    char const *chars = in.GetBuffer();
    for (char const *c = chars; *c != '\0';) {
        XmlEntity const *entity = *c == '&' ? GetReference(c) : nullptr;
        if (entity != nullptr) {
            text.Append(entity->cCharacter);
            c += entity->iLength;
        } else {
            text.Append(*c++);
        }
    }
    *out = text.ToString();
}

void XMLEntityTable::Entity2Ref(String const &in, String *out) const
{
    if (out == nullptr)
        return;
    if (GetEntityCount(in.GetBuffer()) == 0) {
        if (out != &in)
            *out = in;
        return;
    }
    XMLTextBuilder text;
    text.AppendEncoded(in, this);
    *out = text.ToString();
}

} // namespace Tovarin::EngineCore
