#include "ObjectAttributesTestSupport.h"
#include "TempFolder.h"
#include "kernel/KernelTestSupport.h"

#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleField.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {
namespace {

using TestSupport::RecordBytes;

// An emitter record: the system's name, the emitter's place and turn.
RecordBytes &SfxTestEmitter(RecordBytes &r, char const *system, float x = 0.0f)
{
    return r.Begin().U8(1).Str(system).Vec3(x, 2.0f, 3.0f).Quat(0.0f, 0.0f, 0.0f, 1.0f).End();
}

// A trail record: the trail's name and both anchors.
RecordBytes &SfxTestTrail(RecordBytes &r, char const *trail, float x = 0.0f)
{
    return r.Begin().U8(1).Str(trail).Vec3(x, 0.0f, 0.0f).Vec3(x, 1.0f, 0.0f).End();
}

// A work path holding the particle system "Smoke" and the trails "Ribbon"
// (starts by itself) and "Manual" (does not), and objects released at the
// end of each test.
class SfxAttributes : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        RecordBytes smoke;
        smoke.Str("NcP").U8(1).U32(0).U8(0).U16(33);
        for (int i = 0; i < 11; ++i)
            smoke.U8(100);
        for (int i = 0; i < 4; ++i)
            smoke.U32(0);
        for (int i = 0; i < 4; ++i)
            smoke.F32(1.0f);
        smoke.Str("");
        oFolder.Put("Resources/Particles/Smoke.par", smoke.String());
        oFolder.Put("Resources/Trails/Ribbon.tra", TrailFile(GFXPolygonTrail::kFlagAutoStart));
        oFolder.Put("Resources/Trails/Manual.tra", TrailFile(0));
    }
    void TearDown() override
    {
        for (Object *object : aObjects)
            object->Release();
        for (Resource *resource : aResources)
            resource->Release();
        for (Scene *scene : aScenes)
            scene->Release();
        KernelFixture::TearDown();
    }

    static std::string TrailFile(uint32_t flags)
    {
        return RecordBytes()
            .Str("NcP")
            .U8(1)
            .U32(flags)
            .U16(16)
            .F32(100.0f)
            .U8(127)
            .F32(0.001f)
            .U32(0)
            .U32(0)
            .U32(0)
            .F32(0.0f)
            .Str("")
            .String();
    }
    template <class T> T *Get(Resource::Type type, char const *name)
    {
        Resource *resource = kernel->GetResourceFactory()->GetResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        aResources.push_back(resource);
        return static_cast<T *>(resource);
    }
    GFXParticleSystem *Smoke() { return Get<GFXParticleSystem>(Resource::kTypeParticleSystem, "Smoke"); }
    GFXPolygonTrail *Ribbon() { return Get<GFXPolygonTrail>(Resource::kTypePolygonTrail, "Ribbon"); }
    GFXPolygonTrail *Manual() { return Get<GFXPolygonTrail>(Resource::kTypePolygonTrail, "Manual"); }
    // A system updated on the calling thread that never idles.
    GFXParticleSystem *SynchronousSystem()
    {
        GFXParticleSystem *system = nullptr;
        EXPECT_TRUE(GFXParticleSystem::Create(&system));
        system->SetSystemUseSynchronousUpdate(true);
        system->SetSystemUseAutoIdle(false);
        system->SetSystemUseAutoStart(true);
        system->SetParticleMaxCount(16);
        system->SetParticleGenerationInitialDelay(0.0f);
        aResources.push_back(system);
        return system;
    }
    Object *NewObject(uint32_t kinds = Object::kTypeSfx)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        aObjects.push_back(object);
        return object;
    }
    Scene *NewScene()
    {
        Scene *scene = nullptr;
        EXPECT_NE(Memory::New(scene, String("Effects")), nullptr);
        aScenes.push_back(scene);
        return scene;
    }
    static void MoveTo(Object *object, Vector3 const &p)
    {
        object->GetTransform().SetTranslation(p, Transform::kSpaceGlobal);
        object->GetTransform().Update();
    }
    static bool Box(Object *object, Tovarin::EngineCore::Box &box)
    {
        ObjectAttributes *attributes = object->GetSfxAttributes();
        return ObjectAttributes::MergeBoundingBoxes(&attributes, 1, box);
    }

    TestSupport::TempFolder oFolder;
    TestSupport::AttributeRecordFile oScratch;
    std::vector<Object *> aObjects;
    std::vector<Resource *> aResources;
    std::vector<Scene *> aScenes;
};

