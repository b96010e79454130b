#include "script/AIScriptTestSupport.h"

#include "files/ResourceTestSupport.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// A model's handler reaches the hud package through the AI stack's
// registration, and the names it gives are qualified with the model's folder.
class HUDScriptTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        lua_register(pStack->GetLuaState(), "record", Record);
        ASSERT_NE(pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                      Game::kRuntimeObjectIDFlag),
                  nullptr);
    }

    static int Record(lua_State *L)
    {
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (lua_isboolean(L, i))
                gTest->aRecorded.push_back(lua_toboolean(L, i) ? "true" : "false");
            else
                gTest->aRecorded.push_back(lua_isnil(L, i) ? "nil" : lua_tostring(L, i));
        }
        return 0;
    }

    static inline HUDScriptTest *gTest = nullptr;
    std::vector<std::string> aRecorded;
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
