#!/usr/bin/python3
"""Side-by-side measurement of Tolvane and generic serial terminals on one pseudo-terminal.

Everything runs in one process and one select loop: the device side of the pty (handshake,
paced lines, bursts, reply counting), the X probe (window mapping, _NET_WM_PING round trips)
and the sampling of /proc. A single loop keeps the probe's own scheduling out of the numbers
it takes. The tools run one after the other; nothing is measured in parallel.
"""

import argparse
import fcntl
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import termios
import time
import tty

from Xlib import X, XK, display, error as xerror, protocol
from Xlib.ext import damage, xtest

LINE_BYTES = 48
LINES_PER_SECOND = 120  # 57600 baud, 10 bits a byte: 5760 bytes/s of 48-byte lines
ROWS, COLS = 16, 40
FLUSH_BYTES = 65536  # written to the pty in one turn of the loop at most
READ_BYTES = 16384  # read in one turn: the replies to a flood are handled between pings
PLAIN_REPLIES = {b"A\r": 0, b"N\r": 1, b"U\r": 1}  # reply line -> counts as not "A"


def now():
    return time.monotonic()


# --------------------------------------------------------------------------- /proc sampling


def cpu_seconds(pid):
    """CPU time of all live threads, from the scheduler's nanosecond counters."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
    except FileNotFoundError:
        return None
    return total / 1e9


def wakeups(pid):
    """Context switches of all live threads: each is the program going to sleep or being
    put off the CPU, so over an idle spell they count its wake-ups."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            total += int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError):
                pass
    except FileNotFoundError:
        return None
    return total


def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except FileNotFoundError:
        pass
    return None


def has_open(pid, path):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    return True
            except OSError:
                pass
    except FileNotFoundError:
        pass
    return False


# --------------------------------------------------------------------------- device side


def make_line(i):
    """Line i of every stream: 15 text rows, then a show command, all 48 bytes long."""
    if i % 16 == 15:
        body = b"QZS" + b" " * (LINE_BYTES - 5)
    else:
        text = (b"%08d " % i + b"0123456789abcdefghijklmnopqrstuvwxyz")[: LINE_BYTES - 7]
        body = b"QZT%02d" % (i % 16) + text
    line = body + b"\r\n"
    assert len(line) == LINE_BYTES
    return line


