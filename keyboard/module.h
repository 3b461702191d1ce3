#pragma once
// KEYBOARD.BIN, the keyboard and machine services module: its image (the
// entry table, the result cell, the date buffer) and the call gate through
// which the program runs its 41 services on the machine.
//
//   keyboard::Machine machine(cells, printer, terminal_keys);
//   keyboard::BufferedKeys keys(machine);     // the screen engine reads these
//   keyboard::Module module(machine, fatal);
//   module.Call(keyboard::Service::kPrtscFf);  // F3 on the day sheet
//
// A call:
//   1. checks the number of arguments against the entry's parameter count (0 for
//      every service); a difference is fatal, code 22 "INCORRECT NUMBER OF
//      PARAMETERS", before the entry runs;
//   2. runs the entry on the machine; a function leaves its value in the module
//      image and hands back where it lies and its type code;
//   3. fetches a function's value from the image by the type code (0 text, at most
//      255 characters; 1 16-bit integer, a one-byte cell zero-extended; 2 32-bit
//      integer; 3 or 4 8-byte real);
//   4. sends what the entry printed as one print job, and shows the display in the
//      video mode that the BIOS byte now names.
//
// BOOT_WARM and BOOT_COLD do not return: the machine's restart ends the program
// at once, closing no file (see Machine::set_restart).

#include <optional>
#include <span>

#include "keyboard/machine.h"
#include "keyboard/module_image.h"
#include "keyboard/services.h"
#include "shell/fatal.h"
#include "shell/procedure.h"

namespace keyboard {

class Module {
 public:
  Module(Machine& machine, quendaro::FatalStop& fatal);

  // Runs the service. Procedures hand back nothing; functions their value.
  std::optional<quendaro::Value> Call(Service service,
                                      std::span<const quendaro::Value> arguments = {});

  const ModuleImage& image() const { return image_; }

 private:
  // Where an entry left its value: type code, offset in the image, length in bytes.
  struct Result {
    std::uint8_t type;
    std::size_t offset;
    std::size_t length;
  };

  std::optional<Result> Run(const ServiceEntry& entry);
  Result ResultByte(std::uint8_t value);
  quendaro::Value Fetch(const Result& result) const;

  Machine& machine_;
  quendaro::FatalStop& fatal_;
  ModuleImage image_;
};

}  // namespace keyboard
