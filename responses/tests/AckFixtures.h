#pragma once
// Synthetic acknowledgments and reports written for these tests, ways to lay
// them out, and the scratch folders the tests write them to.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// Found in the data folder beside this header, whatever the working folder and
// environment; the build names it, since a compiler cache may shorten __FILE__.
inline std::string ReadFixture(const std::string &name)
{
    const std::string path = std::string(RESPONSES_TEST_DATA) + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty folder of this test process under the system's temp folder.
inline std::filesystem::path FreshTempFolder(const std::string &name)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

// Writes a test file as given, bytes unchanged; its path.
inline std::string WriteTestFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

inline std::string ReplaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// The fixtures stand one segment per line with "*", ":" and "~".
struct AckLayout {
    const char *name;
    std::string (*apply)(const std::string &);
};

inline const AckLayout AckLayouts[] = {
    {"OneSegmentPerLine", [](const std::string &s) { return s; }},
    {"WholeFileOnOneLine", [](const std::string &s) { return ReplaceAll(s, "\n", ""); }},
    {"CrLfLineEnds", [](const std::string &s) { return ReplaceAll(s, "\n", "\r\n"); }},
    {"LineEndAsTerminator", [](const std::string &s) { return ReplaceAll(s, "~\n", "\n"); }},
    {"OtherSeparators",
     [](const std::string &s) { return ReplaceAll(ReplaceAll(ReplaceAll(s, "*", "|"), ":", ">"), "~", "'"); }},
    {"MailboxHeaderBeforeIsa", [](const std::string &s) { return "MAILBOX DELIVERY 0042\n\n" + s; }},
    // Information separators 0x1C, 0x1D and 0x1F, as some payers send them.
    {"ControlCharacterSeparators",
     [](const std::string &s) {
         return ReplaceAll(ReplaceAll(ReplaceAll(s, "*", "\x1D"), ":", "\x1F"), "~", "\x1C");
     }},
};

// A complete interchange around the given segments (one per line).
inline std::string Interchange(const std::string &segments)
{
    return "ISA*00*          *00*          *ZZ*CLEARHOUSE     *ZZ*SUBMIT12345    *240315*1422*^*00501*000000905*0*P*:~\n" +
           segments + "IEA*1*000000905~\n";
}
