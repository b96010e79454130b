/*
 * Checks how a mesh instance reads, saves, copies and overrides its data. Record tests write bytes
 * field by field for a chosen format version, load them back and confirm through a marker that the
 * loader stopped exactly at the record's end. The fixture saves one material and a mesh of three
 * subsets that records refer to by name, and other tests set instances up directly. Buffers are
 * reference counted: a helper hands its reference to the caller, who releases it after saving the
 * buffer or giving it to an owner. Also covered are the vertex formats chosen for merged buffers
 * and the size limit of dynamic index buffers.
 */
#include "graphics/resources/GFXMeshInstance.h"
#include "MeshTestSupport.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using MeshTest::MakeIB;
using MeshTest::MakeVB;
using MeshTest::ResourceFixture;

// Three vertices, the number that colour and light-map buffers have to match on the subsets built
// from it.
std::vector<Vector3> const kTriangle = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};

// A colour buffer of three vertices, the given colour on each.
GFXVertexBuffer *MakeColours(uint32_t rgba, uint32_t count = 3)
{
    // Comes back holding one reference that belongs to the caller. The count can differ from three
    // so that a record can carry a buffer that does not fit its subset.
    GFXVertexBuffer *vb = nullptr;
    EXPECT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatC, GFXVertexBuffer::kUsageStatic, 0, count, &vb));
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    GFXColor colour;
    colour.SetR8G8B8A8(rgba);
    for (uint32_t i = 0; i < count; ++i)
        vb->SetColorRGBA(i, colour);
    vb->Unlock();
    return vb;
}

GFXVertexBuffer *MakeLightMapUVs()
{
    GFXVertexBuffer *vb = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatT, GFXVertexBuffer::kUsageStatic, 0, 3, &vb));
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    // The u coordinates are 0, 0.25 and 0.5, different for each vertex, so a test can tell whether
    // the right one was merged.
    for (uint32_t i = 0; i < 3; ++i)
        vb->SetTexCoord(i, 0, 0.25f * float(i), 0.5f);
    vb->Unlock();
    return vb;
}

// The fields of an instance record; the writer puts each one only in the
// versions that carry it.
struct InstanceRecord
{
    // The version decides which fields are written but is not itself part of the record: the
    // loader gets it as an argument.
    unsigned char iVersion = 48;
    uint32_t iRenderOptions = 0x77;
    float fOpacity = 0.5f;
    uint16_t iLightMask = 0x0F;
    uint16_t iProjectorMask = 0xF0;
    std::string sMesh = "trio";
    // The empty name writes an entry without a material. The slot still counts, so entries keep
    // their positions.
    std::vector<std::string> aMaterials = {"lit", "lit", ""};
    uint32_t iColourBuffers = 2;
    uint32_t iLightMapBuffers = 1;
};

void WriteRecord(File &f, InstanceRecord const &r)
{
    unsigned char const v = r.iVersion;
    if (v >= 2)
        f << r.iRenderOptions;
    // These two versions store opacity as a float followed by a second float. The 7.0 is only
    // there to be skipped by the loader.
    if (v == 9 || v == 10)
        f << r.fOpacity << 7.0f;
    else if (v >= 11) {
        // The cast truncates: 0.5 * 255 = 127.5 is written as 127 and reads back as about 0.498.
        f << uint8_t(r.fOpacity * 255.0f);
        if (v >= 46)
            f << r.iLightMask;
        if (v >= 48)
            f << r.iProjectorMask;
        // Filler bytes that the loader has to step over: two up to version 13, one in version 14
        // and none later. Reading the wrong number would shift every field after them.
        if (v <= 14)
            f << uint8_t(0xEE);
        if (v <= 13)
            f << uint8_t(0xEE);
    }
    if (v >= 5) {
        f.BeginWriteSection();
        f << String(r.sMesh.c_str());
        f.EndWriteSection();
    }
    if (v >= 4) {
        f.BeginWriteSection();
        f << uint32_t(r.aMaterials.size());
        // Each entry begins with a byte saying whether a name follows: 0 for none, 255 for one.
        for (std::string const &m : r.aMaterials)
            if (m.empty())
                f << uint8_t(0);
            else
                f << uint8_t(255) << String(m.c_str());
        f.EndWriteSection();
    }
    // Version 3 has the colour buffers without a section around them, so the begin and end calls
    // must share the same condition.
    if (v > 3)
        f.BeginWriteSection();
    f << r.iColourBuffers;
    for (uint32_t i = 0; i < r.iColourBuffers; ++i) {
        f << uint8_t(255);
        // The second buffer has five vertices where the mesh has three, to make the loader repair
        // it.
        GFXVertexBuffer *vb = MakeColours(0x10203040, i == 1 ? 5 : 3);
        vb->Save(f);
        vb->Release();
    }
    if (v > 3)
        f.EndWriteSection();
    if (v >= 23) {
        f.BeginWriteSection();
        f << r.iLightMapBuffers;
        for (uint32_t i = 0; i < r.iLightMapBuffers; ++i) {
            f << uint8_t(255);
            GFXVertexBuffer *vb = MakeLightMapUVs();
            vb->Save(f);
            vb->Release();
        }
        f.EndWriteSection();
    }
    // Read again straight after loading, so a loader that consumes too few or too many bytes is
    // noticed even if the fields look right.
    f << uint32_t(0xC0FFEE); // what follows the record
}

