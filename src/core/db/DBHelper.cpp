#include "core/db/DBHelper.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kCreateHistory = "CREATE TABLE MyPlayHistory(channel_id text,channel_name text,channel_picurl "
                                       "text,channel_tagimg text,caretTime datetime DEFAULT NULL)";
constexpr const char* kCreateReserve = "CREATE TABLE MyReserve(channelId text,tvName text,PgID text,programName "
                                       "text,programDesc text,proStarttime text,imgUrl text,addType text,preType "
                                       "text,dateStr text)";
// The programme-state lookup runs for every listed programme; without an index each one scans the table.
constexpr const char* kReserveIndex =
    "CREATE INDEX IF NOT EXISTS MyReserve_channel_start ON MyReserve(channelId, proStarttime)";

// Reservation columns and the programme-model keys they are read back under.
const std::pair<const char*, const char*> kReserveKeys[] = {
    {"channelId", "channel_id"},     {"imgUrl", "pg_picurl"},
    {"proStarttime", "pg_playtime"}, {"programName", "pg_name"},
    {"programDesc", "pg_subtitle"},  {"addType", "pg_addtype"},
    {"tvName", "channel_name"},      {"PgID", "pg_id"},
};

} // namespace

DBHelper& DBHelper::sharedDBManage() {
    static DBHelper shared; // made once; C++ guards the first call with a lock
    return shared;
}

