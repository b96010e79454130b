#pragma once

// Script values nested one level at a time, to walk on a small stack
// (tests/SmallStack.h).

#include "script/AIVariable.h"

#include <cstdint>

namespace ScriptValueNesting {

using Tovarin::EngineCore::AIVariable;
using Tovarin::EngineCore::String;

// How each level holds the next.
enum class Shape
{
    kTables,     // a table whose first element is the next
    kHashTables, // a hash table whose key "k" holds the next
    kMixed,      // tables and hash tables by turns, the outermost a table
};

inline char const *ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::kTables:
        return "tables";
    case Shape::kHashTables:
        return "hash tables";
    default:
        return "tables and hash tables by turns";
    }
}

inline bool LevelIsTable(Shape shape, uint32_t level)
{
    return shape == Shape::kTables || (shape == Shape::kMixed && level % 2 == 0);
}

// The value that level `level` holds the next one in, or null when `value`
// is no container of the expected kind or holds nothing there.
inline AIVariable *Inner(AIVariable &value, Shape shape, uint32_t level)
{
    if (LevelIsTable(shape, level)) {
        AIVariable::Table *table = value.GetTableValue();
        return table != nullptr && table->GetCount() > 0 ? &(*table)[0] : nullptr;
    }
    AIVariable::HashTable *table = value.GetHashTableValue();
    return table != nullptr ? table->Get(String("k")) : nullptr;
}

inline AIVariable const *Inner(AIVariable const &value, Shape shape, uint32_t level)
{
    return Inner(const_cast<AIVariable &>(value), shape, level);
}

// `depth` containers, each holding the next, with a second element (the
// number of its level) beside it; the innermost holds the text "bottom".
inline void Build(AIVariable &root, Shape shape, uint32_t depth)
{
    AIVariable *level = &root;
    AIVariable number;
    for (uint32_t i = 0; i < depth; ++i) {
        number.SetNumberValue(float(i));
        AIVariable *next = nullptr;
        if (LevelIsTable(shape, i)) {
            level->SetType(AIVariable::eTypeTable);
            AIVariable::Table *table = level->GetTableValue();
            table->AddEmpty(1, true);
            table->Add(number);
            next = &(*table)[0];
        } else {
            level->SetType(AIVariable::eTypeHashTable);
            AIVariable::HashTable *table = level->GetHashTableValue();
            table->AddEmpty(String("k"));
            table->Add(String("n"), number);
            next = table->Get(String("k"));
        }
        level = next;
    }
    level->SetStringValue(String("bottom"));
}

// The number of levels down to the text "bottom", each checked for its
// number beside; 0 when the value is not such a chain.
inline uint32_t Depth(AIVariable const &root, Shape shape)
{
    AIVariable const *level = &root;
    for (uint32_t i = 0;; ++i) {
        if (String const *text = level->GetStringValue())
            return *text == String("bottom") ? i : 0;
        AIVariable const *beside = nullptr;
        if (LevelIsTable(shape, i)) {
            AIVariable::Table const *table = level->GetTableValue();
            beside = table != nullptr && table->GetCount() == 2 ? &(*table)[1] : nullptr;
        } else {
            AIVariable::HashTable const *table = level->GetHashTableValue();
            beside = table != nullptr && table->GetCount() == 2 ? table->Get(String("n")) : nullptr;
        }
        if (beside == nullptr || !beside->IsNumber() || beside->GetNumberValue() != float(i))
            return 0;
        level = Inner(*level, shape, i);
        if (level == nullptr)
            return 0;
    }
}

// The innermost value of a chain of `depth` levels.
inline AIVariable *Bottom(AIVariable &root, Shape shape, uint32_t depth)
{
    AIVariable *level = &root;
    for (uint32_t i = 0; level != nullptr && i < depth; ++i)
        level = Inner(*level, shape, i);
    return level;
}

} // namespace ScriptValueNesting
