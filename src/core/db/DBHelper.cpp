#include "core/db/DBHelper.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/store/AppFolders.h"
#include "platform/store/UnreadableFile.h"

#include <algorithm>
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
// One row per programme, found as the cancel and the lookups find it: channel id and start text. The unique
// index also serves the programme-state lookup, which runs for every listed programme. An earlier index on the
// same columns allowed duplicates; rows it let in are merged before the unique one is made.
constexpr const char* kReserveIndex = "MyReserve_one_per_programme";
constexpr const char* kCreateReserveIndex =
    "CREATE UNIQUE INDEX MyReserve_one_per_programme ON MyReserve(channelId, proStarttime)";
constexpr const char* kMergeReserve =
    "DELETE FROM MyReserve WHERE channelId IS NOT NULL AND proStarttime IS NOT NULL AND rowid NOT IN "
    "(SELECT max(rowid) FROM MyReserve GROUP BY channelId, proStarttime)";
constexpr const char* kDropEarlierIndex = "DROP INDEX IF EXISTS MyReserve_channel_start";

constexpr int kBusyWaitMs = 2000;

// The file, not this call, is at fault: it is not a database, or it is damaged.
bool unreadable(int rc) {
    return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
}

// The file cannot be used now (another program holds it) or at all (see unreadable).
bool fatal(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || unreadable(rc);
}

// Runs a statement of the opening checks to its end; the first column of each row goes to out when given.
int check(sqlite3* db, const char* sql, std::vector<std::string>* out = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && out) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            out->push_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The columns each table is used with.
const std::pair<const char*, std::vector<const char*>> kTableColumns[] = {
    {"MyPlayHistory", {"channel_id", "channel_name", "channel_picurl", "channel_tagimg", "caretTime"}},
    {"MyReserve",
     {"channelId", "tvName", "PgID", "programName", "programDesc", "proStarttime", "imgUrl", "addType", "preType",
      "dateStr"}},
};

constexpr const char* kInsertHistory =
    "INSERT INTO MyPlayHistory (channel_id,channel_name,channel_picurl,channel_tagimg,caretTime) VALUES (?,?,?,?,?)";
constexpr const char* kInsertReserve =
    "INSERT INTO MyReserve (channelId,imgUrl,tvName,PgID,proStarttime,programName,programDesc,addType,preType,"
    "dateStr) VALUES(?,?,?,?,?,?,?,?,?,?)";

// Whether the table takes a row such as this program writes: the row is inserted inside a transaction that is
// rolled back, so the file is left as it was. Only a refusal that every row would meet counts: a column that may
// not be empty, a check, a trigger or a column type. A duplicate depends on the rows already there, and a file
// that cannot be written is still read. The result is SQLite's when the trial could not be made at all.
int refusesRows(sqlite3* db, const char* table, const char* insert, const std::vector<std::string>& values,
                double stamp, std::string* problem) {
    if (int rc = check(db, "BEGIN"); rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        int index = 1;
        for (const std::string& value : values)
            sqlite3_bind_text(stmt, index++, value.data(), int(value.size()), SQLITE_TRANSIENT);
        if (index <= sqlite3_bind_parameter_count(stmt))
            sqlite3_bind_double(stmt, index, stamp);
        rc = sqlite3_step(stmt);
        const int extended = sqlite3_extended_errcode(db);
        if (rc == SQLITE_DONE && sqlite3_changes(db) == 0)
            *problem = std::string(table) + " keeps none of this program's rows (a trigger drops them)";
        else if ((rc & 0xff) == SQLITE_CONSTRAINT && extended != SQLITE_CONSTRAINT_UNIQUE &&
                 extended != SQLITE_CONSTRAINT_PRIMARYKEY)
            *problem = std::string(table) + " refuses this program's rows (" + sqlite3_errmsg(db) + ")";
        rc = rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_READONLY ? SQLITE_OK : rc;
    }
    sqlite3_finalize(stmt);
    // A trigger may have ended the transaction already; then there is nothing to roll back.
    if (!sqlite3_get_autocommit(db))
        check(db, "ROLLBACK");
    return rc;
}

