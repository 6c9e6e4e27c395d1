// The virtual panel's page. Everything the user does becomes a step of the
// scenario format sent over the live channel; the server runs it on the
// session and pushes the state and the transcript back.
"use strict";

const FADER_MAX = 16383;
const TURN_INTERVAL_MS = 40;  // the controller reports a knob this often
const PIXELS_PER_CLICK = 6;   // vertical drag on a knob
const DEGREES_PER_CLICK = 12; // circular drag on the Nexus knob
const FADER_INTERVAL_MS = 30;
const TRANSCRIPT_LINES = 3000;
const LONG_CHORD_MS = 300;
// The keyboard on a focused knob: clicks per key.
const KNOB_KEYS = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 5, PageDown: -5 };
const KNOB_MODES = ["EQ", "Quick Controls 1-8, sends 1-4", "Quick Controls 1-8, sends 5-8"];

let socket = null;
let state = null;
let faderTouched = false;
let transcriptFollows = true;
let transcriptEnd = 0;  // where the transcript was last scrolled to its end
let chordFirst = null;  // a key chosen with Shift-click, waiting for the second

// --- the live channel ----------------------------------------------------------------

function connect() {
  socket = new WebSocket(`ws://${location.host}/live`);
  socket.onopen = () => setConnection("connected", true);
  socket.onclose = () => {
    setConnection("disconnected: the session has ended or the server is gone", false);
    socket = null;
  };
  socket.onmessage = (event) => receive(JSON.parse(event.data));
}

function setConnection(text, good) {
  const element = document.getElementById("connection");
  element.textContent = text;
  element.classList.toggle("good", good);
}

function sendStep(step) {
  if (socket === null || socket.readyState !== WebSocket.OPEN) {
    showMessage(`not connected: "${step}" was not sent`, true);
    return;
  }
  socket.send(JSON.stringify({ step }));
}

function receive(message) {
  switch (message.type) {
    case "hello":
      document.getElementById("transcript").textContent = "";
      appendTranscript(message.transcript);
      break;
    case "line":
      appendTranscript([message.text]);
      break;
    case "state":
      state = message.state;
      render();
      break;
    case "error":
      showMessage(`refused "${message.step}": ${message.text}`, true);
      break;
    case "done":
      showMessage(`ran "${message.step}"`, false);
      break;
    case "saved":
      showSaved(message.scenario);
      break;
  }
}

function showMessage(text, error) {
  const element = document.getElementById("message");
  element.textContent = text;
  element.classList.toggle("error", error);
}

// One element per line, so that a long line wraps under its message with
// the time and the source kept in their column; the hidden line break keeps
// the element's text the transcript as printed.
function appendTranscript(lines) {
  const element = document.getElementById("transcript");
  const fragment = document.createDocumentFragment();
  for (const line of lines) fragment.append(transcriptLine(line));
  element.append(fragment);
  while (element.childElementCount > TRANSCRIPT_LINES) element.firstElementChild.remove();
  if (transcriptFollows) scrollToEnd(element);
}

function scrollToEnd(element) {
  element.scrollTop = element.scrollHeight;
  transcriptEnd = element.scrollTop;
}

// The transcript follows new lines until the user scrolls back in it, and
// again once they scroll to its end. A box that got smaller meanwhile
// leaves the position where it was: that is no scroll of the user's.
function followTranscript() {
  const element = document.getElementById("transcript");
  element.addEventListener("scroll", () => {
    if (element.scrollTop + element.clientHeight >= element.scrollHeight - 4) transcriptFollows = true;
    else if (element.scrollTop < transcriptEnd - 4) transcriptFollows = false;
  });
  new ResizeObserver(() => {
    if (transcriptFollows) scrollToEnd(element);
  }).observe(element);
}

function transcriptLine(text) {
  const line = document.createElement("div");
  line.className = "line";
  const timed = /^(\s*\d+ ms  )(\S+)(\s+)/.exec(text);
  if (timed) {
    line.dataset.source = timed[2];
    const prefix = document.createElement("span");
    prefix.className = "prefix";
    prefix.textContent = timed[0];
    line.append(prefix, text.slice(timed[0].length));
  } else {
    line.textContent = text;
  }
  const end = document.createElement("span");
  end.className = "newline";
  end.textContent = "\n";
  line.append(end);
  return line;
}

function showSaved(scenario) {
  document.getElementById("saved").hidden = false;
  document.getElementById("scenario").value = scenario;
  const link = document.getElementById("download");
  if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([scenario], { type: "text/plain" }));
  showMessage("the scenario is saved: replay it with qj412-host play panel.scn", false);
}

