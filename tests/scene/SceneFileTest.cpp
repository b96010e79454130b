#include "scene/SceneTestSupport.h"

#include "TempFolder.h"
#include "devices/SoundBank.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/controllers/SoundController.h"
#include "scene/NavigationTestSupport.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"
#include "script/AIModel.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

// A scene file of the given version holding the given object records
// (already in their sections): every section that version has, empty where
// its reader allows and with plain values elsewhere.
struct SceneFileSpec
{
    uint8_t version = Scene::kFileVersion;
    std::vector<float> ssao = {};
    std::vector<RecordBytes> objects = {};
    int32_t activeCamera = -1;
};

RecordBytes SceneFileBytes(SceneFileSpec const &spec)
{
    uint8_t const v = spec.version;
    RecordBytes b;
    b.Str("NcP").U8(v);
    if (v >= 24)
        b.Begin().U32(0).End();
    if (v >= 10) {
        b.Begin().F32(0.5f).F32(0.25f);
        if (v >= 14)
            b.F32(0.1f).F32(0.2f);
        if (v >= 26)
            b.F32(0.01f).F32(0.02f).F32(0.03f).F32(0.04f);
        if (v >= 27)
            b.F32(0.05f);
        if (v >= 28)
            b.F32(10.0f).F32(20.0f);
        b.End();
    }
    b.EmptySection(); // fog
    if (v >= 17)
        b.EmptySection().EmptySection();
    if (v >= 32)
        b.Begin().F32(0.5f).F32(1.0f).F32(1.0f).End();
    if (v >= 42)
        b.Begin().F32(1.0f).End();
    if (v >= 13)
        b.EmptySection();
    if (v >= 20)
        b.EmptySection();
    if (v >= 29) {
        b.Begin();
        for (float value : spec.ssao)
            b.F32(value);
        b.End();
        b.EmptySection();
    }
    if (v >= 2)
        b.EmptySection();
    if (v >= 3)
        b.EmptySection();
    if (v >= 19) {
        b.Begin().U32(0xFF808080u);
        for (int i = 0; i < 6; ++i)
            b.Str("");
        b.End();
    }
    if (v >= 31)
        b.EmptySection();
    if (v >= 4)
        b.EmptySection();
    if (v >= 7) {
        b.U32(uint32_t(spec.objects.size()));
        for (RecordBytes const &record : spec.objects)
            b.Begin().Bytes(record).End();
    } else {
        // One list per kind; the test puts everything in the first.
        b.U32(uint32_t(spec.objects.size()));
        for (RecordBytes const &record : spec.objects)
            b.Begin().Bytes(record).End();
        for (int list = 1; list < 7; ++list)
            b.U32(0);
    }
    if (v >= 6)
        b.I32(spec.activeCamera);
    if (v >= 12)
        b.Begin().U32(0).End();
    for (uint8_t first : {8, 9, 16, 18, 22})
        if (v >= first)
            b.EmptySection();
    b.EmptySection();
    return b;
}

// A dummy record of the current version with that ID.
RecordBytes Dummy(uint32_t id)
{
    return RecordBytes().Object(Object::kRecordVersion, 0, id).NoLinkedResources();
}

class SceneFile : public SceneFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Scenes/.keep");
        std::filesystem::create_directories(oFolder.GetPath() / "Resources/AIModels");
    }

    std::string PutScene(char const *name, RecordBytes const &bytes)
    {
        return oFolder.Put(std::string("Scenes/") + name + ".scn", bytes.String());
    }

    bool HasWarning(std::string const &part) const
    {
        return TestSupport::HasWarningContaining(Lines(), part);
    }

    TestSupport::TempFolder oFolder;
};