// What keeps the file's tables from being used as the statements use them ("MyReserve lacks the column
// proStarttime") goes to *problem; a table that is not there yet is no problem (it is made). The result is
// SQLite's when the schema could not be read.
int shapeProblem(sqlite3* db, std::string* problem) {
    for (const auto& [table, columns] : kTableColumns) {
        std::vector<std::string> kinds, have;
        const std::string kindSql =
            std::string("SELECT type FROM sqlite_master WHERE name = '") + table + "' COLLATE NOCASE";
        if (int rc = check(db, kindSql.c_str(), &kinds); rc != SQLITE_OK)
            return rc;
        if (kinds.empty())
            continue;
        if (std::find(kinds.begin(), kinds.end(), "table") == kinds.end()) {
            *problem = std::string(table) + " is a " + kinds.front() + ", not a table";
            return SQLITE_OK;
        }
        const std::string columnSql = std::string("SELECT name FROM pragma_table_info('") + table + "')";
        if (int rc = check(db, columnSql.c_str(), &have); rc != SQLITE_OK)
            return rc;
        for (const char* column : columns)
            // Names are matched as SQLite matches them: ASCII letters in either case.
            if (std::none_of(have.begin(), have.end(), [column](const std::string& name) {
                    return sqlite3_stricmp(name.c_str(), column) == 0;
                })) {
                *problem = std::string(table) + " lacks the column " + column;
                return SQLITE_OK;
            }
    }
    return SQLITE_OK;
}

// Whether the file's tables, of the right columns, take the rows this program writes (see refusesRows).
int rowProblem(sqlite3* db, std::string* problem) {
    std::vector<std::string> present;
    if (int rc = check(db, "SELECT name FROM sqlite_master WHERE type = 'table'", &present); rc != SQLITE_OK)
        return rc;
    // Rows as a reservation and a play write them, stamped now as theirs are.
    const double now = rt::now();
    for (const auto& shape : kTableColumns) {
        const char* table = shape.first;
        if (std::none_of(present.begin(), present.end(),
                         [table](const std::string& name) { return sqlite3_stricmp(name.c_str(), table) == 0; }))
            continue;
        const bool history = std::string_view(table) == "MyPlayHistory";
        int rc = history ? refusesRows(db, table, kInsertHistory, {"1", "频道", "", ""}, now, problem)
                         : refusesRows(db, table, kInsertReserve,
                                       {"1", "", "频道", "1", DBHelper::textOfStartTime(std::floor(now) + 86400),
                                        "节目", "", "1", "1", "2000-01-01"},
                                       now, problem);
        if (rc != SQLITE_OK || !problem->empty())
            return rc;
    }
    return SQLITE_OK;
}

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
    closeLocked();
    failedAt_.reset();
}

void DBHelper::closeLocked() {
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
    damaged_ = false;
}

bool DBHelper::openLocked() {
    if (db_ && !damaged_)
        return true;
    // A statement found the file damaged: it is looked at afresh, as at the first open.
    closeLocked();
    if (failedAt_ && std::fabs(rt::now() - *failedAt_) < kReopenAfter)
        return false;
    std::filesystem::path path = file_ ? *file_ : store::AppFolders::documentsDir() / kFileName;
    std::string why;
    Opened opened = tryOpenLocked(path, &why);
    if (opened == Opened::Unreadable) {
        // Its log goes with it; the log's index is rebuilt from the log.
        if (store::UnreadableFile::setAside(path, why, {"-wal", "-journal"})) {
            ::unlink((path.string() + "-shm").c_str());
            opened = tryOpenLocked(path, &why);
        }
    }
    if (opened != Opened::Open) {
        if (opened == Opened::Failed)
            OMBRA_LOG("cannot open the database {}: {}; trying again later", path.string(), why);
        failedAt_ = rt::now();
        return false;
    }
    if (failedAt_ && reopened_)
        rt::postToMain(reopened_);
    failedAt_.reset();
    return true;
}

