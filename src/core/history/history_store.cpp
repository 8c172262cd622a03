#include "history/history_store.h"

#include "config/data_dir.h"
#include "config/ini_file.h"
#include "text/gbk_text.h"

#include "sys/interrupt_watch.h"
#include "sys/paths.h"
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace shelfwatch::history {
namespace {

// Long enough for another instance to commit a large run, short enough that a
// stuck lock is reported rather than waited on forever.
constexpr int kBusyTimeoutMs = 30000;
// A reader waits only while a writer moves the journal into the file.
constexpr int kReadBusyTimeoutMs = 5000;
constexpr int kBusyStepMs = 10;

// SQLite's wait for a lock another program holds, `LimitMs` long at most, and
// over at the first request to stop: a stopping run is never held by a lock.
template <int LimitMs>
int waitWhileBusy(void*, int tries) {
    if (sys::interruptSignal() != 0 || tries >= LimitMs / kBusyStepMs) return 0;
    sqlite3_sleep(kBusyStepMs);
    return 1;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " at INTEGER NOT NULL,"
    " days REAL NOT NULL,"
    " kind TEXT NOT NULL,"
    " subject BLOB NOT NULL,"
    " pages INTEGER NOT NULL,"
    " row_count INTEGER NOT NULL,"
    " outcome INTEGER NOT NULL,"
    " sort BLOB, region BLOB, lost TEXT, name BLOB);"
    "CREATE INDEX IF NOT EXISTS runs_query ON runs (kind, subject, id);"
    "CREATE TABLE IF NOT EXISTS items ("
    " run INTEGER NOT NULL,"
    " pos INTEGER NOT NULL,"
    " item BLOB NOT NULL,"
    " title BLOB, url BLOB, seller BLOB, stime BLOB, etime BLOB, minutes BLOB,"
    " sales BLOB, stock BLOB, mall BLOB, price BLOB, location BLOB, page INTEGER,"
    " PRIMARY KEY (run, pos)) WITHOUT ROWID;";

constexpr const char* kRunColumns =
    "id, days, kind, subject, pages, row_count, outcome, sort, region, lost, name";

// Runs recorded before the query's sort and region and the lost pages were
// kept: a keyword run's sort and region are not known (NULL), the other kinds
// have none (empty), and which pages were lost is not known (NULL); nor is a
// category's name.
constexpr const char* kOldRunsFrom =
    "(SELECT id, at, days, kind, subject, pages, row_count, outcome,"
    " CASE WHEN kind = CAST('keyword' AS BLOB) THEN NULL ELSE X'' END AS sort,"
    " CASE WHEN kind = CAST('keyword' AS BLOB) THEN NULL ELSE X'' END AS region,"
    " NULL AS lost, NULL AS name FROM runs) AS runs";
// Runs recorded before a category run kept its name.
constexpr const char* kUnnamedRunsFrom = "(SELECT *, NULL AS name FROM runs) AS runs";

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
    void bindText(int index, std::string_view text) {
        sqlite3_bind_blob(stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    std::string text(int column) const {
        const void* data = sqlite3_column_blob(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
    }
};

Outcome outcomeFromNumber(std::int64_t number) {
    switch (number) {
        case 1:
            return Outcome::Stopped;
        case 2:
            return Outcome::Interrupted;
        case 3:
            return Outcome::Failures;
        case 4:
            return Outcome::PagesLost;
        default:
            return Outcome::Done;
    }
}

int outcomeNumber(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return 0;
        case Outcome::Stopped:
            return 1;
        case Outcome::Interrupted:
            return 2;
        case Outcome::Failures:
            return 3;
        case Outcome::PagesLost:
            return 4;
    }
    return 0;
}

// "2,5" as written by lostText; pages past `pages` or not numbers are dropped,
// and never more of them than the run walked.
std::vector<int> lostFromText(std::string_view text, int pages) {
    std::vector<int> lost;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::int64_t page = text::toInt64(part);
        if (page >= 1 && page <= pages && static_cast<int>(lost.size()) < pages)
            lost.push_back(static_cast<int>(page));
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    return lost;
}

std::string lostText(const std::vector<int>& lost) {
    std::string text;
    for (const int page : lost) {
        if (!text.empty()) text += ',';
        text += std::to_string(page);
    }
    return text;
}

RunInfo runFrom(const Statement& s) {
    RunInfo run;
    run.id = sqlite3_column_int64(s.stmt, 0);
    run.time = item::DateTime{sqlite3_column_double(s.stmt, 1)};
    run.kind = s.text(2);
    run.subject = s.text(3);
    run.pages = sqlite3_column_int(s.stmt, 4);
    run.rows = sqlite3_column_int64(s.stmt, 5);
    run.outcome = outcomeFromNumber(sqlite3_column_int64(s.stmt, 6));
    run.queryKnown =
        sqlite3_column_type(s.stmt, 7) != SQLITE_NULL && sqlite3_column_type(s.stmt, 8) != SQLITE_NULL;
    run.sort = s.text(7);
    run.region = s.text(8);
    if (sqlite3_column_type(s.stmt, 9) == SQLITE_NULL) {
        // Recorded before lost pages were kept: none were lost unless the outcome says so.
        run.lostPagesKnown = run.outcome != Outcome::PagesLost;
    } else {
        run.lostPages = lostFromText(s.text(9), run.pages);
    }
    run.name = s.text(10);
    return run;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Whether `table` has the column `name`; nullopt when that cannot be read.
std::optional<bool> hasColumn(sqlite3* db, const char* table, const char* name) {
    Statement columns(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    if (!columns) return std::nullopt;
    sqlite3_bind_text(columns.stmt, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(columns.stmt, 2, name, -1, SQLITE_STATIC);
    const int step = sqlite3_step(columns.stmt);
    if (step == SQLITE_ROW) return true;
    if (step == SQLITE_DONE) return false;
    return std::nullopt;
}

// Brings a history written by an earlier version up to date, inside the
// schema's transaction. Rows recorded before they kept their list page get the
// column with none (NULL, read as 0: not known). Runs recorded before they kept
// their query's sort and region and their lost pages get the columns: a keyword
// run's sort and region stay NULL (not known: it compares only with other such
// runs), the other kinds have none (empty, as they are recorded now), and the
// lost pages stay NULL (not known). Runs recorded before a category run kept
// its name get the column with none (NULL, read as empty: not known).
bool migrate(sqlite3* db, std::string& error) {
    const std::optional<bool> page = hasColumn(db, "items", "page");
    const std::optional<bool> sort = hasColumn(db, "runs", "sort");
    const std::optional<bool> name = hasColumn(db, "runs", "name");
    if (!page || !sort || !name) {
        error = sqlite3_errmsg(db);
        return false;
    }
    if (!*page && !exec(db, "ALTER TABLE items ADD COLUMN page INTEGER", error)) return false;
    if (!*name && !exec(db, "ALTER TABLE runs ADD COLUMN name BLOB", error)) return false;
    if (*sort) return true;
    return exec(db,
                "ALTER TABLE runs ADD COLUMN sort BLOB;"
                "ALTER TABLE runs ADD COLUMN region BLOB;"
                "ALTER TABLE runs ADD COLUMN lost TEXT;"
                "UPDATE runs SET sort = X'', region = X'' WHERE kind <> CAST('keyword' AS BLOB);",
                error);
}

// Rolls back unless committed, so every early return leaves the file as it was.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    ~Transaction() {
        if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // IMMEDIATE takes the write lock at once, so a concurrent writer waits in
    // the busy handler here instead of failing when it upgrades later.
    bool begin(std::string& error) { return m_open = exec(m_db, "BEGIN IMMEDIATE", error); }
    bool commit(std::string& error) {
        if (!exec(m_db, "COMMIT", error)) return false;
        m_open = false;
        return true;
    }

  private:
    sqlite3* m_db;
    bool m_open = false;
};

}  // namespace

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return "done";
        case Outcome::Stopped:
            return "stopped";
        case Outcome::Interrupted:
            return "interrupted";
        case Outcome::Failures:
            return "with failures";
        case Outcome::PagesLost:
            return "pages lost";
    }
    return "done";
}

bool isComplete(Outcome outcome) { return outcome == Outcome::Done || outcome == Outcome::Failures; }

bool sameQuery(const RunInfo& a, const RunInfo& b) {
    if (a.kind != b.kind || a.subject != b.subject || a.queryKnown != b.queryKnown) return false;
    return !a.queryKnown || (a.sort == b.sort && a.region == b.region);
}

std::vector<QueryDifference> queryDifferences(const RunInfo& from, const RunInfo& to) {
    std::vector<QueryDifference> differences;
    if (from.kind != to.kind) differences.push_back({"kind", from.kind, to.kind});
    if (from.subject != to.subject) differences.push_back({"subject", from.subject, to.subject});
    if (from.queryKnown && to.queryKnown) {
        if (from.sort != to.sort) differences.push_back({"sort", from.sort, to.sort});
        if (from.region != to.region) differences.push_back({"region", from.region, to.region});
    } else if (from.queryKnown != to.queryKnown) {
        // One was recorded before sort and region were kept: they may differ.
        differences.push_back({"sort", from.queryKnown ? from.sort : "?", to.queryKnown ? to.sort : "?"});
        differences.push_back(
            {"region", from.queryKnown ? from.region : "?", to.queryKnown ? to.region : "?"});
    }
    return differences;
}

std::string queryText(const RunInfo& run) {
    std::string text = run.kind + " " + run.subject;
    if (run.kind != kKindKeyword) return text;
    if (!run.queryKnown) return text + ", sort and region not recorded";
    return text + ", sort " + run.sort + (run.region.empty() ? ", every region" : ", region " + run.region);
}

bool readPage(const RunInfo& run, int page) {
    if (!run.lostPagesKnown) return false;
    if (page <= 0) return run.lostPages.empty();
    return page <= run.pages &&
           std::find(run.lostPages.begin(), run.lostPages.end(), page) == run.lostPages.end();
}

Outcome outcomeOf(const std::vector<table::ItemRecord>& rows, bool stopped, bool interrupted,
                  int listPagesLost) {
    if (interrupted) return Outcome::Interrupted;
    if (stopped) return Outcome::Stopped;
    if (listPagesLost > 0) return Outcome::PagesLost;
    // The rule of the window and the command line: an item failed when its page
    // or a service answer could not be read (its row is marked); a page read
    // whole that names no listing times is no failure.
    const bool failed = std::any_of(rows.begin(), rows.end(), [](const table::ItemRecord& row) {
        return row.state != table::RowState::Unmarked;
    });
    return failed ? Outcome::Failures : Outcome::Done;
}

std::string_view itemKeyOf(std::string_view address) {
    std::string_view query = address;
    const std::size_t fragment = query.find('#');
    if (fragment != std::string_view::npos) query = query.substr(0, fragment);
    const std::size_t mark = query.find('?');
    if (mark == std::string_view::npos) return address;
    query = query.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > 3 && pair.substr(0, 3) == "id=") return pair.substr(3);
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return address;
}

std::string itemKey(std::string_view address) { return std::string(itemKeyOf(address)); }

std::string querySubject(std::string_view text) { return text::trim(text); }

std::string categorySubject(std::string_view id, std::string_view keyword) {
    std::string subject = text::trim(id);
    const bool number =
        !subject.empty() && subject.size() <= 18 &&
        std::all_of(subject.begin(), subject.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) subject = std::to_string(text::toInt64(subject));
    const std::string word = text::trim(keyword);
    if (!word.empty()) subject += " " + word;
    return subject;
}

std::filesystem::path historyFile(const std::filesystem::path& dataDir) {
    return dataDir / config::kHistoryFileName;
}

bool historyKept(const std::filesystem::path& dataDir) {
    return config::iniRead(dataDir / "configs.ini", "history", "keep", "1") != "0";
}

namespace {

// The history and what the engine opens beside it pass the data folder's test
// before the engine opens any: a FIFO in their place would block the open for
// good, beyond any stop request.
bool openable(const std::filesystem::path& file, std::string& error) {
    if (!config::checkDataFile(file, error)) return false;
    for (const std::filesystem::path& companion : config::historyCompanions(file)) {
        if (!config::checkDataFile(companion, error)) return false;
    }
    return true;
}

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path file) : m_file(std::move(file)) {}

HistoryStore::~HistoryStore() { sqlite3_close(m_db); }

bool HistoryStore::open(std::string& error) {
    return openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
}

bool HistoryStore::openExisting(std::string& error) {
    std::error_code ec;
    m_missing = false;
    if (!std::filesystem::exists(m_file, ec)) {
        m_missing = true;
        error = sys::pathToUtf8(m_file) + ": no history yet (no walk has been recorded)";
        return false;
    }
    if (m_db != nullptr) return true;
    if (!openable(m_file, error)) return false;
    // A folder where the reader may not create the journal's shared-memory file
    // (a read-only data folder) refuses a plain read-only open; nobody can be
    // writing there, so the file is then read as one that does not change.
    const int code = openForReading(false, error);
    if (code == SQLITE_OK) return true;
    if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) return false;
    return openForReading(true, error) == SQLITE_OK;
}

bool HistoryStore::openExistingForWriting(std::string& error) {
    std::error_code ec;
    m_missing = !std::filesystem::exists(m_file, ec);
    if (m_missing) {
        error = sys::pathToUtf8(m_file) + ": no history yet (no walk has been recorded)";
        return false;
    }
    return openWith(SQLITE_OPEN_READWRITE, error);
}

namespace {

// A file name as an SQLite URI ("file:" and the path with '%', '?' and '#' escaped).
std::string fileUri(const std::filesystem::path& file) {
    std::string uri = "file:";
    for (const char c : sys::pathToUtf8(file)) {
        if (c == '\\') {
            uri += '/';
        } else if (c == '%') {
            uri += "%25";
        } else if (c == '?') {
            uri += "%3f";
        } else if (c == '#') {
            uri += "%23";
        } else {
            uri += c;
        }
    }
    return uri;
}

}  // namespace

namespace {

// Whether the open database has no schema at all (a valid file, empty).
bool holdsNothing(sqlite3* db) {
    Statement count(db, "SELECT count(*) FROM sqlite_master");
    return count && sqlite3_step(count.stmt) == SQLITE_ROW && sqlite3_column_int64(count.stmt, 0) == 0;
}

}  // namespace

int HistoryStore::openForReading(bool immutable, std::string& error) {
    const std::string name = sys::pathToUtf8(m_file);
    const std::string target = immutable ? fileUri(m_file) + "?immutable=1" : name;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
    int code = sqlite3_open_v2(target.c_str(), &m_db, flags, nullptr);
    std::string why = m_db != nullptr ? sqlite3_errmsg(m_db) : "cannot be opened";
    if (code == SQLITE_OK) {
        // Readers take no write lock, so a writer never makes them wait long;
        // the timeout covers the moment a writer checkpoints the journal.
        sqlite3_busy_handler(m_db, &waitWhileBusy<kReadBusyTimeoutMs>, nullptr);
        // Reading the schema tells a history from random bytes or another database.
        Statement probe(m_db, "SELECT id, days, kind, subject, pages, row_count, outcome FROM runs LIMIT 0");
        code = probe ? sqlite3_step(probe.stmt) : sqlite3_errcode(m_db);
        if (code == SQLITE_DONE) {
            m_hasPageColumn = hasColumn(m_db, "items", "page").value_or(false);
            m_runsFrom = !hasColumn(m_db, "runs", "lost").value_or(false)   ? kOldRunsFrom
                         : !hasColumn(m_db, "runs", "name").value_or(false) ? kUnnamedRunsFrom
                                                                            : "runs";
            return SQLITE_OK;
        }
        code = sqlite3_errcode(m_db);
        why = sqlite3_errmsg(m_db);
        if (holdsNothing(m_db)) {
            // A database without a single table (a 0-byte file is one) is a
            // history no walk has written into yet: it has no runs. Read as an
            // empty history of the same tables, without writing to the file.
            sqlite3_close(m_db);
            m_db = nullptr;
            std::string ignored;
            if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                    SQLITE_OK &&
                exec(m_db, kSchema, ignored)) {
                m_hasPageColumn = true;
                return SQLITE_OK;
            }
            why = m_db != nullptr ? sqlite3_errmsg(m_db) : "cannot be opened";
        }
    }
    error = name + ": " + why + " (not a readable history)";
    sqlite3_close(m_db);
    m_db = nullptr;
    return code == SQLITE_OK ? SQLITE_ERROR : code & 0xFF;
}

