/*
 * Builds the module image from zeros, filling in the header, one record per kServices row, the
 * restart address and the version text; bytes not written stay zero.
 */
#include "keyboard/module_image.h"

#include "keyboard/services.h"

namespace keyboard {

namespace {

void PutWord(ModuleImage& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<std::uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes no terminator; the zeros already in the image pad the text.
void PutText(ModuleImage& image, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) image[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

ModuleImage BuildModuleImage() {
  ModuleImage image{};
  PutText(image, 0, "BIO");
  PutWord(image, 7, static_cast<std::uint16_t>(kImageSize));
  image[9] = kServiceCount;
  for (std::size_t i = 0; i < kServices.size(); ++i) {
    const ServiceEntry& entry = kServices[i];
    const std::size_t at = kEntryTable + i * kEntrySize;
    // Cutting at 12 characters leaves at least one zero in the 13-byte field; SCROLLKEYCHK fills
    // all 12.
    PutText(image, at, entry.name.substr(0, kNameSize - 1));
    PutWord(image, at + kNameSize, entry.code_offset);
    image[at + 15] = static_cast<std::uint8_t>(entry.kind);
    image[at + 16] = 0;  // parameters
  }
  PutWord(image, kRestartAddress, kRestartEntry);
  PutWord(image, kRestartAddress + 2, kFirmware);
  PutText(image, kVersionText, kModuleVersion);
  return image;
}

}  // namespace keyboard
