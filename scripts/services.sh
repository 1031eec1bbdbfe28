#!/usr/bin/env bash
# Test servers for the database tests: PostgreSQL, MariaDB and Redis on
# 127.0.0.1 at non-default ports, plus two ODBC driver-alias folders.
# Data, sockets, logs, pid files and the environment file all live in one
# folder, so several checkouts and builds can share one set of servers.
#
# usage: services.sh start|stop [postgresql|mariadb|redis ...]|status|env
#   start   starts what does not answer yet (a running server is reused),
#           writes the environment file; run it twice and nothing changes.
#           Prints "<server>: started on ..." for each server it started.
#   stop    stops the servers running from the folder (nothing running: no-op);
#           with names, only those
#   status  tells which servers answer
#   env     prints the environment file: `export NAME='value'` lines
#
# Settings read from the environment:
#   ZEL_SERVICES_DIR   the folder (default ${TMPDIR:-/tmp}/zel-services-<uid>)
#   ZEL_PG_PORT        PostgreSQL port (default 54329)
#   ZEL_MYSQL_PORT     MariaDB port (default 33069)
#   ZEL_REDIS_PORT     Redis port (default 63799)
#
# Variables written for the tests (only those of servers that came up):
#   ZEL_PG_CONNINFO     libpq conninfo: host, port, user (trusted), dbname
#   ZEL_PG_PORT         PostgreSQL port
#   ZEL_MYSQL_HOST, ZEL_MYSQL_PORT, ZEL_MYSQL_USER, ZEL_MYSQL_PASSWORD, ZEL_MYSQL_DB
#   ZEL_REDIS_HOST, ZEL_REDIS_PORT, ZEL_REDIS_PASSWORD   (new password at each server start)
#   ZEL_ODBC_SQLITE_DIR an ODBCSYSINI folder whose [SQL Server] driver is SQLite ODBC
#   ZEL_ODBC_PG_DIR     an ODBCSYSINI folder whose [SQL Server] driver is psqlODBC
#                       (it reaches the PostgreSQL above when PGPORT=$ZEL_PG_PORT)
#
# With CI=true a server that does not come up makes `start` fail; otherwise
# it is a warning and the tests of that server skip.
set -euo pipefail
# Server programs live in sbin, which a non-root PATH may lack.
PATH="$PATH:/usr/sbin:/sbin"

DIR="${ZEL_SERVICES_DIR:-${TMPDIR:-/tmp}/zel-services-$(id -u)}"
PG_PORT="${ZEL_PG_PORT:-54329}"
MY_PORT="${ZEL_MYSQL_PORT:-33069}"
RD_PORT="${ZEL_REDIS_PORT:-63799}"
HOST=127.0.0.1
PG_USER="test"
MY_USER="test"
MY_DB=zeltest
IS_ROOT=0; [ "$(id -u)" = 0 ] && IS_ROOT=1

# Paths below the folder, spelled as the servers report them (no symlinks),
# so the pings can compare.
set_paths() {
  if [ -d "$DIR" ]; then DIR=$(cd "$DIR" && pwd -P); fi
  ENV_FILE="$DIR/env"
  PG_DIR="$DIR/postgresql"; PG_DATA="$PG_DIR/data"
  MY_DIR="$DIR/mariadb";    MY_DATA="$MY_DIR/data"; MY_CNF="$MY_DIR/client.cnf"
  RD_DIR="$DIR/redis";      RD_CONF="$RD_DIR/redis.conf"
  ODBC_SQLITE_DIR="$DIR/odbc-sqlite"
  ODBC_PG_DIR="$DIR/odbc-postgresql"
}
set_paths

failed=0
problem() {
  failed=1
  if [ "${CI:-}" = true ]; then echo "services: error: $*" >&2
  else echo "services: warning: $*" >&2; fi
}

