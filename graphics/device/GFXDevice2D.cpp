// 2D drawing: the 2D bracket, rectangles, curved-corner rectangles,
// ellipses and lines, and the caches of static quad and disk buffers.
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// One absolute tolerance serves rotations, crops, box sizes and arc angles. Near two pi a float
// moves in steps of about 0.0000005, so an arc counts as a full turn only when it is within about
// two such steps of it.
constexpr float kDevice2DEpsilon = 0.000001f;
constexpr float kDevice2DPi = 3.14159265f;
constexpr float kDevice2DTwoPi = 6.2831855f;
// The largest single shape here, the curved-corner outline built from triangles, takes 240
// vertices, so 17 of them fit into 4096 before Lock2DVertices has to start over.
constexpr uint32_t kDevice2DBufferVertices = 4096;
// Static buffers kept per cache: a HUD that scrolls its texture rectangle
// would otherwise make a new buffer for every rectangle, forever. Requests
// past the limit are drawn through the dynamic 2D buffer.
constexpr uint32_t kDevice2DMaxCachedBuffers = 256;
constexpr uint64_t kDevice2DProgramVertex = 7;
constexpr uint64_t kDevice2DProgramFragment = 40;
constexpr uint64_t kDevice2DProgramFragmentAlphaOnly = 99;
constexpr uint64_t kDevice2DProgramFragmentMultiply = 55;
// Added to a fragment program id to ask for the variant that samples rectangle textures. It lies
// far above the plain ids, so 40 becomes 65576 and cannot meet 55 or 99.
constexpr uint64_t kDevice2DProgramRectangle = 0x10000;

// Both ends count as inside. The quad cache key relies on this bound: a value of at most 1 times
// 65535 still fits its 16-bit field.
bool Device2DInUnitRange(float x) { return x >= 0.0f && x <= 1.0f; }

// The bounds must come in order, because low is tested first and would win over high if they were
// swapped. Put sorts them with min and max before it calls this.
float Device2DClamp(float x, float low, float high) { return x < low ? low : (x > high ? high : x); }

} // namespace

// The arguments every shape shares.
struct GFXDevice::Draw2DShape
{
    // The field order is part of the contract: the rectangle, curved-corner and ellipse methods
    // fill this struct by position. Swapping two fields of the same type would still compile but
    // would silently mix up the crops or the texture values.
    Vector2 vMin, vMax;
    float fRotation;
    bool bFilled;
    GFXColor oColor;
    uint8_t iBlend;
    // Borrowed for the length of one draw call. Null means an untextured shape, for which
    // Setup2DShape binds the dummy texture instead.
    GFXTexture *pTexture;
    float fCropLeft, fCropRight, fCropTop, fCropBottom;
    float fU, fV, fScaleU, fScaleV;
    uint8_t iClampU, iClampV, iFilter;

    bool IsRectangleTexture() const
    {
        return pTexture != nullptr &&
               (pTexture->GetShapeFlags() & GFXDeviceContext::kTextureKindRectangle) != 0;
    }
    // Uses the same limit as Setup2DModelMatrix, so a shape reported as unrotated also gets an
    // identity model matrix. The cached path depends on that agreement, because it replaces the
    // model matrix and would lose a rotation.
    bool IsRotated() const { return std::fabs(fRotation) >= kDevice2DEpsilon; }
    // Any crop at all rules out the cached buffers, since those hold only whole quads and disks.
    bool IsCropped() const
    {
        return std::fabs(fCropLeft) > kDevice2DEpsilon || std::fabs(fCropRight) > kDevice2DEpsilon ||
               std::fabs(fCropTop) > kDevice2DEpsilon || std::fabs(fCropBottom) > kDevice2DEpsilon;
    }
    // The box and texture rectangle with the crops cut away.
    float Left() const { return vMin.x + fCropLeft * (vMax.x - vMin.x); }
    // Crops are fractions of the full box, each measured from its own side. A box from x = 0 to 2
    // with 0.25 cropped on the left and right runs from 0.5 to 1.5.
    float Right() const { return vMax.x - fCropRight * (vMax.x - vMin.x); }
    float Bottom() const { return vMin.y + fCropBottom * (vMax.y - vMin.y); }
    float Top() const { return vMax.y - fCropTop * (vMax.y - vMin.y); }
    float U0() const { return fU + fCropLeft * fScaleU; }
    // The same fraction is cut from the texture rectangle, so cropping hides part of the image
    // instead of squeezing it. With fU = 0.2, fScaleU = 0.4 and a right crop of 0.25, the right
    // edge is 0.2 + 0.75 * 0.4 = 0.5.
    float U1() const { return fU + (1.0f - fCropRight) * fScaleU; }
    // V grows with y: the bottom crop raises the start of the range and the top crop lowers its
    // end.
    float V0() const { return fV + fCropBottom * fScaleV; }
    float V1() const { return fV + (1.0f - fCropTop) * fScaleV; }
    // Rectangle textures take texel coordinates.
    float TexScaleU() const { return IsRectangleTexture() ? float(pTexture->GetWidth()) : 1.0f; }
    // Multiplied in last, after cropping and clamping in the 0..1 range. On a texture 512 texels
    // high, v = 0.5 becomes 256.
    float TexScaleV() const { return IsRectangleTexture() ? float(pTexture->GetHeight()) : 1.0f; }

