#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

using namespace Tovarin::EngineCore;

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

// A document like the engine's saves and server messages: records with
// attributes, nested values and the odd character reference.
std::string MakeDocument(size_t size)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<records>";
    for (int i = 0; text.size() < size; ++i) {
        text += "\r\n\t<record id=\"" + std::to_string(i) + "\" kind=\"entry\" >\r\n\t\t<name>record &amp; " +
                std::to_string(i) + "</name>\r\n\t\t<position x=\"1.5\" y=\"-2\" z=\"30\" />\r\n\t\t<note>" +
                "a longer piece of text that stands for descriptions</note>\r\n\t</record>";
    }
    return text + "\r\n</records>";
}

void ParseDocument(benchmark::State &state)
{
    std::string text = MakeDocument(size_t(state.range(0)) * kMegabyte);
    for (auto _ : state) {
        XMLDoc doc;
        benchmark::DoNotOptimize(doc.Parse(text.c_str(), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(ParseDocument)->Arg(1)->Arg(10)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Pair: the same 1 MB and 8 MB documents parsed into the engine's tree and
// by expat with handlers that keep nothing.
std::string const &PairDocument(size_t megabytes)
{
    static std::string const one = MakeDocument(kMegabyte);
    static std::string const eight = MakeDocument(8 * kMegabyte);
    return megabytes == 1 ? one : eight;
}

void ParsePairProject(benchmark::State &state, size_t megabytes)
{
    std::string const &text = PairDocument(megabytes);
    for (auto _ : state) {
        XMLDoc doc;
        benchmark::DoNotOptimize(doc.Parse(text.c_str(), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void XMLCALL IgnoreStart(void *, XML_Char const *, XML_Char const **) {}
void XMLCALL IgnoreEnd(void *, XML_Char const *) {}
void XMLCALL IgnoreText(void *, XML_Char const *, int) {}

void ParsePairBare(benchmark::State &state, size_t megabytes)
{
    std::string const &text = PairDocument(megabytes);
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, IgnoreStart, IgnoreEnd);
        XML_SetCharacterDataHandler(parser, IgnoreText);
        bool const parsed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!parsed) {
            state.SkipWithError("expat refused the document");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK_CAPTURE(ParsePairProject, 1MB, 1)
    ->Name("XMLParse1MB/Project")
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParsePairBare, 1MB, 1)
    ->Name("XMLParse1MB/Bare")
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParsePairProject, 8MB, 8)
    ->Name("XMLParse8MB/Project")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParsePairBare, 8MB, 8)
    ->Name("XMLParse8MB/Bare")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

void WriteDocument(benchmark::State &state)
{
    std::string text = MakeDocument(size_t(state.range(0)) * kMegabyte);
    XMLDoc doc;
    doc.Parse(text.c_str(), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.GetXML(XMLDisplayOptions::GetDefault()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(WriteDocument)->Arg(1)->Arg(10)->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace
