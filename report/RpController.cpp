#include "RpController.h"

#include <QCoreApplication>
#include <algorithm>

#include "DataSet.h"
#include "RpBandRep.h"

namespace {

void PumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool SameValue(const TRpEvResult &a, const TRpEvResult &b)
{
    if (a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
    case rpvInteger: return a.IntValue == b.IntValue;
    case rpvDouble: return a.DoubleValue == b.DoubleValue;
    case rpvBoolean: return a.BoolValue == b.BoolValue;
    case rpvString:
    case rpvError: return a.StrValue == b.StrValue;
    }
    return false;
}

// A master is the report or a controller band (none means the report);
// nullptr for anything else.
TRpBasePanel *AcceptedMaster(TCustomBandRep *report, TRpBasePanel *master)
{
    if (!master)
        return report;
    return master == report || dynamic_cast<TRpControllerBand *>(master) ? master : nullptr;
}

} // namespace

// ===== TRpCustomController =====

void TRpCustomController::BuildLists()
{
    printBefore_.clear();
    printAfter_.clear();
    groups_.clear();
    if (!report_)
        return;
    for (const auto &band : report_->AllBands()) {
        if (auto *controllerBand = dynamic_cast<TRpControllerBand *>(band.get());
            controllerBand && controllerBand->Master() == &parent_) {
            TRpController &controller = controllerBand->Controller();
            controller.SetReport(report_);
            (controller.PrintBefore ? printBefore_ : printAfter_).push_back(&controller);
            controller.BuildLists();
        } else if (auto *group = dynamic_cast<TRpGroup *>(band.get()); group && group->Master() == &parent_) {
            groups_.push_back(group);
        }
    }
}

void TRpCustomController::Execute()
{
    if (PrintIfEmpty)
        PrintWhenEmpty();
}

void TRpCustomController::Prepare()
{
    aggregateClients_.clear();
    for (auto *list : {&printBefore_, &printAfter_})
        for (TRpCustomController *controller : *list)
            controller->Prepare();
    for (TRpGroup *group : groups_)
        group->PrepareGroup();
}

void TRpCustomController::Unprepare()
{
    for (auto *list : {&printBefore_, &printAfter_})
        for (TRpCustomController *controller : *list)
            controller->Unprepare();
    for (TRpGroup *group : groups_)
        group->UnprepareGroup();
}

void TRpCustomController::RunPrintBefore()
{
    for (TRpCustomController *controller : printBefore_)
        controller->Execute();
}

void TRpCustomController::RunPrintAfter()
{
    for (TRpCustomController *controller : printAfter_)
        controller->Execute();
}

bool TRpCustomController::AnyGroupChanged() const
{
    return std::any_of(groups_.begin(), groups_.end(), [](const TRpGroup *group) { return group->Changed; });
}

bool TRpCustomController::CheckGroups()
{
    bool changed = false;
    for (TRpGroup *group : groups_) {
        if (changed)
            group->TakeValue();
        else
            changed = group->CheckChanged();
    }
    return changed;
}

void TRpCustomController::PrintGroupHeaders()
{
    for (TRpGroup *group : groups_) {
        if (!group->Changed)
            continue;
        report_->PrintBand(group);
        group->HeaderPrinted = true;
        group->HeaderPage = report_->PageNumber();
    }
}

void TRpCustomController::PrintGroupFooters()
{
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        if (!(*it)->Changed)
            continue;
        report_->PrintBand((*it)->FooterBand());
        (*it)->HeaderPrinted = false;
    }
}

void TRpCustomController::ReprintGroupHeaders()
{
    // Headers being printed right now (the page broke under them) are not
    // printed twice.
    if (!report_ || AnyGroupChanged())
        return;
    for (TRpCustomController *controller : printBefore_)
        controller->ReprintGroupHeaders();
    bool marked = false;
    for (TRpGroup *group : groups_) {
        if (marked) {
            group->TakeValue();
        } else if (group->ReprintOnNewPage && group->HeaderPrinted && group->HeaderPage != report_->PageNumber()) {
            group->Changed = true;
            group->HeaderPage = report_->PageNumber();
            marked = true;
        }
    }
    if (marked)
        PrintGroupHeaders();
    for (TRpCustomController *controller : printAfter_)
        controller->ReprintGroupHeaders();
}

