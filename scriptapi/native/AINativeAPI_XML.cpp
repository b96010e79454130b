// The native xml package: XML objects, the elements and attributes inside
// them, and their transfer through the host cache. Each callback reads its
// records, calls the XMLOps operation the Lua face calls too, and writes its
// results with the package's failure values.

#include "scriptapi/native/AINativeAPI.h"

#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/XMLOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Record = KVRX::AIVariable;

// Resolves the argument to a document object, or null when the lookup fails, and the callbacks
// test for that null before they dereference. The handle type and the cast must name the same
// class: static_cast checks nothing at run time, so a mismatched pair would hand out a wrongly
// typed pointer.
XMLObject *NativeXMLObjectAt(int count, Record const *arguments, int index)
{
    return static_cast<XMLObject *>(Args::HandleTarget(count, arguments, index, AIStack::eHandleXMLObject));
}

// Null covers a failed lookup. Some callers test for it, others pass it straight on to an XMLOps
// function that takes a pointer, such as ChildAt or NextSibling.
XMLNode *NativeXMLElementAt(int count, Record const *arguments, int index)
{
    return static_cast<XMLNode *>(Args::HandleTarget(count, arguments, index, AIStack::eHandleXMLElement));
}

XMLAttr *NativeXMLAttrAt(int count, Record const *arguments, int index)
{
    return static_cast<XMLAttr *>(Args::HandleTarget(count, arguments, index, AIStack::eHandleXMLAttribute));
}

// The returned 1 is the number of result records written; setters and removers write none and
// return 0. A null node is a normal input here, since it is how the callbacks report that there is
// no such element.
int NativeXMLWriteElement(Record *results, XMLNode *node)
{
    AINativeResults::Handle(results[0], AIStack::eHandleXMLElement, node);
    return 1;
}

int NativeXMLWriteAttr(Record *results, XMLAttr *attr)
{
    AINativeResults::Handle(results[0], AIStack::eHandleXMLAttribute, attr);
    return 1;
}

// The text is often a temporary String of the caller, which lives until the caller's return
// expression ends. The buffer pointer is therefore used within this call and must not be stored
// here.
int NativeXMLWriteText(Record *results, String const &text)
{
    AINativeResults::String(results[0], text.GetBuffer());
    return 1;
}

// Counts arrive converted to float, which holds whole numbers exactly up to 16777216.
int NativeXMLWriteNumber(Record *results, float value)
{
    AINativeResults::Number(results[0], value);
    return 1;
}

int NativeXMLWriteFlag(Record *results, bool value)
{
    AINativeResults::Boolean(results[0], value);
    return 1;
}

} // namespace

// The step from an object to its elements: the other element callbacks start from an element
// handle, not from the object. An unresolved object takes the same path as a null root.
int AINativeAPI::xml_getRootElement(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    return NativeXMLWriteElement(results, object != nullptr ? object->GetDocument().RootElement() : nullptr);
}

// Reads an element's or an attribute's name: the callback of both names.
int AINativeAPI::xml_getElementName(int count, Record const *arguments, Record *results)
{
    // The same argument is tried as an element first and as an attribute second, so the element
    // lookup has to yield null for an attribute handle. If neither matches, the result is the
    // empty text.
    if (XMLNode *node = NativeXMLElementAt(count, arguments, 0))
        return NativeXMLWriteText(results, node->GetName());
    if (XMLAttr *attr = NativeXMLAttrAt(count, arguments, 0))
        return NativeXMLWriteText(results, attr->GetName());
    return NativeXMLWriteText(results, String());
}

// Unlike the name getter, this looks the handle up as an element only; attributes are renamed
// through xml_setAttributeName. A missing name reads as nil, whose text is "", so SetName is still
// called, with an empty name.
int AINativeAPI::xml_setElementName(int count, Record const *arguments, Record *)
{
    if (XMLNode *node = NativeXMLElementAt(count, arguments, 0))
        node->SetName(Args::String(count, arguments, 1));
    return 0;
}

