#include "object/Transform.h"

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"

namespace Tovarin::EngineCore {

namespace {

constexpr float kTransformScaleTolerance = 0.001f;

// A local direction turned into the parent frame: the turn that the
// rotation's matrix applies.
Vector3 TransformTurnToParent(Quaternion const &q, Vector3 const &v)
{
    return Quaternion(q.x, q.y, q.z, -q.w).TransformVector(v);
}

Vector3 TransformTurnToLocal(Quaternion const &q, Vector3 const &v) { return q.TransformVector(v); }

// The shear of the global matrix: y is sheared along z first, and x along
// the sheared y and z, so that points converted step by step land where
// the matrix puts them.
void TransformApplyShear(Vector3 &v, Vector3 const &h)
{
    v.y += h.z * v.z;
    v.x += h.x * v.y + h.y * v.z;
}

void TransformDivideByScale(Vector3 &v, Vector3 const &s)
{
    v.Set(v.x * Math::InvIfNotNull(s.x), v.y * Math::InvIfNotNull(s.y), v.z * Math::InvIfNotNull(s.z));
}

float TransformClamp01(float t) { return Math::Clamp(t, 0.0f, 1.0f); }

} // namespace

// The transforms met on a walk up a parent chain, in the order met, so
// that the work can then be done from the top down without the call stack.
// The depths scenes have fit in place; deeper chains grow a list, and a
// chain whose list cannot grow reports it so the caller can fall back.
class Transform::Path
{
public:
    struct Step
    {
        Transform const *transform;
        uint32_t flags;
    };

