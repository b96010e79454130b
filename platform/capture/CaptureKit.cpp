/*
 * Keeps an indexed list of video capture sources, made of those the program registers and those
 * the system reports through V4L2. ListDevices builds the list, and the other index-based calls
 * look a source up in the latest one, so it has to run before an index means anything. One mutex
 * guards both the registered and the listed sources; starting, stopping by index and reading
 * frames happen after it is released.
 */
#include "platform/capture/CaptureKit.h"

#include "platform/capture/V4L2CaptureSource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Tovarin::Platform {

namespace {

struct KitState
{
    std::mutex oLock;
    std::vector<std::shared_ptr<CaptureSource>> aRegistered;
    std::vector<std::shared_ptr<CaptureSource>> aListed;
};

KitState &KitStateOf()
{
    // Built on first use, which C++ guarantees happens once even when several threads call at the
    // same time.
    static KitState state;
    return state;
}

std::shared_ptr<CaptureSource> FindDevice(uint32_t index)
{
    KitState &state = KitStateOf();
    std::lock_guard<std::mutex> guard(state.oLock);
    // The returned shared pointer keeps the device alive after the lock is gone, even if another
    // thread unregisters it meanwhile.
    return index < state.aListed.size() ? state.aListed[index] : nullptr;
}

} // namespace

uint32_t CaptureKit::ListDevices()
{
    KitState &state = KitStateOf();
    std::vector<std::shared_ptr<CaptureSource>> system = V4L2CaptureSource::ListDevices(kMaxDevices);
    std::lock_guard<std::mutex> guard(state.oLock);
    // Registered sources come first: with two of them and three system devices, indices 0 and 1
    // are the registered ones and 2 to 4 the system's.
    std::vector<std::shared_ptr<CaptureSource>> listed = state.aRegistered;
    for (std::shared_ptr<CaptureSource> &device : system) {
        // A system device that runs stays the object that runs it.
        auto const *found = static_cast<V4L2CaptureSource const *>(device.get());
        for (std::shared_ptr<CaptureSource> const &old : state.aListed) {
            auto const *running = dynamic_cast<V4L2CaptureSource const *>(old.get());
            if (running != nullptr && running->IsStarted() && running->GetPath() == found->GetPath())
                device = old;
        }
        listed.push_back(device);
    }
    // The cut falls at the end, so system devices are dropped before registered ones.
    if (listed.size() > kMaxDevices)
        listed.resize(kMaxDevices);
    // A running device that left the list is stopped: nothing can reach it.
    for (std::shared_ptr<CaptureSource> const &old : state.aListed)
        if (old->IsStarted() && std::find(listed.begin(), listed.end(), old) == listed.end())
            old->Stop();
    state.aListed = std::move(listed);
    return uint32_t(state.aListed.size());
}

uint32_t CaptureKit::GetDeviceCount()
{
    KitState &state = KitStateOf();
    std::lock_guard<std::mutex> guard(state.oLock);
    return uint32_t(state.aListed.size());
}

std::string CaptureKit::GetDeviceName(uint32_t index)
{
    std::shared_ptr<CaptureSource> device = FindDevice(index);
    return device != nullptr ? device->GetName() : std::string();
}

bool CaptureKit::SetupDevice(uint32_t index, uint32_t width, uint32_t height, uint32_t rate)
{
    std::shared_ptr<CaptureSource> device = FindDevice(index);
    return device != nullptr && device->Start(width, height, rate);
}

bool CaptureKit::IsDeviceSetup(uint32_t index)
{
    std::shared_ptr<CaptureSource> device = FindDevice(index);
    return device != nullptr && device->IsStarted();
}

void CaptureKit::StopDevice(uint32_t index)
{
    if (std::shared_ptr<CaptureSource> device = FindDevice(index))
        device->Stop();
}

CaptureFrameInfo CaptureKit::GetFrameInfo(uint32_t index)
{
    std::shared_ptr<CaptureSource> device = FindDevice(index);
    return device != nullptr ? device->GetFrameInfo() : CaptureFrameInfo();
}

bool CaptureKit::VisitNewFrame(uint32_t index, uint64_t &sequence, CaptureSource::FrameVisitor visit,
                               void *user)
{
    std::shared_ptr<CaptureSource> device = FindDevice(index);
    return device != nullptr && device->IsStarted() && device->VisitNewFrame(sequence, visit, user);
}

void CaptureKit::RegisterDevice(std::shared_ptr<CaptureSource> const &device)
{
    if (device == nullptr)
        return;
    KitState &state = KitStateOf();
    std::lock_guard<std::mutex> guard(state.oLock);
    // A source registered twice would take two indices. A new one can be reached by index only
    // after the next ListDevices.
    if (std::find(state.aRegistered.begin(), state.aRegistered.end(), device) == state.aRegistered.end())
        state.aRegistered.push_back(device);
}

void CaptureKit::UnregisterDevice(CaptureSource const *device)
{
    // Keeps the device alive through both erasures, so that it can be stopped once the lock is
    // released.
    std::shared_ptr<CaptureSource> held;
    {
        KitState &state = KitStateOf();
        std::lock_guard<std::mutex> guard(state.oLock);
        auto const same = [device](std::shared_ptr<CaptureSource> const &d) { return d.get() == device; };
        auto const it = std::find_if(state.aRegistered.begin(), state.aRegistered.end(), same);
        if (it == state.aRegistered.end())
            return;
        held = *it;
        state.aRegistered.erase(it);
        // The device leaves the current list at once, which moves later ones down: in A, B, C,
        // removing B gives C index 1.
        state.aListed.erase(std::remove_if(state.aListed.begin(), state.aListed.end(), same),
                            state.aListed.end());
    }
    held->Stop();
}

} // namespace Tovarin::Platform