// What the engine saves it reads back whole: saving the loaded scene gives
// the same bytes.
TEST_F(SceneFile, SaveLoadSaveGivesTheSameBytes)
{
    AIModel *brain = nullptr;
    ASSERT_TRUE(AIModel::Create(&brain));
    brain->SetName("Brain");
    ASSERT_TRUE(brain->Save(""));

    Scene *scene = NewScene("Level");
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    Object *group = scene->CreateObject(Object::kTypeGroup);
    ASSERT_TRUE(camera != nullptr && group != nullptr);
    camera->GetTransform().SetTranslation(Vector3(0.0f, 2.0f, -8.0f), Transform::kSpaceParent);
    scene->SetActiveCamera(camera);
    for (int i = 0; i < 2; ++i) {
        Object *child = scene->CreateObject(Object::kTypeDummy);
        ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
    }
    group->AddLinkedResource(brain);
    ASSERT_TRUE(scene->AddObjectTag("Crates", group->GetID()));
    ASSERT_TRUE(scene->AddObjectTag("Eye", camera->GetID()));
    scene->SetFogDensity(0.25f);
    scene->SetSSAOMaster(2.0f);
    scene->SetBloomMotionBlur(0.75f);
    ASSERT_TRUE(scene->CreateTerrain());
    TerrainTest::BuildGrid(*scene->GetTerrain(), 2, 1, 8.0f, 3, [](float x, float) { return 0.5f * x; });
    {
        // One update builds the root meshes, as loading does.
        Array<Object *> cameras;
        cameras.Add(camera);
        scene->GetTerrain()->Update(cameras);
    }
    {
        File navigation;
        std::string const grid = oFolder.Put("grid.nav", TestSupport::GridSectionV6(4, 3, 1.5f).String());
        ASSERT_TRUE(navigation.OpenForLoad(grid.c_str(), true));
        ASSERT_TRUE(scene->GetNavigationManager()->Load(navigation));
    }
    ASSERT_TRUE(camera->CreateNAVController() && camera->CreateSoundController());
    // A sound controller is kept only with a bank.
    oFolder.Put("Resources/SoundBanks/Voices.snb", std::string("\3\0\0\0NcX\0", 8));
    Resource *voices = kernel->GetResourceFactory()->GetResource(Resource::kTypeSoundBank, String("Voices"));
    ASSERT_NE(voices, nullptr);
    camera->GetSoundController()->SetSoundBank(static_cast<SoundBank *>(voices));
    voices->Release();
    camera->GetSoundController()->EnableDistanceAttenuation(true);
    camera->GetSoundController()->SetAttenuationRolloffFactor(0.25f);
    // A scene loaded without sectors is sectorized: the saved one has them.
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    ASSERT_TRUE(scene->Save(""));
    std::string const path = oFolder / "Scenes/Level.scn";
    std::string const first = TestSupport::ReadWholeFile(path);

    Scene *loaded = NewScene("Level");
    ASSERT_TRUE(loaded->Load());
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(loaded->GetObjectCount(), 4u);
    ASSERT_NE(loaded->GetActiveCamera(), nullptr);
    EXPECT_EQ(loaded->GetActiveCamera()->GetID(), camera->GetID());
    ASSERT_NE(loaded->GetTaggedObject("Crates"), nullptr);
    Object *copy = loaded->GetTaggedObject("Crates");
    EXPECT_EQ(copy->GetChildCount(), 2u);
    EXPECT_EQ(copy->GetLinkedResourceCount(), 1u);
    EXPECT_EQ(loaded->GetFogDensity(), 0.25f);
    EXPECT_EQ(loaded->GetSSAOMaster(), 2.0f);
    EXPECT_EQ(loaded->GetNavigationManager()->GetNodeCount(), 12u);
    ASSERT_NE(loaded->GetActiveCamera()->GetSoundController(), nullptr);
    EXPECT_EQ(loaded->GetActiveCamera()->GetSoundController()->GetAttenuationRolloffFactor(), 0.25f);
    EXPECT_TRUE(loaded->GetActiveCamera()->HasNAVController());
    EXPECT_EQ(loaded->GetSectorManager()->GetSectorsCount(), scene->GetSectorManager()->GetSectorsCount());
    ASSERT_NE(loaded->GetTerrain(), nullptr);
    EXPECT_EQ(loaded->GetTerrain()->GetChunkCount(), 2u);
    EXPECT_EQ(loaded->GetTerrain()->GetChunkTree().GetRootNodeCount(), 2u);
    ASSERT_TRUE(loaded->Save((oFolder / "again.scn").c_str()));
    EXPECT_EQ(TestSupport::ReadWholeFile(oFolder / "again.scn"), first);
    EXPECT_EQ(TestSupport::ReadWholeFile(path), first);
    brain->Release();
}

