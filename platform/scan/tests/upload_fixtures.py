"""Writes the uploads of upload_bytes_e2e_test.cpp into the directory given,
the marker (the second argument) where only the upload holds it:
  comment.zip   in the archive comment
  extra.zip     in an extra field of the last entry (local and central)
  between.zip   between the last entry's data and the central directory
  large.zip     nine entries of 50 MB of zeros (about 460 KB), clean
  large-marked.zip  the same with the marker in the archive comment
  infected.zip  the EICAR test file as an entry (the third argument)
"""
import io
import struct
import sys
import zipfile

out, marker, eicar = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()


def archive(entries, comment=b"", extra=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for n, (name, data) in enumerate(entries):
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 3, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if n == len(entries) - 1:
                info.extra = extra
            z.writestr(info, data)
        z.comment = comment
    return buffer.getvalue()


def between(data, inserted):
    """`inserted` before the central directory, the end record's offset moved."""
    end = data.rfind(b"PK\x05\x06")
    directory = struct.unpack("<I", data[end + 16:end + 20])[0]
    data = data[:directory] + inserted + data[directory:]
    end += len(inserted)
    return data[:end + 16] + struct.pack("<I", directory + len(inserted)) + data[end + 20:]


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


small = [("readme.txt", b"a clean text " * 40), ("notes.txt", b"more clean text " * 30)]
write("comment.zip", archive(small, comment=marker))
write("extra.zip", archive(small, extra=struct.pack("<HH", 0x6A6A, len(marker)) + marker))
write("between.zip", between(archive(small), marker))
zeros = [(f"zero{n}.bin", bytes(50 << 20)) for n in range(9)]
write("large.zip", archive(zeros))
write("large-marked.zip", archive(zeros, comment=marker))
write("infected.zip", archive([("eicar.com", eicar)]))
