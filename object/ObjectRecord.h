#pragma once

#include "files/File.h"
#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Helpers shared by the readers and writers of object records, model files
// and scene files.
namespace ObjectRecord {

// Names of imported resources carry this marker in front while the
// importing tool works on them; stored names never do.
inline constexpr char kImportMarker[] = "@@ImPOrT@@";

// The name as it is stored: without a leading import marker, and without
// the prefix of the pack being written (on top of the kernel's pack-name
// stack), which the reader puts in front again.
String NameForSave(String const &name);

// One open read section whose end is known, so that what a nested reader
// takes can be checked against it.
class ReadSection
{
public:
    // Opens a section; IsOpen is false when the file is already damaged.
    explicit ReadSection(File &file);
    ~ReadSection() { Close(); }
    ReadSection(ReadSection const &) = delete;
    ReadSection &operator=(ReadSection const &) = delete;

    bool IsOpen() const { return bOpen; }
    uint32_t GetSize() const { return iSize; }
    uint32_t GetBytesLeft() const;
    // False, with the file marked damaged, when a reader went past the
    // section's end or the file already failed.
    bool CheckInside(char const *what);
    // Resumes after the section; false when the reader went past its end.
    bool Close();

private:
    File &rFile;
    uint32_t iEnd = 0;
    uint32_t iSize = 0;
    bool bOpen = false;
};

// A stored count that cannot be true: more entries than the bytes left
// could hold, each entry taking at least `entrySize` bytes. The file is
// marked damaged, naming `what`.
bool CountFits(File &file, ReadSection const &section, uint32_t count, uint32_t entrySize, char const *what);

// The referenced-resources list: u32 count, then per entry the type byte
// and the name. Writing strips the import marker; reading appends the
// entries not yet in `out` and returns true when the section could be read.
void WriteResourceList(File &file, Array<ResourceRef> const &list);
bool ReadResourceList(File &file, Array<ResourceRef> &out);

// The file of a named scene or model: the kernel's work path, the name's
// folder part (up to its last "/"), the folder, the rest of the name and
// the extension (with its dot).
String FilePathOf(String const &name, String const &folder, char const *extension);

// Records of groups nest inside one another, and a record may name a model
// whose file is then read inside it. The records of one file nest at most
// this deep, counted in that file alone on the thread reading (or writing)
// it, so that a model read from inside a deep scene has its own levels.
inline constexpr uint32_t kMaxNesting = 64;
// Files of records read one inside another on one thread (a scene, the
// model one of its records names, the model a record of that one names...):
// with the bound above, no set of files can make the stack overflow.
inline constexpr uint32_t kMaxNestedFiles = 16;

} // namespace ObjectRecord

} // namespace Tovarin::EngineCore
