#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/Plane.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXRenderMap;
class Object;
class ObjectReflectorAttributes;
class Renderer;

// Renders, once per frame before the main camera pass, the reflection and
// refraction images of the planar reflectors the active camera sees. For
// each one its private camera (the mirror image of the active camera for
// the reflection, the active camera itself for the refraction) draws the
// scene, clipped by the reflector's plane, into the reflector's render map.
// The ocean's reflector comes first.
class RendererReflectionManager
{
public:
    explicit RendererReflectionManager(Renderer *owner = nullptr);
    ~RendererReflectionManager();
    // The camera object is held once: a manager is never copied.
    RendererReflectionManager(RendererReflectionManager const &) = delete;
    RendererReflectionManager &operator=(RendererReflectionManager const &) = delete;

    Renderer *GetRenderer() const { return pRenderer; }
    void SetRenderer(Renderer *renderer) { pRenderer = renderer; }
    void AddReflector(Object *object) { aReflectors.AddIfNotPresent(object); }
    void AddReflectable(Object *object) { aReflectables.AddIfNotPresent(object); }
    Array<Object *> const &GetReflectors() const { return aReflectors; }
    Array<Object *> const &GetReflectables() const { return aReflectables; }
    // The camera the passes draw through; it keeps the pose of the last one.
    Object *GetReflectionCamera() const { return pReflectionCamera; }

    // Draws the images of every visible reflector; always true.
    bool Update();

    // The mirror image, about the plane, of a camera at `position` with the
    // global axes `xAxis`, `yAxis` and forward direction `forward`: the
    // position and the rotation of a camera that sees what the plane
    // reflects, upright like the original.
    static void ComputeMirrorPose(Plane const &plane, Vector3 const &position, Vector3 const &xAxis,
                                  Vector3 const &yAxis, Vector3 const &forward, Vector3 &mirrorPosition,
                                  Quaternion &mirrorRotation);

private:
    // What the reflection and the refraction pass of a reflector differ in.
    struct PassSettings
    {
        GFXRenderMap *pMap;
        Plane oClipPlane;
        Plane const *pSecondClipPlane;
        bool bMirror;
        float fClipMax;
        GFXColor oClearColor;
        GFXColor oFogColor;
        float fFogDensity;
        float fHeightFogLevel;
        bool bUseHeightFog;
        bool bReflection;
    };
    // The frame's view of the main target.
    struct TargetView
    {
        uint16_t iWidth;
        uint16_t iHeight;
        float fViewportAspect;
        float fFractionRatio;
    };

    void CollectReflectors(Object *activeCamera);
    void DrawReflector(Object *reflector, Object *activeCamera, TargetView const &view);
    void DrawPass(PassSettings const &pass, Object *activeCamera, TargetView const &view);
    void PlaceCamera(PassSettings const &pass, Object *activeCamera, bool renderToTexture,
                     TargetView const &view);

    Renderer *pRenderer;
    Array<Object *> aReflectors;
    Array<Object *> aReflectables;
    Object *pReflectionCamera = nullptr;
};

} // namespace Tovarin::EngineCore
