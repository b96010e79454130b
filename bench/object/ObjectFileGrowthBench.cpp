#include "bench/GrowthBench.h"
#include "files/File.h"
#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Tovarin::EngineCore;
using BenchSupport::GrowthSizes;
using BenchSupport::TimeGrowthRounds;

namespace {

// What files fill one entry at a time, at 1,000 to 100,000 entries: the
// time per entry stays the same when nothing walks the entries so far.

// Stored values in the engine's binary encoding.
class FileGrowthBytes
{
public:
    FileGrowthBytes &U8(uint8_t v) { return Raw(&v, 1); }
    FileGrowthBytes &U16(uint16_t v) { return Raw(&v, 2); }
    FileGrowthBytes &U32(uint32_t v) { return Raw(&v, 4); }
    FileGrowthBytes &F32(float v) { return Raw(&v, 4); }
    FileGrowthBytes &Str(std::string const &s)
    {
        U32(uint32_t(s.size()));
        sBytes += s;
        return *this;
    }
    FileGrowthBytes &Begin()
    {
        aOpen[iOpen++] = sBytes.size();
        return U32(0);
    }
    FileGrowthBytes &End()
    {
        size_t const start = aOpen[--iOpen];
        uint32_t const size = uint32_t(sBytes.size() - start - 4);
        std::memcpy(&sBytes[start], &size, 4);
        return *this;
    }
    // An object record of the kinds given, naming the model, with the
    // linked resources (textures) given and, for a group, `subObjects`
    // dummies each naming the model their `name` gives.
    template <class Name>
    FileGrowthBytes &Record(uint32_t kinds, std::string const &model, uint32_t linked, uint32_t subObjects,
                            Name const &name)
    {
        U32(kinds).U8(Object::kRecordVersion).U8(0).U16(0).U32(0).U32(0x1);
        F32(100.0f).F32(100.0f).F32(125.0f).F32(0.5f).U32(0x1F0000);
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f})
            F32(v);
        Str(model).U32(0);
        if ((kinds & Object::kTypeGroup) != 0) {
            Begin().U32(subObjects);
            for (uint32_t i = 0; i < subObjects; ++i) {
                Begin();
                Record(Object::kTypeDummy, name(i), 0, 0, name);
                End();
            }
            End();
        }
        Begin().U32(linked);
        for (uint32_t i = 0; i < linked; ++i)
            U8(1).Str("Missing" + std::to_string(i));
        return End();
    }
    FileGrowthBytes &Bytes(FileGrowthBytes const &other)
    {
        sBytes += other.sBytes;
        return *this;
    }
    std::string const &String() const { return sBytes; }

private:
    FileGrowthBytes &Raw(void const *data, size_t n)
    {
        sBytes.append(static_cast<char const *>(data), n);
        return *this;
    }

    std::string sBytes;
    size_t aOpen[8] = {};
    uint32_t iOpen = 0;
};

