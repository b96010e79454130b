#include "WaitFor.h"
#include "scene/SceneTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"
#include "script/AIModel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// A work path holding the scene "Level", whose objects link the AI models
// "Brain0" to "Brain3", and the model "Crate", whose default object links
// "Brain4"; every file is written by the engine's own writers.
class ScenePreloading : public SceneFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Scenes/.keep");
        oFolder.Put("Models/.keep");
        oFolder.Put("Resources/AIModels/.keep");
        std::vector<AIModel *> brains;
        for (int i = 0; i < 5; ++i) {
            AIModel *brain = nullptr;
            ASSERT_TRUE(AIModel::Create(&brain));
            brain->SetName(String(("Brain" + std::to_string(i)).c_str()));
            ASSERT_TRUE(brain->Save(""));
            brains.push_back(brain);
        }
        Scene *scene = nullptr;
        ASSERT_NE(Memory::New(scene, String("Level")), nullptr);
        for (int i = 0; i < 4; ++i)
            scene->CreateObject(Object::kTypeDummy)->AddLinkedResource(brains[i]);
        ASSERT_TRUE(scene->Save(""));
        scene->Release();
        ObjectModel *crate = kernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
        crate->SetName("Crate");
        crate->GetDefaultObject()->AddLinkedResource(brains[4]);
        ASSERT_TRUE(crate->SaveToDisk(""));
        crate->Release();
        for (AIModel *brain : brains)
            brain->Release();
        ASSERT_EQ(LoadedBrains(), 0u);
    }

    uint32_t LoadedBrains()
    {
        return kernel->GetResourceFactory()->GetLoadedPersistantResourceCount(Resource::kTypeAIModel);
    }

    // Steps until the progress reaches 1 or preloading fails, giving the
    // file thread time between steps; the progress of each step.
    std::vector<float> StepToTheEnd(Scene *scene, std::vector<uint32_t> *preloaded = nullptr)
    {
        std::vector<float> progress;
        TestSupport::WaitFor([&] {
            float const p = scene->StepPreloading();
            progress.push_back(p);
            if (preloaded != nullptr)
                preloaded->push_back(scene->GetPreloadedResourceCount());
            if (p >= 1.0f || p < 0.0f)
                return true;
            kernel->GetFileManager()->Update();
            return false;
        });
        return progress;
    }

    TestSupport::TempFolder oFolder;
};

// The scene file first, then the named models' files, then the resources
// of both a few at a time; the progress only grows, and Load then keeps
// the scene's resources and the named model.
TEST_F(ScenePreloading, StepsGoThroughTheFileTheModelsAndTheResources)
{
    Scene *scene = NewScene("Level");
    Array<String> models;
    models.Add("Crate");
    ASSERT_TRUE(scene->StartPreloading(models, 0));
    std::vector<uint32_t> preloaded;
    std::vector<float> const progress = StepToTheEnd(scene, &preloaded);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(progress.front(), 0.0f);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], progress[i - 1]) << "step " << i;
        // A per-step count of 0 counts as 1: one resource finished a step.
        EXPECT_LE(preloaded[i], preloaded[i - 1] + 1) << "step " << i;
    }
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 5u);
    EXPECT_EQ(LoadedBrains(), 5u);

    ASSERT_TRUE(scene->Load());
    EXPECT_EQ(scene->GetObjectCount(), 4u);
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 0u);
    EXPECT_EQ(scene->GetKeptObjectModelCount(), 1u);
    EXPECT_EQ(CountLines('M', 3, "Preloading statistics:"), 1);
    int fiveFiles = 0;
    for (LogLine const &line : Lines())
        if (line.level == 'M' && line.text.rfind("- ", 0) == 0 &&
            line.text.find("   5 files") != std::string::npos)
            ++fiveFiles;
    EXPECT_EQ(fiveFiles, 2); // the AI models' line and the total
    EXPECT_EQ(scene->GetPreloadingStatus(), 1.0f);
}

// Stopping midway releases everything preloading held.
TEST_F(ScenePreloading, StoppingReleasesEverything)
{
    Scene *scene = NewScene("Level");
    Array<String> models;
    models.Add("Crate");
    ASSERT_TRUE(scene->StartPreloading(models, 2));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return scene->GetPreloadedResourceCount() >= 2; },
                                     [&] {
                                         scene->StepPreloading();
                                         kernel->GetFileManager()->Update();
                                     }));
    EXPECT_LT(scene->GetPreloadingStatus(), 1.0f);
    scene->StopPreloading(true);
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 0u);
    EXPECT_EQ(scene->GetPendingPreloadResourceCount(), 0u);
    EXPECT_EQ(scene->GetInFlightPreloadResourceCount(), 0u);
    EXPECT_EQ(LoadedBrains(), 0u);
    // A new start begins from the scene file again.
    ASSERT_TRUE(scene->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(StepToTheEnd(scene).back(), 1.0f);
}

