// The online service beside a plain ENet pair, over the same link: two
// members of a room (plug-in instances in child processes) and two bare
// ENet hosts exchange the same script messages at the same frame pacing
// through relays with the same settings and seed, run at the same time.
// For every link and load of the table, whatever the plain pair delivers
// and keeps, the service delivers and keeps, and no message waits longer
// than the plain pair's longest wait and two of the receiver's frames
// (a wait: from sending to the start of the receiver's frame that handed
// the message to the game).

#include "OnlineRig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace SideBySideTests {

using namespace NetTestSupport;

// Milliseconds from a run's start: the members meet in the lobby and
// connect before kScriptStart (a few hundred milliseconds on an idle
// machine, seconds on a loaded one: up to 4.2 s with three runs of this
// test at once on eight cores, when a message the service's member sends
// before that goes to no member), and the link's trouble or the load comes
// at kTrouble.
constexpr int kScriptStart = 6000;
constexpr int kTrouble = 7000;
// Messages go on this long after the trouble ended, and the run this long
// after the last message, for the late ones to come.
constexpr int kSendAfter = 2000;
constexpr int kDrain = 3000;
// Cells run at once, each a run of the service and one of the plain pair
// (three processes each): more is more than two loaded cores keep at frame
// pace.
constexpr size_t kCellsAtOnce = 4;
// When the plain pair lost its connection, ENet's own time-out came at a
// moment its retransmit backoff sets, which moves by more than a second
// from run to run at these frame rates: the messages the plain pair sent in
// the span before its drop are not asked of the service.
constexpr int kTimeOutSpread = 1500;

struct Cell
{
    char const *name;
    RelayLink link;
    int outage = 0;    // milliseconds the receiver's link is cut from kTrouble
    int burst = 0;     // messages the sender sends in its frame at kTrouble
    int longFrame = 0; // milliseconds of the receiver's frame at kTrouble
    int senderFps = 60;
    int receiverFps = 60;
};

RelayLink Link(double loss, double duplicate, int delayMin = 0, int delayMax = 0)
{
    RelayLink link;
    link.fLoss = loss;
    link.fDuplicate = duplicate;
    link.iDelayMin = delayMin;
    link.iDelayMax = delayMax;
    link.iSeed = 1830;
    return link;
}

// The room of the cell: member 0 (the room's owner, the plain pair's
// listening host) receives, member 1 sends a message every frame.
RoomPlan PlanOf(Cell const &cell)
{
    int const trouble = std::max({cell.outage, cell.longFrame, 0});
    RoomPlan plan;
    plan.oLink = cell.link;
    plan.aMembers.resize(2);
    MemberPlan &receiver = plan.aMembers[0];
    MemberPlan &sender = plan.aMembers[1];
    receiver.iFps = cell.receiverFps;
    receiver.iLongFrameAt = cell.longFrame > 0 ? kTrouble : -1;
    receiver.iLongFrame = cell.longFrame;
    sender.iFps = cell.senderFps;
    sender.iSendFrom = kScriptStart;
    sender.iSendUntil = kTrouble + trouble + kSendAfter;
    sender.iBurstAt = cell.burst > 0 ? kTrouble : -1;
    sender.iBurst = cell.burst;
    if (cell.outage > 0)
        plan.aOutages.push_back({0, kTrouble, kTrouble + cell.outage});
    // After an outage, both pairs' messages come once ENet sends them again.
    plan.iEnd = sender.iSendUntil + kDrain + RigResendAfter(cell.outage);
    return plan;
}

// The number of the message that waited longest among the messages both
// delivered (the first of them), or -1.
int WorstCommonMessage(std::vector<int> const &waits, std::vector<int> const &reference)
{
    int worst = -1;
    for (size_t n = 0; n < waits.size() && n < reference.size(); ++n)
        if (waits[n] >= 0 && reference[n] >= 0 && (worst < 0 || waits[n] > waits[size_t(worst)]))
            worst = int(n);
    return worst;
}

// The longest wait among the messages both delivered.
int WorstCommonWait(std::vector<int> const &waits, std::vector<int> const &reference)
{
    int const worst = WorstCommonMessage(waits, reference);
    return worst >= 0 ? waits[size_t(worst)] : -1;
}

