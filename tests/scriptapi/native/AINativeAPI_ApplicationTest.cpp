/*
 * Drives the engine's application script functions the way a native plug-in does, by numeric id
 * and a list of value records, and checks them against the engine's own state. The fixture takes a
 * running game, its user and a pack of scenes from its base, then loads the plug-in on that game's
 * AI stack. A test sets something through a plug-in call and reads it back from the game, user,
 * kernel or device, or does the reverse, so both sides have to agree. Tests that replace the
 * current game, the render target or a callback put it back or clear it before they end.
 */
#include "tests/scriptapi/lua/ApplicationScenePackFixture.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include "foundation/Buffer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/ObjectFactory.h"
#include "scene/terrain/Terrain.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace AINativeAPI_ApplicationTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeTestSupport;
using Record = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;

namespace AppId {
// A test reaches its function through the number alone. The constant's name plays no part in the
// call, so a mistyped digit would not be caught by the compiler.
constexpr unsigned int getUserAt = 0x1A09851Au;
constexpr unsigned int getCurrentUser = 0x93FD7202u;
constexpr unsigned int getCurrentUserScene = 0x443EC2F3u;
constexpr unsigned int getCurrentUserSceneName = 0xC89DB4ABu;
constexpr unsigned int setCurrentUserScene = 0xBE14F41Bu;
constexpr unsigned int startCurrentUserScenePreloading = 0x333B99ABu;
constexpr unsigned int getCurrentUserScenePreloadingStatus = 0x289178B3u;
constexpr unsigned int isModelReferenced = 0x31571CBCu;
constexpr unsigned int isResourceReferenced = 0xCAEC0BD1u;
constexpr unsigned int getResourceProperty = 0x1107FB0Bu;
constexpr unsigned int destroyUser = 0xA8F0ACFEu;
constexpr unsigned int setAudioListenerObject = 0x3FF3176Au;
constexpr unsigned int getAudioListenerObject = 0xCAA5CE2Bu;
constexpr unsigned int setCurrentUserEnvironmentVariable = 0xB0CBBD6Bu;
constexpr unsigned int getCurrentUserEnvironmentVariable = 0xB2CAFD15u;
constexpr unsigned int unsetCurrentUserEnvironmentVariable = 0x3B5F9AADu;
constexpr unsigned int getCurrentUserEnvironmentVariableCount = 0xD2DF6242u;
constexpr unsigned int getCurrentUserEnvironmentVariableNameAt = 0x250D5AEEu;
constexpr unsigned int getCurrentUserEnvironmentVariableStatus = 0x403943F2u;
constexpr unsigned int checkLocalStorageDevice = 0x177B6221u;
constexpr unsigned int checkLocalStorageValidity = 0xF021971Cu;
constexpr unsigned int setMinFrameTime = 0x30A0AAF1u;
constexpr unsigned int setMaxFrameTime = 0xA0D3BA1Bu;
constexpr unsigned int getTotalFrameTime = 0x3EB9A96Cu;
constexpr unsigned int resetTotalFrameTime = 0x7C026D14u;
constexpr unsigned int setFrameTimeFactor = 0xE029E253u;
constexpr unsigned int getFrameTimeFactor = 0xC522694Du;
constexpr unsigned int setOption = 0x007B4177u;
constexpr unsigned int getOption = 0xF157520Au;
constexpr unsigned int restart = 0x8E7A08D6u;
constexpr unsigned int getCurrentUserViewportAspectRatio = 0xD6917366u;
constexpr unsigned int getCurrentUserViewportWidth = 0x7FC58DACu;
constexpr unsigned int getCurrentUserViewportHeight = 0x810FE85Du;
constexpr unsigned int saveCurrentUserViewportToTexture = 0x96FBD1EFu;
constexpr unsigned int getCurrentUserAIState = 0x3D1397B0u;
constexpr unsigned int flushAIEvents = 0xC23E914Du;
} // namespace AppId

