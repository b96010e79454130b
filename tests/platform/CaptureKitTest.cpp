/*
 * Exercises video capture at two levels: through the CaptureKit calls, which address devices by
 * index, and through a CaptureSource subclass driven directly. Frames are pushed in by hand with
 * DeliverFrame or Deliver and pulled out with VisitNewFrame, which passes them to CopyFrame and
 * tracks what a reader has seen in that reader's sequence variable. The device list outlives a
 * single call, so the test that registers a device unregisters it again and measures counts
 * against what the machine already has.
 */
#include "platform/capture/CaptureKit.h"
#include "platform/capture/SyntheticCaptureDevice.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovarin::Platform::CaptureKitTests {
namespace {

// The visitor that copies the frame it is shown.
bool CopyFrame(void *user, uint8_t const *bytes, CaptureFrameInfo const &info)
{
    // The void pointer carries no type, so callers must pass a std::vector<uint8_t>; assign
    // replaces its old content and leaves a copy that outlives the visit.
    auto *out = static_cast<std::vector<uint8_t> *>(user);
    out->assign(bytes, bytes + info.iByteCount);
    return true;
}

// A device whose driver pads every row to a wider stride.
class PaddedDevice : public CaptureSource
{
public:
    PaddedDevice() : CaptureSource("padded") {}
    bool Deliver(std::vector<uint8_t> const &bytes, size_t stride)
    {
        return Publish(bytes.data(), bytes.size(), stride);
    }

protected:
    bool Open(uint32_t, uint32_t, uint32_t, CaptureFrameInfo &info) override
    {
        // The requested size is ignored: the device is 2 by 2 at two bytes a pixel, so a packed
        // row is 4 bytes and a frame 8.
        info = {2, 2, CaptureFormat::kRGB565, 0};
        return true;
    }
    void Close() override {}
};

} // namespace

