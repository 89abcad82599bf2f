#!/usr/bin/python3
"""Simulated wheel display behind an RFC 2217 port (the way ser2net would serve a real one).

    /usr/bin/python3 tools/simdisplay.py --port 7000 --verbose
    orbisko-cli read --port rfc2217://127.0.0.1:7000 -o image.bin

The display keeps an 8 KiB EEPROM (0xFF at start, or loaded from --eeprom), raises DSR a while
after the host raises RTS and drops it as soon as RTS goes low, stores the frames
"x", address high, address low, 32 data bytes, and answers "y" with the first 2048 bytes of its
EEPROM, sent at the pace of a 9600 baud line (10 bit times a character). --corrupt makes some
cells store the inverted bits of what is written (a worn EEPROM); --surplus makes every reply go on
past its 2048 bytes.

It serves one connection at a time on 127.0.0.1 and prints "listening on 127.0.0.1:PORT" when it
is ready (with --port 0 the system picks the port). SIGTERM or SIGINT stop it; with --eeprom the
memory is saved after every connection and at exit.

Needs Debian's python3-serial (serial.rfc2217.PortManager does the Telnet side).
"""

import argparse
import os
import select
import signal
import socket
import sys
import time

from serial import rfc2217

EEPROM_BYTES = 8192
IMAGE_BYTES = 2048
FRAME_BYTES = 34  # after the "x": address high, address low, 32 data bytes
CHAR_SECONDS = 10 / 9600

stopping = False


def say(args, text):
    if args.verbose:
        print(text, flush=True)


class Display:
    """The display's side of the line: modem lines, frame parser, EEPROM, reply."""

    def __init__(self, args):
        self.args = args
        self.eeprom = bytearray(b"\xff" * EEPROM_BYTES)
        if args.eeprom and os.path.exists(args.eeprom):
            with open(args.eeprom, "rb") as f:
                data = f.read(EEPROM_BYTES)
            self.eeprom[: len(data)] = data
            say(args, "eeprom loaded from {} ({} bytes)".format(args.eeprom, len(data)))
        self.reset()

    def reset(self):
        self.rts = False
        self.dsr = bool(self.args.dsr_always)
        self.dsr_due = None
        self.frame = None  # bytes of the frame being received, None between frames
        self.frames = 0
        self.reply = b""
        self.reply_sent = 0
        self.reply_start = 0.0
        self.endless = False  # answering a read with a sub-negotiation without end

    def save(self):
        if self.args.eeprom:
            with open(self.args.eeprom, "wb") as f:
                f.write(self.eeprom)
            say(self.args, "eeprom saved to {}".format(self.args.eeprom))

    # modem lines

    def set_rts(self, level):
        level = bool(level)
        if level == self.rts:
            return
        self.rts = level
        say(self.args, "RTS {}".format("high" if level else "low"))
        if self.args.dsr_always:
            return
        if level:
            if not self.args.no_dsr:
                self.dsr_due = time.monotonic() + self.args.dsr_delay / 1000.0
        else:
            self.dsr_due = None
            self.set_dsr(False)

    def set_dsr(self, level):
        if level != self.dsr:
            self.dsr = level
            say(self.args, "DSR {}".format("high" if level else "low"))

    def tick(self, now):
        if self.dsr_due is not None and now >= self.dsr_due:
            self.dsr_due = None
            self.set_dsr(True)

    # data from the host

    def feed(self, byte):
        b = byte[0]
        if self.frame is not None:
            self.frame.append(b)
            if len(self.frame) == FRAME_BYTES:
                address = (self.frame[0] << 8) | self.frame[1]
                for i, value in enumerate(self.frame[2:]):
                    cell = (address + i) % EEPROM_BYTES
                    if cell in self.args.corrupt:
                        value ^= 0xFF  # a worn cell: keeps the inverted bits
                        say(self.args, "address 0x{:04X} stored wrongly".format(cell))
                    self.eeprom[cell] = value
                self.frames += 1
                say(self.args, "frame {} at 0x{:04X}".format(self.frames, address))
                self.frame = None
        elif b == 0x78:  # "x"
            self.frame = bytearray()
        elif b == 0x79:  # "y"
            if self.args.endless_subnegotiation:
                say(self.args, "read request, answered with a sub-negotiation that never ends")
                self.endless = True
                return
            if self.args.no_reply:
                say(self.args, "read request, not answered")
                return
            count = IMAGE_BYTES if self.args.short is None else max(0, min(self.args.short, IMAGE_BYTES))
            self.reply = bytes(self.eeprom[:count]) + bytes((0x40 + i) % 256 for i in range(self.args.surplus))
            self.reply_sent = 0
            self.reply_start = time.monotonic()
            say(self.args, "read request, answering {} bytes".format(count))
        else:
            say(self.args, "byte 0x{:02X} outside a frame ignored".format(b))

    # data to the host

    def take_output(self, now):
        if self.reply_sent >= len(self.reply):
            return b""
        if self.args.burst:
            due = len(self.reply)
        else:
            due = min(len(self.reply), int((now - self.reply_start) / CHAR_SECONDS) + 1)
        out = self.reply[self.reply_sent : due]
        self.reply_sent = due
        if self.reply_sent >= len(self.reply):
            say(self.args, "reply sent")
        return out


