#pragma once
// The CSV text form of tables: one RFC 4180 reader for the whole text and the
// writer's quoting rule. Shared by the table variable and the file import and
// export helpers, so that what one writes the other reads back cell for cell.
#include <cstddef>
#include <string>
#include <vector>

namespace zel {
namespace data {
namespace internal {

// Splits `text` into records of fields. Quoted fields may hold commas,
// doubled quotes, CR and LF. Lenient where the RFC is strict, because files
// come from spreadsheets and hand editing:
// - empty lines (also a lone CR) produce no record;
// - a CR right before a line end or the end of the text, outside quotes, is
//   dropped; any other CR is data;
// - a quote inside an unquoted field is a literal character;
// - text between a closing quote and the next separator is appended;
// - an unterminated quoted field runs to the end of the text.
// Bounded, because the text may come from any file: a record of more than
// kCsvMaxColumns fields or a field of more than kCsvMaxCellBytes bytes
// refuses the whole text (false, the reason in `error`, `records` empty).
constexpr std::size_t kCsvMaxColumns = 4096;
constexpr std::size_t kCsvMaxCellBytes = std::size_t(1) << 20;
// With `recordLines`, the line (from 1) each record begins on, one per record.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error,
              std::vector<std::size_t>* recordLines = nullptr);

// True when the text holds no record at all: nothing but empty lines (CR
// and LF), as empty as an empty text.
bool isBlankCsv(const std::string& text);

// True when `field` has to be quoted: it holds a comma, a quote, CR or LF,
// or starts with a UTF-8 byte-order mark (which a file import drops when
// it opens the text, so a first cell starting with one would lose it).
bool csvNeedsQuotes(const std::string& field);

// Drops a UTF-8 byte-order mark at the start of a file's text: spreadsheet
// programs write one; left in, it would become part of the first cell.
void dropByteOrderMark(std::string& text);

// Appends `field`, wrapped in quotes with inner quotes doubled when it needs
// quoting, unchanged otherwise (so tables without such cells give the plain
// comma-joined form).
void appendCsvField(std::string& out, const std::string& field);

// Appends the fields joined with ",". A line that would be empty (one empty
// field) is written as "" because the reader skips empty lines and the record
// would otherwise vanish.
void appendCsvLine(std::string& out, const std::vector<std::string>& fields);

}  // namespace internal
}  // namespace data
}  // namespace zel
