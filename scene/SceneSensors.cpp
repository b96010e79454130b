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
#include <cmath>
#include <utility>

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

// The objects' bounding boxes on a uniform grid, for finding the pairs whose
// boxes meet without comparing every pair. A box is entered in every cell it
// covers; a pair sharing several cells is given once, in the cell at the
// larger of the two boxes' lowest cells on each axis. Boxes that are not
// finite, are turned inside out or cover too many cells are compared with
// every other object instead, so that no pair whose boxes meet is missed.
// The scene keeps one from frame to frame, so that its arrays keep their
// memory.
class SceneSensorsGrid
{
public:
    // An object with the shell it sweeps, for the sweep's order.
    struct Shell
    {
        float fStart;
        float fEnd;
        Object *pObject;
    };
    Array<Shell> aShells;

    // Cells are twice as wide as the objects' boxes are on average; a box
    // spanning more than this many cells on an axis goes to the list of
    // large ones.
    static constexpr int32_t kMaxCellsPerAxis = 4;
    // Cell coordinates stay within 21 bits each, for the packed cell key.
    static constexpr double kCellLimit = 1048575.0;
    // The entries are ordered by their cells a digit of this many bits at
    // a time.
    static constexpr uint32_t kSortDigitBits = 11;
    static constexpr uint32_t kSortDigits = 1u << kSortDigitBits;

    // False when memory runs out.
    bool Build(Object *const *objects, uint32_t count)
    {
        iCount = count;
        aRanges.RemoveAll(false, false);
        aEntries.RemoveAll(false, false);
        aLarge.RemoveAll(false, false);
        aCounted.RemoveAll(false, false);
        if (!aRanges.Reserve(count))
            return false;
        double sides = 0.0;
        uint32_t measured = 0;
        for (uint32_t i = 0; i < count; ++i) {
            Box const &box = objects[i]->GetBoundingBox();
            if (!IsOrdinary(box))
                continue;
            Vector3 const size = box.GetMax() - box.GetMin();
            sides += double(std::max(size.x, std::max(size.y, size.z)));
            ++measured;
        }
        double const mean = measured > 0 ? sides / double(measured) : 0.0;
        dCell = std::isfinite(mean) && mean > 1e-6 ? 2.0 * mean : 1.0;
        int32_t low[3] = {0, 0, 0};
        int32_t high[3] = {-1, -1, -1};
        for (uint32_t i = 0; i < count; ++i) {
            CellRange range;
            Box const &box = objects[i]->GetBoundingBox();
            range.bLarge = !IsOrdinary(box);
            for (int axis = 0; axis < 3 && !range.bLarge; ++axis) {
                range.aLow[axis] = CellOf(box.GetMin()[axis]);
                range.aHigh[axis] = CellOf(box.GetMax()[axis]);
                range.bLarge = range.aHigh[axis] - range.aLow[axis] >= kMaxCellsPerAxis;
            }
            aRanges.Add(range);
            if (range.bLarge) {
                if (aLarge.Add(i) == Array<uint32_t>::kInvalidIndex)
                    return false;
                continue;
            }
            for (int axis = 0; axis < 3; ++axis) {
                bool const first = aEntries.IsEmpty();
                low[axis] = first ? range.aLow[axis] : std::min(low[axis], range.aLow[axis]);
                high[axis] = first ? range.aHigh[axis] : std::max(high[axis], range.aHigh[axis]);
            }
            for (int32_t x = range.aLow[0]; x <= range.aHigh[0]; ++x)
                for (int32_t y = range.aLow[1]; y <= range.aHigh[1]; ++y)
                    for (int32_t z = range.aLow[2]; z <= range.aHigh[2]; ++z)
                        if (aEntries.Add(Entry{Key(x, y, z), i}) == Array<Entry>::kInvalidIndex)
                            return false;
        }
        pSorted = aEntries.GetData();
        if (aEntries.GetCount() > 0 && !SortByCells(low, high)) {
            Entry *entries = &aEntries[0];
            std::sort(entries, entries + aEntries.GetCount(), [](Entry const &a, Entry const &b) {
                return a.iKey != b.iKey ? a.iKey < b.iKey : a.iObject < b.iObject;
            });
        }
        return true;
    }