    // A point of the shape clamped into the cropped box, with the texture
    // coordinates of its place (tx, ty in 0..1 of the texture rectangle)
    // clamped into the cropped texture rectangle.
    void Put(GFXVertexBuffer &buffer, uint32_t i, float x, float y, float tx, float ty) const
    {
        // Cropping by clamping keeps the vertex count fixed: points beyond the crop edge slide
        // onto it and their triangles become flat. A box given with max below min makes Left
        // larger than Right, hence the min and max around each pair.
        float const l = Left(), r = Right(), b = Bottom(), t = Top();
        buffer.SetPosition(i, Device2DClamp(x, std::min(l, r), std::max(l, r)),
                           Device2DClamp(y, std::min(b, t), std::max(b, t)), 0.0f);
        // A negative scale mirrors the texture and puts U1 below U0, so these bounds are sorted
        // too.
        float const u = Device2DClamp(fU + tx * fScaleU, std::min(U0(), U1()), std::max(U0(), U1()));
        float const v = Device2DClamp(fV + ty * fScaleV, std::min(V0(), V1()), std::max(V0(), V1()));
        buffer.SetTexCoord(i, 0, u * TexScaleU(), v * TexScaleV());
    }
};

// ---------------------------------------------------------------------------
// Bracket

bool GFXDevice::Draw2DBegin(bool keepUnrotated, float aspectScale)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    // Everything below builds on freshly reset states, so this has to come before any state is
    // set. A failure further down returns false without setting bIn2DDrawing.
    context->ResetStates();
    if (!Check2DRenderingBuffer(kDevice2DBufferVertices))
        return false;

    oView.SetIdentity();
    // Shapes are given in viewport units from -1 to 1 on both axes, whatever the pixel size. The
    // outline code relies on this span of 2 when it works out the width of one pixel.
    oProjection.CreateOrtho(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), -1.0f, 1.0f, false);
    if (!keepUnrotated) {
        float angle = 0.0f;
        // Only these three angles turn the picture; any other value leaves the projection as it
        // is. The turn goes into the projection, so the model matrix stays free for each shape's
        // own rotation and scale.
        switch (iViewportRotation) {
        case -90:
            angle = -kDevice2DPi / 2.0f;
            break;
        case 90:
            angle = kDevice2DPi / 2.0f;
            break;
        case 180:
            angle = kDevice2DPi;
            break;
        default:
            break;
        }
        if (angle != 0.0f) {
            Quaternion q;
            q.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), angle);
            oProjection.Rotate(q);
        }
    }
    oModel.SetIdentity();

    SetIndexSource(nullptr);
    // The dynamic 2D buffer is the standing vertex source for the whole bracket.
    // Draw2DCachedBuffer swaps it out for one draw and has to put it back.
    SetVertexSource(GetDynamicBuffer(kDynamicBuffer2DRendering));
    SetColorSource(nullptr);
    SetTangentSource(nullptr);

    SetupViewport(aspectScale, nullptr);
    SetupRS();
    SetupVPU_Streams();
    // Copied only after SetupViewport has run with this bracket's aspectScale. Rotation and corner
    // radii use this copy until the next Draw2DBegin.
    f2DAspect = fViewportAspect;

    using Ctx = GFXDeviceContext;
    context->SetState(Ctx::kStateFillMode, Ctx::kFillSolid);
    context->SetState(Ctx::kStateShadeModel, Ctx::kShadeSmooth);
    context->SetState(Ctx::kStateAlphaTest, 0);
    context->SetState(Ctx::kStateAlphaReference, 0);
    context->SetState(Ctx::kStateCulling, 0);
    context->SetState(Ctx::kStateDepthTest, 0);
    context->SetState(Ctx::kStateDepthWrite, 0);
    context->SetState(Ctx::kStateFog, 0);
    context->SetState(Ctx::kStateColorWriteMask, 15);
    context->SetState(Ctx::kStateDepthFunction, Ctx::kCompareLessOrEqual);
    context->SetState(Ctx::kStateLighting, 0);
    // Ordinary alpha blending is only the starting point: Setup2DShape turns blending off for
    // opaque shapes and sets the requested mode for the others.
    context->SetState(Ctx::kStateBlending, 1);
    context->SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
    context->SetState(Ctx::kStateBlendDestinationColor, Ctx::kBlendOneMinusSourceAlpha);
    context->SetState(Ctx::kStateColorMaterial, 0);
    context->SetState(Ctx::kStateNormalize, 0);
    context->SetState(Ctx::kStateDepthBias, 0);
    context->SetStateFloat(Ctx::kStateLineWidth, 1.0f);
    context->SetState(Ctx::kStateLineSmoothing, 1);

    if (oCaps.fixedFunction) {
        if (oCaps.textureEnvCombine) {
            // Color is texture times constant times two, so a color component of 128 leaves the
            // texture about unchanged and 255 nearly doubles it. Alpha uses a plain modulate, so
            // there 255 is the neutral value.
            context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpModulate2x);
            context->SetTextureStageState(0, Ctx::kStageColorArgument0, Ctx::kArgTexture);
            context->SetTextureStageState(0, Ctx::kStageColorArgument1, Ctx::kArgConstant);
            context->SetTextureStageState(0, Ctx::kStageAlphaOperation, Ctx::kOpModulate);
            context->SetTextureStageState(0, Ctx::kStageAlphaArgument0, Ctx::kArgTexture);
            context->SetTextureStageState(0, Ctx::kStageAlphaArgument1, Ctx::kArgConstant);
            for (uint32_t stage = 1; stage < GFXDeviceContext::kStageCount; ++stage)
                context->SetTexture(stage, nullptr, 0);
        }
    } else {
        // The programs are made on first use and found again in later brackets. Making them here
        // means that a failure stops the bracket before any shape is drawn.
        uint64_t const fragments[] = {kDevice2DProgramFragment, kDevice2DProgramFragmentAlphaOnly,
                                      kDevice2DProgramFragmentMultiply};
        if (hSpecialVertexPrograms.Get(kDevice2DProgramVertex) == nullptr &&
            !CreateSpecialVertexProgram(kDevice2DProgramVertex, nullptr))
            return false;
        for (uint64_t id : fragments)
            if (hSpecialFragmentPrograms.Get(id) == nullptr && !CreateSpecialFragmentProgram(id, nullptr))
                return false;
    }

    // Wrap and filter modes are set again by Setup2DShape for each shape, whereas the texture
    // coordinate generation and texture matrix settings are made only here and hold for the whole
    // bracket.
    context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenNone);
    context->SetTextureStageState(0, Ctx::kStageWrapU, Ctx::kAddressClampToEdge);
    context->SetTextureStageState(0, Ctx::kStageWrapV, Ctx::kAddressClampToEdge);
    context->SetTextureStageState(0, Ctx::kStageMinFilter, Ctx::kMinLinear);
    context->SetTextureStageState(0, Ctx::kStageMagFilter, Ctx::kMagLinear);
    context->SetTextureStageState(0, Ctx::kStageTextureMatrix, 0);
    bIn2DDrawing = true;
    return true;
}

