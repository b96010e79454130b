#pragma once

#include "foundation/Vector3.h"
#include "script/plugin/KVRX.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// What every native callback shares: reading its argument records in the
// forms the packages name (number, integer, unsigned, byte, 16-bit value,
// boolean, string, handle), resolving handles through the current game's
// AI stack, and writing its result records.
//
// Arguments are counted from 0. A position at or beyond the argument count
// reads as nil, so a plug-in that passes fewer records than a callback
// declares never makes it read past its array.
class AINativeArguments
{
public:
    // The record at the position, or a nil record beyond the count.
    static KVRX::AIVariable const &At(int count, KVRX::AIVariable const *arguments, int index);

    static float Number(int count, KVRX::AIVariable const *arguments, int index);
    // Truncated toward zero; out of range and not-a-number give INT32_MIN.
    static int32_t Integer(int count, KVRX::AIVariable const *arguments, int index);
    // Truncated toward zero to 64 bits, of which the low 32 are kept.
    static uint32_t Unsigned(int count, KVRX::AIVariable const *arguments, int index);
    // The low 8 and 16 bits of the integer.
    static uint8_t Byte(int count, KVRX::AIVariable const *arguments, int index);
    static uint16_t Word(int count, KVRX::AIVariable const *arguments, int index);
    // Nil and false are false, every other record true.
    static bool Boolean(int count, KVRX::AIVariable const *arguments, int index);
    // The text of a string record, a number's "%g" text, else "" (never
    // null).
    static char const *String(int count, KVRX::AIVariable const *arguments, int index);
    static Vector3 Vector(int count, KVRX::AIVariable const *arguments, int index);
    // The value of a handle record; 0 for every other record.
    static uint32_t HandleValue(int count, KVRX::AIVariable const *arguments, int index);

    // The target of a handle argument of the kind (AIStack::eHandle*):
    // null when there is no current game, the handle names no entry, the
    // entry is of another kind or its target is null.
    static void *HandleTarget(int count, KVRX::AIVariable const *arguments, int index, uint32_t kind);
    static Object *ToObject(int count, KVRX::AIVariable const *arguments, int index);
};

class AINativeResults
{
public:
    static void Nil(KVRX::AIVariable &result) { result.SetNil(); }
    static void Number(KVRX::AIVariable &result, float value) { result.SetNumberValue(value); }
    static void Boolean(KVRX::AIVariable &result, bool value) { result.SetBooleanValue(value); }
    // A copy of the text in the string pool; a null text is copied as "".
    // When the pool is full (logged by the pool) the record holds a null
    // text, which plug-ins read as "".
    static void String(KVRX::AIVariable &result, char const *text);
    // A new temporary handle on the target; nil for a null target or
    // without a current game.
    static void Handle(KVRX::AIVariable &result, uint32_t kind, void *target);
    // A handle even on a null target (the handle then names nothing).
    static void HandleOnAnyTarget(KVRX::AIVariable &result, uint32_t kind, void *target);
    // Three numbers; returns 3.
    static int Vector(KVRX::AIVariable *results, Vector3 const &v);
};

} // namespace Tovarin::EngineCore