// Preloading refuses what it cannot do, and a scene file that is missing
// stops it with -1.
TEST_F(ScenePreloading, RefusalsAndAMissingFile)
{
    Scene *loaded = NewScene("Level");
    ASSERT_TRUE(loaded->Load());
    EXPECT_FALSE(loaded->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(CountLines('W', 3, "Trying to preload a scene that is already loaded"), 1);

    Scene *twice = NewScene("Level");
    ASSERT_TRUE(twice->StartPreloading(Array<String>(), 1));
    EXPECT_FALSE(twice->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(CountLines('W', 3, "Trying to preload a scene that is already preloading"), 1);

    Scene *unnamed = NewScene("");
    EXPECT_FALSE(unnamed->StartPreloading(Array<String>(), 1));
    EXPECT_EQ(CountLines('W', 3, "Trying to preload a scene with an empty file name"), 1);

    Scene *missing = NewScene("Missing");
    missing->StartPreloading(Array<String>(), 1);
    EXPECT_EQ(StepToTheEnd(missing).back(), -1.0f);
    EXPECT_EQ(missing->GetPreloadedResourceCount(), 0u);
}

// Textures take long to turn into resources: a step finishes at most one,
// whatever its per-step count allows.
TEST_F(ScenePreloading, AStepFinishesAtMostOneHeavyResource)
{
    ResourceFactory *resources = kernel->GetResourceFactory();
    Scene *source = NewScene("Sky");
    for (int i = 0; i < 3; ++i) {
        std::string const name = "Cloud" + std::to_string(i);
        // A texture file whose header is all the texture kind reads.
        oFolder.Put("Resources/Textures/" + name + ".tga", std::string("\x03\0\0\0NcP\0", 8));
        Resource *texture = resources->GetResource(Resource::kTypeTexture, String(name.c_str()));
        ASSERT_NE(texture, nullptr);
        source->CreateObject(Object::kTypeDummy)->AddLinkedResource(texture);
        texture->Release();
    }
    AIModel *brain = static_cast<AIModel *>(resources->GetResource(Resource::kTypeAIModel, "Brain0"));
    ASSERT_NE(brain, nullptr);
    source->CreateObject(Object::kTypeDummy)->AddLinkedResource(brain);
    brain->Release();
    ASSERT_TRUE(source->Save(""));
    source->RemoveAllObjects();
    ASSERT_EQ(resources->GetLoadedPersistantResourceCount(Resource::kTypeTexture), 0u);

    Scene *scene = NewScene("Sky");
    ASSERT_TRUE(scene->StartPreloading(Array<String>(), 8));
    uint32_t textures = 0;
    int step = 0;
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        if (scene->GetPreloadingStatus() >= 1.0f)
            return true;
        EXPECT_GE(scene->StepPreloading(), 0.0f) << "step " << step;
        uint32_t const now = resources->GetLoadedPersistantResourceCount(Resource::kTypeTexture);
        EXPECT_LE(now, textures + 1) << "step " << step++;
        textures = now;
        kernel->GetFileManager()->Update();
        return false;
    }));
    EXPECT_EQ(textures, 3u);
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 4u);
}