# The newest installed PostgreSQL server binaries (Debian keeps them off PATH).
pg_bin() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  echo "${d:-/usr/lib/postgresql/none/bin}"
}
PG_BIN="$(pg_bin)"

# Runs a command as the PostgreSQL owner: initdb refuses to run as root.
as_pg() {
  if ((IS_ROOT)); then (cd "$PG_DIR" && runuser -u postgres -- "$@")
  else (cd "$PG_DIR" && "$@"); fi
}

# True when something accepts TCP connections on 127.0.0.1:$1.
port_busy() { timeout 3 bash -c "exec 3<>/dev/tcp/$HOST/$1" 2>/dev/null; }

# The pings ask each server for its data folder, so a server on the port that
# is not ours never counts as running.
pg_ping() {
  [ -x "$PG_BIN/psql" ] || return 1
  local d
  d=$(PGCONNECT_TIMEOUT=3 timeout 10 "$PG_BIN/psql" -XAtq -h "$HOST" -p "$PG_PORT" \
        -U "$PG_USER" -d postgres -c 'SHOW data_directory' 2>/dev/null) || return 1
  [ "$d" = "$PG_DATA" ]
}
my_ping() {
  [ -f "$MY_CNF" ] && command -v mariadb >/dev/null || return 1
  local d
  d=$(timeout 10 mariadb --defaults-file="$MY_CNF" -NBe 'SELECT @@datadir' 2>/dev/null) || return 1
  [ "${d%/}" = "$MY_DATA" ]
}
rd_password() { sed -n 's/^requirepass //p' "$RD_CONF" 2>/dev/null; }
rd_ping() {
  [ -f "$RD_CONF" ] && command -v redis-cli >/dev/null || return 1
  local d
  # REDISCLI_AUTH keeps the password off the command line.
  d=$(REDISCLI_AUTH="$(rd_password)" timeout 10 redis-cli --no-auth-warning \
        -h "$HOST" -p "$RD_PORT" CONFIG GET dir 2>/dev/null | sed -n 2p) || return 1
  [ "$d" = "$RD_DIR" ]
}

new_secret() { od -An -N16 -tx1 /dev/urandom | tr -d ' \n'; }

# Makes a folder for one server; when root it belongs to the server's user.
server_dir() {
  mkdir -p "$1"
  chmod 700 "$1"
  if ((IS_ROOT)); then chown "$2:$2" "$1"; fi
}

# Sends TERM to the server recorded in pid file $1 when it runs in folder $2,
# and waits until it is gone (KILL after 60 s).
stop_pidfile() {
  local pid i
  [ -f "$1" ] || return 0
  pid=$(head -n 1 "$1" 2>/dev/null || true)
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$2" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 600; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; sleep 0.5; fi
  fi
  rm -f "$1"
}

start_pg() {
  if pg_ping; then echo "postgresql: running on $HOST:$PG_PORT (reused)"; return 0; fi
  if [ ! -x "$PG_BIN/initdb" ]; then problem "postgresql: server programs not found (package postgresql)"; return 1; fi
  if port_busy "$PG_PORT"; then problem "postgresql: port $PG_PORT on $HOST is taken by another program (set ZEL_PG_PORT)"; return 1; fi
  if [ ! -f "$PG_DIR/initialized" ]; then
    rm -rf "$PG_DIR"
    server_dir "$PG_DIR" postgres
    if ! as_pg "$PG_BIN/initdb" -D "$PG_DATA" -U "$PG_USER" --auth=trust -E UTF8 --no-locale \
           >"$PG_DIR/initdb.log" 2>&1; then
      problem "postgresql: initdb failed, see $PG_DIR/initdb.log"; return 1
    fi
    touch "$PG_DIR/initialized"
  fi
  # TCP on 127.0.0.1 only; no Unix socket, so nothing clashes with a system server.
  if ! as_pg "$PG_BIN/pg_ctl" -D "$PG_DATA" -l "$PG_DIR/server.log" -w -t 60 \
         -o "-p $PG_PORT -c listen_addresses=$HOST -c unix_socket_directories=''" start >/dev/null 2>&1 9>&- \
     || ! pg_ping; then
    problem "postgresql: did not come up on $HOST:$PG_PORT, see $PG_DIR/server.log"; return 1
  fi
  echo "postgresql: started on $HOST:$PG_PORT"
}

