#include "script/plugin/KVRX.h"

#include <benchmark/benchmark.h>

namespace KVRXAIVariableBenches {

using KVRX::AIVariable;

namespace {

constexpr unsigned int kPoolSize = 0x100000;

// Reading a number that a script passed as text (strtod and the trailing
// blank check).
void TextToNumber(benchmark::State &state)
{
    AIVariable text("1234.5678 ");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.GetNumberValue());
}
BENCHMARK(TextToNumber);

// A number handed back as text: "%g" into the string pool, which is reset
// when full as an outermost script call would.
void NumberToText(benchmark::State &state)
{
    AIVariable::ResetStringPool(kPoolSize);
    AIVariable number(1234.5678f);
    for (auto _ : state) {
        if (AIVariable::iStringPoolCursor + AIVariable::kNumberTextSize > AIVariable::iStringPoolSize)
            AIVariable::ResetStringPool(kPoolSize);
        benchmark::DoNotOptimize(number.GetStringValue());
    }
}
BENCHMARK(NumberToText);

void Concatenate(benchmark::State &state)
{
    AIVariable::ResetStringPool(kPoolSize);
    AIVariable left("player_name_");
    AIVariable right(42);
    for (auto _ : state) {
        if (AIVariable::iStringPoolCursor + 64 > AIVariable::iStringPoolSize)
            AIVariable::ResetStringPool(kPoolSize);
        benchmark::DoNotOptimize(left << right);
    }
}
BENCHMARK(Concatenate);

// Four arguments and two results of a plug-in call, converted both ways.
void CallArguments(benchmark::State &state)
{
    AIVariable arguments[4] = {AIVariable(1.0f), AIVariable("2"), AIVariable(true), AIVariable()};
    AIVariable results[2];
    for (auto _ : state) {
        float sum = 0.0f;
        for (AIVariable const &a : arguments)
            sum += a.GetNumberValue();
        results[0].SetNumberValue(sum);
        results[1].SetBooleanValue(arguments[2].GetBooleanValue());
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(CallArguments);

} // namespace

}  // namespace KVRXAIVariableBenches
