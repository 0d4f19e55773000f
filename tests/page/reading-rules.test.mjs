// The pure rules behind reading: the order of Back and Forward, the zoom
// steps, and which link addresses are offered to the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHistory } from '../../page/src/history.js';
import { stepZoom, storedZoom, zoomKey } from '../../page/src/zoomLevels.js';
import { externalAddress } from '../../page/src/externalAddress.js';

// Runs steps against a fresh history; each step is [operation, ...arguments]
// and the trace holds what back and forward returned (path#fragment@scroll).
function walk(steps, limit) {
  const trail = createHistory(limit);
  const trace = [];
  const label = (entry) => (entry === null ? null
    : `${entry.path}${entry.fragment === null ? '' : `#${entry.fragment}`}@${entry.scroll}`);
  for (const [operation, ...args] of steps) {
    if (operation === 'visit') trail.visit(...args);
    else trace.push(label(trail[operation](...args)));
  }
  return { trace, back: trail.canGoBack(), forward: trail.canGoForward(), current: label(trail.current()) };
}

test('Back and Forward walk visits in order and restore the place left', () => {
  const cases = [
    {
      name: 'two files: back to the first at its place, forward to the second at its place',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'b.md' }, 300], ['back', 40], ['forward', 0]],
      trace: ['a.md@300', 'b.md@40'],
      current: 'b.md@40', back: true, forward: false,
    },
    {
      name: 'an in-document jump is its own step',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'a.md', fragment: 'usage', scroll: 900 }, 120],
        ['back', 950], ['forward', 110]],
      trace: ['a.md@120', 'a.md#usage@950'],
      current: 'a.md#usage@950', back: true, forward: false,
    },
    {
      name: 'a new visit after going back drops what was ahead',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'b.md' }, 0], ['visit', { path: 'c.md' }, 0],
        ['back', 5], ['back', 6], ['visit', { path: 'd.md' }, 7], ['forward'], ['back', 8]],
      trace: ['b.md@0', 'a.md@0', null, 'a.md@7'],
      current: 'a.md@7', back: false, forward: true,
    },
    {
      name: 'opening the shown document again (a reload) adds no step but keeps its place',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'b.md' }, 10], ['visit', { path: 'b.md' }, 70],
        ['back', 80], ['forward']],
      trace: ['a.md@10', 'b.md@80'],
      current: 'b.md@80', back: true, forward: false,
    },
    {
      name: 'the same document at a named place is a step',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'a.md', fragment: 'x' }, 30], ['back', 0]],
      trace: ['a.md@30'],
      current: 'a.md@30', back: false, forward: true,
    },
    {
      name: 'nothing to go back or forward to',
      steps: [['back'], ['forward'], ['visit', { path: 'a.md' }], ['back', 5], ['forward', 5]],
      trace: [null, null, null, null],
      current: 'a.md@null', back: false, forward: false,
    },
    {
      name: 'a position that is not a number leaves the remembered one',
      steps: [['visit', { path: 'a.md' }], ['visit', { path: 'b.md' }, 50], ['back', null],
        ['forward', Number.NaN], ['back', 'x']],
      trace: ['a.md@50', 'b.md@null', 'a.md@50'],
      current: 'a.md@50', back: false, forward: true,
    },
  ];
  for (const { name, steps, trace, current, back, forward } of cases) {
    assert.deepEqual(walk(steps), { trace, current, back, forward }, name);
  }
});

test('the oldest visits go once the limit is reached', () => {
  const steps = ['a', 'b', 'c', 'd'].map((name) => ['visit', { path: `${name}.md` }, 0]);
  const result = walk([...steps, ['back'], ['back'], ['back']], 3);
  assert.deepEqual(result.trace, ['c.md@0', 'b.md@0', null]);
});

test('an entry handed out cannot change the history', () => {
  const trail = createHistory();
  trail.visit({ path: 'a.md' });
  trail.visit({ path: 'b.md' }, 10);
  trail.back(0).scroll = 999;
  assert.equal(trail.current().scroll, 10);
});

test('zoom steps through fixed levels and stops at both ends', () => {
  const cases = [
    [1, 1, 1.1], [1, -1, 0.9], [3, 1, 3], [0.5, -1, 0.5], [1.3, 1, 1.5], [1.3, -1, 1.25], [0.1, 1, 0.5],
  ];
  for (const [from, direction, to] of cases) assert.equal(stepZoom(from, direction), to, `${from} ${direction}`);
});

test('a stored zoom is read back within the levels, anything else is 100%', () => {
  const cases = [['1.25', 1.25], [null, 1], ['', 1], ['big', 1], ['Infinity', 1], ['0', 0.5], ['40', 3]];
  for (const [text, level] of cases) assert.equal(storedZoom(text), level, String(text));
});

test('zoom keys: Ctrl with plus, equals, minus and zero, from the main keys or the keypad', () => {
  const key = (key, extra = {}) => zoomKey({ key, code: '', ctrlKey: true, metaKey: false, altKey: false, ...extra });
  const cases = [
    [key('+'), 'in'], [key('='), 'in'], [key('', { code: 'NumpadAdd' }), 'in'], [key('-'), 'out'],
    [key('', { code: 'NumpadSubtract' }), 'out'], [key('0'), 'reset'], [key('9'), null],
    [key('+', { ctrlKey: false }), null], [key('+', { altKey: true }), null],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('only whole web and mail addresses are offered to the browser, exactly as written', () => {
  const cases = [
    ['https://example.com/a?b=c#d', 'https://example.com/a?b=c#d'],
    ['  http://example.com  ', 'http://example.com'],
    ['HTTPS://Example.com/Path', 'HTTPS://Example.com/Path'],
    ['mailto:someone@example.com?subject=Hi', 'mailto:someone@example.com?subject=Hi'],
    ['https://', null], ['https:///etc/passwd', null], ['https:example.com', null], ['mailto:', null],
    ['ftp://example.com/', null], ['javascript:alert(1)', null], ['file:///etc/passwd', null],
    ['other.md', null], ['#part', null], ['', null], [null, null],
  ];
  for (const [href, address] of cases) assert.equal(externalAddress(href), address, String(href));
});
