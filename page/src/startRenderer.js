// Starts the render worker while the rest of the page script is still being
// evaluated: the worker's script is the longest load before the first
// render, so main.js imports this module before any other.
import { prepareRenderer } from './engine.js';

prepareRenderer();
