#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Brings the rigid-body dynamics library up and down for the whole process.
// Init and Shutdown calls are counted: the library is set up on the first
// Init and closed when the count falls back to zero.
class SceneDynamicsManager
{
public:
    static void Init();
    static void Shutdown();

    static uint32_t GetInitCount() { return iInitCount; }
    static bool IsLibraryOpen() { return bLibraryOpen; }

private:
    static uint32_t iInitCount;
    static bool bLibraryOpen;
};

} // namespace Tovarin::EngineCore