class NativeApplicationTest : public ApplicationTest::ScenePackTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the game whose AI stack receives the plug-in comes from it.
        // A fatal failure here makes gtest skip the test body but still run TearDown.
        ScenePackTest::SetUp();
        ASSERT_TRUE(oPlugin.Load(game->GetAIStack()));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the plug-in lets go while the game and the stack it was loaded on
        // still exist.
        oPlugin.Unload();
        ScenePackTest::TearDown();
    }

    // Returns the number of results the function produced: setOption gives 0, getResourceProperty
    // gives 1. The three helpers below return the converted value instead.
    int Call(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Call(id, arguments); }
    // Refers to the plug-in caller's first result slot and is not a copy. A test that needs the
    // value beyond a further call has to store it in a Record of its own.
    Record const &Result() const { return oPlugin.aResults[0]; }
    bool Flag(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Flag(id, arguments); }
    float Number(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Number(id, arguments); }
    std::string Text(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Text(id, arguments); }
    // Wraps an engine pointer in a temporary handle on the game's stack, tagged with its kind,
    // because a record carries a handle's number and not the pointer. The target, often a local of
    // the test, has to outlive the calls that use the handle.
    Record Handle(uint32_t kind, void *target)
    {
        return HandleRecord(game->GetAIStack()->CreateTemporaryHandle(kind, target, false));
    }

    TestPluginCaller oPlugin;
};

TEST_F(NativeApplicationTest, TheCurrentUserChangesAndPreloadsScenesOfThePack)
{
    EXPECT_TRUE(Flag(AppId::setCurrentUserScene, {"Level"}));
    EXPECT_EQ(ChangeLines("Level"), 1);
    EXPECT_EQ(Text(AppId::getCurrentUserSceneName, {}), "Level");
    Call(AppId::getCurrentUserScene, {});
    // The scene comes back as a handle number, so it is resolved on the stack and compared by
    // address with the user's scene.
    EXPECT_EQ(game->GetAIStack()->GetTemporaryHandle(HandleOf(Result()))->GetObject(), user->GetScene());
    // The same scene again: nothing is logged or reloaded.
    EXPECT_TRUE(Flag(AppId::setCurrentUserScene, {"Level"}));
    EXPECT_EQ(ChangeLines("Level"), 1);

    // Preloading the current scene starts nothing; another scene preloads,
    // its status polled until it is loaded.
    EXPECT_EQ(Number(AppId::getCurrentUserScenePreloadingStatus, {}), -1.0f);
    // The answer is true although there is nothing to do; the null preloading scene on the next
    // line is what shows that no work started.
    EXPECT_TRUE(Flag(AppId::startCurrentUserScenePreloading, {"Level"}));
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_FALSE(Flag(AppId::startCurrentUserScenePreloading, {"Nowhere"}));
    EngineValue::Table names;
    // The list mixes a number between two texts and repeats a name, and the preload must still be
    // accepted with it.
    names.AddEmpty(3, true);
    names[0].SetStringValue(String("Props/Crate"));
    names[1].SetNumberValue(4.0f);
    names[2].SetStringValue(String("Props/Crate"));
    EXPECT_TRUE(Flag(AppId::startCurrentUserScenePreloading,
                     {"Extra/Annex", Handle(AIStack::eHandleTable, &names), 300.0f}));
    EXPECT_EQ(Messages("Preloading current user scene : 'Extra/Annex'"), 1);
    // The scene becomes known to the game through the preload request, so its pointer can be kept
    // and compared again after the later scene change.
    Scene *annex = game->GetReferencedScene(String("Extra/Annex"));
    ASSERT_NE(annex, nullptr);
    EXPECT_EQ(user->GetPreloadingScene(), annex);
    // The 300 files asked for are held at 255.
    EXPECT_EQ(annex->GetPreloadFilesPerStep(), 255u);
    // Without a count, one file a frame.
    EXPECT_TRUE(
        Flag(AppId::startCurrentUserScenePreloading, {"Extra/Annex", Handle(AIStack::eHandleTable, &names)}));
    EXPECT_EQ(annex->GetPreloadFilesPerStep(), 1u);
    // Polled over frames, the status stays a fraction until the scene is in.
    for (int frame = 0; frame < 5; ++frame) {
        // Polled before the frame runs, so the first reading covers a preload that has not
        // advanced since the request.
        float const status = Number(AppId::getCurrentUserScenePreloadingStatus, {});
        EXPECT_GE(status, 0.0f) << frame;
        EXPECT_LE(status, 1.0f) << frame;
        game->RunOneFrame();
        // Plug-in calls find their game through the kernel, as the frame factor test shows, so the
        // game is made current again before the next poll.
        kernel->SetCurrentGame(game);
    }

    // The three-argument form ignores the streaming address.
    EXPECT_TRUE(Flag(AppId::setCurrentUserScene, {"Extra/Annex", "http://maps.example/a", 1.0f}));
    // The scene that was preloaded is the one entered: same address, not a second copy.
    EXPECT_EQ(user->GetScene(), annex);
    ASSERT_NE(annex->GetTerrain(), nullptr);
    EXPECT_STREQ(annex->GetTerrain()->GetDatasURL().GetBuffer(), "");

    // An unknown scene: the change is logged and the user leaves its scene.
    EXPECT_FALSE(Flag(AppId::setCurrentUserScene, {"Nowhere"}));
    EXPECT_EQ(ChangeLines("Nowhere"), 1);
    EXPECT_EQ(user->GetScene(), nullptr);
    // The same unknown name a second time answers true and adds no log line. True from this
    // function therefore does not prove that a scene is in place.
    EXPECT_TRUE(Flag(AppId::setCurrentUserScene, {"Nowhere"}));
    EXPECT_EQ(ChangeLines("Nowhere"), 1);
}

