#pragma once

// A piece of slow work the job thread runs: Process is called on the worker
// thread with the kind of work it was queued with. It must not call the
// engine.
class IJobProcessor
{
public:
    virtual ~IJobProcessor() = default;
    virtual void Process(int kind) = 0;
};
