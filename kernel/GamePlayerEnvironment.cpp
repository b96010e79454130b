/*
 * Keeps a user's environment variables in one table keyed by name; assigning goes through adding,
 * and a variable's status is held in the variable's own flags.
 */
#include "kernel/GamePlayer.h"

namespace Tovarin::EngineCore {

namespace {
constexpr uint32_t kStatusNone = 1;
} // namespace

AIVariable *GamePlayer::AddEnvironmentVariable(String const &name)
{
    if (AIVariable *existing = hEnvironmentVariables.Get(name))
        return existing;
    if (!hEnvironmentVariables.AddEmpty(name))
        return nullptr;
    // Looked up afresh because AddEmpty is used only to tell whether the entry could be made.
    return hEnvironmentVariables.Get(name);
}

AIVariable *GamePlayer::SetEnvironmentVariable(String const &name, AIVariable const &value)
{
    AIVariable *variable = AddEnvironmentVariable(name);
    if (variable != nullptr)
        *variable = value;
    return variable;
}

AIVariable *GamePlayer::GetEnvironmentVariable(String const &name) { return hEnvironmentVariables.Get(name); }

uint32_t GamePlayer::GetEnvironmentVariableStatus(String const &name) const
{
    AIVariable const *variable = hEnvironmentVariables.Get(name);
    return variable != nullptr ? variable->GetCustomFlags().GetBits() : kStatusNone;
}

void GamePlayer::SetEnvironmentVariableStatus(String const &name, uint32_t status)
{
    // The cast keeps the low 16 bits, so 0x10002 is stored as 2; an unknown name is ignored, not
    // added.
    if (AIVariable *variable = hEnvironmentVariables.Get(name))
        variable->SetCustomFlags(BitField16(uint16_t(status)));
}

} // namespace Tovarin::EngineCore
