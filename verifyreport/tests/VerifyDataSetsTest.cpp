// The report's datasets after a build of the demo practice: the payer
// groups, each group's verification rows and the records they lead to,
// checked against plain statements on the same tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BuildFixture.h"
#include "VerifyDataSets.h"

namespace {

using TGroupKey = std::tuple<std::string, std::string, std::string>; // PAYOR, TYPE, FILEID

std::string Value(TDataSet &dataSet, const char *field)
{
    return dataSet.FieldByName(field).AsString();
}

class VerifyDataSetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(f.Build().empty());
        ASSERT_TRUE(f.Builder().mmo997.empty());
    }

    // The verification rows by group, in invoice order.
    std::map<TGroupKey, std::vector<std::string>> ExpectedGroups()
    {
        std::map<TGroupKey, std::vector<int>> groups;
        for (const TRow &r : f.OwnRows("Select PAYOR, TYPE, FILEID, INVOICE From \"KVVERIFY.NDT\""))
            groups[{r.at("PAYOR"), r.at("TYPE"), r.at("FILEID")}].push_back(std::stoi(r.at("INVOICE")));
        std::map<TGroupKey, std::vector<std::string>> texts;
        for (auto &[key, invoices] : groups) {
            std::sort(invoices.begin(), invoices.end());
            for (int invoice : invoices)
                texts[key].push_back(std::to_string(invoice));
        }
        return texts;
    }

    BuildFixture f{demo::DemoOptions{}};
};

TEST_F(VerifyDataSetsTest, EachPayerGroupListsItsClaimsInInvoiceOrder)
{
    TVerifyDataSets d(f.Builder().Datapath, f.Builder().CorVasta);
    ASSERT_TRUE(d.Open({}));
    const auto expected = ExpectedGroups();
    ASSERT_GT(expected.size(), 3u);

    std::vector<TGroupKey> order;
    std::map<TGroupKey, std::vector<std::string>> walked;
    for (d.qryVerifyPayors.First(); !d.qryVerifyPayors.Eof(); d.qryVerifyPayors.Next()) {
        const TGroupKey key{Value(d.qryVerifyPayors, "PAYOR"), Value(d.qryVerifyPayors, "TYPE"),
                            Value(d.qryVerifyPayors, "FILEID")};
        order.push_back(key);
        for (d.tblKVVerify.First(); !d.tblKVVerify.Eof(); d.tblKVVerify.Next())
            walked[key].push_back(Value(d.tblKVVerify, "INVOICE"));
    }
    EXPECT_EQ(walked, expected);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.size(), expected.size()); // each group once
}

TEST_F(VerifyDataSetsTest, TheRecordsFollowTheVerificationRow)
{
    TVerifyDataSets d(f.Builder().Datapath, f.Builder().CorVasta);
    ASSERT_TRUE(d.Open({}));
    std::map<std::string, TRow> invoices;
    for (const TRow &r : f.PracticeRows("Select INVOICE, PATIENT, EMPLOYEE, INS1_CODE From BILLING"))
        invoices[r.at("INVOICE")] = r;
    // The report's lines: charges not billed to the patient, in date order.
    std::map<std::string, std::vector<std::string>> lines;
    for (const TRow &r : f.PracticeRows("Select INVOICE, CODE, EXTENDED From \"BILLING DETAIL\" "
                                        "Where CODE_TYPE = 'CH' And BILL_PAT = False Order By INVOICE, DATE, ITEM"))
        lines[r.at("INVOICE")].push_back(r.at("CODE") + " " + r.at("EXTENDED"));

    int claims = 0, referred = 0;
    for (d.qryVerifyPayors.First(); !d.qryVerifyPayors.Eof(); d.qryVerifyPayors.Next()) {
        for (d.tblKVVerify.First(); !d.tblKVVerify.Eof(); d.tblKVVerify.Next(), ++claims) {
            const std::string invoice = Value(d.tblKVVerify, "INVOICE");
            SCOPED_TRACE(invoice);
            const TRow &billing = invoices.at(invoice);
            EXPECT_EQ(Value(d.tblInvoice, "INVOICE"), invoice);
            EXPECT_EQ(Value(d.tblPatient, "CODE"), billing.at("PATIENT"));
            EXPECT_EQ(Value(d.tblInsurance, "CODE"), billing.at("INS1_CODE"));
            EXPECT_EQ(Value(d.tblProvider, "EMPLOYEE"), billing.at("EMPLOYEE"));
            const std::string referring = Value(d.tblKVVerify, "REF_PHY");
            if (!referring.empty()) {
                ++referred;
                EXPECT_EQ(Value(d.tblReferringDr, "CODE"), referring);
            }
            std::vector<std::string> walked;
            for (d.tblBillDetail.First(); !d.tblBillDetail.Eof(); d.tblBillDetail.Next()) {
                walked.push_back(Value(d.tblBillDetail, "CODE") + " " + Value(d.tblBillDetail, "EXTENDED"));
                EXPECT_EQ(Value(d.tblProcedureCode, "CODE"), Value(d.tblBillDetail, "CODE"));
                EXPECT_EQ(Value(d.tblBillingCode, "CODE"), Value(d.tblBillDetail, "CODE"));
            }
            EXPECT_EQ(walked, lines[invoice]);
        }
    }
    EXPECT_EQ(claims, int(f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\"").size()));
    EXPECT_GT(referred, 0);
}

TEST_F(VerifyDataSetsTest, TheLinkComesBackAfterAWalkOfEveryRow)
{
    TVerifyDataSets d(f.Builder().Datapath, f.Builder().CorVasta);
    // What the billing notes do: every row once, no index, no link.
    d.tblKVVerify.SetIndexFieldNames("");
    d.tblKVVerify.SetMasterSource(nullptr);
    d.tblKVVerify.SetMasterFields("");
    d.tblKVVerify.Open();
    int rows = 0;
    for (d.tblKVVerify.First(); !d.tblKVVerify.Eof(); d.tblKVVerify.Next())
        ++rows;
    d.Close();
    d.LinkKVVerify();

    ASSERT_TRUE(d.Open({}));
    d.qryVerifyPayors.First();
    int firstGroup = 0;
    for (d.tblKVVerify.First(); !d.tblKVVerify.Eof(); d.tblKVVerify.Next())
        ++firstGroup;
    EXPECT_EQ(firstGroup, int(ExpectedGroups().begin()->second.size()));
    EXPECT_LT(firstGroup, rows);
}

TEST_F(VerifyDataSetsTest, AVerificationTableStillHeldFailsAfterRetries)
{
    TDbeConnection other;
    other.SetConnectPath(f.Folder() + "/");
    TDbeTable holder;
    holder.SetDbeConnection(&other);
    holder.SetTableName("KVVERIFY.NDT");
    holder.Exclusive = true;
    holder.Open();

    TVerifyDataSets d(f.Builder().Datapath, f.Builder().CorVasta);
    int pumped = 0;
    EXPECT_FALSE(d.Open([&pumped] { ++pumped; }));
    EXPECT_GT(pumped, 1);
    for (TDataSet *dataSet : d.All())
        EXPECT_FALSE(dataSet->Active()) << dataSet->Name;

    holder.Close();
    EXPECT_TRUE(d.Open({}));
}

} // namespace
