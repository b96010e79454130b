/*
 * Exposes the car world and its replay store to scripts. A callback gets an argument count, an
 * argument array and a results array, reads its arguments by position, calls gVornak or the store
 * behind Replays(), and returns how many results it wrote. The callbacks hold no state of their
 * own: what lasts between calls lives behind the global gVornak, which is tested for null before
 * it is used. Argument and result positions are a contract with the strings in the function table,
 * so callback and table row have to change together. The constructor at the end passes both tables
 * to ScriptPackage.
 */
#include "plugin/vornak/vornakPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/vornak/Vornak.h"

namespace {

using CallbackArguments::At;
using CallbackArguments::ReadBoolean;
using CallbackArguments::ReadInt;
using CallbackArguments::ReadNumber;
using KVRX::AIVariable;

// Results that name nothing: n nils.
int PutNils(AIVariable *results, int n)
{
    for (int i = 0; i < n; ++i)
        results[i] = AIVariable();
    // Handing n back lets a callback finish with a single return and still report its full result
    // count, so a script unpacks the same number of values whether or not something was found.
    return n;
}

// Writes the values from results[0] upward and returns how many there were. Everything becomes a
// float here, so callbacks that also return an integer or a string store that value themselves and
// work out the total on their own.
int PutNumbers(AIVariable *results, std::initializer_list<float> values)
{
    int n = 0;
    for (float v : values)
        results[n++] = AIVariable(v);
    return n;
}

int PutVector(AIVariable *results, PK::Vector3 v) { return PutNumbers(results, {v.x, v.y, v.z}); }

// Uses three arguments in a row, so the next free position is first + 3. With first = 3 it reads
// arguments 3, 4 and 5.
PK::Vector3 ReadVector(int count, AIVariable const *arguments, int first)
{
    return {ReadNumber(count, arguments, first), ReadNumber(count, arguments, first + 1),
            ReadNumber(count, arguments, first + 2)};
}

// An object argument: a handle, or nil for anything else.
AIVariable ReadObject(int count, AIVariable const *arguments, int index)
{
    AIVariable const v = At(count, arguments, index);
    return v.IsHandle() ? v : AIVariable();
}

// A boolean whose absence (or nil) reads as true.
bool ReadBooleanOrTrue(int count, AIVariable const *arguments, int index)
{
    // Nil is tested before the value is read, so leaving the argument out means true while an
    // explicit false still gives false.
    AIVariable const v = At(count, arguments, index);
    return v.IsNil() || v.GetBooleanValue();
}

// An integer whose absence (or nil) reads as the given value.
int ReadIntOr(int count, AIVariable const *arguments, int index, int absent)
{
    AIVariable const v = At(count, arguments, index);
    // Only nil is replaced. A script that passes 0 gets 0, even where the fallback is -1.
    return v.IsNil() ? absent : int(v);
}

// Before a game runs there is no car world: the functions do nothing and
// give what an empty world gives.
ReplayStore *Replays() { return gVornak != nullptr ? &gVornak->GetReplayStore() : nullptr; }

// Arguments 0 to 2 are the start of the ray and 3 to 5 its end point, not a direction. A hit gives
// point, normal and distance, seven numbers in all; a miss gives seven nils.
int Callback_vornak_testRaySceneCollision(int count, AIVariable const *arguments, AIVariable *results)
{
    PK::World::SegmentHit hit;
    // The null test has to stay on the left: the short circuit keeps TestRay from being called
    // without a world. The hit is read further down only after TestRay has returned true.
    if (gVornak == nullptr ||
        !gVornak->TestRay(ReadVector(count, arguments, 0), ReadVector(count, arguments, 3), hit))
        return PutNils(results, 7);
    return PutNumbers(results, {hit.point.x, hit.point.y, hit.point.z, hit.normal.x, hit.normal.y,
                                hit.normal.z, hit.distance});
}

int Callback_vornak_replayGetOwnerID(int count, AIVariable const *arguments, AIVariable *results)
{
    // Without a store the result is an empty string rather than nil, so the script receives a
    // string either way.
    std::string const name = Replays() != nullptr ? Replays()->GetOwnerName(ReadInt(count, arguments, 0),
                                                                            ReadInt(count, arguments, 1))
                                                  : std::string();
    // The local string is destroyed when the callback returns, so the script needs a copy that
    // outlives it; storing name.c_str() itself would leave a dangling pointer.
    results[0] = CopyStringToPool(name.c_str());
    return 1;
}

// Needs no car world and so works before a game runs. Arguments 0 to 2 are the first rotation, 3
// to 5 the second and 6 the blend factor; each axis is blended on its own, pairing argument 0 with
// 3, 1 with 4 and 2 with 5.
int Callback_vornak_interpolateRotation(int count, AIVariable const *arguments, AIVariable *results)
{
    float const t = ReadNumber(count, arguments, 6);
    return PutNumbers(
        results, {InterpolateAngle(ReadNumber(count, arguments, 0), ReadNumber(count, arguments, 3), t),
                  InterpolateAngle(ReadNumber(count, arguments, 1), ReadNumber(count, arguments, 4), t),
                  InterpolateAngle(ReadNumber(count, arguments, 2), ReadNumber(count, arguments, 5), t)});
}

int Callback_vornak_destroyCar(int count, AIVariable const *arguments, AIVariable *)
{
    // Like the other commands that return 0 results, this does nothing when there is no world, and
    // the script is not told the difference.
    if (gVornak != nullptr)
        gVornak->DestroyCar(ReadInt(count, arguments, 0));
    return 0;
}

int Callback_vornak_replayGetNumFrames(int count, AIVariable const *arguments, AIVariable *results)
{
    // A missing store counts as a replay of zero frames. The script gets a number and not nil, so
    // it can compare or loop on it without a special case.
    int const frames = Replays() != nullptr ? Replays()->GetNumFrames(ReadInt(count, arguments, 0),
                                                                      ReadInt(count, arguments, 1))
                                            : 0;
    results[0] = AIVariable(frames);
    return 1;
}

int Callback_vornak_carSetCollisionsEnabled(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->SetCollisionsEnabled(ReadInt(count, arguments, 0), ReadBoolean(count, arguments, 1));
    return 0;
}

int Callback_vornak_replaySaveRecording(int count, AIVariable const *arguments, AIVariable *)
{
    if (Replays() != nullptr)
        Replays()->SaveRecording(ReadInt(count, arguments, 0));
    return 0;
}

// Takes one frame as thirteen arguments in the same order in which replayRead returns them, so a
// frame read back can be passed straight in again.
int Callback_vornak_replayRecord(int count, AIVariable const *arguments, AIVariable *)
{
    if (Replays() == nullptr)
        return 0;
    ReplayFrame frame;
    // The position in this table is the argument index: argument 6 lands in horizontal, argument
    // 11 in brake. Reordering the entries would silently put values into the wrong members, since
    // they are all floats.
    float *fields[12] = {&frame.x,      &frame.y,       &frame.z,          &frame.rx,
                         &frame.ry,     &frame.rz,      &frame.horizontal, &frame.vertical,
                         &frame.thrust, &frame.reverse, &frame.rocket,     &frame.brake};
    for (int i = 0; i < 12; ++i)
        *fields[i] = ReadNumber(count, arguments, i);
    // The state is an integer, so it stays out of the float table and is read from the position
    // right after it.
    frame.state = ReadInt(count, arguments, 12);
    Replays()->Record(frame);
    return 0;
}

int Callback_vornak_replayRead(int count, AIVariable const *arguments, AIVariable *results)
{
    ReplayFrame f;
    // The second argument, registered as bAdvanceCounter, counts as true when left out, so a
    // script has to pass false explicitly to get the other behaviour. When Read fails, f is not
    // used and thirteen nils are returned.
    if (Replays() == nullptr ||
        !Replays()->Read(ReadInt(count, arguments, 0), ReadBooleanOrTrue(count, arguments, 1), f))
        return PutNils(results, 13);
    // The returned count of 12 is ignored because the state follows at index 12 as an integer,
    // which makes 13 results.
    PutNumbers(results, {f.x, f.y, f.z, f.rx, f.ry, f.rz, f.horizontal, f.vertical, f.thrust, f.reverse,
                         f.rocket, f.brake});
    results[12] = AIVariable(f.state);
    return 13;
}

int Callback_vornak_replayRewind(int count, AIVariable const *arguments, AIVariable *)
{
    if (Replays() != nullptr)
        Replays()->Rewind(ReadBoolean(count, arguments, 0), ReadInt(count, arguments, 1));
    return 0;
}

int Callback_vornak_replayInitStorage(int count, AIVariable const *arguments, AIVariable *)
{
    // A call without arguments reaches the store as -1, which keeps it distinct from a script that
    // passes 0.
    if (Replays() != nullptr)
        Replays()->InitStorage(ReadIntOr(count, arguments, 0, -1));
    return 0;
}

int Callback_vornak_replayStartRecording(int, AIVariable const *, AIVariable *)
{
    if (Replays() != nullptr)
        Replays()->StartRecording();
    return 0;
}

int Callback_vornak_replayStartReading(int count, AIVariable const *arguments, AIVariable *)
{
    int const readIndex = ReadInt(count, arguments, 0);
    // The check stands before the test for a store, so it is evaluated even when no game is
    // running.
    KESSUM_API_CHECK(readIndex >= 0, "readIndex >= 0", "Callback_vornak_replayStartReading", 260);
    // The two optional arguments have different fallbacks: a script that passes only 2 ends up
    // calling StartReading(2, -1, 0).
    if (Replays() != nullptr)
        Replays()->StartReading(readIndex, ReadIntOr(count, arguments, 1, -1),
                                ReadIntOr(count, arguments, 2, 0));
    return 0;
}

int Callback_vornak_bitsCreateBox(int count, AIVariable const *arguments, AIVariable *)
{
    // Argument 1 is the object, and nil is passed on if the script gave something other than a
    // handle. The three sizes follow in arguments 2 to 4.
    if (gVornak != nullptr)
        gVornak->BitsCreateBox(ReadInt(count, arguments, 0), ReadObject(count, arguments, 1),
                               ReadVector(count, arguments, 2));
    return 0;
}

int Callback_vornak_bitsAdd(int count, AIVariable const *arguments, AIVariable *)
{
    // Two vectors follow the object: arguments 2 to 4 are registered as vx, vy, vz and 5 to 7 as
    // rx, ry, rz. Both are plain vectors in the call, so swapping them would still compile.
    if (gVornak != nullptr)
        gVornak->BitsAdd(ReadInt(count, arguments, 0), ReadObject(count, arguments, 1),
                         ReadVector(count, arguments, 2), ReadVector(count, arguments, 5));
    return 0;
}

int Callback_vornak_bitsRemoveAll(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->BitsRemoveAll(ReadInt(count, arguments, 0));
    return 0;
}

// Gives the script the upper bound for its calls to carGetCollision. Without a world it is 0, so a
// loop over the collisions simply does not run.
int Callback_vornak_carGetCollisionCount(int count, AIVariable const *arguments, AIVariable *results)
{
    results[0] =
        AIVariable(gVornak != nullptr ? gVornak->GetCollisionCount(ReadInt(count, arguments, 0)) : 0);
    return 1;
}

int Callback_vornak_carGetCollision(int count, AIVariable const *arguments, AIVariable *results)
{
    // The contact belongs to the world and is only borrowed here; its values are copied into the
    // results before returning. Null covers both a missing world and a contact that GetCollision
    // does not find, and either one gives eight nils.
    PK::DynamicObject::Contact const *c =
        gVornak != nullptr ? gVornak->GetCollision(ReadInt(count, arguments, 0), ReadInt(count, arguments, 1))
                           : nullptr;
    if (c == nullptr)
        return PutNils(results, 8);
    return PutNumbers(results, {c->point.x, c->point.y, c->point.z, c->normal.x, c->normal.y, c->normal.z,
                                c->impulse, c->intersection});
}

int Callback_vornak_getOctreeRadiance(int count, AIVariable const *arguments, AIVariable *results)
{
    PK::Vector3 colour;
    // The colour is read only after the lookup has succeeded. A failed lookup gives three nils,
    // which a script can tell apart from black, returned as three zeros.
    if (gVornak == nullptr || !gVornak->GetOctreeRadiance(ReadVector(count, arguments, 0), colour))
        return PutNils(results, 3);
    return PutVector(results, colour);
}

int Callback_vornak_getCheckpointCount(int, AIVariable const *, AIVariable *results)
{
    // Zero without a world, so a script that walks the checkpoints by index makes no calls to
    // getCheckpoint.
    results[0] = AIVariable(gVornak != nullptr ? gVornak->GetCheckpointCount() : 0);
    return 1;
}

int Callback_vornak_getCheckpoint(int count, AIVariable const *arguments, AIVariable *results)
{
    Vornak::Checkpoint const *c =
        gVornak != nullptr ? gVornak->GetCheckpoint(ReadInt(count, arguments, 0)) : nullptr;
    if (c == nullptr)
        return PutNils(results, 7);
    // The id travels as a string while the other six values are numbers. The temporary from
    // IntToString lasts until the end of this statement, which is long enough for the copy into
    // the pool.
    results[0] = CopyStringToPool(IntToString(c->id).c_str());
    // Starts one place further on so as not to overwrite the id: the numbers fill results 1 to 6,
    // and the total is 7.
    PutNumbers(results + 1, {c->x, c->y, c->z, c->rx, c->ry, c->rz});
    return 7;
}

int Callback_vornak_carGetGroundNormal(int count, AIVariable const *arguments, AIVariable *results)
{
    PK::Vector3 normal;
    // No normal is reported as three nils rather than a zero vector, so the script has to test for
    // nil before it does arithmetic with the result.
    if (gVornak == nullptr || !gVornak->GetGroundNormal(ReadInt(count, arguments, 0), normal))
        return PutNils(results, 3);
    return PutVector(results, normal);
}

// The spelling of this name is repeated in the table's string, which is what scripts see, so
// changing that string would change the script interface.
int Callback_vornak_carGetWheeCollision(int count, AIVariable const *arguments, AIVariable *results)
{
    float fraction = -1.0f;
    // On failure the script gets a single nil and not the -1 that fraction starts with.
    if (gVornak == nullptr ||
        !gVornak->GetWheelCollision(ReadInt(count, arguments, 0), ReadInt(count, arguments, 1), fraction))
        return PutNils(results, 1);
    results[0] = AIVariable(fraction);
    return 1;
}

int Callback_vornak_carTransformVector(int count, AIVariable const *arguments, AIVariable *results)
{
    PK::Vector3 v;
    // The vector takes up arguments 1 to 3, which puts the direction flag, registered as
    // bLocalToGlobal, at position 4.
    if (gVornak == nullptr ||
        !gVornak->TransformVector(ReadInt(count, arguments, 0), ReadVector(count, arguments, 1),
                                  ReadBoolean(count, arguments, 4), v))
        return PutNils(results, 3);
    return PutVector(results, v);
}

int Callback_vornak_carGetNumWheelsOnGround(int count, AIVariable const *arguments, AIVariable *results)
{
    results[0] =
        AIVariable(gVornak != nullptr ? gVornak->GetNumWheelsOnGround(ReadInt(count, arguments, 0)) : 0);
    return 1;
}

// Returns two vectors as six numbers, in the order carSetVelocity expects them after its car
// index. A script can therefore read a car's velocities, change some of them and pass all six
// back.
int Callback_vornak_carGetVelocity(int count, AIVariable const *arguments, AIVariable *results)
{
    PK::Vector3 v, w;
    if (gVornak == nullptr || !gVornak->GetVelocity(ReadInt(count, arguments, 0), v, w))
        return PutNils(results, 6);
    return PutNumbers(results, {v.x, v.y, v.z, w.x, w.y, w.z});
}

int Callback_vornak_carSetVelocity(int count, AIVariable const *arguments, AIVariable *)
{
    // Both vectors are always sent together. A script that wants to change only one of them has to
    // read the other first with carGetVelocity.
    if (gVornak != nullptr)
        gVornak->SetVelocity(ReadInt(count, arguments, 0), ReadVector(count, arguments, 1),
                             ReadVector(count, arguments, 4));
    return 0;
}

int Callback_vornak_carUpdateTransform(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->UpdateCarTransform(ReadInt(count, arguments, 0));
    return 0;
}

int Callback_vornak_unloadScene(int, AIVariable const *, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->UnloadScene();
    return 0;
}

int Callback_vornak_carUpdateControls(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak == nullptr)
        return 0;
    Vornak::CarControls controls;
    // Table order again decides which argument goes where, this time shifted by one because
    // argument 0 is the car index: entry 3, handBrake, is filled from argument 4.
    float *fields[7] = {&controls.steering,  &controls.accelerator,  &controls.brake,
                        &controls.handBrake, &controls.steeringHelp, &controls.tractionControl,
                        &controls.rocket};
    for (int i = 0; i < 7; ++i)
        *fields[i] = ReadNumber(count, arguments, i + 1);
    gVornak->UpdateControls(ReadInt(count, arguments, 0), controls);
    return 0;
}

