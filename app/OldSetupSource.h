#pragma once
// The older settings table KVSETUP, read once to carry its settings over into
// the INI files. The database-backed source reads the row with ID 1; tests
// hand a fixture row.
#include <optional>
#include <string>

struct KVSetupRow {
    bool MEDICARE = false;
    bool MEDICAID = false;
    bool BLUECROSS = false;
    bool CHAMPUS = false;
    bool SuperProvider = false;
    std::string USERID;
    std::string PASSWORD;
    std::string TESTPROD;
};

class IOldSetupSource {
public:
    virtual ~IOldSetupSource() = default;
    // nullopt when the practice folder holds no old settings table.
    virtual std::optional<KVSetupRow> ReadOldSetup() = 0;
};
