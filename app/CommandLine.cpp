#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::ClientCore {

namespace {

// True when the file opens for reading; otherwise `problem` tells why.
bool CanOpen(String const &path, String *problem = nullptr)
{
    FILE *file = std::fopen(path.GetBuffer(), "rb");
    if (file == nullptr) {
        if (problem != nullptr)
            problem->Format("the file cannot be opened (%s)", std::strerror(errno));
        return false;
    }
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

// A pack the player fetches through its download cache.
bool IsWebAddress(String const &text)
{
    return text.BeginsBy(String("http://")) || text.BeginsBy(String("https://"));
}

bool IsModeSwitch(char const *word)
{
    return std::strcmp(word, "--options") == 0 || std::strcmp(word, "--about") == 0;
}

// The pack's address: a local path made absolute and free of "." and ".."
// and links, so that however the path is spelled the game keeps the same
// folder for its saves.
String LocalPackURL(String const &path)
{
    String url("file://");
    char *canonical = realpath(path.GetBuffer(), nullptr);
    url += canonical != nullptr ? canonical : path.GetBuffer();
    std::free(canonical);
    return url;
}

} // namespace

String CommandLine::FindExtraArgument(int argc, char const *const *argv)
{
    int packs = 0;
    for (int i = 1; i < argc; ++i)
        if (!IsModeSwitch(argv[i]) && ++packs == 2)
            return String(argv[i]);
    return String();
}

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
    sPackProblem.Empty();
    sPackPath = kDefaultPack;
    String path = WithoutLeadingSwitches(text);
    if (path.GetAt(0) == '"' && path.GetLength() >= 2)
        path = path.Mid(1, path.GetLength() - 2);
    sRequestedPack = path;
    // Only a web address or a text naming a ".kpx" file is taken as a pack;
    // anything else falls back to the default pack, and the user is told
    // why.
    sStartupPack = CanOpen(String(kStartupPack)) ? String(kStartupPack) : String();
    if (IsWebAddress(path)) {
        sPackPath = path;
        sPackURL = path;
        return;
    }
    if (!text.Contains(String(".kpx"))) {
        if (!path.IsEmpty())
            sPackProblem = "it is not a pack (a pack's file name ends in \".kpx\")";
    } else if (CanOpen(path, &sPackProblem)) {
        sPackPath = path;
    }
    sPackURL = LocalPackURL(sPackPath);
}

} // namespace Tovarin::ClientCore
