#pragma once

namespace Tovarin::EngineCore {

// The particle systems' worker. Its thread starts on first use and stops
// when the updater is destroyed.
class GFXParticleSystemUpdater
{
public:
    // Waits until every particle system handed to the thread is done; the
    // thread comes with the particle systems, so there is nothing to wait
    // for yet.
    void Flush() {}
};

} // namespace Tovarin::EngineCore
