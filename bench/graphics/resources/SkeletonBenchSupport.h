#pragma once

#include "foundation/Crc32.h"
#include "foundation/String.h"
#include "graphics/resources/GFXSkeleton.h"

#include <cstdio>

namespace Tovarin::EngineCore::SkeletonBench {

// The name of joint j of a benchmark skeleton.
inline String JointName(uint32_t j)
{
    char name[16];
    std::snprintf(name, sizeof(name), "j%u", j);
    return String(name);
}

// A skeleton of `count` joints "j0", "j1"... forming a binary tree (joint j
// hangs from joint (j - 1) / 2), each a unit above its parent, as a
// character's limbs branch. The caller owns the reference.
inline GFXSkeleton *MakeTree(uint32_t count)
{
    Crc32::Init();
    GFXSkeleton *skeleton = nullptr;
    GFXSkeleton::Create(&skeleton);
    for (uint32_t j = 0; j < count; ++j)
        skeleton->AddEmptyJoint(JointName(j));
    for (uint32_t j = 1; j < count; ++j) {
        unsigned char index = 0;
        skeleton->GetJointIndex(JointName(j), index);
        String const parent = JointName((j - 1) / 2);
        skeleton->SetJointParent(index, Crc32::Compute(parent.GetBuffer(), 0));
        skeleton->SetJointRelativeTranslationAt(index, Vector3(0.0f, 1.0f, 0.0f));
    }
    skeleton->ComputeAbsoluteValues();
    return skeleton;
}

} // namespace Tovarin::EngineCore::SkeletonBench