int AINativeAPI::xml_getElementValue(int count, Record const *arguments, Record *results)
{
    // Only elements are tried here, without the fall-through to attributes that the name getter
    // has. An unresolved handle gives the same "" as an element whose value is empty.
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteText(results, node != nullptr ? node->GetValue() : String());
}

int AINativeAPI::xml_setElementValue(int count, Record const *arguments, Record *)
{
    if (XMLNode *node = NativeXMLElementAt(count, arguments, 0))
        node->SetValue(Args::String(count, arguments, 1));
    return 0;
}

int AINativeAPI::xml_getElementChildCount(int count, Record const *arguments, Record *results)
{
    // An unresolved handle counts as 0, which a script cannot tell from an element without
    // children.
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteNumber(results, node != nullptr ? float(node->GetChildCount()) : 0.0f);
}

// Indices start at 0: index 0 asks for the same child as xml_getElementFirstChild. The node goes
// on unchecked, so XMLOps::ChildAt has to accept null.
int AINativeAPI::xml_getElementChildAt(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteElement(results, XMLOps::ChildAt(NativeXMLElementAt(count, arguments, 0),
                                                          Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::xml_getElementAttributeCount(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteNumber(results, node != nullptr ? float(node->GetAttrCount()) : 0.0f);
}

// Follows the pattern of xml_getElementChildAt, with XMLOps::AttrAt receiving a possibly null
// node, but writes an attribute handle.
int AINativeAPI::xml_getElementAttributeAt(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteAttr(results, XMLOps::AttrAt(NativeXMLElementAt(count, arguments, 0),
                                                      Args::Unsigned(count, arguments, 1)));
}

int AINativeAPI::xml_getElementAttributeWithName(int count, Record const *arguments, Record *results)
{
    // GetAttr is a member call on the node, so null has to be caught here rather than in an XMLOps
    // function.
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteAttr(results,
                              node != nullptr ? node->GetAttr(Args::String(count, arguments, 1)) : nullptr);
}

int AINativeAPI::xml_getElementParent(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteElement(results, XMLOps::ParentElement(NativeXMLElementAt(count, arguments, 0)));
}

int AINativeAPI::xml_getElementFirstChild(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteElement(results, XMLOps::ChildAt(NativeXMLElementAt(count, arguments, 0), 0));
}

// The null name asks for the next sibling whatever it is called; the variant with a name passes a
// text in its place.
int AINativeAPI::xml_getElementNextSibling(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteElement(results,
                                 XMLOps::NextSibling(NativeXMLElementAt(count, arguments, 0), nullptr));
}

// A name (a text, or a number as its text) finds the first child of that
// name, so an empty one matches nothing; any other argument, nil included,
// gives the first child of any name.
int AINativeAPI::xml_getElementFirstChildWithName(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    if (node == nullptr)
        return NativeXMLWriteElement(results, nullptr);
    // The kind has to be tested before the conversion, because Args::String turns nil into "" and
    // would make a missing name look like an empty one. For example, the number 12 passes the test
    // and searches for a child named "12", while nil goes to child 0.
    int const kind = Args::Kind(count, arguments, 1);
    if (kind != kNativeArgumentString && kind != kNativeArgumentNumber)
        return NativeXMLWriteElement(results, XMLOps::ChildAt(node, 0));
    return NativeXMLWriteElement(results, node->GetChild(Args::String(count, arguments, 1)));
}

// There is no test of the argument's kind as in xml_getElementFirstChildWithName: a missing name
// arrives as "", not as the null that xml_getElementNextSibling passes.
int AINativeAPI::xml_getElementNextSiblingWithName(int count, Record const *arguments, Record *results)
{
    return NativeXMLWriteElement(results, XMLOps::NextSibling(NativeXMLElementAt(count, arguments, 0),
                                                              Args::String(count, arguments, 1)));
}

// A missing third argument becomes the text "", so the child can be appended with just the first
// text given. The result is the node that AppendChild returns, or null when the parent is
// unresolved.
int AINativeAPI::xml_appendElementChild(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteElement(
        results, node != nullptr
                     ? node->AppendChild(Args::String(count, arguments, 1), Args::String(count, arguments, 2))
                     : nullptr);
}

int AINativeAPI::xml_insertElementChildAt(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    // InsertChildAt serves two callbacks. Here the two texts describe the new child and the last
    // parameter, the element to insert, is null; xml_insertElementChildElementAt does the reverse.
    return NativeXMLWriteElement(
        results, node != nullptr ? XMLOps::InsertChildAt(*node, Args::Unsigned(count, arguments, 1),
                                                         Args::String(count, arguments, 2),
                                                         Args::String(count, arguments, 3), nullptr)
                                 : nullptr);
}

// The child is handed over as const, as a source to copy from. The handle to go on with is the
// result, the node that XMLOps::AppendChildCopy returns. If either handle fails to resolve,
// nothing is appended.
int AINativeAPI::xml_appendElementChildElement(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    XMLNode const *child = NativeXMLElementAt(count, arguments, 1);
    return NativeXMLWriteElement(
        results, node != nullptr && child != nullptr ? XMLOps::AppendChildCopy(*node, *child) : nullptr);
}

int AINativeAPI::xml_insertElementChildElementAt(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    // The element is argument 2, because the index takes place 1; in xml_appendElementChildElement
    // it is argument 1.
    XMLNode const *child = NativeXMLElementAt(count, arguments, 2);
    return NativeXMLWriteElement(
        results,
        node != nullptr && child != nullptr
            ? XMLOps::InsertChildAt(*node, Args::Unsigned(count, arguments, 1), nullptr, nullptr, child)
            : nullptr);
}

// No result is written, so a script cannot learn from this call whether a child was removed. The
// null test must stay, as the node is passed on by reference.
int AINativeAPI::xml_removeElementChildAt(int count, Record const *arguments, Record *)
{
    if (XMLNode *node = NativeXMLElementAt(count, arguments, 0))
        XMLOps::RemoveChildAt(*node, Args::Unsigned(count, arguments, 1));
    return 0;
}

int AINativeAPI::xml_removeElementChild(int count, Record const *arguments, Record *)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    XMLNode *child = NativeXMLElementAt(count, arguments, 1);
    // Both handles must resolve as elements; otherwise the call does nothing.
    if (node != nullptr && child != nullptr)
        XMLOps::RemoveChild(*node, child);
    return 0;
}

int AINativeAPI::xml_appendElementAttribute(int count, Record const *arguments, Record *results)
{
    // Both texts follow the rule for missing arguments, so an attribute can be appended with a
    // name alone and gets "" as its second text.
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteAttr(results, node != nullptr ? node->AppendAttr(Args::String(count, arguments, 1),
                                                                          Args::String(count, arguments, 2))
                                                       : nullptr);
}

int AINativeAPI::xml_removeElementAttributeAt(int count, Record const *arguments, Record *)
{
    if (XMLNode *node = NativeXMLElementAt(count, arguments, 0))
        XMLOps::RemoveAttrAt(*node, Args::Unsigned(count, arguments, 1));
    return 0;
}

int AINativeAPI::xml_removeElementAttribute(int count, Record const *arguments, Record *)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    // The second handle is looked up as an attribute, so an element handle there leaves the node
    // unchanged.
    XMLAttr *attr = NativeXMLAttrAt(count, arguments, 1);
    if (node != nullptr && attr != nullptr)
        XMLOps::RemoveAttr(*node, attr);
    return 0;
}

// Passes its arguments on unchanged, so an element handle given here yields the element's name
// rather than a failure.
int AINativeAPI::xml_getAttributeName(int count, Record const *arguments, Record *results)
{
    return xml_getElementName(count, arguments, results);
}

int AINativeAPI::xml_setAttributeName(int count, Record const *arguments, Record *)
{
    if (XMLAttr *attr = NativeXMLAttrAt(count, arguments, 0))
        attr->SetName(String(Args::String(count, arguments, 1)));
    return 0;
}

int AINativeAPI::xml_getAttributeValue(int count, Record const *arguments, Record *results)
{
    XMLAttr *attr = NativeXMLAttrAt(count, arguments, 0);
    return NativeXMLWriteText(results, attr != nullptr ? attr->GetValue() : String());
}

// Takes attributes only, as xml_setElementValue takes elements only. A missing value is set as "".
int AINativeAPI::xml_setAttributeValue(int count, Record const *arguments, Record *)
{
    if (XMLAttr *attr = NativeXMLAttrAt(count, arguments, 0))
        attr->SetValue(String(Args::String(count, arguments, 1)));
    return 0;
}

int AINativeAPI::xml_empty(int count, Record const *arguments, Record *)
{
    if (XMLObject *object = NativeXMLObjectAt(count, arguments, 0))
        XMLOps::Empty(*object);
    return 0;
}

// Expects an element handle, not an object. To turn a whole tree into text, pass the element from
// xml_getRootElement.
int AINativeAPI::xml_toString(int count, Record const *arguments, Record *results)
{
    XMLNode *node = NativeXMLElementAt(count, arguments, 0);
    return NativeXMLWriteText(results, node != nullptr ? XMLOps::ToString(*node) : String());
}

int AINativeAPI::xml_createFromString(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    // The && keeps the object from being dereferenced when it is null. False therefore stands both
    // for an unresolved object and for a failure reported by XMLOps.
    return NativeXMLWriteFlag(
        results, object != nullptr && XMLOps::CreateFromString(*object, Args::String(count, arguments, 1)));
}

int AINativeAPI::xml_createFromResource(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    return NativeXMLWriteFlag(
        results, object != nullptr && XMLOps::CreateFromResource(*object, Args::String(count, arguments, 1)));
}

int AINativeAPI::xml_send(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    return NativeXMLWriteFlag(results,
                              object != nullptr && XMLOps::Send(*object, Args::String(count, arguments, 1)));
}

int AINativeAPI::xml_receive(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    // Beyond the count the header reads as nil, whose text is "".
    return NativeXMLWriteFlag(results,
                              object != nullptr && XMLOps::Receive(*object, Args::String(count, arguments, 1),
                                                                   Args::String(count, arguments, 2)));
}

int AINativeAPI::xml_getSendStatus(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    // The failure value is -1 and not the 0 used by the count getters, so an unresolved object
    // does not read as status 0.
    return NativeXMLWriteNumber(results, object != nullptr ? XMLOps::GetSendStatus(*object) : -1.0f);
}

int AINativeAPI::xml_getReceiveStatus(int count, Record const *arguments, Record *results)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    return NativeXMLWriteNumber(results, object != nullptr ? XMLOps::GetReceiveStatus(*object) : -1.0f);
}

int AINativeAPI::xml_newInstance(int, Record const *, Record *results)
{
    uint32_t const handle = XMLOps::NewInstance();
    // XMLOps returns a ready handle number, with 0 for failure, so the record is filled directly
    // instead of from a target pointer and a type.
    if (handle == 0)
        results[0].SetNil();
    else
        results[0].SetHandleValue(reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

// Argument 0 is the destination and argument 1 the source, which is only read. With either one
// unresolved, the destination stays as it was.
int AINativeAPI::xml_copy(int count, Record const *arguments, Record *)
{
    XMLObject *object = NativeXMLObjectAt(count, arguments, 0);
    XMLObject const *source = NativeXMLObjectAt(count, arguments, 1);
    if (object != nullptr && source != nullptr)
        XMLOps::Copy(*object, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
