#include "MakeDemoPractice.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "DemoGenerator.h"
#include "Path.h"
#include "EnginePracticeStore.h"

namespace demo {

namespace {

const char usage[] =
    "usage: make_demo_practice FOLDER [options]\n"
    "Writes FOLDER/PellWorth.ndd, a fictional practice database.\n"
    "  --chiropractic   a chiropractic practice instead of a medical one\n"
    "  --large          a large practice of 10000 generated claims (benchmarks)\n"
    "  --claims N       a large practice of N generated claims\n"
    "  --seed S         another random seed\n"
    "  --hostile        add names and notes holding X12 separators and quotes\n"
    "  --data-errors    add claims the claim builder must report\n"
    "  --replace        replace an existing PellWorth.ndd\n";

template <class Number> Number ParseNumber(const std::string &text, const char *option)
{
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(std::string(option) + " needs a number, not \"" + text + "\"");
    return value;
}

struct Request {
    std::string folder;
    DemoOptions options;
    bool replace = false;
    bool help = false;
};

Request Parse(const std::vector<std::string> &args)
{
    Request r;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h")
            r.help = true;
        else if (a == "--chiropractic")
            r.options.kind = PracticeKind::Chiropractic;
        else if (a == "--large")
            r.options.largeClaims = DefaultLargeClaims;
        else if (a == "--claims") {
            r.options.largeClaims = ParseNumber<int>(value(), "--claims");
            if (r.options.largeClaims <= 0)
                throw std::invalid_argument("--claims needs a number above 0");
        } else if (a == "--seed")
            r.options.seed = ParseNumber<uint64_t>(value(), "--seed");
        else if (a == "--hostile")
            r.options.hostile = true;
        else if (a == "--data-errors")
            r.options.dataErrors = true;
        else if (a == "--replace")
            r.replace = true;
        else if (a.starts_with("-") || !r.folder.empty())
            throw std::invalid_argument("unexpected argument \"" + a + "\"");
        else
            r.folder = a;
    }
    if (r.folder.empty() && !r.help)
        throw std::invalid_argument("no practice folder given");
    return r;
}

// The engine's write-ahead journal and its index beside a dictionary file.
void RemoveJournals(const std::string &dictionary)
{
    for (const char *suffix : {"-wal", "-shm"})
        std::filesystem::remove(dictionary + suffix);
}

} // namespace

int MakeDemoPractice(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    namespace fs = std::filesystem;
    Request request;
    try {
        request = Parse(args);
    } catch (const std::exception &e) {
        err << "make_demo_practice: " << e.what() << "\n" << usage;
        return 2;
    }
    if (request.help) {
        out << usage;
        return 0;
    }
    // Written in a folder of its own and moved into place when complete, so a
    // failed run never leaves a half-filled dictionary (or its journal files)
    // under the name the program opens.
    const std::string target = FindNoCase(request.folder, PracticeDictionaryName);
    const std::string dictionary = PathJoin(request.folder, PracticeDictionaryName);
    const std::string partialFolder = dictionary + ".part";
    const std::string partial = PathJoin(partialFolder, PracticeDictionaryName);
    try {
        fs::create_directories(request.folder);
        // Patients' names and insurance: no access for other users, whatever the umask.
        fs::permissions(request.folder, fs::perms::others_all, fs::perm_options::remove);
        if (fs::exists(target) && !request.replace) {
            err << "make_demo_practice: " << target << " exists; use --replace to write it anew\n";
            return 1;
        }
        fs::remove_all(partialFolder);
        fs::create_directory(partialFolder);
        DemoSummary summary;
        {
            EnginePracticeStore store(partial);
            summary = GenerateDemoPractice(store, request.options);
        }
        // A journal left by the replaced dictionary would be replayed into the new one.
        RemoveJournals(target);
        RemoveJournals(dictionary);
        fs::permissions(partial, fs::perms::others_all, fs::perm_options::remove);
        fs::rename(partial, dictionary);
        if (target != dictionary && fs::exists(target))
            fs::remove(target);
        fs::remove_all(partialFolder);
        out << "Wrote " << dictionary << ": " << summary.patients << " patients, " << summary.claims << " claims, "
            << summary.lines << " lines\n";
        return 0;
    } catch (const std::exception &e) {
        std::error_code ignored;
        fs::remove_all(partialFolder, ignored);
        err << "make_demo_practice: " << e.what() << "\n";
        return 1;
    }
}

} // namespace demo
