#include "tests/scriptapi/SfxTestEffects.h"
#include "tests/scriptapi/lua/ShapePackageFixture.h"

#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXRenderable.h"
#include "kernel/Kernel.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Sfx.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ObjectOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace AIScriptAPI_SfxTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// The shape fixture with the sfx package as the table "sfx", and objects
// carrying emitters and trails on systems and trails the test holds.
class SfxPackage : public ShapePackageFixture, protected SfxTestSupport::SfxTestEffects
{
protected:
    void SetUp() override
    {
        ShapePackageFixture::SetUp();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Sfx::GetPackage(), "sfx");
        StartEffects();
    }
    void TearDown() override
    {
        StopEffects();
        ShapePackageFixture::TearDown();
    }

    // An object of the sfx kind with emitters on the given systems and
    // `trails` trails that start by themselves; its index for obj(i).
    size_t NewSfxObject(std::vector<GFXParticleSystem *> const &systems, int trails = 0)
    {
        size_t const o = NewObject(Object::kTypeSfx);
        AddEffects(aObjects[o], systems, trails);
        return o;
    }
    ObjectSfxAttributes *Sfx(size_t o) const { return aObjects[o]->GetSfxAttributes(); }
    GFXParticleSystemInstance *Emitter(size_t o, uint32_t i) const { return Sfx(o)->GetParticleEmitterAt(i); }
    GFXPolygonTrailInstance *Trail(size_t o, uint32_t i) const { return Sfx(o)->GetPolygonTrailAt(i); }
};

using SfxPackageFields = SfxPackage;
using SfxPackageTrails = SfxPackage;
using SfxPackageUpdaterThread = SfxPackage;

std::string SfxText(Vector3 const &v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.7g %.7g %.7g", double(v.x), double(v.y), double(v.z));
    return text;
}

} // namespace

// The table keeps every entry at its index; the last three are the
// older names, the last of them the start function under another name.
TEST_F(SfxPackage, TableKeepsTheEntriesOrderAndTheShapeConstant)
{
    ScriptAPIPackage &package = AIScriptAPI_Sfx::GetPackage();
    ASSERT_EQ(package.GetFunctionCount(), 83u);
    struct Row
    {
        uint32_t iIndex;
        char const *sName;
    };
    Row const rows[] = {{0, "getParticleEmitterCount"},
                        {22, "getParticleEmitterAliveParticlePositionAt"},
                        {34, "getParticleEmitterCustomForce"},
                        {35, "addParticleAttractorField"},
                        {45, "removeParticleVortexField"},
                        {46, "removeAllParticleVortexFields"},
                        {62, "addParticleTurbulenceField"},
                        {63, "removeParticleTurbulenceField"},
                        {64, "removeAllParticleTurbulenceFields"},
                        {68, "getParticleTurbulenceFieldFrequency"},
                        {69, "getTrailCount"},
                        {79, "stopAllTrails"},
                        {80, "setParticleEmitterPositionAt"},
                        {81, "setParticleEmitterOrientationAt"},
                        {82, "playParticleEmitterAt"}};
    for (Row const &row : rows) {
        EXPECT_STREQ(package.GetFunctionAt(row.iIndex)->pName, row.sName);
        EXPECT_EQ(package.GetFunctionAt(row.iIndex)->iFlags, row.iIndex >= 80 ? 1u : 0u) << row.sName;
    }
    EXPECT_EQ(package.GetFunctionAt(79)->iFlags, 0u);
    EXPECT_EQ(package.GetFunctionAt(82)->pFunction, package.GetFunctionAt(1)->pFunction);
    ASSERT_EQ(package.GetConstantCount(), 1u);
    EXPECT_EQ(Run("record(sfx.kShapeTypePoint)"), Texts({"0"}));
}

// Setters keep their values within their ranges; getters read back what
// is kept, and without an emitter their neutral values.
TEST_F(SfxPackage, EmitterSettingsAreClampedAsTheyAreKept)
{
    NewSfxObject({NewSystem(4)});
    struct Case
    {
        char const *sName;
        char const *sValue;
        char const *sRead;
    };
    Case const cases[] = {
        {"UniformScale", "2.5", "2.5"},
        {"UniformScale", "-1", "0"},
        {"GenerationRate", "2", "1"},
        {"GenerationRate", "-1", "0"},
        {"GenerationRate", "0.25", "0.25"},
        {"GenerationRate", "0/0", "0"},
        {"LifeTimeFactor", "0", "0.0001"},
        {"LifeTimeFactor", "3", "3"},
        {"InitialSpeedFactor", "2.5", "2.5"},
        {"InitialSpeedFactor", "-3", "0"},
        {"InitialCountFactor", "-3", "0"},
        {"InitialCountFactor", "4", "4"},
        {"MaxCountLimit", "70000", "4464"},
        {"MaxCountLimit", "-1", "65535"},
        {"MaxCountLimit", "12.9", "12"},
        {"Opacity", "1.5", "1"},
        {"Opacity", "-0.5", "0"},
        {"Opacity", "0.5", "0.5"},
        {"Opacity", "0/0", "0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.sName) + " " + c.sValue);
        std::string const code = std::string("sfx.setParticleEmitter") + c.sName + "At(obj(0), 0, " +
                                 c.sValue + ") record(sfx.getParticleEmitter" + c.sName + "At(obj(0), 0))";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sRead}));
    }
}

