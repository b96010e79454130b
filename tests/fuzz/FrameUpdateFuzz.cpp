// The game plug-in's frame-update decoders over received bytes: a packet
// either decodes whole, with no more records than its counts and its bytes
// allow, and encodes again into the same bytes it was read from, or it is
// refused. Then the packet is applied, as a client's on a server and as the
// server's on a client, to the objects of a running car world: every
// player, dynamic object and bullet is a car body on a level's ground, and
// the engine's setters move those bodies. Whatever the records hold (values
// that are no numbers, infinities, huge numbers), the world keeps stepping
// and every body's state stays numbers.
//
// Input: the packet itself, read both as a client's and as a server's.

#include "platform/physkit/CollisionObjectAABBMesh.h"
#include "platform/physkit/StaticObject.h"
#include "platform/physkit/World.h"
#include "plugin/Kessum.h"
#include "plugin/carkit/DynamicObjectCarArcade.h"
#include "plugin/core/Events.h"
#include "plugin/core/Log.h"
#include "plugin/net/FrameUpdate.h"
#include "plugin/net/Net.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void FrameUpdateFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

// The bytes read equal the bytes a new encoding writes (the type id comes
// from the input).
void FrameUpdateFuzzSame(std::vector<unsigned char> const &input, uint32_t read, unsigned char const *again,
                         uint32_t length)
{
    FrameUpdateFuzzCheck(length == read);
    FrameUpdateFuzzCheck(memcmp(input.data(), again, length) == 0);
}

// ---- The car world the records are applied to ----

// A scene object of the game: a car body, the heading it was given, and
// what the frame updates ask of it.
struct FrameUpdateFuzzThing
{
    PK::DynamicObjectCarArcade car;
    float heading = 0.0f; // degrees
    bool local = false;
    int owner = -1; // the player holding it; -1 for nobody
};

// The game's lists, which handles also name.
struct FrameUpdateFuzzList
{
    std::vector<FrameUpdateFuzzThing *> items;
};

struct FrameUpdateFuzzWorld
{
    static constexpr int kPlayers = 2;
    static constexpr int kObjects = 2;
    static constexpr int kBullets = 2;

    PK::World world;
    std::unique_ptr<PK::CollisionObjectAABBMesh> ground;
    std::unique_ptr<PK::StaticObject> groundObject;
    std::array<FrameUpdateFuzzThing, kPlayers + kObjects + kBullets> things;
    FrameUpdateFuzzList players, objects, bullets;

    explicit FrameUpdateFuzzWorld(PK::CarTemplate const &car)
    {
        ground = std::make_unique<PK::CollisionObjectAABBMesh>();
        float const half = 200.0f;
        ground->AddVertex({-half, 0.0f, -half});
        ground->AddVertex({-half, 0.0f, half});
        ground->AddVertex({half, 0.0f, half});
        ground->AddVertex({half, 0.0f, -half});
        uint16_t const quad[4] = {0, 1, 2, 3};
        ground->AddPolygon(quad, 4, 1);
        groundObject = std::make_unique<PK::StaticObject>(ground.get());
        groundObject->AddToWorld();
        for (FrameUpdateFuzzThing &thing : things) {
            FrameUpdateFuzzCheck(thing.car.Initialise(car));
            thing.car.AddToWorld(true);
            PK::DynamicObjectCarArcade::Controls controls;
            controls.accelerator = 1.0f;
            controls.steering = 0.5f;
            thing.car.SetControls(controls);
        }
        Reset();
        // Player 0 is this machine's; object 0 is held by player 1, object 1
        // by nobody.
        things[0].local = true;
        things[kPlayers].owner = 1;
        for (int i = 0; i < kPlayers; ++i)
            players.items.push_back(&things[size_t(i)]);
        for (int i = 0; i < kObjects; ++i)
            objects.items.push_back(&things[size_t(kPlayers + i)]);
        for (int i = 0; i < kBullets; ++i)
            bullets.items.push_back(&things[size_t(kPlayers + kObjects + i)]);
    }

    // Every car back on its start, at rest; then the world runs a few
    // steps, as a game has before updates arrive.
    void Reset()
    {
        for (size_t i = 0; i < things.size(); ++i) {
            FrameUpdateFuzzThing &thing = things[i];
            thing.heading = 0.0f;
            thing.car.SetFrame(PK::Matrix3(), {float(i) * 4.0f, 1.0f, 0.0f});
            thing.car.SetLinearVelocity({});
            thing.car.SetAngularVelocity({});
            thing.car.Wake();
        }
        for (int i = 0; i < 3; ++i)
            world.Step(1.0f / 60.0f);
    }

