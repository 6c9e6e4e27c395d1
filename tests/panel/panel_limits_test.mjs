// The panel's limits, one case a run: a page connected through a minute of
// steps (memory bounded, no step lost), a flood of steps, a page that does
// not read, each refusal of the server, and the module's shutdown on SIGTERM
// and SIGINT.
//
//   node panel_limits_test.mjs CASE HOST_PROGRAM MODULE OUTPUT_FOLDER [options]
//
// CASE is soak, flood, slow_client, refusals or signals. Options:
//   --launcher PROGRAM  runs the host through it (wine, for the Windows build)
//   --chromium PATH     the browser of the soak
//   --sanitized         a build with sanitizers: memory is not judged, bounds
//                       of time are wider
//
// The pages other than the soak's are WebSocket clients of this file's own
// over TCP: they can stop reading, and they see a close's status code.

import {spawn} from 'node:child_process';
import {randomBytes} from 'node:crypto';
import {mkdirSync, writeFileSync} from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  if (at < 0) return undefined;
  const [value] = args.splice(at, 2).slice(1);
  return value;
};
const flag = (name) => {
  const at = args.indexOf(name);
  if (at >= 0) args.splice(at, 1);
  return at >= 0;
};
const launcher = option('--launcher');
const chromium = option('--chromium') ?? '/usr/bin/chromium';
const sanitized = flag('--sanitized');
const [testCase, program, modulePath, output] = args;
if (!testCase || !program || !modulePath || !output) {
  console.error(
      'usage: node panel_limits_test.mjs CASE HOST_PROGRAM MODULE OUTPUT_FOLDER [options]');
  process.exit(2);
}
mkdirSync(output, {recursive: true});

// The server's bounds (qj412host/panel/panel_server.h).
const MOST_PAGES = 16;
const MOST_WAITING = 16;
// Generous bounds on waits; the bounds the cases judge are below each.
const WAIT_MS = 60000;
// Under Wine or a sanitizer every step costs more.
const SLOW = sanitized || launcher !== undefined;
const POLICY_CLOSE = 1008;
const TRY_AGAIN_LATER = 1013;

const SHUTDOWN_LINE = 'module shut down; it holds nothing of the host';
const STEPS = [
  'turn Pan +1',
  'turn Pan -1',
  'tap Mute',
  'tap Mute',
  'fader 8000',
  'fader 9000',
  'turn EQ1_Gain +1',
  'turn EQ1_Gain -1',
];

function fail(message) {
  throw new Error(message);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The panels started and not yet told to end: one that ends by itself
// fails the wait in progress at once, with how it ended.
const running = new Set();

// Polls `condition` until it holds; fails with `what` after `ms`, or as soon
// as a panel ends that was not told to.
async function waitFor(condition, what, ms = WAIT_MS) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = condition();
    if (value) return value;
    for (const panel of running)
      if (panel.ended)
        fail(`the panel ended (${panel.ended.code ?? panel.ended.signal}) while waiting for ${
            what}:\n${panel.errors().slice(-3000)}`);
    if (Date.now() > deadline) fail(`gave up waiting for ${what} after ${ms} ms`);
    await sleep(5);
  }
}

// --- the panel process ---------------------------------------------------------------------

function startPanel() {
  const command = launcher ? [launcher, program] : [program];
  const child =
      spawn(command[0], [...command.slice(1), 'panel', '--module', modulePath, '--port', '0'], {
        stdio: ['ignore', 'pipe', 'pipe'],
      });
  const panel = {child, stdout: '', stderr: Buffer.alloc(0)};
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (text) => {
    panel.stdout += text;
  });
  child.stderr.on('data', (bytes) => {
    panel.stderr = Buffer.concat([panel.stderr, bytes]);
  });
  panel.ended = null;
  panel.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    panel.ended = {code, signal};
    resolve(panel.ended);
  }));
  running.add(panel);
  panel.errors = () => panel.stderr.toString('latin1');
  panel.port = new Promise((resolve, reject) => {
    child.stdout.on('data', () => {
      const found = /panel is at http:\/\/127\.0\.0\.1:(\d+)\//.exec(panel.stdout);
      if (found) resolve(Number(found[1]));
    });
    panel.exited.then(
        ({code}) =>
            reject(new Error(`the panel ended (${code}) before listening:\n${panel.errors()}`)));
  });
  return panel;
}

