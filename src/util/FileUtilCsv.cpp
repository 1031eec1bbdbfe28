// CSV export and import of table variables and SQLite database files.
#include <cstdio>
#include <memory>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"

#include "db/internal/DBSqlite.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "type/internal/TableCsv.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/internal/LogText.h"
#include "util/internal/ReplacingFile.h"

namespace zel {
namespace util {

namespace {

constexpr const char* kWriteFailed = "Failed to write to CSV file";

bool fail(std::string& error, const std::string& text) {
    error = text;
    DEBUG::setLastErrorString(text);
    return false;
}

// A name the existence check has confirmed, as a quoted SQL identifier.
std::string quotedName(const std::string& name) { return data::internal::quotedSqlName(name); }

using internal::ReplacingFile;

bool writeLine(ReplacingFile& out, const std::vector<std::string>& fields, std::string& buf) {
    buf.clear();
    data::internal::appendCsvLine(buf, fields);
    buf += '\n';
    return out.write(buf);
}

}  // namespace

int FileUtil::exportTableToFile(data::TTable& table, std::string const& path, bool overwrite) {
    if (!overwrite && fileExists(path)) {
        ZLOG(1, "export file exist, skipped. %s", path.c_str());
        return 0;
    }
    // The previous file stays until the new one is complete.
    ReplacingFile out(path);
    if (!out.isOpen()) return 1;
    std::string buf;
    // A table without columns has no header: its file is empty, which an
    // import reads as empty (a lone line end would read the same).
    const std::vector<std::string> names = table.getColumnNames();
    if (!names.empty()) writeLine(out, names, buf);
    for (int i = 0; !names.empty() && i < table.size(); ++i) {
        std::vector<std::string> row = table.getRow(i);
        if (row.empty()) break;  // rows removed by another thread meanwhile
        if (!writeLine(out, row, buf)) break;
    }
    // A full disk or a pulled USB stick must not pass for a written file.
    if (!out.commit()) {
        ZLOG(2, "export to %s failed while writing", path.c_str());
        return 1;
    }
    return 0;
}

int FileUtil::importTableFromFile(data::TTable& table, std::string const& path) {
    if (isPathOrFile(path) != 0) return 1;
    std::string text;
    if (!readTxtFile(path, text)) return 2;
    data::internal::dropByteOrderMark(text);
    if (data::internal::isBlankCsv(text)) return 3;
    std::string error;
    if (!data::internal::setTableFromCsv(table, text, error)) {
        ZLOG(3, "import of %s refused, table unchanged: %s", path.c_str(), error.c_str());
        DEBUG::setLastErrorString(error);
        return 4;
    }
    return 0;
}

bool FileUtil::exportDB2CSV(std::string const& dbFile, std::string const& table,
                            std::string const& csvFile, std::string& error) {
    return exportDB2CSV(dbFile, table, "", csvFile, error);
}

bool FileUtil::exportDB2CSV(std::string const& dbFile, std::string const& table,
                            std::string const& query, std::string const& csvFile,
                            std::string& error) {
    if (!fileExists(dbFile)) {
        const std::string text = "db file is not exist. " + dbFile;
        std::fputs(("[zel export]" + internal::escapeControls(text) + "\n").c_str(), stdout);
        std::fflush(stdout);
        return fail(error, text);
    }
    // The previous file stays until the new one is complete: a failed or
    // killed export leaves it as it was.
    ReplacingFile out(csvFile);
    if (!out.isOpen()) {
        ZLOG(2, "csv file open failed.");
        return fail(error, "csv file open failed.");
    }
    // A connection of the export's own: the cached connection of this file
    // may be in use by other threads (event refresher, sampling, the user
    // interface), so the export neither shares nor closes it.
    db::DBSqlite db;
    if (!db.connect(dbFile, "", "", "", 3306)) {
        ZLOG(2, "DB open failed.");
        return fail(error, "DB open failed.");
    }
    data::TTable page("", "", "");
    db.query("SELECT name FROM sqlite_master WHERE (type='table' OR type='view') AND name='" +
                 StringUtil::sqlEsc(table) + "'",
             &page);
    if (page.size() == 0) {
        ZLOG(2, "table is not exist. %s\n", table.c_str());
        return fail(error, table + " is not exist.");
    }
    const std::string source = query.empty() ? quotedName(table) : "(" + query + ") tmptable";
    // Every row comes from one snapshot of the file: writers that add rows
    // or cap the table meanwhile (write-ahead log) change nothing of it. One
    // statement stepped to its end: each row is written as it is read, so the
    // work grows with the rows and only one row is held at a time. The
    // connection's destructor ends the read on every return.
    db.begin_transaction();
    auto* stmt = static_cast<sqlite3_stmt*>(db.getStatement("SELECT * FROM " + source));
    if (!stmt) {
        ZLOG(2, "export of %s not started: %s", table.c_str(), db::dl_sqlite3_errmsg(static_cast<sqlite3*>(db.getDb())));
        return fail(error, "DB read failed.");
    }
    struct Finalize {
        db::DBSqlite& db;
        ~Finalize() { db.closeStatment(); }
    } finalize{db};
    const int columns = db::dl_sqlite3_column_count(stmt);
    std::vector<std::string> fields(static_cast<size_t>(columns));
    std::string buf;
    size_t rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = db::dl_sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows++ == 0) {
            for (int c = 0; c < columns; ++c) {
                const char* name = db::dl_sqlite3_column_name(stmt, c);
                fields[static_cast<size_t>(c)] = name ? name : "";
            }
            if (!writeLine(out, fields, buf)) return fail(error, kWriteFailed);
        }
        // SQL NULL is an empty cell.
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = db::dl_sqlite3_column_text(stmt, c);
            fields[static_cast<size_t>(c)] = text ? reinterpret_cast<const char*>(text) : "";
        }
        if (!writeLine(out, fields, buf)) return fail(error, kWriteFailed);
    }
    if (rc != SQLITE_DONE) {
        // Rows missing from the end of the file must not pass for a complete
        // export.
        ZLOG(2, "export of %s stopped: %s", table.c_str(), db::dl_sqlite3_errmsg(static_cast<sqlite3*>(db.getDb())));
        return fail(error, "DB read failed.");
    }
    if (rows == 0) {
        ZLOG(2, "no data in table %s.\n", table.c_str());
        return fail(error, table + " has no data.");
    }
    if (!out.commit()) return fail(error, kWriteFailed);
    return true;
}