    bool Finite() const
    {
        for (FrameUpdateFuzzThing const &thing : things) {
            PK::Vector3 const v[] = {thing.car.GetPosition(), thing.car.GetLinearVelocity(),
                                     thing.car.GetAngularVelocity()};
            for (PK::Vector3 const &value : v)
                if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
                    return false;
        }
        return true;
    }
};

FrameUpdateFuzzWorld *gFrameUpdateFuzzWorld = nullptr;

KVRX::AIVariable FrameUpdateFuzzHandle(void *record)
{
    KVRX::AIVariable v;
    v.SetHandleValue(record);
    return v;
}

FrameUpdateFuzzThing *FrameUpdateFuzzThingOf(KVRX::AIVariable const &v)
{
    if (gFrameUpdateFuzzWorld == nullptr || !v.IsHandle())
        return nullptr;
    for (FrameUpdateFuzzThing &thing : gFrameUpdateFuzzWorld->things)
        if (v.GetHandleValue() == &thing)
            return &thing;
    return nullptr;
}

FrameUpdateFuzzList *FrameUpdateFuzzListOf(KVRX::AIVariable const &v)
{
    if (gFrameUpdateFuzzWorld == nullptr || !v.IsHandle())
        return nullptr;
    FrameUpdateFuzzWorld &w = *gFrameUpdateFuzzWorld;
    for (FrameUpdateFuzzList *list : {&w.players, &w.objects, &w.bullets})
        if (v.GetHandleValue() == list)
            return list;
    return nullptr;
}

// The rotation of a heading about z, as the engine turns a planar object.
PK::Matrix3 FrameUpdateFuzzRotation(float degrees)
{
    float const a = degrees * 3.14159265f / 180.0f;
    PK::Matrix3 r;
    r.x = {std::cos(a), std::sin(a), 0.0f};
    r.y = {-std::sin(a), std::cos(a), 0.0f};
    return r;
}

// The engine functions the frame updates call, over the car world.
void FrameUpdateFuzzFillEngine()
{
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    api->table_getSize = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FrameUpdateFuzzList *list = n > 0 ? FrameUpdateFuzzListOf(a[0]) : nullptr;
        r[0] = KVRX::AIVariable(list != nullptr ? int(list->items.size()) : 0);
        return 1;
    };
    api->table_getAt = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FrameUpdateFuzzList *list = n > 1 ? FrameUpdateFuzzListOf(a[0]) : nullptr;
        int const i = n > 1 ? int(a[1]) : -1;
        if (list == nullptr || i < 0 || i >= int(list->items.size()))
            return 0;
        r[0] = FrameUpdateFuzzHandle(list->items[size_t(i)]);
        return 1;
    };
    api->object_getChildCount = api->table_getSize;
    api->object_getChildAt = api->table_getAt;
    api->object_isEqualTo = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable(n > 1 && FrameUpdateFuzzThingOf(a[0]) == FrameUpdateFuzzThingOf(a[1]));
        return 1;
    };
    api->object_getAIVariable = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FrameUpdateFuzzThing *thing = n > 2 ? FrameUpdateFuzzThingOf(a[0]) : nullptr;
        if (thing == nullptr || !a[2].IsString())
            return 0;
        std::string const variable = a[2].GetStringValue();
        if (variable == "IsLocal")
            r[0] = KVRX::AIVariable(thing->local);
        else if (variable == "hOwner" && thing->owner >= 0)
            r[0] = FrameUpdateFuzzHandle(gFrameUpdateFuzzWorld->players.items[size_t(thing->owner)]);
        else
            r[0] = KVRX::AIVariable();
        return 1;
    };
    api->object_getAIState = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = KVRX::AIVariable("");
        return 1;
    };
    api->object_setTranslation = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        if (FrameUpdateFuzzThing *thing = n > 3 ? FrameUpdateFuzzThingOf(a[0]) : nullptr)
            thing->car.SetFrame(FrameUpdateFuzzRotation(thing->heading),
                                {a[1].GetNumberValue(), a[2].GetNumberValue(), a[3].GetNumberValue()});
        return 0;
    };
    api->object_setRotation = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        if (FrameUpdateFuzzThing *thing = n > 3 ? FrameUpdateFuzzThingOf(a[0]) : nullptr) {
            thing->heading = a[3].GetNumberValue();
            thing->car.SetFrame(FrameUpdateFuzzRotation(thing->heading), thing->car.GetPosition());
        }
        return 0;
    };
    api->dynamics_setLinearVelocity = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        if (FrameUpdateFuzzThing *thing = n > 3 ? FrameUpdateFuzzThingOf(a[0]) : nullptr)
            thing->car.SetLinearVelocity(
                {a[1].GetNumberValue(), a[2].GetNumberValue(), a[3].GetNumberValue()});
        return 0;
    };
    api->dynamics_setAngularVelocity = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        float const radians = 3.14159265f / 180.0f;
        if (FrameUpdateFuzzThing *thing = n > 3 ? FrameUpdateFuzzThingOf(a[0]) : nullptr)
            thing->car.SetAngularVelocity({a[1].GetNumberValue() * radians, a[2].GetNumberValue() * radians,
                                           a[3].GetNumberValue() * radians});
        return 0;
    };
}

