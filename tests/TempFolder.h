#pragma once

// A scratch folder made fresh for a test and removed with everything in it
// when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport {

// A new empty folder in the temporary folder whose name starts with
// `stem` and ends in characters no other folder there has: test programs
// of several builds run at once on one machine, and a fixed name would let
// one remove what another is using.
inline std::filesystem::path MakeScratchFolder(std::string const &stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "_XXXXXX")).string();
    char const *made = mkdtemp(pattern.data());
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path(pattern);
}

class TempFolder
{
public:
    TempFolder() : sPath(MakeScratchFolder("vantile_test").string()) {}
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(sPath, ignored);
    }
    TempFolder(TempFolder const &) = delete;
    TempFolder &operator=(TempFolder const &) = delete;

    std::string const &Path() const { return sPath; }
    std::filesystem::path GetPath() const { return sPath; }
    std::string operator/(std::string const &name) const { return sPath + "/" + name; }

    // Writes a file under the folder, making its folders first; returns its path.
    std::string Put(std::string const &name, std::string const &contents = "") const
    {
        std::string path = *this / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

private:
    std::string sPath;
};

} // namespace TestSupport
