/*
 * Times a wildcard file search through SystemOps::FindFiles against a plain readdir and fnmatch
 * loop over the same folder. Both benchmarks share one static world, which fills the folder when
 * first asked for and deletes it when the process exits normally. Neither search changes the
 * folder, so the order in which the two run does not alter what they find.
 */
#include "script/AIVariable.h"
#include "scriptapi/ops/SystemOps.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace SystemFindFilesBenches {

using namespace Tovarin::EngineCore;

namespace {

// A folder of 100,000 empty files, "f<n>.txt" and every tenth "f<n>.dat";
// the searches ask for "*.txt" (90,000 names).
constexpr int kFileCount = 100000;

class FindFilesWorld
{
public:
    FindFilesWorld()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantile_findfiles_XXXXXX").string();
        // mkdtemp rewrites the six X's inside pattern and returns a pointer into that buffer, so
        // sFolder needs its own copy.
        char *made = mkdtemp(pattern.data());
        sFolder = made != nullptr ? made : pattern;
        for (int i = 0; i < kFileCount; ++i) {
            std::string const name = sFolder + "/f" + std::to_string(i) + (i % 10 == 0 ? ".dat" : ".txt");
            if (FILE *file = std::fopen(name.c_str(), "w"))
                std::fclose(file);
        }
    }
    ~FindFilesWorld() { std::filesystem::remove_all(sFolder); }

    static FindFilesWorld &Get()
    {
        // Built on the first call, which comes before the timed loop, so creating the files is not
        // measured.
        static FindFilesWorld world;
        return world;
    }

    std::string sFolder;
};

// system.findFiles' engine operation: the search and the appends of string
// values to a script table.
void FindFilesProject(benchmark::State &state)
{
    FindFilesWorld &world = FindFilesWorld::Get();
    for (auto _ : state) {
        // Made and destroyed within the iteration, so freeing the values is timed too, as with the
        // vector below.
        AIVariable::Table table;
        benchmark::DoNotOptimize(SystemOps::FindFiles(&table, world.sFolder.c_str(), "*.txt"));
        benchmark::DoNotOptimize(table.GetCount());
    }
    // Items are files scanned, not matches: five iterations give 500,000.
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(FindFilesProject)->Name("SystemFindFiles/Project")->Unit(benchmark::kMillisecond)->Iterations(5);

// readdir and fnmatch into a vector of strings.
void FindFilesBare(benchmark::State &state)
{
    FindFilesWorld &world = FindFilesWorld::Get();
    for (auto _ : state) {
        std::vector<std::string> names;
        if (DIR *folder = opendir(world.sFolder.c_str())) {
            while (dirent const *entry = readdir(folder))
                if (entry->d_type == DT_REG && fnmatch("*.txt", entry->d_name, 0) == 0)
                    names.emplace_back(entry->d_name);
            closedir(folder);
        }
        benchmark::DoNotOptimize(names.size());
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(FindFilesBare)->Name("SystemFindFiles/Bare")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

} // namespace SystemFindFilesBenches