class Device:
    """The device end of the pty. Holds the slave open too, so the line never hangs up
    between tools and the unread input of the slave can be read with FIONREAD."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.reset(answer=False)

    def reset(self, answer):
        self.answer = answer  # play the device for Tolvane
        self.rx = b""
        self.out = bytearray()
        self.handshake_done = False
        self.replies = 0
        self.replies_bad = 0
        self.last_reply_t = None
        self.redraw = False  # answer a pressed key with a redraw of row 1
        self.redraws = 0
        self.steps = []  # the rest of a redraw, one command after each "A"
        self.shown_t = None  # when the last redraw's "S" was sent
        self.key_t = None  # when the last pressed key's report arrived
        termios.tcflush(self.slave, termios.TCIOFLUSH)
        tty.setraw(self.slave)
        try:
            fcntl.ioctl(self.slave, termios.TIOCNXCL)
        except OSError:
            pass

    def unread(self):
        buf = bytearray(4)
        fcntl.ioctl(self.slave, termios.FIONREAD, buf)
        return int.from_bytes(buf, sys.byteorder)

    def send(self, data):
        self.out += data
        self.flush()

    def flush(self):
        # A bounded piece at a time: a program that reads as fast as this writes would
        # otherwise keep the loop here for a whole flood, and the pings unanswered
        # meanwhile would read as the program's silence.
        written = 0
        while self.out and written < FLUSH_BYTES:
            try:
                n = os.write(self.master, self.out[:FLUSH_BYTES])
            except BlockingIOError:
                return
            del self.out[:n]
            written += n

    def on_readable(self):
        try:
            data = os.read(self.master, READ_BYTES)
        except (BlockingIOError, OSError):
            return
        if not self.answer:
            return
        self.rx += data
        if b"\xa5" in self.rx:
            # The mode switch has no line end of its own.
            self.rx = self.rx.replace(b"\xa5", b"")
            self.send(b"ALLCMDEXTSWITCHED\r\n")
        # One split per read: splitting off a line at a time copies the rest each time,
        # which for a burst's replies costs the probe more than the program's own work.
        *lines, self.rx = self.rx.split(b"\n")
        plain = bad = 0
        for line in lines:
            # The common answers, counted without the general path: a flood's garbage
            # lines are answered "U" by the hundred thousand.
            b = PLAIN_REPLIES.get(line)
            if b is not None and self.handshake_done and not self.steps:
                plain += 1
                bad += b
            else:
                self.on_line(line.rstrip(b"\r"))
        if plain:
            self.replies += plain
            self.replies_bad += bad
            self.last_reply_t = now()

    def on_line(self, line):
        if line.startswith(b"QZX") or line.startswith(b"QZK"):
            self.send(b"A\r\n")
            if self.redraw and line.startswith(b"QZK") and line[7:19].strip(b"0"):
                self.start_redraw()
        elif line.startswith(b"QZR"):
            self.send(b"AQZR%02d%02d\r\n" % (ROWS, COLS))
            self.send(b"QZS\r\n")
        elif line[:1] in (b"A", b"N", b"U"):
            if not self.handshake_done:
                self.handshake_done = True
                return
            self.replies += 1
            if line != b"A":
                self.replies_bad += 1
            self.last_reply_t = now()
            if self.steps:
                step = self.steps.pop(0)
                self.send(step)
                if step.startswith(b"QZS"):
                    self.shown_t = now()

    def start_redraw(self):
        """A real device's answer to a menu key: the row's new text, its selection, show;
        each command waits for the answer to the one before."""
        self.key_t = now()
        self.redraws += 1
        text = (b" Contrast %06d" % self.redraws).ljust(COLS - 2)
        self.steps = [b"QZA01%02d%02d\r\n" % (self.redraws % 4, 20), b"QZS\r\n"]
        self.send(b"QZT01" + text + b"\r\n")


# --------------------------------------------------------------------------- X side


class XProbe:
    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root
        # Qt answers a ping with StructureNotify, GTK with SubstructureNotify; the redirect
        # bit they also name belongs to the window manager.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        a = self.d.intern_atom
        self.WM_PROTOCOLS = a("WM_PROTOCOLS")
        self.NET_WM_PING = a("_NET_WM_PING")
        self.NET_WM_PID = a("_NET_WM_PID")
        self.NET_CLIENT_LIST = a("_NET_CLIENT_LIST")
        self.d.flush()
        self.target = None
        self.ping_ts = 0
        self.ping_sent = None  # time of the outstanding ping
        self.ping_next = 0.0
        self.ping_max = 0.0
        self.gap = 0.1  # pause after each answer before the next ping
        self.d.damage_query_version()
        self.damage_event = self.d.extension_event.DamageNotify
        self.damage = None
        self.damaged = []  # times the watched window's pixels changed since the last reset

    def watch_pixels(self, wid):
        w = self.d.create_resource_object("window", wid)
        self.damage = w.damage_create(damage.DamageReportRawRectangles)
        self.damaged = []
        self.d.flush()

    def unwatch_pixels(self):
        if self.damage is not None:
            self.d.damage_destroy(self.damage)
            self.d.flush()
        self.damage = None

    def key(self, keysym, press):
        xtest.fake_input(self.d, X.KeyPress if press else X.KeyRelease,
                         self.d.keysym_to_keycode(XK.string_to_keysym(keysym)))
        self.d.flush()

    def fileno(self):
        return self.d.fileno()

    def clients_of(self, pid):
        """Viewable managed windows of pid, largest first."""
        found = []
        try:
            prop = self.root.get_full_property(self.NET_CLIENT_LIST, X.AnyPropertyType)
            for wid in prop.value if prop else []:
                w = self.d.create_resource_object("window", wid)
                p = w.get_full_property(self.NET_WM_PID, X.AnyPropertyType)
                if not p or p.value[0] != pid:
                    continue
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
                found.append((g.width * g.height, wid))
        except xerror.XError:
            pass
        return [wid for _, wid in sorted(found, reverse=True)]

    def drain(self):
        while self.d.pending_events():
            ev = self.d.next_event()
            if ev.type == self.damage_event:
                # A text cursor blinking is no answer; anything wider is.
                if ev.damage == self.damage and ev.area.width >= 4:
                    self.damaged.append(now())
                continue
            if (
                ev.type == X.ClientMessage
                and ev.client_type == self.WM_PROTOCOLS
                and ev.data[1][0] == self.NET_WM_PING
                and self.ping_sent is not None
                and ev.data[1][1] == self.ping_ts
            ):
                t = now()
                self.ping_max = max(self.ping_max, t - self.ping_sent)
                self.ping_sent = None
                self.ping_next = t + self.gap

    def start_pings(self, wid):
        self.target = self.d.create_resource_object("window", wid)
        self.reset_pings(0.1)

    def reset_pings(self, gap):
        # Every ping wakes the program: often enough to catch a stall, rarely enough when
        # the CPU use is what is measured. An answer still outstanding counts for the new period.
        self.gap = gap
        self.ping_max = 0.0 if self.ping_sent is None else now() - self.ping_sent

    def stop_pings(self):
        self.target = None
        self.ping_sent = None

    def longest_silence(self):
        if self.ping_sent is not None:
            return max(self.ping_max, now() - self.ping_sent)
        return self.ping_max

    def tick(self):
        if self.target is None or self.ping_sent is not None or now() < self.ping_next:
            return
        self.ping_ts = (self.ping_ts + 1) & 0x7FFFFFFF or 1
        ev = protocol.event.ClientMessage(
            window=self.target,
            client_type=self.WM_PROTOCOLS,
            data=(32, [self.NET_WM_PING, self.ping_ts, self.target.id, 0, 0]),
        )
        try:
            self.target.send_event(ev, event_mask=0)
            self.d.flush()
            self.ping_sent = now()
        except xerror.XError:
            self.target = None


class Loop:
    """One select loop over the pty master and the X connection."""

    def __init__(self, dev, xp):
        self.dev, self.xp = dev, xp

    def pump(self, timeout):
        self.xp.tick()
        wfds = [self.dev.master] if self.dev.out else []
        if self.xp.target is not None:
            wait = self.xp.ping_next - now() if self.xp.ping_sent is None else 0.05
            timeout = max(0.0, min(timeout, max(wait, 0.0005)))
        r, w, _ = select.select([self.dev.master, self.xp.fileno()], wfds, [], max(0.0, timeout))
        if self.dev.master in r:
            self.dev.on_readable()
        if w:
            self.dev.flush()
        self.xp.drain()
        self.xp.tick()

    def run_for(self, seconds):
        end = now() + seconds
        while now() < end:
            self.pump(end - now())

    def wait_until(self, cond, limit, step=0.01):
        end = now() + limit
        while now() < end:
            if cond():
                return True
            self.pump(min(step, end - now()))
        return cond()


# --------------------------------------------------------------------------- the tools


class Tool:
    name = "?"
    preload = True  # the pty shim for modem-line reads

    def __init__(self, ctx):
        self.ctx = ctx
        self.home = os.path.join(ctx.work, "home-" + self.name.lower())
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        self.proc = None

    def env(self):
        e = dict(os.environ)
        for k in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LD_PRELOAD", "SESSION_MANAGER"):
            e.pop(k, None)
        e.update(
            DISPLAY=self.ctx.display,
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_RUNTIME_DIR=self.ctx.runtime,
            QT_QPA_PLATFORM="xcb",
            GDK_BACKEND="x11",
            NO_AT_BRIDGE="1",
            LC_ALL="C.UTF-8",
        )
        if self.ctx.dbus:
            e["DBUS_SESSION_BUS_ADDRESS"] = self.ctx.dbus
        if self.preload:
            e["LD_PRELOAD"] = self.ctx.shim
        return e

    def prepare(self):
        pass

    def command(self):
        raise NotImplementedError

    def launch(self):
        self.prepare()
        log = open(os.path.join(self.ctx.work, self.name.lower() + ".log"), "ab")
        self.proc = subprocess.Popen(
            self.command(), env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            cwd=self.home, start_new_session=True,
        )
        log.close()
        return self.proc.pid

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
        # A killed program leaves its UUCP lock behind; only the one for our pty is ours.
        lock = "/var/lock/LCK.." + self.ctx.dev.path.replace("/dev/", "").replace("/", "_")
        if os.path.exists(lock):
            os.unlink(lock)

    def key(self, wid, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], env=self.xenv(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.xenv(), timeout=10)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", text], env=self.xenv(), timeout=30)

    def xenv(self):
        e = dict(os.environ)
        e["DISPLAY"] = self.ctx.display
        return e

    def open_port(self, loop, wid):
        """Open the port as a user would; True when the program holds the pty."""
        raise NotImplementedError

    def glass_window(self, wid):
        """The window whose pixels show the device's answer."""
        return wid

    def glass_start(self, i):
        """What makes the device's answer appear. The peers only show what arrives, so for
        them it is the bytes arriving."""
        self.ctx.dev.send(b"QZT01 Contrast %06d\r\n" % i)

    def glass_end(self):
        pass

    def glass_floor(self, t0):
        """Pixels changed before this time are not the answer yet (None: not due)."""
        return t0


