/*
 * Measures how the cost of removing n things grows with n, where each removal must also clear a
 * reference held elsewhere. Both benchmarks hand TimeGrowthRounds three callables: one builds the
 * n items, one removes them, and one checks that no reference stayed behind and reports an error
 * otherwise. The vector returned by the first is what the other two receive. The kernel is a
 * shared instance, so each benchmark initialises it before its rounds and shuts it down after
 * them.
 */
#include "bench/GrowthBench.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace KernelGrowthBenches {

using namespace Tovarin::EngineCore;

namespace {

// n textures made, then released from the last made to the first: each
// leaves the kernel's list of those rebuilt after a lost graphics context.
void ReleaseTexturesLastFirst(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            std::vector<GFXTexture *> textures(n, nullptr);
            for (GFXTexture *&texture : textures)
                GFXTexture::CreateEmpty(&texture);
            return textures;
        },
        [](std::vector<GFXTexture *> &textures) {
            // Testing before decrementing lets an unsigned index run down to 0: three textures are
            // released as 2, 1, 0, and an empty vector ends at once.
            for (size_t i = textures.size(); i-- > 0;)
                textures[i]->Release();
        },
        [&state, kernel](std::vector<GFXTexture *> &) {
            // The list belongs to the kernel, not to the round, so this holds only while nothing
            // else has put a texture in it.
            if (kernel->GetTexturesSensibleToGraphicContextLoss().GetCount() != 0)
                state.SkipWithError("a texture stayed listed");
        });
    kernel->Shutdown();
}
BENCHMARK(ReleaseTexturesLastFirst)
    ->Name("ContextLoss/ReleaseTexturesLastFirst")
    ->Apply(BenchSupport::GrowthSizes);

// n runtime objects whose handles a table of the user's camera AI holds,
// then destroyed one at a time.
void DestroyObjectsAScriptTableHolds(benchmark::State &state)
{
    // Passed where an ID is expected; the ID an object really gets is read back with GetID.
    constexpr uint32_t kAuto = Game::kRuntimeObjectIDFlag;
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    kernel->SetCurrentGame(game);
    Game::InstallScriptTargetFinders();
    AIModel *crowd = nullptr;
    AIModel::Create(&crowd);
    crowd->SetName(String("Crowd"));
    crowd->AddVariable(String("seen"));
    // The variable is made a table on the model before the AI is added to the camera, as the
    // instance's table is fetched further down.
    crowd->GetVariable(String("seen"))->GetInitialValue().SetType(AIVariable::eTypeTable);
    ObjectModel *eye = nullptr;
    Memory::New(eye, String("Eye"), uint32_t(Object::kTypeCamera));
    eye->GetObject()->CreateAIController();
    eye->GetObject()->GetAIController()->AddAIInstance(crowd);
    // The camera model has to be complete and set as the default before CreatePlayer, because the
    // table is looked up on the main camera of the player made there.
    game->SetDefaultPlayerMainCameraModel(eye);
    GamePlayer *user = game->CreatePlayer(game->GetDefaultPlayerID(), kAuto, kAuto);
    // A missing player or camera gives null here, which ends in the "no camera AI" error and not
    // in a null access.
    AIInstance *watching = user != nullptr && user->GetMainCamera() != nullptr
                               ? user->GetMainCamera()->GetAIController()->GetAIInstance(crowd)
                               : nullptr;
    AIVariable::Table *seen = watching != nullptr ? watching->GetVariable("seen")->GetTableValue() : nullptr;
    // The error branch does not return, so the releases and the shutdown below run in both cases.
    if (seen == nullptr) {
        state.SkipWithError("no camera AI");
    } else {
        BenchSupport::TimeGrowthRounds(
            state,
            [game, seen](uint32_t n) {
                seen->RemoveAll();
                // The table needs its n entries before the loop assigns them by index.
                seen->AddEmpty(n, true);
                // Destruction goes by ID, so the IDs are kept and not the pointers, which should
                // not be used once their objects are gone.
                std::vector<uint32_t> ids;
                for (uint32_t i = 0; i < n; ++i) {
                    Object *object = game->CreateRuntimeObject(nullptr, kAuto);
                    (*seen)[i].SetObjectValue(object);
                    ids.push_back(object->GetID());
                }
                return ids;
            },
            [game](std::vector<uint32_t> &ids) {
                for (uint32_t id : ids)
                    game->DestroyRuntimeObject(id, false, true);
            },
            [&state, seen](std::vector<uint32_t> &) {
                // Looks at the first entry only, which named the first object destroyed; the count
                // is tested first because the table may have no entry 0.
                if (seen->GetCount() != 0 && (*seen)[0].GetObjectValue() != nullptr)
                    state.SkipWithError("a destroyed object is still named");
                seen->RemoveAll();
            });
    }
    eye->Release();
    crowd->Release();
    // The kernel is made to forget the game before the game's reference is dropped.
    kernel->SetCurrentGame(nullptr);
    game->Release();
    kernel->Shutdown();
}
BENCHMARK(DestroyObjectsAScriptTableHolds)
    ->Name("GameRuntimeObjects/DestroyObjectsAScriptTableHolds")
    ->Apply(BenchSupport::GrowthSizesRunTwice);

} // namespace
} // namespace KernelGrowthBenches
