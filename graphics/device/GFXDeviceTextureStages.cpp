/*
 * Sets the viewport and scissor for the surface being drawn into, and fills texture stages of the
 * current context for the material's maps, the light map and the noise texture. A map routine
 * picks its texture, binds it, sets wrapping and filters, and then, for maps that can be moved or
 * projected, applies a mapping modifier. Binding has to come first, because it switches coordinate
 * generation and the texture matrix off and the modifier only switches them on. What a stage ended
 * up with is mirrored in bytes of oVPUConfig. The surface size stored by SetupViewport is read
 * again when a material samples the framebuffer copy, so the viewport must be current by then.
 */
#include "graphics/device/GFXDevice.h"

#include "foundation/Math.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using TextureStagesCtx = GFXDeviceContext;

// Stages 0 to 3 have config bytes. A higher stage still gets its states in the context but leaves
// no trace in oVPUConfig.
constexpr uint32_t kTextureStagesConfigUnits = 4;
// Bytes 20 to 23, one a stage: 0 for no generation, 1 for sphere mapping, 2 for planar, 3 for
// projection from the screen.
constexpr uint32_t kTextureStagesGenerationByte = 20;
// Bytes 28 to 31, one a stage: 1 while a texture matrix is loaded, else 0.
constexpr uint32_t kTextureStagesMatrixByte = 28;
// An angle smaller than this in size counts as no rotation, so that rounding noise does not force
// a matrix on the stage.
constexpr float kTextureStagesNoAngle = 0.000001f;

// The kind byte a stage takes for a texture: a texture whose sides are not
// powers of two is a rectangle, one with depth a volume.
uint8_t TextureStagesKind(GFXTexture const *texture) { return uint8_t(texture->GetShapeFlags() & 3); }

// Stage states are passed as 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t TextureStagesFloatBits(float value) { return std::bit_cast<uint32_t>(value); }

// The texture a map resource gives at the animation time, and whether it
// must be sampled without mipmaps (render maps, pixel maps and movies are
// redrawn rather than filtered down). Movies give no texture here.
GFXTexture *TextureStagesResolveMap(Resource *map, float time, bool &noMipmaps)
{
    // noMipmaps is raised here but never lowered, so the caller must start it at false.
    if (map == nullptr)
        return nullptr;
    switch (map->GetType()) {
    case Resource::kTypeTexture:
        return static_cast<GFXTexture *>(map);
    case Resource::kTypeTextureClip:
        return static_cast<GFXTextureClip *>(map)->GetTextureAtTime(time);
    case Resource::kTypeRenderMap:
        noMipmaps = true;
        return static_cast<GFXRenderMap *>(map)->GetColorTexture();
    case Resource::kTypePixelMap:
        noMipmaps = true;
        return static_cast<GFXPixelMap *>(map)->GetTexture();
    // The callers answer the null by binding the dummy texture, which sets its own filters, so the
    // flag has no effect for movies.
    case Resource::kTypeMovie:
        noMipmaps = true;
        return nullptr;
    default:
        return nullptr;
    }
}

// The same three kinds for which TextureStagesResolveMap raises its flag, tested by the material's
// type byte because the material resolves its own texture and does not hand back the flag.
bool TextureStagesMapTypeHasNoMipmaps(uint8_t type)
{
    return type == GFXMaterial::kMapTypeRenderMap || type == GFXMaterial::kMapTypeMovie ||
           type == GFXMaterial::kMapTypePixelMap;
}

// The base plane matrix of a planar generation kind: each column is the
// plane of one coordinate (s, t, r, q).
Matrix44 TextureStagesPlanarBase(uint8_t kind)
{
    Matrix44 base;
    switch (kind) {
    // Read by columns this gives s = y and t = z, a projection along the x axis.
    case 3:
    case 7:
        base.Set(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1);
        break;
    // Here s = x and t = z, a projection along the y axis.
    case 4:
    case 8:
        base.Set(1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1);
        break;
    // Kinds 2 and 6 reach this case: s = x and t = y, a projection along the z axis.
    default:
        base.SetIdentity();
        break;
    }
    return base;
}

} // namespace

// ---------------------------------------------------------------------------
// Viewport

