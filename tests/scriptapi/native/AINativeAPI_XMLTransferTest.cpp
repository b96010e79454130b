// XML documents travel through the player's own download cache and its HTTP
// connection manager to and from a server on 127.0.0.1, called through the
// test plug-in as plug-in code calls them.
#include "tests/scriptapi/native/NativeResultFixture.h"

#include "client/ClientFileCache.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "files/FileManager.h"
#include "files/XMLObject.h"
#include "foundation/Crc32.h"
#include "kernel/Kernel.h"

#include "client/network/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace AINativeAPI_XMLTransferTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using NetTest::Connection;
using NetTest::LoopbackServer;
using Tovarin::ClientCore::ClientFileCache;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::HTTPConnectionManager;
using Record = KVRX::AIVariable;

namespace XmlTransferId {
constexpr unsigned int getRootElement = 0xCC3FFF50u;
constexpr unsigned int getElementName = 0x7DF9C81Du;
constexpr unsigned int setElementName = 0x02E77B6Au;
constexpr unsigned int toString = 0xC04634D9u;
constexpr unsigned int createFromString = 0xDD46F9E5u;
constexpr unsigned int createFromResource = 0x01532FFFu;
constexpr unsigned int send = 0x14EB8309u;
constexpr unsigned int receive = 0x32060199u;
constexpr unsigned int getSendStatus = 0xDD3484F3u;
constexpr unsigned int getReceiveStatus = 0xD748C5B1u;
} // namespace XmlTransferId

constexpr auto kTransferPatience = std::chrono::seconds(30);

