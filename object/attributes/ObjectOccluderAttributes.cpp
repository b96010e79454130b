/*
 * Stores an occluder's triangles with a local box around them, and turns that box into a global
 * one on request. Load reads the triangles and then computes the box, while Copy takes both from
 * the source. AddTriangle only appends, so the box does not yet take in the new triangle.
 */
#include "object/attributes/ObjectOccluderAttributes.h"

#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

// Three points of three floats make 36 bytes; Load checks the stored count against the section
// with it, so 10 triangles need 360 bytes.
constexpr uint32_t kOccluderAttributesTriangleBytes = 9 * sizeof(float);

} // namespace

void ObjectOccluderAttributes::AddTriangle(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2)
{
    Triangle triangle;
    triangle.aPoints[0] = p0;
    triangle.aPoints[1] = p1;
    triangle.aPoints[2] = p2;
    aTriangles.Add(triangle);
}

void ObjectOccluderAttributes::ComputeLocalBoundingBox()
{
    oLocalBox.Reset();
    for (uint32_t i = 0; i < aTriangles.GetCount(); ++i) {
        for (int p = 0; p < 3; ++p) {
            // The first point sets both corners, so the reset box adds nothing of its own: (1, 2,
            // 3) and then (4, 0, 3) give (1, 0, 3) to (4, 2, 3).
            if (i == 0 && p == 0)
                oLocalBox.Set(aTriangles[i].aPoints[p], aTriangles[i].aPoints[p]);
            else
                oLocalBox.AddPoint(aTriangles[i].aPoints[p]);
        }
    }
}

bool ObjectOccluderAttributes::Load(File &file, unsigned char)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    uint32_t count = 0;
    file >> count;
    // A count that is turned down becomes 0, so nothing is reserved or read for it.
    if (!ObjectRecord::CountFits(file, section, count, kOccluderAttributesTriangleBytes,
                                 "occluder triangles"))
        count = 0;
    // The count fits the section's bytes: room for every triangle at once.
    aTriangles.Reserve(count);
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        Triangle triangle;
        file >> triangle.aPoints[0] >> triangle.aPoints[1] >> triangle.aPoints[2];
        // A triangle cut short by a read error is not kept, and the loop ends there.
        if (!file.HasError())
            aTriangles.Add(triangle);
    }
    ComputeLocalBoundingBox();
    return section.Close();
}

bool ObjectOccluderAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    file << aTriangles.GetCount();
    for (uint32_t i = 0; i < aTriangles.GetCount(); ++i)
        file << aTriangles[i].aPoints[0] << aTriangles[i].aPoints[1] << aTriangles[i].aPoints[2];
    return file.EndWriteSection();
}

bool ObjectOccluderAttributes::Copy(Object const *source)
{
    ObjectOccluderAttributes const *other = source != nullptr ? source->GetOccluderAttributes() : nullptr;
    // Without this test a copy onto itself would empty the list before reading from it.
    if (other == this)
        return true;
    aTriangles.RemoveAll(true, true);
    if (other != nullptr) {
        for (uint32_t i = 0; i < other->aTriangles.GetCount(); ++i)
            aTriangles.Add(other->aTriangles[i]);
        oLocalBox = other->oLocalBox;
    }
    return true;
}

bool ObjectOccluderAttributes::ComputeBoundingBox(Box &box)
{
    Object const *owner = GetObjectA();
    // The conversion needs the owner's transform, and a zero box stands for no volume; either case
    // gives false.
    if (oLocalBox.IsZero() || owner == nullptr) {
        box.Reset();
        return false;
    }
    LocalBoxToGlobal(*owner, oLocalBox, box);
    return true;
}

} // namespace Tovarin::EngineCore
