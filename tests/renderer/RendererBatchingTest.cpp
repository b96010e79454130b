/*
 * Checks how the renderer gathers small vertex and index sources into shared batch buffers. The
 * fixture's helpers build the sources and hand them to the current batch, then the batch is locked
 * and read back to compare positions, normals, texture coordinates, colours and indices with
 * worked values. Each added subset is transformed by the model matrix set on the device at that
 * moment, so a test sets the matrix before adding. The first subset fixes which buffers the batch
 * uses until the batch is cleared, so cases that share a renderer clear it between them.
 */
#include "renderer/Renderer.h"

#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/resources/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using VB = GFXVertexBuffer;

// One vertex of a batch as read back.
struct BatchVertex
{
    Vector3 vPosition;
    Vector3 vNormal;
    Vector2 vUV;
    uint32_t iColor = 0;
};

// Compares component by component with a tolerance of 1e-5, since the rotated cases go through
// float products that need not come out exact.
void ExpectNear3(Vector3 const &a, Vector3 const &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A renderer on the kernel's null device, whose batch buffers are made
// with the renderer, and small sources to add.
class RendererBatching : public MeshTest::ResourceFixture
{
protected:
    // The base fixture comes first because the renderer is built on its device. The identity
    // matrix gives every test the same start, with sources landing in the batch unmoved.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        pRenderer = std::make_unique<Renderer>(device);
        SetModel(Matrix44().SetIdentity());
    }
    // Undoes SetUp in reverse: the renderer goes while the device and the sources still exist, and
    // the base fixture closes last.
    void TearDown() override
    {
        pRenderer.reset();
        for (VB *vb : aSources)
            vb->Release();
        for (GFXIndexBuffer *ib : aIndexSources)
            ib->Release();
        ResourceFixture::TearDown();
    }

    // Sets the matrix that later Add calls apply. The device takes the inverse along with it, and
    // Invert works in place, so it is run on a copy to leave the model itself unchanged.
    void SetModel(Matrix44 const &model)
    {
        Matrix44 inverse = model;
        inverse.Invert();
        device->SetModelMatrix(model, &inverse);
    }

    // Vertices at (i, 2i, 3i) with normal (0, 0, normalLength) and texture
    // coordinates (0.25, 0.5).
    VB *Source(uint32_t count, VB::VertexFormat format = VB::kFormatPNT, float normalLength = 1.0f)
    {
        std::vector<Vector3> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3(float(i), float(2 * i), float(3 * i)));
        VB *vb = MeshTest::MakeVB(positions, format);
        // A source of 0 vertices skips this lock, as there is nothing to write. The empty-source
        // test depends on that case still giving a buffer to add.
        if (vb != nullptr && count > 0 && vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone)) {
            for (uint32_t i = 0; i < count; ++i) {
                vb->SetNormal(i, 0.0f, 0.0f, normalLength);
                vb->SetTexCoord(i, 0, 0.25f, 0.5f);
            }
            vb->Unlock();
        }
        // Recorded here so that TearDown releases it; callers can pass the result straight to Add
        // and forget it.
        aSources.push_back(vb);
        return vb;
    }
    // Makes a colour-only buffer with one entry per vertex, to go beside a source that has no
    // colours of its own. It shares the release list with the vertex sources.
    VB *Colours(std::vector<uint32_t> const &rgba)
    {
        VB *vb = nullptr;
        EXPECT_TRUE(VB::Create(VB::kFormatC, VB::kUsageStatic, 0, uint32_t(rgba.size()), &vb));
        if (vb != nullptr && vb->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone)) {
            for (uint32_t i = 0; i < rgba.size(); ++i)
                vb->SetColorRGBA(i, GFXColor().SetR8G8B8A8(rgba[i]));
            vb->Unlock();
        }
        aSources.push_back(vb);
        return vb;
    }
    GFXIndexBuffer *Indices(std::vector<uint32_t> const &indices)
    {
        GFXIndexBuffer *ib = MeshTest::MakeIB(indices);
        aIndexSources.push_back(ib);
        return ib;
    }
    // Passes on the renderer's answer: true while the batch can take more. False has two meanings,
    // either that the source was refused and nothing was added, or that it was added and the batch
    // is now due to be drawn.
    bool Add(VB *vb, GFXIndexBuffer *ib = nullptr, VB *cb = nullptr, Vector2 offset = Vector2(0, 0),
             Vector2 scale = Vector2(1, 1))
    {
        return pRenderer->AddToCurrentBatch(vb, ib, cb, offset, scale);
    }

    // Copies out the filled part of the current batch, and gives an empty list when no batch is
    // open or the lock fails. Each call locks and copies everything again, so a test that looks at
    // several vertices does better to keep the result.
    std::vector<BatchVertex> BatchVertices() const
    {
        std::vector<BatchVertex> out;
        VB *vb = pRenderer->GetCurrentBatchVertexBuffer();
        // The usable count is what has been added, not the capacity: after one source of 3 the
        // buffer may hold 512 vertices, but 3 are read.
        uint32_t const n = vb != nullptr ? vb->GetUsableVertexCount() : 0;
        if (n == 0 || !vb->Lock(VB::kLockRead, 0, n, VB::kLockOptionNone))
            return out;
        for (uint32_t i = 0; i < n; ++i) {
            BatchVertex v;
            v.vPosition = vb->GetPosition(i);
            v.vNormal = vb->GetNormal(i);
            v.vUV = vb->GetTexCoord(i, 0);
            // Without colours in the batch format, iColor keeps its 0.
            if (vb->HasColorInfos())
                v.iColor = vb->GetColorRGBA(i).GetR8G8B8A8();
            out.push_back(v);
        }
        vb->Unlock();
        return out;
    }
    // An empty list stands for a batch that has no index buffer as well as for no batch at all.
    std::vector<uint32_t> BatchIndices() const
    {
        GFXIndexBuffer *ib = pRenderer->GetCurrentBatchIndexBuffer();
        return ib != nullptr ? MeshTest::ReadIndices(ib, ib->GetUsableIndexCount()) : std::vector<uint32_t>();
    }

    std::unique_ptr<Renderer> pRenderer;
    // Each entry is a reference held for the test and given back in TearDown, colour buffers
    // included.
    std::vector<VB *> aSources;
    std::vector<GFXIndexBuffer *> aIndexSources;
};

} // namespace

