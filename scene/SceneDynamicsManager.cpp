#include "scene/SceneDynamicsManager.h"

#include <ode/ode.h>

namespace Tovarin::EngineCore {

uint32_t SceneDynamicsManager::iInitCount = 0;
bool SceneDynamicsManager::bLibraryOpen = false;

void SceneDynamicsManager::Init()
{
    if (!bLibraryOpen)
        bLibraryOpen = dInitODE2(0) != 0;
    ++iInitCount;
}

void SceneDynamicsManager::Shutdown()
{
    if (iInitCount == 0)
        return;
    if (--iInitCount == 0 && bLibraryOpen) {
        dCloseODE();
        bLibraryOpen = false;
    }
}

} // namespace Tovarin::EngineCore
