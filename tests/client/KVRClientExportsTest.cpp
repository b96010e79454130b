/*
 * Drives the exported virtual keyboard, pixel map and GPU count functions against a client that
 * runs a game. RunningGame loads a pack and takes the game from the session; PixelMaps adds one
 * temporary pixel map on top of that. The tests set state through the engine objects and read it
 * through the exports, or the other way round, so both views have to agree. A pixel map handle is
 * the plain pointer to the engine object, and references gained on the way are given back by hand.
 */
#include "client/KVRClient.h"

#include "PlayerClientTestSupport.h"
#include "client/ClientGameSession.h"
#include "files/FileManager.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::GFXPixelMap;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::String;

namespace {

// A client whose main pack runs, so that its session holds a game.
class RunningGame : public PlayerClientTest::RunningClientFixture
{
protected:
    void SetUp() override
    {
        RunningClientFixture::SetUp();
        std::string pack = WritePack("game.kpx");
        KVRClient_LoadPack(nullptr, pack.c_str(), nullptr);
        // Two frames are needed before the session is asked for its game; the result of the second
        // one alone is checked.
        client->RunOneFrame();
        ASSERT_TRUE(client->RunOneFrame());
        game = client->GetSession()->GetGame();
        ASSERT_NE(game, nullptr);
    }

