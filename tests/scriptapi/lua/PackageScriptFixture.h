#pragma once

#include "script/AIScriptTestSupport.h"

#include "object/Object.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace TestSupport {

// A running game's Lua state that sees one package as its global table,
// with helpers for the scripts a test runs: scn() is a handle on the
// test's scene, obj(i) on its object i, same(h, i) tells whether a handle
// names object i, and record(...) keeps what a call pushed, one line a
// call, numbers in the fixture's format.
class PackageScriptFixture : public Tovarin::EngineCore::ScriptTest::ScriptFixture
{
protected:
    using Texts = std::vector<std::string>;

    void SetUpPackage(Tovarin::EngineCore::ScriptAPIPackage &package)
    {
        gCurrent = this;
        L = pStack->GetLuaState();
        SetLuaPackageGlobal(L, package, package.GetName());
        lua_register(L, "record", Record);
        lua_register(L, "scn", SceneHandle);
        lua_register(L, "obj", ObjectHandle);
        lua_register(L, "same", Same);
    }

    Texts Run(char const *code)
    {
        aRecorded.clear();
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        return aRecorded;
    }

    static void PushHandle(lua_State *state, uint32_t kind, void *target)
    {
        using Tovarin::EngineCore::AIStack;
        uint32_t const handle = AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(kind, target, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    }

    static int Record(lua_State *state)
    {
        gCurrent->aRecorded.push_back(Tovarin::EngineCore::ScriptTest::DescribeLuaArguments(
            state, gCurrent->pNumberFormat, gCurrent->fZeroBelow));
        return 0;
    }
    static int SceneHandle(lua_State *state)
    {
        PushHandle(state, Tovarin::EngineCore::AIStack::eHandleScene, gCurrent->pScene);
        return 1;
    }
    static int ObjectHandle(lua_State *state)
    {
        PushHandle(state, Tovarin::EngineCore::AIStack::eHandleObject,
                   gCurrent->aObjects[size_t(lua_tonumber(state, 1))]);
        return 1;
    }
    static int Same(lua_State *state)
    {
        using Tovarin::EngineCore::AIStack;
        Tovarin::EngineCore::Handle const *handle =
            AIStack::GetCurrentGameAIStack()->GetHandleValue(state, 1);
        lua_pushboolean(state, handle != nullptr && handle->GetKind() == AIStack::eHandleObject &&
                                   handle->GetObject() == gCurrent->aObjects[size_t(lua_tonumber(state, 2))]);
        return 1;
    }

    static inline PackageScriptFixture *gCurrent = nullptr;
    lua_State *L = nullptr;
    Tovarin::EngineCore::Scene *pScene = nullptr;
    std::vector<Tovarin::EngineCore::Object *> aObjects;
    Texts aRecorded;
    // How record(...) writes numbers; those nearer to 0 than fZeroBelow
    // read 0.
    char const *pNumberFormat = "%.6g";
    double fZeroBelow = 1e-5;
};

} // namespace TestSupport