// What a form-encoded value stands for: "+" is a space, "%XX" a byte.
std::string FormDecoded(std::string const &encoded)
{
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '+') {
            decoded += ' ';
        } else if (encoded[i] == '%' && i + 2 < encoded.size()) {
            decoded += char(std::strtoul(encoded.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    return decoded;
}

// A server that answers GET /doc with a document, GET /bad with a body that
// is no XML, and POST /up with "ok", recording every request.
class XMLServer
{
public:
    static constexpr char const kServedDocument[] = "<score user=\"ann\"><points>120</points></score>";
    // The served document as the engine prints it.
    static constexpr char const kPrinted[] = "<score user=\"ann\" >\r\n\t<points>120</points>\r\n</score>";

    XMLServer()
        : oServer(
              [this](Connection &connection, int) {
                  if (!connection.ReadRequest())
                      return;
                  std::string const &request = connection.GetRequest();
                  oServer.RecordRequest(request);
                  std::string body = "ok";
                  if (request.rfind("GET /doc ", 0) == 0)
                      body = kServedDocument;
                  else if (request.rfind("GET /bad ", 0) == 0)
                      body = "this is <not xml";
                  connection.Write("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\n\r\n" + body);
              },
              16)
    {
    }

    std::string URL(char const *path) const
    {
        return "http://127.0.0.1:" + std::to_string(oServer.GetPort()) + path;
    }
    std::vector<std::string> Requests() { return oServer.GetRequests(); }

private:
    LoopbackServer oServer;
};

class NativeXMLTransferTest : public NativeResultFixture
{
protected:
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        // Cache file names of addresses are checksums (the player's start-up
        // makes the table).
        Crc32::Init();
        oLink.SetTimeoutSeconds(2.0f);
        oLink.SetHTTPManager(&oManager);
        oManager.SetMaxConnections(2);
        pCache = std::make_unique<ClientFileCache>();
        pCache->InstallCallbacks(pKernel, &oLink);
        pCache->SetCacheDirectory(String(sWorkPath.c_str()) + "Cache");
        pCache->SetCacheName(String());
    }

    void TearDown() override
    {
        oManager.StopAndClear(false);
        pCache.reset();
        NativeResultFixture::TearDown();
    }

    // Runs the player's frames (file manager, HTTP pump) until `done`.
    bool RunFramesUntil(std::function<bool()> const &done)
    {
        auto const deadline = std::chrono::steady_clock::now() + kTransferPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pKernel->GetFileManager()->Update();
            oManager.RunOneFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    Record One(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1) << std::hex << id;
        return aResults[0];
    }
    std::string RootText(Record const &xml)
    {
        return Text(XmlTransferId::toString, {One(XmlTransferId::getRootElement, {xml})});
    }

    // Asks the receive status once a frame until it leaves the pending
    // range (0 to just below 1); the last answer.
    float PollReceive(Record const &xml)
    {
        float status = 0.0f;
        RunFramesUntil([&] {
            status = Number(XmlTransferId::getReceiveStatus, {xml});
            return status >= 1.0f || status < 0.0f;
        });
        return status;
    }

    ClientNetLink oLink;
    HTTPConnectionManager oManager{&oLink};
    std::unique_ptr<ClientFileCache> pCache;
};

TEST_F(NativeXMLTransferTest, AReceivedDocumentIsParsedOnceFromTheServedBody)
{
    XMLServer server;
    XMLObject object;
    Record const h = H(&object, AIStack::eHandleXMLObject);
    ASSERT_TRUE(Flag(XmlTransferId::receive, {h, server.URL("/doc").c_str()}));
    ASSERT_EQ(PollReceive(h), 1.0f);
    EXPECT_EQ(RootText(h), XMLServer::kPrinted);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /doc HTTP/", 0), 0u);

    // Asking again answers 1 without reading the download again: an edit
    // made since stays, and the server sees no second request.
    Call(XmlTransferId::setElementName, {One(XmlTransferId::getRootElement, {h}), "edited"});
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(Number(XmlTransferId::getReceiveStatus, {h}), 1.0f);
        pKernel->GetFileManager()->Update();
        oManager.RunOneFrame();
    }
    Record const root = One(XmlTransferId::getRootElement, {h});
    Record const name = One(XmlTransferId::getElementName, {root});
    EXPECT_STREQ(name.GetStringValue(), "edited");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(NativeXMLTransferTest, ABodyThatIsNoXMLGivesMinusThreeAndOneWarning)
{
    XMLServer server;
    XMLObject object;
    Record const h = H(&object, AIStack::eHandleXMLObject);
    Lines().clear();
    ASSERT_TRUE(Flag(XmlTransferId::receive, {h, server.URL("/bad").c_str()}));
    ASSERT_EQ(PollReceive(h), -3.0f);
    EXPECT_EQ(Number(XmlTransferId::getReceiveStatus, {h}), -3.0f);
    EXPECT_EQ(CountLines('W', "Parse XML failed : "), 1);
    EXPECT_TRUE(One(XmlTransferId::getRootElement, {h}).IsNil());

    // The object takes a good document afterwards.
    ASSERT_TRUE(Flag(XmlTransferId::receive, {h, server.URL("/doc").c_str()}));
    ASSERT_EQ(PollReceive(h), 1.0f);
    EXPECT_EQ(RootText(h), XMLServer::kPrinted);
}

TEST_F(NativeXMLTransferTest, SendingUploadsExactlyTheTrimmedText)
{
    XMLServer server;
    XMLObject object;
    Record const h = H(&object, AIStack::eHandleXMLObject);
    ASSERT_TRUE(Flag(XmlTransferId::createFromString, {h, "\n  <run lap=\"3\">\n<t>61.5 s</t></run>\n  "}));
    ASSERT_TRUE(Flag(XmlTransferId::send, {h, server.URL("/up").c_str()}));
    float status = 0.0f;
    ASSERT_TRUE(RunFramesUntil([&] {
        status = Number(XmlTransferId::getSendStatus, {h});
        return status >= 1.0f || status < 0.0f;
    }));
    EXPECT_EQ(status, 1.0f);
    ASSERT_EQ(server.Requests().size(), 1u);
    std::string const request = server.Requests()[0];
    EXPECT_EQ(request.rfind("POST /up HTTP/", 0), 0u);
    size_t const body = request.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    // The text the document prints, with tabs and CR LF, and no blank at
    // either end, is the one form value.
    EXPECT_EQ(request.substr(body + 4, 10), "QMContent=");
    EXPECT_EQ(FormDecoded(request.substr(body + 14)), "<run lap=\"3\" >\r\n\t<t>61.5 s</t>\r\n</run>");
}

TEST_F(NativeXMLTransferTest, AnObjectMadeWhereAnotherLayDoesNotSeeItsTransfers)
{
    XMLServer server;
    alignas(XMLObject) unsigned char storage[sizeof(XMLObject)];
    auto *first = new (storage) XMLObject;
    Record const h1 = H(first, AIStack::eHandleXMLObject);
    ASSERT_TRUE(Flag(XmlTransferId::createFromString, {h1, "<first/>"}));
    ASSERT_TRUE(Flag(XmlTransferId::send, {h1, server.URL("/up").c_str()}));
    ASSERT_TRUE(RunFramesUntil([&] { return Number(XmlTransferId::getSendStatus, {h1}) >= 1.0f; }));
    first->~XMLObject();

    auto *second = new (storage) XMLObject;
    Record const h2 = H(second, AIStack::eHandleXMLObject);
    // Nothing was sent for the new object, and its status is not the old
    // one's.
    EXPECT_EQ(Number(XmlTransferId::getSendStatus, {h2}), -1.0f);
    ASSERT_TRUE(Flag(XmlTransferId::receive, {h2, server.URL("/doc").c_str()}));
    ASSERT_EQ(PollReceive(h2), 1.0f);
    EXPECT_EQ(RootText(h2), XMLServer::kPrinted);
    second->~XMLObject();
}

TEST_F(NativeXMLTransferTest, DocumentsAreMadeFromXMLResources)
{
    std::filesystem::create_directories(sWorkPath + "Resources/XML");
    std::ofstream(sWorkPath + "Resources/XML/Menu.xml", std::ios::binary) << "<menu>\r\n\t<item/>\r\n</menu>";
    std::ofstream(sWorkPath + "Resources/XML/Broken.xml", std::ios::binary) << "<menu><item>";
    struct Case
    {
        char const *name;
        bool made;
        char const *root;
    };
    // A missing or unparsable file leaves the default document; without a
    // resource at all the document stays as it was.
    Case const cases[] = {
        {"Menu", true, "<menu>\r\n\t<item/>\r\n</menu>"},
        {"Missing", false, "<xml/>"},
        {"Broken", false, "<xml/>"},
        {"", false, "<before/>"},
    };
    for (Case const &c : cases) {
        XMLObject object;
        Record const h = H(&object, AIStack::eHandleXMLObject);
        ASSERT_TRUE(Flag(XmlTransferId::createFromString, {h, "<before/>"}));
        EXPECT_EQ(Flag(XmlTransferId::createFromResource, {h, c.name}), c.made) << c.name;
        EXPECT_EQ(RootText(h), c.root) << c.name;
    }
    Record const nil;
    EXPECT_FALSE(Flag(XmlTransferId::createFromResource, {nil, "Menu"}));
}

} // namespace AINativeAPI_XMLTransferTests
