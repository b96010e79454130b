/*
 * Checks how a pixel buffer derives its sizes from the pixel format and which ranges Lock accepts.
 * Offsets and counts are given in pixels, while addresses and buffer sizes are in bytes, so the
 * pixel size links the two. The fixture records log lines around each test, because refused or odd
 * requests are told by a message as well as by the result.
 */
#include "graphics/resources/GFXPixelBuffer.h"
#include "LogLineRecorder.h"

#include <gtest/gtest.h>

using namespace Tovarin::EngineCore;

namespace {

class PixelBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::LogLineRecorder::Start(); }
    void TearDown() override { TestSupport::LogLineRecorder::Stop(); }
    // Matches level, category and the whole text, so a changed wording fails the test.
    static bool Logged(char level, int category, std::string const &text)
    {
        for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == level && line.category == category && line.text == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(PixelBufferTest, FormatsGiveThePixelSize)
{
    struct Case
    {
        GFXPixelBuffer::PixelFormat eFormat;
        uint8_t iSize;
    };
    Case const cases[] = {{GFXPixelBuffer::kPixelFormatRGB, 3},
                          {GFXPixelBuffer::kPixelFormatRGBA, 4},
                          {GFXPixelBuffer::kPixelFormatBGR, 3},
                          {GFXPixelBuffer::kPixelFormatBGRA, 4}};
    for (Case const &c : cases) {
        GFXPixelBuffer *buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(10, c.eFormat, &buffer));
        EXPECT_EQ(buffer->GetPixelSize(), c.iSize);
        EXPECT_EQ(buffer->GetBufferSize(), 10u * c.iSize);
        EXPECT_EQ(buffer->GetPixelFormat(), c.eFormat);
        buffer->Release();
    }
    GFXPixelBuffer *unknown = nullptr;
    // A format outside the table still creates a buffer, but with an error in the log and a pixel
    // size of 0. Ten pixels of 0 bytes leave nothing to lock.
    EXPECT_TRUE(GFXPixelBuffer::Create(10, GFXPixelBuffer::PixelFormat(5), &unknown));
    EXPECT_TRUE(Logged('E', 0, "Unknown pixel buffer pixel format"));
    EXPECT_EQ(unknown->GetPixelSize(), 0u);
    EXPECT_FALSE(unknown->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    unknown->Release();
}

TEST_F(PixelBufferTest, LocksStayInsideTheBuffer)
{
    GFXPixelBuffer *buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(100, GFXPixelBuffer::kPixelFormatRGB, &buffer));
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0));
    // Kept for address arithmetic alone; it is not read through after the unlock.
    unsigned char *start = buffer->GetLockedData(0);
    buffer->Unlock();
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 10, 0));
    // The address starts at the locked pixel: 10 x 3 = 30 bytes in, and index 2 lies another 2 x 3
    // = 6 bytes on.
    EXPECT_EQ(buffer->GetLockedData(0), start + 30);
    EXPECT_EQ(buffer->GetLockedData(2), start + 36);
    EXPECT_EQ(buffer->GetLockMode(), GFXPixelBuffer::kLockWrite);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockMode(), GFXPixelBuffer::kLockNone);
    // 90 + 10 = 100 ends exactly at the buffer's end; one pixel more is refused, and so is a start
    // at 100, since the last index is 99.
    EXPECT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 90, 10));
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 90, 11)) << "past the last pixel";
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 100, 0));
    buffer->Release();

    GFXPixelBuffer *empty = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(0, GFXPixelBuffer::kPixelFormatRGBA, &empty));
    EXPECT_FALSE(empty->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    EXPECT_TRUE(Logged('W', 1, "Locking an empty pixel buffer"));
    empty->Release();
}
