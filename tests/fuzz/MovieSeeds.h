#pragma once

#include <string>

using MovieSeedWriter = void (*)(char const *harness, std::string const &name, std::string const &bytes);

// Writes the movie harness's seeds; false when the encoder failed.
bool MakeMovieSeeds(MovieSeedWriter put);
