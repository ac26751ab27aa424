#include "frmPellworthQrySql.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

// The lines a statement adds to its stored text.
StringList AddedLines(const TSelectionStatement &st, const StringList &stored)
{
    EXPECT_GE(st.SQL.size(), stored.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), st.SQL.begin()));
    return StringList(st.SQL.begin() + static_cast<std::ptrdiff_t>(stored.size()), st.SQL.end());
}

std::set<std::string> ParameterNames(const StringList &lines)
{
    std::set<std::string> names;
    const std::regex param(":([A-Za-z_][A-Za-z0-9_]*)");
    for (const std::string &line : lines)
        for (std::sregex_iterator it(line.begin(), line.end(), param), end; it != end; ++it)
            names.insert((*it)[1]);
    return names;
}

TSelectionRanges AllRanges()
{
    TSelectionRanges r;
    r.PatientFrom = "ADAMS";
    r.PatientTo = "O'BRIEN";
    r.Payer = "00835";
    r.InvoiceFrom = 1001;
    r.InvoiceTo = 1200;
    r.ProviderFrom = "DR1";
    r.ProviderTo = "DR9";
    return r;
}

TEST(SelectionTest, NoRangesAddOnlyThePayerLineAndTheOrder)
{
    const TSelectionStatement groups = GroupsStatement({}, {});
    EXPECT_EQ(AddedLines(groups, mmoRendProv),
              (StringList{"and ins1.EMC_ID1 Is Not Null", "Order By inv.EMPLOYEE, inv.INVOICE"}));
    EXPECT_TRUE(groups.Params.empty());
    EXPECT_TRUE(AddedLines(ClaimsStatement({}, {}), mmoInvoice).empty());
}

TEST(SelectionTest, UncheckedBoxesExcludeTheirPayerTypes)
{
    TClaimTypeBoxes boxes;
    boxes.Champus = false;
    EXPECT_EQ(AddedLines(ClaimsStatement({}, boxes), mmoInvoice),
              (StringList{"and not inv.INS1_TYPE = '2'", "and not inv.INS1_TYPE = '3'"}));
    boxes = {false, false, false, true};
    EXPECT_EQ(AddedLines(ClaimsStatement({}, boxes), mmoInvoice),
              (StringList{"and not inv.INS1_TYPE = '0'", "and not inv.INS1_TYPE = '1'",
                          "and not inv.INS1_TYPE = '7'"}));
}

TEST(SelectionTest, EveryRangeInThePartsOrderAsParameters)
{
    const TSelectionStatement groups = GroupsStatement(AllRanges(), {});
    EXPECT_EQ(AddedLines(groups, mmoRendProv),
              (StringList{"and inv.INVOICE >= :InvoiceFrom", "and inv.INVOICE <= :InvoiceTo",
                          "and inv.PATIENT >= :PatientFrom", "and inv.PATIENT <= :PatientTo",
                          "and inv.EMPLOYEE >= :ProviderFrom", "and inv.EMPLOYEE <= :ProviderTo",
                          "and ins1.EMC_ID1 = :PayerID", "Order By inv.EMPLOYEE, inv.INVOICE"}));
    // Claims follow their group's provider and payer; only patient and invoice bounds are added.
    EXPECT_EQ(AddedLines(ClaimsStatement(AllRanges(), {}), mmoInvoice),
              (StringList{"and inv.PATIENT >= :PatientFrom", "and inv.PATIENT <= :PatientTo",
                          "and inv.INVOICE >= :InvoiceFrom", "and inv.INVOICE <= :InvoiceTo"}));
    EXPECT_EQ(AddedLines(AmbulanceClaimsStatement(AllRanges(), {}), mmoAmbulanceClaims),
              (StringList{"and inv.INVOICE >= :InvoiceFrom", "and inv.INVOICE <= :InvoiceTo",
                          "and inv.PATIENT >= :PatientFrom", "and inv.PATIENT <= :PatientTo",
                          "and inv.EMPLOYEE >= :ProviderFrom", "and inv.EMPLOYEE <= :ProviderTo",
                          "and ins1.EMC_ID1 = :PayerID"}));
}

