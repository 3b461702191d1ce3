#include "shell/halt_report.h"

#include <cstdio>

#include "platform/files/dos_errors.h"
#include "platform/visible_text.h"
#include "shell/error_codes.h"
#include "shell/values.h"

namespace quendaro {

namespace {

constexpr std::string_view kTitle = " Program Halt ";

// The window: rows 9-16, columns 5-76; the lines start two columns inside the
// frame, on rows 11-14. Bright white on red; the frame is drawn double.
constexpr int kTop = 9;
constexpr int kBottom = 16;
constexpr int kLeft = 5;
constexpr int kRight = 76;
constexpr int kFirstLine = kTop + 2;
constexpr int kTextCol = kLeft + 2;
constexpr int kTextWidth = kRight - kTextCol - 1;
constexpr std::uint8_t kAttr = 0x4F;

// Code page 437 double-line frame.
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8,
                       kBottomRight = 0xBC, kHorizontal = 0xCD, kVertical = 0xBA;

std::string DateTimeText(const platform::LocalDateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year,
                t.hour, t.minute, t.second);
  return text;
}

}  // namespace

std::string_view PlainReason(const FatalError& error) {
  if (!error.reason.empty()) return error.reason;
  // The journal of a save that was cut off: it is undone by the next copy
  // that can write the files, before anything is shown.
  constexpr std::string_view kJournal = "QUENDARO.JNL";
  if (error.code == error::kAccessDenied && error.context.size() >= kJournal.size() &&
      error.context.compare(error.context.size() - kJournal.size(), kJournal.size(), kJournal) ==
          0) {
    return error.extended == platform::dos::kExtendedSharingViolation
               ? "A save is under way in another copy of the calendar, or was cut off: start "
                 "the calendar again once that copy has ended, and it finishes undoing it."
               : "A save was cut off and is not undone yet: start the calendar where it can "
                 "write these files, and it undoes the save before it shows anything.";
  }
  if (error.extended == platform::dos::kSymbolicLink)
    return "The name above is a symbolic link: the calendar opens its files in their own "
           "directory, never what a link points to, and changed nothing. "
           "quendaro-files check tells more.";
  if (error.extended == platform::dos::kNotRegularFile)
    return "The name above is no regular file (a FIFO, a device or a directory): the calendar "
           "refused it and changed nothing. quendaro-files check tells more.";
  if (error.extended == platform::dos::kExtendedSharingViolation)
    return "Another copy of the calendar holds these files: only one copy at a time can save.";
  switch (error.dos_error) {
    case platform::dos::kDiskFull:
      return "The disk is full. Make room and start the calendar again; the days saved "
             "before are kept.";
    case platform::dos::kWriteFault:
    case platform::dos::kReadFault:
    case platform::dos::kGeneralFailure:
      return "The disk failed to read or write. The days saved before are kept.";
    case error::kAccessDenied:
      return "The files or their directory cannot be written here (read-only?).";
    default:
      break;
  }
  switch (error.code) {
    case error::kInvalidDataFile:
    case error::kInvalidKeyFile:
    case error::kInvalidRecordDeclaration:
    case error::kInvalidMemoFile:
      return "The file named above is damaged or is not a calendar file; "
             "quendaro-files check tells more.";
    case error::kFileNotFound:
      return "A file of the set is missing; quendaro-files check tells more.";
    default:
      return "";
  }
}

std::vector<std::string> HaltReportLines(const FatalError& error,
                                         const platform::LocalDateTime& when) {
  return {DateTimeText(when), error.context, ErrorCodeLine(error.code),
          DosErrorLine(error.code, error.dos_error, error.extended)};
}

void HaltReport::DrawWindow(const std::vector<std::string>& lines) {
  const auto put = [this](int row, int col, std::uint8_t ch) {
    screen_.at(row, col) = {ch, kAttr};
  };
  for (int row = kTop; row <= kBottom; ++row) {
    for (int col = kLeft; col <= kRight; ++col) {
      const bool top = row == kTop, bottom = row == kBottom;
      const bool left = col == kLeft, right = col == kRight;
      std::uint8_t ch = ' ';
      if ((top || bottom) && (left || right))
        ch = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
      else if (top || bottom)
        ch = kHorizontal;
      else if (left || right)
        ch = kVertical;
      put(row, col, ch);
    }
  }
  const int inner = kRight - kLeft - 1;
  const int title_col = kLeft + 1 + (inner - static_cast<int>(kTitle.size()) + 1) / 2;
  for (std::size_t i = 0; i < kTitle.size(); ++i)
    put(kTop, title_col + static_cast<int>(i), static_cast<std::uint8_t>(kTitle[i]));
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string text = Fit(lines[n], kTextWidth);  // the full text goes to standard error
    for (int i = 0; i < kTextWidth; ++i)
      put(kFirstLine + static_cast<int>(n), kTextCol + i, static_cast<std::uint8_t>(text[i]));
  }
  screen_.cursor.shape = platform::CursorShape::kHidden;
  display_.Present(screen_);
}

void HaltReport::Stop(const FatalError& error) {
  const std::vector<std::string> lines = HaltReportLines(error, clock_.Now());
  // Each line made visible on its own, so that a line feed inside a file's
  // name cannot make a line of a report of its own.
  report_ += "Program Halt\n";
  for (const std::string& line : lines) report_ += platform::VisibleText(line) + "\n";
  if (const std::string_view reason = PlainReason(error); !reason.empty()) {
    report_ += reason;
    report_ += "\n";
  }

  // A fatal error inside the end of the run comes back here; it adds its
  // report to the first one and leaves at once.
  if (!stopping_) {
    stopping_ = true;
    DrawWindow(lines);
    run_end_.Finish(screen_, display_);
    if (exit_.TerminalAttached()) keys_.ReadKey();  // any key, or the keyboard gone
  }
  run_end_.RestoreTerminal();
  exit_.WriteError(report_);
  exit_.Exit(kHaltExitStatus);
}

}  // namespace quendaro
