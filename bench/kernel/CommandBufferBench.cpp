#include "kernel/CommandBuffer.h"

#include <benchmark/benchmark.h>

using Tovarin::EngineCore::CommandBuffer;

namespace {

// A message-like record: a few small values and two names. The buffer grows
// exactly, so an unreserved stream reallocates on every write.
void WriteRecord(CommandBuffer &buffer)
{
    buffer.Write_uint16(40);
    buffer.Write_uint8(3);
    buffer.Write_uint32(0x80000008u);
    buffer.Write_string("onSensorCollision");
    buffer.Write_float(1.5f);
    buffer.Write_string("player");
}

void AppendRecords(benchmark::State &state)
{
    auto const records = static_cast<int>(state.range(0));
    bool const reserve = state.range(1) != 0;
    for (auto _ : state) {
        CommandBuffer buffer;
        if (reserve)
            buffer.Reserve(uint32_t(records) * 48);
        for (int i = 0; i < records; ++i)
            WriteRecord(buffer);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(AppendRecords)->Args({64, 0})->Args({64, 1})->Args({1024, 0})->Args({1024, 1});

void ReadRecords(benchmark::State &state)
{
    auto const records = static_cast<int>(state.range(0));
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
            reader.TryRead_uint16(length);
            reader.TryRead_uint8(kind);
            reader.TryRead_uint32(id);
            reader.TryRead_string(name);
            reader.TryRead_float(value);
            reader.TryRead_string(user);
            sum += length + kind;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(ReadRecords)->Arg(1024);

} // namespace
