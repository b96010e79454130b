#pragma once

// The game networking service (gNet): one ENet host that listens on a UDP
// port with at most three connections and three channels (0 connection and
// room control, 1 pings and script messages, 2 frame updates). Each new
// connection confirms itself with the platform identity of its user
// ("_ConnectConfirmed") and then gets a peer ID (1, 2, ... since the host
// opened) and a user ID. Once a frame the service pings the server (as a
// client), receives the waiting packets (a bounded number a frame) and hands
// each to its consumer: the service itself, the room-matching service, the
// frame-update events or a script handler. Every packet starts with its
// 16-bit message-type id. Window thread only.
//
// What it refuses, so that neither a stranger nor a member can shut the
// others out: connection requests from where no member of the room can be
// (before they take a slot), a second connection from an address whose
// first is confirmed, a second slot for addresses no member has published
// (the one they share gives way to a member's request), connections that do
// not complete their handshake and confirm within kConfirmDeadline of the
// first slot their address held (a new request from that address does not
// start the time again; after it an address no member has published is
// refused until it has been quiet for as long, a member's has a new time
// with its next request), packets larger than kMaxMessageSize, pings
// answered by anyone but the server or with no ping asked.
//
// What it bounds, whatever any address sends: ENet gets its memory through
// the service, which counts what ENet makes while it reads a connection's
// datagrams (kMaxHeldAllocations, kMaxHeldBytes), and a datagram of more
// commands than an ENet host puts in one is not read. A confirmed member's
// connection is bounded in what it holds and in the work it costs per
// millisecond of frame time, never per frame: its datagrams are read from
// an allowance that frame time fills (kMemberDatagramsPerMillisecond, up to
// what the socket holds) and its packets handed out from another
// (kMemberPacketsPerMillisecond, up to kMemberPacketBurst), so that a burst,
// a long frame of either host or an outage is read and handed out in the
// frame after, while a member's flood runs at a bounded rate; a datagram
// that could take what the host holds for him past the bound waits for
// ENet to send it again, but for the reliable packet that those ENet holds
// out of order wait for, which has a reserve of the bound (kGapAllocations,
// kGapBytes). A connection that has not confirmed is read only
// up to kMaxDatagramsPerUpdate and kMaxSendsPerUpdate a frame, its packets
// handed out kMaxPacketsPerConnection a frame, and dropped when its next
// datagram could pass the bound. The datagrams no connection's share or
// allowance takes are read up to a share a frame that is more than the
// socket holds, which is as large as the system grants (up to
// kReceiveBufferSize), so that a member's datagram is read in the frame it
// came in or the next; a failed servicing call costs that call only, up to
// kMaxServicingErrors a frame. The packets ENet hands out wait in a queue per
// connection and are handed out in turn, so that a burst one connection
// releases holds no other up; once none can go, what came meanwhile is
// read, from the frame's same shares and allowances, so that it waits for
// no later frame. Every connection waits for acknowledgements
// as long as kPeerTimeoutMaximum, longer than the longest frame a member's
// game may take while it loads a level.

#include <enet/enet.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

class ByteArrayStream;

