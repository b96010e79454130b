// The hud package's texts, edits, buttons and checks, its HUD sounds and
// cursor, and its movies, maps and progress bars, called from real Lua on
// the current game's user trees.
#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "TempFolder.h"
#include "devices/ChannelRecordingBackend.h"
#include "devices/INPDevice.h"
#include "devices/InputTestWindow.h"
#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/OggTheoraTestWriter.h"
#include "devices/RecordedTextures.h"
#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "files/ResourceFactory.h"
#include "files/ResourceTestSupport.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/AIScriptAPI_PixelMap.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <lua5.1/lua.hpp>
#include <string>
#include <thread>
#include <vector>

namespace AIScriptAPI_HUDTextTests {

using ResourceTestSupport::FactoryAccess;
using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::AIScriptAPI_PixelMap;
using Tovarin::EngineCore::AudioBackend_NULL;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::HUDAction;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::INPDevice;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::MOVMovie;
using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::ScriptAPILua;
using Tovarin::EngineCore::ScriptAPIPackage;
using Tovarin::EngineCore::SNDDevice;
using Tovarin::EngineCore::SNDSound;
using Tovarin::EngineCore::SoundBank;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Vector2;

namespace {

// A running game with its current user (global "me" in Lua) and the
// package as the global table "hud".
class HUDTextPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->Run());
        kernel->SetCurrentGame(game);
        ASSERT_NE(game->GetCurrentPlayer(), nullptr);
        tree = game->GetCurrentPlayer()->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        state = luaL_newstate();
        ScriptAPIPackage &package = AIScriptAPI_HUD::GetPackage();
        TestSupport::SetLuaPackageGlobal(state, package, "hud");
        ScriptAPILua::PushHandle(state, AIScriptAPI_HUD::kHandleKindUser, game->GetCurrentPlayer());
        lua_setglobal(state, "me");
    }

    void TearDown() override
    {
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
    }

    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    // What the chunk returns, as "a, b, ...": numbers in "%g" form, nil,
    // true and false, strings in quotes, handles as "h"; nothing pushed
    // gives the empty text.
    std::string Results(std::string const &code)
    {
        return TestSupport::LuaResults(state, code);
    }

    struct Case
    {
        char const *code;
        char const *results;
    };

    void Check(std::vector<Case> const &cases)
    {
        for (Case const &c : cases)
            EXPECT_EQ(Results(c.code), c.results) << c.code;
    }

    HUDElement *Component(char const *tag) { return tree->GetElementFromTag(tag); }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    HUDTree *tree = nullptr;
    lua_State *state = nullptr;
};

// Texts ---------------------------------------------------------------------

// Every kind's entry of a text property names one function: a label
// setter changes a button, a check getter reads a label, a list getter
// reads a label. Percent values are hundredths, bytes keep their low 8
// bits, range bounds their low 16 bits.
TEST_F(HUDTextPackageTest, HUDTextSharedFunctionsActOnAnyKind)
{
    Run("label = hud.newComponent(me, hud.kComponentTypeLabel, 'L')\n"
        "button = hud.newComponent(me, hud.kComponentTypeButton, 'B')\n"
        "check = hud.newComponent(me, hud.kComponentTypeCheck, 'C')\n"
        "box = hud.newComponent(me, hud.kComponentTypeContainer, 'Box')");
    Check({
        {"hud.setLabelText(button, 'Go') return hud.getButtonText(button), hud.getLabelText(label)",
         "'Go', ''"},
        {"hud.setButtonText(label, 'Hi') return hud.getCheckText(label), hud.getEditText(label)",
         "'Hi', 'Hi'"},
        {"hud.setCheckText(label, 12) return hud.getLabelText(label)", "'12'"},
        {"hud.setLabelText(label, nil) return hud.getLabelText(label)", "''"},
        {"hud.setLabelText(label, 'x') hud.setLabelText(label, {}) return hud.getLabelText(label)", "''"},
        {"hud.setEditTextHeight(check, 5) return hud.getLabelTextHeight(check), hud.getListTextHeight(check)",
         "5, 5"},
        {"hud.setButtonTextLetterSpacing(label, 25)"
         " return hud.getCheckTextLetterSpacing(label), hud.getListTextLetterSpacing(label)",
         "25, 25"},
        {"hud.setCheckTextLineSpacing(label, -50)"
         " return hud.getEditTextLineSpacing(label), hud.getListTextLineSpacing(label)",
         "-50, -50"},
        {"hud.setLabelTextAlignment(button, 258, hud.kAlignTop) return hud.getButtonTextAlignment(button)",
         "2, 4"},
        {"hud.setEditTextCase(label, hud.kCaseFixed) return hud.getListTextCase(label)", "1"},
        {"hud.setCheckTextEncoding(label, 257)"
         " return hud.getButtonTextEncoding(label), hud.getListTextEncoding(label)",
         "1, 1"},
        {"hud.setButtonTextDirection(label, -1) return hud.getLabelTextDirection(label)", "255"},
        {"return hud.getLabelTextDisplayRange(label)", "0, 65535"},
        {"hud.setLabelTextDisplayRange(label, -1, 70000) return hud.getEditTextDisplayRange(label)",
         "65535, 4464"},
        {"hud.enableListTextAntialiasing(label, true) return hud.isCheckTextAntialiasingEnabled(label)",
         "true"},
        {"hud.enableButtonTextAntialiasing(label, nil) return hud.isListTextAntialiasingEnabled(label)",
         "false"},
        // The check state, the secure option and container clipping are one bit.
        {"hud.setCheckState(box, true) return hud.getContainerClipChildren(box), hud.isEditSecure(box)",
         "true, true"},
        {"hud.setCheckState(check, 1) return hud.getContainerClipChildren(check), hud.getCheckState(check)",
         "true, true"},
    });
    EXPECT_EQ(std::string(Component("B")->GetText().GetBuffer()), "Go");
    EXPECT_FLOAT_EQ(Component("C")->GetTextHeight(), 0.05f);
    EXPECT_FLOAT_EQ(Component("L")->GetTextLetterSpacing(), 0.25f);
    EXPECT_FLOAT_EQ(Component("L")->GetTextLineSpacing(), -0.5f);
    EXPECT_EQ(Component("L")->GetTextDisplayRangeMin(), 65535u);
    EXPECT_EQ(Component("L")->GetTextDisplayRangeMax(), 4464u);
    EXPECT_EQ(Component("L")->GetTextEncoding(), HUDElement::kEncodingUTF8);
    EXPECT_TRUE(Component("Box")->ContainerGetClipChildren());
}

// A component that does not resolve: setters change nothing, getters give
// their row's missing value.
TEST_F(HUDTextPackageTest, HUDTextMissingComponentsGiveTheMissingValues)
{
    Check({
        {"hud.setLabelText(nil, 'x') hud.setEditText(me, 'x') return hud.getLabelText(nil)", "''"},
        {"return hud.getLabelTextHeight(nil), hud.getListTextLetterSpacing(me), "
         "hud.getLabelTextLineSpacing()",
         "0, 0, 0"},
        {"return hud.getLabelTextAlignment(nil)", "0, 0"},
        {"return hud.getLabelTextDisplayRange(nil)", "0, 65535"},
        {"return hud.getLabelTextCase(nil), hud.getLabelTextEncoding(nil), hud.getLabelTextDirection(nil)",
         "0, 0, 0"},
        {"return hud.setLabelFont(nil, ''), hud.getLabelFontName(nil), hud.setLabelIcon(nil, '')",
         "false, '', false"},
        {"return hud.setCheckIcons(nil, '', ''), hud.isLabelTextAntialiasingEnabled(nil)", "false, false"},
        {"return hud.getLabelTextTotalLineCount(nil), hud.getEditTextMaxLength(nil)", "0, 0"},
        {"return hud.getEditCursorPosition(nil), hud.getEditTextBeforeCursor(nil),"
         " hud.getEditTextAfterCursor(nil)",
         "0, '', ''"},
        {"return hud.getButtonOnClickAction(nil), hud.getButtonOnClickedAction(nil)", "nil, nil"},
    });
    EXPECT_EQ(tree->GetElementCount(), 0u);
}

// Edits -----------------------------------------------------------------------

// The cursor counts characters on a UTF-8 edit and bytes otherwise, with
// the low 16 bits of the script's number; the text is cut at the cursor's
// byte offset. Other kinds have no cursor.
TEST_F(HUDTextPackageTest, HUDTextEditCursorInCharactersOrBytes)
{
    // The text of every case but the last ones: a two-byte character, then
    // a digit.
    std::string const accented = "\xC3\xA9"
                                 "1";
    struct CursorCase
    {
        int encoding;
        std::string text;
        char const *position;
        std::string results; // getter, text before, text after
    };
    CursorCase const cases[] = {
        {1, accented, "1", "1, '\xC3\xA9', '1'"},
        {0, accented, "1",
         "1, '\xC3', '\xA9"
         "1'"},
        {1, accented, "2", "2, '" + accented + "', ''"},
        {1, accented, "65536", "0, '', '" + accented + "'"},
        {0, "abcd", "100", "4, 'abcd', ''"},
        {0, "abcd", "-1", "4, 'abcd', ''"},
        {0, "abcd", "0", "0, '', 'abcd'"},
        {0, "", "3", "0, '', ''"},
        {1, "", "3", "0, '', ''"},
    };
    Run("edit = hud.newComponent(me, hud.kComponentTypeEdit, 'E')");
    for (CursorCase const &c : cases) {
        std::string const code =
            "hud.setEditTextEncoding(edit, " + std::to_string(c.encoding) + ")\nhud.setEditText(edit, '" +
            c.text + "')\nhud.setEditCursorPosition(edit, " + c.position +
            ")\nreturn hud.getEditCursorPosition(edit), hud.getEditTextBeforeCursor(edit), "
            "hud.getEditTextAfterCursor(edit)";
        EXPECT_EQ(Results(code), c.results) << c.encoding << " " << c.position;
    }
    // A label holding a text has no cursor.
    Check({
        {"label = hud.newComponent(me, hud.kComponentTypeLabel) hud.setLabelText(label, 'abcd')\n"
         "hud.setEditCursorPosition(label, 2)\n"
         "return hud.getEditCursorPosition(label), hud.getEditTextBeforeCursor(label),"
         " hud.getEditTextAfterCursor(label)",
         "0, '', ''"},
    });
}