bool Keeps(RunReport const &run)
{
    for (MemberReport const &member : run.aMembers)
        if (!member.bReported || member.iDrops != 0 ||
            member.sSeen.find_first_not_of("SC") != std::string::npos)
            return false;
    return true;
}

std::string Summary(char const *who, RunReport const &run, std::vector<int> const &reference)
{
    MemberReport const &receiver = run.aMembers[0];
    MemberReport const &sender = run.aMembers[1];
    std::vector<int> const &waits = receiver.aWaits[1];
    int const worst = WorstCommonMessage(waits, reference);
    std::string const which = worst >= 0 ? " (message " + std::to_string(worst) + ", sent at " +
                                               std::to_string(receiver.aSentAt[1][size_t(worst)]) + " ms)"
                                         : "";
    return std::string(who) + ": sent " + std::to_string(sender.iSent) + ", heard " + HeardRanges(waits) +
           ", worst wait of those both heard " + std::to_string(WorstCommonWait(waits, reference)) + " ms" +
           which + ", " + (Keeps(run) ? "kept" : "dropped") + "\n" + Describe(run);
}

// The links and loads the service is held to the plain pair over.
std::vector<Cell> TableOfCells()
{
    return {
        {"no loss, 2 % duplicated", Link(0.0, 0.02)},
        {"1 % lost, 2 % duplicated", Link(0.01, 0.02)},
        {"10 % lost, 2 % duplicated", Link(0.10, 0.02)},
        {"delayed 40-60 ms", Link(0.0, 0.0, 40, 60)},
        {"delayed 50-300 ms", Link(0.0, 0.0, 50, 300)},
        {"a 2 s outage", Link(0, 0), 2000},
        {"a 4 s outage", Link(0, 0), 4000},
        {"an 8 s outage", Link(0, 0), 8000},
        {"a burst of 400", Link(0, 0), 0, 400},
        {"a burst of 800", Link(0, 0), 0, 800},
        {"a burst of 2,000", Link(0, 0), 0, 2000},
        {"a 4.5 s level load", Link(0, 0), 0, 0, 4500},
        {"an 8 s level load", Link(0, 0), 0, 0, 8000},
        {"a 15 s level load", Link(0, 0), 0, 0, 15000},
        {"a sender at 850 frames a second, a receiver at 30", Link(0, 0), 0, 0, 0, 850, 30},
    };
}

// The longest retransmit time either run's ENet hosts had as the outage
// ended.
int RetransmitTime(RunReport const &one, RunReport const &other)
{
    int longest = 0;
    for (RunReport const *run : {&one, &other})
        for (MemberReport const &member : run->aMembers)
            longest = std::max(longest, member.iRetransmitTime);
    return longest;
}

// How much longer than the plain pair's worst the service's worst wait may
// be. A wait ends at the start of the receiver's frame that handed the
// message to the game, for both pairs alike: this test judges in which
// frame a message arrives, not how long the handing out takes within it
// (the benchmarks measure that). Two frames of the receiver's: a datagram
// that comes just after one run's read of the socket waits for the next
// frame in that run and not in the other, and a receiver whose frame ran
// long starts its next frame late by up to one more. On top
// - on a lossy link a doubling of the plain pair's worst: a lost datagram
//   costs ENet a retransmit time, doubled with each loss in a row, and two
//   runs over the same link pack their messages and acknowledgements into
//   datagrams a little differently, so that one message may meet one loss
//   more in one run than in the other;
// - after an outage, the longest any message may wait in either: the outage,
//   and ENet's next sending after it, which comes up to the outage's length
//   and two retransmit times after its end (RigResendAfter) at a moment its
//   doubling sets, and which messages were caught in flight by the cut
//   differs from run to run. Plain ENet against plain ENet over the same
//   relay, six runs of the table, three at once (24 pairs at a time): the worst
//   waits after a 2 s outage 304, 380, 283, 114, 391 and 1283 ms apart,
//   after a 4 s outage 94, 2794, 3209, 16 and 500 ms apart (and both pairs
//   dropped once).
// A level load needs nothing more: what came meanwhile waits in the
// socket, and the frame after the load reads it; plain against plain the
// worst waits after loads of 4.5, 8 and 15 s were at most 24 ms apart in
// the same six runs, and after bursts of 400, 800 and 2,000 at most 33 ms
// (110 ms once, with more load on the machine than the test's own).
int Slack(Cell const &cell, int plainWorst, int retransmitTime)
{
    int slack = 2 * 1000 / cell.receiverFps;
    if (cell.link.fLoss > 0.0)
        slack += plainWorst;
    if (cell.outage > 0)
        slack += cell.outage + RigResendAfter(cell.outage) + 2 * retransmitTime;
    return slack;
}