DBHelper::Opened DBHelper::tryOpenLocked(const std::filesystem::path& path, std::string* why) {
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
    auto fail = [&](int code) {
        *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close(db);
        return unreadable(code) ? Opened::Unreadable : Opened::Failed;
    };
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // One run uses a data folder at a time (the command locks the folder), so the connection holds the file for
    // its whole life: that saves a file lock and unlock on every statement, and the state of each listed
    // programme is one lookup. Another program holding the file makes this open busy, and it is tried again
    // later. Many small writes come from the screens; the write-ahead log keeps each one from syncing the whole
    // file. A file that cannot be written keeps its own journal and is still read.
    if (rc = check(db, "PRAGMA locking_mode=EXCLUSIVE"); fatal(rc))
        return fail(rc);
    // A table of another shape (another program's, another version's) would fail every statement that names a
    // column it lacks, run after run: the file is as unreadable as a damaged one. Looked at before anything,
    // the log's mode included, is changed in it.
    std::string lacking;
    if (rc = shapeProblem(db, &lacking); rc != SQLITE_OK)
        return fail(rc);
    if (!lacking.empty()) {
        *why = lacking;
        sqlite3_close(db);
        return Opened::Unreadable;
    }
    // A damaged file is found now, before anything is read from it or written into it; the store is small.
    std::vector<std::string> verdict;
    if ((rc = check(db, "PRAGMA quick_check", &verdict)) != SQLITE_OK)
        return fail(rc);
    if (verdict != std::vector<std::string>{"ok"}) {
        // The first finding, without the heading line that names the schema.
        std::string finding = verdict.empty() ? "" : verdict.front();
        *why = "damaged: " + finding.substr(finding.find_last_of('\n') + 1);
        sqlite3_close(db);
        return Opened::Unreadable;
    }
    // A table that refuses every row this program writes would fail every write, run after run, as a missing
    // column does.
    if (rc = rowProblem(db, &lacking); rc != SQLITE_OK)
        return fail(rc);
    if (!lacking.empty()) {
        *why = lacking;
        sqlite3_close(db);
        return Opened::Unreadable;
    }
    if (rc = check(db, "PRAGMA journal_mode=WAL"); fatal(rc))
        return fail(rc);
    if (rc = check(db, "PRAGMA synchronous=NORMAL"); fatal(rc))
        return fail(rc);
    std::vector<std::string> names;
    if ((rc = check(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index')", &names)) != SQLITE_OK)
        return fail(rc);
    auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    for (auto [table, create] : {std::pair{"MyPlayHistory", kCreateHistory}, std::pair{"MyReserve", kCreateReserve}})
        if (!has(table) && fatal(rc = check(db, create)))
            return fail(rc);
    if (!has(kReserveIndex)) {
        // All or nothing, so that no other program sees the rows merged without the index that keeps them so.
        rc = check(db, "BEGIN IMMEDIATE");
        for (const char* step : {kMergeReserve, kDropEarlierIndex, kCreateReserveIndex, "COMMIT"})
            if (rc == SQLITE_OK)
                rc = check(db, step);
        if (fatal(rc))
            return fail(rc); // closing rolls the merge back
        // A file that cannot be written keeps its rows as they are; an insert still looks for the row first.
        if (rc != SQLITE_OK)
            check(db, "ROLLBACK");
    }
    db_ = db;
    return Opened::Open;
}

sqlite3_stmt* DBHelper::statementLocked(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr); rc != SQLITE_OK) {
        OMBRA_LOG("statement failed to prepare: {}", sqlite3_errmsg(db_));
        damaged_ = damaged_ || unreadable(rc);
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

bool DBHelper::NoCase::operator()(const std::string& a, const std::string& b) const {
    return sqlite3_stricmp(a.c_str(), b.c_str()) < 0;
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
    if (!ok) {
        OMBRA_LOG("statement failed: {}", sqlite3_errmsg(db_));
        damaged_ = damaged_ || unreadable(rc);
    }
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
    // A failed statement says so itself; a trigger of the file may drop the row without an error.
    if (runLocked(kInsertHistory, {channelId, channelName, channelPicurl, channelTagimg, rt::now()}) &&
        sqlite3_changes(db_) == 0)
        OMBRA_LOG("the play of channel {} was not kept: the store dropped the row", channelId);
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
    if (!openLocked())
        return false;
    // The programme's row is already there: nothing new is written, and the reservation stands.
    if (existsLocked(channelId, startTime))
        return true;
    // Another program may have written the row since the lookup; the unique index then refuses this one.
    // The row itself is the answer: a trigger of the file may drop it without an error.
    runLocked(kInsertReserve,
              {channelId, imgUrl, tvName, pgID, startTime, programeName, programDesc, type, preType, dateStr});
    return existsLocked(channelId, startTime);
}

bool DBHelper::bookExist(const std::string& channelId, const std::string& proStarttime) {
    std::lock_guard lock(mutex_);
    return openLocked() && existsLocked(channelId, proStarttime);
}

bool DBHelper::existsLocked(const std::string& channelId, const std::string& proStarttime) {
    // Called for every programme of a list: read the first row's first column in place.
    sqlite3_stmt* stmt =
        bindLocked("SELECT * FROM MyReserve WHERE channelId = ? and proStarttime = ?", {channelId, proStarttime});
    if (!stmt)
        return false;
    int rc = sqlite3_step(stmt);
    bool found = rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL;
    damaged_ = damaged_ || unreadable(rc);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return found;
}

bool DBHelper::bookDeleteWithId(const std::string& channelId, const std::string& proStarttime) {
    std::lock_guard lock(mutex_);
    // As for an insert, the table itself is the answer: a trigger of the file may keep the row without an error.
    return openLocked() &&
           runLocked("delete from MyReserve where channelId = ? and proStarttime = ?", {channelId, proStarttime}) &&
           !existsLocked(channelId, proStarttime);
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

void DBHelper::setReopenedHandler(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    reopened_ = std::move(fn);
}

bool DBHelper::isOpen() {
    std::lock_guard lock(mutex_);
    return db_ && !damaged_;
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
