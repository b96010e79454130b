// The native navigation package: objects walking a scene's navigation mesh
// and the mesh's nodes. Node numbers cross as unsigned numbers; the
// all-ones value, no node, comes back as nil. The callbacks call the
// NavigationOps operations the Lua face calls, or the controller setting
// NavigationOps::GetController reaches; none logs.

#include "scriptapi/native/AINativeAPI.h"

#include "object/Object.h"
#include "object/controllers/NAVController.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/NavigationOps.h"

#include <limits>

namespace Tovarin::EngineCore {

namespace {

using NavigationArgs = AINativeArguments;
using NavigationRecord = KVRX::AIVariable;

// The index defaults to 0, the object that the callback is about. The two nearest-node callbacks
// also pass 1 to read their second object from the next record.
Object *NativeNavigationObject(int count, NavigationRecord const *arguments, int index = 0)
{
    return NavigationArgs::ToObject(count, arguments, index);
}

// The result can be null, and the callers in this file test it before calling a member or reading
// a value. Keep that test in new callbacks that use the controller directly.
NAVController *NativeNavigationController(int count, NavigationRecord const *arguments)
{
    return NavigationOps::GetController(NativeNavigationObject(count, arguments));
}

// The static_cast makes no check of its own, so the handle kind asked for and the type cast to
// have to agree. If one is changed, the other must follow.
Scene const *NativeNavigationScene(int count, NavigationRecord const *arguments)
{
    return static_cast<Scene const *>(
        NavigationArgs::HandleTarget(count, arguments, 0, AIStack::eHandleScene));
}

// The returned 1 is the number of records written. Callbacks return 0 when they write nothing and
// 3 for a vector, so the return value and the writes must be changed together.
int NativeNavigationBoolean(NavigationRecord *results, bool value)
{
    AINativeResults::Boolean(results[0], value);
    return 1;
}

int NativeNavigationNode(NavigationRecord *results, uint32_t node)
{
    // The test has to come before the conversion to float. The all-ones value 4294967295 would
    // round to 4294967296 and reach the script as if it were an ordinary node number. A float
    // holds whole numbers exactly up to 16777216.
    if (node == NavigationOps::kNoNode)
        AINativeResults::Nil(results[0]);
    else
        AINativeResults::Number(results[0], float(node));
    return 1;
}

// Shared body of the plain setters: the member pointer picks which controller value is set, from
// the number in record 1. Without a controller nothing is set, and the script gets no results in
// either case.
int NativeNavigationSetValue(int count, NavigationRecord const *arguments, void (NAVController::*set)(float))
{
    if (NAVController *controller = NativeNavigationController(count, arguments))
        (controller->*set)(NavigationArgs::Number(count, arguments, 1));
    return 0;
}

// Shared body of the plain float getters. One number is written even without a controller, so the
// fallback looks the same to the script as a real reading of that value. Callers whose neutral
// value is not 0 pass their own.
int NativeNavigationGetValue(int count, NavigationRecord const *arguments, NavigationRecord *results,
                             float (NAVController::*get)() const, float fallback = 0.0f)
{
    NAVController const *controller = NativeNavigationController(count, arguments);
    AINativeResults::Number(results[0], controller != nullptr ? (controller->*get)() : fallback);
    return 1;
}

// A missing controller is turned into kNoNode, so it takes the same path as a controller that has
// no node: both reach the script as nil.
int NativeNavigationGetNode(int count, NavigationRecord const *arguments, NavigationRecord *results,
                            uint32_t (NAVController::*get)() const)
{
    NAVController const *controller = NativeNavigationController(count, arguments);
    return NativeNavigationNode(results,
                                controller != nullptr ? (controller->*get)() : NavigationOps::kNoNode);
}

// Shared body of the node flag questions: record 0 is the scene and record 1 the node number. The
// value that counts as yes is passed along as `expected`, which lets a question be asked through
// the opposite flag, as isNodeEnabled does.
int NativeNavigationTestNode(int count, NavigationRecord const *arguments, NavigationRecord *results,
                             NavigationOps::NodeFlagTest test, bool expected)
{
    return NativeNavigationBoolean(
        results, NavigationOps::TestNode(NativeNavigationScene(count, arguments),
                                         NavigationArgs::Unsigned(count, arguments, 1), test, expected));
}

} // namespace

// Builds the signature of one callback by pasting the name after navigation_. The parameter names
// count, arguments and results are fixed here, and the bodies below and the two macros that follow
// rely on them.
#define NATIVE_NAVIGATION_CALLBACK(function)                                                                 \
    int AINativeAPI::navigation_##function(int count, KVRX::AIVariable const *arguments,                     \
                                           KVRX::AIVariable *results)

