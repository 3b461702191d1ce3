#pragma once
// What an import brings: pieces of text for a day's half hour or its remark,
// with the input line they came from, and the reports of what could not be
// placed. The readers (iCalendar, JSON) make the items; the import plan
// puts them into the days.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ImportItem {
  int line = 0;           // in the input
  std::int32_t date = 0;  // day number, 1801-2099
  int slot = 0;           // 1 ... 48; 0 for the remark
  std::string text;       // code page 437, at full length (the plan cuts it)
};

struct ImportReport {
  int line = 0;  // 0: the whole input
  std::string what;
};

// Input that is not what it claims to be: the import stops before it
// changes anything.
struct ImportError {
  int line = 0;
  std::string what;
};

struct ImportInput {
  std::vector<ImportItem> items;
  std::vector<ImportReport> reports;
  std::vector<ImportError> errors;
};

// Converts a UTF-8 text for the file set, reporting the characters that code
// page 437 lacks (they become '?').
std::string ImportText(const std::string& utf8, int line, std::vector<ImportReport>* reports);

}  // namespace tools
