/*
 * Holds records in one list behind one lock, so that any thread can add work while one thread
 * carries it out. The push functions build a complete record and hand it to Append; ProcessAll
 * takes records from the front and Handle picks the receiver by type. Script events carry their
 * own copies of texts, platform data and visual log lines travel as small byte blocks, and
 * deferred log lines as a string. The lock is held for the whole drain, handlers included, so a
 * slow handler holds up the threads that push.
 */
#include "plugin/core/Events.h"

#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/matching/Matching.h"
#include "plugin/save/Save.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A queued script event. The texts it points to are its own copies, so
// that they outlive the pool or packet they came from.
struct QueuedScriptEvent
{
    // A list, because its elements stay put when more are added. In a vector, growth would move
    // the strings, and a short text kept inside its string object would move with it, leaving the
    // variables pointing at the old place.
    std::list<std::string> lTexts;
    KVRX::AIVariable vModel;
    KVRX::AIVariable vEvent;
    std::vector<KVRX::AIVariable> aValues;

    // Gives back a variable whose text lives in this event. Other values pass through unchanged,
    // as they have no text to keep alive.
    KVRX::AIVariable Keep(KVRX::AIVariable const &value)
    {
        if (!value.IsString())
            return value;
        lTexts.emplace_back(value.GetStringValue());
        return KVRX::AIVariable(lTexts.back().c_str());
    }
};

// One shape for all types: iType decides whether aData, pEvent or sLine carries the payload, and
// the others stay empty.
struct EventRecord
{
    int iType = 0;
    int iSize = 0;
    unsigned char aData[Events::kMaxDataSize] = {};
    // Held by pointer, so moving the record in and out of the queue leaves the event, and the
    // texts its variables point to, where they are.
    std::unique_ptr<QueuedScriptEvent> pEvent;
    std::string sLine; // deferred log lines
};

struct EventQueue
{
    // Recursive because handlers run while ProcessAll holds it and may push or log on the same
    // thread; a plain mutex would lock that thread against itself.
    std::recursive_mutex oMutex;
    std::list<EventRecord> lRecords;
    bool bDraining = false;
};

EventQueue &Queue()
{
    // Created on first use, so a push made while other static objects are still being set up finds
    // a finished queue.
    static EventQueue queue;
    return queue;
}

// Takes the record over by move. Callers fill it before this point, so copying texts and data is
// done outside the lock.
void Append(EventRecord &&record)
{
    EventQueue &queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.oMutex);
    queue.lRecords.push_back(std::move(record));
}

constexpr char kDebugLogTag[] = "Debug.Log";
constexpr int kVisualLogLines = 10;

// The label's text; "" when it has none.
std::string GetLabelText(KVRX::AIVariable const &label)
{
    char const *text = CallEngine(&KVRX::AIEngineAPI::hud_getLabelText, {label}).GetStringValue();
    return text != nullptr ? text : "";
}

void SetLabelText(KVRX::AIVariable const &label, std::string const &text)
{
    CallEngine(&KVRX::AIEngineAPI::hud_setLabelText, {label, KVRX::AIVariable(text.c_str())});
}

// The newest line goes on top; the oldest lines go while the label holds
// more than ten. A label that still reports too many lines but holds no
// line break (one long wrapped line) is left as it is.
void ShowLogLine(char const *line)
{
    KVRX::AIVariable const user = GetCurrentUserVariable();
    KVRX::AIVariable const label =
        CallEngine(&KVRX::AIEngineAPI::hud_getComponent, {user, KVRX::AIVariable(kDebugLogTag)});
    // Without the label the line is simply dropped, with no warning: a warning here would queue
    // another visual line and lead straight back to this point.
    if (label.IsNil())
        return;
    // A label holding "b", break, "a" becomes "c", break, "b", break, "a" when the line is "c".
    SetLabelText(label, std::string(line) + "\n" + GetLabelText(label));
    for (;;) {
        KVRX::AIVariable const lines =
            CallEngine(&KVRX::AIEngineAPI::hud_getLabelTextTotalLineCount, {label});
        // An answer that is neither a number nor a text ends the trimming, as does a count of 10
        // or less.
        if (!(lines.IsNumber() || lines.IsString()) || lines.GetNumberValue() <= float(kVisualLogLines))
            return;
        std::string text = GetLabelText(label);
        size_t const lastBreak = text.rfind('\n');
        if (lastBreak == std::string::npos)
            return;
        // Cuts from the last break to the end, which drops the bottom and so oldest line. With 11
        // one-line entries, one pass leaves 10. The count is then asked for again, because a
        // wrapped entry can take up several lines.
        text.erase(lastBreak);
        SetLabelText(label, text);
    }
}

