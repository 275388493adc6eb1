// Rows of text printed three ways: aligned columns for people, a JSON array of
// objects with stable keys, or RFC 4180 CSV with a header line. Table and CSV
// cells go out as SafeText (CSV's also guarded against formulas).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::cli {

enum class Format { Table, Json, Csv };

// "table", "json" or "csv"; nullopt for anything else.
std::optional<Format> ParseFormat(std::string_view text);

// How a column's cells appear in JSON; table and CSV print the text as it is.
enum class JsonKind { Text, Number, Boolean };

struct Column {
  std::string key;     // JSON key and CSV header
  std::string header;  // the table's header
  JsonKind kind = JsonKind::Text;
};

struct OutputTable {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column
};

void WriteTable(std::ostream& out, const OutputTable& table);
void WriteCsv(std::ostream& out, const OutputTable& table);
void WriteJson(std::ostream& out, const OutputTable& table);
void Write(std::ostream& out, const OutputTable& table, Format format);

// One row as a single-line JSON object (for JSON lines).
std::string JsonLine(const std::vector<Column>& columns, const std::vector<std::string>& row);

}  // namespace quorix::cli
