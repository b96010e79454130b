// Player environment files in both forms. Byte 0 picks what the rest is:
// bit 0 set, a binary payload; clear, a whole ".qms" file image (either
// kind). The variables read must survive the binary form, the XML form and
// the way back from XML to binary, every name and value exactly.
#include "FuzzSupport.h"
#include "client/PlayerEnvironment.h"

#include <cmath>
#include <cstring>

using namespace Tovarin::ClientCore;
using FuzzSupport::Input;
using Tovarin::EngineCore::AIVariable;

namespace {

using Variables = PlayerEnvironment::VariableTable;

// The types are compared first, because each getter below fits only its own type. Two NaNs count
// as equal here, although == says they differ; without that, a NaN that survived every form would
// be reported as changed.
bool PlayerEnvironmentFuzzSameValue(AIVariable const &a, AIVariable const &b)
{
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType()) {
    case AIVariable::eTypeNumber: {
        float const x = a.GetNumberValue();
        float const y = b.GetNumberValue();
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        // 0.0f == -0.0f holds, so the sign bit is compared as well: a form that turned -0 into 0
        // is caught.
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case AIVariable::eTypeString:
        return *a.GetStringValue() == *b.GetStringValue();
    case AIVariable::eTypeBoolean:
        return a.GetBooleanValue() == b.GetBooleanValue();
    // For the other types the matching type tag is the whole comparison.
    default:
        return true;
    }
}

// Equal counts plus every expected name found with the same value leave no room for an extra
// variable, so one pass over the expected table is enough. The order of the two tables does not
// matter, since the lookup is by name.
void PlayerEnvironmentFuzzCheckSame(Variables const &expected, Variables const &actual, char const *form)
{
    bool same = expected.GetCount() == actual.GetCount();
    for (uint32_t i = 0; same && i < expected.GetCount(); ++i) {
        AIVariable const *other = actual.Get(*expected.GetKeyAt(i));
        same = other != nullptr && PlayerEnvironmentFuzzSameValue(*expected.GetAt(i), *other);
        if (!same)
            std::fprintf(stderr, "variable '%s' changed through the %s form\n",
                         expected.GetKeyAt(i)->GetBuffer(), form);
    }
    // The differences are printed before the check stops the run, so that the report names the
    // form that lost something.
    if (!same)
        std::fprintf(stderr, "%u variables before the %s form, %u after\n", expected.GetCount(), form,
                     actual.GetCount());
    FUZZ_CHECK(same);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    bool const binary = (input.TakeByte() & 1) != 0;
    // The limit is tested after the selector byte is taken, and it also keeps the casts of the
    // size to uint32_t exact.
    if (input.Size() > (1u << 20))
        return 0;
    String const source("fuzz input");
    Variables read;
    if (binary) {
        // The result is not looked at: whatever the reader put into the table, be it nothing, goes
        // through the round trips below.
        PlayerEnvironment::ReadBinaryPayload(input.Data(), uint32_t(input.Size()), read, source);
    } else {
        Buffer image;
        image.AddData(uint32_t(input.Size()), input.Data());
        uint8_t kind = 0;
        Buffer payload;
        // The image says which kind of payload it holds, so kind is known only once the
        // decompression has succeeded.
        if (PlayerEnvironment::DecompressFileImage(image, kind, payload))
            PlayerEnvironment::ReadPayload(kind, payload, read, source);
    }

    // What the binary form keeps of them (tables read from XML carry no
    // value there) is what every form must keep.
    Buffer first;
    // From here on every step must succeed, whatever the input was, because the bytes are now the
    // engine's own output.
    FUZZ_CHECK(PlayerEnvironment::WriteBinaryPayload(read, nullptr, first));
    Variables kept;
    FUZZ_CHECK(PlayerEnvironment::ReadBinaryPayload(first.GetData(), first.GetDataSize(), kept, source));

    Buffer image;
    FUZZ_CHECK(PlayerEnvironment::CompressFileImage(first, image));
    uint8_t kind = 0;
    Buffer payload;
    FUZZ_CHECK(PlayerEnvironment::DecompressFileImage(image, kind, payload));
    Variables fromFile;
    FUZZ_CHECK(PlayerEnvironment::ReadPayload(kind, payload, fromFile, source));
    PlayerEnvironmentFuzzCheckSame(kept, fromFile, "binary");

    Buffer xml;
    // The XML is written from the kept table and not from the file's, so a difference found below
    // belongs to the XML form alone.
    FUZZ_CHECK(PlayerEnvironment::WriteEnvironmentXML(String("env"), 1, kept, nullptr, xml));
    Variables fromXML;
    FUZZ_CHECK(PlayerEnvironment::ReadXMLPayload(reinterpret_cast<char const *>(xml.GetData()),
                                                 xml.GetDataSize(), fromXML, source));
    PlayerEnvironmentFuzzCheckSame(kept, fromXML, "XML");

    Buffer back;
    // The table read from XML is written out again and compared with the kept one, not with its
    // own source, so losses of both steps show.
    FUZZ_CHECK(PlayerEnvironment::WriteBinaryPayload(fromXML, nullptr, back));
    Variables fromBack;
    FUZZ_CHECK(PlayerEnvironment::ReadBinaryPayload(back.GetData(), back.GetDataSize(), fromBack, source));
    PlayerEnvironmentFuzzCheckSame(kept, fromBack, "XML and back to binary");
    return 0;
}
