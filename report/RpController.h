#pragma once
// Controllers drive one level of a report: they walk their dataset record
// by record (or ask OnNeedData for records), print their header, detail and
// footer bands through the report, run the controllers of the sub-detail
// bands attached to them before or after each detail, and print group
// headers and footers when group expressions change. The report owns the
// top-level controller; every sub-detail band owns one for its dataset.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RpBand.h"
#include "RpDataSetRef.h"
#include "RpExpr.h"

class TDataSet;
class TRpGroup;
class TRpControllerBand;

// (Sender, var MoreData): the data supply of a level without a dataset.
using TRpOnNeedDataEvent = std::function<void(TRpBasePanel &sender, bool &moreData)>;

class TRpCustomController {
public:
    // `parent`: the report or the controller band that owns the controller.
    explicit TRpCustomController(TRpBasePanel &parent) : parent_(parent) {}
    virtual ~TRpCustomController() = default;
    TRpCustomController(const TRpCustomController &) = delete;
    TRpCustomController &operator=(const TRpCustomController &) = delete;

    TRpBasePanel &Parent() const { return parent_; }
    TCustomBandRep *Report() const { return report_; }
    void SetReport(TCustomBandRep *report) { report_ = report; }

    bool PrintIfEmpty = true;
    bool PrintBefore = false;

    // Controls told (code 0) whenever this level's detail band prints.
    void AddAggregateClient(TRpPrintable &client) { aggregateClients_.push_back(&client); }
    const std::vector<TRpPrintable *> &AggregateClients() const { return aggregateClients_; }

    // Collects the sub-detail controllers and groups whose master is this
    // controller's parent, in the report's band order, and theirs in turn.
    virtual void BuildLists();
    // One full pass over the data of this level.
    virtual void Execute();
    virtual void Prepare();
    virtual void Unprepare();
    void RunPrintBefore();
    void RunPrintAfter();
    // The empty form of the level (the bare controller prints nothing).
    virtual void PrintWhenEmpty() {}
    // An active dataset of this level joins the report's dataset list.
    virtual void AddDataSet(std::vector<TDataSet *> &) {}

    // Group headers marked ReprintOnNewPage, again at the top of a new
    // column or page.
    void ReprintGroupHeaders();

    const std::vector<TRpCustomController *> &PrintBeforeList() const { return printBefore_; }
    const std::vector<TRpCustomController *> &PrintAfterList() const { return printAfter_; }
    const std::vector<TRpGroup *> &Groups() const { return groups_; }

protected:
    // Whether any group changed; the groups after the first changed one
    // (the inner ones) are taken as changed too.
    bool CheckGroups();
    // Headers of the changed groups, outermost first; footers innermost first.
    void PrintGroupHeaders();
    void PrintGroupFooters();
    bool AnyGroupChanged() const;

private:
    TRpBasePanel &parent_;
    TCustomBandRep *report_ = nullptr;
    std::vector<TRpCustomController *> printBefore_, printAfter_;
    std::vector<TRpGroup *> groups_;
    std::vector<TRpPrintable *> aggregateClients_;
};

// The controller of a dataset-driven level.
class TRpController : public TRpCustomController {
public:
    using TRpCustomController::TRpCustomController;

    // Cleared when the dataset is destroyed.
    TRpDataSetRef DataSet;
    TRpCustomBand *DetailBand = nullptr;
    TRpCustomBand *HeaderBand = nullptr;
    TRpCustomBand *FooterBand = nullptr;
    TRpOnNeedDataEvent OnNeedData;

    // Records done in the current pass, and the records there are (an
    // inactive dataset counts 1).
    int DetailNo() const { return detailNo_; }
    int RecordCount() const { return recordCount_; }

    void Execute() override;
    void PrintWhenEmpty() override;
    void AddDataSet(std::vector<TDataSet *> &list) override;

private:
    bool Cancelled() const;
    void NeedData(bool &moreData);
    void PostProgress();
    int detailNo_ = 0;
    int recordCount_ = 0;
};