    // Borrowed from the session without an added reference. A test that takes the game out of the
    // session must first hold a reference of its own.
    Game *game = nullptr;
};

// ---------------------------------------------------------------------------
// Virtual keyboard

constexpr int kNoFocus = -1;
constexpr uint8_t kKindButton = HUDElement::kTypeButton;

struct UserSetup
{
    bool bLocal;
    // An int rather than a uint8_t, so that kNoFocus, which is -1, cannot collide with a kind from
    // 0 to 255.
    int iFocusKind; // kNoFocus, or the focused component's kind
    char const *sText;
};

struct KeyboardCase
{
    char const *sName;
    std::vector<UserSetup> aUsers;
    // Written to game option 13 as 1 or 0. It affects whether the keyboard is needed, but not the
    // text that is reported.
    bool bOptionOn;
    bool bNeeded;
    char const *sText;
};

// Each row builds its own players, checks the two queries, then types and validates. The players
// are destroyed at the end of the row, because an edit left focused would answer for the next one.
TEST_F(RunningGame, VirtualKeyboardFollowsTheLocalUsersFocusedEdits)
{
    constexpr uint8_t kEdit = HUDElement::kKindEdit;
    KeyboardCase const cases[] = {
        {"no focus", {{true, kNoFocus, ""}}, true, false, ""},
        {"focused edit", {{true, kEdit, "abc"}}, true, true, "abc"},
        {"option off still gives the text", {{true, kEdit, "abc"}}, false, false, "abc"},
        {"remote users are not looked at", {{false, kEdit, "far"}}, true, false, ""},
        {"a focused button is no edit", {{true, kKindButton, ""}, {true, kEdit, "two"}}, true, true, "two"},
        {"first edit wins even when empty", {{true, kEdit, ""}, {true, kEdit, "two"}}, true, true, ""},
        {"first of two edits", {{true, kEdit, "one"}, {true, kEdit, "two"}}, true, true, "one"},
    };
    for (KeyboardCase const &c : cases) {
        SCOPED_TRACE(c.sName);
        game->SetOption(13, c.bOptionOn ? 1 : 0, false);
        std::vector<GamePlayer *> users;
        std::vector<HUDElement *> focus;
        // The lists users and focus grow in step with aUsers, so one index names the same user in
        // all three. A user without focus gets a null entry to keep them aligned.
        for (UserSetup const &setup : c.aUsers) {
            GamePlayer *user = game->CreatePlayer(Game::kAnyPlayerID, 0, 0);
            ASSERT_NE(user, nullptr);
            user->SetLocal(setup.bLocal);
            HUDTree *tree = user->GetHUDTree();
            ASSERT_NE(tree, nullptr);
            HUDElement *component = nullptr;
            if (setup.iFocusKind != kNoFocus) {
                component = tree->CreateComponent(uint8_t(setup.iFocusKind));
                ASSERT_NE(component, nullptr);
                component->EditSetText(String(setup.sText));
                tree->SetFocusedComponent(component);
            }
            users.push_back(user);
            focus.push_back(component);
        }

        EXPECT_EQ(KVRClient_IsVirtualKeyboardNeeded(), c.bNeeded);
        EXPECT_STREQ(KVRClient_GetVirtualKeyboardText(), c.sText);

        // Typed text reaches every local focused edit, and validating takes
        // their focus away; other users and other components keep theirs.
        KVRClient_OnVirtualKeyboardTextChanged("typed");
        KVRClient_OnVirtualKeyboardValidate();
        for (size_t i = 0; i < users.size(); ++i) {
            UserSetup const &setup = c.aUsers[i];
            // In the row with a button and an edit, user 0 keeps the button focused with its empty
            // text, while the edit of user 1 changes from "two" to "typed" and loses the focus.
            bool const localEdit = setup.bLocal && setup.iFocusKind == kEdit;
            if (focus[i] != nullptr) {
                EXPECT_STREQ(focus[i]->GetEditText().GetBuffer(), localEdit ? "typed" : setup.sText) << i;
            }
            EXPECT_EQ(users[i]->GetHUDTree()->GetFocusedComponent(), localEdit ? nullptr : focus[i]) << i;
        }
        // Validating has cleared every local edit's focus, so the answer is false even in rows
        // where the option is on or a remote user still has a focused edit.
        EXPECT_FALSE(KVRClient_IsVirtualKeyboardNeeded());

        for (GamePlayer *user : users)
            game->DestroyPlayer(user->GetID());
    }
}

TEST_F(RunningGame, VirtualKeyboardIsIdleWithoutAGameInTheSession)
{
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    HUDElement *edit = user->GetHUDTree()->CreateComponent(HUDElement::kKindEdit);
    ASSERT_NE(edit, nullptr);
    edit->EditSetText(String("kept"));
    user->GetHUDTree()->SetFocusedComponent(edit);
    game->SetOption(13, 1, false);
    // Proves that the keyboard is needed while the game is in the session, so that the false
    // answer further down can come from nothing but the missing game.
    ASSERT_TRUE(KVRClient_IsVirtualKeyboardNeeded());

    Game *running = game;
    // Without this reference the session could drop the last one, and the user and edit that are
    // read after SetGame would be gone with the game.
    running->AddRef();
    client->GetSession()->SetGame(nullptr, String());
    EXPECT_FALSE(KVRClient_IsVirtualKeyboardNeeded());
    EXPECT_STREQ(KVRClient_GetVirtualKeyboardText(), "");
    KVRClient_OnVirtualKeyboardTextChanged("lost");
    KVRClient_OnVirtualKeyboardValidate();
    EXPECT_STREQ(edit->GetEditText().GetBuffer(), "kept");
    EXPECT_EQ(user->GetHUDTree()->GetFocusedComponent(), edit);
    running->Release();
}

// ---------------------------------------------------------------------------
// Pixel maps

class PixelMaps : public RunningGame
{
protected:
    void SetUp() override
    {
        RunningGame::SetUp();
        // The new resource arrives with one reference, which belongs to the fixture until TearDown
        // releases it.
        Resource *resource =
            Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypePixelMap);
        ASSERT_NE(resource, nullptr);
        map = static_cast<GFXPixelMap *>(resource);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the map may never have
        // been created. It is released before the base class takes down the client.
        if (map != nullptr)
            map->Release();
        RunningGame::TearDown();
    }

    GFXPixelMap *map = nullptr;
};