PK::CarTemplate const &FrameUpdateFuzzCar()
{
    static PK::CarTemplate car;
    static bool const made = [] {
        car.SetBox({0.0f, 0.5f, 0.0f}, {0.9f, 0.4f, 2.0f});
        for (float x : {-0.8f, 0.8f})
            for (float z : {-1.4f, 1.4f}) {
                PK::CarTemplate::Wheel wheel;
                wheel.start = {x, 0.5f, z};
                wheel.end = {x, -0.3f, z};
                wheel.radius = 0.35f;
                wheel.flags = z > 0.0f ? PK::DynamicObjectCarArcade::kWheelSteerable : 0u;
                car.AddWheel(wheel);
            }
        return true;
    }();
    FrameUpdateFuzzCheck(made);
    return car;
}

// The packet applied both ways to the car world, which then runs a while.
// The world is made once (its collision space is costly to build) and set
// back to its start for each input.
void FrameUpdateFuzzApply(std::vector<unsigned char> const &packet)
{
    static FrameUpdateFuzzWorld *made = new FrameUpdateFuzzWorld(FrameUpdateFuzzCar());
    FrameUpdateFuzzWorld &world = *made;
    world.Reset();
    gFrameUpdateFuzzWorld = &world;
    KVRX::AIVariable const objects = FrameUpdateFuzzHandle(&world.objects);
    KVRX::AIVariable const players = FrameUpdateFuzzHandle(&world.players);
    KVRX::AIVariable const bullets = FrameUpdateFuzzHandle(&world.bullets);
    uint32_t const length = uint32_t(packet.size());
    constexpr uint32_t kServer = 1;
    constexpr uint32_t kClient = 2;

    gNet->Shutdown();
    gNet->SetIsServer();
    ApplyFrameClientUpdate(packet.data(), length, kClient, objects, players);
    for (int i = 0; i < 10; ++i)
        world.world.Step(1.0f / 60.0f);
    FrameUpdateFuzzCheck(world.Finite());

    gNet->SetIsClient(kServer);
    ApplyFrameServerUpdate(packet.data(), length, kServer, objects, players, bullets);
    for (int i = 0; i < 10; ++i)
        world.world.Step(1.0f / 60.0f);
    FrameUpdateFuzzCheck(world.Finite());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetWindowThread();
    Net::Create();
    FrameUpdateFuzzFillEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<unsigned char> packet(data, data + size);
    uint16_t const id = size >= 2 ? uint16_t(packet[0] | (packet[1] << 8)) : 0;
    static unsigned char buffer[4096];

    FrameClientUpdate client;
    uint32_t read = 0;
    if (DecodeFrameClientUpdate(packet.data(), uint32_t(size), client, read)) {
        FrameUpdateFuzzCheck(read <= size);
        FrameUpdateFuzzCheck(client.aObjects.size() <= 255 && client.aPlayers.size() <= 255);
        FrameUpdateFuzzCheck(read == 4 + client.aObjects.size() * 25 + client.aPlayers.size() * 37);
        uint32_t const length = EncodeFrameClientUpdate(id, client, buffer, sizeof(buffer));
        if (read <= sizeof(buffer))
            FrameUpdateFuzzSame(packet, read, buffer, length);
    }
    FrameServerUpdate server;
    read = 0;
    if (DecodeFrameServerUpdate(packet.data(), uint32_t(size), server, read)) {
        FrameUpdateFuzzCheck(read <= size);
        FrameUpdateFuzzCheck(read == 5 + server.aObjects.size() * 24 + server.aPlayers.size() * 32 +
                                         server.aBullets.size() * 16);
        uint32_t const length = EncodeFrameServerUpdate(id, server, buffer, sizeof(buffer));
        if (read <= sizeof(buffer))
            FrameUpdateFuzzSame(packet, read, buffer, length);
    }
    FrameUpdateFuzzApply(packet);
    Events::Clear();
    return 0;
}