    bool Add(Transform const *transform, uint32_t flags)
    {
        if (iCount < kInPlace) {
            aInPlace[iCount++] = {transform, flags};
            return true;
        }
        if (aMore.Add({transform, flags}) == Array<Step>::kInvalidIndex)
            return false;
        ++iCount;
        return true;
    }
    uint32_t GetCount() const { return iCount; }
    Step const &operator[](uint32_t i) const { return i < kInPlace ? aInPlace[i] : aMore[i - kInPlace]; }

private:
    static constexpr uint32_t kInPlace = 16;
    Step aInPlace[kInPlace];
    uint32_t iCount = 0;
    Array<Step> aMore;
};

Transform::Transform()
{
    mGlobal.SetIdentity();
    mGlobalInv.SetIdentity();
}

// ---------------------------------------------------------------------------
// Tree

Transform *Transform::GetTopLevelParent() const
{
    if (!HasParent())
        return nullptr;
    Transform *root = pParent;
    while (root->HasParent())
        root = root->pParent;
    return root;
}

namespace {

thread_local uint64_t tTransformsWalked = 0;

} // namespace

uint64_t Transform::GetTransformsWalked() { return tTransformsWalked; }

void Transform::Invalidate()
{
    SetOutOfDate();
    if (pFirstChild != nullptr && pFirstChild->IsUpToDate())
        InvalidateBelow();
}

void Transform::InvalidateBelow()
{
    // Depth first along the links themselves: down to a first child, on to
    // a next sibling, back up to the nearest ancestor below this one that
    // has one. No list, whatever the depth. A transform is brought up to
    // date only after its parent, so one already out of date has its whole
    // subtree out of date; and the children up to date come first in their
    // list. The walk thus stops in each list at the first child out of
    // date, and marking a chain or a wide group again and again costs
    // nothing per level or per sibling. Marked in place, the walked front
    // of each list is out of date as a whole once the walk leaves it.
    Transform *node = pFirstChild;
    while (node != nullptr && node->IsUpToDate()) {
        ++tTransformsWalked;
        node->iFlags |= kFlagOutOfDate;
        if (node->pFirstChild != nullptr && node->pFirstChild->IsUpToDate()) {
            node = node->pFirstChild;
            continue;
        }
        while (node != this && (node->pNextSibling == nullptr || !node->pNextSibling->IsUpToDate()))
            node = node->pParent;
        node = node == this ? nullptr : node->pNextSibling;
    }
}

void Transform::SetUpToDate()
{
    if (IsUpToDate())
        return;
    iFlags &= ~kFlagOutOfDate;
    if (pParent != nullptr)
        MoveAmongSiblings(true);
}

void Transform::MoveAmongSiblings(bool first)
{
    if (!IsListedUnderParent() || (first ? pParent->pFirstChild : pParent->pLastChild) == this)
        return;
    UnlinkFromParent();
    if (first)
        LinkFirst();
    else
        LinkLast();
}

void Transform::LinkFirst()
{
    pPrevSibling = nullptr;
    pNextSibling = pParent->pFirstChild;
    if (pNextSibling != nullptr)
        pNextSibling->pPrevSibling = this;
    else
        pParent->pLastChild = this;
    pParent->pFirstChild = this;
}

void Transform::LinkLast()
{
    pNextSibling = nullptr;
    pPrevSibling = pParent->pLastChild;
    if (pPrevSibling != nullptr)
        pPrevSibling->pNextSibling = this;
    else
        pParent->pFirstChild = this;
    pParent->pLastChild = this;
}

void Transform::SetOption(uint32_t flag, bool on)
{
    iFlags = on ? (iFlags | flag) : (iFlags & ~flag);
    MarkChanged();
}

void Transform::RefreshHasFlags()
{
    iFlags &= ~(kFlagHasTranslation | kFlagHasRotation | kFlagHasScale | kFlagHasShear);
    if (!vTranslation.IsNull())
        iFlags |= kFlagHasTranslation;
    if (!qRotation.IsNeutral()) {
        iFlags |= kFlagHasRotation;
        qRotation.Normalize();
    }
    if (!vScale.IsEqualTo(Vector3(1.0f, 1.0f, 1.0f), kTransformScaleTolerance))
        iFlags |= kFlagHasScale;
    if (!vShear.IsNull())
        iFlags |= kFlagHasShear;
}

void Transform::UpdateAncestors() const
{
    if (!HasParent() || pParent->IsUpToDate())
        return;
    // The out-of-date ancestors are brought up to date from the top down,
    // each with a parent already up to date.
    Path path;
    bool listed = true;
    for (Transform const *up = pParent; listed && up != nullptr && !up->IsUpToDate();
         up = up->HasParent() ? up->pParent : nullptr)
        listed = path.Add(up, 0);
    if (!listed) {
        // No room for the list: the highest out-of-date ancestor is found
        // again for each one, which takes longer but no memory.
        Log::Warning(LogCategory::kNone, "Transform chain updated slowly: out of memory");
        while (!pParent->IsUpToDate()) {
            Transform *top = pParent;
            while (top->HasParent() && !top->pParent->IsUpToDate())
                top = top->pParent;
            top->UpdateOwn();
        }
        return;
    }
    for (uint32_t i = path.GetCount(); i-- > 0;)
        const_cast<Transform *>(path[i].transform)->UpdateOwn();
}

void Transform::Update()
{
    UpdateAncestors();
    UpdateOwn();
}

void Transform::UpdateOwn()
{
    RefreshHasFlags();
    Quaternion global = qRotation;
    if (HasParent()) {
        global = InheritsRotation() ? GetRotation(kSpaceGlobal) : qRotation;
        if (InheritsScale()) {
            Matrix44 local;
            local.CreateTransfo(vTranslation, qRotation, vScale, vShear);
            Matrix44 localInv;
            localInv.CreateTransfoInv(vTranslation, qRotation, vScale, vShear);
            mGlobal = pParent->mGlobal * local;
            mGlobalInv = localInv * pParent->mGlobalInv;
            // The translation follows its own options unless it takes the
            // parent's whole transform. The inverse keeps its 3x3 part, so
            // its translation is that part applied to the negated position.
            if (!(InheritsTranslation() && TranslationAffectedByParentRotation() &&
                  TranslationAffectedByParentScale())) {
                Vector3 const position = GetTranslation(kSpaceGlobal);
                mGlobal.SetTranslation(position);
                mGlobalInv.SetTranslation(-mGlobalInv.TransformVector33(position));
            }
        } else {
            Vector3 const position = InheritsTranslation() ? GetTranslation(kSpaceGlobal) : vTranslation;
            mGlobal.CreateTransfo(position, global, vScale, vShear);
            mGlobalInv.CreateTransfoInv(position, global, vScale, vShear);
        }
    } else {
        mGlobal.CreateTransfo(vTranslation, qRotation, vScale, vShear);
        mGlobalInv.CreateTransfoInv(vTranslation, qRotation, vScale, vShear);
    }
    qGlobalRotation = global;
    if (global.IsNeutral()) {
        vGlobalXAxis.Set(1.0f, 0.0f, 0.0f);
        vGlobalYAxis.Set(0.0f, 1.0f, 0.0f);
        vGlobalZAxis.Set(0.0f, 0.0f, 1.0f);
    } else {
        vGlobalXAxis = TransformTurnToParent(global, Vector3(1.0f, 0.0f, 0.0f));
        vGlobalYAxis = TransformTurnToParent(global, Vector3(0.0f, 1.0f, 0.0f));
        vGlobalZAxis = TransformTurnToParent(global, Vector3(0.0f, 0.0f, 1.0f));
    }
    SetUpToDate();
}

void Transform::UnlinkFromParent()
{
    if (IsListedUnderParent()) {
        (pPrevSibling != nullptr ? pPrevSibling->pNextSibling : pParent->pFirstChild) = pNextSibling;
        (pNextSibling != nullptr ? pNextSibling->pPrevSibling : pParent->pLastChild) = pPrevSibling;
    }
    pPrevSibling = nullptr;
    pNextSibling = nullptr;
}

void Transform::ConvertToNewParentScaleSpace(Transform const &newParent, Vector3 &w) const
{
    if (newParent.HasParent()) {
        if (newParent.InheritsScale())
            newParent.pParent->GlobalToLocal(w, false, false, true, true);
        else if (newParent.InheritsRotation())
            newParent.pParent->GlobalToLocal(w, false, false, false, true);
    }
    if (!w.IsNull() && newParent.HasScale())
        TransformDivideByScale(w, newParent.vScale);
}

void Transform::SetParent(Transform *parent, bool keepGlobalTransform)
{
    if (parent == pParent)
        return;
    if (keepGlobalTransform) {
        bool const wasOutOfDateChild = HasParent() && !IsUpToDate();
        if (!IsUpToDate())
            Update();
        if (HasParent())
            mGlobal.ExtractTransfo(vTranslation, qRotation, vScale, vShear);
        if (parent != nullptr && InheritsTranslation()) {
            parent->GlobalToLocal(vTranslation, true, TranslationAffectedByParentRotation(),
                                  TranslationAffectedByParentScale(), TranslationAffectedByParentScale());
            if (InheritsRotation()) {
                parent->GlobalToLocal(qRotation);
                if (InheritsScale()) {
                    ConvertToNewParentScaleSpace(*parent, vScale);
                    ConvertToNewParentScaleSpace(*parent, vShear);
                }
            }
        }
        if (wasOutOfDateChild)
            GetTopLevelParent()->Invalidate();
    }
    UnlinkFromParent();
    pParent = parent;
    if (parent != nullptr) {
        // Out of date from here on, the new child joins the end of the
        // list (where its place is not seen from outside).
        LinkLast();
        iFlags |= kFlagHasParent;
    } else
        iFlags &= ~kFlagHasParent;
    MarkChanged();
}

// ---------------------------------------------------------------------------
// Getters

bool Transform::HasTranslation(Space space) const
{
    switch (space) {
    case kSpaceGlobal:
        // Every chain ends at a root, whose own place counts as global.
        return true;
    case kSpaceParent:
        return HasFlag(kFlagHasTranslation);
    default:
        return false;
    }
}

bool Transform::HasRotation(Space space) const
{
    switch (space) {
    case kSpaceGlobal:
        // Every chain ends at a root, whose own place counts as global.
        return true;
    case kSpaceParent:
        return HasFlag(kFlagHasRotation);
    default:
        return false;
    }
}

Vector3 Transform::GetTranslation(Space space) const
{
    switch (space) {
    case kSpaceGlobal:
        if (!HasParent())
            return vTranslation;
        return IsUpToDate() ? mGlobal.GetTranslation() : ComputeGlobalTranslation();
    case kSpaceParent:
        return vTranslation;
    default:
        return Vector3(0.0f, 0.0f, 0.0f);
    }
}

Quaternion Transform::GetRotation(Space space) const
{
    switch (space) {
    case kSpaceGlobal:
        if (!HasParent())
            return qRotation;
        return IsUpToDate() ? qGlobalRotation : ComputeGlobalRotation();
    case kSpaceParent:
        return qRotation;
    default:
        return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

Vector3 Transform::GetAxis(Vector3 const &unit, Vector3 const &cached, Space space) const
{
    if (space == kSpaceGlobal) {
        if (IsUpToDate())
            return cached;
        if (HasParent())
            return ComputeGlobalAxis(unit);
        space = kSpaceParent;
    }
    if (space == kSpaceParent && HasFlag(kFlagHasRotation))
        return TransformTurnToParent(qRotation, unit);
    return unit;
}

Vector3 Transform::GetXAxis(Space space) const
{
    return GetAxis(Vector3(1.0f, 0.0f, 0.0f), vGlobalXAxis, space);
}
Vector3 Transform::GetYAxis(Space space) const
{
    return GetAxis(Vector3(0.0f, 1.0f, 0.0f), vGlobalYAxis, space);
}
Vector3 Transform::GetZAxis(Space space) const
{
    return GetAxis(Vector3(0.0f, 0.0f, 1.0f), vGlobalZAxis, space);
}

Vector3 Transform::ComputeGlobalTranslation() const
{
    Vector3 t = vTranslation;
    if (!HasParent() || !InheritsTranslation())
        return t;
    // With the ancestors up to date the parent's own global translation is
    // read from its cache, so the conversion below stays one level deep.
    UpdateAncestors();
    pParent->LocalToGlobal(t, true, TranslationAffectedByParentRotation(), TranslationAffectedByParentScale(),
                           true);
    return t;
}

Quaternion Transform::ComputeGlobalRotation() const
{
    Quaternion q = qRotation;
    if (HasParent() && InheritsRotation())
        pParent->LocalToGlobal(q);
    return q;
}

Vector3 Transform::ComputeGlobalAxis(Vector3 const &unit) const
{
    Vector3 v = unit;
    if (HasShear())
        TransformApplyShear(v, vShear);
    if (HasFlag(kFlagHasRotation))
        v = TransformTurnToParent(qRotation, v);
    if (HasParent() && InheritsRotation())
        pParent->LocalToGlobal(v, false, true, false, true);
    return v;
}

float Transform::GetGlobalUniformScale() const
{
    // Each scale multiplies the product of those above it, so the product
    // is formed from the top of the inheriting chain down.
    Path path;
    Transform const *top = this;
    for (; top->HasParent() && top->InheritsScale(); top = top->pParent)
        if (!path.Add(top, 0)) {
            Log::Warning(LogCategory::kNone, "Global scale of a transform chain too deep for memory");
            return 1.0f;
        }
    float scale = (top->vScale.x + top->vScale.y + top->vScale.z) / 3.0f;
    for (uint32_t i = path.GetCount(); i-- > 0;) {
        Vector3 const &s = path[i].transform->vScale;
        scale = (s.x + s.y + s.z) / 3.0f * scale;
    }
    return scale;
}

// ---------------------------------------------------------------------------
// Vector conversions

void Transform::LocalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (!v.IsNull()) {
        if (s && HasScale())
            v *= vScale;
        if (h && HasShear())
            TransformApplyShear(v, vShear);
        if (r && HasFlag(kFlagHasRotation))
            v = TransformTurnToParent(qRotation, v);
    }
    if (t && HasFlag(kFlagHasTranslation))
        v += vTranslation;
}

void Transform::ParentToLocal(Vector3 &v, bool t, bool r, bool s, bool) const
{
    if (t && HasFlag(kFlagHasTranslation))
        v -= vTranslation;
    if (v.IsNull())
        return;
    if (r && HasFlag(kFlagHasRotation))
        v = TransformTurnToLocal(qRotation, v);
    if (s && HasScale())
        TransformDivideByScale(v, vScale);
}

void Transform::LocalToGlobal(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (r && s && h && IsUpToDate()) {
        v = t ? mGlobal.TransformVector34(v) : mGlobal.TransformVector33(v);
        return;
    }
    LocalToParent(v, t, r, s, h);
    if (!HasParent())
        return;
    bool const moves = t && InheritsTranslation();
    if (moves)
        v -= vTranslation;
    // Above this level the position is added whole at the end, so the
    // ancestors only turn, scale and shear the vector, each in its turn.
    bool scaled = s && InheritsScale();
    for (Transform const *up = InheritsRotation() ? pParent : nullptr; up != nullptr;) {
        if (r && scaled && h && up->IsUpToDate()) {
            v = up->mGlobal.TransformVector33(v);
            break;
        }
        up->LocalToParent(v, false, r, scaled, h);
        if (!up->HasParent() || !up->InheritsRotation())
            break;
        scaled = scaled && up->InheritsScale();
        up = up->pParent;
    }
    if (moves)
        v += GetTranslation(kSpaceGlobal);
}

void Transform::GlobalToLocal(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    // Each level hands the vector to its parent first and converts what
    // comes back: the chain is walked up, then converted from the top down.
    // A level that does not inherit its parent's scale leaves the global
    // position on the way up and stands on its own translation on the way
    // down, the mirror of LocalToGlobal.
    constexpr uint32_t kStepT = 1, kStepS = 2, kStepH = 4, kStepMoves = 8;
    Path path;
    uint32_t flags = (t ? kStepT : 0) | (s ? kStepS : 0) | (h ? kStepH : 0);
    for (Transform const *level = this; level != nullptr;) {
        Transform const *next = nullptr;
        uint32_t nextFlags = flags;
        if (level->HasParent()) {
            if (level->InheritsScale())
                next = level->pParent;
            else {
                if ((flags & kStepT) != 0 && level->InheritsTranslation()) {
                    flags |= kStepMoves;
                    v -= level->GetTranslation(kSpaceGlobal);
                }
                if (level->InheritsRotation())
                    next = level->pParent;
                nextFlags = kStepH;
            }
        }
        if (!path.Add(level, flags)) {
            Log::Warning(LogCategory::kNone,
                         "Transform chain too deep for memory: vector left in global space");
            return;
        }
        level = next;
        flags = nextFlags;
    }
    for (uint32_t i = path.GetCount(); i-- > 0;) {
        Transform const *level = path[i].transform;
        uint32_t const f = path[i].flags;
        if ((f & kStepMoves) != 0)
            v += level->vTranslation;
        level->ParentToLocal(v, (f & kStepT) != 0, r, (f & kStepS) != 0, (f & kStepH) != 0);
    }
}

void Transform::ParentToGlobal(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (HasParent())
        pParent->LocalToGlobal(v, t, r, s, h);
}

void Transform::GlobalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (HasParent())
        pParent->GlobalToLocal(v, t, r, s, h);
}

// ---------------------------------------------------------------------------
// Quaternion conversions

void Transform::LocalToParent(Quaternion &q) const
{
    if (HasFlag(kFlagHasRotation))
        q = qRotation * q;
}

void Transform::ParentToLocal(Quaternion &q) const
{
    if (HasFlag(kFlagHasRotation))
        q = qRotation.GetConjugate() * q;
}

void Transform::LocalToGlobal(Quaternion &q) const
{
    Transform const *current = this;
    while (!current->IsUpToDate()) {
        if (current->HasFlag(kFlagHasRotation))
            q = current->qRotation * q;
        if (!current->HasParent() || !current->InheritsRotation())
            return;
        current = current->pParent;
    }
    q = current->qGlobalRotation * q;
}

void Transform::GlobalToLocal(Quaternion &q) const
{
    // Undone from the top of the inheriting chain down to this level.
    Path path;
    for (Transform const *level = this;; level = level->pParent) {
        if (!path.Add(level, 0)) {
            Log::Warning(LogCategory::kNone,
                         "Transform chain too deep for memory: rotation left in global space");
            return;
        }
        if (!level->HasParent() || !level->InheritsRotation())
            break;
    }
    for (uint32_t i = path.GetCount(); i-- > 0;)
        path[i].transform->ParentToLocal(q);
}

void Transform::ParentToGlobal(Quaternion &q) const
{
    if (HasParent())
        pParent->LocalToGlobal(q);
}

void Transform::GlobalToParent(Quaternion &q) const
{
    if (HasParent())
        pParent->GlobalToLocal(q);
}

// ---------------------------------------------------------------------------
// Sphere conversions

void Transform::LocalToGlobal(Sphere &sphere) const
{
    LocalToGlobal(sphere.GetCenter(), true, true, true, true);
    sphere.SetRadius(sphere.GetRadius() * Math::Max(vScale.x, Math::Max(vScale.y, vScale.z)));
}

void Transform::GlobalToLocal(Sphere &sphere) const
{
    GlobalToLocal(sphere.GetCenter(), true, true, true, true);
    Vector3 w(1.0f, 1.0f, 1.0f);
    w.SetLength(sphere.GetRadius());
    if (HasParent()) {
        if (InheritsScale())
            pParent->GlobalToLocal(w, false, false, true, true);
        else if (InheritsRotation())
            pParent->GlobalToLocal(w, false, false, false, true);
    }
    if (!w.IsNull() && HasScale())
        TransformDivideByScale(w, vScale);
    sphere.SetRadius(w.Length());
}

void Transform::LocalToParent(Sphere &sphere) const
{
    LocalToParent(sphere.GetCenter(), true, true, true, true);
    Vector3 w(1.0f, 1.0f, 1.0f);
    w.SetLength(sphere.GetRadius());
    if (!w.IsNull()) {
        if (HasScale())
            w *= vScale;
        if (HasShear())
            TransformApplyShear(w, vShear);
        if (HasFlag(kFlagHasRotation))
            w = TransformTurnToParent(qRotation, w);
    }
    sphere.SetRadius(w.Length());
}

void Transform::ParentToGlobal(Sphere &sphere) const
{
    if (HasParent())
        pParent->LocalToGlobal(sphere);
}

void Transform::GlobalToParent(Sphere &sphere) const
{
    if (HasParent())
        pParent->GlobalToLocal(sphere);
}

// ---------------------------------------------------------------------------
// Setters

void Transform::SetTranslation(Vector3 const &v, Space space)
{
    switch (space) {
    case kSpaceGlobal:
        vTranslation = v;
        if (HasParent() && InheritsTranslation())
            pParent->GlobalToLocal(vTranslation, true, true, true, true);
        break;
    case kSpaceParent:
        vTranslation = v;
        break;
    default:
        vTranslation += HasFlag(kFlagHasRotation) ? TransformTurnToParent(qRotation, v) : v;
        break;
    }
    iFlags |= kFlagHasTranslation;
    MarkChanged();
}

void Transform::Translate(Vector3 const &v, Space space)
{
    // Any space but the object's own is the parent's when there is no
    // parent: the global branch below needs one.
    if (space == kSpaceLocal)
        vTranslation += HasFlag(kFlagHasRotation) ? TransformTurnToParent(qRotation, v) : v;
    else if (space == kSpaceParent || !HasParent())
        vTranslation += v;
    else {
        Transform const &parent = *pParent;
        bool const byRotation = TranslationAffectedByParentRotation();
        bool const byScale = TranslationAffectedByParentScale();
        Vector3 w = v;
        if (parent.HasParent()) {
            if (parent.InheritsScale())
                parent.pParent->GlobalToLocal(w, false, byRotation, byScale, true);
            else if (parent.InheritsRotation())
                parent.pParent->GlobalToLocal(w, false, byRotation, false, true);
        }
        if (!w.IsNull()) {
            if (byRotation && parent.HasFlag(kFlagHasRotation))
                w = TransformTurnToLocal(parent.qRotation, w);
            if (byScale && parent.HasScale())
                TransformDivideByScale(w, parent.vScale);
        }
        vTranslation += w;
    }
    iFlags |= kFlagHasTranslation;
    MarkChanged();
}

void Transform::SetRotation(Quaternion const &q, Space space)
{
    switch (space) {
    case kSpaceGlobal:
        qRotation = q;
        if (HasParent() && InheritsRotation())
            pParent->GlobalToLocal(qRotation);
        break;
    case kSpaceParent:
        qRotation = q;
        break;
    default:
        qRotation = qRotation * q;
        break;
    }
    iFlags |= kFlagHasRotation;
    MarkChanged();
}

void Transform::Rotate(Quaternion const &q, Space space)
{
    if (space == kSpaceLocal)
        qRotation = qRotation * q;
    else if (space == kSpaceGlobal && HasParent() && InheritsRotation()) {
        // A turn about global axes, expressed about the parent's axes, so
        // that the global rotation becomes q * (global rotation).
        Quaternion const parentGlobal = pParent->GetRotation(kSpaceGlobal);
        qRotation = parentGlobal.GetConjugate() * q * parentGlobal * qRotation;
    } else
        qRotation = q * qRotation;
    iFlags |= kFlagHasRotation;
    MarkChanged();
}

void Transform::Rotate(Vector3 const &axis, float angle, Space space)
{
    Quaternion q;
    q.SetAxisAngle(axis, angle);
    Rotate(q, space);
}

void Transform::Rotate(Vector3 const &angles, Space space)
{
    Quaternion q;
    q.SetAngles(angles);
    Rotate(q, space);
}

void Transform::RotateAround(Vector3 const &pivot, Quaternion const &q, Space space)
{
    Quaternion turn = q;
    if (space == kSpaceLocal) {
        Quaternion const &r = qRotation;
        turn = r * q * Quaternion(r.x, r.y, r.z, -r.w);
    } else if (space == kSpaceGlobal && HasParent()) {
        Quaternion const g = pParent->GetRotation(kSpaceGlobal);
        turn = g * q * Quaternion(g.x, g.y, g.z, -g.w);
    }
    vTranslation = pivot + turn.TransformVector(vTranslation - pivot);
    iFlags |= kFlagHasTranslation;
    MarkChanged();
}

void Transform::Target(Vector3 const &point, Vector3 const &up, float factor, Space space)
{
    Vector3 const position = GetTranslation(kSpaceGlobal);
    Vector3 target = point;
    Vector3 upward = up;
    if (space == kSpaceParent && HasParent()) {
        pParent->LocalToGlobal(target, true, true, true, true);
        pParent->LocalToGlobal(upward, false, true, false, true);
    } else if (space == kSpaceLocal) {
        LocalToGlobal(target, true, true, true, true);
        if (!upward.IsNull()) {
            if (HasShear())
                TransformApplyShear(upward, vShear);
            if (HasFlag(kFlagHasRotation))
                upward = TransformTurnToParent(qRotation, upward);
            if (HasParent() && InheritsRotation())
                pParent->LocalToGlobal(upward, false, true, false, true);
        }
    }
    if (target == position || upward.IsNull() || factor < 0.0f)
        return;
    Vector3 const d = (target - position).Normalized();
    Vector3 u = upward.Normalized();
    if (d.IsEqualTo(u, Math::kEpsilon) || d.IsEqualTo(-u, Math::kEpsilon))
        u = GetXAxis(kSpaceGlobal).CrossProduct(d).Normalized();
    Vector3 const right = d.CrossProduct(u).Normalized();
    Vector3 const trueUp = right.CrossProduct(d).Normalized();
    Quaternion aim;
    aim.SetAxis(right, trueUp, -d);
    Quaternion result = aim;
    if (factor < 1.0f)
        result.Slerp(GetRotation(kSpaceGlobal), aim, factor);
    SetRotation(result, kSpaceGlobal);
}

void Transform::SetScale(Vector3 const &s)
{
    vScale = s;
    iFlags |= kFlagHasScale;
    MarkChanged();
}

void Transform::Scale(Vector3 const &s)
{
    vScale *= s;
    iFlags |= kFlagHasScale;
    MarkChanged();
}

void Transform::ResetScale()
{
    vScale.Set(1.0f, 1.0f, 1.0f);
    MarkChanged();
}

void Transform::SetShear(Vector3 const &h)
{
    vShear = h;
    iFlags |= kFlagHasShear;
    MarkChanged();
}

void Transform::Shear(Vector3 const &h)
{
    vShear += h;
    iFlags |= kFlagHasShear;
    MarkChanged();
}

void Transform::ResetShear()
{
    vShear.SetNull();
    MarkChanged();
}

void Transform::InterpolateTranslation(Vector3 const &a, Vector3 const &b, Space space, float t)
{
    SetTranslation(a + (b - a) * TransformClamp01(t), space);
}

void Transform::InterpolateRotation(Quaternion const &a, Quaternion const &b, Space space, float t)
{
    Quaternion q;
    q.Slerp(a, b, TransformClamp01(t));
    SetRotation(q, space);
}

void Transform::InterpolateScale(Vector3 const &a, Vector3 const &b, float t)
{
    vScale = a + (b - a) * TransformClamp01(t);
    iFlags |= kFlagHasScale;
    MarkChanged();
}

} // namespace Tovarin::EngineCore
