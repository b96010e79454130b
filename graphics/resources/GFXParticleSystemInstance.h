#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// One running particle system; the switches below apply to every instance.
class GFXParticleSystemInstance
{
public:
    static inline bool bParticlesEnabled = true;
    static inline bool bRotationsEnabled = true;
    static inline uint32_t iParticlesMaxCountLimit = 8192;
    // The game frame whose particles are being updated.
    static inline uint32_t iFrameIndex = 0;
};

} // namespace Tovarin::EngineCore
