#pragma once
// What the report-run tests share: datasets from a few columns and rows, a
// report in millimetres on A4, the pages a preview run generates, the texts
// a page draws with their positions, and a print to PDF read back as text.
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "DataSource.h"
#include "RpBandRep.h"
#include "RpController.h"
#include "RpCtrls.h"
#include "VectorDataSet.h"

struct ColumnDef {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

inline std::unique_ptr<TVectorDataSet> MakeDataSet(const std::string &name, const std::vector<ColumnDef> &columns,
                                                   const std::vector<VariantList> &rows)
{
    auto data = std::make_unique<TVectorDataSet>();
    data->Name = name;
    for (const ColumnDef &column : columns)
        data->FieldDefs().Add(column.Name, column.Type, column.Size);
    for (const VariantList &row : rows)
        data->AddRow(row);
    data->Open();
    return data;
}

// A detail dataset that shows the rows whose `detailFields` equal the
// master's `masterFields`.
struct DetailLink {
    TDataSource Source;
    DetailLink(TVectorDataSet &detail, TDataSet &master, const std::string &masterFields,
               const std::string &detailFields)
        : Source(&master)
    {
        detail.Close();
        detail.SetMasterSource(&Source);
        detail.SetMasterFields(masterFields);
        detail.SetDetailFields(detailFields);
        detail.Open();
    }
};

// A report measured in millimetres on A4 portrait with 10 mm margins.
inline void MillimetreA4(TCustomBandRep &report)
{
    report.SetUnits(TRpUnit::MM);
    report.Page().SetOrientation(poPortrait);
    report.Page().SetPaperSize(TRpPaperSize::A4);
    report.Page().SetTopMargin(10);
    report.Page().SetBottomMargin(10);
    report.Page().SetLeftMargin(10);
    report.Page().SetRightMargin(10);
    report.SetShowProgress(false);
}

inline TRpBand &AddBand(TCustomBandRep &report, TRpBandType type, double heightMM, const std::string &name = "")
{
    TRpBand &band = report.AddBand(type, name);
    band.Size().SetHeight(heightMM);
    return band;
}

template <class T>
T &Place(TRpBasePanel &panel, const std::string &name, double leftMM, double topMM = 0)
{
    T &control = panel.AddControl<T>(name);
    control.Size().SetLeft(leftMM);
    control.Size().SetTop(topMM);
    return control;
}

inline TRpLabel &AddLabel(TRpBasePanel &panel, const std::string &caption, double leftMM, double topMM = 0)
{
    TRpLabel &label = Place<TRpLabel>(panel, "Label" + std::to_string(panel.Controls().size() + 1), leftMM, topMM);
    label.SetCaption(caption);
    return label;
}

inline TRpDBText &AddField(TRpBasePanel &panel, TDataSet &data, const std::string &field, double leftMM,
                           const std::string &mask = "")
{
    TRpDBText &text = Place<TRpDBText>(panel, "DB" + field + std::to_string(panel.Controls().size()), leftMM);
    text.DataSet = &data;
    text.SetDataField(field);
    text.Mask = mask;
    return text;
}

inline TRpExpr &AddExpr(TRpBasePanel &panel, const std::string &expression, double leftMM,
                        const std::string &mask = "")
{
    TRpExpr &expr = Place<TRpExpr>(panel, "Expr" + std::to_string(panel.Controls().size() + 1), leftMM);
    expr.SetExpression(expression);
    expr.SetMask(mask);
    return expr;
}

// A text a page draws, and where (report units).
struct PageText {
    std::string Text;
    int X = 0, Y = 0;
};

inline std::vector<PageText> Texts(const TMetafile &page)
{
    std::vector<PageText> texts;
    for (const TRpRecord &record : page.Records())
        if (const auto *text = std::get_if<TRpTextRecord>(&record))
            texts.push_back({text->Text, text->X, text->Y});
    return texts;
}

inline std::vector<std::string> TextsOnly(const TMetafile &page)
{
    std::vector<std::string> texts;
    for (const PageText &text : Texts(page))
        texts.push_back(text.Text);
    return texts;
}

// The first text record that draws `text`; Y -1 when none.
inline PageText Find(const TMetafile &page, const std::string &text)
{
    for (const PageText &t : Texts(page))
        if (t.Text == text)
            return t;
    return {text, -1, -1};
}

// The pages of the report's preview: a preview that keeps them once the run
// is over and then closes.
inline std::vector<TMetafile> GeneratePages(TCustomBandRep &report)
{
    auto pages = std::make_shared<std::vector<TMetafile>>();
    auto poll = std::make_shared<std::function<void()>>();
    report.OnPreview = [pages, poll](TRpPrinter &printer) {
        QPointer<TRpPrinter> watched(&printer);
        *poll = [pages, watched, poll] {
            if (!watched) {
                *poll = nullptr;
                return;
            }
            if (!watched->FinishedRun) {
                QTimer::singleShot(0, *poll);
                return;
            }
            for (int i = 1; i <= watched->PageCount(); ++i)
                pages->push_back(*watched->GetPage(i));
            watched->PreviewClosed();
            *poll = nullptr;
        };
        QTimer::singleShot(0, *poll);
    };
    report.Preview();
    report.OnPreview = nullptr;
    // A run that stopped early leaves the poll to notice its printer is gone.
    for (int i = 0; *poll && i < 100; ++i)
        QCoreApplication::processEvents();
    return *pages;
}

// pdftotext's reading of a PDF file (layout kept).
inline std::string PdfText(const std::string &path)
{
    QProcess process;
    process.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}
