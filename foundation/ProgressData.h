#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

// Progress record of a long operation (opening a pack, parsing XML, building
// meshes). The thread that runs the operation writes it; another thread may
// watch it and ask it to stop. A nested operation pushes its own record as a
// child, so an observer looks at the innermost active record.
//
// The busy flag keeps a watcher from reading a string, the step titles or the
// children while the worker replaces them. Busy, cancel and the integer
// fields are atomics because they cross threads.
class ProgressData
{
public:
    using ProgressCallBack = void (*)();
    using DataChangedCallBack = void (*)(void *userData);

    ProgressData();
    ProgressData(ProgressData const &other);
    virtual ~ProgressData();
    ProgressData &operator=(ProgressData const &other);

    void SetProgressPosition(uint32_t position);
    void SetProgressMaxPosition(uint32_t maxPosition);
    void SetProgressStep(uint32_t step);
    uint32_t GetProgressPosition() const { return iProgressPosition.load(std::memory_order_relaxed); }
    uint32_t GetProgressMaxPosition() const { return iProgressMaxPosition.load(std::memory_order_relaxed); }
    uint32_t GetProgressStep() const { return iProgressStep.load(std::memory_order_relaxed); }

    void SetProgressStepDescr(String const &text);
    void SetProgressAction(String const &text);
    void SetProgressTitle(String const &text);
    void AddProgressStepTitle(String const &title);
    // An index at or past the number of titles appends the title.
    void SetProgressStepTitleAt(uint32_t index, String const &title);

    // Copies taken while no change is in progress, so another thread may
    // read them; a title index past the titles gives an empty title.
    String GetProgressStepDescr() const;
    String GetProgressAction() const;
    String GetProgressTitle() const;
    String GetProgressStepTitleAt(uint32_t index) const;
    uint32_t GetProgressStepTitleCount() const;

    // True after a stop request reached this record.
    bool GetProgressState() const { return bProgressCancel.load(std::memory_order_acquire); }
    // The stop request of this record, for a worker to poll.
    std::atomic<bool> *GetProgressCancel() { return &bProgressCancel; }

    // Children are not owned. A child that finds no room is not pushed.
    void AddProgressChild(ProgressData *child);
    // Pops the top child, carrying its stop request into this record.
    void RemoveProgressChild();
    ProgressData *GetProgressObject();
    bool HasChild();
    ProgressData *GetParentProgress() const { return pParentProgress; }

    // Asks the innermost active record (the top child, else this one) to stop.
    void StopProgress();
    // Back to the state of a new record; the callbacks stay.
    void ResetProgress();

    void SetProgressCallBack(ProgressCallBack callBack) { pProgressCallBack = callBack; }
    void SetProgressDataChangedCallBack(DataChangedCallBack callBack, void *userData)
    {
        pDataChangedCallBack = callBack;
        pUserData = userData;
    }

private:
    // Takes the busy flag, spinning with a zero-length sleep (quick changes)
    // or 1 ms sleeps (waits of the reset, stop and destruction).
    void TakeBusy(bool longWait) const;
    void ReleaseBusy() const;
    void WaitUntilNotBusy() const;
    void Notify();
    void SetString(String &target, String const &text);
    String CopyString(String const &text) const;
    void CopyFrom(ProgressData const &other);

    std::atomic<uint32_t> iProgressPosition{0};
    std::atomic<uint32_t> iProgressMaxPosition{0};
    Array<String> aProgressStepTitles;
    String sProgressStepDescr;
    std::atomic<uint32_t> iProgressStep{0};
    String sProgressAction;
    String sProgressTitle;
    Array<ProgressData *> aProgressChildren;
    ProgressData *pParentProgress = nullptr;
    mutable std::atomic<bool> bProgressBusy{false};
    std::atomic<bool> bProgressCancel{false};
    ProgressCallBack pProgressCallBack = nullptr;
    DataChangedCallBack pDataChangedCallBack = nullptr;
    void *pUserData = nullptr;
};

} // namespace Tovarin::EngineCore
