#!/usr/bin/env bash
# Whole-program workloads: ZELBASIC against two peer BASICs, timed as whole processes.
#
# Builds the Release zelbasic in its own build folder, installs the peers
# (Debian's brandy and yabasic) when missing and running as root, runs every
# workload of bench/workloads/*.lst and its peer versions in bench/peers/
# several times, checks each program's result, and prints one table with the
# wall time (the fastest of the runs by default: on a shared machine other
# work only ever adds time; STAT=median for the median), the time per unit of
# work and the ratio of the faster peer to ZELBASIC (the goal: 3 or more on
# every workload). Not run by CI.
#
#   bench/workloads.sh [workload...]      RUNS=N (default 5), BUILD=folder, STAT=min|median
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(realpath -m "${BUILD:-$root/build/bench-workloads}")"  # the script changes folder later
runs="${RUNS:-5}"

# --- the executables ---------------------------------------------------------------------
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zelbasic >/dev/null
zel="$build/bin/zelbasic"

if ! command -v brandy >/dev/null || ! command -v yabasic >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get install -y brandy yabasic >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 && apt-get install -y brandy yabasic >/dev/null 2>&1; } || true
  fi
fi
have_brandy=0; command -v brandy >/dev/null && have_brandy=1
have_yabasic=0; command -v yabasic >/dev/null && have_yabasic=1

# --- the workloads -------------------------------------------------------------------------
# name: expected result, units of work, unit name, what ZELBASIC's version waits for.
declare -A expect units unit waits
expect[empty]=10000001;        units[empty]=10000000; unit[empty]=iteration
expect[loop]=4000002000000;    units[loop]=2000000;   unit[loop]=iteration
expect[intloop]=2000000;       units[intloop]=2000000; unit[intloop]=iteration
expect[fib]=46368;             units[fib]=150049;     unit[fib]=call
expect[concat]=A200;           units[concat]=400000;  unit[concat]=append
expect[strs]=574000;           units[strs]=400000;    unit[strs]=append;    waits[strs]="string functions"
expect[sieve]=9592;            units[sieve]=10;       unit[sieve]=pass;     waits[sieve]=arrays
expect[sieve8k]=1899;          units[sieve8k]=10;     unit[sieve8k]=pass;   waits[sieve8k]=arrays
expect[float]=2241.6042066586; units[float]=500000;   unit[float]=iteration; waits[float]="maths functions"
order=(empty loop intloop fib concat strs sieve sieve8k float)
[ $# -gt 0 ] && order=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here"/workloads/*.lst "$here"/peers/* "$work"/
cd "$work"

# True when the text is the expected result: numbers within a relative 1e-4
# (the interpreters print different digits), "A200" for 200 letters A.
result_ok() {
  local got="$1" want="$2"
  got="$(printf '%s' "$got" | tr -d '\r\n ')"
  if [ "$want" = A200 ]; then
    [ "$got" = "$(printf 'A%.0s' $(seq 200))" ]
    return
  fi
  awk -v g="$got" -v w="$want" 'BEGIN {
    if (g !~ /^-?[0-9.]+([Ee][-+]?[0-9]+)?$/) exit 1
    d = g - w; if (d < 0) d = -d; m = w < 0 ? -w : w
    exit !(d <= 1e-4 * m) }'
}

# The wall time in nanoseconds of running "$@" $runs times: the fastest run,
# or the median with STAT=median.
stat="${STAT:-min}"
median_ns() {
  local t=() i t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    t+=($((t1 - t0)))
  done
  local pick=1
  [ "$stat" = median ] && pick=$(((runs + 1) / 2))
  printf '%s\n' "${t[@]}" | sort -n | sed -n "${pick}p"
}

# One cell: the time in ms and per unit, or why there is none.
cell() {
  local name="$1" ok="$2" ns="$3"
  if [ "$ok" != 1 ]; then printf '%s' "$4"; return; fi
  awk -v n="$ns" -v u="${units[$name]}" 'BEGIN {
    per = n / u
    if (per >= 1e5) printf "%.1f ms (%.0f us)", n / 1e6, per / 1e3
    else printf "%.1f ms (%.0f ns)", n / 1e6, per }'
}

run_zel() { "$zel" --display=none --screen-dump="$1.scr" "+$1.lst"; }
run_brandy() { SDL_VIDEODRIVER=dummy brandy -quit "$1.bbc"; }
run_yabasic() { yabasic "$1.yab"; }

printf '%-8s | %-10s | %-22s | %-22s | %-22s | %s\n' workload "per" ZELBASIC brandy yabasic "faster peer / ZELBASIC"
printf '%s\n' "---------|------------|------------------------|------------------------|------------------------|-----------------------"
for name in "${order[@]}"; do
  # ZELBASIC: status 0 and the result in RES.TXT.
  rm -f RES.TXT
  zok=0
  if run_zel "$name" >/dev/null 2>&1 && [ -f RES.TXT ] && result_ok "$(cat RES.TXT)" "${expect[$name]}"; then zok=1; fi
  why="fails"
  [ -n "${waits[$name]:-}" ] && why="waits for ${waits[$name]}"
  zns=0; [ $zok = 1 ] && zns=$(median_ns run_zel "$name")
  zcell="$(cell "$name" $zok "$zns" "$why")"

  bok=0; bns=0
  if [ $have_brandy = 1 ]; then
    rm -f "res_$name.txt"
    run_brandy "$name" >/dev/null 2>&1 || true
    [ -f "res_$name.txt" ] && result_ok "$(cat "res_$name.txt")" "${expect[$name]}" && bok=1
    [ $bok = 1 ] && bns=$(median_ns run_brandy "$name")
  fi
  bcell="$(cell "$name" $bok "$bns" "not run")"

  yok=0; yns=0
  if [ $have_yabasic = 1 ]; then
    result_ok "$(run_yabasic "$name" 2>/dev/null)" "${expect[$name]}" && yok=1
    [ $yok = 1 ] && yns=$(median_ns run_yabasic "$name")
  fi
  ycell="$(cell "$name" $yok "$yns" "not run")"

  ratio="-"
  best=0
  [ "$bns" -gt 0 ] && best=$bns
  [ "$yns" -gt 0 ] && { [ $best = 0 ] || [ "$yns" -lt $best ]; } && best=$yns
  [ "$zns" -gt 0 ] && [ $best -gt 0 ] && ratio=$(awk -v b=$best -v z="$zns" 'BEGIN { printf "%.2f", b / z }')
  printf '%-8s | %-10s | %-22s | %-22s | %-22s | %s\n' "$name" "${unit[$name]}" "$zcell" "$bcell" "$ycell" "$ratio"
done
