// The car kit's level and car file readers over outside bytes. A level that
// reads whole is put into a physics world and a segment is cast through it.
//
// Input: byte 0 chooses the reader (even: level file, odd: car file); the
// rest is the file. The engine API object is empty: the readers' log and
// mesh calls go nowhere.

#include "platform/physkit/StaticObject.h"
#include "platform/physkit/World.h"
#include "plugin/carkit/CarFile.h"
#include "plugin/carkit/LevelFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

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
        reader.Read(file, car);
        fclose(file);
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
    return 0;
}
