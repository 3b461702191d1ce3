/*
 * Copies the characters of one screen row into an 80-byte string, without attributes.
 */
#include "platform/cell_buffer.h"

namespace platform {

std::string CellBuffer::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int col = 1; col <= kCols; ++col) text[col - 1] = static_cast<char>(at(row, col).ch);
  return text;
}

}  // namespace platform