class CuteCom(Tool):
    name = "CuteCom"

    def prepare(self):
        d = os.path.join(self.home, ".config", "CuteCom")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "CuteCom5.conf"), "w") as f:
            f.write(
                "[sessions]\n1\\BaudRate=57600\n1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n"
                "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=Default\n"
                "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n" % self.ctx.dev.path
            )

    def command(self):
        return ["cutecom"]

    def open_port(self, loop, wid):
        pid = self.proc.pid
        if not has_open(pid, self.ctx.dev.path):
            self.key(wid, "alt+o")  # the "Open" button
        return loop.wait_until(lambda: has_open(pid, self.ctx.dev.path), 5)


class GtkTerm(Tool):
    name = "GTKTerm"

    def prepare(self):
        with open(os.path.join(self.home, ".config", ".gtktermrc"), "w") as f:
            f.write(
                "[default]\nport\t= %s\nspeed\t= 57600\nbits\t= 8\nstopbits\t= 1\nparity\t= none\n"
                "flow\t= none\nwait_delay\t= 0\nwait_char\t= -1\nrs485_rts_time_before_tx\t= 30\n"
                "rs485_rts_time_after_tx\t= 30\necho\t= False\ncrlfauto\t= False\n"
                "timestamp\t= False\nfont\t= \"Monospace 12\"\nterm_block_cursor\t= True\n"
                "term_rows\t= 80\nterm_columns\t= 25\nterm_scrollback\t= 10000\n"
                "term_visual_bell\t= True\n" % self.ctx.dev.path
            )

        # A blinking block cursor would read as the pixels changing.
        gtk = os.path.join(self.home, ".config", "gtk-3.0")
        os.makedirs(gtk, exist_ok=True)
        with open(os.path.join(gtk, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink=false\n")

    def command(self):
        return ["gtkterm", "-c", "default", "-p", self.ctx.dev.path, "-s", "57600"]

    def open_port(self, loop, wid):
        pid = self.proc.pid
        if not has_open(pid, self.ctx.dev.path):
            self.key(wid, "F5")  # Control signals -> Open Port
        return loop.wait_until(lambda: has_open(pid, self.ctx.dev.path), 5)


class Tolvane(Tool):
    name = "Tolvane"
    preload = False

    def __init__(self, ctx):
        super().__init__(ctx)
        self.logfile = os.path.join(self.home, "burst.log")

    def prepare(self):
        with open(self.ctx.ini, "wb") as f:
            f.write(b"[COM]\r\nPort=1\r\n[Other]\r\nlist seriell comm=%d\r\n[Devices]\r\nCom1=%s\r\n"
                    % (self.ctx.screen_log, self.ctx.dev.path.encode()))

    def command(self):
        return [self.ctx.tolvane]

    def open_log_file(self, loop, wid):
        """File -> Open Log File, typed into the file dialog."""
        if os.path.exists(self.logfile):
            os.unlink(self.logfile)
        pid = self.proc.pid
        self.key(wid, "alt+f")
        loop.run_for(0.3)
        self.key(wid, "o")
        if not loop.wait_until(lambda: len(self.ctx.xp.clients_of(pid)) > 1, 5, 0.05):
            return False
        loop.run_for(0.3)
        dlg = [w for w in self.ctx.xp.clients_of(pid) if w != wid][0]
        self.key(dlg, "ctrl+a")
        self.type_text(self.logfile)
        self.key(dlg, "Return")
        return loop.wait_until(lambda: has_open(pid, self.logfile), 5, 0.05)

    def open_port(self, loop, wid):
        self.ctx.dev.reset(answer=True)
        if self.ctx.logfile and not self.open_log_file(loop, wid):
            print("  could not open the log file through the file dialog; measuring without it",
                  file=sys.stderr)
            self.ctx.logfile = False
        self.key(wid, "alt+d")
        loop.run_for(0.3)
        self.key(wid, "Return")  # Device -> Configuration
        return loop.wait_until(lambda: self.ctx.dev.handshake_done, 10)

    def glass_window(self, wid):
        dialogs = [w for w in self.ctx.xp.clients_of(self.proc.pid) if w != wid]
        if not dialogs:
            return None
        subprocess.run(["xdotool", "windowactivate", "--sync", str(dialogs[0])], env=self.xenv(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        return dialogs[0]

    def glass_start(self, i):
        # A key as the keyboard gives it; the device answers with a redraw.
        self.ctx.xp.key("Down", True)

    def glass_end(self):
        self.ctx.xp.key("Down", False)

    def glass_floor(self, t0):
        # The console paints at the show command; anything earlier would be a fault.
        shown = self.ctx.dev.shown_t
        return shown if shown is not None and shown >= t0 else None

    def logged_entries(self):
        """Device lines and reply lines in the log file: (RC entries, RA entries). Logged
        text ends at the line's first CR, so CR LF ends every entry but the mode switch's."""
        rc = ra = 0
        try:
            with open(self.logfile, "rb") as f:
                for entry in f.read().split(b"\r\n"):
                    tag = entry[4:7]
                    if tag == b"RC:":
                        rc += 1
                    elif tag == b"RA:" or entry[4:17] == b"RA unerwartet":
                        ra += 1
        except FileNotFoundError:
            pass
        return rc, ra

    def logged_lines(self):
        """Received lines and sent replies in the log file: (RC lines, Tx:A lines)."""
        rc = tx = 0
        try:
            with open(self.logfile, "rb") as f:
                for line in f:
                    if line[4:9] == b"RC:QZ":
                        rc += 1
                    elif line[4:] == b"Tx:A\r\n":
                        tx += 1
        except FileNotFoundError:
            pass
        return rc, tx


# --------------------------------------------------------------------------- measurement


def wait_mapped(loop, pid, limit=30.0):
    end = now() + limit
    while now() < end:
        wins = loop.xp.clients_of(pid)
        if wins:
            return now(), wins[0]
        loop.pump(0.002)
    return None, None


def measure_startup(ctx, tool, runs):
    times = []
    for _ in range(runs):
        ctx.dev.reset(answer=False)
        t0 = now()
        pid = tool.launch()
        t, _ = wait_mapped(ctx.loop, pid)
        tool.stop()
        if t is None:
            times.append(None)
            continue
        times.append(t - t0)
        ctx.loop.run_for(0.5)
    return times


def settle(ctx, pid, limit=30.0, quiet=0.010, window=0.25):
    """Waits until the program used less than `quiet` s of CPU over `window` s."""
    end = now() + limit
    samples = [(now(), cpu_seconds(pid))]
    while now() < end:
        ctx.loop.pump(0.02)
        samples.append((now(), cpu_seconds(pid)))
        while len(samples) > 2 and samples[-1][0] - samples[1][0] >= window:
            samples.pop(0)
        t0, c0 = samples[0]
        t1, c1 = samples[-1]
        if t1 - t0 >= window and c1 - c0 < quiet:
            return t0
    return None


def open_session(ctx, tool, res):
    """Starts the tool, opens the port (and Tolvane's log file and console) and starts the
    pings; (pid, main window) or None with res["error"] set."""
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    dev.reset(answer=False)
    pid = tool.launch()
    t, wid = wait_mapped(loop, pid)
    if t is None:
        res["error"] = "no window"
        return None
    loop.run_for(1.0)
    if not tool.open_port(loop, wid):
        res["error"] = "port not opened"
        return None
    if isinstance(tool, Tolvane):
        res["logfile"] = bool(ctx.logfile)
    wins = xp.clients_of(pid)
    # The main window: with a modal console open both answer from the same thread.
    xp.start_pings(wid if wid in wins else wins[0])
    settle(ctx, pid, limit=5)
    loop.run_for(2.0)
    return pid, wid


def window_size(ctx, wid):
    try:
        g = ctx.xp.d.create_resource_object("window", wid).get_geometry()
        return "%dx%d" % (g.width, g.height)
    except xerror.XError:
        return None


def set_window_size(ctx, tool, wid, width, height):
    """Every tool's main window in the same size: not maximized, then resized."""
    d = ctx.xp.d
    w = d.create_resource_object("window", wid)
    state = d.intern_atom("_NET_WM_STATE")
    props = [d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"), d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")]
    event = protocol.event.ClientMessage(window=w, client_type=state, data=(32, [0, props[0], props[1], 1, 0]))
    d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    ctx.loop.run_for(0.5)
    subprocess.run(["xdotool", "windowsize", str(wid), str(width), str(height)], env=tool.xenv(), timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def paced_lines(ctx, first, seconds):
    """Sends lines first, first+1, ... at the line rate for `seconds`; the next line's number."""
    loop, t0 = ctx.loop, now()
    i = first
    while True:
        due = t0 + (i - first) / LINES_PER_SECOND
        if due >= t0 + seconds:
            break
        while now() < due:
            loop.pump(due - now())
        ctx.dev.send(make_line(i))
        i += 1
    loop.run_for(t0 + seconds - now())
    return i


def run_session(ctx, tool, res):
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    session = open_session(ctx, tool, res)
    if session is None:
        return
    pid, wid = session
    if ctx.window:
        set_window_size(ctx, tool, wid, *ctx.window)
        settle(ctx, pid, limit=5)
        loop.run_for(1.0)
    res["window"] = window_size(ctx, wid)

    # Idle, port open and silent. No pings: each would wake the program.
    ping_target = xp.target
    xp.stop_pings()
    loop.run_for(0.5)
    c0, x0, w0, t0 = cpu_seconds(pid), cpu_seconds(ctx.xvfb.pid), wakeups(pid), now()
    loop.run_for(ctx.idle)
    res["idle_cpu"] = 100 * (cpu_seconds(pid) - c0) / (now() - t0)
    res["idle_xcpu"] = 100 * (cpu_seconds(ctx.xvfb.pid) - x0) / (now() - t0)
    res["idle_wakeups"] = wakeups(pid) - w0
    res["idle_rss"] = rss_mb(pid)
    xp.target = ping_target

    # The line rate: paced lines, one every 1/120 s.
    base = dev.replies
    xp.reset_pings(0.1)
    profile = start_profile(ctx, tool, pid, "rate")
    c0, x0, t0 = cpu_seconds(pid), cpu_seconds(ctx.xvfb.pid), now()
    n = paced_lines(ctx, 0, ctx.rate_secs)
    res["rate_cpu"] = 100 * (cpu_seconds(pid) - c0) / (now() - t0)
    res["rate_xcpu"] = 100 * (cpu_seconds(ctx.xvfb.pid) - x0) / (now() - t0)
    res["rate_ping"] = xp.longest_silence()
    stop_profile(profile)
    if dev.answer:
        loop.wait_until(lambda: dev.replies - base >= n, 5)
        res["rate_replies"] = (dev.replies - base, n)
    settle(ctx, pid, limit=5)
    loop.run_for(1.0)

    for b in (1, 2):
        burst(ctx, tool, pid, res, b)
        loop.run_for(1.0)
    for n, kind in enumerate(ctx.floods, 1):
        flood(ctx, tool, pid, res, n, kind)
        loop.run_for(1.0)

    if ctx.glass_samples:
        xp.stop_pings()
        target = tool.glass_window(wid)
        if target is None:
            res["error"] = "no console window for key to glass"
        else:
            key_to_glass(ctx, tool, target, res, "quiet")
            stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--timeout", "600"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            try:
                loop.run_for(1.0)
                key_to_glass(ctx, tool, target, res, "busy")
            finally:
                os.killpg(stress.pid, signal.SIGTERM)
                stress.wait()
    tool.stop()


def soak_session(ctx, tool, minutes):
    """The line rate for `minutes`, one sample a minute: the program's CPU and the X
    server's over that minute, resident memory at its end, the longest event-loop silence
    in it. Prints the samples as they come and first / last / max at the end."""
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    res = {}
    session = open_session(ctx, tool, res)
    if session is None:
        print("%s: %s" % (tool.name, res["error"]))
        return False
    pid, _ = session
    base = dev.replies
    rc_base = tool.logged_lines()[0] if isinstance(tool, Tolvane) and ctx.logfile else 0
    samples = []
    sent = 0
    print("%s at 57600 baud for %d minutes (load average %s)" % (
        tool.name, minutes, " ".join("%.1f" % x for x in os.getloadavg())))
    print("minute | lines sent | answered | CPU % | X server CPU % | resident MB | longest silence ms | load")
    for m in range(1, minutes + 1):
        xp.reset_pings(1.0)
        c0, x0, t0 = cpu_seconds(pid), cpu_seconds(ctx.xvfb.pid), now()
        sent = paced_lines(ctx, sent, 60.0)
        if tool.proc.poll() is not None:
            print("%s ended during minute %d" % (tool.name, m))
            return False
        dt = now() - t0
        row = (m, sent, dev.replies - base, 100 * (cpu_seconds(pid) - c0) / dt,
               100 * (cpu_seconds(ctx.xvfb.pid) - x0) / dt, rss_mb(pid), 1000 * xp.longest_silence())
        samples.append(row)
        print("%6d | %10d | %8d | %5.2f | %14.2f | %11.1f | %18.0f | %.1f" % (row + (os.getloadavg()[0],)),
              flush=True)
    ok = True
    if dev.answer:
        loop.wait_until(lambda: dev.replies - base >= sent, 10)
        answered = dev.replies - base
        print("lines answered: %d of %d%s" % (answered, sent, "" if dev.replies_bad == 0 else
                                               " (%d not \"A\")" % dev.replies_bad))
        ok = answered == sent and dev.replies_bad == 0
        if ctx.logfile:
            rc, _ = tool.logged_lines()
            print("lines in the log file: %d of %d" % (rc - rc_base, sent))
            ok = ok and rc - rc_base == sent
    for label, k, pattern in (("CPU %", 3, "%.2f"), ("X server CPU %", 4, "%.2f"),
                              ("resident MB", 5, "%.1f"), ("longest silence ms", 6, "%.0f")):
        vals = [r[k] for r in samples]
        # Single minutes follow the machine's load; five-minute means show a trend.
        w = min(5, len(vals))
        print(("%s: first " + pattern + ", last " + pattern + ", max " + pattern +
               "; mean of the first %d minutes " + pattern + ", of the last %d " + pattern) % (
            label, vals[0], vals[-1], max(vals), w, sum(vals[:w]) / w, w, sum(vals[-w:]) / w))
    tool.stop()
    return ok


def key_to_glass(ctx, tool, wid, res, phase):
    """Times from the cause (a key for Tolvane, bytes for the peers) to the first change of
    the window's pixels on the X server, one sample at a time with the window at rest."""
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    dev.redraw = True
    xp.watch_pixels(wid)
    times, missed, early = [], 0, 0
    stages = []  # key to its report, report to the show command, show to pixels

    def answer(t0):
        floor = tool.glass_floor(t0)
        return floor is not None and next((t for t in xp.damaged if t >= floor), None)

    try:
        loop.run_for(0.5)
        for i in range(ctx.glass_samples):
            xp.damaged = []
            t0 = now()
            tool.glass_start(i)
            ok = loop.wait_until(lambda: answer(t0), 2.0, 0.0005)
            tool.glass_end()
            if ok:
                times.append(answer(t0) - t0)
                if dev.key_t is not None and dev.key_t >= t0:
                    stages.append((dev.key_t - t0, dev.shown_t - dev.key_t, answer(t0) - dev.shown_t))
                early += any(t < answer(t0) for t in xp.damaged if t >= t0)
            else:
                missed += 1
            # Let the rest of the redraw and the key's release settle before the next one.
            loop.run_for(0.03)
            loop.wait_until(lambda: not dev.steps and not dev.out, 1.0)
            loop.run_for(0.02)
    finally:
        xp.unwatch_pixels()
        dev.redraw = False
    res[f"glass_{phase}"] = (times, missed, early)
    if stages:
        # Where the time goes; the three medians need not add up to the total's.
        print("%s key to glass, %s: median (95th percentile) ms: key to report %s, "
              "report to show (three round trips) %s, show to pixels %s" % (
                  tool.name, phase, *("%.2f (%.2f)" % (1000 * quantile(x, 0.5), 1000 * quantile(x, 0.95))
                                      for x in zip(*stages))), file=sys.stderr)


def start_profile(ctx, tool, pid, phase):
    if not ctx.profile or not isinstance(tool, Tolvane):
        return None
    out = os.path.join(ctx.profile, "tolvane-%s.perf.data" % phase)
    p = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf,32768", "-F", "2999", "-p", str(pid), "-o", out],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ctx.loop.run_for(0.5)
    return p


def stop_profile(p):
    if p:
        p.send_signal(signal.SIGINT)
        p.wait()


def settle_after(ctx, pid, res, k, c0, t0, ok):
    """What a burst or flood (results keyed k_...) cost once the program is quiet again;
    leaves nothing of one that was not all taken for the next."""
    t_quiet = settle(ctx, pid, limit=ctx.burst_limit)
    res[f"{k}_settled"] = (t_quiet - t0) if t_quiet else None
    res[f"{k}_cpu"] = cpu_seconds(pid) - c0
    res[f"{k}_ping"] = ctx.xp.longest_silence()
    res[f"{k}_rss"] = rss_mb(pid)
    if not ok:
        ctx.dev.out.clear()
        termios.tcflush(ctx.dev.slave, termios.TCIFLUSH)


def start_pings_after_probe_work(ctx):
    """Pings every 5 ms from now on. The probe's own work just before (making a flood,
    reading a log file of many megabytes) left any ping sent earlier unhandled; its answer
    is taken first, so that wait is not counted as the program's silence."""
    ctx.loop.run_for(0.2)
    ctx.xp.reset_pings(0.005)


class Drained:
    """True once the program has read everything sent: FIONREAD sees only the line
    discipline's buffer, which the pty's own buffer refills within microseconds, so a short
    run of empty readings means all of it was read. `since` is when the run began."""

    def __init__(self, dev):
        self.dev = dev
        self.since = None

    def __call__(self):
        if self.dev.out or self.dev.unread():
            self.since = None
            return False
        self.since = self.since or now()
        return now() - self.since >= 0.020


def burst(ctx, tool, pid, res, b):
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    n = ctx.burst_lines
    data = b"".join(make_line(i) for i in range(n))
    base = dev.replies
    rc_base = tool.logged_lines()[0] if isinstance(tool, Tolvane) and ctx.logfile else 0
    start_pings_after_probe_work(ctx)
    profile = start_profile(ctx, tool, pid, "burst%d" % b)
    c0, t0 = cpu_seconds(pid), now()
    dev.send(data)

    drained = Drained(dev)

    def taken():
        if dev.answer:
            # The last reply needs the last line: nothing can be left unread.
            return dev.replies - base >= n
        return drained()

    ok = loop.wait_until(taken, ctx.burst_limit, 0.001)
    t_taken = dev.last_reply_t if dev.answer else drained.since
    res[f"b{b}_taken"] = t_taken - t0 if ok else None
    if dev.answer:
        res[f"b{b}_replies"] = (dev.replies - base, n, dev.replies_bad)
        if ctx.logfile:
            rc, _ = tool.logged_lines()
            res[f"b{b}_logged"] = (rc - rc_base, n)
    settle_after(ctx, pid, res, f"b{b}", c0, t0, ok)
    stop_profile(profile)


def flood_data(kind, size):
    """What a broken device or a wrong baud rate sends: random bytes; one line of random
    bytes that never ends (until a CR LF after it); control bytes, mostly NUL and ESC,
    in short lines."""
    data = os.urandom(size)
    if kind == "random":
        return data
    if kind == "line":
        return data.replace(b"\n", b"x") + b"\r\n"
    # 64 bytes to choose from: one LF, so lines of about 64 bytes.
    alphabet = b"\x00" * 24 + b"\x1b" * 24 + b"[0;1m\r\t\x7f\x9b\x08\x07\xff\x81\x90\x80" + b"\n"
    assert len(alphabet) == 64
    return data.translate(bytes(alphabet[v % 64] for v in range(256)))


FLOODS = ("random", "line", "control")


def flood(ctx, tool, pid, res, n, kind):
    dev, loop, xp = ctx.dev, ctx.loop, ctx.xp
    data = flood_data(kind, ctx.flood_bytes)
    lines = data.count(b"\n")
    logged0 = tool.logged_entries() if isinstance(tool, Tolvane) and ctx.logfile else None
    start_pings_after_probe_work(ctx)
    profile = start_profile(ctx, tool, pid, "flood%d-%s" % (n, kind))
    c0, t0 = cpu_seconds(pid), now()
    dev.send(data)
    drained = Drained(dev)
    ok = loop.wait_until(drained, ctx.burst_limit, 0.001)
    res[f"flood{n}_taken"] = drained.since - t0 if ok else None
    settle_after(ctx, pid, res, f"flood{n}", c0, t0, ok)
    stop_profile(profile)
    if logged0 is not None:
        # Every line is in the file, as a device line or a reply line.
        rc, ra = tool.logged_entries()
        res[f"flood{n}_logged"] = (rc - logged0[0] + ra - logged0[1], lines)


# --------------------------------------------------------------------------- report


def quantile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))]


def fmt(v, pattern="%.0f", none="-"):
    return none if v is None else pattern % v


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem = int(f.readline().split()[1]) / 1024 / 1024
    return "%s, %d CPUs (%s), %.1f GiB RAM, kernel %s" % (
        platform.node(), os.cpu_count(), model, mem, platform.release())


def report(ctx, results, startup):
    names = [t.name for t in ctx.tools]
    rows = []

    def row(label, key, pattern="%.0f", f=None):
        vals = []
        for nm in names:
            r = results.get(nm, {})
            v = f(r, nm) if f else r.get(key)
            vals.append(v if isinstance(v, str) else fmt(v, pattern))
        rows.append((label, vals))

    def startup_cell(r, nm):
        ts = [t for t in startup.get(nm, []) if t is not None]
        if not ts:
            return "-"
        return "%.0f (%.0f-%.0f)" % (1000 * statistics.median(ts), 1000 * min(ts), 1000 * max(ts))

    def pair(key):
        def f(r, nm):
            v = r.get(key)
            return "%d/%d" % v[:2] if v else "n/a"
        return f

    row("start-up to window mapped, ms: median (min-max) of %d" % ctx.runs, None, f=startup_cell)
    row("main window, pixels", None, f=lambda r, nm: r.get("window") or "-")
    row("idle %ds: resident memory, MB" % ctx.idle, "idle_rss", "%.1f")
    row("idle: CPU %", "idle_cpu", "%.2f")
    row("idle: X server CPU %", "idle_xcpu", "%.2f")
    row("idle: wake-ups (context switches, all threads)", "idle_wakeups", "%d")
    row("57600 baud %ds: CPU %%" % ctx.rate_secs, "rate_cpu", "%.2f")
    row("57600 baud: X server CPU %", "rate_xcpu", "%.2f")
    row("57600 baud: longest silence, ms", None, f=lambda r, nm: fmt(
        r.get("rate_ping") and 1000 * r["rate_ping"], "%.1f"))
    row("57600 baud: lines answered", None, f=pair("rate_replies"))
    def arrival_rows(p, k):
        """Rows of a burst or flood whose results are keyed k_taken, k_cpu and so on."""
        row(p + "all taken, s", None, f=lambda r, nm: fmt(r.get(f"{k}_taken"), "%.3f", ">limit"))
        row(p + "CPU quiet again, s", None, f=lambda r, nm: fmt(r.get(f"{k}_settled"), "%.3f", ">limit"))
        row(p + "CPU s", f"{k}_cpu", "%.3f")
        row(p + "resident memory after, MB", f"{k}_rss", "%.1f")
        row(p + "longest silence, ms", None, f=lambda r, nm: fmt(
            r.get(f"{k}_ping") is not None and 1000 * r[f"{k}_ping"], "%.0f"))
        if k.startswith("b"):
            row(p + "lines answered", None, f=pair(f"{k}_replies"))
        row(p + "lines in the log file", None, f=pair(f"{k}_logged"))

    for b in (1, 2):
        arrival_rows("burst %d (%d lines): " % (b, ctx.burst_lines), f"b{b}")
    for n, kind in enumerate(ctx.floods, 1):
        arrival_rows("flood %d, %d MB %s: " % (n, ctx.flood_bytes >> 20, kind), f"flood{n}")
    def glass(phase, q):
        def f(r, nm):
            v = r.get(f"glass_{phase}")
            if not v or not v[0]:
                return "-"
            return "%.1f" % (1000 * quantile(v[0], q))
        return f

    cause = "key (Tolvane) or bytes (peers) to pixels changed"
    for phase, label in (("quiet", "quiet"), ("busy", "every core busy")):
        row("%s, %s: median, ms" % (cause, label), None, f=glass(phase, 0.5))
        row("%s, %s: 95th percentile, ms" % (cause, label), None, f=glass(phase, 0.95))
        row("%s, %s: samples without a change" % (cause, label), None,
            f=lambda r, nm, phase=phase: "%d" % r[f"glass_{phase}"][1] if f"glass_{phase}" in r else "-")
        row("%s, %s: changes before the answer was shown" % (cause, label), None,
            f=lambda r, nm, phase=phase: "%d" % r[f"glass_{phase}"][2] if f"glass_{phase}" in r else "-")
    row("resident memory growth burst 1 -> 2, MB", None, f=lambda r, nm: fmt(
        r.get("b2_rss") is not None and r.get("b1_rss") is not None and r["b2_rss"] - r["b1_rss"], "%+.1f"))

    w0 = max(len(r[0]) for r in rows)
    ws = [max(len(nm), *(len(r[1][i]) for r in rows)) for i, nm in enumerate(names)]
    print()
    print("Machine: " + machine())
    print("Display: Xvfb %s with openbox; pty %s; lines of %d bytes" % (
        ctx.display, ctx.dev.path, LINE_BYTES))
    print()
    print(" | ".join([" " * w0] + [nm.rjust(w) for nm, w in zip(names, ws)]))
    print("-+-".join(["-" * w0] + ["-" * w for w in ws]))
    for label, vals in rows:
        print(" | ".join([label.ljust(w0)] + [v.rjust(w) for v, w in zip(vals, ws)]))
    for nm in names:
        if results.get(nm, {}).get("error"):
            print("%s: %s" % (nm, results[nm]["error"]))
    goals(ctx, results, startup)


# Tolvane's goals: each a comparison within one run.
GOAL_BURST_S = 0.100  # 20,000 lines answered and both log lines in the file
GOAL_SILENCE_S = 0.050  # longest event-loop silence during the line rate and the bursts
GOAL_IDLE_CPU = 0.05  # per cent: shows as 0.0
GOAL_IDLE_RSS = 60.0  # MB
GOAL_RSS_GROWTH = 0.25  # MB from burst 1 to burst 2
GOAL_GLASS_BUSY_P95 = 0.008  # key to pixels with every core busy: half a frame


def goals(ctx, results, startup):
    t = results.get("Tolvane")
    if t is None:
        return
    peers = [nm for nm in results if nm != "Tolvane"]
    med = {nm: statistics.median([x for x in ts if x is not None]) for nm, ts in startup.items()
           if any(x is not None for x in ts)}
    out = []

    def goal(text, ok, detail):
        out.append(("met   " if ok else "missed") + "  " + text + ": " + detail)

    if "Tolvane" in med and "CuteCom" in med:
        goal("window mapped no later than CuteCom", med["Tolvane"] <= med["CuteCom"],
             "%.0f ms vs %.0f ms" % (1000 * med["Tolvane"], 1000 * med["CuteCom"]))
    if t.get("idle_cpu") is not None:
        goal("idle with the port open: CPU 0.0 %", t["idle_cpu"] < GOAL_IDLE_CPU, "%.3f %%" % t["idle_cpu"])
    if t.get("idle_wakeups") is not None:
        goal("idle with the port open: no wake-ups in %d s" % ctx.idle, t["idle_wakeups"] == 0,
             "%d" % t["idle_wakeups"])
    if t.get("idle_rss") is not None:
        goal("idle resident memory <= %.0f MB" % GOAL_IDLE_RSS, t["idle_rss"] <= GOAL_IDLE_RSS,
             "%.1f MB" % t["idle_rss"])
    pc = [results[nm]["rate_cpu"] for nm in peers if results[nm].get("rate_cpu") is not None]
    if pc and t.get("rate_cpu") is not None:
        goal("CPU at 57600 baud <= half the best peer's", t["rate_cpu"] <= min(pc) / 2,
             "%.2f %% vs best peer %.2f %% (half: %.2f %%)" % (t["rate_cpu"], min(pc), min(pc) / 2))
    for b in (1, 2):
        tt = t.get(f"b{b}_taken")
        rep = t.get(f"b{b}_replies")
        lg = t.get(f"b{b}_logged")
        complete = rep is not None and rep[0] >= rep[1] and rep[2] == 0 and (lg is None or lg[0] >= lg[1])
        goal("burst %d of %d lines answered and logged within %.1f s" % (b, ctx.burst_lines, GOAL_BURST_S),
             tt is not None and complete and tt <= GOAL_BURST_S,
             "%s s%s" % (fmt(tt, "%.3f", ">limit"), "" if complete else " (lines missing)"))
    pings = [t.get(k) for k in ("rate_ping", "b1_ping", "b2_ping") + tuple(f"flood{n}_ping" for n in range(1, len(ctx.floods) + 1))]
    pings = [p for p in pings if p is not None]
    if pings:
        goal("event loop never silent > %.0f ms" % (1000 * GOAL_SILENCE_S), max(pings) <= GOAL_SILENCE_S,
             "longest %.0f ms" % (1000 * max(pings)))
    for n, kind in enumerate(ctx.floods, 1):
        lg = t.get(f"flood{n}_logged")
        if lg is not None:
            goal("every line of flood %d (%s) in the log file" % (n, kind), lg[0] == lg[1], "%d of %d" % lg)
    if t.get("b1_rss") is not None and t.get("b2_rss") is not None:
        g = t["b2_rss"] - t["b1_rss"]
        goal("no memory growth from burst 1 to burst 2", g <= GOAL_RSS_GROWTH, "%+.2f MB" % g)
    busy = t.get("glass_busy")
    if busy and busy[0]:
        p95 = quantile(busy[0], 0.95)
        goal("key to glass with every core busy, 95th percentile <= %.0f ms" % (1000 * GOAL_GLASS_BUSY_P95),
             p95 <= GOAL_GLASS_BUSY_P95 and busy[1] == 0,
             "%.1f ms%s" % (1000 * p95, " (%d keys unanswered)" % busy[1] if busy[1] else ""))
    print()
    print("Goals for Tolvane:")
    for line in out:
        print("  " + line)


# --------------------------------------------------------------------------- main


class Ctx:
    pass


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise SystemExit("no free X display number")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tolvane", required=True, help="the tolvane program")
    ap.add_argument("--shim", required=True, help="the pty modem-line shim (.so) for the peers")
    ap.add_argument("--tools", default="CuteCom,GTKTerm,Tolvane")
    ap.add_argument("--runs", type=int, default=5, help="start-ups per tool")
    ap.add_argument("--idle", type=int, default=10)
    ap.add_argument("--rate-secs", type=int, default=10)
    ap.add_argument("--burst-lines", type=int, default=20000)
    ap.add_argument("--burst-limit", type=float, default=120.0, help="seconds before a burst is given up")
    ap.add_argument("--profile", metavar="DIR", help="perf record Tolvane's line rate and bursts into DIR")
    ap.add_argument("--no-logfile", action="store_true", help="Tolvane without a log file")
    ap.add_argument("--no-screen-log", action="store_true", help="Tolvane with its log view off")
    ap.add_argument("--glass-samples", type=int, default=100,
                    help="key-to-glass samples per tool, quiet and busy (0: none)")
    ap.add_argument("--floods", default=",".join(FLOODS),
                    help="floods after the bursts, of " + ", ".join(FLOODS) + " (empty: none)")
    ap.add_argument("--flood-mb", type=int, default=10, help="megabytes a flood")
    ap.add_argument("--window", metavar="WxH",
                    help="every tool's main window in this size (not maximized) before measuring")
    ap.add_argument("--soak", type=int, metavar="MINUTES",
                    help="only the line rate, for MINUTES, sampled each minute")
    args = ap.parse_args()

    ctx = Ctx()
    ctx.tolvane = os.path.abspath(args.tolvane)
    ctx.shim = os.path.abspath(args.shim)
    ctx.ini = os.path.join(os.path.dirname(ctx.tolvane), "tolvane.ini")
    ctx.runs, ctx.idle, ctx.rate_secs = args.runs, args.idle, args.rate_secs
    ctx.burst_lines, ctx.burst_limit = args.burst_lines, args.burst_limit
    ctx.floods = [k.strip() for k in args.floods.split(",") if k.strip()]
    if any(k not in FLOODS for k in ctx.floods):
        ap.error("--floods: one of " + ", ".join(FLOODS))
    ctx.flood_bytes = args.flood_mb << 20
    ctx.logfile = not args.no_logfile
    ctx.glass_samples = args.glass_samples
    ctx.window = None
    if args.window:
        try:
            ctx.window = tuple(int(v) for v in args.window.lower().split("x"))
        except ValueError:
            ctx.window = ()
        if len(ctx.window) != 2 or min(ctx.window) <= 0:
            ap.error("--window: WIDTHxHEIGHT, e.g. 800x600")
    ctx.screen_log = 0 if args.no_screen_log else 1
    ctx.profile = args.profile and os.path.abspath(args.profile)
    if ctx.profile:
        os.makedirs(ctx.profile, exist_ok=True)
    ctx.work = os.path.join("/tmp", "tolvane-compare-%d" % os.getpid())
    ctx.runtime = os.path.join(ctx.work, "run")
    os.makedirs(ctx.runtime, mode=0o700)

    procs = []
    ini_backup = None
    if os.path.exists(ctx.ini):
        ini_backup = ctx.ini + ".compare-backup"
        shutil.copy2(ctx.ini, ini_backup)
    try:
        n = free_display()
        ctx.display = ":%d" % n
        ctx.xvfb = subprocess.Popen(["Xvfb", ctx.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(ctx.xvfb)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=ctx.display, HOME=ctx.work, XDG_RUNTIME_DIR=ctx.runtime)
        dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        procs.append(dbus)
        ctx.dbus = dbus.stdout.readline().decode().strip()
        procs.append(subprocess.Popen(["openbox"], env=dict(env, DBUS_SESSION_BUS_ADDRESS=ctx.dbus),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        ctx.xp = XProbe(ctx.display)
        wm = ctx.xp.d.intern_atom("_NET_SUPPORTING_WM_CHECK")
        for _ in range(100):
            if ctx.xp.root.get_full_property(wm, X.AnyPropertyType):
                break
            time.sleep(0.05)
        ctx.dev = Device()
        ctx.loop = Loop(ctx.dev, ctx.xp)
        classes = {"cutecom": CuteCom, "gtkterm": GtkTerm, "tolvane": Tolvane}
        ctx.tools = [classes[t.strip().lower()](ctx) for t in args.tools.split(",")]

        if args.soak:
            ok = True
            for tool in ctx.tools:
                try:
                    ok = soak_session(ctx, tool, args.soak) and ok
                finally:
                    ctx.xp.stop_pings()
                    tool.stop()
            if not ok:
                raise SystemExit(1)
            return
        results, startup = {}, {}
        for tool in ctx.tools:
            print("%s: %d start-ups" % (tool.name, ctx.runs), file=sys.stderr)
            startup[tool.name] = measure_startup(ctx, tool, ctx.runs)
            print("%s: idle, line rate, bursts" % tool.name, file=sys.stderr)
            res = results[tool.name] = {}
            try:
                run_session(ctx, tool, res)
            finally:
                ctx.xp.stop_pings()
                tool.stop()
            ctx.loop.run_for(1.0)
        report(ctx, results, startup)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
        if ini_backup:
            shutil.move(ini_backup, ctx.ini)
        elif os.path.exists(ctx.ini):
            os.unlink(ctx.ini)
        shutil.rmtree(ctx.work, ignore_errors=True)


if __name__ == "__main__":
    main()
