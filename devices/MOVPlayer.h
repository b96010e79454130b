#pragma once

namespace Tovarin::EngineCore {

// Plays movies on its own thread, which ends when the player is destroyed.
class MOVPlayer
{
};

} // namespace Tovarin::EngineCore
