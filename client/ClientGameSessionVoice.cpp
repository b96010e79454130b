// Voice chat of the game session: each local user's captured voice goes to
// the users of its diffusion list as stream frames, and voice received from
// a remote user plays through a stream that the sound device's converter
// thread decodes and mixes, panned from where that user's sound source is.
#include "client/ClientGameSession.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINFrame.h"
#include "client/network/QMBINRequest.h"
#include "devices/SNDDevice.h"
#include "devices/SNDStream.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Vector3.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::ClientCore {

using EngineCore::Buffer;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::Object;
using EngineCore::SNDDevice;
using EngineCore::SNDStream;
using EngineCore::Vector3;

namespace {

// Bounds of the gain on each side: a voice is neither muted by distance or direction nor amplified
// above its recorded level.
constexpr float kMinVoiceGain = 0.2f;
constexpr float kMaxVoiceGain = 1.0f;
// Beyond this distance a voice gets no quieter.
constexpr float kMaxVoiceDistance = 1000.0f;

SNDDevice *GetSoundDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSNDDevice() : nullptr;
}

Vector3 GlobalPosition(Object const *object)
{
    return object->GetTransform().GetGlobalMatrix().GetTranslation();
}

// The first three matrix elements are the object's X axis in global space; ComputeVoicePanning
// takes it as the direction of the listener's right side.
Vector3 GlobalXAxis(Object const *object)
{
    float const *m = object->GetTransform().GetGlobalMatrix().m;
    return Vector3(m[0], m[1], m[2]);
}

} // namespace

// ---------------------------------------------------------------------------
// Sending

void ClientGameSession::SendVoiceFrame(GamePlayer *user, Buffer const &frame)
{
    // Used without a null check: SendVoiceStreams, which calls this, has already returned when
    // there is no manager.
    QMBINConnectionManager *manager = GetQMBINManager();
    auto send = [&](uint32_t target) {
        // A stream connection is preferred and the control connection is the fallback. A target
        // that has neither is skipped, and the others still get the frame.
        QMBINRequest *connection = manager->FindStreamConnection(target);
        if (connection == nullptr)
            connection = manager->FindControlConnection(target);
        if (connection != nullptr)
            connection->SendStream(frame.GetDataSize(), frame.GetData());
    };
    // Outside server mode one copy goes out, on the connection filed under the speaker's own ID.
    // In server mode the frame is sent once to each user on the speaker's diffusion list.
    if (!manager->IsServerMode()) {
        send(user->GetID());
        return;
    }
    for (uint32_t i = 0; i < user->GetSoundDiffusionListUserCount(); ++i)
        send(user->GetSoundDiffusionListUserIDAt(i));
}

// Runs one sending pass over the local players. oVoiceBuffer and oNetworkBuffer are members reused
// for each player, so each is emptied before it is filled; otherwise one player's voice would run
// into the next one's frame.
void ClientGameSession::SendVoiceStreams()
{
    QMBINConnectionManager *manager = GetQMBINManager();
    if (manager == nullptr || pGame == nullptr)
        return;
    for (uint32_t i = 0; i < pGame->GetLocalPlayerCount(); ++i) {
        GamePlayer *user = pGame->GetLocalPlayerAt(i);
        Buffer &captured = oVoiceBuffer;
        captured.Empty(false);
        unsigned char channels = 0;
        unsigned short frequency = 0;
        // The capture is flushed before the list is tested, so a user without listeners has the
        // captured voice taken too, and it is dropped by the next pass through the loop.
        bool const taken = user->FlushSoundDiffusionCaptureStream(captured, channels, frequency);
        if (user->GetSoundDiffusionListUserCount() == 0)
            continue;
        // The flag is cleared only once a control connection was found to send on. Without one it
        // stays set, and a later pass tries again.
        if (user->HasSoundDiffusionListBeenModified()) {
            if (QMBINRequest *connection = manager->FindControlConnection(user->GetID())) {
                connection->Send(false, 0, QMBINFrame::eCodeDiffusionList, user->GetID());
                user->SetSoundDiffusionListModified(false);
            }
        }
        if (!taken)
            continue;
        oNetworkBuffer.Empty(false);
        // Channels sit above bit 16 and the frequency in the low 16 bits: one channel at 16000 Hz
        // gives 65536 + 16000 = 81536. PlayVoice splits the value the same way.
        uint32_t const format = uint32_t(channels) << 16 | frequency;
        if (QMBINRequest::BuildStreamFrame(captured, oNetworkBuffer, manager, user->GetID(), format))
            SendVoiceFrame(user, oNetworkBuffer);
    }
    oVoiceBuffer.Empty(false);
}

// ---------------------------------------------------------------------------
// Receiving

SNDStream *ClientGameSession::GetVoiceStream(uint32_t userID)
{
    // Each user has at most one entry, so a known user gets the existing stream back and only a
    // new one leads to a creation.
    for (uint32_t i = 0; i < aVoiceStreams.GetCount(); ++i)
        if (aVoiceStreams[i].iUser == userID)
            return aVoiceStreams[i].pStream;
    VoiceStream entry;
    entry.iUser = userID;
    if (!SNDStream::Create(&entry.pStream))
        return nullptr;
    // Until the array holds the entry nothing else owns the stream, so a failed Add has to delete
    // it here.
    if (aVoiceStreams.Add(entry) == Array<VoiceStream>::kInvalidIndex) {
        delete entry.pStream;
        return nullptr;
    }
    return entry.pStream;
}

