#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Sphere.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The shape kind of an object: visible geometry, a mesh instance and
// curves, with the world box and sphere of the last box computation.
// Until mesh instances can be read, the stored instance data is kept as it
// was read and written back unchanged, so a load and save loses nothing.
class ObjectShapeAttributes : public ObjectAttributes
{
public:
    static constexpr unsigned char kFlagHasMeshInstance = 0x02;
    static constexpr unsigned char kFlagHasCurves = 0x04;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;

    unsigned char GetFlags() const { return iFlags; }
    bool HasMeshInstance() const { return (iFlags & kFlagHasMeshInstance) != 0; }
    bool HasCurves() const { return (iFlags & kFlagHasCurves) != 0; }
    void DestroyMeshInstance();
    Box const &GetBoundingBox() const { return oBoundingBox; }
    Sphere const &GetBoundingSphere() const { return oBoundingSphere; }

protected:
    bool ComputeBoundingBox(Box &box) override;

private:
    unsigned char iFlags = 0;
    // The stored mesh instance record, as read.
    Array<unsigned char> aMeshInstanceData;
    Box oBoundingBox;
    Sphere oBoundingSphere{Vector3(0.0f, 0.0f, 0.0f), 0.0f};
};

} // namespace Tovarin::EngineCore
