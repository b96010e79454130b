#pragma once

#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// Places an object in space: translation, rotation, scale and shear relative
// to a parent transform, the links of the tree of transforms, per-component
// inheritance options and a lazily recomputed cache of the global values.
// A plain value type: copying copies the links and caches too.
class Transform
{
public:
    enum Space : uint8_t
    {
        kSpaceGlobal = 0,
        kSpaceParent = 1,
        kSpaceLocal = 2
    };

    static constexpr uint32_t kFlagHasParent = 0x000001;
    static constexpr uint32_t kFlagOutOfDate = 0x000002;
    static constexpr uint32_t kFlagHasTranslation = 0x000004;
    static constexpr uint32_t kFlagHasRotation = 0x000008;
    static constexpr uint32_t kFlagHasScale = 0x000010;
    static constexpr uint32_t kFlagHasShear = 0x000020;
    static constexpr uint32_t kFlagInheritsTranslation = 0x010000;
    static constexpr uint32_t kFlagInheritsRotation = 0x020000;
    static constexpr uint32_t kFlagInheritsScale = 0x040000;
    static constexpr uint32_t kFlagTranslationAffectedByParentRotation = 0x080000;
    static constexpr uint32_t kFlagTranslationAffectedByParentScale = 0x100000;
    static constexpr uint32_t kInitialFlags = 0x1F0002;

    Transform();

    // Tree.
    Transform *GetParent() const { return pParent; }
    bool HasParent() const { return HasFlag(kFlagHasParent); }
    Transform *GetTopLevelParent() const;
    // Marks this transform and its whole subtree out of date.
    void Invalidate();
    // How many transforms the walks that mark subtrees out of date have
    // visited on this thread, for tests that count the work.
    static uint64_t GetTransformsWalked();
    void Update();
    bool IsUpToDate() const { return !HasFlag(kFlagOutOfDate); }

    // Inheritance options.
    bool InheritsTranslation() const { return HasFlag(kFlagInheritsTranslation); }
    bool InheritsRotation() const { return HasFlag(kFlagInheritsRotation); }
    bool InheritsScale() const { return HasFlag(kFlagInheritsScale); }
    bool TranslationAffectedByParentRotation() const
    {
        return HasFlag(kFlagTranslationAffectedByParentRotation);
    }
    bool TranslationAffectedByParentScale() const { return HasFlag(kFlagTranslationAffectedByParentScale); }
    void SetInheritsTranslation(bool on) { SetOption(kFlagInheritsTranslation, on); }
    void SetInheritsRotation(bool on) { SetOption(kFlagInheritsRotation, on); }
    void SetInheritsScale(bool on) { SetOption(kFlagInheritsScale, on); }
    void SetTranslationAffectedByParentRotation(bool on)
    {
        SetOption(kFlagTranslationAffectedByParentRotation, on);
    }
    void SetTranslationAffectedByParentScale(bool on)
    {
        SetOption(kFlagTranslationAffectedByParentScale, on);
    }

    bool HasTranslation(Space space) const;
    bool HasRotation(Space space) const;
    bool HasScale() const { return HasFlag(kFlagHasScale); }
    bool HasShear() const { return HasFlag(kFlagHasShear); }

    // Translation.
    void SetTranslation(Vector3 const &v, Space space);
    void SetTranslation(float x, float y, float z, Space space) { SetTranslation(Vector3(x, y, z), space); }
    void ResetTranslation(Space space) { SetTranslation(Vector3(0.0f, 0.0f, 0.0f), space); }
    void Translate(Vector3 const &v, Space space);
    void Translate(float x, float y, float z, Space space) { Translate(Vector3(x, y, z), space); }
    Vector3 GetTranslation(Space space) const;

