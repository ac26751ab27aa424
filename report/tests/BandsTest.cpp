// One band print: events and the enabled state, forced page breaks, the fit
// test, linked and child bands, and bands that can never fit.
#include <gtest/gtest.h>

#include "ReportFixtures.h"

namespace {

class BandTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VariantList> rows;
        for (int i = 1; i <= 6; ++i)
            rows.push_back({i, double(i)});
        data = MakeDataSet("Data", {{"N", ftInteger}, {"AMOUNT", ftFloat}}, rows);
        MillimetreA4(report);
        report.SetDataSet(data.get());
    }

    // The texts of all pages, page by page.
    std::vector<std::vector<std::string>> RunTexts()
    {
        std::vector<std::vector<std::string>> texts;
        for (const TMetafile &page : GeneratePages(report))
            texts.push_back(TextsOnly(page));
        return texts;
    }

    std::unique_ptr<TVectorDataSet> data;
    TBandRep report;
};

TEST_F(BandTest, ADisabledDetailStillCountsButOneBeforePrintSkipsDoesNot)
{
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    AddExpr(summary, "SUM(AMOUNT)", 0).Master = &report;
    std::vector<bool> printed;
    detail.AfterPrint = [&](TRpCustomBand &, bool bandPrinted) { printed.push_back(bandPrinted); };

    detail.Enabled = false;
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"21"}}));
    EXPECT_EQ(printed, std::vector<bool>(6, false));

    detail.Enabled = true;
    printed.clear();
    // Odd numbers are skipped and do not count.
    detail.BeforePrint = [&](TRpCustomBand &, bool &print) { print = data->FieldByName("N").AsInteger() % 2 == 0; };
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"2", "4", "6", "12"}}));
    EXPECT_EQ(printed, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST_F(BandTest, ForceNewPageIsIgnoredOnTitleHeaderAndFooterAndOnceAfterTheTitle)
{
    TRpBand &title = AddBand(report, rbTitle, 10);
    AddLabel(title, "title", 0);
    title.ForceNewPage = true;
    TRpBand &header = AddBand(report, rbPageHeader, 10);
    AddLabel(header, "header", 0);
    header.ForceNewPage = true;
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    AddLabel(footer, "footer", 0);
    footer.ForceNewPage = true;
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);
    detail.ForceNewPage = true;
    const auto pages = RunTexts();
    // The first detail stays under the title; every later one starts a page.
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"header", "title", "1", "footer"}));
    EXPECT_EQ(pages[5], (std::vector<std::string>{"header", "6", "footer"}));
}

TEST_F(BandTest, ADetailThatDoesNotFitMovesOnAndTheFooterStaysAtTheBottom)
{
    // 277 mm between the margins, 20 mm of footer: four 60 mm details a page.
    TRpBand &detail = AddBand(report, rbDetail, 60);
    AddField(detail, *data, "N", 0);
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    AddLabel(footer, "footer", 0);
    footer.SetHasChild(true);
    footer.ChildBand()->Size().SetHeight(10);
    AddLabel(*footer.ChildBand(), "footer child", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"1", "2", "3", "4", "footer", "footer child"}));
    EXPECT_EQ(TextsOnly(pages[1]), (std::vector<std::string>{"5", "6", "footer", "footer child"}));
    EXPECT_EQ(Find(pages[0], "4").Y, 100 + 3 * 600);
    EXPECT_EQ(Find(pages[1], "5").Y, 100);
    for (const TMetafile &page : pages) {
        EXPECT_EQ(Find(page, "footer").Y, 2970 - 100 - 200);
        EXPECT_EQ(Find(page, "footer child").Y, 2970 - 100 - 100);
    }
}