TEST_F(NativeApplicationTest, FilesInAnOpenPackAreReferenced)
{
    // A name has to carry its folder: "Props/Crate" is found, "Crate" is not. The type counts too:
    // "Props/Wood" is found as type 1, but not as 2, 25 or -1.
    struct Case
    {
        char const *pName;
        float fType; // 0: a model
        bool bReferenced;
    } const cases[] = {
        {"Props/Crate", 0.0f, true},  {"Crate", 0.0f, false},       {"Props/Wood", 1.0f, true},
        {"Props/Bark", 1.0f, true},   {"Wood", 1.0f, false},        {"Props/Wood", 2.0f, false},
        {"Props/Wood", 25.0f, false}, {"Props/Wood", -1.0f, false},
    };
    for (Case const &c : cases) {
        // Type 0 is this table's own mark for the model function, which takes no type argument;
        // other values are passed on to the resource function.
        bool const referenced = c.fType == 0.0f ? Flag(AppId::isModelReferenced, {c.pName})
                                                : Flag(AppId::isResourceReferenced, {c.pName, c.fType});
        EXPECT_EQ(referenced, c.bReferenced) << c.pName << " " << c.fType;
    }
    // One nil result, whatever the arguments.
    EXPECT_EQ(Call(AppId::getResourceProperty, {"Props/Wood", 1.0f, 3.0f}), 1);
    EXPECT_TRUE(Result().IsNil());
}

