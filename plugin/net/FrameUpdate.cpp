/*
 * Carries the motion of dynamic objects, players and bullets between clients and the server, one
 * packet per call. A client reads what its local players are and hold from the scene, encodes it
 * and sends it to the server, which applies the records that the sender controls. The server
 * broadcasts the state of the whole scene, and clients apply it to what they do not drive
 * themselves. Objects, players and bullets are matched by their place in the scene or in a table,
 * so both ends must keep them in the same order. Outgoing packets are built in the shared payload
 * buffer and handed to gNet straight after encoding.
 */
#include "plugin/net/FrameUpdate.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"
#include "plugin/net/ScriptSend.h"

#include <cmath>
#include <cstring>
#include <vector>

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

namespace {

constexpr int kFrameGlobalSpace = 0;
// Used in both directions, by the client's Send and by the server's Broadcast.
constexpr int kFrameChannel = 2;
// Warning keys that no player's index takes: server packets from a member
// that is not the server, and records with values out of range.
constexpr uint32_t kFrameServerOnly = 0xffffffffu;
// These keys share one argument of WarnOnceAboutPlayer with real player indices. Those come from
// an 8-bit field and end at 255, so the top of the 32-bit range cannot collide with them.
constexpr uint32_t kFrameOutOfRange = 0xfffffffeu;

// ---- Packets ----

void FrameWriteMotion(ByteArrayStream &stream, FrameMotion const &motion)
{
    // The order of these six values is the packet layout. FrameReadMotion must read them in the
    // same order, and the record size constants must change together with them, because FrameFits
    // and FrameReadCount calculate with those constants and not with what is written here.
    stream.WriteFloat(motion.fX);
    stream.WriteFloat(motion.fY);
    stream.WriteFloat(motion.fHeading);
    stream.WriteFloat(motion.fVelocityX);
    stream.WriteFloat(motion.fVelocityY);
    stream.WriteFloat(motion.fAngularVelocity);
}

FrameMotion FrameReadMotion(ByteArrayStream &stream)
{
    // Each value gets a statement of its own because every read moves the stream on. Function
    // arguments have no fixed order of evaluation, so the reads must not be folded into the
    // arguments of one call.
    FrameMotion motion;
    motion.fX = stream.ReadFloat();
    motion.fY = stream.ReadFloat();
    motion.fHeading = stream.ReadFloat();
    motion.fVelocityX = stream.ReadFloat();
    motion.fVelocityY = stream.ReadFloat();
    motion.fAngularVelocity = stream.ReadFloat();
    return motion;
}

// Whether sections of these sizes make a packet that may be sent: at most
// 255 records each and no more bytes than `capacity`.
bool FrameFits(char const *packet, std::initializer_list<std::pair<size_t, uint32_t>> sections,
               uint32_t capacity)
{
    // Starts with the 2 bytes of the type id; each section then adds 1 byte for its count plus its
    // records. Three records of 10 bytes and an empty second section give 2 + 31 + 1 = 34 bytes,
    // which fits a capacity of 34 but not one of 33.
    uint64_t bytes = 2;
    for (auto const &section : sections) {
        // The count travels in one byte, so a larger one would wrap when cast: 256 would be sent
        // as 0 and the reader would take the records for the next section.
        if (section.first > kFrameMaxRecords) {
            LogError("%s: %u records in one section, at most %u are sent; nothing sent", packet,
                     unsigned(section.first), unsigned(kFrameMaxRecords));
            return false;
        }
        bytes += 1 + uint64_t(section.first) * section.second;
    }
    if (bytes > capacity) {
        LogError("%s: %llu bytes do not fit the %u-byte packet; nothing sent", packet,
                 static_cast<unsigned long long>(bytes), unsigned(capacity));
        return false;
    }
    return true;
}

// Reads a section's count and checks that its records are all there; false
// (logged as the stream logs a short read) when they are not.
bool FrameReadCount(ByteArrayStream &stream, uint32_t recordSize, size_t &count)
{
    if (stream.GetPosition() >= stream.GetSize()) {
        stream.ReadUInt8(); // logs the short read
        return false;
    }
    count = stream.ReadUInt8();
    // Checked before the caller sizes its vector and reads, so a record is never read in part.
    // With 10-byte records, a count of 3 needs 30 bytes and is refused when 29 are left. The
    // position is at most the size here, since a byte was left before the count was read, so the
    // unsigned subtraction cannot wrap.
    if (uint64_t(count) * recordSize > stream.GetSize() - stream.GetPosition()) {
        LogError("ByteArrayStream: reading beyond input data");
        return false;
    }
    return true;
}

// Whether every value is a number within kFrameMaxMagnitude.
bool FrameInRange(std::initializer_list<float> values)
{
    // Written as a negated <= and not as >, because comparisons with NaN are false: NaN and
    // infinity both fail this test, while "value > limit" would let NaN through. A value equal to
    // the limit is accepted.
    for (float value : values)
        if (!(std::fabs(value) <= kFrameMaxMagnitude))
            return false;
    return true;
}

bool FrameInRange(FrameMotion const &m)
{
    return FrameInRange({m.fX, m.fY, m.fHeading, m.fVelocityX, m.fVelocityY, m.fAngularVelocity});
}

// Whether the record's values may be applied; the first refused record of a
// sender is logged.
bool FrameAccept(bool inRange, char const *function, uint32_t sender)
{
    // The range is tested first so that a good record does not use up the sender's single warning.
    // All kinds of records share one key, so a sender with both a bad player and a bad object
    // record is logged once.
    if (!inRange && gNet->WarnOnceAboutPlayer(kFrameOutOfRange, sender))
        LogWarning(
            "%s: a record from %s holds a value that is not a number or is beyond %.0f; such records are "
            "ignored",
            function, ScriptSendIDText(sender), double(kFrameMaxMagnitude));
    return inRange;
}

// ---- The engine's objects ----

// Calls the engine function and gives the number of results it wrote into
// `results` (room for 3).
int FrameCall(KVRX::AICallback AIEngineAPI::*member, std::initializer_list<AIVariable> arguments,
              AIVariable (&results)[3])
{
    AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
    if (api == nullptr || api->*member == nullptr)
        return 0;
    // The engine function writes into this larger array and not into `results`, so one that gives
    // more than 3 results does not write past the caller's three.
    AIVariable spare[16];
    int const written = (api->*member)(static_cast<int>(arguments.size()), arguments.begin(), spare);
    // Slots that the call did not fill are reset to an empty variable, so a caller that reuses its
    // array does not read the values of an earlier call. With 1 result written, slots 1 and 2 are
    // cleared.
    for (int i = 0; i < 3; ++i)
        results[i] = i < written ? spare[i] : AIVariable();
    return written;
}

// The planar heading of a rotation's angles (degrees): the z angle, or 180
// minus it when the rotation turned the object over about x and y.
float FrameHeading(float x, float y, float z)
{
    // The same orientation can come back as different angle triples, and only one angle is sent.
    // Angles (180, 180, 30) give 150, while (0, 0, 30) and (180, 0, 30) both give 30, because x
    // and y must both be beyond 100 for the other form.
    return std::fabs(x) > 100.0f && std::fabs(y) > 100.0f ? 180.0f - z : z;
}

// Makes four engine calls in global space and reuses one result array. Only the planar part is
// kept: x and y of position and velocity, and the z component of the angular velocity.
// FrameApplyMotion is the counterpart that writes such a motion back.
FrameMotion FrameReadObject(AIVariable const &object)
{
    AIVariable const space(kFrameGlobalSpace);
    AIVariable v[3];
    FrameMotion motion;
    FrameCall(&AIEngineAPI::object_getTranslation, {object, space}, v);
    motion.fX = v[0].GetNumberValue();
    motion.fY = v[1].GetNumberValue();
    FrameCall(&AIEngineAPI::object_getRotation, {object, space}, v);
    motion.fHeading = FrameHeading(v[0].GetNumberValue(), v[1].GetNumberValue(), v[2].GetNumberValue());
    FrameCall(&AIEngineAPI::dynamics_getLinearVelocity, {object, space}, v);
    motion.fVelocityX = v[0].GetNumberValue();
    motion.fVelocityY = v[1].GetNumberValue();
    FrameCall(&AIEngineAPI::dynamics_getAngularVelocity, {object, space}, v);
    motion.fAngularVelocity = v[2].GetNumberValue();
    return motion;
}

// Always writes 0 for z, so a moved object ends up in the z = 0 plane whatever its depth was
// before.
void FrameSetPosition(AIVariable const &object, float x, float y)
{
    CallEngine(&AIEngineAPI::object_setTranslation,
               {object, AIVariable(x), AIVariable(y), AIVariable(0.0f), AIVariable(kFrameGlobalSpace)});
}

void FrameSetLinearVelocity(AIVariable const &object, float x, float y)
{
    CallEngine(&AIEngineAPI::dynamics_setLinearVelocity,
               {object, AIVariable(x), AIVariable(y), AIVariable(0.0f), AIVariable(kFrameGlobalSpace)});
}

// Writes the whole motion, velocities included, so the object goes on moving from the received
// state between two updates. The x and y angles are set to 0, which works because FrameHeading has
// already folded a turned-over rotation into the single heading.
void FrameApplyMotion(AIVariable const &object, FrameMotion const &motion)
{
    AIVariable const zero(0.0f);
    AIVariable const space(kFrameGlobalSpace);
    FrameSetPosition(object, motion.fX, motion.fY);
    CallEngine(&AIEngineAPI::object_setRotation, {object, zero, zero, AIVariable(motion.fHeading), space});
    FrameSetLinearVelocity(object, motion.fVelocityX, motion.fVelocityY);
    CallEngine(&AIEngineAPI::dynamics_setAngularVelocity,
               {object, zero, zero, AIVariable(motion.fAngularVelocity), space});
}

AIVariable FrameGetVariable(AIVariable const &object, char const *model, char const *variable)
{
    return CallEngine(&AIEngineAPI::object_getAIVariable, {object, AIVariable(model), AIVariable(variable)});
}

void FrameSetPlayerNumber(AIVariable const &player, char const *variable, float value)
{
    CallEngine(&AIEngineAPI::object_setAIVariable,
               {player, AIVariable("Player"), AIVariable(variable), AIVariable(value)});
}

bool FrameIsLocal(AIVariable const &player)
{
    return FrameGetVariable(player, "Player", "IsLocal").GetBooleanValue();
}

// The player holding the dynamic object; nil when nobody does.
AIVariable FrameOwner(AIVariable const &object) { return FrameGetVariable(object, "Grabbable", "hOwner"); }

bool FrameInState(AIVariable const &player, char const *state)
{
    AIVariable const current = CallEngine(&AIEngineAPI::object_getAIState, {player, AIVariable("Player")});
    // The state is compared as text only when it is a string. For an object without a readable
    // state the answer is false for every name, so such a player counts as neither kicked, dead
    // nor inactive.
    char const *text = current.IsString() ? current.GetStringValue() : nullptr;
    return text != nullptr && std::strcmp(text, state) == 0;
}

int FrameChildCount(AIVariable const &parent)
{
    return static_cast<int>(CallEngine(&AIEngineAPI::object_getChildCount, {parent}));
}

AIVariable FrameChildAt(AIVariable const &parent, int index)
{
    return CallEngine(&AIEngineAPI::object_getChildAt, {parent, AIVariable(index)});
}

int FrameTableSize(AIVariable const &table)
{
    return static_cast<int>(CallEngine(&AIEngineAPI::table_getSize, {table}));
}

AIVariable FrameTableAt(AIVariable const &table, int index)
{
    return CallEngine(&AIEngineAPI::table_getAt, {table, AIVariable(index)});
}

// "count < 256", the limit of an 8-bit count, checked where the sizes come
// from the scene.
bool FrameCountFits(int count)
{
    // Callers must pass this before they cast an index to uint8_t or fill a section. 255 passes
    // and 256 does not; a scene that is too large drops the whole update and is not cut short.
    if (count < 256)
        return true;
    Matching::Assert("FrameUpdate", __LINE__, "count < 256");
    return false;
}

uint16_t FrameTypeID(char const *name)
{
    // 0 is the id of a name without a message type, and FrameCurrentPacket refuses that id on the
    // receiving side.
    uint16_t const typeID = Net::GetMessageTypeID(name);
    if (typeID == 0)
        Matching::Assert("FrameUpdate", __LINE__, "typeID != 0");
    return typeID;
}

// The packet being received, after a check that it is of type `name`.
bool FrameCurrentPacket(char const *name, char const *mismatch, unsigned char *&data, uint32_t &length)
{
    // The packet is used without a null test, so the callbacks check that there is a current
    // packet before they call this. `data` and `length` point at the packet's own bytes and are
    // valid only as long as the packet is.
    ENetPacket *packet = gNet->GetCurrentPacket();
    data = packet->data;
    length = static_cast<uint32_t>(packet->dataLength);
    ByteArrayStream stream(data, length);
    uint16_t const id = stream.ReadUInt16();
    // The test for 0 comes first because an unregistered name also gives 0: without it, a packet
    // with id 0 would match a type that does not exist.
    if (id == 0 || id != Net::GetMessageTypeID(name)) {
        LogError("%s", mismatch);
        return false;
    }
    return true;
}

} // namespace

