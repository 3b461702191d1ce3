# khal with a configuration of its own, for the peer tests and benchmarks:
# sourced (. tests/khal_common.sh), then
#
#   khal_setup DIR [ZONE]
#                     writes DIR/khal/config for the calendar DIR/khal/calendar
#                     (a vdir: one .ics file per event) with ISO dates and
#                     24-hour times, in the time zone ZONE when one is named
#   khal_run ARGS...  runs khal on it, its data and cache under DIR/khal
khal_setup() {
  KHAL_HOME=$1
  if [ -n "${2:-}" ]; then
    khal_zone="local_timezone = $2
default_timezone = $2"
  else
    khal_zone=
  fi
  mkdir -p "$KHAL_HOME/khal/calendar"
  cat > "$KHAL_HOME/khal/config" <<KHAL
[calendars]
[[quendaro]]
path = $KHAL_HOME/khal/calendar
type = calendar
[locale]
$khal_zone
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
[default]
default_calendar = quendaro
KHAL
}

khal_run() {
  HOME=$KHAL_HOME XDG_DATA_HOME=$KHAL_HOME/khal XDG_CACHE_HOME=$KHAL_HOME/khal \
    khal -c "$KHAL_HOME/khal/config" "$@"
}