// The panel's resident memory in KiB, as the process tells a page that
// asks (`send` sends a message of that page, `messages` are those it got):
// the bench's figure. The process id this file knows is the launcher's, and
// its /proc entry says nothing once the process has gone.
async function residentKiB(send, messages) {
  const before = messages().length;
  await send({stats: true});
  const stats = await waitFor(
      () => messages().slice(before).find((m) => m.type === 'stats'), 'the panel\'s stats');
  if (typeof stats.residentBytes !== 'number')
    fail(`the panel told no resident memory: ${JSON.stringify(stats)}`);
  return Math.round(stats.residentBytes / 1024);
}

async function endPanel(panel, signal = 'SIGINT') {
  running.delete(panel);
  panel.child.kill(signal);
  const {code, signal: killedBy} = await panel.exited;
  if (code !== 0)
    fail(`the panel ended with ${code ?? killedBy} on ${signal}:\n${panel.errors().slice(-3000)}`);
  if (!panel.stdout.includes(SHUTDOWN_LINE))
    fail(`on ${signal} the panel did not shut the module down:\n${panel.stdout.slice(-2000)}`);
}

// --- a page of this file's own -------------------------------------------------------------

class RawPage {
  constructor(port) {
    this.port = port;
    this.messages = [];
    this.closeCode = null;
    this.status = null;
    this.buffer = Buffer.alloc(0);
    this.socket = net.connect(port, '127.0.0.1');
    this.socket.setNoDelay(true);
    this.ended = new Promise((resolve) => this.socket.on('close', resolve));
    this.socket.on('error', () => {});
    this.socket.on('data', (bytes) => this.receive(bytes));
  }

  // Opens the live channel as the page does (`headers` replace the request's
  // own, for the bad upgrades); resolves with the HTTP status.
  static async open(port, headers = undefined) {
    const page = new RawPage(port);
    const host = `127.0.0.1:${port}`;
    const request = headers ?? {
      Host: host,
      Upgrade: 'websocket',
      Connection: 'Upgrade',
      'Sec-WebSocket-Key': randomBytes(16).toString('base64'),
      'Sec-WebSocket-Version': '13',
      Origin: `http://${host}`,
    };
    const lines = Object.entries(request).map(([name, value]) => `${name}: ${value}\r\n`);
    page.socket.write(`GET /live HTTP/1.1\r\n${lines.join('')}\r\n`);
    await waitFor(() => page.status !== null || page.socket.destroyed, 'the upgrade\'s answer');
    return page;
  }

  receive(bytes) {
    this.buffer = Buffer.concat([this.buffer, bytes]);
    if (this.status === null) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      this.status = Number(/^HTTP\/1\.1 (\d+)/.exec(this.buffer.toString('latin1', 0, end))[1]);
      this.buffer = this.buffer.subarray(end + 4);
      if (this.status !== 101) return;
    }
    for (;;) {
      const frame = this.nextFrame();
      if (frame === null) return;
      if (frame.opcode === 1)
        this.messages.push({...JSON.parse(frame.payload.toString('utf8')), at: performance.now()});
      if (frame.opcode === 8) {
        this.closeCode = frame.payload.length >= 2 ? frame.payload.readUInt16BE(0) : 1005;
        this.closeReason = frame.payload.subarray(2).toString('utf8');
        this.socket.end(this.frame(8, frame.payload.subarray(0, 2)));
      }
    }
  }

  // The first whole frame of the buffer, taken off it; null when none.
  nextFrame() {
    const b = this.buffer;
    if (b.length < 2) return null;
    let length = b[1] & 0x7f;
    let at = 2;
    if (length === 126) {
      if (b.length < 4) return null;
      length = b.readUInt16BE(2);
      at = 4;
    } else if (length === 127) {
      if (b.length < 10) return null;
      length = Number(b.readBigUInt64BE(2));
      at = 10;
    }
    if (b.length < at + length) return null;
    this.buffer = b.subarray(at + length);
    return {opcode: b[0] & 0x0f, payload: b.subarray(at, at + length)};
  }

  frame(opcode, payload) {
    const mask = randomBytes(4);
    const length = payload.length;
    const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length]) :
        length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xff]) :
                         fail('no frames that long here');
    const masked = Buffer.from(payload);
    for (let i = 0; i < masked.length; ++i) masked[i] ^= mask[i % 4];
    return Buffer.concat([head, mask, masked]);
  }

  // A text frame (or with `opcode` 2 a binary one); resolves once written.
  send(data, opcode = 1) {
    const payload = Buffer.isBuffer(data) ?
        data :
        Buffer.from(typeof data === 'string' ? data : JSON.stringify(data));
    return new Promise((resolve) => this.socket.write(this.frame(opcode, payload), resolve));
  }
  step(text) {
    return this.send({step: text});
  }
  // Answers to this page's steps, refusals included, in order.
  answers() {
    return this.messages.filter((m) => m.type === 'done' || m.type === 'error');
  }
  async hello() {
    await waitFor(
        () => this.messages.some((m) => m.type === 'hello') || this.closeCode !== null,
        'the hello');
    return this.messages.some((m) => m.type === 'hello');
  }
  // Runs one step and waits for its answer; resolves with the answer and the
  // round trip in milliseconds.
  async run(text, ms = WAIT_MS) {
    const before = this.answers().length;
    const sent = performance.now();
    await this.step(text);
    const answer = await waitFor(() => this.answers()[before], `the answer to "${text}"`, ms);
    return {answer, ms: performance.now() - sent};
  }
  residentKiB() {
    return residentKiB((message) => this.send(message), () => this.messages);
  }
  lastTime() {
    const states = this.messages.filter((m) => m.type === 'state');
    return states.length === 0 ? null : states[states.length - 1].state.time;
  }
  close() {
    this.socket.destroy();
  }
}

