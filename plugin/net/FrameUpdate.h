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

// The net package's four frame-update functions.
int Callback_net_clientSendFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                       KVRX::AIVariable *results);
int Callback_net_serverProcessFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results);
int Callback_net_serverBroadcastFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                            KVRX::AIVariable *results);
int Callback_net_clientProcessFrameUpdate(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results);
