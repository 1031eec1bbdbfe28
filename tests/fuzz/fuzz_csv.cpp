// CSV: any text is read or refused by its bounds; what the writer makes of
// the records reads back as the same records; a table set from text and
// written out is stable from then on.
#include "fuzz/FuzzSupport.h"
#include "type/TTable.h"
#include "type/internal/TableCsv.h"

using namespace zel::data;
using Records = std::vector<std::vector<std::string>>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Records records;
    std::string error;
    if (!internal::parseCsv(text, records, error)) {
        ZEL_FUZZ_CHECK(records.empty() && !error.empty());
        return 0;
    }
    for (const auto& r : records) ZEL_FUZZ_CHECK(!r.empty() && r.size() <= internal::kCsvMaxColumns);

    // Writer, then reader: the same records.
    std::string written;
    for (const auto& r : records) {
        internal::appendCsvLine(written, r);
        written += '\n';
    }
    Records back;
    ZEL_FUZZ_CHECK(internal::parseCsv(written, back, error));
    ZEL_FUZZ_CHECK(back == records);
    // Written to a file and imported again: the import's byte-order-mark
    // drop takes nothing of a first cell.
    internal::dropByteOrderMark(written);
    ZEL_FUZZ_CHECK(internal::parseCsv(written, back, error));
    ZEL_FUZZ_CHECK(back == records);

    // Text, table, text: stable after the first pass. Tables are filled
    // cell by cell with a signal each: short texts keep the runs quick.
    if (size > 2048) return 0;
    TTable table("fz", "", "");
    table.set(text);
    const std::string once = table.toStr(0);
    TTable again("fz2", "", "");
    again.set(once);
    ZEL_FUZZ_CHECK(again.toStr(0) == once);
    return 0;
}
