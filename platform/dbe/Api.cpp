// The engine's function API: each call takes the engine lock, checks its
// handles and turns failures into the error number and the thread's last error.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <type_traits>

#include <sodium.h>

#include "Engine.h"
#include "Path.h"

using namespace dbe;

namespace {

uint32_t failed(uint32_t code, const std::string &text)
{
    // Whatever step failed, no connection is left in a transaction SQLite
    // does not have, or the reverse.
    settleCallConnections();
    setLastError(code, text);
    return code;
}

template <typename F> uint32_t caught(F &&f)
{
    try {
        return f();
    } catch (const Error &e) {
        return failed(e.code, e.text);
    } catch (const std::bad_alloc &) {
        return failed(DBE_ERR_INTERNAL, "Out of memory.");
    } catch (const std::exception &e) {
        return failed(DBE_ERR_INTERNAL, std::string("Internal engine error: ") + e.what());
    }
}

template <typename F> uint32_t guarded(F &&f)
{
    std::unique_lock<std::recursive_mutex> lock(engineMutex());
    const bool outermost = CallScope::outermost();
    for (;;) {
        try {
            CallScope call;
            return caught(f);
        } catch (const RetryCall &) {
            if (!outermost)
                throw;
            awaitWaitEnd(lock);
        }
    }
}

std::string str(const char *s) { return s ? s : ""; }

void need(const void *p)
{
    if (!p)
        raise(DBE_ERR_INVALID_VALUE, "A required argument is missing.");
}

// ---- values handed to the field setters ---------------------------------------------

struct Input {
    enum Kind { Text, Long, Double, Logical, Julian, Millis, TimeStamp, Binary, Raw, Empty } kind;
    std::string text; // also the bytes of binary and raw values
    double number = 0;
    uint32_t offset = 0, total = 0;
};

Value asParam(const Input &in)
{
    switch (in.kind) {
    case Input::Text: return in.text.empty() ? Value::null() : Value::ofText(in.text);
    case Input::Long: case Input::Millis: return Value::ofInt(static_cast<int64_t>(in.number));
    case Input::Logical: return Value::ofInt(in.number != 0);
    case Input::Double: return Value::ofReal(in.number);
    case Input::Julian: {
        std::string d = julianToIso(static_cast<int64_t>(in.number));
        if (d.empty())
            raise(DBE_ERR_INVALID_DATE, "The date " + std::to_string(static_cast<int64_t>(in.number)) + " is not valid.");
        return Value::ofText(d);
    }
    case Input::TimeStamp: {
        ColumnDef ts;
        ts.type = DBE_TIMESTAMP;
        ts.rawLength = 8;
        Value v;
        if (!valueFromRaw(ts, reinterpret_cast<const uint8_t *>(in.text.data()), static_cast<uint32_t>(in.text.size()), v))
            raise(DBE_ERR_INVALID_DATE, "The time stamp is not valid.");
        return v;
    }
    case Input::Binary: return Value::ofBlob(in.text);
    case Input::Raw: raise(DBE_ERR_INVALID_HANDLE, "Invalid table handle."); // a raw slot needs its field's layout
    default: return Value::null();
    }
}

Value asColumn(const ColumnDef &c, const Input &in, const Value &current)
{
    Value v;
    auto bad = [&]() -> Value {
        raise(DBE_ERR_INVALID_VALUE, "The value does not suit field " + c.name + ".");
    };
    if (!isKnownType(c.type))
        raise(DBE_ERR_CORRUPT_TABLE, "Field " + c.name + " has the unknown type " + std::to_string(c.type) +
                                         ": the table is not of this engine or is corrupt.");
    switch (in.kind) {
    case Input::Empty: return Value::null();
    case Input::Text:
        if (isStringType(c.type) && in.text.substr(0, in.text.find('\0')).size() > c.length)
            raise(DBE_ERR_DATA_TOO_LONG, "The value is longer than field " + c.name + " (" + std::to_string(c.length) + ").");
        if (!valueFromText(c, in.text, v))
            return bad();
        return v;
    case Input::Long: case Input::Double:
        if (isStringType(c.type) || isBlobType(c.type)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", in.number);
            return asColumn(c, {Input::Text, buf}, current);
        }
        if (!valueFromDouble(c, in.number, v))
            raise(DBE_ERR_INVALID_VALUE, "Numeric out of range for field " + c.name + ".");
        return v;
    case Input::Logical:
        if (c.type != DBE_LOGICAL)
            return bad();
        return Value::ofInt(in.number != 0);
    case Input::Julian: {
        Value d = asParam(in);
        if (isDateType(c.type))
            return d;
        if (c.type == DBE_TIMESTAMP || c.type == DBE_MODTIME)
            return Value::ofText(d.s + " 00:00:00.000");
        return bad();
    }
    case Input::Millis:
        if (c.type != DBE_TIME || in.number < 0 || in.number >= 86400000)
            return bad();
        return Value::ofInt(static_cast<int64_t>(in.number));
    case Input::TimeStamp: {
        Value ts = asParam(in);
        if (c.type == DBE_TIMESTAMP || c.type == DBE_MODTIME)
            return ts;
        if (isDateType(c.type))
            return Value::ofText(ts.s.substr(0, 10));
        return bad();
    }
    case Input::Binary: {
        if (!isBlobType(c.type) && c.type != DBE_RAW)
            return bad();
        std::string bytes = current.kind == Value::Text || current.kind == Value::Blob ? current.s : std::string();
        bytes.resize(in.total, '\0');
        if (static_cast<size_t>(in.offset) + in.text.size() > bytes.size())
            bytes.resize(in.offset + in.text.size(), '\0');
        std::memcpy(bytes.data() + in.offset, in.text.data(), in.text.size());
        if (bytes.empty())
            return Value::null();
        return c.type == DBE_MEMO || c.type == DBE_VARCHAR ? Value::ofText(bytes) : Value::ofBlob(bytes);
    }
    case Input::Raw:
        if (isBlobType(c.type))
            return Value::null(); // only an empty memo slot gets here (keepsMemo)
        if (!valueFromRaw(c, reinterpret_cast<const uint8_t *>(in.text.data()), static_cast<uint32_t>(in.text.size()), v))
            raise(DBE_ERR_INVALID_VALUE, "The raw value does not suit field " + c.name + ".");
        return v;
    }
    return bad();
}

// The raw slot of a memo only tells empty from not empty; its content comes
// separately, so a slot that says "not empty" changes nothing.
bool keepsMemo(const ColumnDef &c, const Input &in)
{
    return in.kind == Input::Raw && isBlobType(c.type) &&
           (in.text.size() < 4 || in.text.compare(0, 4, std::string(4, '\0')) != 0);
}

// Statement parameters by ordinal or name; index segments while a key is built;
// otherwise the table's current record.
uint32_t setValue(DBEHANDLE h, const char *field, const Input &in)
{
    return guarded([&]() -> uint32_t {
        if (handleType(h) == DBE_STATEMENT) {
            Statement &s = statement(h);
            if (!s.script)
                raise(DBE_ERR_INVALID_PARAM, "The statement has not been prepared.");
            auto ord = reinterpret_cast<uintptr_t>(field);
            size_t number = 0;
            if (ord > 0 && ord < 65536)
                number = ord;
            else if (field) {
                std::string name = upperText(field[0] == ':' ? field + 1 : field);
                for (size_t k = 0; k < s.script->paramNames.size(); ++k)
                    if (upperText(s.script->paramNames[k]) == name)
                        number = k + 1;
            }
            if (number == 0 || number > s.params.size())
                raise(DBE_ERR_INVALID_PARAM, "Parameter " + (ord < 65536 ? std::to_string(ord) : str(field)) +
                                                 " is not in the statement.");
            s.params[number - 1] = asParam(in);
            return 0;
        }
        Table &t = table(h);
        int c = columnIndex(t.meta, field);
        const ColumnDef &cd = t.meta.cols[static_cast<size_t>(c)];
        if (Index *ix = indexOrNull(h); ix && ix->building) {
            auto it = std::find(ix->def.cols.begin(), ix->def.cols.end(), c);
            if (it == ix->def.cols.end())
                raise(DBE_ERR_INVALID_FIELDNAME, "Field " + cd.name + " is not part of index " + ix->def.name + ".");
            auto &segment = (*ix->building)[static_cast<size_t>(it - ix->def.cols.begin())];
            if (!keepsMemo(cd, in))
                segment = asColumn(cd, in, segment.value_or(Value::null()));
            return 0;
        }
        if (!keepsMemo(cd, in))
            setFieldValue(t, c, asColumn(cd, in, fieldValue(t, c)));
        return 0;
    });
}

// The value of a field of the current record, for the getters.
template <typename F> uint32_t getValue(DBEHANDLE h, const char *field, F &&use)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(h);
        int c = columnIndex(t.meta, field);
        return use(t.meta.cols[static_cast<size_t>(c)], fieldValue(t, c));
    });
}

