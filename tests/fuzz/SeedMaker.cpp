// Writes the seed corpora of the fuzz harnesses, each with the engine's own
// writers (the pack writer, the compressors, the XML writer, the script
// value and player environment writers, the frame builders of the protocol
// tests, and the resources' own writers in ResourceSeeds.cpp), into
// <folder>/<harness>/. CTest runs it before the harnesses.
#include "DynamicsFuzzOps.h"
#include "MovieSeeds.h"
#include "QMBINTestFrames.h"
#include "ResourceSeeds.h"
#include "ScriptHandlesCalls.h"
#include "client/PlayerEnvironment.h"
#include "files/Compressor.h"
#include "files/File.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "script/AIVariable.h"
#include "tests/devices/OggVorbisTestWriter.h"
#include "tests/devices/VoiceTestSupport.h"
#include "tools/kpx/PakWriter.h"

#include <enet/protocol.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using Tovarin::ClientCore::PlayerEnvironment;
namespace Kpx = Tovarin::Kpx;

namespace {

std::filesystem::path gSeedFolder;
bool gSeedFailed = false;

void PutSeed(char const *harness, std::string const &name, std::string const &bytes)
{
    std::filesystem::path const folder = gSeedFolder / harness;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write seed %s/%s\n", harness, name.c_str());
        gSeedFailed = true;
    }
}

std::string SeedText(Kpx::Bytes const &bytes) { return std::string(bytes.begin(), bytes.end()); }
Kpx::Bytes SeedBytes(std::string const &text) { return Kpx::Bytes(text.begin(), text.end()); }

std::string SeedU32(uint32_t value)
{
    std::string out;
    QMBINTest::PutU32(out, value);
    return out;
}

void MakePackSeeds()
{
    std::string const text = "<game name=\"seed\"><level id=\"1\"/></game>";
    Kpx::Bytes big(6000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + i / 13);
    struct Layout
    {
        uint8_t version;
        Kpx::Compression compressor;
        bool raw;
    };
    Layout const layouts[] = {{1, Kpx::Compression::NRV2B, false}, {2, Kpx::Compression::NRV2B, false},
                              {3, Kpx::Compression::ZLIB, false},  {4, Kpx::Compression::LZMA, true},
                              {5, Kpx::Compression::ZLIB, true},   {6, Kpx::Compression::LZMA, false},
                              {6, Kpx::Compression::ZLIB, true}};
    for (Layout const &layout : layouts) {
        Kpx::PakWriter writer;
        writer.SetVersion(layout.version);
        if (layout.version >= 3)
            writer.SetCompressor(layout.compressor);
        writer.AddEntry("Games/Seed.gam", SeedBytes(text));
        writer.AddEntry("Textures/empty.bin", Kpx::Bytes());
        writer.AddEntry("Sounds/big.bin", big, layout.raw ? Kpx::Storage::Raw : Kpx::Storage::Compressed);
        Kpx::Bytes pack;
        std::string error;
        if (!writer.Build(pack, &error)) {
            std::fprintf(stderr, "pack seed: %s\n", error.c_str());
            gSeedFailed = true;
            continue;
        }
        PutSeed("Pack",
                "v" + std::to_string(layout.version) + "_" + Kpx::GetCompressionName(layout.compressor) +
                    (layout.raw ? "_raw" : "") + ".kpx",
                SeedText(pack));
    }
}

void MakeDecoderSeeds()
{
    std::string const text = "Decoder seed: the same words, the same words, the same words again.";
    struct Kind
    {
        uint8_t selector;
        Kpx::Compression compression;
        char const *name;
    };
    Kind const kinds[] = {{0, Kpx::Compression::NRV2B, "nrv2b"},
                          {1, Kpx::Compression::ZLIB, "zlib"},
                          {2, Kpx::Compression::LZMA, "lzma"}};
    for (Kind const &kind : kinds) {
        Kpx::Bytes stream;
        if (!Kpx::PakWriter::Compress(kind.compression, SeedBytes(text), stream)) {
            gSeedFailed = true;
            continue;
        }
        std::string seed(1, char(kind.selector));
        seed += SeedU32(uint32_t(text.size()));
        PutSeed("Decoder", kind.name, seed + SeedText(stream));
    }
}

// A file written with the engine's typed writers, read back by the harness
// with the operations listed in front of it.
void MakeFileSeeds()
{
    std::filesystem::path const path = gSeedFolder / "file-seed.tmp";
    File file;
    if (!file.OpenForSave(path.c_str(), true)) {
        gSeedFailed = true;
        return;
    }
    unsigned char const block[64] = {1, 2, 3, 4, 5};
    file << (unsigned char)7 << (unsigned short)300 << 70000u << 1.5f << String("seed text");
    file.BeginWriteSection();
    file << 42u << String("inside");
    file.EndWriteSection();
    file.WriteCompressedBuffer(block, 16, 4);
    std::string const body(reinterpret_cast<char const *>(file.GetData()), file.GetDataSize());
    file.Close();
    std::filesystem::remove(path);
    // u8, u16, u32, float, string, section begin, u32, secure string, section
    // end, compressed block of 4 elements of 16 bytes.
    std::string const ops = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 11, 0, 2, 0, 8, 64, 12, 0, 10, 4};
    PutSeed("File", "typed", std::string(1, '\0') + char(ops.size()) + ops + body);
    PutSeed("File", "text", std::string(1, '\1') + char(4) + std::string{2, 0, 3, 0} + "12 3.5 words");
}

void MakeXMLSeeds()
{
    XMLDoc doc;
    XMLNode *root = doc.AppendChild("cfg", nullptr);
    root->SetAttribute("a", "1 & \"2\"");
    root->AppendChild("x", "hi <there>");
    root->AppendChild("y", nullptr)->SetAttribute("path", "C:\\games\\");
    root->AppendChild("z", "\tends with a tab\t");
    String const written = doc.GetXML(XMLDisplayOptions::GetDefault());
    PutSeed("XML", "written", std::string(1, '\0') + written.GetBuffer());
    PutSeed("XML", "mixed",
            std::string(1, '\0') +
                "<?xml version=\"1.0\"?><!-- c --><r><a>x</a>text<![CDATA[d]]><!DOCTYPE t></r>");
    PutSeed("XML", "tolerant", std::string(1, '\1') + "<a><b></c></b></a>");
}

