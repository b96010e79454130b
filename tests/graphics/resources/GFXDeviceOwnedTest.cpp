/*
 * Exercises the resources that the graphics device makes for itself: noise and fixed textures, the
 * projector material, index buffers that stand in for fans and strips, and growing vertex buffers.
 * The fixture starts the device on the recording back end, and the tests set capabilities, ask the
 * device to create or check a resource, then read its contents back through system copies or read
 * locks. Capabilities have to be set before the resource is made, since they decide formats and
 * layouts. The random seeds are global state, which the fixture saves and puts back around each
 * test.
 */
#include "BufferTestSupport.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

class DeviceOwnedTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it fetches the device pointer that the following
        // lines use.
        BufferFixture::SetUp();
        SetTextureCaps();
        GFXDeviceCaps &caps = device->GetCaps();
        // The textures keep their texels so that the test can read them.
        caps.keepTextureSystemCopy = 1;
        iUniformSeed = Math::GetRandomSeed();
        iGaussianSeed = Math::GetGaussianRandomSeed();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a failed ASSERT too, so the seeds come back even when a
        // test stops half way.
        Math::SetRandomSeed(iUniformSeed);
        Math::SetGaussianRandomSeed(iGaussianSeed);
        BufferFixture::TearDown();
    }

    // Returns an empty vector when the texture has no system copy. Callers that index the result
    // therefore assert its size first.
    static std::vector<unsigned char> Texels(GFXTexture const *t)
    {
        unsigned char const *copy = t->GetSystemCopy();
        return copy != nullptr ? std::vector<unsigned char>(copy, copy + t->ComputeDeviceMemoryUsed())
                               : std::vector<unsigned char>();
    }

    int32_t iUniformSeed = 0;
    int32_t iGaussianSeed = 0;
};

TEST_F(DeviceOwnedTest, NoiseAndKernelAreFixedAndLeaveTheScriptSequenceAlone)
{
    // The sequence a script would see from seed 777.
    Math::SetRandomSeed(777);
    Math::SetGaussianRandomSeed(778);
    // These draws are the reference. The seeds are then set again and the device makes its texture
    // and kernel; if that used up or reseeded either generator, the later draws would no longer
    // match.
    float const expectedUniform[3] = {Math::Rand(), Math::Rand(), Math::Rand()};
    float const expectedGaussian = Math::GaussianRand(0.0f, 1.0f);

    Math::SetRandomSeed(777);
    Math::SetGaussianRandomSeed(778);
    ASSERT_TRUE(device->CreateNoiseTexture());
    std::vector<unsigned char> const first = Texels(device->GetNoiseTexture());
    Vector4 kernelFirst[GFXDevice::kRandomHemisphereKernelSize];
    device->CreateRandomHemisphereKernel();
    // The getter hands out the device's own array, so the samples are copied before the kernel is
    // made again. Otherwise the comparison below could be of the array with itself.
    std::copy_n(device->GetRandomHemisphereKernel(), GFXDevice::kRandomHemisphereKernelSize, kernelFirst);
    for (float expected : expectedUniform)
        EXPECT_EQ(Math::Rand(), expected);
    EXPECT_EQ(Math::GaussianRand(0.0f, 1.0f), expectedGaussian);

    // Made again from another script state: the same texels and samples.
    Math::SetRandomSeed(5);
    ASSERT_TRUE(device->CreateNoiseTexture());
    device->CreateRandomHemisphereKernel();
    // 16 by 16 texels of four bytes, 1024 in all. The check is fatal because the loops below index
    // into these bytes.
    ASSERT_EQ(first.size(), 16u * 16u * 4u);
    EXPECT_EQ(Texels(device->GetNoiseTexture()), first);
    for (uint32_t i = 0; i < GFXDevice::kRandomHemisphereKernelSize; ++i) {
        Vector4 const &s = device->GetRandomHemisphereKernel()[i];
        EXPECT_EQ(s.x, kernelFirst[i].x) << i;
        EXPECT_EQ(s.y, kernelFirst[i].y) << i;
        EXPECT_EQ(s.z, kernelFirst[i].z) << i;
        // Samples lie strictly on the positive z side, which makes the kernel a hemisphere.
        EXPECT_GT(s.z, 0.0f) << i;
        EXPECT_EQ(s.w, 0.0f) << i;
    }
    // The texels are the directions of the uniform generator's pairs from
    // seed 1, in order.
    Math::SetRandomSeed(1);
    for (size_t i = 0; i < 3 * 4; i += 4) {
        // Each texel takes two draws, x before y; separate statements fix that order. A pair of
        // 0.6 and 0.8 has length 1 and gives 203.2 and 228.6, and the tolerance of 1 allows for
        // the conversion to bytes.
        float const x = Math::Rand(-1.0f, 1.0f);
        float const y = Math::Rand(-1.0f, 1.0f);
        float const length = std::sqrt(x * x + y * y);
        EXPECT_NEAR(first[i], 127.0f + 127.0f * x / length, 1.0f) << i;
        EXPECT_NEAR(first[i + 1], 127.0f + 127.0f * y / length, 1.0f) << i;
    }
    // Every noise texel is a unit direction in its first two bytes.
    for (size_t i = 0; i < first.size(); i += 4) {
        // Undoes the mapping to bytes. Bytes 203 and 228 give about 0.598 and 0.795, a length of
        // 0.995; the tolerance of 0.03 covers such losses from whole bytes.
        float const x = (first[i] - 127) / 127.0f;
        float const y = (first[i + 1] - 127) / 127.0f;
        EXPECT_NEAR(std::sqrt(x * x + y * y), 1.0f, 0.03f) << i;
        EXPECT_EQ(first[i + 2], 127) << i;
        EXPECT_EQ(first[i + 3], 0) << i;
    }
}