void GFXDevice::SetupViewport(float aspectScale, Vector4 const *subRect)
{
    // Without a context the sizes, viewport members and aspect are still computed; only the two
    // calls that hand them to the context are skipped.
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    // 1. The surface drawn into: the render-to-texture target, else the
    // enabled render-to-framebuffer target, else the render target's own.
    uint32_t surfaceW = 0, surfaceH = 0;
    // A depth-only target has no colour texture, so its depth texture gives the size instead.
    GFXTexture const *surface =
        oRenderTo.hTexture != 0
            ? (oRenderTo.oTexture.pColor != nullptr ? oRenderTo.oTexture.pColor : oRenderTo.oTexture.pDepth)
            : nullptr;
    // The framebuffer target counts only when it has a depth texture, and its size comes from the
    // colour texture. If that is null, the render target's own size is used.
    if (surface == nullptr && oRenderTo.hFramebuffer != 0 && oRenderTo.oFramebuffer.pDepth != nullptr)
        surface = oRenderTo.oFramebuffer.pColor;
    if (surface != nullptr) {
        surfaceW = surface->GetWidth();
        surfaceH = surface->GetHeight();
    } else if (pCurrentRenderTarget != nullptr) {
        surfaceW = pCurrentRenderTarget->GetWidth();
        surfaceH = pCurrentRenderTarget->GetHeight();
    } else if (context != nullptr) {
        surfaceW = context->GetSurfaceWidth();
        surfaceH = context->GetSurfaceHeight();
    }
    iSurfaceWidth = uint16_t(surfaceW);
    iSurfaceHeight = uint16_t(surfaceH);

    // 2. The target's viewport, fractions of the surface, in pixels.
    GFXViewport const fractions = GetRenderTargetViewport(pCurrentRenderTarget);
    float const W = float(surfaceW), H = float(surfaceH);
    // Fractions are cut down to whole pixels: 0.5 of 1919 gives 959. The maximum with 0 is needed
    // because converting a negative float to an unsigned integer is undefined.
    uint32_t const x = uint32_t(std::max(fractions.fX * W, 0.0f));
    uint32_t const y = uint32_t(std::max(fractions.fY * H, 0.0f));
    uint32_t const width = uint32_t(std::max(W * fractions.fWidth, 0.0f));
    uint32_t const height = uint32_t(std::max(H * fractions.fHeight, 0.0f));
    aViewport[0] = float(x);
    aViewport[1] = float(y);
    aViewport[2] = float(width);
    aViewport[3] = float(height);
    vViewportPixelSize = Vector2(float(width), float(height));
    // The guarded inverse is there for a viewport with no width or height, which would otherwise
    // divide by zero.
    vViewportPixelSizeInv = Vector2(Math::InvIfNotNull(float(width)), Math::InvIfNotNull(float(height)));

    // 3. Rows from the top flip y; a sub-rectangle (-1..1 across the
    // viewport, bottom-left then top-right) narrows the scissor.
    bool const fromTop = oCaps.windowRowsFromTop != 0;
    // Turns a bottom-up start row into a top-down one: on a surface 1080 high, 200 rows starting
    // at 100 begin at 1080 - 100 - 200 = 780. The arithmetic is signed because a viewport reaching
    // past the surface can give a negative row.
    auto const flip = [&](int64_t bottom, int64_t rows) {
        return fromTop ? int64_t(surfaceH) - bottom - rows : bottom;
    };
    int64_t const viewportY = flip(int64_t(y), int64_t(height));
    int64_t scissorX = x, scissorY = viewportY, scissorW = width, scissorH = height;
    if (subRect != nullptr) {
        // Maps -1..1 to 0..1 and clamps, so a sub-rectangle can never widen the scissor beyond the
        // viewport.
        auto const unit = [](float v) { return (std::clamp(v, -1.0f, 1.0f) + 1.0f) / 2.0f; };
        // With x = 100 and a width of 800, a sub-rectangle from -0.5 to 0.5 runs from 100 + 800 *
        // 0.25 = 300 to 100 + 800 * 0.75 = 700, a scissor 400 wide.
        int64_t const x0 = int64_t(float(x) + float(width) * unit(subRect->x));
        int64_t const x1 = int64_t(float(x) + float(width) * unit(subRect->z));
        int64_t const y0 = int64_t(float(y) + float(height) * unit(subRect->y));
        int64_t const y1 = int64_t(float(y) + float(height) * unit(subRect->w));
        scissorX = x0;
        // A sub-rectangle with its corners swapped gives an empty scissor; a negative size would
        // turn into a huge one when converted to unsigned below.
        scissorW = std::max<int64_t>(x1 - x0, 0);
        scissorH = std::max<int64_t>(y1 - y0, 0);
        // The flip needs the final height, so it comes after scissorH.
        scissorY = flip(y0, scissorH);
    }
    // Replaces the bottom-up row stored above. From here on aViewport follows the back end's row
    // order, while the sub-rectangle was worked out from the bottom-up y.
    aViewport[1] = float(viewportY);
    if (context != nullptr) {
        context->SetViewport(x, uint32_t(std::max<int64_t>(viewportY, 0)), width, height);
        context->SetScissor(uint32_t(std::max<int64_t>(scissorX, 0)),
                            uint32_t(std::max<int64_t>(scissorY, 0)), uint32_t(scissorW), uint32_t(scissorH));
    }

    // 4. The aspect value the 2D frame and the camera read.
    float aspect = float(height) * aspectScale * Math::InvIfNotNull(float(width));
    // The value is height over width: 1920 by 1080 with a scale of 1 gives 0.5625. Falling back to
    // 1 for tiny or zero results also keeps the inversion below from dividing by zero.
    if (aspect < 0.01f)
        aspect = 1.0f;
    // A quarter turn swaps the sides, so 0.5625 becomes about 1.78.
    if (iViewportRotation == 90 || iViewportRotation == -90)
        aspect = 1.0f / aspect;
    fViewportAspect = aspect;
}

