/*
 * Checks the MD5, SHA-1 and Base64 helpers against known answers and a few properties of their
 * own. Most tests walk a table of inputs and expected texts, and compare the returned String
 * through GetBuffer as a C string. Keys and messages that are not plain text begin as std::string,
 * decoded from hex by Bytes where that reads better, and go through Text into an engine String
 * before they reach the keyed form of Sha1::Compute.
 */
#include "foundation/Base64.h"
#include "foundation/Md5.h"
#include "foundation/Sha1.h"

#include <gtest/gtest.h>

#include <string>

using Tovarin::EngineCore::Base64;
using Tovarin::EngineCore::Md5;
using Tovarin::EngineCore::Sha1;
using Tovarin::EngineCore::String;

namespace {

// Turns pairs of hex digits into bytes, so "0b41" gives 0x0b and 0x41. The loop bound drops an odd
// last digit, and std::stoi throws on a pair such as "zz".
std::string Bytes(std::string const &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Keys and messages of any bytes (a text cannot begin with a zero byte).
String Text(std::string const &bytes)
{
    String text;
    text.AddData(uint32_t(bytes.size()), bytes.data());
    // Shows that the bytes were taken by count: a zero byte among them would have cut a C string
    // short.
    EXPECT_EQ(text.GetLength(), bytes.size());
    return text;
}

TEST(Md5, Rfc1321TestSuite)
{
    struct Case
    {
        char const *sInput;
        char const *sDigest;
    };
    Case const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(Md5::Compute(String(c.sInput)).GetBuffer(), c.sDigest) << c.sInput;
}

TEST(Md5, CryptMatchesTheDollarOneForm)
{
    struct Case
    {
        char const *sPassword;
        char const *sSalt;
        char const *sResult;
    };
    // The first three rows must agree: the salt may be plain, a whole earlier result, or too long,
    // and only the eight letters "saltsalt" count. Taking a stored result as the salt is what lets
    // a password be checked against it.
    Case const cases[] = {
        {"password", "saltsalt", "$1$saltsalt$qjXMvbEw8oaL.CzflDtaK/"},
        {"password", "$1$saltsalt$qjXMvbEw8oaL.CzflDtaK/", "$1$saltsalt$qjXMvbEw8oaL.CzflDtaK/"},
        {"password", "saltsaltTooLong", "$1$saltsalt$qjXMvbEw8oaL.CzflDtaK/"},
        {"", "ab", "$1$ab$rn6aQS/o7141mj179E/zA."},
        {"Hello world!", "12345678", "$1$12345678$2PB9bKzcmmTSPe9wORyDk/"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(Md5::MD5Crypt(c.sPassword, c.sSalt), c.sResult) << c.sSalt;
}

TEST(Sha1, Fips180Vectors)
{
    struct Case
    {
        std::string sInput;
        char const *sDigest;
    };
    // The 56-letter message has no room left in its 64-byte block for the padding byte and the
    // 8-byte length (56 + 1 + 8 = 65), so a second block is needed.
    Case const cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (Case const &c : cases) {
        EXPECT_STREQ(Sha1::Compute(uint32_t(c.sInput.size()), c.sInput.data()).GetBuffer(), c.sDigest);
        // Passing c_str() loses nothing here, as none of these inputs holds a zero byte.
        EXPECT_STREQ(Sha1::Compute(String(c.sInput.c_str())).GetBuffer(), c.sDigest);
    }
}

TEST(Sha1, TextFormNeverHashesTheTerminator)
{
    EXPECT_EQ(Sha1::Compute(String("abc")), Sha1::Compute(3, "abc"));
    // A count of 4 takes in the closing zero of the literal, which must change the digest.
    EXPECT_NE(Sha1::Compute(String("abc")), Sha1::Compute(4, "abc"));
    EXPECT_EQ(Sha1::Compute(String()).GetLength(), 40u);
    // A null pointer is allowed when the length is zero.
    EXPECT_EQ(Sha1::Compute(0, nullptr), Sha1::Compute(String()));
}

TEST(Sha1, HmacRfc2202AndBlockSizedKeys)
{
    struct Case
    {
        std::string sKey;
        std::string sMessage;
        char const *sDigest;
    };
    // Keys of 4, 20 and 25 bytes are filled up with zeros to the 64-byte block; those of 80 bytes
    // are hashed down to 20 first.
    Case const cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        // A key of exactly one block is used as it is; one byte more and it
        // is hashed first (values from Python's hmac module).
        {Bytes("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"
               "2122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f40"),
         "Sample message for keylen=blocklen", "ef42c04767449654b4dd662c2077b2584a212df0"},
        {Bytes("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"
               "2122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f4041"),
         "Sample message for keylen=blocklen", "c8333ae009a561ca062a01134814f20fda43f98e"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(Sha1::Compute(Text(c.sMessage), Text(c.sKey)).GetBuffer(), c.sDigest) << c.sMessage;

    // A 65-byte key gives what its own digest gives as the key.
    String longKey = Text(std::string(65, 'k'));
    String digest = Sha1::Compute(longKey);
    // Compute gives 40 hex digits, but the key has to be the 20 raw bytes they stand for.
    std::string digestBytes = Bytes(digest.GetBuffer());
    EXPECT_EQ(Sha1::Compute(String("m"), longKey), Sha1::Compute(String("m"), Text(digestBytes)));
    String blockKey = Text(std::string(64, 'k'));
    // At exactly 64 bytes the key must not be swapped for its digest, so the two results differ.
    EXPECT_NE(Sha1::Compute(String("m"), blockKey),
              Sha1::Compute(String("m"), Text(Bytes(Sha1::Compute(blockKey).GetBuffer()))));
}

TEST(Base64, Rfc4648VectorsAndPadding)
{
    struct Case
    {
        std::string sInput;
        char const *sText;
    };
    // One byte left over gives "==", two give "=", none gives no padding. The last row, FB FF 00,
    // splits into the six-bit values 62, 63, 60 and 0, which covers both signs of the alphabet.
    Case const cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\x00", 3), "+/8A"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(Base64::Encode(uint32_t(c.sInput.size()), c.sInput.data()).GetBuffer(), c.sText);
}

TEST(Base64, LongInputHasNoLineBreaks)
{
    // 7 MiB is 7340032 bytes, one more than a multiple of 3, so the last 0x55 stands alone and
    // becomes "VQ==".
    std::string bytes(7 * 1024 * 1024, '\x55');
    String text = Base64::Encode(uint32_t(bytes.size()), bytes.data());
    ASSERT_EQ(text.GetLength(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(text.FindFirst('\n'), -1);
    EXPECT_TRUE(text.EndsBy(String("VQ==")));
    // The first '=' must be the second last character: padding inside the text would mean that
    // pieces were encoded one by one.
    EXPECT_EQ(text.FindFirst('='), int(text.GetLength()) - 2);
}

} // namespace
