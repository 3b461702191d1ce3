#include "tools/files/import/ics_items.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "tools/files/import/ics_outline.h"
#include "tools/files/import/ics_reader.h"

namespace tools {

namespace {

// Below this many events a calendar is read on one core: starting the
// others would cost more than it saves.
constexpr std::size_t kParallelFrom = 2048;
// Events read together, on several cores when the calendar allows: enough
// to keep them busy, few enough that their texts stay small.
constexpr std::size_t kBatch = 8192;

// Counts of once-a-run reports of a later run of events added to those of
// an earlier one.
void AddOnce(const std::map<std::string, IcsOnce>& from, std::map<std::string, IcsOnce>* to) {
  for (const auto& [name, once] : from) {
    const auto [at, fresh] = to->try_emplace(name, once);
    if (!fresh) at->second.events += once.events;
  }
}

// What the first reading learns of each VCALENDAR.
struct CalendarFacts {
  std::string zones_text = "BEGIN:VCALENDAR\r\n";  // its VTIMEZONEs, in a calendar of their own
  bool recurs = false;
  std::size_t events = 0;  // series and overrides
  std::vector<IcsOutlineEntry> overrides;  // in file order
  std::unordered_map<std::string, std::vector<std::size_t>> overrides_of;  // by UID
  std::vector<bool> claimed;  // an override read with its series
};

// One event to read: its series (or an override standing alone) and the
// overrides of its occurrences, with their texts.
struct EventJob {
  std::vector<IcsOutlineEntry> entries;
  std::vector<std::string> texts;
};

struct Part {
  IcsReadContext context;
  ImportInput input;
};

class StreamReader {
 public:
  StreamReader(IcsSource& source, std::uint64_t start, const std::string& identity, int threads,
               const IcsItemSink& item, const std::function<void()>& restart, ImportInput* out)
      : source_(source),
        start_(start),
        threads_(threads),
        item_(item),
        restart_(restart),
        out_(*out) {
    context_.identity = identity;
  }
  ~StreamReader() { Join(/*deliver=*/false); }

  void Read() {
    const bool surveyed = Survey();
    // What the first reading found that is no event comes first.
    out_.reports.insert(out_.reports.begin(), std::make_move_iterator(survey_reports_.begin()),
                        std::make_move_iterator(survey_reports_.end()));
    if (!surveyed || speculating_) return;
    IcsLines lines(source_, start_, kIcsMaxLineLength);
    std::vector<IcsError> errors;
    const IcsComponentSink sink = [this](const IcsOutlineEntry& e, int calendar,
                                         std::string_view text) {
      if (calendar != calendar_) {
        if (!FinishCalendar()) return false;
        StartCalendar(calendar);
      }
      if (e.name != "VEVENT" || e.recurrence_id) return true;
      EventJob job;
      job.entries.push_back(e);
      job.texts.emplace_back(text);
      if (!e.uid.empty()) {
        CalendarFacts& facts = calendars_[calendar_];
        const auto found = facts.overrides_of.find(e.uid);
        if (found != facts.overrides_of.end()) {
          for (std::size_t i : found->second) {
            if (!AddText(facts.overrides[i], &job)) return false;
            facts.claimed[i] = true;
          }
          facts.overrides_of.erase(found);  // the first series of the UID takes them
        }
      }
      return Queue(std::move(job));
    };
    CheckIcsLines(
        lines, sink, [](const std::string& name) { return name == "VEVENT"; }, &errors);
    if (lines.failed()) return ReadFailed();
    if (!errors.empty()) {
      for (const IcsError& e : errors) out_.errors.push_back({e.line, e.what});
      return;
    }
    if (out_.errors.empty() && calendar_ >= 0) FinishCalendar();
  }

  IcsReadContext& context() { return context_; }

 private:
  void ReadFailed() {
    if (out_.errors.empty()) out_.errors.push_back({0, "cannot read the file"});
  }