class Net
{
public:
    static constexpr int kDefaultPort = 1234;
    static constexpr int kMaxPeers = 3;
    static constexpr int kChannelCount = 3;
    static constexpr int kPingPeriod = 2000; // milliseconds between ping requests
    // Milliseconds of frame time a new connection has to confirm before it
    // is dropped. An honest host confirms in its first packet; this is as
    // long as ENet lets an established peer stay silent before it drops it
    // (ENET_PEER_TIMEOUT_MINIMUM), and well inside the time a room member
    // has to connect, so that hosts which connect and never confirm cannot
    // keep the members out by holding every slot. The time runs from the
    // first slot an address held: the connections that replace it from the
    // same address have what is left of it. Once it has passed, requests
    // from an address no member has published are refused until the
    // address has sent none, and held no slot, for as long again; a
    // member's host, which one long frame of its own may have held up, has
    // a new time with its next request.
    static constexpr int kConfirmDeadline = 5000;
    // The addresses whose time to confirm is remembered. Beyond it, the
    // address that has been quietest the longest (and holds no slot) is
    // forgotten: a stranger with many ports still has one slot between them
    // all, the one for ports no member has published.
    static constexpr size_t kMaxAdmissions = 64;
    // The largest message the service or a script builds: every message is
    // written in the plug-in's 4,096-byte packet buffer. A script message
    // (id, count and values) and the frame updates fill at most the buffer;
    // "_ConnectConfirmed" and the room's control messages are 10 bytes (id
    // and an 8-byte identity), pings 2. ENet refuses larger packets.
    static constexpr uint32_t kMaxMessageSize = 4096;
    // The packets of every unconfirmed connection together one frame hands
    // out; the rest wait for the next frame (connections and disconnections
    // are handled as they come, bounded by the datagrams a frame reads).
    // Such a connection sends its confirmation and little else.
    static constexpr int kMaxEventsPerUpdate = 256;
    // The datagrams of one unconfirmed connection that ENet reads in one
    // frame; it drops the rest unread (a reliable packet in them comes
    // again). ENet reads up to 256 datagrams at a time, each of which may
    // carry a hundred tiny packets: a flooding stranger would hold a frame
    // while ENet makes them.
    static constexpr int kMaxDatagramsPerUpdate = 16;
    // The packets (send commands and fragments) of one unconfirmed
    // connection ENet reads in one frame: the connections' together stay
    // below kMaxEventsPerUpdate, with room for connections that come and go.
    // A datagram that would pass this is dropped, with the rest of the
    // connection's that frame. An ENet host packs at most 32 commands into a
    // datagram: two full ones fit.
    static constexpr int kMaxSendsPerUpdate = (kMaxEventsPerUpdate - 16) / kMaxPeers;
    // The packets of one unconfirmed connection handed out in one frame, in
    // turn with the other connections': as many as a frame reads of it.
    static constexpr int kMaxPacketsPerConnection = kMaxSendsPerUpdate;
    static_assert(kMaxPeers * kMaxPacketsPerConnection <= kMaxEventsPerUpdate,
                  "the unconfirmed connections' packets a frame stay within the frame's");
    // A frame of this host's longer than kShareFrame milliseconds (a level
    // loading) gives each unconfirmed connection as many shares of
    // datagrams and packets to read, and of packets to hand out, as
    // kShareFrame fits in it, up to kMaxShares.
    static constexpr int kShareFrame = 100;
    static constexpr int kMaxShares = kConfirmDeadline / kShareFrame;
    // The datagrams of a confirmed member's connection ENet reads per
    // millisecond of this host's frame time, from an allowance that holds
    // at most what the socket holds (the strangers' share): what piled up
    // in the socket during a long frame or an outage is read in the frame
    // after. An ENet host sends about one datagram each time it is
    // serviced, acknowledgements included: a game that runs uncapped at a
    // few thousand frames a second sends less than this. A datagram past
    // the allowance is dropped unread (ENet sends a reliable one again) and
    // counts in the strangers' share, so that a member's flood ends the
    // frame's reading as a stranger's does.
    static constexpr int kMemberDatagramsPerMillisecond = 8;
    // ENet places each packet it reads among those it holds out of order
    // (behind a lost one) by walking past them: a member's datagram takes
    // one more datagram's allowance for each kMemberWalkPerDatagram packets
    // its commands may walk past, so that repeats of a packet held far
    // back cost him, not the frame. An honest member holds a few dozen out
    // of order, and pays next to nothing.
    static constexpr uint64_t kMemberWalkPerDatagram = 4096;
    // The packets of a confirmed member's connection handed out per
    // millisecond of frame time, from an allowance of at most
    // kMemberPacketBurst: a game uncapped at a few thousand frames a second
    // sends a frame update and a message or two a frame; a burst of a
    // couple of thousand script messages in one frame, or what a member
    // sent during a long frame of this host, goes in the frame it is read.
    // A member flooding tiny messages runs handlers at this rate; the rest
    // wait in his connection's queue, counted in what the host holds for
    // it, and the other connections' packets go in turn.
    static constexpr int kMemberPacketsPerMillisecond = 8;
    static constexpr int kMemberPacketBurst = 4096;
    // The bytes of datagrams the host's socket is asked to hold. The system
    // grants at most what it lets an unprivileged process have (on Linux,
    // net.core.rmem_max) and doubles it for its own bookkeeping. A flood
    // that comes ahead of a member's datagram between two frames costs him
    // that datagram once the socket is full (ENet sends it again only after
    // its retransmit time), so the socket takes as much as the machine
    // gives, up to this.
    static constexpr int kReceiveBufferSize = 4 << 20;
    // The least the system counts a datagram in the socket: its record of
    // the datagram and the smallest block for its bytes (about 830 bytes
    // for a small one on Linux 6).
    static constexpr int kLeastDatagramCharge = 576;
    // The datagrams one frame reads that no connection's share takes:
    // those from addresses that hold no slot, connection requests,
    // datagrams too long for ENet or empty, and a connection's past its
    // share. The one that would reach the frame's share ends the frame's
    // reading, so that a flood costs a frame a bounded time; the
    // connections' shares come on top, so that strangers cannot spend
    // them. The share is taken from what the system granted the socket
    // when the host opened: more datagrams than the socket holds (granted
    // bytes over kLeastDatagramCharge, and the one the system takes past
    // its size), so that whatever waited when a frame began is read in that
    // frame and a member's datagram in the frame it came in or the next; at
    // least kMinStrangerDatagramsPerUpdate, and at most
    // kMaxStrangerDatagramsPerUpdate, which covers twice kReceiveBufferSize.
    static constexpr int kMinStrangerDatagramsPerUpdate = 1024;
    static constexpr int kMaxStrangerDatagramsPerUpdate = 2 * kReceiveBufferSize / kLeastDatagramCharge + 2;
    static_assert(int64_t(kMaxStrangerDatagramsPerUpdate - 1) * kLeastDatagramCharge >
                      2 * int64_t(kReceiveBufferSize),
                  "a frame reads at least what the socket holds");
    // What ENet may hold for one connection, counted in the blocks it
    // allocated while it read that connection's datagrams (queued packets,
    // their bytes, fragment maps, acknowledgements waiting to go) and in
    // their bytes, until the packets are handed out. A small packet ENet
    // holds is three blocks and its acknowledgement one: a burst of 2,000
    // small script messages read in one frame is about 8,100 blocks and
    // 460,000 bytes, what a member sends during a frame of 20 seconds
    // about twice that (the reliable ones come several times, each
    // acknowledged). The bytes are what the socket is asked to hold, which
    // all may be read in one frame. Empty packets count nothing in ENet's
    // own bound (kMaxWaitingData), which is why the blocks are counted too.
    // A datagram that could take a confirmed member's connection past
    // either, less the gap reserve below, is dropped unread, and ENet sends
    // it again once the host has handed out what it holds. A connection is
    // dropped when it has not confirmed, or when nothing of what the host
    // holds for it can go: nothing waits to be handed out or acknowledged,
    // and ENet holds no packet that waits for a reliable one still to come.
    static constexpr size_t kMaxHeldAllocations = 32768;
    static constexpr size_t kMaxHeldBytes = size_t(kReceiveBufferSize);
    // The part of that bound only a datagram may take that carries the
    // reliable packet (or a fragment of it) that a channel's later packets
    // wait for in ENet: the packet lost on the way that ENet sends again.
    // Were it held back like the others, what ENet holds behind it could
    // never go, and an honest member whose lost packet came late (after a
    // long frame of either host, over a lossy link) would fill the bound
    // and be shut out for good. Other datagrams keep out of the reserve, so
    // that it is free when that packet comes; the packet, in as many
    // fragments as ENet makes of the largest message, and what comes with
    // it in the same datagrams take far less. The bound itself still holds
    // against anyone.
    static constexpr size_t kGapAllocations = kMaxHeldAllocations / 8;
    static constexpr size_t kGapBytes = kMaxHeldBytes / 8;
    // ENet's own bound on the bytes of the packets it holds for a
    // connection, which it applies to every packet, the awaited one too: the
    // bytes the host may hold for the connection, which the packets alone
    // never reach, so that ENet refuses nothing the service reads.
    static constexpr size_t kMaxWaitingData = kMaxHeldBytes;
    // How long ENet waits for a connection's acknowledgements before it
    // ends the connection (milliseconds; the doubling of its resend time is
    // bounded by kPeerTimeoutLimit, the time by kPeerTimeoutMinimum and
    // kPeerTimeoutMaximum). A member's game that loads a level may not be
    // serviced for as long as a member has to connect (20 seconds); the
    // frame after it reads and acknowledges what came, and the datagrams
    // the full socket lost come again within the time they had waited.
    // With the minimum as long as the maximum, a connection ends only when
    // nothing it sent reliably was acknowledged for 30 seconds: the frame
    // after the long one, and a long frame of the other host, fit in it.
    static constexpr enet_uint32 kPeerTimeoutLimit = ENET_PEER_TIMEOUT_LIMIT;
    static constexpr enet_uint32 kPeerTimeoutMinimum = 30000;
    static constexpr enet_uint32 kPeerTimeoutMaximum = 30000;
    // The failed servicing calls (a socket error) one frame goes past. A
    // datagram longer than ENet's buffer, which ENet drops with an error,
    // counts as a stranger's datagram instead: it costs itself only.
    static constexpr int kMaxServicingErrors = 16;
    // Milliseconds of frame time in which the lines about one connection (or
    // about refused connection requests) are written once; the rest are
    // counted and told with the next line.
    static constexpr int kLineInterval = 1000;

