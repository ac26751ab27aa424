// Builds the generated large practice (10,000 claims unless a number is
// given) five times (or as often as the second number says) and runs plain
// SQLite as often over the same data with the statements the builder runs, in
// the same order and with the same repeats, each column of each row read.
// Prints every time, the medians and their ratio, the SHA-256 of the file
// built at a fixed time (equal bytes before and after a change to the
// builder), and the peak memory of a process that builds a practice of 5,000
// and of 50,000 claims. Not a test.
#include <sodium.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuilderServices.h"
#include "Clock.h"
#include "DateTime.h"
#include "DemoGenerator.h"
#include "EnginePracticeStore.h"
#include "ProgramTables.h"
#include "ScriptedPrompter.h"
#include "SetupSettings.h"
#include "SqlitePracticeStore.h"
#include "frmPellworthQryfrm.h"

namespace {

constexpr int DefaultRounds = 5;
// The practice sizes whose build's peak memory is compared.
constexpr int SmallPractice = 5000, LargePractice = 50000;

double Seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Joined(const StringList &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The verification table's create script for a plain file: the same columns
// and indexes under the name the builder's statements use.
std::string PlainVerifyScript()
{
    std::string text = Joined(qryMakeKVVerifySQL);
    const std::string engineName = "\"KVVERIFY.NDT\"";
    for (size_t at = text.find(engineName); at != std::string::npos; at = text.find(engineName, at))
        text.replace(at, engineName.size(), "KVVERIFY");
    return text;
}

class PlainDb {
public:
    PlainDb(const std::string &file, int flags)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + file);
        }
    }
    ~PlainDb() { sqlite3_close(db_); }
    PlainDb(const PlainDb &) = delete;
    PlainDb &operator=(const PlainDb &) = delete;
    void Exec(const std::string &sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3 *Handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// One statement with every column of every row read, the way the engine
// reads a result (by the stored type of each value).
class PlainStatement {
public:
    PlainStatement(PlainDb &db, const StringList &sql, size_t &checksum) : checksum_(checksum)
    {
        if (sqlite3_prepare_v2(db.Handle(), Joined(sql).c_str(), -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.Handle()));
    }
    ~PlainStatement() { sqlite3_finalize(st_); }
    PlainStatement(const PlainStatement &) = delete;
    PlainStatement &operator=(const PlainStatement &) = delete;

    // Starts a run; the values are bound by parameter name.
    PlainStatement &Start()
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        ++runs;
        return *this;
    }
    PlainStatement &Bind(const char *name, const std::string &text)
    {
        sqlite3_bind_text(st_, Index(name), text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    PlainStatement &Bind(const char *name, int value)
    {
        sqlite3_bind_int(st_, Index(name), value);
        return *this;
    }
    // Steps to the next row and reads all of it; false at the end.
    bool Next()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE) {
            if (!sqlite3_stmt_readonly(st_))
                rows += sqlite3_changes(sqlite3_db_handle(st_));
            return false;
        }
        if (rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st_)));
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st_); ++c) {
            switch (sqlite3_column_type(st_, c)) {
            case SQLITE_INTEGER: checksum_ += size_t(sqlite3_column_int64(st_, c)); break;
            case SQLITE_FLOAT: checksum_ += size_t(sqlite3_column_double(st_, c)); break;
            case SQLITE_TEXT:
                checksum_ += sqlite3_column_text(st_, c)[0] + size_t(sqlite3_column_bytes(st_, c));
                break;
            case SQLITE_BLOB:
                checksum_ += size_t(sqlite3_column_bytes(st_, c)) + (sqlite3_column_blob(st_, c) != nullptr);
                break;
            default: break;
            }
        }
        return true;
    }
    void Run()
    {
        while (Next()) {
        }
    }
    int Integer(int column) const { return sqlite3_column_int(st_, column); }
    std::string Text(int column) const
    {
        const unsigned char *text = sqlite3_column_text(st_, column);
        return text ? reinterpret_cast<const char *>(text) : "";
    }
    int Column(const char *name) const
    {
        for (int c = 0; c < sqlite3_column_count(st_); ++c)
            if (sqlite3_stricmp(sqlite3_column_name(st_, c), name) == 0)
                return c;
        throw std::runtime_error(std::string("no column ") + name);
    }

    int runs = 0, rows = 0;

private:
    int Index(const char *name)
    {
        const int index = sqlite3_bind_parameter_index(st_, (std::string(":") + name).c_str());
        if (index == 0)
            throw std::runtime_error(std::string("no parameter ") + name);
        return index;
    }

    sqlite3_stmt *st_ = nullptr;
    size_t &checksum_;
};

