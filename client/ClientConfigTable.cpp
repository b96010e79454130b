/*
 * Reads "key=value" configuration text along two paths that share one line splitter. The table
 * path loads a whole file into a buffer, trims each key and value and stores the pairs for later
 * lookup by key. The entry path pulls characters from an open FILE and writes the keys it
 * recognises straight into a config struct, so nothing is kept for lookup. The splitter holds a
 * partial line between characters and calls back once a line feed ends it. The paths treat repeats
 * differently: table lookups stop at the first match, while a later accepted line overwrites the
 * struct's field.
 */
#include "client/ClientConfigTable.h"

#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Kernel.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Tovarin::ClientCore {

using EngineCore::Buffer;
using EngineCore::Kernel;
using EngineCore::Log;

namespace {

constexpr char const kTrimmedCharacters[] = " \t\r\n";

// Cuts a byte stream into lines at line feeds. Line feeds are never part of
// a line, so blank lines vanish; the bytes after the last line feed are
// dropped, as the file's last line counts only when it is ended.
class LineSplitter
{
public:
    // Calls onLine(text, length, lineNumber) for each ended line that fits;
    // reports a longer one through onOverlong(lineNumber).
    template <class OnLine, class OnOverlong>
    void Feed(char c, OnLine const &onLine, OnOverlong const &onOverlong)
    {
        if (c != '\n') {
            // The length keeps counting past the buffer while the extra characters are discarded.
            // A line of 1023 characters fits exactly; the 1024th sets bOverlong.
            if (iLength < ClientConfigTable::kMaxLineLength)
                aLine[iLength] = c;
            else
                bOverlong = true;
            ++iLength;
            return;
        }
        ++iLineNumber;
        if (iLength == 0)
            return;
        if (bOverlong)
            onOverlong(iLineNumber);
        else
            onLine(aLine, iLength, iLineNumber);
        iLength = 0;
        bOverlong = false;
    }

private:
    // Holds no terminating zero, so the callbacks must rely on the length they are given.
    char aLine[ClientConfigTable::kMaxLineLength];
    uint32_t iLength = 0;
    uint32_t iLineNumber = 0;
    bool bOverlong = false;
};

// strchr also matches the string's terminator, so without the first test a zero byte would count
// as a blank.
bool IsTrimmed(char c) { return c != '\0' && strchr(kTrimmedCharacters, c) != nullptr; }

String TrimmedText(char const *text, uint32_t length)
{
    // Both ends move inward and inner blanks survive: " a b " has length 5, start becomes 1 and
    // length 4, which leaves the 3 characters "a b". Text made of blanks alone gives an empty
    // string.
    uint32_t start = 0;
    while (start < length && IsTrimmed(text[start]))
        ++start;
    while (length > start && IsTrimmed(text[length - 1]))
        --length;
    String result;
    if (length > start)
        result.AddData(length - start, text + start);
    return result;
}

String DefaultConfigPath()
{
    String const &workPath = Kernel::GetInstance()->GetWorkPath();
    if (workPath.IsEmpty())
        return String();
    // The two parts are joined directly, so the work path has to end with its own separator.
    return workPath + ClientConfigTable::kFileName;
}

} // namespace

// ---------------------------------------------------------------------------
// Table reader

ClientConfigTable::ClientConfigTable(String const &path) : sPath(path.IsEmpty() ? DefaultConfigPath() : path)
{
    if (!sPath.IsEmpty())
        Read();
}

void ClientConfigTable::Read()
{
    Buffer content;
    if (!content.LoadFromFile(sPath.GetBuffer(), 0, 0))
        return;
    LineSplitter splitter;
    auto onLine = [this](char const *line, uint32_t length, uint32_t number) {
        AddLine(line, length, number);
    };
    auto onOverlong = [this](uint32_t number) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "%s: line %u is longer than %u characters, ignored.", sPath.GetBuffer(), number,
                      kMaxLineLength);
    };
    char const *bytes = reinterpret_cast<char const *>(content.GetData());
    for (uint32_t i = 0; i < content.GetDataSize(); ++i)
        splitter.Feed(bytes[i], onLine, onOverlong);
}

