/*
 * Turns the text form of one command into entries on an action's command stream, in two passes
 * over the same bytes. The first pass checks the form of the whole text and writes nothing; the
 * second reads it again and pushes each argument between BeginCommand and EndCommand. Both passes
 * go through the same bounded cursor, so they agree on where every argument starts and ends.
 * Payloads are then read by kind, and names of components, timers and actions are looked up in the
 * tree while translating.
 */
#include "hud/HUDCommandText.h"

#include "hud/HUDAction.h"
#include "hud/HUDTree.h"

#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// These values are the ones written in the texts, so renumbering them changes what existing texts
// mean.
enum ArgumentKind : uint32_t
{
    kKindNumber = 1,
    kKindText = 2,
    kKindBoolean = 3,
    kKindComponent = 4,
    kKindTimer = 5,
    kKindAction = 6,
    kKindNumberToo = 7,
    kKindRuntimeValue = 8
};

constexpr uint32_t kLargestCode = 255;
// Larger exponents give infinity or 0 all the same.
constexpr int kLargestExponent = 1000;

// Walks a command text without ever reading past its end.
class TextCursor
{
public:
    TextCursor(char const *text, uint32_t length) : pText(text), iLength(length) {}

    bool AtEnd() const { return iAt >= iLength; }
    bool Take(char c)
    {
        if (AtEnd() || pText[iAt] != c)
            return false;
        ++iAt;
        return true;
    }
    // One or more decimal digits; larger values than 32 bits stop growing.
    bool TakeNumber(uint32_t &value)
    {
        // Clamped to 2^32 after each digit, so the next step cannot overflow 64 bits while the
        // remaining digits are still consumed: "4294967296" gives UINT32_MAX.
        uint64_t n = 0;
        uint32_t const start = iAt;
        while (!AtEnd() && pText[iAt] >= '0' && pText[iAt] <= '9') {
            n = n * 10 + uint32_t(pText[iAt] - '0');
            if (n > UINT32_MAX)
                n = uint64_t(UINT32_MAX) + 1;
            ++iAt;
        }
        value = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
        return iAt > start;
    }
    bool TakeCode(uint32_t &code)
    {
        // A failed step leaves the cursor where it stopped, so callers give up on the text rather
        // than retry.
        return Take('<') && TakeNumber(code) && code <= kLargestCode && Take('>');
    }
    // The next "<kind,length>" and where its payload starts; false when it
    // is not there whole or its payload runs past the text.
    bool TakeArgument(uint32_t &kind, uint32_t &offset, uint32_t &length)
    {
        if (!Take('<') || !TakeNumber(kind) || !Take(',') || !TakeNumber(length) || !Take('>'))
            return false;
        // Compared by subtraction, which cannot wrap because iAt never passes iLength; iAt +
        // length could wrap for a length near UINT32_MAX.
        if (length > iLength - iAt)
            return false;
        offset = iAt;
        iAt += length;
        return true;
    }

private:
    char const *pText;
    uint32_t iLength;
    uint32_t iAt = 0;
};

// True when the whole text has the command form.
bool IsWellFormed(char const *text, uint32_t length)
{
    TextCursor cursor(text, length);
    uint32_t code = 0, kind = 0, offset = 0, size = 0;
    if (!cursor.TakeCode(code))
        return false;
    while (!cursor.AtEnd())
        if (!cursor.TakeArgument(kind, offset, size))
            return false;
    return true;
}

