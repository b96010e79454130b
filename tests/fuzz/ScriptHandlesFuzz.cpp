// Sequences of script calls that make, replace, remove and use what script
// handles name: meshes of shapes and cameras and meshes found by name, the
// tables, hash tables and XML objects of AI variables (of objects and of
// the user) around the removal of their models, the elements and
// attributes of documents held by tables, hash tables and variables around
// every release of their holders, tables, hash tables and element chains
// nested tens of thousands of levels deep, one cheap call a level, then
// copied, searched, written and let go, pixel maps of HUD
// components and found by name, and resources named for another kind. The
// input chooses the calls, their face (Lua or native) and their arguments;
// its form is described in ScriptHandlesCalls.h. The calls run as one
// handler call of an AI instance, as a game's script runs; every call must
// return without touching freed memory.
#include "FuzzSupport.h"
#include "ScriptHandlesCalls.h"
#include "files/ResourceFactory.h"
#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/native/AINativeAPI.h"
#include "tests/LuaNativeCall.h"

#include <lua5.1/lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace ScriptHandlesCalls;
using FuzzSupport::Input;

namespace {

// The factory's registration of a named resource, which only its friends
// and subclasses reach.
struct ScriptHandlesFactory : ResourceFactory
{
    static Resource *CreateNamed(Resource::Type type, char const *name)
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        return (factory->*&ScriptHandlesFactory::CreatePersistantResource)(type, String(name), String(),
                                                                           true);
    }
};

// What lives across inputs: the kernel, the game and its current user, the
// AI stack with the packages as Lua globals, the model whose variables are
// reached, the runner whose handler runs each input, and the temporary
// resources named "@0" to "@5".
struct ScriptHandlesWorld
{
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    AIModel *pKeeper = nullptr;
    AIModel *pRunner = nullptr;
    AIInstance *pRunnerInstance = nullptr;
    std::vector<std::string> aTemporaryNames;
    std::vector<Resource *> aTemporaries;
    std::string sWork;
    KVRX::AICallback aNative[kCallCount] = {};
    // The objects of the input running now: shape, camera, AI object.
    Object *aObjects[3] = {};
};

ScriptHandlesWorld &World()
{
    static ScriptHandlesWorld world;
    return world;
}

void AddKeeperVariables(AIModel *model)
{
    auto add = [model](char const *name, AIVariable::Type type) -> AIVariable & {
        model->AddVariable(String(name));
        AIVariable &value = model->GetVariable(String(name))->GetInitialValue();
        value.SetType(type);
        return value;
    };
    AIVariable number;
    number.SetNumberValue(1.0f);
    add("tList", AIVariable::eTypeTable).GetTableValue()->Add(number);
    add("hMap", AIVariable::eTypeHashTable).GetHashTableValue()->Add(String("k"), number);
    add("xDoc", AIVariable::eTypeXMLObject);
}

void RegisterPackages(lua_State *state)
{
    ScriptAPI *api = Kernel::GetInstance()->GetAIScriptAPI();
    for (uint32_t p = 0; p < api->GetPackageCount(); ++p) {
        ScriptAPIPackage *package = api->GetPackageAt(p);
        if (package == nullptr || package->GetName() == nullptr)
            continue;
        lua_newtable(state);
        for (uint32_t i = 0; i < package->GetFunctionCount(); ++i) {
            ScriptAPIFunction const *function = package->GetFunctionAt(i);
            if (function->pName == nullptr || function->pFunction == nullptr)
                continue;
            lua_pushcfunction(state, function->pFunction);
            lua_setfield(state, -2, function->pName);
        }
        lua_setglobal(state, package->GetName());
    }
}

void FindNativeCallbacks()
{
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &function = AINativeAPI::GetFunctionAt(i);
        size_t const call = FindCall(function.pPackage, function.pName);
        if (call < kCallCount)
            World().aNative[call] = function.pEngineCallback;
    }
}

