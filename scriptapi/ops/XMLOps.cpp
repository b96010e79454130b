/*
 * Edits XML documents for scripts while script handles may still point into them. Nodes are
 * replaced or removed in a fixed order: the handles are forgotten while the old nodes still exist,
 * then the change is made. Transfers stretch over several calls: Send and Receive put a file into
 * the kernel's cache, and the status methods are polled afterwards. The file name, worked out
 * again from the object's serial in each of them, ties these calls together, and the status kept
 * in the object tells whether a download has already been parsed.
 */
#include "scriptapi/ops/XMLOps.h"

#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "files/XMLAttr.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/ops/OwnedContainerOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Scripting: the category of the warnings of received documents.
constexpr int kXMLReceiveLogCategory = 5;

} // namespace

// Callers that replace a document's content pass false for `itself`, because the document node
// stays; RemoveChildAt passes true, because the node goes too. Without a current game's AI stack
// nothing happens.
void XMLOps::ForgetHandlesOn(XMLNode const &node, bool itself)
{
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack != nullptr)
        stack->ForgetTemporaryHandlesInsideXML(node, itself);
}

void XMLOps::AddDefaultRoot(XMLObject &object)
{
    // The test makes this harmless to call after any change: a document that still has nodes keeps
    // them as they are.
    if (object.IsEmpty())
        object.GetDocument().AppendChild("xml", nullptr);
}

void XMLOps::Empty(XMLObject &object)
{
    ForgetHandlesOn(object.GetDocument(), false);
    object.Empty();
    AddDefaultRoot(object);
}

bool XMLOps::CreateFromString(XMLObject &object, char const *text)
{
    // An empty text fails and leaves the document, and the handles into it,
    // as they were.
    if (text == nullptr || text[0] == '\0')
        return false;
    // From here the old nodes are given up, so a text that fails to parse still costs the script
    // its handles; the default root then fills the document if parsing left it empty.
    ForgetHandlesOn(object.GetDocument(), false);
    bool const parsed = object.CreateFromString(text);
    AddDefaultRoot(object);
    return parsed;
}

bool XMLOps::CreateFromResource(XMLObject &object, char const *name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    String const qualified = ScriptAPILua::QualifyResourceName(name != nullptr ? name : "");
    Resource *resource = factory != nullptr
                             ? factory->GetResource(Resource::kTypeXMLTemplate, qualified, String(), true)
                             : nullptr;
    bool parsed = false;
    // Handles are dropped only once the resource is there. When it is missing, the present
    // document and the handles into it stay valid, and the result is false.
    if (resource != nullptr) {
        ForgetHandlesOn(object.GetDocument(), false);
        parsed = object.CreateFromResource(resource);
        resource->Release();
    }
    AddDefaultRoot(object);
    return parsed;
}

void XMLOps::Copy(XMLObject &object, XMLObject const &source)
{
    // Without this test, copying an object onto itself would empty the source before it is read.
    if (&object == &source)
        return;
    ForgetHandlesOn(object.GetDocument(), false);
    object.Empty();
    object.GetDocument().Copy(&source.GetDocument());
}

uint32_t XMLOps::NewInstance()
{
    return NewOwnedContainer<XMLObject>(AIStack::eHandleXMLObject,
                                        [](XMLObject &object) { AddDefaultRoot(object); });
}

XMLNode *XMLOps::ChildAt(XMLNode const *element, uint32_t index)
{
    // The null test must come first, and the unsigned index needs no test for negative values.
    return element != nullptr && index < element->GetChildCount() ? element->GetChild(index) : nullptr;
}

XMLAttr *XMLOps::AttrAt(XMLNode const *element, uint32_t index)
{
    return element != nullptr && index < element->GetAttrCount() ? element->GetAttr(index) : nullptr;
}

XMLNode *XMLOps::ParentElement(XMLNode const *node)
{
    XMLNode *parent = node != nullptr ? node->Parent() : nullptr;
    // The document node above a top-level element is no element.
    bool const isElement =
        parent != nullptr && parent->Parent() != nullptr && parent->GetType() == XMLNode::kElement;
    return isElement ? parent : nullptr;
}

XMLNode *XMLOps::NextSibling(XMLNode const *node, char const *name)
{
    // A node without a parent, such as the document node or a detached one, has no list to step
    // through.
    if (node == nullptr || node->Parent() == nullptr)
        return nullptr;
    return node->NextSiblingElement(name);
}

XMLNode *XMLOps::AppendChildCopy(XMLNode &element, XMLNode const &child)
{
    return element.HasValue() ? nullptr : element.AppendChild(child);
}

String XMLOps::ToString(XMLNode const &node)
{
    String text = node.GetXML(XMLDisplayOptions::GetDefault());
    text.TrimLeft("\r\n ");
    text.TrimRight("\r\n ");
    return text;
}

XMLNode *XMLOps::InsertChildAt(XMLNode &element, uint32_t index, char const *name, char const *value,
                               XMLNode const *copyOf)
{
    if (element.HasValue())
        return nullptr;
    uint32_t const count = element.GetChildCount();
    // With children A, B, C: index 0 gives new, A, B, C; index 1 gives A, B, new, C; index 3 has
    // no reference child and appends.
    XMLNode *reference = index < count ? element.GetChild(index) : nullptr;
    // A new node is made as a local one and placed as a copy, so the
    // element's list never takes ownership of a node it may refuse.
    XMLNode made(name != nullptr ? name : "");
    if (copyOf == nullptr) {
        made.SetValue(value != nullptr ? value : "");
        copyOf = &made;
    }
    if (reference == nullptr)
        return element.AppendChild(*copyOf);
    return index == 0 ? element.InsertBeforeChild(reference, *copyOf)
                      : element.InsertAfterChild(reference, *copyOf);
}

