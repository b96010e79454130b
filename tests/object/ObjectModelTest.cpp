#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "foundation/LogCategory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/controllers/DYNController.h"
#include "object/controllers/NAVController.h"
#include "object/controllers/SoundController.h"
#include "script/AIModel.h"
#include "tests/SmallStack.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

class ObjectModels : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Models/.keep");
    }

    ObjectModelFactory *Models() { return kernel->GetObjectModelFactory(); }

    // A model of that name whose default object is a group of `children`
    // dummies, saved to its file and forgotten again.
    void SaveGroupModel(char const *name, int children)
    {
        ObjectModel *model = Models()->CreateObjectModel(Object::kTypeGroup);
        model->SetName(name);
        for (int i = 0; i < children; ++i) {
            Object *child = kernel->GetObjectFactory()->CreateObject(Object::kTypeDummy, 0);
            child->GetTransform().SetTranslation(Vector3(float(i), 0.0f, 0.0f), Transform::kSpaceParent);
            EXPECT_TRUE(model->GetDefaultObject()->GetGroupAttributes()->AddSubObject(child, false));
            child->Release();
        }
        EXPECT_TRUE(model->SaveToDisk(""));
        model->Release();
        EXPECT_FALSE(Models()->IsObjectModelLoaded(name, ""));
    }

    bool HasWarning(std::string const &part) const
    {
        return TestSupport::HasWarningContaining(Lines(), part);
    }

    TestSupport::TempFolder oFolder;
};

// Models are read from their files once and shared; objects made from a
// model copy its default object.
TEST_F(ObjectModels, ModelFilesLoadOnceAndObjectsCopyTheirDefaultObject)
{
    SaveGroupModel("Crates", 2);
    ObjectModel *first = Models()->GetObjectModel("Crates", "");
    ASSERT_NE(first, nullptr);
    int32_t const count = first->GetRefCount();
    ObjectModel *second = Models()->GetObjectModel("Crates", "");
    ObjectModel *third = Models()->GetObjectModel("Crates", "");
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first->GetRefCount(), count + 2);
    ASSERT_EQ(first->GetDefaultObject()->GetChildCount(), 2u);

    Object *object = kernel->GetObjectFactory()->CreateObject(first, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetModel(), first);
    EXPECT_EQ(object->GetType(), Object::kTypeGroup);
    ASSERT_EQ(object->GetChildCount(), 2u);
    EXPECT_NE(object->GetChildAt(1), first->GetDefaultObject()->GetChildAt(1));
    EXPECT_EQ(object->GetChildAt(1)->GetTransform().GetTranslation(Transform::kSpaceParent).x, 1.0f);
    object->Release();
    third->Release();
    second->Release();
    first->Release();
    EXPECT_FALSE(Models()->IsObjectModelLoaded("Crates", ""));
}

// A model whose name has a folder part is read from that folder's
// "Models/"; saving with no path writes it back there.
TEST_F(ObjectModels, AFolderPartLeadsToThatFoldersModels)
{
    oFolder.Put("Pack/Models/.keep");
    SaveGroupModel("Pack/Barrel", 1);
    EXPECT_TRUE(std::filesystem::exists(oFolder / "Pack/Models/Barrel.mdo"));
    ObjectModel *model = Models()->GetObjectModel("Pack/Barrel", "");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetDefaultObject()->GetChildCount(), 1u);
    model->Release();
}

