/*
 * Times the search for script API names in compiled Lua handlers. CompileHandler writes a source
 * that calls synthetic functions, compiles it with the luac5.1 tool and loads the byte code;
 * CompiledHandlers attaches such scripts to one model. SyntheticAPI supplies packages with the
 * same names, so RebuildAPIDependencies has real matches to find. Handlers and API are built
 * before the timed loops.
 */
#include "script/AIModel.h"
#include "script/Script.h"
#include "scriptapi/lua/ScriptAPI.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr int kPackageCount = 36;
constexpr int kFunctionsPerPackage = 40;
constexpr int kCallsPerHandler = 30;

int NoOp(lua_State *) { return 0; }

// A script API the size of the engine's: 36 packages of 40 functions, named
// "pkgN" and "fnN".
class SyntheticAPI
{
public:
    SyntheticAPI()
    {
        for (int p = 0; p < kPackageCount; ++p) {
            char const *package = aNames.emplace_back("pkg" + std::to_string(p)).c_str();
            auto &functions = aFunctions.emplace_back();
            for (int f = 0; f < kFunctionsPerPackage; ++f) {
                // Numbers run on across packages, so names are unique: pkg2 holds fn80 to fn119.
                // CompileHandler derives the package from the function number by the same rule.
                aNames.push_back("fn" + std::to_string(p * kFunctionsPerPackage + f));
                functions.push_back({aNames.back().c_str(), NoOp, "", "", "", 0});
            }
            // The package gets a bare pointer to the function array, so it is made only after the
            // last push_back, when the array no longer moves.
            aPackages.push_back(std::make_unique<ScriptAPIPackage>(package, "", functions.data(),
                                                                   uint32_t(functions.size()), nullptr, 0));
            oAPI.AddPackage(aPackages.back().get());
        }
    }

    ScriptAPI const *Get() const { return &oAPI; }

private:
    // A deque keeps its elements in place as it grows, so the c_str() pointers held by the
    // function entries stay valid; a vector would move the strings. Members are destroyed in
    // reverse order, so oAPI goes first and the names last.
    std::deque<std::string> aNames;
    std::deque<std::vector<ScriptAPIFunction>> aFunctions;
    std::vector<std::unique_ptr<ScriptAPIPackage>> aPackages;
    ScriptAPI oAPI;
};

// A compiled handler that calls kCallsPerHandler script API functions.
Script *CompileHandler(std::string const &folder, int index)
{
    std::string source = "function Bench.onH" + std::to_string(index) + " ( x )\n";
    for (int c = 0; c < kCallsPerHandler; ++c) {
        // Each handler takes the next 30 of the 1,440 functions and wraps: handler 1 starts at
        // fn30, handler 48 at fn0 again.
        int const function = (index * kCallsPerHandler + c) % (kPackageCount * kFunctionsPerPackage);
        source += "  pkg" + std::to_string(function / kFunctionsPerPackage) + ".fn" +
                  std::to_string(function) + " ( x, \"text\" )\n";
    }
    source += "end\n";
    std::string const base = folder + "/h" + std::to_string(index);
    // The temporary stream closes at the end of this statement, so the source is complete on disk
    // before luac5.1 reads it.
    std::ofstream(base + ".lua") << source;
    if (std::system(("luac5.1 -o '" + base + ".lub' '" + base + ".lua'").c_str()) != 0)
        return nullptr;
    Script *script = nullptr;
    if (!Script::Create(&script))
        return nullptr;
    script->LoadByteCode(String((base + ".lub").c_str()));
    return script;
}

class CompiledHandlers
{
public:
    explicit CompiledHandlers(int count)
    {
        char pattern[] = "/tmp/vantile_aimodel_bench_XXXXXX";
        // mkdtemp writes the folder's final name into the array, which must therefore be writable.
        sFolder = mkdtemp(pattern);
        AIModel::Create(&pModel);
        pModel->SetName(String("Bench"));
        for (int i = 0; i < count; ++i) {
            Script *script = CompileHandler(sFolder, i);
            String const name(("onH" + std::to_string(i)).c_str());
            pModel->AddHandler(name, String("x"), true, String(), String());
            pModel->GetHandler(name)->SetScript(script);
            aScripts.push_back(script);
        }
    }
    ~CompiledHandlers()
    {
        pModel->Release();
        for (Script *script : aScripts)
            script->Release();
        std::filesystem::remove_all(sFolder);
    }

    AIModel *pModel = nullptr;
    std::vector<Script *> aScripts;

private:
    std::string sFolder;
};

void BM_FindStringsInByteCode(benchmark::State &state)
{
    CompiledHandlers handlers(1);
    for (auto _ : state) {
        StringHashTable<uint32_t> words;
        benchmark::DoNotOptimize(handlers.aScripts[0]->FindStringsInByteCode(3, 64, words));
    }
}
BENCHMARK(BM_FindStringsInByteCode);

// The word scan of every script of a model and the match against a script
// API the size of the engine's, as the AI stack runs it before it
// registers the model.
void BM_RebuildAPIDependencies(benchmark::State &state)
{
    SyntheticAPI api;
    CompiledHandlers handlers(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(handlers.pModel->RebuildAPIDependencies(api.Get()));
    // The sources name 30, 600 and 1,440 different functions for 1, 20 and 100 handlers.
    state.counters["functions"] = handlers.pModel->GetAPIFunctionsDependencyCount();
}
BENCHMARK(BM_RebuildAPIDependencies)->Arg(1)->Arg(20)->Arg(100);

} // namespace