// Layout: type id, object count, object records, player count, player records. Returns the bytes
// written, or 0 when nothing may be sent. Even an update without records takes 2 + 1 + 1 = 4
// bytes, so 0 cannot be mistaken for a valid length.
uint32_t EncodeFrameClientUpdate(uint16_t typeID, FrameClientUpdate const &update, unsigned char *buffer,
                                 uint32_t capacity)
{
    if (!FrameFits("clientSendFrameUpdate",
                   {{update.aObjects.size(), kFrameClientObjectSize},
                    {update.aPlayers.size(), kFrameClientPlayerSize}},
                   capacity))
        return 0;
    ByteArrayStream stream(buffer, capacity);
    stream.WriteUInt16(typeID);
    stream.WriteUInt8(static_cast<uint8_t>(update.aObjects.size()));
    for (FrameClientObject const &object : update.aObjects) {
        // The index is part of the record because a client sends only some of the objects and
        // players. The server's packet has none, as it lists everything in order.
        stream.WriteUInt8(object.iIndex);
        FrameWriteMotion(stream, object.oMotion);
    }
    stream.WriteUInt8(static_cast<uint8_t>(update.aPlayers.size()));
    for (FrameClientPlayer const &player : update.aPlayers) {
        stream.WriteUInt8(player.iIndex);
        FrameWriteMotion(stream, player.oMotion);
        stream.WriteFloat(player.fControlHorizontal);
        stream.WriteFloat(player.fAimDirectionX);
        stream.WriteFloat(player.fAimDirectionY);
    }
    return stream.GetPosition();
}

