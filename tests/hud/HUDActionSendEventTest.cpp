/*
 * Sends events from HUD action commands to Lua handlers and compares what the handlers were given.
 * A test writes commands into an action of the player's tree, the tree's frame runs them, and
 * flushing the game's message manager delivers what they queued. The handler passes its parameters
 * to the C function Record, which adds one line of text per call to aSeen. Frame and flush must
 * come in that order, and aSeen is read after both.
 */
#include "HUDActionTestSupport.h"
#include "script/AIScriptTestSupport.h"

#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::HUDTest;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using C = HUDAction::CommandType;

// Objects and users of the current game run the "Robots/Mailbox" model,
// whose onMsg handler records the kind and value of each of its four
// parameters; the HUD actions belong to the tree of a user of the game.
class HUDActionEvents : public ScriptFixture
{
protected:
    // The base fixture goes first because pGame, pStack and pKernel are inherited from it. The
    // handler finds the global "record" when it runs, so registering it has to be done before the
    // first flush, not before a particular line here.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        Game::InstallScriptTargetFinders();
        // Lua calls Record as a plain function without an object, so it reaches the running test's
        // aSeen through this static pointer, set anew for each test.
        gTest = this;
        lua_register(pStack->GetLuaState(), "record", Record);
        pModel = NewModel("Robots/Mailbox");
        AddHandler(pModel, "onMsg", "a, b, c, d", "record(a, b, c, d)");
        pUser = pGame->CreatePlayer(Game::kAnyPlayerID, 0, 0);
        ASSERT_NE(pUser, nullptr);
        // The player runs the same model as the mailbox objects, so an event sent to a user ends
        // in the same handler and the same record.
        ASSERT_NE(pUser->GetAIController()->AddAIInstance(pModel), nullptr);
        pTree = pUser->GetHUDTree();
        ASSERT_NE(pTree, nullptr);
    }

    // Objects and players are destroyed through pGame, so this has to happen before the base
    // fixture takes its own set-up down.
    void TearDown() override
    {
        pGame->DestroyAllRuntimeObjects();
        pGame->DestroyAllPlayers();
        ScriptFixture::TearDown();
    }

    // Joins the four parameters with spaces, each as its kind and value. The text "s", the number
    // 2, true and an object whose handle has kind 2 give "string:s number:2 boolean:true
    // handle:2".
    static int Record(lua_State *L)
    {
        std::string seen;
        for (int i = 1; i <= 4; ++i) {
            if (i > 1)
                seen += " ";
            // Switching on the exact type keeps numbers and texts apart, where lua_isstring would
            // accept both. A position with no argument has a type of its own and falls to the
            // default, so it reads "nil" like a real nil.
            switch (lua_type(L, i)) {
            case LUA_TNUMBER:
                seen += "number:" + std::to_string(int(lua_tonumber(L, i)));
                break;
            case LUA_TSTRING:
                seen += std::string("string:") + lua_tostring(L, i);
                break;
            case LUA_TBOOLEAN:
                seen += lua_toboolean(L, i) ? "boolean:true" : "boolean:false";
                break;
            case LUA_TLIGHTUSERDATA: {
                // Objects arrive as light userdata that the AI stack turns back into a handle. The
                // kind is recorded, not the identity, so two objects of one kind look alike here.
                Handle const *handle = AIStack::GetCurrentGameAIStack()->GetHandleValue(L, i);
                seen += handle != nullptr ? "handle:" + std::to_string(handle->GetKind()) : "handle:none";
                break;
            }
            default:
                seen += "nil";
                break;
            }
        }
        gTest->aSeen.push_back(seen);
        return 0;
    }

    // A runtime object running the mailbox.
    Object *NewMailbox()
    {
        Object *object = pGame->CreateRuntimeObject(nullptr, Game::kRuntimeObjectIDFlag);
        EXPECT_NE(object, nullptr);
        EXPECT_TRUE(object->CreateAIController());
        EXPECT_NE(object->GetAIController()->AddAIInstance(pModel), nullptr);
        object->SetActive(true);
        return object;
    }

    // Runs one action made of the given commands for one step, then
    // delivers the game's messages; what the handlers recorded.
    std::vector<std::string> RunAndDeliver(std::vector<std::pair<uint8_t, std::vector<Arg>>> const &commands)
    {
        // Lines of an earlier call are dropped first, so the result holds this delivery alone.
        aSeen.clear();
        HUDAction *action = pTree->CreateAction();
        for (auto const &[code, args] : commands)
            WriteCommand(action, code, args);
        EXPECT_TRUE(pTree->CallAction(action));
        pTree->RunOneFrame(0.1f);
        // The commands must all finish within the one step; the action is destroyed below, and a
        // command still waiting would never send its event.
        EXPECT_FALSE(pTree->IsActionRunning(action));
        EXPECT_TRUE(pGame->GetMessageManager()->FlushAIMessages());
        pTree->DestroyAction(action);
        return aSeen;
    }

    static inline HUDActionEvents *gTest = nullptr;
    AIModel *pModel = nullptr;
    GamePlayer *pUser = nullptr;
    HUDTree *pTree = nullptr;
    std::vector<std::string> aSeen;
};

} // namespace

