// The demo's scene, made from demo/Scenes/<name>.txt. Each line that is not
// empty or a comment ("#") places one object:
//
//   <kind> <tag> <x> <y> <z> [<parent tag>]
//
// where the kind is "camera", "group", "light", "crate", "block", "ball",
// "fire", "terrain" or "dummy" and the tag names the object in the scene.
// The first camera becomes the active camera; an object with a parent tag
// joins that group, placed relative to it. Lights shine down and away from
// the viewer and cast shadows. Crates, blocks and balls are shapes whose
// mesh, material and texture files are written into the content folder
// beside the scene: a crate is a box of side 1.5 with a checkered texture
// and a dynamic body, placed <y> metres above the ground, which falls onto
// it; the crate is also written as the object model "DemoCrate", which
// the game's scripts drop more of, and plays the sound "DemoLand" (its
// sound bank's sound 0). A block is a grey slab 5 x 0.5 x 3 that
// collides; a ball a blue sphere of radius 0.5 with a dynamic body. A fire
// is a particle emitter (the particle system "DemoFire") standing on the
// ground. The terrain line puts the ground of DemoWorld.cpp under the
// scene (its tag and place are not used).

#include "DemoScene.h"
#include "DemoWorld.h"

#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/DYNController.h"
#include "object/controllers/SoundController.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <vector>

using Tovarin::EngineCore::DYNController;
using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXMaterial;
using Tovarin::EngineCore::GFXMesh;
using Tovarin::EngineCore::GFXMeshGenerator;
using Tovarin::EngineCore::GFXParticleSystem;
using Tovarin::EngineCore::GFXTexture;
using Tovarin::EngineCore::ImageUtils;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Object;
using Tovarin::EngineCore::ObjectLightAttributes;
using Tovarin::EngineCore::ObjectModel;
using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::ResourceFactory;
using Tovarin::EngineCore::Scene;
using Tovarin::EngineCore::SNDSound;
using Tovarin::EngineCore::SoundBank;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Transform;
using Tovarin::EngineCore::Vector3;

namespace {

// The kind words of the shapes: each wears its own look, written as
// resource files beside the scene.
constexpr uint32_t kDemoSceneCrate = 0xFFFFu;
constexpr uint32_t kDemoSceneBlock = 0xFFFEu;
constexpr uint32_t kDemoSceneBall = 0xFFFDu;
constexpr uint32_t kDemoSceneFire = 0xFFFCu;
constexpr uint32_t kDemoSceneTerrain = 0xFFFBu;
// The crate's side, in metres.
constexpr float kDemoSceneCrateSide = 1.5f;

// What a shape kind wears: a unit box or a ball of radius 0.5, a material
// and, for crates, a checkered texture.
struct DemoSceneLook
{
    char const *sName;
    bool bBall;
    bool bChecker;
    uint32_t iEmissive;
    uint32_t iAmbient;
    uint32_t iDiffuse;
    bool bLit;
};

// Crates: lit, with a glow of their own so that they show from every side.
// The block: a plain grey slab the crates' shadows fall on. The ball: an
// unlit blue glow, the only blue thing of the scene.
DemoSceneLook const kDemoSceneLooks[] = {
    {"DemoCrate", false, true, 0x404040FFu, 0x404040FFu, 0x808080FFu, true},
    {"DemoBlock", false, false, 0x202020FFu, 0x404040FFu, 0x404040FFu, true},
    {"DemoBall", true, false, 0x2040FFFFu, 0x000000FFu, 0x000000FFu, false}};

DemoSceneLook const &DemoSceneLookOf(uint32_t kind)
{
    return kDemoSceneLooks[kind == kDemoSceneCrate ? 0 : kind == kDemoSceneBlock ? 1 : 2];
}

// An 8 x 8 checker of two warm colours, bright enough to show unlit,
// written as <resources>/Textures/<name>.tga.
bool DemoSceneWriteChecker(std::filesystem::path const &resources, std::string const &name)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool const dark = ((x / 2) + (y / 2)) % 2 != 0;
            pixels.insert(pixels.end(), dark ? std::initializer_list<unsigned char>{0x84, 0x51, 0x21}
                                             : std::initializer_list<unsigned char>{0xF7, 0xC3, 0x63});
        }
    std::string const texturePath = (resources / "Textures" / (name + ".tga")).string();
    return ImageUtils::WriteTGA(texturePath.c_str(), 8, 8, 3, pixels.data(), false, false);
}