// A group whose sub-object is made from the very model it belongs to is
// repaired on load, with a warning.
TEST_F(ObjectModels, AModelContainingItselfIsRepaired)
{
    // Two models of one name: the sub-object's link names "Loop", and so
    // the file read back contains itself.
    ObjectModel *other = nullptr;
    ASSERT_NE(Memory::New(other, String("Loop")), nullptr);
    ObjectModel *loop = Models()->CreateObjectModel(Object::kTypeGroup);
    loop->SetName("Loop");
    Object *child = kernel->GetObjectFactory()->CreateObject(other, 0);
    ASSERT_TRUE(loop->GetDefaultObject()->GetGroupAttributes()->AddSubObject(child, false));
    child->Release();
    ASSERT_TRUE(loop->SaveToDisk(""));
    loop->Release();
    other->Release();

    ObjectModel *read = Models()->GetObjectModel("Loop", "");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CountLines('W', 3, "Model 'Loop' had an integrity problem (looping references): fixed."), 1);
    ASSERT_EQ(read->GetDefaultObject()->GetChildCount(), 1u);
    EXPECT_EQ(read->GetDefaultObject()->GetChildAt(0)->GetModel(), nullptr);
    read->Release();
}

// A model file whose default object is a chain of groups `levels` deep,
// written byte by byte: the engine would not write a chain past the bound.
// The deepest object names the model `next`, when given.
std::string ChainModelFile(uint32_t levels, std::string const &next = std::string())
{
    RecordBytes b;
    b.Str("NcX").U32(0).U8(6).U8(0).U16(0).Begin().U32(0).End().U32(0).Begin();
    for (uint32_t level = 1; level < levels; ++level)
        b.Object(Object::kRecordVersion, Object::kTypeGroup, level).Begin().U32(1).Begin();
    // A dummy's record as RecordBytes::Object writes it, with a model name.
    b.U32(0).U8(Object::kRecordVersion).U8(0).U16(0).U32(levels).U32(0x1);
    b.F32(100.0f).F32(100.0f).F32(125.0f).F32(0.5f).U32(0x1F0000);
    b.Vec3(1.0f, 2.0f, 3.0f).Quat(0.0f, 0.0f, 0.0f, 1.0f).Vec3(1.0f, 1.0f, 1.0f).Vec3(0.0f, 0.0f, 0.0f);
    b.Str(next).EmptySection().NoLinkedResources();
    for (uint32_t level = 1; level < levels; ++level)
        b.End().End().NoLinkedResources();
    return b.End().String();
}

uint32_t LevelsBelow(Object const *object)
{
    uint32_t levels = 0;
    for (; object != nullptr; object = object->GetChildCount() > 0 ? object->GetChildAt(0) : nullptr)
        ++levels;
    return levels;
}

