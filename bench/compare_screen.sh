#!/usr/bin/env bash
# Our screen codec against libvncserver's ZRLE encoder (Debian's
# libvncserver-dev) in the same run, over the fixed scenes of
# bench/screen_scenes.cpp at 1920 x 1080, 24 updates a scene, best of 3 runs.
# Builds bench/screen_codec_bench in its own optimised tree (build/bench,
# Release like the shipped program), runs it, prints its table and then the
# ratios ours / ZRLE with the targets: host CPU per update at most 1.5 x
# ZRLE's, viewer decode at least 2,000 frame-equivalent Mpixel/s.
# Usage: bench/compare_screen.sh [screen_codec_bench options, e.g. --repeat 1]
#
# Figures on this machine (2 cores, shared with other builds; CPU time per
# update, all seven scenes and all three depths together, fast link):
#
#                             host CPU   bytes     decode   whole screens
#                             ours/ZRLE  ours/ZRLE Mpx/s    CPU    bytes
#   zlib `compress` level 6     2.302     1.115      770    3.308  1.219
#   libdeflate level 4          0.725     1.108     1269    1.181  1.202
#   inline loads, decode in     0.587     1.108     4329    0.965  1.202
#     one check and one vectorised apply pass (now; four runs gave
#     decode 3888 to 4673 and host 0.571 to 0.587 on the busy machine;
#     a run just before the change: 1074 and 0.747)
#   per depth, now: 4: 0.34 / 0.45 / 10885; 8: 0.62 / 1.23 / 5111;
#                   16: 0.79 / 1.31 / 2466 (cpu / bytes / decode)
#
# zlib's `compress` took 86% of the host's time (perf). With libdeflate at
# level 4 the host path takes 10.0 ms per update instead of 36.1 (ZRLE: 14 to
# 16 ms) and writes 0.6% fewer bytes; level 3 wrote 0.1% more than zlib in
# about the same time. Its zlib streams also expand faster. Host CPU target
# met; with the little-endian loads inline the colour conversion fell from
# about a quarter of the host path to a tenth, and libdeflate's compressor
# now takes 71% of it.
# Decode target met. The row decoder used to test every record again while
# applying it, with an out-of-line load and store per value; now the check
# pass reads only the record headers and the apply pass is a select loop
# that the compiler vectorises (16 bytes a step at -O3, SSE2 in both
# Windows builds).
# Decode profile now: libdeflate expanding 73%, the row decoder 17%, zeroing
# the output buffer before expanding 7%. The photo scene at 65K colours
# (1 MB compressed, about 2.9 MB expanded per update) decodes at 617 Mpx/s,
# mostly in libdeflate.
# On a slow link (--throughput 0) bulky updates go through the block
# compressor, which then dominates: host CPU 3.55 before libdeflate, 1.96
# now, bytes 0.81, decode 274.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build/bench

export CCACHE_DIR=${CCACHE_DIR:-/var/cache/orvalo-ccache}
export CCACHE_BASEDIR=$top
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$dir" --target screen_codec_bench >/dev/null

out=$("$dir/bench/screen_codec_bench" "$@")
echo "$out"
python3 - "$out" <<'PY'
import re, sys
text = sys.argv[1]
def figure(pattern):
    return float(re.search(pattern, text).group(1))
cpu = figure(r"ratio host_cpu ours/zrle \(all updates, all depths\) ([\d.]+)")
size = figure(r"ratio bytes ours/zrle \(all updates, all depths\) ([\d.]+)")
decode = figure(r"decode frame-equivalent Mpx/s \(all updates, all depths\) ([\d.]+)")
def verdict(ok, short):
    return "met" if ok else f"not met, {short:.0%} off"
print()
print(f"host CPU per update, ours/ZRLE   {cpu:6.3f}   target <= 1.5: {verdict(cpu <= 1.5, cpu / 1.5 - 1)}")
print(f"bytes per update, ours/ZRLE      {size:6.3f}")
print(f"viewer decode, frame Mpx/s       {decode:6.0f}   target >= 2000: {verdict(decode >= 2000, 1 - decode / 2000)}")
PY
