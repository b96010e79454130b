#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `xml` package: build, read, edit, print, send and receive XML
// documents. A document is named by an XML object handle; its elements and
// attributes by handles of their own, which name nothing once the node or
// attribute is destroyed.
class AIScriptAPI_XML
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getRootElement(lua_State *state);
    // Also getAttributeName: the name of an element or an attribute.
    static int getElementName(lua_State *state);
    static int setElementName(lua_State *state);
    static int getElementValue(lua_State *state);
    static int setElementValue(lua_State *state);
    static int getElementChildCount(lua_State *state);
    static int getElementChildAt(lua_State *state);
    static int getElementAttributeCount(lua_State *state);
    static int getElementAttributeAt(lua_State *state);
    static int getElementAttributeWithName(lua_State *state);
    static int getElementParent(lua_State *state);
    static int getElementFirstChild(lua_State *state);
    static int getElementNextSibling(lua_State *state);
    static int getElementFirstChildWithName(lua_State *state);
    static int getElementNextSiblingWithName(lua_State *state);
    static int appendElementChild(lua_State *state);
    static int insertElementChildAt(lua_State *state);
    static int appendElementChildElement(lua_State *state);
    static int insertElementChildElementAt(lua_State *state);
    static int removeElementChildAt(lua_State *state);
    static int removeElementChild(lua_State *state);
    static int appendElementAttribute(lua_State *state);
    static int removeElementAttributeAt(lua_State *state);
    static int removeElementAttribute(lua_State *state);
    static int setAttributeName(lua_State *state);
    static int getAttributeValue(lua_State *state);
    static int setAttributeValue(lua_State *state);
    static int empty(lua_State *state);
    static int toString(lua_State *state);
    static int createFromString(lua_State *state);
    static int createFromResource(lua_State *state);
    static int send(lua_State *state);
    static int receive(lua_State *state);
    static int getSendStatus(lua_State *state);
    static int getReceiveStatus(lua_State *state);
    static int newInstance(lua_State *state);
    static int copy(lua_State *state);
};

} // namespace Tovarin::EngineCore