  // The first reading: the checks, the time zones, the overrides.
  bool Survey() {
    IcsLines lines(source_, start_, kIcsMaxLineLength);
    std::vector<IcsError> errors;
    const IcsComponentSink sink = [this](const IcsOutlineEntry& e, int calendar,
                                         std::string_view text) {
      if (calendar >= static_cast<int>(calendars_.size())) calendars_.resize(calendar + 1);
      CalendarFacts& facts = calendars_[calendar];
      if (e.name == "VTIMEZONE") {
        facts.zones_text.append(text);
        facts.zones_text += "\r\n";
        if (facts.events > 0) GiveUp();  // events before it may have used it
      } else if (e.name == "VTODO" || e.name == "VJOURNAL" || e.name == "VFREEBUSY") {
        survey_reports_.push_back({e.line, e.name + " is not an event; left out"});
      } else if (e.name == "VEVENT") {
        facts.recurs = facts.recurs || e.recurs;
        ++facts.events;
        if (e.recurrence_id) {
          if (!e.uid.empty()) facts.overrides_of[e.uid].push_back(facts.overrides.size());
          facts.overrides.push_back(e);
          facts.claimed.push_back(false);
          GiveUp();  // its series may lie anywhere in the file
        } else if (speculating_ && !stopped_) {
          Speculate(e, calendar, text);
        }
      }
      return true;
    };
    const bool sound = CheckIcsLines(
        lines, sink,
        [this](const std::string& name) {
          return name == "VTIMEZONE" || (speculating_ && name == "VEVENT");
        },
        &errors);
    if (lines.failed()) {
      ReadFailed();
      return false;
    }
    if (!sound) {
      // The file's own faults come before any of its events'.
      out_.errors.clear();
      for (const IcsError& e : errors) out_.errors.push_back({e.line, e.what});
      return false;
    }
    if (speculating_ && !stopped_ && calendar_ >= 0) FinishCalendar();
    return out_.errors.empty();
  }

  // While each calendar's time zones come before its events and no event
  // overrides an occurrence (as most writers have it), the first reading
  // reads the events too, in the order the second would: the file is then
  // read once.
  void Speculate(const IcsOutlineEntry& e, int calendar, std::string_view text) {
    if (calendar != calendar_) {
      if (!FinishCalendar()) return Stop();
      StartCalendar(calendar);
    }
    // A series shares the import's total of occurrences in file order: from
    // the first one on, the events are read on one core.
    if (e.recurs && zones_.size() > 1) {
      if (!Join()) return Stop();
      zones_.resize(1);
    }
    EventJob job;
    job.entries.push_back(e);
    job.texts.emplace_back(text);
    if (!Queue(std::move(job))) Stop();
  }

  // An event could not be read: no more are, but the check goes on, as a
  // fault of the file is told before it.
  void Stop() { stopped_ = true; }

  // The file is not as the first reading hoped: what it read of the events
  // is dropped, and the second reading reads them.
  void GiveUp() {
    if (!speculating_) return;
    speculating_ = false;
    Join(/*deliver=*/false);
    batch_.clear();
    run_ = ImportInput();
    number_ = 0;
    const std::string identity = context_.identity;
    context_ = IcsReadContext();
    context_.identity = identity;
    calendar_ = -1;
    zones_.clear();
    stopped_ = false;
    out_.reports.clear();
    out_.errors.clear();
    if (restart_) restart_();
  }

  void StartCalendar(int calendar) {
    calendar_ = calendar;
    const CalendarFacts& facts = calendars_[calendar];
    std::size_t parts = threads_ > 0 ? static_cast<std::size_t>(threads_)
                                     : std::max(1u, std::thread::hardware_concurrency());
    parts = std::min<std::size_t>(parts, kIcsMaxThreads);
    // (While speculating, the counts are those of the file so far.)
    if (facts.recurs || (!speculating_ && facts.events < kParallelFrom)) parts = 1;
    zones_text_ = facts.zones_text + "END:VCALENDAR\r\n";
    zones_.clear();
    zones_.resize(parts);
    zones_failed_ = false;
  }

