// The car kit's level and car file readers over outside bytes. A level that
// reads whole is put into a physics world with a box and a car dropped on
// it, stepped, and a segment is cast through it; a car that reads whole is
// made a body on a flat ground and driven for a few steps.
//
// Input: byte 0 chooses the reader (even: level file, odd: car file); the
// rest is the file. The engine API object is empty: the readers' log and
// mesh calls go nowhere, and so do the physics kit's warnings.

#include "platform/physkit/StaticObject.h"
#include "platform/physkit/Warning.h"
#include "platform/physkit/World.h"
#include "plugin/carkit/CarFile.h"
#include "plugin/carkit/DynamicObjectCarArcade.h"
#include "plugin/carkit/LevelFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCarkitFuzzSteps = 8;
constexpr float kCarkitFuzzStep = 1.0f / 60.0f;

void DropWarning(char const *) {}

// A car from the template, on its way down at (0.5, 3, 0.25) with full
// throttle and some steering, and a unit box beside it; the world steps.
void DriveOver(PK::World &world, PK::CarTemplate const &car)
{
    PK::DynamicObjectCarArcade body;
    if (body.Initialise(car)) {
        body.SetFrame({}, {0.5f, 3.0f, 0.25f});
        body.AddToWorld(true);
        body.SetControls({0.5f, 1.0f});
    }
    PK::CollisionObjectConvex box({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    PK::DynamicObject crate;
    crate.Initialise(&box);
    crate.SetFrame({}, {2.0f, 1.0f, 0.0f});
    crate.AddToWorld(true);
    for (int i = 0; i < kCarkitFuzzSteps; ++i)
        world.Step(kCarkitFuzzStep);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    PK::SetWarningHook(&DropWarning);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size < 2)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return 0;
    if ((data[0] & 1) != 0) {
        PK::CarTemplate car;
        CarFile reader;
        CarFile::Result const result = reader.Read(file, car);
        fclose(file);
        if (result != CarFile::Result::kOk)
            return 0;
        PK::World world;
        PK::CollisionObjectAABBMesh ground;
        ground.AddVertex({-50, 0, -50});
        ground.AddVertex({-50, 0, 50});
        ground.AddVertex({50, 0, 50});
        ground.AddVertex({50, 0, -50});
        uint16_t const quad[] = {0, 1, 2, 3};
        ground.AddPolygon(quad, 4, 0);
        PK::StaticObject object(&ground);
        object.AddToWorld();
        DriveOver(world, car);
        return 0;
    }
    LevelFile level;
    LevelFile::Result const result = level.Read(file, KVRX::AIVariable());
    fclose(file);
    if (result != LevelFile::Result::kOk)
        return 0;
    level.GetOctree().Lookup({1.0f, 2.0f, 3.0f});
    PK::World world;
    std::unique_ptr<PK::CollisionObjectAABBMesh> mesh = level.TakeCollisionMesh();
    PK::StaticObject object(mesh.get());
    object.AddToWorld();
    PK::World::SegmentHit hit;
    world.SegmentTest({0.5f, 100.0f, 0.25f}, {0.5f, -100.0f, 0.25f}, hit);
    PK::CarTemplate car;
    car.SetBox({0, 0.5f, 0}, {1, 0.5f, 2});
    for (float x : {-1.0f, 1.0f})
        for (float z : {1.5f, -1.5f})
            car.AddWheel({{x, 1, z}, {x, -0.7f, z}, 0.3f});
    DriveOver(world, car);
    return 0;
}