// Records of the versions before and after trails were stored: what loads
// is kept and written back as it was read; an emitter or trail whose
// resource is missing (or unnamed) is skipped and the others stay.
TEST_F(SfxAttributes, RecordsRoundTripAndSkipWhatFailsToLoad)
{
    RecordBytes full;
    full.Begin().U8(3);
    SfxTestEmitter(full, "Smoke", 1.0f);
    SfxTestEmitter(full, "Missing", 2.0f);
    SfxTestEmitter(full, "Smoke", 3.0f);
    full.U8(2);
    SfxTestTrail(full, "");
    SfxTestTrail(full, "Ribbon", 4.0f);
    full.End();
    RecordBytes kept;
    kept.Begin().U8(2);
    SfxTestEmitter(kept, "Smoke", 1.0f);
    SfxTestEmitter(kept, "Smoke", 3.0f);
    kept.U8(1);
    SfxTestTrail(kept, "Ribbon", 4.0f);
    kept.End();

    RecordBytes emittersOnly;
    SfxTestEmitter(emittersOnly.Begin().U8(1), "Smoke", 5.0f).End();
    RecordBytes emittersOnlySaved;
    SfxTestEmitter(emittersOnlySaved.Begin().U8(1), "Smoke", 5.0f).U8(0).End();
    RecordBytes trailsOnly;
    SfxTestTrail(trailsOnly.Begin().U8(0).U8(1), "Ribbon", 6.0f).End();
    std::string const nothing = RecordBytes().Begin().U8(0).U8(0).End().String();

    struct
    {
        char const *sName;
        unsigned char iVersion;
        std::string sRecord;
        uint32_t iEmitters;
        uint32_t iTrails;
        std::string sSaved;
    } const cases[] = {
        {"current, with failures", 52, full.String(), 2, 1, kept.String()},
        {"version 24: emitters only", 24, emittersOnly.String(), 1, 0, emittersOnlySaved.String()},
        {"version 25: trails", 25, trailsOnly.String(), 0, 1, trailsOnly.String()},
        {"nothing", 52, nothing, 0, 0, nothing},
        {"empty section: nothing changes", 52, RecordBytes().EmptySection().String(), 0, 0, nothing},
    };
    for (auto const &c : cases) {
        Object *o = NewObject();
        ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
        ASSERT_TRUE(oScratch.Load(sfx, c.sRecord, c.iVersion)) << c.sName;
        ASSERT_EQ(sfx.GetParticleEmitterCount(), c.iEmitters) << c.sName;
        ASSERT_EQ(sfx.GetPolygonTrailCount(), c.iTrails) << c.sName;
        for (uint32_t i = 0; i < c.iEmitters; ++i)
            EXPECT_EQ(sfx.GetParticleEmitterAt(i)->GetEmitterParentTransform(), &o->GetTransform())
                << c.sName;
        for (uint32_t i = 0; i < c.iTrails; ++i)
            EXPECT_EQ(sfx.GetPolygonTrailAt(i)->GetParentTransform(), &o->GetTransform()) << c.sName;
        EXPECT_EQ(oScratch.Save(sfx), c.sSaved) << c.sName;

        // A copy has the same systems, places, trails and anchors.
        Object *copy = NewObject();
        ASSERT_TRUE(copy->GetSfxAttributes()->Copy(o));
        EXPECT_EQ(oScratch.Save(*copy->GetSfxAttributes()), c.sSaved) << c.sName;
        if (c.iEmitters > 0) {
            EXPECT_EQ(copy->GetSfxAttributes()->GetParticleEmitterAt(0)->GetEmitterParentTransform(),
                      &copy->GetTransform());
        }
    }
}

