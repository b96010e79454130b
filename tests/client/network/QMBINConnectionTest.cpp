/*
 * Runs the QMBIN connection layer over loopback TCP and checks what reaches the game on each side.
 * A Player joins a fake game, a link and a manager; one becomes the server with CreateServer(),
 * another connects with SetHost(), and PumpUntil() steps the managers until an expected state
 * shows up in the fake game. Where exact bytes matter, a RawPeer takes the client's place, and its
 * Read() is called inside the pumped condition. User numbers come from the server's fake game, so
 * the tests count on the server's own user being 6 and later ones 7 and 8, in the order they were
 * served.
 */
#include "NetTestSupport.h"
#include "QMBINTestFrames.h"

#include "client/network/ClientNetLink.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINFrame.h"
#include "client/network/QMBINRequest.h"
#include "client/network/QMBINSessionHost.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QMBINTest;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::QMBINConnectionManager;
using Tovarin::ClientCore::QMBINFrame;
using Tovarin::ClientCore::QMBINFrameHeader;
using Tovarin::ClientCore::QMBINRequest;
using Tovarin::ClientCore::QMBINSessionHost;
using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::CommandBuffer;
using Tovarin::EngineCore::String;

namespace {

constexpr uint32_t kGameKey = 0x5A17C0DE;
// The two scenes differ so that, after an exchange, the value stored for a remote user shows which
// side it came from.
constexpr uint32_t kServerScene = 0x1234;
constexpr uint32_t kClientScene = 0x5678;

// A game as the QMBIN layer sees it: its users, the session counter and
// the statuses scripts read.
class FakeGame : public QMBINSessionHost
{
public:
    // The local user starts as number 0, the number held before a server hands one out. A refused
    // client can therefore be recognised by still having 0.
    explicit FakeGame(uint32_t key, uint32_t scene) : iKey(key) { aLocal.push_back({0, scene}); }

    bool HasGame() const override { return true; }
    uint32_t GetGameNetworkKey() const override { return iKey; }
    // front() needs a non-empty list. The constructor adds one user and no method here removes
    // one.
    uint32_t GetCurrentUserID() const override { return aLocal.front().iUserID; }
    void GetLocalUsers(Array<LocalUser> &users) const override
    {
        // The caller's array is replaced, not extended, unlike in GetUserDiffusionList(), which
        // appends to what it is given.
        users.RemoveAll(false);
        for (LocalUser const &user : aLocal)
            users.Add(user);
    }
    bool IsLocalUser(uint32_t user) const override
    {
        for (LocalUser const &local : aLocal)
            if (local.iUserID == user)
                return true;
        return false;
    }
    bool IsRemoteUser(uint32_t user) const override { return hRemote.count(user) != 0; }
    void AddOrUpdateRemoteUser(uint32_t user, uint32_t scene) override { hRemote[user] = scene; }
    void RemoveRemoteUser(uint32_t user) override { hRemote.erase(user); }
    void RemoveAllRemoteUsers() override { hRemote.clear(); }
    void ChangeLocalUserID(uint32_t oldID, uint32_t newID) override
    {
        // Renumbers in place and keeps the scene: after registration {0, scene} becomes {6, scene}
        // on the server. An unknown old number changes nothing.
        for (LocalUser &local : aLocal)
            if (local.iUserID == oldID)
                local.iUserID = newID;
    }
    // The increment comes first, so with iNextUser starting at 5 the first number handed out is 6.
    // Changing that start value shifts the user numbers written out in the tests.
    uint32_t NextSessionUserID() override { return ++iNextUser; }
    void SetUserDiffusionList(uint32_t user, Array<uint32_t> const &users) override
    {
        auto &list = hDiffusion[user];
        list.clear();
        for (uint32_t i = 0; i < users.GetCount(); ++i)
            list.push_back(users[i]);
    }
    bool GetUserDiffusionList(uint32_t user, Array<uint32_t> &users) const override
    {
        auto const found = hDiffusion.find(user);
        // A user without a stored list gives false and leaves the array alone, which differs from
        // a stored but empty list, which gives true.
        if (found == hDiffusion.end())
            return false;
        for (uint32_t listener : found->second)
            users.Add(listener);
        return true;
    }
    void PlayVoice(uint32_t user, uint32_t format, unsigned char const *samples, uint32_t count) override
    {
        // Each call adds one "user/format:samples;" entry, so a test comparing the whole string
        // also notices a block played twice or out of order.
        sVoice += std::to_string(user) + "/" + std::to_string(format) + ":" +
                  std::string(reinterpret_cast<char const *>(samples), count) + ";";
    }
    void DeliverAIMessages(CommandBuffer const &records) override
    {
        // Deliveries are appended back to back without a separator. A test that waits for a
        // further message has to clear this first, or its "not empty" condition holds at once.
        sDelivered.append(reinterpret_cast<char const *>(records.GetData()), records.GetSize());
    }
    String GetCurrentSessionName() const override { return String(sSession.c_str()); }
    int32_t GetSessionStatus() const override { return iSessionStatus; }
    // Presence is derived from the status: any non-zero value counts as having a server, and the
    // same goes for the session below. Tests that set a status by hand thereby also change what
    // the manager is told here.
    bool HasCurrentServer() const override { return iServerStatus != 0; }
    bool HasCurrentSession() const override { return iSessionStatus != 0; }
    void SetServerStatus(int32_t status) override { iServerStatus = status; }
    void SetSessionStatus(int32_t status) override { iSessionStatus = status; }
    void SetCurrentServer(String const &address, uint32_t serverKey, uint32_t) override
    {
        sServer = address.GetBuffer();
        iServerKey = serverKey;
    }
    void SetSessionList(Array<String> const &names, Array<uint32_t> const &) override
    {
        aSessions.clear();
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            aSessions.push_back(names[i].GetBuffer());
    }
    void SetPing(float seconds) override { fPing = seconds; }
    void SetSearchStatus(int32_t status) override { iSearchStatus = status; }
    void AddKnownServer(String const &address, int32_t port, uint32_t) override
    {
        sFound = std::string(address.GetBuffer()) + ":" + std::to_string(port);
    }