// Textures of which there is no file (an embedded player looks in the open
// packs first; any other finds it when the texture loads empty) read no
// file and take none of a step's loads. With one file a step, the steps
// that finish n of them are those of the bound on misses (256 a step), the
// files started ahead growing with the misses (2, 6, 18, 54, then 98 at
// most): 300 take two steps (256, then the 44 left in flight) and 600
// three (256, 256, 88), where each took a step of its own, as a heavy
// resource. After the first step of 600, 98 are in flight and 246 wait.
// Each texture is still counted and kept.
TEST_F(ScenePreloading, TexturesWithoutFilesTakeNoneOfAStepsLoads)
{
    struct Case
    {
        uint32_t n;
        Kernel::ClientType client;
        uint32_t steps;
        // In flight and waiting after the first step.
        uint32_t inFlight;
        uint32_t pending;
    };
    for (Case const &c : {Case{300, Kernel::kClientTypeEmbedded, 2, 44, 0},
                          Case{600, Kernel::kClientTypeEmbedded, 3, 98, 246},
                          Case{300, Kernel::kClientTypeStandalone, 2, 44, 0}}) {
        SCOPED_TRACE(testing::Message() << c.n << " client " << int(c.client));
        std::string const name = "Gaps" + std::to_string(c.n) + "_" + std::to_string(int(c.client));
        Scene *source = NewScene(name.c_str());
        Object *holder = source->CreateObject(Object::kTypeDummy);
        ResourceFactory *resources = kernel->GetResourceFactory();
        for (uint32_t i = 0; i < c.n; ++i) {
            std::string const texture = name + "_" + std::to_string(i);
            Resource *empty = resources->GetResource(Resource::kTypeTexture, String(texture.c_str()));
            ASSERT_NE(empty, nullptr);
            ASSERT_TRUE(static_cast<GFXTexture *>(empty)->IsFileMissing());
            holder->AddLinkedResource(empty);
            empty->Release();
        }
        ASSERT_TRUE(source->Save(""));
        source->RemoveAllObjects();
        ASSERT_EQ(resources->GetLoadedPersistantResourceCount(Resource::kTypeTexture), 0u);

        Scene *scene = NewScene(name.c_str());
        kernel->SetClientType(c.client);
        ASSERT_TRUE(scene->StartPreloading(Array<String>(), 1));
        // The scene file's steps, until its list is read.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return scene->GetPendingPreloadResourceCount() > 0; },
                                         [&] {
                                             ASSERT_GE(scene->StepPreloading(), 0.0f);
                                             kernel->GetFileManager()->Update();
                                         }));
        ASSERT_EQ(scene->GetPendingPreloadResourceCount(), c.n);
        uint32_t steps = 0;
        while (scene->GetPreloadingStatus() < 1.0f && steps <= c.n) {
            ASSERT_GE(scene->StepPreloading(), 0.0f);
            if (++steps == 1) {
                EXPECT_EQ(scene->GetPreloadedResourceCount(), 256u);
                EXPECT_EQ(scene->GetInFlightPreloadResourceCount(), c.inFlight);
                EXPECT_EQ(scene->GetPendingPreloadResourceCount(), c.pending);
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(scene->GetPreloadedResourceCount(), c.n);
        scene->StopPreloading(true);
        kernel->SetClientType(Kernel::kClientTypeStandalone);
    }
}

// A texture without a file looks at the stamps of the two folders its
// names lie in: the resource folder, which lacks its kind folder, and the
// work folder, which lacks the tails. A step looks at each once for all
// its loads, and gives up at most 256 misses: n such textures take
// ceil(n / 256) steps and look twice a step, 4 and 6 times for 300 and
// 600. Each load looked at both before (600 and 1,200), and the step asked
// whether each exists besides, 3n (900 and 1,800). Its load tells that no
// file of its name is on disk, so the step asks no more.
TEST_F(ScenePreloading, ATextureLoadedWithoutAFileIsNotAskedAboutAgain)
{
    ResourceFactory *resources = kernel->GetResourceFactory();
    for (uint32_t n : {300u, 600u}) {
        SCOPED_TRACE(n);
        std::string const name = "Once" + std::to_string(n);
        Scene *source = NewScene(name.c_str());
        Object *holder = source->CreateObject(Object::kTypeDummy);
        for (uint32_t i = 0; i < n; ++i) {
            std::string const texture = name + "_" + std::to_string(i);
            Resource *empty = resources->GetResource(Resource::kTypeTexture, String(texture.c_str()));
            ASSERT_NE(empty, nullptr);
            holder->AddLinkedResource(empty);
            empty->Release();
        }
        ASSERT_TRUE(source->Save(""));
        source->RemoveAllObjects();
        ASSERT_EQ(resources->GetLoadedPersistantResourceCount(Resource::kTypeTexture), 0u);

        Scene *scene = NewScene(name.c_str());
        ASSERT_TRUE(scene->StartPreloading(Array<String>(), 1));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return scene->GetPendingPreloadResourceCount() > 0; },
                                         [&] {
                                             ASSERT_GE(scene->StepPreloading(), 0.0f);
                                             kernel->GetFileManager()->Update();
                                         }));
        uint64_t const looks = File::GetDiskProbeCount();
        uint32_t steps = 0;
        for (; scene->GetPreloadingStatus() < 1.0f; ++steps)
            ASSERT_GE(scene->StepPreloading(), 0.0f);
        uint32_t const expected = (n + 255) / 256;
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(File::GetDiskProbeCount() - looks, 2 * expected);
        EXPECT_EQ(scene->GetPreloadedResourceCount(), n);
        scene->StopPreloading(true);
    }
}

