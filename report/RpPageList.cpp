#include "RpPageList.h"

#include <limits>

#include "RpBinary.h"
#include "RpCompress.h"
#include "RpExpr.h"
#include "RpMetafile.h"
#include "RpStream.h"
#include "RpTypes.h"
#include "Clock.h"

namespace {

constexpr int64_t CurrentHeaderSize = 128;
constexpr int64_t OldHeaderSize = 124;
constexpr int64_t ShortHeaderSize = 96;
// Page number and end offset before the page, back pointer after it.
constexpr int64_t RecordHead = 8, RecordTail = 4;
// A compressed page expands to at most this (a page of text is some kB).
constexpr int64_t MaxExpandedPage = 256 * 1024 * 1024;

[[noreturn]] void Damaged(const std::string &why) { throw EReadError("damaged page file: " + why); }

std::string ReadExactly(TStream &stream, int64_t position, int64_t count)
{
    std::string bytes(size_t(count), '\0');
    stream.Seek(position, soBeginning);
    if (stream.Read(bytes.data(), count) != count)
        Damaged("unexpected end of file");
    return bytes;
}

} // namespace

TRpPageList::TRpPageList() : headerSize_(CurrentHeaderSize) {}

TRpPageList::~TRpPageList() = default;

void TRpPageList::SetStream(std::unique_ptr<TRpStream> stream)
{
    std::lock_guard guard(lock_);
    stream_ = std::move(stream);
    pageCount_ = 0;
    headerSize_ = CurrentHeaderSize;
    cursor_ = -1;
}

int32_t TRpPageList::PageCount() const
{
    std::lock_guard guard(lock_);
    return pageCount_;
}

bool TRpPageList::Compression() const
{
    std::lock_guard guard(lock_);
    return compression_;
}

void TRpPageList::SetCompression(bool compression)
{
    std::lock_guard guard(lock_);
    compression_ = compression;
}

TDateTime TRpPageList::CreationTime() const
{
    std::lock_guard guard(lock_);
    return creationTime_;
}

int64_t TRpPageList::HeaderSize() const
{
    std::lock_guard guard(lock_);
    return headerSize_;
}

void TRpPageList::WriteInt32(int32_t value)
{
    std::string bytes;
    PutLE(bytes, value);
    if (stream_->Write(bytes.data(), 4) != 4)
        throw EWriteError("Stream write error");
}

void TRpPageList::WriteHeader()
{
    std::string header;
    PutLE(header, uint16_t(3));
    PutLE(header, uint16_t(40));
    header.append(4, '\0');
    PutLE(header, pageCount_);
    header.append(4, '\0');
    PutDoubleLE(header, creationTime_);
    header += '\0';
    header += char(compression_ ? 1 : 0);
    header.append(size_t(CurrentHeaderSize) - header.size(), '\0');
    stream_->Seek(0, soBeginning);
    if (stream_->Write(header.data(), int64_t(header.size())) != int64_t(header.size()))
        throw EWriteError("Stream write error");
}

void TRpPageList::AddPage(const TMetafile &page)
{
    std::lock_guard guard(lock_);
    if (!stream_)
        stream_ = std::make_unique<TRpStream>();
    ++pageCount_;
    if (pageCount_ == 1) {
        headerSize_ = CurrentHeaderSize;
        creationTime_ = RpClock().Now();
        WriteHeader();
    }
    const int64_t start = stream_->Seek(0, soEnd);
    WriteInt32(pageCount_);
    const int64_t endField = stream_->Position();
    WriteInt32(0);
    const std::string bytes = page.SaveToBytes();
    if (compression_) {
        WriteInt32(int32_t(bytes.size()));
        TRpCompress compressor(*stream_);
        for (char c : bytes)
            compressor.Compress(uint8_t(c));
        compressor.Flush();
    } else if (stream_->Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) {
        throw EWriteError("Stream write error");
    }
    WriteInt32(int32_t(start));
    const int64_t next = stream_->Position();
    // The record chain is 32-bit.
    if (next > std::numeric_limits<int32_t>::max())
        throw EWriteError("Stream write error: page file too large");
    stream_->Seek(endField, soBeginning);
    WriteInt32(int32_t(next));
    stream_->Seek(next, soBeginning);
    cursor_ = next;
}

int32_t TRpPageList::ReadInt32At(int64_t position)
{
    return GetLE<int32_t>(ReadExactly(*stream_, position, 4).data());
}

int64_t TRpPageList::FindPage(int32_t pageNumber, int64_t from)
{
    const int64_t size = stream_->Size();
    // A record needs its head and tail inside the file, after the header.
    auto validStart = [&](int64_t position) {
        return position >= headerSize_ && position <= size - RecordHead - RecordTail;
    };
    if (pageNumber == 1)
        return headerSize_;
    int64_t position = from;
    if (!validStart(position))
        position = ReadInt32At(size - RecordTail);
    // Each step moves one record; a damaged chain must not loop for ever.
    for (int64_t steps = 0; steps <= int64_t(pageCount_) + 1; ++steps) {
        if (!validStart(position))
            Damaged("record chain out of range");
        const int32_t number = ReadInt32At(position);
        if (number == pageNumber)
            return position;
        if (number < 1 || number > pageCount_)
            Damaged("page number out of range");
        const int64_t next = pageNumber < number ? ReadInt32At(position - RecordTail) : ReadInt32At(position + 4);
        if ((pageNumber < number && next >= position) || (pageNumber > number && next <= position))
            Damaged("record chain does not move on");
        position = next;
    }
    Damaged("page not found");
}