// A new emitter's values; an index of -0.5 addresses the first emitter, -1
// and the count none; objects without sfx attributes have no emitter.
TEST_F(SfxPackage, EmittersAreFoundByTruncatedIndexWithNeutralResultsOtherwise)
{
    GFXParticleSystem *system = NewSystem(4);
    NewSfxObject({system});
    NewObject(Object::kTypeShape);
    std::string const name = system->GetName().GetBuffer();
    char const *getters = R"(
        function all(o, i)
            record(sfx.getParticleEmitterUniformScaleAt(o, i), sfx.getParticleEmitterGenerationRateAt(o, i),
                   sfx.getParticleEmitterLifeTimeFactorAt(o, i), sfx.getParticleEmitterInitialSpeedFactorAt(o, i),
                   sfx.getParticleEmitterInitialCountFactorAt(o, i), sfx.getParticleEmitterMaxCountLimitAt(o, i),
                   sfx.getParticleEmitterAliveParticleCountAt(o, i), sfx.getParticleEmitterOpacityAt(o, i),
                   sfx.getParticleEmitterUseKillBoxAt(o, i), sfx.getParticleEmitterUseCustomForce(o, i))
            record(sfx.getParticleEmitterKillBoxAt(o, i))
            record(sfx.getParticleEmitterCustomForce(o, i))
            record(sfx.getParticleEmitterNameAt(o, i))
        end
    )";
    Run(getters);
    Texts const fresh = {"1 1 1 1 1 8192 0 1 false false", "-9999 -9999 -9999 9999 9999 9999", "0 0 0",
                         "'" + name + "'"};
    Texts const neutral = {"1 1 1 1 1 1 0 1 false false", "-9999 -9999 -9999 9999 9999 9999", "0 0 0", "''"};
    EXPECT_EQ(Run("all(obj(0), -0.5)"), fresh);
    for (char const *call : {"all(obj(0), -1)", "all(obj(0), 1)", "all(obj(1), 0)", "all(nil, 0)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Run(call), neutral);
    }
    EXPECT_EQ(Run("record(sfx.getParticleEmitterCount(obj(0)), sfx.getParticleEmitterCount(obj(1)))"),
              Texts({"1 0"}));
    // Setters on no emitter change nothing.
    Run("sfx.setParticleEmitterOpacityAt(obj(0), -1, 0.5) sfx.setParticleEmitterOpacityAt(obj(0), 1, 0.5)");
    EXPECT_EQ(Emitter(0, 0)->GetOpacity(), 1.0f);
}

// Kill box corners are kept as given; the two switches and the custom
// force read back.
TEST_F(SfxPackage, KillBoxAndCustomForceAreKept)
{
    NewSfxObject({NewSystem(4)});
    EXPECT_EQ(Run(R"(
        sfx.setParticleEmitterKillBoxAt(obj(0), 0, 5, 6, 7, -1, -2, -3)
        sfx.setParticleEmitterUseKillBoxAt(obj(0), 0, true)
        sfx.setParticleEmitterUseCustomForce(obj(0), 0, 1)
        sfx.setParticleEmitterCustomForce(obj(0), 0, 0, -9.5, 2, 2)
        record(sfx.getParticleEmitterKillBoxAt(obj(0), 0))
        record(sfx.getParticleEmitterUseKillBoxAt(obj(0), 0), sfx.getParticleEmitterUseCustomForce(obj(0), 0))
        record(sfx.getParticleEmitterCustomForce(obj(0), 0))
        sfx.setParticleEmitterUseKillBoxAt(obj(0), 0, nil)
        sfx.setParticleEmitterUseCustomForce(obj(0), 0, false)
        record(sfx.getParticleEmitterUseKillBoxAt(obj(0), 0), sfx.getParticleEmitterUseCustomForce(obj(0), 0))
    )"),
              Texts({"5 6 7 -1 -2 -3", "true true", "0 -9.5 2", "false false"}));
}