class MeshInstanceTest : public ResourceFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, as the device used below belongs to the base fixture.
        ResourceFixture::SetUp();
        GFXDeviceCaps &caps = device->GetCaps();
        // Starting values for the tests. The one on interleaved buffers changes the capabilities
        // again for each of its cases.
        caps.multitexture = 1;
        caps.fragmentPrograms = 1;
        // A material using vertex colours and light maps, receiving no
        // dynamic light.
        GFXMaterial *lit = Make<GFXMaterial>(Resource::kTypeMaterial);
        lit->SetPreLightingReceiver(true);
        lit->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
        lit->SetUseVertexAlphaOpacity(true);
        lit->SetDynLightingReceiver(false);
        // Lets the tests count casters: each slot that holds this material adds one to the
        // instance's total.
        lit->SetDynLightingShadowCaster(true);
        // Saved to disk under the name that records use, so that loading an instance can find it.
        ASSERT_TRUE(lit->Save(String(Path("Materials/", "lit.mat").c_str())));
        SaveMesh("trio",
                 {GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kFormatPNT});
    }

    // A mesh with one three-vertex subset per format.
    void SaveMesh(char const *name, std::vector<GFXVertexBuffer::VertexFormat> const &formats)
    {
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        for (GFXVertexBuffer::VertexFormat format : formats) {
            GFXVertexBuffer *vb = MakeVB(kTriangle, format);
            // The subset keeps its own reference, so the one from the helper is released right
            // after.
            mesh->CreateSubset()->SetVB(vb);
            vb->Release();
        }
        ASSERT_TRUE(mesh->Save(String(Path("Meshes/", std::string(name) + ".msh").c_str())));
    }

    // Reads a record of the given fields into `instance`.
    bool ReadRecord(GFXMeshInstance &instance, InstanceRecord const &r)
    {
        // Writes the record to a file and loads it with the same version number, so writer and
        // loader agree on the fields. The result is the loader's own, while a misplaced end is
        // reported separately.
        std::string const path = Save("record.bin", [&](File &f) { WriteRecord(f, r); });
        return Load(path, [&](File &f) {
            bool const ok = instance.Load(f, r.iVersion);
            // Starts at 0 so that a failed read cannot pass for the marker.
            uint32_t tail = 0;
            f >> tail;
            EXPECT_EQ(tail, 0xC0FFEEu);
            return ok;
        });
    }
};

