"""A stand-in for clamd on a loopback TCP port, for the ways a server can
misbehave that a real clamd cannot be made to show. It speaks clamd's
session protocol over TCP (IDSESSION, VERSION, INSTREAM, END) and answers
the run's two start-up probes as a clamd with the alerts on would (an
encrypted ZIP found, ZIPs nested past its limit found as a limit), unless it
lies; every other file meets its behaviour:

  "ok"       the right answer at once ("stream: OK")
  "hang"     no answer at all, the connection kept open (VERSION still answered)
  "trickle"  the right answer, one byte a second
  "lying"    "stream: OK" for everything, the probes included
"""
import socket
import socketserver
import struct
import threading

TRICKLE_SECONDS = 1.0


def probe_answer(data):
    """The answer of a clamd with the alerts on to one of the start-up
    probes, None for any other file."""
    encrypted_zip = data[:4] == b"PK\x03\x04" and data[6] & 1
    if encrypted_zip:
        return "Heuristics.Encrypted.Zip FOUND"
    if data[:4] == b"PK\x03\x04" and b"n.zip" in data:
        return "Heuristics.Limits.Exceeded.MaxRecursion FOUND"
    return None


class _Handler(socketserver.BaseRequestHandler):
    def read_exactly(self, size):
        data = b""
        while len(data) < size:
            piece = self.request.recv(size - len(data))
            if not piece:
                raise ConnectionError("closed")
            data += piece
        return data

    def read_command(self):
        command = b""
        while True:
            c = self.read_exactly(1)
            if c == b"\0":
                return command.decode("latin-1")
            command += c

    def handle(self):
        fake = self.server.fake
        number = 0
        try:
            while not fake.stopping.is_set():
                command = self.read_command()
                if command == "zIDSESSION":
                    continue
                if command == "zEND":
                    return
                number += 1
                if command == "zVERSION":
                    self.request.sendall(f"{number}: ClamAV 1.4.6/27860/fake\0".encode())
                    continue
                if command != "zINSTREAM":
                    self.request.sendall(f"{number}: UNKNOWN COMMAND\0".encode())
                    continue
                data = b""
                while True:
                    (length,) = struct.unpack(">I", self.read_exactly(4))
                    if length == 0:
                        break
                    data += self.read_exactly(length)
                self.answer(number, data)
        except (ConnectionError, OSError):
            return

    def answer(self, number, data):
        fake = self.server.fake
        verdict = None if fake.behaviour == "lying" else probe_answer(data)
        if verdict is not None:
            self.request.sendall(f"{number}: stream: {verdict}\0".encode())
            return
        fake.scans += 1
        answer = f"{number}: stream: OK\0".encode()
        if fake.behaviour == "hang":
            return
        if fake.behaviour == "trickle":
            for byte in answer:
                if fake.stopping.wait(TRICKLE_SECONDS):
                    return
                self.request.sendall(bytes([byte]))
            return
        self.request.sendall(answer)


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class FakeClamd:
    def __init__(self, behaviour, port=0):
        """Listens on 127.0.0.1:`port` (any free one for 0) and serves on
        threads of its own until stop()."""
        self.behaviour = behaviour
        self.scans = 0
        self.stopping = threading.Event()
        self.server = _Server(("127.0.0.1", port), _Handler)
        self.server.fake = self
        self.port = self.server.server_address[1]
        self.address = f"127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()


def free_port():
    """A loopback port nothing listens on at the moment."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
