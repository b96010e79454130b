#!/usr/bin/env python3
# Flips one stored byte of a named entry of a pack made by `kpx create`:
# the writer stores entries in name order after the index, one copy for
# entries with the same bytes, so an entry's place follows from the sizes
# and checksums that `kpx list` prints.
# Usage: damage_entry.py <kpx> <pack> <entry> <damaged pack>
import subprocess
import sys

kpx, pack, target, out = sys.argv[1:5]
listing = subprocess.run([kpx, 'list', pack], check=True, capture_output=True, text=True).stdout
entries = []
for row in listing.splitlines()[2:]:
    size, stored, crc, flags, name = row.split(None, 4)
    entries.append((name, int(stored), crc))
entries.sort()
places = {}
first_copy = {}
total = 0
for name, stored, crc in entries:
    key = (crc, stored)
    if key not in first_copy:
        first_copy[key] = total
        total += stored
    places[name] = (first_copy[key], stored)
data = bytearray(open(pack, 'rb').read())
start, stored = places[target]
data[len(data) - total + start + stored // 2] ^= 0x5a
open(out, 'wb').write(data)
