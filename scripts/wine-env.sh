# Sourced by the scripts that run Windows programs under Wine. Sets up, in the
# folder $scratch that the caller made, a Wine prefix of its own with a Russian
# locale, so that the console code page is 866, and one persistent server for
# the whole run, so each program start is cheap; local time is UTC for the run
# (Wine takes its time zone from TZ). The caller ends the server with wine_stop.
wine_stop() {
  wineserver -k 2>/dev/null || true
}

export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC

# A Russian locale of our own, whatever the machine has generated.
mkdir -p "$scratch/locale"
localedef -i ru_RU -f UTF-8 "$scratch/locale/ru_RU.UTF-8" || [ -f "$scratch/locale/ru_RU.UTF-8/LC_CTYPE" ]
export LOCPATH="$scratch/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8

mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1
