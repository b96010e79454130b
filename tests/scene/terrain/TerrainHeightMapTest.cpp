#include "scene/TerrainHeightMap.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/FileTestSupport.h"
#include "files/ResourceFactory.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

namespace Tovarin::EngineCore {
namespace {

class TerrainHeightMapTest : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        sDir = oFolder / "work/Resources/HeightMaps/";
        std::filesystem::create_directories(sDir);
        kernel->SetWorkPath(String((oFolder / "work/").c_str()));
    }
    TerrainHeightMap *Get(char const *name)
    {
        return static_cast<TerrainHeightMap *>(
            kernel->GetResourceFactory()->GetResource(Resource::kTypeTerrainHeightMap, String(name)));
    }
    TerrainHeightMap *NewMap()
    {
        return static_cast<TerrainHeightMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTerrainHeightMap));
    }
    // A height map file: the common header at `version`, then the body.
    void WriteFile(char const *name, unsigned char version, uint16_t w, uint16_t h, uint32_t count,
                   float const *values, uint32_t valuesWritten)
    {
        File file;
        ASSERT_TRUE(file.OpenForSave((sDir + name).c_str(), true));
        file << String("NcX") << version << w << h << uint16_t(4) << uint8_t(7) << uint8_t(9) << count;
        file.WriteBuffer(values, sizeof(float), valuesWritten);
        ASSERT_TRUE(file.Close());
    }

    TestSupport::TempFolder oFolder;
    std::string sDir;
};

TEST_F(TerrainHeightMapTest, ValuesAndInterpolation)
{
    TerrainHeightMap *map = NewMap();
    ASSERT_NE(map, nullptr);
    // Empty: interpolates to 1, reads 0, writes nothing, range stays at the
    // starting values.
    EXPECT_TRUE(map->IsEmpty());
    EXPECT_EQ(map->GetUnitSize(), 1);
    EXPECT_EQ(map->GetInterpolatedValue(0.5f, 0.5f), 1.0f);
    map->SetValue(0, 0, 5.0f);
    map->Clear(3.0f);
    EXPECT_EQ(map->GetValue(0, 0), 0.0f);
    float lo = 0, hi = 0;
    map->FindValueRange(lo, hi);
    EXPECT_EQ(lo, std::numeric_limits<float>::max());
    EXPECT_EQ(hi, std::numeric_limits<float>::lowest());

    ASSERT_TRUE(map->SetSize(2, 2));
    map->SetValue(0, 0, 1.0f);
    map->SetValue(1, 0, 2.0f);
    map->SetValue(0, 1, 3.0f);
    map->SetValue(1, 1, 6.0f);
    map->SetValue(2, 0, 99.0f); // outside: ignored
    EXPECT_EQ(map->GetValue(2, 0), 0.0f);
    struct Case
    {
        float u, v, expected;
    } const cases[] = {
        {0.25f, 0.25f, 3.0f},                     // x = y = 0.5: the average of the four
        {1.0f, 1.0f, 6.0f},                       // the last value exactly
        {0.0f, 0.0f, 1.0f},   {0.5f, 0.0f, 2.0f}, // i0 = i1 = 1: fx = 1
        {0.25f, 0.0f, 1.5f},  {0.0f, 0.25f, 2.0f},
    };
    for (Case const &c : cases)
        EXPECT_FLOAT_EQ(map->GetInterpolatedValue(c.u, c.v), c.expected) << c.u << "," << c.v;

    // All negative: the true maximum is negative.
    map->Clear(-2.0f);
    map->SetValue(1, 1, -7.0f);
    map->FindValueRange(lo, hi);
    EXPECT_EQ(lo, -7.0f);
    EXPECT_EQ(hi, -2.0f);

    // Same size keeps the values; a new size starts a new grid.
    ASSERT_TRUE(map->SetSize(2, 2));
    EXPECT_EQ(map->GetValue(1, 1), -7.0f);
    ASSERT_TRUE(map->SetSize(3, 1));
    EXPECT_EQ(map->GetWidth(), 3);
    EXPECT_EQ(map->GetHeight(), 1);
    map->Clear(4.0f);
    EXPECT_EQ(map->GetValue(2, 0), 4.0f);
    map->Release();
}

// Save, load through the factory, save again: the same bytes, the extra bytes
// and unit size kept.
TEST_F(TerrainHeightMapTest, RoundTripsThroughTheFactory)
{
    float const values[6] = {0.5f, -1.0f, 2.0f, 3.25f, 4.0f, 1e6f};
    WriteFile("Hills.hmp", 0, 3, 2, 6, values, 6);
    TerrainHeightMap *map = Get("Hills");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetWidth(), 3);
    EXPECT_EQ(map->GetHeight(), 2);
    EXPECT_EQ(map->GetUnitSize(), 4);
    EXPECT_EQ(map->GetValue(2, 1), 1e6f);
    EXPECT_EQ(map->GetValue(1, 0), -1.0f);
    ASSERT_TRUE(map->Save(String((sDir + "Copy.hmp").c_str())));
    EXPECT_EQ(FileTestSupport::ReadAll(sDir + "Copy.hmp"), FileTestSupport::ReadAll(sDir + "Hills.hmp"));

    // Reload reads the file again without doubling the values.
    map->SetValue(0, 0, 42.0f);
    ASSERT_TRUE(map->Reload());
    EXPECT_EQ(map->GetValue(0, 0), 0.5f);
    ASSERT_TRUE(map->Save(String((sDir + "Copy.hmp").c_str())));
    EXPECT_EQ(FileTestSupport::ReadAll(sDir + "Copy.hmp"), FileTestSupport::ReadAll(sDir + "Hills.hmp"));

    // A copy takes the grid.
    TerrainHeightMap copy(*map);
    EXPECT_EQ(copy.GetValue(2, 1), 1e6f);
    EXPECT_EQ(copy.GetUnitSize(), 4);
    map->Release();
}

TEST_F(TerrainHeightMapTest, DamagedFilesAreRefused)
{
    float const values[4] = {1, 2, 3, 4};
    // A newer header version than the kind reads.
    WriteFile("Newer.hmp", 1, 2, 2, 4, values, 4);
    EXPECT_EQ(Get("Newer"), nullptr);
    // A count past the end of the file fails without allocating it.
    WriteFile("Lying.hmp", 0, 2, 2, 0x40000000u, values, 4);
    EXPECT_EQ(Get("Lying"), nullptr);
    // Fewer values than the size says: taken as they are; reads past them
    // give 0 instead of reading outside the values.
    WriteFile("Short.hmp", 0, 2, 2, 2, values, 2);
    TerrainHeightMap *map = Get("Short");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetValue(1, 0), 2.0f);
    EXPECT_EQ(map->GetValue(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(map->GetInterpolatedValue(1.0f, 1.0f), 0.0f);
    map->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
