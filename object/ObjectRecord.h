#pragma once

#include "files/File.h"
#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <algorithm>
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

// Orders resource references by type, then by name; 0 for equal ones.
int CompareResourceRefs(ResourceRef const &a, ResourceRef const &b);

// Adds to this thread's count of comparisons made by RemoveRepeats.
void NoteRepeatComparisons(uint64_t count);
// The comparisons RemoveRepeats has made on this thread, for tests that
// count the work.
uint64_t GetRepeatComparisons();

// Takes out of `list`, from index `from` on, every entry equal to one
// before it (by `compare`, which orders entries: <0, 0, >0), keeping the
// order of the others; `drop` is called on each one taken out. The repeats
// are found by sorting the entries' places, not by a search of the list
// for each entry. False, with nothing changed, without memory for that.
template <class T, class Compare, class Drop>
bool RemoveRepeats(Array<T> &list, uint32_t from, Compare const &compare, Drop const &drop)
{
    uint32_t const count = list.GetCount();
    if (from >= count || count < 2)
        return true;
    Array<uint32_t> order;
    Array<unsigned char> repeated;
    if (!order.Reserve(count) || !repeated.Reserve(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        order.Add(i);
        repeated.Add(0);
    }
    uint64_t comparisons = 0;
    std::sort(order.GetData(), order.GetData() + count, [&](uint32_t a, uint32_t b) {
        ++comparisons;
        int const c = compare(list[a], list[b]);
        return c != 0 ? c < 0 : a < b;
    });
    // Equal entries now stand together, each run in list order: all but
    // the run's first are repeats.
    for (uint32_t k = 1; k < count; ++k) {
        if (order[k] < from)
            continue;
        ++comparisons;
        if (compare(list[order[k - 1]], list[order[k]]) == 0)
            repeated[order[k]] = 1;
    }
    NoteRepeatComparisons(comparisons);
    uint32_t kept = from;
    for (uint32_t i = from; i < count; ++i) {
        if (repeated[i] != 0) {
            drop(list[i]);
            continue;
        }
        if (kept != i)
            list[kept] = list[i];
        ++kept;
    }
    list.RemoveAt(kept, count - kept);
    return true;
}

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
// Whether a record read now, in a file of its own, would be one file too
// many: a model named here is then left unread, and nothing is kept of it
// that a shallower read of the same name would find.
bool IsAtNestedFileBound();

} // namespace ObjectRecord

} // namespace Tovarin::EngineCore
