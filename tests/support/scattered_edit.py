"""Writes a pack of random bytes and a later version of it with small changes scattered through it,
as a game's patch often makes: 1 % of the pack overwritten in 20 places of equal size at random
offsets, apart, and 1 MiB inserted near its start. Prints the bytes changed (overwritten and
inserted) and the new version's size.

    python3 scattered_edit.py SIZE DATA_SEED EDIT_SEED OLD_PATH NEW_PATH
"""
import random
import sys

size, data_seed, edit_seed = (int(value) for value in sys.argv[1:4])
old_path, new_path = sys.argv[4:6]
data = bytearray(random.Random(data_seed).randbytes(size))
open(old_path, "wb").write(data)
pick = random.Random(edit_seed)
places, piece = 20, len(data) // 100 // 20
starts = []
while len(starts) < places:
    at = pick.randrange(len(data) - piece)
    if all(abs(at - other) >= piece for other in starts):
        starts.append(at)
for at in starts:
    data[at:at + piece] = pick.randbytes(piece)
at = (1 << 20) + pick.randrange(1 << 16)
data[at:at] = pick.randbytes(1 << 20)
open(new_path, "wb").write(data)
print(places * piece + (1 << 20), len(data))
