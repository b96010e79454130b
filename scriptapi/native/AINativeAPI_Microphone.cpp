// The native microphone and music packages. Microphone callbacks drive the
// kernel's sound device and the current user's diffusion list; music
// callbacks act on the sound manager of a scene handle (an invalid handle
// does nothing). The shared work is MicrophoneOps' and MusicOps'.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/SNDDevice.h"
#include "foundation/String.h"
#include "kernel/GamePlayer.h"
#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/MicrophoneOps.h"
#include "scriptapi/ops/MusicOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// music.play reads its initial progress only when exactly four records come.
constexpr int kNativeMusicPlayArgumentsWithProgress = 4;

// Writes one boolean and returns the result count of 1. Callers put their null test and device or
// user call into one && expression, so a missing target and a refused request both come out as
// false.
int NativeMicrophoneBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

SceneSoundManager *NativeMusicManager(int count, Record const *arguments)
{
    // The handle is asked for as a scene, which is what makes the cast valid. A handle that gives
    // no scene reaches GetManager as null, and the manager returned can be null too, so each music
    // callback tests it before use.
    return MusicOps::GetManager(static_cast<Scene const *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleScene)));
}

} // namespace

int AINativeAPI::microphone_setRate(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The device is looked up again on each call and not kept between calls. Without one the
    // request is dropped, and the script gets no sign of it because setters return no result.
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->SetAudioCaptureFrequency(Args::Unsigned(count, arguments, 0));
    return 0;
}

int AINativeAPI::microphone_enable(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    // The && keeps record 0 from being read and the device from being called when there is no
    // device.
    return NativeMicrophoneBoolean(results,
                                   device != nullptr && device->EnableAudioCapture(Args::Boolean(count, arguments, 0)));
}

int AINativeAPI::microphone_getActivityLevel(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    SNDDevice const *device = MicrophoneOps::GetDevice();
    // Without a device the level is 0, so a script cannot tell a missing device from silence.
    Results::Number(results[0], device != nullptr ? device->GetAudioCaptureActivityLevel() : 0.0f);
    return 1;
}

int AINativeAPI::microphone_enableSpectrumAnalyzer(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *results)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    return NativeMicrophoneBoolean(
        results, device != nullptr && device->EnableAudioCaptureSpectrumAnalyzer(Args::Boolean(count, arguments, 0)));
}

int AINativeAPI::microphone_setSpectrumWidth(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The requested width first passes through GetSpectrumWidthFor, and only its answer reaches
    // the device. A script should read the width back with getSpectrumWidth instead of relying on
    // the number it asked for.
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->SetAudioCaptureSpectrumLevelCount(
            MicrophoneOps::GetSpectrumWidthFor(Args::Unsigned(count, arguments, 0)));
    return 0;
}

int AINativeAPI::microphone_getSpectrumWidth(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    SNDDevice const *device = MicrophoneOps::GetDevice();
    // The choice between the level count and 0 is made on integers, and the one conversion to
    // float covers both.
    Results::Number(results[0], float(device != nullptr ? device->GetAudioCaptureSpectrumLevelCount() : 0));
    return 1;
}

// A handle that is not a table's answers false and touches nothing.
int AINativeAPI::microphone_getSpectrumLevels(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    // The tag eHandleTable and the cast to AIVariable::Table belong together. A null table is not
    // tested here but handed to AppendSpectrumLevels, whose answer becomes the result.
    auto *table = static_cast<AIVariable::Table *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleTable));
    return NativeMicrophoneBoolean(results, MicrophoneOps::AppendSpectrumLevels(table));
}

int AINativeAPI::microphone_setRecordingQuality(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The device keeps the quality within 0..1, not a number as 0.
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->SetRecordingQuality(Args::Number(count, arguments, 0));
    return 0;
}

int AINativeAPI::microphone_startRecordingAsMusic(int count, KVRX::AIVariable const *arguments,
                                                  KVRX::AIVariable *results)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    // The name is read and the String built only when a device exists. False means either that
    // there is no device or that it did not start recording.
    return NativeMicrophoneBoolean(
        results, device != nullptr && device->StartRecordingAsMusic(String(Args::String(count, arguments, 0))));
}

int AINativeAPI::microphone_stopRecording(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    // Also serves microphone_stopDiffusion, so a change here affects both.
    if (SNDDevice *device = MicrophoneOps::GetDevice())
        device->StopRecording();
    return 0;
}

int AINativeAPI::microphone_startDiffusion(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    SNDDevice *device = MicrophoneOps::GetDevice();
    // Diffusion is a recording sent to a stream, so it runs through the same device as
    // startRecordingAsMusic and differs in the start call alone.
    return NativeMicrophoneBoolean(results, device != nullptr && device->StartRecordingAsStream());
}