class OnlineSideBySide : public OnlineRigTest
{
};

// Each cell's service run and its plain run, side by side, `kCellsAtOnce`
// cells at a time, the longest first so that runs of a like length go
// together: the service's run of cell c is runs[2c], the plain one
// runs[2c + 1].
std::vector<RunReport> RunCells(std::vector<Cell> const &cells, std::string const &folder)
{
    std::vector<size_t> order(cells.size());
    for (size_t c = 0; c < cells.size(); ++c)
        order[c] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&cells](size_t a, size_t b) { return PlanOf(cells[a]).iEnd > PlanOf(cells[b]).iEnd; });
    std::vector<RoomPlan> plans;
    std::vector<bool> plain;
    for (size_t c : order) {
        plans.push_back(PlanOf(cells[c]));
        plain.push_back(false);
        plans.push_back(PlanOf(cells[c]));
        plain.push_back(true);
    }
    std::vector<RunReport> const ordered = RunPlans(plans, plain, folder, 2 * kCellsAtOnce);
    std::vector<RunReport> runs(ordered.size());
    for (size_t i = 0; i < order.size() && 2 * i + 1 < ordered.size(); ++i) {
        runs[2 * order[i]] = ordered[2 * i];
        runs[2 * order[i] + 1] = ordered[2 * i + 1];
    }
    return runs;
}

// What the service's run of the cell failed of the plain pair's, as text
// (empty when nothing): the messages the plain pair delivered, its kept
// connection, its worst wait and the slack, and no error nor duplicate.
// The cell's worst waits and what the service's may be are printed, so
// that a run shows how close each cell came.
std::string Verdict(Cell const &cell, RunReport const &service, RunReport const &reference)
{
    if (!reference.aMembers[0].bReported || !reference.aMembers[1].bReported)
        return "the plain pair did not report\n" + Describe(reference);
    std::vector<int> const &plainWaits = reference.aMembers[0].aWaits[1];
    std::vector<int> const &serviceWaits = service.aMembers[0].aWaits[1];
    std::string failures;
    // The frames of a run, and so the messages sent in them, differ by a
    // few at a high frame rate.
    size_t const sentByBoth = size_t(std::min(service.aMembers[1].iSent, reference.aMembers[1].iSent));
    int plainDrop = -1;
    for (MemberReport const &member : reference.aMembers)
        if (member.iDroppedAt >= 0 && (plainDrop < 0 || member.iDroppedAt < plainDrop))
            plainDrop = member.iDroppedAt;
    std::vector<int> const &plainSentAt = reference.aMembers[0].aSentAt[1];
    std::vector<int> missing;
    for (size_t n = 0; n < plainWaits.size() && n < sentByBoth; ++n)
        if (plainWaits[n] >= 0 && (plainDrop < 0 || plainSentAt[n] < plainDrop - kTimeOutSpread) &&
            (n >= serviceWaits.size() || serviceWaits[n] < 0))
            missing.push_back(int(n));
    if (!missing.empty())
        failures += std::to_string(missing.size()) +
                    " messages the plain pair delivered did not come, the first " +
                    std::to_string(missing.front()) + "\n";
    if (Keeps(reference) && !Keeps(service))
        failures += "the plain pair kept its connection, the service did not\n";
    int const plainWorst = WorstCommonWait(plainWaits, serviceWaits);
    int const serviceWorst = WorstCommonWait(serviceWaits, plainWaits);
    int const allowed = plainWorst + Slack(cell, plainWorst, RetransmitTime(service, reference));
    printf("cell: %-52s worst: service %6d plain %6d  allowed %6d  margin %6d\n", cell.name, serviceWorst,
           plainWorst, allowed, allowed - serviceWorst);
    if (serviceWorst > allowed)
        failures += "the service's worst wait " + std::to_string(serviceWorst) +
                    " ms passes the plain pair's " + std::to_string(plainWorst) + " ms and its slack, " +
                    std::to_string(allowed) + " ms\n";
    for (MemberReport const &member : service.aMembers) {
        if (member.iErrors != 0)
            failures += std::to_string(member.iErrors) + " errors, the first " + member.sFirstError + "\n";
        if (member.iDuplicates != 0)
            failures += std::to_string(member.iDuplicates) + " messages delivered twice\n";
    }
    if (failures.empty())
        return failures;
    return failures + Summary("service", service, plainWaits) +
           Summary("plain ENet", reference, serviceWaits);
}

