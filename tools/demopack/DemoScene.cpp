// The demo's scene, made from demo/Scenes/<name>.txt. Each line that is not
// empty or a comment ("#") places one object:
//
//   <kind> <tag> <x> <y> <z> [<parent tag>]
//
// where the kind is "camera", "group", "light" or "dummy" and the tag names
// the object in the scene. The first camera becomes the active camera; an
// object with a parent tag joins that group, placed relative to it.

#include "DemoScene.h"

#include "foundation/Memory.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Object;
using Tovarin::EngineCore::Scene;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Transform;
using Tovarin::EngineCore::Vector3;

namespace {

bool DemoSceneKind(std::string const &word, uint32_t &kind)
{
    static std::map<std::string, uint32_t> const kinds = {{"camera", Object::kTypeCamera},
                                                          {"group", Object::kTypeGroup},
                                                          {"light", Object::kTypeLight},
                                                          {"dummy", Object::kTypeDummy}};
    auto found = kinds.find(word);
    if (found == kinds.end())
        return false;
    kind = found->second;
    return true;
}

// Places the objects of the description in the scene; false on a line it
// cannot use, which is named on the error output.
bool DemoSceneFill(Scene &scene, std::filesystem::path const &description)
{
    std::ifstream in(description);
    if (!in) {
        std::fprintf(stderr, "demopack: cannot read %s\n", description.string().c_str());
        return false;
    }
    std::map<std::string, Object *> tagged;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kindWord;
        std::string tag;
        std::string parent;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        uint32_t kind = 0;
        words >> kindWord >> tag >> x >> y >> z;
        words >> parent;
        Object *object = nullptr;
        bool ok = words.eof() && !tag.empty() && DemoSceneKind(kindWord, kind) && tagged.count(tag) == 0 &&
                  (parent.empty() || tagged.count(parent) != 0);
        if (ok)
            ok = (object = scene.CreateObject(Object::Type(kind))) != nullptr;
        if (ok && !parent.empty()) {
            auto *group = tagged[parent]->GetGroupAttributes();
            ok = group != nullptr && group->AddSubObject(object, false);
        }
        if (ok) {
            object->SetVisible(true);
            object->GetTransform().SetTranslation(Vector3(x, y, z), Transform::kSpaceParent);
            ok = scene.AddObjectTag(String(tag.c_str()), object->GetID());
        }
        if (!ok) {
            std::fprintf(stderr, "demopack: %s:%d: cannot use the line '%s'\n", description.string().c_str(),
                         number, line.c_str());
            return false;
        }
        tagged[tag] = object;
        if (kind == Object::kTypeCamera && scene.GetActiveCamera() == nullptr)
            scene.SetActiveCamera(object);
    }
    return true;
}

} // namespace

bool WriteDemoScene(std::filesystem::path const &description, std::filesystem::path const &content,
                    std::string const &name)
{
    Scene *scene = nullptr;
    if (Memory::New(scene, String(name.c_str())) == nullptr)
        return false;
    bool ok = DemoSceneFill(*scene, description);
    std::filesystem::create_directories(content / "Scenes");
    std::string const path = (content / "Scenes" / (name + ".scn")).string();
    ok = ok && scene->Save(String(path.c_str()));
    uint32_t const written = scene->GetObjectCount();
    scene->Release();
    if (!ok) {
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
        return false;
    }
    // The player reads it as the game will: the content folder is its work
    // path.
    Kernel *kernel = Kernel::GetInstance();
    String const workPath = kernel->GetWorkPath();
    kernel->SetWorkPath(String((content.string() + "/").c_str()));
    Scene *check = nullptr;
    ok = Memory::New(check, String(name.c_str())) != nullptr && check->Load() &&
         check->GetObjectCount() == written;
    if (check != nullptr)
        check->Release();
    kernel->SetWorkPath(workPath);
    if (!ok)
        std::fprintf(stderr, "demopack: %s does not read back\n", path.c_str());
    return ok;
}
