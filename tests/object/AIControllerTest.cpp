/*
 * Drives an object's AI controller with models whose Lua code reports each call, and checks in
 * which order handlers and states run, how instances are added, removed and copied, and what the
 * stored form holds. A frame or an activation goes from the controller to its instances, into
 * their Lua code and through trace back into the fixture's list, which Take empties between steps.
 * The storing tests pass bytes through one file in the work folder. The static fixture pointer
 * must be set before a script runs, since trace reports through it.
 */
#include "script/AIScriptTestSupport.h"

#include "ObjectRecordBytes.h"
#include "files/File.h"
#include "object/AIController.h"
#include "object/Object.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Trace = std::vector<std::string>;

// An object's AI controller running models whose Lua handlers and state
// hooks record their calls, each call prefixed with its model's letter.
class AIControllerRun : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Lua calls a plain C function that cannot carry a this pointer, so TraceCall finds the
        // running test here. Each test sets it anew.
        gTest = this;
        lua_register(pStack->GetLuaState(), "trace", TraceCall);
        pOwner = NewObject(0, 1);
        ASSERT_TRUE(pOwner->CreateAIController());
        pController = pOwner->GetAIController();
    }

    void TearDown() override
    {
        pOwner->DestroyAIController();
        ScriptFixture::TearDown();
    }

    // The argument must be a string or a number: lua_tostring gives null for other values, and a
    // std::string cannot be built from null. The text is copied because Lua owns the buffer.
    // Returning 0 tells Lua that there are no results.
    static int TraceCall(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }

    // A model whose engine handlers and state "Idle" (its initial state)
    // trace "<letter>:<what>".
    AIModel *NewTracedModel(char const *name, char const *letter)
    {
        AIModel *model = NewModel(name);
        // Builds the Lua source of one call: letter "A" and "init" give trace('A:init'), which
        // arrives in the list as A:init.
        auto body = [letter](char const *what) {
            return std::string("trace('") + letter + ":" + what + "')";
        };
        for (auto [handler, what] :
             {std::pair{"onInit", "init"}, std::pair{"onActivate", "activate"},
              std::pair{"onDeactivate", "deactivate"}, std::pair{"onEnterFrame", "frame"}})
            AddHandler(model, handler, "", body(what).c_str(), false);
        AddState(model, "Idle", body("enter").c_str(), body("loop").c_str(), body("leave").c_str());
        uint32_t index = 0;
        EXPECT_TRUE(model->GetStateIndex(String("Idle"), index));
        model->SetStateAsInitial(index);
        return model;
    }

    // A model with a number variable "speed", saved where the resource
    // factory finds it.
    AIModel *NewStoredModel(char const *name)
    {
        std::filesystem::create_directories(sWorkPath + "Resources/AIModels");
        AIModel *model = NewModel(name);
        // The model's own value is 1. The tests override it with other numbers, so reading 1 back
        // would show a lost override.
        AddVariable(model, "speed", AIVariable::eTypeNumber).SetNumberValue(1.0f);
        EXPECT_TRUE(model->Save(String()));
        return model;
    }

    // The controller's stored form.
    std::string SavedBytes(AIController const &controller) const
    {
        std::string const path = sWorkPath + "controller.bin";
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(controller.Save(file));
        EXPECT_TRUE(file.Close());
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Loads the stored form into the controller, which must read it whole.
    void LoadBytes(AIController &controller, std::string const &bytes) const
    {
        std::string const path = sWorkPath + "controller.bin";
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before File opens it. Truncating drops the rest of a longer record saved here earlier.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_TRUE(controller.Load(file));
        EXPECT_EQ(file.GetOffset(), bytes.size());
    }

    Trace Take()
    {
        // Swapping leaves aTrace empty, so each expectation sees only the calls made since the
        // last Take.
        Trace taken;
        taken.swap(aTrace);
        return taken;
    }

    static inline AIControllerRun *gTest = nullptr;
    Object *pOwner = nullptr;
    AIController *pController = nullptr;
    Trace aTrace;
};

} // namespace

