/*
 * Drives the shape package from Lua, together with the mesh package, and checks what reaches the
 * engine objects: opacity, meshes, skeleton names, per-object vertex colours and bounding volumes.
 * An object shows a mesh through its mesh instance, and scripts pass meshes around as handles that
 * don't keep them alive. Colour buffers follow a fixed order of create, lock, write or read, and
 * unlock. The last tests build scenes in C++, because volume updates and computed colours depend
 * on the scene an object is in.
 */
#include "tests/scriptapi/lua/ShapePackageFixture.h"

#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "kernel/GamePlayer.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <gtest/gtest.h>

namespace AIScriptAPI_ShapeTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using ShapePackage = ShapePackageFixture;

} // namespace

// Entries are found by position here, so the sampled names catch one that was inserted, dropped or
// moved. The count is checked first and is fatal, as the lookups need a table of at least 91
// entries.
TEST_F(ShapePackage, TableKeepsTheEntriesOrderAndTheLockConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_Shape::GetPackage();
    ASSERT_EQ(package.GetFunctionCount(), 129u);
    EXPECT_STREQ(package.GetFunctionAt(1)->pName, "getMeshOpacity");
    EXPECT_STREQ(package.GetFunctionAt(2)->pName, "getMeshSubsetCount");
    EXPECT_STREQ(package.GetFunctionAt(71)->pName, "getMeshOption");
    EXPECT_STREQ(package.GetFunctionAt(72)->pName, "getMeshSubsetVertexColorCount");
    EXPECT_STREQ(package.GetFunctionAt(81)->pName, "computeMeshSubsetVertexColors");
    EXPECT_STREQ(package.GetFunctionAt(82)->pName, "getMeshName");
    EXPECT_STREQ(package.GetFunctionAt(90)->pName, "setMesh");
    // The lock modes are read as fields of the package table, the way scripts pass them to the
    // lock functions.
    EXPECT_EQ(Run("record(shape.kLockModeRead, shape.kLockModeWrite, shape.kLockModeReadWrite)"),
              Texts({"1 2 3"}));
}

// The opacity is kept in 8 bits, clamped to 0..1; without a mesh instance
// nothing is kept and 0 is read.
TEST_F(ShapePackage, OpacityIsKeptInEightBits)
{
    NewObject(Object::kTypeShape);
    NewObject(0);
    // An instance without a mesh is enough, as the opacity belongs to the instance and not to the
    // mesh.
    ASSERT_TRUE(aObjects[0]->GetShapeAttributes()->CreateMeshInstance(nullptr));
    struct Case
    {
        char const *sOpacity;
        char const *sRead;
    };
    // 0.5 x 255 = 127.5, kept as 127: 127/255.
    Case const cases[] = {{"0.5", "0.4980392"}, {"1.7", "1"}, {"-1", "0"}, {"0/0", "0"}, {"1", "1"}};
    // Clamping comes before the conversion to a byte: 1.7 would otherwise be 433, which doesn't
    // fit in 8 bits. NaN (0/0) is kept as 0.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sOpacity);
        std::string const code = std::string("shape.setMeshOpacity(obj(0), ") + c.sOpacity +
                                 ") record(shape.getMeshOpacity(obj(0)))";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sRead}));
    }
    // Leaves obj(0) with shape attributes but no instance, while obj(1) has no attributes at all.
    // The script below then covers both of these and nil.
    aObjects[0]->GetShapeAttributes()->DestroyMeshInstance();
    EXPECT_EQ(Run(R"(
        shape.setMeshOpacity(obj(0), 0.5)
        shape.setMeshOpacity(obj(1), 0.5)
        record(shape.getMeshOpacity(obj(0)), shape.getMeshOpacity(obj(1)), shape.getMeshOpacity(nil))
    )"),
              Texts({"0 0 0"}));
    // Setting an opacity must not create shape attributes on an object that had none.
    EXPECT_EQ(aObjects[1]->GetShapeAttributes(), nullptr);
}