TEST(SelectionTest, ValuesTravelAsParametersUnchanged)
{
    const TSelectionStatement groups = GroupsStatement(AllRanges(), {});
    for (const std::string &line : groups.SQL)
        EXPECT_EQ(line.find("O'BRIEN"), std::string::npos) << line;
    bool sawPatientTo = false, sawInvoiceTo = false;
    for (const TSelectionParam &p : groups.Params) {
        if (p.Name == "PatientTo") {
            sawPatientTo = true;
            EXPECT_EQ(p.Text, "O'BRIEN");
            EXPECT_FALSE(p.Integer);
        }
        if (p.Name == "InvoiceTo") {
            sawInvoiceTo = true;
            EXPECT_EQ(p.Integer, 1200);
        }
    }
    EXPECT_TRUE(sawPatientTo);
    EXPECT_TRUE(sawInvoiceTo);
}

// Every parameter a statement names is bound, and nothing else is.
TEST(SelectionTest, ParametersMatchTheText)
{
    const TSelectionRanges ranges[] = {{}, AllRanges()};
    for (const TSelectionRanges &r : ranges) {
        const std::pair<TSelectionStatement, std::set<std::string>> statements[] = {
            {GroupsStatement(r, {}), {}},
            {ClaimsStatement(r, {}), {"emp", "ins1"}},
            {AmbulanceClaimsStatement(r, {}), {}},
        };
        for (const auto &[st, fromStoredText] : statements) {
            std::set<std::string> bound = fromStoredText;
            for (const TSelectionParam &p : st.Params)
                bound.insert(p.Name);
            EXPECT_EQ(ParameterNames(st.SQL), bound);
        }
    }
}

struct ArgsCase {
    StringList args;
    bool ok;
    std::optional<int32_t> from, to;
};

class ReadRangesTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(ReadRangesTest, InvoiceBoundsMustBeWholeNumbers)
{
    const ArgsCase &c = GetParam();
    TSelectionRanges r;
    std::string message;
    ASSERT_EQ(ReadSelectionRanges(c.args, r, message), c.ok);
    if (!c.ok) {
        EXPECT_NE(message.find("whole numbers"), std::string::npos);
        return;
    }
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(r.InvoiceFrom, c.from);
    EXPECT_EQ(r.InvoiceTo, c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Args, ReadRangesTest,
    testing::Values(ArgsCase{{"f.xmt", "", "", "", "", "", "", "", "AVAILITY"}, true, std::nullopt, std::nullopt},
                    ArgsCase{{"f.xmt", "", "", "", "1001", " 1200 ", "", "", ""}, true, 1001, 1200},
                    ArgsCase{{"f.xmt", "", "", "", "1 or 1=1", "", "", "", ""}, false, {}, {}},
                    ArgsCase{{"f.xmt", "", "", "", "1001", "1200'", "", "", ""}, false, {}, {}},
                    ArgsCase{{"f.xmt", "", "", "", "10.5", "", "", "", ""}, false, {}, {}},
                    ArgsCase{{"f.xmt"}, true, std::nullopt, std::nullopt}));

TEST(SelectionTest, ArgsGoToTheirRanges)
{
    TSelectionRanges r;
    std::string message;
    ASSERT_TRUE(ReadSelectionRanges({"f.xmt", "A", "B", "00835", "1", "2", "P1", "P2", "CAREVU"}, r, message));
    EXPECT_EQ(r.PatientFrom, "A");
    EXPECT_EQ(r.PatientTo, "B");
    EXPECT_EQ(r.Payer, "00835");
    EXPECT_EQ(r.ProviderFrom, "P1");
    EXPECT_EQ(r.ProviderTo, "P2");
}

TEST(StatementsTest, AmbulancePatientLineNamesACustomColumnByNumber)
{
    EXPECT_EQ(AmbPatientSetLine(7), "Set CUSTOM7 = 'N'");
    ASSERT_EQ(updtAmbPatientSQL.size(), 3u);
    EXPECT_EQ(ParameterNames(updtAmbPatientSQL), std::set<std::string>{"pcode"});
}

TEST(StatementsTest, VerificationStatementsUseTheirParameters)
{
    EXPECT_EQ(ParameterNames(updtKVVerifySQL),
              (std::set<std::string>{"payor", "typ", "inv", "place", "prvsof", "prvaa", "ptab", "ptrel", "npi", "pat",
                                     "prvid", "prvgrp"}));
    EXPECT_EQ(ParameterNames(updtKVVerifyFileIDSQL), (std::set<std::string>{"idfile", "inv"}));
    EXPECT_EQ(ParameterNames(updtKVVerifyRPIDSQL), (std::set<std::string>{"rph", "rpid", "inv"}));
    EXPECT_EQ(ParameterNames(updtKVVerifyFacIDSQL), (std::set<std::string>{"FID", "inv"}));
}

} // namespace