bool XMLOps::RemoveChildAt(XMLNode &element, uint32_t index)
{
    if (index >= element.GetChildCount())
        return false;
    // This must precede the removal, since the child is needed to find the handles on it and on
    // what lies below it.
    ForgetHandlesOn(*element.GetChild(index), true);
    return element.RemoveChildAt(index);
}

bool XMLOps::RemoveChild(XMLNode &element, XMLNode *child)
{
    // Find gives a negative index for a node that is not a child of this element, so a node
    // belonging elsewhere is left alone and false is returned.
    int const index = element.Find(child);
    return index >= 0 && RemoveChildAt(element, uint32_t(index));
}

bool XMLOps::RemoveAttrAt(XMLNode &element, uint32_t index)
{
    if (index >= element.GetAttrCount())
        return false;
    // Only handles on the attribute itself are dropped, and before the removal, while its address
    // can still be looked up.
    if (AIStack *stack = AIStack::GetCurrentGameAIStack())
        stack->ForgetTemporaryHandlesOn(element.GetAttr(index));
    return element.RemoveAttrAt(index);
}

bool XMLOps::RemoveAttr(XMLNode &element, XMLAttr *attr)
{
    int const index = element.FindAttr(attr);
    return index >= 0 && RemoveAttrAt(element, uint32_t(index));
}

String XMLOps::GetCacheFileName(XMLObject const &object)
{
    String name;
    // The cast makes the argument match %llu in the variable argument list. Serial 7 gives
    // "Tovarin@@Cache@@Temp/xml7.xml".
    name.Format("%s/xml%llu.xml", "Tovarin@@Cache@@Temp",
                static_cast<unsigned long long>(object.GetSerial()));
    return name;
}

bool XMLOps::Send(XMLObject &object, char const *uri)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return false;
    String const name = GetCacheFileName(object);
    Buffer buffer;
    object.DumpToBuffer(buffer);
    // The text has to be in the cache under this name before the upload starts, because
    // SendCacheFile is given only the name and the address.
    if (!kernel->CreateCacheFile(name, buffer))
        return false;
    return kernel->SendCacheFile(name, String(uri != nullptr ? uri : ""));
}

bool XMLOps::Receive(XMLObject &object, char const *uri, char const *header)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return false;
    // Checked before anything is touched, so a refused request leaves the object's status and its
    // cache file as they were.
    if (header != nullptr && std::strpbrk(header, "\r\n") != nullptr) {
        Log::Warning(kXMLReceiveLogCategory, "XML receive refused: the header text holds a line break");
        return false;
    }
    String const name = GetCacheFileName(object);
    // The old file goes first, so that a finished earlier download is not taken for the one about
    // to start.
    kernel->DeleteCacheFile(name);
    // Clearing the kept result makes GetReceiveStatus ask the cache again instead of repeating the
    // outcome of the previous download.
    object.SetStatus(kReceiveNone);
    if (!kernel->CreateCacheFile(name, Buffer()))
        return false;
    kernel->AddCacheFile(name, String(uri != nullptr ? uri : ""), String(header != nullptr ? header : ""),
                         false);
    return true;
}

float XMLOps::GetReceiveStatus(XMLObject &object)
{
    // Once a download was parsed or failed to parse, that result is repeated until Receive resets
    // it. Polling on therefore neither parses nor warns a second time.
    if (object.GetStatus() != kReceiveNone)
        return float(object.GetStatus());
    Kernel *kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return 0.0f;
    String const name = GetCacheFileName(object);
    float status = kernel->GetCacheFileStatus(name);
    // Only exactly 1 means complete. Any other value, 0.5 for instance, goes to the caller
    // unchanged, and the document and its handles are not touched.
    if (status != 1.0f)
        return status;
    ForgetHandlesOn(object.GetDocument(), false);
    if (object.CreateFromFile(name.GetBuffer())) {
        object.SetStatus(kReceiveParsed);
    } else {
        // Loading can fail without the document recording an error, hence the second wording.
        if (object.GetDocument().Error())
            Log::WarningF(kXMLReceiveLogCategory, "Parse XML failed : %s", object.GetDocument().ErrorDesc());
        else
            Log::Warning(kXMLReceiveLogCategory, "Parse XML failed : unknown error");
        object.SetStatus(kReceiveUnparsable);
        status = float(kReceiveUnparsable);
    }
    // Deleted after success and failure alike; the status set above answers later calls without
    // the file.
    kernel->DeleteCacheFile(name);
    return status;
}

float XMLOps::GetSendStatus(XMLObject const &object)
{
    Kernel *kernel = Kernel::GetInstance();
    // Without a kernel this gives -1, whereas GetReceiveStatus gives 0.
    return kernel != nullptr ? kernel->GetCacheFileSendStatus(GetCacheFileName(object)) : -1.0f;
}

} // namespace Tovarin::EngineCore
