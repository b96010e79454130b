#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Sphere.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXCurve;
class GFXMesh;
class GFXMeshInstance;

// The shape kind of an object: visible geometry, a mesh instance it owns
// alone (the mesh itself is shared by reference), with the world box and
// sphere of the last box computation.
class ObjectShapeAttributes : public ObjectAttributes
{
public:
    static constexpr unsigned char kFlagHasMeshInstance = 0x02;
    static constexpr unsigned char kFlagHasCurves = 0x04;

    ObjectShapeAttributes() = default;
    ~ObjectShapeAttributes() override;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &refs, bool onlyModified,
                                   bool skipModels) const override;

    unsigned char GetFlags() const { return iFlags; }
    bool HasMeshInstance() const { return (iFlags & kFlagHasMeshInstance) != 0; }
    bool HasCurves() const { return (iFlags & kFlagHasCurves) != 0; }
    // Replaces the instance by a new one of `mesh` (which may be null);
    // false, with no instance left, when it cannot be allocated.
    bool CreateMeshInstance(GFXMesh *mesh);
    void DestroyMeshInstance();
    GFXMeshInstance *GetMeshInstance() const { return pMeshInstance; }
    GFXMesh *GetMesh() const;
    Box const &GetBoundingBox() const { return oBoundingBox; }
    Sphere const &GetBoundingSphere() const { return oBoundingSphere; }

    // Curves drawn with the shape, in the object's space; owned by the
    // attributes, copied with them, not saved.
    uint32_t GetCurveCount() const { return aCurves.GetCount(); }
    GFXCurve *GetCurveAt(uint32_t i) const { return i < aCurves.GetCount() ? aCurves[i] : nullptr; }
    // A new empty curve at the end; its index, or 0xFFFFFFFF when it cannot
    // be made.
    uint32_t AddCurve();
    // An index out of range removes nothing.
    void RemoveCurveAt(uint32_t i);
    void RemoveAllCurves();

protected:
    bool ComputeBoundingBox(Box &box) override;
    void OnObjectReinit() override;

private:
    void ResetMeshInstance();
    bool CopyMeshInstance(GFXMeshInstance const *source);

    unsigned char iFlags = 0;
    GFXMeshInstance *pMeshInstance = nullptr;
    Array<GFXCurve *> aCurves;
    Box oBoundingBox;
    Sphere oBoundingSphere{Vector3(0.0f, 0.0f, 0.0f), 0.0f};
};

} // namespace Tovarin::EngineCore
