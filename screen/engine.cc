#include "screen/engine.h"

namespace screen {

struct Engine::State {
  explicit State(Devices d) : devices(d) {}
  Devices devices;
};

Engine::Engine(Devices devices) : state_(std::make_unique<State>(devices)) {}
Engine::~Engine() = default;

void Engine::OPEN_SCREEN(const ScreenDefinition&) {}
void Engine::CLOSE_SCREEN(const ScreenDefinition&) {}
int Engine::OpenScreens() const { return 0; }
void Engine::FIELD_INPUT() {}
int Engine::LAST_KEY() const { return 0; }
void Engine::ARM_KEY(std::optional<int>, std::optional<int>) {}
void Engine::WAIT_KEY() {}
void Engine::Tone() {}
bool Engine::InsertMode() const { return false; }
void Engine::SET_COLOUR(std::optional<int>, std::optional<int>, std::optional<int>) {}
std::optional<int> Engine::CurrentColour() const { return std::nullopt; }
void Engine::BLANK_AREA(int, int, int, int) {}
void Engine::SHOW_TEXT(int, int, std::string_view, Picture) {}
void Engine::SHOW_TEXT(int, int, quendaro::REAL, Picture) {}
void Engine::SELECT_FIELD(int) {}
void Engine::ERASE_FIELDS(std::optional<int>, std::optional<int>) {}
void Engine::DISPLAY_FIELDS(std::optional<int>, std::optional<int>) {}
void Engine::UPDATE_FIELDS(std::optional<int>, std::optional<int>) {}
void Engine::Put(const Item&, std::string_view) {}
void Engine::Put(const Item&, quendaro::REAL) {}
std::string Engine::GetText(const Item&) const { return ""; }
quendaro::REAL Engine::GetNumber(const Item&) const { return 0; }
void Engine::SET_HELP(std::optional<std::string_view>, std::optional<std::string_view>) {}
std::string Engine::HelpTopic() const { return ""; }
std::string Engine::PICTURE_TEXT(quendaro::REAL, Picture) { return ""; }
std::string Engine::PICTURE_TEXT(std::string_view, Picture) { return ""; }
void Engine::EnterProcedure() {}
void Engine::LeaveProcedure() {}

}  // namespace screen
