#pragma once

// Helpers shared by the File tests: a scratch folder removed at the end of a
// test, whole-file reads and writes, and a recorder of log warnings.

#include "foundation/Log.h"
#include "tests/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace FileTestSupport {

using Bytes = std::vector<unsigned char>;

using TestSupport::TempFolder;

inline std::string ReadAll(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes ToBytes(std::string const &text) { return Bytes(text.begin(), text.end()); }

// Collects the warnings logged while it lives.
class WarningRecorder
{
public:
    WarningRecorder()
    {
        Lines().clear();
        Tovarin::EngineCore::Log::SetWarningCallback(Record);
    }
    ~WarningRecorder() { Tovarin::EngineCore::Log::SetWarningCallback(nullptr); }

    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Record(int, char const *text) { Lines().push_back(text); }
};

} // namespace FileTestSupport
