#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The scripts' "application" package: the running game seen from its
// scripts. Each function does nothing when no game is current.
class AIScriptAPI_Application
{
public:
    static ScriptAPIPackage &GetPackage();

    // Loads the named scene and makes it the current user's scene, the
    // old one being unloaded by the game later; pushes whether the user now
    // has the scene. The current scene's name changes nothing.
    static int setCurrentUserScene(lua_State *state);

    // Save the last frame drawn: into the cache as a texture of the given
    // name (pushing whether it was written), or as a file handed to the
    // client (pushing nothing). Sizes of 0 keep the frame's size.
    static int saveCurrentUserViewportToTexture(lua_State *state);
    static int saveCurrentUserScreen(lua_State *state);

    // Asks the current game to stop at the start of its next frame.
    static int quit(lua_State *state);
};

} // namespace Tovarin::EngineCore
