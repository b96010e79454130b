/*
 * Checks how a scene's lightmap manager takes images, uploads them as textures, stores them in the
 * scene file, copies and resizes them, and bakes light into vertex colours. The fixture sets the
 * device's limits and points the kernel at a temporary folder; its helpers make scenes, meshed
 * shapes, a game option and section files. A FakeGeometry local to the test holds the meshes,
 * which are filled before the manager needs them and read afterwards to see what was attached.
 * Pixels are compared as well as return values, because an entry can exist without being in use on
 * its mesh.
 */
#include "graphics/resources/BufferTestSupport.h"

#include "TempFolder.h"
#include "files/Compressor.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "object/Object.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryTestSupport.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneSectorManager.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::BufferTest {

namespace {

using SceneGeometryTest::FakeGeometry;
using SceneGeometryTest::FakeMesh;
using SceneGeometryTest::FakeSubset;
using TestSupport::RecordBytes;
using LM = SceneLightmapManager;

// Neighbouring bytes differ, so shifted data fails a comparison. The cast keeps the low eight
// bits: seed 3 gives 3, 10, 17, and at i = 37 the sum 262 is stored as 6.
std::vector<unsigned char> LightmapImage(uint32_t bytes, unsigned char seed)
{
    std::vector<unsigned char> image(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        image[i] = static_cast<unsigned char>(seed + i * 7);
    return image;
}

class SceneLightmaps : public BufferFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the lines below work on its device and kernel. The
        // caps are a starting point that a test may overwrite before it adds a lightmap.
        BufferFixture::SetUp();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.maxTextureSize = 2048;
        caps.colorFormat16 = GFXTexture::kFormatR5G6B5;
        caps.colorFormat24 = GFXTexture::kFormatRGB8;
        caps.npotTextures = 1;
        // Relative scene paths now land in the temporary folder. Putting a file into Scenes makes
        // that directory exist before a scene is saved there.
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        oFolder.Put("Scenes/.keep");
    }

    void TearDown() override
    {
        // The game is taken off the kernel before its release, so the kernel does not keep a
        // pointer to it. The scenes go before the base fixture is torn down.
        kernel->SetCurrentGame(nullptr);
        if (pGame != nullptr)
            pGame->Release();
        for (Scene *scene : aScenes)
            scene->Release();
        aScenes.clear();
        BufferFixture::TearDown();
    }

    // The list holds the reference that TearDown releases, so a test must not release the scene
    // itself. Two scenes may share a name, which the round trip uses to load what another scene
    // saved.
    Scene *NewScene(char const *name)
    {
        Scene *scene = nullptr;
        Memory::New(scene, String(name));
        aScenes.push_back(scene);
        return scene;
    }

