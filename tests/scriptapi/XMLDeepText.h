#pragma once

// The text xml.toString gives for a script's deep documents.

#include <cstddef>
#include <string>

namespace XMLDeepText {

// The default root with `levels` elements "e" nested in it, worked out from
// the layout: each element on its own line, indented one tab per level, the
// deepest with its value "x&y" encoded.
inline std::string LaidOut(int levels)
{
    std::string text = "<xml>";
    for (int level = 1; level < levels; ++level)
        text += "\r\n" + std::string(size_t(level), '\t') + "<e>";
    text += "\r\n" + std::string(size_t(levels), '\t') + "<e>x&amp;y</e>";
    for (int level = levels - 1; level >= 1; --level)
        text += "\r\n" + std::string(size_t(level), '\t') + "</e>";
    return text + "\r\n</xml>";
}

} // namespace XMLDeepText
