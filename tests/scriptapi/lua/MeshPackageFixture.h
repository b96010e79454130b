#pragma once

#include "script/AIScriptTestSupport.h"

#include "files/ResourceFactory.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "scriptapi/lua/AIScriptAPI_Mesh.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::ScriptTest {

// A running game's AI stack whose Lua state sees the mesh package as the
// table "mesh". mh(i) is a handle on the test's mesh i, made by NewMesh;
// record(...) keeps what the script reports, one line a call.
class MeshPackageFixture : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gMeshTest = this;
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Mesh::GetPackage(), "mesh");
        lua_register(L, "record", Record);
        lua_register(L, "mh", MeshHandle);
    }

    void TearDown() override
    {
        for (GFXMesh *mesh : aMeshes)
            mesh->Release();
        aMeshes.clear();
        ScriptFixture::TearDown();
    }

    static int Record(lua_State *state)
    {
        gMeshTest->aRecorded.push_back(DescribeLuaArguments(state, "%.7g"));
        return 0;
    }
    static int MeshHandle(lua_State *state)
    {
        GFXMesh *mesh = gMeshTest->aMeshes[size_t(lua_tonumber(state, 1))];
        uint32_t const handle =
            AIStack::GetCurrentGameAIStack()->CreateTemporaryHandle(AIStack::eHandleMesh, mesh, false);
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
        return 1;
    }

    std::vector<std::string> Run(char const *code)
    {
        aRecorded.clear();
        EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        return aRecorded;
    }

    // A new empty mesh held by the test; its index for mh(i).
    size_t NewMesh()
    {
        auto *mesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        EXPECT_NE(mesh, nullptr);
        aMeshes.push_back(mesh);
        return aMeshes.size() - 1;
    }
    GFXMeshSubset *Subset(size_t mesh, uint32_t subset) const { return aMeshes[mesh]->GetSubsetAt(subset); }

    // Lua: quad(h, s) fills subset s of mesh h with a square of side 2
    // facing +z (four vertices, normals (0, 0, 2), texture coordinates
    // spanning 0 to 1) drawn by six indices.
    static constexpr char const *kQuadScript = R"(
        function quad(h, s)
            mesh.createSubsetVertexBuffer(h, s, 4)
            mesh.createSubsetIndexBuffer(h, s, 0, 6)
            mesh.lockSubsetVertexBuffer(h, s, mesh.kLockModeWrite)
            local c = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}
            for i = 1, 4 do
                mesh.setSubsetVertexPosition(h, s, i - 1, c[i][1], c[i][2], 0)
                mesh.setSubsetVertexNormal(h, s, i - 1, 0, 0, 2)
                mesh.setSubsetVertexTexCoord(h, s, i - 1, 0, (c[i][1] + 1) / 2, (c[i][2] + 1) / 2)
            end
            mesh.unlockSubsetVertexBuffer(h, s)
            mesh.lockSubsetIndexBuffer(h, s, 0, mesh.kLockModeWrite)
            for i, v in ipairs({0, 1, 2, 0, 2, 3}) do
                mesh.setSubsetIndexValue(h, s, 0, i - 1, v)
            end
            mesh.unlockSubsetIndexBuffer(h, s, 0)
        end
    )";

    static inline MeshPackageFixture *gMeshTest = nullptr;
    lua_State *L = nullptr;
    std::vector<GFXMesh *> aMeshes;
    std::vector<std::string> aRecorded;
};

} // namespace Tovarin::EngineCore::ScriptTest
