#!/bin/sh
# Runs a command with another ALSA configuration in view, in the mount namespace it is
# started in (unshare -m): ETC_CONF_D over /etc/alsa/conf.d, SHARE over /usr/share/alsa.
# Nothing outside the namespace sees it. Usage: alsa_view.sh ETC_CONF_D SHARE COMMAND...
set -e
mount --bind "$1" /etc/alsa/conf.d
mount --bind "$2" /usr/share/alsa
shift 2
exec "$@"
