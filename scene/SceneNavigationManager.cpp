/*
 * Builds, stores and searches a navigation mesh made of nodes on a grid whose spacing is
 * fPrecision. Remesh sorts the nodes by column and derives everything else from that order: the
 * neighbour links, border flags, lookup table and clusters. Queries find a node through the lookup
 * table or by scanning, and FindPath runs an A* search over the neighbour links. Nodes refer to
 * each other by index, so adding, removing or reordering them makes the links and tables stale
 * until they are rebuilt. Search state sits in the nodes themselves, so two searches cannot share
 * one manager at the same time.
 */
#include "scene/SceneNavigationManager.h"

#include "files/File.h"
#include "foundation/Box.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Timer.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Stored sizes of one node record and one lookup record by section version.
uint32_t NavigationNodeRecordSize(unsigned char version)
{
    // Flags, position and four neighbour indices take 30 bytes. Above version 3 four more
    // neighbours make it 46, and above version 5 the cluster index makes it 50. Load multiplies
    // this by the node count to check the section's size, so it must match the fields read there.
    return 2 + 12 + 16 + (version > 3 ? 16 : 0) + (version > 5 ? 4 : 0);
}
constexpr uint32_t kNavigationLookupRecordSize = 12;

// Bytes left in the file after its cursor.
uint32_t NavigationBytesLeft(File const &file)
{
    return file.GetDataSize() > file.GetOffset() ? file.GetDataSize() - file.GetOffset() : 0;
}

// Runs one remesh step between its two log lines.
template <class Work> void NavigationTimedStep(char const *before, char const *after, Work work)
{
    Log::Message(LogCategory::kDebug, before);
    Timer timer;
    timer.Reset();
    work();
    timer.Update();
    Log::MessageF(LogCategory::kDebug, after, int(timer.GetElapsed()));
}

} // namespace

// The tolerances of sorting, linking and lookup all come from the spacing, so a mesh built with
// another value no longer fits and is thrown away. A change below 1e-6 counts as none and keeps
// the mesh.
void SceneNavigationManager::SetPrecision(float precision)
{
    if (std::fabs(fPrecision - precision) < 1e-6f)
        return;
    fPrecision = precision;
    Clear();
}

void SceneNavigationManager::Clear()
{
    aNodes.RemoveAll();
    aLookup.RemoveAll();
    aClusters.RemoveAll();
    // The open list holds pointers into the node array, so it must not outlive the nodes.
    aOpenList.RemoveAll();
    iOpenMarker = 2;
    iClosedMarker = 3;
}

// Orders by X, then Z, then height with the highest first. Differences up to a quarter of the
// spacing count as equal: with a spacing of 1, X values of 3.0 and 3.1 share a column. CleanNodes,
// BuildConnectedNodes and BuildLookupTable all depend on this order.
bool SceneNavigationManager::NodeSortFunc(Node const &a, Node const &b) const
{
    float const eps = fPrecision * 0.25f;
    if (a.vPosition.x < b.vPosition.x - eps)
        return true;
    if (a.vPosition.x > b.vPosition.x + eps)
        return false;
    if (a.vPosition.z < b.vPosition.z - eps)
        return true;
    if (a.vPosition.z > b.vPosition.z + eps)
        return false;
    return a.vPosition.y > b.vPosition.y + eps;
}

// ---------------------------------------------------------------------------
// Building the tables

