#pragma once
// What the main window's start-up and its lookup buttons use of the claim
// builder's form: the practice list routine, the table-type switch, the
// practice connections and the practice record. The builder's adapter
// implements it over the builder's connections and queries; tests hand a
// plain one.
#include <string>

class IMainBuilder {
public:
    virtual ~IMainBuilder() = default;
    // Makes sure the practice list exists in the data folder; silent on errors.
    virtual void MakeDBList(const std::string &rootPath) = 0;
    // Switches the practice tables and queries to the NDT table type.
    virtual void ChangeTableTypeNDT() = 0;
    // Disconnects the practice connection and points it at the practice's data
    // dictionary, and the program's own-tables connection at the folder.
    virtual void OpenPractice(const std::string &practiceFolder) = 0;
    // The practice connection's connect path (the data dictionary).
    virtual std::string DatapathConnectPath() const = 0;
    // PRACT_TYPE of the practice record, through the practice query.
    virtual std::string ReadPractType() = 0;
    // "CHIROPRACTIC" or "MEDICAL".
    virtual std::string PracticeType() const = 0;
    virtual void SetPracticeType(const std::string &type) = 0;
};
