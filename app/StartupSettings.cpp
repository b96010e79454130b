/*
 * Gathers the start-up values by reading up to three config files into the same fields.
 */
#include "app/StartupSettings.h"

#include "client/ClientConfigTable.h"
#include "client/SystemInformation.h"

namespace Tovarin::ClientCore {

void StartupSettings::Load()
{
    // The player data folder is tried only when no file opens in the current folder.
    if (!ReadFile(String("./") + kConfigFileName)) {
        String folder = GetPlayerDataFolder();
        if (!folder.IsEmpty())
            ReadFile(folder + kConfigFileName);
    }
    // Comes last because its path depends on the directory the earlier reads left.
    ReadFile((sWorkingDirectory.IsEmpty() ? String(".") : sWorkingDirectory) + "/" + kConfigFileName);
}

bool StartupSettings::ReadFile(String const &path)
{
    FILE *file = std::fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    Read(file);
    std::fclose(file);
    return true;
}

void StartupSettings::Read(FILE *file)
{
    ReadClientConfigFile(file, iWindowResWidth, iWindowResHeight, iResWidth, iResHeight, bFullscreen,
                         sWorkingDirectory);
}

} // namespace Tovarin::ClientCore
