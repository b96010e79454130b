#pragma once

namespace Tovarin::EngineCore {

// The engine API table handed to native plug-ins. It starts empty; the AI
// stack fills it with the engine's numbered callbacks.
class AINativeAPI
{
};

} // namespace Tovarin::EngineCore
