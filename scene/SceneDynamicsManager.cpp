#include "scene/SceneDynamicsManager.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/controllers/DYNController.h"
#include "scene/Scene.h"

#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::EngineCore {

uint32_t SceneDynamicsManager::iInitCount = 0;
bool SceneDynamicsManager::bLibraryOpen = false;
dxWorld *SceneDynamicsManager::pODECurrentWorld = nullptr;
dxSpace *SceneDynamicsManager::pODECurrentSpace = nullptr;
dxJointGroup *SceneDynamicsManager::pODECurrentJointGroup = nullptr;

namespace {

// Every block the library takes is counted by the engine's memory counters.
// The size lives in a prefix in front of the block; the prefix is as wide as
// the strictest fundamental alignment, so the library's doubles stay aligned.
// The library cannot live with a failed allocation (it writes through the
// null pointer), so a block the engine's allocator refuses is taken from the
// C heap uncounted, and the prefix says so.
constexpr size_t kSceneDynamicsAllocPrefix = alignof(std::max_align_t);
constexpr size_t kSceneDynamicsUncounted = size_t(1) << (sizeof(size_t) * 8 - 1);

void *SceneDynamicsAlloc(dsizeint size)
{
    if (size == 0)
        return nullptr;
    size_t stored = size;
    auto *block = static_cast<unsigned char *>(
        Memory::OptimizedMalloc(size + kSceneDynamicsAllocPrefix, 0, nullptr, 0));
    if (block == nullptr) {
        block = static_cast<unsigned char *>(malloc(size + kSceneDynamicsAllocPrefix));
        stored |= kSceneDynamicsUncounted;
    }
    if (block == nullptr)
        return nullptr;
    memcpy(block, &stored, sizeof(stored));
    return block + kSceneDynamicsAllocPrefix;
}

void SceneDynamicsFree(void *pointer, dsizeint)
{
    if (pointer == nullptr)
        return;
    auto *block = static_cast<unsigned char *>(pointer) - kSceneDynamicsAllocPrefix;
    size_t stored = 0;
    memcpy(&stored, block, sizeof(stored));
    if ((stored & kSceneDynamicsUncounted) != 0)
        free(block);
    else
        Memory::OptimizedFree(block, stored + kSceneDynamicsAllocPrefix);
}

void *SceneDynamicsRealloc(void *pointer, dsizeint oldSize, dsizeint newSize)
{
    void *resized = SceneDynamicsAlloc(newSize);
    if (resized != nullptr && pointer != nullptr)
        memcpy(resized, pointer, oldSize < newSize ? oldSize : newSize);
    if (resized != nullptr || newSize == 0)
        SceneDynamicsFree(pointer, oldSize);
    return resized;
}

void SceneDynamicsInstallAllocHandlers()
{
    dSetAllocHandler(SceneDynamicsAlloc);
    dSetReallocHandler(SceneDynamicsRealloc);
    dSetFreeHandler(SceneDynamicsFree);
}

// The library's warnings go to the engine's log rather than to standard
// error. Its errors and debug reports end the process and keep their own
// handlers.
void SceneDynamicsLogMessage(int number, char const *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    Log::WarningF(LogCategory::kDebug, "ODE message %d: %s", number, text);
}

} // namespace

// ---------------------------------------------------------------------------
// Library

void SceneDynamicsManager::Init()
{
    if (!bLibraryOpen) {
        // Installed before the library allocates anything, so that every block
        // it frees later was made by the same handlers.
        SceneDynamicsInstallAllocHandlers();
        dSetMessageHandler(SceneDynamicsLogMessage);
        bLibraryOpen = dInitODE2(0) != 0;
        // The first geom the library makes allocates a lasting block of its
        // own; make it now, so that scenes leave the counters as they found them.
        if (bLibraryOpen) {
            if (dSpaceID space = dHashSpaceCreate(nullptr)) {
                dCreateRay(space, 0.0);
                dSpaceDestroy(space);
            }
        }
    }
    ++iInitCount;
}

void SceneDynamicsManager::Shutdown()
{
    if (iInitCount == 0)
        return;
    if (--iInitCount == 0 && bLibraryOpen) {
        dCloseODE();
        bLibraryOpen = false;
    }
}

void SceneDynamicsManager::PrintODEConfiguration()
{
    Log::Message(LogCategory::kDebug, "ODE Configuration :");
    char const *text = dGetConfiguration();
    while (text != nullptr && *text != '\0') {
        while (*text == ' ')
            ++text;
        char const *end = text;
        while (*end != '\0' && *end != ' ')
            ++end;
        if (end > text)
            Log::MessageF(LogCategory::kDebug, "%.*s", int(end - text), text);
        text = end;
    }
}

// ---------------------------------------------------------------------------
// Life

SceneDynamicsManager::SceneDynamicsManager(Scene *scene) : pScene(scene)
{
    // A scene made without the kernel still gets a working library.
    if (!bLibraryOpen) {
        Init();
        bOwnsLibraryInit = true;
    }
    SceneDynamicsInstallAllocHandlers();
    Clear();
}

SceneDynamicsManager::~SceneDynamicsManager()
{
    EmptyControllerLists(true);
    ODEClearSceneStaticGeom();
    DestroyODEObjects();
    if (bOwnsLibraryInit)
        Shutdown();
}

void SceneDynamicsManager::DestroyODEObjects()
{
    if (pRay != nullptr) {
        dGeomDestroy(pRay);
        pRay = nullptr;
    }
    if (pContactGroup != nullptr) {
        dJointGroupDestroy(pContactGroup);
        pContactGroup = nullptr;
    }
    if (pSpace != nullptr) {
        // The space destroys the geoms it still holds.
        dSpaceDestroy(pSpace);
        pSpace = nullptr;
    }
    if (pWorld != nullptr) {
        dWorldDestroy(pWorld);
        pWorld = nullptr;
    }
}

void SceneDynamicsManager::CreateODEObjects()
{
    pWorld = dWorldCreate();
    if (pWorld != nullptr) {
        dWorldSetContactSurfaceLayer(pWorld, 0.001);
        dWorldSetGravity(pWorld, 0.0, -9.81, 0.0);
        dWorldSetAutoDisableLinearThreshold(pWorld, 0.01);
        dWorldSetAutoDisableAngularThreshold(pWorld, 0.01);
        dWorldSetAutoDisableTime(pWorld, 0.1);
        dWorldSetAutoDisableSteps(pWorld, 0);
    }
    pSpace = dHashSpaceCreate(nullptr);
    pContactGroup = dJointGroupCreate(0);
    // The ray for casts is tested against geoms one at a time and stays out
    // of the space: in it, the space's pass hands it to the contact callback
    // with whatever body lies at the origin, where it is parked between casts.
    if (pSpace != nullptr)
        pRay = dCreateRay(nullptr, 0.0);
}

void SceneDynamicsManager::EmptyControllerLists(bool freeMemory)
{
    aSteppedControllers.RemoveAll(freeMemory, true);
    aNewBodyControllers.RemoveAll(freeMemory, true);
    aNewJointControllers.RemoveAll(freeMemory, true);
}

void SceneDynamicsManager::Clear()
{
    EmptyControllerLists(false);
    ODEClearSceneStaticGeom();
    DestroyODEObjects();
    CreateODEObjects();
}

void SceneDynamicsManager::Reinit()
{
    EmptyControllerLists(false);
    ODERebuildSceneStaticGeom();
    iIterationsPerStep = kDefaultIterationsPerStep;
    fAccumulatedTime = 0.0f;
    fFixedTimeStep = kDefaultFixedTimeStep;
    vGlobalGravity.Set(0.0f, -9.81f, 0.0f);
    if (pWorld != nullptr)
        dWorldSetGravity(pWorld, 0.0, double(-9.81f), 0.0);
}

void SceneDynamicsManager::ForgetObject(Object const *object)
{
    if (pScene == nullptr || object == nullptr)
        return;
    Scene::ObjectCache const &objects = pScene->GetFastAccessCache(Scene::kCacheDynamics);
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (DYNController *controller = (*objects.GetAt(i))->GetDYNController())
            controller->ForgetObject(object);
}

void SceneDynamicsManager::SetIterationsPerStep(uint32_t n)
{
    iIterationsPerStep = n < 1 ? 1 : (n > 100 ? 100 : n);
}

void SceneDynamicsManager::SetFixedTimeStep(float step)
{
    if (!std::isfinite(step)) {
        Log::WarningF(LogCategory::kDebug, "Dynamics time step %g refused: it is not a finite number",
                      double(step));
        return;
    }
    fFixedTimeStep = step;
}

void SceneDynamicsManager::SetGlobalGravity(Vector3 const &gravity)
{
    if (!IsFinite(gravity)) {
        Log::WarningF(LogCategory::kDebug, "Dynamics gravity (%g, %g, %g) refused: it is not a finite vector",
                      double(gravity.x), double(gravity.y), double(gravity.z));
        return;
    }
    if (gravity.x == vGlobalGravity.x && gravity.y == vGlobalGravity.y && gravity.z == vGlobalGravity.z)
        return;
    vGlobalGravity = gravity;
    if (pWorld != nullptr)
        dWorldSetGravity(pWorld, gravity.x, gravity.y, gravity.z);
}

