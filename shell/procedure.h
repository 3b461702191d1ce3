#pragma once
// Procedures: the four statement lists of the program (QUENDARO, ENTER,
// SHOW_CALNDAR, GET_QUENDARO) share one way of being called.
//
// A procedure is a class derived from Procedure. Its member variables are the
// procedure's variables: they hold their declared initial values when the
// object is made and keep their values from one call to the next, because the
// object lives for the whole run. Nothing is cleared on entry. A test that
// wants a procedure as it is at program start makes a fresh object.
//
// Parameters are ordinary member variables too. The derived class lists them,
// in order, when it constructs its base; a call checks the number of arguments
// (more arguments than parameters is fatal: code 22, "%d DEFINED - %d PASSED"),
// assigns each argument, converted to the parameter's type, to its variable,
// and then runs Body(). Missing trailing arguments leave their parameters as
// they were.
//
//   class GetQuendaro : public quendaro::Procedure {
//    public:
//     explicit GetQuendaro(quendaro::FatalStop& fatal)
//         : Procedure("GET_QUENDARO", {Parameter::Of(show_date_)}, fatal) {}
//    private:
//     void Body() override { /* uses show_date_ */ }
//     quendaro::LONG show_date_ = 0;
//   };
//   ...  get_quendaro.Call({day_number});
//
// The screens a procedure opens are closed when it returns. The values layer
// does not know the screen engine; the program hands each procedure a
// ProcedureFrame (the screen engine's adapter) that hears Enter before the body
// runs and Leave after it returns.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/fatal.h"
#include "shell/values.h"

namespace quendaro {

// A value as an argument expression yields it: an integer (BYTE, SHORT and
// LONG all travel as LONG), a REAL or a text.
class Value {
 public:
  Value() : v_(LONG{0}) {}
  Value(LONG n) : v_(n) {}                      // NOLINT: arguments convert implicitly
  Value(BYTE n) : v_(LONG{n}) {}                // NOLINT
  Value(SHORT n) : v_(LONG{n}) {}               // NOLINT
  Value(REAL x) : v_(x) {}                      // NOLINT
  Value(std::string_view t) : v_(std::string(t)) {}  // NOLINT
  Value(const char* t) : v_(std::string(t)) {}  // NOLINT
  Value(std::string t) : v_(std::move(t)) {}    // NOLINT
  template <int N>
  Value(const FixedString<N>& t) : v_(t.str()) {}  // NOLINT

  bool is_text() const { return std::holds_alternative<std::string>(v_); }

  // Conversions by the assignment rules: a REAL truncates toward zero and the
  // integer keeps its low 8, 16 or 32 bits; a number becomes its decimal text.
  // A text read as a number takes the decimal number at its start after any
  // blanks ("  12AB" is 12), and 0 when there is none.
  REAL AsReal() const;
  LONG AsLong() const { return ToLong(AsReal()); }
  SHORT AsShort() const { return ToShort(AsReal()); }
  BYTE AsByte() const { return ToByte(AsReal()); }
  std::string AsText() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<LONG, REAL, std::string> v_;
};

// One declared parameter: the variable that receives the argument.
class Parameter {
 public:
  static Parameter Of(BYTE& variable);
  static Parameter Of(SHORT& variable);
  static Parameter Of(LONG& variable);
  static Parameter Of(REAL& variable);
  template <int N>
  static Parameter Of(FixedString<N>& variable) {
    return Parameter([&variable](const Value& v) { variable = v.AsText(); });
  }

  void Assign(const Value& argument) const { assign_(argument); }

 private:
  explicit Parameter(std::function<void(const Value&)> assign) : assign_(std::move(assign)) {}
  std::function<void(const Value&)> assign_;
};

// Hears a procedure start and end. Leave is also heard when the body is left
// by an exception (a test's fatal stop), so it must not throw.
class ProcedureFrame {
 public:
  virtual ~ProcedureFrame() = default;
  virtual void Enter(std::string_view procedure) = 0;
  virtual void Leave(std::string_view procedure) noexcept = 0;
};

class Procedure {
 public:
  // So that a derived class outside the namespace can write Parameter::Of.
  using Parameter = ::quendaro::Parameter;

  Procedure(std::string name, std::vector<Parameter> parameters, FatalStop& fatal);
  virtual ~Procedure() = default;
  // The parameters point into the object itself: it cannot be copied or moved.
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  // The call statement. Fatal (code 22) when more arguments than parameters.
  void Call(std::initializer_list<Value> arguments = {});
  void Call(std::span<const Value> arguments);

  const std::string& name() const { return name_; }
  int parameter_count() const { return static_cast<int>(parameters_.size()); }

  // The screen engine's adapter; nullptr (the default) hears nothing.
  void set_frame(ProcedureFrame* frame) { frame_ = frame; }

 protected:
  // The procedure's statements. A return statement is a return from Body.
  virtual void Body() = 0;

 private:
  std::string name_;
  std::vector<Parameter> parameters_;
  FatalStop& fatal_;
  ProcedureFrame* frame_ = nullptr;
};

}  // namespace quendaro
