/*
 * Stands in for the script engine's object, shape, mesh and event calls, so car world tests can
 * run against plain structs. FillObjectAPI puts callbacks into the engine's API table; they find
 * their object through the handle passed in, and sent events end up in the one shared Scene.
 * VornakTest resets that scene and installs the callbacks before each test, then moves into the
 * test's folder. A test builds objects and writes its level and car files through the fixture's
 * helpers, and afterwards inspects the objects and events.
 */
#pragma once

// A small scene of script objects behind the recording engine, for the car
// world's tests: objects with a translation, a rotation quaternion, a scale,
// children, an optional one-subset mesh and a count of the references the
// plug-in keeps. A handle's value is the object's address, and so is a
// kept reference. Level and car files are written into "carkit/" of the
// test's folder, which is the working directory while the test runs.

#include "CarkitWriter.h"
#include "KessumTestSupport.h"
#include "plugin/vornak/Vornak.h"

#include <unistd.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VornakTestSupport {

struct FakeObject
{
    std::string name;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
    int translationSpace = -1; // the space of the last setTranslation
    // Counts only writes made through the API. NewObject assigns the translation directly, so a
    // fresh object still has 0 here and -1 as its space.
    int translationWrites = 0;
    // Raised by object_getStaticHandle and lowered by object_releaseStaticHandle, so balanced use
    // brings it back to 0 and one release too many makes it negative.
    int kept = 0;
    // Not owned: NewDummy stores pointers to elements of the scene's objects.
    std::vector<FakeObject *> children;
    // One subset in the object's local space.
    std::vector<std::array<float, 3>> vertices;
    // Positions in this list are what mesh_getSubsetIndexValue looks up. The list alone does not
    // make a mesh, since the subset count depends on vertices.
    std::vector<int> indexes;
};

struct FakeScene
{
    // A deque because push_back leaves existing elements where they are. Handles, child pointers
    // and the references from NewObject are all addresses of these elements, and a vector would
    // invalidate them when it grows.
    std::deque<FakeObject> objects;
    // "model.event" and the values of each event sent.
    struct Event
    {
        std::string call;
        std::vector<KVRX::AIVariable> values;
    };
    std::vector<Event> events;
    // Called for each event sent, after it is recorded.
    void (*onEvent)() = nullptr;
};

inline FakeScene &Scene()
{
    static FakeScene scene;
    return scene;
}

inline FakeObject *Of(KVRX::AIVariable const &v) { return static_cast<FakeObject *>(v.GetHandleValue()); }

inline KVRX::AIVariable Handle(FakeObject &object)
{
    KVRX::AIVariable v;
    v.SetHandleValue(&object);
    return v;
}

// Writes the values to consecutive results and returns how many there were, which the callbacks
// pass on as their own result count. The caller's r must have room for them all.
inline int Put(KVRX::AIVariable *r, std::initializer_list<float> values)
{
    int i = 0;
    for (float f : values)
        r[i++] = KVRX::AIVariable(f);
    return i;
}

