#pragma once

// What the shape tests of both script faces share: the skeleton of a root
// "hips" with a child "leg" one unit below it.

#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXSkeleton.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore::ShapeTestSupport {

// Gives an empty skeleton the joints "hips" and "leg", the leg at
// (0, -1, 0) below the hips, and computes its absolute values.
inline void MakeHipsAndLeg(GFXSkeleton *skeleton)
{
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->AddEmptyJoint(String("hips")));
    ASSERT_TRUE(skeleton->AddEmptyJoint(String("leg")));
    unsigned char leg = 0;
    ASSERT_TRUE(skeleton->GetJointIndex(String("leg"), leg));
    skeleton->SetJointParent(leg, String("hips"));
    skeleton->SetJointRelativeTranslationAt(leg, Vector3(0.0f, -1.0f, 0.0f));
    skeleton->ComputeAbsoluteValues();
}

} // namespace Tovarin::EngineCore::ShapeTestSupport
