#pragma once
// Headless devices for tests and for running the program without a terminal:
// scripted keys, a settable clock, a speaker and a printer that record what
// they were asked to do, and a display that keeps the last frame it was shown.

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace platform {

class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<int> keys) : keys_(keys) {}

  void Push(int key) { keys_.push_back(key); }
  void Push(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  // Each character of the text as a character key.
  void Type(std::string_view text);

  // The next scripted key. Past the end it answers kEndOfInput; a program that
  // keeps reading long after that is stuck in a loop, so the process aborts.
  int ReadKey() override;
  std::optional<int> TryReadKey() override;

  std::size_t remaining() const { return keys_.size(); }
  int reads_past_end() const { return reads_past_end_; }

 private:
  std::deque<int> keys_;
  int reads_past_end_ = 0;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime now = {}) : now_(now) {}
  LocalDateTime Now() override { return now_; }
  void Set(LocalDateTime now) { now_ = now; }

 private:
  LocalDateTime now_;
};

class RecordingSpeaker : public Speaker {
 public:
  struct Beep {
    int hertz;
    int milliseconds;
  };
  void Tone(int hertz, int milliseconds) override { beeps.push_back({hertz, milliseconds}); }
  std::vector<Beep> beeps;
};

class RecordingPrinter : public Printer {
 public:
  void Send(std::string_view bytes) override { jobs.emplace_back(bytes); }
  std::vector<std::string> jobs;
};

class RecordingDisplay : public Display {
 public:
  void Present(const CellBuffer& screen) override {
    last_frame = screen;
    ++frames;
  }
  CellBuffer last_frame;
  int frames = 0;
};

}  // namespace platform
