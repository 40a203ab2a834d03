#include "core/db/DBHelper.h"

#include "platform/rt/Clock.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/store/AppFolders.h"
#include "platform/store/UnreadableFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <set>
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
constexpr const char* kCreateEarlierIndex =
    "CREATE INDEX MyReserve_channel_start ON MyReserve(channelId, proStarttime)";
constexpr const char* kMergeReserve =
    "DELETE FROM MyReserve WHERE channelId IS NOT NULL AND proStarttime IS NOT NULL AND rowid NOT IN "
    "(SELECT max(rowid) FROM MyReserve GROUP BY channelId, proStarttime)";
constexpr const char* kDropEarlierIndex = "DROP INDEX IF EXISTS MyReserve_channel_start";

constexpr const char* kInsertHistory =
    "INSERT INTO MyPlayHistory (channel_id,channel_name,channel_picurl,channel_tagimg,caretTime) VALUES (?,?,?,?,?)";
constexpr const char* kInsertReserve =
    "INSERT INTO MyReserve (channelId,imgUrl,tvName,PgID,proStarttime,programName,programDesc,addType,preType,"
    "dateStr) VALUES(?,?,?,?,?,?,?,?,?,?)";

constexpr int kBusyWaitMs = 2000;
// The history keeps the channels played last.
constexpr size_t kHistoryRows = 30;

// The file, not this call, is at fault: it is not a database, or it is damaged.
bool unreadable(int rc) {
    return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
}

// The file cannot be used now (another program holds it) or at all (see unreadable).
bool fatal(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || unreadable(rc);
}

using Rows = std::vector<std::vector<std::string>>;

// Runs a statement of the opening checks to its end, the texts bound to its parameters; each row goes to out when
// given, its columns as texts (a NULL as an empty one).
int rowsOf(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts, Rows* out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    int index = 1;
    for (std::string_view text : texts)
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(stmt, index++, text.data(), int(text.size()), SQLITE_TRANSIENT);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && out) {
            std::vector<std::string>& row = out->emplace_back();
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// As rowsOf, keeping the first column of each row.
int check(sqlite3* db, const char* sql, std::vector<std::string>* out = nullptr) {
    Rows rows;
    const int rc = rowsOf(db, sql, {}, out ? &rows : nullptr);
    for (auto& row : rows)
        out->push_back(row.empty() ? "" : std::move(row.front()));
    return rc;
}

// Names as SQLite matches them: ASCII letters in either case.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The words of a definition in the order written: names (quoted ones without their quotes) and keywords. A
// literal, a number's sign or an operator comes as itself, so that it matches no word of this program's
// definitions; brackets, commas and comments are left out.
std::vector<std::string> wordsOf(std::string_view sql) {
    std::vector<std::string> words;
    auto wordByte = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    size_t i = 0;
    while (i < sql.size()) {
        const unsigned char c = sql[i];
        if (std::isspace(c) || c == '(' || c == ')' || c == ',') {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            i = std::min(sql.find('\n', i), sql.size());
        } else if (sql.substr(i, 2) == "/*") {
            i = std::min(sql.find("*/", i + 2), sql.size()) + 2;
        } else if (wordByte(c)) {
            const size_t start = i;
            while (i < sql.size() && wordByte(sql[i]))
                ++i;
            words.emplace_back(sql.substr(start, i - start));
        } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
            // A doubled closing quote stands for itself; a literal keeps its quotes.
            const char close = c == '[' ? ']' : char(c);
            std::string word = c == '\'' ? "'" : "";
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == close && (close == ']' || i + 1 >= sql.size() || sql[i + 1] != close))
                    break;
                if (sql[i] == close)
                    ++i;
                word += sql[i];
            }
            ++i;
            words.push_back(c == '\'' ? word + "'" : word);
        } else {
            words.emplace_back(1, char(c));
            ++i;
        }
    }
    return words;
}