TEST_F(MeshInstanceTest, RecordsReadTheFieldsOfTheirVersion)
{
    struct Case
    {
        unsigned char version;
        // Records carry 0x77 throughout. Keeping only bits 0x02 and 0x10 leaves 0x12, which is
        // what the older versions are expected to give.
        uint32_t renderOptions;
        float opacity;
        // Both masks are 1 when the record has none, so version 46 shows a light mask of 0x0F
        // beside a projector mask still at 1.
        uint16_t lightMask, projectorMask;
        bool mesh;
        uint32_t materials;
        bool lightMaps;
    };
    // Render options keep bits 0x02 and 0x10 up to 32; opacity is a float
    // in 9 and 10 and a byte from 11; masks come with 46 and 48; the mesh
    // with 5, materials with 4 and light maps with 23.
    for (Case const &c :
         {Case{3, 0x12, 1.0f, 1, 1, false, 0, false}, Case{4, 0x12, 1.0f, 1, 1, false, 3, false},
          Case{9, 0x12, 0.5f, 1, 1, true, 3, false}, Case{13, 0x12, 0.498f, 1, 1, true, 3, false},
          Case{14, 0x12, 0.498f, 1, 1, true, 3, false}, Case{20, 0x12, 0.498f, 1, 1, true, 3, false},
          Case{24, 0x12, 0.498f, 1, 1, true, 3, true}, Case{33, 0x77, 0.498f, 1, 1, true, 3, true},
          Case{46, 0x77, 0.498f, 0x0F, 1, true, 3, true},
          Case{48, 0x77, 0.498f, 0x0F, 0xF0, true, 3, true}}) {
        SCOPED_TRACE(int(c.version));
        // Only the version differs from the defaults, so each difference in the results comes from
        // the format.
        InstanceRecord r;
        r.iVersion = c.version;
        GFXMeshInstance instance;
        ASSERT_TRUE(ReadRecord(instance, r));
        EXPECT_EQ(instance.GetRenderOptions(), c.renderOptions);
        EXPECT_NEAR(instance.GetOpacity(), c.opacity, 0.003f);
        EXPECT_EQ(instance.GetLightMask().GetBits(), c.lightMask);
        EXPECT_EQ(instance.GetProjectorMask().GetBits(), c.projectorMask);
        ASSERT_EQ(instance.GetMesh() != nullptr, c.mesh);
        EXPECT_EQ(instance.GetMaterialCount(), c.materials);
        if (c.materials != 0) {
            EXPECT_NE(instance.GetMaterial(1), nullptr);
            EXPECT_EQ(instance.GetMaterial(2), nullptr);
            // Two of the three slots hold the caster material; the empty one adds nothing.
            EXPECT_EQ(instance.GetDynShadowCasterCount(), 2);
        }
        // Versions 3 and 4 name no mesh, so there is no subset whose vertex count the buffers
        // could be compared with.
        if (c.mesh) {
            // The second colour buffer had five vertices: resized to three.
            ASSERT_NE(instance.GetColorVB(1), nullptr);
            EXPECT_EQ(instance.GetColorVB(1)->GetVertexCount(), 3u);
        }
        EXPECT_EQ(instance.GetLightMapVB(0) != nullptr, c.lightMaps);
    }
    EXPECT_TRUE(Logged('W', "Invalid mesh instance vertex colors : fixed (trio.msh)"));
}

TEST_F(MeshInstanceTest, MissingResourcesBecomeEmptyEntries)
{
    InstanceRecord r;
    r.sMesh = "nomesh";
    r.aMaterials = {"nomaterial", ""};
    r.iColourBuffers = 0;
    r.iLightMapBuffers = 0;
    GFXMeshInstance instance;
    // Unknown names do not make the load fail. The instance is usable, and the warnings checked
    // below are the sign of what was lost.
    ASSERT_TRUE(ReadRecord(instance, r));
    EXPECT_EQ(instance.GetMesh(), nullptr);
    // The unknown material keeps its slot as a null entry. Dropping it would move later materials
    // onto the wrong subsets.
    EXPECT_EQ(instance.GetMaterialCount(), 2u);
    EXPECT_EQ(instance.GetMaterial(0), nullptr);
    EXPECT_TRUE(Logged('W', "Trying to load a mesh instance with unknown mesh name"));
    EXPECT_TRUE(Logged('W', "Invalid material 'nomaterial', discarding it."));

    // A count the record cannot hold refuses it.
    std::string const path = Save("lying.bin", [&](File &f) {
        f << uint32_t(0) << uint8_t(255) << uint16_t(1) << uint16_t(1);
        f.BeginWriteSection();
        f << String("");
        f.EndWriteSection();
        f.BeginWriteSection();
        f << uint32_t(4000000000u);
        f.EndWriteSection();
    });
    GFXMeshInstance lying;
    EXPECT_FALSE(Load(path, [&](File &f) { return lying.Load(f, 48); }));
}

