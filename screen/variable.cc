/*
 * Reads and writes variables of several types through one untyped pointer. Each Ops table casts
 * that pointer back to one element type, so the table must match what the target really points to;
 * the casts check nothing. The four accessors turn an element number into an offset with Position
 * and call the table only for a bound variable and a valid offset.
 */
#include "screen/screen_definition.h"

#include "screen/pictures.h"

namespace screen {

using quendaro::REAL;

namespace {

// The index applies after the cast, so it counts elements of T, not bytes.
template <typename T>
constexpr auto kNumberText = [](const void* t, int at) {
  return quendaro::NumberText(static_cast<const T*>(t)[at]);
};
template <typename T>
constexpr auto kNumberValue = [](const void* t, int at) -> REAL {
  return static_cast<const T*>(t)[at];
};

}  // namespace

const Variable::Ops Variable::kByteOps{
    kNumberText<quendaro::BYTE>,
    [](void* t, int at, std::string_view s) {
      static_cast<quendaro::BYTE*>(t)[at] = quendaro::ToByte(quendaro::LeadingNumber(s));
    },
    kNumberValue<quendaro::BYTE>,
    [](void* t, int at, REAL n) { static_cast<quendaro::BYTE*>(t)[at] = quendaro::ToByte(n); }};

const Variable::Ops Variable::kShortOps{
    kNumberText<quendaro::SHORT>,
    [](void* t, int at, std::string_view s) {
      static_cast<quendaro::SHORT*>(t)[at] = quendaro::ToShort(quendaro::LeadingNumber(s));
    },
    kNumberValue<quendaro::SHORT>,
    [](void* t, int at, REAL n) { static_cast<quendaro::SHORT*>(t)[at] = quendaro::ToShort(n); }};

const Variable::Ops Variable::kLongOps{
    kNumberText<quendaro::LONG>,
    [](void* t, int at, std::string_view s) {
      static_cast<quendaro::LONG*>(t)[at] = quendaro::ToLong(quendaro::LeadingNumber(s));
    },
    kNumberValue<quendaro::LONG>,
    [](void* t, int at, REAL n) { static_cast<quendaro::LONG*>(t)[at] = quendaro::ToLong(n); }};

const Variable::Ops Variable::kStringOps{
    [](const void* t, int at) { return static_cast<const std::string*>(t)[at]; },
    [](void* t, int at, std::string_view s) { static_cast<std::string*>(t)[at] = std::string(s); },
    [](const void* t, int at) {
      return quendaro::LeadingNumber(static_cast<const std::string*>(t)[at]);
    },
    [](void* t, int at, REAL n) {
      // The number passes through ToLong first, so the string receives the text of a LONG, not of
      // a REAL.
      static_cast<std::string*>(t)[at] = quendaro::NumberText(quendaro::ToLong(n));
    }};

// With a count of 3, elements 1 to 3 give offsets 0 to 2, while 0 and 4 give -1. A count of 0
// ignores the element number and gives offset 0.
int Variable::Position(int element) const {
  if (count_ == 0) return 0;
  if (element < 1 || element > count_) return -1;
  return element - 1;
}

std::string Variable::Text(int element) const {
  int at = Position(element);
  if (!bound() || at < 0) return "";
  return ops_->text(target_, at);
}

void Variable::SetText(int element, std::string_view text) const {
  int at = Position(element);
  // A write to an unbound variable or an invalid element is dropped without a report.
  if (bound() && at >= 0) ops_->set_text(target_, at, text);
}

REAL Variable::Number(int element) const {
  int at = Position(element);
  if (!bound() || at < 0) return 0;
  return ops_->number(target_, at);
}

void Variable::SetNumber(int element, REAL number) const {
  int at = Position(element);
  if (bound() && at >= 0) ops_->set_number(target_, at, number);
}

}  // namespace screen
