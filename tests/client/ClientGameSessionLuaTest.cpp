/*
 * Follows a host event from the session to a Lua handler and to a native hook.
 * SendEventToCurrentUser writes the event into one of the session's two buffers, FlushHostEvents
 * hands a buffer to the message manager, and FlushAIMessages delivers it. The manager's flush
 * callback leads back into the session through OnAIMessageFlush. Both flushes are needed in that
 * order, since nothing reaches the handler at the time of sending.
 */
#include "client/ClientGameSession.h"
#include "script/AIScriptTestSupport.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using Tovarin::ClientCore::ClientGameSession;

namespace {

// A user with a "Menu" AI model whose handler traces what it receives, and
// a session whose event hook watches the same handler.
class HostEventsToLua : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Trace is a plain C function for Lua and has no fixture argument, so it finds the running
        // test through this static pointer.
        gTest = this;
        lua_register(pStack->GetLuaState(), "trace", Trace);
        AIModel *model = NewModel("Menu");
        AddHandler(model, "onPause", "a, b, c, d",
                   "trace(tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c) .. ',' .. tostring(d))");
        AIInstance *instance = NewInstance(model);
        instance->SetPlayer(oUser.AsPlayer());
        ObjectWorld::Get().hUserInstances[{oUser.iUserID, "Menu"}] = instance;
        pMessages->SetAIMessageFlushCallback(
            [](CommandBuffer *records, void *session) {
                return static_cast<ClientGameSession *>(session)->OnAIMessageFlush(records);
            },
            &oSession);
    }

    static int Trace(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }

    static void Hook(uint8_t count, KVRX::AIVariable const *arguments, void *user)
    {
        // The pointer is the one given when the hook was installed, here the test's own vector,
        // which must outlive the flushes.
        auto *seen = static_cast<std::vector<std::string> *>(user);
        for (uint32_t i = 0; i < count; ++i) {
            KVRX::AIVariable const &a = arguments[i];
            seen->push_back(a.IsNumber()    ? std::to_string(a.GetNumberValue())
                            : a.IsString()  ? std::string(a.GetStringValue())
                            : a.IsBoolean() ? (a.GetBooleanValue() ? "true" : "false")
                                            : "nil");
        }
    }

    static inline HostEventsToLua *gTest = nullptr;
    FakeUser oUser{5, 0};
    ClientGameSession oSession;
    std::vector<std::string> aTrace;
};

} // namespace

TEST_F(HostEventsToLua, FlushedHostEventsReachTheHandlerAndTheHook)
{
    std::vector<std::string> seen;
    ASSERT_TRUE(oSession.InstallCurrentUserEventHook("Menu", "onPause", Hook, &seen));

    KVRX::AIVariable arguments[3];
    arguments[0].SetNumberValue(2.5f);
    arguments[1].SetStringValue("a<b&c");
    arguments[2].SetBooleanValue(true);
    ASSERT_TRUE(oSession.SendEventToCurrentUser(5, "Menu", "onPause", 3, arguments));
    EXPECT_TRUE(aTrace.empty());

    // Two flushes hand both buffers over, whichever received the event.
    ASSERT_TRUE(oSession.FlushHostEvents(pMessages));
    ASSERT_TRUE(oSession.FlushHostEvents(pMessages));
    EXPECT_EQ(0u, oSession.GetEventBuffer(0).GetDataSize());
    EXPECT_EQ(0u, oSession.GetEventBuffer(1).GetDataSize());
    ASSERT_TRUE(pMessages->FlushAIMessages());

    ASSERT_EQ(1u, aTrace.size());
    EXPECT_EQ("2.5,a<b&c,true,nil", aTrace[0]);
    // The hook formats with std::to_string, which gives "2.500000", while Lua's tostring gave
    // "2.5" above.
    EXPECT_EQ((std::vector<std::string>{std::to_string(2.5f), "a<b&c", "true"}), seen);

    // With the toggle set, new events go to the second buffer.
    ASSERT_TRUE(oSession.GetEventToggle() == false);
    // One flush from the unset toggle switches new events to buffer 1, which the size check below
    // confirms.
    ASSERT_TRUE(oSession.FlushHostEvents(pMessages));
    ASSERT_TRUE(oSession.SendEventToCurrentUser(5, "Menu", "onPause", 0, nullptr));
    EXPECT_NE(0u, oSession.GetEventBuffer(1).GetDataSize());
    ASSERT_TRUE(oSession.FlushHostEvents(pMessages));
    ASSERT_TRUE(pMessages->FlushAIMessages());
    ASSERT_EQ(2u, aTrace.size());
    // The event carried no arguments, and Lua fills the handler's four missing parameters with
    // nil.
    EXPECT_EQ("nil,nil,nil,nil", aTrace[1]);
}
