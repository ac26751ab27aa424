#pragma once
// The response viewer's work that needs no window: the ordered file list
// with its current position and caption, the open dialog's filter choice,
// the program-name condition, the working-folder clean-up and the choice of
// what the view shows after a conversion.
#include "AckReport.h"

#include <string>
#include <vector>

inline constexpr const char *MissingFileCaption = "File does not exists.";
inline constexpr const char *NotSupportedText = "Processing of reports is not supported at this time.";

class ResponseFileList {
public:
    // Appends a path as given; no existence test. A path may occur twice.
    void AddFile(const std::string &fileName) { files.push_back(fileName); }
    void Replace(std::vector<std::string> chosen);
    void Clear();
    // The design-time placeholder line of the old list control.
    void DropPlaceholder();

    const std::vector<std::string> &Files() const { return files; }
    int Count() const { return static_cast<int>(files.size()); }
    bool Empty() const { return files.empty(); }

    int CurrentIndex() const { return current; }
    void SetCurrentIndex(int index) { current = index; }
    // The shown entry, or empty when the index is outside the list.
    std::string Current() const;
    // Move one step while a file is there; false when the position stays.
    bool StepNext();
    bool StepPrevious();

    bool CanPrevious() const { return current >= 1; }
    bool CanNext() const { return current < Count() - 1; }
    // "n of count path" for the shown file.
    std::string CaptionText() const;

private:
    std::vector<std::string> files;
    int current = 0;
};

// The open dialog's filters in order; captions as the operator sees them.
struct OpenFilter {
    const char *caption;
    const char *patterns; // blank separated
};
const std::vector<OpenFilter> &OpenFilters();
// 1-based filter index for the chosen clearinghouse; 0 stands for the first.
int OpenFilterIndex(const std::string &clearinghouse);

// Clearinghouses whose text reports carry rejects ("CAREVU", "MCSI").
bool OffersRejectProcessing(const std::string &clearinghouse);
// The reject scan and the clean-up belong to the "BRANTOL.EXE" build only.
bool RunsAsBrantol(const std::string &programPath);

// Empties the working folder's "encoded" sub-folder; with an archive folder,
// moves the working folder's files there (all but "EMCSETUP.XML").
void CleanWorkingFolder(const std::string &emcFolder, const std::string &archiveFolder);

// The file's name without its folder (the print job title).
std::string FileNameOnly(const std::string &path);

enum class AckKind { Ack999, Ack997, Ack277CA };

// What the view shows after a conversion: the report, or, when the file
// could not be converted, the original text and colour with a one-line message.
struct ViewConversion {
    std::string text;
    ReportColour colour;
    std::string message; // empty when converted
};
ViewConversion ConvertView(AckKind kind, const std::string &viewText, ReportColour colour,
                           const std::string &clearinghouse, const std::string &fileEntry);