// Three sections of records without indices: the place of a record is its index on the receiving
// side. Returns 0 when the update does not fit, otherwise at least 5 bytes.
uint32_t EncodeFrameServerUpdate(uint16_t typeID, FrameServerUpdate const &update, unsigned char *buffer,
                                 uint32_t capacity)
{
    if (!FrameFits("serverBroadcastFrameUpdate",
                   {{update.aObjects.size(), kFrameServerObjectSize},
                    {update.aPlayers.size(), kFrameServerPlayerSize},
                    {update.aBullets.size(), kFrameBulletSize}},
                   capacity))
        return 0;
    ByteArrayStream stream(buffer, capacity);
    stream.WriteUInt16(typeID);
    stream.WriteUInt8(static_cast<uint8_t>(update.aObjects.size()));
    for (FrameMotion const &motion : update.aObjects)
        FrameWriteMotion(stream, motion);
    stream.WriteUInt8(static_cast<uint8_t>(update.aPlayers.size()));
    for (FrameServerPlayer const &player : update.aPlayers) {
        FrameWriteMotion(stream, player.oMotion);
        stream.WriteFloat(player.fControlHorizontal);
        // Only the x part of the aim goes to the clients; the y part travels from client to server
        // alone.
        stream.WriteFloat(player.fAimDirectionX);
    }
    stream.WriteUInt8(static_cast<uint8_t>(update.aBullets.size()));
    for (FrameBullet const &bullet : update.aBullets) {
        stream.WriteFloat(bullet.fX);
        stream.WriteFloat(bullet.fY);
        stream.WriteFloat(bullet.fVelocityX);
        stream.WriteFloat(bullet.fVelocityY);
    }
    return stream.GetPosition();
}

