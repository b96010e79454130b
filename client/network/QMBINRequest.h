#pragma once

#include "client/network/QMBINFrame.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "kernel/CommandBuffer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::CommandBuffer;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::Thread;
using Tovarin::EngineCore::Timer;

class ClientNetLink;
class QMBINConnectionManager;
class SocketEndpoint;

// One QMBIN TCP connection: to a server (own end), a server's loop-back
// own end, or a client accepted by a server. The network thread reads and
// splits frames into one of two halves and sends the out buffers; the
// window thread drains the other half and handles control frames, AI
// messages and voice frames.
class QMBINRequest
{
public:
    static constexpr uint8_t kRoleControl = 1;
    static constexpr uint8_t kRoleMessages = 2;
    static constexpr uint8_t kRoleStream = 4;
    static constexpr uint16_t kNoPort = 65535;
    static constexpr uint32_t kReceiveReserve = 1048576;
    static constexpr uint32_t kAllLocalUsers = 0xFFFFFFFF;
    static constexpr uint32_t kTransportTCP = 1;

    QMBINRequest(QMBINConnectionManager *manager, ClientNetLink *link, uint32_t transport, uint8_t roles);
    ~QMBINRequest();
    QMBINRequest(QMBINRequest const &) = delete;
    QMBINRequest &operator=(QMBINRequest const &) = delete;

    void SetHost(String const &host, uint16_t port);
    String const &GetHost() const { return sHost; }
    uint16_t GetPort() const { return iPort; }
    // Takes over a socket accepted by the listener (an accepted end).
    void AdoptSocket(int socket);
    bool CreateListener(uint16_t port);
    bool Accept(int &socket);

    bool BuildMessage(uint32_t code, uint32_t user, uint32_t extra, Buffer &out, bool asServer);
    void Send(bool asServer, uint32_t extra, uint32_t code, uint32_t user);
    void SendFrame(uint32_t length, unsigned char const *frame);
    void RelayFrame(uint32_t length, unsigned char const *frame);
    void SendStream(uint32_t length, unsigned char const *frame);

    // Readers of the message manager's records and frame builders for the
    // game session's senders. The record is the one at the read position.
    // A type-17 record gives its target user, a type-34 record its scene;
    // false for any other type or a record that does not fit.
    static bool PeekUserTarget(CommandBuffer const &records, uint32_t &user, uint32_t &scene);
    // Model name followed by the handler name of a type-17 record, and its
    // argument count; the position after the handler name, 0 when the
    // record is not a whole handler message. The read position stays.
    static uint32_t ReadUserMessageName(CommandBuffer const &records, String &name, uint8_t &count);
    // One 'M' frame (type 17, word B the target user) or 'B' frame (type
    // 34, word B the scene) from `user`. The read position moves past the
    // record, except after a type-34 record.
    static bool BuildAIMessageFrame(Buffer &out, QMBINConnectionManager *manager, CommandBuffer &records,
                                    uint32_t user, uint32_t target);
    // One 'N' frame of voice samples; format holds the channel count in its
    // high 16 bits and the sample rate in its low 16 bits.
    static bool BuildStreamFrame(Buffer const &samples, Buffer &out, QMBINConnectionManager *manager,
                                 uint32_t user, uint32_t format);

    // Network thread.
    bool Connect();
    bool Receive();
    bool Flush();
    bool IsKeepAliveExpired(float timeout);

    // Window thread.
    bool TakeControl();
    bool TakeMessages();
    bool TakeStreams();
    void ProcessControl();
    void ProcessStreams();
    CommandBuffer &GetMessageQueue() { return oMessageQueue; }

    void Close();
    bool IsRemoteHost() const { return iPort != kNoPort && !(sHost == "LocalHost"); }
    bool IsFinished() const { return bClosed.load() || bUnreachable.load(); }
    bool IsConnected() const;
    int GetSocket() const;
    bool HasError() const;