// A chain of groups each one unit along its parent's x axis saves and loads
// back at the nesting bound of object records; one level more and the save
// is refused with a warning naming the file, as its load would be.
TEST_F(SceneFile, AChainOfObjectsSavesAndLoadsUpToTheNestingBound)
{
    Scene *scene = NewScene("Chain");
    Object *top = scene->CreateObject(Object::kTypeGroup);
    ASSERT_NE(top, nullptr);
    top->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    Object *deepest = top;
    auto hangOneMore = [&deepest] {
        Object *next = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(deepest->GetGroupAttributes()->AddSubObject(next, false));
        next->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
        next->Release();
        deepest = next;
    };
    for (uint32_t level = 1; level < ObjectRecord::kMaxNesting; ++level)
        hangOneMore();
    ASSERT_EQ(scene->GetObjectCount(), ObjectRecord::kMaxNesting);
    ASSERT_TRUE(scene->Save(""));

    Scene *loaded = NewScene("Chain");
    ASSERT_TRUE(loaded->Load());
    ASSERT_EQ(loaded->GetObjectCount(), ObjectRecord::kMaxNesting);
    Object const *end = loaded->GetObjectWithID(deepest->GetID());
    ASSERT_NE(end, nullptr);
    uint32_t levels = 1;
    for (Object const *up = end->GetParent(); up != nullptr; up = up->GetParent())
        ++levels;
    EXPECT_EQ(levels, ObjectRecord::kMaxNesting);
    EXPECT_EQ(end->GetTransform().GetTranslation(Transform::kSpaceGlobal),
              Vector3(float(ObjectRecord::kMaxNesting), 0.0f, 0.0f));

    hangOneMore();
    EXPECT_FALSE(scene->Save(""));
    EXPECT_TRUE(HasWarning("Chain.scn"));
    EXPECT_TRUE(HasWarning("nested too deep"));
}

// A chain of `levels` groups, each one unit along its parent's x axis,
// hung under `top`; returns the deepest.
Object *HangChain(Object *top, uint32_t levels)
{
    Object *deepest = top;
    for (uint32_t level = 1; level < levels; ++level) {
        Object *next = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        EXPECT_NE(next, nullptr);
        if (next == nullptr)
            break;
        EXPECT_TRUE(deepest->GetGroupAttributes()->AddSubObject(next, false));
        next->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), Transform::kSpaceParent);
        next->Release();
        deepest = next;
    }
    return deepest;
}

uint32_t LevelsBelow(Object const *object)
{
    uint32_t levels = 0;
    for (; object != nullptr; object = object->GetChildCount() > 0 ? object->GetChildAt(0) : nullptr)
        ++levels;
    return levels;
}

// The records of a model file count their own levels, not those of the
// scene record that names it: a scene 40 levels deep whose deepest object
// names a 40-level model not yet loaded reads both whole, and the model
// makes 40-level objects.
TEST_F(SceneFile, AModelNamedDeepInASceneCountsOnlyItsOwnLevels)
{
    constexpr uint32_t kLevels = 40;
    oFolder.Put("Models/.keep");
    ObjectModelFactory *models = kernel->GetObjectModelFactory();
    ObjectModel *tower = models->CreateObjectModel(Object::kTypeGroup);
    ASSERT_NE(tower, nullptr);
    tower->SetName("Tower");
    HangChain(tower->GetDefaultObject(), kLevels);
    ASSERT_TRUE(tower->SaveToDisk(""));

    Scene *scene = NewScene("Deep");
    Object *top = scene->CreateObject(Object::kTypeGroup);
    ASSERT_NE(top, nullptr);
    Object *deepest = HangChain(top, kLevels);
    deepest->SetModel(tower);
    tower->Release();
    ASSERT_TRUE(scene->Save(""));
    // The saved scene goes, and with it the last use of the model.
    scene->Release();
    aScenes.pop_back();
    ASSERT_FALSE(models->IsObjectModelLoaded("Tower", ""));

    Lines().clear();
    Scene *loaded = NewScene("Deep");
    ASSERT_TRUE(loaded->Load());
    EXPECT_FALSE(HasWarning("nested too deep"));
    EXPECT_EQ(loaded->GetObjectCount(), kLevels);
    ASSERT_TRUE(models->IsObjectModelLoaded("Tower", ""));
    ObjectModel *read = models->GetObjectModel("Tower", "");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(LevelsBelow(read->GetDefaultObject()), kLevels);
    Object *made = loaded->CreateObject(read);
    read->Release();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(LevelsBelow(made), kLevels);
}

