#include "tests/scriptapi/lua/ShapePackageFixture.h"
#include "tests/scriptapi/ShapeTestSupport.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace AIScriptAPI_ShapeMeshGLTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

constexpr uint16_t kMeshDrawWidth = 96;
constexpr uint16_t kMeshDrawHeight = 64;
constexpr uint32_t kMeshDrawBackground = 0x203040FFu;
constexpr uint32_t kMeshDrawRed = 0xFF0000FFu;

bool MeshDrawNear(uint32_t a, uint32_t b)
{
    for (int shift = 8; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

// The shape and mesh packages on the kernel's OpenGL device (Mesa): a
// scene with a camera at (0, 0, 9) looking down -z, whose shapes scripts
// give runtime meshes; frames are drawn and read back pixel by pixel.
class ShapeMeshGL : public ShapePackageFixture
{
protected:
    void SetUp() override
    {
        ShapePackageFixture::SetUp();
        device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kMeshDrawWidth, kMeshDrawHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        renderer = pKernel->GetMainRenderer();
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(Memory::New(scene, String("Meshes")), nullptr);
        scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kMeshDrawBackground));
        scene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = scene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0, 0, 9), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        // Unlit and glowing red; a subset drawn with vertex colours takes
        // its colour from them instead.
        material = static_cast<GFXMaterial *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(material, nullptr);
        material->SetEmissive(GFXColor().SetR8G8B8A8(kMeshDrawRed));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDynLightingReceiver(false);
        material->SetPreLightingReceiver(true);
        material->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
    }
    void TearDown() override
    {
        if (material != nullptr)
            material->Release();
        if (scene != nullptr)
            scene->Release();
        ShapePackageFixture::TearDown();
    }

    // A visible shape of the scene at a point, without a mesh; its index
    // for obj(i).
    size_t AddShape(Vector3 const &at)
    {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        return AddObject(object);
    }
    void WearMaterial(size_t i)
    {
        aObjects[i]->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    }

    void Draw()
    {
        ASSERT_TRUE(renderer->Draw(scene, true));
        oProbe.Capture(device);
    }
    // The pixel where a point of the world lands in the last frame.
    uint32_t PixelAt(Vector3 const &p)
    {
        return oProbe.PixelAt(pKernel->GetMainRenderTarget(), p, kMeshDrawWidth, kMeshDrawHeight);
    }
    // The square of side 2 around `centre` is drawn in `inside`: its centre
    // and points 0.2 in from its corners; points 0.2 out from its edges
    // show the background.
    void ExpectSquare(Vector3 const &centre, uint32_t inside)
    {
        for (Vector3 const &d : {Vector3(0, 0, 0), Vector3(-0.8f, -0.8f, 0), Vector3(0.8f, -0.8f, 0),
                                 Vector3(0.8f, 0.8f, 0), Vector3(-0.8f, 0.8f, 0)}) {
            uint32_t const pixel = PixelAt(centre + d);
            EXPECT_TRUE(MeshDrawNear(pixel, inside))
                << std::hex << pixel << " inside at " << d.x << ", " << d.y;
        }
        for (Vector3 const &d :
             {Vector3(-1.2f, 0, 0), Vector3(1.2f, 0, 0), Vector3(0, 1.2f, 0), Vector3(0, -1.2f, 0)}) {
            uint32_t const pixel = PixelAt(centre + d);
            EXPECT_EQ(pixel, kMeshDrawBackground)
                << std::hex << pixel << " outside at " << d.x << ", " << d.y;
        }
    }

    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    Scene *scene = nullptr;
    GFXMaterial *material = nullptr;
    DeviceTest::DrawnFrameProbe oProbe;
};

} // namespace

// A script gives a shape a runtime mesh, fills one subset with four
// vertices and six indices, unlocks, and the square is drawn where its
// corners project; a vertex moved through the mesh package moves the drawn
// square's corner.
TEST_F(ShapeMeshGL, ARuntimeMeshFilledByAScriptIsDrawn)
{
    size_t const left = AddShape(Vector3(-1.5f, 0, 0));
    Run((std::string(kQuadScript) + R"(
        local h = shape.createRuntimeMesh(obj(0), false)
        mesh.addSubset(h)
        quad(h, 0)
        mesh.updateBoundingVolumes(h)
        record(shape.getMeshTriangleCount(obj(0)), shape.getMeshVertexCount(obj(0)))
    )")
            .c_str());
    EXPECT_EQ(aRecorded, std::vector<std::string>({"2 4"}));
    WearMaterial(left);
    Draw();
    ExpectSquare(Vector3(-1.5f, 0, 0), kMeshDrawRed);

    // Corner 2, (1, 1), pulled in to (0, 0): the square's upper right
    // quarter is left empty, its lower left still drawn.
    Run(R"(
        local h = shape.getMesh(obj(0))
        mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeReadWrite)
        mesh.setSubsetVertexPosition(h, 0, 2, 0, 0, 0)
        mesh.unlockSubsetVertexBuffer(h, 0)
    )");
    Draw();
    EXPECT_EQ(PixelAt(Vector3(-1.5f + 0.6f, 0.6f, 0)), kMeshDrawBackground);
    EXPECT_TRUE(MeshDrawNear(PixelAt(Vector3(-1.5f - 0.6f, -0.6f, 0)), kMeshDrawRed));
}

