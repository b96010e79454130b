#pragma once

#include <cstddef>
#include <cstdint>

struct OggVorbis_File;

namespace Tovarin::EngineCore {

// Decodes an Ogg Vorbis file image held in memory into 16-bit signed
// little-endian PCM: sounds at load, musics while they stream. The image is
// not copied and must stay valid while the reader is open.
class OggMemoryReader
{
public:
    OggMemoryReader() = default;
    ~OggMemoryReader() { Close(); }
    OggMemoryReader(OggMemoryReader const &) = delete;
    OggMemoryReader &operator=(OggMemoryReader const &) = delete;

    // False unless the image begins with "OggS" and the decoder accepts it.
    bool Open(char const *data, uint32_t size);
    void Close();
    bool IsOpen() const { return pFile != nullptr; }

    unsigned GetChannelCount() const { return iChannelCount; }
    unsigned GetRate() const { return iRate; }
    // Decoded bytes of the whole stream, or -1 when it has no length.
    int64_t GetTotalBytes() const { return iTotalBytes; }
    // Bytes decoded before the decoder's current position.
    int64_t GetPositionBytes();
    // Seconds; 0 without stream information.
    double GetTotalTime();
    double GetTime();

    // Decodes up to `capacity` bytes (whole samples); the bytes written.
    uint32_t Read(char *out, uint32_t capacity);
    bool SeekToSample(int64_t sample);
    bool Rewind() { return SeekToSample(0); }

    // The callbacks vorbisfile reads the image through.
    static size_t ReadCallback(void *out, size_t size, size_t count, void *reader);
    static int SeekCallback(void *reader, int64_t offset, int origin);
    static long TellCallback(void *reader);

private:

    char const *pData = nullptr;
    uint32_t iSize = 0;
    uint32_t iPosition = 0;
    OggVorbis_File *pFile = nullptr;
    unsigned iChannelCount = 0;
    unsigned iRate = 0;
    int64_t iTotalBytes = -1;
};

} // namespace Tovarin::EngineCore