int AINativeAPI::microphone_stopDiffusion(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Both kinds of recording end with the same StopRecording call, which is not told which kind
    // to stop. It returns 0 results, and results is passed only to fit the signature.
    return microphone_stopRecording(count, arguments, results);
}

int AINativeAPI::microphone_addUserToDiffusionList(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *results)
{
    // The diffusion list belongs to the current user, not to the sound device, so these callbacks
    // work on the user and need no microphone. Like the device, the user can be null.
    GamePlayer *user = MicrophoneOps::GetCurrentUser();
    return NativeMicrophoneBoolean(
        results, user != nullptr && user->AddUserToSoundDiffusionList(Args::Unsigned(count, arguments, 0)));
}

int AINativeAPI::microphone_removeUserFromDiffusionList(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *)
{
    // Removal has no result, unlike adding; a script that needs to know must ask
    // isUserInDiffusionList.
    if (GamePlayer *user = MicrophoneOps::GetCurrentUser())
        user->RemoveUserFromSoundDiffusionList(Args::Unsigned(count, arguments, 0));
    return 0;
}

int AINativeAPI::microphone_isUserInDiffusionList(int count, KVRX::AIVariable const *arguments,
                                                  KVRX::AIVariable *results)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    // Without a current user the answer is false, the same as for a user who is not listed.
    return NativeMicrophoneBoolean(
        results, user != nullptr && user->IsUserInSoundDiffusionList(Args::Unsigned(count, arguments, 0)));
}

int AINativeAPI::microphone_emptyDiffusionList(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    if (GamePlayer *user = MicrophoneOps::GetCurrentUser())
        user->EmptySoundDiffusionList();
    return 0;
}

int AINativeAPI::microphone_getDiffusionListUserCount(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    // No current user counts as an empty list, so a loop from 0 up to this count simply does not
    // run.
    Results::Number(results[0], float(user != nullptr ? user->GetSoundDiffusionListUserCount() : 0));
    return 1;
}

int AINativeAPI::microphone_getDiffusionListUserIDAt(int count, KVRX::AIVariable const *arguments,
                                                     KVRX::AIVariable *results)
{
    GamePlayer const *user = MicrophoneOps::GetCurrentUser();
    uint32_t const index = Args::Unsigned(count, arguments, 0);
    // The null test must come first, since the count is read through the user. The index must be
    // below the count: with three users, 0 to 2 give an ID and 3 gives nil. Nil keeps a failed
    // lookup apart from a real ID.
    if (user != nullptr && index < user->GetSoundDiffusionListUserCount())
        Results::Number(results[0], float(user->GetSoundDiffusionListUserIDAt(index)));
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::music_play(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (SceneSoundManager *manager = NativeMusicManager(count, arguments)) {
        // The test is for equality, not for at least four: with three records, or with five,
        // playback starts from 0.
        float const progress =
            count == kNativeMusicPlayArgumentsWithProgress ? Args::Number(count, arguments, 3) : 0.0f;
        // Record 1 names the music and record 2 is the number that music_stop takes as its record
        // 1.
        manager->SetNextMusic(Args::Unsigned(count, arguments, 1), Args::Number(count, arguments, 2), progress);
    }
    return 0;
}

int AINativeAPI::music_stop(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (SceneSoundManager *manager = NativeMusicManager(count, arguments))
        manager->SetNextMusic(SceneSoundManager::kNoMusicID, Args::Number(count, arguments, 1), 0.0f);
    return 0;
}

int AINativeAPI::music_setVolume(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (SceneSoundManager *manager = NativeMusicManager(count, arguments))
        manager->SetMusicVolume(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2));
    return 0;
}

int AINativeAPI::music_getPlaybackProgress(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    SceneSoundManager const *manager = NativeMusicManager(count, arguments);
    // Gives 0 without a manager, which looks the same as music at its very start.
    Results::Number(results[0], manager != nullptr ? manager->GetCurrentMusicPlaybackProgress() : 0.0f);
    return 1;
}

int AINativeAPI::music_playAdditional(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    SceneSoundManager *manager = NativeMusicManager(count, arguments);
    // The name and the number are read only when there is a manager. False covers both a missing
    // manager and a failure reported by PlayAdditional.
    Results::Boolean(results[0], manager != nullptr && MusicOps::PlayAdditional(manager, Args::String(count, arguments, 1),
                                                                                Args::Number(count, arguments, 2)));
    return 1;
}

// The fade time has no effect: the music pauses and resumes at once.
int AINativeAPI::music_pause(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Pause and resume share SetMusicPaused and differ only in the flag, so repeating either one
    // asks for the same state again and does not toggle it.
    if (SceneSoundManager *manager = NativeMusicManager(count, arguments))
        manager->SetMusicPaused(true, Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::music_resume(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (SceneSoundManager *manager = NativeMusicManager(count, arguments))
        manager->SetMusicPaused(false, Args::Number(count, arguments, 1));
    return 0;
}

} // namespace Tovarin::EngineCore
