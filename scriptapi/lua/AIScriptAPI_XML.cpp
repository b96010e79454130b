/*
 * Binds XML documents, elements and attributes to Lua as the `xml` package. Scripts hold handles,
 * and the ToXML helpers turn each one back into a pointer of the matching kind, or null when the
 * handle does not name one. Most entry points resolve their handles, pass the pointers to the
 * node, the attribute or XMLOps, and push the outcome with a helper. A handle that does not
 * resolve raises no Lua error here: getters push an empty text, a zero count, a null handle, false
 * or -1, and setters leave things unchanged. A script usually starts with newInstance, fills the
 * document with createFromString, createFromResource or receive, and enters the tree through
 * getRootElement.
 */
#include "scriptapi/lua/AIScriptAPI_XML.h"

#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Memory.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/XMLOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The result text is empty exactly where the function returns 0. Note that getAttributeName is
// bound to getElementName, which accepts both kinds of handle, so a change to that function
// affects two script names.
ScriptAPIFunction const aXMLFunctions[] = {
    {"getRootElement", AIScriptAPI_XML::getRootElement, "hXMLElement", "hXML", "", 0},
    {"getElementName", AIScriptAPI_XML::getElementName, "sName", "hXMLElement", "", 0},
    {"setElementName", AIScriptAPI_XML::setElementName, "", "hXMLElement, sName", "", 0},
    {"getElementValue", AIScriptAPI_XML::getElementValue, "sValue", "hXMLElement", "", 0},
    {"setElementValue", AIScriptAPI_XML::setElementValue, "", "hXMLElement, sValue", "", 0},
    {"getElementChildCount", AIScriptAPI_XML::getElementChildCount, "nCount", "hXMLElement", "", 0},
    {"getElementChildAt", AIScriptAPI_XML::getElementChildAt, "hXMLElement", "hXMLElement, nChild", "", 0},
    {"getElementAttributeCount", AIScriptAPI_XML::getElementAttributeCount, "nCount", "hXMLElement", "", 0},
    {"getElementAttributeAt", AIScriptAPI_XML::getElementAttributeAt, "hXMLAttribute",
     "hXMLElement, nAttribute", "", 0},
    {"getElementAttributeWithName", AIScriptAPI_XML::getElementAttributeWithName, "hXMLAttribute",
     "hXMLElement, sName", "", 0},
    {"getElementParent", AIScriptAPI_XML::getElementParent, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChild", AIScriptAPI_XML::getElementFirstChild, "hXMLElement", "hXMLElement", "", 0},
    {"getElementNextSibling", AIScriptAPI_XML::getElementNextSibling, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChildWithName", AIScriptAPI_XML::getElementFirstChildWithName, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"getElementNextSiblingWithName", AIScriptAPI_XML::getElementNextSiblingWithName, "hXMLElement",
     "hXMLElement, sName", "", 0},
    {"appendElementChild", AIScriptAPI_XML::appendElementChild, "hXMLElement", "hXMLElement, sName, sValue",
     "", 0},
    {"insertElementChildAt", AIScriptAPI_XML::insertElementChildAt, "hXMLElement",
     "hXMLElement, nIndex, sName, sValue", "", 0},
    {"appendElementChildElement", AIScriptAPI_XML::appendElementChildElement, "hXMLElement",
     "hXMLElement, hChild", "", 0},
    {"insertElementChildElementAt", AIScriptAPI_XML::insertElementChildElementAt, "hXMLElement",
     "hXMLElement, nIndex, hChild", "", 0},
    {"removeElementChildAt", AIScriptAPI_XML::removeElementChildAt, "", "hXMLElement, nIndex", "", 0},
    {"removeElementChild", AIScriptAPI_XML::removeElementChild, "", "hXMLElement, hChild", "", 0},
    {"appendElementAttribute", AIScriptAPI_XML::appendElementAttribute, "hXMLAttribute",
     "hXMLElement, sName, sValue", "", 0},
    {"removeElementAttributeAt", AIScriptAPI_XML::removeElementAttributeAt, "", "hXMLElement, nIndex", "", 0},
    {"removeElementAttribute", AIScriptAPI_XML::removeElementAttribute, "", "hXMLElement, hAttribute", "", 0},
    {"getAttributeName", AIScriptAPI_XML::getElementName, "sName", "hXMLAttribute", "", 0},
    {"setAttributeName", AIScriptAPI_XML::setAttributeName, "", "hXMLAttribute, sName", "", 0},
    {"getAttributeValue", AIScriptAPI_XML::getAttributeValue, "sValue", "hXMLAttribute", "", 0},
    {"setAttributeValue", AIScriptAPI_XML::setAttributeValue, "", "hXMLAttribute, sValue", "", 0},
    {"empty", AIScriptAPI_XML::empty, "", "hXML", "", 0},
    {"toString", AIScriptAPI_XML::toString, "sValue", "hXMLElement", "", 0},
    {"createFromString", AIScriptAPI_XML::createFromString, "bOK", "hXML, sValue", "", 0},
    {"createFromResource", AIScriptAPI_XML::createFromResource, "bOK", "hXML, sName", "", 0},
    {"send", AIScriptAPI_XML::send, "bOK", "hXML, sURI", "", 0},
    {"receive", AIScriptAPI_XML::receive, "bOK", "hXML, sURI, sOptionalHeader", "", 0},
    {"getSendStatus", AIScriptAPI_XML::getSendStatus, "nStatus", "hXML", "", 0},
    {"getReceiveStatus", AIScriptAPI_XML::getReceiveStatus, "nStatus", "hXML", "", 0},
    {"newInstance", AIScriptAPI_XML::newInstance, "hXML", "", "", 0},
    {"copy", AIScriptAPI_XML::copy, "", "hXML, hXMLToCopy", "", 0},
};

// The cast is unchecked, so the handle kind given here must be the one under which XMLObject
// pointers are stored. The two helpers below depend on the same pairing of kind and type.
XMLObject *ToXMLObject(lua_State *state, int index)
{
    return static_cast<XMLObject *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleXMLObject));
}

