// The path that the save dialog proposes: the open document's folder and
// name, with the chosen format's extension in place of the document's.
import { fileNameOf, folderOf } from './paths.js';

export function defaultSavePath(currentPath, extension) {
  const name = fileNameOf(currentPath);
  // The last extension goes; a trailing "." is no extension and stays.
  const dot = name.lastIndexOf('.');
  const base = dot >= 0 && dot < name.length - 1 ? name.slice(0, dot) : name;
  const newName = `${base}.${extension}`;
  if (!/[\\/]/.test(currentPath)) return newName;
  // Mixed separators come out uniform. The separator in front of the name
  // counts too, so C:\notes.md proposes C:\notes.txt.
  const separator = currentPath.includes('\\') ? '\\' : '/';
  return folderOf(currentPath).split(/[\\/]/).join(separator) + separator + newName;
}