// --- the cases -----------------------------------------------------------------------------------

// A page connected through a minute of steps, one every 100 ms at most:
// every step runs, the saved scenario holds them all in order, and the
// panel's resident memory stays within the bench's bound for 10 minutes.
async function soak(panel, port) {
  const {default: puppeteer} = await import('puppeteer-core');
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await puppeteer.launch(
      {executablePath: chromium, headless: true, args: asRoot ? ['--no-sandbox'] : []});
  try {
    const page = await browser.newPage();
    const received = [];
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    cdp.on('Network.webSocketFrameReceived', ({response}) => {
      try {
        received.push(JSON.parse(response.payloadData));
      } catch {
        // not ours
      }
    });
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(
        () => document.getElementById('connection').textContent === 'connected',
        {timeout: WAIT_MS});

    const SOAK_MS = 60000;
    const WARM_MS = 10000;
    const answers = () => received.filter((m) => m.type === 'done' || m.type === 'error');
    const sent = [];
    const samples = [];
    const start = performance.now();
    const hostStart = await waitFor(
        () => received.filter((m) => m.type === 'state').pop()?.state.time, 'a state');
    while (performance.now() - start < SOAK_MS) {
      const began = performance.now();
      const step = STEPS[sent.length % STEPS.length];
      sent.push(step);
      await page.evaluate((text) => socket.send(JSON.stringify({step: text})), step);
      const answer =
          await waitFor(() => answers()[sent.length - 1], `the answer to step ${sent.length}`);
      if (answer.type !== 'done') fail(`step ${sent.length} "${step}" was refused: ${answer.text}`);
      if (sent.length % 10 === 0) {
        const kib = await residentKiB(
            (message) => page.evaluate((text) => socket.send(text), JSON.stringify(message)),
            () => received);
        samples.push({at: performance.now() - start, kib});
      }
      await sleep(Math.max(0, 100 - (performance.now() - began)));
    }
    const realMs = performance.now() - start;
    const hostMs = received.filter((m) => m.type === 'state').pop().state.time - hostStart;

    await page.evaluate(() => socket.send(JSON.stringify({save: true})));
    const saved = await waitFor(() => received.find((m) => m.type === 'saved'), 'the save');
    writeFileSync(path.join(output, 'soak-saved.scn'), saved.scenario);
    const ran = saved.scenario.split('\n').filter(
        (line) => line !== '' && !line.startsWith('#') && !line.startsWith('idle '));
    if (ran.length !== sent.length || ran.some((line, i) => line !== sent[i]))
      fail(`the saved scenario holds ${ran.length} steps, ${sent.length} were sent`);

    const warm = samples.find((s) => s.at >= WARM_MS) ?? samples[0];
    const most = Math.max(...samples.map((s) => s.kib));
    const growth = most - warm.kib;
    writeFileSync(
        path.join(output, 'soak-resident.txt'),
        samples.map((s) => `${Math.round(s.at)} ms ${s.kib} KiB`).join('\n') + '\n');
    console.log(
        `soak: ${sent.length} steps in ${Math.round(realMs)} ms, all run; host clock ${
            hostMs} ms; ` +
        `resident ${warm.kib} KiB after ${Math.round(warm.at)} ms, at most ${most} KiB (+${
            growth} KiB)`);
    // The bench's bound for 10 minutes holds for the minute with room; a
    // sanitizer's allocator keeps freed blocks, so there it is not judged.
    if (!sanitized && growth > 4096)
      fail(`the panel's resident memory grew by ${growth} KiB in a minute`);
    // The idle loop went on between the steps.
    if (hostMs < realMs * 0.5)
      fail(`the host clock ran ${hostMs} ms in ${Math.round(realMs)} ms of steps`);
  } finally {
    await browser.close();
  }
}