// Defines a whole callback, so it is used without a body. The member must take one float and
// return nothing, to fit the pointer type of NativeNavigationSetValue. The cast to void keeps the
// unused results parameter from raising a warning.
#define NATIVE_NAVIGATION_SETTER(function, member)                                                           \
    NATIVE_NAVIGATION_CALLBACK(function)                                                                     \
    {                                                                                                        \
        (void)results;                                                                                       \
        return NativeNavigationSetValue(count, arguments, &NAVController::member);                           \
    }

// Passes no fallback, so a getter made this way answers 0 without a controller. A getter that
// needs another answer is written out by hand, as getPathMaxLength is.
#define NATIVE_NAVIGATION_GETTER(function, member)                                                           \
    NATIVE_NAVIGATION_CALLBACK(function)                                                                     \
    {                                                                                                        \
        return NativeNavigationGetValue(count, arguments, results, &NAVController::member);                  \
    }

// ---------------------------------------------------------------------------
// The object's controller

NATIVE_NAVIGATION_CALLBACK(setTargetNode)
{
    // Goes through NavigationOps with the object, not through a controller member, because the
    // script is told whether the operation succeeded.
    return NativeNavigationBoolean(
        results, NavigationOps::SetTargetNode(NativeNavigationObject(count, arguments),
                                              NavigationArgs::Unsigned(count, arguments, 1)));
}

NATIVE_NAVIGATION_SETTER(setAcceleration, SetAcceleration)
NATIVE_NAVIGATION_GETTER(getAcceleration, GetAcceleration)

NATIVE_NAVIGATION_CALLBACK(setSpeedLimit)
{
    (void)results;
    // The setter macro does not fit here: the speed limit is set by a NavigationOps operation that
    // takes the object, while getSpeedLimit below reads the controller directly.
    NavigationOps::SetSpeedLimit(NativeNavigationObject(count, arguments),
                                 NavigationArgs::Number(count, arguments, 1));
    return 0;
}

// Some script names differ from the controller's: the height offset is its Y offset, and the wait
// timeout is its maximum wait time.
NATIVE_NAVIGATION_GETTER(getSpeedLimit, GetSpeedLimit)
NATIVE_NAVIGATION_SETTER(setHeightOffset, SetYOffset)
NATIVE_NAVIGATION_GETTER(getHeightOffset, GetYOffset)
NATIVE_NAVIGATION_SETTER(setWaitTimeout, SetMaxWaitTime)
NATIVE_NAVIGATION_GETTER(getWaitTimeout, GetMaxWaitTime)

NATIVE_NAVIGATION_CALLBACK(getNode)
{
    // The script's "node" is the controller's current node, not its target. Nil can mean either no
    // controller or no current node.
    return NativeNavigationGetNode(count, arguments, results, &NAVController::GetCurrentNode);
}

NATIVE_NAVIGATION_CALLBACK(getTargetNode)
{
    return NativeNavigationGetNode(count, arguments, results, &NAVController::GetTargetNode);
}

// A distance of 0 is also the answer without a controller, so by itself it does not prove that the
// target was reached. getSpeed reads the current speed, which is separate from the limit.
NATIVE_NAVIGATION_GETTER(getTargetNodeDistance, GetTargetNodeDistance)
NATIVE_NAVIGATION_GETTER(getSpeed, GetCurrentSpeed)

NATIVE_NAVIGATION_CALLBACK(getVelocity)
{
    // Three numbers are written in either case. Without a controller they are zeros, unlike
    // getNodeTranslation, which answers three nils when it has no position.
    NAVController const *controller = NativeNavigationController(count, arguments);
    return AINativeResults::Vector(results, controller != nullptr ? controller->GetCurrentVelocity()
                                                                  : Vector3(0.0f, 0.0f, 0.0f));
}

NATIVE_NAVIGATION_CALLBACK(setRandomTargetNode)
{
    return NativeNavigationBoolean(
        results, NavigationOps::SetRandomTargetNode(NativeNavigationObject(count, arguments)));
}

