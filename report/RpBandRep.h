#pragma once
// The report component: it holds the bands of one report, owns the report's
// data loop (a controller), its page measures and printer settings and,
// while it runs, a report printer. The program reaches the engine through
// two operations: Print (straight to the printer) and Preview (into the page
// store, shown in the preview window). Both end in one run, CreateReport,
// together with the page and column machinery every band print goes
// through (NewPage, NewColumn, EndPage, AvailableSpace, PrintBand).
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RpBand.h"
#include "RpController.h"
#include "RpExpr.h"
#include "RpPrinter.h"
#include "RpUnits.h"
#include "Set.h"

class TDataSet;
class TRpImage;

enum class TRpReportOption { FirstPageHeader, LastPageFooter, Compression };
using TRpReportOptions = TSet<TRpReportOption>;

enum TRpZoomState { rpZoomToFit, rpZoomToWidth, rpZoomOther };
enum class TRpFormStyle { fsNormal, fsStayOnTop };
enum class TRpWindowState { wsNormal, wsMinimized, wsMaximized };

class TCustomBandRep;

// Switches for the bands of the kinds a report prints by itself: reading one
// tells whether such a band exists, setting one makes or destroys it.
class TBandRepBands {
public:
    explicit TBandRepBands(TCustomBandRep &report) : report_(report) {}
    bool HasTitle() const { return Has(rbTitle); }
    void SetHasTitle(bool value) { Set(rbTitle, value); }
    bool HasPageHeader() const { return Has(rbPageHeader); }
    void SetHasPageHeader(bool value) { Set(rbPageHeader, value); }
    bool HasColumnHeader() const { return Has(rbColumnHeader); }
    void SetHasColumnHeader(bool value) { Set(rbColumnHeader, value); }
    bool HasDetail() const { return Has(rbDetail); }
    void SetHasDetail(bool value) { Set(rbDetail, value); }
    bool HasPageFooter() const { return Has(rbPageFooter); }
    void SetHasPageFooter(bool value) { Set(rbPageFooter, value); }
    bool HasSummary() const { return Has(rbSummary); }
    void SetHasSummary(bool value) { Set(rbSummary, value); }

private:
    bool Has(TRpBandType type) const;
    void Set(TRpBandType type, bool value);
    TCustomBandRep &report_;
};

class TCustomBandRep : public QObject, public TRpBasePanel, public TRpMasterReport {
public:
    explicit TCustomBandRep(const std::string &name = "BandRep1");
    ~TCustomBandRep() override;

    // ----- published -----
    std::function<void(TCustomBandRep &)> AfterPrint, AfterPreview;
    // The name of a picture control placed on the report, drawn behind
    // every page.
    std::string BackImageControl;
    // (Sender, var PrintReport): false skips the run.
    std::function<void(TCustomBandRep &, bool &printReport)> BeforePrint;
    TBandRepBands &Bands() { return bands_; }
    std::vector<std::string> Description;
    TRpEvEnvironment &Functions() { return functions_; }
    std::function<void(TCustomBandRep &)> OnEndPage, OnStartPage;
    // Replaces the standard preview window.
    std::function<void(TRpPrinter &)> OnPreview;
    TRpReportOptions Options{TRpReportOption::FirstPageHeader, TRpReportOption::LastPageFooter};
    TRpPage &Page() { return page_; }
    const TRpPage &Page() const override { return page_; }
    TBandRepPrinterSettings &PrinterSettings() override { return printerSettings_; }
    bool PrintIfEmpty() const { return controller_->PrintIfEmpty; }
    void SetPrintIfEmpty(bool value) { controller_->PrintIfEmpty = value; }
    std::string ReportTitle;
    // Show the progress window while printing.
    bool ShowProgress() const override { return showProgress_; }
    void SetShowProgress(bool show) { showProgress_ = show; }
    // The unit of every measure of the report, its bands and printables.
    TRpUnit Units() const override { return units_; }
    void SetUnits(TRpUnit units);
    // 1 to 300; other values are ignored.
    void SetZoom(int zoom) override;
    TRpPrinterEvent OnGetPrinterSettings, OnApplyPrinterSettings;
    // The preview window's style, state, size, tabs and first zoom.
    TRpFormStyle PrevFormStyle = TRpFormStyle::fsNormal;
    TRpWindowState PreviewInitialState = TRpWindowState::wsNormal;
    int PreviewWidth() const { return previewWidth_ > 0 ? previewWidth_ : 500; }
    void SetPreviewWidth(int width) { previewWidth_ = width; }
    int PreviewHeight() const { return previewHeight_ > 0 ? previewHeight_ : 500; }
    void SetPreviewHeight(int height) { previewHeight_ = height; }
    bool PrevShowThumbs = true;
    bool PrevShowSearch = true;
    TRpZoomState PrevInitialZoom = rpZoomOther;
    // Free for the program; the print dialog leaves 1 when cancelled, 0 on OK.
    int Tag = 0;

