/*
 * Stands between the game and the sound back end: it picks and opens one, turns play requests into
 * channel handles, and passes channel, sample, stream and movie calls on while the device is
 * available. A handle joins the back end's slot with a play counter and is checked against a slot
 * table before use, so an old handle cannot steer a newer sound. The back end can be changed only
 * while the device is closed. One lock keeps movie and stream registrations apart from the
 * per-frame Update. Plug-in back ends live in a table of their own with at most one active.
 */
#include "devices/SNDDevice.h"

#include "devices/FFTransform.h"
#include "devices/MOVMovie.h"
#include "devices/SNDConverterThread.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/sound/AudioBackend_External.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "devices/sound/AudioBackend_OpenAL.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "script/plugin/KVRX.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace Tovarin::EngineCore {

namespace {

// Slots of the built-in back-end table.
constexpr int kBuiltInNULL = 0;
constexpr int kBuiltInExternal = 1;
constexpr int kBuiltInOpenAL = 2;
// A handle keeps 20 bits of the play counter above its 8-bit slot.
constexpr uint32_t kHandleCounterMask = 0xFFFFF;
// Handles are masked with this and then used as an index without a further range test, so the slot
// tables need 256 entries.
constexpr int kHandleSlotMask = 0xFF;
// The smallest gain a distance is worked out from.
constexpr float kMinimumGain = 0.000001f;
constexpr float kMinimumRolloff = 0.000001f;

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

} // namespace

SNDDevice::SNDDevice()
{
    // SlotOf turns negative handles away, so -1 in the table can never match a caller's handle.
    for (int &handle : aChannels)
        handle = -1;
    for (int &handle : aStopsAtResume)
        handle = -1;
    aBuiltInBackends[kBuiltInNULL] = &AudioBackend_NULL::GetInstance();
    aBuiltInBackends[kBuiltInExternal] = &AudioBackend_External::GetInstance();
    aBuiltInBackends[kBuiltInOpenAL] = &AudioBackend_OpenAL::GetInstance();
    pBackend = aBuiltInBackends[kBuiltInOpenAL];
}

SNDDevice::~SNDDevice()
{
    // Has to come first: closing needs the back end and the converter thread, which still has its
    // mix to withdraw.
    if (bInitialized)
        Shutdown();
    UnregisterAllNativePlugins();
    delete pRecordingStream;
    pRecordingStream = nullptr;
    // The converter's destructor detaches the streams that outlive it and may call back into this
    // device, so it runs while the device's members still exist.
    delete pConverterThread;
    pConverterThread = nullptr;
    EnableAudioCaptureSpectrumAnalyzer(false);
    oRecordingLock.Lock();
    oRecordingBuffer.Empty(true);
    oRecordingLock.Unlock();
}

// ---------------------------------------------------------------------------
// Set-up and state

bool SNDDevice::SetDriver(Driver driver)
{
    // Switching while open would leave the old back end running with nobody to shut it down.
    if (bInitialized)
        return false;
    switch (driver) {
    case kDriverNone:
        // Without a back end Init fails, which differs from the NULL driver, whose back end can
        // open and run silent.
        pBackend = nullptr;
        break;
    case kDriverOpenAL:
        pBackend = aBuiltInBackends[kBuiltInOpenAL];
        break;
    case kDriverExternal:
        pBackend = aBuiltInBackends[kBuiltInExternal];
        break;
    case kDriverNULL:
        pBackend = aBuiltInBackends[kBuiltInNULL];
        break;
    default:
        // An unknown value changes nothing and succeeds only if it is the current one, as it can
        // be after UseAudioBackend.
        return driver == eDriver;
    }
    eDriver = driver;
    return true;
}

bool SNDDevice::UseAudioBackend(AudioBackend *backend, Driver driver)
{
    if (bInitialized)
        return false;
    // The device keeps the bare pointer and does not delete it, so the back end must outlive its
    // use here.
    pBackend = backend;
    eDriver = driver;
    return true;
}

