#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXRenderMap;
class HUDElement;

// An offscreen output of a HUD tree: top-level components that are drawn
// into a render map instead of the screen, in routing order. The tree owns
// it and holds a reference on its render map.
struct HUDOutput
{
    static constexpr uint32_t kFlagEnabled = 0x01;

    bool IsEnabled() const { return (iFlags & kFlagEnabled) != 0; }

    uint32_t iFlags = kFlagEnabled;
    GFXRenderMap *pRenderMap = nullptr;
    Array<HUDElement *> aElements;
};

} // namespace Tovarin::EngineCore
