#pragma once

// The text xml.toString gives for a script's deep documents.

#include <cstddef>
#include <string>

namespace XMLDeepText {

// Levels below the root that are laid out: elements deeper than the reader
// accepts (256 levels, the root included) are written without line breaks
// or tabs.
constexpr int kLastLaidOutLevel = 255;

// A node's line break and indentation at `level`, or nothing past the
// laid-out levels.
inline std::string Prefix(int level)
{
    return level <= kLastLaidOutLevel ? "\r\n" + std::string(size_t(level), '\t') : std::string();
}

// The default root with `levels` elements "e" nested in it, worked out from
// the layout: each element on its own line, indented one tab per level, the
// deepest with its value "x&y" encoded.
inline std::string LaidOut(int levels)
{
    std::string text = "<xml>";
    for (int level = 1; level < levels; ++level)
        text += Prefix(level) + "<e>";
    text += Prefix(levels) + "<e>x&amp;y</e>";
    for (int level = levels - 1; level >= 1; --level)
        text += Prefix(level) + "</e>";
    return text + "\r\n</xml>";
}

} // namespace XMLDeepText
