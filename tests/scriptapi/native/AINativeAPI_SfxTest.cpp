/*
 * Checks the script functions that drive the particle emitters, particle fields and polygon trails
 * of an effects object. A test attaches effects with AddEffects, passes a function number and
 * script values to Call, and reads the answer as a number or as text; where the stored state
 * matters, it looks at the engine's emitter or trail directly. Emitters and trails change over
 * time only when a test runs their frames, so counts are read after explicit steps. The bare
 * object and indexes out of range show what the functions answer when there is nothing to act on.
 * Results lie in the shared aResults until the next call.
 */
#include "tests/scriptapi/SfxTestEffects.h"
#include "tests/scriptapi/native/NativeResultFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace AINativeAPI_SfxTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace Id {
// The functions are reached by number alone, so a name must stay with its number. Emitter
// functions take the emitter's index after the object, while the field functions address the
// object as a whole and take the index of a field.
constexpr unsigned int getParticleEmitterCount = 0xA72053DFu;
constexpr unsigned int startParticleEmitterAt = 0x4853F133u;
constexpr unsigned int startAllParticleEmitters = 0x282A6EA8u;
constexpr unsigned int stopParticleEmitterAt = 0x168211E4u;
constexpr unsigned int stopAllParticleEmitters = 0x465981D9u;
constexpr unsigned int pauseParticleEmitterAt = 0x0FD4E367u;
constexpr unsigned int pauseAllParticleEmitters = 0x0544C037u;
constexpr unsigned int setParticleEmitterTranslationAt = 0xA8F7D457u;
constexpr unsigned int setParticleEmitterRotationAt = 0x2916B330u;
constexpr unsigned int setParticleEmitterGenerationRateAt = 0x1FA051EEu;
constexpr unsigned int setParticleEmitterUniformScaleAt = 0x52429319u;
constexpr unsigned int setParticleEmitterLifeTimeFactorAt = 0xAAB1ABEFu;
constexpr unsigned int setParticleEmitterInitialSpeedFactorAt = 0x219E450Eu;
constexpr unsigned int setParticleEmitterInitialCountFactorAt = 0x11C3EC14u;
constexpr unsigned int setParticleEmitterMaxCountLimitAt = 0xDF4C705Cu;
constexpr unsigned int getParticleEmitterUniformScaleAt = 0x3E91E7DAu;
constexpr unsigned int setParticleEmitterOpacityAt = 0x262DB315u;
constexpr unsigned int getParticleEmitterOpacityAt = 0x19187305u;
constexpr unsigned int getParticleEmitterNameAt = 0xABC64A26u;
constexpr unsigned int getParticleEmitterGenerationRateAt = 0xA81F0C95u;
constexpr unsigned int getParticleEmitterLifeTimeFactorAt = 0x1D0EF694u;
constexpr unsigned int getParticleEmitterInitialSpeedFactorAt = 0xCF9C4B28u;
constexpr unsigned int getParticleEmitterInitialCountFactorAt = 0xFFC1E232u;
constexpr unsigned int getParticleEmitterMaxCountLimitAt = 0xDD4D3022u;
constexpr unsigned int getParticleEmitterAliveParticleCountAt = 0x9F31848Du;
constexpr unsigned int getParticleEmitterAliveParticlePositionAt = 0x5D2698D9u;
constexpr unsigned int getParticleEmitterAliveParticleSizeAt = 0xAD28560Du;
constexpr unsigned int setParticleEmitterKillBoxAt = 0xB87FBFB0u;
constexpr unsigned int getParticleEmitterKillBoxAt = 0x874A7FA0u;
constexpr unsigned int setParticleEmitterUseKillBoxAt = 0x03EEE3BAu;
constexpr unsigned int getParticleEmitterUseKillBoxAt = 0x82815398u;
constexpr unsigned int setParticleEmitterCustomForce = 0x6F6F7B84u;
constexpr unsigned int getParticleEmitterCustomForce = 0xBEC99450u;
constexpr unsigned int setParticleEmitterUseCustomForce = 0xF75D3540u;
constexpr unsigned int getParticleEmitterUseCustomForce = 0x9B8E4183u;

// Attractor, vortex and turbulence fields each have indexes of their own, starting from 0, so
// index 0 can name one field of each kind at the same time.
constexpr unsigned int addParticleAttractorField = 0x28292CBAu;
constexpr unsigned int removeParticleAttractorField = 0x1F0E2FE9u;
constexpr unsigned int removeAllParticleAttractorFields = 0xA74ACF99u;
constexpr unsigned int getParticleAttractorFieldCount = 0x6F50FA54u;
constexpr unsigned int getParticleAttractorFieldShapeType = 0xE6AE9915u;
constexpr unsigned int setParticleAttractorFieldStrength = 0x1A7C80DCu;
constexpr unsigned int getParticleAttractorFieldStrength = 0x187DC0A2u;
constexpr unsigned int setParticleAttractorFieldPointPosition = 0xFAF7645Du;
constexpr unsigned int getParticleAttractorFieldPointPosition = 0x14F56A7Bu;
constexpr unsigned int addParticleVortexField = 0xCB0B0025u;
constexpr unsigned int removeParticleVortexField = 0xDAAB29CEu;
constexpr unsigned int removeAllParticleVortexFields = 0x50A1C122u;
constexpr unsigned int setParticleVortexFieldPosition = 0x8ABB317Eu;
constexpr unsigned int setParticleVortexFieldStrength = 0x1A2E3453u;
constexpr unsigned int getParticleVortexFieldStrength = 0x9B418471u;
constexpr unsigned int setParticleVortexFieldOrbitalSpeed = 0xCD6F58C4u;
constexpr unsigned int getParticleVortexFieldOrbitalSpeed = 0x7AD005BFu;
constexpr unsigned int setParticleVortexFieldOrbitalSpeedDamping = 0xCC79E4B3u;
constexpr unsigned int getParticleVortexFieldOrbitalSpeedDamping = 0x803492ADu;
constexpr unsigned int setParticleVortexFieldRadialPull = 0xB57E4E7Du;
constexpr unsigned int getParticleVortexFieldRadialPull = 0xD9AD3ABEu;
constexpr unsigned int setParticleVortexFieldRadialPullDamping = 0x5F103907u;
constexpr unsigned int getParticleVortexFieldRadialPullDamping = 0x8DF3BEF4u;
constexpr unsigned int setParticleVortexFieldAxialDrop = 0xD825FC94u;
constexpr unsigned int getParticleVortexFieldAxialDrop = 0x0DC4D2C0u;
constexpr unsigned int setParticleVortexFieldAxialDropDamping = 0x18A5B9B9u;
constexpr unsigned int getParticleVortexFieldAxialDropDamping = 0xF6A7B79Fu;
constexpr unsigned int addParticleTurbulenceField = 0xE3BD2781u;
constexpr unsigned int removeParticleTurbulenceField = 0x11E800CCu;
constexpr unsigned int removeAllParticleTurbulenceFields = 0xB31D750Au;
constexpr unsigned int setParticleTurbulenceFieldStrength = 0x347DF9A9u;
constexpr unsigned int getParticleTurbulenceFieldStrength = 0x83C2A4D2u;
constexpr unsigned int setParticleTurbulenceFieldFrequency = 0x019F3DA1u;
constexpr unsigned int getParticleTurbulenceFieldFrequency = 0xC6FF2A48u;

// Trails are counted apart from emitters: an object can have trails and no emitters, as in the
// trail test.
constexpr unsigned int getTrailCount = 0x5E939406u;
constexpr unsigned int setTrailAnchor0At = 0x30BF09F0u;
constexpr unsigned int setTrailAnchor1At = 0x317D63C7u;
constexpr unsigned int setTrailOpacityAt = 0xB9740CA2u;
constexpr unsigned int getTrailOpacityAt = 0xDD2DB210u;
constexpr unsigned int startTrailAt = 0x34394A32u;
constexpr unsigned int pauseTrailAt = 0x1529F42Fu;
constexpr unsigned int stopTrailAt = 0x5EF024F9u;
constexpr unsigned int startAllTrails = 0x07AD397Eu;
constexpr unsigned int pauseAllTrails = 0xD418EAF9u;
constexpr unsigned int stopAllTrails = 0x85A9116Du;
} // namespace Id

// Names a particle system as the resource factory would when it loads one.
struct SfxSystemNamer : GFXParticleSystem
{
    // The pointer to member is formed through the derived class, the form C++ accepts for a
    // protected member of a base. Its type belongs to the base that declares SetName, so it can be
    // applied to a plain particle system without a cast.
    static void Name(GFXParticleSystem *system, char const *name)
    {
        (system->*(&SfxSystemNamer::SetName))(String(name));
    }
};

// A scene object of the sfx kind at (10, 0, 0) carrying emitters and
// trails, and a bare object.
class NativeSfx : public NativeResultFixture, protected SfxTestSupport::SfxTestEffects
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since AddObject needs its scene, and the effects support
        // is started before there are objects that may carry effects.
        NativeResultFixture::SetUp();
        StartEffects();
        // The offset of 10 along x tells script spaces apart: a global x of 10 is a local x of 0.
        // The object is neither turned nor scaled here, so conversion is a plain shift.
        pSfx = AddObject(Object::kTypeSfx, Vector3(10.0f, 0.0f, 0.0f));
        pBare = AddObject();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, with the effects stopped while the base
        // fixture is still up.
        StopEffects();
        NativeResultFixture::TearDown();
    }

    // Looks up the engine's own emitter behind a script index, so a test can check the stored
    // state without trusting the getter. AddEffects must have given pSfx an emitter at i first.
    GFXParticleSystemInstance *Emitter(uint32_t i) const
    {
        return pSfx->GetSfxAttributes()->GetParticleEmitterAt(i);
    }
    // The same for trails: the index is the one scripts use, and AddEffects must have added that
    // many trails before.
    GFXPolygonTrailInstance *Trail(uint32_t i) const
    {
        return pSfx->GetSfxAttributes()->GetPolygonTrailAt(i);
    }

    // SetUp fills both pointers for each test. pSfx gets its effects only when a test calls
    // AddEffects, and pBare gets none in these tests.
    Object *pSfx = nullptr;
    Object *pBare = nullptr;
};

using NativeSfxFields = NativeSfx;
using NativeSfxTrails = NativeSfx;

TEST_F(NativeSfx, EmitterSettingsAreFoundByIndexAndClampedAsKept)
{
    // The emitters take their indexes from the order of the list, so the named system becomes
    // emitter 0 and the unnamed one emitter 1.
    GFXParticleSystem *smoke = NewSystem(6);
    SfxSystemNamer::Name(smoke, "Smoke");
    AddEffects(pSfx, {smoke, NewSystem(3)});
    Record const o = H(pSfx);
    Record const bare = H(pBare);
    EXPECT_EQ(Number(Id::getParticleEmitterCount, {o}), 2.0f);
    EXPECT_EQ(Number(Id::getParticleEmitterCount, {bare}), 0.0f);
    // A nil in place of the object counts as an object without emitters: the answer is the number
    // 0, not nil.
    EXPECT_EQ(Number(Id::getParticleEmitterCount, {Record()}), 0.0f);
    EXPECT_EQ(Text(Id::getParticleEmitterNameAt, {o, 0}), "Smoke");
    EXPECT_EQ(Text(Id::getParticleEmitterNameAt, {o, 1}), "");
    EXPECT_EQ(Text(Id::getParticleEmitterNameAt, {o, 2}), "");

    // One row writes fGiven through the setter iSet and expects fKept from the getter iGet. Rows
    // where the two values differ show a limit: generation rate and opacity stay within 0 to 1,
    // the life time factor is at least 0.0001, and the speed, count and scale factors do not go
    // below 0. The maximum count is instead cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes
    // 65535.
    struct SettingCase
    {
        unsigned int iSet;
        unsigned int iGet;
        float fGiven;
        float fKept;
    };
    // Each value goes to emitter 1 (index 1.9 truncated); -1 names no emitter.
    SettingCase const cases[] = {
        {Id::setParticleEmitterGenerationRateAt, Id::getParticleEmitterGenerationRateAt, 3.0f, 1.0f},
        {Id::setParticleEmitterGenerationRateAt, Id::getParticleEmitterGenerationRateAt, -1.0f, 0.0f},
        {Id::setParticleEmitterLifeTimeFactorAt, Id::getParticleEmitterLifeTimeFactorAt, 0.0f, 0.0001f},
        {Id::setParticleEmitterLifeTimeFactorAt, Id::getParticleEmitterLifeTimeFactorAt, 4.0f, 4.0f},
        {Id::setParticleEmitterInitialSpeedFactorAt, Id::getParticleEmitterInitialSpeedFactorAt, 2.5f, 2.5f},
        {Id::setParticleEmitterInitialSpeedFactorAt, Id::getParticleEmitterInitialSpeedFactorAt, -2.0f, 0.0f},
        {Id::setParticleEmitterInitialCountFactorAt, Id::getParticleEmitterInitialCountFactorAt, -1.0f, 0.0f},
        {Id::setParticleEmitterInitialCountFactorAt, Id::getParticleEmitterInitialCountFactorAt, 3.0f, 3.0f},
        {Id::setParticleEmitterUniformScaleAt, Id::getParticleEmitterUniformScaleAt, -3.0f, 0.0f},
        {Id::setParticleEmitterUniformScaleAt, Id::getParticleEmitterUniformScaleAt, 7.0f, 7.0f},
        {Id::setParticleEmitterOpacityAt, Id::getParticleEmitterOpacityAt, 1.5f, 1.0f},
        {Id::setParticleEmitterOpacityAt, Id::getParticleEmitterOpacityAt, -0.5f, 0.0f},
        {Id::setParticleEmitterOpacityAt, Id::getParticleEmitterOpacityAt, 0.25f, 0.25f},
        {Id::setParticleEmitterMaxCountLimitAt, Id::getParticleEmitterMaxCountLimitAt, 70000.0f, 4464.0f},
        {Id::setParticleEmitterMaxCountLimitAt, Id::getParticleEmitterMaxCountLimitAt, -1.0f, 65535.0f},
    };
    for (SettingCase const &c : cases) {
        // Adds the setter's number, in decimal, and the given value to a failure message, which
        // would otherwise not tell which row failed.
        SCOPED_TRACE(std::to_string(c.iSet) + " " + std::to_string(c.fGiven));
        EXPECT_EQ(Call(c.iSet, {o, 1.9f, c.fGiven}), 0);
        EXPECT_FLOAT_EQ(Number(c.iGet, {o, 1}), c.fKept);
        // No row keeps 0.5, so if this write reached emitter 1 the next check would fail. If -1
        // were raised to 0 instead, the check on emitter 0 below would catch it.
        Call(c.iSet, {o, -1, 0.5f});
        EXPECT_FLOAT_EQ(Number(c.iGet, {o, 1}), c.fKept);
        // Emitter 0 keeps a new emitter's value; no emitter answers 1.
        float const fresh = c.iGet == Id::getParticleEmitterMaxCountLimitAt ? 8192.0f : 1.0f;
        // For the maximum count a new emitter's 8192 can be told from the 1 that a missing emitter
        // answers. In the other rows both values are 1.
        EXPECT_EQ(Number(c.iGet, {o, 0}), fresh);
        EXPECT_EQ(Number(c.iGet, {o, 2}), 1.0f);
        EXPECT_EQ(Number(c.iGet, {bare, 0}), 1.0f);
    }
    // The particle count of a missing emitter is 0, unlike the settings above, which answer 1.
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {bare, 0}), 0.0f);

    // The kill box as given, minimum above maximum included.
    EXPECT_EQ(Answer(Id::getParticleEmitterKillBoxAt, {o, 5}), "-9999 -9999 -9999 9999 9999 9999");
    Call(Id::setParticleEmitterKillBoxAt, {o, 0, 1, 2, 3, -1, -2, -3});
    EXPECT_EQ(Answer(Id::getParticleEmitterKillBoxAt, {o, 0}), "1 2 3 -1 -2 -3");
    // Storing a kill box does not switch it on; the use of the box is a separate flag that starts
    // as false.
    EXPECT_EQ(Answer(Id::getParticleEmitterUseKillBoxAt, {o, 0}), "false");
    // The string "yes" counts as true, and only the named emitter changes.
    Call(Id::setParticleEmitterUseKillBoxAt, {o, 0, "yes"});
    EXPECT_EQ(Answer(Id::getParticleEmitterUseKillBoxAt, {o, 0}), "true");
    EXPECT_EQ(Answer(Id::getParticleEmitterUseKillBoxAt, {o, 1}), "false");
    Call(Id::setParticleEmitterUseCustomForce, {o, 1, true});
    EXPECT_EQ(Answer(Id::getParticleEmitterUseCustomForce, {o, 1}), "true");
    // A nil counts as false, so leaving out the last value in a script switches the custom force
    // off.
    Call(Id::setParticleEmitterUseCustomForce, {o, 1, Record()});
    EXPECT_EQ(Answer(Id::getParticleEmitterUseCustomForce, {o, 1}), "false");
    EXPECT_EQ(Answer(Id::getParticleEmitterUseCustomForce, {bare, 0}), "false");
}

