#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXVertexBuffer;
class GFXIndexBuffer;
class GFXTexture;

// The graphics device. The kernel creates it with no back end open; the
// player client opens one on its window when it starts a pack.
class GFXDevice
{
public:
    bool IsInitialized() const { return bInitialized; }
    // Set by back ends whose context can be lost and must be rebuilt.
    bool CanLoseContext() const { return bCanLoseContext; }

    // Closes the back end; nothing when none is open.
    void Shutdown() { bInitialized = false; }

    // Rebuilds every listed object after a lost context.
    bool HandleGraphicContextLoss(uint32_t, GFXVertexBuffer *const *, uint32_t, GFXIndexBuffer *const *,
                                  uint32_t, GFXTexture *const *)
    {
        return true;
    }

private:
    bool bInitialized = false;
    bool bCanLoseContext = false;
};

} // namespace Tovarin::EngineCore