TEST_F(MeshInstanceTest, SavingTrimsToTheSubsetCountAndReadsBack)
{
    GFXMesh *trio = Get<GFXMesh>(Resource::kTypeMesh, "trio");
    GFXMaterial *lit = Get<GFXMaterial>(Resource::kTypeMaterial, "lit");
    ASSERT_NE(trio, nullptr);
    ASSERT_NE(lit, nullptr);
    GFXMeshInstance instance;
    // Five slots are filled before a mesh is set, and giving the instance a mesh of three subsets
    // does not shorten the list: the caster count is still 5 below.
    for (uint32_t i = 0; i < 5; ++i)
        instance.SetMaterial(i, lit);
    instance.SetMesh(trio);
    GFXVertexBuffer *colours = MakeColours(0x80808080);
    instance.SetColorVB(0, colours);
    colours->Release();
    instance.SetRenderOption(GFXMeshInstance::kRenderOptionStaticOccluder, true);
    instance.SetOpacity(0.25f);
    EXPECT_EQ(instance.GetDynShadowCasterCount(), 5);

    // Saving changes the instance itself: materials beyond the mesh's three subsets are dropped
    // and the caster count follows. Callers cannot rely on the extra slots afterwards.
    std::string const path = Save("saved.bin", [&](File &f) { EXPECT_TRUE(instance.Save(f)); });
    EXPECT_EQ(instance.GetMaterialCount(), 3u);
    EXPECT_EQ(instance.GetDynShadowCasterCount(), 3);

    GFXMeshInstance loaded;
    ASSERT_TRUE(Load(path, [&](File &f) { return loaded.Load(f, 48); }));
    // The same pointer, as the name in the record leads back to the mesh already loaded.
    EXPECT_EQ(loaded.GetMesh(), trio);
    EXPECT_EQ(loaded.GetMaterialCount(), 3u);
    EXPECT_EQ(loaded.GetMaterial(2), lit);
    EXPECT_TRUE(loaded.IsStaticOccluder());
    // Stored as a byte: 0.25 * 255 = 63.75 is cut to 63, which reads back as 0.2471, just inside
    // the tolerance.
    EXPECT_NEAR(loaded.GetOpacity(), 0.25f, 0.003f);
    ASSERT_NE(loaded.GetColorVB(0), nullptr);
    // Only subset 0 was given colours, and the empty slot after it must come back empty.
    EXPECT_EQ(loaded.GetColorVB(1), nullptr);
}

