#pragma once

#include "foundation/ProgressData.h"
#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

class GFXMesh;
class GFXMeshSubset;

// Fills mesh subsets with procedural shapes. Each operation writes a new
// vertex buffer into the subset (or into new subsets appended to a mesh),
// then derives normals and welds repeated vertices into an index buffer as
// the shape needs. All return false when a buffer or subset can't be made
// or a parameter makes no shape (with a warning). Only the height map
// reports progress. One instance exists; window thread only.
class GFXMeshGenerator : public ProgressData
{
public:
    static GFXMeshGenerator *GetInstance();

    // Fixed layouts (GFXMeshGenerator.cpp).
    bool GenerateBox(GFXMeshSubset *subset, Vector3 const &size, Vector3 const &center);
    bool GenerateBoxCorners(GFXMeshSubset *subset, Vector3 const &size, Vector3 const &center);
    // Six subsets, one face each, facing into the cube.
    bool GenerateVRCube(GFXMesh *mesh, Vector3 const &size);
    bool GenerateLine(GFXMeshSubset *subset, float unused);
    bool GenerateCross(GFXMeshSubset *subset, float unused);
    bool GenerateCameraGizmo(GFXMesh *mesh);
    // One subset per chunk of at most chunkSize x chunkSize cells; heights
    // holds width x height bytes, row after row.
    bool GenerateHeightMap(GFXMesh *mesh, Vector3 const &scale, unsigned width, unsigned height,
                           unsigned char const *heights, unsigned chunkSize);

    // Shapes from formulas (GFXMeshGeneratorShapes.cpp).
    bool GenerateCylinder(GFXMeshSubset *subset, float radius, float height, Vector3 const &axis,
                          Vector3 const &base, unsigned char segments, unsigned char stacks, bool bottomCap,
                          bool topCap);
    bool GenerateCone(GFXMeshSubset *subset, float radius, float height, Vector3 const &axis,
                      Vector3 const &base, unsigned char segments, unsigned char stacks, bool baseCap);
    bool GenerateSphere(GFXMeshSubset *subset, Vector3 const &center, float radius, unsigned char segments);
    // The half with z >= 0.
    bool GenerateDemiSphere(GFXMeshSubset *subset, Vector3 const &center, float radius,
                            unsigned char segments);
    bool GenerateTorus(GFXMeshSubset *subset, Vector3 const &center, float majorRadius, float minorRadius,
                       unsigned char segments, unsigned char rings);
    bool GenerateDisk(GFXMeshSubset *subset, float radius);
    // A black line strip.
    bool GenerateCircle(GFXMeshSubset *subset, float radius);
    bool GeneratePlane(GFXMeshSubset *subset, Vector3 const &center, Vector3 const &axisU,
                       Vector3 const &axisV, float width, float height, float cellSize);
    bool GenerateQuad(GFXMesh *mesh);
    // A 16 x 16 grid whose cells are widest in the middle.
    bool GeneratePerspectiveCorrectionPlane(GFXMesh *mesh);

private:
    GFXMeshGenerator() = default;
};

} // namespace Tovarin::EngineCore
