#pragma once

// A running game with a current (local) user and a loaded scene, whose
// AI stack registered the test plug-in through the engine's own plug-in
// loader. Tests call the engine's callbacks through the plug-in's API
// object by API id (TestPlugin_CallEngine), and Lua handlers of the user's
// AI models record what they receive with record(...). The game's frames
// last 10 ms.

#include "tests/scriptapi/lua/SceneEventFixture.h"

#include "script/plugin/KVRX.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::NativeUserFixtureSupport {

class NativeUserFixture : public TestSupport::SceneEventFixture
{
protected:
    using Var = KVRX::AIVariable;
    using EngineCall = int (*)(unsigned int, int, Var const *, Var *);

    void SetUpNative(ScriptAPIPackage &package)
    {
        SetUpScene(package, true);
        pUser = pGame->GetCurrentPlayer();
        ASSERT_NE(pUser, nullptr);
        pHost = std::make_unique<PluginTestSupport::StackHost>(pStack);
        pFolder = std::make_unique<PluginTestSupport::PluginsFolder>();
        PakFile::EnableUnsignedPlugins(true);
        std::string const library =
            pFolder->Add("TestPlugin", PluginTestSupport::Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
        pHooks = std::make_unique<PluginTestSupport::PluginHooks>(library);
        bool const registered =
            oRegistry.Register(String("TestPlugin"), String(pFolder->Directory().c_str()), *pHost);
        PakFile::EnableUnsignedPlugins(false);
        ASSERT_TRUE(registered);
        pCall = pHooks->Get<EngineCall>("TestPlugin_CallEngine");
        ASSERT_NE(pCall, nullptr);
    }

    void TearDown() override
    {
        if (pHost != nullptr)
            oRegistry.UnregisterAll(*pHost);
        pHooks.reset();
        pFolder.reset();
        SceneEventFixture::TearDown();
    }

    // A new handle record on the target, as an earlier callback would have
    // given it.
    Var H(void *target, uint32_t kind)
    {
        return HandleRecord(pStack->CreateTemporaryHandle(kind, target, false));
    }
    Var UserHandle(GamePlayer *user) { return H(user, AIStack::eHandleUser); }

    static Var HandleRecord(uint32_t value)
    {
        Var record;
        record.SetHandleValue(reinterpret_cast<void *>(uintptr_t(value)));
        return record;
    }

    static uint32_t HandleOf(Var const &record)
    {
        return uint32_t(reinterpret_cast<uintptr_t>(record.GetHandleValue()));
    }

    // Calls the callback of the id through the plug-in; `aResults` gets
    // room for sixteen records, each set to the number 7 first so that
    // unwritten records show.
    int Call(unsigned int id, std::initializer_list<Var> arguments)
    {
        aArguments.assign(arguments.begin(), arguments.end());
        for (Var &result : aResults)
            result.SetNumberValue(7.0f);
        return pCall(id, int(aArguments.size()), aArguments.data(), aResults);
    }

    GamePlayer *pUser = nullptr;
    std::unique_ptr<PluginTestSupport::StackHost> pHost;
    std::unique_ptr<PluginTestSupport::PluginsFolder> pFolder;
    std::unique_ptr<PluginTestSupport::PluginHooks> pHooks;
    NativePluginRegistry oRegistry;
    EngineCall pCall = nullptr;
    std::vector<Var> aArguments;
    Var aResults[16];
};

} // namespace Tovarin::EngineCore::NativeUserFixtureSupport
