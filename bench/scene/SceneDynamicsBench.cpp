#include "foundation/Memory.h"
#include "foundation/Ray3.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/DYNController.h"
#include "scene/Scene.h"
#include "scene/SceneCollisionSources.h"
#include "scene/SceneDynamicsManager.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr int kBenchColumns = 25;
constexpr int kBenchRows = 20; // 500 bodies
constexpr float kBenchRadius = 0.4f;
constexpr double kBenchStep = 1.0 / 120.0;

// The floor: one square of two triangles, 60 units wide, at height 0.
float const kBenchFloorVertices[] = {-30, 0, -30, 30, 0, -30, 30, 0, 30, -30, 0, 30};
uint32_t const kBenchFloorIndices[] = {0, 2, 1, 0, 3, 2};

class BenchFloorSource : public SceneCollisionMeshSource
{
public:
    bool HasMesh(Object const *) override { return true; }
    char const *GetMeshName(Object const *) override { return "Floor"; }
    uint32_t GetSubsetCount(Object const *) override { return 1; }
    bool GetSubset(Object const *, uint32_t, SceneCollisionMeshSubset &subset) override
    {
        subset.bHasVertexBuffer = true;
        subset.pVertices = reinterpret_cast<unsigned char const *>(kBenchFloorVertices);
        subset.iVertexCount = 4;
        subset.pIndices = reinterpret_cast<unsigned char const *>(kBenchFloorIndices);
        subset.iIndexCount = 6;
        subset.iIndexSize = 4;
        return true;
    }
    bool GetSubsetSurfaceID(Object const *, uint32_t, unsigned char &) override { return false; }
};

float BenchX(int i) { return float(i % kBenchColumns) - kBenchColumns / 2.0f; }
float BenchZ(int i) { return float(i / kBenchColumns) - kBenchRows / 2.0f; }

// One fixed sub-step of a scene holding 500 spheres resting on a collider
// floor: the controllers' work before and after the step, the contacts with
// their combined surfaces, the quick-step solver and the objects' placement.
void SceneDynamicsStep(benchmark::State &state)
{
    SceneDynamicsManager::Init();
    BenchFloorSource floorSource;
    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    SceneDynamicsManager &manager = *scene->GetDynamicsManager();
    manager.SetCollisionMeshSource(&floorSource);
    Object *floor =
        ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape | Object::kTypeCollider, 1);
    scene->AddObject(floor);
    floor->Release();
    for (int i = 0; i < kBenchColumns * kBenchRows; ++i) {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, uint32_t(2 + i));
        object->GetTransform().SetTranslation(Vector3(BenchX(i), kBenchRadius, BenchZ(i)),
                                              Transform::kSpaceGlobal);
        object->CreateDYNController();
        DYNController *c = object->GetDYNController();
        c->CreateSphereBody(kBenchRadius);
        c->SetMass(1.0f);
        c->EnableDynamics(true);
        c->EnableCollisions(true);
        scene->AddObject(object);
        object->Release();
    }
    for (int frame = 0; frame < 10; ++frame)
        scene->RunOneFrame(float(kBenchStep), uint32_t(frame));
    uint32_t frame = 10;
    for (auto _ : state)
        scene->RunOneFrame(float(kBenchStep), frame++);
    scene->Release();
    SceneDynamicsManager::Shutdown();
}
BENCHMARK(SceneDynamicsStep)->Name("WorldStep500Bodies/Project")->Unit(benchmark::kMicrosecond);

struct BenchBareWorld
{
    dWorldID world;
    dJointGroupID contacts;
};

// What an application keeps of each moving object: the pose it draws with.
struct BenchBareObject
{
    dBodyID body;
    float world[16]; // column-major, translation in 12..14
};

void BenchBareNearCallback(void *data, dGeomID o1, dGeomID o2)
{
    auto *bare = static_cast<BenchBareWorld *>(data);
    dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
    if (b1 == b2)
        return;
    dContact contact[16];
    int n = dCollide(o1, o2, 16, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        contact[i].surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1;
        contact[i].surface.mu = 1.0;
        contact[i].surface.mu2 = 0.0;
        contact[i].surface.bounce = 0.0;
        contact[i].surface.bounce_vel = 0.0;
        contact[i].surface.soft_cfm = double(0.00001f);
        dJointAttach(dJointCreateContact(bare->world, bare->contacts, &contact[i]), b1, b2);
    }
}