    // Calls pair(p, q) once for every two objects that share a cell or of
    // which one is large.
    template <class Pair> void ForEachPair(Pair &&pair) const
    {
        uint32_t const entries = aEntries.GetCount();
        for (uint32_t first = 0; first < entries;) {
            uint32_t last = first + 1;
            while (last < entries && pSorted[last].iKey == pSorted[first].iKey)
                ++last;
            for (uint32_t m = first; m < last; ++m) {
                for (uint32_t k = m + 1; k < last; ++k) {
                    uint32_t const p = pSorted[m].iObject;
                    uint32_t const q = pSorted[k].iObject;
                    if (IsSharedCellOfPair(pSorted[m].iKey, aRanges[p], aRanges[q]))
                        pair(p, q);
                }
            }
            first = last;
        }
        for (uint32_t l = 0; l < aLarge.GetCount(); ++l) {
            uint32_t const large = aLarge[l];
            for (uint32_t other = 0; other < iCount; ++other) {
                // Two large objects meet once, from the first of them.
                if (other == large || (aRanges[other].bLarge && other < large))
                    continue;
                pair(large, other);
            }
        }
    }

private:
    struct CellRange
    {
        int32_t aLow[3] = {};
        int32_t aHigh[3] = {};
        bool bLarge = false;
    };
    struct Entry
    {
        uint64_t iKey;
        uint32_t iObject;
    };

    // The entries in the order of their keys, and by object within a key,
    // without comparing them: the cells of the block from low to high are
    // numbered in the order of their keys, and the entries, made object by
    // object, are laid out by their cells' numbers a digit at a time from
    // the lowest, each pass keeping the order the last one left. False
    // (nothing done) when memory runs out.
    bool SortByCells(int32_t const (&low)[3], int32_t const (&high)[3])
    {
        uint64_t const spanY = uint64_t(int64_t(high[1]) - low[1] + 1);
        uint64_t const spanZ = uint64_t(int64_t(high[2]) - low[2] + 1);
        // At most 2^21 cells an axis: the numbers fit in 63 bits.
        uint64_t const cells = uint64_t(int64_t(high[0]) - low[0] + 1) * spanY * spanZ;
        auto const cellOf = [&](uint64_t key) {
            // The key's fields back to cell coordinates within the block.
            uint64_t const x = uint64_t(int64_t((key >> 42) & 0x1FFFFFu) - (1 << 20) - low[0]);
            uint64_t const y = uint64_t(int64_t((key >> 21) & 0x1FFFFFu) - (1 << 20) - low[1]);
            uint64_t const z = uint64_t(int64_t(key & 0x1FFFFFu) - (1 << 20) - low[2]);
            return (x * spanY + y) * spanZ + z;
        };
        uint32_t const entries = aEntries.GetCount();
        if (!aCounted.Reserve(entries))
            return false;
        aCounted.AddEmpty(entries, false);
        Entry *from = aEntries.GetData();
        Entry *to = aCounted.GetData();
        uint32_t starts[kSortDigits];
        for (uint32_t shift = 0; shift < 64 && (cells - 1) >> shift != 0; shift += kSortDigitBits) {
            for (uint32_t d = 0; d < kSortDigits; ++d)
                starts[d] = 0;
            for (uint32_t e = 0; e < entries; ++e)
                ++starts[(cellOf(from[e].iKey) >> shift) & (kSortDigits - 1)];
            uint32_t place = 0;
            for (uint32_t d = 0; d < kSortDigits; ++d) {
                uint32_t const n = starts[d];
                starts[d] = place;
                place += n;
            }
            for (uint32_t e = 0; e < entries; ++e)
                to[starts[(cellOf(from[e].iKey) >> shift) & (kSortDigits - 1)]++] = from[e];
            std::swap(from, to);
        }
        pSorted = from;
        return true;
    }

    static bool IsOrdinary(Box const &box)
    {
        for (int axis = 0; axis < 3; ++axis) {
            float const low = box.GetMin()[axis];
            float const high = box.GetMax()[axis];
            if (!std::isfinite(low) || !std::isfinite(high) || low > high)
                return false;
        }
        return true;
    }

    int32_t CellOf(float value) const
    {
        double const cell = std::floor(double(value) / dCell);
        return int32_t(std::clamp(cell, -kCellLimit, kCellLimit));
    }

