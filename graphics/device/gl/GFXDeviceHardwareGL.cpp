/*
 * Implements the OpenGL side of a hardware back end: a table of functions that create, update and
 * destroy vertex and index buffers and run occlusion queries. The vertex and index functions go
 * through shared helpers and differ in the GL target, the capability asked for and the device list
 * that registers the object. A buffer handle is the address of a heap record with the GL name,
 * size and usage, while a query handle is the GL name itself, so the two kinds must not be mixed.
 * The GL calls need a current context.
 */
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/gl/GFXDeviceGL.h"

namespace Tovarin::EngineCore {

using Platform::GLEntryPoints;

namespace {

using HardwareGLRecord = GLHandleRecord;

HardwareGLRecord *HardwareGLRecordOf(GFXHandle handle)
{
    return reinterpret_cast<HardwareGLRecord *>(handle);
}

// The five entry points are tested as a group, so creation is refused before a GL object exists
// that could not be filled or deleted later.
bool HardwareGLHasBuffers(GLEntryPoints const &gl)
{
    return gl.GenBuffersARB != nullptr && gl.BindBufferARB != nullptr && gl.BufferDataARB != nullptr &&
           gl.BufferSubDataARB != nullptr && gl.DeleteBuffersARB != nullptr;
}

bool HardwareGLCreateBuffer(GFXDevice &device, GFXHandle &handle, GLenum target, GFXDevice::HardwareList list,
                            uint32_t size, uint8_t usage, bool allowed)
{
    handle = 0;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (!device.IsInitialized() || !allowed || !HardwareGLHasBuffers(gl))
        return false;
    HardwareGLRecord *record = AllocHandleRecord_GL();
    if (record == nullptr)
        return false;
    gl.GenBuffersARB(1, &record->iName);
    // A zero name means GL made no buffer. The record is given back here because the caller
    // receives no handle to free it with.
    if (record->iName == 0) {
        FreeHandleRecord_GL(record);
        return false;
    }
    record->iSize = size;
    // Usage 1 asks for storage that is rewritten often, other values for storage filled once and
    // drawn many times. The hint is kept in the record because a discarding update must allocate
    // again with the same one.
    record->iUsage = usage == 1 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB;
    gl.BindBufferARB(target, record->iName);
    // Null data reserves size bytes with undefined contents, to be filled by
    // HardwareGLUpdateBuffer. Binding zero afterwards matters because GL reads client array
    // pointers as buffer offsets while a buffer is bound.
    gl.BufferDataARB(target, GLsizeiptrARB(size), nullptr, record->iUsage);
    gl.BindBufferARB(target, 0);
    handle = reinterpret_cast<GFXHandle>(record);
    device.AddHardwareObject(list, handle);
    return true;
}

// The range check adds in 64 bits: offset 4294967295 with size 1 would wrap to 0 in 32 bits and
// pass, but here gives 4294967296 and is refused. For a record of 256 bytes, offset 192 with size
// 64 is accepted, since the sum 256 is not above iSize, and size 65 is refused.
bool HardwareGLUpdateBuffer(GFXHandle handle, GLenum target, uint32_t offset, uint32_t size, void const *data,
                            uint8_t discard)
{
    HardwareGLRecord *record = HardwareGLRecordOf(handle);
    if (record == nullptr || data == nullptr)
        return false;
    if (record->iName == 0)
        return true;
    // The bytes must land inside the storage made at creation.
    if (uint64_t(offset) + size > record->iSize)
        return false;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    gl.BindBufferARB(target, record->iName);
    // Allocating again with null lets the driver hand out fresh memory while pending draws still
    // read the old. It must come before the upload, and it leaves the bytes outside the updated
    // range undefined.
    if (discard == 1)
        gl.BufferDataARB(target, GLsizeiptrARB(record->iSize), nullptr, record->iUsage);
    gl.BufferSubDataARB(target, GLintptrARB(offset), GLsizeiptrARB(size), data);
    gl.BindBufferARB(target, 0);
    return true;
}

void HardwareGLDestroyBuffer(GFXDevice &device, GFXHandle &handle, GFXDevice::HardwareList list)
{
    HardwareGLRecord *record = HardwareGLRecordOf(handle);
    if (record == nullptr)
        return;
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (record->iName != 0 && gl.DeleteBuffersARB != nullptr)
        gl.DeleteBuffersARB(1, &record->iName);
    FreeHandleRecord_GL(record);
    device.RemoveHardwareObject(list, handle);
    // The removal still needs the handle value, so it is zeroed last. A second destroy then stops
    // at the null test above.
    handle = 0;
}

bool HardwareGLCreateVertexBuffer(GFXDevice &device, GFXHandle &handle, uint32_t, uint32_t size,
                                  uint8_t usage, uint32_t)
{
    GFXDeviceCaps const &caps = device.GetCaps();
    return HardwareGLCreateBuffer(device, handle, GL_ARRAY_BUFFER_ARB, GFXDevice::kHardwareVertexBuffers,
                                  size, usage,
                                  usage == 1 ? caps.dynamicVertexBuffers : caps.staticVertexBuffers);
}

bool HardwareGLUpdateVertexBuffer(GFXDevice &, GFXHandle handle, uint32_t offset, uint32_t size,
                                  void const *data, uint8_t discard)
{
    return HardwareGLUpdateBuffer(handle, GL_ARRAY_BUFFER_ARB, offset, size, data, discard);
}

void HardwareGLDestroyVertexBuffer(GFXDevice &device, GFXHandle &handle)
{
    HardwareGLDestroyBuffer(device, handle, GFXDevice::kHardwareVertexBuffers);
}

// Index buffers take the vertex path with another target and list. HardwareGLDestroyIndexBuffer
// must name the same list as the creation here, or the object would stay registered after its
// record is freed.
bool HardwareGLCreateIndexBuffer(GFXDevice &device, GFXHandle &handle, uint8_t, uint32_t size, uint8_t usage,
                                 uint32_t)
{
    GFXDeviceCaps const &caps = device.GetCaps();
    return HardwareGLCreateBuffer(device, handle, GL_ELEMENT_ARRAY_BUFFER_ARB,
                                  GFXDevice::kHardwareIndexBuffers, size, usage,
                                  usage == 1 ? caps.dynamicIndexBuffers : caps.staticIndexBuffers);
}

bool HardwareGLUpdateIndexBuffer(GFXDevice &, GFXHandle handle, uint32_t offset, uint32_t size,
                                 void const *data, uint8_t discard)
{
    return HardwareGLUpdateBuffer(handle, GL_ELEMENT_ARRAY_BUFFER_ARB, offset, size, data, discard);
}

void HardwareGLDestroyIndexBuffer(GFXDevice &device, GFXHandle &handle)
{
    HardwareGLDestroyBuffer(device, handle, GFXDevice::kHardwareIndexBuffers);
}

bool HardwareGLCreateQuery(GFXDevice &, GFXHandle &handle)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    handle = 0;
    if (gl.GenQueriesARB == nullptr)
        return false;
    GLuint name = 0;
    gl.GenQueriesARB(1, &name);
    handle = name;
    return name != 0;
}

void HardwareGLDestroyQuery(GFXDevice &, GFXHandle handle)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    GLuint const name = GLuint(handle);
    if (name != 0 && gl.DeleteQueriesARB != nullptr)
        gl.DeleteQueriesARB(1, &name);
}

