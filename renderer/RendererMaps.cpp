// The smaller passes of a frame: render maps drawn before the main view,
// the scene's background picture and sky box, curve shapes, the overlay
// movie, and the renderer's own materials and sky box mesh.
#include "renderer/Renderer.h"

#include "devices/MOVMovie.h"

#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

namespace {

// Headroom added to each render list's current count when the internal resources are made: an
// empty list gets room for 128 entries, one that holds 10 gets room for 138.
constexpr uint32_t kRendererMapsReservedEntries = 128;
// Curve subdivisions per unit of screen size.
constexpr float kRendererMapsCurveSegmentsPerScreen = 32.0f;

GFXColor RendererMapsColor(uint32_t rgba) { return GFXColor().SetR8G8B8A8(rgba); }

// Gives null when the kernel has no resource factory, so callers test the pointer before they set
// anything on the material. What it returns is given back through RendererMapsRelease.
GFXMaterial *RendererMapsNewMaterial()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr
               ? static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial))
               : nullptr;
}

// Takes the pointer by reference so that the caller's own member is cleared. A second call on the
// same member then does nothing.
template <class T> void RendererMapsRelease(T *&resource)
{
    if (resource != nullptr)
        resource->Release();
    resource = nullptr;
}

// Visible itself and through every parent.
bool RendererMapsIsVisible(Object const *object)
{
    // The walk ends at the root, whose parent is null. One hidden ancestor is enough to answer
    // false, even if the object itself is visible.
    for (Object const *o = object; o != nullptr; o = o->GetParent())
        if (!o->IsVisible())
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Internal resources

bool Renderer::CreateInternalResources()
{
    // A resource that cannot be made leaves its member null and the set-up goes on, so the result
    // is true either way. Code that uses these members has to test them, as DrawSkyBox does with
    // its mesh and material.
    pDefaultMaterial = RendererMapsNewMaterial();
    if (pDefaultMaterial != nullptr)
        pDefaultMaterial->SetEmissive(RendererMapsColor(0xFF00FFFFu));
    pOutlineMaterial = RendererMapsNewMaterial();
    if (pOutlineMaterial != nullptr) {
        pOutlineMaterial->SetAmbient(RendererMapsColor(0x000000FFu));
        pOutlineMaterial->SetDiffuse(RendererMapsColor(0x000000FFu));
    }
    pGeometryMaterial = RendererMapsNewMaterial();
    pTerrainMaterial = RendererMapsNewMaterial();
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    pSkyBoxMesh = factory != nullptr
                      ? static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh))
                      : nullptr;
    // DrawSkyBox scales this cube by the camera's far clip distance and draws it one subset per
    // face, so its size here is only a base for that scale.
    if (pSkyBoxMesh != nullptr)
        GFXMeshGenerator::GetInstance()->GenerateVRCube(pSkyBoxMesh, Vector3(2.0f, 2.0f, 2.0f));
    pSkyBoxMaterial = RendererMapsNewMaterial();
    if (pSkyBoxMaterial != nullptr) {
        // The sky is coloured through the emissive part alone: ambient, diffuse and specular are
        // black, so lights add nothing to it. DrawSkyBox replaces this grey with the scene's sky
        // box colour at each draw.
        pSkyBoxMaterial->SetEmissive(RendererMapsColor(0x7F7F7FFFu));
        pSkyBoxMaterial->SetAmbient(RendererMapsColor(0x000000FFu));
        pSkyBoxMaterial->SetDiffuse(RendererMapsColor(0x000000FFu));
        pSkyBoxMaterial->SetSpecular(RendererMapsColor(0x000000FFu));
        pSkyBoxMaterial->SetTextureAddressingMode(1);
        pSkyBoxMaterial->SetTextureFilteringMode(4);
        pSkyBoxMaterial->SetTextureEffectType(1);
        pSkyBoxMaterial->SetUseDepthWrite(false);
        pSkyBoxMaterial->SetUseFog(false);
        // The cube is drawn around the camera, which therefore sees its walls from inside. Drawing
        // both sides keeps them visible whichever way the triangles face.
        pSkyBoxMaterial->SetDoubleSided(true);
    }
    pOceanMaterial = RendererMapsNewMaterial();
    CreateBatchingBuffers();
    for (Array<RenderInfo> *list : {&aOpaqueShapes, &aTransparentShapes, &aParticlesBeforeOcean,
                                    &aParticlesAfterOcean, &aTrailsBeforeOcean, &aTrailsAfterOcean})
        list->Reserve(list->GetCount() + kRendererMapsReservedEntries);
    return true;
}

