// The VAG (PS-ADPCM) decoder over any image: byte 0 chooses the output room
// (in 56-byte blocks, 0 to 63), the rest is the image. The decoder must stay
// inside its input and its output, report at most the room, give whole
// samples, and succeed only with samples.
#include "FuzzSupport.h"
#include "devices/SNDDevice.h"

#include <vector>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    unsigned const capacity = unsigned(input.TakeByte() % 64) * 56u;
    // Exact copies, so that a read or write past either end is seen.
    std::vector<char> image(input.Data(), input.Data() + input.Size());
    std::vector<char> out(capacity);
    unsigned produced = 12345;
    bool tooSmall = false;
    bool const decoded =
        SNDDevice::DecompressVAG(image.empty() ? nullptr : image.data(), unsigned(image.size()), capacity,
                                 out.empty() ? nullptr : out.data(), produced, tooSmall);
    FUZZ_CHECK(produced <= capacity);
    FUZZ_CHECK(produced % 2 == 0);
    if (decoded)
        FUZZ_CHECK(produced > 0);
    return 0;
}
