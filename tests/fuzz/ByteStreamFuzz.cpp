// The game plug-in's byte stream over outside bytes (network packets,
// cloud blobs): a run of reads chosen by the input, then the texts read are
// written back into a small buffer. Every read stays inside the buffer and
// every text ends inside it; writes never pass the capacity.
//
// Input: byte 0 is the number of reads n; the next n bytes choose them
// (value % 5: 8-bit, 16-bit, float, text, block of value / 5 bytes); the
// rest is the stream's data, in a buffer of exactly its size.

#include "plugin/core/ByteArrayStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWriteBufferSize = 64;

void ByteStreamFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const reads = data[0] < size - 1 ? data[0] : size - 1;
    uint8_t const *choices = data + 1;
    size_t const payloadSize = size - 1 - reads;
    std::vector<unsigned char> payload(choices + reads, choices + reads + payloadSize);
    unsigned char *buffer = static_cast<unsigned char *>(malloc(payloadSize > 0 ? payloadSize : 1));
    if (payloadSize > 0)
        memcpy(buffer, payload.data(), payloadSize);
    ByteArrayStream stream(buffer, static_cast<uint32_t>(payloadSize), true);
    std::vector<char const *> texts;
    for (size_t i = 0; i < reads; ++i) {
        uint32_t const before = stream.GetPosition();
        switch (choices[i] % 5) {
        case 0: stream.ReadUInt8(); break;
        case 1: stream.ReadUInt16(); break;
        case 2: stream.ReadFloat(); break;
        case 3: {
            char const *text = stream.ReadString();
            size_t const length = strlen(text);
            bool const inside = payloadSize > 0 && text >= reinterpret_cast<char const *>(buffer) &&
                                text + length < reinterpret_cast<char const *>(buffer) + payloadSize;
            ByteStreamFuzzCheck(inside || (length == 0 && before == payloadSize));
            texts.push_back(text);
            break;
        }
        default: {
            unsigned char const *block = stream.ReadBytes(choices[i] / 5);
            ByteStreamFuzzCheck(block == nullptr || block + choices[i] / 5 <= buffer + payloadSize);
            break;
        }
        }
        ByteStreamFuzzCheck(stream.GetPosition() >= before && stream.GetPosition() <= payloadSize);
    }
    unsigned char out[kWriteBufferSize];
    ByteArrayStream writer(out, kWriteBufferSize);
    for (char const *text : texts)
        writer.WriteString(text);
    ByteStreamFuzzCheck(writer.GetPosition() <= kWriteBufferSize);
    return 0;
}
