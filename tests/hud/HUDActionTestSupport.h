/*
 * Lets a test write a HUD action command as a list of short values. B, N, S, P and R each build an
 * Arg that holds its kind and one value, and WriteCommand opens the command, pushes the arguments
 * in order by kind, and closes it.
 */
#pragma once

#include "hud/HUDAction.h"

#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::HUDTest {

// One argument of a command as a test writes it.
struct Arg
{
    explicit Arg(char kind) : cKind(kind) {}

    char cKind; // 'b', 'n', 's' (text, or none when bAbsent), 'p', 'r' runtime value
    bool bValue = false;
    float fValue = 0.0f;
    // Holds its own copy of the text, so the caller's buffer need not outlive the call to S.
    std::string sValue;
    bool bAbsent = false;
    void const *pValue = nullptr;
    uint8_t iRuntime = 0;
};

inline Arg B(bool value)
{
    Arg arg('b');
    arg.bValue = value;
    return arg;
}
inline Arg N(float value)
{
    Arg arg('n');
    arg.fValue = value;
    return arg;
}
// Null and "" differ: null is pushed as 0, meaning no text, and "" as the address of an empty
// text.
inline Arg S(char const *text)
{
    Arg arg('s');
    arg.bAbsent = text == nullptr;
    arg.sValue = text != nullptr ? text : "";
    return arg;
}
inline Arg P(void const *pointer)
{
    Arg arg('p');
    arg.pValue = pointer;
    return arg;
}
inline Arg R(HUDAction::RuntimeValue value)
{
    Arg arg('r');
    arg.iRuntime = value;
    return arg;
}

// Appends one whole command through the action's writers.
inline void WriteCommand(HUDAction *action, uint8_t code, std::vector<Arg> const &args)
{
    action->BeginCommand(HUDAction::CommandType(code));
    for (Arg const &arg : args) {
        switch (arg.cKind) {
        case 'b':
            action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, arg.bValue ? 1 : 0);
            break;
        case 'n': {
            uint32_t bits = 0;
            // The number is passed as its bit pattern, since converting the float to an integer
            // would lose fractions: 2.5 would become 2.
            std::memcpy(&bits, &arg.fValue, sizeof(bits));
            action->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
            break;
        }
        case 's':
            action->PushCommandArgument(HUDAction::kArgumentTypeString,
                                        arg.bAbsent ? 0 : uintptr_t(arg.sValue.c_str()));
            break;
        case 'p':
            action->PushCommandArgument(HUDAction::kArgumentTypePointer, uintptr_t(arg.pValue));
            break;
        default:
            action->PushCommandRuntimeArgument(HUDAction::RuntimeValue(arg.iRuntime));
            break;
        }
    }
    action->EndCommand();
}

} // namespace Tovarin::EngineCore::HUDTest
