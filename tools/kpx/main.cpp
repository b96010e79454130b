// kpx: creates, lists, checks and extracts pack files (".kpx").
//
//   kpx create <folder> <pack> [--version 0..6] [--compressor zlib|lzma]
//                              [--raw | --smallest] [--sign-plugins <cert.pem> <key.pem>]
//   kpx list <pack> [--offset <n>]
//   kpx check <pack> [--offset <n>]
//   kpx extract <pack> <folder> [--offset <n>] [--force]
//
// Every failure names its reason. extract leaves files that already exist
// alone unless --force is given; create leaves the pack it writes out of
// the pack when it lies in the folder being packed.
// Packs below version 3 always hold NRV2B entries. --raw stores entries of
// more than 4096 bytes uncompressed (version 4 on), so the engine can stream
// them; --smallest does so only where compression does not help.

#include "files/PakFile.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "tools/kpx/PakWriter.h"
#include "tools/kpx/PluginSigner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;
using namespace Tovarin::Kpx;

namespace {

int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  kpx create <folder> <pack> [--version 0..6] [--compressor zlib|lzma]\n"
            "                             [--raw | --smallest] [--sign-plugins <cert.pem> <key.pem>]\n"
            "  kpx list <pack> [--offset <n>]\n"
            "  kpx check <pack> [--offset <n>]\n"
            "  kpx extract <pack> <folder> [--offset <n>] [--force]\n");
    return 2;
}

bool ParseNumber(char const *text, unsigned long maximum, unsigned long &value)
{
    char *end = nullptr;
    value = strtoul(text, &end, 10);
    return end != text && *end == '\0' && value <= maximum;
}

int Create(std::vector<std::string> const &args)
{
    if (args.size() < 2)
        return Usage();
    PakWriter writer;
    Storage storage = Storage::Compressed;
    std::string certificate, key;
    for (size_t i = 2; i < args.size(); ++i) {
        unsigned long number = 0;
        if (args[i] == "--version" && i + 1 < args.size() && ParseNumber(args[i + 1].c_str(), 6, number)) {
            writer.SetVersion(uint8_t(number));
            ++i;
        } else if (args[i] == "--compressor" && i + 1 < args.size()) {
            std::optional<Compression> compression = ParseCompression(args[++i]);
            if (!compression || !writer.SetCompressor(*compression)) {
                fprintf(stderr, "kpx: the compressor is zlib or lzma\n");
                return 2;
            }
        } else if (args[i] == "--raw") {
            storage = Storage::Raw;
        } else if (args[i] == "--smallest") {
            storage = Storage::Smallest;
        } else if (args[i] == "--sign-plugins" && i + 2 < args.size()) {
            certificate = args[i + 1];
            key = args[i + 2];
            i += 2;
        } else {
            return Usage();
        }
    }
    std::string error;
    if (!writer.AddFolder(args[0], storage, &error, args[1]) ||
        (!certificate.empty() && !PluginSigner::SignPlugins(writer, certificate, key, &error)) ||
        !writer.WriteFile(args[1], &error)) {
        fprintf(stderr, "kpx: %s\n", error.c_str());
        return 1;
    }
    printf("%s: version %u, %zu entries\n", args[1].c_str(), unsigned(writer.GetVersion()),
           writer.GetEntries().size());
    return 0;
}

bool ParseOffset(std::vector<std::string> const &args, size_t from, uint32_t &offset)
{
    offset = 0;
    if (args.size() == from)
        return true;
    unsigned long number = 0;
    if (args.size() != from + 2 || args[from] != "--offset" ||
        !ParseNumber(args[from + 1].c_str(), UINT32_MAX, number))
        return false;
    offset = uint32_t(number);
    return true;
}

// Empty when the file opens for reading, else the system's reason.
std::string OpenProblem(std::string const &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return strerror(errno);
    fclose(file);
    return std::string();
}

bool Open(PakFile &pak, std::string const &path, uint32_t offset)
{
    std::string const problem = OpenProblem(path);
    if (!problem.empty()) {
        fprintf(stderr, "kpx: cannot open '%s': %s\n", path.c_str(), problem.c_str());
        return false;
    }
    if (!pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), offset, nullptr, false)) {
        fprintf(stderr, "kpx: '%s' is not a pack, or its header or index is damaged\n", path.c_str());
        return false;
    }
    pak.SetUsePakSystem(true);
    return true;
}

// The reader's last warning, which tells why an entry could not be read.
std::string &LastWarning()
{
    static std::string text;
    return text;
}

