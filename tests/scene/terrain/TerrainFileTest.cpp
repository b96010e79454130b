/*
 * Saves terrains into a temporary folder and loads them again to check the file format from both
 * sides. One test fills a terrain through its setters and chains save, load and save to see which
 * values and bytes survive. Another writes files field by field for several version numbers and
 * checks what the loader makes of each, including the values it supplies for fields a version
 * lacks. The last covers the short records of mask maps.
 */
#include "TempFolder.h"
#include "files/File.h"
#include "files/FileTestSupport.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Tovarin::EngineCore {
namespace {

using TerrainTest::BuildGrid;

// A plane, so interpolating between grid points gives the formula's own value: at (11, 13) it is
// 5.5 - 3.25 = 2.25.
float TerrainFileSlope(float x, float z) { return 0.5f * x - 0.25f * z; }

class TerrainFileTest : public KernelTest::KernelFixture
{
protected:
    // Closes the file before returning its path, so that a caller can open it at once. The checks
    // are EXPECT because an ASSERT needs a function that returns void.
    std::string Write(char const *name, std::function<void(File &)> const &write)
    {
        std::string const path = oFolder / name;
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        write(file);
        EXPECT_TRUE(file.Close());
        return path;
    }
    std::string SaveTerrain(Terrain &terrain, char const *name)
    {
        return FileTestSupport::ReadAll(Write(name, [&](File &file) { EXPECT_TRUE(terrain.Save(file)); }));
    }
    // An ASSERT here leaves only this helper, so the calling test goes on with whatever the
    // terrain then holds.
    void LoadTerrain(Terrain &terrain, std::string const &path)
    {
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_TRUE(terrain.Load(file));
        EXPECT_FALSE(file.HasError());
    }

    TestSupport::TempFolder oFolder;
};

// The current version: what the reader keeps saves to the same bytes, and
// the parts it does not take apart are written back as stored.
TEST_F(TerrainFileTest, SaveLoadSaveKeepsTheBytes)
{
    Terrain source;
    BuildGrid(source, 2, 2, 8.0f, 3, TerrainFileSlope);
    source.SetChunkAlbedoMapNameAt(1, String("Albedo1"));
    source.SetChunkLightMapNameAt(2, String("Light2"));
    source.SetMaterialDiffuse(GFXColor().SetR8G8B8A8(0x11223344));
    source.SetCollider(true);
    uint32_t l = 0;
    ASSERT_TRUE(source.AddVegetationLayer(l));
    source.SetVegetationLayerGrassViewDistanceAt(l, 30.0f);
    ASSERT_TRUE(source.AddChunkVegetationLayerInfluence(3, l));
    ASSERT_TRUE(source.AddChunkVegetationAnchor(3, l, Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f),
                                                Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), 0.5f,
                                                GFXColor().SetR8G8B8A8(0x80402000)));
    uint32_t m = 0;
    ASSERT_TRUE(source.AddGeometryModifier(m));
    source.SetGeometryModifierAmountAt(m, 3.0f);
    uint32_t r = 0;
    ASSERT_TRUE(source.AddRoadLayer(r));
    uint32_t ml = 0;
    ASSERT_TRUE(source.AddMaterialLayer(ml));
    source.SetMaterialLayerAlbedoMapNameAt(ml, String("Rock"));
    std::string const first = SaveTerrain(source, "first.bin");

    Terrain loaded;
    LoadTerrain(loaded, oFolder / "first.bin");
    EXPECT_EQ(loaded.GetChunkCount(), 4u);
    EXPECT_EQ(loaded.GetChunkCountInX(), 2);
    EXPECT_EQ(loaded.GetChunkAlbedoMapNameAt(1), String("Albedo1"));
    EXPECT_EQ(loaded.GetChunkLightMapNameAt(2), String("Light2"));
    EXPECT_EQ(loaded.GetMaterialDiffuse().GetR8G8B8A8(), 0x11223344u);
    EXPECT_TRUE(loaded.IsCollider());
    EXPECT_EQ(loaded.GetVegetationLayerCount(), 1u);
    EXPECT_EQ(loaded.GetVegetationLayerGrassViewDistanceAt(0), 30.0f);
    EXPECT_EQ(loaded.GetChunkPositionAt(3), source.GetChunkPositionAt(3));
    EXPECT_EQ(loaded.GetChunkTree().GetNodeCount(), source.GetChunkTree().GetNodeCount());
    float height = 0.0f;
    // The tolerance leaves room for heights being rounded to hundredths on saving.
    ASSERT_TRUE(loaded.GetHeight(11.0f, 13.0f, height));
    EXPECT_NEAR(height, TerrainFileSlope(11.0f, 13.0f), 1e-2f);
    // The editing sections are not taken apart at run time.
    EXPECT_EQ(loaded.GetGeometryModifierCount(), 0u);
    EXPECT_EQ(loaded.GetRoadLayerCount(), 0u);
    EXPECT_EQ(loaded.GetMaterialLayerCount(), 0u);
    // Loading marks every node mesh out of date and builds the roots': the
    // tree's flags are what a load sets, so the second save is the stable one.
    std::string const second = SaveTerrain(loaded, "second.bin");
    // The editing sections read as zero entries above, so the equal size shows that the second
    // save did not drop them.
    EXPECT_EQ(second.size(), first.size());
    Terrain again;
    LoadTerrain(again, oFolder / "second.bin");
    EXPECT_EQ(SaveTerrain(again, "third.bin"), second);
}

