#!/usr/bin/env bash
# Media server throughput against nginx, both serving the same file on loopback
# in the same run:
#   large  - one client downloading a 256 MiB file twice in a row;
#   ranges - 100 concurrent clients, each asking for a random "bytes=N-" start,
#            reading 256 KiB and closing (a player seeking), 1000 requests.
# The two servers alternate round by round and each is scored by its median
# round. nginx gets one worker process, as our server has one event-loop
# thread, with sendfile on and logging off. With two or more CPUs the servers
# run on CPU 0 and the load generator on CPU 1, so that neither steals the
# other's core. Last line: ratios first (ours / nginx).
# Usage: bench/mediaserver.sh [BUILD_DIR]   (builds the two targets it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DVANTREL_BUILD_BENCH=ON >/dev/null
else
  cmake -S . -B "$build" -DVANTREL_BUILD_APP=OFF -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
fi
nice cmake --build "$build" --target tarnel-mediaserver mediaserver_loadgen -j2 >/dev/null
server_bin=$build/bin/tarnel-mediaserver
loadgen=$build/bin/mediaserver_loadgen

work=$(mktemp -d /tmp/mediaserver-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/media" "$work/nginx"
size=$((256 << 20))
head -c "$size" /dev/urandom > "$work/media/movie.mp4"
chmod 644 "$work/media/movie.mp4"
cat "$work/media/movie.mp4" > /dev/null   # both servers read from the page cache

server_cpu="" client_cpu=""
if [ "$(nproc)" -ge 2 ]; then server_cpu="taskset -c 0" client_cpu="taskset -c 1"; fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Our server, through the runner.
$server_cpu "$server_bin" "$work/media/movie.mp4" --port "$(free_port)" --bind 127.0.0.1 > "$work/ours.out" 2> "$work/ours.err" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/ours.out" ] && break; sleep 0.05; done
ours_port=$(head -1 "$work/ours.out")
[ -n "$ours_port" ] || { echo "mediaserver.sh: our server did not start" >&2; cat "$work/ours.err" >&2; exit 1; }

# nginx with its own prefix, temp paths and config.
nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  types { video/mp4 mp4; }
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port backlog=4096;
    root $work/media;
  }
}
CONF
$server_cpu nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 1 100); do
  curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$nginx_port/movie.mp4" && break
  sleep 0.05
done

value() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

large_ours=() large_nginx=() ranges_ours=() ranges_nginx=()
for round in $(seq 1 7); do
  for who in ours nginx; do
    port=$ours_port; [ "$who" = nginx ] && port=$nginx_port
    out=$($client_cpu "$loadgen" large "$port" /movie.mp4 "$size" 1)
    echo "large  $who round $round: $out" >&2
    eval "large_${who}+=($(value mib_per_s "$out"))"
    if [ "$round" -le 5 ]; then
      out=$($client_cpu "$loadgen" ranges "$port" /movie.mp4 "$size" 100 1000 262144 "$round")
      echo "ranges $who round $round: $out" >&2
      eval "ranges_${who}+=($(value requests_per_s "$out"))"
    fi
  done
done
python3 - "${large_ours[*]}" "${large_nginx[*]}" "${ranges_ours[*]}" "${ranges_nginx[*]}" <<'PY'
import statistics, sys
lo, ln, ro, rn = (statistics.median(float(x) for x in arg.split()) for arg in sys.argv[1:])
print(f"large_ratio={lo / ln:.2f} ranges_ratio={ro / rn:.2f} "
      f"large_mib_per_s={lo:.0f} nginx_large_mib_per_s={ln:.0f} "
      f"ranges_requests_per_s={ro:.0f} nginx_ranges_requests_per_s={rn:.0f}")
PY
