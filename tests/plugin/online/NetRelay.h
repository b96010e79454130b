#pragma once

// A UDP relay between network hosts on 127.0.0.1 that plays the link
// between players: it loses, duplicates and delays datagrams and cuts an
// endpoint off for a while.
//
// Each datagram's fate is drawn from the seed and from what it carries: the
// script message "Hit" its first reliable command sends (or acknowledges)
// and how many times the relay saw that before. Two runs that send the same
// messages meet the same losses, copies and delays for the same messages,
// whatever else they send: the service and a plain ENet pair are compared
// over one link, not over two draws of it.
//
// Each endpoint has a socket of the relay's own, its relay port, which the
// endpoint gives the others as its address. A datagram that reaches the
// relay port of endpoint Z from the host of endpoint W goes on from W's
// relay port to Z's host: every host sees the others at their relay ports,
// both ways. An endpoint's child process tells the relay the port of its
// host through a pipe (again when it opens another host) before that host
// sends anything; the relay reads the pipes before the sockets, so it
// knows every sender by the time its datagrams come.

#include <arpa/inet.h>
#include <enet/protocol.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace NetTestSupport {

using RigClock = std::chrono::steady_clock;

// Milliseconds from `start` to now.
inline int MillisecondsSince(RigClock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(RigClock::now() - start).count());
}

// What the link does to each datagram, both ways alike.
struct RelayLink
{
    double fLoss = 0.0;      // share of datagrams dropped
    double fDuplicate = 0.0; // share of datagrams sent twice
    int iDelayMin = 0;       // milliseconds each copy waits, drawn evenly between the two
    int iDelayMax = 0;
    uint32_t iSeed = 1;
};

// The endpoint's link is down from `iStart` to `iEnd` (milliseconds of the
// relay's clock): everything to and from it is dropped.
struct RelayOutage
{
    int iEndpoint = 0;
    int iStart = 0;
    int iEnd = 0;
};

