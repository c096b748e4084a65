#!/usr/bin/env python3
"""Copies host files into ./tree, round robin over the given roots (so the
tree mixes text and binaries), until BUDGET_MB, each file under MAX_MB.

    make_tree.py BUDGET_MB MAX_MB ROOT...
"""
import os
import shutil
import sys

budget, most = int(sys.argv[1]) * 1000 * 1000, int(sys.argv[2]) * 1000 * 1000
roots = sys.argv[3:]
walks = [(r, (os.path.join(d, f) for d, _, fs in os.walk(r) for f in sorted(fs))) for r in roots]
total = 0
while total < budget and walks:
    for root, walk in list(walks):
        for src in walk:
            if os.path.isfile(src) and not os.path.islink(src) and os.path.getsize(src) < most:
                break
        else:
            walks.remove((root, walk))
            continue
        dst = os.path.join("tree", os.path.relpath(src, "/usr"))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)
        total += os.path.getsize(src)