// After each step: the slight velocity damping the scene's bodies have by
// default (0.01 a second on every axis, in single precision as the scene
// keeps velocities), then each object's drawing pose read from its body.
void BenchBareAfterStep(std::vector<BenchBareObject> &objects)
{
    float const keep = 1.0f - 0.01f * float(kBenchStep);
    for (BenchBareObject &object : objects) {
        dReal const *v = dBodyGetLinearVel(object.body);
        dBodySetLinearVel(object.body, float(v[0]) * keep, float(v[1]) * keep, float(v[2]) * keep);
        dReal const *w = dBodyGetAngularVel(object.body);
        dBodySetAngularVel(object.body, float(w[0]) * keep, float(w[1]) * keep, float(w[2]) * keep);
        dReal const *r = dBodyGetRotation(object.body); // rows of 4
        dReal const *p = dBodyGetPosition(object.body);
        float *m = object.world;
        for (int c = 0; c < 3; ++c) {
            m[4 * c + 0] = float(r[c]);
            m[4 * c + 1] = float(r[4 + c]);
            m[4 * c + 2] = float(r[8 + c]);
            m[4 * c + 3] = 0.0f;
        }
        m[12] = float(p[0]), m[13] = float(p[1]), m[14] = float(p[2]), m[15] = 1.0f;
    }
}

// The same 500 spheres on the same floor in a world made and stepped with
// the library alone: collide, quick-step, empty the contacts, then damp the
// velocities and read every body's pose back into its object.
void BareODEStep(benchmark::State &state)
{
    SceneDynamicsManager::Init();
    BenchBareWorld bare;
    bare.world = dWorldCreate();
    dWorldSetContactSurfaceLayer(bare.world, 0.001);
    dWorldSetGravity(bare.world, 0.0, -9.81, 0.0);
    dWorldSetQuickStepNumIterations(bare.world, 10);
    dSpaceID space = dHashSpaceCreate(nullptr);
    bare.contacts = dJointGroupCreate(0);
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, kBenchFloorVertices, 12, 4, kBenchFloorIndices, 6, 12);
    dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
    std::vector<BenchBareObject> objects(kBenchColumns * kBenchRows);
    for (int i = 0; i < kBenchColumns * kBenchRows; ++i) {
        dBodyID body = dBodyCreate(bare.world);
        dMass mass;
        dMassSetSphereTotal(&mass, 1.0, kBenchRadius);
        dBodySetMass(body, &mass);
        dBodySetMaxAngularSpeed(body, 999.0);
        dBodySetPosition(body, BenchX(i), kBenchRadius, BenchZ(i));
        dGeomSetBody(dCreateSphere(space, kBenchRadius), body);
        objects[size_t(i)].body = body;
    }
    auto step = [&]() {
        dSpaceCollide(space, &bare, BenchBareNearCallback);
        dWorldQuickStep(bare.world, double(float(kBenchStep)));
        dJointGroupEmpty(bare.contacts);
        BenchBareAfterStep(objects);
    };
    for (int frame = 0; frame < 10; ++frame)
        step();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(objects.data());
    }
    dJointGroupDestroy(bare.contacts);
    dSpaceDestroy(space);
    dGeomTriMeshDataDestroy(data);
    dWorldDestroy(bare.world);
    SceneDynamicsManager::Shutdown();
}
BENCHMARK(BareODEStep)->Name("WorldStep500Bodies/Bare")->Unit(benchmark::kMicrosecond);

// Rays straight down on 100 collider floors, the nearest kept: a walk over
// every static geom with a box test each.
void SceneStaticRayCast(benchmark::State &state)
{
    BenchFloorSource floorSource;
    Scene *scene = nullptr;
    Memory::New(scene, String("Rays"));
    scene->GetDynamicsManager()->SetCollisionMeshSource(&floorSource);
    for (int i = 0; i < 100; ++i) {
        Object *floor = ObjectFactory::CreateObjectInCurrentFactory(
            Object::kTypeShape | Object::kTypeCollider, uint32_t(1 + i));
        floor->GetTransform().SetTranslation(Vector3(float(i % 10) * 70.0f, 0.0f, float(i / 10) * 70.0f),
                                             Transform::kSpaceGlobal);
        floor->Update(true);
        scene->AddObject(floor);
        floor->Release();
    }
    Object *hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    unsigned char surface = 0;
    Ray3 const ray(Vector3(140.0f, 10.0f, 140.0f), Vector3(140.0f, -10.0f, 140.0f));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->GetDynamicsManager()->LaunchRayOnObjectStaticGeom(
            ray, hit, point, normal, distance, surface));
    scene->Release();
}
BENCHMARK(SceneStaticRayCast);

} // namespace