// Lua: obj(i) is a handle on the input's object i.
int ScriptHandlesObject(lua_State *state)
{
    Object *object = World().aObjects[size_t(lua_tonumber(state, 1)) % 3];
    uint32_t const handle = World().pStack->CreateTemporaryHandle(AIStack::eHandleObject, object, false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

// Lua: me() is a handle on the current user.
int ScriptHandlesUser(lua_State *state)
{
    uint32_t const handle =
        World().pStack->CreateTemporaryHandle(AIStack::eHandleUser, World().pGame->GetCurrentPlayer(), false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    return 1;
}

// Lua: nat(call, ...) calls the native callback of the call with the Lua
// arguments as records and gives its first result.
int ScriptHandlesNative(lua_State *state)
{
    size_t const call = size_t(lua_tonumber(state, 1));
    KVRX::AICallback callback = call < kCallCount ? World().aNative[call] : nullptr;
    if (callback == nullptr)
        return 0;
    std::vector<KVRX::AIVariable> const arguments = TestSupport::ReadNativeArguments(state, 2);
    int const count = int(arguments.size());
    KVRX::AIVariable results[16];
    int const made = callback(count, arguments.empty() ? nullptr : arguments.data(), results);
    FUZZ_CHECK(made >= 0 && made <= 16);
    if (made == 0)
        return 0;
    TestSupport::PushNativeResult(state, results[0]);
    return 1;
}

// Lua: drop() lets the input's pixel map "Pix" go to the component that
// shows it, the only holder from then on.
int ScriptHandlesDropPixelMap(lua_State *)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *pixelMap = factory->GetResource(Resource::kTypePixelMap, String("Pix"), String(), true);
    if (pixelMap != nullptr) {
        // The lookup's reference and the one taken when the map was made.
        pixelMap->Release();
        pixelMap->Release();
    }
    return 0;
}

// An input stops making calls once the engine holds this much memory: a
// copy of a value into itself doubles it, and nested values make each copy
// large, so a few calls could otherwise outgrow the fuzzer's memory limit.
constexpr uint32_t kMaxHeldBytes = 384u << 20;

// Lua: full() is true once the engine holds more than kMaxHeldBytes.
int ScriptHandlesFull(lua_State *state)
{
    lua_pushboolean(state, Memory::GetAllocSize() > kMaxHeldBytes ? 1 : 0);
    return 1;
}

// The text of an element indents each level by one more tab down to the
// depth the reader accepts (deeper elements are written without layout):
// xml.toString runs only on elements whose text, counted here with a tab
// for every level, stays below this size (a bound on the harness's time,
// not on the engine).
constexpr uint64_t kMaxWrittenBytes = 16u << 20;

// Lua: printable(h) is true when h names an element whose text is at most
// kMaxWrittenBytes, or no element at all (the call then has nothing to
// write). Counted with a work list of its own: the element may be nested
// deeper than the call stack allows a recursion to go.
int ScriptHandlesPrintable(lua_State *state)
{
    auto const *element =
        static_cast<XMLNode const *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleXMLElement));
    uint64_t bytes = 0;
    std::vector<std::pair<XMLNode const *, uint64_t>> work;
    if (element != nullptr)
        work.emplace_back(element, 0);
    while (!work.empty() && bytes <= kMaxWrittenBytes) {
        auto const [node, depth] = work.back();
        work.pop_back();
        // Its indent, its name twice, its value and the tag marks; the
        // attributes' names and values.
        bytes += depth + 2 * node->GetName().GetLength() + node->GetValue().GetLength() + 8;
        for (uint32_t i = 0; i < node->GetAttrCount(); ++i)
            bytes += node->GetAttr(i)->GetName().GetLength() + node->GetAttr(i)->GetValue().GetLength() + 4;
        for (uint32_t i = 0; i < node->GetChildCount(); ++i)
            work.emplace_back(node->GetChild(i), depth + 1);
    }
    lua_pushboolean(state, bytes <= kMaxWrittenBytes ? 1 : 0);
    return 1;
}

