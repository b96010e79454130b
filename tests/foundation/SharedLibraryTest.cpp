/*
 * Opens real shared objects through SharedLibrary and checks what IsOpen and GetSymbol answer
 * before, during and after. The fixture and plug-in paths come from macros that must be string
 * literals, because they are pasted between other literals. Where the folder matters, a test
 * copies the files with shell commands into a fresh folder under /tmp and opens them there. Each
 * test has its own SharedLibrary objects, so no open handle passes from one to the next.
 */
#include "foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

using Tovarin::EngineCore::SharedLibrary;
using Tovarin::EngineCore::String;

namespace {

using AnswerFunction = int (*)();

TEST(SharedLibrary, OpensALibraryAndResolvesItsSymbols)
{
    SharedLibrary library;
    EXPECT_FALSE(library.IsOpen());
    ASSERT_TRUE(library.Open(String(VANTILE_SHAREDLIB_FIXTURE)));
    EXPECT_TRUE(library.IsOpen());

    auto answer = reinterpret_cast<AnswerFunction>(library.GetSymbol(String("vantile_fixture_answer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto *value = static_cast<int *>(library.GetSymbol(String("vantile_fixture_value")));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(library.GetSymbol(String("no_such_symbol")), nullptr);
    EXPECT_EQ(library.GetSymbol(String()), nullptr);

    // After this, answer and value may point into unmapped memory, so neither is used again.
    library.Close();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.GetSymbol(String("vantile_fixture_answer")), nullptr);
}

TEST(SharedLibrary, OpensAFileUrlWithEscapes)
{
    // mkdtemp writes the folder's name over the six X's, so this has to be a writable array.
    char folder[] = "/tmp/vantile_sharedlib_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string spaced = std::string(folder) + "/My Plugin";
    // The quotes keep the space inside one shell word, and && lets a failed mkdir show in the exit
    // status.
    std::string copy =
        "mkdir '" + spaced + "' && cp '" VANTILE_SHAREDLIB_FIXTURE "' '" + spaced + "/libfixture.so'";
    ASSERT_EQ(std::system(copy.c_str()), 0);

    SharedLibrary library;
    std::string url = "file://" + std::string(folder) + "/My%20Plugin/libfixture.so";
    EXPECT_TRUE(library.Open(String(url.c_str())));
    EXPECT_NE(library.GetSymbol(String("vantile_fixture_answer")), nullptr);
    library.Close();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// A plug-in whose dependency stands beside it and that was linked without
// a run path loads, and the dependency goes with it when it is closed.
TEST(SharedLibrary, LoadsTheLibrariesAPluginNeedsFromItsOwnFolder)
{
    char folder[] = "/tmp/vantile_sharedlib_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string const copy = std::string("cp '" VANTILE_SHAREDLIB_PLUGIN "' '") + folder +
                             "/plugin.so' && cp '" + VANTILE_SHAREDLIB_DEPENDENCY + "' '" + folder + "/" +
                             VANTILE_SHAREDLIB_DEPENDENCY_NAME + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    using PluginFunction = int (*)();
    for (int round = 0; round < 2; ++round) {
        SharedLibrary library;
        ASSERT_TRUE(library.Open(String((std::string(folder) + "/plugin.so").c_str()))) << dlerror();
        auto answer =
            reinterpret_cast<PluginFunction>(library.GetSymbol(String("vantile_fixture_plugin_answer")));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        library.Close();
        // RTLD_NOLOAD loads nothing and gives a handle only for a library still resident, so null
        // shows the dependency was unloaded.
        EXPECT_EQ(dlopen(VANTILE_SHAREDLIB_DEPENDENCY_NAME, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }

    // Without its dependency the plug-in does not load.
    std::remove((std::string(folder) + "/" + VANTILE_SHAREDLIB_DEPENDENCY_NAME).c_str());
    // The rounds above must have unloaded the dependency, as a copy still in memory could satisfy
    // the plug-in.
    SharedLibrary alone;
    EXPECT_FALSE(alone.Open(String((std::string(folder) + "/plugin.so").c_str())));
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST(SharedLibrary, FailedOpenLeavesItClosed)
{
    SharedLibrary library;
    ASSERT_TRUE(library.Open(String(VANTILE_SHAREDLIB_FIXTURE)));
    // The library is open at this point, so a failed Open must also let go of the fixture.
    EXPECT_FALSE(library.Open(String("/nonexistent/libnothing.so")));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.GetSymbol(String("vantile_fixture_answer")), nullptr);
}

TEST(SharedLibrary, EmptyPathOpensTheProgramWhichCloseKeeps)
{
    SharedLibrary library;
    ASSERT_TRUE(library.Open(String()));
    // A handle to the program also searches the libraries loaded with it, which is how strlen is
    // found.
    EXPECT_NE(library.GetSymbol(String("strlen")), nullptr);
    library.Close();
    EXPECT_TRUE(library.IsOpen());
    EXPECT_NE(library.GetSymbol(String("strlen")), nullptr);
}

} // namespace