// Points are converted with everything, directions without translation,
// rotations as the transform keeps them; other space values are local.
TEST_F(SfxPackage, PlacementIsConvertedFromTheScriptSpace)
{
    size_t const o = NewSfxObject({NewSystem(4)});
    ObjectOps::SetTranslation(aObjects[o], Vector3(10.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    GFXParticleSystemInstance *emitter = Emitter(o, 0);
    struct Case
    {
        char const *sCall;
        Vector3 vPosition;
        Vector3 vForce;
    };
    Case const cases[] = {
        {"sfx.setParticleEmitterTranslationAt(obj(0), 0, 10, 0, 0, 0) "
         "sfx.setParticleEmitterCustomForce(obj(0), 0, 1, 2, 3, 0)",
         {0.0f, 0.0f, 0.0f},
         {1.0f, 2.0f, 3.0f}},
        {"sfx.setParticleEmitterTranslationAt(obj(0), 0, 10, 1, 0, 1)",
         {0.0f, 1.0f, 0.0f},
         {1.0f, 2.0f, 3.0f}},
        {"sfx.setParticleEmitterTranslationAt(obj(0), 0, 4, 5, 6, 2)",
         {4.0f, 5.0f, 6.0f},
         {1.0f, 2.0f, 3.0f}},
        {"sfx.setParticleEmitterTranslationAt(obj(0), 0, 7, 8, 9, 7)",
         {7.0f, 8.0f, 9.0f},
         {1.0f, 2.0f, 3.0f}},
        {"sfx.setParticleEmitterPositionAt(obj(0), 0, 10, 0, 0)", {10.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCall);
        Run(c.sCall);
        EXPECT_EQ(SfxText(emitter->GetEmitterPosition()), SfxText(c.vPosition));
        EXPECT_EQ(SfxText(emitter->GetEmitterCustomForce()), SfxText(c.vForce));
    }
    // A scale of 2 halves a global direction in the object's space.
    ObjectOps::SetScale(aObjects[o], Vector3(2.0f, 2.0f, 2.0f));
    Run("sfx.setParticleEmitterCustomForce(obj(0), 0, 4, 0, -2, 0)");
    EXPECT_EQ(SfxText(emitter->GetEmitterCustomForce()), "2 0 -1");
    Run("sfx.setParticleEmitterCustomForce(obj(0), 0, 4, 0, -2, 2)");
    EXPECT_EQ(SfxText(emitter->GetEmitterCustomForce()), "4 0 -2");

    // Rotations: the quaternion of the angles with w negated; 90 degrees
    // about x is (sin 45, 0, 0, cos 45).
    Run("sfx.setParticleEmitterRotationAt(obj(0), 0, 0, 0, 0, 2)");
    Quaternion q = emitter->GetEmitterOrientation();
    EXPECT_EQ(SfxText(Vector3(q.x, q.y, q.z)) + " " + std::to_string(q.w), "0 0 0 -1.000000");
    Run("sfx.setParticleEmitterOrientationAt(obj(0), 0, 90, 0, 0)");
    q = emitter->GetEmitterOrientation();
    EXPECT_NEAR(q.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, -0.70710678f, 1e-6f);
    // The object turned 90 degrees about y: the same global turn is no turn
    // in the object's own space.
    ObjectOps::SetScale(aObjects[o], Vector3(1.0f, 1.0f, 1.0f));
    ObjectOps::SetRotation(aObjects[o], ObjectOps::EulerRotation(Vector3(0.0f, 90.0f, 0.0f)),
                           ObjectOps::kGlobalSpace);
    Run("sfx.setParticleEmitterRotationAt(obj(0), 0, 0, 90, 0, 0)");
    q = emitter->GetEmitterOrientation();
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
    Run("sfx.setParticleEmitterRotationAt(obj(0), 0, 0, 90, 0, 2)");
    q = emitter->GetEmitterOrientation();
    EXPECT_NEAR(std::fabs(q.y), 0.70710678f, 1e-6f);
}

// Forces and rotations given in the parent's space go through the object's
// own transform only, those given in the world's through the parent's as
// well. The parent is scaled by 2 and the object by 3 within it, so the
// direction (12, 0, -6) is (4, 0, -2) in the object's space from the
// parent's, (2, 0, -1) from the world's, and stays as given locally.
TEST_F(SfxPackage, ForcesAndRotationsInTheParentsSpace)
{
    size_t const parent = NewObject(0);
    size_t const o = NewSfxObject({NewSystem(4)});
    ASSERT_EQ(o, parent + 1);
    ObjectOps::SetParent(aObjects[o], aObjects[parent], false);
    // A direction takes no translation, the object's own or its parent's.
    ObjectOps::SetTranslation(aObjects[parent], Vector3(-7.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    ObjectOps::SetTranslation(aObjects[o], Vector3(5.0f, 0.0f, 0.0f), ObjectOps::kParentSpace);
    ObjectOps::SetScale(aObjects[parent], Vector3(2.0f, 2.0f, 2.0f));
    ObjectOps::SetScale(aObjects[o], Vector3(3.0f, 3.0f, 3.0f));
    GFXParticleSystemInstance *emitter = Emitter(o, 0);
    struct Case
    {
        char const *sSpace;
        char const *sForce;
    };
    Case const cases[] = {{"1", "4 0 -2"}, {"0", "2 0 -1"}, {"2", "12 0 -6"}, {"1", "4 0 -2"}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sSpace);
        Run((std::string("sfx.setParticleEmitterCustomForce(obj(1), 0, 12, 0, -6, ") + c.sSpace + ")")
                .c_str());
        EXPECT_EQ(SfxText(emitter->GetEmitterCustomForce()), c.sForce);
    }

    // The parent turned 90 degrees about x in the world, the object 90
    // degrees about y within it: the object's own turn given in the
    // parent's space is no turn in its own space, while the same angles
    // given in the world's space are one.
    ObjectOps::SetScale(aObjects[parent], Vector3(1.0f, 1.0f, 1.0f));
    ObjectOps::SetScale(aObjects[o], Vector3(1.0f, 1.0f, 1.0f));
    ObjectOps::SetRotation(aObjects[parent], ObjectOps::EulerRotation(Vector3(90.0f, 0.0f, 0.0f)),
                           ObjectOps::kGlobalSpace);
    ObjectOps::SetRotation(aObjects[o], ObjectOps::EulerRotation(Vector3(0.0f, 90.0f, 0.0f)),
                           ObjectOps::kParentSpace);
    Run("sfx.setParticleEmitterRotationAt(obj(1), 0, 0, 90, 0, 1)");
    EXPECT_NEAR(std::fabs(emitter->GetEmitterOrientation().w), 1.0f, 1e-5f);
    Run("sfx.setParticleEmitterRotationAt(obj(1), 0, 0, 90, 0, 0)");
    EXPECT_LT(std::fabs(emitter->GetEmitterOrientation().w), 0.9f);
    // A world direction undoes both turns: the world's y axis is the
    // parent's z axis (its x turn), which is the object's x axis (its y
    // turn). From the parent's space only the object's own turn is undone,
    // and its translation never counts.
    Run("sfx.setParticleEmitterCustomForce(obj(1), 0, 0, 1, 0, 0)");
    Vector3 const world = emitter->GetEmitterCustomForce();
    EXPECT_NEAR(world.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(world.y), 0.0f, 1e-5f) << SfxText(world);
    Run("sfx.setParticleEmitterCustomForce(obj(1), 0, 0, 0, 1, 1)");
    Vector3 const fromParent = emitter->GetEmitterCustomForce();
    EXPECT_NEAR(std::fabs(fromParent.x), 1.0f, 1e-5f) << SfxText(fromParent);
    EXPECT_NEAR(fromParent.z, 0.0f, 1e-5f) << SfxText(fromParent);

    // A turn about z alone: a quarter turn keeps only z and w, each of
    // size sin 45 degrees.
    Run("sfx.setParticleEmitterRotationAt(obj(1), 0, 0, 0, 90, 2)");
    Quaternion const q = emitter->GetEmitterOrientation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(q.z), 0.70710678f, 1e-6f);
    EXPECT_NEAR(std::fabs(q.w), 0.70710678f, 1e-6f);
}

// Stop empties the emitter at once; start and play restart it with its
// initial particles; pause keeps the alive ones. The alive particles are
// read from the published list, bounded by its size.
TEST_F(SfxPackage, StopEmptiesAtOnceAndParticlesAreReadWithinTheList)
{
    size_t const o = NewSfxObject({NewSystem(6), NewSystem(3)});
    GFXParticleSystemInstance *first = Emitter(o, 0);
    GFXParticleSystemInstance *second = Emitter(o, 1);
    Frames(first, 2);
    Frames(second, 2);
    ASSERT_EQ(first->GetParticleAliveCount(), 6u);
    ASSERT_EQ(second->GetParticleAliveCount(), 3u);
    GFXParticle const &particle = first->GetParticleList()[5];
    char expected[128];
    std::snprintf(expected, sizeof(expected), "%.7g %.7g %.7g %.7g", double(particle.vPosition.x),
                  double(particle.vPosition.y), double(particle.vPosition.z), double(particle.fSize));
    EXPECT_EQ(Run(R"(
        local x, y, z = sfx.getParticleEmitterAliveParticlePositionAt(obj(0), 0, 5)
        record(x, y, z, sfx.getParticleEmitterAliveParticleSizeAt(obj(0), 0, 5))
        record(sfx.getParticleEmitterAliveParticlePositionAt(obj(0), 0, 6))
        record(sfx.getParticleEmitterAliveParticleSizeAt(obj(0), 0, 6),
               sfx.getParticleEmitterAliveParticleSizeAt(obj(0), 0, -1),
               sfx.getParticleEmitterAliveParticleSizeAt(obj(0), 2, 0))
        record(sfx.getParticleEmitterAliveParticlePositionAt(obj(0), 5, 0))
    )"),
              Texts({expected, "nil nil nil", "nil nil nil", "nil nil nil"}));

    EXPECT_EQ(Run(R"(
        sfx.pauseParticleEmitterAt(obj(0), 0)
        record(sfx.getParticleEmitterAliveParticleCountAt(obj(0), 0))
        sfx.stopParticleEmitterAt(obj(0), 0)
        record(sfx.getParticleEmitterAliveParticleCountAt(obj(0), 0), sfx.getParticleEmitterAliveParticleCountAt(obj(0), 1))
    )"),
              Texts({"6", "0 3"}));
    EXPECT_TRUE(first->IsStopped());
    Frames(first, 2);
    EXPECT_EQ(first->GetParticleAliveCount(), 0u) << "a stopped emitter stays empty";
    for (char const *start : {"sfx.startParticleEmitterAt(obj(0), 0)", "sfx.playParticleEmitterAt(obj(0), 0)",
                              "sfx.startAllParticleEmitters(obj(0))"}) {
        SCOPED_TRACE(start);
        Run("sfx.stopAllParticleEmitters(obj(0))");
        EXPECT_EQ(Run("record(sfx.getParticleEmitterAliveParticleCountAt(obj(0), 1))"), Texts({"0"}));
        Run(start);
        EXPECT_FALSE(first->IsStopped());
        EXPECT_FALSE(first->IsPaused());
        Frames(first, 2);
        EXPECT_EQ(first->GetParticleAliveCount(), 6u) << "the initial particles come again";
    }
    Run("sfx.pauseAllParticleEmitters(obj(0))");
    EXPECT_TRUE(first->IsPaused());
    EXPECT_TRUE(second->IsPaused());
    EXPECT_FALSE(second->IsStopped());
}

// Fields are added to every emitter of the object and removed in list
// order; their values are kept within their ranges.
TEST_F(SfxPackageFields, FieldsReachEveryEmitterAndAreRemovedInOrder)
{
    size_t const o = NewSfxObject({NewSystem(4), NewSystem(4)});
    NewObject(Object::kTypeShape);
    EXPECT_EQ(Run(R"(
        record(sfx.addParticleAttractorField(obj(0), 257), sfx.addParticleAttractorField(obj(0), sfx.kShapeTypePoint),
               sfx.addParticleAttractorField(obj(1), 0), sfx.addParticleAttractorField(nil, 0))
        record(sfx.getParticleAttractorFieldCount(obj(0)), sfx.getParticleAttractorFieldShapeType(obj(0), 0),
               sfx.getParticleAttractorFieldShapeType(obj(0), 1), sfx.getParticleAttractorFieldShapeType(obj(0), 2),
               sfx.getParticleAttractorFieldCount(obj(1)))
        record(sfx.addParticleVortexField(obj(0)), sfx.addParticleVortexField(obj(0)),
               sfx.addParticleTurbulenceField(obj(0)), sfx.addParticleVortexField(obj(1)),
               sfx.addParticleTurbulenceField(obj(1)))
    )"),
              Texts({"true true false false", "2 1 0 nil 0", "true true true false false"}));
    for (uint32_t e = 0; e < 2; ++e)
        EXPECT_EQ(Emitter(o, e)->GetFieldCount(), 5u) << "emitter " << e;

    // Removing vortex 0 moves vortex 1 down; the turbulence field stays.
    EXPECT_EQ(Run(R"(
        sfx.setParticleVortexFieldStrength(obj(0), 0, 3)
        sfx.setParticleVortexFieldStrength(obj(0), 1, 5)
        sfx.removeParticleVortexField(obj(0), 0)
        sfx.removeParticleVortexField(obj(0), 4)
        sfx.removeParticleVortexField(obj(0), -1)
        record(sfx.getParticleVortexFieldStrength(obj(0), 0), sfx.getParticleVortexFieldStrength(obj(0), 1),
               sfx.getParticleTurbulenceFieldStrength(obj(0), 0))
        sfx.setParticleAttractorFieldStrength(obj(0), 1, 7)
        sfx.removeParticleAttractorField(obj(0), 0)
        record(sfx.getParticleAttractorFieldCount(obj(0)), sfx.getParticleAttractorFieldStrength(obj(0), 0))
    )"),
              Texts({"5 nil 1", "1 7"}));
    EXPECT_EQ(Emitter(o, 0)->GetFieldCount(), 3u);
    EXPECT_EQ(Emitter(o, 1)->GetFieldCount(), 3u);
    EXPECT_EQ(Sfx(o)->GetParticleVortexFieldCount(), 1u);
    EXPECT_EQ(Sfx(o)->GetParticleTurbulenceFieldCount(), 1u);

    Run("sfx.removeAllParticleVortexFields(obj(0))");
    EXPECT_EQ(Sfx(o)->GetParticleVortexFieldCount(), 0u);
    EXPECT_EQ(Sfx(o)->GetParticleTurbulenceFieldCount(), 1u);
    Run("sfx.removeAllParticleTurbulenceFields(obj(0)) sfx.removeAllParticleAttractorFields(obj(0))");
    EXPECT_EQ(Emitter(o, 0)->GetFieldCount(), 0u);
    EXPECT_EQ(Emitter(o, 1)->GetFieldCount(), 0u);
    Run("sfx.addParticleTurbulenceField(obj(0)) sfx.removeParticleTurbulenceField(obj(0), 0)");
    EXPECT_EQ(Sfx(o)->GetParticleTurbulenceFieldCount(), 0u);
    EXPECT_EQ(Emitter(o, 1)->GetFieldCount(), 0u);
}

TEST_F(SfxPackageFields, FieldValuesAreClampedAsTheyAreKept)
{
    NewSfxObject({NewSystem(4)});
    Run("sfx.addParticleAttractorField(obj(0), 0) sfx.addParticleVortexField(obj(0)) "
        "sfx.addParticleTurbulenceField(obj(0))");
    struct Case
    {
        char const *sName;
        char const *sValue;
        char const *sFresh;
        char const *sRead;
    };
    Case const cases[] = {
        {"AttractorFieldStrength", "-4", "1", "-4"},
        {"VortexFieldStrength", "-2", "1", "-2"},
        {"VortexFieldOrbitalSpeed", "12", "1", "12"},
        {"VortexFieldOrbitalSpeedDamping", "1.5", "0.05", "1"},
        {"VortexFieldOrbitalSpeedDamping", "0.25", "0.05", "0.25"},
        {"VortexFieldRadialPull", "-2", "1", "-2"},
        {"VortexFieldRadialPullDamping", "1.5", "0.05", "1"},
        {"VortexFieldRadialPullDamping", "-2", "0.05", "0"},
        {"VortexFieldAxialDrop", "-7", "1", "-7"},
        {"VortexFieldAxialDropDamping", "0/0", "0.05", "0"},
        {"VortexFieldAxialDropDamping", "2", "0.05", "1"},
        {"TurbulenceFieldStrength", "3", "1", "3"},
        {"TurbulenceFieldFrequency", "0", "1", "1e-06"},
        {"TurbulenceFieldFrequency", "2.5", "1", "2.5"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.sName) + " " + c.sValue);
        std::string const name = c.sName;
        std::string const code = "local fresh = sfx.getParticle" + name + "(obj(0), 0) " + "sfx.setParticle" +
                                 name + "(obj(0), 0, " + c.sValue + ") " + "sfx.setParticle" + name +
                                 "(obj(0), 1, 9) " + "record(sfx.getParticle" + name +
                                 "(obj(0), 0), sfx.getParticle" + name + "(obj(0), 1)) " + "sfx.setParticle" +
                                 name + "(obj(0), 0, fresh)";
        // Index 1 is out of range: nothing is set and nil is read.
        EXPECT_EQ(Run(code.c_str()), Texts({std::string(c.sRead) + " nil"}));
    }
    // A new field's values, read through a second object.
    NewSfxObject({NewSystem(4)});
    Run("sfx.addParticleAttractorField(obj(1), 0) sfx.addParticleVortexField(obj(1)) "
        "sfx.addParticleTurbulenceField(obj(1))");
    std::string fresh = "record(";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        fresh += std::string(i == 0 ? "" : ", ") + "sfx.getParticle" + cases[i].sName + "(obj(1), 0)";
    std::string want;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        want += std::string(i == 0 ? "" : " ") + cases[i].sFresh;
    EXPECT_EQ(Run((fresh + ")").c_str()), Texts({want}));
}

// Field points go through the object's transform both ways.
TEST_F(SfxPackageFields, FieldPointsAreConvertedBothWays)
{
    size_t const o = NewSfxObject({NewSystem(4)});
    ObjectOps::SetTranslation(aObjects[o], Vector3(10.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    EXPECT_EQ(Run(R"(
        sfx.addParticleAttractorField(obj(0), 0)
        sfx.addParticleVortexField(obj(0))
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 2))
        sfx.setParticleAttractorFieldPointPosition(obj(0), 0, 1.5, 2, 3, 2)
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 2))
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 0))
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 9))
        sfx.setParticleAttractorFieldPointPosition(obj(0), 0, 12, 1, 0, 0)
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 0))
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 0, 2))
        record(sfx.getParticleAttractorFieldPointPosition(obj(0), 1, 2))
        sfx.setParticleVortexFieldPosition(obj(0), 0, 11, 0, 0, 0)
        sfx.setParticleVortexFieldPosition(obj(0), 1, 50, 0, 0, 0)
    )"),
              Texts({"0 0 0", "1.5 2 3", "11.5 2 3", "1.5 2 3", "12 1 0", "2 1 0", "nil nil nil"}));
    EXPECT_EQ(SfxText(Sfx(o)->GetParticleVortexFieldLocalPosition(0)), "1 0 0");
}

