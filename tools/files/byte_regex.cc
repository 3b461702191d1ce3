#include "tools/files/byte_regex.h"

#include <locale.h>
#include <wctype.h>

#include <bitset>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/cp437.h"
#include "tools/files/text_fold.h"

namespace tools {

namespace {

using Bytes = std::bitset<256>;
// Whether a character is in a set the expression names.
using Members = std::function<bool(char32_t)>;

// The character classes in a UTF-8 locale, which knows Greek and accented
// letters as letters.
class Utf8Classes {
 public:
  Utf8Classes() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~Utf8Classes() {
    if (locale_) freelocale(locale_);
  }
  Utf8Classes(const Utf8Classes&) = delete;
  Utf8Classes& operator=(const Utf8Classes&) = delete;
  // 0 for a name that is no class.
  wctype_t Class(const std::string& name) const {
    return locale_ ? wctype_l(name.c_str(), locale_) : wctype(name.c_str());
  }
  bool Is(char32_t c, wctype_t type) const {
    return locale_ ? iswctype_l(static_cast<wint_t>(c), type, locale_) != 0
                   : iswctype(static_cast<wint_t>(c), type) != 0;
  }
  char32_t Lower(char32_t c) const {
    return locale_ ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale_)) : c;
  }
  char32_t Upper(char32_t c) const {
    return locale_ ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale_)) : c;
  }

 private:
  locale_t locale_;
};

const Utf8Classes& Classes() {
  static const Utf8Classes classes;
  return classes;
}

// The character a stored byte shows (0x00 as the blank it stands for).
char32_t CharOf(int byte) { return platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)); }

// The folded bytes whose letter, in either case, is in `members`.
Bytes FoldedBytes(const Members& members) {
  const Utf8Classes& classes = Classes();
  Bytes bytes;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = CharOf(b);
    if (members(c) || members(classes.Lower(c)) || members(classes.Upper(c))) {
      bytes.set(FoldCase(static_cast<std::uint8_t>(b)));
    }
  }
  return bytes;
}

// The folded bytes a folded text can hold: those the table leaves as they are.
Bytes AnyFolded() {
  Bytes bytes;
  for (int b = 0; b < 256; ++b) bytes.set(FoldCase(static_cast<std::uint8_t>(b)));
  return bytes;
}

// A set of bytes as an RE2 class.
std::string ClassOf(const Bytes& bytes) {
  if (bytes.none()) return "[^\\x00-\\xff]";
  std::string out = "[";
  char hex[16];
  for (int b = 0; b < 256; ++b) {
    if (!bytes.test(b)) continue;
    int e = b;
    while (e + 1 < 256 && bytes.test(e + 1)) ++e;
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out += hex;
    if (e > b) {
      std::snprintf(hex, sizeof hex, "-\\x%02x", e);
      out += hex;
    }
    b = e;
  }
  return out + "]";
}

class Translator {
 public:
  Translator(std::u32string_view pattern, std::string* error) : p_(pattern), error_(error) {}

  std::optional<std::string> Run() {
    while (at_ < p_.size()) {
      const char32_t c = p_[at_++];
      switch (c) {
        case U'\\':
          if (!Escape()) return std::nullopt;
          break;
        case U'[':
          if (!Bracket()) return std::nullopt;
          break;
        case U'.':
          out_ += ClassOf(AnyFolded());
          break;
        case U'(':
          out_ += "(?:";
          break;
        case U')':
        case U'|':
        case U'*':
        case U'+':
        case U'?':
        case U'^':
        case U'$':
          out_ += static_cast<char>(c);
          break;
        case U'{':
          if (!Interval()) return std::nullopt;
          break;
        default:
          Literal(c);
      }
    }
    return out_;
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }

  void Literal(char32_t c) {
    out_ += ClassOf(FoldedBytes([c](char32_t x) { return x == c; }));
  }