// A cell that fails is run once more, side by side again, and judged by
// that run: a worst wait is one message's, which a loaded machine may hold
// up in one run and not in the other (two frames of slack cover the frame
// a message may miss, not a pause of the process), while a service that
// is late or loses messages fails both runs.
TEST_F(OnlineSideBySide, TheServiceDeliversAndKeepsWhatPlainENetDoesAsSoon)
{
    std::vector<Cell> const cells = TableOfCells();
    std::vector<RunReport> const runs = RunCells(cells, Folder("cells"));
    ASSERT_EQ(runs.size(), 2 * cells.size());
    std::vector<Cell> again;
    std::vector<std::string> firstVerdicts;
    for (size_t c = 0; c < cells.size(); ++c) {
        std::string const verdict = Verdict(cells[c], runs[2 * c], runs[2 * c + 1]);
        if (verdict.empty())
            continue;
        printf("run again: %s\n%s", cells[c].name, verdict.c_str());
        again.push_back(cells[c]);
        firstVerdicts.push_back(verdict);
    }
    if (again.empty())
        return;
    std::vector<RunReport> const rerun = RunCells(again, Folder("again"));
    ASSERT_EQ(rerun.size(), 2 * again.size());
    for (size_t c = 0; c < again.size(); ++c) {
        std::string const verdict = Verdict(again[c], rerun[2 * c], rerun[2 * c + 1]);
        EXPECT_TRUE(verdict.empty()) << again[c].name << "\nfirst run:\n"
                                     << firstVerdicts[c] << "second run:\n"
                                     << verdict;
    }
}

// The spread of plain ENet against plain ENet: each cell's plain pair twice,
// side by side at the same load as above, and how much the worst waits of
// the two differ. Not a check: a measurement for the allowances above, run
// with --gtest_also_run_disabled_tests.
TEST_F(OnlineSideBySide, DISABLED_PlainAgainstPlainSpread)
{
    std::vector<Cell> const cells = TableOfCells();
    std::vector<RoomPlan> plans;
    for (Cell const &cell : cells)
        for (int copy = 0; copy < 2; ++copy)
            plans.push_back(PlanOf(cell));
    std::vector<RunReport> const runs =
        RunPlans(plans, std::vector<bool>(plans.size(), true), Folder("spread"), 2 * kCellsAtOnce);
    ASSERT_EQ(runs.size(), plans.size());
    for (size_t c = 0; c < cells.size(); ++c) {
        std::vector<int> const &first = runs[2 * c].aMembers[0].aWaits[1];
        std::vector<int> const &second = runs[2 * c + 1].aMembers[0].aWaits[1];
        int const a = WorstCommonWait(first, second);
        int const b = WorstCommonWait(second, first);
        int const allowed = Slack(cells[c], std::min(a, b), RetransmitTime(runs[2 * c], runs[2 * c + 1]));
        printf("spread: %-52s worst %6d %6d  difference %6d  allowed %6d%s\n%s%s", cells[c].name, a, b,
               std::abs(a - b), allowed, std::abs(a - b) > allowed ? "  BEYOND" : "",
               Describe(runs[2 * c]).c_str(), Describe(runs[2 * c + 1]).c_str());
    }
}

} // namespace SideBySideTests
