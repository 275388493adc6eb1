#include "cli/output_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/printable_text.h"
#include "protocol/text_table.h"

namespace quorix::cli {

namespace {

nlohmann::ordered_json Cell(const Column& column, const std::string& text) {
  if (text == kUnknownCell) return nullptr;
  switch (column.kind) {
    case JsonKind::Number: {
      // Cells of number columns are decimal texts of our own making; an empty one
      // (no value) becomes null.
      if (text.empty()) return nullptr;
      char* end = nullptr;
      if (text.find('.') != std::string::npos) {
        const double v = std::strtod(text.c_str(), &end);
        if (*end == '\0') return v;
        return text;
      }
      errno = 0;
      const long long v = std::strtoll(text.c_str(), &end, 10);
      if (*end == '\0' && errno == 0) return v;
      return text;
    }
    case JsonKind::Boolean:
      return text == "yes" || text == "true";
    case JsonKind::Text:
      break;
  }
  return text;
}

// Keys keep the order of the columns. A row shorter than the columns gets empty cells, which
// become null, false or "" by kind; extra cells are ignored.
nlohmann::ordered_json Object(const std::vector<Column>& columns,
                              const std::vector<std::string>& row) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (size_t c = 0; c < columns.size(); ++c) {
    object[columns[c].key] = Cell(columns[c], c < row.size() ? row[c] : std::string());
  }
  return object;
}

// DEL, the C1 controls (a VTE terminal takes U+009B as CSI) and the bidirectional
// controls, which the dump leaves raw: a terminal would act on them.
bool TerminalActsOn(uint32_t c) {
  return c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The dump with those characters as \u escapes, which parse back to the same text.
// The dump is valid UTF-8 and its own syntax ASCII, so each one is inside a string.
std::string EscapeTerminalControls(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size();) {
    const auto b0 = static_cast<unsigned char>(json[i]);
    const size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (n > json.size() - i) {  // not from the dump
      out.append(json, i);
      break;
    }
    uint32_t c = n == 1 ? b0 : b0 & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
    if (TerminalActsOn(c)) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(json, i, n);
    }
    i += n;
  }
  return out;
}

// Texts from switches are not always UTF-8; invalid bytes become U+FFFD instead
// of ending the output.
std::string Dump(const nlohmann::ordered_json& j, int indent) {
  return EscapeTerminalControls(
      j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view text) {
  if (text == "table") return Format::Table;
  if (text == "json") return Format::Json;
  if (text == "csv") return Format::Csv;
  return std::nullopt;
}

void FitColumns(OutputTable& table, size_t width) {
  if (table.fitOrder.empty()) return;
  // Widths as WriteTable measures them.
  std::vector<size_t> widths(table.columns.size());
  for (size_t c = 0; c < table.columns.size(); ++c) {
    widths[c] = table.header ? table.columns[c].header.size() : 0;
    for (const auto& row : table.rows)
      if (c < row.size()) widths[c] = std::max(widths[c], SafeText(row[c]).size());
  }
  std::vector<bool> kept(table.columns.size(), false);
  size_t used = 0;
  for (const std::string& key : table.fitOrder) {
    auto it = std::find_if(table.columns.begin(), table.columns.end(),
                           [&](const Column& c) { return c.key == key; });
    if (it == table.columns.end()) continue;
    const size_t c = static_cast<size_t>(it - table.columns.begin());
    const size_t need = (used == 0 ? 0 : used + 2) + widths[c];
    if (kept[c] || (used != 0 && need > width)) continue;
    kept[c] = true;
    used = need;
  }
  std::vector<std::string> keys;
  for (size_t c = 0; c < table.columns.size(); ++c)
    if (kept[c]) keys.push_back(table.columns[c].key);
  SelectFields(table, keys);
}

void WriteTable(std::ostream& out, const OutputTable& table) {
  std::vector<size_t> width(table.columns.size());
  for (size_t c = 0; c < table.columns.size(); ++c)
    width[c] = table.header ? table.columns[c].header.size() : 0;
  std::vector<std::vector<std::string>> shown;
  shown.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      // A switch's name must not move the cursor or change the terminal.
      const std::string cell = c < row.size() ? row[c] : std::string();
      cells.push_back(cell == kUnknownCell ? std::string() : SafeText(cell));
      width[c] = std::max(width[c], cells.back().size());
    }
    shown.push_back(std::move(cells));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size()) text.append(width[c] - cells[c].size() + 2, ' ');
    }
    out << text << '\n';
  };
  std::vector<std::string> headers;
  for (const Column& column : table.columns) headers.push_back(column.header);
  if (table.header) line(headers);
  for (const auto& cells : shown) line(cells);
}