void HandleScriptEvent(QueuedScriptEvent const &event)
{
    KVRX::AIVariable const user = GetCurrentUserVariable();
    int const count = static_cast<int>(event.aValues.size());
    // A model that is not a string, such as nil, means all of the user's models.
    if (event.vModel.IsString())
        SendEventImmediateToModel(count, event.aValues.data(), user, event.vModel, event.vEvent);
    else
        SendEventImmediateToAllModels(event.aValues.data(), count, user, event.vEvent);
}

// Runs on the draining thread with the queue's lock held. Data for a service whose global pointer
// is null is dropped without a log line.
void Handle(EventRecord const &record)
{
    switch (record.iType) {
    case Events::kTypeScriptEvent:
        if (record.pEvent != nullptr)
            HandleScriptEvent(*record.pEvent);
        break;
    case Events::kTypeMatchingData:
        if (gMatching != nullptr)
            gMatching->OnPlatformData(record.aData, record.iSize);
        break;
    case Events::kTypeKessnetData:
        if (gKessnet != nullptr)
            gKessnet->OnPlatformData(record.aData, record.iSize);
        break;
    case Events::kTypeSaveData:
        if (gSave != nullptr)
            gSave->OnPlatformData(record.aData, record.iSize);
        break;
    case Events::kTypeLogLine:
        // The bytes can be read as a text because PushData sets the last one to 0, and a record of
        // size 0 still has its zero-filled array.
        ShowLogLine(reinterpret_cast<char const *>(record.aData));
        break;
    case Events::kTypeDeferredMessage:
    case Events::kTypeDeferredWarning:
        // With the visual log on, this queues a further record for the label, which the running
        // pass also handles.
        WriteEngineLog(record.iType == Events::kTypeDeferredWarning, record.sLine.c_str());
        break;
    default:
        LogWarning("Events: unknown event type to process: %d", record.iType);
        break;
    }
}

} // namespace

void Events::PushEvent(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &model,
                       KVRX::AIVariable const &event)
{
    EventRecord record;
    record.iType = kTypeScriptEvent;
    record.iSize = 24;
    record.pEvent = std::make_unique<QueuedScriptEvent>();
    // Keep is called on the record's own event, so the copies live exactly as long as the
    // variables that point to them.
    record.pEvent->vModel = record.pEvent->Keep(model);
    record.pEvent->vEvent = record.pEvent->Keep(event);
    for (int i = 0; i < count; ++i)
        record.pEvent->aValues.push_back(record.pEvent->Keep(values[i]));
    Append(std::move(record));
}

void Events::PushLogLine(char const *text, int size) { PushData(kTypeLogLine, text, size); }

void Events::PushData(int type, void const *data, int size)
{
    // The bounds come before the copy into the fixed array: 100 bytes are accepted, while 101 or a
    // negative size is refused.
    if (size < 0 || size > kMaxDataSize) {
        LogError("Events: event data too big: %d (type=%d)", size, type);
        return;
    }
    // A script event carries its values in a record of its own (PushEvent);
    // as a block it would have none to deliver.
    if (type == kTypeScriptEvent || (data == nullptr && size > 0)) {
        LogError("Events: event data without a payload refused (type=%d, size=%d)", type, size);
        return;
    }
    EventRecord record;
    record.iType = type;
    record.iSize = size;
    if (size > 0)
        memcpy(record.aData, data, size_t(size));
    // Forces the terminator whatever the caller sent, so a text without one loses its last
    // character instead of being read past its end.
    if (type == kTypeLogLine && size > 0)
        record.aData[size - 1] = '\0';
    Append(std::move(record));
}

void Events::PushDeferredLogLine(bool warning, char const *line)
{
    EventRecord record;
    record.iType = warning ? kTypeDeferredWarning : kTypeDeferredMessage;
    // Kept as a string rather than in aData, since a formatted line can be far longer than 100
    // bytes.
    record.sLine = line;
    Append(std::move(record));
}

void Events::ProcessAll()
{
    EventQueue &queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.oMutex);
    // A handler that drains again (a script calling kessnet.update from an
    // event) leaves the records to the pass already running.
    if (queue.bDraining)
        return;
    queue.bDraining = true;
    while (!queue.lRecords.empty()) {
        // The record leaves the list before it is handled. A handler may then push more records,
        // or clear the queue, without destroying the one in use.
        EventRecord record = std::move(queue.lRecords.front());
        queue.lRecords.pop_front();
        Handle(record);
    }
    // Reset only once the list is empty; while the flag is set, a nested ProcessAll on this thread
    // returns at once.
    queue.bDraining = false;
}

int Events::GetCount()
{
    EventQueue &queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.oMutex);
    return static_cast<int>(queue.lRecords.size());
}

void Events::Clear()
{
    EventQueue &queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.oMutex);
    // Called from inside a handler, this drops the waiting records but not the one being handled,
    // which is already out of the list.
    queue.lRecords.clear();
}
