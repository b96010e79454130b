#pragma once

namespace Tovarin::EngineCore {

// The base of the engine's script API as the AI stack sees it.
class ScriptAPI
{
public:
    virtual ~ScriptAPI() = default;
};

// The engine functions scripts call through Lua, grouped by package.
class AIScriptAPI : public ScriptAPI
{
};

} // namespace Tovarin::EngineCore
