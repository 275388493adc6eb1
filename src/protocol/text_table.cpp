/*
 * Writes a row of fields as one line of text. Both formats pass each field through Cell first and
 * then apply their own separators and quoting.
 */
#include "protocol/text_table.h"

#include "protocol/printable_text.h"

namespace quorix {
namespace {

std::string Cell(const std::string& field) {
  // Breaks are kept so that FormulaGuarded still sees a leading tab or CR.
  return FormulaGuarded(SafeText(field, Breaks::Keep));
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) line += ',';
    const std::string text = Cell(fields[f]);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      line += text;
      continue;
    }
    line += '"';
    for (char c : text) {
      // A quote is written twice, so a"b becomes "a""b".
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

std::string TabLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) line += '\t';
    // Runs after the guard, so a cell starting with a tab becomes ' and a space.
    for (char c : Cell(fields[f])) line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return line + "\n";
}

}  // namespace quorix
