// The preview's text search over a page.
#include <gtest/gtest.h>

#include <thread>

#include "RpMetafile.h"
#include "RpSearch.h"

namespace {

TMetafile PageWith(std::initializer_list<const char *> texts)
{
    TMetafile page(2100, 2970);
    TMetafileCanvas canvas(page);
    int y = 0;
    canvas.FillRect({0, 0, 10, 10});
    for (const char *text : texts)
        canvas.TextOut(0, y += 50, text);
    return page;
}

TEST(SearchTest, MatchCaseDecidesWhetherCaseCounts)
{
    const TMetafile upper = PageWith({"Report Total", "TOTAL"});
    EXPECT_TRUE(RpSearchPageText("total", upper, false));
    EXPECT_FALSE(RpSearchPageText("total", upper, true));
    EXPECT_TRUE(RpSearchPageText("Total", upper, true));
    EXPECT_TRUE(RpSearchPageText("claim total", PageWith({"Claim Total: $0.00"}), false));
    EXPECT_TRUE(RpSearchPageText("total", PageWith({"Payor total"}), true));
    EXPECT_TRUE(RpSearchPageText("Ä", PageWith({"ä"}), false));
}

TEST(SearchTest, OnlyTextIsSearched)
{
    EXPECT_FALSE(RpSearchPageText("x", PageWith({}), false));
    EXPECT_FALSE(RpSearchPageText("Total", PageWith({"Tot", "al"}), false));
}

TEST(SearchTest, SearchesFromSeveralThreadsTakeTurns)
{
    std::vector<const char *> many(5000, "Invoice 1234");
    TMetafile page(2100, 2970);
    TMetafileCanvas canvas(page);
    for (const char *text : many)
        canvas.TextOut(0, 0, text);
    canvas.TextOut(0, 0, "Report Claim Count 12");
    std::vector<std::thread> threads;
    std::atomic<int> found = 0;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                found += RpSearchPageText("claim count", page, false) ? 1 : 0;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(found, 20);
}

} // namespace
