/*
 * Checks what ClientGameSession does as host of the QMBIN connection manager, without a server.
 * The fixture wires kernel, session and link together before the game is attached, then sets the
 * session status to 2. The tests add, move, renumber and remove users through the session and look
 * at the result in the game's player list. The last one passes message records to OnAIMessageFlush
 * and expects them back unread.
 */
#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "client/network/QMBINConnectionManager.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tovarin::ClientCore;
using namespace Tovarin::EngineCore;

namespace {

// A record of the message manager: size, kind, target, model, one argument
// (the handler name).
CommandBuffer UserRecord(uint8_t kind, uint32_t target, char const *model, char const *handler)
{
    // The body is built first because the record starts with its size, and that size does not
    // count its own two bytes. It is written as 16 bits, so a body must stay below 65536 bytes.
    CommandBuffer body;
    body.Write_uint8(kind);
    body.Write_uint32(target);
    body.Write_string(model);
    body.Write_uint8(1);
    body.Write_uint8(MessageManager::eTagString);
    body.Write_string(handler);
    CommandBuffer record;
    record.Write_uint16(body.GetSize());
    record.AddData(body.GetSize(), body.GetData());
    return record;
}

// A running game whose session is the QMBIN manager's host, in a joined
// session but without any connection to a server.
class SessionQMBIN : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        session = new ClientGameSession();
        link = new ClientNetLink();
        link->Init(kernel, session);
        session->SetLink(link);
        session->SetGame(game, String());
        kernel->GetNetworkInfos()->iCurrentSessionStatus = 2;
    }

    void TearDown() override
    {
        // Detaches the game while the session, the link and the game all still exist; they are
        // destroyed afterwards.
        session->SetGame(nullptr, String());
        delete link;
        delete session;
        game->Stop();
        game->Release();
        kernel->Shutdown();
    }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    ClientGameSession *session = nullptr;
    ClientNetLink *link = nullptr;
};

} // namespace

TEST_F(SessionQMBIN, RemoteUsersAreAddedMovedAndRemovedButLocalUsersStay)
{
    uint32_t const local = game->GetCurrentPlayer()->GetID();
    game->GetCurrentPlayer()->SetSceneID(3);
    struct Case
    {
        uint32_t id;
        uint32_t scene;
        bool remote;
        uint32_t expectedScene;
    };
    // The rows run in order and share one game: the second finds user 9 because the first added
    // it. The local user keeps scene 3 although 8 is asked for.
    Case const cases[] = {
        {9, 4, true, 4},
        {9, 5, true, 5},      // found again: only its scene changes
        {local, 8, false, 3}, // a local user is left as it is
    };
    for (Case const &c : cases) {
        session->AddOrUpdateRemoteUser(c.id, c.scene);
        GamePlayer *user = game->GetPlayer(c.id);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(session->IsRemoteUser(c.id), c.remote);
        EXPECT_EQ(user->GetSceneID(), c.expectedScene);
    }
    Array<QMBINSessionHost::LocalUser> users;
    // User 9 is in the game too but is missing from this list, which holds local users with their
    // scenes.
    session->GetLocalUsers(users);
    ASSERT_EQ(users.GetCount(), 1u);
    EXPECT_EQ(users[0].iUserID, local);
    EXPECT_EQ(users[0].iSceneID, 3u);

    session->RemoveRemoteUser(local);
    EXPECT_NE(game->GetPlayer(local), nullptr);
    session->RemoveAllRemoteUsers();
    EXPECT_EQ(game->GetPlayer(9), nullptr);
    EXPECT_EQ(game->GetPlayerCount(), 1u);
}

TEST_F(SessionQMBIN, SessionUserIDsKeepCountingAcrossGames)
{
    EXPECT_EQ(session->NextSessionUserID(), 6u);
    // Attaching a game again does not restart the counter, so the next number is 7 and not 6.
    session->SetGame(game, String());
    EXPECT_EQ(session->NextSessionUserID(), 7u);
    session->ChangeLocalUserID(game->GetCurrentPlayer()->GetID(), 7);
    EXPECT_EQ(game->GetCurrentPlayer()->GetID(), 7u);
    // Only local users are renumbered.
    session->AddOrUpdateRemoteUser(9, 0);
    session->ChangeLocalUserID(9, 10);
    EXPECT_NE(game->GetPlayer(9), nullptr);
}

TEST_F(SessionQMBIN, MessagesWithoutARouteAreDeliveredLocally)
{
    session->AddOrUpdateRemoteUser(9, 4);
    struct Case
    {
        uint8_t kind;
        uint32_t target;
        int32_t sessionStatus;
    };
    // Each row lacks one condition for sending a message on to another client. In the first,
    // status, kind and target would all allow it, but there is no connection to carry it.
    Case const cases[] = {
        {MessageManager::eAIMessageTypeUserHandler, 9, 2}, // remote, no control connection
        {MessageManager::eAIMessageTypeUserHandler, 9, 0}, // not in a session
        {MessageManager::eAIMessageTypeUserHandler, 0, 2}, // a local user
        {MessageManager::eAIMessageTypeUserState, 9, 2},   // not a handler message
    };
    for (Case const &c : cases) {
        kernel->GetNetworkInfos()->iCurrentSessionStatus = c.sessionStatus;
        CommandBuffer records = UserRecord(c.kind, c.target, "Duel", "onHello");
        EXPECT_FALSE(session->OnAIMessageFlush(&records)) << int(c.kind) << " to " << c.target;
        // False leaves delivery to the caller, so the read cursor must still be at 0 for the
        // record to be read from its start.
        EXPECT_EQ(records.GetReadCursorPosition(), 0u);
    }
}
