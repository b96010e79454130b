/*
 * Makes and removes scene objects, taking them from a pool first and from the heap when the pool
 * gives none. The create calls end in one set-up step that adds the attributes and numbers the
 * object; copies are filled in after that. Removal must work out where an object came from, since
 * pool slots and heap memory are given back differently.
 */
#include "object/ObjectFactory.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/ObjectModel.h"

namespace Tovarin::EngineCore {

namespace {

constexpr char const *kObjectFactoryRule = "========================";

} // namespace

ObjectFactory::ObjectFactory(uint32_t poolSize) { oPool.Create(poolSize); }

ObjectFactory::~ObjectFactory()
{
    // Objects still in use are destroyed with the pool; releases made by
    // their destructors leave pool slots to it.
    bDestroying = true;
    oPool.Destroy();
}

Object *ObjectFactory::SetUpObject(Object *object, uint32_t kinds, uint32_t id)
{
    object->CreateAttributes(kinds, true);
    // Zero asks for no numbering, so the object keeps the ID it has.
    if (id != 0)
        RecursivelyAssignID(object, id);
    return object;
}

Object *ObjectFactory::CreateObject(uint32_t kinds, uint32_t id)
{
    Object *object = oPool.New();
    if (object == nullptr && Memory::New(object) == nullptr)
        return nullptr;
    return SetUpObject(object, kinds, id);
}

Object *ObjectFactory::CreateObjectInCurrentFactory(uint32_t kinds, uint32_t id)
{
    if (ObjectFactory *factory = Object::GetFactory())
        return factory->CreateObject(kinds, id);
    Object *object = nullptr;
    if (Memory::New(object) == nullptr)
        return nullptr;
    return SetUpObject(object, kinds, id);
}

Object *ObjectFactory::CreateObject(Object const *source, uint32_t id)
{
    if (source == nullptr)
        return nullptr;
    Object *object = CreateObject(source->GetType(), id);
    if (object != nullptr)
        object->Copy(*source, true);
    return object;
}

Object *ObjectFactory::CreateObject(ObjectModel *model, uint32_t id)
{
    // Starts without kinds because Copy takes them from the default object; with no model or no
    // default object, the caller gets a plain dummy.
    Object *object = CreateObject(Object::kTypeDummy, id);
    if (object != nullptr && model != nullptr && model->GetDefaultObject() != nullptr)
        object->Copy(*model->GetDefaultObject(), true);
    return object;
}

bool ObjectFactory::RemoveObject(Object *object)
{
    if (OwnsSlotOf(object)) {
        oPool.Delete(object);
        return true;
    }
    // Reached by heap objects, and during pool destruction by objects inside the block, which must
    // not be freed singly.
    if (!bDestroying || !oPool.IsInBlock(object))
        Memory::Delete(object);
    return true;
}

// Numbers depth first and returns the next free ID: from 10, a root with two children, the first
// having one child, gets 10, 11, 12, 13 and returns 14.
uint32_t ObjectFactory::RecursivelyAssignID(Object *object, uint32_t id)
{
    object->SetID(id++);
    for (uint32_t i = 0; i < object->GetChildCount(); ++i)
        id = RecursivelyAssignID(object->GetChildAt(i), id);
    return id;
}

void ObjectFactory::DumpContent() const
{
    Log::Message(LogCategory::kDebug, kObjectFactoryRule);
    Log::Message(LogCategory::kDebug, "Dumping Object Factory :");
    Log::Message(LogCategory::kDebug, kObjectFactoryRule);
    Log::MessageF(LogCategory::kDebug, "%d Objects :", int(oPool.GetCount()));
    // Walks the pool alone, so objects made on the heap are neither counted nor listed.
    for (Object const *object = oPool.GetFirst(); object != nullptr; object = oPool.GetNext(object))
        Log::MessageF(LogCategory::kDebug, "    -> '%s' (%d)", "", int(object->GetRefCount()));
    Log::Message(LogCategory::kDebug, kObjectFactoryRule);
}

} // namespace Tovarin::EngineCore
