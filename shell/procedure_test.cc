/*
 * Tests how a Procedure takes its arguments, keeps its variables and reports to its frame. Sample
 * exposes its parameters as public members so that a test can read them after a call, and its
 * during_ function lets a test act from inside the body. Recorder notes Enter and Leave in one
 * list, where a test can add its own entries to show the order. ThrowingFatalStop turns a fatal
 * stop into an exception.
 */
#include "shell/procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/error_codes.h"

namespace quendaro {
namespace {

// A procedure with one parameter of each kind and a counter it never resets.
class Sample : public Procedure {
 public:
  // The base is built before the members, so only references to them are taken here. Their initial
  // values are set afterwards, and the first argument is stored no earlier than the first Call.
  explicit Sample(FatalStop& fatal)
      : Procedure("SAMPLE",
                  {Parameter::Of(day_), Parameter::Of(count_), Parameter::Of(name_),
                   Parameter::Of(ratio_), Parameter::Of(small_)},
                  fatal) {}

  LONG day_ = 0;
  BYTE count_ = 0;
  FixedString<5> name_;
  REAL ratio_ = 0;
  SHORT small_ = 0;
  int calls_ = 0;
  std::function<void()> during_;

 private:
  void Body() override {
    ++calls_;
    if (during_) during_();
  }
};

class Recorder : public ProcedureFrame {
 public:
  void Enter(std::string_view procedure) override {
    log.push_back("enter " + std::string(procedure));
  }
  void Leave(std::string_view procedure) noexcept override {
    log.push_back("leave " + std::string(procedure));
  }
  std::vector<std::string> log;
};

TEST(Procedure, VariablesStartAtTheirDeclaredValuesAndSurviveBetweenCalls) {
  ThrowingFatalStop fatal;
  Sample sample(fatal);
  EXPECT_EQ(sample.name_.str(), "     ");
  sample.Call({36163, 7});
  sample.Call();  // nothing is cleared on entry, missing arguments leave their variables
  EXPECT_EQ(sample.calls_, 2);
  EXPECT_EQ(sample.day_, 36163);
  EXPECT_EQ(sample.count_, 7);

  Sample fresh(fatal);  // a new object is the procedure as at program start
  EXPECT_EQ(fresh.day_, 0);
  EXPECT_EQ(fresh.calls_, 0);
}

TEST(Procedure, ArgumentsAreConvertedToTheParameterTypes) {
  struct Case {
    std::vector<Value> arguments;
    LONG day;
    BYTE count;
    std::string name;
    REAL ratio;
    SHORT small;
  };
  // Integers keep their low bits: 300 - 256 = 44 and -1 becomes 255 in a BYTE, 40000 - 65536 =
  // -25536 in a SHORT. Truncation comes first, so 2.9 gives 2 and -2.9 gives -2. The
  // five-character text pads "1991" with a blank and cuts "ABCDEFG" to "ABCDE".
  const Case kCases[] = {
      {{2.9, 300, 1991, 7, 40000}, 2, 44, "1991 ", 7, -25536},
      {{-2.9, -1, -42, 2.5, 2.5}, -2, 255, "-42  ", 2.5, 2},
      {{"  12AB", "3", "ABCDEFG", "-0.5x", "x1"}, 12, 3, "ABCDE", -0.5, 0},
      {{"", " ", 2.5, "  .25", "+7"}, 0, 0, "2.5  ", 0.25, 7},
  };
  for (const Case& c : kCases) {
    // A fresh object for each row, since variables keep their values between calls and an earlier
    // row could hide a missed assignment.
    ThrowingFatalStop fatal;
    Sample sample(fatal);
    sample.Call(std::span<const Value>(c.arguments));
    EXPECT_EQ(sample.day_, c.day);
    EXPECT_EQ(sample.count_, c.count);
    EXPECT_EQ(sample.name_.str(), c.name);
    EXPECT_EQ(sample.ratio_, c.ratio);
    EXPECT_EQ(sample.small_, c.small);
  }
}

TEST(Procedure, MoreArgumentsThanParametersIsFatalBeforeAnythingRuns) {
  ThrowingFatalStop fatal;
  Sample sample(fatal);
  Recorder frame;
  sample.set_frame(&frame);
  try {
    sample.Call({1, 2, 3, 4, 5, 6});
    FAIL() << "the call returned";
  } catch (const FatalStopped& stopped) {
    EXPECT_EQ(stopped.error.context, "5 DEFINED - 6 PASSED");
    EXPECT_EQ(stopped.error.code, error::kIncorrectParameterCount);
    EXPECT_EQ(stopped.error.dos_error, 0);
  }
  // The count is checked before the first assignment and before Enter, so even day_, which had an
  // argument, is untouched and the frame heard nothing.
  EXPECT_EQ(sample.calls_, 0);
  EXPECT_EQ(sample.day_, 0);
  EXPECT_TRUE(frame.log.empty());
}

TEST(Procedure, FrameHearsEnterAndLeaveAroundTheBodyAndNestedCalls) {
  ThrowingFatalStop fatal;
  Sample outer(fatal);
  Sample inner(fatal);
  Recorder frame;
  outer.set_frame(&frame);
  inner.set_frame(&frame);
  outer.during_ = [&] {
    frame.log.push_back("body");
    inner.Call();
  };
  outer.Call();
  // Both objects are named SAMPLE; the position of "body" shows that the second pair belongs to
  // the inner call, which ends before the outer one.
  EXPECT_EQ(frame.log, (std::vector<std::string>{"enter SAMPLE", "body", "enter SAMPLE",
                                                  "leave SAMPLE", "leave SAMPLE"}));
}

TEST(Procedure, FrameIsLeftWhenAFatalStopUnwindsTheBody) {
  ThrowingFatalStop fatal;
  Sample sample(fatal);
  Recorder frame;
  sample.set_frame(&frame);
  // The exception leaves through Body and Call, and only the guard's destructor on the way out
  // produces the "leave" entry.
  sample.during_ = [&] { fatal.Stop({"ERROR IN OPEN", 36, 0, 0}); };
  EXPECT_THROW(sample.Call(), FatalStopped);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"enter SAMPLE", "leave SAMPLE"}));
}

TEST(Value, TextForms) {
  EXPECT_EQ(Value(1991).AsText(), "1991");
  EXPECT_EQ(Value(BYTE{3}).AsText(), "3");
  EXPECT_EQ(Value(2.5).AsText(), "2.5");
  EXPECT_EQ(Value("AB ").AsText(), "AB ");
  // is_text tells which type is held, not what the text looks like: "1" is a text although it
  // reads as a number.
  EXPECT_TRUE(Value("1").is_text());
  EXPECT_FALSE(Value(1).is_text());
}

}  // namespace
}  // namespace quendaro