// A new maximum length leaves the current text whole; the next text set is
// cut to it, with the cursor at its end (never inside a UTF-8 character).
// The secure option changes only the display: the getter gives the real
// text.
TEST_F(HUDTextPackageTest, HUDTextEditMaxLengthAndSecureMode)
{
    Run("edit = hud.newComponent(me, hud.kComponentTypeEdit, 'E')");
    Check({
        {"return hud.getEditTextMaxLength(edit)", "1024"},
        {"hud.setEditText(edit, 'abcdef') hud.setEditTextMaxLength(edit, 3)"
         " return hud.getEditText(edit), hud.getEditTextMaxLength(edit)",
         "'abcdef', 3"},
        {"hud.setEditText(edit, 'ghijkl') return hud.getEditText(edit), hud.getEditCursorPosition(edit)",
         "'ghi', 3"},
        {"hud.setEditText(edit, 12345) return hud.getEditText(edit)", "'123'"},
        {"hud.setEditText(edit) return hud.getEditText(edit)", "''"},
        // Bytes are cut in ASCII; a UTF-8 text keeps whole characters only.
        {"hud.setEditText(edit, '\xC3\xA9\xC3\xA9') return hud.getEditText(edit), "
         "hud.getEditCursorPosition(edit)",
         "'\xC3\xA9\xC3', 3"},
        {"hud.setEditTextEncoding(edit, hud.kEncodingUTF8) hud.setEditText(edit, '\xC3\xA9\xC3\xA9')"
         " return hud.getEditText(edit), hud.getEditCursorPosition(edit), hud.getEditTextBeforeCursor(edit)",
         "'\xC3\xA9', 1, '\xC3\xA9'"},
        {"hud.setEditTextMaxLength(edit, 70000) return hud.getEditTextMaxLength(edit)", "4464"},
        {"hud.setEditTextMaxLength(edit, -1) return hud.getEditTextMaxLength(edit)", "65535"},
        {"hud.setEditText(edit, 'secret') hud.setEditSecure(edit, true)"
         " return hud.isEditSecure(edit), hud.getEditText(edit)",
         "true, 'secret'"},
        {"hud.setEditSecure(edit, false) return hud.isEditSecure(edit)", "false"},
    });
}

// Actions, fonts and icons ----------------------------------------------------------

// Slot A is a button's click and a check's checked action, slot B a
// button's clicked, a check's unchecked and an edit's changed action; a
// nil action leaves the slot as it was.
TEST_F(HUDTextPackageTest, HUDTextActionSlots)
{
    Run("button = hud.newComponent(me, hud.kComponentTypeButton, 'B')\n"
        "check = hud.newComponent(me, hud.kComponentTypeCheck, 'C')\n"
        "edit = hud.newComponent(me, hud.kComponentTypeEdit, 'E')\n"
        "a = hud.newAction(me, 'A') b = hud.newAction(me, 'Bee')\n"
        "hud.setButtonOnClickAction(button, a) hud.setButtonOnClickedAction(button, b)\n"
        "hud.setCheckOnCheckedAction(check, b) hud.setCheckOnUncheckedAction(check, a)\n"
        "hud.setEditOnChangedAction(edit, a)\n"
        "hud.setButtonOnClickAction(button, nil) hud.setEditOnChangedAction(edit, nil)");
    HUDAction *a = tree->GetActionFromTag("A");
    HUDAction *b = tree->GetActionFromTag("Bee");
    EXPECT_EQ(Component("B")->GetActionSlotA(), a);
    EXPECT_EQ(Component("B")->GetActionSlotB(), b);
    EXPECT_EQ(Component("C")->GetActionSlotA(), b);
    EXPECT_EQ(Component("C")->GetActionSlotB(), a);
    EXPECT_EQ(Component("E")->GetActionSlotA(), nullptr);
    EXPECT_EQ(Component("E")->GetActionSlotB(), a);
    Check({
        {"return hud.getActionTag(hud.getButtonOnClickAction(button)),"
         " hud.getActionTag(hud.getButtonOnClickedAction(button))",
         "'A', 'Bee'"},
        {"return hud.getActionTag(hud.getButtonOnClickAction(check)), hud.getButtonOnClickAction(edit)",
         "'Bee', nil"},
    });
}