NATIVE_NAVIGATION_CALLBACK(setNearestTargetNode)
{
    // Both records hold objects, so only their order tells them apart: record 0 is passed first
    // and record 1 second. setNearestNode uses the same layout.
    return NativeNavigationBoolean(
        results, NavigationOps::SetNearestTargetNode(NativeNavigationObject(count, arguments),
                                                     NativeNavigationObject(count, arguments, 1)));
}

NATIVE_NAVIGATION_CALLBACK(setNearestNode)
{
    return NativeNavigationBoolean(
        results, NavigationOps::SetNearestNode(NativeNavigationObject(count, arguments),
                                               NativeNavigationObject(count, arguments, 1)));
}

NATIVE_NAVIGATION_SETTER(setPathMaxLength, SetPathMaxLength)

// Without a controller the path has no limit: the largest number.
NATIVE_NAVIGATION_CALLBACK(getPathMaxLength)
{
    return NativeNavigationGetValue(count, arguments, results, &NAVController::GetPathMaxLength,
                                    std::numeric_limits<float>::max());
}

NATIVE_NAVIGATION_CALLBACK(getPathNodeCount)
{
    // The count is converted to float here because NativeNavigationGetValue accepts only members
    // that return float. Without a controller it is 0, so a script loop over the path nodes does
    // not run.
    NAVController const *controller = NativeNavigationController(count, arguments);
    AINativeResults::Number(results[0],
                            controller != nullptr ? float(controller->GetCurrentPathNodeCount()) : 0.0f);
    return 1;
}

NATIVE_NAVIGATION_CALLBACK(getPathNodeAt)
{
    // The index goes to NavigationOps as it was read, with no range test here. A kNoNode answer
    // becomes nil through NativeNavigationNode.
    return NativeNavigationNode(results,
                                NavigationOps::GetPathNodeAt(NativeNavigationObject(count, arguments),
                                                             NavigationArgs::Unsigned(count, arguments, 1)));
}

// ---------------------------------------------------------------------------
// The scene's nodes

NATIVE_NAVIGATION_CALLBACK(enableNodesInBox)
{
    (void)results;
    // Each vector takes three records: the first is in records 1 to 3, the second in 4 to 6, and
    // the switch follows in 7.
    NavigationOps::EnableNodesInBox(
        NativeNavigationScene(count, arguments), NavigationArgs::Vector(count, arguments, 1),
        NavigationArgs::Vector(count, arguments, 4), NavigationArgs::Boolean(count, arguments, 7));
    return 0;
}

NATIVE_NAVIGATION_CALLBACK(enableNode)
{
    (void)results;
    NavigationOps::EnableNode(NativeNavigationScene(count, arguments),
                              NavigationArgs::Unsigned(count, arguments, 1),
                              NavigationArgs::Boolean(count, arguments, 2));
    return 0;
}

// Three nils, not zeros, for a node the scene does not have.
NATIVE_NAVIGATION_CALLBACK(getNodeTranslation)
{
    // The position is filled in by the operation and is used only when the operation returns true.
    Vector3 position;
    if (!NavigationOps::GetNodeTranslation(NativeNavigationScene(count, arguments),
                                           NavigationArgs::Unsigned(count, arguments, 1), position)) {
        // Failure still gives three results, as success does, so a script that assigns x, y and z
        // gets the same number of values on both paths.
        for (int i = 0; i < 3; ++i)
            AINativeResults::Nil(results[i]);
        return 3;
    }
    return AINativeResults::Vector(results, position);
}

NATIVE_NAVIGATION_CALLBACK(isNodeOnBorder)
{
    return NativeNavigationTestNode(count, arguments, results, &SceneNavigationManager::IsNodeOnBorderAt,
                                    true);
}

NATIVE_NAVIGATION_CALLBACK(isNodeEnabled)
{
    // Asks the opposite flag and expects false: a node whose disabled flag is set answers false
    // here, and one whose flag is clear answers true. Changing the test without changing the
    // expected value would invert the result.
    return NativeNavigationTestNode(count, arguments, results, &SceneNavigationManager::IsNodeDisabledAt,
                                    false);
}

NATIVE_NAVIGATION_CALLBACK(isNodeInUse)
{
    return NativeNavigationTestNode(count, arguments, results, &SceneNavigationManager::IsNodeInUseAt, true);
}

#undef NATIVE_NAVIGATION_GETTER
#undef NATIVE_NAVIGATION_SETTER
#undef NATIVE_NAVIGATION_CALLBACK

} // namespace Tovarin::EngineCore
