/*
 * Small vertex and index sources are merged here into a few shared dynamic buffers, with positions
 * and normals already moved by the device's model matrix, so that several subsets share one set of
 * buffers. CreateBatchingBuffers fills the slots, AddToCurrentBatch opens a batch with its first
 * source and appends later ones, and ClearCurrentBatch rewinds the buffers for the next batch. The
 * usable counts of the batch buffers serve as write positions, and an add moves them on only after
 * its writes are done. The model matrix has to be set on the device before each add.
 */
#include "renderer/Renderer.h"

#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kRendererBatchingIndexCapacity = 1024;
constexpr uint32_t kRendererBatchingVertexCapacity = 512;
// Buffers grow at once to this many entries; the headroom test keeps every
// batch below it.
constexpr uint32_t kRendererBatchingGrowth = 32768;
// A 16-bit index reaches this many vertices.
constexpr uint32_t kRendererBatchingIndexRange = 65536;
constexpr float kRendererBatchingEpsilon = 0.000001f;
// The batch formats, in the order of the renderer's slots.
constexpr uint8_t kRendererBatchingFormats[4] = {GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kFormatPNCT,
                                                 GFXVertexBuffer::kFormatTNP, GFXVertexBuffer::kFormatTCNP};

// The batch format a batch opened by a source of this format takes; 0 for
// a source that cannot be batched.
uint8_t RendererBatchingFormatFor(uint8_t source, bool hasColourBuffer)
{
    // Colour may come from the source or from a separate buffer, so a PNT source with a colour
    // buffer opens a PNCT batch. The attribute order of the source is kept, because only the slots
    // of the device's order get filled.
    switch (source) {
    case GFXVertexBuffer::kFormatPNT:
        return hasColourBuffer ? GFXVertexBuffer::kFormatPNCT : GFXVertexBuffer::kFormatPNT;
    case GFXVertexBuffer::kFormatPNCT:
        return GFXVertexBuffer::kFormatPNCT;
    case GFXVertexBuffer::kFormatTNP:
        return hasColourBuffer ? GFXVertexBuffer::kFormatTCNP : GFXVertexBuffer::kFormatTNP;
    case GFXVertexBuffer::kFormatTCNP:
        return GFXVertexBuffer::kFormatTCNP;
    default:
        return 0;
    }
}

Vector3 RendererBatchingRead3(unsigned char const *vertex, int8_t offset)
{
    // A negative offset marks an attribute the format lacks, which reads as zero. The copy goes
    // through memcpy because a byte offset need not be aligned for a float.
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (offset >= 0)
        std::memcpy(v, vertex + offset, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

void RendererBatchingWrite3(unsigned char *vertex, int8_t offset, Vector3 const &v)
{
    if (offset < 0)
        return;
    float const f[3] = {v.x, v.y, v.z};
    std::memcpy(vertex + offset, f, sizeof(f));
}

} // namespace

GFXVertexBuffer *Renderer::GetBatchVertexBuffer(uint8_t format) const
{
    // A matching slot that was never filled gives null too, and AddToCurrentBatch then refuses to
    // open a batch.
    for (uint32_t i = 0; i < 4; ++i)
        if (kRendererBatchingFormats[i] == format)
            return aBatchVBs[i];
    return nullptr;
}

bool Renderer::CreateBatchingBuffers()
{
    if (pBatchIB == nullptr) {
        if (GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, kRendererBatchingIndexCapacity,
                                   &pBatchIB))
            pBatchIB->SetUsableIndexCount(0);
        else if (pBatchIB != nullptr) {
            pBatchIB->Release();
            pBatchIB = nullptr;
        }
    }
    bool const reversed = pDevice != nullptr && pDevice->GetCaps().reversedVertexFormats != 0;
    // A device with reversed formats gets slots 2 and 3 (TNP, TCNP), any other slots 0 and 1.
    // Slots already filled are kept, so a repeated call only retries the null ones.
    uint32_t const first = reversed ? 2 : 0;
    for (uint32_t i = first; i < first + 2; ++i) {
        if (aBatchVBs[i] != nullptr)
            continue;
        GFXVertexBuffer *buffer = nullptr;
        if (GFXVertexBuffer::Create(GFXVertexBuffer::VertexFormat(kRendererBatchingFormats[i]),
                                    GFXVertexBuffer::kUsageDynamic, 0, kRendererBatchingVertexCapacity,
                                    &buffer)) {
            buffer->SetUsableVertexCount(0);
            aBatchVBs[i] = buffer;
        } else if (buffer != nullptr)
            buffer->Release();
    }
    // A failed creation does not show in the result but as a null slot. Without the index buffer,
    // indexed sources are written out one vertex per index; without the vertex buffer, opening a
    // batch fails.
    return true;
}

void Renderer::DestroyBatchingBuffers()
{
    if (pBatchIB != nullptr)
        pBatchIB->Release();
    pBatchIB = nullptr;
    for (GFXVertexBuffer *&buffer : aBatchVBs) {
        if (buffer != nullptr)
            buffer->Release();
        buffer = nullptr;
    }
    // These two borrow from the slots without a reference of their own, so they must not outlive
    // the releases above.
    pCurrentBatchVB = nullptr;
    pCurrentBatchIB = nullptr;
    bBatchOpen = false;
}

