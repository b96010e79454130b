#pragma once

#include "files/File.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "tests/files/FileTestSupport.h"
#include "tests/graphics/device/RecordingHardwareBackEnd.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::BufferTest {

using DeviceTest::RecordingHardware;
using TestSupport::LogLine;

// Runs each test on the kernel's device, started on the null back end with
// the recording hardware table in force as the OpenGL back end.
class BufferFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        RecordingHardware::Install(GFXDevice::kDriverOpenGL);
    }

    void TearDown() override
    {
        RecordingHardware::Uninstall(GFXDevice::kDriverOpenGL);
        KernelFixture::TearDown();
    }

    static bool Logged(char level, std::string const &text)
    {
        for (LogLine const &line : Lines())
            if (line.level == level && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Writes a file through the engine's file object.
    std::string Save(std::string const &name, std::function<void(File &)> const &write)
    {
        std::string path = oFolder / name;
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        write(file);
        EXPECT_TRUE(file.Close());
        return path;
    }

    // Opens a file for a reader and hands it over.
    template <class F> auto Load(std::string const &path, F const &read)
    {
        File file;
        EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
        auto result = read(file);
        file.Close();
        return result;
    }

    // Capabilities of a plain RGB/RGBA device for the texture kinds.
    void SetTextureCaps()
    {
        GFXDeviceCaps &caps = device->GetCaps();
        caps.maxTextureSize = 2048;
        caps.colorFormat24 = 1;
        caps.colorFormat32 = 3;
    }

    FileTestSupport::TempFolder oFolder;
    GFXDevice *device = nullptr;
};

} // namespace Tovarin::EngineCore::BufferTest