bool SceneDynamicsManager::Load(File &file)
{
    unsigned char ignored = 0;
    file >> ignored;
    return true;
}

bool SceneDynamicsManager::Save(File &file)
{
    file << (unsigned char)1;
    return true;
}

// ---------------------------------------------------------------------------
// Frame

void SceneDynamicsManager::RunOneFrame(float dt)
{
    if (pWorld == nullptr || pSpace == nullptr || pContactGroup == nullptr || !(dt > 1e-5f) ||
        !(fFixedTimeStep > 1e-5f))
        return;
    pODECurrentWorld = pWorld;
    pODECurrentSpace = pSpace;
    pODECurrentJointGroup = pContactGroup;

    fAccumulatedTime += dt < 1e-5f ? 1e-5f : (dt > 1.0f ? 1.0f : dt);
    if (!UpdateObjectCaches())
        fAccumulatedTime = 0.0f;
    else if (fFixedTimeStep > fAccumulatedTime)
        UpdateObjectsOnSkipODE();
    else {
        UpdateObjectsBeforeODE(dt);
        float const step = fFixedTimeStep;
        while (step <= fAccumulatedTime) {
            UpdateObjectsJustBeforeODE(step);
            StopRunawayBodies();
            dSpaceCollide(pSpace, nullptr, ODENearCollisionCallback);
            dWorldSetQuickStepNumIterations(pWorld, int(iIterationsPerStep));
            dWorldQuickStep(pWorld, step);
            dJointGroupEmpty(pContactGroup);
            UpdateObjectsJustAfterODE(step);
            fAccumulatedTime -= step;
        }
        UpdateObjectsAfterODE(fAccumulatedTime / step);
    }

    pODECurrentWorld = nullptr;
    pODECurrentSpace = nullptr;
    pODECurrentJointGroup = nullptr;
}

bool SceneDynamicsManager::UpdateObjectCaches()
{
    EmptyControllerLists(false);
    if (pScene == nullptr)
        return false;
    Scene::ObjectCache const &objects = pScene->GetFastAccessCache(Scene::kCacheDynamics);
    uint32_t const count = objects.GetCount();
    if (count > 0) {
        // Room for the whole set at once; the lists keep their memory between
        // frames, so this grows them only the first time.
        aSteppedControllers.Reserve(count + 512);
        aNewBodyControllers.Reserve(count + 512);
        aNewJointControllers.Reserve(count + 512);
    }
    for (uint32_t i = 0; i < count; ++i) {
        DYNController *controller = (*objects.GetAt(i))->GetDYNController();
        if (controller == nullptr)
            continue;
        uint32_t const changes = controller->GetPendingChanges();
        bool const newBody = (changes & DYNController::kChangeNewBody) != 0;
        if (newBody)
            aNewBodyControllers.Add(controller);
        if (controller->HasNewlyCreatedJoint())
            aNewJointControllers.Add(controller);
        if (controller->UseDynamics() || controller->UseCollisions() || changes != 0 || newBody ||
            controller->HasNewlyCreatedJoint())
            aSteppedControllers.Add(controller);
    }
    return !aSteppedControllers.IsEmpty();
}

void SceneDynamicsManager::UpdateObjectsOnSkipODE()
{
    for (uint32_t i = 0; i < aSteppedControllers.GetCount(); ++i)
        aSteppedControllers[i]->CountSkippedFrame();
}

void SceneDynamicsManager::UpdateObjectsBeforeODE(float dt)
{
    for (uint32_t i = 0; i < aNewBodyControllers.GetCount(); ++i)
        aNewBodyControllers[i]->CreateODEBody(pWorld, pSpace);
    for (uint32_t i = 0; i < aNewJointControllers.GetCount(); ++i)
        aNewJointControllers[i]->CreateODEJoints(pWorld, pSpace);
    for (uint32_t i = 0; i < aSteppedControllers.GetCount(); ++i)
        aSteppedControllers[i]->UpdateBeforeODE(dt);
}

void SceneDynamicsManager::UpdateObjectsJustBeforeODE(float step)
{
    for (uint32_t i = 0; i < aSteppedControllers.GetCount(); ++i)
        aSteppedControllers[i]->StepBeforeODE(step);
}

// Every body of the scene, stepped this frame or not, is looked at: a body
// the library would stop the process on never reaches the collision pass.
void SceneDynamicsManager::StopRunawayBodies()
{
    Scene::ObjectCache const &objects = pScene->GetFastAccessCache(Scene::kCacheDynamics);
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (DYNController *controller = (*objects.GetAt(i))->GetDYNController())
            controller->StopBodyOutOfRange();
}

