#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

The targets read their input with libFuzzer's FuzzedDataProvider: numbers are
taken from the end of the input, byte strings and texts from the front. A
seed is written as the calls the target makes, in order, and encoded the way
FuzzedDataProvider decodes it.

Run it after changing how a target reads its input: python3 fuzz/make_seeds.py
(and then merge the found inputs anew, see docs/fuzzing.md, since they were
read the old way).
"""

import os
import shutil
import sys


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the target takes the bytes

    def integral(self, value, low, high):
        """ConsumeIntegralInRange(low, high) answering `value`."""
        assert low <= value <= high
        span = high - low
        offset = value - low
        count = 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.back.append((offset >> (8 * i)) & 0xFF)
        return self

    def uint8(self, value):
        return self.integral(value, 0, 255)

    def int32(self, value):
        return self.integral(value, -(2**31), 2**31 - 1)

    def boolean(self, value):
        return self.uint8(1 if value else 0)

    def raw(self, data):
        """ConsumeBytes of exactly these bytes."""
        self.front += bytes(data)
        return self

    def text(self, value):
        """ConsumeRandomLengthString answering `value`."""
        for ch in value.encode("latin-1"):
            self.front.append(ch)
            if ch == ord("\\"):
                self.front.append(ch)
        self.front += b"\\ "  # ends the text
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


# --- remote_session ---------------------------------------------------------------
(INPUT, FEEDBACK, FEEDBACK_WITHOUT_TABLE, PAGE, MODE, IDLE_TICK, ADVANCE, JUMP, HOST_IDLE,
 UPDATE, SELECT, PROJECT_NOTIFICATION, ACTIVATE, SETTLE, PRESS, SECOND_REMOTE,
 HOST_REFUSES) = range(17)
LAST_OPERATION = HOST_REFUSES
# What hostRefuses arms: (choice, the range of its argument or None).
REFUSE_REMOVAL, REFUSE_REGISTRY, REFUSE_REGISTRATION, REFUSE_MEMBER, REFUSE_NOTHING = range(5)
REFUSE_ARGUMENT = {REFUSE_REMOVAL: (1, 8), REFUSE_REGISTRATION: (1, 8), REFUSE_MEMBER: (1, 40)}
MEANINGFUL = [0, 1, 2, 5, 63, 64, 65, 66, 100, 126, 127, 128, 8191, 16383, 16384, -1]
NAMES = ["Studio Control", "Monitor Control", "User Assignable", "Default", "Jog Mode",
         "Nexus Knob Mode", "Restless", "", None]

KNOBS = set(range(1, 16))  # Pan, Value, the EQ knobs and the Nexus knob
FADER = 0


def op(seed, operation):
    return seed.integral(operation, 0, LAST_OPERATION)


def value(seed, v):
    if v in MEANINGFUL:
        seed.boolean(False).integral(MEANINGFUL.index(v), 0, len(MEANINGFUL) - 1)
    else:
        seed.boolean(True).int32(v)
    return seed


def control_input(seed, control, v):
    return value(op(seed, INPUT).uint8(control), v)


def feedback(seed, control, v, table=True):
    return value(op(seed, FEEDBACK if table else FEEDBACK_WITHOUT_TABLE).uint8(control), v)


def name_choice(seed, operation, name):
    op(seed, operation)
    if name in NAMES:
        return seed.integral(NAMES.index(name), 0, len(NAMES))
    return seed.integral(len(NAMES), 0, len(NAMES)).text(name)


def remote_seeds():
    seeds = {}
    for control in range(57):
        s = Seed()
        if control == FADER:
            for v in (0, 8191, 16383, 100):
                control_input(s, control, v)
            op(s, IDLE_TICK).integral(8, 1, 8)
        elif control in KNOBS:
            for v in (1, 1, 65, 5, 70, 63, 127):
                control_input(s, control, v)
                op(s, IDLE_TICK).integral(3, 1, 8)
        else:
            control_input(s, control, 127)
            op(s, IDLE_TICK).integral(2, 1, 8)
            control_input(s, control, 0)
            op(s, PRESS).uint8(control).integral(600, 0, 700)
        feedback(s, control, 127)
        feedback(s, control, 0)
        op(s, SETTLE)
        op(s, HOST_IDLE).integral(2, 1, 4)
        seeds["control_%02d" % control] = s
    s = Seed()
    for name in NAMES[:-1] + ["Studio Control X"]:
        name_choice(s, PAGE, name)
        name_choice(s, MODE, name)
    name_choice(s, PAGE, None)
    name_choice(s, MODE, None)
    seeds["pages_and_modes"] = s
    # The knob-mode chord: "EQType" and "AllBypass" together, then alone.
    s = Seed()
    for first, second in ((46, 45), (45, 45), (46, 46), (46, 45)):
        control_input(s, first, 127)
        control_input(s, second, 127)
        control_input(s, first, 0)
        control_input(s, second, 0)
        op(s, SETTLE)
        op(s, HOST_IDLE).integral(1, 1, 4)
        for knob in (3, 7, 11, 1):
            control_input(s, knob, 1)
        op(s, SETTLE)
        op(s, HOST_IDLE).integral(1, 1, 4)
    seeds["knob_modes"] = s
    # The jog wheel: "Jog", spin the Nexus knob, "Lock", "Stop".
    s = Seed()
    control_input(s, 47, 127)
    control_input(s, 47, 0)
    for v in (10, 20, 30, 30):
        control_input(s, 15, v)
        op(s, IDLE_TICK).integral(1, 1, 8)
    for _ in range(5):
        op(s, IDLE_TICK).integral(8, 1, 8)
    control_input(s, 48, 127)
    control_input(s, 48, 0)
    control_input(s, 15, 70)
    op(s, IDLE_TICK).integral(8, 1, 8)
    control_input(s, 37, 127)
    control_input(s, 37, 0)
    seeds["jog_wheel"] = s
    # The same in the jog modes as the host reports them (without a surface
    # nothing reports the mode the module selects): spins, coasting, a stop.
    for name, mode in (("jog_mode", "Jog Mode"), ("restless_mode", "Restless")):
        s = Seed()
        name_choice(s, MODE, mode)
        for spin in ((10, 20, 30, 30), (70, 80, 90, 127), (1, 1, 1, 65)):
            for v in spin:
                control_input(s, 15, v)
                op(s, IDLE_TICK).integral(1, 1, 8)
            for _ in range(4):
                op(s, IDLE_TICK).integral(8, 1, 8)
        op(s, ADVANCE).integral(3000, -2000, 5000)
        control_input(s, 15, 40)
        op(s, IDLE_TICK).integral(8, 1, 8)
        control_input(s, 37, 127)
        control_input(s, 37, 0)
        name_choice(s, MODE, "Nexus Knob Mode")
        control_input(s, 15, 3)
        op(s, IDLE_TICK).integral(2, 1, 8)
        seeds[name] = s
    # "Play" and "Record" while the wheel still turns: the keys wait until it
    # has stopped, in the order they were pressed, and reach the host after
    # a short delay; a release of a waiting key is kept back too.
    s = Seed()
    name_choice(s, MODE, "Jog Mode")
    for keys in ((38,), (39, 38), (38, 38)):
        for v in (30, 30, 30):
            control_input(s, 15, v)
            op(s, IDLE_TICK).integral(1, 1, 8)
        for key in keys:
            control_input(s, key, 127)
            op(s, IDLE_TICK).integral(1, 1, 8)
            control_input(s, key, 0)
        for _ in range(3):
            op(s, IDLE_TICK).integral(8, 1, 8)
        op(s, ADVANCE).integral(500, -2000, 5000)
        op(s, IDLE_TICK).integral(2, 1, 8)
    seeds["jog_deferred_keys"] = s
    # The host's clock: forwards, backwards, jumps.
    s = Seed()
    control_input(s, 12, 65)
    op(s, ADVANCE).integral(-1500, -2000, 5000)
    op(s, IDLE_TICK).integral(4, 1, 8)
    op(s, JUMP).int32(0)
    op(s, HOST_IDLE).integral(2, 1, 4)
    op(s, JUMP).int32(2**31 - 1)
    control_input(s, 12, 1)
    op(s, HOST_IDLE).integral(2, 1, 4)
    op(s, JUMP).int32(-(2**31))
    op(s, IDLE_TICK).integral(8, 1, 8)
    seeds["clock_jumps"] = s
    # Selection changes, notifications and automation.
    s = Seed()
    feedback(s, 19, 127)
    feedback(s, 38, 127)
    control_input(s, 12, 1)
    op(s, SETTLE)
    op(s, HOST_IDLE).integral(1, 1, 4)
    op(s, SELECT).integral(1, -1, 3)
    op(s, HOST_IDLE).integral(2, 1, 4)
    for changed in range(7):
        op(s, UPDATE).integral(changed, 0, 6).integral(1, -1, 3)
    for notification in range(5):
        op(s, PROJECT_NOTIFICATION).boolean(True).integral(notification, 0, 4)
        op(s, HOST_IDLE).integral(1, 1, 4)
    op(s, SELECT).integral(-1, -1, 3)
    op(s, ACTIVATE)
    feedback(s, 19, 0)
    feedback(s, 38, 0, table=False)
    op(s, HOST_IDLE).integral(3, 1, 4)
    seeds["selection_and_automation"] = s
    # The mixer's selection and the followed channel's "selected" value going
    # away (message 2): the channel is no longer followed, until the mixer
    # changes again.
    s = Seed()
    control_input(s, 12, 1)
    op(s, SETTLE)
    for gone in (6, 5):
        op(s, UPDATE).integral(gone, 0, 6).integral(2, -1, 3)
        op(s, HOST_IDLE).integral(2, 1, 4)
        control_input(s, 12, 65)
        op(s, SETTLE)
        op(s, UPDATE).integral(0, 0, 6).integral(1, -1, 3)
        op(s, HOST_IDLE).integral(2, 1, 4)
    seeds["selection_going_away"] = s
    # A second controller comes, the selection changes, the first one's input
    # goes on, the second one goes and comes back.
    s = Seed()
    op(s, SECOND_REMOTE)
    op(s, SELECT).integral(1, -1, 3)
    op(s, HOST_IDLE).integral(2, 1, 4)
    control_input(s, 46, 127)
    control_input(s, 46, 0)
    op(s, SELECT).integral(0, -1, 3)
    op(s, HOST_IDLE).integral(2, 1, 4)
    op(s, SECOND_REMOTE)
    op(s, SELECT).integral(1, -1, 3)
    op(s, HOST_IDLE).integral(2, 1, 4)
    op(s, SECOND_REMOTE)
    op(s, SETTLE)
    seeds["second_controller"] = s
    # The host refuses: removals (kept and tried again), its registry
    # (registrations through the root), registrations, member lookups.
    def refuses(seed, what, argument=None):
        op(seed, HOST_REFUSES).integral(what, 0, 4)
        if what in REFUSE_ARGUMENT:
            seed.integral(argument, *REFUSE_ARGUMENT[what])
        return seed

    def follow(seed, channels):
        for channel in channels:
            op(seed, SELECT).integral(channel, -1, 3)
            op(seed, HOST_IDLE).integral(3, 1, 4)
            control_input(seed, 12, 1)
            op(seed, SETTLE)
            op(seed, HOST_IDLE).integral(2, 1, 4)

    for name, what, argument in (("refused_removals", REFUSE_REMOVAL, 1),
                                 ("refused_removals_later", REFUSE_REMOVAL, 3),
                                 ("no_registry", REFUSE_REGISTRY, None),
                                 ("refused_registrations", REFUSE_REGISTRATION, 1),
                                 ("failed_lookups", REFUSE_MEMBER, 4)):
        s = Seed()
        refuses(s, what, argument)
        follow(s, (1, 2, 0))
        # The knob modes rebind the channel while the host still refuses.
        control_input(s, 46, 127)
        control_input(s, 45, 127)
        control_input(s, 46, 0)
        control_input(s, 45, 0)
        op(s, SETTLE)
        op(s, HOST_IDLE).integral(3, 1, 4)
        op(s, PROJECT_NOTIFICATION).boolean(True).integral(0, 0, 4)
        op(s, HOST_IDLE).integral(3, 1, 4)
        refuses(s, REFUSE_NOTHING)
        follow(s, (1, 0))
        seeds[name] = s
    return seeds


# --- queue_messages -------------------------------------------------------------
HEADER = [0xF0, 0x43, 0x10, 0x3E, 0x15]
COMMANDS = [0x00, 0x20, 0x21, 0x22, 0x23, 0x24]


def message(seed, command=None, rest=(), header=True, add_end=False):
    """The target's messageBytes: header, command, rest, and F7 when `rest`
    has none or `add_end` says so."""
    seed.boolean(header)
    if header:
        seed.boolean(command is not None)
        if command is not None:
            seed.integral(COMMANDS.index(command), 0, len(COMMANDS) - 1)
    seed.integral(len(rest), 0, 48).raw(rest)
    if 0xF7 in rest:
        seed.boolean(add_end)
    return seed


def queue_seeds():
    seeds = {}
    for command in COMMANDS:
        for data in ([0x0A, 0x41, 0xF7], [0x7F, 0xF7], [0x00, 0xF7], [0xF7], [],
                     [0x01], [0x81, 0x02, 0xF7], [0x0C, 0x7F, 0x05, 0x06, 0xF7]):
            s = Seed()
            s.integral(0, 0, 6)
            message(s, command, data)
            s.integral(6, 0, 6).integral(4, 0, 6).integral(1, 1, 3)
            s.integral(2, 0, 6)
            message(s, command, data)
            s.integral(6, 0, 6)
            name = "command_%02x_%s" % (command, "".join("%02x" % b for b in data) or "none")
            seeds[name] = s
    s = Seed()
    for rest in ([0xF7], [0xF0, 0xF7], [0x43, 0x10, 0xF7, 0x3E], [0x12] * 40):
        s.integral(0, 0, 6)
        message(s, None, rest, header=False)
        s.integral(2, 0, 6)
        message(s, None, rest, header=False, add_end=True)
    s.integral(3, 0, 6).integral(5, 0, 6).integral(-400, -500, 3000).integral(4, 0, 6)
    s.integral(1, 1, 3)
    seeds["raw_messages"] = s
    s = Seed()
    for knob in range(13):
        s.integral(1, 0, 6)
        message(s, 0x20, [knob, 1 if knob % 2 else 65, 0xF7])
    s.integral(6, 0, 6).integral(4, 0, 6).integral(2, 1, 3)
    for mode in (1, 2, 0, 3, 127):
        s.integral(0, 0, 6)
        message(s, 0x24, [mode, 0xF7])
        s.integral(6, 0, 6).integral(4, 0, 6).integral(1, 1, 3)
        s.integral(0, 0, 6)
        message(s, 0x20, [1, 1, 0xF7])
        s.integral(6, 0, 6).integral(4, 0, 6).integral(1, 1, 3)
    seeds["knob_steps_in_every_mode"] = s
    return seeds


# --- host_answers ---------------------------------------------------------------
TEXTS = ["Lumora Grove 4", "Lumora", "Pellix 7", "4.5.0", "V5.0.1.33", "4.", "Build 120", "",
         "Corvalune QJ412-1", "Corvalune QJ412-2", "-0.0 dB", "1000 Hz"]


def answer_text(seed, text):
    if text in TEXTS:
        return seed.integral(0, 0, 3).integral(TEXTS.index(text), 0, len(TEXTS) - 1)
    if isinstance(text, tuple):  # (length, byte) of a long run
        length, byte = text
        if length == 255:
            return seed.integral(2, 0, 3).integral(byte, 1, 255)
        return seed.integral(1, 0, 3).integral(length, 250, 600).integral(byte, 1, 255)
    return seed.integral(3, 0, 3).text(text)


def nullable(seed, text):
    if text is None:
        return seed.integral(0, 0, 5)
    return answer_text(seed.integral(1, 0, 5), text)


LAST_STEP = 10
RECORDS_STEP = 9
TEXT_STEP = 10
CLASS_COUNT = 3
CODE_PAGES = 5  # ANSI, UTF-8, 1252, 437, none
NUMBERS_NAN = 17
NUMBERS_INF = 15


def parameter(seed, kind, which, change, args):
    """changeParameter: channel 0, kind 0 pan / 1 eq tag / 2 quick control / 3 send."""
    seed.integral(0, 0, 1).integral(kind, 0, 3)
    if kind == 1:
        seed.integral(which, 4099, 4138)
    elif kind == 2:
        seed.integral(which, 1, 8)
    elif kind == 3:
        seed.integral(which, 1, 8)
    seed.integral(change, 0, 6)
    args(seed)
    return seed


def number(seed, index):
    return seed.boolean(True).integral(index, 0, 17)


def host_seeds():
    seeds = {}

    def session(name, product, version, build, label, parameters, ports, steps):
        s = Seed()
        nullable(s, product)
        nullable(s, version)
        nullable(s, build)
        nullable(s, label)
        s.boolean(False)
        s.integral(len(parameters), 0, 12)
        for p in parameters:
            parameter(s, *p)
        if ports is not None:
            s.integral(len(ports), 0, 5)
            for port_name, direction in ports:
                nullable(s, port_name)
                s.boolean(direction).boolean(False).boolean(False)
            s.integral(0, -1, 2).boolean(True)
        for step in steps:
            step(s)
        seeds[name] = s

    def knob(control, v):
        return lambda s: s.integral(0, 0, LAST_STEP).integral(control, 1, 14).integral(v, 0, 127)

    def idle(s):
        s.integral(3, 0, LAST_STEP).integral(100, 0, 3000).integral(1, 1, 3)

    def mode_chord(s):
        s.integral(4, 0, LAST_STEP).boolean(True).boolean(True)

    def identifier(text):
        return lambda s: answer_text(s.integral(7, 0, LAST_STEP).boolean(False), text)

    turns = [knob(c, v) for c in (1, 3, 7, 11, 12) for v in (1, 65)] + [idle]
    pair = [("Corvalune QJ412-1", True), ("Corvalune QJ412-1", False)]
    session("qualifying_host", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412", [], pair,
            turns + [mode_chord] + turns + [mode_chord] + turns)
    session("old_version", "Lumora Grove 4", "4.4.9", "Build 1", "QJ412", [], None, turns)
    session("pellix", "Pellix 7", "V5.0.1.33", None, None, [], pair, turns)
    session("pellix_with_build", "Pellix 7", "V5.0.1.33", "Build 120", "QJ412", [], pair, turns)
    for product in ("Lumora Spark 2", "Lumora Slate 3", "Lumora Reed 1", "Lumora 4"):
        session(product.lower().replace(" ", "_"), product, "4.5.0", "Build 120", "QJ412", [],
                pair, turns[:2])
    session("null_product", None, None, None, None, [], None, turns)
    session("long_texts", (600, 0x41), (255, 0x39), (300, 0x31), (255, 0x51), [], None, turns)
    session("unterminated_display_texts", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412",
            [(1, 4128, 5, lambda s: answer_text(s, (255, 0x44))),
             (2, 1, 5, lambda s: answer_text(s, (600, 0x45))),
             (0, 0, 5, lambda s: answer_text(s, ""))], pair, turns + [mode_chord] + turns)
    session("nan_and_infinite_ranges", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412",
            [(1, 4128, 0, lambda s: number(number(s, NUMBERS_NAN), NUMBERS_INF)),
             (0, 0, 4, lambda s: number(s, NUMBERS_NAN)),
             (1, 4132, 3, lambda s: number(s.boolean(True), NUMBERS_INF)),
             (2, 1, 1, lambda s: s.boolean(True).integral(7, 0, 8).boolean(True).integral(8, 0, 8)),
             (2, 2, 2, lambda s: s.boolean(True).integral(2, 0, 8)),
             (3, 1, 0, lambda s: number(number(s, 11), 12))], None,
            turns + [mode_chord] + turns + [mode_chord] + turns)
    def records(index):
        if index is None:  # any index: the largest
            return lambda s: s.integral(RECORDS_STEP, 0, LAST_STEP).boolean(False).int32(2**31 - 1)
        return lambda s: s.integral(RECORDS_STEP, 0, LAST_STEP).boolean(True).integral(
            index, -1, CLASS_COUNT)

    def text(code_page, value):
        return lambda s: answer_text(
            s.integral(TEXT_STEP, 0, LAST_STEP).integral(code_page, 0, CODE_PAGES - 1), value)

    session("factory_records", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412", [], pair,
            [records(i) for i in (0, 1, 2, -1, 3)] + [records(None)])
    session("text_conversions", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412", [], pair,
            [text(page, value) for page in range(CODE_PAGES)
             for value in ("Lumora Grove 4", "", "caf\xe9 \xa9 \xff", "\x80\x81\x8d\x9f",
                           (600, 0x41), (255, 0xE9))])
    session("identifier_texts", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412", [], pair,
            [identifier(t) for t in ("{00000000-0000-0000-C000-000000000046}",
                                     "{eec89683-80db-4336-9177-273e138a763b}",
                                     "{EEC89683-80DB-4336-9177-273E138A763}",
                                     "EEC89683-80DB-4336-9177-273E138A763B",
                                     "{EEC89683+80DB-4336-9177-273E138A763B}",
                                     "{-EC89683-80DB-4336-9177-273E138A763B}",
                                     "{ EC89683-80DB-4336-9177-273E138A763B}")])
    # Stepped parameters whose display text stays the same whatever the
    # value: a single click is retried in larger steps until the text moves.
    def step_count(kind, which):
        return (kind, which, 2, lambda s: s.boolean(True).integral(4, 0, 8))  # 7 steps

    def fixed_text(kind, which):
        return (kind, which, 5, lambda s: answer_text(s, "1000 Hz"))

    stepped = [step_count(0, 0), fixed_text(0, 0)]
    for control in range(1, 6):
        stepped += [step_count(2, control), fixed_text(2, control)]
    clicks = [knob(c, v) for c in range(1, 15) for v in (1, 1, 65)] + [idle, idle]
    session("stepped_parameters_fixed_text", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412",
            stepped, pair, clicks + [mode_chord] + clicks + [mode_chord] + clicks)
    session("odd_port_names", "Lumora Grove 4", "4.5.0", "Build 120", "QJ412", [],
            [(None, True), ("", False), ("corvalune qj412-1", True), ((300, 0x43), False),
             ("Corvalune QJ412-2", True)], turns[:2])
    return seeds


def write(target, seeds):
    """The written seeds replace the folder's files; its found/ subfolder (the
    inputs fuzz runs found that reach further, merged in by libFuzzer) stays."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name == "found" and os.path.isdir(path):
            continue
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    for name, seed in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed.data())


def main():
    write("remote_session", remote_seeds())
    write("queue_messages", queue_seeds())
    write("host_answers", host_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
