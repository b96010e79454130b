#pragma once

#include <filesystem>
#include <string>

// Writes one seed of a harness under a name.
using SeedWriter = void (*)(char const *harness, std::string const &name, std::string const &bytes);

// Writes the seeds of the resource harnesses with the engine's own writers
// through `put`, using `folder` for scratch files; false when one could not
// be made.
bool MakeResourceSeeds(std::filesystem::path const &folder, SeedWriter put);
