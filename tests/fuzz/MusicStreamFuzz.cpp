// The in-memory Ogg Vorbis reader that music streams decode through, over
// any image: it must refuse what it cannot open and, when it opens, decode
// in buffer-sized reads, start over and seek without leaving the image. At
// most 64 buffers are read, the length of a music stream's queue.
#include "FuzzSupport.h"
#include "devices/sound/OggMemoryReader.h"

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint32_t kMusicFuzzBufferBytes = 16384;
constexpr int kMusicFuzzBuffers = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    // An exact copy, so that a read past the image is seen.
    std::vector<char> image(data, data + size);
    OggMemoryReader reader;
    if (!reader.Open(image.empty() ? nullptr : image.data(), uint32_t(image.size())))
        return 0;
    std::vector<char> block(kMusicFuzzBufferBytes);
    int64_t decoded = 0;
    for (int i = 0; i < kMusicFuzzBuffers; ++i) {
        uint32_t const got = reader.Read(block.data(), kMusicFuzzBufferBytes);
        FUZZ_CHECK(got <= kMusicFuzzBufferBytes);
        decoded += got;
        if (got < kMusicFuzzBufferBytes)
            break;
    }
    // The total comes from the last page's granule position, which a
    // damaged image can set below what its packets decode to: the decoded
    // bytes are not held to it.
    reader.Rewind();
    FUZZ_CHECK(reader.GetPositionBytes() == 0 || reader.GetTotalBytes() < 0);
    reader.Read(block.data(), kMusicFuzzBufferBytes);
    if (reader.GetTotalBytes() > 0)
        reader.SeekToSample(reader.GetTotalBytes() / 4);
    reader.Read(block.data(), kMusicFuzzBufferBytes);
    reader.GetTime();
    reader.GetTotalTime();
    return 0;
}
