/*
 * Two macro lists name the OpenGL calls, and the code expands them to declare one typed pointer
 * for each call and to look each one up, so slots and lookups cannot drift apart. GLEntryPoints
 * holds those pointers with flags that tell what has been loaded; GLDriverLimits holds what the
 * driver answered through them. The table is filled first, core before extensions, and the limits
 * are read from it at the end of the extension step. Drawing code then calls through the table. A
 * null pointer or a zero limit marks something the driver did not supply.
 */
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

// The OpenGL entry points the engine calls, listed once: the OpenGL 1.1 calls
// every context offers, then the extension calls a driver may lack.
#define VANTILE_GL_CORE_ENTRIES(X)                                                                           \
    X(AlphaFunc, glAlphaFunc)                                                                                \
    X(ArrayElement, glArrayElement)                                                                          \
    X(Begin, glBegin)                                                                                        \
    X(BindTexture, glBindTexture)                                                                            \
    X(BlendFunc, glBlendFunc)                                                                                \
    X(Clear, glClear)                                                                                        \
    X(ClearColor, glClearColor)                                                                              \
    X(ClearDepth, glClearDepth)                                                                              \
    X(ClearStencil, glClearStencil)                                                                          \
    X(Color4f, glColor4f)                                                                                    \
    X(Color4ub, glColor4ub)                                                                                  \
    X(ColorMask, glColorMask)                                                                                \
    X(ColorMaterial, glColorMaterial)                                                                        \
    X(ColorPointer, glColorPointer)                                                                          \
    X(CopyTexSubImage2D, glCopyTexSubImage2D)                                                                \
    X(CopyTexImage2D, glCopyTexImage2D)                                                                      \
    X(CullFace, glCullFace)                                                                                  \
    X(DeleteTextures, glDeleteTextures)                                                                      \
    X(DepthFunc, glDepthFunc)                                                                                \
    X(DepthMask, glDepthMask)                                                                                \
    X(Disable, glDisable)                                                                                    \
    X(DisableClientState, glDisableClientState)                                                              \
    X(DrawArrays, glDrawArrays)                                                                              \
    X(DrawBuffer, glDrawBuffer)                                                                              \
    X(DrawElements, glDrawElements)                                                                          \
    X(Enable, glEnable)                                                                                      \
    X(EnableClientState, glEnableClientState)                                                                \
    X(End, glEnd)                                                                                            \
    X(Finish, glFinish)                                                                                      \
    X(Flush, glFlush)                                                                                        \
    X(Fogf, glFogf)                                                                                          \
    X(Fogfv, glFogfv)                                                                                        \
    X(GenTextures, glGenTextures)                                                                            \
    X(GetBooleanv, glGetBooleanv)                                                                            \
    X(GetError, glGetError)                                                                                  \
    X(GetFloatv, glGetFloatv)                                                                                \
    X(GetIntegerv, glGetIntegerv)                                                                            \
    X(GetTexLevelParameteriv, glGetTexLevelParameteriv)                                                      \
    X(GetTexLevelParameterfv, glGetTexLevelParameterfv)                                                      \
    X(GetString, glGetString)                                                                                \
    X(Hint, glHint)                                                                                          \
    X(IsEnabled, glIsEnabled)                                                                                \
    X(Lightf, glLightf)                                                                                      \
    X(Lightfv, glLightfv)                                                                                    \
    X(LightModelfv, glLightModelfv)                                                                          \
    X(LightModeli, glLightModeli)                                                                            \
    X(LineWidth, glLineWidth)                                                                                \
    X(LoadIdentity, glLoadIdentity)                                                                          \
    X(LoadMatrixf, glLoadMatrixf)                                                                            \
    X(Materialfv, glMaterialfv)                                                                              \
    X(Materiali, glMateriali)                                                                                \
    X(MultMatrixf, glMultMatrixf)                                                                            \
    X(MatrixMode, glMatrixMode)                                                                              \
    X(NormalPointer, glNormalPointer)                                                                        \
    X(Ortho, glOrtho)                                                                                        \
    X(PixelStorei, glPixelStorei)                                                                            \
    X(PointSize, glPointSize)                                                                                \
    X(PolygonMode, glPolygonMode)                                                                            \
    X(PolygonOffset, glPolygonOffset)                                                                        \
    X(PopAttrib, glPopAttrib)                                                                                \
    X(PopMatrix, glPopMatrix)                                                                                \
    X(PushAttrib, glPushAttrib)                                                                              \
    X(PushMatrix, glPushMatrix)                                                                              \
    X(ReadBuffer, glReadBuffer)                                                                              \
    X(ReadPixels, glReadPixels)                                                                              \
    X(StencilFunc, glStencilFunc)                                                                            \
    X(StencilMask, glStencilMask)                                                                            \
    X(StencilOp, glStencilOp)                                                                                \
    X(ShadeModel, glShadeModel)                                                                              \
    X(TexCoordPointer, glTexCoordPointer)                                                                    \
    X(TexEnvf, glTexEnvf)                                                                                    \
    X(TexEnvfv, glTexEnvfv)                                                                                  \
    X(TexEnvi, glTexEnvi)                                                                                    \
    X(TexEnviv, glTexEnviv)                                                                                  \
    X(TexGenfv, glTexGenfv)                                                                                  \
    X(TexGeni, glTexGeni)                                                                                    \
    X(TexImage2D, glTexImage2D)                                                                              \
    X(TexParameterfv, glTexParameterfv)                                                                      \
    X(TexParameteri, glTexParameteri)                                                                        \
    X(TexSubImage2D, glTexSubImage2D)                                                                        \
    X(Vertex3f, glVertex3f)                                                                                  \
    X(VertexPointer, glVertexPointer)                                                                        \
    X(Viewport, glViewport)                                                                                  \
    X(Scissor, glScissor)

