// Version strings: comparing them, and telling whether an announced version has
// the strict form the website must use.

// One or more groups of ASCII digits separated by single dots, nothing else.
const announcedPattern = /^[0-9]+(?:\.[0-9]+)*$/;

export function isAnnouncedVersion(value) {
  return typeof value === 'string' && announcedPattern.test(value);
}

// The number a version part stands for: its leading digits (after optional
// white space and a plus sign), or 0 when it does not start with a digit.
// BigInt keeps very long digit runs exact.
function partValue(part) {
  const match = /^\s*\+?([0-9]+)/.exec(part);
  return match ? BigInt(match[1]) : 0n;
}

// Negative when a is older than b, zero when they count as equal, positive when
// a is newer. Parts are split at "." and "-", so a suffix like "-beta" counts
// as 0 and 1.0 equals 1.0.0.
export function compareVersions(a, b) {
  const left = String(a).split(/[.-]/).map(partValue);
  const right = String(b).split(/[.-]/).map(partValue);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i += 1) {
    const x = left[i] ?? 0n;
    const y = right[i] ?? 0n;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}
