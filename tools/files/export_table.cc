#include <cstdio>

#include "tools/files/export_formats.h"

namespace tools {

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string ExportCsv(const std::vector<Day>& days) {
  std::string out = "date";
  for (int slot = 1; slot <= 48; ++slot) out += "," + SlotTime(slot);
  out += ",remark,am,pm\r\n";
  for (const Day& day : days) {
    out += IsoDate(day.date);
    for (const std::string& line : day.lines) out += "," + CsvField(ExportText(line));
    out += "," + CsvField(ExportText(day.remark));
    out += "," + std::to_string(day.am) + "," + std::to_string(day.pm) + "\r\n";
  }
  return out;
}

std::string ExportJson(const std::vector<Day>& days) {
  std::string out = "[";
  bool first_day = true;
  for (const Day& day : days) {
    out += first_day ? "\n" : ",\n";
    first_day = false;
    out += "  {\"date\": \"" + IsoDate(day.date) + "\", \"am\": " + std::to_string(day.am) +
           ", \"pm\": " + std::to_string(day.pm) + ",\n   \"lines\": [";
    for (std::size_t i = 0; i < day.lines.size(); ++i) {
      if (i > 0) out += i % 8 == 0 ? ",\n             " : ", ";
      out += JsonString(ExportText(day.lines[i]));
    }
    out += "],\n   \"remark\": " + JsonString(ExportText(day.remark)) + "}";
  }
  out += first_day ? "]\n" : "\n]\n";
  return out;
}

}  // namespace tools
