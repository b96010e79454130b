#pragma once

#include "tests/scriptapi/lua/MeshPackageFixture.h"

#include "object/ObjectFactory.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Shape.h"

namespace Tovarin::EngineCore::ScriptTest {

// The mesh package's fixture with the shape package as the table "shape"
// as well; obj(i) is a handle on the test's object i, made by NewObject.
class ShapePackageFixture : public MeshPackageFixture
{
protected:
    void SetUp() override
    {
        MeshPackageFixture::SetUp();
        gShapeTest = this;
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Shape::GetPackage(), "shape");
        lua_register(L, "obj", ObjectHandle);
    }

    void TearDown() override
    {
        for (Object *object : aOwnObjects)
            object->Release();
        aOwnObjects.clear();
        aObjects.clear();
        MeshPackageFixture::TearDown();
    }

    static int ObjectHandle(lua_State *state)
    {
        Object *object = gShapeTest->aObjects[size_t(lua_tonumber(state, 1))];
        uint32_t const handle =
            AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleObject, object, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }

    // An object of the given kinds held by the test, in no scene; its index
    // for obj(i).
    size_t NewObject(uint32_t kinds)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        EXPECT_NE(object, nullptr);
        aOwnObjects.push_back(object);
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    // An object that another owner (a scene) keeps; its index for obj(i).
    size_t AddObject(Object *object)
    {
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }

    static inline ShapePackageFixture *gShapeTest = nullptr;
    std::vector<Object *> aObjects;
    std::vector<Object *> aOwnObjects;
};

} // namespace Tovarin::EngineCore::ScriptTest