// A scene inside a pack folder stores the names of its pack's resources
// and models without the pack's prefix, and its loader puts the prefix back:
// the names survive any number of saves and loads.
TEST_F(SceneFile, NamesInsideAPackKeepOnePrefix)
{
    oFolder.Put("Pack/Scenes/.keep");
    oFolder.Put("Pack/Models/.keep");
    oFolder.Put("Pack/Resources/SoundBanks/Voices.snb", std::string("\3\0\0\0NcX\0", 8));
    Resource *voices =
        kernel->GetResourceFactory()->GetResource(Resource::kTypeSoundBank, String("Pack/Voices"));
    ASSERT_NE(voices, nullptr);
    ObjectModel *crate = kernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    ASSERT_NE(crate, nullptr);
    crate->SetName("Pack/Crate");
    ASSERT_TRUE(crate->SaveToDisk(""));

    Scene *scene = NewScene("Pack/Level");
    Object *speaker = scene->CreateObject(Object::kTypeDummy);
    Object *box = scene->CreateObject(crate);
    ASSERT_TRUE(speaker != nullptr && box != nullptr);
    ASSERT_TRUE(speaker->CreateSoundController());
    speaker->GetSoundController()->SetSoundBank(static_cast<SoundBank *>(voices));
    speaker->AddLinkedResource(voices);
    ASSERT_TRUE(scene->AddObjectTag("Speaker", speaker->GetID()));
    ASSERT_TRUE(scene->AddObjectTag("Box", box->GetID()));
    // A scene loaded without sectors is sectorized: the saved one has them.
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    ASSERT_TRUE(scene->Save(""));
    std::string const path = oFolder / "Pack/Scenes/Level.scn";
    std::string const first = TestSupport::ReadWholeFile(path);
    EXPECT_EQ(first.find("Pack/"), std::string::npos);
    // The referenced resources follow the header: one sound bank (type 18)
    // named "Voices".
    std::string const references("\x0f\0\0\0"
                                 "\x01\0\0\0"
                                 "\x12"
                                 "\x06\0\0\0Voices",
                                 19);
    EXPECT_EQ(first.substr(8, references.size()), references);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Scene *loaded = NewScene("Pack/Level");
        ASSERT_TRUE(loaded->Load());
        Object *heard = loaded->GetTaggedObject("Speaker");
        Object *seen = loaded->GetTaggedObject("Box");
        ASSERT_TRUE(heard != nullptr && seen != nullptr);
        ASSERT_NE(heard->GetSoundController(), nullptr);
        EXPECT_EQ(heard->GetSoundController()->GetSoundBank(), voices);
        ASSERT_EQ(heard->GetLinkedResourceCount(), 1u);
        EXPECT_EQ(heard->GetLinkedResourceAt(0), voices);
        ASSERT_NE(seen->GetModel(), nullptr);
        EXPECT_STREQ(seen->GetModel()->GetName().GetBuffer(), "Pack/Crate");
        ASSERT_TRUE(loaded->Save(""));
        EXPECT_EQ(TestSupport::ReadWholeFile(path), first);
    }
    voices->Release();
    crate->Release();
}

