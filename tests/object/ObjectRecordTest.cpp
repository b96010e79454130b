#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "object/ObjectRecordBytes.h"
#include "object/Transform.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "object/controllers/DYNController.h"
#include "script/AIModel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

class ObjectRecord : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        std::filesystem::create_directories(oFolder.GetPath() / "Resources/AIModels");
    }

    void TearDown() override
    {
        for (Object *object : aObjects)
            object->Release();
        KernelFixture::TearDown();
    }

    Object *NewObject(uint32_t kinds)
    {
        Object *object = kernel->GetObjectFactory()->CreateObject(kinds, 0);
        aObjects.push_back(object);
        return object;
    }

    // Writes bytes to a file and opens it for reading.
    bool Open(File &file, std::string const &bytes, char const *name = "record.bin")
    {
        std::string const path = oFolder.Put(name, bytes);
        return file.OpenForLoad(path.c_str(), true);
    }

    // The bytes Object::Save writes for the object.
    static std::string Saved(Object &object, std::string const &path)
    {
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(object.Save(file));
        EXPECT_TRUE(file.Close());
        return TestSupport::ReadWholeFile(path);
    }

    bool HasWarning(std::string const &part) const
    {
        return TestSupport::HasWarningContaining(Lines(), part);
    }

    TestSupport::TempFolder oFolder;
    std::vector<Object *> aObjects;
};

// Older records: each field comes only from the version that has it, and
// the reader converts what changed since.
TEST_F(ObjectRecord, OldVersionsAreConverted)
{
    struct Case
    {
        char const *what;
        RecordBytes bytes;
        uint32_t kind;
        float clippingOut;
        bool affectedByRotation;
        bool affectedByScale;
        bool inheritsScale;
    };
    auto thresholds = [](uint8_t v, float in, float out) {
        RecordBytes b;
        b.U32(0).U8(v).U8(0).U16(0).U32(7).U32(0x1).F32(50.0f).F32(in);
        if (v >= 26)
            b.F32(out).F32(0.5f);
        b.U32(0x1F0000).Vec3(0, 0, 0).Quat(0, 0, 0, 1).Vec3(1, 1, 1);
        if (v >= 35)
            b.Vec3(0, 0, 0);
        b.Str("").EmptySection();
        return b;
    };
    auto inheritance = [](uint8_t v, uint32_t flags) {
        RecordBytes b;
        b.U32(0).U8(v).U8(0).U16(0).U32(7).U32(0x1).Str("old").U32(flags);
        b.Vec3(0, 0, 0).Quat(0, 0, 0, 1).Vec3(1, 1, 1).Str("").EmptySection();
        return b;
    };
    Case const cases[] = {
        {"v25: out follows in", thresholds(25, 40.0f, 0.0f), 0, 45.0f, true, true, true},
        {"v30: out below in", thresholds(30, 40.0f, 30.0f), 0, 45.0f, true, true, true},
        {"v30: out above in kept", thresholds(30, 40.0f, 60.0f), 0, 60.0f, true, true, true},
        {"v15: rotation only", inheritance(15, 0x30000), 0, 125.0f, true, false, false},
        {"v15: rotation and scale", inheritance(15, 0x70000), 0, 125.0f, true, true, true},
        {"v9: no flags stored", RecordBytes().Object(9, 0, 7), 0, 125.0f, true, true, true},
        {"v6: kind number 2", RecordBytes().Object(6, 2, 7).EmptySection(), Object::kTypeShape, 125.0f, true,
         true, true},
        {"v6: kind number 4", RecordBytes().Object(6, 4, 7), Object::kTypeDummy, 125.0f, true, true, true},
        {"v7: kind number 3", RecordBytes().Object(7, 3, 7).Begin().U32(0).End(), Object::kTypeGroup, 125.0f,
         true, true, true},
        // One past the numbers of old kinds: kept as kind bits.
        {"v7: kind number 8", RecordBytes().Object(7, 8, 7).EmptySection(), Object::kTypeSfx, 125.0f, true,
         true, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Object *object = NewObject(Object::kTypeCamera);
        File file;
        ASSERT_TRUE(Open(file, c.bytes.String()));
        EXPECT_TRUE(object->Load(file));
        EXPECT_FALSE(file.HasError());
        EXPECT_EQ(object->GetType(), c.kind);
        EXPECT_EQ(object->GetID(), 7u);
        EXPECT_EQ(object->GetDistanceClippingThresholdOut(), c.clippingOut);
        Transform const &t = object->GetTransform();
        EXPECT_EQ(t.TranslationAffectedByParentRotation(), c.affectedByRotation);
        EXPECT_EQ(t.TranslationAffectedByParentScale(), c.affectedByScale);
        EXPECT_EQ(t.InheritsScale(), c.inheritsScale);
        EXPECT_TRUE(t.InheritsRotation());
    }
}

// Saving, loading and saving again gives the same bytes, with a group's
// sub-objects, an AI controller, linked resources and every setting.
TEST_F(ObjectRecord, CurrentRecordRoundTripsByteForByte)
{
    AIModel *brain = nullptr;
    ASSERT_TRUE(AIModel::Create(&brain));
    brain->SetName("Brain");
    ASSERT_TRUE(brain->Save(""));

    Object *group = NewObject(Object::kTypeGroup | Object::kTypeCamera | Object::kTypeSensor);
    group->SetID(3);
    uint32_t sensor = 0;
    ASSERT_TRUE(group->GetSensorAttributes()->CreateSensor(sensor));
    group->GetSensorAttributes()->SetSensorIDAt(sensor, 12);
    group->GetSensorAttributes()->SetSensorLocalBoxAt(
        sensor, Box(Vector3(-1.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f)));
    group->SetVisible(true);
    group->SetDistanceClippingThresholdIn(12.0f);
    group->SetDistanceClippingThresholdOut(20.0f);
    group->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceParent);
    group->GetTransform().SetInheritsScale(false);
    ASSERT_TRUE(group->CreateAIController());
    ASSERT_NE(group->GetAIController()->AddAIInstance(brain), nullptr);
    group->AddLinkedResource(brain);
    ASSERT_TRUE(group->CreateDYNController());
    group->GetDYNController()->SetMass(7.5f);
    for (uint32_t id : {4u, 5u}) {
        Object *child = NewObject(Object::kTypeDummy);
        child->SetID(id);
        child->GetTransform().SetTranslation(Vector3(float(id), 0.0f, 0.0f), Transform::kSpaceParent);
        ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
    }
    Object *temporary = NewObject(Object::kTypeDummy);
    temporary->SetTemporary(true);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(temporary, false));

    std::string const first = Saved(*group, oFolder / "first.bin");

    Object *copy = NewObject(Object::kTypeDummy);
    File file;
    ASSERT_TRUE(Open(file, first));
    ASSERT_TRUE(copy->Load(file));
    EXPECT_EQ(file.GetOffset(), first.size());
    EXPECT_EQ(copy->GetType(), Object::kTypeGroup | Object::kTypeCamera | Object::kTypeSensor);
    ASSERT_EQ(copy->GetSensorAttributes()->GetSensorCount(), 1u);
    EXPECT_EQ(copy->GetSensorAttributes()->GetSensorIDAt(0), 12);
    ASSERT_EQ(copy->GetChildCount(), 2u);
    EXPECT_EQ(copy->GetChildAt(1)->GetID(), 5u);
    EXPECT_EQ(copy->GetChildAt(1)->GetParent(), copy);
    ASSERT_NE(copy->GetAIController(), nullptr);
    EXPECT_EQ(copy->GetAIController()->GetAIInstanceCount(), 1u);
    ASSERT_NE(copy->GetDYNController(), nullptr);
    EXPECT_EQ(copy->GetDYNController()->GetMass(), 7.5f);
    ASSERT_EQ(copy->GetLinkedResourceCount(), 1u);
    EXPECT_EQ(std::string(copy->GetLinkedResourceAt(0)->GetName().GetBuffer()), "Brain");
    EXPECT_EQ(Saved(*copy, oFolder / "second.bin"), first);
    brain->Release();
}

// Records whose counts or lengths lie, or that nest without end, fail
// without reading past their bounds; the file is named in the warning.
// Animation and sound controllers are only kept with a bank to play from;
// the AI controller only with an instance.
TEST_F(ObjectRecord, ControllersWithNothingToRunAreNotKept)
{
    Object *source = NewObject(0);
    ASSERT_TRUE(source->CreateAIController());
    ASSERT_TRUE(source->CreateAnimController());
    ASSERT_TRUE(source->CreateSoundController());
    ASSERT_TRUE(source->CreateNAVController());
    std::string const bytes = Saved(*source, oFolder.Path() + "/bare.bin");

    Object *loaded = NewObject(0);
    File file;
    ASSERT_TRUE(Open(file, bytes));
    ASSERT_TRUE(loaded->Load(file));
    EXPECT_FALSE(loaded->HasAIController());
    EXPECT_FALSE(loaded->HasAnimController());
    EXPECT_FALSE(loaded->HasSoundController());
    EXPECT_TRUE(loaded->HasNAVController());
}

TEST_F(ObjectRecord, LyingRecordsFailCleanly)
{
    auto group = [](uint8_t version) {
        RecordBytes b;
        return b.Object(version, Object::kTypeGroup, 9);
    };
    RecordBytes deep;
    for (int i = 0; i < 100; ++i)
        deep.Object(52, Object::kTypeGroup, uint32_t(i + 1)).Begin().U32(1).Begin();
    struct Case
    {
        char const *what;
        RecordBytes bytes;
    };
    Case const cases[] = {
        {"sub-object count beyond the bytes", group(52).Begin().U32(0x40000000).End().NoLinkedResources()},
        {"sub-object section shorter than its record",
         group(52).Begin().U32(1).Begin().Object(52, 0, 10).NoLinkedResources().End(8).End()},
        {"linked resource count beyond the bytes",
         RecordBytes().Object(52, 0, 9).Begin().U32(1000000).U8(8).Str("x").End()},
        {"string longer than the file", RecordBytes().U32(0).U8(52).U8(0).U16(0).U32(1).U32(0).U32(99999)},
        {"nested a hundred deep", deep},
        {"controller section beyond the bytes",
         RecordBytes().Object(52, 0, 9, 0x1 | Object::kConfigHasSoundController).U32(0xDEADBEEF)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        Object *object = NewObject(Object::kTypeDummy);
        File file;
        ASSERT_TRUE(Open(file, c.bytes.String(), "lying.bin"));
        EXPECT_FALSE(object->Load(file));
        EXPECT_TRUE(file.HasError());
        EXPECT_TRUE(HasWarning("lying.bin"));
    }
}

// A resource list read after a name already listed ("Body"): what the
// read gives back, the names listed after it, whether the file is marked
// damaged, and where reading goes on (the u32 77 after the section). The
// section's own size decides: bytes left after its entries are passed
// over, a count or an entry running past its end refuses the list.
TEST_F(ObjectRecord, AResourceListIsReadWithinItsSection)
{
    auto const tex = uint8_t(Resource::kTypeTexture);
    struct Case
    {
        char const *what;
        RecordBytes bytes;
        bool read;
        std::vector<std::string> names;
    };
    Case const cases[] = {
        {"names with a repeat of one listed before",
         RecordBytes().Begin().U32(3).U8(tex).Str("Wheel").U8(tex).Str("Body").U8(tex).Str("Seat").End().U32(
             77),
         true,
         {"Body", "Wheel", "Seat"}},
        {"bytes after its entries",
         RecordBytes().Begin().U32(1).U8(tex).Str("Wheel").U32(0).U32(5).End().U32(77),
         true,
         {"Body", "Wheel"}},
        {"no entries", RecordBytes().Begin().U32(0).End().U32(77), true, {"Body"}},
        // Two bytes of section: the count's last two come from after it.
        {"a count running past its section", RecordBytes().U32(2).U16(0).U16(0).U32(77), false, {"Body"}},
        // 4 + 1 + 4 + 5 bytes of list in a section of 12.
        {"an entry running past its section",
         RecordBytes().Begin().U32(1).U8(tex).Str("Wheel").End(12).U32(77),
         false,
         {"Body"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        File file;
        ASSERT_TRUE(Open(file, c.bytes.String(), "list.bin"));
        Array<ResourceRef> list;
        list.Add(ResourceRef(tex, String("Body")));
        EXPECT_EQ(::Tovarin::EngineCore::ObjectRecord::ReadResourceList(file, list), c.read);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            names.push_back(list[i].GetName().GetBuffer());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(file.HasError(), !c.read);
        if (c.read) {
            uint32_t after = 0;
            file >> after;
            EXPECT_EQ(after, 77u);
        }
    }
}

// What a transform has comes from the pose a record stores, not from the
// bits of its stored flags word: a pose moved, turned and scaled under a
// flags word that claims none has all three, and a rest pose under one
// that claims all four has none. The rotation stored, twice a half turn
// about Z, is read as the half turn.
TEST_F(ObjectRecord, TheStoredPoseDecidesWhatTheTransformHas)
{
    uint32_t const hasAll = 0x4 | 0x8 | 0x10 | 0x20;
    struct Case
    {
        char const *what;
        uint32_t flags;
        float rotation[4];
        float scale;
        bool moved;
    };
    Case const cases[] = {
        {"a moved pose under bits claiming none", 0x1F0000, {0.0f, 0.0f, 2.0f, 0.0f}, 2.0f, true},
        {"the rest pose under bits claiming all", 0x1F0000 | hasAll, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        float const moved = c.moved ? 1.0f : 0.0f;
        RecordBytes b;
        b.U32(0).U8(Object::kRecordVersion).U8(0).U16(0).U32(7).U32(0x1);
        b.F32(100.0f).F32(100.0f).F32(125.0f).F32(0.5f).U32(c.flags);
        b.Vec3(moved, 2.0f * moved, 3.0f * moved)
            .Quat(c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]);
        b.Vec3(c.scale, c.scale, c.scale).Vec3(0.0f, 0.0f, 0.0f).Str("").EmptySection().NoLinkedResources();
        Object *object = NewObject(Object::kTypeDummy);
        File file;
        ASSERT_TRUE(Open(file, b.String(), "pose.bin"));
        ASSERT_TRUE(object->Load(file));
        Transform const &transform = object->GetTransform();
        EXPECT_EQ(transform.HasTranslation(Transform::kSpaceParent), c.moved);
        EXPECT_EQ(transform.HasRotation(Transform::kSpaceParent), c.moved);
        EXPECT_EQ(transform.HasScale(), c.moved);
        EXPECT_FALSE(transform.HasShear());
        Quaternion const q = transform.GetRotation(Transform::kSpaceParent);
        EXPECT_NEAR(q.z, c.moved ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(q.w, c.moved ? 0.0f : 1.0f, 1e-5f);
        EXPECT_NEAR(q.x * q.x + q.y * q.y, 0.0f, 1e-10f);
    }
}

// A linked resource whose file is missing is named in a warning.
TEST_F(ObjectRecord, AMissingLinkedResourceIsNamedInAWarning)
{
    RecordBytes b;
    b.Object(Object::kRecordVersion, 0, 7)
        .Begin()
        .U32(1)
        .U8(Resource::kTypeTexture)
        .Str("NoSuchTexture")
        .End();
    Object *object = NewObject(Object::kTypeDummy);
    File file;
    ASSERT_TRUE(Open(file, b.String(), "missing.bin"));
    Lines().clear();
    EXPECT_TRUE(object->Load(file));
    EXPECT_TRUE(HasWarning("Could not load texture : 'NoSuchTexture'"));
}

// A record's linked resources are listed in its order, each holding one
// reference. A read that runs out of memory lists only what it could,
// with every reference it took for what it left out given back; one that
// runs out where repeats are to be found leaves the new ones out, without
// a warning. The reads run out of memory after one allocation more each
// time, until one goes through.
TEST_F(ObjectRecord, LinkedResourcesHoldOneReferenceEachWhateverMemoryIsLeft)
{
    for (char const *name : {"Brain", "Other"}) {
        AIModel *model = nullptr;
        ASSERT_TRUE(AIModel::Create(&model));
        model->SetName(name);
        ASSERT_TRUE(model->Save(""));
        model->Release();
    }
    RecordBytes b;
    b.Object(Object::kRecordVersion, 0, 7).Begin().U32(2);
    b.U8(Resource::kTypeAIModel).Str("Brain").U8(Resource::kTypeAIModel).Str("Other").End();
    std::string const path = oFolder.Put("linked.bin", b.String());
    ResourceFactory *factory = kernel->GetResourceFactory();
    Resource *brain = factory->GetResource(Resource::kTypeAIModel, String("Brain"));
    Resource *other = factory->GetResource(Resource::kTypeAIModel, String("Other"));
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(other, nullptr);
    uint32_t const brainHeld = brain->GetRefCount();
    uint32_t const otherHeld = other->GetRefCount();

    bool refusedQuietly = false;
    bool whole = false;
    for (uint32_t after = 0; !whole && after < 400; ++after) {
        SCOPED_TRACE(after);
        Object *object = kernel->GetObjectFactory()->CreateObject(Object::kTypeDummy, 0);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        Lines().clear();
        Memory::FailAllocations(1000000, after);
        bool const loaded = object->Load(file);
        Memory::FailAllocations(0);
        uint32_t const count = object->GetLinkedResourceCount();
        bool const brainListed = count > 0 && object->GetLinkedResourceAt(0) == brain;
        bool const otherListed = count > 0 && object->GetLinkedResourceAt(count - 1) == other;
        EXPECT_EQ(count, (brainListed ? 1u : 0u) + (otherListed ? 1u : 0u));
        whole = loaded && brainListed && otherListed;
        refusedQuietly |= loaded && count == 0 && Lines().empty();
        EXPECT_EQ(brain->GetRefCount(), brainHeld + (brainListed ? 1 : 0));
        EXPECT_EQ(other->GetRefCount(), otherHeld + (otherListed ? 1 : 0));
        object->Release();
        EXPECT_EQ(brain->GetRefCount(), brainHeld);
        EXPECT_EQ(other->GetRefCount(), otherHeld);
    }
    EXPECT_TRUE(refusedQuietly);
    EXPECT_TRUE(whole);
    brain->Release();
    other->Release();
}

// Saving the default object of a model writes no model name; an object
// made from a model names it, and a missing model in runtime mode leaves a
// placeholder of that name.
TEST_F(ObjectRecord, ModelLinkIsStoredByName)
{
    ObjectModelFactory *models = kernel->GetObjectModelFactory();
    ObjectModel *crate = models->CreateObjectModel(Object::kTypeDummy);
    crate->SetName("Crate");
    Object *object = kernel->GetObjectFactory()->CreateObject(crate, 0);
    aObjects.push_back(object);
    std::string const bytes = Saved(*object, oFolder / "crate.bin");
    EXPECT_NE(bytes.find("Crate"), std::string::npos);
    crate->Release();

    object->DetachModel();
    crate = nullptr;
    // The model is gone; the runtime keeps the link with an empty model.
    Object *copy = NewObject(Object::kTypeDummy);
    File file;
    ASSERT_TRUE(Open(file, bytes));
    ASSERT_TRUE(copy->Load(file));
    ASSERT_NE(copy->GetModel(), nullptr);
    EXPECT_EQ(std::string(copy->GetModel()->GetName().GetBuffer()), "Crate");
    EXPECT_TRUE(HasWarning("Cannot load object model 'Crate'"));
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
