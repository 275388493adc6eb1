// --fields, --no-header, --quiet and rows written as they happen: what a script
// reads on standard output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/output_table.h"

namespace quorix::cli {
namespace {

// Checks the text that scripts get from the table writer and the row stream. Verdicts supplies a
// small table whose cells are all text, with two columns marked as numbers for JSON, and Written
// renders it under given options. Whole tables are written at once, so their columns can be padded
// to the widest cell, while RowStream writes each row as it comes. Field choice, header and quiet
// act through the same OutputOptions, and field names are checked separately from writing.
OutputTable Verdicts() {
  OutputTable t;
  t.columns = {{"switch", "Switch"},
               {"bytes", "Bytes", JsonKind::Number},
               {"seconds", "Seconds", JsonKind::Number},
               {"verdict", "Verdict"}};
  t.rows = {{"10.77.1.1", "1300", "0.25", "Upgrade successful"}, {"10.77.1.9", "0", "0.00", "x"}};
  return t;
}

std::string Written(const OutputTable& t, OutputOptions o) {
  std::ostringstream out;
  Write(out, t, o);
  return out.str();
}

TEST(CliOutputOptions, FieldsPickAndOrderColumnsInEveryFormat) {
  OutputOptions o;
  // The reverse of the table's own order, so both the choice and the order are seen to come from
  // fields.
  o.fields = {"verdict", "switch"};
  // The widest verdict has 18 characters and two spaces follow it, so the second column starts at
  // position 20 in each line.
  EXPECT_EQ(Written(Verdicts(), o),
            "Verdict             Switch\n"
            "Upgrade successful  10.77.1.1\n"
            "x                   10.77.1.9\n");
  o.format = Format::Csv;
  o.header = false;
  EXPECT_EQ(Written(Verdicts(), o), "Upgrade successful,10.77.1.1\r\nx,10.77.1.9\r\n");
  o.format = Format::Json;
  // Parsed values are compared, so spacing and key order do not matter. The header option is still
  // off here and takes nothing from the objects.
  EXPECT_EQ(nlohmann::json::parse(Written(Verdicts(), o)),
            nlohmann::json::parse(R"([{"verdict":"Upgrade successful","switch":"10.77.1.1"},
                                      {"verdict":"x","switch":"10.77.1.9"}])"));
  o.format = Format::Table;
  EXPECT_EQ(Written(Verdicts(), o),
            "Upgrade successful  10.77.1.1\nx                   10.77.1.9\n");
  o.quiet = true;
  EXPECT_EQ(Written(Verdicts(), o), "");
}

TEST(CliOutputOptions, UnknownOrEmptyFieldsAreRefusedWithTheKnownKeys) {
  OutputOptions o;
  o.fields = {"switch", "speed"};
  EXPECT_EQ(FieldsError(Verdicts().columns, o),
            "unknown field: speed (fields: switch,bytes,seconds,verdict)");
  o.fields = {"bytes"};
  EXPECT_EQ(FieldsError(Verdicts().columns, o), "");
  // An empty name anywhere refuses the whole list: alone, first, last or between two commas.
  for (const char* bad : {"", ",ip", "ip,", "ip,,mac"}) EXPECT_FALSE(ParseFields(bad)) << bad;
  EXPECT_EQ(*ParseFields("ip,mac"), (std::vector<std::string>{"ip", "mac"}));
}

TEST(CliOutputOptions, NumbersWithDecimalsStayNumbers) {
  OutputOptions o;
  o.format = Format::Json;
  nlohmann::json j = nlohmann::json::parse(Written(Verdicts(), o));
  // Checked first because get<double>() throws if the value is a string.
  ASSERT_TRUE(j[0]["seconds"].is_number());
  EXPECT_DOUBLE_EQ(j[0]["seconds"].get<double>(), 0.25);
  EXPECT_EQ(j[0]["bytes"], 1300);
  EXPECT_TRUE(j[1]["seconds"].is_number());
}

TEST(CliOutputOptions, RowStreamWritesEachRowInItsFormat) {
  const std::vector<Column> columns = {{"time", "Time"}, {"ip", "IP Address"}, {"state", "State"}};
  struct Case {
    Format format;
    std::vector<std::string> fields;
    // The stream's Table format writes no header even with this on, and pads nothing: later rows,
    // and so the widths, are not known yet. CSV does write its header line, and JSON gives one
    // object per line instead of an array.
    bool header;
    std::string out;
  } cases[] = {
      {Format::Table, {}, true, "t1  10.77.1.1  alive\nt2  10.77.1.22  not alive\n"},
      {Format::Csv, {}, true, "time,ip,state\r\nt1,10.77.1.1,alive\r\nt2,10.77.1.22,not alive\r\n"},
      {Format::Csv, {"state"}, false, "alive\r\nnot alive\r\n"},
      {Format::Json,
       {"ip", "state"},
       true,
       "{\"ip\":\"10.77.1.1\",\"state\":\"alive\"}\n{\"ip\":\"10.77.1.22\",\"state\":\"not "
       "alive\"}\n"},
  };
  for (const Case& c : cases) {
    OutputOptions o;
    o.format = c.format;
    o.fields = c.fields;
    o.header = c.header;
    RowStream rows(columns, o);
    std::ostringstream out;
    // Begin comes before the first row, as the CSV header has to stand above it.
    EXPECT_TRUE(rows.Begin(out));
    EXPECT_TRUE(rows.Row(out, {"t1", "10.77.1.1", "alive"}));
    EXPECT_TRUE(rows.Row(out, {"t2", "10.77.1.22", "not alive"}));
    EXPECT_EQ(out.str(), c.out);
  }
  // A switch's name reaches a watching terminal or file defused, as in the tables.
  for (Format format : {Format::Table, Format::Csv}) {
    OutputOptions o;
    o.format = format;
    o.header = false;
    RowStream rows(columns, o);
    std::ostringstream out;
    // ESC ] 0 ; up to BEL is the sequence that sets a terminal's title, so neither control
    // character may reach the output.
    rows.Row(out, {"t", "10.77.1.1", "\x1b]0;owned\x07=cmd"});
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('\x07'), std::string::npos) << out.str();
  }
  // A failed output (a closed pipe) is told to the caller.
  std::ostringstream closed;
  // The stream is already failed before Row writes, so false has to come from the stream's state.
  // A caller that watches without end needs this to know when to stop.
  closed.setstate(std::ios::badbit);
  RowStream rows(columns, OutputOptions{});
  EXPECT_FALSE(rows.Row(closed, {"t", "ip", "alive"}));
}

}  // namespace
}  // namespace quorix::cli
