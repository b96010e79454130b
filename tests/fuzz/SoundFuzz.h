#pragma once

// The sound harnesses' device: the kernel's sound device opened once on the
// null back end, so that sounds load as the player loads them.

#include "FuzzSupport.h"
#include "ResourceFuzz.h"
#include "devices/SNDDevice.h"
#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"

namespace SoundFuzz {

using namespace Tovarin::EngineCore;

inline void OpenDevice()
{
    ResourceFuzz::Start();
    SNDDevice *device = Kernel::GetInstance()->GetSNDDevice();
    if (device != nullptr && !device->IsInitialized()) {
        device->SetDriver(SNDDevice::kDriverNULL);
        FUZZ_CHECK(device->Init());
    }
}

// Loads still pending after an input are given up, so that nothing of one
// input outlives it.
inline void ForgetPendingLoads()
{
    Kernel::GetInstance()->GetResourceFactory()->CancelLoadPendingResources();
}

} // namespace SoundFuzz