    bool IsOwnEnd() const { return bOwnEnd; }
    void SetOwnEnd(bool ownEnd) { bOwnEnd = ownEnd; }
    uint8_t GetRoles() const { return iRoles; }
    void SetRoles(uint8_t roles) { iRoles = roles; }
    uint8_t GetClientLevel() const { return iClientLevel; }
    uint8_t GetServerLevel() const { return iServerLevel; }
    void SetLevels(uint8_t clientLevel, uint8_t serverLevel);
    bool IsAwaitingPong() const { return bAwaitingPong.load(); }
    void SetAwaitingPong(bool awaiting) { bAwaitingPong = awaiting; }
    uint32_t GetMissCount() const { return iMissCount; }
    void SetMissCount(uint32_t count) { iMissCount = count; }
    void SetClosed() { bClosed = true; }
    // The socket failed for good: an accepted connection is finished, an
    // own end waits for the keep-alive to connect it again.
    void SetSocketFailed()
    {
        bError = true;
        if (!bOwnEnd)
            bClosed = true;
    }
    uint32_t GetMalformedCount() const { return iMalformedCount.load(); }
    bool HasPendingOutput();
    bool IsRetryExpired(float timeout);
    void RestartTimers();
    // A loop-back end of a server: its frames never leave the process.
    bool IsLoopBack() const;

private:
    struct Half
    {
        CommandBuffer oMessages;
        CommandBuffer oControl;
        Buffer oStreams;
        Thread::Mutex oLock;
    };
    class Splitter;

    uint32_t SplitFrames(Buffer const &source, CommandBuffer &messages, CommandBuffer &control,
                         Buffer &streams);
    void HandleFrame(QMBINFrameHeader const &header, unsigned char const *frame, CommandBuffer &messages,
                     CommandBuffer &control, Buffer &streams);
    void DeliverBroadcast(QMBINFrameHeader const &header, unsigned char const *frame, CommandBuffer &messages,
                          bool sceneOnly);
    void CountMalformed(char const *reason);
    bool AcceptGameKey(CommandBuffer &frame, uint32_t user, char const *missingReason);
    bool TakeHalf(int kind);
    char SelectKind(bool asServer, uint32_t code) const;
    bool AppendControlPayload(uint32_t code, uint32_t user, uint32_t extra, Buffer &out, bool asServer);
    void HandleControl(char kind, uint32_t user, uint32_t code, CommandBuffer &queue, uint32_t end);
    void HandleServerJoin(uint32_t user, CommandBuffer &queue, uint32_t end);
    void HandleSessionList(bool atServer, char kind, uint32_t user, CommandBuffer &queue, uint32_t end);
    void HandleRegister(bool atServer, char kind, uint32_t user, uint32_t code, CommandBuffer &queue,
                        uint32_t end);
    bool OwnsUser(uint32_t user) const;
    void SendTo(bool asServer, uint32_t code, uint32_t user, uint32_t extra);
    bool SendBuffer(Buffer &buffer);

    std::atomic<bool> bAwaitingPong{false};
    bool bOwnEnd = true;
    // Written on the window thread, read by the network thread's builders.
    std::atomic<uint8_t> iRoles{0};
    std::atomic<uint8_t> iClientLevel{0};
    std::atomic<uint8_t> iServerLevel{0};
    Buffer oReceiveBuffer;
    // Both threads restart the keep-alive timers.
    std::mutex oTimerLock;
    Timer oActivityTimer;
    Timer oRetryTimer;
    std::atomic<uint32_t> iMissCount{0};
    CommandBuffer oControlQueue;
    CommandBuffer oMessageQueue;
    Buffer oStreamQueue;
    Buffer oScratch;
    Half aHalves[2];
    std::atomic<int> iFillHalf{1};
    Buffer oControlOut;
    Buffer oStreamOut;
    Thread::Mutex oOutLock;
    ClientNetLink *pLink = nullptr;
    QMBINConnectionManager *pManager = nullptr;
    String sHost;
    uint16_t iPort = kNoPort;
    uint32_t iTransport = kTransportTCP;
    SocketEndpoint *pEndpoint = nullptr;
    int iAcceptedSocket = -1;
    std::atomic<bool> bError{false};
    std::atomic<bool> bClosed{false};
    std::atomic<bool> bUnreachable{false};
    std::atomic<uint32_t> iMalformedCount{0};
};

} // namespace Tovarin::ClientCore