bool SNDDevice::Init()
{
    // A repeated Init reports success without opening again; a device without a back end reports
    // failure.
    if (bInitialized || pBackend == nullptr)
        return bInitialized;
    bInitialized = pBackend->Init(this);
    // A machine where OpenAL opens no device runs the game silent on the null
    // back end rather than without a sound device.
    if (!bInitialized && pBackend == aBuiltInBackends[kBuiltInOpenAL]) {
        Log::Message(LogCategory::kSound, "SND Output : none (no sound device opened), sound is off");
        Log::Message(LogCategory::kSound, "SND Driver : NULL");
        // SetDriver is accepted here because bInitialized is still false after the failed attempt.
        SetDriver(kDriverNULL);
        bInitialized = pBackend->Init(this);
    }
    return bInitialized;
}

void SNDDevice::EnableCapture(bool enable)
{
    // The rate goes through a local and is read back, so a rate changed by the back end replaces
    // the one asked for.
    unsigned frequency = iCaptureFrequency;
    pBackend->EnableAudioCapture(enable, frequency);
    iCaptureFrequency = frequency;
}

bool SNDDevice::Shutdown()
{
    if (!bInitialized)
        return true;
    // Recording and capture are left alone while suspended.
    if (!bSuspended) {
        StopRecording();
        if (pBackend != nullptr)
            EnableCapture(false);
    }
    delete pRecordingStream;
    pRecordingStream = nullptr;
    EnableAudioCaptureSpectrumAnalyzer(false);
    // The converter thread withdraws its mix while the back end is open; a
    // later registration starts it again.
    if (pConverterThread != nullptr)
        pConverterThread->StopAndWait();
    if (pBackend != nullptr)
        pBackend->Shutdown();
    // The pending stops refer to channels of the back end just closed and must not reach channels
    // of a later one.
    for (int &handle : aStopsAtResume)
        handle = -1;
    // Cleared last, because the converter withdraws its mix through UnregisterPCMStream, which
    // does nothing once the device is unavailable.
    bInitialized = false;
    return true;
}

void SNDDevice::Suspend(bool suspend)
{
    if (!bInitialized || !oDriverCaps.bSuspendSupported || suspend == bSuspended || pBackend == nullptr)
        return;
    if (suspend) {
        // The flag goes up before the back end suspends and comes down after it has resumed, so
        // Play refuses new sounds during both changes.
        bSuspended = true;
        pBackend->Suspend(true);
        Log::Message(LogCategory::kSound, "Audio device suspended");
    } else {
        pBackend->Suspend(false);
        bSuspended = false;
        Log::Message(LogCategory::kSound, "Audio device resumed");
        for (int &handle : aStopsAtResume) {
            // Stops asked for during the suspension are carried out now. StopChannel checks each
            // handle again, so one that has gone stale is ignored.
            if (handle != -1)
                StopChannel(handle);
            handle = -1;
        }
    }
}

bool SNDDevice::Reset()
{
    StopRecording();
    if (IsAvailable()) {
        // The handles are forgotten only if the back end did stop the channels; otherwise they
        // stay usable.
        if (pBackend->StopAllChannels())
            for (int &handle : aChannels)
                handle = -1;
        EnableCapture(false);
        pBackend->SetGlobalReverbPropertiesByPreset(0);
        pBackend->SetGlobalReverbLevel(0.0f);
    }
    return false;
}

void SNDDevice::Mute(bool mute)
{
    if (!IsAvailable() || mute == bMuted)
        return;
    bMuted = mute;
    // fMasterVolume keeps its value under mute. With 0.8 set, muting sends 0; setting 0.5
    // meanwhile is only stored, and unmuting sends 0.5.
    pBackend->SetMasterVolume(bMuted ? 0.0f : fMasterVolume);
}