// Null means that the argument names no element, and callers must test for it or pass it to an op
// that takes a pointer.
XMLNode *ToXMLElement(lua_State *state, int index)
{
    return static_cast<XMLNode *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleXMLElement));
}

// Kept apart from the element lookup because an attribute pointer must never be cast to XMLNode.
XMLAttr *ToXMLAttribute(lua_State *state, int index)
{
    return static_cast<XMLAttr *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleXMLAttribute));
}

// A text argument; missing text is the empty text.
char const *XMLText(lua_State *state, int index)
{
    // ToString can return null, while the node and attribute setters receive their text from here;
    // the fallback keeps null away from them. Callers that need to tell missing text from empty
    // text call ToString directly.
    char const *text = ScriptAPILua::ToString(state, index);
    return text != nullptr ? text : "";
}

// Null is an accepted argument and stands for "no such element", which lets callers pass a
// lookup's result straight in. The returned 1 is the Lua result count, so callers can return this
// call directly.
int PushXMLElement(lua_State *state, XMLNode *node)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleXMLElement, node);
    return 1;
}

int PushXMLAttribute(lua_State *state, XMLAttr *attr)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleXMLAttribute, attr);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_XML::GetPackage()
{
    // Created on the first call; later calls share the same object.
    static ScriptAPIPackage package("xml", "", aXMLFunctions);
    return package;
}

int AIScriptAPI_XML::getRootElement(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // The document is reached only after the object is known to exist; otherwise the script gets a
    // null element handle.
    return PushXMLElement(state, object != nullptr ? object->GetDocument().RootElement() : nullptr);
}

