// The verification report after a build of the demo practice: generated
// into the page store and read from the pages' display lists (texts, their
// background colours, pages), printed to PDF and read back, and previewed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BuildFixture.h"
#include "FormatFloat.h"
#include "ReportFixtures.h"
#include "RpDevice.h"
#include "RpPreview.h"
#include "RpStandardPreview.h"
#include "VerifyDataSets.h"
#include "VerifyRules.h"
#include "frmVerificationRptfrm.h"

namespace {

// One text of the report with the background it was drawn on: the last
// fill before it (a text control fills its background, then draws).
struct Printed {
    int Page = 0;
    std::string Text;
    TColor Background = clWhite;
    int Y = 0;
};

std::vector<Printed> PrintedTexts(const std::vector<TMetafile> &pages)
{
    std::vector<Printed> texts;
    for (size_t p = 0; p < pages.size(); ++p) {
        TRpBrush brush;
        TColor lastFill = clWhite;
        for (const TRpRecord &record : pages[p].Records()) {
            if (const auto *b = std::get_if<TRpBrushRecord>(&record))
                brush = b->Brush;
            else if (const auto *s = std::get_if<TRpShapeRecord>(&record); s && s->Kind == TRpShapeKind::Fill)
                lastFill = brush.Color;
            else if (const auto *t = std::get_if<TRpTextRecord>(&record))
                texts.push_back({int(p) + 1, t->Text, lastFill, t->Y});
        }
    }
    return texts;
}

// The first text equal to `text` at or after `from`; texts.size() when none.
size_t IndexOf(const std::vector<Printed> &texts, const std::string &text, size_t from = 0)
{
    for (size_t i = from; i < texts.size(); ++i)
        if (texts[i].Text == text)
            return i;
    return texts.size();
}

// The next payer band at or after `from`, by its `caption` ("Payor ID: " or
// "FileID: "): a payer line the claim header follows, not one that a page
// continuing the group repeats above the column captions.
size_t NextGroup(const std::vector<Printed> &texts, const std::string &caption, size_t from = 0)
{
    const size_t toCaptions = caption == "Payor ID: " ? 5 : 3;
    size_t at = IndexOf(texts, caption, from);
    while (at < texts.size() && at + toCaptions < texts.size() && texts[at + toCaptions].Text == "Invoice")
        at = IndexOf(texts, caption, at + 1);
    return at;
}

// Where a claim's band starts: its invoice number, right before its chart number.
size_t ClaimStart(const std::vector<Printed> &texts, const TRow &row)
{
    size_t at = 0;
    while ((at = IndexOf(texts, row.at("INVOICE"), at)) < texts.size() && texts[at + 1].Text != row.at("PATIENT"))
        ++at;
    return at;
}

std::string Money(double amount)
{
    return FormatFloat("$0.00", amount);
}

class VerificationReportTest : public testing::Test {
protected:
    explicit VerificationReportTest(const demo::DemoOptions &options = {}) : f(options) {}

    void SetUp() override
    {
        ASSERT_FALSE(f.Build().empty());
        ASSERT_TRUE(f.Builder().mmo997.empty());
        form.SetDataSets(&data);
        form.RpVerify.SetShowProgress(false);
        form.RpLabel28->SetCaption("MODE: TEST");
        form.RpLabel38->SetCaption(f.Builder().SignatureOnFileNote);
    }

    std::vector<Printed> Generate()
    {
        data.Close();
        EXPECT_TRUE(data.Open({}));
        pages = GeneratePages(form.RpVerify);
        return PrintedTexts(pages);
    }

    void ExecOwn(const std::string &sql)
    {
        TDbeQuery q;
        q.SetDbeConnection(&f.Builder().CorVasta);
        q.SetSQL({sql});
        q.ExecSQL();
    }

    // Verification rows per payer ID, and each invoice's line amounts.
    std::vector<TRow> Rows() { return f.OwnRows("Select * From \"KVVERIFY.NDT\""); }
    std::map<std::string, double> LineTotals()
    {
        std::map<std::string, double> totals;
        for (const TRow &r : f.PracticeRows("Select INVOICE, EXTENDED From \"BILLING DETAIL\" "
                                            "Where CODE_TYPE = 'CH' And BILL_PAT = False"))
            totals[r.at("INVOICE")] += std::stod(r.at("EXTENDED"));
        return totals;
    }

