#include "foundation/RankTree.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Nodes put in at random positions with random weights (none among them),
// taken out anywhere and weighed again: after each round of changes the
// tree answers as a vector of (node, weight) pairs does, by position, by
// weight and walked either way. Freed node numbers are given out again.
TEST(RankTree, AgreesWithAWeightedVectorThroughChangesAnywhere)
{
    std::mt19937 random(9);
    RankTree tree;
    std::vector<std::pair<uint32_t, uint32_t>> reference;
    std::vector<uint32_t> freeNodes;
    uint32_t nextNode = 0;
    auto expectSame = [&] {
        ASSERT_EQ(tree.GetCount(), reference.size());
        uint32_t before = 0;
        for (uint32_t i = 0; i < reference.size(); ++i) {
            uint32_t const node = reference[i].first;
            ASSERT_EQ(tree.AtPosition(i), node) << i;
            ASSERT_EQ(tree.PositionOf(node), i) << i;
            ASSERT_EQ(tree.WeightBefore(node), before) << i;
            ASSERT_EQ(tree.GetWeight(node), reference[i].second) << i;
            for (uint32_t unit = 0; unit < reference[i].second; ++unit) {
                uint32_t found = ~0u;
                ASSERT_EQ(tree.AtWeight(before + unit, found), node) << i;
                ASSERT_EQ(found, before) << i;
            }
            before += reference[i].second;
        }
        ASSERT_EQ(tree.GetTotalWeight(), before);
        uint32_t node = tree.First();
        for (uint32_t i = 0; i < reference.size(); ++i, node = tree.Next(node))
            ASSERT_EQ(node, reference[i].first) << i;
        ASSERT_EQ(node, RankTree::kNone);
        if (!reference.empty()) {
            node = reference.back().first;
            for (uint32_t i = uint32_t(reference.size()); i-- > 0; node = tree.Previous(node))
                ASSERT_EQ(node, reference[i].first) << i;
            ASSERT_EQ(node, RankTree::kNone);
        }
    };
    for (uint32_t step = 0; step < 3000; ++step) {
        uint32_t const choice = random() % 4;
        if (reference.empty() || choice < 2) {
            uint32_t node = nextNode;
            if (!freeNodes.empty()) {
                node = freeNodes.back();
                freeNodes.pop_back();
            } else {
                ++nextNode;
            }
            uint32_t const weight = random() % 5;
            uint32_t const at = random() % (uint32_t(reference.size()) + 1);
            ASSERT_TRUE(tree.InsertAt(at, node, weight));
            reference.insert(reference.begin() + at, {node, weight});
        } else if (choice == 2) {
            uint32_t const at = random() % reference.size();
            tree.Remove(reference[at].first);
            freeNodes.push_back(reference[at].first);
            reference.erase(reference.begin() + at);
        } else {
            uint32_t const at = random() % reference.size();
            reference[at].second = random() % 5;
            tree.SetWeight(reference[at].first, reference[at].second);
        }
        if (step % 61 == 0)
            expectSame();
    }
    expectSame();
}

// A node numbered past the room the tree has needs more; without memory
// for it the node is refused and the sequence stays as it was.
TEST(RankTree, ANodeWithoutRoomIsRefusedWithNothingChanged)
{
    RankTree tree;
    ASSERT_TRUE(tree.InsertAt(0, 0, 2));
    Memory::FailAllocations(1000);
    uint32_t node = 1;
    while (node < 10000 && tree.InsertAt(node, node, 2))
        ++node;
    Memory::FailAllocations(0);
    ASSERT_LT(node, 10000u);
    EXPECT_EQ(tree.GetCount(), node);
    EXPECT_EQ(tree.GetTotalWeight(), 2 * node);
    for (uint32_t i = 0; i < node; ++i)
        EXPECT_EQ(tree.AtPosition(i), i);
    ASSERT_TRUE(tree.InsertAt(0, node, 1));
    EXPECT_EQ(tree.AtPosition(0), node);
    EXPECT_EQ(tree.WeightBefore(0), 1u);
}

} // namespace
