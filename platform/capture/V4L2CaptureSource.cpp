/*
 * Streams frames from a Linux video node into the base class. ListDevices probes the nodes and
 * closes them again; Open later reopens one by its path, settles the format, then the rate, maps
 * and queues buffers, switches streaming on and starts a thread. That thread passes filled buffers
 * through Publish and back to the driver. Close ends the thread before it takes down the stream,
 * the mappings and the file, because the thread uses them without a lock.
 */
#include "platform/capture/V4L2CaptureSource.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Tovarin::Platform {

namespace {

constexpr uint32_t kBufferCount = 4;
constexpr int kPollMilliseconds = 100;

struct FormatChoice
{
    uint32_t iFourCC;
    CaptureFormat eFormat;
};

constexpr FormatChoice kFormats[] = {
    {V4L2_PIX_FMT_YUYV, CaptureFormat::kYUY2},
    {V4L2_PIX_FMT_BGR24, CaptureFormat::kRGB24},
    {V4L2_PIX_FMT_RGB565, CaptureFormat::kRGB565},
};

// A signal can interrupt the call before it has done its work, so it is repeated; other errors
// reach the caller with errno intact.
int Control(int file, unsigned long request, void *argument)
{
    int result;
    do
        result = ioctl(file, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

// The card name of a device that captures video by streaming; empty for
// any other node.
std::string QueryCaptureName(int file)
{
    v4l2_capability caps{};
    if (Control(file, VIDIOC_QUERYCAP, &caps) != 0)
        return std::string();
    // One card can have several nodes; device_caps describes this node alone, so a camera's
    // metadata node is not taken for a capture node.
    uint32_t const abilities =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    if ((abilities & V4L2_CAP_VIDEO_CAPTURE) == 0 || (abilities & V4L2_CAP_STREAMING) == 0)
        return std::string();
    char const *card = reinterpret_cast<char const *>(caps.card);
    std::string name(card, strnlen(card, sizeof(caps.card)));
    // ListDevices reads an empty name as "no capture device", so a card without a name needs some
    // text here.
    return name.empty() ? std::string("Video4Linux device") : name;
}

} // namespace

std::vector<std::shared_ptr<CaptureSource>> V4L2CaptureSource::ListDevices(uint32_t limit)
{
    std::vector<std::shared_ptr<CaptureSource>> devices;
    for (uint32_t i = 0; i < limit; ++i) {
        char path[32];
        std::snprintf(path, sizeof(path), "/dev/video%u", i);
        int const file = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Gaps are skipped: with only video0 and video2 present, the list has two entries.
        if (file < 0)
            continue;
        std::string name = QueryCaptureName(file);
        close(file);
        if (!name.empty())
            devices.push_back(std::make_shared<V4L2CaptureSource>(path, std::move(name)));
    }
    return devices;
}

V4L2CaptureSource::V4L2CaptureSource(std::string path, std::string name)
    : CaptureSource(std::move(name)), sPath(std::move(path))
{
}

// The stop belongs here: once this destructor has ended, a base destructor could no longer reach
// this class's Close, and the thread would still be running.
V4L2CaptureSource::~V4L2CaptureSource() { Stop(); }

bool V4L2CaptureSource::Open(uint32_t width, uint32_t height, uint32_t rate, CaptureFrameInfo &info)
{
    iFile = open(sPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (iFile < 0)
        return false;
    // Start does not call Close when Open fails, so each failure path does it here; Close copes
    // with a half-opened device.
    if (!SetFormat(width, height, info) || (SetRate(rate), !MapBuffers())) {
        Close();
        return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(iFile, VIDIOC_STREAMON, &type) != 0) {
        Close();
        return false;
    }
    bReading = true;
    oReader = std::thread([this] { ReadFrames(); });
    return true;
}

void V4L2CaptureSource::Close()
{
    bReading = false;
    // The thread tests the flag between polls, so with no frames coming the join waits for about
    // one poll timeout, 100 ms.
    if (oReader.joinable())
        oReader.join();
    if (iFile >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Control(iFile, VIDIOC_STREAMOFF, &type);
    }
    UnmapBuffers();
    if (iFile >= 0)
        close(iFile);
    iFile = -1;
}

bool V4L2CaptureSource::SetFormat(uint32_t width, uint32_t height, CaptureFrameInfo &info)
{
    for (FormatChoice const &choice : kFormats) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = choice.iFourCC;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // The driver may accept the call and still put in another pixel format, so its answer is
        // compared as well as the result.
        if (Control(iFile, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != choice.iFourCC)
            continue;
        info.iWidth = format.fmt.pix.width;
        info.iHeight = format.fmt.pix.height;
        info.eFormat = choice.eFormat;
        size_t const rowBytes =
            info.iHeight != 0
                ? GetCaptureFrameByteCount(info.eFormat, info.iWidth, info.iHeight) / info.iHeight
                : 0;
        // A 640-pixel YUYV row takes 1280 bytes; a driver that reports 0 is taken to pack its
        // rows.
        iStride = format.fmt.pix.bytesperline != 0 ? format.fmt.pix.bytesperline : rowBytes;
        // A driver whose rows are shorter than its pixels is not read.
        if (rowBytes == 0 || iStride < rowBytes)
            return false;
        return true;
    }
    return false;
}

void V4L2CaptureSource::SetRate(uint32_t rate)
{
    if (rate == 0)
        return;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = 1;
    parameters.parm.capture.timeperframe.denominator = rate;
    // A device without rate control keeps its own.
    Control(iFile, VIDIOC_S_PARM, &parameters);
}

bool V4L2CaptureSource::MapBuffers()
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Control(iFile, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return false;
    // The driver may grant another number than the one asked for, so its answer sets the loop.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Control(iFile, VIDIOC_QUERYBUF, &buffer) != 0)
            return false;
        void *start =
            mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, iFile, buffer.m.offset);
        if (start == MAP_FAILED)
            return false;
        // Recorded before it is queued, so that UnmapBuffers can undo the mapping even when the
        // queueing fails.
        aBuffers.push_back({start, buffer.length});
        if (Control(iFile, VIDIOC_QBUF, &buffer) != 0)
            return false;
    }
    return true;
}

void V4L2CaptureSource::UnmapBuffers()
{
    for (MappedBuffer const &buffer : aBuffers)
        munmap(buffer.pStart, buffer.iLength);
    aBuffers.clear();
    if (iFile >= 0) {
        // The count stays 0, which asks the driver to free its buffers; the mappings must be gone
        // by then.
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        Control(iFile, VIDIOC_REQBUFS, &request);
    }
}

void V4L2CaptureSource::ReadFrames()
{
    while (bReading) {
        pollfd waiting{iFile, POLLIN, 0};
        int const ready = poll(&waiting, 1, kPollMilliseconds);
        if (ready <= 0)
            continue;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Control(iFile, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN)
                continue;
            // The thread ends here but stays joinable, so Close still has to join it.
            return;
        }
        // The driver's byte count is believed only within the mapping.
        if (buffer.index < aBuffers.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
            MappedBuffer const &mapped = aBuffers[buffer.index];
            size_t const used = buffer.bytesused < mapped.iLength ? buffer.bytesused : mapped.iLength;
            Publish(static_cast<uint8_t const *>(mapped.pStart), used, iStride);
        }
        // Frames marked faulty go back too, or the driver would run out of buffers to fill.
        Control(iFile, VIDIOC_QBUF, &buffer);
    }
}

} // namespace Tovarin::Platform