// The calls of the package "deep" (see ScriptHandlesCalls.h), in Lua over
// the packages' Lua functions or, for the native face, over nat(). Each
// call takes its steps from what is left of the input's kMaxDeepLevels,
// and stops where a step gives no handle (the container refused the new
// level, or the handle named none).
std::string DeepCallsCode()
{
    auto native = [](char const *package, char const *function) {
        size_t const call = FindCall(package, function);
        FUZZ_CHECK(call < kCallCount && World().aNative[call] != nullptr);
        return "function(...) return nat(" + std::to_string(call) + ", ...) end";
    };
    return "deep = {}\n"
           "local left = 0\n"
           "function deep_start(levels) left = levels end\n"
           "local function take(n) if n > left then n = left end left = left - n return n end\n"
           "local faces = {\n"
           "  [false] = { tnew = table.newInstance, tadd = table.add, tlast = table.getLast,\n"
           "    hnew = hashtable.newInstance, hadd = hashtable.add, hget = hashtable.get,\n"
           "    xappend = xml.appendElementChild },\n"
           "  [true] = { tnew = " +
           native("table", "newInstance") + ", tadd = " + native("table", "add") +
           ", tlast = " + native("table", "getLast") + ",\n    hnew = " + native("hashtable", "newInstance") +
           ", hadd = " + native("hashtable", "add") + ", hget = " + native("hashtable", "get") +
           ",\n    xappend = " + native("xml", "appendElementChild") +
           " } }\n"
           "function deep.tables(native, t, n)\n"
           "  local f = faces[native] local e = f.tnew()\n"
           "  for i = 1, take(n) do f.tadd(t, e) t = f.tlast(t) if t == nil then break end end\n"
           "  return t\n"
           "end\n"
           "function deep.hashtables(native, h, n)\n"
           "  local f = faces[native] local e = f.hnew()\n"
           "  for i = 1, take(n) do f.hadd(h, 'k', e) h = f.hget(h, 'k') if h == nil then break end end\n"
           "  return h\n"
           "end\n"
           "function deep.mixed(native, h, n)\n"
           "  local f = faces[native] local et = f.tnew() local eh = f.hnew()\n"
           "  for i = 1, take(n), 2 do\n"
           "    f.hadd(h, 'k', et) local t = f.hget(h, 'k') if t == nil then return nil end\n"
           "    f.tadd(t, eh) h = f.tlast(t) if h == nil then return nil end\n"
           "  end\n"
           "  return h\n"
           "end\n"
           "function deep.elements(native, x, n)\n"
           "  local f = faces[native]\n"
           "  for i = 1, take(n) do x = f.xappend(x, 'e', '') if x == nil then break end end\n"
           "  return x\n"
           "end\n";
}

// At the end of the run everything the world holds goes, as a player that
// quits lets it go.
void EndWorld()
{
    ScriptHandlesWorld &world = World();
    for (Resource *resource : world.aTemporaries)
        resource->Release();
    world.aTemporaries.clear();
    delete world.pRunnerInstance;
    if (world.pRunner != nullptr)
        world.pRunner->Release();
    if (world.pKeeper != nullptr)
        world.pKeeper->Release();
    delete world.pStack;
    Kernel *kernel = Kernel::GetInstance();
    kernel->SetCurrentGame(nullptr);
    if (world.pGame != nullptr)
        world.pGame->Release();
    kernel->GetGFXDevice()->Shutdown();
    kernel->SetWorkPath(String());
    kernel->Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(world.sWork, ignored);
}

