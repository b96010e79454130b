#pragma once

#include <filesystem>
#include <string>

// Writes <content>/Scenes/<name>.scn from the text description of a scene
// with the engine's own scene writer. The kernel must be running.
bool WriteDemoScene(std::filesystem::path const &description, std::filesystem::path const &content,
                    std::string const &name);
