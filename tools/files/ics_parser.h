#pragma once
// An iCalendar (RFC 5545) reader: content lines unfolded, split into name,
// parameters and value, and nested into components. Nothing in the input is
// trusted: the file must be UTF-8 without control characters, every line is
// bounded, components nest at most a few deep, and every BEGIN has its END.
// Errors carry the number of the physical line where they were found.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

struct IcsProperty {
  std::string name;                                         // upper case
  std::vector<std::pair<std::string, std::string>> params;  // names upper case, values unquoted
  std::string value;                                        // as written (TEXT escapes still in)
  int line = 0;

  // The parameter's value, or empty when it has none.
  std::string Param(std::string_view param_name) const;
};

struct IcsComponent {
  std::string name;  // "VCALENDAR", "VEVENT", ...
  int line = 0;      // of its BEGIN
  std::vector<IcsProperty> properties;
  std::vector<IcsComponent> components;

  // The first property of that name, or nullptr.
  const IcsProperty* Find(std::string_view property_name) const;
};

struct IcsError {
  int line = 0;
  std::string what;
};

inline constexpr std::size_t kIcsMaxFileSize = std::size_t{32} << 20;
inline constexpr std::size_t kIcsMaxLineLength = std::size_t{1} << 16;  // after unfolding
inline constexpr int kIcsMaxDepth = 4;  // VCALENDAR > VEVENT > VALARM and one more
inline constexpr std::size_t kIcsMaxErrors = 20;

// The calendars of `text`. False when there is any error; `errors` lists the
// first ones (at most kIcsMaxErrors).
bool ParseIcs(std::string_view text, std::vector<IcsComponent>* calendars,
              std::vector<IcsError>* errors);

// A TEXT value with its escapes undone (\\ \; \, \n \N).
std::string UnescapeText(std::string_view value);

}  // namespace tools