void ClientConfigTable::AddLine(char const *line, uint32_t length, uint32_t lineNumber)
{
    // The splitter passes on no empty line, so line[0] exists. The test runs before trimming: a
    // blank ahead of "[" makes the line an ordinary candidate for a pair.
    if (line[0] == '[')
        return;
    char const *equal = static_cast<char const *>(memchr(line, '=', length));
    if (equal == nullptr)
        return;
    // For "Name = a=b" the first "=" is at index 5, so the key is cut from 5 characters and the
    // value from the remaining 10 - 5 - 1 = 4, giving "Name" and "a=b".
    uint32_t keyLength = uint32_t(equal - line);
    String key = TrimmedText(line, keyLength);
    String value = TrimmedText(equal + 1, length - keyLength - 1);
    // Checked after trimming, so padding around a long value does not count against the limit.
    if (key.GetLength() > kMaxTextLength || value.GetLength() > kMaxTextLength) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "%s: line %u has a key or value longer than %u characters, ignored.", sPath.GetBuffer(),
                      lineNumber, kMaxTextLength);
        return;
    }
    if (iCount == kSlotCount) {
        // bFull limits this warning to the first pair that finds no slot; later ones are dropped
        // silently.
        if (!bFull)
            Log::WarningF(EngineCore::LogCategory::kClientApplication,
                          "%s: more than %u entries, line %u and the entries after it are ignored.",
                          sPath.GetBuffer(), kSlotCount, lineNumber);
        bFull = true;
        return;
    }
    // Key and value share an index, and lookups read just the slots below iCount.
    aKeys[iCount] = key;
    aValues[iCount] = value;
    ++iCount;
}

bool ClientConfigTable::GetText(char const *key, String &out) const
{
    // The scan follows file order. When nothing matches, out keeps what the caller had in it.
    for (uint32_t i = 0; i < iCount; ++i)
        if (aKeys[i] == key) {
            out = aValues[i];
            return true;
        }
    return false;
}

bool ClientConfigTable::GetInt(char const *key, int32_t &out) const
{
    String text;
    if (!GetText(key, text))
        return false;
    // Success means that the key exists, not that its value is a number: "abc" stores 0 and still
    // returns true.
    out = ParseConfigInt(text.GetBuffer());
    return true;
}

int32_t ParseConfigInt(char const *text)
{
    // The text must be non-null and end with a zero, which stops this loop and the digit loop
    // alike.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the next multiplication within 64 bits however long the
        // number is. The cap is 2147483648, one above INT32_MAX, so that "-9999999999" can reach
        // INT32_MIN; the positive case is brought down to 2147483647 after the sign is applied.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(value);
}

// ---------------------------------------------------------------------------
// Entry reader

String GetApplicationDataFolder()
{
    for (char const *name : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME"}) {
        char const *value = getenv(name);
        // A variable that is set but empty is passed over like an unset one, so the search goes on
        // to the next name.
        if (value != nullptr && value[0] != '\0')
            return String(value);
    }
    char const *home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return String(home) + "/.local/share";
    return String(".");
}

