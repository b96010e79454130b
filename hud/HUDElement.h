#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A component of a HUD tree: its kind and, for an edit component, the text
// the user typed.
class HUDElement
{
public:
    static constexpr uint8_t kKindEdit = 6;

    explicit HUDElement(uint8_t kind) : iKind(kind) {}

    uint8_t GetKind() const { return iKind; }
    bool IsEdit() const { return iKind == kKindEdit; }

    String const &GetEditText() const { return sEditText; }
    // Sets the text of an edit component; other kinds hold no text.
    void EditSetText(String const &text)
    {
        if (IsEdit())
            sEditText = text;
    }

private:
    uint8_t iKind;
    String sEditText;
};

} // namespace Tovarin::EngineCore
