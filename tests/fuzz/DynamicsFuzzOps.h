#pragma once

// The encoding of the dynamics harness's inputs, shared with the seed maker:
// each call is an operation byte, a target byte, then the operation's value
// bytes. A value byte below kValueTableSize picks a value from the table
// (numbers the physics library cannot take among them), one from there up
// to kRawValue is a small number, and kRawValue is followed by the four
// bytes of a float.

#include <cstdint>

namespace DynamicsFuzzOps {

enum Op : uint8_t
{
    kSphere,
    kBox,
    kCapsule,
    kComposite,
    kMass,
    kKinematic,
    kSurface,
    kDamping,
    kSpeedLimits,
    kAutoIdle,
    kGuardBox,
    kSwitches,
    kVelocity,
    kForce,
    kOffset,
    kTranslate,
    kRotate,
    kJoint,
    kJointSetting,
    kRemoveJoint,
    kDestroyBody,
    kTimeStep,
    kGravity,
    kIterations,
    kTimeFactor,
    kFrames,
    kFloor,
    kRay,
    kOpCount
};

// Indices into the value table.
enum Value : uint8_t
{
    kZero,
    kOne,
    kMinusOne,
    kHalf,
    kNaN,
    kInfinity,
    kMinusInfinity,
    kLargestFloat,
    kMinusLargestFloat,
    kHuge,
    kMinusHuge,
    kWorldEdge,
    kPastWorld,
    kTiny,
    kDenormal,
    kTen,
    kValueTableSize
};

constexpr uint8_t kRawValue = 255;

} // namespace DynamicsFuzzOps
