// The update check's rules, run in Node against the page's own modules: version
// comparison, reading the announcement, the time limit, and release dates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { compareVersions } from '../../page/src/version.js';
import { checkForUpdate } from '../../page/src/updateCheck.js';
import { releaseDate, withCrlf } from '../../page/src/changelog.js';

const W = 'https://updates.example';
const sign = (n) => Math.sign(n);

test('versions compare part by part, suffixes and missing parts counting as 0', () => {
  const cases = [
    ['1.10.0', '1.9.3', 1],
    ['1.9.3', '1.10.0', -1],
    ['0.3.0', '0.3.0', 0],
    ['0.2.9', '0.3.0', -1],
    ['1.0', '1.0.0', 0],
    ['1.0.0.1', '1.0', 1],
    ['0.3.0-beta', '0.3.0', 0],
    ['0.3.0-2', '0.3.0', 1],
    ['2', '10', -1],
    ['01.2', '1.2', 0],
    ['1. 2', '1.2', 0],
    ['1.+3', '1.3', 0],
    ['1.x', '1.0', 0],
    ['', '0', 0],
    ['1..1', '1.0.1', 0],
    ['99999999999999999999.0', '99999999999999999998.9', 1],
  ];
  for (const [a, b, expected] of cases) {
    assert.equal(sign(compareVersions(a, b)), expected, `${a} vs ${b}`);
  }
});

// A fetch stand-in that answers with status and body text, recording the call.
function answering(status, body) {
  const calls = [];
  const fetch = async (url, init) => {
    calls.push({ url, init });
    return { status, ok: status >= 200 && status < 300, json: async () => JSON.parse(body) };
  };
  return { fetch, calls };
}

const announce = (value) => answering(200, JSON.stringify(value));

test('the check asks W/latest.json once, without the cache, under an abort signal', async () => {
  const { fetch, calls } = announce({ version: '0.4.0' });
  await checkForUpdate('0.3.0', { fetch, website: W });
  assert.equal(calls.length, 1);
  assert.equal(calls[0].url, `${W}/latest.json`);
  assert.equal(calls[0].init.cache, 'no-store');
  assert.ok(calls[0].init.signal instanceof AbortSignal);
});

test('an announcement offers only a strictly newer, strictly formed version', async () => {
  const cases = [
    // [running, announcement, offered version | null | failure text]
    ['1.9.3', { version: '1.10.0' }, '1.10.0'],
    ['0.3.0', { version: '0.3.0' }, null],
    ['0.3.0', { version: '0.2.9' }, null],
    ['1.0.0', { version: '1.0' }, null],
    ['0.3.0-beta', { version: '0.3.0' }, null],
    ['0.3.0', { version: 'v1.2.3' }, 'bad latest.json'],
    ['0.3.0', { version: '1.2.3-beta' }, 'bad latest.json'],
    ['0.3.0', { version: '1..2' }, 'bad latest.json'],
    ['0.3.0', { version: '1.2.' }, 'bad latest.json'],
    ['0.3.0', { version: ' 1.2.3' }, 'bad latest.json'],
    ['0.3.0', { version: '' }, 'bad latest.json'],
    ['0.3.0', { version: 4 }, 'bad latest.json'],
    ['0.3.0', { notes: 'no version' }, 'bad latest.json'],
    ['0.3.0', ['1.0.0'], 'bad latest.json'],
    ['0.3.0', null, 'bad latest.json'],
    ['0.3.0', '1.0.0', 'bad latest.json'],
  ];
  for (const [running, announcement, expected] of cases) {
    const label = `${running} / ${JSON.stringify(announcement)}`;
    const outcome = checkForUpdate(running, { ...announce(announcement), website: W });
    if (expected === 'bad latest.json') {
      await assert.rejects(outcome, { message: 'bad latest.json' }, label);
    } else {
      assert.equal((await outcome)?.version ?? null, expected, label);
    }
  }
});

test('answers outside the 200 range and bodies that are not JSON fail the check', async () => {
  for (const status of [301, 404, 500]) {
    await assert.rejects(checkForUpdate('0.3.0', { ...answering(status, '{"version":"9.0.0"}'), website: W }),
      { message: `HTTP ${status}` });
  }
  await checkForUpdate('0.3.0', { ...answering(299, '{"version":"9.0.0"}'), website: W });
  await assert.rejects(checkForUpdate('0.3.0', { ...answering(200, '<html>maintenance</html>'), website: W }),
    SyntaxError);
  await assert.rejects(checkForUpdate('0.3.0', { ...answering(204, ''), website: W }), SyntaxError);
});

