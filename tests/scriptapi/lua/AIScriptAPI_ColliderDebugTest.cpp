/*
 * Runs Lua calls of the collider and debug script packages against live engine objects, then
 * checks both what the scripts record and what the engine holds afterwards. The collider tests put
 * two shapes in a scene, hand them to scripts through their own obj function, and read the
 * resulting ODE geometry back from the scene's dynamics manager. The debug tests first initialise
 * the kernel's graphics device, then compare script calls with the renderer's occlusion switch and
 * the device's frame statistics. Script runs within one test build on each other, so the order of
 * steps and table rows matters.
 */
#include "scene/SceneDynamicsTestSupport.h"
#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "renderer/Renderer.h"
#include "renderer/RendererOcclusionManager.h"
#include "scriptapi/lua/AIScriptAPI_Collider.h"
#include "scriptapi/lua/AIScriptAPI_Debug.h"

#include <ode/ode.h>

namespace AIScriptAPI_ColliderDebugTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using Tovarin::EngineCore::DynamicsTest::FakeMeshSource;

namespace {

// Shapes in a scene with real dynamics: object 0 is a square floor with a
// collider, object 1 a square without one; obj(i) names them.
class ColliderPackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Collider::GetPackage());
        ASSERT_NE(Memory::New(pScene, String("Colliders")), nullptr);
        // The mesh source has to be in place before the shapes are added, because collider
        // geometry is built from the meshes it supplies.
        pScene->GetDynamicsManager()->SetCollisionMeshSource(&oMeshes);
        AddShape(Object::kTypeShape | Object::kTypeCollider);
        AddShape(Object::kTypeShape);
    }

    void TearDown() override
    {
        aShapes.clear();
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the scene may never
        // have been created. Otherwise it is released before the base fixture undoes its own
        // setup.
        if (pScene != nullptr)
            pScene->Release();
        ObjectPackageFixture::TearDown();
    }

    void AddShape(uint32_t types)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(types, 0);
        object->Update(true);
        // The mesh is entered under the object's pointer before the object joins the scene, so
        // that it can be found when the static geometry is made.
        oMeshes.meshes[object] = {FakeMeshSource::Square(20.0f, 0.0f)};
        pScene->AddObject(object);
        // Drops the creator's reference. The raw pointer kept in aShapes stays usable only as long
        // as the scene holds the object, which is why TearDown clears the list first.
        object->Release();
        aShapes.push_back(object);
        // obj(i) hands out the fixture's objects: these stand in their
        // places, owned by the scene.
        aObjects.emplace_back(nullptr);
    }

    // A Lua C function has no this pointer, so the running fixture is reached through gFixture.
    // The argument must be 0 or 1, the indices of the two shapes added in SetUp; the returned 1
    // tells Lua that one result was pushed.
    static int ShapeHandle(lua_State *state)
    {
        auto *test = static_cast<ColliderPackageTest *>(gFixture);
        PushHandle(state, AIStack::eHandleObject, test->aShapes[size_t(lua_tonumber(state, 1))]);
        return 1;
    }

    // Whether every static geometry of the shape is switched on, and how
    // many it has.
    std::pair<bool, uint32_t> Geometry(size_t shape) const
    {
        ObjectColliderAttributes const *collider = aShapes[shape]->GetColliderAttributes();
        if (collider == nullptr)
            return {false, 0};
        SceneDynamicsManager const *manager = pScene->GetDynamicsManager();
        // Starts true, so a collider with no geometry at all gives {true, 0}. Callers therefore
        // look at the count as well as the flag.
        bool enabled = true;
        for (uint32_t i = 0; i < collider->GetSceneStaticGeomIDCount(); ++i) {
            auto const *geom = manager->GetObjectStaticGeom(collider->GetSceneStaticGeomIDAt(i));
            // An ID without a geometry counts as switched off, and the null test comes first so
            // that ODE is not asked about it.
            enabled = enabled && geom != nullptr && dGeomIsEnabled(geom->pGeom) != 0;
        }
        return {enabled, collider->GetSceneStaticGeomIDCount()};
    }

    Texts RunOnShapes(std::string const &code)
    {
        // Rebinds the global obj before the code runs, since the fixture's aObjects hold only null
        // placeholders here.
        lua_register(L, "obj", ShapeHandle);
        return Run(code);
    }

    Scene *pScene = nullptr;
    // The dynamics manager is given this member's address, so it must outlive the scene; the
    // release in TearDown comes before members are destroyed.
    FakeMeshSource oMeshes;
    std::vector<Object *> aShapes;
};

