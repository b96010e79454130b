/*
 * Fills a document from XML text and writes it back out. A string, a non-empty file and a template
 * resource all end in CreateFromString, the one place that parses, and each dump takes its text
 * from DumpToString, so the error check and the trimming apply to them all. Besides the document,
 * an object holds one counted reference to the last template accepted, which stays until another
 * replaces it or the object dies.
 */
#include "files/XMLObject.h"

#include "files/File.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLTemplate.h"
#include "foundation/Buffer.h"

#include <atomic>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Dumps files are written whole; reserve room for a typical document.
constexpr uint32_t kDumpBufferSize = 0x100000;

// Objects are made on the script threads and the loaders' threads alike.
std::atomic<uint64_t> gXMLObjectSerials{0};

} // namespace

// fetch_add gives the value before the addition, so the first object gets 0 + 1 = 1, and two
// threads can't draw the same number.
XMLObject::XMLObject() : iSerial(gXMLObjectSerials.fetch_add(1) + 1) {}

XMLObject::~XMLObject()
{
    oDocument.Empty();
    ReleaseTemplate();
}

void XMLObject::ReleaseTemplate()
{
    if (pTemplate != nullptr)
        const_cast<XMLTemplate *>(pTemplate)->Release();
    pTemplate = nullptr;
}

bool XMLObject::CreateFromString(char const *text)
{
    // Tested before the document is emptied, so a refused text costs nothing.
    if (text == nullptr || text[0] == '\0')
        return false;
    oDocument.Empty();
    oDocument.SetProgressMaxPosition(uint32_t(strlen(text)));
    bool parsed = oDocument.Parse(text, oDocument.GetParseInfo()) != nullptr;
    // A failed parse may have built part of the tree; it is dropped so that callers see a whole
    // document or none.
    if (!parsed)
        oDocument.Empty();
    return parsed;
}

bool XMLObject::CreateFromFile(char const *path)
{
    if (path == nullptr)
        return false;
    // Unlike a null path, a file that is missing or has no bytes leaves the document empty.
    oDocument.Empty();
    File file;
    if (!file.OpenForLoad(path, false))
        return false;
    if (file.GetLength() == 0) {
        file.Close();
        return false;
    }
    oDocument.SetProgressMaxPosition(file.GetLength());
    String text;
    text.AddData(file.GetLength(), reinterpret_cast<char const *>(file.GetData()));
    file.Close();
    return CreateFromString(text.GetBuffer());
}

bool XMLObject::CreateFromResource(Resource const *resource)
{
    // A refused resource also empties the document, but the template held before stays held.
    oDocument.Empty();
    if (resource == nullptr || resource->GetType() != Resource::kTypeXMLTemplate)
        return false;
    auto const *xmlTemplate = static_cast<XMLTemplate const *>(resource);
    // Take the new reference first: the held template may be this one.
    const_cast<XMLTemplate *>(xmlTemplate)->AddRef();
    ReleaseTemplate();
    pTemplate = xmlTemplate;
    // The template stays held even when its text is empty or does not parse.
    return CreateFromString(xmlTemplate->GetText().GetBuffer());
}

bool XMLObject::DumpToString(String &out) const
{
    if (oDocument.Error())
        return false;
    out = oDocument.GetXML(XMLDisplayOptions::GetDefault());
    out.TrimLeft("\r\n ");
    out.TrimRight("\r\n ");
    return true;
}

bool XMLObject::DumpToBuffer(Buffer &buffer) const
{
    String text;
    if (!DumpToString(text))
        return false;
    // An empty dump counts as success and leaves the buffer untouched.
    if (text.IsEmpty())
        return true;
    return buffer.AddData(text.GetLength(), text.GetBuffer());
}

bool XMLObject::DumpToFile(char const *path) const
{
    File file;
    if (path == nullptr || !file.OpenForSave(path, false, kDumpBufferSize))
        return false;
    bool dumped = Save(file);
    file.Close();
    return dumped;
}

bool XMLObject::Save(File &file) const
{
    String text;
    if (!DumpToString(text))
        return false;
    file.WriteBuffer(text.GetBuffer(), 1, text.GetLength());
    // The file's error flag, not the write call's result, decides success.
    return !file.HasError();
}

bool XMLObject::Load(File &file)
{
    // No bytes is a valid stored form here and gives an empty document, whereas CreateFromFile
    // fails on such a file.
    if (file.GetLength() == 0) {
        oDocument.Empty();
        return true;
    }
    String text;
    text.AddData(file.GetLength(), reinterpret_cast<char const *>(file.GetData()));
    return CreateFromString(text.GetBuffer());
}

} // namespace Tovarin::EngineCore
