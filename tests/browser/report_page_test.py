#!/usr/bin/python3
"""The HTML report of idscout-scan in headless Chromium.

Usage: report_page_test.py IDSCOUT_SCAN MAKE_REPORT_FIXTURES SOURCE_DIR SHARED_DIR

Run in a network namespace of its own (tests/browser/in_own_network.sh): the
pages are opened from files, the browser is watched for every request, and
nothing beyond this machine can be reached anyway. The fixture folders are
written by make_report_fixtures (the suite's own writers); the public corpus
is scanned in place when it is there.
"""
import collections
import html
import json
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import unittest

try:
    from selenium import webdriver
except ImportError:
    sys.exit('No Selenium for Python here: scripts/setup.sh installs it (python3-selenium) with chromium and '
             'chromium-driver')
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

def only_loopback():
    """True when this process's network namespace has no interface but lo."""
    return all(name == 'lo' for _, name in socket.if_nameindex())


def enter_own_network():
    """Runs this script again in a network namespace of its own (unshare --net,
    through in_own_network.sh) unless it is in one already, so that no browser
    it starts can reach a host beyond this machine."""
    if not only_loopback():
        script = str(pathlib.Path(__file__).resolve().parent / 'in_own_network.sh')
        os.execv(script, [script, sys.executable, *sys.argv])


if __name__ == '__main__':
    enter_own_network()
    SCAN, FIXTURES, SOURCE, SHARED = sys.argv[1:5]
    del sys.argv[1:5]
else:
    SHARED = ''


def scan(*args, fmt='json', check=True):
    run = subprocess.run([SCAN, '--no-progress', '--format', fmt, *args], capture_output=True, timeout=300)
    if check and run.returncode not in (0, 1):
        raise AssertionError(f'idscout-scan {args} exited with {run.returncode}: {run.stderr!r}')
    return run


def json_records(output):
    return [json.loads(line) for line in output.decode('utf-8').splitlines() if line]


def start_browser(profile, scripts=True):
    # Never where it could reach another host: only in a namespace of loopback alone.
    if not only_loopback():
        raise RuntimeError('the browser starts only in a network namespace of its own (unshare --net): '
                           'run through tests/browser/in_own_network.sh')
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--disable-dev-shm-usage', '--window-size=1400,1000', f'--user-data-dir={profile}'):
        options.add_argument(argument)
    if os.environ.get('IDSCOUT_REAL_UID', str(os.getuid())) == '0':
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    if not scripts:
        options.add_experimental_option('prefs', {'profile.managed_default_content_settings.javascript': 2})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def shown_count(driver):
    """The number of records the page says its filters let through."""
    return int(driver.find_element(By.ID, 'shown-count').text)


def in_trouble(record):
    return (record['status'] == 'failed' or record['main_configuration'] is not None
            or any(r['kind'] in ('Error', 'Warning') for r in record['reports']))


def version_key(text):
    return [(0, int(part), '') if part.isdigit() else (1, 0, part) for part in re.findall(r'\d+|\D+', text)]


CONFIGURATION_KINDS = ('database', 'configuration_file', 'infobase_dump', 'server_infobase')


