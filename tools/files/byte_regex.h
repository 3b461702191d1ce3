#pragma once
// POSIX extended regular expressions over the stored bytes. A stored text
// is code page 437, one byte a character; search folds it through the case
// table (text_fold.h) and matches the bytes, never converting them to UTF-8.
// So the expression, written in UTF-8, is turned into one over those folded
// bytes: every literal, '.' and bracket expression becomes the set of folded
// bytes whose characters it matches without regard to case (bracket
// expressions, ranges and classes such as [[:alpha:]] meaning what they mean
// for the characters in a UTF-8 locale), and the rest of the grammar
// (grouping, alternation, repetition, the anchors ^ and $ at the ends of the
// text) is kept. The result is handed to RE2 in its one-byte (Latin-1)
// mode, which runs in time linear in the text.
//
// Back-references (\1 ... \9) are no part of extended expressions and are
// refused, as are the word anchors \b \B \< \> and the buffer anchors \` \'
// (RE2's word boundaries know only ASCII letters). \w \W \s \S stand for
// [_[:alnum:]], its complement, [[:space:]] and its complement.

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The RE2 pattern (Latin-1 bytes) for a POSIX extended expression in UTF-8;
// nothing, with the reason in `error`, when it is not one this matcher takes.
std::optional<std::string> FoldedByteRegex(std::u32string_view pattern, std::string* error);

}  // namespace tools
