#include "app/StartupSettings.h"

#include <cstdlib>

namespace Tovarin::ClientCore {

namespace {

constexpr uint32_t kMaxLineLength = 1023;

String UserApplicationDataFolder()
{
    char const *folder = std::getenv("LOCALAPPDATA");
    if (folder == nullptr)
        folder = std::getenv("APPDATA");
    return String(folder != nullptr ? folder : ".");
}

void StorePositive(String const &value, int32_t &target)
{
    int parsed = std::atoi(value.GetBuffer());
    if (parsed > 0)
        target = parsed;
}

} // namespace

void StartupSettings::Load()
{
    if (!ReadFile(String("./") + kConfigFileName)) {
        char const *folder = std::getenv("LOCALAPPDATA");
        if (folder == nullptr)
            folder = std::getenv("APPDATA");
        if (folder != nullptr)
            ReadFile(String(folder) + "/Quillmere/Player/" + kConfigFileName);
    }
    ReadFile(sWorkingDirectory + "/" + kConfigFileName);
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
    String line;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c != '\n') {
            if (line.GetLength() < kMaxLineLength)
                line += char(c);
            continue;
        }
        ApplyLine(line);
        line.Empty();
    }
}

void StartupSettings::ApplyLine(String const &line)
{
    if (line.IsEmpty() || line.GetAt(0) == '[')
        return;
    int equals = line.FindFirst('=');
    if (equals < 0)
        return;
    String key = line.Left(uint32_t(equals));
    String value = line.Mid(uint32_t(equals) + 1, line.GetLength() - uint32_t(equals) - 1);
    if (key == "Fullscreen")
        bFullscreen = value == "1";
    else if (key == "WindowResWidth")
        StorePositive(value, iWindowResWidth);
    else if (key == "WindowResHeight")
        StorePositive(value, iWindowResHeight);
    else if (key == "ResWidth")
        StorePositive(value, iResWidth);
    else if (key == "ResHeight")
        StorePositive(value, iResHeight);
    else if (key == "WorkingDirectory")
        sWorkingDirectory = value;
    else if (key == "UserWorkingDirectory")
        sWorkingDirectory = UserApplicationDataFolder() + value;
}

} // namespace Tovarin::ClientCore