// Undoes what would leak into later drawing: line smoothing goes off and the vertex, index and
// color sources are cleared. It reports success even without a current context, in which case only
// the smoothing state is skipped.
bool GFXDevice::Draw2DEnd()
{
    if (GFXDeviceContext *context = GFXDeviceContext::GetCurrent())
        context->SetState(GFXDeviceContext::kStateLineSmoothing, 0);
    SetIndexSource(nullptr);
    SetVertexSource(nullptr);
    SetColorSource(nullptr);
    SetMaterial(nullptr);
    PostDrawCleanup();
    // No slot keeps pointing into the 2D buffers once the bracket ends.
    SetupVPU_Streams();
    bIn2DDrawing = false;
    return true;
}

// ---------------------------------------------------------------------------
// Shape set-up

void GFXDevice::Setup2DModelMatrix(Vector2 const &min, Vector2 const &max, float rotation)
{
    // The identity has to be written and not just assumed, because a cached shape drawn before
    // this one leaves its own scale and offset in oModel.
    if (std::fabs(rotation) < kDevice2DEpsilon) {
        oModel.SetIdentity();
        return;
    }
    Vector3 const centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, 0.0f);
    Quaternion q;
    q.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), rotation);
    // Turned about the centre in a frame where x and y lengths agree, so the
    // shape keeps its proportions on screen.
    oModel.CreateTranslation(centre);
    // The steps act on a vertex from the last to the first: move the centre to the origin, divide
    // x by the aspect, turn, multiply x by the aspect, move back. Without the two scales a turned
    // square would look skewed on a viewport that is not square.
    oModel.Scale(f2DAspect, 1.0f, 1.0f);
    oModel.Rotate(q);
    oModel.Scale(Math::InvIfNotNull(f2DAspect), 1.0f, 1.0f);
    oModel.Translate(Vector3(-centre.x, -centre.y, 0.0f));
}

// Writes the same packed color to the vertex color, the material emissive color and the stage
// constant, so whichever of them the active pipeline reads gives the same result.
void GFXDevice::Setup2DColor(GFXColor color)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return;
    uint32_t rgba = color.GetR8G8B8A8();
    // A fixed-function pipeline without combiners modulates by half.
    if (oCaps.fixedFunction && !oCaps.textureEnvCombine && !oCaps.fragmentPrograms) {
        // The low byte is alpha and is kept, since only color is doubled. A component of 64
        // becomes 128, 127 becomes 254, and from 128 upwards the result stays at 255 so that it
        // cannot spill into the neighbouring byte.
        uint32_t doubled = rgba & 0xFF;
        for (uint32_t shift = 8; shift < 32; shift += 8) {
            uint32_t const c = (rgba >> shift) & 0xFF;
            doubled |= (c >= 128 ? 255u : c * 2u) << shift;
        }
        rgba = doubled;
    }
    context->SetState(GFXDeviceContext::kStateVertexColor, rgba);
    context->SetState(GFXDeviceContext::kStateMaterialEmissive, rgba);
    context->SetState(GFXDeviceContext::kStateStageConstantColor, rgba);
}

// Runs only for blended shapes on fixed-function hardware with combiners. For a blend other than 1
// it unbinds stage 1, so the setup of an earlier multiply shape does not carry over.
void GFXDevice::Setup2DMultiplyStage(uint8_t blend)
{
    using Ctx = GFXDeviceContext;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return;
    if (blend != 1 || pDummyTexture == nullptr) {
        context->SetTexture(1, nullptr, 0);
        return;
    }
    // Transparent texels multiply by white.
    context->SetTexture(1, pDummyTexture->GetDeviceHandleArray(), pDummyTexture->GetShapeFlags() & 3);
    context->SetTextureStageState(1, Ctx::kStageColorOperation, Ctx::kOpInterpolate);
    context->SetTextureStageState(1, Ctx::kStageColorArgument0, Ctx::kArgPrevious);
    context->SetTextureStageState(1, Ctx::kStageColorArgument1, Ctx::kArgTexture);
    context->SetTextureStageState(1, Ctx::kStageColorArgument2, Ctx::kArgPrevious);
    // Alpha passes through this stage unchanged; only color is interpolated.
    context->SetTextureStageState(1, Ctx::kStageAlphaOperation, Ctx::kOpSelectArgument0);
    context->SetTextureStageState(1, Ctx::kStageAlphaArgument0, Ctx::kArgPrevious);
}