// A null target gives a default-built viewport, which lets SetupViewport run without a render
// target.
GFXViewport GFXDevice::GetRenderTargetViewport(GFXRenderTarget const *target)
{
    return target != nullptr ? target->GetViewport() : GFXViewport();
}

// ---------------------------------------------------------------------------
// Stage values

void GFXDevice::SetupTextureUnitConfig(uint32_t stage, uint8_t generation, uint8_t matrix)
{
    // Without this limit stage 8 would write its generation to byte 20 + 8 = 28, which is the
    // matrix byte of stage 0.
    if (stage >= kTextureStagesConfigUnits)
        return;
    oVPUConfig[kTextureStagesGenerationByte + stage] = generation;
    oVPUConfig[kTextureStagesMatrixByte + stage] = matrix;
}

bool GFXDevice::BindStageTexture(uint32_t stage, GFXTexture const *texture)
{
    // On failure the stage is left as it was, so the false result must reach whoever would draw
    // with it.
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || texture == nullptr)
        return false;
    uint8_t const kind = TextureStagesKind(texture);
    context->SetTexture(stage, texture->GetDeviceHandleArray(), kind);
    context->SetTextureStageState(stage, TextureStagesCtx::kStageBorderColor, kind);
    // No coordinate generation and no texture matrix until a modifier asks.
    context->SetTextureStageState(stage, TextureStagesCtx::kStageTexCoordGeneration,
                                  TextureStagesCtx::kTexGenNone);
    context->SetTextureStageState(stage, TextureStagesCtx::kStageTextureMatrix, 0);
    // The config bytes must be cleared along with the states. SetupTextureMappingModifier writes
    // them only when it switches something on, so a 1 from the previous map would otherwise stay
    // behind.
    SetupTextureUnitConfig(stage, 0, 0);
    return true;
}

void GFXDevice::SetStageWrapAndFilters(uint32_t stage, uint32_t wrap, uint32_t minFilter, uint32_t magFilter)
{
    // The context is used without a check, so this must follow a successful BindStageTexture,
    // which returns true only when there is a current context.
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    context->SetTextureStageState(stage, TextureStagesCtx::kStageWrapU, wrap);
    context->SetTextureStageState(stage, TextureStagesCtx::kStageWrapV, wrap);
    context->SetTextureStageState(stage, TextureStagesCtx::kStageMinFilter, minFilter);
    context->SetTextureStageState(stage, TextureStagesCtx::kStageMagFilter, magFilter);
}

