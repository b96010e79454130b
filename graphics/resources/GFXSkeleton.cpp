/*
 * Keeps a table of joints whose parent links are keys rather than indices, and derives each
 * joint's absolute bind pose by walking those links. Load checks the joint count, reads the joints
 * one section at a time through LoadJoint, then computes the absolute pose. Save writes only the
 * relative pose, since the absolute one is rebuilt on each load. Editing relative values or
 * parents leaves the absolute values as they were until ComputeAbsoluteValues is called.
 */
#include "graphics/resources/GFXSkeleton.h"

#include "files/File.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

namespace Tovarin::EngineCore {

namespace {

// The local rotation of a joint: its orientation applied before its
// rotation.
Quaternion SkeletonLocalRotation(GFXSkeleton::Joint const &joint)
{
    Quaternion q = joint.qRelativeOrientation * joint.qRelativeRotation;
    q.Normalize();
    return q;
}

void SkeletonReadPose(File &file, GFXSkeleton::Joint &joint)
{
    file >> joint.vRelativeTranslation >> joint.qRelativeRotation >> joint.qRelativeOrientation >>
        joint.vRelativeScale;
}

} // namespace

bool GFXSkeleton::Create(GFXSkeleton **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate skeleton");
        return false;
    }
    return true;
}

// An empty name gives key 0, the value that marks a root, so an empty parent name makes a joint a
// root.
uint32_t GFXSkeleton::GetJointKey(String const &name)
{
    return name.IsEmpty() ? 0 : Crc32::Compute(name.GetLength(), name.GetBuffer(), 0);
}

bool GFXSkeleton::GetJointIndex(uint32_t key, unsigned char &index) const
{
    uint32_t i = 0;
    // On failure index is left untouched. The cast below loses nothing: at most 255 joints are
    // held, so the highest index is 254.
    if (!oJoints.GetIndex(key, i))
        return false;
    index = (unsigned char)i;
    return true;
}

bool GFXSkeleton::GetJointIndex(String const &name, unsigned char &index) const
{
    return GetJointIndex(GetJointKey(name), index);
}

void GFXSkeleton::SetJointParent(unsigned char i, String const &name)
{
    SetJointParent(i, GetJointKey(name));
}

bool GFXSkeleton::AddEmptyJoint(String const &name)
{
    uint32_t const key = GetJointKey(name);
    if (oJoints.Contains(key) || oJoints.GetCount() >= kMaxJoints)
        return false;
    // The new joint starts as a root with an identity pose; its parent and relative transform are
    // set afterwards.
    Joint joint;
    joint.sName = name;
    return oJoints.Add(key, joint);
}

bool GFXSkeleton::SetJointName(unsigned char i, String const &name)
{
    if (i >= oJoints.GetCount())
        return false;
    uint32_t const oldKey = *oJoints.GetKeyAt(i);
    uint32_t const newKey = GetJointKey(name);
    // Renaming a joint to its present name also ends here, because its own key is already in the
    // table.
    if (oJoints.Contains(newKey))
        return false;
    // Copied by value, since the entry is removed from the table below and must outlive that.
    Joint const old = *oJoints.GetAt(i);
    Joint joint = old;
    joint.sName = name;
    // The table may be full: take the old entry out first and put it back
    // when the new one cannot be added.
    oJoints.Remove(oldKey);
    if (!oJoints.Add(newKey, joint)) {
        oJoints.Add(oldKey, old);
        return false;
    }
    // Children hold the parent's key, so their links must be moved to the new key or they would
    // find no parent.
    for (uint32_t j = 0; j < oJoints.GetCount(); ++j)
        if (oJoints.GetAt(j)->iParent == oldKey)
            oJoints.GetAt(j)->iParent = newKey;
    return true;
}

