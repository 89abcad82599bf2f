#!/usr/bin/python3
"""End-to-end tests of orbisko-cli write, format and read against the simulated display.

    transfer_test.py ORBISKO_CLI SIMDISPLAY CASE

Exits 0 when the case passes, 1 when it fails, 77 when it cannot run here (no python3-serial).
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading

SKIP = 77
IMAGE_BYTES = 2048
EEPROM_BYTES = 8192
TIMED_OUT = "zariadenie nekomunikuje, reštartnite ho a skúste znovu"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def have_pyserial():
    return subprocess.run([sys.executable, "-c", "import serial.rfc2217"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


class Display:
    """tools/simdisplay.py on a free port for the length of a with-block."""

    def __init__(self, sim, *options):
        self.args = [sys.executable, sim, "--port", "0"] + list(options)

    def __enter__(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        check(line.startswith("listening on 127.0.0.1:"), "the display did not start: " + repr(line))
        self.url = "rfc2217://127.0.0.1:" + line.strip().rsplit(":", 1)[1]
        return self

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __exit__(self, *exc):
        self.stop()


class Cli:
    def __init__(self, path):
        self.path = path

    def __call__(self, *args):
        done = self.full(*args)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def full(self, *args):
        return subprocess.run([self.path] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=90)


def check_log_progress(err, label):
    """Progress on a stderr that is not a terminal: a few whole lines, no carriage returns."""
    check("\r" not in err, "progress redrawn on a stderr that is not a terminal: " + repr(err))
    lines = err.splitlines()
    check(lines == ["{} {} %".format(label, p) for p in (25, 50, 75, 100)],
          "progress lines are not the four quarters: " + repr(err))


def write_image(tmp, name, image):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(image)
    return path


def expect_exit(result, code, what):
    rc, err = result
    check(rc == code, "{}: exit {} instead of {}; stderr: {}".format(what, rc, code, err))
    return err


# ---- cases ------------------------------------------------------------------------------


def case_write_read(cli, sim, tmp):
    # Every byte value, the frame and request letters among them, eight times over.
    image = bytes(range(256)) * 8
    # Names outside ASCII: the image is read and the reply written under exactly these names.
    image_path = os.path.join(tmp, "obrázok.bin")
    back_path = os.path.join(tmp, "späť.bin")
    with open(image_path, "wb") as f:
        f.write(image)
    with Display(sim) as display:
        err = expect_exit(cli("write", image_path, "--port", display.url), 0, "write")
        check_log_progress(err, "nahrávam...")
        expect_exit(cli("read", "--port", display.url, "-o", back_path, "--wait", "5"), 0, "read")
    with open(back_path, "rb") as f:
        back = f.read()
    check(back == image, "the read gave back other bytes than were written")


def case_format_read(cli, sim, tmp):
    eeprom = os.path.join(tmp, "eeprom.bin")
    back_path = os.path.join(tmp, "back.bin")
    with open(eeprom, "wb") as f:
        f.write(bytes(EEPROM_BYTES))
    with Display(sim, "--eeprom", eeprom) as display:
        expect_exit(cli("format", "--port", display.url), 0, "format")
        expect_exit(cli("read", "--port", display.url, "-o", back_path), 0, "read")
        display.stop()  # saves the EEPROM
    with open(back_path, "rb") as f:
        check(f.read() == b"\xff" * IMAGE_BYTES, "the read after a format is not 2048 bytes 0xFF")
    with open(eeprom, "rb") as f:
        check(f.read() == b"\xff" * EEPROM_BYTES, "the format did not fill all 8 KiB of the EEPROM")


def case_short_reply(cli, sim, tmp):
    out = os.path.join(tmp, "never.bin")
    with Display(sim, "--short", "2047") as display:
        err = expect_exit(cli("read", "--port", display.url, "-o", out), 1, "read of a short reply")
    check(TIMED_OUT in err, "the time-out message is missing: " + err)
    check("prijatých bajtov: 2047 z 2048" in err, "the count of bytes that arrived is missing: " + err)
    check(not os.path.exists(out), "a read that timed out left an output file")


def case_no_display(cli, sim, tmp):
    image_path = os.path.join(tmp, "image.bin")
    with open(image_path, "wb") as f:
        f.write(bytes(IMAGE_BYTES))
    with Display(sim, "--no-dsr") as display:
        err = expect_exit(cli("write", image_path, "--port", display.url, "--wait", "0.5"), 1,
                          "write without a display")
    check("DSR" in err, "the message does not say what was missing: " + err)


def case_bad_port(cli, sim, tmp):
    image_path = os.path.join(tmp, "image.bin")
    with open(image_path, "wb") as f:
        f.write(bytes(IMAGE_BYTES))
    err = expect_exit(cli("write", image_path, "--port", "/dev/orbisko-no-such-port"), 1, "missing port")
    check("Chyba: Port /dev/orbisko-no-such-port neexistuje!" in err, "the dialog's message is missing: " + err)
    check("obsadený" not in err, "a missing port is called busy: " + err)


class Server:
    """A TCP server on a free port that treats each connection as `behaviour` says:
    "silent" takes it and never answers, "close" closes it at once, "refuse" refuses every Telnet
    option it is offered or asked for. "closed" listens nowhere: the port is free and connecting
    to it is refused."""

    def __init__(self, behaviour):
        self.behaviour = behaviour
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.url = "rfc2217://127.0.0.1:{}".format(self.sock.getsockname()[1])
        self.held = []
        if behaviour == "closed":
            self.sock.close()
            return
        self.sock.listen(4)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            if self.behaviour == "close":
                conn.close()
            elif self.behaviour == "refuse":
                threading.Thread(target=self.refuse, args=(conn,), daemon=True).start()
            else:
                self.held.append(conn)

    def refuse(self, conn):
        IAC, WILL, WONT, DO, DONT = 255, 251, 252, 253, 254
        pending = b""
        while True:
            data = conn.recv(4096)
            if not data:
                return
            pending += data
            while len(pending) >= 3 and pending[0] == IAC:
                verb, option = pending[1], pending[2]
                if verb in (WILL, DO):
                    conn.sendall(bytes([IAC, DONT if verb == WILL else WONT, option]))
                pending = pending[3:]


def case_network_errors(cli, sim, tmp):
    for behaviour, text in (("closed", "odmietol spojenie"),
                            ("silent", "neodpovedá na nastavenie linky"),
                            ("close", "ukončil spojenie hneď po pripojení"),
                            ("refuse", "odpovedá na nastavenie linky (RFC 2217) nesprávne")):
        server = Server(behaviour)
        err = expect_exit(cli("format", "--port", server.url), 1, "format against a server that is " + behaviour)
        check("Chyba: Sieťový port {} {}".format(server.url, text) in err,
              "the message does not name the cause ({}): {}".format(behaviour, err))
        check("obsadený" not in err, "the port is called busy: " + err)


def case_hostile_reply(cli, sim, tmp):
    out = os.path.join(tmp, "never.bin")
    with Display(sim, "--endless-subnegotiation") as display:
        err = expect_exit(cli("read", "--port", display.url, "-o", out), 1, "read of an endless sub-negotiation")
    check("sub-negotiation longer than 256 bytes" in err, "the reason is missing: " + err)
    check(not os.path.exists(out), "a read that failed left an output file")


def case_ports(cli, sim, tmp):
    done = subprocess.run([cli.path, "ports"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    check(done.returncode == 0, "ports: exit {}; stderr: {}".format(done.returncode, done.stderr))
    lines = done.stdout.decode("utf-8").splitlines()
    check(lines or b"no serial ports" in done.stderr, "ports printed nothing and said nothing")
    for line in lines:
        name = line.split()[0]
        check(os.name != "posix" or os.path.exists(name), "ports lists a device that is not there: " + line)
    expect_exit(cli("ports", "extra"), 2, "ports with an argument")


def case_bad_image(cli, sim, tmp):
    for size in (IMAGE_BYTES - 1, IMAGE_BYTES + 1):
        path = os.path.join(tmp, "image{}.bin".format(size))
        with open(path, "wb") as f:
            f.write(bytes(size))
        expect_exit(cli("write", path, "--port", "/dev/orbisko-no-such-port"), 1, "{}-byte image".format(size))
    expect_exit(cli("write", os.path.join(tmp, "missing.bin"), "--port", "/dev/null"), 1, "missing image")


def case_usage(cli, sim, tmp):
    bad = [
        ["write", "--port", "COM1"],                        # no image
        ["write", "a.bin"],                                 # no port
        ["write", "a.bin", "b.bin", "--port", "COM1"],      # two images
        ["format", "--port"],                               # port without a name
        ["format", "--port", "COM1", "--wait", "soon"],     # wait not a number
        ["format", "--port", "COM1", "--wait", "-1"],
        ["format", "--port", "COM1", "--colour", "red"],    # unknown option
        ["read", "--port", "COM1"],                         # no output file
        ["read", "--port", "COM1", "-o", "x.bin", "extra"],
        # port names that are neither a device nor rfc2217://HOST:PORT
        ["format", "--port", "rfc2217:///"],
        ["format", "--port", "rfc2217://"],
        ["format", "--port", "rfc2217://host"],
        ["format", "--port", "rfc2217://[::1]"],
        ["read", "--port", "tcp://host:7000", "-o", "x.bin"],
        ["read", "--port", "COM1", "-o", "x.bin", "--verify"],  # only write verifies
        ["verify", "--port", "COM1"],                       # no image
        ["verify", "a.bin", "--port", "COM1", "--verify=1"],
    ]
    for args in bad:
        err = expect_exit(cli(*args), 2, " ".join(args))
        check("usage: orbisko-cli " + args[0] in err, "no usage line for " + " ".join(args) + ": " + err)


def case_write_verify(cli, sim, tmp):
    image_path = write_image(tmp, "image.bin", bytes(range(256)) * 8)
    with Display(sim) as display:
        done = cli.full("write", image_path, "--port", display.url, "--verify")
        check(done.returncode == 0, "write --verify failed: " + done.stderr.decode("utf-8", "replace"))
        check(done.stdout.decode("utf-8") == "2048 bajtov overených\n", "no word of the verification: " +
              repr(done.stdout))
        done = cli.full("verify", image_path, "--port", display.url)
        check(done.returncode == 0 and done.stdout.decode("utf-8") == "2048 bajtov overených\n",
              "verify of what was just written failed: " + done.stderr.decode("utf-8", "replace"))
        other = write_image(tmp, "other.bin", bytes(IMAGE_BYTES))
        err = expect_exit(cli("verify", other, "--port", display.url), 1, "verify against other bytes")
        check("2040 bajtov sa líši, prvý na adrese 1 (0x0001)" in err, "count or address wrong: " + err)


def case_verify_corrupt(cli, sim, tmp):
    # A worn EEPROM: three cells keep the inverted bits of what is written to them.
    image_path = write_image(tmp, "image.bin", bytes(range(256)) * 8)
    with Display(sim, "--corrupt", "416,1000,0x7FF") as display:
        err = expect_exit(cli("write", image_path, "--port", display.url, "--verify"), 1, "write --verify")
        check("3 bajty sa líšia, prvý na adrese 416 (0x01A0)" in err, "count or address wrong: " + err)
        err = expect_exit(cli("verify", image_path, "--port", display.url), 1, "verify")
        check("3 bajty sa líšia, prvý na adrese 416 (0x01A0)" in err, "count or address wrong: " + err)


def case_read_surplus(cli, sim, tmp):
    # A display that keeps talking after its reply: the reply is kept, the rest is reported.
    eeprom = write_image(tmp, "eeprom.bin", bytes((i * 7) % 256 for i in range(EEPROM_BYTES)))
    back_path = os.path.join(tmp, "back.bin")
    with Display(sim, "--eeprom", eeprom, "--surplus", "100", "--burst") as display:
        err = expect_exit(cli("read", "--port", display.url, "-o", back_path), 0, "read")
    check("100 bytes after its 2048-byte reply" in err, "the surplus is not reported: " + err)
    with open(back_path, "rb") as f:
        check(f.read() == bytes((i * 7) % 256 for i in range(IMAGE_BYTES)), "the reply was not kept as sent")


def case_read_unwritable(cli, sim, tmp):
    # The output is checked before the display is asked: no port is opened here at all.
    for target, why in ((os.path.join(tmp, "no", "such", "folder", "x.bin"), "No such file or directory"),
                        (tmp, "Is a directory")):
        err = expect_exit(cli("read", "--port", "/dev/orbisko-no-such-port", "-o", target), 1, "read -o " + target)
        check(why in err and "Port" not in err, "the output was not checked first: " + err)


def case_progress_terminal(cli, sim, tmp):
    # On a terminal the line is redrawn in place; every redraw covers the one before it, counted
    # in characters (the texts are UTF-8).
    import pty
    image_path = write_image(tmp, "image.bin", bytes(IMAGE_BYTES))
    with Display(sim) as display:
        master, slave = pty.openpty()
        proc = subprocess.Popen([cli.path, "write", image_path, "--port", display.url],
                                stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        check(proc.wait(90) == 0, "write on a terminal failed: " + repr(out))
    text = out.decode("utf-8").replace("\r\n", "\n")  # the terminal turns "\n" into "\r\n"
    check(text.endswith("\n"), "the progress line is not ended: " + repr(text))
    draws = [d for d in text.rstrip("\n").split("\r") if d]
    check(len(draws) > 10, "the line was not redrawn: " + repr(text))
    check(any("nahrávam... 50 %" in d for d in draws), "no progress shown: " + repr(text))
    for before, after in zip(draws, draws[1:]):
        check(len(after) >= len(before.rstrip()), "a redraw left characters of the line before: {!r} then {!r}"
              .format(before, after))
    check(draws[-1].startswith("Akcia dokončená!"), "the last redraw is not the result: " + repr(draws[-1]))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}
NEEDS_DISPLAY = {"write_read", "format_read", "short_reply", "no_display", "hostile_reply", "write_verify",
                 "verify_corrupt", "read_surplus", "progress_terminal"}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print(__doc__.strip(), file=sys.stderr)
        print("cases: " + ", ".join(sorted(CASES)), file=sys.stderr)
        return 2
    cli, sim, case = Cli(sys.argv[1]), sys.argv[2], sys.argv[3]
    if case in NEEDS_DISPLAY and not have_pyserial():
        print("skipped: {} has no python3-serial".format(sys.executable), file=sys.stderr)
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        try:
            CASES[case](cli, sim, tmp)
        except Failure as e:
            print("FAIL {}: {}".format(case, e), file=sys.stderr)
            return 1
    print("PASS " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
