#pragma once
// Values that were fixed in the program and are settings here, kept in the
// registry store under the program's section with the old values as defaults.
#include <string>
#include <vector>

// The user IDs that may see the main window's Production box; the value
// "PRODUCTIONIDS" holds them separated by ";".
std::vector<std::string> ProductionAccessIDs();
// Whether the user ID equals one of them exactly (case counts; an empty ID never does).
bool IsProductionAccessID(const std::string &userId);

// The practice database's login password used by the lookup dialogs
// (value "LOOKUPPASSWORD").
std::string LookupDatabasePassword();