bool MakeWorld()
{
    ScriptHandlesWorld &world = World();
    // The files of this harness (the models and scripts it saves and loads
    // again) are real files: no input is served in their place.
    FuzzSupport::MemoryFiles::Serve("/no input is served here/", nullptr, 0);
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->Init(Kernel::kModeRuntime))
        return false;
    // Pixel maps keep a texture: the device without a driver gives them one.
    if (!kernel->GetGFXDevice()->Init(0, 0, 64, 64, false, false, 0, false, nullptr, true, false, false,
                                      true))
        return false;
    char pattern[] = "/tmp/vantile_fuzz_handles_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    std::string const work = std::string(pattern) + "/";
    world.sWork = work;
    std::atexit(EndWorld);
    kernel->SetWorkPath(String(work.c_str()));
    world.pGame = kernel->GetGameFactory()->CreateEmptyGame();
    if (world.pGame == nullptr || !world.pGame->Run())
        return false;
    kernel->SetCurrentGame(world.pGame);
    if (world.pGame->GetCurrentPlayer() == nullptr)
        return false;
    world.pStack = new AIStack(world.pGame);
    world.pStack->LoadScriptAPI(kernel->GetAIScriptAPI());
    lua_State *state = world.pStack->GetLuaState();
    RegisterPackages(state);
    lua_register(state, "obj", ScriptHandlesObject);
    lua_register(state, "me", ScriptHandlesUser);
    lua_register(state, "nat", ScriptHandlesNative);
    lua_register(state, "drop", ScriptHandlesDropPixelMap);
    lua_register(state, "full", ScriptHandlesFull);
    lua_register(state, "printable", ScriptHandlesPrintable);
    FindNativeCallbacks();
    if (luaL_dostring(state, DeepCallsCode().c_str()) != 0)
        return false;

    // The model addAIModel finds on disk, and whose variables the calls use.
    if (!AIModel::Create(&world.pKeeper))
        return false;
    world.pKeeper->SetName(String("Keeper"));
    AddKeeperVariables(world.pKeeper);
    std::filesystem::create_directories(work + "Resources/AIModels");
    if (!world.pKeeper->Save(""))
        return false;

    if (!AIModel::Create(&world.pRunner))
        return false;
    world.pRunner->SetName(String("Runner"));
    world.pRunner->AddHandler(String("onRun"), String(), true, String(), String("fuzz_run()"));
    world.pRunnerInstance = new AIInstance();
    world.pRunnerInstance->SetModel(world.pRunner);

    ResourceFactory *factory = kernel->GetResourceFactory();
    for (Resource::Type type :
         {Resource::kTypeTexture, Resource::kTypeTexture, Resource::kTypeMesh, Resource::kTypePixelMap,
          Resource::kTypeSoundBank, Resource::kTypeXMLTemplate}) {
        Resource *resource = factory->CreateTemporaryResource(type);
        if (resource == nullptr)
            return false;
        world.aTemporaries.push_back(resource);
        world.aTemporaryNames.push_back(resource->GetName().GetBuffer());
    }
    return true;
}

// The input's own objects and the user's model, pixel map and component.
void StartInput()
{
    ScriptHandlesWorld &world = World();
    world.aObjects[0] = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
    world.aObjects[1] = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    world.aObjects[2] = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    for (Object *object : world.aObjects)
        FUZZ_CHECK(object != nullptr);
    FUZZ_CHECK(world.aObjects[2]->CreateAIController());
    world.aObjects[2]->GetAIController()->AddAIInstance(world.pKeeper);
    AIController *user = world.pGame->GetCurrentPlayer()->GetAIController();
    FUZZ_CHECK(user != nullptr);
    user->AddAIInstance(world.pKeeper);
    auto *pixelMap =
        static_cast<GFXPixelMap *>(ScriptHandlesFactory::CreateNamed(Resource::kTypePixelMap, "Pix"));
    FUZZ_CHECK(pixelMap != nullptr);
    FUZZ_CHECK(pixelMap->Resize(8, 4));
}

void EndInput()
{
    ScriptHandlesWorld &world = World();
    world.pGame->GetCurrentPlayer()->GetHUDTree()->Reset();
    world.pGame->GetCurrentPlayer()->GetAIController()->RemoveAllAIInstances();
    for (Object *&object : world.aObjects) {
        object->Release();
        object = nullptr;
    }
    // The components held the last references on the input's pixel map.
    FUZZ_CHECK(!Kernel::GetInstance()->GetResourceFactory()->IsResourceLoaded(Resource::kTypePixelMap,
                                                                              String("Pix")));
}

