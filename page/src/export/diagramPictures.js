// The drawn diagrams of a detached copy as pictures for Word: the SVG itself
// and a PNG drawn from it in the page (through an <img> and a canvas), for
// the readers that show no SVG.
import { diagramClass, sourceAttribute } from '../diagramFence.js';

// Pixels per CSS pixel of the PNG, so that the picture stays sharp printed.
const PNG_SCALE = 2;
// Canvases beyond this many pixels a side fail in some browsers.
const LARGEST_SIDE = 8192;

// The size a drawing asks for, from its view box.
function drawnSize(svg) {
  const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  if (box.length === 4 && box[2] > 0 && box[3] > 0) return { width: box[2], height: box[3] };
  const width = parseFloat(svg.getAttribute('width'));
  const height = parseFloat(svg.getAttribute('height'));
  return width > 0 && height > 0 ? { width, height } : null;
}

function loadImage(source) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The diagram could not be turned into a picture'));
    image.src = source;
  });
}

async function rasterize(svgText, size) {
  const scale = Math.min(PNG_SCALE, LARGEST_SIDE / size.width, LARGEST_SIDE / size.height);
  const image = await loadImage(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgText)}`);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(size.width * scale));
  canvas.height = Math.max(1, Math.round(size.height * scale));
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('The diagram could not be turned into a picture');
  return new Uint8Array(await blob.arrayBuffer());
}

// Map from each drawn diagram element of root to { svg, png, width, height,
// source }; a diagram that cannot be made a picture is left out (and is
// written as its source).
export async function collectDiagrams(root) {
  const diagrams = new Map();
  for (const figure of root.querySelectorAll(`.${diagramClass}`)) {
    const svg = figure.querySelector('svg');
    const size = svg && drawnSize(svg);
    if (!size) continue;
    try {
      const clone = svg.cloneNode(true);
      // Sized by its box, not by the page's column.
      clone.setAttribute('width', String(size.width));
      clone.setAttribute('height', String(size.height));
      clone.removeAttribute('style');
      const svgText = new XMLSerializer().serializeToString(clone);
      const png = await rasterize(svgText, size);
      diagrams.set(figure, {
        svg: new TextEncoder().encode(svgText), png, ...size, source: figure.getAttribute(sourceAttribute) ?? '',
      });
    } catch {
      // Written as its source instead.
    }
  }
  return diagrams;
}