    // A shape with a meshed instance of one subset whose lightmap buffer
    // exists when asked.
    Object *MeshedShape(Scene *scene, FakeGeometry &geometry, bool lightmapVB = true)
    {
        Object *object = scene->CreateObject(Object::kTypeShape);
        // push_back copies the subset, so its buffers must be set before that. Without a lightmap
        // buffer the shape still takes a lightmap, but saving drops it. The third lightmap
        // position, (7, 8, 9), is the one the copy test looks for.
        FakeSubset subset;
        subset.pVB = FakeGeometry::MakeVB({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        if (lightmapVB)
            subset.pLightMapVB = FakeGeometry::MakeVB({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        geometry.Mesh(object).aSubsets.push_back(subset);
        return object;
    }

    // Makes the game on the first call and reuses it afterwards, so an option stays in force until
    // it is set again. ASSERT_NE needs a function returning void, and its failure leaves this
    // helper but not the test.
    void SetGameOption(uint32_t value)
    {
        if (pGame == nullptr) {
            pGame = kernel->GetGameFactory()->CreateEmptyGame();
            ASSERT_NE(pGame, nullptr);
            kernel->SetCurrentGame(pGame);
        }
        pGame->SetOption(LM::kGameOptionMaxLightmapSize, value, false);
    }

    // The File is local, so its error state is kept in bFileValid for the caller: a refused entry
    // must leave the file valid, while a section that ends too early must not.
    bool LoadSection(SceneLightmapManager *lightmaps, RecordBytes const &bytes)
    {
        File file;
        std::string const path = oFolder.Put("lightmaps.bin", bytes.String());
        EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
        bool const loaded = lightmaps->Load(file);
        bFileValid = !file.HasError();
        return loaded;
    }

    TestSupport::TempFolder oFolder;
    Game *pGame = nullptr;
    std::vector<Scene *> aScenes;
    bool bFileValid = true;
};

} // namespace

// What is uploaded, in which format and at which size, for each device.
TEST_F(SceneLightmaps, UploadFormatAndSizeFollowTheDeviceAndTheGame)
{
    FakeGeometry geometry;
    Scene *scene = NewScene("Lit");
    Object *object = MeshedShape(scene, geometry);
    struct Case
    {
        char const *what;
        uint32_t format;
        bool rgb565, luminance;
        uint32_t maxTexture;
        // A negative value skips SetGameOption, so a game made by an earlier case keeps its
        // option. The order of the cases matters for that reason.
        int64_t option; // -1: no game
        uint16_t width, height;
        bool attached;
        uint32_t textureFormat;
        uint16_t textureWidth, textureHeight;
    };
    // In the size cases 300 goes down to the power of two below it, and 1024x512 becomes 256x256,
    // both sides capped separately. With a device limit of 128 and an option of 4096 the smaller
    // one wins, giving 128x128.
    Case const cases[] = {
        {"24-bit as given", LM::kLightmapFormatRGB24, false, false, 2048, -1, 64, 32, true, 1, 64, 32},
        {"16-bit on a 16-bit device", LM::kLightmapFormatR5G6B5, true, false, 2048, -1, 64, 32, true, 22, 64,
         32},
        {"16-bit widened without 16-bit textures", LM::kLightmapFormatR5G6B5, false, false, 2048, -1, 64, 32,
         true, 1, 64, 32},
        {"luminance on a luminance device", LM::kLightmapFormatL8, false, true, 2048, -1, 64, 32, true, 32,
         64, 32},
        {"luminance to 16-bit", LM::kLightmapFormatL8, true, false, 2048, -1, 64, 32, true, 22, 64, 32},
        {"luminance to 24-bit", LM::kLightmapFormatL8, false, false, 2048, -1, 64, 32, true, 1, 64, 32},
        {"the game's 300 caps at 256", LM::kLightmapFormatRGB24, false, false, 2048, 300, 1024, 512, true, 1,
         256, 256},
        {"the device's limit caps", LM::kLightmapFormatRGB24, false, false, 128, 4096, 1024, 512, true, 1,
         128, 128},
        {"a game option of 0 attaches nothing", LM::kLightmapFormatRGB24, false, false, 2048, 0, 64, 32,
         false, 0, 0, 0},
        {"an unknown format has no image", 7, false, false, 2048, -1, 64, 32, false, 0, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.rgb565Textures = c.rgb565;
        caps.luminanceTextures = c.luminance;
        caps.maxTextureSize = c.maxTexture;
        if (c.option >= 0)
            SetGameOption(uint32_t(c.option));
        // The cases share one mesh. Without the reset, a texture attached by an earlier case could
        // satisfy the checks below, and the counter would not start from 0.
        FakeMesh &mesh = geometry.Mesh(object);
        mesh.pLightMapTexture = nullptr;
        mesh.iLightMapTextureSets = 0;
        // An unknown format reports 0 bytes per pixel, which would make an empty image. Taking 4
        // instead still gives AddLightmap real pixels to point at.
        uint32_t const bpp = LM::GetBytesPerPixel(c.format) != 0 ? LM::GetBytesPerPixel(c.format) : 4;
        std::vector<unsigned char> const image = LightmapImage(uint32_t(c.width) * c.height * bpp, 3);
        SceneLightmapManager *lightmaps = scene->GetLightmapManager();
        ASSERT_TRUE(lightmaps->AddLightmap(object->GetID(), LM::LightmapFormat(c.format), c.width, c.height,
                                           image.data()));
        ASSERT_EQ(lightmaps->GetLightmapCount(), 1u); // a second add replaces the first
        LM::Lightmap const *entry = lightmaps->GetLightmap(object->GetID());
        ASSERT_NE(entry, nullptr);
        // The entry keeps the size of the source image even when the texture is smaller: 1024
        // beside a texture 256 wide. It has a texture in every case, so whether the lightmap is in
        // use shows on the mesh alone.
        EXPECT_EQ(entry->iWidth, c.width);
        EXPECT_NE(entry->pTexture, nullptr);
        EXPECT_EQ(mesh.pLightMapTexture != nullptr, c.attached);
        // The counter tells a mesh that was set to null once from a mesh that was never touched,
        // since both leave the pointer null.
        if (c.option == 0) {
            EXPECT_EQ(mesh.iLightMapTextureSets, 1); // released from the instance
        }
        if (!c.attached)
            continue;
        EXPECT_EQ(mesh.pLightMapTexture, entry->pTexture);
        EXPECT_EQ(uint32_t(entry->pTexture->GetFormat()), c.textureFormat);
        EXPECT_EQ(entry->pTexture->GetWidth(), c.textureWidth);
        EXPECT_EQ(entry->pTexture->GetHeight(), c.textureHeight);
    }
    EXPECT_EQ(scene->GetLightmapManager()->GetLightmapObjectAt(0), object->GetID());
    EXPECT_EQ(scene->GetLightmapManager()->GetLightmapObjectAt(1), 0u);
    // Objects that are missing or not meshed shapes get no entry.
    Object *dummy = scene->CreateObject(Object::kTypeDummy);
    Object *bare = scene->CreateObject(Object::kTypeShape);
    unsigned char const pixel[3] = {1, 2, 3};
    // The dummy is no shape, the bare shape was given no mesh, and 999 names no object. The count
    // stays at 1, so a refused add leaves no entry behind.
    for (uint32_t id : {dummy->GetID(), bare->GetID(), 999u})
        EXPECT_FALSE(scene->GetLightmapManager()->AddLightmap(id, LM::kLightmapFormatRGB24, 1, 1, pixel));
    EXPECT_EQ(scene->GetLightmapManager()->GetLightmapCount(), 1u);
}

// The lightmap section keeps the pixels through a save and a load, and the
// scene file comes back byte for byte.
TEST_F(SceneLightmaps, SectionRoundTripKeepsThePixels)
{
    FakeGeometry geometry;
    Scene *scene = NewScene("Baked");
    Object *rgb = MeshedShape(scene, geometry);
    Object *packed = MeshedShape(scene, geometry);
    Object *grey = MeshedShape(scene, geometry);
    Object *unmapped = MeshedShape(scene, geometry, false);
    // The sizes are width times height times bytes per pixel: 96, 32 and 32 bytes. Different seeds
    // keep entries that were mixed up from comparing equal.
    std::vector<unsigned char> const imageRGB = LightmapImage(8 * 4 * 3, 1);
    std::vector<unsigned char> const image16 = LightmapImage(4 * 4 * 2, 2);
    std::vector<unsigned char> const imageL = LightmapImage(16 * 2, 3);
    SceneLightmapManager *lightmaps = scene->GetLightmapManager();
    ASSERT_TRUE(lightmaps->AddLightmap(rgb->GetID(), LM::kLightmapFormatRGB24, 8, 4, imageRGB.data()));
    ASSERT_TRUE(lightmaps->AddLightmap(packed->GetID(), LM::kLightmapFormatR5G6B5, 4, 4, image16.data()));
    ASSERT_TRUE(lightmaps->AddLightmap(grey->GetID(), LM::kLightmapFormatL8, 16, 2, imageL.data()));
    ASSERT_TRUE(lightmaps->AddLightmap(unmapped->GetID(), LM::kLightmapFormatL8, 16, 2, imageL.data()));
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    ASSERT_TRUE(scene->Save(""));
    // Saving dropped the lightmap that no mesh maps.
    EXPECT_EQ(lightmaps->GetLightmapCount(), 3u);
    EXPECT_FALSE(lightmaps->HasLightmap(unmapped->GetID()));
    std::string const first = TestSupport::ReadWholeFile(oFolder / "Scenes/Baked.scn");

    // The second scene has the first one's name, so Load finds the file just saved. Its meshes are
    // registered under the saved objects' ids before the load. They need a lightmap buffer, or the
    // save at the end would drop these lightmaps as it dropped the unmapped one.
    Scene *loaded = NewScene("Baked");
    for (Object const *o : {rgb, packed, grey})
        geometry.Mesh(loaded, o->GetID()) = FakeMesh();
    for (Object const *o : {rgb, packed, grey}) {
        FakeSubset subset;
        subset.pLightMapVB = FakeGeometry::MakeVB({{0, 0, 0}});
        geometry.Mesh(loaded, o->GetID()).aSubsets.push_back(subset);
    }
    ASSERT_TRUE(loaded->Load());
    SceneLightmapManager const *read = loaded->GetLightmapManager();
    ASSERT_EQ(read->GetLightmapCount(), 3u);
    struct Expect
    {
        Object const *object;
        std::vector<unsigned char> const *image;
        uint32_t format;
    };
    for (Expect const &e :
         {Expect{rgb, &imageRGB, 0}, Expect{packed, &image16, 1}, Expect{grey, &imageL, 2}}) {
        LM::Lightmap const *entry = read->GetLightmap(e.object->GetID());
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->pPixels, nullptr);
        EXPECT_EQ(entry->iFormat, e.format);
        EXPECT_EQ(std::vector<unsigned char>(entry->pPixels, entry->pPixels + e.image->size()), *e.image);
    }
    ASSERT_TRUE(loaded->Save((oFolder / "again.scn").c_str()));
    EXPECT_EQ(TestSupport::ReadWholeFile(oFolder / "again.scn"), first);
}

// Sections written byte by byte: raw and packed images, and entries that
// lie about their size.
TEST_F(SceneLightmaps, StoredEntriesAreTakenOnlyWhole)
{
    FakeGeometry geometry;
    Scene *scene = NewScene("Stored");
    Object *a = MeshedShape(scene, geometry);
    Object *b = MeshedShape(scene, geometry);
    std::vector<unsigned char> const image = LightmapImage(2 * 2 * 3, 9);
    std::vector<unsigned char> packed(64);
    // The size goes in as the room in the buffer and comes back as the number of bytes written, so
    // it must be set before the call.
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_TRUE(Compressor::CompressZLIB(image.data(), uint32_t(image.size()), packed.data(), &packedSize));
    // Writes one entry: id, format, width, height and the declared byte count, where 0 ends the
    // entry. Raw pixels follow directly, while a packed block has its own length z in front. That
    // length is true even when the declared count is not, so a reader can step over a bad entry.
    auto const entry = [&](RecordBytes &bytes, uint32_t id, uint32_t declared, bool compressed, uint32_t z) {
        bytes.U32(id).U8(0).U16(2).U16(2).U32(declared);
        if (declared == 0)
            return;
        if (!compressed) {
            for (unsigned char byte : image)
                bytes.U8(byte);
            return;
        }
        bytes.U32(z);
        for (uint32_t i = 0; i < z; ++i)
            bytes.U8(packed[i]);
    };
    struct Case
    {
        char const *what;
        uint8_t version;
        uint32_t declared;
        uint32_t z;
        bool taken;
        bool warns;
    };
    // The count of 11 is refused because 2 x 2 x 3 is 12, although the block itself is whole. The
    // cut block lacks the last four bytes, where a zlib stream keeps its checksum. An entry
    // without an image is left out with no warning.
    Case const cases[] = {
        {"version 1, raw", 1, 12, 0, true, false},
        {"version 2, packed", 2, 12, packedSize, true, false},
        {"no image", 2, 0, 0, false, false},
        {"a byte count that is not the image's", 2, 11, packedSize, false, true},
        {"a block that could not be packed", 2, 12, 0, false, true},
        {"a cut block", 2, 12, packedSize - 4, false, true},
    };
    // The log grows from case to case, so the loop compares the count before and after a load.
    // Calling rfind with position 0 tests whether the line starts with the text.
    auto const warnings = [&] {
        int n = 0;
        for (auto const &line : Lines())
            n += line.level == 'W' &&
                 line.text.rfind("Lightmap of object " + std::to_string(a->GetID()), 0) == 0;
        return n;
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        SceneLightmapManager *lightmaps = scene->GetLightmapManager();
        lightmaps->Clear();
        int const warned = warnings();
        RecordBytes bytes;
        bytes.U8(c.version).U32(2);
        entry(bytes, a->GetID(), c.declared, c.version > 1, c.z);
        entry(bytes, b->GetID(), 12, c.version > 1, packedSize); // read from the right place after it
        // One refused entry does not fail the section: Load still returns true, and the second
        // entry proves that reading went on at the right byte.
        ASSERT_TRUE(LoadSection(lightmaps, bytes));
        EXPECT_TRUE(bFileValid);
        EXPECT_EQ(lightmaps->HasLightmap(a->GetID()), c.taken);
        EXPECT_EQ(warnings() - warned, c.warns ? 1 : 0);
        ASSERT_TRUE(lightmaps->HasLightmap(b->GetID()));
        LM::Lightmap const *kept = lightmaps->GetLightmap(b->GetID());
        EXPECT_EQ(std::vector<unsigned char>(kept->pPixels, kept->pPixels + 12), image);
    }
    RecordBytes lying;
    // The section promises 1000 entries and ends there. Unlike a refused entry, running out of
    // data fails the whole load.
    lying.U8(2).U32(1000);
    EXPECT_FALSE(LoadSection(scene->GetLightmapManager(), lying));
    EXPECT_FALSE(bFileValid);

    // A 32768x32768 image (3 GiB) said to be packed in 11 bytes: no zlib
    // block of 11 bytes holds more than 11352, so nothing is allocated for
    // it and the entry after it is still read.
    SceneLightmapManager *lightmaps = scene->GetLightmapManager();
    lightmaps->Clear();
    RecordBytes huge;
    huge.U8(2).U32(2);
    // 32768 fits the 16-bit size fields, and 32768 x 32768 x 3 = 3221225472 still fits 32 unsigned
    // bits. The declared count agrees with the size, so the refusal has to come from the packed
    // length.
    huge.U32(a->GetID()).U8(0).U16(32768).U16(32768).U32(32768u * 32768u * 3u).U32(11);
    for (uint32_t i = 0; i < 11; ++i)
        huge.U8(packed[i % packedSize]);
    entry(huge, b->GetID(), 12, true, packedSize);
    // The peak is compared with its earlier value plus 64 MiB for ordinary work. A buffer for the
    // whole image would go far over that bound.
    uint32_t const peakBefore = Memory::GetMaxAllocSize();
    ASSERT_TRUE(LoadSection(lightmaps, huge));
    EXPECT_TRUE(bFileValid);
    EXPECT_LT(Memory::GetMaxAllocSize(), peakBefore + (64u << 20));
    EXPECT_FALSE(lightmaps->HasLightmap(a->GetID()));
    EXPECT_TRUE(lightmaps->HasLightmap(b->GetID()));
}

// Copies of objects take their lightmaps and own lightmap buffers; TGA
// files and resizing keep the image.
TEST_F(SceneLightmaps, CopiesFilesAndResizesKeepTheImage)
{
    FakeGeometry geometry;
    Scene *source = NewScene("Source");
    Object *object = MeshedShape(source, geometry);
    std::vector<unsigned char> const image = LightmapImage(64 * 32 * 3, 5);
    ASSERT_TRUE(source->GetLightmapManager()->AddLightmap(object->GetID(), LM::kLightmapFormatRGB24, 64, 32,
                                                          image.data()));

    Scene *copy = NewScene("Copy");
    // The copied object keeps its id, so its mesh can be prepared in advance. The one subset has
    // no buffers yet, and Copy has to supply the lightmap buffer.
    geometry.Mesh(copy, object->GetID()).aSubsets.resize(1);
    ASSERT_TRUE(copy->Copy(*source));
    LM::Lightmap const *copied = copy->GetLightmapManager()->GetLightmap(object->GetID());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(copied->pPixels, copied->pPixels + image.size()), image);
    GFXVertexBuffer *from = geometry.Mesh(object).aSubsets[0].pLightMapVB;
    GFXVertexBuffer *to = geometry.Mesh(copy, object->GetID()).aSubsets[0].pLightMapVB;
    ASSERT_NE(to, nullptr);
    EXPECT_NE(to, from);
    ASSERT_EQ(to->GetVertexCount(), from->GetVertexCount());
    ASSERT_TRUE(to->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    EXPECT_EQ(to->GetPosition(2), Vector3(7, 8, 9));
    to->Unlock();

    String const path((oFolder / "map.tga").c_str());
    SceneLightmapManager *lightmaps = source->GetLightmapManager();
    ASSERT_TRUE(lightmaps->ExportLightmapToFile(object->GetID(), path));
    // The import goes to a new object that has no lightmap yet, so its pixels must have come from
    // the file.
    Object *other = MeshedShape(source, geometry);
    ASSERT_TRUE(lightmaps->ImportLightmapFromFile(other->GetID(), path));
    LM::Lightmap const *imported = lightmaps->GetLightmap(other->GetID());
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->iWidth, 64);
    EXPECT_EQ(std::vector<unsigned char>(imported->pPixels, imported->pPixels + image.size()), image);
    EXPECT_FALSE(lightmaps->ExportLightmapToFile(12345, path));
    EXPECT_FALSE(
        lightmaps->ImportLightmapFromFile(other->GetID(), String((oFolder / "missing.tga").c_str())));

    // Old lines are cleared so that the message found below belongs to the resize. The limit
    // applies to both sides, so 64x32 becomes 16x16 and the proportions are not kept.
    Lines().clear();
    ASSERT_TRUE(lightmaps->ResizeLightmaps(16));
    EXPECT_EQ(lightmaps->GetLightmap(object->GetID())->iWidth, 16);
    EXPECT_EQ(lightmaps->GetLightmap(object->GetID())->iHeight, 16);
    EXPECT_TRUE(Logged('M', "Resized light map from 64x32 to 16x16 for object Unknown"));
    EXPECT_EQ(geometry.Mesh(object).pLightMapTexture, lightmaps->GetLightmap(object->GetID())->pTexture);
}

// Baked vertex colours: emissive plus ambient times the scene's ambient,
// plus each static light that reaches the vertex.
TEST_F(SceneLightmaps, PreLitColoursEqualHandComputedValues)
{
    FakeGeometry geometry;
    Scene *scene = NewScene("Prelit");
    Object *object = scene->CreateObject(Object::kTypeShape);
    object->Update(true);
    FakeSubset subset;
    // Facing the light, facing away, and off to the side.
    subset.pVB = FakeGeometry::MakeVB({{0, 0, 0}, {0, 0, 0}, {3, 0, 0}}, {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}});
    subset.pColorVB =
        FakeGeometry::MakeVB({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {}, GFXVertexBuffer::kFormatPNCT);
    ASSERT_TRUE(GFXMaterial::Create(&subset.pMaterial));
    GFXMaterial *material = subset.pMaterial;
    material->SetEmissive(GFXColor(0.1f, 0.0f, 0.0f, 1.0f));
    material->SetAmbient(GFXColor(0.2f, 0.4f, 0.0f, 1.0f));
    material->SetDiffuse(GFXColor(1.0f, 1.0f, 1.0f, 1.0f));
    // The mesh gets a copy of the subset that shares its buffers and material by pointer. The
    // receiver flag set below therefore reaches the mesh, and the baked colours can be read
    // through the local subset.
    geometry.Mesh(object).aSubsets.push_back(subset);
    uint32_t const id = object->GetID();
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeVertexColors(id, 0)); // not a receiver yet
    material->SetPreLightingReceiver(true);
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeVertexColors(id, 1));

