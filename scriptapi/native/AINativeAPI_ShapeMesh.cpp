// The native shape package, first part: the mesh instance's opacity, the
// mesh and its counts, runtime meshes, and the skeleton's joints with their
// overrides. Each callback reads its records, calls the ShapeOps or
// ShapeSkeletonOps operation the Lua face calls too, and writes its results
// with the package's neutral values.

#include "scriptapi/native/AINativeAPI.h"

#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SfxOps.h"
#include "scriptapi/ops/ShapeOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using NativeJoint = ShapeSkeletonOps::Joint;

// The object whose handle is argument `index`. The default of 0 suits the callbacks that take
// their object first; addSkeletonCloneModifier also reads a second object at index 1. The result
// is handed on without a test, except in createRuntimeMesh, which answers nil for a null object
// itself.
Object *NativeShapeObject(int count, Record const *arguments, int index = 0)
{
    return Args::ToObject(count, arguments, index);
}

// Counts reach the script as floats, so they are exact up to 16777216 (2 to the 24th); 16777217
// would already be rounded to 16777216.
int NativeShapeCount(Record *results, uint32_t value)
{
    Results::Number(results[0], float(value));
    return 1;
}

// Callers pass the temporary String an operation returns. It lives until their whole return
// expression is done, so the buffer is still valid while Results::String reads it.
int NativeShapeText(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// The joint (hObject, sJointName) names; a name given as nil or as the
// empty text names no joint.
bool NativeShapeJoint(int count, Record const *arguments, NativeJoint &joint)
{
    // The name is read at once through name[0], so this relies on Args::String giving a readable
    // text even where the argument is missing.
    char const *name = Args::String(count, arguments, 1);
    // The test for an empty name comes first and skips both the object lookup and FindJoint. When
    // the answer is false, `joint` holds nothing to use, which is why callers touch it only after
    // a true answer.
    return name[0] != '\0' && ShapeSkeletonOps::FindJoint(NativeShapeObject(count, arguments), name, joint);
}

// Fills the same three slots a vector result would, so a script that unpacks x, y and z gets nils
// in all of them instead of leftovers.
int NativeShapeNils(Record *results)
{
    for (int i = 0; i < 3; ++i)
        Results::Nil(results[i]);
    return 3;
}

// A joint getter of three numbers in the space of argument 2; three nils
// without a joint.
int NativeShapeJointVector(int count, Record const *arguments, Record *results,
                           Vector3 (*get)(NativeJoint const &, uint32_t))
{
    NativeJoint joint;
    if (!NativeShapeJoint(count, arguments, joint))
        return NativeShapeNils(results);
    // The function pointer is the one thing that differs between the translation and rotation
    // getters. The space is passed on as the plain unsigned number the script gave; it is not
    // checked here.
    return Results::Vector(results, get(joint, Args::Unsigned(count, arguments, 2)));
}

// Shared by the X, Y and Z axis callbacks, which differ in the unit vector they hand over.
// Arguments are laid out as for NativeShapeJointVector: object, joint name, space.
int NativeShapeJointAxis(int count, Record const *arguments, Record *results, Vector3 const &axis)
{
    NativeJoint joint;
    if (!NativeShapeJoint(count, arguments, joint))
        return NativeShapeNils(results);
    return Results::Vector(results, ShapeSkeletonOps::GetAxis(joint, Args::Unsigned(count, arguments, 2), axis));
}

// `space` is the index of the argument holding the space, not the space itself, and the number
// passed last to OverrideRotation follows it directly. Three rotation numbers at 2 to 4 put the
// space at 5 and that number at 6; a quaternion at 2 to 5 moves them to 6 and 7.
int NativeShapeOverrideRotation(int count, Record const *arguments, Quaternion const &rotation, int space)
{
    NativeJoint joint;
    if (NativeShapeJoint(count, arguments, joint))
        ShapeSkeletonOps::OverrideRotation(joint, rotation, Args::Unsigned(count, arguments, space),
                                           Args::Number(count, arguments, space + 1));
    // No results in either case: a script is not told that the joint was not found.
    return 0;
}

} // namespace