std::string trimText(std::string s, uint16_t option)
{
    if (option & DBE_RTRIM)
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
    if (option & DBE_LTRIM)
        s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

struct Finder {
    std::vector<std::pair<std::string, std::string>> items; // name, file
    size_t pos = 0;
};
std::map<DBEHANDLE, Finder> &finders()
{
    static std::map<DBEHANDLE, Finder> f;
    return f;
}

uint32_t nextFound(DBEHANDLE hFind, char *name, uint16_t *nameLen, char *file, uint16_t *fileLen, uint32_t endCode)
{
    auto it = finders().find(hFind);
    if (it == finders().end())
        raise(DBE_ERR_INVALID_HANDLE, "Invalid find handle.");
    Finder &f = it->second;
    if (f.pos >= f.items.size())
        raise(endCode, endCode == DBE_ERR_NO_FILE_FOUND ? "No more tables were found." : "No more objects were found.");
    auto &item = f.items[f.pos++];
    uint32_t rc = putText(item.first, name, nameLen);
    if (rc == 0 && file)
        rc = putText(item.second, file, fileLen);
    return rc;
}

std::vector<std::string> column(sqlite3 *db, const std::string &sql, const std::string &arg = "")
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        raiseSql(db);
    if (sqlite3_bind_parameter_count(st) > 0)
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_text(st, 0) ? reinterpret_cast<const char *>(sqlite3_column_text(st, 0)) : "");
    sqlite3_finalize(st);
    return out;
}

void run(sqlite3 *db, const std::string &sql, const std::vector<std::string> &args)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        raiseSql(db);
    for (size_t k = 0; k < args.size(); ++k)
        sqlite3_bind_text(st, static_cast<int>(k + 1), args[k].c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        raiseSql(db);
}

Connection &dictionary(DBEHANDLE h)
{
    Connection &c = connection(h);
    if (!c.dictionary)
        raise(DBE_ERR_INVALID_CONNECTION_HANDLE, "The connection is not a data dictionary connection.");
    return c;
}

Index &indexOf(DBEHANDLE h) { return index(h); }

} // namespace

// ---- errors and version --------------------------------------------------------------------

uint32_t DbeGetVersion(uint32_t *major, uint32_t *minor, char *letter, char *desc, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        if (major)
            *major = 8;
        if (minor)
            *minor = 1;
        if (letter)
            *letter = 'a';
        if (desc && len)
            return putText("CorVasta database engine (SQLite " + str(sqlite3_libversion()) + ")", desc, len);
        return 0;
    });
}

uint32_t DbeShowError(const char *) { return 0; }

// ---- connections -----------------------------------------------------------------------------

uint32_t DbeConnect60(const char *path, uint16_t, const char *user, const char *password, uint32_t, DBEHANDLE *hConnect)
{
    return guarded([&]() -> uint32_t {
        need(hConnect);
        *hConnect = 0;
        *hConnect = connect(str(path), str(user), str(password));
        return 0;
    });
}

uint32_t DbeConnect(const char *path, DBEHANDLE *hConnect) { return DbeConnect60(path, DBE_LOCAL_SERVER, "", "", 0, hConnect); }

uint32_t DbeDisconnect(DBEHANDLE hConnect)
{
    return guarded([&]() -> uint32_t {
        if (hConnect == 0) {
            const auto all = allConnections();
            for (Connection *c : all) // none may be in another call's wait
                useConnection(*c);
            for (Connection *c : all)
                disconnect(*c);
            return 0;
        }
        disconnect(connection(hConnect));
        return 0;
    });
}

uint32_t DbeGetConnectionType(DBEHANDLE hConnect, uint16_t *type)
{
    return guarded([&]() -> uint32_t {
        need(type);
        connection(hConnect);
        *type = DBE_CONNECT_LOCAL;
        return 0;
    });
}

uint32_t DbeIsConnectionAlive(DBEHANDLE hConnect, uint16_t *alive)
{
    return guarded([&]() -> uint32_t {
        need(alive);
        *alive = 0;
        connection(hConnect);
        *alive = 1;
        return 0;
    });
}

uint32_t DbeGetHandleType(DBEHANDLE handle, uint16_t *type)
{
    return guarded([&]() -> uint32_t {
        need(type);
        *type = handleType(handle);
        return 0;
    });
}

uint32_t DbeGetServerName(DBEHANDLE hConnect, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t { return putText(connection(hConnect).folder, buf, len); });
}

uint32_t DbeGetServerTime(DBEHANDLE hConnect, int32_t *julian, int32_t *msecs)
{
    return guarded([&]() -> uint32_t {
        connection(hConnect);
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local;
        localtime_r(&ts.tv_sec, &local);
        if (julian)
            *julian = static_cast<int32_t>(ymdToJulian(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
        if (msecs)
            *msecs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(ts.tv_nsec / 1000000);
        return 0;
    });
}

uint32_t DbeGetNumActiveLinks(DBEHANDLE hConnect, uint16_t *count)
{
    return guarded([&]() -> uint32_t {
        need(count);
        connection(hConnect);
        *count = 0;
        return 0;
    });
}

uint32_t DbeGetActiveLinkInfo(DBEHANDLE hConnect, uint16_t, char *, uint16_t *)
{
    return guarded([&]() -> uint32_t {
        connection(hConnect);
        raise(DBE_ERR_NOT_FOUND, "The connection has no active links.");
    });
}

uint32_t DbeCacheOpenTables(uint16_t) { return 0; }
uint32_t DbeCacheOpenCursors(uint16_t) { return 0; }
uint32_t DbeCacheRecords(DBEHANDLE hTable, uint16_t)
{
    return guarded([&]() -> uint32_t {
        table(hTable);
        return 0;
    });
}
uint32_t DbeCloseCachedTables(DBEHANDLE hConnect)
{
    return guarded([&]() -> uint32_t {
        connection(hConnect);
        return 0;
    });
}

uint32_t DbeFindFirstTable62(DBEHANDLE hConnect, const char *mask, char *name, uint16_t *nameLen, char *file,
                             uint16_t *fileLen, DBEHANDLE *hFind)
{
    return guarded([&]() -> uint32_t {
        need(hFind);
        Connection &c = connection(hConnect);
        Finder f;
        std::string m = str(mask);
        std::replace(m.begin(), m.end(), '\\', '/');
        if (c.dictionary && m.empty()) {
            for (const auto &n : column(c.db, "SELECT name FROM main.dbe_tables ORDER BY name"))
                f.items.emplace_back(n, n);
        } else {
            std::string folder = c.folder, pattern = m.empty() ? "*.ndt" : m;
            size_t slash = pattern.rfind('/');
            if (slash != std::string::npos) {
                folder = pattern.substr(0, slash);
                pattern = pattern.substr(slash + 1);
            }
            if (DIR *d = opendir(folder.c_str())) {
                while (const dirent *e = readdir(d)) {
                    std::string fn = e->d_name;
                    if (fn == "." || fn == ".." || !MatchesMask(fn, pattern) || !fileExists(PathJoin(folder, fn)))
                        continue;
                    size_t dot = fn.rfind('.');
                    f.items.emplace_back(dot == std::string::npos ? fn : fn.substr(0, dot), fn);
                }
                closedir(d);
            }
            std::sort(f.items.begin(), f.items.end());
        }
        *hFind = newHandle();
        finders()[*hFind] = f;
        try {
            return nextFound(*hFind, name, nameLen, file, fileLen, DBE_ERR_NO_FILE_FOUND);
        } catch (...) {
            finders().erase(*hFind);
            *hFind = 0;
            throw;
        }
    });
}

uint32_t DbeFindNextTable62(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *nameLen, char *file, uint16_t *fileLen)
{
    return guarded([&]() -> uint32_t {
        connection(hConnect);
        return nextFound(hFind, name, nameLen, file, fileLen, DBE_ERR_NO_FILE_FOUND);
    });
}

uint32_t DbeFindFirstTable(DBEHANDLE hConnect, const char *mask, char *name, uint16_t *nameLen, DBEHANDLE *hFind)
{
    return DbeFindFirstTable62(hConnect, mask, name, nameLen, nullptr, nullptr, hFind);
}

uint32_t DbeFindNextTable(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *nameLen)
{
    return DbeFindNextTable62(hConnect, hFind, name, nameLen, nullptr, nullptr);
}

uint32_t DbeFindClose(DBEHANDLE, DBEHANDLE hFind)
{
    return guarded([&]() -> uint32_t {
        if (!finders().erase(hFind))
            raise(DBE_ERR_INVALID_HANDLE, "Invalid find handle.");
        return 0;
    });
}

uint32_t DbeConvertStringToJulian(const char *text, uint16_t len, double *julian)
{
    return guarded([&]() -> uint32_t {
        need(julian);
        std::string t = text ? std::string(text, strnlen(text, len)) : std::string();
        if (t.find_first_not_of(' ') == std::string::npos) {
            *julian = 0;
            return 0;
        }
        auto j = parseDateText(t);
        if (!j)
            raise(DBE_ERR_INVALID_DATE, "\"" + t + "\" is not a valid date.");
        *julian = static_cast<double>(*j);
        return 0;
    });
}

uint32_t DbeConvertDateToJulian(DBEHANDLE, const char *text, uint16_t len, double *julian)
{
    return DbeConvertStringToJulian(text, len, julian);
}

uint32_t DbeConvertJulianToString(double julian, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        if (julian == 0)
            return putText("        ", buf, len);
        std::string iso = julianToIso(static_cast<int64_t>(julian));
        if (iso.empty())
            raise(DBE_ERR_INVALID_DATE, "The julian day " + std::to_string(julian) + " is not a valid date.");
        return putText(iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2), buf, len);
    });
}

// ---- data dictionary --------------------------------------------------------------------------

uint32_t DbeDDCreate(const char *path, uint16_t, const char *description, DBEHANDLE *hConnect)
{
    return guarded([&]() -> uint32_t {
        need(hConnect);
        *hConnect = createDictionary(str(path), str(description));
        return 0;
    });
}

