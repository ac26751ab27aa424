#pragma once
// The listing of a remote folder: names and item types read from the
// server's LIST reply (FTP) or long names (SFTP). Both come from the server
// as text, so a name here is only what the server claims.
#include <cstdint>
#include <string>
#include <vector>

enum FtpItemTypes : int32_t { fitFolder = 0, fitFile = 1, fitLink = 2 };

struct TFtpDirItem {
    std::string Name;
    int32_t Type = fitFile;
};

// The component's listing collection; its count is 16-bit, so a listing keeps
// at most 32767 entries.
class TFtpDirItems {
public:
    int16_t Count() const { return static_cast<int16_t>(items_.size()); }
    // Raises std::out_of_range outside 0 .. Count() - 1.
    const TFtpDirItem &Item(int16_t index) const;
    void Clear() { items_.clear(); }
    // Ignored once the collection is full.
    void Add(TFtpDirItem item);

private:
    std::vector<TFtpDirItem> items_;
};

// One line of a listing in Unix "ls -l" form (either day order) or DOS form;
// false for lines that name no entry ("total 12", blank, unknown forms).
bool ParseListLine(const std::string &line, TFtpDirItem &item);
// Every entry of a listing text, in the server's order.
void ParseListing(const std::string &text, TFtpDirItems &items);
