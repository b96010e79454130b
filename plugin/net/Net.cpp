#include "plugin/net/Net.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/MessageTypes.h"
#include "plugin/net/ScriptPacket.h"

#include <enet/callbacks.h>
#include <enet/protocol.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

Net *gNet = nullptr;

namespace {

uint32_t NetPeerID(ENetPeer const *peer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data));
}

void NetSetPeerID(ENetPeer *peer, uint32_t peerID)
{
    peer->data = reinterpret_cast<void *>(uintptr_t(peerID));
}

// "a.b.c.d:port" of an address, for the log.
struct NetAddressText
{
    char aText[64] = {};
    explicit NetAddressText(ENetAddress const &address)
    {
        char host[48] = "?";
        enet_address_get_host_ip(&address, host, sizeof(host));
        snprintf(aText, sizeof(aText), "%s:%u", host, unsigned(address.port));
    }
    explicit NetAddressText(ENetPeer const *peer) : NetAddressText(peer->address) {}
};

bool NetSameAddress(ENetAddress const &a, ENetAddress const &b)
{
    return a.host == b.host && a.port == b.port;
}

// The states of a connection that another host opened and that has not yet
// reached the service as a connection: ENet has answered its request and
// waits for the acknowledgement.
bool NetIsHalfOpen(ENetPeer const *peer)
{
    return peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
           peer->state == ENET_PEER_STATE_CONNECTION_PENDING;
}

// The states of a connection the local host opens, until ENet reports it.
bool NetIsDialling(ENetPeer const *peer)
{
    return peer->state == ENET_PEER_STATE_CONNECTING || peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

// ENet's memory, counted by the connection whose datagram it was reading
// when it allocated: the service's intercept names the slot before ENet
// reads a datagram of it, and servicing clears it. Blocks allocated for no
// slot (the host, connection requests, what the service sends, other
// threads' hosts) are plain blocks and are not looked up again. All of it
// runs on the window thread but the frees of other threads, which never
// free a counted block.
constexpr size_t kNoSlot = ~size_t(0);
thread_local size_t tNetSlot = kNoSlot;
thread_local bool tNetCounting = false; // the thread of the service

struct NetBlock
{
    size_t iSlot = 0;
    size_t iSize = 0;
};

// The counted blocks by address: open addressing with linear probing, kept
// at most half full, so that counting a block costs ENet's allocation a
// probe or two and no allocation of its own (ENet allocates three blocks
// for each packet it reads and one for its acknowledgement). It holds what
// the hosts' bounds let them hold for the connections, and grows by
// doubling; the table itself comes from the system, not through ENet.
class NetBlockTable
{
public:
    NetBlockTable() = default;
    NetBlockTable(NetBlockTable const &) = delete;
    NetBlockTable &operator=(NetBlockTable const &) = delete;
    ~NetBlockTable() { free(aEntries); }

    // False when the table could not grow for it: the block goes uncounted.
    bool Insert(void *block, NetBlock const &record)
    {
        if (2 * (iCount + 1) > iCapacity && !Grow())
            return false;
        size_t at = Home(block);
        while (aEntries[at].pBlock != nullptr)
            at = (at + 1) & (iCapacity - 1);
        aEntries[at] = Entry{block, record};
        ++iCount;
        return true;
    }
    // The record of a counted block, which the table forgets; false for a
    // block it does not hold.
    bool Take(void const *block, NetBlock &record)
    {
        if (iCount == 0)
            return false;
        size_t at = Home(block);
        while (aEntries[at].pBlock != block) {
            if (aEntries[at].pBlock == nullptr)
                return false;
            at = (at + 1) & (iCapacity - 1);
        }
        record = aEntries[at].oRecord;
        Remove(at);
        --iCount;
        return true;
    }

private:
    struct Entry
    {
        void const *pBlock = nullptr;
        NetBlock oRecord;
    };
    static constexpr size_t kFirstCapacity = 1024;

    // The entry a block's probe starts at: its address scattered over the
    // table (the low bits of a block's address say little).
    size_t Home(void const *block) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(block)) * 0x9e3779b97f4a7c15ull) >> iShift);
    }
    // Empties the entry, moving back the later ones of its run that could
    // not sit where their probe starts without it.
    void Remove(size_t at)
    {
        size_t const mask = iCapacity - 1;
        for (size_t next = (at + 1) & mask; aEntries[next].pBlock != nullptr; next = (next + 1) & mask) {
            size_t const home = Home(aEntries[next].pBlock);
            // The entry stays when its home lies after the gap, up to it.
            bool const stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
            if (stays)
                continue;
            aEntries[at] = aEntries[next];
            at = next;
        }
        aEntries[at] = Entry{};
    }
    bool Grow()
    {
        size_t const capacity = iCapacity == 0 ? kFirstCapacity : 2 * iCapacity;
        auto *entries = static_cast<Entry *>(calloc(capacity, sizeof(Entry)));
        if (entries == nullptr)
            return false;
        Entry *old = aEntries;
        size_t const oldCapacity = iCapacity;
        aEntries = entries;
        iCapacity = capacity;
        iShift = 64 - unsigned(__builtin_ctzll(capacity));
        iCount = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].pBlock != nullptr) {
                size_t at = Home(old[i].pBlock);
                while (aEntries[at].pBlock != nullptr)
                    at = (at + 1) & (iCapacity - 1);
                aEntries[at] = old[i];
                ++iCount;
            }
        free(old);
        return true;
    }

    Entry *aEntries = nullptr;
    size_t iCapacity = 0; // a power of two
    unsigned iShift = 64;
    size_t iCount = 0;
};

// The counted blocks, while a service gives ENet its memory (made with the
// service, freed with it once ENet has its plain callbacks back, so that
// nothing of it outlives the plug-in).
NetBlockTable *gNetBlocks = nullptr;

Net::Held gNetHeld[Net::kMaxPeers];

void *ENET_CALLBACK NetAllocate(size_t size)
{
    void *block = malloc(size);
    size_t const slot = tNetSlot;
    if (block == nullptr || slot == kNoSlot || gNetBlocks == nullptr)
        return block;
    if (!gNetBlocks->Insert(block, NetBlock{slot, size}))
        return block; // not counted: the count errs low by one block
    ++gNetHeld[slot].iAllocations;
    gNetHeld[slot].iBytes += size;
    return block;
}

void ENET_CALLBACK NetFree(void *block)
{
    NetBlock record;
    if (block != nullptr && tNetCounting && gNetBlocks != nullptr && gNetBlocks->Take(block, record)) {
        Net::Held &held = gNetHeld[record.iSlot];
        --held.iAllocations;
        held.iBytes -= record.iSize;
    }
    free(block);
}

// The most that ENet can allocate and the commands it reads when it takes a
// datagram for a connection: it reads command after command until one does
// not fit, and each packet it makes is a queued command, the packet and its
// bytes (a fragment's whole packet and a map of its fragments), each
// command asked to be acknowledged an acknowledgement. Commands ENet stops
// at (bad lengths, channels) count as if taken.
struct NetDatagramCost
{
    int iCommands = 0;
    int iSends = 0;
    size_t iAllocations = 0;
    size_t iBytes = 0;
    bool bFillsGap = false; // it carries a reliable packet that others wait for
};

