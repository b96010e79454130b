#include "foundation/Base64.h"

#include "foundation/Memory.h"

#include <openssl/evp.h>

namespace Tovarin::EngineCore {

namespace {

// EVP_EncodeBlock takes an int length: large inputs go in whole groups of
// three bytes, so the pieces join without padding in between.
constexpr uint32_t kPieceSize = 3u * 1024u * 1024u;

} // namespace

String Base64::Encode(uint32_t size, void const *data)
{
    if (size == 0 || data == nullptr)
        return String();
    uint64_t textSize = (uint64_t(size) + 2) / 3 * 4 + 1;
    if (textSize > UINT32_MAX)
        return String();
    char *text = nullptr;
    if (!Memory::AllocArray(uint32_t(textSize), text))
        return String();
    auto const *bytes = static_cast<unsigned char const *>(data);
    uint64_t written = 0;
    for (uint32_t done = 0; done < size;) {
        uint32_t piece = size - done < kPieceSize ? size - done : kPieceSize;
        written += uint64_t(
            EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text + written), bytes + done, int(piece)));
        done += piece;
    }
    text[written] = '\0';
    String result(text);
    Memory::FreeArray(text);
    return result;
}

} // namespace Tovarin::EngineCore
