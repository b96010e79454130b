/*
 * Turns the render state requested in a GFXDeviceContext into OpenGL fixed-function calls.
 * FlushStates_GL drives the work: it loads the matrices, then sends the viewport, the changed
 * state words, the lights and the texture stages, in that order, because light positions and
 * eye-plane texture generation depend on the modelview matrix already loaded. Plain state words
 * are filtered by the context's two dirty masks, while lights and texture units are filtered by
 * one shared record of what GL last received. That record holds only while nothing else touches
 * the same GL state, so ForgetFixedStates_GL must be called after such a change. Clearing, texture
 * name lookup and the framebuffer check stand beside the flush and can be called on their own.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

using Platform::GLEntryPoints;

namespace {

using Ctx = GFXDeviceContext;

// Bits of the second dirty mask (word i at bit i - 32).
constexpr uint32_t kStatesGLViewportBits = 0x200 | 0x400 | 0x800 | 0x1000;
// By the rule above, 0x20000 is bit 17 and so stands for word 49; the four scissor words run from
// there to word 52. These masks repeat the positions of the StateWord values, so renumbering those
// words means changing the masks as well.
constexpr uint32_t kStatesGLScissorBits = 0x20000 | 0x40000 | 0x80000 | 0x100000;
constexpr uint32_t kStatesGLSeparateAlphaBits = 0x2000 | 0x4000 | 0x8000;
constexpr uint32_t kStatesGLSlopeBit = 0x10000;
constexpr uint32_t kStatesGLLineSmoothBit = 0x40;
constexpr uint32_t kStatesGLEmissiveBit = 0x1;
constexpr uint32_t kStatesGLSpecularBit = 0x8;
constexpr uint32_t kStatesGLShininessBit = 0x10;
constexpr uint32_t kStatesGLStageConstantBit = 0x20;

// State words are raw 32-bit storage, and some of them hold the bit pattern of a float.
float StatesGLFloat(Ctx const &context, Ctx::StateWord word)
{
    uint32_t const bits = context.GetRequestedState(word);
    float value;
    // Copying the bits keeps the float intact, where a numeric cast would convert the integer:
    // 0x3F800000 must come out as 1.0, not as 1065353216.0.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Unpacks a colour with red in the top byte and alpha in the lowest. An alpha of zero or more
// replaces the packed one, and a negative alpha keeps it. For example, 0xFF800040 with alpha -1
// gives about 1.0, 0.502, 0.0 and 0.251; with alpha 0 only the last value changes, to 0.0.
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

// An unlisted value becomes GL_ONE here and GL_ZERO in the destination counterpart, so a pair of
// unlisted factors draws the source unblended.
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

// kBlendZero has no case of its own and reaches GL_ZERO through the default.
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

// An unlisted comparison lets every pixel pass, so an unexpected value does not hide geometry.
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

// An unlisted operation keeps the stored stencil value.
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

// A zero width or height means that no viewport has been requested yet. Callers then leave GL's
// viewport and scissor alone; the position is not looked at, since 0, 0 is a valid corner.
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
    // One zero dimension is enough to fall back to the viewport rectangle, and all four words are
    // swapped together so that position and size come from the same rectangle.
    if (context.GetRequestedState(Ctx::kStateScissorWidth) == 0 ||
        context.GetRequestedState(Ctx::kStateScissorHeight) == 0) {
        words[0] = Ctx::kStateViewportX;
        words[1] = Ctx::kStateViewportY;
        words[2] = Ctx::kStateViewportWidth;
        words[3] = Ctx::kStateViewportHeight;
    }
    gl.Scissor(GLint(context.GetRequestedState(words[0])), GLint(context.GetRequestedState(words[1])),
               GLsizei(context.GetRequestedState(words[2])), GLsizei(context.GetRequestedState(words[3])));
    // The test is switched on for the fallback rectangle too, so drawing and clearing stay
    // confined to the viewport's area.
    gl.Enable(GL_SCISSOR_TEST);
}

// Sends the state words whose dirty bits are set, reading the values from the requested state. The
// dirty masks are only read here, not cleared. The vertex colour and the ambient and diffuse
// material at the end are sent without a dirty test.
void StatesGLApplyWords(GLEntryPoints const &gl, Ctx const &context, GFXDeviceCaps const &caps)
{
    uint32_t const d1 = context.GetDirtyMask1();
    uint32_t const d2 = context.GetDirtyMask2();
    auto word = [&](Ctx::StateWord w) { return context.GetRequestedState(w); };
    // Valid only for words 0 to 31, because a 32-bit shift by 32 or more is undefined. Later words
    // have to be tested through d2 and the bit constants at the top.
    auto dirty = [&](Ctx::StateWord w) { return (d1 >> w) & 1u; };

    if (dirty(Ctx::kStateBlending))
        StatesGLEnable(gl, GL_BLEND, word(Ctx::kStateBlending));
    // GL takes all the blend factors in one call, so a change to any one of them, or to the
    // separate-alpha switch, sends the whole set again.
    if (dirty(Ctx::kStateBlendSourceColor) || dirty(Ctx::kStateBlendDestinationColor) ||
        (d2 & kStatesGLSeparateAlphaBits) != 0) {
        GLenum const source = StatesGLSourceFactor(word(Ctx::kStateBlendSourceColor));
        GLenum const destination = StatesGLDestinationFactor(word(Ctx::kStateBlendDestinationColor));
        // Without the separate entry point, or with the switch off, the colour factors apply to
        // alpha as well.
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
        // Just these two comparisons are forwarded. With any other value GL keeps its previous
        // function and reference.
        if (function == Ctx::kCompareLessOrEqual || function == Ctx::kCompareGreater)
            gl.AlphaFunc(function == Ctx::kCompareGreater ? GL_GREATER : GL_LEQUAL,
                         StatesGLFloat(context, Ctx::kStateAlphaReference));
    }
    if (dirty(Ctx::kStateColorMaterial))
        StatesGLEnable(gl, GL_COLOR_MATERIAL, word(Ctx::kStateColorMaterial));
    if (dirty(Ctx::kStateColorWriteMask)) {
        uint32_t const mask = word(Ctx::kStateColorWriteMask);
        // Bits 0 to 3 stand for red, green, blue and alpha, so a mask of 0x7 writes colour and
        // leaves the stored alpha untouched.
        gl.ColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    }
    if (dirty(Ctx::kStateCulling))
        StatesGLEnable(gl, GL_CULL_FACE, word(Ctx::kStateCulling));
    if (dirty(Ctx::kStateCulledFace))
        gl.CullFace(word(Ctx::kStateCulledFace) == Ctx::kCullFront ? GL_FRONT : GL_BACK);
    if (dirty(Ctx::kStateDepthTest))
        StatesGLEnable(gl, GL_DEPTH_TEST, word(Ctx::kStateDepthTest));
    if (dirty(Ctx::kStateDepthFunction)) {
        // Values outside these four leave GL's current depth comparison in place.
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
        // The fog colour's alpha is forced to 1.0, whatever the low byte of the word holds.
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
    // Function, reference and read mask travel in a single GL call, so a change to one of them
    // resends all three from the requested state.
    if (dirty(Ctx::kStateStencilFunction) || dirty(Ctx::kStateStencilReference) ||
        dirty(Ctx::kStateStencilReadMask))
        gl.StencilFunc(StatesGLStencilFunction(word(Ctx::kStateStencilFunction)),
                       GLint(word(Ctx::kStateStencilReference)), word(Ctx::kStateStencilReadMask));
    // GL expects the order stencil fail, depth fail, depth pass. The second and third arguments
    // are easily swapped by mistake, since both come from similarly named words.
    if (dirty(Ctx::kStateStencilFailOperation) || dirty(Ctx::kStateDepthPassOperation) ||
        dirty(Ctx::kStateDepthFailOperation))
        gl.StencilOp(StatesGLStencilOperation(word(Ctx::kStateStencilFailOperation)),
                     StatesGLStencilOperation(word(Ctx::kStateDepthFailOperation)),
                     StatesGLStencilOperation(word(Ctx::kStateDepthPassOperation)));
    if (dirty(Ctx::kStateDepthBias)) {
        // GL has a separate offset switch for lines, filled polygons and points. Setting all three
        // together keeps the bias in force when the fill mode changes.
        uint32_t const on = word(Ctx::kStateDepthBias);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_LINE, on);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_FILL, on);
        StatesGLEnable(gl, GL_POLYGON_OFFSET_POINT, on);
    }
    if (dirty(Ctx::kStateDepthBiasValue) || (d2 & kStatesGLSlopeBit) != 0) {
        float const offset = StatesGLFloat(context, Ctx::kStateDepthBiasValue);
        // The same value serves as slope factor and as constant units. A bias of 2.0 is sent as
        // (2.0, 2.0) with slope scaling on and as (0.0, 2.0) with it off, which is why the slope
        // word's dirty bit also leads here.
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

    // GL leaves the current colour undefined after a draw that used a colour array, so the value
    // from before the last draw cannot be relied on and is sent on each flush.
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
    // StatesGLApplyLights sets the global ambient light to white, so this material colour reaches
    // the lit result unscaled as the ambient term.
    StatesGLColor(word(Ctx::kStateMaterialAmbient), 0.0f, material);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    // The diffuse material stays white because StatesGLApplyLights multiplies the requested
    // diffuse colour into each light. Sending the real colour here as well would apply it twice.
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

// What the current GL context holds for the fixed-function lights and the
// texture units, as the last flush left it. A flush sends only what differs,
// so the 8 units and 8 lights a draw describes cost nothing when they are the
// same as for the draw before. Whatever else binds a texture, sets its
// parameters or switches a unit or context (uploads, copies, deletions, the
// buffer swap, the end of a scene) makes the record unknown first; the next
// flush then sends everything again. Light positions are always sent: GL
// keeps them in eye space, through the modelview of the moment.
constexpr uint32_t kStatesGLUnits = Ctx::kStageCount;
// GL guarantees at least eight lights, so these indices need no query of the driver's limit.
constexpr uint32_t kStatesGLLights = 8;
// The position in this table is also the bit number in a unit's enable masks and the index into
// targetCaps in StatesGLApplyStages. Reordering it means reordering targetCaps too.
constexpr GLenum kStatesGLTargets[4] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_3D,
                                        GL_TEXTURE_CUBE_MAP_ARB};
// The slots are wrap U, wrap V, minifying filter, magnifying filter, anisotropy and depth
// comparison, in the order StatesGLApplyParameters fills them.
constexpr uint32_t kStatesGLParameterCount = 6;

// What one GL texture unit is known to hold. Each value counts only while its "known" flag or bit
// is set, so a default of zero is never mistaken for something GL really has.
struct StatesGLUnitRecord
{
    // Covers target and name together, since a bind sets both.
    bool bBindingKnown = false;
    GLenum eTarget = 0;
    GLuint iName = 0;
    uint8_t iEnablesKnown = 0; // bits in kStatesGLTargets order
    uint8_t iEnables = 0;
    bool bModeKnown = false;
    GLint iEnvironmentMode = 0;
    bool bColorKnown = false;
    float aEnvironmentColor[4] = {};
    // The parameters last sent to the texture `iParameterName` on this unit.
    bool bParametersKnown = false;
    // Kept apart from iName because the parameters belong to a texture object: binding another
    // texture changes iName at once, while this still names the texture the values below were sent
    // to.
    GLuint iParameterName = 0;
    GLint aParameters[kStatesGLParameterCount] = {};
};

// What one GL light is known to hold. The position is missing on purpose, as it is sent for each
// light on each flush while lighting is on.
struct StatesGLLightRecord
{
    bool bSwitchKnown = false;
    bool bOn = false;
    bool bDiffuseKnown = false;
    float aDiffuse[4] = {};
    // Covers the ambient and specular colours and the attenuation factors. They are sent as a
    // group, and only while no vertex program is bound.
    bool bFixedKnown = false;
    float fAttenuation = 0.0f;
};

// The record for the whole GL context. A default-constructed one claims to know nothing, which
// makes the next flush send everything it needs.
struct StatesGLRecord
{
    bool bActiveUnitKnown = false;
    uint32_t iActiveUnit = 0;
    bool bLightModelKnown = false;
    StatesGLUnitRecord aUnits[kStatesGLUnits];
    StatesGLLightRecord aLights[kStatesGLLights];
};

// One record serves all callers, whichever GFXDeviceContext they pass, so it describes just the GL
// context that is current. Nothing here locks it.
StatesGLRecord &StatesGLRecordOf()
{
    static StatesGLRecord record;
    return record;
}

// An exact comparison is enough: a tiny difference merely costs one more GL call.
bool StatesGLSame4(float const *a, float const *b) { return std::equal(a, a + 4, b); }

// Switches one light on or off unless the record says it already is.
void StatesGLSwitchLight(GLEntryPoints const &gl, StatesGLLightRecord &light, GLenum name, bool on)
{
    if (light.bSwitchKnown && light.bOn == on)
        return;
    if (on)
        gl.Enable(name);
    else
        gl.Disable(name);
    light.bSwitchKnown = true;
    light.bOn = on;
}

// The fixed-function lights: directional lights first, then point lights,
// on GL lights 0 to 7 (a list longer than that is cut there).
void StatesGLApplyLights(GLEntryPoints const &gl, Ctx &context)
{
    // With lighting off the individual lights are left as they are. The record still describes
    // them correctly for the moment lighting comes back.
    if (context.GetRequestedState(Ctx::kStateLighting) == 0)
        return;
    StatesGLRecord &record = StatesGLRecordOf();
    // The light model does not depend on the draw, so it is sent once until the record is
    // forgotten. A local viewer of 0 makes GL compute highlights with a constant view direction.
    if (!record.bLightModelKnown) {
        gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
        float const ambient[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        record.bLightModelKnown = true;
    }
    float material[4];
    StatesGLColor(context.GetRequestedState(Ctx::kStateMaterialDiffuse), -1.0f, material);
    bool const fixedVertex = context.GetBoundVertexProgram() == 0;
    float const none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float const specular[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    uint32_t index = 0;
    // Fills the next free GL light and advances index, so callers must check index against
    // kStatesGLLights before each call. The w component selects the kind: 0 makes the vector a
    // direction, 1 makes it a position.
    auto light = [&](GFXColor color, Vector3 const &where, float w, float attenuation) {
        StatesGLLightRecord &held = record.aLights[index];
        GLenum const name = GL_LIGHT0 + index++;
        StatesGLSwitchLight(gl, held, name, true);
        // The material's diffuse colour is folded in here: a light with red 0.5 on a material with
        // red 0.5 is sent as 0.25. A change of material therefore shows up as a changed light
        // colour and passes the comparison below.
        float const diffuse[4] = {color.GetRF() * material[0], color.GetGF() * material[1],
                                  color.GetBF() * material[2], color.GetAF() * material[3]};
        if (!held.bDiffuseKnown || !StatesGLSame4(held.aDiffuse, diffuse)) {
            gl.Lightfv(name, GL_DIFFUSE, diffuse);
            std::copy(diffuse, diffuse + 4, held.aDiffuse);
            held.bDiffuseKnown = true;
        }
        float const position[4] = {where.x, where.y, where.z, w};
        gl.Lightfv(name, GL_POSITION, position);
        // A vertex program does not go through GL's own lighting, so the remaining values are held
        // back while one is bound. The record is left unchanged, so they are still sent once
        // fixed-function vertices return.
        if (!fixedVertex || (held.bFixedKnown && held.fAttenuation == attenuation))
            return;
        gl.Lightfv(name, GL_AMBIENT, none);
        gl.Lightfv(name, GL_SPECULAR, specular);
        gl.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        // Linear and quadratic factors share one number. With 0.1, a point at distance 10 gets 1 /
        // (1 + 1 + 10), about 0.083 of the light. Directional lights pass 0, and GL does not
        // attenuate a light with w = 0 anyway.
        gl.Lightf(name, GL_LINEAR_ATTENUATION, attenuation);
        gl.Lightf(name, GL_QUADRATIC_ATTENUATION, attenuation);
        held.bFixedKnown = true;
        held.fAttenuation = attenuation;
    };
    Array<Ctx::DirLight> const &directional = context.GetDirLights();
    for (uint32_t i = 0; i < directional.GetCount() && index < kStatesGLLights; ++i)
        light(directional[i].oColor, directional[i].vDirection, 0.0f, 0.0f);
    Array<Ctx::PntLight> const &points = context.GetPntLights();
    for (uint32_t i = 0; i < points.GetCount() && index < kStatesGLLights; ++i)
        light(points[i].oColor, points[i].vPosition, 1.0f, points[i].fInverseRange);
    // Lights left over from an earlier, longer list would still shine, so the rest are switched
    // off. With two directional and three point lights, lights 0 to 4 are on and 5 to 7 go off.
    for (; index < kStatesGLLights; ++index)
        StatesGLSwitchLight(gl, record.aLights[index], GL_LIGHT0 + index, false);
}

// The kind is a set of bits tested in a fixed order: rectangle wins over volume, volume over cube,
// and no matching bit means a plain 2D texture.
GLenum StatesGLStageTarget(uint8_t kind)
{
    if ((kind & Ctx::kTextureKindRectangle) != 0)
        return GL_TEXTURE_RECTANGLE_ARB;
    if ((kind & Ctx::kTextureKindVolume) != 0)
        return GL_TEXTURE_3D;
    if ((kind & Ctx::kTextureKindCube) != 0)
        return GL_TEXTURE_CUBE_MAP_ARB;
    return GL_TEXTURE_2D;
}

// kArgTexture reads the stage's own unit, while kArgTexture0 and kArgTexture1 name a fixed unit
// whichever stage asks. Unlisted values read the previous stage's result.
GLint StatesGLArgument(uint32_t value)
{
    switch (value) {
    case Ctx::kArgVertexColor:
        return GL_PRIMARY_COLOR;
    case Ctx::kArgConstant:
        return GL_CONSTANT;
    case Ctx::kArgTexture:
        return GL_TEXTURE;
    case Ctx::kArgTexture0:
        return GL_TEXTURE0;
    case Ctx::kArgTexture1:
        return GL_TEXTURE1;
    default:
        return GL_PREVIOUS;
    }
}

// A wrap mode the device lacks is replaced by an older one that GL accepts: mirroring becomes
// plain repeat, and both the edge and the border clamp become GL_CLAMP.
GLint StatesGLAddress(uint32_t value, GFXDeviceCaps const &caps)
{
    switch (value) {
    case Ctx::kAddressMirroredRepeat:
        return caps.mirroredRepeat ? GL_MIRRORED_REPEAT : GL_REPEAT;
    case Ctx::kAddressClampToEdge:
        return caps.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    case Ctx::kAddressClampToBorder:
        return caps.borderClamp ? GL_CLAMP_TO_BORDER : GL_CLAMP;
    default:
        return GL_REPEAT;
    }
}

// Without mipmap support the mipmap filters fall back to plain ones, because GL treats a texture
// with a mipmap filter but an incomplete mip chain as incomplete. kMinNearestMipLinear then
// becomes GL_LINEAR, not GL_NEAREST.
GLint StatesGLMinFilter(uint32_t value, GFXDeviceCaps const &caps)
{
    bool const mip = caps.mipmaps != 0;
    switch (value) {
    case Ctx::kMinNearest:
        return GL_NEAREST;
    case Ctx::kMinNearestMipNearest:
        return mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    case Ctx::kMinNearestMipLinear:
        return mip ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR;
    case Ctx::kMinLinearMipNearest:
        return mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    case Ctx::kMinLinearMipLinear:
        return mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    default:
        return GL_LINEAR;
    }
}

// The counterpart of StatesGLFloat for values kept in a stage rather than in the state words.
float StatesGLStageFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The unit's environment mode and, with a colour, its constant colour,
// sent unless the record says the unit holds them.
void StatesGLSetEnvironment(GLEntryPoints const &gl, uint32_t unit, GLint mode, float const *color)
{
    // GL applies texture environment calls to the active unit, so the caller must have selected
    // this unit first. Otherwise the record and GL would disagree.
    StatesGLUnitRecord &held = StatesGLRecordOf().aUnits[unit];
    if (!held.bModeKnown || held.iEnvironmentMode != mode) {
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        held.iEnvironmentMode = mode;
        held.bModeKnown = true;
    }
    // A null colour leaves both GL's constant and its record untouched, for callers whose mode
    // does not read it.
    if (color != nullptr && (!held.bColorKnown || !StatesGLSame4(held.aEnvironmentColor, color))) {
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
        std::copy(color, color + 4, held.aEnvironmentColor);
        held.bColorKnown = true;
    }
}

// The combiner of one stage: operations and arguments whose bits are dirty.
void StatesGLApplyCombiner(GLEntryPoints const &gl, Ctx &context, uint32_t unit, uint32_t glUnit,
                           Ctx::Stage &stage)
{
    // Testing a bit also clears it, so each index may be taken only once per pass. An operation
    // that the switches below do not list counts as applied too and is not tried again.
    auto take = [&](uint32_t index) {
        bool const dirty = (stage.iDirty >> index) & 1u;
        stage.iDirty &= ~(1u << index);
        return dirty;
    };
    float constant[4];
    // All stages share one constant colour from the state words. StatesGLApplyStages raises the
    // stage count when it changes, so that each unit gets the new value here.
    StatesGLColor(context.GetRequestedState(Ctx::kStateStageConstantColor), -1.0f, constant);
    StatesGLSetEnvironment(gl, glUnit, GL_COMBINE, constant);
    if (take(Ctx::kStageColorOperation)) {
        switch (stage.aValues[Ctx::kStageColorOperation]) {
        case Ctx::kOpModulate:
        case Ctx::kOpModulate2x:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            // The scale stays with the unit, so each listed operation sets it. Otherwise a former
            // 2.0 would double the next operation's result. With kOpModulate2x, 0.5 times 0.5
            // comes out as 0.5 instead of 0.25.
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE,
                       stage.aValues[Ctx::kStageColorOperation] == Ctx::kOpModulate2x ? 2.0f : 1.0f);
            break;
        case Ctx::kOpAdd:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            break;
        case Ctx::kOpInterpolate:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD_SIGNED);
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            break;
        case Ctx::kOpSelectArgument0:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            break;
        case Ctx::kOpBumpEnvMap:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_BUMP_ENVMAP_ATI);
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            // The bump offsets are aimed at the unit before this one, so stage 2 targets
            // GL_TEXTURE1. Stage 0 has no predecessor and names unit 0, which keeps the
            // subtraction from wrapping around.
            gl.TexEnvi(GL_TEXTURE_ENV, GL_BUMP_TARGET_ATI, GLint(GL_TEXTURE0 + (unit > 0 ? unit - 1 : 0)));
            if (gl.TexBumpParameterfvATI != nullptr)
                gl.TexBumpParameterfvATI(GL_BUMP_ROT_MATRIX_ATI, stage.aBumpMatrix);
            break;
        default:
            break;
        }
    }
    // The loop adds k to kStageColorArgument0 and so needs the three argument indices to be
    // consecutive. The alpha arguments below rely on the same.
    GLenum const colorSources[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    for (uint32_t k = 0; k < 3; ++k)
        if (take(Ctx::kStageColorArgument0 + k))
            gl.TexEnvi(GL_TEXTURE_ENV, colorSources[k],
                       StatesGLArgument(stage.aValues[Ctx::kStageColorArgument0 + k]));
    if (take(Ctx::kStageAlphaOperation)) {
        switch (stage.aValues[Ctx::kStageAlphaOperation]) {
        case Ctx::kOpModulate:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            break;
        case Ctx::kOpAdd:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_ADD);
            break;
        case Ctx::kOpSelectArgument0:
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            break;
        default:
            break;
        }
    }
    GLenum const alphaSources[3] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    for (uint32_t k = 0; k < 3; ++k)
        if (take(Ctx::kStageAlphaArgument0 + k))
            gl.TexEnvi(GL_TEXTURE_ENV, alphaSources[k],
                       StatesGLArgument(stage.aValues[Ctx::kStageAlphaArgument0 + k]));
}

void StatesGLApplyTexGen(GLEntryPoints const &gl, Ctx::Stage const &stage)
{
    GLenum const coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    GLenum const gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    // Counts the coordinates to generate, beginning with S. The final loop turns that many on and
    // the rest off, so 2 enables S and T and disables R and Q, and generation left from an earlier
    // mode does not linger.
    uint32_t on = 0;
    switch (stage.aValues[Ctx::kStageTexCoordGeneration]) {
    case Ctx::kTexGenSphereMap:
        for (uint32_t k = 0; k < 2; ++k)
            gl.TexGeni(coords[k], GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        on = 2;
        break;
    case Ctx::kTexGenObjectLinear:
        for (uint32_t k = 0; k < 2; ++k) {
            gl.TexGeni(coords[k], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            // Each coordinate's plane is four consecutive floats of the matrix, so T, with k = 1,
            // begins at m[4].
            gl.TexGenfv(coords[k], GL_OBJECT_PLANE, stage.oTexGenPlanes.m + 4 * k);
        }
        on = 2;
        break;
    case Ctx::kTexGenEyeLinear:
        for (uint32_t k = 0; k < 4; ++k) {
            gl.TexGeni(coords[k], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            // GL transforms an eye plane by the inverse of the modelview matrix current at this
            // call, so the matrices must already be loaded, as FlushStates_GL does.
            gl.TexGenfv(coords[k], GL_EYE_PLANE, stage.oTexGenPlanes.m + 4 * k);
        }
        on = 4;
        break;
    default:
        break;
    }
    for (uint32_t k = 0; k < 4; ++k)
        StatesGLEnable(gl, gens[k], k < on);
}

// The bound texture's addressing, filtering and depth comparison. They
// belong to the texture, not to the unit: sending them forgets what any
// other unit remembers of the same texture.
void StatesGLApplyParameters(GLEntryPoints const &gl, StatesGLRecord &record, uint32_t glUnit, GLenum target,
                             GLuint name, Ctx::Stage const &stage, GFXDeviceCaps const &caps)
{
    // The last slot tells three cases apart: 0 for no support, 1 for comparison off and 2 for on.
    // Likewise the anisotropy slot is 0 without support, so a changed but unusable value does not
    // cause a resend.
    bool const compare = stage.aValues[Ctx::kStageDepthComparison] != 0;
    GLint const parameters[kStatesGLParameterCount] = {
        StatesGLAddress(stage.aValues[Ctx::kStageWrapU], caps),
        StatesGLAddress(stage.aValues[Ctx::kStageWrapV], caps),
        StatesGLMinFilter(stage.aValues[Ctx::kStageMinFilter], caps),
        stage.aValues[Ctx::kStageMagFilter] == Ctx::kMagNearest ? GL_NEAREST : GL_LINEAR,
        caps.anisotropicFiltering ? GLint(stage.aValues[Ctx::kStageMaxAnisotropy]) : 0,
        caps.shadowCompare ? (compare ? 2 : 1) : 0};
    StatesGLUnitRecord &held = record.aUnits[glUnit];
    // The name is compared as well as the values: equal settings sent to another texture say
    // nothing about this one. A unit that goes from texture A to B and back to A therefore sends
    // A's parameters again.
    if (held.bParametersKnown && held.iParameterName == name &&
        std::equal(parameters, parameters + kStatesGLParameterCount, held.aParameters))
        return;
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, parameters[0]);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, parameters[1]);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, parameters[2]);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, parameters[3]);
    if (caps.anisotropicFiltering) {
        float const anisotropy[1] = {float(stage.aValues[Ctx::kStageMaxAnisotropy])};
        gl.TexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    if (caps.shadowCompare) {
        if (compare) {
            gl.TexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            gl.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
            gl.TexParameteri(target, GL_DEPTH_TEXTURE_MODE_ARB, GL_INTENSITY);
        } else {
            gl.TexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
        }
    }
    // The loop can also hit this unit's own entry, so its flag has to be set after the loop, not
    // before.
    for (StatesGLUnitRecord &other : record.aUnits)
        if (other.iParameterName == name)
            other.bParametersKnown = false;
    held.bParametersKnown = true;
    held.iParameterName = name;
    std::copy(parameters, parameters + kStatesGLParameterCount, held.aParameters);
}

// The texture stages below the context's stage count; afterwards unit 0 is
// selected and no stage is left to apply. Without multitexturing every
// stage lands on GL's one unit.
void StatesGLApplyStages(GLEntryPoints const &gl, Ctx &context, GFXDeviceCaps const &caps)
{
    bool const fragmentProgram = context.GetBoundFragmentProgram() != 0;
    // The constant colour is common to all stages, but a flush visits only those below the stage
    // count. Raising the count to all usable units lets StatesGLApplyCombiner refresh each of
    // them. With a fragment program or without combiners the colour is not used, and the count
    // stays.
    if ((context.GetDirtyMask2() & kStatesGLStageConstantBit) != 0 && caps.textureEnvCombine &&
        !fragmentProgram)
        context.SetStageCount(std::min<uint32_t>(caps.maxTextureUnits, Ctx::kStageCount));
    bool const multitexture = caps.multitexture && gl.ActiveTextureARB != nullptr;
    uint32_t const gpu = GetContextGPU_GL(context);
    // The cap keeps unit within the context's stages and the record's units.
    uint32_t const count = std::min<uint32_t>(context.GetStageCount(), Ctx::kStageCount);
    StatesGLRecord &record = StatesGLRecordOf();
    // Without multitexturing there is nothing to select and the active unit is not tracked.
    // Otherwise the call is skipped when the unit is already active.
    auto const select = [&](uint32_t glUnit) {
        if (!multitexture || (record.bActiveUnitKnown && record.iActiveUnit == glUnit))
            return;
        gl.ActiveTextureARB(GL_TEXTURE0_ARB + glUnit);
        record.bActiveUnitKnown = true;
        record.iActiveUnit = glUnit;
    };
    // In the order of kStatesGLTargets. Plain 2D textures need no capability.
    bool const targetCaps[4] = {true, caps.rectangleTextures != 0, caps.volumeTextures != 0,
                                caps.cubeTextures != 0};
    for (uint32_t unit = 0; unit < count; ++unit) {
        Ctx::Stage &stage = context.GetStage(unit);
        uint32_t const glUnit = multitexture ? unit : 0;
        StatesGLUnitRecord &held = record.aUnits[glUnit];
        GLenum const target = StatesGLStageTarget(stage.iTextureKind);
        GLuint const name = GetStageTextureName_GL(stage, gpu);
        // Binding uses the active unit, so select comes first. Target and name are both compared
        // because each target of a unit has its own binding.
        if (!held.bBindingKnown || held.eTarget != target || held.iName != name) {
            select(glUnit);
            gl.BindTexture(target, name);
            held.bBindingKnown = true;
            held.eTarget = target;
            held.iName = name;
        }
        // Only the stage's own target is on. Each target is switched once:
        // switching the used one off and on again makes Mesa check the
        // unit's texture state afresh at the next draw.
        for (uint32_t k = 0; k < 4; ++k) {
            bool const on = name != 0 && kStatesGLTargets[k] == target;
            uint8_t const bit = uint8_t(1u << k);
            // A target the device does not support is never switched off, since GL reports an
            // error for an unknown capability. Going from a 2D to a cube texture sends two calls:
            // bit 0x1 goes off and bit 0x8 goes on.
            if ((!targetCaps[k] && !on) ||
                ((held.iEnablesKnown & bit) != 0 && ((held.iEnables & bit) != 0) == on))
                continue;
            select(glUnit);
            StatesGLEnable(gl, kStatesGLTargets[k], on);
            held.iEnablesKnown |= bit;
            held.iEnables = on ? uint8_t(held.iEnables | bit) : uint8_t(held.iEnables & ~bit);
        }
        // An empty stage has its targets off and needs nothing more. Its dirty bits stay set, so
        // its settings are sent once a texture is there.
        if (name == 0)
            continue;
        // When binding and switches were already right, nothing above has selected the unit, yet
        // the calls below act on whichever unit is active.
        select(glUnit);
        uint32_t const matrixBit = 1u << Ctx::kStageTextureMatrix;
        if ((stage.iDirty & matrixBit) != 0) {
            stage.iDirty &= ~matrixBit;
            gl.MatrixMode(GL_TEXTURE);
            // A zero value means no texture matrix. Identity must still be loaded, or the unit
            // would keep the previous one.
            if (stage.aValues[Ctx::kStageTextureMatrix] != 0)
                gl.LoadMatrixf(stage.oTextureMatrix.m);
            else
                gl.LoadIdentity();
            // The rest of the code expects the modelview stack to be current, so the mode is put
            // back at once.
            gl.MatrixMode(GL_MODELVIEW);
        }
        // A fragment program replaces the texture environment. The combiner's dirty bits stay set
        // meanwhile, so the changes are sent when fixed-function shading returns.
        if (!fragmentProgram) {
            if (caps.textureEnvCombine)
                StatesGLApplyCombiner(gl, context, unit, glUnit, stage);
            else
                StatesGLSetEnvironment(gl, glUnit, GL_MODULATE, nullptr);
        }
        uint32_t const genBit = 1u << Ctx::kStageTexCoordGeneration;
        if ((stage.iDirty & genBit) != 0) {
            stage.iDirty &= ~genBit;
            StatesGLApplyTexGen(gl, stage);
        }
        StatesGLApplyParameters(gl, record, glUnit, target, name, stage, caps);
        uint32_t const biasBit = 1u << Ctx::kStageMipmapBias;
        if ((stage.iDirty & biasBit) != 0) {
            stage.iDirty &= ~biasBit;
            // The bit is cleared even without support, since waiting would not make the value
            // usable. The bias belongs to the unit, not to the texture.
            if (caps.mipmapLodBias)
                gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS,
                           StatesGLStageFloat(stage.aValues[Ctx::kStageMipmapBias]));
        }
    }
    select(0);
    // A count of zero makes the next flush skip the stages unless the count has been raised again
    // by then.
    context.SetStageCount(0);
}

} // namespace

// Makes no GL call: it drops the knowledge, so the next flush sends the values again instead of
// trusting them. Calling it too often costs only repeated calls, while a missed call leaves wrong
// state in use.
void ForgetFixedStates_GL() { StatesGLRecordOf() = StatesGLRecord(); }

// The stage points to a handle rather than holding one, so a missing pointer and a zero handle
// both mean no texture, and both give name 0. The gpu index picks the name for records that are
// looked up per GPU.
GLuint GetStageTextureName_GL(GFXDeviceContext::Stage const &stage, uint32_t gpu)
{
    if (stage.pTexture == nullptr || *stage.pTexture == 0)
        return 0;
    // A cube texture's handle is its GL name; other handles are records.
    if ((stage.iTextureKind & GFXDeviceContext::kTextureKindCube) != 0)
        return GLuint(*stage.pTexture);
    return GetHandleName_GL(*stage.pTexture, gpu);
}

// Clears the chosen buffers to the given colour, depth 1.0 and stencil 0. Returns false only when
// GL's clear function is not loaded. The four channel flags limit which colour channels are
// overwritten.
bool Clear_GL(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
              bool green, bool blue, bool alpha)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.Clear == nullptr)
        return false;
    // GL confines a clear to the scissor rectangle, so the requested one has to be in place first.
    // Dirty bits are not consulted, as a clear may come before the flush that would send it.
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
    // Saves the colour and depth write masks with their clear values, so that the requested write
    // masks, which a flush resends only when dirty, are back in force after PopAttrib.
    gl.PushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GL's clear obeys the write masks. If the last draw had depth writes off, the depth buffer
    // would not be cleared without opening the mask here.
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

// Brings GL in line with the context before a draw. It does nothing without a device or before the
// GL functions are loaded. The context's two dirty masks are read but not reset here; the stages'
// own dirty bits and the stage count are changed.
void FlushStates_GL(GFXDeviceContext &context)
{
    GFXDevice const *device = context.GetDevice();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (device == nullptr || gl.LoadMatrixf == nullptr)
        return;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(context.GetProjectionMatrix().m);
    gl.MatrixMode(GL_MODELVIEW);
    // View is loaded first and model multiplied after it, so a vertex goes through the model
    // matrix and then the view matrix. The modelview mode stays selected for the light and texture
    // generation calls that follow.
    gl.LoadMatrixf(context.GetViewMatrix().m);
    gl.MultMatrixf(context.GetModelMatrix().m);
    if (StatesGLViewportSet(context)) {
        if ((context.GetDirtyMask2() & kStatesGLViewportBits) != 0)
            StatesGLApplyViewport(gl, context);
        if ((context.GetDirtyMask2() & kStatesGLScissorBits) != 0)
            StatesGLApplyScissor(gl, context);
    }
    // The words go before the lights because together they form the lit colour: the white diffuse
    // material set here is completed by the light colours sent next.
    StatesGLApplyWords(gl, context, device->GetCaps());
    StatesGLApplyLights(gl, context);
    StatesGLApplyStages(gl, context, device->GetCaps());
}

// Asks GL about the framebuffer that is bound at the moment and logs a warning when it cannot be
// drawn to. Without the framebuffer extension it returns false and logs nothing.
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
    // Stays in use for a status outside the table, including the 0 that GL returns when the query
    // itself fails.
    char const *text = "GL FBO PROGRAMMING ERROR";
    for (Status const &s : kStatuses)
        if (s.eStatus == status)
            text = s.sText;
    Log::Warning(LogCategory::kRendering, text);
    return false;
}

} // namespace Tovarin::EngineCore
