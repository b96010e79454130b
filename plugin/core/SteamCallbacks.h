#pragma once

// Steam callback and call-result handlers that forward to a member function
// of their owner. Both run on the thread that pumps Steam callbacks.

#include "platform/steam/SteamAPI.h"

// A callback of one id: registered with Register, removed by Unregister or
// the destructor (only when registered).
template <class Owner, class Data> class SteamCallbackMember : public SteamCallbackHandler
{
public:
    using Function = void (Owner::*)(Data const *);

    SteamCallbackMember(Owner *owner, Function function, int callbackID)
        : pOwner(owner), pFunction(function), iCallbackID(callbackID)
    {
    }
    ~SteamCallbackMember() override { Unregister(); }
    SteamCallbackMember(SteamCallbackMember const &) = delete;
    SteamCallbackMember &operator=(SteamCallbackMember const &) = delete;

    void Register()
    {
        if (!bRegistered)
            SteamAPI_RegisterCallback(this, iCallbackID);
        bRegistered = true;
    }
    void Unregister()
    {
        if (bRegistered)
            SteamAPI_UnregisterCallback(this);
        bRegistered = false;
    }
    bool IsRegistered() const { return bRegistered; }

    void Run(void const *data) override { (pOwner->*pFunction)(static_cast<Data const *>(data)); }
    void Run(void const *, bool, SteamAPICall_t) override {}

private:
    Owner *pOwner;
    Function pFunction;
    int iCallbackID;
    bool bRegistered = false;
};

// The result of one call at a time: Set registers for a call (dropping the
// one before), the result runs the function once with the I/O-failure flag.
template <class Owner, class Data> class SteamCallResultMember : public SteamCallbackHandler
{
public:
    using Function = void (Owner::*)(Data const *, bool ioFailure);

    SteamCallResultMember(Owner *owner, Function function) : pOwner(owner), pFunction(function) {}
    ~SteamCallResultMember() override { Cancel(); }
    SteamCallResultMember(SteamCallResultMember const &) = delete;
    SteamCallResultMember &operator=(SteamCallResultMember const &) = delete;

    void Set(SteamAPICall_t call)
    {
        Cancel();
        iCall = call;
        if (call != 0)
            SteamAPI_RegisterCallResult(this, call);
    }
    void Cancel()
    {
        if (iCall != 0)
            SteamAPI_UnregisterCallResult(this, iCall);
        iCall = 0;
    }

    void Run(void const *) override {}
    void Run(void const *data, bool ioFailure, SteamAPICall_t call) override
    {
        if (call != iCall)
            return;
        iCall = 0;
        (pOwner->*pFunction)(static_cast<Data const *>(data), ioFailure);
    }

private:
    Owner *pOwner;
    Function pFunction;
    SteamAPICall_t iCall = 0;
};