// A table's shape as the pragmas tell it, every name and type folded: enough to tell whether two tables take,
// keep and give back the same rows.
struct TableShape {
    std::string kind; // "table", "virtual", "shadow"
    bool withoutRowid = false;
    bool strict = false;
    struct Column {
        std::string name;  // as written
        std::string shape; // type, not null, default, key, hidden
    };
    std::map<std::string, Column> columns; // by name
    struct Index {
        std::string name;    // as written
        std::string origin;  // "c" made by CREATE INDEX, "u" by UNIQUE, "pk" by PRIMARY KEY
        std::string columns; // the indexed columns, as written
        std::string shape;   // unique, partial, and each column's order, collation and part
    };
    std::map<std::string, Index> indexes; // by name
};

// The shape of table in db, which has it.
int shapeOf(sqlite3* db, std::string_view table, TableShape* shape) {
    Rows rows;
    if (int rc = rowsOf(db, "SELECT type, wr, strict FROM pragma_table_list(?) WHERE schema = 'main'", {table}, &rows);
        rc != SQLITE_OK)
        return rc;
    if (!rows.empty()) {
        shape->kind = rows[0][0];
        shape->withoutRowid = rows[0][1] != "0";
        shape->strict = rows[0][2] != "0";
    }
    rows.clear();
    if (int rc = rowsOf(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)",
                        {table}, &rows);
        rc != SQLITE_OK)
        return rc;
    for (const auto& column : rows) {
        // A default of NULL is no default.
        const std::string dflt = folded(column[3]) == "null" ? "" : column[3];
        shape->columns[folded(column[0])] = {column[0], folded(column[1]) + "|" + column[2] + "|" + dflt + "|" +
                                                            column[4] + "|" + column[5]};
    }
    rows.clear();
    if (int rc = rowsOf(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", {table}, &rows);
        rc != SQLITE_OK)
        return rc;
    for (const auto& index : rows) {
        TableShape::Index& made = shape->indexes[folded(index[0])];
        made.name = index[0];
        made.origin = index[2];
        made.shape = index[1] + "|" + index[3];
        Rows parts;
        if (int rc =
                rowsOf(db, "SELECT cid, name, \"desc\", coll, \"key\" FROM pragma_index_xinfo(?)", {index[0]}, &parts);
            rc != SQLITE_OK)
            return rc;
        for (const auto& part : parts) {
            made.shape += "|" + part[0] + " " + folded(part[1]) + " " + part[2] + " " + folded(part[3]) + " " + part[4];
            if (part[4] == "1")
                made.columns += (made.columns.empty() ? "" : ", ") + part[1];
        }
    }
    return SQLITE_OK;
}

// This program's schema: its tables as it makes them, and the index an earlier version made in place of the
// unique one (the open merges its duplicates and replaces it).
struct OurSchema {
    std::map<std::string, TableShape> tables; // by folded name
    std::set<std::string> words;              // every word of the tables' definitions, folded
};

const OurSchema& ourSchema() {
    static const OurSchema ours = [] {
        OurSchema made;
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        for (const char* sql : {kCreateHistory, kCreateReserve, kCreateReserveIndex, kCreateEarlierIndex})
            check(db, sql);
        for (const char* sql : {kCreateHistory, kCreateReserve})
            for (const std::string& word : wordsOf(sql))
                made.words.insert(folded(word));
        for (const char* table : {"MyPlayHistory", "MyReserve"})
            shapeOf(db, table, &made.tables[folded(table)]);
        sqlite3_close(db);
        return made;
    }();
    return ours;
}