    BuildFixture f;
    TVerifyDataSets data{f.Builder().Datapath, f.Builder().CorVasta};
    TfrmVerificationRpt form;
    std::vector<TMetafile> pages;
};

TEST_F(VerificationReportTest, EachPayerGroupOnItsOwnPageWithItsCountAndTotal)
{
    const std::vector<TRow> rows = Rows();
    const std::map<std::string, double> lineTotals = LineTotals();
    std::map<std::string, std::pair<int, double>> groups; // FILEID -> claims, amount
    double reportTotal = 0;
    for (const TRow &r : rows) {
        ++groups[r.at("FILEID")].first;
        const double amount = lineTotals.count(r.at("INVOICE")) ? lineTotals.at(r.at("INVOICE")) : 0.0;
        groups[r.at("FILEID")].second += amount;
        reportTotal += amount;
    }
    ASSERT_GT(groups.size(), 3u);

    const std::vector<Printed> texts = Generate();
    std::set<int> groupPages;
    size_t at = 0;
    for (size_t n = 0; n < groups.size(); ++n) {
        at = NextGroup(texts, "FileID: ", at);
        ASSERT_LT(at, texts.size()) << "group " << n;
        const std::string fileID = texts[at + 1].Text;
        ASSERT_TRUE(groups.count(fileID)) << fileID;
        EXPECT_TRUE(groupPages.insert(texts[at].Page).second) << "two groups on page " << texts[at].Page;
        const size_t count = IndexOf(texts, "Payor Claim Count " + std::to_string(groups[fileID].first), at);
        ASSERT_LT(count, texts.size()) << fileID;
        EXPECT_EQ(NextGroup(texts, "FileID: ", at + 1) > count, true) << fileID;
        EXPECT_EQ(texts[IndexOf(texts, "Payor Total: ", count) + 1].Text, Money(groups[fileID].second)) << fileID;
        ++at;
    }
    EXPECT_EQ(NextGroup(texts, "FileID: ", at), texts.size());

    const size_t summary = IndexOf(texts, "Report Claim Count " + std::to_string(rows.size()));
    ASSERT_LT(summary, texts.size());
    EXPECT_EQ(texts[IndexOf(texts, "Report Total", summary) + 1].Text, Money(reportTotal));
    EXPECT_EQ(texts[summary].Page, int(pages.size()));
}

TEST_F(VerificationReportTest, EveryClaimWithItsLinesAndTotal)
{
    const std::map<std::string, double> lineTotals = LineTotals();
    const std::vector<Printed> texts = Generate();
    int claims = 0;
    for (const TRow &r : Rows()) {
        const std::string invoice = r.at("INVOICE");
        SCOPED_TRACE(invoice);
        const size_t at = ClaimStart(texts, r);
        ASSERT_LT(at, texts.size());
        ++claims;
        const size_t total = IndexOf(texts, "Claim Total: ", at);
        ASSERT_LT(total, texts.size());
        EXPECT_EQ(texts[total + 1].Text, Money(lineTotals.at(invoice)));
        EXPECT_EQ(texts[total + 1].Background, lineTotals.at(invoice) == 0 ? clRed : clWhite);
    }
    EXPECT_GT(claims, 10);
}

TEST_F(VerificationReportTest, AClaimChargingNothingShowsItsTotalOnRed)
{
    const TRow claim = Rows().front();
    f.ExecPractice("Update \"BILLING DETAIL\" Set EXTENDED = 0 Where INVOICE = " + claim.at("INVOICE"));
    const std::vector<Printed> texts = Generate();
    const size_t total = IndexOf(texts, "Claim Total: ", ClaimStart(texts, claim));
    ASSERT_LT(total, texts.size());
    EXPECT_EQ(texts[total + 1].Text, "$0.00");
    EXPECT_EQ(texts[total + 1].Background, clRed);
    const size_t next = IndexOf(texts, "Claim Total: ", total + 1);
    ASSERT_LT(next, texts.size());
    EXPECT_NE(texts[next + 1].Text, "$0.00");
    EXPECT_EQ(texts[next + 1].Background, clWhite);
}

TEST_F(VerificationReportTest, TotalsAreThoseOfTheClaimFile)
{
    // Fractions of a cent: each line is rounded once, the totals add the rounded lines.
    f.ExecPractice("Update \"BILLING DETAIL\" Set EXTENDED = 10.005 Where INVOICE = 1001");
    f.RecreateVerificationTable();
    const std::string file = f.Build();
    ASSERT_TRUE(f.Builder().mmo997.empty());
    std::map<std::string, std::string> clm02;
    int64_t fileCents = 0;
    for (size_t at = file.find("~CLM*"); at != std::string::npos; at = file.find("~CLM*", at + 1)) {
        const size_t invoice = at + 5, amount = file.find('*', invoice) + 1;
        const std::string text = file.substr(amount, file.find('*', amount) - amount);
        clm02[file.substr(invoice, amount - 1 - invoice)] = text;
        fileCents += std::llround(std::stod(text) * 100);
    }
    ASSERT_EQ(clm02.at("1001"), "30.03");

    const std::vector<Printed> texts = Generate();
    for (const TRow &r : Rows()) {
        SCOPED_TRACE(r.at("INVOICE"));
        const size_t total = IndexOf(texts, "Claim Total: ", ClaimStart(texts, r));
        ASSERT_LT(total, texts.size());
        EXPECT_EQ(texts[total + 1].Text, Money(std::stod(clm02.at(r.at("INVOICE")))));
    }
    // The lines show the amounts the SV102s carry.
    EXPECT_LT(IndexOf(texts, "$10.01"), texts.size());
    const size_t summary = IndexOf(texts, "Report Total");
    ASSERT_LT(summary, texts.size());
    EXPECT_EQ(texts[summary + 1].Text, Money(double(fileCents) / 100));
}

TEST_F(VerificationReportTest, FilingTypesOfThePayerGroups)
{
    const std::vector<Printed> texts = Generate();
    const std::map<std::string, std::string> expected = {
        {"00835", "Type: Medicare"}, {"MCDOR", "Type: Medicaid"},  {"86916", "Type: Blue Cross/Blue Shield"},
        {"99726", "Type: Champus"},  {"84146", "Type: Champus"},   {"NWH77", "Type: Commercial"},
    };
    for (const auto &[payer, label] : expected) {
        const size_t at = IndexOf(texts, payer);
        ASSERT_LT(at, texts.size()) << payer;
        ASSERT_EQ(texts[at - 1].Text, "Payor ID: ") << payer;
        EXPECT_EQ(texts[at + 3].Text, label) << payer; // after "FileID: " and the file ID
    }
}

// The captions of a claim, found after its invoice number.
struct ClaimTexts {
    const std::vector<Printed> &texts;
    size_t start;
    const Printed &After(const std::string &caption, int offset = 0) const
    {
        return texts.at(IndexOf(texts, caption, start) + offset);
    }
};

TEST_F(VerificationReportTest, DoubtfulValuesAreMarked)
{
    const std::vector<TRow> rows = Rows();
    std::string released, unreleased, unreferred, referredWithoutID, referredWithID;
    for (const TRow &r : rows) {
        (r.at("PatRel") == "Y" ? released : unreleased) = r.at("INVOICE");
        if (r.at("Ref_Phy").empty())
            unreferred = r.at("INVOICE");
        else
            (r.at("Ref_Phy_ID").empty() ? referredWithoutID : referredWithID) = r.at("INVOICE");
    }
    ASSERT_FALSE(released.empty());
    ASSERT_FALSE(unreferred.empty());
    ASSERT_FALSE(referredWithoutID.empty()); // the referring doctor without a UPIN
    ASSERT_FALSE(referredWithID.empty());
    if (unreleased.empty()) {
        unreleased = released == rows.front().at("INVOICE") ? rows.back().at("INVOICE") : rows.front().at("INVOICE");
        ExecOwn("Update KVVERIFY Set PatRel = 'N' Where INVOICE = " + unreleased);
    }

    const std::vector<Printed> texts = Generate();
    std::map<std::string, TRow> byInvoice;
    for (const TRow &r : Rows())
        byInvoice[r.at("INVOICE")] = r;
    auto claim = [&](const std::string &invoice) {
        const size_t at = ClaimStart(texts, byInvoice[invoice]);
        EXPECT_LT(at, texts.size()) << invoice;
        return ClaimTexts{texts, at};
    };

    EXPECT_EQ(claim(released).After("Patient Release Of Info").Background, clWhite);
    EXPECT_EQ(claim(unreleased).After("Patient Release Of Info").Background, clYellow);

    // Without a referring doctor: nothing but the empty code between the caption and "ID: ".
    const ClaimTexts none = claim(unreferred);
    const size_t caption = IndexOf(texts, "Referring Doctor: ", none.start);
    for (size_t i = caption + 1; i < IndexOf(texts, "ID: ", caption); ++i)
        EXPECT_EQ(texts[i].Text, "");

    const ClaimTexts withoutID = claim(referredWithoutID);
    const Printed &code = withoutID.After("Referring Doctor: ", 1);
    EXPECT_EQ(code.Text, byInvoice[referredWithoutID].at("Ref_Phy"));
    EXPECT_EQ(code.Background, clRed);
    EXPECT_EQ(withoutID.After("Referring Doctor: ", 2).Text, "ORTIZ, SAMUEL J");

    const Printed &coded = claim(referredWithID).After("Referring Doctor: ", 1);
    EXPECT_EQ(coded.Text, byInvoice[referredWithID].at("Ref_Phy"));
    EXPECT_EQ(coded.Background, clWhite);
}

TEST_F(VerificationReportTest, TheClaimHeaderIsMarkedByTheClaimItShows)
{
    // The Northwind plan without a company name: only its own group's
    // "Insurance" caption turns red.
    f.ExecPractice("Update CONTACT Set COMPANY = '' Where CODE = 'NWH01'");
    const std::vector<Printed> texts = Generate();
    int groups = 0;
    for (size_t at = NextGroup(texts, "Payor ID: "); at < texts.size(); at = NextGroup(texts, "Payor ID: ", at + 1)) {
        ++groups;
        const std::string payer = texts[at + 1].Text;
        const Printed &insurance = texts[IndexOf(texts, "Insurance", at)];
        EXPECT_EQ(insurance.Background, payer == "NWH77" ? clRed : clWhite) << payer;
    }
    EXPECT_GT(groups, 3);
}

// The claim's own flags on the generated pages: the signature caption in
// the claim header (the group's first claim), the assignment, acceptance
// and diagnosis captions of each claim, and a service line's procedure code.
TEST_F(VerificationReportTest, ClaimFlagsMarkTheirCaptionsOnThePages)
{
    const std::vector<TRow> before = Rows();
    ASSERT_GT(before.size(), 3u);
    const TRow &doubtful = before.front();
    const std::string invoice = doubtful.at("INVOICE");
    // Every claim of the first claim's file lacks the provider's signature;
    // the first claim also lacks both assignments, its first diagnosis and
    // its lines' type of service.
    ExecOwn("Update KVVERIFY Set ProvSOF = 'N' Where FILEID = '" + doubtful.at("FILEID") + "'");
    ExecOwn("Update KVVERIFY Set PatAB = 'N', ProvAA = 'B' Where INVOICE = " + invoice);
    f.ExecPractice("Update BILLING Set DIAG1 = '' Where INVOICE = " + invoice);
    f.ExecPractice("Update \"BILLING DETAIL\" Set MED_TOS = '' Where INVOICE = " + invoice);

    const std::vector<Printed> texts = Generate();
    std::map<std::string, std::string> diagnosis;
    for (const TRow &r : f.PracticeRows("Select INVOICE, DIAG1 From BILLING"))
        diagnosis[r.at("INVOICE")] = r.at("DIAG1");
    int yellowSignatures = 0, whiteSignatures = 0;
    for (size_t at = NextGroup(texts, "Payor ID: "); at < texts.size(); at = NextGroup(texts, "Payor ID: ", at + 1)) {
        const std::string fileID = texts[at + 3].Text;
        const Printed &signature = texts[IndexOf(texts, "Provider Signature On File:", at)];
        const bool missing = fileID == doubtful.at("FILEID");
        EXPECT_EQ(signature.Background, missing ? clYellow : clWhite) << fileID;
        ++(missing ? yellowSignatures : whiteSignatures);
    }
    EXPECT_GT(yellowSignatures, 0);
    EXPECT_GT(whiteSignatures, 0);

    int marked = 0;
    for (const TRow &r : Rows()) {
        SCOPED_TRACE(r.at("INVOICE"));
        const ClaimTexts claim{texts, ClaimStart(texts, r)};
        ASSERT_LT(claim.start, texts.size());
        EXPECT_EQ(claim.After("Patient Assignment: ").Background, r.at("PatAB") == "Y" ? clWhite : clYellow);
        EXPECT_EQ(claim.After("Provider Accept Assignment: ").Background, r.at("ProvAA") == "A" ? clWhite : clYellow);
        EXPECT_EQ(claim.After("Diagnosis").Background, diagnosis.at(r.at("INVOICE")).empty() ? clRed : clWhite);
        if (r.at("INVOICE") == invoice) {
            ++marked;
            EXPECT_EQ(claim.After("Patient Assignment: ").Background, clYellow);
            EXPECT_EQ(claim.After("Provider Accept Assignment: ").Background, clYellow);
            EXPECT_EQ(claim.After("Diagnosis").Background, clRed);
            // The first line: its date, then its procedure code.
            EXPECT_EQ(claim.After("Amount", 2).Background, clYellow);
        }
    }
    EXPECT_EQ(marked, 1);

    // A claim whose first line names its type and place of service shows
    // its procedure code on white.
    const std::vector<TRow> complete = f.PracticeRows(
        "Select INVOICE From \"BILLING DETAIL\" Where CODE_TYPE = 'CH' And MED_TOS <> '' And MED_POS <> ''");
    std::set<std::string> completeInvoices;
    for (const TRow &r : complete)
        completeInvoices.insert(r.at("INVOICE"));
    int white = 0;
    for (const TRow &r : Rows()) {
        if (r.at("INVOICE") == invoice || !completeInvoices.count(r.at("INVOICE")))
            continue;
        const std::vector<TRow> lines = f.PracticeRows(
            "Select MED_TOS, MED_POS From \"BILLING DETAIL\" Where INVOICE = " + r.at("INVOICE") + " Order By DATE");
        if (lines.empty() || lines.front().at("MED_TOS").empty() || lines.front().at("MED_POS").empty())
            continue;
        const ClaimTexts claim{texts, ClaimStart(texts, r)};
        EXPECT_EQ(claim.After("Amount", 2).Background, clWhite) << r.at("INVOICE");
        ++white;
    }
    EXPECT_GT(white, 0);
}

// One drawn text with the rectangle it is clipped to and the extent it
// takes in its font.
struct Drawn {
    int Page;
    std::string Text;
    TRpRect Clip;
    int Left, Right; // the text's own extent
};

std::vector<Drawn> DrawnTexts(const std::vector<TMetafile> &pages)
{
    std::vector<Drawn> drawn;
    for (size_t p = 0; p < pages.size(); ++p) {
        TMetafile scratch;
        TMetafileCanvas measure(scratch);
        TRpTextAlign align = TRpTextAlign::Left;
        for (const TRpRecord &record : pages[p].Records()) {
            if (const auto *font = std::get_if<TRpFontRecord>(&record))
                measure.Font = font->Font;
            else if (const auto *a = std::get_if<TRpTextAlignRecord>(&record))
                align = a->Align;
            else if (const auto *t = std::get_if<TRpTextRecord>(&record); t && t->Clipped && !t->Text.empty()) {
                const int width = measure.TextWidth(t->Text);
                const int left = align == TRpTextAlign::Left    ? t->X
                                 : align == TRpTextAlign::Right ? t->X - width
                                                                : t->X - width / 2;
                drawn.push_back({int(p) + 1, t->Text, t->Clip, left, left + width});
            }
        }
    }
    return drawn;
}

bool Overlap(const TRpRect &a, const TRpRect &b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Values as long as their columns hold (a 60-character patient name, a
// policy number of 25, a group number of 20 and a chart number of 10
// characters): every text is drawn whole inside its own rectangle, within
// the margins, and no two rectangles overlap; a continued payer group's
// pages say whose claims they list.
TEST_F(VerificationReportTest, LongValuesAreReadableAndContinuedPagesNameTheirGroup)
{
    const std::string name = "MONTGOMERY-WORTHINGTON, MAXIMILIANA ALEXANDRA GWENDOLYNE III";
    const std::string policy = "XQW9876543210ZYXWVUTSRQPN";
    const std::string group = "MWQZ8765432109876543";
    ASSERT_EQ(name.size(), 60u);
    ASSERT_EQ(policy.size(), 25u);
    ASSERT_EQ(group.size(), 20u);
    const std::vector<TRow> rows = Rows();
    const std::string oldChart = rows.front().at("PATIENT"), chart = "MWZQ098765";
    f.ExecPractice("Update PATIENT Set CODE = '" + chart + "', FULLNAME = '" + name + "' Where CODE = '" +
                   oldChart + "'");
    f.ExecPractice("Update BILLING Set PATIENT = '" + chart + "' Where PATIENT = '" + oldChart + "'");
    ExecOwn("Update KVVERIFY Set PATIENT = '" + chart + "' Where PATIENT = '" + oldChart + "'");
    f.ExecPractice("Update PATIENT Set FULLNAME = '" + name + "'");
    f.ExecPractice("Update BILLING Set INS1_ID = '" + policy + "', INS1_GROUP = '" + group + "'");
    const std::string doctor = "VANDERBILT-ASHWORTH, BARTHOLOMEW MAXIMILIAN FREDERICKS SR MD";
    ASSERT_EQ(doctor.size(), 60u);
    f.ExecPractice("Update CONTACT Set FULLNAME = '" + doctor + "'");

    const std::vector<Printed> texts = Generate();
    const std::vector<Drawn> drawn = DrawnTexts(pages);
    ASSERT_GT(drawn.size(), 100u);
    const int left = 127, right = 2159 - 127; // half-inch margins on Letter
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Drawn &d = drawn[i];
        SCOPED_TRACE("page " + std::to_string(d.Page) + ": " + d.Text);
        EXPECT_GE(d.Left, d.Clip.Left);
        EXPECT_LE(d.Right, d.Clip.Right);
        EXPECT_GE(d.Clip.Left, left);
        EXPECT_LE(d.Clip.Right, right);
        // The lines of one control share its rectangle.
        for (size_t j = i + 1; j < drawn.size() && drawn[j].Page == d.Page; ++j) {
            if (drawn[j].Clip.Left != d.Clip.Left || drawn[j].Clip.Top != d.Clip.Top) {
                EXPECT_FALSE(Overlap(d.Clip, drawn[j].Clip)) << "and " << drawn[j].Text;
            }
        }
    }

    // Every claim shows its chart, name, policy and group whole, and its
    // referring doctor's name.
    int claims = 0, referred = 0;
    for (const TRow &r : Rows()) {
        SCOPED_TRACE(r.at("INVOICE"));
        const size_t at = ClaimStart(texts, r);
        ASSERT_LT(at + 4, texts.size());
        std::string shown;
        size_t next = at + 2;
        for (; next < texts.size() && texts[next].Text != policy; ++next)
            shown += texts[next].Text;
        EXPECT_EQ(shown, name);
        ASSERT_LT(next + 1, texts.size());
        EXPECT_EQ(texts[next + 1].Text, group);
        if (!r.at("Ref_Phy").empty()) {
            std::string referring;
            for (size_t i = IndexOf(texts, "Referring Doctor: ", at) + 2; i < texts.size() && texts[i].Text != "ID: "; ++i)
                referring += texts[i].Text;
            EXPECT_EQ(referring, doctor);
            ++referred;
        }
        ++claims;
    }
    EXPECT_GT(claims, 10);
    EXPECT_GT(referred, 0);
    TRow renamed = rows.front();
    renamed["PATIENT"] = chart;
    ASSERT_LT(ClaimStart(texts, renamed), texts.size());

    // A page that neither starts a payer group nor only ends the report
    // begins with the payer line and the column captions of its group.
    int continued = 0;
    for (int page = 2; page <= int(pages.size()); ++page) {
        size_t first = 0;
        while (first < texts.size() && texts[first].Page < page)
            ++first;
        if (first + 10 >= texts.size() || texts[first].Text != "Payor ID: " || texts[first + 5].Text != "Invoice")
            continue;
        ++continued;
        const std::string payer = texts[first + 1].Text, fileID = texts[first + 3].Text;
        const std::vector<std::string> captions{"Invoice", "Chart", "Patient Name", "Policy Number", "Group Number"};
        for (size_t c = 0; c < captions.size(); ++c)
            EXPECT_EQ(texts[first + 5 + c].Text, captions[c]) << "page " << page;
        // The group it continues: the last payer band before it.
        size_t start = first;
        while (start > 0 && !(texts[start].Text == "FileID: " && texts[start + 3].Text != "Invoice" &&
                              texts[start].Page < page))
            --start;
        ASSERT_GT(start, 0u);
        EXPECT_EQ(texts[start + 1].Text, fileID) << "page " << page;
        EXPECT_EQ(texts[start - 1].Text, payer) << "page " << page;
    }
    EXPECT_GT(continued, 0);
    // Pages that begin otherwise begin with their group's payer band, or hold
    // the end of the report.
    for (int page = 2; page <= int(pages.size()); ++page) {
        size_t first = 0;
        while (first < texts.size() && texts[first].Page < page)
            ++first;
        ASSERT_LT(first, texts.size());
        EXPECT_TRUE(texts[first].Text == "Payor ID: " || texts[first].Text.rfind("Report Claim Count", 0) == 0 ||
                    texts[first].Text.rfind("Payor Claim Count", 0) == 0)
            << "page " << page << " begins with " << texts[first].Text;
    }
}

// A surname of one long word is cut to its column and says so: two such
// patients must not print as if their names were whole and alike.
TEST_F(VerificationReportTest, ANameCutToItsColumnEndsWithTheMark)
{
    const TRow claim = Rows().front();
    const std::string surname = "WOLFESCHLEGELSTEINHAUSENBERGERDORFF";
    f.ExecPractice("Update PATIENT Set FULLNAME = '" + surname + ", HUBERT' Where CODE = '" + claim.at("PATIENT") + "'");
    const std::vector<Printed> texts = Generate();
    const size_t at = ClaimStart(texts, claim);
    ASSERT_LT(at + 3, texts.size());
    std::string cut = texts[at + 2].Text;
    // A line keeps the blank that ended its last word.
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    ASSERT_GT(cut.size(), std::string(SCutMark).size());
    EXPECT_EQ(cut.substr(cut.size() - std::string(SCutMark).size()), SCutMark) << cut;
    const std::string kept = cut.substr(0, cut.size() - std::string(SCutMark).size());
    EXPECT_GT(kept.size(), 10u);
    EXPECT_EQ(surname.rfind(kept, 0), 0u) << cut;
    EXPECT_EQ(texts[at + 3].Text, "HUBERT");
    // The cut text is drawn whole inside its column.
    for (const Drawn &d : DrawnTexts(pages))
        if (d.Text == texts[at + 2].Text) {
            EXPECT_GE(d.Left, d.Clip.Left);
            EXPECT_LE(d.Right, d.Clip.Right);
        }
}

TEST_F(VerificationReportTest, TitleModeAndPageFooters)
{
    const std::vector<Printed> texts = Generate();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(texts[IndexOf(texts, "EMC Verification")].Page, 1);
    EXPECT_EQ(texts[IndexOf(texts, "MODE: TEST")].Page, 1);
    const std::string note = f.Builder().SignatureOnFileNote;
    ASSERT_FALSE(note.empty());
    for (int page = 1; page <= int(pages.size()); ++page) {
        std::vector<const Printed *> notes;
        for (const Printed &t : texts)
            if (t.Page == page && t.Text == note)
                notes.push_back(&t);
        ASSERT_EQ(notes.size(), 1u) << "page " << page;
        // The page number stands on the footer's first row, above the note.
        bool numbered = false;
        for (const Printed &t : texts)
            numbered |= t.Page == page && t.Text == std::to_string(page) && t.Y < notes[0]->Y && t.Y > notes[0]->Y - 80;
        EXPECT_TRUE(numbered) << "page " << page;
    }
}

TEST_F(VerificationReportTest, ASecondRunCountsAfresh)
{
    const std::string count = "Report Claim Count " + std::to_string(Rows().size());
    const std::vector<Printed> first = Generate();
    const std::vector<Printed> second = Generate();
    EXPECT_LT(IndexOf(second, count), second.size());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        const bool printTime = first[i].Text.find('/') != std::string::npos && first[i].Text.find(':') != std::string::npos;
        if (!printTime) {
            EXPECT_EQ(first[i].Text, second[i].Text);
        }
    }
}

TEST_F(VerificationReportTest, AnEmptyVerificationTableCountsNoClaim)
{
    ExecOwn("Delete From KVVERIFY");
    const std::vector<Printed> texts = Generate();
    EXPECT_EQ(texts[IndexOf(texts, "EMC Verification")].Page, 1);
    EXPECT_LT(IndexOf(texts, "Payor ID: "), texts.size());
    EXPECT_LT(IndexOf(texts, "Payor Claim Count 0"), texts.size());
    EXPECT_LT(IndexOf(texts, "Report Claim Count 0"), texts.size());
    EXPECT_EQ(texts[IndexOf(texts, "Report Total") + 1].Text, "$0.00");
}

TEST_F(VerificationReportTest, PrintsToThePrinter)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("verify.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    data.Close();
    ASSERT_TRUE(data.Open({}));
    form.RpVerify.Print();
    TPrinter::SetPdfPrinter("");
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("EMC Verification"), std::string::npos);
    EXPECT_NE(text.find("MODE: TEST"), std::string::npos);
    EXPECT_NE(text.find("Payor ID:"), std::string::npos);
    EXPECT_NE(text.find("Patient Release Of Info"), std::string::npos);
    EXPECT_NE(text.find("Report Claim Count " + std::to_string(Rows().size())), std::string::npos);
}