uint32_t DbeDDCreateUser(DBEHANDLE hConnect, const char *group, const char *user, const char *password, const char *description)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        std::string u = str(user), p = str(password);
        if (u.empty() || u.size() > DBE_MAX_LOGIN_LEN || p.size() > DBE_MAX_LOGIN_LEN)
            raise(DBE_ERR_NAME_TOO_LONG, "The user name must be 1 to " + std::to_string(DBE_MAX_LOGIN_LEN) +
                                             " characters and the password at most as long.");
        if (sodium_init() < 0)
            raise(DBE_ERR_INTERNAL, "The password library could not start.");
        // Passwords are kept only as salted hashes.
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(hash, p.c_str(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            raise(DBE_ERR_INTERNAL, "The password could not be hashed.");
        run(c.db, "INSERT INTO main.dbe_users(name, pwhash, description) VALUES(?1, ?2, ?3)", {u, hash, str(description)});
        if (!str(group).empty())
            run(c.db, "INSERT OR IGNORE INTO main.dbe_groups VALUES(?1, ?2)", {str(group), u});
        return 0;
    });
}

uint32_t DbeDDAddUserToGroup(DBEHANDLE hConnect, const char *group, const char *user)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        if (column(c.db, "SELECT name FROM main.dbe_users WHERE name = ?1", str(user)).empty())
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The user " + str(user) + " does not exist.");
        run(c.db, "INSERT OR IGNORE INTO main.dbe_groups VALUES(?1, ?2)", {str(group), str(user)});
        return 0;
    });
}

uint32_t DbeDDGetUserProperty(DBEHANDLE hConnect, const char *user, uint16_t property, void *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        if (property != DBE_DD_USER_GROUP_MEMBERSHIP)
            raise(DBE_ERR_INVALID_OPTION, "Unknown user property " + std::to_string(property) + ".");
        auto groups = column(c.db, "SELECT grp FROM main.dbe_groups WHERE user = ?1 ORDER BY grp", str(user));
        if (groups.empty())
            raise(DBE_ERR_PROPERTY_NOT_SET, "The user belongs to no group.");
        std::string text;
        for (const auto &g : groups)
            text += (text.empty() ? "" : ";") + g;
        return putText(text, static_cast<char *>(buf), len);
    });
}

uint32_t DbeDDGetTableProperty(DBEHANDLE hConnect, const char *tableName, uint16_t property, void *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        if (property != DBE_DD_TABLE_DEFAULT_INDEX)
            raise(DBE_ERR_INVALID_OPTION, "Unknown table property " + std::to_string(property) + ".");
        std::string real;
        if (!dictionaryHasTable(c, str(tableName), &real))
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The table " + str(tableName) + " is not in the data dictionary.");
        auto v = column(c.db, "SELECT ifnull(default_index, '') FROM main.dbe_tables WHERE name = ?1", real);
        if (v[0].empty())
            raise(DBE_ERR_PROPERTY_NOT_SET, "The table has no default index.");
        return putText(v[0], static_cast<char *>(buf), len);
    });
}

uint32_t DbeDDSetTableProperty(DBEHANDLE hConnect, const char *tableName, uint16_t property, const void *buf, uint16_t len)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        if (property != DBE_DD_TABLE_DEFAULT_INDEX)
            raise(DBE_ERR_INVALID_OPTION, "Unknown table property " + std::to_string(property) + ".");
        std::string real;
        if (!dictionaryHasTable(c, str(tableName), &real))
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The table " + str(tableName) + " is not in the data dictionary.");
        std::string value = buf ? std::string(static_cast<const char *>(buf), strnlen(static_cast<const char *>(buf), len)) : "";
        run(c.db, "UPDATE main.dbe_tables SET default_index = nullif(?1, '') WHERE name = ?2", {value, real});
        schemaChanged();
        return 0;
    });
}

uint32_t DbeDDFindFirstObject(DBEHANDLE hConnect, uint16_t type, const char *parent, char *name, uint16_t *len, DBEHANDLE *hFind)
{
    return guarded([&]() -> uint32_t {
        need(hFind);
        Connection &c = dictionary(hConnect);
        Finder f;
        std::vector<std::string> names;
        switch (type) {
        case DBE_DD_TABLE_OBJECT: names = column(c.db, "SELECT name FROM main.dbe_tables ORDER BY name"); break;
        case DBE_DD_INDEX_OBJECT:
            names = column(c.db, "SELECT name FROM main.dbe_indexes WHERE tbl = ?1 ORDER BY rowid", str(parent));
            break;
        case DBE_DD_USER_OBJECT: names = column(c.db, "SELECT name FROM main.dbe_users ORDER BY name"); break;
        case DBE_DD_USER_GROUP_OBJECT: names = column(c.db, "SELECT DISTINCT grp FROM main.dbe_groups ORDER BY grp"); break;
        case DBE_DD_PROCEDURE_OBJECT: break;
        default: raise(DBE_ERR_INVALID_OPTION, "Unknown object type " + std::to_string(type) + ".");
        }
        for (auto &n : names)
            f.items.emplace_back(n, n);
        *hFind = newHandle();
        finders()[*hFind] = f;
        try {
            return nextFound(*hFind, name, len, nullptr, nullptr, DBE_ERR_NO_OBJECT_FOUND);
        } catch (...) {
            finders().erase(*hFind);
            *hFind = 0;
            throw;
        }
    });
}

uint32_t DbeDDFindNextObject(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        dictionary(hConnect);
        return nextFound(hFind, name, len, nullptr, nullptr, DBE_ERR_NO_OBJECT_FOUND);
    });
}

uint32_t DbeDDFindClose(DBEHANDLE hConnect, DBEHANDLE hFind) { return DbeFindClose(hConnect, hFind); }

uint32_t DbeDDRenameObject(DBEHANDLE hConnect, const char *oldName, const char *newName, uint16_t type, uint32_t)
{
    return guarded([&]() -> uint32_t {
        Connection &c = dictionary(hConnect);
        if (type != DBE_DD_TABLE_OBJECT)
            raise(DBE_ERR_INVALID_OPTION, "Only tables can be renamed.");
        std::string real, to = str(newName);
        if (!dictionaryHasTable(c, str(oldName), &real))
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The table " + str(oldName) + " is not in the data dictionary.");
        if (to.empty() || dictionaryHasTable(c, to))
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The name " + to + " is not free.");
        if (openAnywhere(dictionaryLockKey(c, real)))
            raise(DBE_ERR_TABLE_IN_USE, "The table " + real + " is open and cannot be renamed.");
        TableMeta meta = *loadMeta(c.db, "main", real);
        c.resetScans();
        try {
            OwnTransaction tx(c.db, "main");
            std::vector<sql::ColumnSpec> cols;
            for (const auto &cd : meta.cols)
                cols.push_back({cd.name, cd.type, cd.length, cd.decimals});
            for (const auto &n : column(c.db, "SELECT name FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1", real))
                exec(c.db, "DROP TRIGGER main." + sql::quoteName(n));
            for (const auto &n : column(c.db, "SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1", real))
                exec(c.db, "DROP INDEX main." + sql::quoteName(n));
            exec(c.db, "ALTER TABLE main." + sql::quoteName(real) + " RENAME TO " + sql::quoteName(to));
            for (const char *t : {"dbe_tables SET name", "dbe_columns SET tbl", "dbe_indexes SET tbl"})
                run(c.db, std::string("UPDATE main.") + t + " = ?1 WHERE " + (std::strstr(t, "name") ? "name" : "tbl") + " = ?2",
                    {to, real});
            createTriggers(c.db, "main", to, cols);
            TableMeta renamed = *loadMeta(c.db, "main", to);
            for (const auto &ix : renamed.indexes) {
                std::string list;
                for (int k : ix.cols)
                    list += (list.empty() ? "" : ", ") + sql::quoteName(renamed.cols[static_cast<size_t>(k)].sqlName) +
                            ((ix.flags & DBE_DESCENDING) ? " DESC" : "");
                exec(c.db, std::string(isUniqueIndex(ix.flags) ? "CREATE UNIQUE INDEX main." : "CREATE INDEX main.") +
                               sql::quoteName(to + "$" + ix.name) + " ON " + sql::quoteName(to) + " (" + list + ")");
            }
            tx.commit();
        } catch (...) {
            schemaChanged();
            throw;
        }
        schemaChanged();
        dataChanged();
        return 0;
    });
}

// ---- statements ---------------------------------------------------------------------------------

uint32_t DbeCreateSQLStatement(DBEHANDLE hConnect, DBEHANDLE *hStatement)
{
    return guarded([&]() -> uint32_t {
        need(hStatement);
        auto s = std::make_unique<Statement>();
        s->conn = &connection(hConnect);
        s->handle = newHandle();
        *hStatement = s->handle;
        registerStatement(std::move(s));
        return 0;
    });
}

template <typename F> uint32_t withStatement(DBEHANDLE h, F &&f)
{
    return guarded([&]() -> uint32_t {
        f(statement(h));
        return 0;
    });
}

