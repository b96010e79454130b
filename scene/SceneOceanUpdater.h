#pragma once

namespace Tovarin::EngineCore {

// The ocean's worker. Its thread starts on first use and stops when the
// updater is destroyed.
class SceneOceanUpdater
{
};

} // namespace Tovarin::EngineCore