bool GFXDevice::SetupTextureFilteringAndAddressing(GFXMaterial const *material, uint32_t stage,
                                                   bool noMipmaps, bool forceClamp)
{
    using Ctx = TextureStagesCtx;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || material == nullptr)
        return false;
    // 0 means that no mode was chosen: an unknown addressing mode keeps the wrapping the stage
    // already has.
    uint32_t wrap = 0;
    switch (material->GetTextureAddressingMode()) {
    case 0:
        // Clamping is forced for the framebuffer copy, where repeating would bring in pixels from
        // the opposite edge.
        wrap = forceClamp ? Ctx::kAddressClampToEdge : Ctx::kAddressRepeat;
        break;
    case 1:
        wrap = Ctx::kAddressClampToEdge;
        break;
    case 2:
        wrap = forceClamp ? Ctx::kAddressClampToEdge : Ctx::kAddressMirroredRepeat;
        break;
    default:
        break;
    }
    if (wrap != 0) {
        context->SetTextureStageState(stage, Ctx::kStageWrapU, wrap);
        context->SetTextureStageState(stage, Ctx::kStageWrapV, wrap);
    }

    // Without hardware rendering, modes 0 to 4 all come down to nearest sampling, whatever the
    // material asks for.
    bool const linear = oCaps.hardwareRendering != 0;
    // A filter that reads mipmaps must not be used where noMipmaps is set, since the smaller
    // levels may be absent or not match the redrawn image.
    uint32_t const nearestMip = noMipmaps ? Ctx::kMinNearest : Ctx::kMinNearestMipNearest;
    uint32_t const magnify = linear ? Ctx::kMagLinear : Ctx::kMagNearest;
    uint32_t const deviceBias = noMipmaps ? 0 : TextureStagesFloatBits(fTextureMipmapBias);
    uint32_t minFilter = 0, magFilter = 0, anisotropy = iTextureAnisotropy, bias = deviceBias;
    bool filters = true, setBias = true;
    // Mode 0 is nearest, 1 is linear within the nearest mipmap and 2 also blends between mipmaps.
    // Modes 3 and 4 are nearest and linear on the full-size level alone, so they drop the mipmap
    // bias too. The nearest modes set anisotropy to 1, because anisotropic filtering would blend
    // texels again.
    switch (material->GetTextureFilteringMode()) {
    case 0:
        minFilter = nearestMip;
        magFilter = Ctx::kMagNearest;
        anisotropy = 1;
        break;
    case 1:
        minFilter = linear ? (noMipmaps ? Ctx::kMinLinear : Ctx::kMinLinearMipNearest) : nearestMip;
        magFilter = magnify;
        break;
    case 2:
        minFilter = linear ? (noMipmaps ? Ctx::kMinLinear : Ctx::kMinLinearMipLinear) : nearestMip;
        magFilter = magnify;
        break;
    case 3:
        minFilter = Ctx::kMinNearest;
        magFilter = Ctx::kMagNearest;
        anisotropy = 1;
        bias = 0;
        break;
    case 4:
        minFilter = linear ? Ctx::kMinLinear : Ctx::kMinNearest;
        magFilter = magnify;
        bias = 0;
        break;
    // An unknown mode leaves filters and bias as they are, but the device's anisotropy is still
    // set below.
    default:
        filters = false;
        setBias = false;
        break;
    }
    if (filters) {
        context->SetTextureStageState(stage, Ctx::kStageMinFilter, minFilter);
        context->SetTextureStageState(stage, Ctx::kStageMagFilter, magFilter);
    }
    context->SetTextureStageState(stage, Ctx::kStageMaxAnisotropy, anisotropy);
    if (setBias)
        context->SetTextureStageState(stage, Ctx::kStageMipmapBias, bias);
    return true;
}

// ---------------------------------------------------------------------------
// Mapping modifiers

