#pragma once

namespace Tovarin::EngineCore {

// The camera-capture device. Destroying it stops a running capture first.
class VIDDevice
{
public:
    ~VIDDevice() { CaptureStop(); }

    bool IsCapturing() const { return bCapturing; }
    void CaptureStop() { bCapturing = false; }

private:
    bool bCapturing = false;
};

} // namespace Tovarin::EngineCore
