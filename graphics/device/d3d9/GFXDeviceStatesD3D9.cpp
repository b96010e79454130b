/*
 * Brings a Direct3D 9 device in line with a rendering context before a draw, and clears its
 * targets. A flush sends viewport and matrices, dirty state words, lights and material, then
 * texture stages; lights follow the words because they may overrule the lighting switch. Render,
 * stage, sampler and texture values pass through one static record of what the device holds, while
 * transforms, lights and viewport are sent unchecked. The context's dirty masks are read and left
 * alone, but stage dirty bits are cleared as the combiner uses them. The record must be forgotten
 * when the device loses its states.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"

#include <algorithm>
#include <cstring>

// The fixed-function side of the Direct3D 9 back end: the requested words of
// a rendering context become render states, its matrices transforms, its
// lights and material the device's lights and material, and its texture
// stages texture-stage and sampler states.

namespace Tovarin::EngineCore {

namespace D3D = Platform::D3D9;

namespace {

using Ctx = GFXDeviceContext;

// Bits of the second dirty mask (word i at bit i - 32).
constexpr uint32_t kStatesDX9LineSmoothBit = 0x40;
// 0x20 is bit 5 and so state word 37, and 0x40 above is word 38; both constants must change if
// those words are renumbered.
constexpr uint32_t kStatesDX9StageConstantBit = 0x20;
constexpr uint32_t kStatesDX9MaxLights = 8;
// Distance beyond which Direct3D drops a point light altogether; the fading inside it comes from
// the attenuation factors.
constexpr uint32_t kStatesDX9PointRange = 10000;

// What the device was last given. States are sent only when they differ
// from it, so each change of a render, stage or sampler state reaches the
// device once, whatever the flushes re-apply. It follows one device and is
// forgotten at a reset, which puts the device's states back to defaults.
struct StatesDX9Shadow
{
    D3D::Device *pDevice = nullptr;
    // The known flags are needed because the values start at zero: without them a first request
    // for 0 would look already sent and be skipped.
    bool aRenderKnown[D3D::kRenderStateCount] = {};
    uint32_t aRender[D3D::kRenderStateCount] = {};
    bool aStageKnown[D3D::kStageCount][D3D::kStageStateCount] = {};
    uint32_t aStage[D3D::kStageCount][D3D::kStageStateCount] = {};
    bool aSamplerKnown[D3D::kStageCount][D3D::kSamplerStateCount] = {};
    uint32_t aSampler[D3D::kStageCount][D3D::kSamplerStateCount] = {};
    bool aTextureKnown[D3D::kStageCount] = {};
    // Kept for comparing addresses; the record takes no reference on the texture.
    D3D::Object *aTexture[D3D::kStageCount] = {};
};

// Returns the one record, emptied first when it belongs to another device. Alternating between two
// devices therefore loses the record at each change, and values are sent again.
StatesDX9Shadow &StatesDX9ShadowOf(D3D::Device *device)
{
    static StatesDX9Shadow shadow;
    if (shadow.pDevice != device) {
        shadow = StatesDX9Shadow();
        shadow.pDevice = device;
    }
    return shadow;
}

// Sends a value unless the device already holds it.
bool StatesDX9Differs(bool &known, uint32_t &held, uint32_t value)
{
    if (known && held == value)
        return false;
    // The value is recorded before it is sent, so a true result obliges the caller to make the
    // device call.
    known = true;
    held = value;
    return true;
}

// The state number indexes the record directly and must be below kRenderStateCount. A state
// changed on the device by another route leaves the record wrong, and a later request for the
// recorded value would be skipped.
void StatesDX9Render(D3D::Device &device, uint32_t state, uint32_t value)
{
    StatesDX9Shadow &s = StatesDX9ShadowOf(&device);
    if (StatesDX9Differs(s.aRenderKnown[state], s.aRender[state], value))
        device.SetRenderState(state, value);
}

void StatesDX9Stage(D3D::Device &device, uint32_t stage, uint32_t type, uint32_t value)
{
    StatesDX9Shadow &s = StatesDX9ShadowOf(&device);
    if (StatesDX9Differs(s.aStageKnown[stage][type], s.aStage[stage][type], value))
        device.SetTextureStageState(stage, type, value);
}

void StatesDX9Sampler(D3D::Device &device, uint32_t stage, uint32_t type, uint32_t value)
{
    StatesDX9Shadow &s = StatesDX9ShadowOf(&device);
    if (StatesDX9Differs(s.aSamplerKnown[stage][type], s.aSampler[stage][type], value))
        device.SetSamplerState(stage, type, value);
}

// Null is recorded like a texture, so unbinding a stage also reaches the device once.
void StatesDX9Texture(D3D::Device &device, uint32_t stage, D3D::Object *texture)
{
    StatesDX9Shadow &s = StatesDX9ShadowOf(&device);
    if (s.aTextureKnown[stage] && s.aTexture[stage] == texture)
        return;
    s.aTextureKnown[stage] = true;
    s.aTexture[stage] = texture;
    device.SetTexture(stage, texture);
}

// Packed red-green-blue-alpha to alpha-red-green-blue.
uint32_t StatesDX9ARGB(uint32_t rgba) { return (rgba >> 8) | (rgba << 24); }

// Splits a packed colour into floats from 0 to 1. With keepAlpha, 0xFF8000FF gives red 1, green
// 128 / 255 or about 0.502, blue 0 and alpha 1; without it alpha is 0 whatever the low byte holds.
D3D::ColorValue StatesDX9Color(uint32_t rgba, bool keepAlpha)
{
    D3D::ColorValue c;
    c.r = float((rgba >> 24) & 0xFF) / 255.0f;
    c.g = float((rgba >> 16) & 0xFF) / 255.0f;
    c.b = float((rgba >> 8) & 0xFF) / 255.0f;
    c.a = keepAlpha ? float(rgba & 0xFF) / 255.0f : 0.0f;
    return c;
}

// Reads a state word as the float whose bits it carries, for example 0x3F800000 as 1.0. Copying
// the bytes keeps to the aliasing rules, which a pointer cast would break.
float StatesDX9Float(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Copies the sixteen values in order without transposing. A matrix stored by columns for column
// vectors, as OpenGL takes it, has the same memory layout as Direct3D's row matrix for row
// vectors, with the translation at elements 12 to 14.
D3D::Matrix StatesDX9Matrix(Matrix44 const &m)
{
    D3D::Matrix out;
    std::copy(m.m, m.m + 16, out.m);
    return out;
}

// Element (r, c) sits at r * 4 + c. With Direct3D's row vectors the product applies a first and b
// second, so the arguments cannot be swapped.
D3D::Matrix StatesDX9Multiply(D3D::Matrix const &a, D3D::Matrix const &b)
{
    D3D::Matrix out;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < 4; ++k)
                sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            out.m[r * 4 + c] = sum;
        }
    return out;
}

// Sets just the diagonal and relies on a new D3D::Matrix being zero elsewhere.
D3D::Matrix StatesDX9Identity()
{
    D3D::Matrix m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// A zero width or height counts as no viewport requested; the callers then leave the device's
// current viewport alone instead of sending an empty one.
bool StatesDX9ViewportSet(Ctx const &context)
{
    return context.GetRequestedState(Ctx::kStateViewportWidth) != 0 &&
           context.GetRequestedState(Ctx::kStateViewportHeight) != 0;
}

void StatesDX9ApplyViewport(D3D::Device &device, Ctx const &context)
{
    D3D::Viewport v;
    v.iX = context.GetRequestedState(Ctx::kStateViewportX);
    v.iY = context.GetRequestedState(Ctx::kStateViewportY);
    v.iWidth = context.GetRequestedState(Ctx::kStateViewportWidth);
    v.iHeight = context.GetRequestedState(Ctx::kStateViewportHeight);
    v.fMinZ = 0.0f;
    v.fMaxZ = 1.0f;
    device.SetViewport(v);
}

// Translates the factors accepted on the source side. The default serves kBlendOne, which has no
// case of its own, as well as values outside the list.
uint32_t StatesDX9SourceBlend(uint32_t value)
{
    switch (value) {
    case Ctx::kBlendZero:
        return D3D::kBlendZero;
    case Ctx::kBlendDestinationColor:
        return D3D::kBlendDestinationColor;
    case Ctx::kBlendSourceAlpha:
        return D3D::kBlendSourceAlpha;
    case Ctx::kBlendOneMinusSourceAlpha:
        return D3D::kBlendInverseSourceAlpha;
    default:
        return D3D::kBlendOne;
    }
}

// The destination side accepts the source-colour factors but not the destination colour. With both
// factors unrecognised the pair is one and zero, which writes the source unblended.
uint32_t StatesDX9DestinationBlend(uint32_t value)
{
    switch (value) {
    case Ctx::kBlendOne:
        return D3D::kBlendOne;
    case Ctx::kBlendSourceColor:
        return D3D::kBlendSourceColor;
    case Ctx::kBlendSourceAlpha:
        return D3D::kBlendSourceAlpha;
    case Ctx::kBlendOneMinusSourceAlpha:
        return D3D::kBlendInverseSourceAlpha;
    case Ctx::kBlendOneMinusSourceColor:
        return D3D::kBlendInverseSourceColor;
    default:
        return D3D::kBlendZero;
    }
}

// The comparison functions the back end knows; 0 for the others, which
// leave the state as it was.
uint32_t StatesDX9Compare(uint32_t value, bool depth)
{
    switch (value) {
    case Ctx::kCompareLessOrEqual:
        return D3D::kCompareLessEqual;
    case Ctx::kCompareGreater:
        return D3D::kCompareGreater;
    case Ctx::kCompareNever:
        // For the alpha test this case and the next give 0, so a request for either keeps the
        // earlier alpha function; for depth they are translated.
        return depth ? D3D::kCompareNever : 0;
    case Ctx::kCompareAlways:
        return depth ? D3D::kCompareAlways : 0;
    default:
        return 0;
    }
}

// Translates the dirty words one by one. The masks are not cleared here, so a word may come up
// again in a later flush; the record behind StatesDX9Render keeps such repeats from the device.
void StatesDX9ApplyWords(D3D::Device &device, Ctx const &context)
{
    uint32_t const d1 = context.GetDirtyMask1();
    uint32_t const d2 = context.GetDirtyMask2();
    auto word = [&](Ctx::StateWord w) { return context.GetRequestedState(w); };
    // Word 5 is bit 5 of the first mask and word 37 bit 5 of the second. The split at 32 also
    // avoids shifting a 32-bit value by 32 or more, which is undefined.
    auto dirty = [&](Ctx::StateWord w) { return w < 32 ? (d1 >> w) & 1u : (d2 >> (w - 32)) & 1u; };
    auto on = [&](Ctx::StateWord w) { return word(w) != 0 ? 1u : 0u; };

    if (dirty(Ctx::kStateBlending))
        StatesDX9Render(device, D3D::kRSAlphaBlendEnable, on(Ctx::kStateBlending));
    if (dirty(Ctx::kStateBlendSourceColor))
        StatesDX9Render(device, D3D::kRSSourceBlend, StatesDX9SourceBlend(word(Ctx::kStateBlendSourceColor)));
    if (dirty(Ctx::kStateBlendDestinationColor))
        StatesDX9Render(device, D3D::kRSDestinationBlend,
                        StatesDX9DestinationBlend(word(Ctx::kStateBlendDestinationColor)));
    if (dirty(Ctx::kStateAlphaTest))
        StatesDX9Render(device, D3D::kRSAlphaTestEnable, on(Ctx::kStateAlphaTest));
    if (dirty(Ctx::kStateAlphaFunction)) {
        uint32_t const function = StatesDX9Compare(word(Ctx::kStateAlphaFunction), false);
        if (function != 0)
            StatesDX9Render(device, D3D::kRSAlphaFunction, function);
    }
    if (dirty(Ctx::kStateAlphaReference)) {
        // The word carries a float while the device wants 0 to 255. The clamp comes first so that
        // the conversion cannot leave that range, and the fraction is cut: 0.5 gives 127.5 and is
        // sent as 127.
        float const reference = std::clamp(StatesDX9Float(word(Ctx::kStateAlphaReference)), 0.0f, 1.0f);
        StatesDX9Render(device, D3D::kRSAlphaReference, uint32_t(reference * 255.0f));
    }
    if (dirty(Ctx::kStateColorMaterial)) {
        // With vertex colours on, diffuse and ambient follow the vertex while specular and
        // emissive stay with the material. With them off Direct3D ignores the four source states,
        // so these need no reset.
        uint32_t const colorMaterial = on(Ctx::kStateColorMaterial);
        StatesDX9Render(device, D3D::kRSColorVertex, colorMaterial);
        if (colorMaterial != 0) {
            StatesDX9Render(device, D3D::kRSDiffuseMaterialSource, D3D::kMaterialSourceColor1);
            StatesDX9Render(device, D3D::kRSAmbientMaterialSource, D3D::kMaterialSourceColor1);
            StatesDX9Render(device, D3D::kRSSpecularMaterialSource, D3D::kMaterialSourceMaterial);
            StatesDX9Render(device, D3D::kRSEmissiveMaterialSource, D3D::kMaterialSourceMaterial);
            // White global ambient lets the vertex colour through unscaled as the ambient term.
            StatesDX9Render(device, D3D::kRSAmbient, 0xFFFFFFFFu);
        }
    }
    if (dirty(Ctx::kStateColorWriteMask))
        StatesDX9Render(device, D3D::kRSColorWriteEnable, word(Ctx::kStateColorWriteMask) & 0xFu);
    // Two words make one device state, so a change of either recomputes it from both. Triangles
    // wound counter-clockwise count as front faces: culling the front removes those, and another
    // face value removes the clockwise ones.
    if (dirty(Ctx::kStateCulling) || dirty(Ctx::kStateCulledFace)) {
        uint32_t mode = D3D::kCullNone;
        if (word(Ctx::kStateCulling) != 0)
            mode = word(Ctx::kStateCulledFace) == Ctx::kCullFront ? D3D::kCullCounterClockwise
                                                                  : D3D::kCullClockwise;
        StatesDX9Render(device, D3D::kRSCullMode, mode);
    }
    if (dirty(Ctx::kStateDepthTest))
        StatesDX9Render(device, D3D::kRSZEnable, on(Ctx::kStateDepthTest));
    if (dirty(Ctx::kStateDepthFunction)) {
        uint32_t const function = StatesDX9Compare(word(Ctx::kStateDepthFunction), true);
        if (function != 0)
            StatesDX9Render(device, D3D::kRSZFunction, function);
    }
    if (dirty(Ctx::kStateDepthWrite))
        StatesDX9Render(device, D3D::kRSZWriteEnable, on(Ctx::kStateDepthWrite));
    if (dirty(Ctx::kStateFog))
        StatesDX9Render(device, D3D::kRSFogEnable, on(Ctx::kStateFog));
    // Setting a density also selects squared exponential fog. The density word already holds the
    // float's bits, which is how the device takes a float render state.
    if (dirty(Ctx::kStateFogDensity)) {
        StatesDX9Render(device, D3D::kRSFogTableMode, D3D::kFogExponentialSquared);
        StatesDX9Render(device, D3D::kRSFogDensity, word(Ctx::kStateFogDensity));
    }
    if (dirty(Ctx::kStateFogColor))
        StatesDX9Render(device, D3D::kRSFogColor, StatesDX9ARGB(word(Ctx::kStateFogColor)));
    if (dirty(Ctx::kStateLighting))
        StatesDX9Render(device, D3D::kRSLighting, on(Ctx::kStateLighting));
    if (dirty(Ctx::kStateNormalize))
        StatesDX9Render(device, D3D::kRSNormalizeNormals, on(Ctx::kStateNormalize));
    if (dirty(Ctx::kStateFillMode)) {
        uint32_t const mode = word(Ctx::kStateFillMode);
        StatesDX9Render(device, D3D::kRSFillMode, mode == Ctx::kFillWireframe ? D3D::kFillWireframe
                                                  : mode == Ctx::kFillPoints  ? D3D::kFillPoint
                                                                              : D3D::kFillSolid);
    }
    // Direct3D 9 has no separate switch for the bias, so switching it off sends 0, the bits of
    // 0.0. The value word is untouched and applies again once the bias is switched on.
    if (dirty(Ctx::kStateDepthBias) || dirty(Ctx::kStateDepthBiasValue))
        StatesDX9Render(device, D3D::kRSDepthBias,
                        word(Ctx::kStateDepthBias) != 0 ? word(Ctx::kStateDepthBiasValue) : 0u);
    if ((d2 & kStatesDX9LineSmoothBit) != 0)
        StatesDX9Render(device, D3D::kRSAntialiasedLineEnable, on(Ctx::kStateLineSmoothing));
    if (dirty(Ctx::kStateShadeModel))
        StatesDX9Render(device, D3D::kRSShadeMode,
                        word(Ctx::kStateShadeModel) == Ctx::kShadeFlat ? D3D::kShadeFlat : D3D::kShadeGouraud);
}

// Lights and material. Lit geometry takes the context's lights with a white
// diffuse material; unlit geometry without colour material is lit by no
// light and shows the current colour as its emissive colour.
void StatesDX9ApplyLights(D3D::Device &device, Ctx &context)
{
    auto word = [&](Ctx::StateWord w) { return context.GetRequestedState(w); };
    Array<Ctx::DirLight> const &directional = context.GetDirLights();
    Array<Ctx::PntLight> const &points = context.GetPntLights();
    bool const lighting = word(Ctx::kStateLighting) != 0;
    // Lighting switched on with no light in either list falls through to the unlit cases below.
    if (lighting && directional.GetCount() + points.GetCount() > 0) {
        D3D::Material m;
        // The diffuse material is white because add multiplies the real diffuse material into each
        // light's colour; setting it here as well would apply it twice.
        m.oDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        m.oAmbient = StatesDX9Color(word(Ctx::kStateMaterialAmbient), false);
        m.oSpecular = StatesDX9Color(word(Ctx::kStateMaterialSpecular), false);
        m.oEmissive = StatesDX9Color(word(Ctx::kStateMaterialEmissive), true);
        m.fPower = StatesDX9Float(word(Ctx::kStateMaterialShininess));
        device.SetMaterial(m);
        // Tests red, green and blue and ignores alpha: 0x000000FF leaves the specular term off.
        StatesDX9Render(device, D3D::kRSSpecularEnable,
                        (word(Ctx::kStateMaterialSpecular) & 0xFFFFFF00u) != 0 ? 1u : 0u);
        StatesDX9Render(device, D3D::kRSLocalViewer, 1);
        D3D::ColorValue const material = StatesDX9Color(word(Ctx::kStateMaterialDiffuse), true);
        uint32_t index = 0;
        // Finishes a light whose type and geometry the caller has set and puts it in the next
        // slot. A light with red 0.5 under a material with red 0.5 is sent with red 0.25.
        auto add = [&](GFXColor color, D3D::Light &light) {
            light.oDiffuse = {color.GetRF() * material.r, color.GetGF() * material.g, color.GetBF() * material.b,
                              color.GetAF() * material.a};
            light.oSpecular = {1.0f, 1.0f, 1.0f, 1.0f};
            light.oAmbient = {};
            device.SetLight(index, light);
            device.LightEnable(index, true);
            ++index;
        };
        // Both kinds of light share the eight slots. With three directional lights and seven
        // points, slots 0 to 2 take the directional ones, 3 to 7 the first five points, and the
        // last two points are dropped.
        for (uint32_t i = 0; i < directional.GetCount() && index < kStatesDX9MaxLights; ++i) {
            D3D::Light light;
            light.eType = D3D::kLightDirectional;
            Vector3 const &d = directional[i].vDirection;
            light.vDirection = {d.x, d.y, d.z};
            add(directional[i].oColor, light);
        }
        for (uint32_t i = 0; i < points.GetCount() && index < kStatesDX9MaxLights; ++i) {
            D3D::Light light;
            light.eType = D3D::kLightPoint;
            Vector3 const &p = points[i].vPosition;
            light.vPosition = {p.x, p.y, p.z};
            light.fRange = float(kStatesDX9PointRange);
            // Direct3D divides the light by a0 + a1 * d + a2 * d * d. With an inverse range of 0.1
            // and a distance of 10 that is 0 + 1 + 10, leaving one eleventh of the light.
            light.fAttenuation0 = 0.0f;
            light.fAttenuation1 = points[i].fInverseRange;
            light.fAttenuation2 = points[i].fInverseRange;
            add(points[i].oColor, light);
        }
        // A slot filled by an earlier flush with more lights would still shine, so the rest are
        // switched off: with five lights in use, slots 5 to 7.
        for (; index < kStatesDX9MaxLights; ++index)
            device.LightEnable(index, false);
        return;
    }
    // Vertex colours without lighting need no material, since the device then passes the vertex
    // colour through. Lights may stay enabled because they have no effect while lighting is off.
    if (word(Ctx::kStateColorMaterial) != 0) {
        StatesDX9Render(device, D3D::kRSLighting, 0);
        return;
    }
    // Overrules the lighting word: the lighting stage has to run for the emissive colour to become
    // the output.
    StatesDX9Render(device, D3D::kRSLighting, 1);
    uint32_t const current = word(Ctx::kStateVertexColor);
    D3D::Material m;
    // Direct3D takes a lit vertex's alpha from the diffuse material, so the current colour's alpha
    // is set there besides the emissive colour.
    m.oDiffuse.a = float(current & 0xFF) / 255.0f;
    m.oEmissive = StatesDX9Color(current, true);
    device.SetMaterial(m);
    for (uint32_t index = 0; index < kStatesDX9MaxLights; ++index)
        device.LightEnable(index, false);
}

// Both texture arguments select the stage's own texture. The previous result maps to Direct3D's
// current value, which on stage 0 is the diffuse colour.
uint32_t StatesDX9Argument(uint32_t value)
{
    switch (value) {
    case Ctx::kArgPrevious:
        return D3D::kArgCurrent;
    case Ctx::kArgConstant:
        return D3D::kArgTextureFactor;
    case Ctx::kArgTexture:
    case Ctx::kArgTexture0:
        return D3D::kArgTexture;
    default:
        return D3D::kArgDiffuse;
    }
}

// The texture-coordinate source and transform of a stage with a texture.
void StatesDX9ApplyCoordinates(D3D::Device &device, Ctx const &context, uint32_t unit, Ctx::Stage const &stage)
{
    // Built once. It moves a normal's x and y from the range -1 to 1 into 0 to 1: with row vectors
    // u is 0.5 * x + 0.5, so x = 0 lands at 0.5 and x = 1 at 1.
    static D3D::Matrix const kSphere = [] {
        D3D::Matrix m;
        m.m[0] = 0.5f;
        m.m[5] = 0.5f;
        m.m[10] = 1.0f;
        m.m[12] = 0.5f;
        m.m[13] = 0.5f;
        m.m[15] = 1.0f;
        return m;
    }();
    uint32_t source = 0;
    // Zero flags switch the texture transform off, so the identity sent for plain coordinates has
    // no effect.
    uint32_t flags = 0;
    bool generated = true;
    D3D::Matrix transform = StatesDX9Identity();
    switch (stage.aValues[Ctx::kStageTexCoordGeneration]) {
    case Ctx::kTexGenSphereMap:
        source = D3D::kTexCoordCameraSpaceNormal;
        transform = kSphere;
        flags = D3D::kTransformFlagsCount2;
        break;
    // Both linear modes start from the camera-space position, so the planes are applied after the
    // world and view transforms.
    case Ctx::kTexGenObjectLinear:
        source = D3D::kTexCoordCameraSpacePosition;
        transform = StatesDX9Matrix(stage.oTexGenPlanes);
        flags = D3D::kTransformFlagsCount2;
        break;
    case Ctx::kTexGenEyeLinear:
        source = D3D::kTexCoordCameraSpacePosition;
        transform = StatesDX9Matrix(stage.oTexGenPlanes);
        // Three coordinates come out and the third divides the other two, as a projected texture
        // needs: (2, 4, 4) samples at (0.5, 1).
        flags = D3D::kTransformFlagsCount3 | D3D::kTransformFlagsProjected;
        break;
    default:
        generated = false;
        break;
    }
    if (stage.aValues[Ctx::kStageTextureMatrix] != 0) {
        D3D::Matrix const matrix = StatesDX9Matrix(stage.oTextureMatrix);
        if (generated) {
            // Generation comes first and the texture matrix second, hence the order of the
            // factors. The flags stay those of the generation mode, so a projected result is still
            // divided.
            transform = StatesDX9Multiply(transform, matrix);
        } else {
            transform = matrix;
            flags = D3D::kTransformFlagsCount2;
        }
    }
    device.SetTransform(D3D::kTransformTexture0 + unit, transform);

    // The coordinate set the stage reads from the vertex.
    uint32_t set = 0;
    bool const lightMap = context.IsStreamEnabled(Ctx::kStreamLightMap);
    bool const second = context.IsStreamEnabled(Ctx::kStreamTexCoord1);
    // With a light map, unit 0 reads its coordinates and the usual sets move up by one unit. If a
    // second set is present, units 0, 1 and 2 read sets 2, 0 and 1; if not, units 0 and 1 read
    // sets 1 and 0.
    if (lightMap) {
        if (unit == 0) {
            // Equal offsets mean the light map uses the same coordinates as the first set, so set
            // 0 serves both.
            if (context.GetStream(Ctx::kStreamLightMap).iOffset == context.GetStream(Ctx::kStreamTexCoord0).iOffset)
                set = 0;
            else
                set = second ? 2 : 1;
        } else if (unit == 2 && second) {
            set = 1;
        }
    } else if (unit == 1 && second) {
        set = 1;
    }
    // The low bits of this state name the set and the high bits the generation source, so the two
    // can be joined in one value.
    StatesDX9Stage(device, unit, D3D::kTSSTexCoordIndex, set | source);
    StatesDX9Stage(device, unit, D3D::kTSSTextureTransformFlags, flags);
}

// The operations and arguments of a stage whose bits are dirty.
void StatesDX9ApplyCombiner(D3D::Device &device, uint32_t unit, Ctx::Stage &stage)
{
    // Tells whether the bit was set and clears it in the same step, so a change is handled once.
    // Bits it is not asked about stay set.
    auto take = [&](uint32_t index) {
        bool const dirty = (stage.iDirty >> index) & 1u;
        stage.iDirty &= ~(1u << index);
        return dirty;
    };
    struct Argument
    {
        uint32_t iValue;
        uint32_t iState;
        uint32_t iExtra;
    };
    // The third argument becomes Direct3D's argument 0, the weight of its interpolation: arg0 *
    // arg1 + (1 - arg0) * arg2. The colour weight is replicated from alpha, so an alpha of 0.25
    // gives a quarter of the first argument and three quarters of the second.
    static constexpr Argument kArguments[] = {
        {Ctx::kStageColorArgument0, D3D::kTSSColorArgument1, 0},
        {Ctx::kStageColorArgument1, D3D::kTSSColorArgument2, 0},
        {Ctx::kStageColorArgument2, D3D::kTSSColorArgument0, D3D::kArgAlphaReplicate},
        {Ctx::kStageAlphaArgument0, D3D::kTSSAlphaArgument1, 0},
        {Ctx::kStageAlphaArgument1, D3D::kTSSAlphaArgument2, 0},
        {Ctx::kStageAlphaArgument2, D3D::kTSSAlphaArgument0, 0},
    };
    for (Argument const &a : kArguments)
        if (take(a.iValue))
            StatesDX9Stage(device, unit, a.iState, StatesDX9Argument(stage.aValues[a.iValue]) | a.iExtra);
    if (take(Ctx::kStageColorOperation)) {
        // An operation without a case below shows the first argument alone.
        uint32_t op = D3D::kOpSelectArgument1;
        switch (stage.aValues[Ctx::kStageColorOperation]) {
        case Ctx::kOpModulate:
            op = D3D::kOpModulate;
            break;
        case Ctx::kOpModulate2x:
            op = D3D::kOpModulate2x;
            break;
        case Ctx::kOpAdd:
            op = D3D::kOpAdd;
            break;
        case Ctx::kOpInterpolate:
            op = D3D::kOpLerp;
            break;
        case Ctx::kOpBumpEnvMap: {
            op = D3D::kOpBumpEnvMap;
            uint32_t const states[4] = {D3D::kTSSBumpMatrix00, D3D::kTSSBumpMatrix01, D3D::kTSSBumpMatrix10,
                                        D3D::kTSSBumpMatrix11};
            for (uint32_t k = 0; k < 4; ++k) {
                // The matrix values are floats sent by their bits. They are read in this case
                // alone, so a changed matrix needs the colour-operation bit set to reach the
                // device.
                uint32_t bits;
                std::memcpy(&bits, &stage.aBumpMatrix[k], sizeof(bits));
                StatesDX9Stage(device, unit, states[k], bits);
            }
            break;
        }
        default:
            break;
        }
        StatesDX9Stage(device, unit, D3D::kTSSColorOperation, op);
    }
    // Interpolation and other operations not named here become modulate, unlike the colour side,
    // which falls back to its first argument.
    if (take(Ctx::kStageAlphaOperation)) {
        uint32_t const value = stage.aValues[Ctx::kStageAlphaOperation];
        StatesDX9Stage(device, unit, D3D::kTSSAlphaOperation,
                       value == Ctx::kOpAdd               ? D3D::kOpAdd
                       : value == Ctx::kOpSelectArgument0 ? D3D::kOpSelectArgument1
                                                          : D3D::kOpModulate);
    }
}

// Modes the hardware lacks are replaced by a near relative: mirrored repeat by plain repeat, and
// border clamp by edge clamp.
uint32_t StatesDX9Address(uint32_t value, GFXDeviceCaps const &caps)
{
    switch (value) {
    case Ctx::kAddressMirroredRepeat:
        return caps.mirroredRepeat ? D3D::kAddressMirror : D3D::kAddressWrap;
    case Ctx::kAddressClampToEdge:
        return D3D::kAddressClamp;
    case Ctx::kAddressClampToBorder:
        return caps.borderClamp ? D3D::kAddressBorder : D3D::kAddressClamp;
    default:
        return D3D::kAddressWrap;
    }
}

// Sends the sampler states of a textured stage without asking its dirty bits; the record filters
// out what has not changed.
void StatesDX9ApplySamplers(D3D::Device &device, uint32_t unit, Ctx::Stage const &stage, GFXDeviceCaps const &caps)
{
    StatesDX9Sampler(device, unit, D3D::kSampAddressU, StatesDX9Address(stage.aValues[Ctx::kStageWrapU], caps));
    StatesDX9Sampler(device, unit, D3D::kSampAddressV, StatesDX9Address(stage.aValues[Ctx::kStageWrapV], caps));
    bool const mip = caps.mipmaps != 0;
    uint32_t const none = D3D::kTextureFilterNone;
    uint32_t min = D3D::kFilterLinear;
    uint32_t mipFilter = none;
    switch (stage.aValues[Ctx::kStageMinFilter]) {
    case Ctx::kMinNearest:
        min = D3D::kFilterPoint;
        break;
    case Ctx::kMinNearestMipNearest:
        min = D3D::kFilterPoint;
        mipFilter = mip ? D3D::kFilterPoint : none;
        break;
    case Ctx::kMinNearestMipLinear:
        // Without mipmaps this mode becomes plain linear filtering, whereas kMinNearestMipNearest
        // keeps its point filter.
        min = mip ? D3D::kFilterPoint : D3D::kFilterLinear;
        mipFilter = mip ? D3D::kFilterLinear : none;
        break;
    case Ctx::kMinLinearMipNearest:
        mipFilter = mip ? D3D::kFilterPoint : none;
        break;
    case Ctx::kMinLinearMipLinear:
        mipFilter = mip ? D3D::kFilterLinear : none;
        break;
    default:
        break;
    }
    StatesDX9Sampler(device, unit, D3D::kSampMinFilter, min);
    StatesDX9Sampler(device, unit, D3D::kSampMipFilter, mipFilter);
    StatesDX9Sampler(device, unit, D3D::kSampMagFilter,
                     stage.aValues[Ctx::kStageMagFilter] == Ctx::kMagNearest ? D3D::kFilterPoint
                                                                             : D3D::kFilterLinear);
    if (caps.anisotropicFiltering)
        StatesDX9Sampler(device, unit, D3D::kSampMaxAnisotropy, stage.aValues[Ctx::kStageMaxAnisotropy]);
}

void StatesDX9ApplyStages(D3D::Device &device, Ctx &context, GFXDeviceCaps const &caps)
{
    // A fragment program takes the place of the combiner, which is skipped while one is bound. The
    // dirty bits of textured stages then stay set, so their changes are applied at a later flush
    // without a program.
    bool const combine = context.GetBoundFragmentProgram() == 0 && caps.textureEnvCombine;
    uint32_t const units = std::min<uint32_t>(caps.maxTextureUnits, Ctx::kStageCount);
    for (uint32_t unit = 0; unit < units; ++unit) {
        Ctx::Stage &stage = context.GetStage(unit);
        // The stage holds the address of a texture handle, not the handle, so the current object
        // is looked up at each flush. A null address and a null handle are treated alike.
        auto *texture = stage.pTexture != nullptr ? reinterpret_cast<D3D::Object *>(*stage.pTexture) : nullptr;
        StatesDX9Texture(device, unit, texture);
        if (texture == nullptr) {
            // A disabled colour operation ends Direct3D's chain of stages here, but the loop goes
            // on so that later units are brought up to date too.
            StatesDX9Stage(device, unit, D3D::kTSSColorOperation, D3D::kOpDisable);
            StatesDX9Stage(device, unit, D3D::kTSSAlphaOperation, D3D::kOpDisable);
            // The operations come back with the next texture.
            stage.iDirty |= (1u << Ctx::kStageColorOperation) | (1u << Ctx::kStageAlphaOperation);
            continue;
        }
        StatesDX9ApplyCoordinates(device, context, unit, stage);
        if (combine)
            StatesDX9ApplyCombiner(device, unit, stage);
        StatesDX9ApplySamplers(device, unit, stage, caps);
    }
}

} // namespace

// Asks for the record of no device, which empties it. After a reset the device pointer is the
// same, so the old entries would otherwise match and hold back states that must be sent again.
void ForgetAppliedStates_DX9() { StatesDX9ShadowOf(nullptr); }

bool Clear_DX9(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool, bool,
               bool, bool)
{
    D3D::Device *device = GetContextDevice_DX9(&context);
    if (device == nullptr)
        return false;
    // Direct3D limits a clear to the current viewport, so a requested viewport has to arrive first
    // or the wrong area would be cleared. The other states wait for a flush.
    if (StatesDX9ViewportSet(context))
        StatesDX9ApplyViewport(*device, context);
    uint32_t flags = 0;
    if (color)
        flags |= D3D::kClearTarget;
    if (depth)
        flags |= D3D::kClearZBuffer;
    if (stencil)
        flags |= D3D::kClearStencil;
    return device->Clear(flags, clearColor.GetA8R8G8B8(), 1.0f, 0) == D3D::kOK;
}

// Without a device or an owner it returns before sending a state, and the stages keep their dirty
// bits for a later flush.
void FlushStates_DX9(GFXDeviceContext &context)
{
    D3D::Device *device = GetContextDevice_DX9(&context);
    GFXDevice const *owner = context.GetDevice();
    if (device == nullptr || owner == nullptr)
        return;
    if (StatesDX9ViewportSet(context))
        StatesDX9ApplyViewport(*device, context);
    device->SetTransform(D3D::kTransformWorld, StatesDX9Matrix(context.GetModelMatrix()));
    device->SetTransform(D3D::kTransformView, StatesDX9Matrix(context.GetViewMatrix()));
    device->SetTransform(D3D::kTransformProjection, StatesDX9Matrix(context.GetProjectionMatrix()));
    // Has to precede the lights: the lighting word is sent here as requested, and
    // StatesDX9ApplyLights may then set the switch differently.
    StatesDX9ApplyWords(*device, context);
    StatesDX9ApplyLights(*device, context);
    // Direct3D has a single texture factor for the whole device, so this one colour serves the
    // constant argument of all stages.
    if ((context.GetDirtyMask2() & kStatesDX9StageConstantBit) != 0)
        StatesDX9Render(*device, D3D::kRSTextureFactor,
                        StatesDX9ARGB(context.GetRequestedState(Ctx::kStateStageConstantColor)));
    StatesDX9ApplyStages(*device, context, owner->GetCaps());
    context.SetStageCount(0);
}

} // namespace Tovarin::EngineCore
