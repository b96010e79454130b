/*
 * Measures, in bytes per second, how fast generated XML text is parsed into an XMLDoc and written
 * back out. For comparison, expat parses the same text and its callbacks build a BareTree:
 * BareStart opens a node under the current one, BareText adds to it and BareEnd steps back to the
 * parent. Parsed trees are made and destroyed inside the timed loop, so freeing them counts, while
 * generating the text does not.
 */
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

// A document like the engine's saves and server messages: records with
// attributes, nested values and the odd character reference.
std::string MakeDocument(size_t size)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<records>";
    // The size is tested before each record is added, so the text runs past the asked size by up
    // to one record plus the closing tag. Callers therefore count text.size() in their rates.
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
// by expat into a tree of the same shape: a node per element holding its
// name, parent, attributes (each its own name and value), children and
// text, every node and attribute allocated on its own and the whole tree
// freed after each parse, as the engine's document does.
std::string const &PairDocument(size_t megabytes)
{
    // Both texts are built on the first call, whichever is asked for, so callers fetch theirs
    // before the timed loop. Any argument but 1 gets the larger one.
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

struct BareAttribute
{
    std::string name;
    std::string value;
};

// A node owns its children, while parent is a plain back pointer. Each node has its own
// allocation, so its address holds when a children vector grows, which parent and
// BareTree::current rely on.
struct BareNode
{
    std::string name;
    BareNode *parent = nullptr;
    std::vector<std::unique_ptr<BareAttribute>> attributes;
    std::vector<std::unique_ptr<BareNode>> children;
    std::string value;
};

struct BareTree
{
    std::unique_ptr<BareNode> root;
    BareNode *current = nullptr;
};

void XMLCALL BareStart(void *data, XML_Char const *name, XML_Char const **attributes)
{
    auto *tree = static_cast<BareTree *>(data);
    auto node = std::make_unique<BareNode>();
    node->name = name;
    node->parent = tree->current;
    // Names and values alternate up to a closing null, so the three attributes of a position
    // element give six strings and three passes.
    for (XML_Char const **attribute = attributes; *attribute != nullptr; attribute += 2) {
        auto kept = std::make_unique<BareAttribute>();
        kept->name = attribute[0];
        kept->value = attribute[1];
        node->attributes.push_back(std::move(kept));
    }
    // Taken before the move, which leaves node empty.
    BareNode *made = node.get();
    if (tree->current == nullptr)
        tree->root = std::move(node);
    else
        tree->current->children.push_back(std::move(node));
    tree->current = made;
}

void XMLCALL BareEnd(void *data, XML_Char const *)
{
    auto *tree = static_cast<BareTree *>(data);
    // expat reports an end only for an element it has started, so current is set here. Closing the
    // root makes it null again.
    tree->current = tree->current->parent;
}

// expat may split one run of text over several calls and does not null-terminate it, so each piece
// is appended by length. Line breaks and tabs between child elements land in the parent's value.
void XMLCALL BareText(void *data, XML_Char const *text, int length)
{
    auto *tree = static_cast<BareTree *>(data);
    if (tree->current != nullptr)
        tree->current->value.append(text, size_t(length));
}

void ParsePairBare(benchmark::State &state, size_t megabytes)
{
    std::string const &text = PairDocument(megabytes);
    for (auto _ : state) {
        BareTree tree;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &tree);
        XML_SetElementHandler(parser, BareStart, BareEnd);
        XML_SetCharacterDataHandler(parser, BareText);
        bool const parsed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
        // Freed before the result is checked, so the failing path releases the parser too. The
        // tree keeps its own copies of the strings.
        XML_ParserFree(parser);
        if (!parsed || tree.root == nullptr) {
            state.SkipWithError("expat refused the document");
            break;
        }
        benchmark::DoNotOptimize(tree.root->children.size());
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
    // The rate counts bytes of the parsed source, not of the text GetXML returns.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(WriteDocument)->Arg(1)->Arg(10)->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace
