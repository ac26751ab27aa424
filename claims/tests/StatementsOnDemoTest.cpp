// The builder's statements against the demo practice held in a plain SQLite
// file: each one names only tables and columns the practice has, and the
// selection returns the claims to bill, grouped and filtered as it should.
#include "frmPellworthQrySql.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "DemoGenerator.h"
#include "SqlitePracticeStore.h"
#include "TempFolder.h"

namespace {

std::string Joined(const StringList &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

using Row = std::map<std::string, std::string>;

class PlainPractice {
public:
    explicit PlainPractice(const demo::DemoOptions &options) : file_(folder_ / "practice.sqlite")
    {
        {
            demo::SqlitePracticeStore store(file_);
            demo::GenerateDemoPractice(store, options);
        }
        if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file_);
        // A misspelt "COLUMN" must not pass as a text literal.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    ~PlainPractice() { sqlite3_close(db_); }

    // Empty when the statement prepares; the engine's message otherwise.
    std::string PrepareError(const StringList &sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db_, Joined(sql).c_str(), -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        return rc == SQLITE_OK ? std::string() : sqlite3_errmsg(db_);
    }

    std::vector<Row> Rows(const StringList &sql, const std::vector<TSelectionParam> &params) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, Joined(sql).c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (const TSelectionParam &p : params) {
            const int index = sqlite3_bind_parameter_index(stmt, (":" + p.Name).c_str());
            if (p.Integer)
                sqlite3_bind_int(stmt, index, *p.Integer);
            else
                sqlite3_bind_text(stmt, index, p.Text.c_str(), -1, SQLITE_TRANSIENT);
        }
        std::vector<Row> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto *text = sqlite3_column_text(stmt, c);
                row[sqlite3_column_name(stmt, c)] = text ? reinterpret_cast<const char *>(text) : "";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    TempFolder folder_;
    std::string file_;
    sqlite3 *db_ = nullptr;
};

class StatementsOnDemoTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo::DemoOptions options;
        options.hostile = true;
        options.dataErrors = true;
        practice_ = new PlainPractice(options);
    }
    static void TearDownTestSuite()
    {
        delete practice_;
        practice_ = nullptr;
    }
    static PlainPractice *practice_;

    // Every claim of every group of a selection, as the builder walks them.
    std::vector<Row> SelectedClaims(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes = {})
    {
        const TSelectionStatement groups = GroupsStatement(ranges, boxes);
        const TSelectionStatement claims = ClaimsStatement(ranges, boxes);
        std::vector<Row> selected;
        for (const Row &group : practice_->Rows(groups.SQL, groups.Params)) {
            std::vector<TSelectionParam> params = claims.Params;
            params.push_back({"emp", group.at("EMPLOYEE"), std::nullopt});
            params.push_back({"ins1", group.at("INS1_CODE"), std::nullopt});
            for (Row claim : practice_->Rows(claims.SQL, params)) {
                claim["group.EMC_ID1"] = group.at("EMC_ID1");
                selected.push_back(claim);
            }
        }
        return selected;
    }
};

PlainPractice *StatementsOnDemoTest::practice_ = nullptr;

TEST_F(StatementsOnDemoTest, EveryStatementNamesRealTablesAndColumns)
{
    TSelectionRanges all;
    all.PatientFrom = "A";
    all.PatientTo = "Z";
    all.Payer = "00835";
    all.InvoiceFrom = 1;
    all.InvoiceTo = 99999;
    all.ProviderFrom = "A";
    all.ProviderTo = "Z";
    StringList ambPatient = updtAmbPatientSQL;
    ambPatient[1] = AmbPatientSetLine(20);
    const std::pair<const char *, StringList> statements[] = {
        {"groups", GroupsStatement(all, {false, false, false, false}).SQL},
        {"claims", ClaimsStatement(all, {false, false, false, false}).SQL},
        {"ambulance claims", AmbulanceClaimsStatement(all, {}).SQL},
        {"lines 4", mmoDetail4},
        {"lines 5", mmoDetail5},
        {"practice", qryPracSQL},
        {"custom fields", qryPellworthCustomSQL},
        {"total", qryBillTotalSQL},
        {"diagnoses", qryDiagnosisSQL},
        {"UB04", qryUB92SQL},
        {"notes", qryInvoiceNotesSQL},
        {"CR2", qryChiroCR2SQL},
        {"referring code", qryInvoiceRefPSQL},
        {"referring contact", qryRefProvSQL},
        {"facility", qryFacilitySQL},
        {"supervisor", qrySuperProvSQL},
        {"line provider", qryRendProv2SQL},
        {"notes update", qryUpdtAMBClaimSQL},
        {"ambulance flag", ambPatient},
    };
    for (const auto &[name, sql] : statements)
        EXPECT_EQ(practice_->PrepareError(sql), "") << name;
}

TEST_F(StatementsOnDemoTest, SelectionLeavesOutWhatIsNotToBeBilled)
{
    const std::vector<Row> claims = SelectedClaims({});
    ASSERT_GE(claims.size(), 20u);
    std::set<std::string> invoices;
    for (const Row &c : claims) {
        EXPECT_TRUE(invoices.insert(c.at("INVOICE")).second) << "claim twice: " << c.at("INVOICE");
        EXPECT_TRUE(c.at("INS1_STAT").empty() || c.at("INS1_STAT") == "P") << c.at("INVOICE");
        EXPECT_EQ(c.at("INS1_PAID"), "0") << c.at("INVOICE");
        EXPECT_EQ(c.at("INS1_BILL"), "1") << c.at("INVOICE");
        EXPECT_GT(std::stod(c.at("CHARGES")), 0) << c.at("INVOICE");
        EXPECT_FALSE(c.at("ins1EMC_ID").empty()) << c.at("INVOICE");
    }
}

TEST_F(StatementsOnDemoTest, RangesNarrowTheSelection)
{
    const std::vector<Row> everything = SelectedClaims({});
    TSelectionRanges payer;
    payer.Payer = everything.front().at("ins1EMC_ID");
    for (const Row &c : SelectedClaims(payer))
        EXPECT_EQ(c.at("ins1EMC_ID"), payer.Payer);

    TSelectionRanges invoices;
    invoices.InvoiceFrom = std::stoi(everything[2].at("INVOICE"));
    invoices.InvoiceTo = *invoices.InvoiceFrom + 3;
    for (const Row &c : SelectedClaims(invoices)) {
        EXPECT_GE(std::stoi(c.at("INVOICE")), *invoices.InvoiceFrom);
        EXPECT_LE(std::stoi(c.at("INVOICE")), *invoices.InvoiceTo);
    }

    TClaimTypeBoxes noChampus;
    noChampus.Champus = false;
    size_t champus = 0;
    for (const Row &c : everything)
        champus += c.at("INS1_TYPE") == "2" || c.at("INS1_TYPE") == "3";
    EXPECT_GT(champus, 0u);
    EXPECT_EQ(SelectedClaims({}, noChampus).size(), everything.size() - champus);
}

TEST_F(StatementsOnDemoTest, APatientBoundWithAQuoteIsAPlainValue)
{
    TSelectionRanges obrien;
    obrien.PatientFrom = "O'BRIEN";
    obrien.PatientTo = "O'BRIEN";
    const std::vector<Row> claims = SelectedClaims(obrien);
    ASSERT_FALSE(claims.empty());
    for (const Row &c : claims)
        EXPECT_EQ(c.at("PATIENT"), "O'BRIEN");
}

} // namespace