bool GFXDevice::SetupTextureMappingModifier(TextureMappingModifier const *modifier, Vector2 const *uvOffset,
                                            Vector2 const *uvScale, Vector3 const *rotation, uint32_t stage)
{
    using Ctx = TextureStagesCtx;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    // The fixed-function pipeline of Direct3D 9 generates coordinates from camera-space positions,
    // so its planes have to undo the view first.
    bool const fixedDX9 = oCaps.fixedFunction != 0 && eDriver == kDriverDirect3D9;
    Ctx::Stage &stageState = context->GetStage(stage);

    // 1. Coordinate generation.
    uint8_t generation = 0;
    // A null modifier means no generation and, further down, an animation mask of 0.
    uint8_t const kind = modifier != nullptr ? modifier->iTexGenKind : 0;
    if (kind == 1) {
        context->SetTextureStageState(stage, Ctx::kStageTexCoordGeneration, Ctx::kTexGenSphereMap);
        generation = 1;
    } else if ((kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8)) {
        // Kinds 6 to 8 use the same axes as 2 to 4, but fixed to the model, so the pattern moves
        // with it; 2 to 4 are fixed to the world.
        bool const local = kind >= 6;
        Matrix44 planes = TextureStagesPlanarBase(kind);
        if (fixedDX9) {
            planes.Transpose33();
            Matrix44 tail = oViewInverse;
            if (local)
                tail = oModelInverse * oViewInverse;
            planes = planes * tail;
        } else if (!local) {
            // Object-linear planes are applied to model-space positions. A world plane p meets a
            // vertex v as p . (M v), which equals (M^T p) . v, hence the transposed model matrix.
            // The copy matters because Transpose changes the matrix in place and would otherwise
            // spoil oModel.
            Matrix44 model = oModel;
            planes = model.Transpose() * planes;
        }
        context->SetTexGenPlanes(stage, planes);
        context->SetTextureStageState(stage, Ctx::kStageTexCoordGeneration, Ctx::kTexGenObjectLinear);
        generation = 2;
    } else if (kind == 5) {
        Matrix44 planes;
        if (fixedDX9) {
            // The rows give s = -0.5 * P0 * x + 0.5 * z and r = z, with P0 the first projection
            // element. Dividing by r leaves 0.5 - 0.5 * P0 * x / z, which runs from 0 to 1 across
            // the screen; t works the same way with y.
            planes.Set(-0.5f * oProjection.m[0], 0, 0.5f, 0, 0, -0.5f * oProjection.m[5], 0.5f, 0, 0, 0, 1, 0,
                       0, 0, 0, 1);
        } else {
            Matrix44 tile;
            tile.Set(vTileScale.x, 0, 0, vTileOffset.x, 0, vTileScale.y, 0, vTileOffset.y, 0, 0, 1, 0, 0, 0,
                     0, 1);
            Matrix44 bias;
            // Only six elements are set afterwards, so the rest must be cleared first.
            for (float &e : bias.m)
                e = 0.0f;
            // Takes -1..1 to 0..1 in x and y: -1 gives -0.5 + 0.5 = 0, and 1 gives 0.5 + 0.5 = 1.
            bias.m[0] = bias.m[5] = bias.m[12] = bias.m[13] = 0.5f;
            bias.m[10] = bias.m[15] = 1.0f;
            // Applied from right to left: project, move to 0..1, then scale and shift by the tile.
            planes = tile * bias * oProjection;
            if (eDriver != kDriverDirect3D9 && eDriver != kDriverDirect3D11)
                planes = planes * oView * oModel;
            // Turns the rows into columns, the layout TextureStagesPlanarBase uses, with one plane
            // in each column.
            planes.Transpose();
        }
        context->SetTexGenPlanes(stage, planes);
        context->SetTextureStageState(stage, Ctx::kStageTexCoordGeneration, Ctx::kTexGenEyeLinear);
        generation = 3;
    }
    if (generation != 0) {
        // The planes follow the model and camera, which change between draws
        // while the generation value stays: the back end must reload them.
        stageState.iDirty |= 1u << Ctx::kStageTexCoordGeneration;
        if (stage < kTextureStagesConfigUnits)
            oVPUConfig[kTextureStagesGenerationByte + stage] = generation;
    }

    // 2. The texture matrix, unless everything is neutral.
    Vector2 const offset = uvOffset != nullptr ? *uvOffset : Vector2(0.0f, 0.0f);
    Vector2 const scale = uvScale != nullptr ? *uvScale : Vector2(1.0f, 1.0f);
    Vector3 const pivot = rotation != nullptr ? *rotation : Vector3(0.0f, 0.0f, 0.0f);
    // The mask is 0 for a null modifier, which is what keeps the channel reads below from
    // following a null pointer.
    uint8_t const mask = modifier != nullptr ? modifier->iAnimatedMask : 0;
    // x and y of the rotation are the pivot and z is the angle. A pivot without an angle changes
    // nothing.
    bool const rotated = std::fabs(pivot.z) >= kTextureStagesNoAngle;
    // Returning here leaves the texture matrix in the state BindStageTexture gave it, which is
    // off.
    if (mask == 0 && offset.x == 0.0f && offset.y == 0.0f && scale.x == 1.0f && scale.y == 1.0f && !rotated)
        return true;

    // 3. The animated channels at the device timer's time.
    float const t = oTimer.GetElapsed();
    // Mask bits 1 and 2 animate the offsets, 4 and 8 the scales. Animated scales multiply the
    // given one and animated offsets add to it, so a channel whose bit is clear counts as 1 or 0.
    float const su = scale.x * ((mask & 4) ? modifier->oScaleU.Evaluate(t) : 1.0f);
    float const sv = scale.y * ((mask & 8) ? modifier->oScaleV.Evaluate(t) : 1.0f);
    float const ou = ((mask & 1) ? modifier->oOffsetU.Evaluate(t) : 0.0f) + offset.x;
    float const ov = ((mask & 2) ? modifier->oOffsetV.Evaluate(t) : 0.0f) + offset.y;

    // 4. u' = su u + ou, v' = sv v + ov, turned about the pivot when rotated.
    Matrix44 matrix;
    if (!rotated) {
        // With su = 2 and ou = 0.25, a u of 0.5 becomes 2 * 0.5 + 0.25 = 1.25.
        matrix.CreateTranslation(ou, ov, 0.0f).Scale(su, sv, 1.0f);
    } else {
        Matrix44 r;
        r.CreateScale(su, sv, 1.0f);
        Quaternion q;
        r.Rotate(q.SetAngles(0.0f, 0.0f, pivot.z));
        Matrix44 to, back;
        to.CreateTranslation(pivot.x, pivot.y, 0.0f);
        back.CreateTranslation(-pivot.x, -pivot.y, 0.0f);
        // From right to left: the pivot moves to the origin, the coordinates are scaled and
        // turned, and the pivot moves back. The scale therefore also works about the pivot here,
        // whereas the branch without rotation scales about the origin.
        matrix = to * r * back;
        // With a rotation the offset is taken in the turned and scaled frame
        // (materials are authored against this).
        matrix.Translate(Vector3(ou, ov, 0.0f));
    }
    if (fixedDX9) {
        // A 3x3 transform of (u, v, 1): the translation moves to the third
        // column.
        matrix.m[8] = matrix.m[12];
        // Elements 8 and 9 must be filled before 12 and 13 are cleared below, or the translation
        // would be lost.
        matrix.m[9] = matrix.m[13];
        matrix.m[2] = matrix.m[3] = matrix.m[6] = matrix.m[7] = 0.0f;
        matrix.m[11] = matrix.m[12] = matrix.m[13] = matrix.m[14] = 0.0f;
        matrix.m[10] = matrix.m[15] = 1.0f;
    }

    // 5. The matrix changes with time while value 19 stays 1, so the stage
    // is marked for the back end to load it again.
    context->SetTextureStageState(stage, Ctx::kStageTextureMatrix, 1);
    context->SetTextureMatrix(stage, matrix);
    stageState.iDirty |= 1u << Ctx::kStageTextureMatrix;
    if (stage < kTextureStagesConfigUnits)
        oVPUConfig[kTextureStagesMatrixByte + stage] = 1;
    return true;
}

