// How long the converters take over multi-megabyte acknowledgments, whole
// and broken: every run must stay far below a second (not a test).
#include "Convert277CA.h"
#include "Convert999.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr size_t MB = 1024 * 1024;

const std::string Isa =
    "ISA*00*          *00*          *ZZ*PAYER01        *ZZ*SUBMIT12345    *240320*1015*^*00501*000000812*0*P*:~\n";

// One transaction: payer, receiver, one provider and two claims, the second rejected.
std::string Transaction(size_t n)
{
    const std::string id = std::to_string(n);
    return "ST*277*" + id +
           "*005010X214~\nBHT*0085*08*B" + id + "*20240320*1015*TH~\nHL*1**20*1~\n"
           "NM1*PR*2*ACME HEALTH PLAN*****PI*60054~\nTRN*1*" + id + "~\nHL*2*1*21*1~\n"
           "NM1*41*2*SPRINGFIELD CHIROPRACTIC*****46*SUBMIT12345~\nTRN*2*" + id + "~\n"
           "STC*A1:19:PR*20240320*WQ*475~\nHL*3*2*19*1~\nNM1*85*2*SPRINGFIELD CHIROPRACTIC*****XX*1234567893~\n"
           "TRN*1*0~\nHL*4*3*PT~\nNM1*QC*1*DOE*JANE****MI*W123456789~\nTRN*2*PAT" + id + "~\n"
           "STC*A2:20:PR*20240320*WQ*250~\nREF*D9*CLM" + id + "A~\nDTP*472*D8*20240311~\nHL*5*3*PT~\n"
           "NM1*QC*1*ROE*RICHARD****MI*W987654321~\nTRN*2*PAT" + id + "B~\n"
           "STC*A7:164:IL*20240320*WQ*125********SUBSCRIBER ID INVALID~\nREF*D9*CLM" + id + "B~\n"
           "DTP*472*RD8*20240312-20240313~\nSE*24*" + id + "~\n";
}

std::string Whole277CA(size_t size)
{
    std::string text = Isa + "GS*HN*PAYER01*SUBMIT12345*20240320*1015*812*X*005010X214~\n";
    for (size_t n = 1; text.size() < size; ++n)
        text += Transaction(n);
    return text + "GE*1*812~\nIEA*1*000000812~\n";
}

// The segments lost their terminators: one segment of the whole file.
std::string WithoutTerminators(size_t size)
{
    std::string text = Isa;
    while (text.size() < size)
        text += "AK2*837*0001\nIK3*NM1*8*2010BA*8\nIK5*R*5\n";
    return text;
}

std::string OneSegmentOfSeparators(size_t size)
{
    return Isa + "IK5" + std::string(size, '*') + "~\nIEA*1*000000812~\n";
}

std::string RandomBytes(size_t size)
{
    std::mt19937 generator(20240320);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (char &c : text)
        c = static_cast<char>(byte(generator));
    return text;
}

template <typename Convert>
void Run(benchmark::State &state, const std::string &text, Convert convert)
{
    for (auto _ : state) {
        const AckReport report = convert(text);
        benchmark::DoNotOptimize(report.lines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Whole277CA10MB(benchmark::State &state)
{
    static const std::string text = Whole277CA(10 * MB);
    Run(state, text, [](const std::string &t) { return Convert277CAReport(t); });
}

void NoTerminators999_3MB(benchmark::State &state)
{
    static const std::string text = WithoutTerminators(3 * MB);
    Run(state, text, [](const std::string &t) { return Convert999Report(t); });
}

void OneSegmentOfSeparators999_10MB(benchmark::State &state)
{
    static const std::string text = OneSegmentOfSeparators(10 * MB);
    Run(state, text, [](const std::string &t) { return Convert999Report(t); });
}

void RandomBytes277CA_10MB(benchmark::State &state)
{
    static const std::string text = RandomBytes(10 * MB);
    Run(state, text, [](const std::string &t) { return Convert277CAReport(t); });
}

} // namespace

BENCHMARK(Whole277CA10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(NoTerminators999_3MB)->Unit(benchmark::kMillisecond);
BENCHMARK(OneSegmentOfSeparators999_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomBytes277CA_10MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
