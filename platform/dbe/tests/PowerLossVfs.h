#pragma once
// A power cut for the tests: an SQLite file system (VFS) over the default one
// that remembers what of a folder has reached the disk, and can put the folder
// back to exactly that.
//
// A file's content reaches the disk when it is synced; a file's name (its
// creation, removal, link or rename) when its folder is synced, which SQLite
// does when it deletes a file asking for it, and on the first sync of a
// journal it created; the engine's own folder syncs are seen through fsync
// below. losePower() gives every file its last synced content, brings back
// the names removed since the last folder sync and removes the names made
// since.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

class PowerLossVfs {
public:
    // Becomes the default file system of the process until it is destroyed
    // (after every connection opened through it has closed).
    PowerLossVfs()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "powerloss";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = open;
        vfs_.xDelete = remove;
        current() = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~PowerLossVfs()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        current() = nullptr;
    }
    PowerLossVfs(const PowerLossVfs &) = delete;
    PowerLossVfs &operator=(const PowerLossVfs &) = delete;

    // From now on the folder is watched; all of it is taken to be on disk.
    void arm(const std::filesystem::path &folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folder_ = std::filesystem::canonical(folder).string();
        synced_.clear();
        onDisk_ = listing();
        for (const auto &[name, file] : onDisk_)
            synced_[file] = readAll(folder_ + "/" + name);
    }

    void losePower()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[name, file] : listing())
            if (!onDisk_.count(name))
                std::filesystem::remove(folder_ + "/" + name);
        for (const auto &[name, file] : onDisk_) {
            std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
            out << synced_[file];
        }
    }

    // The folder was synced (by whatever means).
    void folderSynced(const std::string &folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!folder_.empty() && folder == folder_)
            onDisk_ = listing();
    }

    // The count-th write or sync from now of a watched file fails with code
    // (an I/O error, a full disk), once; 0 fails none.
    void failIn(int count, int code = SQLITE_IOERR_WRITE)
    {
        failIn_ = count;
        failCode_ = code;
    }
    // The failure asked for has not come yet.
    bool failurePending() const { return failIn_ > 0; }

    static PowerLossVfs *&current()
    {
        static PowerLossVfs *vfs = nullptr;
        return vfs;
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
        std::string *name; // within the watched folder; null for others
        bool folderSyncPending;
    };

    static std::string readAll(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static ino_t inodeOf(const std::string &path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The folder's files and the file each name leads to, lock files left
    // out: nothing is ever written to them.
    std::map<std::string, ino_t> listing() const
    {
        std::map<std::string, ino_t> names;
        for (const auto &e : std::filesystem::directory_iterator(folder_)) {
            const std::string n = e.path().filename().string();
            if (e.is_regular_file() && !(n.size() > 4 && n.compare(n.size() - 4, 4, ".lck") == 0))
                names[n] = inodeOf(e.path().string());
        }
        return names;
    }
    // The name of a path inside the watched folder, or empty.
    std::string nameIn(const char *path) const
    {
        if (!path || folder_.empty())
            return {};
        std::string p = path;
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            return {};
        std::error_code ec;
        auto dir = std::filesystem::canonical(p.substr(0, slash), ec);
        return !ec && dir.string() == folder_ ? p.substr(slash + 1) : std::string();
    }

    static int open(sqlite3_vfs *, const char *zName, sqlite3_file *file, int flags, int *outFlags)
    {
        PowerLossVfs &self = *current();
        File *f = reinterpret_cast<File *>(file);
        f->real = reinterpret_cast<sqlite3_file *>(f + 1);
        f->name = nullptr;
        f->folderSyncPending = false;
        struct stat st {};
        const bool existed = zName && ::stat(zName, &st) == 0;
        const int rc = self.real_->xOpen(self.real_, zName, f->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            f->base.pMethods = nullptr;
            return rc;
        }
        f->base.pMethods = &methods();
        std::lock_guard<std::mutex> lock(self.mutex_);
        const std::string name = self.nameIn(zName);
        if (!name.empty()) {
            f->name = new std::string(name);
            if (!existed)
                self.synced_[inodeOf(zName)].clear(); // a new file: nothing of it is on disk yet
            // SQLite syncs the folder at the first sync of a journal it opens.
            f->folderSyncPending = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
        }
        return SQLITE_OK;
    }
    static int remove(sqlite3_vfs *, const char *zName, int syncDir)
    {
        PowerLossVfs &self = *current();
        const int rc = self.real_->xDelete(self.real_, zName, syncDir);
        if (rc == SQLITE_OK && syncDir && !self.nameIn(zName).empty())
            self.folderSynced(self.folder_);
        return rc;
    }

    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }
    // A write or sync of a watched file that is to fail.
    static bool failsNow(sqlite3_file *f)
    {
        PowerLossVfs &self = *current();
        return reinterpret_cast<File *>(f)->name && self.failIn_ > 0 && --self.failIn_ == 0;
    }
    static const sqlite3_io_methods &methods()
    {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 1;
            io.xClose = [](sqlite3_file *f) {
                File *file = reinterpret_cast<File *>(f);
                delete file->name;
                file->name = nullptr;
                return file->real->pMethods->xClose(file->real);
            };
            io.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
            io.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
                if (failsNow(f))
                    return current()->failCode_;
                return real(f)->pMethods->xWrite(real(f), b, n, o);
            };
            io.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
            io.xSync = [](sqlite3_file *f, int flags) {
                File *file = reinterpret_cast<File *>(f);
                if (failsNow(f))
                    return SQLITE_IOERR_FSYNC;
                const int rc = file->real->pMethods->xSync(file->real, flags);
                PowerLossVfs &self = *current();
                if (rc == SQLITE_OK && file->name) {
                    {
                        std::lock_guard<std::mutex> lock(self.mutex_);
                        const std::string path = self.folder_ + "/" + *file->name;
                        self.synced_[inodeOf(path)] = readAll(path);
                    }
                    if (file->folderSyncPending) {
                        file->folderSyncPending = false;
                        self.folderSynced(self.folder_);
                    }
                }
                return rc;
            };
            io.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return real(f)->pMethods->xFileSize(real(f), n); };
            io.xLock = [](sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            io.xUnlock = [](sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            io.xCheckReservedLock = [](sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
            io.xFileControl = [](sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
            io.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            return io;
        }();
        return m;
    }

    sqlite3_vfs *real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::string folder_;
    // Content belongs to a file, whatever names lead to it (a file made under
    // one name and linked or renamed to another keeps what was synced).
    std::map<ino_t, std::string> synced_;   // file -> content at its last sync
    std::map<std::string, ino_t> onDisk_;   // names as of the last folder sync
    std::atomic<int> failIn_{0};
    int failCode_ = SQLITE_IOERR_WRITE;
};

// The engine's own folder syncs reach the watched folder's record too (one
// definition for every test file that includes this).
extern "C" __attribute__((weak)) int fsync(int fd)
{
    using Fn = int (*)(int);
    static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    const int rc = next(fd);
    struct stat st {};
    if (rc == 0 && PowerLossVfs::current() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        if (n > 0)
            PowerLossVfs::current()->folderSynced(std::string(path, static_cast<size_t>(n)));
    }
    return rc;
}