void MakeScriptValueSeeds()
{
    AIVariable::Table inner;
    inner.Add(AIVariable());
    inner[0].SetStringValue(String("two"));
    AIVariable nested;
    nested.SetTableValue(&inner);
    AIVariable::Table outer;
    AIVariable number;
    number.SetNumberValue(2.5f);
    AIVariable flag;
    flag.SetBooleanValue(true);
    outer.Add(number);
    outer.Add(nested);
    outer.Add(flag);
    AIVariable value;
    value.SetTableValue(&outer);

    std::filesystem::path const path = gSeedFolder / "value-seed.tmp";
    File file;
    if (!file.OpenForSave(path.c_str(), true)) {
        gSeedFailed = true;
        return;
    }
    value.Save(file);
    std::string const saved(reinterpret_cast<char const *>(file.GetData()), file.GetDataSize());
    file.Close();
    std::filesystem::remove(path);
    PutSeed("ScriptValue", "table", saved);

    // A model file (version 10) with one table variable nested 20000 deep:
    // a reader without a depth bound runs out of stack.
    constexpr int kDepth = 20000;
    // Level k from the inside takes 9k + 5 bytes: its type, its count of
    // one and the section size of the level inside it.
    std::string element;
    for (int k = kDepth - 1; k > 0; --k)
        element += char(AIVariable::eTypeTable) + SeedU32(1) + SeedU32(uint32_t(9 * (k - 1) + 5));
    element += char(AIVariable::eTypeTable) + SeedU32(0);
    std::string variable = SeedU32(5) + "tDeep" + SeedU32(AIVariable::eTypeTable) + SeedU32(0);
    variable += SeedU32(1) + SeedU32(uint32_t(element.size())) + element;
    variable += std::string(2, '\0') + SeedU32(0);
    std::string model("\3\0\0\0NcX\x0a", 8);
    model += SeedU32(0) + SeedU32(1) + SeedU32(uint32_t(variable.size())) + variable;
    model += SeedU32(0) + SeedU32(0) + SeedU32(0) + SeedU32(0);
    PutSeed("ScriptValue", "aimodel_deep_table_20000.aim", model);
}

void MakeQMBINSeeds()
{
    using namespace QMBINTest;
    std::string stream = Control(QMBINFrame::eCodeJoinSession, 3);
    std::string names;
    PutString(names, "lobby");
    stream += Control(QMBINFrame::eCodeSessionList, 3, names, 'Y');
    stream +=
        Frame('M', 0, 0, Record(1, 3, "Seed", "onSeed", Arguments().Number(1.5f).Text("x").Boolean(true)));
    stream += Control(QMBINFrame::eCodePing, 3);
    PutSeed("QMBINFrame", "frames", "noise" + stream);
}