TEST_F(DeviceOwnedTest, FixedTexturesAndTheProjectorMaterial)
{
    ASSERT_TRUE(device->CreateDummyTexture());
    GFXTexture *dummy = nullptr;
    ASSERT_TRUE(device->GetDummyTexture(dummy));
    EXPECT_EQ(dummy->GetWidth(), 8);
    ASSERT_TRUE(device->CreateDummyMaterial());
    EXPECT_TRUE(device->GetDummyMaterial()->UseDepthWrite());

    ASSERT_TRUE(device->CheckExponentialTexture());
    std::vector<unsigned char> const exp = Texels(device->GetExponentialTexture());
    ASSERT_EQ(exp.size(), 256u * 256u * 4u);
    for (uint32_t x : {0u, 32u, 200u, 255u}) {
        // The value halves about every 32 texels and the cast cuts off the fraction: x = 0 gives
        // 255, 32 gives 127, 200 gives 3, and 255 gives 0 from 0.996.
        auto const expected = uint8_t(255.0 * std::pow(2.0, -8.0 * x / 255.0));
        EXPECT_EQ(exp[x * 4], expected) << x;
        // Row 100 must equal row 0, as the value depends on x alone.
        EXPECT_EQ(exp[(100 * 256 + x) * 4], expected) << x;
        EXPECT_EQ(exp[x * 4 + 1], 0) << x;
    }
    // Made again, the device lets go of the first one.
    GFXTexture *first = device->GetExponentialTexture();
    // The extra reference keeps the old texture alive while the device replaces it. Its address
    // cannot be reused meanwhile, so the inequality means something, and a count of 1 afterwards
    // is this reference alone.
    first->AddRef();
    ASSERT_TRUE(device->CreateExponentialTexture());
    EXPECT_NE(device->GetExponentialTexture(), first);
    EXPECT_EQ(first->GetRefCount(), 1u);
    first->Release();

    ASSERT_TRUE(device->CheckProjectorMaterial());
    GFXMaterial const *projector = device->GetProjectorMaterial();
    EXPECT_EQ(projector->GetEmissive().GetR8G8B8A8(), 0x7F7F7FFFu);
    EXPECT_EQ(projector->GetDiffuse().GetR8G8B8A8(), 0u);
    EXPECT_FALSE(projector->UseDepthWrite());
    EXPECT_EQ(projector->GetTextureEffectType(), 2);
    EXPECT_EQ(projector->GetTextureFilteringMode(), 4);
    EXPECT_EQ(projector->GetTextureAddressingMode(), 1);
    // Fatal, because both modifiers are dereferenced next.
    ASSERT_TRUE(projector->HasEffectMap0Modifier() && projector->HasEffectMap1Modifier());
    EXPECT_EQ(projector->GetEffectMap0Modifier()->iTexGenKind, 5);
    EXPECT_EQ(projector->GetEffectMap1Modifier()->iTexGenKind, 4);
    struct
    {
        GFXTexture const *pTexture;
        unsigned char aInside[4];
    } const attenuation[] = {{device->GetProjectorAttenuationTexture(), {255, 255, 255, 255}},
                             {device->GetHalfAttenuationTexture(), {127, 127, 127, 255}}};
    for (auto const &a : attenuation) {
        std::vector<unsigned char> const t = Texels(a.pTexture);
        ASSERT_EQ(t.size(), 32u * 32u * 4u);
        EXPECT_EQ(std::vector<unsigned char>(t.begin(), t.begin() + 4),
                  (std::vector<unsigned char>{0, 0, 0, 0}));
        // Byte 32 * 4 * 15 is the first texel of row 15. It already has the inside colour, so the
        // zero texels checked in the first and last rows do not continue down the left edge.
        EXPECT_EQ(std::vector<unsigned char>(t.begin() + 32 * 4 * 15, t.begin() + 32 * 4 * 15 + 4),
                  std::vector<unsigned char>(a.aInside, a.aInside + 4));
        EXPECT_EQ(t[(31 * 32 + 5) * 4 + 3], 0);
    }
    // From here the earlier projector pointer must not be used; the device's getters are asked
    // again instead.
    device->ReleaseDeviceOwnedResources();
    EXPECT_EQ(device->GetProjectorMaterial(), nullptr);
    EXPECT_FALSE(device->GetDummyTexture(dummy));
}

