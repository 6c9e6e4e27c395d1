// The virtual panel in a real browser: starts `qj412-host panel` on a free
// port, drives headless Chromium through the page like a user (with the
// mouse and with the keyboard, on a laptop's screen and on a phone's),
// saves the scenario and replays it through `qj412-host play`, which must
// tell the same transcript.
//
//   node panel_test.mjs HOST_PROGRAM MODULE OUTPUT_FOLDER [CHROMIUM]

import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [program, modulePath, output, chromium = "/usr/bin/chromium"] = process.argv.slice(2);
if (!program || !modulePath || !output) {
  console.error("usage: node panel_test.mjs HOST_PROGRAM MODULE OUTPUT_FOLDER [CHROMIUM]");
  process.exit(2);
}
mkdirSync(output, { recursive: true });
// Generous bounds: the native build runs with sanitizers, where on a loaded
// machine a step has taken over 10 s.
const WAIT = { timeout: 90000 };
const LAPTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

function fail(message) {
  throw new Error(message);
}

// --- the panel process ---------------------------------------------------------------------

function startPanel() {
  const child = spawn(program, ["panel", "--module", modulePath, "--port", "0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => { stderr += text; });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const port = new Promise((resolve, reject) => {
    child.stdout.on("data", (text) => {
      stdout += text;
      const found = /panel is at http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
      if (found) resolve(Number(found[1]));
    });
    exited.then(({ code }) => reject(new Error(`the panel ended (${code}) before listening:\n${stderr}`)));
  });
  return { child, port, exited, output: () => stdout, errors: () => stderr };
}

// --- the page --------------------------------------------------------------------------------

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport(LAPTOP);
  // What the server sends, as it arrives.
  const received = [];
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  cdp.on("Network.webSocketFrameReceived", ({ response }) => {
    try {
      received.push(JSON.parse(response.payloadData));
    } catch {
      // not ours
    }
  });
  await page.goto(url);
  await waitForConnection(page);
  return { page, received };
}

async function waitForConnection(page) {
  await page.waitForFunction(() => document.getElementById("connection").textContent === "connected", WAIT);
  await page.waitForSelector('#channels button[data-channel]', WAIT);
}

const stripText = (page, pathName) =>
  page.$eval(`#strip [data-path="${pathName}"] .text`, (cell) => cell.textContent);
const stripValue = (page, pathName) =>
  page.$eval(`#strip [data-path="${pathName}"] .value`, (cell) => cell.textContent);

async function waitForStripChange(page, pathName, before) {
  await page.waitForFunction(
    (p, was) => {
      const cell = document.querySelector(`#strip [data-path="${p}"] .text`);
      return cell !== null && cell.textContent !== was;
    },
    WAIT,
    pathName,
    before,
  );
  return stripText(page, pathName);
}