void WriteCsv(std::ostream& out, const OutputTable& table) {
  std::vector<std::string> keys;
  for (const Column& column : table.columns) keys.push_back(column.key);
  if (table.header) out << CsvLine(keys);
  for (const auto& row : table.rows) {
    std::vector<std::string> cells(keys.size());
    for (size_t c = 0; c < cells.size() && c < row.size(); ++c)
      if (row[c] != kUnknownCell) cells[c] = row[c];
    out << CsvLine(cells);
  }
}

void WriteJson(std::ostream& out, const OutputTable& table) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& row : table.rows) array.push_back(Object(table.columns, row));
  out << Dump(array, 2) << '\n';
}

std::string JsonLine(const std::vector<Column>& columns, const std::vector<std::string>& row) {
  return Dump(Object(columns, row), -1);
}

void Write(std::ostream& out, const OutputTable& table, Format format) {
  switch (format) {
    case Format::Table:
      WriteTable(out, table);
      break;
    case Format::Json:
      WriteJson(out, table);
      break;
    case Format::Csv:
      WriteCsv(out, table);
      break;
  }
}

// The loop condition is <= so that a trailing comma is seen: for "ip," the second turn starts at
// 3, the size of the text, finds an empty name and refuses it. Empty text is refused the same way.
std::optional<std::vector<std::string>> ParseFields(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (end == start) return std::nullopt;
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Looks up every key before changing anything, so an unknown key leaves the table as it was. A key
// named twice gives the column twice in table and CSV, but once in JSON, where the second
// assignment lands on the same key.
std::string SelectFields(OutputTable& table, const std::vector<std::string>& fields) {
  if (fields.empty()) return "";
  std::vector<size_t> picked;
  for (const std::string& key : fields) {
    auto it = std::find_if(table.columns.begin(), table.columns.end(),
                           [&](const Column& c) { return c.key == key; });
    if (it == table.columns.end()) {
      std::string known;
      for (const Column& c : table.columns) known += (known.empty() ? "" : ",") + c.key;
      return "unknown field: " + key + " (fields: " + known + ")";
    }
    picked.push_back(static_cast<size_t>(it - table.columns.begin()));
  }
  std::vector<Column> columns;
  for (size_t i : picked) columns.push_back(table.columns[i]);
  for (auto& row : table.rows) {
    std::vector<std::string> cells;
    for (size_t i : picked) cells.push_back(i < row.size() ? row[i] : std::string());
    row = std::move(cells);
  }
  table.columns = std::move(columns);
  return "";
}

// Runs SelectFields on a table without rows, so both give the same error text.
std::string FieldsError(const std::vector<Column>& columns, const OutputOptions& options) {
  OutputTable probe;
  probe.columns = columns;
  return SelectFields(probe, options.fields);
}

void Write(std::ostream& out, OutputTable table, const OutputOptions& options) {
  if (options.quiet) return;
  SelectFields(table, options.fields);
  table.header = table.header && options.header;
  if (options.format == Format::Table && options.fields.empty() && !options.wide &&
      options.width > 0)
    FitColumns(table, options.width);
  Write(out, table, options.format);
}

RowStream::RowStream(std::vector<Column> columns, OutputOptions options)
    : columns_(std::move(columns)), options_(std::move(options)) {}

// JSON lines and the table format have no header here, so they return true without writing.
bool RowStream::Begin(std::ostream& out) {
  if (options_.quiet || options_.format != Format::Csv || !options_.header) return true;
  OutputTable empty;
  empty.columns = columns_;
  SelectFields(empty, options_.fields);
  Write(out, empty, Format::Csv);
  out.flush();
  return out.good();
}

// The header is off because Begin has already dealt with it. As the table holds one row,
// WriteTable sizes the columns to that row alone.
bool RowStream::Row(std::ostream& out, const std::vector<std::string>& row) {
  if (options_.quiet) return true;
  OutputTable one;
  one.columns = columns_;
  one.rows.push_back(row);
  one.header = false;
  SelectFields(one, options_.fields);
  if (options_.format == Format::Json) {
    out << JsonLine(one.columns, one.rows[0]) << '\n';
  } else {
    Write(out, one, options_.format);
  }
  // Flushing first lets good() report a write that failed for this row, so the caller can stop.
  out.flush();
  return out.good();
}

}  // namespace quorix::cli
