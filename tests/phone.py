"""A phone's calendar app on a CalDAV server, for the peer tests: it makes,
edits and deletes events through Debian's python3-caldav client the way such
an app does (recurring series with exceptions and overrides, times in a zone
of their own with its VTIMEZONE, alarms, places, attendees, properties of its
own), and later reads every event back to check what became of it.

    phone.py CALENDAR-URL USER PASSWORD make DATE STATE
        makes the calendar when it is missing and the phone's events around
        DATE (the local date of the day under test); STATE (JSON) keeps each
        event as the server holds it afterwards
    phone.py ... edit STATE
        the phone moves and retitles "lunch" and deletes "dentist"
    phone.py ... rename-series STATE
        the phone retitles the "choir" series (not its overrides)
    phone.py ... slots STATE
        "NAME SLOT COUNT SUMMARY" for each event on DATE, in local time
        (SLOT 1 is 00:00, 48 is 23:30)
    phone.py ... occurrences STATE
        "DATE SLOT SUMMARY" for every occurrence of every event, local time
    phone.py ... check STATE [EDIT...]
        every event as the phone left it, but for the EDITs made elsewhere:
          summary:NAME=TEXT     the event's title changed to TEXT
          occurrence:NAME=TEXT  the series' occurrence on DATE retitled TEXT
          blank:NAME            the series' occurrence on DATE removed
        prints each difference and exits 1 when there is one

NAME is the first part of a phone UID ("choir" for choir-4c1d@phone).
"""

import datetime
import json
import sys
import urllib.parse
import zoneinfo

import caldav
import icalendar
from dateutil import rrule

