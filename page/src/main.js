// The page script's start-up.
// First, so that the render worker loads while the rest starts and the first
// file is read.
import './startRenderer.js';
import { appVersion } from './host.js';
import { initSave } from './save.js';
import { initAbout } from './about.js';
import { initUpdateNotice, scheduleStartupCheck } from './updateNotice.js';
import { checkForUpdate } from './updateCheck.js';
import { initFileSources, initLinks, initOpenButton, openDocument } from './open.js';
import { initTheme } from './theme.js';
import { initBlocked } from './blocked.js';
import { initDiagrams } from './diagrams.js';
import { initKeys } from './keys.js';
import { restoreAfterCrash } from './restore.js';
import { initNavigation } from './navigation.js';
import { showVisit } from './open.js';
import { initOutline } from './outline.js';
import { initLinkBar } from './linkBar.js';
import { initZoom } from './zoom.js';
import { initReadingKeys } from './readingKeys.js';
import { initReload } from './reload.js';

// Fixed when the page is built.
const website = __QUILLMERE_WEBSITE__;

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
initDiagrams();
initOpenButton();
initBlocked();
initKeys();
initZoom();
initOutline();
initLinkBar();
initNavigation(showVisit);
initReadingKeys();
initReload();
initFileSources();
restoreAfterCrash(openDocument);