// Whether ENet holds packets of the channel that wait for a reliable one
// still to come: reliable ones behind a missing one (or the fragments of
// the next one), or unreliable ones sent after a reliable one it has not
// had. It keeps the unreliable ones in the order they were sent, the latest
// last.
bool NetChannelWaits(ENetChannel &channel)
{
    if (!enet_list_empty(&channel.incomingReliableCommands))
        return true;
    if (enet_list_empty(&channel.incomingUnreliableCommands))
        return false;
    auto const *latest =
        static_cast<ENetIncomingCommand const *>(enet_list_back(&channel.incomingUnreliableCommands));
    return latest->reliableSequenceNumber != channel.incomingReliableSequenceNumber;
}

// Whether a reliable packet numbered `first` (its first fragment's number)
// on the channel is the one the channel's held packets wait for.
bool NetIsAwaited(ENetPeer const *peer, enet_uint8 channelID, enet_uint16 first)
{
    if (peer->channels == nullptr || channelID >= peer->channelCount)
        return false;
    ENetChannel &channel = peer->channels[channelID];
    return first == enet_uint16(channel.incomingReliableSequenceNumber + 1) && NetChannelWaits(channel);
}

// Whether any channel of the connection holds packets that wait for a
// reliable one.
bool NetWaitsForReliable(ENetPeer const *peer)
{
    for (size_t channel = 0; peer->channels != nullptr && channel < peer->channelCount; ++channel)
        if (NetChannelWaits(peer->channels[channel]))
            return true;
    return false;
}

NetDatagramCost NetMeasureDatagram(ENetPeer const *peer, unsigned char const *data, size_t length)
{
    NetDatagramCost cost;
    if (length < sizeof(enet_uint16))
        return cost;
    enet_uint16 word = 0;
    memcpy(&word, data, sizeof(word));
    word = ENET_NET_TO_HOST_16(word);
    // This host has no decompressor: ENet drops a compressed datagram.
    if ((word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return cost;
    size_t at =
        (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
    static constexpr size_t kSizes[ENET_PROTOCOL_COMMAND_COUNT] = {
        0,
        sizeof(ENetProtocolAcknowledge),
        sizeof(ENetProtocolConnect),
        sizeof(ENetProtocolVerifyConnect),
        sizeof(ENetProtocolDisconnect),
        sizeof(ENetProtocolPing),
        sizeof(ENetProtocolSendReliable),
        sizeof(ENetProtocolSendUnreliable),
        sizeof(ENetProtocolSendFragment),
        sizeof(ENetProtocolSendUnsequenced),
        sizeof(ENetProtocolBandwidthLimit),
        sizeof(ENetProtocolThrottleConfigure),
        sizeof(ENetProtocolSendFragment),
    };
    size_t const packet = sizeof(ENetIncomingCommand) + sizeof(ENetPacket);
    while (at < length && length - at >= sizeof(ENetProtocolCommandHeader)) {
        unsigned const number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (number >= ENET_PROTOCOL_COMMAND_COUNT || kSizes[number] == 0 || length - at < kSizes[number])
            break;
        ENetProtocol command{};
        memcpy(&command, data + at, kSizes[number]);
        at += kSizes[number];
        ++cost.iCommands;
        if ((command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0) {
            ++cost.iAllocations;
            cost.iBytes += sizeof(ENetAcknowledgement);
        }
        size_t payload = 0;
        switch (number) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            payload = ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            payload = ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            payload = ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
            payload = ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
            size_t const total = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
            size_t const fragments = std::min<size_t>(ENET_NET_TO_HOST_32(command.sendFragment.fragmentCount),
                                                      ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT);
            ++cost.iSends;
            cost.iAllocations += 4;
            cost.iBytes += packet + total + (fragments + 31) / 32 * sizeof(enet_uint32);
            break;
        }
        default:
            break;
        }
        if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE || number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) {
            enet_uint16 const first = number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT
                                          ? ENET_NET_TO_HOST_16(command.sendFragment.startSequenceNumber)
                                          : ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
            cost.bFillsGap = cost.bFillsGap || NetIsAwaited(peer, command.header.channelID, first);
        }
        if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE ||
            number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE ||
            number == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
            ++cost.iSends;
            cost.iAllocations += 3;
            cost.iBytes += packet + payload;
        }
        if (length - at < payload)
            break;
        at += payload;
    }
    // What ENet queues in answer (a disconnection it acknowledges).
    cost.iAllocations += 2;
    cost.iBytes += 2 * sizeof(ENetOutgoingCommand);
    return cost;
}

// The packets ENet holds for a connection until those before them come:
// a packet it reads is placed among them.
size_t NetHeldOutOfOrder(ENetPeer const *peer)
{
    size_t held = 0;
    for (size_t channel = 0; peer->channels != nullptr && channel < peer->channelCount; ++channel) {
        ENetChannel *each = &peer->channels[channel];
        held += enet_list_size(&each->incomingReliableCommands) +
                enet_list_size(&each->incomingUnreliableCommands);
    }
    return held;
}

// ENet keeps a packet it queued and leaves a refused one to its maker.
void NetSendPacket(ENetPeer *peer, int channel, void const *data, size_t length, bool reliable)
{
    ENetPacket *packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet != nullptr && enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) < 0)
        enet_packet_destroy(packet);
}

// Keeps errno as it was while it lives: the servicing loop reads in it
// whether ENet's call failed on the socket.
struct NetKeepErrno
{
    int iErrno = errno;
    NetKeepErrno() = default;
    NetKeepErrno(NetKeepErrno const &) = delete;
    NetKeepErrno &operator=(NetKeepErrno const &) = delete;
    ~NetKeepErrno() { errno = iErrno; }
};

} // namespace

