/*
 * Rebuilds the device's graphics objects after the context that held them is gone. The caller
 * passes the vertex buffers, index buffers and textures; their device data is freed first, then
 * the two render-to tables are emptied into local arrays that remember their entries. Buffers and
 * textures are then allocated again, render-to objects are made from the remembered entries, and
 * shaders are reloaded last. All the freeing has to come before the rebuild, because the Direct3D
 * 9 reset sits between the two.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

namespace Tovarin::EngineCore {

namespace {

constexpr float kContextLossShaderBudgetSeconds = 3.0f;

// Takes every entry out of a render-to table: its device object is
// destroyed and its owner's handle cleared; the entries are kept to be made
// again.
void ContextLossTakeEntries(GFXDevice &device, PointerHashTable<GFXDevice::FBOData> &table,
                            Array<GFXDevice::FBOData> &out, bool framebuffers)
{
    // Copying first means the second loop walks the array and not the table, so a destroy call
    // that alters the table cannot upset the iteration.
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        out.Add(*table.GetAt(i));
    for (uint32_t i = 0; i < out.GetCount(); ++i) {
        GFXHandle *owner = out[i].pOwnerHandle;
        // An entry without an owner, or whose handle is already 0, has nothing to destroy; it
        // still stays in the output array.
        if (owner == nullptr || *owner == 0)
            continue;
        if (framebuffers)
            device.DestroyRenderToFramebufferObject(*owner);
        else
            device.DestroyRenderToTextureObject(*owner);
        *owner = 0;
    }
    table.RemoveAll(false);
}

} // namespace

bool GFXDevice::HandleGraphicContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer *const *vertexBuffers,
                                         uint32_t indexBufferCount, GFXIndexBuffer *const *indexBuffers,
                                         uint32_t textureCount, GFXTexture *const *textures)
{
    for (uint32_t i = 0; i < vertexBufferCount; ++i)
        vertexBuffers[i]->FreeDeviceData();
    for (uint32_t i = 0; i < indexBufferCount; ++i)
        indexBuffers[i]->FreeDeviceData();
    for (uint32_t i = 0; i < textureCount; ++i)
        textures[i]->FreeDeviceData();

    // The entries are held by value, so their colour and depth pointers can go to the create calls
    // after the tables are emptied.
    Array<FBOData> renderToTexture;
    Array<FBOData> renderToFramebuffer;
    ContextLossTakeEntries(*this, hRenderToTextureObjects, renderToTexture, false);
    ContextLossTakeEntries(*this, hRenderToFramebufferObjects, renderToFramebuffer, true);

    if (eDriver != kDriverOpenGL && eDriver != kDriverDirect3D9 && eDriver != kDriverDirect3D11 &&
        eDriver != kDriverNull)
        return true;
    // A lost Direct3D 9 device takes new objects only once it is reset; a
    // failed reset leaves them destroyed until the next call.
    if (eDriver == kDriverDirect3D9 && !HandleGraphicContextLoss_DX9())
        return true;
    for (uint32_t i = 0; i < vertexBufferCount; ++i) {
        GFXVertexBuffer *buffer = vertexBuffers[i];
        if (buffer->GetUsage() == GFXVertexBuffer::kUsageSystemMemory)
            continue;
        if (buffer->GetVertexCount() != 0) {
            buffer->AllocDeviceData(true);
        } else if (buffer->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            // An empty buffer has nothing to upload; the lock still says so.
            buffer->Unlock();
        }
    }
    for (uint32_t i = 0; i < indexBufferCount; ++i)
        indexBuffers[i]->AllocDeviceData(true);
    for (uint32_t i = 0; i < textureCount; ++i)
        textures[i]->AllocDeviceData(true);
    // The create call receives the owner's own handle, which was set to 0 when the entry was
    // taken. Entries without an owner are not made again.
    for (uint32_t i = 0; i < renderToTexture.GetCount(); ++i) {
        FBOData const &e = renderToTexture[i];
        if (e.pOwnerHandle != nullptr)
            CreateRenderToTextureObject(e.pColor, e.pDepth, e.pSecondColor, *e.pOwnerHandle);
    }
    if (eDriver == kDriverOpenGL)
        for (uint32_t i = 0; i < renderToFramebuffer.GetCount(); ++i) {
            FBOData const &e = renderToFramebuffer[i];
            if (e.pOwnerHandle != nullptr)
                CreateRenderToFramebufferObject(e.pColor, e.pDepth, e.pSecondColor, *e.pOwnerHandle);
        }
    ReloadShaders(kContextLossShaderBudgetSeconds);
    return true;
}

} // namespace Tovarin::EngineCore
