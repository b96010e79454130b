/*
 * Declares the navigation mesh of a scene and defines its small accessors inline. Nodes sit in one
 * array and refer to their neighbours by index into it, with kNone for an empty slot, so a walk
 * over the mesh goes from index to index or through GetNodeConnectedNode. Border, in-use and
 * disabled states share one flag word per node, changed through SetNodeFlag. The per-node search
 * fields, the open list and the two markers belong to the mesh itself, so path searches on one
 * manager share that state.
 */
#pragma once

#include "foundation/Array.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Box;
class File;
class Scene;
class String;

// A scene's navigation mesh: walkable points (nodes) on a grid of fixed
// spacing on the horizontal plane, each linked to up to eight neighbours,
// possibly on several floors. Nodes arrive only from the scene file.
class SceneNavigationManager
{
public:
    // Stands for no node and no cluster. It is the largest uint32_t, so it must be tested for
    // before it is used as an index.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint16_t kFlagBorder = 0x0001;
    static constexpr uint16_t kFlagInUse = 0x0100;
    static constexpr uint16_t kFlagDisabled = 0x0200;
    static constexpr unsigned char kFileVersion = 6;

    // Directions of the neighbour slots.
    enum Direction : uint32_t
    {
        // The values index Node::aNeighbours directly, so their order decides which slot a
        // direction reads.
        kN = 0,
        kS,
        kE,
        kW,
        kNE,
        kSE,
        kNW,
        kSW,
        // Must stay last: it gives the size of the neighbour array and the bound checked by
        // GetNodeConnectedNodeIndex.
        kDirectionCount
    };

    // A fresh node has no flags, no cluster and no neighbours, and its search marker 0 equals
    // neither of the manager's initial markers, 2 and 3.
    struct Node
    {
        uint16_t iFlags = 0;
        unsigned char iSelected = 0;
        unsigned char iSearchMarker = 0;
        uint32_t iCluster = kNone;
        float fF = 0.0f;
        float fG = 0.0f;
        float fH = 0.0f;
        Node *pParent = nullptr;
        Vector3 vPosition{0.0f, 0.0f, 0.0f};
        // The initialiser names all eight slots. If a direction were added without another kNone
        // here, the new slot would start at 0, which is the index of a real node.
        uint32_t aNeighbours[kDirectionCount] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    };

    struct NodeLookupInfo
    {
        float fX = 0.0f;
        uint32_t iFirstNode = 0;
        uint32_t iNodeCount = 0;
    };

    struct NodeClusterInfo
    {
        Array<uint32_t> aNodes;
    };

