#include "object/attributes/ObjectShapeAttributes.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned char kShapeAttributesFirstFlagsVersion = 29;

} // namespace

void ObjectShapeAttributes::DestroyMeshInstance()
{
    aMeshInstanceData.RemoveAll(true, true);
    iFlags &= ~kFlagHasMeshInstance;
}

bool ObjectShapeAttributes::Load(File &file, unsigned char version)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    if (section.GetSize() == 0)
        return section.Close();
    unsigned char flags = kFlagHasMeshInstance;
    if (version >= kShapeAttributesFirstFlagsVersion)
        file >> flags;
    bool ok = true;
    DestroyMeshInstance();
    iFlags = flags;
    if ((iFlags & kFlagHasMeshInstance) != 0) {
        uint32_t const size = section.GetBytesLeft();
        for (uint32_t i = 0; i < size; ++i)
            aMeshInstanceData.Add(0);
        if (size != 0)
            file.ReadBuffer(&aMeshInstanceData[0], 1, size);
        if (size == 0 || file.HasError()) {
            DestroyMeshInstance();
            Log::Warning(LogCategory::kLoadSave, "Could not load mesh instance data");
            ok = false;
        }
    }
    return section.Close() && ok;
}

bool ObjectShapeAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    if (aMeshInstanceData.IsEmpty())
        iFlags &= ~kFlagHasMeshInstance;
    // Curves are not stored, and none are kept yet.
    iFlags &= ~kFlagHasCurves;
    file << iFlags;
    if ((iFlags & kFlagHasMeshInstance) != 0)
        file.WriteBuffer(&aMeshInstanceData[0], 1, aMeshInstanceData.GetCount());
    return file.EndWriteSection();
}

bool ObjectShapeAttributes::Copy(Object const *source)
{
    ObjectShapeAttributes const *other = source != nullptr ? source->GetShapeAttributes() : nullptr;
    if (other == nullptr || other == this || !other->HasMeshInstance())
        return true;
    DestroyMeshInstance();
    for (uint32_t i = 0; i < other->aMeshInstanceData.GetCount(); ++i)
        aMeshInstanceData.Add(other->aMeshInstanceData[i]);
    iFlags |= kFlagHasMeshInstance;
    return true;
}

bool ObjectShapeAttributes::ComputeBoundingBox(Box &box)
{
    // Without a mesh or curves to measure, the shape occupies nothing.
    box.Reset();
    oBoundingBox = box;
    oBoundingSphere = Sphere(box.GetCenter(), 0.0f);
    return false;
}

} // namespace Tovarin::EngineCore
