/*
 * Carries out a procedure call: check the argument count, convert and store the arguments,
 * announce the frame, run the body. Value supplies the conversions, and each Parameter holds a
 * small function that writes a converted Value into one variable. FrameGuard ties Leave to the end
 * of the scope, so it is heard on a normal return and on an exception alike.
 */
#include "shell/procedure.h"

#include "shell/error_codes.h"

namespace quendaro {

namespace {

// Leaves the procedure's frame however the body ends.
class FrameGuard {
 public:
  FrameGuard(ProcedureFrame* frame, std::string_view name) : frame_(frame), name_(name) {
    // If Enter throws, the guard was never completed, so its destructor does not run and Leave is
    // not heard.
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

// The variable is captured by reference and must live as long as the Parameter is used.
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
    // Stop does not return, so the loop below never indexes past parameters_, and no variable has
    // changed yet.
    fatal_.Stop(ParameterCountError(parameter_count(), static_cast<int>(arguments.size())));
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) parameters_[i].Assign(arguments[i]);
  FrameGuard frame(frame_, name_);
  Body();
}

}  // namespace quendaro