// ---------------------------------------------------------------------------
// One routine per map

bool GFXDevice::SetupDummyTexture(uint32_t stage)
{
    using Ctx = TextureStagesCtx;
    // This is the last resort of the map routines, so it fails only when there is no context or no
    // dummy texture.
    if (!BindStageTexture(stage, pDummyTexture))
        return false;
    SetStageWrapAndFilters(stage, Ctx::kAddressRepeat, Ctx::kMinNearest, Ctx::kMagNearest);
    return true;
}

bool GFXDevice::SetupMaterialMapTexture(uint32_t stage, bool effectMap1)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || pMaterial == nullptr)
        return false;
    // The slot indexes both the override maps and the additional offsets: 0 is the base map, 1 the
    // effect map.
    uint32_t const slot = effectMap1 ? 1 : 0;
    AdditionalUV const &additional = aAdditionalUV[slot];
    // Copies, because the framebuffer case below narrows them and the device's own values must
    // stay for the next draw.
    Vector2 offset = additional.vOffset;
    Vector2 scale = additional.vScale;
    bool noMipmaps = false;
    bool framebuffer = false;
    GFXTexture *texture = nullptr;
    // An override wins over the material's map altogether, including a material map of the
    // framebuffer type.
    if (Resource *map = aOverrideMaps[slot].pMap) {
        texture = TextureStagesResolveMap(map, fAnimTime, noMipmaps);
    } else {
        uint8_t const type = effectMap1 ? pMaterial->GetEffectMap1Type() : pMaterial->GetEffectMap0Type();
        // Only the base map can read the framebuffer; the same type on the effect map takes the
        // ordinary path below.
        if (type == GFXMaterial::kMapTypeFramebuffer && !effectMap1) {
            framebuffer = true;
            if (IsRenderingToTexture()) {
                texture = pDummyTexture;
            } else if (pCurrentRenderTarget != nullptr) {
                texture = pCurrentRenderTarget->GetFSFXColorCopyTexture();
                // The copy holds the whole surface: the coordinates are
                // narrowed to the target's viewport (in texels for
                // rectangle textures).
                GFXViewport const v = GetRenderTargetViewport(pCurrentRenderTarget);
                float vx = v.fX, vy = v.fY, vw = v.fWidth, vh = v.fHeight;
                // Rectangle textures are addressed in texels: a viewport starting at 0.5 of a
                // surface 1920 wide starts at 960.
                if (oCaps.rectangleTextures) {
                    vx *= float(iSurfaceWidth);
                    vw *= float(iSurfaceWidth);
                    vy *= float(iSurfaceHeight);
                    vh *= float(iSurfaceHeight);
                }
                // A viewport over the right half has vx = 0.5 and vw = 0.5, so with a neutral
                // scale and offset u = 0 reads at 0.5 and u = 1 at 1.
                scale = Vector2(scale.x * vw, scale.y * vh);
                offset = Vector2(offset.x + vx, offset.y + vy);
                if (oCaps.windowRowsFromTop) {
                    // Turns v over for copies stored from the top: with a full viewport v becomes
                    // 1 - v, so 0 reads at 1 and 1 at 0.
                    offset.y += 1.0f;
                    scale.y = -scale.y;
                }
            }
        } else {
            texture = effectMap1 ? pMaterial->GetEffectMap1Texture(fAnimTime)
                                 : pMaterial->GetEffectMap0Texture(fAnimTime);
            noMipmaps = TextureStagesMapTypeHasNoMipmaps(type);
        }
    }
    if (texture == nullptr)
        return SetupDummyTexture(stage);
    // A texture with a single level has nothing for a mipmap filter to read.
    if (texture->GetMipCount() < 2)
        noMipmaps = true;
    // The result can be ignored because context and texture were both checked above. The call must
    // stay ahead of the modifier, whose states it resets.
    BindStageTexture(stage, texture);
    SetupTextureFilteringAndAddressing(pMaterial, stage, noMipmaps, framebuffer);
    // The material's modifier applies even when the texture came from an override.
    TextureMappingModifier const *modifier =
        effectMap1 ? pMaterial->GetEffectMap1Modifier() : pMaterial->GetEffectMap0Modifier();
    return SetupTextureMappingModifier(modifier, &offset, &scale, &additional.vRotation, stage);
}

