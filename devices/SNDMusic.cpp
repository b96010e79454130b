/*
 * Opens a music as a stream on the kernel's sound device and closes it again. Load either copies
 * the file into oFileImage and streams from that copy, or passes just the name, as the driver's
 * caps decide. iStreamID is set once an open has succeeded, so 0 tells the other methods that
 * there is nothing to query or close.
 */
#include "devices/SNDMusic.h"

#include "devices/SNDDevice.h"
#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

SNDDevice *SoundDeviceOfMusics() { return Kernel::GetInstance()->GetSNDDevice(); }

} // namespace

SNDMusic::~SNDMusic()
{
    // The stream goes before the image, because a back end that streams from memory may read
    // oFileImage until then.
    CloseStream();
    oFileImage.Empty(true);
}

bool SNDMusic::Create(SNDMusic **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate music");
        return false;
    }
    return true;
}

float SNDMusic::GetCursor() const
{
    SNDDevice *device = SoundDeviceOfMusics();
    return device != nullptr && iStreamID != 0 ? device->StreamGetCursor(iStreamID) : 0.0f;
}

bool SNDMusic::Load()
{
    SNDDevice *device = SoundDeviceOfMusics();
    if (device == nullptr || !device->IsInitialized())
        return false;
    unsigned id = 0;
    bool opened = false;
    if (device->GetDriverCaps().bMusicsFromMemory) {
        File file;
        if (!OpenForLoad(file, true, nullptr, false))
            return false;
        oFileImage.Empty(true);
        bool const copied = oFileImage.AddData(file.GetLength(), file.GetData());
        file.Close();
        opened = copied && device->StreamOpen(id, GetName().GetBuffer(),
                                              reinterpret_cast<char const *>(oFileImage.GetData()),
                                              oFileImage.GetDataSize());
        if (!opened)
            oFileImage.Empty(true);
    } else {
        // The back end finds the music by its name.
        opened = device->StreamOpen(id, GetName().GetBuffer(), GetName().GetBuffer(), GetName().GetLength());
    }
    if (!opened)
        return false;
    iStreamID = id;
    fLength = device->StreamGetLength(iStreamID);
    return true;
}

void SNDMusic::CloseStream()
{
    SNDDevice *device = SoundDeviceOfMusics();
    if (device != nullptr && iStreamID != 0)
        device->StreamClose(iStreamID);
    iStreamID = 0;
}

bool SNDMusic::Reload()
{
    // Load does not close an earlier stream, so the old one is closed first; its ID would be lost
    // when Load stores the new one.
    CloseStream();
    oFileImage.Empty(true);
    return Load() && FinishReload();
}

} // namespace Tovarin::EngineCore