// Loaded instances are appended; a version-24 record leaves the trails
// alone; a count beyond the records fails the load, keeping what was read.
TEST_F(SfxAttributes, LoadingAppendsAndOldRecordsKeepTrails)
{
    Object *o = NewObject();
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    ASSERT_NE(sfx.CreateParticleEmitter(Smoke()), nullptr);
    ASSERT_NE(sfx.CreatePolygonTrail(Ribbon()), nullptr);
    RecordBytes old;
    SfxTestEmitter(old.Begin().U8(1), "Smoke", 7.0f).End();
    ASSERT_TRUE(oScratch.Load(sfx, old.String(), 24));
    EXPECT_EQ(sfx.GetParticleEmitterCount(), 2u);
    EXPECT_EQ(sfx.GetParticleEmitterAt(1)->GetEmitterPosition().x, 7.0f);
    EXPECT_EQ(sfx.GetPolygonTrailCount(), 1u);

    Object *damaged = NewObject();
    RecordBytes lying;
    SfxTestEmitter(lying.Begin().U8(3), "Smoke", 8.0f).End();
    EXPECT_FALSE(oScratch.Load(*damaged->GetSfxAttributes(), lying.String(), 52));
    ASSERT_EQ(damaged->GetSfxAttributes()->GetParticleEmitterCount(), 1u);
    EXPECT_EQ(damaged->GetSfxAttributes()->GetParticleEmitterAt(0)->GetEmitterPosition().x, 8.0f);
}

// A count larger than the records stops at the section's end: a record
// that follows the section (another object's bytes) is not read into it.
TEST_F(SfxAttributes, ACountPastTheSectionReadsNothingAfterIt)
{
    RecordBytes lying;
    SfxTestEmitter(lying.Begin().U8(2), "Smoke", 8.0f).End();
    SfxTestEmitter(lying, "Smoke", 9.0f);
    Object *o = NewObject();
    EXPECT_FALSE(oScratch.Load(*o->GetSfxAttributes(), lying.String(), 52));
    ASSERT_EQ(o->GetSfxAttributes()->GetParticleEmitterCount(), 1u);
    EXPECT_EQ(o->GetSfxAttributes()->GetParticleEmitterAt(0)->GetEmitterPosition().x, 8.0f);
}

