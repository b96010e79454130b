#pragma once

// The game networking service (gNet). Without a host it does nothing yet:
// it exists from the game-started to the game-stopping event so that the
// frame step and the other services can rely on it.
class Net
{
public:
    // Makes the instance (logging "Net: create") and stores it in gNet.
    static Net *Create();
    // When gNet is set: shuts it down, logs "Net: destroy", deletes it and
    // clears gNet.
    static void Destroy();

    void Shutdown();
    // The frame step of kessnet.update.
    void Update();

private:
    Net();
};

extern Net *gNet;