void MakeHTTPSeeds()
{
    PutSeed("HTTPResponse", "crlf", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n\r\nhello");
    PutSeed("HTTPResponse", "lf", "HTTP/1.1 302 Found\nLocation: /x\n\nmoved");
    PutSeed("HTTPResponse", "nolength", "HTTP/1.0 404 Not Found\r\n\r\nmissing body");
}

void MakePlayerEnvironmentSeeds()
{
    PlayerEnvironment::VariableTable variables;
    AIVariable value;
    value.SetNumberValue(12.0f);
    variables.Add(String("score"), value);
    value.SetNumberValue(1e-7f);
    variables.Add(String("small"), value);
    value.SetStringValue(String("a & <b> \"c\"\t"));
    variables.Add(String("text"), value);
    value.SetBooleanValue(true);
    variables.Add(String("flag"), value);
    variables.Add(String("\nnil"), AIVariable());
    Buffer payload;
    PlayerEnvironment::WriteBinaryPayload(variables, nullptr, payload);
    std::string const binary(reinterpret_cast<char const *>(payload.GetData()), payload.GetDataSize());
    PutSeed("PlayerEnvironment", "binary", std::string(1, '\1') + binary);
    Buffer image;
    PlayerEnvironment::CompressFileImage(payload, image);
    PutSeed("PlayerEnvironment", "file",
            std::string(1, '\0') +
                std::string(reinterpret_cast<char const *>(image.GetData()), image.GetDataSize()));
    Buffer xml;
    PlayerEnvironment::WriteEnvironmentXML(String("seed"), 1, variables, nullptr, xml);
    std::string const text(reinterpret_cast<char const *>(xml.GetData()), xml.GetDataSize());
    Buffer xmlPayload;
    xmlPayload.AddData(uint32_t(text.size()), text.data());
    PlayerEnvironment::CompressFileImage(xmlPayload, image);
    image.GetData()[0] = PlayerEnvironment::kKindXML;
    PutSeed("PlayerEnvironment", "xmlfile",
            std::string(1, '\0') +
                std::string(reinterpret_cast<char const *>(image.GetData()), image.GetDataSize()));
}

// Key presses with their text, releases, input-method text and reads.
void MakeKeyboardEventSeeds()
{
    std::string const press = {0, 4, 'a', 0, 0};
    std::string const text = {2, 1, 'a'};
    std::string const release = {1, 4, 'a', 0, 0};
    std::string const read = {3, 64};
    PutSeed("KeyboardEvent", "typed", press + text + release + read);
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += std::string{0, char(4 + i % 26), char('a' + i % 26), 0, 0};
    PutSeed("KeyboardEvent", "overflow", many + read + read);
    PutSeed(
        "KeyboardEvent", "composed",
        std::string{0, 8, 'e', 0, 0, 2, 3, '\xE2', '\x82', '\xAC', 2, 2, '\xF0', '\x9F', 0, 4, 'a', 0, 1} +
            read);
}

// HUD action writer operations (see HUDActionFuzz.cpp): an interpolation
// aimed at a component, a call that waits with its arguments, a message, a
// copy into a register and a restart.
void MakeHUDActionSeeds()
{
    std::string const number = {2, 0, 0, 0x7A, 0x44}; // 1000.0f
    std::string const interpolate = std::string{0, 10, 4, 0} + number + number +
                                    std::string{2, 0, 0, (char)0x80, 0x3F} + number + std::string{6};
    std::string const call = std::string{0, 2, 4, 6, 1, 1, 3, 2, 'h', 'i', 5, 7, 4, 1, 6};
    std::string const message = std::string{0, 3, 4, 8, 3, 1, 'M', 3, 1, 'h', 1, 1, 6};
    std::string const copy = std::string{0, 54, 4, 3} + number + number + std::string{2, 0, 0, 0x40, 0x40, 6};
    std::string const restart = std::string{0, 67, 6};
    PutSeed("HUDAction", "commands", interpolate + call + message + copy);
    PutSeed("HUDAction", "restart", interpolate + restart);
    PutSeed("HUDAction", "cut", std::string{0, 9, 4, 0, 7, 8, 7, 0});
}

// VAG images (a room byte first): every predictor, then the end flag.
void MakeVAGSeeds()
{
    std::string image(64, '\0');
    image.replace(0, 4, "VAGp");
    for (int predictor = 0; predictor < 5; ++predictor) {
        std::string block(16, '\0');
        block[0] = char(predictor << 4 | (predictor * 3));
        for (int i = 2; i < 16; ++i)
            block[size_t(i)] = char(i * 37 + predictor);
        image += block;
    }
    std::string end(16, '\0');
    end[1] = 7;
    PutSeed("VAG", "five_predictors", std::string(1, char(63)) + image + end);
    PutSeed("VAG", "two_blocks_of_room", std::string(1, char(2)) + image + end);
    PutSeed("VAG", "no_end_flag", std::string(1, char(63)) + image);
}

// Voice streams (format bytes and the pass length first): a tone encoded by
// the engine's own encoder, mono at 11025 Hz and as if it were stereo.
void MakeVoiceStreamSeeds()
{
    std::string const pcm = vantile::test::PCMBytes(vantile::test::Tone(1000.0, 11025, 6000, 12000.0));
    std::string const encoded = vantile::test::EncodeThroughStream(pcm, 11025);
    PutSeed("VoiceStream", "mono_11025", std::string{1, char(0x11), char(0x2B), 50} + encoded);
    PutSeed("VoiceStream", "stereo_22050", std::string{2, char(0x22), char(0x56), 9} + encoded);
}

// Music images: mono and stereo Ogg Vorbis, one of them longer than a queue
// of buffers would hold at once.
void MakeMusicStreamSeeds()
{
    auto put = [](char const *name, double seconds, int channels, int rate) {
        std::vector<uint8_t> const ogg = vantile::test::EncodeOggVorbis(
            vantile::test::SineWave(440.0, seconds, rate, channels), channels, rate, 0.0f);
        PutSeed("MusicStream", name, std::string(ogg.begin(), ogg.end()));
    };
    put("mono_8000", 0.5, 1, 8000);
    put("stereo_44100", 0.3, 2, 44100);
    put("mono_11025_long", 12.0, 1, 11025);
}

// Camera frames (the option byte, width, room and extra pitch first): a
// 4 x 2 frame for each converter, packed and through a padded device.
void MakeCaptureFrameSeeds()
{
    for (int converter = 0; converter < 5; ++converter)
        for (int flags : {0, 8 | 16, 32}) {
            std::string frame = {char(converter | flags), 4, 0, char(0), char(1), char(flags == 32 ? 4 : 0)};
            for (int i = 0; i < 40; ++i)
                frame += char(i * 29 + converter);
            PutSeed("CaptureFrame", "converter" + std::to_string(converter) + "_" + std::to_string(flags),
                    frame);
        }
}

// Script call sequences (see ScriptHandlesCalls.h), each through the Lua
// face and again through the native one: handles kept over the replacement
// of a shape's runtime mesh and of a camera's distortion mesh, over the
// removal of the AI models whose variables they name, over a component
// letting its pixel map go; resources named for another kind; counts past
// what buffers may hold; and a chain of hash tables 30 deep, each made by
// adding the last into a new one (copying twice per level took 2^30
// copies).
class ScriptHandlesSeed
{
public:
    explicit ScriptHandlesSeed(bool native) : bNative(native) {}

    ScriptHandlesSeed &Put(char const *package, char const *function, int slot, std::string const &arguments)
    {
        size_t const call = ScriptHandlesCalls::FindCall(package, function);
        if (call == ScriptHandlesCalls::kCallCount) {
            std::fprintf(stderr, "no script call %s.%s\n", package, function);
            gSeedFailed = true;
            return *this;
        }
        sBytes += char(call + (bNative ? ScriptHandlesCalls::kNativeFace : 0));
        sBytes += char(slot);
        sBytes += arguments;
        return *this;
    }
    std::string const &Bytes() const { return sBytes; }

private:
    bool bNative;
    std::string sBytes;
};

// Argument bytes: objects 0 shape, 1 camera, 2 AI object; texts by their
// place in kTexts; numbers below 16 as themselves, kSpecialNumbers[j] as
// 208 + j.
constexpr char kSeedShape = 0, kSeedCamera = 1, kSeedAIObject = 2;
constexpr char kSeedKeeper = 0, kSeedList = 1, kSeedMap = 2, kSeedDoc = 3, kSeedKey = 4, kSeedEmpty = 5,
               kSeedPix = 6, kSeedTexture = 7, kSeedTexture2 = 8, kSeedMesh = 9, kSeedPixelMap = 10,
               kSeedDocument = 15;
constexpr char SeedSpecial(int j) { return char(208 + j); }

// Nests `levels` (a multiple of 1024) new containers or elements below the
// one in slot `from`, in steps of at most 65536; the innermost ends in slot
// `to`.
void PutDeep(ScriptHandlesSeed &seed, char const *function, int from, int to, uint32_t levels)
{
    while (levels > 0) {
        uint32_t const step = levels < 65536 ? levels : 65536;
        auto const count = uint8_t(191 + step / 1024);
        if (ScriptHandlesCalls::DeepRepeatCount(count) != step) {
            std::fprintf(stderr, "no repeat count byte gives %u levels\n", step);
            gSeedFailed = true;
        }
        seed.Put("deep", function, to, {char(from), char(count)});
        levels -= step;
        from = to;
    }
}

// Levels past what a recursion per level leaves of the call stack in a
// sanitizer build, for the walks that release (a release takes less of the
// stack per level than a copy) and for those that copy.
constexpr uint32_t kSeedReleaseLevels = ScriptHandlesCalls::kMaxDeepLevels;
constexpr uint32_t kSeedCopyLevels = 32768;

// Tables, hash tables, the two nested in turn and an element chain, each
// built a level at a time far deeper than a game nests, then let go
// (removed, emptied, replaced and at the end of the call), or copied (into
// tables, hash tables, documents and AI variables), searched and written
// before they go.
void MakeDeepScriptHandlesSeeds(bool native, std::string const &face)
{
    ScriptHandlesSeed tables(native);
    tables.Put("table", "newInstance", 1, {});
    PutDeep(tables, "tables", 1, 2, kSeedReleaseLevels);
    tables.Put("table", "getSize", 7, {2}).Put("table", "removeLast", 7, {1});
    PutSeed("ScriptHandles", "deep_tables_let_go" + face, tables.Bytes());

    ScriptHandlesSeed tableCopies(native);
    tableCopies.Put("table", "newInstance", 1, {});
    PutDeep(tableCopies, "tables", 1, 2, kSeedCopyLevels);
    tableCopies.Put("table", "newInstance", 3, {})
        .Put("table", "copy", 7, {3, 1})
        .Put("table", "add", 7, {3, 1})
        .Put("table", "contains", 7, {3, 2})
        .Put("hashtable", "newInstance", 4, {})
        .Put("hashtable", "add", 7, {4, kSeedKey, 1})
        .Put("object", "setAIVariable", 7, {kSeedAIObject, kSeedKeeper, kSeedList, 1})
        .Put("user", "setAIVariable", 7, {0, kSeedKeeper, kSeedList, 3})
        .Put("table", "getLast", 5, {2})
        .Put("table", "empty", 7, {3});
    PutSeed("ScriptHandles", "deep_tables_copied" + face, tableCopies.Bytes());

    ScriptHandlesSeed hashTables(native);
    hashTables.Put("hashtable", "newInstance", 1, {});
    PutDeep(hashTables, "hashtables", 1, 2, kSeedReleaseLevels);
    hashTables.Put("hashtable", "getSize", 7, {2}).Put("hashtable", "remove", 7, {1, kSeedKey});
    PutSeed("ScriptHandles", "deep_hashtables_let_go" + face, hashTables.Bytes());

    ScriptHandlesSeed hashCopies(native);
    hashCopies.Put("hashtable", "newInstance", 1, {});
    PutDeep(hashCopies, "hashtables", 1, 2, kSeedCopyLevels);
    hashCopies.Put("hashtable", "newInstance", 3, {})
        .Put("hashtable", "copy", 7, {3, 1})
        .Put("hashtable", "newInstance", 4, {})
        .Put("hashtable", "add", 7, {4, kSeedEmpty, 1})
        .Put("hashtable", "contains", 7, {4, kSeedKey})
        .Put("table", "newInstance", 5, {})
        .Put("table", "add", 7, {5, 1})
        .Put("user", "setAIVariable", 7, {0, kSeedKeeper, kSeedMap, 1})
        .Put("object", "setAIVariable", 7, {kSeedAIObject, kSeedKeeper, kSeedMap, 4})
        .Put("hashtable", "empty", 7, {3});
    PutSeed("ScriptHandles", "deep_hashtables_copied" + face, hashCopies.Bytes());

    // A table in a hash table in a table, and so on.
    ScriptHandlesSeed mixed(native);
    mixed.Put("hashtable", "newInstance", 1, {});
    PutDeep(mixed, "mixed", 1, 2, kSeedCopyLevels);
    mixed.Put("hashtable", "newInstance", 3, {})
        .Put("hashtable", "copy", 7, {3, 1})
        .Put("table", "newInstance", 4, {})
        .Put("table", "add", 7, {4, 3})
        .Put("hashtable", "getAt", 5, {3, 0})
        .Put("table", "contains", 7, {5, 2})
        .Put("hashtable", "remove", 7, {1, kSeedKey})
        .Put("table", "removeFirst", 7, {4});
    PutSeed("ScriptHandles", "deep_tables_in_hashtables" + face, mixed.Bytes());

    ScriptHandlesSeed document(native);
    document.Put("xml", "newInstance", 1, {}).Put("xml", "getRootElement", 2, {1});
    PutDeep(document, "elements", 2, 3, kSeedReleaseLevels);
    document.Put("xml", "getElementName", 7, {3}).Put("xml", "empty", 7, {1});
    PutSeed("ScriptHandles", "deep_document_let_go" + face, document.Bytes());

    ScriptHandlesSeed documentCopies(native);
    documentCopies.Put("xml", "newInstance", 1, {}).Put("xml", "getRootElement", 2, {1});
    PutDeep(documentCopies, "elements", 2, 3, kSeedCopyLevels);
    documentCopies.Put("xml", "toString", 7, {3})
        .Put("xml", "toString", 7, {2})
        .Put("xml", "getElementParent", 7, {3})
        .Put("xml", "newInstance", 4, {})
        .Put("xml", "copy", 7, {4, 1})
        .Put("xml", "getRootElement", 5, {4})
        .Put("xml", "appendElementChildElement", 7, {5, 2})
        .Put("xml", "getElementFirstChildWithName", 6, {5, kSeedEmpty})
        .Put("xml", "removeElementChild", 7, {5, 6})
        .Put("object", "setAIVariable", 7, {kSeedAIObject, kSeedKeeper, kSeedDoc, 1})
        .Put("table", "newInstance", 6, {})
        .Put("table", "add", 7, {6, 1})
        .Put("xml", "removeElementChildAt", 7, {2, 0});
    PutSeed("ScriptHandles", "deep_document_copied" + face, documentCopies.Bytes());
}

void MakeScriptHandlesSeeds()
{
    for (bool native : {false, true}) {
        std::string const face = native ? "_native" : "_lua";
        PutSeed("ScriptHandles", "runtime_mesh_replaced" + face,
                ScriptHandlesSeed(native)
                    .Put("shape", "createRuntimeMesh", 1, {kSeedShape, 0})
                    .Put("mesh", "addSubset", 7, {1})
                    .Put("shape", "getMesh", 2, {kSeedShape})
                    .Put("shape", "createRuntimeMesh", 3, {kSeedShape, 0})
                    .Put("mesh", "getSubsetCount", 7, {1})
                    .Put("mesh", "createSubsetVertexBuffer", 7, {2, 0, 4})
                    .Put("shape", "setMesh", 7, {kSeedShape, 1})
                    .Put("mesh", "getSubsetCount", 7, {3})
                    .Bytes());
        PutSeed("ScriptHandles", "distortion_mesh_replaced" + face,
                ScriptHandlesSeed(native)
                    .Put("camera", "createDistortionMesh", 1, {kSeedCamera})
                    .Put("camera", "getDistortionMesh", 2, {kSeedCamera})
                    .Put("camera", "createDistortionMesh", 3, {kSeedCamera})
                    .Put("mesh", "addSubset", 7, {1})
                    .Put("mesh", "getSubsetCount", 7, {2})
                    .Put("mesh", "addSubset", 7, {3})
                    .Bytes());
        for (char const *owner : {"object", "user"}) {
            char const who = owner[0] == 'o' ? kSeedAIObject : 0;
            PutSeed("ScriptHandles", std::string(owner) + "_model_removed" + face,
                    ScriptHandlesSeed(native)
                        .Put(owner, "getAIVariable", 1, {who, kSeedKeeper, kSeedList})
                        .Put(owner, "getAIVariable", 2, {who, kSeedKeeper, kSeedMap})
                        .Put(owner, "getAIVariable", 3, {who, kSeedKeeper, kSeedDoc})
                        .Put("table", "getSize", 7, {1})
                        .Put(owner, "removeAIModel", 7, {who, kSeedKeeper})
                        .Put("table", "getAt", 7, {1, 0})
                        .Put("table", "add", 7, {1, 2})
                        .Put("hashtable", "get", 7, {2, kSeedKey})
                        .Put("hashtable", "add", 7, {2, kSeedKey, 3})
                        .Put("xml", "getRootElement", 7, {3})
                        .Put("xml", "createFromString", 7, {3, kSeedKey})
                        .Put(owner, "addAIModel", 7, {who, kSeedKeeper})
                        .Put(owner, "getAIVariable", 4, {who, kSeedKeeper, kSeedList})
                        .Put("table", "getSize", 7, {4})
                        .Bytes());
        }
        PutSeed("ScriptHandles", "pixel_map_let_go" + face,
                ScriptHandlesSeed(native)
                    .Put("hud", "getPixelMap", 1, {0})
                    .Put("pixelmap", "getResourceHandle", 2, {kSeedPix})
                    .Put("pixelmap", "getWidth", 7, {1})
                    .Put("hud", "setPixelMap", 7, {0, kSeedEmpty})
                    .Put("pixelmap", "getWidth", 7, {1})
                    .Put("pixelmap", "lock", 7, {2})
                    .Put("pixelmap", "setPixel", 7, {2, 1, 1, 9, 9, 9, 9})
                    .Put("pixelmap", "getPixel", 7, {2, 1, 1})
                    .Put("pixelmap", "unlock", 7, {2})
                    .Bytes());
        PutSeed("ScriptHandles", "resources_of_another_kind" + face,
                ScriptHandlesSeed(native)
                    .Put("object", "setSoundBank", 7, {kSeedShape, kSeedTexture})
                    .Put("object", "setAnimBank", 7, {kSeedShape, kSeedTexture2})
                    .Put("object", "addAIModel", 7, {kSeedAIObject, kSeedTexture})
                    .Put("mesh", "getResourceHandle", 1, {kSeedTexture})
                    .Put("mesh", "addSubset", 7, {1})
                    .Put("pixelmap", "getResourceHandle", 2, {kSeedMesh})
                    .Put("pixelmap", "getWidth", 7, {2})
                    .Put("mesh", "getResourceHandle", 3, {kSeedMesh})
                    .Put("shape", "setMesh", 7, {kSeedShape, 3})
                    .Put("pixelmap", "getResourceHandle", 4, {kSeedPixelMap})
                    .Put("pixelmap", "lock", 7, {4})
                    .Bytes());
        PutSeed("ScriptHandles", "counts_past_the_buffers" + face,
                ScriptHandlesSeed(native)
                    .Put("shape", "createRuntimeMesh", 1, {kSeedShape, 0})
                    .Put("mesh", "addSubset", 7, {1})
                    .Put("mesh", "createSubsetVertexBuffer", 7, {1, 0, SeedSpecial(6)})
                    .Put("mesh", "createSubsetVertexBuffer", 7, {1, 0, SeedSpecial(7)})
                    .Put("mesh", "createSubsetIndexBuffer", 7, {1, 0, 0, SeedSpecial(6), 1})
                    .Put("mesh", "createSubsetVertexBuffer", 7, {1, 0, 4})
                    .Put("shape", "createMeshSubsetVertexColorBuffer", 7, {kSeedShape, 0})
                    .Put("shape", "lockMeshSubsetVertexColorBuffer", 7, {kSeedShape, 0, 3})
                    .Put("shape", "setMeshSubsetVertexColor", 7, {kSeedShape, 0, SeedSpecial(11), 1, 1, 1, 1})
                    .Put("mesh", "setSubsetVertexPosition", 7, {1, 0, SeedSpecial(7), 1, 1, 1})
                    .Bytes());
        // Handles into documents held by a table, an object's and the
        // user's variables and a hash table, used after each holder let the
        // document go.
        PutSeed("ScriptHandles", "documents_let_go" + face,
                ScriptHandlesSeed(native)
                    .Put("table", "newInstance", 1, {})
                    .Put("xml", "newInstance", 2, {})
                    .Put("xml", "createFromString", 7, {2, kSeedDocument})
                    .Put("table", "add", 7, {1, 2})
                    .Put("table", "getAt", 3, {1, 0})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("xml", "getElementChildAt", 5, {4, 0})
                    .Put("xml", "getElementAttributeAt", 6, {5, 0})
                    .Put("table", "removeAt", 7, {1, 0})
                    .Put("xml", "getElementName", 7, {5})
                    .Put("xml", "setAttributeValue", 7, {6, kSeedKey})
                    .Put("object", "getAIVariable", 3, {kSeedAIObject, kSeedKeeper, kSeedDoc})
                    .Put("xml", "createFromString", 7, {3, kSeedDocument})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("xml", "getElementAttributeAt", 5, {4, 0})
                    .Put("object", "setAIVariable", 7, {kSeedAIObject, kSeedKeeper, kSeedDoc, 2})
                    .Put("xml", "getElementName", 7, {5})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("xml", "getElementChildAt", 5, {4, 0})
                    .Put("object", "removeAIModel", 7, {kSeedAIObject, kSeedKeeper})
                    .Put("xml", "getElementName", 7, {5})
                    .Put("user", "getAIVariable", 3, {0, kSeedKeeper, kSeedDoc})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("user", "setAIVariable", 7, {0, kSeedKeeper, kSeedDoc, 2})
                    .Put("xml", "getElementName", 7, {4})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("user", "removeAIModel", 7, {0, kSeedKeeper})
                    .Put("xml", "getElementName", 7, {4})
                    .Put("hashtable", "newInstance", 1, {})
                    .Put("hashtable", "add", 7, {1, kSeedKey, 2})
                    .Put("hashtable", "get", 3, {1, kSeedKey})
                    .Put("xml", "getRootElement", 4, {3})
                    .Put("xml", "getElementAttributeAt", 5, {4, 0})
                    .Put("hashtable", "empty", 7, {1})
                    .Put("xml", "getElementName", 7, {4})
                    .Put("xml", "getElementName", 7, {5})
                    .Bytes());
        ScriptHandlesSeed chain(native);
        chain.Put("hashtable", "newInstance", 1, {});
        for (int i = 0; i < 30; ++i)
            chain.Put("hashtable", "newInstance", 2, {})
                .Put("hashtable", "add", 7, {2, kSeedKey, 1})
                .Put("hashtable", "copy", 7, {1, 2});
        chain.Put("hashtable", "get", 3, {1, kSeedKey});
        PutSeed("ScriptHandles", "hash_table_chain_30_deep" + face, chain.Bytes());
        MakeDeepScriptHandlesSeeds(native, face);
    }
}

} // namespace

