#include "RpStandardPreview.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "Prompter.h"
#include "RpBandRep.h"
#include "RpPrgres.h"
#include "RpPreview.h"
#include "RpPreviewDialogs.h"
#include "RpPreviewLogic.h"

namespace {

// One page per row, scaled into the cell with its number at the top left.
class ThumbDelegate : public QStyledItemDelegate {
public:
    explicit ThumbDelegate(TRpStandardPreview &window) : QStyledItemDelegate(window.ThumbGrid), window_(window) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        TRpPrinter *printer = window_.Printer();
        const std::unique_ptr<TMetafile> page = printer ? printer->GetPage(index.row() + 1) : nullptr;
        if (page && page->Width() > 0 && page->Height() > 0) {
            const QRectF cell = QRectF(option.rect).adjusted(4, 10, -4, -10);
            const double scale = std::min(cell.width() / page->Width(), cell.height() / page->Height());
            QRectF target(0, 0, page->Width() * scale, page->Height() * scale);
            target.moveCenter(cell.center());
            painter->fillRect(target, Qt::white);
            page->Draw(*painter, target);
            painter->setPen(Qt::black);
            painter->drawRect(target);
        }
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          QString::number(index.row() + 1));
    }

private:
    TRpStandardPreview &window_;
};

} // namespace

TRpStandardPreview::TRpStandardPreview(TRpPrinter *printer, QWidget *parent) : QMainWindow(parent), printer_(printer)
{
    setObjectName("RpStandardPreview");
    setWindowTitle("Print Preview");
    resize(800, 639);
    BuildToolBar();

    Preview = new TRpPreview;
    BuildTabs();
    auto *splitter = new QSplitter(this);
    splitter->addWidget(PageControl);
    splitter->addWidget(Preview);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    StatusProgress = new QLabel("0%", this);
    StatusProgress->setObjectName("StatusProgress");
    StatusPage = new QLabel(this);
    StatusPage->setObjectName("StatusPage");
    StatusTitle = new QLabel(this);
    StatusTitle->setObjectName("StatusTitle");
    statusBar()->addWidget(StatusProgress);
    statusBar()->addWidget(StatusPage);
    statusBar()->addWidget(StatusTitle, 1);

    Preview->OnPageAvailable = [this](TRpPreview &) { PageAvailable(); };
    Preview->OnProgressUpdate = [this](TRpPreview &) { RefreshStatus(); };
    Preview->installEventFilter(this);
    Preview->viewport()->installEventFilter(this);

    Print->setEnabled(false);
    PrintSetup->setEnabled(false);
    ApplyReportSettings();
    Preview->SetPrinter(printer);
    if (printer) {
        StatusTitle->setText(QString::fromStdString(printer->Title));
        // Without its printer the window has nothing left to show.
        connect(printer, &QObject::destroyed, this, [this] {
            if (!closing_) {
                closing_ = true;
                QTimer::singleShot(0, this, [this] { close(); });
            }
        });
    }
    PageAvailable();
}

TRpStandardPreview::~TRpStandardPreview() = default;