// Serves elements and attributes alike, since the table binds getAttributeName here too.
int AIScriptAPI_XML::getElementName(lua_State *state)
{
    // The element kind is tried first and the attribute kind second. An attribute handle fails the
    // first lookup and is caught by the next; dropping that branch would make getAttributeName
    // return empty text.
    if (XMLNode *node = ToXMLElement(state, 1))
        ScriptAPILua::PushString(state, node->GetName());
    else if (XMLAttr *attr = ToXMLAttribute(state, 1))
        ScriptAPILua::PushString(state, attr->GetName());
    else
        lua_pushliteral(state, "");
    return 1;
}

int AIScriptAPI_XML::setElementName(lua_State *state)
{
    // Unlike the getter, this accepts elements only; attributes are renamed through
    // setAttributeName.
    if (XMLNode *node = ToXMLElement(state, 1))
        node->SetName(XMLText(state, 2));
    return 0;
}

int AIScriptAPI_XML::getElementValue(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // A missing element and an element with an empty value both read as empty text, so a script
    // cannot tell them apart by this result.
    ScriptAPILua::PushString(state, node != nullptr ? node->GetValue() : String());
    return 1;
}

int AIScriptAPI_XML::setElementValue(lua_State *state)
{
    if (XMLNode *node = ToXMLElement(state, 1))
        node->SetValue(XMLText(state, 2));
    return 0;
}

int AIScriptAPI_XML::getElementChildCount(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // Zero for a missing element makes a script loop over the children run no rounds.
    ScriptAPILua::PushUnsigned(state, node != nullptr ? node->GetChildCount() : 0);
    return 1;
}

