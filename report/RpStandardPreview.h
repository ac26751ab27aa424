#pragma once
// The standard preview window: the preview control with page navigation,
// zoom, thumbnails, text search, printing, printer setup and saving and
// loading of page files. Modeless; closing it tells the report printer
// that the preview ended. It closes by itself when its printer goes.
#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "RpPrinter.h"

class QAction;
class QLabel;
class QListWidget;
class QTabWidget;
class QTableWidget;
class TRpPreview;

class TRpStandardPreview : public QMainWindow {
public:
    explicit TRpStandardPreview(TRpPrinter *printer, QWidget *parent = nullptr);
    ~TRpStandardPreview() override;

    // Tool bar.
    QAction *ZoomFit, *ZoomToWidth, *Zoom100;
    QAction *FirstPage, *PreviousPage, *NextPage, *LastPage, *GotoPageButton;
    QAction *FindButton, *PrintSetup, *Print, *SaveReport, *LoadReport, *ExitButton;
    // Status bar: generation progress, "Page n of m", title or loaded file.
    QLabel *StatusProgress, *StatusPage, *StatusTitle;
    TRpPreview *Preview;
    QTabWidget *PageControl;
    QWidget *ThumbsTab, *SearchTab;
    QTableWidget *ThumbGrid;
    QLabel *SearchText;
    QListWidget *SearchResultBox;

    TRpPrinter *Printer() const { return printer_; }
    void GotoPage(int page);
    // The commands behind the buttons.
    void DoGotoPage();
    void DoFind();
    void DoPrint();
    void DoPrintSetup();
    void DoSave();
    void DoLoad();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildToolBar();
    void BuildTabs();
    void ApplyReportSettings();
    void PageAvailable();
    void RefreshStatus();
    void ResetThumbs();
    void ShowSearchResults(const std::string &text, const std::vector<int> &pages);
    // Up and Down: scroll, and past either end of the page turn it.
    void ScrollStep(int direction);
    bool HandleKey(QKeyEvent *event);

    QPointer<TRpPrinter> printer_;
    bool closing_ = false;
};

// The registered preview interface at start-up: the standard preview
// window, modeless (Show) or modal (ShowModal), and the printing progress
// window.
class TRpStandardPreviewInterface : public TRpPreviewInterface {
public:
    void Show(TRpPrinter &printer) override;
    void ShowModal(TRpPrinter &printer) override;
    std::unique_ptr<QWidget> CreateProgressWindow(TRpPrinter &printer) override;
};
