#pragma once

#include "BufferTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Frustum.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::MeshTest {

// A vertex buffer of the given format holding the positions (when it has
// any); the other components stay zero. The caller owns the reference.
inline GFXVertexBuffer *MakeVB(std::vector<Vector3> const &positions,
                               GFXVertexBuffer::VertexFormat format = GFXVertexBuffer::kFormatPNT)
{
    GFXVertexBuffer *vb = nullptr;
    EXPECT_TRUE(
        GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, uint32_t(positions.size()), &vb));
    if (vb == nullptr)
        return nullptr;
    if (!positions.empty() && vb->HasPositionInfos() &&
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < positions.size(); ++i)
            vb->SetPosition(i, positions[i].x, positions[i].y, positions[i].z);
        vb->Unlock();
    }
    return vb;
}

inline GFXIndexBuffer *MakeIB(std::vector<uint32_t> const &indices, uint8_t size = 2)
{
    GFXIndexBuffer *ib = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(size, GFXIndexBuffer::kUsageStatic, 0, uint32_t(indices.size()), &ib));
    if (ib == nullptr)
        return nullptr;
    if (!indices.empty() && ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < indices.size(); ++i)
            ib->SetIndex(i, indices[i]);
        ib->Unlock();
    }
    return ib;
}

inline std::vector<uint32_t> ReadIndices(GFXIndexBuffer *ib, uint32_t count = ~0u)
{
    std::vector<uint32_t> out;
    if (ib == nullptr || !ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return out;
    uint32_t const n = count < ib->GetIndexCount() ? count : ib->GetIndexCount();
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(ib->GetIndex(i));
    ib->Unlock();
    return out;
}

inline std::vector<Vector3> ReadPositions(GFXVertexBuffer *vb)
{
    std::vector<Vector3> out;
    if (vb == nullptr || !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return out;
    for (uint32_t i = 0; i < vb->GetVertexCount(); ++i)
        out.push_back(vb->GetPosition(i));
    vb->Unlock();
    return out;
}

// A frustum that is the box [lo, hi], its planes facing inward.
inline Frustum BoxFrustum(Vector3 const &lo, Vector3 const &hi)
{
    Frustum f;
    Vector3 const axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (uint8_t k = 0; k < 3; ++k) {
        f.SetPlane(uint8_t(2 * k), Plane(axes[k], lo));
        f.SetPlane(uint8_t(2 * k + 1), Plane(-axes[k], hi));
    }
    return f;
}

// A kernel with its device on the null back end, a work folder and a
// resource getter that keeps what it found until the test ends.
class ResourceFixture : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        sWork = oFolder / "work/";
        kernel->SetWorkPath(String(sWork.c_str()));
    }
    void TearDown() override
    {
        for (Resource *r : aHeld)
            r->Release();
        BufferFixture::TearDown();
    }

    std::string Path(char const *folder, std::string const &file)
    {
        std::string dir = sWork + "Resources/" + folder;
        std::filesystem::create_directories(dir);
        return dir + file;
    }
    static void Write(std::string const &path, std::function<void(File &)> const &write)
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        write(file);
        ASSERT_TRUE(file.Close());
    }
    template <class T> T *Get(Resource::Type type, char const *name)
    {
        Resource *r = kernel->GetResourceFactory()->GetResource(type, String(name));
        if (r != nullptr)
            aHeld.push_back(r);
        return static_cast<T *>(r);
    }

    // A temporary resource of the kind (it has a name, so that it can be
    // saved); held until the test ends.
    template <class T> T *Make(Resource::Type type)
    {
        Resource *r = kernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(r, nullptr);
        if (r != nullptr)
            aHeld.push_back(r);
        return static_cast<T *>(r);
    }

    std::string sWork;
    std::vector<Resource *> aHeld;
};

} // namespace Tovarin::EngineCore::MeshTest