void SceneDynamicsManager::UpdateObjectsJustAfterODE(float step)
{
    for (uint32_t i = 0; i < aSteppedControllers.GetCount(); ++i)
        aSteppedControllers[i]->StepAfterODE(step);
}

void SceneDynamicsManager::UpdateObjectsAfterODE(float alpha)
{
    for (uint32_t i = 0; i < aSteppedControllers.GetCount(); ++i)
        aSteppedControllers[i]->UpdateAfterODE(alpha);
}

bool SceneDynamicsManager::IsUsableContact(dContactGeom const &contact)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(contact.pos[axis]) || !std::isfinite(contact.normal[axis]))
            return false;
    dReal const *n = contact.normal;
    return std::isfinite(contact.depth) && n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.5;
}

void SceneDynamicsManager::ODENearCollisionCallback(void *, dxGeom *o1, dxGeom *o2)
{
    dBodyID const b1 = dGeomGetBody(o1);
    dBodyID const b2 = dGeomGetBody(o2);
    if (b1 == b2)
        return;
    if (b1 != nullptr && b2 != nullptr && dAreConnectedExcluding(b1, b2, dJointTypeContact))
        return;
    auto *c1 = b1 != nullptr ? static_cast<DYNController *>(dBodyGetData(b1)) : nullptr;
    auto *c2 = b2 != nullptr ? static_cast<DYNController *>(dBodyGetData(b2)) : nullptr;
    float friction = 0.0f, softness = 0.0f, bounce = 0.0f, bounceThreshold = 0.0f;
    if (c1 != nullptr && c2 != nullptr) {
        if (c1->IsIdle() && c2->IsIdle())
            return;
        friction = c1->GetFriction() < c2->GetFriction() ? c1->GetFriction() : c2->GetFriction();
        softness = c1->GetSoftness() > c2->GetSoftness() ? c1->GetSoftness() : c2->GetSoftness();
        bounce = c1->GetBounce() > c2->GetBounce() ? c1->GetBounce() : c2->GetBounce();
        bounceThreshold = c1->GetBounceThreshold() < c2->GetBounceThreshold() ? c1->GetBounceThreshold()
                                                                              : c2->GetBounceThreshold();
    } else if (c1 != nullptr || c2 != nullptr) {
        DYNController const *only = c1 != nullptr ? c1 : c2;
        if (only->IsIdle())
            return;
        friction = only->GetFriction();
        softness = only->GetSoftness();
        bounce = only->GetBounce();
        bounceThreshold = only->GetBounceThreshold();
    }

    // The library takes surfaces with these signs and a restitution of at
    // most 1; records loaded from files were never clamped.
    friction = friction > 0.0f ? friction : 0.0f;
    softness = softness > 0.0f ? softness : 0.0f;
    bounce = bounce > 0.0f ? (bounce < 1.0f ? bounce : 1.0f) : 0.0f;
    bounceThreshold = bounceThreshold > 0.0f ? bounceThreshold : 0.0f;

    dContact contacts[kMaxContactsPerPair];
    int const n = dCollide(o1, o2, int(kMaxContactsPerPair), &contacts[0].geom, sizeof(dContact));
    auto *object1 = static_cast<Object *>(dGeomGetData(o1));
    auto *object2 = static_cast<Object *>(dGeomGetData(o2));
    for (int i = 0; i < n; ++i) {
        dContact &contact = contacts[i];
        // The library's own collision gives no depth for a sphere whose
        // centre lies on a triangle; its solver would stop the process on it.
        if (!IsUsableContact(contact.geom))
            continue;
        contact.surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1;
        contact.surface.mu = friction;
        contact.surface.mu2 = 0.0;
        contact.surface.bounce = bounce;
        contact.surface.bounce_vel = bounceThreshold;
        contact.surface.soft_cfm = softness;
        dJointID joint = dJointCreateContact(pODECurrentWorld, pODECurrentJointGroup, &contact);
        dJointAttach(joint, c1 != nullptr && c1->UseDynamics() ? b1 : nullptr,
                     c2 != nullptr && c2->UseDynamics() ? b2 : nullptr);
        Vector3 const position(float(contact.geom.pos[0]), float(contact.geom.pos[1]),
                               float(contact.geom.pos[2]));
        Vector3 const normal(float(contact.geom.normal[0]), float(contact.geom.normal[1]),
                             float(contact.geom.normal[2]));
        if (c1 != nullptr) {
            c1->AddCurrentContact({position, normal, object2});
            c1->ResetTimeSinceLastCollision();
        }
        if (c2 != nullptr) {
            c2->AddCurrentContact({position, -normal, object1});
            c2->ResetTimeSinceLastCollision();
        }
    }
}

} // namespace Tovarin::EngineCore
