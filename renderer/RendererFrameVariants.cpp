// Frames other than the plain one, all drawn by the outer Draw with the
// active camera, the target's viewport and the device's output route
// changed around it and restored afterwards: a panoramic strip, a cube map
// face, one tile of a larger picture, a stereo pair and a picture of any
// size copied into a pixel buffer.
#include "renderer/Renderer.h"

#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"

#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr float kRendererVariantsPi = 3.14159265358979f;

// Viewports and aspect factor of a stereo mode.
struct RendererStereoMode
{
    // When false, aEyes is not read and both eyes are drawn with the viewport the target already
    // has.
    bool bViewports;
    // The first entry goes to the eye drawn first, on the negative x side of the camera, the
    // second to the eye on the positive side.
    GFXViewport aEyes[2];
    // Multiplies the camera's aspect for both eyes and is handed to the HUD manager as well. A
    // camera aspect of 1.6 becomes 0.8 in mode 1 and 3.2 in mode 2.
    float fAspectFactor;
};

// Indexed by the kind given to DrawStereo. Modes 1 and 5 split the target into left and right
// halves, modes 2 and 6 into halves by height with the first eye in the one starting at y 0.5.
// Modes 5 and 6 leave the aspect alone. Modes 3 and 4 share the whole viewport between the eyes
// and need the stencil setup in DrawStereo.
constexpr RendererStereoMode kRendererStereoModes[7] = {
    {false, {}, 1.0f},
    {true, {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}, 0.5f},
    {true, {{0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}}, 2.0f},
    {false, {}, 1.0f},
    {false, {}, 1.0f},
    {true, {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}, 1.0f},
    {true, {{0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}}, 1.0f},
};

// The camera's rotation and field of view, written back after the views
// of a panorama or a cube face.
struct RendererSavedCameraView
{
    // The camera must be non-null and have camera attributes, since both are read at once;
    // RendererVariantsCamera returns such a camera or null.
    explicit RendererSavedCameraView(Object *camera)
        : pCamera(camera), qLocal(camera->GetTransform().GetRotation(Transform::kSpaceParent)),
          fFov(camera->GetCameraAttributes()->GetFov())
    {
    }
    // Runs at the closing brace of the inner block in DrawPanoramic and DrawCubeFace, so the
    // camera is back to its own view before the target's viewport is restored and the method
    // returns.
    ~RendererSavedCameraView()
    {
        RendererSetLocalRotation(pCamera, qLocal);
        pCamera->GetCameraAttributes()->SetFov(fFov);
    }
    // A copy would write the rotation and field of view back a second time when it is destroyed,
    // so copying is ruled out.
    RendererSavedCameraView(RendererSavedCameraView const &) = delete;
    RendererSavedCameraView &operator=(RendererSavedCameraView const &) = delete;

    // Writes in the parent's space, the space the constructor reads from, so saving and restoring
    // gives back the same local value.
    static void RendererSetLocalRotation(Object *camera, Quaternion const &q)
    {
        camera->GetTransform().SetRotation(q, Transform::kSpaceParent);
        camera->GetTransform().Invalidate();
    }

    // Not owned; the camera has to outlive this object, whose destructor writes to it.
    Object *pCamera;
    Quaternion qLocal;
    float fFov;
};

// Folds three cases into one null result: no scene, no active camera, and an active camera object
// without camera attributes. Callers that get a pointer can therefore use its attributes without a
// further test.
Object *RendererVariantsCamera(Scene *scene)
{
    Object *camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    return camera != nullptr && camera->GetCameraAttributes() != nullptr ? camera : nullptr;
}

// Bytes copied per pixel when tiles are put together. RGBA and BGRA give 4, and whatever other
// format comes in is taken as 3, so a new format of another size needs a case here.
uint32_t RendererVariantsPixelSize(GFXPixelBuffer::PixelFormat format)
{
    return format == GFXPixelBuffer::kPixelFormatRGBA || format == GFXPixelBuffer::kPixelFormatBGRA ? 4u : 3u;
}

} // namespace