bool GFXDevice::SetupBaseTexture(uint32_t stage) { return SetupMaterialMapTexture(stage, false); }

bool GFXDevice::SetupEffectTexture(uint32_t stage) { return SetupMaterialMapTexture(stage, true); }

bool GFXDevice::SetupSurfaceMapTexture(uint32_t stage, bool normalMap)
{
    using Ctx = TextureStagesCtx;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || pMaterial == nullptr)
        return false;
    bool noMipmaps = false;
    GFXTexture *texture = nullptr;
    // Override slots 2 and 3 belong to the normal and the specular map.
    if (Resource *map = aOverrideMaps[normalMap ? 2 : 3].pMap)
        texture = TextureStagesResolveMap(map, fAnimTime, noMipmaps);
    else
        texture = normalMap ? pMaterial->GetNormalMapTexture() : pMaterial->GetSpecularMapTexture();
    if (texture == nullptr)
        return SetupDummyTexture(stage);
    if (texture->GetMipCount() < 2)
        noMipmaps = true;
    BindStageTexture(stage, texture);
    SetupTextureFilteringAndAddressing(pMaterial, stage, noMipmaps, false);
    // A normal map with mipmaps is filtered smoothly within and between levels whatever mode the
    // material has, while its wrapping, anisotropy and bias stay. This has to come after the
    // general filter setup, which would overwrite it.
    if (normalMap && !noMipmaps) {
        context->SetTextureStageState(stage, Ctx::kStageMinFilter, Ctx::kMinLinearMipLinear);
        context->SetTextureStageState(stage, Ctx::kStageMagFilter, Ctx::kMagLinear);
    }
    // No modifier is applied, so the stage keeps the plain coordinates that BindStageTexture left
    // it with.
    return true;
}

