// The kernel's graphics device opened on OpenGL (Mesa under xvfb-run -a),
// shared by the device benchmarks that draw: the kernel is started, the
// device opened with a hidden window of the given size, and both shut
// down again when the benchmark's scene goes.
#pragma once

#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <cstdint>

struct MesaBenchDevice
{
    // fullScreenEffects asks the device for the full-screen effect support;
    // fragmentPrograms requires the device to use fragment programs.
    MesaBenchDevice(uint16_t width, uint16_t height, bool fullScreenEffects, bool fragmentPrograms)
    {
        using Tovarin::EngineCore::GFXDevice;
        kernel = Tovarin::EngineCore::Kernel::GetInstance();
        kernel->Init(Tovarin::EngineCore::Kernel::kModeRuntime);
        device = kernel->GetGFXDevice();
        bReady = device->Init(0, 0, width, height, false, false, 0, fullScreenEffects, nullptr, false, false,
                              false, false) &&
                 device->GetDriver() == GFXDevice::kDriverOpenGL &&
                 (!fragmentPrograms || device->UseFragmentPrograms());
    }
    ~MesaBenchDevice()
    {
        device->Shutdown();
        kernel->Shutdown();
    }
    MesaBenchDevice(MesaBenchDevice const &) = delete;
    MesaBenchDevice &operator=(MesaBenchDevice const &) = delete;

    // False, with the benchmark marked skipped, when the device did not open
    // on OpenGL as asked.
    bool ReadyFor(benchmark::State &state) const
    {
        if (!bReady)
            state.SkipWithError("no OpenGL device as asked (run under xvfb-run -a)");
        return bReady;
    }

    Tovarin::EngineCore::Kernel *kernel = nullptr;
    Tovarin::EngineCore::GFXDevice *device = nullptr;
    bool bReady = false;
};