// Opens the definition of one member callback: NATIVE_SHAPE_CALLBACK(getMesh) becomes
// AINativeAPI::shape_getMesh. The bodies depend on the parameter names given here, and those
// without results cast `results` to void to keep the compiler from warning about an unused
// parameter.
#define NATIVE_SHAPE_CALLBACK(function)                                                                      \
    int AINativeAPI::shape_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

// ---------------------------------------------------------------------------
// Opacity, the mesh and its counts

NATIVE_SHAPE_CALLBACK(setMeshOpacity)
{
    (void)results;
    ShapeOps::SetMeshOpacity(NativeShapeObject(count, arguments), Args::Number(count, arguments, 1));
    return 0;
}

NATIVE_SHAPE_CALLBACK(getMeshOpacity)
{
    Results::Number(results[0], ShapeOps::GetMeshOpacity(NativeShapeObject(count, arguments)));
    return 1;
}

NATIVE_SHAPE_CALLBACK(getMeshName)
{
    return NativeShapeText(results, ShapeOps::GetMeshName(NativeShapeObject(count, arguments)));
}

NATIVE_SHAPE_CALLBACK(getMeshTriangleCount)
{
    return NativeShapeCount(results, ShapeOps::GetMeshTriangleCount(NativeShapeObject(count, arguments)));
}

NATIVE_SHAPE_CALLBACK(getMeshVertexCount)
{
    return NativeShapeCount(results, ShapeOps::GetMeshVertexCount(NativeShapeObject(count, arguments)));
}

NATIVE_SHAPE_CALLBACK(getSkeletonName)
{
    return NativeShapeText(results, ShapeOps::GetSkeletonName(NativeShapeObject(count, arguments)));
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointCount)
{
    return NativeShapeCount(results, ShapeOps::GetSkeletonJointCount(NativeShapeObject(count, arguments)));
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointNameAt)
{
    // The position is read as unsigned and passed on without comparing it to the joint count here.
    return NativeShapeText(results, ShapeOps::GetSkeletonJointNameAt(NativeShapeObject(count, arguments),
                                                                     Args::Unsigned(count, arguments, 1)));
}

NATIVE_SHAPE_CALLBACK(createRuntimeMesh)
{
    Object *object = NativeShapeObject(count, arguments);
    if (object == nullptr) {
        // Without an object the callback answers one nil before any mesh is created, so the script
        // gets one result on both paths.
        Results::Nil(results[0]);
        return 1;
    }
    // With one argument the mesh starts empty.
    bool const clone = count >= 2 && Args::Boolean(count, arguments, 1);
    // The handle carries the mesh tag that setMesh asks for, so a mesh made here can be given
    // straight to setMesh, as can one from getMesh.
    Results::Handle(results[0], AIStack::eHandleMesh, ShapeOps::CreateRuntimeMesh(object, clone));
    return 1;
}

NATIVE_SHAPE_CALLBACK(setMesh)
{
    // The second handle must be a mesh handle: any other kind names no mesh.
    auto *mesh = static_cast<GFXMesh *>(Args::HandleTarget(count, arguments, 1, AIStack::eHandleMesh));
    // SetMesh is called whether or not the second argument named a mesh; the boolean is its own
    // answer and the sole sign of success the script gets.
    Results::Boolean(results[0], ShapeOps::SetMesh(NativeShapeObject(count, arguments), mesh));
    return 1;
}

NATIVE_SHAPE_CALLBACK(getMesh)
{
    Results::Handle(results[0], AIStack::eHandleMesh, ShapeOps::GetMesh(NativeShapeObject(count, arguments)));
    return 1;
}

// ---------------------------------------------------------------------------
// Skeleton joints