TEST_F(ColliderPackageTest, PackageListsItsEntries)
{
    ScriptAPIPackage &package = AIScriptAPI_Collider::GetPackage();
    EXPECT_STREQ(package.GetName(), "collider");
    EXPECT_STREQ(package.GetDescription(), "");
    // Stops the test on a wrong count, before the loop below reads entries by index.
    ASSERT_EQ(package.GetFunctionCount(), 6u);
    ExpectConstants(package, {});
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(4), &package);
    char const *names[] = {"create",
                           "destroy",
                           "setAlwaysDisabled",
                           "isAlwaysDisabled",
                           "setDisabledWhenObjectInactive",
                           "isDisabledWhenObjectInactive"};
    char const *parameters[] = {"hObject", "hObject", "hObject, bSet", "hObject", "hObject, bSet", "hObject"};
    char const *results[] = {"bOK", "", "", "bYes", "", "bYes"};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        EXPECT_STREQ(package.GetFunctionAt(i)->pParameters, parameters[i]);
        EXPECT_STREQ(package.GetFunctionAt(i)->pResults, results[i]);
    }
}

// Creating twice gives false and keeps the collider with its switches.
TEST_F(ColliderPackageTest, CreatingTwiceGivesFalseAndKeepsTheCollider)
{
    ObjectColliderAttributes const *existing = aShapes[0]->GetColliderAttributes();
    EXPECT_EQ(RunOnShapes("collider.setAlwaysDisabled(obj(0), true)\nrecord(collider.create(obj(0)))\n"
                          "record(collider.isAlwaysDisabled(obj(0)))"),
              (Texts{"false", "true"}));
    EXPECT_EQ(aShapes[0]->GetColliderAttributes(), existing);

    EXPECT_EQ(RunOnShapes("record(collider.isAlwaysDisabled(obj(1)))\nrecord(collider.create(obj(1)))\n"
                          "record(collider.create(obj(1)))"),
              (Texts{"false", "true", "false"}));
    EXPECT_NE(aShapes[1]->GetType() & Object::kTypeCollider, 0u);
    // The new collider's geometry is in the scene's dynamics at once.
    EXPECT_EQ(Geometry(1), std::make_pair(true, 1u));
    EXPECT_EQ(RunOnShapes("record(collider.create(nil), collider.create(user()))"), Texts{"false false"});

    RunOnShapes("collider.destroy(obj(1))\ncollider.destroy(obj(1))\ncollider.destroy(nil)");
    EXPECT_EQ(aShapes[1]->GetColliderAttributes(), nullptr);
    // With the collider gone the setter has nothing to store into, so both getters answer false
    // although true was just passed.
    EXPECT_EQ(
        RunOnShapes("collider.setAlwaysDisabled(obj(1), true)\nrecord(collider.isAlwaysDisabled(obj(1)),"
                    " collider.isDisabledWhenObjectInactive(obj(1)))"),
        Texts{"false false"});
}

// The switches reach the scene's static geometry: always disabled wins;
// otherwise an inactive object's geometry is off when the second switch is
// on.
TEST_F(ColliderPackageTest, SwitchesTurnTheSceneGeometryOnAndOff)
{
    // Geometry would report enabled for an empty collider, so the count is checked first to give
    // the later flags meaning.
    ASSERT_GT(Geometry(0).second, 0u);
    ASSERT_TRUE(Geometry(0).first);
    // bActive is the object's state before the code runs, bEnabled the geometry's state after it.
    // Switches carry over: row five clears the first switch, but the object is inactive and the
    // second is still on from row three, so the geometry stays off until row six.
    struct Step
    {
        char const *pCode;
        bool bActive;
        bool bEnabled;
    } const steps[] = {
        {"collider.setAlwaysDisabled(obj(0), true)", true, false},
        {"collider.setAlwaysDisabled(obj(0), false)", true, true},
        {"collider.setDisabledWhenObjectInactive(obj(0), true)", true, true},
        {"collider.setAlwaysDisabled(obj(0), true)", false, false},
        {"collider.setAlwaysDisabled(obj(0), false)", false, false},
        {"collider.setDisabledWhenObjectInactive(obj(0), false)", false, true},
    };
    for (Step const &s : steps) {
        // The activation callbacks run only on a change of state, after the flag is set, so rows
        // with the same state exercise the script switch alone.
        if (aShapes[0]->IsActive() != s.bActive) {
            aShapes[0]->SetActive(s.bActive);
            if (s.bActive)
                aShapes[0]->OnActivate();
            else
                aShapes[0]->OnDeactivate();
        }
        RunOnShapes(s.pCode);
        EXPECT_EQ(Geometry(0).first, s.bEnabled) << s.pCode;
    }
    EXPECT_EQ(RunOnShapes(
                  "record(collider.isAlwaysDisabled(obj(0)), collider.isDisabledWhenObjectInactive(obj(0)))"),
              Texts{"false false"});
}

// The kernel's device on OpenGL (Mesa), so that its main renderer exists.
class DebugPackageTest : public ObjectPackageFixture
{
protected:
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        SetPackage(AIScriptAPI_Debug::GetPackage());
        device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 16, 16, false, false, 0, false, nullptr, false, false, false, false));
        // The default render target is fetched only after Init has succeeded.
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    }

    GFXDevice *device = nullptr;
};