// Fonts and icons by name: a found one is set, one that cannot be had
// changes nothing and gives false (a texture without a file still loads,
// empty, so a name the factory refuses stands for it), an empty name
// releases (true for fonts and the label icon; a check's icons are true
// only when a name was found).
TEST_F(HUDTextPackageTest, HUDTextFontsAndIcons)
{
    Resource *font = FactoryAccess::CreatePersistant(Resource::kTypeFont, "Sans");
    Resource *logo = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Logo");
    Resource *box = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Box");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(box, nullptr);
    Run("label = hud.newComponent(me, hud.kComponentTypeLabel, 'L')\n"
        "check = hud.newComponent(me, hud.kComponentTypeCheck, 'C')\n"
        "hud.setLabelText(label, 'Some text')");
    Check({
        {"return hud.setButtonFont(label, 'Sans'), hud.getListTextFontName(label)", "true, 'Sans'"},
        {"return hud.setListTextFont(label, 'Serif'), hud.getCheckFontName(label)", "false, 'Sans'"},
        {"return hud.setLabelFont(label, ''), hud.getLabelFontName(label), "
         "hud.getLabelTextTotalLineCount(label)",
         "true, '', 0"},
        {"return hud.setEditFont(label, 'Sans'), hud.setCheckFont(label), hud.getButtonFontName(label)",
         "true, true, ''"},
        {"return hud.setLabelIcon(label, 'Logo'), hud.setLabelIcon(label, '../Nope')", "true, false"},
        // A name with no texture file is not found.
        {"return hud.setLabelIcon(label, 'Nowhere')", "false"},
    });
    EXPECT_EQ(static_cast<Resource *>(Component("L")->GetImage()), logo);
    EXPECT_EQ(Results("return hud.setLabelIcon(label)"), "true");
    EXPECT_EQ(Component("L")->GetImage(), nullptr);

    struct IconsCase
    {
        char const *checked;
        char const *unchecked;
        char const *result;
        Resource *checkedIcon;
        Resource *uncheckedIcon;
    };
    IconsCase const icons[] = {
        {"'Logo'", "'Box'", "true", logo, box},         {"''", "''", "false", nullptr, nullptr},
        {"'Logo'", "'../Nope'", "true", logo, nullptr}, {"'../Nope'", "'Box'", "true", logo, box},
        {"'../Nope'", "nil", "false", logo, nullptr},   {"'Nowhere'", "'Box'", "true", logo, box},
        {"'Nowhere'", "'Nowhere'", "false", logo, box}, {"'Box'", "'Nowhere'", "true", box, box},
    };
    for (IconsCase const &c : icons) {
        std::string const code =
            std::string("return hud.setCheckIcons(check, ") + c.checked + ", " + c.unchecked + ")";
        EXPECT_EQ(Results(code), c.result) << code;
        EXPECT_EQ(static_cast<Resource *>(Component("C")->GetImage()), c.checkedIcon) << code;
        EXPECT_EQ(static_cast<Resource *>(Component("C")->CheckGetUncheckedIcon()), c.uncheckedIcon) << code;
    }
    Run("hud.destroyComponent(label) hud.destroyComponent(check)");
    font->Release();
    logo->Release();
    box->Release();
}

// HUD sounds ----------------------------------------------------------------------

using HUDTextSoundBackend = Tovarin::EngineCore::DevicesTest::ChannelRecordingBackend;