// 10 000 valid steps at once: each is run or refused as busy, none is lost
// or answered twice, another page's step goes through meanwhile, and soon
// after the flood the flooding page's steps run again (it tries every 10 ms
// while it is told busy).
async function flood(panel, port) {
  const COUNT = 10000;
  const PROBE = 'tap Mute';
  const flooder = await RawPage.open(port);
  const other = await RawPage.open(port);
  if (!(await flooder.hello()) || !(await other.hello())) fail('a page was not let in');
  // Steps at a page's pace first, for two seconds: the slowest step, and the
  // host clock over real time meanwhile. Under a sanitizer, or under Wine on
  // a loaded machine, a step can take seconds (the session's passes cost
  // more than the time they stand for), so the bounds follow what was seen:
  // the page's steps run again once its waiting steps have run (three times
  // the slowest step for each, where a flood that queued every step would
  // take thousands), and the clock runs at least half as fast as it did.
  // On a quiet machine the build's own bound is the larger.
  const warmHost = await waitFor(() => other.lastTime(), 'a state');
  const warmStart = performance.now();
  let stepMs = 0;
  for (let i = 0; i < 4 || performance.now() - warmStart < 2000; ++i)
    stepMs = Math.max(stepMs, (await other.run(i % 2 === 0 ? 'turn Pan +1' : 'turn Pan -1')).ms);
  const warmRate = (other.lastTime() - warmHost) / (performance.now() - warmStart);
  const BOUND_MS =
      Math.max(sanitized ? 120000 : launcher ? 5000 : 1000, 3 * (MOST_WAITING + 1) * stepMs);
  const CLOCK_FLOOR = 0.5 * Math.min(1, warmRate);
  const hostBefore = other.lastTime();
  const start = performance.now();
  const writes = [];
  for (let i = 0; i < COUNT; ++i)
    writes.push(flooder.step(i % 2 === 0 ? 'turn Pan +1' : 'turn Pan -1'));
  const beside = other.run('turn EQ1_Gain +1');
  await Promise.all(writes);
  const floodEnd = performance.now();
  const probeAnswers = () => flooder.answers().filter((m) => m.step === PROBE);
  let probes = 0;
  let ran = null;
  while (ran === null) {
    await flooder.step(PROBE);
    ++probes;
    const answer =
        await waitFor(() => probeAnswers()[probes - 1], 'the answer to a step after the flood');
    if (answer.type === 'done')
      ran = answer;
    else if (/^busy/.test(answer.text))
      await sleep(10);
    else
      fail(`a step after the flood was refused: ${answer.text}`);
  }
  const answerMs = ran.at - floodEnd;
  const {answer: besideAnswer, ms: besideMs} = await beside;
  await waitFor(
      () => flooder.answers().length === COUNT + probes, 'an answer to every message', WAIT_MS);
  const answers = flooder.answers().filter((m) => m.step !== PROBE);
  const done = answers.filter((m) => m.type === 'done').length;
  const busy = answers.filter((m) => m.type === 'error' && /^busy/.test(m.text)).length;
  const hostMs = other.lastTime() - hostBefore;
  const realMs = performance.now() - start;
  console.log(
      `flood: ${COUNT} steps sent in ${Math.round(floodEnd - start)} ms: ${done} run, ${
          busy} busy; ` +
      `the page's steps run again ${Math.round(answerMs)} ms after the flood (${probes} tries); ` +
      `another page's step during the flood took ${Math.round(besideMs)} ms; ` +
      `host clock ${hostMs} ms in ${Math.round(realMs)} ms; before it a step took ${
          Math.round(stepMs)} ms at most, the clock ran ${warmRate.toFixed(2)}x real time`);
  if (done + busy !== COUNT) fail(`of ${COUNT} steps ${done} ran and ${busy} were busy`);
  if (besideAnswer.type !== 'done') fail(`another page's step was refused: ${besideAnswer.text}`);
  if (answerMs > BOUND_MS)
    fail(`the page's steps ran again ${Math.round(answerMs)} ms after the flood (bound ${
        BOUND_MS} ms)`);
  if (hostMs < realMs * CLOCK_FLOOR)
    fail(`the host clock ran ${hostMs} ms in ${Math.round(realMs)} ms of flood (floor ${
        CLOCK_FLOOR.toFixed(2)}x)`);
  const busyLines = panel.errors().split('\n').filter((line) => /busy/.test(line));
  if (busyLines.length === 0 || busyLines.length > 2 * (done + probes))
    fail(`the log told the busy refusals in ${busyLines.length} lines`);
  flooder.close();
  other.close();
}