// Reads the layout of EncodeFrameClientUpdate. On false, `update` may be partly filled and `read`
// is not set, so neither may be used. Bytes after the last section are not an error here: `read`
// stops before them and the caller compares it with the length.
bool DecodeFrameClientUpdate(unsigned char const *data, uint32_t length, FrameClientUpdate &update,
                             uint32_t &read)
{
    // The stream only reads here.
    ByteArrayStream stream(const_cast<unsigned char *>(data), length);
    // Skips the type id without a check, because FrameCurrentPacket has already compared it.
    stream.ReadUInt16();
    update.aObjects.clear();
    update.aPlayers.clear();
    size_t count = 0;
    if (!FrameReadCount(stream, kFrameClientObjectSize, count))
        return false;
    // FrameReadCount has confirmed that the bytes for all these records are there, so the reads in
    // the loop stay inside the packet.
    update.aObjects.resize(count);
    for (FrameClientObject &object : update.aObjects) {
        object.iIndex = stream.ReadUInt8();
        object.oMotion = FrameReadMotion(stream);
    }
    if (!FrameReadCount(stream, kFrameClientPlayerSize, count))
        return false;
    update.aPlayers.resize(count);
    for (FrameClientPlayer &player : update.aPlayers) {
        player.iIndex = stream.ReadUInt8();
        player.oMotion = FrameReadMotion(stream);
        player.fControlHorizontal = stream.ReadFloat();
        player.fAimDirectionX = stream.ReadFloat();
        player.fAimDirectionY = stream.ReadFloat();
    }
    read = stream.GetPosition();
    return true;
}

