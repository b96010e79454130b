#pragma once

#include "foundation/Crc32.h"
#include "foundation/Matrix44.h"
#include "foundation/String.h"
#include "graphics/resources/GFXSkeleton.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovarin::EngineCore::SkinningTest {

// A quarter turn about z. With this quaternion the engine's rotation
// matrices send x to -y and y to x.
inline Quaternion QuarterTurnZ() { return Quaternion(0.0f, 0.0f, 0.70710678f, 0.70710678f); }

// A skeleton whose joints each hang from the joint before, at the given
// offset from it (the first joint is the root, at its offset from the
// origin). Joint indices follow the skeleton's own order: look them up by
// name. The caller owns the reference.
inline GFXSkeleton *MakeChain(std::vector<char const *> const &names, std::vector<Vector3> const &offsets)
{
    Crc32::Init();
    GFXSkeleton *skeleton = nullptr;
    EXPECT_TRUE(GFXSkeleton::Create(&skeleton));
    if (skeleton == nullptr)
        return nullptr;
    for (char const *name : names)
        EXPECT_TRUE(skeleton->AddEmptyJoint(String(name)));
    for (size_t i = 0; i < names.size(); ++i) {
        unsigned char index = 0;
        EXPECT_TRUE(skeleton->GetJointIndex(String(names[i]), index));
        if (i > 0)
            skeleton->SetJointParent(index, Crc32::Compute(names[i - 1], 0));
        skeleton->SetJointRelativeTranslationAt(index, offsets[i]);
    }
    skeleton->ComputeAbsoluteValues();
    return skeleton;
}

inline unsigned char JointIndex(GFXSkeleton const *skeleton, char const *name)
{
    unsigned char index = 255;
    EXPECT_TRUE(skeleton->GetJointIndex(String(name), index)) << name;
    return index;
}

inline ::testing::AssertionResult Near(Vector3 const &a, Vector3 const &b, float eps = 1e-5f)
{
    if (a.IsEqualTo(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") instead of ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult IsIdentity(Matrix44 const &m, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        float const want = (i % 5 == 0) ? 1.0f : 0.0f;
        if (m.m[i] < want - eps || m.m[i] > want + eps)
            return ::testing::AssertionFailure() << "element " << i << " is " << m.m[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace Tovarin::EngineCore::SkinningTest
