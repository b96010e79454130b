#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A sequence of nodes, each named by a small number the owner gives it (a
// slot of its own pool) and carrying a weight (the entries it stands for),
// kept as a tree balanced by priorities drawn from the nodes' numbers. A
// node goes in or out at any position, its position, the weight before it,
// and the node at a position or holding a unit of weight are all found in
// O(log n) steps on average, where an array of the nodes moved or recounted
// everything after the place changed. The nodes' room grows by doubling; a
// node that cannot be given room is refused, with nothing changed.
class RankTree
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // The nodes visited by the tree's walks and turns on this thread: an
    // inspection count, read by tests of how work grows with the nodes.
    static uint64_t GetSteps() { return iSteps; }

    uint32_t GetCount() const { return Count(iRoot); }
    uint32_t GetTotalWeight() const { return Total(iRoot); }
    uint32_t GetWeight(uint32_t node) const { return aNodes[node].iWeight; }

    // Room for nodes numbered below `nodes`; false without memory.
    bool Reserve(uint32_t nodes)
    {
        // Doubling as it fills, so that a tree grown a node at a time is
        // copied O(log n) times.
        while (aNodes.GetCount() < nodes)
            if (aNodes.AddDoubling(Node()) == Array<Node>::kInvalidIndex)
                return false;
        return true;
    }

    // Node `node`, not in the sequence, goes in so that `position` nodes
    // lie before it. False, with nothing changed, without memory for it.
    bool InsertAt(uint32_t position, uint32_t node, uint32_t weight)
    {
        if (!Reserve(node + 1))
            return false;
        Node &added = aNodes[node];
        added = Node();
        added.iWeight = weight;
        added.iTotal = weight;
        if (iRoot == kNone) {
            iRoot = node;
            return true;
        }
        // Down to the leaf where it belongs, counting it into each node
        // passed.
        uint32_t at = iRoot;
        for (;;) {
            ++iSteps;
            Node &here = aNodes[at];
            ++here.iCount;
            here.iTotal += weight;
            uint32_t const before = Count(here.iLeft);
            uint32_t &child = position <= before ? here.iLeft : here.iRight;
            if (position > before)
                position -= before + 1;
            if (child == kNone) {
                child = node;
                added.iParent = at;
                break;
            }
            at = child;
        }
        while (added.iParent != kNone && Priority(node) > Priority(added.iParent))
            Lift(node);
        return true;
    }

    void Remove(uint32_t node)
    {
        // Turned down below its children until it is a leaf.
        for (;;) {
            Node const &here = aNodes[node];
            uint32_t child = here.iLeft;
            if (child == kNone || (here.iRight != kNone && Priority(here.iRight) > Priority(child)))
                child = here.iRight;
            if (child == kNone)
                break;
            Lift(child);
        }
        uint32_t const parent = aNodes[node].iParent;
        if (parent == kNone) {
            iRoot = kNone;
            return;
        }
        ChildLink(parent, node) = kNone;
        uint32_t const weight = aNodes[node].iWeight;
        for (uint32_t at = parent; at != kNone; at = aNodes[at].iParent) {
            ++iSteps;
            --aNodes[at].iCount;
            aNodes[at].iTotal -= weight;
        }
    }

    void SetWeight(uint32_t node, uint32_t weight)
    {
        uint32_t const old = aNodes[node].iWeight;
        aNodes[node].iWeight = weight;
        for (uint32_t at = node; at != kNone; at = aNodes[at].iParent) {
            ++iSteps;
            aNodes[at].iTotal = aNodes[at].iTotal - old + weight;
        }
    }

    // The nodes before `node`, and their weight.
    uint32_t PositionOf(uint32_t node) const { return Before(node, &Node::iCount); }
    uint32_t WeightBefore(uint32_t node) const { return Before(node, &Node::iTotal); }

    // The node with `position` nodes before it (below the count).
    uint32_t AtPosition(uint32_t position) const
    {
        uint32_t at = iRoot;
        for (;;) {
            ++iSteps;
            uint32_t const before = Count(aNodes[at].iLeft);
            if (position == before)
                return at;
            if (position < before) {
                at = aNodes[at].iLeft;
            } else {
                position -= before + 1;
                at = aNodes[at].iRight;
            }
        }
    }

    // The node holding the unit of weight with `rank` units before it
    // (below the total weight), and the weight of the nodes before it.
    uint32_t AtWeight(uint32_t rank, uint32_t &weightBefore) const
    {
        weightBefore = 0;
        uint32_t at = iRoot;
        for (;;) {
            ++iSteps;
            Node const &here = aNodes[at];
            uint32_t const left = Total(here.iLeft);
            if (rank < left) {
                at = here.iLeft;
                continue;
            }
            if (rank - left < here.iWeight) {
                weightBefore += left;
                return at;
            }
            rank -= left + here.iWeight;
            weightBefore += left + here.iWeight;
            at = here.iRight;
        }
    }

    // The last node for which `holds(node)` is true, where it is true for
    // the nodes of a first stretch of the sequence only (those whose key is
    // not above one looked for); kNone when it holds for none.
    template <class Holds> uint32_t LastWhere(Holds const &holds) const
    {
        uint32_t found = kNone;
        for (uint32_t at = iRoot; at != kNone;) {
            ++iSteps;
            if (holds(at)) {
                found = at;
                at = aNodes[at].iRight;
            } else {
                at = aNodes[at].iLeft;
            }
        }
        return found;
    }

    uint32_t First() const { return iRoot == kNone ? kNone : Lowest(iRoot); }

    // The node after (before) `node`, or kNone: a walk of the whole
    // sequence by these takes O(1) steps a node.
    uint32_t Next(uint32_t node) const { return Neighbour(node, &Node::iRight, &Node::iLeft); }
    uint32_t Previous(uint32_t node) const { return Neighbour(node, &Node::iLeft, &Node::iRight); }

    void RemoveAll(bool freeMemory)
    {
        aNodes.RemoveAll(freeMemory, true);
        iRoot = kNone;
    }