class NetRelay
{
public:
    // Opens the relay ports and the endpoints' pipes (in the parent, before
    // any child is made).
    explicit NetRelay(int endpoints)
    {
        for (int i = 0; i < endpoints; ++i) {
            Endpoint endpoint;
            endpoint.iSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(0);
            if (endpoint.iSocket < 0 ||
                bind(endpoint.iSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
                bOpen = false;
            socklen_t length = sizeof(address);
            if (endpoint.iSocket >= 0 &&
                getsockname(endpoint.iSocket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
                endpoint.iRelayPort = ntohs(address.sin_port);
            if (pipe2(endpoint.aPipe, O_CLOEXEC) != 0)
                bOpen = false;
            aEndpoints.push_back(endpoint);
        }
    }
    ~NetRelay() { CloseAll(); }
    NetRelay(NetRelay const &) = delete;
    NetRelay &operator=(NetRelay const &) = delete;

    bool IsOpen() const { return bOpen; }
    // The port the others reach the endpoint at.
    int RelayPort(int endpoint) const { return aEndpoints[size_t(endpoint)].iRelayPort; }

    // In an endpoint's child: tells the relay the port of the endpoint's
    // host.
    void TellPort(int endpoint, int port) const
    {
        int32_t const value = port;
        ssize_t const written = write(aEndpoints[size_t(endpoint)].aPipe[1], &value, sizeof(value));
        (void)written;
    }
    // In an endpoint's child: closes what belongs to the relay, keeping the
    // endpoint's own pipe to it.
    void KeepOnlyPipe(int endpoint)
    {
        for (size_t i = 0; i < aEndpoints.size(); ++i) {
            CloseFd(aEndpoints[i].iSocket);
            CloseFd(aEndpoints[i].aPipe[0]);
            if (int(i) != endpoint)
                CloseFd(aEndpoints[i].aPipe[1]);
        }
    }
    // In the parent once every child is made: the relay is the relay
    // child's alone, but for the pipes of the endpoints in `kept`, whose
    // children are started again later (ClosePipe once they are).
    void CloseAll(std::vector<int> const &kept = {})
    {
        for (size_t i = 0; i < aEndpoints.size(); ++i) {
            CloseFd(aEndpoints[i].iSocket);
            CloseFd(aEndpoints[i].aPipe[0]);
            if (std::find(kept.begin(), kept.end(), int(i)) == kept.end())
                CloseFd(aEndpoints[i].aPipe[1]);
        }
    }
    void ClosePipe(int endpoint) { CloseFd(aEndpoints[size_t(endpoint)].aPipe[1]); }

    // In the relay's child: relays from `start` until `end` (the clock of
    // the outages runs from `start`); gives what it did as one line.
    std::string Run(RelayLink const &link, std::vector<RelayOutage> const &outages,
                    RigClock::time_point start, RigClock::time_point end)
    {
        for (Endpoint &endpoint : aEndpoints) {
            CloseFd(endpoint.aPipe[1]);
            fcntl(endpoint.aPipe[0], F_SETFL, O_NONBLOCK);
            fcntl(endpoint.iSocket, F_SETFL, O_NONBLOCK);
        }
        iSeed = link.iSeed;
        // Bounded twice: by the clock, and by a count of steps no run of
        // a few minutes reaches at one step a millisecond or less.
        for (int step = 0; step < 10000000 && RigClock::now() < end; ++step) {
            ReadPipes();
            std::vector<pollfd> fds;
            for (Endpoint const &endpoint : aEndpoints)
                fds.push_back({endpoint.iSocket, POLLIN, 0});
            int wait = 5;
            if (!aQueue.empty())
                wait = std::clamp(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          aQueue.front().oDue - RigClock::now())
                                          .count()),
                                  0, wait);
            if (poll(fds.data(), fds.size(), wait) > 0) {
                ReadPipes();
                for (size_t i = 0; i < fds.size(); ++i)
                    if ((fds[i].revents & POLLIN) != 0)
                        Receive(int(i), link, outages, start);
            }
            SendDue(outages, start);
        }
        char line[160];
        snprintf(line, sizeof(line), "relayed=%d dropped=%d cut=%d strangers=%d", iRelayed, iDropped, iCut,
                 iStrangers);
        return line;
    }

private:
    struct Endpoint
    {
        int iSocket = -1;
        int iRelayPort = 0;
        int aPipe[2] = {-1, -1};
        int iHostPort = 0; // the port of the endpoint's host, 0 before it told it
    };
    struct Datagram
    {
        RigClock::time_point oDue;
        int iFrom = 0; // endpoints
        int iTo = 0;
        std::vector<unsigned char> aBytes;
    };

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        return address;
    }
    static void CloseFd(int &fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    void ReadPipes()
    {
        for (Endpoint &endpoint : aEndpoints) {
            int32_t port = 0;
            for (int i = 0; i < 64 && read(endpoint.aPipe[0], &port, sizeof(port)) == sizeof(port); ++i)
                endpoint.iHostPort = port;
        }
    }

    // What a datagram carries, for its draws: the "Hit" its first command
    // sends (and which of that command's sendings this is), or the one it
    // acknowledges, as the relay saw it go the other way; else the
    // datagram's place among the others of its direction.
    uint64_t KeyOf(int from, int to, unsigned char const *data, size_t length)
    {
        auto read16 = [&](size_t at) {
            return at + 2 <= length ? unsigned(data[at] << 8 | data[at + 1]) : 0u;
        };
        size_t at = (read16(0) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
        unsigned const command = at < length ? data[at] & ENET_PROTOCOL_COMMAND_MASK : 0u;
        unsigned const channel = at + 1 < length ? data[at + 1] : 0u;
        int hit = -1;
        char kind = 'O';
        if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE && read16(at + 4) == kHitLength &&
            at + 6 + kHitLength <= length && data[at + 8] == 2 && data[at + 9] == 1) {
            float number = 0.0f;
            memcpy(&number, data + at + 10, sizeof(number));
            hit = number >= 0.0f && number < 1e6f ? int(number) : -1;
            mHits[std::make_tuple(from, to, channel, read16(at + 2))] = hit;
            kind = 'H';
        } else if (command == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE) {
            auto const sent = mHits.find(std::make_tuple(to, from, channel, read16(at + 4)));
            if (sent != mHits.end() && sent->second >= 0) {
                hit = sent->second;
                kind = 'A';
            }
        }
        if (hit < 0)
            hit = iOthers++;
        uint64_t const what =
            uint64_t(uint8_t(kind)) << 56 | uint64_t(from) << 48 | uint64_t(to) << 40 | uint64_t(hit);
        return what ^ uint64_t(mSeen[what]++) << 32;
    }
    // A share from 0 to 1 for the key, one per `salt`.
    double Draw(uint64_t key, int salt) const
    {
        uint64_t x = key + (uint64_t(iSeed) << 8 | uint64_t(salt)) * 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        x ^= x >> 31;
        return double(x >> 11) / double(1ull << 53);
    }

    static bool Cut(std::vector<RelayOutage> const &outages, int endpoint, int now)
    {
        for (RelayOutage const &outage : outages)
            if (outage.iEndpoint == endpoint && now >= outage.iStart && now < outage.iEnd)
                return true;
        return false;
    }

    // Takes the datagrams waiting at endpoint `to`'s relay port.
    void Receive(int to, RelayLink const &link, std::vector<RelayOutage> const &outages,
                 RigClock::time_point start)
    {
        unsigned char buffer[65536];
        for (int i = 0; i < 256; ++i) {
            sockaddr_in source{};
            socklen_t length = sizeof(source);
            ssize_t const got = recvfrom(aEndpoints[size_t(to)].iSocket, buffer, sizeof(buffer), 0,
                                         reinterpret_cast<sockaddr *>(&source), &length);
            if (got < 0)
                return;
            int from = -1;
            for (size_t e = 0; e < aEndpoints.size(); ++e)
                if (aEndpoints[e].iHostPort != 0 && aEndpoints[e].iHostPort == ntohs(source.sin_port) &&
                    source.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
                    from = int(e);
            if (from < 0 || from == to) {
                ++iStrangers;
                continue;
            }
            int const now = MillisecondsSince(start);
            if (Cut(outages, from, now) || Cut(outages, to, now)) {
                ++iCut;
                continue;
            }
            uint64_t const key = KeyOf(from, to, buffer, size_t(got));
            if (Draw(key, 1) < link.fLoss) {
                ++iDropped;
                continue;
            }
            int const copies = Draw(key, 2) < link.fDuplicate ? 2 : 1;
            int const spread = std::max(0, link.iDelayMax - link.iDelayMin);
            for (int c = 0; c < copies; ++c) {
                int const delay = link.iDelayMin + std::min(spread, int(Draw(key, 3 + c) * (spread + 1)));
                Datagram datagram;
                datagram.oDue = RigClock::now() + std::chrono::milliseconds(delay);
                datagram.iFrom = from;
                datagram.iTo = to;
                datagram.aBytes.assign(buffer, buffer + got);
                auto const at = std::upper_bound(
                    aQueue.begin(), aQueue.end(), datagram.oDue,
                    [](RigClock::time_point due, Datagram const &d) { return due < d.oDue; });
                aQueue.insert(at, std::move(datagram));
            }
        }
    }

    // Sends the datagrams whose time has come, from the sender's relay port
    // to the receiver's host; one whose link went down meanwhile is lost.
    void SendDue(std::vector<RelayOutage> const &outages, RigClock::time_point start)
    {
        int const now = MillisecondsSince(start);
        while (!aQueue.empty() && aQueue.front().oDue <= RigClock::now()) {
            Datagram const &datagram = aQueue.front();
            if (Cut(outages, datagram.iFrom, now) || Cut(outages, datagram.iTo, now)) {
                ++iCut;
            } else {
                sockaddr_in const address = Loopback(aEndpoints[size_t(datagram.iTo)].iHostPort);
                sendto(aEndpoints[size_t(datagram.iFrom)].iSocket, datagram.aBytes.data(),
                       datagram.aBytes.size(), 0, reinterpret_cast<sockaddr const *>(&address),
                       sizeof(address));
                ++iRelayed;
            }
            aQueue.erase(aQueue.begin());
        }
    }

    std::vector<Endpoint> aEndpoints;
    bool bOpen = true;
    std::vector<Datagram> aQueue; // by due time
    uint32_t iSeed = 1;
    // The length of a "Hit" with two numbers.
    static constexpr unsigned kHitLength = 13;
    // (from, to, channel, reliable sequence number) -> the "Hit" it sent.
    std::map<std::tuple<int, int, unsigned, unsigned>, int> mHits;
    std::map<uint64_t, int> mSeen; // how often each key was drawn for
    int iOthers = 0;
    int iRelayed = 0;
    int iDropped = 0;
    int iCut = 0;
    int iStrangers = 0;
};

} // namespace NetTestSupport
