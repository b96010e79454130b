/*
 * Measures the cost of writing and reading a run of small message-like records in a CommandBuffer.
 * The project's writers share WriteRecord, so the append, pair and read benchmarks work on the
 * same fields. The Bare half of the pair builds its records by hand in a std::vector through
 * AppendValue and AppendText, and must keep the same fields in the same order for the two times to
 * be comparable. The items processed are records, so the rates can be compared across record
 * counts.
 */
#include "kernel/CommandBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using Tovarin::EngineCore::CommandBuffer;

namespace {

// A message-like record: a few small values and two names.
void WriteRecord(CommandBuffer &buffer)
{
    buffer.Write_uint16(40);
    buffer.Write_uint8(3);
    buffer.Write_uint32(0x80000008u);
    buffer.Write_string("onSensorCollision");
    buffer.Write_float(1.5f);
    buffer.Write_string("player");
}

// The buffer is made inside the timed loop, so its growth and its destruction count towards the
// time.
void AppendRecords(benchmark::State &state)
{
    auto const records = static_cast<int>(state.range(0));
    bool const reserve = state.range(1) != 0;
    for (auto _ : state) {
        CommandBuffer buffer;
        // 48 bytes a record leaves a little room: the fields take 2 + 1 + 4 + 4 + 4 bytes, and the
        // names, each with a length and a final zero, 22 and 11 as AppendText lays them out, 44 in
        // all.
        if (reserve)
            buffer.Reserve(uint32_t(records) * 48);
        for (int i = 0; i < records; ++i)
            WriteRecord(buffer);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(AppendRecords)->Args({64, 0})->Args({64, 1})->Args({1024, 0})->Args({1024, 1});

// Pair: 1,024 such records without a reservation, in a command buffer and
// as the same bytes appended to a std::vector.
constexpr int kCommandPairRecords = 1024;

void CommandRecords1024Project(benchmark::State &state)
{
    for (auto _ : state) {
        CommandBuffer buffer;
        for (int i = 0; i < kCommandPairRecords; ++i)
            WriteRecord(buffer);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kCommandPairRecords);
}
BENCHMARK(CommandRecords1024Project)->Name("CommandRecords1024/Project")->Unit(benchmark::kMicrosecond);

// Copies the value's bytes as they lie in memory, so T must be trivially copyable, and its type
// alone sets how many bytes are added.
template <class T> void AppendValue(std::vector<unsigned char> &bytes, T value)
{
    auto const *p = reinterpret_cast<unsigned char const *>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(value));
}

void AppendText(std::vector<unsigned char> &bytes, char const *text)
{
    // The length counts the final zero, which is copied too: "player" is stored as 7 followed by 7
    // bytes.
    auto const length = uint32_t(strlen(text) + 1);
    AppendValue(bytes, length);
    bytes.insert(bytes.end(), text, text + length);
}

void CommandRecords1024Bare(benchmark::State &state)
{
    // The names' lengths are measured at run time, as a writer given them
    // does, not folded from the literals.
    char const *handler = "onSensorCollision";
    char const *user = "player";
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < kCommandPairRecords; ++i) {
            // Being inside the loop, this makes the compiler treat the pointer as unknown for each
            // record, so it cannot measure the name once and reuse the length.
            benchmark::DoNotOptimize(handler);
            benchmark::DoNotOptimize(user);
            // The casts fix the field widths; a plain 40 would be appended as a four-byte int.
            AppendValue(bytes, uint16_t(40));
            AppendValue(bytes, uint8_t(3));
            AppendValue(bytes, uint32_t(0x80000008u));
            AppendText(bytes, handler);
            AppendValue(bytes, 1.5f);
            AppendText(bytes, user);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kCommandPairRecords);
}
BENCHMARK(CommandRecords1024Bare)->Name("CommandRecords1024/Bare")->Unit(benchmark::kMicrosecond);

void ReadRecords(benchmark::State &state)
{
    auto const records = static_cast<int>(state.range(0));
    // Filled once, ahead of the timed loop, so that only reading is measured.
    CommandBuffer buffer;
    for (int i = 0; i < records; ++i)
        WriteRecord(buffer);
    for (auto _ : state) {
        CommandBuffer reader(buffer);
        uint32_t sum = 0;
        for (int i = 0; i < records; ++i) {
            uint16_t length;
            uint8_t kind;
            uint32_t id;
            char const *name;
            float value;
            char const *user;
            // The reads must follow the order and types of the writes in WriteRecord.
            reader.TryRead_uint16(length);
            reader.TryRead_uint8(kind);
            reader.TryRead_uint32(id);
            reader.TryRead_string(name);
            reader.TryRead_float(value);
            reader.TryRead_string(user);
            // Each record adds 40 + 3, so 1,024 of them give 44,032; using the sum keeps the reads
            // from being dropped as dead code.
            sum += length + kind;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(ReadRecords)->Arg(1024);

} // namespace