// Trails: counted, converted anchors, clamped opacity, and their play
// states.
TEST_F(SfxPackageTrails, TrailsAreCountedPlacedAndPlayed)
{
    size_t const o = NewSfxObject({}, 2);
    NewObject(Object::kTypeShape);
    ObjectOps::SetTranslation(aObjects[o], Vector3(10.0f, 0.0f, 0.0f), ObjectOps::kGlobalSpace);
    EXPECT_EQ(Run(R"(
        record(sfx.getTrailCount(obj(0)), sfx.getTrailCount(obj(1)), sfx.getTrailCount(nil))
        sfx.setTrailOpacityAt(obj(0), 0, 3)
        sfx.setTrailOpacityAt(obj(0), 1, -0.5)
        record(sfx.getTrailOpacityAt(obj(0), 0), sfx.getTrailOpacityAt(obj(0), 1), sfx.getTrailOpacityAt(obj(0), 2),
               sfx.getTrailOpacityAt(obj(1), 0))
        sfx.setTrailOpacityAt(obj(0), 0, 0.5)
        record(sfx.getTrailOpacityAt(obj(0), 0))
        sfx.setTrailAnchor1At(obj(0), 0, 1, 2, 3, 2)
        sfx.setTrailAnchor0At(obj(0), 0, 10, 0, 5, 0)
        sfx.setTrailAnchor0At(obj(0), 1, 10, 0, 5, 7)
        sfx.setTrailAnchor0At(obj(0), 2, 1, 1, 1, 2)
    )"),
              Texts({"2 0 0", "1 0 1 1", "0.5"}));
    EXPECT_EQ(SfxText(Trail(o, 0)->GetAnchorPosition1()), "1 2 3");
    EXPECT_EQ(SfxText(Trail(o, 0)->GetAnchorPosition0()), "0 0 5");
    EXPECT_EQ(SfxText(Trail(o, 1)->GetAnchorPosition0()), "10 0 5");
    EXPECT_EQ(SfxText(Trail(o, 1)->GetAnchorPosition1()), "0 0 -1");

    GFXPolygonTrailInstance *trail = Trail(o, 0);
    trail->RunOneFrame(0.0f);
    for (int i = 0; i < 3; ++i)
        trail->RunOneFrame(0.01f);
    ASSERT_GT(trail->GetSegmentAliveCount(), 0u);
    uint32_t const newest = (uint32_t(trail->GetSegmentAliveFirst()) + trail->GetSegmentAliveCount() - 1u) %
                            trail->GetSegmentCount();
    Run("sfx.pauseTrailAt(obj(0), 0)");
    EXPECT_TRUE(trail->IsPaused());
    EXPECT_EQ(trail->GetSegmentList()[newest].iClosed, 1u) << "the newest segment is frozen";
    EXPECT_GT(trail->GetSegmentAliveCount(), 0u) << "pausing keeps the segments";

    Run("sfx.stopTrailAt(obj(0), 0) sfx.pauseTrailAt(obj(0), 0)");
    EXPECT_EQ(trail->GetSegmentAliveCount(), 0u);
    EXPECT_TRUE(trail->IsPaused());
    trail->RunOneFrame(0.01f);
    trail->RunOneFrame(0.01f);
    EXPECT_EQ(trail->GetSegmentAliveCount(), 0u) << "a stopped trail stays empty";
    Run("sfx.startTrailAt(obj(0), 0)");
    EXPECT_FALSE(trail->IsPaused());
    trail->RunOneFrame(0.01f);
    trail->RunOneFrame(0.01f);
    EXPECT_GT(trail->GetSegmentAliveCount(), 0u);

    Run("sfx.pauseAllTrails(obj(0))");
    EXPECT_TRUE(Trail(o, 0)->IsPaused());
    EXPECT_TRUE(Trail(o, 1)->IsPaused());
    Run("sfx.startAllTrails(obj(0))");
    EXPECT_FALSE(Trail(o, 1)->IsPaused());
    Run("sfx.stopAllTrails(obj(0))");
    EXPECT_EQ(Trail(o, 0)->GetSegmentAliveCount(), 0u);
    EXPECT_NE(Trail(o, 1)->GetFlags() & GFXPolygonTrailInstance::kFlagRestartPending, 0u);
    // Index -1 and the count address no trail.
    Run("sfx.startTrailAt(obj(0), -1) sfx.startTrailAt(obj(0), 2)");
    EXPECT_TRUE(Trail(o, 0)->IsPaused());
    EXPECT_TRUE(Trail(o, 1)->IsPaused());
}