// Each entry gives the slot name, the exported name and the pointer type. The exported name is
// turned into text for the lookup, so a misspelling compiles and shows up only as a null slot. The
// type is spelled out because glext.h declares prototypes only on request, while its PFN types are
// always there. For a new call to work on the software renderer as well, its name must also be in
// kGLEntrySoftwareExtensions, or LoadGLExtensionEntryPoints(false) leaves it null.
#define VANTILE_GL_EXTENSION_ENTRIES(X)                                                                      \
    X(ActiveTextureARB, glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC)                                       \
    X(BindBufferARB, glBindBufferARB, PFNGLBINDBUFFERARBPROC)                                                \
    X(BindFramebufferEXT, glBindFramebufferEXT, PFNGLBINDFRAMEBUFFEREXTPROC)                                 \
    X(BindProgramARB, glBindProgramARB, PFNGLBINDPROGRAMARBPROC)                                             \
    X(BindRenderbufferEXT, glBindRenderbufferEXT, PFNGLBINDRENDERBUFFEREXTPROC)                              \
    X(BufferDataARB, glBufferDataARB, PFNGLBUFFERDATAARBPROC)                                                \
    X(BufferSubDataARB, glBufferSubDataARB, PFNGLBUFFERSUBDATAARBPROC)                                       \
    X(CheckFramebufferStatusEXT, glCheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)            \
    X(ClientActiveTextureARB, glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC)                     \
    X(CompressedTexImage2DARB, glCompressedTexImage2DARB, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC)                  \
    X(DeleteBuffersARB, glDeleteBuffersARB, PFNGLDELETEBUFFERSARBPROC)                                       \
    X(DeleteFramebuffersEXT, glDeleteFramebuffersEXT, PFNGLDELETEFRAMEBUFFERSEXTPROC)                        \
    X(DeleteProgramsARB, glDeleteProgramsARB, PFNGLDELETEPROGRAMSARBPROC)                                    \
    X(DeleteRenderbuffersEXT, glDeleteRenderbuffersEXT, PFNGLDELETERENDERBUFFERSEXTPROC)                     \
    X(DisableVertexAttribArrayARB, glDisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC)      \
    X(DrawRangeElementsEXT, glDrawRangeElementsEXT, PFNGLDRAWRANGEELEMENTSEXTPROC)                           \
    X(EnableVertexAttribArrayARB, glEnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC)         \
    X(FramebufferTexture2DEXT, glFramebufferTexture2DEXT, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC)                  \
    X(FramebufferRenderbufferEXT, glFramebufferRenderbufferEXT, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)         \
    X(GenBuffersARB, glGenBuffersARB, PFNGLGENBUFFERSARBPROC)                                                \
    X(GenProgramsARB, glGenProgramsARB, PFNGLGENPROGRAMSARBPROC)                                             \
    X(GetBufferSubDataARB, glGetBufferSubDataARB, PFNGLGETBUFFERSUBDATAARBPROC)                              \
    X(GetProgramivARB, glGetProgramivARB, PFNGLGETPROGRAMIVARBPROC)                                          \
    X(GenRenderbuffersEXT, glGenRenderbuffersEXT, PFNGLGENRENDERBUFFERSEXTPROC)                              \
    X(GenFramebuffersEXT, glGenFramebuffersEXT, PFNGLGENFRAMEBUFFERSEXTPROC)                                 \
    X(IsBufferARB, glIsBufferARB, PFNGLISBUFFERARBPROC)                                                      \
    X(MapBufferARB, glMapBufferARB, PFNGLMAPBUFFERARBPROC)                                                   \
    X(UnmapBufferARB, glUnmapBufferARB, PFNGLUNMAPBUFFERARBPROC)                                             \
    X(GetBufferParameterivARB, glGetBufferParameterivARB, PFNGLGETBUFFERPARAMETERIVARBPROC)                  \
    X(ProgramLocalParameter4fvARB, glProgramLocalParameter4fvARB, PFNGLPROGRAMLOCALPARAMETER4FVARBPROC)      \
    X(ProgramStringARB, glProgramStringARB, PFNGLPROGRAMSTRINGARBPROC)                                       \
    X(RenderbufferStorageEXT, glRenderbufferStorageEXT, PFNGLRENDERBUFFERSTORAGEEXTPROC)                     \
    X(VertexAttribPointerARB, glVertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC)                     \
    X(TexBumpParameterivATI, glTexBumpParameterivATI, PFNGLTEXBUMPPARAMETERIVATIPROC)                        \
    X(TexBumpParameterfvATI, glTexBumpParameterfvATI, PFNGLTEXBUMPPARAMETERFVATIPROC)                        \
    X(GetTexBumpParameterivATI, glGetTexBumpParameterivATI, PFNGLGETTEXBUMPPARAMETERIVATIPROC)               \
    X(GetTexBumpParameterfvATI, glGetTexBumpParameterfvATI, PFNGLGETTEXBUMPPARAMETERFVATIPROC)               \
    X(GenQueriesARB, glGenQueriesARB, PFNGLGENQUERIESARBPROC)                                                \
    X(DeleteQueriesARB, glDeleteQueriesARB, PFNGLDELETEQUERIESARBPROC)                                       \
    X(IsQueryARB, glIsQueryARB, PFNGLISQUERYARBPROC)                                                         \
    X(BeginQueryARB, glBeginQueryARB, PFNGLBEGINQUERYARBPROC)                                                \
    X(EndQueryARB, glEndQueryARB, PFNGLENDQUERYARBPROC)                                                      \
    X(GetQueryivARB, glGetQueryivARB, PFNGLGETQUERYIVARBPROC)                                                \
    X(GetQueryObjectivARB, glGetQueryObjectivARB, PFNGLGETQUERYOBJECTIVARBPROC)                              \
    X(GetQueryObjectuivARB, glGetQueryObjectuivARB, PFNGLGETQUERYOBJECTUIVARBPROC)                           \
    X(ProgramEnvParameters4fvEXT, glProgramEnvParameters4fvEXT, PFNGLPROGRAMENVPARAMETERS4FVEXTPROC)         \
    X(ProgramLocalParameters4fvEXT, glProgramLocalParameters4fvEXT, PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC)   \
    X(BlendFuncSeparateEXT, glBlendFuncSeparateEXT, PFNGLBLENDFUNCSEPARATEEXTPROC)                           \
    X(DrawBuffersARB, glDrawBuffersARB, PFNGLDRAWBUFFERSARBPROC)                                             \
    X(TexImage3DEXT, glTexImage3DEXT, PFNGLTEXIMAGE3DEXTPROC)                                                \
    X(FenceSync, glFenceSync, PFNGLFENCESYNCPROC)                                                            \
    X(IsSync, glIsSync, PFNGLISSYNCPROC)                                                                     \
    X(DeleteSync, glDeleteSync, PFNGLDELETESYNCPROC)                                                         \
    X(ClientWaitSync, glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                             \
    X(WaitSync, glWaitSync, PFNGLWAITSYNCPROC)                                                               \
    X(GetInteger64v, glGetInteger64v, PFNGLGETINTEGER64VPROC)                                                \
    X(GetSynciv, glGetSynciv, PFNGLGETSYNCIVPROC)

namespace Tovarin::Platform {

// The engine's OpenGL entry points. They are filled once per process from
// the hardware path (the system's OpenGL through SDL, GLX or EGL) or from the
// software renderer (OSMesa), so that the same drawing code runs on either;
// the engine never calls OpenGL by its import names. Beside them are the
// driver's strings and limits, read once a context is current. The numeric
// values are the ones the OpenGL registry fixes.
struct GLEntryPoints
{
    using Enum = GLenum;
    using Int = GLint;
    using UInt = GLuint;
    using SizeI = GLsizei;

    // ARB_vertex_program / ARB_fragment_program.
    static constexpr Enum kVertexProgram = 0x8620;
    // Vertex and fragment programs are separate targets, each with its own binding and its own
    // limits, so every program call has to name the right one.
    static constexpr Enum kFragmentProgram = 0x8804;
    // The format argument of ProgramStringARB. The text goes with an explicit length, so it needs
    // no terminator.
    static constexpr Enum kProgramFormatAscii = 0x8875;
    // Read with GetIntegerv after ProgramStringARB. It is -1 when the program loaded, otherwise
    // the byte offset of the error in the source. Offset 0 is a real error position, so test
    // against -1 and not against 0.
    static constexpr Enum kProgramErrorPosition = 0x864B;
    // Read with GetString, not GetProgramivARB. A program that loaded may still leave warnings
    // here, so the position, not this text, tells success from failure.
    static constexpr Enum kProgramErrorString = 0x8874;
    // This and the usage names below go to GetProgramivARB and describe the program bound to the
    // given target, so the program has to be bound first.
    static constexpr Enum kProgramLength = 0x8627;
    // What the bound program uses, as opposed to the most it may use, which
    // GLDriverLimits::Program holds. A program using 40 instructions under a limit of 128 gives 40
    // here and 128 there.
    static constexpr Enum kProgramInstructions = 0x88A0;
    // Temporaries the bound program uses, to be set against iTemporaries.
    static constexpr Enum kProgramTemporaries = 0x88A4;
    // Counts the parameter bindings of the bound program, constants in its text included, so it
    // can exceed the number of parameters the caller sets.
    static constexpr Enum kProgramParameters = 0x88A8;
    // Attributes the bound program reads, to be set against iAttributes.
    static constexpr Enum kProgramAttribs = 0x88AC;
    // Address registers serve relative addressing of parameters in vertex programs.
    static constexpr Enum kProgramAddressRegisters = 0x88B0;
    // The arithmetic share of a fragment program's instructions. This and the next two names
    // belong to the fragment target; with the vertex target they raise an error and write nothing.
    static constexpr Enum kProgramAluInstructions = 0x8805;
    // The texture share of the instructions, limited separately from the arithmetic share, so a
    // program can fit one limit and break the other.
    static constexpr Enum kProgramTexInstructions = 0x8806;
    // Counts steps in a chain of dependent reads. Texture reads that use only interpolated
    // coordinates make one step; a read whose coordinates were computed from an earlier read
    // begins a second.
    static constexpr Enum kProgramTexIndirections = 0x8807;
    // Nonzero when the bound program fits the native limits. A program can load without error and
    // still give 0 here, in which case the driver may run it far more slowly.
    static constexpr Enum kProgramUnderNativeLimits = 0x88B6;
    // A limit of the target, not a use of the bound program: the indices passed to
    // ProgramLocalParameter4fvARB must stay below it.
    static constexpr Enum kMaxProgramLocalParameters = 0x88B4;
    // For GetString, which returns the names in one string separated by spaces. A search must
    // match whole names, since one extension name can be the beginning of a longer one.
    static constexpr Enum kExtensions = 0x1F03;
    // For GetString; GLDriverLimits keeps a shortened copy of the answer in aRenderer.
    static constexpr Enum kRenderer = 0x1F01;

// Takes the pointer type from the declaration in gl.h, which is why the core list needs no type
// column. X(Clear, glClear) becomes decltype(&::glClear) Clear = nullptr. The operand of decltype
// is not evaluated, so this creates no link-time reference to glClear.
#define VANTILE_GL_CORE_SLOT(field, name) decltype(&::name) field = nullptr;
// X(IsSync, glIsSync, PFNGLISSYNCPROC) becomes PFNGLISSYNCPROC IsSync = nullptr. The exported name
// is not used in this expansion.
#define VANTILE_GL_EXTENSION_SLOT(field, name, type) type field = nullptr;
    // The null initialisers matter: Forget assigns a fresh table and relies on them to clear every
    // slot.
    VANTILE_GL_CORE_ENTRIES(VANTILE_GL_CORE_SLOT)
    VANTILE_GL_EXTENSION_ENTRIES(VANTILE_GL_EXTENSION_SLOT)
#undef VANTILE_GL_CORE_SLOT
#undef VANTILE_GL_EXTENSION_SLOT

    // Window-system services: the extension names the window system offers
    // (pixel formats, multisampling, swap control through SDL on the
    // hardware path; none on the software renderer) and the swap interval.
    char const *(*GetWindowSystemExtensions)() = nullptr;
    // Null on the software path, so test it before calling. On the hardware path it is SDL's
    // function, which returns 0 on success and acts on the context current at the time of the
    // call. An interval of 0 swaps at once and 1 waits for the vertical retrace.
    int (*SetSwapInterval)(int interval) = nullptr;

    // True when every program entry point was found.
    bool HasPrograms() const
    {
        // GetIntegerv and GetString are core calls, but they are needed to read the error position
        // and error text after loading a program. The other five create, bind, load, query and
        // delete programs. The parameter and vertex attribute calls are not tested here, so true
        // tells nothing about those slots.
        return GetIntegerv != nullptr && GetString != nullptr && GenProgramsARB != nullptr &&
               BindProgramARB != nullptr && ProgramStringARB != nullptr && GetProgramivARB != nullptr &&
               DeleteProgramsARB != nullptr;
    }

    // Looks every entry point up on the hardware path (the context current
    // on this thread); a missing one stays null. False when the program entry
    // points are not all there.
    bool Load();
    // Fills the OpenGL 1.1 entry points from the hardware path or the
    // software renderer. Later calls return at once until Forget.
    bool LoadGLEntryPoints(bool hardware);
    // Fills the extension entry points from the same path (the software
    // renderer offers a fixed subset), then the strings and limits, which
    // needs a current context. Later calls return at once until Forget.
    bool LoadGLExtensionEntryPoints(bool hardware);
    // Forgets every entry point (the context they came from is gone).
    void Forget() { *this = GLEntryPoints(); }

    // Guards LoadGLEntryPoints only. It is set even when some names were not found, so it does not
    // replace a null test on a slot. As a member of the table, it returns to false with Forget.
    bool bCoreLoaded = false;
    // Separate from the core flag because the extension step also reads the limits and so needs a
    // current context, while filling the core pointers can come earlier.
    bool bExtensionsLoaded = false;
    // Means something only once bCoreLoaded is set: an empty table and a table filled from the
    // software renderer both hold false.
    bool bHardware = false;

    // The table of the engine's OpenGL contexts.
    static GLEntryPoints &Get();
};

// The driver's strings and limits, read through the table once a context is
// current. Names longer than their room are cut; the extension list is kept
// whole, since current drivers list many kilobytes of them.
struct GLDriverLimits
{
    // Includes the terminating zero, so 63 characters of a name are kept.
    static constexpr uint32_t kNameSize = 64;

    // Always terminated, and empty when the driver gave no string. A comparison with a full driver
    // name has to allow for the cut in this and the next two fields.
    char aVendor[kNameSize] = {};
    char aRenderer[kNameSize] = {};
    char aVersion[kNameSize] = {};
    // A copy, so it stays readable after the context and the driver's own string are gone. It is
    // empty before the first Read and when the driver returns null for the list.
    std::string sExtensions;

    // Depths of the framebuffer current when Read ran; a framebuffer object bound later may have
    // others. In these and the integer limits below, 0 stands both for an answer of zero and for a
    // name the driver rejected.
    int32_t iRedBits = 0, iGreenBits = 0, iBlueBits = 0, iAlphaBits = 0, iDepthBits = 0, iStencilBits = 0;
    // How many buffers one DrawBuffersARB call may name. The limit is asked for even if that slot
    // is null, so test the slot as well.
    int32_t iMaxDrawBuffers = 0;
    // Units of the fixed-function pipeline. Fragment programs are bound by iMaxTextureCoords and
    // iMaxTextureImageUnits instead, and the three can differ: a driver may answer 4, 8 and 16.
    int32_t iMaxTextureUnits = 0;
    // Longest edge of a 2D texture in texels. It is a bound for the edge only; a texture within it
    // can still fail to fit in memory.
    int32_t iMaxTextureSize = 0;
    // Lights are numbered from GL_LIGHT0, so with 8 lights the last one is GL_LIGHT0 + 7.
    int32_t iMaxLights = 0;
    // This and the index count below are the sizes up to which the driver recommends a single
    // DrawRangeElementsEXT call. Larger batches are legal but may run more slowly, so neither is a
    // hard limit.
    int32_t iMaxElementsVertices = 0;
    int32_t iMaxElementsIndices = 0;
    // Longest edge of a 3D texture, usually well below the 2D limit. It applies to width, height
    // and depth alike.
    int32_t iMax3DTextureSize = 0;
    // Edge of one cube face; the faces are square, so one number covers both directions.
    int32_t iMaxCubeMapSize = 0;
    // Rectangle textures have a limit of their own, which need not equal iMaxTextureSize.
    int32_t iMaxRectangleTextureSize = 0;
    // OpenGL holds this as a float and converts it for the integer query, so 16.0 arrives as 16.
    // The smallest valid setting is 1, so 0 means that the driver has no anisotropic filtering to
    // set.
    int32_t iMaxAnisotropy = 0;
    // Sets of texture coordinates that can be interpolated, and so the bound for coordinate inputs
    // of a fragment program.
    int32_t iMaxTextureCoords = 0;
    // Textures a fragment program can sample from. It may exceed the number of coordinate sets,
    // because several images can be read with the same coordinates.
    int32_t iMaxTextureImageUnits = 0;
    // The upper end of the point size range, converted to an integer: a largest size of 63.375 is
    // stored as 63.
    int32_t iMaxPointSize = 0;
    // Largest absolute bias that takes effect on the level of detail, so it bounds negative values
    // as well. It stays 0 if the driver rejects the name.
    float fMaxLodBias = 0.0f;
    // Element 0 is the narrowest width and element 1 the widest. Unlike the point size, both ends
    // are kept and are not rounded.
    float aLineWidthRange[2] = {};

    // Plain and native limits of one program kind.
    struct Program
    {
        // A program above a plain limit fails to load; one above only a native limit loads but may
        // not run in hardware. With a plain limit of 1024 and a native one of 256, a program of
        // 300 instructions is accepted and kProgramUnderNativeLimits then gives 0.
        int32_t iInstructions = 0, iNativeInstructions = 0;
        // The texture, indirection and arithmetic limits exist for fragment programs. Read asks
        // for them on both targets, so in oVertex they stay 0, which there means not applicable
        // and not a limit of zero.
        int32_t iTexInstructions = 0, iNativeTexInstructions = 0;
        // Often the tightest limit of older hardware: a program can be short and still fail
        // because its texture reads depend on one another.
        int32_t iTexIndirections = 0, iNativeTexIndirections = 0;
        int32_t iAluInstructions = 0, iNativeAluInstructions = 0;
        // Counted after the driver has compiled the program for the native figure, so native use
        // may differ from the number of temporaries declared in the text.
        int32_t iTemporaries = 0, iNativeTemporaries = 0;
        // Covers local parameters, environment parameters and constants bound by one program
        // together, so it can be reached before either of the two limits at the end of this
        // struct.
        int32_t iParameters = 0, iNativeParameters = 0;
        int32_t iAddressRegisters = 0, iNativeAddressRegisters = 0;
        int32_t iAttributes = 0, iNativeAttributes = 0;
        // Local parameters belong to one program object; environment parameters are shared by all
        // programs of the same target, so changing one affects every program that reads it.
        // Neither has a native counterpart.
        int32_t iLocalParameters = 0, iEnvParameters = 0;
    };
    // Both blocks stay zero when GetProgramivARB is missing. Test HasPrograms before reading a
    // zero here as a limit.
    Program oVertex;
    Program oFragment;
    // Width of the counter behind GL_SAMPLES_PASSED_ARB. With 0 bits the driver may offer the
    // query calls and still count nothing, so this has to be tested along with the query slots.
    int32_t iQueryCounterBits = 0;

    // Reads everything through the table (a context must be current).
    void Read(GLEntryPoints const &gl);

    // Shared by the whole process and overwritten by each Read. GLEntryPoints::Forget does not
    // clear it, so after a context is gone the old values remain until the next load.
    static GLDriverLimits &Get();
};

} // namespace Tovarin::Platform