    // A confirmed connection: its ENet peer and the user it confirmed. The
    // record goes with the connection.
    struct PeerRecord
    {
        ENetPeer *pPeer = nullptr;
        uint32_t iUserID = 0;
    };

    // Makes a fresh message-type registry, then the instance (logging
    // "Net: create"), and stores it in gNet.
    static Net *Create();
    // When gNet is set: shuts it down, logs "Net: destroy", deletes it and
    // clears gNet; then frees the registry.
    static void Destroy();

    // Opens the host on the port (closing an open one first); false when
    // ENet could not make it.
    bool StartHost();
    // Closes the host and forgets every connection and the role.
    void Shutdown();
    // The frame step of kessnet.update: the ping, then the datagrams that
    // wait in the socket, then the events, each connection's packets in turn
    // (with what came meanwhile).
    void Update();

    // Adds a message type handled by `model` (handler "onRcv" + name); the
    // caller has checked that the name is new.
    static uint16_t RegisterMessageType(char const *name, char const *model);
    // The id of a registered name; 0 for any other.
    static uint16_t GetMessageTypeID(char const *name);

    // One packet to one confirmed connection.
    void Send(uint32_t peerID, int channel, bool reliable, void const *data, uint32_t length);
    // One packet to every connected peer.
    void Broadcast(int channel, bool reliable, void const *data, uint32_t length);

    bool IsHostOpen() const { return pHost != nullptr; }
    // The open host, for a matching back end that opens connections.
    ENetHost *GetHost() const { return pHost; }
    // The port the next StartHost listens on; kDefaultPort unless a test or a
    // back end that runs two hosts on one machine chose another.
    void SetPort(int port) { iPort = port; }
    int GetPort() const { return iPort; }
    // The port the open host listens on: the port above, or one the system
    // picked when another host held it; 0 while closed.
    int GetHostPort() const;
    // The strangers' datagrams one frame reads, taken from what the system
    // granted the host's socket when it opened.
    int GetStrangerShare() const { return iStrangerShare; }

    bool IsServer() const { return bIsServer; }
    bool IsClient() const { return bIsClient; }
    void SetIsServer();
    void SetIsClient(uint32_t serverID);
    void SetIsNotServerNorClient();
    uint32_t GetServerID() const { return iServerID; }
    uint32_t GetSenderID() const { return iSenderID; }
    int GetLastPing() const { return iLastPing; }
    // The ping responses received since the service was made: whether a
    // round trip was measured at all, which the last ping (0 on a fast link)
    // does not tell.
    uint32_t GetPingResponseCount() const { return iPingResponses; }
    ENetPacket *GetCurrentPacket() const { return pCurrentPacket; }