// Records nest in one file up to the bound and no further; a model named
// from inside another model's file counts its own levels, and files read
// one inside another stop at their own bound.
TEST_F(ObjectModels, RecordsNestUpToTheBoundInEachFile)
{
    struct Case
    {
        char const *name;
        uint32_t levels;
        bool loads;
    };
    Case const cases[] = {{"AtBound", 64, true}, {"PastBound", 65, false}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().clear();
        oFolder.Put(std::string("Models/") + c.name + ".mdo", ChainModelFile(c.levels));
        ObjectModel *model = Models()->GetObjectModel(c.name, "");
        EXPECT_EQ(model != nullptr, c.loads);
        EXPECT_EQ(HasWarning("object records nested too deep"), !c.loads);
        if (model != nullptr) {
            EXPECT_EQ(LevelsBelow(model->GetDefaultObject()), c.levels);
            model->Release();
        }
    }

    // Link1 to Link17: each a group whose one sub-object is made from the
    // next, the last a group of two dummies.
    constexpr uint32_t kLinks = 17;
    SaveGroupModel("Link17", 2);
    for (uint32_t i = kLinks - 1; i >= 1; --i) {
        ObjectModel *next = nullptr;
        ASSERT_NE(Memory::New(next, String(("Link" + std::to_string(i + 1)).c_str())), nullptr);
        ObjectModel *link = Models()->CreateObjectModel(Object::kTypeGroup);
        link->SetName(("Link" + std::to_string(i)).c_str());
        Object *child = kernel->GetObjectFactory()->CreateObject(next, 0);
        ASSERT_TRUE(link->GetDefaultObject()->GetGroupAttributes()->AddSubObject(child, false));
        child->Release();
        ASSERT_TRUE(link->SaveToDisk(""));
        link->Release();
        next->Release();
    }
    // The sixteenth file read one inside another is the last: the link to
    // the seventeenth is kept by an empty model of its name, which is not
    // listed, so that the file is read when the name comes from less deep.
    Lines().clear();
    ObjectModel *first = Models()->GetObjectModel("Link1", "");
    ASSERT_NE(first, nullptr);
    for (uint32_t i = 1; i < kLinks; ++i)
        EXPECT_TRUE(Models()->IsObjectModelLoaded(("Link" + std::to_string(i)).c_str(), "")) << i;
    EXPECT_FALSE(Models()->IsObjectModelLoaded("Link17", ""));
    EXPECT_TRUE(HasWarning("files of object records read inside one another too deep"));
    EXPECT_TRUE(HasWarning("Link17.mdo"));
    EXPECT_FALSE(HasWarning("Link16.mdo"));
    ObjectModel *stand = Models()->GetObjectModel("Link16", "");
    ASSERT_NE(stand, nullptr);
    ASSERT_EQ(stand->GetDefaultObject()->GetChildCount(), 1u);
    ObjectModel const *placeholder = stand->GetDefaultObject()->GetChildAt(0)->GetModel();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->GetName().GetBuffer(), "Link17");
    EXPECT_EQ(placeholder->GetDefaultObject()->GetChildCount(), 0u);
    stand->Release();
    ObjectModel *whole = Models()->GetObjectModel("Link17", "");
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole, placeholder);
    EXPECT_EQ(whole->GetDefaultObject()->GetChildCount(), 2u);
    whole->Release();
    first->Release();
    // Alone, the last one reads whole.
    ObjectModel *last = Models()->GetObjectModel("Link17", "");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetDefaultObject()->GetChildCount(), 2u);
    last->Release();
}

// D1 to D17 each hold records 64 deep, the deepest naming the next model.
// Read from D1, D17 is the seventeenth file read one inside another and is
// left unread; that refusal is the engine's own and changes nothing of what
// D17 gives when named from less deep, before or after D1's read.
TEST_F(ObjectModels, AModelLeftUnreadAtTheFileBoundReadsWholeLater)
{
    constexpr uint32_t kFiles = ObjectRecord::kMaxNestedFiles + 1;
    auto name = [](uint32_t i) { return "D" + std::to_string(i); };
    for (uint32_t i = 1; i <= kFiles; ++i)
        oFolder.Put("Models/" + name(i) + ".mdo",
                    ChainModelFile(ObjectRecord::kMaxNesting, i < kFiles ? name(i + 1) : ""));
    auto deepest = [](Object const *object) {
        while (object->GetChildCount() > 0)
            object = object->GetChildAt(0);
        return object;
    };
    // What D17 gives: 64 levels, the deepest naming no model; and an object
    // made from it copies them.
    auto expectWhole = [&](ObjectModel *last) {
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->GetName().GetBuffer(), "D17");
        EXPECT_EQ(LevelsBelow(last->GetDefaultObject()), ObjectRecord::kMaxNesting);
        EXPECT_EQ(deepest(last->GetDefaultObject())->GetModel(), nullptr);
        Object *made = kernel->GetObjectFactory()->CreateObject(last, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(LevelsBelow(made), ObjectRecord::kMaxNesting);
        made->Release();
    };
    // The model D16's deepest record names, followed from D1.
    auto sixteenthsLink = [&](ObjectModel *first) -> ObjectModel const * {
        Object const *object = first->GetDefaultObject();
        for (uint32_t i = 1; i < kFiles - 1; ++i) {
            EXPECT_EQ(LevelsBelow(object), ObjectRecord::kMaxNesting) << i;
            ObjectModel const *next = deepest(object)->GetModel();
            if (next == nullptr)
                return nullptr;
            object = next->GetDefaultObject();
        }
        return deepest(object)->GetModel();
    };

    struct Case
    {
        char const *name;
        bool fromD1First;
        bool fromD1After;
    };
    Case const cases[] = {
        {"D17 alone", false, false},
        {"D1, then D17", true, false},
        {"D17, then D1", false, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectModel *first = c.fromD1First ? Models()->GetObjectModel("D1", "") : nullptr;
        ObjectModel *last = Models()->GetObjectModel("D17", "");
        expectWhole(last);
        ObjectModel *after = c.fromD1After ? Models()->GetObjectModel("D1", "") : nullptr;
        if (ObjectModel *fromD1 = first != nullptr ? first : after) {
            ObjectModel const *link = sixteenthsLink(fromD1);
            ASSERT_NE(link, nullptr);
            EXPECT_STREQ(link->GetName().GetBuffer(), "D17");
            // Read from D1 first, the link is an empty stand-in; with D17
            // read already, it is D17 itself.
            EXPECT_EQ(link == last, after != nullptr);
            EXPECT_EQ(LevelsBelow(link->GetDefaultObject()),
                      after != nullptr ? ObjectRecord::kMaxNesting : 1u);
            fromD1->Release();
        }
        last->Release();
        for (uint32_t i = 1; i <= kFiles; ++i)
            EXPECT_FALSE(Models()->IsObjectModelLoaded(name(i).c_str(), "")) << i;
    }
}

// The most the bounds allow, sixteen files each holding records 64 deep,
// one named from the deepest record of the other, reads whole on a stack of
// half the main thread's.
TEST_F(ObjectModels, TheDeepestFilesTheBoundsAllowFitTheStack)
{
    for (uint32_t i = 1; i <= ObjectRecord::kMaxNestedFiles; ++i)
        oFolder.Put("Models/Deep" + std::to_string(i) + ".mdo",
                    ChainModelFile(ObjectRecord::kMaxNesting,
                                   i < ObjectRecord::kMaxNestedFiles ? "Deep" + std::to_string(i + 1) : ""));
    TestSupport::RunOnSmallStack(
        [this] {
            ObjectModel *first = Models()->GetObjectModel("Deep1", "");
            ASSERT_NE(first, nullptr);
            Object const *deepest = first->GetDefaultObject();
            for (uint32_t i = 1; i <= ObjectRecord::kMaxNestedFiles; ++i) {
                ASSERT_EQ(LevelsBelow(deepest), ObjectRecord::kMaxNesting) << i;
                while (deepest->GetChildCount() > 0)
                    deepest = deepest->GetChildAt(0);
                if (i < ObjectRecord::kMaxNestedFiles) {
                    ASSERT_NE(deepest->GetModel(), nullptr);
                    deepest = deepest->GetModel()->GetDefaultObject();
                }
            }
            EXPECT_FALSE(HasWarning("too deep"));
            first->Release();
        },
        4u << 20);
}

// Old model files load with their own header fields and are not written
// again; damaged ones give no model, with a warning naming the file.
TEST_F(ObjectModels, OldAndDamagedModelFiles)
{
    auto model = [](uint8_t version) {
        RecordBytes b;
        b.Str("NcX").U32(0).U8(version).U8(0).U16(0);
        if (version < 6)
            b.U32(3);
        else
            b.Begin().U32(0).End();
        b.U32(0x1234);
        if (version < 4)
            b.Str("old name");
        if (version < 5)
            b.F32(1).F32(2).F32(3).F32(4);
        b.Begin().Object(Object::kRecordVersion, Object::kTypeDummy, 5).NoLinkedResources().End();
        return b;
    };
    std::string const v2 = oFolder.Put("Models/Two.mdo", model(2).String());
    ObjectModel *two = Models()->GetObjectModel("Two", "");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetModelWord(), 0x1234u);
    EXPECT_EQ(two->GetDefaultObject()->GetID(), 0u);
    EXPECT_EQ(TestSupport::ReadWholeFile(v2), model(2).String());
    two->Release();

    std::string lying = model(6).String();
    // The referenced-resources section claims far more bytes than follow.
    lying.replace(15, 4, std::string("\xff\xff\xff\x7f", 4));
    struct Case
    {
        char const *name;
        std::string bytes;
    };
    Case const cases[] = {
        {"Lying", lying},
        {"Cut", model(6).String().substr(0, 40)},
        {"Magic", "NcQ" + model(6).String().substr(3)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        Lines().clear();
        oFolder.Put(std::string("Models/") + c.name + ".mdo", c.bytes);
        EXPECT_EQ(Models()->GetObjectModel(c.name, ""), nullptr);
        EXPECT_TRUE(HasWarning(std::string("Cannot load object model '") + c.name + "'"));
        EXPECT_TRUE(HasWarning(std::string(c.name) + ".mdo"));
        EXPECT_FALSE(Models()->IsObjectModelLoaded(c.name, ""));
    }
}

// A model made from an object keeps a copy of it at the origin without
// turn; copies stand alone, and take the source's controllers exactly.
TEST_F(ObjectModels, ModelsFromObjectsAndCopies)
{
    ObjectFactory *objects = kernel->GetObjectFactory();
    Object *parent = objects->CreateObject(Object::kTypeGroup, 0);
    Object *source = objects->CreateObject(Object::kTypeCamera, 0);
    source->SetID(17);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(source, false));
    source->GetTransform().SetTranslation(Vector3(5.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    source->GetTransform().SetRotation(Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f),
                                       Transform::kSpaceGlobal);
    source->SetDistanceClippingThresholdIn(33.0f);
    source->SetTemporary(true);
    ASSERT_TRUE(source->CreateAIController());
    ASSERT_TRUE(source->CreateNAVController());

    ASSERT_TRUE(source->CreateModel());
    ObjectModel *model = source->GetModel();
    ASSERT_NE(model, nullptr);
    Object *template_ = model->GetDefaultObject();
    EXPECT_EQ(template_->GetType(), Object::kTypeCamera);
    EXPECT_EQ(template_->GetDistanceClippingThresholdIn(), 33.0f);
    EXPECT_EQ(template_->GetTransform().GetTranslation(Transform::kSpaceParent).x, 0.0f);
    EXPECT_EQ(template_->GetTransform().GetRotation(Transform::kSpaceGlobal).w, 1.0f);
    EXPECT_FALSE(template_->IsTemporary());
    EXPECT_EQ(template_->GetID(), 0u);
    EXPECT_EQ(template_->GetParent(), nullptr);
    EXPECT_TRUE(template_->HasNAVController());

    Object *copy = objects->CreateObject(Object::kTypeLight, 0);
    ASSERT_TRUE(copy->CreateSoundController());
    ASSERT_TRUE(copy->Copy(*source, true));
    EXPECT_EQ(copy->GetModel(), model);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetID(), 0u);
    EXPECT_EQ(copy->GetType(), Object::kTypeCamera);
    EXPECT_FALSE(copy->GetTransform().IsUpToDate());
    EXPECT_TRUE(copy->HasAIController() && copy->HasNAVController());
    EXPECT_FALSE(copy->HasSoundController());

    Object *bare = objects->CreateObject(Object::kTypeDummy, 0);
    ASSERT_TRUE(copy->Copy(*bare, false));
    EXPECT_FALSE(copy->HasAIController() || copy->HasNAVController());
    EXPECT_EQ(copy->GetModel(), model);

    for (Object *object : {bare, copy, source, parent})
        object->Release();
}