    uint32_t iKey;
    std::vector<LocalUser> aLocal;
    std::map<uint32_t, uint32_t> hRemote;
    uint32_t iNextUser = 5;
    std::string sDelivered;
    std::string sSession = "Default";
    int32_t iServerStatus = 0;
    int32_t iSessionStatus = 0;
    std::string sServer;
    uint32_t iServerKey = 0;
    std::vector<std::string> aSessions;
    float fPing = -1.0f;
    int32_t iSearchStatus = 0;
    std::string sFound;
    std::map<uint32_t, std::vector<uint32_t>> hDiffusion;
    std::string sVoice;
};

// Steps the managers (the window thread's part) until the condition holds.
bool PumpUntil(std::vector<QMBINConnectionManager *> const &managers, std::function<bool()> const &done,
               double seconds = 15.0)
{
    // The steady clock keeps the limit right even if the system time is changed during a run.
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Every manager gets one step before the condition is looked at, so a condition that
        // already holds still costs one round. The condition runs once per round and may have side
        // effects, such as reading a raw peer's socket.
        for (QMBINConnectionManager *manager : managers)
            manager->Step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// One complete participant, server or client depending on what the test calls next. The manager is
// given pointers to the game and the link, so it is declared last: members are destroyed in
// reverse order, and it goes while both still exist. The same pointers are why a Player must stay
// where it was built.
struct Player
{
    FakeGame oGame;
    ClientNetLink oLink;
    QMBINConnectionManager oManager;

    Player(uint32_t key, uint32_t scene, float timeout = 5.0f) : oGame(key, scene)
    {
        oLink.SetTimeoutSeconds(timeout);
        oManager.SetLink(&oLink);
        oManager.SetHost(&oGame);
        oManager.SetMarker(String(QMBINFrame::kMarkerNetwork));
    }
};

// A peer written by hand: a plain socket that sends chosen bytes and
// collects the frames it receives.
struct RawPeer
{
    // -1 stands for "no socket", which the destructor checks before closing.
    int iSocket = -1;
    std::string sReceived;

    bool Connect(uint16_t port)
    {
        // The socket is blocking, yet connecting needs no manager step: the kernel completes the
        // handshake for a listening port before the server accepts.
        iSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return connect(iSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawPeer()
    {
        if (iSocket >= 0)
            close(iSocket);
    }
    void Write(std::string const &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the whole test program. A failed ASSERT returns from Write() only; the
        // calling test is marked failed but runs on.
        ASSERT_EQ(send(iSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads what is there; false once the server closed the connection.
    bool Read()
    {
        // A zero timeout makes this a mere look. Blocking here would hang the test, since the same
        // thread also has to step the server.
        pollfd entry = {iSocket, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0)
            return true;
        char piece[4096];
        ssize_t const n = recv(iSocket, piece, sizeof(piece), 0);
        // 0 is an orderly close and a negative value an error; both count as closed. Data sent
        // before the close is returned by earlier calls, at most 4096 bytes each, so a caller has
        // to keep reading to reach the end.
        if (n <= 0)
            return false;
        sReceived.append(piece, size_t(n));
        return true;
    }
    // The codes of the control frames received so far, with their users.
    std::vector<std::pair<uint32_t, uint32_t>> Controls() const
    {
        // Parses everything received from offset 0 on each call and keeps no position. The pairs
        // are (code, user), the reverse of the word order in the header.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        auto const *data = reinterpret_cast<unsigned char const *>(sReceived.data());
        uint32_t position = 0;
        QMBINFrameHeader header;
        // The second test stops at a frame whose payload has not fully arrived. TCP may split a
        // frame anywhere, and the next call finds it once the rest is there.
        while (QMBINFrame::ReadHeader(data, uint32_t(sReceived.size()), position, header) &&
               header.GetEnd() <= sReceived.size()) {
            if (QMBINFrame::IsControlKind(header.cKind))
                out.emplace_back(header.iWordB, header.iWordA);
            // GetEnd() is an offset into the whole received data, not a length, so it is assigned
            // rather than added.
            position = header.GetEnd();
        }
        return out;
    }
    bool HasControl(uint32_t code, uint32_t user) const
    {
        for (auto const &control : Controls())
            if (control.first == code && control.second == user)
                return true;
        return false;
    }
};

// Makes the player a server on a free port and waits until its own user
// has joined; 0 when it did not come up.
uint16_t StartServer(Player &server)
{
    // The status is waited for, not just the result of CreateServer(), because the server's own
    // user registers and joins over its loop-back end during later steps. Once this returns a
    // port, number 6 is taken and the next user gets 7.
    uint16_t const port = NetTest::UnusedLoopbackPort();
    if (!server.oManager.CreateServer(port) ||
        !PumpUntil({&server.oManager}, [&] { return server.oGame.iSessionStatus == 2; }))
        return 0;
    return port;
}

std::string RegisterRequest(uint32_t user, uint32_t key)
{
    // The payload is the byte 2 followed by the game key. The user goes into the frame header; 0
    // there asks for a new number.
    std::string payload(1, '\x02');
    PutU32(payload, key);
    return Control(QMBINFrame::eCodeRegisterUser, user, payload, 'T');
}

std::string JoinRequest(uint32_t user)
{
    std::string payload;
    PutU32(payload, kGameKey);
    PutString(payload, "Default");
    return Control(QMBINFrame::eCodeJoinSession, user, payload, 'T');
}

TEST(QMBINConnection, ServerAndClientRegisterJoinAndSeeEachOther)
{
    Player server(kGameKey, kServerScene);
    Player client(kGameKey, kClientScene);
    uint16_t const port = NetTest::UnusedLoopbackPort();
    ASSERT_TRUE(server.oManager.CreateServer(port));
    EXPECT_TRUE(server.oManager.IsServerMode());
    EXPECT_EQ(server.oGame.iServerStatus, 2);
    // The server registers its own user with itself through its loop-back end.
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.iSessionStatus == 2; }));
    EXPECT_EQ(server.oGame.GetCurrentUserID(), 6u);

    // Non-zero makes HasCurrentSession() true before connecting; the test then waits for 2, the
    // value reached by joining.
    client.oGame.iSessionStatus = 1;
    // This overload takes the server to connect to; the one used in Player's constructor takes the
    // game.
    client.oManager.SetHost(String("127.0.0.1"), port);
    bool const met = PumpUntil({&server.oManager, &client.oManager}, [&] {
        // count() has to come before each operator[], which would insert a missing user with scene
        // 0 and make later count() checks succeed wrongly.
        return client.oGame.iSessionStatus == 2 && client.oGame.hRemote.count(6) != 0 &&
               server.oGame.hRemote.count(7) != 0 && server.oGame.hRemote[7] == kClientScene &&
               client.oGame.hRemote[6] == kServerScene;
    });
    EXPECT_TRUE(met);
    EXPECT_EQ(client.oGame.GetCurrentUserID(), 7u);
    EXPECT_EQ(client.oGame.hRemote[6], kServerScene);
    EXPECT_EQ(server.oGame.hRemote[7], kClientScene);
    EXPECT_EQ(client.oGame.aSessions, std::vector<std::string>{"Default"});
    // The two members are the server's own user 6 and the client's user 7.
    EXPECT_EQ(server.oManager.GetSessionMemberCount(String("Default")), 2u);
    // The client measured a round trip with its first ping.
    EXPECT_TRUE(PumpUntil({&server.oManager, &client.oManager}, [&] { return client.oGame.fPing >= 0.0f; }));

    // Leaving: the client's end says goodbye and the server drops the user.
    client.oManager.SetHost(String(), QMBINRequest::kNoPort);
    // Only the server is stepped, so the goodbye must get out without another Step() of the
    // client.
    EXPECT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.hRemote.count(7) == 0; }));
    EXPECT_EQ(client.oGame.iServerStatus, 0);
    EXPECT_FALSE(client.oManager.IsRunning());
}

// Wraps raw record bytes with the read cursor still at the start, which is where the record
// readers and the frame builder begin.
CommandBuffer RecordBuffer(std::string const &bytes)
{
    CommandBuffer buffer;
    buffer.AddData(uint32_t(bytes.size()), bytes.data());
    return buffer;
}

TEST(QMBINConnection, AIMessagesTravelAsFramesBetweenServerAndClient)
{
    Player server(kGameKey, kServerScene);
    Player client(kGameKey, kClientScene);
    uint16_t const port = NetTest::UnusedLoopbackPort();
    ASSERT_TRUE(server.oManager.CreateServer(port));
    client.oGame.iSessionStatus = 1;
    client.oManager.SetHost(String("127.0.0.1"), port);
    ASSERT_TRUE(PumpUntil({&server.oManager, &client.oManager}, [&] {
        return client.oGame.hRemote.count(6) != 0 && server.oGame.hRemote.count(7) != 0;
    }));

    // Client to the server's user, on the connection mapped to that user.
    std::string const toServer = Record(17, 6, "Car", "onHit", Arguments().Number(3.0f).Text("left"));
    CommandBuffer records = RecordBuffer(toServer);
    Buffer frame;
    ASSERT_TRUE(QMBINRequest::BuildAIMessageFrame(frame, &client.oManager, records, 7, 6));
    // A record for one user is consumed when it is framed: the cursor now stands behind it. The
    // broadcast further down leaves the cursor at 0 instead.
    EXPECT_EQ(records.GetReadCursorPosition(), records.GetSize());
    QMBINRequest *route = client.oManager.FindControlConnection(6);
    ASSERT_NE(route, nullptr);
    route->SendFrame(frame.GetDataSize(), frame.GetData());
    ASSERT_TRUE(
        PumpUntil({&server.oManager, &client.oManager}, [&] { return !server.oGame.sDelivered.empty(); }));
    EXPECT_EQ(server.oGame.sDelivered, toServer);

    // Server to the client's user, on the accepted connection.
    std::string const toClient = Record(17, 7, "Car", "onScore", Arguments().Boolean(true));
    records = RecordBuffer(toClient);
    frame.Empty(false);
    ASSERT_TRUE(QMBINRequest::BuildAIMessageFrame(frame, &server.oManager, records, 6, 7));
    route = server.oManager.FindControlConnection(7);
    ASSERT_NE(route, nullptr);
    // The server also holds an end for its own user 6. The route to 7 must be the accepted
    // connection, or the frame would not leave for the client.
    EXPECT_FALSE(route->IsOwnEnd());
    route->SendFrame(frame.GetDataSize(), frame.GetData());
    ASSERT_TRUE(
        PumpUntil({&server.oManager, &client.oManager}, [&] { return !client.oGame.sDelivered.empty(); }));
    EXPECT_EQ(client.oGame.sDelivered, toClient);

    // A scene broadcast reaches the server's users in that scene as user
    // messages addressed to each of them; the record stays for local use.
    server.oGame.sDelivered.clear();
    // A record opened with 34 carries a scene where one opened with 17 carries a user. This one
    // goes out as 34 with kServerScene and is expected to arrive as 17 with user 6, the name
    // unchanged.
    std::string const broadcast = Record(34, kServerScene, "Car", "onHorn");
    records = RecordBuffer(broadcast);
    frame.Empty(false);
    ASSERT_TRUE(QMBINRequest::BuildAIMessageFrame(frame, &client.oManager, records, 7, 0));
    EXPECT_EQ(records.GetReadCursorPosition(), 0u);
    client.oManager.GetPrimary()->SendFrame(frame.GetDataSize(), frame.GetData());
    ASSERT_TRUE(
        PumpUntil({&server.oManager, &client.oManager}, [&] { return !server.oGame.sDelivered.empty(); }));
    EXPECT_EQ(server.oGame.sDelivered, Record(17, 6, "Car", "onHorn"));
}

TEST(QMBINConnection, RecordReadersFindTargetAndHandlerName)
{
    // Two records back to back, one for a user and one for a scene, so that the test can tell
    // looking at a record from moving past it.
    CommandBuffer records = RecordBuffer(Record(17, 9, "Car", "onHit", Arguments().Number(1.0f)) +
                                         Record(34, kServerScene, "Car", "onHorn"));
    uint32_t user = 0;
    uint32_t scene = 0;
    ASSERT_TRUE(QMBINRequest::PeekUserTarget(records, user, scene));
    EXPECT_EQ(user, 9u);
    String name;
    uint8_t count = 0;
    uint32_t const after = QMBINRequest::ReadUserMessageName(records, name, count);
    EXPECT_STREQ(name.GetBuffer(), "CaronHit");
    EXPECT_EQ(count, 2);
    // The return value is the offset just behind the first record, 27 here. The cursor stays at 0,
    // as the next check shows, so reading the name does not use up the record.
    EXPECT_EQ(after, 2u + 1 + 4 + 8 + 1 + 1 + 10);
    EXPECT_EQ(records.GetReadCursorPosition(), 0u);

    Buffer frame;
    QMBINConnectionManager manager;
    // Framing takes the first record only. The cursor then stands on the second, which is why the
    // same peek now reports a scene.
    ASSERT_TRUE(QMBINRequest::BuildAIMessageFrame(frame, &manager, records, 6, 9));
    ASSERT_TRUE(QMBINRequest::PeekUserTarget(records, user, scene));
    EXPECT_EQ(scene, kServerScene);
    // 0 means the record at the cursor is not addressed to a user, so it has no user message name
    // to give.
    EXPECT_EQ(QMBINRequest::ReadUserMessageName(records, name, count), 0u);

    // A record whose size runs past the buffer is neither read nor sent.
    CommandBuffer cut = RecordBuffer(Record(17, 9, "Car", "onHit").substr(0, 12));
    EXPECT_FALSE(QMBINRequest::PeekUserTarget(cut, user, scene));
    EXPECT_FALSE(QMBINRequest::BuildAIMessageFrame(frame, &manager, cut, 6, 9));
}

TEST(QMBINConnection, AClientWithAnotherGameKeyIsRefusedAndDisconnects)
{
    Player server(kGameKey, kServerScene);
    Player client(kGameKey + 1, kClientScene);
    uint16_t const port = NetTest::UnusedLoopbackPort();
    ASSERT_TRUE(server.oManager.CreateServer(port));
    // Both statuses start non-zero so that finding 0 later proves the refusal reset them.
    client.oGame.iServerStatus = 1;
    client.oGame.iSessionStatus = 1;
    client.oManager.SetHost(String("127.0.0.1"), port);
    bool const refused = PumpUntil({&server.oManager, &client.oManager}, [&] {
        return client.oGame.iServerStatus == 0 && client.oGame.iSessionStatus == 0 &&
               !client.oManager.IsRunning();
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(server.oGame.hRemote.empty());
    // Still the starting number, so no identifier was handed to the refused client.
    EXPECT_EQ(client.oGame.GetCurrentUserID(), 0u);
}

TEST(QMBINConnection, ASilentServerIsClosedAfterThreeKeepAlivePeriods)
{
    // Accepts the connection and never answers.
    int const listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel choose a free one at bind(); getsockname() below
    // reads back which.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // accept() is never called. The kernel completes connections into the listen queue, so the
    // client sees a working connection on which nothing is answered.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    Player client(kGameKey, kClientScene, 0.1f);
    // Set by hand to look like an established session, so the loss has something to reset.
    client.oGame.iServerStatus = 2;
    client.oGame.iSessionStatus = 2;
    // Taken before connecting, so the measured time covers all the waiting periods.
    auto const start = std::chrono::steady_clock::now();
    client.oManager.SetHost(String("127.0.0.1"), ntohs(address.sin_port));
    bool const lost = PumpUntil(
        {&client.oManager}, [&] { return !client.oManager.IsRunning() && client.oGame.iServerStatus == 0; },
        10.0);
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(lost);
    EXPECT_EQ(client.oGame.iSessionStatus, 0);
    // Three periods of 0.1 s at the least, each one retried.
    EXPECT_GE(seconds, 0.3);
    close(listener);
}

TEST(QMBINConnection, ServerActsOnlyOnUsersOfTheConnectionAndClosesAPeerSendingGarbage)
{
    Player server(kGameKey, kServerScene);
    uint16_t const port = StartServer(server);
    ASSERT_NE(port, 0);

    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    // Number 6 already belongs to the server's own user, so this connection is given 7. The reply
    // still carries the 0 it asked with, hence the check for user 0.
    peer.Write(RegisterRequest(0, kGameKey));
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        peer.Read();
        return peer.HasControl(QMBINFrame::eCodeRegisterUser, 0);
    }));
    peer.Write(JoinRequest(7));
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.hRemote.count(7) != 0; }));

    // Claims about users this connection was not given change nothing.
    peer.Write(Control(QMBINFrame::eCodeLeaveSession, 6, {}, 'T'));
    // 42 was never handed out, while 6 in the frames around it belongs to the server itself.
    peer.Write(JoinRequest(42));
    std::string scene;
    PutU32(scene, 0x9999);
    peer.Write(Control(QMBINFrame::eCodeUserScene, 6, scene, 'T'));
    // A message for the server's user goes through to its game.
    std::string const record = Record(17, 6, "Car", "onHit", Arguments().Number(3.0f).Text("left"));
    peer.Write(Frame('M', 7, 6, record));
    // Frames on one connection are handled in the order sent, so once this message has arrived the
    // three claims before it have been dealt with. Without that, the checks below could pass
    // merely by running too early.
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return !server.oGame.sDelivered.empty(); }));
    EXPECT_EQ(server.oGame.sDelivered, record);
    // Users 6 and 7. Obeying the leave for 6 would have given 1, and accepting the join of 42
    // would have given 3.
    EXPECT_EQ(server.oManager.GetSessionMemberCount(String("Default")), 2u);
    EXPECT_EQ(server.oGame.hRemote.count(42), 0u);
    EXPECT_EQ(server.oGame.hRemote.count(6), 0u);

    // A peer that keeps sending malformed frames is closed.
    for (uint32_t i = 0; i < QMBINFrame::kMaxMalformedFrames; ++i)
        peer.Write(Frame('M', 7, 6, "\x05\x00\x11"));
    // Each round reads once, so replies still waiting are drained before the close becomes
    // visible.
    bool closed = PumpUntil({&server.oManager}, [&] { return !peer.Read(); });
    EXPECT_TRUE(closed);
    // Closing the connection must also remove the user that had joined through it.
    EXPECT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.hRemote.count(7) == 0; }));
}