    // ----- bands -----
    // Makes a band of class T on the report (named by its kind when the
    // name is empty); the report owns it.
    template <class T>
    T &AddBand(const std::string &name = "");
    TRpBand &AddBand(TRpBandType type, const std::string &name = "");
    void RemoveBand(TRpCustomBand &band);
    // Every band, in the order they were made.
    const std::vector<std::unique_ptr<TRpCustomBand>> &AllBands() const { return allBands_; }
    TRpCustomBand *FindBand(const std::string &name) const;
    // The first band of the kind.
    TRpCustomBand *BandOfType(TRpBandType type) const;
    // A name of the kind's component name and the smallest free number.
    std::string UniqueBandName(TRpBandType type) const;
    TRpCustomController &Controller() { return *controller_; }

    // ----- the program's operations -----
    // To the printer; nothing without a printer or while running. The whole
    // report is laid out before its first page is printed, so a report that
    // cannot be laid out prints nothing. PrintFailure then says why nothing
    // (or not all) reached the printer.
    void Print();
    std::string PrintFailure;
    // Into the page store and the preview; returns when the preview closes.
    void Preview();
    void Cancel();
    bool Running() const { return !idle_; }
    bool Cancelled() const { return cancelled_; }

    // ----- one run -----
    void CreateReport();
    void NewPage();
    void NewColumn();
    void EndPage();
    // Whole report units left above the page footer; 0 before the first page.
    int AvailableSpace() const;
    void PrintBand(TRpCustomBand *band);
    // A band's ForceNewPage and ForceNewColumn.
    void BandNewPage();
    void BandNewColumn();
    void AddAggregateClient(TRpPrintable &client) { controller_->AddAggregateClient(client); }

    // ----- run state (report units) -----
    int CurrentX() const { return currentX_; }
    int CurrentY() const { return currentY_; }
    void SetCurrentY(int y) { currentY_ = y; }
    int ColumnTop() const { return columnTop_; }
    // True while a new column or page prints its headers.
    bool StartingColumn() const { return startingColumn_; }
    // True while nothing but its headers has printed in the current column.
    bool ColumnIsFresh() const { return HasPage() && !startingColumn_ && currentY_ == freshTop_; }
    int ColumnNumber() const { return columnNumber_; }
    int PageNumber() const { return pageNumber_; }
    bool HasPage() const { return pageNumber_ > 0; }
    double PageFooterSpace() const { return pageFooterSpace_; }
    bool RenderPages() const { return renderPages_; }
    bool Overflow() const { return overflow_; }
    void SetOverflow(bool overflow) { overflow_ = overflow; }
    bool SkipNextForcedPage() const { return skipNextForcedPage_; }
    void SetSkipNextForcedPage(bool skip) { skipNextForcedPage_ = skip; }
    // The width one column prints in.
    double ColumnWidth() const;
    // The datasets expressions search for field names during a run.
    std::vector<TDataSet *> &DataSetList() { return dataSets_; }
    TRpPrinter *ReportPrinter() const { return printer_.get(); }