// Hand-built older files: the fields each version has, the tree built when
// the file has none, the flags a file without them gets, the five-byte
// anchor colours before version 30.
TEST_F(TerrainFileTest, OlderVersionsRead)
{
    Terrain model;
    BuildGrid(model, 1, 1, 8.0f, 3, TerrainFileSlope);
    // The files below store the flags 0x006 from version 17 on. Versions 11 and 16 have none and
    // get 0x110, version 21 gets 0x110 added to the stored value, which makes 0x116, and versions
    // 29 and 38 keep 0x006.
    struct Case
    {
        uint8_t v;
        uint32_t expectedFlags;
    } const cases[] = {{11, 0x110}, {16, 0x110}, {21, 0x116}, {29, 0x006}, {38, 0x006}};
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.v));
        // Each case writes over the same file name. The conditions stand in the order of the
        // fields in the file, so moving one shifts what the reader takes for the fields after it.
        std::string const path = Write("old.bin", [&](File &file) {
            uint8_t const v = c.v;
            file << v;
            file.BeginWriteSection();
            file << Vector3(0.0f, 0.0f, 0.0f) << Vector3(8.0f, 4.0f, 8.0f) << uint16_t(1) << uint16_t(1)
                 << uint16_t(1);
            if (v >= 31)
                file << uint8_t(16);
            if (v >= 34)
                file << uint16_t(512);
            if (v >= 38)
                file << uint16_t(256) << uint16_t(128);
            file << uint32_t(0x1E) << Vector3(4.0f, 0.0f, 4.0f) << Vector3(0.0f, 0.0f, 0.0f)
                 << Vector3(8.0f, 4.0f, 8.0f);
            // The geometry map writes its own record, with its own version byte, in the same form
            // for each terrain version.
            model.GetChunkGeometryMapAt(0)->Save(file);
            file << String("Alb") << String("Nrm");
            if (v >= 18)
                file << String("Lgt");
            file << uint32_t(1) << uint32_t(0) << uint32_t(1);
            file << Vector3(1.0f, 0.5f, 2.0f);
            int8_t const basis[9] = {127, 0, 0, 0, 127, 0, 0, 0, 127};
            file.WriteBuffer(basis, 1, 9);
            // Both branches must read back as 0x10203040. Low byte first, that number is 40 30 20
            // 10; the older form has the same four bytes with 0x99 in second place, which would
            // show up in the colour if the reader kept it.
            if (v >= 30)
                file << uint32_t(0x10203040);
            else
                file << uint8_t(0x40) << uint8_t(0x99) << uint8_t(0x30) << uint8_t(0x20) << uint8_t(0x10);
            file.EndWriteSection();
            file.BeginWriteSection(); // geometry modifiers
            file << uint16_t(0);
            file.EndWriteSection();
            file.BeginWriteSection(); // material colours
            // Below version 26 this field is absent and the emissive colour is expected to be
            // 0x000000FF. The specular colour is the last one in the section, so misjudging this
            // field would spoil it too.
            if (v >= 26)
                file << uint32_t(0x01020304);
            if (v >= 4)
                file << uint32_t(0x05060708) << uint32_t(0x090A0B0C) << uint32_t(0x0D0E0F10);
            file.EndWriteSection();
            file.BeginWriteSection(); // one grass layer over chunk 0
            file << uint16_t(1) << uint8_t(0) << uint8_t(0) << uint32_t(0xFFFFFFFF) << Vector2(1.0f, 2.0f)
                 << 25.0f << 0.5f << 0.75f;
            if (v >= 2)
                file << 0.0f << 1.0f;
            if (v >= 21)
                file << 0.0f << 0.0f;
            if (v >= 37)
                file << 1.0f;
            if (v >= 29)
                file << -1.0f << 1.0f << 0.0f << 0.0f;
            if (v >= 3)
                file << 0.2f << 1.0f;
            if (v >= 20)
                file << 0.0f << 0.0f;
            if (v >= 33)
                file << 0.7f;
            // Two chunk indices follow the count, 0 and 9. From version 27 each index carries one
            // more byte, which must be read for the skipped chunk too, or the name added in
            // version 36 would start one byte early.
            file << String() << uint16_t(2) << uint16_t(0);
            if (v >= 27)
                file << uint8_t(0);
            file << uint16_t(9); // no such chunk: skipped
            if (v >= 27)
                file << uint8_t(0);
            if (v >= 36)
                file << String("Grass");
            file.EndWriteSection();
            // An empty section still takes its place in the file: the reader must step over it to
            // reach the tree.
            if (v >= 32) {
                file.BeginWriteSection();
                file << uint16_t(0);
                file.EndWriteSection();
            }
            // Version 11 is the one case without this section, so there the loader builds the
            // tree; one node is expected either way.
            if (v >= 12) {
                file.BeginWriteSection();
                file << uint16_t(1) << uint16_t(0) << uint16_t(1) << int32_t(-1) << int32_t(0) << uint32_t(0);
                file.EndWriteSection();
            }
            if (v >= 17)
                file << uint32_t(0x006);
        });
        Terrain terrain;
        LoadTerrain(terrain, path);
        // Ends the test before the indexed reads below if the chunk is not there.
        ASSERT_EQ(terrain.GetChunkCount(), 1u);
        EXPECT_EQ(terrain.GetFlags(), c.expectedFlags);
        EXPECT_EQ(terrain.GetChunkLightMapNameAt(0), String(c.v >= 18 ? "Lgt" : ""));
        EXPECT_EQ(terrain.GetChunkNormalMapNameAt(0), String("Nrm"));
        EXPECT_FALSE(terrain.GetChunkGeometryModifiedFlagAt(0));
        EXPECT_EQ(terrain.GetChunkPositionAt(0), Vector3(4.0f, 0.0f, 4.0f));
        EXPECT_EQ(terrain.GetMaterialEmissive().GetR8G8B8A8(), c.v >= 26 ? 0x01020304u : 0x000000FFu);
        EXPECT_EQ(terrain.GetMaterialSpecular().GetR8G8B8A8(), 0x0D0E0F10u);
        EXPECT_EQ(terrain.GetVegetationLayerGrassViewDistanceAt(0), 25.0f);
        EXPECT_EQ(terrain.GetChunkSize(), c.v >= 31 ? 16 : 32);
        EXPECT_EQ(terrain.GetChunkTree().GetNodeCount(), 1u);
        // The anchor: scale in the alpha byte, the second old byte dropped.
        ASSERT_EQ(terrain.GetChunkVegetationAnchorCount(0, 0), 1u);
        EXPECT_EQ(terrain.GetChunkVegetationAnchorColor(0, 0, 0).GetR8G8B8A8(), 0x10203040u);
        EXPECT_EQ(terrain.GetChunkVegetationAnchorPosition(0, 0, 0), Vector3(1.0f, 0.5f, 2.0f));
    }
}

