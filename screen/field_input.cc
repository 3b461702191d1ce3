// The field-input cycle of FIELD_INPUT:
//
//   pending advance? --> index + 1
//        |
//        v
//   edit field f --forward--> remember f as completed; choose the next field:
//        ^   |                  last field of a repeat group (not a grid field)
//        |   |                  on an element before the last -> the group's first
//        |   |                  field, pending advance set; else f + 1 (the last
//        |   |                  field stays current) --> return
//        |   +--backward--> first field of a group (not a grid field) with the
//        |                  index above 1 -> index - 1, the group's last field;
//        |                  else f - 1; no f - 1 -> the warning tone, f again
//        +------------------+
#include <algorithm>
#include <cctype>

#include "screen/engine.h"
#include "screen/engine_core.h"

namespace screen {

using internal::Core;
using internal::EditEnd;
using internal::OpenScreen;

namespace {

// The fields of the item's repeat group, as field numbers (first, last); {0, 0}
// outside a group.
std::pair<int, int> GroupFields(const Core& core, const OpenScreen& s, const Item& item) {
  if (core.GroupOf(s, item) == nullptr) return {0, 0};
  int first = 0;
  int last = 0;
  for (int field = 1; field <= static_cast<int>(s.fields.size()); ++field) {
    if (core.ItemAt(s, s.fields[field - 1]).group == item.group) {
      if (first == 0) first = field;
      last = field;
    }
  }
  return {first, last};
}

std::string TopicName(std::string_view topic) {
  std::string name(topic.substr(0, 8));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

EditEnd Edit(Core& core, int field, const Item& item) {
  switch (item.kind) {
    case ItemKind::kGrid: return internal::EditGrid(core, field);
    case ItemKind::kEntry: return internal::EditEntry(core, field);
    case ItemKind::kTextBox: return internal::EditTextBox(core, field);
    default: break;
  }
  return EditEnd::kForward;
}

}  // namespace

void Engine::FIELD_INPUT() {
  Core& core = *state_;
  OpenScreen& s = core.Current();
  const int count = static_cast<int>(s.fields.size());
  if (count == 0) return;

  int field = std::clamp(s.current_field, 1, count);
  if (s.pending_advance) {
    s.pending_advance = false;
    const Item* group = core.GroupOf(s, core.ItemAt(s, s.fields[field - 1]));
    if (group != nullptr && group->index != nullptr) {
      quendaro::BYTE& index = *group->index;
      index = index == 0 ? 1 : static_cast<quendaro::BYTE>(index + 1);
    }
  }

  for (;;) {
    s.current_field = field;
    const Item& item = core.ItemAt(s, s.fields[field - 1]);
    if (!item.help.empty()) {
      core.topic = TopicName(item.help);
    } else if (!s.definition.help.empty()) {
      core.topic = TopicName(s.definition.help);
    } else {
      core.topic = core.default_topic;
    }

    const EditEnd end = Edit(core, field, item);
    const Item* group = core.GroupOf(s, item);
    const auto [group_first, group_last] = GroupFields(core, s, item);
    const bool repeats = group != nullptr && group->index != nullptr &&
                         item.kind != ItemKind::kGrid;

    if (end == EditEnd::kForward) {
      s.completed_field = field;
      if (repeats && field == group_last) {
        const int element = core.Element(s, item);
        *group->index = static_cast<quendaro::BYTE>(element);
        if (element < core.Elements(s, item)) {
          s.current_field = group_first;
          s.pending_advance = true;
          return;
        }
      }
      s.current_field = std::min(field + 1, count);
      return;
    }

    if (repeats && field == group_first && core.Element(s, item) > 1) {
      *group->index = static_cast<quendaro::BYTE>(core.Element(s, item) - 1);
      field = group_last;
    } else if (field > 1) {
      --field;
    } else {
      core.Tone();
    }
  }
}

}  // namespace screen