class PageChecks:
    """What every page must show of the JSON records of the same scan."""

    def rows(self):
        return self.driver.find_elements(By.CSS_SELECTOR, '#records tbody tr[id]')

    def table_counts(self, table_id):
        return {row.get_attribute('data-key'): int(row.find_element(By.CSS_SELECTOR, 'td.n').text)
                for row in self.driver.find_elements(By.CSS_SELECTOR, f'#{table_id} tbody tr')}

    def check_counts(self, records):
        current = [r for r in records if r.get('change') != 'gone']
        d = self.driver
        self.assertEqual(int(d.find_element(By.ID, 'record-count').text), len(current))
        self.assertEqual(self.table_counts('counts-by-kind'),
                         dict(collections.Counter(r['kind'] or '' for r in current)))
        self.assertEqual(self.table_counts('counts-by-status'), dict(collections.Counter(r['status'] for r in current)))
        trouble = [i for i, r in enumerate(records) if r.get('change') != 'gone' and in_trouble(r)]
        self.assertEqual(int(d.find_element(By.ID, 'trouble-count').text), len(trouble))
        self.assertEqual([int(li.get_attribute('data-record'))
                          for li in d.find_elements(By.CSS_SELECTOR, '#trouble li.trouble-item')], trouble)
        # A block per configuration, with its versions counted.
        versions = collections.defaultdict(collections.Counter)
        for r in current:
            if r['kind'] in CONFIGURATION_KINDS and r['status'] == 'identified' and r['name'] is not None:
                versions[(r['name'], r['vendor'] or '')][r['version'] or ''] += 1
        blocks = d.find_elements(By.CSS_SELECTOR, '#configurations article.configuration')
        shown = {}
        for block in blocks:
            key = (html.unescape(block.get_attribute('data-name')), block.get_attribute('data-vendor'))
            shown[key] = {row.get_attribute('data-version'): int(row.get_attribute('data-count'))
                          for row in block.find_elements(By.CSS_SELECTOR, 'table.versions tbody tr')}
            newest = block.find_element(By.CSS_SELECTOR, 'table.versions tbody tr').get_attribute('data-version')
            self.assertEqual(newest, max(shown[key], key=version_key), key)
            self.assertEqual(len(block.find_elements(By.CSS_SELECTOR, 'svg.chart rect')), len(shown[key]))
        self.assertEqual(shown, {k: dict(v) for k, v in versions.items()})
        # The copies of one base.
        copies = collections.Counter(r['infobase_id'] for r in current if r['infobase_id'])
        groups = {g.get_attribute('data-infobase-id'): int(g.get_attribute('data-records'))
                  for g in d.find_elements(By.CSS_SELECTOR, '#copies article.copy-group')}
        self.assertEqual(groups, {k: n for k, n in copies.items() if n > 1})
        # Every record a row with its path, numbered in the order of the JSON
        # (a sorted table keeps the numbers).
        rows = self.rows()
        self.assertEqual(len(rows), len(records))
        paths = sorted((int(row.get_attribute('id')[1:]), row.find_element(By.CSS_SELECTOR, 'td').get_attribute(
            'textContent')) for row in rows)
        self.assertEqual(paths, list(enumerate(r['path'] for r in records)))


