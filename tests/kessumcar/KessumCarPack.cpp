// kessumcarpack: the parts of the car game's test pack that demopack does
// not write, with the engine's own writers.
//
//   kessumcarpack <content folder> <run folder>
//
// It writes <content>/Games/KessumCar.gam, a game whose users run the AI
// model "KessumCarMain", which loads the scene "KessumCarScene" and the
// native plug-in of the pack's folder "Plugins/Kessum", and the car kit's
// files the game's scripts name, under <run>/carkit/ (the player's working
// folder): "KessumLevel.bin", a flat square ground 30 m wide with a
// checkpoint polygon under the front left wheel of a car standing at the
// origin, and "KessumCar.bin", a car that rests level on its wheels.

#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "plugin/CarkitWriter.h"
#include "script/AIModel.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KessumCarPacks {

using Tovarin::EngineCore::AIModel;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

// Wheel 0 of the resting car touches the ground at (-0.8, 0, 1.4); the
// checkpoint polygon lies 2 cm above the ground around that point. Its
// attribute has the checkpoint bit (0x8000000) and the number 5.
constexpr uint32_t kKessumCarCheckpointAttribute = 0x8000005;

bool WriteBytes(std::filesystem::path const &path, std::vector<uint8_t> const &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool WriteCarkit(std::filesystem::path const &run)
{
    CarkitWriter::Level level;
    level.FlatGround(15.0f);
    float const h = 0.02f;
    for (float f : {-1.2f, h, 1.0f, -1.2f, h, 1.8f, -0.4f, h, 1.8f, -0.4f, h, 1.0f})
        level.colVertices.push_back(f);
    level.polygons.push_back({kKessumCarCheckpointAttribute, {4, 5, 6, 7}});
    // What is drawn: the same square, its two triangles both ways round so
    // that it shows whichever way faces are culled.
    level.visVertices = {{-15, 0, -15, 0, 0}, {-15, 0, 15, 0, 1}, {15, 0, 15, 1, 1}, {15, 0, -15, 1, 0}};
    level.visBuffers = {{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}};
    std::error_code error;
    std::filesystem::create_directories(run / "carkit", error);
    return WriteBytes(run / "carkit" / "KessumLevel.bin", level.Write()) &&
           WriteBytes(run / "carkit" / "KessumCar.bin", CarkitWriter::RestingCar().Write());
}

bool WriteGame(std::filesystem::path const &content)
{
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->Init(Kernel::kModeRuntime))
        return false;
    bool ok = false;
    if (Game *game = kernel->GetGameFactory()->CreateEmptyGame()) {
        game->SetName(String("KessumCar"));
        AIModel *model = nullptr;
        ok = AIModel::Create(&model);
        if (ok) {
            model->SetName(String("KessumCarMain"));
            ok = game->AddDefaultPlayerAIModel(model);
            model->Release();
        }
        game->AddReferencedScene(String("KessumCarScene"), 0);
        game->AddNativePluginReference(String("Kessum"));
        std::error_code error;
        std::filesystem::create_directories(content / "Games", error);
        ok = ok && game->Save(String((content / "Games" / "KessumCar.gam").string().c_str()));
        game->Release();
    }
    kernel->Shutdown();
    return ok;
}

} // namespace KessumCarPacks

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kessumcarpack <content folder> <run folder>\n");
        return 2;
    }
    if (!KessumCarPacks::WriteGame(argv[1])) {
        std::fprintf(stderr, "kessumcarpack: cannot write the game\n");
        return 1;
    }
    if (!KessumCarPacks::WriteCarkit(argv[2])) {
        std::fprintf(stderr, "kessumcarpack: cannot write the car kit's files\n");
        return 1;
    }
    return 0;
}