    // The member whose client controls the player at this index of the
    // game's players table, as the frame updates learnt it; 0 when none.
    // Forgotten when that member's connection goes and at shutdown.
    uint32_t GetPlayerOwner(uint32_t index) const;
    void SetPlayerOwner(uint32_t index, uint32_t userID);
    // True the first time records for the player at `index` from `userID`
    // are refused (each refusal is logged once).
    bool WarnOnceAboutPlayer(uint32_t index, uint32_t userID);

    std::map<uint32_t, PeerRecord> const &GetPeers() const { return aPeers; }

    // The blocks ENet allocated, and holds still, while it read datagrams
    // of the connection in a slot of the host, and their bytes.
    struct Held
    {
        size_t iAllocations = 0;
        size_t iBytes = 0;
    };
    static Held GetHeld(size_t slot);
    // The work of the last Update: datagrams read (any address), commands in
    // the datagrams admitted for connections, packets among them, events
    // handled, failed servicing calls; the datagrams counted in the
    // strangers' share, those too long for ENet among them; the packets
    // left waiting for a later frame; the datagrams admitted, and the
    // packets handed out, from confirmed members' allowances.
    struct Work
    {
        int iDatagrams = 0;
        int iCommands = 0;
        int iSends = 0;
        int iEvents = 0;
        int iErrors = 0;
        int iStrangers = 0;
        int iTooLong = 0;
        int iHeldOver = 0;
        int iShares = 1; // of each unconfirmed connection's datagrams, sends and packets handed out
        int iMemberDatagrams = 0;
        int iMemberEvents = 0;
    };
    Work const &GetLastWork() const { return oWork; }
    // Disconnects a record's peer at once and forgets the record (a member
    // that timed out).
    void DropPeer(uint32_t peerID);
    // Opens a connection from the local host to a member's host at
    // `address`, room made for it (MakeRoomToDial), that waits for
    // acknowledgements as long as every connection of the host; null when
    // ENet has no slot.
    ENetPeer *Dial(ENetAddress const &address);

private:
    // Before the local host dials the address a member published: when no
    // slot of the host is free, the one an address no member has published
    // holds unconfirmed gives way, as it does to that member's request.
    void MakeRoomToDial(ENetAddress const &address);
    Net();
    ~Net();

