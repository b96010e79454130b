#pragma once

// A level file (version 3): chunks "SKY ", "ROCT", "CHCK", "VIS " and
// "COL " in that order. The reader keeps the light octree, the checkpoint
// list (a default checkpoint first) and the collision mesh; with a visual
// object it fills a runtime mesh of that object through the engine.
// Any count, index or depth the file cannot back fails the read, and so
// does a collision vertex the physics kit cannot take (not finite, or
// beyond its range).

#include "platform/physkit/CollisionObjectAABBMesh.h"
#include "plugin/carkit/LightOctree.h"
#include "script/plugin/KVRX.h"

#include "plugin/carkit/VornakFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class LevelFile
{
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kMaxIndexBuffers = 16;
    static constexpr uint32_t kSkipPolygon = 0x2000000;
    static constexpr uint32_t kCheckpointPolygon = 0x8000000;

    using Result = VornakFileResult;

    struct Checkpoint
    {
        int32_t id = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float rx = 0.0f, ry = 0.0f, rz = 0.0f; // degrees
    };

    // Reads from the file's current position. A nil visual object reads
    // and drops the "VIS " chunk.
    Result Read(FILE *file, KVRX::AIVariable const &visualObject);
    uint32_t GetVersion() const { return m_version; }

    LightOctree const &GetOctree() const { return m_octree; }
    std::vector<Checkpoint> const &GetCheckpoints() const { return m_checkpoints; }
    // Taken by the car world for its static object.
    std::unique_ptr<PK::CollisionObjectAABBMesh> TakeCollisionMesh() { return std::move(m_collision); }
    PK::CollisionObjectAABBMesh const *GetCollisionMesh() const { return m_collision.get(); }

private:
    struct VisualVertex
    {
        float x, y, z, u, v;
    };

    bool ReadCheckpoints(VornakFile &file);
    bool ReadVisual(VornakFile &file, KVRX::AIVariable const &visualObject);
    bool ReadCollision(VornakFile &file);
    static void FillRuntimeMesh(KVRX::AIVariable const &visualObject,
                                std::vector<VisualVertex> const &vertices,
                                std::vector<uint16_t> const &indexes);

    uint32_t m_version = 0;
    LightOctree m_octree;
    std::vector<Checkpoint> m_checkpoints;
    std::unique_ptr<PK::CollisionObjectAABBMesh> m_collision;
};