  // The overrides whose series the file lacks, each on its own, then the
  // events still waiting.
  bool FinishCalendar() {
    if (calendar_ < 0) return true;
    CalendarFacts& facts = calendars_[calendar_];
    for (std::size_t i = 0; i < facts.overrides.size(); ++i) {
      if (facts.claimed[i]) continue;
      EventJob job;
      if (!AddText(facts.overrides[i], &job) || !Queue(std::move(job))) return false;
    }
    const bool done = RunBatch() && Join();
    // What it held is not needed again (unless the first reading gives up).
    if (!speculating_) facts = CalendarFacts();
    return done;
  }

  bool AddText(const IcsOutlineEntry& e, EventJob* job) {
    std::string text(e.end - e.begin, '\0');
    std::size_t got = 0;
    if (!source_.Read(e.begin, text.data(), text.size(), &got) || got != text.size()) {
      ReadFailed();
      return false;
    }
    job->entries.push_back(e);
    job->texts.push_back(std::move(text));
    return true;
  }

  bool Queue(EventJob&& job) {
    batch_.push_back(std::move(job));
    return batch_.size() < kBatch || RunBatch();
  }

  // Reads the waiting events, on as many cores as the calendar has zones
  // calendars for, and hands their items on in file order; false at the
  // first error. On several cores the batch is read while this thread goes
  // on checking the file for the next one; its items are handed on when
  // that one starts, or when the calendar ends (Join).
  bool RunBatch() {
    const std::size_t count = batch_.size();
    if (!Join()) return false;
    if (count == 0) return out_.errors.empty();
    // A few events are read here: starting the other cores would cost more.
    const std::size_t parts = count < kParallelFrom ? 1 : zones_.size();
    if (parts == 1) {
      ReadRun(batch_, 0, count, number_, zones_[0], context_, &run_);
      number_ += static_cast<int>(count);
      batch_.clear();
      return Deliver(&run_);
    }
    // libical sets up its table of the system's zones on first use.
    icaltimezone_get_builtin_timezones();
    running_.jobs.swap(batch_);
    batch_.clear();
    running_.results = std::vector<Part>(parts);
    running_.threads.clear();
    for (std::size_t k = 0; k < parts; ++k) {
      Part& part = running_.results[k];
      part.context.identity = context_.identity;
      part.context.occurrences_left = context_.occurrences_left;
      const std::size_t begin = count * k / parts, end = count * (k + 1) / parts;
      auto read = [this, begin, end, k, number = number_ + static_cast<int>(begin), &part] {
        ReadRun(running_.jobs, begin, end, number, zones_[k], part.context, &part.input);
      };
      // A process short of room for another thread's stack (a limit on its
      // address space) reads the part itself: the result is the same.
      try {
        running_.threads.emplace_back(read);
      } catch (const std::system_error&) {
        read();
      }
    }
    number_ += static_cast<int>(count);
    running_.active = true;
    return true;
  }

  // Waits for the batch being read on several cores and hands its items
  // on; false when it met an error. With `deliver` false (the reading has
  // stopped) it only waits.
  bool Join(bool deliver = true) {
    if (!running_.active) return out_.errors.empty();
    for (std::thread& t : running_.threads) t.join();
    running_.threads.clear();
    running_.active = false;
    running_.jobs.clear();
    bool sound = true;
    for (Part& part : running_.results) {
      if (!deliver || !sound) break;
      sound = Deliver(&part.input);
      AddOnce(part.context.not_kept, &context_.not_kept);
      AddOnce(part.context.unknown_zones, &context_.unknown_zones);
    }
    running_.results.clear();
    return sound;
  }

  // Passes a run's items on and keeps its reports; false when it met an
  // error, which then is the import's.
  bool Deliver(ImportInput* run) {
    if (!run->errors.empty()) {
      out_.errors = std::move(run->errors);
      return false;
    }
    for (ImportItem& i : run->items) item_(std::move(i));
    out_.reports.insert(out_.reports.end(), std::make_move_iterator(run->reports.begin()),
                        std::make_move_iterator(run->reports.end()));
    *run = ImportInput();
    return true;
  }