TEST_F(NativeApplicationTest, OptionsRoundTripByTheirKindAndNinetySixIsRefused)
{
    // Each row gives the option number, the value sent, the raw 32-bit word the game must hold and
    // the float read back. Options 24, 31 and 70 keep the float's bits, so true becomes 1.0, or
    // 0x3F800000. Options 3, 10 and 75 keep an integer, so true becomes 1 and 7.9 becomes 7. The
    // word 0xFFFFFFFF reads back as -1 from option 10, which is signed, but as a large positive
    // number from option 3.
    struct Case
    {
        float fOption;
        Record oValue;
        uint32_t iStored;
        float fRead;
    } const cases[] = {
        {24.0f, Record(0.5f), 0x3F000000u, 0.5f},
        {31.0f, Record(-2.25f), 0xC0100000u, -2.25f},
        {70.0f, Record(true), 0x3F800000u, 1.0f},
        {3.0f, Record(true), 1u, 1.0f},
        {3.0f, Record(7.9f), 7u, 7.0f},
        // Texts are not numbers here.
        {3.0f, Record("12"), 0u, 0.0f},
        {10.0f, Record(-1.0f), 0xFFFFFFFFu, -1.0f},
        // 2^32 - 1 read back as the nearest float.
        {3.0f, Record(-1.0f), 0xFFFFFFFFu, 4294967296.0f},
        {75.9f, Record(6.0f), 6u, 6.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fOption);
        EXPECT_EQ(Call(AppId::setOption, {c.fOption, c.oValue}), 0);
        // The game is asked at the truncated number, so 75.9 has to have landed in option 75.
        EXPECT_EQ(game->GetOption(uint32_t(c.fOption)), c.iStored);
        EXPECT_EQ(Number(AppId::getOption, {c.fOption}), c.fRead);
    }
    // Ties the first row's word to the compiler's float format: the bit patterns in the table hold
    // for IEEE 754 single precision.
    EXPECT_EQ(std::bit_cast<uint32_t>(0.5f), 0x3F000000u);
    for (float option : {96.0f, 200.0f, -1.0f}) {
        // A non-zero value is written first, so that reading 0 shows the write was refused.
        Call(AppId::setOption, {option, 5.0f});
        EXPECT_EQ(Number(AppId::getOption, {option}), 0.0f) << option;
    }
}

TEST_F(NativeApplicationTest, FrameTimesKeepTheirBounds)
{
    // Each setter gets a value outside its range, then one inside. Outside, a minimum of 0 becomes
    // 0.0001, a maximum of 5 becomes 1, and a negative factor or total becomes 0. Inside, the
    // value comes back unchanged. Keep the good row last: the checks after the loop rely on what
    // it leaves behind.
    struct Case
    {
        unsigned int iSet;
        float fValue;
        float (Game::*pRead)() const;
        float fExpected;
    } const cases[] = {
        {AppId::setMinFrameTime, 0.0f, &Game::GetMinFrameTime, 0.0001f},
        {AppId::setMinFrameTime, 0.02f, &Game::GetMinFrameTime, 0.02f},
        {AppId::setMaxFrameTime, 5.0f, &Game::GetMaxFrameTime, 1.0f},
        {AppId::setMaxFrameTime, 0.25f, &Game::GetMaxFrameTime, 0.25f},
        {AppId::setFrameTimeFactor, -2.0f, &Game::GetFrameTimeFactor, 0.0f},
        {AppId::setFrameTimeFactor, 2.0f, &Game::GetFrameTimeFactor, 2.0f},
        {AppId::resetTotalFrameTime, -1.0f, &Game::GetTotalFrameTime, 0.0f},
        {AppId::resetTotalFrameTime, 12.5f, &Game::GetTotalFrameTime, 12.5f},
    };
    for (Case const &c : cases) {
        Call(c.iSet, {c.fValue});
        // The getter is called through the row's member pointer, so this checks the game itself
        // and not the plug-in's matching read function.
        EXPECT_FLOAT_EQ((game->*c.pRead)(), c.fExpected) << c.fValue;
    }
    // No frame runs in this test, so the total is still exactly the 12.5 of the last row.
    EXPECT_EQ(Number(AppId::getTotalFrameTime, {}), 12.5f);
    EXPECT_EQ(Number(AppId::getFrameTimeFactor, {}), 2.0f);
    // restart without a profile keeps the start-up profile name.
    game->SetStartupProfileName(String("Kept"));
    Call(AppId::restart, {});
    EXPECT_STREQ(game->GetStartupProfileName().GetBuffer(), "Kept");
    Call(AppId::restart, {"Other"});
    EXPECT_STREQ(game->GetStartupProfileName().GetBuffer(), "Other");
    // Without a game the factor reads 1.
    kernel->SetCurrentGame(nullptr);
    EXPECT_EQ(Number(AppId::getFrameTimeFactor, {}), 1.0f);
    // The fixture's game is made current again before the base teardown runs.
    kernel->SetCurrentGame(game);
}

