#!/usr/bin/env python3
# peak_memory.py COMMAND...: runs COMMAND and prints, for each program name
# among its processes, the largest peak resident set (VmHWM) seen, polling
# /proc every 5 ms. For scripts/bench_memory.sh.
import os, subprocess, sys, time
proc = subprocess.Popen(sys.argv[1:])
peaks = {}
def children_map():
    kids = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit(): continue
        try:
            with open('/proc/%s/stat' % pid) as f: s = f.read()
            ppid = int(s[s.rfind(')')+2:].split()[1])
            kids.setdefault(ppid, []).append(int(pid))
        except Exception: pass
    return kids
while proc.poll() is None:
    kids = children_map(); todo = [proc.pid]; seen = set()
    while todo:
        p = todo.pop()
        if p in seen: continue
        seen.add(p); todo += kids.get(p, [])
        try:
            name = None; hwm = None
            with open('/proc/%d/status' % p) as f:
                for line in f:
                    if line.startswith('Name:'): name = line.split()[1]
                    elif line.startswith('VmHWM:'): hwm = int(line.split()[1])
            if name and hwm: peaks[name] = max(peaks.get(name, 0), hwm)
        except Exception: pass
    time.sleep(0.005)
for name, kb in sorted(peaks.items(), key=lambda x: -x[1]):
    print("  %-16s %8.1f MB" % (name, kb / 1024), file=sys.stderr)
sys.exit(proc.returncode)
