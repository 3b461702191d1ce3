// The case table against the code page's letter pairs, and the regular
// expressions over folded bytes against the C library's POSIX extended
// expressions (regcomp/regexec in a UTF-8 locale, without regard to case)
// on the same texts.
#include "tools/files/text_match.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <regex.h>
#include <wctype.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tools/files/set/text_code.h"

namespace tools {
namespace {

class Utf8Locale {
 public:
  Utf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~Utf8Locale() {
    if (locale_) freelocale(locale_);
  }
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

TEST(FoldTable, PairsEveryLetterWhoseOtherCaseTheCodePageHas) {
  Utf8Locale utf8;
  ASSERT_TRUE(utf8.get());
  int pairs = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = platform::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8.get()));
    const std::optional<std::uint8_t> small = platform::UnicodeToCp437(lower);
    const std::uint8_t want = small ? *small : static_cast<std::uint8_t>(b);
    EXPECT_EQ(FoldCase(static_cast<std::uint8_t>(b)), want) << "byte " << b;
    // Each small form folds to itself, so folding twice changes nothing.
    EXPECT_EQ(FoldCase(FoldCase(static_cast<std::uint8_t>(b))),
              FoldCase(static_cast<std::uint8_t>(b)));
    if (want != b && c != U' ') ++pairs;
  }
  // A-Z, Ç Ü É Ä Å Æ Ö Ñ and Σ Φ.
  EXPECT_EQ(pairs, 26 + 8 + 2);
}

TEST(TextMatch, PlainTextFoldsGreekAndAccentedLettersToo) {
  struct Case {
    const char* pattern;
    const char* stored_utf8;
    bool found;
  } cases[] = {
      {"σφ", "ΣΦ ABC", true}, {"ΣΦ", "σφ", true},   {"müller", "MÜLLER", true},
      {"ÇA", "ça va", true},  {"ñ", "Ñandú", true}, {"æ", "Æble", true},
      {"π", "Π", false},  // the code page has no capital pi: Π is not stored
      {"ss", "ß", false},     {"a", "à", false},    {"µ", "µs", true},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto match = TextMatch::Make(c.pattern, false, &error);
    ASSERT_TRUE(match) << error;
    const Cp437Text stored = Utf8ToCp437(*DecodeUtf8(c.stored_utf8));
    EXPECT_EQ(match->In(stored.text), c.found && stored.missing.empty())
        << c.pattern << " in " << c.stored_utf8;
    // The regular expression of the same letters finds the same.
    const auto regex = TextMatch::Make(c.pattern, true, &error);
    ASSERT_TRUE(regex) << error;
    EXPECT_EQ(regex->In(stored.text), match->In(stored.text)) << c.pattern;
  }
}

// The C library's answer: the text in UTF-8, REG_ICASE in a UTF-8 locale.
std::optional<bool> PosixFinds(const std::string& pattern, const std::string& cp437) {
  Utf8Locale utf8;
  const locale_t before = uselocale(utf8.get());
  regex_t compiled;
  std::optional<bool> found;
  if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0) {
    found = regexec(&compiled, Cp437ToUtf8(cp437).c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
  }
  uselocale(before);
  return found;
}

