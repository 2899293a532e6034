# Sourced by the scripts that run Windows programs under Wine. Sets up, in the
# folder $scratch that the caller made, a Wine prefix of its own with a Russian
# locale, so that the console code page is 866, and one persistent server for
# the whole run, so each program start is cheap; local time is UTC for the run
# (Wine takes its time zone from TZ). The caller ends the server with wine_stop.
#
# The released program is 32-bit. A machine whose kernel cannot execute 32-bit
# code (no IA-32 emulation) cannot start Wine's 32-bit loader at all; there
# wine_bits is 64 and Windows programs are run by the 64-bit loader, so the
# callers run the same sources built as a 64-bit Windows program instead.
# wine_run runs a Windows program with the loader chosen.
wine_stop() {
  wineserver -k 2>/dev/null || true
}

if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine_bits=32
  wine_loader=wine
else
  wine_bits=64
  wine_loader=/usr/lib/wine/wine64
  export WINELOADER="$wine_loader"
  echo "note: this machine cannot execute 32-bit programs; Windows programs run as 64-bit builds under 64-bit Wine" >&2
fi
wine_run() {
  "$wine_loader" "$@"
}

export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC

# A Russian locale of our own, whatever the machine has generated.
mkdir -p "$scratch/locale"
localedef -i ru_RU -f UTF-8 "$scratch/locale/ru_RU.UTF-8" || [ -f "$scratch/locale/ru_RU.UTF-8/LC_CTYPE" ]
export LOCPATH="$scratch/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8

# The prefix is made under a server of its own, and that server is waited for:
# wineboot returns while the prefix's first start-up still runs (a second boot
# with its own service manager and drivers, for some twenty seconds more), and
# the server ends only once all of that has ended and the registry is on disk.
mkdir -p "$WINEPREFIX"
wine_run wineboot --init >/dev/null 2>&1
wineserver -w
# Then the persistent server, and one program started on it, which waits for the
# session's own start-up (services, devices, desktop): nothing is run while that
# goes on.
wineserver -p
if ! wine_run cmd /c exit; then
  echo "error: Wine cannot start a program in the prefix $WINEPREFIX" >&2
  exit 1
fi