class DisplayLine:
    """The serial port object PortManager drives: line settings and modem lines of the display."""

    SETTINGS = ("baudrate", "bytesize", "parity", "stopbits", "xonxoff", "rtscts", "dtr", "break_condition")

    def __init__(self, display, args):
        object.__setattr__(self, "_display", display)
        object.__setattr__(self, "_args", args)
        object.__setattr__(self, "baudrate", 9600)
        object.__setattr__(self, "bytesize", 8)
        object.__setattr__(self, "parity", "N")
        object.__setattr__(self, "stopbits", 1)
        object.__setattr__(self, "xonxoff", False)
        object.__setattr__(self, "rtscts", False)
        object.__setattr__(self, "dtr", False)
        object.__setattr__(self, "break_condition", False)

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        if name in self.SETTINGS:
            say(self._args, "set {} {}".format(name, value))

    @property
    def rts(self):
        return self._display.rts

    @rts.setter
    def rts(self, level):
        self._display.set_rts(level)

    @property
    def dsr(self):
        return self._display.dsr

    cts = False
    ri = False
    cd = False

    def reset_input_buffer(self):
        say(self._args, "purge input")
        self._display.frame = None

    def reset_output_buffer(self):
        say(self._args, "purge output")
        self._display.reply = b""
        self._display.reply_sent = 0


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve_client(conn, display, args):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    line = DisplayLine(display, args)
    manager = rfc2217.PortManager(line, Connection(conn))
    while not stopping:
        readable, _, _ = select.select([conn], [], [], 0.002)
        if readable:
            try:
                data = conn.recv(4096)
            except OSError:
                break
            if not data:
                break
            for byte in manager.filter(data):
                display.feed(byte)
        now = time.monotonic()
        display.tick(now)
        manager.check_modem_lines()
        out = display.take_output(now)
        if out:
            conn.sendall(b"".join(manager.escape(out)))
        if display.endless:
            # IAC SB COM-PORT-OPTION NOTIFY-MODEMSTATE, then never IAC SE
            try:
                conn.sendall(b"\xff\xfa\x2c\x6b" + b"\x20" * 65536)
                while not stopping:
                    conn.sendall(b"\x20" * 65536)
            except OSError:
                pass
            display.endless = False
            break


def addresses(text):
    cells = set()
    for part in text.split(","):
        value = int(part.strip(), 0)
        if not 0 <= value < EEPROM_BYTES:
            raise argparse.ArgumentTypeError("address {} outside 0..{}".format(part, EEPROM_BYTES - 1))
        cells.add(value)
    return cells


def stop(signum, frame):
    global stopping
    stopping = True


def main():
    parser = argparse.ArgumentParser(description="Simulated wheel display on an RFC 2217 port.")
    parser.add_argument("--port", type=int, default=7000, help="TCP port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--short", type=int, metavar="N", help="answer a read with only N bytes")
    parser.add_argument("--no-reply", action="store_true", help="never answer a read")
    parser.add_argument("--no-dsr", action="store_true", help="never raise DSR")
    parser.add_argument("--endless-subnegotiation", action="store_true",
                        help="answer a read with a Telnet sub-negotiation that never ends")
    parser.add_argument("--dsr-always", action="store_true", help="hold DSR high whatever RTS does")
    parser.add_argument("--dsr-delay", type=int, default=100, metavar="MS", help="DSR rises this long after RTS")
    parser.add_argument("--burst", action="store_true", help="send a reply at once, not at line pace")
    parser.add_argument("--corrupt", type=addresses, default=set(), metavar="A,B,...",
                        help="EEPROM addresses (decimal or 0x hex) that store the inverted bits of what is written")
    parser.add_argument("--surplus", type=int, default=0, metavar="N",
                        help="send N more bytes after every 2048-byte reply")
    parser.add_argument("--eeprom", metavar="FILE", help="load the EEPROM from FILE and save it back")
    parser.add_argument("--verbose", action="store_true", help="print what the display does")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    display = Display(args)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(1)
    server.settimeout(0.2)
    print("listening on 127.0.0.1:{}".format(server.getsockname()[1]), flush=True)

    while not stopping:
        try:
            conn, peer = server.accept()
        except socket.timeout:
            continue
        except OSError:
            if stopping:
                break
            raise
        say(args, "connection from {}:{}".format(*peer))
        try:
            serve_client(conn, display, args)
        except OSError as e:
            say(args, "connection error: {}".format(e))
        finally:
            conn.close()
            display.set_rts(False)
            display.reset()
            display.save()
            say(args, "connection closed")
    server.close()
    display.save()
    say(args, "stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