TEST_F(VerificationReportTest, PreviewOpensMaximisedOnTheWholePage)
{
    data.Close();
    ASSERT_TRUE(data.Open({}));
    struct {
        bool shown = false, maximised = false, sidePanel = true;
        TRpZoomState zoom = rpZoomOther;
        int pageAfterNext = 0, pageCount = 0;
        std::string title;
    } seen;
    int polls = 0;
    std::function<void()> poll = [&] {
        TRpStandardPreview *window = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *preview = dynamic_cast<TRpStandardPreview *>(top); preview && preview->isVisible())
                window = preview;
        const bool ready = window && window->Printer() && window->Printer()->FinishedRun;
        if (!ready && ++polls < 3000) {
            QTimer::singleShot(10, poll);
            return;
        }
        if (!window)
            return;
        seen.shown = true;
        seen.maximised = window->windowState() & Qt::WindowMaximized;
        seen.sidePanel = window->PageControl->isVisible();
        seen.zoom = window->Preview->ZoomState();
        seen.title = window->windowTitle().toStdString();
        seen.pageCount = window->Preview->PageCount();
        window->NextPage->trigger();
        seen.pageAfterNext = window->Preview->PageNumber();
        window->close();
    };
    QTimer::singleShot(0, poll);
    form.RpVerify.Preview();

    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.maximised);
    EXPECT_FALSE(seen.sidePanel); // neither thumbnails nor search
    EXPECT_EQ(seen.zoom, rpZoomToFit);
    EXPECT_EQ(seen.title, "Report Preview : EMC Verification");
    EXPECT_GT(seen.pageCount, 3);
    EXPECT_EQ(seen.pageAfterNext, 2);
    EXPECT_FALSE(form.RpVerify.Running());
}