// Writes a look's texture, material and mesh files under
// <content>/Resources and loads them back through the resource factory
// (the content folder is the work path), so that the scene names them.
bool DemoSceneMakeLook(std::filesystem::path const &content, DemoSceneLook const &look, GFXMesh *&mesh,
                       GFXMaterial *&material)
{
    std::filesystem::path const resources = content / "Resources";
    for (char const *folder : {"Textures", "Materials", "Meshes"})
        std::filesystem::create_directories(resources / folder);
    std::string const name = look.sName;
    if (look.bChecker && !DemoSceneWriteChecker(resources, name))
        return false;

    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    auto *texture =
        look.bChecker
            ? static_cast<GFXTexture *>(factory->GetResource(Resource::kTypeTexture, String(name.c_str())))
            : nullptr;
    auto *newMaterial = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial));
    auto *newMesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
    bool ok = (texture != nullptr || !look.bChecker) && newMaterial != nullptr && newMesh != nullptr;
    if (ok) {
        newMaterial->SetEmissive(GFXColor().SetR8G8B8A8(look.iEmissive));
        newMaterial->SetAmbient(GFXColor().SetR8G8B8A8(look.iAmbient));
        newMaterial->SetDiffuse(GFXColor().SetR8G8B8A8(look.iDiffuse));
        newMaterial->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        newMaterial->SetDynLightingReceiver(look.bLit);
        // Every shape casts a shadow; the lit ones show those of the others.
        newMaterial->SetDynLightingShadowCaster(true);
        newMaterial->SetDynLightingShadowReceiver(look.bLit);
        if (texture != nullptr)
            newMaterial->SetEffectMap0Texture(texture);
        std::string const path = (resources / "Materials" / (name + ".mat")).string();
        ok = newMaterial->Save(String(path.c_str()));
    }
    if (ok) {
        float const side = look.bChecker ? kDemoSceneCrateSide : 1.0f;
        GFXMeshGenerator *generator = GFXMeshGenerator::GetInstance();
        ok = look.bBall
                 ? generator->GenerateSphere(newMesh->CreateSubset(), Vector3(0.0f, 0.0f, 0.0f), 0.5f, 24)
                 : generator->GenerateBox(newMesh->CreateSubset(), Vector3(side, side, side),
                                          Vector3(0.0f, 0.0f, 0.0f));
        newMesh->ComputeBoundingVolumes();
        std::string const path = (resources / "Meshes" / (name + ".msh")).string();
        ok = ok && newMesh->Save(String(path.c_str()));
    }
    for (Resource *made : {static_cast<Resource *>(texture), static_cast<Resource *>(newMaterial),
                           static_cast<Resource *>(newMesh)})
        if (made != nullptr)
            made->Release();
    if (!ok)
        return false;
    mesh = static_cast<GFXMesh *>(factory->GetResource(Resource::kTypeMesh, String(name.c_str())));
    material =
        static_cast<GFXMaterial *>(factory->GetResource(Resource::kTypeMaterial, String(name.c_str())));
    return mesh != nullptr && material != nullptr;
}

// The resources of each look, made once, held while the scene is written.
struct DemoSceneLooks
{
    GFXMesh *aMeshes[3] = {};
    GFXMaterial *aMaterials[3] = {};
    DemoSceneLooks() = default;
    DemoSceneLooks(DemoSceneLooks const &) = delete;
    DemoSceneLooks &operator=(DemoSceneLooks const &) = delete;
    ~DemoSceneLooks()
    {
        for (int i = 0; i < 3; ++i) {
            if (aMeshes[i] != nullptr)
                aMeshes[i]->Release();
            if (aMaterials[i] != nullptr)
                aMaterials[i]->Release();
        }
    }
    bool Get(std::filesystem::path const &content, uint32_t kind, GFXMesh *&mesh, GFXMaterial *&material)
    {
        DemoSceneLook const &look = DemoSceneLookOf(kind);
        int const i = int(&look - kDemoSceneLooks);
        if (aMeshes[i] == nullptr && !DemoSceneMakeLook(content, look, aMeshes[i], aMaterials[i]))
            return false;
        mesh = aMeshes[i];
        material = aMaterials[i];
        return true;
    }
};