  void ReadRun(const std::vector<EventJob>& jobs, std::size_t begin, std::size_t end, int number,
               IcsComponent& zones, IcsReadContext& context, ImportInput* input) const {
    if (!zones) zones.reset(icalparser_parse_string(zones_text_.c_str()));
    if (!zones) {
      input->errors.push_back({0, "libical cannot read the file's time zones"});
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      Event(jobs[i], zones.get(), number++, context, input);
      if (!input->errors.empty()) return;
    }
  }

  static void Event(const EventJob& job, icalcomponent* zones, int number,
                    IcsReadContext& context, ImportInput* input) {
    std::vector<IcsComponent> parsed;
    for (std::size_t k = 0; k < job.entries.size(); ++k) {
      const std::string text = job.texts[k] + "\r\n";
      IcsComponent c(icalparser_parse_string(text.c_str()));
      if (!c || icalcomponent_isa(c.get()) != ICAL_VEVENT_COMPONENT) {
        input->errors.push_back({job.entries[k].line, "libical cannot read the event"});
        return;
      }
      parsed.push_back(std::move(c));
    }
    // Inside the calendar of time zones while it is read, so that its TZIDs
    // find the file's VTIMEZONEs.
    IcsEventSource source;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      const IcsOutlineEntry& e = job.entries[i];
      icalcomponent_add_component(zones, parsed[i].get());
      const IcsComponentAt at{parsed[i].get(), e.line, e.leads};
      if (i == 0) {
        source.event = at;
      } else {
        source.overrides.push_back(at);
      }
    }
    ReadIcsEvent(source, number, context, input);
    for (const IcsComponent& c : parsed) icalcomponent_remove_component(zones, c.get());
  }

  IcsSource& source_;
  const std::uint64_t start_;
  const int threads_;
  const IcsItemSink& item_;
  const std::function<void()>& restart_;
  ImportInput& out_;
  bool speculating_ = true;  // the first reading reads the events too
  bool stopped_ = false;     // it met an event it could not read
  std::vector<ImportReport> survey_reports_;
  std::string zones_text_;  // of the calendar being read
  IcsReadContext context_;
  std::vector<CalendarFacts> calendars_;
  int calendar_ = -1;  // the one being read
  int number_ = 0;     // of the next event
  std::vector<IcsComponent> zones_;  // of the calendar being read, one for each core
  bool zones_failed_ = false;
  std::vector<EventJob> batch_;
  ImportInput run_;
  struct Running {
    std::vector<EventJob> jobs;
    std::vector<Part> results;
    std::vector<std::thread> threads;
    bool active = false;
  } running_;  // the batch read on several cores meanwhile
};

}  // namespace

ImportInput ReadIcsStream(IcsSource& source, const std::string& identity, int threads,
                          const IcsItemSink& item, const std::function<void()>& restart) {
  ImportInput input;
  char head[3] = {};
  std::size_t got = 0;
  if (!source.Read(0, head, sizeof head, &got)) {
    input.errors.push_back({0, "cannot read the file"});
    return input;
  }
  const std::uint64_t start = got == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  StreamReader reader(source, start, identity, threads, item, restart, &input);
  reader.Read();
  if (input.errors.empty()) AddRunReports(reader.context(), &input);
  if (!input.errors.empty()) {
    input.items.clear();
    input.reports.clear();
  }
  return input;
}

ImportInput ReadIcsItems(std::string_view text, const std::string& identity, int threads) {
  IcsTextSource source(text);
  std::vector<ImportItem> items;
  ImportInput input = ReadIcsStream(
      source, identity, threads, [&items](ImportItem&& i) { items.push_back(std::move(i)); },
      [&items] { items.clear(); });
  if (input.errors.empty()) input.items = std::move(items);
  return input;
}

}  // namespace tools
