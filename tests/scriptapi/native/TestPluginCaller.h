#pragma once

// The test plug-in registered through the engine's own plug-in loader with
// an AI stack, and its TestPlugin_CallEngine, which calls the engine's
// callbacks the way plug-in code does: through the plug-in's API object, by
// API id.

#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include "files/PakFile.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::NativeTestSupport {

class TestPluginCaller
{
public:
    using Record = KVRX::AIVariable;

    ~TestPluginCaller() { Unload(); }

    // Registers the plug-in with the stack; false when it did not load.
    bool Load(AIStack *stack)
    {
        pHost = std::make_unique<PluginTestSupport::StackHost>(stack);
        pFolder = std::make_unique<PluginTestSupport::PluginsFolder>();
        PakFile::EnableUnsignedPlugins(true);
        std::string const library =
            pFolder->Add("TestPlugin", PluginTestSupport::Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
        pHooks = std::make_unique<PluginTestSupport::PluginHooks>(library);
        bool const registered =
            oRegistry.Register(String("TestPlugin"), String(pFolder->Directory().c_str()), *pHost);
        PakFile::EnableUnsignedPlugins(false);
        pCall = registered ? pHooks->Get<EngineCall>("TestPlugin_CallEngine") : nullptr;
        return pCall != nullptr;
    }

    void Unload()
    {
        if (pHost != nullptr)
            oRegistry.UnregisterAll(*pHost);
        pHost.reset();
        pHooks.reset();
        pFolder.reset();
        pCall = nullptr;
    }

    using EngineCall = int (*)(unsigned int, int, Record const *, Record *);
    EngineCall GetEngineCall() const { return pCall; }

    // Calls the callback of the id; the results get room for eight records,
    // nil first.
    int Call(unsigned int id, std::vector<Record> const &arguments)
    {
        aArguments = arguments;
        for (Record &result : aResults)
            result.SetNil();
        return pCall(id, int(aArguments.size()), aArguments.data(), aResults);
    }
    int Call(unsigned int id, std::initializer_list<Record> arguments)
    {
        return Call(id, std::vector<Record>(arguments));
    }

    // The one boolean, number or text result of a call, checked for its
    // count and type ("" for a null text).
    bool Flag(unsigned int id, std::vector<Record> const &arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeBoolean);
        return aResults[0].GetBooleanValue();
    }
    float Number(unsigned int id, std::vector<Record> const &arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeNumber);
        return aResults[0].GetNumberValue();
    }
    std::string Text(unsigned int id, std::vector<Record> const &arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        char const *text = aResults[0].GetStringValue();
        return text != nullptr ? text : "";
    }

    Record aResults[8];

private:
    std::unique_ptr<PluginTestSupport::StackHost> pHost;
    std::unique_ptr<PluginTestSupport::PluginsFolder> pFolder;
    std::unique_ptr<PluginTestSupport::PluginHooks> pHooks;
    NativePluginRegistry oRegistry;
    EngineCall pCall = nullptr;
    std::vector<Record> aArguments;
};

// A record of a handle value, as the engine writes handles, and back.
inline KVRX::AIVariable HandleRecord(uint32_t value)
{
    KVRX::AIVariable record;
    record.SetHandleValue(reinterpret_cast<void *>(uintptr_t(value)));
    return record;
}

inline uint32_t HandleOf(KVRX::AIVariable const &record)
{
    return uint32_t(reinterpret_cast<uintptr_t>(record.GetHandleValue()));
}

} // namespace Tovarin::EngineCore::NativeTestSupport