uint32_t DbeStmtSetTableLockType(DBEHANDLE h, uint16_t) { return withStatement(h, [](Statement &) {}); }
uint32_t DbeStmtSetTableCharType(DBEHANDLE h, uint16_t) { return withStatement(h, [](Statement &) {}); }
uint32_t DbeStmtSetTableRights(DBEHANDLE h, uint16_t) { return withStatement(h, [](Statement &) {}); }
uint32_t DbeStmtSetTableReadOnly(DBEHANDLE h, uint16_t readOnly)
{
    return withStatement(h, [&](Statement &s) { s.readOnly = readOnly; });
}
uint32_t DbeStmtSetTableType(DBEHANDLE h, uint16_t tableType)
{
    return withStatement(h, [&](Statement &s) {
        if (tableType < DBE_NTX || tableType > DBE_NDT)
            raise(DBE_ERR_INVALID_OPTION, "Unknown table type " + std::to_string(tableType) + ".");
        s.tableType = tableType;
    });
}
uint32_t DbeStmtConstrainUpdates(DBEHANDLE h, uint16_t) { return withStatement(h, [](Statement &) {}); }
uint32_t DbeStmtReadAllColumns(DBEHANDLE h, uint16_t) { return withStatement(h, [](Statement &) {}); }

uint32_t DbePrepareSQL(DBEHANDLE hStatement, const char *sqlText)
{
    return withStatement(hStatement, [&](Statement &s) { prepareStatement(s, str(sqlText)); });
}

uint32_t DbeExecuteSQL(DBEHANDLE hStatement, DBEHANDLE *hCursor)
{
    return guarded([&]() -> uint32_t {
        if (hCursor)
            *hCursor = 0;
        DBEHANDLE c = executeStatement(statement(hStatement));
        if (hCursor)
            *hCursor = c;
        else if (c)
            closeTable(table(c));
        return 0;
    });
}

uint32_t DbeExecuteSQLDirect(DBEHANDLE hStatement, const char *sqlText, DBEHANDLE *hCursor)
{
    uint32_t rc = DbePrepareSQL(hStatement, sqlText);
    return rc ? rc : DbeExecuteSQL(hStatement, hCursor);
}

uint32_t DbeVerifySQL(DBEHANDLE hStatement, const char *sqlText)
{
    return withStatement(hStatement, [&](Statement &s) {
        Statement probe;
        probe.conn = s.conn;
        probe.tableType = s.tableType;
        prepareStatement(probe, str(sqlText));
        executeStatement(probe, true);
    });
}

uint32_t DbeCloseSQLStatement(DBEHANDLE hStatement)
{
    return guarded([&]() -> uint32_t {
        Statement &s = statement(hStatement);
        closeStatementCursors(s);
        dropStatement(hStatement);
        return 0;
    });
}

uint32_t DbeGetSQLStmtParams(const char *sqlText, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        sql::Script script;
        try {
            script = sql::parseScript(str(sqlText));
        } catch (const std::runtime_error &e) {
            raise(DBE_ERR_SQL, std::string("Error 7200: SQL error. State = 42000; NativeError = 2115; ") + e.what());
        }
        std::string out;
        for (const auto &n : script.paramNames)
            out += (out.empty() ? "" : ";") + n;
        return putText(out, buf, len);
    });
}

uint32_t DbeSqlPeekStatement(DBEHANDLE hCursor, uint16_t *isLive)
{
    return guarded([&]() -> uint32_t {
        need(isLive);
        Table &t = table(hCursor);
        *isLive = t.isCursor ? 0 : 1;
        return 0;
    });
}

// ---- tables -----------------------------------------------------------------------------------------

uint32_t DbeOpenTable(DBEHANDLE hConnect, const char *name, const char *, uint16_t tableType, uint16_t charType, uint16_t,
                      uint16_t, uint32_t options, DBEHANDLE *hTable)
{
    return guarded([&]() -> uint32_t {
        need(hTable);
        *hTable = 0;
        *hTable = openTable(connection(hConnect), str(name), tableType, charType, options).handle;
        return 0;
    });
}

uint32_t DbeCloseTable(DBEHANDLE hTable)
{
    return guarded([&]() -> uint32_t {
        if (indexOrNull(hTable))
            raise(DBE_ERR_INVALID_HANDLE, "An index handle cannot be closed as a table.");
        closeTable(table(hTable));
        return 0;
    });
}

uint32_t DbeDeleteTable(DBEHANDLE hTable)
{
    return guarded([&]() -> uint32_t {
        deleteTable(table(hTable));
        return 0;
    });
}

uint32_t DbeGetTableType(DBEHANDLE hTable, uint16_t *type)
{
    return guarded([&]() -> uint32_t {
        need(type);
        *type = table(hTable).tableType;
        return 0;
    });
}

uint32_t DbeGetTableCharType(DBEHANDLE hTable, uint16_t *charType)
{
    return guarded([&]() -> uint32_t {
        need(charType);
        *charType = table(hTable).charType;
        return 0;
    });
}

uint32_t DbeGetTableOpenOptions(DBEHANDLE hTable, uint32_t *options)
{
    return guarded([&]() -> uint32_t {
        need(options);
        Table &t = table(hTable);
        *options = t.openOptions | (t.readOnly ? uint32_t{DBE_READONLY} : 0u);
        return 0;
    });
}

uint32_t DbeGetTableFilename(DBEHANDLE hTable, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        return putText(t.file.empty() ? t.conn->path : t.file, buf, len);
    });
}

uint32_t DbeIsTableEncrypted(DBEHANDLE hTable, uint16_t *encrypted)
{
    return guarded([&]() -> uint32_t {
        need(encrypted);
        table(hTable);
        *encrypted = 0;
        return 0;
    });
}

uint32_t DbeIsEncryptionEnabled(DBEHANDLE hTable, uint16_t *enabled) { return DbeIsTableEncrypted(hTable, enabled); }

uint32_t DbeEnableEncryption(DBEHANDLE hTable, const char *)
{
    return guarded([&]() -> uint32_t {
        table(hTable);
        return 0;
    });
}

// ---- field descriptions ----------------------------------------------------------------------------------

template <typename F> uint32_t withColumn(DBEHANDLE h, const char *field, F &&f)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(h);
        return f(t, t.meta.cols[static_cast<size_t>(columnIndex(t.meta, field))]);
    });
}

uint32_t DbeGetNumFields(DBEHANDLE hTable, uint16_t *count)
{
    return guarded([&]() -> uint32_t {
        need(count);
        *count = static_cast<uint16_t>(table(hTable).meta.cols.size());
        return 0;
    });
}

uint32_t DbeGetFieldName(DBEHANDLE hTable, uint16_t field, char *buf, uint16_t *len)
{
    return withColumn(hTable, DBEFIELD(field), [&](Table &, const ColumnDef &c) { return putText(c.name, buf, len); });
}

uint32_t DbeGetFieldNum(DBEHANDLE hTable, const char *field, uint16_t *num)
{
    return guarded([&]() -> uint32_t {
        need(num);
        *num = static_cast<uint16_t>(columnIndex(table(hTable).meta, field) + 1);
        return 0;
    });
}

uint32_t DbeGetFieldType(DBEHANDLE hTable, const char *field, uint16_t *type)
{
    return withColumn(hTable, field, [&](Table &, const ColumnDef &c) -> uint32_t {
        need(type);
        *type = c.type;
        return 0;
    });
}

uint32_t DbeGetFieldLength(DBEHANDLE hTable, const char *field, uint32_t *length)
{
    return withColumn(hTable, field, [&](Table &, const ColumnDef &c) -> uint32_t {
        need(length);
        *length = c.length;
        return 0;
    });
}

uint32_t DbeGetFieldDecimals(DBEHANDLE hTable, const char *field, uint16_t *decimals)
{
    return withColumn(hTable, field, [&](Table &, const ColumnDef &c) -> uint32_t {
        need(decimals);
        *decimals = c.decimals;
        return 0;
    });
}

uint32_t DbeGetFieldOffset(DBEHANDLE hTable, const char *field, uint32_t *offset)
{
    return withColumn(hTable, field, [&](Table &, const ColumnDef &c) -> uint32_t {
        need(offset);
        *offset = c.offset;
        return 0;
    });
}

uint32_t DbeGetRecordLength(DBEHANDLE hTable, uint32_t *length)
{
    return guarded([&]() -> uint32_t {
        need(length);
        *length = table(hTable).meta.recordLength;
        return 0;
    });
}

namespace {

uint8_t columnRights(const Table &t)
{
    uint8_t rights = DBE_PERMISSION_READ;
    if (!t.readOnly && !t.isCursor)
        rights |= DBE_PERMISSION_UPDATE | DBE_PERMISSION_INSERT;
    return rights;
}

} // namespace

uint32_t DbeGetFieldDescs(DBEHANDLE hTable, DBEFIELDDESC *descs, uint16_t *count, char *names, uint32_t *namesLen)
{
    return guarded([&]() -> uint32_t {
        need(count);
        need(namesLen);
        const Table &t = table(hTable);
        const std::vector<ColumnDef> &cols = t.meta.cols;
        size_t needed = 0;
        for (const ColumnDef &c : cols) {
            if (c.name.size() > 65534)
                raise(DBE_ERR_INSUFFICIENT_BUFFER, "A field name is too long to describe.");
            needed += c.name.size() + 1;
        }
        if (*count < cols.size() || *namesLen < needed || (!cols.empty() && (!descs || !names))) {
            *count = static_cast<uint16_t>(cols.size());
            *namesLen = static_cast<uint32_t>(needed);
            setLastError(DBE_ERR_INSUFFICIENT_BUFFER, "The buffer is too small for the field descriptions.");
            return DBE_ERR_INSUFFICIENT_BUFFER;
        }
        const uint8_t rights = columnRights(t);
        uint32_t at = 0;
        for (size_t k = 0; k < cols.size(); ++k) {
            const ColumnDef &c = cols[k];
            descs[k] = {c.type, c.decimals, c.length, c.offset, rights, static_cast<uint16_t>(c.name.size()), at};
            std::memcpy(names + at, c.name.c_str(), c.name.size() + 1);
            at += static_cast<uint32_t>(c.name.size() + 1);
        }
        *count = static_cast<uint16_t>(cols.size());
        *namesLen = at;
        return 0;
    });
}

