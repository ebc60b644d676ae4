#!/usr/bin/env bash
# The printer port against a real spooler. Starts a private cupsd (its own
# configuration, spool and state under a scratch directory, listening only on
# a local socket), adds a queue that prints into a PDF file through
# Ghostscript, and then:
#   1. the game prints the order form with --printer '|lp -d QUEUE'; the PDF
#      holds the same 22 lines the game prints into a file;
#   2. with lp pointed at a server that is not there, the game ends with
#      error 25 (a spooler that fails), lp's own message reaches the game's
#      standard error, and the PDF printed before is still whole.
# Usage: cups_pdf_test.sh PRISMATOLLO
set -euo pipefail
program=$(realpath "$1")
queue=PRISMATOLLO_PDF
cupsd=/usr/sbin/cupsd
gslp=$(ls /usr/share/ghostscript/*/lib/gslp.ps 2>/dev/null | head -n 1)
for tool in "$cupsd" lp lpadmin lpstat pdftotext gs; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -n "$gslp" ] || { echo "missing Ghostscript's gslp.ps" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-cups-XXXXXX")
cupsdPid=""
cleanUp() {
  if [ -n "$cupsdPid" ]; then
    kill "$cupsdPid" 2>/dev/null || true
    wait "$cupsdPid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanUp EXIT
# cupsd runs filters as the user lp when started as root: they must be able
# to read the filter and the page description.
chmod 755 "$dir"
mkdir -p "$dir/conf" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/run"
socket="$dir/cups.sock"

cat >"$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
CONF
cat >"$dir/conf/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

# The PDF filter: plain text set in Courier by Ghostscript's own text lister.
filter="$dir/text-to-pdf"
cat >"$filter" <<FILTER
#!/bin/sh
# CUPS filter: job user title copies options [file]
input=\${6:-/dev/stdin}
exec gs -q -dBATCH -dNOPAUSE -dSAFER -sstdout=%stderr --permit-file-read="\$input" \\
  -sDEVICE=pdfwrite -sOutputFile=- -- "$gslp" -B -q --encoding StandardEncoding -fCourier10 "\$input"
FILTER
chmod 755 "$filter"
if [ "$(id -u)" -eq 0 ] && id lp >/dev/null 2>&1; then
  runuser -u lp -- test -x "$filter" ||
    fail "the user lp cannot reach $filter: give the scratch directory's parents o+x, or set TMPDIR"
fi
cat >"$dir/pdf.ppd" <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PRISMPDF.PPD"
*Manufacturer: "Prismatollo"
*Product: "(Prismatollo PDF)"
*ModelName: "Prismatollo PDF"
*ShortNickName: "Prismatollo PDF"
*NickName: "Prismatollo PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter2: "text/plain application/pdf 0 $filter"
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD

"$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
cupsdPid=$!
export CUPS_SERVER="$socket"
# Wait for the scheduler to answer (at most a minute on a loaded machine).
for _ in $(seq 600); do
  lpstat -r >/dev/null 2>&1 && break
  kill -0 "$cupsdPid" 2>/dev/null || { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 || true; fail "cupsd ended"; }
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || fail "cupsd did not answer on $socket"
# A scheduler that has just started may still refuse a new queue for a
# moment on a loaded machine: ask again for a while, then say why.
added=""
for _ in $(seq 100); do
  if lpadmin -p "$queue" -E -v "file://$dir/out/form.pdf" -P "$dir/pdf.ppd" 2>"$dir/log/lpadmin.err"; then
    added=yes
    break
  fi
  sleep 0.1
done
[ -n "$added" ] || { cat "$dir/log/lpadmin.err" >&2; fail "lpadmin could not add the queue"; }

# The form as the game prints it into a file, the reference.
cd "$dir/run"
"$program" --host headless --count-us 1 --keys "3 d" --printer form.txt ||
  fail "the game did not print into a file"
[ "$(wc -l <form.txt)" -eq 22 ] || fail "the file printout is not 22 lines"

# 1. Through the spooler into the PDF.
status=0
"$program" --host headless --count-us 1 --keys "3 d" --printer "|lp -d $queue" \
  >"$dir/log/game.out" 2>"$dir/log/game.err" || status=$?
[ "$status" -eq 0 ] || { cat "$dir/log/game.err" >&2; fail "printing through lp ended with $status"; }
grep -q "request id is $queue-" "$dir/log/game.out" || fail "lp's request id was not passed on"
for _ in $(seq 600); do
  [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && [ -s "$dir/out/form.pdf" ] && break
  sleep 0.1
done
[ -s "$dir/out/form.pdf" ] || { tail "$dir/log/error_log" >&2 || true; fail "no PDF came out of the queue"; }
# The text of the PDF against the file printout: the same lines with text,
# in the same order, word for word (pdftotext spaces words as it sees fit).
Words() { tr -d '\r\f' | tr -s ' \t' ' ' | sed -e 's/^ //' -e 's/ $//' | grep -v '^$' || true; }
pdftotext -layout "$dir/out/form.pdf" - | Words >"$dir/out/got.txt"
Words <form.txt >"$dir/out/want.txt"
diff -u "$dir/out/want.txt" "$dir/out/got.txt" >&2 || fail "the PDF does not hold the order form"
[ "$(wc -l <"$dir/out/got.txt")" -eq 12 ] || fail "the PDF has not the 12 lines of the form that hold text"
cp "$dir/out/form.pdf" "$dir/out/first.pdf"

# 2. lp with no server to reach.
status=0
CUPS_SERVER="$dir/no-such-server.sock" "$program" --host headless --count-us 1 --keys "3 d" \
  --printer "|lp -d $queue" >"$dir/log/lost.out" 2>"$dir/log/lost.err" || status=$?
[ "$status" -eq 25 ] || fail "lp without a server: status $status, not 25 (Device fault)"
grep -q "^lp: " "$dir/log/lost.err" || fail "lp's own message did not reach standard error"
cmp -s "$dir/out/form.pdf" "$dir/out/first.pdf" || fail "the earlier PDF changed"
echo "the order form went through cupsd into a PDF; lp without a server ended with 25"