// Copying an object brings every controller's settings along, and copying
// again over an earlier copy replaces them rather than adding to them.
TEST_F(ObjectModels, CopiedControllersCarryTheirSettings)
{
    ObjectFactory *objects = kernel->GetObjectFactory();
    Object *source = objects->CreateObject(Object::kTypeDummy, 0);
    ASSERT_TRUE(source->CreateNAVController());
    ASSERT_TRUE(source->CreateDYNController());
    ASSERT_TRUE(source->CreateSoundController());
    source->GetNAVController()->SetSpeedLimit(7.5f);
    DYNController *dynamics = source->GetDYNController();
    dynamics->SetMass(3.0f);
    dynamics->CreateCompositeBody();
    ASSERT_TRUE(dynamics->AddCompositeBodySphereGeom(Vector3(1.0f, 0.0f, 0.0f), 0.5f));
    ASSERT_TRUE(dynamics->AddCompositeBodyBoxGeom(Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f)));
    source->GetSoundController()->SetAttenuationRolloffFactor(2.5f);

    Object *copy = objects->CreateObject(Object::kTypeDummy, 0);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(copy->Copy(*source, false));
        ASSERT_TRUE(copy->HasNAVController() && copy->HasDYNController() && copy->HasSoundController());
        EXPECT_EQ(copy->GetNAVController()->GetSpeedLimit(), 7.5f);
        EXPECT_EQ(copy->GetDYNController()->GetMass(), 3.0f);
        EXPECT_EQ(copy->GetDYNController()->GetCompositeBodyGeomCount(), 2u) << "pass " << pass;
        EXPECT_EQ(copy->GetSoundController()->GetAttenuationRolloffFactor(), 2.5f);
    }

    for (Object *object : {copy, source})
        object->Release();
}