int AIScriptAPI_XML::getElementChildAt(lua_State *state)
{
    // Indices count from 0, not from 1 as is usual in Lua: index 0 makes the same ChildAt call as
    // getElementFirstChild. The element pointer is passed on untested, so ChildAt has to cope with
    // null.
    return PushXMLElement(state, XMLOps::ChildAt(ToXMLElement(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_XML::getElementAttributeCount(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    ScriptAPILua::PushUnsigned(state, node != nullptr ? node->GetAttrCount() : 0);
    return 1;
}

int AIScriptAPI_XML::getElementAttributeAt(lua_State *state)
{
    // Works like getElementChildAt, with AttrAt taking the possibly null element and the index.
    return PushXMLAttribute(state, XMLOps::AttrAt(ToXMLElement(state, 1), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_XML::getElementAttributeWithName(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // A missing name is looked up as the empty text.
    return PushXMLAttribute(state, node != nullptr ? node->GetAttr(XMLText(state, 2)) : nullptr);
}

int AIScriptAPI_XML::getElementParent(lua_State *state)
{
    // ParentElement receives the pointer untested and yields the element to push, or null for
    // none.
    return PushXMLElement(state, XMLOps::ParentElement(ToXMLElement(state, 1)));
}

int AIScriptAPI_XML::getElementFirstChild(lua_State *state)
{
    return PushXMLElement(state, XMLOps::ChildAt(ToXMLElement(state, 1), 0));
}

int AIScriptAPI_XML::getElementNextSibling(lua_State *state)
{
    // The null name asks for the next sibling without filtering by name;
    // getElementNextSiblingWithName uses the same op with a text.
    return PushXMLElement(state, XMLOps::NextSibling(ToXMLElement(state, 1), nullptr));
}

int AIScriptAPI_XML::getElementFirstChildWithName(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // Read without the XMLText fallback because null has its own meaning below: with no name
    // given, the first child of whatever name is returned.
    char const *name = ScriptAPILua::ToString(state, 2);
    // This test must precede the lookup, since GetChild is called on the node itself.
    if (node == nullptr)
        return PushXMLElement(state, nullptr);
    return PushXMLElement(state, name != nullptr ? node->GetChild(name) : XMLOps::ChildAt(node, 0));
}

int AIScriptAPI_XML::getElementNextSiblingWithName(lua_State *state)
{
    // A missing name arrives here as empty text, not as the null that getElementNextSibling
    // passes.
    return PushXMLElement(state, XMLOps::NextSibling(ToXMLElement(state, 1), XMLText(state, 2)));
}

int AIScriptAPI_XML::appendElementChild(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // Missing name or value becomes empty text. The new child's handle is returned so that the
    // script can go on to fill it.
    return PushXMLElement(state, node != nullptr ? node->AppendChild(XMLText(state, 2), XMLText(state, 3))
                                                 : nullptr);
}

int AIScriptAPI_XML::insertElementChildAt(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // The last argument of InsertChildAt selects the source: null here, so the child is made from
    // the name and value. With arguments (h, 0, "a", "1") the op receives index 0, name "a" and
    // value "1".
    return PushXMLElement(state, node != nullptr
                                     ? XMLOps::InsertChildAt(*node, ScriptAPILua::ToInteger(state, 2),
                                                             XMLText(state, 3), XMLText(state, 4), nullptr)
                                     : nullptr);
}

int AIScriptAPI_XML::appendElementChildElement(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // The child is only read, and AppendChildCopy returns the element that was added. Later edits
    // meant for the added element should use the returned handle, not hChild.
    XMLNode const *child = ToXMLElement(state, 2);
    return PushXMLElement(state, node != nullptr && child != nullptr ? XMLOps::AppendChildCopy(*node, *child)
                                                                     : nullptr);
}

int AIScriptAPI_XML::insertElementChildElementAt(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // The child sits in slot 3 because the index takes slot 2, unlike in
    // appendElementChildElement.
    XMLNode const *child = ToXMLElement(state, 3);
    // The same op as insertElementChildAt, but with null name and value and an existing element as
    // the source.
    return PushXMLElement(
        state, node != nullptr && child != nullptr
                   ? XMLOps::InsertChildAt(*node, ScriptAPILua::ToInteger(state, 2), nullptr, nullptr, child)
                   : nullptr);
}

int AIScriptAPI_XML::removeElementChildAt(lua_State *state)
{
    // No result is pushed, so the script is not told whether a child was removed.
    if (XMLNode *node = ToXMLElement(state, 1))
        XMLOps::RemoveChildAt(*node, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_XML::removeElementChild(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    XMLNode *child = ToXMLElement(state, 2);
    // RemoveChild takes the parent by reference, so both handles must resolve before the call;
    // otherwise nothing happens.
    if (node != nullptr && child != nullptr)
        XMLOps::RemoveChild(*node, child);
    return 0;
}

int AIScriptAPI_XML::appendElementAttribute(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // The attribute's handle is returned, ready for setAttributeName or setAttributeValue.
    return PushXMLAttribute(state, node != nullptr ? node->AppendAttr(XMLText(state, 2), XMLText(state, 3))
                                                   : nullptr);
}

int AIScriptAPI_XML::removeElementAttributeAt(lua_State *state)
{
    // The index is passed on as given, so rejecting one that is out of range is left to
    // RemoveAttrAt.
    if (XMLNode *node = ToXMLElement(state, 1))
        XMLOps::RemoveAttrAt(*node, ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_XML::removeElementAttribute(lua_State *state)
{
    XMLNode *node = ToXMLElement(state, 1);
    // Slot 2 must hold an attribute handle; an element handle there does not resolve, and the call
    // does nothing.
    XMLAttr *attr = ToXMLAttribute(state, 2);
    if (node != nullptr && attr != nullptr)
        XMLOps::RemoveAttr(*node, attr);
    return 0;
}

int AIScriptAPI_XML::setAttributeName(lua_State *state)
{
    // An element handle is ignored here, although the matching getter accepts one.
    if (XMLAttr *attr = ToXMLAttribute(state, 1))
        attr->SetName(String(XMLText(state, 2)));
    return 0;
}

int AIScriptAPI_XML::getAttributeValue(lua_State *state)
{
    XMLAttr *attr = ToXMLAttribute(state, 1);
    // Empty text stands both for an empty value and for a handle that names no attribute.
    ScriptAPILua::PushString(state, attr != nullptr ? attr->GetValue() : String());
    return 1;
}

int AIScriptAPI_XML::setAttributeValue(lua_State *state)
{
    // Calling this without a value sets the attribute to empty text; it does not remove the
    // attribute.
    if (XMLAttr *attr = ToXMLAttribute(state, 1))
        attr->SetValue(String(XMLText(state, 2)));
    return 0;
}

int AIScriptAPI_XML::empty(lua_State *state)
{
    // Takes the document handle, not an element; the hXML object itself is what gets emptied.
    if (XMLObject *object = ToXMLObject(state, 1))
        XMLOps::Empty(*object);
    return 0;
}

int AIScriptAPI_XML::toString(lua_State *state)
{
    // Takes an element, so a whole tree is written out by passing the result of getRootElement.
    XMLNode *node = ToXMLElement(state, 1);
    ScriptAPILua::PushString(state, node != nullptr ? XMLOps::ToString(*node) : String());
    return 1;
}

int AIScriptAPI_XML::createFromString(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // The text goes in without the XMLText fallback, so CreateFromString can receive null and must
    // handle it. An unresolved document gives false without the op being called.
    ScriptAPILua::PushBoolean(state, object != nullptr &&
                                         XMLOps::CreateFromString(*object, ScriptAPILua::ToString(state, 2)));
    return 1;
}

int AIScriptAPI_XML::createFromResource(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // Here a missing name reaches the op as empty text, unlike in createFromString.
    ScriptAPILua::PushBoolean(state,
                              object != nullptr && XMLOps::CreateFromResource(*object, XMLText(state, 2)));
    return 1;
}

int AIScriptAPI_XML::send(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // The boolean is the op's immediate answer; the state of the transfer is read separately with
    // getSendStatus.
    ScriptAPILua::PushBoolean(state, object != nullptr && XMLOps::Send(*object, XMLText(state, 2)));
    return 1;
}

int AIScriptAPI_XML::receive(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // The header is optional. receive(h, uri) leaves two values on the stack, so the header is
    // empty; with a third argument the stack holds three and slot 3 is read.
    char const *header = lua_gettop(state) > 2 ? XMLText(state, 3) : "";
    ScriptAPILua::PushBoolean(state,
                              object != nullptr && XMLOps::Receive(*object, XMLText(state, 2), header));
    return 1;
}

int AIScriptAPI_XML::getSendStatus(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // -1 is pushed when the handle names no document; otherwise the number comes from the op
    // unchanged.
    ScriptAPILua::PushNumber(state, object != nullptr ? XMLOps::GetSendStatus(*object) : -1.0f);
    return 1;
}

int AIScriptAPI_XML::getReceiveStatus(lua_State *state)
{
    XMLObject *object = ToXMLObject(state, 1);
    // Follows getSendStatus, with the receiving side's status and the same -1 for an unresolved
    // handle.
    ScriptAPILua::PushNumber(state, object != nullptr ? XMLOps::GetReceiveStatus(*object) : -1.0f);
    return 1;
}

int AIScriptAPI_XML::newInstance(lua_State *state)
{
    uint32_t const handle = XMLOps::NewInstance();
    // Handle 0 means that no document was made. It is turned into nil, so a script can test the
    // result with a plain `if`, whereas the number 0 counts as true in Lua.
    if (handle == 0)
        lua_pushnil(state);
    else
        ScriptAPILua::PushHandleNumber(state, handle);
    // One value is pushed on either path, so the count is the same for success and failure.
    return 1;
}

int AIScriptAPI_XML::copy(lua_State *state)
{
    // The destination comes first and the source second: copy(a, b) overwrites a with b's content.
    // The source is const and is not changed through this call.
    XMLObject *object = ToXMLObject(state, 1);
    XMLObject const *source = ToXMLObject(state, 2);
    if (object != nullptr && source != nullptr)
        XMLOps::Copy(*object, *source);
    return 0;
}

} // namespace Tovarin::EngineCore