// The system's capture devices are listed by the card name each reports;
// a machine without /dev/video nodes has nothing to list.
TEST(CaptureKit, ListsTheVideoForLinuxCaptureDevices)
{
    std::vector<std::string> expected;
    bool anyNode = false;
    for (int i = 0; i < 20; ++i) {
        std::string const path = "/dev/video" + std::to_string(i);
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        // Set before the node is opened, so a machine whose nodes all refuse still compares
        // against an empty list instead of skipping.
        anyNode = true;
        int const file = open(path.c_str(), O_RDWR | O_NONBLOCK);
        v4l2_capability caps{};
        if (file < 0 || ioctl(file, VIDIOC_QUERYCAP, &caps) != 0) {
            if (file >= 0)
                close(file);
            continue;
        }
        close(file);
        // capabilities describes the whole physical device and device_caps just the opened node,
        // valid when the flag is set. Without this choice a camera's metadata node would be
        // expected as a capture device.
        uint32_t const abilities =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
        if ((abilities & V4L2_CAP_VIDEO_CAPTURE) != 0 && (abilities & V4L2_CAP_STREAMING) != 0)
            expected.emplace_back(reinterpret_cast<char const *>(caps.card),
                                  strnlen(reinterpret_cast<char const *>(caps.card), sizeof(caps.card)));
    }
    if (!anyNode)
        GTEST_SKIP() << "no /dev/video node on this machine";
    // Fatal on a mismatch, because the loop below pairs names by index, in rising node number.
    ASSERT_EQ(CaptureKit::ListDevices(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(CaptureKit::GetDeviceName(i), expected[i].empty() ? "Video4Linux device" : expected[i]);
}

// A registered device comes first; it starts once at the size it chooses,
// hands each frame to one reading only, drops frames of another size, and
// goes when unregistered.
TEST(CaptureKit, RegisteredDeviceDeliversItsNewestFrame)
{
    auto camera = std::make_shared<SyntheticCaptureDevice>("Synthetic", 2, 1, CaptureFormat::kRGB24);
    CaptureKit::RegisterDevice(camera);
    // Includes the machine's own devices, so count is also the first index past the end, used
    // below for the empty name and the refused setup.
    uint32_t const count = CaptureKit::ListDevices();
    ASSERT_GE(count, 1u);
    EXPECT_EQ(CaptureKit::GetDeviceName(0), "Synthetic");
    EXPECT_EQ(CaptureKit::GetDeviceName(count), "");
    EXPECT_FALSE(CaptureKit::SetupDevice(count, 4, 4, 15));

    // Asks for 320 by 240, but the device keeps its 2 by 1 at three bytes a pixel: 6 bytes.
    ASSERT_TRUE(CaptureKit::SetupDevice(0, 320, 240, 15));
    EXPECT_TRUE(CaptureKit::IsDeviceSetup(0));
    EXPECT_FALSE(CaptureKit::SetupDevice(0, 320, 240, 15));
    CaptureFrameInfo const info = CaptureKit::GetFrameInfo(0);
    EXPECT_EQ(info.iWidth, 2u);
    EXPECT_EQ(info.iHeight, 1u);
    EXPECT_EQ(info.iByteCount, 6u);

    uint64_t sequence = 0;
    std::vector<uint8_t> seen;
    EXPECT_FALSE(CaptureKit::VisitNewFrame(0, sequence, CopyFrame, &seen));
    std::vector<uint8_t> const first = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> const second = {6, 5, 4, 3, 2, 1};
    EXPECT_TRUE(camera->DeliverFrame(first.data(), first.size()));
    // Five bytes instead of six are refused. The next delivery replaces the first frame before
    // anyone reads it, so the visit sees just the second.
    EXPECT_FALSE(camera->DeliverFrame(second.data(), 5));
    EXPECT_TRUE(camera->DeliverFrame(second.data(), second.size()));
    ASSERT_TRUE(CaptureKit::VisitNewFrame(0, sequence, CopyFrame, &seen));
    EXPECT_EQ(seen, second);
    EXPECT_FALSE(CaptureKit::VisitNewFrame(0, sequence, CopyFrame, &seen));
    // Another reader has its own sequence.
    uint64_t other = 0;
    EXPECT_TRUE(CaptureKit::VisitNewFrame(0, other, CopyFrame, &seen));

    CaptureKit::StopDevice(0);
    EXPECT_FALSE(CaptureKit::IsDeviceSetup(0));
    EXPECT_EQ(CaptureKit::GetFrameInfo(0).iByteCount, 0u);
    EXPECT_FALSE(camera->DeliverFrame(first.data(), first.size()));
    // The sequence is kept from the first run: a restart must not offer the frame left from before
    // the stop.
    ASSERT_TRUE(CaptureKit::SetupDevice(0, 2, 1, 0));
    EXPECT_FALSE(CaptureKit::VisitNewFrame(0, sequence, CopyFrame, &seen));

    // The device is running again here, so unregistering must also stop it; the test's own shared
    // pointer keeps it alive for the question.
    CaptureKit::UnregisterDevice(camera.get());
    EXPECT_FALSE(camera->IsStarted());
    EXPECT_EQ(CaptureKit::ListDevices(), count - 1);
}

// Rows that a driver pads are packed; a buffer too short for its last row
// is dropped.
TEST(CaptureKit, PaddedRowsArePacked)
{
    PaddedDevice device;
    ASSERT_TRUE(device.Start(2, 2, 0));
    std::vector<uint8_t> const padded = {1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8};
    // The last row needs no padding, so the least length is 6 * (2 - 1) + 4 = 10; nine bytes fall
    // one short.
    EXPECT_FALSE(device.Deliver(std::vector<uint8_t>(padded.begin(), padded.end() - 1), 6));
    // A stride of 3 is less than the 4 bytes of a packed row, so rows would overlap.
    EXPECT_FALSE(device.Deliver(padded, 3));
    ASSERT_TRUE(device.Deliver(padded, 6));
    uint64_t sequence = 0;
    std::vector<uint8_t> seen;
    ASSERT_TRUE(device.VisitNewFrame(sequence, CopyFrame, &seen));
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    device.Stop();
}

} // namespace Tovarin::Platform::CaptureKitTests