TEST_F(DeviceOwnedTest, FakeIndexBuffersTurnFansAndStripsIntoLists)
{
    // The count is in indices, not vertices, so a fan of 6 is two triangles. Fan triangle k is 0,
    // k + 1, k + 2. Strip triangle k is k, k + 1, k + 2 with the first two swapped when k is odd,
    // as in 2, 1, 3, which keeps the winding. The long cases pin the change to four-byte indices:
    // a list has them at 65535 indices, a fan at 65536 but not at 65535.
    struct
    {
        char const *sName;
        char cKind;
        uint32_t iCount;
        uint8_t iIndexSize;
        std::vector<uint32_t> aFirst;
    } const cases[] = {
        {"fan", 'f', 6, 2, {0, 1, 2, 0, 2, 3}},          {"strip", 's', 9, 2, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"list", 'l', 6, 2, {0, 1, 2, 3, 4, 5}},         {"long list", 'l', 65535, 4, {0, 1, 2}},
        {"long fan", 'f', 65535, 2, {0, 1, 2, 0, 2, 3}}, {"longer fan", 'f', 65536, 4, {0, 1, 2}},
    };
    auto const get = [&](char kind, uint32_t count) {
        return kind == 'f'   ? device->GetFakeTriangleFanBuffer(count)
               : kind == 's' ? device->GetFakeTriangleStripBuffer(count)
                             : device->GetFakeTriangleListBuffer(count);
    };
    for (auto const &c : cases) {
        GFXIndexBuffer *b = get(c.cKind, c.iCount);
        ASSERT_NE(b, nullptr) << c.sName;
        // Asking again for the same count must return the same buffer, not a new one.
        EXPECT_EQ(get(c.cKind, c.iCount), b) << c.sName;
        EXPECT_EQ(b->GetIndexCount(), c.iCount) << c.sName;
        EXPECT_EQ(b->GetIndexSize(), c.iIndexSize) << c.sName;
        ASSERT_TRUE(b->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) << c.sName;
        for (uint32_t i = 0; i < c.aFirst.size(); ++i)
            EXPECT_EQ(b->GetIndex(i), c.aFirst[i]) << c.sName << " " << i;
        b->Unlock();
    }
}

