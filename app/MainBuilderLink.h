#pragma once
// The main window's view of the claim builder's form, over the builder's
// connections, practice query and program tables.
#include <functional>
#include <string>

#include "DbeDataSet.h"
#include "MainBuilder.h"

class TDbeConnection;
class TDbeQuery;
class TProgramTables;

struct TMainBuilderParts {
    TDbeConnection &Datapath;
    TDbeConnection &CorVasta;
    TDbeQuery &qryPrac;
    TProgramTables &Tables;
    std::string &PracticeType;
    // The builder's switch of its practice tables and queries.
    std::function<void(TDbeTableType)> ChangeTableType;
};

class TMainBuilderLink : public IMainBuilder {
public:
    explicit TMainBuilderLink(TMainBuilderParts parts) : p_(std::move(parts)) {}

    void MakeDBList(const std::string &rootPath) override;
    void ChangeTableTypeNDT() override;
    void OpenPractice(const std::string &practiceFolder) override;
    std::string DatapathConnectPath() const override;
    std::string ReadPractType() override;
    std::string PracticeType() const override { return p_.PracticeType; }
    void SetPracticeType(const std::string &type) override { p_.PracticeType = type; }

private:
    TMainBuilderParts p_;
};
