#pragma once

#include "files/ResourceFactory.h"
#include "foundation/Box.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

namespace TestSupport {

// A temporary mesh of the kernel's resource factory: a square of side 2
// centred on the origin, facing +z, four vertices with normals and texture
// coordinates (0, 0) to (1, 1), and two triangles. The caller releases it;
// null when it could not be made.
inline Tovarin::EngineCore::GFXMesh *MakePanelMesh()
{
    using namespace Tovarin::EngineCore;
    auto *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
    EXPECT_NE(mesh, nullptr);
    if (mesh == nullptr)
        return nullptr;
    GFXMeshSubset *subset = mesh->CreateSubset();
    GFXVertexBuffer *vb = nullptr;
    EXPECT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4, &vb));
    float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    EXPECT_TRUE(vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 4; ++i) {
        vb->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
        vb->SetNormal(i, 0.0f, 0.0f, 1.0f);
        vb->SetTexCoord(i, 0, 0.5f * (corners[i][0] + 1.0f), 0.5f * (corners[i][1] + 1.0f));
    }
    vb->Unlock();
    subset->SetVB(vb);
    vb->Release();
    GFXIndexBuffer *ib = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &ib));
    uint32_t const indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 6; ++i)
        ib->SetIndex(i, indices[i]);
    ib->Unlock();
    subset->SetIB(ib);
    ib->Release();
    subset->SetBoundingBox(Box(Vector3(-1, -1, 0), Vector3(1, 1, 0)));
    mesh->ComputeBoundingVolumes();
    return mesh;
}

} // namespace TestSupport
