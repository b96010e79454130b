/*
 * Writes two scenes to a temporary work folder, packs them with a few small extra entries, and
 * registers the pack with the kernel's file manager. The base SetUp must run first, because the
 * kernel and the game it creates are used throughout. The loose files are deleted before the pack
 * is loaded, so tests find the scenes in the pack and not on disk.
 */
#pragma once

// The application package's fixture with a pack opened in the file manager:
// the scenes "Level" (three objects) and "Extra/Annex" (one object and a
// terrain), both written by the engine's own writer, the model
// "Props/Crate" and the textures "Props/Wood" (dds) and "Props/Bark" (tga);
// the work path holds nothing else. The game references "Level".

#include "ApplicationPackageFixture.h"
#include "TempFolder.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "tools/kpx/PakWriter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Tovarin::EngineCore::ApplicationTest {

class ScenePackTest : public ApplicationPackageTest
{
protected:
    void SetUp() override
    {
        ApplicationPackageTest::SetUp();
        std::string const work = oFolder.Path() + "/work/";
        // The target folders are created before WriteScene saves into the work path.
        std::filesystem::create_directories(work + "Scenes");
        std::filesystem::create_directories(work + "Extra/Scenes");
        kernel->SetWorkPath(String(work.c_str()));
        WriteScene("Level", 3, false);
        WriteScene("Extra/Annex", 1, true);
        Tovarin::Kpx::PakWriter writer;
        for (auto const &entry : std::filesystem::recursive_directory_iterator(work)) {
            if (!entry.is_regular_file())
                continue;
            // Binary mode keeps the bytes unchanged on every platform. The extra parentheses
            // around the first iterator stop the next declaration from being parsed as a function.
            std::ifstream in(entry.path(), std::ios::binary);
            Tovarin::Kpx::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Entry names are relative to the work folder and use forward slashes, so a file in
            // work/Extra/Scenes is stored under Extra/Scenes/.
            writer.AddEntry(std::filesystem::relative(entry.path(), work).generic_string(), bytes);
        }
        // These three-byte contents are not a real model or real textures; the entries matter for
        // their names and extensions.
        writer.AddEntry("Props/Models/Crate.mdo", Tovarin::Kpx::Bytes{1, 2, 3});
        writer.AddEntry("Props/Resources/Textures/Wood.dds", Tovarin::Kpx::Bytes{4, 5, 6});
        writer.AddEntry("Props/Resources/Textures/Bark.tga", Tovarin::Kpx::Bytes{7, 8, 9});
        // The pack lies beside the work folder, not inside it, so removing that folder leaves the
        // pack in place.
        std::string const pack = oFolder.Path() + "/scenes.kpx";
        std::string error;
        ASSERT_TRUE(writer.WriteFile(pack, &error)) << error;
        // The folder is recreated empty because the kernel's work path still points to it.
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        auto *file = new PakFile;
        ASSERT_TRUE(file->LoadPakFile(pack.c_str(), false, nullptr, "", 0, nullptr, false));
        file->SetUsePakSystem(true);
        kernel->GetFileManager()->AddPakFile(file);
        game->AddReferencedScene(String("Level"), 0);
    }

    void WriteScene(char const *name, int objects, bool withTerrain)
    {
        Scene *scene = nullptr;
        ASSERT_NE(Memory::New(scene, String(name)), nullptr);
        for (int i = 0; i < objects; ++i)
            scene->CreateObject(Object::kTypeDummy);
        if (withTerrain) {
            ASSERT_TRUE(scene->CreateTerrain());
        }
        ASSERT_TRUE(scene->Save(""));
        scene->Release();
    }

    // Counts message lines for one exact scene name, so 0 means that no such change was logged and
    // 2 that it was logged twice.
    int ChangeLines(std::string const &name)
    {
        return Messages("Changing current user scene to : '" + name + "'");
    }

    ::TestSupport::TempFolder oFolder;
};

} // namespace Tovarin::EngineCore::ApplicationTest