// Older files load with their own layout and are never written back.
TEST_F(SceneFile, OldVersionsLoadInMemoryOnly)
{
    std::vector<float> const ssao = {20.0f, 1.0f, 16.0f, 0.5f, 0.1f, 0.2f, 0.3f, 100.0f, 200.0f};
    RecordBytes camera = RecordBytes().Object(6, 1, 3).EmptySection();
    struct Case
    {
        char const *what;
        SceneFileSpec spec;
        uint32_t objects;
        uint32_t activeCamera; // 0: none
        float ssaoMaster;
    };
    Case const cases[] = {
        {"v6: seven lists and an active camera",
         {6, {}, {RecordBytes().Object(6, 4, 1), RecordBytes().Object(6, 4, 2), camera}, 3},
         3,
         3,
         0.0f},
        {"v13: bloom and no referenced resources",
         {13, {}, {RecordBytes().Object(13, 0, 1)}, -1},
         1,
         0,
         0.0f},
        {"v24: referenced resources", {24, {}, {RecordBytes().Object(24, 0, 1)}, -1}, 1, 0, 0.0f},
        {"v28: shadow distances", {28, {}, {RecordBytes().Object(28, 0, 1)}, -1}, 1, 0, 0.0f},
        {"v40: the SSAO values are not read", {40, ssao, {Dummy(1)}, -1}, 1, 0, 0.0f},
        {"v41: the SSAO values go through their setters", {41, ssao, {Dummy(1)}, -1}, 1, 0, 8.0f},
        {"v42: an active camera that is no camera", {42, ssao, {Dummy(1)}, 1}, 1, 0, 8.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = PutScene("Old", SceneFileBytes(c.spec));
        std::string const before = TestSupport::ReadWholeFile(path);
        Scene *scene = NewScene("Old");
        ASSERT_TRUE(scene->Load());
        EXPECT_EQ(scene->GetObjectCount(), c.objects);
        Object const *active = scene->GetActiveCamera();
        EXPECT_EQ(active != nullptr ? active->GetID() : 0u, c.activeCamera);
        EXPECT_EQ(scene->GetSSAOMaster(), c.ssaoMaster);
        EXPECT_EQ(TestSupport::ReadWholeFile(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(oFolder.GetPath() / "Scenes"),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

// Two records with one ID: the second is renumbered, with a warning naming
// its new ID.
TEST_F(SceneFile, ACollidingIDIsRenumbered)
{
    PutScene("Twins", SceneFileBytes({Scene::kFileVersion, {}, {Dummy(41), Dummy(41), Dummy(7)}, -1}));
    Scene *scene = NewScene("Twins");
    ASSERT_TRUE(scene->Load());
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_NE(scene->GetObjectWithID(42), nullptr);
    EXPECT_EQ(CountLines('W', 3, "Changed ID of object '' to 0x0000002a"), 1);
}

// Files whose counts or lengths lie fail cleanly: the scene is empty and
// not loaded, and a warning names the file.
TEST_F(SceneFile, LyingFilesFailCleanly)
{
    RecordBytes const good = SceneFileBytes({Scene::kFileVersion, {}, {Dummy(1), Dummy(2)}, -1});
    std::string const whole = good.String();
    RecordBytes hugeCount = SceneFileBytes({Scene::kFileVersion, {}, {}, -1});
    std::string huge = hugeCount.String();
    // The object count sits after the shadow section; a count of zero
    // becomes a billion.
    std::string const zeroCount("\0\0\0\0\xff\xff\xff\xff", 8);
    size_t const at = huge.rfind(zeroCount);
    ASSERT_NE(at, std::string::npos);
    huge.replace(at, 4, std::string("\0\0\0\x40", 4));
    RecordBytes shortSection;
    shortSection.Bytes(SceneFileBytes({Scene::kFileVersion, {}, {}, -1}));
    struct Case
    {
        char const *what;
        std::string bytes;
    };
    Case const cases[] = {
        {"an object count beyond the file", huge},
        {"cut short inside the objects", whole.substr(0, whole.size() - 60)},
        {"bad magic", std::string("XYZ") + whole.substr(3)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        oFolder.Put("Scenes/Bad.scn", c.bytes);
        Scene *scene = NewScene("Bad");
        EXPECT_FALSE(scene->Load());
        EXPECT_FALSE(scene->IsLoaded());
        EXPECT_EQ(scene->GetObjectCount(), 0u);
        EXPECT_TRUE(HasWarning("Bad.scn"));
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
