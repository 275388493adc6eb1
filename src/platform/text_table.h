// Rows of cell texts written out for other programs: RFC 4180 CSV and the
// tab-separated text of the clipboard, both valid UTF-8 whatever bytes the cells
// hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, as the
// window shows it.
std::string ValidUtf8(std::string_view text);

// RFC 4180: fields separated by commas, a field holding a comma, a quote, CR or LF
// put in quotes with its quotes doubled, every line ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// Tab-separated, one line ended by LF; tabs and line breaks in a cell become
// spaces so that each row stays one line of cells.
std::string TabLine(const std::vector<std::string>& fields);

}  // namespace quorix