// --- building the controller -----------------------------------------------------------

// --- the chord: a key chosen first, waiting for the second --------------------------

function armChord(key) {
  if (chordFirst !== null) chordFirst.classList.remove("chord-first");
  chordFirst = key;
  key.classList.add("chord-first");
  document.getElementById("chord-first").textContent = key.dataset.control;
  document.getElementById("chord-banner").hidden = false;
}

// Ends an armed chord; `why` says so on the page when the user ended it.
function endChord(why) {
  if (chordFirst === null) return;
  const first = chordFirst.dataset.control;
  chordFirst.classList.remove("chord-first");
  chordFirst = null;
  document.getElementById("chord-banner").hidden = true;
  if (why) showMessage(`chord with ${first} cancelled: ${why}; nothing was sent`, false);
}

function watchChord() {
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && chordFirst !== null) {
      event.preventDefault();
      endChord("Esc");
    }
  });
  // Anything but a key ends the chord, so that it never catches a later
  // click unseen.
  document.addEventListener("pointerdown", (event) => {
    if (chordFirst !== null && !event.target.closest(".key")) endChord("a click outside the keys");
  }, true);
  document.getElementById("chord-cancel").addEventListener("click", () => endChord("Cancel"));
}

// --- building the controller -----------------------------------------------------------

// A key of the controller, pressed and released with the pointer or, once
// focused, with Space or Enter; with Shift it is the first key of a chord.
function makeKey(name) {
  const key = document.createElement("button");
  key.type = "button";
  key.className = "key";
  key.dataset.control = name;
  key.dataset.lamp = "off";
  key.title = name;
  key.innerHTML = `<span class="lamp"></span><span class="name"></span><span class="role"></span>` +
    `<span class="note"></span>`;
  key.querySelector(".name").textContent = name;
  let pressed = false;
  let chordDown = 0;
  const down = (shift) => {
    if (shift) {
      // The first key of a chord: nothing is sent until the second.
      if (chordFirst === key) endChord("its key was chosen again");
      else armChord(key);
      return;
    }
    if (chordFirst === key) {
      endChord("its key was pressed again");
      return;
    }
    key.classList.add("down");
    if (chordFirst !== null) {
      chordDown = performance.now();
      return;
    }
    pressed = true;
    sendStep(`press ${name}`);
  };
  const up = () => {
    key.classList.remove("down");
    if (chordDown !== 0) {
      const first = chordFirst.dataset.control;
      const held = Math.round((performance.now() - chordDown) / 10) * 10;
      chordDown = 0;
      endChord(null);
      sendStep(held >= LONG_CHORD_MS ? `chord ${first} ${name} hold ${held} ms` : `chord ${first} ${name}`);
      return;
    }
    if (!pressed) return;
    pressed = false;
    sendStep(`release ${name}`);
  };
  key.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    key.setPointerCapture(event.pointerId);
    down(event.shiftKey);
  });
  key.addEventListener("pointerup", up);
  key.addEventListener("pointercancel", up);
  let keyboardKey = null;  // the keyboard's key that holds this one down
  key.addEventListener("keydown", (event) => {
    if (event.key !== " " && event.key !== "Enter") return;
    event.preventDefault();
    if (event.repeat || keyboardKey !== null) return;
    keyboardKey = event.key;
    down(event.shiftKey);
  });
  const keyboardUp = (event) => {
    if (keyboardKey === null || (event.type === "keyup" && event.key !== keyboardKey)) return;
    event.preventDefault();
    keyboardKey = null;
    up();
  };
  key.addEventListener("keyup", keyboardUp);
  key.addEventListener("blur", keyboardUp);
  return key;
}