// The block is a wide slab that stops what falls on it; the ball a body of
// the same radius as its mesh, dropped from where it is placed.
constexpr float kDemoSceneBallRadius = 0.5f;
Vector3 const kDemoSceneBlockScale(5.0f, 0.5f, 3.0f);

bool DemoSceneDressShape(Object *object, uint32_t kind, SoundBank *crateSounds)
{
    if (kind == kDemoSceneBlock)
        object->GetTransform().SetScale(kDemoSceneBlockScale);
    if (kind == kDemoSceneBlock)
        return true;
    if (!object->CreateDYNController())
        return false;
    DYNController *body = object->GetDYNController();
    body->EnableDynamics(true);
    body->EnableCollisions(true);
    if (kind == kDemoSceneBall) {
        body->CreateSphereBody(kDemoSceneBallRadius);
        body->SetMass(1.0f);
        return true;
    }
    body->CreateBoxBody(Vector3(kDemoSceneCrateSide, kDemoSceneCrateSide, kDemoSceneCrateSide));
    body->SetMass(20.0f);
    body->SetFriction(0.8f);
    body->SetBounce(0.1f);
    body->SetLinearDamping(0.05f, 0.05f, 0.05f);
    body->SetAngularDamping(0.2f, 0.2f, 0.2f);
    if (crateSounds == nullptr || !object->CreateSoundController())
        return false;
    object->GetSoundController()->SetSoundBank(crateSounds);
    return true;
}

// Gives a temporary resource the name the files it is written into refer
// to it by (the name setter is the resources' own; this tool makes
// resources that are never listed under their temporary names again).
struct DemoSceneResourceNamer : Resource
{
    static void Name(Resource *resource, String const &name)
    {
        (resource->*(&DemoSceneResourceNamer::SetName))(name);
    }
};

// The crates' sound bank: sound 0 is "DemoLand", written by
// WriteDemoSounds. Saved as SoundBanks/DemoLanding.snb.
SoundBank *DemoSceneCrateSounds(std::filesystem::path const &content)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    auto *bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(Resource::kTypeSoundBank));
    auto *sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(Resource::kTypeSound));
    bool ok = bank != nullptr && sound != nullptr;
    if (ok) {
        DemoSceneResourceNamer::Name(sound, String("DemoLand"));
        DemoSceneResourceNamer::Name(bank, String("DemoLanding"));
        ok = bank->SetSound(0, sound);
    }
    std::filesystem::create_directories(content / "Resources" / "SoundBanks");
    std::string const path = (content / "Resources" / "SoundBanks" / "DemoLanding.snb").string();
    ok = ok && bank->Save(String(path.c_str()));
    if (sound != nullptr)
        sound->Release();
    if (!ok && bank != nullptr) {
        bank->Release();
        bank = nullptr;
    }
    return bank;
}

