/*
 * Serves the scripts' camera calls on attributes that the caller has obtained from GetCamera.
 * Point projection and frustum tests first refresh the camera's matrices for the current output,
 * and projection then allows for the device's viewport rotation. The map setters look a resource
 * up by its model-qualified name, hand it to the camera and drop the reference the lookup gave
 * them. Apart from GetCamera itself, the methods use the camera pointer without a test, so the
 * caller must stop at a null one.
 */
#include "scriptapi/ops/CameraOps.h"

#include "files/ResourceFactory.h"
#include "foundation/Sphere.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/ScriptResources.h"

namespace Tovarin::EngineCore {

namespace {

// A viewport narrower or lower than this fraction of its target gives no
// aspect.
constexpr float kCameraOpsMinViewportSize = 0.001f;
constexpr float kCameraOpsByteScale = 255.0f;

// The resource of that type named as the running model means it; the caller
// owns one reference of a non-null result. The factory finds temporary
// resources by name whatever their type: one of another type is not taken.
Resource *CameraOpsFindResource(Resource::Type type, String const &name)
{
    return ScriptResources::Find(type, CameraOps::QualifyForRunningModel(name));
}

} // namespace

ObjectCameraAttributes *CameraOps::GetCamera(Object const *object)
{
    // The type is a set of bits, so one object can be a camera and other things at once; the
    // camera bit is tested, not equality.
    if (object == nullptr || (object->GetType() & Object::kTypeCamera) == 0)
        return nullptr;
    return object->GetCameraAttributes();
}

void CameraOps::SetFieldOfView(ObjectCameraAttributes *camera, float degrees)
{
    camera->SetFov(degrees * kDegreesToRadians);
}

float CameraOps::GetFieldOfView(ObjectCameraAttributes const *camera)
{
    return camera->GetFov() * kRadiansToDegrees;
}

uint8_t CameraOps::ToColorByte(float value)
{
    float const scaled = value * kCameraOpsByteScale;
    // The comparison is negated so that NaN, for which it is false, also gives 0 and never reaches
    // the integer cast.
    if (!(scaled > 0.0f))
        return 0;
    // The fraction is cut, not rounded: 0.5 scales to 127.5 and gives 127, while 1.0 and anything
    // above give 255.
    return scaled < kCameraOpsByteScale ? uint8_t(scaled) : uint8_t(kCameraOpsByteScale);
}

void CameraOps::RefreshMatrices(ObjectCameraAttributes *camera)
{
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    int16_t const rotation = device != nullptr ? device->GetViewportRotation() : int16_t(0);
    // A render map fixes the aspect at 1, so this branch needs no target and works even without a
    // device, with rotation 0.
    if (camera->GetRenderMap() != nullptr) {
        camera->ComputeMatrices(1.0f, rotation);
        return;
    }
    GFXRenderTarget const *target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    // A missing device also ends here, because it leaves target null; the device can therefore be
    // used below without another test. The target's width is a divisor below, so it must not be 0.
    if (target == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0)
        return;
    // A viewport of (nearly) no height would give a flat projection: the
    // matrices computed last stay, as for one of no width.
    GFXViewport const &viewport = target->GetViewport();
    if (viewport.fWidth < kCameraOpsMinViewportSize || viewport.fHeight < kCameraOpsMinViewportSize)
        return;
    // Height over width of the viewport in target pixels. A 1920 by 1080 target with a full
    // viewport (1 by 1) gives 0.5625; with a viewport of half the width it gives 1.125.
    float const ratio = float((double(target->GetHeight()) * double(viewport.fHeight)) /
                              (double(target->GetWidth()) * double(viewport.fWidth)));
    camera->ComputeMatrices(ratio / device->GetDisplayHorizontalStretchFactor(), rotation);
}

Vector3 CameraOps::UndoViewportRotation(Vector3 const &p, int16_t rotation)
{
    // Each case is the inverse of the same case in ApplyViewportRotation. For -90, (1, 2) becomes
    // (2, -1) here, and the other method turns that back into (1, 2). z is left alone.
    switch (rotation) {
    case -90:
        return Vector3(p.y, -p.x, p.z);
    case 90:
        return Vector3(-p.y, p.x, p.z);
    case 180:
        return Vector3(-p.x, -p.y, p.z);
    default:
        return p;
    }
}

Vector3 CameraOps::ApplyViewportRotation(Vector3 const &p, int16_t rotation)
{
    // The quarter turns use each other's formulas from UndoViewportRotation, while a half turn is
    // its own inverse and reads the same in both. Change the two methods together, or a point
    // projected and unprojected no longer comes back to itself.
    switch (rotation) {
    case -90:
        return Vector3(-p.y, p.x, p.z);
    case 90:
        return Vector3(p.y, -p.x, p.z);
    case 180:
        return Vector3(-p.x, -p.y, p.z);
    default:
        return p;
    }
}

Vector3 CameraOps::ProjectPoint(ObjectCameraAttributes *camera, Vector3 const &point)
{
    RefreshMatrices(camera);
    Vector3 projected;
    camera->ProjectPoint(projected, point);
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    // The matrices were computed with the device's rotation, so the projected point comes out
    // turned and is turned back for the script.
    return UndoViewportRotation(projected, device != nullptr ? device->GetViewportRotation() : int16_t(0));
}

Vector3 CameraOps::UnprojectPoint(ObjectCameraAttributes *camera, Vector3 const &point)
{
    RefreshMatrices(camera);
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    // The script's point is in unrotated screen coordinates and must be turned before the matrices
    // see it, the reverse of the order in ProjectPoint.
    Vector3 const turned =
        ApplyViewportRotation(point, device != nullptr ? device->GetViewportRotation() : int16_t(0));
    Vector3 global;
    camera->UnProjectPoint(global, turned);
    return global;
}

bool CameraOps::IsPointInFrustum(ObjectCameraAttributes *camera, Vector3 const &point)
{
    RefreshMatrices(camera);
    return camera->GetFrustum().IsInside(point, 0.0f);
}

bool CameraOps::IsSphereInFrustum(ObjectCameraAttributes *camera, Vector3 const &center, float radius)
{
    RefreshMatrices(camera);
    return camera->GetFrustum().IntersectFast(Sphere(center, radius));
}

void CameraOps::SetRenderMap(ObjectCameraAttributes *camera, String const &name)
{
    if (name.IsEmpty()) {
        camera->SetRenderMap(nullptr);
        return;
    }
    Resource *found = CameraOpsFindResource(Resource::kTypeRenderMap, name);
    if (found == nullptr)
        return;
    camera->SetRenderMap(static_cast<GFXRenderMap *>(found));
    // The lookup gave this method one reference. It goes only after the camera has been handed the
    // map, so the map cannot be freed between the two steps.
    found->Release();
}

String CameraOps::GetRenderMapName(ObjectCameraAttributes const *camera)
{
    GFXRenderMap const *map = camera->GetRenderMap();
    return map != nullptr ? map->GetName() : String();
}

void CameraOps::SetDistortionMap(ObjectCameraAttributes *camera, String const &name, uint8_t kind)
{
    if (name.IsEmpty()) {
        camera->SetDistortionMapTexture(nullptr);
        return;
    }
    // Each branch asks the lookup for the very type its cast assumes, so a name that belongs to a
    // resource of another type finds nothing and the current map stays.
    if (kind == kMapTypeTexture) {
        if (Resource *found = CameraOpsFindResource(Resource::kTypeTexture, name)) {
            camera->SetDistortionMapTexture(static_cast<GFXTexture *>(found));
            found->Release();
        }
    } else if (kind == kMapTypePixelMap) {
        if (Resource *found = CameraOpsFindResource(Resource::kTypePixelMap, name)) {
            camera->SetDistortionMapPixelMap(static_cast<GFXPixelMap *>(found));
            found->Release();
        }
    }
}

GFXMesh *CameraOps::CreateDistortionMesh(ObjectCameraAttributes *camera)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *made = factory != nullptr ? factory->CreateTemporaryResource(Resource::kTypeMesh) : nullptr;
    if (made == nullptr)
        return nullptr;
    auto *mesh = static_cast<GFXMesh *>(made);
    camera->SetDistortionMesh(mesh);
    // The camera holds the mesh now; the factory's reference goes.
    mesh->Release();
    // The returned pointer carries no reference for the caller; it is good only as long as
    // something, here the camera, holds the mesh.
    return mesh;
}

String CameraOps::QualifyForRunningModel(String const &name)
{
    AIInstance const *instance = AIInstance::GetRunningInstance();
    AIModel const *model = instance != nullptr ? instance->GetModel() : nullptr;
    // Outside a running model, or in one without a namespace list, there is nothing to qualify
    // with and the name is used as given.
    if (model == nullptr || model->GetLuaNamespaceList().IsEmpty())
        return name;
    String qualified;
    return QualifyResourceName(qualified, name, model->GetLuaNamespaceList());
}

} // namespace Tovarin::EngineCore
