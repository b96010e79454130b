/*
 * Turns a plug-in's manifest into its signed form and swaps it into the pack's entries before the
 * pack is written. SignPlugins reads the certificate and key, gathers the files beside each
 * manifest and hands them to Sign, which puts the certificate into the XML, hashes the result and
 * appends the binary trailer. The order in Sign is fixed: the manifest digest covers the inserted
 * certificate, and that digest in turn begins the signed data of each list and yields the
 * scrambling key. Failures come back as false, with a reason in the caller's string if one was
 * given.
 */
#include "tools/kpx/PluginSigner.h"

#include "files/PakFormat.h"
#include "foundation/Crc32.h"

#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>

namespace Tovarin::Kpx {

using EngineCore::Crc32;
using EngineCore::PakFormat;

namespace {

constexpr char const *kPEMBeginLine = "-----BEGIN CERTIFICATE-----\n";
constexpr char const *kPEMEndLine = "-----END CERTIFICATE-----";
// Lists of SHA-256 digests (type 1 held SHA-1 digests).
constexpr uint32_t kSignedListType = 2;
// An RSA key of 1024 bits gives signatures of this size.
constexpr size_t kPlainSignatureSize = 128;
constexpr char const *kManifestName = "Manifest.xml";
constexpr char const *kPluginsPrefix = "Plugins";

void SetSignerError(std::string *error, std::string const &text)
{
    if (error != nullptr)
        *error = text;
}

// The case of the digits matters, because the text itself is signed and feeds the scrambling key:
// byte 0x3F must give "3f", not "3F".
std::string ToHex(unsigned char const *bytes, size_t size)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

std::string Sha256Hex(void const *data, size_t size)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<unsigned char const *>(data), size, digest);
    return ToHex(digest, sizeof digest);
}

void AddU32(Bytes &out, uint32_t value)
{
    unsigned char bytes[4];
    PakFormat::WriteU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Signs with SHA-256 and the key type's default padding, since no other is set on the context.
// EVP_DigestSign runs twice: with a null buffer it only reports the greatest possible length, then
// it writes the signature and sets the true length, to which the vector is cut.
bool SignData(EVP_PKEY *key, std::string const &data, Bytes &signature)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    bool ok = context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestSign(context, nullptr, &length, reinterpret_cast<unsigned char const *>(data.data()),
                             data.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context, signature.data(), &length,
                            reinterpret_cast<unsigned char const *>(data.data()), data.size()) == 1;
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    return ok;
}

// The base64 lines between the PEM begin and end lines, with their line
// feeds, as the certificate element holds them.
bool GetCertificateBody(std::string const &pem, std::string &body)
{
    size_t const begin = pem.find(kPEMBeginLine);
    size_t const end = pem.find(kPEMEndLine);
    // The last test keeps the unsigned subtraction below from wrapping when the end line comes
    // before the begin line. The begin constant includes its line feed, so a begin line ending in
    // CR LF is not found.
    if (begin == std::string::npos || end == std::string::npos || end < begin + strlen(kPEMBeginLine))
        return false;
    body = pem.substr(begin + strlen(kPEMBeginLine), end - begin - strlen(kPEMBeginLine));
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    return !body.empty();
}

bool ReadTextFile(std::string const &path, std::string &text)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    fclose(file);
    return true;
}

} // namespace

// The marker has 11 characters, so a marker at offset 500 means hashing the first 512 bytes. At
// least one byte must follow the marker in `manifest`; Sign puts a line feed there.
std::string PluginSigner::ComputeDigest(Bytes const &manifest, size_t endMarker)
{
    return Sha256Hex(manifest.data(), endMarker + strlen(kEndMarker) + 1);
}

