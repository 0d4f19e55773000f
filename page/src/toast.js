// The page's one transient notice. A new notice replaces the visible one and
// restarts its timer, so the last message always gets its full time.
let hideTimer = null;

// Taken before any document is shown: a heading titled "Toast" gets the same
// id, and as it comes earlier in the page a later lookup would find it instead.
const toast = document.getElementById('toast');

export function showToast(text, error = false) {
  toast.textContent = text;
  toast.classList.toggle('error', error === true);
  toast.hidden = false;
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    toast.hidden = true;
    hideTimer = null;
  }, error === true ? 8000 : 3500);
}