// A bank "Bank" holding an unnamed sound under 0 and the sound "Beep"
// under 1.
class HUDTextSoundTest : public HUDTextPackageTest
{
protected:
    void SetUp() override
    {
        HUDTextPackageTest::SetUp();
        device = kernel->GetSNDDevice();
        device->Shutdown();
        ASSERT_TRUE(device->UseAudioBackend(&backend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(device->Init());
        bank = static_cast<SoundBank *>(FactoryAccess::CreatePersistant(Resource::kTypeSoundBank, "Bank"));
        ASSERT_NE(bank, nullptr);
        ASSERT_TRUE(SNDSound::Create(&first));
        beep = static_cast<SNDSound *>(FactoryAccess::CreatePersistant(Resource::kTypeSound, "Beep"));
        ASSERT_NE(beep, nullptr);
        bank->SetSound(0, first);
        bank->SetSound(1, beep);
    }
    void TearDown() override
    {
        tree->SetSoundBank(nullptr);
        bank->Release();
        first->Release();
        beep->Release();
        device->Shutdown();
        device->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        HUDTextPackageTest::TearDown();
    }
    HUDTextSoundBackend::Channel &Channel(int slot) { return backend.aChannels[slot]; }
    float Volume(int slot) { return Channel(slot).volumes.back(); }

    HUDTextSoundBackend backend;
    SNDDevice *device = nullptr;
    SoundBank *bank = nullptr;
    SNDSound *first = nullptr;
    SNDSound *beep = nullptr;
};

// The bank falls back to the current user; the other sound entries do
// not. An unknown bank changes nothing; an empty name stops every sound
// and leaves no bank.
TEST_F(HUDTextSoundTest, HUDTextSoundBankByName)
{
    Check({
        {"return hud.setSoundBank(nil, 'Bank'), hud.getSoundBankName(nil), hud.getSoundBankName(me)",
         "true, 'Bank', 'Bank'"},
        {"return hud.setSoundBank(me, 'Nope'), hud.getSoundBankName(me)", "false, 'Bank'"},
        {"return hud.getSoundName(me, 1), hud.getSoundName(me, 2), hud.getSoundName(nil, 1)",
         "'Beep', '', ''"},
        {"hud.playSound(nil, 0, 255, false) return hud.isSoundPlaying(me, 0)", "false"},
        {"hud.playSound(me, 0, 255, false) return hud.isSoundPlaying(me, 0), hud.isSoundPlaying(nil, 0)",
         "true, false"},
        {"return hud.getSoundPlaybackProgress(me, 0), hud.getSoundPlaybackProgress(me, 1),"
         " hud.getSoundPlaybackProgress(nil, 0)",
         "127.5, 0, 0"},
        {"return hud.setSoundBank(me, ''), hud.getSoundBankName(me), hud.isSoundPlaying(me, 0)",
         "true, '', false"},
        {"return hud.getSoundName(me, 1)", "''"},
    });
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_EQ(tree->GetSoundBank(), nullptr);

    // Another local user's handle names that user's HUD.
    Tovarin::EngineCore::GamePlayer *other =
        game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(other, nullptr);
    ScriptAPILua::PushHandle(state, AIScriptAPI_HUD::kHandleKindUser, other);
    lua_setglobal(state, "other");
    EXPECT_EQ(Results("return hud.setSoundBank(other, 'Bank'), hud.getSoundBankName(other)"), "true, 'Bank'");
    EXPECT_EQ(tree->GetSoundBank(), nullptr);
    EXPECT_EQ(static_cast<Resource *>(other->GetHUDTree()->GetSoundBank()), static_cast<Resource *>(bank));
    other->GetHUDTree()->SetSoundBank(nullptr);
}

// Volumes are 0 to 255, clamped; fade times are milliseconds, read only
// from their own argument position; the loop flag is Lua's truth.
TEST_F(HUDTextSoundTest, HUDTextSoundVolumesAndFades)
{
    Run("hud.setSoundBank(me, 'Bank')");
    Run("hud.playSound(me, 0, 300, 0)\nhud.playSound(me, 1, -5, nil)");
    EXPECT_FLOAT_EQ(Volume(0), 1.0f);
    EXPECT_TRUE(Channel(0).loop);
    EXPECT_FLOAT_EQ(Volume(1), 0.0f);
    EXPECT_FALSE(Channel(1).loop);
    Run("hud.setSoundVolume(me, 0, 127.5)");
    EXPECT_NEAR(Volume(0), 0.5f, 1e-6f);
    Run("hud.setSoundVolume(me, 1, 1000)");
    EXPECT_FLOAT_EQ(Volume(1), 1.0f);

    // A fade-out of 500 ms from 0.5: half way after a quarter second,
    // paused after half a second.
    Run("hud.pauseSound(me, 0, 500)");
    tree->RunOneFrame(0.25f);
    EXPECT_NEAR(Volume(0), 0.25f, 1e-5f);
    EXPECT_FALSE(Channel(0).paused);
    tree->RunOneFrame(0.25f);
    EXPECT_TRUE(Channel(0).paused);
    EXPECT_EQ(
        Results("return hud.isSoundPaused(me, 0), hud.isSoundPlaying(me, 0), hud.isSoundPaused(nil, 0)"),
        "true, true, false");
    // Resuming without a third argument is immediate.
    Run("hud.resumeSound(me, 0)");
    EXPECT_FALSE(Channel(0).paused);
    EXPECT_NEAR(Volume(0), 0.5f, 1e-6f);

    // A fourth argument of 1000 to setSoundVolume fades over a second.
    Run("hud.setSoundVolume(me, 1, 51, 1000)");
    EXPECT_FLOAT_EQ(Volume(1), 1.0f);
    tree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(1), 0.6f, 1e-5f);

    // stopSound's fade is its third argument, stopAllSounds' its second;
    // stopping all at once also ends a stop still fading.
    Run("hud.stopSound(me, 1, 1000)");
    EXPECT_TRUE(Channel(1).playing);
    Run("hud.stopSound(me, 1, 100)");
    tree->RunOneFrame(0.5f);
    EXPECT_TRUE(Channel(1).playing);
    EXPECT_NEAR(Volume(1), 0.3f, 1e-5f);
    Run("hud.stopAllSounds(me)");
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_FALSE(Channel(1).playing);

    // A fifth argument to playSound fades the sound in from silence.
    Run("hud.playSound(me, 0, 255, false, 2000)");
    EXPECT_FLOAT_EQ(Channel(0).volumes.front(), 0.0f);
    tree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(0), 0.25f, 1e-5f);
}

// The cursor --------------------------------------------------------------------------

// Positions are percent of the HUD from its bottom-left corner; without a
// user the getter gives the centre.
TEST_F(HUDTextPackageTest, HUDTextCursorPositionRoundTrip)
{
    struct CursorCase
    {
        char const *x;
        char const *y;
        Vector2 hud;
        char const *results;
    };
    CursorCase const cases[] = {
        {"50", "50", Vector2(0.0f, 0.0f), "50, 50"},
        {"0", "100", Vector2(-1.0f, 1.0f), "0, 100"},
        {"25", "75", Vector2(-0.5f, 0.5f), "25, 75"},
        {"150", "-50", Vector2(2.0f, -2.0f), "150, -50"},
    };
    for (CursorCase const &c : cases) {
        std::string const code = std::string("hud.setCursorPosition(me, ") + c.x + ", " + c.y +
                                 ") return hud.getCursorPosition(me)";
        EXPECT_EQ(Results(code), c.results) << code;
        EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, c.hud.x) << code;
        EXPECT_FLOAT_EQ(tree->GetCursorPosition().y, c.hud.y) << code;
    }
    Run("hud.setCursorPosition(nil, 10, 10)");
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, 2.0f);
    Check({
        {"return hud.getCursorPosition(nil)", "50, 50"},
        {"hud.setCursorVisible(me, false) return hud.setCursorVisible(nil, true)", ""},
    });
    EXPECT_FALSE(tree->IsCursorVisible());
    Run("hud.setCursorVisible(me, 1)");
    EXPECT_TRUE(tree->IsCursorVisible());
}