// Draws four views a quarter turn apart, side by side, each in a quarter of the target's width.
// Returns false without drawing when there is no target or usable camera, or when the target's
// width is 0, which the field of view divides by.
bool Renderer::DrawPanoramic(Scene *scene, bool clear)
{
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    Object *camera = RendererVariantsCamera(scene);
    if (target == nullptr || camera == nullptr || target->GetWidth() == 0)
        return false;
    GFXViewport const savedViewport = target->GetViewport();
    bool drew = false;
    {
        // Saved and written back as the local rotation, so that a camera
        // under a parent keeps its own.
        RendererSavedCameraView const saved(camera);
        Quaternion yaw = camera->GetTransform().HasParent()
                             ? camera->GetTransform().GetRotation(Transform::kSpaceGlobal)
                             : saved.qLocal;
        // With x and z at zero, normalizing leaves a rotation about the y axis alone. The camera's
        // heading is kept while its pitch and roll drop out, so the four strips stay level.
        yaw.x = 0.0f;
        yaw.z = 0.0f;
        yaw.Normalize();
        // A strip is a quarter of the width, so 4 * height / width is its height over its width.
        // On a 2048 x 512 target the strips are 512 x 512 and the result is atan(1) = 0.785, the
        // same value DrawCubeFace sets for its quarter-turn view.
        float const fov = std::atan(4.0f * float(target->GetHeight()) / float(target->GetWidth()));
        for (uint32_t i = 0; i < 4; ++i) {
            target->SetViewport(GFXViewport{float(i) * 0.25f, 0.0f, 0.25f, 1.0f});
            Quaternion q;
            q.SetAngles(0.0f, float(i) * kRendererVariantsPi / 2.0f, 0.0f);
            q *= yaw;
            RendererSavedCameraView::RendererSetLocalRotation(camera, q);
            camera->GetCameraAttributes()->SetFov(fov);
            // Draw stands to the left of ||, so a strip is drawn even when an earlier one already
            // succeeded; the result is true if at least one strip was drawn. The caller's clear is
            // passed on for the first strip and is off for the other three.
            drew = Draw(scene, clear && i == 0) || drew;
        }
    }
    target->SetViewport(savedViewport);
    return drew;
}

// Replaces the camera's rotation outright, so the view depends on the face and on the camera's
// parent but not on where the camera was looking. The caller chooses the target; this method draws
// one face per call into it.
bool Renderer::DrawCubeFace(Scene *scene, unsigned char face, bool clear)
{
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    Object *camera = RendererVariantsCamera(scene);
    if (target == nullptr || camera == nullptr)
        return false;
    // Angles about x, y and z in radians: faces 0 to 3 turn about y by 0, 90, 180 and -90 degrees,
    // faces 4 and 5 turn about x by 90 and -90 degrees.
    static float const kAngles[6][3] = {{0.0f, 0.0f, 0.0f},
                                        {0.0f, kRendererVariantsPi / 2.0f, 0.0f},
                                        {0.0f, kRendererVariantsPi, 0.0f},
                                        {0.0f, -kRendererVariantsPi / 2.0f, 0.0f},
                                        {kRendererVariantsPi / 2.0f, 0.0f, 0.0f},
                                        {-kRendererVariantsPi / 2.0f, 0.0f, 0.0f}};
    GFXViewport const savedViewport = target->GetViewport();
    bool drew = false;
    {
        RendererSavedCameraView const saved(camera);
        target->SetViewport(GFXViewport());
        // The identity rotation, which stays in force for a face number of 6 or more instead of
        // reading past the table.
        Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
        if (face < 6)
            q.SetAngles(kAngles[face][0], kAngles[face][1], kAngles[face][2]);
        RendererSavedCameraView::RendererSetLocalRotation(camera, q);
        camera->GetCameraAttributes()->SetFov(0.7853982f);
        drew = Draw(scene, clear);
    }
    target->SetViewport(savedViewport);
    return drew;
}