// A kernel working in a folder of its own.
class FileGrowthWorld
{
public:
    FileGrowthWorld()
    {
        sFolder =
            (std::filesystem::temp_directory_path() / ("vantile_filegrowth_" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(sFolder + "/Models");
        std::filesystem::create_directories(sFolder + "/Scenes");
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pKernel->SetWorkPath((sFolder + "/").c_str());
    }
    ~FileGrowthWorld()
    {
        pKernel->Shutdown();
        std::filesystem::remove_all(sFolder);
    }
    void Put(std::string const &name, std::string const &bytes)
    {
        std::ofstream(sFolder + "/" + name, std::ios::binary) << bytes;
    }
    // A model file whose default object is the record given.
    void PutModel(std::string const &name, FileGrowthBytes const &record)
    {
        FileGrowthBytes file;
        file.Str("NcX").U32(0).U8(6).U8(0).U16(0).Begin().U32(0).End().U32(0);
        Put("Models/" + name + ".mdo", file.Begin().Bytes(record).End().String());
    }
    std::string const &Folder() const { return sFolder; }

    Kernel *pKernel = nullptr;

private:
    std::string sFolder;
};

std::string MissingModelName(uint32_t i) { return "Gone" + std::to_string(i); }

// A model whose group holds N sub-objects, each naming a different model
// that is missing: every name is looked up and an empty model of that name
// listed.
void ModelNamingMissingModelsLoad(benchmark::State &state)
{
    FileGrowthWorld world;
    uint32_t const n = uint32_t(state.range(0));
    world.PutModel("Wide", FileGrowthBytes().Record(Object::kTypeGroup, "", 0, n, MissingModelName));
    ObjectModelFactory *models = world.pKernel->GetObjectModelFactory();
    TimeGrowthRounds(
        state, [](uint32_t) { return static_cast<ObjectModel *>(nullptr); },
        [models](ObjectModel *&model) { model = models->GetObjectModel("Wide", ""); },
        [](ObjectModel *model) { model->Release(); });
}
BENCHMARK(ModelNamingMissingModelsLoad)->Apply(GrowthSizes);

// The same model let go of, as when the game quits: its N sub-objects,
// out of date, leave the group one at a time keeping their pose, and the N
// empty models leave the list.
void ModelNamingMissingModelsRelease(benchmark::State &state)
{
    FileGrowthWorld world;
    uint32_t const n = uint32_t(state.range(0));
    world.PutModel("Wide", FileGrowthBytes().Record(Object::kTypeGroup, "", 0, n, MissingModelName));
    ObjectModelFactory *models = world.pKernel->GetObjectModelFactory();
    TimeGrowthRounds(
        state, [models](uint32_t) { return models->GetObjectModel("Wide", ""); },
        [](ObjectModel *model) { model->Release(); }, [](ObjectModel *) {});
}
BENCHMARK(ModelNamingMissingModelsRelease)->Apply(GrowthSizes);

// A group of n dummies.
Object *GroupOfDummies(ObjectFactory *factory, uint32_t n)
{
    Object *owner = factory->CreateObject(Object::kTypeGroup, 0);
    ObjectGroupAttributes *group = owner->GetGroupAttributes();
    for (uint32_t i = 0; i < n; ++i) {
        Object *object = factory->CreateObject(Object::kTypeDummy, 0);
        group->AddSubObject(object, false);
        object->Release();
    }
    return owner;
}

// A group of N sub-objects emptied one sub-object at a time, the index of
// the next one given by `pick(count)`.
template <class Pick> void TimeGroupEmptied(benchmark::State &state, Pick const &pick)
{
    FileGrowthWorld world;
    ObjectFactory *factory = world.pKernel->GetObjectFactory();
    TimeGrowthRounds(
        state, [factory](uint32_t n) { return GroupOfDummies(factory, n); },
        [&pick](Object *owner) {
            ObjectGroupAttributes *group = owner->GetGroupAttributes();
            while (group->GetSubObjectCount() > 0)
                group->RemoveSubObject(group->GetSubObjectAt(pick(group->GetSubObjectCount())), true);
        },
        [](Object *owner) { owner->Release(); });
}

// From the front, as a runtime object destroyed with its children is.
void GroupEmptiedFromTheFront(benchmark::State &state)
{
    TimeGroupEmptied(state, [](uint32_t) { return 0u; });
}
BENCHMARK(GroupEmptiedFromTheFront)->Apply(GrowthSizes);

// From the middle: the sub-object at index count / 2 each time, as a game
// destroys an object's children in no order.
void GroupEmptiedFromTheMiddle(benchmark::State &state)
{
    TimeGroupEmptied(state, [](uint32_t count) { return count / 2; });
}
BENCHMARK(GroupEmptiedFromTheMiddle)->Apply(GrowthSizes);

// A group filled one sub-object at a time, each put at index count / 2 and
// then asked for its index, as a game inserts children between the others.
void GroupFilledInTheMiddle(benchmark::State &state)
{
    FileGrowthWorld world;
    ObjectFactory *factory = world.pKernel->GetObjectFactory();
    TimeGrowthRounds(
        state,
        [factory](uint32_t n) {
            std::vector<Object *> made;
            for (uint32_t i = 0; i < n; ++i)
                made.push_back(factory->CreateObject(Object::kTypeDummy, 0));
            return std::make_pair(factory->CreateObject(Object::kTypeGroup, 0), made);
        },
        [](std::pair<Object *, std::vector<Object *>> const &round) {
            ObjectGroupAttributes *group = round.first->GetGroupAttributes();
            uint64_t sum = 0;
            for (Object *object : round.second) {
                group->AddSubObject(object, false, group->GetSubObjectCount() / 2);
                sum += group->FindSubObjectIndex(object);
            }
            benchmark::DoNotOptimize(sum);
        },
        [](std::pair<Object *, std::vector<Object *>> const &round) {
            round.first->Release();
            for (Object *object : round.second)
                object->Release();
        });
}
BENCHMARK(GroupFilledInTheMiddle)->Apply(GrowthSizes);

// An object record listing N linked resources, all missing: the list is
// read and each name asked of the resource factory.
void RecordWithLinkedResources(benchmark::State &state)
{
    FileGrowthWorld world;
    uint32_t const n = uint32_t(state.range(0));
    world.Put("Record.bin",
              FileGrowthBytes().Record(Object::kTypeDummy, "", n, 0, MissingModelName).String());
    ObjectFactory *factory = world.pKernel->GetObjectFactory();
    std::string const path = world.Folder() + "/Record.bin";
    struct Round
    {
        File oFile;
        Object *pObject = nullptr;
    };
    TimeGrowthRounds(
        state,
        [&path, factory](uint32_t) {
            auto round = std::make_unique<Round>();
            round->oFile.OpenForLoad(path.c_str(), true);
            round->pObject = factory->CreateObject(Object::kTypeDummy, 0);
            return round;
        },
        [](std::unique_ptr<Round> &round) { benchmark::DoNotOptimize(round->pObject->Load(round->oFile)); },
        [](std::unique_ptr<Round> &round) {
            round->pObject->Release();
            round.reset();
        });
}
BENCHMARK(RecordWithLinkedResources)->Apply(GrowthSizes);

// A scene file listing N referenced resources, preloaded up to the first
// step of its resources: the list is read and sorted by loading priority.
void ScenePreloadingReferencedResources(benchmark::State &state)
{
    FileGrowthWorld world;
    uint32_t const n = uint32_t(state.range(0));
    FileGrowthBytes file;
    file.Str("NcP").U8(Scene::kFileVersion).Begin().U32(n);
    // Of two kinds in turn, so that the sort has work to do.
    for (uint32_t i = 0; i < n; ++i)
        file.U8(i % 2 == 0 ? 1 : 8).Str("Missing" + std::to_string(i));
    world.Put("Scenes/Listing.scn", file.End().String());
    FileManager *files = world.pKernel->GetFileManager();
    TimeGrowthRounds(
        state,
        [](uint32_t) {
            Scene *scene = nullptr;
            Memory::New(scene, String("Listing"));
            return scene;
        },
        [files](Scene *scene) {
            scene->StartPreloading(Array<String>(), 1);
            while (scene->GetPendingPreloadResourceCount() + scene->GetInFlightPreloadResourceCount() == 0 &&
                   scene->StepPreloading() >= 0.0f)
                files->Update();
            // The first resource step sorts the list.
            scene->StepPreloading();
        },
        [](Scene *scene) {
            scene->StopPreloading(true);
            scene->Release();
        });
}
BENCHMARK(ScenePreloadingReferencedResources)->Apply(GrowthSizes);

// An animation clip file listing N channels without tracks, their ids from
// the greatest down, loaded whole.
void AnimClipChannelsFromTheGreatestIdDown(benchmark::State &state)
{
    FileGrowthWorld world;
    uint32_t const n = uint32_t(state.range(0));
    FileGrowthBytes file;
    file.Str("NcP").U8(6).U32(n);
    for (uint32_t i = 0; i < n; ++i)
        file.U32(n - i).Str(std::string("c") += std::to_string(n - i)).Begin().U32(0).End();
    std::filesystem::create_directories(world.Folder() + "/Resources/AnimClips");
    world.Put("Resources/AnimClips/Down.ani", file.String());
    ResourceFactory *resources = world.pKernel->GetResourceFactory();
    AnimClip::EnableBaking(false);
    for (auto _ : state) {
        Resource *clip = resources->GetResource(Resource::kTypeAnimClip, String("Down"));
        if (clip == nullptr || static_cast<AnimClip *>(clip)->GetChannelCount() != n) {
            state.SkipWithError("the clip did not load whole");
            break;
        }
        state.PauseTiming();
        clip->Release();
        state.ResumeTiming();
    }
    AnimClip::EnableBaking(true);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(AnimClipChannelsFromTheGreatestIdDown)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
