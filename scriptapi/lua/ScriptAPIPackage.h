#pragma once

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {
class String;
}

namespace Tovarin::EngineCore {

// A native function that Lua calls: it reads its arguments from the Lua
// stack, pushes its results and returns their count.
using ScriptAPILuaFunction = int (*)(lua_State *state);

// One function of a package, as scripts see it and as the documentation
// describes it.
struct ScriptAPIFunction
{
    char const *pName;
    ScriptAPILuaFunction pFunction;
    char const *pResults;
    char const *pParameters;
    char const *pNote;
    uint32_t iFlags;
};

// A row kept for an entry still to come: no name and no function, so
// registration and scripts pass over it while the rows around it keep their
// places in the table.
inline constexpr ScriptAPIFunction kScriptAPIOpenRow = {nullptr, nullptr, nullptr, nullptr, nullptr, 0};

// One constant of a package: a number or a string.
struct ScriptAPIConstant
{
    enum Kind : uint8_t
    {
        eKindNumber = 1,
        eKindString = 2,
    };

    char const *pName;
    uint8_t iKind;
    float fNumber;
    char const *pString;
    // 0 or 1; registration ignores it.
    uint32_t iFlags = 0;
};

// A package of the script API: a named table of functions and constants
// that the AI stack makes visible to Lua as a global table of that name.
//
// A package is data: its source file lists its functions and constants in
// static tables and hands them to this class, e.g.
//
//     ScriptAPIFunction const aFunctions[] = {
//         {"message", AIScriptAPI_Log::message, "", "sText", "Writes a message line", 0},
//     };
//     ScriptAPIPackage &AIScriptAPI_Log::GetPackage()
//     {
//         static ScriptAPIPackage package("log", "", aFunctions);
//         return package;
//     }
//
// The tables must outlive the package (static storage). Subclasses may
// override the accessors to produce entries some other way.
class ScriptAPIPackage
{
public:
    ScriptAPIPackage(char const *name, char const *description, ScriptAPIFunction const *functions,
                     uint32_t functionCount, ScriptAPIConstant const *constants, uint32_t constantCount)
        : pName(name), pDescription(description), pFunctions(functions), iFunctionCount(functionCount),
          pConstants(constants), iConstantCount(constantCount)
    {
    }
    // A package without entries (yet).
    ScriptAPIPackage(char const *name, char const *description)
        : ScriptAPIPackage(name, description, nullptr, 0, nullptr, 0)
    {
    }
    template <uint32_t F>
    ScriptAPIPackage(char const *name, char const *description, ScriptAPIFunction const (&functions)[F])
        : ScriptAPIPackage(name, description, functions, F, nullptr, 0)
    {
    }
    template <uint32_t F, uint32_t C>
    ScriptAPIPackage(char const *name, char const *description, ScriptAPIFunction const (&functions)[F],
                     ScriptAPIConstant const (&constants)[C])
        : ScriptAPIPackage(name, description, functions, F, constants, C)
    {
    }
    ScriptAPIPackage(ScriptAPIPackage const &) = delete;
    ScriptAPIPackage &operator=(ScriptAPIPackage const &) = delete;
    virtual ~ScriptAPIPackage() = default;

    virtual char const *GetName() const { return pName; }
    virtual char const *GetDescription() const { return pDescription; }
    virtual uint32_t GetFunctionCount() const { return iFunctionCount; }
    virtual uint32_t GetConstantCount() const { return iConstantCount; }
    // Null for an index at or beyond the count.
    virtual ScriptAPIFunction const *GetFunctionAt(uint32_t index) const
    {
        return index < iFunctionCount ? &pFunctions[index] : nullptr;
    }
    virtual ScriptAPIConstant const *GetConstantAt(uint32_t index) const
    {
        return index < iConstantCount ? &pConstants[index] : nullptr;
    }

    // The player keeps no documentation: the text is left as it was.
    void BuildHTMLDocumentation(String &) const {}

private:
    char const *pName;
    char const *pDescription;
    ScriptAPIFunction const *pFunctions;
    uint32_t iFunctionCount;
    ScriptAPIConstant const *pConstants;
    uint32_t iConstantCount;
};

} // namespace Tovarin::EngineCore