void AppendNumber(std::string &code, uint8_t byte)
{
    if (byte < 200)
        code += std::to_string(byte % 16);
    else
        code += kSpecialNumbers[byte % kSpecialNumberCount];
}

void AppendText(std::string &code, uint8_t byte)
{
    char const *text = kTexts[byte % kTextCount];
    std::string value = text;
    if (text[0] == '@')
        value = World().aTemporaryNames[size_t(text[1] - '0')];
    code += "'" + value + "'";
}

void AppendArgument(std::string &code, char kind, uint8_t byte)
{
    char slot[16];
    switch (kind) {
    case 'o':
        code += byte % 4 == 3 ? "nil" : "obj(" + std::to_string(byte % 4) + ")";
        break;
    case 'u':
        code += byte % 2 == 0 ? "me()" : "nil";
        break;
    case 'h':
        std::snprintf(slot, sizeof(slot), "s[%zu]", size_t(byte % kSlotCount));
        code += slot;
        break;
    case 'n':
        AppendNumber(code, byte);
        break;
    case 'b':
        code += (byte & 1) != 0 ? "true" : "false";
        break;
    case 'r':
        code += std::to_string(DeepRepeatCount(byte));
        break;
    default:
        AppendText(code, byte);
        break;
    }
}

// The input as the body of fuzz_run: one protected call a line, so that a
// call a script could not make (a Lua error) leaves the others to run, and
// none once the engine holds more than kMaxHeldBytes. The calls of the
// package "deep" pass their face as their first argument.
std::string ScriptHandlesCode(Input &input)
{
    std::string code = "function fuzz_run()\n"
                       "deep_start(" +
                       std::to_string(kMaxDeepLevels) +
                       ")\n"
                       "local s = {}\n"
                       "s[0] = hud.newComponent(me(), 14, 'P') hud.setPixelMap(s[0], 'Pix') drop()\n";
    size_t const toString = FindCall("xml", "toString");
    for (size_t n = 0; n < kMaxCalls && input.Size() > 0; ++n) {
        uint8_t const choice = input.TakeByte();
        size_t const index = (choice % kNativeFace) % kCallCount;
        Call const &call = kCalls[index];
        bool const native = choice >= kNativeFace;
        bool const deep = std::strcmp(call.pPackage, "deep") == 0;
        char line[96];
        std::snprintf(line, sizeof(line),
                      "if not full() then pcall(function() s[%zu] = ", size_t(input.TakeByte() % kSlotCount));
        code += line;
        std::vector<std::string> arguments;
        for (char const *kind = call.pArguments; *kind != '\0'; ++kind) {
            arguments.emplace_back();
            AppendArgument(arguments.back(), *kind, input.TakeByte());
        }
        if (index == toString)
            code += "printable(" + arguments[0] + ") and ";
        if (deep)
            code += std::string("deep.") + call.pFunction + (native ? "(true" : "(false");
        else if (native)
            code += "nat(" + std::to_string(index);
        else
            code += std::string(call.pPackage) + "." + call.pFunction + "(";
        for (size_t i = 0; i < arguments.size(); ++i)
            code += (native || deep || i > 0 ? ", " : "") + arguments[i];
        code += ") end) end\n";
    }
    code += "end\n";
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::QuietLogs();
    // The game is made once, at the first input.
    static bool const made = MakeWorld();
    if (!made) {
        std::fprintf(stderr, "ScriptHandlesFuzz: the game could not be set up\n");
        std::abort();
    }
    Input input(data, size);
    std::string const code = ScriptHandlesCode(input);
    lua_State *state = World().pStack->GetLuaState();
    if (std::getenv("VANTILE_FUZZ_LOGS") != nullptr)
        std::fprintf(stderr, "%s", code.c_str());
    FUZZ_CHECK(luaL_dostring(state, code.c_str()) == 0);
    StartInput();
    World().pRunnerInstance->CallHandler("onRun", 0, nullptr);
    EndInput();
    lua_settop(state, 0);
    return 0;
}
