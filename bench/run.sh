#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every benchmark next to its baseline, in the same run so that the
# ratios hold on a noisy machine, and prints the table of BENCHMARKS.md.
#   bench/run.sh [--quick] [build folder] [--release folder]
# The build folder (default build/default) has the benchmarks; start-up is
# timed on the programs users run, the release build's (default
# build/release, when it is built; else the build folder's).
# --quick runs each measurement only a few times: it proves that everything
# runs, its figures mean little.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
build=build/default
release=build/release
while (($#)); do
  case "$1" in
    --quick) quick=true ;;
    --release) release=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done

build=$(realpath "$build")
bin=$build/bench
quillmar=$(realpath "$build/bin/quillmar")
shipped=$quillmar shipped_name="the build's (not the release build)"
if [[ -x "$release/bin/quillmar" ]]; then
  shipped=$(realpath "$release/bin/quillmar") shipped_name="release build"
fi
for program in "$quillmar" "$build/bin/quillmar_bin" "$bin/quillmar_hello_dynamic" \
               "$bin/quillmar_hello_static" \
               "$bin/quillmar_minimal_client" "$bin/quillmar_net_bench" "$bin/quillmar_console_start" \
               "$bin/quillmar_answer_memory" "$bin/quillmar_answer_server" \
               "$bin/quillmar_endless_answer_server" \
               "$bin/quillmar_banner_bench" "$bin/quillmar_engine_bench" \
               "$bin/quillmar_engine_flood"; do
  [[ -x "$program" ]] || { echo "missing $program: build the default preset first" >&2; exit 1; }
done

if $quick; then
  rounds=1 runs=3 warmup=1 long_rounds=1 long_runs=2 min_time=0.01 repetitions=1 crowd=100
  console_lines=100 console_starts=3
else
  rounds=10 runs=30 warmup=5 long_rounds=3 long_runs=4 min_time=0.5 repetitions=9 crowd=1000
  console_lines=10000 console_starts=300
fi

