#include "RecordingScriptFixture.h"

#include "files/ResourceTestSupport.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_HUDScriptTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// A model's handler reaches the hud package through the AI stack's
// registration, and the names it gives are qualified with the model's folder.
class HUDScriptTest : public RecordingScriptFixture
{
};

// The model "Menus/Main" routes a component to "Screen": the output is the
// render map "Menus/Screen", and it is switched only by that name.
TEST_F(HUDScriptTest, AModelsNamesAreQualifiedWithItsFolder)
{
    Resource *map =
        ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeRenderMap, "Menus/Screen");
    ASSERT_NE(map, nullptr);
    AIModel *model = NewModel("Menus/Main");
    AddHandler(model, "onGo", "",
               "local hUser = application.getCurrentUser ( )\n"
               "local hPanel = hud.newComponent ( hUser, hud.kComponentTypeContainer, 'Panel' )\n"
               "hud.setComponentPosition ( hPanel, 25, 75 )\n"
               "record ( hud.setComponentOffscreenOutput ( hPanel, 'Screen' ),\n"
               "         hud.enableOffscreenOutput ( hUser, 'Screen', true ),\n"
               "         hud.enableOffscreenOutput ( hUser, 'Menus/Screen', true ),\n"
               "         hud.getComponentCount ( hUser ), hud.getComponentPosition ( hPanel ) )");
    ASSERT_TRUE(NewInstance(model)->CallHandler("onGo", 0, nullptr));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"true", "false", "true", "1", "25", "75"}));
    HUDTree *tree = pGame->GetCurrentPlayer()->GetHUDTree();
    EXPECT_NE(tree->GetOffscreenOutput(String("Menus/Screen")), nullptr);
    EXPECT_EQ(tree->GetOffscreenOutput(String("Screen")), nullptr);
    tree->Reset();
    map->Release();
}

} // namespace

}  // namespace AIScriptAPI_HUDScriptTests
