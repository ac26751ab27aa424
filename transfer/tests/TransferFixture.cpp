#include "TransferFixture.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::string RecordingWindows::StatusText() const
{
    std::string text;
    for (const auto &line : status)
        text += line + "\n";
    return text;
}

void TransferTest::UseServer(TestServer::Kind kind, std::initializer_list<const char *> entries)
{
    server = &SharedTestServer::Get(kind);
    server->ResetRoot();
    for (const char *entry : entries)
        UseServerEntry(entry);
    routines.TimeoutOverride = 5;
    routines.PortOverride = server->Port();
    routines.ftpConn.KnownHostsFile = config / "known_hosts";
    if (kind == TestServer::Sftp)
        server->Server().Trust(routines.ftpConn.KnownHostsFile);
    if (!server->Server().CertFile().empty())
        routines.ftpConn.CAInfo = server->Server().CertFile();
}

void TransferTest::UseServerEntry(const std::string &entry)
{
    fs::path path = fs::path(server->Root()) / entry.substr(0, entry.find('='));
    if (entry.back() == '/') {
        fs::create_directories(path);
        return;
    }
    fs::create_directories(path.parent_path());
    size_t eq = entry.find('=');
    TempFolder::WriteText(path.string(), eq == std::string::npos ? entry : entry.substr(eq + 1));
}

std::vector<std::string> TransferTest::ServerTree() const
{
    std::vector<std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(server->Root())) {
        std::string rel = fs::relative(entry.path(), server->Root()).string();
        tree.push_back(entry.is_directory() ? rel + "/" : rel);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::string TransferTest::ServedText(const std::string &path) const
{
    return TempFolder::ReadText(server->Root() + "/" + path);
}

std::vector<std::string> TransferTest::LocalFiles() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(local.Path()))
        if (entry.path().filename() != ReceiveLockName)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string TransferTest::Claim(const std::string &name)
{
    std::string path = data / name;
    TempFolder::WriteText(path, "ISA*00*claim~");
    return path;
}

std::vector<std::string> TransferTest::Added() const
{
    std::vector<std::string> out;
    for (const auto &path : windows.added)
        out.push_back(path.rfind(Local(), 0) == 0 ? path.substr(Local().size()) : path);
    std::sort(out.begin(), out.end());
    return out;
}


