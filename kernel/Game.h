#pragma once

#include "foundation/RefCounter.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GameFactory;

// A loaded game. Games are made by the game factory, which lists them from
// creation until their last reference is released.
class Game : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }

    String const &GetName() const { return sName; }
    void SetName(String const &name) { sName = name; }

    bool IsRunning() const { return bRunning; }
    bool IsPaused() const { return bPaused; }
    // Frames run since the game was last reset.
    uint32_t GetFrameCounter() const { return iFrameCounter; }

    bool Run();
    void Pause();
    void Resume();
    void Stop();
    bool RunOneFrame();

protected:
    friend class GameFactory;
    friend class Memory;

    explicit Game(GameFactory *factory) : pFactory(factory) {}
    ~Game() override;

private:
    GameFactory *pFactory;
    String sName;
    bool bRunning = false;
    bool bPaused = false;
    uint32_t iFrameCounter = 0;
};

} // namespace Tovarin::EngineCore
