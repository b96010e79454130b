#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(ParseDocument)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void WriteDocument(benchmark::State &state)
{
    std::string text = MakeDocument(size_t(state.range(0)) * kMegabyte);
    XMLDoc doc;
    doc.Parse(text.c_str(), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.GetXML(XMLDisplayOptions::GetDefault()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(WriteDocument)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