work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server program in the background; its first output line (the
# port) goes to the variable named by $1.
start_server() {
  local variable=$1
  shift
  "$@" >"$work/server.out" &
  servers+=("$!")
  for _ in $(seq 100); do
    [[ -s "$work/server.out" ]] && break
    sleep 0.1
  done
  printf -v "$variable" '%s' "$(head -n 1 "$work/server.out")"
}

# A HOME whose configuration file points at 127.0.0.1:$2.
make_home() {
  local home=$1 port=$2
  mkdir -p "$home"
  HOME=$home "$quillmar" snapshot-rate 0 2>/dev/null
  HOME=$home "$quillmar" setup --host 127.0.0.1 --port "$port" 2>/dev/null
}

# Median seconds of each command, one per line, in the order given. The runs
# are made in rounds that take turns, so a change of load in the middle
# falls on all commands alike. `shell_medians` runs them through a shell
# (for redirections); hyperfine takes the shell's own start-up off.
medians() {
  local shell=$1 round i
  shift
  rm -f "$work"/times.*
  for round in $(seq "$rounds"); do
    hyperfine "$shell" --style none --warmup "$warmup" --runs "$runs" --export-json "$work/h.json" \
      "$@" >/dev/null
    for i in $(seq 0 $(($# - 1))); do
      jq -r ".results[$i].times[]" "$work/h.json" >>"$work/times.$i"
    done
  done
  for i in $(seq 0 $(($# - 1))); do
    sort -g "$work/times.$i" |
      awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
  done
}
hyperfine_medians() { medians -N "$@"; }
shell_medians() { medians --shell=bash "$@"; }

# Google Benchmark programs run with repeated, interleaved measurements;
# `figure` takes the median: $1 the JSON written, $2 the name, $3 the field.
google_benchmark() {
  "$@" --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null
}
figure() {
  jq -r --arg name "$2" --arg field "$3" '[.benchmarks[] | select(.run_name == $name and
    (.run_type == "iteration" or .aggregate_name == "median"))] | last | .[$field]' "$1"
}

# Peak resident memory of a command, in kB.
peak_kb() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
  cat "$work/peak"
}

# A loopback port nothing listens on, and waiting until something does.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
wait_for_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); }

# Minor page faults of one run of a command (median of $runs runs), and the
# instructions it executes in user space (callgrind's count, the same on
# every run and on machines without hardware counters).
page_faults() {
  local i
  for i in $(seq "$runs"); do
    /usr/bin/time -f %R -o "$work/faults" "$@" >/dev/null 2>&1
    cat "$work/faults"
  done | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/^==[0-9]*== Collected : //p'
}

echo "measuring start-up" >&2
mapfile -t t < <(hyperfine_medians "$bin/quillmar_hello_dynamic" "$bin/quillmar_hello_static" \
  "$shipped version")
row "start-up, \`quillmar version\`, $shipped_name (median)" "$(calc %.2f "${t[2]} * 1000") ms" \
  "$(calc %.2f "${t[0]} * 1000") ms C hello-world, dynamic ($(calc %.2f "${t[1]} * 1000") ms static)" \
  "$(calc %.2f "${t[2]} / ${t[0]}")× ($(calc %.2f "${t[2]} / ${t[1]}")× static)" "≤ 1.2×"
faults=() counts=()
for program in "$bin/quillmar_hello_dynamic" "$bin/quillmar_hello_static" "$shipped"; do
  arguments=("$program")
  [[ "$program" == "$shipped" ]] && arguments+=(version)
  faults+=("$(page_faults "${arguments[@]}")")
  counts+=("$(instructions "${arguments[@]}")")
done
row "start-up, page faults of \`quillmar version\`, $shipped_name (median)" "${faults[2]}" \
  "${faults[0]} C hello-world, dynamic (${faults[1]} static)" \
  "$(calc %.2f "${faults[2]} / ${faults[0]}")× ($(calc %.2f "${faults[2]} / ${faults[1]}")× static)" "≤ 1.3×"
row "start-up, instructions of \`quillmar version\`, $shipped_name (user space)" \
  "$(calc %.0f "${counts[2]}")" "${counts[0]} C hello-world, dynamic (${counts[1]} static)" \
  "$(calc %.2f "${counts[2]} / ${counts[0]}")× ($(calc %.2f "${counts[2]} / ${counts[1]}")× static)" \
  "reported"

echo "measuring console throughput" >&2
engine_port=$(free_port)
make_home "$work/console_home" "$engine_port"
HOME=$work/console_home "$build/bin/quillmar_bin" >/dev/null 2>&1 &
servers+=("$!")
wait_for_port "$engine_port"
# With the engine running, the console to its first prompt (the input is
# empty, so it ends there) against what it needs at least: starting up and
# finding the engine, which is what `quillmar hunt` does then.
mapfile -t t < <(HOME=$work/console_home hyperfine_medians "$shipped hunt" "$shipped console")
row "console to its first prompt, engine running, $shipped_name (median)" \
  "$(calc %.2f "${t[1]} * 1000") ms" "$(calc %.2f "${t[0]} * 1000") ms, \`quillmar hunt\` (start-up + running check)" \
  "$(calc %.2f "${t[1]} / ${t[0]}")×" "≤ 1.5×"
awk -v n="$console_lines" 'BEGIN { for (i = 0; i < n; ++i) print "enable-reports" }' >"$work/console_lines"
# The line the console sends for `enable-reports`, for the bare client to send.
request='{"raw": ["enable-reports"], "credentials": []}'
mapfile -t t < <(rounds=$long_rounds runs=$long_runs warmup=1 shell_medians \
  "HOME=$work/console_home PATH=$build/bin:\$PATH $quillmar console <$work/console_lines" \
  "$bin/quillmar_minimal_client $engine_port '$request' <$work/console_lines")
row "console, ${console_lines} \`enable-reports\` lines to the reference engine (median)" \
  "$(calc %.0f "${t[0]} * 1000") ms" "$(calc %.0f "${t[1]} * 1000") ms, bare client, same exchanges" \
  "$(calc %.2f "${t[0]} / ${t[1]}")×" "≤ 1.15×"

echo "measuring the console's start" >&2
read -r _ terminal _ piped < <(HOME=$work/console_home TERM=xterm-256color \
  "$bin/quillmar_console_start" "$console_starts" "$quillmar")
row "console, start to the first prompt on a terminal, line editor (median)" "$terminal ms" \
  "$piped ms, same console with piped input and output" \
  "$(calc %.2f "$terminal / $piped")×" "≤ 1.2×"

echo "measuring exchanges" >&2
google_benchmark taskset -c 0 "$bin/quillmar_net_bench" --benchmark_filter='^(bare_)?exchanges' \
  >"$work/net.json"
ours=$(figure "$work/net.json" exchanges/real_time items_per_second)
bare=$(figure "$work/net.json" bare_exchanges/real_time items_per_second)
row "exchanges per second on one core, in-process" "$(calc %.0f "$ours")" \
  "$(calc %.0f "$bare"), bare connect/write/read" "$(calc %.2f "$ours / $bare")×" "≥ 0.5×"

# The check of the listener's owner before each request, alone, against the
# time of a whole exchange (which includes it).
google_benchmark taskset -c 0 "$bin/quillmar_net_bench" --benchmark_filter='^owner_lookups' \
  >"$work/owner.json"
lookup=$(figure "$work/owner.json" owner_lookups/real_time real_time)
row "owner check of the listener, per request (in-process)" "$(calc %.1f "$lookup / 1000") µs" \
  "$(calc %.1f "1e6 / $ours") µs, one whole exchange" \
  "$(calc %.2f "$lookup / 1000 / (1e6 / $ours)")×" "small beside the exchange"

echo "measuring an endless answer" >&2
start_server endless_port "$bin/quillmar_endless_answer_server"
make_home "$work/endless_home" "$endless_port"
# The request fails, as it should: its status is not this figure's concern.
endless_kb=$(HOME=$work/endless_home peak_kb "$quillmar" enable-reports || true)
bounded_kb=$(HOME=$work/endless_home QUILLMAR_MAX_ANSWER=1048576 peak_kb "$quillmar" enable-reports ||
  true)
row "endless answer, peak resident memory of \`quillmar enable-reports\`, default bound 256 MiB" \
  "$(calc %.1f "$endless_kb / 1000") MB" \
  "$(calc %.1f "$bounded_kb / 1000") MB with \`QUILLMAR_MAX_ANSWER=1048576\`" \
  "$(calc %.2f "$endless_kb * 1000 / 268435456")× the bound" "bounded"

echo "measuring the 10 MB answer" >&2
start_server port "$bin/quillmar_answer_server" "$work/answer.json"
make_home "$work/answer_home" "$port"
mapfile -t t < <(HOME=$work/answer_home rounds=$long_rounds runs=$long_runs warmup=1 hyperfine_medians \
  "$quillmar enable-reports" "jq -S . $work/answer.json")
size=$(stat -c %s "$work/answer.json")
row "10 MB answer, \`quillmar enable-reports\` whole run (median)" \
  "$(calc %.0f "${t[0]} * 1000") ms" "$(calc %.0f "${t[1]} * 1000") ms, \`jq -S .\` on the file" \
  "$(calc %.2f "${t[0]} / ${t[1]}")×" "≤ 0.5×"
google_benchmark "$bin/quillmar_net_bench" --benchmark_filter='^decode_and_print_10mb_answer$' \
  >"$work/answer_bench.json"
in_process=$(figure "$work/answer_bench.json" decode_and_print_10mb_answer real_time)
row "10 MB answer, decode + pretty-print in-process" "$(calc %.0f "$in_process") ms" \
  "$(calc %.0f "${t[1]} * 1000") ms, \`jq -S .\` on the file" \
  "$(calc %.2f "$in_process / (${t[1]} * 1000)")×" "≤ 0.5×"
ours_kb=$(HOME=$work/answer_home peak_kb "$quillmar" enable-reports)
jq_kb=$(peak_kb jq -S . "$work/answer.json")
row "10 MB answer, peak resident memory of the whole run" "$(calc %.1f "$ours_kb / 1000") MB" \
  "$(calc %.1f "$jq_kb / 1000") MB \`jq -S .\`; 4 × answer = $(calc %.1f "4 * $size / 1e6") MB" \
  "$(calc %.2f "$ours_kb * 1000 / $size")× answer" "< 4× answer"
heap=$("$bin/quillmar_answer_memory" | sed -n 's/.*with the line: *\([0-9.]*\) MB.*/\1/p')
row "10 MB answer, peak heap of decode + print, the answer line included" "${heap} MB" \
  "answer $(calc %.1f "$size / 1e6") MB" "$(calc %.2f "$heap * 1e6 / $size")× answer" \
  "≤ 2× answer"

echo "measuring the banner" >&2
google_benchmark "$bin/quillmar_banner_bench" >"$work/banner.json"
banner=$(figure "$work/banner.json" banner_decode_and_render real_time)
decode=$(figure "$work/banner.json" jpeg_decode_only real_time)
row "banner, decode + render" "$(calc %.2f "$banner / 1000") ms" \
  "$(calc %.2f "$decode / 1000") ms, JPEG decode alone" "$(calc %.2f "$banner / $decode")×" \
  "≤ 2×"

echo "measuring the engine check among $crowd other processes" >&2
google_benchmark "$bin/quillmar_engine_bench" "$crowd" >"$work/engine.json"
check=$(figure "$work/engine.json" engine_running_check real_time)
bare=$(figure "$work/engine.json" bare_name_scan real_time)
processes=$(figure "$work/engine.json" engine_running_check processes)
row "\`start_engine\`'s running check, $(calc %.0f "$processes") processes" \
  "$(calc %.2f "$check / 1000") ms" "$(calc %.2f "$bare / 1000") ms, bare read of every name" \
  "$(calc %.2f "$check / $bare")×" "≤ 2×"

echo "measuring the reference engine during floods of wrong passwords" >&2
flood_options=()
$quick && flood_options=(--quick)
# An older quillmar_bin named here is attacked in the same run, side by side.
[[ -n "${QUILLMAR_BASELINE_ENGINE:-}" ]] && flood_options+=(--baseline "$QUILLMAR_BASELINE_ENGINE")
"$bin/quillmar_engine_flood" "${flood_options[@]}" >"$work/flood.txt" 2>/dev/null
flood() { awk -v name="$1" '$1 == name { print $2 }' "$work/flood.txt"; }
for scenario in flood spread; do
  case $scenario in
    flood) from="one address" ;;
    spread) from="100 addresses" ;;
  esac
  checked=$(flood ${scenario}_rejected) busy=$(flood ${scenario}_busy)
  row "request without credentials during $((checked + busy)) logins with a wrong password from $from ($checked checked, $busy refused as busy; median of $(flood ${scenario}_samples), 95th percentile $(flood ${scenario}_p95_ms) ms, slowest $(flood ${scenario}_max_ms) ms)" \
    "$(flood ${scenario}_ms) ms" "$(flood idle_ms) ms, the same request, idle engine" \
    "$(calc %.2f "$(flood ${scenario}_ms) / $(flood idle_ms)")×" "≤ 2×"
