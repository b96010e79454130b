/*
 * Builds message records in memory and checks how AIMessageRecordReader opens them, walks their
 * arguments and refuses headers that do not fit. The Put helpers append fields to a body, Sized
 * puts the length in front, and the tests hand the bytes to Open before they use the getters or
 * VisitArguments. Recorder turns the visited arguments into strings, so that one comparison covers
 * their order, type and value. Opening and walking are tested apart: a record with a sound header
 * opens even if its arguments are cut short.
 */
#include "kernel/AIMessageRecord.h"
#include "kernel/MessageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Records written byte by byte from the layout: u16 size, kind, target,
// counted model name, argument count, tagged arguments.
void PutU16(std::string &out, uint32_t value)
{
    // Low byte first, whatever the host's byte order: 0xFFFD becomes FD FF. Bits above the
    // sixteenth are dropped.
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void PutU32(std::string &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void PutText(std::string &out, std::string const &text)
{
    // The count includes the terminating zero, so "Car" is written as 4 and takes eight bytes with
    // its count.
    PutU32(out, uint32_t(text.size() + 1));
    out += text;
    out += '\0';
}

std::string Sized(std::string const &body)
{
    std::string out;
    // The size covers the body but not its own two bytes; a body of 14 bytes makes a record of 16.
    PutU16(out, uint32_t(body.size()));
    return out + body;
}

std::string UserRecordBody(uint8_t count, std::string const &arguments)
{
    // Kind 17 has a 4-byte target, here 9. The count is written as given and not compared with the
    // arguments, which lets a case claim 13 where 12 follow. With no arguments the body is 14
    // bytes: kind at 0, target at 1, model count at 5, "Car" at 9 and argument count at 13.
    std::string body(1, char(17));
    PutU32(body, 9);
    PutText(body, "Car");
    body += char(count);
    return body + arguments;
}

// Every tag once, with the value it stands for.
std::string AllTags()
{
    // Appends twelve arguments, each a tag byte followed by its value, in the order of the
    // expected list in the first test. A change here needs the same change in that list and in the
    // counts passed to UserRecordBody.
    std::string a;
    a += char(9);
    PutText(a, "onHit");
    a += char(0);
    // The boolean's value byte is 2, not 1, and is expected to read as true.
    a += char(1);
    a += char(2);
    a += char(2);
    a += char(0xFE); // int8 -2
    a += char(3);
    a += char(0xFE); // uint8 254
    a += char(4);
    PutU16(a, 0xFFFD); // int16 -3
    a += char(5);
    PutU16(a, 0xFFFD); // uint16 65533
    a += char(6);
    PutU32(a, 0xFFFFFFFC); // int32 -4
    a += char(7);
    PutU32(a, 1000000); // uint32
    a += char(8);
    float const number = 2.5f;
    uint32_t bits;
    // Copies the float's bits into an integer so that PutU32 can write them low byte first like
    // the other fields.
    memcpy(&bits, &number, 4);
    PutU32(a, bits);
    a += char(10);
    // The scene comes before the object, and 0x1234 shows up as 4660 in "object 4660/77".
    PutU32(a, 0x1234);
    PutU32(a, 77);
    a += char(9);
    PutU32(a, 0); // a string written without bytes
    return a;
}

std::string Describe(AIMessageArgument const &argument)
{
    // Numeric tags share the default branch, since their values all arrive in fNumber. A null
    // string gives "null" without quotes, which keeps it apart from an empty one, printed as two
    // quotes.
    switch (argument.iTag) {
    case MessageManager::eTagNil:
        return "nil";
    case MessageManager::eTagBoolean:
        return argument.bBoolean ? "true" : "false";
    case MessageManager::eTagString:
        return argument.pText != nullptr ? std::string("'") + argument.pText + "'" : "null";
    case MessageManager::eTagObject:
        return "object " + std::to_string(argument.iSceneID) + "/" + std::to_string(argument.iObjectID);
    default:
        return std::to_string(argument.fNumber);
    }
}

class Recorder : public AIMessageRecordReader::Visitor
{
public:
    bool OnArgument(uint32_t index, AIMessageArgument const &argument) override
    {
        // Arguments must come in order, numbered from 0 without gaps, so the index equals the
        // number already recorded.
        EXPECT_EQ(index, aSeen.size());
        aSeen.push_back(Describe(argument));
        // Returning false asks the reader to stop. The argument is stored first, so with
        // iStopAfter at 3 the third one is still recorded.
        return aSeen.size() < iStopAfter;
    }
    std::vector<std::string> aSeen;
    size_t iStopAfter = 1000;
};

TEST(AIMessageRecord, ReadsEveryTagAndStopsAtTheFirstArgumentThatDoesNotFit)
{
    // The numbers go through the same float conversion as in Describe, so both sides have six
    // decimals, such as "-2.000000". The values used are small enough for a float to hold exactly.
    std::vector<std::string> const all = {"'onHit'",
                                          "nil",
                                          "true",
                                          std::to_string(-2.0f),
                                          std::to_string(254.0f),
                                          std::to_string(-3.0f),
                                          std::to_string(65533.0f),
                                          std::to_string(-4.0f),
                                          std::to_string(1000000.0f),
                                          std::to_string(2.5f),
                                          "object 4660/77",
                                          "null"};
    std::string const cutString = [] {
        std::string a;
        a += char(9);
        PutText(a, "onHit");
        a += char(9);
        PutU32(a, 50); // longer than the record
        a += "ab";
        return a;
    }();
    std::string const unterminated = [] {
        std::string a;
        a += char(9);
        // The count of 3 fits the record, but the last counted byte is "c" and not zero, so the
        // string has to be refused.
        PutU32(a, 3);
        a += "abc";
        return a;
    }();
    std::string const cutNumber = [] {
        std::string a;
        a += char(9);
        PutText(a, "onHit");
        // Tag 8 needs four bytes and two are left.
        a += char(8);
        a += "\x01\x02";
        return a;
    }();
    std::string const unknownTag = [] {
        std::string a;
        a += char(9);
        PutText(a, "onHit");
        // One above 10, the highest tag that AllTags writes.
        a += char(11);
        PutU32(a, 0);
        return a;
    }();
    struct Case
    {
        char const *sName;
        std::string sRecord;
        bool bComplete;
        std::vector<std::string> aSeen;
    } const cases[] = {
        {"every tag", Sized(UserRecordBody(12, AllTags())), true, all},
        {"count beyond the arguments", Sized(UserRecordBody(13, AllTags())), false, all},
        {"string longer than the record", Sized(UserRecordBody(2, cutString)), false, {"'onHit'"}},
        {"string without its terminator", Sized(UserRecordBody(1, unterminated)), false, {}},
        {"number cut by the record's end", Sized(UserRecordBody(2, cutNumber)), false, {"'onHit'"}},
        {"unknown tag", Sized(UserRecordBody(2, unknownTag)), false, {"'onHit'"}},
    };
    for (Case const &c : cases) {
        AIMessageRecordReader reader;
        auto const *data = reinterpret_cast<unsigned char const *>(c.sRecord.data());
        // Every case here must open, because only the arguments are damaged. ASSERT ends the test
        // if one does not, as the checks below read from the opened record.
        ASSERT_TRUE(reader.Open(data, uint32_t(c.sRecord.size()), 0)) << c.sName;
        EXPECT_EQ(reader.GetKind(), 17) << c.sName;
        EXPECT_EQ(reader.GetTarget(), 9u) << c.sName;
        EXPECT_STREQ(reader.GetModel(), "Car") << c.sName;
        Recorder recorder;
        EXPECT_EQ(reader.VisitArguments(recorder), c.bComplete) << c.sName;
        // Arguments before the damaged one are still delivered, so a visitor may have acted on
        // some of them when VisitArguments returns false.
        EXPECT_EQ(recorder.aSeen, c.aSeen) << c.sName;
        if (c.bComplete) {
            // A complete walk must end exactly at the record's last byte; after a failed one the
            // position must still not pass the end.
            EXPECT_EQ(reader.GetPosition(), c.sRecord.size()) << c.sName;
        }
        EXPECT_LE(reader.GetPosition(), reader.GetEnd()) << c.sName;
    }

    // A visitor that declines stops the walk there.
    std::string const record = Sized(UserRecordBody(12, AllTags()));
    AIMessageRecordReader reader;
    ASSERT_TRUE(
        reader.Open(reinterpret_cast<unsigned char const *>(record.data()), uint32_t(record.size()), 0));
    Recorder recorder;
    recorder.iStopAfter = 3;
    // The record is intact, so false means that the walk did not finish, not that the data is bad.
    EXPECT_FALSE(reader.VisitArguments(recorder));
    EXPECT_EQ(recorder.aSeen.size(), 3u);
}

TEST(AIMessageRecord, HeadersThatDoNotFitAreRefused)
{
    // An object record has two 4-byte target fields, here 3 and 42. Its body is 1 + 8 + 9 + 1 = 19
    // bytes, so the sized record has 21 and the second one in the doubled buffer starts at 21.
    std::string objectBody(1, char(1));
    PutU32(objectBody, 3);
    PutU32(objectBody, 42);
    PutText(objectBody, "Door");
    objectBody += char(0);
    std::string const object = Sized(objectBody);

    std::string badModel = UserRecordBody(0, "");
    // Offset 5 is the low byte of the model's count, after the kind and the 4-byte target. It goes
    // from 4 to 64 in a body of 14 bytes.
    badModel[1 + 4] = char(0x40); // the model's count runs past the record
    std::string noCount = UserRecordBody(0, "");
    noCount.pop_back();
    std::string unknownKind = UserRecordBody(0, "");
    unknownKind[0] = char(3);
    std::string nullModel(1, char(17));
    PutU32(nullModel, 9);
    // A count of 0 is accepted for a string argument, which reads as null, but a model written
    // this way must be refused.
    PutU32(nullModel, 0);
    nullModel += char(0);

    struct Case
    {
        char const *sName;
        std::string sBytes;
        uint32_t iStart;
        bool bOpens;
    } const cases[] = {
        {"object target of 8 bytes", object, 0, true},
        {"second record of a buffer", object + object, uint32_t(object.size()), true},
        {"size beyond the bytes", object.substr(0, object.size() - 1), 0, false},
        {"start beyond the bytes", object, uint32_t(object.size() + 1), false},
        {"model runs past the record", Sized(badModel), 0, false},
        {"no argument count", Sized(noCount), 0, false},
        {"unknown kind", Sized(unknownKind), 0, false},
        {"model without bytes", Sized(nullModel), 0, false},
        {"shorter than a target", Sized(std::string("\x11\x01\x02", 3)), 0, false},
    };
    for (Case const &c : cases) {
        AIMessageRecordReader reader;
        EXPECT_EQ(reader.Open(reinterpret_cast<unsigned char const *>(c.sBytes.data()),
                              uint32_t(c.sBytes.size()), c.iStart),
                  c.bOpens)
            << c.sName;
        if (c.bOpens) {
            EXPECT_EQ(reader.GetTarget(), 3u) << c.sName;
            EXPECT_EQ(reader.GetTargetObject(), 42u) << c.sName;
            EXPECT_STREQ(reader.GetModel(), "Door") << c.sName;
            EXPECT_EQ(reader.GetArgumentCount(), 0u) << c.sName;
            AIMessageArgument argument;
            // With an argument count of 0 the first read must already fail.
            EXPECT_FALSE(reader.ReadArgument(argument)) << c.sName;
        }
    }
}

} // namespace

namespace {

// Every kind byte: only the seven kinds of the layout open, the three object
// kinds with an 8-byte target. Kinds 64 apart from a known one (65, 81, 98)
// must not pass for it.
TEST(AIMessageRecord, OnlyTheKindsOfTheLayoutOpen)
{
    std::vector<int> const known = {1, 2, 4, 17, 18, 20, 34};
    std::vector<int> const objects = {1, 2, 4};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int kind = 0; kind < 256; ++kind) {
        bool const isKnown = std::find(known.begin(), known.end(), kind) != known.end();
        bool const isObject = std::find(objects.begin(), objects.end(), kind) != objects.end();
        EXPECT_EQ(AIMessageRecordReader::IsKnownKind(uint8_t(kind)), isKnown) << kind;
        EXPECT_EQ(AIMessageRecordReader::IsObjectKind(uint8_t(kind)), isObject) << kind;

        // A record laid out for an object target when the kind is one, for
        // a 4-byte target otherwise.
        std::string body(1, char(kind));
        PutU32(body, 5);
        if (isObject)
            PutU32(body, 6);
        PutText(body, "Car");
        body += char(0);
        std::string const bytes = Sized(body);
        AIMessageRecordReader reader;
        // Size, target, model and count are all well formed, so a refusal can be put down to the
        // kind byte alone.
        EXPECT_EQ(reader.Open(reinterpret_cast<unsigned char const *>(bytes.data()), uint32_t(bytes.size()), 0),
                  isKnown)
            << kind;
        if (isKnown) {
            EXPECT_EQ(reader.IsObjectKind(), isObject) << kind;
            EXPECT_EQ(reader.GetTarget(), 5u) << kind;
            // Kinds without an object field must report 0 rather than bytes taken from the model
            // that follows the target.
            EXPECT_EQ(reader.GetTargetObject(), isObject ? 6u : 0u) << kind;
            EXPECT_STREQ(reader.GetModel(), "Car") << kind;
        }
    }
}

} // namespace