// The payload of the first received control frame with this code, and its
// kind letter.
bool FindControl(RawPeer const &peer, uint32_t code, char &kind, std::string &payload)
{
    // Returns the earliest match, so an older frame with the same code hides a newer one. When
    // nothing is found, kind and payload keep their previous values.
    auto const *data = reinterpret_cast<unsigned char const *>(peer.sReceived.data());
    uint32_t position = 0;
    QMBINFrameHeader header;
    while (QMBINFrame::ReadHeader(data, uint32_t(peer.sReceived.size()), position, header) &&
           header.GetEnd() <= peer.sReceived.size()) {
        if (QMBINFrame::IsControlKind(header.cKind) && header.iWordB == code) {
            kind = header.cKind;
            payload = peer.sReceived.substr(header.GetPayloadStart(), header.iLength);
            return true;
        }
        position = header.GetEnd();
    }
    return false;
}

std::string SessionListRequest(char kind)
{
    std::string key;
    PutU32(key, kGameKey);
    return Control(QMBINFrame::eCodeSessionList, 0, key, kind);
}

// A session list reply naming the server's one session with its members;
// towards a level-1 client it ends in 'U' and the identifier handed out.
std::string SessionListReply(uint32_t members, bool assigned, uint32_t user)
{
    // The layout is the number of sessions, then the session's name and its member count. The
    // count covers users who joined, not those who merely hold a number.
    std::string payload;
    PutU32(payload, 1);
    PutString(payload, "Default");
    PutU32(payload, members);
    if (assigned) {
        payload += 'U';
        PutU32(payload, user);
    }
    return payload;
}

