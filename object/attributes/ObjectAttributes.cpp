#include "object/attributes/ObjectAttributes.h"

#include "files/File.h"

namespace Tovarin::EngineCore {

bool ObjectAttributes::SkipRecord(File &file)
{
    if (!file.BeginReadSection())
        return false;
    file.EndReadSection();
    return true;
}

bool ObjectAttributes::SaveEmptyRecord(File &file)
{
    file.BeginWriteSection();
    file.EndWriteSection();
    return true;
}

bool ObjectAttributes::MergeBoundingBoxes(ObjectAttributes *const *attributes, uint32_t count, Box &box)
{
    bool obtained = false;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectAttributes *attribute = attributes[i];
        if (attribute == nullptr)
            continue;
        if (!obtained) {
            obtained = attribute->ComputeBoundingBox(box);
            continue;
        }
        Box scratch;
        attribute->ComputeBoundingBox(scratch);
        if (!scratch.IsZero())
            box.Extend(scratch);
    }
    return obtained;
}

} // namespace Tovarin::EngineCore