TEST_F(AIControllerRun, TheFirstFrameInitialisesAndLaterFramesRunTheHandlerAndTheState)
{
    AIInstance *a = pController->AddAIInstance(NewTracedModel("Robots/A", "A"));
    AIInstance *b = pController->AddAIInstance(NewTracedModel("Robots/B", "B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetObjectA(), pOwner);
    EXPECT_EQ(a->GetCurrentStateIndex(), -1) << "a new instance is in no state";

    // The first frame gives neither "frame" nor "loop"; those start with the second. Everything A
    // does comes before B's first call.
    EXPECT_TRUE(pController->RunOneFrame(0.1f));
    EXPECT_EQ(Take(), (Trace{"A:init", "A:activate", "A:enter", "B:init", "B:activate", "B:enter"}));
    EXPECT_TRUE(pController->RunOneFrame(0.1f));
    EXPECT_EQ(Take(), (Trace{"A:frame", "A:loop", "B:frame", "B:loop"}));

    // After Reinit each instance initialises again at its next frame,
    // leaving the state it is in first.
    EXPECT_TRUE(pController->Reinit());
    // Reinit itself runs no Lua, not even the state's leave hook.
    EXPECT_TRUE(Take().empty());
    pController->RunOneFrame(0.1f);
    EXPECT_EQ(Take(), (Trace{"A:leave", "A:init", "A:activate", "A:enter", "B:leave", "B:init", "B:activate",
                             "B:enter"}));

    // A disabled instance gets neither frames nor activation handlers.
    b->Enable(false);
    pController->RunOneFrame(0.1f);
    // The object passes its own activation on to its AI.
    pOwner->OnDeactivate();
    pOwner->OnActivate();
    EXPECT_EQ(Take(), (Trace{"A:frame", "A:loop", "A:deactivate", "A:activate"}));
}

TEST_F(AIControllerRun, ActivationInitialisesAnInstanceThatNeverRan)
{
    pController->AddAIInstance(NewTracedModel("Robots/A", "A"));
    // An instance that never ran hears no deactivation.
    pController->OnObjectDeactivate();
    EXPECT_TRUE(Take().empty());
    pController->OnObjectActivate();
    EXPECT_EQ(Take(), (Trace{"A:init", "A:activate", "A:enter"}));
    pController->OnObjectActivate();
    EXPECT_EQ(Take(), Trace{"A:activate"});
    // Inactive owners initialise without "onActivate".
    pController->Reinit();
    // The flag is cleared before the activation, so the instance initialises but skips its
    // handler. The leave comes first because the state entered above is still current.
    pOwner->SetActive(false);
    pController->OnObjectActivate();
    EXPECT_EQ(Take(), (Trace{"A:leave", "A:init", "A:enter"}));
}

TEST_F(AIControllerRun, RemovingAnInstanceDestroysItAndClosesTheGap)
{
    AIModel *a = NewTracedModel("Robots/A", "A");
    AIModel *b = NewTracedModel("Robots/B", "B");
    AIModel *c = NewTracedModel("Robots/C", "C");
    for (AIModel *model : {a, b, c})
        ASSERT_NE(pController->AddAIInstance(model), nullptr);
    pController->RemoveAIInstance(b);
    // Removing a model that has no instance any more changes nothing: the count stays at 2.
    pController->RemoveAIInstance(b);
    ASSERT_EQ(pController->GetAIInstanceCount(), 2u);
    EXPECT_EQ(pController->GetAIInstanceAt(1)->GetModel(), c);
    pController->RemoveAIInstanceAt(0);
    pController->RemoveAIInstanceAt(7);
    ASSERT_EQ(pController->GetAIInstanceCount(), 1u);
    // The model was made as "Robots/C", yet the last part of the name finds its instance.
    EXPECT_EQ(pController->GetAIInstance(String("C")), pController->GetAIInstanceAt(0));
    EXPECT_EQ(pController->GetAIInstance(a), nullptr);
    // The model's instance may be made again.
    EXPECT_NE(pController->AddAIInstance(a), nullptr);
}

TEST_F(AIControllerRun, CopiesTakeTheOtherInstancesModelsAndVariablesForTheirOwnOwner)
{
    AIModel *a = NewModel("Robots/A");
    AIModel *b = NewModel("Robots/B");
    AddVariable(a, "speed", AIVariable::eTypeNumber).SetNumberValue(1.0f);
    // The override of 4 differs from the model's 1, so the check below can tell a copied override
    // from the model's value.
    pController->AddAIInstance(a)->CreateVariableOverride(String("speed"))->SetNumberValue(4.0f);
    pController->AddAIInstance(b);

    Object *other = NewObject(0, 2);
    ASSERT_TRUE(other->CreateAIController());
    AIController *copy = other->GetAIController();
    // The target starts with a disabled instance of B. Copy must drop it: the count becomes 2
    // rather than 3, and the new instance of B is enabled.
    copy->AddAIInstance(b)->Enable(false);
    ASSERT_TRUE(copy->Copy(pController));
    ASSERT_EQ(copy->GetAIInstanceCount(), 2u);
    AIInstance *copied = copy->GetAIInstanceAt(0);
    EXPECT_EQ(copied->GetModel(), a);
    EXPECT_EQ(copied->GetObjectA(), other);
    ASSERT_NE(copied->GetVariableOverride(String("speed")), nullptr);
    EXPECT_EQ(copied->GetVariableOverride(String("speed"))->GetNumberValue(), 4.0f);
    EXPECT_TRUE(copy->GetAIInstanceAt(1)->IsEnabled()) << "copies start enabled";
    EXPECT_EQ(copy->GetAIInstanceAt(1)->GetObjectA(), other);

    // Copying from null reports failure but still empties the controller of its two instances.
    EXPECT_FALSE(copy->Copy(nullptr));
    EXPECT_EQ(copy->GetAIInstanceCount(), 0u);
    other->DestroyAIController();
}

namespace {

// Reads the controller's stored form back: the version, the count and
// each entry's model name and the size of its nested section.
struct StoredAIController
{
    uint8_t version = 0;
    uint8_t count = 0;
    std::vector<std::string> names;
    std::vector<uint32_t> sectionSizes;
    bool whole = false;

    // The record is a four-byte size, a byte each for version and count, then for each entry a
    // four-byte name length, the name, a four-byte section size and the section.
    explicit StoredAIController(std::string const &bytes)
    {
        size_t at = 0;
        // Reads four bytes in the machine's own order, with memcpy because they may lie at any
        // alignment. Past the end it gives 0 but still moves on, so the position can end up beyond
        // the record, which makes whole false.
        auto u32 = [&bytes, &at]() {
            uint32_t v = 0;
            if (at + 4 <= bytes.size())
                std::memcpy(&v, bytes.data() + at, 4);
            at += 4;
            return v;
        };
        uint32_t const size = u32();
        version = uint8_t(bytes.at(at++));
        count = uint8_t(bytes.at(at++));
        for (uint8_t i = 0; i < count && at < bytes.size(); ++i) {
            uint32_t const length = u32();
            names.push_back(bytes.substr(at, length));
            at += length;
            sectionSizes.push_back(u32());
            at += sectionSizes.back();
        }
        // The leading size does not count its own four bytes, hence the 4. The entries must also
        // end exactly where the bytes do.
        whole = size + 4 == bytes.size() && at == bytes.size();
    }
};

} // namespace

TEST_F(AIControllerRun, StoredInstancesComeBackWithTheirVariables)
{
    char const *names[] = {"Alpha", "Beta", "Gamma"};
    for (uint32_t i = 0; i < 3; ++i) {
        AIInstance *instance = pController->AddAIInstance(NewStoredModel(names[i]));
        ASSERT_NE(instance, nullptr);
        // Overrides of 10, 11 and 12 differ from each other and from the model's 1, so a mixed-up
        // entry would show.
        instance->CreateVariableOverride(String("speed"))->SetNumberValue(float(10 + i));
    }
    std::string const bytes = SavedBytes(*pController);
    StoredAIController const stored(bytes);
    EXPECT_TRUE(stored.whole);
    EXPECT_EQ(stored.version, 3);
    EXPECT_EQ(stored.count, 3);
    // The names match with nothing after them, so the stored length counts no terminating zero.
    EXPECT_EQ(stored.names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    for (uint32_t size : stored.sectionSizes)
        EXPECT_GT(size, 0u);

    // Loaded again (the models now come from their files), each instance
    // has its own value.
    Object *other = NewObject(0, 2);
    ASSERT_TRUE(other->CreateAIController());
    LoadBytes(*other->GetAIController(), bytes);
    AIController const *loaded = other->GetAIController();
    ASSERT_EQ(loaded->GetAIInstanceCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        AIInstance *instance = loaded->GetAIInstanceAt(i);
        EXPECT_EQ(std::string(instance->GetModel()->GetName().GetBuffer()), names[i]);
        EXPECT_EQ(instance->GetObjectA(), other);
        ASSERT_NE(instance->GetVariableOverride(String("speed")), nullptr);
        EXPECT_EQ(instance->GetVariableOverride(String("speed"))->GetNumberValue(), float(10 + i));
    }
    other->DestroyAIController();
}

TEST_F(AIControllerRun, AModelThatCannotBeLoadedLeavesItsEntryOut)
{
    AIInstance *source = pController->AddAIInstance(NewStoredModel("Kept"));
    source->CreateVariableOverride(String("speed"))->SetNumberValue(7.0f);
    // The kept model's entry as saved: after the section length, version
    // and count.
    std::string const keptEntry = SavedBytes(*pController).substr(6);

    // Entries: a missing model with instance data, an empty name (nothing
    // follows it) and the kept model with its override of 7.
    TestSupport::RecordBytes record;
    // The count of 3 takes in the kept entry, which is appended after the builder's two.
    record.Begin().U8(3).U8(3);
    // Five bytes of instance data that no model will read. The loader has to step over them to
    // reach the next entry.
    record.Str("Missing").Begin().U8(0).U32(0xDEADBEEF).End();
    record.Str("");
    std::string bytes = record.String() + keptEntry;
    // The builder's size leaves out the appended entry, so it is replaced by the length of
    // everything after the size itself.
    uint32_t const size = uint32_t(bytes.size() - 4);
    std::memcpy(bytes.data(), &size, 4);

    Object *other = NewObject(0, 2);
    ASSERT_TRUE(other->CreateAIController());
    LoadBytes(*other->GetAIController(), bytes);
    EXPECT_EQ(CountLines('W', "Could not load resource 'Missing'"), 1);
    ASSERT_EQ(other->GetAIController()->GetAIInstanceCount(), 1u);
    AIInstance *loaded = other->GetAIController()->GetAIInstanceAt(0);
    EXPECT_EQ(std::string(loaded->GetModel()->GetName().GetBuffer()), "Kept");
    ASSERT_NE(loaded->GetVariableOverride(String("speed")), nullptr);
    // Getting 7 rather than the model's 1 shows that loading found the right start of the entry
    // behind the two skipped ones.
    EXPECT_EQ(loaded->GetVariableOverride(String("speed"))->GetNumberValue(), 7.0f);
    other->DestroyAIController();
}
