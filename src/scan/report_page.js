'use strict';
// The table of all records, built from the JSON island (values are set as
// text, never as markup), sorted by a click on a header and filtered by the
// text box and the kind and status lists. Past kAllRowsAtMost records only
// the rows in view are in the document, so that a fleet of thousands loads,
// sorts and filters at once. Without scripts the same table is in the page
// as it stands (noscript).
(function () {
  var kAllRowsAtMost = 500;
  var island = document.getElementById('records-data');
  var view = document.getElementById('records-view');
  if (!island || !view) return;
  var data = JSON.parse(island.textContent);
  var columns = data.columns;
  var values = data.rows;
  var virtual = values.length > kAllRowsAtMost;
  var trouble = new Set(data.trouble);
  var collator = new Intl.Collator('ru', {numeric: true});
  var kindColumn = columns.indexOf('kind');
  var statusColumn = columns.indexOf('status');
  var haystacks = values.map(function (row) {
    return row.map(function (v) { return v === null ? '' : String(v); }).join('\u0001').toLowerCase();
  });

  // Versions compare part by part: runs of digits as numbers, other runs as text.
  function versionParts(text) { return text.match(/\d+|\D+/g) || []; }
  function compareNumberText(a, b) {
    a = a.replace(/^0+(?=\d)/, ''); b = b.replace(/^0+(?=\d)/, '');
    if (a.length !== b.length) return a.length - b.length;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  function compareVersions(a, b) {
    var x = versionParts(a), y = versionParts(b);
    for (var i = 0; i < x.length && i < y.length; i++) {
      var dx = /^\d/.test(x[i]), dy = /^\d/.test(y[i]);
      var c = dx && dy ? compareNumberText(x[i], y[i]) : dx !== dy ? (dx ? -1 : 1) : collator.compare(x[i], y[i]);
      if (c !== 0) return c;
    }
    return x.length - y.length;
  }
  var comparers = {
    text: function (a, b) { return collator.compare(a, b); },
    version: compareVersions,
    number: function (a, b) { return Number(a) - Number(b); }
  };

  var widths = {path: 32, reports: 32, synonym: 18, infobase_id: 20, main_configuration: 16, extensions: 16};
  var multi = {reports: true, extensions: true};
  var table = document.createElement('table');
  table.id = 'records';
  var headRow = table.createTHead().insertRow();
  var total = 0;
  var headers = columns.map(function (key, k) {
    var th = document.createElement('th');
    th.setAttribute('data-key', key);
    th.textContent = data.headings[k];
    th.tabIndex = 0;
    th.addEventListener('click', function () { sortBy(k); });
    th.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); sortBy(k); }
    });
    if (virtual) th.style.width = (widths[key] || 9) + 'em';
    total += widths[key] || 9;
    headRow.appendChild(th);
    return th;
  });
  var body = table.createTBody();
  if (virtual) {
    table.className = 'virtual';
    table.style.width = total + 'em';
    view.className = 'virtual';
  }
  view.appendChild(table);
  view.hidden = false;

  var order = values.map(function (_, i) { return i; });
  var shown = order;
  var rowHeight = 0;

  function makeRow(i) {
    var tr = document.createElement('tr');
    tr.id = 'r' + i;
    if (trouble.has(i)) tr.className = 'trouble';
    var row = values[i];
    for (var k = 0; k < row.length; k++) {
      var td = tr.insertCell();
      if (multi[columns[k]]) td.className = 'multi';
      if (row[k] === null) continue;
      td.textContent = row[k];
      if (virtual) td.title = row[k];
    }
    return tr;
  }
  function spacer(height) {
    var tr = document.createElement('tr');
    tr.className = 'spacer';
    tr.insertCell().colSpan = columns.length;
    tr.style.height = height + 'px';
    return tr;
  }
  function render() {
    var start = 0, end = shown.length;
    if (virtual) {
      if (!rowHeight && shown.length) {
        body.replaceChildren(makeRow(shown[0]));
        rowHeight = body.rows[0].offsetHeight || 20;
      }
      start = Math.max(0, Math.floor(view.scrollTop / (rowHeight || 20)) - 20);
      end = Math.min(shown.length, start + Math.ceil(view.clientHeight / (rowHeight || 20)) + 40);
    }
    var fragment = document.createDocumentFragment();
    if (virtual) fragment.appendChild(spacer(start * rowHeight));
    for (var p = start; p < end; p++) fragment.appendChild(makeRow(shown[p]));
    if (virtual) fragment.appendChild(spacer((shown.length - end) * rowHeight));
    body.replaceChildren(fragment);
  }
  var drawing = false;
  view.addEventListener('scroll', function () {
    if (drawing) return;
    drawing = true;
    requestAnimationFrame(function () { drawing = false; render(); });
  });

  var sorted = {column: -1, direction: 0};
  function sortBy(column) {
    var direction = sorted.column === column && sorted.direction === 1 ? -1 : 1;
    var compare = comparers[data.types[column]] || comparers.text;
    order = order.slice().sort(function (i, j) {
      var a = values[i][column], b = values[j][column];
      var emptyA = a === null || a === '', emptyB = b === null || b === '';
      if (emptyA || emptyB) return emptyA === emptyB ? i - j : emptyA ? 1 : -1;
      return direction * compare(String(a), String(b)) || i - j;
    });
    headers.forEach(function (th, k) {
      if (k === column) th.setAttribute('aria-sort', direction === 1 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
    });
    sorted = {column: column, direction: direction};
    filter();
  }

  var text = document.getElementById('filter-text');
  var kind = document.getElementById('filter-kind');
  var status = document.getElementById('filter-status');
  var count = document.getElementById('shown-count');
  function filter() {
    var query = text.value.trim().toLowerCase();
    var k = kind.value, s = status.value;
    shown = order.filter(function (i) {
      var row = values[i];
      return (query === '' || haystacks[i].indexOf(query) !== -1) &&
          (k === '' || (row[kindColumn] || '') === k) &&
          (s === '' || (s === 'trouble' ? trouble.has(i) : row[statusColumn] === s));
    });
    count.textContent = String(shown.length);
    if (virtual) view.scrollTop = 0;
    render();
  }
  text.addEventListener('input', filter);
  kind.addEventListener('change', filter);
  status.addEventListener('change', filter);
  document.getElementById('filters').hidden = false;

  // A link to a record brings its row into view, the filters cleared when they hide it.
  document.addEventListener('click', function (event) {
    var link = event.target.closest ? event.target.closest('a[href^="#r"]') : null;
    if (!link) return;
    var i = Number(link.getAttribute('href').slice(2));
    if (!(i >= 0 && i < values.length)) return;
    event.preventDefault();
    if (shown.indexOf(i) === -1) {
      text.value = ''; kind.value = ''; status.value = '';
      filter();
    }
    if (virtual) {
      view.scrollTop = shown.indexOf(i) * rowHeight;
      render();
    }
    var row = document.getElementById('r' + i);
    if (row) {
      row.scrollIntoView({block: 'center'});
      row.classList.add('target');
    }
  });
  render();
})();