// Reads an entry whole; false with the reason: its bytes fail their
// checksum, or they do not decompress.
bool ReadEntry(PakFile &pak, uint32_t i, Buffer &data, std::string &problem)
{
    uint32_t size = 0;
    LastWarning().clear();
    if (pak.OpenFile(pak.GetFileNameAt(i), &data, size, 0, 0))
        return true;
    if (LastWarning().find("CRC Check failed") != std::string::npos)
        problem = "it fails its checksum";
    else if (LastWarning().find("decompression failed") != std::string::npos)
        problem = "it does not decompress";
    else
        problem = "it cannot be read from the pack";
    return false;
}

int List(std::vector<std::string> const &args)
{
    uint32_t offset = 0;
    if (args.empty() || !ParseOffset(args, 1, offset))
        return Usage();
    PakFile pak;
    if (!Open(pak, args[0], offset))
        return 1;
    printf("version %u, %u entries\n", unsigned(pak.GetVersion()), pak.GetFileCount());
    printf("%10s %10s %8s %5s  %s\n", "size", "stored", "crc", "flags", "name");
    for (uint32_t i = 0; i < pak.GetFileCount(); ++i) {
        PakFile::PakFileEntry const *entry = pak.GetPakFileEntryAt(i);
        printf("%10u %10u %08x %5x  %s\n", entry->iSize, entry->iStoredSize, entry->iCRC, entry->iFlags,
               entry->sName.GetBuffer());
    }
    return 0;
}

int Check(std::vector<std::string> const &args)
{
    uint32_t offset = 0;
    if (args.empty() || !ParseOffset(args, 1, offset))
        return Usage();
    PakFile pak;
    if (!Open(pak, args[0], offset))
        return 1;
    // Every entry is read whole, so that each damaged one is named.
    int damaged = 0;
    for (uint32_t i = 0; i < pak.GetFileCount(); ++i) {
        Buffer data;
        std::string problem;
        if (!ReadEntry(pak, i, data, problem)) {
            fprintf(stderr, "kpx: entry '%s' is damaged: %s\n", pak.GetFileNameAt(i).GetBuffer(),
                    problem.c_str());
            ++damaged;
        }
    }
    if (damaged != 0) {
        printf("%s: damaged, %d of %u entries\n", args[0].c_str(), damaged, pak.GetFileCount());
        return 1;
    }
    printf("%s: valid\n", args[0].c_str());
    return 0;
}

// Entry names become paths under the target folder; none may leave it.
bool IsSafeName(std::string const &name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    for (std::filesystem::path const &part : std::filesystem::path(name))
        if (part == "..")
            return false;
    return true;
}

// Writes the bytes to `target`; false with the system's reason. An existing
// file is replaced only when `force` is set.
bool WriteEntry(std::filesystem::path const &target, Buffer const &data, bool force, std::string &problem)
{
    FILE *file = fopen(target.c_str(), force ? "wb" : "wbx");
    if (file == nullptr) {
        problem = errno == EEXIST ? "the file exists (--force replaces it)" : strerror(errno);
        return false;
    }
    int reason = 0;
    bool const written = PakWriter::WriteAndClose(file, data.GetData(), data.GetDataSize(), reason);
    if (!written)
        problem = strerror(reason);
    return written;
}

int Extract(std::vector<std::string> args)
{
    bool force = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--force") {
            force = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    uint32_t offset = 0;
    if (args.size() < 2 || !ParseOffset(args, 2, offset))
        return Usage();
    PakFile pak;
    if (!Open(pak, args[0], offset))
        return 1;
    int failures = 0;
    for (uint32_t i = 0; i < pak.GetFileCount(); ++i) {
        std::string const name = pak.GetFileNameAt(i).GetBuffer();
        Buffer data;
        if (!IsSafeName(name)) {
            fprintf(stderr, "kpx: refused entry name '%s'\n", name.c_str());
            ++failures;
            continue;
        }
        std::filesystem::path const target = std::filesystem::path(args[1]) / name;
        std::error_code code;
        std::filesystem::create_directories(target.parent_path(), code);
        std::string problem;
        if (code)
            problem = "cannot make folder '" + target.parent_path().string() + "': " + code.message();
        else if (ReadEntry(pak, i, data, problem))
            WriteEntry(target, data, force, problem);
        if (!problem.empty()) {
            fprintf(stderr, "kpx: cannot extract '%s': %s\n", name.c_str(), problem.c_str());
            ++failures;
        }
    }
    printf("%u entries, %d failed\n", pak.GetFileCount(), failures);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Tovarin::EngineCore::Crc32::Init();
    Tovarin::EngineCore::Log::SetWarningCallback([](int, char const *text) { LastWarning() = text; });
    if (argc < 2)
        return Usage();
    std::string const command = argv[1];
    std::vector<std::string> const args(argv + 2, argv + argc);
    if (command == "create")
        return Create(args);
    if (command == "list")
        return List(args);
    if (command == "check")
        return Check(args);
    if (command == "extract")
        return Extract(args);
    return Usage();
}