    // The datasets of the form that holds the report: expressions find
    // "Table.Field" names in them (and in the datasets of the report's levels).
    std::vector<TDataSet *> FormDataSets;

    // ----- TRpMasterReport -----
    bool Exporting() const override { return false; }
    QObject *ReportWindow() override { return this; }

    TCustomBandRep *Report() const override { return const_cast<TCustomBandRep *>(this); }

protected:
    bool event(QEvent *event) override;
    const TRpBasePanel *ParentPanel() const override { return nullptr; }
    // The report's data loop, once per run.
    virtual void RunController() {}
    void ReplaceController(std::unique_ptr<TRpCustomController> controller) { controller_ = std::move(controller); }

private:
    // NewColumn and NewPage proper; the public ones mark the column as starting.
    void DoNewColumn();
    void DoNewPage();
    template <class Step>
    void StartColumn(Step step);
    TRpCustomBand &AdoptBand(std::unique_ptr<TRpCustomBand> band);
    // Every printable of the bands and of the report itself.
    void ForEachPrintable(const std::function<void(TRpPrintable &)> &action) const;
    void CollectDataSets();
    void PrepareRun();
    void UnprepareRun();
    void FinishDocument();
    // A report printer for one Print or Preview, with the report's printer events.
    std::unique_ptr<TRpPrinter> MakePrinter(TRpDestination destination);
    void InstallPreviewHooks(TRpPrinter &printer);
    bool RunPrintDialog(TRpPrinter &printer, bool setup = false);
    // The paper's length as the printer lays the page out.
    int PaperLength() const;

    TBandRepBands bands_{*this};
    TRpEvEnvironment functions_;
    TRpUnit units_;
    TRpPage page_;
    TBandRepPrinterSettings printerSettings_;
    bool showProgress_ = true;
    int previewWidth_ = 0, previewHeight_ = 0;
    std::unique_ptr<TRpCustomController> controller_;
    std::vector<std::unique_ptr<TRpCustomBand>> allBands_;
    std::unique_ptr<TRpPrinter> printer_;

    // run state
    int currentX_ = 0, currentY_ = -1;
    int columnTop_ = 0, columnNumber_ = 1, pageNumber_ = 0;
    // Where the content of the current column begins, below its headers.
    int freshTop_ = -1;
    bool startingColumn_ = false;
    double pageFooterSpace_ = 0;
    bool idle_ = true;
    bool cancelled_ = false;
    bool lastPage_ = false;
    bool skipNextForcedPage_ = false;
    bool columnFlag_ = false;
    bool renderPages_ = true;
    bool overflow_ = false;
    std::vector<TDataSet *> dataSets_;
    // The picture BackImageControl names, found at the start of a run.
    TRpImage *backImage_ = nullptr;
};

template <class T>
T &TCustomBandRep::AddBand(const std::string &name)
{
    auto band = std::make_unique<T>(*this, name);
    if (name.empty())
        band->SetName(UniqueBandName(band->BandType()));
    return static_cast<T &>(AdoptBand(std::move(band)));
}

// The report over a dataset (or OnNeedData): its controller walks DataSet
// and prints the detail band per record, the title band before and the
// summary band after.
class TBandRep : public TCustomBandRep {
public:
    explicit TBandRep(const std::string &name = "BandRep1");

    TDataSet *DataSet() const { return controller().DataSet; }
    void SetDataSet(TDataSet *dataSet) { controller().DataSet = dataSet; }
    TRpOnNeedDataEvent OnNeedData;
    // Records of the current run and the record being printed.
    int DetailCount() const { return controller().RecordCount(); }
    int DetailNo() const { return controller().DetailNo(); }

protected:
    void RunController() override;

private:
    TRpController &controller() const { return static_cast<TRpController &>(const_cast<TBandRep *>(this)->Controller()); }
};