// A page that sends and never reads is closed with a policy close once what
// waits for it passes the bound; another page goes on meanwhile.
async function slowClient(panel, port) {
  const CLOSED = 'closed a page that does not read';
  const reader = await RawPage.open(port);
  const slow = await RawPage.open(port);
  if (!(await reader.hello()) || !(await slow.hello())) fail('a page was not let in');
  const before = await reader.residentKiB();
  slow.socket.pause();
  let sent = 0;
  let readerSteps = 0;
  const flooding = (async () => {
    while (!panel.errors().includes(CLOSED) && sent < 500000) {
      const batch = [];
      for (let i = 0; i < 200; ++i, ++sent) batch.push(slow.step('turn Pan +1'));
      await Promise.race([Promise.all(batch), sleep(1000)]);
    }
  })();
  while (!panel.errors().includes(CLOSED)) {
    const {answer} = await reader.run(STEPS[readerSteps++ % STEPS.length]);
    if (answer.type !== 'done') fail(`the reading page's step was refused: ${answer.text}`);
    if (readerSteps > 100000) fail('the page that does not read was never closed');
  }
  await flooding;
  const during = await reader.residentKiB();
  slow.socket.resume();
  // The server's socket, closed with what the page kept sending unread, may
  // reset the connection (always under Wine, natively on a loaded machine),
  // and the page then loses the close frame that waited behind megabytes of
  // messages: it is only seen to be cut off, and the log tells the policy
  // close. A close it does receive must be the policy close.
  await waitFor(
      () => slow.closeCode !== null || slow.socket.destroyed,
      'the close of the page that does not read', 60000);
  if (slow.closeCode !== POLICY_CLOSE && slow.closeCode !== null)
    fail(`the page that does not read was closed with ${slow.closeCode}`);
  const {answer} = await reader.run('tap Mute');
  if (answer.type !== 'done') fail('the reading page\'s step after the close was refused');
  const late = await RawPage.open(port);
  if (!(await late.hello())) fail('a new page was not let in after the close');
  console.log(
      `slow client: closed with ${slow.closeCode ?? 'a reset'} ("${
          slow.closeReason ?? ''}") after ${sent} messages; ` +
      `the other page ran ${readerSteps} steps meanwhile; resident ${before} -> ${during} KiB`);
  if (!sanitized && during - before > 32768)
    fail(`the panel grew by ${during - before} KiB for the page that does not read`);
  reader.close();
  late.close();
}

