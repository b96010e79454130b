#include "scene/Scene.h"

#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/SceneSectorManager.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// Contact states: found this frame for the first time, found again, or not
// found since the last event pass.
constexpr uint8_t kSensorContactNew = 3;
constexpr uint8_t kSensorContactFoundAgain = 2;
constexpr uint8_t kSensorContactLost = 1;

// A contact's key: each half an object's full ID with its sensor's ID
// below it, the object with the smaller ID in the high half. Full IDs keep
// objects whose IDs share their low bits apart.
uint128 SceneSensorsContactKey(uint32_t idA, uint8_t sensorA, uint32_t idB, uint8_t sensorB)
{
    uint64_t const a = (uint64_t(idA) << 8) | sensorA;
    uint64_t const b = (uint64_t(idB) << 8) | sensorB;
    return idA < idB ? uint128(b, a) : uint128(a, b);
}

uint32_t SceneSensorsKeyObjectID(uint64_t half) { return uint32_t(half >> 8); }
uint8_t SceneSensorsKeySensorID(uint64_t half) { return uint8_t(half & 0xFF); }

// The start and end of the shell an object's bounding sphere sweeps around
// the world origin.
float SceneSensorsShellStart(Object const *object)
{
    return object->GetBoundingSphereCenterDistToOrigin() - object->GetBoundingSphere().GetRadius();
}

float SceneSensorsShellEnd(Object const *object)
{
    return object->GetBoundingSphereCenterDistToOrigin() + object->GetBoundingSphere().GetRadius();
}

// Whether the sensors' categories and masks accept each other both ways.
bool SceneSensorsAccept(ObjectSensorAttributes const &a, uint32_t s, ObjectSensorAttributes const &b,
                        uint32_t t)
{
    return (a.GetSensorCollisionCategoryAt(s).GetBits() & b.GetSensorCollisionMaskAt(t).GetBits()) != 0 &&
           (a.GetSensorCollisionMaskAt(s).GetBits() & b.GetSensorCollisionCategoryAt(t).GetBits()) != 0;
}

bool SceneSensorsTakesPart(ObjectSensorAttributes const &sensors, uint32_t i)
{
    return sensors.IsSensorActiveAt(i) && sensors.GetSensorTypeAt(i) == kObjectSensorTypeCollision;
}

// A sphere sensor of one object against a box sensor of another: the
// sphere's centre is brought into the frame the box's scaled local box
// lives in (at the box owner's position, turned with it).
bool SceneSensorsSphereTouchesBox(Sphere const &sphere, Object const *boxOwner, Box const &scaledBox)
{
    Transform const &transform = boxOwner->GetTransform();
    Vector3 const centre =
        transform.GetRotation(Transform::kSpaceGlobal)
            .TransformVector(sphere.GetCenter() - transform.GetTranslation(Transform::kSpaceGlobal));
    return Sphere::IntersectBox(Sphere(centre, sphere.GetRadius()), scaledBox);
}

// A box sensor as an oriented box in world space: its centre carried by
// the owner's transform, half its size, the owner's global axes.
struct SceneSensorsOrientedBox
{
    float aHalf[3];
    float aCentre[3];
    float aAxes[9];

    SceneSensorsOrientedBox(Object const *owner, Box const &scaledBox)
    {
        Transform const &transform = owner->GetTransform();
        Vector3 centre = scaledBox.GetCenter();
        transform.LocalToGlobal(centre, true, true, false, true);
        Vector3 const half = scaledBox.GetSize() * 0.5f;
        Vector3 const axes[3] = {transform.GetXAxis(Transform::kSpaceGlobal),
                                 transform.GetYAxis(Transform::kSpaceGlobal),
                                 transform.GetZAxis(Transform::kSpaceGlobal)};
        for (int i = 0; i < 3; ++i) {
            aHalf[i] = half[i];
            aCentre[i] = centre[i];
            for (int j = 0; j < 3; ++j)
                aAxes[3 * i + j] = axes[i][j];
        }
    }
};

// Whether sensor s of a touches sensor t of b; shapes other than spheres
// and boxes touch nothing.
bool SceneSensorsTouch(Object const *a, ObjectSensorAttributes const &as, uint32_t s, Object const *b,
                       ObjectSensorAttributes const &bs, uint32_t t)
{
    ObjectSensorShapeType const shapeA = as.GetSensorShapeTypeAt(s);
    ObjectSensorShapeType const shapeB = bs.GetSensorShapeTypeAt(t);
    bool const sphereA = shapeA == kObjectSensorShapeTypeSphere;
    bool const sphereB = shapeB == kObjectSensorShapeTypeSphere;
    bool const boxA = shapeA == kObjectSensorShapeTypeBox;
    bool const boxB = shapeB == kObjectSensorShapeTypeBox;
    if (sphereA && sphereB)
        return as.GetSensorSphereAt(s).Intersect(bs.GetSensorSphereAt(t));
    if (sphereA && boxB)
        return SceneSensorsSphereTouchesBox(as.GetSensorSphereAt(s), b, bs.GetSensorLocalBoxScaledAt(t));
    if (boxA && sphereB)
        return SceneSensorsSphereTouchesBox(bs.GetSensorSphereAt(t), a, as.GetSensorLocalBoxScaledAt(s));
    if (boxA && boxB) {
        SceneSensorsOrientedBox const ba(a, as.GetSensorLocalBoxScaledAt(s));
        SceneSensorsOrientedBox const bb(b, bs.GetSensorLocalBoxScaledAt(t));
        return Math::TestOBBIntersection(ba.aHalf, ba.aCentre, ba.aAxes, bb.aHalf, bb.aCentre, bb.aAxes);
    }
    return false;
}

