#pragma once

#include "files/ResourceKind.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// The XML resource kind: a named XML text from which any number of
// XMLObjects are built. Its file holds the XML text alone, byte for byte:
// no resource header, no length, no terminator.
class XMLTemplate : public ResourceKind<XMLTemplate, Resource::kTypeXMLTemplate>
{
public:
    static constexpr char const *kClassName = "XMLTemplate";

    XMLTemplate() { SetFlag(kFlagCanBeSaved, true); }

    String const &GetText() const { return sText; }
    bool HasText() const { return !sText.IsEmpty(); }
    bool SetText(String const &text)
    {
        sText = text;
        return true;
    }

    // Reads the whole file as the text. A file that cannot be opened leaves
    // the text as it was, and the load still succeeds.
    bool Load() override;
    bool Reload() override;
    // An empty path saves to the resource's own save path.
    bool Save(String const &path) override;

private:
    String sText;
};

} // namespace Tovarin::EngineCore