// Common first step of the rectangle, curved-corner and ellipse methods: model matrix, texture,
// sampling, blending, programs and color. It has to finish before vertices are written, and on
// false the caller gives up without touching the vertex buffer.
bool GFXDevice::Setup2DShape(Draw2DShape const &shape)
{
    using Ctx = GFXDeviceContext;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return false;
    Setup2DModelMatrix(shape.vMin, shape.vMax, shape.fRotation);

    // Made on first need. Untextured shapes then go through the same texture path as textured
    // ones, so no separate program or stage setup is needed for them.
    if (pDummyTexture == nullptr)
        CreateDummyTexture();
    GFXTexture *texture = shape.pTexture != nullptr ? shape.pTexture : pDummyTexture;
    if (texture != nullptr)
        context->SetTexture(0, texture->GetDeviceHandleArray(), texture->GetShapeFlags() & 3);
    context->SetTextureStageState(0, Ctx::kStageWrapU,
                                  shape.iClampU ? Ctx::kAddressClampToEdge : Ctx::kAddressRepeat);
    context->SetTextureStageState(0, Ctx::kStageWrapV,
                                  shape.iClampV ? Ctx::kAddressClampToEdge : Ctx::kAddressRepeat);
    context->SetTextureStageState(0, Ctx::kStageMinFilter,
                                  shape.iFilter == 3 ? Ctx::kMinNearest : Ctx::kMinLinear);
    context->SetTextureStageState(0, Ctx::kStageMagFilter,
                                  shape.iFilter == 3 ? Ctx::kMagNearest : Ctx::kMagLinear);

    // Blending can be skipped only if no pixel can be translucent: normal blend mode, alpha 255
    // and no alpha channel in the texture. Outlines are left out because Draw2DBegin turns line
    // smoothing on, and smoothed edges need blending.
    bool const opaque = shape.iBlend == 0 && shape.bFilled && (shape.oColor.GetR8G8B8A8() & 0xFF) == 255 &&
                        (shape.pTexture == nullptr || !shape.pTexture->HasAlphaChannel());
    if (opaque) {
        context->SetState(Ctx::kStateBlending, 0);
        context->SetState(Ctx::kStateAlphaTest, 0);
    } else {
        context->SetState(Ctx::kStateBlending, 1);
        context->SetBlendMode(shape.iBlend);
        if (oCaps.fixedFunction && oCaps.textureEnvCombine)
            Setup2DMultiplyStage(shape.iBlend);
    }

    if (!oCaps.fixedFunction) {
        // The two choices are independent and simply add up: a multiply shape with a rectangle
        // texture asks for 55 + 65536 = 65591.
        uint64_t const fragment =
            (shape.iBlend == 1 ? kDevice2DProgramFragmentMultiply : kDevice2DProgramFragment) +
            (shape.IsRectangleTexture() ? kDevice2DProgramRectangle : 0);
        if (!SetupSpecialLinkedProgram(kDevice2DProgramVertex, fragment))
            return false;
        context->SetVertexProgramConstant(64, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        context->SetVertexProgramConstant(65, 0, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    Setup2DColor(shape.oColor);
    return true;
}

// Reserves count vertices in the dynamic buffer and returns it locked, with first set to where the
// range begins. The caller writes its vertices from index 0, unlocks, moves i2DWritePosition past
// the range and then submits. Null comes back for a zero count, a count beyond the buffer or a
// failed lock; the shape methods then draw nothing and still return true.
GFXVertexBuffer *GFXDevice::Lock2DVertices(uint32_t count, bool appendAllowed, uint32_t &first)
{
    GFXVertexBuffer *buffer = GetDynamicBuffer(kDynamicBuffer2DRendering);
    if (buffer == nullptr || count == 0 || count > buffer->GetVertexCount())
        return nullptr;
    // A range never wraps. With 4096 vertices and the position at 4090, a 38-vertex fan would end
    // at 4128, so it starts again at 0.
    bool const append = appendAllowed && i2DWritePosition + count <= buffer->GetVertexCount();
    first = append ? i2DWritePosition : 0;
    // Appending leaves the vertices already drawn alone; starting over
    // discards them.
    auto const option = append ? GFXVertexBuffer::LockOption(2) : GFXVertexBuffer::kLockOptionDiscard;
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite, first, count, option))
        return nullptr;
    return buffer;
}

// Last step of every draw. oModel must be final by now, because the matrices are set up here,
// after Setup2DModelMatrix or Draw2DCachedBuffer has chosen them.
void GFXDevice::Submit2D(PrimitiveType type, uint32_t first, uint32_t count)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return;
    SetPrimitiveType(type);
    SetupRS_Matrices();
    // The range is handed to DrawPrimitives through these members, not as arguments. The count
    // goes back to zero at the end, so a later draw does not pick up this range.
    i2DDrawFirst = first;
    i2DDrawCount = count;
    // A draw driver, when one is set, takes precedence over the device's own driver.
    Driver const kind = eDrawDriver != kDriverNone ? eDrawDriver : eDriver;
    if (kind == kDriverOpenGL || kind == kDriverDirect3D9 || kind == kDriverDirect3D11) {
        // Each back end's draw maps the primitive type to its own mode
        // (fans and quads where it lacks them) and draws the 2D range of
        // the vertex source.
        DrawPrimitives();
    } else {
        context->FlushStates();
        context->DrawPrimitives(uint32_t(type), first, count);
    }
    i2DDrawCount = 0;
}

// Draws a buffer whose vertices span the unit square, so one buffer serves boxes of any place and
// size. It overwrites the model matrix that Setup2DShape made, which is why callers come here only
// with unrotated, uncropped shapes.
bool GFXDevice::Draw2DCachedBuffer(GFXVertexBuffer *buffer, Vector2 const &min, Vector2 const &max,
                                   uint32_t count, PrimitiveType type)
{
    // Set on every draw because filled and outlined rectangles share one five-vertex buffer: the
    // fan uses four vertices, the closed line strip all five.
    buffer->SetUsableVertexCount(count);
    SetVertexSource(buffer);
    SetupVPU_Streams();
    // The scale acts on the vertex first and the offset second: x = 0 lands on min.x and x = 1 on
    // max.x.
    oModel.CreateTranslation(min.x, min.y, 0.0f);
    oModel.Scale(max.x - min.x, max.y - min.y, 1.0f);
    Submit2D(type, 0, count);
    // The next shape may write to the dynamic buffer, and would be drawn from the wrong vertices
    // if the cached one stayed bound.
    SetVertexSource(GetDynamicBuffer(kDynamicBuffer2DRendering));
    SetupVPU_Streams();
    return true;
}

