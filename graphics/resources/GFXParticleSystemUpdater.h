#pragma once

namespace Tovarin::EngineCore {

// The particle systems' worker. Its thread starts on first use and stops
// when the updater is destroyed.
class GFXParticleSystemUpdater
{
};

} // namespace Tovarin::EngineCore
