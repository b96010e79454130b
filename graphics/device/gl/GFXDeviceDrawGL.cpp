/*
 * Issues OpenGL draws for a rendering context. The three draw entry functions pass a callback to
 * DrawGLRun, which binds the programs and sends changed constants, points the arrays at the
 * streams, runs the callback once or once per instance, and takes the arrays down again. Programs
 * stay bound between draws, and a static record per program kind says what GL holds; code that
 * changes the binding by another route must call ForgetBoundPrograms_GL. DrawPrimitives picks a
 * back end, and its OpenGL branch flushes the context's states before submitting.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceSubmit.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <iterator>

namespace Tovarin::EngineCore {

using Platform::GLEntryPoints;

namespace {

using DrawCtx = GFXDeviceContext;

constexpr uint32_t kDrawGLMaxUnits = 8;
// ARB_vertex_program lets generic attributes overlap the fixed arrays, with position at 0, normal
// at 2, colour at 3 and texture coordinates from 8. Indices 1, 5 and 6 stay clear of those, and
// vertex programs must read the same numbers.
constexpr GLuint kDrawGLSkinWeightsAttribute = 1;
constexpr GLuint kDrawGLSkinIndicesAttribute = 5;
constexpr GLuint kDrawGLTangentAttribute = 6;

// What the current GL context has bound and enabled for each program kind
// (vertex, fragment), and the local parameters last sent to that program.
// Programs stay bound from one draw to the next: binding a program again, or
// sending it the parameters it already holds, makes Mesa copy its whole
// constant buffer again at the next draw. The record is unknown after a
// context switch, a compile and at the end of a scene, so the next draw
// then binds (or unbinds) whatever it needs.
struct DrawGLProgramSlot
{
    // Differs from 0, which means no program, so that after the record is forgotten even a request
    // for no program reaches GL.
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    uint32_t iName = kUnknown;
    bool aKnown[DrawCtx::kProgramConstantCount] = {};
    float aValues[DrawCtx::kProgramConstantCount][4] = {};

    void ForgetParameters() { std::fill(std::begin(aKnown), std::end(aKnown), false); }
    // Compares exactly: a constant holding a NaN does not match and is sent again, while -0.0
    // matches 0.0.
    bool Holds(uint32_t i, float const *values) const
    {
        return aKnown[i] && std::equal(values, values + 4, aValues[i]);
    }
    void Remember(uint32_t i, float const *values)
    {
        std::copy(values, values + 4, aValues[i]);
        aKnown[i] = true;
    }
};

DrawGLProgramSlot &DrawGLProgramSlotOf(bool fragment)
{
    static DrawGLProgramSlot slots[2];
    return slots[fragment ? 1 : 0];
}

// Makes the program kind use the given GL name (0: none, the kind disabled).
void DrawGLUseProgram(GLEntryPoints const &gl, GLenum target, uint32_t name, bool fragment)
{
    DrawGLProgramSlot &slot = DrawGLProgramSlotOf(fragment);
    if (slot.iName == name)
        return;
    if (name == 0) {
        gl.BindProgramARB(target, 0);
        gl.Disable(target);
    } else {
        gl.Enable(target);
        gl.BindProgramARB(target, name);
    }
    slot.iName = name;
    // The record follows one program per kind. Going from A to B and back to A starts from unknown
    // and sends A's constants again, although GL kept them with the program.
    slot.ForgetParameters();
}

// Binds and enables one program kind and uploads the constants written
// since the last draw that the program does not already hold. Without a
// program the kind is switched off.
void DrawGLBindProgram(GLEntryPoints const &gl, DrawCtx &context, GLenum target, GFXHandle handle,
                       bool fragment)
{
    uint32_t const name = GFXDevice::GetProgramName_GL(handle);
    DrawGLUseProgram(gl, target, name, fragment);
    // Constants written while no program is bound stay marked, since the calls that forget them
    // come at the end.
    if (name == 0)
        return;
    DrawGLProgramSlot &slot = DrawGLProgramSlotOf(fragment);
    uint32_t const first = fragment ? context.GetFragmentConstantLowest() : context.GetVertexConstantLowest();
    // The upper bound is one past the last constant and is cut to the table size: bounds of 3 and
    // 6 mean constants 3, 4 and 5.
    uint32_t const end = std::min<uint32_t>(fragment ? context.GetFragmentConstantHighest()
                                                     : context.GetVertexConstantHighest(),
                                            DrawCtx::kProgramConstantCount);
    auto constant = [&](uint32_t i) {
        return fragment ? context.GetFragmentProgramConstant(i).aValues
                        : context.GetVertexProgramConstant(i).aValues;
    };
    if (first < end) {
        BitField256 const &mask =
            fragment ? context.GetFragmentConstantMask() : context.GetVertexConstantMask();
        if (gl.ProgramLocalParameters4fvEXT != nullptr) {
            // One call covers the whole range, so a single differing constant resends it all,
            // including unwritten ones in between; the mask is not needed here.
            bool held = true;
            for (uint32_t i = first; i < end && held; ++i)
                held = slot.Holds(i, constant(i));
            if (!held) {
                // Reads (end - first) * 4 floats from the first constant on, so the context's
                // constants must lie side by side in memory.
                gl.ProgramLocalParameters4fvEXT(target, first, GLsizei(end - first), constant(first));
                for (uint32_t i = first; i < end; ++i)
                    slot.Remember(i, constant(i));
            }
        } else if (gl.ProgramLocalParameter4fvARB != nullptr) {
            // One call per constant can skip gaps: in a range of 3 to 5 with 4 unwritten, just 3
            // and 5 are considered.
            for (uint32_t i = first; i < end; ++i)
                if (mask.Get(i) && !slot.Holds(i, constant(i))) {
                    gl.ProgramLocalParameter4fvARB(target, i, constant(i));
                    slot.Remember(i, constant(i));
                }
        }
    }
    if (fragment)
        context.ForgetWrittenFragmentConstants();
    else
        context.ForgetWrittenVertexConstants();
}

// The texture coordinate slot a unit reads, or none (-1): unit 0 takes the
// light-map coordinates when they are bound, the unit after them set 1
// (set 0 without it), every other unit set 0.
int DrawGLUnitSlot(DrawCtx const &context, uint32_t unit)
{
    bool const lightMap = context.IsStreamEnabled(DrawCtx::kStreamLightMap);
    // With a light map and both sets, units 0, 1 and 2 read the light map, set 0 and set 1;
    // without the light map, units 0 and 1 read set 0 and set 1.
    int slot = DrawCtx::kStreamTexCoord0;
    if (unit == 0 && lightMap)
        slot = DrawCtx::kStreamLightMap;
    else if (unit == (lightMap ? 2u : 1u) && context.IsStreamEnabled(DrawCtx::kStreamTexCoord1))
        slot = DrawCtx::kStreamTexCoord1;
    return context.IsStreamEnabled(uint32_t(slot)) ? slot : -1;
}

// Calls `apply` for every texture unit with coordinates, with the slot it
// reads; the units stop at the first stage without a texture.
template <class Apply>
void DrawGLForEachCoordinateUnit(GLEntryPoints const &gl, DrawCtx const &context, GFXDeviceCaps const &caps,
                                 Apply apply)
{
    if (!caps.multitexture || gl.ClientActiveTextureARB == nullptr) {
        if (context.IsStreamEnabled(DrawCtx::kStreamTexCoord0))
            apply(DrawCtx::kStreamTexCoord0);
        return;
    }
    uint32_t const gpu = GetContextGPU_GL(context);
    uint32_t const units = std::min<uint32_t>(caps.maxTextureUnits, kDrawGLMaxUnits);
    for (uint32_t unit = 0; unit < units; ++unit) {
        if (GetStageTextureName_GL(context.GetStage(unit), gpu) == 0)
            break;
        int const slot = DrawGLUnitSlot(context, unit);
        if (slot < 0)
            continue;
        gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        apply(uint32_t(slot));
    }
    // The selected unit is GL state that outlives this walk, so it goes back to 0 for later array
    // calls that do not select one.
    gl.ClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// Where a slot's data starts for the array calls: an offset into its bound
// hardware buffer, or an address in system memory.
void const *DrawGLBindSlot(GLEntryPoints const &gl, DrawCtx const &context, uint32_t slot)
{
    DrawCtx::Stream const &stream = context.GetStream(slot);
    uintptr_t offset = stream.iOffset;
    // The base offset applies to the main vertex source, so streams from elsewhere keep their own
    // offset alone. With a base of 640 and a stream offset of 12 the data starts at 652.
    if (slot == DrawCtx::kStreamPosition || context.IsStreamFromMainSource(slot))
        offset += context.GetStreamBaseOffset();
    // Has to precede the array call, which captures the buffer bound at that moment. It runs for
    // system-memory streams too, because GL takes an address as an offset while a buffer is bound.
    if (gl.BindBufferARB != nullptr)
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, GetHandleName_GL(stream.hBuffer, GetContextGPU_GL(context)));
    if (stream.hBuffer != 0)
        return reinterpret_cast<void const *>(offset);
    return static_cast<unsigned char const *>(stream.pPointer) + offset;
}

// Enables arrays for the streams that are on. DrawGLTearDownArrays derives the same set from the
// context again, so streams and stages must not change between the two, or an array would stay
// enabled for the next draw.
void DrawGLSetupArrays(GLEntryPoints const &gl, DrawCtx const &context, GFXDeviceCaps const &caps)
{
    struct Attribute
    {
        uint32_t iSlot;
        GLuint iIndex;
        GLint iSize;
        GLenum eType;
        GLboolean bNormalized;
    };
    // Weights are normalised bytes, so 255 arrives as 1.0; skin indices are not, so byte 3 arrives
    // as 3.0 and can serve as an index.
    static constexpr Attribute kAttributes[] = {
        {DrawCtx::kStreamSkinWeights, kDrawGLSkinWeightsAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {DrawCtx::kStreamTangent, kDrawGLTangentAttribute, 4, GL_FLOAT, GL_FALSE},
        {DrawCtx::kStreamSkinIndices, kDrawGLSkinIndicesAttribute, 4, GL_UNSIGNED_BYTE, GL_FALSE}};
    if (gl.VertexAttribPointerARB != nullptr && gl.EnableVertexAttribArrayARB != nullptr)
        for (Attribute const &a : kAttributes)
            if (context.IsStreamEnabled(a.iSlot)) {
                void const *p = DrawGLBindSlot(gl, context, a.iSlot);
                gl.VertexAttribPointerARB(a.iIndex, a.iSize, a.eType, a.bNormalized,
                                          GLsizei(context.GetStream(a.iSlot).iStride), p);
                gl.EnableVertexAttribArrayARB(a.iIndex);
            }
    if (context.IsStreamEnabled(DrawCtx::kStreamNormal)) {
        void const *p = DrawGLBindSlot(gl, context, DrawCtx::kStreamNormal);
        gl.NormalPointer(GL_FLOAT, GLsizei(context.GetStream(DrawCtx::kStreamNormal).iStride), p);
        gl.EnableClientState(GL_NORMAL_ARRAY);
    }
    if (context.IsStreamEnabled(DrawCtx::kStreamColor)) {
        void const *p = DrawGLBindSlot(gl, context, DrawCtx::kStreamColor);
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(context.GetStream(DrawCtx::kStreamColor).iStride), p);
        gl.EnableClientState(GL_COLOR_ARRAY);
    }
    if (context.IsStreamEnabled(DrawCtx::kStreamPosition)) {
        void const *p = DrawGLBindSlot(gl, context, DrawCtx::kStreamPosition);
        gl.VertexPointer(3, GL_FLOAT, GLsizei(context.GetStream(DrawCtx::kStreamPosition).iStride), p);
        gl.EnableClientState(GL_VERTEX_ARRAY);
    }
    DrawGLForEachCoordinateUnit(gl, context, caps, [&](uint32_t slot) {
        void const *p = DrawGLBindSlot(gl, context, slot);
        gl.TexCoordPointer(2, GL_FLOAT, GLsizei(context.GetStream(slot).iStride), p);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    });
}

void DrawGLTearDownArrays(GLEntryPoints const &gl, DrawCtx const &context, GFXDeviceCaps const &caps)
{
    if (gl.DisableVertexAttribArrayARB != nullptr) {
        if (context.IsStreamEnabled(DrawCtx::kStreamSkinWeights))
            gl.DisableVertexAttribArrayARB(kDrawGLSkinWeightsAttribute);
        if (context.IsStreamEnabled(DrawCtx::kStreamTangent))
            gl.DisableVertexAttribArrayARB(kDrawGLTangentAttribute);
        if (context.IsStreamEnabled(DrawCtx::kStreamSkinIndices))
            gl.DisableVertexAttribArrayARB(kDrawGLSkinIndicesAttribute);
    }
    if (context.IsStreamEnabled(DrawCtx::kStreamNormal))
        gl.DisableClientState(GL_NORMAL_ARRAY);
    if (context.IsStreamEnabled(DrawCtx::kStreamColor))
        gl.DisableClientState(GL_COLOR_ARRAY);
    if (context.IsStreamEnabled(DrawCtx::kStreamPosition))
        gl.DisableClientState(GL_VERTEX_ARRAY);
    DrawGLForEachCoordinateUnit(gl, context, caps,
                                [&](uint32_t) { gl.DisableClientState(GL_TEXTURE_COORD_ARRAY); });
    // A buffer left bound would turn later system-memory addresses into offsets.
    if (gl.BindBufferARB != nullptr)
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Runs one draw between the program and array set-up and the arrays'
// tear-down (the programs stay bound for the next draw); nothing is drawn
// without the fixed pipeline and without a program.
template <class Draw> void DrawGLRun(DrawCtx &context, Draw draw)
{
    GFXDevice const *device = context.GetDevice();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (device == nullptr || gl.DrawArrays == nullptr)
        return;
    GFXDeviceCaps const &caps = device->GetCaps();
    GFXHandle const vertexProgram = context.GetBoundVertexProgram();
    GFXHandle const fragmentProgram = context.GetBoundFragmentProgram();
    bool const programs = gl.BindProgramARB != nullptr;
    // Without the fixed pipeline one program of either kind is enough to go on, provided GL can
    // bind programs.
    if (!caps.fixedFunction && (!programs || (vertexProgram == 0 && fragmentProgram == 0)))
        return;
    // A handle of 0 is passed on as well, because that is what switches off a program kind left on
    // by the previous draw.
    if (programs) {
        DrawGLBindProgram(gl, context, GL_VERTEX_PROGRAM_ARB, vertexProgram, false);
        DrawGLBindProgram(gl, context, GL_FRAGMENT_PROGRAM_ARB, fragmentProgram, true);
    }
    DrawGLSetupArrays(gl, context, caps);
    uint32_t const instances = context.GetInstanceCount();
    if (instances == 0) {
        draw(gl);
    } else {
        Matrix44 const *models = context.GetInstanceModels();
        GFXHandle const *queries = context.GetInstanceQueries();
        bool const query = queries != nullptr && gl.BeginQueryARB != nullptr;
        for (uint32_t i = 0; i < instances; ++i) {
            // OpenGL multiplies on the right, so the model matrix is applied before the view. The
            // last instance's matrix stays loaded, and a later draw without instances needs its
            // own loaded first.
            gl.MatrixMode(GL_MODELVIEW);
            gl.LoadMatrixf(context.GetViewMatrix().m);
            gl.MultMatrixf(models[i].m);
            // A query around each instance counts its visible samples apart from the others, so
            // the array must hold one query name per instance.
            if (query)
                gl.BeginQueryARB(GL_SAMPLES_PASSED_ARB, GLuint(queries[i]));
            draw(gl);
            if (query)
                gl.EndQueryARB(GL_SAMPLES_PASSED_ARB);
        }
    }
    DrawGLTearDownArrays(gl, context, caps);
}

void DrawGLElements(GLEntryPoints const &gl, GFXDeviceCaps const &caps, GLenum mode, uint32_t count,
                    uint8_t indexSize, void const *indices, uint32_t min, uint32_t max)
{
    GLenum const type = indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // The range is a hint for the driver; the plain call draws the same. A maximum of 0xFFFFFFFF
    // rules the hint out, and max >= min is tested before the subtraction because unsigned numbers
    // wrap: 5 - 8 would be 4294967293.
    bool const ranged = indexSize == 2 && caps.drawRangeElements && gl.DrawRangeElementsEXT != nullptr &&
                        count <= caps.maxElementsIndices && max != 0xFFFFFFFFu && max >= min &&
                        max - min <= caps.maxElementsVertices;
    if (ranged)
        gl.DrawRangeElementsEXT(mode, min, max, GLsizei(count), type, indices);
    else
        gl.DrawElements(mode, GLsizei(count), type, indices);
}

} // namespace

// Changes the record alone and makes no GL call; the next use of each kind then issues its bind or
// unbind whatever the name.
void ForgetBoundPrograms_GL()
{
    for (bool fragment : {false, true}) {
        DrawGLProgramSlot &slot = DrawGLProgramSlotOf(fragment);
        slot.iName = DrawGLProgramSlot::kUnknown;
        slot.ForgetParameters();
    }
}

// Unlike forgetting, this leaves the record known with name 0, so a following draw without
// programs makes no program calls.
void UnbindPrograms_GL()
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.BindProgramARB == nullptr)
        return;
    DrawGLUseProgram(gl, GL_VERTEX_PROGRAM_ARB, 0, false);
    DrawGLUseProgram(gl, GL_FRAGMENT_PROGRAM_ARB, 0, true);
}

// The start value goes to GL unscaled, as a byte offset into the index buffer: 600 with 2-byte
// indices begins at index 300.
void DrawIndexedHardware_GL(GFXDeviceContext &context, uint32_t mode, uint32_t start, uint32_t count,
                            uint8_t indexSize, GFXHandle indexBuffer, uint32_t min, uint32_t max)
{
    DrawGLRun(context, [&](GLEntryPoints const &gl) {
        if (gl.BindBufferARB == nullptr)
            return;
        GFXDeviceCaps const &caps = context.GetDevice()->GetCaps();
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                         GetHandleName_GL(indexBuffer, GetContextGPU_GL(context)));
        DrawGLElements(gl, caps, mode, count, indexSize, reinterpret_cast<void const *>(uintptr_t(start)),
                       min, max);
        // DrawIndexed_GL passes system-memory addresses, which GL would read as offsets if this
        // buffer stayed bound.
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    });
}

void DrawIndexed_GL(GFXDeviceContext &context, uint32_t mode, void const *indices, uint32_t count,
                    uint8_t indexSize, uint32_t min, uint32_t max)
{
    // Leaving before DrawGLRun keeps the written constants marked for the next draw.
    if (indices == nullptr)
        return;
    DrawGLRun(context, [&](GLEntryPoints const &gl) {
        DrawGLElements(gl, context.GetDevice()->GetCaps(), mode, count, indexSize, indices, min, max);
    });
}

void DrawArrays_GL(GFXDeviceContext &context, uint32_t mode, uint32_t first, uint32_t count)
{
    DrawGLRun(context, [&](GLEntryPoints const &gl) { gl.DrawArrays(mode, GLint(first), GLsizei(count)); });
}

void GFXDevice::DrawPrimitives()
{
    // Other kinds submit nothing.
    Driver const kind = eDrawDriver != kDriverNone ? eDrawDriver : eDriver;
    if (kind == kDriverOpenGL)
        DrawPrimitives_GL();
    else if (kind == kDriverDirect3D9)
        DrawPrimitives_DX9();
    else if (kind == kDriverDirect3D11)
        DrawPrimitives_DX11();
}

void GFXDevice::DrawPrimitives_GL()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (pVertexSource == nullptr || context == nullptr)
        return;
    // The flush comes before the type check, so states are sent even when the primitive type is
    // then refused.
    context->FlushStates();
    // Indexed by ePrimitiveType, so the order must follow that enumeration: 0 is a triangle list
    // and 3 a line list. The seven entries make 6 the last accepted value.
    static constexpr GLenum kModes[] = {GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                                        GL_LINE_STRIP, GL_QUADS,          GL_POINTS};
    if (ePrimitiveType >= sizeof(kModes) / sizeof(kModes[0])) {
        Log::Warning(LogCategory::kRendering, "Unsupported Primitive Type");
        return;
    }
    SubmitDeviceSources(*this, *context, kModes[ePrimitiveType], {true, false});
}

} // namespace Tovarin::EngineCore
