#include "object/ObjectModel.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

namespace Tovarin::EngineCore {

namespace {

// Model files list their referenced resources from this version on.
constexpr unsigned char kFirstVersionWithReferences = 6;

} // namespace

bool ObjectModel::ReadReferencedResources(File &file, Array<ResourceRef> &references)
{
    uint32_t const position = file.GetOffset();
    file.Goto(0);
    String magic;
    file >> magic;
    if (magic != "NcP" && magic != "NcI" && magic != "NcX") {
        file.Goto(position);
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    uint32_t reserved32 = 0;
    unsigned char version = 0;
    unsigned char reserved8 = 0;
    unsigned short reserved16 = 0;
    file >> reserved32 >> version >> reserved8 >> reserved16;
    bool added = false;
    if (version >= kFirstVersionWithReferences && file.BeginReadSection()) {
        uint32_t count = 0;
        file >> count;
        for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
            unsigned char type = 0;
            String name;
            file >> type >> name;
            if (file.HasError())
                break;
            ResourceRef reference(type, name);
            if (!references.Contains(reference) &&
                references.Add(reference) != Array<ResourceRef>::kInvalidIndex)
                added = true;
        }
        file.EndReadSection();
    }
    file.Goto(position);
    return added;
}

} // namespace Tovarin::EngineCore
