#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tovarin::Platform {

// How a capture device lays out its pixels. Frames are handed on as packed
// rows (no padding), top row first.
enum class CaptureFormat : uint8_t
{
    kNone = 0,
    // 3 bytes a pixel: blue, green, red.
    kRGB24 = 1,
    // A 16-bit little-endian value a pixel: red 5 bits (high), green 6, blue 5.
    kRGB565 = 2,
    // 4 bytes for two pixels: Y0, U, Y1, V.
    kYUY2 = 3
};

struct CaptureFrameInfo
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    CaptureFormat eFormat = CaptureFormat::kNone;
    // The bytes of one whole frame in this format.
    size_t iByteCount = 0;
};

// Bytes a frame of this size takes in this format; 0 for no format.
size_t GetCaptureFrameByteCount(CaptureFormat format, uint32_t width, uint32_t height);

// One capture device. Start and Stop come from the window thread; frames
// are published from whatever thread the device delivers on and kept, the
// newest complete one only, under the device's lock.
class CaptureSource
{
public:
    // Called with the newest frame, under the device's lock: the bytes stay
    // valid and unchanged during the call only.
    using FrameVisitor = bool (*)(void *user, uint8_t const *bytes, CaptureFrameInfo const &info);

    explicit CaptureSource(std::string name) : sName(std::move(name)) {}
    virtual ~CaptureSource() = default;
    CaptureSource(CaptureSource const &) = delete;
    CaptureSource &operator=(CaptureSource const &) = delete;

    std::string const &GetName() const { return sName; }

    // Starts delivering frames of about this size and rate (0: the
    // device's own rate); the device may choose another size, which
    // GetFrameInfo then gives.
    bool Start(uint32_t width, uint32_t height, uint32_t rate);
    void Stop();
    bool IsStarted() const { return bStarted; }
    // The size and layout of the frames the running device delivers.
    CaptureFrameInfo GetFrameInfo() const;

    // Visits the newest frame when one was published after `sequence`,
    // which then becomes that frame's number; false otherwise (and the
    // visitor's own answer when it ran).
    bool VisitNewFrame(uint64_t &sequence, FrameVisitor visit, void *user);

protected:
    // The device's own start: fills `info` with what it will deliver.
    virtual bool Open(uint32_t width, uint32_t height, uint32_t rate, CaptureFrameInfo &info) = 0;
    virtual void Close() = 0;
    // Keeps a packed copy of a frame of the running layout whose rows lie
    // `stride` bytes apart in `bytes`; a frame whose `byteCount` bytes do
    // not hold every row is dropped (false).
    bool Publish(uint8_t const *bytes, size_t byteCount, size_t stride);

private:
    std::string sName;
    bool bStarted = false;
    mutable std::mutex oLock;
    CaptureFrameInfo oInfo;
    std::vector<uint8_t> aFrame;
    uint64_t iFrameNumber = 0;
};

} // namespace Tovarin::Platform
