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
//   quit
#include <unistd.h>

#include <iostream>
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
// the file, which the lock's holder needs to write.
uint32_t bumpOnce(uint32_t recno, const std::string &field, bool wait = true)
{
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
    return rc ? rc : unlock;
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
        } else if (cmd == "append") {
            std::istringstream a(arg);
            int count = 0;
            std::string tag;
            a >> count >> tag;
            int id = 0;
            rc = times(count, [&] { return appendOnce(++id, tag); });
        } else {
            rc = DBE_ERR_INVALID_OPTION;
        }
        std::cout << (rc == 0 ? "ok" : "err " + std::to_string(rc)) << std::endl;
    }
    return 0;
}
