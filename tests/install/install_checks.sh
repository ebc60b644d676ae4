# Checks shared by the install tests: what an installed Prismatollo must
# have in place, and a whole game played by the installed program.
# Sourced by install_layout_test.sh and deb_test.sh.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The PNG's width and height, from its header.
PngSize() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}

# CheckLayout ROOT PREFIX BINDIR PROGRAM_HELP_SOURCE
#   ROOT: where the tree was put ("" for the system); PREFIX: /usr, say;
#   BINDIR: bin or games.
CheckLayout() {
  local root=$1 prefix=$2 bindir=$3
  local share="$root$prefix/share"
  local program="$root$prefix/$bindir/prismatollo"
  [ -x "$program" ] || fail "no program at $program"
  if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then fail "the program looks for libraries in a build tree"; fi

  local desktop="$share/applications/prismatollo.desktop"
  [ -f "$desktop" ] || fail "no desktop entry at $desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  grep -qx 'Categories=Game;LogicGame;' "$desktop" || fail "the desktop entry is not under Game;LogicGame;"
  # From the PATH in /usr; elsewhere by the program's absolute path, which
  # a desktop finds whatever its PATH.
  local exec='Exec=prismatollo --host window'
  [ "$prefix" = /usr ] || exec="Exec=\"$prefix/$bindir/prismatollo\" --host window"
  grep -qxF "$exec" "$desktop" || fail "the desktop entry does not start the window ($exec)"
  grep -qx 'Icon=prismatollo' "$desktop" || fail "the desktop entry names another icon"

  local size
  for size in 16 32 48 64 128 256; do
    local icon="$share/icons/hicolor/${size}x${size}/apps/prismatollo.png"
    [ -f "$icon" ] || fail "no icon at $icon"
    [ "$(PngSize "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size} x ${size}"
  done

  local metainfo="$share/metainfo/org.prismatollo.prismatollo.metainfo.xml"
  [ -f "$metainfo" ] || fail "no metainfo at $metainfo"
  appstreamcli validate --no-net --no-color "$metainfo" >/dev/null ||
    { appstreamcli validate --no-net --no-color "$metainfo" >&2; fail "appstreamcli rejects $metainfo"; }
  # Screenshots and a home page only where the game has a home, and never a
  # placeholder under a name reserved for examples.
  if grep -q '<url type="homepage">' "$metainfo"; then
    grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has a home page but no screenshot"
  fi
  ! grep -qE '\.example\b|\bexample\.(org|com|net)\b' "$metainfo" || fail "the metainfo names a placeholder"

  local man="$share/man/man6/prismatollo.6.gz"
  [ -f "$man" ] || fail "no manual page at $man"
  local page
  page=$(MANWIDTH=100 man -l "$man" 2>"$BASH_TMP/man.err") || fail "man -l cannot show $man"
  [ ! -s "$BASH_TMP/man.err" ] || { cat "$BASH_TMP/man.err" >&2; fail "man -l warns about $man"; }
  # Every option the program knows, every key name of a key script, every
  # exit status and both kinds of printer destination are in the page.
  local option
  for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "the manual page does not cover $option"
  done
  local host
  for host in $("$program" --help | head -n 1 | sed -n 's/.*\[--host \([a-z|]*\)\].*/\1/p' | tr '|' ' '); do
    grep -qE -- "--host .*\b$host\b" <<<"$page" || fail "the manual page does not name the host $host"
  done
  for word in ENTER ESC SPACE TAB BACKSPACE UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL F1 F12 \
    '+MS' 'shot:FILE' 'EXIT STATUS' 'KEY SCRIPTS' 'PRINTER' '|COMMAND' 'Device unavailable' \
    'Device timeout' 'Out of paper' 'Device I/O error' 'Device fault' 'Alt+Enter' '128 + signal'; do
    grep -qF -- "$word" <<<"$page" || fail "the manual page does not mention $word"
  done

  # The examples can be pasted into a shell as they are shown: their quotes
  # and hyphens are the plain characters a shell reads.
  local example
  for example in "prismatollo --printer '|lp'" "prismatollo --printer '|lp -d PDF'" \
    'prismatollo --host headless --count-us 1 --keys +100 --screenshot menu.png'; do
    sed 's/^ *//' <<<"$page" | grep -qxF -- "$example" || fail "the manual page does not show the example: $example"
  done
  # Where the game keeps and puts things, and what in the environment it heeds.
  for word in FILES ENVIRONMENT prismatollo/window Prismatollo/ prismatollo-2026-12-21-001.png \
    prismatollo-printer.txt XDG_STATE_HOME XDG_PICTURES_DIR HOME DISPLAY WAYLAND_DISPLAY TERM \
    COLORTERM SDL_VIDEODRIVER SDL_AUDIODRIVER; do
    grep -qF -- "$word" <<<"$page" || fail "the manual page does not mention $word"
  done
  ! grep -q 'keeps nothing between runs' <<<"$page" || fail "the manual page says the game keeps nothing"
  local lint
  lint=$(zcat "$man" | mandoc -T lint -W warning 2>&1) || true
  [ -z "$lint" ] || { echo "$lint" >&2; fail "mandoc -T lint warns about the manual page"; }

  local doc="$share/doc/prismatollo"
  for file in README.md copyright changelog.gz; do
    [ -f "$doc/$file" ] || fail "no $file in $doc"
  done
  # README's links lead to what is installed beside it, and the LICENSE it
  # names is there, or leads to the system's copy of the licence.
  local target
  for target in $(grep -oE '\]\([^)#]+\)' "$doc/README.md" | sed -e 's/^](//' -e 's/)$//' | grep -v '://'); do
    [ -e "$doc/$target" ] || fail "the installed README links to $target, which is not in $doc"
  done
  if [ -L "$doc/LICENSE" ]; then
    target=$(realpath -m "$prefix/share/doc/prismatollo/$(readlink "$doc/LICENSE")")
    [ -f "$target" ] || fail "the installed LICENSE leads to $target, which is not there"
  else
    [ -f "$doc/LICENSE" ] || fail "no LICENSE in $doc, which README names"
  fi
  # The copyright file names files of the source.
  local pattern
  while read -r pattern; do
    [ "$pattern" = '*' ] || [ -e "$here/../../$pattern" ] || fail "the copyright file names $pattern, which the source lacks"
  done < <(sed -n 's/^Files: //p' "$doc/copyright" | tr ' ' '\n')
  grep -q '^License: GPL-2.0-or-later' "$doc/copyright" || fail "the copyright file does not name GPL-2.0-or-later"
  grep -q '^License: LGPL-2.1' "$doc/copyright" || fail "the copyright file does not name LGPL-2.1"
}

