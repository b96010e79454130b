/*
 * Lets vorbisfile decode an Ogg image held in memory, by way of callbacks that receive the reader
 * itself as their data source. Open checks the signature and hands over the callbacks; from then
 * on vorbisfile pulls bytes through Read, Seek and Tell, which share iPosition. Decoding goes
 * through the OggVorbis_File itself, between Open and Close.
 */
#include "devices/sound/OGGMemoryReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kSignatureSize = 4;

} // namespace

bool OGGMemoryReader::Open(char const *data, uint32_t size)
{
    Close();
    if (data == nullptr || size < kSignatureSize || std::memcmp(data, "OggS", kSignatureSize) != 0)
        return false;
    pData = data;
    iSize = size;
    iPosition = 0;
    ov_callbacks const callbacks = {&OGGMemoryReader::Read, &OGGMemoryReader::Seek,
                                    &OGGMemoryReader::CloseCallback, &OGGMemoryReader::Tell};
    // A failed open leaves nothing to clear, because vorbisfile drops its own state; bOpen stays
    // false so that Close skips ov_clear.
    if (ov_open_callbacks(this, &oVorbisFile, nullptr, 0, callbacks) != 0)
        return false;
    bOpen = true;
    vorbis_info const *info = ov_info(&oVorbisFile, -1);
    iChannels = info != nullptr && info->channels > 0 ? uint32_t(info->channels) : 0;
    iFrequency = info != nullptr && info->rate > 0 ? uint32_t(info->rate) : 0;
    return true;
}

void OGGMemoryReader::Close()
{
    if (bOpen)
        ov_clear(&oVorbisFile);
    bOpen = false;
    iChannels = 0;
    iFrequency = 0;
}

size_t OGGMemoryReader::Read(void *to, size_t size, size_t count, void *reader)
{
    auto *self = static_cast<OGGMemoryReader *>(reader);
    size_t const left = self->iSize - self->iPosition;
    // Comparing with left / size avoids overflow in size * count. The result is in bytes, which
    // equals the item count for the size of 1 that vorbisfile passes.
    size_t const wanted = size == 0 ? 0 : (count > left / size ? left : size * count);
    std::memcpy(to, self->pData + self->iPosition, wanted);
    self->iPosition += uint32_t(wanted);
    return wanted;
}

// Every seek stays inside the image: past its end it stops at the end,
// before its start at the start.
int OGGMemoryReader::Seek(void *reader, ogg_int64_t offset, int origin)
{
    auto *self = static_cast<OGGMemoryReader *>(reader);
    // SEEK_END lands here whatever its offset.
    ogg_int64_t target = self->iSize;
    if (origin == SEEK_SET)
        target = offset;
    else if (origin == SEEK_CUR)
        target = ogg_int64_t(self->iPosition) + offset;
    self->iPosition = uint32_t(std::clamp<ogg_int64_t>(target, 0, self->iSize));
    return 0;
}

int OGGMemoryReader::CloseCallback(void *) { return 0; }

long OGGMemoryReader::Tell(void *reader) { return long(static_cast<OGGMemoryReader *>(reader)->iPosition); }

} // namespace Tovarin::EngineCore
