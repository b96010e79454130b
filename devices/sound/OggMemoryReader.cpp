/*
 * Turns an in-memory Ogg Vorbis image into 16-bit PCM with vorbisfile, which reads the image
 * through the three callbacks and the shared iPosition. Open allocates the decoder state and
 * caches the format and total size; Read and SeekToSample then move the decoder, and the position
 * and time getters report where it stands. A null pFile means closed, and the decoding methods
 * then return 0 or false.
 */
#include "devices/sound/OggMemoryReader.h"

#include "foundation/Memory.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned kOggBytesPerSample = 2;
// Holes in a damaged stream are skipped; this many in one read end it.
constexpr int kOggMaxHolesPerRead = 64;

} // namespace

size_t OggMemoryReader::ReadCallback(void *out, size_t size, size_t count, void *reader)
{
    OggMemoryReader &self = *static_cast<OggMemoryReader *>(reader);
    size_t const left = self.iSize - self.iPosition;
    // A product past the image, or past size_t, reads what is left.
    size_t const wanted = size != 0 && count > left / size ? left : size * count;
    size_t const copied = std::min(wanted, left);
    std::memcpy(out, self.pData + self.iPosition, copied);
    self.iPosition += uint32_t(copied);
    return copied;
}

// Positions stay inside the image: past the end stops at the end, before
// the start at the start.
int OggMemoryReader::SeekCallback(void *reader, int64_t offset, int origin)
{
    OggMemoryReader &self = *static_cast<OggMemoryReader *>(reader);
    // SEEK_END keeps this target and does not use the offset. Returning 0 also tells vorbisfile
    // that the image is seekable.
    int64_t target = self.iSize;
    if (origin == SEEK_SET)
        target = offset;
    else if (origin == SEEK_CUR)
        target = int64_t(self.iPosition) + offset;
    self.iPosition = uint32_t(std::clamp<int64_t>(target, 0, self.iSize));
    return 0;
}

long OggMemoryReader::TellCallback(void *reader)
{
    return long(static_cast<OggMemoryReader *>(reader)->iPosition);
}

bool OggMemoryReader::Open(char const *data, uint32_t size)
{
    Close();
    if (data == nullptr || size <= 3 || std::memcmp(data, "OggS", 4) != 0)
        return false;
    pData = data;
    iSize = size;
    iPosition = 0;
    if (Memory::New(pFile) == nullptr)
        return false;
    // The close callback is null because the image belongs to the caller, so ov_clear has nothing
    // to close.
    ov_callbacks const callbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};
    if (ov_open_callbacks(this, pFile, nullptr, 0, callbacks) != 0) {
        Memory::Delete(pFile);
        return false;
    }
    vorbis_info const *info = ov_info(pFile, -1);
    iChannelCount = info != nullptr ? unsigned(info->channels) : 0;
    iRate = info != nullptr ? unsigned(info->rate) : 0;
    ogg_int64_t const samples = ov_seekable(pFile) ? ov_pcm_total(pFile, -1) : -1;
    // One second of stereo at 44100 Hz is 44100 * 2 * 2 = 176400 bytes.
    iTotalBytes = samples >= 0 && iChannelCount > 0 ? samples * iChannelCount * kOggBytesPerSample : -1;
    return true;
}

void OggMemoryReader::Close()
{
    if (pFile == nullptr)
        return;
    ov_clear(pFile);
    Memory::Delete(pFile);
    iChannelCount = 0;
    iRate = 0;
    iTotalBytes = -1;
}

int64_t OggMemoryReader::GetPositionBytes()
{
    if (pFile == nullptr)
        return 0;
    // ov_pcm_tell counts samples per channel, so 1000 in a stereo stream gives 4000 bytes; its
    // negative error codes become 0.
    ogg_int64_t const sample = ov_pcm_tell(pFile);
    return sample > 0 ? sample * iChannelCount * kOggBytesPerSample : 0;
}

double OggMemoryReader::GetTotalTime()
{
    if (pFile == nullptr)
        return 0.0;
    double const seconds = ov_time_total(pFile, -1);
    return seconds > 0.0 ? seconds : 0.0;
}

double OggMemoryReader::GetTime()
{
    if (pFile == nullptr)
        return 0.0;
    double const seconds = ov_time_tell(pFile);
    return seconds > 0.0 ? seconds : 0.0;
}

uint32_t OggMemoryReader::Read(char *out, uint32_t capacity)
{
    if (pFile == nullptr)
        return 0;
    uint32_t done = 0;
    int holes = 0;
    // One ov_read returns at most a packet's worth of samples, so the loop goes on until the
    // buffer is full. The stream's end, an error, the 65th hole or a remainder too small for one
    // sample of every channel stops it early, and the bytes decoded so far are still returned.
    while (done < capacity) {
        int section = 0;
        long const got =
            ov_read(pFile, out + done, int(capacity - done), 0, int(kOggBytesPerSample), 1, &section);
        if (got == OV_HOLE && ++holes <= kOggMaxHolesPerRead)
            continue;
        if (got <= 0)
            break;
        done += uint32_t(got);
    }
    return done;
}

bool OggMemoryReader::SeekToSample(int64_t sample)
{
    return pFile != nullptr && ov_pcm_seek(pFile, std::max<int64_t>(sample, 0)) == 0;
}

} // namespace Tovarin::EngineCore
