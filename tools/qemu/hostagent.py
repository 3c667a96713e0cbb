#!/usr/bin/env python3
"""The host side of the test guest's serial ports.

For each port it makes the pseudo-terminal whose slave QEMU opens as the port's other end
(QEMU applies the guest's line settings to it), runs the device simulator on a pty of its own
and passes the bytes between the two, noting the lines each way. A test in the guest asks it
for things by dropping a request file into JOBDIR/ctl (NAME.req, one line); the answer comes
back as NAME.rep: "ok" or "error: why" on the first line, data lines after it.

  sim PORT [SIMULATOR OPTION...]  start the simulator behind PORT afresh with these options
  unplug PORT                     remove the port's USB adapter (QMP device_del)
  plug PORT [SERIAL]              plug it in again, or another adapter with this serial number
                                  (an adapter still plugged in is taken out first)
  line PORT                       the host end's speed and stop bits ("ok 57600 1")
  pluggable PORT                  "ok 1" for a USB adapter, "ok 0" for a UART
  received PORT / sent PORT       the lines the simulator got / sent since it started

Usage: hostagent.py JOBDIR SIMULATOR PORT=NAME[:QOMID]...
  NAME.tty in JOBDIR becomes the link to QEMU's end; QOMID names a pluggable usb-serial device.
"""
import json
import os
import select
import signal
import socket
import subprocess
import sys
import termios
import time
import tty

SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios) if n[0] == 'B' and n[1:].isdigit()}
BACKLOG = 1 << 20  # bytes held for a side that does not read (an unplugged adapter)


def log(*words):
    print('hostagent: %.3f' % time.monotonic(), *words, file=sys.stderr, flush=True)


class Lines:
    """Splits a byte stream into lines (CR and LF stripped), as the log shows them; the PC's
    mode switch (0xA5) goes without a line end and is a line of its own."""

    def __init__(self, from_pc):
        self.lines, self.partial, self.from_pc = [], b'', from_pc

    def add(self, data):
        self.partial += data.replace(b'\xa5', b'\xa5\n') if self.from_pc else data
        *done, self.partial = self.partial.split(b'\n')
        self.lines += [line.rstrip(b'\r').decode('latin-1') for line in done]


class Port:
    def __init__(self, job, simulator, entry):
        name, _, rest = entry.partition('=')
        self.guest_path = name
        self.name, _, self.qom_id = rest.partition(':')
        self.job, self.simulator = job, simulator
        self.serial = 'TOLVANE0'
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        link = os.path.join(job, self.name + '.tty')
        os.symlink(os.ttyname(self.slave), link + '.new')
        os.replace(link + '.new', link)
        self.sim = None
        self.sim_fd = None
        self.start_sim([])

    def start_sim(self, options):
        self.stop_sim()
        link = os.path.join(self.job, self.name + '.sim')
        logfile = open(os.path.join(self.job, self.name + '.sim.log'), 'ab')
        self.sim = subprocess.Popen([self.simulator, '--link', link] + options, stdout=logfile,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(link):
            if self.sim.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError('the simulator did not start (%s)' % ' '.join(options))
            time.sleep(0.01)
        self.sim_fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.sim_fd)
        self.sim_gone = False
        self.to_guest, self.to_sim = b'', b''
        self.received, self.sent = Lines(True), Lines(False)

    def stop_sim(self):
        if self.sim_fd is not None:
            os.close(self.sim_fd)
            self.sim_fd = None
        if self.sim is not None:
            self.sim.terminate()
            try:
                self.sim.wait(10)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.sim.wait()
            self.sim = None

    def fds(self):
        return [self.master] + ([] if self.sim_gone else [self.sim_fd])

    def pump(self, readable):
        # Bytes from the guest go to the simulator and the other way round; what a side does
        # not take now waits, up to BACKLOG, as an unplugged adapter's end stops reading.
        for src, attr, lines in ((self.master, 'to_sim', self.received), (self.sim_fd, 'to_guest', None)):
            if src not in readable:
                continue
            try:
                data = os.read(src, 65536)
            except BlockingIOError:
                data = b''
            except OSError:  # the simulator hung up: its end stays quiet until the next sim
                self.sim_gone = True
                data = b''
            if data and lines:
                lines.add(data)
            setattr(self, attr, (getattr(self, attr) + data)[-BACKLOG:])
        for dst, attr, lines in ((self.sim_fd, 'to_sim', None), (self.master, 'to_guest', self.sent)):
            pending = getattr(self, attr)
            if not pending:
                continue
            try:
                n = os.write(dst, pending)
            except (BlockingIOError, OSError):
                n = 0
            if lines:
                lines.add(pending[:n])
            setattr(self, attr, pending[n:])

    def line(self):
        attrs = termios.tcgetattr(self.slave)
        stop = 2 if attrs[2] & termios.CSTOPB else 1
        return ['ok %d %d' % (SPEEDS.get(attrs[5], -1), stop)]


def qmp(sock_path, command, arguments, wait_event=None, timeout=20):
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(timeout)
    s.connect(sock_path)
    f = s.makefile('rwb', buffering=0)

    def read():
        line = f.readline()
        if not line:
            raise RuntimeError('QMP closed the connection')
        return json.loads(line)

    def execute(cmd, args=None):
        f.write(json.dumps({'execute': cmd, **({'arguments': args} if args else {})}).encode() + b'\n')
        while True:
            m = read()
            if 'error' in m:
                raise RuntimeError('%s: %s' % (cmd, m['error'].get('desc')))
            if 'return' in m:
                return m['return']
            if m.get('event') == wait_event:
                events.append(m)

    events = []
    read()  # greeting
    execute('qmp_capabilities')
    result = execute(command, arguments)
    while wait_event and not events:
        m = read()
        if m.get('event') == wait_event:
            events.append(m)
    s.close()
    return result


class Agent:
    def __init__(self, job, simulator, entries):
        self.job = job
        self.ctl = os.path.join(job, 'ctl')
        os.makedirs(self.ctl, exist_ok=True)
        self.qmp = os.path.join(job, 'qmp.sock')
        self.ports = {p.guest_path: p for p in (Port(job, simulator, s) for s in entries)}

    def handle(self, words):
        if len(words) < 2 or words[1] not in self.ports:
            return ['error: no such request or port: %s' % ' '.join(words)]
        cmd, port, args = words[0], self.ports[words[1]], words[2:]
        if cmd == 'sim':
            port.start_sim(args)
            return ['ok']
        if cmd == 'line':
            return port.line()
        if cmd == 'pluggable':
            return ['ok %d' % bool(port.qom_id)]
        if cmd in ('received', 'sent'):
            return ['ok'] + getattr(port, cmd).lines
        if cmd in ('unplug', 'plug'):
            if not port.qom_id:
                return ['error: %s cannot be unplugged' % port.guest_path]
            if cmd == 'unplug':
                qmp(self.qmp, 'device_del', {'id': port.qom_id}, wait_event='DEVICE_DELETED')
            else:
                try:
                    qmp(self.qmp, 'device_del', {'id': port.qom_id}, wait_event='DEVICE_DELETED')
                except RuntimeError:
                    pass  # none plugged in
                qmp(self.qmp, 'device_add', {'driver': 'usb-serial', 'id': port.qom_id, 'bus': 'xhci.0',
                                             'chardev': port.name, 'always-plugged': True,
                                             'serial': args[0] if args else port.serial})
            return ['ok']
        return ['error: no such request: %s' % cmd]

    def serve_requests(self):
        for name in sorted(os.listdir(self.ctl)):
            if not name.endswith('.req'):
                continue
            path = os.path.join(self.ctl, name)
            with open(path, encoding='latin-1') as f:
                words = f.read().split()
            os.unlink(path)
            try:
                reply = self.handle(words)
            except Exception as e:  # the test reads the reason instead of waiting in vain
                reply = ['error: %s' % e]
            log(' '.join(words), '->', reply[0])
            rep = path[:-4] + '.rep'
            with open(rep + '.new', 'w', encoding='latin-1') as f:
                f.write(''.join(line + '\n' for line in reply))
            os.replace(rep + '.new', rep)

    def run(self):
        open(os.path.join(self.job, 'agent.ready'), 'w').close()
        while True:
            fds = [fd for p in self.ports.values() for fd in p.fds()]
            readable, _, _ = select.select(fds, [], [], 0.01)
            for p in self.ports.values():
                p.pump(readable)
            self.serve_requests()

    def stop(self):
        for p in self.ports.values():
            p.stop_sim()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    agent = Agent(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        agent.run()
    finally:
        agent.stop()


main()
