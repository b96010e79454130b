// The XML parser: byte 0 holds parse options (bit 0 tolerates stray end
// tags, bit 1 trims spaces), the rest is the text. A parsed document is
// written, parsed and written again: the two texts must be equal, and so
// must the text of a copy of the document.
#include "FuzzSupport.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "files/XMLParseInfo.h"

#include <string>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    uint8_t const options = input.TakeByte();
    std::string const text(reinterpret_cast<char const *>(input.Data()), input.Size());

    XMLParseInfo info = *XMLParseInfo::GetDefault();
    info.bTolerateEndTags = (options & 1) != 0;
    info.bTrimSpaces = (options & 2) != 0;
    XMLDoc first;
    if (first.Parse(text.c_str(), &info) == nullptr)
        return 0;

    XMLDisplayOptions *display = XMLDisplayOptions::GetDefault();
    String const written = first.GetXML(display);
    XMLDoc second;
    if (second.Parse(written.GetBuffer(), nullptr) == nullptr) {
        std::fprintf(stderr, "written text:\n%s\nfails to parse: %s\n", written.GetBuffer(),
                     second.ErrorDesc());
        FUZZ_CHECK(!"the written text parses");
    }
    String const rewritten = second.GetXML(display);
    if (!(written == rewritten)) {
        std::fprintf(stderr, "first text:\n%s\nsecond text:\n%s\n", written.GetBuffer(),
                     rewritten.GetBuffer());
        FUZZ_CHECK(written == rewritten);
    }

    XMLDoc copy;
    copy.Copy(&first);
    FUZZ_CHECK(copy.GetXML(display) == written);
    return 0;
}
