#pragma once

// A script fixture that runs Lua code inside a handler of a model, as a
// game's scripts run: the model names the package entries the code uses, so
// the AI stack registers them for it. record(...) keeps one line of text per
// call (DescribeLuaArguments, numbers in "%.9g").

#include "script/AIScriptTestSupport.h"

#include <lua5.1/lua.hpp>

#include <initializer_list>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

class PackageRunFixture : public ScriptFixture
{
protected:
    using Texts = std::vector<std::string>;

    // Makes the model: `names` is Lua code that mentions every entry the
    // tests call; `addVariables` may add the model's variables.
    template <class AddVariables> void MakeModel(char const *names, AddVariables addVariables)
    {
        gRunning = this;
        lua_register(pStack->GetLuaState(), "record", Record);
        pModel = NewModel("PackageRun");
        addVariables(pModel);
        AddHandler(pModel, "onRun", "code", "local f = assert(loadstring(code)) f()");
        AddHandler(pModel, "onNames", "", names);
        pInstance = NewInstance(pModel);
    }

    static int Record(lua_State *L)
    {
        gRunning->aRecorded.push_back(DescribeLuaArguments(L, "%.9g"));
        return 0;
    }

    // The lines the code recorded; the code must run without a Lua error.
    Texts Run(std::string const &code)
    {
        aRecorded.clear();
        AIVariable text;
        text.SetStringValue(String(code.c_str()));
        EXPECT_TRUE(pInstance->CallHandler("onRun", 1, &text)) << code;
        EXPECT_EQ(CountLines('W', "Lua error"), 0) << code;
        return aRecorded;
    }
    // The values of a Lua expression list, as record shows them.
    std::string Value(std::string const &expressions)
    {
        Texts const recorded = Run("record(" + expressions + ")");
        return recorded.size() == 1 ? recorded[0] : "?";
    }

    struct Case
    {
        char const *pExpressions;
        char const *pExpected;
    };
    void ExpectCases(std::initializer_list<Case> cases)
    {
        for (Case const &c : cases)
            EXPECT_EQ(Value(c.pExpressions), c.pExpected) << c.pExpressions;
    }

    static inline PackageRunFixture *gRunning = nullptr;
    Texts aRecorded;
    AIModel *pModel = nullptr;
    AIInstance *pInstance = nullptr;
};

} // namespace Tovarin::EngineCore::ScriptTest
