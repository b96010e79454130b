#pragma once

#include "KernelTestSupport.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

// A kernel with one empty game whose life-cycle and frame steps are
// recorded in order.
class GameFixture : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        game->SetStepTraceCallback(
            [](char const *step, void *owner) {
                static_cast<std::vector<std::string> *>(owner)->push_back(step);
            },
            &steps);
    }

    void TearDown() override
    {
        if (game != nullptr)
            game->Release();
        KernelFixture::TearDown();
    }

    // The steps recorded since the last call.
    std::vector<std::string> TakeSteps()
    {
        std::vector<std::string> taken;
        taken.swap(steps);
        return taken;
    }

    Game *game = nullptr;
    std::vector<std::string> steps;
};

} // namespace Tovarin::EngineCore::KernelTest