// The build's statements on plain SQLite: the practice read through one
// connection, the verification rows written through another, each under one
// transaction, the connections opened and the statements prepared per run.
// Lookups run again only when their key changes, as the builder's do.
class PlainBuild {
public:
    PlainBuild(const std::string &practice, const std::string &verify, const ISetupSettings &settings)
        : practice_(practice, SQLITE_OPEN_READWRITE), verify_(verify, SQLITE_OPEN_READWRITE), settings_(settings)
    {
        // The engine's own setting for its files.
        verify_.Exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL");
        practice_.Exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL");
    }

    // The claims written.
    int Run()
    {
        const TClaimTypeBoxes boxes{settings_.Medicare(), settings_.Medicaid(), settings_.BlueCross(),
                                    settings_.Champus()};
        const TSelectionRanges everything;
        size_t &sum = checksum;
        PlainStatement prac(practice_, qryPracSQL, sum), groups(practice_, GroupsStatement(everything, boxes).SQL, sum),
            custom(practice_, qryPellworthCustomSQL, sum), claims(practice_, ClaimsStatement(everything, boxes).SQL, sum),
            lines(practice_, mmoDetail5, sum), total(practice_, qryBillTotalSQL, sum),
            diagnoses(practice_, qryDiagnosisSQL, sum), refP(practice_, qryInvoiceRefPSQL, sum),
            refProv(practice_, qryRefProvSQL, sum), facility(practice_, qryFacilitySQL, sum),
            superProv(practice_, qrySuperProvSQL, sum), lineProv(practice_, qryRendProv2SQL, sum),
            insert(verify_, updtKVVerifySQL, sum), referringID(verify_, updtKVVerifyRPIDSQL, sum),
            facilityID(verify_, updtKVVerifyFacIDSQL, sum), fileID(verify_, updtKVVerifyFileIDSQL, sum);
        const std::vector<std::pair<const char *, const PlainStatement *>> statements = {{"practice", &prac},           {"groups", &groups},
                       {"custom columns", &custom},    {"claims", &claims},
                       {"lines", &lines},              {"total", &total},
                       {"diagnoses", &diagnoses},      {"claim references", &refP},
                       {"referring contact", &refProv}, {"facility", &facility},
                       {"supervisor", &superProv},     {"line provider", &lineProv},
                       {"verify insert", &insert},     {"verify referring", &referringID},
                       {"verify facility", &facilityID}, {"verify file", &fileID}};
        practice_.Exec("BEGIN");
        verify_.Exec("BEGIN");

        prac.Start().Run();
        custom.Start().Run();
        struct LookupKey {
            bool known = false, found = false;
            std::string key, kept; // kept: one column of the row found
        } refKey, facKey, superKey, lineKey;
        // Runs q for key unless it already shows that key; whether it has a row.
        const auto lookup = [](PlainStatement &q, LookupKey &last, const char *param, const std::string &key,
                               int keep = -1) {
            if (!last.known || last.key != key) {
                q.Start().Bind(param, key);
                last = {true, q.Next(), key, {}};
                if (last.found && keep >= 0)
                    last.kept = q.Text(keep);
                q.Run();
            }
            return last.found;
        };

        const int gEmployee = groups.Column("EMPLOYEE"), gIns1 = groups.Column("INS1_CODE"),
                  gGroupID = groups.Column("GROUPID"), gSuper = groups.Column("prvSUPER_DR");
        const int cInvoice = claims.Column("INVOICE"), cPatient = claims.Column("PATIENT"),
                  cType = claims.Column("INS1_TYPE"), cPayor = claims.Column("ins1EMC_ID"),
                  cFacility = claims.Column("FACILITY");
        const int lPos = lines.Column("MED_POS"), lEmployee = lines.Column("EMPLOYEE");
        const int rRefCode = refP.Column("REF_CODE"), rFacility = refP.Column("FACILITY");
        const int fTaxID = facility.Column("TAX_ID"), pUpin = refProv.Column("REF_UPIN");
        std::vector<std::string> lineProviders;
        std::string place, refCode, fileReference = "1";

        int written = 0;
        for (groups.Start(); groups.Next();) {
            const std::string employee = groups.Text(gEmployee), groupID = groups.Text(gGroupID),
                              supervisor = groups.Text(gSuper);
            claims.Start().Bind("emp", employee).Bind("ins1", groups.Text(gIns1));
            while (claims.Next()) {
                const int invoice = claims.Integer(cInvoice);
                lineProviders.clear();
                lines.Start().Bind("inv", invoice);
                for (bool first = true; lines.Next(); first = false) {
                    if (first)
                        place = lines.Text(lPos);
                    lineProviders.push_back(lines.Text(lEmployee));
                }
                if (lineProviders.empty())
                    continue; // no charges: nothing is written for the claim
                total.Start().Bind("inv", invoice).Run();
                insert.Start()
                    .Bind("payor", claims.Text(cPayor))
                    .Bind("typ", claims.Text(cType))
                    .Bind("inv", invoice)
                    .Bind("place", place)
                    .Bind("prvsof", std::string("Y"))
                    .Bind("prvaa", std::string("A"))
                    .Bind("ptab", std::string("Y"))
                    .Bind("ptrel", std::string("Y"))
                    .Bind("npi", std::string())
                    .Bind("pat", claims.Text(cPatient))
                    .Bind("prvid", std::string())
                    .Bind("prvgrp", groupID)
                    .Run();
                diagnoses.Start().Bind("inv", invoice).Run();

                refP.Start().Bind("inv", invoice);
                const bool hasRefP = refP.Next();
                refCode = hasRefP ? refP.Text(rRefCode) : "";
                const std::string facilityCode = hasRefP ? refP.Text(rFacility) : "";
                refP.Run();
                if (!refCode.empty() && lookup(refProv, refKey, "prov", refCode, pUpin))
                    referringID.Start()
                        .Bind("rph", refCode)
                        .Bind("rpid", refKey.kept)
                        .Bind("inv", invoice)
                        .Run();
                if (!settings_.Ambulance() && !claims.Text(cFacility).empty() && hasRefP &&
                    lookup(facility, facKey, "fac", facilityCode, fTaxID) && !facKey.kept.empty())
                    facilityID.Start().Bind("FID", facKey.kept).Bind("inv", invoice).Run();
                if (!settings_.SuperProvider() && !supervisor.empty())
                    lookup(superProv, superKey, "emp", supervisor);
                fileID.Start().Bind("idfile", fileReference).Bind("inv", invoice).Run();

                for (const std::string &provider : lineProviders)
                    if (!provider.empty() && provider != employee)
                        lookup(lineProv, lineKey, "emp", provider);
                ++written;
            }
        }
        verify_.Exec("COMMIT");
        practice_.Exec("COMMIT");
        counts_.clear();
        for (const auto &[name, st] : statements)
            counts_.push_back({name, st->runs, st->rows});
        return written;
    }