// Points are converted from the script space into the object's (the object
// stands at x 10), directions are not moved, and rotations are stored with
// w negated.
TEST_F(NativeSfx, PlacementIsConvertedFromTheScriptSpace)
{
    AddEffects(pSfx, {NewSystem(2), NewSystem(2)});
    Record const o = H(pSfx);
    GFXParticleSystemInstance *emitter = Emitter(0);
    // One script space and the local point expected from the same given point (10, 2, 5). With 0,
    // 1 or nil the point is shifted by the object's position, 10 - 10 = 0 along x; with 2 or an
    // unlisted number such as 7 it is taken as local and stays as given.
    struct PointCase
    {
        Record kSpace;
        Vector3 vLocal;
    };
    for (PointCase const &c :
         {PointCase{Record(0), Vector3(0.0f, 2.0f, 5.0f)}, PointCase{Record(), Vector3(0.0f, 2.0f, 5.0f)},
          PointCase{Record(1), Vector3(0.0f, 2.0f, 5.0f)}, PointCase{Record(2), Vector3(10.0f, 2.0f, 5.0f)},
          PointCase{Record(7), Vector3(10.0f, 2.0f, 5.0f)}}) {
        Call(Id::setParticleEmitterTranslationAt, {o, 0, 10, 2, 5, c.kSpace});
        // An exact comparison works here because the conversion only subtracts whole numbers,
        // which floats hold exactly.
        EXPECT_EQ(emitter->GetEmitterPosition(), c.vLocal);
    }
    // Given in global space, a point (1, 2, 3) would have become (-9, 2, 3). The force keeps its
    // numbers, so only a rotation or scale of the object, of which there is none here, could
    // matter to it.
    Call(Id::setParticleEmitterCustomForce, {o, 0, 1, 2, 3, 0});
    EXPECT_EQ(Answer(Id::getParticleEmitterCustomForce, {o, 0}), "1 2 3") << "a direction is not moved";
    Call(Id::setParticleEmitterCustomForce, {o, 0, 4, 5, 6, 2});
    EXPECT_EQ(Answer(Id::getParticleEmitterCustomForce, {o, 0}), "4 5 6");
    // A missing emitter answers three zeros, not nils, so a script cannot tell it from an emitter
    // whose force is zero.
    EXPECT_EQ(Answer(Id::getParticleEmitterCustomForce, {o, 3}), "0 0 0");

    // The three angles are in degrees. With no turn the quaternion would be (0, 0, 0, 1), and the
    // negated w makes it (0, 0, 0, -1).
    Call(Id::setParticleEmitterRotationAt, {o, 0, 0, 0, 0, 2});
    Quaternion const q = emitter->GetEmitterOrientation();
    // The temporary vector lives until the end of the whole statement, so the pointer from data()
    // is still valid while the text is made.
    EXPECT_EQ(DescribeResults(std::vector<Record>{q.x, q.y, q.z, q.w}.data(), 4), "0 0 0 -1");
    // 90 degrees about y: (0, sin 45, 0, cos 45), w negated; emitter 0
    // keeps its rotation.
    Call(Id::setParticleEmitterRotationAt, {o, 1, 0, 90, 0, 2});
    Quaternion const turned = Emitter(1)->GetEmitterOrientation();
    // The product of y and w is sin 45 * cos 45 = 0.5, negative because w is negated. It stays the
    // same if the signs of all four parts are swapped, which would be the same rotation, so the
    // check does not depend on that choice.
    EXPECT_NEAR(turned.y * turned.w, -0.5f, 1e-5f);
    EXPECT_NEAR(turned.x * turned.x + turned.z * turned.z, 0.0f, 1e-6f);
    EXPECT_EQ(emitter->GetEmitterOrientation().w, -1.0f);
}

