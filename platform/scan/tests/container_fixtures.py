#!/usr/bin/env python3
"""Containers whose own headers disagree, and their intact twins, for the
scanner's format tests: python3 container_fixtures.py KIND PAYLOAD > OUT.

  zip64_inner      a ZIP holding (stored) a ZIP64 archive of PAYLOAD
  cd_offset        a ZIP holding a ZIP whose central directory offset is off by 7
                   (Info-ZIP unzip and 7-Zip still extract it)
  cd_intact        its twin, the inner ZIP as written
  local_only       a ZIP holding a ZIP whose entry for PAYLOAD is in no central
                   directory entry (7-Zip and a streaming bsdtar extract it)
  local_intact     its twin, both entries in the directory
  pax_size         a tar whose pax header gives PAYLOAD's size and whose ustar header
                   says 0 (GNU tar and bsdtar extract the payload, older readers skip it)
  pax_intact       its twin, both sizes the same
"""
import io
import struct
import sys
import tarfile
import zipfile


def zip_of(members, compression=zipfile.ZIP_DEFLATED, force_zip64=False):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        for name, data in members:
            with archive.open(name, "w", force_zip64=force_zip64) as member:
                member.write(data)
    return bytearray(out.getvalue())


def outer(inner):
    return zip_of([("inner.zip", bytes(inner))], zipfile.ZIP_STORED)


def end_record(data):
    return data.rfind(b"PK\x05\x06")


def cd_offset(payload, wrong):
    inner = zip_of([("payload.com", payload)])
    if wrong:
        end = end_record(inner)
        (offset,) = struct.unpack_from("<I", inner, end + 16)
        struct.pack_into("<I", inner, end + 16, offset + 7)
    return outer(inner)


def local_only(payload, hidden):
    inner = zip_of([("payload.com", payload), ("readme.txt", b"clean text\r\n")])
    if hidden:
        end = end_record(inner)
        (directory,) = struct.unpack_from("<I", inner, end + 16)
        second = inner.find(b"PK\x01\x02", directory + 4)
        kept = inner[second:end]
        inner = inner[:directory] + kept + inner[end:]
        struct.pack_into("<HHI", inner, end_record(inner) + 8, 1, 1, len(kept))
    return outer(inner)


def pax_size(payload, ustar_size):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as archive:
        info = tarfile.TarInfo("payload.com")
        info.size = len(payload)
        info.pax_headers = {"size": str(len(payload))}
        archive.addfile(info, io.BytesIO(payload))
    data = bytearray(out.getvalue())
    pax_data = int(data[124:135].rstrip(b"\0 ") or b"0", 8)
    header = 512 * (1 + (pax_data + 511) // 512)
    data[header + 124 : header + 136] = b"%011o\0" % ustar_size(len(payload))
    data[header + 148 : header + 156] = b" " * 8
    data[header + 148 : header + 156] = b"%06o\0 " % sum(data[header : header + 512])
    return data


KINDS = {
    "zip64_inner": lambda p: outer(zip_of([("payload.com", p)], force_zip64=True)),
    "cd_offset": lambda p: cd_offset(p, True),
    "cd_intact": lambda p: cd_offset(p, False),
    "local_only": lambda p: local_only(p, True),
    "local_intact": lambda p: local_only(p, False),
    "pax_size": lambda p: pax_size(p, lambda size: 0),
    "pax_intact": lambda p: pax_size(p, lambda size: size),
}

if __name__ == "__main__":
    with open(sys.argv[2], "rb") as source:
        sys.stdout.buffer.write(KINDS[sys.argv[1]](source.read()))