done
row "reference engine peak resident memory, both floods included" \
  "$(calc %.1f "$(flood spread_peak_kb) / 1000") MB" \
  "$(calc %.1f "$(flood idle_peak_kb) / 1000") MB before them (one password hashed)" \
  "$(calc %.2f "$(flood spread_peak_kb) / $(flood idle_peak_kb)")×" "≤ 1.5×"

# What another user can do to the engine's owner; "before" only with a baseline engine.
attacked() {
  local value
  value=$(flood "$1_$2")
  echo "${value:-not measured}"
}
for who in after before; do
  [[ $who == before && -z "${QUILLMAR_BASELINE_ENGINE:-}" ]] && continue
  engine="this engine"
  [[ $who == before ]] && engine="baseline engine"
  row "$engine: peak resident memory while another user sends 1,500 connections × 1,040,000 bytes without a line feed, wrong passwords in flight (alive: $(attacked $who memory_alive), held $(attacked $who memory_held), refused $(attacked $who memory_refused))" \
    "$(calc %.1f "$(attacked $who memory_peak_kb) / 1000") MB" "$(calc %.1f "$(flood idle_peak_kb) / 1000") MB, idle engine" \
    "$(calc %.2f "$(attacked $who memory_peak_kb) / $(flood idle_peak_kb)")×" "alive, ≤ 256 MB"
  row "$engine: the owner's \`enable-reports\` while another user holds 1,100 idle connections, descriptor limit 1,024 (median of $(attacked $who descriptors_samples), slowest $(attacked $who descriptors_max_ms) ms)" \
    "$(attacked $who descriptors_ms) ms" "$(attacked $who descriptors_idle_ms) ms, before the connections" \
    "$(calc %.2f "$(attacked $who descriptors_ms) / $(attacked $who descriptors_idle_ms)")×" "≤ 50 ms, ≤ 2×"
  row "$engine: the owner's correct logins while another user sends wrong passwords from 60 loopback addresses ($(attacked $who aliases_succeeded) of $(attacked $who aliases_logins) succeeded; the flood had $(attacked $who aliases_guesses_checked) checked, $(attacked $who aliases_guesses_busy) refused as busy)" \
    "$(attacked $who aliases_login_ms) ms" "$(attacked $who aliases_check_ms) ms, one login on the idle engine" \
    "$(attacked $who aliases_checks)×" "all succeed, ≤ 3×"
  row "$engine: addresses listened on with the default host 0.0.0.0" \
    "$(attacked $who listening)" "" "" "127.0.0.1 and ::1 only"
done

$quick && echo "(quick mode: too few runs for the figures to mean anything)"
# The machine the figures were taken on.
echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) processors," \
  "Linux $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "| Figure | quillmar | Baseline, same run | Ratio | Target |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