// The fire: orange sparks that leave a point slowly, rise and fade, drawn
// additively with a round spot written as Textures/DemoSpark.tga; saved as
// Particles/DemoFire.par and loaded back for the emitter.
GFXParticleSystem *DemoSceneFireSystem(std::filesystem::path const &content)
{
    int const n = 32;
    std::vector<unsigned char> rgb;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float const dx = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f;
            float const dy = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
            float const d = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            unsigned char const v = static_cast<unsigned char>(255.0f * d * d);
            rgb.insert(rgb.end(), {v, v, v});
        }
    std::filesystem::path const resources = content / "Resources";
    std::filesystem::create_directories(resources / "Textures");
    std::filesystem::create_directories(resources / "Particles");
    std::string const texturePath = (resources / "Textures" / "DemoSpark.tga").string();
    if (!ImageUtils::WriteTGA(texturePath.c_str(), uint32_t(n), uint32_t(n), 3, rgb.data(), false, false))
        return nullptr;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    auto *texture =
        static_cast<GFXTexture *>(factory->GetResource(Resource::kTypeTexture, String("DemoSpark")));
    auto *system =
        static_cast<GFXParticleSystem *>(factory->CreateTemporaryResource(Resource::kTypeParticleSystem));
    bool ok = texture != nullptr && system != nullptr;
    if (ok) {
        system->SetEmitterType(GFXParticleSystem::kEmitterPoint);
        system->SetParticleMaxCount(200);
        system->SetParticleInitialyAlive(0.2f);
        system->SetParticleGenerationRate(0.3f);
        system->SetParticleInitialSpeed(0.1f);
        system->SetParticleInitialSpeedRandom(0.5f);
        system->SetParticleLifeTime(0.1f);
        system->SetParticleLifeTimeRandom(0.4f);
        system->SetParticleGravity(-0.3f);
        system->SetParticleScaleRandom(0.5f);
        system->SetParticleSize0(1.2f);
        system->SetParticleSize1(1.0f);
        system->SetParticleSize2(0.5f);
        system->SetParticleSize3(0.2f);
        system->SetParticleColor0(GFXColor().SetR8G8B8A8(0xFFD040FFu));
        system->SetParticleColor1(GFXColor().SetR8G8B8A8(0xFF9020FFu));
        system->SetParticleColor2(GFXColor().SetR8G8B8A8(0xC04010FFu));
        system->SetParticleColor3(GFXColor().SetR8G8B8A8(0x20100000u));
        system->SetParticleTime1(0.3f);
        system->SetParticleTime2(0.7f);
        system->SetParticleTexture(texture);
        system->SetParticleUseAdditiveBlending(true);
        system->SetSystemUseObjectTransform(true);
        system->SetSystemUseAutoStart(true);
        system->SetSystemUseRandomInitialOrientation(true);
        std::string const path = (resources / "Particles" / "DemoFire.par").string();
        ok = system->Save(String(path.c_str()));
    }
    if (texture != nullptr)
        texture->Release();
    if (system != nullptr)
        system->Release();
    if (!ok)
        return nullptr;
    return static_cast<GFXParticleSystem *>(
        factory->GetResource(Resource::kTypeParticleSystem, String("DemoFire")));
}

// The first crate, kept as the object model "DemoCrate" (Models/), the
// crates that the game's scripts drop.
bool DemoSceneWriteCrateModel(Object const *crate, std::filesystem::path const &content)
{
    std::filesystem::create_directories(content / "Models");
    ObjectModel model(String("DemoCrate"), Object::kTypeShape);
    return model.UpdateDefaultObject(crate) && model.SaveToDisk(String());
}

bool DemoSceneKind(std::string const &word, uint32_t &kind)
{
    static std::map<std::string, uint32_t> const kinds = {
        {"camera", Object::kTypeCamera}, {"group", Object::kTypeGroup}, {"light", Object::kTypeLight},
        {"dummy", Object::kTypeDummy},   {"crate", kDemoSceneCrate},    {"block", kDemoSceneBlock},
        {"ball", kDemoSceneBall},        {"fire", kDemoSceneFire},      {"terrain", kDemoSceneTerrain}};
    auto found = kinds.find(word);
    if (found == kinds.end())
        return false;
    kind = found->second;
    return true;
}

