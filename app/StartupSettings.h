#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <cstdio>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::String;

// What the program entry reads of "KVRClient.cfg" before anything else
// exists: the window sizes, the fullscreen flag and the working directory.
class StartupSettings
{
public:
    static constexpr char const *kConfigFileName = "KVRClient.cfg";

    // Reads the three places in order, later files overriding the keys they
    // hold: the current folder, the user's player data folder, then the
    // working directory read so far.
    void Load();
    // Reads key=value lines with the entry reader; changes only what the
    // file names.
    void Read(FILE *file);
    // Reads the named file when it opens; false when it does not.
    bool ReadFile(String const &path);

    bool bFullscreen = true;
    int32_t iWindowResWidth = 0;
    int32_t iWindowResHeight = 0;
    int32_t iResWidth = 0;
    int32_t iResHeight = 0;
    // Empty unless a file names one: the player then keeps its log, cache
    // and saves in the user's data folder, not in the folder it is started
    // from.
    String sWorkingDirectory;
};

} // namespace Tovarin::ClientCore