bool PluginSigner::Sign(std::string const &manifest, std::string const &certificatePEM, EVP_PKEY *key,
                        std::vector<Block> const &blocks, Form form, bool variant, Bytes &out,
                        std::string *error)
{
    Crc32::Init();
    size_t const end = manifest.find(kEndMarker);
    // Only the text before the first end marker is kept; whatever follows it is dropped and the
    // marker is written anew.
    if (end == std::string::npos || end == 0) {
        SetSignerError(error, "the manifest has no end marker");
        return false;
    }
    if (manifest.find("<certificate") != std::string::npos) {
        SetSignerError(error, "the manifest already holds a certificate");
        return false;
    }
    std::string body;
    if (!GetCertificateBody(certificatePEM, body)) {
        SetSignerError(error, "the certificate is not PEM text");
        return false;
    }
    std::string const open = form == Form::Attribute ? "<certificate format=\"x509\">" : "<certificate>";
    // The plug-in loader reads the certificate as a child of the plugin
    // element; a manifest without one keeps it before the end marker.
    std::string const element = open + body + "</certificate>\n";
    size_t const pluginEnd = manifest.find("</plugin>");
    // When "</plugin>" is missing, find gives npos, the largest size_t, so this one comparison
    // also picks the second form.
    std::string text = pluginEnd < end ? manifest.substr(0, pluginEnd) + element +
                                             manifest.substr(pluginEnd, end - pluginEnd) + kEndMarker + "\n"
                                       : manifest.substr(0, end) + element + kEndMarker + "\n";
    out.assign(text.begin(), text.end());
    // The inserted element has moved the marker, so `end` no longer fits. With the marker at 320
    // and an element of 900 bytes, it is now at 1220 and the digest covers 1232 bytes, the whole
    // text so far.
    size_t const marker = text.rfind(kEndMarker);
    std::string const digest = ComputeDigest(out, marker);
    uint32_t const key32 = PakFormat::GetSignatureKey(digest.data(), uint32_t(digest.size()));

    // Trailer: the number of lists, then for each its type, file count, name checksums, signature
    // length (Attribute form only) and signature. One Attribute list of two files with a 256-byte
    // signature takes 4 + 4 + 4 + 8 + 4 + 256 = 280 bytes.
    AddU32(out, uint32_t(blocks.size()));
    for (size_t b = 0; b < blocks.size(); ++b) {
        Block const &block = blocks[b];
        AddU32(out, kSignedListType);
        AddU32(out, uint32_t(block.size()));
        // The signature covers hexadecimal text, not raw digests: 64 characters for the manifest
        // and 64 per file, so 192 for two files. Hashes must follow the same file order as the
        // checksums written to the trailer.
        std::string data = digest;
        for (File const &file : block) {
            AddU32(out, Crc32::Compute(uint32_t(file.sName.size()), file.sName.data(), 0));
            data += Sha256Hex(file.aData.data(), file.aData.size());
        }
        Bytes signature;
        if (!SignData(key, data, signature)) {
            SetSignerError(error, "signing failed");
            return false;
        }
        // Without a length field, a reader can find the next list only if this signature has the
        // fixed size; the last one may have another.
        if (form == Form::Plain && b + 1 < blocks.size() && signature.size() != kPlainSignatureSize) {
            SetSignerError(error, "the plain form holds 128-byte signatures only before the last list");
            return false;
        }
        // Scrambling comes after signing and leaves the size as it was; the leading
        // kSignatureClearBytes stay readable. Each list uses the same key, taken from the manifest
        // digest.
        if (!variant && signature.size() > PakFormat::kSignatureClearBytes)
            PakFormat::Scramble(signature.data() + PakFormat::kSignatureClearBytes,
                                signature.size() - PakFormat::kSignatureClearBytes, key32, 0);
        if (form == Form::Attribute)
            AddU32(out, uint32_t(signature.size()));
        out.insert(out.end(), signature.begin(), signature.end());
    }
    return true;
}

// Call it once the writer holds its entries and before the pack is built. A second call on the
// same writer fails at the first manifest already signed, as Sign refuses one with a certificate.
// A pack without matching manifests is left unchanged and gives true.
bool PluginSigner::SignPlugins(PakWriter &writer, std::string const &certificatePath,
                               std::string const &keyPath, std::string *error)
{
    std::string certificate;
    if (!ReadTextFile(certificatePath, certificate)) {
        SetSignerError(error, "cannot read certificate '" + certificatePath + "'");
        return false;
    }
    FILE *keyFile = fopen(keyPath.c_str(), "rb");
    // With no callback passed, OpenSSL itself asks for the passphrase of an encrypted key.
    EVP_PKEY *key = keyFile != nullptr ? PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr) : nullptr;
    if (keyFile != nullptr)
        fclose(keyFile);
    if (key == nullptr) {
        SetSignerError(error, "cannot read private key '" + keyPath + "'");
        return false;
    }

    std::vector<PakWriter::Entry> &entries = writer.GetEntries();
    bool ok = true;
    for (PakWriter::Entry &manifest : entries) {
        std::string const &name = manifest.sName;
        size_t const slash = name.rfind('/');
        // rfind from position 0 tests only the start of the name, so "Plugins/A/Manifest.xml" and
        // "PluginsX/Manifest.xml" both match.
        if (name.rfind(kPluginsPrefix, 0) != 0 || slash == std::string::npos ||
            name.compare(slash + 1, std::string::npos, kManifestName) != 0)
            continue;
        // Keeping the slash stops "Plugins/A/" from taking in files of "Plugins/AB/"; files in
        // deeper folders are included.
        std::string const folder = name.substr(0, slash + 1);
        Block block;
        // The manifest stays out of its own list, since its digest already leads the signed data.
        for (PakWriter::Entry const &entry : entries)
            if (entry.sName != name && entry.sName.rfind(folder, 0) == 0)
                block.push_back(File{entry.sName, entry.aData});
        std::string const text(manifest.aData.begin(), manifest.aData.end());
        Bytes signedManifest;
        std::string reason;
        if (!Sign(text, certificate, key, {block}, Form::Attribute, false, signedManifest, &reason)) {
            SetSignerError(error, name + ": " + reason);
            ok = false;
            break;
        }
        // Replaced only after Sign succeeds, so a failing manifest keeps its old bytes, while
        // those signed earlier in the loop stay signed.
        manifest.aData = std::move(signedManifest);
    }
    EVP_PKEY_free(key);
    return ok;
}

} // namespace Tovarin::Kpx
