#pragma once

#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"

#include <lua5.1/lua.hpp>

namespace HUDBench {

// A running game whose current user's HUD tree the benchmark fills, and an
// instance of a model of one handler that an AI stack seeing the script API
// runs.
class HUDBenchGame
{
public:
    HUDBenchGame()
    {
        pKernel = Tovarin::EngineCore::Kernel::GetInstance();
        pKernel->Init(Tovarin::EngineCore::Kernel::kModeRuntime);
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        pGame->Run();
        pKernel->SetCurrentGame(pGame);
    }

    ~HUDBenchGame()
    {
        delete pInstance;
        if (pModel != nullptr)
            pModel->Release();
        delete pStack;
        pKernel->SetCurrentGame(nullptr);
        pGame->Release();
        pKernel->Shutdown();
    }

    Tovarin::EngineCore::HUDTree *GetTree() const { return pGame->GetCurrentPlayer()->GetHUDTree(); }

    // Makes the model with its handler and the instance that runs it.
    void LoadModel(char const *name, char const *handler, char const *parameters, char const *code)
    {
        using Tovarin::EngineCore::String;
        pStack = new Tovarin::EngineCore::AIStack(pGame);
        pStack->LoadScriptAPI(pKernel->GetAIScriptAPI());
        Tovarin::EngineCore::AIModel::Create(&pModel);
        pModel->SetName(String(name));
        pModel->AddHandler(String(handler), String(parameters), true, String(), String(code));
        pInstance = new Tovarin::EngineCore::AIInstance();
        pInstance->SetModel(pModel);
    }

    lua_State *GetLuaState() const { return pStack->GetLuaState(); }

    Tovarin::EngineCore::Kernel *pKernel = nullptr;
    Tovarin::EngineCore::Game *pGame = nullptr;
    Tovarin::EngineCore::AIStack *pStack = nullptr;
    Tovarin::EngineCore::AIModel *pModel = nullptr;
    Tovarin::EngineCore::AIInstance *pInstance = nullptr;
};

} // namespace HUDBench