    // How often each statement ran and the rows it gave.
    void PrintCounts() const
    {
        for (const Count &c : counts_)
            std::printf("  %-18s %7d runs %8d rows\n", c.name, c.runs, c.rows);
    }

    size_t checksum = 0;

private:
    PlainDb practice_, verify_;
    const ISetupSettings &settings_;
    struct Count {
        const char *name;
        int runs, rows;
    };
    std::vector<Count> counts_;
};

std::string FileText(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int CountClaims(const std::string &text)
{
    int count = 0;
    for (size_t at = text.find("~CLM*"); at != std::string::npos; at = text.find("~CLM*", at + 1))
        ++count;
    return count;
}

std::string Sha256(const std::string &text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

void GeneratePractice(const std::filesystem::path &folder, int claims)
{
    demo::DemoOptions options;
    options.largeClaims = claims;
    demo::EnginePracticeStore store((folder / demo::PracticeDictionaryName).string());
    demo::GenerateDemoPractice(store, options);
    store.commit();
}

// The builder on a generated practice folder, as the send road sets it up,
// with the clock fixed so that every build writes the same bytes.
struct BenchBuilder {
    explicit BenchBuilder(const std::filesystem::path &folder)
        : builder({settings, prompter, clock, progress, {}}), tables(builder.CorVasta, builder.connRootpath),
          output(folder / "bench.xmt")
    {
        settings.chReceiver = "AVAILITY";
        builder.Datapath.SetConnectPath((folder / demo::PracticeDictionaryName).string());
        builder.CorVasta.SetConnectPath(folder.string() + "/");
    }
    // Starts from an empty verification table, as a build does.
    void Prepare()
    {
        tables.MakeVerTables(prompter, {});
        std::filesystem::remove(output);
    }
    void Build()
    {
        std::string bht;
        builder.BuildAnsiFile({output.string(), "", "", "", "", "", "", "", "AVAILITY"}, bht, false, false, 0);
    }

    PlainSetupSettings settings;
    ScriptedPrompter prompter;
    FixedClock clock{EncodeDateTime(2026, 12, 13, 4, 5, 6, 789)};
    TNoBuildProgress progress;
    TfrmPellworthQry builder;
    TProgramTables tables;
    const std::filesystem::path output;
};

// Peak resident memory, in KB, of a child process that builds the practice
// of the folder once (nothing but the build: the practice is made here).
long BuildPeakKB(const std::filesystem::path &folder)
{
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot start a build process");
    if (child == 0) {
        ::execl("/proc/self/exe", "claims_build_bench", "--build-once", folder.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the build process failed");
    return usage.ru_maxrss;
}

int BuildOnce(const std::filesystem::path &folder)
{
    try {
        BenchBuilder bench(folder);
        bench.Prepare();
        bench.Build();
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "failed: " << e.what() << "\n";
        return 1;
    }
}

// Peak memory of a build at two sizes of practice: it should not grow with the claims.
void PrintPeakMemory(const std::filesystem::path &folder)
{
    long peaks[2] = {};
    const int sizes[2] = {SmallPractice, LargePractice};
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path practice = folder / ("peak" + std::to_string(sizes[i]));
        std::filesystem::create_directory(practice);
        std::cout << "generating a practice of " << sizes[i] << " claims..." << std::endl;
        GeneratePractice(practice, sizes[i]);
        peaks[i] = BuildPeakKB(practice);
        std::filesystem::remove_all(practice);
    }
    for (int i = 0; i < 2; ++i)
        std::printf("peak memory of a build of %d claims: %.1f MB\n", sizes[i], double(peaks[i]) / 1024);
    std::printf("peak memory ratio:   %.2f (%d claims / %d claims)\n", double(peaks[1]) / double(peaks[0]),
                LargePractice, SmallPractice);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--build-once")
        return BuildOnce(argv[2]);
    if (sodium_init() < 0)
        return 1;
    // [claims [rounds]] [--no-peak]; --no-peak skips the memory figures (for profiling).
    std::vector<std::string> numbers;
    bool peak = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-peak")
            peak = false;
        else
            numbers.push_back(argv[i]);
    }
    demo::DemoOptions options;
    options.largeClaims = numbers.size() > 0 ? std::atoi(numbers[0].c_str()) : demo::DefaultLargeClaims;
    const int rounds = numbers.size() > 1 ? std::max(1, std::atoi(numbers[1].c_str())) : DefaultRounds;
    char folderTemplate[] = "/tmp/claims-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::filesystem::path folder = folderTemplate;
    int status = 0;
    try {
        std::cout << "generating a practice of " << options.largeClaims << " claims..." << std::endl;
        GeneratePractice(folder, options.largeClaims);
        const std::filesystem::path plainFile = folder / "plain.sqlite", plainVerify = folder / "kvverify.sqlite";
        {
            demo::SqlitePracticeStore plain(plainFile.string());
            demo::GenerateDemoPractice(plain, options);
            plain.commit();
        }

        BenchBuilder bench(folder);
        std::vector<double> builds, plains;
        int built = 0, written = 0;
        size_t checksum = 0;
        std::string sha256;
        bool sameFiles = true;
        for (int round = 0; round < rounds; ++round) {
            bench.Prepare();
            builds.push_back(Seconds([&] { bench.Build(); }));
            const std::string text = FileText(bench.output);
            built = CountClaims(text);
            const std::string sha = Sha256(text);
            if (round == 0)
                sha256 = sha;
            else
                sameFiles = sameFiles && sha == sha256;

            std::filesystem::remove(plainVerify);
            std::filesystem::remove(plainVerify.string() + "-wal");
            std::filesystem::remove(plainVerify.string() + "-shm");
            {
                PlainDb create(plainVerify.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                create.Exec(PlainVerifyScript());
            }
            std::unique_ptr<PlainBuild> plain;
            plains.push_back(Seconds([&] {
                plain = std::make_unique<PlainBuild>(plainFile.string(), plainVerify.string(), bench.settings);
                written = plain->Run();
            }));
            checksum = plain->checksum;
            if (round == rounds - 1) {
                std::printf("plain SQLite statements of one run:\n");
                plain->PrintCounts();
            }
        }
        if (built != written)
            throw std::runtime_error("the build wrote " + std::to_string(built) + " claims, plain SQLite " +
                                     std::to_string(written));

        std::printf("claims written:      %d (%zu data-error lines; checksum %zu)\n", built, bench.builder.mmo997.size(),
                    checksum);
        // The first round's file: what a build writes at that time from the practice as generated.
        std::printf("file SHA-256:        %s%s\n", sha256.c_str(),
                    sameFiles ? "" : " (first round; later rounds wrote other bytes)");
        std::printf("round   build s   plain s   ratio\n");
        for (int round = 0; round < rounds; ++round)
            std::printf("%5d %9.3f %9.3f %7.2f\n", round + 1, builds[size_t(round)], plains[size_t(round)],
                        builds[size_t(round)] / plains[size_t(round)]);
        const double build = Median(builds), baseline = Median(plains);
        std::printf("median build:        %.3f s, %.1f us per claim\n", build, build * 1e6 / built);
        std::printf("median plain SQLite: %.3f s, %.1f us per claim\n", baseline, baseline * 1e6 / built);
        std::printf("median ratio:        %.2f (median build / median plain)\n", build / baseline);
        std::cout << std::flush;
        if (peak)
            PrintPeakMemory(folder);
    } catch (const std::exception &e) {
        std::cerr << "failed: " << e.what() << "\n";
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
