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

// The text without the mode switches given as words of their own before
// the pack, so that "--options game.kpx" names game.kpx.
String WithoutLeadingSwitches(String const &text)
{
    static char const *const switches[] = {"--options", "--about"};
    String rest = text;
    for (bool found = true; found;) {
        found = false;
        for (char const *word : switches) {
            String prefix(word);
            uint32_t const length = prefix.GetLength();
            if (!rest.BeginsBy(prefix) || (rest.GetLength() > length && rest.GetAt(length) != ' '))
                continue;
            rest = rest.Mid(length, String::kDefaultEnd);
            while (rest.GetLength() > 0 && rest.GetAt(0) == ' ')
                rest = rest.Mid(1, String::kDefaultEnd);
            found = true;
        }
    }
    return rest;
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
        String path = WithoutLeadingSwitches(text);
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