// Setters and state changes push nothing, whether they act or not; getters
// push their results' count also when they fail.
TEST_F(SfxPackage, EveryEntryPushesItsCountOfResults)
{
    NewSfxObject({NewSystem(4)}, 1);
    Run("sfx.addParticleAttractorField(obj(0), 0) sfx.addParticleVortexField(obj(0)) "
        "sfx.addParticleTurbulenceField(obj(0))");
    ScriptAPIPackage &package = AIScriptAPI_Sfx::GetPackage();
    // Arguments fitting every entry: object, an index in range or not, then
    // numbers. Failing getters push as many results as working ones.
    for (char const *target : {"obj(0), 0", "obj(0), 9"}) {
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            ScriptAPIFunction const *f = package.GetFunctionAt(i);
            std::string const results = f->pResults;
            int const want = results.empty() ? 0 : int(std::count(results.begin(), results.end(), ',')) + 1;
            SCOPED_TRACE(std::string(f->pName) + " " + target);
            std::string const code =
                std::string("record(select('#', sfx.") + f->pName + "(" + target + ", 0, 0, 0, 0, 0, 0)))";
            EXPECT_EQ(Run(code.c_str()), Texts({std::to_string(want)}));
        }
    }
}

// While the updater thread advances an emitter's work list, scripts read
// the published list: every alive particle, its position and size, without
// a race with the thread.
TEST_F(SfxPackageUpdaterThread, AliveParticlesAreReadWhileTheUpdaterRuns)
{
    GFXParticleSystemUpdater *updater = Kernel::GetInstance()->GetParticleSystemUpdater();
    ASSERT_NE(updater, nullptr);
    GFXParticleSystem *system = NewSystem(2000, false);
    system->SetParticleGenerationRate(1.0f);
    system->SetParticleGravity(-1.0f);
    size_t const o = NewSfxObject({system});
    GFXParticleSystemInstance *emitter = Emitter(o, 0);
    Run(R"(
        function readAll()
            local n = sfx.getParticleEmitterAliveParticleCountAt(obj(0), 0)
            local bad = 0
            for i = 0, n - 1 do
                local x, y, z = sfx.getParticleEmitterAliveParticlePositionAt(obj(0), 0, i)
                local s = sfx.getParticleEmitterAliveParticleSizeAt(obj(0), 0, i)
                if x == nil or s == nil or x ~= x or y ~= y or z ~= z then bad = bad + 1 end
            end
            record(n, bad)
        end
    )");
    uint32_t maxAlive = 0;
    int handedOver = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // The update handed over last frame is published now and the next
        // one handed over: the script reads while the thread works on it.
        Frames(emitter, 1);
        if (emitter->IsUpdateRequested())
            ++handedOver;
        Texts const lines = Run("readAll()");
        ASSERT_EQ(lines.size(), 1u);
        unsigned alive = 0;
        unsigned bad = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "%u %u", &alive, &bad), 2);
        EXPECT_EQ(bad, 0u) << "frame " << frame;
        EXPECT_LE(alive, emitter->GetParticleCount());
        maxAlive = alive > maxAlive ? alive : maxAlive;
        updater->Flush();
        if (frame == 40)
            Run("sfx.stopParticleEmitterAt(obj(0), 0) "
                "record(sfx.getParticleEmitterAliveParticleCountAt(obj(0), 0))");
    }
    updater->Flush();
    EXPECT_GT(maxAlive, 0u);
    EXPECT_GT(handedOver, 0) << "no update ran on the thread";
}

} // namespace AIScriptAPI_SfxTests