uint32_t DbeGetColumnPermissions(DBEHANDLE hTable, const char *field, uint8_t *rights)
{
    return withColumn(hTable, field, [&](Table &t, const ColumnDef &) -> uint32_t {
        need(rights);
        *rights = columnRights(t);
        return 0;
    });
}

uint32_t DbeGetMemoDataType(DBEHANDLE hTable, const char *field, uint16_t *type)
{
    return withColumn(hTable, field, [&](Table &, const ColumnDef &c) -> uint32_t {
        need(type);
        if (!isBlobType(c.type))
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not a memo or binary field.");
        *type = c.type == DBE_VARCHAR ? uint16_t{DBE_MEMO} : c.type;
        return 0;
    });
}

// ---- records: reading and writing fields ---------------------------------------------------------------

uint32_t DbeGetRecord(DBEHANDLE hTable, uint8_t *buf, uint32_t *len)
{
    return guarded([&]() -> uint32_t {
        need(len);
        Table &t = table(hTable);
        if (!buf || *len < t.meta.recordLength) {
            *len = t.meta.recordLength;
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The record buffer is too small.");
        }
        if (!t.hasRow && !t.pending)
            raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
        if (t.isCursor && !t.spilled && !t.pending) {
            t.rows.toRaw(static_cast<size_t>(t.recno - 1), t.meta.cols, buf);
        } else {
            static const Value none;
            const std::vector<Value> &row = recordValues(t);
            for (size_t k = 0; k < t.meta.cols.size(); ++k)
                valueToRaw(t.meta.cols[k], k < row.size() ? row[k] : none, buf + t.meta.cols[k].offset);
        }
        *len = t.meta.recordLength;
        return 0;
    });
}

uint32_t DbeGetNullRecord(DBEHANDLE hTable, uint8_t *buf, uint32_t *len)
{
    return guarded([&]() -> uint32_t {
        need(len);
        Table &t = table(hTable);
        if (!buf || *len < t.meta.recordLength) {
            *len = t.meta.recordLength;
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The record buffer is too small.");
        }
        for (const auto &c : t.meta.cols)
            emptyRaw(c, buf + c.offset);
        *len = t.meta.recordLength;
        return 0;
    });
}

uint32_t DbeClearRecordBuffer(DBEHANDLE hTable, uint8_t *buf, uint32_t len)
{
    uint32_t n = len;
    return DbeGetNullRecord(hTable, buf, &n);
}

uint32_t DbeGetField(DBEHANDLE hTable, const char *field, char *buf, uint32_t *len, uint16_t option)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) {
        std::string text = isBlobType(c.type) || c.type == DBE_RAW ? (v.isNull() ? std::string() : v.s) : valueToText(c, v);
        return putText32(trimText(text, option), buf, len);
    });
}

uint32_t DbeGetString(DBEHANDLE hTable, const char *field, char *buf, uint32_t *len, uint16_t option)
{
    return DbeGetField(hTable, field, buf, len, option);
}

uint32_t DbeSetField(DBEHANDLE hTable, const char *field, const char *buf, uint32_t len)
{
    return setValue(hTable, field, {Input::Text, buf ? std::string(buf, len) : std::string()});
}

uint32_t DbeSetString(DBEHANDLE hTable, const char *field, const char *buf, uint32_t len)
{
    return DbeSetField(hTable, field, buf, len);
}

uint32_t DbeGetFieldRaw(DBEHANDLE hTable, const char *field, uint8_t *buf, uint32_t *len)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(len);
        if (!buf || *len < c.rawLength) {
            *len = c.rawLength;
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The field buffer is too small.");
        }
        valueToRaw(c, v, buf);
        *len = c.rawLength;
        return 0;
    });
}

uint32_t DbeSetFieldRaw(DBEHANDLE hTable, const char *field, const uint8_t *buf, uint32_t len)
{
    if (!buf)
        return DbeSetLastError(DBE_ERR_INVALID_VALUE, "No buffer was given.");
    return setValue(hTable, field, {Input::Raw, std::string(reinterpret_cast<const char *>(buf), len)});
}

uint32_t DbeSetEmpty(DBEHANDLE hTable, const char *field) { return setValue(hTable, field, {Input::Empty, ""}); }

uint32_t DbeIsEmpty(DBEHANDLE hTable, const char *field, uint16_t *empty)
{
    return getValue(hTable, field, [&](const ColumnDef &, const Value &v) -> uint32_t {
        need(empty);
        *empty = v.isNull() ? 1 : 0;
        return 0;
    });
}

// A field read as a number: dates give their julian day.
template <typename T> uint32_t getNumber(DBEHANDLE hTable, const char *field, T *value)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(value);
        if (isDateType(c.type))
            *value = v.isNull() ? 0 : static_cast<T>(isoToJulian(v.s).value_or(0));
        else if (isNumberType(c.type) || c.type == DBE_LOGICAL || isStringType(c.type))
            *value = static_cast<T>(std::is_integral_v<T> ? static_cast<double>(v.asInt()) : v.asDouble());
        else
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " has no number.");
        return 0;
    });
}

uint32_t setNumber(DBEHANDLE h, const char *field, Input::Kind kind, double number)
{
    Input in{kind, ""};
    in.number = number;
    return setValue(h, field, in);
}

uint32_t DbeGetLong(DBEHANDLE hTable, const char *field, int32_t *value) { return getNumber(hTable, field, value); }
uint32_t DbeSetLong(DBEHANDLE hTable, const char *field, int32_t value) { return setNumber(hTable, field, Input::Long, value); }
uint32_t DbeGetDouble(DBEHANDLE hTable, const char *field, double *value) { return getNumber(hTable, field, value); }
uint32_t DbeSetDouble(DBEHANDLE hTable, const char *field, double value)
{
    return setNumber(hTable, field, Input::Double, value);
}

uint32_t DbeGetLogical(DBEHANDLE hTable, const char *field, uint16_t *value)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(value);
        if (c.type != DBE_LOGICAL)
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not logical.");
        *value = v.asInt() ? 1 : 0;
        return 0;
    });
}

uint32_t DbeSetLogical(DBEHANDLE hTable, const char *field, uint16_t value)
{
    return setNumber(hTable, field, Input::Logical, value ? 1 : 0);
}

uint32_t DbeGetJulian(DBEHANDLE hTable, const char *field, int32_t *julian)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(julian);
        if (!isDateType(c.type) && c.type != DBE_TIMESTAMP && c.type != DBE_MODTIME)
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not a date.");
        *julian = v.isNull() ? 0 : static_cast<int32_t>(isoToJulian(v.s.substr(0, 10)).value_or(0));
        return 0;
    });
}

uint32_t DbeSetJulian(DBEHANDLE hTable, const char *field, int32_t julian)
{
    return setNumber(hTable, field, Input::Julian, julian);
}

uint32_t DbeGetMilliseconds(DBEHANDLE hTable, const char *field, int32_t *msecs)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(msecs);
        if (c.type == DBE_TIME)
            *msecs = static_cast<int32_t>(v.asInt());
        else if (c.type == DBE_TIMESTAMP || c.type == DBE_MODTIME)
            *msecs = v.s.size() > 11 ? static_cast<int32_t>(parseTimeText(v.s.substr(11)).value_or(0)) : 0;
        else
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not a time.");
        return 0;
    });
}

uint32_t DbeSetMilliseconds(DBEHANDLE hTable, const char *field, int32_t msecs)
{
    return setNumber(hTable, field, Input::Millis, msecs);
}

uint32_t DbeSetTimeStampRaw(DBEHANDLE hTable, const char *field, const void *buf, uint32_t len)
{
    if (!buf || len < 8)
        return DbeSetLastError(DBE_ERR_INVALID_VALUE, "A time stamp needs 8 bytes.");
    return setValue(hTable, field, {Input::TimeStamp, std::string(static_cast<const char *>(buf), 8)});
}

uint32_t DbeGetMemoLength(DBEHANDLE hTable, const char *field, uint32_t *length)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(length);
        if (!isBlobType(c.type))
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not a memo field.");
        *length = static_cast<uint32_t>(v.isNull() ? 0 : v.s.size());
        return 0;
    });
}

uint32_t DbeGetBinaryLength(DBEHANDLE hTable, const char *field, uint32_t *length)
{
    return DbeGetMemoLength(hTable, field, length);
}

uint32_t DbeGetBinary(DBEHANDLE hTable, const char *field, uint32_t offset, uint8_t *buf, uint32_t *len)
{
    return getValue(hTable, field, [&](const ColumnDef &c, const Value &v) -> uint32_t {
        need(len);
        if (!isBlobType(c.type) && c.type != DBE_RAW)
            raise(DBE_ERR_INVALID_FIELD_TYPE, "Field " + c.name + " is not a binary field.");
        size_t size = v.isNull() ? 0 : v.s.size();
        size_t n = offset >= size ? 0 : std::min<size_t>(*len, size - offset);
        if (n && !buf)
            raise(DBE_ERR_INVALID_VALUE, "No buffer was given.");
        if (n)
            std::memcpy(buf, v.s.data() + offset, n);
        *len = static_cast<uint32_t>(n);
        return 0;
    });
}

