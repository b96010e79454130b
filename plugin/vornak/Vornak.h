#pragma once

// The car world (gVornak): one physics world with the level's collision
// meshes, the cars and the script objects they drive, the level's
// checkpoints and light octree, the broken-car bits, and the replay store.
// Script objects are held as kept object references and turned into
// temporary handles whenever the world calls the engine with them.
// A car index is a car's place in the car list, 0 first; an operation given
// an index outside the list does nothing. While it exists, the physics
// kit's warnings go to the plug-in's log, and its replay store
// is the one the saved-settings and leaderboard services use. Window thread
// only.

#include "platform/physkit/CarTemplate.h"
#include "platform/physkit/DynamicObject.h"
#include "platform/physkit/World.h"
#include "plugin/carkit/DynamicObjectCarArcade.h"
#include "plugin/carkit/LevelFile.h"
#include "plugin/carkit/LightOctree.h"
#include "plugin/replay/ReplayStore.h"
#include "plugin/vornak/VornakReplayBlobs.h"
#include "script/plugin/KVRX.h"

#include <memory>
#include <string>
#include <vector>

namespace PK {
class StaticObject;
}

class Vornak
{
public:
    // Collision filter of the level's bodies: cars pass through cars and
    // bits, bits collide with bits, both with the level.
    static constexpr uint32_t kCarCategory = 1;
    static constexpr uint32_t kCarMask = 1 | 2;
    static constexpr uint32_t kBitCategory = 2;
    static constexpr uint32_t kBitMask = 1 | 4;
    static constexpr uint32_t kCheckpointAttribute = 0x8000000;
    static constexpr int kWheelCount = 4;
    // Level and car names become file names: only these characters, at
    // most this many of them.
    static constexpr size_t kMaxNameLength = 64;

    using Checkpoint = LevelFile::Checkpoint;

    struct CarControls
    {
        float steering = 0.0f;
        float accelerator = 0.0f;
        float brake = 0.0f;
        float handBrake = 0.0f;
        float steeringHelp = 0.0f;
        float tractionControl = 0.0f;
        float rocket = 0.0f;
    };

    Vornak();
    virtual ~Vornak();
    Vornak(Vornak const &) = delete;
    Vornak &operator=(Vornak const &) = delete;

    // Unloads, then reads "./carkit/<name>.bin". The visual object (or nil)
    // gets the level's runtime mesh; the children of the extra collision
    // parent (or nil) add their meshes to the collision geometry.
    bool LoadScene(char const *name, KVRX::AIVariable const &visualObject,
                   KVRX::AIVariable const &extraCollisionParent);
    void UnloadScene();
    // Needs a loaded level. The wheel dummy (or nil) shows the wheels
    // through its children 1 to 4; its child 0 shows the body box.
    bool CreateCar(char const *name, KVRX::AIVariable const &carObject, KVRX::AIVariable const &wheelDummy);
    void DestroyCar(int index);
    // Steps the world steps times by timeFactor/60 s, writes every car's,
    // wheel's and bit's place to its script object, then sends the
    // checkpoint events the steps met. A step the physics kit would refuse
    // (not finite, negative, or longer than its longest) is refused once,
    // with a warning, and nothing steps.
    void Update(int steps, float timeFactor);

    void UpdateControls(int index, CarControls const &controls);
    void SetResting(int index, bool resting);
    void SetCollisionsEnabled(int index, bool enabled);
    // Moves the car body to the car object's place in the world.
    void UpdateCarTransform(int index);
    bool GetVelocity(int index, PK::Vector3 &linear, PK::Vector3 &angular) const;
    void SetVelocity(int index, PK::Vector3 linear, PK::Vector3 angular);
    // Body to world (R^T d) or world to body (R d); false for a car outside
    // the list.
    bool TransformVector(int index, PK::Vector3 d, bool localToGlobal, PK::Vector3 &result) const;
    int GetCollisionCount(int index) const;
    // Null for a car or contact outside its list.
    PK::DynamicObject::Contact const *GetCollision(int index, int contact) const;
    bool GetGroundNormal(int index, PK::Vector3 &normal) const;
    int GetNumWheelsOnGround(int index) const;
    // The wheel's line fraction of the last step (-1 when it touched
    // nothing); false for a car outside the list or a wheel outside 0..3.
    bool GetWheelCollision(int index, int wheel, float &fraction) const;

    // Against the level meshes; false without a hit or a level.
    bool TestRay(PK::Vector3 start, PK::Vector3 end, PK::World::SegmentHit &hit) const;
    // False without a level.
    bool GetOctreeRadiance(PK::Vector3 point, PK::Vector3 &colour) const;
    int GetCheckpointCount() const { return int(m_checkpoints.size()); }
    // Null for an index outside the list.
    Checkpoint const *GetCheckpoint(int index) const;

    void BitsCreateBox(int index, KVRX::AIVariable const &object, PK::Vector3 size);
    void BitsAdd(int index, KVRX::AIVariable const &object, PK::Vector3 linear, PK::Vector3 angular);
    void BitsRemoveAll(int index);

    ReplayStore &GetReplayStore() { return m_replays; }
    bool IsLevelLoaded() const { return m_levelLoaded; }
    int GetLevelSerial() const { return m_levelSerial; }
    int GetCarCount() const { return int(m_cars.size()); }
    PK::DynamicObjectCarArcade *GetCarBody(int index) const;

    // True for a name that may become a file name: 1 to 64 of A-Z, a-z,
    // 0-9, '_' and '-'.
    static bool IsSafeName(char const *name);

private:
    struct Bit
    {
        KVRX::AIVariable object; // kept reference
        std::unique_ptr<PK::CollisionObjectConvex> box;
        std::unique_ptr<PK::DynamicObject> body;
    };
    struct Car
    {
        std::string name; // of its file, which names its bodies in the kit's warnings
        std::vector<Bit> bits;
        // The template holds the collision object the body is made of.
        std::unique_ptr<PK::CarTemplate> carTemplate;
        std::unique_ptr<PK::DynamicObjectCarArcade> body;
        KVRX::AIVariable carObject;  // kept reference
        KVRX::AIVariable wheelDummy; // kept reference, or nil
    };
    struct CheckpointEvent
    {
        PK::Vector3 normal;
        int32_t attribute;
        int car;
    };

    Car const *FindCar(int index) const;
    Car *FindCar(int index);
    bool BuildExtraMesh(KVRX::AIVariable const &parent);
    void SizeWheelDummy(KVRX::AIVariable const &dummy, PK::CarTemplate const &car);
    void WriteCarObjects(Car const &car);
    void SendCheckpointEvents();
    static bool OnCheckpoint(PK::World::ContactRecord const &record, void *user);

    bool m_levelLoaded = false;
    int m_levelSerial = 0;
    std::unique_ptr<PK::World> m_world;
    std::unique_ptr<PK::CollisionObjectAABBMesh> m_levelMeshData;
    std::unique_ptr<PK::StaticObject> m_levelMesh;
    std::unique_ptr<PK::CollisionObjectAABBMesh> m_extraMeshData;
    std::unique_ptr<PK::StaticObject> m_extraMesh;
    LightOctree m_octree;
    std::vector<Checkpoint> m_checkpoints;
    std::vector<Car> m_cars;
    std::vector<CheckpointEvent> m_checkpointEvents;
    ReplayStore m_replays;
    VornakReplayBlobs m_replayBlobs{m_replays};
};

extern Vornak *gVornak;
