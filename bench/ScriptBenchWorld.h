#pragma once

#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"

namespace BenchSupport {

// A kernel with a current game and its AI stack, and the model "Bench": a
// benchmark adds the model's variables and handlers, then makes its
// instance with MakeInstance.
class ScriptBenchWorld
{
public:
    ScriptBenchWorld()
    {
        using namespace Tovarin::EngineCore;
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        pKernel->SetCurrentGame(pGame);
        pStack = new AIStack(pGame);
        pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
        AIModel::Create(&pModel);
        pModel->SetName(String("Bench"));
    }

    ~ScriptBenchWorld()
    {
        delete pInstance;
        pModel->Release();
        delete pStack;
        pKernel->SetCurrentGame(nullptr);
        pGame->Release();
        pKernel->Shutdown();
    }

    ScriptBenchWorld(ScriptBenchWorld const &) = delete;
    ScriptBenchWorld &operator=(ScriptBenchWorld const &) = delete;

    Tovarin::EngineCore::AIInstance *MakeInstance()
    {
        pInstance = new Tovarin::EngineCore::AIInstance();
        pInstance->SetModel(pModel);
        return pInstance;
    }

    Tovarin::EngineCore::Kernel *pKernel = nullptr;
    Tovarin::EngineCore::Game *pGame = nullptr;
    Tovarin::EngineCore::AIStack *pStack = nullptr;
    Tovarin::EngineCore::AIModel *pModel = nullptr;
    Tovarin::EngineCore::AIInstance *pInstance = nullptr;
};

} // namespace BenchSupport
