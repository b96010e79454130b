/*
 * Turns readings of a replaceable clock into elapsed seconds. The first Timer constructed
 * calibrates, which settles for the whole process whether the counter or the millisecond clock is
 * used. Reset then stores a start value for that path, and Update reads the same clock again,
 * subtracts and applies the lower limit. A start value belongs to the clock it came from, so after
 * SetClockSource a timer has to be Reset before its next Update gives a meaningful time.
 */
#include "foundation/Timer.h"

#include <ctime>

namespace Tovarin::EngineCore {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr uint32_t kMicrosecondsPerMillisecond = 1000;
constexpr double kSecondsPerMicrosecond = 0.000001;

// The counter is built from nanoseconds, so its frequency is fixed whatever the resolution is;
// clock_getres only tells whether the clock exists.
bool SystemQueryFrequency(int64_t *frequency)
{
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return false;
    *frequency = kNanosecondsPerSecond;
    return true;
}

int64_t SystemReadCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before multiplying, so the product is formed in 64 bits: 2 s and 5
    // ns give 2000000005.
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

uint32_t SystemReadMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is formed in 64 bits and then cut to 32, so it wraps after about 49.7 days; 3 s and
    // 250000000 ns give 3250.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * kMillisecondsPerSecond +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

constexpr Timer::ClockSource kSystemClock = {SystemQueryFrequency, SystemReadCounter, SystemReadMilliseconds};

// Only the pointer is kept, so an installed source must stay alive for as long as timers may read
// it.
std::atomic<Timer::ClockSource const *> gSource{&kSystemClock};

} // namespace

std::atomic<bool> Timer::bProcessorCalibrated{false};
std::atomic<bool> Timer::bProcessorHRTimerAvailable{false};
std::atomic<int64_t> Timer::iProcessorFrequency{0};

Timer::ClockSource const &Timer::Source() { return *gSource.load(); }

void Timer::SetClockSource(ClockSource const *source)
{
    gSource.store(source != nullptr ? source : &kSystemClock);
    Calibrate();
}

void Timer::Calibrate()
{
    int64_t frequency = 0;
    // A frequency of 0 counts as no counter, because Update divides by it.
    bool const available = Source().QueryFrequency(&frequency) && frequency != 0;
    iProcessorFrequency = available ? frequency : 0;
    bProcessorHRTimerAvailable = available;
    // Set last, so a thread that sees the flag true also sees the availability stored before it.
    bProcessorCalibrated = true;
}

Timer::Timer()
{
    if (!bProcessorCalibrated)
        Calibrate();
    Reset();
}

void Timer::Reset()
{
    ClockSource const &source = Source();
    int64_t frequency = 0;
    if (bProcessorHRTimerAvailable && source.QueryFrequency(&frequency)) {
        iProcessorFrequency = frequency;
        iStartCounter = source.ReadCounter();
    } else {
        uint32_t const now = source.ReadMilliseconds();
        iStartSeconds = now / kMillisecondsPerSecond;
        // 3250 ms is kept as 3 s and 250000 microseconds.
        iStartMicroseconds = (now % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond;
    }
    fElapsed = 0.0f;
}

void Timer::Update()
{
    ClockSource const &source = Source();
    double elapsed;
    int64_t frequency = 0;
    if (bProcessorHRTimerAvailable && source.QueryFrequency(&frequency) && frequency != 0) {
        iProcessorFrequency = frequency;
        // Subtracting as integers first keeps the small difference exact even when the counter
        // values are huge.
        int64_t const ticks = source.ReadCounter() - iStartCounter;
        elapsed = static_cast<double>(ticks) / static_cast<double>(frequency);
    } else {
        uint32_t const now = source.ReadMilliseconds();
        double const nowSeconds = (now / kMillisecondsPerSecond) + (now % kMillisecondsPerSecond) *
                                                                       kMicrosecondsPerMillisecond *
                                                                       kSecondsPerMicrosecond;
        double const startSeconds = iStartSeconds + iStartMicroseconds * kSecondsPerMicrosecond;
        elapsed = nowSeconds - startSeconds;
    }
    // A clock that stood still or reads earlier than the start also ends here, so the result stays
    // positive.
    if (elapsed < kMinimumElapsed)
        elapsed = kMinimumElapsed;
    fElapsed = static_cast<float>(elapsed);
}

float Timer::UpdateAndGetDt()
{
    Update();
    return fElapsed;
}

} // namespace Tovarin::EngineCore