// The corners are fractions of the whole picture, with 0 to 1 spanning it. Values beyond 1 are
// accepted and are used by DrawToPixelBuffer for tiles that overhang the picture. Without a usable
// camera the tile is still set on the device and Draw is still called.
bool Renderer::DrawTile(Scene *scene, float x0, float y0, float x1, float y1, bool clear)
{
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return false;
    GFXViewport const savedViewport = target->GetViewport();
    // The device takes a corner and a size, the camera below takes two corners. For the lower
    // right quarter (0.5, 0, 1, 0.5) the device gets offset (0.5, 0) and scale (0.5, 0.5), the
    // camera gets (0.5, 0) and (1, 0.5).
    pDevice->SetTileOffsetAndScale(Vector2(x0, y0), Vector2(x1 - x0, y1 - y0));
    target->SetViewport(GFXViewport());
    Object *camera = RendererVariantsCamera(scene);
    if (camera != nullptr) {
        camera->GetCameraAttributes()->SetTileMin(Vector2(x0, y0));
        camera->GetCameraAttributes()->SetTileMax(Vector2(x1, y1));
    }
    bool const drew = Draw(scene, clear);
    // The tile goes back to the whole picture, not to values read beforehand, on the camera here
    // and on the device below. Left in place, it would make the next ordinary frame draw just this
    // part.
    if (camera != nullptr) {
        camera->GetCameraAttributes()->SetTileMin(Vector2(0.0f, 0.0f));
        camera->GetCameraAttributes()->SetTileMax(Vector2(1.0f, 1.0f));
    }
    target->SetViewport(savedViewport);
    pDevice->SetTileOffsetAndScale(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    return drew;
}

// Draws the scene twice, moving the camera to one side and then the other, and returns true only
// when both eyes were drawn. Output route, viewport, camera and HUD settings are changed around
// the two Draw calls and reset at the end.
bool Renderer::DrawStereo(Scene *scene, float eyeSeparation, float focalDistance,
                          Vector2 const &projectionOffset, Vector4 const &distortion, Vector2 const &scaleOut,
                          unsigned char kind, bool clear)
{
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr)
        return false;
    // Holds the kind as given while the eyes are drawn and goes back to 0 at the end. A kind of 7
    // or more is kept here too, though it uses the table's entry 0.
    iStereoMode = kind;
    bool const interleaved = kind == 3 || kind == 4;
    RendererStereoMode const &mode = kRendererStereoModes[kind < 7 ? kind : 0];
    // Interleaved eyes share one viewport, so the clear is done once here, ahead of the stencil
    // preparation, and switched off in the Draw calls below. A clear per eye would remove the
    // first eye's picture before the second is drawn.
    if (interleaved) {
        if (clear) {
            pDevice->SetClearColor(scene != nullptr ? scene->GetBackgroundColor() : oDefaultClearColor);
            pDevice->SetupViewport(1.0f, nullptr);
            pDevice->Clear(true, true, true, false);
        }
        if (scene != nullptr)
            pDevice->PrepareStencilForStereoRendering(kind == 3);
    }

    GFXViewport const savedViewport = target->GetViewport();
    Object *camera = RendererVariantsCamera(scene);
    ObjectCameraAttributes *attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // Without a camera this and the saved aspect are mere placeholders: attributes is null as
    // well, so neither is written back.
    Vector3 const savedTranslation =
        camera != nullptr ? camera->GetTransform().GetTranslation(Transform::kSpaceParent) : Vector3(0, 0, 0);
    float const savedAspect = attributes != nullptr ? attributes->GetAspect() : 1.0f;
    if (attributes != nullptr) {
        attributes->SetAspect(mode.fAspectFactor * savedAspect);
        attributes->SetFocalPlaneOffset(focalDistance);
    }
    if (pHUDManager != nullptr)
        pHUDManager->SetAspectRatioFactor(mode.fAspectFactor);

    bool drew = true;
    for (uint32_t eye = 0; eye < 2; ++eye) {
        float const side = eye == 0 ? -1.0f : 1.0f;
        // Route 1 for the first eye and 2 for the second; 0 is set again after the loop.
        pDevice->SetOutputRoute(GFXDevice::OutputRoute(eye + 1));
        if (mode.bViewports)
            target->SetViewport(mode.aEyes[eye]);
        if (attributes != nullptr) {
            // The middle of this eye's half of the screen, in coordinates from 0 to 1 across the
            // whole width.
            float const centre = eye == 0 ? 0.25f : 0.75f;
            attributes->SetHMDWarpDistortionParams(distortion);
            attributes->SetHMDWarpScreenCenter(Vector2(centre, 0.5f));
            // The lens centre moves in opposite directions for the two eyes. With a projection
            // offset of (0.1, 0) it goes from 0.25 to 0.275 for the first eye and from 0.75 to
            // 0.725 for the second.
            attributes->SetHMDWarpLensCenter(
                Vector2(centre - side * projectionOffset.x * 0.25f, 0.5f - side * projectionOffset.y * 0.5f));
            // Scales a quarter of the width and half of the height to 1, the distances from an
            // eye's centre to the edges of its half. The factors 0.25 and 0.5 in the scale out
            // undo this, so a scaleOut of (1, 1) changes no size.
            attributes->SetHMDWarpScaleIn(Vector2(4.0f, 2.0f));
            attributes->SetHMDWarpScaleOut(Vector2(scaleOut.x * 0.25f, scaleOut.y * 0.5f));
            attributes->SetEyeOffset(side * eyeSeparation / 2.0f);
            attributes->SetProjectionCenterOffset(projectionOffset * -side);
            // Each eye sits half the separation to its side of the camera,
            // along the camera's own x axis.
            Transform &transform = camera->GetTransform();
            // Puts the camera back to its saved place before the local step. Without this the
            // second eye would start from the first one's place: with a separation of 0.06 it
            // would end at 0 instead of 0.03.
            transform.SetTranslation(savedTranslation, Transform::kSpaceParent);
            transform.SetTranslation(Vector3(side * eyeSeparation / 2.0f, 0.0f, 0.0f),
                                     Transform::kSpaceLocal);
            transform.Invalidate();
        }
        // Drawn before the results are combined, so that a failure of the first eye does not skip
        // the second.
        bool const eyeDrew = Draw(scene, clear && !interleaved);
        drew = drew && eyeDrew;
    }

    if (attributes != nullptr) {
        attributes->SetHMDWarpDistortionParams(Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        attributes->SetHMDWarpScreenCenter(Vector2(0.5f, 0.5f));
        attributes->SetHMDWarpLensCenter(Vector2(0.5f, 0.5f));
        attributes->SetHMDWarpScaleIn(Vector2(0.0f, 0.0f));
        attributes->SetHMDWarpScaleOut(Vector2(0.0f, 0.0f));
        attributes->SetEyeOffset(0.0f);
        attributes->SetProjectionCenterOffset(Vector2(0.0f, 0.0f));
        camera->GetTransform().SetTranslation(savedTranslation, Transform::kSpaceParent);
        camera->GetTransform().Invalidate();
        attributes->SetAspect(savedAspect);
        attributes->SetFocalPlaneOffset(0.0f);
        camera->Update(false);
    }
    if (pHUDManager != nullptr) {
        pHUDManager->SetAspectRatioFactor(1.0f);
        pHUDManager->EmptyQueries();
    }
    pDevice->SetOutputRoute(0);
    target->SetViewport(savedViewport);
    iStereoMode = 0;
    return drew;
}

// Returns true when the picture was drawn and copied. A picture that fits in the target is drawn
// once into a corner of it; a larger one is drawn as a grid of target-sized tiles.
bool Renderer::DrawToPixelBuffer(Scene *scene, unsigned short width, unsigned short height,
                                 GFXPixelBuffer *buffer)
{
    GFXRenderTarget *target = pDevice != nullptr ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (target == nullptr || buffer == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0)
        return false;
    uint32_t const W = target->GetWidth(), H = target->GetHeight();
    // The copy is attempted with these two drivers alone. With another one the frame, or the first
    // tile, is still drawn but the result is false.
    bool const copies = pDevice->GetDriver() == GFXDevice::kDriverOpenGL ||
                        pDevice->GetDriver() == GFXDevice::kDriverDirect3D9;
    GFXViewport const savedViewport = target->GetViewport();
    bool ok = true;
    if (width <= W && height <= H) {
        // A 640 x 480 picture on a 1280 x 960 target gets a viewport of 0.5 by 0.5, so its pixels
        // map one to one to the copied rectangle.
        target->SetViewport(GFXViewport{0.0f, 0.0f, float(width) / float(W), float(height) / float(H)});
        ok = Draw(scene, true) && copies && target->CopyToPixelBuffer(buffer, 0, 0, width, height);
        target->SetViewport(savedViewport);
        return ok;
    }

    // Each tile is a W x H window of the width x height picture: the camera
    // sees the whole picture at its own aspect, and the tiles past its
    // right or top edge are cut off when copied.
    uint32_t const columns = (uint32_t(width) + W - 1) / W;
    // Rounded up, so a partly filled last row counts: a height of 1000 on a 600 high target gives
    // (1000 + 599) / 600 = 2 rows.
    uint32_t const rows = (uint32_t(height) + H - 1) / H;
    GFXPixelBuffer *tile = nullptr;
    // Created in the destination's format, because pixels are later moved as raw bytes without
    // conversion.
    if (!GFXPixelBuffer::Create(W * H, buffer->GetPixelFormat(), &tile) || tile == nullptr) {
        if (tile != nullptr)
            tile->Release();
        return false;
    }
    uint32_t const pixelSize = RendererVariantsPixelSize(buffer->GetPixelFormat());
    Object *camera = RendererVariantsCamera(scene);
    float const savedAspect = camera != nullptr ? camera->GetCameraAttributes()->GetAspect() : 1.0f;
    if (camera != nullptr)
        camera->GetCameraAttributes()->SetAspect(savedAspect * float(height) * float(W) /
                                                 (float(width) * float(H)));
    // A tile's size as a fraction of the picture. For 2000 x 1000 on an 800 x 600 target this is
    // 0.4 by 0.6, so the third column spans 0.8 to 1.2.
    float const tileWidth = float(W) / float(width), tileHeight = float(H) / float(height);
    target->SetViewport(GFXViewport());
    for (uint32_t i = 0; i < columns && ok; ++i) {
        for (uint32_t j = 0; j < rows && ok; ++j) {
            if (scene != nullptr && scene->GetBloomExposure() > 1e-6f) {
                target->EnableFSFXSupport(false);
                target->EnableFSFXSupport(true);
            }
            ok = DrawTile(scene, float(i) * tileWidth, float(j) * tileHeight, float(i + 1) * tileWidth,
                          float(j + 1) * tileHeight, true);
            ok = ok && copies && target->CopyToPixelBuffer(tile, 0, 0, uint16_t(W), uint16_t(H));
            if (!ok)
                break;
            // The cast makes the product unsigned; two unsigned shorts would be multiplied as int,
            // which large sizes overflow. If the tile cannot be locked afterwards, this lock is
            // still released and the loops end with a false result.
            ok = buffer->Lock(GFXPixelBuffer::kLockWrite, 0, uint32_t(width) * height);
            if (!ok)
                break;
            ok = tile->Lock(GFXPixelBuffer::kLockRead, 0, W * H);
            if (ok) {
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x) {
                        // The pixel's place in the whole picture. With 800 wide tiles and a width
                        // of 2000, column 2 keeps x up to 399 (1999) and drops x from 400 on.
                        uint32_t const ox = i * W + x, oy = j * H + y;
                        if (ox < width && oy < height)
                            std::memcpy(buffer->GetLockedData(oy * width + ox),
                                        tile->GetLockedData(y * W + x), pixelSize);
                    }
                tile->Unlock();
            }
            buffer->Unlock();
        }
    }
    // Reached after a failed tile as well, so the buffer is released and the aspect and viewport
    // are restored on both outcomes.
    tile->Release();
    if (camera != nullptr)
        camera->GetCameraAttributes()->SetAspect(savedAspect);
    target->SetViewport(savedViewport);
    return ok;
}

} // namespace Tovarin::EngineCore
