// Script values nested to any depth that memory holds: every walk over them
// (release, copy, compare, forgetting an object, save and load) keeps its
// own list instead of the call stack.
#include "AIModelTestSupport.h"
#include "files/File.h"
#include "foundation/Log.h"
#include "script/AIVariable.h"
#include "tests/ScriptValueNesting.h"
#include "tests/SmallStack.h"

#include <gtest/gtest.h>

#include <string>

using namespace AIModelTestSupport;

namespace {

// A serialised value: `depth` tables, each holding the next in its one
// element section, the innermost empty.
std::string NestedTableBytes(uint32_t depth)
{
    ModelWriter writer;
    for (uint32_t i = 1; i < depth; ++i)
        writer.U8(AIVariable::eTypeTable).U32(1).Begin();
    writer.U8(AIVariable::eTypeTable).U32(0);
    for (uint32_t i = 1; i < depth; ++i)
        writer.End();
    return writer.Body();
}

uint32_t CountNesting(AIVariable const &value)
{
    uint32_t depth = 0;
    for (AIVariable const *v = &value; v != nullptr && v->IsTable(); ++depth) {
        AIVariable::Table const *table = v->GetTableValue();
        v = table->GetCount() > 0 ? &(*table)[0] : nullptr;
    }
    return depth;
}

class AIVariableNestingTest : public ResourceTestSupport::ResourceTest
{
};

TEST_F(AIVariableNestingTest, TablesNestedInAFileToAnyDepthAreReadWhole)
{
    // Far deeper than any game nests, read on a small stack: the reader
    // keeps its own list of the tables it is in.
    for (uint32_t depth : {uint32_t(1), uint32_t(129), uint32_t(20000)}) {
        SCOPED_TRACE(depth);
        std::string const path = Put("nested.bin", NestedTableBytes(depth));
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        AIVariable value;
        TestSupport::RunOnSmallStack([&] { EXPECT_TRUE(value.Load(file)); });
        EXPECT_FALSE(file.HasError());
        EXPECT_EQ(CountNesting(value), depth);
        EXPECT_EQ(file.GetOffset(), file.GetLength());
    }
}

class AIModelNestingTest : public AIModelTest
{
};

TEST_F(AIModelNestingTest, AModelWhoseVariableNestsDeeplyLoadsWhole)
{
    for (uint32_t depth : {uint32_t(3), uint32_t(20000)}) {
        SCOPED_TRACE(depth);
        // One table variable whose one element holds the nested value.
        ModelWriter model;
        model.U32(0).U32(1).Begin().Str("tDeep").U32(AIVariable::eTypeTable).Str("").U32(1);
        model.Begin().Raw(NestedTableBytes(depth)).End();
        model.U8(0).U8(0).Str("").End().U32(0).U32(0).Str("").U32(0);
        Put("Resources/AIModels/Deep.aim", model.File(10));

        AIModel *loaded = GetModel("Deep");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(CountNesting(loaded->GetVariable("tDeep")->GetInitialValue()), depth + 1);
        loaded->Release();
    }
}

} // namespace

namespace {

// Copying a table copies each nested table once: a copy that took every
// nested table twice per level never finished for a value 64 deep.
TEST(AIVariableNesting, CopiesOfDeeplyNestedTablesTakeEachTableOnce)
{
    constexpr uint32_t kDepth = 64;
    AIVariable value;
    value.SetNumberValue(1.0f);
    for (uint32_t i = 0; i < kDepth; ++i) {
        AIVariable::Table table;
        table.Add(value);
        table.Add(value);
        value.SetTableValue(&table);
        // Only the first element keeps the nesting going: the value stays
        // small while a doubling copy would still take 2 to the 64 steps.
        (*value.GetTableValue())[1].SetNumberValue(float(i));
    }
    AIVariable copy(value);
    EXPECT_EQ(CountNesting(copy), kDepth);
    AIVariable assigned;
    assigned.SetTableValue(value.GetTableValue());
    EXPECT_EQ(CountNesting(assigned), kDepth);
}

} // namespace

namespace {

using ScriptValueNesting::Build;
using ScriptValueNesting::Depth;
using ScriptValueNesting::Shape;
using TestSupport::RunOnSmallStack;

// Deep enough that a walk recursing once per level overflows the small
// stack many times over; the main thread's stack still holds the recursive
// release the old values did, so each test fails on its own walk only.
constexpr uint32_t kDepth = 20000;
Shape const kShapes[] = {Shape::kTables, Shape::kHashTables, Shape::kMixed};

class AIVariableDeepWalk : public ::testing::TestWithParam<Shape>
{
protected:
    void SetUp() override { Build(oValue, GetParam(), kDepth); }

