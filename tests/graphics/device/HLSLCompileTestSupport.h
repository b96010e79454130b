#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

// Program texts meant for the Direct3D compiler, by name: "vert_..." for a
// vertex program, "frag_..." for a fragment program.
using HLSLTexts = std::vector<std::pair<std::string, std::string>>;

// Compiles every text with the HLSL front end of glslangValidator (the
// Direct3D compiler is not on this system), three files at a time, and
// returns the names of those that do not compile, each with the compiler's
// output ("" when all compile).
inline std::string HLSLTextsThatDoNotCompile(HLSLTexts const &texts, char const *folderTag)
{
    // One folder per process: two test runs may share the machine.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() /
        ("vantile_" + std::string(folderTag) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (auto const &[name, text] : texts)
        std::ofstream(folder / (name + ".hlsl")) << text;
    std::string const command =
        "cd " + folder.string() +
        " && ls *.hlsl | xargs -P 3 -I{} sh -c 'glslangValidator -D -V -S ${0%%_*} -e main -o /dev/null {} "
        "> {}.log 2>&1 || echo {} >> failed' {}";
    if (std::system(command.c_str()) != 0)
        return "could not run: " + command;
    std::string failures;
    std::ifstream failed(folder / "failed");
    for (std::string name; std::getline(failed, name);) {
        std::ifstream log(folder / (name + ".log"));
        failures += "\n" + name + ":\n" +
                    std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    return failures;
}

} // namespace Tovarin::EngineCore::DeviceTest
