#pragma once

#include <filesystem>

// Writes the seeds of the resource harnesses into <folder>/<harness>/ with
// the engine's own writers; false when one could not be written.
bool MakeResourceSeeds(std::filesystem::path const &folder);
