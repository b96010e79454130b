/*
 * Keeps the counters, texts and child stack of a running operation readable from another thread.
 * Changes to a text, the titles or the children happen while the busy flag is held; the counter
 * setters are plain atomic stores without it. Setters then call the observers. A stop request goes
 * to the cancel flag of the record on top of the child stack, and popping that child brings the
 * request back here. The busy flag is not recursive, so code that holds it must not call a method
 * that takes it.
 */
#include "foundation/ProgressData.h"

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr auto kLongWait = std::chrono::milliseconds(1);

// Yielding suits a holder that is merely copying a string; sleeping spares the processor when the
// wait may last longer.
void Pause(bool longWait)
{
    if (longWait)
        std::this_thread::sleep_for(kLongWait);
    else
        std::this_thread::yield();
}

} // namespace

ProgressData::ProgressData() { ResetProgress(); }

ProgressData::ProgressData(ProgressData const &other) { CopyFrom(other); }

// The children are not owned; the innermost one is asked to stop, since the
// operation that watched it is going away.
ProgressData::~ProgressData()
{
    // Waits for a thread that is still copying a text. A child left on the stack is written
    // through its pointer below, so it must be popped before it is destroyed.
    TakeBusy(true);
    if (aProgressChildren.IsEmpty())
        bProgressCancel.store(true, std::memory_order_release);
    else
        aProgressChildren.GetLast()->bProgressCancel.store(true, std::memory_order_release);
    aProgressChildren.RemoveAll(true, true);
    aProgressStepTitles.RemoveAll(true, true);
    sProgressStepDescr.Empty();
    sProgressAction.Empty();
    sProgressTitle.Empty();
    ReleaseBusy();
}

