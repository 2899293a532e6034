#!/bin/sh
# Runs a command in a network namespace of its own, with only its loopback
# up: a browser started there reaches no host beyond this machine (the driver
# talks to it over the namespace's own 127.0.0.1). Root makes the namespace
# directly; any other user through a user namespace of its own.
set -eu
# The browser is started without its sandbox only when the real user is root.
IDSCOUT_REAL_UID=$(id -u)
export IDSCOUT_REAL_UID
if [ "$IDSCOUT_REAL_UID" -eq 0 ]; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare --net --map-root-user sh -c 'ip link set lo up && exec "$@"' sh "$@"