namespace {

void ApplyEntryLine(char const *line, uint32_t length, ClientEntryConfig &config)
{
    if (line[0] == '[')
        return;
    char const *equal = static_cast<char const *>(memchr(line, '=', length));
    if (equal == nullptr)
        return;
    uint32_t keyLength = uint32_t(equal - line);
    uint32_t valueLength = length - keyLength - 1;
    // Nothing is trimmed on this path, so blanks and a carriage return count towards the limit.
    if (keyLength > ClientConfigTable::kMaxTextLength || valueLength > ClientConfigTable::kMaxTextLength) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "%s: a key or value is longer than %u characters, line ignored.",
                      ClientConfigTable::kFileName, ClientConfigTable::kMaxTextLength);
        return;
    }
    String key;
    key.AddData(keyLength, line);
    String value;
    value.AddData(valueLength, equal + 1);

    // Pairs each key with the struct member it fills, so the sizes share one parse and one range
    // check. Another size key needs just a new row.
    struct SizeKey
    {
        char const *sName;
        int32_t ClientEntryConfig::*pField;
    };
    static SizeKey const kSizes[] = {
        {"WindowResWidth", &ClientEntryConfig::iWindowWidth},
        {"WindowResHeight", &ClientEntryConfig::iWindowHeight},
        {"ResWidth", &ClientEntryConfig::iFullscreenWidth},
        {"ResHeight", &ClientEntryConfig::iFullscreenHeight},
    };
    if (key == "Fullscreen") {
        // Any value other than exactly "1" turns fullscreen off, "true" included, rather than
        // keeping the caller's setting.
        config.bFullscreen = value == "1";
        return;
    }
    for (SizeKey const &size : kSizes)
        if (key == size.sName) {
            int32_t number = ParseConfigInt(value.GetBuffer());
            // Zero, negative and non-numeric sizes leave the field alone: "ResWidth=abc" parses to
            // 0 and the previous width stays.
            if (number > 0)
                config.*size.pField = number;
            return;
        }
    if (key == "WorkingDirectory") {
        config.sWorkingDirectory = value;
    } else if (key == "UserWorkingDirectory") {
        if (value.GetAt(0) != '/') {
            Log::WarningF(EngineCore::LogCategory::kClientApplication,
                          "%s: UserWorkingDirectory must begin with '/', '%s' ignored.",
                          ClientConfigTable::kFileName, value.GetBuffer());
            return;
        }
        // Fills the same field as WorkingDirectory, so whichever accepted line comes later in the
        // file decides. The value's leading "/" serves as the separator.
        config.sWorkingDirectory = GetApplicationDataFolder() + value;
    }
}

} // namespace

void ReadClientConfigFile(FILE *file, ClientEntryConfig &config)
{
    // A null file leaves config as the caller filled it. A real one is read from its current
    // position and stays open for the caller to close.
    if (file == nullptr)
        return;
    LineSplitter splitter;
    auto onLine = [&config](char const *line, uint32_t length, uint32_t) {
        ApplyEntryLine(line, length, config);
    };
    auto onOverlong = [](uint32_t number) {
        Log::WarningF(EngineCore::LogCategory::kClientApplication,
                      "%s: line %u is longer than %u characters, ignored.", ClientConfigTable::kFileName,
                      number, ClientConfigTable::kMaxLineLength);
    };
    // c stays an int until the EOF test, because a byte of 255 held in a char could be mistaken
    // for EOF.
    for (int c = fgetc(file); c != EOF; c = fgetc(file))
        splitter.Feed(char(c), onLine, onOverlong);
}

void ReadClientConfigFile(FILE *file, int32_t &windowWidth, int32_t &windowHeight, int32_t &fullscreenWidth,
                          int32_t &fullscreenHeight, bool &fullscreen, String &workingDirectory)
{
    // The caller's values go in first, so a key that the file lacks comes back unchanged instead
    // of as the struct's default.
    ClientEntryConfig config;
    config.iWindowWidth = windowWidth;
    config.iWindowHeight = windowHeight;
    config.iFullscreenWidth = fullscreenWidth;
    config.iFullscreenHeight = fullscreenHeight;
    config.bFullscreen = fullscreen;
    config.sWorkingDirectory = workingDirectory;
    ReadClientConfigFile(file, config);
    windowWidth = config.iWindowWidth;
    windowHeight = config.iWindowHeight;
    fullscreenWidth = config.iFullscreenWidth;
    fullscreenHeight = config.iFullscreenHeight;
    fullscreen = config.bFullscreen;
    workingDirectory = config.sWorkingDirectory;
}

} // namespace Tovarin::ClientCore
