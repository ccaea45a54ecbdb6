#!/usr/bin/python3
"""Reads and drives an application through the desktop's accessibility bus (AT-SPI), with
pyatspi, the library screen readers such as Orca use.

  atspi-probe.py tree APP                  every object under APP's windows, one JSON object a
                                           line: path, role, name, description, states, actions
  atspi-probe.py act APP ROLE NAME ACTION  does ACTION (for example "Press") on the first object
                                           with that role and name; prints {"done": true}
  atspi-probe.py listen APP SECONDS EVENT...
                                           prints "ready", then one JSON line per event of APP
                                           (type, role, name, detail1), for SECONDS

APP is the application's name on the bus (its program's name). The application is waited
for up to 20 s. Exits 1 with a message on standard error when it or the object is not found.
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT_S = 20


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)
    sys.exit(f"atspi-probe: no application {name!r} on the bus")


def role_of(obj):
    # at-spi2-core 2.56 (Debian 13) names the push button's role "button"; 2.46 (Debian 12)
    # "push button". The role is the same: one name for it on both.
    if obj.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return obj.getRoleName()


def actions_of(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(obj, path):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        child_path = f"{path}/{i}" if path else str(i)
        yield child_path, child
        yield from walk(child, child_path)


def describe(path, obj):
    return {
        "path": path,
        "role": role_of(obj),
        "name": obj.name,
        "description": obj.description,
        "states": sorted(pyatspi.stateToString(s) for s in obj.getState().getStates()),
        "actions": actions_of(obj),
    }


def tree(app_name):
    for path, obj in walk(find_app(app_name), ""):
        print(json.dumps(describe(path, obj)))


def act(app_name, role, name, action_name):
    for _, obj in walk(find_app(app_name), ""):
        if role_of(obj) == role and obj.name == name:
            names = actions_of(obj)
            if action_name not in names:
                sys.exit(f"atspi-probe: {role} {name!r} has no action {action_name!r}: {names}")
            obj.queryAction().doAction(names.index(action_name))
            print(json.dumps({"done": True}))
            return
    sys.exit(f"atspi-probe: no {role} named {name!r}")


def listen(app_name, seconds, events):
    find_app(app_name)

    def on_event(event):
        try:
            source = event.source
            if source.getApplication().name != app_name:
                return
            print(json.dumps({"type": event.type, "role": role_of(source),
                              "name": source.name, "detail1": event.detail1}), flush=True)
        except Exception:  # an object gone meanwhile: nothing to report
            pass

    for event in events:
        pyatspi.Registry.registerEventListener(on_event, event)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


def main(argv):
    if len(argv) >= 3 and argv[1] == "tree":
        tree(argv[2])
    elif len(argv) == 6 and argv[1] == "act":
        act(argv[2], argv[3], argv[4], argv[5])
    elif len(argv) >= 5 and argv[1] == "listen":
        listen(argv[2], float(argv[3]), argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
