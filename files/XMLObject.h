#pragma once

#include "files/XMLDoc.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Buffer;
class File;
class Resource;
class XMLTemplate;

// A ready-to-use XML document: filled from a text, a file or an XML
// template resource and dumped back to a text, a buffer or a file. What a
// script's XML value holds, and what the client and the plug-in loader read
// their XML files with. Never copied whole: copy its document instead.
class XMLObject
{
public:
    XMLObject();
    ~XMLObject();
    XMLObject(XMLObject const &) = delete;
    XMLObject &operator=(XMLObject const &) = delete;

    // Null or empty text fails and leaves the document as it was; a text
    // that does not parse leaves it empty.
    bool CreateFromString(char const *text);
    bool CreateFromFile(char const *path);
    // Holds a reference to the template (type 6) it was built from.
    bool CreateFromResource(Resource const *resource);

    bool IsEmpty() const { return !oDocument.HasChildren(); }
    void Empty() { oDocument.Empty(); }

    XMLDoc &GetDocument() { return oDocument; }
    XMLDoc const &GetDocument() const { return oDocument; }
    XMLTemplate const *GetXMLTemplate() const { return pTemplate; }

    // Kept by the network send and receive operations of scripts.
    signed char GetStatus() const { return iStatus; }
    void SetStatus(signed char status) { iStatus = status; }
    // A number no other object of this run has had (counting from 1). The
    // transfers name their cache file from it: an address can be reused by
    // a new object while the old one's transfer is still listed.
    uint64_t GetSerial() const { return iSerial; }

    // The document as text, without leading or trailing line breaks and
    // spaces. All dumps refuse while the document's error flag is set.
    bool DumpToString(String &out) const;
    bool DumpToBuffer(Buffer &buffer) const;
    bool DumpToFile(char const *path) const;

    // The stored form is the XML text alone, with no length or terminator.
    bool Save(File &file) const;
    bool Load(File &file);

private:
    void ReleaseTemplate();

    XMLDoc oDocument;
    XMLTemplate const *pTemplate = nullptr;
    signed char iStatus = 0;
    uint64_t iSerial;
};

} // namespace Tovarin::EngineCore
