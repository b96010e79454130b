#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The operations of the script debug package, shared by its faces.
class DebugOps
{
public:
    // The display filter of the occlusion volumes.
    static constexpr uint32_t kDisplayFilterOcclusionVolumes = 1;

    // Turns a display filter on or off; filters other than the occlusion
    // volumes do nothing. The main renderer is made when the graphics
    // device is ready and none exists yet.
    static void SetDisplayFilter(uint32_t filter, bool enable);
};

} // namespace Tovarin::EngineCore
