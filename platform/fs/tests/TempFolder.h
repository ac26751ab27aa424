#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder's path, without a trailing separator.
    const std::string &Path() const { return path_; }
    // Path() + "/" + name.
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Helpers for fixtures: write or read a whole file.
    static void WriteText(const std::string &fileName, const std::string &text);
    static std::string ReadText(const std::string &fileName);

private:
    std::string path_;
};
