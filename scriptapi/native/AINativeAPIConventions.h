#pragma once

#include "foundation/Vector3.h"
#include "script/plugin/KVRX.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIVariable;
class Handle;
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
    // The record at the position, or a nil record beyond the count. The
    // plain readers are inline: a callback reads several arguments per call
    // and a call each would cost more than the read.
    static KVRX::AIVariable const &At(int count, KVRX::AIVariable const *arguments, int index)
    {
        return index >= 0 && index < count && arguments != nullptr ? arguments[index] : kNilArgument;
    }

    static float Number(int count, KVRX::AIVariable const *arguments, int index)
    {
        return At(count, arguments, index).GetNumberValue();
    }
    // Truncated toward zero; out of range and not-a-number give INT32_MIN.
    static int32_t Integer(int count, KVRX::AIVariable const *arguments, int index)
    {
        return static_cast<int>(At(count, arguments, index));
    }
    // Truncated toward zero to 64 bits, of which the low 32 are kept.
    static uint32_t Unsigned(int count, KVRX::AIVariable const *arguments, int index)
    {
        return static_cast<unsigned int>(At(count, arguments, index));
    }
    // The low 8 and 16 bits of the integer.
    static uint8_t Byte(int count, KVRX::AIVariable const *arguments, int index)
    {
        return static_cast<unsigned char>(At(count, arguments, index));
    }
    static uint16_t Word(int count, KVRX::AIVariable const *arguments, int index)
    {
        return static_cast<unsigned short>(At(count, arguments, index));
    }
    // Nil and false are false, every other record true.
    static bool Boolean(int count, KVRX::AIVariable const *arguments, int index)
    {
        return At(count, arguments, index).GetBooleanValue();
    }
    // The text of a string record, a number's "%g" text, else "" (never
    // null).
    static char const *String(int count, KVRX::AIVariable const *arguments, int index);
    static Vector3 Vector(int count, KVRX::AIVariable const *arguments, int index)
    {
        return Vector3(Number(count, arguments, index), Number(count, arguments, index + 1),
                       Number(count, arguments, index + 2));
    }
    // The value of a handle record; 0 for every other record.
    static uint32_t HandleValue(int count, KVRX::AIVariable const *arguments, int index)
    {
        uintptr_t const value = reinterpret_cast<uintptr_t>(At(count, arguments, index).GetHandleValue());
        // Handle numbers are 32-bit: a wider value names no entry.
        return value <= UINT32_MAX ? uint32_t(value) : 0;
    }

    // The target of a handle argument of the kind (AIStack::eHandle*):
    // null when there is no current game, the handle names no entry, the
    // entry is of another kind or its target is null.
    static void *HandleTarget(int count, KVRX::AIVariable const *arguments, int index, uint32_t kind);
    static Object *ToObject(int count, KVRX::AIVariable const *arguments, int index);
    // The entry a handle argument names, whatever its kind; null when there
    // is no current game or the record names no entry.
    static Handle const *HandleEntry(int count, KVRX::AIVariable const *arguments, int index);

    // The argument kind of the record (NativeArgumentKind: nil, boolean,
    // number, string, handle, or other for an unknown type byte); nil
    // beyond the count.
    static int Kind(int count, KVRX::AIVariable const *arguments, int index);

    // A boolean, number or text argument as itself (an environment
    // variable's kinds); false, and `out` unchanged, for every other record.
    static bool PlainValue(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out);
    // The script value an argument stores into a table element: a boolean,
    // number or text as itself, nil (or an unknown type byte) as a
    // reference to no object, an object handle as a reference to that
    // object, and a table, hash table or XML object handle as a deep copy
    // of it taken now. False, and `out` unchanged, for a handle of another
    // kind or one that names no entry.
    static bool StoredValue(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out);
    // Gives `variable` the argument when the variable's own type accepts
    // it: a number or numeric text for a number, a text or number for a
    // text, a boolean for a boolean, an object handle or nil for an object,
    // a handle of the container's own kind for a table, hash table or XML
    // object (copied). False, and the variable unchanged, otherwise.
    static bool AssignVariable(int count, KVRX::AIVariable const *arguments, int index, AIVariable &variable);

private:
    static KVRX::AIVariable const kNilArgument;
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
    // A script value as a result: numbers, texts and booleans as
    // themselves, a table, hash table or XML object as a handle on the
    // value's own payload (not owned), an object reference as an object
    // handle (nil for no object). Nil, and false returned, for a value of
    // no known type.
    static bool Value(KVRX::AIVariable &result, AIVariable const &value);
};

} // namespace Tovarin::EngineCore