// A copy takes each emitter's turn as well as its place, keeps the fields
// it had, and a source without effects leaves it with no emitters or trails.
TEST_F(SfxAttributes, CopiesTakeTurnsKeepFieldsAndEmptyFromNone)
{
    Object *source = NewObject();
    GFXParticleSystemInstance *emitter = source->GetSfxAttributes()->CreateParticleEmitter(Smoke());
    ASSERT_NE(emitter, nullptr);
    Quaternion const turn(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    emitter->SetEmitterOrientation(turn);

    Object *target = NewObject();
    ObjectSfxAttributes &sfx = *target->GetSfxAttributes();
    ASSERT_EQ(sfx.AddParticleVortexField(), 0u);
    ASSERT_NE(sfx.CreatePolygonTrail(Ribbon()), nullptr);
    ASSERT_TRUE(sfx.Copy(source));
    ASSERT_EQ(sfx.GetParticleEmitterCount(), 1u);
    EXPECT_EQ(sfx.GetPolygonTrailCount(), 0u);
    Quaternion const &copied = sfx.GetParticleEmitterAt(0)->GetEmitterOrientation();
    EXPECT_FLOAT_EQ(copied.y, turn.y);
    EXPECT_FLOAT_EQ(copied.w, turn.w);
    EXPECT_EQ(sfx.GetParticleVortexFieldCount(), 1u);

    Object *plain = NewObject(0);
    ASSERT_TRUE(sfx.Copy(plain));
    EXPECT_EQ(sfx.GetParticleEmitterCount(), 0u);
    EXPECT_EQ(sfx.GetPolygonTrailCount(), 0u);
    EXPECT_EQ(sfx.GetParticleVortexFieldCount(), 1u);
}

// At most 255 of a kind fit the record's count byte: the first 255 are
// written.
TEST_F(SfxAttributes, SavingStopsAt255OfAKind)
{
    Object *o = NewObject();
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    for (int i = 0; i < 256; ++i)
        ASSERT_NE(sfx.CreatePolygonTrail(nullptr), nullptr);
    std::string const saved = oScratch.Save(sfx);
    uint32_t const trailRecord = 4 + 1 + 4 + 12 + 12;
    ASSERT_EQ(saved.size(), 4u + 1u + 1u + 255u * trailRecord);
    EXPECT_EQ(uint8_t(saved[4]), 0u);
    EXPECT_EQ(uint8_t(saved[5]), 255u);
}

// Creating and destroying emitters and trails: each follows the owner,
// holds its resource, and later ones move down when one goes.
TEST_F(SfxAttributes, EmittersAndTrailsAreOwnedInCreationOrder)
{
    Object *o = NewObject();
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    GFXParticleSystem *smoke = Smoke();
    uint32_t const references = smoke->GetRefCount();
    GFXParticleSystemInstance *emitters[3];
    for (GFXParticleSystemInstance *&emitter : emitters) {
        emitter = sfx.CreateParticleEmitter(smoke);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->GetParticleSystem(), smoke);
        EXPECT_EQ(emitter->GetEmitterParentTransform(), &o->GetTransform());
    }
    EXPECT_EQ(smoke->GetRefCount(), references + 3u);
    sfx.DestroyParticleEmitterAt(1);
    sfx.DestroyParticleEmitterAt(7);
    ASSERT_EQ(sfx.GetParticleEmitterCount(), 2u);
    EXPECT_EQ(sfx.GetParticleEmitterAt(0), emitters[0]);
    EXPECT_EQ(sfx.GetParticleEmitterAt(1), emitters[2]);
    EXPECT_EQ(smoke->GetRefCount(), references + 2u);
    sfx.DestroyAllParticleEmitters();
    EXPECT_EQ(sfx.GetParticleEmitterCount(), 0u);
    EXPECT_EQ(smoke->GetRefCount(), references);

    // A trail that does not start by itself is made stopped.
    GFXPolygonTrailInstance *manual = sfx.CreatePolygonTrail(Manual());
    GFXPolygonTrailInstance *ribbon = sfx.CreatePolygonTrail(Ribbon());
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(manual->GetFlags(), 0x06u);
    EXPECT_EQ(ribbon->GetFlags(), 0u);
    EXPECT_EQ(ribbon->GetParentTransform(), &o->GetTransform());
    sfx.DestroyPolygonTrailAt(0);
    sfx.DestroyPolygonTrailAt(3);
    ASSERT_EQ(sfx.GetPolygonTrailCount(), 1u);
    EXPECT_EQ(sfx.GetPolygonTrailAt(0), ribbon);
    sfx.DestroyAllPolygonTrails();
    EXPECT_EQ(sfx.GetPolygonTrailCount(), 0u);
}