// Level 1 speaks 'S' both ways and learns its identifier from the session
// list; level 2 asks with 'T', is answered with 'Y' and registers apart.
// A scene broadcast relayed to a level-1 client names that client's user.
TEST(QMBINConnection, LevelOneClientsGetTheirIdentifierFromTheSessionListAndTheirUserInBroadcasts)
{
    Player server(kGameKey, kServerScene);
    uint16_t const port = StartServer(server);
    ASSERT_NE(port, 0);

    RawPeer old;
    ASSERT_TRUE(old.Connect(port));
    old.Write(SessionListRequest('S'));
    char kind = 0;
    std::string payload;
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        old.Read();
        return FindControl(old, QMBINFrame::eCodeSessionList, kind, payload);
    }));
    EXPECT_EQ(kind, 'S');
    // Asking for the list is enough for a level-1 client to be given 7, but it has not joined yet,
    // so the only member is the server's user.
    EXPECT_EQ(payload, SessionListReply(1, true, 7));

    RawPeer current;
    ASSERT_TRUE(current.Connect(port));
    current.Write(SessionListRequest('T'));
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        current.Read();
        return FindControl(current, QMBINFrame::eCodeSessionList, kind, payload);
    }));
    EXPECT_EQ(kind, 'Y');
    // Still one member: number 7 is handed out but not joined. No number is included here, so this
    // client has to register.
    EXPECT_EQ(payload, SessionListReply(1, false, 0));
    // Frames are parsed from offset 0, so the buffer may be cleared only where a frame ends. Here
    // the awaited reply has been read whole.
    current.sReceived.clear();
    current.Write(RegisterRequest(0, kGameKey));
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        current.Read();
        return FindControl(current, QMBINFrame::eCodeRegisterUser, kind, payload);
    }));
    EXPECT_EQ(kind, 'Y');
    // The expected answer is the byte 2, then 'U', the number asked with (0) and the number handed
    // out (8).
    std::string registered(1, '\x02');
    registered += 'U';
    PutU32(registered, 0);
    PutU32(registered, 8);
    EXPECT_EQ(payload, registered);

    // Both join and enter the server's scene; the level-1 client in 'S'.
    std::string join;
    // Built by hand because JoinRequest() makes a 'T' frame, while this client speaks 'S'.
    PutU32(join, kGameKey);
    PutString(join, "Default");
    std::string scene;
    PutU32(scene, kServerScene);
    old.Write(Control(QMBINFrame::eCodeJoinSession, 7, join, 'S'));
    old.Write(Control(QMBINFrame::eCodeUserScene, 7, scene, 'S'));
    current.Write(JoinRequest(8));
    current.Write(Control(QMBINFrame::eCodeUserScene, 8, scene, 'T'));
    // Both scenes must be stored before the broadcast is sent, since its receivers are chosen by
    // the scene they are in.
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        return server.oGame.hRemote.count(7) != 0 && server.oGame.hRemote[7] == kServerScene &&
               server.oGame.hRemote.count(8) != 0 && server.oGame.hRemote[8] == kServerScene;
    }));
    // Every control frame towards the level-1 client went out as 'S'.
    auto const *data = reinterpret_cast<unsigned char const *>(old.sReceived.data());
    QMBINFrameHeader header;
    for (uint32_t position = 0;
         QMBINFrame::ReadHeader(data, uint32_t(old.sReceived.size()), position, header);
         position = header.GetEnd())
        EXPECT_EQ(header.cKind, 'S') << "code " << header.iWordB;

    old.sReceived.clear();
    current.sReceived.clear();
    std::string const record = Record(34, kServerScene, "Car", "onHorn");
    current.Write(Frame('B', 8, kServerScene, record));
    // Only the header differs: its last word is user 7 instead of the scene. The record inside
    // still names the scene.
    std::string const relayedToOld = Frame('B', 8, 7, record);
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        old.Read();
        current.Read();
        // Searched for rather than compared, because notices from the joins may still arrive ahead
        // of the relayed frame. The sender, being in the scene itself, gets its broadcast back
        // with the scene word kept.
        return old.sReceived.find(relayedToOld) != std::string::npos &&
               current.sReceived.find(Frame('B', 8, kServerScene, record)) != std::string::npos;
    }));
    // The server's own user in that scene got it as a message of its own.
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return !server.oGame.sDelivered.empty(); }));
    EXPECT_EQ(server.oGame.sDelivered, Record(17, 6, "Car", "onHorn"));
}