void HistoryStore::noteReadError() {
    if (!m_readError.empty()) return;
    m_readError = sys::pathToUtf8(m_file) + ": " + (m_db != nullptr ? sqlite3_errmsg(m_db) : "not open");
}

bool HistoryStore::openWith(int flags, std::string& error) {
    if (m_db != nullptr) return true;
    if (!openable(m_file, error)) return false;
    // SQLite takes a UTF-8 file name on every platform.
    const std::string name = sys::pathToUtf8(m_file);
    if (sqlite3_open_v2(name.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = name + ": " + (m_db != nullptr ? sqlite3_errmsg(m_db) : "cannot be opened");
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_handler(m_db, &waitWhileBusy<kBusyTimeoutMs>, nullptr);
    std::string why;
    bool ok = false;
    // Setting up a file that another program is creating at the same moment can
    // be refused as locked without SQLite's busy handler being asked (switching
    // the journal mode, above all on Windows): wait and try again, within the
    // same time a busy write would wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        why.clear();
        // NORMAL is durable enough under WAL: a crash may lose the last commit, never
        // corrupt the file or keep half a run.
        ok = exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", why);
        if (ok) {
            Transaction schema(m_db);
            ok = schema.begin(why) && exec(m_db, kSchema, why) && migrate(m_db, why) && schema.commit(why);
        }
        const int code = sqlite3_errcode(m_db) & 0xff;
        if (ok || (code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= giveUp ||
            sys::interruptSignal() != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_hasPageColumn = ok;
    if (!ok) {
        error = name + ": " + why;
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    return ok;
}

std::vector<int> pagesOfRows(const std::vector<int>& pageEnds, std::size_t rowCount) {
    std::vector<int> pages(rowCount, 0);
    std::size_t row = 0;
    for (std::size_t p = 0; p < pageEnds.size(); ++p) {
        const std::size_t end = static_cast<std::size_t>(std::max(0, pageEnds[p]));
        for (; row < end && row < rowCount; ++row) pages[row] = static_cast<int>(p + 1);
    }
    return pages;
}

std::int64_t HistoryStore::record(const RunInfo& run, const std::vector<table::ItemRecord>& rows,
                                  std::string& error, const std::vector<int>& pageEnds) {
    if (m_db == nullptr && !open(error)) return 0;
    Transaction transaction(m_db);
    if (!transaction.begin(error)) return 0;
    Statement insertRun(
        m_db,
        "INSERT INTO runs (at, days, kind, subject, pages, row_count, outcome, sort, region, lost, name)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement insertItem(
        m_db,
        "INSERT INTO items (run, pos, item, title, url, seller, stime, etime, minutes, sales,"
        " stock, mall, price, location, page) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insertRun || !insertItem) {
        error = sqlite3_errmsg(m_db);
        return 0;
    }
    sqlite3_bind_int64(insertRun.stmt, 1, item::dateTimeToSeconds(run.time));
    sqlite3_bind_double(insertRun.stmt, 2, run.time.days);
    insertRun.bindText(3, run.kind);
    insertRun.bindText(4, run.subject);
    sqlite3_bind_int(insertRun.stmt, 5, run.pages);
    sqlite3_bind_int64(insertRun.stmt, 6, static_cast<std::int64_t>(rows.size()));
    sqlite3_bind_int(insertRun.stmt, 7, outcomeNumber(run.outcome));
    insertRun.bindText(8, run.sort);
    insertRun.bindText(9, run.region);
    if (run.lostPagesKnown) {
        insertRun.bindText(10, lostText(run.lostPages));
    } else {
        sqlite3_bind_null(insertRun.stmt, 10);
    }
    insertRun.bindText(11, run.name);
    if (sqlite3_step(insertRun.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    const std::vector<int> pages = pagesOfRows(pageEnds, rows.size());
    std::int64_t pos = 0;
    for (const table::ItemRecord& row : rows) {
        const int page = pages[static_cast<std::size_t>(pos)];
        sqlite3_reset(insertItem.stmt);
        sqlite3_bind_int64(insertItem.stmt, 1, id);
        sqlite3_bind_int64(insertItem.stmt, 2, pos++);
        insertItem.bindText(3, itemKey(row.url));
        int index = 4;
        for (const std::string* field :
             {&row.title, &row.url, &row.seller, &row.startTime, &row.endTime, &row.minutesLeft, &row.sales,
              &row.stock, &row.isMall, &row.price, &row.location}) {
            insertItem.bindText(index++, *field);
        }
        if (page > 0) {
            sqlite3_bind_int(insertItem.stmt, index, page);
        } else {
            sqlite3_bind_null(insertItem.stmt, index);
        }
        if (sqlite3_step(insertItem.stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return 0;
        }
    }
    return transaction.commit(error) ? id : 0;
}

std::vector<RunInfo> HistoryStore::runs() {
    std::vector<RunInfo> result;
    if (m_db == nullptr) return result;
    const std::string sql =
        std::string("SELECT ") + kRunColumns + " FROM " + m_runsFrom + " ORDER BY id DESC";
    Statement s(m_db, sql.c_str());
    if (!s) {
        noteReadError();
        return result;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(s.stmt)) == SQLITE_ROW) result.push_back(runFrom(s));
    if (step != SQLITE_DONE) noteReadError();
    return result;
}

std::optional<RunInfo> HistoryStore::queryOne(const std::string& where,
                                              const std::vector<std::optional<std::string>>& texts,
                                              const std::vector<std::int64_t>& numbers) {
    if (m_db == nullptr) return std::nullopt;
    const std::string sql = std::string("SELECT ") + kRunColumns + " FROM " + m_runsFrom + " " + where;
    Statement s(m_db, sql.c_str());
    if (!s) {
        noteReadError();
        return std::nullopt;
    }
    int index = 1;
    for (const std::optional<std::string>& text : texts) {
        if (text) {
            s.bindText(index++, *text);
        } else {
            sqlite3_bind_null(s.stmt, index++);
        }
    }
    for (std::int64_t number : numbers) sqlite3_bind_int64(s.stmt, index++, number);
    const int step = sqlite3_step(s.stmt);
    if (step == SQLITE_ROW) return runFrom(s);
    if (step != SQLITE_DONE) noteReadError();
    return std::nullopt;
}

std::optional<RunInfo> HistoryStore::run(std::int64_t id) { return queryOne("WHERE id = ?", {}, {id}); }

std::optional<RunInfo> HistoryStore::newestComplete() {
    return queryOne("WHERE outcome IN (0, 3) ORDER BY id DESC LIMIT 1", {}, {});
}

std::optional<RunInfo> HistoryStore::previousComparable(const RunInfo& run) {
    const std::int64_t before = run.id > 0 ? run.id : std::numeric_limits<std::int64_t>::max();
    // `IS` matches NULL with NULL: a run whose sort and region are not known
    // finds only the runs whose are not known either.
    const std::string kQuery =
        "WHERE kind = ? AND subject = ? AND sort IS ? AND region IS ? AND outcome IN (0, 3) AND id < ? ";
    std::optional<std::string> sort, region;
    if (run.queryKnown) {
        sort = run.sort;
        region = run.region;
    }
    const std::vector<std::optional<std::string>> texts = {run.kind, run.subject, sort, region};
    if (auto same = queryOne(kQuery + "AND pages = ? ORDER BY id DESC LIMIT 1", texts, {before, run.pages}))
        return same;
    return queryOne(kQuery + "ORDER BY id DESC LIMIT 1", texts, {before});
}

std::vector<RunRow> HistoryStore::rows(std::int64_t runId, bool comparedOnly) {
    std::vector<RunRow> result;
    if (m_db == nullptr) return result;
    // Rows of a file without the page column have no page (0: not known).
    const std::string page = m_hasPageColumn ? "page" : "NULL";
    const std::string sql =
        comparedOnly ? "SELECT item, title, seller, stime, sales, stock, price, " + page +
                           " FROM items WHERE run = ? ORDER BY pos"
                     : "SELECT item, title, url, seller, stime, etime, minutes, sales, stock, mall, price,"
                       " location, " +
                           page + " FROM items WHERE run = ? ORDER BY pos";
    Statement s(m_db, sql.c_str());
    if (!s) {
        noteReadError();
        return result;
    }
    sqlite3_bind_int64(s.stmt, 1, runId);
    // The file is input: the vector grows with the rows actually read, never
    // by the row count the run claims.
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        RunRow row;
        row.key = s.text(0);
        table::ItemRecord& r = row.record;
        int column = 1;
        if (comparedOnly) {
            for (std::string* field : {&r.title, &r.seller, &r.startTime, &r.sales, &r.stock, &r.price}) {
                *field = s.text(column++);
            }
        } else {
            for (std::string* field : {&r.title, &r.url, &r.seller, &r.startTime, &r.endTime, &r.minutesLeft,
                                       &r.sales, &r.stock, &r.isMall, &r.price, &r.location}) {
                *field = s.text(column++);
            }
        }
        row.page = sqlite3_column_int(s.stmt, column);  // NULL reads as 0
        result.push_back(std::move(row));
    }
    if (step != SQLITE_DONE) noteReadError();
    return result;
}

int HistoryStore::prune(item::DateTime before, std::string& error) {
    if (m_db == nullptr && !open(error)) return -1;
    Transaction transaction(m_db);
    if (!transaction.begin(error)) return -1;
    Statement items(m_db, "DELETE FROM items WHERE run IN (SELECT id FROM runs WHERE at < ?)");
    Statement runs(m_db, "DELETE FROM runs WHERE at < ?");
    if (!items || !runs) {
        error = sqlite3_errmsg(m_db);
        return -1;
    }
    const std::int64_t limit = item::dateTimeToSeconds(before);
    sqlite3_bind_int64(items.stmt, 1, limit);
    sqlite3_bind_int64(runs.stmt, 1, limit);
    if (sqlite3_step(items.stmt) != SQLITE_DONE || sqlite3_step(runs.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return -1;
    }
    const int removed = sqlite3_changes(m_db);
    return transaction.commit(error) ? removed : -1;
}

namespace {

RunInfo runOfWalk(const item::Clock& clock, const std::vector<table::ItemRecord>& rows,
                  const WalkRecord& walk) {
    RunInfo run;
    run.time = clock.now();
    run.kind = std::string(walk.kind);
    run.subject = querySubject(walk.subject);
    run.pages = walk.pages;
    run.rows = static_cast<std::int64_t>(rows.size());
    run.outcome = outcomeOf(rows, walk.stopped, walk.interrupted, walk.listPagesLost);
    if (run.kind == kKindKeyword) {
        run.sort = walk.sort;
        run.region = walk.region;
    }
    if (run.kind == kKindCategory) run.name = querySubject(walk.name);
    for (const int page : walk.lostPages) {
        if (page >= 1 && page <= run.pages) run.lostPages.push_back(page);
    }
    // A count of lost pages without all of them named leaves which ones open.
    run.lostPagesKnown = static_cast<int>(walk.lostPages.size()) >= walk.listPagesLost;
    if (!run.lostPagesKnown) run.lostPages.clear();
    return run;
}

}  // namespace

RunInfo walkRun(const item::Clock& clock, const table::ResultTable& table, const WalkRecord& walk) {
    return runOfWalk(clock, table.snapshot(), walk);
}

RunList listRuns(const std::filesystem::path& dataDir) {
    RunList list;
    HistoryStore store(historyFile(dataDir));
    if (!store.openExisting(list.error)) {
        list.missing = store.missing();
        if (list.missing) list.error.clear();
        return list;
    }
    list.runs = store.runs();
    if (!store.readError().empty()) {
        list.runs.clear();
        list.error = store.readError();
    }
    return list;
}

std::optional<RunInfo> recordWalk(const std::filesystem::path& dataDir, const item::Clock& clock,
                                  const table::ResultTable& table, const WalkRecord& walk, std::string& error,
                                  bool enabled) {
    if (!enabled || !historyKept(dataDir)) return std::nullopt;
    const std::vector<table::ItemRecord> rows = table.snapshot();
    RunInfo run = runOfWalk(clock, rows, walk);
    HistoryStore store(historyFile(dataDir));
    run.id = store.record(run, rows, error, walk.pageEnds);
    if (run.id == 0) return std::nullopt;
    return run;
}

}  // namespace shelfwatch::history
