#pragma once

// A running game's AI stack whose Lua state sees some packages as globals,
// and objects the scripts reach through obj(i) handles: obj(i) names the
// test's object i, user() a handle of another kind, and record(...) keeps
// what the code reports, one line a call ("%.6g" numbers).

#include "script/AIScriptTestSupport.h"

#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <lua5.1/lua.hpp>

#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

class ObjectPackageFixture : public ScriptFixture
{
protected:
    using Texts = std::vector<std::string>;

    void SetUp() override
    {
        ScriptFixture::SetUp();
        gFixture = this;
        L = pStack->GetLuaState();
        lua_register(L, "record", Record);
        lua_register(L, "obj", ObjectHandle);
        lua_register(L, "user", UserHandle);
    }

    void TearDown() override
    {
        gFixture = nullptr;
        ScriptFixture::TearDown();
    }

    void SetPackage(ScriptAPIPackage &package)
    {
        TestSupport::SetLuaPackageGlobal(L, package, package.GetName());
    }

    // The package's constants, all numbers, in table order.
    struct NumberConstant
    {
        char const *pName;
        float fValue;
    };
    static void ExpectConstants(ScriptAPIPackage &package, std::vector<NumberConstant> const &expected)
    {
        ASSERT_EQ(package.GetConstantCount(), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i) {
            ScriptAPIConstant const *constant = package.GetConstantAt(i);
            EXPECT_STREQ(constant->pName, expected[i].pName);
            EXPECT_EQ(constant->iKind, ScriptAPIConstant::eKindNumber) << expected[i].pName;
            EXPECT_EQ(constant->fNumber, expected[i].fValue) << expected[i].pName;
        }
    }

    // An object of the test with the attributes of `types` (Object::kType*).
    Object *AddObject(uint32_t types = 0)
    {
        Object *object = NewObject(1, uint32_t(aObjects.size()) + 1);
        if ((types & Object::kTypeCamera) != 0)
            object->CreateCameraAttributes();
        if ((types & Object::kTypeCollider) != 0)
            object->CreateColliderAttributes();
        return object;
    }

    Texts Run(std::string const &code)
    {
        aRecorded.clear();
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1) << "\n" << code;
        lua_settop(L, 0);
        return aRecorded;
    }
    // The one line a piece of code records.
    std::string RunForLine(std::string const &code)
    {
        Texts const lines = Run(code);
        EXPECT_EQ(lines.size(), 1u) << code;
        return lines.empty() ? std::string() : lines[0];
    }

    static int Record(lua_State *state)
    {
        gFixture->aRecorded.push_back(DescribeLuaArguments(state, "%.6g", 1e-6));
        return 0;
    }
    static int ObjectHandle(lua_State *state)
    {
        Object *object = gFixture->aObjects[size_t(lua_tonumber(state, 1))].get();
        PushHandle(state, AIStack::eHandleObject, object);
        return 1;
    }
    // A handle of the user kind, on the test's first object.
    static int UserHandle(lua_State *state)
    {
        PushHandle(state, AIStack::eHandleUser, gFixture->aObjects[0].get());
        return 1;
    }
    static void PushHandle(lua_State *state, uint32_t kind, void *target)
    {
        uint32_t const handle = AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(kind, target, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    }

    static inline ObjectPackageFixture *gFixture = nullptr;
    lua_State *L = nullptr;
    Texts aRecorded;
};

} // namespace Tovarin::EngineCore::ScriptTest
