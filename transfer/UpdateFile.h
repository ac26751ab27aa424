#pragma once
// The update list "updates4.txt" on the update server: one record per line,
// its fields split at ";". The list comes from outside, so every fault in it
// raises an error with a clear message instead of giving wrong numbers, and
// it is read only up to UpdateListMaxSize.
#include "Shared.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr const char *UpdateListName = "updates4.txt";
// A list names a few files in a few hundred bytes; anything far longer is no list.
inline constexpr int64_t UpdateListMaxSize = 1024 * 1024;

class EUpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Clears List, then adds the pieces of Text between the Delimiters. With
// KeepEmpty two delimiters in a row give an empty piece between them; a
// delimiter at the very end never adds an empty last piece.
void SplitString(std::string Text, const std::string &Delimiter, StringList &List, bool KeepEmpty);

class TUpdateRecord {
public:
    // Fewer than nine fields raise EUpdateError; a number field that is not a
    // whole number raises EConvertError. An empty number field is 0.
    explicit TUpdateRecord(const std::string &Line);

    std::string Kind; // "FILE" marks a program file
    std::string Name; // the file's name exactly, as the program writes it: upper case
    std::string Field3;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
    int32_t Build = 0; // not compared
    int32_t Field8 = 0;
    // "SHA256:" and the file's SHA-256 in hex: without it a file is not installed.
    std::string Field9;
    // Pieces 10 and 11, which readers that take nine pieces pass over:
    // "SIZE:" and the file's size in bytes, and "ED25519:" and the vendor's
    // signature over the record's ReleaseText in hex.
    std::string SizeField;
    std::string Signature;
    std::string Line;
};

class TUpdateFile {
public:
    // The lines of Text, or of the file FileName when Text is empty; a file
    // longer than UpdateListMaxSize raises EUpdateError.
    TUpdateFile(const std::string &FileName, const std::string &Text);

    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    // Raises EUpdateError "Getkey index out of range" outside 0 to Count - 1.
    const TUpdateRecord &Items(int32_t Index) const;
    void Add(const TUpdateRecord &Record) { records_.push_back(Record); }
    void Clear() { records_.clear(); }

private:
    std::vector<TUpdateRecord> records_;
};

// The first "FILE" record, in list order, whose name is FileName exactly
// (compared with case); nullptr when there is none.
const TUpdateRecord *FirstFileRecord(const TUpdateFile &List, const std::string &FileName);
// Whether the record's major, minor and release are above the local ones; the build is not compared.
bool IsNewer(const TUpdateRecord &Record, int32_t Major, int32_t Minor, int32_t Release);
// The lower-case SHA-256 the record gives for its file; empty when Field9 holds none.
std::string RecordSha256(const TUpdateRecord &Record);
// The size the record gives for its file; -1 when SizeField holds none.
int64_t RecordSize(const TUpdateRecord &Record);
// The record's signature in lower-case hex; empty when it holds none.
std::string RecordSignature(const TUpdateRecord &Record);