TEST_F(HUDActionEvents, EventsReachTheHandlersOfObjectsAndUsersWithTheirArguments)
{
    Object *mailbox = NewMailbox();
    Object *parcel = NewMailbox();
    using Seen = std::vector<std::string>;
    EXPECT_EQ(
        RunAndDeliver({{C::kCommandTypeSendEventToObject,
                        {P(mailbox), S("Robots/Mailbox"), S("onMsg"), S("s"), N(2), B(true), P(parcel)}}}),
        Seen{"string:s number:2 boolean:true handle:2"});
    // The user named by a runtime value; a call argument without value
    // arrives as nil in its place.
    EXPECT_EQ(RunAndDeliver({{C::kCommandTypeSendEventToUser,
                              {R(HUDAction::kRuntimeValueCurrentUser), S("Robots/Mailbox"), S("onMsg"),
                               R(HUDAction::kRuntimeValueCallArgument0), N(7)}}}),
              Seen{"nil number:7 nil nil"});
    // Call arguments and registers handed on.
    HUDAction *relay = pTree->CreateAction();
    // Copying the tag of no element leaves register 1 with the empty text, which is why the second
    // recorded parameter is "string:" with nothing after it.
    WriteCommand(relay, C::kCommandTypeCopyTagToRegister, {P(nullptr), N(1)});
    WriteCommand(relay, C::kCommandTypeSendEventToObject,
                 {P(mailbox), S("Mailbox"), S("onMsg"), R(HUDAction::kRuntimeValueCallArgument0),
                  R(HUDAction::kRuntimeValueRegister1), R(HUDAction::kRuntimeValueCallArgument1)});
    // The call's first false is an option of the command; "relayed" and the second false become
    // call arguments 0 and 1. The relay does not run within this frame, so nothing is recorded yet
    // and a second frame and flush follow.
    EXPECT_EQ(RunAndDeliver({{C::kCommandTypeCallAction, {P(relay), B(false), S("relayed"), B(false)}}}),
              Seen{});
    pTree->RunOneFrame(0.1f);
    EXPECT_TRUE(pGame->GetMessageManager()->FlushAIMessages());
    EXPECT_EQ(aSeen, Seen{"string:relayed string: boolean:false nil"});
}

TEST_F(HUDActionEvents, AMessageToNoLiveTargetIsDroppedWithAllItsArguments)
{
    Object *mailbox = NewMailbox();
    Object *gone = NewMailbox();
    // The ID is read while the object still lives. After the destruction the pointer serves as a
    // bare address in commands and is not followed here.
    uint32_t const goneID = gone->GetID();
    ASSERT_TRUE(pGame->DestroyRuntimeObject(goneID, false, true));
    using Seen = std::vector<std::string>;
    struct Case
    {
        char const *what;
        uint8_t code;
        void const *target;
    };
    // The address of a local variable is a real address that belongs to no object or user.
    int notAnything = 0;
    Case const cases[] = {
        {"a destroyed object", C::kCommandTypeSendEventToObject, gone},
        {"no object", C::kCommandTypeSendEventToObject, nullptr},
        {"a user sent an object's event", C::kCommandTypeSendEventToObject, pUser},
        {"an object sent a user's event", C::kCommandTypeSendEventToUser, mailbox},
        {"an address that is nothing of the game", C::kCommandTypeSendEventToUser, &notAnything},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // The log is emptied per case, so the single warning counted below comes from this case's
        // first command, and the second one is shown to add none.
        Lines().clear();
        // The dropped message's arguments must not ride along with the next.
        EXPECT_EQ(RunAndDeliver({{c.code, {P(c.target), S("Robots/Mailbox"), S("onMsg"), S("lost"), N(1)}},
                                 {C::kCommandTypeSendEventToObject,
                                  {P(mailbox), S("Robots/Mailbox"), S("onMsg"), S("kept")}}}),
                  Seen{"string:kept nil nil nil"});
        EXPECT_EQ(CountLines('W', "Could not send message to ai : \"Robots/Mailbox\""), 1);
    }
    // An object argument that is gone arrives as nil.
    EXPECT_EQ(RunAndDeliver({{C::kCommandTypeSendEventToObject,
                              {P(mailbox), S("Robots/Mailbox"), S("onMsg"), P(gone), N(3)}}}),
              Seen{"nil number:3 nil nil"});
}

TEST_F(HUDActionEvents, WithoutACurrentGameNothingIsQueued)
{
    Object *mailbox = NewMailbox();
    pKernel->SetCurrentGame(nullptr);
    aSeen.clear();
    HUDAction *action = pTree->CreateAction();
    WriteCommand(action, C::kCommandTypeSendEventToObject,
                 {P(mailbox), S("Robots/Mailbox"), S("onMsg"), N(1)});
    ASSERT_TRUE(pTree->CallAction(action));
    pTree->RunOneFrame(0.1f);
    EXPECT_EQ(CountLines('W', "Could not send message to ai : \"Robots/Mailbox\""), 1);
    // The game is put back before the flush, so an empty record shows that nothing was queued, not
    // that delivery lacked a game.
    pKernel->SetCurrentGame(pGame);
    EXPECT_TRUE(pGame->GetMessageManager()->FlushAIMessages());
    EXPECT_TRUE(aSeen.empty());
}
