#include "scriptapi/lua/AIScriptAPI.h"

#include "scriptapi/lua/AIScriptAPI_AI.h"
#include "scriptapi/lua/AIScriptAPI_Application.h"
#include "scriptapi/lua/AIScriptAPI_Dynamics.h"
#include "scriptapi/lua/AIScriptAPI_Group.h"
#include "scriptapi/lua/AIScriptAPI_HUD.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/AIScriptAPI_Log.h"
#include "scriptapi/lua/AIScriptAPI_Mesh.h"
#include "scriptapi/lua/AIScriptAPI_Shape.h"

#include <new>

namespace Tovarin::EngineCore {

namespace {

struct PackageRow
{
    char const *pName;
    ScriptAPIPackage &(*pGetPackage)();
};

// The packages in their fixed order. The order is part of the engine's
// contract: the first is registered whole, and AI model dependencies are
// collected package by package in this order.
PackageRow const aPackageRows[AIScriptAPI::kPackageCount] = {
    {"ai", AIScriptAPI_AI::GetPackage},
    {"animation", nullptr},
    {"application", AIScriptAPI_Application::GetPackage},
    {"camera", nullptr},
    {"collider", nullptr},
    {"cache", nullptr},
    {"debug", nullptr},
    {"dynamics", AIScriptAPI_Dynamics::GetPackage},
    {"group", AIScriptAPI_Group::GetPackage},
    {"hashtable", AIScriptAPI_HashTable::GetPackage},
    {"hud", AIScriptAPI_HUD::GetPackage},
    {"input", nullptr},
    {"light", nullptr},
    {"log", AIScriptAPI_Log::GetPackage},
    {"math", nullptr},
    {"mesh", AIScriptAPI_Mesh::GetPackage},
    {"microphone", nullptr},
    {"music", nullptr},
    {"navigation", nullptr},
    {"network", nullptr},
    {"object", nullptr},
    {"pixelmap", nullptr},
    {"projector", nullptr},
    {"scene", nullptr},
    {"sensor", nullptr},
    {"server", nullptr},
    {"session", nullptr},
    {"sfx", nullptr},
    {"shape", AIScriptAPI_Shape::GetPackage},
    {"sound", nullptr},
    {"string", nullptr},
    {"system", nullptr},
    {"table", nullptr},
    {"user", nullptr},
    {"video", nullptr},
    {"xml", nullptr},
};

// Named, empty packages for the rows not built yet.
ScriptAPIPackage &GetEmptyPackage(uint32_t row)
{
    static ScriptAPIPackage *aEmpty[AIScriptAPI::kPackageCount] = {};
    alignas(
        ScriptAPIPackage) static unsigned char aStorage[AIScriptAPI::kPackageCount][sizeof(ScriptAPIPackage)];
    if (aEmpty[row] == nullptr)
        aEmpty[row] = new (aStorage[row]) ScriptAPIPackage(aPackageRows[row].pName, "");
    return *aEmpty[row];
}

} // namespace

AIScriptAPI::AIScriptAPI()
{
    for (uint32_t row = 0; row < kPackageCount; ++row) {
        PackageRow const &entry = aPackageRows[row];
        AddPackage(entry.pGetPackage != nullptr ? &entry.pGetPackage() : &GetEmptyPackage(row));
    }
}

} // namespace Tovarin::EngineCore
