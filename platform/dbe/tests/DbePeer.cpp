// A second workstation for the tests: runs engine calls on commands read from
// standard input, one a line, and answers each with one line, "ok [value]" or
// "err <code>".
//
//   connect <path>          folder or dictionary
//   open <table> [excl]     the one table handle of the peer
//   close | delete          close or delete that table
//   lock <n> | unlock <n>   record lock
//   sql <text>              run a text, answer the rows it changed
//   begin | commit          a transaction of the connection
//   bump <n> <field> <times> times: go to record n, lock it, add 1 to the field, write, unlock
//   txbump <times>          times in a transaction: read N of ID 1, write it + 1
//   sqlbump <times>         times: UPDATE T SET N = N + 1 WHERE ID = 1, again while refused
//   txsqlbump <times>       the same inside a transaction held a moment
//   txlockbump <times>      bump of record 1's N inside a transaction held a moment
//   append <times> <tag>    times: append a record to the open table, ID = 1.., NOTE = tag
//   txpair <times>          times in a transaction: N of ID 1 + 1, a record ID 7 appended,
//                           N of ID 2 - 1, with pauses between
//   readhold <file> | readend  keep a read of a file open (as another program's reader would), let it go
//   mix <ms> <seed>         for ms: add 1 to N of record 1 or 2 by record writes, SQL, raw-field
//                           posts and two-row transactions, each refusal (5035) given up;
//                           answers "ok <increments that landed> <longest ms without one>"
//   quit
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "dbe.h"