TEST_F(BandTest, ALinkedBandKeepsItsBandCompanyAndCircularLinksAreRefused)
{
    // Each detail 60 mm with a 40 mm header linked: the fourth detail would
    // fit alone but not with its link, so it moves to the next page.
    TRpBand &detail = AddBand(report, rbDetail, 60);
    AddField(detail, *data, "N", 0);
    TRpBand &linked = AddBand(report, rbGroupHeader, 40);
    EXPECT_TRUE(detail.SetLinkBand(&linked));
    EXPECT_FALSE(linked.SetLinkBand(&detail));
    EXPECT_FALSE(detail.SetLinkBand(&detail));
    EXPECT_EQ(linked.LinkBand(), nullptr);
    EXPECT_EQ(detail.RequiredHeight(), 1000);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(BandTest, ChildBandsFollowTheirParentAndMoveUpWhenTheChildGoes)
{
    TRpBand &title = AddBand(report, rbTitle, 10);
    AddLabel(title, "title", 0);
    title.SetHasChild(true);
    TRpChildBand *child = title.ChildBand();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Name(), "ChildBand1");
    EXPECT_EQ(child->ParentBand(), &title);
    child->Size().SetHeight(10);
    AddLabel(*child, "child", 0);
    child->SetHasChild(true);
    TRpChildBand *grandChild = child->ChildBand();
    grandChild->Size().SetHeight(10);
    AddLabel(*grandChild, "grandchild", 0);
    EXPECT_FALSE(child->SetParentBand(grandChild));
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"title", "child", "grandchild"}}));

    title.SetHasChild(false);
    EXPECT_EQ(title.ChildBand(), grandChild);
    EXPECT_EQ(grandChild->ParentBand(), &title);
    EXPECT_EQ(report.FindBand("ChildBand1"), nullptr);
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"title", "grandchild"}}));
}

TEST_F(BandTest, BandsThatCanNeverFitArePrintedWhereTheyAre)
{
    // Taller than an empty page.
    TRpBand &title = AddBand(report, rbTitle, 400);
    AddLabel(title, "huge", 0);
    // Fits an empty page but never beside a 200 mm page header.
    TRpBand &header = AddBand(report, rbPageHeader, 200);
    AddLabel(header, "header", 0);
    TRpBand &detail = AddBand(report, rbDetail, 100);
    AddField(detail, *data, "N", 0);
    data->Close();
    const auto pages = RunTexts();
    ASSERT_LE(pages.size(), 3u);
    EXPECT_EQ(pages.back().back(), "");
}

// A stretching text taller than a page in a band that every new page or
// column prints again: the band prints what fits, and the run ends.
class HeaderTallerThanAPage : public BandTest, public testing::WithParamInterface<TRpBandType> {};

TEST_P(HeaderTallerThanAPage, PrintsWhatFitsAndTheRunEnds)
{
    report.Page().SetColumns(2);
    TRpBand &header = AddBand(report, GetParam(), 10);
    TRpLabel &tall = AddLabel(header, "", 0);
    tall.AutoSize = false;
    tall.AutoStretch = true;
    tall.Size().SetWidth(50);
    std::string lines;
    for (int i = 1; i <= 200; ++i)
        lines += "line " + std::to_string(i) + "\r";
    tall.SetCaption(lines);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 100);

    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_GE(pages.size(), 1u);
    ASSERT_LE(pages.size(), 6u);
    const std::vector<std::string> first = TextsOnly(pages[0]);
    EXPECT_EQ(first.front(), "line 1");
    EXPECT_EQ(std::count(first.begin(), first.end(), "line 200"), 0);
    // Every record still prints, once.
    std::vector<std::string> numbers;
    for (const TMetafile &page : pages)
        for (const std::string &text : TextsOnly(page))
            if (text.rfind("line ", 0) != 0)
                numbers.push_back(text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

INSTANTIATE_TEST_SUITE_P(Bands, HeaderTallerThanAPage, testing::Values(rbPageHeader, rbColumnHeader),
                         [](const auto &info) { return std::string(RpBandComponentName(info.param)); });

TEST_F(BandTest, KeepOnOnePageMovesABandWhoseFieldsNeedMoreRoom)
{
    auto notes = MakeDataSet("Notes", {{"NOTE", ftMemo}},
                             {{std::string("a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl\rm\rn\ro\rp\rq\rr\rs\rt")}});
    TRpBand &title = AddBand(report, rbTitle, 240);
    AddLabel(title, "title", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    summary.KeepOnOnePage = true;
    TRpDBText &note = AddField(summary, *notes, "NOTE", 0);
    note.AutoStretch = true;
    EXPECT_GT(summary.PreCalculateHeight(), 10 * 40);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Find(pages[1], "a").Y, 100);
    EXPECT_EQ(Find(pages[1], "t").Y > 100, true);
}

} // namespace