// The leading digits as a number; 0 without digits.
uint32_t ReadDigits(char const *text, uint32_t length)
{
    uint32_t value = 0;
    // The result can be ignored because TakeNumber sets the value to 0 when it finds no digit;
    // "12ab" gives 12.
    TextCursor(text, length).TakeNumber(value);
    return value;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void *FindTagged(HUDTree const &tree, uint32_t kind, String const &prefix, char const *name, uint32_t length)
{
    // Added in 64 bits so that a huge length cannot wrap to a small sum and pass the limit.
    if (prefix.GetLength() + uint64_t(length) > HUDCommandText::kLongestTag)
        return nullptr;
    String tag = prefix;
    tag.AddData(length, name);
    switch (kind) {
    case kKindComponent:
        return tree.GetElementFromTag(tag.GetBuffer());
    case kKindTimer:
        return tree.GetTimerFromTag(tag.GetBuffer());
    // Stands for kKindAction: the only caller passes just the three name kinds.
    default:
        return tree.GetActionFromTag(tag.GetBuffer());
    }
}

void WriteArgument(HUDAction &action, uint32_t kind, char const *payload, uint32_t length,
                   HUDTree const &tree, String const &prefix)
{
    switch (kind) {
    case kKindNumber:
    case kKindNumberToo: {
        float number = 0.0f;
        // A refused number pushes nothing at all, unlike a name that is not found, which still
        // takes its place as a null pointer.
        if (!HUDCommandText::ParseNumber(payload, length, number))
            return;
        // The float travels as its bit pattern, not as a converted integer: 1.0 is pushed as
        // 0x3F800000.
        uint32_t bits = 0;
        memcpy(&bits, &number, sizeof(bits));
        action.PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
        return;
    }
    case kKindText: {
        // The payload has no terminator of its own, so it is cut by length into a String, whose
        // buffer lasts only until this case returns.
        String text;
        text.AddData(length < HUDCommandText::kLongestText ? length : HUDCommandText::kLongestText, payload);
        action.PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t(text.GetBuffer()));
        return;
    }
    case kKindBoolean:
        action.PushCommandArgument(HUDAction::kArgumentTypeBoolean, ReadDigits(payload, length) != 0 ? 1 : 0);
        return;
    case kKindComponent:
    case kKindTimer:
    case kKindAction:
        action.PushCommandArgument(HUDAction::kArgumentTypePointer,
                                   uintptr_t(FindTagged(tree, kind, prefix, payload, length)));
        return;
    case kKindRuntimeValue:
        // Only the low byte counts: 257 names the same runtime value as 1.
        action.PushCommandRuntimeArgument(HUDAction::RuntimeValue(ReadDigits(payload, length) & 0xFF));
        return;
    // An unknown kind passes the form check; its argument is skipped and the rest of the command
    // is still written.
    default:
        return;
    }
}

} // namespace

bool HUDCommandText::Translate(HUDAction &action, String const &text, HUDTree const &tree,
                               String const &prefix)
{
    char const *bytes = text.GetBuffer();
    uint32_t const length = text.GetLength();
    // Must come before BeginCommand, so that a malformed text leaves the action's stream
    // untouched.
    if (!IsWellFormed(bytes, length))
        return false;
    TextCursor cursor(bytes, length);
    uint32_t code = 0, kind = 0, offset = 0, size = 0;
    cursor.TakeCode(code);
    action.BeginCommand(HUDAction::CommandType(code));
    // After the check this ends only at the end of the text, never at a broken argument.
    while (cursor.TakeArgument(kind, offset, size))
        WriteArgument(action, kind, bytes + offset, size, tree, prefix);
    action.EndCommand();
    return true;
}

// "-1.5e2" sets negative, builds the mantissa 1.5 and the exponent 2, and gives -150. Text without
// digits gives 0 and still succeeds.
bool HUDCommandText::ParseNumber(char const *text, uint32_t length, float &value)
{
    // Leading blanks count towards this limit too.
    uint32_t const n = length < kLongestNumber ? length : kLongestNumber;
    uint32_t i = 0;
    while (i < n && IsBlank(text[i]))
        ++i;
    enum Part
    {
        kInteger,
        kFraction,
        kExponent
    } part = kInteger;
    double mantissa = 0.0;
    double fractionStep = 0.1;
    // Takes another digit only while below kLargestExponent, so it stops at 9999 at most and
    // cannot overflow.
    int exponent = 0;
    bool negative = false;
    bool negativeExponent = false;
    for (; i < n; ++i) {
        char const c = text[i];
        if (c == '+')
            continue;
        if (c == '-') {
            if (part == kExponent)
                negativeExponent = true;
            else if (mantissa == 0.0)
                negative = true;
            else
                return false;
            continue;
        }
        if (c >= '0' && c <= '9') {
            int const digit = c - '0';
            if (part == kInteger)
                mantissa = mantissa * 10.0 + digit;
            else if (part == kFraction) {
                // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1, then 5 * 0.01.
                mantissa += digit * fractionStep;
                fractionStep *= 0.1;
            } else if (exponent < kLargestExponent)
                exponent = exponent * 10 + digit;
            continue;
        }
        // The parts only move forward, so a second full stop, or one inside the exponent, ends the
        // number: "1.2.3" reads as 1.2.
        if (c == '.' && part == kInteger)
            part = kFraction;
        else if ((c == 'e' || c == 'E') && part != kExponent)
            part = kExponent;
        else
            break;
    }
    double const scaled = mantissa * std::pow(10.0, negativeExponent ? -exponent : exponent);
    value = float(negative ? -scaled : scaled);
    return true;
}

} // namespace Tovarin::EngineCore