// A relative knob: clicks gathered over the controller's report interval
// and sent as one turn, so that a fast turn arrives as several clicks at
// once, as the device reports it.
function makeKnob(name, label, circular) {
  const knob = document.createElement("div");
  knob.className = circular ? "knob jog-wheel" : "knob";
  knob.dataset.control = name;
  knob.dataset.help = `${name}: drag or scroll, or focus it and use the arrow keys`;
  knob.title = knob.dataset.help;
  knob.tabIndex = 0;
  knob.innerHTML = `<div class="dial"><div class="pointer"></div></div><div class="name"></div>` +
    `<div class="role"></div><div class="note"></div>`;
  knob.querySelector(".name").textContent = label || name;
  const dial = knob.querySelector(".dial");
  let pending = 0;
  let angle = 0;
  let timer = null;
  const add = (clicks) => {
    pending += clicks;
    angle += clicks * DEGREES_PER_CLICK;
    dial.style.transform = `rotate(${angle}deg)`;
    if (timer === null) timer = setTimeout(flush, TURN_INTERVAL_MS);
  };
  const flush = () => {
    timer = null;
    if (pending !== 0) sendStep(`turn ${name} ${pending > 0 ? "+" : ""}${pending}`);
    pending = 0;
  };
  knob.addEventListener("wheel", (event) => {
    event.preventDefault();
    add(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  knob.addEventListener("keydown", (event) => {
    const clicks = KNOB_KEYS[event.key];
    if (clicks === undefined) return;
    event.preventDefault();
    add(clicks);
  });
  let dragging = null;
  knob.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    knob.setPointerCapture(event.pointerId);
    dragging = { y: event.clientY, angle: pointerAngle(knob, event), rest: 0 };
  });
  knob.addEventListener("pointermove", (event) => {
    if (dragging === null) return;
    if (circular) {
      const now = pointerAngle(knob, event);
      let delta = now - dragging.angle;
      if (delta > 180) delta -= 360;
      if (delta < -180) delta += 360;
      dragging.angle = now;
      dragging.rest += delta / DEGREES_PER_CLICK;
    } else {
      dragging.rest += (dragging.y - event.clientY) / PIXELS_PER_CLICK;
      dragging.y = event.clientY;
    }
    const clicks = Math.trunc(dragging.rest);
    if (clicks !== 0) {
      dragging.rest -= clicks;
      add(clicks);
    }
  });
  const end = () => { dragging = null; };
  knob.addEventListener("pointerup", end);
  knob.addEventListener("pointercancel", end);
  return knob;
}

function pointerAngle(element, event) {
  const box = element.querySelector(".dial").getBoundingClientRect();
  const x = event.clientX - (box.left + box.width / 2);
  const y = event.clientY - (box.top + box.height / 2);
  return (Math.atan2(y, x) * 180) / Math.PI;
}

function buildDevice() {
  for (const band of document.querySelectorAll(".band")) {
    const n = band.dataset.band;
    band.append(makeKnob(`EQ${n}_Q`), makeKnob(`EQ${n}_Freq`), makeKnob(`EQ${n}_Gain`), makeKey(`EQ${n}_ON`));
  }
  for (const slot of document.querySelectorAll(".knob-slot")) {
    const name = slot.dataset.knob;
    slot.append(makeKnob(name, name, name === "NexusKnob"));
  }
  for (const slot of document.querySelectorAll(".key-slot")) slot.append(makeKey(slot.dataset.key));
  const virtualRows = document.getElementById("virtual-rows");
  for (let n = 1; n <= 8; ++n) {
    const row = document.createElement("span");
    row.className = "virtual-row";
    row.dataset.control = `virtButton${n}`;
    row.dataset.lamp = "off";
    row.innerHTML = `<span class="lamp"></span><span class="name">virtButton${n}</span>`;
    virtualRows.append(row);
  }
  buildFader();
  buildStrip();
  // The right column on a wide screen stays in view under the header.
  const header = document.querySelector("header");
  new ResizeObserver(() => document.documentElement.style.setProperty("--header", `${header.offsetHeight}px`))
    .observe(header);
  watchChord();
  followTranscript();
  for (const button of document.querySelectorAll("button[data-step]"))
    button.addEventListener("click", () => sendStep(button.dataset.step));
  document.getElementById("step-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const input = document.getElementById("step-input");
    if (input.value.trim() !== "") sendStep(input.value.trim());
  });
  document.getElementById("save").addEventListener("click", () => {
    if (socket !== null && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ save: true }));
  });
}

// The motorised fader: touching the cap holds the motor; while untouched the
// cap goes where the module sends it.
function buildFader() {
  const fader = document.getElementById("fader");
  const cap = fader.querySelector(".fader-cap");
  let lastSent = -1;
  let wanted = -1;
  let timer = null;
  const positionAt = (clientY) => {
    const box = fader.querySelector(".fader-track").getBoundingClientRect();
    const ratio = 1 - (clientY - box.top) / box.height;
    return Math.max(0, Math.min(FADER_MAX, Math.round(ratio * FADER_MAX)));
  };
  const sendPosition = () => {
    timer = null;
    if (wanted >= 0 && wanted !== lastSent) {
      lastSent = wanted;
      sendStep(`fader ${wanted}`);
    }
  };
  const move = (clientY) => {
    wanted = positionAt(clientY);
    placeCap(wanted);
    if (timer === null) timer = setTimeout(sendPosition, FADER_INTERVAL_MS);
  };
  cap.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    cap.setPointerCapture(event.pointerId);
    faderTouched = true;
    cap.classList.add("touched");
    lastSent = -1;
    sendStep("fader touch");
  });
  cap.addEventListener("pointermove", (event) => {
    if (faderTouched) move(event.clientY);
  });
  const release = () => {
    if (!faderTouched) return;
    if (timer !== null) {
      clearTimeout(timer);
      sendPosition();
    }
    faderTouched = false;
    cap.classList.remove("touched");
    sendStep("fader release");
  };
  cap.addEventListener("pointerup", release);
  cap.addEventListener("pointercancel", release);
}