    void OnConnect(ENetPeer *peer);
    void OnDisconnect(ENetPeer *peer);
    // A received packet: handled, its lines held back when its connection
    // has had a line in the last kLineInterval.
    void OnReceive(ENetPeer *peer, ENetPacket *packet);
    // `elapsed`: this frame's milliseconds.
    void Ping(int elapsed);
    // The round trip of the last ping request, measured as its answer came.
    void OnPingResponse();
    // Handles what the host's events left: a connection that no member can
    // have is refused, one that has not confirmed by its deadline is
    // dropped, each with a warning. A connection's time to confirm runs from
    // the frame its handshake was first seen; the local host's own attempts
    // are ended by ENet.
    void CheckConnections();
    // The member a "_ConnectConfirmed" confirms: the one whose identity is
    // read from `stream`, when the room places that member's host at the
    // connection's address and no other connection confirmed it. Otherwise
    // 0, and the connection is refused.
    uint32_t ConfirmIdentity(ENetPeer *peer, ByteArrayStream &stream);
    // Logs the refusal with the peer's address and disconnects it at once.
    void Refuse(ENetPeer *peer, char const *reason);
    // Whether ENet may go on with a connection request from `address` (it
    // has seen no other datagram of it; `connectID` as the request carries
    // it): false for an address where no member can be, one whose
    // connection here is confirmed, and, when no member has published it,
    // one whose time to confirm has passed and that has not been quiet
    // since, or one while another such address holds a slot. An older
    // unconfirmed connection from the same address is dropped for it: that
    // host began again, within the time its address has left. A published
    // address whose time has passed starts a new one, and when no slot is
    // free, the one an unpublished address holds unconfirmed is dropped for
    // it.
    bool AdmitConnectRequest(ENetAddress const &address, uint32_t connectID);
    // Whether the slot's connection comes from an address no member has
    // published and has not confirmed (the local host's own attempts go to
    // published addresses).
    bool HoldsUnpublishedSlot(ENetPeer const *peer) const;
    // Drops that connection for a member's host that needs its slot.
    void GiveWay(ENetPeer *peer);
    // What ENet does with the datagram `data` that names the connection in
    // `slot`, from `address`, as the intercept answers: 0 reads it, 1 drops
    // it, -1 drops it and ends the frame's reading. Dropped beyond
    // kMaxDatagramsPerUpdate or kMaxSendsPerUpdate this frame, for more
    // commands than an ENet host sends in one, and when what ENet holds for
    // the connection could pass its bound with it (the connection is then
    // dropped after the frame's servicing). One that the connection's share
    // does not take (also one ENet drops: for no connection, or from
    // another address) is a stranger's.
    int AdmitDatagram(size_t slot, ENetAddress const &address, unsigned char const *data, size_t length);
    // The same for a confirmed member's connection: dropped past the
    // datagrams its allowance holds (counted as a stranger's), for more
    // commands than an ENet host sends in one, and when what ENet holds for
    // the connection could pass its bound with it (the connection is then
    // dropped after the frame's servicing if none of that can go).
    int AdmitMemberDatagram(size_t slot, ENetPeer *peer, unsigned char const *data, size_t length);
    // Whether what ENet holds for the slot's connection stays within its
    // bound with a datagram of that cost: within the bound less the gap
    // reserve, unless the datagram carries a packet that others wait for.
    static bool FitsHeld(size_t slot, size_t allocations, size_t bytes, bool fillsGap);
    // Counts a datagram in the strangers' share; false, and the frame's
    // reading ends, when it is spent with this one.
    bool TakeStrangerDatagram();
    // Reads the socket until it is empty, the strangers' share is spent or
    // kMaxServicingErrors calls failed (the frame's reading ends with
    // either), and takes each event ENet has; with `serviceOnce` the host
    // is serviced even when no datagram waits.
    void Read(bool serviceOnce);
    // Whether a datagram waits in the host's socket.
    bool SocketWaits() const;
    // An event of ENet: a connection or disconnection is handled at once
    // (the connection's waiting packets go), a packet waits in its
    // connection's queue.
    void Take(ENetEvent const &event);
    // Takes the events ENet holds, without reading the socket.
    void TakeWaiting();
    // Hands out the waiting packets, one of each connection in turn: a
    // confirmed member's as long as his allowance has packets, an
    // unconfirmed connection's kMaxPacketsPerConnection a frame. When none
    // can go, what came meanwhile is read, and handed out in turn.
    void HandOut();
    // One packet of each connection that may have one more (`handed`: of
    // each unconfirmed connection so far this frame); false when none went
    // or the host closed.
    bool HandOutRound(int (&handed)[kMaxPeers]);
    // Whether the slot's connection may have one more packet handed out
    // this frame; a member's allowance, or the count `handed` of an
    // unconfirmed connection this frame, is then charged.
    bool TakeHandOut(size_t slot, ENetPeer const *peer, int &handed);
    // Destroys the packets waiting for the slot's connection.
    void DropWaiting(size_t slot);
    // Drops the connections that could pass what ENet may hold for one,
    // each with a warning.
    void DropOverBound();
    // The service's part of a connection that went: its record, and its
    // member's, when it had confirmed.
    void ForgetPeer(uint32_t peerID);
    // Tells of a failed servicing call, once in kLineInterval (the rest
    // are counted and told with the next line).
    void ServicingError(int result);
    friend int NetIntercept(ENetHost *host, ENetEvent *event);
    // What a connection is warned about, once each.
    enum Warning
    {
        kWarnUnconfirmed = 1,
        kWarnConfirmedAgain = 2,
        kWarnHeldBack = 4, // a datagram waits for what the host holds for it to go
    };
    // What the service knows of a connection that holds a slot of the host.
    struct Connection
    {
        uint32_t iConnectID = 0; // with the address, tells the connection from a later one in its slot
        ENetAddress oAddress{};
        unsigned iWarned = 0;    // Warning bits already logged
        uint64_t iLineTime = 0;  // clock of its last line, plus one; 0 before any
        unsigned iHeldLines = 0; // lines held back since
    };
    // The time to confirm of an address that has held a slot and not yet
    // confirmed there, kept across the connections it opens.
    struct Admission
    {
        uint64_t iDeadline = 0;  // clock by which a connection from there must confirm
        uint64_t iLastHeard = 0; // clock of its last request or slot held
        bool bPublished = false; // a member had published the address when the time began
    };
    // The address's record, heard from now; with `make`, one with a full
    // time to confirm when there is none (null otherwise). An address a
    // member published since its time began has it start once more: a
    // member that joined may connect before its address reaches this
    // machine.
    Admission *AdmissionOf(ENetAddress const &address, bool make);
    // Whether a connection of the host comes from that address.
    bool HoldsSlot(std::pair<uint32_t, uint16_t> const &address) const;
    // Whether the room places some member's host at the address, as the
    // room's list read last by ListPublished gives it.
    bool IsPublished(ENetAddress const &address) const;
    // Reads the room's list of its members' addresses: once at the start of
    // a step, and before this host dials, never once a datagram: what
    // strangers send costs them no look at the room.
    void ListPublished();
    // Lines that are written once in kLineInterval.
    struct LineBudget
    {
        uint64_t iLineTime = 0; // clock of the last line, plus one; 0 before any
        unsigned iHeld = 0;     // lines held back since
    };
    // Whether a line may be written now, with the lines held back since the
    // last one; counts it as held otherwise.
    bool TakeLine(LineBudget &budget, unsigned &held);
    // Logs "<verb> the connection from <address>: <reason>", once in
    // kLineInterval for each address (the lines held back are told with the
    // next), also while a packet's lines are held back.
    void ConnectionLine(ENetAddress const &address, char const *verb, char const *reason);
    // Whether the slot's connection has confirmed.
    bool IsConfirmed(ENetPeer const *peer) const;
    // The record of the connection in this slot, made afresh when the slot
    // holds another connection than the one recorded (or none was).
    Connection &Track(ENetPeer const *peer);
    // The record when it is this slot's connection; null otherwise.
    Connection *FindConnection(ENetPeer const *peer);
    // True the first time a connection is warned about this since it
    // connected.
    bool WarnOnce(ENetPeer *peer, Warning warning);
    // Forgets the connection's record (its slot is reused).
    void ForgetConnection(ENetPeer const *peer);
    // Sends the bare 2-byte message `id`.
    void SendBare(uint32_t peerID, int channel, bool reliable, uint16_t id);
    // Hands one received packet to its consumer.
    void Receive(ENetPeer *peer, ENetPacket *packet);

