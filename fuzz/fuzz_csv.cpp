// Any bytes as a CSV table (pragant-cli provision's sites and reports): the reader never
// fails on them, says where a text is no CSV, and what it reads writes back to a text that
// reads as the same records.

#include "Csv.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const CsvTable table = parseCsv(text);
    FUZZ_CHECK(table.records.size() == table.lines.size());
    qsizetype line = 0;
    for (qsizetype i = 0; i < table.records.size(); ++i) {
        FUZZ_CHECK(!table.records.at(i).isEmpty());
        FUZZ_CHECK(table.lines.at(i) > line);
        line = table.lines.at(i);
    }
    if (!table.ok()) {
        FUZZ_CHECK(table.errorLine >= 1);
        return 0;
    }
    const CsvTable again = parseCsv(csvText(table.records));
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.records == table.records);
    return 0;
}