bool SceneNavigationManager::Remesh()
{
    // The order of the steps matters. Cleaning and linking need sorted nodes, and cleaning removes
    // nodes, which shifts the indices, so it must finish before links are stored. Border flags and
    // clusters are then read from the links.
    NavigationTimedStep("Navigation mesh : sorting nodes...", "Navigation mesh : sorted nodes in %ds", [&] {
        // A merge sort: the tolerant ordering is not transitive, which a
        // partitioning sort may not survive.
        std::stable_sort(aNodes.GetData(), aNodes.GetData() + aNodes.GetCount(),
                         [this](Node const &a, Node const &b) { return NodeSortFunc(a, b); });
    });
    NavigationTimedStep("Navigation mesh : cleaning nodes...", "Navigation mesh : cleaned nodes in %ds",
                        [&] { CleanNodes(); });
    NavigationTimedStep("Navigation mesh : connecting nodes...", "Navigation mesh : connected nodes in %ds",
                        [&] { BuildConnectedNodes(); });
    NavigationTimedStep("Navigation mesh : finding border nodes...",
                        "Navigation mesh : found border nodes in %ds", [&] { BuildBorderFlags(); });
    NavigationTimedStep("Navigation mesh : building lookup table...",
                        "Navigation mesh : built lookup table in %ds", [&] { BuildLookupTable(); });
    NavigationTimedStep("Navigation mesh : building clusters table...",
                        "Navigation mesh : built clusters table in %ds", [&] { BuildClusterTable(); });
    NavigationTimedStep("Navigation mesh : checking integrity...",
                        "Navigation mesh : checked integrity in %ds", [&] { CheckIntegrity(true); });
    Log::MessageF(LogCategory::kDebug, "Navigation mesh updated : %d nodes (%dKo+%dKo)",
                  int(aNodes.GetCount()), int(aNodes.GetCount() * sizeof(Node) / 1024),
                  int(aLookup.GetCount() * sizeof(NodeLookupInfo) / 1024));
    return true;
}

void SceneNavigationManager::CleanNodes()
{
    float const eps = fPrecision * 0.25f;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        Node &n = aNodes[i];
        // Wipes all flags, including the disabled and in-use ones, along with the old links, which
        // named nodes by their indices before sorting.
        n.iFlags = 0;
        n.iCluster = kNone;
        for (uint32_t &slot : n.aNeighbours)
            slot = kNone;
        uint32_t j = i + 1;
        while (j < aNodes.GetCount() && std::fabs(aNodes[j].vPosition.x - aNodes[i].vPosition.x) < eps &&
               std::fabs(aNodes[j].vPosition.z - aNodes[i].vPosition.z) < eps) {
            // The nodes after i in the same spot are lower, so the highest is kept and those less
            // than 1.6 spacings below it are removed. With a spacing of 1 and heights 5, 4 and 3,
            // the node at 4 goes because 5.6 > 5, and the one at 3 stays because 4.6 is not.
            if (aNodes[j].vPosition.y + 1.6f * fPrecision > aNodes[i].vPosition.y)
                aNodes.RemoveAt(j, 1);
            else
                ++j;
        }
    }
}

// Fills each node's eight slots by scanning outwards from it in both directions of the sorted
// array. It expects the slots to be empty, as CleanNodes leaves them, because a slot with no match
// is not written.
bool SceneNavigationManager::BuildConnectedNodes()
{
    float const p = fPrecision;
    float const eps = p * 0.25f;
    auto near = [eps](float a, float b) { return std::fabs(a - b) < eps; };
    uint32_t const count = aNodes.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Node &n = aNodes[i];
        n.iFlags = uint16_t(n.iFlags & ~kFlagBorder);
        uint32_t found = 0;
        // Returns false when the candidate's X fits none of the three columns.
        auto consider = [&](uint32_t c) {
            Vector3 const &a = n.vPosition;
            Vector3 const &b = aNodes[c].vPosition;
            // Too great a height difference only rules out this candidate. The scan goes on, since
            // a node at a fitting height may follow.
            if (!(std::fabs(a.y - b.y) < p))
                return true;
            uint32_t slot = kNone;
            // East and west lie along X, south and north along Z, with south towards larger Z.
            // With a spacing of 1, a node at X 3, Z 7 and a candidate at X 4, Z 8 give the
            // south-east slot.
            if (near(b.z, a.z)) {
                if (near(b.x, a.x + p))
                    slot = kE;
                else if (near(b.x, a.x - p))
                    slot = kW;
            } else if (near(b.x, a.x)) {
                if (near(b.z, a.z + p))
                    slot = kS;
                else if (near(b.z, a.z - p))
                    slot = kN;
            } else if (near(b.x, a.x + p)) {
                if (near(b.z, a.z + p))
                    slot = kSE;
                else if (near(b.z, a.z - p))
                    slot = kNE;
            } else if (near(b.x, a.x - p)) {
                if (near(b.z, a.z + p))
                    slot = kSW;
                else if (near(b.z, a.z - p))
                    slot = kNW;
            } else {
                // The nodes are sorted by X, so a candidate outside the three columns means those
                // beyond it are no closer, and the caller stops scanning that way.
                return false;
            }
            if (slot != kNone) {
                n.aNeighbours[slot] = c;
                ++found;
            }
            return true;
        };
        for (uint32_t c = i + 1; c < count && found < kDirectionCount; ++c)
            if (!consider(c))
                break;
        // Counts down to index 0 with an unsigned index: the test comes before the decrement, so
        // the loop ends at 0 without using a wrapped value.
        for (uint32_t c = i; c-- > 0 && found < kDirectionCount;)
            if (!consider(c))
                break;
    }
    return true;
}