// Clones and copies take the name, the model word and the default object;
// a reload reads the file again; saving without a default object writes the
// empty sections and reports failure; the dump lists every model.
TEST_F(ObjectModels, ClonesCopiesReloadsAndTheDump)
{
    SaveGroupModel("Crates", 2);
    ObjectModel *crates = Models()->GetObjectModel("Crates", "");
    ASSERT_NE(crates, nullptr);
    crates->SetModelWord(0xBEEF);
    ObjectModel *clone = Models()->CloneObjectModel(crates);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName().GetBuffer(), "Crates");
    EXPECT_EQ(clone->GetModelWord(), 0xBEEFu);
    ASSERT_NE(clone->GetDefaultObject(), nullptr);
    EXPECT_EQ(clone->GetDefaultObject()->GetType(), Object::kTypeGroup);
    EXPECT_NE(clone->GetDefaultObject(), crates->GetDefaultObject());

    ObjectModel *other = Models()->CreateObjectModel(Object::kTypeCamera);
    ASSERT_TRUE(other->Copy(*crates));
    EXPECT_EQ(other->GetDefaultObject()->GetType(), Object::kTypeGroup);
    EXPECT_EQ(other->GetModelWord(), 0xBEEFu);

    // The file changes behind the loaded model; Reload reads it again.
    SaveGroupModel("Spare", 3);
    std::filesystem::copy_file(oFolder.GetPath() / "Models/Spare.mdo",
                               oFolder.GetPath() / "Models/Crates.mdo",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(crates->Reload());
    EXPECT_EQ(crates->GetDefaultObject()->GetChildCount(), 3u);

    ObjectModel *empty = Models()->CreateObjectModel(Object::kTypeDummy);
    empty->SetName("Empty");
    empty->DestroyDefaultObject();
    EXPECT_FALSE(empty->SaveToDisk(""));
    EXPECT_TRUE(std::filesystem::exists(oFolder.GetPath() / "Models/Empty.mdo"));
    EXPECT_TRUE(HasWarning("Trying to save model 'Empty' without default object"));

    Lines().clear();
    Models()->DumpContent();
    int listed = 0;
    for (auto const &line : Lines())
        if (line.text.rfind("    [", 0) == 0)
            ++listed;
    EXPECT_EQ(listed, int(Models()->GetLoadedObjectModelCount()));
    EXPECT_EQ(CountLines('M', LogCategory::kNone, "Dumping Object Model Factory :"), 1);

    for (ObjectModel *model : {empty, other, clone, crates})
        model->Release();
}