// Dynamics call lists (DynamicsFuzzOps.h): the values the physics library
// cannot take given to a body's setters, to the scene's settings and to the
// floor, each followed by frames; a finite velocity the step grows past the
// world; and a hinge pair whose body is moved out of the world.
void MakeDynamicsSeeds()
{
    namespace D = DynamicsFuzzOps;
    auto call = [](std::string &out, D::Op op, uint8_t target, std::initializer_list<uint8_t> values) {
        out += char(op);
        out += char(target);
        for (uint8_t value : values)
            out += char(value);
    };
    auto frames = [&call](std::string &out) {
        call(out, D::kFrames, 0, {D::kRawValue, 0x89, 0x88, 0x88, 0x3C, 30});
    };
    std::string setters;
    call(setters, D::kVelocity, 0x40, {D::kZero, D::kZero, D::kNaN});
    frames(setters);
    call(setters, D::kBox, 1, {D::kNaN, D::kOne, D::kOne});
    call(setters, D::kMass, 2, {D::kInfinity});
    call(setters, D::kDamping, 0, {D::kNaN, D::kOne, D::kOne});
    call(setters, D::kSurface, 1, {D::kNaN});
    call(setters, D::kForce, 2, {D::kLargestFloat, D::kLargestFloat, D::kZero, 0});
    call(setters, D::kForce, 2, {D::kLargestFloat, D::kLargestFloat, D::kZero, 0});
    frames(setters);
    PutSeed("Dynamics", "setters", setters);

    std::string scene;
    call(scene, D::kGravity, 0, {D::kZero, D::kNaN, D::kZero});
    call(scene, D::kTimeStep, 0, {D::kInfinity});
    call(scene, D::kTimeFactor, 0, {D::kNaN});
    frames(scene);
    call(scene, D::kIterations, 0, {0xFF, 0xFF, 0xFF, 0xFF});
    call(scene, D::kFloor, 0, {D::kHuge, D::kZero, D::kZero});
    call(scene, D::kFloor, 0x40,
         {D::kZero, D::kNaN, D::kOne, D::kZero, D::kZero, D::kZero, D::kZero, D::kZero, D::kZero, D::kTen,
          D::kZero, D::kZero, D::kZero});
    call(scene, D::kRay, 0, {D::kZero, D::kTen, D::kZero, D::kNaN, D::kZero, D::kZero, D::kTen});
    frames(scene);
    PutSeed("Dynamics", "scene", scene);

    std::string runaway;
    call(runaway, D::kVelocity, 0, {D::kHuge, D::kZero, D::kZero});
    call(runaway, D::kTranslate, 1, {D::kHuge, D::kZero, D::kZero});
    call(runaway, D::kJoint, 2, {1, 2});
    call(runaway, D::kJointSetting, 2, {4, 1, D::kZero, D::kInfinity, D::kZero});
    frames(runaway);
    call(runaway, D::kTranslate, 2, {D::kPastWorld, D::kZero, D::kZero});
    frames(runaway);
    PutSeed("Dynamics", "runaway", runaway);
}