// ---------------------------------------------------------------------------
// Shapes

bool GFXDevice::Draw2DRectangle(Vector2 const &min, Vector2 const &max, float rotation, bool filled,
                                GFXColor color, uint8_t blend, GFXTexture *texture, float cropLeft,
                                float cropRight, float cropTop, float cropBottom, float u, float v,
                                float scaleU, float scaleV, uint8_t clampU, uint8_t clampV, uint8_t filter)
{
    Draw2DShape const s{min,     max,        rotation, filled, color,  blend,  texture, cropLeft, cropRight,
                        cropTop, cropBottom, u,        v,      scaleU, scaleV, clampU,  clampV,   filter};
    if (!Setup2DShape(s))
        return false;
    // Rectangle textures are left out because the cached quads store coordinates from 0 to 1, not
    // texels. A null from the cache is no error; the code below then draws the same shape through
    // the dynamic buffer.
    if (!s.IsRotated() && !s.IsCropped() && !s.IsRectangleTexture() && (filled || oCaps.lines2D)) {
        if (GFXVertexBuffer *cached = Get2DQuadBuffer(u, v, scaleU, scaleV))
            return Draw2DCachedBuffer(cached, min, max, filled ? 4 : 5,
                                      filled ? kPrimitiveTriangleFan : kPrimitiveLineStrip);
    }
    float const l = s.Left(), r = s.Right(), b = s.Bottom(), t = s.Top();
    // Four corners for the fan, five points for a closed line strip, or four border strips of two
    // triangles each: 4 * 6 = 24.
    uint32_t const count = filled ? 4 : (oCaps.lines2D ? 5 : 24);
    uint32_t first = 0;
    GFXVertexBuffer *buffer = Lock2DVertices(count, oCaps.dynamic2DBufferAppend, first);
    if (buffer == nullptr)
        return true;
    PrimitiveType type = kPrimitiveTriangleList;
    if (filled) {
        float const su = s.TexScaleU(), sv = s.TexScaleV();
        float const corners[4][4] = {
            {l, b, s.U0(), s.V0()}, {r, b, s.U1(), s.V0()}, {r, t, s.U1(), s.V1()}, {l, t, s.U0(), s.V1()}};
        for (uint32_t i = 0; i < 4; ++i) {
            buffer->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
            buffer->SetTexCoord(i, 0, corners[i][2] * su, corners[i][3] * sv);
        }
        type = kPrimitiveTriangleFan;
    } else if (oCaps.lines2D) {
        float const corners[5][2] = {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
        for (uint32_t i = 0; i < 5; ++i) {
            buffer->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
            buffer->SetTexCoord(i, 0, 0.0f, 0.0f);
        }
        type = kPrimitiveLineStrip;
    } else {
        // The viewport is 2 units wide, so one pixel is 2 divided by its width: 0.002 at 1000
        // pixels.
        float const dx = vViewportPixelSizeInv.x * 2.0f, dy = vViewportPixelSizeInv.y * 2.0f;
        // Bottom, right, top and left strips, one pixel thick, outside the box.
        float const strips[4][4] = {
            {l - dx, b - dy, r + dx, b}, {r, b, r + dx, t}, {l - dx, t, r + dx, t + dy}, {l - dx, b, l, t}};
        uint32_t i = 0;
        // The bottom and top strips include the corner pixels while the left and right ones stop
        // at the box edges. No pixel is covered twice, which would show up in a translucent
        // outline.
        for (auto const &q : strips) {
            float const corners[6][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]},
                                         {q[0], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
            for (auto const &c : corners) {
                buffer->SetPosition(i, c[0], c[1], 0.0f);
                buffer->SetTexCoord(i++, 0, 0.0f, 0.0f);
            }
        }
    }
    buffer->Unlock();
    // Moved only after a successful write, so the next append starts right behind this shape.
    i2DWritePosition = first + count;
    Submit2D(type, first, count);
    return true;
}

// Builds 36 outline points, nine on each quarter circle, and uses them for a fan, a line strip or
// a ring of triangles. This shape has no cached form and is rebuilt in the dynamic buffer on each
// call.
bool GFXDevice::Draw2DRoundRectangle(Vector2 const &min, Vector2 const &max, float rotation, bool filled,
                                     GFXColor color, uint8_t blend, GFXTexture *texture, float cropLeft,
                                     float cropRight, float cropTop, float cropBottom, float u, float v,
                                     float scaleU, float scaleV, uint8_t clampU, uint8_t clampV,
                                     uint8_t filter, float radius)
{
    float const w = max.x - min.x, h = max.y - min.y;
    // Protects the divisions by w and h further down. A box with max below min has a negative size
    // and is skipped here as well, and an empty shape counts as success.
    if (w < kDevice2DEpsilon || h < kDevice2DEpsilon)
        return true;
    Draw2DShape const s{min,     max,        rotation, filled, color,  blend,  texture, cropLeft, cropRight,
                        cropTop, cropBottom, u,        v,      scaleU, scaleV, clampU,  clampV,   filter};
    if (!Setup2DShape(s))
        return false;
    float const a = f2DAspect;
    float const half = std::min(a * w, h) / 2.0f;
    float rx, ry;
    // In both branches rx is the aspect times ry, so the corners look circular on screen. For a 1
    // by 1 box with an aspect of 0.5 and a radius of 0.2, half is 0.25, rx is 0.1 and ry is 0.2.
    if (w <= h) {
        rx = std::min(a * radius, half);
        ry = rx / a;
    } else {
        ry = std::min(radius, half);
        rx = a * ry;
    }
    Vector2 const centres[4] = {Vector2(max.x - rx, max.y - ry), Vector2(min.x + rx, max.y - ry),
                                Vector2(min.x + rx, min.y + ry), Vector2(max.x - rx, min.y + ry)};
    // The 36 outline points: nine per corner, counter-clockwise from the
    // top-right corner.
    float cosines[36], sines[36];
    for (uint32_t corner = 0; corner < 4; ++corner)
        for (uint32_t k = 0; k < 9; ++k) {
            // Steps of pi / 16 put points at both ends of each quarter. The last point of one
            // corner and the first of the next share an angle but not a centre, and the straight
            // side runs between them.
            float angle = float(corner) * kDevice2DPi / 2.0f + float(k) * kDevice2DPi / 16.0f;
            // The fast approximations hold only from -pi to pi: the lower
            // corners' angles are taken one turn back.
            if (angle > kDevice2DPi)
                angle -= kDevice2DTwoPi;
            cosines[corner * 9 + k] = Math::FastCos(angle);
            sines[corner * 9 + k] = Math::FastSin(angle);
        }
    // Centre and direction are stored apart from the radius, so the same tables give the inner
    // outline with rx, ry and the outer one with a pixel added.
    auto const pointX = [&](uint32_t i, float ex) { return centres[i / 9].x + cosines[i] * ex; };
    auto const pointY = [&](uint32_t i, float ey) { return centres[i / 9].y + sines[i] * ey; };

    // The fan needs the centre, 36 points and the first point again: 38. The line strip drops the
    // centre: 37. The triangle ring has ten quads per corner: 4 * 10 * 6 = 240.
    uint32_t const count = filled ? 38 : (oCaps.lines2D ? 37 : 240);
    uint32_t first = 0;
    GFXVertexBuffer *buffer = Lock2DVertices(count, oCaps.dynamic2DBufferAppend, first);
    if (buffer == nullptr)
        return true;
    PrimitiveType type = kPrimitiveTriangleList;
    auto const putPoint = [&](uint32_t slot, uint32_t i) {
        float const x = pointX(i, rx), y = pointY(i, ry);
        // The texture position is taken from the point's place in the uncropped box, so the image
        // keeps its scale and Put does the cropping.
        s.Put(*buffer, slot, x, y, (x - min.x) / w, (y - min.y) / h);
    };
    if (filled || oCaps.lines2D) {
        uint32_t slot = 0;
        if (filled)
            s.Put(*buffer, slot++, (min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, 0.5f, 0.5f);
        for (uint32_t i = 0; i < 36; ++i)
            putPoint(slot++, i);
        putPoint(slot, 0);
        type = filled ? kPrimitiveTriangleFan : kPrimitiveLineStrip;
    } else {
        float const dx = vViewportPixelSizeInv.x * 2.0f, dy = vViewportPixelSizeInv.y * 2.0f;
        float const l = s.Left(), r = s.Right(), b = s.Bottom(), t = s.Top();
        auto const inner = [&](uint32_t i) {
            return Vector2(Device2DClamp(pointX(i, rx), l, r), Device2DClamp(pointY(i, ry), b, t));
        };
        auto const outer = [&](uint32_t i) {
            // The outer limits are one pixel wider than the cropped box, so the border keeps its
            // thickness along a cropped side too.
            return Vector2(Device2DClamp(pointX(i, rx + dx), l - dx, r + dx),
                           Device2DClamp(pointY(i, ry + dy), b - dy, t + dy));
        };
        uint32_t slot = 0;
        auto const ring = [&](uint32_t from, uint32_t to) {
            Vector2 const quad[6] = {inner(from), outer(from), outer(to), inner(from), outer(to), inner(to)};
            for (Vector2 const &p : quad)
                buffer->SetPosition(slot++, p.x, p.y, 0.0f);
        };
        for (uint32_t corner = 0; corner < 4; ++corner) {
            for (uint32_t k = 0; k < 9; ++k) {
                uint32_t const i = corner * 9 + k;
                ring(k == 0 ? (i + 35) % 36 : i - 1, i);
            }
            // The straight edge to the next corner.
            ring(corner * 9 + 8, (corner * 9 + 9) % 36);
        }
    }
    buffer->Unlock();
    i2DWritePosition = first + count;
    Submit2D(type, first, count);
    return true;
}

// Draws the whole ellipse or the arc between two angles in radians, always with 32 segments
// however short the arc is. A filled partial arc becomes a pie slice, because its fan starts at
// the centre.
bool GFXDevice::Draw2DEllipse(Vector2 const &min, Vector2 const &max, float rotation, bool filled,
                              GFXColor color, uint8_t blend, GFXTexture *texture, float cropLeft,
                              float cropRight, float cropTop, float cropBottom, float u, float v,
                              float scaleU, float scaleV, uint8_t clampU, uint8_t clampV, uint8_t filter,
                              float startAngle, float endAngle)
{
    Draw2DShape const s{min,     max,        rotation, filled, color,  blend,  texture, cropLeft, cropRight,
                        cropTop, cropBottom, u,        v,      scaleU, scaleV, clampU,  clampV,   filter};
    if (!Setup2DShape(s))
        return false;
    bool const fullCircle = std::fabs(endAngle - startAngle - kDevice2DTwoPi) < kDevice2DEpsilon;
    // The cached disk starts at angle 0 and runs one full turn, so both angles are checked and not
    // only their difference.
    if (filled && !s.IsRotated() && !s.IsCropped() && std::fabs(startAngle) < kDevice2DEpsilon &&
        std::fabs(endAngle - kDevice2DTwoPi) < kDevice2DEpsilon && !s.IsRectangleTexture()) {
        if (GFXVertexBuffer *cached = Get2DDiskBuffer(u, v, scaleU, scaleV, 32))
            return Draw2DCachedBuffer(cached, min, max, 34, kPrimitiveTriangleFan);
    }
    Vector2 const c((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f);
    float const rx = (max.x - min.x) / 2.0f, ry = (max.y - min.y) / 2.0f;
    float const step = (endAngle - startAngle) / 32.0f;
    float cosines[33], sines[33];
    for (uint32_t k = 0; k <= 32; ++k) {
        // The standard functions are used here because the caller's angles can lie outside the -pi
        // to pi range that the fast approximations need.
        cosines[k] = std::cos(startAngle + float(k) * step);
        sines[k] = std::sin(startAngle + float(k) * step);
    }
    // 32 segments have 33 rim points. The fan adds the centre, a full outline adds a closing
    // point, and the triangle form takes six vertices for each of 33 quads, 198 in all.
    uint32_t const count = filled ? 34 : (oCaps.lines2D ? (fullCircle ? 34 : 33) : 198);
    uint32_t first = 0;
    GFXVertexBuffer *buffer = Lock2DVertices(count, oCaps.dynamic2DBufferAppend, first);
    if (buffer == nullptr)
        return true;
    PrimitiveType type = kPrimitiveTriangleList;
    auto const putArc = [&](uint32_t slot, uint32_t k) {
        // Cosine and sine run from -1 to 1; halving them and adding 0.5 gives the place within the
        // texture rectangle.
        s.Put(*buffer, slot, c.x + cosines[k] * rx, c.y + sines[k] * ry, cosines[k] / 2.0f + 0.5f,
              sines[k] / 2.0f + 0.5f);
    };
    if (filled) {
        s.Put(*buffer, 0, c.x, c.y, 0.5f, 0.5f);
        for (uint32_t k = 0; k <= 32; ++k)
            putArc(k + 1, k);
        type = kPrimitiveTriangleFan;
    } else if (oCaps.lines2D) {
        for (uint32_t k = 0; k <= 32; ++k)
            putArc(k, k);
        if (fullCircle) {
            s.Put(*buffer, 33, c.x + std::cos(0.0f) * rx, c.y + std::sin(0.0f) * ry, 1.0f, 0.5f);
        }
        type = kPrimitiveLineStrip;
    } else {
        float const dx = vViewportPixelSizeInv.x * 2.0f, dy = vViewportPixelSizeInv.y * 2.0f;
        float const l = s.Left(), r = s.Right(), b = s.Bottom(), t = s.Top();
        auto const inner = [&](uint32_t k) {
            return Vector2(Device2DClamp(c.x + cosines[k] * rx, l, r),
                           Device2DClamp(c.y + sines[k] * ry, b, t));
        };
        auto const outer = [&](uint32_t k) {
            return Vector2(Device2DClamp(c.x + cosines[k] * (rx + dx), l - dx, r + dx),
                           Device2DClamp(c.y + sines[k] * (ry + dy), b - dy, t + dy));
        };
        uint32_t slot = 0;
        for (uint32_t k = 0; k <= 32; ++k) {
            // The first quad joins point 0 to itself and has no area. It keeps the number of
            // vertices written equal to the 198 that were locked.
            uint32_t const from = k == 0 ? 0 : k - 1;
            Vector2 const quad[6] = {inner(from), outer(from), outer(k), inner(from), outer(k), inner(k)};
            for (Vector2 const &p : quad)
                buffer->SetPosition(slot++, p.x, p.y, 0.0f);
        }
    }
    buffer->Unlock();
    i2DWritePosition = first + count;
    Submit2D(type, first, count);
    return true;
}

// Returns false where the device cannot draw 2D lines; unlike the outlines, there is no triangle
// substitute. The end points are used as given, so the model matrix is reset to identity first.
bool GFXDevice::Draw2DLine(Vector2 const &from, Vector2 const &to, GFXColor color, uint8_t blend)
{
    if (!oCaps.lines2D)
        return false;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    oModel.SetIdentity();
    if (pDummyTexture == nullptr)
        CreateDummyTexture();
    if (pDummyTexture != nullptr)
        context->SetTexture(0, pDummyTexture->GetDeviceHandleArray(), pDummyTexture->GetShapeFlags() & 3);
    context->SetState(GFXDeviceContext::kStateBlending, 1);
    context->SetBlendMode(blend);
    Setup2DColor(color);
    uint32_t first = 0;
    GFXVertexBuffer *buffer = Lock2DVertices(2, true, first);
    if (buffer == nullptr)
        return true;
    buffer->SetPosition(0, from.x, from.y, 0.0f);
    buffer->SetTexCoord(0, 0, 0.0f, 0.0f);
    buffer->SetPosition(1, to.x, to.y, 0.0f);
    buffer->SetTexCoord(1, 0, 0.0f, 0.0f);
    buffer->Unlock();
    i2DWritePosition = first + 2;
    Submit2D(kPrimitiveLineList, first, 2);
    return true;
}

// ---------------------------------------------------------------------------
// Caches

GFXVertexBuffer *GFXDevice::Create2DStaticBuffer(uint32_t count)
{
    // On success the buffer comes back still locked, with one reference that belongs to the
    // caller. The caller has to fill it, unlock it and then either store it in a cache or release
    // it.
    GFXVertexBuffer *buffer = nullptr;
    auto const format = oCaps.reversedVertexFormats ? GFXVertexBuffer::kFormatTP : GFXVertexBuffer::kFormatPT;
    if (!GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count, &buffer)) {
        // A failed Create may still have handed out an object, so the pointer is checked and
        // released here to avoid a leak.
        if (buffer != nullptr)
            buffer->Release();
        return nullptr;
    }
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite, 0, count, GFXVertexBuffer::kLockOptionNone)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Finds or builds the unit quad for a texture rectangle. The cache keeps the reference, so callers
// must not release the result. Null means outside the 0..1 range, cache full or creation failed,
// and the caller then uses the dynamic buffer.
GFXVertexBuffer *GFXDevice::Get2DQuadBuffer(float u, float v, float scaleU, float scaleV)
{
    float const uEnd = u + scaleU, vEnd = v + scaleV;
    if (!Device2DInUnitRange(u) || !Device2DInUnitRange(v) || !Device2DInUnitRange(uEnd) ||
        !Device2DInUnitRange(vEnd))
        return nullptr;
    // Four 16-bit fields, from the top: vEnd, uEnd, v, u. The whole texture gives
    // 0xFFFFFFFF00000000. Values are cut to steps of 1/65535, so two rectangles that fall into the
    // same steps share a buffer.
    uint64_t const key = uint64_t(uint32_t(vEnd * 65535.0f)) << 48 |
                         uint64_t(uint32_t(uEnd * 65535.0f)) << 32 | uint64_t(uint32_t(v * 65535.0f)) << 16 |
                         uint64_t(uint32_t(u * 65535.0f));
    if (GFXVertexBuffer *const *found = h2DQuadBuffers.Get(key); found != nullptr && *found != nullptr)
        return *found;
    // Checked after the lookup, so a full cache still serves the entries it has. Nothing is
    // evicted; room comes back only through Destroy2DQuadBuffers.
    if (h2DQuadBuffers.GetCount() >= kDevice2DMaxCachedBuffers)
        return nullptr;
    GFXVertexBuffer *buffer = Create2DStaticBuffer(5);
    if (buffer == nullptr)
        return nullptr;
    // The fifth vertex repeats the first to close the line strip; a filled quad stops after four.
    float const corners[5][4] = {
        {0, 0, u, v}, {1, 0, uEnd, v}, {1, 1, uEnd, vEnd}, {0, 1, u, vEnd}, {0, 0, u, v}};
    for (uint32_t i = 0; i < 5; ++i) {
        buffer->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
        buffer->SetTexCoord(i, 0, corners[i][2], corners[i][3]);
    }
    buffer->Unlock();
    if (!h2DQuadBuffers.Add(key, buffer)) {
        // The cache did not take the buffer, so no one else would ever release it.
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Releases the one reference held per entry before the table is emptied. Pointers returned earlier
// by Get2DQuadBuffer must not be used after this.
void GFXDevice::Destroy2DQuadBuffers()
{
    for (uint32_t i = 0; i < h2DQuadBuffers.GetCount(); ++i)
        if (GFXVertexBuffer *buffer = *h2DQuadBuffers.GetAt(i))
            buffer->Release();
    h2DQuadBuffers.RemoveAll(true);
}

// Finds or builds a disk fan that fills the unit square. Zero segments are refused because the
// angle step divides by them. As with the quads, the cache owns the result and null sends the
// caller to the dynamic buffer.
GFXVertexBuffer *GFXDevice::Get2DDiskBuffer(float u, float v, float scaleU, float scaleV, uint32_t segments)
{
    float const uEnd = u + scaleU, vEnd = v + scaleV;
    if (!Device2DInUnitRange(u) || !Device2DInUnitRange(v) || !Device2DInUnitRange(uEnd) ||
        !Device2DInUnitRange(vEnd) || segments == 0)
        return nullptr;
    // A quick filter for the scan below, not an identity, since the shifted fields overlap. The
    // whole texture with 32 segments gives 0x20200020.
    uint32_t const key = ((((uint32_t(uEnd * 8192.0f) << 4) ^ uint32_t(v * 8192.0f)) << 4) ^
                          ((uint32_t(vEnd * 8192.0f) << 16) + segments)) ^
                         uint32_t(u * 8192.0f);
    // Different requests can share a key: an entry serves only the request
    // it was made for.
    for (uint32_t i = 0; i < a2DDiskBuffers.GetCount(); ++i) {
        Disk2DEntry const &e = a2DDiskBuffers[i];
        if (e.iKey == key && e.iSegments == segments && e.aRequest[0] == u && e.aRequest[1] == v &&
            e.aRequest[2] == scaleU && e.aRequest[3] == scaleV)
            return e.pBuffer;
    }
    if (a2DDiskBuffers.GetCount() >= kDevice2DMaxCachedBuffers)
        return nullptr;
    // One centre plus segments + 1 rim points, the last of which meets the first to close the
    // disk: 34 for 32 segments, the count Draw2DEllipse submits.
    GFXVertexBuffer *buffer = Create2DStaticBuffer(segments + 2);
    if (buffer == nullptr)
        return nullptr;
    buffer->SetPosition(0, 0.5f, 0.5f, 0.0f);
    buffer->SetTexCoord(0, 0, u + scaleU / 2.0f, v + scaleV / 2.0f);
    for (uint32_t i = 0; i <= segments; ++i) {
        float const t = float(i) * kDevice2DTwoPi / float(segments);
        float const x = std::cos(t) / 2.0f + 0.5f, y = std::sin(t) / 2.0f + 0.5f;
        buffer->SetPosition(i + 1, x, y, 0.0f);
        // The rim position doubles as the place in the texture rectangle. At angle 0, x is 1, so
        // with u = 0.25 and scaleU = 0.5 the coordinate is 0.75.
        buffer->SetTexCoord(i + 1, 0, u + x * scaleU, v + y * scaleV);
    }
    buffer->Unlock();
    Disk2DEntry const entry{key, {u, v, scaleU, scaleV}, segments, buffer};
    if (a2DDiskBuffers.Add(entry) == Array<Disk2DEntry>::kInvalidIndex) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Entries are added only with a finished buffer, so each pointer can be released without a null
// check.
void GFXDevice::Destroy2DDiskBuffers()
{
    for (uint32_t i = 0; i < a2DDiskBuffers.GetCount(); ++i)
        a2DDiskBuffers[i].pBuffer->Release();
    a2DDiskBuffers.RemoveAll(true);
}

} // namespace Tovarin::EngineCore
