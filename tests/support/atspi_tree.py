#!/usr/bin/env python3
"""Reads an application's accessibility tree off the AT-SPI bus.

atspi_tree.py APP dump               one JSON object a line per node
atspi_tree.py APP set PATH VALUE     sets the value of the node at PATH
atspi_tree.py APP do PATH ACTION     runs the node's action by name

APP is the application's name on the bus; PATH the child indexes from the
application down, joined by '/' ("0/3/1"), as dump prints them.
"""

import json
import sys
import time

import pyatspi


def find_app(name, wait=10.0):
    deadline = time.monotonic() + wait
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def node_at(app, path):
    node = app
    for part in filter(None, path.split("/")):
        node = node.getChildAtIndex(int(part))
    return node


def describe(node, path):
    states = node.getState()
    entry = {
        "path": path,
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "selected": states.contains(pyatspi.STATE_SELECTED),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "children": node.childCount,
    }
    try:
        value = node.queryValue()
        entry["value"] = value.currentValue
        entry["minimum"] = value.minimumValue
        entry["maximum"] = value.maximumValue
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        text = node.queryText()
        entry["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    return entry


def dump(node, path, out, depth=0):
    out.write(json.dumps(describe(node, path), ensure_ascii=False) + "\n")
    if depth > 30:
        return
    # Long lists: their first entries are enough to read the shape.
    for i in range(min(node.childCount, 200)):
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, (path + "/" if path else "") + str(i), out, depth + 1)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    app = find_app(argv[1])
    if app is None:
        sys.stderr.write("no application named %s on the bus\n" % argv[1])
        return 3
    command = argv[2]
    if command == "dump":
        dump(app, "", sys.stdout)
        return 0
    if command == "set" and len(argv) == 5:
        node_at(app, argv[3]).queryValue().currentValue = float(argv[4])
        return 0
    if command == "do" and len(argv) == 5:
        action = node_at(app, argv[3]).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == argv[4]:
                return 0 if action.doAction(i) else 4
        sys.stderr.write("no action %s\n" % argv[4])
        return 4
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