TEST_F(NativeApplicationTest, EnvironmentVariablesTakeBooleansNumbersAndTexts)
{
    char const warning[] = "application.setCurrentUserEnvironmentVariable : invalid variable type.";
    Call(AppId::setCurrentUserEnvironmentVariable, {"score", 5.0f});
    EXPECT_EQ(Number(AppId::getCurrentUserEnvironmentVariable, {"score"}), 5.0f);
    // A variable may change its type: the same name held a number one line above.
    Call(AppId::setCurrentUserEnvironmentVariable, {"score", "five"});
    EXPECT_EQ(Text(AppId::getCurrentUserEnvironmentVariable, {"score"}), "five");
    Call(AppId::setCurrentUserEnvironmentVariable, {"flag", true});
    EXPECT_TRUE(Flag(AppId::getCurrentUserEnvironmentVariable, {"flag"}));
    // A handle: the warning; an existing name keeps its value, a new name
    // stays without one.
    EngineValue::Table table;
    Call(AppId::setCurrentUserEnvironmentVariable, {"score", Handle(AIStack::eHandleTable, &table)});
    EXPECT_EQ(Warnings(warning), 1);
    EXPECT_EQ(Text(AppId::getCurrentUserEnvironmentVariable, {"score"}), "five");
    Call(AppId::setCurrentUserEnvironmentVariable, {"fresh", Handle(AIStack::eHandleTable, &table)});
    // The count continues from the first refusal, so 2 means one new warning.
    EXPECT_EQ(Warnings(warning), 2);
    // The refused call still created the variable; the nil read below is an existing variable
    // without a value, not a missing one.
    ASSERT_NE(user->GetEnvironmentVariable(String("fresh")), nullptr);
    Call(AppId::getCurrentUserEnvironmentVariable, {"fresh"});
    EXPECT_TRUE(Result().IsNil());
    EXPECT_EQ(Number(AppId::getCurrentUserEnvironmentVariableStatus, {"nowhere"}), 1.0f);

    // Patterns are case-sensitive and match whole names.
    Call(AppId::unsetCurrentUserEnvironmentVariable, {"*"});
    EXPECT_EQ(Number(AppId::getCurrentUserEnvironmentVariableCount, {}), 0.0f);
    // Of the four, "level*" removes level1 and level22. Level3 differs in case and mylevel has
    // text before the pattern, so two remain.
    for (char const *name : {"level1", "level22", "Level3", "mylevel"})
        Call(AppId::setCurrentUserEnvironmentVariable, {name, 1.0f});
    Call(AppId::unsetCurrentUserEnvironmentVariable, {"level*"});
    EXPECT_EQ(Number(AppId::getCurrentUserEnvironmentVariableCount, {}), 2.0f);
    EXPECT_EQ(Text(AppId::getCurrentUserEnvironmentVariableNameAt, {0.0f}), "Level3");
    EXPECT_EQ(Text(AppId::getCurrentUserEnvironmentVariableNameAt, {1.0f}), "mylevel");
    // Two variables are left at indices 0 and 1, so index 2 is the first one past the end and
    // gives an empty text.
    EXPECT_EQ(Text(AppId::getCurrentUserEnvironmentVariableNameAt, {2.0f}), "");
    EXPECT_TRUE(Flag(AppId::checkLocalStorageDevice, {}));
    EXPECT_TRUE(Flag(AppId::checkLocalStorageValidity, {}));
}

TEST_F(NativeApplicationTest, UsersAndTheListenerFollowTheirRules)
{
    Call(AppId::getUserAt, {-1.0f});
    EXPECT_TRUE(Result().IsNil());
    Call(AppId::getCurrentUser, {});
    // Copied out of the result slot, so the handle stays the same through the destroyUser call
    // that takes it.
    Record const current = Result();
    EXPECT_EQ(game->GetAIStack()->GetTemporaryHandle(HandleOf(current))->GetObject(), user);
    // The current user is not destroyed.
    Call(AppId::destroyUser, {current});
    EXPECT_EQ(game->GetCurrentPlayer(), user);
    // An invalid handle clears the listener and still answers true.
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    EXPECT_TRUE(Flag(AppId::setAudioListenerObject, {Handle(AIStack::eHandleObject, object)}));
    EXPECT_EQ(game->GetGlobalAudioListenerObject(), object);
    EXPECT_TRUE(Flag(AppId::setAudioListenerObject, {HandleRecord(0)}));
    EXPECT_EQ(game->GetGlobalAudioListenerObject(), nullptr);
    Call(AppId::getAudioListenerObject, {});
    EXPECT_TRUE(Result().IsNil());
    // The listener was cleared above, so the game no longer points at the object when the test
    // drops its own reference.
    object->Release();
}