void SNDDevice::SetMasterVolume(float volume)
{
    if (!IsAvailable())
        return;
    fMasterVolume = Clamp01(volume);
    if (!bMuted)
        pBackend->SetMasterVolume(fMasterVolume);
}

void SNDDevice::SetMusicsVolume(float volume)
{
    // Only stored: it scales music started later and later calls of SetMusicChannelVolume, while
    // channels already playing keep their volume.
    if (bInitialized)
        fMusicsVolume = Clamp01(volume);
}

void SNDDevice::SetSoundsVolume(float volume)
{
    if (bInitialized)
        fSoundsVolume = Clamp01(volume);
}

// ---------------------------------------------------------------------------
// Playing and channels

int SNDDevice::TakeSlot(int slot)
{
    // A back end that could not play returns a slot outside the range, which becomes -1 for the
    // caller.
    if (slot < 0 || slot >= int(kChannelSlotCount))
        return -1;
    // Slot 5 with the counter at 3 gives 5 + 3 * 256 = 773. Eight slot bits and 20 counter bits
    // fill 28, so a handle is never negative; the counter part repeats after 1048576 plays.
    int const handle = slot | int((uint32_t(iHandleCounter) & kHandleCounterMask) << 8);
    aChannels[slot] = handle;
    ++iHandleCounter;
    return handle;
}

int SNDDevice::SlotOf(int handle) const
{
    if (!IsAvailable() || handle < 0)
        return -1;
    int const slot = handle & kHandleSlotMask;
    // If slot 5 was given out as 773 and later again as 2309, the old handle still masks to 5 but
    // no longer equals the entry, so it yields -1.
    return aChannels[slot] == handle ? slot : -1;
}

int SNDDevice::Play(SNDSound *sound, float volume, bool loop, float priority, float startProgress,
                    bool reverb, float const *position, float const *velocity, float rolloffFactor,
                    float referenceDistance)
{
    if (!bInitialized || bSuspended || sound == nullptr)
        return -1;
    // A sound still decoding is waited for (the decoder ends after one
    // decode), sleeping rather than polling.
    sound->WaitForLoading();
    if (pBackend == nullptr)
        return -1;
    // With spatialization off the back end gets no position or velocity, whatever the caller
    // passed.
    if (!bSpatialization)
        position = velocity = nullptr;
    return TakeSlot(pBackend->PlaySound(sound, volume * fSoundsVolume, loop, priority, startProgress, reverb,
                                        position, velocity, rolloffFactor, referenceDistance));
}

int SNDDevice::Play(SNDMusic *music, float volume, bool loop, float priority, float startProgress)
{
    if (!IsAvailable() || music == nullptr)
        return -1;
    // Goes through the same slot table as sounds, so the channel calls take either kind of handle.
    // Only the volume factor differs.
    return TakeSlot(pBackend->PlayMusic(music, volume * fMusicsVolume, loop, priority, startProgress));
}

bool SNDDevice::IsChannelPlaying(int handle)
{
    int const slot = SlotOf(handle);
    // A sound that ends by itself leaves its handle in the table, so a matching handle alone does
    // not prove that it still plays.
    return slot >= 0 && pBackend->IsChannelPlaying(slot);
}

bool SNDDevice::IsChannelPaused(int handle)
{
    int const slot = SlotOf(handle);
    return slot >= 0 && pBackend->IsChannelPaused(slot);
}

float SNDDevice::GetChannelPlaybackProgress(int handle)
{
    int const slot = SlotOf(handle);
    return slot >= 0 ? pBackend->GetChannelPlaybackProgress(slot) : 0.0f;
}

void SNDDevice::SetChannelPlaybackProgress(int handle, float progress)
{
    if (int const slot = SlotOf(handle); slot >= 0)
        pBackend->SetChannelPlaybackProgress(slot, progress);
}

bool SNDDevice::PauseChannel(int handle, bool pause)
{
    int const slot = SlotOf(handle);
    return slot >= 0 && pBackend->PauseChannel(slot, pause);
}

