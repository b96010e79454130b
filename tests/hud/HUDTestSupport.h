#pragma once

#include "LogLineRecorder.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::HUDTest {

using TestSupport::LogLine;

// A tree of its own for each test, with every log line recorded.
class HUDTrees : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::LogLineRecorder::Start();
        ASSERT_NE(Memory::New(tree), nullptr);
    }

    void TearDown() override
    {
        tree->Release();
        TestSupport::LogLineRecorder::Stop();
    }

    static std::vector<LogLine> &Lines() { return TestSupport::LogLineRecorder::Lines(); }

    static std::vector<std::string> Warnings()
    {
        std::vector<std::string> texts;
        for (LogLine const &line : Lines())
            if (line.level == 'W')
                texts.push_back(line.text);
        return texts;
    }

    // An action that runs until it is stopped or finished: one sleep of
    // 10000 s, whose elapsed time shows how long it has run.
    HUDAction *CreateRunnableAction(char const *tag = nullptr)
    {
        HUDAction *action = tree->CreateAction(tag);
        if (action != nullptr) {
            float const milliseconds = 1.0e7f;
            uint32_t bits = 0;
            memcpy(&bits, &milliseconds, sizeof(bits));
            action->BeginCommand(HUDAction::kCommandTypeSleep);
            action->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
            action->EndCommand();
        }
        return action;
    }

    HUDTree *tree = nullptr;
};

} // namespace Tovarin::EngineCore::HUDTest