uint32_t DbeSetBinary(DBEHANDLE hTable, const char *field, uint16_t, uint32_t totalLength, uint32_t offset,
                      const uint8_t *buf, uint32_t len)
{
    if (len && !buf)
        return DbeSetLastError(DBE_ERR_INVALID_VALUE, "No buffer was given.");
    Input in{Input::Binary, len ? std::string(reinterpret_cast<const char *>(buf), len) : std::string()};
    in.offset = offset;
    in.total = totalLength;
    return setValue(hTable, field, in);
}

// ---- records: navigation --------------------------------------------------------------------------------

template <typename F> uint32_t navigate(DBEHANDLE h, F &&f)
{
    return guarded([&]() -> uint32_t {
        auto [t, ix] = navigator(h);
        return f(*t, ix);
    });
}

uint32_t DbeGotoTop(DBEHANDLE handle)
{
    return navigate(handle, [](Table &t, Index *ix) {
        gotoTop(t, ix);
        return 0u;
    });
}

uint32_t DbeGotoBottom(DBEHANDLE handle)
{
    return navigate(handle, [](Table &t, Index *ix) {
        gotoBottom(t, ix);
        return 0u;
    });
}

uint32_t DbeGotoBOF(DBEHANDLE handle)
{
    return navigate(handle, [](Table &t, Index *) {
        gotoBOF(t);
        return 0u;
    });
}

uint32_t DbeSkip(DBEHANDLE handle, int32_t count)
{
    return navigate(handle, [&](Table &t, Index *ix) {
        skip(t, ix, count);
        return 0u;
    });
}

uint32_t DbeAtBOF(DBEHANDLE handle, uint16_t *bof)
{
    return navigate(handle, [&](Table &t, Index *) -> uint32_t {
        need(bof);
        *bof = t.bof ? 1 : 0;
        return 0;
    });
}

uint32_t DbeAtEOF(DBEHANDLE handle, uint16_t *eof)
{
    return navigate(handle, [&](Table &t, Index *) -> uint32_t {
        need(eof);
        *eof = t.eof ? 1 : 0;
        return 0;
    });
}

uint32_t DbeGotoRecord(DBEHANDLE hTable, uint32_t recno)
{
    return navigate(hTable, [&](Table &t, Index *) -> uint32_t {
        if (!gotoRecord(t, recno))
            raise(DBE_ERR_INVALID_RECORD_NUMBER, "Record " + std::to_string(recno) + " does not exist.");
        return 0;
    });
}

uint32_t DbeGetRecordNum(DBEHANDLE handle, uint16_t, uint32_t *recno)
{
    return navigate(handle, [&](Table &t, Index *) -> uint32_t {
        need(recno);
        *recno = t.hasRow || t.pending ? static_cast<uint32_t>(t.recno) : 0;
        return 0;
    });
}

uint32_t DbeGetRecordCount(DBEHANDLE handle, uint16_t filterOption, uint32_t *count)
{
    return guarded([&]() -> uint32_t {
        need(count);
        if (handleType(handle) == DBE_STATEMENT) {
            Statement &s = statement(handle);
            if (s.rowCount < 0)
                raise(DBE_ERR_NOT_DML, "The statement changed or selected no records.");
            *count = static_cast<uint32_t>(s.rowCount);
            return 0;
        }
        auto [t, ix] = navigator(handle);
        *count = static_cast<uint32_t>(countRows(*t, ix, filterOption));
        return 0;
    });
}

uint32_t DbeIsRecordVisible(DBEHANDLE handle, uint16_t *visible)
{
    return navigate(handle, [&](Table &t, Index *ix) -> uint32_t {
        need(visible);
        *visible = 0;
        *visible = isVisible(t, ix) ? 1 : 0;
        return 0;
    });
}

uint32_t DbeIsRecordDeleted(DBEHANDLE hTable, uint16_t *deleted)
{
    return navigate(hTable, [&](Table &t, Index *) -> uint32_t {
        need(deleted);
        *deleted = t.hasRow && t.deleted ? 1 : 0;
        return 0;
    });
}

uint32_t DbeGetDeleted(uint16_t *showDeleted)
{
    if (showDeleted)
        *showDeleted = 0;
    return 0;
}

uint32_t DbeRefreshRecord(DBEHANDLE hTable)
{
    return navigate(hTable, [&](Table &t, Index *) -> uint32_t {
        if (!t.hasRow)
            raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
        refresh(t);
        return 0;
    });
}

uint32_t DbeGetRecordCRC(DBEHANDLE hTable, uint32_t *crc, uint32_t)
{
    return navigate(hTable, [&](Table &t, Index *) -> uint32_t {
        need(crc);
        *crc = recordCRC(t);
        return 0;
    });
}

// ---- records: editing -------------------------------------------------------------------------------------

uint32_t DbeAppendRecord(DBEHANDLE hTable)
{
    return navigate(hTable, [](Table &t, Index *) {
        appendRecord(t);
        return 0u;
    });
}

uint32_t DbeWriteRecord(DBEHANDLE hTable)
{
    return navigate(hTable, [](Table &t, Index *) {
        writeRecord(t);
        return 0u;
    });
}

uint32_t DbeDeleteRecord(DBEHANDLE hTable)
{
    return navigate(hTable, [](Table &t, Index *) {
        deleteRecord(t);
        return 0u;
    });
}

uint32_t DbeCancelUpdate(DBEHANDLE hTable)
{
    return navigate(hTable, [](Table &t, Index *) {
        cancelUpdate(t);
        return 0u;
    });
}

uint32_t DbeLockRecord(DBEHANDLE hTable, uint32_t recno)
{
    return navigate(hTable, [&](Table &t, Index *) {
        lockRecord(t, recno);
        return 0u;
    });
}

uint32_t DbeUnlockRecord(DBEHANDLE hTable, uint32_t recno)
{
    return navigate(hTable, [&](Table &t, Index *) {
        unlockRecord(t, recno);
        return 0u;
    });
}

uint32_t DbeIsRecordLocked(DBEHANDLE hTable, uint32_t recno, uint16_t *locked)
{
    return navigate(hTable, [&](Table &t, Index *) -> uint32_t {
        need(locked);
        *locked = isLocked(t, recno) ? 1 : 0;
        return 0;
    });
}

uint32_t DbeGetLastAutoinc(DBEHANDLE handle, uint32_t *value)
{
    return guarded([&]() -> uint32_t {
        need(value);
        *value = handleType(handle) == DBE_STATEMENT ? 0 : static_cast<uint32_t>(navigator(handle).first->lastAutoinc);
        return 0;
    });
}

// ---- bookmarks ------------------------------------------------------------------------------------------------

uint32_t DbeGetBookmark(DBEHANDLE handle, uint32_t *bookmark)
{
    return navigate(handle, [&](Table &t, Index *) -> uint32_t {
        need(bookmark);
        if (!t.hasRow && !t.pending)
            raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
        *bookmark = static_cast<uint32_t>(t.recno);
        return 0;
    });
}

uint32_t DbeGotoBookmark(DBEHANDLE handle, uint32_t bookmark) { return DbeGotoRecord(handle, bookmark); }

uint32_t DbeGetBookmarkLength(DBEHANDLE handle, uint32_t *length)
{
    return navigate(handle, [&](Table &, Index *) -> uint32_t {
        need(length);
        *length = sizeof(uint32_t);
        return 0;
    });
}

uint32_t DbeGetBookmark60(DBEHANDLE handle, uint8_t *buf, uint32_t *len)
{
    uint32_t bm = 0;
    if (!len || !buf || *len < sizeof bm) {
        if (len)
            *len = sizeof bm;
        return DbeSetLastError(DBE_ERR_INSUFFICIENT_BUFFER, "A bookmark needs 4 bytes.");
    }
    uint32_t rc = DbeGetBookmark(handle, &bm);
    if (rc == 0) {
        std::memcpy(buf, &bm, sizeof bm);
        *len = sizeof bm;
    }
    return rc;
}

uint32_t DbeGotoBookmark60(DBEHANDLE handle, const uint8_t *buf)
{
    if (!buf)
        return DbeSetLastError(DBE_ERR_INVALID_VALUE, "No bookmark was given.");
    uint32_t bm;
    std::memcpy(&bm, buf, sizeof bm);
    return DbeGotoBookmark(handle, bm);
}

uint32_t DbeCompareBookmarks(DBEHANDLE handle, uint32_t bookmark1, uint32_t bookmark2, int32_t *result)
{
    return navigate(handle, [&](Table &t, Index *ix) -> uint32_t {
        need(result);
        *result = compareRows(t, ix, bookmark1, bookmark2);
        return 0;
    });
}

// ---- indexes ---------------------------------------------------------------------------------------------------

uint32_t DbeOpenIndex(DBEHANDLE hTable, const char *file, DBEHANDLE *handles, uint16_t *count)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        std::string f = str(file);
        std::replace(f.begin(), f.end(), '\\', '/');
        f = f.substr(f.rfind('/') == std::string::npos ? 0 : f.rfind('/') + 1);
        f = f.substr(0, f.rfind('.'));
        if (upperText(f) != upperText(t.meta.name))
            raise(DBE_ERR_FILE_NOT_FOUND, "The index file " + str(file) + " does not exist.");
        uint16_t room = count ? *count : 0;
        uint16_t n = 0;
        for (auto &ix : t.indexes)
            if (handles && n < room)
                handles[n++] = ix->handle;
        if (count)
            *count = n;
        return 0;
    });
}