TEST_F(MeshInstanceTest, InterleavedBuffersFollowTheFormatTable)
{
    using VF = GFXVertexBuffer::VertexFormat;
    // Subsets: plain, second texture set, skinned, both.
    SaveMesh("kinds", {GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kFormatPNTT,
                       GFXVertexBuffer::kFormatPNTWI, GFXVertexBuffer::kFormatPNTTWI});
    GFXMesh *kinds = Get<GFXMesh>(Resource::kTypeMesh, "kinds");
    ASSERT_NE(kinds, nullptr);
    struct Case
    {
        bool multitexture, reversed, lightMap;
        // One format for each of the four subsets, in the order they were saved above.
        VF expected[4];
    };
    // Without multitexture, neither a second texture set nor a light map alters the result, so
    // subsets come in equal pairs. Reversed formats replace 15 by 18 and leave the others alone.
    // With multitexture, a light map on a plain subset gives 8, the same format as a second
    // texture set without a light map.
    for (Case const &c : {Case{false, false, false, {VF(15), VF(15), VF(12), VF(12)}},
                          Case{false, true, true, {VF(18), VF(18), VF(12), VF(12)}},
                          Case{true, false, false, {VF(15), VF(8), VF(12), VF(13)}},
                          Case{true, true, false, {VF(18), VF(8), VF(12), VF(13)}},
                          Case{true, false, true, {VF(8), VF(11), VF(13), VF(14)}}}) {
        SCOPED_TRACE(testing::Message() << c.multitexture << c.reversed << c.lightMap);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.multitexture = c.multitexture;
        caps.reversedVertexFormats = c.reversed;
        GFXMeshInstance instance;
        instance.SetMesh(kinds);
        GFXVertexBuffer *colours = MakeColours(0x11223344);
        GFXVertexBuffer *uvs = MakeLightMapUVs();
        for (uint32_t i = 0; i < 4; ++i) {
            // One buffer serves all four subsets, which works because each of them has three
            // vertices.
            instance.SetColorVB(i, colours);
            if (c.lightMap)
                instance.SetLightMapVB(i, uvs);
        }
        // Even a null texture marks the instance as light mapped, so no real texture is needed for
        // the format choice.
        if (c.lightMap)
            instance.SetLightMapTexture(nullptr);
        colours->Release();
        uvs->Release();
        for (uint32_t i = 0; i < 4; ++i) {
            GFXVertexBuffer *vb = instance.GetRuntimeInterleavedVB(i);
            ASSERT_NE(vb, nullptr);
            EXPECT_EQ(vb->GetVertexFormat(), c.expected[i]) << "subset " << i;
            ASSERT_EQ(vb->GetVertexCount(), 3u);
            vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
            // The position comes from the mesh and the colour from the instance, so together these
            // lines show that both sources were merged vertex by vertex.
            EXPECT_EQ(vb->GetPosition(1), kTriangle[1]);
            EXPECT_EQ(vb->GetColorRGBA(2).GetR8G8B8A8(), 0x11223344u);
            if (c.lightMap && c.multitexture) {
                uint8_t const set = vb->GetLightmapTexCoordIndex();
                // Light-map coordinates go into the first free set. Subsets 1 and 3 already use
                // sets 0 and 1, so theirs is 2; for the others it is 1.
                EXPECT_EQ(set, i % 2 == 1 ? 2 : 1);
                // Vertex 2 was given u = 0.25 * 2 = 0.5.
                EXPECT_EQ(vb->GetTexCoord(2, set).x, 0.5f);
            }
            vb->Unlock();
        }
    }
}

// Opacity and shininess are bytes: a value that is not a number becomes 0,
// and values beyond 0..1 the nearest end, from setters and records alike.
TEST_F(MeshInstanceTest, NaNAndHugeValuesBecomeBytesSafely)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float opacity;
    };
    // 0.5 * 255 = 127.5 is truncated to 127, so half comes back as 127 / 255 and not as 0.5. The
    // infinite and huge values must be limited before the conversion, since casting an
    // out-of-range float to an integer is undefined in C++.
    for (Case const &c : {Case{nan, 0.0f}, Case{-nan, 0.0f}, Case{1e30f, 1.0f}, Case{-1e30f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 1.0f}, Case{0.5f, 127.0f / 255.0f}}) {
        GFXMeshInstance instance;
        instance.SetOpacity(c.value);
        EXPECT_FLOAT_EQ(instance.GetOpacity(), c.opacity) << c.value;
        instance.SetOverriddenShininess(0, c.value, c.value);
        EXPECT_FLOAT_EQ(instance.GetOverriddenShininess(0), c.opacity) << c.value;
        EXPECT_FLOAT_EQ(instance.GetOverriddenShininessFactor(0), c.opacity) << c.value;
        instance.SetOverriddenOpacity(0, c.value, c.value);
        // The overridden opacity is not reduced to a byte: 0.5 comes back exactly. It is still
        // limited to 0..1, and a value that is not a number still gives 0.
        EXPECT_EQ(instance.GetOverriddenOpacity(0), c.value == 0.5f ? 0.5f : c.opacity) << c.value;
    }
    InstanceRecord r;
    // The last version that stores opacity as a float, and so the last whose record can carry such
    // a value; from 11 on it is a byte.
    r.iVersion = 10;
    r.fOpacity = nan;
    GFXMeshInstance read;
    ASSERT_TRUE(ReadRecord(read, r));
    EXPECT_EQ(read.GetOpacity(), 0.0f);
}

