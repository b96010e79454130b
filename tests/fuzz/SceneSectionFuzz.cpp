// The sections of a scene file on their own. Byte 0 picks the section (its
// value modulo 5: navigation, sound, lightmap, terrain, sectors), byte 1 is
// the scene file's version, the rest the section as the file frames it
// (its size, then its body). After the read, what the scene does with the
// section at the end of a load is done: the sectors are rebuilt and the
// terrain's nodes placed in them.
#include "ResourceFuzz.h"
#include "foundation/Memory.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/terrain/Terrain.h"

using namespace Tovarin::EngineCore;

namespace {

// The sound section's reader is the scene's own.
class SceneSectionFuzzScene : public Scene
{
public:
    using Scene::LoadSoundData;
    using Scene::Scene;
};

void SceneSectionFuzzRead(SceneSectionFuzzScene &scene, File &file, uint8_t section, unsigned char version)
{
    if (section == 1) {
        scene.LoadSoundData(file, version);
        return;
    }
    ObjectRecord::ReadSection framed(file);
    if (!framed.IsOpen() || framed.GetSize() == 0)
        return;
    switch (section) {
    case 0:
        scene.GetNavigationManager()->Load(file);
        break;
    case 2:
        scene.GetLightmapManager()->Load(file);
        break;
    case 3:
        if (scene.CreateTerrain())
            scene.GetTerrain()->Load(file);
        break;
    default:
        scene.GetSectorManager()->Load(file, version);
        break;
    }
    framed.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::Start();
    FuzzSupport::Input input(data, size);
    uint8_t const section = input.TakeByte() % 5;
    unsigned char const version = input.TakeByte();
    FuzzSupport::MemoryFiles::Serve(".fuzzsection", input.Data(), input.Size());
    File file;
    FUZZ_CHECK(file.OpenForLoad("fuzz/input.fuzzsection", true));
    SceneSectionFuzzScene *scene = nullptr;
    if (Memory::New(scene, String("FuzzScene")) == nullptr)
        return 0;
    SceneSectionFuzzRead(*scene, file, section, version);
    SceneSectorManager *sectors = scene->GetSectorManager();
    if (sectors->GetSectorCount() == 0)
        sectors->Sectorize();
    else
        sectors->FindSector(Vector3(0.5f, 0.5f, 0.5f));
    if (scene->GetTerrain() != nullptr)
        SceneGeometryAccess::Get().UpdateTerrainNodesSectors(*scene);
    scene->Release();
    return 0;
}
