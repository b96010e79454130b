#pragma once

// Frame updates of an online game: a client sends the state of what it
// controls ("_ClientFrameUpdate": its local players and the dynamic objects
// they hold), the server broadcasts the state of every dynamic object,
// player and bullet ("_ServerFrameUpdate"). Both travel unreliably on
// channel 2; a lost one is replaced by the next. Motion is planar and read
// and written in global space through the engine's object and dynamics
// functions. Every count and index is 8 bits wide: a section of more than
// 255 records, or a packet larger than the shared packet buffer, is not
// sent at all.

#include "script/plugin/KVRX.h"

#include <cstdint>
#include <vector>

// Position, heading (degrees), linear velocity and angular velocity about z.
struct FrameMotion
{
    float fX = 0.0f;
    float fY = 0.0f;
    float fHeading = 0.0f;
    float fVelocityX = 0.0f;
    float fVelocityY = 0.0f;
    float fAngularVelocity = 0.0f;
};

struct FrameClientObject
{
    uint8_t iIndex = 0; // the child's number under the dynamic objects' parent
    FrameMotion oMotion;
};

struct FrameClientPlayer
{
    uint8_t iIndex = 0; // the player's index in the players table
    FrameMotion oMotion;
    float fControlHorizontal = 0.0f;
    float fAimDirectionX = 0.0f;
    float fAimDirectionY = 0.0f;
};

struct FrameServerPlayer
{
    FrameMotion oMotion;
    float fControlHorizontal = 0.0f;
    float fAimDirectionX = 0.0f;
};

struct FrameBullet
{
    float fX = 0.0f;
    float fY = 0.0f;
    float fVelocityX = 0.0f;
    float fVelocityY = 0.0f;
};

struct FrameClientUpdate
{
    std::vector<FrameClientObject> aObjects;
    std::vector<FrameClientPlayer> aPlayers;
};

// Record i of a section belongs to child, player or bullet i.
struct FrameServerUpdate
{
    std::vector<FrameMotion> aObjects;
    std::vector<FrameServerPlayer> aPlayers;
    std::vector<FrameBullet> aBullets;
};

// The packets' byte sizes.
constexpr uint32_t kFrameClientObjectSize = 25;
constexpr uint32_t kFrameClientPlayerSize = 37;
constexpr uint32_t kFrameServerObjectSize = 24;
constexpr uint32_t kFrameServerPlayerSize = 32;
constexpr uint32_t kFrameBulletSize = 16;
constexpr size_t kFrameMaxRecords = 255;

// The largest magnitude a received value may have (2^24); a record holding
// a value beyond it, or one that is not a number, is not applied. Past 2^24
// a 32-bit float no longer holds whole units, so no position, heading,
// speed or control of a playable arena comes near it; and the products of
// up to three such values that the dynamics forms (a squared speed times a
// mass, say) stay far below the float limit, where the physics library
// would meet infinities and stop the process.
constexpr float kFrameMaxMagnitude = 16777216.0f;

// Writes the packet (type id first) into `buffer`; gives its length, or 0
// (logged) when a section holds more than 255 records or the packet does
// not fit `capacity`.
uint32_t EncodeFrameClientUpdate(uint16_t typeID, FrameClientUpdate const &update, unsigned char *buffer,
                                 uint32_t capacity);
uint32_t EncodeFrameServerUpdate(uint16_t typeID, FrameServerUpdate const &update, unsigned char *buffer,
                                 uint32_t capacity);

// Reads the records after the type id. False (logged "ByteArrayStream:
// reading beyond input data") when the packet is shorter than its counts
// say: then no record may be applied. `read` gets the bytes read, type id
// included.
bool DecodeFrameClientUpdate(unsigned char const *data, uint32_t length, FrameClientUpdate &update,
                             uint32_t &read);
bool DecodeFrameServerUpdate(unsigned char const *data, uint32_t length, FrameServerUpdate &update,
                             uint32_t &read);

// Applies a received packet's records to the game's objects as the two
// processing functions do once their call is checked: the client's packet
// from `sender` on the server, the server's packet on a client (only when
// `sender` is its server). Records with values out of range are left out,
// logged once per sender.
void ApplyFrameClientUpdate(unsigned char const *data, uint32_t length, uint32_t sender,
                            KVRX::AIVariable const &parent, KVRX::AIVariable const &players);
void ApplyFrameServerUpdate(unsigned char const *data, uint32_t length, uint32_t sender,
                            KVRX::AIVariable const &parent, KVRX::AIVariable const &players,
                            KVRX::AIVariable const &bullets);

// The net package's four frame-update functions.
int Callback_net_clientSendFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                       KVRX::AIVariable *results);
int Callback_net_serverProcessFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results);
int Callback_net_serverBroadcastFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                            KVRX::AIVariable *results);
int Callback_net_clientProcessFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results);