// Only the four straight sides count, so a node that lacks nothing but a diagonal neighbour is not
// a border node.
void SceneNavigationManager::BuildBorderFlags()
{
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        Node const &n = aNodes[i];
        bool const border = n.aNeighbours[kN] == kNone || n.aNeighbours[kS] == kNone ||
                            n.aNeighbours[kE] == kNone || n.aNeighbours[kW] == kNone;
        SetNodeFlag(i, kFlagBorder, border);
    }
}

// Makes one entry per run of nodes sharing an X, holding that X, the first index and the count.
// Nodes with X values 0, 0, 1, 1, 1 at a spacing of 1 give the entries {0, 0, 2} and {1, 2, 3}.
// The nodes must be sorted, or a column would be split or mixed.
bool SceneNavigationManager::BuildLookupTable()
{
    aLookup.RemoveAll();
    if (aNodes.IsEmpty())
        return true;
    float const eps = fPrecision * 0.25f;
    float columnX = aNodes[0].vPosition.x;
    aLookup.Add({columnX, 0, 1});
    for (uint32_t i = 1; i < aNodes.GetCount(); ++i) {
        float const x = aNodes[i].vPosition.x;
        // Compares with the X that opened the column and not with the previous node, so small
        // steps cannot add up and stretch a column.
        if (x > columnX + eps) {
            aLookup.Add({x, i, 1});
            columnX = x;
        } else {
            ++aLookup.GetLast().iNodeCount;
        }
    }
    return true;
}

// Splits the mesh into sets of nodes joined by links. Each node without a cluster starts a new
// one, and everything reachable from it joins. Disabled nodes are included, because only the links
// are followed.
bool SceneNavigationManager::BuildClusterTable()
{
    aClusters.RemoveAll();
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
        aNodes[i].iCluster = kNone;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        if (aNodes[i].iCluster != kNone)
            continue;
        // The number of clusters so far is the index this one will get when it is added below. It
        // is set before the walk, which passes it on to each node it reaches.
        aNodes[i].iCluster = aClusters.GetCount();
        NodeClusterInfo cluster;
        cluster.aNodes.Add(i);
        BuildClusterTableRecursive(&aNodes[i], cluster.aNodes);
        aClusters.Add(cluster);
    }
    return true;
}

// Depth first and pre-order over the neighbour slots, as a recursion would
// visit them, on an explicit stack so that large meshes cannot overflow the
// call stack.
void SceneNavigationManager::BuildClusterTableRecursive(Node *node, Array<uint32_t> &list)
{
    // One level of the walk: a node and the next of its neighbour slots to look at.
    struct Frame
    {
        Node *pNode;
        uint32_t iSlot;
    };
    Array<Frame> stack;
    stack.Add({node, 0});
    while (!stack.IsEmpty()) {
        Frame &top = stack.GetLast();
        if (top.iSlot == kDirectionCount) {
            stack.RemoveLast();
            continue;
        }
        // The slot is advanced before anything is pushed, because adding to the stack may move its
        // storage and leave top dangling.
        uint32_t const g = top.pNode->aNeighbours[top.iSlot++];
        if (g == kNone || aNodes[g].iCluster != kNone)
            continue;
        // Marked when it is pushed, not when it is finished, so no node enters the stack or the
        // list twice, even where links form loops.
        aNodes[g].iCluster = top.pNode->iCluster;
        list.Add(g);
        stack.Add({&aNodes[g], 0});
    }
}

