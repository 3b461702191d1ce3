#include "platform/locale_date.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ctime>

namespace platform {

namespace {

// `text` from the character set `codeset` to UTF-8; the text as it is when
// it cannot be converted.
std::string ToUtf8(const std::string& text, const char* codeset) {
  bool ascii = true;
  for (const unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii || std::strcmp(codeset, "UTF-8") == 0) return text;
  iconv_t convert = iconv_open("UTF-8", codeset);
  if (convert == reinterpret_cast<iconv_t>(-1)) return text;
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(convert, &in_at, &in_left, &out_at, &out_left);
  iconv_close(convert);
  if (done == static_cast<std::size_t>(-1)) return text;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string LocaleDateText(const std::string& format, int year, int month, int day, int weekday) {
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_wday = weekday;
  moment.tm_hour = 12;
  // The user's locale for these calls, made once, without changing the
  // program's own.
  static const locale_t user = [] {
    const locale_t made = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0) ? made
                                            : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  }();
  char text[256];
  const std::size_t length = strftime_l(text, sizeof text, format.c_str(), &moment, user);
  return ToUtf8(std::string(text, length), nl_langinfo_l(CODESET, user));
}

}  // namespace platform