// Plug-ins read the kernel's main render target (30 x 20, the right half
// in view), whichever target the device is drawing into; without a current
// user the three answers are 0.
TEST_F(NativeApplicationTest, TheViewportIsTheMainRenderTargets)
{
    GFXDevice *device = kernel->GetGFXDevice();
    ASSERT_TRUE(device->Init(0, 0, 30, 20, false, false, 0, false, nullptr, false, false, false, false));
    GFXRenderTarget *window = device->GetDefaultRenderTarget();
    GFXViewport half;
    // Half of the 30 pixel width gives the 15 expected below; the height stays at 20.
    half.fWidth = 0.5f;
    window->SetViewport(half);
    kernel->SetMainRenderTarget(window);
    struct Case
    {
        // The first two rows differ only in the device's current target and expect the same
        // answers. The third has a current target but no main one, and must not fall back to it.
        GFXRenderTarget *pMain;
        GFXRenderTarget *pCurrent;
        float fWidth;
        float fHeight;
        float fRatio;
    };
    // 15 x 20 in view: 0.75; no main target reads as no pixels: ratio 1.
    Case const cases[] = {
        {window, window, 15.0f, 20.0f, 0.75f},
        {window, nullptr, 15.0f, 20.0f, 0.75f},
        {nullptr, window, 0.0f, 0.0f, 1.0f},
    };
    for (Case const &c : cases) {
        kernel->SetMainRenderTarget(c.pMain);
        ASSERT_TRUE(device->SetRenderTarget(c.pCurrent));
        EXPECT_EQ(Number(AppId::getCurrentUserViewportWidth, {}), c.fWidth);
        EXPECT_EQ(Number(AppId::getCurrentUserViewportHeight, {}), c.fHeight);
        EXPECT_EQ(Number(AppId::getCurrentUserViewportAspectRatio, {}), c.fRatio);
    }
    // The main target is back before the user is destroyed, so the zeros that follow come from the
    // missing user alone.
    kernel->SetMainRenderTarget(window);
    ASSERT_TRUE(device->SetDefaultRenderTarget());
    game->DestroyPlayer(user->GetID());
    EXPECT_EQ(Number(AppId::getCurrentUserViewportWidth, {}), 0.0f);
    EXPECT_EQ(Number(AppId::getCurrentUserViewportHeight, {}), 0.0f);
    // A missing user gives ratio 0, whereas a missing main target gave 1 in the table.
    EXPECT_EQ(Number(AppId::getCurrentUserViewportAspectRatio, {}), 0.0f);
    // The kernel drops the target first, since it was obtained from the device being shut down.
    kernel->SetMainRenderTarget(nullptr);
    device->Shutdown();
}

