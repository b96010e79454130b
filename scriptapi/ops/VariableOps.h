#pragma once

namespace Tovarin::EngineCore {

class AIVariable;
class Handle;

// Script values given by handle, shared by the script faces that set AI
// variables.
class VariableOps
{
public:
    // Gives the variable the value a handle names when the variable's own
    // type takes it: an object variable an object handle, a table, hash
    // table or XML object variable a copy of a container of its own kind.
    // What the variable held before goes, and handles into it name nothing
    // from then on. False, and the variable unchanged, for any other handle,
    // a null one or a variable of another type.
    static bool AssignFromHandle(AIVariable &variable, Handle const *handle);
};

} // namespace Tovarin::EngineCore
