/*
 * Puts fakes into the plug-in's engine API table and keeps their data in one static scene, so a
 * test can set a field directly and read back what the plug-in wrote. FillSceneAPI has to run
 * first: it empties the scene, which leaves earlier handles and references dangling. Tests then
 * make records with NewObject and NewTable and pass them on through HandleOf, and the fakes turn
 * the handles back with ObjectOf and TableOf. Each fake returns the number of results it wrote to
 * r.
 */
#pragma once

// Script objects and tables for the plug-in's tests: the engine API object's
// object, dynamics, table and hash table functions over a small store of
// fake objects (transform, velocities, AI variables, the "Player" state and
// children) and tables. Handles are the addresses of the store's records.
// Every getter and setter of a transform or velocity must name the global
// space; any other space is a test failure.

#include "plugin/Kessum.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace FakeSceneSupport {

// A script value the store keeps: texts are copied.
struct Value
{
    KVRX::AIVariable v;
    std::string text;
    Value() = default;
    explicit Value(KVRX::AIVariable const &value) : v(value)
    {
        // A string variable with a null pointer is stored as an empty text.
        if (value.IsString())
            text = value.GetStringValue() != nullptr ? value.GetStringValue() : "";
    }
    // Texts are rebuilt from the copy, not from v, whose characters may belong to a caller that
    // has since changed or freed them.
    KVRX::AIVariable Get() const { return v.IsString() ? KVRX::AIVariable(text.c_str()) : v; }
};

struct FakeObject
{
    float translation[3] = {};
    float rotation[3] = {};
    float linear[3] = {};
    float angular[3] = {};
    std::map<std::string, Value> variables; // "Model.Variable"
    std::string state;                      // the state of the "Player" model
    // Not owned: the children are records of the scene like their parent.
    std::vector<FakeObject *> children;
    // Shows a write even when it leaves the values as they were. Tests that assign the arrays
    // directly do not raise it.
    int sets = 0; // transform and velocity setter calls
};

struct FakeTable
{
    std::vector<Value> items;
    // One record type serves both kinds of table: the table functions use items, the hash table
    // functions use hash.
    std::map<std::string, Value> hash;
};

struct FakeScene
{
    // A deque does not move its elements when it grows at the end, so the addresses used as
    // handles stay valid; a vector would move them.
    std::deque<FakeObject> objects;
    std::deque<FakeTable> tables;
};

inline FakeScene &Scene()
{
    static FakeScene scene;
    return scene;
}

inline FakeObject *ObjectOf(KVRX::AIVariable const &v)
{
    // The cast checks nothing: a table's handle must not be passed here, nor an object's to
    // TableOf.
    return static_cast<FakeObject *>(v.GetHandleValue());
}
inline FakeTable *TableOf(KVRX::AIVariable const &v) { return static_cast<FakeTable *>(v.GetHandleValue()); }
inline KVRX::AIVariable HandleOf(void *record)
{
    KVRX::AIVariable v;
    v.SetHandleValue(record);
    return v;
}

inline FakeObject &NewObject()
{
    // The reference stays good while more objects are added, until the next FillSceneAPI.
    Scene().objects.emplace_back();
    return Scene().objects.back();
}
inline FakeTable &NewTable()
{
    Scene().tables.emplace_back();
    return Scene().tables.back();
}

inline int WriteThree(KVRX::AIVariable *r, float const (&values)[3])
{
    for (int i = 0; i < 3; ++i)
        r[i] = KVRX::AIVariable(values[i]);
    return 3;
}

// Getter (object, space) -> x, y, z.
template <float (FakeObject::*Member)[3]> int GetThree(int n, KVRX::AIVariable const *a, KVRX::AIVariable *r)
{
    // Both arguments must be present before a[1] is read; with fewer, or a null handle, there are
    // no results.
    FakeObject *object = n > 1 ? ObjectOf(a[0]) : nullptr;
    if (object == nullptr)
        return 0;
    // Space 0 is the global one. A wrong space fails the test, but the call still goes on.
    EXPECT_EQ(int(a[1]), 0) << "a getter in another space than the global one";
    return WriteThree(r, object->*Member);
}

// Setter (object, x, y, z, space).
template <float (FakeObject::*Member)[3]> int SetThree(int n, KVRX::AIVariable const *a, KVRX::AIVariable *)
{
    FakeObject *object = n > 4 ? ObjectOf(a[0]) : nullptr;
    if (object == nullptr)
        return 0;
    EXPECT_EQ(int(a[4]), 0) << "a setter in another space than the global one";
    for (int i = 0; i < 3; ++i)
        (object->*Member)[i] = a[1 + i].GetNumberValue();
    // Counted once a call, not once a component: setting translation, rotation and both velocities
    // adds 4.
    ++object->sets;
    return 0;
}