// A runtime mesh is the object's own; counts and names follow what the
// mesh package puts in it; meshes move between objects by handle.
TEST_F(ShapePackage, RuntimeMeshesAreCountedNamedAndShared)
{
    NewObject(0);
    NewObject(0);
    // Subset 0 has 36 indexes, so 12 triangles; subset 1 has 10 vertices and no index buffer, so
    // 10 / 3 = 3 whole triangles. With the empty third subset that makes 15 triangles and 12 + 10
    // = 22 vertices. Two getMesh calls give different handles on one mesh. With true,
    // createRuntimeMesh copies the shown mesh under a new name; without the second argument it
    // starts empty, and obj(0) keeps its 22 vertices.
    Texts lines = Run(R"(
        local h = shape.createRuntimeMesh(obj(0), false)
        local name = shape.getMeshName(obj(0))
        record(h ~= nil, name)
        record(shape.getMeshTriangleCount(obj(0)), shape.getMeshVertexCount(obj(0)), mesh.getSubsetCount(h))
        mesh.addSubset(h) mesh.addSubset(h) mesh.addSubset(h)
        mesh.createSubsetVertexBuffer(h, 0, 12)
        mesh.createSubsetIndexBuffer(h, 0, 0, 36)
        mesh.createSubsetVertexBuffer(h, 1, 10)
        record(shape.getMeshTriangleCount(obj(0)), shape.getMeshVertexCount(obj(0)))
        local a, b = shape.getMesh(obj(0)), shape.getMesh(obj(0))
        record(a ~= b, mesh.getSubsetCount(a), mesh.getSubsetCount(b))
        record(shape.setMesh(obj(1), nil), shape.getMesh(obj(1)), shape.getMeshName(obj(1)))
        record(shape.setMesh(obj(1), a), shape.getMeshName(obj(1)) == name, shape.getMeshVertexCount(obj(1)))
        record(shape.setMesh(obj(1), a), shape.setMesh(nil, a))
        local c = shape.createRuntimeMesh(obj(1), true)
        record(shape.getMeshName(obj(1)) ~= name, mesh.getSubsetCount(c), shape.getMeshVertexCount(obj(1)),
               shape.getMeshTriangleCount(obj(1)))
        local e = shape.createRuntimeMesh(obj(1))
        record(mesh.getSubsetCount(e), shape.getMeshTriangleCount(obj(1)), shape.getMeshVertexCount(obj(0)))
        record(shape.createRuntimeMesh(nil, false), shape.getMesh(nil), shape.getMeshName(nil),
               shape.getMeshTriangleCount(nil))
    )");
    // The factory's name for a new temporary resource, with its number.
    ASSERT_FALSE(lines.empty());
    // The name ends in a number that depends on earlier resources, so the fixed beginning alone is
    // compared. The size check then asks for at least one more character besides the closing
    // quote.
    std::string const prefix = "true 'Temporary resource ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), prefix.size() + 1);
    // The first line has been checked by its prefix; without it the rest can be compared as a
    // whole.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, Texts({"0 0 0", "15 22", "true 3 3", "false nil ''", "true true 22", "true false",
                            "true 3 22 15", "0 0 22", "nil nil '' 0"}));
    // Both objects got shape attributes and an instance of their own.
    ASSERT_NE(aObjects[1]->GetShapeAttributes(), nullptr);
    // obj(1) shared the mesh of obj(0) for a while; creating runtime meshes for it afterwards must
    // have parted the two.
    EXPECT_NE(aObjects[0]->GetShapeAttributes()->GetMeshInstance()->GetMesh(),
              aObjects[1]->GetShapeAttributes()->GetMeshInstance()->GetMesh());
}