async function centreOf(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function waitForMessage(page, pattern) {
  await page.waitForFunction(
    (source) => {
      const element = document.getElementById("message");
      return element.classList.contains("error") && new RegExp(source).test(element.textContent);
    },
    WAIT,
    pattern,
  );
  return page.$eval("#message", (element) => element.textContent);
}

async function runStepFromField(page, step) {
  await page.$eval("#step-input", (input, text) => { input.value = text; }, step);
  await page.click('#step-form button[type="submit"]');
}

// --- what the page shows ------------------------------------------------------------------

// The knob mode on the device and the knobs' and keys' roles in it.
async function expectKnobMode(page, mode, roles) {
  await page.waitForSelector(`#knob-mode-note[data-knob-mode="${mode}"]`, WAIT);
  for (const [control, role] of Object.entries(roles)) {
    const shown = await page.$eval(`[data-control="${control}"] > .role`, (element) => element.textContent);
    if (shown !== role) fail(`in knob mode ${mode} ${control} is labelled "${shown}", not "${role}"`);
  }
}

// A blinking lamp differs from a lit one in a still: its key carries a
// label and the lamp a pattern.
async function expectBlinkingInAStill(page, control) {
  const look = await page.$eval(`.key[data-control="${control}"]`, (key) => ({
    label: getComputedStyle(key, "::after").content,
    lamp: getComputedStyle(key.querySelector(".lamp")).backgroundImage,
  }));
  if (look.label !== '"blinking"' || !look.lamp.includes("gradient"))
    fail(`blinking ${control} is not marked in a still: ${JSON.stringify(look)}`);
}

// The strip's raw values are exact: 1000 Hz is "1000", not "1".
async function expectExactRawValues(page) {
  const text = await stripText(page, "EQ/4131");
  const value = await stripValue(page, "EQ/4131");
  const hertz = parseFloat(text) * (/kHz/.test(text) ? 1000 : 1);
  if (Number(value) !== hertz || value !== String(Number(value)))
    fail(`EQ1 freq shows "${text}" with the raw value "${value}"`);
  console.log(`EQ1 freq: ${text}, raw ${value}`);
}

async function expectUnassignedNote(page, control) {
  const note = await page.$eval(`.unassigned[data-control="${control}"] > .note`, (element) => {
    const box = element.getBoundingClientRect();
    return { text: element.textContent, visible: box.width > 0 && box.height > 0, why: element.parentElement.title };
  });
  if (note.text !== "unassigned" || !note.visible) fail(`${control} shows no note: ${JSON.stringify(note)}`);
  console.log(`${note.why}`);
}

// On a laptop's screen the step field and the transcript are in view
// without scrolling, and the transcript's lines wrap instead of running
// out of the box.
async function expectLaptopLayout(page) {
  const layout = await page.evaluate(() => {
    window.scrollTo(0, 0);
    const boxOf = (id, least) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return { id, top: box.top, bottom: box.bottom, height: box.height, least };
    };
    const transcript = document.getElementById("transcript");
    return {
      boxes: [boxOf("step-input", 16), boxOf("transcript", 120)],
      height: innerHeight,
      wrap: getComputedStyle(transcript.querySelector(".line")).whiteSpace,
      overflow: transcript.scrollWidth - transcript.clientWidth,
    };
  });
  for (const box of layout.boxes)
    if (box.top < 0 || box.bottom > layout.height || box.height < box.least)
      fail(`#${box.id} is out of view: ${JSON.stringify(box)}`);
  if (layout.wrap !== "pre-wrap" || layout.overflow > 0) fail(`transcript lines do not wrap: ${JSON.stringify(layout)}`);
}

// On a phone's screen the page is not shrunk, does not scroll sideways and
// shows every control within its width.
async function expectPhoneLayout(page) {
  const layout = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const outside = [];
    const shown = ".key, .knob, .fader, #step-input, #step-form button, #transcript, .strip, .host-top .box";
    for (const element of document.querySelectorAll(shown)) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.left < 0 || box.right > width + 0.5)
        outside.push(element.dataset.control || element.id || element.className);
    }
    return { innerWidth, width, scrollWidth: document.documentElement.scrollWidth, outside };
  });
  if (layout.innerWidth !== PHONE.width) fail(`the phone's page is laid out ${layout.innerWidth} px wide`);
  if (layout.scrollWidth > layout.width) fail(`the phone's page scrolls sideways: ${layout.scrollWidth} px`);
  if (layout.outside.length > 0) fail(`not within the phone's width: ${layout.outside.join(", ")}`);
}

async function chordBannerShown(page) {
  return page.$eval("#chord-banner", (banner) => !banner.hidden && banner.getBoundingClientRect().height > 0);
}

// Keys by the keyboard: Tab moves between them, Shift+Enter arms a chord,
// which shows while armed; Esc or a click elsewhere cancels it; Space
// presses a key, or the chord's second one.
async function driveKeysByKeyboard(page) {
  await page.focus('.key[data-control="AllBypass"]');
  await page.keyboard.press("Tab");
  const focused = await page.evaluate(() => document.activeElement.dataset.control);
  if (focused !== "EQType") fail(`Tab from AllBypass went to ${focused}`);
  const arm = async () => {
    await page.focus('.key[data-control="EQType"]');
    await page.keyboard.down("Shift");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Shift");
    await page.waitForSelector('.key.chord-first[data-control="EQType"]', WAIT);
    if (!(await chordBannerShown(page))) fail("an armed chord is not shown");
  };
  await arm();
  await page.keyboard.press("Escape");
  await page.waitForSelector("#chord-banner[hidden]", WAIT);
  if (await page.$(".key.chord-first")) fail("Esc left the chord armed");
  await arm();
  await page.click("#step-input");
  await page.waitForSelector("#chord-banner[hidden]", WAIT);
  console.log(`an armed chord: ${await page.$eval("#message", (element) => element.textContent)}`);
  await arm();
  await page.focus('.key[data-control="AllBypass"]');
  await page.keyboard.press("Space");
  await expectKnobMode(page, 0, { EQ1_Gain: "", EQ1_ON: "" });
  console.log("the chord by keyboard: the knobs hold the EQ again");

  const muteBefore = await stripText(page, "mute");
  await page.focus('.key[data-control="Mute"]');
  await page.keyboard.press("Space");
  const muteAfter = await waitForStripChange(page, "mute", muteBefore);
  await page.waitForSelector('.key.lit[data-control="Mute"]', WAIT);
  console.log(`Mute by keyboard: ${muteBefore} -> ${muteAfter}`);
}

