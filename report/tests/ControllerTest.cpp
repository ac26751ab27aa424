// The data loop: sub-detail levels over detail datasets, their empty form,
// groups (headers, footers, nesting, reprinting on a new page), data from
// OnNeedData, and the refusal of circular masters.
#include <gtest/gtest.h>

#include "ReportFixtures.h"

namespace {

std::vector<std::string> AllTexts(const std::vector<TMetafile> &pages)
{
    std::vector<std::string> texts;
    for (const TMetafile &page : pages)
        for (const std::string &text : TextsOnly(page))
            texts.push_back(text);
    return texts;
}

// Two orders, the first with two lines, the second with none.
class SubDetailTest : public testing::Test {
protected:
    void SetUp() override
    {
        orders = MakeDataSet("Orders", {{"ORDERNO", ftInteger}}, {{1}, {2}});
        lines = MakeDataSet("Lines", {{"ORDERNO", ftInteger}, {"ITEM", ftString, 10}},
                            {{1, "apple"}, {1, "pear"}, {3, "plum"}});
        link = std::make_unique<DetailLink>(*lines, *orders, "ORDERNO", "ORDERNO");
        MillimetreA4(report);
        report.SetDataSet(orders.get());
        AddField(AddBand(report, rbDetail, 10), *orders, "ORDERNO", 0);
        sub = &report.AddBand<TRpSubDetail>("RpSubDetail1");
        sub->Size().SetHeight(10);
        sub->SetDataSet(lines.get());
        AddField(*sub, *lines, "ITEM", 10);
        sub->SetHasHeader(true);
        AddLabel(*sub->HeaderBand(), "items:", 10);
        sub->SetHasFooter(true);
        AddLabel(*sub->FooterBand(), "end", 10);
    }

    std::unique_ptr<TVectorDataSet> orders, lines;
    std::unique_ptr<DetailLink> link;
    TBandRep report;
    TRpSubDetail *sub = nullptr;
};

TEST_F(SubDetailTest, PrintsItsLevelPerMasterRecordAndTheEmptyFormWhenAsked)
{
    EXPECT_EQ(sub->HeaderBand()->BandType(), rbGroupHeader);
    EXPECT_EQ(sub->FooterBand()->BandType(), rbGroupFooter);
    EXPECT_EQ(AllTexts(GeneratePages(report)),
              (std::vector<std::string>{"1", "items:", "apple", "pear", "end", "2", "items:", "", "end"}));
    sub->SetPrintIfEmpty(false);
    EXPECT_EQ(AllTexts(GeneratePages(report)),
              (std::vector<std::string>{"1", "items:", "apple", "pear", "end", "2"}));
}

TEST_F(SubDetailTest, PrintBeforeRunsTheLevelBeforeTheMastersDetail)
{
    sub->SetPrintBefore(true);
    sub->SetPrintIfEmpty(false);
    EXPECT_EQ(AllTexts(GeneratePages(report)),
              (std::vector<std::string>{"items:", "apple", "pear", "end", "1", "2"}));
}

TEST_F(SubDetailTest, AnExpressionWithTheSubDetailAsMasterCountsItsLines)
{
    TRpExpr &count = AddExpr(*sub->FooterBand(), "COUNT", 40);
    count.Master = sub;
    count.ResetAfterPrint = true;
    const std::vector<std::string> texts = AllTexts(GeneratePages(report));
    // The empty form prints its detail band once, which counts.
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "items:", "apple", "pear", "end", "2", "2", "items:", "", "end",
                                               "1"}));
}

TEST_F(SubDetailTest, CircularMastersAreRefused)
{
    TRpSubDetail &inner = report.AddBand<TRpSubDetail>("RpSubDetail2");
    EXPECT_TRUE(inner.SetMaster(sub));
    EXPECT_FALSE(sub->SetMaster(&inner));
    EXPECT_FALSE(sub->SetMaster(sub));
    EXPECT_EQ(sub->Master(), &report);
    // Only the report or a controller band can be a master.
    EXPECT_FALSE(inner.SetMaster(sub->HeaderBand()));
    EXPECT_EQ(inner.Master(), sub);
    // Removing the master band leaves the level without one.
    report.RemoveBand(*sub);
    EXPECT_EQ(inner.Master(), nullptr);
}