std::unique_ptr<TMetafile> TRpPageList::GetPage(int32_t pageNumber)
{
    std::lock_guard guard(lock_);
    if (!stream_ || pageNumber < 1 || pageNumber > pageCount_)
        return nullptr;
    // Walks from the record after the last one read; forgotten on failure.
    const int64_t from = cursor_;
    cursor_ = -1;
    const int64_t start = FindPage(pageNumber, from);
    const std::string head = ReadExactly(*stream_, start, RecordHead);
    const int64_t end = GetLE<int32_t>(head.data() + 4);
    if (GetLE<int32_t>(head.data()) != pageNumber || end < start + RecordHead + RecordTail || end > stream_->Size())
        Damaged("record of page " + std::to_string(pageNumber));
    const int64_t payloadSize = end - RecordTail - (start + RecordHead);

    auto page = std::make_unique<TMetafile>();
    std::string payload = ReadExactly(*stream_, start + RecordHead, payloadSize);
    if (compression_) {
        TRpByteReader in(payload, "damaged page file");
        const int32_t length = in.Get<int32_t>();
        // Every byte takes at least one bit.
        if (length < 0 || length > MaxExpandedPage || length > int64_t(in.Remaining()) * 8)
            Damaged("compressed length of page " + std::to_string(pageNumber));
        const std::string compressed = payload.substr(4);
        TRpCompress expander(compressed);
        std::string bytes(size_t(length), '\0');
        for (char &c : bytes)
            c = char(expander.Expand());
        payload = std::move(bytes);
    }
    page->LoadFromBytes(payload);
    if (ReadInt32At(end - RecordTail) != start)
        Damaged("back pointer of page " + std::to_string(pageNumber));
    cursor_ = end;
    stream_->Seek(end, soBeginning);
    return page;
}

void TRpPageList::Finish()
{
    std::lock_guard guard(lock_);
    if (!stream_)
        stream_ = std::make_unique<TRpStream>();
    if (pageCount_ == 0)
        creationTime_ = RpClock().Now();
    const int64_t position = stream_->Position();
    WriteHeader();
    stream_->Seek(position, soBeginning);
}

void TRpPageList::Clear()
{
    std::lock_guard guard(lock_);
    stream_.reset();
    pageCount_ = 0;
    cursor_ = -1;
}

void TRpPageList::SaveToFile(const std::string &fileName)
{
    std::lock_guard guard(lock_);
    TRpFileStream file(fileName);
    if (stream_)
        stream_->SaveToStream(file);
    file.Commit();
    cursor_ = -1;
}

void TRpPageList::LoadFromFile(const std::string &fileName)
{
    std::lock_guard guard(lock_);
    auto stream = std::make_unique<TRpStream>(fileName);
    const int64_t size = stream->Size();
    if (size < OldHeaderSize)
        Damaged("shorter than its header");

    // The header's size is told by where the first page's signature stands.
    int64_t headerSize = CurrentHeaderSize;
    for (int64_t candidate : {OldHeaderSize, ShortHeaderSize, CurrentHeaderSize}) {
        if (candidate + RecordHead + 4 <= size &&
            ReadExactly(*stream, candidate + RecordHead, 4) == std::string("RPDL", 4)) {
            headerSize = candidate;
            break;
        }
    }
    if (size < headerSize)
        Damaged("shorter than its header");
    const std::string header = ReadExactly(*stream, 0, headerSize);
    const int32_t count = GetLE<int32_t>(header.data() + 8);
    if (count < 0)
        Damaged("negative page count");
    TDateTime created = 0;
    bool compressed = false;
    if (headerSize == OldHeaderSize) {
        created = GetDoubleLE(header.data() + 12);
        compressed = header[21] == 1;
    } else if (headerSize == CurrentHeaderSize) {
        created = GetDoubleLE(header.data() + 16);
        compressed = header[25] == 1;
    }

    // Swap in, read the last page as the check, and go back on failure.
    std::unique_ptr<TRpStream> oldStream = std::move(stream_);
    const int32_t oldCount = pageCount_;
    const bool oldCompression = compression_;
    const int64_t oldHeaderSize = headerSize_;
    const TDateTime oldCreated = creationTime_;
    stream_ = std::move(stream);
    pageCount_ = count;
    compression_ = compressed;
    headerSize_ = headerSize;
    creationTime_ = created;
    cursor_ = -1;
    try {
        if (count > 0)
            GetPage(count);
    } catch (...) {
        stream_ = std::move(oldStream);
        pageCount_ = oldCount;
        compression_ = oldCompression;
        headerSize_ = oldHeaderSize;
        creationTime_ = oldCreated;
        cursor_ = -1;
        throw;
    }
}