// Colour buffers hold only colours and light-map buffers only coordinates:
// a record's buffer of another format is left out, as the setters leave it.
TEST_F(MeshInstanceTest, RecordBuffersOfTheWrongFormatAreDiscarded)
{
    // Laid out for version 4, which has neither mesh nor opacity, so the colour buffers follow the
    // render options and the material section directly.
    std::string const path = Save("wrong.bin", [&](File &f) {
        f << 0u; // render options
        f.BeginWriteSection();
        f << 0u; // no materials
        f.EndWriteSection();
        f.BeginWriteSection();
        f << 2u << uint8_t(255);
        GFXVertexBuffer *positions = MakeVB(kTriangle);
        positions->Save(f);
        positions->Release();
        f << uint8_t(255);
        // A valid buffer after the wrong one shows that the loader still reads past the rejected
        // data and keeps the slot number: this one must end up at index 1, not 0.
        GFXVertexBuffer *colours = MakeColours(0x10203040, 3);
        colours->Save(f);
        colours->Release();
        f.EndWriteSection();
    });
    GFXMeshInstance instance;
    ASSERT_TRUE(Load(path, [&](File &f) { return instance.Load(f, 4); }));
    EXPECT_EQ(instance.GetColorVB(0), nullptr);
    ASSERT_NE(instance.GetColorVB(1), nullptr);
    EXPECT_EQ(instance.GetColorVB(1)->GetVertexFormat(), GFXVertexBuffer::kFormatC);
    EXPECT_TRUE(Logged('W', "Mesh instance vertex colors of the wrong vertex format: discarded"));
}

TEST_F(MeshInstanceTest, OverridesAndBufferSetters)
{
    GFXMeshInstance instance;
    // Reading an entry that does not exist gives the default of full opacity and adds nothing to
    // the list.
    EXPECT_EQ(instance.GetOverriddenOpacity(5), 1.0f);
    GFXColor transparent;
    transparent.SetR8G8B8A8(0xFF000000);
    // The low byte is alpha, here 0. The colour is kept and can be read back, but the override
    // flag stays off.
    instance.SetOverriddenEmissive(0, transparent);
    EXPECT_EQ(instance.GetOverriddenEmissive(0).GetR8G8B8A8(), 0xFF000000u);
    EXPECT_EQ(instance.GetOverriddenMaterialParameterFlags(0) & GFXMeshInstance::kOverrideEmissive, 0);
    GFXColor red;
    red.SetR8G8B8A8(0xFF0000FF);
    instance.SetOverriddenDiffuse(5, red);
    // Setting entry 5 filled the list up to it. Entry 2 now exists with an opacity of 0, where a
    // missing entry would read as 1. Its value alone therefore does not mean an override; the
    // flags tell.
    EXPECT_EQ(instance.GetOverriddenOpacity(2), 0.0f);
    EXPECT_EQ(instance.GetOverriddenMaterialParameterFlags(5), GFXMeshInstance::kOverrideDiffuse);
    instance.SetAdditionalBaseMapUVScale(1, Vector2(1.0f, 1.0f));
    // A scale of 1 on both axes changes nothing, so it does not count as an override.
    EXPECT_EQ(instance.GetOverriddenMaterialParameterFlags(1), 0);
    instance.SetOverriddenShininess(1, 2.0f, 0.5f);
    // 2.0 is limited to 1, and the factor 0.5 goes through the same byte conversion as opacity,
    // giving 127 / 255.
    EXPECT_EQ(instance.GetOverriddenShininess(1), 1.0f);
    EXPECT_NEAR(instance.GetOverriddenShininessFactor(1), 127.0f / 255.0f, 1e-6f);
    // Lists do not grow past a sane count without a mesh.
    instance.SetOverriddenDiffuse(100000, red);
    instance.SetMaterial(100000, nullptr);
    EXPECT_EQ(instance.GetMaterialCount(), 0u);

    GFXVertexBuffer *wrong = MakeVB(kTriangle);
    instance.SetColorVB(0, wrong);
    wrong->Release();
    // The setter ignores a buffer of positions, so the slot stays empty and the helper's reference
    // was the only one to release.
    EXPECT_EQ(instance.GetColorVB(0), nullptr);
    instance.SetLightMapTexture(nullptr);
    EXPECT_NE(instance.GetFlags() & GFXMeshInstance::kFlagLightMapTexture, 0);
}