TEST_F(DeviceOwnedTest, DynamicBuffersGrowByTheirRules)
{
    // The second request shows how each kind grows. 2D rendering ends at 1000 + 1024 = 2024 and
    // curves at 100 + 256 = 356, while particles and skinning get just what was asked. A smaller
    // request leaves the buffer as it is.
    struct
    {
        char const *sName;
        GFXDevice::DynamicBuffer eKind;
        uint32_t iFirst, iSecond, iGrown;
        uint8_t iFormat;
    } const cases[] = {
        {"2D rendering", GFXDevice::kDynamicBuffer2DRendering, 1000, 2000, 2024, GFXVertexBuffer::kFormatPT},
        {"curve", GFXDevice::kDynamicBufferCurve, 100, 300, 356, GFXVertexBuffer::kFormatPC},
        {"particle", GFXDevice::kDynamicBufferParticle, 10, 30, 30, GFXVertexBuffer::kFormatPCT},
        {"skinning", GFXDevice::kDynamicBufferSkinning, 4, 5, 5, GFXVertexBuffer::kFormatPNCTT},
        {"asking less keeps the size", GFXDevice::kDynamicBufferGrass, 12, 6, 12,
         GFXVertexBuffer::kFormatPCT},
    };
    for (auto const &c : cases) {
        ASSERT_TRUE(device->CheckDynamicBuffer(c.eKind, c.iFirst)) << c.sName;
        ASSERT_TRUE(device->CheckDynamicBuffer(c.eKind, c.iSecond)) << c.sName;
        GFXVertexBuffer *b = device->GetDynamicBuffer(c.eKind);
        EXPECT_EQ(b->GetVertexCount(), c.iGrown) << c.sName;
        EXPECT_EQ(b->GetVertexFormat(), c.iFormat) << c.sName;
    }
    // Stays set for the rest of the test, so the buffers created below are made under it. The
    // skinning buffer read next dates from before.
    device->GetCaps().reversedVertexFormats = 1;
    ASSERT_TRUE(device->CreateTrailBuffer(3));
    EXPECT_EQ(device->GetDynamicBuffer(GFXDevice::kDynamicBufferTrail)->GetVertexFormat(),
              GFXVertexBuffer::kFormatTCP);

    // Skinning vertices start white; particle quads get their corners,
    // in groups of 6 without quad support and of 4 with it.
    GFXVertexBuffer *skin = device->GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning);
    ASSERT_TRUE(skin->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    // Vertex 4 is the last of five and exists only since the buffer grew from 4, so this also
    // covers the vertices gained by growing.
    unsigned char const *colour = skin->GetLockedData(4) + skin->GetColorOffset();
    EXPECT_EQ(std::vector<unsigned char>(colour, colour + 4),
              (std::vector<unsigned char>{255, 255, 255, 255}));
    skin->Unlock();
    // With reversed formats, a skinning buffer keeps the forward one on a
    // device that multitextures.
    for (uint8_t multitexture : {1, 0}) {
        device->GetCaps().multitexture = multitexture;
        // Creates the buffer outright, so that the format is chosen again under the changed
        // capability.
        ASSERT_TRUE(device->CreateSkinningBuffer(5));
        EXPECT_EQ(device->GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning)->GetVertexFormat(),
                  multitexture != 0 ? GFXVertexBuffer::kFormatPNCTT : GFXVertexBuffer::kFormatTCNP)
            << int(multitexture);
    }
    // Six vertices are compared in both cases. Without quads they are two triangles, the second
    // starting again at (0, 0) and ending at (1, 1). With quads the fifth and sixth already belong
    // to the next quad, so the sixth is (1, 0); only that V value differs.
    struct
    {
        uint8_t iQuads;
        std::vector<float> aU, aV;
    } const quads[] = {{0, {0, 1, 1, 0, 0, 1}, {0, 0, 1, 1, 0, 1}},
                       {1, {0, 1, 1, 0, 0, 1}, {0, 0, 1, 1, 0, 0}}};
    for (auto const &q : quads) {
        device->GetCaps().quads = q.iQuads;
        ASSERT_TRUE(device->CreateParticleBuffer(8));
        ASSERT_TRUE(device->InitParticleBufferRange(0, 8));
        GFXVertexBuffer *b = device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticle);
        ASSERT_TRUE(b->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
        for (uint32_t i = 0; i < q.aU.size(); ++i) {
            EXPECT_EQ(b->GetTexCoord(i, 0).x, q.aU[i]) << int(q.iQuads) << " " << i;
            EXPECT_EQ(b->GetTexCoord(i, 0).y, q.aV[i]) << int(q.iQuads) << " " << i;
        }
        b->Unlock();
    }
}

} // namespace
} // namespace Tovarin::EngineCore