int Callback_vornak_carSetResting(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->SetResting(ReadInt(count, arguments, 0), ReadBoolean(count, arguments, 1));
    return 0;
}

int Callback_vornak_update(int count, AIVariable const *arguments, AIVariable *)
{
    // The step count is read as an integer and the time factor as a float, so a fraction belongs
    // in the second argument.
    if (gVornak != nullptr)
        gVornak->Update(ReadInt(count, arguments, 0), ReadNumber(count, arguments, 1));
    return 0;
}

int Callback_vornak_loadScene(int count, AIVariable const *arguments, AIVariable *)
{
    if (gVornak != nullptr)
        gVornak->LoadScene(CallbackArguments::ReadString(count, arguments, 0),
                           ReadObject(count, arguments, 1), ReadObject(count, arguments, 2));
    return 0;
}

int Callback_vornak_createCar(int count, AIVariable const *arguments, AIVariable *)
{
    // No result is returned, so the script does not learn an index for the new car from this call,
    // although the other car functions take one.
    if (gVornak != nullptr)
        gVornak->CreateCar(CallbackArguments::ReadString(count, arguments, 0),
                           ReadObject(count, arguments, 1), ReadObject(count, arguments, 2));
    return 0;
}

// Name, callback, results, parameters, description.
KVRX::AIFunction const kVornakFunctions[] = {
    {"testRaySceneCollision", &Callback_vornak_testRaySceneCollision, "x, y, z, nx, ny, nz, intersection",
     "x, y, z, endX, endY, endZ", "Makes a ray collision check.", nullptr},
    {"replayGetOwnerID", &Callback_vornak_replayGetOwnerID, "sUserID", "nReplayIndex, nReplaySubindex", "",
     nullptr},
    {"interpolateRotation", &Callback_vornak_interpolateRotation, "rx, ry, rz",
     "r1x, r1y, r1z, r2x, r2y, r2z, delta", "", nullptr},
    {"destroyCar", &Callback_vornak_destroyCar, "", "nCarIndex", "", nullptr},
    {"replayGetNumFrames", &Callback_vornak_replayGetNumFrames, "nNumFrames", "levelIndex, subIndex", "",
     nullptr},
    {"carSetCollisionsEnabled", &Callback_vornak_carSetCollisionsEnabled, "", "carIndex, bEnabled", "",
     nullptr},
    {"replaySaveRecording", &Callback_vornak_replaySaveRecording, "", "index", "", nullptr},
    {"replayRecord", &Callback_vornak_replayRecord, "",
     "x, y, z, rx, ry, rz, horizontal, vertical, thrust, reverse, rocket, brake, state", "", nullptr},
    {"replayRead", &Callback_vornak_replayRead,
     "x, y, z, rx, ry, rz, horizontal, vertical, thrust, reverse, rocket, brake, state",
     "readIndex, bAdvanceCounter", "", nullptr},
    {"replayRewind", &Callback_vornak_replayRewind, "", "bRecording, nNumFrames", "", nullptr},
    {"replayInitStorage", &Callback_vornak_replayInitStorage, "", "numLevels", "", nullptr},
    {"replayStartRecording", &Callback_vornak_replayStartRecording, "", "", "", nullptr},
    {"replayStartReading", &Callback_vornak_replayStartReading, "", "readIndex, index, subindex", "",
     nullptr},
    {"bitsCreateBox", &Callback_vornak_bitsCreateBox, "", "nCarIndex, hObject, sizeX, sizeY, sizeZ",
     "Creates physics for one bit of broken car.", nullptr},
    {"bitsAdd", &Callback_vornak_bitsAdd, "", "nCarIndex, hObject, vx, vy, vz, rx, ry, rz",
     "Adds the bit to the physics system.", nullptr},
    {"bitsRemoveAll", &Callback_vornak_bitsRemoveAll, "", "nCarIndex", "Removes all bits from physics.",
     nullptr},
    {"carGetCollisionCount", &Callback_vornak_carGetCollisionCount, "nCount", "carIndex",
     "Returns the number of collisions last frame.", nullptr},
    {"carGetCollision", &Callback_vornak_carGetCollision, "x, y, z, nx, ny, nz, impulse, intersection",
     "carIndex, nIndex", "Returns the info of the specified collision last frame.", nullptr},
    {"getOctreeRadiance", &Callback_vornak_getOctreeRadiance, "nRed, nGreen, nBlue", "nX, nY, nZ", "",
     nullptr},
    {"getCheckpointCount", &Callback_vornak_getCheckpointCount, "nCount", "", "", nullptr},
    {"getCheckpoint", &Callback_vornak_getCheckpoint, "id, x, y, z, rx, ry, rz", "nIndex", "", nullptr},
    {"carGetGroundNormal", &Callback_vornak_carGetGroundNormal, "x, y, z", "carIndex", "", nullptr},
    {"carGetWheeCollision", &Callback_vornak_carGetWheeCollision, "nDepth", "carIndex, nWheelIndex", "",
     nullptr},
    {"carTransformVector", &Callback_vornak_carTransformVector, "x, y, z",
     "carIndex, x, y, z, bLocalToGlobal", "", nullptr},
    {"carGetNumWheelsOnGround", &Callback_vornak_carGetNumWheelsOnGround, "nNum", "carIndex", "", nullptr},
    {"carGetVelocity", &Callback_vornak_carGetVelocity, "vx, vy, vz, rx, ry, rz", "carIndex", "", nullptr},
    {"carSetVelocity", &Callback_vornak_carSetVelocity, "", "carIndex, nVx, nVy, nVz, nRx, nRy, nRz", "",
     nullptr},
    {"carUpdateTransform", &Callback_vornak_carUpdateTransform, "", "carIndex", "", nullptr},
    {"unloadScene", &Callback_vornak_unloadScene, "", "", "", nullptr},
    {"carUpdateControls", &Callback_vornak_carUpdateControls, "",
     "carIndex, nSteeringAngle, nAccelerator, nBrake, nHandBrake, nSteeringHelp, nTractionControl, nRocket",
     "", nullptr},
    {"carSetResting", &Callback_vornak_carSetResting, "", "carIndex, bResting", "", nullptr},
    {"update", &Callback_vornak_update, "", "nNumSteps, nTimeFactor", "", nullptr},
    {"loadScene", &Callback_vornak_loadScene, "", "sName, hDummyObject", "", nullptr},
    {"createCar", &Callback_vornak_createCar, "", "sName, hObject, hDummyObject", "", nullptr},
};

// C++ does not allow an array without elements, so a package with no constants of its own still
// needs an entry here for the constructor to pass on.
KVRX::AIConstant const kVornakConstants[] = {
    KESSUM_EMPTY_CONSTANTS,
};

} // namespace

// The base class gets pointers to the two tables, which have static storage and so outlive any
// package object. The sizes are computed from the arrays, so a new row is counted without touching
// this code.
vornakPackage::vornakPackage()
    : ScriptPackage("vornak", kVornakFunctions, KESSUM_TABLE_SIZE(kVornakFunctions), kVornakConstants,
                    KESSUM_TABLE_SIZE(kVornakConstants))
{
}
