#pragma once
// The page store of one report run, and the page file (".RPP") that is the
// same stream saved as it is.
//
// Page file layout (little-endian; offsets in bytes):
//
//   0    u16   3
//   2    u16   40
//   4    4     reserved, 0
//   8    i32   page count
//   12   4     reserved, 0
//   16   f64   creation time (days since 30 December 1899)
//   24   u8    reserved, 0
//   25   u8    1 when the pages are compressed, else 0
//   26   102   reserved, 0
//
// then from offset 128 one record per page, in page order:
//
//   i32  page number (1, 2, 3 ...)
//   i32  end offset: stream position just after this record's back pointer
//   ...  the page (RpMetafile.h's stored form); compressed: i32 length of
//        that stored form, then its bytes through TRpCompress
//   i32  back pointer: stream position of this record's page number
//
// so the last 4 bytes of a file locate the last record. Older files with a
// 124-byte header (page count at 8, creation time at 12, compression flag at
// 21) are read too; a file's header size is told from where the first
// page's signature stands.
//
// Every add, find and get runs under the list's lock (the preview reads
// while the report adds); the stream has its own lock inside.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "DateTime.h"

class TMetafile;
class TRpStream;

class TRpPageList {
public:
    TRpPageList();
    ~TRpPageList();
    TRpPageList(const TRpPageList &) = delete;
    TRpPageList &operator=(const TRpPageList &) = delete;

    // The stream pages go to (the report printer hands in a fresh one per run).
    void SetStream(std::unique_ptr<TRpStream> stream);
    TRpStream *Stream() const { return stream_.get(); }

    // Appends a page; the first page also writes the header.
    void AddPage(const TMetafile &page);
    // A copy of the page, or nullptr outside 1 .. page count. A damaged
    // record raises EReadError.
    std::unique_ptr<TMetafile> GetPage(int32_t pageNumber);
    // Writes the header again with the final page count.
    void Finish();
    // No pages; the stream (and its temporary file) goes.
    void Clear();
    // The whole stream into a new file (replacing one); EFCreateError or
    // EWriteError on failure.
    void SaveToFile(const std::string &fileName);
    // Reads a page file: the header, then the last page as a check. Raises
    // EFOpenError or EReadError and then keeps the pages it had.
    void LoadFromFile(const std::string &fileName);

    int32_t PageCount() const;
    // Set at the start of each run, before the first page; a loaded file
    // sets it from its header.
    bool Compression() const;
    void SetCompression(bool compression);
    TDateTime CreationTime() const;
    int64_t HeaderSize() const;

private:
    void WriteHeader();
    // The start of the page's record, walking the chain from the record
    // starting at `from` (or from the last record).
    int64_t FindPage(int32_t pageNumber, int64_t from);
    int32_t ReadInt32At(int64_t position);
    void WriteInt32(int32_t value);

    mutable std::recursive_mutex lock_;
    std::unique_ptr<TRpStream> stream_;
    bool compression_ = false;
    int32_t pageCount_ = 0;
    TDateTime creationTime_ = 0;
    int64_t headerSize_;
    // Start of the record after the one read last; -1 when unknown.
    int64_t cursor_ = -1;
};