// Mesh handles hold no reference: once the last owner lets a mesh go,
// every handle on it, whichever function made it, names nothing; setMesh
// with one changes nothing, and the new mesh's handles work.
TEST_F(ShapePackage, HandlesOnADestroyedMeshNameNothing)
{
    NewObject(0);
    NewObject(0);
    // Three handles on one mesh come from three functions, and the subset added through the first
    // is seen through the others. The second createRuntimeMesh on obj(0) takes away the mesh's
    // last owner, so the old handles then count 0 subsets and refuse edits. obj(1) keeps its own
    // mesh with two subsets after both failed setMesh calls, and the handle on the new mesh works.
    EXPECT_EQ(Run(R"(
        local keep = shape.createRuntimeMesh(obj(1), false)
        mesh.addSubset(keep) mesh.addSubset(keep)
        local made = shape.createRuntimeMesh(obj(0), false)
        local got = shape.getMesh(obj(0))
        local named = mesh.getResourceHandle(shape.getMeshName(obj(0)))
        record(mesh.addSubset(made), mesh.getSubsetCount(got), mesh.getSubsetCount(named))
        local now = shape.createRuntimeMesh(obj(0), false)
        record(mesh.getSubsetCount(made), mesh.getSubsetCount(got), mesh.getSubsetCount(named),
               mesh.addSubset(named), mesh.createSubsetVertexBuffer(made, 0, 4))
        record(shape.setMesh(obj(1), made), shape.setMesh(obj(1), got), mesh.getSubsetCount(shape.getMesh(obj(1))))
        record(mesh.addSubset(now), mesh.getSubsetCount(shape.getMesh(obj(0))))
    )"),
              Texts({"true 1 1", "0 0 0 false false", "false false 2", "true 1"}));
}

// The skeleton of the mesh an object shows: its name, its joints (the low
// 8 bits of an index), and a clone that keeps it.
TEST_F(ShapePackage, SkeletonsAreNamedAndTheirJointsListed)
{
    // This is the mesh that the script fetches as mh(0); it gets its skeleton below, before an
    // object shows it.
    size_t const m = NewMesh();
    auto *skeleton = static_cast<GFXSkeleton *>(
        pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeSkeleton));
    ASSERT_NE(skeleton, nullptr);
    for (char const *joint : {"Root", "Arm", "Hand"})
        ASSERT_TRUE(skeleton->AddEmptyJoint(String(joint)));
    aMeshes[m]->SetSkeleton(skeleton);
    std::string const skeletonName = skeleton->GetName().GetBuffer();
    // Joint names are read back from the skeleton and quoted the way record writes strings, so the
    // expected lines follow the names and the order the skeleton really holds.
    auto joint = [&](uint8_t i) { return "'" + std::string(skeleton->GetJointNameAt(i).GetBuffer()) + "'"; };
    // Index 256 keeps its low 8 bits, 0, and so names joint 0. Index 3 is one past the last joint,
    // and -1 becomes 255, so both give an empty name. The last two lines belong to an object
    // without a mesh and to a new mesh that wasn't cloned.
    Texts const expected = {"true 3", joint(1) + " " + joint(0) + " '' ''", "true 3 " + joint(2), "'' 0 ''",
                            "'' 0"};
    // The mesh keeps the skeleton from here on. The name and the expected texts are already copied
    // into strings, so nothing below needs the pointer.
    skeleton->Release();
    NewObject(Object::kTypeShape);
    NewObject(Object::kTypeShape);
    std::string const code = R"(
        shape.setMesh(obj(0), mh(0))
        record(shape.getSkeletonName(obj(0)) == ')" +
                             skeletonName + R"(', shape.getSkeletonJointCount(obj(0)))
        record(shape.getSkeletonJointNameAt(obj(0), 1), shape.getSkeletonJointNameAt(obj(0), 256),
               shape.getSkeletonJointNameAt(obj(0), 3), shape.getSkeletonJointNameAt(obj(0), -1))
        shape.createRuntimeMesh(obj(0), true)
        record(shape.getSkeletonName(obj(0)) == ')" +
                             skeletonName + R"(', shape.getSkeletonJointCount(obj(0)),
               shape.getSkeletonJointNameAt(obj(0), 2))
        record(shape.getSkeletonName(obj(1)), shape.getSkeletonJointCount(obj(1)),
               shape.getSkeletonJointNameAt(obj(1), 0))
        shape.createRuntimeMesh(obj(0), false)
        record(shape.getSkeletonName(obj(0)), shape.getSkeletonJointCount(obj(0)))
    )";
    // The third expected line comes after createRuntimeMesh with true: the clone has the same
    // skeleton name and its 3 joints. With false the object gets a mesh without a skeleton, hence
    // the empty name and 0.
    EXPECT_EQ(Run(code.c_str()), expected);
}