// Queues one sensor handler call for the instance's model on the target,
// unless the model has no such engine handler.
void SceneSensorsSend(MessageManager &messages, Object const *target, AIModel const *model,
                      char const *handler, uint8_t ownSensor, Object const *other, uint8_t otherSensor)
{
    AIHandler const *record = model->GetHandler(handler);
    if (record == nullptr || record->IsCustom())
        return;
    messages.PushMessageArgument(handler);
    messages.PushMessageArgument(float(ownSensor));
    messages.PushMessageArgument(other);
    messages.PushMessageArgument(float(otherSensor));
    messages.SendAIMessage(target, model->GetName().GetBuffer(), MessageManager::eAIMessageTypeObjectHandler);
}

// Tells each enabled AI instance of the target what became of its contact
// with the other object (null when that one is gone).
void SceneSensorsNotify(MessageManager &messages, Object const *target, uint8_t ownSensor,
                        Object const *other, uint8_t otherSensor, uint8_t state)
{
    AIController const *controller = target != nullptr ? target->GetAIController() : nullptr;
    if (controller == nullptr)
        return;
    for (uint32_t i = 0; i < controller->GetAIInstanceCount(); ++i) {
        AIInstance const *instance = controller->GetAIInstanceAt(i);
        AIModel const *model = instance->GetModel();
        if (!instance->IsEnabled() || model == nullptr)
            continue;
        if (state == kSensorContactNew) {
            SceneSensorsSend(messages, target, model, "onSensorCollisionBegin", ownSensor, other,
                             otherSensor);
            SceneSensorsSend(messages, target, model, "onSensorCollision", ownSensor, other, otherSensor);
        } else if (state == kSensorContactFoundAgain) {
            SceneSensorsSend(messages, target, model, "onSensorCollision", ownSensor, other, otherSensor);
        } else {
            SceneSensorsSend(messages, target, model, "onSensorCollisionEnd", ownSensor, other, otherSensor);
        }
    }
}

} // namespace

void Scene::UpdateSensors()
{
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    MessageManager *messages = game != nullptr ? game->GetMessageManager() : nullptr;
    if (messages == nullptr)
        return;
    DetectSensorContacts();
    SendSensorEvents(*messages);
}

void Scene::DetectSensorContacts()
{
    // A sweep over the distance from the origin: only objects whose shells
    // overlap are compared.
    uint32_t const count = aFrameSensorObjects.GetCount();
    if (count < 2)
        return;
    Object **objects = &aFrameSensorObjects[0];
    std::sort(objects, objects + count, [](Object const *a, Object const *b) {
        return SceneSensorsShellStart(a) < SceneSensorsShellStart(b);
    });
    for (uint32_t i = 0; i < count; ++i) {
        Object const *a = objects[i];
        float const end = SceneSensorsShellEnd(a);
        for (uint32_t j = i + 1; j < count && SceneSensorsShellStart(objects[j]) <= end; ++j) {
            Object const *b = objects[j];
            if (!a->HasAIController() && !b->HasAIController())
                continue;
            if (!pSectorManager->AreSectorsOverlapping(a->GetSector(), b->GetSector()) ||
                !a->GetBoundingBox().Intersect(b->GetBoundingBox()))
                continue;
            FindSensorContacts(a, b);
        }
    }
}

void Scene::FindSensorContacts(Object const *a, Object const *b)
{
    ObjectSensorAttributes const *as = a->GetSensorAttributes();
    ObjectSensorAttributes const *bs = b->GetSensorAttributes();
    if (as == nullptr || bs == nullptr)
        return;
    for (uint32_t s = 0; s < as->GetSensorCount(); ++s) {
        if (!SceneSensorsTakesPart(*as, s))
            continue;
        for (uint32_t t = 0; t < bs->GetSensorCount(); ++t) {
            if (!SceneSensorsTakesPart(*bs, t) || !SceneSensorsAccept(*as, s, *bs, t) ||
                !SceneSensorsTouch(a, *as, s, b, *bs, t))
                continue;
            uint128 const key =
                SceneSensorsContactKey(a->GetID(), as->GetSensorIDAt(s), b->GetID(), bs->GetSensorIDAt(t));
            if (uint8_t *state = hSensorContacts.Get(key)) {
                if (*state != kSensorContactNew)
                    *state = kSensorContactFoundAgain;
            } else {
                hSensorContacts.Add(key, kSensorContactNew);
            }
        }
    }
}

void Scene::SendSensorEvents(MessageManager &messages)
{
    uint32_t i = 0;
    while (i < hSensorContacts.GetCount()) {
        uint128 const key = *hSensorContacts.GetKeyAt(i);
        uint8_t const state = *hSensorContacts.GetAt(i);
        uint8_t const x = SceneSensorsKeySensorID(key.iHigh);
        uint8_t const y = SceneSensorsKeySensorID(key.iLow);
        Object const *objectX = GetObjectWithID(SceneSensorsKeyObjectID(key.iHigh));
        Object const *objectY = GetObjectWithID(SceneSensorsKeyObjectID(key.iLow));
        SceneSensorsNotify(messages, objectX, x, objectY, y, state);
        SceneSensorsNotify(messages, objectY, y, objectX, x, state);
        if (state == kSensorContactNew || state == kSensorContactFoundAgain) {
            *hSensorContacts.GetAt(i) = kSensorContactLost;
            ++i;
        } else {
            hSensorContacts.RemoveAt(i);
        }
    }
}

} // namespace Tovarin::EngineCore