stop_pg() {
  local pid
  [ -f "$PG_DATA/postmaster.pid" ] || return 0
  pid=$(head -n 1 "$PG_DATA/postmaster.pid")
  if [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$PG_DATA" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$PG_DATA" -m fast -w -t 60 stop >/dev/null 2>&1 \
      || stop_pidfile "$PG_DATA/postmaster.pid" "$PG_DATA"
    echo "postgresql: stopped"
  fi
}

start_my() {
  local pw pid i
  if my_ping; then echo "mariadb: running on $HOST:$MY_PORT (reused)"; return 0; fi
  if ! command -v mariadbd >/dev/null || ! command -v mariadb-install-db >/dev/null; then
    problem "mariadb: server programs not found (package mariadb-server)"; return 1
  fi
  if port_busy "$MY_PORT"; then problem "mariadb: port $MY_PORT on $HOST is taken by another program (set ZEL_MYSQL_PORT)"; return 1; fi
  local user_opt=(); ((IS_ROOT)) && user_opt=(--user=mysql)
  if [ ! -f "$MY_DIR/initialized" ]; then
    rm -rf "$MY_DIR"
    server_dir "$MY_DIR" mysql
    if ! mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$MY_DATA" \
           --auth-root-authentication-method=socket --skip-test-db >"$MY_DIR/install.log" 2>&1; then
      problem "mariadb: mariadb-install-db failed, see $MY_DIR/install.log"; return 1
    fi
    (umask 077; new_secret >"$MY_DIR/password")
    touch "$MY_DIR/initialized"
  fi
  pw=$(cat "$MY_DIR/password")
  # The server runs this file at each start: the test database and user
  # exist and the password is the stored one, whatever happened before.
  (umask 077; cat >"$MY_DIR/init.sql" <<EOF
CREATE DATABASE IF NOT EXISTS $MY_DB;
CREATE USER IF NOT EXISTS '$MY_USER'@'$HOST' IDENTIFIED BY '$pw';
ALTER USER '$MY_USER'@'$HOST' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON $MY_DB.* TO '$MY_USER'@'$HOST';
EOF
  printf '[client]\nhost=%s\nport=%s\nprotocol=tcp\nuser=%s\npassword=%s\ndatabase=%s\nconnect-timeout=3\n' \
    "$HOST" "$MY_PORT" "$MY_USER" "$pw" "$MY_DB" >"$MY_CNF")
  ((IS_ROOT)) && chown mysql:mysql "$MY_DIR/init.sql"
  # setsid and closed descriptors: the server outlives this script and holds
  # no pipe of whoever runs it.
  setsid mariadbd --no-defaults "${user_opt[@]}" --datadir="$MY_DATA" \
    --bind-address="$HOST" --port="$MY_PORT" --socket="$MY_DIR/mariadbd.sock" \
    --pid-file="$MY_DIR/mariadbd.pid" --log-error="$MY_DIR/server.log" \
    --skip-name-resolve --init-file="$MY_DIR/init.sql" </dev/null >/dev/null 2>&1 9>&- &
  pid=$!
  for ((i = 0; i < 120; i++)); do
    if my_ping; then echo "mariadb: started on $HOST:$MY_PORT"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  problem "mariadb: did not come up on $HOST:$MY_PORT, see $MY_DIR/server.log"
  return 1
}

stop_my() {
  [ -f "$MY_DIR/mariadbd.pid" ] || return 0
  stop_pidfile "$MY_DIR/mariadbd.pid" "$MY_DATA"
  echo "mariadb: stopped"
}

start_rd() {
  local i
  if rd_ping; then echo "redis: running on $HOST:$RD_PORT (reused)"; return 0; fi
  if ! command -v redis-server >/dev/null || ! command -v redis-cli >/dev/null; then
    problem "redis: programs not found (package redis-server)"; return 1
  fi
  if port_busy "$RD_PORT"; then problem "redis: port $RD_PORT on $HOST is taken by another program (set ZEL_REDIS_PORT)"; return 1; fi
  mkdir -p "$RD_DIR"; chmod 700 "$RD_DIR"
  # A config file rather than arguments keeps the password out of `ps`.
  (umask 077; cat >"$RD_CONF" <<EOF
bind $HOST
port $RD_PORT
daemonize yes
pidfile $RD_DIR/redis.pid
logfile $RD_DIR/server.log
dir $RD_DIR
save ""
appendonly no
requirepass $(new_secret)
EOF
  )
  if redis-server "$RD_CONF" </dev/null >/dev/null 2>&1 9>&-; then
    for ((i = 0; i < 100; i++)); do
      if rd_ping; then echo "redis: started on $HOST:$RD_PORT"; return 0; fi
      sleep 0.1
    done
  fi
  problem "redis: did not come up on $HOST:$RD_PORT, see $RD_DIR/server.log"
  return 1
}

stop_rd() {
  [ -f "$RD_DIR/redis.pid" ] || return 0
  stop_pidfile "$RD_DIR/redis.pid" "$RD_DIR"
  echo "redis: stopped"
}

# An installed ODBC driver file by name, as an absolute path.
odbc_driver() {
  local f
  for f in /usr/lib/*/odbc/"$1" /usr/lib/odbc/"$1"; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

# Folder $1 gets an odbcinst.ini whose [SQL Server] is the driver file $2.
write_odbc() {
  local drv
  if ! drv=$(odbc_driver "$2"); then problem "odbc: driver $2 not found (package $3)"; return 1; fi
  mkdir -p "$1"
  printf '[SQL Server]\nDescription=%s as SQL Server\nDriver=%s\n' "$2" "$drv" >"$1/odbcinst.ini"
  echo "odbc: $1 -> $drv"
}

# As root the servers run as their own users, which must reach the folder
# through every folder above it; a private parent (a home folder of mode 700)
# would make them fail with obscure messages later.
check_traversable() {
  local u
  ((IS_ROOT)) || return 0
  for u in postgres mysql; do
    id -u "$u" >/dev/null 2>&1 || continue
    if ! runuser -u "$u" -- test -x "$DIR"; then
      echo "services: the server user $u cannot reach $DIR: a folder above it is closed to other users;" \
           "choose another ZEL_SERVICES_DIR (for example under /tmp) or open the folders above it (chmod o+x)" >&2
      exit 1
    fi
  done
}

# Single quotes for the environment file.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

cmd_start() {
  local pg=0 my=0 rd=0 osq=0 opg=0
  if [ -e "$DIR" ] && { [ -L "$DIR" ] || [ ! -d "$DIR" ] || [ ! -O "$DIR" ]; }; then
    echo "services: $DIR is not a folder of this user" >&2; exit 1
  fi
  mkdir -p "$DIR"
  # Other server users must pass through to their own sub-folders.
  if ((IS_ROOT)); then chmod 711 "$DIR"; else chmod 700 "$DIR"; fi
  # Two runs at once (two checkouts' CI) start and write the environment
  # one after the other: the second finds the servers running. (The
  # servers are started without the lock's descriptor, which would hold it
  # for as long as they run.)
  exec 9>>"$DIR/lock"
  flock 9
  set_paths
  check_traversable
  start_pg && pg=1 || true
  start_my && my=1 || true
  start_rd && rd=1 || true
  write_odbc "$ODBC_SQLITE_DIR" libsqlite3odbc.so libsqliteodbc && osq=1 || true
  write_odbc "$ODBC_PG_DIR" psqlodbcw.so odbc-postgresql && opg=1 || true
  (
    umask 077
    {
      echo "# Test server endpoints; written by services.sh start."
      if ((pg)); then
        echo "export ZEL_PG_CONNINFO=$(q "host=$HOST port=$PG_PORT user=$PG_USER dbname=postgres connect_timeout=5")"
        echo "export ZEL_PG_PORT=$(q "$PG_PORT")"
      fi
      if ((my)); then
        echo "export ZEL_MYSQL_HOST=$(q "$HOST")"
        echo "export ZEL_MYSQL_PORT=$(q "$MY_PORT")"
        echo "export ZEL_MYSQL_USER=$(q "$MY_USER")"
        echo "export ZEL_MYSQL_PASSWORD=$(q "$(cat "$MY_DIR/password")")"
        echo "export ZEL_MYSQL_DB=$(q "$MY_DB")"
      fi
      if ((rd)); then
        echo "export ZEL_REDIS_HOST=$(q "$HOST")"
        echo "export ZEL_REDIS_PORT=$(q "$RD_PORT")"
        echo "export ZEL_REDIS_PASSWORD=$(q "$(rd_password)")"
      fi
      ((osq)) && echo "export ZEL_ODBC_SQLITE_DIR=$(q "$ODBC_SQLITE_DIR")"
      ((opg)) && echo "export ZEL_ODBC_PG_DIR=$(q "$ODBC_PG_DIR")"
      true
    } >"$ENV_FILE.$$.tmp"
    mv -f "$ENV_FILE.$$.tmp" "$ENV_FILE"
  )
  echo "services: environment in $ENV_FILE"
  if ((failed)) && [ "${CI:-}" = true ]; then exit 1; fi
  exit 0
}

cmd_stop() {
  local which=("$@") n vars=()
  [ -d "$DIR" ] || exit 0
  exec 9>>"$DIR/lock"
  flock 9
  if ((${#which[@]} == 0)); then
    stop_rd; stop_my; stop_pg
    rm -f "$ENV_FILE"
    exit 0
  fi
  for n in "${which[@]}"; do
    case "$n" in
      redis) stop_rd; vars+=(ZEL_REDIS_) ;;
      mariadb) stop_my; vars+=(ZEL_MYSQL_) ;;
      postgresql) stop_pg; vars+=(ZEL_PG_ ZEL_ODBC_PG_DIR) ;;
      *) echo "services: unknown server $n (postgresql, mariadb or redis)" >&2; exit 2 ;;
    esac
  done
  # The environment keeps only the servers still running.
  if [ -f "$ENV_FILE" ]; then
    for n in "${vars[@]}"; do grep -v "^export $n" "$ENV_FILE" >"$ENV_FILE.$$.tmp" || true; mv -f "$ENV_FILE.$$.tmp" "$ENV_FILE"; done
  fi
  exit 0
}

cmd_status() {
  local up
  up=down; pg_ping && up="up on $HOST:$PG_PORT"; echo "postgresql: $up"
  up=down; my_ping && up="up on $HOST:$MY_PORT"; echo "mariadb: $up"
  up=down; rd_ping && up="up on $HOST:$RD_PORT"; echo "redis: $up"
  for d in "$ODBC_SQLITE_DIR" "$ODBC_PG_DIR"; do
    [ -f "$d/odbcinst.ini" ] && echo "odbc: $d" || echo "odbc: $d missing"
  done
  exit 0
}

case "${1:-}" in
  start) cmd_start ;;
  stop) shift; cmd_stop "$@" ;;
  status) cmd_status ;;
  env) [ -f "$ENV_FILE" ] && grep '^export ' "$ENV_FILE" || true ;;
  *) echo "usage: $0 start|stop|status|env" >&2; exit 2 ;;
esac
