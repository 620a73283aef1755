"""`cmake --install` into a fresh prefix gives a program that finds what it
reads beside itself, a link to it on the prefix's bin/, and the desktop's
menu entry and icon where the desktop looks for them."""
import configparser
import os
import subprocess
import sys
import tempfile

build = sys.argv[1]
with tempfile.TemporaryDirectory() as prefix:
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"cmake --install failed:\n{done.stdout}{done.stderr}")

    def need(condition, what):
        if not condition:
            sys.exit(f"{what}; installed: {sorted(os.path.relpath(os.path.join(d, f), prefix) for d, _, fs in os.walk(prefix) for f in fs)}")

    launcher = os.path.join(prefix, "bin", "tessel-vantor")
    need(os.path.isfile(launcher) and os.access(launcher, os.X_OK), "no program on bin/")
    # The program looks beside its real file, which the link leads to.
    program_dir = os.path.dirname(os.path.realpath(launcher))
    need(program_dir.startswith(prefix + os.sep), "bin/tessel-vantor leads out of the prefix")
    version = os.path.join(program_dir, "version.txt")
    need(os.path.isfile(version) and open(version).read().strip(), "no version.txt beside the program")
    need(os.path.isfile(os.path.join(program_dir, "help", "manual.html")), "no help/manual.html beside the program")

    desktop = os.path.join(prefix, "share", "applications", "tessel-vantor.desktop")
    need(os.path.isfile(desktop), "no menu entry")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    fields = entry["Desktop Entry"]
    need(fields.get("Type") == "Application" and fields.get("Name") == "Tessel Vantor", "menu entry's type or name")
    need(os.path.realpath(fields.get("Exec", "")) == os.path.realpath(launcher), f"menu entry starts {fields.get('Exec')}")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", fields.get("Icon", "") + ".svg")
    need(os.path.isfile(icon), f"no icon {icon}")
    need(open(icon, encoding="utf-8").read().lstrip().startswith("<svg"), "icon is not an SVG")
print("install layout is complete")
