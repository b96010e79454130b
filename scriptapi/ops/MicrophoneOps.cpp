/*
 * Answers microphone requests from scripts by looking up the kernel's sound device or the current
 * player afresh on each call, so no pointer is kept between calls. A requested spectrum size is
 * rounded by plain arithmetic, without asking the device. Levels are read one by one and appended
 * to the caller's table.
 */
#include "scriptapi/ops/MicrophoneOps.h"

#include "devices/SNDDevice.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kMicrophoneSmallestPowerOfTwo = 2;

} // namespace

SNDDevice *MicrophoneOps::GetDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSNDDevice() : nullptr;
}

GamePlayer *MicrophoneOps::GetCurrentUser()
{
    Kernel *kernel = Kernel::GetInstance();
    Game *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    return game != nullptr ? game->GetCurrentPlayer() : nullptr;
}

uint32_t MicrophoneOps::GetSpectrumWidthFor(uint32_t width)
{
    if (width >= kMaxSpectrumWidth)
        return kMaxSpectrumWidth;
    if (width != 0 && (width & (width - 1)) == 0)
        return width;
    uint32_t upper = kMicrophoneSmallestPowerOfTwo;
    while (upper < width)
        upper *= 2;
    uint32_t const lower = upper > kMicrophoneSmallestPowerOfTwo ? upper / 2 : upper;
    // The signed 64-bit differences matter for width 0: lower is 2, the first difference is -2,
    // and 2 is returned. Width 5 lies between 4 and 8, and 1 <= 3 gives 4; width 7 gives 8, as 3 >
    // 1.
    return int64_t(width) - int64_t(lower) <= int64_t(upper) - int64_t(width) ? lower : upper;
}

bool MicrophoneOps::AppendSpectrumLevels(AIVariable::Table *table)
{
    SNDDevice const *device = GetDevice();
    if (table == nullptr || device == nullptr || !device->IsAudioCaptureSpectrumAnalyzerEnabled())
        return false;
    uint32_t const count = device->GetAudioCaptureSpectrumLevelCount();
    for (uint32_t i = 0; i < count; ++i) {
        AIVariable level;
        level.SetNumberValue(device->GetAudioCaptureSpectrumLevelAt(i));
        if (table->Add(level) == AIVariable::Table::kInvalidIndex)
            return false;
    }
    return true;
}

} // namespace Tovarin::EngineCore