uint32_t DbeCloseIndex(DBEHANDLE hIndex)
{
    return guarded([&]() -> uint32_t {
        indexOf(hIndex);
        return 0;
    });
}

uint32_t DbeCreateIndex(DBEHANDLE hTable, const char *tag, const char *fields, const char *condition, uint32_t options,
                        DBEHANDLE *hIndex)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        if (t.isCursor)
            raise(DBE_ERR_TABLE_READONLY, "A query result takes no new index.");
        std::vector<std::string> list;
        std::string fs = str(fields);
        for (size_t k = 0; k <= fs.size();) {
            size_t e = fs.find(';', k);
            std::string f = fs.substr(k, e == std::string::npos ? std::string::npos : e - k);
            if (!f.empty())
                list.push_back(f);
            if (e == std::string::npos)
                break;
            k = e + 1;
        }
        t.conn->resetScans();
        std::string lookup = t.schema == "main" && t.file.empty() ? t.meta.name : "data";
        // Described under the name its file keeps it by (a free table's is "data").
        TableMeta stored = t.meta;
        stored.name = lookup;
        try {
            createIndexIn(t.db, t.schema, stored, str(tag), list, options, str(condition));
        } catch (const std::runtime_error &e) {
            raise(DBE_ERR_INVALID_EXPRESSION, std::string("Invalid index condition: ") + e.what());
        }
        std::string name = t.meta.name;
        t.meta = *loadMeta(t.db, t.schema, lookup);
        t.meta.name = name;
        loadIndexes(t);
        if (hIndex) {
            auto made = std::find_if(t.indexes.begin(), t.indexes.end(),
                                     [&](const auto &ix) { return upperText(ix->def.name) == upperText(str(tag)); });
            if (made == t.indexes.end())
                raise(DBE_ERR_INVALID_INDEX_ORDER_NAME, "Index " + str(tag) + " not found on table " + name);
            *hIndex = (*made)->handle;
        }
        return 0;
    });
}

uint32_t DbeGetNumIndexes(DBEHANDLE hTable, uint16_t *count)
{
    return guarded([&]() -> uint32_t {
        need(count);
        *count = static_cast<uint16_t>(table(hTable).indexes.size());
        return 0;
    });
}

uint32_t DbeGetAllIndexes(DBEHANDLE hTable, DBEHANDLE *handles, uint16_t *count)
{
    return guarded([&]() -> uint32_t {
        need(count);
        Table &t = table(hTable);
        if (!handles || *count < t.indexes.size()) {
            *count = static_cast<uint16_t>(t.indexes.size());
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The handle array is too small.");
        }
        for (size_t k = 0; k < t.indexes.size(); ++k)
            handles[k] = t.indexes[k]->handle;
        *count = static_cast<uint16_t>(t.indexes.size());
        return 0;
    });
}

uint32_t DbeGetIndexHandle(DBEHANDLE hTable, const char *name, DBEHANDLE *hIndex)
{
    return guarded([&]() -> uint32_t {
        need(hIndex);
        Table &t = table(hTable);
        std::string want = upperText(str(name));
        if (want == "DBE_DEFAULT") {
            if (t.meta.defaultIndex.empty())
                raise(DBE_ERR_INVALID_INDEX_ORDER_NAME, "The table " + t.meta.name + " has no default index.");
            want = upperText(t.meta.defaultIndex);
        }
        for (auto &ix : t.indexes)
            if (upperText(ix->def.name) == want) {
                *hIndex = ix->handle;
                return 0;
            }
        raise(DBE_ERR_INVALID_INDEX_ORDER_NAME, "The index " + str(name) + " does not exist on table " + t.meta.name + ".");
    });
}

uint32_t DbeGetIndexHandleByOrder(DBEHANDLE hTable, uint16_t order, DBEHANDLE *hIndex)
{
    return guarded([&]() -> uint32_t {
        need(hIndex);
        Table &t = table(hTable);
        if (order < 1 || order > t.indexes.size())
            raise(DBE_ERR_INVALID_INDEX_ORDER_NAME, "Index number " + std::to_string(order) + " does not exist.");
        *hIndex = t.indexes[order - 1u]->handle;
        return 0;
    });
}

template <typename F> uint32_t withIndex(DBEHANDLE h, F &&f)
{
    return guarded([&]() -> uint32_t { return f(indexOf(h)); });
}

uint32_t DbeGetIndexName(DBEHANDLE hIndex, char *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) { return putText(ix.def.name, buf, len); });
}

uint32_t DbeGetIndexExpr(DBEHANDLE hIndex, char *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) {
        std::string e;
        for (int c : ix.def.cols)
            e += (e.empty() ? "" : ";") + ix.table->meta.cols[static_cast<size_t>(c)].name;
        return putText(e, buf, len);
    });
}

uint32_t DbeGetIndexCondition(DBEHANDLE hIndex, char *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) { return putText(ix.def.condition, buf, len); });
}

uint32_t DbeGetIndexFilename(DBEHANDLE hIndex, uint16_t, char *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) {
        Table &t = *ix.table;
        return putText(t.file.empty() ? t.conn->path : t.file, buf, len);
    });
}

uint32_t DbeGetIndexFlags(DBEHANDLE hIndex, uint32_t *options)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        need(options);
        *options = ix.def.flags;
        return 0;
    });
}

uint32_t DbeGetIndexPageSize(DBEHANDLE hIndex, uint32_t *pageSize)
{
    return withIndex(hIndex, [&](Index &) -> uint32_t {
        need(pageSize);
        *pageSize = 4096;
        return 0;
    });
}

static uint32_t indexFlag(DBEHANDLE h, uint16_t *value, uint32_t flag)
{
    return withIndex(h, [&](Index &ix) -> uint32_t {
        need(value);
        *value = (ix.def.flags & flag) ? 1 : 0;
        return 0;
    });
}

uint32_t DbeIsIndexUnique(DBEHANDLE hIndex, uint16_t *value) { return indexFlag(hIndex, value, DBE_UNIQUE); }
uint32_t DbeIsIndexDescending(DBEHANDLE hIndex, uint16_t *value) { return indexFlag(hIndex, value, DBE_DESCENDING); }
uint32_t DbeIsIndexPrimaryKey(DBEHANDLE hIndex, uint16_t *value) { return indexFlag(hIndex, value, DBE_PRIMARY_KEY); }
uint32_t DbeIsIndexCustom(DBEHANDLE hIndex, uint16_t *value) { return indexFlag(hIndex, value, DBE_CUSTOM); }

uint32_t DbeGetNumSegments(DBEHANDLE hIndex, uint16_t *count)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        need(count);
        *count = static_cast<uint16_t>(ix.def.cols.size());
        return 0;
    });
}

uint32_t DbeGetSegmentFieldname(DBEHANDLE hIndex, uint16_t segment, char *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) {
        if (segment < 1 || segment > ix.def.cols.size())
            raise(DBE_ERR_INVALID_VALUE, "Segment " + std::to_string(segment) + " does not exist.");
        return putText(ix.table->meta.cols[static_cast<size_t>(ix.def.cols[segment - 1u])].name, buf, len);
    });
}

uint32_t DbeGetKeyLength(DBEHANDLE hIndex, uint16_t *length)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        need(length);
        *length = keyWidth(ix);
        return 0;
    });
}

uint32_t DbeGetKeyNum(DBEHANDLE hIndex, uint16_t filterOption, uint32_t *keyNum)
{
    return navigate(hIndex, [&](Table &t, Index *ix) -> uint32_t {
        need(keyNum);
        *keyNum = static_cast<uint32_t>(keyNumber(t, ix, filterOption));
        return 0;
    });
}

uint32_t DbeGetRelKeyPos(DBEHANDLE hIndex, double *pos)
{
    return navigate(hIndex, [&](Table &t, Index *ix) -> uint32_t {
        need(pos);
        *pos = 0;
        if (!t.hasRow) {
            if (t.eof && !t.bof) {
                *pos = 1.0;
                return 0;
            }
            raise(DBE_ERR_NOT_FOUND, "There is no current key.");
        }
        int64_t n = countRows(t, ix, DBE_RESPECTFILTERS);
        int64_t k = keyNumber(t, ix, DBE_RESPECTFILTERS);
        // k / n, nudged up where rounding would put n times it below k.
        double p = n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 0.0;
        while (p < 1.0 && p * static_cast<double>(n) < static_cast<double>(k))
            p = std::nextafter(p, 2.0);
        *pos = p;
        return 0;
    });
}

uint32_t DbeSetRelKeyPos(DBEHANDLE hIndex, double pos)
{
    return navigate(hIndex, [&](Table &t, Index *ix) {
        setRelKeyPos(t, ix, pos);
        return 0u;
    });
}

// ---- keys, seek, scopes ----------------------------------------------------------------------------------------

uint32_t DbeInitRawKey(DBEHANDLE hIndex)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        ix.building = std::vector<std::optional<Value>>(ix.def.cols.size());
        return 0;
    });
}

