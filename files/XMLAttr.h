#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLDisplayOptions;
class XMLNode;

// One attribute of an XML node: a name and a value.
class XMLAttr
{
public:
    XMLAttr() = default;
    XMLAttr(char const *name, char const *value) : sName(name), sValue(value) {}
    XMLAttr(XMLAttr const &) = delete;
    XMLAttr &operator=(XMLAttr const &) = delete;

    bool IsEmpty() const { return sName.IsEmpty() && sValue.IsEmpty(); }
    void Empty()
    {
        SetName(String());
        sValue.Empty();
    }

    String const &GetName() const { return sName; }
    String const &GetValue() const { return sValue; }
    // A node that indexes its attributes by name moves the attribute to its
    // new name in the index.
    void SetName(String const &name);
    void SetValue(String const &value) { sValue = value; }

    // name="value" followed by a space; empty when name and value are empty.
    String GetXML(XMLDisplayOptions const *options) const;

private:
    // The reader fills attributes in place, and a node's index of names
    // links the attributes of one name.
    friend class XMLNode;

    String sName;
    String sValue;
    // The node whose index of names holds this attribute, if any; the
    // attributes of the same name there, in list order; and this one's
    // place in that order.
    XMLNode *pIndexedBy = nullptr;
    XMLAttr *pPreviousSame = nullptr;
    XMLAttr *pNextSame = nullptr;
    uint32_t iIndexOrder = 0;
};

} // namespace Tovarin::EngineCore
