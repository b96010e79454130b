/*
 * Tests Timer with a clock made of three functions that read global variables, so time passes only
 * when a test changes them. Each fixture test calls Install before it creates its Timer, and
 * TearDown takes the fake out again. A last test runs on the system clock with a real sleep.
 */
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Tovarin::EngineCore::Timer;

namespace {

// A clock the test moves by hand.
int64_t gCounter = 0;
// Ticks per second; zero makes FakeFrequency report that there is no counter.
int64_t gFrequency = 0;
uint32_t gMilliseconds = 0;

bool FakeFrequency(int64_t *frequency)
{
    *frequency = gFrequency;
    return gFrequency != 0;
}
int64_t FakeCounter() { return gCounter; }
uint32_t FakeMilliseconds() { return gMilliseconds; }

constexpr Timer::ClockSource kFakeClock = {FakeFrequency, FakeCounter, FakeMilliseconds};

class FakeClockTimer : public ::testing::Test
{
protected:
    void Install(int64_t frequency)
    {
        gFrequency = frequency;
        // The clocks start away from zero, so a timer that ignored its starting point would give a
        // wrong time.
        gCounter = 1000000;
        gMilliseconds = 5000;
        Timer::SetClockSource(&kFakeClock);
    }
    void TearDown() override { Timer::SetClockSource(nullptr); }
};

TEST_F(FakeClockTimer, MeasuresCounterTicksFromTheLastReset)
{
    Install(1000000);
    Timer timer;
    EXPECT_EQ(timer.GetElapsed(), 0.0f);

    gCounter += 250000;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), 0.25f);
    gCounter += 500000;
    // GetElapsed gives the value of the last update: 750000 ticks since the start at 1000000 per
    // second make 0.75.
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.75f) << "elapsed is measured from Reset, not per call";

    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    gCounter += 100000;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), 0.1f);
}

TEST_F(FakeClockTimer, NeverGivesLessThanTheMinimum)
{
    Install(1000000);
    Timer timer;
    // The counter has not moved, yet an update gives the minimum and not 0.
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), static_cast<float>(Timer::kMinimumElapsed));
    gCounter -= 10;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), static_cast<float>(Timer::kMinimumElapsed))
        << "a counter that went back gave a negative time";
}

TEST_F(FakeClockTimer, FallsBackToTheMillisecondClockWithoutACounter)
{
    Install(0);
    Timer timer;
    gCounter += 123456789; // ignored on this path
    gMilliseconds += 1;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), 0.001f);
    gMilliseconds += 2999;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), 3.0f);

    // Whole seconds and the millisecond part are kept apart at Reset.
    gMilliseconds = 1999;
    timer.Reset();
    // From 1 s and 999 ms to 2 s and 1 ms is one second less 998 ms, which leaves 2 ms.
    gMilliseconds = 2001;
    EXPECT_FLOAT_EQ(timer.UpdateAndGetDt(), 0.002f);
}

TEST(Timer, SystemClockGrowsMonotonically)
{
    Timer timer;
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    float const first = timer.UpdateAndGetDt();
    EXPECT_GE(first, static_cast<float>(Timer::kMinimumElapsed));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    float const second = timer.UpdateAndGetDt();
    // The limit lies below the 20 ms slept to leave some slack.
    EXPECT_GE(second, 0.015f);
    EXPECT_GT(second, first);
}

} // namespace