TEST_F(PixelMaps, HandlesAreOnlyGivenForPixelMapsAlreadyHeld)
{
    EXPECT_EQ(KVRClient_GetPixelMapHandle("Missing"), nullptr);
    EXPECT_EQ(KVRClient_GetPixelMapHandle(""), nullptr);
    EXPECT_EQ(KVRClient_GetPixelMapHandle(nullptr), nullptr);

    // A successful lookup adds a reference that the caller owns, hence the count of before + 1 and
    // the Release that follows.
    uint32_t const before = map->GetRefCount();
    void *handle = KVRClient_GetPixelMapHandle(map->GetName().GetBuffer());
    ASSERT_EQ(handle, static_cast<void *>(map));
    EXPECT_EQ(map->GetRefCount(), before + 1);
    map->Release();

    // A resource of another kind under a pixel map's name is no pixel map.
    Resource *other =
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(KVRClient_GetPixelMapHandle(other->GetName().GetBuffer()), nullptr);
    // The refused lookup must not leave a reference behind, so the count is still the one from
    // creation.
    EXPECT_EQ(other->GetRefCount(), 1u);
    other->Release();
}

TEST_F(PixelMaps, LockNeedsADeviceTextureOfTheMapsOwnSize)
{
    // Never sized: no texture of its size yet.
    EXPECT_FALSE(KVRClient_LockPixelMap(map));
    EXPECT_EQ(KVRClient_GetPixelMapWidth(map), 0);

    // Sizes below 9 become 8.
    ASSERT_TRUE(map->Resize(3, 2));
    EXPECT_TRUE(KVRClient_LockPixelMap(map));
    EXPECT_TRUE(map->IsLocked());
    EXPECT_EQ(KVRClient_GetPixelMapWidth(map), 8);
    EXPECT_EQ(KVRClient_GetPixelMapHeight(map), 8);
    KVRClient_UnlockPixelMap(map);
    EXPECT_FALSE(map->IsLocked());

    // The map keeps its size of 8 by 8 but loses the device texture, which is enough to make the
    // next lock fail. A failed lock must also leave the map unlocked, since the host will not call
    // unlock for it.
    map->GetTexture()->Destroy();
    EXPECT_FALSE(KVRClient_LockPixelMap(map));
    EXPECT_FALSE(map->IsLocked());
    EXPECT_FALSE(KVRClient_LockPixelMap(nullptr));
    EXPECT_EQ(KVRClient_GetPixelMapWidth(nullptr), 0);
    EXPECT_EQ(KVRClient_GetPixelMapHeight(nullptr), 0);
}

