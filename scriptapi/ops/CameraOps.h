#pragma once

#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXMesh;
class Object;
class ObjectCameraAttributes;

// The operations of the script camera package on objects' camera
// attributes, shared by its faces: degrees, the clear colour's bytes, the
// matrices refreshed for the current output, projection through the
// viewport's rotation, frustum tests and the resources a camera holds
// (render map, distortion map, distortion mesh), named as the running AI
// model means them.
class CameraOps
{
public:
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    // Distortion map kinds scripts pass.
    static constexpr uint8_t kMapTypeTexture = 1;
    static constexpr uint8_t kMapTypePixelMap = 5;

    // The object's camera attributes; null for no object or an object that
    // is not a camera.
    static ObjectCameraAttributes *GetCamera(Object const *object);

    // The field of view in degrees; a changed value marks the projection.
    static void SetFieldOfView(ObjectCameraAttributes *camera, float degrees);
    static float GetFieldOfView(ObjectCameraAttributes const *camera);
    // A colour channel of 0 to 1 as its byte, clamped.
    static uint8_t ToColorByte(float value);

    // Rebuilds the matrices for what the device draws into now: aspect 1
    // into the camera's render map, else the current target's viewport;
    // nothing when there is no usable target.
    static void RefreshMatrices(ObjectCameraAttributes *camera);
    // A global point in the unrotated screen's device coordinates, and back.
    static Vector3 ProjectPoint(ObjectCameraAttributes *camera, Vector3 const &point);
    static Vector3 UnprojectPoint(ObjectCameraAttributes *camera, Vector3 const &point);
    // The point as the device's rotation shows it, and the inverse.
    static Vector3 UndoViewportRotation(Vector3 const &p, int16_t rotation);
    static Vector3 ApplyViewportRotation(Vector3 const &p, int16_t rotation);
    static bool IsPointInFrustum(ObjectCameraAttributes *camera, Vector3 const &point);
    static bool IsSphereInFrustum(ObjectCameraAttributes *camera, Vector3 const &center, float radius);

    // An empty name detaches the render map; an unknown one changes nothing.
    static void SetRenderMap(ObjectCameraAttributes *camera, String const &name);
    static String GetRenderMapName(ObjectCameraAttributes const *camera);
    // An empty name clears the map; otherwise a texture (kind 1) or a pixel
    // map (kind 5) of that name; other kinds and unknown names change
    // nothing.
    static void SetDistortionMap(ObjectCameraAttributes *camera, String const &name, uint8_t kind);
    // A new unnamed mesh that becomes the camera's distortion mesh; null
    // when none could be made.
    static GFXMesh *CreateDistortionMesh(ObjectCameraAttributes *camera);

    // A resource name as the running AI model means it.
    static String QualifyForRunningModel(String const &name);
};

} // namespace Tovarin::EngineCore