    AIVariable oValue;
};

INSTANTIATE_TEST_SUITE_P(Shapes, AIVariableDeepWalk, ::testing::ValuesIn(kShapes),
                         [](::testing::TestParamInfo<Shape> const &info) {
                             switch (info.param) {
                             case Shape::kTables:
                                 return std::string("Tables");
                             case Shape::kHashTables:
                                 return std::string("HashTables");
                             default:
                                 return std::string("Mixed");
                             }
                         });

TEST_P(AIVariableDeepWalk, ReleaseFreesEveryLevel)
{
    ASSERT_EQ(Depth(oValue, GetParam()), kDepth);
    RunOnSmallStack([&] {
        oValue.SetType(AIVariable::eTypeNil);
        // A value going out of scope takes the same way.
        AIVariable scoped;
        Build(scoped, GetParam(), kDepth);
    });
    EXPECT_TRUE(oValue.IsNil());
}

TEST_P(AIVariableDeepWalk, CopiesAreAsDeepAsTheSource)
{
    AIVariable constructed;
    AIVariable assigned;
    AIVariable set;
    RunOnSmallStack([&] {
        AIVariable copy(oValue);
        constructed.TakeContent(copy);
        // Over a value that already holds a nested table.
        Build(assigned, Shape::kTables, 3);
        assigned = oValue;
        if (oValue.IsTable())
            set.SetTableValue(oValue.GetTableValue());
        else
            set.SetHashTableValue(oValue.GetHashTableValue());
    });
    EXPECT_EQ(Depth(constructed, GetParam()), kDepth);
    EXPECT_EQ(Depth(assigned, GetParam()), kDepth);
    EXPECT_EQ(Depth(set, GetParam()), kDepth);
    // The copies own their levels: a change at the bottom of one is not
    // seen in the source.
    ScriptValueNesting::Bottom(constructed, GetParam(), kDepth)->SetNumberValue(1.0f);
    EXPECT_EQ(Depth(oValue, GetParam()), kDepth);
    EXPECT_EQ(Depth(constructed, GetParam()), 0u);
}

TEST_P(AIVariableDeepWalk, CompareReachesTheBottom)
{
    AIVariable same;
    AIVariable other;
    Build(same, GetParam(), kDepth);
    Build(other, GetParam(), kDepth);
    ScriptValueNesting::Bottom(other, GetParam(), kDepth)->SetStringValue(String("elsewhere"));
    AIVariable shorter;
    Build(shorter, GetParam(), kDepth - 1);
    RunOnSmallStack([&] {
        EXPECT_TRUE(oValue == same);
        EXPECT_FALSE(oValue == other);
        EXPECT_FALSE(oValue == shorter);
        EXPECT_FALSE(shorter == oValue);
    });
}

TEST_P(AIVariableDeepWalk, AnObjectAtTheBottomIsForgotten)
{
    // A stand-in object known by its address alone: only identified, never
    // resolved.
    static int const kObject = 0;
    auto const *object = reinterpret_cast<Object const *>(&kObject);
    AIVariable::SetObjectResolver([](uint32_t, uint32_t) -> Object * { return nullptr; },
                                  [](Object const *o, uint32_t &scene, uint32_t &id) {
                                      scene = 0;
                                      id = o == reinterpret_cast<Object const *>(&kObject) ? 0x80000001u
                                                                                           : 0x80000002u;
                                      return true;
                                  });
    AIVariable *bottom = ScriptValueNesting::Bottom(oValue, GetParam(), kDepth);
    bottom->SetObjectValue(object);
    ASSERT_EQ(bottom->GetObjectID(), 0x80000001u);
    RunOnSmallStack([&] { oValue.InvalidateObjectReferences(object); });
    EXPECT_TRUE(bottom->IsObject());
    EXPECT_EQ(bottom->GetObjectID(), 0u);
    AIVariable::SetObjectResolver(nullptr, nullptr);
}

class AIVariableDeepFile : public ResourceTestSupport::ResourceTest
{
};

TEST_F(AIVariableDeepFile, ASavedValueLoadsEqualToTheOriginal)
{
    // Hash tables are saved as their type alone, so the chain is of tables.
    AIVariable original;
    Build(original, Shape::kTables, kDepth);
    std::string const path = Put("deep.bin", "");
    RunOnSmallStack([&] {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(original.Save(file));
        ASSERT_TRUE(file.Close());
    });
    AIVariable loaded;
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    RunOnSmallStack([&] { EXPECT_TRUE(loaded.Load(file)); });
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(file.GetOffset(), file.GetLength());
    EXPECT_EQ(Depth(loaded, Shape::kTables), kDepth);
    EXPECT_TRUE(loaded == original);
}

// On the main thread, past 65,536 levels, where a level or a count that a
// walk kept in 16 bits would wrap: built, copied, compared, saved, loaded
// and let go. Recursion shows on the small stack above, at a fraction of
// this depth.
TEST_F(AIVariableDeepFile, LevelsOfTablesPastSixteenBitsGoThroughEveryWalk)
{
    constexpr uint32_t kLevels = 70000;
    std::string const path = Put("deepest.bin", "");
    {
        AIVariable original;
        Build(original, Shape::kTables, kLevels);
        AIVariable copy(original);
        EXPECT_EQ(Depth(copy, Shape::kTables), kLevels);
        EXPECT_TRUE(copy == original);
        File out;
        ASSERT_TRUE(out.OpenForSave(path.c_str(), true));
        original.Save(out);
        ASSERT_TRUE(out.Close());
        AIVariable loaded;
        File in;
        ASSERT_TRUE(in.OpenForLoad(path.c_str(), true));
        loaded.Load(in);
        EXPECT_TRUE(loaded == original);
    }
    SUCCEED() << "the three values were let go";
}

} // namespace
