#include "foundation/Array.h"
#include "script/AIVariable.h"
#include "scriptapi/ops/TableOps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace AIScriptAPI_TableEndsTests {

using namespace Tovarin::EngineCore;

namespace {

AIVariable Number(uint32_t n)
{
    AIVariable value;
    value.SetNumberValue(float(n));
    return value;
}

// A script table emptied with table.removeFirst (removeAt 0) moves no
// element, and one built with table.insertAt(t, 0, v) moves elements only
// while shorter than 64: 1 + 2 + ... + 63 = 2016, at any length.
TEST(ScriptTableEnds, FrontRemovalsAndInsertionsMoveNothingPastAShortTable)
{
    for (uint32_t n : {1000u, 20000u}) {
        SCOPED_TRACE(n);
        TableOps::Table table;
        for (uint32_t i = 0; i < n; ++i) {
            AIVariable value = Number(i);
            ASSERT_TRUE(TableOps::Add(table, value));
        }
        uint64_t before = ArrayWork::Get();
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(table.GetFirst().GetNumberValue(), float(i));
            ASSERT_TRUE(TableOps::RemoveAt(table, 0));
        }
        EXPECT_EQ(ArrayWork::Get() - before, 0u);
        EXPECT_FALSE(TableOps::RemoveAt(table, 0));

        before = ArrayWork::Get();
        for (uint32_t i = 0; i < n; ++i) {
            AIVariable value = Number(i);
            ASSERT_TRUE(TableOps::InsertAt(table, 0, value));
        }
        EXPECT_EQ(ArrayWork::Get() - before, 2016u);
        ASSERT_EQ(table.GetCount(), n);
        EXPECT_EQ(table.GetFirst().GetNumberValue(), float(n - 1));
        EXPECT_EQ(table.GetLast().GetNumberValue(), 0.0f);
        // The second element goes as cheaply as the first.
        before = ArrayWork::Get();
        ASSERT_TRUE(TableOps::RemoveAt(table, 1));
        EXPECT_EQ(ArrayWork::Get() - before, 1u);
        EXPECT_EQ(table[1].GetNumberValue(), float(n - 3));
    }
}

} // namespace

} // namespace AIScriptAPI_TableEndsTests
