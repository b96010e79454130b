/*
 * Plays sounds, musics, movie audio and PCM streams through OpenAL on a pool of sources made at
 * start, where a source's index is the channel number. Sounds pick a source from kFirstSoundSource
 * upwards; a stream plays on the source with the index of its slot. Each stream owns a ring of
 * buffers that ServiceStream refills from UpdateListener, so streams run dry when listener updates
 * stop. Buffers must leave their source before they are refilled or deleted, which is the work of
 * ReleaseSource. OpenAL keeps an error until it is read, so code clears it before a call it wants
 * to test.
 */
#include "devices/sound/AudioBackend_OpenAL.h"

#include "devices/MOVMovie.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/sound/OggMemoryReader.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Tovarin::EngineCore {

namespace {

constexpr char const *kOpenALLogRule = "--------------------------------------------";
// Rolloff, start progress and reverb level count as zero up to this value, and a smaller change of
// reverb level is ignored.
constexpr float kOpenALEpsilon = 0.000001f;
// One thirty-second of normal speed, five octaves down. OpenAL takes only pitches above zero, so
// SetChannelPitch raises zero and negative values to this.
constexpr float kOpenALMinimumPitch = 0.03125f;
// Decoded VAG data is handed over as mono at this rate, whatever the sample size.
constexpr unsigned kVAGRate = 44100;
// The scratch room of a VAG decode, in output bytes per input byte.
constexpr unsigned kVAGExpansion = 8;
// An MP3 frame begins with a run of set bits that fills its first byte. The value only picks an
// extra warning after a load has already failed.
constexpr unsigned char kMP3FirstByte = 0xFF;
// Presets count from 1 and the table below from 0, so 8 picks entry 7.
constexpr SNDDevice::ReverbPreset kOpenALDefaultReverbPreset = 8; // ConcertHall

// Reverb presets 1 to 26, in preset order.
EFXEAXREVERBPROPERTIES const kReverbPresets[AudioBackend_OpenAL::kPresetCount] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

// The EFX entry points, found at run time.
struct OpenALEFXEntryPoints
{
    LPALGENEFFECTS alGenEffects;
    LPALDELETEEFFECTS alDeleteEffects;
    LPALISEFFECT alIsEffect;
    LPALEFFECTI alEffecti;
    LPALEFFECTIV alEffectiv;
    LPALEFFECTF alEffectf;
    LPALEFFECTFV alEffectfv;
    LPALGETEFFECTI alGetEffecti;
    LPALGETEFFECTIV alGetEffectiv;
    LPALGETEFFECTF alGetEffectf;
    LPALGETEFFECTFV alGetEffectfv;
    LPALGENFILTERS alGenFilters;
    LPALDELETEFILTERS alDeleteFilters;
    LPALISFILTER alIsFilter;
    LPALFILTERI alFilteri;
    LPALFILTERIV alFilteriv;
    LPALFILTERF alFilterf;
    LPALFILTERFV alFilterfv;
    LPALGETFILTERI alGetFilteri;
    LPALGETFILTERIV alGetFilteriv;
    LPALGETFILTERF alGetFilterf;
    LPALGETFILTERFV alGetFilterfv;
    LPALGENAUXILIARYEFFECTSLOTS alGenAuxiliaryEffectSlots;
    LPALDELETEAUXILIARYEFFECTSLOTS alDeleteAuxiliaryEffectSlots;
    LPALISAUXILIARYEFFECTSLOT alIsAuxiliaryEffectSlot;
    LPALAUXILIARYEFFECTSLOTI alAuxiliaryEffectSloti;
    LPALAUXILIARYEFFECTSLOTIV alAuxiliaryEffectSlotiv;
    LPALAUXILIARYEFFECTSLOTF alAuxiliaryEffectSlotf;
    LPALAUXILIARYEFFECTSLOTFV alAuxiliaryEffectSlotfv;
    LPALGETAUXILIARYEFFECTSLOTI alGetAuxiliaryEffectSloti;
    LPALGETAUXILIARYEFFECTSLOTIV alGetAuxiliaryEffectSlotiv;
    LPALGETAUXILIARYEFFECTSLOTF alGetAuxiliaryEffectSlotf;
    LPALGETAUXILIARYEFFECTSLOTFV alGetAuxiliaryEffectSlotfv;
};

// Null until LoadEFXEntryPoints runs. Calls through it are made only while bEFX is true, which
// requires that each of these pointers was found.
OpenALEFXEntryPoints gOpenALEFX = {};

// The function type is taken from the field passed in, so a field and its name string have to
// belong together; the pointer is null after a failure.
template <class F> bool OpenALFetchEntryPoint(F &pointer, char const *name)
{
    pointer = reinterpret_cast<F>(alGetProcAddress(name));
    return pointer != nullptr;
}

// OpenAL returns null for a string it cannot give, and a null must not reach a %s format.
char const *OpenALOrUnknown(char const *text)
{
    return text != nullptr && text[0] != '\0' ? text : "Unknown";
}

char const *OpenALYesNo(bool value) { return value ? "Yes" : "No"; }

// Counts other than 1 become stereo, so the stream code checks for one or two channels before its
// data gets here.
ALenum OpenALFormatOf(unsigned channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// The value starts at 0 and stays so when OpenAL refuses the query; a bad name then reads as zero
// instead of as garbage.
ALint OpenALSourceInt(ALuint source, ALenum parameter)
{
    ALint value = 0;
    alGetSourcei(source, parameter, &value);
    return value;
}

ALint OpenALBufferInt(ALuint buffer, ALenum parameter)
{
    ALint value = 0;
    alGetBufferi(buffer, parameter, &value);
    return value;
}

// A buffer of 16-bit PCM, or 0 when OpenAL refuses it. Only whole frames
// are handed over.
ALuint OpenALCreatePCMBuffer(void const *data, unsigned size, unsigned channels, unsigned frequency)
{
    unsigned const frameBytes = channels == 1 ? 2 : 4;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    // OpenAL refuses sizes that split a frame. A stereo frame is 4 bytes, so 1003 bytes lose the
    // last 3 and 1000 are handed over.
    alBufferData(buffer, OpenALFormatOf(channels), data, ALsizei(size - size % frameBytes),
                 ALsizei(frequency));
    if (alGetError() == AL_NO_ERROR)
        return buffer;
    // The buffer name exists although its filling failed, so it is given back here or it would
    // leak.
    alDeleteBuffers(1, &buffer);
    return 0;
}

// ALSA's library error, in its own handler's form: the ALSA back end of
// OpenAL reports through it.
using AlsaErrorHandler = void (*)(char const *file, int line, char const *function, int error,
                                  char const *format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

// The parameter list has to match ALSA's handler type exactly, variable arguments included. Texts
// longer than the array are cut by vsnprintf, which still ends them with a zero.
void OpenALLogAlsaError(char const * /*file*/, int /*line*/, char const * /*function*/, int error,
                        char const *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // ALSA's codes are negated errno values while strerror wants positive ones, so the sign is
    // turned. A code of 0 carries no system error and only the text is logged.
    if (error != 0)
        Log::MessageF(LogCategory::kSound, "SND ALSA : %s: %s", text, strerror(error < 0 ? -error : error));
    else
        Log::MessageF(LogCategory::kSound, "SND ALSA : %s", text);
}

// ALSA prints its errors on standard error by default, as when a machine
// has no sound card and OpenAL tries its default output: they go to the
// log instead. ALSA is reached where it is installed, already loaded or
// not; its library stays loaded with the handler for the whole program.
void OpenALRouteAlsaErrors()
{
    // A static initializer runs once, so repeated Init calls neither load the library nor set the
    // handler again.
    static bool const routed = [] {
        void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr)
            return false;
        auto const set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set != nullptr && set(OpenALLogAlsaError) == 0;
    }();
    (void)routed;
}

} // namespace

AudioBackend_OpenAL &AudioBackend_OpenAL::GetInstance()
{
    // Lives for the whole program; the device only points at it.
    static struct Instance : AudioBackend_OpenAL
    {
    } instance;
    return instance;
}

// ALUT and OpenAL codes share one table because their number ranges do not overlap. A code without
// an entry is logged as its number.
void AudioBackend_OpenAL::LogDriverError(int code)
{
    struct Text
    {
        int iCode;
        char const *pText;
    };
    static constexpr Text kTexts[] = {
        {ALUT_ERROR_OUT_OF_MEMORY, "SND Driver Error : ALUT ran out of memory."},
        {ALUT_ERROR_INVALID_OPERATION, "SND Driver Error : ALUT has not been initialised."},
        {ALUT_ERROR_NO_CURRENT_CONTEXT, "SND Driver Error : There is no current AL context."},
        {ALUT_ERROR_AL_ERROR_ON_ENTRY,
         "SND Driver Error : There was already an AL error on entry to alutCreateBufferFromFileImage."},
        {ALUT_ERROR_ALC_ERROR_ON_ENTRY,
         "SND Driver Error : There was already an ALC error on entry to alutCreateBufferFromFileImage."},
        {ALUT_ERROR_GEN_BUFFERS, "SND Driver Error : There was an error generating an AL buffer."},
        {ALUT_ERROR_BUFFER_DATA, "SND Driver Error : There was an error passing buffer data to AL."},
        {ALUT_ERROR_UNSUPPORTED_FILE_TYPE, "SND Driver Error : Unsupported file type."},
        {ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE,
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, "SND Driver Error : The sound data was corrupt or truncated."},
        {AL_INVALID_NAME, "SND Driver Error : AL_INVALID_NAME"},
        {AL_INVALID_ENUM, "SND Driver Error : AL_INVALID_ENUM"},
        {AL_INVALID_VALUE, "SND Driver Error : AL_INVALID_VALUE"},
        {AL_INVALID_OPERATION, "SND Driver Error : AL_INVALID_OPERATION"},
        {AL_OUT_OF_MEMORY, "SND Driver Error : AL_OUT_OF_MEMORY"},
    };
    for (Text const &text : kTexts) {
        if (text.iCode == code) {
            Log::Warning(LogCategory::kDebug, text.pText);
            return;
        }
    }
    Log::WarningF(LogCategory::kDebug, "SND Driver Error : %d", code);
}

// ---------------------------------------------------------------------------
// Set-up

void AudioBackend_OpenAL::LoadEFXEntryPoints()
{
    // Every entry point is fetched; one missing leaves EFX unsupported.
    bool found = true;
// The fetch stands to the left of the &&, so one missing function does not keep the rest from
// being looked up. The # turns the field's name into the string that is searched for.
#define VANTILE_EFX_ENTRY(name) found = OpenALFetchEntryPoint(gOpenALEFX.name, #name) && found;
    VANTILE_EFX_ENTRY(alGenEffects)
    VANTILE_EFX_ENTRY(alDeleteEffects)
    VANTILE_EFX_ENTRY(alIsEffect)
    VANTILE_EFX_ENTRY(alEffecti)
    VANTILE_EFX_ENTRY(alEffectiv)
    VANTILE_EFX_ENTRY(alEffectf)
    VANTILE_EFX_ENTRY(alEffectfv)
    VANTILE_EFX_ENTRY(alGetEffecti)
    VANTILE_EFX_ENTRY(alGetEffectiv)
    VANTILE_EFX_ENTRY(alGetEffectf)
    VANTILE_EFX_ENTRY(alGetEffectfv)
    VANTILE_EFX_ENTRY(alGenFilters)
    VANTILE_EFX_ENTRY(alDeleteFilters)
    VANTILE_EFX_ENTRY(alIsFilter)
    VANTILE_EFX_ENTRY(alFilteri)
    VANTILE_EFX_ENTRY(alFilteriv)
    VANTILE_EFX_ENTRY(alFilterf)
    VANTILE_EFX_ENTRY(alFilterfv)
    VANTILE_EFX_ENTRY(alGetFilteri)
    VANTILE_EFX_ENTRY(alGetFilteriv)
    VANTILE_EFX_ENTRY(alGetFilterf)
    VANTILE_EFX_ENTRY(alGetFilterfv)
    VANTILE_EFX_ENTRY(alGenAuxiliaryEffectSlots)
    VANTILE_EFX_ENTRY(alDeleteAuxiliaryEffectSlots)
    VANTILE_EFX_ENTRY(alIsAuxiliaryEffectSlot)
    VANTILE_EFX_ENTRY(alAuxiliaryEffectSloti)
    VANTILE_EFX_ENTRY(alAuxiliaryEffectSlotiv)
    VANTILE_EFX_ENTRY(alAuxiliaryEffectSlotf)
    VANTILE_EFX_ENTRY(alAuxiliaryEffectSlotfv)
    VANTILE_EFX_ENTRY(alGetAuxiliaryEffectSloti)
    VANTILE_EFX_ENTRY(alGetAuxiliaryEffectSlotiv)
    VANTILE_EFX_ENTRY(alGetAuxiliaryEffectSlotf)
    VANTILE_EFX_ENTRY(alGetAuxiliaryEffectSlotfv)
#undef VANTILE_EFX_ENTRY
    bEFX = bEFX && found;
}

// Starts ALUT, which opens the default device and makes its context current; the extension queries
// and source creation below need that context. Success means the driver is up, not that a certain
// number of sources could be made.
bool AudioBackend_OpenAL::Init(SNDDevice *device)
{
    // Has to come before alutInit, since opening the output is what can make ALSA report errors.
    OpenALRouteAlsaErrors();
    if (!alutInit(nullptr, nullptr)) {
        Log::Warning(LogCategory::kSound, "OpenAL could not be initialized.");
        return false;
    }
    alGetError();
    auto *context = alcGetCurrentContext();
    auto *alDevice = alcGetContextsDevice(context);
    pContext = context;
    pDevice = alDevice;

    bCapture = alcIsExtensionPresent(alDevice, "ALC_EXT_CAPTURE") != ALC_FALSE;
    bASA = false;
    // Set from the extension first; LoadEFXEntryPoints can only turn it off again.
    bEFX = alcIsExtensionPresent(alDevice, "ALC_EXT_EFX") != ALC_FALSE;
    LoadEFXEntryPoints();
    bEAX20 = alIsExtensionPresent("EAX2.0") != AL_FALSE;
    SNDDevice::DriverCaps &caps = device->GetDriverCaps();
    caps.iMaxChannels = 0;
    caps.iChannelCount2 = 0;
    caps.iChannelCount3 = 0;
    caps.iChannelCount4 = 0;
    caps.iChannelCount5 = 0;
    caps.iMusicChannelCount = 2;
    caps.bCaptureSupported = bCapture;
    caps.bSuspendSupported = false;
    caps.bMusicsFromMemory = true;
    caps.bBackendDecodesSounds = false;
    caps.bASASupported = bASA;
    caps.bEFXSupported = bEFX;
    caps.bEAX20Supported = bEAX20;
    caps.bEAX30Supported = alIsExtensionPresent("EAX3.0") != AL_FALSE;
    caps.bEAX40Supported = alIsExtensionPresent("EAX4.0") != AL_FALSE;
    caps.bEAX50Supported = alIsExtensionPresent("EAX5.0") != AL_FALSE;

    Log::Message(LogCategory::kSound, kOpenALLogRule);
    Log::MessageF(LogCategory::kSound, "SND Driver Vendor : %s", OpenALOrUnknown(alGetString(AL_VENDOR)));
    Log::MessageF(LogCategory::kSound, "SND Driver : %s", OpenALOrUnknown(alGetString(AL_RENDERER)));
    Log::MessageF(LogCategory::kSound, "SND Driver Version : %s", OpenALOrUnknown(alGetString(AL_VERSION)));
    Log::MessageF(LogCategory::kSound, "SND Output default specifier : %s",
                  OpenALOrUnknown(alcGetString(alDevice, ALC_DEFAULT_DEVICE_SPECIFIER)));
    Log::MessageF(LogCategory::kSound, "SND Output : %s",
                  OpenALOrUnknown(alcGetString(alDevice, ALC_DEVICE_SPECIFIER)));
    if (bCapture)
        Log::MessageF(LogCategory::kSound, "SND Capture default specifier : %s",
                      OpenALOrUnknown(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)));
    Log::Message(LogCategory::kSound, kOpenALLogRule);
    Log::MessageF(LogCategory::kSound, "SND ASA Support : %s", OpenALYesNo(caps.bASASupported));
    Log::MessageF(LogCategory::kSound, "SND EFX Support : %s", OpenALYesNo(caps.bEFXSupported));
    Log::MessageF(LogCategory::kSound, "SND EAX 2.0 Support : %s", OpenALYesNo(caps.bEAX20Supported));
    Log::MessageF(LogCategory::kSound, "SND EAX 3.0 Support : %s", OpenALYesNo(caps.bEAX30Supported));
    Log::MessageF(LogCategory::kSound, "SND EAX 4.0 Support : %s", OpenALYesNo(caps.bEAX40Supported));
    Log::MessageF(LogCategory::kSound, "SND EAX 5.0 Support : %s", OpenALYesNo(caps.bEAX50Supported));
    // Starts at 0, so a device that does not know the query is logged as having no sends.
    ALCint sends = 0;
    alcGetIntegerv(alDevice, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    Log::MessageF(LogCategory::kSound, "SND Max Auxiliary Sends : %d", int(sends));

    // The reset sets the source count to 0, from which CreateSources counts up, so the two cannot
    // change places.
    ResetState();
    CreateSources();
    return true;
}

// Forgets names and pointers without freeing anything, so it may run only when nothing is held: at
// start, or after Shutdown has released it all.
void AudioBackend_OpenAL::ResetState()
{
    fReverbLevel = 0.0f;
    pCaptureDevice = nullptr;
    oCaptureBuffer.Empty(false);
    iEffectSlot = 0;
    iEffect = 0;
    iSourceCount = 0;
    iNextSource = kFirstSoundSource;
    for (Source &source : aSources)
        source = Source();
    for (Stream *&stream : aStreams)
        stream = nullptr;
}

// Sources are made once: a play never allocates one.
void AudioBackend_OpenAL::CreateSources()
{
    alGetError();
    // Asks for one source at a time until the limit or the first refusal, so the pool fits what
    // the device offers. Valid sources fill the indexes from 0 without gaps.
    while (iSourceCount < kMaxSources) {
        ALuint name = 0;
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR)
            break;
        aSources[iSourceCount].iName = name;
        aSources[iSourceCount].bValid = true;
        ++iSourceCount;
    }
}

