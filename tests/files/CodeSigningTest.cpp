/*
 * Runs certificate validation, signature checks, certificate printing and SHA-256 hashing against
 * a scratch PEM file of roots. The fixture writes that file, points CodeSigning at it and collects
 * log warnings in a global list, so a test can check both the verdict and whether a refusal was
 * reported. The roots path and the warning callback outlive a single test, so set-up installs them
 * and tear-down resets them. Certificates and keys come from one shared Authority and are handed
 * over as PEM text.
 */
#include "files/CodeSigning.h"

#include "TempFolder.h"
#include "TestCertificates.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::CodeSigning;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::String;
using namespace TestCertificates;

namespace {

// Buffer has no copy constructor: the test buffers live in a deque.
std::deque<Buffer> gBuffers;
// The returned reference survives later calls, because growing a deque at its end leaves existing
// elements in place. It ends when TearDown clears the deque, so no buffer may be kept from one
// test to the next.
Buffer const &MakeBuffer(void const *data, size_t size)
{
    Buffer &buffer = gBuffers.emplace_back();
    buffer.AddData(uint32_t(size), data);
    return buffer;
}

std::vector<std::string> gWarnings;
// Copies the text, so the entry does not depend on how long the logger keeps its string. The
// category is dropped: these tests look only at the count and the wording.
void CollectWarning(int, char const *text) { gWarnings.push_back(text); }

class CodeSigningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own name goes into the folder name, so each test of this fixture writes a
        // separate roots file.
        folder = TestSupport::MakeScratchFolder(
            std::string("codesigning_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        rootsPath = (folder / "roots.pem").string();
        // A second root in the same file shows every certificate of it is read.
        WriteFile(rootsPath,
                  ToPEM(Authority::Get().otherRoot.get()) + "\n" + ToPEM(Authority::Get().root.get()) + "\n");
        // A fatal assertion, since a test run without its roots would report misleading failures;
        // googletest then skips the test body.
        ASSERT_TRUE(CodeSigning::SetTrustedRootsPath(rootsPath.c_str()));
        gWarnings.clear();
        Log::SetWarningCallback(CollectWarning);
    }
    void TearDown() override
    {
        // Detached first, so nothing the remaining steps may log reaches the list.
        Log::SetWarningCallback(nullptr);
        CodeSigning::SetTrustedRootsPath("");
        std::filesystem::remove_all(folder);
        gBuffers.clear();
    }

    static String PEM(X509 *certificate) { return String(ToPEM(certificate).c_str()); }

    std::filesystem::path folder;
    std::string rootsPath;
};

// The two switches are independent: the expired leaf stays refused with only the self-signed
// switch on, and the self-signed certificate with only the expired one. The leaf of an untrusted
// root fails with both on, as neither replaces a missing root.
TEST_F(CodeSigningTest, ValidatesCertificatesAgainstTheTrustedRootsAndTheTwoSwitches)
{
    Authority &a = Authority::Get();
    struct Case
    {
        char const *what;
        X509 *certificate;
        bool acceptExpired, acceptSelfSigned, expected;
    } const cases[] = {
        {"leaf of a trusted root", a.leaf.get(), false, false, true},
        {"the trusted root itself", a.root.get(), false, false, true},
        {"expired leaf, refused", a.expired.get(), false, true, false},
        {"expired leaf, accepted", a.expired.get(), true, false, true},
        {"self-signed stranger, refused", a.selfSigned.get(), true, false, false},
        {"self-signed stranger, accepted", a.selfSigned.get(), false, true, true},
        {"leaf of an untrusted root", a.foreignLeaf.get(), true, true, false},
    };
    // The untrusted root is in the file for the first case set only.
    WriteFile(rootsPath, ToPEM(a.root.get()));
    // Only the file's content has changed since SetUp, not the path, so the last case is refused
    // only if validation reads the file anew instead of keeping what it held when the path was
    // set.
    for (Case const &c : cases) {
        gWarnings.clear();
        EXPECT_EQ(CodeSigning::ValidateCertificate(PEM(c.certificate), c.acceptExpired, c.acceptSelfSigned),
                  c.expected)
            << c.what;
        // A refusal must be explained in the log; nothing is required of the log when a
        // certificate is accepted.
        if (!c.expected) {
            EXPECT_FALSE(gWarnings.empty()) << c.what;
        }
    }
}

TEST_F(CodeSigningTest, ReadsEveryRootOfTheTrustedFile)
{
    // This leaf's root is the second one in the file, so a reader that stops after the first
    // certificate fails here. The next check needs the first one.
    EXPECT_TRUE(CodeSigning::ValidateCertificate(PEM(Authority::Get().leaf.get()), false, false));
    EXPECT_TRUE(CodeSigning::ValidateCertificate(PEM(Authority::Get().foreignLeaf.get()), false, false));
}

TEST_F(CodeSigningTest, TrustsNothingWithoutAReadableRootsFile)
{
    for (char const *path : {"", "/nonexistent/roots.pem"}) {
        CodeSigning::SetTrustedRootsPath(path);
        gWarnings.clear();
        EXPECT_FALSE(CodeSigning::ValidateCertificate(PEM(Authority::Get().leaf.get()), true, false)) << path;
        EXPECT_FALSE(gWarnings.empty());
    }
}

TEST_F(CodeSigningTest, RefusesTextsThatAreNotOnePEMCertificate)
{
    std::string const pem = ToPEM(Authority::Get().leaf.get());
    std::string damaged = pem;
    // An asterisk is outside the base64 alphabet, so the body cannot be decoded although the begin
    // and end lines are intact.
    damaged[pem.size() / 2] = '*';
    // Even one newline after the end line or one space before the begin line is refused: the text
    // has to be exactly one certificate.
    for (std::string const &text : {std::string(), pem + "\n", " " + pem,
                                    std::string(CodeSigning::kPEMBeginLine) + "\n" + CodeSigning::kPEMEndLine,
                                    damaged, std::string("-----BEGIN CERTIFICATE-----")}) {
        EXPECT_FALSE(CodeSigning::ValidateCertificate(String(text.c_str()), true, true)) << text;
        EXPECT_TRUE(CodeSigning::GetCertificateInfos(String(text.c_str())).IsEmpty()) << text;
    }
}

TEST_F(CodeSigningTest, PrintsTheCertificateInOpenSSLTextForm)
{
    String infos = CodeSigning::GetCertificateInfos(PEM(Authority::Get().leaf.get()));
    std::string text = infos.GetBuffer();
    for (char const *part : {"Certificate:", "Serial Number", "Issuer:", "Tovarin Test Root", "Validity",
                             "Subject:", "Plug-in Maker", "Public Key Algorithm: rsaEncryption",
                             "X509v3 Basic Constraints", "Signature Algorithm"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// Signatures are SHA-256; an SHA-1 one still verifies, with a warning.
TEST_F(CodeSigningTest, VerifiesSignaturesWithTheCertificateKey)
{
    Authority &a = Authority::Get();
    std::string const data = "0123456789abcdef0123456789abcdef01234567e1f2";
    Buffer const &dataBuffer = MakeBuffer(data.data(), data.size());
    std::string changed = data;
    // Turns the character 3 (0x33) into 2 (0x32): one bit differs and the length stays the same.
    changed[3] ^= 1;
    struct Case
    {
        char const *sName;
        EVP_MD const *pDigest;
        // Also marks the SHA-1 row for the last loop, where the verdict expected without SHA-1 is
        // its negation.
        bool bWarns;
    } const cases[] = {
        {"SHA-256", EVP_sha256(), false},
        {"SHA-1", EVP_sha1(), true},
    };
    for (Case const &c : cases) {
        std::vector<unsigned char> signature = Sign(a.leafKey.get(), data.data(), data.size(), c.pDigest);
        Buffer const &signatureBuffer = MakeBuffer(signature.data(), signature.size());
        gWarnings.clear();
        EXPECT_TRUE(CodeSigning::ValidateSignature(PEM(a.leaf.get()), signatureBuffer, dataBuffer))
            << c.sName;
        EXPECT_EQ(gWarnings.size(), c.bWarns ? 1u : 0u) << c.sName;
        // The emptiness check keeps a missing warning from becoming an access to element 0 of an
        // empty list.
        if (c.bWarns && !gWarnings.empty()) {
            EXPECT_NE(gWarnings[0].find("SHA-1"), std::string::npos) << gWarnings[0];
        }

        // Drops the SHA-1 warning of the accepted signature, which would otherwise satisfy the
        // check that the refusal below warns.
        gWarnings.clear();
        EXPECT_FALSE(CodeSigning::ValidateSignature(PEM(a.leaf.get()), signatureBuffer,
                                                    MakeBuffer(changed.data(), changed.size())))
            << c.sName;
        EXPECT_FALSE(gWarnings.empty()) << c.sName;
        EXPECT_FALSE(CodeSigning::ValidateSignature(PEM(a.selfSigned.get()), signatureBuffer, dataBuffer))
            << c.sName;
        // An RSA signature is as long as the key's modulus, so one byte less can never verify.
        std::vector<unsigned char> cut(signature.begin(), signature.end() - 1);
        EXPECT_FALSE(
            CodeSigning::ValidateSignature(PEM(a.leaf.get()), MakeBuffer(cut.data(), cut.size()), dataBuffer))
            << c.sName;
    }
    // A signature over another digest of the same data does not pass.
    std::vector<unsigned char> const other = Sign(a.leafKey.get(), data.data(), data.size(), EVP_sha384());
    EXPECT_FALSE(CodeSigning::ValidateSignature(PEM(a.leaf.get()), MakeBuffer(other.data(), other.size()),
                                                dataBuffer));

    // Where SHA-1 is not accepted, only the SHA-256 signature passes.
    for (Case const &c : cases) {
        std::vector<unsigned char> signature = Sign(a.leafKey.get(), data.data(), data.size(), c.pDigest);
        EXPECT_EQ(CodeSigning::ValidateSignature(PEM(a.leaf.get()), MakeBuffer(signature.data(), signature.size()),
                                                 dataBuffer, false),
                  !c.bWarns)
            << c.sName;
    }
}

// Digests of the FIPS 180-2 examples, as lower-case hexadecimal text.
TEST_F(CodeSigningTest, ComputesSha256AsHexadecimalText)
{
    struct Case
    {
        std::string sData;
        char const *sDigest;
    } const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(CodeSigning::ComputeSha256(uint32_t(c.sData.size()), c.sData.data()).GetBuffer(), c.sDigest)
            << c.sData;
}

TEST_F(CodeSigningTest, RefusesEmptyInputsAndUnparsableCertificates)
{
    Authority &a = Authority::Get();
    std::string const data = "payload";
    std::vector<unsigned char> signature = Sign(a.leafKey.get(), data.data(), data.size());
    Buffer const empty;
    // With empty data the certificate is not even looked at.
    EXPECT_FALSE(CodeSigning::ValidateSignature(String("not a certificate"),
                                                MakeBuffer(signature.data(), signature.size()), empty));
    EXPECT_FALSE(
        CodeSigning::ValidateSignature(PEM(a.leaf.get()), empty, MakeBuffer(data.data(), data.size())));
    // Signature and data are both filled here, which leaves the certificate text as the only
    // reason to refuse.
    EXPECT_FALSE(CodeSigning::ValidateSignature(String("not a certificate"),
                                                MakeBuffer(signature.data(), signature.size()),
                                                MakeBuffer(data.data(), data.size())));
}

TEST_F(CodeSigningTest, RefusesATrustedRootsPathThatDoesNotFit)
{
    // A path of exactly kTrustedRootsPathSize characters must already be refused, and the failed
    // call must leave the path set by SetUp in force.
    std::string const tooLong(CodeSigning::kTrustedRootsPathSize, 'x');
    EXPECT_FALSE(CodeSigning::SetTrustedRootsPath(tooLong.c_str()));
    EXPECT_EQ(std::string(CodeSigning::GetTrustedRootsPath()), rootsPath);
}

} // namespace
