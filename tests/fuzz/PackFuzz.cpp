// Pack loading and validation: the loader (from memory) and the validator
// (over the same bytes as a stream) must agree on every pack, and every
// entry of a loaded pack is read whole, in stream chunks and through the
// file thread's allocation-free reader, which must agree with each other.
#include "FuzzSupport.h"
#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"

#include <cstdio>
#include <cstring>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

namespace {

// Entries larger than this are not read by the harness: the reader's own
// bounds allow more, but reading them would only slow the search.
constexpr uint32_t kPackFuzzLargestEntry = 1u << 22;

bool PackFuzzIsValid(uint8_t const *data, size_t size, bool checkEntries)
{
    FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (stream == nullptr)
        return false;
    bool const valid = PakFile::IsValid(stream, false, 0, checkEntries);
    fclose(stream);
    return valid;
}

void PackFuzzReadEntries(PakFile &pack)
{
    pack.SetUsePakSystem(true);
    for (uint32_t i = 0; i < pack.GetFileCount(); ++i) {
        PakFile::PakFileEntry const entry = *pack.GetPakFileEntryAt(i);
        if (entry.iSize > kPackFuzzLargestEntry || entry.iStoredSize > kPackFuzzLargestEntry)
            continue;
        String const name = entry.sName;
        Buffer whole;
        uint32_t size = 0;
        bool const opened = pack.OpenFile(name, &whole, size, 0, 0);
        if (opened)
            FUZZ_CHECK(size == whole.GetDataSize());

        // The file thread's reader gives the same bytes from pre-sized
        // buffers.
        StaticString<PakFile::kNameBufferSize> staticName(name.GetBuffer());
        if (strlen(staticName.GetBuffer()) == name.GetLength()) {
            Buffer scratch;
            Buffer out;
            uint32_t const room = entry.iSize > entry.iStoredSize ? entry.iSize : entry.iStoredSize;
            if (scratch.Reserve(entry.iStoredSize + 1) && out.Reserve(room + 1)) {
                bool const read = pack.StaticOpenFile(staticName, &scratch, &out, 0, 0);
                FUZZ_CHECK(read == opened || entry.iStoredSize == 0);
                if (read && opened) {
                    FUZZ_CHECK(out.GetDataSize() == whole.GetDataSize());
                    FUZZ_CHECK(out.GetDataSize() == 0 ||
                               memcmp(out.GetData(), whole.GetData(), out.GetDataSize()) == 0);
                }
            }
        }

        // Streaming in small chunks (old versions answer with the whole
        // entry each time).
        Buffer streamed;
        uint32_t offset = 0;
        uint32_t const chunk = 1 + entry.iStoredSize / 3;
        for (int step = 0; step < 8 && offset < entry.iStoredSize; ++step) {
            if (!pack.OpenFile(name, &streamed, size, offset, chunk) || streamed.GetDataSize() <= offset)
                break;
            offset = streamed.GetDataSize();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size == 0 || size > (1u << 24))
        return 0;
    Buffer block;
    if (!block.AddData(uint32_t(size), data))
        return 0;
    PakFile pack;
    bool const loaded = pack.LoadPakFile(block, false, nullptr, String(), 0, nullptr);
    FUZZ_CHECK(loaded == PackFuzzIsValid(data, size, false));
    if (loaded)
        PackFuzzReadEntries(pack);
    PackFuzzIsValid(data, size, true);
    return 0;
}