class ScannedPage:
    """The report page of a scan of a fixture folder the suite writes, open in
    a browser of its own for the whole class; `records` are the JSON records
    of the same scan."""

    @classmethod
    def open_scan(cls, fixture, *fixture_args, with_list=False, scripts=True):
        cls.temp = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.temp.name)
        folder = root / fixture
        subprocess.run([FIXTURES, fixture, str(folder), *fixture_args], check=True)
        paths = (str(folder), str(folder / 'list.v8i')) if with_list else (str(folder),)
        cls.records = json_records(scan(*paths).stdout)
        cls.page = root / 'report.html'
        cls.page.write_bytes(scan(*paths, fmt='html').stdout)
        cls.driver = start_browser(root / 'profile', scripts=scripts)
        cls.driver.get(cls.page.as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.temp.cleanup()


class FleetPage(ScannedPage, PageChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.open_scan('fleet', with_list=True)
        cls.title = html.unescape(re.search(r'<title>(.*?)</title>', cls.page.read_text('utf-8')).group(1))

    def setUp(self):
        self.driver.execute_script('window.scrollTo(0, 0)')

    def visible_rows(self):
        return [row for row in self.rows() if row.is_displayed()]

    def column(self, key):
        index = [th.get_attribute('data-key') for th in
                 self.driver.find_elements(By.CSS_SELECTOR, '#records thead th')].index(key)
        return [row.find_elements(By.CSS_SELECTOR, 'td')[index].get_attribute('textContent') for row in self.rows()]

    def test_counts_match_the_json_of_the_same_scan(self):
        self.assertGreater(len(self.records), 8)
        self.check_counts(self.records)
        behind = self.driver.find_elements(By.CSS_SELECTOR, 'article.configuration[data-name="Магазин"] .behind-list li')
        # The dump of the shop's base is older than the base.
        group = self.driver.find_element(By.CSS_SELECTOR,
                                         '#copies article[data-infobase-id="aaaaaaaa-1111-4000-8000-000000000001"]')
        marks = {row.find_elements(By.CSS_SELECTOR, 'td')[0].get_attribute('textContent'):
                 row.find_elements(By.CSS_SELECTOR, 'td')[4].get_attribute('textContent')
                 for row in group.find_elements(By.CSS_SELECTOR, 'tbody tr')}
        self.assertEqual(marks, {'database': '', 'infobase_dump': 'выгрузка старее базы'})
        # Behind 1.0.10: the branch at 1.0.9 (walked and from the list), the older dump, the 1.0.2 file.
        self.assertEqual(len(behind), 4)

    def test_a_click_on_a_header_sorts_versions_as_versions(self):
        header = self.driver.find_element(By.CSS_SELECTOR, '#records th[data-key="version"]')
        header.click()
        self.assertEqual(header.get_attribute('aria-sort'), 'ascending')
        versions = self.column('version')
        present = [v for v in versions if v]
        self.assertEqual(present, sorted(present, key=version_key))
        self.assertEqual(versions[len(present):], [''] * (len(versions) - len(present)))  # the empty ones last
        self.assertLess(present.index('1.0.9'), present.index('1.0.10'))
        header.click()
        self.assertEqual(header.get_attribute('aria-sort'), 'descending')
        present = [v for v in self.column('version') if v]
        self.assertEqual(present, sorted(present, key=version_key, reverse=True))
        path_header = self.driver.find_element(By.CSS_SELECTOR, '#records th[data-key="path"]')
        path_header.click()
        self.assertIsNone(header.get_attribute('aria-sort'))
        self.assertEqual(sorted(self.column('path')), sorted(r['path'] for r in self.records))
        header = self.driver.find_element(By.CSS_SELECTOR, '#records th[data-key="version"]')
        header.send_keys(Keys.ENTER)  # from the keyboard as well
        self.assertEqual(header.get_attribute('aria-sort'), 'ascending')

    def test_the_filters_narrow_the_rows_and_combine(self):
        d = self.driver
        text = d.find_element(By.ID, 'filter-text')
        kind = Select(d.find_element(By.ID, 'filter-kind'))
        status = Select(d.find_element(By.ID, 'filter-status'))

        def shown_rows():
            rows = self.visible_rows()
            self.assertEqual(shown_count(d), len(rows))
            return len(rows)

        def matches(r, word):
            return any(word in (r[k] or '').lower() for k in ('path', 'list_entry', 'name', 'synonym'))

        text.send_keys('МАГАЗИН')
        self.assertEqual(shown_rows(), sum(matches(r, 'магазин') for r in self.records))
        kind.select_by_value('database')
        self.assertEqual(shown_rows(),
                         sum(matches(r, 'магазин') and r['kind'] == 'database' for r in self.records))
        status.select_by_value('trouble')
        self.assertEqual(shown_rows(),
                         sum(matches(r, 'магазин') and r['kind'] == 'database' and in_trouble(r) for r in self.records))
        text.clear()
        text.send_keys(' ')  # an input event with an empty query
        kind.select_by_value('')
        status.select_by_value('failed')
        self.assertEqual(shown_rows(), sum(r['status'] == 'failed' for r in self.records))
        status.select_by_value('trouble')
        self.assertEqual(shown_rows(), sum(in_trouble(r) for r in self.records))
        status.select_by_value('')
        self.assertEqual(shown_rows(), len(self.records))

    def test_hostile_values_are_shown_as_text_and_run_nothing(self):
        d = self.driver
        synonym = "</script><script>document.title='pwned'</script><img src=x onerror=alert(1)>\"'&amp;"
        self.assertIn(synonym, [r['synonym'] for r in self.records])
        cells = [row.find_elements(By.CSS_SELECTOR, 'td')[7].get_attribute('textContent') for row in self.rows()]
        self.assertIn(synonym, cells)
        self.assertIn('<img src=x onerror=alert(4)>', [r['list_entry'] for r in self.records])
        self.assertIn('<img src=x onerror=alert(4)>',
                      [row.find_elements(By.CSS_SELECTOR, 'td')[1].get_attribute('textContent') for row in self.rows()])
        # Sorting and filtering move the hostile rows about; still nothing runs.
        d.find_element(By.CSS_SELECTOR, '#records th[data-key="synonym"]').click()
        d.find_element(By.ID, 'filter-text').send_keys('script')
        self.assertEqual(d.title, self.title)
        with self.assertRaises(NoAlertPresentException):
            d.switch_to.alert.text
        self.assertEqual(d.execute_script('return document.querySelectorAll("img, iframe, object, embed").length'), 0)
        self.assertEqual(d.execute_script('return document.querySelectorAll("svg:not(.chart)").length'), 0)
        self.assertEqual(d.execute_script('return document.scripts.length'), 2)
        errors = [e for e in d.get_log('browser') if e['level'] == 'SEVERE']
        self.assertEqual(errors, [])
        d.find_element(By.ID, 'filter-text').clear()

    def test_zz_nothing_is_fetched_while_the_page_loads_and_is_used(self):
        d = self.driver
        d.get(self.page.as_uri())
        d.find_element(By.CSS_SELECTOR, '#records th[data-key="users"]').click()
        d.find_element(By.ID, 'filter-text').send_keys('Склад')
        Select(d.find_element(By.ID, 'filter-status')).select_by_value('failed')
        d.find_element(By.CSS_SELECTOR, '#head a[href="#trouble"]').click()
        ours, beyond = [], []
        for entry in d.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] not in ('Network.requestWillBeSent', 'Network.webSocketCreated'):
                continue
            params = message['params']
            url = params.get('request', {}).get('url') or params.get('url')
            if params.get('documentURL') == self.page.as_uri():
                ours.append(url)  # what the page itself asked for
            if not url.startswith(('chrome:', 'data:', 'file:', 'about:')):
                beyond.append(url)  # anything at all sent towards a network
        self.assertEqual(set(ours), {self.page.as_uri()})
        self.assertEqual(beyond, [])


class PageWithoutScripts(ScannedPage, PageChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.open_scan('fleet', with_list=True, scripts=False)

    def test_every_table_is_there(self):
        self.check_counts(self.records)
        self.assertFalse(self.driver.find_element(By.ID, 'filters').is_displayed())
        for section in ('configurations', 'copies', 'extensions', 'trouble', 'all-records'):
            self.assertTrue(self.driver.find_element(By.ID, section).is_displayed(), section)
        extensions = self.driver.find_elements(By.CSS_SELECTOR, '#extensions tbody tr')
        self.assertEqual([int(e.get_attribute('data-bases')) for e in extensions], [1])


class Comparison(PageChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.temp.name)
        cls.tree = cls.root / 'bases'
        subprocess.run([FIXTURES, 'before', str(cls.tree)], check=True)
        cls.earlier = cls.root / 'earlier.jsonl'
        cls.earlier.write_bytes(scan(str(cls.tree)).stdout)
        subprocess.run([FIXTURES, 'after', str(cls.tree)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def compared(self, fmt):
        return scan('--compare', str(self.earlier), str(self.tree), fmt=fmt).stdout.decode('utf-8')

    def path(self, name):
        return str(self.tree / name)

    def expected(self):
        return [(self.path('b/1Cv8.1CD'), 'moved', ['path']),
                (self.path('ext/1Cv8.1CD'), 'changed', ['extensions']),
                (self.path('new/1Cv8.1CD'), 'new', []),
                (self.path('same.cf'), 'unchanged', []),
                (self.path('upd/1Cv8.1CD'), 'changed', ['version']),
                (self.path('old/1Cv8.1CD'), 'gone', [])]

    def test_json_gives_every_change_and_the_gone_records_last(self):
        records = json_records(self.compared('json').encode('utf-8'))
        self.assertEqual([(r['path'], r['change'], r['changed_fields']) for r in records], self.expected())
        gone = records[-1]
        self.assertEqual((gone['name'], gone['version'], gone['infobase_id']),
                         ('Зарплата', '3.1.1', '22222222-aaaa-4000-8000-000000000002'))
        self.assertEqual([e['name'] for e in records[1]['extensions']], ['Исправления'])

    def test_tsv_gives_the_change_columns(self):
        lines = self.compared('tsv').splitlines()
        header = lines[0].split('\t')
        self.assertEqual(header[-2:], ['change', 'changed_fields'])
        rows = [line.split('\t') for line in lines[1:]]
        self.assertEqual([(r[0], r[-2], r[-1].split(',') if r[-1] else []) for r in rows], self.expected())

    def test_text_marks_each_line(self):
        lines = self.compared('text').splitlines()
        self.assertEqual(len(lines), 6)
        self.assertTrue(lines[0].endswith(f' [moved: from {self.path("a/1Cv8.1CD")}]'), lines[0])
        self.assertTrue(lines[1].endswith(' [extensions: 1] [changed: extensions]'), lines[1])
        self.assertTrue(lines[2].endswith(' [new]'), lines[2])
        self.assertTrue(lines[3].endswith('Учёт (1.0)'), lines[3])
        self.assertTrue(lines[4].endswith(' [changed: version 3.0.149.30 → 3.0.150.22]'), lines[4])
        self.assertTrue(lines[5].endswith(' [gone]'), lines[5])

    def test_the_page_shows_the_changes_since_the_earlier_scan(self):
        page = self.root / 'report.html'
        page.write_text(self.compared('html'), 'utf-8')
        records = json_records(self.compared('json').encode('utf-8'))
        self.driver = start_browser(self.root / 'profile')
        try:
            self.driver.get(page.as_uri())
            self.check_counts(records)
            d = self.driver
            counts = {e.get_attribute('data-change'): int(e.text)
                      for e in d.find_elements(By.CSS_SELECTOR, '#changes .change-count')}
            self.assertEqual(counts, {'new': 1, 'gone': 1, 'moved': 1, 'changed': 2})
            moved = d.find_element(By.CSS_SELECTOR, '#changes li[data-change="moved"]').text
            self.assertIn(self.path('a/1Cv8.1CD') + ' → ' + self.path('b/1Cv8.1CD'), moved)
            version = d.find_element(By.CSS_SELECTOR, '#changes li[data-change="changed"] li[data-field="version"]')
            self.assertEqual(version.text, 'version: 3.0.149.30 → 3.0.150.22')
            self.assertIn(self.path('old/1Cv8.1CD'), d.find_element(By.CSS_SELECTOR, 'ul.change-gone').text)
            self.assertIn('время изменения файла', d.find_element(By.ID, 'changes').text)
            self.assertEqual([e for e in d.get_log('browser') if e['level'] == 'SEVERE'], [])
        finally:
            self.driver.quit()

    def test_an_earlier_file_of_another_kind_is_refused_before_scanning(self):
        for earlier in (self.root / 'earlier.tsv', self.root / 'missing.jsonl'):
            if earlier.suffix == '.tsv':
                earlier.write_bytes(scan(str(self.tree), fmt='tsv').stdout)
            run = scan('--compare', str(earlier), str(self.tree / 'missing-folder'), fmt='html', check=False)
            self.assertEqual(run.returncode, 2)
            self.assertEqual(run.stdout, b'')
            self.assertIn('--compare', run.stderr.decode('utf-8'))


class LargeFleetPage(ScannedPage, unittest.TestCase):
    """Past 500 records only the rows in view are in the document."""

    @classmethod
    def setUpClass(cls):
        cls.open_scan('many', '620')

    def rendered(self):
        """The numbers of the records whose rows are in the document, in order."""
        return [int(row.get_attribute('id')[1:])
                for row in self.driver.find_elements(By.CSS_SELECTOR, '#records tbody tr[id]')]

    def scroll_to(self, where):
        self.driver.execute_script(f'const v = document.getElementById("records-view"); v.scrollTop = {where};')
        self.driver.execute_async_script('const done = arguments[arguments.length - 1];'
                                         'requestAnimationFrame(() => requestAnimationFrame(() => done()));')

    def test_sorting_filtering_and_scrolling_reach_every_record(self):
        d = self.driver
        self.assertEqual(len(self.records), 620)
        self.assertEqual(shown_count(d), 620)
        self.assertLess(len(self.rendered()), 200)
        self.assertEqual(self.rendered()[:5], [0, 1, 2, 3, 4])
        d.find_element(By.CSS_SELECTOR, '#records th[data-key="version"]').click()
        by_version = sorted(range(620), key=lambda i: (version_key(self.records[i]['version']), i))
        first = self.rendered()
        self.assertEqual(first, by_version[:len(first)])
        self.scroll_to('v.scrollHeight')
        last = self.rendered()
        self.assertEqual(last, by_version[-len(last):])
        d.find_element(By.ID, 'filter-text').send_keys('file61')  # file61 and file610 to file619
        self.assertEqual(shown_count(d), 11)
        self.assertEqual(sorted(self.rendered()), sorted(i for i, r in enumerate(self.records) if 'file61' in r['path']))
        # A link to a record the filter hides brings it back into view.
        d.find_element(By.CSS_SELECTOR, '#configurations .behind-list a[href="#r3"]').click()
        self.assertIn(3, self.rendered())
        self.assertEqual(d.find_element(By.ID, 'filter-text').get_attribute('value'), '')
        self.assertEqual([e for e in d.get_log('browser') if e['level'] == 'SEVERE'], [])


@unittest.skipUnless(pathlib.Path(SHARED, 'corpus', 'files').is_dir(), 'no public corpus here')
class CorpusPage(PageChecks, unittest.TestCase):
    """The public corpus and a list of its databases, as a fleet."""

    def test_every_record_is_shown_and_counted(self):
        with tempfile.TemporaryDirectory() as temp:
            root = pathlib.Path(temp)
            files = pathlib.Path(SHARED, 'corpus', 'files')
            # A list of bases naming each database as the client names a file base:
            # a folder holding 1Cv8.1CD (a link to the corpus's file; nothing copied).
            sections = []
            for n, database in enumerate(sorted(files.glob('*.1CD'))):
                folder = root / 'bases' / f'base{n:02}'
                folder.mkdir(parents=True)
                (folder / '1Cv8.1CD').symlink_to(database)
                sections.append(f'[База {n}]\r\nConnect=File="{folder}";\r\n')
            (root / 'ibases.v8i').write_text(''.join(sections), 'utf-8')
            records = json_records(scan(str(files), str(root / 'ibases.v8i')).stdout)
            manifest = [line.split('\t') for line in (files.parent / 'scan.tsv').read_text('utf-8').splitlines()[1:]]
            from_files = [r for r in records if r['list_entry'] is None]
            self.assertEqual(collections.Counter((r['kind'], r['status']) for r in from_files),
                             collections.Counter((m[1], m[2]) for m in manifest))
            self.assertEqual(sum(r['list_entry'] is not None for r in records), len(sections))
            page = root / 'report.html'
            page.write_bytes(scan(str(files), str(root / 'ibases.v8i'), fmt='html').stdout)
            self.driver = start_browser(root / 'profile')
            try:
                self.driver.get(page.as_uri())
                self.check_counts(records)
                self.assertTrue(all(row.is_displayed() for row in self.rows()))
                self.assertEqual([e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE'], [])
            finally:
                self.driver.quit()


if __name__ == '__main__':
    unittest.main(verbosity=2)