TEST(QMBINConnection, ServerRelaysVoiceToTheSendersDiffusionList)
{
    Player server(kGameKey, kServerScene);
    uint16_t const port = StartServer(server);
    ASSERT_NE(port, 0);
    RawPeer speaker;
    RawPeer listener;
    for (RawPeer *peer : {&speaker, &listener}) {
        ASSERT_TRUE(peer->Connect(port));
        // Each registration is finished before the next peer connects. That fixes the numbers:
        // speaker 7, listener 8.
        peer->Write(RegisterRequest(0, kGameKey));
        ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
            peer->Read();
            return peer->HasControl(QMBINFrame::eCodeRegisterUser, 0);
        }));
    }
    // Users 7 and 8 were handed out in that order.
    std::string list;
    PutU32(list, 0);
    PutU32(list, 2);
    PutU32(list, 8);
    PutU32(list, 6);
    speaker.Write(JoinRequest(7));
    listener.Write(JoinRequest(8));
    // Waiting for 8 alone is enough. The speaker's join went out earlier on the same connection as
    // its list, so the server handles it first.
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.hRemote.count(8) != 0; }));
    speaker.Write(Control(QMBINFrame::eCodeDiffusionList, 7, list, 'T'));
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] { return server.oGame.hDiffusion.count(7) != 0; }));

    std::string samples;
    // The sample count 4, matching "wxyz", then the format (1 << 16) | 8000 = 73536. The fake game
    // therefore records "7/73536:wxyz;".
    PutU32(samples, 4);
    PutU32(samples, (1u << 16) | 8000);
    std::string const voice = Frame('N', 7, 0, samples + "wxyz");
    listener.sReceived.clear();
    speaker.Write(voice);
    ASSERT_TRUE(PumpUntil({&server.oManager}, [&] {
        listener.Read();
        return listener.sReceived.find(voice) != std::string::npos;
    }));
    // The server is on the list itself as user 6, so it plays the voice as well as passing it on.
    // The exact match shows it was played once.
    EXPECT_EQ(server.oGame.sVoice, "7/" + std::to_string((1u << 16) | 8000) + ":wxyz;");
}

