#pragma once

// The plug-in's log. Every line is "KM: " and the formatted text, written to
// the engine's log.message (LogMessage) or log.warning (LogWarning and
// LogError). The engine may be called only from its window thread: a line
// logged on another thread (the job thread) waits in the event queue and
// reaches the engine's log when the queue is next drained there.
// With the visual log on, a copy of each line (cut to 99 characters) is
// queued for the "Debug.Log" label.

void LogMessage(char const *format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(char const *format, ...) __attribute__((format(printf, 1, 2)));
void LogError(char const *format, ...) __attribute__((format(printf, 1, 2)));

// Writes an already formatted line (without prefix) to the engine's log;
// window thread only.
void WriteEngineLog(bool warning, char const *line);

// Counts the warnings and errors logged on the window thread while it is
// the innermost counter alive, and with `holdBack` keeps them out of the
// log: the warnings about a network peer whose warnings keep coming are held
// back for a while. Messages, and lines of other threads, are neither
// counted nor held.
class LogCounter
{
public:
    explicit LogCounter(bool holdBack);
    ~LogCounter();
    LogCounter(LogCounter const &) = delete;
    LogCounter &operator=(LogCounter const &) = delete;

    unsigned GetWritten() const { return iWritten; }
    unsigned GetHeldBack() const { return iHeldBack; }
    // Whether a warning logged now is written (and counts it either way).
    bool Count();

private:
    LogCounter *pOuter = nullptr;
    bool bHoldBack = false;
    unsigned iWritten = 0;
    unsigned iHeldBack = 0;
};

void EnableVisualLog(bool enable);
bool IsVisualLogEnabled();

// The thread that may call the engine: the one that loaded the library,
// then the one that starts games.
void SetWindowThread();
bool IsWindowThread();
