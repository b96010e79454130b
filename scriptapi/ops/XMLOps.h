#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLAttr;
class XMLNode;
class XMLObject;

// The operations of the script xml package on XML objects, shared by its
// faces. Every operation that destroys nodes or attributes first makes the
// script handles on them name nothing, so no handle reaches freed memory.
class XMLOps
{
public:
    // The receive states an XML object keeps.
    static constexpr signed char kReceiveNone = 0;
    static constexpr signed char kReceiveParsed = 1;
    static constexpr signed char kReceiveUnparsable = -3;

    // Gives a document without any node its one "xml" element.
    static void AddDefaultRoot(XMLObject &object);
    // Destroys every node, then adds the default root.
    static void Empty(XMLObject &object);
    // Parses the text into the document; an empty text fails and changes
    // nothing. The default root follows when no node is left.
    static bool CreateFromString(XMLObject &object, char const *text);
    // Loads the document from the XML template resource of that name (a name
    // without "/" lies under the running model's folders); false without one.
    static bool CreateFromResource(XMLObject &object, char const *name);
    // Replaces the document's nodes by a copy of the source's; nothing when
    // the two are one.
    static void Copy(XMLObject &object, XMLObject const &source);

    // A new XML object with the default document, as an owned temporary
    // handle; 0 when none could be made.
    static uint32_t NewInstance();

    // The child at the index, of any node type; null past the end.
    static XMLNode *ChildAt(XMLNode const *element, uint32_t index);
    static XMLAttr *AttrAt(XMLNode const *element, uint32_t index);
    // The element above the node; null above a top-level node.
    static XMLNode *ParentElement(XMLNode const *node);
    // The node after `node` in its parent's list, with that name when the
    // name is not empty.
    static XMLNode *NextSibling(XMLNode const *node, char const *name);
    // Appends a copy of `child`; null when the element has a value.
    static XMLNode *AppendChildCopy(XMLNode &element, XMLNode const &child);

    // The node and everything below it as XML text, trimmed of line breaks
    // and spaces at both ends.
    static String ToString(XMLNode const &node);
    // Places a new node {name, value}, or a copy of `copyOf`, among the
    // element's children: index 0 before the first child, 1 to count - 1
    // after child `index`, anything else at the end. Null when the element
    // has a value and takes no children.
    static XMLNode *InsertChildAt(XMLNode &element, uint32_t index, char const *name, char const *value,
                                  XMLNode const *copyOf);
    static bool RemoveChildAt(XMLNode &element, uint32_t index);
    static bool RemoveChild(XMLNode &element, XMLNode *child);
    static bool RemoveAttrAt(XMLNode &element, uint32_t index);
    static bool RemoveAttr(XMLNode &element, XMLAttr *attr);

    // "Tovarin@@Cache@@Temp/xml<serial>.xml": a name no other object of the
    // run shares, so an object made where a destroyed one lay never sees
    // that one's download or upload. Such names stay in the cache's memory.
    static String GetCacheFileName(XMLObject const &object);
    // Hands the document's text to the host cache to upload.
    static bool Send(XMLObject &object, char const *uri);
    // Asks the host cache to download a document for the object; false,
    // with a warning, for a header text holding a line break, which would
    // add lines of its own to the request.
    static bool Receive(XMLObject &object, char const *uri, char const *header);
    // The download's progress; when it has just completed, parses it (1, or
    // -3 with one warning when it does not parse) and deletes the file.
    static float GetReceiveStatus(XMLObject &object);
    static float GetSendStatus(XMLObject const &object);

private:
    static void ForgetHandlesOn(XMLNode const &node, bool itself);
};

} // namespace Tovarin::EngineCore
