"""Writes the device-support bundles of the stand-in devices.

make_device_support.py OUTPUT_FOLDER

Each bundle "<model name>.kJProduct" gets a live product dictionary
(Contents/Info.plist) and its factory copy (Contents/DefaultInfo.plist), the
same at build time: tasks, front-panel buttons, shortcuts, power settings and
one locked factory profile of each type (D, P, S, N), each with the image
type, resolution and scale a maker ships it with.
"""
import os
import plistlib
import sys

TARGET = {
    'ExecuteType': '_SendEventToTarget_',
    'TargetBundle': '',
    'TargetPreferredPath': '/Library/Application Support/Quexlund/ZQ Lumora Scanner/ZQShortcutManager.app',
    'TargetSignature': 'zqSM',
}
PROFILE_NAMES = {'D': 'Documents', 'P': 'Pictures', 'S': 'Slides', 'N': 'Negatives'}
# Image type (0 colour, 5 grey, 6 black and white) and resolution (pixels
# per inch) of each factory profile; film is scanned finer than paper.
PROFILE_SETTINGS = {'D': (0, 300), 'P': (0, 300), 'S': (0, 2400), 'N': (0, 2400)}


def product(name, pid, buttons, lcd):
    shortcuts = [('ZQ00', 'Scan', 'Scan to a file'), ('ZQ01', 'Copy', 'Scan and print'),
                 ('ZQ02', 'E-mail', 'Scan and mail')]
    tasks = []
    for key, title, text in shortcuts:
        task = {'DisplayName': title, 'DisplayDescription': text, 'DisplayIcon': 'ZQScan',
                'ExecuteEventClass': pid, 'ExecuteEventID': key, 'LCDName': title.upper()[:8],
                'LCDInclude': True}
        task.update(TARGET)
        tasks.append(task)
    profiles = {}
    for i, letter in enumerate('DPSN', start=1):
        image_type, resolution = PROFILE_SETTINGS[letter]
        profiles['%s_%s%04d' % (letter, pid, i)] = {
            'prScanType': letter, 'prLocked': True, 'prDisplayName': PROFILE_NAMES[letter],
            'tImageType': image_type, 'tFinalResolution': resolution, 'tScale': 100.0}
    return {
        'CFBundleName': name,
        'kJDevicePID': pid,
        'kJDeviceFeatures': {'configurableFrontPanelLCD': lcd, 'LCDMaxChars': 16 if lcd else 0,
                             'LCDMaxLines': 2 if lcd else 0},
        'kJDeviceCapabilities': {'paperSizes': ['Letter', 'A4'], 'adfSupported': False,
                                 'duplexADFSupported': False, 'hardwareDustAndScratchSupported': False,
                                 'deepPixelSupported': True, 'enhancedColorSupported': False,
                                 'tmaSupported': False, 'kodachromeSlidesSupported': False},
        'kJDeviceTasks': tasks,
        'kJDevicePrefs': [],
        'kJDeviceExtras': {
            'ScannerSettings': {'changed': False, 'energySave': True, 'includeWeekends': False,
                                'duration': 8.0},
            'FrontPanelButtonsEnabled': True,
            'FrontPanelButtons': [{'HWButtonName': 'Button %d' % (i + 1),
                                   'Shortcut': shortcuts[i % len(shortcuts)][0]} for i in range(buttons)],
            'Shortcuts': {'Next ID': len(shortcuts), 'Shortcuts': {
                key: {'Profile': '%s_%s%04d' % ('D', pid, 1), 'Destination': '__NO_DESTINATION__'}
                for key, _, _ in shortcuts}},
            'Profiles': {'ProductID': int(pid, 16), 'LastProfileID': 5, 'Profiles': profiles},
        },
    }


def main():
    out = sys.argv[1]
    for name, pid, buttons, lcd in (('ZQ Lumora Simulated Scanner', '2505', 4, True),
                                    ('ZQ Lumora BMP Driver', 'ffff', 0, False)):
        contents = os.path.join(out, name + '.kJProduct', 'Contents')
        os.makedirs(contents, exist_ok=True)
        for file in ('Info.plist', 'DefaultInfo.plist'):
            with open(os.path.join(contents, file), 'wb') as f:
                plistlib.dump(product(name, pid, buttons, lcd), f)


if __name__ == '__main__':
    main()
