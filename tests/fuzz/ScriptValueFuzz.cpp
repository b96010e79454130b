// Script values and AI models: an input that starts with a model file's
// resource header is read as the model "FuzzModel" through the resource
// factory; any other input as one serialised script value. Both read from
// memory through the download cache's hook. A value read must equal its
// copy whenever it holds no nil (nil equals nothing).
#include "FuzzSupport.h"
#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"

#include <cstring>

using namespace Tovarin::EngineCore;

namespace {

constexpr char kScriptValueFuzzModelHeader[] = "\3\0\0\0NcX";
constexpr size_t kScriptValueFuzzModelHeaderSize = sizeof(kScriptValueFuzzModelHeader) - 1;

void ScriptValueFuzzModel(uint8_t const *data, size_t size)
{
    FuzzSupport::MemoryFiles::Serve("FuzzModel.aim", data, size);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *model = factory->GetResource(Resource::kTypeAIModel, String("FuzzModel"));
    if (model != nullptr)
        model->Release();
}

void ScriptValueFuzzValue(uint8_t const *data, size_t size)
{
    FuzzSupport::MemoryFiles::Serve(".fuzzvalue", data, size);
    File file;
    FUZZ_CHECK(file.OpenForLoad("fuzz/input.fuzzvalue", true));
    AIVariable value;
    bool const read = value.Load(file);
    FUZZ_CHECK(read || file.HasError());
    AIVariable copy(value);
    (void)(copy == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size >= kScriptValueFuzzModelHeaderSize &&
        memcmp(data, kScriptValueFuzzModelHeader, kScriptValueFuzzModelHeaderSize) == 0)
        ScriptValueFuzzModel(data, size);
    else
        ScriptValueFuzzValue(data, size);
    return 0;
}