// Two shapes show one runtime mesh with one material; colours written into
// one object's vertex colour buffer change that object's drawn colour
// only.
TEST_F(ShapeMeshGL, VertexColoursWrittenPerObjectChangeTheDrawnColours)
{
    size_t const left = AddShape(Vector3(-1.5f, 0, 0));
    size_t const right = AddShape(Vector3(1.5f, 0, 0));
    Run((std::string(kQuadScript) + R"(
        local h = shape.createRuntimeMesh(obj(0), false)
        mesh.addSubset(h)
        quad(h, 0)
        mesh.updateBoundingVolumes(h)
        shape.setMesh(obj(1), h)
    )")
            .c_str());
    WearMaterial(left);
    WearMaterial(right);
    Draw();
    ExpectSquare(Vector3(-1.5f, 0, 0), kMeshDrawRed);
    ExpectSquare(Vector3(1.5f, 0, 0), kMeshDrawRed);

    Run(R"(
        local o = obj(1)
        shape.createMeshSubsetVertexColorBuffer(o, 0)
        shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeWrite)
        for v = 0, 3 do shape.setMeshSubsetVertexColor(o, 0, v, 0, 255, 0, 255) end
        shape.unlockMeshSubsetVertexColorBuffer(o, 0)
    )");
    Draw();
    ExpectSquare(Vector3(-1.5f, 0, 0), kMeshDrawRed);
    ExpectSquare(Vector3(1.5f, 0, 0), 0x00FF00FFu);
}

// Indices a script writes beyond the subset's vertices never reach the
// driver: the subset is not drawn, and a warning says so, until they fit
// again, whether the script's lock ends at its unlock or inside an engine
// operation that locks the buffer itself.
TEST_F(ShapeMeshGL, IndicesBeyondTheVerticesAreNotDrawn)
{
    size_t const shown = AddShape(Vector3(0, 0, 0));
    Run((std::string(kQuadScript) + R"(
        h = shape.createRuntimeMesh(obj(0), false)
        mesh.addSubset(h)
        quad(h, 0)
        mesh.updateBoundingVolumes(h)
        function index(i, v)
            mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite)
            mesh.setSubsetIndexValue(h, 0, 0, i, v)
            mesh.unlockSubsetIndexBuffer(h, 0, 0)
        end
    )")
            .c_str());
    WearMaterial(shown);
    // (-0.8, 0.8) lies in the triangle 0 2 3, which stays whole throughout.
    Vector3 const inUntouched(-0.8f, 0.8f, 0);
    struct Case
    {
        char const *sCode;
        bool bDrawn;
    };
    Case const cases[] = {
        {"", true},
        {"index(2, 60000)", false},
        {"index(2, 2)", true},
        {"index(1, 4)", false},
        {"index(1, 1)", true},
        {"mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite) mesh.setSubsetIndexValue(h, 0, 0, 5, 7) "
         "mesh.sortSubsetIndexBuffersFromAxis(h, 0, 0, 0, 1)",
         false},
        // Mended under a lock still open, the indices reach the device
        // copy only at the unlock.
        {"mesh.lockSubsetIndexBuffer(h, 0, 0, mesh.kLockModeWrite) mesh.setSubsetIndexValue(h, 0, 0, 5, 3)",
         false},
        {"mesh.unlockSubsetIndexBuffer(h, 0, 0)", true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCode);
        Run(c.sCode);
        Draw();
        EXPECT_EQ(MeshDrawNear(PixelAt(inUntouched), kMeshDrawRed), c.bDrawn);
        EXPECT_EQ(PixelAt(Vector3(0.8f, -0.8f, 0)) == kMeshDrawBackground, !c.bDrawn);
    }
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 4 vertices"), 2);
}

// A mesh loaded from its file keeps its indices when a script gives its
// subset a vertex buffer too small for them: the subset is not drawn (no
// index reaches the driver), and a warning says so, until a buffer they fit
// is given.
TEST_F(ShapeMeshGL, ALoadedSubsetGivenFewerVerticesThanItsIndicesNameIsNotDrawn)
{
    GFXMesh *mesh = ShapeTestSupport::LoadSquareMesh(sWorkPath, "Square");
    ASSERT_NE(mesh, nullptr);
    aMeshes.push_back(mesh);
    size_t const shown = AddShape(Vector3(0, 0, 0));
    ASSERT_TRUE(aObjects[shown]->GetShapeAttributes()->CreateMeshInstance(mesh));
    WearMaterial(shown);
    auto drawnTriangles = [&] {
        uint32_t const before = device->GetFrameStatistics().iTriangles;
        Draw();
        return device->GetFrameStatistics().iTriangles - before;
    };
    uint32_t const whole = drawnTriangles();
    ASSERT_GT(whole, 0u);
    ExpectSquare(Vector3(0, 0, 0), kMeshDrawRed);
    struct Case
    {
        int iVertices;
        bool bDrawn;
    };
    Case const cases[] = {{1, false}, {3, false}, {4, true}, {0, false}, {6, true}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iVertices);
        Run(("mesh.createSubsetVertexBuffer(mesh.getResourceHandle('Square'), 0, " +
             std::to_string(c.iVertices) + ")")
                .c_str());
        EXPECT_EQ(drawnTriangles(), c.bDrawn ? whole : 0u);
    }
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 1 vertices"), 1);
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 3 vertices"), 1);
    EXPECT_EQ(CountLines('W', "Mesh subset 0 names a vertex beyond its 0 vertices"), 1);
    EXPECT_EQ(CountLines('W', "names a vertex beyond its 4 vertices"), 0);
}

}  // namespace AIScriptAPI_ShapeMeshGLTests