  bool Escape() {
    if (at_ >= p_.size()) return Fail("a trailing backslash");
    const char32_t c = p_[at_++];
    if (c >= U'1' && c <= U'9') {
      return Fail("back-references such as \\" + std::string(1, static_cast<char>(c)) +
                  " are no part of extended regular expressions");
    }
    const Utf8Classes& classes = Classes();
    switch (c) {
      case U'w':
      case U'W': {
        const wctype_t alnum = classes.Class("alnum");
        Bytes word = FoldedBytes([&](char32_t x) { return x == U'_' || classes.Is(x, alnum); });
        out_ += ClassOf(c == U'w' ? word : AnyFolded() & ~word);
        return true;
      }
      case U's':
      case U'S': {
        const wctype_t space = classes.Class("space");
        Bytes blank = FoldedBytes([&](char32_t x) { return classes.Is(x, space); });
        out_ += ClassOf(c == U's' ? blank : AnyFolded() & ~blank);
        return true;
      }
      case U'b':
      case U'B':
      case U'<':
      case U'>':
      case U'`':
      case U'\'':
        return Fail(std::string("the anchor \\") + static_cast<char>(c) + " is not supported");
      default:
        Literal(c);
        return true;
    }
  }

  // {n}, {n,}, {n,m} and {,m}, passed on as they are.
  bool Interval() {
    std::string body = "{";
    bool digits = false;
    bool comma = false;
    while (at_ < p_.size() && p_[at_] != U'}') {
      const char32_t c = p_[at_++];
      if (c >= U'0' && c <= U'9') {
        digits = true;
      } else if (c == U',' && !comma) {
        comma = true;
        if (!digits) body += '0';
      } else {
        return Fail("a bad repetition count");
      }
      body += static_cast<char>(c);
    }
    if (at_ >= p_.size() || !digits) return Fail("a bad repetition count");
    ++at_;
    out_ += body + "}";
    return true;
  }

  // One item of a bracket expression: a character, or [.c.] / [=c=].
  bool BracketChar(char32_t* c) {
    if (at_ + 1 < p_.size() && p_[at_] == U'[' && (p_[at_ + 1] == U'.' || p_[at_ + 1] == U'=')) {
      const char32_t kind = p_[at_ + 1];
      if (at_ + 4 < p_.size() + 0 && p_[at_ + 3] == kind && p_[at_ + 4] == U']') {
        *c = p_[at_ + 2];
        at_ += 5;
        return true;
      }
      return Fail("a collating element or equivalence class of more than one character");
    }
    *c = p_[at_++];
    return true;
  }

  bool Bracket() {
    const Utf8Classes& classes = Classes();
    bool negated = false;
    if (at_ < p_.size() && p_[at_] == U'^') {
      negated = true;
      ++at_;
    }
    struct Range {
      char32_t first, last;
    };
    std::vector<Range> ranges;
    std::vector<wctype_t> types;
    bool first = true;
    while (true) {
      if (at_ >= p_.size()) return Fail("an unmatched [");
      if (p_[at_] == U']' && !first) {
        ++at_;
        break;
      }
      first = false;
      if (p_[at_] == U'[' && at_ + 1 < p_.size() && p_[at_ + 1] == U':') {
        const std::size_t end = p_.find(U":]", at_ + 2);
        if (end == std::u32string_view::npos) return Fail("an unmatched [:");
        std::string name;
        for (std::size_t i = at_ + 2; i < end; ++i) {
          if (p_[i] > 0x7F) return Fail("an unknown character class");
          name += static_cast<char>(p_[i]);
        }
        // Without regard to case, capitals and small letters are all letters.
        if (name == "upper" || name == "lower") name = "alpha";
        const wctype_t type = classes.Class(name);
        if (type == 0) return Fail("an unknown character class [:" + name + ":]");
        types.push_back(type);
        at_ = end + 2;
        continue;
      }
      char32_t low = 0;
      if (!BracketChar(&low)) return false;
      char32_t high = low;
      if (at_ + 1 < p_.size() && p_[at_] == U'-' && p_[at_ + 1] != U']') {
        ++at_;
        if (!BracketChar(&high)) return false;
        if (high < low) return Fail("a range that ends before it starts");
      }
      ranges.push_back({low, high});
    }
    const Members members = [&](char32_t c) {
      for (const Range& r : ranges) {
        if (c >= r.first && c <= r.last) return true;
      }
      for (const wctype_t type : types) {
        if (classes.Is(c, type)) return true;
      }
      return false;
    };
    const Bytes bytes = FoldedBytes(members);
    out_ += ClassOf(negated ? AnyFolded() & ~bytes : bytes);
    return true;
  }

  std::u32string_view p_;
  std::string* error_;
  std::size_t at_ = 0;
  std::string out_;
};

}  // namespace

std::optional<std::string> FoldedByteRegex(std::u32string_view pattern, std::string* error) {
  return Translator(pattern, error).Run();
}

}  // namespace tools