// With the input device running on a window that has the focus, a
// script's cursor position also moves the system mouse onto that point of
// the window: (75, 87.5) percent is (0.5, 0.75) in the HUD, the client
// pixel (trunc(0.75 * 200), trunc(0.125 * 100)) of the 200 x 100 window
// at (40, 30).
TEST_F(HUDTextPackageTest, HUDTextCursorPositionMovesTheSystemMouse)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display: " << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("hud", 40, 30, 200, 100, 0);
    ASSERT_NE(window, nullptr);
    SDL_ShowWindow(window);
    INPDevice::SetWindow(window);
    INPDevice *input = kernel->GetINPDevice();
    bool const focused = InputTest::InputTestWindow::TakeFocus(window);
    bool const started = input->Init();
    input->EnableMouseHandling();
    if (focused && started) {
        Run("hud.setCursorPosition(me, 75, 87.5)");
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        EXPECT_EQ(x, 40 + 150);
        EXPECT_EQ(y, 30 + 12);
        EXPECT_TRUE(tree->HasCursorPositionBeenChangedByScript());
    }
    input->DisableMouseHandling();
    INPDevice::SetWindow(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_TRUE(focused) << InputTest::InputTestWindow::Describe();
    EXPECT_TRUE(started);
}

// A forced shape stays whatever lies under the cursor, until the script
// hands the choice back with kCursorShapeNone.
TEST_F(HUDTextPackageTest, HUDTextForcedCursorShapeSticks)
{
    INPDevice *input = kernel->GetINPDevice();
    ASSERT_NE(input, nullptr);
    input->EnableMouseHandling();
    HUDElement *button = tree->CreateElement(HUDElement::kTypeButton);
    button->SetPosition(Vector2(-0.5f, 0.0f));
    button->SetSize(Vector2(0.6f, 0.6f));
    button->SetActive(true);
    button->SetVisible(true);
    button->SetFocusable(true);
    auto shapeAt = [&](float x, float y) {
        input->ExternalSetMousePos(Vector2(x, y));
        input->Update();
        tree->UpdateFromInput(false);
        return int(tree->GetCursorShape());
    };
    EXPECT_EQ(shapeAt(-0.5f, 0.0f), HUDTree::kCursorShapeHandPointing);
    Run("hud.forceCursorShape(me, hud.kCursorShapeIBeam)");
    EXPECT_EQ(shapeAt(-0.5f, 0.0f), HUDTree::kCursorShapeIBeam);
    EXPECT_EQ(shapeAt(0.8f, 0.8f), HUDTree::kCursorShapeIBeam);
    EXPECT_EQ(shapeAt(-0.5f, 0.0f), HUDTree::kCursorShapeIBeam);
    Run("hud.forceCursorShape(nil, hud.kCursorShapeWaiting)");
    EXPECT_EQ(shapeAt(0.8f, 0.8f), HUDTree::kCursorShapeIBeam);
    Run("hud.forceCursorShape(me, hud.kCursorShapeNone)");
    EXPECT_EQ(shapeAt(-0.5f, 0.0f), HUDTree::kCursorShapeHandPointing);
    EXPECT_EQ(tree->GetForcedCursorShape(), HUDTree::kCursorShapeNone);
}

// Movies, maps and progress bars -----------------------------------------------------

// A small two-second clip written into the work path twice: as "clip.ogg"
// and under a name the movies do not take, "clip.avi". Movies decode into
// textures the device keeps in memory.
class HUDTextMovieTest : public HUDTextPackageTest
{
protected:
    void SetUp() override
    {
        HUDTextPackageTest::SetUp();
        vantile::test::TheoraMovieSpec pictures;
        pictures.width = 16;
        pictures.height = 16;
        std::vector<uint8_t> const clip = vantile::test::EncodeMovie(pictures);
        for (char const *name : {"/clip.ogg", "/clip.avi"})
            std::ofstream(folder.Path() + name, std::ios::binary)
                .write(reinterpret_cast<char const *>(clip.data()), std::streamsize(clip.size()));
        folder.Put("Resources/Movies/Intro.ogg", std::string(clip.begin(), clip.end()));
        kernel->SetWorkPath(String((folder.Path() + "/").c_str()));
        GFXDevice *device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        Tovarin::EngineCore::DevicesTest::StartRecordingTextures(*device);
    }

    void TearDown() override
    {
        kernel->GetMoviePlayer()->GetPlayerThread().Resume();
        HUDTextPackageTest::TearDown();
        Tovarin::EngineCore::DevicesTest::StopRecordingTextures();
    }

    MOVMovie *Clip(char const *tag) { return Component(tag)->MovieGetClip(); }

    TestSupport::TempFolder folder;
};

