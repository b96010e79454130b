#include "app/CommandLine.h"

#include <cstdio>

namespace Tovarin::ClientCore {

namespace {

bool CanOpen(String const &path)
{
    FILE *file = std::fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

String CommandLine::Join(int argc, char const *const *argv)
{
    String text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return text;
}

void CommandLine::Parse(String const &text)
{
    if (text.Contains(String("--options")))
        eMode = kModeOptions;
    else if (text.Contains(String("--about")))
        eMode = kModeAbout;
    else
        eMode = kModeGame;

    sRequestedPack.Empty();
    sPackPath = kDefaultPack;
    if (text.Contains(String(".kpx"))) {
        String path = text;
        if (path.GetAt(0) == '"' && path.GetLength() >= 2)
            path = path.Mid(1, path.GetLength() - 2);
        sRequestedPack = path;
        if (CanOpen(path))
            sPackPath = path;
    }
    sPackURL = String("file://") + sPackPath;
    sStartupPack = CanOpen(String(kStartupPack)) ? String(kStartupPack) : String();
}

} // namespace Tovarin::ClientCore