// A texture picture may go to a sub-folder of the cache, never out of it;
// without a current user nothing is taken.
TEST_F(NativeApplicationTest, TexturePicturesStayInTheCache)
{
    GFXDevice *device = kernel->GetGFXDevice();
    ASSERT_TRUE(device->Init(0, 0, 16, 8, false, false, 0, false, nullptr, false, false, false, false));
    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    ASSERT_TRUE(device->Clear(true, true, false, true));
    game->SetPlayerFileSaveCallback([](GamePlayer *, String const &, Buffer const &, void *) { return true; },
                                    nullptr);
    // Static so that the cache callback, which captures nothing, can reach them. They also outlive
    // the test, so the name list is cleared before use in case the test is repeated in one
    // process.
    static std::vector<std::string> cached;
    static std::vector<unsigned char> last;
    cached.clear();
    kernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *) {
            cached.push_back(name.GetBuffer());
            // The bytes are copied because the test inspects them after the callback has returned.
            last.assign(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        nullptr);
    auto save = [&](char const *name, float width = 0.0f, float height = 0.0f) {
        Record text;
        text.SetStringValue(name);
        return Flag(AppId::saveCurrentUserViewportToTexture, {text, width, height});
    };
    EXPECT_TRUE(save("shots/snap"));
    EXPECT_FALSE(save("../snap"));
    EXPECT_FALSE(save("/snap"));
    // Comparing the whole list also shows that the two refused names never reached the cache
    // callback.
    EXPECT_EQ(cached, std::vector<std::string>{"Resources/Textures/shots/snap.tga"});
    // The picture has the size asked for, width first: the TGA header keeps
    // both as little-endian words at bytes 12 and 14.
    EXPECT_TRUE(save("sized", 10.0f, 6.0f));
    // A TGA header is 18 bytes long, so from here on bytes 12 to 15 can be read.
    ASSERT_GE(last.size(), 18u);
    // Low byte first: 10 is stored as 10, 0 and joins to 10 | 0 << 8. The shift binds before the
    // or.
    EXPECT_EQ(last[12] | last[13] << 8, 10);
    EXPECT_EQ(last[14] | last[15] << 8, 6);
    // Never larger than the device's largest texture.
    device->GetCaps().maxTextureSize = 10;
    // A side equal to the limit of 10 passes, while 11 in either width or height is refused.
    EXPECT_TRUE(save("largest", 10.0f, 6.0f));
    EXPECT_FALSE(save("larger", 11.0f, 6.0f));
    EXPECT_FALSE(save("higher", 10.0f, 11.0f));
    EXPECT_EQ(cached,
              (std::vector<std::string>{"Resources/Textures/shots/snap.tga", "Resources/Textures/sized.tga",
                                        "Resources/Textures/largest.tga"}));
    // Two of the three names are dropped, so that a count of 1 at the end shows the save without a
    // user added none.
    cached.pop_back();
    cached.pop_back();
    game->DestroyPlayer(user->GetID());
    EXPECT_FALSE(save("alone"));
    EXPECT_EQ(cached.size(), 1u);
    kernel->SetCacheCreateFileCallback(nullptr, nullptr);
    kernel->SetMainRenderTarget(nullptr);
    device->Shutdown();
}

// The current user's AI state by model name; queued AI messages are
// delivered when a plug-in asks.
TEST_F(NativeApplicationTest, TheCurrentUsersAIStateAndQueuedEvents)
{
    AIModel *model = nullptr;
    ASSERT_TRUE(AIModel::Create(&model));
    model->SetName(String("Player"));
    model->AddState(String("Playing"), String(), String(), String(), String());
    AIInstance *instance = user->GetAIController()->AddAIInstance(model);
    // The test gives up its own reference; from here the model is used only through the instance.
    model->Release();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Text(AppId::getCurrentUserAIState, {"Player"}), "");
    ASSERT_TRUE(instance->CallState("Playing"));
    EXPECT_EQ(Text(AppId::getCurrentUserAIState, {"Player"}), "Playing");
    // An unknown model answers the same empty text as a known one with no state entered yet, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(Text(AppId::getCurrentUserAIState, {"Nobody"}), "");

    MessageManager *messages = game->GetMessageManager();
    ASSERT_NE(messages, nullptr);
    // Arguments are pushed before the message is sent. No model called "Nobody" was added in this
    // test, so what it observes is the queue and not a handler's effect.
    messages->PushMessageArgument("onPing");
    ASSERT_TRUE(messages->SendAIMessage(user, "Nobody", MessageManager::eAIMessageTypeUserHandler));
    // Without a message waiting here, the empty queue after the flush would prove nothing.
    ASSERT_GT(messages->GetQueue().GetSize(), 0u);
    EXPECT_EQ(Call(AppId::flushAIEvents, {}), 0);
    EXPECT_EQ(messages->GetQueue().GetSize(), 0u);
}

} // namespace AINativeAPI_ApplicationTests
