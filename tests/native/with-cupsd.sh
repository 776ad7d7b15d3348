#!/bin/sh
# Runs a test program against a CUPS scheduler of its own (private folders,
# a Unix socket, no network) with two cups-pdf queues, the first the default.
# Starting cupsd needs root; otherwise the program runs without it and its
# printing tests skip, saying why.
set -eu
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
  exec "$@"
fi

work=$(mktemp -d /tmp/varnok-cups-XXXXXX)
# cups-pdf reads its settings from /etc/cups only, one file per queue name.
tag=varnok$$
first=${tag}a
second=${tag}b
cupsd_pid=
cleanup() {
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null || true
  rm -f "/etc/cups/cups-pdf-$first.conf" "/etc/cups/cups-pdf-$second.conf"
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Filters run as the lp user and must reach the spool folder.
chmod 755 "$work"
mkdir -p "$work/root" "$work/spool" "$work/cache" "$work/state" "$work/log" "$work/home" \
  "$work/out-$first" "$work/out-$second" "$work/client-tmp"
mkdir -m 1777 "$work/tmp"
cat >"$work/root/cups-files.conf" <<CONF
ServerRoot $work/root
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/tmp
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
cat >"$work/root/cupsd.conf" <<CONF
Listen $work/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
LogLevel info
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
echo "Out $work/out-$first" >"/etc/cups/cups-pdf-$first.conf"
echo "Out $work/out-$second" >"/etc/cups/cups-pdf-$second.conf"

/usr/sbin/cupsd -f -c "$work/root/cupsd.conf" -s "$work/root/cups-files.conf" \
  >"$work/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$work/cups.sock" CUPS_SERVERROOT="$work/root"
tries=0
until lpstat -r 2>/dev/null | grep -q "is running"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then
    echo "with-cupsd: the scheduler did not start" >&2
    cat "$work/log/error_log" "$work/log/cupsd.out" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
for queue in "$first" "$second"; do
  lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
done
lpadmin -d "$first"

unset LPDEST PRINTER
status=0
HOME="$work/home" TMPDIR="$work/client-tmp" \
  VARNOK_TEST_QUEUE="$first" VARNOK_TEST_QUEUE_OUT="$work/out-$first" \
  VARNOK_TEST_OTHER_QUEUE="$second" "$@" || status=$?
[ "$status" -eq 0 ] || tail -20 "$work/log/error_log" >&2 2>/dev/null || true
exit "$status"
