#pragma once
// The older settings table KVSETUP in the practice folder, read through the
// builder's query of its row with ID 1, for the one-time settings import.
#include "OldSetupSource.h"

class TDbeQuery;

class TKVSetupSource : public IOldSetupSource {
public:
    explicit TKVSetupSource(TDbeQuery &qryKvSetup_old) : query_(qryKvSetup_old) {}
    // nullopt when PracticeFolder holds no "KVSETUP.NDT" or it cannot be read.
    std::optional<KVSetupRow> ReadOldSetup() override;

private:
    TDbeQuery &query_;
};