// An emitter started, then stopped, has no live particles at once. With the
// kill box on, no live particle stays outside it: the update that finds a
// particle outside removes it before moving the others, so a live particle
// is at most the one step it just made beyond the box.
TEST_F(NativeSfx, StopEmptiesAtOnceAndTheKillBoxHoldsTheParticles)
{
    // The numbers let a particle cross the small kill box used below well within its life time of
    // 1. With no gravity and no friction its velocity stays constant, which is what allows the
    // last step to be undone further down.
    GFXParticleSystem *spray = NewSystem(200);
    spray->SetParticleGenerationRate(1.0f);
    spray->SetParticleInitialSpeed(1.0f);
    spray->SetParticleInitialSpeedRandom(1.0f);
    spray->SetParticleLifeTime(1.0f);
    spray->SetParticleGravity(0.0f);
    spray->SetParticleFriction(0.0f);
    AddEffects(pSfx, {NewSystem(6), NewSystem(3), spray});
    Record const o = H(pSfx);
    // The spray's object stands at the origin, so its particles start
    // inside the box, whatever space they are kept in.
    pSfx->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    Call(Id::startAllParticleEmitters, {o});
    // Starting an emitter does not fill it by itself; frames have to run. After two frames
    // emitters 0 and 1 hold their 6 and 3 particles, while emitter 2 has been started but not
    // advanced.
    Frames(Emitter(0), 2);
    Frames(Emitter(1), 2);
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 0}), 6.0f);
    // Starting, pausing and stopping write no results.
    for (unsigned int id :
         {Id::startParticleEmitterAt, Id::startAllParticleEmitters, Id::pauseAllParticleEmitters,
          Id::stopParticleEmitterAt, Id::stopAllParticleEmitters})
        EXPECT_EQ(Call(id, {H(pBare), 0}), 0) << std::hex << id;
    // The loop above works on the bare object, so the emitters of pSfx are still running at this
    // point. This call acts on a real emitter and must give no result either.
    EXPECT_EQ(Call(Id::pauseParticleEmitterAt, {o, 0}), 0);
    EXPECT_TRUE(Emitter(0)->IsPaused());
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 0}), 6.0f) << "a pause keeps them";
    // No frame runs between the stop and the count, so the particles are gone as soon as the call
    // returns. Emitter 1 keeps its 3.
    Call(Id::stopParticleEmitterAt, {o, 0});
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 0}), 0.0f);
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 1}), 3.0f);
    Call(Id::startParticleEmitterAt, {o, 0});
    Frames(Emitter(0), 2);
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 0}), 6.0f) << "emitted again";
    Call(Id::stopAllParticleEmitters, {o});
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 0}), 0.0f);
    EXPECT_EQ(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 1}), 0.0f);
    // Paused and stopped are separate states: after start and pause the emitter reports paused but
    // not stopped.
    Call(Id::startAllParticleEmitters, {o});
    Call(Id::pauseAllParticleEmitters, {o});
    EXPECT_TRUE(Emitter(1)->IsPaused());
    EXPECT_FALSE(Emitter(1)->IsStopped());
    // The call before paused emitter 2 along with the others, so it has to be started again for
    // the runs below.
    Call(Id::startParticleEmitterAt, {o, 2});

    // The live particles, read through the callbacks, that were outside a
    // box of 0.2 around the start before their last step of 10 ms.
    auto leftTheBox = [&] {
        int count = 0;
        // Particles at or past the live count must not be read, so the loop is bounded by the
        // count taken just before it.
        int const alive = int(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 2}));
        for (int p = 0; p < alive; ++p) {
            EXPECT_EQ(Call(Id::getParticleEmitterAliveParticlePositionAt, {o, 2, p}), 3);
            // The position is copied out of aResults at once, since the next script call
            // overwrites those records.
            Vector3 const at(aResults[0].GetNumberValue(), aResults[1].GetNumberValue(),
                             aResults[2].GetNumberValue());
            // Steps the particle back by its last move. At speed 1 a step is 0.01: one found at x
            // = 0.205 was at 0.195, inside the box, and is allowed, while one at 0.215 was already
            // outside at 0.205 and is counted. This relies on index p meaning the same particle in
            // the script call and in the emitter's list.
            Vector3 const before = at - Emitter(2)->GetParticleList()[p].vVelocity * 0.01f;
            // The extra 0.0001 allows for rounding when the step is undone, so a particle right at
            // the side is not counted as outside.
            float const side = 0.2f + 1e-4f;
            if (std::fabs(before.x) > side || std::fabs(before.y) > side || std::fabs(before.z) > side)
                ++count;
        }
        return count;
    };
    Call(Id::setParticleEmitterKillBoxAt, {o, 2, -0.2f, -0.2f, -0.2f, 0.2f, 0.2f, 0.2f});
    // Forty steps of 0.01 at speed 1 carry a particle 0.4 along its path, twice the distance from
    // the start to a side of the box. The box is set but not yet in use, so nothing holds the
    // particles back.
    Frames(Emitter(2), 40);
    // This is the counter-check for the loop below: if no particle ever got out without the box, a
    // count of zero with the box would prove nothing.
    ASSERT_GT(leftTheBox(), 0) << "the spray reaches beyond the box";
    // The stop clears the particles that have already left, so they cannot be counted in the first
    // frame of the second run.
    Call(Id::stopParticleEmitterAt, {o, 2});
    Call(Id::setParticleEmitterUseKillBoxAt, {o, 2, true});
    Call(Id::startParticleEmitterAt, {o, 2});
    for (int frame = 0; frame < 40; ++frame) {
        // One frame at a time, with a check after each, because a stray particle is removed by the
        // next update and would be missed by a single check at the end.
        Frames(Emitter(2), 1);
        EXPECT_EQ(leftTheBox(), 0) << "frame " << frame;
    }
    // Without this the loop could pass simply because the emitter was empty.
    EXPECT_GT(Number(Id::getParticleEmitterAliveParticleCountAt, {o, 2}), 0.0f);

    // Particle indexes past the live ones name nothing.
    EXPECT_EQ(Answer(Id::getParticleEmitterAliveParticlePositionAt, {o, 0, 6}), "nil nil nil");
    EXPECT_EQ(Answer(Id::getParticleEmitterAliveParticleSizeAt, {o, 0, -1}), "nil");
    EXPECT_EQ(Answer(Id::getParticleEmitterAliveParticleSizeAt, {o, 3, 0}), "nil");
}

// The alias in the test's first argument gives these tests a suite name of their own while they
// use the same fixture as the emitter tests.
TEST_F(NativeSfxFields, FieldsReachEveryEmitterAndKeepTheirRanges)
{
    AddEffects(pSfx, {NewSystem(2)});
    Record const o = H(pSfx);
    Record const bare = H(pBare);
    // The second argument is the shape type. Two different types are used so that the fields can
    // be told apart after one is removed.
    EXPECT_EQ(Answer(Id::addParticleAttractorField, {o, 3}), "true");
    EXPECT_EQ(Answer(Id::addParticleAttractorField, {o, 0}), "true");
    EXPECT_EQ(Answer(Id::addParticleAttractorField, {bare, 0}), "false");
    EXPECT_EQ(Number(Id::getParticleAttractorFieldCount, {o}), 2.0f);
    EXPECT_EQ(Number(Id::getParticleAttractorFieldCount, {bare}), 0.0f);
    // A field added to the object is also found on its emitter, whose count follows each add and
    // remove.
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 2u);
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldShapeType, {o, 0}), "3");
    // A negative strength is kept as it is, not raised to 0.
    Call(Id::setParticleAttractorFieldStrength, {o, 1, -4});
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldStrength, {o, 1}), "-4");
    // Removing field 0 moves field 1 down with its type and strength, and index 1 then names
    // nothing. Scripts that hold field indexes must allow for this.
    Call(Id::removeParticleAttractorField, {o, 0});
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldShapeType, {o, 0}), "0") << "index 1 moved down";
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldStrength, {o, 0}), "-4");
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldStrength, {o, 1}), "nil");
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 1u);

    // A point given in global space reads back the same, and is kept in the
    // object's space.
    Call(Id::setParticleAttractorFieldPointPosition, {o, 0, 12, 3, 4, 0});
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldPointPosition, {o, 0, 0}), "12 3 4");
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldPointPosition, {o, 0, 2}), "2 3 4");
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldPointPosition, {o, 1, 0}), "nil nil nil");
    EXPECT_EQ(Call(Id::setParticleAttractorFieldPointPosition, {o, 0, 1, 2, 3, 2}), 0);
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldPointPosition, {o, 0, 2}), "1 2 3");
    EXPECT_EQ(Answer(Id::getParticleAttractorFieldPointPosition, {o, 0, 0}), "11 2 3");
    Call(Id::removeAllParticleAttractorFields, {o});
    EXPECT_EQ(Number(Id::getParticleAttractorFieldCount, {o}), 0.0f);

    EXPECT_EQ(Answer(Id::addParticleVortexField, {o}), "true");
    EXPECT_EQ(Answer(Id::addParticleTurbulenceField, {o}), "true");
    EXPECT_EQ(Answer(Id::addParticleVortexField, {bare}), "false");
    // The emitter's count covers the different kinds together: one vortex and one turbulence
    // field, with the attractors already removed.
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 2u);
    // fNew is the value expected before the write, fGiven the one written and fKept the one read
    // back. Damping values stay within 0 to 1, so 2 becomes 1 and -0.5 becomes 0; the frequency is
    // raised to at least 0.000001; strengths, pulls, drops and speeds are kept as given.
    struct ValueCase
    {
        unsigned int iSet;
        unsigned int iGet;
        float fNew;
        float fGiven;
        float fKept;
    };
    ValueCase const cases[] = {
        {Id::setParticleVortexFieldStrength, Id::getParticleVortexFieldStrength, 1.0f, -3.0f, -3.0f},
        {Id::setParticleVortexFieldOrbitalSpeed, Id::getParticleVortexFieldOrbitalSpeed, 1.0f, 9.0f, 9.0f},
        {Id::setParticleVortexFieldOrbitalSpeedDamping, Id::getParticleVortexFieldOrbitalSpeedDamping, 0.05f,
         2.0f, 1.0f},
        {Id::setParticleVortexFieldRadialPull, Id::getParticleVortexFieldRadialPull, 1.0f, -0.5f, -0.5f},
        {Id::setParticleVortexFieldRadialPullDamping, Id::getParticleVortexFieldRadialPullDamping, 0.05f,
         -0.5f, 0.0f},
        {Id::setParticleVortexFieldAxialDrop, Id::getParticleVortexFieldAxialDrop, 1.0f, 6.0f, 6.0f},
        {Id::setParticleVortexFieldAxialDropDamping, Id::getParticleVortexFieldAxialDropDamping, 0.05f, 0.5f,
         0.5f},
        {Id::setParticleTurbulenceFieldStrength, Id::getParticleTurbulenceFieldStrength, 1.0f, -2.0f, -2.0f},
        {Id::setParticleTurbulenceFieldFrequency, Id::getParticleTurbulenceFieldFrequency, 1.0f, 0.0f,
         0.000001f},
        {Id::setParticleTurbulenceFieldFrequency, Id::getParticleTurbulenceFieldFrequency, 0.000001f, 3.0f,
         3.0f},
    };
    // The order of the rows matters for the frequency: its first row leaves 0.000001 behind, and
    // its second row expects that as the value before its own write.
    for (ValueCase const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iSet) + " " + std::to_string(c.fGiven));
        EXPECT_FLOAT_EQ(Number(c.iGet, {o, 0}), c.fNew);
        EXPECT_EQ(Call(c.iSet, {o, 0, c.fGiven}), 0);
        EXPECT_FLOAT_EQ(Number(c.iGet, {o, 0}), c.fKept);
        // There is one field of each kind, so index 1 has no target and the write changes nothing.
        Call(c.iSet, {o, 1, 0.25f});
        EXPECT_EQ(Answer(c.iGet, {o, 1}), "nil") << "an index equal to the count names no field";
        // Leaves the field at the kept value, which later steps build on: the second frequency row
        // starts from it, and the vortex strength of -3 is read again after the loop.
        Call(c.iSet, {o, 0, c.fKept});
    }
    // The same numbers are given twice: in global space 10 - 10 = 0 along x, and in space 2 the 10
    // is kept as it is.
    Call(Id::setParticleVortexFieldPosition, {o, 0, 10, 1, 0, 0});
    EXPECT_EQ(pSfx->GetSfxAttributes()->GetParticleVortexFieldLocalPosition(0), Vector3(0.0f, 1.0f, 0.0f));
    Call(Id::setParticleVortexFieldPosition, {o, 0, 10, 1, 0, 2});
    EXPECT_EQ(pSfx->GetSfxAttributes()->GetParticleVortexFieldLocalPosition(0), Vector3(10.0f, 1.0f, 0.0f));
    // Index 1 names no vortex field, so nothing is removed, as the strength of -3 shows below.
    // Taking away turbulence field 0 does not touch vortex field 0.
    Call(Id::removeParticleVortexField, {o, 1});
    Call(Id::removeParticleTurbulenceField, {o, 0});
    EXPECT_EQ(Answer(Id::getParticleTurbulenceFieldStrength, {o, 0}), "nil");
    EXPECT_EQ(Answer(Id::getParticleVortexFieldStrength, {o, 0}), "-3");
    // Adds a turbulence field again, so that the call that removes them all has one to remove. The
    // add gives one result, unlike the setters.
    EXPECT_EQ(Call(Id::addParticleTurbulenceField, {o}), 1);
    Call(Id::removeAllParticleVortexFields, {o});
    Call(Id::removeAllParticleTurbulenceFields, {o});
    EXPECT_EQ(Answer(Id::getParticleVortexFieldStrength, {o, 0}), "nil");
    EXPECT_EQ(Answer(Id::getParticleTurbulenceFieldStrength, {o, 0}), "nil");
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 0u);
}

