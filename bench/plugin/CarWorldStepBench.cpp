/*
 * Times one world step with eight cars on a mesh of about 100,000 triangles, once through
 * PK::World and once through direct ODE calls. Both sides take their ground from MakeLevel. The
 * bare side repeats the car's box size, wheel positions and starting x and z as plain numbers, so
 * a change to FillTemplate or to the placement must be made there too. Set-up and teardown stay
 * outside the timed loops.
 */
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/World.h"
#include "plugin/carkit/DynamicObjectCarArcade.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

namespace CarWorldStepBenchs {

constexpr int kCells = 224; // 224 x 224 quads: 100,352 triangles, 50,625 vertices
constexpr float kCellSize = 2.0f;
constexpr int kCarCount = 8;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSettleSteps = 120;

// A gently rolling grid centred on the origin, one quad per polygon.
std::unique_ptr<PK::CollisionObjectAABBMesh> MakeLevel()
{
    auto mesh = std::make_unique<PK::CollisionObjectAABBMesh>();
    float const half = kCells * kCellSize * 0.5f;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x) {
            float const px = x * kCellSize - half, pz = z * kCellSize - half;
            mesh->AddVertex({px, 0.3f * std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
        }
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x) {
            // A row holds 225 vertices, so the first cell uses 0, 225, 226 and 1,
            // counter-clockwise seen from above. The largest index is 50,624; 16 bits suffice up
            // to kCells = 255.
            uint16_t const a = uint16_t(z * (kCells + 1) + x);
            uint16_t const quad[] = {a, uint16_t(a + kCells + 1), uint16_t(a + kCells + 2), uint16_t(a + 1)};
            mesh->AddPolygon(quad, 4, 1);
        }
    return mesh;
}

void FillTemplate(PK::CarTemplate &car)
{
    car.SetBox({0, 0.5f, 0}, {0.9f, 0.4f, 2});
    float const x[4] = {-0.8f, 0.8f, -0.8f, 0.8f};
    float const z[4] = {1.4f, 1.4f, -1.2f, -1.2f};
    // Wheels 0 and 1 sit at z = 1.4, wheels 2 and 3 at -1.2. The two points of a wheel lie 1.7
    // apart, the length of the bare side's rays.
    for (int i = 0; i < 4; ++i)
        car.AddWheel({{x[i], 1.2f, z[i]}, {x[i], -0.5f, z[i]}, 0.4f, 80000, 9000, i < 2 ? 1u : 6u});
}

// One world step with eight cars driving and steering on the level.
void CarWorldStep_Project(benchmark::State &state)
{
    PK::World world;
    // The level gets a plain pointer, so the mesh is declared first and destroyed after it.
    std::unique_ptr<PK::CollisionObjectAABBMesh> mesh = MakeLevel();
    PK::StaticObject level(mesh.get());
    level.AddToWorld();
    PK::CarTemplate car;
    FillTemplate(car);
    std::vector<std::unique_ptr<PK::DynamicObjectCarArcade>> cars;
    for (int i = 0; i < kCarCount; ++i) {
        cars.push_back(std::make_unique<PK::DynamicObjectCarArcade>());
        cars.back()->Initialise(car);
        cars.back()->SetFrame({}, {float(i * 10 - 40), 2.0f, -150.0f});
        cars.back()->AddToWorld(true);
        PK::DynamicObjectCarArcade::Controls controls;
        controls.accelerator = 1.0f;
        controls.steering = 0.2f;
        cars.back()->SetControls(controls);
    }
    // 120 steps of 1/60 s let two simulated seconds pass untimed, keeping the start from height 2
    // out of the result.
    for (int i = 0; i < kSettleSteps; ++i)
        world.Step(kDt);
    for (auto _ : state)
        world.Step(kDt);
    state.SetItemsProcessed(state.iterations());
    cars.clear();
}
BENCHMARK(CarWorldStep_Project)
    ->Name("KessumCarWorldStep8Cars100kTriangles/Project")
    ->Unit(benchmark::kMicrosecond);

// The ODE work under it: four rays per car cast at the same trimesh, eight
// boxes in a quadtree space, and the solver step, with no car step.
void CarWorldStep_Bare(benchmark::State &state)
{
    std::unique_ptr<PK::CollisionObjectAABBMesh> mesh = MakeLevel();
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    dWorldID world = dWorldCreate();
    dVector3 centre = {0, 0, 0, 0}, extents = {1500, 1500, 1500, 0};
    dSpaceID space = dQuadTreeSpaceCreate(nullptr, centre, extents, 8);
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    // ODE refers to these arrays without copying them, so mesh must outlive data.
    dGeomTriMeshDataBuildSingle(data, mesh->GetVertices().data(), sizeof(PK::Vector3),
                                int(mesh->GetVertices().size()), mesh->GetTriangles().data(),
                                int(mesh->GetTriangles().size()), 3 * sizeof(uint32_t));
    dGeomID level = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
    std::vector<dBodyID> bodies;
    std::vector<dGeomID> rays;
    for (int i = 0; i < kCarCount; ++i) {
        dBodyID body = dBodyCreate(world);
        dMass m;
        // Full side lengths, twice the 0.9, 0.4 and 2 that FillTemplate gives to SetBox.
        dMassSetBoxTotal(&m, 1500, 1.8, 0.8, 4);
        dBodySetMass(body, &m);
        dBodySetPosition(body, i * 10 - 40, 0.5, -150);
        dGeomID box = dCreateBox(space, 1.8, 0.8, 4);
        dGeomSetBody(box, body);
        bodies.push_back(body);
        for (int w = 0; w < 4; ++w) {
            // The rays are in no space, so dSpaceCollide does not meet them, and have no body, so
            // they stay where they are set. Their start height of 1.7 is the body's 0.5 plus the
            // wheel's upper point at 1.2.
            dGeomID ray = dCreateRay(nullptr, 1.7);
            dGeomRaySetClosestHit(ray, 1);
            dGeomRaySet(ray, i * 10 - 40 + (w % 2 ? 0.8 : -0.8), 1.7, -150 + (w < 2 ? 1.4 : -1.2), 0, -1, 0);
            rays.push_back(ray);
        }
    }
    dJointGroupID contacts = dJointGroupCreate(0);
    int hits = 0;
    for (auto _ : state) {
        for (dGeomID ray : rays) {
            dContactGeom contact;
            hits += dCollide(ray, level, 1, &contact, sizeof(dContactGeom));
        }
        // The empty callback drops each candidate pair: no contact joint is made, and the solver
        // steps unconnected bodies.
        dSpaceCollide(space, nullptr, [](void *, dGeomID, dGeomID) {});
        dWorldQuickStep(world, kDt);
        dJointGroupEmpty(contacts);
        // Each step thus begins at height 0.5 with no linear velocity; x and z are kept.
        for (dBodyID body : bodies) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetPosition(body, dBodyGetPosition(body)[0], 0.5, dBodyGetPosition(body)[2]);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    // Rays belong to no space and are destroyed one by one, while the boxes go with the space and
    // the bodies with the world. The level goes before the triangle data it uses.
    for (dGeomID ray : rays)
        dGeomDestroy(ray);
    dJointGroupDestroy(contacts);
    dGeomDestroy(level);
    dGeomTriMeshDataDestroy(data);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    dCloseODE();
}
BENCHMARK(CarWorldStep_Bare)
    ->Name("KessumCarWorldStep8Cars100kTriangles/Bare")
    ->Unit(benchmark::kMicrosecond);

} // namespace CarWorldStepBenchs
