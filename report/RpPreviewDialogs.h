#pragma once
// The modal dialogs of the preview and the print road: the go-to-page input
// box, the text-search dialog, the save and open dialogs for page files and
// the print dialog. One program-wide instance (Qt dialogs) that tests
// replace to script the answers and run without a person.
#include <string>

class QWidget;
class TRpPrintDialog;

class IRpPreviewDialogs {
public:
    virtual ~IRpPreviewDialogs() = default;
    // An input box; false when cancelled.
    virtual bool InputQuery(QWidget *owner, const std::string &caption, const std::string &prompt,
                            std::string &value) = 0;
    // The text-search dialog (text and "Match case"); false when cancelled.
    virtual bool AskSearch(QWidget *owner, std::string &text, bool &matchCase) = 0;
    // A save or open dialog with the platform's filter text ("Name|*.ext|...");
    // `filterIndex` is the 1-based filter chosen. False when cancelled.
    virtual bool AskSaveFile(QWidget *owner, const std::string &filter, const std::string &defaultExtension,
                             std::string &fileName, int &filterIndex) = 0;
    virtual bool AskOpenFile(QWidget *owner, const std::string &filter, std::string &fileName) = 0;
    // Shows the print dialog; true for OK, with the choices read back into it.
    virtual bool RunPrintDialog(QWidget *owner, TRpPrintDialog &dialog) = 0;
};

IRpPreviewDialogs &RpPreviewDialogs();
// Installs `dialogs` (not owned) and returns the previous one; nullptr
// restores the Qt dialogs.
IRpPreviewDialogs *RpSetPreviewDialogs(IRpPreviewDialogs *dialogs);