    using Setup = void (*)(ObjectLightAttributes &);
    struct Case
    {
        char const *what;
        bool directional;
        Vector3 at;
        Setup setup;
        // What the light adds at each vertex before clamping. One number serves red, green and
        // blue, because the lights are white or black.
        float strengths[3];
    };
    // A point light 5 above the first vertices with range 10: (1 - 0.5^2)
    // there; the side vertex is sqrt(34) away and 5/sqrt(34) turned to it.
    float const side = (1.0f - 34.0f / 100.0f) * 5.0f / Math::Sqrt(34.0f);
    Case const cases[] = {
        {"a point light", false, {0, 0, 5}, [](ObjectLightAttributes &) {}, {0.75f, 0.0f, side}},
        {"a directional light", true, {0, 0, 5}, [](ObjectLightAttributes &) {}, {1.0f, 0.0f, 1.0f}},
        {"attenuation only ignores facing",
         true,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.SetOnlyUseAttenuation(true); },
         {1.0f, 1.0f, 1.0f}},
        {"a subtractive light darkens",
         false,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.SetSubtractive(true); },
         {-0.75f, 0.0f, -side}},
        {"a dynamic light",
         false,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.SetDynamic(true); },
         {0, 0, 0}},
        {"an inactive light",
         false,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.SetActive(false); },
         {0, 0, 0}},
        {"a black light",
         false,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.SetColor(GFXColor(0, 0, 0, 1)); },
         {0, 0, 0}},
        {"a clip mask that misses",
         false,
         {0, 0, 5},
         [](ObjectLightAttributes &l) { l.GetClipMask().SetBits(0x2); },
         {0, 0, 0}},
        {"a point light out of reach", false, {0, 0, 50}, [](ObjectLightAttributes &) {}, {0, 0, 0}},
    };
    // The top byte is the red channel and is used for all three channels below, so the expected
    // values hold for a grey scene ambient.
    float const ambient = float(scene->GetAmbientColor().GetR8G8B8A8() >> 24) / 255.0f;
    float const base[3] = {0.1f + 0.2f * ambient, 0.4f * ambient, 0.0f};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own light and removes it at the end, since lights left in the scene
        // would add up. The setup runs after the common values so that it can override them, and
        // Update follows the move so that baking sees the new position.
        Object *light = scene->CreateObject(Object::kTypeLight);
        light->SetVisible(true);
        ObjectLightAttributes &attributes = *light->GetLightAttributes();
        attributes.SetType(c.directional ? ObjectLightAttributes::kLightTypeDirectional
                                         : ObjectLightAttributes::kLightTypePoint);
        attributes.SetBaseRange(10.0f);
        attributes.SetColor(GFXColor(1.0f, 1.0f, 1.0f, 1.0f));
        attributes.SetActive(true);
        c.setup(attributes);
        light->GetTransform().SetTranslation(c.at, Transform::kSpaceGlobal);
        light->Update(true);
        // Baking succeeds even when the light adds nothing: the base colours are still written
        // over those of the case before.
        ASSERT_TRUE(scene->GetLightmapManager()->ComputeVertexColors(id, 0));
        GFXVertexBuffer *colours = subset.pColorVB;
        ASSERT_TRUE(colours->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
        for (uint32_t v = 0; v < 3; ++v) {
            GFXColor const got = colours->GetColorRGBA(v);
            float const channels[3] = {got.GetRF(), got.GetGF(), got.GetBF()};
            for (int k = 0; k < 3; ++k) {
                // The subtractive light shows the clamp: the base is at most 0.4, so 0.4 - 0.75
                // ends at 0. The tolerance is three steps of an 8-bit channel, which leaves room
                // for rounding.
                float const want = Math::Clamp(base[k] + c.strengths[v], 0.0f, 1.0f);
                EXPECT_NEAR(channels[k], want, 3.0f / 255.0f) << "vertex " << v << " channel " << k;
            }
        }
        colours->Unlock();
        scene->RemoveObject(light, true);
    }
    // A colour buffer locked for reading by someone else is left alone.
    ASSERT_TRUE(subset.pColorVB->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    EXPECT_FALSE(scene->GetLightmapManager()->ComputeVertexColors(id, 0));
    subset.pColorVB->Unlock();
}

} // namespace Tovarin::EngineCore::BufferTest
