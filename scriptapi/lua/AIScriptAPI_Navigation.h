#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `navigation` package: objects walking a scene's navigation mesh.
// An object's navigation controller holds its current and target nodes,
// the path between them and its motion settings; the scene's nodes can be
// enabled, disabled and queried. Nodes are plain numbers, their indices in
// the scene's node array; nil stands for no node.
class AIScriptAPI_Navigation
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setTargetNode(lua_State *state);
    static int setAcceleration(lua_State *state);
    static int getAcceleration(lua_State *state);
    static int setSpeedLimit(lua_State *state);
    static int getSpeedLimit(lua_State *state);
    static int setHeightOffset(lua_State *state);
    static int getHeightOffset(lua_State *state);
    static int setWaitTimeout(lua_State *state);
    static int getWaitTimeout(lua_State *state);
    static int getNode(lua_State *state);
    static int getTargetNode(lua_State *state);
    static int getTargetNodeDistance(lua_State *state);
    static int getSpeed(lua_State *state);
    static int getVelocity(lua_State *state);
    static int setRandomTargetNode(lua_State *state);
    static int setNearestTargetNode(lua_State *state);
    static int setNearestNode(lua_State *state);
    static int setPathMaxLength(lua_State *state);
    static int getPathMaxLength(lua_State *state);
    static int getPathNodeCount(lua_State *state);
    static int getPathNodeAt(lua_State *state);
    static int enableNodesInBox(lua_State *state);
    static int enableNode(lua_State *state);
    static int getNodeTranslation(lua_State *state);
    static int isNodeOnBorder(lua_State *state);
    static int isNodeEnabled(lua_State *state);
    static int isNodeInUse(lua_State *state);
};

} // namespace Tovarin::EngineCore