void GFXSkeleton::ComputeAbsoluteValues()
{
    uint32_t const count = oJoints.GetCount();
    // Each joint first gets its local values, which are already final for a root and are what a
    // joint in a cycle keeps.
    for (uint32_t i = 0; i < count; ++i) {
        Joint &joint = *oJoints.GetAt(i);
        joint.vAbsoluteTranslation = joint.vRelativeTranslation;
        joint.qAbsoluteRotation = SkeletonLocalRotation(joint);
        joint.vAbsoluteScale = joint.vRelativeScale;
    }
    // Joints are sorted by key, so a parent may come after its child. Each walk therefore reads
    // only the relative values of the ancestors, never their absolute ones. Scale is not
    // accumulated along the chain.
    for (uint32_t i = 0; i < count; ++i) {
        Joint &joint = *oJoints.GetAt(i);
        // A chain longer than the table holds goes round a cycle: the joint
        // is then left as a root.
        Vector3 translation = joint.vAbsoluteTranslation;
        Quaternion rotation = joint.qAbsoluteRotation;
        uint32_t key = joint.iParent;
        uint32_t steps = 0;
        bool cycle = false;
        while (key != 0) {
            Joint const *ancestor = oJoints.Get(key);
            // A parent key that is not in the table ends the chain: the last ancestor found acts
            // as the root.
            if (ancestor == nullptr)
                break;
            // With 3 joints a sound chain has at most 2 ancestors, so a fourth step can only mean
            // a cycle.
            if (++steps > count) {
                cycle = true;
                break;
            }
            Quaternion const q = SkeletonLocalRotation(*ancestor);
            rotation = q * rotation;
            rotation.Normalize();
            // For a unit quaternion, negating w gives the same rotation as the inverse, because a
            // quaternion and its negative turn a vector alike.
            translation =
                Quaternion(q.x, q.y, q.z, -q.w).TransformVector(translation) + ancestor->vRelativeTranslation;
            key = ancestor->iParent;
        }
        if (cycle) {
            Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s': joint %u is in a cycle of parents",
                          GetName().GetBuffer(), i);
            continue;
        }
        joint.vAbsoluteTranslation = translation;
        joint.qAbsoluteRotation = rotation;
    }
}

bool GFXSkeleton::LoadJoint(File &file, unsigned char version)
{
    Joint joint;
    uint32_t key = 0;
    if (version >= 2) {
        file >> key;
        SkeletonReadPose(file, joint);
        file >> joint.iParent;
        if (version >= 3)
            file >> joint.sName;
    } else {
        // Version 1 and older store names instead of keys, so both links are hashed here to match
        // the later layout.
        String name, parent;
        file >> name;
        SkeletonReadPose(file, joint);
        file >> parent;
        key = GetJointKey(name);
        joint.iParent = GetJointKey(parent);
    }
    // The scale in the file is read only to move past it; a loaded joint has unit scale.
    joint.vRelativeScale.Set(1.0f, 1.0f, 1.0f);
    if (file.HasError())
        return false;
    oJoints.Add(key, joint);
    return true;
}

bool GFXSkeleton::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kVersion))
        return false;
    uint32_t count = 0;
    file >> iFlags >> count;
    oJoints.RemoveAll();
    // Each joint is at least its section's length word.
    uint32_t const left = file.GetLength() - file.GetOffset();
    // The count is checked before any memory is reserved for it. With 40 bytes left, for example,
    // at most 10 joints can follow.
    if (file.HasError() || count > kMaxJoints || count > left / 4) {
        Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s' is damaged: %u joints", GetName().GetBuffer(),
                      count);
        file.Close();
        return false;
    }
    oJoints.Reserve(count);
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        file.BeginReadSection();
        ok = LoadJoint(file, version);
        file.EndReadSection();
    }
    file.Close();
    if (!ok) {
        Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s' is cut short", GetName().GetBuffer());
        // A partly read skeleton is not kept: a failed joint leaves the table empty.
        oJoints.RemoveAll();
        return false;
    }
    ComputeAbsoluteValues();
    return true;
}

bool GFXSkeleton::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        // StartSave is matched by a FinishSave on the failure path as well as at the end.
        FinishSave(false, false);
        return false;
    }
    file << iFlags << uint32_t(oJoints.GetCount());
    for (uint32_t i = 0; i < oJoints.GetCount(); ++i) {
        Joint const &joint = *oJoints.GetAt(i);
        file.BeginWriteSection();
        file << *oJoints.GetKeyAt(i) << joint.vRelativeTranslation << joint.qRelativeRotation
             << joint.qRelativeOrientation << joint.vRelativeScale << joint.iParent << joint.sName;
        file.EndWriteSection();
    }
    return FinishSave(file.Close(), false);
}

} // namespace Tovarin::EngineCore
