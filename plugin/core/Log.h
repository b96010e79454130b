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

void EnableVisualLog(bool enable);
bool IsVisualLogEnabled();

// The thread that may call the engine: the one that loaded the library,
// then the one that starts games.
void SetWindowThread();
bool IsWindowThread();
