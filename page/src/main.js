// The page script's start-up.
import { prepareRenderer } from './engine.js';
import { appVersion } from './host.js';
import { initSave } from './save.js';
import { initAbout } from './about.js';
import { initUpdateNotice, scheduleStartupCheck } from './updateNotice.js';
import { checkForUpdate } from './updateCheck.js';
import { initFileSources, initLinks, initOpenButton, openDocument } from './open.js';
import { initTheme } from './theme.js';
import { initKeys } from './keys.js';
import { restoreAfterCrash } from './restore.js';
import { initReload } from './reload.js';

// Fixed when the page is built.
const website = __QUILLMERE_WEBSITE__;

// The render worker loads while the rest starts and the first file is read.
prepareRenderer();
initSave();

// Asked once; every later use waits for this same answer. Outside the installed
// app the call fails and the version is empty.
const version = appVersion().then((value) => (typeof value === 'string' ? value : ''), () => '');
const check = (running) => checkForUpdate(running, { website });
initAbout(version, check);
initUpdateNotice();
scheduleStartupCheck(version, check);

initLinks();
initTheme();
initOpenButton();
initKeys();
initReload();
initFileSources();
restoreAfterCrash(openDocument);