bool SNDDevice::PauseAllChannels(bool pause) { return IsAvailable() && pBackend->PauseAllChannels(pause); }

bool SNDDevice::StopChannel(int handle)
{
    int const slot = SlotOf(handle);
    // If the back end refuses, the entry stays and the same handle can be used to try again.
    if (slot < 0 || !pBackend->StopChannel(slot))
        return false;
    aChannels[slot] = -1;
    return true;
}

void SNDDevice::StopChannelWhenAvailable(int handle)
{
    if (!bSuspended) {
        StopChannel(handle);
        return;
    }
    // One stop is kept per slot, and a later one for the same slot replaces it. Suspend(false)
    // carries them out.
    if (handle >= 0)
        aStopsAtResume[handle & kHandleSlotMask] = handle;
}

bool SNDDevice::StopAllChannels()
{
    if (!IsAvailable() || !pBackend->StopAllChannels())
        return false;
    for (int &handle : aChannels)
        handle = -1;
    return true;
}

void SNDDevice::SetAllChannelsVolume(float volume)
{
    if (IsAvailable())
        pBackend->SetAllChannelsVolume(volume);
}

void SNDDevice::SetMusicChannelVolume(int handle, float volume)
{
    if (int const slot = SlotOf(handle); slot >= 0)
        pBackend->SetChannelVolume(slot, volume * fMusicsVolume);
}

void SNDDevice::SetSoundChannelVolume(int handle, float volume)
{
    if (int const slot = SlotOf(handle); slot >= 0)
        pBackend->SetChannelVolume(slot, volume * fSoundsVolume);
}

void SNDDevice::SetChannelPitch(int handle, float pitch)
{
    if (int const slot = SlotOf(handle); slot >= 0)
        pBackend->SetChannelPitch(slot, pitch);
}

void SNDDevice::SetChannelLooping(int handle, bool loop)
{
    if (int const slot = SlotOf(handle); slot >= 0)
        pBackend->SetChannelLooping(slot, loop);
}

void SNDDevice::SetChannelPosition(int handle, Vector3 const &position)
{
    // Ignored with spatialization off, in line with Play, which then starts channels without a
    // position.
    if (int const slot = SlotOf(handle); slot >= 0 && bSpatialization)
        pBackend->SetChannelPosition(slot, &position);
}

void SNDDevice::SetChannelVelocity(int handle, Vector3 const &velocity)
{
    if (int const slot = SlotOf(handle); slot >= 0 && bSpatialization)
        pBackend->SetChannelVelocity(slot, &velocity);
}

void SNDDevice::SetChannelRolloffFactor(int handle, float factor)
{
    if (int const slot = SlotOf(handle); slot >= 0 && bSpatialization)
        pBackend->SetChannelRolloffFactor(slot, factor);
}

void SNDDevice::SetChannelReferenceDistance(int handle, float distance)
{
    if (int const slot = SlotOf(handle); slot >= 0 && bSpatialization)
        pBackend->SetChannelReferenceDistance(slot, distance);
}

bool SNDDevice::SetGlobalReverbPropertiesByPreset(ReverbPreset preset)
{
    return IsAvailable() && pBackend->SetGlobalReverbPropertiesByPreset(preset);
}

void SNDDevice::SetGlobalReverbLevel(float level)
{
    if (IsAvailable())
        pBackend->SetGlobalReverbLevel(level);
}

// ---------------------------------------------------------------------------
// Samples and streams

bool SNDDevice::SampleLoad(unsigned &id, char const *, char const *data, unsigned size, bool rawPCM,
                           unsigned channels, unsigned frequency)
{
    // On an unavailable device the back end is not called and `id` keeps the value it had.
    return IsAvailable() && pBackend->SampleLoad(id, data, size, rawPCM, channels, frequency);
}

