// Builds the generated large practice (10,000 claims unless a number is
// given) and reports the time per claim, against plain SQLite running the
// same selection and per-claim statements on the same data. Not a test.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

#include "BuilderServices.h"
#include "Clock.h"
#include "DemoGenerator.h"
#include "EnginePracticeStore.h"
#include "ScriptedPrompter.h"
#include "SetupSettings.h"
#include "SqlitePracticeStore.h"
#include "frmPellworthQryfrm.h"

namespace {

double Seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Joined(const StringList &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The selection and the statements the builder runs for every claim, on a
// plain SQLite copy of the practice; every column of every row is read.
class PlainRun {
public:
    explicit PlainRun(const std::string &file)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file);
    }
    ~PlainRun()
    {
        for (sqlite3_stmt *s : {groups_, claims_, lines_, total_, diagnoses_, refP_})
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    int Run()
    {
        groups_ = Prepare(GroupsStatement({}, {}).SQL);
        claims_ = Prepare(ClaimsStatement({}, {}).SQL);
        lines_ = Prepare(mmoDetail5);
        total_ = Prepare(qryBillTotalSQL);
        diagnoses_ = Prepare(qryDiagnosisSQL);
        refP_ = Prepare(qryInvoiceRefPSQL);
        int claims = 0;
        while (sqlite3_step(groups_) == SQLITE_ROW) {
            ReadRow(groups_);
            sqlite3_reset(claims_);
            sqlite3_bind_text(claims_, sqlite3_bind_parameter_index(claims_, ":emp"), Column(groups_, "EMPLOYEE"), -1,
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(claims_, sqlite3_bind_parameter_index(claims_, ":ins1"), Column(groups_, "INS1_CODE"),
                              -1, SQLITE_TRANSIENT);
            while (sqlite3_step(claims_) == SQLITE_ROW) {
                ReadRow(claims_);
                const int invoice = sqlite3_column_int(claims_, 0);
                for (sqlite3_stmt *perClaim : {lines_, total_, diagnoses_, refP_}) {
                    sqlite3_reset(perClaim);
                    sqlite3_bind_int(perClaim, 1, invoice);
                    while (sqlite3_step(perClaim) == SQLITE_ROW)
                        ReadRow(perClaim);
                }
                ++claims;
            }
        }
        return claims;
    }

    size_t checksum = 0;

private:
    sqlite3_stmt *Prepare(const StringList &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, Joined(sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return st;
    }
    const char *Column(sqlite3_stmt *st, const char *name)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (std::string(sqlite3_column_name(st, c)) == name)
                return reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        return "";
    }
    void ReadRow(sqlite3_stmt *st)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char *text = sqlite3_column_text(st, c);
            checksum += text ? text[0] : 0;
        }
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *groups_ = nullptr, *claims_ = nullptr, *lines_ = nullptr, *total_ = nullptr,
                 *diagnoses_ = nullptr, *refP_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    demo::DemoOptions options;
    options.largeClaims = argc > 1 ? std::atoi(argv[1]) : demo::DefaultLargeClaims;
    char folderTemplate[] = "/tmp/claims-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::filesystem::path folder = folderTemplate;
    int status = 0;
    try {
        std::cout << "generating a practice of " << options.largeClaims << " claims...\n";
        {
            demo::EnginePracticeStore store((folder / demo::PracticeDictionaryName).string());
            demo::GenerateDemoPractice(store, options);
            store.commit();
        }
        {
            demo::SqlitePracticeStore plain((folder / "plain.sqlite").string());
            demo::GenerateDemoPractice(plain, options);
            plain.commit();
        }

        PlainSetupSettings settings;
        settings.chReceiver = "AVAILITY";
        ScriptedPrompter prompter;
        TNoBuildProgress progress;
        TfrmPellworthQry builder({settings, prompter, DefaultClock(), progress, {}});
        builder.Datapath.SetConnectPath((folder / demo::PracticeDictionaryName).string());
        builder.CorVasta.SetConnectPath(folder.string() + "/");
        {
            TDbeQuery script;
            script.SetDbeConnection(&builder.CorVasta);
            script.SetSQL(qryMakeKVVerifySQL);
            script.ExecScript();
            builder.CorVasta.SetIsConnected(false);
        }
        std::string bht;
        const StringList args = {(folder / "bench.xmt").string(), "", "", "", "", "", "", "", "AVAILITY"};
        const double build = Seconds([&] { builder.BuildAnsiFile(args, bht, false, false, 0); });

        int claims = 0;
        PlainRun plain((folder / "plain.sqlite").string());
        const double baseline = Seconds([&] { claims = plain.Run(); });

        std::printf("claims built:        %d (%zu data-error lines)\n", claims, builder.mmo997.size());
        std::printf("build:               %.3f s, %.1f us per claim\n", build, build * 1e6 / claims);
        std::printf("plain SQLite:        %.3f s, %.1f us per claim\n", baseline, baseline * 1e6 / claims);
        std::printf("ratio build/SQLite:  %.2f\n", build / baseline);
    } catch (const std::exception &e) {
        std::cerr << "failed: " << e.what() << "\n";
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
