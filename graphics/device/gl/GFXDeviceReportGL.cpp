/*
 * Fills a GFXDeviceCaps from a GL driver's limits and its version, vendor and extension strings,
 * and logs the outcome. ReportGLDevice runs in one direction: it zeroes the structure, switches
 * features on by vendor and version, lets the extension table switch off those the driver does not
 * list, then derives the numeric limits from the flags that survive. Absent entry points switch
 * further features off along the way. The order matters because limits and dependent features read
 * flags that must be settled first. Results go into the caller's structure, and nothing is kept
 * here between calls.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/gl/GFXDeviceGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr char const *kReportGLRule = "--------------------------------------------";
constexpr uint32_t kReportGLMaxVertexStreams = 16;
// Ceiling for texture units and fragment image units alike: a driver offering 32 is reported as 8,
// one offering 4 stays at 4.
constexpr uint32_t kReportGLMaxUnits = 8;
// Below version 2.0 a native vertex program limit this large is not taken at face value, and
// vertex programs are turned off.
constexpr int32_t kReportGLBogusNativeLimit = 65535;

struct ReportGLVendor
{
    char const *sName;
    int32_t iCode;
};

// Checked in order: the first name found in the vendor string decides.
constexpr ReportGLVendor kReportGLVendorsBefore[] = {
    {"NVIDIA", GFXDeviceCaps::kVendorNVIDIA}, {"ATI", GFXDeviceCaps::kVendorATI},
    {"Intel", GFXDeviceCaps::kVendorIntel},   {"Matrox", GFXDeviceCaps::kVendorMatrox},
    {"Apple", GFXDeviceCaps::kVendorApple},   {"Microsoft", GFXDeviceCaps::kVendorMicrosoft}};
constexpr ReportGLVendor kReportGLVendorsAfter[] = {{"S3", GFXDeviceCaps::kVendorS3},
                                                    {"SiS", GFXDeviceCaps::kVendorSiS},
                                                    {"Imagination", GFXDeviceCaps::kVendorImagination}};

struct ReportGLVersion
{
    char const *sPrefix;
    uint32_t iNumber;
};

constexpr ReportGLVersion kReportGLVersions[] = {
    {"1.1", 11}, {"1.2", 12}, {"1.3", 13}, {"1.4", 14}, {"1.5", 15}, {"2.0", 20}, {"2.1", 21}, {"3.0", 30},
    {"3.1", 31}, {"3.2", 32}, {"3.3", 33}, {"4.0", 40}, {"4.1", 41}, {"4.2", 42}, {"4.3", 43}};
constexpr uint32_t kReportGLLaterVersion = 44;

// One extension check: the feature flags cleared when no alternative is
// offered. Window-system names are asked of the window system.
struct ReportGLExtensionCheck
{
    // Alternatives: finding one is enough. Unused places are null and are skipped.
    char const *aNames[3];
    // Pointers to members let a constant row name flags of whichever caps object is being filled.
    // A row without flags has no effect beyond its log lines.
    uint8_t GFXDeviceCaps::*aFlags[2];
    bool bWindowSystem;
};

using Caps = GFXDeviceCaps;

// A flag can appear in more than one row, and each of them can clear it: dxtTextures survives only
// if both GL_ARB_texture_compression and GL_EXT_texture_compression_s3tc are listed. A driver
// without border clamping also loses mipmaps, since one row holds both flags. A new row should
// name just the flags that cannot work without its extension.
ReportGLExtensionCheck const kReportGLExtensionChecks[] = {
    {{"GL_ARB_multitexture"}, {&Caps::multitexture}, false},
    {{"GL_ARB_texture_env_combine", "GL_EXT_texture_env_combine"}, {&Caps::textureEnvCombine}, false},
    {{"GL_ARB_texture_env_add", "GL_EXT_texture_env_add"}, {&Caps::textureEnvAdd}, false},
    {{"WGL_ARB_pixel_format"}, {}, true},
    {{"GL_EXT_draw_range_elements"}, {&Caps::drawRangeElements}, false},
    {{"GL_EXT_texture_edge_clamp", "GL_SGIS_texture_edge_clamp"}, {&Caps::edgeClamp}, false},
    {{"GL_ARB_texture_border_clamp", "GL_SGIS_texture_border_clamp"},
     {&Caps::borderClamp, &Caps::mipmaps},
     false},
    {{"GL_ARB_texture_mirrored_repeat", "GL_IBM_texture_mirrored_repeat"}, {&Caps::mirroredRepeat}, false},
    {{"GL_ARB_texture_compression"}, {&Caps::dxtTextures}, false},
    {{"GL_EXT_texture_compression_s3tc"}, {&Caps::dxtTextures}, false},
    {{"GL_EXT_bgra"}, {}, false},
    {{"GL_APPLE_packed_pixels", "GL_EXT_packed_pixels"}, {}, false},
    {{"GL_EXT_texture3D"}, {&Caps::volumeTextures}, false},
    {{"GL_ARB_texture_cube_map", "GL_EXT_texture_cube_map"}, {&Caps::cubeTextures}, false},
    {{"GL_ARB_texture_rectangle", "GL_EXT_texture_rectangle", "GL_NV_texture_rectangle"},
     {&Caps::rectangleTextures},
     false},
    {{"GL_EXT_texture_lod_bias"}, {&Caps::mipmapLodBias}, false},
    {{"GL_ARB_pixel_buffer_object", "GL_EXT_pixel_buffer_object"}, {&Caps::pixelBufferObjects}, false},
    {{"GL_ARB_vertex_buffer_object"}, {&Caps::staticVertexBuffers}, false},
    {{"GL_ARB_vertex_program"}, {&Caps::vertexPrograms}, false},
    {{"GL_ARB_fragment_program"}, {&Caps::fragmentPrograms}, false},
    {{"GL_EXT_gpu_program_parameters"}, {}, false},
    {{"GL_ARB_depth_texture"}, {&Caps::depthTextures}, false},
    {{"GL_ARB_shadow"}, {&Caps::shadowCompare}, false},
    {{"GL_ARB_fragment_program_shadow"}, {}, false},
    {{"GL_SGIS_generate_mipmap"}, {&Caps::autoMipmapGeneration}, false},
    {{"GL_EXT_framebuffer_object"}, {&Caps::framebufferObjects}, false},
    {{"GL_EXT_framebuffer_blit"}, {}, false},
    {{"GL_EXT_texture_filter_anisotropic"}, {&Caps::anisotropicFiltering}, false},
    {{"GL_ARB_occlusion_query"}, {&Caps::occlusionQueries}, false},
    {{"GL_ARB_sync"}, {}, false},
    {{"GL_ARB_draw_buffers"}, {&Caps::drawBuffers}, false},
    {{"GL_EXT_blend_func_separate"}, {&Caps::blendFuncSeparate}, false},
    {{"WGL_EXT_swap_control"}, {&Caps::swapControl}, true},
    {{"WGL_ARB_pixel_format"}, {}, true},
    {{"WGL_ARB_multisample"}, {}, true},
    {{"WGL_ARB_pbuffer"}, {}, true},
    {{"WGL_ARB_render_texture"}, {}, true},
    {{"WGL_NV_render_texture_rectangle"}, {}, true},
    {{"WGL_NV_render_depth_texture"}, {}, true},
    {{"WGL_NV_gpu_affinity"}, {}, true},
    {{"GL_ARB_texture_float"}, {}, false},
    {{"GL_ARB_texture_env_crossbar"}, {&Caps::textureEnvCrossbar}, false},
    {{"GL_ATI_envmap_bumpmap"}, {&Caps::envmapBumpmap}, false},
    {{"NVX_gpu_memory_info", "GL_ATI_meminfo", "GL_AMD_performance_monitor"}, {}, false}};

bool ReportGLContains(char const *text, char const *name)
{
    return text != nullptr && name != nullptr && std::strstr(text, name) != nullptr;
}

// Whether the space-separated list names the extension itself: a name
// that only begins another one ("GL_ARB_shadow" in "GL_ARB_shadow_ambient")
// does not count.
bool ReportGLListsExtension(char const *list, char const *name)
{
    // An empty name would match at every position including the terminator, and the search would
    // then go on past the end of the list.
    if (list == nullptr || name == nullptr || *name == '\0')
        return false;
    size_t const length = std::strlen(name);
    // The search resumes after a partial match instead of giving up. For GL_ARB_shadow in the list
    // "GL_ARB_shadow_ambient GL_ARB_shadow", the first hit is at 0, but the character 13 places on
    // is an underscore, so it does not end there. The next hit is at 22, after a space and before
    // the terminator, and the result is true.
    for (char const *at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        // The comparison with list comes first so that at[-1] is not read before the start of the
        // string.
        bool const starts = at == list || at[-1] == ' ';
        bool const ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

int32_t ReportGLVendorCode(char const *vendor, bool softwareContext)
{
    // The match is case-sensitive, which matters for short names: in "Intel Corporation" the
    // lower-case "ati" does not count as ATI, so the search moves on to Intel. A null vendor
    // matches nothing and ends as software or unknown.
    for (ReportGLVendor const &v : kReportGLVendorsBefore)
        if (ReportGLContains(vendor, v.sName))
            return v.iCode;
    // Only contexts the software renderer made get its code: Mesa's own
    // vendor string also names hardware paths (llvmpipe under GLX or EGL).
    if (softwareContext)
        return GFXDeviceCaps::kVendorSoftwareRenderer;
    for (ReportGLVendor const &v : kReportGLVendorsAfter)
        if (ReportGLContains(vendor, v.sName))
            return v.iCode;
    return GFXDeviceCaps::kVendorUnknown;
}

uint32_t ReportGLVersionNumber(char const *version)
{
    // Three characters are compared, so "2.1.2" and "2.1" followed by driver text both give 21.
    // The caller must have ruled out 1.0, which is not in the table and would come out as 44.
    for (ReportGLVersion const &v : kReportGLVersions)
        if (std::strncmp(version, v.sPrefix, 3) == 0)
            return v.iNumber;
    return kReportGLLaterVersion;
}

// A driver value of -1 or 0 becomes 0, where a plain cast would turn -1 into 4294967295.
uint32_t ReportGLPositive(int32_t value) { return value > 0 ? uint32_t(value) : 0; }
// A program must fit both the GL limit and the native one, so the lower counts: 1024 and 256 give
// 256, and 1024 and 0 give 0.
uint32_t ReportGLSmaller(int32_t a, int32_t b) { return ReportGLPositive(std::min(a, b)); }

// Sets flags to 1 and clears none, so features left out of the list keep the value they had.
void ReportGLSetFlags(GFXDeviceCaps &caps, std::initializer_list<uint8_t GFXDeviceCaps::*> flags)
{
    for (uint8_t GFXDeviceCaps::*flag : flags)
        caps.*flag = 1;
}

// Vertex and fragment programs share these entry points, so a single absent one turns both off.
bool ReportGLHasProgramEntries(Platform::GLEntryPoints const &gl)
{
    return gl.BindProgramARB != nullptr && gl.DeleteProgramsARB != nullptr &&
           gl.DisableVertexAttribArrayARB != nullptr && gl.EnableVertexAttribArrayARB != nullptr &&
           gl.GenProgramsARB != nullptr && gl.GetProgramivARB != nullptr &&
           gl.ProgramLocalParameter4fvARB != nullptr && gl.ProgramStringARB != nullptr &&
           gl.VertexAttribPointerARB != nullptr;
}

void ReportGLVertexPrograms(GFXDeviceCaps &caps, Platform::GLEntryPoints const &gl,
                            Platform::GLDriverLimits::Program const &v, uint32_t version)
{
    // Reads the flags as the extension checks left them, so a driver without fragment programs
    // gets no vertex programs either. ReportGLFragmentPrograms in turn reads the vertexPrograms
    // flag written here.
    bool use = caps.vertexPrograms && caps.fragmentPrograms && ReportGLHasProgramEntries(gl);
    int32_t const natives[] = {v.iNativeInstructions, v.iNativeTemporaries, v.iNativeAttributes,
                               v.iNativeAddressRegisters};
    // One bad limit is enough to refuse. With version 15, a native instruction count of 65535
    // turns vertex programs off. With version 21 the same count is accepted, while 0 is refused at
    // any version.
    for (int32_t native : natives)
        if (native <= 0 || (version < 20 && native >= kReportGLBogusNativeLimit))
            use = false;
    caps.vertexPrograms = use ? 1 : 0;
    // The limits are zeroed with the flag, so code that looks at a limit alone does not see room
    // for programs that cannot be used.
    if (!use) {
        caps.maxVertexProgramInstructions = caps.maxVertexProgramTemporaries = 0;
        caps.maxVertexProgramParameters = caps.maxVertexProgramLocalParameters = 0;
        caps.maxVertexProgramEnvParameters = caps.maxVertexProgramAddressRegisters = 0;
        caps.maxVertexProgramAttributes = 0;
        return;
    }
    caps.maxVertexProgramInstructions = ReportGLSmaller(v.iInstructions, v.iNativeInstructions);
    caps.maxVertexProgramTemporaries = ReportGLSmaller(v.iTemporaries, v.iNativeTemporaries);
    caps.maxVertexProgramParameters = ReportGLSmaller(v.iParameters, v.iNativeParameters);
    caps.maxVertexProgramAddressRegisters = ReportGLSmaller(v.iAddressRegisters, v.iNativeAddressRegisters);
    caps.maxVertexProgramAttributes = ReportGLSmaller(v.iAttributes, v.iNativeAttributes);
    // Local parameters are held to the total, which must therefore be set first: with 256 local
    // parameters but a total of 96, the result is 96.
    caps.maxVertexProgramLocalParameters =
        std::min(ReportGLPositive(v.iLocalParameters), caps.maxVertexProgramParameters);
    caps.maxVertexProgramEnvParameters =
        std::min(ReportGLPositive(v.iEnvParameters), caps.maxVertexProgramParameters);
}

void ReportGLFragmentPrograms(GFXDeviceCaps &caps, Platform::GLEntryPoints const &gl,
                              Platform::GLDriverLimits const &limits)
{
    Platform::GLDriverLimits::Program const &f = limits.oFragment;
    if (!(caps.fragmentPrograms && caps.vertexPrograms && ReportGLHasProgramEntries(gl))) {
        caps.fragmentPrograms = 0;
        caps.maxFragmentProgramInstructions = caps.maxFragmentProgramTexInstructions = 0;
        caps.maxFragmentProgramTexIndirections = caps.maxFragmentProgramAluInstructions = 0;
        caps.maxFragmentProgramTemporaries = caps.maxFragmentProgramParameters = 0;
        caps.maxFragmentProgramLocalParameters = caps.maxFragmentProgramEnvParameters = 0;
        caps.maxFragmentProgramAttributes = caps.maxFragmentProgramTextureCoords = 0;
        caps.maxFragmentProgramImageUnits = 0;
        return;
    }
    caps.maxFragmentProgramInstructions = ReportGLSmaller(f.iInstructions, f.iNativeInstructions);
    caps.maxFragmentProgramTexInstructions = ReportGLSmaller(f.iTexInstructions, f.iNativeTexInstructions);
    caps.maxFragmentProgramTexIndirections = ReportGLSmaller(f.iTexIndirections, f.iNativeTexIndirections);
    caps.maxFragmentProgramAluInstructions = ReportGLSmaller(f.iAluInstructions, f.iNativeAluInstructions);
    caps.maxFragmentProgramTemporaries = ReportGLSmaller(f.iTemporaries, f.iNativeTemporaries);
    caps.maxFragmentProgramParameters = ReportGLSmaller(f.iParameters, f.iNativeParameters);
    caps.maxFragmentProgramAttributes = ReportGLSmaller(f.iAttributes, f.iNativeAttributes);
    caps.maxFragmentProgramLocalParameters =
        std::min(ReportGLPositive(f.iLocalParameters), caps.maxFragmentProgramParameters);
    caps.maxFragmentProgramEnvParameters =
        std::min(ReportGLPositive(f.iEnvParameters), caps.maxFragmentProgramParameters);
    // These two limits have no native counterpart to compare with. ReportGLDevice later lowers the
    // image units to kReportGLMaxUnits if they are above it.
    caps.maxFragmentProgramTextureCoords = ReportGLPositive(limits.iMaxTextureCoords);
    caps.maxFragmentProgramImageUnits = ReportGLPositive(limits.iMaxTextureImageUnits);
    // The instruction limit is the smaller of two values, so a native limit of 0 leads here even
    // when GL itself promises many.
    if (caps.maxFragmentProgramInstructions == 0)
        caps.fragmentPrograms = 0;
}

void ReportGLLogLimits(GFXDeviceCaps const &caps)
{
    // Expects the limits to be final: texture units are printed after the cut to
    // kReportGLMaxUnits, not as the driver gave them. The casts match the format letters, since
    // variadic arguments are not converted to fit them.
    int const log = LogCategory::kRendering;
    Log::Message(log, "GPU Max Capabilities :");
    Log::Message(log, kReportGLRule);
    Log::MessageF(log, "GPU Max Texture Units : %d ( 4 recommended ).", int(caps.maxTextureUnits));
    Log::MessageF(log, "GPU Max Hardware Lights : %d", int(caps.maxHardwareLights));
    Log::MessageF(log, "GPU Max Draw Buffers : %d", int(caps.maxDrawBuffers));
    Log::Message(log, kReportGLRule);
    Log::MessageF(log, "GPU Max Texture Size : %d ( %d rectangles, %d cubemaps, %d volumes )",
                  int(caps.maxTextureSize), int(caps.maxRectangleTextureSize), int(caps.maxCubeTextureSize),
                  int(caps.maxVolumeTextureSize));
    Log::MessageF(log, "GPU Max Texture Anisotropy : %d", int(caps.maxAnisotropy));
    Log::MessageF(log, "GPU Max Texture Mipmap Bias : %.2f", double(caps.maxMipmapBias));
    Log::MessageF(log, "GPU Max Point Size : %d", int(caps.maxPointSize));
    Log::MessageF(log, "GPU Min Line Width : %.2f", double(caps.minLineWidth));
    Log::MessageF(log, "GPU Max Line Width : %.2f", double(caps.maxLineWidth));
    Log::MessageF(log, "GPU Max Elements Vertices : %d", int(caps.maxElementsVertices));
    Log::MessageF(log, "GPU Max Elements Indices : %d", int(caps.maxElementsIndices));
}

void ReportGLLogPrograms(GFXDeviceCaps const &caps, int queryBits)
{
    int const log = LogCategory::kRendering;
    Log::MessageF(log, "GPU Max Query Counter Bits : %d", queryBits);
    Log::Message(log, kReportGLRule);
    Log::MessageF(log, "GPU Max Vertex Program Instructions : %d", int(caps.maxVertexProgramInstructions));
    Log::MessageF(log, "GPU Max Vertex Program Temporaries : %d", int(caps.maxVertexProgramTemporaries));
    Log::MessageF(log, "GPU Max Vertex Program Parameters : %d ( %d local, %d env )",
                  int(caps.maxVertexProgramParameters), int(caps.maxVertexProgramLocalParameters),
                  int(caps.maxVertexProgramEnvParameters));
    Log::MessageF(log, "GPU Max Vertex Program Attributes : %d", int(caps.maxVertexProgramAttributes));
    Log::MessageF(log, "GPU Max Vertex Program Address Registers : %d",
                  int(caps.maxVertexProgramAddressRegisters));
    Log::Message(log, kReportGLRule);
    Log::MessageF(log, "GPU Max Fragment Program Instructions : %d",
                  int(caps.maxFragmentProgramInstructions));
    Log::MessageF(log, "GPU Max Fragment Program TEX Instructions : %d",
                  int(caps.maxFragmentProgramTexInstructions));
    Log::MessageF(log, "GPU Max Fragment Program TEX Indirections : %d",
                  int(caps.maxFragmentProgramTexIndirections));
    Log::MessageF(log, "GPU Max Fragment Program ALU Instructions : %d",
                  int(caps.maxFragmentProgramAluInstructions));
    Log::MessageF(log, "GPU Max Fragment Program Temporaries : %d", int(caps.maxFragmentProgramTemporaries));
    Log::MessageF(log, "GPU Max Fragment Program Parameters : %d ( %d local, %d env )",
                  int(caps.maxFragmentProgramParameters), int(caps.maxFragmentProgramLocalParameters),
                  int(caps.maxFragmentProgramEnvParameters));
    Log::MessageF(log, "GPU Max Fragment Program Attributes : %d", int(caps.maxFragmentProgramAttributes));
    Log::MessageF(log, "GPU Max Fragment Program Texture Coords : %d",
                  int(caps.maxFragmentProgramTextureCoords));
    Log::MessageF(log, "GPU Max Fragment Program Image Units : %d", int(caps.maxFragmentProgramImageUnits));
    Log::Message(log, kReportGLRule);
}

} // namespace

bool LogGLExtension(Platform::GLDriverLimits const &limits, char const *name)
{
    // ReportGLListsExtension refuses a null name, so name is known to be non-null where the found
    // message prints it. The other message substitutes an empty string.
    if (ReportGLListsExtension(limits.sExtensions.c_str(), name)) {
        Log::MessageF(LogCategory::kDebug, "GL Extension Found : %s", name);
        return true;
    }
    Log::WarningF(LogCategory::kDebug, "GL Extension Not Found : %s", name != nullptr ? name : "");
    return false;
}

bool LogWGLExtension(Platform::GLEntryPoints const &gl, char const *name)
{
    // Without a window-system query there is nothing to search, so the extension counts as absent
    // and no line is logged. The caller then clears the flags tied to such names, swapControl
    // among them.
    if (gl.GetWindowSystemExtensions == nullptr)
        return false;
    if (ReportGLListsExtension(gl.GetWindowSystemExtensions(), name)) {
        Log::MessageF(LogCategory::kDebug, "WGL Extension Found : %s", name);
        return true;
    }
    Log::WarningF(LogCategory::kDebug, "WGL Extension Not Found : %s", name != nullptr ? name : "");
    return false;
}

bool ReportGLDevice(GFXDeviceCaps &caps, Platform::GLEntryPoints const &gl,
                    Platform::GLDriverLimits const &limits, bool skipGLProbe)
{
    int const log = LogCategory::kRendering;
    // The code below relies on this zero start: a flag not set explicitly is off, and limits such
    // as maxElementsVertices stay 0 when their branch is not taken.
    std::memset(&caps, 0, sizeof(caps));
    Log::Message(log, kReportGLRule);
    int32_t const bits[6] = {limits.iRedBits,   limits.iGreenBits, limits.iBlueBits,
                             limits.iAlphaBits, limits.iDepthBits, limits.iStencilBits};
    static constexpr char const *kBitLines[6] = {"Surface R bits : %d", "Surface G bits : %d",
                                                 "Surface B bits : %d", "Surface A bits : %d",
                                                 "Surface Z bits : %d", "Surface S bits : %d"};
    // bits and kBitLines share the index, so their order must match: red, green, blue, alpha,
    // depth, stencil.
    for (int i = 0; i < 6; ++i) {
        caps.surfaceBits[i] = uint8_t(bits[i]);
        Log::MessageF(log, kBitLines[i], int(bits[i]));
    }
    Log::Message(log, kReportGLRule);

    Log::MessageF(log, "GL Vendor : %s", limits.aVendor);
    caps.vendor = ReportGLVendorCode(limits.aVendor, !gl.bHardware);
    std::snprintf(caps.deviceName, sizeof(caps.deviceName), "%s", limits.aRenderer);
    std::snprintf(caps.driverName, sizeof(caps.driverName), "%s", limits.aVersion);
    Log::MessageF(log, "GL Device : %s", caps.deviceName);
    Log::MessageF(log, "GL Driver : %s", caps.driverName);

    bool const softwareLike = caps.vendor == GFXDeviceCaps::kVendorSoftwareRenderer ||
                              caps.vendor == GFXDeviceCaps::kVendorMicrosoft;
    // Must precede ReportGLVersionNumber, which would rate 1.0 as 44. On this return the surface
    // bits, vendor and names are already filled in, while the feature flags are still 0.
    if (std::strncmp(limits.aVersion, "1.0", 3) == 0)
        return false;
    uint32_t const version = ReportGLVersionNumber(limits.aVersion);

    // Linux is never the old Windows the ATI quirk is about.
    bool const oldS3 = caps.vendor == GFXDeviceCaps::kVendorS3 && version < 12;
    // An ATI driver below 1.4 loses static buffers and drawRangeElements. With version 13,
    // staticVertexBuffers starts at 0, and the later test on it clears the dynamic buffer flags
    // too.
    bool const oldATI = caps.vendor == GFXDeviceCaps::kVendorATI && version < 14;
    bool const atiOnOldWindows = false;
    bool const atiOrNVIDIA =
        caps.vendor == GFXDeviceCaps::kVendorATI || caps.vendor == GFXDeviceCaps::kVendorNVIDIA;
    bool const unknownVendor = caps.vendor == GFXDeviceCaps::kVendorUnknown;

    caps.quads = caps.dynamic2DBufferAppend = caps.lines2D = 1;
    // Without render-to-texture objects render maps are copied from the
    // frame buffer.
    caps.renderMaps = 1;
    // This branch does not read the extension list and raises no vertex buffer or program flag.
    // The features offered are fixed, and apiVersion is 11 whatever the driver claims.
    if (softwareLike) {
        caps.apiVersion = 11;
        ReportGLSetFlags(caps, {&Caps::fixedFunction,
                                &Caps::multitexture,
                                &Caps::edgeClamp,
                                &Caps::borderClamp,
                                &Caps::mirroredRepeat,
                                &Caps::mipmaps,
                                &Caps::projectors,
                                &Caps::textureEnvAdd,
                                &Caps::textureEnvCombine,
                                &Caps::textureEnvCrossbar,
                                &Caps::sphereMapTexgen,
                                &Caps::fullShadowViewport,
                                &Caps::volumeTextures,
                                &Caps::cubeTextures,
                                &Caps::alphaTest,
                                &Caps::depthOnlyRenderTargets,
                                &Caps::depthEffects,
                                &Caps::dynamicSkinningBufferAppend,
                                &Caps::fullScreenModeChange,
                                &Caps::driverTextureCompression,
                                &Caps::colorOnlyRenderTargets});
    } else {
        caps.apiVersion = version;
        ReportGLSetFlags(caps, {&Caps::hardwareRendering,
                                &Caps::fixedFunction,
                                &Caps::multitexture,
                                &Caps::rgb565Textures,
                                &Caps::luminanceAlphaTextures,
                                &Caps::luminanceTextures,
                                &Caps::edgeClamp,
                                &Caps::borderClamp,
                                &Caps::mirroredRepeat,
                                &Caps::mipmaps,
                                &Caps::mipmapLodBias,
                                &Caps::projectors,
                                &Caps::textureEnvAdd,
                                &Caps::textureEnvCombine,
                                &Caps::textureEnvCrossbar,
                                &Caps::sphereMapTexgen,
                                &Caps::fullShadowViewport,
                                &Caps::volumeTextures,
                                &Caps::cubeTextures,
                                &Caps::dynamicVertexBuffers,
                                &Caps::dynamicIndexBuffers,
                                &Caps::drawBuffers,
                                &Caps::blendFuncSeparate,
                                &Caps::alphaTest,
                                &Caps::depthOnlyRenderTargets,
                                &Caps::depthEffects,
                                &Caps::dynamicSkinningBufferAppend,
                                &Caps::swapControl,
                                &Caps::fullScreenModeChange,
                                &Caps::driverTextureCompression,
                                &Caps::colorOnlyRenderTargets,
                                &Caps::shuffleOcclusionQueries});
        caps.dxtTextures = oldS3 ? 0 : 1;
        caps.staticVertexBuffers = caps.staticIndexBuffers = oldATI ? 0 : 1;
        caps.autoMipmapGeneration = version >= 14 ? 1 : 0;
        caps.cpuSkinning = atiOrNVIDIA ? 0 : 1;
        // With skipGLProbe set these features keep their initial 0 and the extension loop cannot
        // raise them, so the device runs without programs, framebuffer objects and occlusion
        // queries.
        if (!skipGLProbe) {
            ReportGLSetFlags(caps, {&Caps::envmapBumpmap, &Caps::anisotropicFiltering,
                                    &Caps::rectangleTextures, &Caps::depthTextures, &Caps::vertexPrograms,
                                    &Caps::fragmentPrograms, &Caps::framebufferObjects});
            caps.drawRangeElements = oldATI ? 0 : 1;
            caps.pixelBufferObjects = atiOnOldWindows ? 0 : 1;
            // Of the makers it knows, only ATI's and NVIDIA's drivers are
            // trusted with queries and depth comparison; any other driver
            // (Mesa's among them) gets them when it lists their extensions.
            caps.occlusionQueries = caps.shadowCompare = atiOrNVIDIA || unknownVendor ? 1 : 0;
        }

        Log::Message(LogCategory::kDebug, kReportGLRule);
        Log::Message(LogCategory::kDebug, "GL Extensions :");
        Log::Message(LogCategory::kDebug, kReportGLRule);
        // The loop can clear flags but not set them, so a listed extension does not bring back a
        // feature that vendor or version ruled out. For a driver that lists GL_EXT_texture_env_add
        // but not the ARB name, the ARB name is logged as not found, the EXT name is found, and
        // textureEnvAdd stays 1.
        for (ReportGLExtensionCheck const &check : kReportGLExtensionChecks) {
            bool found = false;
            for (char const *name : check.aNames) {
                // Once an alternative is found, the rest are neither looked up nor logged.
                if (name == nullptr || found)
                    continue;
                found = check.bWindowSystem ? LogWGLExtension(gl, name) : LogGLExtension(limits, name);
            }
            if (!found)
                for (uint8_t GFXDeviceCaps::*flag : check.aFlags)
                    if (flag != nullptr)
                        caps.*flag = 0;
        }
        Log::Message(LogCategory::kDebug, kReportGLRule);
    }

    // No extension row names staticIndexBuffers or the dynamic flags, so they follow
    // staticVertexBuffers here, after the loop has settled it. The buffer creators of the hardware
    // back end use these flags as their permission.
    if (!caps.staticVertexBuffers)
        caps.dynamicVertexBuffers = caps.dynamicIndexBuffers = caps.staticIndexBuffers = 0;
    caps.maxVertexStreams = kReportGLMaxVertexStreams;
    // Needs both the flag and the entry point. The fallback is 1 rather than 0, because plain GL
    // still draws to one buffer.
    if (caps.drawBuffers && gl.DrawBuffersARB != nullptr)
        caps.maxDrawBuffers = ReportGLPositive(limits.iMaxDrawBuffers);
    else {
        caps.drawBuffers = 0;
        caps.maxDrawBuffers = 1;
    }
    // Software contexts get 2 whatever they report, and without multitexture the single base unit
    // remains. The ceiling of 8 is applied further down, so 32 here becomes 8.
    caps.maxTextureUnits = softwareLike        ? 2
                           : caps.multitexture ? ReportGLPositive(limits.iMaxTextureUnits)
                                               : 1;
    caps.maxHardwareLights = ReportGLPositive(limits.iMaxLights);
    caps.maxTextureSize = ReportGLPositive(limits.iMaxTextureSize);
    caps.maxPointSize = ReportGLPositive(limits.iMaxPointSize);
    // The flag is withdrawn when the entry point is absent or either limit is not positive, so a
    // set flag comes with two usable limits.
    if (caps.drawRangeElements && gl.DrawRangeElementsEXT != nullptr && limits.iMaxElementsVertices > 0 &&
        limits.iMaxElementsIndices > 0) {
        caps.maxElementsVertices = uint32_t(limits.iMaxElementsVertices);
        caps.maxElementsIndices = uint32_t(limits.iMaxElementsIndices);
    } else {
        caps.drawRangeElements = 0;
    }
    // Size limits follow their flags: a driver can report a cube map size although cubeTextures
    // was cleared above, and 0 is stored then. Anisotropy falls back to 1, which means no
    // anisotropic filtering.
    caps.maxVolumeTextureSize = caps.volumeTextures ? ReportGLPositive(limits.iMax3DTextureSize) : 0;
    caps.maxCubeTextureSize = caps.cubeTextures ? ReportGLPositive(limits.iMaxCubeMapSize) : 0;
    caps.maxRectangleTextureSize =
        caps.rectangleTextures ? ReportGLPositive(limits.iMaxRectangleTextureSize) : 0;
    caps.maxAnisotropy = caps.anisotropicFiltering ? ReportGLPositive(limits.iMaxAnisotropy) : 1;
    caps.maxMipmapBias = caps.mipmapLodBias ? limits.fMaxLodBias : 0.0f;

    // Vertex comes first, because the fragment call reads the flag this one settles. The version
    // passed is the driver's own, not apiVersion.
    ReportGLVertexPrograms(caps, gl, limits.oVertex, version);
    ReportGLFragmentPrograms(caps, gl, limits);

    bool const queryEntries = gl.GenQueriesARB != nullptr && gl.DeleteQueriesARB != nullptr &&
                              gl.IsQueryARB != nullptr && gl.BeginQueryARB != nullptr &&
                              gl.EndQueryARB != nullptr && gl.GetQueryivARB != nullptr &&
                              gl.GetQueryObjectivARB != nullptr && gl.GetQueryObjectuivARB != nullptr;
    // Taken before the entry points are tested, so the log can show the driver's counter bits
    // although occlusionQueries ends up 0.
    int const queryBits = caps.occlusionQueries ? int(limits.iQueryCounterBits) : 0;
    // GL can offer the query functions and still report a counter of 0 bits, which means it counts
    // nothing, so that case is refused too.
    if (!(caps.occlusionQueries && queryEntries && limits.iQueryCounterBits > 0))
        caps.occlusionQueries = 0;
    caps.minLineWidth = limits.aLineWidthRange[0];
    caps.maxLineWidth = limits.aLineWidthRange[1];
    caps.colorFormat24 = 1;
    caps.colorFormat32 = 3;
    caps.maxTextureUnits = std::min(caps.maxTextureUnits, kReportGLMaxUnits);
    caps.maxFragmentProgramImageUnits = std::min(caps.maxFragmentProgramImageUnits, kReportGLMaxUnits);

    ReportGLLogLimits(caps);
    ReportGLLogPrograms(caps, queryBits);

    if (!(gl.TexBumpParameterivATI != nullptr && gl.TexBumpParameterfvATI != nullptr &&
          gl.GetTexBumpParameterivATI != nullptr && gl.GetTexBumpParameterfvATI != nullptr))
        caps.envmapBumpmap = 0;
    if (caps.swapControl) {
        // This acts on the context besides reporting: an interval of 1 makes a buffer swap wait
        // for the vertical refresh. Without the function the flag is dropped, as nothing could act
        // on it.
        if (gl.SetSwapInterval != nullptr)
            gl.SetSwapInterval(1);
        else
            caps.swapControl = 0;
    }
    // Particles drawn into a reduced-size buffer need render-to-texture.
    caps.lowResolutionParticles = caps.framebufferObjects;
    return true;
}

} // namespace Tovarin::EngineCore