// Per-object colour buffers: one colour per vertex of the subset, written
// and read through a lock, components by their low 8 bits; access outside
// the locked buffer touches nothing.
TEST_F(ShapePackage, VertexColourBuffersAreMadeLockedWrittenAndRead)
{
    NewObject(0);
    NewObject(0);
    // The quad gives subset 0 four vertices, so indexes 4 and -1 miss. At vertex 3, 256 becomes 0,
    // 300 becomes 300 - 256 = 44, -1 becomes 255 and 12.9 becomes 12. Subset 1 has no vertex
    // buffer and gets no colours, while subset 2 has one with no vertices: its colour buffer is
    // made, but locking it fails. Reads without a lock give four nils.
    EXPECT_EQ(
        Run((std::string(kQuadScript) + R"(
        local h = shape.createRuntimeMesh(obj(0), false)
        mesh.addSubset(h) mesh.addSubset(h) mesh.addSubset(h)
        quad(h, 0)
        mesh.createSubsetVertexBuffer(h, 2, 0)
        local o = obj(0)
        record(shape.getMeshSubsetVertexColorCount(o, 0), shape.createMeshSubsetVertexColorBuffer(o, 0),
               shape.getMeshSubsetVertexColorCount(o, 0))
        record(shape.createMeshSubsetVertexColorBuffer(o, 1), shape.createMeshSubsetVertexColorBuffer(o, 3),
               shape.createMeshSubsetVertexColorBuffer(o, -1), shape.createMeshSubsetVertexColorBuffer(obj(1), 0))
        record(shape.getMeshSubsetVertexColor(o, 0, 0))
        record(shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeWrite))
        shape.setMeshSubsetVertexColor(o, 0, 0, 255, 128, 0, 255)
        shape.setMeshSubsetVertexColor(o, 0, 3, 256, 300, -1, 12.9)
        shape.setMeshSubsetVertexColor(o, 0, 4, 9, 9, 9, 9)
        shape.setMeshSubsetVertexColor(o, 0, -1, 9, 9, 9, 9)
        record(shape.getMeshSubsetVertexColor(o, 0, 0))
        record(shape.getMeshSubsetVertexColor(o, 0, 3))
        record(shape.getMeshSubsetVertexColor(o, 0, 4))
        record(shape.getMeshSubsetVertexColor(o, 1, 0))
        shape.unlockMeshSubsetVertexColorBuffer(o, 0)
        shape.setMeshSubsetVertexColor(o, 0, 1, 9, 9, 9, 9)
        record(shape.getMeshSubsetVertexColor(o, 0, 0))
        record(shape.createMeshSubsetVertexColorBuffer(o, 2), shape.getMeshSubsetVertexColorCount(o, 2),
               shape.lockMeshSubsetVertexColorBuffer(o, 2, shape.kLockModeRead))
    )")
                .c_str()),
        Texts({"0 true 4", "false false false false", "nil nil nil nil", "true", "255 128 0 255",
               "0 44 255 12", "nil nil nil nil", "nil nil nil nil", "nil nil nil nil", "true 0 false"}));
    // The warning comes from the lock on subset 2, whose colour buffer holds nothing; the other
    // locks must not log it.
    EXPECT_EQ(CountLines('W', "Locking an empty vertex buffer"), 1);
    GFXVertexBuffer *colours = aObjects[0]->GetShapeAttributes()->GetMeshInstance()->GetColorVB(0);
    ASSERT_NE(colours, nullptr);
    // Four vertices of four bytes, red first. Vertices 1 and 2 are still zero, which shows that a
    // new buffer starts cleared and that the write to vertex 1 after the unlock was dropped.
    unsigned char const expected[16] = {255, 128, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 255, 12};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(colours->GetSystemData()[i], expected[i]) << i;

    // Made again, the buffer starts over; usage switches; destroyed, it is
    // gone; no scene, no computed colours.
    EXPECT_EQ(Run(R"(
        local o = obj(0)
        shape.createMeshSubsetVertexColorBuffer(o, 0)
        shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeRead)
        record(shape.getMeshSubsetVertexColor(o, 0, 0))
        shape.unlockMeshSubsetVertexColorBuffer(o, 0)
        record(shape.isMeshSubsetVertexColorBufferDynamic(o, 0))
        shape.setMeshSubsetVertexColorBufferDynamic(o, 0, 1)
        record(shape.isMeshSubsetVertexColorBufferDynamic(o, 0))
        shape.destroyMeshSubsetVertexColorBuffer(o, 0)
        shape.destroyMeshSubsetVertexColorBuffer(o, 7)
        record(shape.getMeshSubsetVertexColorCount(o, 0), shape.isMeshSubsetVertexColorBufferDynamic(o, 0),
               shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeRead))
        record(shape.computeMeshSubsetVertexColors(o, 0), shape.computeMeshSubsetVertexColors(nil, 0))
    )"),
              Texts({"0 0 0 0", "false", "true", "0 false false", "false false"}));
}

