// demopack: writes the binary files of the demo game's pack from its text
// sources, with the engine's own writers.
//
//   demopack <demo folder> <content folder>
//
// For each <demo>/AIModels/<Model>/model.txt it writes
// <content>/Resources/AIModels/<Model>.aim: the variables declared there
// ("variable=name:number:value", ":string:" and ":boolean:" likewise,
// "variable=name:table:" an empty table, "variable=name:object:" a
// reference to no object) and the
// handlers ("handler=name", whose Lua text is <Model>/<name>.lua). The
// handlers' compiled chunks are made by luac5.1 beside it (scripts/demo.sh).
//
// From <demo>/Demo.game ("Name=...", "UserAIModel=..." and "Scene=..."
// lines) it writes <content>/Games/<Name>.gam: a game whose users run that
// AI model and which loads that scene, written to <content>/Scenes/ from
// <demo>/Scenes/<scene>.txt (see DemoScene.cpp). A "HUDFont=..." line
// writes <content>/Resources/Fonts/<name>.fnt, a font the scripts' HUD
// uses (see DemoFont.cpp). With a scene it also writes the sky box's
// textures, the sounds and the music the scripts use (see DemoWorld.cpp).
// Each "Plugin=<folder>" line makes the game load
// the native plug-in of that folder of its pack's plug-ins. Each
// "HUDTemplate=<name>:<count>" line writes
// <content>/Resources/HUD/<name>.hud: a HUD template of one container "Box"
// holding <count> labels "L1" to "L<count>", which the scripts instance.

#include "DemoFont.h"
#include "DemoScene.h"
#include "DemoWorld.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "script/AIModel.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Tovarin::EngineCore::AIModel;
using Tovarin::EngineCore::AIVariable;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

std::string ReadText(std::filesystem::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool AddVariable(AIModel &model, std::string const &declaration)
{
    size_t first = declaration.find(':');
    size_t second = first == std::string::npos ? first : declaration.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    std::string name = declaration.substr(0, first);
    std::string type = declaration.substr(first + 1, second - first - 1);
    std::string value = declaration.substr(second + 1);
    uint32_t index = 0;
    if (!model.AddVariable(String(name.c_str())) || !model.GetVariableIndex(String(name.c_str()), index))
        return false;
    if (type == "number") {
        model.SetVariableType(index, AIVariable::eTypeNumber);
        model.SetVariableNumberInitValue(index, std::stof(value));
    } else if (type == "string") {
        model.SetVariableType(index, AIVariable::eTypeString);
        model.SetVariableStringInitValue(index, String(value.c_str()));
    } else if (type == "boolean") {
        model.SetVariableType(index, AIVariable::eTypeBoolean);
        model.SetVariableBooleanInitValue(index, value == "true");
    } else if (type == "table") {
        model.SetVariableType(index, AIVariable::eTypeTable);
    } else if (type == "object") {
        model.SetVariableType(index, AIVariable::eTypeObject);
    } else {
        return false;
    }
    return true;
}

bool WriteModel(std::filesystem::path const &folder, std::filesystem::path const &content)
{
    std::string const modelName = folder.filename().string();
    AIModel *model = nullptr;
    if (!AIModel::Create(&model))
        return false;
    model->SetName(String(modelName.c_str()));
    std::istringstream lines(ReadText(folder / "model.txt"));
    bool ok = true;
    for (std::string line; ok && std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("variable=", 0) == 0) {
            ok = AddVariable(*model, line.substr(9));
        } else if (line.rfind("handler=", 0) == 0) {
            std::string handler = line.substr(8);
            std::string body = ReadText(folder / (handler + ".lua"));
            ok = !body.empty() && model->AddHandler(String(handler.c_str()), String(), false, String("demo"),
                                                    String(body.c_str()));
        }
        if (!ok)
            std::fprintf(stderr, "demopack: %s: cannot use the line '%s'\n",
                         (folder / "model.txt").string().c_str(), line.c_str());
    }
    std::filesystem::create_directories(content / "Resources" / "AIModels");
    std::string path = (content / "Resources" / "AIModels" / (modelName + ".aim")).string();
    ok = ok && model->Save(String(path.c_str()));
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
    model->Release();
    return ok;
}