// ===== TRpController =====

bool TRpController::Cancelled() const
{
    TRpPrinter *printer = Report()->ReportPrinter();
    return Report()->Cancelled() || (printer && printer->Cancelled());
}

void TRpController::NeedData(bool &moreData)
{
    if (OnNeedData)
        OnNeedData(Parent(), moreData);
}

void TRpController::PostProgress()
{
    auto *bandRep = dynamic_cast<TBandRep *>(Report());
    TRpPrinter *printer = Report()->ReportPrinter();
    if (bandRep && printer && bandRep->DataSet() == DataSet && recordCount_ > 0)
        printer->SetProgressPercent(detailNo_ * 100 / recordCount_);
}

void TRpController::Execute()
{
    for (TRpGroup *group : Groups())
        group->HasValue = false;
    TCustomBandRep *report = Report();
    const bool active = DataSet && DataSet->Active();
    if ((!active && !OnNeedData) || !report) {
        if (PrintIfEmpty)
            PrintWhenEmpty();
        return;
    }
    bool moreData = true;
    if (active) {
        DataSet->First();
        moreData = !DataSet->Eof();
        if (auto *bandRep = dynamic_cast<TBandRep *>(report)) {
            TDataSet *reportData = bandRep->DataSet();
            recordCount_ = reportData && reportData->Active() ? reportData->RecordCount() : 1;
        }
    } else {
        NeedData(moreData);
    }
    if (!moreData) {
        if (PrintIfEmpty)
            PrintWhenEmpty();
        return;
    }
    detailNo_ = 0;
    if (DetailBand)
        DetailBand->SetController(this);
    PumpMessages();
    if (report->Cancelled())
        return;
    const bool topLevel = &Parent() == report;
    if (HeaderBand) {
        report->PrintBand(HeaderBand);
        // A ForceNewPage on the first band after the title leaves the title
        // alone on its page: skipped once.
        if (topLevel)
            report->SetSkipNextForcedPage(true);
    }
    if (topLevel && report->PageNumber() <= 1) {
        TRpCustomBand *columnHeader = report->BandOfType(rbColumnHeader);
        if (columnHeader && columnHeader->Enabled) {
            report->PrintBand(columnHeader);
            report->SetSkipNextForcedPage(true);
        }
    }
    CheckGroups();
    while (moreData) {
        PumpMessages();
        if (Cancelled())
            return;
        ++detailNo_;
        PrintGroupHeaders();
        RunPrintBefore();
        report->PrintBand(DetailBand);
        RunPrintAfter();
        if (active) {
            DataSet->Next();
            moreData = !DataSet->Eof();
        } else {
            moreData = false;
            NeedData(moreData);
        }
        if (CheckGroups()) {
            // Footers print while the dataset stands on the group's last record.
            if (active)
                DataSet->Prior();
            PrintGroupFooters();
            if (active)
                DataSet->Next();
        }
        PostProgress();
    }
    // Every group still open is closed once.
    for (TRpGroup *group : Groups())
        group->Changed = !group->Changed;
    PrintGroupFooters();
    if (FooterBand) {
        if (!report->HasPage())
            report->NewPage();
        if (FooterBand->Size().NativeValue(TRpBandSize::iHeight) > report->AvailableSpace())
            report->NewColumn();
        report->PrintBand(FooterBand);
    }
}

void TRpController::PrintWhenEmpty()
{
    TCustomBandRep *report = Report();
    if (!report)
        return;
    report->PrintBand(HeaderBand);
    RunPrintBefore();
    report->PrintBand(DetailBand);
    RunPrintAfter();
    report->PrintBand(FooterBand);
}

