#pragma once

#include "LogLineRecorder.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <gtest/gtest.h>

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

    // An action with one command: something to run.
    HUDAction *CreateRunnableAction(char const *tag = nullptr)
    {
        HUDAction *action = tree->CreateAction(tag);
        if (action != nullptr) {
            action->Write_uint8(1);
            action->Write_uint8(255);
        }
        return action;
    }

    HUDTree *tree = nullptr;
};

} // namespace Tovarin::EngineCore::HUDTest
