import iconUrl from '../assets/app-icon.png';
import changelogSource from '../../CHANGELOG.md?raw';
import { releaseDate, withCrlf } from './changelog.js';
import { readSetting, writeSetting } from './settings.js';
import { openInBrowser, showOffer } from './updateNotice.js';

// The changelog is kept with LF line ends in the repository; the page carries
// it with CR LF whatever the checkout did to it.
const changelog = withCrlf(changelogSource);

const unreachable = 'Could not reach the Quillmere website. Check your internet connection.';

// The version line of the dialog.
export function versionLine(version, date) {
  const line = `Version ${version || 'unknown'}`;
  return date ? `${line} · released ${date}` : line;
}

// Wires the About dialog.
// version: promise of the running version ('' outside the installed app);
// check: runs the website check for a version.
export function initAbout(version, check) {
  const dialog = document.getElementById('about-dialog');
  const status = document.getElementById('update-status');
  const checkbox = document.getElementById('auto-updates');
  const checkButton = document.getElementById('check-updates');

  document.getElementById('about-icon').src = iconUrl;

  document.getElementById('about').addEventListener('click', async () => {
    const running = await version;
    const date = running ? releaseDate(changelog, running) : null;
    status.textContent = '';
    checkbox.checked = readSetting('updates.auto') !== 'off';
    document.getElementById('about-version').textContent = versionLine(running, date);
    if (!dialog.open) dialog.showModal();
  });

  // Only a click on the dialog box itself (its backdrop or padding) closes it;
  // the Close button and Escape work through the dialog's own behaviour.
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) dialog.close();
  });

  checkbox.addEventListener('change', () => {
    writeSetting('updates.auto', checkbox.checked ? 'on' : 'off');
  });

  // Set before the first await, so a quick second click cannot start a second
  // check while the version is still on its way.
  let checking = false;
  checkButton.addEventListener('click', async () => {
    if (checking) return;
    checking = true;
    try {
      const running = await version;
      if (!running) {
        status.textContent = 'Only works in the installed app.';
        return;
      }
      checkButton.disabled = true;
      status.textContent = 'Checking…';
      let offer;
      try {
        offer = await check(running);
      } catch {
        status.textContent = unreachable;
        return;
      }
      if (!offer) {
        status.textContent = 'You have the latest version.';
        return;
      }
      const link = document.createElement('a');
      link.href = '#';
      link.textContent = 'Download';
      link.addEventListener('click', (event) => {
        event.preventDefault();
        openInBrowser(offer.url);
      });
      status.replaceChildren(`Version ${offer.version} is available. `, link);
      showOffer(offer);
    } finally {
      checkButton.disabled = false;
      checking = false;
    }
  });
}
