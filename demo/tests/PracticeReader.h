#pragma once
// Read access to a generated practice through the program's own database
// layer: the dictionary opened by a TDbeConnection, statements run by the
// engine with their parameters bound as the layer binds them.
#include <string>
#include <vector>

#include "DbeConnection.h"
#include "DemoGenerator.h"
#include "Params.h"
#include "TempFolder.h"

namespace demo {

using Rows = std::vector<std::vector<std::string>>;

class PracticeDb {
public:
    explicit PracticeDb(const std::string &dictionary);

    // Every value as text (dates "YYYYMMDD", logicals "T"/"F", texts without
    // their padding); an empty value reads as "<null>".
    Rows rows(const std::string &sql, const TParams &params = {}) const;
    // The first value of the first row; "<none>" without one.
    std::string value(const std::string &sql) const;
    int count(const std::string &sql) const;
    // Every row of every practice table, in record order.
    std::string dump() const;

    DBEHANDLE handle() const { return connection_.GetHandle(); }

private:
    mutable TDbeConnection connection_;
};

// Generates a practice into folder/name through the engine store.
std::string Generate(const TempFolder &folder, const DemoOptions &options, const std::string &name = "practice.ndd");

} // namespace demo
