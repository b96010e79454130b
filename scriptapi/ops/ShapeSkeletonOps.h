#pragma once

#include "foundation/GFXColor.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXCurve;
class GFXSkinningData;
class Object;

// The operations of the script shape package on the skeleton pose of the
// object's skinned mesh instance and on the curves its shape carries,
// shared by the package's faces. Spaces are the script's: 0 global, 1
// parent, any other the object's own.
class ShapeSkeletonOps
{
public:
    // A joint of the skinning data of an object's mesh instance.
    struct Joint
    {
        Object *pObject = nullptr;
        GFXSkinningData *pData = nullptr;
        unsigned char iIndex = 0;
    };

    // The skinning data of the object's mesh instance, or null.
    static GFXSkinningData *GetSkinningData(Object const *object);
    // The joint of that name in the instance's skeleton; false when the
    // object has no skinned instance or the skeleton no such joint.
    static bool FindJoint(Object *object, char const *name, Joint &joint);

    // Setters: each one writes between a write lock and its unlock, which
    // recomputes the pose (and the instances that follow it) when something
    // changed, then marks the volumes of the object and its parents out of
    // date. Factors are kept within [0, 1], not a number giving 0.
    static void OverrideTranslation(Joint const &joint, Vector3 const &target, uint32_t space, float factor);
    // `target` is a rotation as the engine stores it.
    static void OverrideRotation(Joint const &joint, Quaternion const &target, uint32_t space, float factor);
    static void SetRuntimeTranslation(Joint const &joint, Vector3 const &v);
    static void SetRuntimeRotation(Joint const &joint, Quaternion const &q);
    static void SetRuntimeScale(Joint const &joint, Vector3 const &s);
    // Nothing (no lock, no invalidation) when the flag already has the
    // value.
    static void SetInheritsUniformScale(Joint const &joint, bool inherits);

    // The joint's absolute translation and rotation, read under a read
    // lock, in a script space; the rotation as the engine stores it.
    static Vector3 GetTranslation(Joint const &joint, uint32_t space);
    static Quaternion GetRotation(Joint const &joint, uint32_t space);
    // The rotation as Euler angles in degrees, and the unit vector `axis`
    // turned by it.
    static Vector3 GetRotationAngles(Joint const &joint, uint32_t space);
    static Vector3 GetAxis(Joint const &joint, uint32_t space, Vector3 const &axis);
    // Empty for a root joint.
    static String GetParentName(Joint const &joint);

    // The object's skeleton follows the master's from the master's next
    // recomputation on. Refused (false) without skinning data on both, for
    // the object itself and for a master that already follows the object.
    static bool AddCloneModifier(Object const *object, Object const *master);

    // ---- Curves -------------------------------------------------------------
    // The curve at an index below the count of the object's shape, or null.
    static GFXCurve *GetCurve(Object const *object, uint32_t curve);
    static uint32_t GetCurveCount(Object const *object);
    // Appends a curve of the type (its low 8 bits), giving the object shape
    // attributes when it has none; false when it could not.
    static bool AddCurve(Object *object, uint32_t type);
    static void RemoveCurve(Object const *object, uint32_t curve);
    static void AddCurvePoint(Object *object, uint32_t curve, Vector3 const &p);
    // A point index out of range removes nothing, but the volumes are
    // marked out of date all the same.
    static void RemoveCurvePoint(Object *object, uint32_t curve, uint32_t point);
    static void SetCurvePoint(Object *object, uint32_t curve, uint32_t point, Vector3 const &p);
    // The red, green and blue of a colour at one end of the curve, or its
    // opacity, from 0 to 1; the other channels are kept.
    static void SetCurveColor(GFXCurve *curve, bool end, float r, float g, float b);
    static void SetCurveOpacity(GFXCurve *curve, bool end, float opacity);
    // The point and colour (red, green, blue, alpha) at `factor` along the
    // curve, the factor kept within [0, 1]; false, with zeros, without a
    // curve.
    static bool EvaluateCurve(Object const *object, uint32_t curve, float factor, Vector3 &point,
                              float rgba[4]);
    // The curve's point count; 0 without a curve.
    static uint32_t GetCurvePointCount(Object const *object, uint32_t curve);
    // A control point; (0, 0, 0) without a curve or such a point.
    static Vector3 GetCurvePoint(Object const *object, uint32_t curve, uint32_t point);
    // The colour at one end; black and clear without a curve.
    static GFXColor GetCurveColor(Object const *object, uint32_t curve, bool end);
    // The length; 0 without a curve.
    static float GetCurveLength(Object const *object, uint32_t curve);
};

} // namespace Tovarin::EngineCore