void SNDDevice::SampleFree(unsigned id)
{
    if (IsAvailable())
        pBackend->SampleFree(id);
}

float SNDDevice::SampleGetLength(unsigned id) { return IsAvailable() ? pBackend->SampleGetLength(id) : 0.0f; }

bool SNDDevice::StreamOpen(unsigned &id, char const *, char const *data, unsigned size)
{
    return IsAvailable() && pBackend->StreamOpen(id, data, size);
}

void SNDDevice::StreamClose(unsigned id)
{
    if (IsAvailable())
        pBackend->StreamClose(id);
}

float SNDDevice::StreamGetLength(unsigned id) { return IsAvailable() ? pBackend->StreamGetLength(id) : 0.0f; }

float SNDDevice::StreamGetCursor(unsigned id) { return IsAvailable() ? pBackend->StreamGetCursor(id) : 0.0f; }

bool SNDDevice::RegisterMovie(MOVMovie *movie)
{
    if (!IsAvailable() || movie == nullptr)
        return false;
    // The back end's movie table changes under the same lock that Update holds while it works.
    oDeviceLock.Lock();
    bool const registered = pBackend->RegisterMovie(movie);
    oDeviceLock.Unlock();
    return registered;
}

void SNDDevice::UnregisterMovie(MOVMovie *movie)
{
    if (!IsAvailable() || movie == nullptr)
        return;
    oDeviceLock.Lock();
    pBackend->UnregisterMovie(movie);
    oDeviceLock.Unlock();
}

float SNDDevice::GetMovieQueuedTime(MOVMovie *movie)
{
    return IsAvailable() ? pBackend->GetMovieQueuedTime(movie) : 0.0f;
}

// Streams register from the converter thread while Update services the back
// end's stream table: both go under the device lock.
bool SNDDevice::RegisterPCMStream(SNDStream::AudioBuffer *buffer)
{
    if (!IsAvailable())
        return false;
    oDeviceLock.Lock();
    bool const registered = pBackend->RegisterPCMStream(buffer);
    oDeviceLock.Unlock();
    return registered;
}

void SNDDevice::UnregisterPCMStream(SNDStream::AudioBuffer *buffer)
{
    if (!IsAvailable())
        return;
    oDeviceLock.Lock();
    pBackend->UnregisterPCMStream(buffer);
    oDeviceLock.Unlock();
}

// ---------------------------------------------------------------------------
// Per frame

void SNDDevice::Update(Vector3 const &position, Vector3 const &forward, Vector3 const &up)
{
    if (!IsAvailable())
        return;
    oDeviceLock.Lock();
    pBackend->UpdateListener(&position, &forward, &up);
    unsigned size = 0;
    char const *data = nullptr;
    if (pBackend->GetCapturedData(size, data)) {
        // The block belongs to the back end and must be used before ReleaseCapturedData. All of it
        // happens under the device lock, so registrations wait until it is done.
        ProcessCapturedBlock(size, data);
        pBackend->ReleaseCapturedData();
    }
    oDeviceLock.Unlock();
}

// Where nothing attenuates (within the reference distance, or no rolloff)
// the gain is full, also for a reference distance of 0, whose quotient
// would be 0 / 0.
float SNDDevice::ComputeSourceGainFromDistance(float distance, float rolloffFactor, float referenceDistance)
{
    // Distances inside the reference distance count as equal to it. At distance 30 with reference
    // 10 and rolloff 1 the attenuation is 20 and the gain 10 / 30, about 0.33.
    float const attenuation = rolloffFactor * (std::max(distance, referenceDistance) - referenceDistance);
    if (attenuation == 0.0f)
        return 1.0f;
    float const gain = referenceDistance / (referenceDistance + attenuation);
    // A negative rolloff would push the quotient above 1: rolloff -0.5 at distance 20 with
    // reference 10 gives 10 / 5 = 2, returned as 1.
    return std::min(gain, 1.0f);
}