// Works like DecodeFrameClientUpdate for three sections, with the same meaning of `update` and
// `read` on failure. A packet that is cut off in the bullets is refused as a whole, although its
// objects and players could be read.
bool DecodeFrameServerUpdate(unsigned char const *data, uint32_t length, FrameServerUpdate &update,
                             uint32_t &read)
{
    ByteArrayStream stream(const_cast<unsigned char *>(data), length);
    stream.ReadUInt16();
    size_t count = 0;
    if (!FrameReadCount(stream, kFrameServerObjectSize, count))
        return false;
    update.aObjects.resize(count);
    for (FrameMotion &motion : update.aObjects)
        motion = FrameReadMotion(stream);
    if (!FrameReadCount(stream, kFrameServerPlayerSize, count))
        return false;
    update.aPlayers.resize(count);
    for (FrameServerPlayer &player : update.aPlayers) {
        player.oMotion = FrameReadMotion(stream);
        player.fControlHorizontal = stream.ReadFloat();
        player.fAimDirectionX = stream.ReadFloat();
    }
    if (!FrameReadCount(stream, kFrameBulletSize, count))
        return false;
    update.aBullets.resize(count);
    for (FrameBullet &bullet : update.aBullets) {
        bullet.fX = stream.ReadFloat();
        bullet.fY = stream.ReadFloat();
        bullet.fVelocityX = stream.ReadFloat();
        bullet.fVelocityY = stream.ReadFloat();
    }
    read = stream.GetPosition();
    return true;
}

// Arguments are the parent of the dynamic objects and the table of players. Collects the objects
// held by local players and the local players that are still in play, then sends them to the
// server. A closed host is a quiet no-op, not an error.
int Callback_net_clientSendFrameUpdate(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    KESSUM_API_CHECK(gNet->IsClient(), "gNet->IsClient()", "Callback_net_clientSendFrameUpdate", 162);
    uint16_t const typeID = FrameTypeID("_ClientFrameUpdate");
    AIVariable const parent = CallbackArguments::At(count, arguments, 0);
    AIVariable const players = CallbackArguments::At(count, arguments, 1);

    FrameClientUpdate update;
    int const children = FrameChildCount(parent);
    if (!FrameCountFits(children))
        return 0;
    for (int i = 0; i < children; ++i) {
        AIVariable const child = FrameChildAt(parent, i);
        AIVariable const owner = FrameOwner(child);
        // Nil is tested first so that the engine is not asked for a variable of an object without
        // a holder. An object that nobody holds belongs to the server and is not sent.
        if (owner.IsNil() || !FrameIsLocal(owner))
            continue;
        // The index counts all children, not just those sent. If a local player holds only child 3
        // of 5, the packet has one record with index 3, and the server looks up its own child 3.
        update.aObjects.push_back(FrameClientObject{static_cast<uint8_t>(i), FrameReadObject(child)});
    }
    int const size = FrameTableSize(players);
    if (!FrameCountFits(size))
        return 0;
    for (int i = 0; i < size; ++i) {
        AIVariable const player = FrameTableAt(players, i);
        // Players in these three states are not reported, even when they are local. For a kicked
        // one, ApplyFrameServerUpdate takes the server's motion instead.
        bool const out = FrameInState(player, "Kicked") || FrameInState(player, "Dead") ||
                         FrameInState(player, "Inactive");
        if (out || !FrameIsLocal(player))
            continue;
        FrameClientPlayer record;
        record.iIndex = static_cast<uint8_t>(i);
        record.oMotion = FrameReadObject(player);
        record.fControlHorizontal = FrameGetVariable(player, "Player", "nControlHorizontal").GetNumberValue();
        record.fAimDirectionX = FrameGetVariable(player, "Player", "nAimDirectionX").GetNumberValue();
        record.fAimDirectionY = FrameGetVariable(player, "Player", "nAimDirectionY").GetNumberValue();
        update.aPlayers.push_back(record);
    }
    uint32_t const length = EncodeFrameClientUpdate(typeID, update, ByteArrayStream::GetPayloadBuffer(),
                                                    ByteArrayStream::kPayloadBufferSize);
    if (length == 0)
        return 0;
    uint32_t peerID = 0;
    // Send takes a peer id while gNet knows the server by its member id, so the id is translated
    // first. Without a match the encoded packet is dropped.
    if (!ScriptSendFindMember(gNet->GetServerID(), peerID)) {
        LogError("clientSendFrameUpdate: invalid server: %s", ScriptSendIDText(gNet->GetServerID()));
        return 0;
    }
    gNet->Send(peerID, kFrameChannel, false, ByteArrayStream::GetPayloadBuffer(), length);
    return 0;
}

// The member whose client controls the player: the one its "Player"
// variable "nUserID" names when the game set it, else the member the
// server first took a record of it from, which keeps it until its
// connection goes. 0 while nobody does.
uint32_t FramePlayerController(AIVariable const &player, int index)
{
    AIVariable const named = FrameGetVariable(player, "Player", "nUserID");
    // Values below 1 count as not set, so the 0 that means "nobody" cannot be named here. With
    // nUserID 7 the controller is member 7, even if another member took the player earlier; with
    // nil or 0 the recorded owner decides.
    if (named.IsNumber() && named.GetNumberValue() >= 1.0f)
        return static_cast<uint32_t>(named.GetNumberValue());
    return gNet->GetPlayerOwner(uint32_t(index));
}

