// Object models and object records. Byte 0 picks what the rest is: odd, a
// whole model file loaded through the model factory; even, one object
// record read as a scene file reads its objects and added to a scene.
#include "ResourceFuzz.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"

using namespace Tovarin::EngineCore;

namespace {

void ObjectModelFuzzRecord(FuzzSupport::Input const &input)
{
    FuzzSupport::MemoryFiles::Serve(".fuzzrecord", input.Data(), input.Size());
    File file;
    FUZZ_CHECK(file.OpenForLoad("fuzz/input.fuzzrecord", true));
    Object *object = Object::CreateFromRecord(file);
    if (object == nullptr)
        return;
    Scene *scene = nullptr;
    if (Memory::New(scene, String("FuzzScene")) != nullptr) {
        if (scene->AddObject(object, false))
            scene->UpdateAllObjects();
        scene->Release();
    }
    object->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::Start();
    FuzzSupport::Input input(data, size);
    if ((input.TakeByte() & 1) == 0) {
        ObjectModelFuzzRecord(input);
        return 0;
    }
    FuzzSupport::MemoryFiles::Serve("FuzzModel.mdo", input.Data(), input.Size());
    ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory();
    if (ObjectModel *model = models->GetObjectModel(String("FuzzModel"), String()))
        model->Release();
    return 0;
}