// A mask map that changes nothing is written as empty and is empty after.
TEST_F(TerrainFileTest, FullMaskMapsAreSavedEmpty)
{
    TerrainMaskMap full, painted;
    ASSERT_TRUE(full.SetSize(4));
    full.Clear(255);
    ASSERT_TRUE(painted.SetSize(2));
    painted.Clear(255);
    painted.SetValue(1, 0, 7);
    std::string const bytes = FileTestSupport::ReadAll(Write("masks.bin", [&](File &file) {
        EXPECT_TRUE(full.Save(file));
        EXPECT_TRUE(painted.Save(file));
    }));
    // The first byte is the whole record of full, a size of 0. Then comes painted: size 2 and four
    // values, first index fastest, so (1, 0) is the second of them. The length is passed because
    // the leading zero byte would end a plain C string.
    EXPECT_EQ(bytes, std::string("\0\2\xFF\x07\xFF\xFF", 6));
    // Save empties the map in memory as well, not only in the file.
    EXPECT_TRUE(full.IsEmpty());
    File file;
    ASSERT_TRUE(file.OpenForLoad((oFolder / "masks.bin").c_str(), true));
    TerrainMaskMap a, b;
    // The records lie back to back, so the maps must be read in the order they were saved.
    a.Load(file);
    b.Load(file);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.GetValue(1, 0), 7);
}

} // namespace
} // namespace Tovarin::EngineCore