TEST(QMBINConnection, SearchStopsAtTheFirstServerThatAnswersThePing)
{
    Player server(kGameKey, kServerScene);
    Player client(kGameKey, kClientScene, 1.0f);
    uint16_t const port = NetTest::UnusedLoopbackPort();
    ASSERT_TRUE(server.oManager.CreateServer(port));
    client.oManager.SetScanAddress(String("127.0.0.1"));
    client.oManager.SetSearchStatus(1);
    // The manager and the fake game each hold a search status, so both are set; the wait then ends
    // when the manager reports 3 to the game.
    client.oGame.iSearchStatus = 1;
    client.oManager.SearchServers(port);
    EXPECT_TRUE(
        PumpUntil({&server.oManager, &client.oManager}, [&] { return client.oGame.iSearchStatus == 3; }));
    EXPECT_EQ(client.oGame.sFound, "127.0.0.1:" + std::to_string(port));
}

TEST(QMBINConnection, SearchOfAPublicNetworkProbesNothingAndFinishes)
{
    Player client(kGameKey, kClientScene);
    // From a block reserved for documentation, and not a private network address, which is the
    // case the search has to leave alone.
    client.oManager.SetScanAddress(String("203.0.113.9"));
    client.oManager.SetSearchStatus(1);
    client.oGame.iSearchStatus = 1;
    client.oManager.SearchServers(5354);
    EXPECT_TRUE(PumpUntil({&client.oManager}, [&] { return client.oGame.iSearchStatus == 3; }));
    // sFound is written only when a server is reported, so empty means none was.
    EXPECT_TRUE(client.oGame.sFound.empty());
}

TEST(QMBINConnection, CreateServerOnAPortInUseFailsAndPortZeroClosesTheServer)
{
    Player first(kGameKey, kServerScene);
    Player second(kGameKey, kServerScene);
    uint16_t const port = NetTest::UnusedLoopbackPort();
    ASSERT_TRUE(first.oManager.CreateServer(port));
    int const blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    (void)bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    // The first server already holds the port, so the outcome of the bind above does not matter:
    // either way the port is in use.
    EXPECT_FALSE(second.oManager.CreateServer(port));
    EXPECT_FALSE(second.oManager.IsServerMode());
    close(blocker);

    // Port 0 is a request to stop serving and succeeds. Both statuses are checked without a
    // further step, so they have to be reset within this call.
    EXPECT_TRUE(first.oManager.CreateServer(0));
    EXPECT_FALSE(first.oManager.IsServerMode());
    EXPECT_EQ(first.oGame.iServerStatus, 0);
    EXPECT_EQ(first.oGame.iSessionStatus, 0);
}

} // namespace