void Renderer::DestroyInternalResources()
{
    // Mirrors CreateInternalResources. Members that were never made are null and are passed over,
    // so this also works after a partly failed set-up.
    RendererMapsRelease(pDefaultMaterial);
    RendererMapsRelease(pOutlineMaterial);
    RendererMapsRelease(pGeometryMaterial);
    RendererMapsRelease(pTerrainMaterial);
    RendererMapsRelease(pSkyBoxMaterial);
    RendererMapsRelease(pOceanMaterial);
    RendererMapsRelease(pSkyBoxMesh);
    DestroyBatchingBuffers();
    for (Array<RenderInfo> *list : {&aOpaqueShapes, &aTransparentShapes, &aParticlesBeforeOcean,
                                    &aParticlesAfterOcean, &aTrailsBeforeOcean, &aTrailsAfterOcean})
        list->RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Render maps

bool Renderer::PrepareRenderMaps()
{
    // A missing device gives a null target, and the test below then returns before pDevice is
    // used. Having nothing to draw into counts as success, not as a failure of the frame.
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (pScene == nullptr || target == nullptr || !pDevice->GetCaps().renderMaps)
        return true;
    // Any scene object can own a render map: what selects it is camera attributes with a map that
    // has a colour texture, and being visible through all its parents.
    for (uint32_t k = 0; k < pScene->GetObjectCount(); ++k) {
        Object *camera = pScene->GetObjectAt(k);
        ObjectCameraAttributes *attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
        GFXRenderMap *map = attributes != nullptr ? attributes->GetRenderMap() : nullptr;
        if (map == nullptr || map->GetColorTexture() == nullptr || !RendererMapsIsVisible(camera))
            continue;
        float const targetWidth = float(target->GetWidth()), targetHeight = float(target->GetHeight());
        // Two ways to fill a map. Direct draws straight into the map's own textures; otherwise the
        // picture is drawn into the current target and copied to the texture afterwards.
        bool direct = false;
        if (pDevice->GetCaps().framebufferObjects) {
            map->AdjustSizeToFrameBuffer(map->GetDesiredWidth(), map->GetDesiredHeight(), true);
            // The textures are asked for again after the size adjustment rather than taken from
            // before it. Direct drawing needs both colour and depth; if either is missing, or the
            // device refuses, the copying way below is used.
            direct = map->GetColorTexture() != nullptr && map->GetDepthTexture() != nullptr &&
                     pDevice->EnableRenderToTexture(map->GetRenderToTextureObject());
        }
        // The copying way passes the target's size instead of the desired one, because the picture
        // has to be drawn in the target first.
        if (!direct)
            map->AdjustSizeToFrameBuffer(target->GetWidth(), target->GetHeight(), true);
        GFXTexture *texture = map->GetColorTexture();
        // The sizes are divisors below, so a zero would spoil the viewport and the aspect. Render
        // to texture may already be on here and must be switched off before this camera is
        // skipped.
        if (texture == nullptr || texture->GetWidth() == 0 || texture->GetHeight() == 0 ||
            targetWidth == 0.0f || targetHeight == 0.0f) {
            if (direct)
                pDevice->DisableRenderToTexture();
            continue;
        }

        // The camera and the target are changed only for this one picture. Aspect, eye offset and
        // viewport are saved here and put back at the end of the loop body, whether or not the
        // scene could be drawn.
        float const savedAspect = attributes->GetAspect();
        float const savedEyeOffset = attributes->GetEyeOffset();
        GFXViewport const savedViewport = target->GetViewport();
        GFXViewport viewport;
        float aspectBase = savedAspect;
        if (direct) {
            // Example: a 1600 x 800 target, a saved aspect of 1 and a 512 x 512 texture give a
            // base of 2, and the division by the texture's aspect of 1 below sets 2. Without
            // direct drawing the base is the saved aspect, and the same texture sets 1.
            aspectBase = targetWidth / targetHeight * savedAspect;
        } else {
            // The viewport is a fraction of the target: a 512 wide texture on a 1024 wide target
            // takes 0.5 of it. The limit of 1 keeps a texture larger than the target from asking
            // for more than there is.
            viewport.fWidth = Math::Min(1.0f, float(texture->GetWidth()) / targetWidth);
            viewport.fHeight = Math::Min(1.0f, float(texture->GetHeight()) / targetHeight);
        }
        target->SetViewport(viewport);
        attributes->SetAspect(aspectBase / (float(texture->GetWidth()) / float(texture->GetHeight())));
        attributes->SetEyeOffset(0.0f);

        if (pDevice->BeginScene(true, true, true)) {
            // The flip must hold for this draw only, so it is switched off again before the scene
            // ends; left on, it would also turn the main view.
            pDevice->EnableVerticalFlip(pDevice->GetCaps().renderMapVerticalFlip != 0);
            Draw(camera, nullptr, nullptr);
            pDevice->EnableVerticalFlip(false);
            pDevice->EndScene();
            if (direct)
                pDevice->DisableRenderToTexture();
            else
                target->CopyToTexture(texture);
        } else if (direct) {
            // The scene could not begin, but render to texture was already enabled. Without this,
            // later drawing would still go into the map.
            pDevice->DisableRenderToTexture();
        }

        target->SetViewport(savedViewport);
        attributes->SetAspect(savedAspect);
        attributes->SetEyeOffset(savedEyeOffset);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Background and sky box

bool Renderer::DrawBackgroundTexture(Object *, bool mainView)
{
    // The result tells the caller whether the scene has a background picture for this view. It is
    // false for secondary views and for scenes with neither a texture nor a pixel map.
    if (!mainView || pScene == nullptr)
        return false;
    GFXTexture *texture = pScene->GetBackgroundTexture();
    GFXPixelMap *pixelMap = pScene->GetBackgroundPixelMap();
    GFXTexture *pixelMapTexture = pixelMap != nullptr ? pixelMap->GetTexture() : nullptr;
    if (texture == nullptr && pixelMapTexture == nullptr)
        return false;

    // The 2D drawing works in its own coordinates, from -1 to 1 across the screen. The camera's
    // matrices are kept here and set again afterwards, even if the 2D drawing could not begin, so
    // that later 3D passes find them unchanged.
    Matrix44 view, viewInverse, projection;
    pDevice->GetViewMatrix(view);
    pDevice->GetViewMatrixInv(viewInverse);
    pDevice->GetProjMatrix(projection);
    pDevice->SetColorBufferAcces(true);
    pDevice->SetDepthBufferAcces(true, false);
    if (pDevice->Draw2DBegin(false, 1.0f)) {
        GFXColor const grey = RendererMapsColor(0x808080FFu);
        if (texture != nullptr) {
            Vector2 const offset = pScene->GetBackgroundTextureUVOffset();
            Vector2 const scale = pScene->GetBackgroundTextureUVScale();
            pDevice->Draw2DRectangle(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, grey, 0, texture,
                                     0.0f, 0.0f, 0.0f, 0.0f, offset.x, offset.y, scale.x, scale.y,
                                     pScene->GetBackgroundTextureWrapU(), pScene->GetBackgroundTextureWrapV(),
                                     pScene->GetBackgroundTextureFilteringMode());
        }
        // Drawn after the texture, so the pixel map lies over it when the scene has both. It
        // covers the whole screen with no offset and a scale of 1, while the texture follows the
        // scene's own settings.
        if (pixelMapTexture != nullptr)
            pDevice->Draw2DRectangle(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, grey, 1,
                                     pixelMapTexture, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1, 1,
                                     1);
        pDevice->Draw2DEnd();
    }
    pDevice->SetViewMatrix(view, &viewInverse);
    pDevice->SetProjMatrix(projection);
    return true;
}

bool Renderer::DrawSkyBox(Object *camera)
{
    if (pScene == nullptr || camera == nullptr || camera->GetCameraAttributes() == nullptr)
        return false;
    // Subsets of the sky box mesh in order: -Z, +X, +Z, -X, +Y, -Y.
    GFXTexture *const faces[6] = {pScene->GetSkyBoxTextureNegativeZ(), pScene->GetSkyBoxTexturePositiveX(),
                                  pScene->GetSkyBoxTexturePositiveZ(), pScene->GetSkyBoxTextureNegativeX(),
                                  pScene->GetSkyBoxTexturePositiveY(), pScene->GetSkyBoxTextureNegativeY()};
    bool any = false;
    for (GFXTexture *face : faces)
        any = any || face != nullptr;
    // One face texture is enough to make a sky box; with none, the caller is told that there is no
    // sky.
    if (!any)
        return false;
    // The scene does have a sky box here, so the answer is true although nothing can be drawn
    // without the mesh or its material.
    if (pSkyBoxMesh == nullptr || pSkyBoxMaterial == nullptr)
        return true;

    ObjectCameraAttributes const *attributes = camera->GetCameraAttributes();
    Matrix44 projection;
    // The sky uses the camera's separate sky box projection. The normal one is saved here and set
    // again at the end, as the passes that follow depend on it.
    pDevice->GetProjMatrix(projection);
    pDevice->SetProjMatrix(attributes->GetSkyboxProjMatrix());
    Matrix44 model;
    // The cube is centred on the camera's global position, so it moves along with the camera and
    // its walls never come nearer.
    model.CreateTranslation(camera->GetTransform().GetTranslation(Transform::kSpaceGlobal));
    model.Scale(attributes->GetClipMax());
    pDevice->SetModelMatrix(model, nullptr);

    pSkyBoxMaterial->SetEmissive(pScene->GetSkyBoxColor());
    pDevice->SetColorBufferAcces(true);
    pDevice->SetDepthBufferAcces(true, false);
    // The cube is drawn without these inputs, so whatever an earlier shape left set on the device
    // is cleared first.
    pDevice->SetColorSource(nullptr);
    pDevice->SetTangentSource(nullptr);
    pDevice->SetLightMapSource(nullptr);
    pDevice->SetLightMap(nullptr);
    pDevice->EnableFog(pSkyBoxMaterial->UseFog());
    // Index i picks both the face texture and the mesh subset, so the order of the faces array
    // must match the subsets: 0 is -Z, 5 is -Y. A face without a texture is left out and the
    // others are still drawn.
    for (uint32_t i = 0; i < 6; ++i) {
        GFXMeshSubset *subset = pSkyBoxMesh->GetSubsetAt(i);
        if (faces[i] == nullptr || subset == nullptr)
            continue;
        // One material serves every face, so it is handed to the device again after each change of
        // texture.
        pSkyBoxMaterial->SetEffectMap0Texture(faces[i]);
        pDevice->SetMaterial(pSkyBoxMaterial);
        pDevice->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
        pDevice->SetVertexSource(subset->GetVB());
        pDevice->SetIndexSource(subset->GetIB());
        pDevice->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
    }
    // The material outlives this call. Clearing the texture keeps it from holding on to the last
    // face of a scene that may be replaced.
    pSkyBoxMaterial->SetEffectMap0Texture(nullptr);
    pDevice->SetMaterial(nullptr);
    pDevice->SetVertexSource(nullptr);
    pDevice->SetIndexSource(nullptr);
    pDevice->SetProjMatrix(projection);
    return true;
}

// ---------------------------------------------------------------------------
// Curves

uint32_t Renderer::GetCurveSegmentCount(float screenSize)
{
    // Rounds to the nearest whole number: a screen size of 0.5 gives 16 segments, 0.01 gives 0.32
    // and so none. Negative sizes are turned into 0 before the cast, since converting a negative
    // float to an unsigned type is undefined.
    float const segments = Math::GetNearestInteger(screenSize * kRendererMapsCurveSegmentsPerScreen);
    return segments > 0.0f ? uint32_t(segments) : 0u;
}

bool Renderer::DrawCurves(Object *, bool)
{
    // An empty list or a device that cannot draw curves is no error. DrawCurveEnd is reached only
    // after a DrawCurveBegin that succeeded.
    if (aCurves.IsEmpty() || !pDevice->DrawCurveBegin())
        return true;
    for (uint32_t i = 0; i < aCurves.GetCount(); ++i) {
        RenderInfo const &entry = aCurves[i];
        GFXCurve *curve = entry.GetCurve();
        if (curve == nullptr || entry.pObject == nullptr)
            continue;
        Transform const &transform = entry.pObject->GetTransform();
        // The owner's global matrix places the curve in the world; its stored inverse is passed
        // along instead of being worked out again.
        pDevice->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetGlobalMatrixInv());
        pDevice->DrawCurve(*curve, GetCurveSegmentCount(entry.fScreenSize), entry.fClipFactor);
    }
    pDevice->DrawCurveEnd();
    return true;
}

// ---------------------------------------------------------------------------
// Overlay movie

bool Renderer::DrawOverlay(GFXTexture *texture, Vector2 const &uvScale, float movieAspect, bool flipped)
{
    GFXRenderTarget *target = pDevice->GetCurrentRenderTarget();
    if (target == nullptr)
        return false;
    // The overlay covers the whole target, so the viewport is reset for it and the old one is put
    // back even if the scene or the 2D drawing could not begin.
    GFXViewport const savedViewport = target->GetViewport();
    target->SetViewport(GFXViewport());
    if (pDevice->BeginScene(true, true, true)) {
        if (pDevice->Draw2DBegin(false, 1.0f)) {
            pDevice->SetColorBufferAcces(true);
            pDevice->SetDepthBufferAcces(false, false);
            // Fills the whole target with black first, which leaves the bars beside or above a
            // movie whose aspect differs from the screen's.
            pDevice->Draw2DRectangle(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true,
                                     RendererMapsColor(0x000000FFu), 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, 1.0f, 1.0f, 1, 1, 0);
            // A texture or target without size has no aspect: only the black
            // rectangle is drawn.
            if (texture != nullptr && movieAspect > 0.0f && target->GetWidth() != 0 &&
                target->GetHeight() != 0) {
                // Half extents around the centre of the screen: (1, 0.75) draws from (-1, -0.75)
                // to (1, 0.75). When flipped, the two y values change places, so the rectangle
                // runs from (-1, 0.75) to (1, -0.75).
                Vector2 const half =
                    GetOverlayHalfExtents(movieAspect, float(target->GetWidth()) / float(target->GetHeight()),
                                          pDevice->GetDisplayHorizontalStretchFactor());
                uint8_t const wrap = flipped ? 0 : 1;
                pDevice->Draw2DRectangle(Vector2(-half.x, flipped ? half.y : -half.y),
                                         Vector2(half.x, flipped ? -half.y : half.y), 0.0f, true,
                                         RendererMapsColor(0x7F7F7FFFu), 0, texture, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, uvScale.x, uvScale.y, wrap, wrap, 4);
            }
            pDevice->Draw2DEnd();
        }
        pDevice->EndScene();
    }
    target->SetViewport(savedViewport);
    return true;
}

Vector2 Renderer::GetOverlayHalfExtents(float movieAspect, float screenAspect, float stretch)
{
    // Fits the movie inside the screen without changing its shape. With a stretch of 1, a 16:9
    // movie on a 4:3 screen keeps the full width and gets y = 1.333 / 1.778 = 0.75; a 4:3 movie on
    // a 16:9 screen gets x = 0.75. Equal aspects fill the screen, and the stretch is then not
    // used. A stretch of 0 also leaves the full width, to avoid dividing by it.
    Vector2 half(1.0f, 1.0f);
    if (screenAspect < movieAspect)
        half.y = screenAspect / movieAspect * stretch;
    else if (screenAspect > movieAspect && stretch != 0.0f)
        half.x = movieAspect / screenAspect / stretch;
    return half;
}

// The movie's picture fills the lower left corner of its texture, bottom
// row first.
bool Renderer::DrawOverlayMovie(MOVMovie *movie)
{
    GFXTexture *texture = movie != nullptr ? movie->GetTexture() : nullptr;
    // Without a usable picture the overlay is still drawn, as plain black: an aspect of 0 makes
    // DrawOverlay leave the movie out. The tests also cover each divisor used below.
    if (texture == nullptr || movie->GetHeight() == 0 || texture->GetWidth() == 0 ||
        texture->GetHeight() == 0)
        return DrawOverlay(nullptr, Vector2(1.0f, 1.0f), 0.0f, false);
    // Only the part of the texture that holds the picture is shown: a 640 x 480 movie in a 1024 x
    // 512 texture gives a scale of (0.625, 0.9375). The aspect comes from the movie's size, not
    // the texture's.
    Vector2 const uvScale(float(movie->GetWidth()) / float(texture->GetWidth()),
                          float(movie->GetHeight()) / float(texture->GetHeight()));
    return DrawOverlay(texture, uvScale, float(movie->GetWidth()) / float(movie->GetHeight()), false);
}

bool Renderer::DrawOverlayMovieTexture(GFXTexture *texture)
{
    // Here the whole texture is the picture, so its own size gives the aspect. A missing texture
    // or one without height gives 0, which leaves the screen black. The negative V scale goes with
    // the flipped rectangle.
    float const aspect = texture != nullptr && texture->GetHeight() != 0
                             ? float(texture->GetWidth()) / float(texture->GetHeight())
                             : 0.0f;
    return DrawOverlay(texture, Vector2(1.0f, -1.0f), aspect, true);
}

} // namespace Tovarin::EngineCore
