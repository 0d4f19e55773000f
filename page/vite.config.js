import { defineConfig } from 'vite';

// The product website is fixed when the program is built; CMake passes it in.
const website = process.env.QUILLMERE_WEBSITE || 'https://quillmere.app';

export default defineConfig({
  base: '/',
  define: {
    __QUILLMERE_WEBSITE__: JSON.stringify(website),
  },
  // The render worker is one module script of its own, served by the host
  // from the page origin like the others.
  worker: {
    format: 'es',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/worker-[hash].js',
        chunkFileNames: 'assets/worker-[hash].js',
      },
    },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The host serves every file from its own table, so nothing may point
    // elsewhere: no preload helper, no source maps, and exactly three scripts
    // (the page script, the exporter module loaded on the first save and the
    // render worker).
    modulePreload: false,
    sourcemap: false,
    target: 'es2022',
    // The render worker carries the renderer, highlighter and KaTeX.
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/export-[hash].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? info.name ?? '';
          if (name.endsWith('.css')) return 'assets/index-[hash][extname]';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
});