function placeCap(position) {
  const fader = document.getElementById("fader");
  const track = fader.querySelector(".fader-track");
  const cap = fader.querySelector(".fader-cap");
  const top = track.offsetTop + (1 - position / FADER_MAX) * track.offsetHeight;
  cap.style.top = `${top - cap.offsetHeight / 2}px`;
  fader.dataset.position = String(position);
}

// --- showing the state -------------------------------------------------------------------

function render() {
  for (const [name, lamp] of Object.entries(state.lamps)) {
    for (const element of document.querySelectorAll(`[data-control="${name}"]`)) {
      if (!element.querySelector(".lamp")) continue;
      element.dataset.lamp = lamp.state;
      element.classList.toggle("lit", lamp.value > 0);
    }
  }
  document.getElementById("fader-value").textContent =
    state.fader === null ? "motor: –" : `motor: ${state.fader}`;
  if (!faderTouched && state.fader !== null) placeCap(state.fader);
  const jogModes = state.mode === "Jog Mode" || state.mode === "Restless";
  document.querySelector('[data-control="NexusKnob"]').classList.toggle("jogging", jogModes);
  setText("page", state.page || "–");
  setText("mode", state.mode || "–");
  setText("studio", state.studio || "–");
  setText("position", state.transport.position);
  document.getElementById("playing").classList.toggle("on", state.transport.start);
  document.getElementById("recording").classList.toggle("on", state.transport.record);
  document.getElementById("cycling").classList.toggle("on", state.transport.cycle);
  setText("automation", state.automationWrite ? "on" : "off");
  document.getElementById("automation").classList.toggle("on", state.automationWrite);
  setText("channel-name", state.channel || "none");
  renderKnobMode();
  renderUnassigned();
  renderChannels();
  renderStrip();
}

function setText(id, text) {
  const element = document.getElementById(id);
  if (element.textContent !== text) element.textContent = text;
}

// What a control does in the knob mode, when that is not what its name
// says: null for its own role.
function roleOf(name, mode, eqTypeSelection) {
  const knob = /^EQ(\d)_(Q|Freq|Gain)$/.exec(name);
  const band = knob ? Number(knob[1]) : 0;
  if (knob && mode === 0) return eqTypeSelection ? `EQ${band} type` : null;
  if (knob && knob[2] === "Q") return `QC ${band}`;
  if (knob && knob[2] === "Freq") return `QC ${band + 4}`;
  if (knob) return `Send ${mode === 1 ? band : band + 4}`;
  const on = /^EQ(\d)_ON$/.exec(name);
  if (on && mode !== 0) return `Send ${mode === 1 ? Number(on[1]) : Number(on[1]) + 4} on`;
  if (name === "AllBypass" && mode === 1) return "to sends 5-8";
  if (name === "EQType" && mode === 2) return "to sends 1-4";
  return null;
}

function renderKnobMode() {
  const mode = state.knobMode || 0;
  const lamp = state.lamps.EQType;
  const eqType = mode === 0 && lamp !== undefined && lamp.state === "on";
  const text = KNOB_MODES[mode] + (eqType ? " (EQ type selection: the knobs set the bands' types)" : "");
  const note = document.getElementById("knob-mode-note");
  note.dataset.knobMode = String(mode);
  note.classList.toggle("eq-type", eqType);
  if (note.querySelector("b").textContent !== text) note.querySelector("b").textContent = text;
  for (const element of document.querySelectorAll("#device [data-control] > .role")) {
    const role = roleOf(element.parentElement.dataset.control, mode, eqType) || "";
    if (element.textContent !== role) element.textContent = role;
    element.parentElement.classList.toggle("reassigned", role !== "");
  }
}

function renderUnassigned() {
  const unassigned = state.unassigned || {};
  for (const element of document.querySelectorAll("#device [data-control] > .note")) {
    const control = element.parentElement;
    const why = unassigned[control.dataset.control];
    control.classList.toggle("unassigned", why !== undefined);
    const text = why === undefined ? "" : "unassigned";
    if (element.textContent !== text) element.textContent = text;
    const help = control.dataset.help || control.dataset.control;
    const title = why === undefined ? help : `${help}; ${why}`;
    if (control.dataset.note !== title) {
      control.dataset.note = title;
      control.title = title;
    }
  }
}