// Fields reach the emitters present when they are added, and leave every
// emitter when removed; destroying the object with both releases all.
TEST_F(SfxAttributes, FieldsReachTheEmittersPresentWhenAdded)
{
    Object *o = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSfx, 0);
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    ASSERT_EQ(sfx.AddParticleVortexField(), 0u);
    GFXParticleSystemInstance *emitter = sfx.CreateParticleEmitter(Smoke());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetFieldCount(), 0u) << "a field added before the emitter";
    ASSERT_EQ(sfx.AddParticleTurbulenceField(), 0u);
    ASSERT_EQ(sfx.AddParticleAttractorField(0), 0u);
    ASSERT_EQ(sfx.AddParticleAttractorField(1), 1u);
    EXPECT_EQ(emitter->GetFieldCount(), 3u);
    GFXParticleSystemInstance *later = sfx.CreateParticleEmitter(Smoke());
    sfx.AddParticleVortexField();
    EXPECT_EQ(emitter->GetFieldCount(), 4u);
    EXPECT_EQ(later->GetFieldCount(), 1u);
    sfx.RemoveParticleTurbulenceField(0);
    sfx.RemoveParticleVortexField(9);
    EXPECT_EQ(emitter->GetFieldCount(), 3u);
    sfx.RemoveAllParticleAttractorFields();
    EXPECT_EQ(emitter->GetFieldCount(), 1u);
    EXPECT_EQ(sfx.GetParticleVortexFieldCount(), 2u);
    o->Release();
}

// The scene's time factors: emitters and trails each advance by their own
// share of the frame; without a scene they take the frame as it is. What
// is alive marks the owner's volumes, and its group's, out of date.
TEST_F(SfxAttributes, FramesUseTheScenesTimeFactors)
{
    Scene *scene = NewScene();
    scene->SetParticlesFrameTimeFactor(0.5f);
    scene->SetTrailsFrameTimeFactor(0.25f);
    Object *inScene = scene->CreateObject(Object::kTypeSfx);
    ASSERT_NE(inScene, nullptr);
    // Outside any scene, in a group.
    Object *group = NewObject(Object::kTypeGroup);
    Object *alone = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSfx, 0);
    group->GetGroupAttributes()->AddSubObject(alone, true);
    alone->Release();
    ASSERT_EQ(alone->GetParent(), group);

    struct
    {
        Object *pObject;
        Object *pParent;
        float fEmitterStep;
        float fTrailStep;
    } const cases[] = {{inScene, nullptr, 0.01f, 0.005f}, {alone, group, 0.02f, 0.02f}};
    for (auto const &c : cases) {
        ObjectSfxAttributes &sfx = *c.pObject->GetSfxAttributes();
        GFXParticleSystemInstance *emitter = sfx.CreateParticleEmitter(SynchronousSystem());
        GFXPolygonTrailInstance *trail = sfx.CreatePolygonTrail(Ribbon());
        c.pObject->RunOneFrame(0.02f, nullptr); // makes the particle list and the ring
        EXPECT_FALSE(sfx.SomethingToActuallyDraw());
        EXPECT_EQ(emitter->GetRunningTime(), 0.0f);
        if (c.pParent != nullptr)
            c.pParent->UpdateBoundingVolumes();
        c.pObject->UpdateBoundingVolumes();
        c.pObject->RunOneFrame(0.02f, nullptr);
        EXPECT_FLOAT_EQ(emitter->GetRunningTime(), c.fEmitterStep);
        ASSERT_EQ(trail->GetSegmentAliveCount(), 1);
        EXPECT_FLOAT_EQ(trail->GetSegmentList()[0].fAge, c.fTrailStep);
        EXPECT_TRUE(sfx.SomethingToActuallyDraw());
        EXPECT_FALSE(c.pObject->AreBoundingVolumesUpToDate());
        EXPECT_TRUE(c.pParent == nullptr || !c.pParent->AreBoundingVolumesUpToDate());
    }
}

