#pragma once

#include "foundation/Log.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// The registry of loaded scenes. The kernel creates the one instance at
// start-up and destroys it at shutdown. Scenes themselves are added by the
// scene subsystem.
class SceneFactory
{
public:
    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // Logs the loaded scenes (category 1).
    void DumpContent() const { Log::Message(1, "Scene factory content: 0 scene(s)"); }

private:
    String sRootDirectory = "Scenes/";
};

} // namespace Tovarin::EngineCore
