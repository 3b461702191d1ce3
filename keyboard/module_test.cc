/*
 * Drives the services through Module::Call on a Machine wired to a scripted keyboard, a recording
 * printer and a plain cell buffer. Tests set BIOS bytes directly or push typed keys, run a
 * service, then look at memory, the recorded print jobs, or the keys the program would read
 * through BufferedKeys. Restarts and fatal stops arrive as exceptions, so a test can carry on
 * after services that do not return.
 */
#include "keyboard/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/buffered_keys.h"
#include "platform/headless.h"
#include "shell/error_codes.h"

namespace keyboard {
namespace {

// Thrown by the fixture's restart handler, carrying the reset flag the machine passed to it.
struct Restarted {
  std::uint16_t reset_flag;
};

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() {
    // The handler must not return; throwing meets that rule and brings control back to the test.
    machine.set_restart([](std::uint16_t flag) { throw Restarted{flag}; });
  }

  // For functions: an empty result is recorded as a failure and replaced by a default Value, so
  // the empty optional is never dereferenced.
  quendaro::Value Function(Service s) {
    std::optional<quendaro::Value> v = module.Call(s);
    if (!v) {
      ADD_FAILURE() << EntryOf(s).name << " handed back nothing";
      return quendaro::Value();
    }
    return std::move(*v);
  }
  long Number(Service s) { return Function(s).AsLong(); }
  // For procedures: also checks that nothing is handed back.
  void Run(Service s) { EXPECT_FALSE(module.Call(s).has_value()); }
  // Returns a reference, so the same helper reads a BIOS byte and sets it.
  std::uint8_t& Bios(std::uint16_t offset) { return machine.Byte(kBiosData, offset); }
  // Puts the buffer's head and tail low bytes as given.
  void Pointers(std::uint8_t head, std::uint8_t tail) {
    Bios(kBufferHead) = head;
    Bios(kBufferTail) = tail;
  }