UTC = datetime.timezone.utc
ZONES = {
    "Europe/Berlin": """BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19700329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19701025T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE
""",
    "Asia/Tokyo": """BEGIN:VTIMEZONE
TZID:Asia/Tokyo
BEGIN:STANDARD
TZOFFSETFROM:+0900
TZOFFSETTO:+0900
TZNAME:JST
DTSTART:19700101T000000
END:STANDARD
END:VTIMEZONE
""",
    "America/New_York": """BEGIN:VTIMEZONE
TZID:America/New_York
BEGIN:DAYLIGHT
TZOFFSETFROM:-0500
TZOFFSETTO:-0400
TZNAME:EDT
DTSTART:19700308T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:-0400
TZOFFSETTO:-0500
TZNAME:EST
DTSTART:19701101T020000
RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU
END:STANDARD
END:VTIMEZONE
""",
}
ALARM = """BEGIN:VALARM
ACTION:DISPLAY
TRIGGER:-PT15M
DESCRIPTION:%s
END:VALARM
"""
# What may change in an event written elsewhere although nobody edited it
# there: the stamps of the writing, and the product that wrote the file.
STAMPS = {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"}


def stamp(when):
    return when.strftime("%Y%m%dT%H%M%S")


def calendar_text(zones, *events):
    text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Pocket Phone//Calendar 7.1//EN\n"
    text += "".join(ZONES[zone] for zone in zones) + "".join(events) + "END:VCALENDAR\n"
    return text.replace("\n", "\r\n")


def phone_events(day):
    """The phone's events around the local date day, by name."""
    at = lambda days, hour, minute=0: stamp(
        datetime.datetime.combine(day + datetime.timedelta(days), datetime.time(hour, minute)))
    until = (datetime.datetime.combine(day + datetime.timedelta(21), datetime.time(12))
             .strftime("%Y%m%dT%H%M%SZ"))
    common = "DTSTAMP:20260101T080000Z\nCREATED:20260101T080000Z\nSEQUENCE:0\n"
    return {
        # Mondays-style weekly series in Berlin time: a week skipped on the
        # phone (EXDATE) and a week moved there (an override).
        "choir": calendar_text(["Europe/Berlin"], f"""BEGIN:VEVENT
UID:choir-4c1d@phone
{common}DTSTART;TZID=Europe/Berlin:{at(-14, 18)}
DTEND;TZID=Europe/Berlin:{at(-14, 19)}
RRULE:FREQ=WEEKLY;COUNT=6
EXDATE;TZID=Europe/Berlin:{at(-7, 18)}
SUMMARY:Choir
LOCATION:Church hall\\, Hauptstraße 3
DESCRIPTION:Bring the Brahms
ORGANIZER;CN=Me:mailto:me@example.org
ATTENDEE;CN=Anna;PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT:mailto:anna@example.org
CATEGORIES:Music,Weekly
X-POCKET-COLOUR:#3366ff
{ALARM % "Choir"}END:VEVENT
BEGIN:VEVENT
UID:choir-4c1d@phone
{common}RECURRENCE-ID;TZID=Europe/Berlin:{at(7, 18)}
DTSTART;TZID=Europe/Berlin:{at(7, 19)}
DTEND;TZID=Europe/Berlin:{at(7, 20, 30)}
SUMMARY:Choir concert
LOCATION:Town hall
X-POCKET-COLOUR:#ff3366
END:VEVENT
"""),
        # A series in a zone without summer time, ending on an UNTIL.
        "swim": calendar_text(["Asia/Tokyo"], f"""BEGIN:VEVENT
UID:swim-77aa@phone
{common}DTSTART;TZID=Asia/Tokyo:{at(-7, 20)}
DTEND;TZID=Asia/Tokyo:{at(-7, 21)}
RRULE:FREQ=WEEKLY;UNTIL={until}
SUMMARY:Swim
LOCATION:Pool
X-POCKET-COLOUR:#33ff66
{ALARM % "Swim"}END:VEVENT
"""),
        "call": calendar_text(["America/New_York"], f"""BEGIN:VEVENT
UID:call-09e2@phone
{common}DTSTART;TZID=America/New_York:{at(0, 9)}
DTEND;TZID=America/New_York:{at(0, 9, 30)}
SUMMARY:Call NY
LOCATION:Phone
DESCRIPTION:Quarterly figures
ATTENDEE;CN=Bob;PARTSTAT=NEEDS-ACTION:mailto:bob@example.com
X-POCKET-COLOUR:#6633ff
{ALARM % "Call NY"}END:VEVENT
"""),
        "lunch": calendar_text([], f"""BEGIN:VEVENT
UID:lunch-5b3f@phone
{common}DTSTART:{at(0, 10)}Z
DTEND:{at(0, 10, 30)}Z
SUMMARY:Lunch
LOCATION:Canteen
X-POCKET-COLOUR:#ffcc00
END:VEVENT
"""),
        "dentist": calendar_text([], f"""BEGIN:VEVENT
UID:dentist-e410@phone
{common}DTSTART:{at(0, 15)}
DTEND:{at(0, 15, 30)}
SUMMARY:Dentist
END:VEVENT
"""),
        # Three and four days long from the same day: no half hour holds
        # them, and both share that day's remark, so nobody here edits them.
        "books": calendar_text([], f"""BEGIN:VEVENT
UID:books-31c8@phone
{common}DTSTART;VALUE=DATE:{at(1, 0)[:8]}
DTEND;VALUE=DATE:{at(4, 0)[:8]}
SUMMARY:Book fair
X-POCKET-COLOUR:#999999
END:VEVENT
"""),
        "trip": calendar_text([], f"""BEGIN:VEVENT
UID:trip-a902@phone
{common}DTSTART;VALUE=DATE:{at(1, 0)[:8]}
DTEND;VALUE=DATE:{at(5, 0)[:8]}
SUMMARY:Trip to Lyon
TRANSP:TRANSPARENT
END:VEVENT
"""),
    }


def name_of(uid):
    return uid.split("-", 1)[0]


def instant(prop):
    """A DTSTART-like property as an aware UTC datetime (a date stays a date;
    floating times are taken as local time)."""
    value = prop.dt
    if not isinstance(value, datetime.datetime):
        return value
    zone = prop.params.get("TZID")
    if zone:
        value = value.replace(tzinfo=zoneinfo.ZoneInfo(zone))
    elif value.tzinfo is None:
        value = value.astimezone()
    return value.astimezone(UTC)


def instants(component, name):
    """Every date-time of a property that may repeat and hold lists (EXDATE)."""
    props = component.get(name)
    if props is None:
        return set()
    if not isinstance(props, list):
        props = [props]
    found = set()
    for prop in props:
        zone = prop.params.get("TZID")
        for one in prop.dts:
            value = one.dt
            if isinstance(value, datetime.datetime):
                if zone:
                    value = value.replace(tzinfo=zoneinfo.ZoneInfo(zone))
                value = value.astimezone(UTC)
            found.add(value)
    return found


def events_of(text):
    """The VEVENTs of a calendar object: {recurrence-id instant or None: event}."""
    found = {}
    for component in icalendar.Calendar.from_ical(text).walk("VEVENT"):
        rid = component.get("RECURRENCE-ID")
        found[instant(rid) if rid is not None else None] = component
    return found


def occurrences(text):
    """{recurrence-id instant: (start, end, summary)} of a calendar object,
    the overrides in place of the occurrences they replace."""
    events = events_of(text)
    master = events[None]
    start, end = instant(master["DTSTART"]), instant(master["DTEND"])
    found = {}
    if "RRULE" in master:
        zone = zoneinfo.ZoneInfo(master["DTSTART"].params.get("TZID", "UTC"))
        local = start.astimezone(zone).replace(tzinfo=None)
        # The rule runs in the zone's wall time; its UNTIL is an instant.
        recur = icalendar.vRecur(master["RRULE"])
        until = recur.pop("UNTIL", None)
        until = instant(icalendar.vDDDTypes(until[0])) if until else None
        rule = rrule.rrulestr(recur.to_ical().decode(), dtstart=local)
        skipped = instants(master, "EXDATE")
        for when in rule:
            at = when.replace(tzinfo=zone).astimezone(UTC)
            if until is not None and at > until:
                break
            if at not in skipped:
                found[at] = (at, at + (end - start), str(master["SUMMARY"]))
        for when in instants(master, "RDATE"):
            found[when] = (when, when + (end - start), str(master["SUMMARY"]))
    else:
        found[start] = (start, end, str(master["SUMMARY"]))
    for rid, override in events.items():
        if rid is not None:
            found[rid] = (instant(override["DTSTART"]), instant(override["DTEND"]),
                          str(override["SUMMARY"]))
    return found


def shape(component):
    """A component as comparable data: its properties (name, parameters,
    value as written) in any order, and its subcomponents the same way."""
    props = []
    for name, value in component.property_items(recursive=False):
        if name in ("BEGIN", "END"):
            continue
        params = tuple(sorted((k, str(v)) for k, v in value.params.items())) \
            if hasattr(value, "params") else ()
        written = value.to_ical() if hasattr(value, "to_ical") else str(value)
        props.append((name, params, written.decode() if isinstance(written, bytes) else written))
    subs = sorted((sub.name, repr(shape(sub))) for sub in component.subcomponents)
    return sorted(props), subs


def without(component_shape, names):
    props, subs = component_shape
    return [p for p in props if p[0] not in names], subs


def local_slot(when):
    local = when.astimezone()
    return local.date(), local.hour * 2 + local.minute // 30 + 1


class Phone:
    def __init__(self, url, user, password):
        self.url = url
        self.client = caldav.DAVClient(url=url, username=user, password=password)
        self.calendar = caldav.Calendar(client=self.client, url=url)

    def ensure_calendar(self):
        try:
            self.calendar.events()
        except caldav.lib.error.NotFoundError:
            # The principal is found from the server's root, as a phone does.
            root = caldav.DAVClient(url=urllib.parse.urljoin(self.url, "/"),
                                    username=self.client.username,
                                    password=self.client.password)
            cal_id = self.url.rstrip("/").rsplit("/", 1)[1]
            root.principal().make_calendar(name=cal_id, cal_id=cal_id)

    def all(self):
        """{uid: [calendar text, ...]} of every object on the server."""
        found = {}
        for event in self.calendar.events():
            if event.data is None:
                event.load()
            uid = str(icalendar.Calendar.from_ical(event.data).walk("VEVENT")[0]["UID"])
            found.setdefault(uid, []).append(event.data)
        return found

    def by_uid(self, uid):
        return self.calendar.event_by_uid(uid)


def load_state(path):
    with open(path) as f:
        return json.load(f)


def save_state(path, state):
    with open(path, "w") as f:
        json.dump(state, f, indent=1)


def remember(phone, state):
    """The events as the server holds them now, as the phone left them."""
    on_server = phone.all()
    state["left"] = {uid: texts[0] for uid, texts in on_server.items()}


def make(phone, day, path):
    phone.ensure_calendar()
    for text in phone_events(datetime.date.fromisoformat(day)).values():
        phone.calendar.save_event(text)
    state = {"day": day, "deleted": []}
    remember(phone, state)
    save_state(path, state)


def edit(phone, path):
    state = load_state(path)
    day = datetime.date.fromisoformat(state["day"])
    lunch = phone.by_uid("lunch-5b3f@phone")
    cal = icalendar.Calendar.from_ical(lunch.data)
    event = cal.walk("VEVENT")[0]
    for name, hour, minute in (("DTSTART", 10, 30), ("DTEND", 11, 0)):
        del event[name]
        event.add(name, datetime.datetime.combine(day, datetime.time(hour, minute), UTC))
    event["SUMMARY"] = icalendar.vText("Lunch with Bo")
    event["SEQUENCE"] = 1
    del event["DTSTAMP"]
    event.add("DTSTAMP", datetime.datetime(2026, 6, 1, 8, 0, tzinfo=UTC))
    lunch.data = cal.to_ical().decode()
    lunch.save()
    phone.by_uid("dentist-e410@phone").delete()
    state["deleted"].append("dentist-e410@phone")
    remember(phone, state)
    save_state(path, state)


def rename_series(phone, path):
    """The phone renames the choir series: its master's SUMMARY, nothing else."""
    state = load_state(path)
    choir = phone.by_uid("choir-4c1d@phone")
    cal = icalendar.Calendar.from_ical(choir.data)
    for event in cal.walk("VEVENT"):
        if "RECURRENCE-ID" not in event:
            event["SUMMARY"] = icalendar.vText("Choir practice")
    choir.data = cal.to_ical().decode()
    choir.save()
    remember(phone, state)
    save_state(path, state)


def slots(path):
    state = load_state(path)
    day = datetime.date.fromisoformat(state["day"])
    for uid, text in sorted(state["left"].items()):
        for start, end, summary in occurrences(text).values():
            if isinstance(start, datetime.datetime) and local_slot(start)[0] == day:
                count = int((end - start).total_seconds() // 1800)
                print(name_of(uid), local_slot(start)[1], count, summary)


def print_occurrences(path):
    state = load_state(path)
    for uid, text in sorted(state["left"].items()):
        for start, end, summary in sorted(occurrences(text).values()):
            if isinstance(start, datetime.datetime):
                date, slot = local_slot(start)
                print(date.isoformat(), slot, summary)


def check(phone, path, edits):
    state = load_state(path)
    day = datetime.date.fromisoformat(state["day"])
    wanted = {}  # name -> (kind, text)
    for one in edits:
        kind, rest = one.split(":", 1)
        name, _, text = rest.partition("=")
        wanted[name] = (kind, text)
    problems = []
    on_server = phone.all()
    for uid in state["deleted"]:
        if uid in on_server:
            problems.append(f"{uid}: deleted on the phone, back on the server")
    for uid, texts in on_server.items():
        if uid not in state["left"] and uid not in state["deleted"]:
            problems.append(f"{uid}: an event the phone never made: {texts[0]!r}")
        if len(texts) > 1:
            problems.append(f"{uid}: {len(texts)} objects on the server")
    for uid, left_text in sorted(state["left"].items()):
        if uid not in on_server:
            problems.append(f"{uid}: gone from the server")
            continue
        now_text = on_server[uid][0]
        kind, text = wanted.get(name_of(uid), (None, None))
        problems += compare(uid, left_text, now_text, kind, text, day)
    for problem in problems:
        print("phone:", problem)
    return 1 if problems else 0


def compare(uid, left_text, now_text, kind, text, day):
    """What differs between an event as the phone left it and as it is now,
    but for the one edit made elsewhere (kind, text)."""
    problems = []
    left_cal = icalendar.Calendar.from_ical(left_text)
    now_cal = icalendar.Calendar.from_ical(now_text)
    edited = kind is not None
    # The calendar's own properties (PRODID names whoever wrote it last) and
    # every component but the events: time zones and unknown ones, as left.
    ignore = {"PRODID"} if edited else set()
    if without(shape_top(left_cal), ignore) != without(shape_top(now_cal), ignore):
        problems.append(f"{uid}: the calendar's properties changed: "
                        f"{shape_top(left_cal)} -> {shape_top(now_cal)}")
    left_other = sorted(repr(shape(c)) for c in left_cal.subcomponents if c.name != "VEVENT")
    now_other = sorted(repr(shape(c)) for c in now_cal.subcomponents if c.name != "VEVENT")
    if left_other != now_other:
        problems.append(f"{uid}: VTIMEZONE or other components changed:\n"
                        f"  left {left_other}\n  now  {now_other}")
    left_events, now_events = events_of(left_text), events_of(now_text)
    left_occ = occurrences(left_text)
    today = [rid for rid, (start, _, _) in left_occ.items()
             if isinstance(start, datetime.datetime) and local_slot(start)[0] == day]
    expected_occ = dict(left_occ)
    new_override = None
    if kind == "summary":
        for rid in expected_occ:
            start, end, _ = expected_occ[rid]
            expected_occ[rid] = (start, end, text)
    elif kind in ("occurrence", "blank"):
        if len(today) != 1:
            return problems + [f"{uid}: not one occurrence on {day} to edit: {today}"]
        if kind == "blank":
            del expected_occ[today[0]]
        else:
            start, end, _ = expected_occ[today[0]]
            expected_occ[today[0]] = (start, end, text)
            new_override = today[0]
    now_occ = occurrences(now_text)
    for rid in sorted(set(expected_occ) | set(now_occ), key=str):
        if expected_occ.get(rid) != now_occ.get(rid):
            problems.append(f"{uid}: occurrence {rid}: expected {fmt(expected_occ.get(rid))}, "
                            f"now {fmt(now_occ.get(rid))}")
    for rid in sorted(set(left_events) | set(now_events) | {new_override} - {None}, key=str):
        left, now = left_events.get(rid), now_events.get(rid)
        if rid == new_override and left is None:
            problems += check_new_override(uid, left_events[None], now, text)
            continue
        if left is None or now is None:
            problems.append(f"{uid}: the component of {rid} is {'new' if left is None else 'gone'}")
            continue
        ignore = set()
        if edited:
            ignore = set(STAMPS)
            problems += check_stamps(uid, rid, left, now)
        if kind == "summary":
            ignore.add("SUMMARY")
        if kind == "blank" and rid is None:
            ignore.add("EXDATE")
            if instants(now, "EXDATE") != instants(left, "EXDATE") | {today[0]}:
                problems.append(f"{uid}: EXDATE {sorted(instants(now, 'EXDATE'))}, expected "
                                f"{sorted(instants(left, 'EXDATE') | {today[0]})}")
        if without(shape(left), ignore) != without(shape(now), ignore):
            problems.append(f"{uid}: the component of {rid} changed:\n"
                            f"  left {without(shape(left), ignore)}\n"
                            f"  now  {without(shape(now), ignore)}")
        if kind == "summary" and str(now.get("SUMMARY")) != text:
            problems.append(f"{uid}: SUMMARY {str(now.get('SUMMARY'))!r}, not {text!r}")
    return problems


def shape_top(cal):
    """The calendar object's own properties, without its components."""
    return shape(cal)[0], []


def check_stamps(uid, rid, left, now):
    """SEQUENCE never goes back; DTSTAMP is there."""
    problems = []
    if int(now.get("SEQUENCE", 0)) < int(left.get("SEQUENCE", 0)):
        problems.append(f"{uid}: SEQUENCE of {rid} went back")
    if "DTSTAMP" not in now:
        problems.append(f"{uid}: no DTSTAMP in {rid}")
    return problems


def check_new_override(uid, master, override, text):
    """An occurrence retitled elsewhere: an override with the new title that
    keeps everything else of the occurrence (an override inherits nothing)."""
    problems = []
    if override is None:
        return [f"{uid}: no override for the occurrence retitled"]
    if str(override.get("SUMMARY")) != text:
        problems.append(f"{uid}: the override's SUMMARY is {str(override.get('SUMMARY'))!r}")
    if override["RECURRENCE-ID"].params.get("TZID") != master["DTSTART"].params.get("TZID"):
        problems.append(f"{uid}: RECURRENCE-ID not in the series' zone")
    series_only = STAMPS | {"RRULE", "RDATE", "EXDATE", "DTSTART", "DTEND", "DURATION",
                            "SUMMARY", "RECURRENCE-ID"}
    kept, now = without(shape(master), series_only), without(shape(override), series_only)
    if kept != now:
        problems.append(f"{uid}: the override lost what the occurrence had:\n"
                        f"  series   {kept}\n  override {now}")
    return problems


def fmt(occurrence):
    if occurrence is None:
        return "none"
    start, end, summary = occurrence
    return f"{start}-{end} {summary!r}"


def main(argv):
    url, user, password, command, *rest = argv[1:]
    phone = Phone(url, user, password)
    if command == "make":
        make(phone, rest[0], rest[1])
    elif command == "edit":
        edit(phone, rest[0])
    elif command == "rename-series":
        rename_series(phone, rest[0])
    elif command == "slots":
        slots(rest[0])
    elif command == "occurrences":
        print_occurrences(rest[0])
    elif command == "check":
        return check(phone, rest[0], rest[1:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
