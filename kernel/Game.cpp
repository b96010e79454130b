#include "kernel/Game.h"

#include "kernel/GameFactory.h"

namespace Tovarin::EngineCore {

Game::~Game()
{
    if (pFactory != nullptr)
        pFactory->RemoveGame(this);
}

bool Game::Run()
{
    bRunning = true;
    bPaused = false;
    return true;
}

void Game::Pause()
{
    if (bRunning)
        bPaused = true;
}

void Game::Resume() { bPaused = false; }

void Game::Stop()
{
    bRunning = false;
    bPaused = false;
    iFrameCounter = 0;
}

bool Game::RunOneFrame()
{
    ++iFrameCounter;
    return true;
}

} // namespace Tovarin::EngineCore
