#pragma once

#include "script/AIScriptTestSupport.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scriptapi/lua/AIScriptAPI_Light.h"
#include "scriptapi/lua/AIScriptAPI_PixelMap.h"
#include "scriptapi/lua/AIScriptAPI_Projector.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

// A running game's AI stack whose Lua state sees the light, projector and
// pixel map packages, on the kernel's OpenGL device (Mesa). In Lua, obj(i)
// is a handle on the test's object i, map(i) one on its pixel map i, and
// record(...) keeps what the code reports, one line a call.
class RenderPackageFixture : public ScriptFixture
{
protected:
    static constexpr uint16_t kFrameWidth = 96;
    static constexpr uint16_t kFrameHeight = 64;

    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        pDevice = pKernel->GetGFXDevice();
        ASSERT_TRUE(pDevice->Init(0, 0, kFrameWidth, kFrameHeight, false, false, 0, false, nullptr, false,
                                  false, false, false));
        ASSERT_EQ(pDevice->GetDriver(), GFXDevice::kDriverOpenGL);
        pKernel->SetMainRenderTarget(pDevice->GetDefaultRenderTarget());
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Light::GetPackage(), "light");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Projector::GetPackage(), "projector");
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_PixelMap::GetPackage(), "pixelmap");
        lua_register(L, "record", Record);
        lua_register(L, "obj", ObjectHandle);
        lua_register(L, "map", MapHandle);
    }

    void TearDown() override
    {
        for (Object *object : aObjects)
            object->Release();
        for (GFXPixelMap *map : aMaps)
            map->Release();
        ScriptFixture::TearDown();
    }

    static int Record(lua_State *state)
    {
        gTest->aRecorded.push_back(DescribeLuaArguments(state, "%.8g"));
        return 0;
    }
    static int Handle(lua_State *state, uint32_t kind, void *target)
    {
        uint32_t const handle = AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(kind, target, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }
    static int ObjectHandle(lua_State *state)
    {
        return Handle(state, AIStack::eHandleObject, gTest->aObjects[size_t(lua_tonumber(state, 1))]);
    }
    static int MapHandle(lua_State *state)
    {
        return Handle(state, AIStack::eHandlePixelMap, gTest->aMaps[size_t(lua_tonumber(state, 1))]);
    }

    std::vector<std::string> Run(char const *code)
    {
        aRecorded.clear();
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        return aRecorded;
    }

    // An object of the kinds (Object::kType...), owned by the test; its
    // index in the test's object list.
    size_t AddObject(uint32_t kinds)
    {
        aObjects.push_back(ObjectFactory::CreateObjectInCurrentFactory(kinds, 0));
        return aObjects.size() - 1;
    }

    // A pixel map of the size, owned by the test, its pixels cleared.
    size_t AddMap(uint16_t width, uint16_t height)
    {
        auto *map = static_cast<GFXPixelMap *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypePixelMap));
        EXPECT_NE(map, nullptr);
        EXPECT_TRUE(map->Resize(width, height));
        aMaps.push_back(map);
        return aMaps.size() - 1;
    }

    // The folder of a resource type's files under the work path (in a
    // pack's folder when one is named, e.g. "Gallery/"), made.
    std::string ResourceFolder(Resource::Type type, std::string const &pack = "")
    {
        ResourceFactory *factory = pKernel->GetResourceFactory();
        std::string folder = sWorkPath + pack + factory->GetRootDirectory().GetBuffer() +
                             factory->GetDirectory(type).GetBuffer();
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Writes a pixel map file of that size and name, which the resource
    // factory then loads by name (by "<pack>/<name>" for a pack's).
    void PutPixelMapFile(char const *name, uint16_t width, uint16_t height, std::string const &pack = "")
    {
        size_t const index = AddMap(width, height);
        std::string const path =
            ResourceFolder(Resource::kTypePixelMap, pack) + name + "." +
            pKernel->GetResourceFactory()->GetExtension(Resource::kTypePixelMap, 0).GetBuffer();
        EXPECT_TRUE(aMaps[index]->Save(String(path.c_str()))) << path;
    }

    static inline RenderPackageFixture *gTest = nullptr;
    lua_State *L = nullptr;
    GFXDevice *pDevice = nullptr;
    std::vector<Object *> aObjects;
    std::vector<GFXPixelMap *> aMaps;
    std::vector<std::string> aRecorded;
};

} // namespace Tovarin::EngineCore::ScriptTest
