#pragma once

#include "foundation/String.h"

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::String;

// The player's command line, taken as one text: "--options", "--about" and
// the path of a ".kpx" pack or an http(s) address of one.
class CommandLine
{
public:
    enum Mode
    {
        kModeGame,
        kModeOptions,
        kModeAbout
    };

    static constexpr char const *kDefaultPack = "Vantile.kpx";
    static constexpr char const *kStartupPack = "KVRStartup.kpx";

    // The arguments joined by blanks, as one text.
    static String Join(int argc, char const *const *argv);
    // The second argument that is not a mode switch, or empty: the player
    // runs one pack, so a second is refused.
    static String FindExtraArgument(int argc, char const *const *argv);
    void Parse(String const &text);

    Mode eMode = kModeGame;
    // What the command line named as its pack (without quotes and mode
    // switches); empty when it named nothing.
    String sRequestedPack;
    // Why the requested pack is not the one that runs; empty when it is, or
    // when nothing was named.
    String sPackProblem;
    // The pack that runs: the requested one when it opens (or a web
    // address), else the default.
    String sPackPath = kDefaultPack;
    // "file://" and the pack's canonical path, or the web address.
    String sPackURL;
    // "KVRStartup.kpx" when it opens in the current folder, else empty.
    String sStartupPack;
};

} // namespace Tovarin::ClientCore