private:
    struct Node
    {
        uint32_t iParent = kNone;
        uint32_t iLeft = kNone;
        uint32_t iRight = kNone;
        // Nodes and weight of the subtree this node heads.
        uint32_t iCount = 1;
        uint32_t iTotal = 0;
        uint32_t iWeight = 0;
    };

    // Numbers a pool gives out in order spread over the whole range, so
    // that the tree's shape does not follow the order nodes come in.
    static uint32_t Priority(uint32_t node)
    {
        uint32_t x = node * 0x9E3779B1u + 0x7F4A7C15u;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        return x;
    }

    uint32_t Count(uint32_t node) const { return node == kNone ? 0 : aNodes[node].iCount; }
    uint32_t Total(uint32_t node) const { return node == kNone ? 0 : aNodes[node].iTotal; }

    uint32_t &ChildLink(uint32_t parent, uint32_t child)
    {
        return aNodes[parent].iLeft == child ? aNodes[parent].iLeft : aNodes[parent].iRight;
    }

    void Recount(uint32_t node)
    {
        Node &here = aNodes[node];
        here.iCount = 1 + Count(here.iLeft) + Count(here.iRight);
        here.iTotal = here.iWeight + Total(here.iLeft) + Total(here.iRight);
    }

    // Turns `node` above its parent, keeping the order.
    void Lift(uint32_t node)
    {
        ++iSteps;
        uint32_t const parent = aNodes[node].iParent;
        uint32_t const grand = aNodes[parent].iParent;
        if (aNodes[parent].iLeft == node) {
            uint32_t const inner = aNodes[node].iRight;
            aNodes[parent].iLeft = inner;
            if (inner != kNone)
                aNodes[inner].iParent = parent;
            aNodes[node].iRight = parent;
        } else {
            uint32_t const inner = aNodes[node].iLeft;
            aNodes[parent].iRight = inner;
            if (inner != kNone)
                aNodes[inner].iParent = parent;
            aNodes[node].iLeft = parent;
        }
        aNodes[parent].iParent = node;
        aNodes[node].iParent = grand;
        if (grand == kNone)
            iRoot = node;
        else
            ChildLink(grand, parent) = node;
        Recount(parent);
        Recount(node);
    }

    uint32_t Before(uint32_t node, uint32_t Node::*field) const
    {
        uint32_t const left = aNodes[node].iLeft;
        uint32_t sum = left == kNone ? 0 : aNodes[left].*field;
        for (uint32_t at = node; aNodes[at].iParent != kNone; at = aNodes[at].iParent) {
            ++iSteps;
            Node const &parent = aNodes[aNodes[at].iParent];
            if (parent.iRight == at)
                sum += (field == &Node::iCount ? 1 : parent.iWeight) +
                       (parent.iLeft == kNone ? 0 : aNodes[parent.iLeft].*field);
        }
        return sum;
    }

    uint32_t Lowest(uint32_t node) const
    {
        for (; aNodes[node].iLeft != kNone; node = aNodes[node].iLeft)
            ++iSteps;
        return node;
    }

    uint32_t Neighbour(uint32_t node, uint32_t Node::*toward, uint32_t Node::*away) const
    {
        if (aNodes[node].*toward != kNone) {
            node = aNodes[node].*toward;
            for (; aNodes[node].*away != kNone; node = aNodes[node].*away)
                ++iSteps;
            return node;
        }
        for (;;) {
            ++iSteps;
            uint32_t const parent = aNodes[node].iParent;
            if (parent == kNone || aNodes[parent].*away == node)
                return parent;
            node = parent;
        }
    }

    static inline thread_local uint64_t iSteps = 0;
    Array<Node> aNodes;
    uint32_t iRoot = kNone;
};

} // namespace Tovarin::EngineCore