# PlayWholeGame PROGRAM REFERENCE DIR: the installed program plays a challenge
# with its verdict, the help page and the credits, and prints the order form,
# in DIR (its working directory); its pictures and printout must equal those
# of REFERENCE (the program of the build tree) for the same keys and clock.
PlayWholeGame() {
  local program=$1 reference=$2 dir=$3
  local script="1 shot:challenge.png 2 2 e ENTER shot:verdict.png x 2 shot:help.png x 3 d"
  local which
  for which in installed reference; do
    mkdir -p "$dir/$which"
    local binary=$program
    [ "$which" = reference ] && binary=$reference
    (cd "$dir/$which" && "$binary" --host headless --count-us 1 --clock 12:34:56.78 \
      --keys "$script" --screenshot end.png) || fail "the $which program's game ended with $?"
    [ -f "$dir/$which/prismatollo-printer.txt" ] || fail "the $which program printed no form into its working directory"
  done
  local file
  for file in challenge.png verdict.png help.png end.png prismatollo-printer.txt; do
    cmp -s "$dir/installed/$file" "$dir/reference/$file" || fail "the installed program's $file differs"
  done
  local form="$dir/installed/prismatollo-printer.txt"
  [ "$(wc -l <"$form")" -eq 22 ] || fail "the form is not 22 lines"
  [ "$(grep -c $'\r$' "$form")" -eq 22 ] || fail "the form's lines do not end with CR LF"
  head -n 1 "$form" | grep -q '^ *Donation Form' || fail "the form does not begin with its title"
}
