/*
 * Keeps an object's static geometries in the scene's dynamics manager in step with the object.
 * They are created when the object enters a scene, removed before it leaves, and moved when it
 * updates. An empty ID list is read as having no geometries yet. Two flags decide whether they
 * take part, with always-disabled the stronger, and switching goes through EnableSceneStaticGeoms.
 */
#include "object/attributes/ObjectColliderAttributes.h"

#include "files/File.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"

namespace Tovarin::EngineCore {

ObjectColliderAttributes::~ObjectColliderAttributes()
{
    if (SceneDynamicsManager *manager = GetSceneDynamicsManager();
        manager != nullptr && !aStaticGeomIDs.IsEmpty())
        manager->RemoveObjectStaticGeom(GetObjectA());
    aStaticGeomIDs.RemoveAll(true, true);
}

SceneDynamicsManager *ObjectColliderAttributes::GetSceneDynamicsManager() const
{
    // Null when there is no owner or the owner is in no scene. Callers take that as nothing to do,
    // and a non-null result also proves that the owner exists.
    Object *owner = GetObjectA();
    Scene *scene = owner != nullptr ? owner->GetScene() : nullptr;
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

bool ObjectColliderAttributes::Load(File &file, unsigned char version)
{
    if (!file.BeginReadSection())
        return false;
    // Records before version 43 hold no flags: they read as none.
    iFlags = 0;
    if (version >= 43)
        file >> iFlags;
    file.EndReadSection();
    return true;
}

bool ObjectColliderAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    file << iFlags;
    return file.EndWriteSection();
}

bool ObjectColliderAttributes::Copy(Object const *source)
{
    ObjectColliderAttributes const *other = source != nullptr ? source->GetColliderAttributes() : nullptr;
    if (other != nullptr) {
        // Goes through the setters instead of copying iFlags, so that geometries already in the
        // scene are switched too. The IDs and iState stay behind because they describe the
        // source's own geometries.
        SetDisableWhenObjectInactive(other->GetDisableWhenObjectInactive());
        SetAlwaysDisabled(other->GetAlwaysDisabled());
    }
    return true;
}

void ObjectColliderAttributes::SetDisableWhenObjectInactive(bool on)
{
    if (on == GetDisableWhenObjectInactive())
        return;
    iFlags = on ? (iFlags | kFlagDisableWhenObjectInactive) : (iFlags & ~kFlagDisableWhenObjectInactive);
    // Always-disabled wins, then activity counts if the flag is on, otherwise the geometries are
    // on. Clearing the flag on an inactive object therefore enables them again.
    if (GetAlwaysDisabled())
        EnableSceneStaticGeoms(false);
    else if (on && GetObjectA() != nullptr)
        EnableSceneStaticGeoms(GetObjectA()->IsActive());
    else
        EnableSceneStaticGeoms(true);
}

void ObjectColliderAttributes::SetAlwaysDisabled(bool on)
{
    if (on == GetAlwaysDisabled())
        return;
    if (on) {
        iFlags |= kFlagAlwaysDisabled;
        EnableSceneStaticGeoms(false);
        return;
    }
    iFlags &= ~kFlagAlwaysDisabled;
    // For an inactive owner with the other flag set this is !true || false, so the geometries stay
    // off.
    if (GetObjectA() != nullptr)
        EnableSceneStaticGeoms(!GetDisableWhenObjectInactive() || GetObjectA()->IsActive());
}

void ObjectColliderAttributes::EnableSceneStaticGeoms(bool enable)
{
    SceneDynamicsManager *manager = GetSceneDynamicsManager();
    // One state bit stands for the whole ID list, so a request that matches it needs no calls to
    // the manager.
    if (manager == nullptr || enable == IsEnabled())
        return;
    for (uint32_t i = 0; i < aStaticGeomIDs.GetCount(); ++i)
        manager->EnableStaticGeom(aStaticGeomIDs[i], enable);
    iState = enable ? (iState | kStateEnabled) : (iState & ~kStateEnabled);
}

void ObjectColliderAttributes::UpdateSceneStaticGeomData()
{
    Object *owner = GetObjectA();
    SceneDynamicsManager *manager = GetSceneDynamicsManager();
    if (manager == nullptr || !owner->IsKindOf(Object::kTypeCollider))
        return;
    // The extra reference keeps the owner alive from the removal of its geometries until the new
    // ones are made.
    owner->AddRef();
    manager->RemoveObjectStaticGeom(owner);
    manager->CreateObjectStaticGeom(owner);
    owner->Release();
}

void ObjectColliderAttributes::OnObjectChanged()
{
    // Creates only when no IDs are held, so repeated change notices add no second set.
    if (SceneDynamicsManager *manager = GetSceneDynamicsManager();
        manager != nullptr && aStaticGeomIDs.IsEmpty())
        manager->CreateObjectStaticGeom(GetObjectA());
}

void ObjectColliderAttributes::OnObjectSceneWillChange()
{
    // Has to run before the scene changes, since the manager is reached through the owner's
    // current scene.
    if (SceneDynamicsManager *manager = GetSceneDynamicsManager();
        manager != nullptr && !aStaticGeomIDs.IsEmpty())
        manager->RemoveObjectStaticGeom(GetObjectA());
}

void ObjectColliderAttributes::OnObjectSceneChanged()
{
    if (SceneDynamicsManager *manager = GetSceneDynamicsManager())
        manager->CreateObjectStaticGeom(GetObjectA());
}

void ObjectColliderAttributes::OnObjectUpdate()
{
    if (SceneDynamicsManager *manager = GetSceneDynamicsManager())
        for (uint32_t i = 0; i < aStaticGeomIDs.GetCount(); ++i)
            manager->UpdateStaticGeomTransform(aStaticGeomIDs[i]);
}

void ObjectColliderAttributes::OnObjectActivate()
{
    // Becoming active must not override always-disabled, hence the flag is passed on instead of
    // plain true.
    if (GetDisableWhenObjectInactive())
        EnableSceneStaticGeoms(!GetAlwaysDisabled());
}

void ObjectColliderAttributes::OnObjectDeactivate()
{
    if (GetDisableWhenObjectInactive())
        EnableSceneStaticGeoms(false);
}

} // namespace Tovarin::EngineCore
