#!/bin/sh
# Runs a command inside a session bus of its own (never the user's), with
# VX_PRIVATE_SESSION_BUS naming that bus's address so tests can tell.
exec dbus-run-session -- /bin/sh -c 'VX_PRIVATE_SESSION_BUS="$DBUS_SESSION_BUS_ADDRESS" exec "$@"' sh "$@"