TEST(TextMatch, RegularExpressionsMeanWhatPosixExtendedOnesMean) {
  const std::vector<std::string> patterns = {
      "^Zebra [0-9]*5$",
      "dent(ist)?$",
      "^(call|meet)",
      "m.ller",
      "^m.*s$|^r",
      "a|",
      "(a|b)+c",
      "x{2}",
      "x{2,}",
      "o{1,2}k",
      "^$",
      "^",
      "$",
      "[[:alpha:]]+ [[:digit:]]",
      "^[[:upper:]]",
      "[[:lower:]]$",
      "[[:space:]]",
      "[[:punct:]]",
      "[[:alnum:]]{5}",
      "[^a-z ]",
      "[a-c]",
      "[]x]",
      "[^]x]",
      "[a-]",
      "[-a]",
      "[.]",
      "\\.",
      "\\(",
      "a\\|b",
      "[\\]",
      "é",
      "[é]",
      "[^é]",
      "É",
      "σ",
      "[Σ]",
      "[^σ]",
      "Φ",
      "[[:alpha:]]$",
      "ß",
      "[ß]",
      "Ñ",
      "[[:upper:]]{3}",
      "^.{17}$",
      "^.{3,5}$",
      ".",
      "[[:xdigit:]]+$",
      "░",
      "€",
      "[€a]",
      "[^€]",
      "\\w+",
      "\\W",
      "\\s",
      "\\S$",
      "[[:blank:]]",
      "[[:print:]]",
      "[[:graph:]]",
      "[[:cntrl:]]",
      "a.c",
      "()",
      "(|x)y",
      "[[.a.]-c]",
      "[[=e=]]",
  };
  const std::vector<std::string> texts_utf8 = {
      "Zebra 125",
      "Zebra 12",
      "zebra 5",
      "Dentist",
      "dent",
      "call Ann",
      "Meeting",
      "Müller",
      "MÜLLER",
      "moss",
      "rain",
      "",
      " ",
      "xx",
      "x",
      "ok",
      "ook",
      "Café 9",
      "a]b",
      "x]",
      "ABC",
      "abc",
      "a-b",
      "a.b",
      "a(b",
      "a|b",
      "\\",
      "É",
      "é",
      "Σ",
      "σ",
      "ΣΦ",
      "Φ",
      "φ",
      "αβ",
      "ß",
      "ÿ",
      "ñ",
      "Ñ",
      "░▒▓",
      "12345678901234567",
      "1234",
      "deadBEEF",
      "¿Qué?",
      "a\tb",
      "☺♥",
      "π",
      "µ",
      "under_score",
      "a c",
      "abc ",
      "ѐ",
  };
  std::vector<std::string> texts;
  for (const std::string& utf8 : texts_utf8) {
    const Cp437Text stored = Utf8ToCp437(*DecodeUtf8(utf8));
    if (stored.missing.empty()) texts.push_back(stored.text);
  }
  // Every single character of the code page, on its own.
  for (int b = 1; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)));
  for (const std::string& pattern : patterns) {
    std::string error;
    const auto match = TextMatch::Make(pattern, true, &error);
    ASSERT_TRUE(match) << pattern << ": " << error;
    for (const std::string& text : texts) {
      const std::optional<bool> posix = PosixFinds(pattern, text);
      ASSERT_TRUE(posix) << pattern;
      EXPECT_EQ(match->In(text), *posix)
          << "pattern " << pattern << " text " << Cp437ToUtf8(text) << " (byte "
          << static_cast<int>(static_cast<std::uint8_t>(text[0])) << ")";
    }
  }
}

TEST(TextMatch, RangesGoByCodePointBeyondLatin1) {
  // The C library refuses ranges beyond ASCII ([à-ÿ], [α-ω]) without
  // regard to case in its UTF-8 locale;
  // here a range is the characters between its ends by code point.
  std::string error;
  const auto match = TextMatch::Make("^[α-ω]+$", true, &error);
  ASSERT_TRUE(match) << error;
  EXPECT_TRUE(match->In(Utf8ToCp437(*DecodeUtf8("ΣσΦφαπτδε")).text));
  EXPECT_FALSE(
      match->In(Utf8ToCp437(*DecodeUtf8("Σµ")).text));  // the micro sign is no Greek letter
  const auto accented = TextMatch::Make("^[à-ÿ]$", true, &error);
  ASSERT_TRUE(accented) << error;
  EXPECT_TRUE(accented->In(Utf8ToCp437(*DecodeUtf8("É")).text));  // é lies in the range
  EXPECT_TRUE(accented->In(Utf8ToCp437(*DecodeUtf8("Ñ")).text));
  EXPECT_FALSE(accented->In(Utf8ToCp437(*DecodeUtf8("z")).text));
}

TEST(TextMatch, RefusesWhatIsNoExtendedExpressionOrIsNotUtf8) {
  for (const char* pattern : {"(", "a)", "[a", "[z-a]", "a{2", "a{x}", "\\", "(a)\\1", "\\bword",
                              "[[:nonsense:]]", "\xff"}) {
    std::string error;
    EXPECT_FALSE(TextMatch::Make(pattern, true, &error)) << pattern;
    EXPECT_FALSE(error.empty()) << pattern;
  }
}

}  // namespace
}  // namespace tools