// Whether the client of `sender` controls the player at `index`; a player
// nobody controls yet is taken by this sender.
bool FrameSenderControls(AIVariable const &player, int index, uint32_t sender)
{
    // Not a plain query: it may record the sender as the owner. Call it only for a record that
    // passed the other checks, or a useless record would take the player. Code that only wants to
    // know uses FramePlayerController.
    uint32_t const controller = FramePlayerController(player, index);
    if (controller == 0) {
        gNet->SetPlayerOwner(uint32_t(index), sender);
        return true;
    }
    if (controller == sender)
        return true;
    // Keyed by player index and sender, so a client that keeps sending records for another's
    // player does not fill the log with every frame.
    if (gNet->WarnOnceAboutPlayer(uint32_t(index), sender))
        LogWarning("serverProcessFrameUpdate: player %d is controlled by %s; records from %s ignored", index,
                   ScriptSendIDText(controller), ScriptSendIDText(sender));
    return false;
}

// The index in the players table of the player `holder`; -1 when it is
// none of them.
int FramePlayerIndex(AIVariable const &players, int size, AIVariable const &holder)
{
    // Asks the engine to compare the objects one by one, and the first match wins. An empty table
    // gives -1.
    for (int i = 0; i < size; ++i)
        if (CallEngine(&AIEngineAPI::object_isEqualTo, {holder, FrameTableAt(players, i)}).GetBooleanValue())
            return i;
    return -1;
}

// A client moves only what it controls: its own players and what they hold.
// The records of players that are local on the server are not applied
// either.
void ApplyFrameClientUpdate(unsigned char const *data, uint32_t length, uint32_t sender,
                            AIVariable const &parent, AIVariable const &players)
{
    FrameClientUpdate update;
    uint32_t read = 0;
    if (!DecodeFrameClientUpdate(data, length, update, read))
        return;
    char const *const function = "serverProcessFrameUpdate";

    // Which of the records' players the sender controls, before the objects
    // they hold are looked at. A record out of range claims nothing.
    int const size = FrameTableSize(players);
    // One flag per record, not per player. When a packet names the same player twice, both records
    // can pass and the later one is what remains.
    std::vector<bool> applies(update.aPlayers.size(), false);
    for (size_t r = 0; r < update.aPlayers.size(); ++r) {
        FrameClientPlayer const &record = update.aPlayers[r];
        // The index comes from the packet and may be up to 255, so it is held against the table
        // before it is used. With 4 players, indices 0 to 3 go on and the rest are skipped without
        // a log line.
        if (record.iIndex >= size)
            continue;
        AIVariable const player = FrameTableAt(players, record.iIndex);
        // "Dead" is not in this list although clients leave dead players out, so a record sent
        // before the client learned of the death is still applied.
        if (FrameInState(player, "Kicked") || FrameInState(player, "Inactive") || FrameIsLocal(player))
            continue;
        if (!FrameAccept(
                FrameInRange(record.oMotion) &&
                    FrameInRange({record.fControlHorizontal, record.fAimDirectionX, record.fAimDirectionY}),
                function, sender))
            continue;
        // Taking the players in this first pass matters for a client's first packet: a player it
        // takes here already counts as its own when the objects are checked below. In the other
        // order, the object that player holds would be refused once.
        applies[r] = FrameSenderControls(player, record.iIndex, sender);
    }

    int const children = FrameChildCount(parent);
    for (FrameClientObject const &object : update.aObjects) {
        if (object.iIndex >= children)
            continue;
        AIVariable const child = FrameChildAt(parent, object.iIndex);
        AIVariable const owner = FrameOwner(child);
        if (owner.IsNil() || FrameIsLocal(owner))
            continue;
        // The holder is looked up in the server's own scene; the packet has no say in who holds
        // what. A holder that is not in the table gives -1, and the object is left alone.
        int const holder = FramePlayerIndex(players, size, owner);
        // The cheap and decisive tests come first: -1 never reaches the table, and the range
        // warning is spent only on a record that would otherwise be applied. No player is taken
        // here, so an object record alone gives a sender no control.
        if (holder >= 0 && FramePlayerController(FrameTableAt(players, holder), holder) == sender &&
            FrameAccept(FrameInRange(object.oMotion), function, sender))
            FrameApplyMotion(child, object.oMotion);
    }
    // The motion and the three control values go to the server's copy of the player, from where
    // serverBroadcastFrameUpdate reads the motion and two of those values for the other clients.
    for (size_t r = 0; r < update.aPlayers.size(); ++r) {
        if (!applies[r])
            continue;
        FrameClientPlayer const &record = update.aPlayers[r];
        AIVariable const player = FrameTableAt(players, record.iIndex);
        FrameApplyMotion(player, record.oMotion);
        FrameSetPlayerNumber(player, "nControlHorizontal", record.fControlHorizontal);
        FrameSetPlayerNumber(player, "nAimDirectionX", record.fAimDirectionX);
        FrameSetPlayerNumber(player, "nAimDirectionY", record.fAimDirectionY);
    }
    // Extra bytes after the last section are reported only; the records before them have been
    // applied by now.
    if (read != length)
        LogWarning("serverProcessFrameUpdate: received=%u  read=%d", length, int(read));
}