// An external clip from the work path plays in a movie component: the
// player's passes move its cursor once the script plays it, pausing holds
// it. A bad extension gives false and leaves the component without the
// clip it showed.
TEST_F(HUDTextMovieTest, HUDTextExternalClipPlaysInAComponent)
{
    Run("movie = hud.newComponent(me, hud.kComponentTypeMovie, 'M')");
    EXPECT_EQ(Results("return hud.setMovieExternalClip(movie, 'clip.ogg')"), "true");
    MOVMovie *clip = Clip("M");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetWidth(), 16u);
    EXPECT_TRUE(clip->IsPaused());
    // The player thread is parked, so that the test's passes are the only ones.
    auto &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    thread.SetWantPause();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.IsRunning() && !thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Results("hud.playMovie(movie) return hud.getMoviePlaybackCursor(movie)"), "0");
    EXPECT_FALSE(clip->IsPaused());
    for (int i = 0; i < 10; ++i) {
        thread.RunOneFrame(0.05f);
        clip->GetTexture();
    }
    double const cursor = std::stod(Results("return hud.getMoviePlaybackCursor(movie)"));
    // The decoder runs a frame or two ahead of the half second played.
    EXPECT_GE(cursor, 500.0);
    EXPECT_LT(cursor, 1000.0);
    double const progress = std::stod(Results("return hud.getMoviePlaybackProgress(movie)"));
    EXPECT_GT(progress, 0.0);
    EXPECT_LE(progress, 255.0);
    double const buffered = std::stod(Results("return hud.getMovieBufferingProgress(movie)"));
    EXPECT_GT(buffered, 0.0);
    EXPECT_LE(buffered, 255.0);

    Run("hud.pauseMovie(movie)");
    EXPECT_TRUE(clip->IsPaused());
    thread.RunOneFrame(0.5f);
    clip->GetTexture();
    EXPECT_EQ(std::stod(Results("return hud.getMoviePlaybackCursor(movie)")), cursor);
    Run("hud.stopMovie(movie)");
    EXPECT_NE(clip->GetFlags() & MOVMovie::kFlagStopRequested, 0u);

    clip->AddRef();
    Check({
        {"return hud.setMovieExternalClip(movie, 'clip.avi')", "false"},
        {"return hud.getMoviePlaybackCursor(movie), hud.getMoviePlaybackProgress(movie)", "0, 0"},
    });
    EXPECT_EQ(Clip("M"), nullptr);
    EXPECT_EQ(clip->GetRefCount(), 1u);
    clip->Release();
}

// setMovieClip opens by name; one that does not open removes the clip the
// component showed; an empty name gives true. The entries that push
// nothing push nothing.
TEST_F(HUDTextMovieTest, HUDTextMovieClipsAndSilentSetters)
{
    Run("movie = hud.newComponent(me, hud.kComponentTypeMovie, 'M')\n"
        "label = hud.newComponent(me, hud.kComponentTypeLabel, 'L')\n"
        "act = hud.newAction(me)");
    Check({
        {"return hud.setMovieExternalClip(movie, 'clip.ogg'), hud.setMovieClip(movie, '../Nope')",
         "true, false"},
        {"return hud.setMovieClip(movie, ''), hud.setMovieClip(movie), hud.setMovieExternalClip(movie, '')",
         "true, true, false"},
        {"return hud.setMovieClip(nil, ''), hud.setMovieExternalClip(nil, 'clip.ogg')", "false, false"},
        {"return hud.setRenderMap(movie, 'X')", ""},
        {"return hud.setPixelMap(movie, 'X')", ""},
        {"return hud.setMovieOnStopAction(movie, act)", ""},
        {"return hud.playMovie(movie)", ""},
        {"return hud.pauseMovie(movie)", ""},
        {"return hud.stopMovie(movie)", ""},
        {"return hud.setMovieTransparentColor(movie, 1, 2, 3, 4)", ""},
        {"return hud.setProgressValue(movie, 1)", ""},
        {"return hud.playSound(me, 0, 1, false)", ""},
        {"return hud.setCursorPosition(me, 1, 1)", ""},
        {"return hud.setSoundVolume(me, 0, 1)", ""},
        {"return hud.pauseSound(me, 0)", ""},
        {"return hud.resumeSound(me, 0)", ""},
        {"return hud.stopSound(me, 0)", ""},
        {"return hud.stopAllSounds(me)", ""},
        {"return hud.setCursorVisible(me, true)", ""},
        {"return hud.forceCursorShape(me, hud.kCursorShapeNone)", ""},
        {"return hud.setLabelText(label, 'x')", ""},
        {"return hud.setEditText(label, 'x')", ""},
        {"return hud.setEditCursorPosition(label, 1)", ""},
        {"return hud.setButtonOnClickAction(label, act)", ""},
    });
    EXPECT_EQ(Clip("M"), nullptr);
    EXPECT_EQ(Component("M")->GetActionSlotB(), nullptr);

    // The clip of another kind of component is set, but not driven.
    EXPECT_EQ(Results("return hud.setMovieExternalClip(label, 'clip.ogg')"), "true");
    ASSERT_NE(Clip("L"), nullptr);
    Run("hud.playMovie(label) hud.setMovieTransparentColor(label, 1, 2, 3, 4)");
    EXPECT_TRUE(Clip("L")->IsPaused());
    EXPECT_EQ(Clip("L")->GetFlags() & MOVMovie::kFlagColorKey, 0u);
    EXPECT_EQ(Results("return hud.getMoviePlaybackCursor(label), hud.getMovieBufferingProgress(label)"),
              "0, 0");
    Run("hud.setMovieClip(label, '')");
}

// A movie of the game opens by name; a name whose file is found nowhere
// gives false and leaves the component without the clip it showed.
TEST_F(HUDTextMovieTest, HUDTextNamedClipsOpenOnlyWhenFound)
{
    Run("movie = hud.newComponent(me, hud.kComponentTypeMovie, 'M')");
    EXPECT_EQ(Results("return hud.setMovieClip(movie, 'Intro')"), "true");
    ASSERT_NE(Clip("M"), nullptr);
    EXPECT_STREQ(Clip("M")->GetName().GetBuffer(), "Intro");
    EXPECT_EQ(Results("return hud.setMovieClip(movie, 'Nope')"), "false");
    EXPECT_EQ(Clip("M"), nullptr);
    EXPECT_EQ(Results("return hud.setMovieClip(movie, 'Intro'), hud.setMovieClip(movie, 'Movies/Nope')"),
              "true, false");
    EXPECT_EQ(Clip("M"), nullptr);
}

