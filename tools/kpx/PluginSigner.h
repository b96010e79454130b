#pragma once

#include "tools/kpx/PakWriter.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace Tovarin::Kpx {

// Signs a native plug-in carried in a pack. The plug-in's "Manifest.xml"
// gets the maker's certificate (inside "<certificate>") and, after its end
// marker, a trailer of signed file lists: each list names files by the
// CRC-32 of their pack names and carries an RSA signature (PKCS #1 v1.5 over
// SHA-256) of the manifest's SHA-256 digest followed by the SHA-256 of each
// file.
class PluginSigner
{
public:
    struct File
    {
        std::string sName; // full name in the pack
        Bytes aData;
    };
    using Block = std::vector<File>;

    // Plain: the certificate element has no attributes and signatures have
    // no length field (the last one runs to the end, the others are 128
    // bytes). Attribute: "<certificate format=...>" and u32-length signatures.
    enum class Form
    {
        Plain,
        Attribute
    };

    static constexpr char const *kEndMarker = "</manifest>";
    static constexpr char const *kPluginEnd = "</plugin>";

    // `manifest` is the manifest's XML text holding the end marker and no
    // certificate. With variant set, the signatures are stored unscrambled.
    static bool Sign(std::string const &manifest, std::string const &certificatePEM, EVP_PKEY *key,
                     std::vector<Block> const &blocks, Form form, bool variant, Bytes &out,
                     std::string *error);

    // Signs every plug-in of a pack being written: for each entry
    // "Plugins.../Manifest.xml", all entries of its folder go into one
    // signed list and the manifest entry is replaced by the signed one.
    static bool SignPlugins(PakWriter &writer, std::string const &certificatePath, std::string const &keyPath,
                            std::string *error);

    // SHA-256 of the manifest text through the end marker and one byte more,
    // in lower-case hexadecimal, as the engine computes it.
    static std::string ComputeDigest(Bytes const &manifest, size_t endMarker);
};

} // namespace Tovarin::Kpx