namespace {

DBEHANDLE conn = 0, tbl = 0;

uint32_t sqlRun(const std::string &text, DBEHANDLE *cursor = nullptr)
{
    DBEHANDLE st = 0, cur = 0;
    uint32_t rc = DbeCreateSQLStatement(conn, &st);
    if (rc == 0)
        rc = DbeExecuteSQLDirect(st, text.c_str(), &cur);
    if (cursor && rc == 0)
        *cursor = cur;
    else if (cur)
        DbeCloseTable(cur);
    if (!cursor || rc != 0)
        DbeCloseSQLStatement(st);
    return rc;
}

// As an edit does: on the record first, then its lock, which shows the record as stored.
// Inside a transaction it does not wait for the lock: the transaction holds
// the file, which the lock's holder needs to write. Outside one, a write
// refused because a transaction wants the record gives it up and starts again.
uint32_t bumpOnce(uint32_t recno, const std::string &field, bool wait = true)
{
    for (;;) {
        uint32_t rc = DbeGotoRecord(tbl, recno);
        if (rc != 0)
            return rc;
        while ((rc = DbeLockRecord(tbl, 0)) == DBE_ERR_LOCK_FAILED && wait)
            usleep(1000);
        if (rc != 0)
            return rc;
        int32_t n = 0;
        if ((rc = DbeGetLong(tbl, field.c_str(), &n)) == 0 && (rc = DbeSetLong(tbl, field.c_str(), n + 1)) == 0)
            rc = DbeWriteRecord(tbl);
        if (rc != 0)
            DbeCancelUpdate(tbl);
        uint32_t unlock = DbeUnlockRecord(tbl, recno);
        if (rc == DBE_ERR_LOCK_FAILED && wait) {
            usleep(1000);
            continue;
        }
        return rc ? rc : unlock;
    }
}

// A statement or transaction refused because another holds the row is tried again.
template <typename F> uint32_t untilAdmitted(F once)
{
    uint32_t rc;
    while ((rc = once()) == DBE_ERR_LOCK_FAILED)
        usleep(500);
    return rc;
}

template <typename F> uint32_t inTransaction(F body)
{
    uint32_t rc = DbeBeginTransaction(conn);
    if (rc != 0)
        return rc;
    if ((rc = body()) == 0) {
        usleep(1000); // others try the record meanwhile
        return DbeCommitTransaction(conn);
    }
    DbeRollbackTransaction(conn);
    return rc;
}

uint32_t appendOnce(int id, const std::string &tag)
{
    uint32_t rc = DbeAppendRecord(tbl);
    if (rc == 0)
        rc = DbeSetLong(tbl, "ID", id);
    if (rc == 0)
        rc = DbeSetField(tbl, "NOTE", tag.c_str(), static_cast<uint32_t>(tag.size()));
    if (rc == 0)
        rc = DbeWriteRecord(tbl);
    if (rc != 0)
        DbeCancelUpdate(tbl);
    return rc;
}

uint32_t txBumpOnce()
{
    uint32_t rc = DbeBeginTransaction(conn);
    if (rc != 0)
        return rc;
    DBEHANDLE cur = 0;
    int32_t n = 0;
    rc = sqlRun("SELECT N FROM T WHERE ID = 1", &cur);
    if (rc == 0) {
        rc = DbeGetLong(cur, "N", &n);
        DbeCloseTable(cur);
    }
    if (rc == 0)
        rc = sqlRun("UPDATE T SET N = " + std::to_string(n + 1) + " WHERE ID = 1");
    if (rc == 0)
        return DbeCommitTransaction(conn);
    DbeRollbackTransaction(conn);
    return rc;
}

// Three writes that stand or fall together: N of 1 and 2 keep their sum, and
// there are as many records 7 as N of 1 was raised.
uint32_t txPairOnce()
{
    return inTransaction([] {
        uint32_t rc = sqlRun("UPDATE T SET N = N + 1 WHERE ID = 1");
        usleep(300);
        rc = rc ? rc : appendOnce(7, "pair");
        usleep(300);
        return rc ? rc : sqlRun("UPDATE T SET N = N - 1 WHERE ID = 2");
    });
}

// The raw-field road of a dataset's post: lock, the record's raw value, written back changed.
uint32_t postOnce(uint32_t recno)
{
    uint32_t rc = DbeGotoRecord(tbl, recno);
    if (rc == 0)
        rc = DbeLockRecord(tbl, 0);
    if (rc != 0)
        return rc;
    uint8_t raw[4] = {};
    uint32_t len = sizeof raw;
    if ((rc = DbeGetFieldRaw(tbl, "N", raw, &len)) == 0) {
        int32_t n = 0;
        std::memcpy(&n, raw, sizeof n);
        ++n;
        std::memcpy(raw, &n, sizeof n);
        if ((rc = DbeGotoRecord(tbl, recno)) == 0 && (rc = DbeSetFieldRaw(tbl, "N", raw, sizeof raw)) == 0)
            rc = DbeWriteRecord(tbl);
    }
    if (rc != 0)
        DbeCancelUpdate(tbl);
    const uint32_t unlock = DbeUnlockRecord(tbl, recno);
    return rc ? rc : unlock;
}

// One try of a record write: the lock waited for a moment at most.
uint32_t writeOnce(uint32_t recno)
{
    uint32_t rc = DbeGotoRecord(tbl, recno);
    if (rc != 0)
        return rc;
    for (int k = 0; (rc = DbeLockRecord(tbl, 0)) == DBE_ERR_LOCK_FAILED && k < 20; ++k)
        usleep(500);
    if (rc != 0)
        return rc;
    int32_t n = 0;
    if ((rc = DbeGetLong(tbl, "N", &n)) == 0 && (rc = DbeSetLong(tbl, "N", n + 1)) == 0)
        rc = DbeWriteRecord(tbl);
    if (rc != 0)
        DbeCancelUpdate(tbl);
    const uint32_t unlock = DbeUnlockRecord(tbl, recno);
    return rc ? rc : unlock;
}

uint32_t mix(int ms, unsigned seed, std::string &value)
{
    using Clock = std::chrono::steady_clock;
    std::mt19937 rng(seed);
    const auto start = Clock::now();
    auto lastLanded = start;
    int64_t landed = 0, longest = 0;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    while (since(start) < ms) {
        const uint32_t recno = 1 + rng() % 2;
        const std::string id = std::to_string(recno);
        uint32_t rc = 0;
        int adds = 1;
        switch (rng() % 4) {
        case 0: rc = writeOnce(recno); break;
        case 1: rc = sqlRun("UPDATE T SET N = N + 1 WHERE ID = " + id); break;
        case 2: rc = postOnce(recno); break;
        default:
            adds = 2;
            if ((rc = DbeBeginTransaction(conn)) != 0)
                break;
            rc = sqlRun("UPDATE T SET N = N + 1 WHERE ID = " + id);
            if (rc == 0)
                rc = bumpOnce(3 - recno, "N", false);
            rc = rc == 0 ? DbeCommitTransaction(conn) : rc;
            if (rc != 0 && DbeRollbackTransaction(conn) != 0)
                return DBE_ERR_TRANS_OUT_OF_SEQUENCE;
        }
        if (rc == DBE_ERR_LOCK_FAILED) {
            usleep(500);
            continue;
        }
        if (rc != 0)
            return rc;
        landed += adds;
        longest = std::max<int64_t>(longest, since(lastLanded));
        lastLanded = Clock::now();
    }
    longest = std::max<int64_t>(longest, since(lastLanded));
    value = std::to_string(landed) + " " + std::to_string(longest);
    return 0;
}

sqlite3 *reader = nullptr;

template <typename F> uint32_t times(int count, F once)
{
    for (int k = 0; k < count; ++k)
        if (uint32_t rc = once())
            return rc;
    return 0;
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        std::getline(in >> std::ws, arg);
        uint32_t rc = 0;
        std::string value;
        if (cmd == "quit")
            break;
        if (cmd == "connect") {
            rc = DbeConnect(arg.c_str(), &conn);
        } else if (cmd == "open") {
            std::istringstream a(arg);
            std::string name, mode;
            a >> name >> mode;
            rc = DbeOpenTable(conn, name.c_str(), nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS,
                              mode == "excl" ? uint32_t{DBE_EXCLUSIVE} : 0u, &tbl);
        } else if (cmd == "close") {
            rc = DbeCloseTable(tbl);
        } else if (cmd == "delete") {
            rc = DbeDeleteTable(tbl);
        } else if (cmd == "lock") {
            rc = DbeLockRecord(tbl, static_cast<uint32_t>(std::stoul(arg)));
        } else if (cmd == "unlock") {
            rc = DbeUnlockRecord(tbl, static_cast<uint32_t>(std::stoul(arg)));
        } else if (cmd == "sql") {
            rc = sqlRun(arg);
        } else if (cmd == "begin") {
            rc = DbeBeginTransaction(conn);
        } else if (cmd == "commit") {
            rc = DbeCommitTransaction(conn);
        } else if (cmd == "bump") {
            std::istringstream a(arg);
            uint32_t recno = 0;
            std::string field;
            int count = 0;
            a >> recno >> field >> count;
            rc = times(count, [&] { return bumpOnce(recno, field); });
        } else if (cmd == "txbump") {
            rc = times(std::stoi(arg), txBumpOnce);
        } else if (cmd == "sqlbump") {
            rc = times(std::stoi(arg), [] { return untilAdmitted([] { return sqlRun("UPDATE T SET N = N + 1 WHERE ID = 1"); }); });
        } else if (cmd == "txsqlbump") {
            rc = times(std::stoi(arg), [] {
                return untilAdmitted([] { return inTransaction([] { return sqlRun("UPDATE T SET N = N + 1 WHERE ID = 1"); }); });
            });
        } else if (cmd == "txlockbump") {
            rc = times(std::stoi(arg), [] { return untilAdmitted([] { return inTransaction([] { return bumpOnce(1, "N", false); }); }); });
        } else if (cmd == "txpair") {
            rc = times(std::stoi(arg), [] { return untilAdmitted(txPairOnce); });
        } else if (cmd == "append") {
            std::istringstream a(arg);
            int count = 0;
            std::string tag;
            a >> count >> tag;
            int id = 0;
            rc = times(count, [&] { return appendOnce(++id, tag); });
        } else if (cmd == "readhold") {
            rc = sqlite3_open_v2(arg.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                         sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK
                     ? 0
                     : uint32_t{DBE_ERR_INTERNAL};
        } else if (cmd == "readend") {
            sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(reader);
            reader = nullptr;
        } else if (cmd == "mix") {
            std::istringstream a(arg);
            int ms = 0;
            unsigned seed = 0;
            a >> ms >> seed;
            rc = mix(ms, seed, value);
        } else {
            rc = DBE_ERR_INVALID_OPTION;
        }
        std::cout << (rc == 0 ? (value.empty() ? "ok" : "ok " + value) : "err " + std::to_string(rc)) << std::endl;
    }
    return 0;
}
