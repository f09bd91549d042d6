// The one classic script of the page, loaded before its modules: a browser refuses modules to
// a page opened as a file (and a server may lack one), and then nothing of app.js runs to say
// so. This says it in app.js's words, should the module script fail to load.
'use strict';

window.addEventListener('error', (event) => {
  const script = event.target;
  if (!(script instanceof HTMLScriptElement) || script.type !== 'module') return;
  const text = 'The calculator could not start: its scripts could not be loaded. Open the page ' +
    'through a web server (for example python3 -m http.server in its folder), not as a file.';
  for (const id of ['status', 'counts-status', 'nuisance-status']) {
    document.getElementById(id).textContent = text;
  }
  for (const id of ['simple', 'recommended', 'unified', 'counts-classical', 'counts-bayes',
    'counts-unified', 'nuisance-profile', 'nuisance-poisson_z', 'nuisance-poisson_p',
    'nuisance-z_lima', 'nuisance-z_bi']) document.getElementById(id).textContent = 'not available';
  const plot = document.getElementById('plot');
  const p = document.createElement('p');
  p.className = 'plot-empty';
  p.textContent = 'No plot: the calculator could not start.';
  plot.replaceChildren(p);
  plot.closest('figure').classList.add('empty');
  document.documentElement.dataset.state = 'failed';
}, true);