bool FileUtil::exportDB2CSV(std::string const& dbFile, std::string const& table,
                            std::string const& query, std::string const& csvFile,
                            std::string& error, bool async, std::string const& okText,
                            std::string const& failText) {
    if (!async) return exportDB2CSV(dbFile, table, query, csvFile, error);
    IRuntime* runtime = getRuntime();
    HmiAppBase* app = runtime ? runtime->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        ZLOG(2, "background export of %s: no application to report to, not started", table.c_str());
        return fail(error, "no application for the background export.");
    }
    // Shared by the job (worker thread) and its completion (user-interface
    // thread); the caller's string may be gone by the time either runs.
    struct Outcome {
        bool ok = false;
        std::string error;
    };
    auto outcome = std::make_shared<Outcome>();
    base::internal::libraryWorker(app)
        ->invoke([outcome, dbFile, table, query, csvFile] {
            outcome->ok = exportDB2CSV(dbFile, table, query, csvFile, outcome->error);
        })
        ->onFinished([outcome, okText, failText] {
            IRuntime* rt = getRuntime();
            IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
            const std::string& text = outcome->ok ? okText : failText;
            IDialog* box = pages ? pages->getMessageBox(text, 0) : nullptr;
            if (!box) {
                ZLOG(2, "background export finished (%s); no message box to show it", text.c_str());
                return;
            }
            box->show();
        })
        ->start();
    return true;
}

}  // namespace util
}  // namespace zel
