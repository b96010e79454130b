#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Ray3.h"
#include "foundation/Sphere.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A static index over a soup of world-space triangles answering segment and
// sphere queries. Every inner node cuts its box in two along one axis, and
// a triangle lives in the deepest node whose box holds its three corners.
// The visible-set computation builds one over the static occluders and
// tests lines of sight against it.
class Octree
{
public:
    enum SplitAxis : uint8_t
    {
        kSplitAxisNone = 0,
        kSplitAxisX = 1,
        kSplitAxisY = 2,
        kSplitAxisZ = 3
    };

    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // A node keeps this many triangles or fewer without being split.
    static constexpr uint32_t kMaxTrianglesPerLeaf = 16;

    struct Triangle
    {
        Vector3 aPoints[3];
        Vector3 vNormal;
    };

    struct Node
    {
        float fSplitValue = 0.0f;
        uint8_t iSplitAxis = kSplitAxisNone;
        uint32_t iUpperChild = kNone;
        uint32_t iLowerChild = kNone;
        uint32_t iParent = kNone;
        Array<uint32_t> aTriangles;
        Box oBox;
    };

    // Replaces the contents by a tree over the triangles (points[3k],
    // points[3k+1], points[3k+2]). A count that is 0 or not a multiple of 3
    // leaves the octree empty.
    void Build(Array<Vector3> const &points, uint32_t maxDepth);
    void Clear();

    // Segment queries: no box test per node, but the part of the segment
    // that lies on a child's side of each split (with a small margin) is all
    // that is carried down to it; with cull set, triangles whose normal runs
    // along the segment are ignored. Distances are squared.
    bool FindAllIntersections(Ray3 const &segment, bool cullBackFaces, Array<uint32_t> &hits) const;
    // Triangles nearer to the centre than the radius; with frontFacingOnly,
    // only those the centre lies in front of.
    bool FindAllIntersections(Sphere const &sphere, bool frontFacingOnly, Array<uint32_t> &hits) const;
    bool FindNearestIntersection(Ray3 const &segment, bool cullBackFaces, float &distance) const;
    bool FindNearestIntersection(Ray3 const &segment, bool cullBackFaces, float &distance,
                                 Vector3 &normal) const;
    bool CheckIntersection(Ray3 const &segment, bool cullBackFaces) const;
    // From a given node, without the root box test.
    bool CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, bool cullBackFaces) const;

    uint32_t GetNodeCount() const { return aNodes.GetCount(); }
    Node const &GetNodeAt(uint32_t i) const { return aNodes[i]; }
    uint32_t GetTriangleCount() const { return aTriangles.GetCount(); }
    uint32_t GetDepth() const { return iDepth; }
    Vector3 const &GetTrianglePointAt(uint32_t triangle, unsigned char corner) const
    {
        return aTriangles[triangle].aPoints[corner];
    }
    Vector3 const &GetTriangleNormalAt(uint32_t triangle) const { return aTriangles[triangle].vNormal; }
    uint32_t GetMinTriangleCountPerNode() const;
    uint32_t GetMaxTriangleCountPerNode() const;

private:
    void BuildRecursive(uint32_t node, uint32_t depthLeft, Array<uint32_t> const &triangles);
    SplitAxis FindBestSplitAxis(uint32_t node) const;
    static Box ComputeRootNodeBoundingBox(Array<Vector3> const &points);
    float FindSplitValue(uint8_t axis, Array<uint32_t> const &triangles) const;
    bool IsTriangleInside(uint32_t triangle, Box const &box) const;
    uint32_t AppendChild(uint32_t parent, Box const &box);
    // The part of a segment a node is given: the parameters, from 0 at the
    // origin to 1 at the end point, of the piece within its ancestors' sides.
    struct SegmentPart
    {
        float fStart = 0.0f;
        float fEnd = 1.0f;
    };
    bool FindAllIntersectionsRecursive(uint32_t node, Ray3 const &segment, SegmentPart part, bool cullBackFaces,
                                       Array<uint32_t> &hits) const;
    bool FindAllIntersectionsRecursive(uint32_t node, Sphere const &sphere, bool frontFacingOnly,
                                       Array<uint32_t> &hits) const;
    bool FindNearestIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                          bool cullBackFaces, float &distance, uint32_t &triangle) const;
    bool CheckIntersectionRecursive(uint32_t node, Ray3 const &segment, SegmentPart part,
                                    bool cullBackFaces) const;
    // A node's own triangles a segment can reach, in list order; visit
    // returns true to stop.
    template <typename Visit>
    void VisitOwnTriangles(uint32_t node, Ray3 const &segment, Visit &&visit) const;
    // The children the part of a segment visits, upper first (kNone where
    // none), and the part each of them is given.
    void GetSegmentChildren(Node const &node, Ray3 const &segment, SegmentPart part, uint32_t (&children)[2],
                            SegmentPart (&parts)[2]) const;

    // A node keeping more triangles of its own than a leaf would (those that
    // cross its split, which no child can take) has a grid over its two
    // widest axes within their bounds. Each cell lists, in ascending order,
    // the places in the node's list of the triangles whose bounds reach it,
    // so that a segment tests only the triangles of the cells its piece
    // crosses: without it, every segment crossing a node tests all of them.
    struct OwnGrid
    {
        Box oBounds;
        // The largest magnitude of the bounds' coordinates.
        float fLargest = 0.0f;
        float fOriginU = 0.0f;
        float fOriginV = 0.0f;
        float fScaleU = 0.0f;
        float fScaleV = 0.0f;
        uint8_t iAxisU = 0;
        uint8_t iAxisV = 1;
        uint32_t iCellsU = 1;
        uint32_t iCellsV = 1;
        // Cell c lists aGridEntries[aGridStarts[iFirstStart + c]] up to
        // aGridEntries[aGridStarts[iFirstStart + c + 1]].
        uint32_t iFirstStart = 0;
    };
    void BuildOwnGrids();
    void BuildOwnGrid(uint32_t node);

    Array<Node> aNodes;
    Array<Triangle> aTriangles;
    // Per node, its grid in aGrids or kNone.
    Array<uint32_t> aGridOfNode;
    Array<OwnGrid> aGrids;
    Array<uint32_t> aGridStarts;
    Array<uint32_t> aGridEntries;
    uint32_t iDepth = 0;
    uint32_t iDepthTracker = 0;
};

} // namespace Tovarin::EngineCore
