#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"

#include <cstring>

namespace Tovarin::EngineCore {

using Platform::GLEntryPoints;

namespace {

using Ctx = GFXDeviceContext;

// Bits of the second dirty mask (word i at bit i - 32).
constexpr uint32_t kStatesGLViewportBits = 0x200 | 0x400 | 0x800 | 0x1000;
constexpr uint32_t kStatesGLScissorBits = 0x20000 | 0x40000 | 0x80000 | 0x100000;
constexpr uint32_t kStatesGLSeparateAlphaBits = 0x2000 | 0x4000 | 0x8000;
constexpr uint32_t kStatesGLSlopeBit = 0x10000;
constexpr uint32_t kStatesGLLineSmoothBit = 0x40;
constexpr uint32_t kStatesGLEmissiveBit = 0x1;
constexpr uint32_t kStatesGLSpecularBit = 0x8;
constexpr uint32_t kStatesGLShininessBit = 0x10;

float StatesGLFloat(Ctx const &context, Ctx::StateWord word)
{
    uint32_t const bits = context.GetRequestedState(word);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void StatesGLColor(uint32_t packed, float alpha, float out[4])
{
    out[0] = float((packed >> 24) & 0xFF) / 255.0f;
    out[1] = float((packed >> 16) & 0xFF) / 255.0f;
    out[2] = float((packed >> 8) & 0xFF) / 255.0f;
    out[3] = alpha >= 0.0f ? alpha : float(packed & 0xFF) / 255.0f;
}

void StatesGLEnable(GLEntryPoints const &gl, GLenum cap, uint32_t on)
{
    if (on != 0)
        gl.Enable(cap);
    else
        gl.Disable(cap);
}

GLenum StatesGLSourceFactor(uint32_t value)
{
    switch (value) {
    case Ctx::kBlendZero:
        return GL_ZERO;
    case Ctx::kBlendOne:
        return GL_ONE;
    case Ctx::kBlendDestinationColor:
        return GL_DST_COLOR;
    case Ctx::kBlendSourceAlpha:
        return GL_SRC_ALPHA;
    case Ctx::kBlendOneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    default:
        return GL_ONE;
    }
}

GLenum StatesGLDestinationFactor(uint32_t value)
{
    switch (value) {
    case Ctx::kBlendOne:
        return GL_ONE;
    case Ctx::kBlendSourceColor:
        return GL_SRC_COLOR;
    case Ctx::kBlendSourceAlpha:
        return GL_SRC_ALPHA;
    case Ctx::kBlendOneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Ctx::kBlendOneMinusSourceColor:
        return GL_ONE_MINUS_SRC_COLOR;
    default:
        return GL_ZERO;
    }
}

GLenum StatesGLStencilFunction(uint32_t value)
{
    switch (value) {
    case Ctx::kCompareLess:
        return GL_LESS;
    case Ctx::kCompareLessOrEqual:
        return GL_LEQUAL;
    case Ctx::kCompareGreater:
        return GL_GREATER;
    case Ctx::kCompareGreaterOrEqual:
        return GL_GEQUAL;
    case Ctx::kCompareNever:
        return GL_NEVER;
    case Ctx::kCompareAlways:
        return GL_ALWAYS;
    case Ctx::kCompareEqual:
        return GL_EQUAL;
    case Ctx::kCompareNotEqual:
        return GL_NOTEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum StatesGLStencilOperation(uint32_t value)
{
    switch (value) {
    case Ctx::kStencilZero:
        return GL_ZERO;
    case Ctx::kStencilReplace:
        return GL_REPLACE;
    case Ctx::kStencilIncrement:
        return GL_INCR;
    case Ctx::kStencilDecrement:
        return GL_DECR;
    case Ctx::kStencilInvert:
        return GL_INVERT;
    default:
        return GL_KEEP;
    }
}

bool StatesGLViewportSet(Ctx const &context)
{
    return context.GetRequestedState(Ctx::kStateViewportWidth) != 0 &&
           context.GetRequestedState(Ctx::kStateViewportHeight) != 0;
}

void StatesGLApplyViewport(GLEntryPoints const &gl, Ctx const &context)
{
    gl.Viewport(GLint(context.GetRequestedState(Ctx::kStateViewportX)),
                GLint(context.GetRequestedState(Ctx::kStateViewportY)),
                GLsizei(context.GetRequestedState(Ctx::kStateViewportWidth)),
                GLsizei(context.GetRequestedState(Ctx::kStateViewportHeight)));
}

// A scissor of no size is no scissor at all: it stands for the viewport,
// where taking it literally would hide every pixel.
void StatesGLApplyScissor(GLEntryPoints const &gl, Ctx const &context)
{
    Ctx::StateWord words[4] = {Ctx::kStateScissorX, Ctx::kStateScissorY, Ctx::kStateScissorWidth,
                               Ctx::kStateScissorHeight};
    if (context.GetRequestedState(Ctx::kStateScissorWidth) == 0 ||
        context.GetRequestedState(Ctx::kStateScissorHeight) == 0) {
        words[0] = Ctx::kStateViewportX;
        words[1] = Ctx::kStateViewportY;
        words[2] = Ctx::kStateViewportWidth;
        words[3] = Ctx::kStateViewportHeight;
    }
    gl.Scissor(GLint(context.GetRequestedState(words[0])), GLint(context.GetRequestedState(words[1])),
               GLsizei(context.GetRequestedState(words[2])), GLsizei(context.GetRequestedState(words[3])));
    gl.Enable(GL_SCISSOR_TEST);
}

void StatesGLApplyWords(GLEntryPoints const &gl, Ctx const &context, GFXDeviceCaps const &caps)
{
    uint32_t const d1 = context.GetDirtyMask1();
    uint32_t const d2 = context.GetDirtyMask2();
    auto word = [&](Ctx::StateWord w) { return context.GetRequestedState(w); };
    auto dirty = [&](Ctx::StateWord w) { return (d1 >> w) & 1u; };

    if (dirty(Ctx::kStateBlending))
        StatesGLEnable(gl, GL_BLEND, word(Ctx::kStateBlending));
    if (dirty(Ctx::kStateBlendSourceColor) || dirty(Ctx::kStateBlendDestinationColor) ||
        (d2 & kStatesGLSeparateAlphaBits) != 0) {
        GLenum const source = StatesGLSourceFactor(word(Ctx::kStateBlendSourceColor));
        GLenum const destination = StatesGLDestinationFactor(word(Ctx::kStateBlendDestinationColor));
        if (word(Ctx::kStateSeparateAlphaBlending) != 0 && gl.BlendFuncSeparateEXT != nullptr)
            gl.BlendFuncSeparateEXT(source, destination,
                                    StatesGLSourceFactor(word(Ctx::kStateBlendSourceAlpha)),
                                    StatesGLDestinationFactor(word(Ctx::kStateBlendDestinationAlpha)));
        else
            gl.BlendFunc(source, destination);
    }
    if (dirty(Ctx::kStateAlphaTest))
        StatesGLEnable(gl, GL_ALPHA_TEST, word(Ctx::kStateAlphaTest));
    if (dirty(Ctx::kStateAlphaFunction) || dirty(Ctx::kStateAlphaReference)) {
        uint32_t const function = word(Ctx::kStateAlphaFunction);
        if (function == Ctx::kCompareLessOrEqual || function == Ctx::kCompareGreater)
            gl.AlphaFunc(function == Ctx::kCompareGreater ? GL_GREATER : GL_LEQUAL,
                         StatesGLFloat(context, Ctx::kStateAlphaReference));
    }
    if (dirty(Ctx::kStateColorMaterial))
        StatesGLEnable(gl, GL_COLOR_MATERIAL, word(Ctx::kStateColorMaterial));
    if (dirty(Ctx::kStateColorWriteMask)) {
        uint32_t const mask = word(Ctx::kStateColorWriteMask);
        gl.ColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    }
    if (dirty(Ctx::kStateCulling))
        StatesGLEnable(gl, GL_CULL_FACE, word(Ctx::kStateCulling));
    if (dirty(Ctx::kStateCulledFace))
        gl.CullFace(word(Ctx::kStateCulledFace) == Ctx::kCullFront ? GL_FRONT : GL_BACK);
    if (dirty(Ctx::kStateDepthTest))
        StatesGLEnable(gl, GL_DEPTH_TEST, word(Ctx::kStateDepthTest));
    if (dirty(Ctx::kStateDepthFunction)) {
        switch (word(Ctx::kStateDepthFunction)) {
        case Ctx::kCompareLessOrEqual:
            gl.DepthFunc(GL_LEQUAL);
            break;
        case Ctx::kCompareGreater:
            gl.DepthFunc(GL_GREATER);
            break;
        case Ctx::kCompareNever:
            gl.DepthFunc(GL_NEVER);
            break;
        case Ctx::kCompareAlways:
            gl.DepthFunc(GL_ALWAYS);
            break;
        default:
            break;
        }
    }
    if (dirty(Ctx::kStateDepthWrite))
        gl.DepthMask(word(Ctx::kStateDepthWrite) != 0);
    if (dirty(Ctx::kStateFog))
        StatesGLEnable(gl, GL_FOG, word(Ctx::kStateFog));
    if (dirty(Ctx::kStateFogDensity))
        gl.Fogf(GL_FOG_DENSITY, StatesGLFloat(context, Ctx::kStateFogDensity));
    if (dirty(Ctx::kStateFogColor)) {
        float color[4];
        StatesGLColor(word(Ctx::kStateFogColor), 1.0f, color);
        gl.Fogfv(GL_FOG_COLOR, color);
    }
    if (dirty(Ctx::kStateLighting))
        StatesGLEnable(gl, GL_LIGHTING, word(Ctx::kStateLighting));
    if (dirty(Ctx::kStateNormalize))
        StatesGLEnable(gl, GL_NORMALIZE, word(Ctx::kStateNormalize));
    if (dirty(Ctx::kStateStencilTest))
        StatesGLEnable(gl, GL_STENCIL_TEST, word(Ctx::kStateStencilTest));
    if (dirty(Ctx::kStateStencilWriteMask))
        gl.StencilMask(word(Ctx::kStateStencilWriteMask));
    if (dirty(Ctx::kStateStencilFunction) || dirty(Ctx::kStateStencilReference) ||
        dirty(Ctx::kStateStencilReadMask))
        gl.StencilFunc(StatesGLStencilFunction(word(Ctx::kStateStencilFunction)),
                       GLint(word(Ctx::kStateStencilReference)), word(Ctx::kStateStencilReadMask));
    if (dirty(Ctx::kStateStencilFailOperation) || dirty(Ctx::kStateDepthPassOperation) ||
        dirty(Ctx::kStateDepthFailOperation))
        gl.StencilOp(StatesGLStencilOperation(word(Ctx::kStateStencilFailOperation)),
                     StatesGLStencilOperation(word(Ctx::kStateDepthFailOperation)),
                     StatesGLStencilOperation(word(Ctx::kStateDepthPassOperation)));
    if (dirty(Ctx::kStateDepthBias)) {
        uint32_t const on = word(Ctx::kStateDepthBias);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_LINE, on);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_FILL, on);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_POINT, on);
    }
    if (dirty(Ctx::kStateDepthBiasValue) || (d2 & kStatesGLSlopeBit) != 0) {
        float const offset = StatesGLFloat(context, Ctx::kStateDepthBiasValue);
        gl.PolygonOffset(word(Ctx::kStateSlopeScaleDepthBias) != 0 ? offset : 0.0f, offset);
    }
    if (dirty(Ctx::kStateLineWidth))
        gl.LineWidth(StatesGLFloat(context, Ctx::kStateLineWidth));
    if ((d2 & kStatesGLLineSmoothBit) != 0)
        StatesGLEnable(gl, GL_LINE_SMOOTH, word(Ctx::kStateLineSmoothing));
    if (dirty(Ctx::kStateShadeModel))
        gl.ShadeModel(word(Ctx::kStateShadeModel) == Ctx::kShadeSmooth ? GL_SMOOTH : GL_FLAT);
    if (dirty(Ctx::kStateFillMode)) {
        uint32_t const mode = word(Ctx::kStateFillMode);
        gl.PolygonMode(GL_FRONT_AND_BACK, mode == Ctx::kFillWireframe ? GL_LINE
                                          : mode == Ctx::kFillPoints  ? GL_POINT
                                                                      : GL_FILL);
    }

    if (caps.fixedFunction) {
        float color[4];
        StatesGLColor(word(Ctx::kStateVertexColor), -1.0f, color);
        gl.Color4f(color[0], color[1], color[2], color[3]);
    }
    float material[4];
    if ((d2 & kStatesGLEmissiveBit) != 0) {
        StatesGLColor(word(Ctx::kStateMaterialEmissive), -1.0f, material);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, material);
    }
    StatesGLColor(word(Ctx::kStateMaterialAmbient), 0.0f, material);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    float const white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    if ((d2 & kStatesGLSpecularBit) != 0) {
        StatesGLColor(word(Ctx::kStateMaterialSpecular), 0.0f, material);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material);
    }
    if ((d2 & kStatesGLShininessBit) != 0) {
        float const shininess[1] = {StatesGLFloat(context, Ctx::kStateMaterialShininess)};
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    }
}

} // namespace

