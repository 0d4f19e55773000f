import { defineConfig } from 'vite';

// The product website is fixed when the program is built; CMake passes it in.
const website = process.env.QUILLMERE_WEBSITE || 'https://quillmere.app';

// The modules the page reaches without drawing a diagram: from its entry
// through every import but the one of the drawing module. Every other module
// is there only for drawing diagrams.
let pageSide = null;

function reachedWithoutDiagrams(getModuleIds, getModuleInfo) {
  const reached = new Set();
  const pending = [...getModuleIds()].filter((id) => getModuleInfo(id)?.isEntry);
  while (pending.length > 0) {
    const id = pending.pop();
    if (reached.has(id) || id.endsWith('/src/diagramDrawing.js')) continue;
    reached.add(id);
    const info = getModuleInfo(id);
    if (info) pending.push(...info.importedIds, ...info.dynamicallyImportedIds);
  }
  return reached;
}

function drawsDiagrams(id, { getModuleIds, getModuleInfo }) {
  pageSide ??= reachedWithoutDiagrams(getModuleIds, getModuleInfo);
  return !pageSide.has(id);
}

export default defineConfig({
  base: '/',
  define: {
    __QUILLMERE_WEBSITE__: JSON.stringify(website),
  },
  // The render worker is a small module script of its own, served by the
  // host from the page origin like the others; it loads the renderer and the
  // parts that only some documents need (the YAML reader, the emoji table)
  // as modules named part-*.
  worker: {
    format: 'es',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/worker-[hash].js',
        chunkFileNames: 'assets/part-[name]-[hash].js',
      },
    },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The host serves every file from its own table, so nothing may point
    // elsewhere: no preload helper, no source maps, and only the scripts
    // that scripts/embed.mjs expects (the page script, the exporter module
    // loaded on the first save, the diagram module loaded with the first
    // diagram, the render worker and the worker's parts).
    modulePreload: false,
    sourcemap: false,
    target: 'es2022',
    // The worker's renderer carries markdown-it, the highlighter and KaTeX;
    // the diagram module the whole diagram library (about 3.4 MB).
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        // The diagram library and all it loads form one module of their
        // own, loaded only when a document holds a diagram; the exporter is
        // the other module loaded later.
        chunkFileNames: (chunk) => (chunk.name === 'diagram' ? 'assets/diagram-[hash].js' : 'assets/export-[hash].js'),
        // Only the modules named here: the page's own modules that the drawing
        // module uses must stay in the page script.
        onlyExplicitManualChunks: true,
        manualChunks: (id, meta) => (drawsDiagrams(id, meta) ? 'diagram' : undefined),
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? info.name ?? '';
          if (name.endsWith('.css')) return 'assets/index-[hash][extname]';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
});