DBHelper::DBHelper(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

DBHelper::~DBHelper() {
    close();
}

void DBHelper::close() {
    std::lock_guard lock(mutex_);
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
    openTried_ = false;
}

bool DBHelper::openLocked() {
    if (db_)
        return true;
    if (openTried_)
        return false;
    openTried_ = true;
    std::filesystem::path path = file_ ? *file_ : store::AppFolders::documentsDir() / kFileName;
    store::AppFolders::ensure(path.parent_path());
    // The user's own history and reservations: SQLite makes a new file with the umask's bits (and its log with
    // the file's), so the file is made, or narrowed, owner-only first.
    if (int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    sqlite3* db = nullptr;
    // Our own lock serializes every operation, so SQLite's per-call mutex would only add cost.
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        OMBRA_LOG("cannot open the database: {}", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, 2000);
    // The process's one connection owns the file for its whole life: holding the lock saves a file lock and
    // unlock on every statement (the state of each listed programme is one lookup). Many small writes come
    // from the screens; the write-ahead log keeps each one from syncing the whole file.
    sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                 nullptr, nullptr);
    std::vector<Row> rows;
    if (!runLocked("SELECT name FROM sqlite_master WHERE type = 'table'", {}, &rows)) {
        // Not a database (or unreadable): leave it closed so every operation fails quietly.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    bool hasHistory = false, hasReserve = false;
    for (auto& row : rows) {
        hasHistory = hasHistory || row["name"] == "MyPlayHistory";
        hasReserve = hasReserve || row["name"] == "MyReserve";
    }
    if (!hasHistory)
        runLocked(kCreateHistory, {});
    if (!hasReserve)
        runLocked(kCreateReserve, {});
    runLocked(kReserveIndex, {});
    return true;
}

sqlite3_stmt* DBHelper::statementLocked(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        OMBRA_LOG("statement failed to prepare: {}", sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

sqlite3_stmt* DBHelper::bindLocked(const char* sql, std::initializer_list<Value> values) {
    if (!db_)
        return nullptr;
    sqlite3_stmt* stmt = statementLocked(sql);
    if (!stmt)
        return nullptr;
    int index = 1;
    for (const Value& v : values) {
        if (auto s = std::get_if<std::string_view>(&v))
            sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_STATIC);
        else if (auto i = std::get_if<int64_t>(&v))
            sqlite3_bind_int64(stmt, index, *i);
        else
            sqlite3_bind_double(stmt, index, std::get<double>(v));
        ++index;
    }
    return stmt;
}

bool DBHelper::runLocked(const char* sql, std::initializer_list<Value> values, std::vector<Row>* out) {
    sqlite3_stmt* stmt = bindLocked(sql, values);
    if (!stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!out)
            continue;
        Row row;
        int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
                continue; // a NULL column leaves its key out
            const unsigned char* text = sqlite3_column_text(stmt, c);
            int size = sqlite3_column_bytes(stmt, c);
            row[sqlite3_column_name(stmt, c)] = std::string(reinterpret_cast<const char*>(text), size_t(size));
        }
        out->push_back(std::move(row));
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok)
        OMBRA_LOG("statement failed: {}", sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

void DBHelper::recordInsert(const std::string& channelId, const std::string& channelName,
                            const std::string& channelPicurl, const std::string& channelTagimg) {
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return;
    std::vector<Row> rows;
    runLocked("SELECT * FROM MyPlayHistory WHERE channel_id = ?", {channelId}, &rows);
    if (!rows.empty())
        recordDeleteLocked(channelId);
    rows.clear();
    runLocked("SELECT COUNT(*) as COUNT FROM MyPlayHistory", {}, &rows);
    int64_t n = rows.empty() ? 0 : std::atoll(rows[0]["COUNT"].c_str());
    if (n > 28) {
        // Oldest first; rowid breaks ties between rows written at the same instant.
        runLocked("DELETE FROM MyPlayHistory WHERE rowid IN (SELECT rowid FROM MyPlayHistory ORDER BY caretTime, "
                  "rowid LIMIT ?)",
                  {int64_t(n - 29)});
    }
    runLocked("INSERT INTO MyPlayHistory (channel_id,channel_name,channel_picurl,channel_tagimg,caretTime) VALUES "
              "(?,?,?,?,?)",
              {channelId, channelName, channelPicurl, channelTagimg, rt::now()});
}

bool DBHelper::recordInsertwithId(const std::string& channelId) {
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return false;
    std::vector<Row> rows;
    runLocked("SELECT * FROM MyPlayHistory WHERE channel_id = ?", {channelId}, &rows);
    return !rows.empty();
}

int64_t DBHelper::recordCount() {
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return 0;
    std::vector<Row> rows;
    if (!runLocked("SELECT COUNT(*) as COUNT FROM MyPlayHistory", {}, &rows) || rows.empty())
        return 0;
    return std::atoll(rows[0]["COUNT"].c_str());
}

void DBHelper::recordDeleteLocked(const std::string& channelId) {
    runLocked("delete from MyPlayHistory where channel_id = ?", {channelId});
}

void DBHelper::recordDeleteWithId(const std::string& channelId) {
    std::lock_guard lock(mutex_);
    if (openLocked())
        recordDeleteLocked(channelId);
}

std::vector<rt::Json> DBHelper::checkRecordDateBase() {
    std::lock_guard lock(mutex_);
    std::vector<rt::Json> result;
    if (!openLocked())
        return result;
    std::vector<Row> rows;
    if (!runLocked("SELECT * FROM MyPlayHistory ORDER BY caretTime DESC, rowid DESC", {}, &rows))
        return result;
    for (auto& row : rows) {
        rt::Json dict = rt::Json::object();
        for (const char* key : {"channel_id", "channel_name", "channel_picurl", "channel_tagimg"}) {
            auto it = row.find(key);
            if (it != row.end())
                dict[key] = it->second;
        }
        result.push_back(std::move(dict));
    }
    return result;
}

bool DBHelper::clearRecordDateBase() {
    std::lock_guard lock(mutex_);
    return openLocked() && runLocked("delete from MyPlayHistory", {});
}

bool DBHelper::bookInsert(const std::string& channelId, const std::string& imgUrl, const std::string& tvName,
                          const std::string& pgID, const std::string& startTime, const std::string& programeName,
                          const std::string& programDesc, const std::string& type, const std::string& preType,
                          const std::string& dateStr) {
    std::lock_guard lock(mutex_);
    return openLocked() &&
           runLocked("INSERT INTO MyReserve "
                     "(channelId,imgUrl,tvName,PgID,proStarttime,programName,programDesc,addType,preType,dateStr) "
                     "VALUES(?,?,?,?,?,?,?,?,?,?)",
                     {channelId, imgUrl, tvName, pgID, startTime, programeName, programDesc, type, preType, dateStr});
}

bool DBHelper::bookExist(const std::string& channelId, const std::string& proStarttime) {
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return false;
    // Called for every programme of a list: read the first row's first column in place.
    sqlite3_stmt* stmt =
        bindLocked("SELECT * FROM MyReserve WHERE channelId = ? and proStarttime = ?", {channelId, proStarttime});
    if (!stmt)
        return false;
    bool found = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return found;
}

bool DBHelper::bookDeleteWithId(const std::string& channelId, const std::string& proStarttime) {
    std::lock_guard lock(mutex_);
    return openLocked() &&
           runLocked("delete from MyReserve where channelId = ? and proStarttime = ?", {channelId, proStarttime});
}

void DBHelper::expireLocked() {
    // Seconds against seconds: local clock texts would misorder around time-zone and daylight changes. Whole
    // seconds of now, so a programme starting within the current second is not yet gone.
    runLocked("delete from MyReserve where CAST(proStarttime AS REAL) < ?", {std::floor(rt::now())});
}

void DBHelper::delegateExpiredBook() {
    std::lock_guard lock(mutex_);
    if (openLocked())
        expireLocked();
}

std::vector<std::string> DBHelper::chaeckBookDateGroupData() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> days;
    if (!openLocked())
        return days;
    expireLocked();
    std::vector<Row> rows;
    runLocked("SELECT dateStr,count(channelId) FROM MyReserve GROUP BY dateStr ORDER BY dateStr DESC", {}, &rows);
    for (auto& row : rows) {
        auto it = row.find("dateStr");
        if (it != row.end())
            days.push_back(it->second);
    }
    return days;
}

std::vector<rt::Json> DBHelper::reservationsLocked(const char* sql, std::initializer_list<Value> values,
                                                   bool withPreType) {
    std::vector<rt::Json> result;
    if (!openLocked())
        return result;
    std::vector<Row> rows;
    if (!runLocked(sql, values, &rows))
        return result;
    for (auto& row : rows) {
        rt::Json dict = rt::Json::object();
        for (auto [column, key] : kReserveKeys) {
            auto it = row.find(column);
            if (it != row.end())
                dict[key] = it->second;
        }
        if (withPreType) {
            auto it = row.find("preType");
            if (it != row.end())
                dict["pre_type"] = it->second;
        }
        result.push_back(std::move(dict));
    }
    return result;
}

std::vector<rt::Json> DBHelper::checkDateBooks(const std::string& dateStr) {
    std::lock_guard lock(mutex_);
    return reservationsLocked("SELECT * FROM MyReserve WHERE dateStr = ? ORDER BY proStarttime", {dateStr}, true);
}

std::vector<rt::Json> DBHelper::chaeckBookData() {
    std::lock_guard lock(mutex_);
    return reservationsLocked("SELECT * FROM MyReserve ORDER BY proStarttime", {}, false);
}

std::string DBHelper::textOfChannelId(int64_t channelId) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", long(channelId));
    return buf;
}

std::string DBHelper::textOfStartTime(double startTime) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lf", startTime);
    return buf;
}
