#pragma once

#include "platform/capture/CaptureSource.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::Platform {

// A Video4Linux capture device (/dev/videoN) streaming through mapped
// buffers. It asks for YUYV, then BGR24, then RGB565 at the wanted size
// (the driver may choose another size) and keeps the newest complete frame.
class V4L2CaptureSource : public CaptureSource
{
public:
    // The capture devices among /dev/video0 .. /dev/video<limit - 1>, named
    // after the card they report.
    static std::vector<std::shared_ptr<CaptureSource>> ListDevices(uint32_t limit);

    V4L2CaptureSource(std::string path, std::string name);
    ~V4L2CaptureSource() override;

    std::string const &GetPath() const { return sPath; }

protected:
    bool Open(uint32_t width, uint32_t height, uint32_t rate, CaptureFrameInfo &info) override;
    void Close() override;

private:
    struct MappedBuffer
    {
        void *pStart = nullptr;
        size_t iLength = 0;
    };

    bool SetFormat(uint32_t width, uint32_t height, CaptureFrameInfo &info);
    void SetRate(uint32_t rate);
    bool MapBuffers();
    void UnmapBuffers();
    // The reading thread: takes each filled buffer, publishes it and gives
    // it back to the driver.
    void ReadFrames();

    std::string sPath;
    int iFile = -1;
    size_t iStride = 0;
    std::vector<MappedBuffer> aBuffers;
    std::atomic<bool> bReading{false};
    std::thread oReader;
};

} // namespace Tovarin::Platform
