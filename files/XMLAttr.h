#pragma once

#include "foundation/String.h"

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
    }

    String const &GetName() const { return sName; }
    String const &GetValue() const { return sValue; }
    void SetName(String const &name) { sName = name; }
    void SetValue(String const &value) { sValue = value; }

    // name="value" followed by a space; empty when name and value are empty.
    String GetXML(XMLDisplayOptions const *options) const;

private:
    // The reader fills attributes in place.
    friend class XMLNode;

    String sName;
    String sValue;
};

} // namespace Tovarin::EngineCore