    // Stores the plain pointer and takes no reference here, so the scene has to outlive its use by
    // the manager.
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }

    // Accessors by node index; callers pass valid indices.
    uint32_t GetNodeCount() const { return aNodes.GetCount(); }
    // The reference points into the node array and holds until that array is changed.
    Vector3 const &GetNodePositionAt(uint32_t i) const { return aNodes[i].vPosition; }
    uint16_t GetNodeFlagsAt(uint32_t i) const { return aNodes[i].iFlags; }
    uint32_t GetNodeClusterAt(uint32_t i) const { return aNodes[i].iCluster; }
    uint32_t GetNodeNConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kN]; }
    uint32_t GetNodeSConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kS]; }
    uint32_t GetNodeEConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kE]; }
    uint32_t GetNodeWConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kW]; }
    uint32_t GetNodeNEConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kNE]; }
    uint32_t GetNodeSEConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kSE]; }
    uint32_t GetNodeNWConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kNW]; }
    uint32_t GetNodeSWConnectedNodeAt(uint32_t i) const { return aNodes[i].aNeighbours[kSW]; }
    bool IsNodeOnBorderAt(uint32_t i) const { return (aNodes[i].iFlags & kFlagBorder) != 0; }
    bool IsNodeInUseAt(uint32_t i) const { return (aNodes[i].iFlags & kFlagInUse) != 0; }
    void SetNodeInUseAt(uint32_t i, bool inUse) { SetNodeFlag(i, kFlagInUse, inUse); }
    bool IsNodeDisabledAt(uint32_t i) const { return (aNodes[i].iFlags & kFlagDisabled) != 0; }
    void SetNodeDisabledAt(uint32_t i, bool disabled) { SetNodeFlag(i, kFlagDisabled, disabled); }
    bool IsNodeSelectedAt(uint32_t i) const { return (aNodes[i].iSelected & 1) != 0; }
    void SetNodeSelectedAt(uint32_t i, bool selected)
    {
        // Selection is bit 0 alone and the other bits are kept: 3 becomes 2 when deselected, and 2
        // becomes 3 when selected. The casts are needed because the bit operators work on int.
        aNodes[i].iSelected = selected ? uint8_t(aNodes[i].iSelected | 1) : uint8_t(aNodes[i].iSelected & ~1);
    }

    uint32_t GetNodeConnectedNodeIndex(Node const *node, uint32_t direction) const
    {
        // A direction of 8 or more yields kNone instead of reading past the slots. The node itself
        // must not be null.
        return direction < kDirectionCount ? node->aNeighbours[direction] : kNone;
    }
    Node *GetNodeConnectedNode(Node const *node, uint32_t direction)
    {
        uint32_t const i = GetNodeConnectedNodeIndex(node, direction);
        // The kNone test has to come before the indexing. The pointer returned leads into aNodes
        // and is lost when the array reallocates or is emptied.
        return i == kNone ? nullptr : &aNodes[i];
    }

    // Tagged nodes are not kept.
    uint32_t GetTaggedNodeCount() const { return 0; }
    uint32_t GetTaggedNode(String const &) const { return kNone; }
    uint32_t GetTaggedNodeAt(uint32_t) const { return kNone; }

    float GetPrecision() const { return fPrecision; }
    // Another spacing empties the mesh.
    void SetPrecision(float precision);
    // Empties the mesh and renews the search markers.
    void Clear();

    uint32_t FindNearestNode(Vector3 const &p) const;
    uint32_t FindNearestNodeInCluster(Vector3 const &p, uint32_t cluster) const;
    uint32_t FindNearestNodeUsingLookupTable(Vector3 const &p) const;
    uint32_t FindNearestNodeUsingBruteForce(Vector3 const &p) const;
    uint32_t FindRandomNode() const;
    uint32_t FindRandomNodeInCluster(uint32_t cluster) const;
    bool FindNearestPoint(Vector3 const &p, Vector3 &out) const;
    void EnableNodesInBox(Box const &box, bool enable);
    Vector3 GetNodeNormalVector(uint32_t i) const;

    // A* search from node `from` to node `to`; appends the path to `path`
    // goal first, start last. False when the goal cannot be reached.
    bool FindPath(uint32_t from, uint32_t to, Array<uint32_t> &path);

    // The navigation section of the scene file (inside its section framing).
    bool Load(File &file);
    bool Save(File &file) const;
    // Takes the other manager's mesh and precision.
    bool Copy(SceneNavigationManager const &other);
    uint32_t ComputeSystemMemoryUsed() const;

    uint32_t GetClusterCount() const { return aClusters.GetCount(); }
    // The cluster must be below GetClusterCount(); kNone, which a node without a cluster reports,
    // is not a valid argument.
    Array<uint32_t> const &GetClusterNodes(uint32_t cluster) const { return aClusters[cluster].aNodes; }
    uint32_t GetLookupEntryCount() const { return aLookup.GetCount(); }
    NodeLookupInfo const &GetLookupEntryAt(uint32_t i) const { return aLookup[i]; }
    unsigned char GetOpenMarker() const { return iOpenMarker; }
    unsigned char GetClosedMarker() const { return iClosedMarker; }

private:
    void SetNodeFlag(uint32_t i, uint16_t flag, bool set)
    {
        // Changes the given bit and leaves the others: clearing kFlagInUse in 0x0101 gives 0x0001,
        // so the border flag survives.
        aNodes[i].iFlags = set ? uint16_t(aNodes[i].iFlags | flag) : uint16_t(aNodes[i].iFlags & ~flag);
    }
    bool Remesh();
    void CleanNodes();
    bool BuildConnectedNodes();
    void BuildBorderFlags();
    bool BuildLookupTable();
    bool BuildClusterTable();
    void BuildClusterTableRecursive(Node *node, Array<uint32_t> &list);
    bool CheckIntegrity(bool fix);
    bool CheckTables() const;
    bool NodeSortFunc(Node const &a, Node const &b) const;
    // Builds nothing and reports success.
    bool BuildLODs() { return true; }

    void HeapSiftDown(uint32_t e);
    void HeapSiftUp(uint32_t j, bool tiesUp);

    Scene *pScene = nullptr;
    Array<Node> aNodes;
    Array<NodeLookupInfo> aLookup;
    Array<NodeClusterInfo> aClusters;
    float fPrecision = 1.0f;
    Array<Node *> aOpenList;
    // The two markers have to differ, or an open node could not be told from a closed one.
    unsigned char iOpenMarker = 2;
    unsigned char iClosedMarker = 3;
};

} // namespace Tovarin::EngineCore
