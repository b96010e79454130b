/*
 * Loads a sound file into a sample of the sound device. Load reads the file and LoadImage picks
 * the path: the image goes straight to the back end, or Ogg Vorbis data goes to a decompressor on
 * its own thread. In the second case Load returns early, pDecompressor marks the sound as loading,
 * and FinishLoading later hands over the PCM and deletes the decompressor. Until then iSampleID
 * does not refer to the new sample.
 */
#include "devices/SNDSound.h"

#include "devices/sound/OGGDecompressor.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

SNDDevice *SoundDeviceOfSounds() { return Kernel::GetInstance()->GetSNDDevice(); }

} // namespace

SNDSound::~SNDSound()
{
    // The thread must have ended before its decompressor is deleted; its samples are dropped, not
    // handed over.
    if (pDecompressor != nullptr)
        pDecompressor->WaitUntilEnded();
    DestroyDecompressor();
    SNDDevice *device = SoundDeviceOfSounds();
    if (device != nullptr && iSampleID != 0)
        device->SampleFree(iSampleID);
}

bool SNDSound::Create(SNDSound **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate sound");
        return false;
    }
    return true;
}

bool SNDSound::Load()
{
    SNDDevice *device = SoundDeviceOfSounds();
    if (device == nullptr || !device->IsInitialized())
        return false;
    File file;
    if (!OpenForLoad(file, true, nullptr, false))
        return false;
    bool const loaded = LoadImage(*device, reinterpret_cast<char const *>(file.GetData()), file.GetLength());
    file.Close();
    return loaded;
}

bool SNDSound::LoadImage(SNDDevice &device, char const *data, uint32_t size)
{
    if (size > kBigSoundFileSize)
        Log::WarningF(LogCategory::kLoadSave, "Loading a big sound file : '%s' (%d bytes)",
                      GetName().GetBuffer(), int(size));
    bool const backendDecodes = device.GetDriverCaps().bBackendDecodesSounds;
    unsigned channels = 0;
    unsigned frequency = 0;
    unsigned decodedSize = 0;
    float headerLength = 0.0f;
    // The header is read even when the back end decodes, as its length then stands in for a
    // reported length of 0.
    bool const ogg =
        SNDDevice::ReadHeaderInfosOGG(data, size, channels, frequency, headerLength, decodedSize);
    if (!backendDecodes && ogg) {
        fLength = headerLength;
        return StartDecoding(device, data, size, decodedSize, channels, frequency);
    }
    if (!device.IsAvailable())
        return false;
    unsigned id = 0;
    if (!device.SampleLoad(id, GetName().GetBuffer(), data, size, false, 0, 0))
        return false;
    iSampleID = id;
    fLength = device.SampleGetLength(iSampleID);
    if (backendDecodes && fLength == 0.0f && ogg)
        fLength = headerLength;
    return true;
}

bool SNDSound::StartDecoding(SNDDevice &, char const *data, uint32_t size, uint32_t decodedSize,
                             uint32_t channels, uint32_t frequency)
{
    if (decodedSize == 0)
        return false;
    if (Memory::New(pDecompressor) == nullptr)
        return false;
    if (!pDecompressor->Prepare(data, size, decodedSize, channels, frequency)) {
        DestroyDecompressor();
        return false;
    }
    // If no thread starts, the decoding runs here on the calling thread and the load is over on
    // return.
    if (!pDecompressor->Start()) {
        pDecompressor->Decode();
        FinishLoading();
        return true;
    }
    if (ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory())
        factory->AddLoadPendingResource(this);
    return true;
}

bool SNDSound::FinishLoading()
{
    if (pDecompressor == nullptr)
        return true;
    if (pDecompressor->IsRunning())
        return false;
    SNDDevice *device = SoundDeviceOfSounds();
    unsigned id = 0;
    // A failed decode or hand-over is logged but still ends the load: the method returns true and
    // iSampleID stays as it was.
    if (pDecompressor->GetOutputSize() == 0 || device == nullptr ||
        !device->SampleLoad(id, GetName().GetBuffer(), pDecompressor->GetOutput(),
                            pDecompressor->GetOutputSize(), true, pDecompressor->GetChannelCount(),
                            pDecompressor->GetFrequency()))
        Log::WarningF(LogCategory::kLoadSave, "Could not decode sound '%s'", GetName().GetBuffer());
    else
        iSampleID = id;
    // A header that could not be trusted with the size gave no length
    // either: the samples themselves tell it.
    uint32_t const bytesPerSecond = pDecompressor->GetChannelCount() * pDecompressor->GetFrequency() * 2;
    // Samples take two bytes: 352800 bytes of 44100 Hz stereo are divided by 176400 and give 2
    // seconds. The figures come from the decompressor, so this has to precede its deletion.
    if (pDecompressor->IsOutputGrowing() && bytesPerSecond != 0)
        fLength = float(pDecompressor->GetOutputSize()) / float(bytesPerSecond);
    DestroyDecompressor();
    return true;
}

void SNDSound::WaitForLoading()
{
    if (pDecompressor == nullptr)
        return;
    pDecompressor->WaitUntilEnded();
    FinishLoading();
}

void SNDSound::DestroyDecompressor()
{
    Memory::Delete(pDecompressor);
    pDecompressor = nullptr;
}

bool SNDSound::Reload()
{
    // A decode under way is finished first, so that its sample is freed below and Load can create
    // a new decompressor without losing the old pointer.
    WaitForLoading();
    SNDDevice *device = SoundDeviceOfSounds();
    if (device != nullptr && iSampleID != 0)
        device->SampleFree(iSampleID);
    iSampleID = 0;
    return Load() && FinishReload();
}

} // namespace Tovarin::EngineCore