ProgressData &ProgressData::operator=(ProgressData const &other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

// Strings, titles and the children stack are copied, never shared.
void ProgressData::CopyFrom(ProgressData const &other)
{
    // The source is copied into locals under its own flag, which is dropped before this record's
    // flag is taken. No thread holds two flags here, so two records copied into each other at once
    // cannot block each other forever.
    other.TakeBusy(true);
    Array<String> titles(other.aProgressStepTitles);
    String descr(other.sProgressStepDescr), action(other.sProgressAction), title(other.sProgressTitle);
    Array<ProgressData *> children(other.aProgressChildren);
    bool cancel = other.bProgressCancel.load(std::memory_order_acquire);
    other.ReleaseBusy();

    TakeBusy(true);
    iProgressPosition.store(other.GetProgressPosition(), std::memory_order_relaxed);
    iProgressMaxPosition.store(other.GetProgressMaxPosition(), std::memory_order_relaxed);
    iProgressStep.store(other.GetProgressStep(), std::memory_order_relaxed);
    aProgressStepTitles = titles;
    sProgressStepDescr = descr;
    sProgressAction = action;
    sProgressTitle = title;
    aProgressChildren = children;
    pParentProgress = other.pParentProgress;
    bProgressCancel.store(cancel, std::memory_order_release);
    pProgressCallBack = other.pProgressCallBack;
    pDataChangedCallBack = other.pDataChangedCallBack;
    pUserData = other.pUserData;
    ReleaseBusy();
}

// ---------------------------------------------------------------- busy flag

void ProgressData::TakeBusy(bool longWait) const
{
    // The exchange returns the old value: false means this thread has just taken the flag, true
    // that another holder is at work. Acquire pairs with the release store in ReleaseBusy, so the
    // new holder sees what the last one wrote.
    while (bProgressBusy.exchange(true, std::memory_order_acquire))
        Pause(longWait);
}

void ProgressData::ReleaseBusy() const { bProgressBusy.store(false, std::memory_order_release); }

void ProgressData::WaitUntilNotBusy() const
{
    while (bProgressBusy.load(std::memory_order_acquire))
        Pause(false);
}

// Observers hear of a change after the busy flag is down again, on the
// thread that made the change.
void ProgressData::Notify()
{
    // Both callbacks run inside the setter call, so a slow observer slows the operation itself.
    if (pProgressCallBack != nullptr)
        pProgressCallBack();
    if (pDataChangedCallBack != nullptr)
        pDataChangedCallBack(pUserData);
}

// ---------------------------------------------------------------- values

void ProgressData::SetProgressPosition(uint32_t position)
{
    // Relaxed order is enough because no other data is published through the counter; a watcher
    // may briefly pair a new position with an older maximum.
    iProgressPosition.store(position, std::memory_order_relaxed);
    Notify();
}

void ProgressData::SetProgressMaxPosition(uint32_t maxPosition)
{
    iProgressMaxPosition.store(maxPosition, std::memory_order_relaxed);
    Notify();
}

void ProgressData::SetProgressStep(uint32_t step)
{
    iProgressStep.store(step, std::memory_order_relaxed);
    Notify();
}

// Common path of the three text setters. Notify has to follow the release: an observer that calls
// a text getter takes the same flag and would otherwise spin forever on its own thread.
void ProgressData::SetString(String &target, String const &text)
{
    TakeBusy(false);
    target = text;
    ReleaseBusy();
    Notify();
}

void ProgressData::SetProgressStepDescr(String const &text) { SetString(sProgressStepDescr, text); }
void ProgressData::SetProgressAction(String const &text) { SetString(sProgressAction, text); }
void ProgressData::SetProgressTitle(String const &text) { SetString(sProgressTitle, text); }

void ProgressData::AddProgressStepTitle(String const &title)
{
    TakeBusy(false);
    aProgressStepTitles.Add(title);
    ReleaseBusy();
    Notify();
}

// With two titles, index 1 replaces the second, while index 5 appends and the title ends up at
// index 2.
void ProgressData::SetProgressStepTitleAt(uint32_t index, String const &title)
{
    TakeBusy(false);
    if (index < aProgressStepTitles.GetCount())
        aProgressStepTitles.SetAt(index, title);
    else
        aProgressStepTitles.Add(title);
    ReleaseBusy();
    Notify();
}

// The texts are copied while the busy flag is held: a reference would
// let the watcher read a string the worker is replacing.
String ProgressData::CopyString(String const &text) const
{
    TakeBusy(false);
    String copy(text);
    ReleaseBusy();
    return copy;
}

String ProgressData::GetProgressStepDescr() const { return CopyString(sProgressStepDescr); }

String ProgressData::GetProgressAction() const { return CopyString(sProgressAction); }

String ProgressData::GetProgressTitle() const { return CopyString(sProgressTitle); }

// An index past the titles gives an empty title instead of reading past the
// array.
String ProgressData::GetProgressStepTitleAt(uint32_t index) const
{
    // The bounds check and the read share one hold of the flag, so ResetProgress cannot empty the
    // titles in between.
    TakeBusy(false);
    String title;
    if (index < aProgressStepTitles.GetCount())
        title = aProgressStepTitles[index];
    ReleaseBusy();
    return title;
}

uint32_t ProgressData::GetProgressStepTitleCount() const
{
    WaitUntilNotBusy();
    return aProgressStepTitles.GetCount();
}

// ---------------------------------------------------------------- children

void ProgressData::AddProgressChild(ProgressData *child)
{
    // The newest child sits at the end of the array, where GetLast and RemoveLast look, so nested
    // operations must be popped in the reverse order of their pushes.
    if (child == nullptr)
        return;
    TakeBusy(false);
    child->pParentProgress = this;
    aProgressChildren.Add(child);
    ReleaseBusy();
}

void ProgressData::RemoveProgressChild()
{
    TakeBusy(false);
    if (!aProgressChildren.IsEmpty()) {
        // StopProgress marks the top child rather than this record, so the request must be read
        // before the pop or the outer operation would not hear of it.
        bool childCancel = aProgressChildren.GetLast()->bProgressCancel.load(std::memory_order_acquire);
        bProgressCancel.store(childCancel, std::memory_order_release);
        aProgressChildren.RemoveLast();
    }
    ReleaseBusy();
}

// Looks one level deep: the top of this record's own stack, not the children of that child. The
// record does not keep the returned child alive.
ProgressData *ProgressData::GetProgressObject()
{
    TakeBusy(false);
    ProgressData *top = aProgressChildren.IsEmpty() ? this : aProgressChildren.GetLast();
    ReleaseBusy();
    return top;
}

bool ProgressData::HasChild()
{
    TakeBusy(false);
    bool has = !aProgressChildren.IsEmpty();
    ReleaseBusy();
    return has;
}

// ---------------------------------------------------------------- lifecycle

void ProgressData::StopProgress()
{
    // The flag is held from choosing the record until it is marked. A concurrent
    // RemoveProgressChild thus either runs later and carries the mark over, or has already
    // shortened the stack before the choice is made.
    TakeBusy(true);
    ProgressData *top = aProgressChildren.IsEmpty() ? this : aProgressChildren.GetLast();
    top->bProgressCancel.store(true, std::memory_order_release);
    ReleaseBusy();
}

// Also serves the constructor, where the member initialisers have already cleared the busy flag. A
// pending stop is withdrawn, child pointers are dropped without touching the children, and
// observers are not called.
void ProgressData::ResetProgress()
{
    TakeBusy(true);
    bProgressCancel.store(false, std::memory_order_release);
    iProgressPosition.store(0, std::memory_order_relaxed);
    iProgressMaxPosition.store(0, std::memory_order_relaxed);
    iProgressStep.store(0, std::memory_order_relaxed);
    aProgressStepTitles.RemoveAll(true, true);
    sProgressStepDescr.Empty();
    sProgressAction.Empty();
    sProgressTitle.Empty();
    aProgressChildren.RemoveAll(true, true);
    ReleaseBusy();
}

} // namespace Tovarin::EngineCore
