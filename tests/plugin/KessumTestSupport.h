#pragma once

// A recording engine for the plug-in's tests: the plug-in's engine API
// object is filled with callbacks that record the log lines and events the
// plug-in sends, and that play a current user with AI models and a HUD
// label tagged "Debug.Log". The Steam stand-in keeps its files in a
// temporary folder.

#include "plugin/Kessum.h"
#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace KessumTestSupport {

struct RecordingEngine
{
    // "M text" for log.message, "W text" for log.warning.
    std::vector<std::string> aLog;
    // "model.event(values)" for each user.sendEventImmediate.
    std::vector<std::string> aSent;
    bool bHasUser = true;
    bool bHasLabel = true;
    std::string sLabel;
    // The AI models of the user and whether each has the handlers.
    std::vector<std::string> aModels{"ModelA", "ModelB", "ModelC"};
    std::vector<std::string> aModelsWithHandler{"ModelA", "ModelC"};
    int iLineCountCalls = 0;
};

inline RecordingEngine &Engine()
{
    static RecordingEngine engine;
    return engine;
}

inline std::string Text(KVRX::AIVariable const &v)
{
    char const *text = v.GetStringValue();
    return text != nullptr ? text : "";
}

// The handles the recording engine gives out.
inline void *UserHandle() { return reinterpret_cast<void *>(uintptr_t(1)); }
inline void *LabelHandle() { return reinterpret_cast<void *>(uintptr_t(2)); }

// Lines of a label's text as the HUD counts them: a final line break ends
// the last line rather than starting another.
inline int CountLines(std::string const &text)
{
    if (text.empty())
        return 0;
    int lines = 1;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        lines += text[i] == '\n' ? 1 : 0;
    return lines;
}

inline void FillEngineAPI()
{
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    *static_cast<KVRX::AIEngineAPI *>(api) = Kessum::__AIEngineAPI(); // every member null
    KVRX::__pKVRXEAPIMI = api;
    api->log_message = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        Engine().aLog.push_back("M " + Text(a[0]));
        return 0;
    };
    api->log_warning = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        Engine().aLog.push_back("W " + Text(a[0]));
        return 0;
    };
    api->application_getCurrentUser = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        if (!Engine().bHasUser)
            return 0;
        r[0].SetHandleValue(UserHandle());
        return 1;
    };
    api->hud_getComponent = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        if (n < 2 || a[0].GetHandleValue() != UserHandle() || Text(a[1]) != "Debug.Log" ||
            !Engine().bHasLabel)
            return 0;
        r[0].SetHandleValue(LabelHandle());
        return 1;
    };
    api->hud_getLabelText = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        EXPECT_EQ(a[0].GetHandleValue(), LabelHandle());
        r[0] = KVRX::AIVariable(KVRX::AIVariable::GetStringPoolBufferAndCopy(Engine().sLabel.c_str()));
        return 1;
    };
    api->hud_setLabelText = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        EXPECT_EQ(a[0].GetHandleValue(), LabelHandle());
        Engine().sLabel = Text(a[1]);
        return 0;
    };
    api->hud_getLabelTextTotalLineCount = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        ++Engine().iLineCountCalls;
        r[0] = KVRX::AIVariable(CountLines(Engine().sLabel));
        return 1;
    };
    api->user_getAIModelCount = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(int(Engine().aModels.size()));
        return 1;
    };
    api->user_getAIModelNameAt = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        int const i = int(a[1]);
        if (i < 0 || i >= int(Engine().aModels.size()))
            return 0;
        r[0] = KVRX::AIVariable(Engine().aModels[size_t(i)].c_str());
        return 1;
    };
    api->user_hasAIEventHandler = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        bool has = false;
        for (std::string const &model : Engine().aModelsWithHandler)
            has = has || model == Text(a[1]);
        r[0] = KVRX::AIVariable(has);
        return 1;
    };
    api->user_sendEventImmediate = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        EXPECT_EQ(a[0].GetHandleValue(), UserHandle());
        std::string call = Text(a[1]) + "." + Text(a[2]) + "(";
        for (int i = 3; i < n; ++i) {
            if (i > 3)
                call += ',';
            call += Text(a[i]);
        }
        Engine().aSent.push_back(call + ")");
        return 0;
    };
}

// Records the engine's log.error lines too, as "E text" (the plug-in's
// assertion lines among them).
inline void RecordErrorLines()
{
    Kessum::GetInstance().GetAIEngineAPI()->log_error = [](int, KVRX::AIVariable const *a,
                                                           KVRX::AIVariable *) {
        Engine().aLog.push_back("E " + Text(a[0]));
        return 0;
    };
}

// Calls a function of the package at the index through its table, as the
// engine does; gives its results.
inline std::vector<KVRX::AIVariable> CallPackage(unsigned int packageIndex, char const *name,
                                                 std::vector<KVRX::AIVariable> const &arguments = {})
{
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(packageIndex);
    for (unsigned int i = 0; i < package->GetFunctionCount(); ++i) {
        KVRX::AIFunction const *function = package->GetFunctionAt(i);
        if (std::string(function->pName) != name)
            continue;
        KVRX::AIVariable results[32]; // as many as the engine offers
        int const n = function->pCallback(int(arguments.size()), arguments.data(), results);
        return std::vector<KVRX::AIVariable>(results, results + n);
    }
    ADD_FAILURE() << "no " << package->GetName() << "." << name;
    return {};
}

inline void StartGame() { Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStarted, 0, nullptr); }
inline void StopGame() { Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr); }

// A fresh recording engine, an empty queue, the visual log off and the
// stand-in configured for a known user, in a folder of the test's own.
class KessumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine() = RecordingEngine();
        FillEngineAPI();
        Events::Clear();
        EnableVisualLog(false);
        oFolder = std::filesystem::temp_directory_path() /
                  ("kessum_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(oFolder);
        setenv("VANTILE_STEAM_ROOT", oFolder.c_str(), 1);
        setenv("VANTILE_STEAM_USER_ID", "76561197960287930", 1);
        setenv("VANTILE_STEAM_USER_NAME", "Rhea", 1);
        setenv("VANTILE_STEAM_FRIENDS", "76561197960287931=Tomas;76561197960287932=Ines", 1);
        unsetenv("VANTILE_STEAM_FAIL");
        unsetenv("VANTILE_STEAM_DELAY_PUMPS");
    }
    void TearDown() override
    {
        // Leaves no service behind for the next test.
        Kessum::GetInstance().OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
        Events::Clear();
        EnableVisualLog(false);
        std::filesystem::remove_all(oFolder);
    }

    // Log lines with their level letter.
    std::vector<std::string> const &Log() const { return Engine().aLog; }
    bool Logged(std::string const &line) const
    {
        for (std::string const &logged : Engine().aLog)
            if (logged == line)
                return true;
        return false;
    }

    std::filesystem::path oFolder;
};

} // namespace KessumTestSupport
