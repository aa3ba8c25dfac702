#!/usr/bin/env bash
# Our AES-128 block cipher against openssl on the same machine, in the same
# run: ECB encryption of 16 KB buffers. Prints both figures (MB/s) and the
# ratio ours / openssl, once against openssl as it runs here (AES-NI when the
# processor has it) and once with openssl's AES-NI use switched off.
# Usage: bench/compare_aes.sh [path to aes_bench]   (default: build/native)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$top/build/native/bench/aes_bench}
[ -x "$bench" ] || { echo "no $bench: run scripts/build native" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl missing: run scripts/setup" >&2; exit 2; }

ours=$("$bench" --benchmark_filter='^BM_AesEncrypt$' --benchmark_min_time=2 --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["bytes_per_second"])')

openssl_rate() {  # bytes per second of `openssl speed` for 16 KB buffers
  openssl speed -mr -evp aes-128-ecb -bytes 16384 -seconds 2 2>/dev/null | awk -F: '/^\+F:/ {print $4}'
}
native=$(openssl_rate)
# Bits 57 (AES-NI) and 33 (carry-less multiply) of OPENSSL_ia32cap.
plain=$(OPENSSL_ia32cap="~0x200000200000000" openssl_rate)

python3 - "$ours" "$native" "$plain" <<'PY'
import sys
ours, native, plain = (float(v) for v in sys.argv[1:])
mb = 1e6
print(f"ours (table-driven AES-128)      {ours / mb:10.1f} MB/s")
print(f"openssl aes-128-ecb              {native / mb:10.1f} MB/s   ratio ours/openssl {ours / native:.3f}")
print(f"openssl aes-128-ecb, no AES-NI   {plain / mb:10.1f} MB/s   ratio ours/openssl {ours / plain:.3f}")
PY