TEST_F(NativeSfxTrails, TrailsArePlacedAndPlayedAndStopEmptiesThem)
{
    // No emitters and two trails, so the trail functions are seen to work on an object that has
    // only trails.
    AddEffects(pSfx, {}, 2);
    Record const o = H(pSfx);
    Record const bare = H(pBare);
    EXPECT_EQ(Number(Id::getTrailCount, {o}), 2.0f);
    EXPECT_EQ(Number(Id::getTrailCount, {bare}), 0.0f);
    // A missing trail answers an opacity of 1, the same as for index 2 further down.
    EXPECT_EQ(Number(Id::getTrailOpacityAt, {bare, 0}), 1.0f);
    // Opacity stays within 0 to 1: 1.5 is kept as 1 and -2 as 0.
    Call(Id::setTrailOpacityAt, {o, 0, 1.5f});
    Call(Id::setTrailOpacityAt, {o, 1, -2});
    EXPECT_EQ(Answer(Id::getTrailOpacityAt, {o, 0}), "1");
    EXPECT_EQ(Answer(Id::getTrailOpacityAt, {o, 1}), "0");
    EXPECT_EQ(Answer(Id::getTrailOpacityAt, {o, 2}), "1");

    // Anchor 1 is given in space 2 and kept as it is; anchor 0 is given in global space, so its x
    // becomes 10 - 10 = 0. The call with index 2 finds no trail, and trail 1 keeps its anchor at
    // the origin.
    Call(Id::setTrailAnchor1At, {o, 0, 1, 2, 3, 2});
    Call(Id::setTrailAnchor0At, {o, 0, 10, 0, 5, 0});
    Call(Id::setTrailAnchor0At, {o, 2, 1, 1, 1, 2});
    EXPECT_EQ(Trail(0)->GetAnchorPosition1(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Trail(0)->GetAnchorPosition0(), Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(Trail(1)->GetAnchorPosition0(), Vector3(0.0f, 0.0f, 0.0f));

    GFXPolygonTrailInstance *trail = Trail(1);
    // The flags are compared as a whole, so this also shows that a pause sets no other flag on a
    // trail that has no segments yet.
    Call(Id::pauseTrailAt, {o, 1});
    EXPECT_EQ(trail->GetFlags(), GFXPolygonTrailInstance::kFlagPaused) << "no segments: only the pause";
    Call(Id::startTrailAt, {o, 1});
    EXPECT_FALSE(trail->IsPaused());
    trail->RunOneFrame(0.0f);
    for (int i = 0; i < 3; ++i)
        trail->RunOneFrame(0.01f);
    // An ASSERT, because with no live segments the stop below would seem to work whatever it did.
    ASSERT_GT(trail->GetSegmentAliveCount(), 0u);
    Call(Id::stopTrailAt, {o, 1});
    EXPECT_EQ(trail->GetSegmentAliveCount(), 0u);
    // A stop also pauses the trail, which is why the frame run next adds no segments.
    EXPECT_TRUE(trail->IsPaused());
    trail->RunOneFrame(0.01f);
    EXPECT_EQ(trail->GetSegmentAliveCount(), 0u) << "a stopped trail stays empty";
    // A stopped trail can be used again: starting it lifts the pause, and two frames are enough
    // for new segments.
    Call(Id::startTrailAt, {o, 1});
    trail->RunOneFrame(0.01f);
    trail->RunOneFrame(0.01f);
    EXPECT_GT(trail->GetSegmentAliveCount(), 0u);

    Call(Id::pauseAllTrails, {o});
    EXPECT_TRUE(Trail(0)->IsPaused());
    EXPECT_TRUE(Trail(1)->IsPaused());
    Call(Id::startAllTrails, {o});
    EXPECT_FALSE(Trail(0)->IsPaused());
    EXPECT_FALSE(Trail(1)->IsPaused());
    Call(Id::stopAllTrails, {o});
    EXPECT_EQ(Trail(1)->GetSegmentAliveCount(), 0u);
    // Trail 0 has run no frame in this test, so its segment count would be zero with or without
    // the stop. Its restart flag is read instead.
    EXPECT_NE(Trail(0)->GetFlags() & GFXPolygonTrailInstance::kFlagRestartPending, 0u);
    // Index -1 names no trail and is not taken as the first, the last or all of them, so both
    // trails stay paused from the stop.
    Call(Id::startTrailAt, {o, -1});
    EXPECT_TRUE(Trail(0)->IsPaused());
    EXPECT_TRUE(Trail(1)->IsPaused());
}

} // namespace AINativeAPI_SfxTests
