#pragma once

// What the native callback benchmarks share: a kernel with a current game
// and its AI stack, and an engine API object filled with the engine's
// callbacks, as a plug-in's is. A world made on it releases its own
// objects in its destructor, before this one shuts the kernel down.

#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPI.h"

#include <cstdint>

namespace Tovarin::EngineCore::NativeBenchSupport {

class NativeBenchWorld
{
public:
    using Record = KVRX::AIVariable;

    NativeBenchWorld()
    {
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        pKernel->SetCurrentGame(pGame);
        pStack = new AIStack(pGame);
        AINativeAPI::RegisterEngineCallbacks(&oAPI);
    }

    ~NativeBenchWorld()
    {
        delete pStack;
        pKernel->SetCurrentGame(nullptr);
        pGame->Release();
        pKernel->Shutdown();
    }

    NativeBenchWorld(NativeBenchWorld const &) = delete;
    NativeBenchWorld &operator=(NativeBenchWorld const &) = delete;

    static Record HandleRecord(uint32_t value)
    {
        Record record;
        record.SetHandleValue(reinterpret_cast<void *>(uintptr_t(value)));
        return record;
    }

    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    AINativeAPI oAPI;
};

} // namespace Tovarin::EngineCore::NativeBenchSupport
