#include "client/ClientGameSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tovarin::ClientCore;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(CommandBuffer const &buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetDataSize());
}

void Put16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutCounted(Bytes &out, char const *text)
{
    Put32(out, uint32_t(strlen(text) + 1));
    out.insert(out.end(), text, text + strlen(text) + 1);
}

} // namespace

TEST(ClientGameSessionEvents, HostEventRecordMatchesTheMessageLayout)
{
    ClientGameSession session;
    ASSERT_TRUE(session.SendEventToCurrentUser(7, "Menu", "onApplicationWillPause", 0, nullptr));
    Bytes expected;
    Put16(expected, 0x2b);
    expected.push_back(17);
    Put32(expected, 7);
    PutCounted(expected, "Menu");
    expected.push_back(1);
    expected.push_back(9);
    PutCounted(expected, "onApplicationWillPause");
    EXPECT_EQ(expected, ToBytes(session.GetEventBuffer(0)));
    EXPECT_EQ(0u, session.GetEventBuffer(1).GetDataSize());

    // Arguments: number, string, boolean; an unknown kind is sent as nil so
    // the count still matches what follows.
    ClientGameSession other;
    KVRX::AIVariable arguments[4];
    arguments[0].SetNumberValue(2.5f);
    arguments[1].SetStringValue("hi");
    arguments[2].SetBooleanValue(true);
    arguments[3].SetHandleValue(reinterpret_cast<void *>(1));
    ASSERT_TRUE(other.SendEventToCurrentUser(1, "M", "h", 4, arguments));
    Bytes args;
    args.push_back(9);
    PutCounted(args, "h");
    args.push_back(8);
    Put32(args, 0x40200000);
    args.push_back(9);
    PutCounted(args, "hi");
    args.push_back(1);
    args.push_back(1);
    args.push_back(0);
    Bytes record;
    Put16(record, uint32_t(args.size() + 1 + 11));
    record.push_back(17);
    Put32(record, 1);
    PutCounted(record, "M");
    record.push_back(5);
    record.insert(record.end(), args.begin(), args.end());
    EXPECT_EQ(record, ToBytes(other.GetEventBuffer(0)));
}

TEST(ClientGameSessionEvents, RecordsLongerThanTheLengthFieldAreRefused)
{
    ClientGameSession session;
    std::string big(70000, 'x');
    KVRX::AIVariable argument;
    argument.SetStringValue(big.c_str());
    EXPECT_FALSE(session.SendEventToCurrentUser(1, "Menu", "onBig", 1, &argument));
    EXPECT_EQ(0u, session.GetEventBuffer(0).GetDataSize());
    EXPECT_TRUE(session.SendEventToCurrentUser(1, "Menu", "onSmall", 0, nullptr));
}

TEST(ClientGameSessionEvents, HooksAreKeyedByModelAndHandlerAndNeverReplaced)
{
    ClientGameSession session;
    auto first = [](uint8_t, KVRX::AIVariable const *, void *) {};
    auto second = [](uint8_t, KVRX::AIVariable const *, void *) {};
    int a = 0, b = 0;
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onX", first, &a));
    EXPECT_FALSE(session.InstallCurrentUserEventHook("Menu", "onX", second, &b));
    EXPECT_TRUE(session.InstallCurrentUserEventHook("MenuonX", nullptr, second, &b) == false);
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onY", second, &b));
    session.UninstallCurrentUserEventHook("Menu", "onX");
    EXPECT_TRUE(session.InstallCurrentUserEventHook("Menu", "onX", second, &b));
}

TEST(ClientGameSessionEvents, HUDActionCallsKeepTheirCountAndFourArguments)
{
    ClientGameSession session;
    char const *arguments[] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_FALSE(session.QueueHUDActionCall("", 0, nullptr));
    EXPECT_FALSE(session.QueueHUDActionCall(nullptr, 0, nullptr));
    EXPECT_EQ(0u, session.GetHUDActionCalls().GetCount());
    ASSERT_TRUE(session.QueueHUDActionCall("HUD.go", 6, arguments));
    ASSERT_TRUE(session.QueueHUDActionCall("HUD.one", 1, arguments));
    ASSERT_EQ(2u, session.GetHUDActionCalls().GetCount());
    ClientHUDActionCall const &call = session.GetHUDActionCalls()[0];
    EXPECT_EQ(String("HUD.go"), call.sTag);
    EXPECT_EQ(6u, call.iArgumentCount);
    EXPECT_EQ(String("d"), call.aArguments[3]);
    ClientHUDActionCall const &one = session.GetHUDActionCalls()[1];
    EXPECT_EQ(String("a"), one.aArguments[0]);
    EXPECT_TRUE(one.aArguments[1].IsEmpty());
}
