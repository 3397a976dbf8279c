# Lists an executable's resources with an independent reader, one line each:
# type name language size crc32. Used by the engine tests to check the
# resource-section rewriter's output.
import zlib
import sys

import pefile


def key(entry):
    return str(entry.name) if entry.name is not None else str(entry.id)


pe = pefile.PE(sys.argv[1])
warnings = [w for w in pe.get_warnings() if "resource" in w.lower()]
for w in warnings:
    print("WARNING", w)
print("SizeOfImage", pe.OPTIONAL_HEADER.SizeOfImage)
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries:
        for l in n.directory.entries:
            d = l.data.struct
            data = pe.get_data(d.OffsetToData, d.Size)
            print(key(t), key(n), l.id, d.Size, zlib.crc32(data))
