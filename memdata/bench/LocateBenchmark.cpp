// Locate on an indexed field of a large in-memory dataset, right after a
// record was appended or edited: the index follows each post, so the search
// costs about what it costs on an unchanged dataset (not a test).
#include "memdataset.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<TMemData> Claims(int count)
{
    auto dataSet = std::make_unique<TMemData>();
    auto claim = std::make_unique<TStringField>();
    claim->SetFieldName("ClaimNumber");
    claim->SetSize(15);
    dataSet->AddField(std::move(claim));
    dataSet->Indexes().Add().SetFieldName("ClaimNumber");
    dataSet->Open();
    dataSet->DisableControls();
    for (int n = 0; n < count; ++n) {
        dataSet->Append();
        // Scattered, so the index order is not the record order.
        dataSet->FieldByName("ClaimNumber").SetAsString("C" + std::to_string((n * 7919L) % count));
        dataSet->Post();
    }
    dataSet->EnableControls();
    // The first search builds the index.
    dataSet->Locate("ClaimNumber", Variant("C0"), {});
    return dataSet;
}

enum Change { None, Append, Edit };

void LocateAfter(benchmark::State &state, Change change)
{
    const int count = int(state.range(0));
    auto dataSet = Claims(count);
    int n = 0;
    for (auto _ : state) {
        if (change == Append) {
            dataSet->Append();
            dataSet->FieldByName("ClaimNumber").SetAsString("N" + std::to_string(n));
            dataSet->Post();
        } else if (change == Edit) {
            dataSet->Edit();
            dataSet->FieldByName("ClaimNumber").SetAsString("E" + std::to_string(n));
            dataSet->Post();
        }
        const std::string key = "C" + std::to_string((n * 104729L) % count);
        benchmark::DoNotOptimize(dataSet->Locate("ClaimNumber", Variant(key), {}));
        ++n;
    }
}

void BM_LocateUnchanged(benchmark::State &state) { LocateAfter(state, None); }
void BM_LocateAfterAppend(benchmark::State &state) { LocateAfter(state, Append); }
void BM_LocateAfterEdit(benchmark::State &state) { LocateAfter(state, Edit); }

BENCHMARK(BM_LocateUnchanged)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateAfterAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateAfterEdit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
