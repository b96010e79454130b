#pragma once

// The plug-in's event queue: script events and log lines, pushed from any
// thread and drained on the engine's window thread by kessnet.update. The
// queue outlives games. Pushes made by the draining thread while it drains
// (log lines of the handlers it calls) go in at once and are handled in the
// same pass; pushes from other threads wait until the pass ends.

#include "script/plugin/KVRX.h"

class Events
{
public:
    // Record types.
    static constexpr int kTypeScriptEvent = 0;
    static constexpr int kTypeMatchingData = 1;
    static constexpr int kTypeKessnetData = 2;
    static constexpr int kTypeSaveData = 3;
    static constexpr int kTypeLogLine = 4;
    // Lines logged off the window thread, written to the engine's log when
    // drained.
    static constexpr int kTypeDeferredMessage = 5;
    static constexpr int kTypeDeferredWarning = 6;

    // The payload of a record holds at most this many bytes.
    static constexpr int kMaxDataSize = 100;

    // A script event for the current user: to the AI model named by `model`,
    // or to every AI model of the user when `model` is not a string. The
    // texts of the model, the event and the values are copied.
    static void PushEvent(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &model,
                          KVRX::AIVariable const &event);
    // A visual log line of `size` bytes, its terminator included.
    static void PushLogLine(char const *text, int size);
    // A block for a platform service (types 1 to 3), or any other type but a
    // script event. A script event, or `size` bytes at a null address, is
    // refused (logged).
    static void PushData(int type, void const *data, int size);
    // A whole log line ("KM: " included) written off the window thread.
    static void PushDeferredLogLine(bool warning, char const *line);

    // Handles every record, oldest first, then frees it.
    static void ProcessAll();

    // Records waiting; for tests.
    static int GetCount();
    // Frees every record without handling it.
    static void Clear();
};
