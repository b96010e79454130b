#pragma once

#include <filesystem>
#include <string>

// Writes <content>/Resources/Fonts/<name>.fnt: a dynamic font that carries
// the glyph outlines of a TrueType file, with the engine's own font writer.
// The kernel must be running.
bool WriteDemoFont(std::filesystem::path const &trueType, std::filesystem::path const &content,
                   std::string const &name);