// The box: each emitter's place and each trail's anchors in world space,
// then the boxes of what is alive; nothing to hold gives no box.
TEST_F(SfxAttributes, BoxHoldsEmittersTrailsAndWhatIsAlive)
{
    struct
    {
        char const *sName;
        bool bEmitter;
        bool bTrail;
        bool bBox;
        Vector3 vMin;
        Vector3 vMax;
    } const cases[] = {
        {"nothing", false, false, false, Vector3(0.0f), Vector3(0.0f)},
        {"emitter", true, false, true, Vector3(11.0f, 2.0f, 3.0f), Vector3(11.0f, 2.0f, 3.0f)},
        {"trail", false, true, true, Vector3(10.0f, 0.0f, -1.0f), Vector3(10.0f, 0.0f, 0.0f)},
        {"both", true, true, true, Vector3(10.0f, 0.0f, -1.0f), Vector3(11.0f, 2.0f, 3.0f)},
    };
    for (auto const &c : cases) {
        Object *o = NewObject();
        MoveTo(o, Vector3(10.0f, 0.0f, 0.0f));
        ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
        if (c.bEmitter)
            sfx.CreateParticleEmitter(Smoke())->SetEmitterPosition(Vector3(1.0f, 2.0f, 3.0f));
        if (c.bTrail)
            sfx.CreatePolygonTrail(Ribbon());
        Tovarin::EngineCore::Box box;
        EXPECT_EQ(Box(o, box), c.bBox) << c.sName;
        EXPECT_EQ(box.GetMin(), c.vMin) << c.sName;
        EXPECT_EQ(box.GetMax(), c.vMax) << c.sName;
    }

    // A live trail adds its segments' box: those laid before the owner
    // moved are still held.
    Object *o = NewObject();
    MoveTo(o, Vector3(10.0f, 0.0f, 0.0f));
    GFXPolygonTrailInstance *trail = o->GetSfxAttributes()->CreatePolygonTrail(Ribbon());
    trail->SetAnchorPosition1(Vector3(0.0f, 1.0f, 0.0f));
    o->RunOneFrame(0.01f, nullptr);
    o->RunOneFrame(0.01f, nullptr);
    MoveTo(o, Vector3(20.0f, 0.0f, 0.0f));
    o->RunOneFrame(0.01f, nullptr);
    Tovarin::EngineCore::Box box;
    ASSERT_TRUE(Box(o, box));
    EXPECT_EQ(box.GetMin(), Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.GetMax(), Vector3(20.0f, 1.0f, 0.0f));
}

// A reinitialised object empties its trails and has nothing to draw; the
// resource search reports each emitter's system and each trail.
TEST_F(SfxAttributes, ReinitAndReferencedResources)
{
    Object *o = NewObject();
    ObjectSfxAttributes &sfx = *o->GetSfxAttributes();
    ResourceRefList refs;
    EXPECT_FALSE(sfx.SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    sfx.CreateParticleEmitter(Smoke());
    GFXPolygonTrailInstance *trail = sfx.CreatePolygonTrail(Ribbon());
    o->RunOneFrame(0.01f, nullptr);
    o->RunOneFrame(0.01f, nullptr);
    ASSERT_TRUE(sfx.SomethingToActuallyDraw());
    ASSERT_EQ(trail->GetSegmentAliveCount(), 1);
    o->Reinit();
    EXPECT_EQ(trail->GetSegmentAliveCount(), 0);
    EXPECT_FALSE(sfx.SomethingToActuallyDraw());

    struct
    {
        Resource::Type iFilter;
        std::vector<std::string> names;
    } const cases[] = {
        {Resource::kTypeAny, {"Smoke", "Ribbon"}},
        {Resource::kTypePolygonTrail, {"Ribbon"}},
        {Resource::kTypeParticleSystem, {"Smoke"}},
        {Resource::kTypeTexture, {}},
    };
    for (auto const &c : cases) {
        ResourceRefList found;
        EXPECT_EQ(sfx.SearchReferencedResources(c.iFilter, found, false, false), !c.names.empty());
        ASSERT_EQ(found.GetCount(), c.names.size());
        for (uint32_t i = 0; i < found.GetCount(); ++i)
            EXPECT_EQ(std::string(found[i].GetName().GetBuffer()), c.names[i]);
    }
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
