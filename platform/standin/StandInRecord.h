#pragma once

// What the headless stand-ins of platform interfaces that do not exist on
// Linux (platform/d3d9, platform/d3d11) share: the record of the calls made
// on one stand-in and its counted objects.

#include <cstdint>
#include <string>
#include <vector>

namespace Tovarin::Platform::StandIn {

// One stand-in's journal (a line per call), the program texts handed to
// it, and its objects: how many are alive and the serial of the last one.
struct Record
{
    std::vector<std::string> aJournal;
    std::vector<std::string> aPrograms;
    uint32_t iLive = 0;
    uint32_t iSerial = 0;

    void Note(std::string line) { aJournal.push_back(std::move(line)); }
    // Empties the journal and the programs; the objects stay counted.
    void Clear()
    {
        aJournal.clear();
        aPrograms.clear();
    }
};

// A counted object of a stand-in, alive in its record from construction
// until the last reference is released, named "<kind>#<serial>" for the
// journal.
class CountedObject
{
public:
    virtual ~CountedObject() = default;
    uint32_t AddRef() { return ++iRefCount; }
    uint32_t Release();
    uint32_t GetRefCount() const { return iRefCount; }
    std::string const &GetName() const { return sName; }

protected:
    CountedObject(Record &record, char const *kind);

private:
    Record &oRecord;
    uint32_t iRefCount = 1;
    std::string sName;
};

// A creation the settings make fail: `left` counts the creations that
// still succeed (-1 for no limit); true once it reaches 0.
bool CreationFails(int32_t &left);

// "0x" and the value in upper-case hexadecimal digits.
std::string Hex(uint32_t value);

} // namespace Tovarin::Platform::StandIn
