#include "BuildFixture.h"

#include <fstream>
#include <sstream>

#include "DateTime.h"
#include "EnginePracticeStore.h"

BuildFixture::BuildFixture(const demo::DemoOptions &options)
    : BuildFixture([&options](demo::PracticeStore &store) { demo::GenerateDemoPractice(store, options); })
{
}

BuildFixture::BuildFixture(const std::function<void(demo::PracticeStore &)> &fill)
    : dictionary_(folder_ / demo::PracticeDictionaryName)
{
    {
        demo::EnginePracticeStore store(dictionary_);
        fill(store);
        store.commit();
    }
    practice_.LoginPrompt = false;
    practice_.SetConnectPath(dictionary_);
    own_.SetConnectPath(folder_.Path() + "/");
    CreateVerificationTable();
    DemoSettings(settings);
}

void BuildFixture::DemoSettings(PlainSetupSettings &settings)
{
    settings.chReceiver = "AVAILITY";
    settings.userId = "LOGIN01";
    settings.isa06 = "SENDER01";
    settings.isa08 = "RECEIVER01";
    settings.gs03 = "RECEIVER01";
    settings.ediTaxonomyPayers = ";86916;26374;";
    settings.champus = true;
}

TfrmPellworthQry &BuildFixture::Builder()
{
    return builder_ ? *builder_ : NewBuilder();
}

TfrmPellworthQry &BuildFixture::NewBuilder()
{
    builder_.reset();
    clock_ = std::make_unique<TickingClock>(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    builder_ = std::make_unique<TfrmPellworthQry>(
        TBuilderServices{settings, prompter, *clock_, progress, [this] {
                             if (processMessages)
                                 processMessages();
                         }});
    builder_->Datapath.SetConnectPath(dictionary_);
    builder_->CorVasta.SetConnectPath(folder_.Path() + "/");
    // What the main window does at start-up.
    builder_->qryPrac.Open();
    builder_->PracticeType = builder_->qryPrac.FieldByName("PRACT_TYPE").AsString() == "C" ? "CHIROPRACTIC" : "MEDICAL";
    builder_->qryPrac.Close();
    return *builder_;
}

std::string BuildFixture::Build(const StringList &ranges, bool diagnostic, bool production, int32_t claimType)
{
    StringList args = {FileName()};
    for (size_t i = 0; i < 7; ++i)
        args.push_back(i < ranges.size() ? ranges[i] : std::string());
    args.push_back(settings.chReceiver);
    lastResult = Builder().BuildAnsiFile(args, lastBHTRef, diagnostic, production, claimType);
    if (lastResult.empty())
        return {};
    std::ifstream in(lastResult, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<TRow> BuildFixture::Rows(TDbeConnection &connection, const std::string &sql)
{
    TDbeQuery q;
    q.SetDbeConnection(&connection);
    q.SetSQL({sql});
    q.Open();
    std::vector<TRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        TRow row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row[q.Fields(i)->FieldName()] = q.Fields(i)->AsString();
        rows.push_back(row);
    }
    q.Close();
    return rows;
}

std::vector<TRow> BuildFixture::PracticeRows(const std::string &sql)
{
    return Rows(practice_, sql);
}

std::vector<TRow> BuildFixture::OwnRows(const std::string &sql)
{
    return Rows(own_, sql);
}

void BuildFixture::ExecPractice(const std::string &sql)
{
    TDbeQuery q;
    q.SetDbeConnection(&practice_);
    q.SetSQL({sql});
    q.ExecSQL();
}

void BuildFixture::ExecOwn(const std::string &sql)
{
    TDbeQuery q;
    q.SetDbeConnection(&own_);
    q.SetSQL({sql});
    q.ExecSQL();
}

void BuildFixture::CreateVerificationTable()
{
    TDbeQuery script;
    script.SetDbeConnection(&own_);
    script.SetSQL(qryMakeKVVerifySQL);
    script.ExecScript();
}

void BuildFixture::DropVerificationTable()
{
    TDbeQuery drop;
    drop.SetDbeConnection(&own_);
    drop.SetSQL({"Drop Table \"KVVERIFY.NDT\""});
    drop.ExecSQL();
}

void BuildFixture::RecreateVerificationTable()
{
    DropVerificationTable();
    CreateVerificationTable();
}
