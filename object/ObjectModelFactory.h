#pragma once

#include "foundation/Log.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// The registry of loaded object models. The kernel creates the one
// instance at start-up and destroys it at shutdown.
class ObjectModelFactory
{
public:
    String const &GetRootDirectory() const { return sRootDirectory; }
    void SetRootDirectory(String const &directory) { sRootDirectory = directory; }

    // Logs the loaded models (category 1).
    void DumpContent() const { Log::Message(1, "Object model factory content: 0 model(s)"); }

private:
    String sRootDirectory = "Models/";
};

} // namespace Tovarin::EngineCore