bool Clear_GL(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
              bool green, bool blue, bool alpha)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.Clear == nullptr)
        return false;
    if (StatesGLViewportSet(context)) {
        StatesGLApplyViewport(gl, context);
        StatesGLApplyScissor(gl, context);
    }
    GLbitfield mask = 0;
    if (color)
        mask |= GL_COLOR_BUFFER_BIT;
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    gl.PushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.ColorMask(red && color, green && color, blue && color, alpha && color);
    gl.DepthMask(depth);
    gl.StencilMask(stencil ? 0xFFFFFFFFu : 0u);
    gl.ClearColor(clearColor.GetRF(), clearColor.GetGF(), clearColor.GetBF(), clearColor.GetAF());
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    gl.Clear(mask);
    gl.PopAttrib();
    return true;
}

void FlushStates_GL(GFXDeviceContext &context)
{
    GFXDevice const *device = context.GetDevice();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (device == nullptr || gl.LoadMatrixf == nullptr)
        return;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(context.GetProjectionMatrix().m);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(context.GetViewMatrix().m);
    gl.MultMatrixf(context.GetModelMatrix().m);
    if (StatesGLViewportSet(context)) {
        if ((context.GetDirtyMask2() & kStatesGLViewportBits) != 0)
            StatesGLApplyViewport(gl, context);
        if ((context.GetDirtyMask2() & kStatesGLScissorBits) != 0)
            StatesGLApplyScissor(gl, context);
    }
    StatesGLApplyWords(gl, context, device->GetCaps());
}

bool CheckFramebufferStatus_GL()
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.CheckFramebufferStatusEXT == nullptr)
        return false;
    struct Status
    {
        GLenum eStatus;
        char const *sText;
    };
    static constexpr Status kStatuses[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT,
         "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL_FRAMEBUFFER_UNSUPPORTED_EXT"}};
    GLenum const status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    char const *text = "GL FBO PROGRAMMING ERROR";
    for (Status const &s : kStatuses)
        if (s.eStatus == status)
            text = s.sText;
    Log::Warning(LogCategory::kRendering, text);
    return false;
}

} // namespace Tovarin::EngineCore
