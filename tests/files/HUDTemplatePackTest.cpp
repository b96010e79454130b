// A HUD template packed in a ".kpx" reaches a user's tree the way the player
// loads it: through the resource factory, the file manager and the pack,
// with the names it uses resolved under its pack.
#include "FileManagerTestSupport.h"
#include "PackTestSupport.h"
#include "ResourceTestSupport.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace Tovarin::EngineCore;
using ResourceTestSupport::FactoryAccess;
using Tovarin::Kpx::Bytes;
using Tovarin::Kpx::PakWriter;

namespace {

// Supplies the two steps around a pack: turning a template into the bytes of its file, and putting
// a pack of such bytes in front of the file manager.
class HUDTemplatePack : public FileManagerTestSupport::FileManagerFixture
{
protected:
    // The bytes the template's own save writes.
    Bytes Saved(HUDTemplate *tmpl)
    {
        // Save takes a path, so the bytes make a detour through a scratch file, which is deleted
        // again so that no loose copy of the template stays in the folder.
        std::string const path = oFolder.Path() + "/saved.hud";
        EXPECT_TRUE(tmpl->Save(String(path.c_str())));
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string const text = bytes.str();
        std::filesystem::remove(path);
        return Bytes(text.begin(), text.end());
    }
    void AddPack(PakWriter const &writer)
    {
        PackTestSupport::AddPackToFileManager(Manager(), writer, oFolder.Path() + "/game.kpx");
    }
};

TEST_F(HUDTemplatePack, APackedTemplateLoadsAndItsInstanceCallsItsInitialAction)
{
    ResourceFactory *factory = FactoryAccess::Factory();
    HUDTemplate *made =
        static_cast<HUDTemplate *>(factory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ASSERT_NE(made, nullptr);
    HUDTemplate::ElementDesc *logo = made->CreateElement("Logo", HUDElement::kTypePicture);
    logo->SetVisible(true);
    logo->iOpacity = 255;
    // The texture is named without a pack; the "MyPack/" expected in front of its name further
    // down has to come from the load.
    Resource *image = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Logo");
    logo->SetBackgroundImage(image);
    made->CreateAction("Intro")->aCommands.Add(String("<13><1,4>1500"));
    made->SetInitialAction("Intro");
    PakWriter writer;
    // The entry path and the name requested later differ: "MyPack/Resources/HUD/Menu.hud" is asked
    // for as "MyPack/Menu", without the folders in between and without the extension.
    writer.AddEntry("MyPack/Resources/HUD/Menu.hud", Saved(made));
    made->Release();
    image->Release();
    AddPack(writer);
    // With no such folder on disk, the load that follows cannot be served from an unpacked file
    // there.
    EXPECT_FALSE(std::filesystem::exists(oFolder.Path() + "/MyPack"));

    HUDTemplate *menu =
        static_cast<HUDTemplate *>(factory->GetResource(Resource::kTypeHUDTemplate, String("MyPack/Menu")));
    ASSERT_NE(menu, nullptr);
    HUDTree *tree = nullptr;
    ASSERT_NE(Memory::New(tree), nullptr);
    // The second argument becomes the prefix of the instance's tags, hence "menu.Logo" and
    // "menu.Intro".
    ASSERT_TRUE(tree->InstanciateTemplate(menu, "menu"));
    HUDElement *picture = tree->GetElementFromTag("menu.Logo");
    ASSERT_NE(picture, nullptr);
    // The image's name was read from the pack and looked up under it.
    ASSERT_NE(picture->GetBackgroundImage(), nullptr);
    EXPECT_STREQ(picture->GetBackgroundImage()->GetName().GetBuffer(), "MyPack/Logo");
    HUDAction *intro = tree->GetActionFromTag("menu.Intro");
    ASSERT_NE(intro, nullptr);
    // No call here starts the action: creating the instance did, because "Intro" was made the
    // initial action before the save.
    EXPECT_TRUE(tree->IsActionRunning(intro));
    EXPECT_TRUE(tree->RunOneFrame(0.5f));
    EXPECT_TRUE(tree->IsActionRunning(intro));

    // The instance goes first, while the tree still exists to be counted; the template is released
    // last, and the factory must then no longer list it.
    tree->DestroyTemplateInstance("menu");
    EXPECT_EQ(tree->GetElementCount(), 0u);
    tree->Release();
    menu->Release();
    EXPECT_FALSE(factory->IsResourceLoaded(Resource::kTypeHUDTemplate, String("MyPack/Menu")));
    EXPECT_TRUE(Kernel::GetInstance()->GetPackName().IsEmpty());
}

} // namespace
