#include "type/internal/TableCsv.h"

namespace zel {
namespace data {
namespace internal {

namespace {

enum class State { FieldStart, Unquoted, Quoted };

}  // namespace

bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error,
              std::vector<std::size_t>* recordLines) {
    records.clear();
    if (recordLines) recordLines->clear();
    // The line the current record began on.
    std::size_t recordLine = 1;
    std::vector<std::string> fields;
    std::string field;
    // Whether the current line holds anything (a character or a quote): a
    // line without is skipped, while `""` is a line of one empty field.
    bool lineHasContent = false;
    State state = State::FieldStart;
    const std::size_t n = text.size();

    auto endLine = [&]() {
        if (lineHasContent) {
            fields.push_back(std::move(field));
            records.push_back(std::move(fields));
            if (recordLines) recordLines->push_back(recordLine);
        }
        fields.clear();
        field.clear();
        lineHasContent = false;
        state = State::FieldStart;
    };

    std::size_t line = 1;
    auto refuse = [&](const std::string& why) {
        error = "CSV line " + std::to_string(line) + ": " + why;
        records.clear();
        if (recordLines) recordLines->clear();
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (field.size() > kCsvMaxCellBytes)
            return refuse("a cell longer than " + std::to_string(kCsvMaxCellBytes) + " bytes");
        const char c = text[i];
        if (state == State::Quoted) {
            if (c == '\n') ++line;
            if (c != '"') {
                field.push_back(c);
            } else if (i + 1 < n && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else {
                // Closing quote; anything up to the next separator is kept.
                state = State::Unquoted;
            }
            continue;
        }
        switch (c) {
        case ',':
            fields.push_back(std::move(field));
            // A separator always opens one field more.
            if (fields.size() >= kCsvMaxColumns)
                return refuse("more than " + std::to_string(kCsvMaxColumns) + " columns");
            field.clear();
            lineHasContent = true;
            state = State::FieldStart;
            break;
        case '\n':
            endLine();
            ++line;
            recordLine = line;
            break;
        case '\r':
            // A line end written as CRLF (or a CR closing the text) reads like LF.
            if (i + 1 == n || text[i + 1] == '\n') break;
            field.push_back(c);
            lineHasContent = true;
            state = State::Unquoted;
            break;
        case '"':
            lineHasContent = true;
            if (state == State::FieldStart) {
                state = State::Quoted;
            } else {
                field.push_back(c);
            }
            break;
        default:
            field.push_back(c);
            lineHasContent = true;
            state = State::Unquoted;
            break;
        }
    }
    if (field.size() > kCsvMaxCellBytes)
        return refuse("a cell longer than " + std::to_string(kCsvMaxCellBytes) + " bytes");
    // The last line has no line end; an unterminated quoted field ends here.
    endLine();
    return true;
}

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

bool isBlankCsv(const std::string& text) { return text.find_first_not_of("\r\n") == std::string::npos; }

bool csvNeedsQuotes(const std::string& field) {
    return field.find_first_of(",\"\r\n") != std::string::npos || field.compare(0, 3, kByteOrderMark) == 0;
}

void dropByteOrderMark(std::string& text) {
    if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
}

void appendCsvField(std::string& out, const std::string& field) {
    if (!csvNeedsQuotes(field)) {
        out += field;
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendCsvLine(std::string& out, const std::vector<std::string>& fields) {
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back(',');
        appendCsvField(out, fields[i]);
    }
    if (out.size() == start && !fields.empty()) out += "\"\"";
}

}  // namespace internal
}  // namespace data
}  // namespace zel
