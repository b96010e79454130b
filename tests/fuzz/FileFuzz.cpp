// `File` over a memory block: typed reads, sections, secure strings and
// compressed blocks, in an order the input chooses. Byte 0 picks binary or
// text mode, byte 1 the number of operation bytes that follow, and the rest
// is the file. No read may touch memory outside the file's bytes.
#include "FuzzSupport.h"
#include "foundation/GFXColor.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <vector>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

namespace {

void FileFuzzStep(File &file, bool binary, uint8_t op, uint8_t argument)
{
    switch (op % 16) {
    case 0: {
        unsigned char v = 0;
        file >> v;
        break;
    }
    case 1: {
        unsigned short v = 0;
        file >> v;
        break;
    }
    case 2: {
        unsigned int v = 0;
        file >> v;
        break;
    }
    case 3: {
        float v = 0;
        file >> v;
        break;
    }
    case 4: {
        String v;
        file >> v;
        break;
    }
    case 5: {
        Vector3 v;
        file >> v;
        break;
    }
    case 6: {
        Quaternion v;
        file >> v;
        break;
    }
    case 7: {
        GFXColor v;
        file >> v;
        break;
    }
    case 8: {
        String v;
        file.GetSecureString(v, argument);
        // Text files hold tokens, not counted strings: no bound applies.
        FUZZ_CHECK(!binary || v.GetLength() <= argument);
        break;
    }
    case 9: {
        std::vector<uint32_t> v(argument);
        file.ReadBuffer(v.data(), sizeof(uint32_t), argument);
        break;
    }
    case 10: {
        std::vector<unsigned char> v(uint32_t(argument) * 16);
        file.ReadCompressedBuffer(v.data(), 16, argument);
        break;
    }
    case 11:
        file.BeginReadSection();
        break;
    case 12:
        file.EndReadSection();
        break;
    case 13:
        file.Goto(uint32_t(argument) * 7);
        break;
    case 14:
        file.Forward(argument);
        break;
    default:
        file.Backward(argument);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    bool const binary = (input.TakeByte() & 1) == 0;
    uint8_t const opCount = input.TakeByte();
    std::vector<uint8_t> ops;
    for (uint8_t i = 0; i < opCount && input.Size() > 0; ++i)
        ops.push_back(input.TakeByte());
    FuzzSupport::MemoryFiles::Serve(".fuzzfile", input.Data(), input.Size());
    File file;
    FUZZ_CHECK(file.OpenForLoad("fuzz/input.fuzzfile", binary));
    FUZZ_CHECK(file.GetLength() == input.Size());
    // The cursor may be put anywhere (Goto); reads beyond the end give
    // zeros and mark the file damaged, and none may touch other memory.
    for (size_t i = 0; i < ops.size(); i += 2)
        FileFuzzStep(file, binary, ops[i], i + 1 < ops.size() ? ops[i + 1] : 0);
    for (int i = 0; i < 64 && file.GetOffset() < file.GetLength(); ++i) {
        unsigned int v = 0;
        file >> v;
    }
    if (binary && file.GetOffset() > file.GetLength()) {
        unsigned int v = 1;
        file >> v;
        FUZZ_CHECK(v == 0 && file.HasError());
    }
    return 0;
}