// Setting a box or recomputing a mesh's volumes marks out of date the
// volumes of the shapes showing that mesh in local players' scenes, and of
// no other object.
TEST_F(ShapePackage, MeshVolumeChangesReachTheShapesShowingTheMesh)
{
    // Two scenes that differ in one respect: a player will show the first, and no player the
    // second. Objects in the second tell whether the update stays within the players' scenes.
    Scene *seen = nullptr;
    Scene *unseen = nullptr;
    ASSERT_NE(Memory::New(seen, String("Seen")), nullptr);
    ASSERT_NE(Memory::New(unseen, String("Unseen")), nullptr);
    GamePlayer *player = pGame->CreatePlayer(7, 0, 0);
    ASSERT_NE(player, nullptr);
    player->SetScene(seen);
    // Has to be the first object added, because the script in the loop below fetches the mesh from
    // obj(0).
    size_t const shown = AddObject(seen->CreateObject(Object::kTypeShape));
    // Both a shape and a group: it shows a mesh of its own, so its volumes can go out of date here
    // through the child added to it and not through its own mesh.
    size_t const other = AddObject(seen->CreateObject(Object::Type(Object::kTypeShape | Object::kTypeGroup)));
    size_t const away = AddObject(unseen->CreateObject(Object::kTypeShape));
    size_t const child = AddObject(seen->CreateObject(Object::kTypeShape));
    ASSERT_TRUE(aObjects[other]->GetGroupAttributes()->AddSubObject(aObjects[child], true));
    size_t const stranger = AddObject(seen->CreateObject(Object::kTypeShape));
    // Puts one mesh, h, on shown, away and child; other and stranger get meshes of their own. The
    // indexes are pasted into the script from the values AddObject returned.
    Run((std::string("local h = shape.createRuntimeMesh(obj(") + std::to_string(shown) +
         "), false) mesh.addSubset(h) shape.createRuntimeMesh(obj(" + std::to_string(other) +
         "), false) shape.setMesh(obj(" + std::to_string(away) + "), h) shape.setMesh(obj(" +
         std::to_string(child) + "), h) shape.createRuntimeMesh(obj(" + std::to_string(stranger) +
         "), false)")
            .c_str());
    for (char const *call :
         {"mesh.setSubsetBoundingBox(h, 0, 0, 0, 0, 1, 1, 1)", "mesh.updateBoundingVolumes(h)"}) {
        SCOPED_TRACE(call);
        // Each call starts with up-to-date volumes, or the marks left by the first call would make
        // the second pass.
        for (Object *object : aObjects)
            object->UpdateBoundingVolumes();
        // The handle is fetched again because a Lua local ends with the chunk that declared it.
        Run((std::string("local h = shape.getMesh(obj(0)) ") + call).c_str());
        EXPECT_FALSE(aObjects[shown]->AreBoundingVolumesUpToDate());
        EXPECT_FALSE(aObjects[child]->AreBoundingVolumesUpToDate());
        // The parent of a shape showing the mesh.
        EXPECT_FALSE(aObjects[other]->AreBoundingVolumesUpToDate());
        // Shows the very same mesh, but in the scene without a player, so its volumes are left
        // alone.
        EXPECT_TRUE(aObjects[away]->AreBoundingVolumesUpToDate());
        EXPECT_TRUE(aObjects[stranger]->AreBoundingVolumesUpToDate());
    }
    for (Object *object : aObjects)
        object->UpdateBoundingVolumes();
    // The mesh has one subset, so index 1 names nothing and the call must not mark the volumes.
    Run("local h = shape.getMesh(obj(0)) mesh.setSubsetBoundingBox(h, 1, 0, 0, 0, 1, 1, 1)");
    EXPECT_TRUE(aObjects[shown]->AreBoundingVolumesUpToDate());
    // The player lets go of the scene before the test gives up its own reference, so the scene
    // isn't released while a player still shows it.
    player->SetScene(nullptr);
    seen->Release();
    unseen->Release();
}

