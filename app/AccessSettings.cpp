#include "AccessSettings.h"

#include <algorithm>

#include "Registry.h"

namespace {

const char *const kKey = "Software\\Corvasta Computer Solutions\\PellworthEMC";
const char *const kDefaultAccessIDs = "V73920;mgxgxki084;HWUTYAOZ1";
const char *const kDefaultLookupPassword = "kestu";

} // namespace

std::vector<std::string> ProductionAccessIDs()
{
    const std::string text = TRegIniFile().ReadString(kKey, "PRODUCTIONIDS", kDefaultAccessIDs);
    std::vector<std::string> ids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            ids.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

bool IsProductionAccessID(const std::string &userId)
{
    const std::vector<std::string> ids = ProductionAccessIDs();
    return !userId.empty() && std::find(ids.begin(), ids.end(), userId) != ids.end();
}

std::string LookupDatabasePassword()
{
    return TRegIniFile().ReadString(kKey, "LOOKUPPASSWORD", kDefaultLookupPassword);
}