// The steps the saved scenario holds of what the keyboard did: one chord
// each by the mouse and by the keyboard, and no step of the cancelled ones.
function expectKeyboardSteps(scenario) {
  const steps = scenario.split("\n").map((line) => line.trim());
  const chords = steps.filter((step) => step.startsWith("chord "));
  if (chords.length !== 2 || chords.some((step) => step !== "chord EQType AllBypass"))
    fail(`the scenario's chords: ${JSON.stringify(chords)}`);
  if (steps.some((step) => / EQType$/.test(step))) fail("a cancelled chord sent its first key");
  if (!steps.includes("press Mute") || !steps.includes("release Mute")) fail("the keyboard's Mute is not in the scenario");
}

// --- transcripts -------------------------------------------------------------------------------

const TIMED = /^\s*(\d+) ms  (\S+)\s+(.*)$/;
// What `play` adds around the steps: the scenario's name and the idle steps.
const playOnly = (line) => /^\s*\d+ ms  host   (scenario .*|idle \d+ ms)$/.test(line);
const transcriptOf = (text) => text.split("\n").filter((line) => TIMED.test(line) && !playOnly(line));

function compareTranscripts(live, replayed, savedAt) {
  for (let i = 0; i < live.length; ++i) {
    if (live[i] !== replayed[i])
      fail(`the replay differs at line ${i + 1}:\n  panel:  ${live[i]}\n  replay: ${replayed[i]}`);
  }
  // After the panel's last line the replay only shuts down, at the time of
  // the save.
  for (const line of replayed.slice(live.length)) {
    if (Number(TIMED.exec(line)[1]) !== savedAt) fail(`the replay goes on after the panel's save: ${line}`);
  }
}

// --- the script -----------------------------------------------------------------------------------

