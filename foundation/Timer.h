#pragma once

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

// Measures elapsed time in seconds from the last Reset to the last Update:
// frame times, load durations, the idle time of worker threads. It reads the
// high-resolution monotonic counter when the system has one and a
// millisecond clock otherwise; the choice is made once per process.
class Timer
{
public:
    // Where a timer reads the time. The system source reads
    // clock_gettime(CLOCK_MONOTONIC); tests install their own.
    struct ClockSource
    {
        // Ticks per second of the counter; false when there is no counter.
        bool (*QueryFrequency)(int64_t *frequency);
        int64_t (*ReadCounter)();
        // A wrapping 32-bit millisecond clock.
        uint32_t (*ReadMilliseconds)();
    };

    // Elapsed values never go below this, so that callers may divide by them.
    static constexpr double kMinimumElapsed = 1e-10;

    Timer();

    void Reset();
    void Update();
    float UpdateAndGetDt();
    // Seconds from the last Reset to the last Update; 0 right after Reset.
    float GetElapsed() const { return fElapsed; }

    // Replaces the clock every timer reads and calibrates again; null
    // restores the system clock.
    static void SetClockSource(ClockSource const *source);

private:
    static void Calibrate();
    static ClockSource const &Source();

    float fElapsed = 0.0f;
    // High-resolution path: the counter at Reset.
    int64_t iStartCounter = 0;
    // Millisecond path: the clock at Reset as whole seconds and microseconds.
    uint32_t iStartSeconds = 0;
    uint32_t iStartMicroseconds = 0;

    static std::atomic<bool> bProcessorCalibrated;
    static std::atomic<bool> bProcessorHRTimerAvailable;
    static std::atomic<int64_t> iProcessorFrequency;
};

} // namespace Tovarin::EngineCore
