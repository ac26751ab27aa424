#pragma once
// The practice-database side of a send: which claims the last build put in
// the verification table, and the billing note and "S" status of each claim
// that went out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "SendLedger.h"

class TDbeConnection;

// Every row of the verification table once, in no particular order.
std::vector<TSentClaim> ReadVerifiedClaims(TDbeConnection &ownTables);

// One more than the largest BATCH of "BILLING HISTORY" (1 when it is empty).
int32_t NextBillingBatch(TDbeConnection &practice);

struct TBillingResult {
    std::vector<int32_t> Unmarked; // invoices left without their note or status
    std::string FirstProblem;      // the first failure's text, empty when none
};

// Writes one "BILLING HISTORY" row under batch and the "S" status per claim,
// each claim one transaction, so a failing claim leaves the others marked.
// A claim that already has its note in batch was marked by an earlier,
// interrupted run and is left as it is.
TBillingResult MarkClaimsBilled(TDbeConnection &practice, const std::vector<TSentClaim> &claims, int32_t batch,
                                TDateTime today, const std::function<void()> &processMessages);