// A copy lists the source's linked resources, each once and in the
// source's order, holding a reference on each; what it linked before is
// let go of. The source keeps its own.
TEST_F(ObjectModels, ACopyTakesTheSourcesLinkedResources)
{
    AIModel *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(AIModel::Create(&a) && AIModel::Create(&b) && AIModel::Create(&c));
    ObjectFactory *objects = kernel->GetObjectFactory();
    Object *source = objects->CreateObject(Object::kTypeDummy, 0);
    Object *copy = objects->CreateObject(Object::kTypeDummy, 0);
    ASSERT_TRUE(source->AddLinkedResource(b));
    ASSERT_TRUE(source->AddLinkedResource(a));
    ASSERT_TRUE(copy->AddLinkedResource(c));
    uint32_t const aHeld = a->GetRefCount();
    uint32_t const bHeld = b->GetRefCount();
    uint32_t const cHeld = c->GetRefCount();

    ASSERT_TRUE(copy->Copy(*source, false));
    ASSERT_EQ(copy->GetLinkedResourceCount(), 2u);
    EXPECT_EQ(copy->GetLinkedResourceAt(0), b);
    EXPECT_EQ(copy->GetLinkedResourceAt(1), a);
    EXPECT_EQ(a->GetRefCount(), aHeld + 1);
    EXPECT_EQ(b->GetRefCount(), bHeld + 1);
    EXPECT_EQ(c->GetRefCount(), cHeld - 1);
    ASSERT_EQ(source->GetLinkedResourceCount(), 2u);
    EXPECT_EQ(source->GetLinkedResourceAt(0), b);

    copy->Release();
    EXPECT_EQ(a->GetRefCount(), aHeld);
    EXPECT_EQ(b->GetRefCount(), bHeld);
    source->Release();
    for (AIModel *model : {a, b, c})
        model->Release();
}

// An object takes its model's settings again on request; linked resources
// are removed by place.
TEST_F(ObjectModels, UpdateFromModelAndLinkedResourcesByPlace)
{
    ObjectFactory *objects = kernel->GetObjectFactory();
    Object *source = objects->CreateObject(Object::kTypeDummy, 0);
    source->SetDistanceClippingThresholdIn(12.0f);
    ASSERT_TRUE(source->CreateNAVController());
    ASSERT_TRUE(source->CreateModel());
    ObjectModel *model = source->GetModel();

    Object *object = objects->CreateObject(Object::kTypeDummy, 0);
    EXPECT_FALSE(object->UpdateFromModel()) << "no model";
    object->SetModel(model);
    object->SetDistanceClippingThresholdIn(99.0f);
    ASSERT_TRUE(object->UpdateFromModel());
    EXPECT_EQ(object->GetDistanceClippingThresholdIn(), 12.0f);
    EXPECT_TRUE(object->HasNAVController());

    AIModel *a = nullptr, *b = nullptr;
    ASSERT_TRUE(AIModel::Create(&a) && AIModel::Create(&b));
    object->AddLinkedResource(a);
    object->AddLinkedResource(b);
    object->AddLinkedResource(a);
    ASSERT_EQ(object->GetLinkedResourceCount(), 2u);
    uint32_t const held = b->GetRefCount();
    object->RemoveLinkedResourceAt(1);
    EXPECT_EQ(object->GetLinkedResourceCount(), 1u);
    EXPECT_EQ(object->GetLinkedResourceAt(0), a);
    EXPECT_EQ(b->GetRefCount(), held - 1);

    a->Release();
    b->Release();
    object->Release();
    source->Release();
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
