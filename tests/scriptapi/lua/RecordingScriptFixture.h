#pragma once

// A script fixture whose game has its current user, and whose Lua state has
// a global function record(...) that keeps its arguments as texts: "nil",
// "true", "false", numbers and strings as Lua converts them.

#include "script/AIScriptTestSupport.h"

#include "kernel/Game.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

class RecordingScriptFixture : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gRecording = this;
        lua_register(pStack->GetLuaState(), "record", Record);
        ASSERT_NE(pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                      Game::kRuntimeObjectIDFlag),
                  nullptr);
    }

    static int Record(lua_State *L)
    {
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (lua_isboolean(L, i))
                gRecording->aRecorded.push_back(lua_toboolean(L, i) ? "true" : "false");
            else if (char const *text = lua_tostring(L, i))
                gRecording->aRecorded.push_back(text);
            else
                gRecording->aRecorded.push_back("nil");
        }
        return 0;
    }

    static inline RecordingScriptFixture *gRecording = nullptr;
    std::vector<std::string> aRecorded;
};

} // namespace Tovarin::EngineCore::ScriptTest