void Renderer::ClearCurrentBatch()
{
    // The counts are reset while the pointers still lead to the buffers. The next batch starts at
    // the count it finds, so a leftover 300 would put its first vertex behind 300 old ones.
    if (pCurrentBatchIB != nullptr)
        pCurrentBatchIB->SetUsableIndexCount(0);
    if (pCurrentBatchVB != nullptr)
        pCurrentBatchVB->SetUsableVertexCount(0);
    pCurrentBatchVB = nullptr;
    pCurrentBatchIB = nullptr;
}

bool Renderer::AddToCurrentBatch(GFXVertexBuffer *vb, GFXIndexBuffer *ib, GFXVertexBuffer *cb,
                                 Vector2 const &uvOffset, Vector2 const &uvScale)
{
    // False can mean two things: the source was refused and the batch stays as it was, or it was
    // added and the headroom test at the end failed. Only in the second case has the usable vertex
    // count grown.
    if (vb == nullptr || pDevice == nullptr)
        return false;
    Matrix44 model;
    pDevice->GetModelMatrix(model);
    bool const translateOnly = model.IsIdentity33();
    bool renormalise = false;
    bool mirrored = false;
    if (!translateOnly) {
        float const d = model.Determinant33();
        // A rotation has determinant 1 and keeps normals at unit length, while a uniform scale of
        // 2 gives 8 and calls for normalising. A negative determinant means a mirroring matrix,
        // which flips the triangles' winding.
        renormalise = std::fabs(d - 1.0f) >= kRendererBatchingEpsilon;
        mirrored = d < 0.0f;
    }

    // A new batch takes the buffers of its first subset's kind.
    bool const opening = pCurrentBatchVB == nullptr;
    GFXVertexBuffer *batchVB = pCurrentBatchVB;
    GFXIndexBuffer *batchIB = pCurrentBatchIB;
    if (opening) {
        // The first source fixes the format for the whole batch. The current pointers are set only
        // at the end, so a failed opening leaves no batch behind.
        uint8_t const format = RendererBatchingFormatFor(uint8_t(vb->GetVertexFormat()), cb != nullptr);
        batchVB = format != 0 ? GetBatchVertexBuffer(format) : nullptr;
        if (batchVB == nullptr)
            return false;
        batchIB = ib != nullptr ? pBatchIB : nullptr;
    }

    bool const expand = ib != nullptr && batchIB == nullptr;
    bool const transformUV =
        !(uvOffset.IsNullEps() && Math::IsEqualEps(uvScale.x, 1.0f, kRendererBatchingEpsilon) &&
          Math::IsEqualEps(uvScale.y, 1.0f, kRendererBatchingEpsilon));
    uint32_t const sourceVertices = vb->GetUsableVertexCount();
    uint32_t const sourceIndices = ib != nullptr ? ib->GetUsableIndexCount() : 0;
    uint32_t const base = batchVB->GetUsableVertexCount();
    // n counts the vertices to append and k the indices. A quad of 4 vertices and 6 indices gives
    // n = 4, k = 6 in an indexed batch, but n = 6 in one without indices, where k goes unused. A
    // source without indices gets a plain run, one index per vertex.
    uint32_t const n = expand ? sourceIndices : sourceVertices;
    uint32_t const k = (expand || ib == nullptr) ? sourceVertices : sourceIndices;
    uint32_t const i0 = batchIB != nullptr ? batchIB->GetUsableIndexCount() : 0;
    // 16-bit indices cannot reach past 65535: such a subset is refused.
    if (batchIB != nullptr && base + n > kRendererBatchingIndexRange)
        return false;

    // Growth, geometric and at once to the working size.
    if (batchIB != nullptr && batchIB->GetIndexCount() < i0 + k) {
        // With a capacity of 1024, i0 = 1000 and k = 60, the largest of 2048, 32768 and 1060 is
        // taken, so later adds seldom resize.
        uint32_t const size = std::max({2 * batchIB->GetIndexCount(), kRendererBatchingGrowth, i0 + k});
        if (!batchIB->Resize(size)) {
            batchIB->SetUsableIndexCount(i0);
            return false;
        }
        batchIB->SetUsableIndexCount(i0);
    }
    if (batchVB->GetVertexCount() < base + n) {
        uint32_t const size = std::max({2 * batchVB->GetVertexCount(), kRendererBatchingGrowth, base + n});
        if (!batchVB->Resize(size)) {
            batchVB->SetUsableVertexCount(base);
            return false;
        }
        batchVB->SetUsableVertexCount(base);
    }

    // Every lock is taken before anything is written, so that a failed
    // lock leaves the batch as it was (no indices beyond its vertices).
    // An empty source warns as it is locked, and adds nothing.
    if (!vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return false;
    // In an indexed batch n is the source's vertex count, so past this test sourceVertices - 1
    // below cannot wrap.
    if (n == 0 || (batchIB != nullptr && k == 0)) {
        vb->Unlock();
        return false;
    }
    bool const readIB = ib != nullptr;
    // A colour buffer that is vb itself is already locked and must not be locked twice.
    bool const readCB = cb != nullptr && cb != vb;
    // The lock starts at base, so index j in the loops below counts from the first new vertex, not
    // from the start of the buffer.
    bool locked = batchVB->Lock(GFXVertexBuffer::kLockWrite, base, n, GFXVertexBuffer::kLockOptionNone);
    bool ibLocked = false;
    bool cbLocked = false;
    bool batchIBLocked = false;
    if (locked && readIB)
        locked = ibLocked = ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
    if (locked && readCB)
        locked = cbLocked = cb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    if (locked && batchIB != nullptr)
        locked = batchIBLocked =
            batchIB->Lock(GFXIndexBuffer::kLockWrite, i0, k, GFXIndexBuffer::kLockOptionNone);
    auto unlockAll = [&] {
        if (batchIBLocked)
            batchIB->Unlock();
        if (cbLocked)
            cb->Unlock();
        if (ibLocked)
            ib->Unlock();
        if (batchVB->IsLockedForWriting())
            batchVB->Unlock();
        vb->Unlock();
    };
    if (!locked) {
        unlockAll();
        return false;
    }

    // Indices: the source's (or a run) moved past the batch's vertices; a
    // mirrored subset writes them backwards, turning every triangle.
    if (batchIB != nullptr) {
        for (uint32_t j = 0; j < k; ++j) {
            // For k = 6 the mirrored order is 5, 4, 3, 2, 1, 0: both triangles are kept, each with
            // its winding turned.
            uint32_t const from = mirrored ? k - 1 - j : j;
            // An index past the source's vertices is held to its last one.
            uint32_t const value =
                base + (ib != nullptr ? std::min(ib->GetIndex(from), sourceVertices - 1) : from);
            batchIB->SetIndex(j, value);
        }
    }

    // Vertices, through each buffer's own attribute offsets.
    GFXVertexBuffer const *colours = cb != nullptr ? cb : (vb->HasColorInfos() ? vb : nullptr);
    // The batch's format decides: a batch without colour drops the colours of a later source.
    bool const batchHasColour = batchVB->HasColorInfos();
    Vector3 const translation = model.GetTranslation();
    int8_t const uvIn = vb->GetTexCoordOffset(0), uvOut = batchVB->GetTexCoordOffset(0);
    for (uint32_t j = 0; j < n; ++j) {
        uint32_t s = expand ? ib->GetIndex(j) : j;
        if (s >= sourceVertices)
            s = 0;
        unsigned char const *in = vb->GetLockedData(s);
        unsigned char *out = batchVB->GetLockedData(j);
        Vector3 const position = RendererBatchingRead3(in, vb->GetPositionOffset());
        RendererBatchingWrite3(out, batchVB->GetPositionOffset(),
                               translateOnly ? position + translation : model.TransformVector34(position));
        Vector3 normal = RendererBatchingRead3(in, vb->GetNormalOffset());
        if (!translateOnly) {
            normal = model.TransformVector33(normal);
            if (renormalise)
                normal.Normalize();
        }
        RendererBatchingWrite3(out, batchVB->GetNormalOffset(), normal);
        if (batchHasColour) {
            // Opaque white stands in for a source without colours.
            uint32_t colour = 0xFFFFFFFFu;
            if (colours != nullptr && s < colours->GetUsableVertexCount())
                std::memcpy(&colour, colours->GetLockedData(s) + colours->GetColorOffset(), sizeof(colour));
            std::memcpy(out + batchVB->GetColorOffset(), &colour, sizeof(colour));
        }
        if (uvOut >= 0) {
            float uv[2] = {0.0f, 0.0f};
            if (uvIn >= 0)
                std::memcpy(uv, in + uvIn, sizeof(uv));
            if (transformUV) {
                uv[0] = uvOffset.x + uv[0] * uvScale.x;
                uv[1] = uvOffset.y + uv[1] * uvScale.y;
            }
            std::memcpy(out + uvOut, uv, sizeof(uv));
        }
    }
    unlockAll();

    if (batchIB != nullptr)
        batchIB->SetUsableIndexCount(std::min(i0 + k, batchIB->GetIndexCount()));
    batchVB->SetUsableVertexCount(std::min(base + n, batchVB->GetVertexCount()));
    pCurrentBatchVB = batchVB;
    pCurrentBatchIB = batchIB;

    uint32_t const indexCount = batchIB != nullptr ? batchIB->GetUsableIndexCount() : 0;
    // The result asks for room for eight more subsets of the largest size. If iBatchMaxVertexCount
    // were 512, the batch would report itself full from 32768 - 4096 = 28672 vertices on.
    return batchVB->GetUsableVertexCount() + 8 * iBatchMaxVertexCount < kRendererBatchingGrowth &&
           indexCount + 8 * iBatchIndexLimit < kRendererBatchingGrowth;
}

} // namespace Tovarin::EngineCore
