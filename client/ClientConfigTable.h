#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <cstdio>

namespace Tovarin::ClientCore {

using EngineCore::String;

// The key=value pairs of a "KVRClient.cfg" file, in file order. A line is
// "key=value": the key is the text before the first "=", the value the text
// after it, both trimmed of blanks, tabs and line ends. Lines that begin with
// "[" (section headers, which mean nothing) and lines without "=" are
// skipped, and so is a last line that has no line feed. Lookups return the
// first pair with the exact key, so a repeated key yields its first value.
class ClientConfigTable
{
public:
    static constexpr uint32_t kSlotCount = 64;
    static constexpr uint32_t kMaxLineLength = 1023;
    static constexpr uint32_t kMaxTextLength = 511;
    static constexpr char const kFileName[] = "KVRClient.cfg";

    // Reads the file at path; an empty path means the kernel's work path
    // followed by "KVRClient.cfg" (nothing when the work path is empty). A
    // file that cannot be read leaves the table empty. Lines longer than
    // kMaxLineLength, keys or values longer than kMaxTextLength and pairs
    // beyond kSlotCount are left out with a warning naming the file.
    explicit ClientConfigTable(String const &path);

    String const &GetPath() const { return sPath; }
    uint32_t GetCount() const { return iCount; }
    bool IsEmpty() const { return iCount == 0; }
    String const &GetKeyAt(uint32_t index) const { return aKeys[index]; }
    String const &GetValueAt(uint32_t index) const { return aValues[index]; }

    // The first value of key, false when the key is absent.
    bool GetText(char const *key, String &out) const;
    bool GetInt(char const *key, int32_t &out) const;

private:
    void Read();
    void AddLine(char const *line, uint32_t length, uint32_t lineNumber);

    String sPath;
    uint32_t iCount = 0;
    bool bFull = false;
    String aKeys[kSlotCount];
    String aValues[kSlotCount];
};

// Decimal text to integer: leading blanks skipped, an optional sign, then
// digits up to the first other character; 0 when there are none. Values
// beyond the 32-bit range saturate.
int32_t ParseConfigInt(char const *text);

// What the program entry learns from "KVRClient.cfg" before anything else
// exists. Values the file does not name keep what the caller put there.
struct ClientEntryConfig
{
    int32_t iWindowWidth = 0;
    int32_t iWindowHeight = 0;
    int32_t iFullscreenWidth = 0;
    int32_t iFullscreenHeight = 0;
    bool bFullscreen = true;
    String sWorkingDirectory = ".";
};

// The program entry's reader. Unlike the table, it takes each value as it
// stands up to the line feed (a carriage return included) and compares keys
// untrimmed: "Fullscreen=1" written with a carriage return turns fullscreen
// off, while the sizes still read (the number ends at the carriage return).
// `UserWorkingDirectory` names a folder under the user's application-data
// folder (LOCALAPPDATA, else APPDATA, else XDG_DATA_HOME, else
// ~/.local/share, else ".") and must begin with "/".
void ReadClientConfigFile(FILE *file, ClientEntryConfig &config);
void ReadClientConfigFile(FILE *file, int32_t &windowWidth, int32_t &windowHeight, int32_t &fullscreenWidth,
                          int32_t &fullscreenHeight, bool &fullscreen, String &workingDirectory);

// The folder `UserWorkingDirectory` values are relative to.
String GetApplicationDataFolder();

} // namespace Tovarin::ClientCore
