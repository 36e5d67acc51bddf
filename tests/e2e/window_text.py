#!/usr/bin/python3
"""Reads what the launcher's windows show, through the accessibility bus that Qt serves on Linux.

usage: window_text.py texts
       window_text.py find ROLE NAME [SECONDS]

texts  prints "ROLE: NAME" for every object on screen (shown, with a name), depth first.
find   waits up to SECONDS (default 20) for an enabled object on screen with that role whose whole
       name matches the regular expression NAME, and prints the centre of its box in screen pixels
       ("X Y"); exits 1 when none appears. A disabled button is not found: it could not be clicked.

Needs the session bus of DBUS_SESSION_BUS_ADDRESS, whose accessibility bus the launcher joins when
started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Screenshots give colours; this gives the texts."""

import re
import sys
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
STATE_ENABLED = 8  # AtspiStateType values
STATE_SHOWING = 25  # on screen, and so are all its ancestors


def connect():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


def has_state(node, state):
    low, _high = node.GetState(dbus_interface=ACCESSIBLE)
    return bool(int(low) & (1 << state))


def walk(bus):
    """Yields (role, name, node) for each object on screen; hidden subtrees are skipped whole."""
    pending = [("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", True)]
    while pending:
        bus_name, path, is_root = pending.pop()
        try:
            node = bus.get_object(bus_name, path, introspect=False)
            if not is_root and not has_state(node, STATE_SHOWING):
                continue
            name = str(node.Get(ACCESSIBLE, "Name", dbus_interface=dbus.PROPERTIES_IFACE))
            role = str(node.GetRoleName(dbus_interface=ACCESSIBLE))
            children = node.GetChildren(dbus_interface=ACCESSIBLE)
        except dbus.DBusException:
            continue  # destroyed while we looked: a window rebuild, a dialog closing
        if not is_root:
            yield role, name, node
        # Reversed, so that popping visits the children in their order on screen.
        pending.extend((str(child_bus), str(child_path), False) for child_bus, child_path in reversed(children))


def texts(bus):
    for role, name, _node in walk(bus):
        if name:
            print(f"{role}: {name}")


def find(bus, role, name, seconds):
    pattern = re.compile(name)
    deadline = time.monotonic() + seconds
    while True:
        for found_role, found_name, node in walk(bus):
            if found_role == role and pattern.fullmatch(found_name):
                try:
                    if not has_state(node, STATE_ENABLED):
                        continue
                    x, y, width, height = node.GetExtents(dbus.UInt32(0), dbus_interface=COMPONENT)
                except dbus.DBusException:
                    break
                if width > 0 and height > 0:
                    print(f"{int(x) + int(width) // 2} {int(y) + int(height) // 2}")
                    return 0
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.2)


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["texts"] and len(arguments) == 1:
        texts(connect())
        return 0
    if arguments[:1] == ["find"] and len(arguments) in (3, 4):
        seconds = float(arguments[3]) if len(arguments) == 4 else 20.0
        return find(connect(), arguments[1], arguments[2], seconds)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