int Callback_net_serverProcessFrameUpdate(int count, AIVariable const *arguments, AIVariable *)
{
    KESSUM_API_CHECK(gNet != nullptr && gNet->GetCurrentPacket() != nullptr, "gNet->GetCurrentPacket()",
                     "Callback_net_serverProcessFrameUpdate", 285);
    KESSUM_API_CHECK(gNet->IsServer(), "gNet->IsServer()", "Callback_net_serverProcessFrameUpdate", 286);
    // Filled by FrameCurrentPacket only as views of the current packet, which must therefore stay
    // alive until ApplyFrameClientUpdate returns.
    unsigned char *data = nullptr;
    uint32_t length = 0;
    if (FrameCurrentPacket("_ClientFrameUpdate",
                           "serverProcessFrameUpdate: called when processing different type of message", data,
                           length))
        ApplyFrameClientUpdate(data, length, gNet->GetSenderID(), CallbackArguments::At(count, arguments, 0),
                               CallbackArguments::At(count, arguments, 1));
    return 0;
}

// Arguments are the parent of the dynamic objects, the table of players and the table of bullets.
// Unlike the client's send, it leaves nothing out by owner or state, because clients match records
// by position.
int Callback_net_serverBroadcastFrameUpdate(int count, AIVariable const *arguments, AIVariable *)
{
    if (gNet == nullptr || !gNet->IsHostOpen())
        return 0;
    KESSUM_API_CHECK(gNet->IsServer(), "gNet->IsServer()", "Callback_net_serverBroadcastFrameUpdate", 365);
    uint16_t const typeID = FrameTypeID("_ServerFrameUpdate");
    AIVariable const parent = CallbackArguments::At(count, arguments, 0);
    AIVariable const players = CallbackArguments::At(count, arguments, 1);
    AIVariable const bullets = CallbackArguments::At(count, arguments, 2);

    FrameServerUpdate update;
    int const children = FrameChildCount(parent);
    if (!FrameCountFits(children))
        return 0;
    // Every child gets a record, held or not. Skipping child 1 of 3 would put the motion of child
    // 2 on the clients' child 1.
    for (int i = 0; i < children; ++i)
        update.aObjects.push_back(FrameReadObject(FrameChildAt(parent, i)));
    int const size = FrameTableSize(players);
    if (!FrameCountFits(size))
        return 0;
    for (int i = 0; i < size; ++i) {
        AIVariable const player = FrameTableAt(players, i);
        FrameServerPlayer record;
        record.oMotion = FrameReadObject(player);
        record.fControlHorizontal = FrameGetVariable(player, "Player", "nControlHorizontal").GetNumberValue();
        record.fAimDirectionX = FrameGetVariable(player, "Player", "nAimDirectionX").GetNumberValue();
        update.aPlayers.push_back(record);
    }
    int const bulletCount = FrameTableSize(bullets);
    if (!FrameCountFits(bulletCount))
        return 0;
    for (int i = 0; i < bulletCount; ++i) {
        FrameMotion const motion = FrameReadObject(FrameTableAt(bullets, i));
        // Heading and spin are read with the rest but not sent; a bullet's record is just position
        // and velocity.
        update.aBullets.push_back(FrameBullet{motion.fX, motion.fY, motion.fVelocityX, motion.fVelocityY});
    }
    uint32_t const length = EncodeFrameServerUpdate(typeID, update, ByteArrayStream::GetPayloadBuffer(),
                                                    ByteArrayStream::kPayloadBufferSize);
    // A length of 0 means that the encoder refused the update and has logged why, so the buffer
    // holds no packet of this call.
    if (length != 0)
        gNet->Broadcast(kFrameChannel, false, ByteArrayStream::GetPayloadBuffer(), length);
    return 0;
}

