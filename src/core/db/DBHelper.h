#pragma once

#include "platform/rt/Json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The application's local store: the play history (MyPlayHistory, at most 30 channels) and the local copy of
// the user's reservations (MyReserve). One connection, used from the main thread and from background queues;
// every operation runs whole under one lock. Every value is bound, never spliced into the SQL.
//
// While the file cannot be opened (another program holds it, its folder cannot be written) every operation fails
// quietly: reads give empty lists, counts 0, the yes/no answers no; the store tries again a few seconds later. A
// play made meanwhile waits and is written once the file opens, or is said to be dropped. A file that is not a
// database, is damaged, or whose schema is not the one this program makes (its tables, columns, constraints and
// indexes, rowid tables, and no trigger or view), is set aside and a fresh one made. A programme has one
// reservation row at most.
class DBHelper {
public:
    static DBHelper& sharedDBManage();

    // A store on its own file; the shared one opens documents/ombratv_1.2.0.db of the current app root at its
    // first operation.
    explicit DBHelper(std::optional<std::filesystem::path> file = std::nullopt);
    ~DBHelper();
    DBHelper(const DBHelper&) = delete;
    DBHelper& operator=(const DBHelper&) = delete;

    // Play history. Rows come back as {"channel_id", "channel_name", "channel_picurl", "channel_tagimg"}.
    void recordInsert(const std::string& channelId, const std::string& channelName, const std::string& channelPicurl,
                      const std::string& channelTagimg);
    bool recordInsertwithId(const std::string& channelId);
    int64_t recordCount();
    void recordDeleteWithId(const std::string& channelId);
    std::vector<rt::Json> checkRecordDateBase(); // newest first
    bool clearRecordDateBase();

    // Reservations, found by the channel id text ("%ld") and the start text ("%lf"). Rows come back under the
    // programme model's keys. Inserting a programme that already has its row writes nothing and answers yes.
    bool bookInsert(const std::string& channelId, const std::string& imgUrl, const std::string& tvName,
                    const std::string& pgID, const std::string& startTime, const std::string& programeName,
                    const std::string& programDesc, const std::string& type, const std::string& preType,
                    const std::string& dateStr);
    bool bookExist(const std::string& channelId, const std::string& proStarttime);
    bool bookDeleteWithId(const std::string& channelId, const std::string& proStarttime);
    // Deletes the reservations that started before now (seconds since 1970 on the clock).
    void delegateExpiredBook();
    std::vector<std::string> chaeckBookDateGroupData();               // expires first; latest day first
    std::vector<rt::Json> checkDateBooks(const std::string& dateStr); // with "pre_type"
    std::vector<rt::Json> chaeckBookData();                           // without "pre_type"

    // The two texts a reservation is found by.
    static std::string textOfChannelId(int64_t channelId);
    static std::string textOfStartTime(double startTime);

    // Whether the last operation found the file open and usable (false after a busy or failed open).
    bool isOpen();

    // Runs fn on the main queue each time the file opens after an open that failed (another program let it go),
    // whichever operation opened it.
    void setReopenedHandler(std::function<void()> fn);

    // Closes the connection; the next operation opens the file again (the shared store follows a new app
    // root between tests).
    void close();

    static constexpr const char* kFileName = "ombratv_1.2.0.db";
    // After a failed open (another program holding the file, a folder that cannot be written), the store tries
    // again at the first operation this long after, not at every one: each try may wait out the busy time.
    static constexpr double kReopenAfter = 5.0;
    // A play the file cannot take now is tried again a second after each time the file may open again, off the
    // main loop; any other operation that opens the file writes it too. Plays still waiting this long after the
    // first, or when the store closes, are said to be dropped.
    static constexpr double kPlaysWaitAtMost = 120.0;

private:
    // Texts are bound without copying: they must outlive the statement's run.
    using Value = std::variant<std::string_view, int64_t, double>;
    // Column names as SQLite matches them: a file's own spelling of a column is the same column.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Row = std::map<std::string, std::string, NoCase>;

    enum class Opened { Open, Failed, Unreadable };

    struct Play {
        std::string channelId, channelName, channelPicurl, channelTagimg;
        double at; // when it was played, on the application's clock
    };
    // What a delayed try holds: the store, while it lives.
    struct Owner {
        std::mutex mutex;
        DBHelper* store = nullptr;
    };

    bool openLocked();
    Opened tryOpenLocked(const std::filesystem::path& path, std::string* why);
    void closeLocked();
    bool existsLocked(const std::string& channelId, const std::string& proStarttime);
    sqlite3_stmt* statementLocked(const char* sql);
    sqlite3_stmt* bindLocked(const char* sql, std::initializer_list<Value> values);
    // Runs one statement; rows go to out when given. False when the statement could not run.
    bool runLocked(const char* sql, std::initializer_list<Value> values, std::vector<Row>* out = nullptr);
    void recordDeleteLocked(const std::string& channelId);
    // False, with a line, when the row was not kept.
    bool writePlayLocked(const Play& play);
    void waitLocked(Play play);
    void scheduleTry();
    void tryWaitingPlays();
    void writeWaitingLocked();
    void dropWaitingLocked(std::string_view why);
    void expireLocked();
    std::vector<rt::Json> reservationsLocked(const char* sql, std::initializer_list<Value> values, bool withPreType);

    std::optional<std::filesystem::path> file_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    bool damaged_ = false;           // a statement found the file damaged: set it aside at the next operation
    std::optional<double> failedAt_; // when the last open failed, on the application's clock
    std::function<void()> reopened_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_; // keyed by the SQL literal's address
    std::vector<Play> waiting_;                                 // oldest first, one per channel
    std::optional<double> waitingSince_;                        // when the first of them came
    const std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();
};
