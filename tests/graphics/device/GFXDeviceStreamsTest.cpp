/*
 * Checks which vertex buffer feeds each stream slot after SetupVPU_Streams, and with what stride,
 * offset and main-source mark. A test makes buffers through the fixture, sets them as sources on
 * the device, adjusts material, pass or capability flags, calls SetupVPU_Streams and then reads
 * the slots back from the current context. Sources and flags persist on the device between calls,
 * so a table-driven test has to set what its case depends on before each set-up. The fixture
 * detaches the sources and releases the buffers at the end, while program flags, capabilities and
 * configuration bytes are put back by the test that changed them.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;
using VB = GFXVertexBuffer;

// The kernel's device on the null back end with the recording hardware
// table, so that static buffers get device objects and system-memory
// buffers do not.
class StreamsFixture : public BufferTest::BufferFixture
{
protected:
    // The base fixture has to run first, because the context looked up here is the current one of
    // the device it sets up.
    void SetUp() override
    {
        BufferFixture::SetUp();
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(GFXMaterial::Create(&material));
    }
    // Detaches every source, the light map and the material from the device before their
    // references are released, so the device is not left pointing at released objects. The base
    // fixture goes last because the buffers and the material are released while its device is
    // still up.
    void TearDown() override
    {
        device->SetVertexSource(nullptr);
        device->SetColorSource(nullptr);
        device->SetTangentSource(nullptr);
        device->SetLightMapSource(nullptr);
        device->SetLightMap(nullptr);
        device->SetMaterial(nullptr);
        device->SetSkinningState(false, false);
        device->SetAdditivePass(false);
        material->Release();
        for (VB *buffer : aBuffers)
            buffer->Release();
        BufferFixture::TearDown();
    }

    // Makes a buffer and keeps it in aBuffers, whose references TearDown releases, so a test must
    // not release the result itself. A failed creation is recorded without ending the test and
    // gives null, which is why callers assert on the pointer before using it.
    VB *Buffer(VB::VertexFormat format, VB::Usage usage = VB::kUsageStatic, uint32_t count = 8)
    {
        VB *buffer = nullptr;
        EXPECT_TRUE(VB::Create(format, usage, 0, count, &buffer));
        if (buffer != nullptr)
            aBuffers.push_back(buffer);
        return buffer;
    }

    // What a slot should hold: the buffer's device object (or its system
    // copy without one), its stride and the component offset.
    ::testing::AssertionResult Bound(uint32_t slot, VB const *buffer, int8_t offset, bool main) const
    {
        if (!context->IsStreamEnabled(slot))
            return ::testing::AssertionFailure() << "slot " << slot << " is empty";
        Ctx::Stream const &s = context->GetStream(slot);
        // A slot names either a device object or a memory address. With a device object the
        // pointer has to be null, and the position inside the buffer is carried by the offset
        // alone.
        void const *pointer = buffer->GetDeviceObject() != 0 ? nullptr : buffer->GetSystemData();
        if (s.hBuffer != buffer->GetDeviceObject() || s.pPointer != pointer)
            return ::testing::AssertionFailure() << "slot " << slot << " reads another buffer";
        // The offset is signed because a negative value stands for a component the buffer lacks.
        // It is rejected before the cast, which would turn -1 into 4294967295.
        if (s.iStride != buffer->GetVertexSize() || offset < 0 || s.iOffset != uint32_t(offset))
            return ::testing::AssertionFailure()
                   << "slot " << slot << " stride " << s.iStride << " offset " << s.iOffset;
        // Checked apart from the buffer itself, since the same buffer can serve as main source in
        // one slot and as a separate source in another test's slot.
        if (context->IsStreamFromMainSource(slot) != main)
            return ::testing::AssertionFailure() << "slot " << slot << " main-source bit is wrong";
        return ::testing::AssertionSuccess();
    }
    // Slots are collected in ascending order, so the result can be compared directly with a sorted
    // list. Such a comparison catches an unexpected extra slot as well as a missing one.
    std::vector<uint32_t> EnabledSlots() const
    {
        std::vector<uint32_t> slots;
        for (uint32_t k = 0; k < Ctx::kStreamSlotCount; ++k)
            if (context->IsStreamEnabled(k))
                slots.push_back(k);
        return slots;
    }

    Ctx *context = nullptr;
    GFXMaterial *material = nullptr;
    std::vector<VB *> aBuffers;
};

} // namespace

// The main source's components go to their slots with the buffer's stride
// and their offsets, from the device object when there is one and from the
// system copy otherwise; set-up empties whatever a previous draw bound.
TEST_F(StreamsFixture, MainSourceComponentsGoToTheirSlots)
{
    // Expected slots are written as numbers: position is 0, normal 1, and the two texture
    // coordinate sets are 3 and 4. The two 2D layouts hold the same components in opposite order,
    // so they share the slots {0, 3} and differ only in the offsets checked below.
    struct Case
    {
        char const *sName;
        VB::VertexFormat eFormat;
        VB::Usage eUsage;
        std::vector<uint32_t> aSlots;
    } const cases[] = {
        {"positions, normals, one set, hardware", VB::kFormatPNT, VB::kUsageStatic, {0, 1, 3}},
        {"two sets from system memory", VB::kFormatPNTT, VB::kUsageSystemMemory, {0, 1, 3, 4}},
        {"2D layout: position and one set", VB::kFormatPT, VB::kUsageDynamic, {0, 3}},
        {"reversed 2D layout", VB::kFormatTP, VB::kUsageStatic, {0, 3}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // A colour stream left from an earlier draw must not survive.
        context->SetStream(Ctx::kStreamColor, &c, 0, 0, 4, false);
        // A non-zero base offset is planted here so that the zero expected after set-up shows it
        // was reset, and not merely untouched.
        context->SetStreamBaseOffset(64);
        VB *source = Buffer(c.eFormat, c.eUsage);
        ASSERT_NE(source, nullptr);
        // Static and dynamic buffers both get a device object from the recording hardware; only
        // the system-memory case takes the pointer branch in Bound.
        EXPECT_EQ(source->GetDeviceObject() != 0, c.eUsage != VB::kUsageSystemMemory);
        device->SetVertexSource(source);
        EXPECT_TRUE(device->SetupVPU_Streams());
        EXPECT_EQ(EnabledSlots(), c.aSlots);
        EXPECT_EQ(context->GetStreamBaseOffset(), 0u);
        EXPECT_FALSE(device->UseVertexColorStream());
        EXPECT_TRUE(Bound(Ctx::kStreamPosition, source, source->GetPositionOffset(), true));
        EXPECT_TRUE(Bound(Ctx::kStreamTexCoord0, source, source->GetTexCoordOffset(0), true));
        // Normals and the second set depend on the format, and a missing component has no usable
        // offset to compare. That their slots stay empty is already covered by the exact slot list
        // above.
        if (source->HasNormalInfos()) {
            EXPECT_TRUE(Bound(Ctx::kStreamNormal, source, source->GetNormalOffset(), true));
        }
        if (source->HasTexCoordInfos(1)) {
            EXPECT_TRUE(Bound(Ctx::kStreamTexCoord1, source, source->GetTexCoordOffset(1), true));
        }
    }

    // The last case's streams are still enabled at this point, and one more is planted by hand.
    // Set-up without a source must clear them all and still report success.
    device->SetVertexSource(nullptr);
    context->SetStream(Ctx::kStreamPosition, &cases, 0, 0, 12, true);
    EXPECT_TRUE(device->SetupVPU_Streams());
    EXPECT_TRUE(EnabledSlots().empty()) << "nothing is bound without a vertex source";
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateColorMaterial), 0u);
}

// Skinning in the vertex program adds the weights and matrix indices;
// skinning on the processor reads the skinning buffer at this draw's range
// and leaves the weights, the indices and set 1 unbound.
TEST_F(StreamsFixture, SkinningChoosesTheMainSource)
{
    // This format carries two coordinate sets, weights and matrix indices, so whatever is left
    // unbound below is left out by choice and not for lack of data.
    VB *source = Buffer(VB::kFormatPNTTWI);
    ASSERT_NE(source, nullptr);
    device->SetVertexSource(source);

    // The first argument turns skinning on, the second picks the vertex program over the
    // processor. Compared with a plain draw of this buffer, slots 6 and 7 are added.
    device->SetSkinningState(true, true);
    device->SetupVPU_Streams();
    EXPECT_EQ(EnabledSlots(), (std::vector<uint32_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_TRUE(Bound(Ctx::kStreamSkinWeights, source, source->GetWeightOffset(), true));
    EXPECT_TRUE(Bound(Ctx::kStreamSkinIndices, source, source->GetMatrixOffset(), true));

    // The skinning buffer is fetched only after this check has succeeded for 64 vertices, enough
    // for the range that starts at vertex 24 below.
    ASSERT_TRUE(device->CheckSkinningBuffer(64));
    VB *skinned = device->GetDynamicBuffer(GFXDevice::kDynamicBufferSkinning);
    device->SetSkinningState(true, false);
    device->SetSkinningRange(24, 8);
    device->SetupVPU_Streams();
    EXPECT_TRUE(Bound(Ctx::kStreamPosition, skinned, skinned->GetPositionOffset(), true));
    // The range moves the base offset and leaves the component offsets as they are. With a stride
    // of 32 bytes, for example, vertex 24 would start at byte 768.
    EXPECT_EQ(context->GetStreamBaseOffset(), 24u * skinned->GetVertexSize());
    // All three slots were filled by the previous set-up, so this also shows that streams of the
    // vertex-program path do not linger.
    for (uint32_t slot : {Ctx::kStreamTexCoord1, Ctx::kStreamSkinWeights, Ctx::kStreamSkinIndices})
        EXPECT_FALSE(context->IsStreamEnabled(slot)) << "slot " << slot;

    // The second argument is on again but has no effect while the first is off. The base offset
    // must return to zero too, or an ordinary draw would start at the old skinning range.
    device->SetSkinningState(false, true);
    device->SetupVPU_Streams();
    EXPECT_EQ(EnabledSlots(), (std::vector<uint32_t>{0, 1, 3, 4})) << "skinning off binds no weights";
    EXPECT_EQ(context->GetStreamBaseOffset(), 0u);
}

// Light-map coordinates come from their own source at its light-map set,
// never marked as main source, when a light map is set and the material
// uses it outside additive passes (an ambient occlusion map also inside
// them).
TEST_F(StreamsFixture, LightMapCoordinatesFollowTheMaterial)
{
    // The device's dummy texture is taken, and created first if there is none yet. Any texture
    // will do, because the cases only vary whether a light map is set at all.
    GFXTexture *lightMap = nullptr;
    ASSERT_TRUE(device->GetDummyTexture(lightMap) ||
                (device->CreateDummyTexture() && device->GetDummyTexture(lightMap)));
    VB *source = Buffer(VB::kFormatPNT);
    VB *coordinates = Buffer(VB::kFormatT);
    VB *twoSets = Buffer(VB::kFormatPNTT);
    ASSERT_TRUE(source && coordinates && twoSets);
    // Makes the second set the light-map set. It starts at byte 32, behind a 12-byte position, a
    // 12-byte normal and the 8 bytes of the first set, which is the offset expected in the table.
    twoSets->SetLightmapTexCoordIndex(1);
    device->SetVertexSource(source);
    device->SetLightMap(lightMap);
    device->SetMaterial(material);

    // The first two cases vary where the coordinates lie; the others vary one condition at a time
    // around the pass, the pre-lighting type, the receiver flag and the texture.
    struct Case
    {
        char const *sName;
        VB *pSource;
        bool bLightMapTexture;
        uint8_t iPreLighting; // 0: not a pre-lighting receiver
        bool bAdditive;
        int8_t iOffset; // -1: slot empty
    } const cases[] = {
        {"coordinates-only source, index 0", coordinates, true, GFXMaterial::kPreLightingLightMap, false, 0},
        {"set 1 of a full source", twoSets, true, GFXMaterial::kPreLightingLightMap, false, 32},
        {"additive pass", coordinates, true, GFXMaterial::kPreLightingLightMap, true, -1},
        {"occlusion map in an additive pass", coordinates, true,
         GFXMaterial::kPreLightingVertexColorsAndOcclusion, true, 0},
        {"vertex-colour pre-lighting", coordinates, true, GFXMaterial::kPreLightingVertexColors, false, -1},
        {"not a receiver", coordinates, true, 0, false, -1},
        {"no light map", coordinates, false, GFXMaterial::kPreLightingLightMap, false, -1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        material->SetPreLightingReceiver(c.iPreLighting != 0);
        // Zero is only the table's mark for a non-receiver and not a type to store, so it is kept
        // away from the material.
        if (c.iPreLighting != 0)
            material->SetPreLightingType(c.iPreLighting);
        device->SetLightMapSource(c.pSource);
        device->SetLightMap(c.bLightMapTexture ? lightMap : nullptr);
        device->SetAdditivePass(c.bAdditive);
        device->SetupVPU_Streams();
        if (c.iOffset < 0) {
            EXPECT_FALSE(context->IsStreamEnabled(Ctx::kStreamLightMap));
            continue;
        }
        EXPECT_TRUE(Bound(Ctx::kStreamLightMap, c.pSource, c.iOffset, false));
        // A coordinates-only vertex is two 4-byte floats. The fixed 8 checks the stride
        // independently of GetVertexSize, which Bound relies on.
        if (c.pSource == coordinates) {
            EXPECT_EQ(context->GetStream(Ctx::kStreamLightMap).iStride, 8u);
        }
    }
}

// The colour stream and colour material follow the colour source, the pass
// and the material: without vertex programs no colours in additive passes,
// nor for a material taking its opacity from vertex alpha unless it is a
// pre-lighting receiver; a source that is also the vertex source marks the
// slot as main source.
TEST_F(StreamsFixture, ColorStreamFollowsPassAndMaterial)
{
    VB *source = Buffer(VB::kFormatPNT);
    VB *colors = Buffer(VB::kFormatC);
    VB *combined = Buffer(VB::kFormatPNCTT);
    ASSERT_TRUE(source && colors && combined);
    device->SetMaterial(material);

    // Effect type 3 is the one that blends textures by vertex alpha, and 1 is used where the
    // effect should not matter. With vertex programs on, neither the additive pass nor vertex
    // alpha suppresses the colours.
    struct Case
    {
        char const *sName;
        VB *pVertices;
        VB *pColors;
        bool bVertexPrograms;
        bool bAdditive;
        bool bVertexAlpha;
        uint8_t iEffectType;
        bool bReceiver;
        bool bBound;
    } const cases[] = {
        {"own colour buffer", source, colors, false, false, false, 1, false, true},
        {"vertex source is the colour source", combined, combined, false, false, false, 1, false, true},
        {"colour source without colours", source, source, false, false, false, 1, false, false},
        {"additive pass", source, colors, false, true, false, 1, false, false},
        {"additive pass with vertex programs", source, colors, true, true, false, 1, false, true},
        {"vertex alpha opacity", source, colors, false, false, true, 1, false, false},
        {"vertex alpha texture blending", source, colors, false, false, false, 3, false, false},
        {"vertex alpha on a pre-lighting receiver", source, colors, false, false, true, 1, true, true},
        {"vertex alpha with vertex programs", source, colors, true, false, true, 1, false, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Each case sets all seven inputs again, so none of them depends on the order of the
        // table.
        device->SetVertexSource(c.pVertices);
        device->SetColorSource(c.pColors);
        device->SetUseVertexPrograms(c.bVertexPrograms);
        device->SetAdditivePass(c.bAdditive);
        material->SetUseVertexAlphaOpacity(c.bVertexAlpha);
        material->SetTextureEffectType(c.iEffectType);
        material->SetPreLightingReceiver(c.bReceiver);
        device->SetupVPU_Streams();
        // The device's flag, the colour-material state and the slot have to agree; a mismatch
        // would leave the draw expecting colours that no stream delivers, or the reverse.
        EXPECT_EQ(device->UseVertexColorStream(), c.bBound);
        EXPECT_EQ(context->GetRequestedState(Ctx::kStateColorMaterial), c.bBound ? 1u : 0u);
        // The colour offset is asked for only when a stream is expected, as one case names a
        // colour source without colours. The main-source mark is expected only where both pointers
        // are the same buffer.
        if (c.bBound)
            EXPECT_TRUE(
                Bound(Ctx::kStreamColor, c.pColors, c.pColors->GetColorOffset(), c.pColors == c.pVertices));
        else
            EXPECT_FALSE(context->IsStreamEnabled(Ctx::kStreamColor));
    }
    // TearDown does not reset this flag, so the test turns it off itself.
    device->SetUseVertexPrograms(false);
}

// Tangents are bound only with fragment programs, a tangent source and a
// configuration that asks for them.
TEST_F(StreamsFixture, TangentsNeedFragmentProgramsAndTheConfiguration)
{
    VB *source = Buffer(VB::kFormatPNT);
    VB *tangents = Buffer(VB::kFormatTangent);
    ASSERT_TRUE(source && tangents);
    device->SetVertexSource(source);
    device->SetTangentSource(tangents);
    // The tangent source stays set throughout. The first case meets both remaining conditions, and
    // the other two each take one of them away.
    struct Case
    {
        bool bFragmentPrograms;
        uint8_t iConfigByte;
        bool bBound;
    } const cases[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}};
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bFragmentPrograms << " " << int(c.iConfigByte));
        device->SetUseFragmentPrograms(c.bFragmentPrograms);
        // Byte 9 of the configuration is the one that asks for tangents. It is written straight
        // into the device's own array and has to be in place before set-up reads it.
        device->GetVPUConfig()[9] = c.iConfigByte;
        device->SetupVPU_Streams();
        if (c.bBound)
            EXPECT_TRUE(Bound(Ctx::kStreamTangent, tangents, tangents->GetTangentOffset(), false));
        else
            EXPECT_FALSE(context->IsStreamEnabled(Ctx::kStreamTangent));
    }
    // Neither the configuration byte nor the program flag is covered by TearDown, so both are put
    // back here.
    device->GetVPUConfig()[9] = 0;
    device->SetUseFragmentPrograms(false);
}

// A device that wants fixed-point vertices gets the vertex and light-map
// sources converted once, before they are bound.
TEST_F(StreamsFixture, FixedPointDevicesConvertTheSources)
{
    GFXTexture *lightMap = nullptr;
    ASSERT_TRUE(device->GetDummyTexture(lightMap) ||
                (device->CreateDummyTexture() && device->GetDummyTexture(lightMap)));
    // System-memory buffers keep their vertices readable through GetSystemData, which lets the
    // test inspect the converted values directly.
    VB *source = Buffer(VB::kFormatPNT, VB::kUsageSystemMemory, 1);
    VB *coordinates = Buffer(VB::kFormatT, VB::kUsageSystemMemory, 1);
    ASSERT_TRUE(source && coordinates);
    ASSERT_TRUE(source->Lock(VB::kLockWrite, 0, 1, VB::kLockOptionNone));
    source->SetPosition(0, 1.5f, -2.0f, 0.25f);
    source->Unlock();
    // These settings, with the light map below, meet the conditions for binding light-map
    // coordinates, so that the second source takes part in set-up as well.
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
    device->SetMaterial(material);
    device->SetVertexSource(source);
    device->SetLightMapSource(coordinates);
    device->SetLightMap(lightMap);

    device->SetupVPU_Streams();
    EXPECT_FALSE(source->UseFixedPointValues()) << "only on request";

    device->GetCaps().fixedPointVertices = 1;
    device->SetupVPU_Streams();
    // The repeated set-up meets buffers that are already converted and must leave them alone;
    // otherwise fixed-point words would be taken for floats and converted again.
    device->SetupVPU_Streams();
    EXPECT_TRUE(source->UseFixedPointValues());
    EXPECT_TRUE(coordinates->UseFixedPointValues());
    int32_t words[3] = {};
    // The position now holds integers where floats were, so its bytes are copied into integer
    // words. The values have 16 fractional bits: 1.5 times 65536 is 98304, or 0x18000, and -2
    // times 65536 is -0x20000.
    std::memcpy(words, source->GetSystemData() + source->GetPositionOffset(), sizeof(words));
    EXPECT_EQ(words[0], 0x18000) << "converted once, not twice";
    EXPECT_EQ(words[1], -0x20000);
    // The capability belongs to the device and is not reset by TearDown.
    device->GetCaps().fixedPointVertices = 0;
}