inline void FillSceneAPI()
{
    // Drops what an earlier test left behind.
    Scene() = FakeScene();
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    api->object_getTranslation = &GetThree<&FakeObject::translation>;
    api->object_getRotation = &GetThree<&FakeObject::rotation>;
    api->dynamics_getLinearVelocity = &GetThree<&FakeObject::linear>;
    api->dynamics_getAngularVelocity = &GetThree<&FakeObject::angular>;
    api->object_setTranslation = &SetThree<&FakeObject::translation>;
    api->object_setRotation = &SetThree<&FakeObject::rotation>;
    api->dynamics_setLinearVelocity = &SetThree<&FakeObject::linear>;
    api->dynamics_setAngularVelocity = &SetThree<&FakeObject::angular>;
    api->object_getChildCount = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeObject *object = ObjectOf(a[0]);
        // A null object still gives one result, a count of 0, unlike the getters of a transform.
        r[0] = KVRX::AIVariable(object != nullptr ? int(object->children.size()) : 0);
        return 1;
    };
    api->object_getChildAt = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeObject *object = ObjectOf(a[0]);
        int const i = int(a[1]);
        // A bad index returns no results and leaves r as it was.
        if (object == nullptr || i < 0 || i >= int(object->children.size()))
            return 0;
        r[0] = HandleOf(object->children[size_t(i)]);
        return 1;
    };
    api->object_getAIVariable = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeObject *object = ObjectOf(a[0]);
        if (object == nullptr)
            return 0;
        // The key joins model and variable, as in "Player.nAimDirectionX"; the test's own entries
        // must be spelt the same way.
        auto const found =
            object->variables.find(std::string(a[1].GetStringValue()) + "." + a[2].GetStringValue());
        // An unset variable is one nil result, whereas a null object gives no result at all.
        r[0] = found != object->variables.end() ? found->second.Get() : KVRX::AIVariable();
        return 1;
    };
    api->object_setAIVariable = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        FakeObject *object = ObjectOf(a[0]);
        if (object != nullptr)
            object->variables[std::string(a[1].GetStringValue()) + "." + a[2].GetStringValue()] = Value(a[3]);
        return 0;
    };
    api->object_isEqualTo = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        // Equal means the same record, so two null handles are equal as well.
        r[0] = KVRX::AIVariable(ObjectOf(a[0]) == ObjectOf(a[1]));
        return 1;
    };
    api->object_getAIState = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeObject *object = ObjectOf(a[0]);
        if (object == nullptr || std::string(a[1].GetStringValue()) != "Player")
            return 0;
        // The pool copy keeps the returned text apart from object->state, which a test may change
        // later.
        r[0] = KVRX::AIVariable(KVRX::AIVariable::GetStringPoolBufferAndCopy(object->state.c_str()));
        return 1;
    };
    api->table_newInstance = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        // The new table belongs to the scene, so nobody has to free it.
        r[0] = HandleOf(&NewTable());
        return 1;
    };
    api->table_getSize = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeTable *table = TableOf(a[0]);
        r[0] = KVRX::AIVariable(table != nullptr ? int(table->items.size()) : 0);
        return 1;
    };
    api->table_getAt = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *r) {
        FakeTable *table = TableOf(a[0]);
        int const i = int(a[1]);
        if (table == nullptr || i < 0 || i >= int(table->items.size()))
            return 0;
        r[0] = table->items[size_t(i)].Get();
        return 1;
    };
    api->table_add = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        if (FakeTable *table = TableOf(a[0]))
            table->items.emplace_back(a[1]);
        return 0;
    };
    api->hashtable_newInstance = [](int, KVRX::AIVariable const *, KVRX::AIVariable *r) {
        r[0] = HandleOf(&NewTable());
        return 1;
    };
    api->hashtable_add = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
        // Adding a key that exists replaces its value; a null table is ignored.
        if (FakeTable *table = TableOf(a[0]))
            table->hash[a[1].GetStringValue()] = Value(a[2]);
        return 0;
    };
}

// A table of these numbers.
inline KVRX::AIVariable NumberTable(std::vector<float> const &numbers)
{
    FakeTable &table = NewTable();
    for (float n : numbers)
        table.items.emplace_back(KVRX::AIVariable(n));
    return HandleOf(&table);
}

// The numbers of a table the plug-in made.
inline std::vector<float> Numbers(KVRX::AIVariable const &handle)
{
    std::vector<float> numbers;
    // A null handle gives an empty list, the same as an empty table.
    if (FakeTable *table = TableOf(handle))
        for (Value const &item : table->items)
            numbers.push_back(item.v.GetNumberValue());
    return numbers;
}

} // namespace FakeSceneSupport
