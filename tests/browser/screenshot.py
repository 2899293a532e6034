#!/usr/bin/python3
"""Takes a screenshot of a report page in headless Chromium, as the page
tests open it: run through tests/browser/in_own_network.sh.

Usage: screenshot.py PAGE.html OUT.png [WIDTH HEIGHT]
"""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from report_page_test import enter_own_network, start_browser  # noqa: E402

enter_own_network()  # unshare --net: the browser reaches no other host

page, out = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2]
width, height = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1200, 900)
with tempfile.TemporaryDirectory() as profile:
    driver = start_browser(profile)
    try:
        driver.set_window_size(width, height)
        driver.get(page.as_uri())
        driver.save_screenshot(out)
    finally:
        driver.quit()