// ENet shows every datagram to this before it reads it. A datagram for no
// peer of the host can only be a connection request: the service decides on
// it before ENet gives it a slot. 1 drops the datagram, -1 drops it and ends
// the servicing call (the frame's reading ends).
int NetIntercept(ENetHost *host, ENetEvent *)
{
    // What ENet allocates from here on is the datagram's slot's, once it is
    // admitted.
    tNetSlot = kNoSlot;
    if (gNet == nullptr || gNet->pHost != host)
        return 0;
    NetKeepErrno const keep;
    ++gNet->oWork.iDatagrams;
    if (host->receivedDataLength < sizeof(enet_uint16))
        return gNet->TakeStrangerDatagram() ? 0 : -1;
    enet_uint16 word = 0;
    memcpy(&word, host->receivedData, sizeof(word));
    word = ENET_NET_TO_HOST_16(word);
    enet_uint16 const slot = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (slot != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return gNet->AdmitDatagram(slot, host->receivedAddress, host->receivedData, host->receivedDataLength);
    // Requests, and whatever else names no connection, are strangers'.
    if (!gNet->TakeStrangerDatagram())
        return -1;
    // A compressed datagram is dropped by this host, which has no
    // decompressor; any other command than a request opens nothing.
    if ((word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return 0;
    size_t const header =
        (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
    ENetProtocolConnect connect{};
    if (host->receivedDataLength < header + sizeof(connect))
        return 0;
    memcpy(&connect, host->receivedData + header, sizeof(connect));
    if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return 0;
    // ENet keeps a connection's ID as the request carried it, and compares
    // it so: the same request again has the same bytes.
    return gNet->AdmitConnectRequest(host->receivedAddress, connect.connectID) ? 0 : 1;
}

namespace {

float NetLastFrameSeconds()
{
    return CallEngine(&KVRX::AIEngineAPI::application_getLastFrameTime, {}).GetNumberValue();
}

int NetMillisecondsOf(float seconds)
{
    float const milliseconds = seconds * 1000.0f;
    // NaN fails every comparison.
    if (!(milliseconds > 0.0f))
        return 0;
    if (milliseconds >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(milliseconds);
}

// The frame time that fills the members' allowances, in microseconds
// (the nearest whole number), so that frames shorter than a millisecond (a
// game running uncapped) fill them too; none for a negative or NaN frame,
// at most a day.
uint64_t NetMicrosecondsOf(float seconds)
{
    double const microseconds = double(seconds) * 1e6;
    if (!(microseconds > 0.0))
        return 0;
    return static_cast<uint64_t>(std::llround(std::min(microseconds, 86400e6)));
}

} // namespace

int NetFrameMilliseconds() { return NetMillisecondsOf(NetLastFrameSeconds()); }

uint32_t NetBuildIdentityMessage(uint16_t id, uint32_t userID)
{
    ByteArrayStream stream(ByteArrayStream::GetPayloadBuffer(), ByteArrayStream::kPayloadBufferSize);
    stream.WriteUInt16(id);
    if (gKessnet != nullptr)
        stream.WriteBytes(static_cast<uint32_t>(gKessnet->GetUserIDSize()), gKessnet->GetUserIDData(userID));
    return stream.GetPosition();
}

uint32_t NetTimeMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

Net::Net()
{
    LogMessage("Net: create");
    tNetCounting = true;
    if (gNetBlocks == nullptr)
        gNetBlocks = new NetBlockTable();
    ENetCallbacks callbacks{};
    callbacks.malloc = NetAllocate;
    callbacks.free = NetFree;
    if (enet_initialize_with_callbacks(ENET_VERSION, &callbacks) != 0)
        LogWarning("enet_initialize() failed; ret=0x%x", -1);
    else
        bENetStarted = true;
    iPingRequest = RegisterMessageType("_PingRequest", "");
    iPingResponse = RegisterMessageType("_PingResponse", "");
    iConnectConfirmed = RegisterMessageType("_ConnectConfirmed", "");
    iServerFrameUpdate = RegisterMessageType("_ServerFrameUpdate", "");
    iClientFrameUpdate = RegisterMessageType("_ClientFrameUpdate", "");
}

Net::~Net()
{
    // ENet goes back to plain blocks (the counted ones are plain blocks
    // too), and the counts start again with the next service.
    ENetCallbacks callbacks{};
    callbacks.malloc = malloc;
    callbacks.free = free;
    enet_initialize_with_callbacks(ENET_VERSION, &callbacks);
    delete gNetBlocks;
    gNetBlocks = nullptr;
    std::fill(std::begin(gNetHeld), std::end(gNetHeld), Held{});
    tNetCounting = false;
    if (bENetStarted)
        enet_deinitialize();
}

Net::Held Net::GetHeld(size_t slot) { return slot < size_t(kMaxPeers) ? gNetHeld[slot] : Held{}; }

Net *Net::Create()
{
    // Ids start at 1 in every game, so that machines that have run a
    // different number of games still agree on them.
    MessageTypes::Reset();
    gNet = new Net();
    return gNet;
}

void Net::Destroy()
{
    if (gNet != nullptr) {
        gNet->Shutdown();
        LogMessage("Net: destroy");
        delete gNet;
        gNet = nullptr;
    }
    MessageTypes::Reset();
}

uint16_t Net::RegisterMessageType(char const *name, char const *model)
{
    return MessageTypes::Register(name, model);
}

uint16_t Net::GetMessageTypeID(char const *name) { return MessageTypes::GetID(name); }

bool Net::StartHost()
{
    LogMessage("Creating host at port %d", iPort);
    if (pHost != nullptr) {
        LogWarning("Net was not shutdown properly before using it again");
        Shutdown();
    }
    bIsServer = false;
    bIsClient = false;
    iServerID = 0;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(iPort);
    pHost = enet_host_create(&address, kMaxPeers, kChannelCount, 0, 0);
    if (pHost == nullptr && iPort != ENET_PORT_ANY) {
        // Another host of this machine holds the port (a second player on
        // it): the system picks a free one, which the room back end
        // tells the other members.
        address.port = ENET_PORT_ANY;
        pHost = enet_host_create(&address, kMaxPeers, kChannelCount, 0, 0);
        if (pHost != nullptr)
            LogWarning("Port %d is taken; host listening at port %d", iPort, GetHostPort());
    }
    if (pHost == nullptr) {
        LogMessage("enet_host_create() failed");
        return false;
    }
    pHost->maximumPacketSize = kMaxMessageSize;
    pHost->maximumWaitingData = kMaxWaitingData;
    pHost->intercept = NetIntercept;
    // The share of a frame's reading strangers have is more than the
    // socket holds: what the system granted it over the least a datagram
    // costs there, the one the system takes past its size, and the one that
    // ends the frame's reading.
    enet_socket_set_option(pHost->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferSize);
    int granted = 0;
    socklen_t length = sizeof(granted);
    if (getsockopt(pHost->socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
        granted = 0;
    iStrangerShare =
        int(std::clamp(int64_t(granted) / kLeastDatagramCharge + 2, int64_t(kMinStrangerDatagramsPerUpdate),
                       int64_t(kMaxStrangerDatagramsPerUpdate)));
    return true;
}

int Net::GetHostPort() const
{
    ENetAddress bound{};
    if (pHost == nullptr || enet_socket_get_address(pHost->socket, &bound) != 0)
        return 0;
    return bound.port;
}

void Net::Shutdown()
{
    LogMessage("Net shutdown");
    if (pHost != nullptr) {
        for (auto &entry : aPeers) {
            enet_peer_disconnect_now(entry.second.pPeer, 0);
            enet_peer_reset(entry.second.pPeer);
        }
        enet_host_destroy(pHost);
        pHost = nullptr;
    }
    for (size_t slot = 0; slot < size_t(kMaxPeers); ++slot)
        DropWaiting(slot);
    std::fill(std::begin(aAllowances), std::end(aAllowances), Allowance{});
    aPeers.clear();
    aConnections.clear();
    aPlayerOwners.clear();
    aPlayerWarnings.clear();
    bIsServer = false;
    bIsClient = false;
    iServerID = 0;
    iSenderID = 0;
    iLastPeerID = 0;
    bPingOutstanding = false;
}

void Net::SetIsServer()
{
    bIsServer = true;
    bIsClient = false;
    iServerID = 0;
    iPingCountdown = 0;
    iLastPing = 0;
    bPingOutstanding = false;
}

void Net::SetIsClient(uint32_t serverID)
{
    bIsServer = false;
    bIsClient = true;
    iServerID = serverID;
    iPingCountdown = 0;
    iLastPing = 0;
    bPingOutstanding = false;
}

void Net::SetIsNotServerNorClient()
{
    bIsServer = false;
    bIsClient = false;
    iServerID = 0;
    iPingCountdown = 0;
    iLastPing = 0;
    bPingOutstanding = false;
}

void Net::Update()
{
    if (pHost == nullptr)
        return;
    float const seconds = NetLastFrameSeconds();
    int const elapsed = NetMillisecondsOf(seconds);
    iClock += uint64_t(elapsed);
    if (bIsClient)
        Ping(elapsed);
    std::fill(std::begin(aSlotFrames), std::end(aSlotFrames), SlotFrame{});
    FillAllowances(NetMicrosecondsOf(seconds));
    oWork = Work{};
    oWork.iShares = std::clamp(elapsed / kShareFrame, 1, kMaxShares);
    bReadingEnded = false;
    ListPublished();
    Read(true);
    if (pHost == nullptr)
        return;
    HandOut();
    if (pHost == nullptr)
        return;
    // What the handlers sent goes now, with the acknowledgements of what
    // was read.
    enet_host_flush(pHost);
    DropOverBound();
    if (pHost == nullptr)
        return;
    CheckConnections();
}

void Net::Read(bool serviceOnce)
{
    ENetEvent event{};
    for (bool first = serviceOnce;; first = false) {
        // ENet hands out what it holds before it reads the socket: it is
        // taken first, so that each call reads.
        TakeWaiting();
        if (pHost == nullptr)
            return;
        // The host is serviced once a frame whatever came (it sends, and
        // ends connections that timed out), and again while datagrams wait.
        bool const waiting = SocketWaits();
        if (!waiting && !first)
            break;
        int const seen = oWork.iDatagrams;
        errno = 0;
        int const result = enet_host_service(pHost, &event, 0);
        int const error = errno;
        tNetSlot = kNoSlot;
        if (bReadingEnded)
            break;
        if (result < 0) {
            ServicingError(result);
            // Without a socket error, ENet read a datagram longer than its
            // buffer and dropped it: that one is lost, the others are read.
            if (error == 0) {
                ++oWork.iTooLong;
                if (!TakeStrangerDatagram())
                    break;
                continue;
            }
            if (++oWork.iErrors >= kMaxServicingErrors) {
                bReadingEnded = true;
                break;
            }
            continue;
        }
        bool const none = oWork.iDatagrams == seen;
        if (result > 0)
            Take(event);
        // A call that read nothing from a socket where a datagram waited
        // read an empty one (ENet takes it for an empty socket); one that
        // brought an event without reading (a connection timed out) counts
        // the same, so that the loop ends.
        if (none && (waiting || result > 0) && !TakeStrangerDatagram())
            break;
    }
    TakeWaiting();
}

bool Net::SocketWaits() const
{
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    return enet_socket_wait(pHost->socket, &condition, 0) == 0 && (condition & ENET_SOCKET_WAIT_RECEIVE) != 0;
}

bool Net::TakeStrangerDatagram()
{
    if (++oWork.iStrangers < iStrangerShare)
        return true;
    bReadingEnded = true;
    return false;
}

void Net::TakeWaiting()
{
    ENetEvent event{};
    while (pHost != nullptr && enet_host_check_events(pHost, &event) > 0)
        Take(event);
}

void Net::Take(ENetEvent const &event)
{
    size_t const slot = size_t(event.peer - pHost->peers);
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        ++oWork.iEvents;
        DropWaiting(slot);
        OnConnect(event.peer);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        // ENet drops the packets it had not handed out; so do the queues.
        ++oWork.iEvents;
        DropWaiting(slot);
        OnDisconnect(event.peer);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (slot >= size_t(kMaxPeers)) {
            enet_packet_destroy(event.packet);
            break;
        }
        try {
            aWaiting[slot].push_back(Waiting{event.packet, event.peer->connectID, event.peer->address});
        } catch (std::bad_alloc const &) {
            enet_packet_destroy(event.packet);
        }
        break;
    default:
        break;
    }
}

void Net::HandOut()
{
    int handed[kMaxPeers] = {};
    bool handedSinceRead = false;
    for (;;) {
        if (HandOutRound(handed)) {
            handedSinceRead = true;
            continue;
        }
        // What came while the packets were handed out is read now, as a
        // plain host reads once it has handed out what it had, so that it
        // waits for no later frame; it is read from the frame's shares and
        // allowances, as the first reading was.
        if (pHost == nullptr || !handedSinceRead || bReadingEnded || !SocketWaits())
            break;
        handedSinceRead = false;
        Read(false);
        if (pHost == nullptr)
            return;
    }
    if (pHost == nullptr)
        return;
    for (std::deque<Waiting> const &waiting : aWaiting)
        oWork.iHeldOver += int(waiting.size());
}

bool Net::HandOutRound(int (&handed)[kMaxPeers])
{
    bool more = false;
    for (size_t slot = 0; slot < size_t(kMaxPeers); ++slot) {
        std::deque<Waiting> &waiting = aWaiting[slot];
        if (waiting.empty())
            continue;
        Waiting const next = waiting.front();
        ENetPeer *peer = &pHost->peers[slot];
        bool const current = peer->state == ENET_PEER_STATE_CONNECTED && peer->connectID == next.iConnectID &&
                             NetSameAddress(peer->address, next.oAddress);
        // A packet of a connection that went costs nothing.
        if (current && !TakeHandOut(slot, peer, handed[slot]))
            continue;
        waiting.pop_front();
        more = true;
        if (current) {
            ++oWork.iEvents;
            OnReceive(peer, next.pPacket);
        }
        enet_packet_destroy(next.pPacket);
        // A handler may have closed the host.
        if (pHost == nullptr)
            return false;
    }
    return more;
}

bool Net::TakeHandOut(size_t slot, ENetPeer const *peer, int &handed)
{
    if (!IsConfirmed(peer)) {
        if (handed >= kMaxPacketsPerConnection * oWork.iShares)
            return false;
        ++handed;
        return true;
    }
    Allowance &allowance = AllowanceOf(slot, peer);
    if (allowance.iPackets < 1000u)
        return false;
    allowance.iPackets -= 1000u;
    ++oWork.iMemberEvents;
    return true;
}

Net::Allowance &Net::AllowanceOf(size_t slot, ENetPeer const *peer)
{
    Allowance &allowance = aAllowances[slot];
    if (!allowance.bSet || allowance.iConnectID != peer->connectID ||
        !NetSameAddress(allowance.oAddress, peer->address)) {
        allowance.bSet = true;
        allowance.iConnectID = peer->connectID;
        allowance.oAddress = peer->address;
        allowance.iDatagrams = DatagramAllowance();
        allowance.iPackets = kPacketAllowance;
    }
    return allowance;
}

void Net::FillAllowances(uint64_t microseconds)
{
    // Thousandths of a datagram per microsecond are datagrams per
    // millisecond.
    for (Allowance &allowance : aAllowances) {
        allowance.iDatagrams = std::min(DatagramAllowance(),
                                        allowance.iDatagrams + microseconds * kMemberDatagramsPerMillisecond);
        allowance.iPackets =
            std::min(kPacketAllowance, allowance.iPackets + microseconds * kMemberPacketsPerMillisecond);
    }
}

void Net::DropWaiting(size_t slot)
{
    if (slot >= size_t(kMaxPeers))
        return;
    for (Waiting const &waiting : aWaiting[slot])
        enet_packet_destroy(waiting.pPacket);
    aWaiting[slot].clear();
}

bool Net::IsConfirmed(ENetPeer const *peer) const
{
    auto const found = aPeers.find(NetPeerID(peer));
    return found != aPeers.end() && found->second.pPeer == peer;
}

void Net::CheckConnections()
{
    for (ENetPeer *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || NetIsDialling(peer))
            continue;
        if (IsConfirmed(peer)) {
            // Its address starts afresh with its next connection.
            aAdmissions.erase({peer->address.host, peer->address.port});
            continue;
        }
        if (gMatching == nullptr ||
            !gMatching->PlatformMayBeMemberAt(peer->address.host, peer->address.port)) {
            Refuse(peer, "no member of the room can be there");
            continue;
        }
        // What a connection sent by now was read above, before it is
        // dropped.
        Track(peer);
        if (iClock < AdmissionOf(peer->address, true)->iDeadline)
            continue;
        char reason[64];
        snprintf(reason, sizeof(reason), "it did not confirm within %d ms", kConfirmDeadline);
        ConnectionLine(peer->address, "Dropped", reason);
        // A member's host starts afresh with its next connection (this host's
        // own next attempt to it too); another address waits until it has
        // been quiet.
        if (IsPublished(peer->address))
            aAdmissions.erase({peer->address.host, peer->address.port});
        ForgetConnection(peer);
        enet_peer_disconnect_now(peer, 0);
    }
    // Addresses that held no slot and asked for none for as long as a
    // connection has to confirm start afresh.
    std::erase_if(aAdmissions, [this](auto const &entry) {
        return iClock - entry.second.iLastHeard >= uint64_t(kConfirmDeadline);
    });
    // The budgets of addresses without a line for a while are not needed.
    std::erase_if(aAddressLines, [this](auto const &entry) {
        return entry.second.iHeld == 0 && iClock + 1 - entry.second.iLineTime >= uint64_t(kLineInterval);
    });
}

bool Net::TakeLine(LineBudget &budget, unsigned &held)
{
    if (budget.iLineTime != 0 && iClock + 1 - budget.iLineTime < uint64_t(kLineInterval)) {
        ++budget.iHeld;
        return false;
    }
    held = budget.iHeld;
    budget.iHeld = 0;
    budget.iLineTime = iClock + 1;
    return true;
}

void Net::ConnectionLine(ENetAddress const &address, char const *verb, char const *reason)
{
    std::pair<uint32_t, uint16_t> const key(address.host, address.port);
    auto found = aAddressLines.find(key);
    if (found == aAddressLines.end() && aAddressLines.size() < kMaxAddressLines)
        found = aAddressLines.emplace(key, LineBudget{}).first;
    unsigned held = 0;
    if (!TakeLine(found != aAddressLines.end() ? found->second : oOtherAddressLines, held))
        return;
    // Written also while the lines of a packet are held back.
    LogCounter written(false);
    if (held == 0)
        LogWarning("%s the connection from %s: %s", verb, NetAddressText(address).aText, reason);
    else
        LogWarning("%s the connection from %s: %s (%u warnings about it held back)", verb,
                   NetAddressText(address).aText, reason, held);
}

int Net::AdmitDatagram(size_t slot, ENetAddress const &address, unsigned char const *data, size_t length)
{
    // ENet drops a datagram for no slot, for a slot without a connection, or
    // from another address than the slot's connection.
    if (slot >= pHost->peerCount || slot >= size_t(kMaxPeers))
        return TakeStrangerDatagram() ? 0 : -1;
    ENetPeer *peer = &pHost->peers[slot];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
        !NetSameAddress(peer->address, address))
        return TakeStrangerDatagram() ? 0 : -1;
    if (IsConfirmed(peer))
        return AdmitMemberDatagram(slot, peer, data, length);
    SlotFrame &frame = aSlotFrames[slot];
    if (frame.bClosed || ++frame.iDatagrams > kMaxDatagramsPerUpdate * oWork.iShares)
        return TakeStrangerDatagram() ? 1 : -1;
    NetDatagramCost const cost = NetMeasureDatagram(peer, data, length);
    // No ENet host packs more into one datagram.
    if (cost.iCommands > int(ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS))
        return 1;
    if (frame.iSends + cost.iSends > kMaxSendsPerUpdate * oWork.iShares) {
        frame.bClosed = true;
        return 1;
    }
    if (!FitsHeld(slot, cost.iAllocations, cost.iBytes, cost.bFillsGap)) {
        frame.bClosed = true;
        frame.bDrop = true;
        frame.iConnectID = peer->connectID;
        return 1;
    }
    frame.iSends += cost.iSends;
    oWork.iSends += cost.iSends;
    oWork.iCommands += cost.iCommands;
    tNetSlot = slot;
    return 0;
}

int Net::AdmitMemberDatagram(size_t slot, ENetPeer *peer, unsigned char const *data, size_t length)
{
    Allowance &allowance = AllowanceOf(slot, peer);
    if (allowance.iDatagrams < 1000u)
        return TakeStrangerDatagram() ? 1 : -1;
    NetDatagramCost const cost = NetMeasureDatagram(peer, data, length);
    // ENet places each packet among those it holds out of order by walking
    // past them: a datagram costs one datagram's allowance, and one more
    // for each kMemberWalkPerDatagram packets its commands may walk past.
    uint64_t const charge =
        1000u + uint64_t(cost.iCommands) * NetHeldOutOfOrder(peer) * 1000u / kMemberWalkPerDatagram;
    if (allowance.iDatagrams < charge) {
        allowance.iDatagrams = 0;
        return TakeStrangerDatagram() ? 1 : -1;
    }
    allowance.iDatagrams -= charge;
    ++oWork.iMemberDatagrams;
    if (cost.iCommands > int(ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS))
        return 1;
    if (!FitsHeld(slot, cost.iAllocations, cost.iBytes, cost.bFillsGap)) {
        // What the host holds for him goes as it is handed out (and as the
        // acknowledgements go), what ENet holds behind a reliable packet
        // still to come goes once it comes (it has the reserve), and ENet
        // sends what was reliable in this one again. Whatever else ENet
        // holds would never go: the connection is of no more use.
        if (aWaiting[slot].empty() && enet_list_empty(&peer->dispatchedCommands) &&
            enet_list_empty(&peer->acknowledgements) && !NetWaitsForReliable(peer)) {
            SlotFrame &frame = aSlotFrames[slot];
            frame.bDrop = true;
            frame.iConnectID = peer->connectID;
            return 1;
        }
        if (WarnOnce(peer, kWarnHeldBack))
            LogWarning("Held back datagrams of the connection from %s: the host would hold more than %zu "
                       "blocks or %zu bytes for it",
                       NetAddressText(peer).aText, kMaxHeldAllocations, kMaxHeldBytes);
        return 1;
    }
    oWork.iSends += cost.iSends;
    oWork.iCommands += cost.iCommands;
    tNetSlot = slot;
    return 0;
}

bool Net::FitsHeld(size_t slot, size_t allocations, size_t bytes, bool fillsGap)
{
    Held const held = gNetHeld[slot];
    size_t const reservedAllocations = fillsGap ? 0 : kGapAllocations;
    size_t const reservedBytes = fillsGap ? 0 : kGapBytes;
    return held.iAllocations + allocations + reservedAllocations <= kMaxHeldAllocations &&
           held.iBytes + bytes + reservedBytes <= kMaxHeldBytes;
}

void Net::DropOverBound()
{
    for (size_t slot = 0; slot < size_t(kMaxPeers) && pHost != nullptr && slot < pHost->peerCount; ++slot) {
        SlotFrame const &frame = aSlotFrames[slot];
        ENetPeer *peer = &pHost->peers[slot];
        if (!frame.bDrop || peer->connectID != frame.iConnectID ||
            peer->state == ENET_PEER_STATE_DISCONNECTED)
            continue;
        char reason[96];
        snprintf(reason, sizeof(reason),
                 "it would make the host hold more than %zu blocks or %zu bytes for it", kMaxHeldAllocations,
                 kMaxHeldBytes);
        ConnectionLine(peer->address, "Dropped", reason);
        uint32_t const peerID = NetPeerID(peer);
        NetSetPeerID(peer, 0);
        ForgetConnection(peer);
        // ENet frees what it held for it and reports no disconnection.
        enet_peer_disconnect_now(peer, 0);
        ForgetPeer(peerID);
    }
}

void Net::ServicingError(int result)
{
    unsigned held = 0;
    if (!TakeLine(oServicingLines, held))
        return;
    if (held == 0)
        LogWarning("Net servicing error; ret=0x%x", result);
    else
        LogWarning("Net servicing error; ret=0x%x (%u more held back)", result, held);
}

bool Net::AdmitConnectRequest(ENetAddress const &address, uint32_t connectID)
{
    if (gMatching == nullptr || !gMatching->PlatformMayBeMemberAt(address.host, address.port)) {
        ConnectionLine(address, "Refused", "no member of the room can be there");
        return false;
    }
    // A host opens one connection to another: at most one connection from
    // an address. Addresses no member has published (a member that has
    // just joined, before its address is known here, or anyone else on the
    // members' machine) hold one slot between them, and it gives way to a
    // published member's request when no other slot is free.
    bool const published = IsPublished(address);
    bool freeSlot = false;
    ENetPeer *unpublished = nullptr; // a slot an unpublished address holds
    for (ENetPeer *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) {
            freeSlot = true;
            continue;
        }
        if (!NetSameAddress(peer->address, address)) {
            if (HoldsUnpublishedSlot(peer))
                unpublished = peer;
            continue;
        }
        if (peer->connectID == connectID)
            return true; // the request again, which ENet answers as before
        bool const confirmed = IsConfirmed(peer);
        bool const unconfirmed =
            NetIsHalfOpen(peer) || (peer->state == ENET_PEER_STATE_CONNECTED && !confirmed);
        // A new request from where a member's confirmed connection comes
        // means that his host began again (one address holds one host): it
        // replaces the connection, which that host has forgotten. Only that
        // host sends from there, and the new connection confirms as the
        // member the room places there, or goes.
        if (!unconfirmed && !(confirmed && published)) {
            ConnectionLine(address, "Refused", "it has a connection here already");
            return false;
        }
        freeSlot = true; // replaced below
    }
    // A new request does not give the address more time while its time to
    // confirm runs. Once it has passed, an address no member has published
    // is let in again only after it has been quiet; a member's host, which
    // may have been held up by a long frame of its own, has a new time.
    Admission const *admission = AdmissionOf(address, false);
    if (admission != nullptr && iClock >= admission->iDeadline) {
        if (!published) {
            ConnectionLine(address, "Refused", "it did not confirm in time and has not been quiet since");
            return false;
        }
        aAdmissions.erase({address.host, address.port});
    }
    if (!published && unpublished != nullptr) {
        ConnectionLine(address, "Refused", "another address no member has published holds a slot");
        return false;
    }
    for (ENetPeer *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || !NetSameAddress(peer->address, address))
            continue;
        // Reset without a word: that host has forgotten it, and ENet is
        // amid reading a datagram. A confirmed one goes as a lost one does.
        ConnectionLine(address, "Dropped", "a new connection from there replaces it");
        uint32_t const peerID = IsConfirmed(peer) ? NetPeerID(peer) : 0;
        NetSetPeerID(peer, 0);
        ForgetConnection(peer);
        enet_peer_reset(peer);
        ForgetPeer(peerID);
    }
    if (published && !freeSlot && unpublished != nullptr)
        GiveWay(unpublished);
    return true;
}

bool Net::HoldsUnpublishedSlot(ENetPeer const *peer) const
{
    // The local host dials only where a member published its host.
    return peer->state != ENET_PEER_STATE_DISCONNECTED && !NetIsDialling(peer) && !IsConfirmed(peer) &&
           !IsPublished(peer->address);
}

void Net::GiveWay(ENetPeer *peer)
{
    // Reset without a word: ENet may be amid reading a datagram.
    ConnectionLine(peer->address, "Dropped", "a member's host needs its slot");
    ForgetConnection(peer);
    enet_peer_reset(peer);
}

void Net::MakeRoomToDial(ENetAddress const &address)
{
    if (pHost == nullptr)
        return;
    ListPublished();
    if (!IsPublished(address))
        return;
    ENetPeer *unpublished = nullptr;
    for (ENetPeer *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED)
            return;
        if (HoldsUnpublishedSlot(peer))
            unpublished = peer;
    }
    if (unpublished != nullptr)
        GiveWay(unpublished);
}

ENetPeer *Net::Dial(ENetAddress const &address)
{
    if (pHost == nullptr)
        return nullptr;
    MakeRoomToDial(address);
    ENetPeer *peer = enet_host_connect(pHost, &address, kChannelCount, 0);
    // A member's host amid a long frame answers late.
    if (peer != nullptr)
        enet_peer_timeout(peer, kPeerTimeoutLimit, kPeerTimeoutMinimum, kPeerTimeoutMaximum);
    return peer;
}

bool Net::IsPublished(ENetAddress const &address) const
{
    return std::binary_search(aPublished.begin(), aPublished.end(),
                              std::pair<uint32_t, uint16_t>(address.host, address.port));
}

void Net::ListPublished()
{
    aPublished.clear();
    if (gMatching == nullptr)
        return;
    gMatching->PlatformListPublished(aPublished);
    std::sort(aPublished.begin(), aPublished.end());
}

bool Net::HoldsSlot(std::pair<uint32_t, uint16_t> const &address) const
{
    for (ENetPeer const *peer = pHost->peers; peer < pHost->peers + pHost->peerCount; ++peer)
        if (peer->state != ENET_PEER_STATE_DISCONNECTED && peer->address.host == address.first &&
            peer->address.port == address.second)
            return true;
    return false;
}

Net::Admission *Net::AdmissionOf(ENetAddress const &address, bool make)
{
    std::pair<uint32_t, uint16_t> const key(address.host, address.port);
    bool const published = IsPublished(address);
    auto found = aAdmissions.find(key);
    if (found == aAdmissions.end()) {
        if (!make)
            return nullptr;
        if (aAdmissions.size() >= kMaxAdmissions) {
            // At most kMaxPeers addresses hold a slot: there is always one
            // that does not.
            auto quietest = aAdmissions.end();
            for (auto entry = aAdmissions.begin(); entry != aAdmissions.end(); ++entry)
                if (!HoldsSlot(entry->first) &&
                    (quietest == aAdmissions.end() || entry->second.iLastHeard < quietest->second.iLastHeard))
                    quietest = entry;
            if (quietest != aAdmissions.end())
                aAdmissions.erase(quietest);
        }
        found = aAdmissions.emplace(key, Admission{iClock + kConfirmDeadline, iClock, published}).first;
    } else if (published && !found->second.bPublished) {
        found->second.iDeadline = iClock + kConfirmDeadline;
        found->second.bPublished = true;
    }
    found->second.iLastHeard = iClock;
    return &found->second;
}

Net::Connection *Net::FindConnection(ENetPeer const *peer)
{
    auto const found = aConnections.find(peer);
    if (found == aConnections.end() || found->second.iConnectID != peer->connectID ||
        !NetSameAddress(found->second.oAddress, peer->address))
        return nullptr;
    return &found->second;
}

Net::Connection &Net::Track(ENetPeer const *peer)
{
    Connection *known = FindConnection(peer);
    if (known != nullptr)
        return *known;
    Connection &connection = aConnections[peer];
    connection = Connection{};
    connection.iConnectID = peer->connectID;
    connection.oAddress = peer->address;
    return connection;
}

void Net::Ping(int elapsed)
{
    iPingCountdown -= elapsed;
    if (iPingCountdown > 0)
        return;
    iPingCountdown = kPingPeriod;
    iPingSendTime = NetTimeMilliseconds();
    if (gMatching == nullptr)
        return;
    for (Matching::Member const &member : gMatching->GetMembers()) {
        // A server whose connection is not confirmed yet is pinged at the
        // next period.
        if (member.iUserID == iServerID && member.iPeerID != 0) {
            SendBare(member.iPeerID, 1, false, iPingRequest);
            bPingOutstanding = true;
            return;
        }
    }
}

void Net::OnPingResponse()
{
    // Only the server answers, once for each request.
    if (!bIsClient || !bPingOutstanding || iSenderID != iServerID) {
        LogWarning("Ignored _PingResponse from %s: no ping to it is waiting for an answer",
                   gKessnet != nullptr ? gKessnet->GetUserIDString(iSenderID) : "");
        return;
    }
    bPingOutstanding = false;
    iLastPing = static_cast<int>(NetTimeMilliseconds() - iPingSendTime);
    ++iPingResponses;
}

void Net::OnConnect(ENetPeer *peer)
{
    NetSetPeerID(peer, 0);
    if (gMatching == nullptr || !gMatching->PlatformMayBeMemberAt(peer->address.host, peer->address.port)) {
        Refuse(peer, "no member of the room can be there");
        return;
    }
    // Its time to confirm began with its handshake (a slot ENet reused
    // starts a new record).
    Track(peer);
    // Also the local host's own connections, which ENet reports here too.
    enet_peer_timeout(peer, kPeerTimeoutLimit, kPeerTimeoutMinimum, kPeerTimeoutMaximum);
    // Nothing it sent waits for an acknowledgement now: the handshake's
    // answer is not one, so ENet would keep timing the connection from
    // when this host first asked for it (a connection this host dialled
    // before two long frames would end at the second).
    peer->earliestTimeout = 0;
    uint32_t const length =
        NetBuildIdentityMessage(iConnectConfirmed, gKessnet != nullptr ? gKessnet->GetMyID() : 0);
    NetSendPacket(peer, 0, ByteArrayStream::GetPayloadBuffer(), length, true);
}

void Net::OnDisconnect(ENetPeer *peer)
{
    uint32_t const peerID = NetPeerID(peer);
    NetSetPeerID(peer, 0);
    ForgetConnection(peer);
    ForgetPeer(peerID);
}

void Net::ForgetPeer(uint32_t peerID)
{
    auto const found = aPeers.find(peerID);
    if (found == aPeers.end())
        return;
    // ENet hands the slot to the next connection: the record must not reach
    // it, and a member that reconnects gets a record of its own.
    uint32_t const userID = found->second.iUserID;
    aPeers.erase(found);
    // The players that member controlled are free for its next connection.
    std::erase_if(aPlayerOwners, [userID](auto const &owner) { return owner.second == userID; });
    if (gMatching != nullptr)
        gMatching->OnPeerConnectionLost(userID, peerID);
}

void Net::Refuse(ENetPeer *peer, char const *reason)
{
    ConnectionLine(peer->address, "Refused", reason);
    ForgetConnection(peer);
    NetSetPeerID(peer, 0);
    // Its slot goes back to the host at once; ENet reports no disconnection
    // for it.
    enet_peer_disconnect_now(peer, 0);
}

bool Net::WarnOnce(ENetPeer *peer, Warning warning)
{
    Connection &connection = Track(peer);
    if ((connection.iWarned & warning) != 0)
        return false;
    connection.iWarned |= warning;
    return true;
}

void Net::ForgetConnection(ENetPeer const *peer)
{
    aConnections.erase(peer);
    // Its packets that wait go with it.
    DropWaiting(size_t(peer - pHost->peers));
}

uint32_t Net::ConfirmIdentity(ENetPeer *peer, ByteArrayStream &stream)
{
    uint32_t const size = gKessnet != nullptr ? static_cast<uint32_t>(gKessnet->GetUserIDSize()) : 0;
    unsigned char const *claimed = stream.ReadBytes(size);
    // The member is the one the connection claims to be, and the room must
    // place that member's host where the connection comes from: a member
    // found by address alone could be one whose published address another
    // member copied.
    uint32_t const member =
        gKessnet != nullptr && claimed != nullptr ? gKessnet->FindUserIDFromData(claimed) : 0;
    if (member == 0 || member == gKessnet->GetMyID()) {
        Refuse(peer, "its identity is no member's of the room");
        return 0;
    }
    char reason[128];
    if (gMatching == nullptr ||
        !gMatching->PlatformIsMemberAt(member, peer->address.host, peer->address.port)) {
        snprintf(reason, sizeof(reason), "member %s is not there", gKessnet->GetUserIDString(member));
        Refuse(peer, reason);
        return 0;
    }
    for (auto const &entry : aPeers) {
        if (entry.second.iUserID != member)
            continue;
        // The member's host began again (it joined the room again, or
        // opened its host anew) and connects from where the room places it
        // now: its older connection is left over when the room no longer
        // places the member where that one comes from, or when it comes from
        // this very address. It goes as a lost one does.
        ENetAddress const older = entry.second.pPeer->address;
        if (NetSameAddress(older, peer->address) ||
            !gMatching->PlatformIsMemberAt(member, older.host, older.port)) {
            uint32_t const olderID = entry.first;
            ConnectionLine(older, "Dropped", "a newer connection of its member replaces it");
            DropPeer(olderID);
            gMatching->OnPeerConnectionLost(member, olderID);
            return pHost != nullptr ? member : 0;
        }
        snprintf(reason, sizeof(reason), "member %s is confirmed on another connection",
                 gKessnet->GetUserIDString(member));
        Refuse(peer, reason);
        return 0;
    }
    return member;
}

void Net::OnReceive(ENetPeer *peer, ENetPacket *packet)
{
    Connection *connection = FindConnection(peer);
    bool hold = false;
    if (connection != nullptr && connection->iLineTime != 0 &&
        iClock + 1 - connection->iLineTime < uint64_t(kLineInterval)) {
        hold = true;
    } else if (connection != nullptr && connection->iHeldLines > 0) {
        LogWarning("%u warnings about the connection from %s were held back", connection->iHeldLines,
                   NetAddressText(peer).aText);
        connection->iHeldLines = 0;
        connection->iLineTime = iClock + 1;
    }
    unsigned written = 0;
    unsigned held = 0;
    {
        LogCounter lines(hold);
        Receive(peer, packet);
        written = lines.GetWritten();
        held = lines.GetHeldBack();
    }
    // The connection, or the host, may have gone with the packet.
    connection = pHost != nullptr ? FindConnection(peer) : nullptr;
    if (connection == nullptr)
        return;
    if (written > 0)
        connection->iLineTime = iClock + 1;
    connection->iHeldLines += held;
}

void Net::Receive(ENetPeer *peer, ENetPacket *packet)
{
    uint32_t const peerID = NetPeerID(peer);
    auto const found = aPeers.find(peerID);
    iSenderID = found != aPeers.end() ? found->second.iUserID : 0;
    unsigned char const *bytes = packet->data;
    bool const confirming =
        packet->dataLength >= 2 && uint16_t(bytes[0] | (bytes[1] << 8)) == iConnectConfirmed;
    if (iSenderID == 0 && !confirming) {
        // An unconfirmed connection may only confirm: nothing else it sends
        // is read, and none of it reaches a handler.
        if (WarnOnce(peer, kWarnUnconfirmed))
            LogWarning("Received message from unknown peer: %u (%s); dropped until it confirms", peerID,
                       NetAddressText(peer).aText);
        return;
    }
    ByteArrayStream stream(packet->data, static_cast<uint32_t>(packet->dataLength));
    uint16_t const id = stream.ReadUInt16();
    if (MessageTypes::Find(id) == nullptr) {
        LogWarning("Received unknown message: %hu", id);
        return;
    }
    if (id == iConnectConfirmed) {
        if (iSenderID != 0) {
            // One confirmation per connection: a second one would give the
            // connection another peer ID and another identity.
            if (WarnOnce(peer, kWarnConfirmedAgain))
                LogWarning("Received _ConnectConfirmed again from peer %u (%s); ignored", peerID,
                           NetAddressText(peer).aText);
            return;
        }
        uint32_t const userID = ConfirmIdentity(peer, stream);
        if (userID == 0)
            return;
        ++iLastPeerID;
        aPeers[iLastPeerID] = PeerRecord{peer, userID};
        NetSetPeerID(peer, iLastPeerID);
        if (gMatching != nullptr)
            gMatching->OnPeerConnected(userID, iLastPeerID);
        return;
    }
    KVRX::AIVariable const user = GetCurrentUserVariable();
    if (id == iServerFrameUpdate || id == iClientFrameUpdate) {
        pCurrentPacket = packet;
        SendEventImmediateToAllModels(nullptr, 0, user,
                                      KVRX::AIVariable(id == iServerFrameUpdate
                                                           ? "onIncomingServerFrameUpdate"
                                                           : "onIncomingClientFrameUpdate"));
        pCurrentPacket = nullptr;
        return;
    }
    if (id == iPingRequest) {
        SendBare(peerID, 1, false, iPingResponse);
        return;
    }
    if (id == iPingResponse) {
        OnPingResponse();
        return;
    }
    if (gMatching != nullptr && gMatching->OnControlMessage(id, stream))
        return;
    KVRX::AIVariable model, handler;
    std::vector<KVRX::AIVariable> values;
    if (!DecodeScriptPacket(packet->data, static_cast<uint32_t>(packet->dataLength), model, handler, values))
        return;
    SendEventImmediateToModel(static_cast<int>(values.size()), values.data(), user, model, handler);
}

void Net::SendBare(uint32_t peerID, int channel, bool reliable, uint16_t id)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(id & 0xff), static_cast<unsigned char>(id >> 8)};
    Send(peerID, channel, reliable, bytes, sizeof(bytes));
}