async function main() {
  const panel = startPanel();
  const port = await panel.port;
  const url = `http://127.0.0.1:${port}/`;
  console.log(`panel at ${url}`);
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // Chromium's sandbox refuses to run as root; only then is it turned off.
    args: asRoot ? ["--no-sandbox"] : [],
  });
  try {
    const { page, received } = await openPage(browser, url);

    // Select a channel from the host's channel list.
    await page.click('#channels button[data-channel="Channel2"]');
    await page.waitForSelector('#channels button.selected[data-channel="Channel2"]', WAIT);
    await page.waitForFunction(() => document.getElementById("channel-name").textContent === "Channel2", WAIT);

    // Three clicks of the mouse wheel on EQ1 Gain.
    const gainBefore = await stripText(page, "EQ/4127");
    const gainKnob = await centreOf(page, '.knob[data-control="EQ1_Gain"] .dial');
    await page.mouse.move(gainKnob.x, gainKnob.y);
    for (let i = 0; i < 3; ++i) await page.mouse.wheel({ deltaY: -100 });
    const gainAfter = await waitForStripChange(page, "EQ/4127", gainBefore);
    if (!(parseFloat(gainAfter) > parseFloat(gainBefore)))
      fail(`EQ1 gain went from "${gainBefore}" to "${gainAfter}", not up`);
    console.log(`EQ1 gain: ${gainBefore} -> ${gainAfter}`);
    await page.screenshot({ path: path.join(output, "panel-eq-gain.png") });

    // Touch the fader, move it up, let go: the volume follows.
    const volumeBefore = await stripText(page, "volume");
    const cap = await centreOf(page, ".fader-cap");
    await page.mouse.move(cap.x, cap.y);
    await page.mouse.down();
    await page.waitForSelector(".fader-cap.touched", WAIT);
    for (let step = 1; step <= 8; ++step) {
      await page.mouse.move(cap.x, cap.y - step * 20);
      await new Promise((resolve) => setTimeout(resolve, 40));
    }
    await page.mouse.up();
    const volumeAfter = await waitForStripChange(page, "volume", volumeBefore);
    console.log(`volume: ${volumeBefore} -> ${volumeAfter}`);
    // Let go, the motor shows where the host has the volume.
    await page.waitForFunction(() => document.getElementById("fader-value").textContent !== "motor: –", WAIT);
    await page.screenshot({ path: path.join(output, "panel-fader.png") });

    // EQType and AllBypass together: EQType blinks.
    await page.keyboard.down("Shift");
    await page.click('.key[data-control="EQType"]');
    await page.keyboard.up("Shift");
    await page.click('.key[data-control="AllBypass"]');
    await page.waitForSelector('.key[data-control="EQType"][data-lamp="blinking"]', WAIT);
    console.log("EQType blinks");
    await page.screenshot({ path: path.join(output, "panel.png") });
    await expectBlinkingInAStill(page, "EQType");
    await expectKnobMode(page, 1, { EQ1_Q: "QC 1", EQ2_Freq: "QC 6", EQ3_Gain: "Send 3", EQ4_ON: "Send 4 on" });
    console.log("knob mode 1: the knobs are relabelled");
    await expectExactRawValues(page);
    await expectUnassignedNote(page, "ValueKnob");

    // The page as a laptop and a phone show it.
    await expectLaptopLayout(page);
    await page.screenshot({ path: path.join(output, "panel-1280x800.png") });
    await page.setViewport(PHONE);
    await waitForConnection(page);
    await expectPhoneLayout(page);
    await page.screenshot({ path: path.join(output, "panel-390x844.png") });
    console.log("the page fits a laptop and a phone");
    await page.setViewport(LAPTOP);
    await waitForConnection(page);

    await driveKeysByKeyboard(page);

    // Bad input: refused with a message on the page; the session goes on.
    await runStepFromField(page, "turn NoSuchKnob 3");
    console.log(`refused: ${await waitForMessage(page, 'unknown control "NoSuchKnob"')}`);
    await runStepFromField(page, "fader 20000");
    console.log(`refused: ${await waitForMessage(page, "0 to 16383")}`);
    await runStepFromField(page, "tap virtButton1");
    console.log(`refused: ${await waitForMessage(page, "no such key")}`);
    await page.evaluate(() => socket.send("not json"));
    console.log(`refused: ${await waitForMessage(page, "not a JSON object")}`);
    await page.screenshot({ path: path.join(output, "panel-refused.png") });

    // Save the scenario.
    await page.click("#save");
    await page.waitForFunction(() => document.getElementById("scenario").value !== "", WAIT);
    const saved = await (async () => {
      for (let i = 0; i < WAIT.timeout / 100; ++i) {
        const found = received.find((message) => message.type === "saved");
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return fail("the save never arrived");
    })();
    const scenarioFile = path.join(output, "panel-saved.scn");
    writeFileSync(scenarioFile, saved.scenario);
    console.log(`saved ${scenarioFile}:\n${saved.scenario}`);
    expectKeyboardSteps(saved.scenario);

    // Closing the page does not end the session: a new page sees it go on.
    const timeAtClose = received.filter((m) => m.type === "state").pop().state.time;
    await page.close();
    const second = await openPage(browser, url);
    await second.page.waitForFunction(
      () => document.getElementById("transcript").textContent.length > 0,
      WAIT,
    );
    // The host clock moves on past the close (on a loaded machine a settling
    // can hold it a while: the bound is generous).
    const goneOn = () => second.received.some((m) => m.type === "state" && m.state.time > timeAtClose);
    for (const deadline = Date.now() + WAIT.timeout; !goneOn(); ) {
      if (Date.now() > deadline) fail("the session did not go on after the page closed");
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await second.page.close();

    // The replay tells the same transcript.
    const replay = spawnSync(program, ["play", "--module", modulePath, scenarioFile], { encoding: "utf8" });
    writeFileSync(path.join(output, "panel-replay.txt"), replay.stdout);
    writeFileSync(path.join(output, "panel-live.txt"), saved.transcript.join("\n") + "\n");
    if (replay.status !== 0) fail(`the replay failed (${replay.status}):\n${replay.stdout}\n${replay.stderr}`);
    compareTranscripts(transcriptOf(saved.transcript.join("\n")), transcriptOf(replay.stdout), saved.time);
    console.log(`the replay tells the same ${saved.transcript.length} lines`);
  } catch (error) {
    // What the panel told, to see where the session stood.
    error.message += `\nthe panel's log:\n${panel.errors().slice(-3000)}` +
      `\nthe panel's transcript, last lines:\n${panel.output().slice(-3000)}`;
    throw error;
  } finally {
    await browser.close();
    // Ctrl-C: the module shuts down in the host's order.
    panel.child.kill("SIGINT");
  }
  const { code, signal } = await panel.exited;
  if (code !== 0) fail(`the panel ended with ${code ?? signal}:\n${panel.errors()}`);
  if (!panel.output().includes("module shut down; it holds nothing of the host"))
    fail(`the panel did not shut the module down:\n${panel.output().slice(-2000)}`);
  console.log("Ctrl-C shut the module down");
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`FAILED: ${error.stack || error.message}`);
    process.exit(1);
  },
);
