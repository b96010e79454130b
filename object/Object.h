#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/RefCounter.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIController;
class ObjectModel;
class Scene;

// A scene object. Its type is a set of bits, one per attribute kind it
// carries; a plain object (kTypeDummy) has none. Which controllers it has
// decides in which of its scene's controller tables it is listed.
class Object : public RefCounter
{
public:
    enum Type : uint32_t
    {
        kTypeDummy = 0,
        kTypeCamera = 1,
        kTypeGroup = 2,
        kTypeLight = 4,
        kTypeSfx = 8,
        kTypeShape = 16,
        kTypeSensor = 32,
        kTypeOccluder = 64,
        kTypeCollider = 128,
        kTypeReflector = 256,
        kTypeProjector = 512
    };
    static constexpr uint32_t kTypeBitCount = 10;

    enum ControllerType : uint32_t
    {
        kControllerTypeAI = 0,
        kControllerTypeAnimation = 1,
        kControllerTypeDynamics = 2,
        kControllerTypeNavigation = 3,
        kControllerTypeSound = 4
    };
    static constexpr uint32_t kControllerTypeCount = 5;

    // Object flags.
    static constexpr uint32_t kFlagActive = 0x1;
    static constexpr uint32_t kFlagPendingDestruction = 0x2;
    static constexpr uint32_t kFlagUserObject = 0x4;
    // Messages to the object's AI reach it while it is inactive too.
    static constexpr uint32_t kFlagCanHandleCustomAIEventsWhenInactive = 0x8000;

    explicit Object(uint32_t type = kTypeDummy, uint32_t controllerMask = 0)
        : iType(type), iControllerMask(controllerMask)
    {
    }
    // A copy is a lone object of the same kind: no scene, group, children,
    // model or AI controller.
    Object(Object const &other)
        : RefCounter(other), iType(other.iType),
          iControllerMask(other.iControllerMask & ~(1u << kControllerTypeAI)), iID(other.iID),
          iFlags(other.iFlags), vTranslation(other.vTranslation), vYAxis(other.vYAxis), vZAxis(other.vZAxis)
    {
    }
    Object &operator=(Object const &) = delete;
    ~Object() override;

    void Release() override { ReleaseObject(this); }

    uint32_t GetType() const { return iType; }
    bool HasController(ControllerType controller) const
    {
        return (iControllerMask & (1u << controller)) != 0;
    }

    uint32_t GetID() const { return iID; }
    void SetID(uint32_t id) { iID = id; }
    bool IsCamera() const { return (iType & kTypeCamera) != 0; }
    bool IsGroup() const { return (iType & kTypeGroup) != 0; }

    bool HasFlag(uint32_t flag) const { return (iFlags & flag) != 0; }
    void SetFlag(uint32_t flag, bool set) { iFlags = set ? (iFlags | flag) : (iFlags & ~flag); }
    bool IsActive() const { return HasFlag(kFlagActive); }
    void SetActive(bool active) { SetFlag(kFlagActive, active); }
    // Marked for destruction at the end of the frame.
    bool IsToBeDeleted() const { return HasFlag(kFlagPendingDestruction); }
    // Tells the object's controllers that it entered the game: its AI gets
    // its "onActivate" handlers (an AI not yet initialised initialises).
    void OnActivate();
    // Tells the object's controllers that it left the game: its AI gets
    // its "onDeactivate" handlers.
    void OnDeactivate();

    // The object's AI: the instances of the AI models it runs. Created on
    // demand; the object owns it. The scene's table of objects with an AI
    // follows.
    bool HasAIController() const { return pAIController != nullptr; }
    AIController *GetAIController() const { return pAIController; }
    // False when memory runs out; true at once when the object has one.
    bool CreateAIController();
    void DestroyAIController();
    bool CanHandleCustomAIEventsWhenInactive() const
    {
        return HasFlag(kFlagCanHandleCustomAIEventsWhenInactive);
    }
    void SetCanHandleCustomAIEventsWhenInactive(bool can)
    {
        SetFlag(kFlagCanHandleCustomAIEventsWhenInactive, can);
    }

    // The model the object was made from, referenced, except by the
    // model's own template object, which does not hold its model.
    ObjectModel *GetModel() const { return pModel; }
    bool HasModel() const { return pModel != nullptr; }
    bool SetModel(ObjectModel *model);
    void DetachModel()
    {
        if (pModel != nullptr)
            SetModel(nullptr);
    }
    // True for the template object of its own model.
    bool IsModelDefaultObject() const;

    // Collects what the object refers to: its model's template (unless
    // skipModel), the AI models of its AI and their own resources, and the
    // same for each child of a group. Each reference is appended once; true
    // when anything was appended. type Resource::kTypeAny takes every type.
    bool SearchReferencedResources(Resource::Type type, Array<ResourceRef> &out, bool onlyModified,
                                   bool skipModel) const;
    // Collects the models the object and its children were made from,
    // with those their templates were made from. The kinds are passed down
    // unchanged.
    bool SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out) const;

    // The scene the object is listed in; not referenced.
    Scene *GetScene() const { return pScene; }
    void SetScene(Scene *scene) { pScene = scene; }

    // A group's children, in order, each referenced by the group; each
    // child knows its group.
    Object *GetParent() const { return pParent; }
    uint32_t GetSubObjectCount() const { return aSubObjects.GetCount(); }
    Object *GetSubObjectAt(uint32_t i) const { return aSubObjects[i]; }
    void AddSubObject(Object *child)
    {
        if (child == nullptr || !aSubObjects.AddIfNotPresent(child))
            return;
        child->AddRef();
        child->pParent = this;
    }
    // Detaches one child; false when it is not a child of this group.
    bool RemoveSubObject(Object *child)
    {
        if (child == nullptr || !aSubObjects.Remove(child))
            return false;
        child->pParent = nullptr;
        child->Release();
        return true;
    }
    // Detaches every child; a child that nothing else holds goes.
    void RemoveAllSubObjects(bool)
    {
        Array<Object *> children(aSubObjects);
        aSubObjects.RemoveAll(true);
        for (uint32_t i = 0; i < children.GetCount(); ++i) {
            children[i]->pParent = nullptr;
            children[i]->Release();
        }
    }
    // Removes the attributes of the given type bits.
    void DestroyAttributes(uint32_t type, bool) { iType &= ~type; }

    // Takes the kind, the AI (instances of the same models with the same
    // variable values) and, with withModel, the model of the template
    // object; a group template gives the object new children made after
    // the template's children, with no ID.
    bool Copy(Object const &source, bool withModel);

    // Position and axes in global space.
    Vector3 const &GetTranslation() const { return vTranslation; }
    void SetTranslation(Vector3 const &translation) { vTranslation = translation; }
    Vector3 const &GetYAxis() const { return vYAxis; }
    Vector3 const &GetZAxis() const { return vZAxis; }
    void SetAxes(Vector3 const &yAxis, Vector3 const &zAxis)
    {
        vYAxis = yAxis;
        vZAxis = zAxis;
    }

private:
    uint32_t iType;
    uint32_t iControllerMask;
    uint32_t iID = 0;
    uint32_t iFlags = 0;
    Scene *pScene = nullptr;
    Object *pParent = nullptr;
    AIController *pAIController = nullptr;
    ObjectModel *pModel = nullptr;
    Array<Object *> aSubObjects;
    Vector3 vTranslation{0.0f, 0.0f, 0.0f};
    Vector3 vYAxis{0.0f, 1.0f, 0.0f};
    Vector3 vZAxis{0.0f, 0.0f, 1.0f};
};

} // namespace Tovarin::EngineCore