bool HardwareGLBeginQuery(GFXDevice &, GFXHandle handle)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (handle == 0 || gl.BeginQueryARB == nullptr)
        return false;
    gl.BeginQueryARB(GL_SAMPLES_PASSED_ARB, GLuint(handle));
    return true;
}

// The handle is not needed, because GL ends whichever query is active on the samples-passed
// target.
void HardwareGLEndQuery(GFXDevice &, GFXHandle)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (gl.EndQueryARB != nullptr)
        gl.EndQueryARB(GL_SAMPLES_PASSED_ARB);
}

bool HardwareGLCheckQuery(GFXDevice &, GFXHandle handle, uint32_t &pixelCount)
{
    GLEntryPoints const &gl = GLEntryPoints::Get();
    if (handle == 0 || gl.GetQueryObjectuivARB == nullptr)
        return false;
    // Availability is polled first because asking for the result itself would stall until the GPU
    // has finished the query. False can therefore mean not ready yet, and pixelCount then keeps
    // its former value so the caller can ask again.
    GLuint available = 0;
    gl.GetQueryObjectuivARB(GLuint(handle), GL_QUERY_RESULT_AVAILABLE_ARB, &available);
    if (available == 0)
        return false;
    GLuint passed = 0;
    gl.GetQueryObjectuivARB(GLuint(handle), GL_QUERY_RESULT_ARB, &passed);
    pixelCount = passed;
    return true;
}

// The initialiser is positional. Entries must stay in the member order of GFXHardwareBackEnd,
// since two functions with the same signature could be swapped without a compile error.
GFXHardwareBackEnd const kHardwareGLBackEnd = {HardwareGLCreateVertexBuffer,
                                               HardwareGLUpdateVertexBuffer,
                                               HardwareGLDestroyVertexBuffer,
                                               HardwareGLCreateIndexBuffer,
                                               HardwareGLUpdateIndexBuffer,
                                               HardwareGLDestroyIndexBuffer,
                                               CreateHardwareRenderBuffer_GL,
                                               DestroyHardwareRenderBuffer_GL,
                                               CreateHardwareTexture2D_GL,
                                               UpdateHardwareTexture2D_GL,
                                               DestroyHardwareTexture2D_GL,
                                               CreateHardwareTexture3D_GL,
                                               DestroyHardwareTexture3D_GL,
                                               CreateHardwareTextureCUBE_GL,
                                               UpdateHardwareTextureCUBE_GL,
                                               DestroyHardwareTextureCUBE_GL,
                                               CreateRenderToFramebufferObject_GL,
                                               DestroyRenderToFramebufferObject_GL,
                                               EnableRenderToFramebuffer_GL,
                                               DisableRenderToFramebuffer_GL,
                                               CreateRenderToTextureObject_GL,
                                               DestroyRenderToTextureObject_GL,
                                               EnableRenderToTexture_GL,
                                               DisableRenderToTexture_GL,
                                               HardwareGLCreateQuery,
                                               HardwareGLDestroyQuery,
                                               HardwareGLBeginQuery,
                                               HardwareGLEndQuery,
                                               HardwareGLCheckQuery,
                                               nullptr};

} // namespace

GLHandleRecord *AllocHandleRecord_GL()
{
    GLHandleRecord *record = nullptr;
    return Memory::New(record);
}

void FreeHandleRecord_GL(GLHandleRecord *record) { Memory::Delete(record); }

// Expects a record handle, not a query handle. A gpu index other than 0 gives 0, as the record
// holds a single name.
uint32_t GetHandleName_GL(GFXHandle handle, uint32_t gpu)
{
    GLHandleRecord const *record = HardwareGLRecordOf(handle);
    return record != nullptr && gpu == 0 ? record->iName : 0;
}

GFXHardwareBackEnd const &GetHardwareBackEnd_GL() { return kHardwareGLBackEnd; }

} // namespace Tovarin::EngineCore