    // Rotation.
    void SetRotation(Quaternion const &q, Space space);
    void ResetRotation(Space space) { SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), space); }
    void Rotate(Quaternion const &q, Space space);
    void Rotate(Vector3 const &axis, float angle, Space space);
    void Rotate(Vector3 const &angles, Space space);
    void Rotate(float x, float y, float z, Space space) { Rotate(Vector3(x, y, z), space); }
    // Moves the translation around the pivot; the rotation stays.
    void RotateAround(Vector3 const &pivot, Quaternion const &q, Space space);
    // Turns the transform so that its -Z axis points at the point; factor
    // below 1 goes that part of the way.
    void Target(Vector3 const &point, Vector3 const &up, float factor, Space space);
    Quaternion GetRotation(Space space) const;

    // Scale and shear.
    void SetScale(Vector3 const &s);
    void Scale(Vector3 const &s);
    void Scale(float x, float y, float z) { Scale(Vector3(x, y, z)); }
    void ResetScale();
    Vector3 const &GetScale() const { return vScale; }
    float GetGlobalUniformScale() const;
    void SetShear(Vector3 const &h);
    void Shear(Vector3 const &h);
    void Shear(float x, float y, float z) { Shear(Vector3(x, y, z)); }
    void ResetShear();
    Vector3 const &GetShear() const { return vShear; }

    // t is clamped to 0..1.
    void InterpolateTranslation(Vector3 const &a, Vector3 const &b, Space space, float t);
    void InterpolateRotation(Quaternion const &a, Quaternion const &b, Space space, float t);
    void InterpolateScale(Vector3 const &a, Vector3 const &b, float t);

    Vector3 GetXAxis(Space space) const;
    Vector3 GetYAxis(Space space) const;
    Vector3 GetZAxis(Space space) const;
    // Forward is -Z.
    Vector3 GetDirection(Space space) const { return -GetZAxis(space); }
    Matrix44 const &GetGlobalMatrix() const { return mGlobal; }
    Matrix44 const &GetGlobalMatrixInv() const { return mGlobalInv; }

    // Conversions in place; the flags select which of translation, rotation,
    // scale and shear apply.
    void LocalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void ParentToLocal(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void LocalToGlobal(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void GlobalToLocal(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void ParentToGlobal(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void GlobalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const;
    void LocalToParent(Quaternion &q) const;
    void ParentToLocal(Quaternion &q) const;
    void LocalToGlobal(Quaternion &q) const;
    void GlobalToLocal(Quaternion &q) const;
    void ParentToGlobal(Quaternion &q) const;
    void GlobalToParent(Quaternion &q) const;
    void LocalToParent(Sphere &sphere) const;
    void ParentToLocal(Sphere &) const {}
    void LocalToGlobal(Sphere &sphere) const;
    void GlobalToLocal(Sphere &sphere) const;
    void ParentToGlobal(Sphere &sphere) const;
    void GlobalToParent(Sphere &sphere) const;
    // Rays are not converted.
    void LocalToParent(Ray3 &) const {}
    void ParentToLocal(Ray3 &) const {}
    void LocalToGlobal(Ray3 &) const {}
    void GlobalToLocal(Ray3 &) const {}
    void ParentToGlobal(Ray3 &) const {}
    void GlobalToParent(Ray3 &) const {}

protected:
    friend class Object;

    void SetParent(Transform *parent, bool keepGlobalTransform);
    uint32_t GetFlags() const { return iFlags; }
    void SetFlags(uint32_t flags)
    {
        iFlags |= flags & ~kFlagOutOfDate;
        if ((flags & kFlagOutOfDate) != 0)
            SetOutOfDate();
    }
    void UnsetFlags(uint32_t flags)
    {
        iFlags &= ~(flags & ~kFlagOutOfDate);
        if ((flags & kFlagOutOfDate) != 0)
            SetUpToDate();
    }

    Vector3 ComputeGlobalTranslation() const;
    Quaternion ComputeGlobalRotation() const;
    Vector3 ComputeGlobalXAxis() const { return ComputeGlobalAxis(Vector3(1.0f, 0.0f, 0.0f)); }
    Vector3 ComputeGlobalYAxis() const { return ComputeGlobalAxis(Vector3(0.0f, 1.0f, 0.0f)); }
    Vector3 ComputeGlobalZAxis() const { return ComputeGlobalAxis(Vector3(0.0f, 0.0f, 1.0f)); }

private:
    class Path;

    bool HasFlag(uint32_t flag) const { return (iFlags & flag) != 0; }
    // Brings the out-of-date ancestors up to date, from the top down; the
    // cache is what changes, so reading a global value may do it.
    void UpdateAncestors() const;
    // Recomputes this transform's cache from a parent already up to date.
    void UpdateOwn();
    void SetOption(uint32_t flag, bool on);
    // Sets the out-of-date bit here and invalidates every child. Defined
    // here: every setter ends with it, and most transforms have no child.
    void MarkChanged()
    {
        SetOutOfDate();
        if (pFirstChild != nullptr && pFirstChild->IsUpToDate())
            InvalidateBelow();
    }
    // A parent's children are kept with those up to date first and those
    // out of date last, so that marking a subtree out of date visits only
    // what was up to date. Every change of the out-of-date bit goes through
    // these two, which move a listed child to its end of the list.
    void SetOutOfDate()
    {
        if (!IsUpToDate())
            return;
        iFlags |= kFlagOutOfDate;
        if (pParent != nullptr)
            MoveAmongSiblings(false);
    }
    void SetUpToDate();
    void MoveAmongSiblings(bool first);
    // Marks out of date the part of the subtree below that is up to date.
    void InvalidateBelow();
    // Whether the parent's child list holds this transform: a copy of a
    // transform has its links but is in no list.
    bool IsListedUnderParent() const
    {
        return pParent != nullptr &&
               (pPrevSibling != nullptr ? pPrevSibling->pNextSibling == this : pParent->pFirstChild == this);
    }
    void LinkFirst();
    void LinkLast();
    void RefreshHasFlags();
    Vector3 GetAxis(Vector3 const &unit, Vector3 const &cached, Space space) const;
    Vector3 ComputeGlobalAxis(Vector3 const &unit) const;
    // Scale vector or shear vector carried into a new parent's local frame
    // when re-parenting keeps the global pose.
    void ConvertToNewParentScaleSpace(Transform const &newParent, Vector3 &w) const;
    void UnlinkFromParent();

    uint32_t iFlags = kInitialFlags;
    Transform *pParent = nullptr;
    Transform *pFirstChild = nullptr;
    Transform *pNextSibling = nullptr;
    // The child list is linked both ways, so that a child leaves it without
    // a walk of its siblings.
    Transform *pPrevSibling = nullptr;
    Transform *pLastChild = nullptr;
    Vector3 vTranslation{0.0f, 0.0f, 0.0f};
    Quaternion qRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 vScale{1.0f, 1.0f, 1.0f};
    Vector3 vShear{0.0f, 0.0f, 0.0f};
    Quaternion qGlobalRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix44 mGlobal;
    Matrix44 mGlobalInv;
    Vector3 vGlobalXAxis{1.0f, 0.0f, 0.0f};
    Vector3 vGlobalYAxis{0.0f, 1.0f, 0.0f};
    Vector3 vGlobalZAxis{0.0f, 0.0f, 1.0f};
};

} // namespace Tovarin::EngineCore