NATIVE_SHAPE_CALLBACK(addSkeletonCloneModifier)
{
    (void)results;
    // Both arguments are object handles, and their order is kept: argument 0 is the first operand
    // of AddCloneModifier, argument 1 the second.
    ShapeSkeletonOps::AddCloneModifier(NativeShapeObject(count, arguments), NativeShapeObject(count, arguments, 1));
    return 0;
}

NATIVE_SHAPE_CALLBACK(setSkeletonJointCustomScale)
{
    (void)results;
    NativeJoint joint;
    if (NativeShapeJoint(count, arguments, joint))
        ShapeSkeletonOps::SetRuntimeScale(joint, Args::Vector(count, arguments, 2));
    return 0;
}

NATIVE_SHAPE_CALLBACK(overrideSkeletonJointTranslation)
{
    (void)results;
    NativeJoint joint;
    // The vector takes arguments 2, 3 and 4, which is why the space is read at 5 and the last
    // number at 6.
    if (NativeShapeJoint(count, arguments, joint))
        ShapeSkeletonOps::OverrideTranslation(joint, Args::Vector(count, arguments, 2),
                                              Args::Unsigned(count, arguments, 5), Args::Number(count, arguments, 6));
    return 0;
}

NATIVE_SHAPE_CALLBACK(overrideSkeletonJointRotation)
{
    (void)results;
    // StoredRotation turns the three numbers into the quaternion, which goes on as it comes,
    // without the sign change the quaternion callback below makes for itself.
    return NativeShapeOverrideRotation(count, arguments,
                                       SfxOps::StoredRotation(Args::Vector(count, arguments, 2)), 5);
}

NATIVE_SHAPE_CALLBACK(overrideSkeletonJointRotationQuaternion)
{
    (void)results;
    // Joints keep their rotations with w of the opposite sign.
    Quaternion rotation(Args::Number(count, arguments, 2), Args::Number(count, arguments, 3),
                        Args::Number(count, arguments, 4), -Args::Number(count, arguments, 5));
    // Scripts may pass a quaternion of any length, so it is brought to unit length before the
    // override. For example (0, 0, 0, 2) is read as (0, 0, 0, -2) and becomes (0, 0, 0, -1).
    rotation.Normalize();
    return NativeShapeOverrideRotation(count, arguments, rotation, 6);
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointTranslation)
{
    return NativeShapeJointVector(count, arguments, results, ShapeSkeletonOps::GetTranslation);
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointRotation)
{
    return NativeShapeJointVector(count, arguments, results, ShapeSkeletonOps::GetRotationAngles);
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointXAxis)
{
    return NativeShapeJointAxis(count, arguments, results, Vector3(1.0f, 0.0f, 0.0f));
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointYAxis)
{
    return NativeShapeJointAxis(count, arguments, results, Vector3(0.0f, 1.0f, 0.0f));
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointZAxis)
{
    return NativeShapeJointAxis(count, arguments, results, Vector3(0.0f, 0.0f, 1.0f));
}

NATIVE_SHAPE_CALLBACK(getSkeletonJointParentJointName)
{
    NativeJoint joint;
    // Without a joint the answer is the empty text, not nil as in the vector getters, so a script
    // must test for "" here.
    return NativeShapeText(results, NativeShapeJoint(count, arguments, joint) ? ShapeSkeletonOps::GetParentName(joint)
                                                                              : String());
}

NATIVE_SHAPE_CALLBACK(setSkeletonJointInheritsParentUniformScale)
{
    (void)results;
    NativeJoint joint;
    // The flag is argument 2, directly after the joint name; this setting takes no space argument.
    if (NativeShapeJoint(count, arguments, joint))
        ShapeSkeletonOps::SetInheritsUniformScale(joint, Args::Boolean(count, arguments, 2));
    return 0;
}

} // namespace Tovarin::EngineCore
