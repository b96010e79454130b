// Rooms of plug-in instances (each in a child process, meeting in the Steam
// stand-in's lobby and connected through a relay) through what players do
// to them: a member leaves and joins again while another member's frame is
// long, a member loads a level for many seconds, a member's link goes down
// for seconds. The room is whole again a few seconds later, every member
// agrees who is connected, every reliable message is heard, and no member
// writes an error line.

#include "OnlineRig.h"

#include <algorithm>
#include <string>
#include <vector>

namespace OnlineRoomTests {

using namespace NetTestSupport;

// Milliseconds from a run's start by which the members have met (a few
// hundred on an idle machine, seconds on a loaded one: up to 4.2 s with
// three of these tests and a side-by-side test at once on eight cores, when
// the messages a member sent before went to no one).
constexpr int kMet = 6000;
// Milliseconds a room has, after the last thing done to it, to be whole
// again: the room's own waits (a second between attempts to dial a member,
// three before one unanswered is given up) and a loaded machine's slowness.
constexpr int kWholeWithin = 5000;
// Milliseconds each run goes on after that, so that a room that came
// together falls apart again within it.
constexpr int kWatch = 2000;

// What every member of a run must show: it reported, wrote no error line,
// sees every other member connected, and each pair agree; the room was
// whole by `wholeBy` and stayed so.
std::string Faults(RunReport const &run, int wholeBy)
{
    std::string faults;
    for (size_t i = 0; i < run.aMembers.size(); ++i) {
        MemberReport const &member = run.aMembers[i];
        std::string const who = "member " + std::to_string(i) + ": ";
        if (!member.bReported) {
            faults += who + "no report\n";
            continue;
        }
        if (member.iErrors != 0)
            faults +=
                who + std::to_string(member.iErrors) + " error lines, the first " + member.sFirstError + "\n";
        if (member.sSeen.find_first_not_of("SC") != std::string::npos)
            faults += who + "sees " + member.sSeen + " at the end\n";
        if (member.iTogether < 0 || member.iApart > wholeBy)
            faults += who + "room whole last from " + std::to_string(member.iApart) + " ms, not by " +
                      std::to_string(wholeBy) + "\n";
        for (size_t j = 0; j < run.aMembers.size(); ++j)
            if (j != i && run.aMembers[j].bReported && j < member.sSeen.size() &&
                i < run.aMembers[j].sSeen.size() &&
                (member.sSeen[j] == 'C') != (run.aMembers[j].sSeen[i] == 'C'))
                faults += who + "sees member " + std::to_string(j) + " as " + member.sSeen[j] +
                          ", who sees it as " + run.aMembers[j].sSeen[i] + "\n";
    }
    return faults;
}

class OnlineRoom : public OnlineRigTest
{
};

// Member 1 leaves the room and, in the same frame, looks for it to join
// again, while member 2 is in a long frame (from a little before) or not;
// twenty runs of each, a few at a time.
TEST_F(OnlineRoom, AMemberLeavesAndRejoinsWhileAnotherMembersFrameIsLong)
{
    constexpr int kRuns = 20;
    constexpr int kLeave = kMet;
    constexpr int kBefore = 100; // the long frame begins this long before the leave
    constexpr size_t kRunsAtOnce = 10;
    int const longFrames[] = {0, 500, 2000};
    std::vector<RoomPlan> plans;
    for (int longFrame : longFrames)
        for (int run = 0; run < kRuns; ++run) {
            RoomPlan plan;
            plan.aMembers.resize(3);
            for (MemberPlan &member : plan.aMembers)
                member.iFps = 30;
            plan.aMembers[1].iLeaveAt = kLeave;
            if (longFrame > 0) {
                plan.aMembers[2].iLongFrameAt = kLeave - kBefore;
                plan.aMembers[2].iLongFrame = longFrame;
            }
            plan.iEnd = kLeave + longFrame + kWholeWithin + kWatch;
            plans.push_back(plan);
        }
    std::vector<RunReport> const runs =
        RunPlans(plans, std::vector<bool>(plans.size(), false), Folder("rejoin"), kRunsAtOnce);
    ASSERT_EQ(runs.size(), plans.size());
    for (size_t l = 0; l < std::size(longFrames); ++l) {
        SCOPED_TRACE("a frame of " + std::to_string(longFrames[l]) + " ms");
        int failed = 0;
        std::string first;
        for (int run = 0; run < kRuns; ++run) {
            RunReport const &report = runs[l * kRuns + size_t(run)];
            // A member that was still joining at kLeave left once it was in.
            int const left = std::max(kLeave, report.aMembers[1].iLeftAt);
            std::string const faults = Faults(report, left + longFrames[l] + kWholeWithin);
            if (faults.empty())
                continue;
            if (failed++ == 0)
                first = "run " + std::to_string(run) + ":\n" + faults + Describe(report);
        }
        EXPECT_EQ(failed, 0) << "runs failed; the first\n" << first;
    }
}

// Member 2's frame (a level loading) lasts 8 or 15 s; the other two go on.
TEST_F(OnlineRoom, EveryPairConnectsAgainAfterALongLevelLoad)
{
    constexpr int kLoad = kMet;
    int const loads[] = {8000, 15000};
    std::vector<RoomPlan> plans;
    for (int load : loads) {
        RoomPlan plan;
        plan.aMembers.resize(3);
        plan.aMembers[2].iLongFrameAt = kLoad;
        plan.aMembers[2].iLongFrame = load;
        plan.iEnd = kLoad + load + kWholeWithin + kWatch;
        plans.push_back(plan);
    }
    std::vector<RunReport> const runs = RunPlans(plans, {false, false}, Folder("load"), plans.size());
    ASSERT_EQ(runs.size(), plans.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("a load of " + std::to_string(loads[i]) + " ms");
        std::string const faults = Faults(runs[i], kLoad + loads[i] + kWholeWithin);
        EXPECT_EQ(faults, "") << Describe(runs[i]);
    }
}

// Member 2's link through the relay is down for 4 or 8 s while every
// member sends a message each frame: it is kept, and every message is
// heard once by everyone, once ENet has sent it again after the outage.
TEST_F(OnlineRoom, AMemberWhoseLinkGoesDownForSecondsIsKeptAndHearsEverything)
{
    constexpr int kCut = kMet + 1000;
    int const outages[] = {4000, 8000};
    std::vector<RoomPlan> plans;
    for (int outage : outages) {
        RoomPlan plan;
        plan.aMembers.resize(3);
        for (MemberPlan &member : plan.aMembers) {
            member.iFps = 30;
            member.iSendFrom = kMet;
            member.iSendUntil = kCut + outage + 1000;
        }
        plan.aOutages.push_back({2, kCut, kCut + outage});
        // kWholeWithin also covers the two retransmit times after
        // RigResendAfter.
        plan.iEnd = kCut + outage + RigResendAfter(outage) + kWholeWithin + kWatch;
        plans.push_back(plan);
    }
    std::vector<RunReport> const runs = RunPlans(plans, {false, false}, Folder("outage"), plans.size());
    ASSERT_EQ(runs.size(), plans.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("an outage of " + std::to_string(outages[i]) + " ms");
        RunReport const &run = runs[i];
        EXPECT_EQ(Faults(run, kCut + outages[i] + kWholeWithin), "") << Describe(run);
        for (size_t to = 0; to < run.aMembers.size(); ++to) {
            MemberReport const &receiver = run.aMembers[to];
            EXPECT_EQ(receiver.iDrops, 0) << "member " << to << "\n" << Describe(run);
            EXPECT_EQ(receiver.iDuplicates, 0) << "member " << to << "\n" << Describe(run);
            for (size_t from = 0; from < run.aMembers.size(); ++from) {
                if (from == to || !receiver.bReported)
                    continue;
                std::vector<int> heard = receiver.aWaits[from];
                heard.resize(size_t(run.aMembers[from].iSent), -1);
                EXPECT_EQ(HeardRanges(heard), run.aMembers[from].iSent > 1
                                                  ? "0-" + std::to_string(run.aMembers[from].iSent - 1)
                                                  : std::string("0"))
                    << "member " << to << " from member " << from << "\n"
                    << Describe(run);
            }
        }
    }
}

// Member 1 or member 2 is killed (its process ends with no word, as in a
// crash) and started again 2 s later: the new process joins the room as
// the same member, its host at the same address as the old one (the same
// relay port). Of member 1's pairs one dials the restarted member and he
// dials the other; member 2 is dialled by both. Five runs of each: every
// pair is connected again within a few seconds of the restart, both sides
// agreeing, and no member writes an error line.
TEST_F(OnlineRoom, AMemberKilledAndStartedAgainIsConnectedAgain)
{
    constexpr int kRuns = 5;
    constexpr int kKill = kMet + 1000;
    constexpr int kRestart = kKill + 2000;
    int const killed[] = {1, 2};
    std::vector<RoomPlan> plans;
    for (int member : killed)
        for (int run = 0; run < kRuns; ++run) {
            RoomPlan plan;
            plan.aMembers.resize(3);
            plan.aMembers[size_t(member)].iKillAt = kKill;
            plan.aMembers[size_t(member)].iRestartAt = kRestart;
            plan.iEnd = kRestart + kWholeWithin + kWatch;
            plans.push_back(plan);
        }
    std::vector<RunReport> const runs =
        RunPlans(plans, std::vector<bool>(plans.size(), false), Folder("restart"), plans.size());
    ASSERT_EQ(runs.size(), plans.size());
    for (size_t k = 0; k < std::size(killed); ++k) {
        SCOPED_TRACE("member " + std::to_string(killed[k]) + " killed");
        for (int run = 0; run < kRuns; ++run) {
            RunReport const &report = runs[k * kRuns + size_t(run)];
            EXPECT_EQ(Faults(report, kRestart + kWholeWithin), "") << "run " << run << "\n"
                                                                   << Describe(report);
        }
    }
}

// Member 2 is killed and not started again: the other two see him leave
// the room within a few seconds (not once ENet gives his connection up,
// half a minute later), and stay connected to each other.
TEST_F(OnlineRoom, AKilledMemberIsSeenGoneWithinSeconds)
{
    constexpr int kKill = kMet + 1000;
    RoomPlan plan;
    plan.aMembers.resize(3);
    plan.aMembers[2].iKillAt = kKill;
    plan.iEnd = kKill + kWholeWithin + kWatch;
    std::vector<RunReport> const runs = RunPlans({plan}, {false}, Folder("killed"), 1);
    ASSERT_EQ(runs.size(), 1u);
    RunReport const &run = runs[0];
    for (int i = 0; i < 2; ++i) {
        MemberReport const &member = run.aMembers[size_t(i)];
        SCOPED_TRACE("member " + std::to_string(i));
        ASSERT_TRUE(member.bReported) << Describe(run);
        EXPECT_EQ(member.iErrors, 0) << Describe(run);
        EXPECT_EQ(member.sSeen, i == 0 ? "SC-" : "CS-") << Describe(run);
        EXPECT_GE(member.iTogether, 0) << Describe(run);
        EXPECT_LE(member.iApart, kKill + kWholeWithin) << Describe(run);
    }
}

} // namespace OnlineRoomTests