function renderChannels() {
  const list = document.getElementById("channels");
  const names = state.channels.map((c) => c.name + (c.selected ? "*" : "")).join(",");
  if (list.dataset.names === names) return;
  list.dataset.names = names;
  list.textContent = "";
  for (const channel of state.channels) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = channel.selected ? "channel selected" : "channel";
    button.dataset.channel = channel.name;
    button.textContent = channel.name;
    button.setAttribute("aria-pressed", String(channel.selected));
    button.addEventListener("click", () => sendStep(`select channel ${channel.name}`));
    list.append(button);
  }
}

// --- the selected channel's strip ----------------------------------------------------------

// The EQ as the device shows it, a column per band; the sends a row per
// slot; the strip's other parameters and the Quick Controls a row each.
const EQ_ROWS = [["on", 4099], ["type", 4103], ["gain", 4127], ["freq", 4131], ["Q", 4135]];

function cell(path) {
  const element = document.createElement("td");
  element.className = "cell";
  element.dataset.path = path;
  element.innerHTML = `<span class="text">–</span><span class="value"></span>`;
  return element;
}

function buildStrip() {
  const eq = document.querySelector("#strip-eq tbody");
  for (const [label, first] of EQ_ROWS) {
    const row = document.createElement("tr");
    row.innerHTML = "<th></th>";
    row.firstChild.textContent = label;
    for (let band = 0; band < 4; ++band) row.append(cell(`EQ/${first + band}`));
    eq.append(row);
  }
  const bypass = document.createElement("tr");
  bypass.innerHTML = "<th>bypass</th>";
  bypass.append(cell("EQ/4107"));
  bypass.lastChild.colSpan = 4;
  eq.append(bypass);
  const sends = document.querySelector("#strip-sends tbody");
  for (let slot = 1; slot <= 8; ++slot) {
    const row = document.createElement("tr");
    row.innerHTML = `<th>${slot}</th>`;
    row.append(cell(`Sends/Slot${slot}/level`), cell(`Sends/Slot${slot}/on`));
    sends.append(row);
  }
}

function labelOf(path) {
  const qc = /^Quick Controls\/QuickControl(\d)$/.exec(path);
  if (qc) return `QC ${qc[1]}`;
  if (path === "Panner/panX") return "pan";
  return path;
}

// The raw value exactly: a whole number as it is, a single-precision value
// (which is what the module writes) by its shortest digits, any other as
// JavaScript prints a double.
function formatValue(value) {
  const number = Number(value);
  if (Number.isInteger(number) || Math.fround(number) !== number) return String(number);
  for (let digits = 1; digits < 9; ++digits) {
    const shortest = Number(number.toPrecision(digits));
    if (Math.fround(shortest) === number) return String(shortest);
  }
  return String(number);
}

// The strip's row or EQ or send cell for a parameter's path; a row for a
// path the strip has no place for yet.
function placeOf(path) {
  const found = document.querySelector(`#strip [data-path="${CSS.escape(path)}"]`);
  if (found !== null || path.startsWith("EQ/") || path.startsWith("Sends/")) return found;
  const table = document.getElementById(path.startsWith("Quick Controls/") ? "strip-qc" : "strip-main");
  const row = document.createElement("tr");
  row.dataset.path = path;
  row.dataset.dynamic = "";
  row.innerHTML = `<th></th><td class="text"></td><td class="value"></td>`;
  row.querySelector("th").textContent = labelOf(path);
  table.append(row);
  return row;
}

function renderStrip() {
  const shown = new Set();
  for (const parameter of state.strip) {
    const place = placeOf(parameter.path);
    // The EQ's other parameters (4108 to 4126) have no knob or key.
    if (place === null) continue;
    shown.add(place);
    const text = place.querySelector(".text");
    if (text.textContent !== parameter.text) text.textContent = parameter.text;
    const value = formatValue(parameter.value);
    if (place.querySelector(".value").textContent !== value) place.querySelector(".value").textContent = value;
    place.classList.toggle("touched", parameter.touched);
  }
  for (const place of document.querySelectorAll("#strip [data-path]")) {
    if (shown.has(place)) continue;
    if (place.dataset.dynamic !== undefined) {
      place.remove();
    } else {
      place.querySelector(".text").textContent = "–";
      place.querySelector(".value").textContent = "";
      place.classList.remove("touched");
    }
  }
}

buildDevice();
connect();