// Applies the server's state to everything this client does not drive itself. Records are paired
// with the local scene by position, so a differing count is logged and the common part is still
// applied: with 5 records and 3 children, the first 3 are used.
void ApplyFrameServerUpdate(unsigned char const *data, uint32_t length, uint32_t sender,
                            AIVariable const &parent, AIVariable const &players, AIVariable const &bullets)
{
    FrameServerUpdate update;
    uint32_t read = 0;
    if (!DecodeFrameServerUpdate(data, length, update, read))
        return;
    // Only the server says where things are.
    if (sender != gNet->GetServerID()) {
        if (gNet->WarnOnceAboutPlayer(kFrameServerOnly, sender))
            LogWarning("clientProcessFrameUpdate: update from %s, who is not the server; ignored",
                       ScriptSendIDText(sender));
        return;
    }
    char const *const function = "clientProcessFrameUpdate";

    int const children = FrameChildCount(parent);
    if (int(update.aObjects.size()) != children)
        LogWarning("clientProcessFrameUpdate: dynamic object count doesn't match; got=%d expected=%d",
                   int(update.aObjects.size()), children);
    for (int i = 0; i < int(update.aObjects.size()) && i < children; ++i) {
        FrameMotion const &record = update.aObjects[size_t(i)];
        AIVariable const child = FrameChildAt(parent, i);
        AIVariable const owner = FrameOwner(child);
        // An object held by a local player is left alone, since this client is the one that
        // reports its motion; the server's value would be older and pull it back. Objects that
        // nobody holds follow the server. The range is checked last, so skipped records cause no
        // warning.
        if ((owner.IsNil() || !FrameIsLocal(owner)) && FrameAccept(FrameInRange(record), function, sender))
            FrameApplyMotion(child, record);
    }
    int const size = FrameTableSize(players);
    if (int(update.aPlayers.size()) != size)
        LogWarning("clientProcessFrameUpdate: player count doesn't match; got=%d expected=%d",
                   int(update.aPlayers.size()), size);
    for (int i = 0; i < int(update.aPlayers.size()) && i < size; ++i) {
        AIVariable const player = FrameTableAt(players, i);
        FrameServerPlayer const &record = update.aPlayers[size_t(i)];
        // Read once and used twice: to skip the player, and below to keep the control values of a
        // local one. A local player who is dead or inactive is neither sent by this client nor
        // overwritten here.
        bool const local = FrameIsLocal(player);
        // A local player keeps its own state unless it was kicked.
        if (local && !FrameInState(player, "Kicked"))
            continue;
        if (!FrameAccept(FrameInRange(record.oMotion) &&
                             FrameInRange({record.fControlHorizontal, record.fAimDirectionX}),
                         function, sender))
            continue;
        FrameApplyMotion(player, record.oMotion);
        // A kicked local player gets its motion from the server, but its control and aim values
        // stay those of this client.
        if (!local) {
            FrameSetPlayerNumber(player, "nControlHorizontal", record.fControlHorizontal);
            FrameSetPlayerNumber(player, "nAimDirectionX", record.fAimDirectionX);
        }
    }
    int const bulletCount = FrameTableSize(bullets);
    if (int(update.aBullets.size()) != bulletCount)
        LogWarning("clientProcessFrameUpdate: bullet count doesn't match; got=%d expected=%d",
                   int(update.aBullets.size()), bulletCount);
    // Bullets have no owner test: the server's record is applied to each of them that has one and
    // is in range. Bullets beyond the shorter of the two lists keep their present motion.
    for (int i = 0; i < int(update.aBullets.size()) && i < bulletCount; ++i) {
        FrameBullet const &record = update.aBullets[size_t(i)];
        if (!FrameAccept(FrameInRange({record.fX, record.fY, record.fVelocityX, record.fVelocityY}), function,
                         sender))
            continue;
        AIVariable const bullet = FrameTableAt(bullets, i);
        // Position and linear velocity are set on their own and not through FrameApplyMotion,
        // which would also overwrite the bullet's rotation and spin with values the record does
        // not have.
        FrameSetPosition(bullet, record.fX, record.fY);
        FrameSetLinearVelocity(bullet, record.fVelocityX, record.fVelocityY);
    }
    if (read != length)
        LogWarning("clientProcessFrameUpdate: received=%u  read=%d", length, int(read));
}

// Client side of serverBroadcastFrameUpdate, with the same three arguments in the same order. It
// must be called while the packet is the current one, and a packet of another type is logged and
// left unapplied.
int Callback_net_clientProcessFrameUpdate(int count, AIVariable const *arguments, AIVariable *)
{
    KESSUM_API_CHECK(gNet != nullptr && gNet->GetCurrentPacket() != nullptr, "gNet->GetCurrentPacket()",
                     "Callback_net_clientProcessFrameUpdate", 465);
    KESSUM_API_CHECK(gNet->IsClient(), "gNet->IsClient()", "Callback_net_clientProcessFrameUpdate", 466);
    unsigned char *data = nullptr;
    uint32_t length = 0;
    if (FrameCurrentPacket("_ServerFrameUpdate",
                           "clientProcessFrameUpdate: called when processing different type of message", data,
                           length))
        ApplyFrameServerUpdate(data, length, gNet->GetSenderID(), CallbackArguments::At(count, arguments, 0),
                               CallbackArguments::At(count, arguments, 1),
                               CallbackArguments::At(count, arguments, 2));
    return 0;
}
