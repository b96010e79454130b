#pragma once

// What the shape tests of both script faces share: the skeleton of a root
// "hips" with a child "leg" one unit below it, and the pixel of the last
// drawn frame where a point of the world lands.

#include "foundation/Matrix44.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXSkeleton.h"
#include "tests/graphics/device/DeviceTestSupport.h"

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

// The pixel (alpha set) of the target where `p` lands through the
// view-projection matrix of a frame of width x height pixels.
inline uint32_t ProjectedPixel(GFXRenderTarget *target, Matrix44 const &viewProjection, Vector3 const &p,
                               uint16_t width, uint16_t height)
{
    float clip[4];
    for (uint8_t r = 0; r < 4; ++r)
        clip[r] = viewProjection.GetAt(r, 0) * p.x + viewProjection.GetAt(r, 1) * p.y +
                  viewProjection.GetAt(r, 2) * p.z + viewProjection.GetAt(r, 3);
    auto const x = uint16_t((clip[0] / clip[3] + 1.0f) * 0.5f * width);
    auto const y = uint16_t((clip[1] / clip[3] + 1.0f) * 0.5f * height);
    EXPECT_LT(x, width);
    EXPECT_LT(y, height);
    return DeviceTest::ReadTargetPixel(target, x, y) | 0xFFu;
}

} // namespace Tovarin::EngineCore::ShapeTestSupport
