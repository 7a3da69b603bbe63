#!/bin/bash
# Installs what is missing, builds what running needs (the program with its
# help, and the tool that makes a database; the tests and benchmarks are
# left to the test command), creates the default embedded database and
# settings on first use (never overwriting either), then starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${FUMIKURA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$build" fumikura

config=${XDG_CONFIG_HOME:-$HOME/.config}/fumikura
data=${XDG_DATA_HOME:-$HOME/.local/share}/fumikura
database=$data/fumikura.fdb
mkdir -p "$config" "$data"
chmod 700 "$config"

# Embedded Firebird locks in /tmp/firebird unless this user cannot write there.
if [ -z "${FIREBIRD_LOCK:-}" ] && [ -d /tmp/firebird ] && [ ! -w /tmp/firebird ]; then
    export FIREBIRD_LOCK=${XDG_CACHE_HOME:-$HOME/.cache}/fumikura/firebird-lock
    mkdir -p "$FIREBIRD_LOCK"
fi

if [ ! -e "$config/Connection.ini" ]; then
    if [ ! -e "$database" ]; then
        FUMIKURA_SCHEMA="$root/src/store/schema.sql" "$root/tools/fumikura-createdb" "$database"
        echo "Created $database"
    fi
    # The file may hold a database password: private to the user.
    (umask 077; cat > "$config/Connection.ini") <<INI
[FBFUMIKURACONNECTION]
Database=$database
User_Name=SYSDBA
Password=
ServerCharSet=SJIS_0208
INI
    echo "Created $config/Connection.ini"
fi
if [ ! -e "$config/fumikura.conf" ]; then
    (umask 077; printf '[Database]\nUserName=SYSDBA\nPassword=\n' > "$config/fumikura.conf")
fi

exec "$build/src/fumikura"
