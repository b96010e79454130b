// Readers of nested script values refuse tables nested past a fixed depth,
// with a warning naming the file, instead of running out of stack.
#include "AIModelTestSupport.h"
#include "files/File.h"
#include "foundation/Log.h"
#include "script/AIVariable.h"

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

TEST_F(AIVariableNestingTest, TablesNestedPastTheLimitAreRefusedWithAWarningNamingTheFile)
{
    struct Case
    {
        uint32_t depth;
        bool loads;
    };
    Case const cases[] = {{1, true},
                          {AIVariable::kMaxTableDepth, true},
                          {AIVariable::kMaxTableDepth + 1, false},
                          {20000, false}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.depth);
        std::string const path = Put("nested.bin", NestedTableBytes(c.depth));
        ResourceTestSupport::LogRecorder log;
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        AIVariable value;
        EXPECT_EQ(value.Load(file), c.loads);
        EXPECT_EQ(file.HasError(), !c.loads);
        if (c.loads) {
            EXPECT_EQ(CountNesting(value), c.depth);
            EXPECT_EQ(file.GetOffset(), file.GetLength());
        } else {
            EXPECT_TRUE(ResourceTestSupport::LogRecorder::Warned("nests tables deeper than 128 levels"));
            EXPECT_TRUE(ResourceTestSupport::LogRecorder::Warned(path));
        }
    }
}

class AIModelNestingTest : public AIModelTest
{
};

TEST_F(AIModelNestingTest, AModelWhoseVariableNestsTooDeeplyFailsToLoad)
{
    for (uint32_t depth : {uint32_t(3), uint32_t(20000)}) {
        SCOPED_TRACE(depth);
        // One table variable whose one element holds the nested value.
        ModelWriter model;
        model.U32(0).U32(1).Begin().Str("tDeep").U32(AIVariable::eTypeTable).Str("").U32(1);
        model.Begin().Raw(NestedTableBytes(depth)).End();
        model.U8(0).U8(0).Str("").End().U32(0).U32(0).Str("").U32(0);
        Put("Resources/AIModels/Deep.aim", model.File(10));

        ResourceTestSupport::LogRecorder log;
        AIModel *loaded = GetModel("Deep");
        if (depth <= AIVariable::kMaxTableDepth) {
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(CountNesting(loaded->GetVariable("tDeep")->GetInitialValue()), depth + 1);
            loaded->Release();
        } else {
            EXPECT_EQ(loaded, nullptr);
            EXPECT_TRUE(ResourceTestSupport::LogRecorder::Warned("nests tables deeper than"));
            EXPECT_TRUE(ResourceTestSupport::LogRecorder::Warned("is damaged"));
        }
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
