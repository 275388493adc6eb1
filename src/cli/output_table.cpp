#include "cli/output_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "protocol/printable_text.h"
#include "protocol/text_table.h"

namespace quorix::cli {

namespace {

nlohmann::ordered_json Cell(const Column& column, const std::string& text) {
  switch (column.kind) {
    case JsonKind::Number: {
      // Cells of number columns are decimal texts of our own making; an empty one
      // (no value) becomes null.
      if (text.empty()) return nullptr;
      try {
        return std::stoll(text);
      } catch (...) {
        return text;
      }
    }
    case JsonKind::Boolean:
      return text == "yes" || text == "true";
    case JsonKind::Text:
      break;
  }
  return text;
}

nlohmann::ordered_json Object(const std::vector<Column>& columns,
                              const std::vector<std::string>& row) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (size_t c = 0; c < columns.size(); ++c) {
    object[columns[c].key] = Cell(columns[c], c < row.size() ? row[c] : std::string());
  }
  return object;
}

// Texts from switches are not always UTF-8; invalid bytes become U+FFFD instead
// of ending the output.
std::string Dump(const nlohmann::ordered_json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view text) {
  if (text == "table") return Format::Table;
  if (text == "json") return Format::Json;
  if (text == "csv") return Format::Csv;
  return std::nullopt;
}

void WriteTable(std::ostream& out, const OutputTable& table) {
  std::vector<size_t> width(table.columns.size());
  for (size_t c = 0; c < table.columns.size(); ++c) width[c] = table.columns[c].header.size();
  std::vector<std::vector<std::string>> shown;
  shown.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      // A switch's name must not move the cursor or change the terminal.
      cells.push_back(SafeText(c < row.size() ? row[c] : std::string()));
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
  line(headers);
  for (const auto& cells : shown) line(cells);
}

void WriteCsv(std::ostream& out, const OutputTable& table) {
  std::vector<std::string> keys;
  for (const Column& column : table.columns) keys.push_back(column.key);
  out << CsvLine(keys);
  for (const auto& row : table.rows) {
    std::vector<std::string> cells(row.begin(), row.begin() + std::min(row.size(), keys.size()));
    cells.resize(keys.size());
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

}  // namespace quorix::cli