// Without rolloff the gain never falls with distance: any gain is reached
// only infinitely far, given as the largest float.
float SNDDevice::ComputeSourceDistanceFromGain(float gain, float rolloffFactor, float referenceDistance)
{
    if (rolloffFactor <= kMinimumRolloff)
        return std::numeric_limits<float>::max();
    // The inverse of the gain formula: gain 0.25 with rolloff 2 and reference 10 gives 10 + (40 -
    // 10) / 2 = 25. The floor under the gain keeps a gain of 0 from dividing by zero.
    return referenceDistance +
           (referenceDistance / std::max(gain, kMinimumGain) - referenceDistance) / rolloffFactor;
}

// ---------------------------------------------------------------------------
// Plug-in back ends

bool SNDDevice::RegisterNativePlugin(KVRX::Plugin *plugin)
{
    if (plugin == nullptr)
        return true;
    unsigned const count = plugin->GetAudioBackendCount();
    for (unsigned i = 0; i < count; ++i) {
        KVRX::AudioBackend *backend = plugin->GetAudioBackendAt(i);
        if (backend == nullptr)
            continue;
        KVRX::AudioBackend **slot =
            std::find(std::begin(aPluginBackends), std::end(aPluginBackends), nullptr);
        // A full table costs only this back end: the rest of the plug-in is still gone through and
        // the call still returns true.
        if (slot == std::end(aPluginBackends)) {
            Log::WarningF(LogCategory::kNone, "Failed to register audio backend: %s", backend->GetName());
            continue;
        }
        *slot = backend;
        // The back end must already be in the table, because SetAudioBackend searches there by
        // name. If it fails to start, none is active and the next one registered gets its turn.
        if (pActivePluginBackend == nullptr)
            SetAudioBackend(backend->GetName());
        Log::MessageF(LogCategory::kNone, "Registered audio backend: %s", backend->GetName());
    }
    return true;
}

void SNDDevice::ShutdownActivePluginBackend()
{
    if (pActivePluginBackend == nullptr)
        return;
    pActivePluginBackend->Shutdown();
    pActivePluginBackend = nullptr;
}

void SNDDevice::UnregisterNativePlugin(KVRX::Plugin *plugin)
{
    if (plugin == nullptr)
        return;
    unsigned const count = plugin->GetAudioBackendCount();
    for (unsigned i = 0; i < count; ++i) {
        KVRX::AudioBackend *backend = plugin->GetAudioBackendAt(i);
        if (backend == nullptr)
            continue;
        // The active back end is shut down while its plug-in is still there. No other one takes
        // its place by itself.
        if (backend == pActivePluginBackend)
            ShutdownActivePluginBackend();
        // Clears every slot that holds this back end, also when it was registered more than once.
        std::replace(std::begin(aPluginBackends), std::end(aPluginBackends), backend,
                     static_cast<KVRX::AudioBackend *>(nullptr));
    }
}

void SNDDevice::UnregisterAllNativePlugins()
{
    ShutdownActivePluginBackend();
    std::fill(std::begin(aPluginBackends), std::end(aPluginBackends), nullptr);
}

unsigned SNDDevice::GetAudioBackendCount() const
{
    // Counts filled slots, not the highest one in use: unregistering can leave gaps, so walking
    // the names takes all kBackendSlotCount slots.
    return unsigned(kBackendSlotCount -
                    std::count(std::begin(aPluginBackends), std::end(aPluginBackends), nullptr));
}

char const *SNDDevice::GetAudioBackendNameAt(unsigned slot) const
{
    // An empty slot between filled ones gives the same empty string as a number past the end.
    if (slot >= kBackendSlotCount || aPluginBackends[slot] == nullptr)
        return "";
    return aPluginBackends[slot]->GetName();
}