inline void FillObjectAPI()
{
    using V = KVRX::AIVariable;
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    api->log_error = [](int, V const *a, V *) {
        KessumTestSupport::Engine().aLog.push_back("E " + KessumTestSupport::Text(a[0]));
        return 0;
    };
    api->object_getStaticHandle = [](int, V const *a, V *r) {
        // A null handle yields no result and counts nothing.
        if (Of(a[0]) == nullptr)
            return 0;
        ++Of(a[0])->kept;
        r[0] = a[0];
        return 1;
    };
    api->object_fromStaticHandle = [](int, V const *a, V *r) {
        r[0] = a[0];
        return 1;
    };
    api->object_releaseStaticHandle = [](int, V const *a, V *) {
        --Of(a[0])->kept;
        return 0;
    };
    api->object_setTranslation = [](int, V const *a, V *) {
        FakeObject *o = Of(a[0]);
        o->translation = {float(a[1]), float(a[2]), float(a[3])};
        o->translationSpace = int(a[4]);
        ++o->translationWrites;
        return 0;
    };
    api->object_getTranslation = [](int, V const *a, V *r) {
        FakeObject *o = Of(a[0]);
        return Put(r, {o->translation[0], o->translation[1], o->translation[2]});
    };
    api->object_setRotationQuaternion = [](int, V const *a, V *) {
        Of(a[0])->rotation = {float(a[1]), float(a[2]), float(a[3]), float(a[4])};
        return 0;
    };
    api->object_getRotationQuaternion = [](int, V const *a, V *r) {
        FakeObject *o = Of(a[0]);
        return Put(r, {o->rotation[0], o->rotation[1], o->rotation[2], o->rotation[3]});
    };
    api->object_setScale = [](int, V const *a, V *) {
        Of(a[0])->scale = {float(a[1]), float(a[2]), float(a[3])};
        return 0;
    };
    api->object_getScale = [](int, V const *a, V *r) {
        FakeObject *o = Of(a[0]);
        return Put(r, {o->scale[0], o->scale[1], o->scale[2]});
    };
    api->object_getChildCount = [](int, V const *a, V *r) {
        r[0] = V(int(Of(a[0])->children.size()));
        return 1;
    };
    api->object_getChildAt = [](int, V const *a, V *r) {
        FakeObject *o = Of(a[0]);
        int const i = int(a[1]);
        // An index outside the children gives zero results instead of an empty handle.
        if (i < 0 || i >= int(o->children.size()))
            return 0;
        r[0] = Handle(*o->children[size_t(i)]);
        return 1;
    };
    api->object_isEqualTo = [](int, V const *a, V *r) {
        r[0] = V(Of(a[0]) == Of(a[1]));
        return 1;
    };
    // Objects are only translated: local to global adds the translation.
    api->object_transformPoint = [](int, V const *a, V *r) {
        // Rotation and scale play no part: with the object at (10, 0, 5), the point (1, 2, 3)
        // becomes (11, 2, 8).
        FakeObject *o = Of(a[0]);
        return Put(r, {float(a[1]) + o->translation[0], float(a[2]) + o->translation[1],
                       float(a[3]) + o->translation[2]});
    };
    api->shape_getMesh = [](int, V const *a, V *r) {
        // The object serves as its own shape and mesh, so the mesh callbacks can use Of on the
        // handle they get.
        r[0] = a[0];
        return 1;
    };
    api->mesh_getSubsetCount = [](int, V const *a, V *r) {
        r[0] = V(Of(a[0])->vertices.empty() ? 0 : 1);
        return 1;
    };
    api->mesh_getSubsetVertexCount = [](int, V const *a, V *r) {
        r[0] = V(int(Of(a[0])->vertices.size()));
        return 1;
    };
    api->mesh_getSubsetIndexCount = [](int, V const *a, V *r) {
        r[0] = V(int(Of(a[0])->indexes.size()));
        return 1;
    };
    api->mesh_getSubsetVertexPosition = [](int, V const *a, V *r) {
        // The subset number in a[1] is ignored, as there is just one; a[2] picks the vertex and
        // must be below the vertex count.
        auto const &v = Of(a[0])->vertices[size_t(int(a[2]))];
        return Put(r, {v[0], v[1], v[2]});
    };
    api->mesh_getSubsetIndexValue = [](int, V const *a, V *r) {
        r[0] = V(Of(a[0])->indexes[size_t(int(a[3]))]);
        return 1;
    };
    api->user_sendEventImmediate = [](int n, V const *a, V *) {
        FakeScene::Event e{KessumTestSupport::Text(a[1]) + "." + KessumTestSupport::Text(a[2]), {}};
        // Values start after the first three arguments, so a call with n = 5 records two.
        for (int i = 3; i < n; ++i)
            e.values.push_back(a[i]);
        // Recorded before the callback runs, so onEvent finds this event at the back of the list.
        Scene().events.push_back(e);
        if (Scene().onEvent != nullptr)
            Scene().onEvent();
        return 0;
    };
}

// The car of the tests.
inline CarkitWriter::Car TestCar() { return CarkitWriter::RestingCar(); }

class VornakTest : public KessumTestSupport::KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        Scene() = FakeScene();
        FillObjectAPI();
        std::filesystem::create_directories(oFolder / "carkit");
        oPrevious = std::filesystem::current_path();
        std::filesystem::current_path(oFolder);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the working directory is restored before the base class tears
        // down. Resetting the scene then ends the life of its objects, so no handle or reference
        // to them may be used past this point.
        std::filesystem::current_path(oPrevious);
        Scene() = FakeScene();
        KessumTest::TearDown();
    }

    // Takes the bare name: "flat" becomes carkit/flat.bin, replacing an earlier file of that name.
    // The stream closes on return, so the bytes are flushed before the test goes on to load it.
    void WriteFile(std::string const &name, std::vector<uint8_t> const &bytes)
    {
        std::ofstream out(oFolder / "carkit" / (name + ".bin"), std::ios::binary);
        out.write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    }
    void WriteFlatLevel(std::string const &name, float halfSize = 200.0f)
    {
        CarkitWriter::Level level;
        level.FlatGround(halfSize);
        WriteFile(name, level.Write());
    }
    void WriteCar(std::string const &name) { WriteFile(name, TestCar().Write()); }

    FakeObject &NewObject(std::string const &name, std::array<float, 3> translation = {0, 0, 0})
    {
        Scene().objects.push_back({});
        FakeObject &o = Scene().objects.back();
        o.name = name;
        o.translation = translation;
        return o;
    }
    // A wheel dummy: child 0 the body, children 1 to 4 the wheels.
    FakeObject &NewDummy(std::string const &name)
    {
        // This reference survives the five NewObject calls below because the deque does not move
        // its elements. For the name "car" the children are car0 to car4, and the scene gains six
        // objects in all.
        FakeObject &dummy = NewObject(name);
        for (int i = 0; i < 5; ++i)
            dummy.children.push_back(&NewObject(name + std::to_string(i)));
        return dummy;
    }

    std::filesystem::path oPrevious;
};

} // namespace VornakTestSupport