TEST_F(PixelMaps, PixelsReadBackInRowsFromTheTopAndZeroOutside)
{
    ASSERT_TRUE(map->Resize(8, 8));
    // This first lock and unlock uploads the map and empties its changed area, so the bounds
    // checked later come from the pixel writes below and not from the resize.
    ASSERT_TRUE(KVRClient_LockPixelMap(map));
    KVRClient_UnlockPixelMap(map);
    ASSERT_TRUE(KVRClient_LockPixelMap(map));
    KVRClient_SetPixelMapPixel(map, 0, 0, 1, 2, 3, 4);
    KVRClient_SetPixelMapPixel(map, 2, 1, 0xFF, 0x80, 0x10, 0x00);
    // Writes outside the map change nothing.
    KVRClient_SetPixelMapPixel(map, 8, 0, 9, 9, 9, 9);
    KVRClient_SetPixelMapPixel(map, -1, 0, 9, 9, 9, 9);
    KVRClient_SetPixelMapPixel(nullptr, 0, 0, 9, 9, 9, 9);

    // The first component goes first in memory; (2, 1) is pixel 10.
    uint8_t const *pixels = map->GetPixels();
    EXPECT_EQ((std::array<uint8_t, 4>{pixels[0], pixels[1], pixels[2], pixels[3]}),
              (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ((std::array<uint8_t, 4>{pixels[40], pixels[41], pixels[42], pixels[43]}),
              (std::array<uint8_t, 4>{0xFF, 0x80, 0x10, 0x00}));
    // Bytes 4 to 39 are pixels 1 to 9. The loop also covers the refused write at (8, 0): without a
    // check of x it would land on pixel 8, at byte 32, which is the start of the second row.
    for (int i = 4; i < 40; ++i)
        EXPECT_EQ(pixels[i], 0) << i;
    // The area encloses the pixels (0, 0) and (2, 1), and its end is exclusive: 2 + 1 = 3 and 1 +
    // 1 = 2. Had the write at x = 8 been counted, iEndX would be 9.
    EXPECT_EQ(map->GetChangedArea().iMinX, 0);
    EXPECT_EQ(map->GetChangedArea().iMinY, 0);
    EXPECT_EQ(map->GetChangedArea().iEndX, 3);
    EXPECT_EQ(map->GetChangedArea().iEndY, 2);

    struct Case
    {
        void *pHandle;
        int iX;
        int iY;
        std::array<unsigned char, 4> aExpected;
    };
    // On a map of 8 by 8 the last valid index is 7, so (8, 0) and (0, 8) are the first positions
    // past the right and bottom edges.
    Case const cases[] = {
        {map, 0, 0, {1, 2, 3, 4}},     {map, 2, 1, {0xFF, 0x80, 0x10, 0x00}},
        {map, 1, 0, {0, 0, 0, 0}},     {map, 8, 0, {0, 0, 0, 0}},
        {map, 0, 8, {0, 0, 0, 0}},     {map, -1, 0, {0, 0, 0, 0}},
        {nullptr, 0, 0, {0, 0, 0, 0}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iX << "," << c.iY);
        // Starting from 7 shows that the zeros for positions outside the map and for a null handle
        // are really written, not just left over.
        std::array<unsigned char, 4> read{7, 7, 7, 7};
        KVRClient_GetPixelMapPixel(c.pHandle, c.iX, c.iY, &read[0], &read[1], &read[2], &read[3]);
        EXPECT_EQ(read, c.aExpected);
    }
}

TEST_F(PixelMaps, WholeMapWritesOnlyWhileLockedAndUnlockUploads)
{
    ASSERT_TRUE(map->Resize(8, 8));
    // The image holds 8 * 8 * 4 = 256 bytes with the values i + 1. The first byte is 1, so a copy
    // is told apart from the zeroed map at once; the last one wraps from 256 to 0.
    std::vector<uint8_t> image(8 * 8 * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i + 1);

    // Not locked: nothing is copied.
    KVRClient_SetPixelMapPixels(map, image.data());
    EXPECT_EQ(map->GetPixels()[0], 0);

    ASSERT_TRUE(KVRClient_LockPixelMap(map));
    KVRClient_SetPixelMapPixels(map, image.data());
    EXPECT_EQ(std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + image.size()), image);
    // Writing the whole map marks all of it as changed, from the origin to the exclusive end at 8,
    // 8.
    EXPECT_EQ(map->GetChangedArea().iEndX, 8);
    EXPECT_EQ(map->GetChangedArea().iEndY, 8);

    // Unlocking uploads the map, which empties the changed area.
    KVRClient_UnlockPixelMap(map);
    EXPECT_FALSE(map->IsLocked());
    EXPECT_TRUE(map->GetChangedArea().IsEmpty());
    KVRClient_UnlockPixelMap(nullptr);
    KVRClient_SetPixelMapPixels(nullptr, image.data());
}

// ---------------------------------------------------------------------------
// Shader preloading

TEST_F(RunningGame, OnlyDirect3D11PreloadsPackedShaders)
{
    auto *device = Kernel::GetInstance()->GetGFXDevice();
    auto *files = Kernel::GetInstance()->GetFileManager();
    ASSERT_NE(device, nullptr);
    // Confirms that there is a pack at index 0 before GetPakFileAt(0) is used below.
    ASSERT_EQ(files->GetPakFileCount(), 1u);
    // The refusal expected next depends on the driver, so the test first makes sure that it runs
    // on the null driver.
    EXPECT_EQ(device->GetDriver(), Tovarin::EngineCore::GFXDevice::kDriverNull);
    EXPECT_FALSE(device->PreloadShadersFromPackFile(files->GetPakFileAt(0)));
}

TEST_F(RunningGame, GPUCountComesFromTheDevice)
{
    auto *device = Kernel::GetInstance()->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsInitialized());
    EXPECT_EQ(KVRClient_GetGPUCount(), int(device->GetGPUCount()));
    // The fixed number rules out that the export and the device agree on 0, which is also what the
    // export answers when there is no client.
    EXPECT_EQ(KVRClient_GetGPUCount(), 1);
}

} // namespace
