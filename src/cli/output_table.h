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

// The cell of a value not known yet (a switch that has not answered): null in
// JSON, empty in a table and CSV. No switch's text holds a NUL.
inline const std::string kUnknownCell(1, '\0');

struct Column {
  std::string key;     // JSON key and CSV header
  std::string header;  // the table's header
  JsonKind kind = JsonKind::Text;
};

struct OutputTable {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column
  bool header = true;                          // table and CSV: the header line
  // The keys kept first when the table must fit a width (FitColumns); empty: the
  // table always has all its columns.
  std::vector<std::string> fitOrder;
};

// How a command prints: --format, --wide, --fields, --no-header, --quiet.
struct OutputOptions {
  Format format = Format::Table;
  std::vector<std::string> fields;  // keys to print, in this order; empty: all
  bool header = true;
  bool quiet = false;  // nothing on standard output
  bool wide = false;   // the table with all its columns, whatever the width
  size_t width = 0;    // the table's columns fit this width (table_width.h); 0: no limit
};

// The keys of --fields KEY,KEY...: empty names are refused.
std::optional<std::vector<std::string>> ParseFields(std::string_view text);

// The table with only the columns fields names, in that order (all when empty).
// Empty on success, else the error naming the unknown key and the known ones.
std::string SelectFields(OutputTable& table, const std::vector<std::string>& fields);
// The same check for a command's columns before it runs.
std::string FieldsError(const std::vector<Column>& columns, const OutputOptions& options);

// Keeps the columns of table.fitOrder, first to last, that fit width with the
// others kept (two spaces between columns), in the table's own order; the first
// one always stays. A table without a fitOrder is left whole.
void FitColumns(OutputTable& table, size_t width);

void WriteTable(std::ostream& out, const OutputTable& table);
void WriteCsv(std::ostream& out, const OutputTable& table);
void WriteJson(std::ostream& out, const OutputTable& table);
void Write(std::ostream& out, const OutputTable& table, Format format);
// With the options' fields (already checked by SelectFields), header and quiet; a
// table without --fields or --wide fits the options' width.
void Write(std::ostream& out, OutputTable table, const OutputOptions& options);

// Rows written one at a time as they happen (poll --watch): JSON lines, CSV after
// its header line, or the table's cells two spaces apart; each row is flushed.
class RowStream {
 public:
  RowStream(std::vector<Column> columns, OutputOptions options);
  // The CSV header; false when the output failed (a closed pipe, a hung-up terminal).
  bool Begin(std::ostream& out);
  bool Row(std::ostream& out, const std::vector<std::string>& row);

 private:
  std::vector<Column> columns_;
  OutputOptions options_;
};

// One row as a single-line JSON object (for JSON lines).
std::string JsonLine(const std::vector<Column>& columns, const std::vector<std::string>& row);

}  // namespace quorix::cli