    static uint64_t Key(int32_t x, int32_t y, int32_t z)
    {
        auto const field = [](int32_t c) { return uint64_t(uint32_t(c + (1 << 20)) & 0x1FFFFFu); };
        return (field(x) << 42) | (field(y) << 21) | field(z);
    }

    static bool IsSharedCellOfPair(uint64_t key, CellRange const &a, CellRange const &b)
    {
        return key == Key(std::max(a.aLow[0], b.aLow[0]), std::max(a.aLow[1], b.aLow[1]),
                          std::max(a.aLow[2], b.aLow[2]));
    }

    uint32_t iCount = 0;
    double dCell = 1.0;
    Array<CellRange> aRanges;
    Array<Entry> aEntries;
    Array<uint32_t> aLarge;
    // The entries in order: in aEntries or in aCounted, whichever the last
    // pass filled.
    Entry const *pSorted = nullptr;
    Array<Entry> aCounted;
};

void Scene::DestroySensorGrid() { Memory::Delete(pSensorGrid); }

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
    // A sweep over the distance from the origin decides which objects are
    // compared: each with those after it (by the start of the shell its
    // bounding sphere sweeps around the origin) whose shells start before its
    // own ends. Only pairs whose bounding boxes meet go further, so the pairs
    // are looked for on a grid of box-sized cells instead of over every
    // overlapping shell, which keeps the pass linear in the objects.
    uint32_t const count = aFrameSensorObjects.GetCount();
    if (count < 2)
        return;
    Object **objects = &aFrameSensorObjects[0];
    // Each object's shell worked out once and sorted with it, so that the
    // sort and the pair tests below read no object; the order is the one
    // sorting the objects themselves by their shells' starts gives.
    if (pSensorGrid == nullptr)
        Memory::New(pSensorGrid);
    Array<SceneSensorsGrid::Shell> empty;
    Array<SceneSensorsGrid::Shell> &shells = pSensorGrid != nullptr ? pSensorGrid->aShells : empty;
    shells.RemoveAll(false, false);
    if (pSensorGrid != nullptr && shells.Reserve(count)) {
        for (uint32_t i = 0; i < count; ++i)
            shells.Add(SceneSensorsGrid::Shell{SceneSensorsShellStart(objects[i]),
                                               SceneSensorsShellEnd(objects[i]), objects[i]});
        SceneSensorsGrid::Shell *sorted = shells.GetData();
        std::sort(sorted, sorted + count, [](SceneSensorsGrid::Shell const &a, SceneSensorsGrid::Shell const &b) {
            return a.fStart < b.fStart;
        });
        for (uint32_t i = 0; i < count; ++i)
            objects[i] = sorted[i].pObject;
    } else {
        std::sort(objects, objects + count, [](Object const *a, Object const *b) {
            return SceneSensorsShellStart(a) < SceneSensorsShellStart(b);
        });
    }
    auto const shellStart = [&](uint32_t i) {
        return shells.IsEmpty() ? SceneSensorsShellStart(objects[i]) : shells[i].fStart;
    };
    auto const shellEnd = [&](uint32_t i) {
        return shells.IsEmpty() ? SceneSensorsShellEnd(objects[i]) : shells[i].fEnd;
    };
    auto const compare = [this](Object const *a, Object const *b) {
        if (!a->HasAIController() && !b->HasAIController())
            return;
        if (!pSectorManager->AreSectorsOverlapping(a->GetSector(), b->GetSector()) ||
            !a->GetBoundingBox().Intersect(b->GetBoundingBox()))
            return;
        FindSensorContacts(a, b);
    };
    if (pSensorGrid == nullptr || !pSensorGrid->Build(objects, count)) {
        // Without memory for the grid, every overlapping shell is compared.
        for (uint32_t i = 0; i < count; ++i) {
            float const end = shellEnd(i);
            for (uint32_t j = i + 1; j < count && shellStart(j) <= end; ++j)
                compare(objects[i], objects[j]);
        }
        return;
    }
    pSensorGrid->ForEachPair([&](uint32_t p, uint32_t q) {
        uint32_t const i = p < q ? p : q;
        uint32_t const j = p < q ? q : p;
        if (shellStart(j) <= shellEnd(i))
            compare(objects[i], objects[j]);
    });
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