    std::map<uint32_t, PeerRecord> aPeers;
    std::map<ENetPeer const *, Connection> aConnections;     // slot -> its connection
    std::map<uint32_t, uint32_t> aPlayerOwners;              // player index -> controlling member
    std::set<std::pair<uint32_t, uint32_t>> aPlayerWarnings; // (player index, member) warned about
    bool bIsServer = false;
    bool bIsClient = false;
    uint32_t iServerID = 0;
    uint32_t iSenderID = 0;
    ENetHost *pHost = nullptr;
    int iPort = kDefaultPort;
    uint32_t iLastPeerID = 0;
    ENetPacket *pCurrentPacket = nullptr;
    int iPingCountdown = 0;
    uint32_t iPingSendTime = 0;
    int iLastPing = 0;
    uint32_t iPingResponses = 0;
    bool bPingOutstanding = false; // a request went to the server and has no answer yet
    // What a slot's connection had read this frame.
    struct SlotFrame
    {
        int iDatagrams = 0;
        int iSends = 0;
        bool bClosed = false;    // the rest of its datagrams this frame are dropped
        bool bDrop = false;      // it could pass its bound: dropped after servicing
        uint32_t iConnectID = 0; // of the connection to drop
    };
    SlotFrame aSlotFrames[kMaxPeers] = {};
    // What a slot's confirmed connection may still have read and handed
    // out, in thousandths of a datagram and of a packet: filled with frame
    // time up to its bounds, full for a connection new to the slot.
    struct Allowance
    {
        uint32_t iConnectID = 0; // with the address, the connection it belongs to
        ENetAddress oAddress{};
        bool bSet = false;
        uint64_t iDatagrams = 0;
        uint64_t iPackets = 0;
    };
    Allowance aAllowances[kMaxPeers] = {};
    // The slot's allowance, made full when it belongs to another connection.
    Allowance &AllowanceOf(size_t slot, ENetPeer const *peer);
    // Fills every allowance with `microseconds` of frame time.
    void FillAllowances(uint64_t microseconds);
    // The most an allowance holds, in thousandths.
    uint64_t DatagramAllowance() const { return uint64_t(iStrangerShare) * 1000u; }
    static constexpr uint64_t kPacketAllowance = uint64_t(kMemberPacketBurst) * 1000u;
    // A packet ENet handed out for the connection in a slot, waiting for its
    // turn; it goes unhandled when the slot holds another connection by
    // then.
    struct Waiting
    {
        ENetPacket *pPacket = nullptr;
        uint32_t iConnectID = 0;
        ENetAddress oAddress{};
    };
    std::deque<Waiting> aWaiting[kMaxPeers];
    bool bReadingEnded = false; // the strangers' share, or the servicing errors, are spent this frame
    int iStrangerShare = kMinStrangerDatagramsPerUpdate;
    Work oWork;
    LineBudget oServicingLines;
    uint64_t iClock = 0; // milliseconds of frame time since the service was made
    // Line budgets of the addresses that had a line about their connections
    // in the last kLineInterval; beyond kMaxAddressLines of them, one shared
    // budget.
    static constexpr size_t kMaxAddressLines = 64;
    std::map<std::pair<uint32_t, uint16_t>, LineBudget> aAddressLines;
    LineBudget oOtherAddressLines;
    // The time to confirm of each address (host, port) that has held a slot
    // and has neither confirmed nor gone quiet since; at most
    // kMaxAdmissions of them.
    std::map<std::pair<uint32_t, uint16_t>, Admission> aAdmissions;
    // The addresses the room places members' hosts at, sorted.
    std::vector<std::pair<uint32_t, uint16_t>> aPublished;
    bool bENetStarted = false;

    uint16_t iPingRequest = 0;
    uint16_t iPingResponse = 0;
    uint16_t iConnectConfirmed = 0;
    uint16_t iServerFrameUpdate = 0;
    uint16_t iClientFrameUpdate = 0;
};

extern Net *gNet;

// The engine's last frame time in whole milliseconds (truncated toward
// zero), as every countdown of the online services takes it once a frame: a
// negative or NaN frame time gives 0, so that no connection or member gets
// more time, and a frame too long for an int gives INT_MAX.
int NetFrameMilliseconds();
// Builds the message `id` followed by the user's platform identity in the
// shared packet buffer and gives its length (the id alone when both do not
// fit).
uint32_t NetBuildIdentityMessage(uint16_t id, uint32_t userID);

// The milliseconds of a monotonic clock, wrapped to 32 bits: the time base
// of ping round trips.
uint32_t NetTimeMilliseconds();