void TRpStandardPreview::BuildToolBar()
{
    struct Button {
        QAction *TRpStandardPreview::*Member;
        const char *Name, *Text, *Hint;
        bool SeparatorBefore;
    };
    static const Button Buttons[] = {
        {&TRpStandardPreview::ZoomFit, "ZoomFit", "Fit", "Whole page", false},
        {&TRpStandardPreview::ZoomToWidth, "ZoomToWidth", "Width", "Page width", false},
        {&TRpStandardPreview::Zoom100, "Zoom100", "100%", "Actual size", false},
        {&TRpStandardPreview::FirstPage, "FirstPage", "|<", "First page", true},
        {&TRpStandardPreview::PreviousPage, "PreviousPage", "<", "Previous page", false},
        {&TRpStandardPreview::NextPage, "NextPage", ">", "Next page", false},
        {&TRpStandardPreview::LastPage, "LastPage", ">|", "Last page", false},
        {&TRpStandardPreview::GotoPageButton, "GotoPageButton", "Go to", "Go to page", false},
        {&TRpStandardPreview::FindButton, "FindButton", "Find", "Find text", true},
        {&TRpStandardPreview::PrintSetup, "PrintSetup", "Setup", "Printer setup", false},
        {&TRpStandardPreview::Print, "Print", "Print", "Print", false},
        {&TRpStandardPreview::SaveReport, "SaveReport", "Save", "Save report", false},
        {&TRpStandardPreview::LoadReport, "LoadReport", "Load", "Load report", false},
        {&TRpStandardPreview::ExitButton, "ExitButton", "Close", "Close preview", true},
    };
    QToolBar *bar = addToolBar("Preview");
    bar->setObjectName("ToolBar");
    for (const Button &button : Buttons) {
        if (button.SeparatorBefore)
            bar->addSeparator();
        QAction *action = bar->addAction(button.Text);
        action->setObjectName(button.Name);
        action->setToolTip(button.Hint);
        this->*button.Member = action;
    }
    auto *zoomGroup = new QActionGroup(this);
    for (QAction *zoom : {ZoomFit, ZoomToWidth, Zoom100}) {
        zoom->setCheckable(true);
        zoomGroup->addAction(zoom);
    }

    connect(ZoomFit, &QAction::triggered, this, [this] { Preview->ZoomToFit(); });
    connect(ZoomToWidth, &QAction::triggered, this, [this] { Preview->ZoomToWidth(); });
    connect(Zoom100, &QAction::triggered, this, [this] { Preview->SetZoom(100); });
    connect(FirstPage, &QAction::triggered, this, [this] { GotoPage(1); });
    connect(PreviousPage, &QAction::triggered, this, [this] { GotoPage(Preview->PageNumber() - 1); });
    connect(NextPage, &QAction::triggered, this, [this] { GotoPage(Preview->PageNumber() + 1); });
    connect(LastPage, &QAction::triggered, this, [this] { GotoPage(Preview->PageCount()); });
    connect(GotoPageButton, &QAction::triggered, this, [this] { DoGotoPage(); });
    connect(FindButton, &QAction::triggered, this, [this] { DoFind(); });
    connect(PrintSetup, &QAction::triggered, this, [this] { DoPrintSetup(); });
    connect(Print, &QAction::triggered, this, [this] { DoPrint(); });
    connect(SaveReport, &QAction::triggered, this, [this] { DoSave(); });
    connect(LoadReport, &QAction::triggered, this, [this] { DoLoad(); });
    connect(ExitButton, &QAction::triggered, this, [this] { close(); });
}

void TRpStandardPreview::BuildTabs()
{
    PageControl = new QTabWidget;
    PageControl->setObjectName("PageControl");

    ThumbsTab = new QWidget;
    auto *thumbsLayout = new QVBoxLayout(ThumbsTab);
    ThumbGrid = new QTableWidget(0, 1, ThumbsTab);
    ThumbGrid->setObjectName("ThumbGrid");
    ThumbGrid->horizontalHeader()->hide();
    ThumbGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ThumbGrid->verticalHeader()->hide();
    ThumbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbGrid->setItemDelegate(new ThumbDelegate(*this));
    thumbsLayout->addWidget(ThumbGrid);
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0)
            GotoPage(row + 1);
    });
    PageControl->addTab(ThumbsTab, "Thumbnails");

    SearchTab = new QWidget;
    auto *searchLayout = new QVBoxLayout(SearchTab);
    SearchText = new QLabel(SearchTab);
    SearchText->setObjectName("SearchText");
    searchLayout->addWidget(SearchText);
    SearchResultBox = new QListWidget(SearchTab);
    SearchResultBox->setObjectName("SearchResultBox");
    searchLayout->addWidget(SearchResultBox);
    connect(SearchResultBox, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int page = item->data(Qt::UserRole).toInt();
        GotoPage(page >= 1 && page <= Preview->PageCount() ? page : 1);
    });
    PageControl->addTab(SearchTab, "Search");
}