// Rows grouped by REGION and, inside, by CITY.
class GroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        data = MakeDataSet("Data", {{"REGION", ftString, 10}, {"CITY", ftString, 10}, {"N", ftInteger}},
                           {{"East", "Akron", 1}, {"East", "Akron", 2}, {"East", "Boston", 3}, {"West", "Boston", 4},
                            {"West", "Boston", 5}});
        MillimetreA4(report);
        report.SetDataSet(data.get());
        region = AddGroup("RegionGroup", "REGION");
        city = AddGroup("CityGroup", "CITY");
        detail = &AddBand(report, rbDetail, 10);
        AddField(*detail, *data, "N", 20);
    }

    TRpGroup *AddGroup(const std::string &name, const std::string &field)
    {
        TRpGroup &group = report.AddBand<TRpGroup>(name);
        group.Size().SetHeight(10);
        group.Expression = field;
        AddField(group, *data, field, 0);
        TRpBand &footer = AddBand(report, rbGroupFooter, 10);
        group.SetFooterBand(&footer);
        // The footer shows the last record of its group.
        AddField(footer, *data, "N", 0).OnPrint = [field](TRpCustomLabel &, std::string &value) {
            value = "end " + field + " at " + value;
        };
        return &group;
    }

    std::unique_ptr<TVectorDataSet> data;
    TBandRep report;
    TRpGroup *region = nullptr, *city = nullptr;
    TRpBand *detail = nullptr;
};

TEST_F(GroupTest, HeadersOutermostFirstFootersInnermostFirstOnTheGroupsLastRecord)
{
    EXPECT_EQ(region->FooterBand()->BandType(), rbGroupFooter);
    EXPECT_EQ(AllTexts(GeneratePages(report)),
              (std::vector<std::string>{"East", "Akron", "1", "2", "end CITY at 2", "Boston", "3", "end CITY at 3",
                                        "end REGION at 3",
                                        // Boston again: the inner group restarts with the outer one.
                                        "West", "Boston", "4", "5", "end CITY at 5", "end REGION at 5"}));
}

TEST_F(GroupTest, AGroupWithOneValueThroughoutPrintsOnce)
{
    report.RemoveBand(*city);
    region->Expression = "'all'";
    const std::vector<std::string> texts = AllTexts(GeneratePages(report));
    EXPECT_EQ(texts, (std::vector<std::string>{"East", "1", "2", "3", "4", "5", "end REGION at 5"}));
}

TEST_F(GroupTest, AGroupMarkedToReprintDoesSoAtTheTopOfANewPage)
{
    report.RemoveBand(*city);
    region->ReprintOnNewPage = true;
    detail->Size().SetHeight(100);
    // 277 mm a page: the header and two 100 mm details, then a new page.
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"East", "1", "2"}));
    EXPECT_EQ(TextsOnly(pages[1]), (std::vector<std::string>{"East", "3", "end REGION at 3", "West", "4"}));
    EXPECT_EQ(TextsOnly(pages[2]), (std::vector<std::string>{"West", "5", "end REGION at 5"}));
    EXPECT_EQ(Find(pages[1], "East").Y, 100);
}

TEST(NeedDataTest, AReportWithoutADatasetAsksForRecords)
{
    TBandRep report;
    MillimetreA4(report);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    TRpLabel &label = AddLabel(detail, "", 0);
    int supplied = 0;
    report.OnNeedData = [&](TRpBasePanel &sender, bool &moreData) {
        EXPECT_EQ(&sender, &report);
        moreData = supplied < 3;
        label.SetCaption("record " + std::to_string(++supplied));
    };
    AddLabel(AddBand(report, rbSummary, 10), "done", 0);
    EXPECT_EQ(AllTexts(GeneratePages(report)),
              (std::vector<std::string>{"record 1", "record 2", "record 3", "done"}));
}

} // namespace