// Action sequences of the network service harness (the set-up bytes, then
// actions; see NetServiceFuzz.cpp for their operands).
class NetServiceSeed
{
public:
    enum Action : unsigned char
    {
        kOpen,
        kConnectAgain,
        kConfirm,
        kControl,
        kPing,
        kScript,
        kFrameUpdate,
        kRaw,
        kOversized,
        kFlood,
        kGoodbye,
        kFrames,
        kSilence,
        kDatagram,
        kRoom,
        kReaction,
    };
    // Identities and the frame times of the harness's tables.
    enum : unsigned char
    {
        kTomas,
        kInes,
        kKai,
        kMallory,
        kNobody,
        kRhea,
    };
    enum : unsigned char
    {
        kNoTime,
        kFrameTime,
        kTenth,
        kSecond,
        kFiveSeconds,
    };
    // Control message kinds.
    enum : unsigned char
    {
        kPeerConnectionConfirmed,
        kPeerDisconnected,
        kPeerLeave,
    };

    NetServiceSeed(unsigned char setup, unsigned char timeOut) { sBytes = {char(setup), char(timeOut)}; }

    NetServiceSeed &Put(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            sBytes += char(b);
        return *this;
    }
    NetServiceSeed &Open(int slot, int identity, bool elsewhere = false, bool impostor = false)
    {
        return Put({kOpen, slot | identity << 3 | (elsewhere ? 0x40 : 0) | (impostor ? 0x80 : 0)});
    }
    NetServiceSeed &Frames(int count, int time = kFrameTime)
    {
        return Put({kFrames, (count - 1) | time << 3});
    }
    NetServiceSeed &Confirm(int slot) { return Put({kConfirm, slot, 0, 0}); }
    NetServiceSeed &Control(int slot, int kind, int named) { return Put({kControl, slot, kind, named}); }
    NetServiceSeed &Body(int action, int slot, int how, std::string const &body)
    {
        Put({action, slot, how, int(body.size())});
        sBytes += body;
        return *this;
    }
    NetServiceSeed &Zeros(size_t count)
    {
        sBytes.append(count, '\0');
        return *this;
    }
    std::string const &Bytes() const { return sBytes; }

private:
    std::string sBytes;
};

