#pragma once
// The demo practice generator: a complete, fictional practice database for
// running the program, its tests and its benchmarks. The same options and
// seed always give the same rows.
#include <cstdint>

#include "PracticeStore.h"

namespace demo {

// The data dictionary file the program opens in a practice folder.
inline constexpr const char *PracticeDictionaryName = "PellWorth.ndd";
inline constexpr uint64_t DemoSeed = 20240628;
inline constexpr int DefaultLargeClaims = 10000;

enum class PracticeKind { Medical, Chiropractic };

struct DemoOptions {
    PracticeKind kind = PracticeKind::Medical;
    // 0: the demo practice with its planned claims. N > 0: a large practice
    // of N generated claims for benchmarks.
    int largeClaims = 0;
    uint64_t seed = DemoSeed;
    // Adds a payer, a referring doctor, a patient and claims whose texts hold
    // the X12 separators and quotes.
    bool hostile = false;
    // Adds claims the builder must report as data errors (a blank
    // relationship to the insured, a diagnosis without an ICD-10 code).
    bool dataErrors = false;
};

struct DemoSummary {
    int patients = 0;
    int claims = 0;
    int lines = 0;
};

// Creates every practice table in the store and fills it; commits at the end.
DemoSummary GenerateDemoPractice(PracticeStore &store, const DemoOptions &options);

// First invoice number of every generated practice.
inline constexpr int FirstInvoice = 1001;

} // namespace demo
