#include "RpPreview.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

#include "RpMetafile.h"
#include "RpPreviewLogic.h"
#include "RpPrinter.h"

namespace {

// Room around the page for its border and shadow, in pixels.
constexpr int Margin = 4;
constexpr int Shadow = 3;

} // namespace

// ===== TRpPreviewImage =====

TRpPreviewImage::TRpPreviewImage(TRpPreview &preview) : QWidget(&preview), preview_(preview)
{
    setObjectName("PreviewImage");
}

void TRpPreviewImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF page(0, 0, width() - Margin, height() - Margin);
    painter.fillRect(page.translated(Shadow, Shadow), Qt::black);
    painter.fillRect(page, Qt::white);
    if (const TMetafile *metafile = preview_.Page())
        metafile->Draw(painter, page);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(page.adjusted(0, 0, -1, -1));
}

// ===== TRpPreview =====

TRpPreview::TRpPreview(QWidget *parent) : QScrollArea(parent)
{
    setObjectName("RpPreview");
    resize(250, 250);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    image_ = new TRpPreviewImage(*this);
    setWidget(image_);
    ApplyZoom(100, rpZoomOther);
}

TRpPreview::~TRpPreview() = default;

void TRpPreview::SetPrinter(TRpPrinter *printer)
{
    printer_ = printer;
    pageNumber_ = 0;
    page_.reset();
    if (printer)
        printer->ProgressWindow = this;
    SetPageNumber(1);
    UpdatePreview();
}

int TRpPreview::PageCount() const { return printer_ ? printer_->PageCount() : 0; }

void TRpPreview::LoadPage()
{
    page_ = printer_ ? printer_->GetPage(pageNumber_) : nullptr;
}

void TRpPreview::SetPageNumber(int page)
{
    if (page < 1 || page > PageCount())
        return;
    const bool sizeChanges = !page_;
    pageNumber_ = page;
    LoadPage();
    if (sizeChanges)
        UpdatePreview();
    image_->update();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TRpPreview::SetZoom(int zoom)
{
    if (zoom < RpMinZoom || zoom > RpMaxZoom)
        return;
    ApplyZoom(zoom, rpZoomOther);
}

void TRpPreview::ZoomToFit()
{
    const TRpPageExtent extent = RpPageExtent(page_.get(), printer_, logicalDpiX());
    ApplyZoom(RpZoomToFit(viewport()->width(), viewport()->height(), extent), rpZoomToFit);
}

void TRpPreview::ZoomToWidth()
{
    const TRpPageExtent extent = RpPageExtent(page_.get(), printer_, logicalDpiX());
    ApplyZoom(RpZoomToWidth(viewport()->width(), extent, printer_ != nullptr), rpZoomToWidth);
}

void TRpPreview::ApplyZoom(int zoom, TRpZoomState state)
{
    zoom_ = std::clamp(zoom, RpMinZoom, RpMaxZoom);
    zoomState_ = state;
    const TRpPageExtent extent = RpPageExtent(page_.get(), printer_, logicalDpiX());
    image_->resize(int(std::lround(extent.Width * zoom_ / 100)) + Margin,
                   int(std::lround(extent.Height * zoom_ / 100)) + Margin);
    image_->update();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TRpPreview::UpdatePreview()
{
    switch (zoomState_) {
    case rpZoomToFit: ZoomToFit(); break;
    case rpZoomToWidth: ZoomToWidth(); break;
    case rpZoomOther: ApplyZoom(zoom_, rpZoomOther); break;
    }
}

void TRpPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (zoomState_ != rpZoomOther)
        UpdatePreview();
}

bool TRpPreview::event(QEvent *event)
{
    switch (int(event->type())) {
    case RpMsgProgressPage:
        if (pageNumber_ == 0)
            SetPageNumber(1);
        if (OnPageAvailable)
            OnPageAvailable(*this);
        return true;
    case RpMsgProgressPercent:
        if (OnProgressUpdate)
            OnProgressUpdate(*this);
        return true;
    default: return QScrollArea::event(event);
    }
}
