/*
 * Checks the pictures in both directions: values go to text through Engine::PICTURE_TEXT and text
 * comes back through NumberOfPicture. Further tests cover values outside the date and time ranges,
 * text that cannot be read, the 17-cell text, and the number parser that the pictures rely on.
 */
#include "screen/pictures.h"

#include <gtest/gtest.h>

#include "screen/engine.h"

namespace screen {
namespace {

struct PictureCase {
  quendaro::REAL value;
  Picture picture;
  const char* shown;
};

TEST(Pictures, ShowNumbersAndReadThemBack) {
  const quendaro::LONG dec21 = quendaro::DAYNUM_OF(12, 21, 2026);
  const quendaro::LONG dec5 = quendaro::DAYNUM_OF(12, 5, 2026);
  // The times are whole half hours of 180000 hundredths after 1, so no seconds are lost and each
  // value can come back exactly.
  const PictureCase cases[] = {
      {0, Picture::kTwoDigit, "  "},
      {7, Picture::kTwoDigit, " 7"},
      {31, Picture::kTwoDigit, "31"},
      {static_cast<quendaro::REAL>(dec21), Picture::kDate, "DEC 21,2026"},
      {static_cast<quendaro::REAL>(dec5), Picture::kDate, "DEC  5,2026"},
      {4, Picture::kDate, "JAN  1,1801"},
      {1, Picture::kTime, "12:00AM"},
      {1 + 3 * 180000, Picture::kTime, " 1:30AM"},
      {1 + 23 * 180000, Picture::kTime, "11:30AM"},
      {1 + 24 * 180000, Picture::kTime, "12:00PM"},
      {1 + 47 * 180000, Picture::kTime, "11:30PM"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(Engine::PICTURE_TEXT(c.value, c.picture), c.shown);
    EXPECT_EQ(NumberOfPicture(c.shown, c.picture), c.value);
  }
  // Pins the day count to a fixed number; the cases above would still agree if DAYNUM_OF and its
  // inverses were shifted together.
  EXPECT_EQ(dec21, 82538);
}

TEST(Pictures, NoDateOrTimeShowsBlanks) {
  EXPECT_EQ(Engine::PICTURE_TEXT(0, Picture::kDate), std::string(11, ' '));
  EXPECT_EQ(Engine::PICTURE_TEXT(109212, Picture::kDate), std::string(11, ' '));
  EXPECT_EQ(Engine::PICTURE_TEXT(0, Picture::kTime), std::string(7, ' '));
  // One past the last hundredth of the day, 24 * 60 * 6000.
  EXPECT_EQ(Engine::PICTURE_TEXT(8640001, Picture::kTime), std::string(7, ' '));
}

TEST(Pictures, UnreadableTextReadsAsZero) {
  EXPECT_EQ(NumberOfPicture("  ", Picture::kTwoDigit), 0);
  EXPECT_EQ(NumberOfPicture("XYZ 21,2026", Picture::kDate), 0);
  // The reader does not hold the day against the month's length; the result is whatever DAYNUM_OF
  // makes of it.
  EXPECT_EQ(NumberOfPicture("FEB 30,2026", Picture::kDate), quendaro::DAYNUM_OF(2, 30, 2026));
  EXPECT_EQ(NumberOfPicture("13:00AM", Picture::kTime), 0);
  EXPECT_EQ(NumberOfPicture(" 1:61PM", Picture::kTime), 0);
  // Shorter than the 7 cells of a time, so it is refused before any character is looked at.
  EXPECT_EQ(NumberOfPicture("short", Picture::kTime), 0);
}

TEST(Pictures, TextOfSeventeenIsCutOrPadded) {
  EXPECT_EQ(Engine::PICTURE_TEXT("DENTIST", Picture::kText17), "DENTIST          ");
  EXPECT_EQ(Engine::PICTURE_TEXT("MEETING WITH THE BOARD", Picture::kText17), "MEETING WITH THE ");
  // A text through a number picture is read as a number first.
  EXPECT_EQ(Engine::PICTURE_TEXT(" 12AB", Picture::kTwoDigit), "12");
}

TEST(Pictures, LeadingNumberTakesDigitsAfterBlanks) {
  EXPECT_EQ(quendaro::LeadingNumber("  12AB"), 12);
  EXPECT_EQ(quendaro::LeadingNumber("-3.5"), -3.5);
  // Only digits make a number here, so the word must not turn into a floating-point NaN.
  EXPECT_EQ(quendaro::LeadingNumber("nan"), 0);
  EXPECT_EQ(quendaro::LeadingNumber(""), 0);
}

}  // namespace
}  // namespace screen
