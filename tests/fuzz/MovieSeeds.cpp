// Seeds of the movie harness: small Ogg movies made by the test writer over
// libtheoraenc and libvorbisenc (the engine writes no movies).
#include "MovieSeeds.h"

#include "devices/OggTheoraTestWriter.h"

bool MakeMovieSeeds(MovieSeedWriter put)
{
    using namespace vantile::test;
    TheoraMovieSpec picture;
    picture.width = 18;
    picture.height = 14;
    picture.frames = 6;
    picture.colour = [](int frame) { return Rgb{40 * frame, 200 - 30 * frame, 90}; };
    std::vector<uint8_t> const pictureOnly = EncodeMovie(picture);
    std::vector<uint8_t> const withSound = EncodeMovie(picture, 8000, 2, 300.0);
    std::vector<uint8_t> const soundOnly = EncodeOggVorbis(SineWave(300.0, 0.3, 8000, 1), 1, 8000);
    if (pictureOnly.empty() || withSound.empty() || soundOnly.empty())
        return false;
    put("Movie", "picture.ogg", std::string(pictureOnly.begin(), pictureOnly.end()));
    put("Movie", "picture_sound.ogg", std::string(withSound.begin(), withSound.end()));
    put("Movie", "sound.ogg", std::string(soundOnly.begin(), soundOnly.end()));
    // Cut short inside the headers and inside the data.
    put("Movie", "cut_headers.ogg", std::string(withSound.begin(), withSound.begin() + withSound.size() / 8));
    put("Movie", "cut_data.ogg",
        std::string(withSound.begin(), withSound.begin() + withSound.size() * 2 / 3));
    return true;
}