// Works from users to owners: sources let go of their buffers, then streams, sources and effect
// objects are deleted, and the context goes last, as the deletions need it.
bool AudioBackend_OpenAL::Shutdown()
{
    StopAllChannels();
    // Open streams go with the context that owns their buffers.
    for (unsigned id = 1; id <= unsigned(kStreamCount); ++id)
        StreamClose(id);
    CloseCaptureDevice();
    for (int c = 0; c < iSourceCount; ++c) {
        Source &source = aSources[c];
        if (!source.bValid)
            continue;
        alDeleteSources(1, &source.iName);
        if (bEFX && source.iFilter != 0 && gOpenALEFX.alIsFilter(source.iFilter))
            gOpenALEFX.alDeleteFilters(1, &source.iFilter);
        source = Source();
    }
    iSourceCount = 0;
    if (bEFX) {
        // An effect slot cannot be deleted while a source sends to it; the sources are gone by
        // this point, and the slot lets go of its effect before both are deleted.
        if (iEffectSlot != 0) {
            gOpenALEFX.alAuxiliaryEffectSloti(iEffectSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
            gOpenALEFX.alDeleteAuxiliaryEffectSlots(1, &iEffectSlot);
        }
        if (iEffect != 0)
            gOpenALEFX.alDeleteEffects(1, &iEffect);
    }
    iEffectSlot = 0;
    iEffect = 0;
    alGetError();
    // ALUT owns the context and the device and destroys them in alutExit, so the pointers are only
    // forgotten here.
    pContext = nullptr;
    pDevice = nullptr;
    if (alutExit())
        Log::Message(LogCategory::kSound, "OpenAL did successfully shut down.");
    else
        Log::Warning(LogCategory::kSound, "OpenAL failed to shut down properly.");
    return true;
}

// No context is current between suspending and resuming, so the other methods have nothing to act
// on in that time. Resuming makes the context current again before its processing restarts.
void AudioBackend_OpenAL::Suspend(bool suspend)
{
    auto *context = static_cast<ALCcontext *>(pContext);
    if (suspend) {
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(context);
        return;
    }
    alGetError();
    alcMakeContextCurrent(context);
    alcProcessContext(context);
}

// Besides placing the listener this is the regular pulse of the streams: each one attached to a
// source is serviced here. A null position leaves the old one, and the orientation changes only
// when both of its vectors are given.
void AudioBackend_OpenAL::UpdateListener(Vector3 const *position, Vector3 const *forward, Vector3 const *up)
{
    if (position != nullptr)
        alListener3f(AL_POSITION, position->x, position->y, position->z);
    if (forward != nullptr && up != nullptr) {
        // OpenAL reads the orientation as six floats in a row, the forward vector and then the up
        // vector.
        float const orientation[6] = {forward->x, forward->y, forward->z, up->x, up->y, up->z};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    for (Stream *stream : aStreams)
        if (stream != nullptr && stream->iSourceIndex >= 0)
            ServiceStream(*stream);
}

// ---------------------------------------------------------------------------
// Sound sources

// The first idle source from where the last search ended, else the busy
// source of at most this priority that started first; -1 when every source
// is looping or more important.
int AudioBackend_OpenAL::ChooseSoundSource(float priority)
{
    // The candidate to evict if no idle source turns up, while the variable below it holds the
    // final choice. Both stay -1 until something fits.
    int held = -1;
    int taken = -1;
    auto consider = [&](int c) {
        Source const &source = aSources[c];
        if (!source.bValid || OpenALSourceInt(source.iName, AL_LOOPING) != AL_FALSE)
            return false;
        ALint const state = OpenALSourceInt(source.iName, AL_SOURCE_STATE);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            taken = c;
            return true;
        }
        // A later candidate replaces the held one only when it is no more important and also
        // started earlier. After one of priority 3 with stamp 10, one of priority 3 with stamp 7
        // takes over, but one of priority 4 with stamp 2 does not.
        if (source.fPriority <= priority && (held < 0 || (source.fPriority <= aSources[held].fPriority &&
                                                          source.iPlayStamp < aSources[held].iPlayStamp)))
            held = c;
        return false;
    };
    // The search runs from iNextSource to the end and then from the first sound source up to
    // iNextSource, so each sound source is looked at once at most. An idle one ends both loops.
    for (int c = iNextSource; c < iSourceCount && taken < 0; ++c)
        consider(c);
    for (int c = kFirstSoundSource; c < iNextSource && c < iSourceCount && taken < 0; ++c)
        consider(c);
    if (taken < 0 && held >= 0) {
        // The evicted source is still playing or paused, and OpenAL takes a new buffer only on a
        // source that is neither.
        ReleaseSource(held);
        taken = held;
    }
    if (taken < 0)
        return -1;
    // Spreads plays over the pool: with 10 sources, taking source 4 starts the next search at 5,
    // and taking source 9 starts it at kFirstSoundSource.
    iNextSource = taken + 1 < iSourceCount ? taken + 1 : kFirstSoundSource;
    // Grows with each choice, so a smaller stamp means an earlier start.
    aSources[taken].iPlayStamp = ++iPlayStamp;
    aSources[taken].fPriority = priority;
    return taken;
}

// Cuts the link in both directions and sets the ring back to its start. A music's reader is
// rewound too, so its next play begins at the beginning unless a start progress is given.
void AudioBackend_OpenAL::DetachStream(Source &source)
{
    Stream *stream = source.pStream;
    source.pStream = nullptr;
    if (stream == nullptr)
        return;
    stream->iSourceIndex = -1;
    stream->iReadIndex = 0;
    stream->iWriteIndex = 0;
    stream->iQueuedCount = 0;
    if (stream->pReader != nullptr)
        stream->pReader->Rewind();
}

// Stops the source and detaches whatever buffers it holds, so that the
// buffers can be refilled or deleted; a stream loses its source.
void AudioBackend_OpenAL::ReleaseSource(int c)
{
    if (!IsSource(c))
        return;
    Source &source = aSources[c];
    // The order matters: OpenAL refuses a buffer change on a playing or paused source, so the
    // source is stopped and rewound before buffer 0 takes its buffer or whole queue away. Only
    // then may DetachStream reset the ring. With looping off, IsChannelPlaying reports the channel
    // as free.
    alSourcei(source.iName, AL_LOOPING, AL_FALSE);
    alSourceStop(source.iName);
    alSourceRewind(source.iName);
    alSourcei(source.iName, AL_BUFFER, 0);
    DetachStream(source);
}

void AudioBackend_OpenAL::ConnectReverbSend(Source const &source, bool connect)
{
    // For this property the three integers are the effect slot, the number of the send, here 0,
    // and a filter, where 0 means none.
    alSource3i(source.iName, AL_AUXILIARY_SEND_FILTER, connect ? ALint(iEffectSlot) : AL_EFFECTSLOT_NULL, 0,
               ALint(source.iFilter));
}

// Returns the index of the chosen source as the channel, or -1. Each property is set on every
// play, because a reused source still carries the values of the sound before.
int AudioBackend_OpenAL::PlaySound(SNDSound *sound, float volume, bool loop, float priority,
                                   float startProgress, bool reverb, float const *position,
                                   float const *velocity, float rolloffFactor, float referenceDistance)
{
    int const c = ChooseSoundSource(priority);
    if (c < 0)
        return -1;
    Source &source = aSources[c];
    DetachStream(source);
    ALuint const name = source.iName;
    if (bEFX) {
        source.bReverb = reverb;
        // The send is opened only when a slot and an effect exist, and otherwise cut, so that a
        // source does not keep the reverb of its last sound.
        ConnectReverbSend(source, reverb && iEffectSlot != 0 && iEffect != 0);
    }
    float const zero[3] = {0.0f, 0.0f, 0.0f};
    alSourcefv(name, AL_POSITION, position != nullptr ? position : zero);
    alSourcefv(name, AL_VELOCITY, velocity != nullptr ? velocity : zero);
    alSourcei(name, AL_SOURCE_RELATIVE, rolloffFactor <= kOpenALEpsilon ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_ROLLOFF_FACTOR, rolloffFactor);
    alSourcef(name, AL_REFERENCE_DISTANCE, referenceDistance);
    // Allowed because ChooseSoundSource hands out only sources that are neither playing nor
    // paused.
    alSourcei(name, AL_BUFFER, ALint(sound->GetSampleID()));
    alSourcei(name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_GAIN, volume);
    alSourcef(name, AL_PITCH, 1.0f);
    // Start progress is a share of the length: 0.25 of a 4 second sound starts at 1 second. It
    // follows the buffer, since the offset applies to the buffer that is attached.
    alSourcef(name, AL_SEC_OFFSET, sound->GetLength() * startProgress);
    alSourcePlay(name);
    // Reads away an error a refused property may have left, so that a later test does not blame
    // its own call for it.
    alGetError();
    return c;
}

// ---------------------------------------------------------------------------
// Channels

void AudioBackend_OpenAL::SetChannelPosition(int c, Vector3 const *position)
{
    if (IsSource(c) && position != nullptr)
        alSource3f(aSources[c].iName, AL_POSITION, position->x, position->y, position->z);
}

void AudioBackend_OpenAL::SetChannelVelocity(int c, Vector3 const *velocity)
{
    if (IsSource(c) && velocity != nullptr)
        alSource3f(aSources[c].iName, AL_VELOCITY, velocity->x, velocity->y, velocity->z);
}

// Without rolloff a sound follows the listener.
void AudioBackend_OpenAL::SetChannelRolloffFactor(int c, float factor)
{
    if (!IsSource(c))
        return;
    // Rolloff and source-relative mode change together, by the same rule as in PlaySound.
    alSourcef(aSources[c].iName, AL_ROLLOFF_FACTOR, factor);
    alSourcei(aSources[c].iName, AL_SOURCE_RELATIVE, factor <= kOpenALEpsilon ? AL_TRUE : AL_FALSE);
}

void AudioBackend_OpenAL::SetChannelReferenceDistance(int c, float distance)
{
    if (IsSource(c))
        alSourcef(aSources[c].iName, AL_REFERENCE_DISTANCE, distance);
}

bool AudioBackend_OpenAL::IsChannelPlaying(int c)
{
    if (!IsSource(c))
        return false;
    ALuint const name = aSources[c].iName;
    ALint const state = OpenALSourceInt(name, AL_SOURCE_STATE);
    // A paused channel still counts as playing, and so does one with its looping flag set,
    // whatever its state.
    return OpenALSourceInt(name, AL_LOOPING) != AL_FALSE || state == AL_PLAYING || state == AL_PAUSED;
}

bool AudioBackend_OpenAL::IsChannelPaused(int c)
{
    return IsSource(c) && OpenALSourceInt(aSources[c].iName, AL_SOURCE_STATE) == AL_PAUSED;
}

// A stream's current buffer is the first of its queue.
float AudioBackend_OpenAL::GetChannelPlaybackProgress(int c)
{
    if (!IsSource(c))
        return 0.0f;
    Source const &source = aSources[c];
    if (OpenALSourceInt(source.iName, AL_SOURCE_STATE) != AL_PLAYING)
        return 0.0f;
    Stream const *stream = source.pStream;
    // For a stream this is the size noted when the buffer at the front of its queue was filled;
    // for a sound it is the size of its only buffer.
    float const currentSize =
        stream != nullptr ? float(stream->aSizes[stream->iReadIndex])
                          : float(OpenALBufferInt(ALuint(OpenALSourceInt(source.iName, AL_BUFFER)), AL_SIZE));
    float progress = 0.0f;
    if (stream != nullptr && stream->pReader != nullptr) {
        // Measured to the end of the current block: a block of 4000 bytes that starts at byte
        // 16000 of 80000 gives 20000 / 80000 = 0.25. A total of 0 leaves the progress at 0.
        if (stream->iTotalSize > 0)
            progress = float(stream->aPositions[stream->iReadIndex] + int64_t(currentSize)) /
                       float(stream->iTotalSize);
    } else if (currentSize > 0.0f) {
        progress = float(OpenALSourceInt(source.iName, AL_BYTE_OFFSET)) / currentSize;
    }
    alGetError();
    return std::clamp(progress, 0.0f, 1.0f);
}

// Only a sound's own buffer is moved through; streams keep their place.
// OpenAL takes offsets inside the buffer only: the end is its last frame.
void AudioBackend_OpenAL::SetChannelPlaybackProgress(int c, float progress)
{
    if (!IsSource(c) || aSources[c].pStream != nullptr ||
        OpenALSourceInt(aSources[c].iName, AL_SOURCE_STATE) != AL_PLAYING)
        return;
    ALuint const name = aSources[c].iName;
    ALuint const buffer = ALuint(OpenALSourceInt(name, AL_BUFFER));
    float const size = float(OpenALBufferInt(buffer, AL_SIZE));
    // Bytes of one frame, 16 bits / 8 * 2 channels = 4 for stereo.
    float const frame = float(OpenALBufferInt(buffer, AL_BITS) / 8 * OpenALBufferInt(buffer, AL_CHANNELS));
    // With 1000 bytes of stereo, a progress of 0.5 moves to byte 500 and 1.0 to byte 996 instead
    // of 1000. The outer maximum catches negative progress and a source without a buffer.
    alSourcei(name, AL_BYTE_OFFSET, ALint(std::max(std::min(size * progress, size - frame), 0.0f)));
    alGetError();
}

// Resuming plays only what was paused: an ended sound does not start over.
bool AudioBackend_OpenAL::PauseChannel(int c, bool pause)
{
    // An invalid channel counts as done, so callers need not check before pausing.
    if (!IsSource(c))
        return true;
    ALuint const name = aSources[c].iName;
    if (pause)
        alSourcePause(name);
    else if (OpenALSourceInt(name, AL_SOURCE_STATE) == AL_PAUSED)
        alSourcePlay(name);
    return true;
}

bool AudioBackend_OpenAL::PauseAllChannels(bool pause)
{
    for (int c = 0; c < iSourceCount; ++c)
        PauseChannel(c, pause);
    return true;
}

// Reports success for an invalid channel too, as ReleaseSource then does nothing.
bool AudioBackend_OpenAL::StopChannel(int c)
{
    ReleaseSource(c);
    return true;
}

// Streams are detached as well but stay open, and ServiceStream no longer reaches them; a music
// plays again through PlayStream.
bool AudioBackend_OpenAL::StopAllChannels()
{
    for (int c = 0; c < iSourceCount; ++c)
        ReleaseSource(c);
    return true;
}

// The listener's gain multiplies the gain of each source, so the volumes set on channels keep
// their values.
void AudioBackend_OpenAL::SetMasterVolume(float volume) { alListenerf(AL_GAIN, volume); }

void AudioBackend_OpenAL::SetAllChannelsVolume(float volume)
{
    for (int c = 0; c < iSourceCount; ++c)
        SetChannelVolume(c, volume);
}

void AudioBackend_OpenAL::SetChannelVolume(int c, float volume)
{
    if (IsSource(c))
        alSourcef(aSources[c].iName, AL_GAIN, volume);
}

void AudioBackend_OpenAL::SetChannelPitch(int c, float pitch)
{
    if (IsSource(c))
        alSourcef(aSources[c].iName, AL_PITCH, pitch >= kOpenALMinimumPitch ? pitch : kOpenALMinimumPitch);
}

void AudioBackend_OpenAL::SetChannelLooping(int c, bool loop)
{
    if (IsSource(c))
        alSourcei(aSources[c].iName, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// ---------------------------------------------------------------------------
// Samples

bool AudioBackend_OpenAL::SampleLoad(unsigned &id, char const *data, unsigned size, bool rawPCM,
                                     unsigned channels, unsigned frequency)
{
    // Set to 0 at once, so a failed load leaves an id that SampleFree ignores.
    id = 0;
    if (data == nullptr || size == 0)
        return false;
    // OpenAL and ALUT keep separate errors; both are cleared so that what is read below belongs to
    // this load.
    alGetError();
    alutGetError();
    ALuint buffer = 0;
    int failure = 0;
    if (rawPCM) {
        buffer = OpenALCreatePCMBuffer(data, size, channels, frequency);
    } else if (size >= 4 && std::memcmp(data, "VAGp", 4) == 0) {
        // Multiplied in 64 bits because the product can pass the 32-bit limit: 600,000,000 bytes
        // would need 4,800,000,000. Such a size is refused and logged as corrupt data.
        uint64_t const capacity = uint64_t(size) * kVAGExpansion;
        Buffer scratch;
        unsigned decoded = 0;
        bool tooSmall = false;
        if (capacity <= std::numeric_limits<uint32_t>::max() && scratch.Reserve(uint32_t(capacity)) &&
            SNDDevice::DecompressVAG(data, size, uint32_t(capacity),
                                     reinterpret_cast<char *>(scratch.GetData()), decoded, tooSmall))
            buffer = OpenALCreatePCMBuffer(scratch.GetData(), decoded, 1, kVAGRate);
        else
            failure = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    } else {
        // ALUT recognises the file type from the bytes and makes a filled buffer, or returns 0 and
        // keeps the reason for alutGetError.
        buffer = alutCreateBufferFromFileImage(data, ALsizei(size));
        failure = alutGetError();
    }
    // One test serves all three ways of loading, since each leaves 0 in the name when it fails.
    if (buffer == 0) {
        // Reading the first byte is fine because empty data was turned away at the top.
        if (static_cast<unsigned char>(data[0]) == kMP3FirstByte)
            Log::Warning(LogCategory::kSound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
        ALenum const alError = alGetError();
        // ALUT's reason is the more exact one and goes first; OpenAL's error is logged when ALUT
        // gave none.
        LogDriverError(failure != ALUT_ERROR_NO_ERROR ? failure : alError);
        return false;
    }
    id = buffer;
    return true;
}

void AudioBackend_OpenAL::SampleFree(unsigned id)
{
    if (id == 0)
        return;
    for (int c = 0; c < iSourceCount; ++c) {
        Source const &source = aSources[c];
        // OpenAL does not delete a buffer that a source still holds, so each source using it is
        // stopped and emptied first. Stream sources are passed over, as they hold only the buffers
        // of their own ring.
        if (source.bValid && source.pStream == nullptr &&
            ALuint(OpenALSourceInt(source.iName, AL_BUFFER)) == id) {
            alSourceStop(source.iName);
            alSourcei(source.iName, AL_BUFFER, 0);
        }
    }
    ALuint buffer = id;
    alDeleteBuffers(1, &buffer);
    alGetError();
}

float AudioBackend_OpenAL::SampleGetLength(unsigned id)
{
    float const size = float(OpenALBufferInt(id, AL_SIZE));
    float const bytes = float(OpenALBufferInt(id, AL_BITS)) / 8.0f;
    float const channels = float(OpenALBufferInt(id, AL_CHANNELS));
    float const frequency = float(OpenALBufferInt(id, AL_FREQUENCY));
    alGetError();
    // A name OpenAL does not know reads as zeros, and this test keeps them out of the division.
    if (size <= 0.0f || bytes <= 0.0f || channels <= 0.0f || frequency <= 0.0f)
        return 0.0f;
    // 176400 bytes at 2 bytes a sample, 2 channels and 44100 Hz give 176400 / 2 / 2 / 44100 = 1
    // second.
    return size / bytes / channels / frequency;
}

// ---------------------------------------------------------------------------
// Streams

AudioBackend_OpenAL::Stream const *AudioBackend_OpenAL::GetStream(unsigned id) const
{
    // Ids are the slot number plus 1, which leaves 0 free to mean no stream. A closed slot gives
    // null as well.
    return id >= 1 && id <= unsigned(kStreamCount) ? aStreams[id - 1] : nullptr;
}

// Only finds a free slot; it stays free until NewStream stores a record in it.
int AudioBackend_OpenAL::TakeStreamSlot() const
{
    for (int slot = 0; slot < kStreamCount; ++slot)
        if (aStreams[slot] == nullptr)
            return slot;
    return -1;
}

// A record with its 64 buffers in the slot, or null.
AudioBackend_OpenAL::Stream *AudioBackend_OpenAL::NewStream(int slot)
{
    Stream *stream = nullptr;
    // Accepts the -1 of a full table, so callers can pass on what TakeStreamSlot returned and test
    // only the pointer.
    if (slot < 0 || Memory::New(stream) == nullptr)
        return nullptr;
    alGetError();
    alGenBuffers(kStreamBufferCount, stream->aBuffers);
    if (alGetError() != AL_NO_ERROR) {
        Memory::Delete(stream);
        return nullptr;
    }
    // The record enters the table only once its buffers exist, so a record found there can be
    // filled and freed without further checks.
    aStreams[slot] = stream;
    return stream;
}

// The id must name an open stream, and its buffers must be off their source or OpenAL will not
// delete them. The reader belongs to the stream and goes with it; a movie or PCM buffer does not.
void AudioBackend_OpenAL::FreeStream(unsigned id)
{
    Stream *&stream = aStreams[id - 1];
    alDeleteBuffers(kStreamBufferCount, stream->aBuffers);
    alGetError();
    if (stream->pReader != nullptr)
        Memory::Delete(stream->pReader);
    Memory::Delete(stream);
}

// Musics of one or two channels open; the data stays the caller's until the
// stream closes.
bool AudioBackend_OpenAL::StreamOpen(unsigned &id, char const *data, unsigned size)
{
    // The size is tested before the comparison reads four bytes. The id is written only on
    // success.
    if (data == nullptr || size <= 3 || std::memcmp(data, "OggS", 4) != 0)
        return false;
    int const slot = TakeStreamSlot();
    if (slot < 0)
        return false;
    OggMemoryReader *reader = nullptr;
    if (Memory::New(reader) == nullptr)
        return false;
    // A failed open counts as zero channels, so the next line turns away unreadable data and
    // unsupported channel counts alike.
    unsigned const channels = reader->Open(data, size) ? reader->GetChannelCount() : 0;
    Stream *stream = channels == 1 || channels == 2 ? NewStream(slot) : nullptr;
    if (stream == nullptr) {
        // Until a stream holds the reader nobody else frees it; after that it goes with
        // FreeStream.
        Memory::Delete(reader);
        return false;
    }
    stream->pReader = reader;
    stream->iTotalSize = reader->GetTotalBytes();
    stream->iSourceIndex = -1;
    id = unsigned(slot + 1);
    return true;
}

void AudioBackend_OpenAL::StreamClose(unsigned id)
{
    Stream *stream = const_cast<Stream *>(GetStream(id));
    if (stream == nullptr)
        return;
    // The source gives the buffers up first, because attached ones cannot be deleted.
    if (stream->iSourceIndex >= 0)
        ReleaseSource(stream->iSourceIndex);
    FreeStream(id);
}

float AudioBackend_OpenAL::StreamGetLength(unsigned id)
{
    Stream const *stream = GetStream(id);
    return stream != nullptr && stream->pReader != nullptr ? float(stream->pReader->GetTotalTime()) : 0.0f;
}

float AudioBackend_OpenAL::StreamGetCursor(unsigned id)
{
    Stream const *stream = GetStream(id);
    return stream != nullptr && stream->pReader != nullptr ? float(stream->pReader->GetTime()) : 0.0f;
}

// Fills buffer `index` of the stream; false when nothing was handed over.
bool AudioBackend_OpenAL::FillStreamBuffer(Stream &stream, int index)
{
    // The fill tests for an error after handing its data over: one left by an
    // earlier call (a channel setter OpenAL refused) would drop the block.
    alGetError();
    // A stream has one of three feeds: a PCM buffer, a movie or an Ogg reader. The reader is used
    // without a null test because it is what remains when the other two are absent.
    ALuint const buffer = stream.aBuffers[index];
    if (stream.pPCM != nullptr) {
        SNDStream::AudioBuffer &pcm = *stream.pPCM;
        // Held from reading the size to removing the bytes, so that the side that writes cannot
        // change the buffer in between.
        pcm.oLock.Lock();
        unsigned const channels = pcm.iChannelCount;
        unsigned const frameBytes = channels * 2;
        // Cuts to whole frames: of 1003 stereo bytes 1000 are taken, and the other 3 stay in the
        // buffer until the rest of their frame arrives.
        uint32_t const size =
            channels == 1 || channels == 2 ? pcm.oBuffer.GetDataSize() / frameBytes * frameBytes : 0;
        bool handed = size > 0 && pcm.iFrequency > 0;
        if (handed) {
            alBufferData(buffer, OpenALFormatOf(channels), pcm.oBuffer.GetData(), ALsizei(size),
                         ALsizei(pcm.iFrequency));
            handed = alGetError() == AL_NO_ERROR;
            // OpenAL has its own copy by now. The bytes go even when it refused them, so a bad
            // block is not offered again at each update.
            pcm.oBuffer.RemoveLeft(size);
            stream.aSizes[index] = size;
        }
        pcm.oLock.Unlock();
        return handed;
    }
    if (stream.pMovie != nullptr)
        return FillMovieBuffer(stream, index);
    OggMemoryReader &reader = *stream.pReader;
    char block[kStreamBufferBytes];
    // Noted before the read, so that aPositions holds where the block starts, which is what the
    // playback progress is worked out from.
    int64_t position = reader.GetPositionBytes();
    uint32_t decoded = reader.Read(block, kStreamBufferBytes);
    // A stream that ended exactly on a buffer starts over here.
    if (decoded == 0 && position > 0 && reader.Rewind()) {
        position = 0;
        decoded = reader.Read(block, kStreamBufferBytes);
    }
    if (decoded == 0)
        return false;
    alBufferData(buffer, OpenALFormatOf(reader.GetChannelCount()), block, ALsizei(decoded),
                 ALsizei(reader.GetRate()));
    stream.aPositions[index] = position;
    stream.aSizes[index] = decoded;
    // A short read is taken as the end of the music. Rewinding here makes the next fill begin at
    // the start, and that is how musics loop.
    if (decoded < kStreamBufferBytes)
        reader.Rewind();
    return alGetError() == AL_NO_ERROR;
}

// Hands the movie's newest sound block to buffer `index` and marks it
// consumed, both under the movie's lock, which its player thread takes
// when it writes the next block.
bool AudioBackend_OpenAL::FillMovieBuffer(Stream &stream, int index)
{
    MOVMovie &movie = *stream.pMovie;
    if (movie.IsPaused() || !movie.IsDecodedAudioBufferReady())
        return false;
    movie.LockDecodedAudioBuffer();
    Array<int16_t> const &block = movie.GetDecodedAudioBuffer();
    int const channels = movie.GetAudioChannelCount();
    int const rate = movie.GetAudioFrequency();
    bool handed = false;
    if (channels > 2) {
        Log::Warning(LogCategory::kNone, "Too many audio channels (1 or 2 supported)");
    } else if (channels > 0 && rate > 0 && block.GetCount() >= uint32_t(channels)) {
        // Whole frames only: 1001 samples in stereo give 500 frames, 1000 samples, 2000 bytes.
        uint32_t const size = block.GetCount() / uint32_t(channels) * uint32_t(channels) * 2;
        alBufferData(stream.aBuffers[index], OpenALFormatOf(unsigned(channels)), &block[0], ALsizei(size),
                     ALsizei(rate));
        handed = alGetError() == AL_NO_ERROR;
        stream.aSizes[index] = size;
    }
    // Done whether or not the block was handed over, so a block that cannot be played does not
    // hold up the next one.
    movie.ClearDecodedAudioBuffer();
    movie.UnlockDecodedAudioBuffer();
    return handed;
}

// The stream must be attached to a source, which UpdateListener checks. Played buffers come off
// the queue, new data goes on, and the source is then started again if it has stopped. In the
// ring, iReadIndex is the front of the queue and iWriteIndex the next buffer to fill.
void AudioBackend_OpenAL::ServiceStream(Stream &stream)
{
    ALuint const name = aSources[stream.iSourceIndex].iName;
    ALint const processed = OpenALSourceInt(name, AL_BUFFERS_PROCESSED);
    for (ALint i = 0; i < processed; ++i) {
        ALuint done = 0;
        // OpenAL gives finished buffers back in the order they were queued, so the read index can
        // move on by one for each. A buffer may be refilled only after this.
        alSourceUnqueueBuffers(name, 1, &done);
        stream.iReadIndex = (stream.iReadIndex + 1) % kStreamBufferCount;
    }
    int queued = OpenALSourceInt(name, AL_BUFFERS_QUEUED);
    // At most two fills an update keep the decoding work per call small, and never more than there
    // are free buffers: with 63 of 64 queued only one is filled.
    int const refills = std::min(2, kStreamBufferCount - queued);
    for (int i = 0; i < refills && FillStreamBuffer(stream, stream.iWriteIndex); ++i) {
        alSourceQueueBuffers(name, 1, &stream.aBuffers[stream.iWriteIndex]);
        stream.iWriteIndex = (stream.iWriteIndex + 1) % kStreamBufferCount;
        ++queued;
    }
    ALint const state = OpenALSourceInt(name, AL_SOURCE_STATE);
    // A movie or PCM source found paused is started once data is queued. A paused music is left
    // alone, since that pause came through PauseChannel. A source that ran dry is stopped and
    // starts again here for all three.
    bool const fed = stream.pMovie != nullptr || stream.pPCM != nullptr;
    if (stream.pMovie != nullptr && stream.pMovie->IsPaused())
        alSourcePause(name);
    else if (queued > 0 && (state == AL_STOPPED || state == AL_INITIAL || (fed && state == AL_PAUSED)))
        alSourcePlay(name);
    stream.iQueuedCount = queued;
    alGetError();
}

// Looping and priority have no effect here: the music has a fixed source and starts over by
// itself.
int AudioBackend_OpenAL::PlayMusic(SNDMusic *music, float volume, bool, float, float startProgress)
{
    return PlayStream(music->GetStreamID(), volume, startProgress);
}

// Musics always start over at their end, so they loop on this back end.
int AudioBackend_OpenAL::PlayStream(unsigned id, float volume, float startProgress)
{
    Stream *stream = const_cast<Stream *>(GetStream(id));
    // The source index follows from the id, so the music with id 1 plays on source 0 and competes
    // with no other stream.
    int const c = int(id) - 1;
    if (stream == nullptr || stream->pReader == nullptr || !IsSource(c))
        return -1;
    // Frees the buffers for filling and rewinds the reader if this music was already playing. It
    // also clears the link to the stream, which is why the link is set only afterwards.
    ReleaseSource(c);
    Source &source = aSources[c];
    source.pStream = stream;
    source.bReverb = false;
    stream->iSourceIndex = c;
    OggMemoryReader &reader = *stream->pReader;
    // Turns a share of the bytes into a sample position: 0.25 of 1,764,000 stereo bytes is 441,000
    // bytes, divided by 2 channels and 2 bytes that is sample 110,250.
    if (startProgress > kOpenALEpsilon && stream->iTotalSize > 0)
        reader.SeekToSample(int64_t(double(stream->iTotalSize) * startProgress) / reader.GetChannelCount() /
                            2);
    int filled = 0;
    // Fills the whole ring before the start, as nothing is playing yet. A music shorter than the
    // ring goes in several times over, because the fill rewinds at the end.
    while (filled < kStreamBufferCount && FillStreamBuffer(*stream, filled))
        ++filled;
    // A full ring wraps to 0, the buffer that will be played and freed first.
    stream->iWriteIndex = filled % kStreamBufferCount;
    ALuint const name = source.iName;
    // Relative to the listener and without rolloff, the music keeps its volume wherever the
    // listener goes.
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    // Looping must be off on a queue: OpenAL would not report its buffers as processed, and
    // ServiceStream could refill none.
    alSourcei(name, AL_LOOPING, AL_FALSE);
    if (filled > 0)
        alSourceQueueBuffers(name, filled, stream->aBuffers);
    stream->iQueuedCount = filled;
    alSourcef(name, AL_GAIN, volume);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcePlay(name);
    alGetError();
    return c;
}

// Movie and PCM streams play on the source of their slot, paused until
// their first data arrives.
bool AudioBackend_OpenAL::AttachStreamSource(int slot)
{
    Stream *stream = aStreams[slot];
    if (!IsSource(slot)) {
        // No source exists for this slot, as when the device offered too few. The record is freed
        // so that the failed registration does not use up the slot.
        FreeStream(unsigned(slot + 1));
        return false;
    }
    Source &source = aSources[slot];
    source.pStream = stream;
    stream->iSourceIndex = slot;
    ALuint const name = source.iName;
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, 1.0f);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcePlay(name);
    alSourcePause(name);
    alGetError();
    return true;
}

bool AudioBackend_OpenAL::RegisterMovie(MOVMovie *movie)
{
    if (movie == nullptr || !movie->HasVorbisAudioData())
        return false;
    int const slot = TakeStreamSlot();
    Stream *stream = NewStream(slot);
    if (stream == nullptr)
        return false;
    // The stream only borrows the movie and reads it at each listener update, so the movie has to
    // be unregistered before it is destroyed.
    stream->pMovie = movie;
    return AttachStreamSource(slot);
}

void AudioBackend_OpenAL::UnregisterMovie(MOVMovie *movie)
{
    // Without the null test a null movie would match the streams of musics and PCM buffers, whose
    // movie pointer is null, and close them.
    for (int slot = 0; slot < kStreamCount; ++slot)
        if (aStreams[slot] != nullptr && movie != nullptr && aStreams[slot]->pMovie == movie)
            StreamClose(unsigned(slot + 1));
}

float AudioBackend_OpenAL::GetMovieQueuedTime(MOVMovie *movie)
{
    for (int slot = 0; slot < kStreamCount; ++slot) {
        Stream const *stream = aStreams[slot];
        if (stream == nullptr || movie == nullptr || stream->pMovie != movie)
            continue;
        int const channels = movie->GetAudioChannelCount();
        int const rate = movie->GetAudioFrequency();
        if (channels <= 0 || rate <= 0)
            return 0.0f;
        // Counts each queued buffer at kStreamBufferBytes and divides by the bytes of one second,
        // 2 * 44100 * 2 = 176400 for stereo at 44100 Hz. The queue count is the one from the last
        // ServiceStream.
        return float(stream->iQueuedCount) * float(kStreamBufferBytes) / float(channels * rate * 2);
    }
    return 0.0f;
}

bool AudioBackend_OpenAL::RegisterPCMStream(SNDStream::AudioBuffer *buffer)
{
    if (buffer == nullptr)
        return false;
    int const slot = TakeStreamSlot();
    Stream *stream = NewStream(slot);
    if (stream == nullptr)
        return false;
    // Borrowed as well: the buffer must outlive its registration, since FillStreamBuffer locks and
    // reads it.
    stream->pPCM = buffer;
    return AttachStreamSource(slot);
}

void AudioBackend_OpenAL::UnregisterPCMStream(SNDStream::AudioBuffer *buffer)
{
    for (int slot = 0; slot < kStreamCount; ++slot)
        if (aStreams[slot] != nullptr && buffer != nullptr && aStreams[slot]->pPCM == buffer)
            StreamClose(unsigned(slot + 1));
}

// ---------------------------------------------------------------------------
// Capture

void AudioBackend_OpenAL::CloseCaptureDevice()
{
    // Does nothing without an open device, so it can be called at any time, as Shutdown and
    // EnableAudioCapture do.
    if (pCaptureDevice == nullptr)
        return;
    auto *capture = static_cast<ALCdevice *>(pCaptureDevice);
    alcCaptureStop(capture);
    alcCaptureCloseDevice(capture);
    pCaptureDevice = nullptr;
    oCaptureBuffer.Empty(false);
}

bool AudioBackend_OpenAL::EnableAudioCapture(bool enable, unsigned &frequency)
{
    if (!bCapture)
        return false;
    // A device's rate is fixed when it is opened, so enabling again closes the old one and opens
    // another.
    CloseCaptureDevice();
    if (!enable)
        return true;
    // Counted in samples: at 44100 Hz the ring holds about 0.37 seconds, so GetCapturedData has to
    // be called more often than that to lose nothing.
    static constexpr ALCsizei kCaptureRing = 16384;
    static constexpr unsigned kFallbackRates[] = {44100, 22050, 11025, 8000, 5000};
    ALCdevice *capture = alcCaptureOpenDevice(nullptr, frequency, AL_FORMAT_MONO16, kCaptureRing);
    // The requested rate was tried above and these follow in falling order. If 48000 and 44100 are
    // refused and 22050 opens, the caller's frequency becomes 22050; it is unchanged when the
    // requested rate worked or none did.
    for (unsigned rate : kFallbackRates) {
        if (capture != nullptr)
            break;
        capture = alcCaptureOpenDevice(nullptr, rate, AL_FORMAT_MONO16, kCaptureRing);
        if (capture != nullptr)
            frequency = rate;
    }
    if (capture == nullptr)
        return false;
    pCaptureDevice = capture;
    alcCaptureStart(capture);
    return true;
}

bool AudioBackend_OpenAL::GetCapturedData(unsigned &size, char const *&data)
{
    if (pCaptureDevice == nullptr)
        return false;
    auto *capture = static_cast<ALCdevice *>(pCaptureDevice);
    ALCint samples = 0;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Mono samples of 16 bits take 2 bytes each, so 1000 samples need 2000 bytes.
    if (samples <= 0 || !oCaptureBuffer.SetDataSize(uint32_t(samples) * 2))
        return false;
    alcCaptureSamples(capture, oCaptureBuffer.GetData(), samples);
    size = oCaptureBuffer.GetDataSize();
    // Points into this object's own buffer, which the next call overwrites and CloseCaptureDevice
    // empties, so the caller must use it before then.
    data = reinterpret_cast<char const *>(oCaptureBuffer.GetData());
    return true;
}

// ---------------------------------------------------------------------------
// Reverb

bool AudioBackend_OpenAL::EnsureReverbObjects()
{
    // Makes only what is not there yet, so repeated calls reuse the same objects. A name that
    // failed goes back to 0 and is tried again next time. The caller must have cleared the OpenAL
    // error, or an old one would count as a failure here.
    if (iEffectSlot == 0)
        gOpenALEFX.alGenAuxiliaryEffectSlots(1, &iEffectSlot);
    if (alGetError() != AL_NO_ERROR) {
        iEffectSlot = 0;
        return false;
    }
    if (iEffect == 0)
        gOpenALEFX.alGenEffects(1, &iEffect);
    if (alGetError() != AL_NO_ERROR) {
        iEffect = 0;
        return false;
    }
    return true;
}

bool AudioBackend_OpenAL::LoadReverbPreset(SNDDevice::ReverbPreset preset)
{
    // The caller has checked that the preset lies between 1 and kPresetCount; the table starts at
    // 0, so preset 1 reads entry 0.
    EFXEAXREVERBPROPERTIES const &p = kReverbPresets[preset - 1];
    bool eax = false;
    // The fuller EAX reverb is tried first, and a driver that refuses the type falls through to
    // the standard reverb.
    if (bEAX20) {
        gOpenALEFX.alEffecti(iEffect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        eax = alGetError() == AL_NO_ERROR;
    }
    if (eax) {
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_DENSITY, p.flDensity);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_GAIN, p.flGain);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_GAINHF, p.flGainHF);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_GAINLF, p.flGainLF);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        gOpenALEFX.alEffectfv(iEffect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        gOpenALEFX.alEffectfv(iEffect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
        gOpenALEFX.alEffectf(iEffect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        gOpenALEFX.alEffecti(iEffect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    } else {
        gOpenALEFX.alEffecti(iEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        if (alGetError() != AL_NO_ERROR)
            return false;
        // The standard reverb has no low-frequency, panning, echo or modulation settings, so those
        // values of the preset are left out.
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_DENSITY, p.flDensity);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_DIFFUSION, p.flDiffusion);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_GAIN, p.flGain);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_GAINHF, p.flGainHF);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_DECAY_TIME, p.flDecayTime);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        gOpenALEFX.alEffectf(iEffect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        gOpenALEFX.alEffecti(iEffect, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    }
    // A slot takes a copy of the effect's settings when the effect is attached, so this has to
    // follow the last of them; changes made later are not heard until it is attached again.
    gOpenALEFX.alAuxiliaryEffectSloti(iEffectSlot, AL_EFFECTSLOT_EFFECT, ALint(iEffect));
    alGetError();
    return true;
}

bool AudioBackend_OpenAL::SetGlobalReverbPropertiesByPreset(SNDDevice::ReverbPreset preset)
{
    if (!bEFX)
        return false;
    // EnsureReverbObjects judges its success by the OpenAL error, so an old one is cleared first.
    alGetError();
    if (!EnsureReverbObjects())
        return false;
    if (preset >= 1 && preset <= SNDDevice::ReverbPreset(kPresetCount))
        return LoadReverbPreset(preset);
    // Any number outside the table takes the effect off the slot, but only preset 0 reports
    // success for it.
    gOpenALEFX.alAuxiliaryEffectSloti(iEffectSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    return alGetError() == AL_NO_ERROR && preset == 0;
}

void AudioBackend_OpenAL::SetGlobalReverbLevel(float level)
{
    if (std::fabs(level - fReverbLevel) < kOpenALEpsilon)
        return;
    // Remembered even without EFX, so that a repeated level returns early above.
    fReverbLevel = level;
    if (!bEFX)
        return;
    // The first level above zero creates the slot and effect with the default preset; a level of
    // zero creates nothing.
    if (iEffectSlot == 0 && level > kOpenALEpsilon)
        SetGlobalReverbPropertiesByPreset(kOpenALDefaultReverbPreset);
    if (iEffectSlot == 0)
        return;
    // Slot gain is valid from 0 to 1 only, so a level of 1.5 is sent as 1, while fReverbLevel
    // keeps 1.5 for the comparison above.
    gOpenALEFX.alAuxiliaryEffectSlotf(iEffectSlot, AL_EFFECTSLOT_GAIN, std::clamp(level, 0.0f, 1.0f));
    for (int c = kFirstSoundSource; c < iSourceCount; ++c)
        if (aSources[c].bValid)
            ConnectReverbSend(aSources[c], level > kOpenALEpsilon);
    alGetError();
}

} // namespace Tovarin::EngineCore