bool SNDDevice::SetAudioBackend(char const *name)
{
    // No name means no plug-in back end: the active one is shut down, and that counts as success.
    if (name == nullptr || name[0] == '\0') {
        ShutdownActivePluginBackend();
        return true;
    }
    for (KVRX::AudioBackend *backend : aPluginBackends) {
        if (backend == nullptr || std::strcmp(backend->GetName(), name) != 0)
            continue;
        // The old back end closes before the new one opens, so a failed start leaves none active.
        // A name that matches nothing never gets here and leaves the active one running.
        ShutdownActivePluginBackend();
        if (backend->Initialize()) {
            pActivePluginBackend = backend;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// External back end's host callbacks

#define VANTILE_EXTERNAL_SETTER(Name, Type, Field)                                                           \
    void SNDDevice::Name(Type callback, void *user)                                                          \
    {                                                                                                        \
        AudioBackend_External::GetInstance().GetCallbacks().Field = {callback, user};                        \
    }

// Each of these lines expands to a setter that stores the callback and its user pointer as a pair
// in the external back end's single instance. That works whichever driver is chosen, so a host can
// set its callbacks before Init; setting one again replaces the pair. As the instance is shared,
// the callbacks apply to every device that uses the external back end.
VANTILE_EXTERNAL_SETTER(SetExternalSoundDeviceInitializeCallback, ExternalInitializeCallback, oInitialize)
VANTILE_EXTERNAL_SETTER(SetExternalSoundDeviceShutdownCallback, ExternalShutdownCallback, oShutdown)
VANTILE_EXTERNAL_SETTER(SetExternalSoundDeviceSuspendCallback, ExternalSuspendCallback, oSuspend)
VANTILE_EXTERNAL_SETTER(SetExternalSoundLoadCallback, ExternalLoadCallback, oSoundLoad)
VANTILE_EXTERNAL_SETTER(SetExternalSoundUnloadCallback, ExternalUnloadCallback, oSoundUnload)
VANTILE_EXTERNAL_SETTER(SetExternalSoundPlayCallback, ExternalPlayCallback, oSoundPlay)
VANTILE_EXTERNAL_SETTER(SetExternalSoundPauseCallback, ExternalHandleCallback, oSoundPause)
VANTILE_EXTERNAL_SETTER(SetExternalSoundResumeCallback, ExternalHandleCallback, oSoundResume)
VANTILE_EXTERNAL_SETTER(SetExternalSoundStopCallback, ExternalHandleCallback, oSoundStop)
VANTILE_EXTERNAL_SETTER(SetExternalSoundSetVolumeCallback, ExternalVolumeCallback, oSoundSetVolume)
VANTILE_EXTERNAL_SETTER(SetExternalSoundSetPitchCallback, ExternalVolumeCallback, oSoundSetPitch)
VANTILE_EXTERNAL_SETTER(SetExternalSoundSetLoopingCallback, ExternalLoopingCallback, oSoundSetLooping)
VANTILE_EXTERNAL_SETTER(SetExternalMusicLoadCallback, ExternalLoadCallback, oMusicLoad)
VANTILE_EXTERNAL_SETTER(SetExternalMusicUnloadCallback, ExternalUnloadCallback, oMusicUnload)
VANTILE_EXTERNAL_SETTER(SetExternalMusicPlayCallback, ExternalPlayCallback, oMusicPlay)
VANTILE_EXTERNAL_SETTER(SetExternalMusicPauseCallback, ExternalHandleCallback, oMusicPause)
VANTILE_EXTERNAL_SETTER(SetExternalMusicResumeCallback, ExternalHandleCallback, oMusicResume)
VANTILE_EXTERNAL_SETTER(SetExternalMusicStopCallback, ExternalHandleCallback, oMusicStop)
VANTILE_EXTERNAL_SETTER(SetExternalMusicSetVolumeCallback, ExternalVolumeCallback, oMusicSetVolume)

#undef VANTILE_EXTERNAL_SETTER

} // namespace Tovarin::EngineCore
