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

const EQ_NAMES = {};
for (let band = 1; band <= 4; ++band) {
  EQ_NAMES[4098 + band] = `EQ${band} on`;
  EQ_NAMES[4102 + band] = `EQ${band} type`;
  EQ_NAMES[4126 + band] = `EQ${band} gain`;
  EQ_NAMES[4130 + band] = `EQ${band} freq`;
  EQ_NAMES[4134 + band] = `EQ${band} Q`;
}
EQ_NAMES[4107] = "EQ bypass";

let socket = null;
let state = null;
let faderTouched = false;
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

function appendTranscript(lines) {
  const element = document.getElementById("transcript");
  const atEnd = element.scrollTop + element.clientHeight >= element.scrollHeight - 4;
  let text = element.textContent + lines.map((line) => line + "\n").join("");
  const all = text.split("\n");
  if (all.length > TRANSCRIPT_LINES) text = all.slice(all.length - TRANSCRIPT_LINES).join("\n");
  element.textContent = text;
  if (atEnd) element.scrollTop = element.scrollHeight;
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

function makeKey(name) {
  const key = document.createElement("button");
  key.type = "button";
  key.className = "key";
  key.dataset.control = name;
  key.dataset.lamp = "off";
  key.title = name;
  key.innerHTML = `<span class="lamp"></span><span class="name"></span>`;
  key.querySelector(".name").textContent = name;
  let pressed = false;
  let chordDown = 0;
  key.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    if (event.shiftKey) {
      // The first key of a chord: nothing is sent until the second.
      if (chordFirst !== null) chordFirst.classList.remove("chord-first");
      chordFirst = chordFirst === key ? null : key;
      if (chordFirst !== null) key.classList.add("chord-first");
      return;
    }
    if (chordFirst !== null && chordFirst !== key) {
      chordDown = performance.now();
      key.setPointerCapture(event.pointerId);
      key.classList.add("down");
      return;
    }
    pressed = true;
    key.setPointerCapture(event.pointerId);
    key.classList.add("down");
    sendStep(`press ${name}`);
  });
  const up = () => {
    key.classList.remove("down");
    if (chordDown !== 0) {
      const first = chordFirst.dataset.control;
      const held = Math.round((performance.now() - chordDown) / 10) * 10;
      chordFirst.classList.remove("chord-first");
      chordFirst = null;
      chordDown = 0;
      sendStep(held >= LONG_CHORD_MS ? `chord ${first} ${name} hold ${held} ms` : `chord ${first} ${name}`);
      return;
    }
    if (!pressed) return;
    pressed = false;
    sendStep(`release ${name}`);
  };
  key.addEventListener("pointerup", up);
  key.addEventListener("pointercancel", up);
  return key;
}

// A relative knob: clicks gathered over the controller's report interval
// and sent as one turn, so that a fast turn arrives as several clicks at
// once, as the device reports it.
function makeKnob(name, label, circular) {
  const knob = document.createElement("div");
  knob.className = circular ? "knob jog-wheel" : "knob";
  knob.dataset.control = name;
  knob.title = `${name}: drag or scroll`;
  knob.innerHTML = `<div class="dial"><div class="pointer"></div></div><div class="name"></div>`;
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
  renderChannels();
  renderStrip();
}

function setText(id, text) {
  const element = document.getElementById(id);
  if (element.textContent !== text) element.textContent = text;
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
    button.addEventListener("click", () => sendStep(`select channel ${channel.name}`));
    list.append(button);
  }
}

function labelOf(path) {
  const eq = /^EQ\/(\d+)$/.exec(path);
  if (eq) return EQ_NAMES[eq[1]] || `EQ ${eq[1]}`;
  const qc = /^Quick Controls\/QuickControl(\d)$/.exec(path);
  if (qc) return `Quick Control ${qc[1]}`;
  const send = /^Sends\/Slot(\d)\/(level|on)$/.exec(path);
  if (send) return `Send ${send[1]} ${send[2]}`;
  if (path === "Panner/panX") return "pan";
  return path;
}

function tableOf(path) {
  if (path.startsWith("EQ/")) return "strip-eq";
  if (path.startsWith("Quick Controls/") || path.startsWith("Sends/")) return "strip-qc";
  return "strip-main";
}

function renderStrip() {
  const shown = new Set();
  for (const parameter of state.strip) {
    // The EQ's other parameters (4108 to 4126) have no knob or key.
    const tag = /^EQ\/(\d+)$/.exec(parameter.path);
    if (tag && !EQ_NAMES[tag[1]]) continue;
    shown.add(parameter.path);
    const table = document.getElementById(tableOf(parameter.path));
    let row = table.querySelector(`tr[data-path="${CSS.escape(parameter.path)}"]`);
    if (!row) {
      row = document.createElement("tr");
      row.dataset.path = parameter.path;
      row.innerHTML = `<th></th><td class="text"></td><td class="value"></td>`;
      row.querySelector("th").textContent = labelOf(parameter.path);
      table.append(row);
    }
    const text = row.querySelector(".text");
    if (text.textContent !== parameter.text) text.textContent = parameter.text;
    const value = Number(parameter.value).toPrecision(4).replace(/\.?0+$/, "");
    if (row.querySelector(".value").textContent !== value) row.querySelector(".value").textContent = value;
    row.classList.toggle("touched", parameter.touched);
  }
  for (const row of document.querySelectorAll(".strip tr[data-path]"))
    if (!shown.has(row.dataset.path)) row.remove();
}

buildDevice();
connect();