// The tolerance is a signed 16-bit number: 0 or more switches the key on,
// negative (-1, or 40000 read as -25536) switches it off.
TEST_F(HUDTextMovieTest, HUDTextMovieColourKey)
{
    Run("movie = hud.newComponent(me, hud.kComponentTypeMovie, 'M') hud.setMovieExternalClip(movie, "
        "'clip.ogg')");
    ASSERT_NE(Clip("M"), nullptr);
    struct KeyCase
    {
        char const *tolerance;
        bool on;
    };
    KeyCase const cases[] = {{"40", true},     {"-1", false},    {"0", true},
                             {"40000", false}, {"65535", false}, {"32767", true}};
    for (KeyCase const &c : cases) {
        Run(std::string("hud.setMovieTransparentColor(movie, 255, 0, 128, ") + c.tolerance + ")");
        EXPECT_EQ((Clip("M")->GetFlags() & MOVMovie::kFlagColorKey) != 0, c.on) << c.tolerance;
    }
    Run("hud.setMovieClip(movie, '')");
}

// Render and pixel maps by name; progress setters act on progress bars
// only, their getters read any component's byte.
TEST_F(HUDTextPackageTest, HUDTextMapsAndProgressBars)
{
    Resource *renderMap = FactoryAccess::CreatePersistant(Resource::kTypeRenderMap, "Out");
    Resource *pixelMap = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Pix");
    ASSERT_NE(renderMap, nullptr);
    ASSERT_NE(pixelMap, nullptr);
    Run("map = hud.newComponent(me, hud.kComponentTypeRenderMap, 'R')\n"
        "pix = hud.newComponent(me, hud.kComponentTypePixelMap, 'P')\n"
        "bar = hud.newComponent(me, hud.kComponentTypeProgress, 'Bar')\n"
        "label = hud.newComponent(me, hud.kComponentTypeLabel, 'L')");
    Check({
        {"hud.setRenderMap(map, 'Out') return hud.getRenderMapName(map)", "'Out'"},
        {"hud.setRenderMap(map, '../Nope') return hud.getRenderMapName(map)", "'Out'"},
        {"hud.setRenderMap(map, '') return hud.getRenderMapName(map), hud.getRenderMapName(nil)", "'', ''"},
        {"return hud.getPixelMap(pix), hud.getPixelMapName(pix)", "nil, ''"},
        {"hud.setPixelMap(pix, 'Pix') return hud.getPixelMap(pix), hud.getPixelMapName(pix)", "h, 'Pix'"},
        {"hud.setPixelMap(pix, '../Nope') return hud.getPixelMapName(pix), hud.getPixelMap(nil)",
         "'Pix', nil"},
        {"hud.setProgressValue(bar, 300) hud.setProgressType(bar, hud.kProgressTypeTopToBottom)"
         " return hud.getProgressValue(bar), hud.getProgressType(bar)",
         "44, 3"},
        {"hud.setProgressValue(label, 9) hud.setProgressType(label, 2)"
         " return hud.getProgressValue(label), hud.getProgressType(label)",
         "0, 0"},
        {"return hud.getProgressValue(nil), hud.getProgressType(nil)", "0, 0"},
    });
    EXPECT_EQ(static_cast<Resource *>(Component("P")->PixelMapGetPixelMap()), pixelMap);
    Run("hud.setPixelMap(pix)");
    EXPECT_EQ(Component("P")->PixelMapGetPixelMap(), nullptr);
    EXPECT_EQ(renderMap->GetRefCount(), 1u);
    EXPECT_EQ(pixelMap->GetRefCount(), 1u);
    renderMap->Release();
    pixelMap->Release();
}

// Pixel map handles hold no reference: once the component lets its map go
// and nothing else holds it, the handles on it name nothing (under the
// address checker, reading the destroyed map through them fails the test).
TEST_F(HUDTextPackageTest, HUDTextHandlesOnADestroyedPixelMapNameNothing)
{
    TestSupport::SetLuaPackageGlobal(state, AIScriptAPI_PixelMap::GetPackage(), "pixelmap");
    Resource *pixelMap = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Gone");
    ASSERT_NE(pixelMap, nullptr);
    Run("pix = hud.newComponent(me, hud.kComponentTypePixelMap, 'P') hud.setPixelMap(pix, 'Gone')");
    // The component holds the only reference from here.
    pixelMap->Release();
    EXPECT_EQ(Results(R"(
        local a, b = hud.getPixelMap(pix), pixelmap.getResourceHandle('Gone')
        local before = a ~= nil and b ~= nil
        hud.setPixelMap(pix)
        return before, pixelmap.getWidth(a), pixelmap.getHeight(b), pixelmap.lock(b),
               pixelmap.getBrushCount(a), pixelmap.getResourceHandle('Gone'))"),
              "true, nil, nil, false, 0, nil");
}

} // namespace

} // namespace AIScriptAPI_HUDTextTests