  platform::CellBuffer cells;
  platform::RecordingPrinter printer;
  platform::ScriptedKeys typed;
  quendaro::ThrowingFatalStop fatal;
  // Members are initialised in declaration order: the machine needs the three devices above it,
  // and the module and keys need the machine, so this order must stay.
  Machine machine{cells, printer, typed};
  Module module{machine, fatal};
  BufferedKeys keys{machine};
};

// ---- Lock and shift states ---------------------------------------------------------

struct LockCase {
  Service on, off, check, key_check;
  // The same mask serves both the lock state in kFlags and the key held down in kKeysDown.
  std::uint8_t bit;
};
constexpr LockCase kLocks[] = {
    {Service::kNumOn, Service::kNumOff, Service::kNumChk, Service::kNumKeyChk, 0x20},
    {Service::kCapOn, Service::kCapOff, Service::kCapChk, Service::kCapKeyChk, 0x40},
    {Service::kScrollOn, Service::kScrollOff, Service::kScrollChk, Service::kScrollKeyChk, 0x10},
};

TEST_F(ModuleTest, LockServicesSetClearAndTestTheirBitAlone) {
  for (const LockCase& c : kLocks) {
    SCOPED_TRACE(EntryOf(c.on).name);
    // 0x81 sets two bits that belong to no lock, so a service that disturbs its neighbours is
    // caught. Num Lock on gives 0xA1, and off gives 0x81 again.
    Bios(kFlags) = 0x81;
    Run(c.on);
    EXPECT_EQ(Bios(kFlags), 0x81 | c.bit);
    EXPECT_EQ(Number(c.check), 1);
    Run(c.off);
    EXPECT_EQ(Bios(kFlags), 0x81);
    EXPECT_EQ(Number(c.check), 0);

    Bios(kKeysDown) = c.bit;
    EXPECT_EQ(Number(c.key_check), 1);
    // Every bit except the tested one is set, 0xDF for Num Lock, so a check with too wide a mask
    // would give 1.
    Bios(kKeysDown) = static_cast<std::uint8_t>(~c.bit);
    EXPECT_EQ(Number(c.key_check), 0);
  }
}

struct FlagCase {
  Service check;
  std::uint16_t offset;
  std::uint8_t set;     // a value of the byte for which the test gives 1
  std::uint8_t clear;   // one for which it gives 0
};
// Apart from the row with both Shifts, the clear value is the complement of the service's mask,
// such as 0xFC for 0x03: all the other bits are set and the answer must still be 0.
constexpr FlagCase kFlagTests[] = {
    {Service::kShiftChk, kFlags, 0x01, 0xFC},  // right Shift only
    {Service::kShiftChk, kFlags, 0x02, 0xFC},  // left Shift only
    {Service::kShiftChk, kFlags, 0x03, 0x00},  // both
    {Service::kLShiftChk, kFlags, 0x02, 0xFD},
    {Service::kRShiftChk, kFlags, 0x01, 0xFE},
    {Service::kCtrlChk, kFlags, 0x04, 0xFB},
    {Service::kAltChk, kFlags, 0x08, 0xF7},
    {Service::kLCtrlChk, kKeysDown, 0x01, 0xFE},
    {Service::kLAltChk, kKeysDown, 0x02, 0xFD},
    {Service::kRCtrlChk, kEnhanced, 0x04, 0xFB},
    {Service::kRAltChk, kEnhanced, 0x08, 0xF7},
    {Service::kEnhancedChk, kEnhanced, 0x10, 0xEF},
};

TEST_F(ModuleTest, FlagTestsHandBackExactlyZeroOrOne) {
  for (const FlagCase& c : kFlagTests) {
    SCOPED_TRACE(EntryOf(c.check).name);
    Bios(c.offset) = c.set;
    EXPECT_EQ(Number(c.check), 1);
    Bios(c.offset) = c.clear;
    EXPECT_EQ(Number(c.check), 0);
  }
}

// Nothing is set beforehand; the bit comes from the machine's own starting state.
TEST_F(ModuleTest, AnEnhancedKeyboardIsInstalled) { EXPECT_EQ(Number(Service::kEnhancedChk), 1); }

TEST_F(ModuleTest, LocksOffResetsTheInterfaceAndClearsEveryState) {
  Bios(kFlags) = 0xFF;
  Bios(kKeysDown) = 0x21;
  Run(Service::kLocksOff);
  EXPECT_EQ(Bios(kFlags), 0);
  EXPECT_EQ(Bios(kKeysDown), 0x21);  // the keys held down are the keyboard's business
  EXPECT_EQ(machine.port61(), 0x60);
}

// 0x2C is also the rate a new machine holds, so the fast rate is set first to make the way back
// visible.
TEST_F(ModuleTest, KeyRepeatGoesToTheKeyboardAsTheTypematicCommand) {
  Run(Service::kKeyFastOn);
  EXPECT_EQ(machine.typematic_rate(), 0x00);
  Run(Service::kKeyFastOff);
  EXPECT_EQ(machine.typematic_rate(), 0x2C);
}

// ---- Keyboard buffer ---------------------------------------------------------------

TEST_F(ModuleTest, KeysTypedReachTheProgramThroughTheBuffer) {
  typed.Push({'a', 2049, 280});  // a, F1, Ctrl-Enter
  EXPECT_EQ(keys.ReadKey(), 'a');
  // 'a' has been read already; the count covers F1 and Ctrl-Enter.
  EXPECT_EQ(Number(Service::kKeyPeek), 2);
  EXPECT_EQ(keys.ReadKey(), 2049);
  EXPECT_EQ(keys.TryReadKey(), 280);
  // With no key left, TryReadKey reports none, while ReadKey reports the end of input.
  EXPECT_EQ(keys.TryReadKey(), std::nullopt);
  EXPECT_EQ(keys.ReadKey(), platform::kEndOfInput);
}

TEST_F(ModuleTest, PopHelpLeavesF1TheOnlyKeyWaiting) {
  typed.Push({'x', 'y', 'z'});
  // Moves the three keys into the buffer first, so that there is something for POPHELP to discard.
  machine.TakeTypedKeys();
  ASSERT_EQ(Number(Service::kKeyPeek), 3);
  Run(Service::kPopHelp);
  EXPECT_EQ(machine.Word(kBiosData, kBufferStart), 0x3B00);
  EXPECT_EQ(Number(Service::kKeyPeek), 1);
  // The buffer word 0x3B00 reaches the program as key code 2049.
  EXPECT_EQ(keys.ReadKey(), 2049);
  EXPECT_EQ(keys.TryReadKey(), std::nullopt);
}

TEST_F(ModuleTest, KeyPeekCountsWaitingKeysAcrossTheBuffersEnd) {
  struct Case {
    std::uint8_t head, tail;
    int count;
  };
  // Low pointer bytes and the expected count. Head 0x20 with tail 0x1E gives -2 + 32 = 30 bytes,
  // 15 keys, the fullest state; equal pointers mean empty. No keys are typed here, so the pointers
  // stay as set.
  const Case cases[] = {
      {0x1E, 0x1E, 0}, {0x1E, 0x20, 1}, {0x3A, 0x20, 3}, {0x20, 0x1E, 15}, {0x3C, 0x1E, 1},
  };
  for (const Case& c : cases) {
    Pointers(c.head, c.tail);
    EXPECT_EQ(Number(Service::kKeyPeek), c.count) << int{c.head} << " " << int{c.tail};
  }
}

TEST_F(ModuleTest, KeyClearDropsEveryWaitingKeyAndReturnsAtOnceWhenNone) {
  // Nothing is waiting at this point; a read without the check for a waiting key would wait for
  // the keyboard.
  Run(Service::kKeyClear);
  EXPECT_EQ(Number(Service::kKeyPeek), 0);
  typed.Push({'1', '2', '3'});
  Run(Service::kKeyClear);
  EXPECT_EQ(Number(Service::kKeyPeek), 0);
  // The keys were taken from the keyboard too, so they cannot turn up later.
  EXPECT_EQ(typed.remaining(), 0u);
  typed.Push('4');
  EXPECT_EQ(keys.ReadKey(), '4');
}

TEST_F(ModuleTest, AFullBufferLeavesFurtherKeysWithTheKeyboard) {
  for (int i = 0; i < 20; ++i) typed.Push('a' + i);
  machine.TakeTypedKeys();
  // One of the 16 slots stays free, because a full ring would otherwise have equal pointers and
  // look empty.
  EXPECT_EQ(Number(Service::kKeyPeek), 15);
  EXPECT_EQ(typed.remaining(), 5u);
  // Reading makes room for the five keys left behind, and all twenty arrive in the order typed.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(keys.ReadKey(), 'a' + i);
}

// ---- Print-screen and printer --------------------------------------------------------

std::string ScreenPrintout(const platform::CellBuffer& cells) {
  // Builds the expected text from the cells themselves, so tests can change the screen and still
  // compare whole jobs.
  std::string out;
  for (int row = 1; row <= platform::kRows; ++row) out += cells.RowText(row) + "\r\n";
  return out;
}

TEST_F(ModuleTest, PrintScreenSendsTheScreenThenItsControlBytesAsOneJob) {
  cells.at(1, 1).ch = 'Q';
  // The last cell gets a byte above 0x7F, so the far corner and the upper half of the character
  // set are both covered.
  cells.at(25, 80).ch = 0xC9;
  Run(Service::kPrtscFf);
  Run(Service::kPrtsc);
  ASSERT_EQ(printer.jobs.size(), 2u);
  EXPECT_EQ(printer.jobs[0], ScreenPrintout(cells) + "\r\n\f");
  EXPECT_EQ(printer.jobs[0].substr(0, 3), "Q  ");
  // Each row is 80 characters plus carriage return and line feed, 82 bytes; 25 rows and the 3
  // trailer bytes make 2053.
  EXPECT_EQ(printer.jobs[0].size(), 25u * 82 + 3);
  EXPECT_EQ(printer.jobs[1], ScreenPrintout(cells) + "\r");
}

TEST_F(ModuleTest, PrintScreenSwitchedOffStillEjectsThePage) {
  Run(Service::kPrtscOff);
  EXPECT_EQ(Number(Service::kPrtscChk), 1);
  Run(Service::kPrtscFf);
  Run(Service::kPrtscOn);
  EXPECT_EQ(Number(Service::kPrtscChk), 0);
  Run(Service::kPrtscFf);
  // Switching print-screen off and on and testing it print nothing, so only the two PRTSC_FF calls
  // produce jobs.
  ASSERT_EQ(printer.jobs.size(), 2u);
  EXPECT_EQ(printer.jobs[0], "\r\n\f");
  EXPECT_EQ(printer.jobs[1], ScreenPrintout(cells) + "\r\n\f");
}

// ---- Video mode and machine identification -----------------------------------------------

TEST_F(ModuleTest, VideoModeByteSwitchesTheDisplaysMapping) {
  // Mode 3 is the starting value on this fixture's screen; on a monochrome one the machine starts
  // with 2.
  EXPECT_EQ(Number(Service::kVideoChk), 3);
  Run(Service::kVideoMono);
  EXPECT_EQ(Number(Service::kVideoChk), 2);
  // The display changes because Call ends by examining the mode byte, not because the service
  // touches the screen.
  EXPECT_TRUE(cells.monochrome);
  Run(Service::kVideoColor);
  EXPECT_EQ(Number(Service::kVideoChk), 3);
  EXPECT_FALSE(cells.monochrome);
}

TEST_F(ModuleTest, IdentificationAndVersionTexts) {
  EXPECT_EQ(Number(Service::kMachineChk), 0xFC);
  EXPECT_EQ(Function(Service::kBiosDate).AsText(), "01/10/84");
  EXPECT_EQ(Function(Service::kModVersion).AsText(), "1.00B");
}

TEST_F(ModuleTest, NumericResultIsTheByteReadWhateverWasHandedBackBefore) {
  Bios(kVideoMode) = 0xFF;
  // 0xFF has to come back as 255; sign extension would make it -1.
  EXPECT_EQ(Number(Service::kVideoChk), 255);
  EXPECT_EQ(Function(Service::kBiosDate).AsText(), "01/10/84");  // fills the date buffer
  Bios(kVideoMode) = 3;
  EXPECT_EQ(Number(Service::kVideoChk), 3);
  EXPECT_EQ(Number(Service::kNumChk), 0);
  // The cell still holds the 0 from NUM_CHK, the last numeric function run.
  EXPECT_EQ(module.image()[kResultCell], 0);
}

// Builds its own machine, since the fixture's uses the default firmware. The screen is made
// monochrome before the machine is constructed, and the mode byte then reads 2.
TEST(ModuleFirmware, AnotherMachineIdentifiesItself) {
  platform::CellBuffer cells;
  cells.monochrome = true;
  platform::RecordingPrinter printer;
  platform::ScriptedKeys typed;
  quendaro::ThrowingFatalStop fatal;
  Machine machine(cells, printer, typed, Firmware{0xF8, "04/23/87"});
  Module module(machine, fatal);
  EXPECT_EQ(module.Call(Service::kMachineChk)->AsLong(), 0xF8);
  EXPECT_EQ(module.Call(Service::kBiosDate)->AsText(), "04/23/87");
  EXPECT_EQ(module.Call(Service::kVideoChk)->AsLong(), 2);
}

// ---- Restarts and the call gate -------------------------------------------------------

TEST_F(ModuleTest, RestartsStoreTheResetFlagAndDoNotReturn) {
  const struct {
    Service service;
    std::uint16_t flag;
  } cases[] = {{Service::kBootWarm, 0x1234}, {Service::kBootCold, 0x0000}};
  for (const auto& c : cases) {
    // 0x5555 matches neither expected flag, so a value left over from the previous round cannot
    // pass.
    machine.SetWord(kBiosData, kResetFlag, 0x5555);
    try {
      module.Call(c.service);
      ADD_FAILURE() << "returned";
    } catch (const Restarted& r) {
      EXPECT_EQ(r.reset_flag, c.flag);
    }
    // The flag must be in BIOS memory as well as in the handler's argument.
    EXPECT_EQ(machine.Word(kBiosData, kResetFlag), c.flag);
  }
}

TEST_F(ModuleTest, ArgumentsToAServiceWithoutParametersAreFatal) {
  const std::vector<quendaro::Value> one = {quendaro::Value(1)};
  try {
    module.Call(Service::kPrtscFf, one);
    FAIL() << "returned";
  } catch (const quendaro::FatalStopped& stop) {
    EXPECT_EQ(stop.error.code, quendaro::error::kIncorrectParameterCount);
    EXPECT_EQ(stop.error.context, "0 DEFINED - 1 PASSED");
  }
  // The count is checked before the entry runs, so PRTSC_FF has printed nothing.
  EXPECT_TRUE(printer.jobs.empty());
}

TEST(Services, NamesFindTheirEntries) {
  EXPECT_EQ(FindService("PRTSC_FF"), Service::kPrtscFf);
  EXPECT_EQ(FindService("MOD_VERSION"), Service::kModVersion);
  // The comparison is exact, so lower case finds no service.
  EXPECT_EQ(FindService("prtsc_ff"), std::nullopt);
}

}  // namespace
}  // namespace keyboard