// A band that owns a controller whose detail band is the band itself.
class TRpControllerBand : public TRpCustomBand {
public:
    TRpController &Controller() { return controller_; }
    const TRpController &Controller() const { return controller_; }

    // The report, or a controller band; a master whose chain of masters
    // leads back to this band is refused (false), the old one stays.
    TRpBasePanel *Master() const { return master_; }
    bool SetMaster(TRpBasePanel *master);
    void Notification(TRpCustomBand &removed) override;

protected:
    TRpControllerBand(TCustomBandRep &report, std::string name, TRpBandType type);

private:
    TRpController controller_;
    TRpBasePanel *master_;
};

// A detail level of its own over a dataset, printed for each record of its
// master's level, with an optional header and footer band.
class TRpSubDetail : public TRpControllerBand {
public:
    TRpSubDetail(TCustomBandRep &report, std::string name);

    TDataSet *DataSet() const { return Controller().DataSet; }
    void SetDataSet(TDataSet *dataSet) { Controller().DataSet = dataSet; }
    // The header band becomes a group header, the footer band a group footer.
    TRpCustomBand *HeaderBand() const { return Controller().HeaderBand; }
    void SetHeaderBand(TRpCustomBand *band) { Attach(&TRpController::HeaderBand, band, rbGroupHeader); }
    TRpCustomBand *FooterBand() const { return Controller().FooterBand; }
    void SetFooterBand(TRpCustomBand *band) { Attach(&TRpController::FooterBand, band, rbGroupFooter); }
    // True makes a header (footer) band on the report; false destroys it.
    bool HasHeader() const { return HeaderBand() != nullptr; }
    void SetHasHeader(bool hasHeader) { SetHasBand(&TRpController::HeaderBand, rbGroupHeader, hasHeader); }
    bool HasFooter() const { return FooterBand() != nullptr; }
    void SetHasFooter(bool hasFooter) { SetHasBand(&TRpController::FooterBand, rbGroupFooter, hasFooter); }
    const TRpOnNeedDataEvent &OnNeedData() const { return Controller().OnNeedData; }
    void SetOnNeedData(TRpOnNeedDataEvent handler) { Controller().OnNeedData = std::move(handler); }
    bool PrintBefore() const { return Controller().PrintBefore; }
    void SetPrintBefore(bool printBefore) { Controller().PrintBefore = printBefore; }
    bool PrintIfEmpty() const { return Controller().PrintIfEmpty; }
    void SetPrintIfEmpty(bool printIfEmpty) { Controller().PrintIfEmpty = printIfEmpty; }

private:
    void Attach(TRpCustomBand *TRpController::*slot, TRpCustomBand *band, TRpBandType kind);
    void SetHasBand(TRpCustomBand *TRpController::*slot, TRpBandType kind, bool has);
};

// A group header band: printed before the first detail of each run of
// records that give Expression the same value, its FooterBand after the
// last one.
class TRpGroup : public TRpCustomBand {
public:
    TRpGroup(TCustomBandRep &report, std::string name);

    std::string Expression;
    bool ReprintOnNewPage = false;
    // Becomes a group footer.
    TRpCustomBand *FooterBand() const { return footerBand_; }
    void SetFooterBand(TRpCustomBand *band);
    // Only a controller band or the report.
    TRpBasePanel *Master() const { return master_; }
    bool SetMaster(TRpBasePanel *master);
    void Notification(TRpCustomBand &removed) override;

    // ----- run state -----
    void PrepareGroup();
    void UnprepareGroup();
    // Evaluates and compares with the stored value; stores a new one.
    bool CheckChanged();
    // Evaluates and stores, counting as changed.
    void TakeValue();
    bool HasValue = false;
    bool Changed = false;
    bool HeaderPrinted = false;
    int HeaderPage = 1;

private:
    TRpEvResult Evaluate();
    TRpCustomBand *footerBand_ = nullptr;
    TRpBasePanel *master_;
    TRpEvaluator evaluator_;
    TRpEvResult value_;
};
