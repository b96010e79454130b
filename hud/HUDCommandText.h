#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class HUDAction;
class HUDTree;

// The text form in which templates keep the commands of an action:
//
//   <code><kind,length>payload<kind,length>payload...
//
// the command code in decimal, then each argument as its kind and the byte
// length of its payload in decimal, followed by exactly that many bytes.
// Kinds: 1 and 7 a number text, 2 a text, 3 digits read as a boolean, 4, 5
// and 6 the name of a component, timer or action of the template, 8 digits
// naming a runtime value.
class HUDCommandText
{
public:
    // Names joined to an instance prefix form a tag of at most this many
    // bytes; a longer one resolves to nothing.
    static constexpr uint32_t kLongestTag = 1023;
    // A text argument keeps at most this many bytes of its payload.
    static constexpr uint32_t kLongestText = 1023;
    // A number is read from at most this many bytes of its payload.
    static constexpr uint32_t kLongestNumber = 16;

    // Appends the text's command to the action's stream, with names
    // resolved as the prefix followed by the name among the tree's tags (a
    // name that is not found gives a null pointer). A text that breaks the
    // form writes nothing and gives false; reading never leaves the text.
    static bool Translate(HUDAction &action, String const &text, HUDTree const &tree, String const &prefix);

    // Reads a number text: leading blanks are skipped, plus signs ignored,
    // a minus sign makes the number negative while its digits are still 0
    // and the exponent negative after an "e"; digits, one full stop and an
    // exponent follow, and any other character ends the number. False for a
    // minus sign after a non-zero mantissa: such an argument is not written.
    static bool ParseNumber(char const *text, uint32_t length, float &value);
};

} // namespace Tovarin::EngineCore
