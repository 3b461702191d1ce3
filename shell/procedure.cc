#include "shell/procedure.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "shell/error_codes.h"

namespace quendaro {

namespace {

// The decimal number at the start of a text, after blanks: an optional sign,
// digits, an optional point and more digits. No number reads 0.
REAL LeadingNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  const std::size_t begin = i;
  if (text[i] == '-' || text[i] == '+') ++i;
  const auto digits = [&] {
    std::size_t n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++n;
    return n;
  };
  std::size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return 0;
  return std::strtod(std::string(text.substr(begin, i - begin)).c_str(), nullptr);
}

// Leaves the procedure's frame however the body ends.
class FrameGuard {
 public:
  FrameGuard(ProcedureFrame* frame, std::string_view name) : frame_(frame), name_(name) {
    if (frame_ != nullptr) frame_->Enter(name_);
  }
  ~FrameGuard() {
    if (frame_ != nullptr) frame_->Leave(name_);
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  ProcedureFrame* frame_;
  std::string_view name_;
};

}  // namespace

REAL Value::AsReal() const {
  if (const auto* n = std::get_if<LONG>(&v_)) return *n;
  if (const auto* x = std::get_if<REAL>(&v_)) return *x;
  return LeadingNumber(std::get<std::string>(v_));
}

std::string Value::AsText() const {
  if (const auto* n = std::get_if<LONG>(&v_)) return NumberText(*n);
  if (const auto* x = std::get_if<REAL>(&v_)) return RealText(*x);
  return std::get<std::string>(v_);
}

Parameter Parameter::Of(BYTE& variable) {
  return Parameter([&variable](const Value& v) { variable = v.AsByte(); });
}
Parameter Parameter::Of(SHORT& variable) {
  return Parameter([&variable](const Value& v) { variable = v.AsShort(); });
}
Parameter Parameter::Of(LONG& variable) {
  return Parameter([&variable](const Value& v) { variable = v.AsLong(); });
}
Parameter Parameter::Of(REAL& variable) {
  return Parameter([&variable](const Value& v) { variable = v.AsReal(); });
}

Procedure::Procedure(std::string name, std::vector<Parameter> parameters, FatalStop& fatal)
    : name_(std::move(name)), parameters_(std::move(parameters)), fatal_(fatal) {}

void Procedure::Call(std::initializer_list<Value> arguments) {
  Call(std::span<const Value>(arguments.begin(), arguments.size()));
}

void Procedure::Call(std::span<const Value> arguments) {
  if (arguments.size() > parameters_.size()) {
    char context[64];
    std::snprintf(context, sizeof context, "%d DEFINED - %d PASSED", parameter_count(),
                  static_cast<int>(arguments.size()));
    fatal_.Stop({context, error::kIncorrectParameterCount, 0, 0});
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) parameters_[i].Assign(arguments[i]);
  FrameGuard frame(frame_, name_);
  Body();
}

}  // namespace quendaro