void TRpController::AddDataSet(std::vector<TDataSet *> &list)
{
    if (DataSet && DataSet->Active() && std::find(list.begin(), list.end(), DataSet) == list.end())
        list.push_back(DataSet);
}

// ===== TRpControllerBand =====

TRpControllerBand::TRpControllerBand(TCustomBandRep &report, std::string name, TRpBandType type)
    : TRpCustomBand(report, std::move(name), type), controller_(*this), master_(&report)
{
    controller_.DetailBand = this;
    controller_.SetReport(&report);
    SetController(&controller_);
}

bool TRpControllerBand::SetMaster(TRpBasePanel *master)
{
    master = AcceptedMaster(Report(), master);
    // A chain of masters that leads back here would never end.
    for (TRpBasePanel *m = master; m;) {
        if (m == this)
            return false;
        auto *band = dynamic_cast<TRpControllerBand *>(m);
        m = band ? band->Master() : nullptr;
    }
    if (!master)
        return false;
    master_ = master;
    return true;
}

void TRpControllerBand::Notification(TRpCustomBand &removed)
{
    TRpCustomBand::Notification(removed);
    if (master_ == &removed)
        master_ = nullptr;
    if (controller_.HeaderBand == &removed)
        controller_.HeaderBand = nullptr;
    if (controller_.FooterBand == &removed)
        controller_.FooterBand = nullptr;
}

// ===== TRpSubDetail =====

TRpSubDetail::TRpSubDetail(TCustomBandRep &report, std::string name)
    : TRpControllerBand(report, std::move(name), rbSubDetail)
{
}

void TRpSubDetail::Attach(TRpCustomBand *TRpController::*slot, TRpCustomBand *band, TRpBandType kind)
{
    Controller().*slot = band;
    if (band)
        band->SetBandTypeValue(kind);
}

void TRpSubDetail::SetHasBand(TRpCustomBand *TRpController::*slot, TRpBandType kind, bool has)
{
    TRpCustomBand *band = Controller().*slot;
    if (has == (band != nullptr))
        return;
    if (has) {
        Attach(slot, &Report()->AddBand(kind), kind);
    } else {
        Attach(slot, nullptr, kind);
        Report()->RemoveBand(*band);
    }
}

// ===== TRpGroup =====

TRpGroup::TRpGroup(TCustomBandRep &report, std::string name)
    : TRpCustomBand(report, std::move(name), rbGroupHeader), master_(&report)
{
}

void TRpGroup::SetFooterBand(TRpCustomBand *band)
{
    footerBand_ = band;
    if (band)
        band->SetBandTypeValue(rbGroupFooter);
}

bool TRpGroup::SetMaster(TRpBasePanel *master)
{
    master = AcceptedMaster(Report(), master);
    if (!master)
        return false;
    master_ = master;
    return true;
}

void TRpGroup::Notification(TRpCustomBand &removed)
{
    TRpCustomBand::Notification(removed);
    if (footerBand_ == &removed)
        footerBand_ = nullptr;
    if (master_ == &removed)
        master_ = nullptr;
}

void TRpGroup::PrepareGroup()
{
    evaluator_.SetDataSets(&Report()->DataSetList());
    evaluator_.Environment = &Report()->Functions();
    evaluator_.Prepare(Expression);
    HasValue = false;
    Changed = false;
    HeaderPrinted = false;
    HeaderPage = 1;
}

void TRpGroup::UnprepareGroup()
{
    evaluator_.Unprepare();
    evaluator_.SetDataSets(nullptr);
}

TRpEvResult TRpGroup::Evaluate()
{
    return evaluator_.Prepared() ? evaluator_.Value() : TRpEvResult::Error("");
}

bool TRpGroup::CheckChanged()
{
    TRpEvResult value = Evaluate();
    Changed = !HasValue || !SameValue(value, value_);
    if (Changed)
        value_ = std::move(value);
    HasValue = true;
    return Changed;
}

void TRpGroup::TakeValue()
{
    value_ = Evaluate();
    HasValue = true;
    Changed = true;
}
