// Cost of one password in each mode, at the default and the longest length.
#include "VHPasswordGenerator.h"

#include <benchmark/benchmark.h>

static void generatePassword(benchmark::State &state, bool pronounceable)
{
    VHPasswordGenerator generator;
    generator.setPronounceable(pronounceable);
    generator.setLength(state.range(0));
    for (auto _ : state) {
        auto password = generator.generate();
        if (!password)
            state.SkipWithError("no random bytes");
        benchmark::DoNotOptimize(password);
    }
}

static void BM_Advanced(benchmark::State &state)
{
    generatePassword(state, false);
}
BENCHMARK(BM_Advanced)->Arg(10)->Arg(VHPasswordGenerator::kMaxLength);

static void BM_Pronounceable(benchmark::State &state)
{
    generatePassword(state, true);
}
BENCHMARK(BM_Pronounceable)->Arg(10)->Arg(VHPasswordGenerator::kMaxLength);

BENCHMARK_MAIN();
