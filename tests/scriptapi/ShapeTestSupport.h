#pragma once

// What the shape and mesh tests of both script faces share: the skeleton of
// a root "hips" with a child "leg" one unit below it, and a square mesh
// loaded from its file.

#include "files/ResourceFactory.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Tovarin::EngineCore::ShapeTestSupport {

// Gives an empty skeleton the joints "hips" and "leg", the leg at
// (0, -1, 0) below the hips, and computes its absolute values.
inline void MakeHipsAndLeg(GFXSkeleton *skeleton)
{
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->AddEmptyJoint(String("hips")));
    ASSERT_TRUE(skeleton->AddEmptyJoint(String("leg")));
    unsigned char leg = 0;
    ASSERT_TRUE(skeleton->GetJointIndex(String("leg"), leg));
    skeleton->SetJointParent(leg, String("hips"));
    skeleton->SetJointRelativeTranslationAt(leg, Vector3(0.0f, -1.0f, 0.0f));
    skeleton->ComputeAbsoluteValues();
}

// The mesh "<name>" loaded from a file the kernel's work folder holds: one
// subset, the square of side 2 around the origin facing +z (four vertices,
// indices 0 1 2 0 2 3), made by the engine and saved as a game's would be.
// The caller owns the reference.
inline GFXMesh *LoadSquareMesh(std::string const &workPath, char const *name)
{
    Kernel *kernel = Kernel::GetInstance();
    std::string const folder = workPath + "Resources/Meshes/";
    std::filesystem::create_directories(folder);
    auto *made =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
    EXPECT_NE(made, nullptr);
    if (made == nullptr)
        return nullptr;
    GFXVertexBuffer *vb = nullptr;
    GFXIndexBuffer *ib = nullptr;
    EXPECT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4, &vb));
    EXPECT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &ib));
    if (vb != nullptr && vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (uint32_t v = 0; v < 4; ++v) {
            vb->SetPosition(v, corners[v][0], corners[v][1], 0.0f);
            vb->SetNormal(v, 0.0f, 0.0f, 1.0f);
            vb->SetTexCoord(v, 0, (corners[v][0] + 1) / 2, (corners[v][1] + 1) / 2);
        }
        vb->Unlock();
    }
    if (ib != nullptr && ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        uint32_t const indices[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t i = 0; i < 6; ++i)
            ib->SetIndex(i, indices[i]);
        ib->Unlock();
    }
    GFXMeshSubset *subset = made->CreateSubset();
    subset->SetVB(vb);
    subset->SetIB(ib);
    if (vb != nullptr)
        vb->Release();
    if (ib != nullptr)
        ib->Release();
    EXPECT_TRUE(made->Save(String((folder + name + ".msh").c_str())));
    made->Release();
    auto *loaded =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->GetResource(Resource::kTypeMesh, String(name)));
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(loaded != nullptr ? loaded->GetSubsetCount() : 0u, 1u);
    return loaded;
}

} // namespace Tovarin::EngineCore::ShapeTestSupport
