#!/usr/bin/python3
"""Measures a report page in headless Chromium: how long its load takes
(navigation start to the end of the load event, the page's script run, and
to the first frame drawn after it), and
how long a sort by a click on a header and a filter take until the next frame
is drawn. Medians of RUNS runs. Run through tests/browser/in_own_network.sh.

Usage: report_page_benchmark.py PAGE.html [RUNS]
"""
import pathlib
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / 'tests' / 'browser'))
from report_page_test import enter_own_network, start_browser  # noqa: E402

enter_own_network()  # unshare --net: the browser reaches no other host

page = pathlib.Path(sys.argv[1]).resolve()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5

# Runs `action` (script text) and answers, in ms, when the frame after it is drawn.
TIMED = '''
const done = arguments[arguments.length - 1];
const start = performance.now();
%s
requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
'''
SORT = TIMED % 'document.querySelector(\'#records th[data-key="%s"]\').click();'
FILTER = TIMED % '''const box = document.getElementById('filter-text');
box.value = '%s'; box.dispatchEvent(new Event('input'));'''
KIND = TIMED % '''const s = document.getElementById('filter-kind');
s.value = '%s'; s.dispatchEvent(new Event('change'));'''

figures = {}
with tempfile.TemporaryDirectory() as profile:
    driver = start_browser(profile)
    driver.set_script_timeout(60)
    try:
        for _ in range(runs):
            driver.get(page.as_uri())
            figures.setdefault('load', []).append(driver.execute_script(
                'const n = performance.getEntriesByType("navigation")[0]; return n.loadEventEnd - n.startTime;'))
            # The first frame drawn after the load, from the navigation's start.
            figures.setdefault('load, first frame after it', []).append(driver.execute_async_script(
                'const done = arguments[arguments.length - 1];'
                'requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0));'))
            for name, script in (('sort by version', SORT % 'version'), ('sort by version again', SORT % 'version'),
                                 ('sort by path', SORT % 'path'), ('filter "База 12"', FILTER % 'база 12'),
                                 ('filter kind infobase_dump', KIND % 'infobase_dump'),
                                 ('filter cleared', FILTER % '')):
                figures.setdefault(name, []).append(driver.execute_async_script(script))
            rows = driver.execute_script('return document.querySelectorAll("#records tbody tr").length')
    finally:
        driver.quit()
print(f'{page}: {rows} rows, {page.stat().st_size} bytes')
for name, values in figures.items():
    print(f'{name}: median {statistics.median(values):.0f} ms (of {", ".join(f"{v:.0f}" for v in values)})')
