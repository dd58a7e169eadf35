#!/usr/bin/env python3
"""Prints what scripts/test.sh measured: each stage's time and its slowest
tests, with each test's share of its timeout, so a slow creep shows long
before a stage fails.

Usage: test-report.py STAGE_TIMES [RESULTS_FOLDER]
  STAGE_TIMES     lines of "stage seconds status", one per stage run
  RESULTS_FOLDER  per stage, its ctest results STAGE.xml (ctest --output-junit)
                  and its tests' properties STAGE.json (ctest --show-only=json-v1),
                  which hold the timeouts
"""
import json
import os
import sys
import xml.etree.ElementTree as ElementTree

SLOWEST = 3
# Every test should stay within this share of its timeout on a quiet machine,
# so a machine two or three times slower still passes.
MARGIN = 1 / 3


def timeouts_of(path):
    """Each test's timeout in seconds, by name, from ctest's JSON listing."""
    try:
        listing = json.load(open(path))
    except (OSError, ValueError) as error:
        print(f'test-report: cannot read {path}: {error}')
        return {}
    timeouts = {}
    for test in listing.get('tests', []):
        for prop in test.get('properties', []):
            if prop.get('name') == 'TIMEOUT' and isinstance(prop.get('value'), (int, float)):
                timeouts[test.get('name')] = float(prop['value'])
    return timeouts


def tests_of(junit, listing):
    """(seconds, name, timeout or None) of each test a stage ran."""
    try:
        root = ElementTree.parse(junit).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f'test-report: cannot read {junit}: {error}')
        return []
    timeouts = timeouts_of(listing) if os.path.exists(listing) else {}
    found = []
    for case in root.iter('testcase'):
        try:
            seconds = float(case.get('time', '0'))
        except ValueError:
            continue
        name = case.get('name', '?')
        found.append((seconds, name, timeouts.get(name)))
    return found


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    times, folder = sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None
    try:
        lines = [line.split() for line in open(times) if line.strip()]
    except OSError as error:
        sys.exit(f'test-report: cannot read {times}: {error}')
    print('test: stage times and the slowest tests of each')
    total = 0
    for parts in lines:
        if len(parts) < 3 or not parts[1].isdigit():
            continue
        stage, seconds, status = parts[0], int(parts[1]), parts[2]
        total += seconds
        print(f'  {stage:<8} {seconds // 60:3d} min {seconds % 60:2d} s  {status}')
        junit = os.path.join(folder, f'{stage}.xml') if folder else None
        if junit and os.path.exists(junit):
            ran = tests_of(junit, os.path.join(folder, f'{stage}.json'))
            for test_seconds, name, timeout in sorted(ran, reverse=True)[:SLOWEST]:
                share = f', {test_seconds / timeout:.0%} of its {timeout:.0f} s timeout' if timeout else ''
                warning = '  <- over a third of its timeout' if timeout and test_seconds > MARGIN * timeout else ''
                print(f'           {test_seconds:7.1f} s  {name}{share}{warning}')
    print(f'  {"all":<8} {total // 60:3d} min {total % 60:2d} s')


if __name__ == '__main__':
    main()
