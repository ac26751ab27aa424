#pragma once
// One practice folder and one builder, as the send road uses them: the
// practice's data dictionary, the program's verification table beside it,
// settings, a scripted prompter and a clock that moves one millisecond at
// each reading (so every transaction set gets its own BHT reference).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "DemoGenerator.h"
#include "ScriptedPrompter.h"
#include "SetupSettings.h"
#include "TempFolder.h"
#include "frmPellworthQryfrm.h"

class TickingClock : public IClock {
public:
    explicit TickingClock(TDateTime start) : now_(start) {}
    TDateTime Now() const override
    {
        const TDateTime now = now_;
        now_ += 1.0 / MSecsPerDay;
        return now;
    }

private:
    mutable TDateTime now_;
};

using TRow = std::map<std::string, std::string>;

class BuildFixture {
public:
    // Generates the practice through our engine (or lets fill write it) and
    // creates an empty verification table.
    explicit BuildFixture(const demo::DemoOptions &options);
    explicit BuildFixture(const std::function<void(demo::PracticeStore &)> &fill);

    // The envelope IDs and payer boxes the demo practice's builds use.
    static void DemoSettings(PlainSetupSettings &settings);

    PlainSetupSettings settings;
    ScriptedPrompter prompter;
    TNoBuildProgress progress;
    std::function<void()> processMessages;

    // The builder of the builds so far.
    TfrmPellworthQry &Builder();
    // A fresh builder on the practice; its clock starts at 5 March 2024 14:07:09.
    TfrmPellworthQry &NewBuilder();
    // Runs a build with Args 1 to 7 as given and returns the file's text
    // (empty when no file was written).
    std::string Build(const StringList &ranges = {}, bool diagnostic = false, bool production = false,
                      int32_t claimType = 0);
    std::string lastResult, lastBHTRef;

    // Rows of a statement on the practice dictionary or on the practice folder.
    std::vector<TRow> PracticeRows(const std::string &sql);
    std::vector<TRow> OwnRows(const std::string &sql);
    void ExecPractice(const std::string &sql);
    void ExecOwn(const std::string &sql);
    void DropVerificationTable();
    // What the send road does before each build.
    void RecreateVerificationTable();

    const std::string &Folder() const { return folder_.Path(); }
    std::string FileName() const { return folder_ / "240305140709p.xmt"; }

private:
    void CreateVerificationTable();
    std::vector<TRow> Rows(TDbeConnection &connection, const std::string &sql);

    TempFolder folder_;
    std::string dictionary_;
    std::unique_ptr<TickingClock> clock_;
    std::unique_ptr<TfrmPellworthQry> builder_;
    TDbeConnection practice_, own_;
};