void TRpStandardPreview::ApplyReportSettings()
{
    auto *report = printer_ ? dynamic_cast<TCustomBandRep *>(printer_->Master()) : nullptr;
    if (!report) {
        setWindowState(Qt::WindowMaximized);
        Preview->SetZoom(100);
        Zoom100->setChecked(true);
        return;
    }
    if (report->PrevFormStyle == TRpFormStyle::fsStayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(report->PreviewWidth(), report->PreviewHeight());
    switch (report->PreviewInitialState) {
    case TRpWindowState::wsMaximized: setWindowState(Qt::WindowMaximized); break;
    case TRpWindowState::wsMinimized: setWindowState(Qt::WindowMinimized); break;
    case TRpWindowState::wsNormal: break;
    }
    PageControl->setTabVisible(PageControl->indexOf(ThumbsTab), report->PrevShowThumbs);
    PageControl->setTabVisible(PageControl->indexOf(SearchTab), report->PrevShowSearch);
    PageControl->setVisible(report->PrevShowThumbs || report->PrevShowSearch);
    switch (report->PrevInitialZoom) {
    case rpZoomToFit:
        Preview->ZoomToFit();
        ZoomFit->setChecked(true);
        break;
    case rpZoomToWidth:
        Preview->ZoomToWidth();
        ZoomToWidth->setChecked(true);
        break;
    case rpZoomOther:
        Preview->SetZoom(report->Zoom());
        Zoom100->setChecked(true);
        break;
    }
    setWindowTitle(QString::fromStdString("Report Preview : " + printer_->Title));
}

void TRpStandardPreview::GotoPage(int page)
{
    Preview->SetPageNumber(page);
    RefreshStatus();
}

void TRpStandardPreview::RefreshStatus()
{
    const bool generating = printer_ && printer_->Status() == TRpPrinterStatus::Generating;
    StatusProgress->setText(QString::fromStdString(generating ? RpGenerationProgressText(printer_->ProgressPercent())
                                                               : std::string()));
    StatusPage->setText(QString::fromStdString(RpPageStatusText(Preview->PageNumber(), Preview->PageCount())));
}

void TRpStandardPreview::PageAvailable()
{
    RefreshStatus();
    if (ThumbGrid->rowCount() != Preview->PageCount())
        ResetThumbs();
    const bool finished = printer_ && printer_->Status() == TRpPrinterStatus::Finished;
    Print->setEnabled(finished);
    PrintSetup->setEnabled(finished);
    // The page file is complete only once the report has finished.
    SaveReport->setEnabled(finished);
    // Loading a page file into a printer that is still generating would
    // pull the pages from under the running report.
    LoadReport->setEnabled(!printer_ || printer_->Status() != TRpPrinterStatus::Generating);
}

void TRpStandardPreview::ResetThumbs()
{
    ThumbGrid->setRowCount(Preview->PageCount());
    const TRpPageExtent extent = RpPageExtent(Preview->Page(), printer_, 96);
    const int width = std::max(ThumbGrid->viewport()->width(), 60);
    const int height = extent.Width > 0 ? int(width * extent.Height / extent.Width) + 20 : width;
    ThumbGrid->verticalHeader()->setDefaultSectionSize(height);
}

void TRpStandardPreview::DoGotoPage()
{
    std::string value = std::to_string(Preview->PageNumber());
    if (!RpPreviewDialogs().InputQuery(this, RpGotoPageCaption(Preview->PageCount()), "Enter page number", value))
        return;
    GotoPage(RpGotoPageNumber(value, Preview->PageCount()));
}

void TRpStandardPreview::DoFind()
{
    if (!printer_)
        return;
    std::string text = SearchText->text().toStdString();
    bool matchCase = false;
    if (!RpPreviewDialogs().AskSearch(this, text, matchCase))
        return;
    ShowSearchResults(text, RpFindPages(*printer_, text, matchCase));
}

void TRpStandardPreview::ShowSearchResults(const std::string &text, const std::vector<int> &pages)
{
    SearchText->setText(QString::fromStdString(text));
    SearchResultBox->clear();
    if (pages.empty()) {
        SearchResultBox->addItem("No matching text");
        SearchResultBox->setEnabled(false);
    } else {
        SearchResultBox->setEnabled(true);
        for (int page : pages) {
            auto *item = new QListWidgetItem(QString("Page %1").arg(page), SearchResultBox);
            item->setData(Qt::UserRole, page);
        }
    }
    // A report may hide the search tab; what was searched for is shown all the same.
    PageControl->setTabVisible(PageControl->indexOf(SearchTab), true);
    PageControl->setVisible(true);
    PageControl->setCurrentWidget(SearchTab);
}

void TRpStandardPreview::DoPrint()
{
    if (!printer_ || printer_->Status() != TRpPrinterStatus::Finished)
        return;
    try {
        if (printer_->PrintFromPreviewHook)
            printer_->PrintFromPreviewHook(*printer_);
        else
            printer_->PrintStoredPages();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TRpStandardPreview::DoPrintSetup()
{
    if (!printer_ || printer_->Status() != TRpPrinterStatus::Finished)
        return;
    // There is nothing to set up without a printer; printing offers a file.
    if (!printer_->PrinterAvailable()) {
        Prompter().info(NoPrinterReason());
        return;
    }
    printer_->CallPrinterSetup();
}

void TRpStandardPreview::DoSave()
{
    if (!printer_ || printer_->Status() != TRpPrinterStatus::Finished)
        return;
    std::string fileName;
    int filterIndex = 1;
    if (!RpPreviewDialogs().AskSaveFile(this, RpSaveFilter(), RpPageFileExtension, fileName, filterIndex))
        return;
    try {
        printer_->Save(fileName);
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TRpStandardPreview::DoLoad()
{
    if (!printer_ || printer_->Status() == TRpPrinterStatus::Generating)
        return;
    std::string fileName;
    if (!RpPreviewDialogs().AskOpenFile(this, RpLoadFilter(), fileName))
        return;
    if (!QFileInfo::exists(QString::fromStdString(fileName))) {
        Prompter().info("File does not exist");
        return;
    }
    try {
        printer_->Load(fileName);
    } catch (const std::exception &e) {
        Prompter().error(e.what());
        return;
    }
    StatusTitle->setText(QFileInfo(QString::fromStdString(fileName)).fileName());
    Preview->SetPrinter(printer_);
    ResetThumbs();
    PageAvailable();
}

void TRpStandardPreview::closeEvent(QCloseEvent *event)
{
    if (!closing_) {
        closing_ = true;
        if (printer_)
            printer_->PreviewClosed();
        QCoreApplication::processEvents();
    }
    event->accept();
}

void TRpStandardPreview::ScrollStep(int direction)
{
    QScrollBar *bar = Preview->verticalScrollBar();
    const int page = Preview->PageNumber();
    if (direction < 0) {
        if (bar->value() > bar->minimum()) {
            bar->setValue(bar->value() - bar->singleStep());
        } else if (page > 1) {
            GotoPage(page - 1);
            bar->setValue(bar->maximum());
        }
    } else {
        if (bar->value() < bar->maximum())
            bar->setValue(bar->value() + bar->singleStep());
        else if (page < Preview->PageCount())
            GotoPage(page + 1);
    }
}

bool TRpStandardPreview::HandleKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape: close(); break;
    case Qt::Key_PageUp: GotoPage(ctrl ? 1 : Preview->PageNumber() - 1); break;
    case Qt::Key_PageDown: GotoPage(ctrl ? Preview->PageCount() : Preview->PageNumber() + 1); break;
    case Qt::Key_End: GotoPage(Preview->PageCount()); break;
    case Qt::Key_Home: GotoPage(1); break;
    case Qt::Key_Up: ScrollStep(-1); break;
    case Qt::Key_Down: ScrollStep(1); break;
    default: return false;
    }
    return true;
}

void TRpStandardPreview::keyPressEvent(QKeyEvent *event)
{
    if (!HandleKey(event))
        QMainWindow::keyPressEvent(event);
}

bool TRpStandardPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Preview || watched == Preview->viewport()))
        return HandleKey(static_cast<QKeyEvent *>(event));
    return QMainWindow::eventFilter(watched, event);
}

// ===== TRpStandardPreviewInterface =====

void TRpStandardPreviewInterface::Show(TRpPrinter &printer)
{
    auto *window = new TRpStandardPreview(&printer);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TRpStandardPreviewInterface::ShowModal(TRpPrinter &printer)
{
    auto *window = new TRpStandardPreview(&printer);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}

std::unique_ptr<QWidget> TRpStandardPreviewInterface::CreateProgressWindow(TRpPrinter &printer)
{
    return std::make_unique<TRpProgressForm>(&printer);
}

std::unique_ptr<TRpPreviewInterface> RpCreateStandardPreviewInterface()
{
    return std::make_unique<TRpStandardPreviewInterface>();
}