// What makes the file's schema other than this program's, in a few words ("MyReserve lacks the column
// proStarttime", "a trigger this program does not make (forget on MyPlayHistory)") goes to *problem. A table
// that is not there yet is no problem (it is made), nor is the unique index an earlier version did not make. The
// result is SQLite's when the schema could not be read.
int schemaProblem(sqlite3* db, std::string* problem) {
    const OurSchema& ours = ourSchema();
    // SQLite's own objects (the indexes of a table's constraints among them) are looked at with their table.
    Rows objects;
    if (int rc = rowsOf(db,
                        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' "
                        "ESCAPE '\\' ORDER BY type = 'table', name",
                        {}, &objects);
        rc != SQLITE_OK)
        return rc;
    for (const auto& object : objects) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        const auto table = ours.tables.find(folded(object[2]));
        if (type == "table" && table != ours.tables.end())
            continue;
        if (type == "index" && table != ours.tables.end() && table->second.indexes.count(folded(name)))
            continue;
        *problem = (type == "index" ? "an " : "a ") + type + " this program does not make (" + name +
                   (type == "index" || type == "trigger" ? " on " + object[2] : std::string()) + ")";
        return SQLITE_OK;
    }
    for (const auto& object : objects) {
        const std::string& name = object[1];
        if (object[0] != "table")
            continue;
        const TableShape& our = ours.tables.at(folded(name));
        TableShape their;
        if (int rc = shapeOf(db, name, &their); rc != SQLITE_OK) {
            // A table SQLite cannot describe (a virtual one whose module is not here) is no table of ours.
            if ((rc & 0xff) != SQLITE_ERROR)
                return rc;
            *problem = name + " cannot be read as a table (" + sqlite3_errmsg(db) + ")";
            return SQLITE_OK;
        }
        if (their.kind != "table") {
            *problem = name + " is a " + their.kind + " table";
            return SQLITE_OK;
        }
        if (their.withoutRowid || their.strict) {
            *problem = name + " is a table " + (their.withoutRowid ? "without rowid" : "of strict types");
            return SQLITE_OK;
        }
        for (const auto& [key, column] : our.columns)
            if (!their.columns.count(key)) {
                *problem = name + " lacks the column " + column.name;
                return SQLITE_OK;
            }
        for (const auto& [key, column] : their.columns) {
            auto it = our.columns.find(key);
            if (it == our.columns.end() || it->second.shape != column.shape) {
                *problem = name +
                           (it == our.columns.end() ? " has a column this program does not make ("
                                                    : " has a column not as this program makes it (") +
                           column.name + ")";
                return SQLITE_OK;
            }
        }
        for (const auto& [index, shape] : their.indexes) {
            auto it = our.indexes.find(index);
            if (it == our.indexes.end() || it->second.origin != shape.origin || it->second.shape != shape.shape) {
                const std::string what = shape.origin == "u"    ? "a uniqueness"
                                         : shape.origin == "pk" ? "a primary key"
                                                                : "the index " + shape.name;
                *problem =
                    name + " has " + what +
                    (it == our.indexes.end() ? " this program does not make (" : " not as this program makes it (") +
                    shape.columns + ")";
                return SQLITE_OK;
            }
        }
        // What the pragmas do not tell (a check, a collation, a conflict clause, a foreign key) is in the words.
        for (const std::string& word : wordsOf(object[3]))
            if (!ours.words.count(folded(word))) {
                *problem = name + " is made with a clause this program does not use (" + word + ")";
                return SQLITE_OK;
            }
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

DBHelper::DBHelper(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
    owner_->store = this;
}

DBHelper::~DBHelper() {
    {
        // A try under way ends first; a later one finds no store.
        std::lock_guard lock(owner_->mutex);
        owner_->store = nullptr;
    }
    close();
}

void DBHelper::close() {
    std::lock_guard lock(mutex_);
    dropWaitingLocked("the store closed before the database could be opened");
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
        // Said once while the file stays closed, not at every try.
        if (opened == Opened::Failed && !failedAt_)
            OMBRA_LOG("cannot open the database {}: {}; trying again later", path.string(), why);
        failedAt_ = rt::now();
        return false;
    }
    if (failedAt_ && reopened_)
        rt::postToMain(reopened_);
    failedAt_.reset();
    writeWaitingLocked();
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
    // The store is this program's or not at all. A table of another shape fails every statement that names a
    // column it lacks; one with a clause, an index or a trigger of another program's may refuse rows, delete
    // them as others come in (a REPLACE clause, a trigger after an insert) or keep them from being read back
    // (no rowid), with no error: run after run, the file is as unreadable as a damaged one. Looked at before
    // anything, the log's mode included, is changed in it.
    std::string problem;
    if (rc = schemaProblem(db, &problem); rc != SQLITE_OK)
        return fail(rc);
    if (!problem.empty()) {
        *why = problem;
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
    Play play{channelId, channelName, channelPicurl, channelTagimg, rt::now()};
    if (openLocked())
        writePlayLocked(play);
    else
        waitLocked(std::move(play));
}

bool DBHelper::writePlayLocked(const Play& play) {
    std::vector<Row> rows;
    runLocked("SELECT * FROM MyPlayHistory WHERE channel_id = ?", {play.channelId}, &rows);
    if (!rows.empty())
        recordDeleteLocked(play.channelId);
    rows.clear();
    runLocked("SELECT COUNT(*) as COUNT FROM MyPlayHistory", {}, &rows);
    const int64_t n = rows.empty() ? 0 : std::atoll(rows[0]["COUNT"].c_str());
    const int64_t keep = int64_t(kHistoryRows) - 1; // and the new row
    if (n > keep) {
        // Oldest first; rowid breaks ties between rows written at the same instant.
        runLocked("DELETE FROM MyPlayHistory WHERE rowid IN (SELECT rowid FROM MyPlayHistory ORDER BY caretTime, "
                  "rowid LIMIT ?)",
                  {n - keep});
    }
    // A failed statement says so itself. The rows changed in all, a trigger's among them, tell a row the file
    // dropped or deleted again without an error.
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    if (!runLocked(kInsertHistory, {play.channelId, play.channelName, play.channelPicurl, play.channelTagimg, play.at}))
        return false;
    if (sqlite3_total_changes64(db_) - before != 1) {
        OMBRA_LOG("the play of channel {} was not kept: the store did not keep the row as written", play.channelId);
        return false;
    }
    return true;
}

void DBHelper::waitLocked(Play play) {
    // The history holds one row per channel, the newest, and at most its number of rows: so does the wait.
    std::erase_if(waiting_, [&](const Play& p) { return p.channelId == play.channelId; });
    waiting_.push_back(std::move(play));
    if (waiting_.size() > kHistoryRows)
        waiting_.erase(waiting_.begin());
    if (!waitingSince_) {
        waitingSince_ = rt::now();
        scheduleTry();
    }
}

void DBHelper::scheduleTry() {
    std::weak_ptr<Owner> owner = owner_;
    // Delayed calls belong to the main loop; the try itself may wait out another program's hold, so it runs on
    // the global queue.
    rt::postToMain([owner] {
        rt::DelayedCalls::perform(owner, "try the waiting plays", kReopenAfter + 1, [owner] {
            rt::postToGlobal([owner] {
                if (auto held = owner.lock()) {
                    std::lock_guard lock(held->mutex);
                    if (held->store)
                        held->store->tryWaitingPlays();
                }
            });
        });
    });
}

void DBHelper::tryWaitingPlays() {
    std::lock_guard lock(mutex_);
    // An open that works writes them.
    if (waiting_.empty() || openLocked())
        return;
    if (rt::now() - *waitingSince_ >= kPlaysWaitAtMost)
        dropWaitingLocked(fmt::format("the database could not be opened within {} seconds", kPlaysWaitAtMost));
    else
        scheduleTry();
}

void DBHelper::writeWaitingLocked() {
    if (waiting_.empty())
        return;
    const std::vector<Play> plays = std::move(waiting_);
    waiting_.clear();
    waitingSince_.reset();
    std::string written;
    for (const Play& play : plays)
        if (writePlayLocked(play))
            written += (written.empty() ? "" : ", ") + play.channelId;
    if (!written.empty())
        OMBRA_LOG("the plays of channels {} waited for the database and are kept", written);
}

void DBHelper::dropWaitingLocked(std::string_view why) {
    if (waiting_.empty())
        return;
    std::string dropped;
    for (const Play& play : waiting_)
        dropped += (dropped.empty() ? "" : ", ") + play.channelId;
    OMBRA_LOG("the plays of channels {} were not kept: {}", dropped, why);
    waiting_.clear();
    waitingSince_.reset();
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
