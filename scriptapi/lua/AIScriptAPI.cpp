/*
 * Assembles the script API from a constant table of getter functions, one row for each package.
 * The constructor walks the table from top to bottom, calls each getter and passes the address of
 * the package it returns to AddPackage. The rows therefore decide both which packages exist and
 * the order in which they are added. Getters return references, not new objects, so nothing here
 * allocates or frees a package.
 */
#include "scriptapi/lua/AIScriptAPI.h"

#include "scriptapi/lua/AIScriptAPI_AI.h"
#include "scriptapi/lua/AIScriptAPI_Animation.h"
#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/AIScriptAPI_Cache.h"
#include "scriptapi/lua/AIScriptAPI_Camera.h"
#include "scriptapi/lua/AIScriptAPI_Collider.h"
#include "scriptapi/lua/AIScriptAPI_Debug.h"
#include "scriptapi/lua/AIScriptAPI_Dynamics.h"
#include "scriptapi/lua/AIScriptAPI_Group.h"
#include "scriptapi/lua/AIScriptAPI_HUD.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/AIScriptAPI_Input.h"
#include "scriptapi/lua/AIScriptAPI_Light.h"
#include "scriptapi/lua/AIScriptAPI_Log.h"
#include "scriptapi/lua/AIScriptAPI_Math.h"
#include "scriptapi/lua/AIScriptAPI_Mesh.h"
#include "scriptapi/lua/AIScriptAPI_Microphone.h"
#include "scriptapi/lua/AIScriptAPI_Music.h"
#include "scriptapi/lua/AIScriptAPI_Navigation.h"
#include "scriptapi/lua/AIScriptAPI_Network.h"
#include "scriptapi/lua/AIScriptAPI_Object.h"
#include "scriptapi/lua/AIScriptAPI_PixelMap.h"
#include "scriptapi/lua/AIScriptAPI_Projector.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "scriptapi/lua/AIScriptAPI_Sensor.h"
#include "scriptapi/lua/AIScriptAPI_Server.h"
#include "scriptapi/lua/AIScriptAPI_Session.h"
#include "scriptapi/lua/AIScriptAPI_Sfx.h"
#include "scriptapi/lua/AIScriptAPI_Shape.h"
#include "scriptapi/lua/AIScriptAPI_Sound.h"
#include "scriptapi/lua/AIScriptAPI_String.h"
#include "scriptapi/lua/AIScriptAPI_System.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "scriptapi/lua/AIScriptAPI_User.h"
#include "scriptapi/lua/AIScriptAPI_Video.h"
#include "scriptapi/lua/AIScriptAPI_XML.h"

namespace Tovarin::EngineCore {

namespace {

// One line of the ordered list. Position carries meaning and the list is not sorted by name: cache
// stands after collider, for example, so putting the rows in alphabetical order would change the
// order the constructor adds them in.
struct PackageRow
{
    char const *pName;
    // Holding the getter and not a package reference means that filling the table runs no package
    // code. Where the getter keeps its package in a function-local static, as AIScriptAPI_AI does,
    // the package is built when the constructor first calls it.
    ScriptAPIPackage &(*pGetPackage)();
};

// The packages in their fixed order. The order is part of the engine's
// contract: the first is registered whole, and AI model dependencies are
// collected package by package in this order.
PackageRow const aPackageRows[AIScriptAPI::kPackageCount] = {
    {"ai", AIScriptAPI_AI::GetPackage},
    {"animation", AIScriptAPI_Animation::GetPackage},
    {"application", AIScriptAPI_Application::GetPackage},
    {"camera", AIScriptAPI_Camera::GetPackage},
    {"collider", AIScriptAPI_Collider::GetPackage},
    {"cache", AIScriptAPI_Cache::GetPackage},
    {"debug", AIScriptAPI_Debug::GetPackage},
    {"dynamics", AIScriptAPI_Dynamics::GetPackage},
    {"group", AIScriptAPI_Group::GetPackage},
    {"hashtable", AIScriptAPI_HashTable::GetPackage},
    {"hud", AIScriptAPI_HUD::GetPackage},
    {"input", AIScriptAPI_Input::GetPackage},
    {"light", AIScriptAPI_Light::GetPackage},
    {"log", AIScriptAPI_Log::GetPackage},
    {"math", AIScriptAPI_Math::GetPackage},
    {"mesh", AIScriptAPI_Mesh::GetPackage},
    {"microphone", AIScriptAPI_Microphone::GetPackage},
    {"music", AIScriptAPI_Music::GetPackage},
    {"navigation", AIScriptAPI_Navigation::GetPackage},
    {"network", AIScriptAPI_Network::GetPackage},
    {"object", AIScriptAPI_Object::GetPackage},
    {"pixelmap", AIScriptAPI_PixelMap::GetPackage},
    {"projector", AIScriptAPI_Projector::GetPackage},
    {"scene", AIScriptAPI_Scene::GetPackage},
    {"sensor", AIScriptAPI_Sensor::GetPackage},
    {"server", AIScriptAPI_Server::GetPackage},
    {"session", AIScriptAPI_Session::GetPackage},
    {"sfx", AIScriptAPI_Sfx::GetPackage},
    {"shape", AIScriptAPI_Shape::GetPackage},
    {"sound", AIScriptAPI_Sound::GetPackage},
    {"string", AIScriptAPI_String::GetPackage},
    {"system", AIScriptAPI_System::GetPackage},
    {"table", AIScriptAPI_Table::GetPackage},
    {"user", AIScriptAPI_User::GetPackage},
    {"video", AIScriptAPI_Video::GetPackage},
    {"xml", AIScriptAPI_XML::GetPackage},
};

} // namespace

// The table's size is fixed by kPackageCount, so the constant and the rows must change together.
// With a 37th row and the constant still 36 the table does not compile; with the constant raised
// to 37 and no new row, the last entry would be zero-filled and its null getter called here.
AIScriptAPI::AIScriptAPI()
{
    for (uint32_t row = 0; row < kPackageCount; ++row) {
        PackageRow const &entry = aPackageRows[row];
        // The getter yields a reference, so this is the address of the package itself and not of a
        // temporary; the package has to outlive any use made of the pointer.
        AddPackage(&entry.pGetPackage());
    }
}

} // namespace Tovarin::EngineCore