// The stream leaves the converter thread (and the device) as it goes.
void ClientGameSession::ReleaseVoiceStream(uint32_t userID)
{
    for (uint32_t i = 0; i < aVoiceStreams.GetCount(); ++i)
        if (aVoiceStreams[i].iUser == userID) {
            delete aVoiceStreams[i].pStream;
            // Removal shifts the later entries, so the loop ends here instead of going on with a
            // stale index.
            aVoiceStreams.RemoveAt(i, 1);
            return;
        }
}

void ClientGameSession::ReleaseVoiceStreams()
{
    // The session owns these streams through plain pointers, so they are deleted before the
    // entries that refer to them are dropped.
    for (uint32_t i = 0; i < aVoiceStreams.GetCount(); ++i)
        delete aVoiceStreams[i].pStream;
    aVoiceStreams.RemoveAll(true);
}

// Louder when the speaker is near, and towards the side it is on, never
// below a fifth on either side.
void ClientGameSession::ComputeVoicePanning(uint32_t userID, float &left, float &right) const
{
    // Both sides start at full gain, which is what the caller gets when the game, the speaker's
    // sound source, the current player or a listener is missing.
    left = right = 1.0f;
    GamePlayer const *speaker = pGame != nullptr ? pGame->GetPlayer(userID) : nullptr;
    GamePlayer const *current = pGame != nullptr ? pGame->GetCurrentPlayer() : nullptr;
    Object const *source = speaker != nullptr ? speaker->GetSoundSourceObject() : nullptr;
    if (source == nullptr || current == nullptr)
        return;
    // The listening point is the current player's sound source object, then the active camera,
    // then the main camera, whichever exists first.
    Object const *listener = current->GetSoundSourceObject();
    if (listener == nullptr)
        listener = current->GetActiveCamera();
    if (listener == nullptr)
        listener = current->GetMainCamera();
    if (listener == nullptr)
        return;
    Vector3 const toSource = GlobalPosition(source) - GlobalPosition(listener);
    float const length = toSource.Length();
    float const reference = speaker->GetSoundSourceReferenceDistance();
    // The lower bound is itself limited to kMaxVoiceDistance because std::clamp requires that its
    // lower bound not exceed the upper one. Nearer than the reference distance, a voice gets no
    // louder.
    float const distance = std::clamp(length, std::min(reference, kMaxVoiceDistance), kMaxVoiceDistance);
    float const rolloff = speaker->GetSoundSourceRolloffFactor();
    // With reference 10, rolloff 1 and distance 40 the divisor is 10 + 1 * 30 = 40 and the gain
    // 0.25. A divisor of zero or less, as when reference and rolloff are both 0, gives full gain
    // instead of a division.
    float const divisor = reference + rolloff * (distance - reference);
    float const gain = divisor > 0.0f ? reference / divisor : 1.0f;
    float c = 0.0f;
    // With a unit axis, c is the cosine of the angle between the listener's X axis and the
    // direction to the source: 1 fully right, -1 fully left. At zero length there is no direction,
    // so c stays 0 and the voice is centred.
    if (length > 0.0f) {
        Vector3 const x = GlobalXAxis(listener);
        c = (x.x * toSource.x + x.y * toSource.y + x.z * toSource.z) / length;
    }
    // Squaring with the sign kept softens the panning near the middle: c = 0.5 gives s = 0.25.
    // With a gain of 0.8, left is then 0.75 * 0.8 = 0.6 and right 1.25 * 0.8 = 1.0.
    float const s = c * std::fabs(c);
    left = std::clamp((1.0f - s) * gain, kMinVoiceGain, kMaxVoiceGain);
    right = std::clamp((s + 1.0f) * gain, kMinVoiceGain, kMaxVoiceGain);
}

void ClientGameSession::PlayVoice(uint32_t userID, uint32_t format, unsigned char const *samples,
                                  uint32_t count)
{
    if (count == 0 || samples == nullptr)
        return;
    // The ID is checked before GetVoiceStream, which would otherwise create and keep a stream for
    // any number that arrives.
    if (!IsRemoteUser(userID) && !IsLocalUser(userID)) {
        Log::WarningF(PlayerEnvironment::kLogCategory, "Voice received from unknown user %u.", userID);
        return;
    }
    unsigned const channels = format >> 16;
    unsigned const frequency = format & 0xFFFF;
    // A peer's format reaches the stream's pacing: anything a voice cannot
    // be is dropped here.
    if (!SNDStream::IsValidFormat(channels, frequency))
        return;
    SNDDevice *sound = GetSoundDevice();
    SNDStream *stream = sound != nullptr ? GetVoiceStream(userID) : nullptr;
    if (stream == nullptr)
        return;
    // The usual case: the stream already runs in this format. Panning is worked out again for each
    // batch of samples, so it follows the movement of speaker and listener.
    if (unsigned(stream->GetAudioFrequency()) == frequency &&
        unsigned(stream->GetAudioChannelCount()) == channels) {
        float left = 1.0f;
        float right = 1.0f;
        ComputeVoicePanning(userID, left, right);
        stream->SetAudioPanning(left, right);
        stream->AppendVoiceInput(count, samples);
        return;
    }
    // A frequency of 0 marks a stream that has not been set up yet. One that has been is taken off
    // the device before its format changes, and is registered again below.
    if (stream->GetAudioFrequency() != 0)
        sound->UnregisterStream(stream);
    stream->SetModeFlags(SNDStream::kModeDecode | SNDStream::kModeMixed);
    stream->SetAudioChannelCount(int(channels));
    stream->SetAudioFrequency(int(frequency));
    // Registering opens the stream, which starts from an empty input: the
    // first samples go in after it.
    if (!sound->RegisterStream(stream))
        return;
    stream->AppendVoiceInput(count, samples);
}

} // namespace Tovarin::ClientCore
