// Rows of cell texts written out for other programs: RFC 4180 CSV and the
// tab-separated text of the clipboard. Cells are outside input: both are valid
// UTF-8 without control characters that would reach a terminal (SafeText), and
// a cell a spreadsheet would take as a formula gets a leading '.
#pragma once

#include <string>
#include <vector>

namespace quorix {

// RFC 4180: fields separated by commas, a field holding a comma, a quote, CR or LF
// put in quotes with its quotes doubled, every line ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// Tab-separated, one line ended by LF; tabs and line breaks in a cell become
// spaces so that each row stays one line of cells.
std::string TabLine(const std::vector<std::string>& fields);

}  // namespace quorix
