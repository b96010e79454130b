/*
 * Fills the table of OpenGL function pointers by name, from SDL or from OSMesa, then reads the
 * driver's strings and limits through that table. Load does all of it for the hardware path and
 * starts afresh each time, while LoadGLEntryPoints followed by LoadGLExtensionEntryPoints does it
 * in two steps for either path and skips a step already done. The core step has to come first,
 * because reading the limits goes through core pointers. The results live in two process-wide
 * objects, and loading any table rewrites the one shared set of limits.
 */
#include "platform/gl/GLEntryPoints.h"

#include <GL/osmesa.h>
#include <SDL2/SDL.h>

#include <cstring>

namespace Tovarin::Platform {

namespace {

// The extension calls the software renderer is trusted with: active
// texture, buffer objects (without mapping), framebuffer and renderbuffer
// objects, assembly programs and their vertex attributes, compressed 2D
// images, ranged drawing and the client active texture.
constexpr char const *kGLEntrySoftwareExtensions[] = {"glActiveTextureARB",
                                                      "glBindBufferARB",
                                                      "glBufferDataARB",
                                                      "glBufferSubDataARB",
                                                      "glDeleteBuffersARB",
                                                      "glGenBuffersARB",
                                                      "glGetBufferSubDataARB",
                                                      "glIsBufferARB",
                                                      "glGetBufferParameterivARB",
                                                      "glBindFramebufferEXT",
                                                      "glBindRenderbufferEXT",
                                                      "glCheckFramebufferStatusEXT",
                                                      "glDeleteFramebuffersEXT",
                                                      "glDeleteRenderbuffersEXT",
                                                      "glFramebufferTexture2DEXT",
                                                      "glFramebufferRenderbufferEXT",
                                                      "glGenRenderbuffersEXT",
                                                      "glGenFramebuffersEXT",
                                                      "glRenderbufferStorageEXT",
                                                      "glBindProgramARB",
                                                      "glDeleteProgramsARB",
                                                      "glDisableVertexAttribArrayARB",
                                                      "glEnableVertexAttribArrayARB",
                                                      "glGenProgramsARB",
                                                      "glGetProgramivARB",
                                                      "glProgramLocalParameter4fvARB",
                                                      "glProgramStringARB",
                                                      "glVertexAttribPointerARB",
                                                      "glCompressedTexImage2DARB",
                                                      "glDrawRangeElementsEXT",
                                                      "glClientActiveTextureARB"};

// A name that the chosen library cannot supply gives null, which the callers store in the slot as
// it is.
void *GLEntryLookUp(bool hardware, char const *name)
{
    if (hardware)
        return SDL_GL_GetProcAddress(name);
    return reinterpret_cast<void *>(OSMesaGetProcAddress(name));
}

// Exact, case-sensitive match by linear search; it runs only while the table is being filled.
bool GLEntryIsSoftwareExtension(char const *name)
{
    for (char const *allowed : kGLEntrySoftwareExtensions)
        if (std::strcmp(allowed, name) == 0)
            return true;
    return false;
}

// F is deduced from the slot, so the untyped address is cast to the slot's own function type.
// Nothing checks that the name belongs to that type; the entry lists have to pair them correctly.
template <class F> void GLEntryFind(F &slot, bool hardware, char const *name)
{
    slot = reinterpret_cast<F>(GLEntryLookUp(hardware, name));
}

// The size must be at least 1, since size - 1 would otherwise wrap round to a huge count.
void GLEntryCopyString(char *to, size_t size, unsigned char const *from)
{
    // strncpy adds no terminator when it cuts, so the zero fill supplies it. With a size of 64, a
    // 70-character name keeps its first 63 characters and byte 63 stays zero. A null source leaves
    // an empty string.
    std::memset(to, 0, size);
    if (from != nullptr)
        std::strncpy(to, reinterpret_cast<char const *>(from), size - 1);
}

// Calls GetProgramivARB without testing it, so the caller must have done so. Read runs this once
// for the vertex target and once for the fragment target.
void GLEntryReadProgram(GLEntryPoints const &gl, GLenum target, GLDriverLimits::Program &p)
{
    struct Item
    {
        GLenum name;
        // A pointer to member lets one loop store each answer in its own field.
        int32_t GLDriverLimits::Program::*field;
    };
    static constexpr Item kItems[] = {
        {GL_MAX_PROGRAM_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iInstructions},
        {GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iNativeInstructions},
        {GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iTexInstructions},
        {GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iNativeTexInstructions},
        {GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB, &GLDriverLimits::Program::iTexIndirections},
        {GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB, &GLDriverLimits::Program::iNativeTexIndirections},
        {GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iAluInstructions},
        {GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB, &GLDriverLimits::Program::iNativeAluInstructions},
        {GL_MAX_PROGRAM_TEMPORARIES_ARB, &GLDriverLimits::Program::iTemporaries},
        {GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB, &GLDriverLimits::Program::iNativeTemporaries},
        {GL_MAX_PROGRAM_PARAMETERS_ARB, &GLDriverLimits::Program::iParameters},
        {GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB, &GLDriverLimits::Program::iNativeParameters},
        {GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB, &GLDriverLimits::Program::iAddressRegisters},
        {GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB, &GLDriverLimits::Program::iNativeAddressRegisters},
        {GL_MAX_PROGRAM_ATTRIBS_ARB, &GLDriverLimits::Program::iAttributes},
        {GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB, &GLDriverLimits::Program::iNativeAttributes},
        {GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &GLDriverLimits::Program::iLocalParameters},
        {GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &GLDriverLimits::Program::iEnvParameters}};
    for (Item const &item : kItems) {
        // A query that the driver rejects writes nothing, so the limit becomes 0 instead of the
        // previous item's value. The error it raises stays queued until Read drains it.
        GLint value = 0;
        gl.GetProgramivARB(target, item.name, &value);
        p.*item.field = value;
    }
}

// A fixed list in WGL spelling, separated by spaces; neither SDL nor the driver is asked whether
// the features are present.
char const *GLEntrySDLWindowSystemExtensions()
{
    return "WGL_ARB_pixel_format WGL_ARB_multisample WGL_EXT_swap_control";
}

} // namespace

bool GLEntryPoints::Load()
{
    // Clears the loaded flags too. Without this the core step below would return at once and keep
    // the pointers of the earlier context.
    Forget();
    LoadGLEntryPoints(true);
#define VANTILE_GL_FIND_HARDWARE(field, name, type) GLEntryFind(field, true, #name);
    // Takes every listed extension name without the software list, as this path is always
    // hardware.
    VANTILE_GL_EXTENSION_ENTRIES(VANTILE_GL_FIND_HARDWARE)
#undef VANTILE_GL_FIND_HARDWARE
    bExtensionsLoaded = true;
    // The limits belong with the entry points: those of another context
    // would be taken for this one's.
    GLDriverLimits::Get().Read(*this);
    // Only the program calls decide the result. Other slots may be null even when this is true, so
    // optional calls need their own test.
    return HasPrograms();
}

bool GLEntryPoints::LoadGLEntryPoints(bool hardware)
{
    // The argument is ignored once the core is loaded: after a call with true, a call with false
    // returns true and leaves the hardware pointers and bHardware in place.
    if (bCoreLoaded)
        return true;
    bHardware = hardware;
#define VANTILE_GL_FIND_CORE(field, name) GLEntryFind(field, hardware, #name);
    VANTILE_GL_CORE_ENTRIES(VANTILE_GL_FIND_CORE)
#undef VANTILE_GL_FIND_CORE
    if (hardware) {
        // On the software path both window-system slots keep the null they had, so their users
        // have to test them.
        GetWindowSystemExtensions = GLEntrySDLWindowSystemExtensions;
        SetSwapInterval = SDL_GL_SetSwapInterval;
    }
    bCoreLoaded = true;
    // True means that the lookup has run, not that every name was found.
    return true;
}

// Uses its own argument, not bHardware, so the caller has to pass the same value as to
// LoadGLEntryPoints or the table would mix two libraries.
bool GLEntryPoints::LoadGLExtensionEntryPoints(bool hardware)
{
    if (bExtensionsLoaded)
        return true;
// On the software path a name outside the allowed list is not even looked up. glMapBufferARB, for
// example, stays null there whether or not OSMesa could supply it.
#define VANTILE_GL_FIND_EXTENSION(field, name, type)                                                         \
    if (hardware || GLEntryIsSoftwareExtension(#name))                                                       \
        GLEntryFind(field, hardware, #name);
    VANTILE_GL_EXTENSION_ENTRIES(VANTILE_GL_FIND_EXTENSION)
#undef VANTILE_GL_FIND_EXTENSION
    bExtensionsLoaded = true;
    // Needs the core pointers. If they are still null, Read leaves the limits empty, and the flag
    // set above stops a later call from reading them again until Forget.
    GLDriverLimits::Get().Read(*this);
    return true;
}

GLEntryPoints &GLEntryPoints::Get()
{
    // Built on the first call, with every pointer null and both loaded flags false.
    static GLEntryPoints table;
    return table;
}

void GLDriverLimits::Read(GLEntryPoints const &gl)
{
    *this = GLDriverLimits();
    // Without these three core calls nothing can be read; the limits stay at the zeros and empty
    // strings assigned just above.
    if (gl.GetString == nullptr || gl.GetIntegerv == nullptr || gl.GetFloatv == nullptr)
        return;
    GLEntryCopyString(aVendor, sizeof(aVendor), gl.GetString(GL_VENDOR));
    GLEntryCopyString(aRenderer, sizeof(aRenderer), gl.GetString(GL_RENDERER));
    GLEntryCopyString(aVersion, sizeof(aVersion), gl.GetString(GL_VERSION));
    unsigned char const *extensions = gl.GetString(GL_EXTENSIONS);
    // A null answer must not reach std::string, whose assignment from a null pointer is undefined.
    sExtensions = extensions != nullptr ? reinterpret_cast<char const *>(extensions) : "";

    struct Item
    {
        GLenum name;
        int32_t GLDriverLimits::*field;
    };
    static constexpr Item kItems[] = {
        {GL_RED_BITS, &GLDriverLimits::iRedBits},
        {GL_GREEN_BITS, &GLDriverLimits::iGreenBits},
        {GL_BLUE_BITS, &GLDriverLimits::iBlueBits},
        {GL_ALPHA_BITS, &GLDriverLimits::iAlphaBits},
        {GL_DEPTH_BITS, &GLDriverLimits::iDepthBits},
        {GL_STENCIL_BITS, &GLDriverLimits::iStencilBits},
        {GL_MAX_DRAW_BUFFERS_ARB, &GLDriverLimits::iMaxDrawBuffers},
        {GL_MAX_TEXTURE_UNITS_ARB, &GLDriverLimits::iMaxTextureUnits},
        {GL_MAX_TEXTURE_SIZE, &GLDriverLimits::iMaxTextureSize},
        {GL_MAX_LIGHTS, &GLDriverLimits::iMaxLights},
        {GL_MAX_ELEMENTS_VERTICES, &GLDriverLimits::iMaxElementsVertices},
        {GL_MAX_ELEMENTS_INDICES, &GLDriverLimits::iMaxElementsIndices},
        {GL_MAX_3D_TEXTURE_SIZE, &GLDriverLimits::iMax3DTextureSize},
        {GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, &GLDriverLimits::iMaxCubeMapSize},
        {GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &GLDriverLimits::iMaxRectangleTextureSize},
        {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &GLDriverLimits::iMaxAnisotropy},
        {GL_MAX_TEXTURE_COORDS_ARB, &GLDriverLimits::iMaxTextureCoords},
        {GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &GLDriverLimits::iMaxTextureImageUnits}};
    // Same scheme as in GLEntryReadProgram: an unknown name leaves 0, so one table serves drivers
    // with and without the extensions behind these limits.
    for (Item const &item : kItems) {
        GLint value = 0;
        gl.GetIntegerv(item.name, &value);
        this->*item.field = value;
    }
    // The query writes two integers, smallest then largest, so it needs room for both although
    // only the second is kept.
    GLint pointSizes[2] = {};
    gl.GetIntegerv(GL_POINT_SIZE_RANGE, pointSizes);
    iMaxPointSize = pointSizes[1];
    // Writes straight into the field; if the driver rejects the name, the 0 from the reset
    // remains.
    gl.GetFloatv(GL_MAX_TEXTURE_LOD_BIAS_EXT, &fMaxLodBias);
    gl.GetFloatv(GL_LINE_WIDTH_RANGE, aLineWidthRange);
    // Tested here because program support is an extension; without it both program blocks keep
    // their zeros.
    if (gl.GetProgramivARB != nullptr) {
        GLEntryReadProgram(gl, GL_VERTEX_PROGRAM_ARB, oVertex);
        GLEntryReadProgram(gl, GL_FRAGMENT_PROGRAM_ARB, oFragment);
    }
    // The software list has no query calls, so the counter bits stay 0 after a software load.
    if (gl.GetQueryivARB != nullptr) {
        GLint bits = 0;
        gl.GetQueryivARB(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &bits);
        iQueryCounterBits = bits;
    }
    // Limits a driver does not know leave an error behind; none of them is
    // a fault of the caller.
    if (gl.GetError != nullptr)
        while (gl.GetError() != GL_NO_ERROR) {
        }
}

GLDriverLimits &GLDriverLimits::Get()
{
    static GLDriverLimits limits;
    return limits;
}

} // namespace Tovarin::Platform