bool GFXDevice::SetupSpecularTexture(uint32_t stage) { return SetupSurfaceMapTexture(stage, false); }

bool GFXDevice::SetupNormalTexture(uint32_t stage) { return SetupSurfaceMapTexture(stage, true); }

bool GFXDevice::SetupLightMapTexture(uint32_t stage)
{
    using Ctx = TextureStagesCtx;
    // Unlike the material's maps, a missing light map is not replaced by the dummy texture; the
    // caller gets false.
    if (!BindStageTexture(stage, pLightMap))
        return false;
    // Clamping keeps texels of the opposite edge from bleeding in at the borders, and neither
    // filter reads mipmaps.
    if (bLightmapNearestFiltering)
        SetStageWrapAndFilters(stage, Ctx::kAddressClampToEdge, Ctx::kMinNearest, Ctx::kMagNearest);
    else
        SetStageWrapAndFilters(stage, Ctx::kAddressClampToEdge, Ctx::kMinLinear, Ctx::kMagLinear);
    // The light map's own modifier: offset and scale channels, constants
    // set by SetLightMapMappingModifier.
    TextureMappingModifier modifier;
    // The mask uses the same bits as the material's modifiers, so bits 1, 2, 4 and 8 switch on
    // array entries 0 to 3 in that order.
    modifier.iAnimatedMask = iLightMapModifierFlags;
    modifier.oOffsetU = aLightMapModifiers[0];
    modifier.oOffsetV = aLightMapModifiers[1];
    modifier.oScaleU = aLightMapModifiers[2];
    modifier.oScaleV = aLightMapModifiers[3];
    Vector2 const offset(0.0f, 0.0f), scale(1.0f, 1.0f);
    Vector3 const rotation(0.0f, 0.0f, 0.0f);
    return SetupTextureMappingModifier(&modifier, &offset, &scale, &rotation, stage);
}

bool GFXDevice::SetupNoiseTexture(uint32_t stage)
{
    using Ctx = TextureStagesCtx;
    // The check has to pass before pNoiseTexture is read, so the order of the two conditions
    // matters.
    if (!CheckNoiseTexture() || !BindStageTexture(stage, pNoiseTexture))
        return false;
    // Nearest sampling returns the noise values unblended, and repeating tiles them over any range
    // of coordinates.
    SetStageWrapAndFilters(stage, Ctx::kAddressRepeat, Ctx::kMinNearest, Ctx::kMagNearest);
    Vector2 const offset(0.0f, 0.0f), scale(1.0f, 1.0f);
    Vector3 const rotation(0.0f, 0.0f, 0.0f);
    // Everything passed is neutral, so the stage keeps its plain coordinates and no texture
    // matrix.
    return SetupTextureMappingModifier(nullptr, &offset, &scale, &rotation, stage);
}

} // namespace Tovarin::EngineCore
