#!/usr/bin/env python3
# Runs a command and writes to a file the processor seconds (user and system)
# of it and of every process under it, those left orphaned on the way
# included: this process takes them in (a child subreaper) and collects each
# one's end, so that a tool killed before its launcher collected it still
# counts. Exits with the command's status; a TERM is passed on to it.
#   processor_seconds.py <file> <command...>
import ctypes
import os
import resource
import signal
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36

if len(sys.argv) < 3:
    sys.exit("usage: processor_seconds.py <file> <command...>")
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("processor_seconds.py: cannot take in orphaned processes: " + os.strerror(ctypes.get_errno()))
child = subprocess.Popen(sys.argv[2:])
signal.signal(signal.SIGTERM, lambda *_: child.send_signal(signal.SIGTERM))
status = 1
while True:
    try:
        pid, st = os.wait()
    except ChildProcessError:
        break
    except InterruptedError:
        continue
    if pid == child.pid:
        status = os.waitstatus_to_exitcode(st)
        child.returncode = status
used = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "w") as out:
    out.write("%.2f\n" % (used.ru_utime + used.ru_stime))
sys.exit(status if status >= 0 else 128 - status)