TEST_F(DebugPackageTest, PackageListsItsEntriesAndConstant)
{
    ScriptAPIPackage &package = AIScriptAPI_Debug::GetPackage();
    EXPECT_STREQ(package.GetName(), "debug");
    ASSERT_EQ(package.GetFunctionCount(), 18u);
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(6), &package);
    ExpectConstants(package, {{"kDisplayFilterOcclusionVolumes", 1}});
    EXPECT_STREQ(package.GetFunctionAt(0)->pParameters, "x1, y1, z1, x2, y2, z2, r, g, b, a");
    EXPECT_STREQ(package.GetFunctionAt(12)->pName, "getEstimatedShaderVariations");
    EXPECT_STREQ(package.GetFunctionAt(17)->pName, "setDisplayFilter");
    EXPECT_STREQ(package.GetFunctionAt(17)->pParameters, "kFilter, bEnable");
}

TEST_F(DebugPackageTest, TheDisplayFilterDrawsOcclusionVolumes)
{
    Renderer *renderer = pKernel->GetMainRenderer();
    ASSERT_NE(renderer, nullptr);
    RendererOcclusionManager const *occlusion = renderer->GetOcclusionManager();
    ASSERT_NE(occlusion, nullptr);
    // Each row starts from the state the last one left. Filter 2 leaves the drawing on, 1.9 is cut
    // to 1 and turns it off, and 257 is not wrapped to 1, or the drawing would come on. The string
    // '1' counts as a number, 'yes' as true, and a missing boolean as false.
    struct Step
    {
        char const *pCode;
        bool bDrawn;
    } const steps[] = {
        {"debug.setDisplayFilter(debug.kDisplayFilterOcclusionVolumes, true)", true},
        {"debug.setDisplayFilter(2, false)", true},
        {"debug.setDisplayFilter(1.9, false)", false},
        {"debug.setDisplayFilter(257, true)", false},
        {"debug.setDisplayFilter('1', 'yes')", true},
        {"debug.setDisplayFilter(1)", false},
    };
    for (Step const &s : steps) {
        Run(s.pCode);
        EXPECT_EQ(occlusion->IsDebugDrawEnabled(), s.bDrawn) << s.pCode;
    }
}

// Counters are unsigned: 2^31 and above stay positive.
TEST_F(DebugPackageTest, CountersBeyondTwoToTheThirtyOneStayPositive)
{
    GFXDevice::FrameStatistics &frame = device->GetFrameStatistics();
    // Read as a signed 32-bit value, 3000000000 would come out as -1294967296. The large counters
    // are also multiples of 256, which a single-precision float holds exactly in this range.
    frame.iDrawCalls = 3000000000u;
    frame.iTriangles = 2147483648u;
    frame.iVertices = 4294967040u;
    frame.iCompiledShaders = 7;
    frame.iLinkedShaders = 0x80000100u;
    frame.fShaderCompileTime = 0.25f;
    frame.fShaderLinkTime = 1.5f;
    // The script reads last-frame values, so the counters must be filled in before Swap ends the
    // frame.
    ASSERT_TRUE(device->Swap());
    EXPECT_EQ(
        RunForLine("record(debug.getLastFrameTotalDrawCalls(), debug.getLastFrameTotalTriangles(),"
                   " debug.getLastFrameTotalVertices(), debug.getLastFrameTotalCompiledShaders(),"
                   " debug.getLastFrameTotalLinkedShaders(), debug.getLastFrameTotalShaderCompileTime(),"
                   " debug.getLastFrameTotalShaderLinkTime())"),
        "3e+09 2.14748e+09 4.29497e+09 7 2.14748e+09 0.25 1.5");
    // Memory figures vary between runs, so they are read straight from the Lua stack and only
    // bounded: total memory lies at -2, graphics memory at -1 and may be zero.
    ASSERT_EQ(luaL_dostring(L, "return debug.getTotalMemoryUsed(), debug.getGraphicMemoryUsed()"), 0);
    EXPECT_GT(lua_tonumber(L, -2), 0.0);
    EXPECT_GE(lua_tonumber(L, -1), 0.0);
    lua_settop(L, 0);
}

TEST_F(DebugPackageTest, ShaderListsDumpsAndTheEmptyDrawLine)
{
    // select('#', ...) counts results, which tells a call returning nothing from one returning
    // nil.
    EXPECT_EQ(RunForLine("record(select('#', debug.drawLine(0, 0, 0, 1, 1, 1, 1, 0, 0, 1)))"), "0");
    EXPECT_EQ(
        RunForLine(
            "record(type(debug.getFailedToCompileShaderList()), type(debug.getCompiledShaderList()),"
            " type(debug.getEstimatedShaderVariations()), type(debug.getEstimatedShaderVariations(12)))"),
        "'string' 'string' 'string' 'string'");
    // A missing list and an empty one must both run through; no result is compared.
    Run("debug.compileShaderList()\ndebug.compileShaderList('')\ndebug.destroyAllShaders()");
    // The dumps are judged only by the growth in recorded lines, as their text depends on what is
    // loaded.
    size_t const before = Lines().size();
    Run("debug.dumpLoadedResources()\ndebug.dumpLoadedModels()");
    EXPECT_GT(Lines().size(), before);
}

} // namespace

}  // namespace AIScriptAPI_ColliderDebugTests