void MakeNetServiceSeeds()
{
    using S = NetServiceSeed;
    auto f32 = [](float value) {
        std::string out(4, '\0');
        memcpy(out.data(), &value, 4);
        return out;
    };
    // A script message's body: four values (nil, 1.5, "abc", true).
    std::string const hit = std::string("\x04\x00", 2) + "\x01" + f32(1.5f) +
                            std::string("\x02"
                                        "abc\0",
                                        5) +
                            std::string("\x03\x01", 2);
    // A client's frame update (one held object, one player) and a server's
    // (one of each).
    std::string client = "\x01";
    client += '\0';
    for (int i = 0; i < 6; ++i)
        client += f32(float(i));
    client += "\x01";
    client += '\0';
    for (int i = 0; i < 9; ++i)
        client += f32(0.5f * float(i));
    std::string server = "\x01";
    for (int i = 0; i < 6; ++i)
        server += f32(float(i));
    server += "\x01";
    for (int i = 0; i < 8; ++i)
        server += f32(float(i));
    server += "\x01";
    for (int i = 0; i < 4; ++i)
        server += f32(float(-i));

    // Confirmed members send every kind of message, as clients of the owner
    // and server Rhea, and then as the owner Tomas and his client Ines to
    // Rhea, another client; Ines, not the owner, and at last the owner ask
    // Rhea to leave.
    for (int setup : {0, 1}) {
        S seed(static_cast<unsigned char>(setup), 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        seed.Open(1, S::kInes).Frames(2).Confirm(1).Frames(2);
        seed.Body(S::kScript, 0, 0, hit).Body(S::kScript, 1, 1, std::string("\0", 1)).Frames(3);
        seed.Control(0, S::kPeerConnectionConfirmed, 0).Frames(1);
        seed.Control(0, S::kPeerDisconnected, S::kInes).Frames(2);
        seed.Control(1, S::kPeerLeave, S::kRhea).Frames(2);
        seed.Put({S::kPing, 0, 0}).Put({S::kPing, 0, 1}).Frames(2);
        seed.Body(S::kScript, 0, 0, hit).Body(S::kScript, 0, 1, std::string("\0", 1)).Frames(2);
        seed.Body(S::kFrameUpdate, 0, 0, client).Body(S::kFrameUpdate, 0, 1, server).Frames(2);
        seed.Put({S::kRaw, 0, 1, 1, 0, 7}).Put({S::kOversized, 0, 2, 0, 1}).Frames(3);
        seed.Control(0, S::kPeerLeave, S::kRhea).Frames(2);
        seed.Put({S::kGoodbye, 0, 0}).Frames(3);
        PutSeed("NetService", setup == 0 ? "member_every_message_to_owner" : "server_every_message_to_client",
                seed.Bytes());
    }

    // A stranger from 127.0.0.2 completes its handshake; then strangers
    // leave handshakes half open: three from 127.0.0.2 and forged connect
    // requests from there, three from 127.0.0.1; then frames pass the time
    // to confirm, and Tomas connects and confirms.
    {
        S seed(0, 200);
        seed.Open(5, S::kNobody, true).Frames(3);
        for (int slot = 0; slot < 3; ++slot)
            seed.Open(slot, S::kNobody, true).Put({S::kSilence, slot});
        for (int i = 0; i < 6; ++i)
            seed.Put({S::kDatagram, 3, i, 3}).Frames(1);
        seed.Open(3, S::kMallory).Put({S::kSilence, 3}).Put({S::kConnectAgain, 3}).Put({S::kConnectAgain, 3});
        seed.Frames(4, S::kSecond).Frames(2, S::kFiveSeconds);
        seed.Open(4, S::kTomas).Frames(3).Confirm(4).Frames(3);
        PutSeed("NetService", "strangers_half_open", seed.Bytes());
    }

    // A confirmed member floods the host with small packets, reliable and
    // not, while frames go on.
    {
        S seed(0, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        for (int i = 0; i < 4; ++i)
            seed.Put({S::kFlood, 0, 0x7f | (i % 2) << 7, 9 + 11 * (i % 3)}).Frames(2);
        seed.Put({S::kFlood, 0, 0xff, 2}).Frames(8);
        PutSeed("NetService", "member_flood", seed.Bytes());
    }

    // Rhea dials Tomas (she initiates), who confirms and ends the handshake;
    // Ines reports Tomas lost while his link to Rhea lives; a script handler
    // closes the host on a message, and the room is entered again.
    {
        S seed(0x08, 100);
        seed.Open(0, S::kTomas).Frames(3).Confirm(0).Frames(2);
        seed.Control(0, S::kPeerConnectionConfirmed, 0).Frames(2);
        seed.Open(1, S::kInes).Frames(2).Confirm(1).Frames(2);
        seed.Control(1, S::kPeerDisconnected, S::kTomas).Frames(3);
        seed.Put({S::kReaction, 3}).Body(S::kScript, 1, 0, hit).Frames(2);
        seed.Put({S::kRoom, 6, 0}).Put({S::kReaction, 5}).Open(2, S::kInes).Frames(2).Confirm(2);
        seed.Body(S::kScript, 2, 1, std::string("\0", 1)).Frames(3);
        PutSeed("NetService", "dialled_member_and_handler_closing_the_host", seed.Bytes());
    }

    // Kai's host confirms before Kai is in the room (an early connection)
    // and answers the handshake; the room then takes Kai in, and he answers
    // again. Then, with the owner kicking those it loses, Kai goes away, and
    // the room says Tomas has left.
    {
        S seed(0x40, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        seed.Open(2, S::kKai).Frames(2).Confirm(2).Frames(2);
        seed.Control(2, S::kPeerConnectionConfirmed, 0).Frames(2);
        seed.Put({S::kRoom, 0, S::kKai}).Frames(2);
        seed.Control(2, S::kPeerConnectionConfirmed, 0).Frames(2);
        seed.Put({S::kRoom, 8, 0}).Put({S::kGoodbye, 2, 0}).Frames(3);
        seed.Put({S::kRoom, 1, S::kTomas}).Frames(3);
        PutSeed("NetService", "early_member_answers_and_members_go", seed.Bytes());
    }

    // Rhea is a client of Tomas's server; Ines, not the server, answers a
    // ping that was never asked of her, and an impostor claims Tomas.
    {
        S seed(0x01, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(3);
        seed.Open(1, S::kInes).Frames(2).Confirm(1).Frames(2);
        seed.Put({S::kPing, 1, 1}).Put({S::kPing, 0, 1}).Frames(2);
        seed.Open(2, S::kTomas, false, true).Frames(2).Confirm(2).Frames(2);
        seed.Put({S::kGoodbye, 0, 2}).Frames(2).Control(1, S::kPeerLeave, S::kRhea).Frames(2);
        PutSeed("NetService", "client_pings_and_impostor", seed.Bytes());
    }

    // ENet datagrams built command by command (action 13, kind bits 2-3 2):
    // from an actor's host socket as that host addresses the service, or
    // from a stranger's at 127.0.0.2 with a peer word of its own. A group:
    // command byte, channel, repeats - 1, steps, reliable sequence number,
    // the command's fields.
    enum : int
    {
        kUp = 1,
        kDown = 2,
        kFirstUp = 1 << 2,
        kFirstDown = 2 << 2,
        kPayload = 0x10,
    };
    auto datagram = [](S &seed, int actor, bool stranger, int copies, std::initializer_list<int> groups) {
        seed.Put({S::kDatagram, 0x08 | (stranger ? 2 : 0) | actor << 4, (copies - 1) | 0x10});
        if (stranger)
            seed.Put({0x00, 0x00});
        seed.Put(groups);
    };
    // Empty unreliable packets on channel 1 behind reliable packet 5, which
    // never comes, numbered upwards or downwards.
    for (int downwards : {0, 1}) {
        S seed(0, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        seed.Open(1, S::kInes).Frames(2).Confirm(1).Frames(2);
        int const first = downwards ? 0xff : 0x00;
        int const step = downwards ? kFirstDown : kFirstUp;
        for (int frame = 0; frame < 6; ++frame) {
            // 511 a datagram, more than an ENet host packs into one.
            datagram(seed, 0, false, 16,
                     {ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 1, 255, step, 0, 5, first, 0x10, 0, 0,
                      ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 1, 254, step, 0, 5, first, 0x80, 0, 0});
            // 32 a datagram.
            datagram(seed, 0, false, 16,
                     {ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 1, 31, step, 0, 5, first, frame, 0, 0});
            seed.Body(S::kScript, 1, 0, hit).Frames(1);
        }
        PutSeed("NetService", downwards ? "held_empty_packets_downwards" : "held_empty_packets_upwards",
                seed.Bytes());
    }
    // Tomas sends sixteen datagrams of 511 empty unsequenced packets, then of
    // 32, while Ines sends script messages.
    {
        S seed(0, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        seed.Open(1, S::kInes).Frames(2).Confirm(1).Frames(2);
        int const unsequenced =
            int(ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) | int(ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED);
        datagram(seed, 0, false, 16, {unsequenced, 1, 255, kFirstUp, 0, 0, 0, 1, 0, 0,
                                      unsequenced, 1, 254, kFirstUp, 0, 0, 2, 1, 0, 0});
        seed.Body(S::kScript, 1, 0, hit).Frames(1);
        for (int frame = 0; frame < 4; ++frame) {
            datagram(seed, 0, false, 16, {unsequenced, 2, 31, kFirstUp | kPayload, 0, 0, 4 + frame, 0, 0, 2});
            seed.Body(S::kScript, 1, 0, hit).Frames(1);
        }
        seed.Frames(3);
        PutSeed("NetService", "packed_unsequenced_flood", seed.Bytes());
    }
    // A stranger at 127.0.0.2 sends datagrams longer than ENet reads, and
    // forged ones naming slot 0, around Tomas's messages.
    {
        S seed(0, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        for (int frame = 0; frame < 4; ++frame) {
            datagram(seed, 0, true, 2,
                     {ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 1, 255, kPayload, 0, 1, 0, 1, 0x01, 0});
            seed.Body(S::kScript, 0, 0, hit);
            datagram(seed, 0, true, 1,
                     {int(ENET_PROTOCOL_COMMAND_PING) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE), 0xff,
                      200, kUp, 0, 9});
            seed.Frames(1);
        }
        seed.Frames(2);
        PutSeed("NetService", "stranger_datagrams_too_long", seed.Bytes());
    }
    // Tomas sends every command once with full payloads, and fragments whose
    // count, number, offset and total the group gives, on any channel.
    {
        S seed(0, 100);
        seed.Open(0, S::kTomas).Frames(2).Confirm(0).Frames(2);
        int const ack = ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
        datagram(seed, 0, false, 1,
                 {ENET_PROTOCOL_COMMAND_ACKNOWLEDGE,
                  0xff,
                  0,
                  0,
                  0,
                  1,
                  0,
                  1,
                  0,
                  0,
                  ENET_PROTOCOL_COMMAND_PING | ack,
                  0xff,
                  3,
                  kUp,
                  0,
                  2,
                  ENET_PROTOCOL_COMMAND_SEND_RELIABLE | ack,
                  1,
                  0,
                  kPayload,
                  0,
                  2,
                  0,
                  40,
                  ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE,
                  2,
                  0,
                  kPayload,
                  0,
                  0,
                  0,
                  1,
                  0,
                  64,
                  ENET_PROTOCOL_COMMAND_SEND_FRAGMENT | ack,
                  1,
                  3,
                  kUp | kPayload,
                  0,
                  3,
                  0,
                  3,
                  0,
                  16,
                  0x00,
                  0x0f,
                  0xff,
                  0xff,
                  0,
                  0,
                  0,
                  1,
                  0,
                  0,
                  0x10,
                  0,
                  0,
                  0,
                  0,
                  0,
                  ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT,
                  2,
                  2,
                  kFirstUp | kPayload,
                  0,
                  0,
                  0,
                  7,
                  0,
                  8,
                  0,
                  0,
                  0,
                  3,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  24,
                  0,
                  0,
                  0,
                  0,
                  ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT | ack,
                  0xff,
                  0,
                  0,
                  0,
                  4,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE | ack,
                  0xff,
                  0,
                  0,
                  0,
                  5,
                  0,
                  0,
                  0x13,
                  0x88,
                  0,
                  0,
                  0,
                  2,
                  0,
                  0,
                  0,
                  2,
                  int(ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) | int(ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED),
                  7,
                  0,
                  kPayload,
                  0,
                  0,
                  0,
                  9,
                  0x0f,
                  0xf0,
                  ENET_PROTOCOL_COMMAND_VERIFY_CONNECT,
                  0xff,
                  0,
                  0,
                  0,
                  6});
        seed.Zeros(sizeof(ENetProtocolVerifyConnect) - 4);
        datagram(seed, 0, false, 1, {ENET_PROTOCOL_COMMAND_CONNECT | ack, 0xff, 0, 0, 0, 7});
        seed.Zeros(sizeof(ENetProtocolConnect) - 4);
        datagram(seed, 0, false, 1,
                 {ENET_PROTOCOL_COMMAND_DISCONNECT | ack, 0xff, 0, 0x20, 0, 8, 0, 0, 0, 0});
        seed.Frames(3).Body(S::kScript, 0, 0, hit).Frames(3);
        PutSeed("NetService", "every_command_from_a_member", seed.Bytes());
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    gSeedFolder = argv[1];
    std::filesystem::create_directories(gSeedFolder);
    MakePackSeeds();
    MakeDecoderSeeds();
    MakeFileSeeds();
    MakeXMLSeeds();
    MakeScriptValueSeeds();
    MakeQMBINSeeds();
    MakeHTTPSeeds();
    MakePlayerEnvironmentSeeds();
    MakeKeyboardEventSeeds();
    MakeVAGSeeds();
    MakeHUDActionSeeds();
    MakeScriptHandlesSeeds();
    MakeDynamicsSeeds();
    MakeMusicStreamSeeds();
    MakeCaptureFrameSeeds();
    MakeVoiceStreamSeeds();
    MakeNetServiceSeeds();
    if (!MakeResourceSeeds(gSeedFolder, PutSeed))
        gSeedFailed = true;
    if (!MakeMovieSeeds(PutSeed))
        gSeedFailed = true;
    return gSeedFailed ? 1 : 0;
}
