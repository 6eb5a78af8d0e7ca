#!/usr/bin/env bash
# Load benchmark of the display server, in one command:
#   bench/run_server_load.sh [seconds per run, default 10]
# Builds bench/server_load (Release), then loads it with wrk at 50 and 500
# concurrent connections, one request per connection as browsers poll, and
# does the same, in the same run, against nginx serving a file of the same
# size with keepalive_timeout 0. Everything stays on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_PER_RUN=${1:-10}
BUILD=${KESTROVA_BENCH_BUILD_DIR:-$ROOT/build-bench}
THREADS=$(nproc)

for tool in wrk nginx curl cmake; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done

GENERATOR=()
command -v ninja >/dev/null 2>&1 && GENERATOR=(-G Ninja)
cmake -S "$ROOT" -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_BENCH=ON \
    -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_QT=OFF -DKESTROVA_BUILD_TK=OFF >/dev/null
cmake --build "$BUILD" --target server_load -j "$THREADS" >/dev/null

WORK=$(mktemp -d)
chmod 755 "$WORK"
SERVER_PID=""
NGINX_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The display server, its input kept open on a pipe until the end.
mkfifo "$WORK/server_in"
"$BUILD/bin/server_load" <"$WORK/server_in" >"$WORK/server_out" 2>&1 &
SERVER_PID=$!
exec 3>"$WORK/server_in"
for _ in $(seq 50); do [ -s "$WORK/server_out" ] && break; sleep 0.1; done
SERVER_PORT=$(head -n1 "$WORK/server_out")

# nginx with its own prefix, serving the current /state body as a file.
mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp"
curl -s "http://127.0.0.1:$SERVER_PORT/state" >"$WORK/www/state"
chmod -R a+rX "$WORK"
NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$WORK/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path $WORK/tmp;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $WORK/www;
        location = /state { default_type application/json; }
    }
}
CONF
nginx -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/logs/error.log" &
NGINX_PID=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$NGINX_PORT/state" >/dev/null && break; sleep 0.1; done

cat >"$WORK/one_request.lua" <<'LUA'
-- One request per connection, as the display page polls.
wrk.headers["Connection"] = "close"
done = function(summary, latency, requests)
    local e = summary.errors
    io.write(string.format("RESULT %.1f %.3f %.3f %d\n", summary.requests / (summary.duration / 1e6),
        latency:percentile(50) / 1000, latency:percentile(99) / 1000,
        e.connect + e.read + e.write + e.status + e.timeout))
end
LUA

run() {  # run <port> <connections> -> "rps p50 p99 errors"
    wrk -t "$THREADS" -c "$2" -d "${SECONDS_PER_RUN}s" --timeout 5s -s "$WORK/one_request.lua" \
        "http://127.0.0.1:$1/state" | awk '/^RESULT/ {print $2, $3, $4, $5}'
}

echo "Display server load, $(nproc) cores, ${SECONDS_PER_RUN} s per run, body $(wc -c <"$WORK/www/state") bytes"
printf '%-8s %-12s %12s %10s %10s %8s %10s\n' conns server "requests/s" "p50 ms" "p99 ms" errors "vs nginx"
for connections in 50 500; do
    read -r k_rps k_p50 k_p99 k_err <<<"$(run "$SERVER_PORT" "$connections")"
    sleep 1
    read -r n_rps n_p50 n_p99 n_err <<<"$(run "$NGINX_PORT" "$connections")"
    sleep 1
    ratio=$(awk -v a="$k_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-8s %-12s %12s %10s %10s %8s %10s\n' "$connections" kestrova "$k_rps" "$k_p50" "$k_p99" "$k_err" "$ratio"
    printf '%-8s %-12s %12s %10s %10s %8s %10s\n' "$connections" nginx "$n_rps" "$n_p50" "$n_p99" "$n_err" "1.00"
done

echo quit >&3
exec 3>&-
wait "$SERVER_PID" || true
SERVER_PID=""
echo "Publisher (20 updates/s during the whole run): $(tail -n1 "$WORK/server_out")"