// A template of a container "Box" holding `count` labels "L1", "L2", ...
bool WriteTemplate(std::string const &declaration, std::filesystem::path const &content)
{
    using Tovarin::EngineCore::HUDElement;
    using Tovarin::EngineCore::HUDTemplate;
    using Tovarin::EngineCore::Resource;
    size_t const colon = declaration.find(':');
    std::string const name = declaration.substr(0, colon);
    unsigned long const count = colon == std::string::npos ? 0 : std::stoul(declaration.substr(colon + 1));
    auto *tmpl = static_cast<HUDTemplate *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    bool ok = tmpl != nullptr && !name.empty() &&
              tmpl->CreateElement(String("Box"), HUDElement::kTypeContainer) != nullptr;
    for (unsigned long i = 1; ok && i <= count; ++i) {
        HUDTemplate::ElementDesc *label = tmpl->CreateElement(
            String((std::string("L") += std::to_string(i)).c_str()), HUDElement::kTypeLabel);
        ok = label != nullptr;
        if (ok)
            label->sParentName = "Box";
    }
    std::filesystem::path const folder = content / "Resources" / "HUD";
    std::filesystem::create_directories(folder);
    std::string const path = (folder / (name + ".hud")).string();
    ok = ok && tmpl->Save(String(path.c_str()));
    if (tmpl != nullptr)
        tmpl->Release();
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteGame(std::filesystem::path const &description, std::filesystem::path const &content)
{
    std::string name;
    std::string userModel;
    std::string sceneName;
    std::string fontName;
    std::vector<std::string> plugins;
    std::vector<std::string> templates;
    std::istringstream lines(ReadText(description));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Name=", 0) == 0)
            name = line.substr(5);
        else if (line.rfind("UserAIModel=", 0) == 0)
            userModel = line.substr(12);
        else if (line.rfind("Scene=", 0) == 0)
            sceneName = line.substr(6);
        else if (line.rfind("HUDFont=", 0) == 0)
            fontName = line.substr(8);
        else if (line.rfind("Plugin=", 0) == 0)
            plugins.push_back(line.substr(7));
        else if (line.rfind("HUDTemplate=", 0) == 0)
            templates.push_back(line.substr(12));
    }
    if (name.empty()) {
        std::fprintf(stderr, "demopack: %s: no 'Name=' line\n", description.string().c_str());
        return false;
    }
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->Init(Kernel::kModeRuntime)) {
        std::fprintf(stderr, "demopack: the engine cannot start\n");
        return false;
    }
    bool ok = false;
    std::string path = (content / "Games" / (name + ".gam")).string();
    if (Game *game = kernel->GetGameFactory()->CreateEmptyGame()) {
        game->SetName(String(name.c_str()));
        for (std::string const &plugin : plugins)
            game->AddNativePluginReference(String(plugin.c_str()));
        ok = true;
        if (!userModel.empty()) {
            // The game file names its users' AI models; the model itself is
            // written beside it from its own sources.
            AIModel *model = nullptr;
            ok = AIModel::Create(&model);
            if (ok) {
                model->SetName(String(userModel.c_str()));
                ok = game->AddDefaultPlayerAIModel(model);
                model->Release();
            }
        }
        if (ok && !sceneName.empty()) {
            // The game loads the scene when it starts.
            ok = WriteDemoScene(description.parent_path() / "Scenes" / (sceneName + ".txt"), content,
                                sceneName);
            game->AddReferencedScene(String(sceneName.c_str()), 0);
        }
        // The sky box's faces, the crates' landing sound and the music,
        // which the game's scripts name.
        if (ok && !sceneName.empty())
            ok = WriteDemoSky(content) && WriteDemoSounds(content);
        // The HUD's font, from the system's DejaVu Sans (fonts-dejavu-core).
        if (ok && !fontName.empty())
            ok = WriteDemoFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", content, fontName);
        for (std::string const &declaration : templates)
            ok = ok && WriteTemplate(declaration, content);
        std::filesystem::create_directories(content / "Games");
        ok = ok && game->Save(String(path.c_str()));
        game->Release();
    }
    kernel->Shutdown();
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demopack <demo folder> <content folder>\n");
        return 2;
    }
    std::filesystem::path demo(argv[1]);
    std::filesystem::path content(argv[2]);
    bool ok = true;
    std::error_code error;
    for (auto const &entry : std::filesystem::directory_iterator(demo / "AIModels", error))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "model.txt"))
            ok = WriteModel(entry.path(), content) && ok;
    if (error) {
        std::fprintf(stderr, "demopack: %s: %s\n", (demo / "AIModels").string().c_str(),
                     error.message().c_str());
        return 1;
    }
    ok = WriteGame(demo / "Demo.game", content) && ok;
    return ok ? 0 : 1;
}
