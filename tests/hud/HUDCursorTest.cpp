// The cursor resource: it never loads and saves an empty file.
#include "HUDTemplateTestSupport.h"

#include "hud/HUDCursor.h"

#include <filesystem>

using namespace Tovarin::EngineCore;
using HUDTemplateTest::TemplateFiles;

using HUDCursors = TemplateFiles;

TEST_F(HUDCursors, LoadingFailsWhetherOrNotTheFileExists)
{
    oFolder.Put("Resources/Cursors/Arrow.cur", HUDTemplateTest::Header(1) + "body");
    for (char const *name : {"Arrow", "Absent"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pFactory->GetResource(Resource::kTypeHUDCursor, String(name)), nullptr);
        HUDCursor *cursor = nullptr;
        ASSERT_TRUE(HUDCursor::Create(&cursor));
        EXPECT_FALSE(cursor->Load());
        EXPECT_FALSE(cursor->Reload());
        EXPECT_FALSE(cursor->CanBeSaved());
        cursor->Release();
    }
}

// With a name the file is written there; without one, at the cursor's own
// save path. A path that cannot be written gives false and the warning.
TEST_F(HUDCursors, SavingWritesAnEmptyFileAtTheNameOrTheOwnSavePath)
{
    HUDCursor *cursor = static_cast<HUDCursor *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDCursor));
    ASSERT_NE(cursor, nullptr);
    std::string const named = oFolder / "Saved.cur";
    oFolder.Put("Saved.cur", "old contents");
    EXPECT_TRUE(cursor->Save(String(named.c_str())));
    EXPECT_TRUE(std::filesystem::exists(named));
    EXPECT_EQ(std::filesystem::file_size(named), 0u);

    std::string const own =
        oFolder / ("Resources/Cursors/" + std::string(cursor->GetName().GetBuffer()) + ".cur");
    std::filesystem::create_directories(oFolder / "Resources/Cursors");
    EXPECT_TRUE(cursor->Save(String()));
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_EQ(std::filesystem::file_size(own), 0u);

    std::string const nowhere = oFolder / "no/such/folder/x.cur";
    Lines().clear();
    EXPECT_FALSE(cursor->Save(String(nowhere.c_str())));
    EXPECT_EQ(Warnings("Could not save HUDCursor '" + nowhere + "'"), 1);
    cursor->Release();
}