test('notes are cut to 300 code units and default to empty', async () => {
  const long = `${'ab'.repeat(250)}`;
  const cases = [
    [long, long.slice(0, 300)],
    ['Faster start.', 'Faster start.'],
    [undefined, ''],
    [42, ''],
    [{ text: 'x' }, ''],
  ];
  for (const [notes, expected] of cases) {
    const offer = await checkForUpdate('0.3.0', { ...announce({ version: '0.4.0', notes }), website: W });
    assert.equal(offer.notes, expected, JSON.stringify(notes)?.slice(0, 40));
  }
});

test('only download addresses under the website are kept', async () => {
  const fallback = `${W}/#download`;
  const cases = [
    [`${W}/download/0.4.0`, `${W}/download/0.4.0`],
    [`${W}/`, `${W}/`],
    [undefined, fallback],
    [17, fallback],
    [[`${W}/x`], fallback],
    ['https://evil.example/quillmere.exe', fallback],
    [`${W}.evil.example/x`, fallback],
    [`${W}@evil.example/x`, fallback],
    [W, fallback],
    [`http://updates.example/x`, fallback],
    ['/download', fallback],
  ];
  for (const [url, expected] of cases) {
    const offer = await checkForUpdate('0.3.0', { ...announce({ version: '0.4.0', url }), website: W });
    assert.equal(offer.url, expected, String(url));
  }
});

test('the time limit covers the whole exchange and aborts the request', async () => {
  const limit = 60;
  const never = new Promise(() => {});
  let signal;
  const stuckHeaders = async (url, init) => { signal = init.signal; return never; };
  const stuckBody = async (url, init) => {
    signal = init.signal;
    return { status: 200, ok: true, json: () => never };
  };
  for (const fetch of [stuckHeaders, stuckBody]) {
    const started = Date.now();
    await assert.rejects(checkForUpdate('0.3.0', { fetch, website: W, timeoutMs: limit }));
    assert.ok(Date.now() - started >= limit - 5, 'failed before the limit');
    assert.equal(signal.aborted, true);
  }
});

test('release dates come from the first heading of exactly that version', () => {
  const lines = [
    '# Changelog',
    '',
    'Notes on [0.3.0] and friends.',
    '## [Unreleased]',
    '## [0.3.0-beta] - 2026-11-01',
    '## [0.3.0] - 2026-12-16',
    '### Added',
    '- ## [0.2.0] - 1999-01-01 is not a heading',
    '## [0.3.0] - 2027-01-01',
    '## [0.2.0]  - released 2026-10-2 (fixed 2026-10-20)',
    '## [0.1.0]',
    '## [1.0]',
  ];
  const cases = [
    ['0.3.0', '2026-12-16'],
    ['0.3.0-beta', '2026-11-01'],
    ['0.2.0', '2026-10-20'],
    ['0.1.0', null],
    ['0.3', null],
    ['1.0.0', null],
    ['9.9.9', null],
    ['Unreleased', null],
  ];
  for (const text of [lines.join('\n'), lines.join('\r\n'), withCrlf(lines.join('\n'))]) {
    for (const [version, expected] of cases) {
      assert.equal(releaseDate(text, version), expected, version);
    }
  }
});

test('the changelog lists releases newest first, under an Unreleased heading, in CR LF once embedded', async () => {
  const repo = fileURLToPath(new URL('../../', import.meta.url));
  const source = await readFile(`${repo}CHANGELOG.md`, 'utf8');
  const { version } = JSON.parse(await readFile(`${repo}page/package.json`, 'utf8'));
  const text = withCrlf(source);
  assert.doesNotMatch(text, /\r(?!\n)|(?<!\r)\n/);
  const lines = text.split('\r\n');
  assert.match(lines[0], /^# \S/);
  const releases = lines.filter((line) => line.startsWith('## '));
  assert.equal(releases[0], '## [Unreleased]');
  const versions = releases.slice(1).map((line) => {
    const match = /^## \[(\d+(?:\.\d+)*)\] - \d{4}-\d{2}-\d{2}$/.exec(line);
    assert.ok(match, `malformed release heading: ${line}`);
    return match[1];
  });
  for (let i = 1; i < versions.length; i += 1) {
    assert.ok(compareVersions(versions[i - 1], versions[i]) > 0, `${versions[i - 1]} before ${versions[i]}`);
  }
  // The version being built has its entry, so About can show its date.
  assert.notEqual(releaseDate(text, version), null);
  assert.equal(releaseDate(text, '0.3.0'), '2026-12-16');
});
