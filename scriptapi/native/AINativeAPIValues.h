#pragma once

#include "script/plugin/KVRX.h"

namespace Tovarin::EngineCore {

class AIVariable;
class Handle;

// Moving script values between engine variables (AI variables, environment
// variables, hash table elements) and native records.
class AINativeValues
{
public:
    // The handle entry an argument names (any kind); null for a record that
    // is not a handle, a handle naming no entry, or without a current game.
    static Handle const *Entry(int count, KVRX::AIVariable const *arguments, int index);

    // Engine to native: numbers, texts (a pool copy) and booleans as such;
    // tables, objects, hash tables and XML objects as new handles (nil when
    // there is nothing to name: a gone object, a container without payload);
    // anything else nil.
    static void Write(KVRX::AIVariable &result, AIVariable const &value);

    // Native to a variable of a declared type: numbers take what converts to
    // a number, strings what converts to a text, booleans only booleans,
    // containers only a handle of their own kind (of which they take a
    // copy), objects an object handle or nil (which clears the reference).
    // False, and the variable unchanged, for anything else.
    static bool Assign(int count, KVRX::AIVariable const *arguments, int index, AIVariable &variable);

    // Native to an untyped slot (a hash table element): the argument decides
    // the type. Booleans, numbers and texts as such, a handle as an object
    // reference or a copy of the container it names, nil (and any record of
    // an unknown type) as a reference to no object. False, and `out` left
    // as it was, for a handle naming no entry or one of another kind.
    static bool Store(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out);
    // Booleans, numbers and texts as such (an environment variable's
    // kinds); false, and `out` left as it was, for every other record.
    static bool StorePlain(int count, KVRX::AIVariable const *arguments, int index, AIVariable &out);
};

} // namespace Tovarin::EngineCore
