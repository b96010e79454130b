/*
 * Helpers shared by the kinds of object attributes: they pass over or write an empty file section,
 * carry a local box into global space and join the boxes of several attributes into one.
 */
#include "object/attributes/ObjectAttributes.h"

#include "files/File.h"
#include "object/Object.h"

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

void ObjectAttributes::LocalBoxToGlobal(Object const &owner, Box const &local, Box &global)
{
    Vector3 const &lo = local.GetMin();
    Vector3 const &hi = local.GetMax();
    // The bits of the index pick the corner: bit 0 chooses x, bit 1 y, bit 2 z, so corner 5 is
    // (hi.x, lo.y, hi.z).
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 p((corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                  (corner & 4) != 0 ? hi.z : lo.z);
        owner.GetTransform().LocalToGlobal(p, true, true, true, true);
        // The first corner replaces whatever the caller's box held, so old contents cannot widen
        // the result.
        if (corner == 0)
            global.Set(p, p);
        else
            global.AddPoint(p);
    }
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