TEST_F(MeshInstanceTest, CopiesOwnTheirBuffersAndLeaveOverridesBehind)
{
    GFXMesh *trio = Get<GFXMesh>(Resource::kTypeMesh, "trio");
    GFXMaterial *lit = Get<GFXMaterial>(Resource::kTypeMaterial, "lit");
    GFXMeshInstance source;
    source.SetMesh(trio);
    // Slot 0 is left empty on purpose, so the copy has to keep the slot's position and count one
    // caster.
    source.SetMaterial(1, lit);
    GFXVertexBuffer *colours = MakeColours(0x01020304);
    source.SetColorVB(1, colours);
    colours->Release();
    GFXColor red;
    red.SetR8G8B8A8(0xFF0000FF);
    source.SetOverriddenDiffuse(0, red);
    // The mask is returned by reference, so this changes the instance itself.
    source.GetLightMask().SetBits(6);

    GFXMeshInstance copy;
    EXPECT_FALSE(copy.Copy(nullptr));
    ASSERT_TRUE(copy.Copy(&source));
    EXPECT_EQ(copy.GetMesh(), trio);
    EXPECT_EQ(copy.GetMaterial(1), lit);
    EXPECT_EQ(copy.GetDynShadowCasterCount(), 1);
    EXPECT_EQ(copy.GetLightMask().GetBits(), 6);
    ASSERT_NE(copy.GetColorVB(1), nullptr);
    // A different pointer with the same contents: the copy has its own colour buffer, so writing
    // to one instance's colours does not alter the other's. The mesh and material above are
    // shared.
    EXPECT_NE(copy.GetColorVB(1), source.GetColorVB(1));
    copy.GetColorVB(1)->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    EXPECT_EQ(copy.GetColorVB(1)->GetColorRGBA(2).GetR8G8B8A8(), 0x01020304u);
    copy.GetColorVB(1)->Unlock();
    EXPECT_FALSE(copy.HasOverriddenMaterialParameters());
}

TEST_F(MeshInstanceTest, DynamicIndexBuffersNeedFewEnoughVertices)
{
    // The two sides of the limit: 65534 vertices are accepted, one more is refused with a warning.
    for (uint32_t count : {65534u, 65535u}) {
        SCOPED_TRACE(count);
        GFXMesh *mesh = Make<GFXMesh>(Resource::kTypeMesh);
        std::vector<Vector3> positions(count);
        for (uint32_t v = 0; v < count; ++v)
            positions[v] = Vector3(float(v % 256), float(v / 256), float(v % 3));
        GFXVertexBuffer *vb = MakeVB(positions);
        GFXMeshSubset *subset = mesh->CreateSubset();
        subset->SetVB(vb);
        vb->Release();
        GFXMeshInstance instance;
        instance.SetMesh(mesh);
        // The log is cleared on each pass so that the comparison below sees only this count's
        // messages.
        Lines().clear();
        EXPECT_EQ(instance.CreateRuntimeDynamicIB(0), count == 65534);
        EXPECT_EQ(Logged('W', "Could not create culling tree (too much vertices)"), count == 65535);
        if (count == 65534) {
            GFXIndexBuffer *dynamic = instance.GetRuntimeDynamicIB(0);
            // The dynamic buffer is chosen at exactly 1. At 0.99 the subset's own index buffer
            // would be used, and this subset was given none, hence null.
            EXPECT_EQ(instance.ChooseIB(0, 1.0f), dynamic);
            EXPECT_EQ(instance.ChooseIB(0, 0.99f), nullptr);
            // The box runs from -1 to 300 in X and Y and to 3 in Z, so it contains the whole grid
            // and the update must keep some indices.
            ASSERT_TRUE(instance.UpdateRuntimeDynamicIBs(
                MeshTest::BoxFrustum(Vector3(-1, -1, -1), Vector3(300, 300, 3)), nullptr, nullptr));
            EXPECT_GT(dynamic->GetUsableIndexCount(), 0u);
        }
    }
}

} // namespace
} // namespace Tovarin::EngineCore