// A practice of a few thousand generated claims, its report hundreds of
// pages long: a page that begins inside a claim carries that claim's
// heading (invoice, chart and patient, marked as continued) under its payer
// group's, and the captions of the claim's service lines while they go on.
class LargeVerificationReportTest : public VerificationReportTest {
protected:
    static demo::DemoOptions Large()
    {
        demo::DemoOptions options;
        options.largeClaims = 2000;
        return options;
    }
    LargeVerificationReportTest() : VerificationReportTest(Large()) {}
};

TEST_F(LargeVerificationReportTest, EveryPageThatBeginsInsideAClaimCarriesItsHeading)
{
    std::map<std::string, std::string> chartOf, nameOf;
    for (const TRow &r : Rows())
        chartOf[r.at("INVOICE")] = r.at("PATIENT");
    for (const TRow &r : f.PracticeRows("Select CODE, FULLNAME From PATIENT"))
        nameOf[r.at("CODE")] = r.at("FULLNAME");
    ASSERT_GE(chartOf.size(), 1500u);
    const std::vector<Printed> texts = Generate();
    ASSERT_GT(pages.size(), 100u);
    const std::vector<std::string> lineCaptions{"Date", "Procedure", "Units", "Diagnosis",
                                                "Place", "Type", "Modifiers", "Amount"};

    // The claim whose first row has printed and whose total has not, and
    // whether its service-line captions have printed.
    std::string open;
    bool linesOpen = false;
    int continued = 0, continuedLines = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0 && texts[i].Page != texts[i - 1].Page && !open.empty()) {
            SCOPED_TRACE("page " + std::to_string(texts[i].Page) + " continues invoice " + open);
            ++continued;
            // The payer group's heading, then the claim's.
            ASSERT_LT(i + 20, texts.size());
            ASSERT_EQ(texts[i].Text, "Payor ID: ");
            ASSERT_EQ(texts[i + 5].Text, "Invoice");
            const size_t heading = i + 10;
            EXPECT_EQ(texts[heading].Text, open);
            EXPECT_EQ(texts[heading + 1].Text, chartOf[open]);
            std::string name = texts[heading + 2].Text;
            if (name.size() > std::string(SCutMark).size() && name.ends_with(SCutMark))
                name.resize(name.size() - std::string(SCutMark).size());
            EXPECT_EQ(nameOf[chartOf[open]].rfind(name, 0), 0u) << texts[heading + 2].Text;
            EXPECT_EQ(texts[heading + 3].Text, "(continued)");
            i = heading + 3;
            if (linesOpen) {
                ++continuedLines;
                for (const std::string &caption : lineCaptions)
                    EXPECT_EQ(texts[++i].Text, caption);
            }
            for (size_t j = heading; j <= i; ++j)
                EXPECT_EQ(texts[j].Page, texts[heading].Page);
            continue;
        }
        const std::string &text = texts[i].Text;
        if (text == "Claim Total: ") {
            open.clear();
            linesOpen = false;
        } else if (text == "Amount" && !open.empty()) {
            linesOpen = true;
        } else if (i + 1 < texts.size() && text != open && chartOf.count(text) && texts[i + 1].Text == chartOf[text]) {
            open = text;
            linesOpen = false;
        }
    }
    // Pages end inside claims often enough, between service lines too.
    EXPECT_GT(continued, int(pages.size()) / 5);
    EXPECT_GT(continuedLines, 0);
}

} // namespace