TEST_F(RendererBatching, TheFirstSubsetChoosesTheBatchBuffer)
{
    // This device does not want reversed formats: only 1 and 15 exist.
    ASSERT_NE(pRenderer->GetBatchVertexBuffer(VB::kFormatPNT), nullptr);
    ASSERT_NE(pRenderer->GetBatchVertexBuffer(VB::kFormatPNCT), nullptr);
    EXPECT_EQ(pRenderer->GetBatchVertexBuffer(VB::kFormatTNP), nullptr);
    // The starting capacities, with nothing filled in yet. The growth test begins from the same
    // 512 vertices.
    EXPECT_EQ(pRenderer->GetBatchIndexBuffer()->GetIndexCount(), 1024u);
    EXPECT_EQ(pRenderer->GetBatchVertexBuffer(VB::kFormatPNT)->GetVertexCount(), 512u);
    EXPECT_EQ(pRenderer->GetBatchVertexBuffer(VB::kFormatPNT)->GetUsableVertexCount(), 0u);
    struct Case
    {
        char const *sName;
        VB::VertexFormat eSource;
        bool bColourBuffer;
        bool bIndexed;
        uint8_t iBatch; // 0: refused, nothing added
    };
    // A separate colour buffer moves a PNT source into the PNCT batch, because the colours need a
    // place in the vertex. The two refused formats expect batch 0.
    Case const cases[] = {
        {"1 without colours", VB::kFormatPNT, false, true, VB::kFormatPNT},
        {"1 with a colour buffer", VB::kFormatPNT, true, false, VB::kFormatPNCT},
        {"15", VB::kFormatPNCT, false, true, VB::kFormatPNCT},
        {"17: the other family was not made", VB::kFormatTNP, false, false, 0},
        {"2: never batched", VB::kFormatPNTWI, false, false, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        VB *source = Source(3, c.eSource);
        VB *colours = c.bColourBuffer ? Colours({1, 2, 3}) : nullptr;
        bool const more = Add(source, c.bIndexed ? Indices({0, 1, 2}) : nullptr, colours);
        EXPECT_EQ(more, c.iBatch != 0);
        if (c.iBatch == 0) {
            EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), nullptr);
            EXPECT_EQ(pRenderer->GetCurrentBatchIndexBuffer(), nullptr);
        } else {
            EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), pRenderer->GetBatchVertexBuffer(c.iBatch));
            // The index buffer takes part only when the first source has one.
            EXPECT_EQ(pRenderer->GetCurrentBatchIndexBuffer(),
                      c.bIndexed ? pRenderer->GetBatchIndexBuffer() : nullptr);
            EXPECT_EQ(BatchVertices().size(), 3u);
        }
        // Without this the next case would join the batch already open instead of choosing its own
        // buffer. Clearing after a refused source is fine too.
        pRenderer->ClearCurrentBatch();
        EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), nullptr);
        EXPECT_EQ(pRenderer->GetBatchVertexBuffer(VB::kFormatPNT)->GetUsableVertexCount(), 0u);
        EXPECT_EQ(pRenderer->GetBatchIndexBuffer()->GetUsableIndexCount(), 0u);
    }
}

TEST_F(RendererBatching, TheModelMatrixMovesPositionsAndNormals)
{
    // Sine and cosine of 45 degrees, about 0.7071.
    float const s = std::sqrt(0.5f);
    struct Case
    {
        char const *sName;
        Matrix44 oModel;
        float fNormalLength;
        Vector3 vPosition; // of source vertex 1, (1, 2, 3)
        Vector3 vNormal;
    };
    // Matrices are given row by row with the move in the fourth column. For the quarter turn, (1,
    // 2, 3) becomes x = 3, y = 2, z = -1. For the eighth turn, x = s - 2s + 5 = 5 - s and y = s +
    // 2s = 3s. A normal of length 2 shows whether it was normalised: it would come out with length
    // 1.
    Case const cases[] = {
        {"translation: normals copied as they are", Matrix44().CreateTranslation(10, 20, 30), 2.0f,
         Vector3(11, 22, 33), Vector3(0, 0, 2)},
        {"uniform scale 2: normals renormalised", Matrix44().CreateScale(2, 2, 2), 1.0f, Vector3(2, 4, 6),
         Vector3(0, 0, 1)},
        {"quarter turn about y: normals turned, not normalised",
         Matrix44().Set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1), 2.0f, Vector3(3, 2, -1),
         Vector3(2, 0, 0)},
        {"eighth turn about z and a move", Matrix44().Set(s, -s, 0, 5, s, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         1.0f, Vector3(5 - s, 3 * s, 3), Vector3(0, 0, 1)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SetModel(c.oModel);
        ASSERT_TRUE(Add(Source(3, VB::kFormatPNT, c.fNormalLength)));
        std::vector<BatchVertex> const batch = BatchVertices();
        ASSERT_EQ(batch.size(), 3u);
        ExpectNear3(batch[1].vPosition, c.vPosition);
        ExpectNear3(batch[1].vNormal, c.vNormal);
        pRenderer->ClearCurrentBatch();
    }
}

TEST_F(RendererBatching, IndicesFollowTheBatchAndMirroringTurnsThem)
{
    // An indexed batch: a second subset's indices move past the first's
    // vertices; a mirrored one writes them backwards; one without indices
    // gets a run.
    ASSERT_TRUE(Add(Source(3), Indices({0, 1, 2})));
    SetModel(Matrix44().CreateScale(-1, 1, 1));
    ASSERT_TRUE(Add(Source(4), Indices({0, 1, 2, 0, 2, 3})));
    SetModel(Matrix44().SetIdentity());
    ASSERT_TRUE(Add(Source(3)));
    EXPECT_EQ(BatchIndices(), (std::vector<uint32_t>{0, 1, 2, 6, 5, 3, 5, 4, 3, 7, 8, 9}));
    EXPECT_EQ(BatchVertices().size(), 10u);
    // Batch vertex 4 is vertex 1 of the second source, (1, 2, 3) with x mirrored.
    ExpectNear3(BatchVertices()[4].vPosition, Vector3(-1, 2, 3));
    pRenderer->ClearCurrentBatch();

    // A batch without indices: an indexed subset is written out one vertex
    // per index, in order even when mirrored.
    ASSERT_TRUE(Add(Source(3)));
    SetModel(Matrix44().CreateScale(-1, 1, 1));
    // The source has 4 vertices but 3 indices, so 3 are written and vertex 0 is left out, making 6
    // in all.
    ASSERT_TRUE(Add(Source(4), Indices({3, 1, 2})));
    EXPECT_EQ(pRenderer->GetCurrentBatchIndexBuffer(), nullptr);
    std::vector<BatchVertex> const batch = BatchVertices();
    ASSERT_EQ(batch.size(), 6u);
    ExpectNear3(batch[3].vPosition, Vector3(-3, 6, 9));
    ExpectNear3(batch[4].vPosition, Vector3(-1, 2, 3));
    ExpectNear3(batch[5].vPosition, Vector3(-2, 4, 6));
}

TEST_F(RendererBatching, TextureCoordinatesAndColours)
{
    struct Case
    {
        char const *sName;
        Vector2 vOffset, vScale;
        Vector2 vUV;
    };
    // The scale is applied before the offset: 0.25 x 2 + 0.5 = 1.0. Adding the offset first would
    // give (0.25 + 0.5) x 2 = 1.5.
    Case const cases[] = {
        {"no transform: copied", Vector2(0, 0), Vector2(1, 1), Vector2(0.25f, 0.5f)},
        {"offset (0.5, 0), scale (2, 2)", Vector2(0.5f, 0), Vector2(2, 2), Vector2(1.0f, 1.0f)},
        {"scale only", Vector2(0, 0), Vector2(1, 3), Vector2(0.25f, 1.5f)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(Add(Source(2), nullptr, nullptr, c.vOffset, c.vScale));
        EXPECT_NEAR(BatchVertices()[1].vUV.x, c.vUV.x, 1e-6f);
        EXPECT_NEAR(BatchVertices()[1].vUV.y, c.vUV.y, 1e-6f);
        pRenderer->ClearCurrentBatch();
    }

    // Colours come from the colour buffer, vertex by vertex.
    ASSERT_TRUE(Add(Source(2), nullptr, Colours({0x11223344u, 0xAABBCCDDu})));
    ASSERT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), pRenderer->GetBatchVertexBuffer(VB::kFormatPNCT));
    EXPECT_EQ(BatchVertices()[0].iColor, 0x11223344u);
    EXPECT_EQ(BatchVertices()[1].iColor, 0xAABBCCDDu);
}

TEST_F(RendererBatching, BuffersGrowAndTheHeadroomClosesTheBatch)
{
    // 32512 = 32768 - 8 x 32 vertices: the subset that reaches it is added,
    // and the answer says to draw the batch now.
    VB *source = Source(32);
    uint32_t added = 0;
    // The last call adds its vertices and still answers false, so it is not counted: added ends at
    // 1015, and 1015 + 1 = 32512 / 32.
    while (Add(source))
        ++added;
    EXPECT_EQ(added + 1, 32512u / 32u);
    VB *batch = pRenderer->GetCurrentBatchVertexBuffer();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->GetUsableVertexCount(), 32512u);
    EXPECT_EQ(batch->GetVertexCount(), 32768u);
    // The last vertex of the last copy, number 31 of its source, which shows that the contents
    // survived the growth.
    ExpectNear3(BatchVertices()[32511].vPosition, Vector3(31, 62, 93));
    pRenderer->ClearCurrentBatch();
    // Grown buffers keep their size for the next batch.
    EXPECT_EQ(pRenderer->GetBatchVertexBuffer(VB::kFormatPNT)->GetVertexCount(), 32768u);
}

TEST_F(RendererBatching, AnEmptySourceAddsNothing)
{
    // The open batch gives the refused calls something to damage: indices written before the empty
    // source was noticed would show up in the list below.
    ASSERT_TRUE(Add(Source(3), Indices({0, 1, 2})));
    EXPECT_FALSE(Add(Source(0), Indices({0, 1, 2})));
    EXPECT_TRUE(Logged('W', "Locking an empty vertex buffer"));
    EXPECT_FALSE(Add(nullptr));
    // The batch holds the first subset only, indices and vertices alike.
    EXPECT_EQ(BatchIndices(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(BatchVertices().size(), 3u);
}

} // namespace Tovarin::EngineCore