// Places the objects of the description in the scene; false on a line it
// cannot use, which is named on the error output.
bool DemoSceneFill(Scene &scene, std::filesystem::path const &description,
                   std::filesystem::path const &content)
{
    DemoSceneLooks looks;
    SoundBank *crateSounds = nullptr;
    GFXParticleSystem *fire = nullptr;
    Object *firstCrate = nullptr;
    struct Held
    {
        SoundBank *&rSounds;
        GFXParticleSystem *&rFire;
        ~Held()
        {
            if (rSounds != nullptr)
                rSounds->Release();
            if (rFire != nullptr)
                rFire->Release();
        }
    } held{crateSounds, fire};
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
        bool const shape = kind == kDemoSceneCrate || kind == kDemoSceneBlock || kind == kDemoSceneBall;
        if (ok && kind == kDemoSceneTerrain) {
            if (scene.GetTerrain() != nullptr || !WriteDemoTerrain(scene, content)) {
                std::fprintf(stderr, "demopack: %s:%d: cannot make the terrain\n",
                             description.string().c_str(), number);
                return false;
            }
            continue;
        }
        if (ok && kind == kDemoSceneCrate && crateSounds == nullptr &&
            (crateSounds = DemoSceneCrateSounds(content)) == nullptr)
            return false;
        if (ok && kind == kDemoSceneFire && fire == nullptr &&
            (fire = DemoSceneFireSystem(content)) == nullptr) {
            std::fprintf(stderr, "demopack: cannot write the fire's particle system\n");
            return false;
        }
        GFXMesh *mesh = nullptr;
        GFXMaterial *material = nullptr;
        if (ok && shape && !looks.Get(content, kind, mesh, material)) {
            std::fprintf(stderr, "demopack: cannot write the %s resources into %s\n", kindWord.c_str(),
                         content.string().c_str());
            return false;
        }
        uint32_t const type = kind == kDemoSceneBlock  ? uint32_t(Object::kTypeShape | Object::kTypeCollider)
                              : shape                  ? uint32_t(Object::kTypeShape)
                              : kind == kDemoSceneFire ? uint32_t(Object::kTypeSfx)
                                                       : kind;
        if (ok)
            ok = (object = scene.CreateObject(Object::Type(type))) != nullptr;
        if (ok && shape) {
            ok = object->GetShapeAttributes()->CreateMeshInstance(mesh) &&
                 DemoSceneDressShape(object, kind, crateSounds);
            if (ok)
                object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        }
        if (ok && kind == kDemoSceneFire) {
            ok = object->GetSfxAttributes()->CreateParticleEmitter(fire) != nullptr;
        }
        // Crates and fires stand on the ground, at its height under them.
        if ((kind == kDemoSceneCrate || kind == kDemoSceneFire) && scene.GetTerrain() != nullptr)
            y += DemoGroundHeight(x, z) + (kind == kDemoSceneCrate ? 0.5f * kDemoSceneCrateSide : 0.0f);
        if (ok && kind == Object::kTypeLight) {
            ObjectLightAttributes *light = object->GetLightAttributes();
            light->SetType(ObjectLightAttributes::kLightTypeDirectional);
            light->SetDynamic(true);
            light->SetActive(true);
            light->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
            light->ProjectShadows(true);
            // Turned to shine down and away from the viewer, and to the
            // left, so that shadows fall on the block beside what casts them.
            object->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), 0.8f, Transform::kSpaceGlobal);
            object->GetTransform().Rotate(Vector3(0.0f, 1.0f, 0.0f), 0.6f, Transform::kSpaceGlobal);
        }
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
        if (kind == kDemoSceneCrate && firstCrate == nullptr) {
            firstCrate = object;
            if (!DemoSceneWriteCrateModel(object, content)) {
                std::fprintf(stderr, "demopack: cannot write the object model DemoCrate\n");
                return false;
            }
        }
        if (kind == Object::kTypeCamera && scene.GetActiveCamera() == nullptr)
            scene.SetActiveCamera(object);
    }
    return true;
}

} // namespace

bool WriteDemoScene(std::filesystem::path const &description, std::filesystem::path const &content,
                    std::string const &name)
{
    // The crate's resources are written into, and read from, the content
    // folder: it is the work path meanwhile.
    Kernel *kernel = Kernel::GetInstance();
    String const workPath = kernel->GetWorkPath();
    kernel->SetWorkPath(String((content.string() + "/").c_str()));
    Scene *scene = nullptr;
    if (Memory::New(scene, String(name.c_str())) == nullptr) {
        kernel->SetWorkPath(workPath);
        return false;
    }
    bool ok = DemoSceneFill(*scene, description, content);
    std::filesystem::create_directories(content / "Scenes");
    std::string const path = (content / "Scenes" / (name + ".scn")).string();
    ok = ok && scene->Save(String(path.c_str()));
    uint32_t const written = scene->GetObjectCount();
    scene->Release();
    if (!ok) {
        kernel->SetWorkPath(workPath);
        std::fprintf(stderr, "demopack: cannot write %s\n", path.c_str());
        return false;
    }
    // The player reads it as the game will, from the content folder.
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