// What the named models list is added once, after the scene's own list
// and whatever another model listed; the resources then go by loading
// priority, highest first, and among equal ones from the end of the list.
TEST_F(ScenePreloading, ModelsAddWhatIsNotListedAndResourcesGoByPriority)
{
    ResourceFactory *resources = kernel->GetResourceFactory();
    AIModel *brain0 = static_cast<AIModel *>(resources->GetResource(Resource::kTypeAIModel, "Brain0"));
    AIModel *brain4 = static_cast<AIModel *>(resources->GetResource(Resource::kTypeAIModel, "Brain4"));
    ASSERT_NE(brain0, nullptr);
    ASSERT_NE(brain4, nullptr);
    ObjectModel *twin = kernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    twin->SetName("Twin");
    twin->GetDefaultObject()->AddLinkedResource(brain4);
    twin->GetDefaultObject()->AddLinkedResource(brain0);
    ASSERT_TRUE(twin->SaveToDisk(""));
    twin->Release();

    // Texture, AI model, texture, AI model, in the scene's list.
    Scene *source = NewScene("Mixed");
    for (int i = 0; i < 2; ++i) {
        std::string const name = "Mix" + std::to_string(i);
        oFolder.Put("Resources/Textures/" + name + ".tga", std::string("\x03\0\0\0NcP\0", 8));
        Resource *texture = resources->GetResource(Resource::kTypeTexture, String(name.c_str()));
        ASSERT_NE(texture, nullptr);
        source->CreateObject(Object::kTypeDummy)->AddLinkedResource(texture);
        texture->Release();
        source->CreateObject(Object::kTypeDummy)->AddLinkedResource(i == 0 ? brain0 : brain4);
    }
    brain0->Release();
    brain4->Release();
    ASSERT_TRUE(source->Save(""));
    source->RemoveAllObjects();
    ASSERT_EQ(LoadedBrains(), 0u);

    Scene *level = NewScene("Level");
    Array<String> models;
    models.Add("Crate");
    models.Add("Twin");
    ASSERT_TRUE(level->StartPreloading(models, 1));
    EXPECT_EQ(StepToTheEnd(level).back(), 1.0f);
    EXPECT_EQ(level->GetPreloadedResourceCount(), 5u);
    EXPECT_EQ(LoadedBrains(), 5u);
    level->StopPreloading(true);

    Scene *mixed = NewScene("Mixed");
    ASSERT_TRUE(mixed->StartPreloading(Array<String>(), 1));
    std::vector<std::string> order;
    auto note = [&](Resource::Type type, char const *name) {
        if (std::find(order.begin(), order.end(), name) == order.end() &&
            resources->IsResourceLoaded(type, String(name)))
            order.push_back(name);
    };
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        float const progress = mixed->StepPreloading();
        note(Resource::kTypeTexture, "Mix0");
        note(Resource::kTypeTexture, "Mix1");
        note(Resource::kTypeAIModel, "Brain0");
        note(Resource::kTypeAIModel, "Brain4");
        kernel->GetFileManager()->Update();
        return progress >= 1.0f || progress < 0.0f;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"Mix1", "Mix0", "Brain4", "Brain0"}));
}

// Short lists go by priority too: a texture before an AI model whichever
// the scene lists first, and of two AI models the one listed last first.
TEST_F(ScenePreloading, TwoResourcesGoByPriorityWhicheverComesFirst)
{
    struct Case
    {
        char const *name;
        std::vector<std::string> listed; // "Tex..." are textures, the rest AI models
        std::vector<std::string> loaded;
    };
    Case const cases[] = {
        {"a texture, then an AI model", {"Tex0", "Brain0"}, {"Tex0", "Brain0"}},
        {"an AI model, then a texture", {"Brain1", "Tex1"}, {"Tex1", "Brain1"}},
        {"two AI models", {"Brain2", "Brain3"}, {"Brain3", "Brain2"}},
    };
    ResourceFactory *resources = kernel->GetResourceFactory();
    auto typeOf = [](std::string const &name) {
        return name.rfind("Tex", 0) == 0 ? Resource::kTypeTexture : Resource::kTypeAIModel;
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        std::string const sceneName = std::string("Pair") + c.listed[0];
        Scene *source = NewScene(sceneName.c_str());
        for (std::string const &name : c.listed) {
            if (typeOf(name) == Resource::kTypeTexture)
                oFolder.Put("Resources/Textures/" + name + ".tga", std::string("\x03\0\0\0NcP\0", 8));
            Resource *resource = resources->GetResource(typeOf(name), String(name.c_str()));
            ASSERT_NE(resource, nullptr);
            source->CreateObject(Object::kTypeDummy)->AddLinkedResource(resource);
            resource->Release();
        }
        ASSERT_TRUE(source->Save(""));
        source->RemoveAllObjects();
        ASSERT_EQ(LoadedBrains(), 0u);

        Scene *pair = NewScene(sceneName.c_str());
        ASSERT_TRUE(pair->StartPreloading(Array<String>(), 1));
        std::vector<std::string> order;
        EXPECT_TRUE(TestSupport::WaitFor([&] {
            float const progress = pair->StepPreloading();
            for (std::string const &name : c.listed)
                if (std::find(order.begin(), order.end(), name) == order.end() &&
                    resources->IsResourceLoaded(typeOf(name), String(name.c_str())))
                    order.push_back(name);
            kernel->GetFileManager()->Update();
            return progress >= 1.0f || progress < 0.0f;
        }));
        EXPECT_EQ(order, c.loaded);
        pair->StopPreloading(true);
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