// Colours computed from the scene for a pre-lit material: without lights
// each vertex gets the material's emissive colour (its ambient is black)
// and keeps its alpha; a subset out of range or a colour buffer locked for
// reading gives false.
TEST_F(ShapePackage, VertexColoursAreComputedFromTheScene)
{
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Lit")), nullptr);
    // A grey scene ambient that must not show in the result: multiplied by the material's black
    // ambient it adds nothing. A mix-up of the two colours would brighten the expected values.
    scene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x808080FFu));
    size_t const o = AddObject(scene->CreateObject(Object::kTypeShape));
    Run((std::string(kQuadScript) + "local h = shape.createRuntimeMesh(obj(" + std::to_string(o) +
         "), false) mesh.addSubset(h) quad(h, 0)")
            .c_str());
    auto *material = static_cast<GFXMaterial *>(
        pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
    ASSERT_NE(material, nullptr);
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x336699FFu));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetPreLightingReceiver(true);
    // The material goes on the object's instance for subset 0, not on the mesh. The local
    // reference is given up right after, once the instance has it.
    aObjects[o]->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    material->Release();
    // The first computation fails because the subset has no colour buffer yet. The alpha 77 is
    // then written to vertex 2 and must survive the successful one, which turns the emissive
    // 0x336699 into 51, 102 and 153. Subset 1 doesn't exist. The last call runs while the buffer
    // is locked for reading and is refused, so scripts must unlock before computing.
    EXPECT_EQ(Run(R"(
        local o = obj(0)
        record(shape.computeMeshSubsetVertexColors(o, 0))
        shape.createMeshSubsetVertexColorBuffer(o, 0)
        shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeWrite)
        shape.setMeshSubsetVertexColor(o, 0, 2, 0, 0, 0, 77)
        shape.unlockMeshSubsetVertexColorBuffer(o, 0)
        record(shape.computeMeshSubsetVertexColors(o, 0), shape.computeMeshSubsetVertexColors(o, 1))
        shape.lockMeshSubsetVertexColorBuffer(o, 0, shape.kLockModeRead)
        record(shape.getMeshSubsetVertexColor(o, 0, 2))
        record(shape.computeMeshSubsetVertexColors(o, 0))
        shape.unlockMeshSubsetVertexColorBuffer(o, 0)
    )"),
              Texts({"false", "true false", "51 102 153 77", "false"}));
    scene->Release();
}

}  // namespace AIScriptAPI_ShapeTests
