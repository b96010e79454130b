#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Vector3.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The occluder kind of an object: triangles in the owner's local space that
// hide what lies behind them, with their local box.
class ObjectOccluderAttributes : public ObjectAttributes
{
public:
    struct Triangle
    {
        Vector3 aPoints[3];
    };

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;

    // The local box follows at the next load or copy.
    void AddTriangle(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2);
    uint32_t GetTriangleCount() const { return aTriangles.GetCount(); }
    Vector3 const &GetTrianglePoint0(uint32_t i) const { return aTriangles[i].aPoints[0]; }
    Vector3 const &GetTrianglePoint1(uint32_t i) const { return aTriangles[i].aPoints[1]; }
    Vector3 const &GetTrianglePoint2(uint32_t i) const { return aTriangles[i].aPoints[2]; }
    Box const &GetLocalBoundingBox() const { return oLocalBox; }

protected:
    bool ComputeBoundingBox(Box &box) override;

private:
    void ComputeLocalBoundingBox();

    Array<Triangle> aTriangles;
    Box oLocalBox;
};

} // namespace Tovarin::EngineCore