// Looks for links to indices beyond the node array. The result tells what was found, so it is
// false even when fix has just repaired everything.
bool SceneNavigationManager::CheckIntegrity(bool fix)
{
    bool sound = true;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        Node &n = aNodes[i];
        bool bad = false;
        for (uint32_t &slot : n.aNeighbours) {
            if (slot != kNone && slot >= aNodes.GetCount()) {
                bad = true;
                if (fix)
                    slot = kNone;
            }
        }
        if (bad) {
            sound = false;
            if (fix) {
                // A dropped link can open one of the straight sides, so the border flag is worked
                // out again.
                bool const border = n.aNeighbours[kN] == kNone || n.aNeighbours[kS] == kNone ||
                                    n.aNeighbours[kE] == kNone || n.aNeighbours[kW] == kNone;
                SetNodeFlag(i, kFlagBorder, border);
            }
        }
    }
    return sound;
}

// The stored lookup and cluster tables only name nodes that exist, and every
// node's cluster lists it.
bool SceneNavigationManager::CheckTables() const
{
    // The count is compared with what remains after the first node instead of adding the two,
    // because a huge stored count could wrap around. Empty columns are refused too, since the
    // lookup takes one off the count to find the last node.
    uint32_t const count = aNodes.GetCount();
    for (uint32_t i = 0; i < aLookup.GetCount(); ++i)
        if (aLookup[i].iFirstNode > count || aLookup[i].iNodeCount > count - aLookup[i].iFirstNode ||
            aLookup[i].iNodeCount == 0)
            return false;
    if (count > 0 && aLookup.IsEmpty())
        return false;
    // Each listed node must exist and name the same cluster in return.
    for (uint32_t c = 0; c < aClusters.GetCount(); ++c)
        for (uint32_t k = 0; k < aClusters[c].aNodes.GetCount(); ++k)
            if (aClusters[c].aNodes[k] >= count || aNodes[aClusters[c].aNodes[k]].iCluster != c)
                return false;
    for (uint32_t i = 0; i < count; ++i)
        if (aNodes[i].iCluster != kNone && aNodes[i].iCluster >= aClusters.GetCount())
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Queries

uint32_t SceneNavigationManager::FindNearestNodeUsingLookupTable(Vector3 const &p) const
{
    // Narrows down by column, then by Z, then by height, so the answer is not always the node with
    // the shortest straight distance. Disabled nodes are not skipped, and callers check for them.
    if (aLookup.IsEmpty())
        return kNone;
    // Starts at the last column, which remains the choice for a point to the right of all of them.
    uint32_t column = aLookup.GetCount() - 1;
    if (aLookup[0].fX >= p.x) {
        column = 0;
    } else {
        for (uint32_t c = 0; c + 1 < aLookup.GetCount(); ++c) {
            float const x0 = aLookup[c].fX;
            float const x1 = aLookup[c + 1].fX;
            if (x0 <= p.x && p.x <= x1) {
                // Takes the closer of the two columns around the point. Between columns at 2 and
                // 3, an X of 2.3 gives the first, and exactly 2.5 gives the second.
                column = (p.x - x0 < x1 - p.x) ? c : c + 1;
                break;
            }
        }
    }
    // A binary search by Z within the column. The point stays between lo and hi, and a Z outside
    // the column's span ends at its first or last node.
    uint32_t lo = aLookup[column].iFirstNode;
    uint32_t hi = lo + aLookup[column].iNodeCount - 1;
    uint32_t r;
    for (;;) {
        float const zlo = aNodes[lo].vPosition.z;
        float const zhi = aNodes[hi].vPosition.z;
        if (p.z <= zlo) {
            r = lo;
            break;
        }
        if (zhi <= p.z) {
            r = hi;
            break;
        }
        // This test also makes sure the loop ends: with two neighbouring indices, mid would equal
        // lo and the range might stop shrinking.
        if (hi - lo <= 1) {
            r = (p.z - zlo <= zhi - p.z) ? lo : hi;
            break;
        }
        uint32_t const mid = (lo + hi) / 2;
        if (aNodes[mid].vPosition.z < p.z)
            lo = mid;
        else
            hi = mid;
    }
    // Nodes on different floors share X and Z and follow one another in the array. Those after r
    // are compared by height until the position changes.
    uint32_t best = r;
    float bestDy = std::fabs(aNodes[r].vPosition.y - p.y);
    for (uint32_t i = r + 1; i < aNodes.GetCount(); ++i) {
        Vector3 const &q = aNodes[i].vPosition;
        if (std::fabs(q.x - aNodes[r].vPosition.x) > 1e-6f || std::fabs(q.z - aNodes[r].vPosition.z) > 1e-6f)
            break;
        float const dy = std::fabs(q.y - p.y);
        if (dy < bestDy) {
            bestDy = dy;
            best = i;
        }
    }
    return best;
}

// Measures the true distance to every enabled node, compared as squares to save the roots. Gives
// kNone when there are no nodes or all are disabled.
uint32_t SceneNavigationManager::FindNearestNodeUsingBruteForce(Vector3 const &p) const
{
    uint32_t best = kNone;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        if (IsNodeDisabledAt(i))
            continue;
        float const d = (aNodes[i].vPosition - p).SqrLength();
        if (best == kNone || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

uint32_t SceneNavigationManager::FindNearestNode(Vector3 const &p) const
{
    uint32_t const n = FindNearestNodeUsingLookupTable(p);
    // The full scan runs only when the quick answer is disabled, so the usual query stays cheap.
    if (n != kNone && IsNodeDisabledAt(n))
        return FindNearestNodeUsingBruteForce(p);
    return n;
}

uint32_t SceneNavigationManager::FindNearestNodeInCluster(Vector3 const &p, uint32_t cluster) const
{
    // kNone as the cluster means the whole mesh, while an index past the table gives kNone back.
    // Within a cluster the distance is the true one, and disabled nodes are skipped.
    if (cluster == kNone)
        return FindNearestNode(p);
    if (cluster >= aClusters.GetCount())
        return kNone;
    Array<uint32_t> const &list = aClusters[cluster].aNodes;
    uint32_t best = kNone;
    float bestDistance = 0.0f;
    for (uint32_t k = 0; k < list.GetCount(); ++k) {
        uint32_t const i = list[k];
        if (IsNodeDisabledAt(i))
            continue;
        float const d = (aNodes[i].vPosition - p).SqrLength();
        if (best == kNone || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Every node can be drawn, the last one included.
uint32_t SceneNavigationManager::FindRandomNode() const
{
    uint32_t const count = aNodes.GetCount();
    if (count == 0)
        return kNone;
    // The cap keeps the index valid even if the product comes out as the count itself. Disabled
    // nodes can be drawn as well.
    return std::min(uint32_t(Math::Rand() * float(count)), count - 1);
}

uint32_t SceneNavigationManager::FindRandomNodeInCluster(uint32_t cluster) const
{
    if (cluster == kNone)
        return FindRandomNode();
    if (aNodes.IsEmpty() || cluster >= aClusters.GetCount() || aClusters[cluster].aNodes.IsEmpty())
        return kNone;
    Array<uint32_t> const &list = aClusters[cluster].aNodes;
    uint32_t const k = list.GetCount();
    return list[std::min(uint32_t(Math::Rand(float(k))), k - 1)];
}

// Finds the closest point on the nearest node or on the links leading from it. For a node at the
// origin, a neighbour at X 1 and a point at X 0.3, Z 0.2, the result is X 0.3, Z 0: 0.2 away
// instead of about 0.36 from the node. When no node is found, out is left untouched.
bool SceneNavigationManager::FindNearestPoint(Vector3 const &p, Vector3 &out) const
{
    uint32_t n = FindNearestNodeUsingLookupTable(p);
    if (n != kNone && IsNodeDisabledAt(n))
        n = FindNearestNodeUsingBruteForce(p);
    if (n == kNone)
        return false;
    Vector3 const &np = aNodes[n].vPosition;
    out = np;
    float best = (np - p).Length();
    for (uint32_t g : aNodes[n].aNeighbours) {
        if (g == kNone)
            continue;
        Vector3 const q = p.ClosestPointOnSegment(np, aNodes[g].vPosition);
        float const d = (q - p).Length();
        if (d < best) {
            out = q;
            best = d;
        }
    }
    return true;
}

// Only the flag changes. Links and clusters stay as they are, and FindPath and the nearest-node
// queries look at the flag when they run, so no rebuild is needed.
void SceneNavigationManager::EnableNodesInBox(Box const &box, bool enable)
{
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
        if (box.IsInside(aNodes[i].vPosition))
            SetNodeFlag(i, kFlagDisabled, !enable);
}

// Adds up the normals of the four corners around the node, skipping a corner unless both its
// neighbours exist. On flat ground the north-east corner crosses (0, 0, 1) with (1, 0, 0), which
// gives (0, 1, 0), so the result points up. A node without a full corner gets straight up as well.
// The index must be valid.
Vector3 SceneNavigationManager::GetNodeNormalVector(uint32_t i) const
{
    static constexpr uint32_t kPairs[4][2] = {{kN, kE}, {kE, kS}, {kS, kW}, {kW, kN}};
    Node const &n = aNodes[i];
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (auto const &pair : kPairs) {
        uint32_t const a = n.aNeighbours[pair[0]];
        uint32_t const b = n.aNeighbours[pair[1]];
        if (a == kNone || b == kNone)
            continue;
        Vector3 const u = (n.vPosition - aNodes[a].vPosition).Normalized();
        Vector3 const v = (aNodes[b].vPosition - n.vPosition).Normalized();
        sum = sum + u.CrossProduct(v);
    }
    if (sum.x == 0.0f && sum.y == 0.0f && sum.z == 0.0f)
        return Vector3(0.0f, 1.0f, 0.0f);
    return sum.Normalized();
}

// ---------------------------------------------------------------------------
// Path search

// The open list is a binary heap on F whose slot k has the children 2k and
// 2k + 1; slot 0 thus has the single child slot 1.
void SceneNavigationManager::HeapSiftDown(uint32_t e)
{
    // Moves an entry down until neither child has an equal or smaller F. From slot 0 the first
    // child works out as slot 0 itself, so the first comparison changes nothing and slot 1
    // decides. An empty list returns at once.
    uint32_t const count = aOpenList.GetCount();
    for (;;) {
        uint32_t const c1 = 2 * e;
        uint32_t const c2 = 2 * e + 1;
        uint32_t m;
        if (c2 < count) {
            m = aOpenList[c1]->fF <= aOpenList[e]->fF ? c1 : e;
            if (aOpenList[c2]->fF <= aOpenList[m]->fF)
                m = c2;
        } else if (c1 < count) {
            m = aOpenList[c1]->fF <= aOpenList[e]->fF ? c1 : e;
        } else {
            return;
        }
        if (m == e)
            return;
        aOpenList.Swap(e, m);
        e = m;
    }
}

// Moves an entry up towards slot 0 while its parent has the larger F. With tiesUp an equal parent
// gives way too, so a newly opened node passes older ones of the same F on its way.
void SceneNavigationManager::HeapSiftUp(uint32_t j, bool tiesUp)
{
    while (j >= 1) {
        uint32_t const q = j / 2;
        float const fq = aOpenList[q]->fF;
        float const fj = aOpenList[j]->fF;
        if (!(tiesUp ? fq >= fj : fq > fj))
            return;
        aOpenList.Swap(j, q);
        j = q;
    }
}

// Appends the node indices to path from the goal back to the start, so callers read it in reverse.
// Equal ends return true and add nothing, and a failed search leaves path as it was. Both indices
// must be valid.
bool SceneNavigationManager::FindPath(uint32_t from, uint32_t to, Array<uint32_t> &path)
{
    if (from == to)
        return true;
    // Fresh marker values make the marks of earlier searches meaningless without touching each
    // node. They go up by 2 per search, open even and closed odd. When closed reaches 255, on the
    // 126th search after Clear, all marks are set to 0 and the values start over before the byte
    // can wrap.
    iOpenMarker = uint8_t(iOpenMarker + 2);
    iClosedMarker = uint8_t(iClosedMarker + 2);
    if (iClosedMarker == 255) {
        for (uint32_t i = 0; i < aNodes.GetCount(); ++i)
            aNodes[i].iSearchMarker = 0;
        iOpenMarker = 2;
        iClosedMarker = 3;
    }
    Node *start = &aNodes[from];
    Node *goal = &aNodes[to];
    start->fF = start->fG = start->fH = 0.0f;
    start->pParent = nullptr;
    aOpenList.RemoveAll(false);
    aOpenList.Add(start);
    for (;;) {
        if (aOpenList.IsEmpty())
            return false;
        // Takes the node with the lowest F from the front. The last entry replaces it and is
        // sifted down, which keeps the heap in order without moving the rest.
        Node *b = aOpenList[0];
        b->iSearchMarker = iClosedMarker;
        if (aOpenList.GetCount() > 1)
            aOpenList.Swap(0, aOpenList.GetCount() - 1);
        aOpenList.RemoveLast();
        HeapSiftDown(0);
        for (uint32_t d = 0; d < kDirectionCount; ++d) {
            uint32_t const gi = b->aNeighbours[d];
            if (gi == kNone)
                continue;
            Node *g = &aNodes[gi];
            // Nodes in use block the way except when one is the goal itself. A disabled node
            // blocks it in either case, so a disabled goal cannot be reached.
            if (g->iSearchMarker == iClosedMarker || (g->iFlags & kFlagDisabled) != 0 ||
                ((g->iFlags & kFlagInUse) != 0 && g != goal))
                continue;
            // A diagonal step is about 1.4 times as long as a straight one, hence 14 against 10.
            float const cost = d < 4 ? 10.0f : 14.0f;
            if (g->iSearchMarker == iOpenMarker) {
                // A cheaper way to a node already open. Its F can only fall, so after finding its
                // slot by a linear scan, moving it up is enough to restore the heap.
                if (g->fG > b->fG + cost) {
                    g->fG = b->fG + cost;
                    g->pParent = b;
                    uint32_t j = 0;
                    while (j < aOpenList.GetCount() && aOpenList[j] != g)
                        ++j;
                    g->fF = g->fG + g->fH;
                    if (j < aOpenList.GetCount())
                        HeapSiftUp(j, false);
                }
            } else {
                aOpenList.Add(g);
                g->fG = b->fG + cost;
                // The estimate adds the distances along X and Z in world units: a goal 3 away in X
                // and 2 away in Z gives 50.
                g->fH = 10.0f * (std::fabs(g->vPosition.z - goal->vPosition.z) +
                                 std::fabs(g->vPosition.x - goal->vPosition.x));
                g->pParent = b;
                g->fF = g->fG + g->fH;
                // F has to be set before this, because the heap compares it.
                HeapSiftUp(aOpenList.GetCount() - 1, true);
                g->iSearchMarker = iOpenMarker;
            }
        }
        // The search stops as soon as the goal is opened, without waiting for it to come to the
        // front of the list.
        if (goal->iSearchMarker == iOpenMarker)
            break;
    }
    // The start has no parent, which ends the walk. Subtracting the array's start turns a node
    // pointer back into its index.
    for (Node *n = goal; n != nullptr; n = n->pParent)
        path.Add(uint32_t(n - aNodes.GetData()));
    return true;
}

// ---------------------------------------------------------------------------
// Storage

bool SceneNavigationManager::Load(File &file)
{
    unsigned char v = 0;
    file >> v;
    // Older sections carry no spacing, so the manager's present value is kept and used for the
    // rebuild.
    if (v > 2)
        file >> fPrecision;
    uint32_t count = 0;
    file >> count;
    if (file.HasError() || uint64_t(count) * NavigationNodeRecordSize(v) > NavigationBytesLeft(file)) {
        file.MarkReadError("navigation node count larger than the section");
        Clear();
        return false;
    }
    Clear();
    aNodes.AddEmpty(count, true);
    for (uint32_t i = 0; i < count; ++i) {
        Node &n = aNodes[i];
        file >> n.iFlags >> n.vPosition;
        // Disabled and in-use states belong to a running scene, so they are cleared here even
        // though Save writes the flags whole.
        n.iFlags = uint16_t(n.iFlags & ~(kFlagInUse | kFlagDisabled));
        for (uint32_t d = 0; d < (v > 3 ? 8u : 4u); ++d)
            file >> n.aNeighbours[d];
        if (v > 5)
            file >> n.iCluster;
    }
    // The table must be read for every version that stores it. For versions 2 to 5 it is then
    // replaced, because Remesh builds its own.
    if (v > 1) {
        uint32_t entries = 0;
        file >> entries;
        if (file.HasError() || uint64_t(entries) * kNavigationLookupRecordSize > NavigationBytesLeft(file)) {
            file.MarkReadError("navigation lookup count larger than the section");
            Clear();
            return false;
        }
        aLookup.AddEmpty(entries, true);
        for (uint32_t i = 0; i < entries; ++i)
            file >> aLookup[i].fX >> aLookup[i].iFirstNode >> aLookup[i].iNodeCount;
    }
    // Versions up to 5 lack stored clusters, and those up to 3 lack the diagonal links too, so all
    // derived data is built from the positions.
    if (v <= 5)
        return Remesh();
    uint32_t clusters = 0;
    file >> clusters;
    // Each cluster takes at least the 4 bytes of its own count, which bounds how many the rest of
    // the file can hold.
    if (file.HasError() || uint64_t(clusters) * 4 > NavigationBytesLeft(file)) {
        file.MarkReadError("navigation cluster count larger than the section");
        Clear();
        return false;
    }
    aClusters.AddEmpty(clusters, true);
    for (uint32_t c = 0; c < clusters && !file.HasError(); ++c) {
        uint32_t k = 0;
        file >> k;
        // Checked for each cluster before its list is allocated, so a damaged count cannot ask for
        // more entries than there are bytes for.
        if (uint64_t(k) * 4 > NavigationBytesLeft(file)) {
            file.MarkReadError("navigation cluster larger than the section");
            Clear();
            return false;
        }
        aClusters[c].aNodes.AddEmpty(k, true);
        for (uint32_t j = 0; j < k; ++j)
            file >> aClusters[c].aNodes[j];
    }
    // A read error leaves partly filled tables, so the manager is emptied instead of keeping them.
    if (file.HasError()) {
        Clear();
        return false;
    }
    // Stored indices are used without range checks later: links to missing
    // nodes are dropped and tables that name missing nodes are rebuilt.
    if (!CheckIntegrity(true))
        Log::Warning(LogCategory::kLoadSave, "Navigation mesh : dropped links to missing nodes");
    if (!CheckTables()) {
        Log::Warning(LogCategory::kLoadSave,
                     "Navigation mesh : rebuilt inconsistent lookup and clusters tables");
        BuildLookupTable();
        BuildClusterTable();
    }
    return true;
}

// Writes the fields in the order Load reads them for versions above 5, so a change to either
// method needs the same change in the other and a new version. The search fields of a node are not
// stored.
bool SceneNavigationManager::Save(File &file) const
{
    file << kFileVersion << fPrecision << aNodes.GetCount();
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        Node const &n = aNodes[i];
        file << n.iFlags << n.vPosition;
        for (uint32_t slot : n.aNeighbours)
            file << slot;
        file << n.iCluster;
    }
    file << aLookup.GetCount();
    for (uint32_t i = 0; i < aLookup.GetCount(); ++i)
        file << aLookup[i].fX << aLookup[i].iFirstNode << aLookup[i].iNodeCount;
    file << aClusters.GetCount();
    for (uint32_t c = 0; c < aClusters.GetCount(); ++c) {
        file << aClusters[c].aNodes.GetCount();
        for (uint32_t j = 0; j < aClusters[c].aNodes.GetCount(); ++j)
            file << aClusters[c].aNodes[j];
    }
    return true;
}

bool SceneNavigationManager::Copy(SceneNavigationManager const &other)
{
    if (&other == this)
        return true;
    aNodes.Copy(other.aNodes);
    aLookup.Copy(other.aLookup);
    aClusters.Copy(other.aClusters);
    fPrecision = other.fPrecision;
    // The copied parent pointers would lead into the other manager's nodes, and the copied marks
    // could match this manager's current values. A mark of 0 matches neither open nor closed. The
    // open list is not copied, as FindPath empties it before use.
    for (uint32_t i = 0; i < aNodes.GetCount(); ++i) {
        aNodes[i].iSearchMarker = 0;
        aNodes[i].pParent = nullptr;
    }
    return true;
}

// Counts the used entries of the node and lookup arrays. Cluster lists and the open list are not
// included.
uint32_t SceneNavigationManager::ComputeSystemMemoryUsed() const
{
    return uint32_t(aNodes.GetCount() * sizeof(Node) + aLookup.GetCount() * sizeof(NodeLookupInfo));
}

} // namespace Tovarin::EngineCore
