import { readSetting, writeSetting } from './settings.js';

// The cycle order of the theme button. "auto" leaves the choice to the
// system's colour scheme through the style sheet.
export const themes = Object.freeze(['auto', 'light', 'dark']);

let current = 'auto';

// The theme that follows name in the cycle.
export function nextTheme(name) {
  const index = themes.indexOf(name);
  return themes[(index + 1) % themes.length];
}

// Applies, labels and stores a theme; an unknown name counts as "auto".
export function applyTheme(name) {
  current = themes.includes(name) ? name : 'auto';
  const root = document.documentElement;
  if (current === 'auto') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', current);
  document.getElementById('theme').textContent = `Theme: ${current}`;
  writeSetting('theme', current);
}

// Restores the stored theme (writing back a cleaned-up value) and wires the button.
export function initTheme() {
  applyTheme(readSetting('theme'));
  document.getElementById('theme').addEventListener('click', () => {
    applyTheme(nextTheme(current));
  });
}