uint32_t DbeBuildRawKey(DBEHANDLE hIndex, uint8_t *key, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        need(len);
        if (!ix.building)
            raise(DBE_ERR_INVALID_VALUE, "No key is being built: call DbeInitRawKey first.");
        Key k;
        for (const auto &v : *ix.building) {
            if (!v)
                break;
            k.vals.push_back(*v);
        }
        std::string bytes = encodeKey(k);
        if (bytes.size() > DBE_MAX_KEY_SIZE)
            raise(DBE_ERR_DATA_TOO_LONG, "The key is longer than " + std::to_string(DBE_MAX_KEY_SIZE) + " bytes.");
        if (!key || *len < bytes.size()) {
            *len = static_cast<uint16_t>(bytes.size());
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The key buffer is too small.");
        }
        std::memcpy(key, bytes.data(), bytes.size());
        *len = static_cast<uint16_t>(bytes.size());
        ix.building.reset();
        return 0;
    });
}

uint32_t DbeStepIndexKey(DBEHANDLE hIndex, uint8_t *key, uint16_t *len, int16_t direction)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        need(key);
        need(len);
        Key k = keyFromInput(ix, key, *len, DBE_RAWKEY);
        k.after = direction > 0;
        std::string bytes = encodeKey(k);
        if (bytes.size() > *len)
            raise(DBE_ERR_INSUFFICIENT_BUFFER, "The key buffer is too small.");
        std::memcpy(key, bytes.data(), bytes.size());
        *len = static_cast<uint16_t>(bytes.size());
        return 0;
    });
}

uint32_t DbeSeek(DBEHANDLE hIndex, const uint8_t *key, uint16_t len, uint16_t dataType, uint16_t seekType, uint16_t *found)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        if (found)
            *found = 0;
        Key k = keyFromInput(ix, key, len, dataType);
        bool hit = seek(ix, k, seekType);
        if (found)
            *found = hit ? 1 : 0;
        return 0;
    });
}

uint32_t DbeSetScope(DBEHANDLE hIndex, uint16_t option, const uint8_t *key, uint16_t len, uint16_t dataType)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        if (option != DBE_TOP && option != DBE_BOTTOM)
            raise(DBE_ERR_INVALID_OPTION, "A scope is DBE_TOP or DBE_BOTTOM.");
        Key k = keyFromInput(ix, key, len, dataType);
        (option == DBE_TOP ? ix.top : ix.bottom) = k;
        ix.table->resetScan();
        return 0;
    });
}

uint32_t DbeGetScope(DBEHANDLE hIndex, uint16_t option, uint8_t *buf, uint16_t *len)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        auto &scope = option == DBE_TOP ? ix.top : ix.bottom;
        if (!scope)
            raise(DBE_ERR_NO_SCOPE, "The scope is not set.");
        return putText(scope->given, reinterpret_cast<char *>(buf), len);
    });
}

uint32_t DbeClearScope(DBEHANDLE hIndex, uint16_t option)
{
    return withIndex(hIndex, [&](Index &ix) -> uint32_t {
        auto &scope = option == DBE_TOP ? ix.top : ix.bottom;
        if (!scope)
            raise(DBE_ERR_NO_SCOPE, "The scope is not set.");
        scope.reset();
        ix.table->resetScan();
        return 0;
    });
}

uint32_t DbeClearAllScopes(DBEHANDLE hTable)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        for (auto &ix : t.indexes) {
            ix->top.reset();
            ix->bottom.reset();
        }
        t.resetScan();
        return 0;
    });
}

// ---- filters -----------------------------------------------------------------------------------------------------

uint32_t DbeSetAOF(DBEHANDLE hTable, const char *expression, uint16_t)
{
    return guarded([&]() -> uint32_t {
        setFilter(table(hTable), true, str(expression));
        return 0;
    });
}

uint32_t DbeGetAOF(DBEHANDLE hTable, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        if (!t.aof)
            raise(DBE_ERR_NO_FILTER, "There is no optimized filter.");
        return putText(t.aofText, buf, len);
    });
}

uint32_t DbeClearAOF(DBEHANDLE hTable)
{
    return guarded([&]() -> uint32_t {
        clearFilter(table(hTable), true);
        return 0;
    });
}

uint32_t DbeSetFilter(DBEHANDLE hTable, const char *expression)
{
    return guarded([&]() -> uint32_t {
        setFilter(table(hTable), false, str(expression));
        return 0;
    });
}

uint32_t DbeGetFilter(DBEHANDLE hTable, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        Table &t = table(hTable);
        if (!t.filter)
            raise(DBE_ERR_NO_FILTER, "There is no filter.");
        return putText(t.filterText, buf, len);
    });
}

uint32_t DbeClearFilter(DBEHANDLE hTable)
{
    return guarded([&]() -> uint32_t {
        clearFilter(table(hTable), false);
        return 0;
    });
}

uint32_t DbeEvalLogicalExpr(DBEHANDLE hTable, const char *expression, uint16_t *result)
{
    return guarded([&]() -> uint32_t {
        need(result);
        *result = evalExpr(table(hTable), str(expression)) ? 1 : 0;
        return 0;
    });
}

uint32_t DbeSetExact22(DBEHANDLE hTable, uint16_t exact)
{
    return guarded([&]() -> uint32_t {
        table(hTable).exact = exact != 0;
        return 0;
    });
}

uint32_t DbeGetExact22(DBEHANDLE hTable, uint16_t *exact)
{
    return guarded([&]() -> uint32_t {
        need(exact);
        *exact = table(hTable).exact ? 1 : 0;
        return 0;
    });
}

uint32_t DbeExpressionLongToShort(DBEHANDLE hTable, const char *expression, char *buf, uint16_t *len)
{
    return guarded([&]() -> uint32_t {
        table(hTable);
        return putText(str(expression), buf, len);
    });
}

uint32_t DbeExpressionShortToLong(DBEHANDLE hTable, const char *expression, char *buf, uint16_t *len)
{
    return DbeExpressionLongToShort(hTable, expression, buf, len);
}

// ---- transactions --------------------------------------------------------------------------------------------------

uint32_t DbeBeginTransaction(DBEHANDLE hConnect)
{
    return guarded([&]() -> uint32_t {
        Connection &c = connection(hConnect);
        if (c.inTransaction)
            raise(DBE_ERR_TRANS_OUT_OF_SEQUENCE, "A transaction is already active on this connection.");
        c.resetScans();
        c.detachIdle(); // only the files in use wait for the transaction
        OwnTransaction tx(c.db);
        c.takeWriteLocks();
        tx.keep();
        c.inTransaction = true;
        c.transactionLost = false;
        return 0;
    });
}

static void endTransaction(Connection &c, bool commit)
{
    if (!c.inTransaction)
        raise(DBE_ERR_TRANS_OUT_OF_SEQUENCE, c.transactionLost ? "The transaction was rolled back after a failure: nothing of it was committed."
                                                               : "No transaction is active on this connection.");
    c.resetScans();
    if (sqlite3_exec(c.db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const Error failure = sqlError(c.db);
        // Still open (another workstation reads the file): it may be committed
        // again or rolled back. Otherwise SQLite has rolled it back itself.
        settleTransaction(c);
        throw failure;
    }
    transactionEnded(c);
}

uint32_t DbeCommitTransaction(DBEHANDLE hConnect)
{
    return guarded([&]() -> uint32_t {
        endTransaction(connection(hConnect), true);
        return 0;
    });
}

uint32_t DbeRollbackTransaction(DBEHANDLE hConnect)
{
    return guarded([&]() -> uint32_t {
        Connection &c = connection(hConnect);
        for (Table *t : c.tables)
            if (t->pending) {
                t->pending = t->appended = false;
            }
        // A transaction SQLite already rolled back has nothing left to undo.
        if (c.inTransaction || !c.transactionLost)
            endTransaction(c, false);
        c.transactionLost = false;
        schemaChanged(); // tables or indexes made in the transaction are gone again
        for (Table *t : c.tables)
            refresh(*t);
        return 0;
    });
}

uint32_t DbeCreateSavepoint(DBEHANDLE hConnect, const char *name, uint32_t)
{
    return guarded([&]() -> uint32_t {
        Connection &c = connection(hConnect);
        if (!c.inTransaction)
            raise(DBE_ERR_TRANS_OUT_OF_SEQUENCE, "A savepoint needs an active transaction.");
        if (str(name).empty())
            raise(DBE_ERR_INVALID_VALUE, "A savepoint needs a name.");
        exec(c.db, "SAVEPOINT " + sql::quoteName(str(name)));
        return 0;
    });
}

uint32_t DbeRollbackTransaction80(DBEHANDLE hConnect, const char *name, uint32_t)
{
    if (str(name).empty())
        return DbeRollbackTransaction(hConnect);
    return guarded([&]() -> uint32_t {
        Connection &c = connection(hConnect);
        if (!c.inTransaction)
            raise(DBE_ERR_TRANS_OUT_OF_SEQUENCE, "No transaction is active on this connection.");
        for (Table *t : c.tables)
            t->pending = t->appended = false;
        c.resetScans();
        exec(c.db, "ROLLBACK TO " + sql::quoteName(str(name)));
        schemaChanged();
        dataChanged();
        for (Table *t : c.tables)
            refresh(*t);
        return 0;
    });
}

uint32_t DbeInTransaction(DBEHANDLE hConnect, uint16_t *inTransaction)
{
    return guarded([&]() -> uint32_t {
        need(inTransaction);
        *inTransaction = connection(hConnect).inTransaction ? 1 : 0;
        return 0;
    });
}
