#pragma once
// File system helpers and the CSV export and import of tables, all static.
// Failures are reported by the result; most also leave a text in the
// process-wide last-error string (DEBUG::getLastErrorString), which the user
// interface shows: read it on the same thread right after the failing call.
//
// Paths are plain strings; child paths are the directory + "/" + name.
// Directory walks do not follow symbolic links: a link is listed, copied as
// the file it names, or removed itself, never descended into.
#include <string>
#include <vector>

#include "util/KVUtil.h"

namespace zel {
namespace data {
class TTable;
}
namespace util {

class FileUtil {
public:
    // --- existence and kind ---
    // True when the path is a file that can be opened for reading (a
    // directory is not).
    static bool fileExists(std::string path);
    // True when the path is an existing directory.
    static bool pathExists(std::string path);
    // -1 missing, 0 regular file, 1 directory, 2 anything else.
    static int isPathOrFile(std::string path);
    // 0 on success (note the sense), with the size of the disk holding the
    // path and the space free for this process, in MiB; 1 and two zeros
    // when the disk cannot be queried.
    static int getPathSpace(std::string path, float& totalMiB, float& freeMiB);
    // "./data/" unless the internal export-directory setting holds another
    // ("" when no USB disk is present); the argument is not used.
    static std::string getExportDir(std::string name);

    // --- creating and writing ---
    // One directory, its parent must exist. False, "create path fail.", also
    // when it exists already.
    static bool createPath(std::string path);
    // Writes `text` over the file (mode 0) or at its end (mode 1), creating
    // it when missing. False with "the param mode can be 0 or 1." for another
    // mode, "file open fail." when the file cannot be opened or written.
    static bool createTxtFile(std::string path, std::string text, int mode);

    // --- copying ---
    // Copies the file into the existing directory under its own name
    // (replacing a file of that name). False when the source is not a file,
    // the directory is missing, or the copy fails; no last-error text.
    static bool copyFile(std::string source, std::string destDir);
    // Copies the file to the full path `destFile`. False with "source file
    // not exists.", "source file open fail.", "dest file open fail." or,
    // when the bytes could not all be written, "dest file write fail.".
    static bool copyFile2(std::string source, std::string destFile);
    // Copies the tree under `sourceDir` into the existing `destDir`,
    // creating subdirectories; stops with false at the first failure (what
    // was copied stays).
    static bool copyPath(std::string sourceDir, std::string destDir);
    // A copy whose target is the source file itself changes nothing and
    // succeeds: opening the target would otherwise truncate the source.

    // --- removing ---
    // False with "file not exists" when it is not a file, "unknown error."
    // when the deletion fails.
    static bool removeFile(std::string path);
    // Deletes the entries of `dir` whose whole name matches the POSIX
    // extended regular expression; a level-1 line "deleted file: <name>" for
    // each.
    static void removeFiles(std::string dir, std::string pattern);
    // Deletes the tree and the directory itself; true when the directory is
    // gone. Stops at the first failure (what was deleted stays deleted).
    // Nothing but directories is opened, and those without following a link:
    // files, links, FIFOs, sockets and device nodes are unlinked as they
    // are. A link is removed itself, never what it points to, at every level
    // and also when `dir` itself is one (true once the link is gone); each
    // entry is reached from its folder's open descriptor, so a folder
    // swapped for a link while the deletion runs is not followed either.
    // False for a regular file or a missing path. A directory on another
    // file system than `dir` (something mounted inside the tree) is not
    // entered: the deletion stops there with false. A path whose last part
    // is "." or ".." is refused with a WARN before anything is removed.
    static bool removePath(std::string dir);
    // removePath then createPath: an empty directory stays at the path. When
    // the path is a link, the link is replaced by that empty directory and
    // what it pointed to is left alone.
    static bool clearPath(std::string dir);

    // --- reading and listing ---
    // Appends the file's lines joined by "\n" (no final line end) to `text`.
    // False with "file not exists." or "file open fail.".
    static bool readTxtFile(std::string path, std::string& text);
    // One pair per entry of `dir` in directory order: key = name, value =
    // the directory (one trailing "/" dropped from a path longer than two
    // characters). False when the directory or an entry cannot be read
    // (pairs appended so far stay). An entry removed between reading the
    // directory and examining it is left out; the listing goes on.
    static bool getPathFile(std::string dir, std::vector<KV_Str_Str>& list);
    // The same for the whole tree in pre-order (a directory's pair before its
    // contents); each pair's value is the directory holding the entry.
    static bool getPathContent(std::string dir, std::vector<KV_Str_Str>& list);

    // --- CSV (FileUtilCsv.cpp) ---
    // Files: a header line of the column names, one line per row, "\n" after
    // every line, UTF-8 without a byte-order mark (a table without columns:
    // an empty file). A cell holding a comma, a
    // quote, CR or LF is quoted (inner quotes doubled); other cells are
    // written as they are. Both exports write under a temporary name beside
    // the file and rename it into place when complete: a failed or killed
    // export leaves the previous file as it was.
    //
    // 0 when written, and also when `overwrite` is false and the file exists
    // (nothing written, level-1 line "export file exist, skipped. <path>");
    // 1 when the file cannot be opened or written.
    static int exportTableToFile(data::TTable& table, std::string const& path, bool overwrite);
    // Replaces the table's content with the file's. 1 when the path is not a
    // regular file, 2 when it cannot be read, 3 when it is empty or holds
    // only empty lines (as a table without columns exports; the table
    // unchanged), 4 when the text is refused (a line of more than 4096
    // fields or a field above 1 MiB; ERR line and last error, the table
    // unchanged), else 0.
    static int importTableFromFile(data::TTable& table, std::string const& path);
    // Writes the table or view `table` of the SQLite file `dbFile` (or the
    // result of `query`, which must still name an existing `table`) to
    // `csvFile`, 500 rows at a time. The export reads through a connection of
    // its own, so connections other parts of the system hold on the file are
    // not disturbed. True when the whole result was written; otherwise false
    // with the reason in `error` and in the last-error text (`error` is left
    // alone on success).
    static bool exportDB2CSV(std::string const& dbFile, std::string const& table,
                             std::string const& query, std::string const& csvFile,
                             std::string& error);
    static bool exportDB2CSV(std::string const& dbFile, std::string const& table,
                             std::string const& csvFile, std::string& error);
    // With `async` false, the export above. With `async` true, the export
    // runs on an asynchronous worker of the calling thread's application and
    // the call returns true at once; when it ends, the user-interface thread
    // shows `okText` or `failText` in a message box. The background form
    // never writes `error`: the outcome lives with the job. Without an
    // application nothing starts: false, with the reason in `error`.
    static bool exportDB2CSV(std::string const& dbFile, std::string const& table,
                             std::string const& query, std::string const& csvFile,
                             std::string& error, bool async, std::string const& okText,
                             std::string const& failText);
};

}  // namespace util
}  // namespace zel
