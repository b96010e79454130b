#pragma once

#include "foundation/String.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class XMLDisplayOptions;

// One attribute of an XML node: a name and a value.
class XMLAttr
{
public:
    XMLAttr() = default;
    XMLAttr(char const *name, char const *value) : sName(name), sValue(value) {}

    bool IsEmpty() const { return sName.IsEmpty() && sValue.IsEmpty(); }
    void Empty()
    {
        sName.Empty();
        sValue.Empty();
        NoteRename();
    }

    String const &GetName() const { return sName; }
    String const &GetValue() const { return sValue; }
    void SetName(String const &name)
    {
        sName = name;
        NoteRename();
    }
    void SetValue(String const &value) { sValue = value; }

    // name="value" followed by a space; empty when name and value are empty.
    String GetXML(XMLDisplayOptions const *options) const;

    // Counts the renames of all attributes: an attribute does not know its
    // node, so a node's index of names by attribute checks this count to
    // know that it may be out of date.
    static uint32_t GetRenameCount() { return aRenames.load(std::memory_order_relaxed); }

private:
    // The reader fills attributes in place.
    friend class XMLNode;

    static void NoteRename() { aRenames.fetch_add(1, std::memory_order_relaxed); }

    String sName;
    String sValue;
    static inline std::atomic<uint32_t> aRenames{0};
};

} // namespace Tovarin::EngineCore
