// A translated desktop for the real program: a German locale compiled with
// localedef into a private folder, so the machine's own locales stay as they are.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Shared between runs: compiling a locale takes a few seconds.
const folder = join(tmpdir(), 'quillmere-test-locales');

export async function germanDesktop() {
  const name = 'de_DE.UTF-8';
  if (!existsSync(join(folder, name, 'LC_CTYPE'))) {
    mkdirSync(folder, { recursive: true });
    await run('localedef', ['-i', 'de_DE', '-f', 'UTF-8', join(folder, name)]).catch((error) => {
      // localedef warns yet writes a usable locale; only a missing one fails.
      if (!existsSync(join(folder, name, 'LC_CTYPE'))) throw error;
    });
  }
  return { LOCPATH: folder, LANG: name, LC_ALL: name, LANGUAGE: 'de' };
}
