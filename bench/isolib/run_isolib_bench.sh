#!/bin/sh
# Side-by-side timings of the ISO library and independent tools on the same data.
#   opening and listing 20,000 entries: ours vs xorriso -find and isoinfo -l -R
#   writing 20,000 files plus a 1 GiB file: ours vs genisoimage
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=${WORK:-$(mktemp -d /tmp/isolib-bench.XXXXXX)}
build=$work/build
trap 'rm -rf "$work"' EXIT
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
bench=$build/isolib_bench

python3 - "$work/tree" <<'PY'
import os, sys
base = sys.argv[1]
for d in range(100):
    dp = os.path.join(base, 'folder %03d' % d)
    os.makedirs(dp)
    for f in range(200):
        with open(os.path.join(dp, 'some file name %05d.txt' % f), 'w') as fh:
            fh.write('x' * (f % 50))
PY
head -c 1073741824 /dev/urandom > "$work/tree/big.bin"

t() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
export LANG=C.UTF-8
genisoimage -quiet -input-charset utf-8 -R -J -joliet-long -o "$work/g.iso" "$work/tree" 2>/dev/null
sync
echo "open+list 20,000 entries:"
echo "  isolib   $(t "$bench" open "$work/g.iso")"
echo "  xorriso  $(t xorriso -indev "stdio:$work/g.iso" -find / -exec lsdl --)"
echo "  isoinfo  $(t isoinfo -l -R -i "$work/g.iso")"
rm -f "$work/g.iso"
echo "write 20,000 files + 1 GiB:"
echo "  isolib      $(t "$bench" write "$work/tree" "$work/o.iso")"
rm -f "$work/o.iso"
echo "  genisoimage $(t genisoimage -quiet -input-charset utf-8 -R -J -joliet-long -o "$work/g2.iso" "$work/tree")"
