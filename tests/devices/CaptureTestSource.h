// The synthetic capture source of the sound tests: a back end with capture
// that hands the device the blocks a test gives it, one per Update.
#pragma once

#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "foundation/Vector3.h"

#include <string>
#include <utility>

namespace vantile::test {

class CaptureTestSource : public Tovarin::EngineCore::AudioBackend_NULL
{
public:
    using SNDDevice = Tovarin::EngineCore::SNDDevice;

    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().bCaptureSupported = true;
        return true;
    }
    bool EnableAudioCapture(bool enable, unsigned &) override
    {
        bEnabled = enable;
        return true;
    }
    bool GetCapturedData(unsigned &size, char const *&data) override
    {
        if (sBlock.empty())
            return false;
        size = unsigned(sBlock.size());
        data = sBlock.data();
        return true;
    }
    void ReleaseCapturedData() override { sBlock.clear(); }

    // One frame of the device with this block captured.
    void Capture(SNDDevice *device, std::string block)
    {
        using Tovarin::EngineCore::Vector3;
        sBlock = std::move(block);
        device->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    }

    bool bEnabled = false;
    std::string sBlock;
};

} // namespace vantile::test
