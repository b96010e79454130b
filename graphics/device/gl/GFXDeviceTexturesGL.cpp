/*
 * Makes, updates and destroys the GL textures, render buffers and framebuffer objects behind a
 * device's handles, and switches rendering between the window and those objects. Creation maps a
 * format pair to a TexturesGLImage, binds a new name on unit 0 and uploads level by level; updates
 * bind the same name again. A texture or render buffer is listed with the device on creation and
 * unlisted on destruction. Framebuffer objects are kept in two tables, one per kind of pass, while
 * the device's render-to state holds the enabled object and the one to go back to. Calls need a
 * current GL context.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

using Platform::GLEntryPoints;

namespace {

// How one level of a texture format goes to GL.
struct TexturesGLImage
{
    GLint iInternal = 0;
    GLenum eFormat = 0;
    // Keeps this default when plain RGB or RGBA texels go into a compressed internal format; for
    // the other uncompressed formats the table row overwrites it.
    GLenum eType = GL_UNSIGNED_BYTE;
    // Picks both the upload call and the size formula. When it is set, eFormat stays 0, because
    // blocks are described by iInternal alone.
    bool bCompressed = false;
    // Bytes per texel, or per 4 x 4 block when compressed.
    uint32_t iUnitSize = 0;
};

// v - 1 flips the lowest set bit and the zeros under it, so the AND is zero only for a single set
// bit: 64 & 63 is 0, but 96 & 95 leaves 64. Zero would pass the AND too, hence the first test.
bool TexturesGLIsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The image of a texture format made from data of the source format;
// false for a pair the back end cannot upload.
bool TexturesGLImageOf(uint32_t format, uint32_t source, GFXDeviceCaps const &caps, TexturesGLImage &out)
{
    struct Row
    {
        uint32_t iFormat;
        GLint iInternal;
        GLenum eFormat;
        GLenum eType;
        uint32_t iUnitSize;
    };
    // Formats stored from data of the same layout. The 8_8_8_8_REV type reads a BGRA texel as one
    // 32-bit word, which on a little-endian machine means the bytes lie in the order B, G, R, A.
    static constexpr Row kRows[] = {
        {GFXTexture::kFormatRGB8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {GFXTexture::kFormatRGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {GFXTexture::kFormatBGRA8, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
        {GFXTexture::kFormatDepth32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 4},
        {GFXTexture::kFormatDepth24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 3},
        {GFXTexture::kFormatDepth16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2},
        {GFXTexture::kFormatR5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {GFXTexture::kFormatR4G4B4A4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {GFXTexture::kFormatL8A8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {GFXTexture::kFormatL8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {GFXTexture::kFormatA8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 1}};
    struct Compressed
    {
        uint32_t iFormat;
        GLint iInternal;
        uint32_t iUncompressedSource;
        uint32_t iBlockSize;
    };
    // Each block format with the one uncompressed format it may also be made from. A 4 x 4 block
    // takes 8 bytes in DXT1 and 16 in DXT3 and DXT5.
    static constexpr Compressed kCompressed[] = {
        {GFXTexture::kFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GFXTexture::kFormatRGB8, 8},
        {GFXTexture::kFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GFXTexture::kFormatRGBA8, 16},
        {GFXTexture::kFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GFXTexture::kFormatRGBA8, 16}};
    for (Compressed const &c : kCompressed) {
        if (c.iFormat != format)
            continue;
        // Written before the source is checked, so `out` means something only when the function
        // returns true.
        out.iInternal = c.iInternal;
        // DXT5 from DXT5 data goes up as ready blocks of 16 bytes; DXT5 from RGBA8 goes up as
        // texels of 4 bytes; DXT5 from RGB8 is refused below.
        if (source == format) {
            out.bCompressed = true;
            out.iUnitSize = c.iBlockSize;
            return true;
        }
        if (source != c.iUncompressedSource)
            return false;
        // Uncompressed texels: the driver compresses them.
        out.eFormat = source == GFXTexture::kFormatRGB8 ? GL_RGB : GL_RGBA;
        out.iUnitSize = source == GFXTexture::kFormatRGB8 ? 3 : 4;
        return true;
    }
    // Outside the block formats nothing is converted: the data must already be in the texture's
    // own format.
    if (source != format)
        return false;
    // A range test, so it depends on the order of the format constants: the depth formats must
    // stay together, with Depth32 first and Depth16 last.
    bool const depth = format >= GFXTexture::kFormatDepth32 && format <= GFXTexture::kFormatDepth16;
    if (depth && !caps.depthTextures)
        return false;
    for (Row const &r : kRows)
        if (r.iFormat == format) {
            out.iInternal = r.iInternal;
            out.eFormat = r.eFormat;
            out.eType = r.eType;
            out.iUnitSize = r.iUnitSize;
            return true;
        }
    return false;
}

uint32_t TexturesGLLevelSize(TexturesGLImage const &image, uint32_t width, uint32_t height)
{
    // Rounds each side up to whole blocks, because a level smaller than 4 x 4 still takes a full
    // one: 2 x 1 in DXT1 gives 1 * 1 * 8 = 8 bytes, and 8 x 8 gives 2 * 2 * 8 = 32.
    if (image.bCompressed)
        return ((width + 3) / 4) * ((height + 3) / 4) * image.iUnitSize;
    // Counts no padding between rows, so the levels in the caller's data have to be tightly packed
    // for the offsets built from this size to fit.
    return width * height * image.iUnitSize;
}

// Uploads one level; depth images take no data.
void TexturesGLUpload(GLEntryPoints const &gl, GLenum target, uint32_t level, TexturesGLImage const &image,
                      uint32_t width, uint32_t height, void const *data)
{
    // With a null pointer GL only allocates the level and leaves its contents undefined, which is
    // enough for a depth texture that is going to be rendered into.
    if (image.eFormat == GL_DEPTH_COMPONENT)
        data = nullptr;
    if (image.bCompressed) {
        if (gl.CompressedTexImage2DARB != nullptr)
            gl.CompressedTexImage2DARB(target, GLint(level), GLenum(image.iInternal), GLsizei(width),
                                       GLsizei(height), 0, GLsizei(TexturesGLLevelSize(image, width, height)),
                                       data);
        return;
    }
    gl.TexImage2D(target, GLint(level), image.iInternal, GLsizei(width), GLsizei(height), 0, image.eFormat,
                  image.eType, data);
}

// Uploads bind on unit 0 and set the texture's parameters: what the draws
// remember of the units is then unknown.
void TexturesGLSelectUnit0(GLEntryPoints const &gl, GFXDeviceCaps const &caps)
{
    ForgetFixedStates_GL();
    // Without multitexturing there is a single unit, so there is nothing to select.
    if (caps.multitexture && gl.ActiveTextureARB != nullptr)
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
}

// Fits the handles of 2D and 3D textures, pixel buffers, render buffers and framebuffer objects. A
// cube map's handle is the bare GL name and must not be passed here.
GLHandleRecord *TexturesGLRecord(GFXHandle handle) { return reinterpret_cast<GLHandleRecord *>(handle); }

// Bytes per texel of update data by source format; 0 for a format an
// update does not take.
uint32_t TexturesGLUpdateTexelSize(uint32_t source)
{
    switch (source) {
    case GFXTexture::kFormatRGB8:
    case GFXTexture::kFormatBGR8:
        return 3;
    case GFXTexture::kFormatRGBA8:
    case GFXTexture::kFormatBGRA8:
        return 4;
    case GFXTexture::kFormatL8A8:
        return 2;
    case GFXTexture::kFormatL8:
    case GFXTexture::kFormatA8:
        return 1;
    default:
        return 0;
    }
}

bool TexturesGLUpdateFormat(uint32_t source, GLenum &format, GLenum &type)
{
    // Set for refused formats as well; only BGRA8 replaces it. Block, depth and packed 16-bit
    // formats end in the default case and cannot be used for updates.
    type = GL_UNSIGNED_BYTE;
    switch (source) {
    case GFXTexture::kFormatRGB8:
        format = GL_RGB;
        return true;
    case GFXTexture::kFormatRGBA8:
        format = GL_RGBA;
        return true;
    case GFXTexture::kFormatBGRA8:
        format = GL_BGRA;
        type = GL_UNSIGNED_INT_8_8_8_8_REV;
        return true;
    case GFXTexture::kFormatL8A8:
        format = GL_LUMINANCE_ALPHA;
        return true;
    case GFXTexture::kFormatL8:
        format = GL_LUMINANCE;
        return true;
    case GFXTexture::kFormatA8:
        format = GL_ALPHA;
        return true;
    default:
        return false;
    }
}

void TexturesGLDeleteTexture(GLEntryPoints const &gl, GFXHandle &handle, GFXHandle &pixelBuffer)
{
    // Either handle may be 0, and a record whose name was never made is freed without a GL call,
    // so this also cleans up after a creation that stopped halfway.
    if (GLHandleRecord *record = TexturesGLRecord(handle)) {
        if (record->iName != 0) {
            // GL unbinds a deleted texture from the current context's units, and may hand its name
            // out again, so remembered bindings can no longer be relied on.
            ForgetFixedStates_GL();
            gl.DeleteTextures(1, &record->iName);
        }
        FreeHandleRecord_GL(record);
    }
    if (GLHandleRecord *record = TexturesGLRecord(pixelBuffer)) {
        if (record->iName != 0 && gl.DeleteBuffersARB != nullptr)
            gl.DeleteBuffersARB(1, &record->iName);
        FreeHandleRecord_GL(record);
    }
    // Both handles are cleared in the caller's variables, which makes a second call do nothing.
    handle = 0;
    pixelBuffer = 0;
}

// Makes a texture name in a new handle record that remembers its target and
// binds it on unit 0; null (nothing left) when either can't be made.
GLHandleRecord *TexturesGLNewBoundTexture(GLEntryPoints const &gl, GFXDeviceCaps const &caps, GLenum target,
                                          GFXHandle &handle, GFXHandle &pixelBuffer)
{
    GLHandleRecord *record = AllocHandleRecord_GL();
    if (record == nullptr)
        return nullptr;
    // For a texture record this field holds the GL target, which UpdateHardwareTexture2D_GL reads
    // back to bind the texture correctly.
    record->iUsage = target;
    handle = reinterpret_cast<GFXHandle>(record);
    gl.GenTextures(1, &record->iName);
    if (record->iName == 0) {
        // Frees the record and zeroes the handle. It would release a pixel buffer as well, so
        // callers set `pixelBuffer` to 0 before they come here.
        TexturesGLDeleteTexture(gl, handle, pixelBuffer);
        return nullptr;
    }
    TexturesGLSelectUnit0(gl, caps);
    // The first bind fixes the target of a GL texture name for good; from then on it cannot be
    // bound to a different one.
    gl.BindTexture(target, record->iName);
    return record;
}

} // namespace

// Makes depth storage that can be attached to a framebuffer object but not sampled. Only the three
// depth formats are accepted, and on every failure the handle stays 0 and no record is left
// behind.
bool CreateHardwareRenderBuffer_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                   uint32_t height, GFXHandle &)
{
    handle = 0;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (!device.GetCaps().framebufferObjects || gl.GenRenderbuffersEXT == nullptr)
        return false;
    GLenum internal = 0;
    switch (format) {
    case GFXTexture::kFormatDepth32:
        internal = GL_DEPTH_COMPONENT32;
        break;
    case GFXTexture::kFormatDepth24:
        internal = GL_DEPTH_COMPONENT24;
        break;
    case GFXTexture::kFormatDepth16:
        internal = GL_DEPTH_COMPONENT16;
        break;
    default:
        return false;
    }
    GLHandleRecord *record = AllocHandleRecord_GL();
    if (record == nullptr)
        return false;
    gl.GenRenderbuffersEXT(1, &record->iName);
    if (record->iName == 0) {
        FreeHandleRecord_GL(record);
        return false;
    }
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, record->iName);
    gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal, GLsizei(width), GLsizei(height));
    // Storage is set through the binding point, so the buffer is unbound again to keep later
    // render buffer calls from reaching it.
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    handle = reinterpret_cast<GFXHandle>(record);
    device.AddHardwareObject(GFXDevice::kHardwareRenderBuffers, handle);
    return true;
}

void DestroyHardwareRenderBuffer_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &)
{
    GLHandleRecord *record = TexturesGLRecord(handle);
    if (record == nullptr)
        return;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (record->iName != 0 && gl.DeleteRenderbuffersEXT != nullptr)
        gl.DeleteRenderbuffersEXT(1, &record->iName);
    FreeHandleRecord_GL(record);
    // The record is already freed here, so the handle serves only as the value to unlist and must
    // not be followed; it is zeroed after this, not before.
    device.RemoveHardwareObject(GFXDevice::kHardwareRenderBuffers, handle);
    handle = 0;
}

// Creates a 2D or rectangle texture with all its levels from one block of data, largest level
// first. The handle is 0 on failure. A dynamic texture may also get a pixel buffer for later
// updates.
bool CreateHardwareTexture2D_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t mipCount, uint8_t usage, uint32_t, void const *data,
                                uint32_t dataFormat, GFXHandle &pixelBuffer, GFXHandle &,
                                uint32_t borderColor)
{
    handle = 0;
    pixelBuffer = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (width == 0 || height == 0 || mipCount == 0 || (mipCount > 1 && !caps.mipmaps))
        return false;
    GLenum target = GL_TEXTURE_2D;
    // One side that is no power of two is enough to need a rectangle texture: 640 x 480 goes there
    // and is held to its own size limit, while 512 x 256 stays a 2D texture.
    if (!TexturesGLIsPowerOfTwo(width) || !TexturesGLIsPowerOfTwo(height)) {
        if (!caps.rectangleTextures || width > caps.maxRectangleTextureSize ||
            height > caps.maxRectangleTextureSize)
            return false;
        target = GL_TEXTURE_RECTANGLE_ARB;
    } else if (width > caps.maxTextureSize || height > caps.maxTextureSize) {
        return false;
    }
    TexturesGLImage image;
    // Settled before any GL name exists, so a refused format pair leaves nothing to undo.
    bool ok = TexturesGLImageOf(format, dataFormat, caps, image);
    if (!ok)
        return false;
    // The target is kept beside the name, so that updates bind the texture
    // where it lives (a rectangle texture cannot be bound as a 2D one).
    GLHandleRecord *record = TexturesGLNewBoundTexture(gl, caps, target, handle, pixelBuffer);
    if (record == nullptr)
        return false;
    size_t offset = 0;
    uint32_t w = width, h = height;
    // Sides halve and stop at 1, and the offset moves on by each level's size. An 8 x 2 RGBA8
    // texture with four levels goes up as 8 x 2, 4 x 1, 2 x 1 and 1 x 1 from offsets 0, 64, 80 and
    // 88.
    for (uint32_t level = 0; level < mipCount; ++level) {
        w = std::max<uint32_t>(w, 1);
        h = std::max<uint32_t>(h, 1);
        // Without data every level is still defined, just with undefined contents, so that later
        // updates have storage to write into.
        void const *at = data != nullptr ? static_cast<unsigned char const *>(data) + offset : nullptr;
        TexturesGLUpload(gl, target, level, image, w, h, at);
        offset += TexturesGLLevelSize(image, w, h);
        w /= 2;
        h /= 2;
    }
    // GL's default minifying filter uses mipmaps, and a texture with only level 0 would count as
    // incomplete under it. A single level therefore gets plain GL_NEAREST.
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // The colour is packed with red in the top byte and alpha in the lowest: 0xFF8000FF becomes
    // 1.0, about 0.502, 0.0 and 1.0. Zero needs no call because transparent black is GL's default
    // border.
    if (borderColor != 0) {
        float const border[4] = {
            float((borderColor >> 24) & 0xFF) / 255.0f, float((borderColor >> 16) & 0xFF) / 255.0f,
            float((borderColor >> 8) & 0xFF) / 255.0f, float(borderColor & 0xFF) / 255.0f};
        gl.TexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }
    gl.BindTexture(target, 0);
    // The pixel buffer is optional: if its record or name cannot be made, `pixelBuffer` stays 0
    // and the texture is still created successfully.
    if (usage == GFXTexture::kUsageDynamic && caps.pixelBufferObjects && gl.GenBuffersARB != nullptr) {
        GLHandleRecord *buffer = AllocHandleRecord_GL();
        if (buffer != nullptr) {
            gl.GenBuffersARB(1, &buffer->iName);
            if (buffer->iName == 0) {
                FreeHandleRecord_GL(buffer);
            } else {
                buffer->iSize = width * height * TexturesGLUpdateTexelSize(dataFormat);
                gl.BindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer->iName);
                gl.BufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, GLsizeiptrARB(buffer->iSize), nullptr,
                                 GL_STREAM_DRAW_ARB);
                // While an unpack buffer is bound, GL takes the data pointer of an upload as an
                // offset into it, so it must not stay bound for uploads from ordinary memory.
                gl.BindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
                pixelBuffer = reinterpret_cast<GFXHandle>(buffer);
            }
        }
    }
    device.AddHardwareObject(GFXDevice::kHardwareTextures2D, handle);
    return true;
}

// Replaces a rectangle of one level. `data` points at the first texel of that rectangle, not of
// the whole picture, and the rectangle must lie within the level, since no bounds are checked
// here.
bool UpdateHardwareTexture2D_GL(GFXDevice &device, GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                uint32_t width, uint32_t height, uint32_t rowLength, void const *data,
                                uint32_t dataFormat, GFXHandle pixelBuffer, uint32_t)
{
    GLHandleRecord const *record = TexturesGLRecord(handle);
    if (record == nullptr)
        return false;
    // A record without a GL name counts as updated: there is nothing to write to, and the caller
    // sees no error.
    if (record->iName == 0)
        return true;
    // The format is checked before anything is bound or sized.
    GLenum format = 0, type = 0;
    if (data == nullptr || !TexturesGLUpdateFormat(dataFormat, format, type))
        return false;
    GFXDeviceCaps const &caps = device.GetCaps();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    // This level number stands for a write to level 0 followed by a rebuild of the smaller levels,
    // where the device can generate them.
    bool const generate = level == 0xFFFFFFFFu;
    if (generate)
        level = 0;
    // Records with no target stored are taken as ordinary 2D textures.
    GLenum const target = record->iUsage != 0 ? GLenum(record->iUsage) : GLenum(GL_TEXTURE_2D);
    TexturesGLSelectUnit0(gl, caps);
    gl.BindTexture(target, record->iName);
    gl.Enable(target);
    void const *pixels = data;
    GLHandleRecord const *buffer = TexturesGLRecord(pixelBuffer);
    bool usePixelBuffer = false;
    // A rectangle of a wider picture (a movie's or a camera's frame in its
    // texture-wide buffer) has rows `rowLength` texels apart.
    GLint const rowStride = rowLength > width ? GLint(rowLength) : 0;
    if (buffer != nullptr && buffer->iName != 0 && gl.MapBufferARB != nullptr) {
        size_t const rowTexels = rowStride != 0 ? size_t(rowStride) : size_t(width);
        // The last row counts only its own width, so the copy does not read past the end of the
        // caller's data. With rows 512 apart, a 320 x 240 rectangle takes 512 * 239 + 320 = 122688
        // texels, or 368064 bytes in RGB8.
        size_t const texels = height != 0 ? rowTexels * (height - 1) + width : 0;
        size_t const size = texels * TexturesGLUpdateTexelSize(dataFormat);
        gl.BindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer->iName);
        // Fresh storage of exactly this update's size replaces the old one, so the driver need not
        // wait until an earlier upload has finished reading it.
        gl.BufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, GLsizeiptrARB(size), nullptr, GL_STREAM_DRAW_ARB);
        if (void *mapped = gl.MapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB)) {
            std::memcpy(mapped, data, size);
            gl.UnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
            // From here the pixels come from the bound buffer, and the null pointer means offset 0
            // in it.
            pixels = nullptr;
            usePixelBuffer = true;
        }
    }
    bool const generation = generate && caps.autoMipmapGeneration;
    // With this parameter on, GL rebuilds the smaller levels whenever level 0 changes, so it has
    // to be set before the upload.
    if (generation)
        gl.TexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    // Rows are packed without padding. At GL's default alignment of 4, an RGB8 row of 5 texels
    // would be read as 16 bytes instead of 15 and each following row would be skewed.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (rowStride != 0)
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowStride);
    gl.TexSubImage2D(target, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height), format, type,
                     pixels);
    // This is context-wide state; left set, it would make every later upload skip texels between
    // rows.
    if (rowStride != 0)
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Switched off again so that an ordinary write to level 0 does not rebuild the chain.
    if (generation)
        gl.TexParameteri(target, GL_GENERATE_MIPMAP, GL_FALSE);
    if (usePixelBuffer || buffer != nullptr)
        gl.BindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    // The texture stays bound on unit 0 with its target disabled; the draws set the unit up anew
    // because their remembered states were dropped above.
    gl.Disable(target);
    return true;
}

void DestroyHardwareTexture2D_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &pixelBuffer, GFXHandle &)
{
    if (handle == 0 && pixelBuffer == 0)
        return;
    // TexturesGLDeleteTexture zeroes the handle, so its value is kept for unlisting. By then it
    // refers to a freed record and is good only for comparison.
    GFXHandle const listed = handle;
    TexturesGLDeleteTexture(GLEntryPoints::Get(), handle, pixelBuffer);
    device.RemoveHardwareObject(GFXDevice::kHardwareTextures2D, listed);
}

// Creates a volume texture. A depth of 1 or less is refused, and width and height must be powers
// of two within the volume limit, so there is no rectangle fallback as for 2D textures.
bool CreateHardwareTexture3D_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t depth, uint32_t mipCount, uint8_t, uint32_t,
                                void const *data, uint32_t dataFormat, GFXHandle &pixelBuffer, GFXHandle &,
                                uint32_t)
{
    handle = 0;
    pixelBuffer = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (width == 0 || height == 0 || depth <= 1 || mipCount == 0 || (mipCount > 1 && !caps.mipmaps) ||
        !TexturesGLIsPowerOfTwo(width) || !TexturesGLIsPowerOfTwo(height) ||
        width > caps.maxVolumeTextureSize || height > caps.maxVolumeTextureSize)
        return false;
    // Checks that can fail without GL come first, so a failure up to and including this call
    // leaves the handle at 0 and nothing listed.
    GLHandleRecord *record = TexturesGLNewBoundTexture(gl, caps, GL_TEXTURE_3D, handle, pixelBuffer);
    if (record == nullptr)
        return false;
    // Only level 0 of RGB volumes is defined.
    if (format == GFXTexture::kFormatRGB8 && dataFormat == GFXTexture::kFormatRGB8 &&
        gl.TexImage3DEXT != nullptr)
        gl.TexImage3DEXT(GL_TEXTURE_3D, 0, GL_RGB, GLsizei(width), GLsizei(height), GLsizei(depth), 0, GL_RGB,
                         GL_UNSIGNED_BYTE, data);
    gl.BindTexture(GL_TEXTURE_3D, 0);
    device.AddHardwareObject(GFXDevice::kHardwareTextures3D, handle);
    return true;
}

void DestroyHardwareTexture3D_GL(GFXDevice &device, GFXHandle &handle, GFXHandle &pixelBuffer, GFXHandle &)
{
    if (handle == 0 && pixelBuffer == 0)
        return;
    GFXHandle const listed = handle;
    TexturesGLDeleteTexture(GLEntryPoints::Get(), handle, pixelBuffer);
    device.RemoveHardwareObject(GFXDevice::kHardwareTextures3D, listed);
}

void DestroyHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle &handle)
{
    // The handle is the GL name itself, without a record, so it is deleted directly. A handle of 0
    // skips the GL call.
    GLuint const name = GLuint(handle);
    if (name != 0) {
        ForgetFixedStates_GL();
        GLEntryPoints::Get().DeleteTextures(1, &name);
    }
    device.RemoveHardwareObject(GFXDevice::kHardwareTexturesCube, handle);
    handle = 0;
}

// Creates the six square faces with the same format and level count. `faces` may be null, and so
// may single entries; those faces get storage with undefined contents.
bool CreateHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t edge,
                                  uint32_t levelCount, void const *const *faces, uint32_t dataFormat)
{
    handle = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (edge == 0 || levelCount == 0 || (levelCount > 1 && !caps.mipmaps) || !caps.cubeTextures ||
        !TexturesGLIsPowerOfTwo(edge) || edge > caps.maxCubeTextureSize)
        return false;
    gl.Enable(GL_TEXTURE_CUBE_MAP_ARB);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    if (name == 0) {
        gl.Disable(GL_TEXTURE_CUBE_MAP_ARB);
        return false;
    }
    handle = name;
    // Listed before the format is checked, so the refusal below goes through
    // DestroyHardwareTextureCUBE_GL, which deletes the name, unlists it and zeroes the handle.
    device.AddHardwareObject(GFXDevice::kHardwareTexturesCube, handle);
    TexturesGLSelectUnit0(gl, caps);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP_ARB, name);
    TexturesGLImage image;
    // Narrows the formats further than TexturesGLImageOf does. The second part is a range test and
    // depends on the order of the constants from DXT1 to Depth16.
    bool const known = format == GFXTexture::kFormatRGB8 || format == GFXTexture::kFormatRGBA8 ||
                       (format >= GFXTexture::kFormatDXT1 && format <= GFXTexture::kFormatDepth16);
    if (!known || !TexturesGLImageOf(format, dataFormat, caps, image)) {
        gl.Disable(GL_TEXTURE_CUBE_MAP_ARB);
        DestroyHardwareTextureCUBE_GL(device, handle);
        return false;
    }
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face has its own block of data with its levels packed one after another: for an
        // RGB8 edge of 4 with three levels they start at 0, 48 and 60.
        unsigned char const *at =
            faces != nullptr ? static_cast<unsigned char const *>(faces[face]) : nullptr;
        uint32_t size = edge;
        for (uint32_t level = 0; level < levelCount; ++level) {
            size = std::max<uint32_t>(size, 1);
            // GL numbers the six face targets consecutively, +X, -X, +Y, -Y, +Z, -Z, so the
            // entries of `faces` must follow that order.
            TexturesGLUpload(gl, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, level, image, size, size, at);
            if (at != nullptr)
                at += TexturesGLLevelSize(image, size, size);
            size /= 2;
        }
    }
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
    gl.Disable(GL_TEXTURE_CUBE_MAP_ARB);
    return true;
}

// Writes the same rectangle into each face that has data. `values` must hold five numbers: level,
// x, y, width and height. A handle of 0 counts as success, while only RGB8 and RGBA8 data are
// taken.
bool UpdateHardwareTextureCUBE_GL(GFXDevice &device, GFXHandle handle, uint32_t const *values,
                                  void const *const *faces, uint32_t dataFormat)
{
    if (handle == 0)
        return true;
    if (values == nullptr || faces == nullptr ||
        (dataFormat != GFXTexture::kFormatRGB8 && dataFormat != GFXTexture::kFormatRGBA8))
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    TexturesGLSelectUnit0(gl, device.GetCaps());
    gl.BindTexture(GL_TEXTURE_CUBE_MAP_ARB, GLuint(handle));
    gl.Enable(GL_TEXTURE_CUBE_MAP_ARB);
    GLenum const format = dataFormat == GFXTexture::kFormatRGB8 ? GL_RGB : GL_RGBA;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A null entry leaves that face as it was, so a caller can update some faces without touching
    // the rest.
    for (uint32_t face = 0; face < 6; ++face)
        if (faces[face] != nullptr)
            gl.TexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, GLint(values[0]), GLint(values[1]),
                             GLint(values[2]), GLsizei(values[3]), GLsizei(values[4]), format,
                             GL_UNSIGNED_BYTE, faces[face]);
    gl.Disable(GL_TEXTURE_CUBE_MAP_ARB);
    return true;
}

// ---------------------------------------------------------------------------
// Render to framebuffer and render to texture

namespace {

GLuint TexturesGLName(GFXTexture const *texture)
{
    return texture != nullptr ? GetHandleName_GL(texture->GetDeviceHandle(), 0) : 0;
}

// Has to agree with the target chosen in CreateHardwareTexture2D_GL, because GL rejects an
// attachment whose target differs from the texture's own. The texture must not be null here.
GLenum TexturesGLTarget(GFXTexture const *texture)
{
    return texture->HasPowerOfTwoSize() ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE_ARB;
}

// TexturesGLCreateObject calls these five entry points without testing them, so both public
// creation functions ask here first.
bool TexturesGLHasFramebuffers(GLEntryPoints const &gl)
{
    return gl.GenFramebuffersEXT != nullptr && gl.BindFramebufferEXT != nullptr &&
           gl.FramebufferTexture2DEXT != nullptr && gl.FramebufferRenderbufferEXT != nullptr &&
           gl.DeleteFramebuffersEXT != nullptr;
}

// Draw and read buffers of a framebuffer object by its attachments.
void TexturesGLSetBuffers(GLEntryPoints const &gl, GFXTexture const *color, GFXTexture const *second)
{
    // For depth-only rendering both buffers are set to none; an object without a colour attachment
    // would otherwise be incomplete. The settings belong to the bound framebuffer object, so it
    // must be bound before this call.
    if (color == nullptr) {
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
        return;
    }
    // Two outputs need both the second texture and the entry point; otherwise drawing goes to
    // attachment 0 alone.
    if (second != nullptr && gl.DrawBuffersARB != nullptr) {
        GLenum const buffers[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
        gl.DrawBuffersARB(2, buffers);
    } else {
        gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    }
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
}

void TexturesGLBindWindowFramebuffer(GLEntryPoints const &gl)
{
    // The context may have a framebuffer object of its own; 0 is the window's default framebuffer
    // and also the choice when no context is current.
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, context != nullptr ? GetContextFramebuffer_GL(*context) : 0);
    // A memory target's own framebuffer object draws into colour attachment 0.
    GLint bound = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    // GL_BACK exists only in the default framebuffer and the colour attachments only in
    // framebuffer objects, so the choice follows what is really bound.
    gl.DrawBuffer(bound != 0 ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
    gl.ReadBuffer(bound != 0 ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
}

void TexturesGLDestroyObject(GFXDevice &device, PointerHashTable<GFXDevice::FBOData> &table,
                             GFXHandle &handle)
{
    GLHandleRecord *record = TexturesGLRecord(handle);
    if (record == nullptr)
        return;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (record->iName != 0 && gl.DeleteFramebuffersEXT != nullptr)
        gl.DeleteFramebuffersEXT(1, &record->iName);
    // Any mention of the object in the render-to state is cleared before its record goes, so that
    // no later disable call looks up the name of a freed handle.
    GFXDevice::RenderToState &state = device.GetRenderToState();
    if (state.hFramebuffer == handle) {
        state.hFramebuffer = 0;
        state.oFramebuffer = GFXDevice::FBOData();
    }
    // With the way back gone, DisableRenderToTexture_GL falls back to the context's own
    // framebuffer.
    if (state.hReturnFramebuffer == handle)
        state.hReturnFramebuffer = 0;
    if (state.hTexture == handle) {
        state.hTexture = 0;
        state.oTexture = GFXDevice::FBOData();
        device.SetEnabledRenderToTexture(nullptr);
    }
    FreeHandleRecord_GL(record);
    // The handle value is the key in the table, so it is removed before the handle is zeroed.
    table.Remove(reinterpret_cast<void const *>(handle));
    handle = 0;
}

// Makes a framebuffer object with the attachments; `returnTo` is bound
// again afterwards. False (nothing left) when it is incomplete.
bool TexturesGLCreateObject(PointerHashTable<GFXDevice::FBOData> &table, GFXTexture *color, GFXTexture *depth,
                            GFXTexture *second, GFXHandle &handle, GLuint returnTo)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    GLHandleRecord *record = AllocHandleRecord_GL();
    if (record == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(record);
    gl.GenFramebuffersEXT(1, &record->iName);
    if (record->iName == 0) {
        FreeHandleRecord_GL(record);
        handle = 0;
        return false;
    }
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, record->iName);
    // Draw and read buffers count towards completeness, so they are set before the status check.
    // `depth` must not be null from here on; both callers make sure of that.
    TexturesGLSetBuffers(gl, color, second);
    if (color != nullptr)
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, TexturesGLTarget(color),
                                   TexturesGLName(color), 0);
    // Render buffers and textures attach through different calls, though both take their name from
    // the device handle.
    if (depth->IsRenderBuffer())
        gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                      TexturesGLName(depth));
    else
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, TexturesGLTarget(depth),
                                   TexturesGLName(depth), 0);
    if (second != nullptr)
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT1_EXT, TexturesGLTarget(second),
                                   TexturesGLName(second), 0);
    // The check takes no object, so it has to run while the new one is still bound.
    bool const complete = CheckFramebufferStatus_GL();
    // Done before the result is looked at, so success and failure both leave `returnTo` bound.
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, returnTo);
    if (!complete) {
        gl.DeleteFramebuffersEXT(1, &record->iName);
        FreeHandleRecord_GL(record);
        handle = 0;
        return false;
    }
    // Only complete objects reach the table, and the enable functions accept nothing that is not
    // in it.
    GFXDevice::RegisterRenderToObject(table, handle, color, depth, second);
    return true;
}

GLuint TexturesGLCurrentFramebuffer(GFXDevice &device)
{
    GFXDevice::RenderToState const &state = device.GetRenderToState();
    if (state.hFramebuffer != 0)
        return GetHandleName_GL(state.hFramebuffer, 0);
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    return context != nullptr ? GetContextFramebuffer_GL(*context) : 0;
}

} // namespace

// Needs both colour and depth. Depth may be a render buffer or a render target texture; a second
// colour also requires a device that can draw into several buffers.
bool CreateRenderToFramebufferObject_GL(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                        GFXTexture *second, GFXHandle &handle)
{
    handle = 0;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    GFXDeviceCaps const &caps = device.GetCaps();
    if (!caps.framebufferObjects || !TexturesGLHasFramebuffers(gl) || color == nullptr || depth == nullptr ||
        !color->IsRenderTarget() || !(depth->IsRenderBuffer() || depth->IsRenderTarget()) ||
        (second != nullptr && (!second->IsRenderTarget() || !caps.drawBuffers)))
        return false;
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    GLuint const window = context != nullptr ? GetContextFramebuffer_GL(*context) : 0;
    return TexturesGLCreateObject(device.GetRenderToFramebufferObjects(), color, depth, second, handle,
                                  window);
}

// Unlike the framebuffer variant, colour may be left out for a depth-only pass. The framebuffer
// that GetRenderToState reports, or else the context's own, is bound again afterwards.
bool CreateRenderToTextureObject_GL(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                    GFXTexture *second, GFXHandle &handle)
{
    handle = 0;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    GFXDeviceCaps const &caps = device.GetCaps();
    if (!caps.framebufferObjects || !TexturesGLHasFramebuffers(gl) || depth == nullptr)
        return false;
    // Without colour the depth image is the whole result, so it must be a texture that can be
    // rendered into; a render buffer could not be sampled later. With colour, either kind of depth
    // will do.
    if (color == nullptr
            ? !depth->IsRenderTarget()
            : (!color->IsRenderTarget() || !(depth->IsRenderBuffer() || depth->IsRenderTarget())))
        return false;
    // A second colour makes sense only beside a first one, since it goes to attachment 1.
    if (second != nullptr && (color == nullptr || !second->IsRenderTarget() || !caps.drawBuffers))
        return false;
    return TexturesGLCreateObject(device.GetRenderToTextureObjects(), color, depth, second, handle,
                                  TexturesGLCurrentFramebuffer(device));
}

void DestroyRenderToFramebufferObject_GL(GFXDevice &device, GFXHandle &handle)
{
    TexturesGLDestroyObject(device, device.GetRenderToFramebufferObjects(), handle);
}

void DestroyRenderToTextureObject_GL(GFXDevice &device, GFXHandle &handle)
{
    TexturesGLDestroyObject(device, device.GetRenderToTextureObjects(), handle);
}

bool EnableRenderToFramebuffer_GL(GFXDevice &device, GFXHandle handle)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GFXDevice::FBOData const *data =
        handle != 0 ? device.GetRenderToFramebufferObjects().Get(reinterpret_cast<void const *>(handle))
                    : nullptr;
    // A handle missing from the table is refused before any GL call. So is any call during a
    // texture pass, since binding here would take the target away from that pass.
    if (data == nullptr || state.hTexture != 0)
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GetHandleName_GL(handle, 0));
    TexturesGLSetBuffers(gl, data->pColor, data->pSecondColor);
    state.hFramebuffer = handle;
    // The state keeps a copy of the attachments, so it does not depend on the entry staying in the
    // table.
    state.oFramebuffer = *data;
    return true;
}

// Goes back to the context's own framebuffer. When none is enabled it makes no GL call, only
// clears the state, and still returns true.
bool DisableRenderToFramebuffer_GL(GFXDevice &device)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (device.GetCaps().framebufferObjects && state.hFramebuffer != 0 && gl.BindFramebufferEXT != nullptr) {
        state.hFramebuffer = 0;
        TexturesGLBindWindowFramebuffer(gl);
    }
    state.hFramebuffer = 0;
    state.oFramebuffer = GFXDevice::FBOData();
    return true;
}

bool EnableRenderToTexture_GL(GFXDevice &device, GFXHandle handle)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GFXDevice::FBOData const *data =
        handle != 0 ? device.GetRenderToTextureObjects().Get(reinterpret_cast<void const *>(handle))
                    : nullptr;
    if (data == nullptr)
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    // Remembers the framebuffer to go back to, 0 meaning the context's own. A direct switch from
    // one texture object to another keeps the way back, because hFramebuffer does not change
    // during texture passes.
    state.hReturnFramebuffer = state.hFramebuffer;
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GetHandleName_GL(handle, 0));
    TexturesGLSetBuffers(gl, data->pColor, nullptr);
    state.hTexture = handle;
    state.oTexture = *data;
    device.SetEnabledRenderToTexture(reinterpret_cast<void *>(handle));
    return true;
}

// Ends the texture pass and resumes the framebuffer object that was enabled when it began, or else
// the context's own framebuffer. Without an enabled texture object it only clears the state.
bool DisableRenderToTexture_GL(GFXDevice &device)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (device.GetCaps().framebufferObjects && state.hTexture != 0 && gl.BindFramebufferEXT != nullptr) {
        if (state.hReturnFramebuffer != 0) {
            gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GetHandleName_GL(state.hReturnFramebuffer, 0));
            gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
            gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        } else {
            TexturesGLBindWindowFramebuffer(gl);
        }
        state.hReturnFramebuffer = 0;
    }
    state.hTexture = 0;
    state.oTexture = GFXDevice::FBOData();
    device.SetEnabledRenderToTexture(nullptr);
    return true;
}

} // namespace Tovarin::EngineCore
