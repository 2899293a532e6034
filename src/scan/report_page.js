'use strict';
(function () {
  var island = document.getElementById('records-data');
  var table = document.getElementById('records');
  if (!island || !table) return;
  var data = JSON.parse(island.textContent);
  var columns = data.columns;
  var values = data.rows;
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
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

  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var sorted = {column: -1, direction: 0};
  function sortBy(column) {
    var direction = sorted.column === column && sorted.direction === 1 ? -1 : 1;
    var compare = comparers[data.types[column]] || comparers.text;
    var order = values.map(function (_, i) { return i; });
    order.sort(function (i, j) {
      var a = values[i][column], b = values[j][column];
      var emptyA = a === null || a === '', emptyB = b === null || b === '';
      if (emptyA || emptyB) return emptyA === emptyB ? i - j : emptyA ? 1 : -1;
      return direction * compare(String(a), String(b)) || i - j;
    });
    var fragment = document.createDocumentFragment();
    order.forEach(function (i) { fragment.appendChild(rows[i]); });
    body.appendChild(fragment);
    headers.forEach(function (th, k) {
      if (k === column) th.setAttribute('aria-sort', direction === 1 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
    });
    sorted = {column: column, direction: direction};
  }
  headers.forEach(function (th, k) {
    th.addEventListener('click', function () { sortBy(k); });
  });

  var text = document.getElementById('filter-text');
  var kind = document.getElementById('filter-kind');
  var status = document.getElementById('filter-status');
  var shown = document.getElementById('shown-count');
  var trouble = {};
  data.trouble.forEach(function (i) { trouble[i] = true; });
  function filter() {
    var query = text.value.trim().toLowerCase();
    var k = kind.value, s = status.value, count = 0;
    for (var i = 0; i < rows.length; i++) {
      var row = values[i];
      var match = (query === '' || haystacks[i].indexOf(query) !== -1) &&
          (k === '' || (row[kindColumn] || '') === k) &&
          (s === '' || (s === 'trouble' ? trouble[i] === true : row[statusColumn] === s));
      if (rows[i].hidden === match) rows[i].hidden = !match;
      if (match) count++;
    }
    shown.textContent = String(count);
  }
  text.addEventListener('input', filter);
  kind.addEventListener('change', filter);
  status.addEventListener('change', filter);
  document.getElementById('filters').hidden = false;
})();
