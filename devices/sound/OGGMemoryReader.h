#pragma once

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdint>

namespace Tovarin::EngineCore {

// Reads an Ogg Vorbis stream from a file image in memory through
// vorbisfile. The image is not copied: it must outlive the reader. Sounds
// are decoded through it at load and musics while they stream.
class OGGMemoryReader
{
public:
    OGGMemoryReader() = default;
    ~OGGMemoryReader() { Close(); }
    OGGMemoryReader(OGGMemoryReader const &) = delete;
    OGGMemoryReader &operator=(OGGMemoryReader const &) = delete;

    // False unless the image is at least 4 bytes, starts with "OggS" and
    // vorbisfile opens it.
    bool Open(char const *data, uint32_t size);
    void Close();
    bool IsOpen() const { return bOpen; }

    // 0 when the stream gives no information.
    uint32_t GetChannelCount() const { return iChannels; }
    uint32_t GetFrequency() const { return iFrequency; }
    OggVorbis_File &GetVorbisFile() { return oVorbisFile; }

    // The callbacks vorbisfile reads the image through.
    static size_t Read(void *to, size_t size, size_t count, void *reader);
    static int Seek(void *reader, ogg_int64_t offset, int origin);
    static int CloseCallback(void *reader);
    static long Tell(void *reader);

private:
    char const *pData = nullptr;
    uint32_t iSize = 0;
    uint32_t iPosition = 0;
    OggVorbis_File oVorbisFile{};
    bool bOpen = false;
    uint32_t iChannels = 0;
    uint32_t iFrequency = 0;
};

} // namespace Tovarin::EngineCore