void Net::Send(uint32_t peerID, int channel, bool reliable, void const *data, uint32_t length)
{
    if (pHost == nullptr)
        return;
    unsigned char const *bytes = static_cast<unsigned char const *>(data);
    if (length < 2)
        LogError("ByteArrayStream: reading beyond input data");
    uint16_t const id = length < 2 ? 0 : static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    if (id == 0) {
        LogError("Send: type is null");
        return;
    }
    auto const found = aPeers.find(peerID);
    if (found == aPeers.end()) {
        MessageTypes::Entry const *entry = MessageTypes::Find(id);
        if (entry != nullptr)
            LogError("Send: invalid peer (message type=%s)", entry->vHandler.GetStringValue());
        else
            LogError("Send: invalid peer (message type=%u)", unsigned(id));
        return;
    }
    NetSendPacket(found->second.pPeer, channel, data, length, reliable);
}

void Net::Broadcast(int channel, bool reliable, void const *data, uint32_t length)
{
    if (pHost == nullptr)
        return;
    unsigned char const *bytes = static_cast<unsigned char const *>(data);
    uint16_t const id = length < 2 ? 0 : static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    if (id == 0) {
        LogError("Broadcast: type is null");
        return;
    }
    // Only confirmed members hear what the room says.
    ENetPacket *packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr)
        return;
    for (auto const &entry : aPeers)
        if (entry.second.pPeer->state == ENET_PEER_STATE_CONNECTED)
            enet_peer_send(entry.second.pPeer, static_cast<enet_uint8>(channel), packet);
    // A packet no peer took is still the maker's.
    if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
}

uint32_t Net::GetPlayerOwner(uint32_t index) const
{
    auto const found = aPlayerOwners.find(index);
    return found != aPlayerOwners.end() ? found->second : 0;
}

void Net::SetPlayerOwner(uint32_t index, uint32_t userID) { aPlayerOwners[index] = userID; }

bool Net::WarnOnceAboutPlayer(uint32_t index, uint32_t userID)
{
    return aPlayerWarnings.insert({index, userID}).second;
}

void Net::DropPeer(uint32_t peerID)
{
    if (pHost == nullptr)
        return;
    auto const found = aPeers.find(peerID);
    if (found == aPeers.end())
        return;
    ForgetConnection(found->second.pPeer);
    NetSetPeerID(found->second.pPeer, 0);
    enet_peer_disconnect_now(found->second.pPeer, 0);
    enet_peer_reset(found->second.pPeer);
    std::erase_if(aPlayerOwners,
                  [user = found->second.iUserID](auto const &owner) { return owner.second == user; });
    aPeers.erase(found);
}