// Each refusal: a bad upgrade, too many pages, {"save": false}, and what a
// page sent logged short.
async function refusals(panel, port) {
  const host = `127.0.0.1:${port}`;
  const badUpgrades = {
    'no key, no version': {Host: host, Upgrade: 'websocket', Connection: 'Upgrade'},
    'no key':
        {Host: host, Upgrade: 'websocket', Connection: 'Upgrade', 'Sec-WebSocket-Version': '13'},
  };
  for (const [name, headers] of Object.entries(badUpgrades)) {
    const page = await RawPage.open(port, headers);
    if (page.status !== 400) fail(`an upgrade with ${name} was answered ${page.status}`);
    page.close();
  }
  console.log('bad upgrades: 400');

  const pages = [];
  for (let i = 0; i < MOST_PAGES; ++i) pages.push(await RawPage.open(port));
  for (const page of pages)
    if (!(await page.hello())) fail(`page ${pages.indexOf(page) + 1} was not let in`);
  const extra = await RawPage.open(port);
  await waitFor(() => extra.closeCode !== null, 'the refusal of one page too many');
  const told = extra.messages.find((m) => m.type === 'error');
  if (extra.closeCode !== TRY_AGAIN_LATER || !told || !/too many pages/.test(told.text))
    fail(`page ${MOST_PAGES + 1} got ${extra.closeCode} and ${JSON.stringify(extra.messages)}`);
  console.log(`page ${MOST_PAGES + 1}: "${told.text}", closed with ${extra.closeCode}`);
  // Once the server has seen one page go, a new one is let in.
  pages.pop().close();
  let later = null;
  for (const deadline = Date.now() + WAIT_MS; later === null;) {
    const page = await RawPage.open(port);
    if (await page.hello())
      later = page;
    else
      page.close();
    if (later === null && Date.now() > deadline) fail('no page was let in after one closed');
  }
  pages.push(later);

  const page = pages[0];
  for (const message of [{save: false}, {save: 'yes'}, {save: true, step: 'tap Mute'}]) {
    const before = page.messages.length;
    await page.send(message);
    const answer = await waitFor(
        () => page.messages.slice(before).find((m) => m.type === 'error' || m.type === 'saved'),
        'the answer');
    if (answer.type !== 'error') fail(`${JSON.stringify(message)} saved`);
  }
  const before = page.messages.length;
  await page.send({save: true});
  await waitFor(
      () => page.messages.slice(before).find((m) => m.type === 'saved'),
      'the save of {save: true}');
  console.log('{save: false} refused, {save: true} saved');

  const binary = Buffer.alloc(3000);
  for (let i = 0; i < binary.length; ++i) binary[i] = i % 256;
  const text = '\u0001\u0002not json ' +
      '\u00e9\u0007'.repeat(1000);
  for (const [data, opcode] of [[binary, 2], [text, 1]]) {
    const before = page.answers().length;
    await page.send(data, opcode);
    await waitFor(() => page.answers()[before], 'the refusal of what is not JSON');
  }
  await waitFor(
      () =>
          panel.errors().split('\n').filter((line) => line.includes('refused 3000 bytes')).length >=
          1,
      'the log of the refusal');
  const lines = panel.errors().split('\n').filter((line) => line.length > 0);
  const unprintable = lines.filter((line) => /[^\x20-\x7e]/.test(line));
  const long = lines.filter((line) => line.length > 400);
  if (unprintable.length > 0 || long.length > 0)
    fail(`the log holds unprintable or long lines:\n${[...unprintable, ...long].join('\n')}`);
  const logged = lines.filter((line) => /refused \d+ bytes "/.test(line));
  console.log(`refusals logged short:\n  ${logged.slice(-2).join('\n  ')}`);
  if (!logged.some((line) => line.includes(`refused ${Buffer.byteLength(text)} bytes`)))
    fail('the refused text was not logged with its length');
  for (const page of pages) page.close();
}

// SIGTERM and SIGINT each shut the module down in the host's order, with a
// page connected; the page is told the session ended.
async function signals() {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    const panel = startPanel();
    const port = await panel.port;
    const page = await RawPage.open(port);
    if (!(await page.hello())) fail('the page was not let in');
    await page.run('tap Mute');
    await endPanel(panel, signal);
    await waitFor(() => page.closeCode !== null || page.socket.destroyed, 'the page\'s close');
    console.log(`${signal}: exit 0, "${SHUTDOWN_LINE}"; the page got ${page.closeCode}`);
    page.close();
  }
}

async function main() {
  if (testCase === 'signals') return signals();
  const cases = {soak, flood, slow_client: slowClient, refusals};
  if (!cases[testCase]) fail(`no case "${testCase}"`);
  const panel = startPanel();
  try {
    const port = await panel.port;
    await cases[testCase](panel, port);
  } catch (error) {
    panel.child.kill('SIGKILL');
    throw error;
  }
  await endPanel(panel);
  writeFileSync(path.join(output, `${testCase}-stderr.txt`), panel.stderr);
}

main().then(
    () => process.exit(0),
    (error) => {
      console.error(`FAILED: ${error.stack || error.message}`);
      process.exit(1);
    },
);
