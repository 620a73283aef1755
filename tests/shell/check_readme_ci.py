"""The README's test command and .ci/run install the same packages and run
the same steps, so a new user runs exactly what CI runs."""
import re
import sys

root = sys.argv[1]
readme = open(f"{root}/README.md", encoding="utf-8").read()
ci = open(f"{root}/.ci/run", encoding="utf-8").read()

blocks = re.findall(r"```sh\n(.*?)\n```", readme, re.S)
if len(blocks) != 2:
    sys.exit(f"README has {len(blocks)} set-up commands, expected 2")
# A fresh Debian used as root has no sudo; a user's machine needs it.
for block in blocks:
    for step in block.split(" && "):
        if "apt-get " in step and not step.startswith("$(command -v sudo) apt-get "):
            sys.exit(f"README runs '{step[:40]}...': begin it with '$(command -v sudo) apt-get'")
test_command = blocks[1]
packages = re.search(r"apt-get install -y (.*?) &&", test_command).group(1).split()
listed = re.search(r"PACKAGES=\((.*?)\)", ci, re.S).group(1)
ci_packages = [word for line in listed.splitlines() for word in line.split("#")[0].split()]
if sorted(packages) != sorted(ci_packages):
    sys.exit(f"packages differ: {sorted(set(packages) ^ set(ci_packages))}")

position = 0
for step in test_command.split(" && ")[2:]:  # after apt-get update and install
    found = ci.find(step, position)
    if found < 0:
        sys.exit(f".ci/run lacks, or runs out of order: {step}")
    position = found + len(step)
print("README test command matches .ci/run")
