#pragma once
// The preview control: one generated page of a report printer at a chosen
// zoom, in a scroll box. It follows the printer while the report is still
// generating: each new page raises OnPageAvailable, generation progress
// OnProgressUpdate.
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>

#include "RpBandRep.h"

class TMetafile;
class TRpPreview;
class TRpPrinter;

// The page itself: white paper with a border and a shadow, the page's
// drawing stretched onto it.
class TRpPreviewImage : public QWidget {
public:
    explicit TRpPreviewImage(TRpPreview &preview);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TRpPreview &preview_;
};

class TRpPreview : public QScrollArea {
public:
    explicit TRpPreview(QWidget *parent = nullptr);
    ~TRpPreview() override;

    TRpPrinter *Printer() const { return printer_; }
    // Attaches the preview to the printer's messages and shows page 1.
    void SetPrinter(TRpPrinter *printer);
    // 0 while no page is shown.
    int PageNumber() const { return pageNumber_; }
    // Ignored unless 1 to the page count; scrolls to the top left.
    void SetPageNumber(int page);
    int PageCount() const;
    int Zoom() const { return zoom_; }
    // Accepted from 2 to 2000 %; the zoom state becomes rpZoomOther.
    void SetZoom(int zoom);
    TRpZoomState ZoomState() const { return zoomState_; }
    void ZoomToFit();
    void ZoomToWidth();
    // After a resize or a new page: the current zoom state again.
    void UpdatePreview();
    // The page shown; nullptr before the first page.
    const TMetafile *Page() const { return page_.get(); }
    TRpPreviewImage *Image() const { return image_; }

    std::function<void(TRpPreview &)> OnPageAvailable, OnProgressUpdate;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyZoom(int zoom, TRpZoomState state);
    void LoadPage();

    QPointer<TRpPrinter> printer_;
    std::unique_ptr<TMetafile> page_;
    TRpPreviewImage *image_;
    int pageNumber_ = 0;
    int zoom_ = 100;
    TRpZoomState zoomState_ = rpZoomOther;
};
