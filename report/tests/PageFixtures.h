#pragma once
// Pages and page files the page-store tests share.
#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "RpMetafile.h"
#include "RpPageList.h"
#include "RpStream.h"

// A small A4 page that says which page it is.
inline TMetafile NumberedPage(int number)
{
    TMetafile page(2100, 2970);
    TMetafileCanvas canvas(page);
    canvas.Font.Bold = number % 2 == 0;
    canvas.TextOut(100, 100 + number, "Page " + std::to_string(number));
    canvas.Brush.Color = clYellow;
    canvas.FillRect({100, 300, 900, 400});
    canvas.MoveTo(100, 500);
    canvas.LineTo(2000, 500);
    return page;
}

// The text of a page's first text record.
inline std::string FirstText(const TMetafile &page)
{
    for (const TRpRecord &record : page.Records())
        if (const auto *text = std::get_if<TRpTextRecord>(&record))
            return text->Text;
    return {};
}

// A page list holding pages 1..count, finished, in memory.
inline void FillPages(TRpPageList &list, int count, bool compressed, int64_t memoryLimit = RpDefaultMemoryLimit)
{
    list.SetStream(std::make_unique<TRpStream>(memoryLimit));
    list.SetCompression(compressed);
    for (int i = 1; i <= count; ++i)
        list.AddPage(NumberedPage(i));
    list.Finish();
}

inline std::string ReadWholeFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

inline void WriteWholeFile(const std::string &path, const std::string &bytes)
{
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
}

// The bytes of a finished page file of `count` pages.
inline std::string PageFileBytes(int count, bool compressed)
{
    TRpPageList list;
    FillPages(list, count, compressed);
    TRpMemoryStream out;
    list.Stream()->SaveToStream(out);
    return out.Bytes();
}
